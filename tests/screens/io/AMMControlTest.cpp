// The automatic mic mixer panel's rules: the rack a 2030/0 command opens,
// the weight assignments and the touch-turn they take, the weight curve,
// keypad entries, group cycling and the AMM channels a routed run takes.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModelHooks.h"
#include "core/model/response/ResponseCurves.h"
#include "core/model/RackTable.h"
#include "core/modules/SocketModules.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestSeams.h"
#include "screens/io/AMMControl.h"

namespace {

// Works on the global RackTable, so the rack types are saved first and put back afterwards; tests
// in between start from a table without racks.
class AMMControl : public ::testing::Test {
protected:
  void SetUp() override {
    for (int r = 0; r < kRackCount; ++r) saved_[size_t(r)] = RackTable[r].RackType;
    NoRacks();
  }
  void TearDown() override {
    for (int r = 0; r < kRackCount; ++r) RackTable[r].RackType = saved_[size_t(r)];
  }
  static void NoRacks() {
    for (int r = 0; r < kRackCount; ++r) RackTable[r].RackType = 0;
  }
  // Adds to the table without clearing it, so call NoRacks first. Other places a rack of a
  // different type, which the search must pass over.
  static void Racks(const std::vector<int>& AMMRacks, int Other = -1) {
    for (int r : AMMRacks) RackTable[r].RackType = kAMMCardRack;
    if (Other >= 0) RackTable[Other].RackType = 1;
  }

private:
  std::array<uint8_t, kRackCount> saved_{};
};

TEST_F(AMMControl, TheCommandFindsItsRack) {
  struct Case {
    const char* what;
    std::vector<int> amm;
    // rack is the number given in the command, with 0 meaning no particular rack, and last is the
    // rack used before. Because 0 is also a real rack, a failed search returns -1. A given rack
    // that does not fit is refused without falling back to last: asking for 6 while 5 is an AMM
    // rack gives -1.
    int rack, last, expected;
  };
  const Case cases[] = {
      {"a given AMM rack", {5, 7}, 7, 5, 7},
      {"a given rack without an AMM card", {5}, 6, 5, -1},
      {"rack 0 takes the last rack while it holds one", {3, 9}, 0, 9, 9},
      {"rack 0 searches upward when the last one went", {3, 9}, 0, 12, 3},
      {"rack 0 itself is a valid result of the search", {0, 4}, 0, 17, 0},
      {"no AMM rack anywhere", {}, 0, 0, -1},
      {"the last rack of the table", {kRackCount - 1}, 0, 0, kRackCount - 1},
      {"a rack past the table", {5}, kRackCount, 5, -1},
  };
  for (const auto& c : cases) {
    NoRacks();
    // Rack 6 holds another card in each case.
    Racks(c.amm, 6);
    EXPECT_EQ(FindAMMRack(c.rack, c.last), c.expected) << c.what;
  }
}

TEST(AMMControlValue, BelowZeroTogglesAndOtherValuesStay) {
  // A negative value asks for a toggle, whatever its size. Values from 0 up pass through
  // unchanged, including 2, so nothing is clamped to on and off here.
  EXPECT_EQ(AMMControlValue(-1, false), 1);
  EXPECT_EQ(AMMControlValue(-1, true), 0);
  EXPECT_EQ(AMMControlValue(-5, true), 0);
  for (int v : {0, 1, 2}) {
    EXPECT_EQ(AMMControlValue(v, false), v);
    EXPECT_EQ(AMMControlValue(v, true), v);
  }
}

TEST(AMMAssignments, TheFirstTakesTheTouchTurnAndTheLastReleasesIt) {
  tAMMAssignments a;
  using T = tAMMAssignments::tTouchTurn;
  // The result tells the caller what to do with the touch-turn: Take when the set goes from empty
  // to one strip, Release when it becomes empty again, and Keep for changes in between, even when
  // strip 4, which took it, leaves first.
  EXPECT_EQ(a.Toggle(4, false), T::Take);
  EXPECT_EQ(a.Toggle(9, false), T::Keep);
  EXPECT_EQ(a.Indices(), (std::vector<int>{4, 9}));
  EXPECT_EQ(a.Toggle(4, false), T::Keep);
  EXPECT_EQ(a.Toggle(9, false), T::Release);
  EXPECT_TRUE(a.Empty());
}

TEST(AMMAssignments, SingleClearsTheOthersAndKeepsTheTouchTurn) {
  tAMMAssignments a;
  using T = tAMMAssignments::tTouchTurn;
  a.Toggle(1, false);
  a.Toggle(2, false);
  a.Toggle(3, false);
  // The set is emptied first, so the new strip takes the touch-turn anew.
  EXPECT_EQ(a.Toggle(40, true), T::Take);
  EXPECT_EQ(a.Indices(), std::vector<int>{40});
  // Touching the one assigned strip with single pressed takes it out.
  EXPECT_EQ(a.Toggle(40, true), T::Release);
  EXPECT_TRUE(a.Empty());
}

TEST(AMMAssignments, AllCoversEveryStripAndIndicesStopAtTheStrips) {
  tAMMAssignments a;
  a.AssignAll(64);
  EXPECT_EQ(a.Count(), 64);
  // Strips count from 0, so 64 of them end at 63.
  EXPECT_TRUE(a.Assigned(63));
  EXPECT_FALSE(a.Assigned(64));
  EXPECT_EQ(a.Indices(8).size(), 8u);
  // AssignAll replaces the set and does not add to it: after 64 strips, three remain.
  a.AssignAll(3);
  EXPECT_EQ(a.Indices(), (std::vector<int>{0, 1, 2}));
  // Indices outside the set's range, here -1 and 256, change nothing and ask for no touch-turn
  // change, so the count stays at 3.
  EXPECT_EQ(a.Toggle(-1, false), tAMMAssignments::tTouchTurn::Keep);
  EXPECT_EQ(a.Toggle(256, false), tAMMAssignments::tTouchTurn::Keep);
  EXPECT_EQ(a.Count(), 3);
}

TEST(AMMAssignments, TheConsoleSetOutlivesAPanel) {
  // The set is shared by the whole process, so it is emptied before and after the test.
  AMMWeightAssignments().Clear();
  AMMWeightAssignments().Toggle(12, false);
  EXPECT_TRUE(AMMWeightAssignments().Assigned(12));
  AMMWeightAssignments().Clear();
}

TEST(AMMWeightGlyph, ByAssignmentTouchTurnAndGroup) {
  struct Case {
    bool assigned, onPanel;
    int group, glyph;
  };
  // An assigned strip shows 2 while the touch-turn is on the panel and 3 when it is not, whatever
  // its group. An unassigned strip shows 0 without a group and 1 in either group.
  const Case cases[] = {
      {true, true, 0, 2}, {true, false, 1, 3}, {false, true, 0, 0},
      {false, false, 1, 1}, {false, true, 2, 1}, {true, true, 2, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AMMWeightGlyph(c.assigned, c.onPanel, c.group), c.glyph)
        << c.assigned << " " << c.onPanel << " " << c.group;
}

TEST(AMMWeightCurve, TwoLinearPiecesMeetingAtZero) {
  struct Case {
    int step;
    double db;
  };
  // Steps 0 to 212 climb from -100 to 0 dB, so step 106 is halfway at -50. The upper piece starts
  // at 0.001 on step 213 and reaches 20 on step 255. Steps outside 0 to 255 are held to the ends.
  const Case cases[] = {
      {0, -100.0}, {106, -50.0}, {212, 0.0}, {213, 0.001}, {255, 20.0}, {-4, -100.0}, {300, 20.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(AMMWeightAtStep(c.step), c.db, 1e-9) << "step " << c.step;
  // Steps 212 and 213 lie just 0.001 dB apart, so the way back needs enough precision to tell them
  // apart.
  for (int s = 0; s <= 255; ++s) EXPECT_EQ(AMMStepOfWeight(AMMWeightAtStep(s)), s) << "step " << s;
  EXPECT_EQ(AMMStepOfWeight(-150.0), 0);
  EXPECT_EQ(AMMStepOfWeight(35.0), 255);
  // NaN compares false with everything, so a plain range check would let it through; it has to end
  // at the lowest step.
  EXPECT_EQ(AMMStepOfWeight(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(AMMWeightCurve, StepsMoveEachWeightHeldToTheEnds) {
  // Five assigned strips moved by 3 steps: each moves by 3, the ends hold.
  const int from[] = {0, 100, 212, 253, 255};
  const int to[] = {3, 103, 215, 255, 255};
  // 253 + 3 would be 256 and is held at 255, so strips near an end lose their distance to the
  // others.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(AMMMovedStep(from[i], 3), to[i]);
  EXPECT_EQ(AMMMovedStep(1, -3), 0);
}

TEST(AMMGroups, TheSwitchCyclesNoneABNone) {
  EXPECT_EQ(NextAMMGroup(0), 1);
  EXPECT_EQ(NextAMMGroup(1), 2);
  EXPECT_EQ(NextAMMGroup(2), 0);
  // A pending value between steps is rounded first.
  EXPECT_EQ(NextAMMGroup(0.6), 2);
  // 1.4 rounds to 1 and moves on to 2, the same result as 0.6, which rounds up to 1.
  EXPECT_EQ(NextAMMGroup(1.4), 2);
  // A value below the groups leads to none, not to the first group.
  EXPECT_EQ(NextAMMGroup(-1), 0);
}

TEST(AMMKeypad, EntriesAreReadWithAPointAndHeldToTheRange) {
  struct Case {
    const char* text;
    std::optional<double> db;
  };
  // A number outside the range is held to it, so 35 gives 20, but text that is not wholly a number
  // gives no value: "1.5dB" is not read as 1.5, nor "6,5" as 6. Blanks around the number and a
  // leading plus are accepted, and "nan" counts as the lowest weight.
  const Case cases[] = {
      {"35", 20.0},      {"-150", -100.0}, {"-6.5", -6.5}, {"12", 12.0},   {"+3", 3.0},
      {" 4.25 ", 4.25},  {"0", 0.0},       {"nan", -100.0}, {"", std::nullopt}, {"abc", std::nullopt},
      {"6,5", std::nullopt}, {"1.5dB", std::nullopt}, {"-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseAMMWeightEntry(c.text), c.db) << '"' << c.text << '"';
  // Too large for a double: held to the range by its sign.
  EXPECT_EQ(ParseAMMWeightEntry("1" + std::string(400, '0')), 20.0);
  EXPECT_EQ(ParseAMMWeightEntry("-1" + std::string(400, '0')), -100.0);
}

TEST(AMMKeypad, TheMachinesLocaleDoesNotChangeTheDecimalPoint) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the text setlocale returned may be overwritten by the calls below.
  const std::string keep = old ? old : "C";
  // A locale with a decimal comma where the machine has one; the entry is
  // read the same either way.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"})
    if (std::setlocale(LC_NUMERIC, name)) {
      EXPECT_EQ(ParseAMMWeightEntry("-6.5"), -6.5) << name;
      EXPECT_EQ(ParseAMMWeightEntry("6,5"), std::nullopt) << name;
    }
  // The locale holds for the whole process, so later tests need the old one back.
  std::setlocale(LC_NUMERIC, keep.c_str());
}

TEST(AMMRouting, RunsTakeOneAMMChannelPerSignal) {
  struct Case {
    const char* what;
    int start;
    // signals holds the signal count of each channel in the run, and firsts the AMM channel each
    // one starts on, counted from 0. From 4, a mono channel takes 4, a stereo one takes 5 and 6,
    // and the next mono one gets 7. A count of 0 ends the run, and so does reaching 64. A stereo
    // channel starting on 63 is still routed, although just one AMM channel is left for it.
    std::vector<int> signals, firsts;
  };
  const Case cases[] = {
      {"mono, stereo, mono from AMM 5", 4, {1, 2, 1}, {4, 5, 7}},
      {"a channel without Insert B stops the run", 0, {1, 0, 1}, {0}},
      {"the card's end stops the run", 62, {2, 1, 1}, {62}},
      {"a stereo channel on the last AMM channel", 63, {2, 1}, {63}},
      {"nothing to route", 10, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(AMMChannelsForRun(c.start, c.signals), c.firsts) << c.what;
}

TEST(AMMRouting, CountMaxima) {
  // 64 - 59 leaves five sockets.
  EXPECT_EQ(AMMSocketCountMax(59), 5);
  // The smaller of two limits wins: what is left on the card, and the number of channels given.
  // From 59 the card's five decide, from 0 the 48 channels do.
  EXPECT_EQ(AMMChannelCountMax(59, 48), 5);
  EXPECT_EQ(AMMChannelCountMax(0, 48), 48);
  EXPECT_EQ(AMMSocketCountMax(0), 64);
}

TEST(AMMTexts, QuestionsAndCaption) {
  struct Case {
    bool amm, several;
    const char* head;
  };
  const Case cases[] = {
      {true, false, "This AMM channel is already in use"},
      {true, true, "Some AMM channels in this range are already in use"},
      {false, false, "Insert B on this channel is already in use"},
      {false, true, "Insert B is already in use on some channels in this range"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AMMRoutingConflictText(c.amm, c.several), std::string(c.head) + ".\r\nContinue and overwrite existing routes?");
  EXPECT_EQ(AMMResetWeightsText('B'), "All channels in Group B will have Weight set to 0dB.  Continue?");
  EXPECT_EQ(AMMCaption("Slot 1", "", true), "Automatic Mic Mixer - Slot 1");
  // The name in brackets appears only when there is one, and a missing connection is added at the
  // end.
  EXPECT_EQ(AMMCaption("Slot 2", "Stage", false), "Automatic Mic Mixer - Slot 2 (Stage) - not connected");
}

// A mixer card in card slot 0 as rack 2, with its 64 inputs.
class AMMCard : public consoletest::ConsoleWorld {
protected:
  static constexpr int kRack = 2;
  void SetUp() override {
    ConsoleWorld::SetUp();
    // The rack has to be in the table before Build and CreateModules run, so that its input
    // sockets exist for the tests.
    RackTable[kRack].RackType = kAMMCardRack;
    RackTable[kRack].EnginePort = 32;
    // Slots are counted from 1 here, hence the loop up to and including kRackSlots.
    for (int s = 1; s <= kRackSlots; ++s) RackTable[kRack].Slots[s][0] = kAMMCardRack;
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    // The mixer rack above stays through the build.
    tKeepTestRacks keepRacks;
    Build(rec);
    TheConsole->CreateModules();
  }
  // Throws when the input is missing, so the test fails with its number and not by following a
  // null pointer.
  static tAMMInputSocketModule& In(int Index) {
    tAMMInputSocketModule* s = AMMInputSocket(kRack, Index);
    if (!s) throw std::runtime_error("no AMM input " + std::to_string(Index));
    return *s;
  }
};

TEST_F(AMMCard, ResetWeightsTakesOnlyTheMastersGroup) {
  // The card's inputs run from 0 to 63. One past the end, or a rack without a card, gives null,
  // which the functions tested below meet as the end of the inputs.
  ASSERT_NE(AMMInputSocket(kRack, 63), nullptr);
  EXPECT_EQ(AMMInputSocket(kRack, 64), nullptr);
  EXPECT_EQ(AMMInputSocket(kRack + 1, 0), nullptr);
  const int groups[] = {0, 1, 2, 2, 1};
  for (int i = 0; i < 5; ++i) {
    In(i).ABGroupControl->SetFromSurfaceNow(false, float(groups[i]));
    In(i).WeightControl->SetFromSurfaceNow(false, -12.0f);
  }
  // Inputs 2 and 3 are in group 2 and go to 0 dB. The others keep -12, including input 0, which
  // has no group.
  ResetAMMGroupWeights(kRack, 2);
  const float expected[] = {-12, -12, 0, 0, -12};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(In(i).WeightControl->NextValue, expected[i]) << "input " << i;
}

TEST_F(AMMCard, AllSafesCountUpToTheFirstMissingInput) {
  // The result is read from NextValue, the pending value, on all of the card's channels.
  SetAllAMMSafes(kRack, true);
  for (int i = 0; i < kAMMChannels; ++i) EXPECT_EQ(In(i).SafeControl->NextValue, 1.0f) << i;
  // Sets the safes directly, so that AllAMMSafesOn is asked about values that do not come from
  // SetAllAMMSafes.
  for (int i = 0; i < kAMMChannels; ++i) In(i).SafeControl->SetFromSurfaceNow(false, 1.0f);
  EXPECT_TRUE(AllAMMSafesOn(kRack));
  // A single safe switched off in the middle is enough to turn the answer to false.
  In(40).SafeControl->SetFromSurfaceNow(false, 0.0f);
  EXPECT_FALSE(AllAMMSafesOn(kRack));
  // A rack without inputs has no strip that is not safe.
  EXPECT_TRUE(AllAMMSafesOn(kRack + 1));
}

TEST_F(AMMCard, AKeypadWeightReachesEveryAssignedInput) {
  tAMMAssignments a;
  a.Toggle(3, false);
  a.Toggle(17, false);
  // "35" always parses, so the optional can be dereferenced; its value has already been held to 20
  // dB.
  SetAssignedAMMWeights(kRack, a, *ParseAMMWeightEntry("35"));
  EXPECT_EQ(In(3).WeightControl->NextValue, 20.0f);
  EXPECT_EQ(In(17).WeightControl->NextValue, 20.0f);
  EXPECT_NE(In(4).WeightControl->NextValue, 20.0f);
}

TEST_F(AMMCard, AssignedWeightsMoveTogetherByResponseSteps) {
  // Weights are compared as entries of the control's own table, so the checks below can be exact
  // without rounding between float and double.
  const tResponseLUT& lut = *In(0).WeightControl->Lib->ResponseLUT;
  // The card's weight table is the knob's curve.
  for (int s = 0; s <= 255; ++s) ASSERT_NEAR(lut[size_t(s)], AMMWeightAtStep(s), 1e-3) << "step " << s;
  const int from[] = {0, 100, 212, 253, 255};
  tAMMAssignments a;
  for (int i = 0; i < 5; ++i) {
    // The five assigned inputs are 0, 2, 4, 6 and 8, which leaves the odd ones between them to
    // show that unassigned neighbours stay put.
    In(i * 2).WeightControl->SetFromSurfaceNow(false, lut[size_t(from[i])]);
    a.Toggle(i * 2, false);
  }
  In(1).WeightControl->SetFromSurfaceNow(false, lut[50]);
  // Moves by table steps and not by dB, so the change in dB differs with the start: three steps
  // below 0 dB are worth about 1.4 dB.
  MoveAssignedAMMWeights(kRack, a, 3, false, 0);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(In(i * 2).WeightControl->NextValue, lut[size_t(AMMMovedStep(from[i], 3))]) << "input " << i * 2;
  EXPECT_EQ(In(1).WeightControl->NextValue, lut[50]) << "not assigned";
  // A second move starts from the pending value, not the shown one.
  MoveAssignedAMMWeights(kRack, a, -5, false, 0);
  // Input 2 started at step 100, went to 103 and is now at 98. Starting again from 100 would give
  // 95.
  EXPECT_EQ(In(2).WeightControl->NextValue, lut[98]);
}

TEST_F(AMMCard, TheSwitchCyclesEveryAssignedGroupToTheSameValue) {
  tAMMAssignments a;
  // Input 0 is the first assigned one and has no group, so the first press leads to group 1 for
  // all three, although input 5 starts in group 2.
  for (int i : {0, 5, 9}) a.Toggle(i, false);
  // Mixed groups: the first assigned input's decides for all.
  In(5).ABGroupControl->SetFromSurfaceNow(false, 2.0f);
  const int cycle[] = {1, 2, 0, 1};
  for (int g : cycle) {
    // -1 asks for the next group; the call with 2 further down sets that group directly.
    SetAssignedAMMGroups(kRack, a, -1, false, 0);
    for (int i : {0, 5, 9}) EXPECT_EQ(In(i).ABGroupControl->NextValue, float(g)) << "input " << i;
  }
  SetAssignedAMMGroups(kRack, a, 2, false, 0);
  for (int i : {0, 5, 9}) EXPECT_EQ(In(i).ABGroupControl->NextValue, 2.0f);
  EXPECT_EQ(In(1).ABGroupControl->NextValue, 0.0f) << "not assigned";
}

TEST_F(AMMCard, ALockedConsoleKeepsWeightsAndGroups) {
  tAMMAssignments a;
  a.Toggle(4, false);
  In(4).WeightControl->SetFromSurfaceNow(false, -6.0f);
  // Counts the calls of the live security check, which stand for the warning shown to the user.
  int warned = 0;
  // With mode 2 the moves must be refused before the live check is reached, so the count stays at
  // 0.
  ModelConsoleHooks.SecurityMode = [] { return 2; };
  ModelConsoleHooks.CheckLiveSecurity = [&](int, int) {
    ++warned;
    return false;
  };
  MoveAssignedAMMWeights(kRack, a, 4, false, 0);
  SetAssignedAMMGroups(kRack, a, -1, false, 0);
  EXPECT_EQ(In(4).WeightControl->NextValue, -6.0f);
  EXPECT_EQ(In(4).ABGroupControl->NextValue, 0.0f);
  EXPECT_EQ(warned, 0) << "unattended: the lock screen is the only message";
  // In Live the socket's secured module refuses, each time with the warning.
  ModelConsoleHooks.SecurityMode = [] { return 1; };
  // The secured modules are kept in the record of the socket that owns the control, so the test
  // goes from the control to its parent.
  auto* socket = dynamic_cast<tChannel*>(In(4).Parent);
  ASSERT_NE(socket, nullptr);
  // The module number is a bit position. The 1 is widened to 64 bits first, since a shift of a
  // plain int would fail for numbers of 32 and above.
  socket->DataRec.SecureModules |= uint64_t(1) << In(4).WeightControl->ID.Module;
  socket->DataRec.SecureModules |= uint64_t(1) << In(4).ABGroupControl->ID.Module;
  MoveAssignedAMMWeights(kRack, a, 4, false, 0);
  SetAssignedAMMGroups(kRack, a, -1, false, 0);
  EXPECT_EQ(In(4).WeightControl->NextValue, -6.0f);
  EXPECT_EQ(In(4).ABGroupControl->NextValue, 0.0f);
  // One warning for the refused weight move and one for the refused group change, as a single
  // input is assigned.
  EXPECT_EQ(warned, 2);
  // The hooks are global and the second one refers to the local counter, so they must be gone
  // before this function returns.
  ModelConsoleHooks.SecurityMode = nullptr;
  ModelConsoleHooks.CheckLiveSecurity = nullptr;
}

}  // namespace
