// "Snapshot Statistics" (113/1), run through the command registry of the
// started program, writes the pool's counts per module type into the
// message window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/MasterForm.h"
#include "console/MessageForms.h"
#include "console/commands/CommandManager.h"
#include "snapshots/SnapshotList.h"
#include "support/MasterFormWorld.h"

namespace {

class SnapshotStatistics : public consoletest::MasterFormWorld {
protected:
  void Reset() override {
    ResetRunState();
    MessageForm = nullptr;
  }
  void TearDown() override {
    SnapshotList().Clear();
    MasterFormWorld::TearDown();
  }
  // Gives an empty list while no message window exists, so callers can count or compare lines
  // without a null check.
  static std::vector<std::string> Shown() { return MessageForm ? MessageForm->Lines() : std::vector<std::string>{}; }
};

TEST_F(SnapshotStatistics, ThePoolsCountsPerTypeReachTheMessageWindow) {
  StartWindowed();
  // Starts from an empty list, so the first run has nothing to count and must say so in its last
  // line.
  SnapshotList().Clear();
  CommandList->Execute(113, 1, 0, tCommandValue(0), false);
  ASSERT_FALSE(Shown().empty());
  EXPECT_EQ(Shown().back(), "no module snapshots stored");

  // Two cues of an unchanged console share every module snapshot.
  SnapshotList().Add(tConsoleSnapshot::Create(nullptr, 100, false, false, false, false));
  SnapshotList().Add(tConsoleSnapshot::Create(&SnapshotList().Cue(0), 200, false, false, false, false));
  // The map iterates in ascending TypeID, so the expected lines, and with them the command's
  // output, are ordered by type number.
  std::map<int32_t, int32_t> byType;
  const tModuleSnapshotList& pool = ModuleSnapshotPool();
  for (int32_t i = 0; i < pool.Count(); ++i)
    if (const tModuleSnapshot* m = pool.Item(i)) ++byType[m->TypeID];
  // The checks below read want[1] and byType.begin(), and both need at least one type.
  ASSERT_FALSE(byType.empty());
  std::vector<std::string> want = {"module snapshot totals"};
  for (const auto& [type, count] : byType) want.push_back(std::to_string(count) + " " + ModuleTypeName(type));

  // The window keeps the lines of the first run, so only those added beyond this count belong to
  // the second one.
  const size_t before = Shown().size();
  CommandList->Execute(113, 1, 0, tCommandValue(0), false);
  const std::vector<std::string> lines = Shown();
  ASSERT_EQ(lines.size(), before + want.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - std::ptrdiff_t(want.size()), lines.end()), want);
  EXPECT_EQ(want[1].substr(want[1].find(' ') + 1), ModuleTypeName(byType.begin()->first));
}

}  // namespace
