// The session status bar as the main form makes it at start: its texts,
// labels written only when they change, the refresh of every tick and every
// other tick, the first audio-sync write, the title edited on the bar, and
// dragging and docking on the master screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/SessionStatus.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/modules/SoloModule.h"
#include "core/engine/EngineHooks.h"
#include "links/metering/LinkHooks.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

class StatusBar : public consoletest::MasterFormWorld {
protected:
  void Reset() override {
    ResetRunState();
    LinkNetworkHooks = {};
    OperatorLockHooks = {};
    MirrorConnected = false;
    UnsavedMarker = false;
    ConsoleOptions = tConsoleOptionsRec();
    photons_ = PhotonsEnabled;
    PhotonsEnabled = 0;
  }
  void TearDown() override {
    PhotonsEnabled = photons_;
    MasterFormWorld::TearDown();
  }
  // A windowed console without an engine, started as the program starts it.
  TSessionStatusForm& Start() {
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = true;
    MessageProc = [](const std::string&) {};
    form->InitialiseConsole();
    EXPECT_NE(SessionStatusForm, nullptr);
    return *SessionStatusForm;
  }
  int photons_ = 0;
};

}  // namespace

TEST_F(StatusBar, TheBarIsMadeAtStartOnTheMasterScreenUnderItsWindows) {
  TSessionStatusForm& b = Start();
  EXPECT_EQ(b.Owner(), form.get());
  EXPECT_EQ(b.Parent(), form.get());
  EXPECT_EQ(b.Width(), 617);
  EXPECT_EQ(b.Height(), 78);
  EXPECT_EQ(b.Left(), 0);
  EXPECT_EQ(b.Top(), 33) << "never over the top strip of the master screen";
  EXPECT_EQ(form->Controls(0), &b) << "under the other windows of the master screen";
  EXPECT_FALSE(b.MixLoadedLabel->Visible()) << "no dynamic automation";
  EXPECT_EQ(b.SessionFileLabel->Width(), 360);
}

TEST_F(StatusBar, TheStatusTextFollowsTheNetworkRole) {
  TSessionStatusForm& b = Start();
  bool master = true, connected = false;
  LinkNetworkHooks.AudioMaster = [&] { return master; };
  const struct {
    int offline;
    bool network, master, connected, mirrored, marker;
    const char* text;
  } cases[] = {
      {-1, false, true, false, false, false, ""},
      {0, true, true, true, false, false, "MASTER CONNECTED"},
      {0, true, false, false, false, false, "STANDBY "},
      {0, true, true, true, true, true, "MASTER MIRRORED *"},
      {0, false, true, true, true, true, "MASTER "},
  };
  for (const auto& c : cases) {
    OfflineMode = c.offline;
    IniSettings.Network = c.network;
    master = c.master;
    connected = c.connected;
    MirrorConnected = c.mirrored;
    UnsavedMarker = c.marker;
    NetworkLayerHooks.PeerConnected = [&] { return connected; };
    b.UpdateConsoleStatus();
    EXPECT_EQ(b.StatusLabel->Caption(), c.text);
  }
  OfflineMode = 0;
}

TEST_F(StatusBar, TheFileShowsTheUnsavedMarkUntilSaved) {
  TSessionStatusForm& b = Start();
  ::SessionFileName = dir.file("Projects/show.ses");
  SetSessionChanged(false);
  b.GetValues();
  EXPECT_EQ(b.SessionFileLabel->Caption(), dir.file("Projects/show.ses"));
  SetSessionChanged(true);
  b.GetValues();
  EXPECT_EQ(b.SessionFileLabel->Caption(), dir.file("Projects/show.ses *"));
  // A save through the registry clears it.
  CommandList->Execute(421, 0, 0, tCommandValue::OfText(dir.file("Projects/show.ses")), true);
  ASSERT_TRUE(FinishFileSave(true));
  b.GetValues();
  EXPECT_EQ(b.SessionFileLabel->Caption(), dir.file("Projects/show.ses"));
}

// Made once and kept for the whole run: a session load, which closes the
// session's panels, leaves the bar on the master screen.
TEST_F(StatusBar, TheBarStaysThroughASessionLoad) {
  TSessionStatusForm& b = Start();
  const std::string file = dir.file("Projects/show.ses");
  CommandList->Execute(421, 0, 0, tCommandValue::OfText(file), true);
  ASSERT_TRUE(FinishFileSave(true));
  CommandList->Execute(411, 0, 0, tCommandValue::OfText(file), true);
  ASSERT_TRUE(sys::RunUntil([&] { return SessionFileName == file && !StartConsoleRunning; }, 5000));
  ASSERT_EQ(SessionStatusForm, &b) << "the load took the bar";
  EXPECT_TRUE(b.Visible());
  EXPECT_EQ(b.Parent(), form.get());
  b.GetValues();
  EXPECT_EQ(b.SessionFileLabel->Caption(), file);
}

TEST_F(StatusBar, LabelsAreWrittenOnlyWhenTheirTextChanges) {
  TSessionStatusForm& b = Start();
  b.GetValues();
  const int writes = b.LabelWrites;
  b.GetValues();
  EXPECT_EQ(b.LabelWrites, writes) << "nothing changed, nothing written";
  ConsoleRec.FrameRateIndex = 2;
  ConsoleRec.TimecodeSource = 2;
  b.GetValues();
  EXPECT_EQ(b.LabelWrites, writes + 1);
  EXPECT_EQ(b.TimecodeLabel->Caption(), "25 fps SMPTE");
}

TEST_F(StatusBar, TheClockTicksEverySecondAndTheRestEveryOther) {
  TSessionStatusForm& b = Start();
  b.UpdateAll = false;
  SessionState.SessionName = "Matinee";
  b.TimerTimer();
  EXPECT_NE(b.SessionTitleLabel->Caption(), "Matinee") << "the first tick only shows the time";
  EXPECT_FALSE(b.DateTimeLabel->Caption().empty());
  b.TimerTimer();
  EXPECT_EQ(b.SessionTitleLabel->Caption(), "Matinee") << "every other tick refreshes everything";
  // Asked for right after a refresh: it comes with the next tick.
  SessionState.SessionName = "Evening";
  b.UpdateAll = true;
  b.TimerTimer();
  EXPECT_EQ(b.SessionTitleLabel->Caption(), "Evening");
}

TEST_F(StatusBar, AudioSyncIsWrittenFirstAndThenOnlyOnAChange) {
  TSessionStatusForm& b = Start();
  OfflineMode = -1;
  ConsoleRec.SampleFrequency = 48000;
  b.LastSyncSource = -1;
  b.AudioSyncLabel->SetCaption("");
  b.UpdateAudioSync();
  EXPECT_EQ(b.AudioSyncLabel->Caption(), "48.0kHz MASTER") << "the first update always writes";
  b.AudioSyncLabel->SetCaption("scribbled");
  b.UpdateAudioSync();
  EXPECT_EQ(b.AudioSyncLabel->Caption(), "scribbled") << "nothing changed: not written";
  ConsoleOptions.BackupSyncSource = 12;
  ConsoleOptions.AudioSyncToBackup = true;
  b.UpdateAudioSync();
  EXPECT_EQ(b.AudioSyncLabel->Caption(), "48.0kHz WORD CLOCK");
  EXPECT_EQ(b.AudioSyncLabel->Color(), gfx::TColor(8117990)) << "the backup source in use is marked";
  OfflineMode = 0;
}

TEST_F(StatusBar, SecurityAndSoloTexts) {
  TSessionStatusForm& b = Start();
  int lock = lsLive;
  OperatorLockHooks.SecurityState = [&] { return lock; };
  const std::pair<int, const char*> locks[] = {{lsLive, "SECURE LIVE"}, {lsUnattended, "LOCKED"}, {lsSetup, ""}};
  for (const auto& [mode, text] : locks) {
    lock = mode;
    b.UpdateSecurityMode();
    EXPECT_EQ(b.SecurityLabel->Caption(), text);
  }
  // Both OmniSolo switches on, where the console has both solo busses.
  tSoloModule* solo[2] = {nullptr, nullptr};
  for (int n = 1; n <= 2; ++n)
    if (tChannel* ch = TheConsole->FindChannel(cgSolo, uint16_t(n)))
      for (int32_t i = 0; i < ch->Count(); ++i)
        if (auto* m = dynamic_cast<tSoloModule*>(ch->Module(i))) solo[n - 1] = m;
  if (!solo[0] || !solo[1] || !solo[0]->OmniSoloOnControl || !solo[1]->OmniSoloOnControl)
    GTEST_SKIP() << "this console type has no two solo busses";
  solo[0]->OmniSoloOnControl->OutputValue = 1;
  solo[1]->OmniSoloOnControl->OutputValue = 1;
  b.UpdateSoloMode();
  EXPECT_EQ(b.OmniSoloLabel->Caption(), " OMNI SOLO 1+2 ");
  EXPECT_TRUE(b.OmniSoloLabel->Visible());
  solo[0]->OmniSoloOnControl->OutputValue = 0;
  solo[1]->OmniSoloOnControl->OutputValue = 0;
  b.UpdateSoloMode();
  EXPECT_FALSE(b.OmniSoloLabel->Visible());
}

TEST_F(StatusBar, ATitleEditedOnTheBarBecomesTheSessionsTitle) {
  TSessionStatusForm& b = Start();
  std::vector<std::string> sent;
  MirrorConnected = true;
  NetworkLayerHooks.PeerConnected = [] { return true; };
  NetworkLayerHooks.SendCommandString = [&](uint16_t id, uint16_t, int32_t, const std::string& t) {
    sent.push_back(std::to_string(id) + " " + t);
  };
  b.SessionTitleLabel->SetCaption("Late show");
  b.SessionTitleLabel->OnChange(b.SessionTitleLabel);
  EXPECT_EQ(SessionState.SessionName, "Late show");
  EXPECT_EQ(sent, (std::vector<std::string>{"145 Late show"}));
}

TEST_F(StatusBar, DraggedItStaysWhereDroppedUnderTheOtherWindows) {
  TSessionStatusForm& b = Start();
  const int top = b.Top();
  // A grab on the file label, a move, a release.
  b.FormMouseDown(70, 25);
  EXPECT_TRUE(b.MouseMoving);
  EXPECT_EQ(form->Controls(form->ControlCount() - 1), &b) << "in front while it moves";
  b.FormMouseMove(70 + 200, 25 + 300);
  b.FormMouseUp(70, 25);
  EXPECT_FALSE(b.MouseMoving);
  EXPECT_EQ(b.Left(), 200);
  EXPECT_EQ(b.Top(), top + 300);
  EXPECT_EQ(b.IniParameter, 0);
  EXPECT_EQ(form->Controls(0), &b) << "dropped on the master screen it goes under its windows";
  // Never over the top strip of the master screen.
  b.FormMouseDown(10, 10);
  b.FormMouseMove(10, 10 - 400);
  b.FormMouseUp(10, 10);
  EXPECT_GE(b.Top(), 33);
}

// The display's pointer pressed on a label of the bar, moved and let go,
// as the master screen's window hands it on.
TEST_F(StatusBar, ThePointerDragsItByALabelOnTheMasterScreen) {
  TSessionStatusForm& b = Start();
  const int top = b.Top();
  const int x = b.Left() + b.Label2->Left() + 10, y = b.Top() + b.Label2->Top() + 8;
  using A = ui::TCustomForm::TMouseAction;
  form->MouseInput(A::Down, ui::TMouseButton::mbLeft, ui::ssLeft, x, y);
  EXPECT_TRUE(b.MouseMoving) << "the press did not reach the bar's label";
  form->MouseInput(A::Move, ui::TMouseButton::mbLeft, ui::ssLeft, x + 100, y + 150);
  form->MouseInput(A::Move, ui::TMouseButton::mbLeft, ui::ssLeft, x + 200, y + 300);
  form->MouseInput(A::Up, ui::TMouseButton::mbLeft, 0, x + 200, y + 300);
  EXPECT_FALSE(b.MouseMoving);
  EXPECT_EQ(b.Left(), 200);
  EXPECT_EQ(b.Top(), top + 300);
}

TEST_F(StatusBar, AStoredDockOnAScreenThisConsoleLacksFallsBackToTheMasterScreen) {
  WriteFormPlacement("SessionStatusForm", 100, 200, 617, 78, 2);
  TSessionStatusForm& b = Start();
  EXPECT_EQ(b.IniParameter, 0);
  EXPECT_EQ(b.Parent(), form.get());
  EXPECT_EQ(b.Top(), 33);
}

TEST_F(StatusBar, LooksAsDesigned) {
  TSessionStatusForm& b = Start();
  ::SessionFileName = "/console/Projects/tour/show.ses";
  SessionState.SessionName = "Friday matinee";
  ConsoleRec.FrameRateIndex = 2;
  ConsoleRec.TimecodeSource = 2;
  SetSessionChanged(true);
  LinkNetworkHooks.AudioMaster = [] { return true; };
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  b.GetValues();
  // The clock differs from run to run.
  b.DateTimeLabel->SetCaption("01/02/27 20:15:00");
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(b.Width(), b.Height());
  shot.CopyPixels(0, 0, b.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/console/reference", "session_status_bar"));
}

// Dragged off the master screen onto the overview above it, the bar docks
// there and stays in front; a bar stored there comes back there; dragged
// down again it docks on the master screen under its windows.
TEST_F(StatusBar, DocksOnTheOverviewAndBack) {
  ui::TForm overview(nullptr);
  ui::TForm bridge(nullptr);
  ui::TForm other(nullptr);
  ScreenLayerHooks.DockScreen = [&](int dock) -> ui::TCustomForm* {
    return dock == 2 ? &overview : dock == 1 ? &bridge : nullptr;
  };
  TSessionStatusForm& b = Start();
  const gfx::TRect master = form->BoundsRect();
  overview.SetBounds(master.Left, master.Top - 768, 1024, 768);
  bridge.SetBounds(master.Left + 2048, master.Top - 768, 1024, 768);
  other.SetBounds(0, 0, 10, 10);
  other.SetParent(&overview);
  // Up by 400 pixels: the pointer is on the overview.
  const int top = b.Top();
  b.FormMouseDown(70, 25);
  b.FormMouseMove(70, 25 - 400);
  EXPECT_EQ(b.Parent(), &overview);
  EXPECT_EQ(b.Left(), 0);
  EXPECT_EQ(b.Top(), 768 + top - 400);
  b.FormMouseUp(70, 25);
  EXPECT_EQ(b.IniParameter, 2);
  EXPECT_EQ(overview.Controls(overview.ControlCount() - 1), &b) << "docked on the overview it stays in front";
  // Its top strip is the overview's to use.
  b.FormMouseDown(70, 25);
  b.FormMouseMove(70, 25 - b.Top());
  b.FormMouseUp(70, 25 - b.Top());
  EXPECT_EQ(b.Top(), 0);
  EXPECT_EQ(b.IniParameter, 2);
  // Made again, the bar finds its screen.
  delete SessionStatusForm;
  CreateSessionStatusForm(form.get());
  ASSERT_NE(SessionStatusForm, nullptr);
  TSessionStatusForm& again = *SessionStatusForm;
  EXPECT_EQ(again.IniParameter, 2);
  EXPECT_EQ(again.Parent(), &overview);
  // Back down onto the master screen.
  again.FormMouseDown(70, 25);
  again.FormMouseMove(70, 25 + 768 - again.Top() + 100);
  again.FormMouseUp(70, 25);
  EXPECT_EQ(again.Parent(), form.get());
  EXPECT_EQ(again.IniParameter, 0);
  EXPECT_EQ(form->Controls(0), &again) << "on the master screen it goes under its windows";
  EXPECT_GE(again.Top(), 33);
  // The test's screens go first: the bar is left on the master screen.
  if (SessionStatusForm && SessionStatusForm->Parent() != form.get()) SessionStatusForm->SetParent(form.get());
  other.SetParent(nullptr);
  ScreenLayerHooks.DockScreen = nullptr;
}
