// The automatic mic mixer panel in the normal run, the mixer card played by
// the card simulator on the engine host's card-slot UART: the Layout menu's
// "AMM Control" runs 2030/0, which opens the panel over the master screen;
// its "all" key assigns every weight to the touch-turn, and the surface's
// touch-turn rotary then moves the weights, which the card takes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestSeams.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/card/CardSimTransport.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::WaitUntil;

// Rack 4, one of the racks a new console holds, is the mixer card in card
// slot 0 (engine port 32).
constexpr int kAMMRack = 4;
constexpr uint8_t kAMMCardType = 33, kAMMWeightMessage = 70;
constexpr uint8_t kAMMGroup = 171, kAMMGroupActive = 179;
// The Layout key (its menu panel 87 wide from x 170 under the key row) and
// its "AMM Control" row, the seventh shown.
constexpr int kLayoutKeyX = 213, kLayoutKeyY = 16;
constexpr int kAMMRowX = 213, kAMMRowY = 33 + 200 + 16;
// The panel stands at the bottom of the master screen, 734 high; its "all"
// key, 56 by 24, is at (68, 626) of the panel.
constexpr int kPanelTop = 768 - 734;
constexpr int kAllKeyX = 68 + 28, kAllKeyY = kPanelTop + 626 + 12;
// Socket 2 is in group A, whose master is active: the card shares the
// group's gain among its channels. Its strip, the third, stands at (128,
// 24) of the panel, its share meter 5 by 84 at (46, 44) of the strip (the
// meter's one lit column falls on a column the scaled screen shows).
constexpr int kGroupedSocket = 2;
constexpr int kShareMeterLeft = 128 + 46, kShareMeterTop = kPanelTop + 24 + 44, kShareMeterWidth = 6,
              kShareMeterHeight = 84;

// Insert B of the first input sends into the card's first AMM channel and
// takes its return from it, when asked; else one socket is in group A,
// its master active.
void WriteAMMSession(const std::string& Home, bool InsertFirstInput = false) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  tRackRec& r = RackTable[kAMMRack];
  r.RackType = 53;
  r.EnginePort = 32;
  r.PortType = 5;
  r.PortNumber = 0;
  r.ConnectState = RackConnect::FullControl;
  for (int s = 1; s <= kRackSlots; ++s) r.Slots[s][0] = 53;
  if (InsertFirstInput) ConsoleRec.nInputs[0] = 8;
  {
    // The mixer rack stays through the build.
    tKeepTestRacks keepRacks;
    new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  }
  TheConsole->CreateModules();
  ASSERT_NE(tConsole::FindGroup(uint8_t(RackInputSocketGroup(kAMMRack))), nullptr);
  if (!InsertFirstInput) {
    const auto inputs = uint8_t(RackInputSocketGroup(kAMMRack)), outputs = uint8_t(RackOutputSocketGroup(kAMMRack));
    const struct {
      tControlID id;
      float value;
    } sets[] = {{tControlID(kAMMGroupActive, mtOutputSocket, 0, 0, outputs), 1},
                {tControlID(kAMMGroup, mtInputSocket, 0, kGroupedSocket, inputs), 1}};
    for (const auto& set : sets) {
      tController* c = TheConsole->FindControllerID(set.id);
      ASSERT_NE(c, nullptr);
      c->SetFromSurfaceNow(false, set.value);
    }
  }
  if (InsertFirstInput) {
    tModule* insertB = tConsole::FindGroup(cgInputs1)->Channel(0)->FindModule(mtInsert, 1);
    ASSERT_NE(insertB, nullptr);
    const auto socket = uint32_t(RackInputSocketGroup(kAMMRack) << 8);
    const struct {
      uint8_t parameter;
      float value;
    } sets[] = {{254, BitsFloat(int32_t((socket + 0x3200) << 16))}, {0, BitsFloat(int32_t(socket << 16))}, {2, 1}};
    for (const auto& set : sets) {
      tController* c = insertB->FindController(1, set.parameter);
      ASSERT_NE(c, nullptr);
      c->SetFromSurfaceNow(false, set.value);
    }
  }
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

}  // namespace

TEST(AMMProgram, TheMenuOpensThePanelAndTheTouchTurnMovesAWeightOnTheCard) {
  NormalRun run;
  run.SurfaceCommands = true;
  WriteAMMSession(run.Home());
  cardsim::TCardConfig config;
  config.CardType = kAMMCardType;
  cardsim::TCardSim card(config);
  cardsim::TCardSimPty uart(card);
  // In place of the host's own UART: the card answers there.
  ASSERT_TRUE(uart.Start(run.host.path("/dev/ttymxc0")));
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; },
                        20s * kSlow))
      << run.Log();
  // The card on line takes the weights the console holds.
  ASSERT_TRUE(WaitUntil([&] { return card.CountReceived(kAMMWeightMessage) >= 64; }, 30s * kSlow))
      << card.CountReceived(kAMMWeightMessage) << " weights\n" << run.Log();
  EXPECT_EQ(card.AMMWeight(0), 0.0f);

  const auto before = programtest::Pixels(run.master);
  ASSERT_TRUE(ClickAt(run.master, kLayoutKeyX, kLayoutKeyY));
  ASSERT_TRUE(programtest::WaitChanged(run.master, before, 10s * kSlow)) << "no Layout menu";
  const auto menu = programtest::Pixels(run.master);
  ASSERT_TRUE(ClickAt(run.master, kAMMRowX, kAMMRowY));
  ASSERT_TRUE(programtest::WaitChanged(run.master, menu, 10s * kSlow)) << "no panel\n" << run.Log();

  // "all" assigns every weight to the touch-turn; it acts alike when
  // pressed again, so a press the busy console did not take is made again
  // until a turn of the rotary reaches the card at the last weight (a turn
  // before the press took moves the first strip's weight alone).
  ASSERT_TRUE(WaitUntil(
      [&] {
        ClickAt(run.master, kAllKeyX, kAllKeyY);
        if (run.SurfaceCommand("encoder 0 0 -10") != "ok") return false;
        return WaitUntil([&] { return card.AMMWeight(63) < 0.0f; }, 2s * kSlow);
      },
      60s * kSlow))
      << "the card's last weight stays " << card.AMMWeight(63) << "\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return card.AMMWeight(0) < 0.0f; }, 10s * kSlow)) << "every assigned weight moves";
  EXPECT_LE(card.AMMWeight(0), -3.0f);

  // The grouped socket's strip follows the shares the card sends: a small
  // one lights the meter's foot, none leaves it dark.
  EXPECT_EQ(card.AMMGroup(kGroupedSocket), 1);
  EXPECT_GE(card.AMMShareMetersSent(), 1);
  const auto shareMeter = [&] {
    return programtest::FormArea(run.master, kShareMeterLeft, kShareMeterTop, kShareMeterWidth, kShareMeterHeight);
  };
  card.SendAMMShareMeter(kGroupedSocket, 0);
  std::vector<uint32_t> shown;
  ASSERT_TRUE(programtest::AreaSettles(shareMeter, shown));
  for (const uint8_t share : {uint8_t(60), uint8_t(0)}) {
    const std::vector<uint32_t> was = shown;
    card.SendAMMShareMeter(kGroupedSocket, share);
    EXPECT_TRUE(WaitUntil([&] { return shareMeter() != was; }, 10s * kSlow))
        << "the share meter does not follow the card's share " << int(share) << "\n" << run.Log();
    ASSERT_TRUE(programtest::AreaSettles(shareMeter, shown));
  }
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
  uart.Stop();
}

namespace {

// Bay 1's first strip shows the first input; its insert B section, 85 by
// 27 at (0, 358) of the strip, is touched on its lowest row, below the
// route names. The bay's "Screen" key, 56 by 30 at (3, 424) of its side
// bar, lights while the centre screen shows the bay.
constexpr int kBay = 1;
constexpr int kInsertBX = programtest::BayStripLeft(1) + 20, kInsertBY = 358 + 26;
constexpr int kScreenKeyLeft = tSurfaceForm::kScreenWidth + 3, kScreenKeyTop = 424;
constexpr int kScreenKeyX = kScreenKeyLeft + 28, kScreenKeyY = kScreenKeyTop + 15;
// The panel's close key, 48 by 20 at its top right.
constexpr int kCloseX = 1024 - 50 + 24, kCloseY = kPanelTop + 2 + 10;

}  // namespace

// A touch on the insert of a channel that sends into the mixer card shows
// the card's panel for that channel: the centre screen, which showed the
// bay, goes over to the master screen while the panel is open, and the
// panel's close gives it back to the bay.
TEST(AMMProgram, AnInsertIntoTheCardShowsThePanelAndTheCentreScreenGoesBackToTheBayAfter) {
  NormalRun run;
  programtest::TouchBayWithPointer(run, kBay);
  ASSERT_NO_FATAL_FAILURE(WriteAMMSession(run.Home(), true));
  cardsim::TCardConfig config;
  config.CardType = kAMMCardType;
  cardsim::TCardSim card(config);
  cardsim::TCardSimPty uart(card);
  ASSERT_TRUE(uart.Start(run.host.path("/dev/ttymxc0")));
  programtest::ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  const auto screenKey = [&] { return programtest::FormArea(bay, kScreenKeyLeft + 4, kScreenKeyTop + 4, 48, 22); };
  std::vector<uint32_t> keyOff;
  ASSERT_TRUE(programtest::AreaSettles(screenKey, keyOff));
  // The bay's own key puts its screen on the centre (a press the busy
  // console did not take is made again).
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (screenKey() == keyOff) ClickAt(bay, kScreenKeyX, kScreenKeyY);
        return WaitUntil([&] { return screenKey() != keyOff; }, 3s * kSlow);
      },
      30s * kSlow))
      << "the bay's Screen key does not light";
  const auto keyOn = screenKey();
  const auto panelArea = [&] { return programtest::FormArea(run.master, 0, kPanelTop + 24, 1024, 300); };
  const auto noPanel = panelArea();
  // The first touch on the section makes the strip the assigned one, the
  // next opens what lies behind its insert.
  ASSERT_TRUE(programtest::ClickUntil(bay, kInsertBX, kInsertBY, [&] { return screenKey() == keyOff; }))
      << "the centre screen stays with the bay\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(panelArea(), noPanel) > noPanel.size() / 4; }, 10s * kSlow))
      << "no mixer panel on the master screen";
  // The panel's close key: the bay has the centre screen again.
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (screenKey() != keyOn) ClickAt(run.master, kCloseX, kCloseY);
        return WaitUntil([&] { return screenKey() == keyOn; }, 3s * kSlow);
      },
      30s * kSlow))
      << "the bay does not get the centre screen back\n" << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
  uart.Stop();
}
