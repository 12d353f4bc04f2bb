// The meter bridges in the normal run: the console with its surfaces puts
// a bridge above each bay, on the monitors its arrangement names; the
// shown bank's meter forms are there from the start, and a bank key
// pressed on the bay's board brings the other bank's forms up on its
// bridge; the bay's style key shows the layer's six bank rows in small
// forms and back; an over of a channel on a hidden bank row shows on the
// visible strip; a multi unfolded on the bay shows its members. The
// monitors are moved onto the test's display, so that the window system
// shows where each bridge stands and what it draws.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/ModuleSupport.h"
#include "screens/monitoring/GroupToGroup.h"
#include "support/ConsoleFixture.h"
#include "surface/multis/MultiCommands.h"

namespace {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// Where the bridges stand on the test's display: clear of each other.
constexpr int kBridge1Left = 0, kBridge1Top = 0;
constexpr int kBridge2Left = 256, kBridge2Top = 400;
constexpr const char* kBridge1Title = "Tarsine5 MeterBridge 1";
constexpr const char* kBridge2Title = "Tarsine5 MeterBridge 2";
constexpr const char* kMonitors = "Bridge 1=0,0,1024,768;Bridge 2=256,400,1024,768";
// The first strip's meter form: at the bridge's left, from the bridge top
// (15) down its 332 pixels; its number and name at its foot (the meters
// above move with the engine's levels, the names only with the bank).
constexpr int kStripTop = 15, kStripWidth = 86, kStripHeight = 332;
constexpr int kNamesTop = 300, kNamesHeight = 30;
// Bay 1's board on the simulator, and its second bank row key.
constexpr int kBay1Board = 1, kSecondRowKey = 14;

// The bridge's first strip as the display shows it, the bridge raised
// first: the bays' screens lie on the same part of the test's display.
std::vector<uint32_t> FirstStrip(const ShownForm& Bridge, const char* Title) {
  ui::WindowSystemRaiseTitled(Title);
  return ui::WindowSystemScreenPixels(gfx::Bounds(Bridge.X(0), Bridge.Y(kStripTop), kStripWidth, kStripHeight));
}
std::vector<uint32_t> FirstStripNames(const ShownForm& Bridge, const char* Title) {
  ui::WindowSystemRaiseTitled(Title);
  return ui::WindowSystemScreenPixels(
      gfx::Bounds(Bridge.X(0), Bridge.Y(kStripTop + kNamesTop), kStripWidth, kNamesHeight));
}

// A form drawn there: more than the bridge's black.
bool Drawn(const std::vector<uint32_t>& Pixels) {
  std::set<uint32_t> colours(Pixels.begin(), Pixels.end());
  return colours.size() > 2;
}

}  // namespace

TEST(MeterBridgeProgram, TwoBridgesStandOnTheirMonitorsAndFollowTheBankKeys) {
  NormalRun run;
  run.SurfaceCommands = true;
  run.Environment.push_back({"TARSINE_MONITORS", kMonitors});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ShownForm bridge1, bridge2;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kBridge1Title, 1024, 0, 0, bridge1); },
                        10s * programtest::kSlow))
      << programtest::ShownWindowsText();
  ASSERT_TRUE(programtest::FindShownForm(kBridge2Title, 1024, 0, 0, bridge2)) << programtest::ShownWindowsText();
  EXPECT_EQ(bridge1.Place.Left, kBridge1Left);
  EXPECT_EQ(bridge1.Place.Top, kBridge1Top);
  EXPECT_EQ(bridge2.Place.Left, kBridge2Left);
  EXPECT_EQ(bridge2.Place.Top, kBridge2Top);
  EXPECT_EQ(bridge1.Place.Width(), 1024);

  // The shown bank's forms are there.
  ASSERT_TRUE(WaitUntil([&] { return Drawn(FirstStrip(bridge1, kBridge1Title)); }, 10s * programtest::kSlow))
      << "bridge 1 shows no meter form on its first strip";
  // Its names settled (the names are shown as the console's first
  // changes are serviced).
  std::vector<uint32_t> before;
  ASSERT_TRUE(WaitUntil(
      [&] {
        before = FirstStripNames(bridge1, kBridge1Title);
        std::this_thread::sleep_for(500ms);
        return Drawn(before) && FirstStripNames(bridge1, kBridge1Title) == before;
      },
      10s * programtest::kSlow))
      << "bridge 1's first strip names no channel";

  // The second bank key of bay 1's board: its bridge shows that bank.
  // A key the busy console did not take is pressed again, but only after
  // the first press has had time to show: a late first press followed by
  // a second builds the bank's forms twice, and the strip is caught bare
  // between them.
  const std::string key = "key " + std::to_string(kBay1Board) + " " + std::to_string(kSecondRowKey);
  ASSERT_TRUE(WaitUntil(
      [&] {
        EXPECT_EQ(run.SurfaceCommand(key), "ok");
        return WaitUntil([&] { return FirstStripNames(bridge1, kBridge1Title) != before; }, 10s * programtest::kSlow);
      },
      30s * programtest::kSlow))
      << "the bank key changed nothing on bridge 1\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return Drawn(FirstStripNames(bridge1, kBridge1Title)); }, 10s * programtest::kSlow))
      << "bridge 1's first strip names no channel of the second bank";
}

namespace {

// The session the console starts from, written by a console of sixteen
// inputs built here and shaped by the test.
void WriteBridgeSession(const std::string& Home, const std::function<void()>& Shape) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  InstallGroupToGroupSources();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.nInputs[0] = 16;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  Shape();
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

// The bank of a bay's bank row on its first layer, made when the row has
// none.
tChannelBankRec* FirstLayerBank(int Bay, int Row) {
  int16_t& slot = ConsoleLayout.Section(Bay).BankSlots[0][size_t(Row - 1)];
  if (slot < 0 || !ChannelBanks->Bank(slot)) {
    tChannelBankRec* bank = ChannelBanks->CreateBank(nullptr);
    for (int i = 0; i < ChannelBanks->Count(); ++i)
      if (ChannelBanks->Bank(i) == bank) slot = int16_t(i);
  }
  return ChannelBanks->Bank(slot);
}

// The console started from its startup session.
void StartFromStartupSession(NormalRun& run) {
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n";
}

}  // namespace

namespace {

// The bay's bridge style key, and the small forms' rows: 55 apart from one
// below the bridge top, each with its mute key at its left, 26 down.
constexpr int kStyleKey = 115;
constexpr int kSmallRowPitch = 55, kSmallKeyLeft = 3, kSmallKeyTop = 1 + 27, kSmallKeyWidth = 12,
              kSmallKeyHeight = 8;

// Whether the strip's form of a bank row in the small style shows its keys
// there: nearly all of the mute key's face is lit, where the full form has
// only its black or a name.
bool SmallRowShown(const ShownForm& Bridge, int Row) {
  ui::WindowSystemRaiseTitled(kBridge1Title);
  const std::vector<uint32_t> key = ui::WindowSystemScreenPixels(
      gfx::Bounds(Bridge.X(kSmallKeyLeft), Bridge.Y(kStripTop + kSmallKeyTop + (Row - 1) * kSmallRowPitch),
                  kSmallKeyWidth, kSmallKeyHeight));
  size_t lit = 0;
  for (uint32_t p : key) lit += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 30;
  return !key.empty() && lit * 10 >= key.size() * 8;
}
bool SixSmallRowsShown(const ShownForm& Bridge) {
  for (int row = 1; row <= 6; ++row)
    if (!SmallRowShown(Bridge, row)) return false;
  return true;
}

}  // namespace

// The bridge style key of bay 1's board shows the layer's six bank rows
// in small forms on the bay's bridge, and pressed again the full forms of
// the shown bank.
TEST(MeterBridgeProgram, TheStyleKeyShowsTheLayersSixRowsSmallAndBack) {
  NormalRun run;
  run.SurfaceCommands = true;
  run.Environment.push_back({"TARSINE_MONITORS", kMonitors});
  // Every bank row of bay 1's first layer holds an input on its first strip
  // (an empty place has no small form).
  StartFromStartupSession(run);
  ASSERT_NO_FATAL_FAILURE(WriteBridgeSession(run.Home(), [] {
    for (int row = 1; row <= 6; ++row) {
      tChannelBankRec* bank = FirstLayerBank(1, row);
      ASSERT_NE(bank, nullptr) << row;
      bank->ChannelIDs[0] = uint16_t(0x100 + row - 1);
    }
  }));
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ShownForm bridge1;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kBridge1Title, 1024, 0, 0, bridge1); },
                        10s * programtest::kSlow))
      << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil([&] { return Drawn(FirstStrip(bridge1, kBridge1Title)); }, 10s * programtest::kSlow))
      << "bridge 1 shows no meter form on its first strip";
  EXPECT_FALSE(SmallRowShown(bridge1, 1)) << "the full style shows a small form";

  // A key the busy console did not take is pressed again, but only after
  // the first press has had time to show: a late first press and a second
  // would flip the style twice.
  const std::string key = "key " + std::to_string(kBay1Board) + " " + std::to_string(kStyleKey);
  ASSERT_TRUE(WaitUntil(
      [&] {
        EXPECT_EQ(run.SurfaceCommand(key), "ok");
        return WaitUntil([&] { return SixSmallRowsShown(bridge1); }, 10s * programtest::kSlow);
      },
      30s * programtest::kSlow))
      << "the style key showed no six small rows on bridge 1\n" << run.Log();

  // Back to the full style: the shown bank's names at the strip's foot,
  // the small rows gone.
  EXPECT_EQ(run.SurfaceCommand(key), "ok");
  EXPECT_TRUE(WaitUntil([&] { return !SmallRowShown(bridge1, 1) && !SmallRowShown(bridge1, 3); },
                        10s * programtest::kSlow))
      << "the style key pressed again left the small rows\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return Drawn(FirstStripNames(bridge1, kBridge1Title)); }, 10s * programtest::kSlow))
      << "bridge 1's first strip names no channel in the full style again";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The local IO on the engine, and the output socket the aux's left leg
// feeds.
constexpr int kOverLocalIOPort = 11, kOverAuxSocket = 0;
// Every meter the engine may number.
constexpr uint32_t kHeldMeters = 4096;
// The over report of hidden forms: red text at the top of the visible
// form.
constexpr int kOverReportLeft = 2, kOverReportTop = 4, kOverReportWidth = 82, kOverReportHeight = 11;

// Red text on the first strip's over report, the bridge raised first.
bool OverReported(const ShownForm& Bridge) {
  ui::WindowSystemRaiseTitled(kBridge1Title);
  const std::vector<uint32_t> report = ui::WindowSystemScreenPixels(
      gfx::Bounds(Bridge.X(kOverReportLeft), Bridge.Y(kStripTop + kOverReportTop), kOverReportWidth,
                  kOverReportHeight));
  for (uint32_t p : report)
    if (((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40) return true;
  return false;
}

}  // namespace

// An over of the aux on bay 1's hidden second bank row shows on the first
// strip of the shown row, and goes when the over goes.
TEST(MeterBridgeProgram, AnOverOnAHiddenBanksFormShowsOnTheVisibleStrip) {
  NormalRun run;
  run.Environment.push_back({"TARSINE_MONITORS", kMonitors});
  // Bay 1's second bank row (hidden while the first is shown) starts with
  // a stereo aux routed to the local IO's first two output sockets.
  StartFromStartupSession(run);
  ASSERT_NO_FATAL_FAILURE(WriteBridgeSession(run.Home(), [] {
    tChannel* aux = nullptr;
    const tGroup* auxes = tConsole::FindGroup(cgAuxOutputs);
    for (int i = 0; auxes && i < int(auxes->Count()) && !aux; ++i)
      if (auxes->Channel(i)->StereoMode() == 2) aux = auxes->Channel(i);
    ASSERT_NE(aux, nullptr);
    tModule* output = aux->FindFirstModule(mtOutputRouting);
    ASSERT_NE(output, nullptr);
    tController* route = output->FindController(0, ci::Route);
    ASSERT_NE(route, nullptr);
    route->SetFromSurfaceNow(false, modsupport::RouteValue(int32_t(uint32_t(cgRackOutputs) << 24)));
    FirstLayerBank(1, 2)->ChannelIDs[0] = aux->ID();
  }));
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ShownForm bridge1;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kBridge1Title, 1024, 0, 0, bridge1); },
                        10s * programtest::kSlow))
      << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil([&] { return Drawn(FirstStrip(bridge1, kBridge1Title)); }, 10s * programtest::kSlow))
      << "bridge 1 shows no meter form on its first strip";
  EXPECT_FALSE(OverReported(bridge1)) << "an over reported before any";

  // The engine's meters held still, as their blocks would carry the
  // sockets' overs with them. The over may come before the hidden row's
  // form is made in idle time, or after; it is told again while the console
  // may not have met the engine yet.
  for (uint32_t m = 0; m < kHeldMeters; ++m) run.engine.SetMeterValue(m, 0);
  ASSERT_TRUE(WaitUntil(
      [&] {
        run.engine.SendOver(true, kOverLocalIOPort, kOverAuxSocket, 1);
        return WaitUntil([&] { return OverReported(bridge1); }, 5s * programtest::kSlow);
      },
      60s * programtest::kSlow))
      << "the hidden aux's over shows nothing on the visible strip\n" << run.Log();
  run.engine.SendOver(true, kOverLocalIOPort, kOverAuxSocket, 0);
  EXPECT_TRUE(WaitUntil([&] { return !OverReported(bridge1); }, 10s * programtest::kSlow))
      << "the over report stays after the over went\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

constexpr int32_t kMultiID = 0x1200;
// The multi strip's UNFOLD key on the bay's screen: in its group frame,
// 553 down the strip, the key 92 into the frame.
constexpr int kUnfoldKeyX = programtest::BayStripLeft(1) + 2 + 40, kUnfoldKeyY = 553 + 92 + 11;

// A strip's number and name at its foot on bridge 1.
std::vector<uint32_t> StripNames(const ShownForm& Bridge, int Strip) {
  ui::WindowSystemRaiseTitled(kBridge1Title);
  const int left = (Strip - 1) * 85 + (Strip - 1) / 4;
  return ui::WindowSystemScreenPixels(
      gfx::Bounds(Bridge.X(left), Bridge.Y(kStripTop + kNamesTop), kStripWidth, kNamesHeight));
}

}  // namespace

// The UNFOLD key of a multi of two on bay 1's screen: the bridge shows
// blank forms on strips 1 to 5 and the members on strips 6 and 7.
TEST(MeterBridgeProgram, AMultiUnfoldedShowsItsMembersOnTheBridge) {
  NormalRun run;
  run.Environment.push_back({"TARSINE_MONITORS", kMonitors});
  std::ofstream(run.Home() + "/Tarsine5.ini")
      << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\nSurfacesUsingLeftButtonTouch=" << (1 << 1) << "\n";
  // A multi of the first two inputs on bay 1's first strip.
  ASSERT_NO_FATAL_FAILURE(WriteBridgeSession(run.Home(), [] {
    CreateMultiChannel(kMultiID, 1, true);
    ASSERT_NE(FindMulti(kMultiID), nullptr);
    for (int k = 0; k < 2; ++k) {
      tChannel* input = TheConsole->FindChannelID(uint16_t(0x100 + k));
      ASSERT_NE(input, nullptr);
      tModule* fader = input->FindModule(mtFader, 0);
      tController* multi = fader ? fader->FindController(0, ci::fader::Multi) : nullptr;
      ASSERT_NE(multi, nullptr);
      multi->SetFromSurfaceNow(false, std::bit_cast<float>(uint32_t(k) << 16 | uint32_t(kMultiID)));
    }
    ProcessQueuedInputs();
    FirstLayerBank(1, 1)->ChannelIDs[0] = uint16_t(kMultiID);
  }));
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, 1, bay));
  ShownForm bridge1;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm(kBridge1Title, 1024, 0, 0, bridge1); },
                        10s * programtest::kSlow))
      << programtest::ShownWindowsText();
  // The multi's form on the first strip, named.
  ASSERT_TRUE(WaitUntil([&] { return Drawn(StripNames(bridge1, 1)); }, 20s * programtest::kSlow))
      << "bridge 1's first strip names no channel\n" << run.Log();
  const std::vector<uint32_t> sixth = StripNames(bridge1, 6);
  const auto unfolded = [&] {
    return !Drawn(StripNames(bridge1, 1)) && !Drawn(StripNames(bridge1, 5)) && Drawn(StripNames(bridge1, 6)) &&
           Drawn(StripNames(bridge1, 7)) && StripNames(bridge1, 6) != sixth && !Drawn(StripNames(bridge1, 8));
  };
  // A key the busy console did not take is pressed again, but only after
  // the first press has had time to show: a second press folds the multi.
  ASSERT_TRUE(WaitUntil(
      [&] {
        ui::WindowSystemRaiseTitled(programtest::BayTitle(1).c_str());
        EXPECT_TRUE(programtest::ClickAt(bay, kUnfoldKeyX, kUnfoldKeyY));
        return WaitUntil(unfolded, 10s * programtest::kSlow);
      },
      30s * programtest::kSlow))
      << "the multi's members do not stand on strips 6 and 7 of bridge 1\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
