// Floating meters in the normal run, mirrored by a console on the network:
// the peer opens a channel's meter on the master screen; the display's
// pointer drags it and lets go, the meter snaps to the grid, and the place
// reaches the peer as the meter's move command. The console ended in order
// and started again keeps the meter at that place: the close saved the
// startup session and the start loaded it. The meter's view key opens its
// panel, whose size key makes the meter full size, here and at the peer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr uint16_t kFloatingMeterID = 146, kAddMeter = 1, kMoveMeter = 3;
constexpr int32_t kFirstInput = 0x100;
// A meter of the middle size: the window round the form, and the grid it
// snaps to below the master screen's menu bar (its columns the meter's
// width, its rows the meter's height, a pixel in from each).
constexpr int kMeterWidth = 70, kMeterHeight = 165, kMenuBarHeight = 33;
constexpr int kFirstLeft = 1, kFirstTop = kMenuBarHeight + 1;
// Touched on its meters (its foot is the view key's), dragged right and
// down; let go there it stands off the grid and snaps back up and left.
constexpr int kGrabX = kMeterWidth / 2, kGrabY = 60;
constexpr int kDragX = 150, kDragY = 100;
constexpr int kSnappedLeft = kFirstLeft + 2 * kMeterWidth, kSnappedTop = kMenuBarHeight + kMeterHeight + 1;
static_assert((kFirstLeft + kDragX + kMeterWidth / 2) / kMeterWidth == 2, "the drag ends in the third column");
static_assert((kFirstTop + kDragY + kMeterHeight / 2) / kMeterHeight == 1, "the drag ends in the second row");
static_assert(kFirstLeft + kDragX != kSnappedLeft && kFirstTop + kDragY != kSnappedTop, "the snap moves the meter");

std::vector<uint32_t> MeterArea(const ShownForm& Master, int Left, int Top) {
  ui::WindowSystemRaiseTitled("Tarsine5 Master screen");
  return programtest::FormArea(Master, Left, Top, kMeterWidth, kMeterHeight);
}
// The meter's edges, two of its pixels deep: its top, left and bottom,
// where the grey frame of a moving meter lies and no meter moves.
std::vector<uint32_t> MeterEdges(const ShownForm& Master, int Left, int Top) {
  ui::WindowSystemRaiseTitled("Tarsine5 Master screen");
  std::vector<uint32_t> edges = programtest::FormArea(Master, Left, Top, kMeterWidth, 2);
  for (const std::vector<uint32_t>& e : {programtest::FormArea(Master, Left, Top, 2, kMeterHeight),
                                         programtest::FormArea(Master, Left, Top + kMeterHeight - 2, kMeterWidth, 2)})
    edges.insert(edges.end(), e.begin(), e.end());
  return edges;
}

// The first input meter's commands of one kind the peer heard: their values.
std::vector<int32_t> MeterCommandsHeard(const netsim::tNetPeerSim& Peer, uint16_t Kind) {
  std::vector<int32_t> values;
  for (const netsim::tWireMessage& m : Peer.Received())
    if (m.Size() >= 22 && m.IDhi() == kFloatingMeterID && m.IDlo() == Kind && m.ListIndex() == kFirstInput)
      values.push_back(m.IntValue());
  return values;
}
std::vector<int32_t> MovesHeard(const netsim::tNetPeerSim& Peer) { return MeterCommandsHeard(Peer, kMoveMeter); }

// The console started mirroring (panel view commands, as a meter's move
// is, travel to mirrored peers) with the second console joined, its
// tallies enabled.
::testing::AssertionResult StartMirroredWithPeer(NormalRun& run, std::optional<netsim::tNetPeerSim>& peer) {
  std::ofstream(run.Home() + "/Tarsine5.ini", std::ios::app) << "MirroringMode=2\n";
  if (::testing::AssertionResult joined = programtest::StartJoinedBySecondConsole(run, peer); !joined) return joined;
  const uint8_t enableTallies[5] = {4, 0, 0, 0, 0};
  if (!peer->Send(netsim::Frame(0, enableTallies, 0, {1, 0, 0, 0})))
    return ::testing::AssertionFailure() << "the peer could not enable its tallies";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(FloatingMeterProgram, DraggedItSnapsTellsTheMirroredPeerAndComesBackAfterTheSessionIsSavedAndLoaded) {
  NormalRun run;
  std::optional<netsim::tNetPeerSim> joined;
  ASSERT_TRUE(StartMirroredWithPeer(run, joined));
  netsim::tNetPeerSim& peer = *joined;
  const ShownForm& master = run.master;
  std::string why;

  // The first input's meter in the grid's first place, settled.
  std::vector<uint32_t> bareFirst, bareSnapped;
  ASSERT_TRUE(programtest::AreaSettles([&] { return MeterArea(master, kFirstLeft, kFirstTop); }, bareFirst));
  ASSERT_TRUE(programtest::AreaSettles([&] { return MeterArea(master, kSnappedLeft, kSnappedTop); }, bareSnapped));
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kFloatingMeterID, kAddMeter, kFirstInput, 0)));
  ASSERT_TRUE(WaitUntil([&] { return MeterArea(master, kFirstLeft, kFirstTop) != bareFirst; }, 10s * kSlow))
      << "no floating meter on the master screen\n" << run.Log();
  std::vector<uint32_t> meter;
  ASSERT_TRUE(programtest::AreaSettles([&] { return MeterArea(master, kFirstLeft, kFirstTop); }, meter));

  // Dragged and let go: the peer hears the snapped place, and the meter
  // stands there.
  peer.ClearReceived();
  ui::WindowSystemRaiseTitled("Tarsine5 Master screen");
  ASSERT_TRUE(programtest::DragAt(master, kFirstLeft + kGrabX, kFirstTop + kGrabY, kDragX, kDragY));
  const int32_t snapped = int32_t(uint32_t(kSnappedLeft) | uint32_t(kSnappedTop) << 16);
  ASSERT_TRUE(WaitUntil([&] { return !MovesHeard(peer).empty(); }, 10s * kSlow))
      << "the peer heard no move of the meter\n" << run.Log();
  EXPECT_EQ(MovesHeard(peer), std::vector<int32_t>{snapped})
      << "the meter let go at " << kFirstLeft + kDragX << "," << kFirstTop + kDragY << " did not snap to "
      << kSnappedLeft << "," << kSnappedTop;
  // The display shows the master screen scaled: the meter is drawn anew
  // at another place, so it is known there by how much it changes the
  // screen (its name, number and meter on the screen's black).
  const auto standsAt = [&](const std::vector<uint32_t>& Now, const std::vector<uint32_t>& Before) {
    return programtest::Differing(Now, Before) > Before.size() / 50;
  };
  EXPECT_TRUE(WaitUntil([&] { return standsAt(MeterArea(master, kSnappedLeft, kSnappedTop), bareSnapped); },
                        10s * kSlow))
      << "the meter does not stand where it snapped\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return standsAt(MeterArea(master, kFirstLeft, kFirstTop), meter); }, 10s * kSlow))
      << "the meter still stands at its first place";
  std::vector<uint32_t> snappedMeter;
  ASSERT_TRUE(programtest::AreaSettles([&] { return MeterArea(master, kSnappedLeft, kSnappedTop); }, snappedMeter));
  const std::vector<uint32_t> draggedEdges = MeterEdges(master, kSnappedLeft, kSnappedTop);
  // Nothing of it is left where it stood (the screen there is as bare as
  // before the meter came).
  EXPECT_LE(programtest::Differing(MeterArea(master, kFirstLeft, kFirstTop), bareFirst), bareFirst.size() / 200)
      << "the meter left a mark at its first place";

  // Ended and started again: the meter stands at its snapped place.
  ASSERT_TRUE(run.Restart(why)) << why << "\n" << run.Log();
  const ShownForm& again = run.master;
  EXPECT_TRUE(WaitUntil(
      [&] {
        return programtest::Differing(MeterArea(again, kSnappedLeft, kSnappedTop), snappedMeter) <=
               snappedMeter.size() / 100;
      },
      30s * kSlow))
      << "the meter did not come back to its place\n" << run.Log();
  EXPECT_TRUE(standsAt(MeterArea(again, kFirstLeft, kFirstTop), meter)) << "the meter came back at its first place";
  // Let go, it lost the frame it had while moving: its edges are those of
  // a meter that never moved.
  EXPECT_EQ(MeterEdges(again, kSnappedLeft, kSnappedTop), draggedEdges)
      << "the dragged meter's edges differ from those of one put there";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {
constexpr uint16_t kResizeMeter = 2;
constexpr int32_t kFullSize = 2;
// The meter's view key at the foot of the hosted form, right of its number;
// the view panel it opens at the window's top left, its size key second.
constexpr int kViewKeyX = kFirstLeft + 1 + 69 - 24 + 11, kViewKeyY = kFirstTop + 1 + 138 + 6;
constexpr int kSizeKeyX = kFirstLeft + 32, kSizeKeyY = kFirstTop + 4 + 22 + 9;

std::vector<int32_t> ResizesHeard(const netsim::tNetPeerSim& Peer) { return MeterCommandsHeard(Peer, kResizeMeter); }
}  // namespace

TEST(FloatingMeterProgram, ItsViewKeyOpensThePanelWhoseSizeKeyMakesItFullSize) {
  NormalRun run;
  std::optional<netsim::tNetPeerSim> joined;
  ASSERT_TRUE(StartMirroredWithPeer(run, joined));
  netsim::tNetPeerSim& peer = *joined;
  const ShownForm& master = run.master;

  // Below the middle-size meter: what a full-size one covers.
  auto below = [&] { return MeterArea(master, kFirstLeft, kFirstTop + kMeterHeight + 10); };
  std::vector<uint32_t> bareFirst, bareBelow;
  ASSERT_TRUE(programtest::AreaSettles([&] { return MeterArea(master, kFirstLeft, kFirstTop); }, bareFirst));
  ASSERT_TRUE(programtest::AreaSettles(below, bareBelow));
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kFloatingMeterID, kAddMeter, kFirstInput, 0)));
  ASSERT_TRUE(WaitUntil([&] { return MeterArea(master, kFirstLeft, kFirstTop) != bareFirst; }, 10s * kSlow))
      << "no floating meter on the master screen\n" << run.Log();
  std::vector<uint32_t> meter;
  ASSERT_TRUE(programtest::AreaSettles([&] { return MeterArea(master, kFirstLeft, kFirstTop); }, meter));

  peer.ClearReceived();
  ui::WindowSystemRaiseTitled("Tarsine5 Master screen");
  ASSERT_TRUE(programtest::ClickAt(master, kViewKeyX, kViewKeyY));
  ASSERT_TRUE(WaitUntil([&] { return MeterArea(master, kFirstLeft, kFirstTop) != meter; }, 10s * kSlow))
      << "the view key opened no panel\n" << run.Log();
  ui::WindowSystemRaiseTitled("Tarsine5 Master screen");
  ASSERT_TRUE(programtest::ClickAt(master, kSizeKeyX, kSizeKeyY));
  ASSERT_TRUE(WaitUntil([&] { return !ResizesHeard(peer).empty(); }, 10s * kSlow))
      << "the peer heard no resize of the meter\n" << run.Log();
  EXPECT_EQ(ResizesHeard(peer), std::vector<int32_t>{kFullSize});
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(below(), bareBelow) > bareBelow.size() / 50; },
                        10s * kSlow))
      << "the meter did not grow to full size\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
