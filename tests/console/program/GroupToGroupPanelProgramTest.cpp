// The group-to-group panel in the normal run, as an operator reaches it: a
// session puts a stereo group and a 5.1 group it is routed into on bay 1's
// first strips. The stereo group's insert A key (a send, no return) opens
// its feeds panel; in its output view its "up/down mix" key opens the
// group-to-group panel beside it;
// a touch on a 5.1 feed key switches the left leg's node, and with "adjust
// levels" on, strip 1's row encoder of surfacesim trims it. The engine
// simulator hears each change as the group send's node gain, a mirroring
// second console gets each as a command of its own, and once the panel has
// closed the encoder drives, back in the insert view, what it drove
// before: the feeds panel's insert send gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BayScreens.h"
#include "DrivenAddress.h"
#include "GroupedSession.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ModuleSupport.h"
#include "screens/monitoring/ChannelFeeds.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/strips/OutputsPanel.h"
#include "support/ConsoleFixture.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"
#include "tools/sim/netpeer/NetPeerSim.h"

// A named namespace: the program tests share unity units.
namespace g2gpanelprogram {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::tEngineAddress;
using programtest::WaitUntil;

using programtest::kStereoGroup;
using programtest::kSurroundGroup;
constexpr uint8_t kInsertSendRoute = 254;
// A group's feed gain into a group at the engine.
constexpr uint16_t kFeedGain = 36;

// Bay 1 (surfacesim's port 1), the stereo group on its first strip.
constexpr int kBay = 1, kStrip = 1;
constexpr int kStripLeft = programtest::BayStripLeft(kStrip);
// The strip's insert A key (the section's title row, the key at its right).
constexpr int kInsertKeyX = kStripLeft + 50 + 33 / 2, kInsertKeyY = 137 + 13 / 2;
// The feeds panel beside the strip, half over it (not past the screen's
// left edge), and its "up/down mix" key, where the insert return's keys
// stand in the insert views.
constexpr int kFeedsLeft =
    std::max(0, kStripLeft + tSurfaceForm::kStripWidth - TChannelFeedsForm::kFeedsWidth / 2);
constexpr int kFeedsHeight = 44 + 380;
constexpr int kFeedsTop = TChannelOutputsForm::kBottom - kFeedsHeight;
constexpr int kUpDownMixX = kFeedsLeft + 84 + 75 / 2, kUpDownMixY = kFeedsTop + 44 + 28 + 22 / 2;
// The view keys atop the output frame: the group's output, where "up/down
// mix" is offered, and insert A; and the place the key takes in the output
// view (the insert return's key in the insert views).
constexpr int kViewKeyY = kFeedsTop + 44 + 20 / 2;
constexpr int kOutputViewX = kFeedsLeft + 2 + 52 / 2, kInsertAViewX = kFeedsLeft + 56 + 52 / 2;
constexpr int kUpDownMixLeft = kFeedsLeft + 82, kUpDownMixTop = kFeedsTop + 44 + 24, kUpDownMixWidth = 79,
              kUpDownMixHeight = 30;
// The group-to-group panel right of the feeds panel, at its top; its 5.1
// row's centre key, and "adjust levels".
constexpr int kPanelLeft = kFeedsLeft + TChannelFeedsForm::kFeedsWidth, kPanelTop = kFeedsTop;
static_assert(kPanelLeft + TGroupToGroupForm::kWidth <= 1023, "the panel fits right of the feeds panel");
constexpr int kCentre51X = kPanelLeft + 170 + 62 + 56 / 2, kCentre51Y = kPanelTop + 100 + 4 * 40 + 32 / 2;
constexpr int kAdjustLevelsX = kPanelLeft + 212 + 100 / 2, kAdjustLevelsY = kPanelTop + 312 + 30 / 2;
// The node's default, -8 dB: the left leg into the 5.1 centre.
constexpr float kCentreDefault = 0.3981f;

// The session: the stereo group routed into the 5.1 group, both on the
// first bank of bay 1.
void WriteSession(const std::string& Home) {
  tChannel *stereo = nullptr, *wide = nullptr;
  ASSERT_NO_FATAL_FAILURE(programtest::BuildStereoInto51Console(Home, stereo, wide));
  // Its insert A sends (with no return) to the first output socket, so the
  // feeds panel that the insert key opens shows the send's gain on the
  // strip's row encoder.
  tModule* insert = stereo->FindFirstModule(mtInsert);
  ASSERT_NE(insert, nullptr);
  tController* send = nullptr;
  for (int i = 0; i < insert->Count() && !send; ++i)
    if (insert->Controller(i)->ID.Parameter == kInsertSendRoute) send = insert->Controller(i);
  ASSERT_NE(send, nullptr);
  send->SetFromSurfaceNow(false, modsupport::RouteValue(int32_t(uint32_t(cgRackOutputs) << 24)));
  tChannelBankRec* bank = ChannelBanks->Bank(ConsoleLayout.Section(kBay).BankSlots[0][0]);
  ASSERT_NE(bank, nullptr);
  bank->ChannelIDs.fill(0);
  bank->ChannelIDs[0] = kStereoGroup;
  bank->ChannelIDs[1] = kSurroundGroup;
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

// The feed gains the engine heard, the last of each address.
std::map<tEngineAddress, float> FeedGains(const std::vector<enginesim::SimMessage>& Received) {
  std::map<tEngineAddress, float> out;
  for (const auto& [a, w] : programtest::LastWords(Received))
    if ((std::get<0>(a) & 0xFF) == kFeedGain) out[a] = enginesim::BitsFloat(w);
  return out;
}

// How often the peer got a group-to-group command (category 1) with this
// sub-ID, index and, unless any, value.
int PeerCount(const std::vector<netsim::tWireMessage>& Received, uint16_t Sub, int32_t Index,
              std::optional<int32_t> Value = {}) {
  int n = 0;
  for (const auto& m : Received)
    n += m.Size() >= 20 && m.Category() == 1 && m.IDhi() == g2gcmd::kGroup && m.IDlo() == Sub &&
         m.ListIndex() == Index && (!Value || m.IntValue() == *Value);
  return n;
}
bool PeerGot(const std::vector<netsim::tWireMessage>& Received, uint16_t Sub, int32_t Index,
             std::optional<int32_t> Value = {}) {
  return PeerCount(Received, Sub, Index, Value) > 0;
}

std::string Turn(int Encoder, int Steps) {
  return "encoder " + std::to_string(kBay) + " " + std::to_string(Encoder) + " " + std::to_string(Steps);
}

// The engine address (not a feed gain) an encoder drives: it is turned up
// and down until one address has followed two turns running, each the way
// of its turn. A busy console may drop a turn; the turns go on until then.
bool DrivenAddress(NormalRun& Run, int Encoder, tEngineAddress& Found) {
  std::map<tEngineAddress, float> previous;
  std::map<tEngineAddress, int> followed;
  int turn = 0;
  return WaitUntil(
      [&] {
        Run.engine.ClearReceived();
        const int up = turn++ % 2 == 0 ? 1 : -1;
        if (Run.SurfaceCommand(Turn(Encoder, 6 * up)) != "ok") return false;
        const auto now = programtest::HeardAnswer(
            Run.engine,
            [](const tEngineAddress& a) {
              return (std::get<0>(a) & 0xFF) != kFeedGain && !programtest::SentOfItsOwnAccord(a);
            },
            previous);
        std::map<tEngineAddress, int> next;
        bool found = false;
        for (const auto& [a, w] : now) {
          const float v = enginesim::BitsFloat(w);
          if (auto p = previous.find(a); p != previous.end() && (v > p->second ? 1 : v < p->second ? -1 : 0) == up) {
            next[a] = followed[a] + 1;
            if (next[a] >= 2) {
              Found = a;
              found = true;
            }
          }
          previous[a] = v;
        }
        followed = next;
        return found;
      },
      40s * kSlow);
}

TEST(GroupToGroupPanelProgram, TouchesAndTheStripsEncoderOnThePanelReachTheEngineAndTheMirroringConsole) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\nMirroringMode=2\n"
                                              << "SurfacesUsingLeftButtonTouch=" << (1 << kBay) << "\n";
  ASSERT_NO_FATAL_FAILURE(WriteSession(run.Home()));
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(programtest::StartJoinedBySecondConsole(run, peer)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
      << run.Log();
  // The peer mirrors this console.
  const uint8_t mirror[5] = {4, 0, 0, 0, 0};
  ASSERT_TRUE(peer->Send(netsim::Frame(0, mirror, 0, {1, 0, 0, 0})));
  ShownForm bay;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(programtest::BayTitle(kBay), programtest::kBayFormWidth, 0, 0, bay); },
                        20s * kSlow))
      << programtest::ShownWindowsText();
  run.engine.SetKeepReceived(true);

  // The feeds panel from the insert A key, then the group-to-group panel
  // from its "up/down mix" key, beside it.
  auto area = [&](int Left, int Top, int Width, int Height) {
    return programtest::FormArea(bay, Left, Top, Width, Height);
  };
  auto feedsArea = [&] { return area(kFeedsLeft, kFeedsTop, TChannelFeedsForm::kFeedsWidth, kFeedsHeight); };
  auto panelArea = [&] { return area(kPanelLeft, kPanelTop, TGroupToGroupForm::kWidth, TGroupToGroupForm::kHeight); };
  std::vector<uint32_t> closedFeeds, closedPanel;
  ASSERT_TRUE(programtest::AreaSettles(feedsArea, closedFeeds));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kInsertKeyX, kInsertKeyY, feedsArea, closedFeeds, 2))
      << "the insert A key opened no feeds panel";
  // What strip 1's row encoder drives with the feeds panel open, before
  // the group-to-group panel takes it: the insert's send gain.
  const int encoder = RowRotary(1, kStrip);
  ASSERT_GE(encoder, 0);
  tEngineAddress before;
  ASSERT_TRUE(DrivenAddress(run, encoder, before)) << "strip 1's row encoder drove nothing under the feeds panel";
  // The output view offers "up/down mix".
  auto mixKeyArea = [&] { return area(kUpDownMixLeft, kUpDownMixTop, kUpDownMixWidth, kUpDownMixHeight); };
  std::vector<uint32_t> insertView;
  ASSERT_TRUE(programtest::AreaSettles(mixKeyArea, insertView));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kOutputViewX, kViewKeyY, mixKeyArea, insertView, 2))
      << "the feeds panel's output key showed no \"up/down mix\"";
  ASSERT_TRUE(programtest::AreaSettles(panelArea, closedPanel));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kUpDownMixX, kUpDownMixY, panelArea, closedPanel, 2))
      << "\"up/down mix\" opened no group-to-group panel beside the feeds panel";
  std::vector<uint32_t> shown;
  ASSERT_TRUE(programtest::AreaSettles(panelArea, shown));

  // The left leg is shown: its 5.1 centre key, touched, switches the node
  // off, and again on at its default. The node's address is where the
  // engine heard the one go to 0 and the other back to the default.
  using namespace g2gcmd;
  const int32_t leftLeg = LegIndex(kStereoGroup, 0);
  run.engine.ClearReceived();
  std::map<tEngineAddress, float> off, on;
  ASSERT_TRUE(programtest::ClickUntil(bay, kCentre51X, kCentre51Y, [&] {
    return PeerGot(peer->Received(), kSwitch, leftLeg, NodeValue(6, 1, false));
  })) << "the centre key's switch never reached the mirroring console";
  ASSERT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        off = FeedGains(r);
        return off.size() >= 6;
      },
      uint32_t(10000 * kSlow)))
      << "the engine heard no node gains of the switch";
  run.engine.ClearReceived();
  std::optional<tEngineAddress> centre;
  ASSERT_TRUE(programtest::ClickUntil(bay, kCentre51X, kCentre51Y, [&] {
    return PeerGot(peer->Received(), kSwitch, leftLeg, NodeValue(6, 1, true));
  })) << "the centre key's second switch never reached the mirroring console";
  ASSERT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        on = FeedGains(r);
        for (const auto& [a, g] : on)
          if (g == kCentreDefault && off.count(a) && off[a] == 0.0f) centre = a;
        return centre.has_value();
      },
      uint32_t(10000 * kSlow)))
      << "the engine never heard the centre node go off and back to its default";

  // "adjust levels", the centre key picked, and strip 1's encoder turned
  // up: the node rises above its default at the engine and at the peer.
  // Each touch is made again until the panel shows it: the trim's rotary,
  // then the frame of the adjusted node moved onto the centre key.
  auto trimArea = [&] { return area(kPanelLeft + 324, kPanelTop + 310, 48, 48); };
  auto centreArea = [&] { return area(kCentre51X - 31, kCentre51Y - 19, 62, 38); };
  std::vector<uint32_t> noTrim, unpicked;
  ASSERT_TRUE(programtest::AreaSettles(trimArea, noTrim));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kAdjustLevelsX, kAdjustLevelsY, trimArea, noTrim, 4))
      << "\"adjust levels\" showed no trim";
  ASSERT_TRUE(programtest::AreaSettles(centreArea, unpicked));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kCentre51X, kCentre51Y, centreArea, unpicked, 8))
      << "the centre key was never picked for the trim";
  EXPECT_EQ(PeerCount(peer->Received(), kSwitch, leftLeg, NodeValue(6, 1, false)), 1)
      << "a pick for the trim switched the node";
  float trimmed = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        if (run.SurfaceCommand(Turn(encoder, 4)) != "ok") return false;
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              const auto g = FeedGains(r);
              const auto it = g.find(*centre);
              trimmed = it == g.end() ? 0 : it->second;
              return trimmed > kCentreDefault;
            },
            uint32_t(2000 * kSlow));
      },
      30s * kSlow))
      << "the encoder never trimmed the centre node at the engine";
  int32_t bits;
  std::memcpy(&bits, &trimmed, sizeof bits);
  EXPECT_TRUE(peer->WaitFor([&](const auto& r) { return PeerGot(r, kAdjustLeg0, AdjustIndex(kStereoGroup, 6, 1), bits); },
                            int(10000 * kSlow)))
      << "the mirroring console never got the trim the engine heard";
  const auto driven = programtest::LastWords(run.engine.Received());
  EXPECT_EQ(driven.count(before), 0u) << "the encoder still drove " << programtest::Describe(before)
                                      << " while the panel trimmed";

  // "up/down mix" again closes the panel; back in the insert A view the
  // encoder drives what it drove before, and the node no more.
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kUpDownMixX, kUpDownMixY, panelArea, shown, 2))
      << "\"up/down mix\" left the panel open";
  std::vector<uint32_t> outputView;
  ASSERT_TRUE(programtest::AreaSettles(mixKeyArea, outputView));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kInsertAViewX, kViewKeyY, mixKeyArea, outputView, 2))
      << "the feeds panel's insert A key left the output view";
  tEngineAddress after;
  ASSERT_TRUE(DrivenAddress(run, encoder, after)) << "strip 1's row encoder drove nothing once the panel closed";
  EXPECT_EQ(after, before) << programtest::Describe(after);
  EXPECT_EQ(FeedGains(run.engine.Received()).count(*centre), 0u) << "the closed panel's node still followed the encoder";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

}  // namespace g2gpanelprogram
