// The stored cue list split into its records and put together again byte
// for byte, and cues of another list added in number order with their
// module snapshots, positions and groups following.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snapshots/CueListStore.h"
#include "snapshots/SnapshotList.h"
#include "support/StoredCues.h"

namespace {

using namespace storedcues;

std::vector<int32_t> Numbers(const tStoredCueList& l) {
  std::vector<int32_t> n;
  for (const auto& c : l.Cues) n.push_back(c.Number);
  return n;
}

}  // namespace

TEST(StoredCueList, AListIsSplitAndPutTogetherByteForByte) {
  const std::string bytes = List({0, 1}, 2, {{100, "Intro", 1, {0}}, {250, "Scene 2", 0, {1, -1}}}, 1);
  std::string why;
  ASSERT_TRUE(CueListImageFits(bytes, why)) << why;
  tStoredCueList l;
  ASSERT_TRUE(tStoredCueList::Parse(bytes, l, why)) << why;
  EXPECT_EQ(l.Pool.size(), 2u);
  EXPECT_EQ(l.Groups.size(), 2u);
  ASSERT_EQ(l.Cues.size(), 2u);
  EXPECT_EQ(l.Cues[0].Name, "Intro");
  EXPECT_EQ(l.Cues[0].GroupNumber, 1);
  EXPECT_EQ(Numbers(l), (std::vector<int32_t>{100, 250}));
  EXPECT_EQ(l.Bytes(), bytes);
  // Empty lists as this program writes them stay empty.
  for (const std::string& empty : {std::string(), std::string(4, '\0')}) {
    ASSERT_TRUE(tStoredCueList::Parse(empty, l, why));
    EXPECT_TRUE(l.Cues.empty());
    EXPECT_EQ(l.Bytes(), "");
  }
  // A damaged list is refused with its reason.
  EXPECT_FALSE(tStoredCueList::Parse(bytes.substr(0, bytes.size() - 3), l, why));
  EXPECT_FALSE(why.empty());
}

TEST(StoredCueList, ChosenCuesLandInNumberOrderWithTheirSnapshots) {
  std::string why;
  tStoredCueList own, file;
  ASSERT_TRUE(tStoredCueList::Parse(List({0}, 1, {{100, "A", 0, {0}}, {300, "C", 0, {0}}}, 1), own, why)) << why;
  ASSERT_TRUE(tStoredCueList::Parse(
      List({0, 1}, 3, {{200, "B", 3, {0}}, {300, "C2", 1, {1}}, {50, "Pre", 0, {1}}, {400, "unchosen", 0, {0}}}, 0),
      file, why))
      << why;
  InsertStoredCues(own, file, {0, 1, 2});
  std::vector<std::string> names;
  for (const auto& c : own.Cues) names.push_back(c.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Pre", "A", "B", "C", "C2"})) << "same number: the console's cue first";
  EXPECT_EQ(Numbers(own), (std::vector<int32_t>{50, 100, 200, 300, 300}));
  // The file's module snapshots follow the console's in the pool, and the
  // added cues point at them there.
  ASSERT_EQ(own.Pool.size(), 3u);
  auto firstPosition = [](const tStoredCue& c) { return ReadI32(c.Bytes, c.PoolRefs.at(0)); };
  EXPECT_EQ(firstPosition(own.Cues[0]), 2);  // "Pre": file position 1
  EXPECT_EQ(firstPosition(own.Cues[1]), 0);  // "A": the console's own
  EXPECT_EQ(firstPosition(own.Cues[2]), 1);  // "B": file position 0
  // Origin cues follow their cues: the console's pool entry came from "A",
  // the file's from "B" and from "C2".
  EXPECT_EQ(ReadI32(own.Pool[0].Bytes, own.Pool[0].CueRefs.at(0)), 1);
  EXPECT_EQ(ReadI32(own.Pool[1].Bytes, own.Pool[1].CueRefs.at(0)), 2);
  EXPECT_EQ(ReadI32(own.Pool[2].Bytes, own.Pool[2].CueRefs.at(0)), 4);
  // A group the console lacks becomes none; one it has stays.
  EXPECT_EQ(own.Cues[2].GroupNumber, 0);
  EXPECT_EQ(own.Cues[4].GroupNumber, 1);
  // The current cue ("C") keeps pointing at it.
  EXPECT_EQ(ReadI32(own.Tail, 2), 3);
  // What was put together reads back the same.
  tStoredCueList again;
  ASSERT_TRUE(tStoredCueList::Parse(own.Bytes(), again, why)) << why;
  EXPECT_EQ(Numbers(again), Numbers(own));
  EXPECT_EQ(again.Cues[2].GroupNumber, 0);
}

TEST(StoredCueList, ModuleSnapshotsOfCuesLeftBehindStayBehind) {
  std::string why;
  tStoredCueList own, file;
  // File pool: 0 used by the unchosen cue, 1 by the chosen one, 2 unused.
  ASSERT_TRUE(tStoredCueList::Parse(List({0, 1, -1}, 0, {{100, "left", 0, {0}}, {200, "taken", 0, {1}}}, 0), file, why))
      << why;
  InsertStoredCues(own, file, {1});
  ASSERT_EQ(own.Pool.size(), 1u);
  ASSERT_EQ(own.Cues.size(), 1u);
  EXPECT_EQ(ReadI32(own.Cues[0].Bytes, own.Cues[0].PoolRefs.at(0)), 0);
  EXPECT_EQ(ReadI32(own.Pool[0].Bytes, own.Pool[0].CueRefs.at(0)), 0) << "its origin cue follows it";
  ASSERT_TRUE(CueListImageFits(own.Bytes(), why)) << why;
}

TEST(StoredCueList, CuesAddedToAnEmptyListTakeTheFilesClosingBlocks) {
  std::string why;
  tStoredCueList own, file;
  ASSERT_TRUE(tStoredCueList::Parse(List({}, 0, {{700, "X", 0, {}}, {500, "Y", 0, {}}}, 1), file, why)) << why;
  InsertStoredCues(own, file, {0, 1});
  EXPECT_EQ(Numbers(own), (std::vector<int32_t>{500, 700}));
  EXPECT_EQ(ReadI32(own.Tail, 2), -1) << "no current cue in a list that had none";
  ASSERT_TRUE(CueListImageFits(own.Bytes(), why)) << why;
}

TEST(StoredCueList, NumbersShowTheirHundredths) {
  const std::pair<int32_t, const char*> cases[] = {{1200, "12.00"}, {1250, "12.50"}, {1205, "12.05"}, {5, "0.05"}, {150, "1.50"}, {1000, "10.00"}, {-250, "-2.50"}, {0, "0.00"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(SnapshotNumberToStr(n), text) << n;
}
