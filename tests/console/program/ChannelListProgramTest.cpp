// The channel list in the normal run: a console on the network opens it on
// the master screen; a touch on the inputs' group row lists the inputs; in
// edit mode a touch on a row's input cell opens the channel's setup panel
// beside the row and one on its outputs cell the outputs panel in its
// place; back in select mode a touch on a row's meter cell opens the
// channel's floating meter and ticks the cell, as a meter the peer opens
// ticks its row. A channel touched in select
// mode comes onto its bay: the bay's bank switches back to it and the
// bay's meter bridge shows it again. In edit mode a row's safe cell
// switches the channel's snapshot safe, and the row shows it once the
// console has taken it; an input routed from a rack socket on its bay
// shows its new main input in the list. A name typed into a row's name
// cell in edit mode renames the channel on the bridge; with twelve floating
// meters open a thirteenth is refused with a box. Every press is the
// display's pointer.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "screens/io/routing/Routing.h"
#include "screens/io/setup/InputSetup.h"
#include "network/NetTestPlace.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr uint16_t kChannelListID = 1710, kFloatingMeterID = 146, kAddMeter = 1;
// The panel (1011 by 735) kept on the master screen below its menu bar:
// its foot on the screen's foot.
constexpr int kPanelTop = 768 - 735;
// The grid inside the panel, its heading row and rows of 26.
constexpr int kGridLeft = 4, kGridTop = 30, kRowHeight = 26;
constexpr int kColumnWidths[] = {44, 130, 80, 36, 80, 36, 80, 80, 80, 80, 36, 80, 80, 36};
constexpr int kMainInputCol = 2, kAltSafeCol = 5, kOutputsCol = 9, kSafeCol = 10, kMeterCol = 13;

constexpr int ColumnLeft(int Col) {
  int x = kGridLeft;
  for (int c = 0; c < Col; ++c) x += kColumnWidths[c];
  return x;
}
constexpr int CellX(int Col) { return ColumnLeft(Col) + kColumnWidths[Col] / 2; }
constexpr int RowTop(int Row) { return kPanelTop + kGridTop + Row * kRowHeight; }
constexpr int CellY(int Row) { return RowTop(Row) + kRowHeight / 2; }
// The mode keys at the panel's foot.
constexpr int kSelectKeyX = 4 + 30, kEditKeyX = 68 + 30, kEditKeyY = kPanelTop + 735 - 34 + 14;

std::vector<uint32_t> MasterArea(const ShownForm& Master, int Left, int Top, int Width, int Height) {
  ui::WindowSystemRaiseTitled("Tarsine5 Master screen");
  const int l = Master.X(Left), t = Master.Y(Top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, Master.X(Left + Width) - l, Master.Y(Top + Height) - t));
}

// The network run of the console and a peer that has joined it.
struct tNetworkRun {
  explicit tNetworkRun(NormalRun& Run) : offset(nettest::FreshPortOffset()) {
    programtest::OnLoopbackNetwork(Run, offset);
  }
  netsim::tPeerOptions Options() const { return programtest::SecondConsoleOptions(offset); }
  const int offset;
};

// Bridge 1 on a monitor of its own, clear of the master screen's place;
// its first strip's number and name at the strip's foot.
constexpr const char* kBridge1Title = "Tarsine5 MeterBridge 1";
constexpr const char* kMonitors = "Bridge 1=0,0,1024,768;Bridge 2=256,400,1024,768";
constexpr int kNamesTop = 15 + 300, kNamesHeight = 30, kStripWidth = 86;
// Bay 1's board on the simulator, and its second bank row key.
constexpr int kBay1Board = 1, kSecondRowKey = 14;

std::vector<uint32_t> FirstStripNames(const ShownForm& Bridge) {
  ui::WindowSystemRaiseTitled(kBridge1Title);
  return ui::WindowSystemScreenPixels(gfx::Bounds(Bridge.X(0), Bridge.Y(kNamesTop), kStripWidth, kNamesHeight));
}

bool Drawn(const std::vector<uint32_t>& Pixels) {
  std::set<uint32_t> colours(Pixels.begin(), Pixels.end());
  return colours.size() > 2;
}

// A press on the master screen, raised first over the bridges.
bool ClickOnMaster(const ShownForm& Master, int X, int Y) {
  ui::WindowSystemRaiseTitled("Tarsine5 Master screen");
  return ClickAt(Master, X, Y);
}

// The peer joins and opens the list on the master screen; the inputs'
// group row, touched, lists the inputs below it.
void OpenTheListWithItsInputs(NormalRun& run, netsim::tNetPeerSim& peer) {
  const ShownForm& master = run.master;
  ASSERT_TRUE(peer.WaitFor([&](const auto&) { return peer.LinkUp() && peer.Joined(); }, int(20000 * kSlow)))
      << run.Log();
  const std::vector<uint32_t> bare = MasterArea(master, kGridLeft, RowTop(1), 900, 3 * kRowHeight);
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kChannelListID, 0, 0, 1)));
  ASSERT_TRUE(WaitUntil([&] { return MasterArea(master, kGridLeft, RowTop(1), 900, 3 * kRowHeight) != bare; },
                        10s * kSlow))
      << "no channel list on the master screen\n" << run.Log();
  const std::vector<uint32_t> folded = MasterArea(master, kGridLeft, RowTop(2), 900, kRowHeight);
  ASSERT_TRUE(ClickOnMaster(master, CellX(0), CellY(1)));
  ASSERT_TRUE(WaitUntil([&] { return MasterArea(master, kGridLeft, RowTop(2), 900, kRowHeight) != folded; },
                        10s * kSlow))
      << "the inputs stayed folded\n" << run.Log();
}

}  // namespace

TEST(ChannelListProgram, OpenedFromThePeerItsRowsOpenMetersAndPanels) {
  NormalRun run;
  tNetworkRun network(run);
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  const ShownForm& master = run.master;

  netsim::tNetPeerSim peer(network.Options());
  ASSERT_TRUE(peer.WaitFor([&](const auto&) { return peer.LinkUp() && peer.Joined(); }, int(20000 * kSlow)))
      << run.Log();

  // The list opens with its groups folded: the second row is a group row.
  auto secondRow = [&] { return MasterArea(master, kGridLeft, RowTop(2), 900, kRowHeight); };
  const std::vector<uint32_t> bare = MasterArea(master, kGridLeft, RowTop(1), 900, 3 * kRowHeight);
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kChannelListID, 0, 0, 1)));
  ASSERT_TRUE(WaitUntil([&] { return MasterArea(master, kGridLeft, RowTop(1), 900, 3 * kRowHeight) != bare; },
                        10s * kSlow))
      << "no channel list on the master screen\n" << run.Log();
  // Touched, the inputs' group row lists the inputs below it.
  const std::vector<uint32_t> folded = secondRow();
  ASSERT_TRUE(ClickAt(master, CellX(0), CellY(1)));
  ASSERT_TRUE(WaitUntil([&] { return secondRow() != folded; }, 10s * kSlow)) << "the inputs stayed folded\n"
                                                                               << run.Log();

  // Edit mode: the input cell opens the setup panel right of the listen
  // safes, the outputs cell the outputs panel right of the outputs column
  // in its place.
  ASSERT_TRUE(ClickAt(master, kEditKeyX, kEditKeyY));
  const int setupLeft = ColumnLeft(kAltSafeCol + 1) + 1, outputsLeft = ColumnLeft(kOutputsCol + 1) + 1;
  auto setupArea = [&] { return MasterArea(master, setupLeft + 10, RowTop(3), 100, 150); };
  auto outputsArea = [&] { return MasterArea(master, outputsLeft + 10, RowTop(3), 100, 150); };
  const std::vector<uint32_t> noSetup = setupArea(), noOutputs = outputsArea();
  ASSERT_TRUE(ClickAt(master, CellX(kMainInputCol), CellY(2)));
  EXPECT_TRUE(WaitUntil([&] { return setupArea() != noSetup; }, 10s * kSlow)) << "no setup panel beside the row\n"
                                                                                << run.Log();
  ASSERT_TRUE(ClickAt(master, CellX(kOutputsCol), CellY(2)));
  EXPECT_TRUE(WaitUntil([&] { return outputsArea() != noOutputs && setupArea() == noSetup; }, 10s * kSlow))
      << "the outputs panel did not take the setup panel's place\n" << run.Log();
  // Back in select mode, the first input's meter cell: the channel's
  // floating meter, and the cell's tick. While the bays' strips are still
  // being built in idle time the console asks to wait: the cell is touched
  // again a little later.
  ASSERT_TRUE(ClickAt(master, kSelectKeyX, kEditKeyY));
  auto meterCell = [&] { return MasterArea(master, ColumnLeft(kMeterCol) + 4, RowTop(2) + 3, 28, kRowHeight - 6); };
  const std::vector<uint32_t> noTick = meterCell();
  EXPECT_TRUE(programtest::ClickUntil(master, CellX(kMeterCol), CellY(2), [&] { return meterCell() != noTick; },
                                      60s * kSlow))
      << "no floating meter for the first input\n" << run.Log();
  // The peer opens the second input's meter: the list shows it.
  auto secondMeterCell = [&] {
    return MasterArea(master, ColumnLeft(kMeterCol) + 4, RowTop(3) + 3, 28, kRowHeight - 6);
  };
  const std::vector<uint32_t> noSecondTick = secondMeterCell();
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kFloatingMeterID, kAddMeter, 0x101, 0)));
  EXPECT_TRUE(WaitUntil([&] { return secondMeterCell() != noSecondTick; }, 10s * kSlow))
      << "the list did not follow the peer's floating meter\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

TEST(ChannelListProgram, SelectModeBringsTheChannelOntoItsBay) {
  NormalRun run;
  run.SurfaceCommands = true;
  tNetworkRun network(run);
  run.Environment.push_back({"TARSINE_MONITORS", kMonitors});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  const ShownForm& master = run.master;
  ShownForm bridge;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kBridge1Title, 1024, 0, 0, bridge); }, 10s * kSlow))
      << programtest::ShownWindowsText();
  // The first bank's names on the bridge, settled.
  std::vector<uint32_t> firstBank;
  ASSERT_TRUE(WaitUntil(
      [&] {
        firstBank = FirstStripNames(bridge);
        std::this_thread::sleep_for(500ms);
        return Drawn(firstBank) && FirstStripNames(bridge) == firstBank;
      },
      10s * kSlow))
      << "bridge 1's first strip names no channel";
  // Bay 1 on its second bank (a key the busy console did not take is
  // pressed again, but only after the first press has had time to show: a
  // late second press would take the bay off the bank the list brings it
  // back to).
  const std::string key = "key " + std::to_string(kBay1Board) + " " + std::to_string(kSecondRowKey);
  ASSERT_TRUE(WaitUntil(
      [&] {
        EXPECT_EQ(run.SurfaceCommand(key), "ok");
        return WaitUntil([&] { return FirstStripNames(bridge) != firstBank; }, 10s * kSlow);
      },
      30s * kSlow))
      << "the bank key changed nothing on bridge 1\n" << run.Log();

  netsim::tNetPeerSim peer(network.Options());
  ASSERT_NO_FATAL_FAILURE(OpenTheListWithItsInputs(run, peer));
  // The first input's name: bay 1 goes back to the first bank. A busy
  // console may still be laying out the unfolded rows when the touch
  // comes, and a touch there takes nothing; touched again, the name only
  // brings the same channel once more.
  EXPECT_TRUE(WaitUntil(
      [&] {
        EXPECT_TRUE(ClickOnMaster(master, CellX(1), CellY(2)));
        return WaitUntil([&] { return FirstStripNames(bridge) == firstBank; }, 5s * kSlow);
      },
      30s * kSlow))
      << "bay 1 did not come back to the first input's bank\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

TEST(ChannelListProgram, SafesSwitchedFromTheListShowInTheRow) {
  NormalRun run;
  tNetworkRun network(run);
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  const ShownForm& master = run.master;
  netsim::tNetPeerSim peer(network.Options());
  ASSERT_NO_FATAL_FAILURE(OpenTheListWithItsInputs(run, peer));
  ASSERT_TRUE(ClickOnMaster(master, kEditKeyX, kEditKeyY));
  // The first input's cells, inside their borders.
  auto cell = [&](int Col) {
    return MasterArea(master, ColumnLeft(Col) + 3, RowTop(2) + 3, kColumnWidths[Col] - 6, kRowHeight - 6);
  };
  const std::vector<uint32_t> off = cell(kSafeCol);
  ASSERT_TRUE(ClickOnMaster(master, CellX(kSafeCol), CellY(2)));
  EXPECT_TRUE(WaitUntil([&] { return cell(kSafeCol) != off; }, 10s * kSlow))
      << "the first input's row never showed \"SAFE\"\n" << run.Log();
  // Touched again, the safe goes and the row shows it gone.
  ASSERT_TRUE(ClickOnMaster(master, CellX(kSafeCol), CellY(2)));
  EXPECT_TRUE(WaitUntil([&] { return cell(kSafeCol) == off; }, 10s * kSlow))
      << "the first input's row kept \"SAFE\"\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// Bay 1's fifth strip (a gap after every fourth), the bare spot of its
// input section, and its setup panel centred on the strip's right edge.
constexpr int kRouteBay = 1, kRoutedStrip = 5;
constexpr int kRoutedStripLeft = programtest::BayStripLeft(kRoutedStrip);
constexpr int kSectionX = kRoutedStripLeft + 79, kSectionY = 45;
constexpr int kSetupLeft = kRoutedStripLeft + tSurfaceForm::kStripWidth - TInputSetupForm::kWidth / 2;
constexpr int kSetupTop = TInputSetupForm::kTop;
constexpr int kMainInputX = kSetupLeft + TInputSetupForm::kMainRoutingLeft + TInputSetupForm::kMainRoutingWidth / 2;
constexpr int kMainInputY = kSetupTop + TInputSetupForm::kRoutingKeyTop + 9;
// The routing panel beside the setup panel, at its top.
constexpr int kRoutingLeft = kSetupLeft >= TRoutingForm::kWidth ? kSetupLeft - TRoutingForm::kWidth
                                                                 : kSetupLeft + TInputSetupForm::kWidth;
constexpr int kRoutingTop = kSetupTop;
constexpr int RoutingX(int ColumnLeft) { return kRoutingLeft + ColumnLeft + TRoutingForm::kButtonWidth / 2; }
constexpr int RoutingY(int Row) {
  return kRoutingTop + TRoutingForm::kColumnTop + Row * TRoutingForm::kRowPitch + TRoutingForm::kButtonHeight / 2;
}

std::vector<uint32_t> BayArea(const ShownForm& Bay, int Left, int Top, int Width, int Height) {
  ui::WindowSystemRaiseTitled(programtest::BayTitle(kRouteBay).c_str());
  return programtest::FormArea(Bay, Left, Top, Width, Height);
}

// Presses a spot of the bay until a share of an area is seen to change (a
// press the busy console did not take is made again).
bool PressBayUntilSeen(const ShownForm& Bay, int X, int Y, int Left, int Top, int Width, int Height, size_t Share) {
  const std::vector<uint32_t> before = BayArea(Bay, Left, Top, Width, Height);
  ui::WindowSystemRaiseTitled(programtest::BayTitle(kRouteBay).c_str());
  return programtest::ClickUntil(
      Bay, X, Y,
      [&] { return programtest::Differing(BayArea(Bay, Left, Top, Width, Height), before) > before.size() / Share; },
      20s * kSlow);
}

}  // namespace

TEST(ChannelListProgram, AnInputRoutedOnItsBayShowsItsNewMainInput) {
  NormalRun run;
  tNetworkRun network(run);
  programtest::TouchBayWithPointer(run, kRouteBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kRouteBay, bay));
  const ShownForm& master = run.master;
  netsim::tNetPeerSim peer(network.Options());
  ASSERT_NO_FATAL_FAILURE(OpenTheListWithItsInputs(run, peer));
  // The first twelve inputs' main-input cells, settled.
  auto mainInputs = [&] {
    return MasterArea(master, ColumnLeft(kMainInputCol) + 2, RowTop(2) + 2, kColumnWidths[kMainInputCol] - 4,
                      12 * kRowHeight - 4);
  };
  std::vector<uint32_t> unrouted;
  ASSERT_TRUE(programtest::AreaSettles(mainInputs, unrouted)) << "the list's main inputs never settled";

  // The strip's setup panel from its input section, the routing panel from
  // its main-input key, the first rack's first socket group.
  const auto setupArea = [&] { return BayArea(bay, kSetupLeft + 4, kSetupTop + 4, TInputSetupForm::kWidth - 8, 400); };
  std::vector<uint32_t> closed;
  ASSERT_TRUE(programtest::AreaSettles(setupArea, closed)) << "the bay's strips were never drawn";
  ASSERT_TRUE(PressBayUntilSeen(bay, kSectionX, kSectionY, kSetupLeft + 4, kSetupTop + 4, TInputSetupForm::kWidth - 8,
                                400, 2))
      << "the input section of strip " << kRoutedStrip << " opened no setup panel";
  ASSERT_TRUE(PressBayUntilSeen(bay, kMainInputX, kMainInputY, kRoutingLeft + 4, kRoutingTop + 4,
                                TRoutingForm::kWidth - 8, TRoutingForm::kHeight - 8, 3))
      << "the main-input key opened no routing panel";
  ASSERT_TRUE(PressBayUntilSeen(bay, RoutingX(TRoutingForm::kPortLeft), RoutingY(1),
                                kRoutingLeft + TRoutingForm::kGroupLeft, RoutingY(0) - 8, TRoutingForm::kButtonWidth,
                                16, 25))
      << "the rack lists no socket groups";
  ASSERT_TRUE(PressBayUntilSeen(bay, RoutingX(TRoutingForm::kGroupLeft), RoutingY(0),
                                kRoutingLeft + TRoutingForm::kSignalLeft, RoutingY(0) - 8, TRoutingForm::kButtonWidth,
                                16, 25))
      << "the socket group lists no sockets";
  // The first socket routes the input (pressed once: a second press would
  // take the route away again); the list shows it.
  ui::WindowSystemRaiseTitled(programtest::BayTitle(kRouteBay).c_str());
  ASSERT_TRUE(ClickAt(bay, RoutingX(TRoutingForm::kSignalLeft), RoutingY(0)));
  EXPECT_TRUE(WaitUntil([&] { return mainInputs() != unrouted; }, 10s * kSlow))
      << "the list never showed the routed input's main input\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

TEST(ChannelListProgram, InEditModeANameTypedIntoItsRowRenamesTheChannel) {
  NormalRun run;
  tNetworkRun network(run);
  run.Environment.push_back({"TARSINE_MONITORS", kMonitors});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  const ShownForm& master = run.master;
  ShownForm bridge;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kBridge1Title, 1024, 0, 0, bridge); }, 10s * kSlow))
      << programtest::ShownWindowsText();
  netsim::tNetPeerSim peer(network.Options());
  ASSERT_NO_FATAL_FAILURE(OpenTheListWithItsInputs(run, peer));
  // The first input on bay 1's first strip, its name on the bridge settled.
  std::vector<uint32_t> named;
  ASSERT_TRUE(WaitUntil(
      [&] {
        named = FirstStripNames(bridge);
        std::this_thread::sleep_for(500ms);
        return Drawn(named) && FirstStripNames(bridge) == named;
      },
      10s * kSlow))
      << "bridge 1's first strip names no channel";

  // Edit mode: the first input's name cell takes the keyboard's text, and
  // Enter gives the channel its new name, which the bridge shows.
  ASSERT_TRUE(ClickOnMaster(master, kEditKeyX, kEditKeyY));
  ASSERT_TRUE(ClickOnMaster(master, CellX(1), CellY(2)));
  std::this_thread::sleep_for(300ms);  // the editor opens on the release
  for (int i = 0; i < 24; ++i) ASSERT_TRUE(ui::WindowSystemKey("BackSpace"));
  ASSERT_TRUE(ui::WindowSystemType("Kick In") && ui::WindowSystemKey("Return"));
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::vector<uint32_t> now = FirstStripNames(bridge);
        return Drawn(now) && now != named;
      },
      10s * kSlow))
      << "the bridge does not show the first input's new name\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// A window shown now that was not there when the console had started: a
// box (boxes fade away by themselves).
bool AnyBoxShown(const NormalRun& run) {
  ui::TShownWindow box;
  return programtest::NewWindow(run.screens, box);
}

}  // namespace

TEST(ChannelListProgram, TheThirteenthFloatingMeterIsRefused) {
  NormalRun run;
  tNetworkRun network(run);
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  const ShownForm& master = run.master;
  netsim::tNetPeerSim peer(network.Options());
  ASSERT_NO_FATAL_FAILURE(OpenTheListWithItsInputs(run, peer));
  // A row's meter cell inside its border: one colour bare, the tick's
  // colours on it when the channel has a meter (the row's highlight only
  // changes the colour).
  auto ticked = [&](int Row) {
    return Drawn(MasterArea(master, ColumnLeft(kMeterCol) + 4, RowTop(Row) + 3, 28, kRowHeight - 6));
  };
  // The first input's meter from its cell, once the bays' strips are built
  // (the console asks to wait until then).
  ui::WindowSystemRaiseTitled("Tarsine5 Master screen");
  ASSERT_TRUE(programtest::ClickUntil(master, CellX(kMeterCol), CellY(2), [&] { return ticked(2); }, 60s * kSlow))
      << "no floating meter for the first input\n" << run.Log();
  // Eleven more from the peer: twelve meters, the twelfth input's row
  // ticked.
  ASSERT_FALSE(ticked(13));
  for (int32_t id = 0x101; id <= 0x10B; ++id)
    ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, kFloatingMeterID, kAddMeter, id, 0)));
  ASSERT_TRUE(WaitUntil([&] { return ticked(13); }, 10s * kSlow)) << "the twelfth input's row shows no meter\n"
                                                                  << run.Log();

  // The thirteenth input's meter cell: a box tells why, and no meter
  // opens (the box comes where the console decided against it). The boxes
  // that asked to wait above have faded first, so that the new one is told
  // from them; a touch the busy console did not take is made again (a
  // second refusal changes nothing).
  ASSERT_FALSE(ticked(14));
  ASSERT_TRUE(WaitUntil([&] { return !AnyBoxShown(run); }, 30s * kSlow)) << programtest::ShownWindowsText();
  bool refused = false;
  for (int attempt = 0; attempt < 3 && !refused; ++attempt) {
    ASSERT_TRUE(ClickOnMaster(master, CellX(kMeterCol), CellY(14)));
    refused = WaitUntil([&] { return AnyBoxShown(run); }, 10s * kSlow);
  }
  EXPECT_TRUE(refused) << "no box refused the thirteenth meter" << programtest::ShownWindowsText();
  EXPECT_FALSE(ticked(14)) << "the thirteenth input's row shows a meter";
  EXPECT_TRUE(ticked(2) && ticked(13)) << "a meter went";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
