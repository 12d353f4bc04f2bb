// Checks of the cue list's pool shared by the snapshot tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotList.h"

// Every pooled module snapshot's user count equals the channel snapshot
// entries (cues and aliases) that refer to it.
inline void ExpectPoolInvariant(const std::string& When) {
  std::map<const tModuleSnapshot*, int32_t> refs;
  auto count = [&refs](const tChannelSnapshot& c) {
    for (size_t i = 0; i < c.ModuleSnapshots.size(); ++i)
      if (!c.ModuleSnapshots.Owned(i)) ++refs[c.ModuleSnapshots.Ptr(i)];
  };
  tSnapshotList& list = SnapshotList();
  for (int k = 0; k < list.Count(); ++k)
    for (const tChannelSnapshot& c : list.Cue(k).Channels) count(c);
  for (int32_t i = 0; i < list.Unused.Count(); ++i) count(*list.Unused.Item(i));
  const tModuleSnapshotList& pool = ModuleSnapshotPool();
  int32_t held = 0;
  for (int32_t i = 0; i < pool.Count(); ++i) {
    const tModuleSnapshot* m = pool.Item(i);
    if (!m) continue;
    ++held;
    EXPECT_EQ(m->UserCount, refs.count(m) ? refs[m] : 0) << When << " type " << m->TypeID;
  }
  for (const auto& [m, n] : refs) EXPECT_TRUE(pool.Holds(m)) << When << ": a referred module snapshot is pooled";
  EXPECT_EQ(held, int32_t(refs.size())) << When << ": no module snapshot without users stays";
}
