// The main form as the program runs it: its window messages, the tick, the
// idle work, the main menu and the system commands, on a headless screen in
// a console folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "automation/MixPasses.h"
#include "console/ConfirmForms.h"
#include "console/ConsoleBuilder.h"
#include "console/sessions/EngineNVRAM.h"
#include "console/sessions/SessionFile.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/MenuCommands.h"
#include "console/MessageForms.h"
#include "console/commands/CommandManager.h"
#include "core/lib/FiFo.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Sys.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotList.h"
#include "ui/kit/ProgressForms.h"
#include "platform/ui/Forms.h"
#include "support/MasterFormWorld.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {
// Runs a real main form in windowed mode without an engine and drives it the way the program
// would: window messages, timer and idle calls, key presses, menu buttons and registry commands.
// Results are read from the program's globals, the form's Reports, its warning and confirm boxes
// and the log file. Watch puts a recorder in place of a command's handler, so that a test sees
// what would have run without its effects. Globals and hooks outlive a form, so a test that starts
// a second one has to destroy the first and call Reset in between.
class ProgramWorld : public consoletest::MasterFormWorld {
protected:
  // Runs between tests and also inside tests that start several forms, so it must cover everything
  // a form or a test leaves in globals.
  void Reset() override {
    ResetRunState();
    NoSurfaceHardware = false;
    SurfaceLayerHooks = {};
    ScreenLayerHooks = {};
    SnapshotLayerHooks = {};
    ExternalLayerHooks = {};
    OperatorLockHooks = {};
    MessageProc = nullptr;
    SetLoggingCategories("");
    // These two are plain pointers to boxes of a form that may be gone by now, so they are cleared
    // rather than followed.
    ActiveConfirmForm = nullptr;
    MessageForm = nullptr;
  }
  // A windowed run without an engine: nothing waits, nothing sleeps.
  TMasterForm& Start(std::vector<std::string> args = {"x"}) {
    // The argument "x" selects the windowed run. If an earlier form were still held, it would be
    // destroyed after the new one is built, which is why tests reset it first.
    form = std::make_unique<TMasterForm>(args);
    // Has to follow the construction, because the constructor sets NoEngine from its arguments and
    // "x" alone leaves it false.
    NoEngine = true;
    MessageProc = [this](const std::string& s) { shown.push_back(s); };
    return *form;
  }
  // The handler has finished when this returns, unlike a posted message, which waits for
  // ProcessMessages.
  sys::LRESULT Send(sys::UINT msg, sys::WPARAM w, sys::LPARAM l) { return sys::SendMessage(form->Handle(), msg, w, l); }
  // A touch panel shown over the form at (100, 100), 300 by 200.
  static TTouchForm* ShowPanel(TMasterForm& f, const std::string& name) {
    auto* panel = new TTouchForm(&f, name, 100, 100, 300, 200);
    panel->FormCreate();
    panel->Show();
    return panel;
  }
  // A button on such a panel; (220, 190) on the form touches it.
  static tKXButton32* PanelButton(TMasterForm& f, const std::string& name) {
    // The panel starts at (100, 100) and the button at (100, 80) inside it, so on the form the
    // button covers 200 to 260 across and 180 to 210 down. The point (220, 190) is therefore 20
    // and 10 pixels into it.
    TTouchForm* panel = ShowPanel(f, name);
    auto* b = new tKXButton32(panel);
    b->SetBounds(100, 80, 60, 30);
    b->SetParent(panel);
    return b;
  }
  // Filters on visibility because an answered box can remain among the form's components until the
  // pending messages are handled.
  std::vector<tConfirmForm*> ConfirmBoxes() const {
    std::vector<tConfirmForm*> out;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* c = dynamic_cast<tConfirmForm*>(form->Components(i)); c && c->Visible()) out.push_back(c);
    return out;
  }
  std::vector<std::string> ConfirmTexts() const {
    std::vector<std::string> out;
    for (auto* c : ConfirmBoxes()) {
      std::string t;
      // A line break goes in once there is text before it, so the lines "a" and "b" become "a\nb".
      for (const auto& l : c->MessageLines()) t += (t.empty() ? "" : "\n") + l;
      out.push_back(t);
    }
    return out;
  }
  // Replaces a registered command's handler by a recorder (the newest
  // registration is the one that runs).
  void Watch(uint16_t id, uint16_t sub) {
    // The handler is given the sub ID but not the ID, hence the capture. An execution reads
    // "id/sub index value" followed by "net" or "local", for example "101/1 0 0 net".
    CommandList->CreateItem(id, sub, "watched", 0,
                            [this, id](tCommandList*, uint16_t s, int32_t index, const tCommandValue& v, bool net) {
                              executed.push_back(std::to_string(id) + "/" + std::to_string(s) + " " +
                                                 std::to_string(index) + " " + std::to_string(v.Int) +
                                                 (net ? " net" : " local"));
                            },
                            0, 0);
  }
  std::vector<std::string> shown;
  std::vector<std::string> executed;
};

// A file that cannot be opened gives an empty string, so a check that some text is absent also
// passes when there is no file.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
}  // namespace

// --- start-up ----------------------------------------------------------------------

TEST_F(ProgramWorld, RunModesFollowTheArguments) {
  // The rows show which setting wins. With offline.ini present, a run without arguments gets
  // OfflineMode -1 and no engine, while "x" gives the same result as without the file. The capital
  // "X" does not count as "x": it gives the same modes as no argument.
  struct Case {
    std::vector<std::string> args;
    bool offlineFile;
    int offline, noSurface;
    bool noEngine, local;
  } cases[] = {
      {{}, false, 0, 0, false, false},   {{"x"}, false, 0, 1, false, true}, {{"X"}, false, 0, 0, false, false},
      {{}, true, -1, 1, true, true},     {{"x"}, true, 0, 1, false, true},
  };
  const std::string cwd = std::filesystem::current_path().string();
  // The file offline.ini is looked for in the current folder, so the test moves into its own
  // folder and goes back afterwards.
  std::filesystem::current_path(dir.path());
  // A first surface port keeps the engine (no fallback to simulated input).
  SetSurfacePortEnabled(0, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + (c.offlineFile ? " with offline.ini" : ""));
    // The constructor writes these globals, so a row must not inherit them from the row before.
    Reset();
    LocalTransport = false;
    // One line break is enough, since the file's presence is what counts.
    if (c.offlineFile) std::ofstream("offline.ini").put('\n');
    else std::filesystem::remove("offline.ini");
    form = std::make_unique<TMasterForm>(c.args);
    EXPECT_EQ(OfflineMode, c.offline);
    EXPECT_EQ(NoSurface, c.noSurface);
    EXPECT_EQ(NoEngine, c.noEngine);
    EXPECT_EQ(LocalTransport, c.local);
    form.reset();
  }
  std::filesystem::remove("offline.ini");
  std::filesystem::current_path(cwd);
  // Without any surface port the screens simulate the surface and there is
  // no engine; the full-screen run without a surface skips that.
  Reset();
  SetSurfacePortEnabled(0, false);
  form = std::make_unique<TMasterForm>(std::vector<std::string>{"y"});
  EXPECT_TRUE(NoSurfaceHardware);
  EXPECT_TRUE(NoEngine);
  SetSurfacePortEnabled(0, true);
}

// Initialising outlives InitialiseConsole: it is still true when that call returns and ends later,
// from the message loop, after the queued controller changes have been served. Code that depends
// on a finished start-up therefore cannot go by TheConsole being set.
TEST_F(ProgramWorld, StartUpEndsOnceTheChangedQueueRunsEmpty) {
  TMasterForm& f = Start();
  f.InitialiseConsole();
  EXPECT_EQ(f.Reports, (std::vector<std::string>{"MasterForm creation", "Initialise Console", "Continue Initialisation",
                                                 "Network opened", "Initialise Console complete"}));
  ASSERT_NE(TheConsole, nullptr);
  EXPECT_TRUE(Initialising);
  ASSERT_TRUE(sys::RunUntil([] { return !Initialising; }, 5000));
  EXPECT_EQ(f.Reports.back(), "End Initialising");
  // A second message 1325 does not initialise twice.
  tConsole* built = TheConsole;
  // The form must take the startup message once. The unchanged console pointer and the single
  // report show that the second one builds nothing.
  Send(sys::UM_CONTINUE_STARTUP, 0, 0);
  EXPECT_EQ(TheConsole, built);
  EXPECT_EQ(std::count(f.Reports.begin(), f.Reports.end(), "Continue Initialisation"), 1);
  EXPECT_TRUE(f.TickRunning);
}

TEST_F(ProgramWorld, AFailedRecoveryBuildsADefaultConsoleAndSaysSo) {
  // A single byte cannot be read as a session, so the recovery finds a file and then fails on it.
  std::ofstream(LastSessionFile).put('x');
  TMasterForm& f = Start();
  f.RecoveryControl();
  ASSERT_NE(TheConsole, nullptr);
  std::vector<std::string> texts;
  for (int i = 0; i < f.ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWarningForm*>(f.Components(i))) texts.push_back(w->Title() + "|" + w->Lines()[0]);
  ASSERT_EQ(texts.size(), 1u);
  // "Session Recovery|" is 17 characters long, the title's 16 and the separator.
  EXPECT_EQ(texts[0].substr(0, 17), "Session Recovery|");
  EXPECT_EQ(texts[0].find("recovered following"), std::string::npos) << "never claims a recovery that failed";
  EXPECT_NE(texts[0].find("could not be recovered"), std::string::npos);
}

// Gives "title|first line" for the warnings the form holds, shown or not. Tests read the newest
// one with back(), and a warning must have at least one line of text.
std::vector<std::string> InformationTexts(TMasterForm& f) {
  std::vector<std::string> texts;
  for (int i = 0; i < f.ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWarningForm*>(f.Components(i))) texts.push_back(w->Title() + "|" + w->Lines()[0]);
  return texts;
}

// The value 7.25 goes into the file and 1.0 into the running console, so 7.25 afterwards can have
// come from the file alone. FirstController() is called again after the recovery because the
// console may be a new object.
TEST_F(ProgramWorld, TheLastSessionIsRecoveredWithItsValues) {
  TMasterForm& f = Start();
  f.RecoveryControl();
  ASSERT_NE(TheConsole, nullptr);
  FirstController()->SetOutputValue(true, true, 7.25f);
  ASSERT_EQ(SaveSessionFile(LastSessionFile, fkind::Session), 0);
  FirstController()->SetOutputValue(true, true, 1.0f);
  EXPECT_EQ(f.RecoveryControl(), LastSessionFile);
  ASSERT_NE(TheConsole, nullptr);
  EXPECT_EQ(FirstController()->OutputValue, 7.25f);
  const auto texts = InformationTexts(f);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find("recovered following"), std::string::npos);
}

// The last session is tried first. It is broken here, so the startup session with its 3.5 is used,
// and RecoveryControl returns the path of the file that worked.
TEST_F(ProgramWorld, AFailedRecoveryFallsBackToTheStartupSession) {
  TMasterForm& f = Start();
  f.RecoveryControl();
  FirstController()->SetOutputValue(true, true, 3.5f);
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  std::ofstream(LastSessionFile).put('x');
  FirstController()->SetOutputValue(true, true, 1.0f);
  EXPECT_EQ(f.RecoveryControl(), StartupSessionFile);
  EXPECT_EQ(FirstController()->OutputValue, 3.5f);
}

// A controller that the crash-recovery store records.
tController* RecordedController(int skip) {
  // Returns the matching controller after skipping the given number of matches, or null. The
  // decrement stands last in the condition, so it happens for controllers that pass all the other
  // checks: with skip 1, the first match compares 1 with 0 and is passed over, the second compares
  // 0 with 0 and is taken.
  tController* found = nullptr;
  TheConsole->ForEachModule([&](tModule* m) {
    for (int32_t i = 0; i < m->Count() && !found; ++i)
      if (tController* c = m->Controller(i); c && c->ID.ChannelType == 1 && c->ID.Band == 0 && c->Lib && c->Lib->SnapshotType == 1 &&
                                             c->Lib->DataType == dtContinuous &&
                                             skip-- == 0)
        found = c;
  });
  return found;
}

// Two controllers keep the two sources apart: one is changed before the session is saved, the
// other after the recovery store has been cleared. When the second form starts, the first value
// must come from the session file and the second from the recovery file.
TEST_F(ProgramWorld, AfterACrashTheSessionAndTheRecordedChangesComeBack) {
  float savedValue = 0, changedValue = 0;
  {
    TMasterForm& f = Start();
    // Set back to false after Start, before the initialisation goes on, so that the start-up
    // behaves as with an engine and the recovery store is in use.
    NoEngine = false;
    ConsoleRec.nInputs[0] = 4;
    f.ContinueInitialisation();
    ASSERT_TRUE(NVRManager.Detected);
    // The tick that feeds queued inputs to the controls is not running here.
    ASSERT_TRUE(sys::RunUntil(
        [] {
          ProcessQueuedInputs();
          return !Initialising;
        },
        5000));
    tController* saved = RecordedController(0);
    tController* changed = RecordedController(1);
    ASSERT_TRUE(saved && changed);
    // Picks a value that differs from the present one, 0.25 if the controller stands at 0.5 and
    // 0.5 otherwise, so that a default left in place cannot pass for a restored value.
    savedValue = saved->OutputValue == 0.5f ? 0.25f : 0.5f;
    changedValue = changed->OutputValue == 0.5f ? 0.25f : 0.5f;
    saved->SetOutputValue(true, true, savedValue);
    // The change has to be through the queue before the session is written and the store cleared,
    // or it could be recorded afterwards as a later change.
    ASSERT_TRUE(sys::RunUntil([] { return ChangedQueue().Empty(); }, 5000));
    // The automatic save of the last session, then changes after it.
    ASSERT_EQ(SaveSessionFile(LastSessionFile, fkind::Session), 0);
    // Drops what has been recorded so far, since the session file now holds it. Changes from here
    // on are the ones the recovery has to add.
    NVRManager.ClearRecovery();
    // Comes in as from the surface and so passes through the input queue, which the loop below
    // serves until the controller has an address in the store.
    changed->SetFromSurface(false, changedValue);
    ASSERT_TRUE(sys::RunUntil(
        [changed] {
          ProcessQueuedInputs();
          return changed->NVRaddress != 0;
        },
        5000));
    // Writes the recorded values out now, so that the file is on disk when the program ends
    // without closing.
    NVRManager.StoreControllers();
    // The program dies here: no close, the recovery files stay.
    form.reset();
    sys::ProcessMessages();
    // The form goes before the console it works on, and the queues are cleared last because they
    // may still point to the console's controllers.
    delete TheConsole;
    TheConsole = nullptr;
    ClearRTControlQueues();
  }
  // A fresh manager, as a newly started program would have: nothing may be carried over in memory,
  // only through the files.
  NVRManager = tNVRManager();
  TMasterForm& f = Start();
  NoEngine = false;
  f.ContinueInitialisation();
  EXPECT_TRUE(NVRManager.Recovery);
  EXPECT_EQ(sys::ExtractFileName(NVRManager.RecoveryFilename), "_recoveryB.dat") << "the file written before the crash";
  ASSERT_NE(TheConsole, nullptr);
  ProcessQueuedInputs();
  EXPECT_EQ(RecordedController(0)->OutputValue, savedValue) << "from the session";
  EXPECT_EQ(RecordedController(1)->OutputValue, changedValue) << "from the recovery file";
  const auto texts = InformationTexts(f);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find("recovered following"), std::string::npos);
  // The end of start-up ends the recovery; an orderly close leaves nothing.
  ASSERT_TRUE(sys::RunUntil(
      [] {
        ProcessQueuedInputs();
        return !Initialising;
      },
      5000));
  EXPECT_FALSE(NVRManager.Recovery);
  // Stop is the orderly end: it removes both recovery files, so that the next start does not find
  // a crash to recover from.
  NVRManager.Stop();
  EXPECT_FALSE(sys::FileExists(RecoveryFileA()));
  EXPECT_FALSE(sys::FileExists(RecoveryFileB()));
  NVRManager = tNVRManager();
}

TEST_F(ProgramWorld, ABackgroundSaveWritesTheFileAndMarksTheSessionSaved) {
  TMasterForm& f = Start();
  f.RecoveryControl();
  (void)f;
  const std::string file = dir.file("show.ses");
  ::SessionFileName = file;
  SetSessionChanged(true);
  FirstController()->SetOutputValue(true, true, 2.5f);
  // Returns with the image taken but the write possibly still going on. FinishFileSave(true) below
  // waits for the end of it, and SessionChanged is to be read after that.
  ASSERT_TRUE(SaveSession(file, true));
  // The model may change at once: the save writes the image taken before.
  FirstController()->SetOutputValue(true, true, 9.0f);
  ASSERT_TRUE(FinishFileSave(true));
  EXPECT_FALSE(SessionChanged);
  EXPECT_TRUE(sys::FileExists(LastSessionFile)) << "the auto-recovery copy";
  // Loads 2.5 and not 9.0: the later change came after the image and must not slip into the file.
  ASSERT_EQ(LoadSession(file), 0);
  EXPECT_EQ(FirstController()->OutputValue, 2.5f);

  // A failed write keeps the session unsaved and says so.
  SetSessionChanged(true);
  // A plain file stands where the next path needs a folder, so "plain/show.ses" cannot be created
  // and the write has to fail.
  std::ofstream(dir.file("plain")).put('x');
  ::SessionFileName = dir.file("plain/show.ses");
  ASSERT_TRUE(SaveSession(::SessionFileName, true));
  // True here says that the save was brought to its end, not that it succeeded. The failure shows
  // in SessionChanged staying set and in the warning.
  ASSERT_TRUE(FinishFileSave(true));
  EXPECT_TRUE(SessionChanged);
  const auto texts = InformationTexts(f);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find("Session Not Saved"), std::string::npos);
}

// --- window messages ---------------------------------------------------------------------

TEST_F(ProgramWorld, OverloadAlertsAreShownLoggedAndReArmed) {
  Start();
  // With a logging setting the alert texts reach MessageProc, and so the shown list, as well as
  // the log file.
  IniSettings.Logging = "x";
  // The parameter is read differently from code to code. 129 and 132 print it as eight hex digits,
  // so 255 becomes 000000FF. 138 packs two numbers: (5 << 16) | 3 is NAK 5 in the high half and
  // surface 3 in the low half.
  struct Case {
    uint8_t code;
    int32_t param;
    const char* text;
  } cases[] = {
      {32, 0, "Overload\r\nEngine DSP  Queue overflow"},
      {129, 0x1A2B, "Overload\r\nInput Processing 00001A2B Queue overflow"},
      {132, 255, "Overload\r\nWorkSurface Input 000000FF Queue overflow"},
      {133, 2, "Overload\r\nWorkSurface 2 Output Queue overflow"},
      {136, 17, "Overload\r\nISA Input Queue overflow 17 free"},
      {138, (5 << 16) | 3, "WorkSurface 3 NAK 5 received"},
      {139, 1, "WorkSurface 1 Reset Ack received"},
      {99, 0, "Overload\r\nunknown message 99"},
  };
  for (const auto& c : cases) {
    shown.clear();
    // Two alerts of one code before the handler runs make one message.
    PostOverload(c.code, c.param);
    // The second alert finds one of the same code waiting and posts nothing more. This keeps a
    // queue that overflows again and again from flooding the message loop.
    PostOverload(c.code, c.param);
    sys::ProcessMessages();
    EXPECT_EQ(shown, (std::vector<std::string>{c.text})) << int(c.code);
    PostOverload(c.code, c.param);  // re-armed by the handler
    sys::ProcessMessages();
    EXPECT_EQ(shown.size(), 2u) << int(c.code);
  }
  const std::string log = ReadFile(LogFileName());
  EXPECT_NE(log.find("WorkSurface 3 NAK 5 received"), std::string::npos);
  // Without logging the texts only go to the log file.
  IniSettings.Logging.clear();
  shown.clear();
  PostOverload(135, 0);
  sys::ProcessMessages();
  EXPECT_TRUE(shown.empty());
}

TEST_F(ProgramWorld, AFullChangedQueueIsRelievedByEightServices) {
  Start();
  std::vector<std::unique_ptr<tRTControl>> controls;
  for (int i = 0; i < 10; ++i) {
    controls.push_back(std::make_unique<tRTControl>(nullptr));
    ChangedQueue().Store(controls.back().get());
  }
  // Ten controls are queued and code 130 serves eight of them, which leaves 2. The work per
  // message is bounded, so a full queue cannot hold up the loop.
  Send(sys::UM_OVERLOAD, 130, 0);
  EXPECT_EQ(ChangedQueue().Count(), 2);
  EXPECT_TRUE(shown.empty()) << "code 130 shows nothing";
  // The queue holds plain pointers, so it is emptied before the controls are destroyed at the end
  // of the test.
  ClearRTControlQueues();
}

TEST_F(ProgramWorld, SurfaceControllerEventsGoToTheTopmostFormThatWantsThem) {
  TMasterForm& f = Start();
  // Notes the parameter of message 1301 and passes the rest to the base class, without which the
  // form would not handle its ordinary messages.
  struct Receiver : TTouchForm {
    using TTouchForm::TTouchForm;
    std::vector<intptr_t> got;
    void WndProc(sys::TMessage& m) override {
      if (m.Msg == 1301) got.push_back(m.LParam);
      else TTouchForm::WndProc(m);
    }
  };
  auto* lower = new Receiver(&f, "LowerForm", 100, 100, 200, 100);
  lower->FormCreate();
  lower->Show();
  lower->WantScrollButtons = true;
  // Shown second and overlapping the first one, so it is the topmost. Being on top is not enough,
  // though: a form also has to set WantScrollButtons and be visible, and the search goes on
  // downwards past one that does not qualify.
  auto* upper = new Receiver(&f, "UpperForm", 150, 150, 200, 100);
  upper->FormCreate();
  upper->Show();
  EXPECT_NE(Send(1301, 1, 77), 0) << "taken";
  EXPECT_EQ(lower->got, (std::vector<intptr_t>{77})) << "the upper one does not want them";
  upper->WantScrollButtons = true;
  Send(1301, 1, 78);
  EXPECT_EQ(upper->got, (std::vector<intptr_t>{78}));
  upper->Hide();
  Send(1301, 1, 79);
  EXPECT_EQ(lower->got, (std::vector<intptr_t>{77, 79}));
  lower->Hide();
  // The result tells the sender whether a form took the event: nonzero for taken, 0 for nobody.
  EXPECT_EQ(Send(1301, 1, 80), 0) << "no form took it: the surface's strips may scroll";
}

TEST_F(ProgramWorld, ATouchStaysWithTheFormItPressed) {
  TMasterForm& f = Start();
  tKXButton32* b = PanelButton(f, "TouchedForm");
  // With DownNotify off, the press and the release together must give a single change.
  b->DownNotify = false;
  int changes = 0;
  b->OnChange = [&](ui::TObject*) { ++changes; };
  Send(ui::UM_TOUCHSCREEN, ui::tsTouch, ui::TouchPoint(220, 190));
  EXPECT_EQ(b->TouchCount, 1);
  // Released over the main form's background: still the panel's release.
  Send(ui::UM_TOUCHSCREEN, ui::tsRelease, ui::TouchPoint(900, 700));
  // The point (900, 700) is far outside the panel, which covers 100 to 400 by 100 to 300. The
  // release still has to reach the button, or it would stay pressed.
  EXPECT_EQ(b->TouchCount, 0);
  EXPECT_EQ(changes, 1);
}

TEST_F(ProgramWorld, KeyboardCommandsReachMacrosDiagnosticsAndTheRegistry) {
  TMasterForm& f = Start();
  std::vector<int> macros;
  ExternalLayerHooks.FireKeyboardMacro = [&](int key) {
    macros.push_back(key);
    return true;
  };
  Watch(101, 1);
  Watch(700, 1);
  Watch(700, 13);
  Watch(410, 0);
  // Command numbers lead to different places: 1003 fires macro 3, its distance from 1000, while
  // 101 goes to the registry with sub ID 1. 701 and 697 both arrive as command 700, with sub IDs 1
  // and 13 and the value -1.
  f.wmCommand(1003, 1, 0);
  f.wmCommand(101, 1, 0);
  f.wmCommand(701, 1, 0);
  f.wmCommand(697, 1, 0);
  f.wmCommand(410, 0x300, 0);  // an edit box's change notification
  // Message 273 is WM_COMMAND: the low half of its first parameter is the command, the high half
  // the notification code. With 0 there the command 410 runs; the call before carried 0x300 and
  // must run nothing.
  Send(273, 410 | (0u << 16), 1);
  EXPECT_EQ(macros, (std::vector<int>{3}));
  EXPECT_EQ(executed, (std::vector<std::string>{"101/1 0 0 net", "700/1 0 -1 local", "700/13 0 -1 local",
                                                 "410/0 0 1 net"}));
  // With this setting on, command 1000 throws instead of firing a macro, and the exception reaches
  // the caller of wmCommand.
  IniSettings.F1GeneratesError = true;
  EXPECT_THROW(f.wmCommand(1000, 0, 0), std::runtime_error);
}

// The keyboard's shortcuts, as the operator presses them on the main form or
// on another screen: each reaches its menu command as an accelerator does
// (sub ID 1), the diagnostics keys only on a console that logs.
TEST_F(ProgramWorld, KeyboardShortcutsReachTheirCommandsFromAnyScreen) {
  struct Case {
    bool logging;
    int key;
    ui::TShiftState shift;
    const char* executed;  // "" for nothing
  } cases[] = {
      {false, ui::VK_F12, 0, "101/1 0 0 net"},
      {false, ui::VK_F1 + 10, 0, "102/1 0 0 net"},
      {false, ui::VK_F1 + 9, 0, "123/1 0 0 net"},
      {false, ui::VK_F12, ui::ssShift, ""},
      {false, ui::VK_F12, ui::ssCtrl, ""},
      {false, 'M', ui::ssCtrl, ""},
      {false, 'M', 0, ""},
      {true, 'M', ui::ssCtrl, "113/1 0 0 net"},
      {true, 'A', ui::ssCtrl, "700/1 0 -1 local"},
      {true, 'D', ui::ssCtrl, "700/11 0 -1 local"},
      {true, 'L', ui::ssCtrl, "700/10 0 -1 local"},
      {true, ui::VK_F12, 0, "101/1 0 0 net"},
  };
  for (const Case& c : cases) {
    // Twelve rows on two screens make 24 runs, and each needs a form of its own because the
    // shortcuts depend on the logging setting at its start.
    for (bool otherScreen : {false, true}) {
      const std::string what = std::to_string(c.key) + " shift " + std::to_string(c.shift) +
                               (c.logging ? " logging" : "") + (otherScreen ? " on another screen" : "");
      // Written before Start, because the form takes the setting from the ini file while it is
      // being built.
      ini::TIniFile(ConsoleIniFile).WriteString(ConsoleName, "Logging", c.logging ? "x" : "");
      TMasterForm& f = Start();
      for (auto [id, sub] : {std::pair<uint16_t, uint16_t>{101, 1}, {102, 1}, {123, 1}, {113, 1}, {700, 1}, {700, 10}, {700, 11}})
        Watch(id, sub);
      // This form has no owner and no tie to the main form, so a shortcut pressed on it shows that
      // the key table serves the whole program.
      ui::TForm bay(nullptr);
      ui::TCustomForm& screen = otherScreen ? static_cast<ui::TCustomForm&>(bay) : f;
      screen.KeyDownInput(c.key, c.shift);
      // An empty text in the row stands for no command at all, so the first character decides
      // between a list of one entry and an empty list.
      EXPECT_EQ(executed, *c.executed ? std::vector<std::string>{c.executed} : std::vector<std::string>{}) << what;
      executed.clear();
      EndForm();
      Reset();
      // Drops the recorders along with the old registrations. The list is then built anew, so the
      // next run's Watch calls start from the program's own commands.
      FreeCommandList();
      EnsureCommandList();
    }
  }
  // The table goes with the form: a key after it does nothing.
  ui::TForm bay(nullptr);
  bay.KeyDownInput(ui::VK_F12, 0);
  EXPECT_TRUE(executed.empty());
}

// A resend of the whole console while messages are being logged asks the
// operator, on the main screen, whether logging should stop; the resend
// waits for the answer, which the operator gives with a touch.
TEST_F(ProgramWorld, TheLoggingQuestionWaitsForTheOperatorsTouchOnTheMainScreen) {
  // ResendControls does not return until the question is answered, so the answer has to come from
  // inside its message loop. A hidden window plays the operator: a message posted to it beforehand
  // is handled while the call waits, finds the box and touches a key.
  TMasterForm& f = Start();
  f.RecoveryControl();
  ASSERT_NE(TheConsole, nullptr);
  constexpr sys::UINT kLook = 0x0400;
  // What the test sets is taken back whatever happens in it.
  sys::HWND operatorWindow = 0;
  // A destructor does the clearing, so that it also happens when an ASSERT leaves the test early.
  // The hooks refer to locals of this test and must not outlive it.
  struct tTakeBack {
    sys::HWND& Window;
    ~tTakeBack() {
      ModelNetworkHooks = {};
      if (Window) sys::DeallocateHWnd(Window);
    }
  } takeBack{operatorWindow};
  bool logging = false;
  ModelNetworkHooks.MessageLogging = [&] { return logging; };
  ModelNetworkHooks.StopMessageLogging = [&] { logging = false; };
  // The operator: once the box is up, a touch on the chosen key.
  bool yes = false;
  std::vector<std::string> asked;
  int looks = 0;
  operatorWindow = sys::AllocateHWnd([&](sys::TMessage&) {
    tConfirmForm* box = ActiveConfirmForm;
    if (!box) {
      // Not up yet: look again, a bounded number of times.
      if (++looks < 100) sys::PostMessage(operatorWindow, kLook, 0, 0);
      return;
    }
    asked = box->MessageLines();
    EXPECT_EQ(box->Owner(), &f);
    tKXButton32* key = yes ? box->YesButton : box->NoButton;
    // The middle of the key, in the box's own coordinates, as the touch is sent to the box's
    // window.
    const int x = key->Left() + key->Width() / 2, y = key->Top() + key->Height() / 2;
    sys::SendMessage(box->Handle(), ui::UM_TOUCHSCREEN, ui::tsTouch, ui::TouchPoint(x, y));
    sys::SendMessage(box->Handle(), ui::UM_TOUCHSCREEN, ui::tsRelease, ui::TouchPoint(x, y));
  });
  tSet256 all;
  all.set();
  const struct {
    // A row gives the logging state before, the operator's answer, the state expected after and
    // whether a question is expected. The last row answers yes with logging off: no box may
    // appear, so the answer is not used.
    bool Logging, Yes, LoggingAfter, Asked;
  } cases[] = {{true, false, true, true}, {true, true, false, true}, {false, true, false, false}};
  for (const auto& c : cases) {
    logging = c.Logging;
    yes = c.Yes;
    asked.clear();
    looks = 0;
    // Has to be posted before the resend starts, since nothing after that call runs until the
    // question is answered.
    if (c.Asked) sys::PostMessage(operatorWindow, kLook, 0, 0);
    TheConsole->ResendControls(all);
    EXPECT_EQ(logging, c.LoggingAfter) << "logging " << c.Logging << " yes " << c.Yes;
    EXPECT_EQ(asked, c.Asked ? std::vector<std::string>{"Cancel logging before continuing?"} : std::vector<std::string>{});
    EXPECT_EQ(ActiveConfirmForm, nullptr) << "the box went with the answer";
  }
}

// The count follows the boxes and not the log: destroying a box takes one off, so 2 falls to 1 and
// then to 0, while both texts stay in the log file.
TEST_F(ProgramWorld, ExceptionsAreCountedUntilTheirBoxesClose) {
  TMasterForm& f = Start();
  f.LogException("first");
  f.LogException("second");
  EXPECT_EQ(f.ExceptionCount, 2);
  std::vector<TWarningForm*> boxes;
  for (int i = 0; i < f.ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWarningForm*>(f.Components(i))) boxes.push_back(w);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->Title(), "Exception Error in Tarsine5 version " + std::to_string(SoftwareBuild));
  EXPECT_FALSE(boxes[0]->FadeTimerRunning()) << "stays until acknowledged";
  delete boxes[0];
  EXPECT_EQ(f.ExceptionCount, 1);
  delete boxes[1];
  EXPECT_EQ(f.ExceptionCount, 0);
  EXPECT_NE(ReadFile(LogFileName()).find("*** Exception: second"), std::string::npos);
}

// --- the tick and the idle work --------------------------------------------------------

TEST_F(ProgramWorld, TheTickRunsOncePerCountAndItsHeavyWorkEveryFourthCount) {
  TMasterForm& f = Start();
  f.RecoveryControl();
  f.TickRunning = true;
  std::vector<std::string> order;
  // The hooks note their order of running: the network and the hub come with every new count,
  // snapshots and diagnostics with a new group of four.
  NetworkLayerHooks.ServiceNetwork = [&] {
    order.push_back("network");
    return false;
  };
  NetworkLayerHooks.ServiceRemoteHub = [&] { order.push_back("hub"); };
  SnapshotLayerHooks.QFProcess = [&] { order.push_back("snapshots"); };
  NetworkLayerHooks.DiagnosticsQFProcess = [&] { order.push_back("diagnostics"); };
  TickCount = 100;
  // Groups are the count divided by four: 99 gives 24 and 100 gives 25, so the heavy work is due.
  // Later 101 still gives 25, and 106 gives 26, so it is due again although 102 to 105 were
  // skipped.
  f.LastQFCount = 99;
  // Three tick messages queued while the GUI thread was busy.
  for (int i = 0; i < 3; ++i) sys::PostMessage(f.Handle(), sys::UM_TICK, 0, 0);
  // The first of the three messages serves count 100. The other two find that count already served
  // and do nothing.
  sys::ProcessMessages();
  EXPECT_EQ(order, (std::vector<std::string>{"network", "hub", "snapshots", "diagnostics"}))
      << "100 is in a new group of four counts";
  order.clear();
  TickCount = 101;
  Send(sys::UM_TICK, 0, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"network", "hub"}));
  order.clear();
  // Skipped counts: the heavy work still runs once for the new group.
  TickCount = 106;
  Send(sys::UM_TICK, 0, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"network", "hub", "snapshots", "diagnostics"}));
  EXPECT_EQ(f.LastQFCount, 106u);
  // Without a console only the surface input is read.
  delete TheConsole;
  TheConsole = nullptr;
  order.clear();
  // Count 111 starts another group, 27 after 26, so all four hooks would be due if there were a
  // console.
  TickCount = 111;
  Send(sys::UM_TICK, 0, 0);
  EXPECT_TRUE(order.empty());
}

TEST_F(ProgramWorld, ATickWaitingBehindOtherWorkRunsBeforeItOnce) {
  TMasterForm& f = Start();
  f.RecoveryControl();
  f.TickRunning = true;
  std::vector<std::string> order;
  NetworkLayerHooks.ServiceNetwork = [&] {
    order.push_back("network");
    return false;
  };
  NetworkLayerHooks.ServiceRemoteHub = [&] { order.push_back("hub"); };
  const sys::HWND other = sys::AllocateHWnd([&](sys::TMessage& m) { order.push_back("other " + std::to_string(m.WParam)); });
  // 200 and 201 both fall in group 50, so the tick does its light work alone and the expected
  // order stays short.
  TickCount = 201;
  f.LastQFCount = 200;
  // Work posted while the GUI thread was busy, three ticks of one count
  // among it.
  sys::PostMessage(other, sys::UM_TOUCH, 1, 0);
  sys::PostMessage(f.Handle(), sys::UM_TICK, 0, 0);
  sys::PostMessage(other, sys::UM_TOUCH, 2, 0);
  sys::PostMessage(f.Handle(), sys::UM_TICK, 0, 0);
  sys::PostMessage(f.Handle(), sys::UM_TICK, 0, 0);
  sys::ProcessMessages();
  sys::DeallocateHWnd(other);
  // The tick was posted behind "other 1" and still runs ahead of it, once for the three messages
  // of the same count. The other window's messages keep their own order.
  EXPECT_EQ(order, (std::vector<std::string>{"network", "hub", "other 1", "other 2"}));
  EXPECT_EQ(f.LastQFCount, 201u);
}

TEST_F(ProgramWorld, TheIdleHandlerDoesOneJobPerCallChangedControllersFirst) {
  TMasterForm& f = Start();
  f.RecoveryControl();
  // Only this test's controllers are queued.
  ClearRTControlQueues();
  std::vector<std::unique_ptr<tRTControl>> controls;
  for (int i = 0; i < 3; ++i) {
    controls.push_back(std::make_unique<tRTControl>(nullptr));
    controls.back()->Changes = chValue;
    // The next value equals the present one, so although the change is flagged there is nothing to
    // apply, and the service just clears the flag.
    controls.back()->NextValue = controls.back()->Value;
    ChangedQueue().Store(controls.back().get());
  }
  int redraws = 0;
  // True means that a form was redrawn and there may be more. The third call returns false, which
  // is what lets the idle handler report that it is done.
  ScreenLayerHooks.RedrawOneMeterForm = [&] { return ++redraws <= 2; };
  bool done = true;
  // Six calls are traced from here. The first three serve one queued control apiece, the fourth
  // and fifth redraw a meter form, and the sixth finds nothing and sets done. While done is false,
  // the handler wants to be called again.
  f.Idle(done);
  EXPECT_FALSE(done);
  EXPECT_EQ(ChangedQueue().Count(), 2);
  EXPECT_EQ(controls[0]->Changes, 0) << "no pending value: the change set is cleared";
  f.Idle(done);
  EXPECT_EQ(ChangedQueue().Count(), 1);
  EXPECT_TRUE(Initialising);
  f.Idle(done);  // the last one: the queue is empty, start-up ends
  EXPECT_FALSE(Initialising);
  EXPECT_EQ(f.Reports.back(), "End Initialising");
  EXPECT_EQ(redraws, 0) << "the controller service was the call's job";
  f.Idle(done);
  EXPECT_FALSE(done);
  EXPECT_EQ(redraws, 1);
  f.Idle(done);
  f.Idle(done);
  EXPECT_TRUE(done) << "nothing left to do";
  // A waiting input leaves the changed queue to the tick.
  controls.push_back(std::make_unique<tRTControl>(nullptr));
  ChangedQueue().Store(controls.back().get());
  // With something in the input queue, the idle handler must leave the changed queue alone, so its
  // count stays at 1.
  InputQueue().Store(controls[0].get());
  f.Idle(done);
  EXPECT_EQ(ChangedQueue().Count(), 1);
  ClearRTControlQueues();
}

// --- the main menu ------------------------------------------------------------------------

TEST_F(ProgramWorld, MenuButtonsAreLitWhileTheirPanelsAreOpen) {
  TMasterForm& f = Start();
  bool snapshotsOpen = true, optionsOpen = false;
  // The table of panel states is static and outlives the form, and these functions refer to
  // locals. The last two lines of the test therefore put in functions that refer to nothing.
  TMasterForm::RegisterPanelState(1800, [&] { return snapshotsOpen; });
  TMasterForm::RegisterPanelState(600, [&] { return optionsOpen; });
  tKXButton32* snapshots = f.MenuButton("SnapshotsMenuButton");
  tKXButton32* options = f.MenuButton("OptionsMenuButton");
  tKXButton32* matrix = f.MenuButton("MatrixMenuButton");
  // Lit by hand although its panel is closed, so that the refresh has something to correct. The
  // matrix button is lit the same way but has no state registered and must keep it.
  options->SetValue(1);
  matrix->SetValue(1);
  RefreshMenuRequired = true;
  f.RefreshMenuButtons();
  EXPECT_EQ(snapshots->Value(), 1);
  EXPECT_EQ(options->Value(), 0);
  EXPECT_EQ(matrix->Value(), 1) << "a command without a known panel keeps its state";
  EXPECT_FALSE(RefreshMenuRequired);
  snapshotsOpen = false;
  RefreshMenuRequired = true;
  // The repeat timer does the refresh as well, provided that RefreshMenuRequired is set.
  f.RepeatTimerEvent();
  EXPECT_EQ(snapshots->Value(), 0);
  TMasterForm::RegisterPanelState(1800, [] { return false; });
  TMasterForm::RegisterPanelState(600, [] { return false; });
}

// The menu's keys act on their release: a refresh of the menu while one
// is pressed (the screens' first showing makes one) leaves it as the press
// made it, so that its release opens the panel, and lights it after.
TEST_F(ProgramWorld, AMenuKeyPressedDuringARefreshOpensItsPanelOnItsRelease) {
  TMasterForm& f = Start();
  Initialising = false;
  bool open = false;
  TMasterForm::RegisterPanelState(2105, [&] { return open; });
  Watch(2105, 0);
  tKXButton32* layout = f.MenuButton("LayoutMenuButton");
  layout->SetValue(1);
  f.PanelButtonChange(layout);
  tKXButton32* nodes = f.MenuButton("LayoutMenuPanelItem3");
  // The header holds the command in its high half and the sub ID in the low half, so this button
  // stands for 2105/0.
  ASSERT_EQ(nodes->MessageHeader(), 2105u << 16);
  nodes->Touch(10, 10);
  RefreshMenuRequired = true;
  // Here the panel is closed and the button is lit by the press. A refresh that followed the panel
  // would put the button out, and the release would then no longer count as switching it on.
  f.RepeatTimerEvent();
  EXPECT_EQ(nodes->Value(), 1) << "the refresh put out the key under the finger";
  EXPECT_TRUE(f.MenuPanel("LayoutMenuPanel")->Visible());
  EXPECT_TRUE(executed.empty());
  nodes->Release();
  EXPECT_EQ(executed, (std::vector<std::string>{"2105/0 0 1 net"})) << "the release asks for the panel";
  EXPECT_FALSE(f.MenuPanel("LayoutMenuPanel")->Visible());
  open = true;
  // The test does not set RefreshMenuRequired for this one: the command has left it set, and the
  // timer clears it once the button follows the panel.
  f.RepeatTimerEvent();
  EXPECT_EQ(nodes->Value(), 1);
  EXPECT_FALSE(RefreshMenuRequired);
  open = false;
  RefreshMenuRequired = true;
  f.RepeatTimerEvent();
  EXPECT_EQ(nodes->Value(), 0) << "a key let go follows its panel again";
  TMasterForm::RegisterPanelState(2105, [] { return false; });
}

TEST_F(ProgramWorld, OneDropDownMenuAtATimeButTheAutomationPanelStays) {
  IniSettings.DynAutoActive = true;
  TMasterForm& f = Start();
  Initialising = false;
  // Sets the button's value first and then calls the change handler, which goes by that value, as
  // after a press.
  auto open = [&](const char* name) {
    f.MenuButton(name)->SetValue(1);
    f.PanelButtonChange(f.MenuButton(name));
  };
  open("SystemMenuButton");
  EXPECT_TRUE(f.MenuPanel("SystemMenuPanel")->Visible());
  open("AutomationMenuButton");
  open("FilesMenuButton");
  EXPECT_FALSE(f.MenuPanel("SystemMenuPanel")->Visible());
  EXPECT_EQ(f.MenuButton("SystemMenuButton")->Value(), 0);
  EXPECT_TRUE(f.MenuPanel("FilesMenuPanel")->Visible());
  EXPECT_TRUE(f.MenuPanel("AutomationMenuPanel")->Visible());
  // Choosing a command closes the drop-downs but not the Automation panel.
  Watch(1700, 0);
  tKXButton32* banks = f.MenuButton("LayoutMenuPanelItem0");
  banks->SetValue(0);
  f.MenuCommandButtonChange(banks);
  EXPECT_FALSE(f.MenuPanel("FilesMenuPanel")->Visible());
  EXPECT_TRUE(f.MenuPanel("AutomationMenuPanel")->Visible());
  // The value sent tells opening from closing: 1 for a button that is lit, 2 for one that went
  // out. This button was set to 0, so 2 is sent.
  EXPECT_EQ(executed, (std::vector<std::string>{"1700/0 0 2 net"})) << "a button that went out asks for 2";
  EXPECT_TRUE(RefreshMenuRequired);
  // While initialising, menu commands do nothing.
  Initialising = true;
  // The count of executed commands stays at 1, so a press during start-up is dropped and not kept
  // for later.
  f.MenuCommandButtonChange(banks);
  EXPECT_EQ(executed.size(), 1u);
}

// "AMM Control" on the Layout panel moves up into the place of the rows of
// features not in the program, right under "Set Spill", inside the
// shortened panel.
TEST_F(ProgramWorld, TheLayoutPanelShowsAMMControlUnderSetSpill) {
  TMasterForm& f = Start();
  tKXButton32* amm = f.MenuButton("LayoutMenuPanelItem12");
  ASSERT_NE(amm, nullptr);
  EXPECT_EQ(amm->Caption(), "AMM Control");
  // One row of the panel is 33 pixels high, so the button sits exactly one row below item 5.
  EXPECT_EQ(amm->Top(), f.MenuButton("LayoutMenuPanelItem5")->Top() + 33);
  EXPECT_LE(amm->Top() + amm->Height(), f.MenuPanel("LayoutMenuPanel")->Height());
}

TEST_F(ProgramWorld, InterruptingMenuCommandsAskFirst) {
  TMasterForm& f = Start();
  Initialising = false;
  Watch(110, 0);
  Watch(102, 1);
  tKXButton32* restart = f.MenuButton("SystemMenuPanelItem11");
  ASSERT_EQ(restart->MessageHeader(), 110u << 16);
  f.MenuCommandButtonChange(restart);
  // MenuConfirmForm holds the open question. While it does, another press adds no second box, and
  // the answer has to clear it so that the next command can ask.
  f.MenuCommandButtonChange(restart);  // a second press while the box is open
  ASSERT_EQ(ConfirmBoxes().size(), 1u);
  EXPECT_EQ(ConfirmTexts()[0], "Are you sure you want to restart the console?\nAudio will continue uninterrupted");
  EXPECT_GE(ConfirmBoxes()[0]->Width(), 293);
  ConfirmBoxes()[0]->ButtonChange(ConfirmBoxes()[0]->YesButton);
  EXPECT_EQ(executed, (std::vector<std::string>{"110/0 0 0 net"}));
  EXPECT_EQ(f.MenuConfirmForm, nullptr);
  // Lets the answered box go before the next question is asked and the boxes are counted again.
  sys::ProcessMessages();

  tKXButton32* reset = f.MenuButton("SystemMenuPanelItem9");
  f.MenuCommandButtonChange(reset);
  ASSERT_EQ(ConfirmBoxes().size(), 1u);
  // The keyboard answers as well: n stands for No and Enter for Yes.
  ConfirmBoxes()[0]->FormKeyPress('n');
  EXPECT_EQ(executed.size(), 1u) << "No runs nothing";
  sys::ProcessMessages();
  f.MenuCommandButtonChange(reset);
  ConfirmBoxes()[0]->FormKeyPress('\r');
  EXPECT_EQ(executed.back(), "102/1 0 0 net");
}

// The same button is pressed twice. Without logging categories it asks and runs nothing until it
// is answered; with one set, it runs 108 at once.
TEST_F(ProgramWorld, QuitAsksOnlyWithoutErrorLogging) {
  TMasterForm& f = Start();
  Initialising = false;
  Watch(108, 0);
  tKXButton32* quit = f.MenuButton("SystemMenuPanelItem13");
  f.MenuCommandButtonChange(quit);
  EXPECT_TRUE(executed.empty());
  ASSERT_EQ(ConfirmTexts(), (std::vector<std::string>{"Are you sure you want to quit and return to Windows?"}));
  ConfirmBoxes()[0]->ButtonChange(ConfirmBoxes()[0]->NoButton);
  sys::ProcessMessages();
  SetLoggingCategories("x");
  f.MenuCommandButtonChange(quit);
  EXPECT_EQ(executed, (std::vector<std::string>{"108/0 0 0 net"}));
  EXPECT_TRUE(ConfirmBoxes().empty());
}

// --- system commands ---------------------------------------------------------------------

TEST_F(ProgramWorld, ExitCommandsSetTheExitStateOnceAndCloseTheConsole) {
  TMasterForm& f = Start();
  f.RecoveryControl();
  // The whole close happens inside this call: the exit state is set first, and the console is gone
  // when the call returns.
  CommandList->Execute(110, 0, 0, 0, true);
  EXPECT_EQ(ExitState, esRestart);
  EXPECT_EQ(TheConsole, nullptr) << "the console is down";
  EXPECT_EQ(f.Reports.back(), "KCI closed");
  // Final: a later exit command changes nothing.
  CommandList->Execute(109, 1, 0, 0, true);
  EXPECT_EQ(ExitState, esRestart);
  EXPECT_NE(ReadFile(LogFileName()).find("restart command - system being rebooted"), std::string::npos);
}

TEST_F(ProgramWorld, ARestartKeepsTheIniFileAndAQuitWritesIt) {
  for (uint16_t state : {esRestart, esQuitToWindows}) {
    SCOPED_TRACE(state);
    // Removed so that the text found below was written by this close and not by an earlier one.
    std::filesystem::remove(ConsoleIniFile);
    TMasterForm& f = Start();
    f.RecoveryControl();
    ExitState = state;
    EXPECT_TRUE(f.FormClose());
    const std::string ini = ReadFile(ConsoleIniFile);
    // The shutdown entry must be there for a quit and missing for a restart. The [Windows] section
    // is written either way, so the file exists in both cases and the check cannot pass on an
    // empty string.
    EXPECT_EQ(ini.find("PreviousShutdown=") != std::string::npos, state != esRestart) << ini;
    EXPECT_NE(ini.find("[Windows]"), std::string::npos) << "a windowed run keeps its window's place";
    form.reset();
    ClearLoopEnd();
    Reset();
  }
}

TEST_F(ProgramWorld, AQuitDeletesThePassesOfASessionWithoutAFileNameAndARestartKeepsThem) {
  for (uint16_t state : {esRestart, esQuitToWindows}) {
    SCOPED_TRACE(state);
    TMasterForm& f = Start();
    f.RecoveryControl();
    // No file name: the passes sit beside the last-session copy.
    ::SessionFileName = sys::ExtractFilePath(LastSessionFile);
    // ExtractFilePath leaves a folder with its trailing separator, which is how a session without
    // a file name looks. The pass files take their names from it.
    MixSessionFileName = ::SessionFileName;
    MixPassList = std::make_unique<tMixPassList>();
    std::vector<std::string> files;
    for (uint16_t n : {1, 2}) {
      auto* pass = new tMixPassRec;
      pass->Number = n;
      MixPassList->Add(pass);
      files.push_back(MixPassFileName(MixSessionFileName, n));
      std::ofstream(files.back()).put('x');
    }
    MixPassList->LastMixNumber = 2;
    ExitState = state;
    EXPECT_TRUE(f.FormClose());
    // Existence is compared with the state: after a restart both files must still be there, after
    // a quit both must be gone.
    for (const std::string& file : files) EXPECT_EQ(std::filesystem::exists(file), state == esRestart) << file;
    for (const std::string& file : files) std::filesystem::remove(file);
    form.reset();
    ClearLoopEnd();
    Reset();
  }
}

TEST_F(ProgramWorld, RemoteExitsNeedTheLockAndThisConsolesConfirmation) {
  TMasterForm& f = Start();
  f.RecoveryControl();
  // A remote exit command only opens a question here. ExitState stays 0 until this console's
  // operator answers, and No leaves the console running.
  CommandList->Execute(109, 1, 0, 0, false, tCommandSource::Network);
  EXPECT_EQ(ExitState, 0);
  ASSERT_EQ(ConfirmBoxes().size(), 1u);
  ConfirmBoxes()[0]->ButtonChange(ConfirmBoxes()[0]->NoButton);
  EXPECT_EQ(ExitState, 0);
  EXPECT_NE(TheConsole, nullptr);
  sys::ProcessMessages();

  // A locked console refuses without asking.
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  // The restrictions are a bit mask with one bit per security class, so this one locks the exit
  // commands and nothing else.
  OperatorLockHooks.LiveRestrictions = [] { return 1u << kSecurityExitClass; };
  CommandList->Execute(122, 1, 0, 0, false, tCommandSource::Relay);
  CommandList->Execute(102, 1, 0, 0, false, tCommandSource::RemoteScreen);
  EXPECT_TRUE(ConfirmBoxes().empty());
  EXPECT_EQ(ExitState, 0);

  // With the lock gone the same command asks again, and Yes now carries it out. The earlier
  // refusals have left nothing behind.
  OperatorLockHooks = {};
  CommandList->Execute(109, 1, 0, 0, false, tCommandSource::Network);
  ConfirmBoxes()[0]->ButtonChange(ConfirmBoxes()[0]->YesButton);
  EXPECT_EQ(ExitState, esShutDown);
  EXPECT_EQ(TheConsole, nullptr);
}

// A console that received the command must not send it on, or two peers would pass it back and
// forth. The one where it was given sends it once, with the forward flag.
TEST_F(ProgramWorld, ShutDownAllIsPassedOnOnlyFromThisConsole) {
  Start();
  std::vector<std::string> sent;
  NetworkLayerHooks.SendPanelCommand = [&](uint16_t id, uint16_t sub, int32_t, int32_t, bool forward) {
    sent.push_back(std::to_string(id) + "/" + std::to_string(sub) + (forward ? " forward" : ""));
  };
  CommandList->Execute(122, 1, 0, 0, false, tCommandSource::Network);
  ConfirmBoxes()[0]->ButtonChange(ConfirmBoxes()[0]->YesButton);
  EXPECT_EQ(ExitState, esShutDownAll);
  EXPECT_TRUE(sent.empty()) << "received from a peer: not sent back";
  // The exit state is final once set, so the local case needs a new form and cleared globals. The
  // hook is installed again after that.
  form.reset();
  ClearLoopEnd();
  Reset();
  Start();
  NetworkLayerHooks.SendPanelCommand = [&](uint16_t id, uint16_t sub, int32_t, int32_t, bool forward) {
    sent.push_back(std::to_string(id) + "/" + std::to_string(sub) + (forward ? " forward" : ""));
  };
  CommandList->Execute(122, 1, 0, 0, true);
  EXPECT_EQ(sent, (std::vector<std::string>{"122/1 forward"}));
  EXPECT_EQ(ExitState, esShutDownAll);
}

TEST_F(ProgramWorld, TheExitActionRunsTheConfiguredCommandButNeverInAWindowedRun) {
  const std::string marker = dir.file("shutdown-requested");
  ::setenv("TARSINE_SHUTDOWN_CMD", ("/usr/bin/touch " + marker).c_str(), 1);
  Start();
  ExitState = esShutDown;
  // The exit action runs as the form is destroyed. With the windowed run's "x" it must leave the
  // configured command alone.
  form.reset();  // a windowed run
  EXPECT_FALSE(std::filesystem::exists(marker));
  Reset();
  // Any argument other than "x" would do here: the run is no longer windowed, so the same exit
  // state now starts the command.
  Start({"normal"});
  NoEngine = true;
  ExitState = esShutDown;
  form.reset();
  ::unsetenv("TARSINE_SHUTDOWN_CMD");
  // The command runs as a process of its own, so its file is waited for and not expected at once.
  EXPECT_TRUE(sys::RunUntil([&] { return std::filesystem::exists(marker); }, 5000));
}

TEST_F(ProgramWorld, TouchInjectionWorksOnlyLocallyWithDiagnostics) {
  TMasterForm& f = Start();
  tKXButton32* b = PanelButton(f, "InjectForm");
  int touches = 0;
  b->OnTouch = [&](ui::TObject*) { ++touches; };
  // The position travels as index and value, here x 220 and y 190, which is the point on the
  // panel's button. It takes both a diagnostics setting and a local source before the touch is
  // made.
  CommandList->Execute(913, 0, 220, 190, false);
  EXPECT_EQ(touches, 0) << "no diagnostics logging";
  IniSettings.Logging = "s";
  CommandList->Execute(913, 0, 220, 190, false, tCommandSource::Network);
  CommandList->Execute(913, 0, 220, 190, false, tCommandSource::Relay);
  EXPECT_EQ(touches, 0);
  CommandList->Execute(913, 0, 220, 190, false);
  EXPECT_EQ(touches, 1);
}

TEST_F(ProgramWorld, TheRelayReachesOnlyAllowedCommandsWhenExternalControlIsOn) {
  Start();
  Watch(1800, 0);
  Watch(108, 0);
  Watch(1005, 1);
  EXPECT_FALSE(ExecuteRelayCommand(1800, 0, 0, 1)) << "external control off";
  IniSettings.ExternalControlEnabled = true;
  EXPECT_TRUE(ExecuteRelayCommand(1800, 0, 0, 1));
  // These numbers are refused even with external control on. 108 and 1005 are watched, so the
  // single entry in executed shows that a refused command did not run either.
  for (uint16_t id : {108, 109, 110, 111, 122, 123, 101, 102, 121, 1005, 913}) EXPECT_FALSE(ExecuteRelayCommand(id, 0, 0, 0)) << id;
  EXPECT_EQ(executed, (std::vector<std::string>{"1800/0 0 1 net"}));
}

TEST_F(ProgramWorld, SystemCommandsAreRegisteredAsListed) {
  Start();
  struct Case {
    uint16_t id, sub;
    const char* text;
    uint16_t group;
    uint8_t type;
  } cases[] = {{108, 0, "Quit to Windows", 200, cdtInteger}, {110, 0, "Restart", 200, cdtInteger},
               {111, 0, "Update Software", 0, cdtInteger},   {109, 1, "Shut Down", 200, cdtInteger},
               {122, 1, "Shut Down All", 200, cdtInteger},   {123, 1, "Reset FX", 200, cdtInteger},
               {101, 1, "Reset Surfaces", 0, cdtInteger},    {102, 1, "Reset Engine", 200, cdtInteger},
               {140, 1, "Overview Clear Screen", 200, cdtInteger}, {141, 0, "Clear Master Screen", 200, cdtInteger},
               {1850, 1, "CompressSnapshots", 0, cdtInteger}, {113, 1, "Snapshot Statistics", 0, cdtInteger},
               {913, 2, "Touch Screen 2", 200, cdtInteger},  {1001, 1, "Name", 206, cdtString},
               {1001, 2, "Name/?", 206, cdtInteger},         {281, 1, "Input Channels", 206, cdtInteger},
               {1021, 1, "Input Channels/modes", 206, cdtInteger}, {1051, 0, "request", 207, cdtString},
               {925, 0, "Switch Layer", 202, cdtInteger}};
  for (const auto& c : cases) {
    // Looks for the exact pair of ID and sub ID; the macro group and data type are compared too,
    // since macros and senders of values depend on them.
    const tCommandRec* r = CommandList->Find(c.id, c.sub);
    ASSERT_NE(r, nullptr) << c.id << "/" << c.sub;
    EXPECT_EQ(r->Description, c.text);
    EXPECT_EQ(r->MacroGroup, c.group) << c.text;
    EXPECT_EQ(r->DataType, c.type) << c.text;
  }
  EXPECT_EQ(CreateConsoleAccelerators(false).size(), 15u);
  // Logging adds 12 shortcuts to the 15 that a console has without it.
  EXPECT_EQ(CreateConsoleAccelerators(true).size(), 27u);
}

TEST_F(ProgramWorld, CompressSnapshotsSharesEqualModuleSnapshotsWhileItsProgressBoxShows) {
  TMasterForm& f = Start();
  // Cues of one channel whose EQs hold equal values, each its own.
  auto cue = [](int32_t number) {
    tConsoleSnapshot c;
    c.Number = number;
    tChannelSnapshot& ch = c.Channels.emplace_back();
    ch.ChannelID = 0x0100;
    ch.OwnModuleSnapshots = false;
    auto* eq = new tModuleSnapshot;
    eq->TypeID = 4;
    eq->Data = {{3, 4, 1, 0, 2.5f}};
    ch.ModuleSnapshots.AddShared(eq);
    return c;
  };
  auto boxes = [&f] {
    std::vector<TProgressForm*> out;
    for (int i = 0; i < f.ComponentCount(); ++i)
      if (auto* p = dynamic_cast<TProgressForm*>(f.Components(i))) out.push_back(p);
    return out;
  };
  struct Case {
    int cues;
    bool otherBox;  // a load or save still shows its box
    // One cue has nothing to share, and a box that is still showing means that a load or save may
    // be using the cues. In both cases the command must change nothing and show no box.
    bool compressed;
  } cases[] = {{1, false, false}, {3, true, false}, {3, false, true}};
  for (const Case& k : cases) {
    SnapshotList().Clear();
    for (int n = 1; n <= k.cues; ++n) SnapshotList().Add(cue(n * 100));
    TProgressForm* other = nullptr;
    if (k.otherBox) ShowProgressForm(other, "Reading Session", 10);
    // Taken before the command, as the count to compare with when nothing may be compressed.
    const int32_t held = ModuleSnapshotPool().Held();
    const size_t before = boxes().size();

    CommandList->Execute(1850, 1, 0, tCommandValue(0), false);

    EXPECT_EQ(ModuleSnapshotPool().Held(), k.compressed ? 1 : held) << k.cues << " " << k.otherBox;
    const std::vector<TProgressForm*> after = boxes();
    ASSERT_EQ(after.size(), before + (k.compressed ? 1 : 0));
    if (k.compressed) {
      TProgressForm* box = after.back();
      EXPECT_EQ(box->MessageLabel->Caption(), "Compressing Snapshots...");
      // The bar moves one step for a cue, so it ends at 3 for three cues.
      EXPECT_EQ(box->GetPosition(), k.cues);
      EXPECT_FALSE(box->Visible()) << "closed at its end";
    }
    if (other) other->FormClose();
    sys::ProcessMessages();
    EXPECT_TRUE(boxes().empty());
  }
  // The list is emptied before the pool, because the pool lets go of snapshots that no cue holds
  // any more.
  SnapshotList().Clear();
  ModuleSnapshotPool().RemoveUnused();
}

TEST_F(ProgramWorld, ATouchWhosePanelClosedMeanwhileGoesNowhere) {
  TMasterForm& f = Start();
  TTouchForm* panel = ShowPanel(f, "ClosingForm");
  Send(ui::UM_TOUCHSCREEN, ui::tsTouch, ui::TouchPoint(150, 150));
  EXPECT_EQ(f.LastTouched, panel);
  // The panel goes while the touch is still down. The form has to drop its pointer with it, or the
  // move and the release below would be sent to a destroyed object.
  delete panel;
  Send(ui::UM_TOUCHSCREEN, ui::tsMove, ui::TouchPoint(160, 160));
  Send(ui::UM_TOUCHSCREEN, ui::tsRelease, ui::TouchPoint(160, 160));
  EXPECT_EQ(f.LastTouched, nullptr);
}

TEST_F(ProgramWorld, SwitchingOffWithAnUnsavedSessionAsksAboutTheSessionFirst) {
  TMasterForm& f = Start();
  f.RecoveryControl();
  Initialising = false;
  Watch(109, 1);
  // An unsaved session puts a question of its own ahead of the usual one. No to the first ends the
  // matter; Yes leads to the second, and 109/1 runs after Yes to both.
  SessionChanged = true;
  tKXButton32* off = f.MenuButton("SystemMenuPanelItem14");
  ASSERT_EQ(off->MessageHeader(), 109u << 16);
  f.MenuCommandButtonChange(off);
  ASSERT_EQ(ConfirmTexts(), (std::vector<std::string>{"Session not saved. Continue without saving?"}));
  ConfirmBoxes()[0]->ButtonChange(ConfirmBoxes()[0]->NoButton);
  sys::ProcessMessages();
  EXPECT_TRUE(ConfirmBoxes().empty());
  EXPECT_TRUE(executed.empty());
  f.MenuCommandButtonChange(off);
  ConfirmBoxes()[0]->ButtonChange(ConfirmBoxes()[0]->YesButton);
  // The answered box has to go first, so that the list below holds the second question alone.
  sys::ProcessMessages();
  ASSERT_EQ(ConfirmTexts(), (std::vector<std::string>{"Are you sure you want to switch off?"}));
  ConfirmBoxes()[0]->ButtonChange(ConfirmBoxes()[0]->YesButton);
  EXPECT_EQ(executed, (std::vector<std::string>{"109/1 0 0 net"}));
  SessionChanged = false;
}

// The window's close comes from an operator, who is asked about the unsaved
// session; a stop signal comes from nobody at the screen, and the console
// closes without a question.
TEST_F(ProgramWorld, TheWindowsCloseAsksAboutAnUnsavedSessionAndAStopSignalDoesNot) {
  TMasterForm& f = Start();
  f.RecoveryControl();
  Initialising = false;
  SessionChanged = true;
  // Closing the window starts the question and returns. The console stays up, and after No the
  // exit state is still 0 as if nothing had been asked.
  Send(UM_WINDOW_CLOSE, 0, 0);
  ASSERT_EQ(ConfirmTexts(), (std::vector<std::string>{"Session not saved. Continue without saving?"}));
  EXPECT_NE(TheConsole, nullptr) << "the console waits for the answer";
  ConfirmBoxes()[0]->ButtonChange(ConfirmBoxes()[0]->NoButton);
  sys::ProcessMessages();
  EXPECT_EQ(ExitState, 0);
  ASSERT_NE(TheConsole, nullptr);

  // SessionChanged is still set from before, so the missing question is due to the signal and not
  // to a saved session.
  Send(UM_STOP_SIGNAL, 0, 0);
  EXPECT_TRUE(ConfirmTexts().empty());
  EXPECT_EQ(TheConsole, nullptr) << "the console is down";
  EXPECT_EQ(f.Reports.back(), "KCI closed");
  SessionChanged = false;
}

TEST_F(ProgramWorld, AnEngineThatNeverConnectsIsGivenUpAfterEightSeconds) {
  TMasterForm& f = Start();
  NoEngine = false;  // waiting for an engine that does not come
  // The repeat timer counts ten times a second, so 79 calls stand for 7.9 seconds and the next one
  // completes the eight.
  for (int tick = 0; tick < 79; ++tick) f.RepeatTimerEvent();
  sys::ProcessMessages();
  EXPECT_FALSE(f.ContinueStarted) << "79 repeat ticks: still waiting";
  f.RepeatTimerEvent();
  // The timer call posts the continuation and does not run it. NoEngine is switched in between, so
  // that the rest of the start-up, run by ProcessMessages, does not look for an engine.
  NoEngine = true;  // the test has no engine link to serve
  sys::ProcessMessages();
  EXPECT_TRUE(f.ContinueStarted);
  EXPECT_EQ(f.EngineStartTimeout, 8);
  bool warned = false;
  for (int i = 0; i < f.ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWarningForm*>(f.Components(i)))
      warned |= w->Title() == "No USB or Ethernet connection established with the engine";
  EXPECT_TRUE(warned);
}
