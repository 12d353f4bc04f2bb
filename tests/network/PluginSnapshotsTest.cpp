// The match of the plug-in server's snapshot list against the console's
// cues: what it deletes, inserts, renames and stores, case by case, and the
// plug-in server's snapshot texts as the console reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/PluginLink.h"

namespace {

// The match test runs a table of cue and plug-in lists through RunMatch, which passes the matcher
// callbacks that write down each call as a line of text. Comparing those lines with Calls checks
// the kind, the order and the arguments of the calls together, and no real plug-in server is
// needed. The second test is separate and turns snapshot texts into number and name and back.
struct tMatchCase {
  const char* What;
  std::vector<tWavesCue> Cues;
  std::vector<tWavesSnapshotItem> List;
  std::vector<std::string> Calls;
  bool Mismatch;
};

std::vector<std::string> RunMatch(const tMatchCase& c, bool connected, bool& mismatch) {
  std::vector<std::string> calls;
  tWavesMatchCalls m;
  m.Connected = [connected] { return connected; };
  m.Delete = [&](int i) { calls.push_back("delete " + std::to_string(i)); };
  m.Insert = [&](int i, const std::string& n) { calls.push_back("insert " + std::to_string(i) + " " + n); };
  m.Rename = [&](int i, const std::string& n) { calls.push_back("rename " + std::to_string(i) + " " + n); };
  m.StoreRange = [&](int f, int l) { calls.push_back("store " + std::to_string(f) + "-" + std::to_string(l)); };
  // The callbacks hold references to calls, so they are good only while this function runs.
  mismatch = MatchWavesSnapshotLists(c.Cues, c.List, m);
  return calls;
}

TEST(PluginSnapshots, TheMatchDeletesInsertsRenamesAndStores) {
  // Indices count in the list as the earlier calls left it: deleting B at 1 leaves A and D, so C
  // is inserted at 1. Surplus snapshots go from the end, 2 before 1, so that no delete shifts one
  // still to come.
  const tMatchCase cases[] = {
      {"a missing cue and a stray snapshot",
       {{100, "A"}, {300, "C"}, {400, "D"}},
       {{0, 100, "A"}, {1, 200, "B"}, {2, 400, "D"}},
       {"delete 1", "insert 1 3.00 C"},
       true},
      {"an empty plug-in list: one store",
       {{100, "A"}, {150, ""}, {200, "B"}},
       {},
       {"store 0-2"},
       true},
      {"names that differ only in case are sent again",
       {{100, "Intro"}},
       {{0, 100, "intro"}},
       {"rename 0 1.00 Intro"},
       true},
      {"more snapshots than cues: the last go",
       {{100, "A"}},
       {{0, 100, "A"}, {1, 200, "B"}, {2, 300, "C"}},
       {"delete 2", "delete 1"},
       true},
      {"the list runs out: the rest in one store",
       {{100, "A"}, {200, "B"}, {300, "C"}},
       {{0, 100, "A"}},
       {"store 1-2"},
       true},
      {"lists that agree", {{100, "A"}, {250, "B"}}, {{0, 100, "A"}, {1, 250, "B"}}, {}, false},
  };
  for (const tMatchCase& c : cases) {
    bool mismatch = false;
    EXPECT_EQ(RunMatch(c, true, mismatch), c.Calls) << c.What;
    EXPECT_EQ(mismatch, c.Mismatch) << c.What;
  }
  // Without a plug-in server nothing is asked.
  bool mismatch = false;
  // The first case needs a delete and an insert when connected, so an empty result here comes from
  // the connection alone.
  EXPECT_TRUE(RunMatch(cases[0], false, mismatch).empty());
}

TEST(PluginSnapshots, SnapshotTextsReadAsNumberAndName) {
  struct {
    const char* Text;
    int32_t Number;
    const char* Name;
  } cases[] = {
      {"12.50 Intro", 1250, "Intro"}, {"3", 3, ""},         {"1.2.3 Two points", 0, "Two points"},
      {"x Verse", 0, "Verse"},        {"7.00 A B", 700, "A B"},
  };
  // Numbers are in hundredths, so "12.50" reads as 1250. A number that cannot be read, as "1.2.3",
  // gives 0 but the name after it is kept.
  for (const auto& c : cases) {
    tWavesSnapshotItem item;
    ParseWavesSnapshotName(c.Text, item);
    EXPECT_EQ(item.Number, c.Number) << c.Text;
    EXPECT_EQ(item.Name, c.Name) << c.Text;
  }
  tWavesSnapshotItem item;
  ParseWavesSnapshotName("1 " + std::string(80, 'n'), item);
  EXPECT_EQ(item.Name, std::string(59, 'n'));
  // A cue without a name gives the number alone, with no space after it.
  EXPECT_EQ(WavesSnapshotNameText({150, ""}), "1.50");
  EXPECT_EQ(WavesSnapshotNameText({1200, "Chorus"}), "12.00 Chorus");
}

}  // namespace
