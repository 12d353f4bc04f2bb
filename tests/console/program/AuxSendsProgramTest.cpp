// The aux sends panel in the normal run: the console starts from a session
// of eighteen auxes (twelve mono, six stereo), so that the panel's grid
// has two node rows. On the first input bay, touching the first strip's
// first send (once to make the strip the assigned one, once more to open)
// opens the panel at aux 1: the board's rows 1 and 2 carry its two node
// rows, and the row keys show the rows' auxes; row 1's encoder of strip 3 moves the
// strip's send to aux 3 at the engine, row 2's of strip 2 its send to aux
// 14, and raising a send from off switches it on at the engine. With
// "add" down a touch on a node asks, and Yes routes the send through a
// processor at the engine; "bypass" and "remove" act on that node. The
// display's pointer touches the bay's screen as a finger; the encoders
// are surfacesim's.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AuxSendsSession.h"
#include "BayScreens.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "core/model/EngineAddressing.h"
#include "screens/monitoring/AuxSendsPanels.h"
#include "screens/strips/StripRows.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"

// A named namespace: the program tests share unity units.
namespace auxsendsprogram {

using namespace std::chrono_literals;
using programtest::Describe;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::tEngineAddress;
using programtest::WaitUntil;

constexpr int kBay = 1;
// The first strip's first send: its level rotary at the top left of the
// aux sends section.
constexpr int kSendsTop = 385;
constexpr int kFirstSendX = programtest::BayStripLeft(1) + 2 + 13, kFirstSendY = kSendsTop + 2 + 13;

// An LCD key's entry of a "lcd keys:" or "lcd pictures:" line, "" when
// the key has none.
std::string KeyEntry(const std::string& Shown, const std::string& Title, int Key) {
  const size_t line = Shown.find(Title);
  if (line == std::string::npos) return "";
  const std::string l = Shown.substr(line, Shown.find('\n', line) - line) + " ";
  const std::string key = " " + std::to_string(Key) + "=";
  const size_t at = l.find(key);
  return at == std::string::npos ? "" : l.substr(at + key.size(), l.find(' ', at + 1) - at - key.size());
}

std::string Turn(int Encoder, int Steps) {
  return "encoder " + std::to_string(kBay) + " " + std::to_string(Encoder) + " " + std::to_string(Steps);
}

// The panel's top keys across the bay's screen.
std::vector<uint32_t> PanelTop(const ShownForm& Bay) {
  return programtest::FormArea(Bay, 0, TAuxSendsForm::kTop, TAuxSendsForm::kWidth, TAuxSendsForm::kGridTop);
}

// The whole system started from the session, the display's pointer a
// finger on the bay's screen, the bay's board answering and the engine's
// messages kept.
void StartFromTheSession(NormalRun& run, ShownForm& bay) {
  run.SurfaceCommands = true;
  std::ofstream(run.Home() + "/Tarsine5.ini")
      << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\nSurfacesUsingLeftButtonTouch=" << (1 << kBay) << "\n";
  ASSERT_NO_FATAL_FAILURE(WriteStartupSession(run.Home()));
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  run.engine.SetKeepReceived(true);
  ASSERT_TRUE(WaitUntil([&] { return !run.SurfaceShow(kBay).empty(); }, 20s * kSlow)) << "the bay's board never answered";
}

// Before the panel: row 1's encoder of strip 1 moves the first strip's
// send to aux 1, at its own engine channel and the send's band.
void FirstSendAtTheEngine(NormalRun& run, tEngineAddress& aux1) {
  std::string why;
  ASSERT_TRUE(programtest::DrivenAddress(
      run, [](int T) { return std::vector<std::string>{Turn(RowRotary(1, 1), T % 2 == 0 ? 6 : -6)}; }, -1, aux1, why))
      << "row 1 of strip 1 reached the engine nowhere\n" << why;
  ASSERT_EQ(std::get<0>(aux1) & 0xFF, kFeedGain) << Describe(aux1);
}

// Touches on the first send until the panel stands: the first makes the
// strip the assigned one, the next opens the panel. Each waits long
// enough for the busy console that a touch taken is seen before the next.
void OpenThePanel(NormalRun& run, const ShownForm& bay) {
  std::vector<uint32_t> shut;
  const auto top = [&] { return PanelTop(bay); };
  ASSERT_TRUE(programtest::AreaSettles(top, shut)) << "the bay's screen never settled";
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kFirstSendX, kFirstSendY, top, shut, 4))
      << "touching the first send opened no aux sends panel\n" << run.Log();
}

TEST(AuxSendsProgram, TouchingASendOpensThePanelWithItsTwoNodeRowsOnTheBoardAndTheEncodersMoveTheSendsAtTheEngine) {
  NormalRun run;
  ShownForm bay;
  ASSERT_NO_FATAL_FAILURE(StartFromTheSession(run, bay));
  std::string why;
  tEngineAddress aux1{};
  ASSERT_NO_FATAL_FAILURE(FirstSendAtTheEngine(run, aux1));
  const uint16_t levelID = std::get<0>(aux1), channel = std::get<2>(aux1);
  const uint16_t onID = uint16_t((levelID & 0xFF00) | kFeedSwitch);
  const std::string picturesBefore = run.SurfacePictures(kBay);
  ASSERT_NO_FATAL_FAILURE(OpenThePanel(run, bay));

  // The two row keys show the node rows' auxes ("Aux 1 - 12" and "Aux 13 -
  // 18") in the sends' colour: each key a picture of its own, other than
  // the strip's own send rows showed before.
  {
    std::string shown, pictures;
    const auto rowKeysShown = [&] {
      shown = run.SurfaceShow(kBay);
      pictures = run.SurfacePictures(kBay);
      const std::string row1 = KeyEntry(pictures, "lcd pictures:", RowLCDKey(1)),
                        row2 = KeyEntry(pictures, "lcd pictures:", RowLCDKey(2));
      return !row1.empty() && !row2.empty() && row1 != row2 &&
             row1 != KeyEntry(picturesBefore, "lcd pictures:", RowLCDKey(1)) &&
             row2 != KeyEntry(picturesBefore, "lcd pictures:", RowLCDKey(2));
    };
    EXPECT_TRUE(WaitUntil(rowKeysShown, 20s * kSlow)) << pictures << "before: " << picturesBefore;
    EXPECT_EQ(KeyEntry(shown, "lcd keys:", RowLCDKey(1)), "19*") << shown;
    EXPECT_EQ(KeyEntry(shown, "lcd keys:", RowLCDKey(2)), "19*") << shown;
  }

  // Row 1's encoder of strip 3 now moves the first strip's send to aux 3,
  // and row 2's of strip 2 its send to aux 14: the first strip's channel,
  // other bands than aux 1's and than each other.
  tEngineAddress aux3{}, aux14{};
  ASSERT_TRUE(programtest::DrivenAddress(
      run, [](int T) { return std::vector<std::string>{Turn(RowRotary(1, 3), T % 2 == 0 ? 6 : -6)}; }, channel, aux3,
      why))
      << "row 1 of strip 3 moved no send of the first strip's channel " << channel << "\n" << why;
  EXPECT_EQ(std::get<0>(aux3), levelID) << Describe(aux3);
  EXPECT_NE(std::get<1>(aux3), std::get<1>(aux1)) << Describe(aux3);
  ASSERT_TRUE(programtest::DrivenAddress(
      run, [](int T) { return std::vector<std::string>{Turn(RowRotary(2, 2), T % 2 == 0 ? 6 : -6)}; }, channel, aux14,
      why))
      << "row 2 of strip 2 moved no send of the first strip's channel " << channel << "\n" << why;
  EXPECT_EQ(std::get<0>(aux14), levelID) << Describe(aux14);
  EXPECT_NE(std::get<1>(aux14), std::get<1>(aux1)) << Describe(aux14);
  EXPECT_NE(std::get<1>(aux14), std::get<1>(aux3)) << Describe(aux14);

  // Aux 5's send stands off (its level at the bottom, switched off):
  // raised by row 1's encoder of strip 5, it is switched on at the engine,
  // on the band its level moved on.
  std::map<uint16_t, bool> levelBands;
  uint16_t onBand = 0xFFFF;
  EXPECT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        if (const std::string a = run.SurfaceCommand(Turn(RowRotary(1, 5), 6)); a != "ok") why += a + "\n";
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              for (const auto& m : r) {
                if (m.Channel() != channel || m.Words.size() <= 4) continue;
                if (m.ID() == levelID) levelBands[m.Band()] = true;
                if (m.ID() == onID && m.Data(0) == kFeedThrough) onBand = m.Band();
              }
              return onBand != 0xFFFF && levelBands.count(onBand) > 0;
            },
            uint32_t(1000 * kSlow));
      },
      40s * kSlow))
      << "raising aux 5's send switched no send of channel " << channel << " on at the engine\n" << why;
  EXPECT_NE(onBand, std::get<1>(aux1));
  EXPECT_NE(onBand, std::get<1>(aux3));
  EXPECT_NE(onBand, std::get<1>(aux14));

}

// The processing keys across the panel's top, full width with two rows
// of auxes: "add", "bypass" and "remove".
enum tProcessingKey { kAddKey, kBypassKey, kRemoveKey };
constexpr int kProcessingKeyLeft = 670, kProcessingKeyStep = 63, kProcessingKeyWidth = 55, kProcessingKeyTop = 2,
              kProcessingKeyHeight = 30;
// The send's processor routing, a parameter of the send's feed beside its
// gain: the processor's first engine channel, or none.
constexpr uint16_t kFeedPivex = 40;
constexpr uint32_t kNoProcessor = 0xFFFFFFFF;

std::vector<uint32_t> ProcessingKey(const ShownForm& Bay, tProcessingKey Key) {
  return programtest::FormArea(Bay, kProcessingKeyLeft + Key * kProcessingKeyStep,
                               TAuxSendsForm::kTop + kProcessingKeyTop, kProcessingKeyWidth, kProcessingKeyHeight);
}

// Presses a processing key until it shows down.
::testing::AssertionResult PressProcessingKey(const ShownForm& Bay, tProcessingKey Key) {
  const auto key = [&] { return ProcessingKey(Bay, Key); };
  std::vector<uint32_t> up;
  if (!programtest::AreaSettles(key, up)) return ::testing::AssertionFailure() << "the key never settled";
  const int x = kProcessingKeyLeft + Key * kProcessingKeyStep + kProcessingKeyWidth / 2,
            y = TAuxSendsForm::kTop + kProcessingKeyTop + kProcessingKeyHeight / 2;
  if (!programtest::TouchUntilChanged(Bay, x, y, key, up, 20)) return ::testing::AssertionFailure() << "it never went down";
  return ::testing::AssertionSuccess();
}

// A node's level rotary, where a finger selects the node.
int NodeX(int Node) { return 4 + tAuxSendsGrid::NodeOrigin(Node).X + 3 + 18; }
int NodeY(int Node) { return TAuxSendsForm::kTop + TAuxSendsForm::kGridTop + tAuxSendsGrid::NodeOrigin(Node).Y + 15 + 18; }

// Yes on the question that a touch of a node, or a press of a key, asks;
// a touch the busy console did not take, no question shown, is made again.
bool TouchAndAnswerYes(const ShownForm& Bay, int X, int Y) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::vector<ui::TShownWindow> before = ui::WindowSystemShownWindows();
    programtest::ClickAt(Bay, X, Y);
    if (programtest::AnswerYes(Bay, before)) return true;
  }
  return false;
}

// The processor routing the engine heard last for the channel's send on
// a band (none heard: unset).
std::optional<uint32_t> ProcessorRouting(const std::vector<enginesim::SimMessage>& Received, uint16_t ID,
                                         uint16_t Channel, uint16_t Band) {
  std::optional<uint32_t> last;
  for (const auto& m : Received)
    if (m.Words.size() > 4 && m.ID() == ID && m.Channel() == Channel && m.Band() == Band)
      last = m.Data(0);
  return last;
}

// The word that switches a processor's EQ or dynamics out.
constexpr uint32_t kSwitchedOut = 1;

// What an engine channel heard last at each address, for a failure's
// message.
std::string HeardOn(NormalRun& run, uint32_t Channel) {
  std::ostringstream out;
  for (const auto& [a, w] : programtest::LastWords(run.engine.Received()))
    if (std::get<2>(a) == Channel) out << "\n  " << Describe(a) << ": 0x" << std::hex << w << std::dec;
  return out.str();
}

TEST(AuxSendsProgram, AddOnANodeAsksAndGivesItsSendAProcessorAtTheEngineAndBypassAndRemoveActOnIt) {
  NormalRun run;
  ShownForm bay;
  ASSERT_NO_FATAL_FAILURE(StartFromTheSession(run, bay));
  tEngineAddress aux1{};
  ASSERT_NO_FATAL_FAILURE(FirstSendAtTheEngine(run, aux1));
  const uint16_t channel = std::get<2>(aux1), routingID = uint16_t((std::get<0>(aux1) & 0xFF00) | kFeedPivex);
  ASSERT_NO_FATAL_FAILURE(OpenThePanel(run, bay));

  // "add", then a touch on aux 2's node asks; Yes routes the first strip's
  // send to aux 2 through a processor of the engine's first half, on
  // another band than its send to aux 1.
  constexpr int kNode = 1;
  ASSERT_TRUE(PressProcessingKey(bay, kAddKey)) << "add";
  run.engine.ClearReceived();
  ASSERT_TRUE(TouchAndAnswerYes(bay, NodeX(kNode), NodeY(kNode)))
      << "touching the node in add mode asked nothing" << programtest::ShownWindowsText();
  int band = -1;
  uint32_t processor = kNoProcessor;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        for (const auto& m : r)
          if (m.Words.size() > 4 && m.ID() == routingID && m.Channel() == channel && m.Data(0) != kNoProcessor) {
            band = m.Band();
            processor = m.Data(0);
          }
        return band >= 0;
      },
      uint32_t(20000 * kSlow)))
      << "the send's processor routing never reached the engine; channel " << channel << " heard:"
      << HeardOn(run, channel) << "\n" << run.Log();
  ASSERT_GE(band, 0);
  EXPECT_NE(band, std::get<1>(aux1));
  EXPECT_LT(processor, 256u);

  // "bypass" with the node selected bypasses its processor: the
  // processor's EQ and dynamics at its engine channel are switched out.
  run.engine.ClearReceived();
  ASSERT_TRUE(PressProcessingKey(bay, kBypassKey)) << "bypass";
  const uint16_t pivexSection = EngineSectionOfGroup(cgPivex1);
  std::map<tEngineAddress, uint32_t> bypassed;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        bypassed.clear();
        for (const auto& [a, w] : programtest::LastWords(r))
          if (std::get<2>(a) == processor && std::get<1>(a) >> 12 == pivexSection) bypassed[a] = w;
        return bypassed.size() >= 2;
      },
      uint32_t(20000 * kSlow)))
      << "bypass reached the processor at engine channel " << processor << " nowhere" << HeardOn(run, processor);
  for (const auto& [a, w] : bypassed) EXPECT_EQ(w, kSwitchedOut) << Describe(a);

  // "remove" with the node selected asks; Yes takes the routing back.
  run.engine.ClearReceived();
  ASSERT_TRUE(TouchAndAnswerYes(bay, kProcessingKeyLeft + kRemoveKey * kProcessingKeyStep + kProcessingKeyWidth / 2,
                                TAuxSendsForm::kTop + kProcessingKeyTop + kProcessingKeyHeight / 2))
      << "remove asked nothing" << programtest::ShownWindowsText();
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        return ProcessorRouting(r, routingID, channel, uint16_t(band)) == kNoProcessor;
      },
      uint32_t(20000 * kSlow)))
      << "the send's processor routing was never taken back at the engine";
}

}  // namespace auxsendsprogram
