// What the cue list's model and maintenance tests share: a console world
// whose cue list starts empty and whose pool is emptied after each test,
// controller IDs, and the check of the pool's user counts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "core/lib/Log.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotList.h"
#include "support/ConsoleFixture.h"

namespace pooltest {

inline tControlID Ctl(uint16_t Channel, uint8_t Module, uint8_t Parameter, uint8_t Band = 0) {
  return tControlID(Parameter, Module, Band, uint8_t(Channel), uint8_t(Channel >> 8));
}

// The console world around an empty cue list, outside theatre mode. What
// a test left in the pool goes at its end, users or not, and so do the
// list's hooks a test set.
class CueListWorld : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SnapshotList().Clear();
    TheatreMode = false;
    SnapshotsChanged = false;
  }
  void TearDown() override {
    SnapshotList().Clear();
    ModuleSnapshotPool().ForceFree = true;
    ModuleSnapshotPool().RemoveUnused();
    ModuleSnapshotPool().ForceFree = false;
    TheatreMode = false;
    ScopeTemplate = nullptr;
    RecoveryCueIndex = nullptr;
    WavesMoveSnapshot = nullptr;
    WavesLinkEnabled = nullptr;
    MessageProc = nullptr;
    ConsoleWorld::TearDown();
  }
};

}  // namespace pooltest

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
