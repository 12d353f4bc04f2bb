// A channel set spilled in the normal run: the Set Spill panel, opened from
// the master screen's layout menu, takes three inputs into a set and
// spills it; the left bay's board then carries those inputs on its first
// strips (their faders driven to where the channels stand), a fader moved
// there reaches the engine as the spilled input, and the spill key pressed
// again gives the bay its layer back. Spilled from the right, the right
// bay's board shows the spill banks on its row keys and switches between
// them there. Every press on screen is the display's pointer on the master
// screen; the faders and keys are the work surface simulator's.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BoardShown.h"
#include "NormalRun.h"

namespace {

using namespace std::chrono_literals;
using programtest::FaderShown;
using programtest::kSlow;
using programtest::KeyColour;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// The master screen's "Layout" key, and its menu's "Set Spill" key.
constexpr int kLayoutKeyX = 171 + 42, kLayoutKeyY = 16;
constexpr int kSetSpillKeyX = 170 + 43, kSetSpillKeyY = 33 + 167 + 16;
// The panel on the master screen, and its cells: the heading grid's rows
// (names, spill, add, macro) and the list grid below it, both with 22-pixel rows;
// set columns of 46 after the mark and name columns (130).
constexpr int kPanelLeft = 0, kPanelTop = 120;
constexpr int kHeadingTop = 44, kRowHeight = 22, kListTop = kHeadingTop + 4 * kRowHeight + 2 + 2;
constexpr int kSetColumnsLeft = 4 + 130, kSetWidth = 46;
int SetX(int Set) { return kPanelLeft + kSetColumnsLeft + Set * kSetWidth + kSetWidth / 2; }
int HeadingY(int Row) { return kPanelTop + kHeadingTop + Row * kRowHeight + kRowHeight / 2; }
int ListY(int Row) { return kPanelTop + kListTop + Row * kRowHeight + kRowHeight / 2; }
// The bays' boards (surface ports 1 and 2); their faders and strip LCD keys
// counted from 0, their row keys (LCD keys) from 13.
constexpr int kLeftBoard = 1, kRightBoard = 2;
constexpr int kFirstRowKey = 13;
// The LCD colours of a bay's row keys: the current bank's, a spill bank's;
// an input strip's key, and a blank key.
constexpr int kCurrentRowColour = 21, kSpillBankColour = 6, kInputKeyColour = 20, kBlankKeyColour = 0;
constexpr int kRaisedPosition = 200, kHigherPosition = 220;
constexpr uint16_t kFaderLevelID = 0x1021;
using tAddress = std::pair<uint16_t, uint16_t>;  // band, engine channel

// Moves a fader of a bay as a hand does until the engine gets a level
// above unity from it; the address that got it (or none).
std::vector<tAddress> RaiseFader(NormalRun& Run, int Board, int Fader, std::string& Why, int Position = kRaisedPosition) {
  std::vector<tAddress> raised;
  const std::string f = std::to_string(Board) + " " + std::to_string(Fader);
  WaitUntil(
      [&] {
        Run.engine.ClearReceived();
        for (const std::string& c : {"touch " + f + " 1", "fader " + f + " " + std::to_string(Position),
                                     "touch " + f + " 0"})
          if (const std::string a = Run.SurfaceCommand(c); a != "ok") Why += c + ": " + a + "\n";
        Run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const auto& m : Received)
                if (m.ID() == kFaderLevelID && enginesim::BitsFloat(m.Data(0)) > 1.0f)
                  raised.emplace_back(m.Band(), m.Channel());
              return !raised.empty();
            },
            1000);
        return !raised.empty();
      },
      20s * kSlow);
  return raised;
}
std::vector<tAddress> RaiseLeftFader(NormalRun& Run, int Fader, std::string& Why, int Position = kRaisedPosition) {
  return RaiseFader(Run, kLeftBoard, Fader, Why, Position);
}

// Takes a bay's fader down again as a hand does.
::testing::AssertionResult LowerFader(NormalRun& Run, int Board, int Fader) {
  const std::string f = std::to_string(Board) + " " + std::to_string(Fader);
  for (const std::string& c : {"touch " + f + " 1", "fader " + f + " 0", "touch " + f + " 0"})
    if (const std::string a = Run.SurfaceCommand(c); a != "ok") return ::testing::AssertionFailure() << c << ": " << a;
  return ::testing::AssertionSuccess();
}

// Presses a point of the master screen and waits until the region around
// another point changes (a press the busy console missed is made again).
bool PressAndSee(const ShownForm& Master, int X, int Y, const gfx::TRect& Watch) {
  auto pixels = [&] {
    return ui::WindowSystemScreenPixels(gfx::Bounds(Master.X(Watch.Left), Master.Y(Watch.Top),
                                                    Master.X(Watch.Right) - Master.X(Watch.Left),
                                                    Master.Y(Watch.Bottom) - Master.Y(Watch.Top)));
  };
  return WaitUntil(
      [&] {
        const std::vector<uint32_t> before = pixels();
        if (before.empty()) return false;
        programtest::ClickAt(Master, X, Y);
        return WaitUntil([&] { return pixels() != before; }, 3s * kSlow);
      },
      20s * kSlow);
}

gfx::TRect Around(int X, int Y) { return {X - 20, Y - 10, X + 20, Y + 10}; }

// The Set Spill panel opened from the layout menu, its inputs unfolded and
// the inputs given (numbered from 1) put into set 1.
::testing::AssertionResult FillSetOne(NormalRun& Run, const std::vector<int>& Inputs) {
  if (!PressAndSee(Run.master, kLayoutKeyX, kLayoutKeyY, Around(kSetSpillKeyX, kSetSpillKeyY)))
    return ::testing::AssertionFailure() << "the Layout key opens no menu";
  if (!PressAndSee(Run.master, kSetSpillKeyX, kSetSpillKeyY, Around(SetX(0), HeadingY(1))))
    return ::testing::AssertionFailure() << "no Set Spill panel";
  if (!PressAndSee(Run.master, kPanelLeft + 40, ListY(1), Around(kPanelLeft + 60, ListY(3))))
    return ::testing::AssertionFailure() << "the inputs did not unfold";
  for (int input : Inputs)
    if (!PressAndSee(Run.master, SetX(0), ListY(1 + input), Around(SetX(0), ListY(1 + input))))
      return ::testing::AssertionFailure() << "input " << input << " did not join set 1";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(SpillProgram, ASetSpilledFromTheSetSpillPanelTakesTheLeftBayAndGivesItBack) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(
      WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
      << run.Log();

  // Before any spill the left bay's first bank holds inputs 1 to 12: the
  // addresses of inputs 1 and 5 as their faders reach the engine.
  const std::vector<tAddress> input1 = RaiseLeftFader(run, 0, why);
  ASSERT_FALSE(input1.empty()) << why;
  const std::vector<tAddress> input5 = RaiseLeftFader(run, 4, why);
  ASSERT_FALSE(input5.empty()) << why;
  ASSERT_NE(input1, input5);
  // Input 1 goes back down, so that the board's faders tell the strips
  // apart: input 5 stands raised.
  ASSERT_EQ(run.SurfaceCommand("touch 1 0 1"), "ok");
  ASSERT_EQ(run.SurfaceCommand("fader 1 0 0"), "ok");
  ASSERT_EQ(run.SurfaceCommand("touch 1 0 0"), "ok");

  // Inputs 5, 7 and 9 into set 1.
  ASSERT_TRUE(FillSetOne(run, {5, 7, 9}));
  // Spilled from the panel's spill key.
  ASSERT_TRUE(PressAndSee(run.master, SetX(0), HeadingY(1), Around(SetX(0), HeadingY(1)))) << "no spill";

  // The board carries the spilled inputs: strip 1 is input 5 (raised),
  // strips 4 to 12 are empty.
  std::string shown;
  EXPECT_TRUE(WaitUntil(
      [&] {
        shown = run.SurfaceShow(kLeftBoard);
        return FaderShown(shown, 0) >= kRaisedPosition - 4 && FaderShown(shown, 4) == 0;
      },
      20s * kSlow))
      << shown;
  // Its first fader is input 5 now, to the engine (moved on from where
  // input 5 stands, so that a level goes out).
  const std::vector<tAddress> spilled = RaiseLeftFader(run, 0, why, kHigherPosition);
  EXPECT_EQ(spilled, input5) << why;

  // The spill key again: the bay's layer comes back, strip 1 is input 1.
  ASSERT_TRUE(PressAndSee(run.master, SetX(0), HeadingY(1), Around(SetX(0), HeadingY(1)))) << "the spill did not end";
  EXPECT_TRUE(WaitUntil(
      [&] {
        shown = run.SurfaceShow(kLeftBoard);
        return FaderShown(shown, 0) == 0 && FaderShown(shown, 4) >= kRaisedPosition - 4;
      },
      20s * kSlow))
      << shown;
  const std::vector<tAddress> back = RaiseLeftFader(run, 0, why);
  EXPECT_EQ(back, input1) << why;
}

// With the spill direction "R Vert" a set of thirteen inputs takes the
// right bay alone: its first spill bank holds twelve, the second the last,
// and the bay's row keys (LCD keys) show and switch the two spill banks.
TEST(SpillProgram, ASetSpilledFromTheRightTakesTheRightBaysRowKeysAndGivesItBack) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::ofstream(run.Home() + "/Tarsine5.ini", std::ios::app) << "SpillDirection=2\n";
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(
      WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
      << run.Log();

  // Before the spill the right bay holds inputs 13 to 24: the addresses of
  // inputs 13 and 14 there, of input 2 on the left bay. Input 2 stands
  // raised, inputs 13 and 14 go back down, so the faders tell them apart.
  const std::vector<tAddress> input2 = RaiseLeftFader(run, 1, why);
  ASSERT_FALSE(input2.empty()) << why;
  const std::vector<tAddress> input13 = RaiseFader(run, kRightBoard, 0, why);
  ASSERT_FALSE(input13.empty()) << why;
  const std::vector<tAddress> input14 = RaiseFader(run, kRightBoard, 1, why);
  ASSERT_FALSE(input14.empty()) << why;
  ASSERT_TRUE(LowerFader(run, kRightBoard, 0));
  ASSERT_TRUE(LowerFader(run, kRightBoard, 1));
  const int leftRow2Colour = KeyColour(run.SurfaceShow(kLeftBoard), kFirstRowKey + 1);

  std::vector<int> inputs;
  for (int i = 2; i <= 14; ++i) inputs.push_back(i);
  ASSERT_TRUE(FillSetOne(run, inputs));
  ASSERT_TRUE(PressAndSee(run.master, SetX(0), HeadingY(1), Around(SetX(0), HeadingY(1)))) << "no spill";

  // The right bay's first spill bank: inputs 2 to 13, input 2 raised; its
  // row keys name two spill banks, the first current, and no third.
  std::string shown;
  EXPECT_TRUE(WaitUntil(
      [&] {
        shown = run.SurfaceShow(kRightBoard);
        return FaderShown(shown, 0) >= kRaisedPosition - 4 && KeyColour(shown, kFirstRowKey) == kCurrentRowColour &&
               KeyColour(shown, kFirstRowKey + 1) == kSpillBankColour &&
               KeyColour(shown, kFirstRowKey + 2) <= kBlankKeyColour && KeyColour(shown, 0) == kInputKeyColour &&
               KeyColour(shown, 11) == kInputKeyColour;
      },
      20s * kSlow))
      << shown;
  // The left bay keeps its layer.
  EXPECT_EQ(KeyColour(run.SurfaceShow(kLeftBoard), kFirstRowKey + 1), leftRow2Colour);

  // The second row key: input 14 alone, the other strips blank; its fader
  // reaches the engine as input 14.
  ASSERT_EQ(run.SurfaceCommand("key " + std::to_string(kRightBoard) + " " + std::to_string(kFirstRowKey + 1)), "ok");
  EXPECT_TRUE(WaitUntil(
      [&] {
        shown = run.SurfaceShow(kRightBoard);
        return FaderShown(shown, 0) == 0 && KeyColour(shown, kFirstRowKey + 1) == kCurrentRowColour &&
               KeyColour(shown, kFirstRowKey) == kSpillBankColour && KeyColour(shown, 0) == kInputKeyColour &&
               KeyColour(shown, 1) <= kBlankKeyColour && KeyColour(shown, 11) <= kBlankKeyColour;
      },
      20s * kSlow))
      << shown;
  EXPECT_EQ(RaiseFader(run, kRightBoard, 0, why), input14) << why;
  ASSERT_TRUE(LowerFader(run, kRightBoard, 0));

  // The first row key again: input 2 on the first strip, to the engine too.
  ASSERT_EQ(run.SurfaceCommand("key " + std::to_string(kRightBoard) + " " + std::to_string(kFirstRowKey)), "ok");
  EXPECT_TRUE(WaitUntil(
      [&] {
        shown = run.SurfaceShow(kRightBoard);
        return FaderShown(shown, 0) >= kRaisedPosition - 4 && KeyColour(shown, kFirstRowKey) == kCurrentRowColour;
      },
      20s * kSlow))
      << shown;
  EXPECT_EQ(RaiseFader(run, kRightBoard, 0, why, kHigherPosition), input2) << why;

  // The panel's spill key again: the right bay's own layer is back, its
  // first strip input 13 (down), its second row key no spill bank.
  ASSERT_TRUE(PressAndSee(run.master, SetX(0), HeadingY(1), Around(SetX(0), HeadingY(1)))) << "the spill did not end";
  EXPECT_TRUE(WaitUntil(
      [&] {
        shown = run.SurfaceShow(kRightBoard);
        return FaderShown(shown, 0) == 0 && KeyColour(shown, kFirstRowKey) == kCurrentRowColour &&
               KeyColour(shown, kFirstRowKey + 1) != kSpillBankColour;
      },
      20s * kSlow))
      << shown;
  EXPECT_EQ(RaiseFader(run, kRightBoard, 0, why), input13) << why;
}
