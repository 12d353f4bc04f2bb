// The Audio I-O panel in the normal run: the Setup menu's "Audio I/O" key
// runs 2000/0, which opens the panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ModuleSupport.h"
#include "core/model/RackTable.h"
#include "screens/io/model/HDSDIRecord.h"
#include "screens/io/model/IOStore.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestSeams.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/card/CardSimTransport.h"

namespace {

using namespace std::chrono_literals;

// Every meter the engine may number: held ones stand still whatever the
// console lists later.
constexpr uint32_t kSocketHeldMeters = 4096;
using programtest::ClickAt;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// The Setup key and its menu panel (87 wide under the key row at x 939).
constexpr int kSetupKeyX = 982, kSetupKeyY = 16;
constexpr int kSetupPanelLeft = 939, kSetupPanelTop = 33;
constexpr int kAudioIOKeyX = 43, kAudioIOKeyY = 16;
// The panel, 1024 by 735 under the master screen's key row, is drawn on
// the master screen; its port list is at its left.
constexpr int kPanelTop = 33;
constexpr int kPortListLeft = 4, kPortListTop = kPanelTop + 40, kPortListWidth = 126, kPortListHeight = 200;
// The local IO's strips, 42 by 80, start at x 135 and y 40 of the panel in
// rows 84 apart; the second row holds input sockets 0 to 7, 43 apart.
constexpr int kStripLeft = 135, kStripRowTop = kPanelTop + 40, kStripRowPitch = 80 + 4;
// An input socket strip's gain readout, 19 by 10 at (12, 45) of the strip.
constexpr int kGainReadoutLeft = 12, kGainReadoutTop = 45, kGainReadoutWidth = 19, kGainReadoutHeight = 10;
// The view keys, 50 by 23 at (866, 171) of the panel and 52 apart, of
// which "Splits & Sharing" is the second; its overlay, at (864, 196), has
// its "CLOSE" 48 by 20 at (106, 2).
constexpr int kSplitsKeyX = 866 + 52 + 25, kViewKeyY = kPanelTop + 171 + 11;
constexpr int kSplitsCloseX = 864 + 106 + 24, kSplitsCloseY = kPanelTop + 196 + 2 + 10;
constexpr int kViewsLeft = 866, kViewsTop = kPanelTop + 220, kViewsWidth = 150, kViewsHeight = 60;
// The engine's port of the local IO, and the input sockets' analog gain.
constexpr int kLocalIOPort = 11;
constexpr uint8_t kAnalogGain = 134;

std::vector<uint32_t> ShownPixels(const ShownForm& screen, int left, int top, int width, int height) {
  const int l = screen.X(left), t = screen.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, screen.X(left + width) - l, screen.Y(top + height) - t));
}

// Clicks at (x, y) until the area shows something else than before: a
// press the busy console did not take is made again.
bool ClickUntilChanged(const ShownForm& screen, const std::function<std::vector<uint32_t>()>& area, int x, int y) {
  const std::vector<uint32_t> before = area();
  return programtest::ClickUntil(screen, x, y, [&] { return area() != before; });
}

// Opens the Audio I/O panel through the Setup menu and waits until the
// master screen shows its port list.
// The console started, its engine link up.
::testing::AssertionResult StartConnected(NormalRun& run) {
  std::string why;
  if (!run.Start(why))
    return ::testing::AssertionFailure() << why << "\n" << run.Log() << programtest::ShownWindowsText();
  if (!WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
    return ::testing::AssertionFailure() << "the engine link never came up\n" << run.Log();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult OpenAudioIOPanel(NormalRun& run) {
  const auto portList = [&] {
    return ShownPixels(run.master, kPortListLeft, kPortListTop, kPortListWidth, kPortListHeight);
  };
  const auto before = portList();
  const auto closed = ShownPixels(run.master, kSetupPanelLeft, kSetupPanelTop, 87, 60);
  if (!ClickAt(run.master, kSetupKeyX, kSetupKeyY)) return ::testing::AssertionFailure() << "no click on Setup";
  // The menu's panel opens on the master screen under the key.
  if (!WaitUntil([&] { return ShownPixels(run.master, kSetupPanelLeft, kSetupPanelTop, 87, 60) != closed; }, 10s))
    return ::testing::AssertionFailure() << "the Setup key opens no menu";
  if (!ClickAt(run.master, kSetupPanelLeft + kAudioIOKeyX, kSetupPanelTop + kAudioIOKeyY))
    return ::testing::AssertionFailure() << "no click on Audio I/O";
  if (!WaitUntil([&] { return portList() != before; }, 10s))
    return ::testing::AssertionFailure() << "no Audio I/O panel on the master screen";
  // The panel opens on the Optocore set-up while the loops wait for a
  // remap; the socket and card keys are in the cards' view, to which the
  // sharing view's "CLOSE" returns from any other.
  const auto views = [&] { return ShownPixels(run.master, kViewsLeft, kViewsTop, kViewsWidth, kViewsHeight); };
  if (!ClickUntilChanged(run.master, views, kSplitsKeyX, kViewKeyY))
    return ::testing::AssertionFailure() << "the sharing view does not show";
  if (!ClickUntilChanged(run.master, views, kSplitsCloseX, kSplitsCloseY))
    return ::testing::AssertionFailure() << "the panel does not show its cards";
  return ::testing::AssertionSuccess();
}

// A session of eight inputs and no busses, the first input fed by the
// first local input, written by a console built here.
void WriteRoutedInputSession(const std::string& Home) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  ConsoleRec.nInputs[0] = 8;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  tChannel* input = tConsole::FindGroup(cgInputs1)->Channel(0);
  tModule* module = input->FindFirstModule(mtInput);
  ASSERT_NE(module, nullptr);
  tController* route = module->FindController(0, 0);
  ASSERT_NE(route, nullptr);
  constexpr int32_t kFirstLocalInput = int32_t(uint32_t(cgRackInputs) << 24);
  route->SetFromSurfaceNow(false, modsupport::RouteValue(kFirstLocalInput));
  ASSERT_EQ(input->DataRec.InputRoute, kFirstLocalInput);
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

}  // namespace

TEST(AudioIOProgram, TheSetupMenusKeyOpensThePanel) {
  NormalRun run;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(OpenAudioIOPanel(run));
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

// The gain a rack reports for a socket is shown on the socket's strip: the
// first local input's readout changes when the engine reports 24 dB for it
// and reads as before once the engine reports 0 dB again.
TEST(AudioIOProgram, ASocketStripShowsTheGainTheRackReports) {
  NormalRun run;
  ASSERT_TRUE(StartConnected(run));
  const auto readout = [&] {
    return ShownPixels(run.master, kStripLeft + kGainReadoutLeft, kStripRowTop + kStripRowPitch + kGainReadoutTop,
                       kGainReadoutWidth, kGainReadoutHeight);
  };
  const auto noPanel = readout();
  ASSERT_TRUE(OpenAudioIOPanel(run));
  ASSERT_TRUE(WaitUntil([&] { return readout() != noPanel; }, 10s)) << "no strip for the first local input";
  const auto atZero = readout();
  // The rack first confirms the 0 dB the console sent it at the start;
  // until then what it reports is taken for an older value on its way.
  run.engine.SendRackControl(kLocalIOPort, kAnalogGain, 0, enginesim::FloatBits(0.0f));
  run.engine.SendRackControl(kLocalIOPort, kAnalogGain, 0, enginesim::FloatBits(24.0f));
  EXPECT_TRUE(WaitUntil([&] { return readout() != atZero; }, 10s)) << "the strip does not show the reported gain";
  run.engine.SendRackControl(kLocalIOPort, kAnalogGain, 0, enginesim::FloatBits(0.0f));
  EXPECT_TRUE(WaitUntil([&] { return readout() == atZero; }, 10s)) << "the strip does not show 0 dB again";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

// A gain typed on a socket strip reaches the engine: a press on the first
// local input's gain readout opens its editor, "12" and Enter set the
// socket's gain, and the engine hears 12 dB for that socket. The session
// gives no touch keypad, so the keys come from the keyboard.
TEST(AudioIOProgram, AGainTypedOnASocketStripReachesTheEngine) {
  NormalRun run;
  ASSERT_TRUE(StartConnected(run));
  const int readoutX = kStripLeft + kGainReadoutLeft + kGainReadoutWidth / 2;
  const int readoutY = kStripRowTop + kStripRowPitch + kGainReadoutTop + kGainReadoutHeight / 2;
  const auto readout = [&] {
    return ShownPixels(run.master, kStripLeft + kGainReadoutLeft, kStripRowTop + kStripRowPitch + kGainReadoutTop,
                       kGainReadoutWidth, kGainReadoutHeight);
  };
  const auto noPanel = readout();
  ASSERT_TRUE(OpenAudioIOPanel(run));
  ASSERT_TRUE(WaitUntil([&] { return readout() != noPanel; }, 10s * kSlow)) << "no strip for the first local input";
  const uint32_t twelve = enginesim::FloatBits(12.0f);
  const auto gainHeard = [&] {
    for (const enginesim::SimMessage& m : run.engine.Received())
      if (m.ID() == (0x0B00 | kAnalogGain) && m.Band() == kLocalIOPort && m.Channel() == 0 && m.Data(0) == twelve)
        return true;
    return false;
  };
  ASSERT_FALSE(gainHeard());
  // A press the busy console did not take is given again with the keys:
  // typing the same gain twice sets it once.
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (!ClickAt(run.master, readoutX, readoutY)) return false;
        for (int i = 0; i < 6; ++i)
          if (!ui::WindowSystemKey("BackSpace")) return false;
        if (!ui::WindowSystemType("12") || !ui::WindowSystemKey("Return")) return false;
        return WaitUntil(gainHeard, 3s * kSlow);
      },
      30s * kSlow))
      << "the engine does not hear the typed gain";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

// A socket strip's meter follows the engine's meter blocks: the first local
// input's meter moves while the engine's meters move, stands at the level
// the engine holds, and moves again when the engine lets it go.
TEST(AudioIOProgram, ASocketStripsMeterFollowsTheEnginesMeterBlocks) {
  NormalRun run;
  run.engine.SetMetersMoving(true);
  // The console starts from a session whose first input is fed by the
  // first local input: a socket with a user shows its meter.
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n";
  ASSERT_NO_FATAL_FAILURE(WriteRoutedInputSession(run.Home()));
  ASSERT_TRUE(StartConnected(run));
  // The strip's meter: 8 by 44 at (2, 12) of the strip.
  const auto meter = [&] {
    return ShownPixels(run.master, kStripLeft + 2, kStripRowTop + kStripRowPitch + 12, 8, 44);
  };
  ASSERT_TRUE(OpenAudioIOPanel(run));
  std::vector<uint32_t> last = meter();
  int moves = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::vector<uint32_t> now = meter();
        if (now != last) ++moves;
        last = std::move(now);
        return moves >= 3;
      },
      20s * kSlow))
      << "the first local input's meter stands still";
  // Held by the engine at a level, then at another: the meter stands at
  // each, and the two differ.
  const auto hold = [&](int PeakLevel) {
    for (uint32_t m = 0; m < kSocketHeldMeters; ++m) run.engine.SetMeterValue(m, PeakLevel);
    int still = 0;
    std::vector<uint32_t> shown = meter();
    const bool settled = WaitUntil(
        [&] {
          std::vector<uint32_t> now = meter();
          still = now == shown ? still + 1 : 0;
          shown = std::move(now);
          return still >= 25;
        },
        20s * kSlow);
    return settled ? shown : std::vector<uint32_t>{};
  };
  const std::vector<uint32_t> low = hold(0), high = hold(250 << 8 | 250);
  ASSERT_FALSE(low.empty()) << "the meter moves with the engine's meters held";
  ASSERT_FALSE(high.empty()) << "the meter moves with the engine's meters held";
  EXPECT_NE(low, high) << "the meter shows the same for nothing and a high level";
  for (uint32_t m = 0; m < kSocketHeldMeters; ++m) run.engine.SetMeterValue(m, -1);
  moves = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::vector<uint32_t> now = meter();
        if (now != last) ++moves;
        last = std::move(now);
        return moves >= 3;
      },
      20s * kSlow))
      << "the meter stands still when the engine lets it go";
}

namespace {

// The card row of the selected socket, at the foot of the panel's value
// column: the card's name (132 by 16 at x 866, y 612 of the panel) and its
// list button (20 wide at x 1000); the list opens in the value column with
// its first entry at (877, 240), 70 by 21.
constexpr int kCardNameLeft = 866, kCardNameTop = kPanelTop + 612, kCardNameWidth = 132, kCardNameHeight = 16;
constexpr int kCardListButtonX = 1010, kCardListButtonY = kPanelTop + 622;
constexpr int kFirstCardEntryX = 877 + 35, kFirstCardEntryY = kPanelTop + 240 + 10;
// Rack 1, the second row of the port list, on MADI port 1; the first input
// slot's first strip of a generic rack at (135, 40) of the panel.
constexpr int kRackOneButtonX = 4 + 63, kRackOneButtonY = kPanelTop + 64 + 11;
constexpr int kFirstStripX = 135 + 21, kFirstStripY = kPanelTop + 40 + 5;  // on its number
// The "add port" key at the panel's foot; its list opens in the value
// column like the card list. A new console holds racks 1 to 4 on MADI
// ports 1, 3, 5 and 7: the first rack type offered goes on port 2.
constexpr int kAddPortX = 4 + 29, kAddPortY = kPanelTop + 705 + 12;
constexpr int kAddedRackPort = 2;

}  // namespace

// The panel's drop-down lists act: the first rack type picked from the
// "add port" list becomes a new rack whose set-up the engine hears on its
// port and which the port list shows; a card picked from the card list of
// rack 1's first input socket shows in the card row.
TEST(AudioIOProgram, RacksAndCardsPickedFromThePanelsListsReachTheEngineAndShow) {
  NormalRun run;
  ASSERT_TRUE(StartConnected(run));
  ASSERT_TRUE(OpenAudioIOPanel(run));
  const auto list = [&] { return ShownPixels(run.master, 870, kPanelTop + 236, 140, 30); };
  const auto noList = list();
  // Opens a list with its key, pressed again only while the key shows
  // neither pressed nor its list, so that a second press never closes the
  // list the first opened; then picks the first entry, touched again only
  // while the list still shows.
  const auto pickFirst = [&](int KeyX, int KeyY, const std::vector<uint32_t>& closed) {
    const auto key = [&] { return ShownPixels(run.master, KeyX - 8, KeyY - 8, 16, 16); };
    const auto keyUp = key();
    if (!WaitUntil(
            [&] {
              if (list() != closed) return true;
              if (key() == keyUp) ClickAt(run.master, KeyX, KeyY);
              return WaitUntil([&] { return list() != closed; }, 3s * kSlow);
            },
            30s * kSlow))
      return ::testing::AssertionFailure() << "the list does not open";
    // The open list as it stands once drawn; the column that shows again
    // when it closes may have changed with the pick.
    auto open = list();
    WaitUntil(
        [&] {
          auto now = list();
          const bool same = now == open;
          open = std::move(now);
          return same;
        },
        3s * kSlow);
    if (!WaitUntil(
            [&] {
              if (list() == open) ClickAt(run.master, kFirstCardEntryX, kFirstCardEntryY);
              return WaitUntil([&] { return list() != open; }, 3s * kSlow);
            },
            30s * kSlow))
      return ::testing::AssertionFailure() << "the list stays open";
    return ::testing::AssertionSuccess();
  };
  const auto portList = [&] {
    return ShownPixels(run.master, kPortListLeft, kPortListTop, kPortListWidth, kPortListHeight);
  };
  const auto listed = portList();
  const size_t engineBefore = run.engine.ReceivedCount();
  ASSERT_TRUE(pickFirst(kAddPortX, kAddPortY, noList));
  const auto toNewRack = [&] {
    const auto got = run.engine.Received();
    return std::any_of(got.begin() + long(std::min(engineBefore, got.size())), got.end(),
                       [](const enginesim::SimMessage& m) {
                         return m.Band() == kAddedRackPort && (m.ID() >> 8) == 0x0B;
                       });
  };
  EXPECT_TRUE(WaitUntil(toNewRack, 10s * kSlow)) << "the engine hears nothing of the new rack";
  EXPECT_TRUE(WaitUntil([&] { return portList() != listed; }, 10s * kSlow)) << "the panel lists no new rack";
  const auto cardName = [&] {
    return ShownPixels(run.master, kCardNameLeft, kCardNameTop, kCardNameWidth, kCardNameHeight);
  };
  const auto noSocket = cardName();
  // Rack 1, then its strip: the touched strip selects its socket and the
  // card row names its card. Touches the busy console did not take are
  // given again, both: choosing rack 1 again and touching the same strip
  // again select the same socket.
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (cardName() != noSocket) return true;
        ClickAt(run.master, kRackOneButtonX, kRackOneButtonY);
        ClickAt(run.master, kFirstStripX, kFirstStripY);
        return WaitUntil([&] { return cardName() != noSocket; }, 3s * kSlow);
      },
      30s * kSlow))
      << "no card shown for the selected socket";
  const auto before = cardName();
  // The selected socket opens large in the same column as the list.
  ASSERT_TRUE(WaitUntil([&] { return list() != noList; }, 10s * kSlow)) << "no expanded socket in the column";
  ASSERT_TRUE(pickFirst(kCardListButtonX, kCardListButtonY, list()));
  EXPECT_TRUE(WaitUntil([&] { return cardName() != before; }, 10s * kSlow)) << "the card row shows the old card";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The expanded socket stands in the value column at (864, 196) of the
// panel, 156 by 254, while a socket is selected: its "+48V" key 48 by 18
// at (54, 42), its meter 10 by 72 at (124, 140) in line check. "Line
// Check" is in the title row, 100 by 18 at (866, 2). The first local
// input's strip is the second row's first, touched on its number.
constexpr int kExpandedLeft = 864, kExpandedTop = kPanelTop + 196;
constexpr int kPhantomX = kExpandedLeft + 54 + 24, kPhantomY = kExpandedTop + 42 + 9;
constexpr int kExpandedMeterLeft = kExpandedLeft + 124, kExpandedMeterTop = kExpandedTop + 140;
constexpr int kLineCheckX = 866 + 50, kLineCheckY = kPanelTop + 2 + 9;
constexpr int kFirstLocalInputX = kStripLeft + 21, kFirstLocalInputY = kStripRowTop + kStripRowPitch + 5;
constexpr uint8_t kPhantom = 131;

}  // namespace

// A socket touched on the panel opens large in the value column; its
// "+48V" key switches the socket's phantom power, which the engine hears
// for the local IO's first input; "Line Check" shows the socket's meter.
TEST(AudioIOProgram, TheExpandedSocketsKeysReachTheEngineAndLineCheckShowsItsMeter) {
  NormalRun run;
  ASSERT_TRUE(StartConnected(run));
  ASSERT_TRUE(OpenAudioIOPanel(run));
  const auto name = [&] { return ShownPixels(run.master, kExpandedLeft + 2, kExpandedTop + 2, 152, 18); };
  // A touch the busy console did not take is given again.
  ASSERT_TRUE(ClickUntilChanged(run.master, name, kFirstLocalInputX, kFirstLocalInputY))
      << "no expanded socket for the touched strip";
  const size_t engineBefore = run.engine.ReceivedCount();
  const auto phantomHeard = [&] {
    const auto got = run.engine.Received();
    return std::any_of(got.begin() + long(std::min(engineBefore, got.size())), got.end(),
                       [](const enginesim::SimMessage& m) {
                         return m.ID() == (0x0B00 | kPhantom) && m.Band() == kLocalIOPort && m.Channel() == 0;
                       });
  };
  const auto key = [&] { return ShownPixels(run.master, kPhantomX - 20, kPhantomY - 6, 40, 12); };
  const auto keyUp = key();
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (key() == keyUp) ClickAt(run.master, kPhantomX, kPhantomY);
        return WaitUntil(phantomHeard, 3s * kSlow);
      },
      30s * kSlow))
      << "the engine hears no phantom power for the socket";
  const auto meter = [&] { return ShownPixels(run.master, kExpandedMeterLeft, kExpandedMeterTop, 10, 72); };
  const auto noMeter = meter();
  const auto lineCheck = [&] { return ShownPixels(run.master, kLineCheckX - 40, kLineCheckY - 6, 80, 12); };
  const auto lineCheckUp = lineCheck();
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (lineCheck() == lineCheckUp) ClickAt(run.master, kLineCheckX, kLineCheckY);
        return WaitUntil([&] { return meter() != noMeter; }, 3s * kSlow);
      },
      30s * kSlow))
      << "line check shows no meter";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// Rack 1 holds an HD-SDI card in its first slot pair; its card sits in the
// engine simulator's stage rack on MADI port 1. The card row's "HD-SDI
// Setup" key, 154 by 22 at (866, 484) of the panel, opens the HD-SDI panel
// at (328, 95) of the master screen: its "video delay" key 90 by 26 at
// (130, 59), the frames readout 24 by 18 at (48, 62).
constexpr int kHDRack = 1, kHDPort = 1;
constexpr int kHDSetupX = 866 + 77, kHDSetupY = kPanelTop + 484 + 11;
constexpr int kHDPanelLeft = 328, kHDPanelTop = 95;
constexpr int kHDVideoDelayX = kHDPanelLeft + 130 + 45, kHDVideoDelayY = kHDPanelTop + 59 + 13;
constexpr int kHDReadoutLeft = kHDPanelLeft + 48, kHDReadoutTop = kHDPanelTop + 62;

// The new console's racks, rack 1 fully controlled by this console with
// the card in input slot 1 and output slot 9, and the card's settings.
void WriteHDSDISession(const std::string& Home) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  tRackRec& r = RackTable[kHDRack];
  SetRackShared(kHDRack, false);
  r.ConnectState = RackConnect::FullControl;
  r.Slots[1][0] = r.Slots[9][0] = 11;
  IOStore.HDSDIList = NewHDSDIList();
  CreateHDSDIRecord(*IOStore.HDSDIList, kHDRack, 0);
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

}  // namespace

// The HD-SDI panel from the Audio I-O panel's card row: its "video delay"
// key reaches the card in the stage rack, and the delay the card reports
// shows on the panel.
TEST(AudioIOProgram, TheHDSDIPanelsKeysReachTheCardAndTheCardsReportsShowOnIt) {
  NormalRun run;
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n";
  ASSERT_NO_FATAL_FAILURE(WriteHDSDISession(run.Home()));
  run.engine.SetHDSDICard(kHDPort, 0);
  ASSERT_TRUE(StartConnected(run));
  ASSERT_TRUE(OpenAudioIOPanel(run));
  const auto setupKey = [&] { return ShownPixels(run.master, kHDSetupX - 60, kHDSetupY - 8, 120, 16); };
  const auto noKey = setupKey();
  // Rack 1, then its first strip: the card row shows the card's key.
  // Touches the busy console did not take are given again.
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (setupKey() != noKey) return true;
        ClickAt(run.master, kRackOneButtonX, kRackOneButtonY);
        ClickAt(run.master, kFirstStripX, kFirstStripY);
        return WaitUntil([&] { return setupKey() != noKey; }, 3s * kSlow);
      },
      30s * kSlow))
      << "no HD-SDI Setup key for the card";
  const auto readout = [&] { return ShownPixels(run.master, kHDReadoutLeft, kHDReadoutTop, 24, 18); };
  const auto noPanel = readout();
  const auto keyUp = setupKey();
  // Open, the panel polls the card for its picture.
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (setupKey() == keyUp) ClickAt(run.master, kHDSetupX, kHDSetupY);
        return WaitUntil([&] { return run.engine.HDSDIRequests(kHDPort, 0) >= 2; }, 3s * kSlow);
      },
      30s * kSlow))
      << "the panel does not ask the card for its picture";
  ASSERT_TRUE(WaitUntil([&] { return readout() != noPanel; }, 10s * kSlow)) << "no HD-SDI panel";
  const auto videoDelaySet = [&] {
    for (const auto& [parameter, value] : run.engine.HDSDISettings(kHDPort, 0))
      if (parameter == 5 && value == 128) return true;
    return false;
  };
  const auto delayKey = [&] { return ShownPixels(run.master, kHDVideoDelayX - 30, kHDVideoDelayY - 8, 60, 16); };
  const auto delayUp = delayKey();
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (delayKey() == delayUp) ClickAt(run.master, kHDVideoDelayX, kHDVideoDelayY);
        return WaitUntil(videoDelaySet, 3s * kSlow);
      },
      30s * kSlow))
      << "the card hears no video delay switched on";
  // The card reports a delay of its own: the panel's readout follows. The
  // poll right after the key's change is skipped, so that an answer on its
  // way does not undo it; a report that fell into that poll is followed by
  // another of a different delay.
  const auto atZero = readout();
  int frames = 7;
  EXPECT_TRUE(WaitUntil(
      [&] {
        run.engine.ChangeHDSDIParameter(kHDPort, 0, 5, uint8_t(128 + frames));
        frames = frames == 7 ? 6 : 7;
        return WaitUntil([&] { return readout() != atZero; }, 3s * kSlow);
      },
      30s * kSlow))
      << "the panel does not show the card's delay";
  EXPECT_EQ(run.engine.HDSDIRefused(kHDPort, 0), 0);
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// "Conform All Ports", 154 by 22 at (866, 586) of the panel.
constexpr int kConformAllX = 866 + 77, kConformAllY = kPanelTop + 586 + 11;

}  // namespace

// "Conform All Ports" asks first; once the operator said yes it runs its
// stages, one a second, under a box that asks the operator to wait and
// that only the last stage closes; then the key is released.
TEST(AudioIOProgram, ConformAllPortsRunsItsStagesUnderABoxThatTheLastStageCloses) {
  NormalRun run;
  ASSERT_TRUE(StartConnected(run));
  ASSERT_TRUE(OpenAudioIOPanel(run));
  const auto key = [&] { return ShownPixels(run.master, kConformAllX - 60, kConformAllY - 8, 120, 16); };
  const auto keyUp = key();
  // A press the busy console did not take, no question shown, is made
  // again.
  std::vector<ui::TShownWindow> before;
  bool asked = false;
  for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
    before = ui::WindowSystemShownWindows();
    ASSERT_TRUE(ClickAt(run.master, kConformAllX, kConformAllY));
    asked = programtest::AnswerYes(run.master, before);
  }
  ASSERT_TRUE(asked) << "Conform All Ports asked nothing" << programtest::ShownWindowsText();
  // The box: a window that was not there before the question, and not the
  // question itself.
  const int questionHeight = int(116 * run.master.Scale);
  const auto waitBox = [&] {
    for (const ui::TShownWindow& w : ui::WindowSystemShownWindows()) {
      bool known = false;
      for (const ui::TShownWindow& b : before) known = known || (b.Place == w.Place && b.Title == w.Title);
      if (!known && std::abs(w.Place.Height() - questionHeight) > 1) return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil(waitBox, 10s * kSlow)) << "no box to wait by" << programtest::ShownWindowsText();
  const auto shown = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitUntil([&] { return !waitBox(); }, 60s * kSlow)) << "the box stays" << programtest::ShownWindowsText();
  // Ten stages a second apart: a box gone much earlier did not wait for
  // them.
  EXPECT_GE(std::chrono::steady_clock::now() - shown, 7s) << "the box went before the stages ran";
  EXPECT_TRUE(WaitUntil([&] { return key() == keyUp; }, 10s * kSlow)) << "the key stays pressed";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

// A selected socket steps to its neighbours with the arrow keys: Right
// shows the next socket large, Left the first again. Its card list,
// opened and let go without a pick, asks before it empties the slot of
// its card; after a yes the card row shows the slot empty.
TEST(AudioIOProgram, TheArrowsStepThroughTheSocketsAndALetGoCardListAsksBeforeEmptyingTheSlot) {
  NormalRun run;
  ASSERT_TRUE(StartConnected(run));
  ASSERT_TRUE(OpenAudioIOPanel(run));
  const auto cardName = [&] {
    return ShownPixels(run.master, kCardNameLeft, kCardNameTop, kCardNameWidth, kCardNameHeight);
  };
  const auto socketName = [&] { return ShownPixels(run.master, kExpandedLeft + 2, kExpandedTop + 2, 152, 18); };
  const auto noSocket = cardName();
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (cardName() != noSocket) return true;
        ClickAt(run.master, kRackOneButtonX, kRackOneButtonY);
        ClickAt(run.master, kFirstStripX, kFirstStripY);
        return WaitUntil([&] { return cardName() != noSocket; }, 3s * kSlow);
      },
      30s * kSlow))
      << "no card shown for the selected socket";
  std::vector<uint32_t> first;
  ASSERT_TRUE(programtest::AreaSettles(socketName, first));
  ASSERT_TRUE(ui::WindowSystemKey("Right"));
  EXPECT_TRUE(WaitUntil([&] { return socketName() != first; }, 10s * kSlow)) << "Right does not step to the next socket";
  ASSERT_TRUE(ui::WindowSystemKey("Left"));
  EXPECT_TRUE(WaitUntil([&] { return socketName() == first; }, 10s * kSlow)) << "Left does not step back";

  const auto list = [&] { return ShownPixels(run.master, 870, kPanelTop + 236, 140, 30); };
  const auto withCard = cardName();
  ASSERT_TRUE(ClickUntilChanged(run.master, list, kCardListButtonX, kCardListButtonY)) << "the card list does not open";
  const std::vector<ui::TShownWindow> before = ui::WindowSystemShownWindows();
  ASSERT_TRUE(ClickAt(run.master, kCardListButtonX, kCardListButtonY));
  ASSERT_TRUE(programtest::AnswerYes(run.master, before)) << "no question before the card goes"
                                                          << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil([&] { return cardName() != withCard; }, 10s * kSlow)) << "the card row still shows the card";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The device type of the selected rack: its name, 132 by 16 at (866, 40)
// of the panel, and its list button beside it; the list opens where the
// card list does.
constexpr int kDeviceTypeLeft = 866, kDeviceTypeTop = kPanelTop + 40;
constexpr int kDeviceTypeButtonX = 1010, kDeviceTypeButtonY = kPanelTop + 40 + 8;

}  // namespace

// Another device type picked from rack 1's device type list asks first:
// the rack would lose its settings. After a yes the panel names the new
// type.
TEST(AudioIOProgram, ADeviceTypePickedFromTheListAsksBeforeTheRackChanges) {
  NormalRun run;
  ASSERT_TRUE(StartConnected(run));
  ASSERT_TRUE(OpenAudioIOPanel(run));
  const auto typeName = [&] { return ShownPixels(run.master, kDeviceTypeLeft, kDeviceTypeTop, 132, 16); };
  const auto list = [&] { return ShownPixels(run.master, 870, kPanelTop + 236, 140, 30); };
  // Rack 1: its type shows (a press the busy console did not take is made
  // again).
  ASSERT_TRUE(ClickUntilChanged(run.master, typeName, kRackOneButtonX, kRackOneButtonY))
      << "rack 1's type does not show";
  std::vector<uint32_t> rackOne;
  ASSERT_TRUE(programtest::AreaSettles(typeName, rackOne));
  ASSERT_TRUE(ClickUntilChanged(run.master, list, kDeviceTypeButtonX, kDeviceTypeButtonY))
      << "the device type list does not open";
  std::vector<uint32_t> open;
  ASSERT_TRUE(programtest::AreaSettles(list, open));
  const std::vector<ui::TShownWindow> before = ui::WindowSystemShownWindows();
  ASSERT_TRUE(ClickAt(run.master, kFirstCardEntryX, kFirstCardEntryY));
  ASSERT_TRUE(programtest::AnswerYes(run.master, before)) << "no question before the rack changes"
                                                          << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil([&] { return typeName() != rackOne; }, 10s * kSlow)) << "the panel names the old type";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// Rack 1's copy target: "copy to: ...", 132 by 16 at (866, 634) of the
// panel, and its list button beside it.
constexpr int kCopyToLeft = 866, kCopyToTop = kPanelTop + 634;
constexpr int kCopyToButtonX = 1010, kCopyToButtonY = kPanelTop + 634 + 8;
// The selected rack's connection, 132 by 16 at (866, 58) of the panel,
// and its list button beside it; rack 2's row of the port list under rack
// 1's; "clear all copies", 130 by 16 at (700, 21), beside the rack's name.
constexpr int kConnectionLeft = 866, kConnectionTop = kPanelTop + 58;
constexpr int kConnectionButtonX = 1010, kConnectionButtonY = kPanelTop + 58 + 8;
constexpr int kRackTwoButtonX = kRackOneButtonX, kRackTwoButtonY = kRackOneButtonY + 24;
constexpr int kClearAllCopiesX = 700 + 65, kClearAllCopiesY = kPanelTop + 21 + 8;

// The engine heard a message since `from` that `match` takes.
bool HeardSince(NormalRun& run, size_t from, const std::function<bool(const enginesim::SimMessage&)>& match) {
  const auto got = run.engine.Received();
  return std::any_of(got.begin() + long(std::min(from, got.size())), got.end(), match);
}

// Presses a key that asks a question of `lines` lines and answers yes; a
// press the busy console did not take, no question shown, is made again.
bool PressAndAnswerYes(NormalRun& run, int x, int y, int lines = 2) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::vector<ui::TShownWindow> before = ui::WindowSystemShownWindows();
    if (!ClickAt(run.master, x, y)) return false;
    if (programtest::AnswerYes(run.master, before, lines)) return true;
  }
  return false;
}

}  // namespace

// The first rack offered by rack 1's copy-to list, rack 2, becomes its
// copy target: the panel names it, and at the engine rack 2's outputs take
// rack 1's inputs. Rack 2's "clear all copies" then asks first; after a yes
// its outputs are routed anew at the engine and rack 1 copies to none.
TEST(AudioIOProgram, ARackPickedFromTheCopyToListTakesRackOnesCopyUntilTheCopiesAreCleared) {
  NormalRun run;
  ASSERT_TRUE(StartConnected(run));
  ASSERT_TRUE(OpenAudioIOPanel(run));
  const auto copyTo = [&] { return ShownPixels(run.master, kCopyToLeft, kCopyToTop, 132, 16); };
  const auto typeName = [&] { return ShownPixels(run.master, kDeviceTypeLeft, kDeviceTypeTop, 132, 16); };
  const auto list = [&] { return ShownPixels(run.master, 870, kPanelTop + 236, 140, 30); };
  ASSERT_TRUE(ClickUntilChanged(run.master, typeName, kRackOneButtonX, kRackOneButtonY)) << "rack 1 does not show";
  std::vector<uint32_t> noCopy;
  ASSERT_TRUE(programtest::AreaSettles(copyTo, noCopy));
  ASSERT_TRUE(ClickUntilChanged(run.master, list, kCopyToButtonX, kCopyToButtonY)) << "the copy-to list does not open";
  std::vector<uint32_t> open;
  ASSERT_TRUE(programtest::AreaSettles(list, open));
  const size_t engineBefore = run.engine.ReceivedCount();
  ASSERT_TRUE(ClickAt(run.master, kFirstCardEntryX, kFirstCardEntryY));
  EXPECT_TRUE(WaitUntil([&] { return copyTo() != noCopy; }, 10s * kSlow)) << "the panel names no copy target";
  // Rack 2, the first rack offered, on MADI port 3: its outputs take rack
  // 1's inputs as their sources at the engine's route module (9, source 0).
  const auto copied = [&] {
    const auto got = run.engine.Received();
    return std::any_of(got.begin() + long(std::min(engineBefore, got.size())), got.end(),
                       [](const enginesim::SimMessage& m) { return m.ID() == 0x0900 && m.Band() == 3; });
  };
  ASSERT_TRUE(WaitUntil(copied, 10s * kSlow)) << "rack 2's outputs take no source at the engine";

  const auto connection = [&] { return ShownPixels(run.master, kConnectionLeft, kConnectionTop, 132, 16); };
  ASSERT_TRUE(ClickUntilChanged(run.master, connection, kRackTwoButtonX, kRackTwoButtonY)) << "rack 2 does not show";
  std::vector<uint32_t> rackTwo;
  ASSERT_TRUE(programtest::AreaSettles(connection, rackTwo));
  const size_t beforeClear = run.engine.ReceivedCount();
  ASSERT_TRUE(PressAndAnswerYes(run, kClearAllCopiesX, kClearAllCopiesY))
      << "no question before the copies go" << programtest::ShownWindowsText();
  const auto routedAnew = [&] {
    return HeardSince(run, beforeClear, [](const enginesim::SimMessage& m) { return m.ID() == 0x0900 && m.Band() == 3; });
  };
  ASSERT_TRUE(ClickUntilChanged(run.master, connection, kRackOneButtonX, kRackOneButtonY)) << "rack 1 does not show";
  EXPECT_TRUE(WaitUntil([&] { return routedAnew() && copyTo() == noCopy; }, 10s * kSlow))
      << (routedAnew() ? "rack 1 still names a copy target" : "rack 2's outputs are not routed anew at the engine");
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// A KLANG card in card slot 0 (rack 4) and an AVB card in card slot 1
// (rack 3), each played by the card simulator on its slot's UART. The port
// list's rows stand 24 apart, rack r's at 40 + 24 r of the panel; the card
// panel's key, 154 by 24 at (866, 540), names the selected rack's card.
constexpr int kKlangRack = 4, kAVBRack = 3;
constexpr uint8_t kKlangCardType = 36, kAVBCardType = 37, kKlangIPMessage = 96, kKlangNameMessage = 98,
                  kAVBRateMessage = 81, kCardStatusMessage = 30;
constexpr int kRackRowX = 4 + 63;
constexpr int RackRowY(int Rack) { return kPanelTop + 40 + 24 * Rack + 11; }
constexpr int kCardPanelKeyX = 866 + 77, kCardPanelKeyY = kPanelTop + 540 + 12;
// The KLANG panel, 440 by 318, and the AVB panel, 380 by 190, stand in the
// middle of the Audio I-O panel. The KLANG panel's name field 300 by 18 at
// (120, 30), its fixed address 120 by 18 at (120, 130), "apply" 110 by 24
// at (200, 274); the AVB panel's "48 kHz" 90 by 24 at (12, 56).
constexpr int kKlangLeft = (1024 - 440) / 2, kKlangTop = kPanelTop + (735 - 318) / 2;
constexpr int kKlangNameX = kKlangLeft + 120 + 150, kKlangNameY = kKlangTop + 30 + 9;
constexpr int kKlangAddressX = kKlangLeft + 120 + 60, kKlangAddressY = kKlangTop + 130 + 9;
constexpr int kKlangApplyX = kKlangLeft + 200 + 55, kKlangApplyY = kKlangTop + 274 + 12;
constexpr int kAVBLeft = (1024 - 380) / 2, kAVBTop = kPanelTop + (735 - 190) / 2;
constexpr int kAVB48X = kAVBLeft + 12 + 45, kAVB48Y = kAVBTop + 56 + 12;
constexpr int kAVBYesX = 485, kAVBNoX = 593, kAVBAnswerY = 466;

void WriteCardSlotSession(const std::string& Home) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  const struct {
    int rack, type, slot;
  } cards[] = {{kKlangRack, 56, 0}, {kAVBRack, 57, 1}};
  for (const auto& c : cards) {
    tRackRec& r = RackTable[c.rack];
    r.RackType = uint8_t(c.type);
    r.EnginePort = uint8_t(32 + c.slot);
    r.PortType = 5;
    r.PortNumber = uint8_t(c.slot);
    r.ConnectState = RackConnect::FullControl;
  }
  {
    tKeepTestRacks keepRacks;
    new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  }
  TheConsole->CreateModules();
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

}  // namespace

// The KLANG and AVB cards' panels from the Audio I-O panel: KLANG's
// "apply" sends the card its IP record only when the address changed, and
// before the name; the AVB card's rate changes only after a yes.
TEST(AudioIOProgram, TheKlangAndAVBPanelsSetTheirCards) {
  NormalRun run;
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n";
  ASSERT_NO_FATAL_FAILURE(WriteCardSlotSession(run.Home()));
  cardsim::TCardConfig klangConfig;
  klangConfig.CardType = kKlangCardType;
  klangConfig.KlangIP[0].Address = {192, 168, 1, 50};
  klangConfig.KlangIP[0].Mask = {255, 255, 255, 0};
  klangConfig.KlangIP[1].Address = {192, 168, 1, 51};
  klangConfig.KlangIP[1].Mask = {255, 255, 255, 0};
  cardsim::TCardSim klang(klangConfig);
  cardsim::TCardConfig avbConfig;
  avbConfig.CardType = kAVBCardType;
  cardsim::TCardSim avb(avbConfig);
  cardsim::TCardSimPty klangUART(klang), avbUART(avb);
  ASSERT_TRUE(klangUART.Start(run.host.path("/dev/ttymxc0")));
  ASSERT_TRUE(avbUART.Start(run.host.path("/dev/ttymxc1")));
  ASSERT_TRUE(StartConnected(run));
  // The cards answer once the console found them running their
  // applications: it asks them for their status then.
  ASSERT_TRUE(WaitUntil([&] { return klang.CountReceived(kCardStatusMessage) > 0 && avb.CountReceived(kCardStatusMessage) > 0; },
                        30s * kSlow))
      << "the console does not reach the cards\n" << run.Log();
  ASSERT_TRUE(OpenAudioIOPanel(run));
  const auto key = [&] { return ShownPixels(run.master, kCardPanelKeyX - 70, kCardPanelKeyY - 10, 140, 20); };

  // The KLANG rack, then its card's key: the panel asks the card for its
  // settings.
  ASSERT_TRUE(ClickUntilChanged(run.master, key, kRackRowX, RackRowY(kKlangRack))) << "no KLANG Control key";
  const size_t asked = klang.CountReceived(kKlangNameMessage);
  const auto keyUp = key();
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (key() == keyUp) ClickAt(run.master, kCardPanelKeyX, kCardPanelKeyY);
        return WaitUntil([&] { return klang.CountReceived(kKlangNameMessage) > asked; }, 3s * kSlow);
      },
      30s * kSlow))
      << "the KLANG panel asks the card nothing\n" << run.Log();
  const auto field = [&] { return ShownPixels(run.master, kKlangLeft + 120, kKlangTop + 30, 300, 18); };
  std::vector<uint32_t> settled;
  ASSERT_TRUE(programtest::AreaSettles(field, settled));
  // A new name only: the card takes it and no IP record.
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!programtest::TypeInto(run.master, kKlangNameX, kKlangNameY, "Stage", 40)) return false;
        ClickAt(run.master, kKlangApplyX, kKlangApplyY);
        return WaitUntil([&] { return klang.KlangName() == "Stage"; }, 3s * kSlow);
      },
      30s * kSlow))
      << "the card's name stays " << klang.KlangName() << "\n" << run.Log();
  EXPECT_TRUE(klang.KlangIPRecords().empty());
  // A new address and a new name: the record first, then the name.
  const size_t from = klang.Received().size();
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!programtest::TypeInto(run.master, kKlangAddressX, kKlangAddressY, "192.168.1.77") ||
            !programtest::TypeInto(run.master, kKlangNameX, kKlangNameY, "FOH", 40))
          return false;
        ClickAt(run.master, kKlangApplyX, kKlangApplyY);
        return WaitUntil([&] { return klang.KlangName() == "FOH"; }, 3s * kSlow);
      },
      30s * kSlow))
      << "the card's name stays " << klang.KlangName() << "\n" << run.Log();
  ASSERT_EQ(klang.KlangIPRecords().size(), 1u);
  EXPECT_EQ(klang.KlangIPRecords()[0], (std::vector<uint8_t>{0, 192, 168, 1, 77, 255, 255, 255, 0, 0, 0, 0, 0, 0}));
  std::vector<uint8_t> sets;
  const auto got = klang.Received();
  for (size_t i = from; i < got.size(); ++i) {
    const auto& p = got[i].Payload;
    if ((p[0] == kKlangIPMessage && p.size() > 2 && p[2] == 1) || (p[0] == kKlangNameMessage && p.size() > 1 && p[1] == 2))
      sets.push_back(p[0]);
  }
  EXPECT_EQ(sets, (std::vector<uint8_t>{kKlangIPMessage, kKlangNameMessage}));

  // The KLANG panel closed with its key, the AVB rack's key opens the AVB
  // panel. "48 kHz" asks first: a no keeps the card at 96 kHz, a yes sets
  // it to 48 kHz.
  const auto klangKeyDown = key();
  ASSERT_TRUE(ClickUntilChanged(run.master, key, kCardPanelKeyX, kCardPanelKeyY)) << "the KLANG key stays down";
  ASSERT_NE(key(), klangKeyDown);
  ASSERT_TRUE(ClickUntilChanged(run.master, key, kRackRowX, RackRowY(kAVBRack))) << "no AVB Control key";
  const auto avbPanel = [&] { return ShownPixels(run.master, kAVBLeft, kAVBTop, 380, 24); };
  ASSERT_TRUE(ClickUntilChanged(run.master, avbPanel, kCardPanelKeyX, kCardPanelKeyY)) << "no AVB panel";
  std::vector<uint32_t> settledPanel;
  ASSERT_TRUE(programtest::AreaSettles(avbPanel, settledPanel));
  // The question stands over the panel's keys, its Yes and No about 75 by
  // 30 round (485, 466) and (593, 466) of the master screen; after a no the
  // panel shows its keys as before.
  const auto keys = [&] { return ShownPixels(run.master, kAVBLeft + 8, kAVBTop + 50, 364, 140); };
  std::vector<uint32_t> at96;
  ASSERT_TRUE(programtest::AreaSettles(keys, at96));
  ASSERT_TRUE(ClickUntilChanged(run.master, keys, kAVB48X, kAVB48Y)) << "the rate change asks nothing";
  std::vector<uint32_t> asking;
  ASSERT_TRUE(programtest::AreaSettles(keys, asking));
  ASSERT_TRUE(ClickUntilChanged(run.master, keys, kAVBNoX, kAVBAnswerY)) << "the question stays";
  EXPECT_TRUE(WaitUntil([&] { return keys() == at96; }, 10s * kSlow)) << "a no changes the panel's rate keys";
  ASSERT_TRUE(ClickUntilChanged(run.master, keys, kAVB48X, kAVB48Y)) << "the rate change asks nothing";
  ASSERT_TRUE(programtest::AreaSettles(keys, asking));
  ASSERT_TRUE(ClickUntilChanged(run.master, keys, kAVBYesX, kAVBAnswerY)) << "the question stays";
  ASSERT_TRUE(WaitUntil([&] { return avb.CountReceived(kAVBRateMessage) > 0; }, 10s * kSlow))
      << "the card's rate stays " << avb.AVBSampleRate();
  // The one rate message is the yes's: the no sent nothing.
  EXPECT_EQ(avb.CountReceived(kAVBRateMessage), 1u);
  EXPECT_EQ(avb.AVBSampleRate(), 1);
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The card-row session: rack 1 a stage rack of type 2 on MADI port 1
// whose first input card, a Mic card, pairs with a line output card, so
// that the pair can be split; rack 2 on MADI port 3 holds a TDIF card in
// its second slot pair at 16 bit and no skew; rack 4 is a MADI card rack
// in card slot 0, its card played by the card simulator.
constexpr int kSplitRack = 1, kSplitPort = 1;
constexpr int kTdifRack = 2, kTdifPort = 3, kTdifSlot = 2;
constexpr int kMADICardRack = 4;
constexpr uint8_t kTdifCard = 5, kTdifSixteenBitNoSkew = 0x02, kMADICardRackType = 25, kMADI64Channels = 64;
constexpr uint8_t kCardSlotPortType = 5, kFirstCardSlotPort = 32;
// The engine's rack module (11): a slot's split state (parameter 40 on
// the slot's first channel), a rack's channel mode (27), a TDIF card's
// word length and skew (0x94 and 0x95 on the slot's first channel).
constexpr uint16_t kSlotStateID = 0x0B00 | 40, kChannelModeID = 0x0B00 | 27, kTdifWordID = 0x0B94, kTdifSkewID = 0x0B95;
constexpr uint8_t kMADISMUXMessage = 55;

// The row of rack r in the port list (every rack from 0 to 4 is listed),
// the first strip of an input slot pair on its number, the split key
// (154 by 22 at (866, 520) of the panel), the TDIF rows' "20 bit" (50 by
// 16 at (918, 484)) and "+80ns" (37 by 16 at (983, 520)), the MADI rack's
// "smux" (48 by 22 at (918, 484)). The connection list opens where the
// card list does, 24 a row: MADI 1, its dual-port form, MADI 2, then the
// ports that rack 4 left; MADI 3 to 6 and card slot 0 are taken.
constexpr int RackButtonY(int Rack) { return kPanelTop + 40 + 24 * Rack + 11; }
constexpr int SlotStripX(int Slot) { return 135 + 45 * (Slot - 1) + 21; }
constexpr int kSlotStripY = kPanelTop + 40 + 5;
// The card split key opens the selected card's row of the sharing view's
// card splits, 66 by 24 at (2, 248) of the view.
constexpr int kSplitX = 864 + 2 + 33, kSplitY = kPanelTop + 196 + 248 + 12;
constexpr int kTwentyBitX = 866 + 52 + 25, kTwentyBitY = kPanelTop + 484 + 8;
constexpr int kPlus80nsX = 866 + 3 * 39 + 18, kPlus80nsY = kPanelTop + 520 + 8;
constexpr int kSmuxX = 866 + 52 + 24, kSmuxY = kPanelTop + 484 + 11;
constexpr int kMADI2EntryX = kFirstCardEntryX, kMADI2EntryY = kFirstCardEntryY + 2 * 24;
constexpr int kMADI2Port = 2;

void WriteCardRowSession(const std::string& Home) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  // The new console's racks, then this session's own on top of them.
  SocketGroupsBuildOverride = [](bool DefineRacks) {
    tConsole::BuildSocketGroups(DefineRacks);
    RackTable[kSplitRack].RackType = 2;
    tRackRec& tdif = RackTable[kTdifRack];
    for (int s : {kTdifSlot, kTdifSlot + 8}) {
      tdif.Slots[s][0] = kTdifCard;
      tdif.Slots[s][2] = kTdifSixteenBitNoSkew;
    }
    // The splitter the new console had there goes with its cards.
    tRackRec& madi = RackTable[kMADICardRack];
    for (auto& slot : madi.Slots) std::fill(std::begin(slot), std::end(slot), 0);
    madi.Flags = 0;
    madi.RackType = kMADICardRackType;
    madi.EnginePort = kFirstCardSlotPort;
    madi.PortType = kCardSlotPortType;
    madi.PortNumber = 0;
    madi.ChannelMode = kMADI64Channels;
    madi.ConnectState = RackConnect::FullControl;
  };
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  SocketGroupsBuildOverride = nullptr;
  TheConsole->CreateModules();
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

}  // namespace

// The card row's keys in one run: a card pair's split asks its three-line
// question and, after a yes, the engine hears the split; the connection
// list moves rack 1 onto MADI 2, which the panel names and where the
// engine hears the rack's channel mode; a TDIF card's "20 bit" and
// "+80ns" each reach the engine with the other's setting kept; the MADI
// card rack's "smux" reaches the card.
TEST(AudioIOProgram, TheCardRowsKeysAndTheConnectionListReachTheEngineAndTheCards) {
  NormalRun run;
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n";
  ASSERT_NO_FATAL_FAILURE(WriteCardRowSession(run.Home()));
  cardsim::TCardSim madiCard;
  cardsim::TCardSimPty madiUART(madiCard);
  ASSERT_TRUE(madiUART.Start(run.host.path("/dev/ttymxc0")));
  ASSERT_TRUE(StartConnected(run));
  ASSERT_TRUE(WaitUntil([&] { return madiCard.CountReceived(kCardStatusMessage) > 0; }, 30s * kSlow))
      << "the console does not reach the MADI card\n" << run.Log();
  ASSERT_TRUE(OpenAudioIOPanel(run));
  const auto connection = [&] { return ShownPixels(run.master, kConnectionLeft, kConnectionTop, 132, 16); };
  const auto cardName = [&] {
    return ShownPixels(run.master, kCardNameLeft, kCardNameTop, kCardNameWidth, kCardNameHeight);
  };

  // Rack 1's first strip: the card row shows its Mic card and the split
  // key. Touches the busy console did not take are given again.
  const auto noSocket = cardName();
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (cardName() != noSocket) return true;
        ClickAt(run.master, kRackOneButtonX, RackButtonY(kSplitRack));
        ClickAt(run.master, SlotStripX(1), kSlotStripY);
        return WaitUntil([&] { return cardName() != noSocket; }, 3s * kSlow);
      },
      30s * kSlow))
      << "no card shown for rack 1's first socket";
  // The card splits are in the sharing view.
  const auto views = [&] { return ShownPixels(run.master, kViewsLeft, kViewsTop, kViewsWidth, kViewsHeight); };
  ASSERT_TRUE(ClickUntilChanged(run.master, views, kSplitsKeyX, kViewKeyY)) << "the sharing view does not show";
  const size_t beforeSplit = run.engine.ReceivedCount();
  ASSERT_TRUE(PressAndAnswerYes(run, kSplitX, kSplitY, 3)) << "no three-line question before the split"
                                                           << programtest::ShownWindowsText();
  EXPECT_TRUE(WaitUntil(
      [&] {
        return HeardSince(run, beforeSplit, [](const enginesim::SimMessage& m) {
          return m.ID() == kSlotStateID && m.Band() == kSplitPort && m.Channel() == 0 && m.Data(0) == 1;
        });
      },
      10s * kSlow))
      << "the engine hears no split of rack 1's first card pair";
  ASSERT_TRUE(ClickUntilChanged(run.master, views, kSplitsCloseX, kSplitsCloseY))
      << "the sharing view's CLOSE does not bring the cards back";

  // Rack 1, still selected, moved onto MADI 2 with its connection list.
  std::vector<uint32_t> onMADI1;
  ASSERT_TRUE(programtest::AreaSettles(connection, onMADI1));
  const auto list = [&] { return ShownPixels(run.master, 870, kPanelTop + 236, 140, 30); };
  ASSERT_TRUE(ClickUntilChanged(run.master, list, kConnectionButtonX, kConnectionButtonY))
      << "the connection list does not open";
  std::vector<uint32_t> open;
  ASSERT_TRUE(programtest::AreaSettles(list, open));
  const size_t beforeMove = run.engine.ReceivedCount();
  ASSERT_TRUE(ClickAt(run.master, kMADI2EntryX, kMADI2EntryY));
  const auto modeHeard = [&] {
    return HeardSince(run, beforeMove, [](const enginesim::SimMessage& m) {
      return m.ID() == kChannelModeID && m.Band() == kMADI2Port && m.Data(0) == ::kStageRackChannelMode;
    });
  };
  EXPECT_TRUE(WaitUntil([&] { return modeHeard() && connection() != onMADI1; }, 10s * kSlow))
      << (modeHeard() ? "the panel names the old port" : "the engine hears no channel mode on MADI 2");
  // Rack 2, then its TDIF card's strip: the TDIF rows show. "20 bit" on
  // the card at 16 bit and no skew: the engine hears 20 bit and no skew;
  // "+80ns" then: 20 bit still and +80 ns.
  ASSERT_TRUE(ClickUntilChanged(run.master, connection, kRackOneButtonX, RackButtonY(kTdifRack))) << "rack 2 does not show";
  const auto tdifRows = [&] { return ShownPixels(run.master, 866, kPanelTop + 484, 154, 52); };
  std::vector<uint32_t> noTdif;
  ASSERT_TRUE(programtest::AreaSettles(tdifRows, noTdif));
  ASSERT_TRUE(ClickUntilChanged(run.master, tdifRows, SlotStripX(kTdifSlot), kSlotStripY)) << "no TDIF rows";
  // The last word length and skew the engine heard for the card since
  // `from`, -1 where none.
  const auto tdifHeard = [&](size_t from, int word, int skew) {
    int lastWord = -1, lastSkew = -1;
    const auto got = run.engine.Received();
    for (size_t i = from; i < got.size(); ++i) {
      const enginesim::SimMessage& m = got[i];
      if (m.Band() != kTdifPort || m.Channel() != (kTdifSlot - 1) * 8) continue;
      if (m.ID() == kTdifWordID) lastWord = int(m.Data(0));
      if (m.ID() == kTdifSkewID) lastSkew = int(m.Data(0));
    }
    return lastWord == word && lastSkew == skew;
  };
  const auto pressUntilHeard = [&](int x, int y, int word, int skew) {
    const size_t from = run.engine.ReceivedCount();
    const auto key = [&] { return ShownPixels(run.master, x - 12, y - 5, 24, 10); };
    const auto keyUp = key();
    return WaitUntil(
        [&] {
          if (key() == keyUp) ClickAt(run.master, x, y);
          return WaitUntil([&] { return tdifHeard(from, word, skew); }, 3s * kSlow);
        },
        30s * kSlow);
  };
  EXPECT_TRUE(pressUntilHeard(kTwentyBitX, kTwentyBitY, 1, 2)) << "the engine hears no 20 bit with no skew";
  EXPECT_TRUE(pressUntilHeard(kPlus80nsX, kPlus80nsY, 1, 3)) << "the engine hears no +80 ns with 20 bit";

  // The MADI card rack: its "smux" reaches the card, for both its ports.
  ASSERT_TRUE(ClickUntilChanged(run.master, connection, kRackOneButtonX, RackButtonY(kMADICardRack)))
      << "the MADI card rack does not show";
  const size_t beforeSmux = madiCard.Received().size();
  const auto smuxSent = [&] {
    bool port[2] = {false, false};
    const auto got = madiCard.Received();
    for (size_t i = beforeSmux; i < got.size(); ++i) {
      const auto& p = got[i].Payload;
      if (p.size() >= 3 && p[0] == kMADISMUXMessage && p[1] < 2 && p[2] == 1) port[p[1]] = true;
    }
    return port[0] && port[1];
  };
  EXPECT_TRUE(WaitUntil(
      [&] {
        ClickAt(run.master, kSmuxX, kSmuxY);
        return WaitUntil(smuxSent, 3s * kSlow);
      },
      30s * kSlow))
      << "the MADI card hears no smux\n" << run.Log();

  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
