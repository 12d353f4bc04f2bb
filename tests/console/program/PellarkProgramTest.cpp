// The Pellark processing in the normal run, on the first input bay: the
// first strip's view switch shows its Pellark section; the Pellark
// compressor's on key gives the engine the routes that patch a Vorne
// channel into the input's path both ways, byte for byte, and the
// compressor's values on that Vorne channel; switching it off, the last
// block of the channel, empties both routes and gives the run back. The
// compressor touched opens the Pellark dynamics panel, which holds rows 1
// and 2 of the board's strips 4 to 12 (a row 1 encoder moves the threshold
// at the engine), reopens for a type chosen from its types list and gives
// the rows back on closing; the pre-amp panel swaps tubes and modeller
// from its list; a band's point dragged in the EQ graph window of the
// Pellark EQ panel raises the band's gain at the engine; copied from the
// dynamics panel's "copy to" onto 70 further inputs, the compressor takes
// the rest of the pool of 64 and the next channel gets the warning. Keys
// are pressed and points dragged with the display's pointer (a finger on
// the bay's screen where a test says so).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "screens/processing/pellark/VornePanels.h"
#include "screens/strips/StripPanels.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"

// A named namespace: the program tests share unity units.
namespace pellarkprogram {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kBay = 1;
// The bay's first strip, its view switch's Pellark half (below four rows
// of sends), the Pellark compressor section and its on key.
constexpr int kStripLeft = 1;
constexpr int kViewSwitchTop = 385 + 4 * 42;
constexpr int kPellarkViewX = kStripLeft + 44 + 19, kPellarkViewY = kViewSwitchTop + 6 + 9;
constexpr int kCompTop = 240;
constexpr int kCompOnX = kStripLeft + 50 + 16, kCompOnY = kCompTop + 1 + 7;
// The engine's path module (routes), the Pellark compressor's engine
// module and its in switch (engine parameter 24) and threshold; the first
// Vorne engine channel.
constexpr uint8_t kPathModule = 10, kCompBlock = 25;
constexpr uint16_t kCompOnID = kCompBlock << 8 | 24, kThresholdID = kCompBlock << 8 | 14, kRouteID = kPathModule << 8;
constexpr uint16_t kFirstVorne = 256;

std::vector<uint32_t> SectionArea(const ShownForm& Bay) { return programtest::FormArea(Bay, kStripLeft, kCompTop, 85, 71); }

// The Vorne channel patched into a path (0 none): it takes the path's
// signal at the path module's tap.
uint16_t PatchedVorneChannel(const std::vector<enginesim::SimMessage>& Received) {
  for (const auto& m : Received)
    if (m.ID() == kRouteID && m.Channel() >= kFirstVorne && m.Band() == 3 &&
        m.Data(0) == uint32_t(kPathModule << 8 | 203) << 16 && (m.Data(1) & 0xFFFF) == 3)
      return m.Channel();
  return 0;
}

// The two route messages of a mono input's signal, byte for byte: the
// Vorne channel fed from the input's tap 203 and the input's return fed
// from the Vorne channel's output 203 (both with the path module's band 3
// of section 0), or, disconnecting, the same headers with empty data.
// `input` is the input's engine channel as the return names it.
bool RoutedExactly(const std::vector<enginesim::SimMessage>& Received, uint16_t Vorne, bool Connect, uint16_t& input) {
  constexpr uint32_t kTap = uint32_t(kPathModule << 8 | 203) << 16;
  // Three header words, the two data words and the checksum.
  const auto routeHeader = [](const enginesim::SimMessage& m) {
    return m.ID() == kRouteID && m.Band() == 3 && m.Words.size() == 6;
  };
  bool feed = false, back = false;
  if (Connect) {
    for (const auto& m : Received)
      if (routeHeader(m) && m.Channel() < kFirstVorne && m.Data(0) == kTap && m.Data(1) == (uint32_t(Vorne) << 16 | 3)) {
        input = m.Channel();
        back = true;
      }
    for (const auto& m : Received)
      if (back && routeHeader(m) && m.Channel() == Vorne && m.Data(0) == kTap && m.Data(1) == (uint32_t(input) << 16 | 3))
        feed = true;
  } else {
    for (const auto& m : Received)
      if (routeHeader(m) && m.Data(0) == 0 && m.Data(1) == 0) {
        feed = feed || m.Channel() == Vorne;
        back = back || m.Channel() == input;
      }
  }
  return feed && back;
}

// The route messages received, for a failure's text.
std::string RoutesText(const std::vector<enginesim::SimMessage>& Received) {
  std::ostringstream t;
  for (const auto& m : Received)
    if (m.ID() == kRouteID) {
      t << "\n  channel " << m.Channel() << " band " << std::hex << m.Band() << std::dec << " words " << m.Words.size() << ":";
      for (size_t i = 3; i + 1 < m.Words.size(); ++i) t << " " << std::hex << m.Words[i] << std::dec;
    }
  return t.str();
}

// The bay's first strip drawn, its view switch touched until the strip
// shows its Pellark section.
::testing::AssertionResult ShowPellarkSection(const ShownForm& bay) {
  std::vector<uint32_t> standard;
  if (!WaitUntil([&] { return programtest::AreaDrawn(standard = SectionArea(bay)); }, 20s * programtest::kSlow))
    return ::testing::AssertionFailure() << "the bay's first strip was never drawn";
  if (!programtest::TouchUntilChanged(bay, kPellarkViewX, kPellarkViewY, [&] { return SectionArea(bay); }, standard, 3))
    return ::testing::AssertionFailure() << "the view switch showed no Pellark section";
  return ::testing::AssertionSuccess();
}

// The Pellark compressor's on key touched until the engine patches a Vorne
// channel into the input's path; `vorne` is that channel.
::testing::AssertionResult SwitchCompressorOn(NormalRun& run, const ShownForm& bay, uint16_t& vorne) {
  vorne = 0;
  if (WaitUntil(
          [&] {
            programtest::ClickAt(bay, kCompOnX, kCompOnY);
            return run.engine.WaitFor(
                [&](const std::vector<enginesim::SimMessage>& r) { return (vorne = PatchedVorneChannel(r)) != 0; },
                uint32_t(5000 * programtest::kSlow));
          },
          20s * programtest::kSlow))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the Pellark compressor's on key patched no Vorne channel";
}

TEST(PellarkProgram, TheCompressorPatchesAVorneChannelIntoTheInputsPathAndTheLastBlockOffFreesIt) {
  NormalRun run;
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  run.engine.SetKeepReceived(true);

  // The strip drawn; its view switch shows the Pellark section.
  ASSERT_TRUE(ShowPellarkSection(bay));

  // The compressor on: its Vorne channel patched into the input's path
  // both ways, byte for byte, and its values there.
  run.engine.ClearReceived();
  uint16_t vorne = 0, input = 0;
  ASSERT_TRUE(SwitchCompressorOn(run, bay, vorne));
  std::string routes;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        routes = RoutesText(r);
        bool on = false, threshold = false;
        for (const auto& m : r) {
          if (m.ID() == kCompOnID && m.Channel() == vorne) on = true;
          if (m.ID() == kThresholdID && m.Channel() == vorne) threshold = true;
        }
        return RoutedExactly(r, vorne, true, input) && on && threshold;
      },
      uint32_t(5000 * programtest::kSlow)))
      << "the routes or the compressor's values missed Vorne channel " << vorne << ":" << routes;

  // The last block off: both routes emptied, byte for byte.
  const auto switchOff = [&] {
    run.engine.ClearReceived();
    return WaitUntil(
        [&] {
          programtest::ClickAt(bay, kCompOnX, kCompOnY);
          return run.engine.WaitFor(
              [&](const std::vector<enginesim::SimMessage>& r) {
                routes = RoutesText(r);
                return RoutedExactly(r, vorne, false, input);
              },
              uint32_t(5000 * programtest::kSlow));
        },
        20s * programtest::kSlow);
  };
  ASSERT_TRUE(switchOff()) << "switching the compressor off left Vorne channel " << vorne << " patched to input "
                           << input << ":" << routes;

  // The run was given back: on again, the compressor takes the same first
  // free Vorne channel.
  run.engine.ClearReceived();
  uint16_t again = 0;
  ASSERT_TRUE(SwitchCompressorOn(run, bay, again));
  EXPECT_EQ(again, vorne) << "the run of Vorne channel " << vorne << " was not free again";
  ASSERT_TRUE(switchOff()) << routes;
}

// The Pellark dynamics panel at the bay screen's bottom right.
std::vector<uint32_t> DynamicsPanelArea(const ShownForm& Bay) {
  return programtest::FormArea(Bay, kScreenWidth - TVorneDynamicsForm::kWidth,
                               kScreenHeight - TVorneDynamicsForm::kHeight, TVorneDynamicsForm::kWidth,
                               TVorneDynamicsForm::kHeight);
}
// The Pellark compressor's threshold knob in the strip's section.
constexpr int kCompThresholdX = kStripLeft + 45 + 10, kCompThresholdY = kCompTop + 17 + 10;
// The panel's corner, its "type" and CLOSE keys; the types list directly
// above it, "Farrow" (the FET limiter, engine type 4) its fourth row.
constexpr int kPanelLeft = kScreenWidth - TVorneDynamicsForm::kWidth, kPanelTop = kScreenHeight - TVorneDynamicsForm::kHeight;
constexpr int kTypeKeyX = kPanelLeft + 6 + 35, kTypeKeyY = kPanelTop + TVorneDynamicsForm::kHeight - 30 + 13;
constexpr int kCloseKeyX = kPanelLeft + TVorneDynamicsForm::kWidth - 76 + 35, kCloseKeyY = kTypeKeyY;
constexpr int kListWidth = 380, kListHeight = 150, kListTop = kPanelTop - kListHeight;
constexpr int kFarrowX = kPanelLeft + 6 + 75, kFarrowY = kListTop + 30 + 16 + 3 * 22 + 11;
constexpr uint16_t kCompTypeID = kCompBlock << 8 | 11;
constexpr uint32_t kFETLimiter = 4;

std::vector<uint32_t> TypesListArea(const ShownForm& Bay) {
  return programtest::FormArea(Bay, kPanelLeft, kListTop, kListWidth, kListHeight);
}

// The ring LEDs of the board's rows 1 and 2 on strips 1 to 12 as `surfacesim
// show` lists them: per row and strip the ring's three colour parts.
using tRings = std::map<std::pair<int, int>, std::array<int, 3>>;
tRings BoardRings(const std::string& Show) {
  std::map<std::string, int> lit;
  const size_t from = Show.find("leds lit:");
  if (from != std::string::npos) {
    std::istringstream line(Show.substr(from + 9, Show.find('\n', from) - from - 9));
    for (std::string item; line >> item;)
      if (const size_t eq = item.find('='); eq != std::string::npos) lit[item.substr(0, eq)] = std::stoi(item.substr(eq + 1));
  }
  tRings rings;
  for (int row = 1; row <= 2; ++row)
    for (int strip = 1; strip <= 12; ++strip) {
      uint8_t hi = 0, lo = 0;
      if (!RotaryRingLED(kBay, RowRotary(row, strip), hi, lo)) continue;
      std::array<int, 3> parts{};
      for (int i = 0; i < 3; ++i) {
        const auto it = lit.find(std::to_string(hi) + "." + std::to_string(lo + i));
        parts[size_t(i)] = it == lit.end() ? 0 : it->second;
      }
      rings[{row, strip}] = parts;
    }
  return rings;
}
std::string RingsText(const tRings& Rings) {
  std::string t;
  for (const auto& [at, parts] : Rings)
    t += " r" + std::to_string(at.first) + "s" + std::to_string(at.second) + "=" + std::to_string(parts[0]) + "," +
         std::to_string(parts[1]) + "," + std::to_string(parts[2]);
  return t;
}
// Whether the rings of rows 1 and 2 on strips 4 to 12 differ between two
// looks, and whether those of strips 1 to 3 do.
bool HeldStripsDiffer(const tRings& A, const tRings& B) {
  for (const auto& [at, parts] : A)
    if (at.second >= TVorneExpandedForm::kFirstStrip && B.count(at) && B.at(at) != parts) return true;
  return false;
}
bool FirstStripsAlike(const tRings& A, const tRings& B) {
  for (const auto& [at, parts] : A)
    if (at.second < TVorneExpandedForm::kFirstStrip && (!B.count(at) || B.at(at) != parts)) return false;
  return true;
}

TEST(PellarkProgram, TouchingTheCompressorOpensTheDynamicsPanelWhoseBoardRowMovesTheThresholdAtTheEngine) {
  NormalRun run;
  run.SurfaceCommands = true;
  programtest::TouchBayWithPointer(run, kBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  std::string why;
  ASSERT_TRUE(WaitUntil([&] { return !run.SurfaceShow(kBay).empty(); }, 20s * programtest::kSlow))
      << "the bay's board never answered";
  run.engine.SetKeepReceived(true);

  ASSERT_TRUE(ShowPellarkSection(bay));
  // The compressor on, on its Vorne channel.
  uint16_t vorne = 0;
  ASSERT_TRUE(SwitchCompressorOn(run, bay, vorne));

  // The board's rows as the strips have them.
  std::string show;
  tRings own;
  ASSERT_TRUE(WaitUntil([&] { return !(own = BoardRings(show = run.SurfaceShow(kBay))).empty(); }, 10s * programtest::kSlow))
      << "surfacesim showed no rings of bay " << kBay << ":\n" << show;

  // Touches on the threshold knob until the panel stands (the first may
  // only make the strip the assigned one).
  std::vector<uint32_t> before;
  const auto panel = [&] { return DynamicsPanelArea(bay); };
  ASSERT_TRUE(programtest::AreaSettles(panel, before)) << "the bay's screen never settled";
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kCompThresholdX, kCompThresholdY, panel, before, 4))
      << "touching the Pellark compressor opened no dynamics panel";

  // Rows 1 and 2 of the board's strips 4 to 12 show the panel's controls;
  // strips 1 to 3 keep the strips' own.
  tRings held;
  EXPECT_TRUE(WaitUntil([&] { return HeldStripsDiffer(own, held = BoardRings(run.SurfaceShow(kBay))); },
                        10s * programtest::kSlow))
      << "rows 1 and 2 of strips 4 to 12 still show the strips:" << RingsText(held);
  EXPECT_TRUE(FirstStripsAlike(own, held)) << "strips 1 to 3 changed:" << RingsText(own) << "\nto" << RingsText(held);

  // Row 1 of the board's strips 4 to 12 carries the compressor: one of its
  // encoders moves the threshold on the Vorne channel.
  bool moved = false;
  int strip = TVorneExpandedForm::kFirstStrip;
  EXPECT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        const std::string c = "encoder " + std::to_string(kBay) + " " + std::to_string(RowRotary(1, strip)) + " 6";
        if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
        run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              for (const auto& m : r)
                if (m.ID() == kThresholdID && m.Channel() == vorne) moved = true;
              return moved;
            },
            uint32_t(1000 * programtest::kSlow));
        if (!moved && ++strip > TVorneExpandedForm::kLastStrip) strip = TVorneExpandedForm::kFirstStrip;
        return moved;
      },
      40s * programtest::kSlow))
      << "no encoder of row 1, strips 4 to 12, moved the threshold on Vorne channel " << vorne << "\n" << why;

  // "type" opens the types list above the panel; "Farrow" makes the
  // compressor the FET limiter at the engine and the panel stands again
  // with the limiter's frame.
  std::vector<uint32_t> noList, compressorPanel;
  const auto list = [&] { return TypesListArea(bay); };
  ASSERT_TRUE(programtest::AreaSettles(list, noList));
  ASSERT_TRUE(programtest::AreaSettles(panel, compressorPanel));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kTypeKeyX, kTypeKeyY, list, noList, 3))
      << "the panel's type key opened no types list";
  std::vector<uint32_t> listShown;
  ASSERT_TRUE(programtest::AreaSettles(list, listShown));
  run.engine.ClearReceived();
  bool limiter = false;
  EXPECT_TRUE(WaitUntil(
      [&] {
        // A row touched again only while the list still stands.
        if (programtest::Differing(list(), listShown) == 0) programtest::ClickAt(bay, kFarrowX, kFarrowY);
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              for (const auto& m : r)
                if (m.ID() == kCompTypeID && m.Channel() == vorne && m.N() >= 1 && m.Data(0) == kFETLimiter)
                  limiter = true;
              return limiter;
            },
            uint32_t(3000 * programtest::kSlow));
      },
      30s * programtest::kSlow))
      << "\"Farrow\" from the types list did not make Vorne channel " << vorne << " a FET limiter";
  std::vector<uint32_t> limiterPanel;
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(limiterPanel = panel(), compressorPanel) > 0; },
                        10s * programtest::kSlow) &&
              programtest::AreaDrawn(limiterPanel))
      << "the panel did not stand again for the FET limiter";
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(list(), noList) == 0; }, 10s * programtest::kSlow))
      << "the types list stayed open";

  // CLOSE: the board's strips 4 to 12 show the strips' own rows again,
  // exactly as before the panel.
  tRings back;
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (programtest::Differing(panel(), before) > before.size() / 4) programtest::ClickAt(bay, kCloseKeyX, kCloseKeyY);
        return WaitUntil([&] { return (back = BoardRings(run.SurfaceShow(kBay))) == own; }, 3s * programtest::kSlow);
      },
      30s * programtest::kSlow))
      << "closing the panel gave the rows back as" << RingsText(back) << "\nnot as the strips had them:" << RingsText(own);
}

// The pre-amp panel at the bay screen's bottom right, and the pre-amp
// frame's caption in the strip's section (the frame stands above the
// filters, EQ and compressor).
constexpr int kPreAmpPanelLeft = kScreenWidth - TVornePreAmpPanel::kWidth,
              kPreAmpPanelTop = kScreenHeight - TVornePreAmpPanel::kHeight;
constexpr int kPreAmpTop = kCompTop - 76 - 52 - 27;
constexpr int kPreAmpLabelX = kStripLeft + 2 + 20, kPreAmpLabelY = kPreAmpTop + 7 + 6;
constexpr int kPreAmpTypeKeyX = kPreAmpPanelLeft + 6 + 35, kPreAmpTypeKeyY = kScreenHeight - 30 + 13;
constexpr int kPreAmpListTop = kPreAmpPanelTop - kListHeight;
// The engine's pre-amp block and its model (1 tubes, 0 the modeller).
constexpr uint8_t kPreAmpBlock = 22;
constexpr uint16_t kPreAmpTypeID = kPreAmpBlock << 8 | 59;

std::vector<uint32_t> PreAmpPanelArea(const ShownForm& Bay) {
  return programtest::FormArea(Bay, kPreAmpPanelLeft, kPreAmpPanelTop, TVornePreAmpPanel::kWidth,
                               TVornePreAmpPanel::kHeight);
}

TEST(PellarkProgram, ThePreAmpPanelSwapsTubesAndModellerFromItsTypesList) {
  NormalRun run;
  programtest::TouchBayWithPointer(run, kBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  run.engine.SetKeepReceived(true);
  ASSERT_TRUE(ShowPellarkSection(bay));
  uint16_t vorne = 0;
  ASSERT_TRUE(SwitchCompressorOn(run, bay, vorne));

  // Touches on the pre-amp frame until the panel stands: the tubes, the
  // model a channel starts with.
  std::vector<uint32_t> none;
  const auto panel = [&] { return PreAmpPanelArea(bay); };
  ASSERT_TRUE(programtest::AreaSettles(panel, none)) << "the bay's screen never settled";
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kPreAmpLabelX, kPreAmpLabelY, panel, none, 4))
      << "touching the Pellark pre-amp opened no pre-amp panel";

  // The other model from the types list: the engine's pre-amp on the Vorne
  // channel takes it and the panel stands again for it; then back.
  const auto list = [&] { return programtest::FormArea(bay, kPreAmpPanelLeft, kPreAmpListTop, kListWidth, kListHeight); };
  struct Step {
    int Row;
    bool Tubes;
    const char* Name;
  };
  for (const Step& step : {Step{2, false, "Pre-Amp Modeller"}, Step{1, true, "Tubes"}}) {
    std::vector<uint32_t> shown, noList, listShown;
    ASSERT_TRUE(programtest::AreaSettles(panel, shown));
    ASSERT_TRUE(programtest::AreaSettles(list, noList));
    ASSERT_TRUE(programtest::TouchUntilChanged(bay, kPreAmpTypeKeyX, kPreAmpTypeKeyY, list, noList, 3))
        << "the pre-amp panel's type key opened no types list (for " << step.Name << ")";
    ASSERT_TRUE(programtest::AreaSettles(list, listShown));
    run.engine.ClearReceived();
    bool taken = false;
    EXPECT_TRUE(WaitUntil(
        [&] {
          if (programtest::Differing(list(), listShown) == 0)
            programtest::ClickAt(bay, kPreAmpPanelLeft + 6 + 75, kPreAmpListTop + 30 + 16 + (step.Row - 1) * 22 + 11);
          return run.engine.WaitFor(
              [&](const std::vector<enginesim::SimMessage>& r) {
                for (const auto& m : r)
                  if (m.ID() == kPreAmpTypeID && m.Channel() == vorne && m.N() >= 1 && (m.Data(0) != 0) == step.Tubes)
                    taken = true;
                return taken;
              },
              uint32_t(3000 * programtest::kSlow));
        },
        30s * programtest::kSlow))
        << "\"" << step.Name << "\" from the types list did not reach the pre-amp on Vorne channel " << vorne;
    std::vector<uint32_t> swapped;
    EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(swapped = panel(), shown) > shown.size() / 20; },
                          10s * programtest::kSlow) &&
                programtest::AreaDrawn(swapped))
        << "the pre-amp panel did not stand again as " << step.Name;
  }
}

// The Pellark EQ panel stands at the screen's top left over the first
// strip, opened by a touch on the strip's Pellark EQ section under its
// curve; the panel's small graph opens the EQ graph window docked at the
// panel's right, its graph's 0 dB line through the window's middle, from
// 20 Hz to 20 kHz on a log scale.
constexpr int kEQSectionTop = kCompTop - 76, kEQSectionX = kStripLeft + 70, kEQSectionY = kEQSectionTop + 71;
constexpr int kEQPanelWidth = 167, kEQPanelHeight = 600;
constexpr int kSmallGraphX = 14 + 70, kSmallGraphY = 26 + 29;
constexpr int kGraphWindowLeft = kEQPanelWidth + 4, kGraphWindowTop = 81, kGraphWindowWidth = 460, kGraphWindowHeight = 276;
constexpr int kGraphLeft = kGraphWindowLeft + 10 + 16, kGraphRight = kGraphWindowLeft + 10 + 430;
constexpr int kZeroDBY = kGraphWindowTop + 32 + (6 + 216) / 2;
// The engine's Pellark EQ block and its band gain.
constexpr uint8_t kEQBlock = 24;
constexpr uint16_t kEQGainID = kEQBlock << 8 | 7;

// Where a frequency stands on the graph.
int GraphX(double Hz) { return kGraphLeft + int((kGraphRight - kGraphLeft) * std::log10(Hz / 20.0) / 3.0 + 0.5); }

TEST(PellarkProgram, APointerDragInTheEQGraphWindowChangesABandAtTheEngine) {
  NormalRun run;
  programtest::TouchBayWithPointer(run, kBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  run.engine.SetKeepReceived(true);
  ASSERT_TRUE(ShowPellarkSection(bay));
  uint16_t vorne = 0;
  ASSERT_TRUE(SwitchCompressorOn(run, bay, vorne));

  // The Pellark EQ panel (seen right of the strip it covers), then the EQ
  // graph window from its small graph.
  std::vector<uint32_t> noPanel, noWindow;
  const auto panel = [&] { return programtest::FormArea(bay, kStripLeft + 90, 0, kEQPanelWidth - 92, kEQPanelHeight); };
  const auto window = [&] {
    return programtest::FormArea(bay, kGraphWindowLeft, kGraphWindowTop, kGraphWindowWidth, kGraphWindowHeight);
  };
  ASSERT_TRUE(programtest::AreaSettles(panel, noPanel)) << "the bay's screen never settled";
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kEQSectionX, kEQSectionY, panel, noPanel, 4))
      << "touching the strip's Pellark EQ opened no Pellark EQ panel";
  // The strips under the window's place may still be drawing: one look
  // will do.
  noWindow = window();
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kSmallGraphX, kSmallGraphY, window, noWindow, 4))
      << "the Pellark EQ panel's small graph opened no EQ graph window beside it";

  // A band's point (the bands start flat, their points on the 0 dB line)
  // dragged up: its gain rises on the Vorne channel at the engine. The
  // second band (1.6 kHz) is grabbed first, beside it is tried in turn.
  run.engine.ClearReceived();
  bool raised = false;
  std::vector<int> tried;
  const int centre = GraphX(1600);
  for (int step = 0; !raised && step < 2 * 40; ++step) {
    const int x = centre + (step % 2 ? -1 : 1) * (step + 1) / 2 * 8;
    if (x < kGraphLeft || x > kGraphRight) continue;
    tried.push_back(x);
    programtest::DragAt(bay, x, kZeroDBY, 0, -40);
    run.engine.WaitFor(
        [&](const std::vector<enginesim::SimMessage>& r) {
          for (const auto& m : r)
            if (m.ID() == kEQGainID && m.Channel() == vorne && m.N() >= 1 && enginesim::BitsFloat(m.Data(0)) > 0.5f)
              raised = true;
          return raised;
        },
        uint32_t(1500 * programtest::kSlow));
  }
  EXPECT_TRUE(raised) << "no drag on the EQ graph window's 0 dB line raised a band's gain on Vorne channel " << vorne
                      << " (dragged from x " << [&] {
                           std::string t;
                           for (int x : tried) t += std::to_string(x) + " ";
                           return t;
                         }() << ")";
}

// The dynamics panel's "copy to" key and the channel copy panel it opens
// centred above it (the key's foot is too near the screen's), its count
// typed in the label under the count keys.
constexpr int kCopyToKeyLeft = kPanelLeft + 6 + 2 * 74, kCopyToKeyX = kCopyToKeyLeft + 35, kCopyToKeyY = kTypeKeyY;
constexpr int kCopyPanelWidth = 330, kCopyPanelHeight = 232;
constexpr int kCopyPanelLeft = kCopyToKeyLeft - (kCopyPanelWidth - 70) / 2, kCopyPanelTop = kTypeKeyY - 13 - kCopyPanelHeight;
constexpr int kCountX = kCopyPanelLeft + 4 + 19, kCountY = kCopyPanelTop + 176 + 8;
constexpr int kPoolSize = 64;

TEST(PellarkProgram, WithThePoolUsedUpTheNextChannelGetsTheWarning) {
  NormalRun run;
  run.SurfaceCommands = true;
  programtest::TouchBayWithPointer(run, kBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  ASSERT_TRUE(WaitUntil([&] { return !run.SurfaceShow(kBay).empty(); }, 20s * programtest::kSlow))
      << "the bay's board never answered";
  run.engine.SetKeepReceived(true);
  ASSERT_TRUE(ShowPellarkSection(bay));
  uint16_t vorne = 0;
  ASSERT_TRUE(SwitchCompressorOn(run, bay, vorne));
  ASSERT_EQ(vorne, kFirstVorne);

  // The dynamics panel, and from its "copy to" the channel copy panel.
  std::vector<uint32_t> before, noCopy;
  const auto panel = [&] { return DynamicsPanelArea(bay); };
  ASSERT_TRUE(programtest::AreaSettles(panel, before)) << "the bay's screen never settled";
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kCompThresholdX, kCompThresholdY, panel, before, 4))
      << "touching the Pellark compressor opened no dynamics panel";
  const auto copyPanel = [&] {
    return programtest::FormArea(bay, kCopyPanelLeft, kCopyPanelTop, kCopyPanelWidth, kCopyPanelHeight);
  };
  noCopy = copyPanel();
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kCopyToKeyX, kCopyToKeyY, copyPanel, noCopy, 2))
      << "the dynamics panel's copy to key opened no channel copy panel above it";

  // 70 channels from the second input on (its LCD key picks it): the
  // first 63 take the rest of the pool, the next gets the warning.
  // The count is typed again until it shows: a click the busy console took
  // late leaves the keys to another control and the count at 1.
  const auto count = [&] { return programtest::FormArea(bay, kCountX - 19, kCountY - 8, 38, 16); };
  const std::vector<uint32_t> countOfOne = count();
  ASSERT_TRUE(WaitUntil(
      [&] {
        programtest::ClickAt(bay, kCountX, kCountY);
        for (int i = 0; i < 4; ++i) ui::WindowSystemKey("BackSpace");
        ui::WindowSystemType("70");
        ui::WindowSystemKey("Return");
        return WaitUntil([&] { return count() != countOfOne; }, 3s * programtest::kSlow);
      },
      30s * programtest::kSlow))
      << "the typed count never showed";
  std::vector<uint32_t> typed;
  ASSERT_TRUE(programtest::AreaSettles(count, typed));
  const std::vector<ui::TShownWindow> windows = ui::WindowSystemShownWindows();
  run.engine.ClearReceived();
  ASSERT_EQ(run.SurfaceCommand("key " + std::to_string(kBay) + " 1"), "ok");

  // Every Vorne channel of the pool patched into an input's path, none
  // beyond it.
  std::set<uint16_t> patched;
  const auto patchedNow = [&](const std::vector<enginesim::SimMessage>& r) {
    patched.clear();
    for (const auto& m : r)
      if (m.ID() == kRouteID && m.Channel() >= kFirstVorne && m.Band() == 3 &&
          m.Data(0) == uint32_t(kPathModule << 8 | 203) << 16)
        patched.insert(m.Channel());
    return patched.size() >= kPoolSize - 1;
  };
  EXPECT_TRUE(run.engine.WaitFor(patchedNow, uint32_t(20000 * programtest::kSlow)))
      << "the copy patched " << patched.size() << " Vorne channels";
  std::this_thread::sleep_for(1s);
  run.engine.WaitFor(patchedNow, 0);
  EXPECT_EQ(patched.size(), size_t(kPoolSize - 1));
  if (!patched.empty()) {
    EXPECT_EQ(*patched.begin(), kFirstVorne + 1);
    EXPECT_EQ(*patched.rbegin(), kFirstVorne + kPoolSize - 1) << "a channel beyond the pool was patched";
  }
  ui::TShownWindow warning;
  EXPECT_TRUE(WaitUntil([&] { return programtest::NewWindow(windows, warning); }, 10s * programtest::kSlow))
      << "no warning box opened for the channel beyond the pool";
}

}  // namespace pellarkprogram
