// The system status panel as the program opens it: its rows for this
// console, the levels the once-a-second check gives, the columns of the
// connected consoles, a touch that opens the Diagnostics panel, and the
// option that closes and opens it.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/MenuCommands.h"
#include "console/SystemStatusForm.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreRing.h"
#include "links/io/SystemStatus.h"
#include "support/SystemStatusSeams.h"
#include "links/metering/LinkHooks.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "support/ReferenceImage.h"
#include "support/MasterFormWorld.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace {

using namespace statusitem;

class StatusPanelWorld : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    SystemStatusSources.DiskTotal = [] { return int64_t(1000); };
    SystemStatusSources.DiskFree = [this] { return freeBytes; };
    SystemStatusSources.MemoryLoad = [] { return 20; };
  }
  void TearDown() override {
    MasterFormWorld::TearDown();
    SystemStatusSources = tSystemStatusSources();
  }
  void Reset() override {
    ResetRunState();
    MessageProc = nullptr;
    ResetSystemStatus();
  }
  // A windowed console without an engine, started as the program starts it.
  TMasterForm& Start() {
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = true;
    MessageProc = [](const std::string&) {};
    form->InitialiseConsole();
    return *form;
  }
  // One second of the repeat timer: one status check.
  void OneSecond() {
    for (int i = 0; i < 10; ++i) form->RepeatTimerEvent();
  }
  int64_t freeBytes = 500;
};

TEST_F(StatusPanelWorld, ThePanelOpensAtStartWithTheRowsOfThisConsole) {
  Start();
  ASSERT_NE(SystemStatusForm, nullptr);
  EXPECT_EQ(SystemStatusForm->Owner(), form.get());
  // No "cpu" row on this console type, both loops, no plug-in server link.
  EXPECT_EQ(SystemStatusForm->Items(), (std::vector<int>{PowerSupplies, Computer, AudioEngine, LocalIO, MADIDevices,
                                                          KCICards, OptoDevices, OptoLoop1, OptoLoop2, Surfaces,
                                                          Timecode, Ethernet, Klang}));
  EXPECT_EQ(SystemStatusForm->Left() + SystemStatusForm->Width(), 1024);
  EXPECT_EQ(SystemStatusForm->Top() + SystemStatusForm->Height(), 766);
  EXPECT_EQ(SystemStatusForm->Height(), 40 + 13 * 18 + 6) << "the height follows the rows";
  // The rows are fixed when the panel is made: loop 2 alone, and the
  // plug-in server link in use.
  ShowSystemStatusForm(false);
  sys::ProcessMessages();
  const int photons = PhotonsEnabled;
  PhotonsEnabled = 2;
  PluginLinkStatus.InUse = true;
  ShowSystemStatusForm(true);
  ASSERT_NE(SystemStatusForm, nullptr);
  EXPECT_EQ(SystemStatusForm->Items(), (std::vector<int>{PowerSupplies, Computer, AudioEngine, LocalIO, MADIDevices,
                                                          KCICards, OptoDevices, OptoLoop2, Surfaces, Timecode,
                                                          Ethernet, Klang, WavesIO, WavesAudio, WavesNetwork}));
  PhotonsEnabled = photons;
}

TEST_F(StatusPanelWorld, TheCheckShowsItsLevelsAndThePeersColumns) {
  Start();
  ASSERT_NE(SystemStatusForm, nullptr);
  OneSecond();
  tIndicator32* computer = SystemStatusForm->Indicator(Computer, 0);
  ASSERT_NE(computer, nullptr);
  EXPECT_EQ(computer->Value(), statuslevel::OK);
  freeBytes = 50;
  OneSecond();
  EXPECT_EQ(computer->Value(), statuslevel::Serious);
  EXPECT_EQ(SystemStatusForm->PeerColumns(), 0);
  // A connected console: its column comes with the next check, unchanged
  // levels or not, titled with its name without blanks.
  std::array<uint8_t, 25> peer{};
  peer[EngineRun - 1] = statuslevel::Fault;
  peer[EngineStart - 1] = statuslevel::OK;
  NetworkLayerHooks.PeerStatusLevels = [&] {
    return std::vector<std::pair<std::string, std::array<uint8_t, 25>>>{{"Tarsine 2", peer}};
  };
  OneSecond();
  ASSERT_EQ(SystemStatusForm->PeerColumns(), 1);
  EXPECT_EQ(SystemStatusForm->Width(), 4 + 104 + 2 * 28 + 6);
  EXPECT_EQ(SystemStatusForm->Left() + SystemStatusForm->Width(), 1024);
  ASSERT_NE(SystemStatusForm->Indicator(AudioEngine, 1), nullptr);
  EXPECT_EQ(SystemStatusForm->Indicator(AudioEngine, 1)->Value(), statuslevel::Fault);
  EXPECT_EQ(SystemStatusForm->Indicator(Computer, 1)->Value(), statuslevel::Unknown);
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(SystemStatusForm->Width(), SystemStatusForm->Height());
  shot.CopyPixels(0, 0, SystemStatusForm->BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/console/reference", "system_status_panel"));
}

TEST_F(StatusPanelWorld, ATouchOnAnIndicatorOpensTheDiagnosticsAtItsPage) {
  Start();
  std::vector<int> pages;
  CommandList->CreateItem(700, 0, "Diagnostics", 0, [&](tCommandList*, uint16_t, int32_t index, const tCommandValue& v, bool) {
    EXPECT_EQ(v.Int, 1);
    pages.push_back(index);
  }, 0, 1);
  auto touch = [&](int item) {
    tIndicator32* i = SystemStatusForm->Indicator(item, 0);
    ASSERT_NE(i, nullptr);
    const int x = i->Left() + 4, y = i->Top() + 4;
    sys::SendMessage(SystemStatusForm->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(x, y));
    sys::SendMessage(SystemStatusForm->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsRelease), ui::TouchPoint(x, y));
  };
  touch(AudioEngine);
  touch(OptoLoop1);
  touch(Timecode);  // no page: nothing opens
  EXPECT_EQ(pages, (std::vector<int>{1, 3}));
}

TEST_F(StatusPanelWorld, TheOptionClosesAndOpensThePanel) {
  Start();
  ASSERT_NE(SystemStatusForm, nullptr);
  CommandList->Execute(600, 50, 0, 0, false);
  sys::ProcessMessages();
  EXPECT_EQ(SystemStatusForm, nullptr);
  EXPECT_FALSE(IniSettings.StatusIndicators);
  // The checks go on without it.
  freeBytes = 50;
  OneSecond();
  EXPECT_EQ(StatusLevel(DiskSpace), statuslevel::Serious);
  CommandList->Execute(600, 50, 0, -1, false);
  ASSERT_NE(SystemStatusForm, nullptr);
  EXPECT_TRUE(IniSettings.StatusIndicators);
  EXPECT_EQ(SystemStatusForm->Indicator(Computer, 0)->Value(), statuslevel::Serious) << "shown as it opens";
  // The alerts option switches the pop-ups: the alert is logged either way.
  std::vector<std::string> warnings;
  ModelConsoleHooks.ShowWarning = [&](const std::string& t, int, std::function<void()>) { warnings.push_back(t); };
  CommandList->Execute(600, 51, 0, 0, false);
  EXPECT_FALSE(IniSettings.StatusAlerts);
  freeBytes = 500;
  OneSecond();
  freeBytes = 50;
  OneSecond();
  EXPECT_TRUE(warnings.empty());
  CommandList->Execute(600, 51, 0, -1, false);
  freeBytes = 500;
  OneSecond();
  freeBytes = 50;
  OneSecond();
  EXPECT_EQ(warnings.size(), 1u);
  ModelConsoleHooks.ShowWarning = nullptr;
}

// The panel is dragged by a label or its background and stays inside the
// main screen, below its menu bar.
TEST_F(StatusPanelWorld, ThePanelIsDraggedByALabelAndKeptOnTheScreen) {
  Start();
  ASSERT_NE(SystemStatusForm, nullptr);
  auto touch = [](int state, int x, int y) {
    sys::SendMessage(SystemStatusForm->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y));
  };
  const int left = SystemStatusForm->Left(), top = SystemStatusForm->Top();
  // The first row's label.
  touch(ui::tsTouch, 20, 45);
  EXPECT_TRUE(SystemStatusForm->TouchMoving);
  touch(ui::tsMove, 20 - 300, 45 - 100);
  touch(ui::tsRelease, 20 - 300, 45 - 100);
  EXPECT_FALSE(SystemStatusForm->TouchMoving);
  EXPECT_EQ(SystemStatusForm->Left(), left - 300);
  EXPECT_EQ(SystemStatusForm->Top(), top - 100);
  EXPECT_EQ(SystemStatusForm->IniParameter, 0) << "on the main screen";
  // Far up: it stops under the menu bar; a touch on an indicator does not drag.
  touch(ui::tsTouch, 2, SystemStatusForm->Height() - 3);
  touch(ui::tsMove, 2, -2000);
  touch(ui::tsRelease, 2, -2000);
  EXPECT_EQ(SystemStatusForm->Top(), 33);
  tIndicator32* i = SystemStatusForm->Indicator(Klang, 0);
  const int l = SystemStatusForm->Left();
  touch(ui::tsTouch, i->Left() + 4, i->Top() + 4);
  EXPECT_FALSE(SystemStatusForm->TouchMoving);
  touch(ui::tsMove, i->Left() + 100, i->Top() + 4);
  touch(ui::tsRelease, i->Left() + 100, i->Top() + 4);
  EXPECT_EQ(SystemStatusForm->Left(), l);
}

// The console closes: an engine lock its identity holds on the loops is
// released through the lock command, one per loop in use.
TEST_F(StatusPanelWorld, ClosingReleasesTheEngineLockOfThisConsole) {
  TMasterForm& f = Start();
  std::vector<std::pair<int32_t, int32_t>> locks;
  CommandList->CreateItem(2000, 25, "Lock Optocore engine", 0,
                          [&](tCommandList*, uint16_t, int32_t index, const tCommandValue& v, bool local) {
                            EXPECT_TRUE(local);
                            locks.push_back({index, v.Int});
                          },
                          0, 1);
  ASSERT_EQ(PhotonsEnabled, 3);
  OptocoreLockMask[1] = uint16_t(1u << OwnOptocoreID[0]);
  ExitState = esQuitToWindows;
  EXPECT_TRUE(f.FormClose());
  const int32_t own = OwnOptocoreID[0];
  EXPECT_EQ(locks, (std::vector<std::pair<int32_t, int32_t>>{{own, 0}, {256 + own, 0}}));
  OptocoreLockMask[0] = OptocoreLockMask[1] = 0;
  ExitState = 0;
}

}  // namespace
