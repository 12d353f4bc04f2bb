// The Aux Nodes panel in the normal run: the master screen's layout menu
// opens it ("Aux Nodes"), the bay's next-strip key gives it the channel
// whose sends it shows, and touches on its grid select nodes (with
// "single" up, more than one); one step of the board's touch-turn rotary
// then moves every selected send at the engine, each on its own bands, and
// a gain typed into the panel sets them all. "bring to surface" puts the
// highlighted node's channel back on the bay that had gone to another
// bank and opens the node's panel there: strip 11's row 1 encoder moves
// the send, and the bay's EQ and dynamics sections work the send's Pivex
// processor (given in the session). On the node panel's Pivex EQ, "copy
// to" on one node and "copy from" on another give the second processor
// the first one's EQ. The display's pointer touches the master screen as
// a finger; the keys and encoders are surfacesim's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "AuxSendsSession.h"
#include "BayScreens.h"
#include "BoardShown.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "screens/monitoring/AuxNodes.h"
#include "screens/monitoring/AuxSendsMaster.h"
#include "screens/monitoring/AuxSendsPanels.h"
#include "screens/strips/EQExpandedForm.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/ButtonList.h"

// A named namespace: the program tests share unity units.
namespace auxnodesprogram {

using namespace std::chrono_literals;
using auxsendsprogram::kFeedGain;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::tEngineAddress;
using programtest::WaitUntil;

constexpr int kBay = 1;
// The master screen's "Layout" key, and its menu's "Aux Nodes" row.
constexpr int kLayoutKeyX = 171 + 42, kLayoutKeyY = 16;
constexpr int kAuxNodesRowX = 170 + 43, kAuxNodesRowY = 33 + 100 + 16;
// The panel where it opens on the master screen, two rows of nodes high
// (the session's eighteen auxes), its grid inside it and the keys along
// its foot.
constexpr int kPanelLeft = 0, kPanelTop = 100;
constexpr int kPanelHeight = tAuxNodesLayout::kNoRowsHeight + 2 * tAuxNodesLayout::kRowHeight;
constexpr int kGridTop = kPanelTop + TAuxSendsMasterForm::kTopInPanel + TAuxSendsForm::kGridTop;
constexpr int kFootKeyY = kPanelTop + kPanelHeight - 30 + 2 + 13;
constexpr int kSingleKeyX = 90 + 24, kEntryX = 314 + 26, kEntryY = kPanelTop + kPanelHeight - 30 + 5 + 10;
constexpr int kBringToSurfaceX = 872 + 56;
// The bay's next-strip key.
constexpr int kSelectNext = 67;
// The bay's EQ section's first band gain and its compressor threshold.
constexpr int kEQGainRotary = 48, kCompThresholdRotary = 60;
// The send that carries a Pivex processor: input 1's to aux 14 (a stereo
// aux), counted from 0.
constexpr int kPivexAux = 13;
// The bay's row keys (its banks), and the current bank's colour on them.
constexpr int kFirstRowKey = 13, kCurrentRowColour = 21;

std::string Turn(int Encoder, int Steps) {
  return "encoder " + std::to_string(kBay) + " " + std::to_string(Encoder) + " " + std::to_string(Steps);
}

// Node n's level rotary on the master screen.
int NodeX(int Node) { return kPanelLeft + 4 + tAuxSendsGrid::NodeOrigin(Node).X + 3 + 18; }
int NodeY(int Node) { return kGridTop + tAuxSendsGrid::NodeOrigin(Node).Y + 15 + 18; }

// The master screen's pixels of a rectangle around a point.
std::vector<uint32_t> Around(const ShownForm& Master, int X, int Y, int HalfWidth = 20, int HalfHeight = 10) {
  return ui::WindowSystemScreenPixels(gfx::Bounds(Master.X(X - HalfWidth), Master.Y(Y - HalfHeight),
                                                  Master.X(X + HalfWidth) - Master.X(X - HalfWidth),
                                                  Master.Y(Y + HalfHeight) - Master.Y(Y - HalfHeight)));
}

// Does something (a press) until the look changes from before it; a
// press the busy console did not take is made again, one that it took is
// never made twice.
bool ActUntilChanged(const std::function<void()>& Act, const std::function<std::vector<uint32_t>()>& Look) {
  return WaitUntil(
      [&] {
        const std::vector<uint32_t> before = Look();
        if (before.empty()) return false;
        Act();
        return WaitUntil([&] { return Look() != before; }, 5s * kSlow);
      },
      30s * kSlow);
}

// The feed gains at AtLeast or above that one burst of commands gave at
// the engine: band by channel, the last value each.
using tGains = std::map<uint16_t, std::map<uint16_t, float>>;
tGains FeedGains(const std::vector<enginesim::SimMessage>& Received, float AtLeast) {
  tGains out;
  for (const auto& m : Received)
    if ((m.ID() & 0xFF) == kFeedGain && m.Words.size() > 4 && enginesim::BitsFloat(m.Data(0)) >= AtLeast)
      out[m.Channel()][m.Band()] = enginesim::BitsFloat(m.Data(0));
  return out;
}
// The engine's feed gains are linear: off is 0, -20 dB a tenth; a typed
// gain stands far above a step from off.
constexpr float kAboveOff = 1e-7f, kMinus20dB = 0.1f, kTypedAtLeast = 0.01f;

std::string Describe(const tGains& Gains) {
  std::string s;
  for (const auto& [channel, bands] : Gains) {
    s += " channel " + std::to_string(channel) + ":";
    for (const auto& [band, v] : bands) s += " " + std::to_string(band) + "=" + std::to_string(v);
  }
  return s;
}

// The whole system started from the session (written before), the Aux
// Nodes panel opened from the layout menu and the bay's next-strip key
// pressed: the panel shows the sends of the bay's assigned input.
::testing::AssertionResult StartAndOpenPanel(NormalRun& Run) {
  std::string why;
  if (!Run.Start(why)) return ::testing::AssertionFailure() << why << "\n" << Run.Log() << programtest::ShownWindowsText();
  if (!WaitUntil([&] { return Run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
    return ::testing::AssertionFailure() << "the console never met the engine\n" << Run.Log();
  if (!WaitUntil([&] { return !Run.SurfaceShow(kBay).empty(); }, 20s * kSlow))
    return ::testing::AssertionFailure() << "the bay's board never answered";
  Run.engine.SetKeepReceived(true);
  const ShownForm& master = Run.master;
  if (!ActUntilChanged([&] { programtest::ClickAt(master, kLayoutKeyX, kLayoutKeyY); },
                       [&] { return Around(master, kAuxNodesRowX, kAuxNodesRowY); }))
    return ::testing::AssertionFailure() << "the Layout key opens no menu";
  const auto foot = [&] { return Around(master, 512, kFootKeyY, 500, 12); };
  if (!ActUntilChanged([&] { programtest::ClickAt(master, kAuxNodesRowX, kAuxNodesRowY); }, foot))
    return ::testing::AssertionFailure() << "\"Aux Nodes\" opened no panel\n" << Run.Log();
  const auto grid = [&] { return Around(master, 512, kGridTop + 58, 500, 56); };
  if (!ActUntilChanged(
          [&] {
            if (const std::string a = Run.SurfaceCommand("key " + std::to_string(kBay) + " " + std::to_string(kSelectNext));
                a != "ok")
              why += a + "\n";
          },
          grid))
    return ::testing::AssertionFailure() << "the assigned strip's channel never came to the panel\n" << why;
  return ::testing::AssertionSuccess();
}

TEST(AuxNodesProgram, TheLayoutMenuOpensThePanelWhoseSelectedNodesTheTouchTurnRotaryAndTypedGainMoveAtTheEngine) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::ofstream(run.Home() + "/Tarsine5.ini")
      << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\nSurfacesUsingLeftButtonTouch=1\n";
  ASSERT_NO_FATAL_FAILURE(auxsendsprogram::WriteStartupSession(run.Home()));
  ASSERT_TRUE(StartAndOpenPanel(run));
  const ShownForm& master = run.master;
  std::string why;

  // "single" up: every touched node joins the selection. Nodes 3 and 14
  // (a mono aux and a stereo one) touched.
  ASSERT_TRUE(ActUntilChanged([&] { programtest::ClickAt(master, kSingleKeyX, kFootKeyY); },
                              [&] { return Around(master, kSingleKeyX, kFootKeyY, 22, 11); }))
      << "\"single\" never went up";
  for (int node : {2, 13})
    ASSERT_TRUE(ActUntilChanged([&] { programtest::ClickAt(master, NodeX(node), NodeY(node)); },
                                [&] { return Around(master, NodeX(node), NodeY(node), 20, 20); }))
        << "node " << node + 1 << " never took the touch";

  // One step of the touch-turn rotary raises both selected sends from off
  // at the engine: of one channel, the mono aux's send on its band, the
  // stereo aux's on its two. (The session's sends all stand off, so that
  // no other message of the console counts.)
  tGains raised;
  ASSERT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        // A step the busy console missed is made again.
        if (const std::string a = run.SurfaceCommand("encoder 0 0 1"); a != "ok") why += a + "\n";
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              raised = FeedGains(r, kAboveOff);
              return !raised.empty() && raised.begin()->second.size() >= 3;
            },
            uint32_t(1000 * kSlow));
      },
      40s * kSlow))
      << "the touch-turn rotary raised" << Describe(raised) << "\n" << why;
  ASSERT_EQ(raised.size(), 1u) << Describe(raised);
  const uint16_t channel = raised.begin()->first;
  ASSERT_EQ(raised[channel].size(), 3u) << Describe(raised);

  // A gain typed into the panel sets them all: -20 dB on the mono aux's
  // send, the stereo aux's legs alike below it (its pan's share).
  tGains typed;
  ASSERT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        programtest::TypeInto(master, kEntryX, kEntryY, "-20");
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              typed = FeedGains(r, kTypedAtLeast);
              return typed.count(channel) && typed[channel].size() >= raised[channel].size();
            },
            uint32_t(3000 * kSlow));
      },
      40s * kSlow))
      << "the typed gain reached" << Describe(typed) << "\n" << why;
  EXPECT_EQ(typed.size(), 1u) << Describe(typed);
  std::vector<float> levels;
  for (const auto& [band, v] : raised[channel]) {
    ASSERT_TRUE(typed[channel].count(band)) << band << Describe(typed);
    levels.push_back(typed[channel][band]);
  }
  std::sort(levels.begin(), levels.end());
  EXPECT_NEAR(levels[2], kMinus20dB, 1e-4f) << Describe(typed);
  EXPECT_NEAR(levels[0], levels[1], 1e-6f) << Describe(typed);
  EXPECT_LT(levels[1], levels[2]) << Describe(typed);
}

TEST(AuxNodesProgram, BringToSurfacePutsTheNodesChannelOnItsBayWithTheNodePanelAndItsPivexProcessing) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::ofstream(run.Home() + "/Tarsine5.ini")
      << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\nSurfacesUsingLeftButtonTouch=1\n";
  ASSERT_NO_FATAL_FAILURE(auxsendsprogram::WriteStartupSession(run.Home(), {{0, kPivexAux}}));
  ASSERT_TRUE(StartAndOpenPanel(run));
  const ShownForm& master = run.master;
  std::string why;
  const auto turning = [](int Encoder) {
    return [Encoder](int T) { return std::vector<std::string>{Turn(Encoder, T % 2 == 0 ? 6 : -6)}; };
  };

  // Before: the bay's EQ and dynamics sections work the assigned input.
  tEngineAddress eqBefore{}, dynBefore{};
  ASSERT_TRUE(programtest::DrivenAddress(run, turning(kEQGainRotary), -1, eqBefore, why)) << why;
  ASSERT_TRUE(programtest::DrivenAddress(run, turning(kCompThresholdRotary), -1, dynBefore, why)) << why;
  const uint16_t channel = std::get<2>(eqBefore);

  // The bay goes to its second bank: the input is on no bay now.
  const auto currentRow = [&](int Key) {
    std::string shown;
    if (WaitUntil([&] { return programtest::KeyColour(shown = run.SurfaceShow(kBay), Key) == kCurrentRowColour; }, 5s * kSlow))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row key " << Key << " is not the current bank's\n" << shown;
  };
  ASSERT_EQ(run.SurfaceCommand("key " + std::to_string(kBay) + " " + std::to_string(kFirstRowKey + 1)), "ok");
  ASSERT_TRUE(currentRow(kFirstRowKey + 1));

  // Node 14 touched: selected ("single" is down) and highlighted. A step
  // of the touch-turn rotary raises its send from off: the input's, on the
  // stereo aux's two bands.
  ASSERT_TRUE(ActUntilChanged([&] { programtest::ClickAt(master, NodeX(kPivexAux), NodeY(kPivexAux)); },
                              [&] { return Around(master, NodeX(kPivexAux), NodeY(kPivexAux), 20, 20); }))
      << "node 14 never took the touch";
  tGains raised;
  ASSERT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        if (const std::string a = run.SurfaceCommand("encoder 0 0 1"); a != "ok") why += a + "\n";
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              raised = FeedGains(r, kAboveOff);
              return raised.count(channel) && raised[channel].size() >= 2;
            },
            uint32_t(1000 * kSlow));
      },
      40s * kSlow))
      << "the touch-turn rotary raised" << Describe(raised) << "\n" << why;
  ASSERT_EQ(raised.size(), 1u) << Describe(raised);
  ASSERT_EQ(raised[channel].size(), 2u) << Describe(raised);
  // The node panel opens only on a bay that shows the node's channel.
  ASSERT_TRUE(currentRow(kFirstRowKey + 1));

  // "bring to surface": the bay's first bank comes back with the input (a
  // press the busy console missed is made again; another is harmless).
  EXPECT_TRUE(WaitUntil(
      [&] {
        programtest::ClickAt(master, kBringToSurfaceX, kFootKeyY);
        return currentRow(kFirstRowKey);
      },
      40s * kSlow))
      << "\"bring to surface\" never brought the input's bank back";

  // The node panel stands there: row 1 of strip 11 moves the node's send,
  // and the bay's EQ and dynamics sections work its Pivex processor, no
  // longer the input.
  tEngineAddress level{}, eqAfter{}, dynAfter{};
  ASSERT_TRUE(programtest::DrivenAddress(run, turning(RowRotary(1, 11)), -1, level, why)) << why;
  EXPECT_EQ(std::get<0>(level) & 0xFF, kFeedGain) << programtest::Describe(level);
  EXPECT_EQ(std::get<2>(level), channel) << programtest::Describe(level);
  EXPECT_TRUE(raised[channel].count(std::get<1>(level))) << programtest::Describe(level) << Describe(raised);
  ASSERT_TRUE(programtest::DrivenAddress(run, turning(kEQGainRotary), -1, eqAfter, why)) << why;
  EXPECT_EQ(std::get<0>(eqAfter), std::get<0>(eqBefore)) << programtest::Describe(eqAfter);
  EXPECT_NE(eqAfter, eqBefore) << programtest::Describe(eqAfter);
  ASSERT_TRUE(programtest::DrivenAddress(run, turning(kCompThresholdRotary), -1, dynAfter, why)) << why;
  EXPECT_EQ(std::get<0>(dynAfter), std::get<0>(dynBefore)) << programtest::Describe(dynAfter);
  EXPECT_NE(dynAfter, dynBefore) << programtest::Describe(dynAfter);
}

// The node panel's Pivex EQ view on the bay's screen, beside the panel at
// its right edge: its "copy" key, and the copy frame that opens over the
// key (no room under it) with "copy to" and "copy from" (the copied
// node's processor named on its second line).
constexpr int kEQViewLeft = 1021 - TEQExpandedForm::kWidth;
constexpr int kCopyKeyX = kEQViewLeft + 2 + 40, kCopyKeyY = 548 + 12;
constexpr int kCopyFrameLeft = kEQViewLeft, kCopyFrameTop = 548 - 92 - 2, kCopyFrameWidth = 121,
              kCopyFrameHeight = 92;
constexpr int kCopyToX = kCopyFrameLeft + 4 + 56, kCopyToY = kCopyFrameTop + 4 + 10,
              kCopyFromNodeY = kCopyToY + TButtonListFrame::kButtonPitch;
// The second send with a processor: input 1's to aux 3 (a mono aux).
constexpr int kSecondPivexAux = 2;

TEST(AuxNodesProgram, CopyToOnOneNodesPivexEQAndCopyFromOnAnothersGiveTheSecondProcessorTheFirstOnesEQ) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::ofstream(run.Home() + "/Tarsine5.ini")
      << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\nSurfacesUsingLeftButtonTouch=1\n";
  ASSERT_NO_FATAL_FAILURE(auxsendsprogram::WriteStartupSession(run.Home(), {{0, kPivexAux}, {0, kSecondPivexAux}}));
  ASSERT_TRUE(StartAndOpenPanel(run));
  const ShownForm& master = run.master;
  ShownForm bay;
  ASSERT_TRUE(programtest::FindShownForm(programtest::BayTitle(kBay), programtest::kBayFormWidth, 0, 0, bay))
      << programtest::ShownWindowsText();
  std::string why;
  const auto eqGain = [](int T) { return std::vector<std::string>{Turn(kEQGainRotary, T % 2 == 0 ? 6 : -6)}; };
  const auto copyFrame = [&] {
    return programtest::FormArea(bay, kCopyFrameLeft, kCopyFrameTop, kCopyFrameWidth, kCopyFrameHeight);
  };
  // A touch on a node with a processor opens its node panel on the bay,
  // whose EQ view the bay's EQ section then works: found at the engine.
  const auto openNode = [&](int Node, tEngineAddress& EQGain) {
    ASSERT_TRUE(ActUntilChanged([&] { programtest::ClickAt(master, NodeX(Node), NodeY(Node)); },
                                [&] { return Around(master, NodeX(Node), NodeY(Node), 20, 20); }))
        << "node " << Node + 1 << " never took the touch";
    ASSERT_TRUE(programtest::DrivenAddress(run, eqGain, -1, EQGain, why)) << why;
  };
  // The bay drawn whole: a node touched on the master screen builds its
  // panel there, and a frame key's copy paints the view again. A press
  // made while it still paints met the view before (its copy frame went
  // with it, or the master screen's touch came to nothing) and cost the
  // wait of a missed press before it was made again.
  const auto baySettled = [&] {
    return WaitUntil(programtest::ShowsSettled([&] { return programtest::Pixels(bay); }), 10s * kSlow);
  };
  // The view's "copy" key, then a key of the frame it opened.
  const auto copy = [&](int KeyY) {
    ASSERT_TRUE(baySettled()) << "the node's panel never settled on the bay";
    ASSERT_TRUE(ActUntilChanged([&] { programtest::ClickAt(bay, kCopyKeyX, kCopyKeyY); }, copyFrame))
        << "\"copy\" opened no frame";
    ASSERT_TRUE(ActUntilChanged([&] { programtest::ClickAt(bay, kCopyToX, KeyY); }, copyFrame))
        << "the frame's key never closed it";
    ASSERT_TRUE(baySettled()) << "the bay never settled after the frame's key";
  };

  // Each node's processor has an EQ of its own at the engine: the same
  // parameter on other engine channels.
  tEngineAddress second{}, first{};
  ASSERT_NO_FATAL_FAILURE(openNode(kSecondPivexAux, second));
  ASSERT_NO_FATAL_FAILURE(openNode(kPivexAux, first));
  ASSERT_EQ(std::get<0>(first), std::get<0>(second)) << programtest::Describe(first) << " / " << programtest::Describe(second);
  ASSERT_EQ(std::get<1>(first), std::get<1>(second)) << programtest::Describe(first) << " / " << programtest::Describe(second);
  ASSERT_NE(std::get<2>(first), std::get<2>(second)) << programtest::Describe(first);

  // The first node's EQ gain raised well away from the second's; from
  // here on the engine keeps every message.
  run.engine.ClearReceived();
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (const std::string a = run.SurfaceCommand(Turn(kEQGainRotary, 30)); a != "ok") why += a + "\n";
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) { return programtest::LastWords(r).count(first) > 0; },
            uint32_t(1000 * kSlow));
      },
      40s * kSlow))
      << "the raise never reached " << programtest::Describe(first) << "\n" << why;

  // "copy to" on the first node, then the second node's panel and its
  // "copy from": the second processor's EQ gain takes the first's.
  ASSERT_NO_FATAL_FAILURE(copy(kCopyToY));
  ASSERT_TRUE(ActUntilChanged([&] { programtest::ClickAt(master, NodeX(kSecondPivexAux), NodeY(kSecondPivexAux)); },
                              [&] { return Around(master, NodeX(kSecondPivexAux), NodeY(kSecondPivexAux), 20, 20); }))
      << "node " << kSecondPivexAux + 1 << " never took the touch";
  ASSERT_NO_FATAL_FAILURE(copy(kCopyFromNodeY));
  std::map<tEngineAddress, uint32_t> heard;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        heard = programtest::LastWords(r);
        return heard.count(first) && heard.count(second) && heard[first] == heard[second];
      },
      uint32_t(20000 * kSlow)))
      << programtest::Describe(first) << ": " << (heard.count(first) ? std::to_string(heard[first]) : "nothing") << ", "
      << programtest::Describe(second) << ": " << (heard.count(second) ? std::to_string(heard[second]) : "nothing");
}

}  // namespace auxnodesprogram
