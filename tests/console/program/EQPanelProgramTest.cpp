// The expanded EQ panel in the normal run: on an input bay, a touch on a
// strip's EQ section opens the screen's EQ panel centred on the strip at
// the top of the screen; a touch on the next strip's EQ section hands the
// panel to that strip. The panel's band gain knobs, turned with the bay's
// section encoders, and its "flat" key reach the engine simulator where
// the console's engine addressing puts the EQ's gains; the undo key takes
// the channel back to where it stood when the panel opened and a second
// press brings the edits again, the bay's undo LED lit while edits wait
// to be undone; a band's "eq" key opens its dynamic EQ panel beside the
// panel, whose "dynamic on" key makes the band dynamic at the engine. Every
// press is the display's pointer. With "Auto expand EQ" on in the session
// the console starts from, an EQ encoder of the bay's selected-channel
// section turned on the board opens the panel over the assigned strip,
// closed again after the expand time; a strip switched to the Pellark
// view keeps the dynamics row the session locked, its encoder moving the
// same dynamics control at the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BayScreens.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "console/sessions/SessionFile.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/EQModules.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/processing/DynamicEQForm.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/StripUndo.h"
#include "surface/assign/SurfaceAssign.h"
#include "support/ConsoleFixture.h"
#include "surface/banks/SurfaceUnit.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kEQBay = 1;
// Where a strip of the bay stands (a gap after every fourth) and a spot on
// its EQ section under the curve, right of the panel a strip to its left
// opens (the curve itself has its own touch).
constexpr int EQStripLeft(int Strip) { return programtest::BayStripLeft(Strip); }
constexpr int kEQSectionTop = 164, kEQCurveX = 70, kEQCurveY = 17 + 42 + 12;
// The panel stands centred on its strip, at the screen's top.
constexpr int EQPanelLeft(int Strip) {
  return EQStripLeft(Strip) - (TEQExpandedForm::kWidth - tSurfaceForm::kStripWidth) / 2;
}
// A band of the screen the panel covers, a little inside its edges, from
// a left edge to a right one.
std::vector<uint32_t> EQBayBand(const ShownForm& Bay, int Left, int Right) {
  const int l = Bay.X(Left), t = Bay.Y(4);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, Bay.X(Right) - l, Bay.Y(TEQExpandedForm::kHeight - 8) - t));
}
std::vector<uint32_t> EQPanelArea(const ShownForm& Bay, int Strip) {
  return EQBayBand(Bay, EQPanelLeft(Strip) + 4, EQPanelLeft(Strip) + TEQExpandedForm::kWidth - 4);
}

size_t EQDiffering(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  size_t n = 0;
  for (size_t i = 0; i < A.size() && i < B.size(); ++i) n += A[i] != B[i];
  return n;
}

// Waits until a band of the screen is drawn and stays still for a while
// (meters move only in few pixels); the still picture, or nothing.
std::vector<uint32_t> StillBand(const ShownForm& Bay, int Left, int Right) {
  std::vector<uint32_t> last = EQBayBand(Bay, Left, Right);
  int stillPolls = 0;
  const bool still = WaitUntil(
      [&] {
        std::vector<uint32_t> now = EQBayBand(Bay, Left, Right);
        const bool drawn = !now.empty() && std::count(now.begin(), now.end(), now.front()) < std::ptrdiff_t(now.size() / 2);
        stillPolls = drawn && EQDiffering(now, last) < now.size() / 50 ? stillPolls + 1 : 0;
        last = std::move(now);
        return stillPolls >= 10;
      },
      20s * kSlow);
  return still ? last : std::vector<uint32_t>{};
}

// Its keys, in the panel's own coordinates: "flat" and the undo key under
// the four bands.
constexpr int kEQBandsTop = 146, kEQBandPitch = 84;
constexpr int kEQKeysTop = kEQBandsTop + 4 * kEQBandPitch;
constexpr int kEQFlatX = 2 + 53 / 2, kEQFlatY = kEQKeysTop + 40 + 24 / 2;
constexpr int kEQUndoLeft = 84, kEQUndoTop = kEQKeysTop + 66, kEQUndoWidth = 81, kEQUndoHeight = 24;
// The first band's "eq" key; the dynamic EQ panel it opens right of a
// panel over a middle strip, 64 above the key, its picture 7 in, and the
// panel's "dynamic on" key on the picture. A dynamic band's curve word at the
// engine carries this flag.
constexpr int kEQDynKeyX = 144 + 21 / 2, kEQDynKeyY = kEQBandsTop + 40 + 16 / 2;
constexpr int kDynEQTop = kEQBandsTop + 40 - 64;
constexpr int kDynOnX = TDynamicEQForm::kWidth - TDynamicEQForm::kImageWidth - 7 + TDynamicEQForm::kDynamicOnLeft +
                        TDynamicEQForm::kDynamicOnWidth / 2,
              kDynOnY = TDynamicEQForm::kKeyTop + TDynamicEQForm::kKeyHeight / 2;
constexpr uint32_t kCurveDynamicFlag = 256;

// The display's pointer at the first input bay's screen as a finger; the
// console started and connected to the engine simulator.
void StartEQRun(NormalRun& Run, ShownForm& Bay) {
  Run.SurfaceCommands = true;
  programtest::TouchBayWithPointer(Run, kEQBay);
  ASSERT_TRUE(programtest::StartAndFindBay(Run, kEQBay, Bay));
}

// A touch on a strip's EQ section until the panel stands over the strip:
// the first touch may only make it the bay's assigned strip, and a touch
// the busy console did not take is made again. The panel as shown.
std::vector<uint32_t> OpenEQPanel(const ShownForm& Bay, int Strip, const std::vector<uint32_t>& Closed) {
  std::vector<uint32_t> open;
  const bool opened = programtest::ClickUntil(Bay, EQStripLeft(Strip) + kEQCurveX, kEQSectionTop + kEQCurveY, [&] {
    open = EQPanelArea(Bay, Strip);
    return EQDiffering(open, Closed) > Closed.size() / 2;
  });
  return opened ? open : std::vector<uint32_t>{};
}

// The kind of board the run's bays are (surfacesim's "--board 41").
constexpr int kEQBayBoard = 41;

// The selected-channel section's band gain encoders of the bay's board:
// while the panel works for the bay's assigned strip they are its band
// gain knobs (the screen's knobs follow a finger on a touch screen, not
// the display's pointer).
constexpr int kEQGainEncoders[4] = {48, 53, 58, 63};
// A band's gain turned up on the board; false when surfacesim did not
// take the command.
bool EQGainUp(NormalRun& Run, int Band) {
  return Run.SurfaceCommand("encoder " + std::to_string(kEQBay) + " " + std::to_string(kEQGainEncoders[Band]) + " 8") ==
         "ok";
}

// Where an input channel's EQ band gain lives in the engine: the console's
// own addressing of the EQ module, the engine channel learned from the run.
struct tEQGainAddress {
  uint16_t ID = 0, Band = 0, Channel = 0;
};
tEQGainAddress InputEQGain(int Band, uint16_t Channel = 0) {
  tEQGainAddress a;
  a.ID = uint16_t(EngineModuleOfType(mtEQ) << 8 | ci::eq::Gain);
  a.Band = uint16_t(Band + EngineSectionOfGroup(cgInputs1) * 4096);
  a.Channel = Channel;
  return a;
}

// The word the engine simulator last took for an address, if any.
std::optional<uint32_t> EQEngineWord(NormalRun& Run, const tEQGainAddress& A) {
  std::vector<uint32_t> words;
  if (!Run.engine.LastValue(A.ID, A.Band, A.Channel, words) || words.empty()) return std::nullopt;
  return words.front();
}
// Waits until the engine's word for an address stays the same for half a
// second (a turn has ended); that word.
std::optional<uint32_t> EQSettledWord(NormalRun& Run, const tEQGainAddress& A) {
  std::optional<uint32_t> last = EQEngineWord(Run, A);
  int still = 0;
  const bool settled = WaitUntil(
      [&] {
        const std::optional<uint32_t> now = EQEngineWord(Run, A);
        still = now && now == last ? still + 1 : 0;
        last = now;
        return still >= 25;
      },
      20s * kSlow);
  return settled ? last : std::nullopt;
}

// "Auto expand EQ" of the console's options: a bit of the console record,
// so the console takes it from the session it starts from. The expand time
// (seconds) is the console's ini setting, short here.
constexpr uint8_t kAutoExpandEQ = 1u << 4;
constexpr int kExpandSeconds = 2;
// The bay's selected-channel section's first band frequency encoder,
// bound to the assigned strip's channel while the panel is hidden. A
// strip away from the ones the later steps look at is made the assigned
// one by a touch on its view switch's standard half (lit already, so it
// only assigns the strip).
constexpr int kEQFrequencyEncoder = 49;
constexpr int kAutoStrip = 10, kStandardViewX = 2 + 39 / 2, kStandardViewY = 385 + 6 + 18 / 2;
// The view switch's Pellark half; a strip whose row 2 the session locks
// to its compressor threshold, and that row's encoder.
constexpr int kVorneViewX = 44 + 39 / 2;
constexpr int kDynamicsRowStrip = 8, kDynamicsRow = 2, kDynamicsRowEncoder = 28;

// The session the console starts from: the default console with "Auto
// expand EQ" on; the display's pointer touches the bay as a finger and
// the expand time is short.
void WriteAutoExpandSession(const NormalRun& Run) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Run.Home());
  InstallGroupToGroupSources();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.InputAssignment = uint8_t(ConsoleRec.InputAssignment | kAutoExpandEQ);
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  tChannelBankRec* bank = ChannelBanks->Bank(ConsoleLayout.Section(kEQBay).BankSlots[0][0]);
  ASSERT_NE(bank, nullptr);
  const size_t s = size_t(kDynamicsRowStrip - 1);
  bank->LockedRowIDs[s][size_t(kDynamicsRow)] = int32_t(StripHeader(57, mtDynamics));
  bank->LockedRows[s] = uint8_t(bank->LockedRows[s] | 1u << kDynamicsRow);
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
  std::ofstream(Run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\nModulePopupTime="
                                               << kExpandSeconds << "\nSurfacesUsingLeftButtonTouch=" << (1 << kEQBay)
                                               << "\n";
}

std::string EQWordText(const std::optional<uint32_t>& W) {
  return W ? std::to_string(enginesim::BitsFloat(*W)) : std::string("nothing");
}

}  // namespace

TEST(EQPanelProgram, TheEQSectionOpensThePanelOverItsStripAndTheNextStripTakesIt) {
  NormalRun run;
  ASSERT_NO_FATAL_FAILURE(WriteAutoExpandSession(run));
  run.SurfaceCommands = true;
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kEQBay, bay));

  // "Auto expand EQ": with a strip made the assigned one, the section's
  // band frequency encoder turned on the board opens the panel over that
  // strip; untouched, it closes after the expand time (a turn the busy
  // console did not take, or made before the strip was chosen, is made
  // again).
  {
    ASSERT_TRUE(programtest::ClickAt(bay, EQStripLeft(kAutoStrip) + kStandardViewX, kStandardViewY));
    // The panel's place over the strip, still, before any turn.
    const std::vector<uint32_t> hidden =
        StillBand(bay, EQPanelLeft(kAutoStrip) + 4, EQPanelLeft(kAutoStrip) + TEQExpandedForm::kWidth - 4);
    ASSERT_FALSE(hidden.empty()) << "the bay's strips were never drawn";
    const std::string turn = "encoder " + std::to_string(kEQBay) + " " + std::to_string(kEQFrequencyEncoder) + " 8";
    std::vector<uint32_t> now;
    auto turnedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil(
        [&] {
          turnedAt = std::chrono::steady_clock::now();
          if (run.SurfaceCommand(turn) != "ok") return false;
          return WaitUntil(
              [&] {
                now = EQPanelArea(bay, kAutoStrip);
                return EQDiffering(now, hidden) > hidden.size() / 2;
              },
              3s * kSlow);
        },
        30s * kSlow))
        << "the EQ encoder turned on the board opened no EQ panel over strip " << kAutoStrip << " ("
        << EQDiffering(now, hidden) << " of " << hidden.size() << " pixels changed)";
    ASSERT_TRUE(WaitUntil(
        [&] {
          now = EQPanelArea(bay, kAutoStrip);
          return EQDiffering(now, hidden) < hidden.size() / 10;
        },
        20s * kSlow))
        << "the panel opened by the encoder did not close (" << EQDiffering(now, hidden) << " of " << hidden.size()
        << " pixels differ)";
    EXPECT_GE(std::chrono::steady_clock::now() - turnedAt, std::chrono::seconds(kExpandSeconds))
        << "the panel closed before the expand time";
  }

  // The Pellark view switched on a strip keeps its dynamics row: the
  // row's encoder moves the channel's dynamics at the engine before and
  // after the switch.
  {
    std::string why;
    const std::string rowTurn[2] = {
        "encoder " + std::to_string(kEQBay) + " " + std::to_string(kDynamicsRowEncoder) + " 6",
        "encoder " + std::to_string(kEQBay) + " " + std::to_string(kDynamicsRowEncoder) + " -6"};
    auto turns = [&](int Turn) { return std::vector<std::string>{rowTurn[Turn % 2]}; };
    programtest::tEngineAddress standard, vorne;
    ASSERT_TRUE(programtest::DrivenAddress(run, turns, -1, standard, why))
        << "the dynamics row of strip " << kDynamicsRowStrip << " reached the engine nowhere\n" << why;
    // The switch's lit half moves over (a touch the busy console did not
    // take is made again; a touch on the lit half only assigns the strip).
    const auto viewSwitch = [&] {
      return programtest::FormArea(bay, EQStripLeft(kDynamicsRowStrip), 385, tSurfaceForm::kStripWidth, 42);
    };
    std::vector<uint32_t> standardView;
    ASSERT_TRUE(programtest::AreaSettles(viewSwitch, standardView));
    ASSERT_TRUE(programtest::TouchUntilChanged(bay, EQStripLeft(kDynamicsRowStrip) + kVorneViewX, kStandardViewY,
                                               viewSwitch, standardView, 20))
        << "the view switch of strip " << kDynamicsRowStrip << " did not switch to the Pellark view";
    ASSERT_TRUE(programtest::DrivenAddress(run, turns, std::get<2>(standard), vorne, why))
        << "after the view switch the dynamics row reached the engine nowhere\n" << why;
    EXPECT_EQ(vorne, standard) << programtest::Describe(standard) << " then " << programtest::Describe(vorne);
  }

  // The strips under the panel's places beside strips 5 and 6, still.
  constexpr int kFirst = 5, kNext = 6;
  const std::vector<uint32_t> closed = StillBand(bay, EQPanelLeft(kFirst) + 4, EQPanelLeft(kNext) + TEQExpandedForm::kWidth - 4);
  ASSERT_FALSE(closed.empty()) << "the bay's strips were never drawn";
  const std::vector<uint32_t> firstClosed = EQPanelArea(bay, kFirst);
  // The part of it the panel leaves when it moves to the next strip.
  const std::vector<uint32_t> firstLeftClosed = EQBayBand(bay, EQPanelLeft(kFirst) + 4, EQPanelLeft(kNext) - 4);

  // A touch on the EQ section makes the strip the bay's assigned one; on
  // the assigned strip it opens the EQ panel over it (a touch the busy
  // console did not take is made again).
  std::vector<uint32_t> open;
  ASSERT_TRUE(programtest::ClickUntil(bay, EQStripLeft(kFirst) + kEQCurveX, kEQSectionTop + kEQCurveY, [&] {
    open = EQPanelArea(bay, kFirst);
    return EQDiffering(open, firstClosed) > firstClosed.size() / 2;
  }))
      << "the EQ section of strip " << kFirst << " opened no EQ panel over it (" << EQDiffering(open, firstClosed)
      << " of " << firstClosed.size() << " pixels changed)";

  // The next strip's EQ section: the panel moves over that strip, and the
  // strips it left show again.
  std::vector<uint32_t> moved;
  ASSERT_TRUE(programtest::ClickUntil(bay, EQStripLeft(kNext) + kEQCurveX, kEQSectionTop + kEQCurveY, [&] {
    moved = EQPanelArea(bay, kNext);
    return EQDiffering(moved, open) < open.size() / 4;
  }))
      << "the EQ section of strip " << kNext << " did not take the panel (" << EQDiffering(moved, open) << " of "
      << open.size() << " pixels differ from the panel as it stood)";
  std::vector<uint32_t> left;
  EXPECT_TRUE(WaitUntil(
      [&] {
        left = EQBayBand(bay, EQPanelLeft(kFirst) + 4, EQPanelLeft(kNext) - 4);
        return EQDiffering(left, firstLeftClosed) < firstLeftClosed.size() / 10;
      },
      5s * kSlow))
      << "the strips the panel left do not show again (" << EQDiffering(left, firstLeftClosed) << " of "
      << firstLeftClosed.size() << " pixels differ)";

  // The first band's "eq" key opens its dynamic EQ panel beside the EQ
  // panel, level with the band; its "dynamic on" key makes the band dynamic
  // at the engine: the band's curve word carries the dynamic flag.
  const int dynLeft = EQPanelLeft(kNext) + TEQExpandedForm::kWidth;
  const auto dynPanel = [&] {
    return programtest::FormArea(bay, dynLeft + 4, kDynEQTop + 4, TDynamicEQForm::kWidth - 8, TDynamicEQForm::kHeight - 8);
  };
  std::vector<uint32_t> noDynPanel;
  ASSERT_TRUE(programtest::AreaSettles(dynPanel, noDynPanel));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, EQPanelLeft(kNext) + kEQDynKeyX, kEQDynKeyY, dynPanel, noDynPanel, 3))
      << "the band's eq key opened no dynamic EQ panel beside the EQ panel";
  run.engine.SetKeepReceived(true);
  const uint16_t curve = uint16_t(EngineModuleOfType(mtEQ) << 8 | ci::eq::Curve);
  const uint16_t firstBand = uint16_t(EngineSectionOfGroup(cgInputs1) * 4096);
  bool dynamic = false;
  EXPECT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        programtest::ClickAt(bay, dynLeft + kDynOnX, kDynEQTop + kDynOnY);
        run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              for (const auto& m : r)
                if (m.ID() == curve && m.Band() == firstBand && m.Words.size() > 4)
                  dynamic = (m.Data(0) & kCurveDynamicFlag) != 0;
              return dynamic;
            },
            uint32_t(5000 * kSlow));
        return dynamic;
      },
      30s * kSlow))
      << "the dynamic EQ panel's dyn on key never made the band dynamic at the engine";
}

TEST(EQPanelProgram, BandGainsAndFlatReachTheEngineAndTheUndoKeyTakesThemBackAndBringsThemAgain) {
  NormalRun run;
  ShownForm bay;
  StartEQRun(run, bay);
  if (HasFatalFailure()) return;

  constexpr int kStrip = 5;
  const std::vector<uint32_t> closed = StillBand(bay, EQPanelLeft(kStrip) + 4, EQPanelLeft(kStrip) + TEQExpandedForm::kWidth - 4);
  ASSERT_FALSE(closed.empty()) << "the bay's strips were never drawn";
  ASSERT_FALSE(OpenEQPanel(bay, kStrip, EQPanelArea(bay, kStrip)).empty())
      << "the EQ section of strip " << kStrip << " opened no EQ panel over it";
  const ShownForm panel = bay.Panel(EQPanelLeft(kStrip), 0);

  // What the engine held before any edit: the console's full state sent
  // once it had connected.
  const std::vector<enginesim::SimMessage> history = run.engine.Received();
  const auto wordBefore = [&](const tEQGainAddress& A) {
    std::optional<uint32_t> w;
    for (const enginesim::SimMessage& m : history)
      if (m.N() >= 1 && m.ID() == A.ID && m.Band() == A.Band && m.Channel() == A.Channel) w = m.Data(0);
    return w;
  };

  // The first band's gain turned up: the engine takes new gains for band 0
  // of the EQ of one input channel, the strip's (a turn the busy console
  // did not take is made again; a second one only turns it further).
  tEQGainAddress first = InputEQGain(0);
  run.engine.ClearReceived();
  ASSERT_TRUE(WaitUntil(
      [&] {
        EQGainUp(run, 0);
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const auto& m : Received)
                if (m.N() >= 1 && m.ID() == first.ID && m.Band() == first.Band) {
                  first.Channel = m.Channel();
                  return true;
                }
              return false;
            },
            3000 * kSlow);
      },
      30s * kSlow))
      << "the first band's gain turned on the panel reached no engine EQ gain (ID 0x" << std::hex << first.ID
      << " band 0x" << first.Band << ")";
  const tEQGainAddress second = InputEQGain(1, first.Channel);
  const std::optional<uint32_t> firstCleared = wordBefore(first), secondBefore = wordBefore(second);
  ASSERT_TRUE(firstCleared && secondBefore) << "the console never told engine channel " << first.Channel
                                            << " its first two EQ gains";
  const uint32_t secondCleared = *secondBefore;
  const std::optional<uint32_t> turned = EQSettledWord(run, first);
  ASSERT_TRUE(turned) << "the first band's gain at the engine did not settle";
  EXPECT_NE(*turned, *firstCleared);

  // "flat": the turned gain goes back to 0 dB at the engine (a press the
  // busy console did not take is made again: flat twice is flat).
  std::optional<uint32_t> flattened;
  ASSERT_TRUE(programtest::ClickUntil(panel, kEQFlatX, kEQFlatY, [&] {
    flattened = EQEngineWord(run, first);
    return flattened && enginesim::BitsFloat(*flattened) == 0.0f;
  }))
      << "\"flat\" did not bring the turned gain to 0 dB at the engine (it holds " << EQWordText(flattened) << ")";

  // The second band's gain turned up after "flat".
  std::optional<uint32_t> secondTurned;
  ASSERT_TRUE(WaitUntil(
      [&] {
        EQGainUp(run, 1);
        return WaitUntil(
            [&] {
              secondTurned = EQEngineWord(run, second);
              return secondTurned && *secondTurned != secondCleared;
            },
            3s * kSlow);
      },
      30s * kSlow))
      << "the second band's gain turned on the panel did not reach engine channel " << first.Channel;
  secondTurned = EQSettledWord(run, second);
  ASSERT_TRUE(secondTurned);
  ASSERT_NE(*secondTurned, secondCleared);

  // Edits wait to be undone: the bay's undo LED is lit on the board.
  const tLEDMapEntry undoLED = SwitchLEDEntry(kEQBayBoard, kUndoSwitch);
  ASSERT_EQ(undoLED.Kind, tLEDMapEntry::LED);
  const std::string undoLit = " " + std::to_string(undoLED.Hi) + "." + std::to_string(undoLED.Lo) + "=";
  std::string board;
  const auto undoLEDIs = [&](bool Lit) {
    return WaitUntil(
        [&] {
          board = run.SurfaceShow(kEQBay);
          // The lit LEDs' line (the next counts how often each was lit).
          const size_t from = board.find("leds lit:");
          if (from == std::string::npos) return false;
          const std::string lit = board.substr(from, board.find('\n', from) - from) + " ";
          return (lit.find(undoLit) != std::string::npos) == Lit;
        },
        5s * kSlow);
  };
  EXPECT_TRUE(undoLEDIs(true)) << "the undo LED (" << undoLit << ") is not lit with edits to undo:\n" << board;

  // The undo key: both gains as they were when the panel opened; again:
  // "flat" and the second turn back. A press moves the channel one way
  // or the other, so a press is made again only while the key shows no
  // sign of having been taken (it lights while edits wait to be undone).
  const auto undoKey = [&] {
    const int l = panel.X(kEQUndoLeft + 6), t = panel.Y(kEQUndoTop + 4);
    return ui::WindowSystemScreenPixels(
        gfx::Bounds(l, t, panel.X(kEQUndoLeft + kEQUndoWidth - 6) - l, panel.Y(kEQUndoTop + kEQUndoHeight - 4) - t));
  };
  const auto pressUndo = [&](const std::function<bool()>& Reached) {
    bool taken = false;
    return WaitUntil(
               [&] {
                 if (taken) return false;
                 const std::vector<uint32_t> before = undoKey();
                 programtest::ClickAt(panel, kEQUndoLeft + kEQUndoWidth / 2, kEQUndoTop + kEQUndoHeight / 2);
                 if (WaitUntil(Reached, 5s * kSlow)) return true;
                 taken = undoKey() != before;
                 return false;
               },
               30s * kSlow) ||
           Reached();
  };
  std::optional<uint32_t> firstNow, secondNow;
  const auto holds = [&](const std::optional<uint32_t>& First, uint32_t Second) {
    return [&, First, Second] {
      firstNow = EQEngineWord(run, first);
      secondNow = EQEngineWord(run, second);
      return firstNow && secondNow && *secondNow == Second && (!First || *firstNow == *First);
    };
  };
  EXPECT_TRUE(pressUndo(holds(firstCleared, secondCleared)))
      << "the undo key did not take the EQ back at the engine: the first band holds " << EQWordText(firstNow)
      << " (before the edits " << EQWordText(firstCleared) << "), the second " << EQWordText(secondNow) << " (before "
      << EQWordText(secondCleared) << ")";
  EXPECT_TRUE(undoLEDIs(false)) << "the undo LED stays lit with nothing to undo:\n" << board;
  EXPECT_TRUE(pressUndo(holds(flattened, *secondTurned)))
      << "the undo key pressed again did not bring the edits back: the first band holds " << EQWordText(firstNow)
      << " (flat " << EQWordText(flattened) << "), the second " << EQWordText(secondNow) << " (turned "
      << EQWordText(secondTurned) << ")";
  EXPECT_TRUE(undoLEDIs(true)) << "the undo LED is not lit again with the edits back:\n" << board;
}
