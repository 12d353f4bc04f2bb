// The MIDI control number a new cue gets and the lookup of a number: the
// numbering's edges (one cue, a value of 127, the reserved 19,126 and
// 19,127) and the numbers that never count (below controller 16, above 19).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "snapshots/SnapshotList.h"

namespace {

// The value goes in the high byte and the controller in the low one, so Num(16, 4) is 0x0410.
// Comparing such numbers as plain integers would rank the value first: Num(16, 90) is greater than
// Num(18, 5).
constexpr uint16_t Num(uint16_t Controller, uint16_t Value) { return uint16_t(Value << 8 | Controller); }

class MIDIControlNumbers : public ::testing::Test {
protected:
  // The cue list is reached through a global call, so it is emptied here to keep one test's cues
  // out of the next.
  void TearDown() override { SnapshotList().Clear(); }
  // Replaces the whole list with one cue per entry, in the order given and numbered 100, 200 and
  // so on. An entry of 0 is a cue without a MIDI number.
  static void Cues(const std::vector<uint16_t>& Numbers) {
    SnapshotList().Clear();
    int32_t number = 100;
    for (uint16_t n : Numbers) {
      tConsoleSnapshot cue;
      cue.Number = number;
      number += 100;
      cue.MIDIcontrolNumber = n;
      SnapshotList().Add(std::move(cue));
    }
  }
};

// With nothing numbered, the answer depends on the count of cues: a lone cue gets 16,0, but three
// get 16,1. Num(16, 0) is 16, so it differs from the 0 that means no number is left.
TEST_F(MIDIControlNumbers, ANewCueTakesTheNumberAfterTheGreatest) {
  struct tCase {
    const char* What;
    std::vector<uint16_t> Numbers;  // the new cue among them, at 0
    uint16_t Expected;
  } cases[] = {
      {"the only cue", {0}, Num(16, 0)},
      {"16,4 and 17,2", {Num(16, 4), Num(17, 2), 0}, Num(17, 3)},
      {"new cue placed first", {0, Num(17, 2), Num(16, 4)}, Num(17, 3)},
      {"16,127 is the greatest", {Num(16, 127), 0}, Num(17, 0)},
      {"18,127 is the greatest", {Num(16, 3), Num(18, 127), 0}, Num(19, 0)},
      {"19,124 gives 19,125", {Num(19, 124), 0}, Num(19, 125)},
      {"19,125 gives none", {Num(19, 125), 0}, 0},
      {"19,126 stored gives none", {Num(19, 126), 0}, 0},
      {"19,127 stored gives none", {Num(19, 127), 0}, 0},
      {"the controller ranks before the value", {Num(16, 90), Num(18, 5), 0}, Num(18, 6)},
      {"numbers below 16 never win", {Num(15, 127), Num(1, 5), 0}, Num(16, 1)},
      {"no cue numbered yet", {0, 0, 0}, Num(16, 1)},
      {"a controller above 19 never wins", {Num(20, 5), Num(16, 2), 0}, Num(16, 3)},
      {"a value above 127 never wins", {Num(17, 200), Num(16, 2), 0}, Num(16, 3)},
  };
  for (const tCase& c : cases) {
    Cues(c.Numbers);
    EXPECT_EQ(SnapshotList().GetNextMIDIcontrolNumber(), c.Expected) << c.What;
  }
}

TEST_F(MIDIControlNumbers, NumbersRunThroughAllControllersAndStopBeforeTheReservedOnes) {
  Cues({0});
  std::vector<uint16_t> given;
  for (int i = 0; i < 600; ++i) {
    const uint16_t n = SnapshotList().GetNextMIDIcontrolNumber();
    // The number must be stored before the next cue is added, because the next call continues from
    // the greatest one stored. Once 0 comes back, 19,125 stays the greatest and the answer remains
    // 0.
    SnapshotList().Cue(SnapshotList().Count() - 1).MIDIcontrolNumber = n;
    given.push_back(n);
    tConsoleSnapshot cue;
    cue.Number = 200 + i * 100;
    SnapshotList().Add(std::move(cue));
  }
  ASSERT_EQ(given.size(), 600u);
  EXPECT_EQ(given[0], Num(16, 0));
  EXPECT_EQ(given[127], Num(16, 127));
  EXPECT_EQ(given[128], Num(17, 0));
  // Three full controllers take indexes 0 to 383, so 19,125 falls at 384 + 125 = 509.
  EXPECT_EQ(given[4 * 128 - 3], Num(19, 125));
  for (size_t i = 4 * 128 - 2; i < given.size(); ++i) EXPECT_EQ(given[i], 0) << i;
}

// Num(17, 5) is at positions 0 and 2, and 0 is returned. Looking up 0 is not refused: it finds the
// unnumbered cue at position 3.
TEST_F(MIDIControlNumbers, FindGivesTheFirstCueInListOrderThatCarriesTheNumber) {
  Cues({Num(17, 5), Num(16, 0), Num(17, 5), 0});
  struct tCase {
    uint16_t Number;
    int32_t Expected;
  } cases[] = {{Num(17, 5), 0}, {Num(16, 0), 1}, {Num(17, 6), -1}, {Num(19, 127), -1}, {0, 3}};
  for (const tCase& c : cases) EXPECT_EQ(SnapshotList().FindMIDIcontrolNumber(c.Number), c.Expected) << c.Number;
  Cues({});
  EXPECT_EQ(SnapshotList().FindMIDIcontrolNumber(Num(16, 0)), -1);
}

}  // namespace
