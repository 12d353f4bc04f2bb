// The rack commands in the normal run, given by a console on the network:
// Tarsine5 on 127.0.0.1 with the Audio I/O panel open, a scripted peer on
// 127.0.0.2. The peer's "Add Audio Port" adds a rack on the first free
// MADI port: the engine is told the new rack's set-up and the panel lists
// and shows it; the peer's "Audio Rack Card" puts mic inputs into the new
// rack's first slot and the panel shows their strips. Neither command goes
// back to the peer that gave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NormalRun.h"
#include "SecondConsole.h"
#include "network/NetTestPlace.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// The Setup key, its menu and the menu's "Audio I/O" key; the panel under
// the master screen's key row with its port list on the left and, for a
// generic rack, the input slots' strips from x 135 (42 wide, 81 apart).
constexpr int kRackSetupKeyX = 982, kRackSetupKeyY = 16;
constexpr int kRackSetupPanelLeft = 939, kRackSetupPanelTop = 33;
constexpr int kRackAudioIOKeyX = 43, kRackAudioIOKeyY = 16;
constexpr int kRackPanelTop = 33;
constexpr int kRackPortListLeft = 4, kRackPortListTop = kRackPanelTop + 40, kRackPortListWidth = 126;
constexpr int kRackPortListHeight = 7 * 24;
constexpr int kFirstSlotLeft = 135, kFirstSlotTop = kRackPanelTop + 40, kFirstSlotWidth = 42, kFirstSlotHeight = 8 * 81;
// A new console holds racks 1 to 4 on MADI ports 1, 3, 5 and 7: the added
// rack is rack 5 on port 2.
constexpr int kAddedRack = 5, kAddedPort = 2;
constexpr uint8_t kMicCard = 22;

std::vector<uint32_t> RackPixels(const ShownForm& screen, int left, int top, int width, int height) {
  const int l = screen.X(left), t = screen.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, screen.X(left + width) - l, screen.Y(top + height) - t));
}

::testing::AssertionResult OpenRackPanel(NormalRun& run) {
  const auto portList = [&] {
    return RackPixels(run.master, kRackPortListLeft, kRackPortListTop, kRackPortListWidth, kRackPortListHeight);
  };
  const auto before = portList();
  const auto menuArea = [&] { return RackPixels(run.master, kRackSetupPanelLeft, kRackSetupPanelTop, 87, 60); };
  const auto closed = menuArea();
  // A press the busy console did not take (nothing opened) is made again.
  bool menu = false;
  for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
    if (!ClickAt(run.master, kRackSetupKeyX, kRackSetupKeyY)) return ::testing::AssertionFailure() << "no click on Setup";
    menu = WaitUntil([&] { return menuArea() != closed; }, 5s * programtest::kSlow);
  }
  if (!menu) return ::testing::AssertionFailure() << "the Setup key opens no menu";
  bool panel = false;
  for (int attempt = 0; attempt < 3 && !panel; ++attempt) {
    if (attempt > 0 && menuArea() == closed) break;  // the menu went: the press was taken
    if (!ClickAt(run.master, kRackSetupPanelLeft + kRackAudioIOKeyX, kRackSetupPanelTop + kRackAudioIOKeyY))
      return ::testing::AssertionFailure() << "no click on Audio I/O";
    panel = WaitUntil([&] { return portList() != before; }, 5s * programtest::kSlow);
  }
  if (!panel && !WaitUntil([&] { return portList() != before; }, 10s * programtest::kSlow))
    return ::testing::AssertionFailure() << "no Audio I/O panel on the master screen";
  // The panel drawn whole: its list the same twice running.
  std::vector<uint32_t> last;
  if (!WaitUntil(
          [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::vector<uint32_t> now = portList();
            const bool still = now == last;
            last = std::move(now);
            return still;
          },
          10s * programtest::kSlow))
    return ::testing::AssertionFailure() << "the Audio I/O panel never settles";
  return ::testing::AssertionSuccess();
}

bool CameBack(const std::vector<netsim::tWireMessage>& got, uint16_t sub) {
  return std::any_of(got.begin(), got.end(), [sub](const netsim::tWireMessage& m) {
    return m.Category() == 1 && m.IDhi() == 2000 && m.IDlo() == sub;
  });
}

}  // namespace

TEST(RackCommandsProgram, APeersRackAndCardCommandsReachTheEngineAndShowOnThePanel) {
  NormalRun run;
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(programtest::StartJoinedBySecondConsole(run, peer));
  ASSERT_TRUE(OpenRackPanel(run));
  const auto portList = [&] {
    return RackPixels(run.master, kRackPortListLeft, kRackPortListTop, kRackPortListWidth, kRackPortListHeight);
  };
  const auto firstSlot = [&] {
    return RackPixels(run.master, kFirstSlotLeft, kFirstSlotTop, kFirstSlotWidth, kFirstSlotHeight);
  };
  const auto listed = portList();
  const size_t engineBefore = run.engine.ReceivedCount();
  // "Add Audio Port": the console chooses the type and the port.
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, 2000, 9, 0, 0)));
  const auto toNewPort = [&] {
    const auto got = run.engine.Received();
    return std::any_of(got.begin() + long(std::min(engineBefore, got.size())), got.end(),
                       [](const enginesim::SimMessage& m) { return m.Band() == kAddedPort && (m.ID() >> 8) == 0x0B; });
  };
  EXPECT_TRUE(WaitUntil(toNewPort, 10s * programtest::kSlow)) << "the engine hears nothing of the new rack";
  EXPECT_TRUE(WaitUntil([&] { return portList() != listed; }, 10s * programtest::kSlow)) << "the panel lists no new rack";
  // The new rack shows with no cards yet; mic inputs go into its first slot.
  const auto empty = firstSlot();
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, 2000, 1, (28 + kAddedRack) << 8, kMicCard)));
  EXPECT_TRUE(WaitUntil([&] { return firstSlot() != empty; }, 10s * programtest::kSlow))
      << "the panel shows no strips for the new card";
  // What a peer gave is not passed back to it.
  EXPECT_FALSE(CameBack(peer->Received(), 9));
  EXPECT_FALSE(CameBack(peer->Received(), 1));
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
