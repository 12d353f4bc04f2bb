// The main form's world for the console program tests: a console folder of
// the test's own, the console type, the log and the command registry set up
// as the program starts them, and the form, a session save still running and
// the console taken down after each test as the program ends them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionHooks.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "support/SimulatedEngine.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/WarningForms.h"

namespace consoletest {

class MasterFormWorld : public ::testing::Test {
protected:
  void SetUp() override {
    Reset();
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    SetLogConsoleFolder([this] { return dir.path(); });
    FreeCommandList();
    EnsureCommandList();
    InitIndicators32();
  }
  void TearDown() override {
    EndForm();
    EndWorld();
  }

  // The globals the tests set back to where the program starts them; a
  // fixture whose tests set more adds them to its own.
  virtual void Reset() { ResetRunState(); }
  static void ResetRunState() {
    ExitState = 0;
    NoEngine = false;
    NoSurface = 0;
    OfflineMode = 0;
    Initialising = true;
    IniSettings = tConsoleIniSettings();
    // The form's start derives the strip frames' switches from the run mode
    // and the ini ("x" means no surface); left set, every fader frame a later
    // test builds would write its scale figures.
    StripFrameSettings = tStripFrameSettings();
    NetworkLayerHooks = {};
    // What the form's start installed: boxes a later test's model raises
    // must not open on a form that has gone.
    ModelConsoleHooks = {};
    SessionKitHooks = {};
    MessageProc = nullptr;
    AttentionBoxProc = nullptr;
    SessionChanged = false;
    SessionState = tSessionState();
    ::SessionFileName.clear();
    // The structures a console is built from, as a fresh program has them
    // before its start sets the type's own.
    DefaultConsoleRec = tConsoleRec();
    ConsoleRec = tConsoleRec();
  }

  // A close ends the message loop; the tests have none running, so the
  // request is taken back here.
  static void ClearLoopEnd() {
    sys::TerminateMessageLoop();
    sys::RunMessageLoop();
  }
  // The form and the console gone, after any session save has finished.
  void EndForm() {
    FinishFileSave(true);
    form.reset();
    sys::ProcessMessages();
    ClearLoopEnd();
    delete TheConsole;
    TheConsole = nullptr;
    ClearRTControlQueues();
  }
  void EndWorld() {
    Reset();
    FreeCommandList();
    SetLogConsoleFolder(nullptr);
  }

  // A windowed run without an engine, its console built as the program
  // builds it at start.
  void StartWindowed() {
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = true;
    form->RecoveryControl();
    ASSERT_NE(TheConsole, nullptr);
  }
  // A windowed run against the engine simulator, its console built as the
  // program builds it at start, and the engine's answers to the start taken.
  void StartWithEngine(std::unique_ptr<enginetest::tSimulatedEngine>& engine) {
    engine = std::make_unique<enginetest::tSimulatedEngine>();
    ASSERT_TRUE(engine->Start());
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = false;
    form->RecoveryControl();
    ASSERT_NE(TheConsole, nullptr);
    ProcessQueuedInputs();
    ASSERT_TRUE(engine->Settle());
  }

  // The form and the console gone as EndForm ends them, then the engine
  // simulator that StartWithEngine started.
  void EndFormAndEngine(std::unique_ptr<enginetest::tSimulatedEngine>& engine) {
    EndForm();
    if (engine) engine->Stop();
    engine.reset();
  }

  // The first control, in console order, whose value a session keeps (its
  // library's snapshot type is 1).
  static tController* FirstController() {
    tController* found = nullptr;
    TheConsole->ForEachModule([&found](tModule* m) {
      for (int32_t i = 0; !found && i < m->Count(); ++i)
        if (tController* c = m->Controller(i); c && c->Lib && c->Lib->SnapshotType == 1) found = c;
    });
    return found;
  }
  // A session on disk in which the control holds the value; the running
  // console keeps the value it had.
  static void WriteSessionHolding(tController* control, const std::string& path, float value) {
    std::filesystem::create_directories(sys::ExtractFilePath(path));
    const float kept = control->OutputValue;
    control->SetOutputValue(true, true, value);
    ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
    control->SetOutputValue(true, true, kept);
  }

  // A menu row touched as the operator touches it: the row lit or dark as
  // the touch leaves it (without running its own handler for that), then
  // the menu's handling of the row, and what that posted.
  void TouchMenuRow(tKXButton32* Row, int32_t Lit) {
    auto handler = Row->OnChange;
    Row->OnChange = nullptr;
    Row->SetValue(Lit);
    Row->OnChange = handler;
    form->MenuCommandButtonChange(Row);
    sys::ProcessMessages();
  }

  // Every box the form shows so far: title and lines, joined by "|".
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TWarningForm*>(form->Components(i))) {
        std::string t = w->Title();
        for (const auto& l : w->Lines()) t += "|" + l;
        texts.push_back(t);
      }
    return texts;
  }
  bool Shown(const std::string& part) const {
    for (const auto& t : Boxes())
      if (t.find(part) != std::string::npos) return true;
    return false;
  }

  testsupport::TempDir dir;
  std::unique_ptr<TMasterForm> form;
};

}  // namespace consoletest
