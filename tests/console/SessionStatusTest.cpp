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
#include "links/engine/EngineHooks.h"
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
