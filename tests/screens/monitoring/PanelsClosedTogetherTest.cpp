// The monitoring panels when the program closes every panel at once (a
// session loaded through the load command, the master screen cleared): the
// presets panel and the panel whose "presets" key called it go together and
// leave nothing behind for the program's end, and the keys of panels that
// stay follow the panels that went.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/MonitorSources.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/monitoring/Monitoring.h"
#include "screens/monitoring/MonitoringForm.h"
#include "screens/monitoring/SoloMatrix.h"
#include "screens/monitoring/SourcesForm.h"
#include "screens/monitoring/Sources.h"
#include "screens/monitoring/SpeakerCheck.h"
#include "screens/monitoring/UpMixPresets.h"
#include "screens/monitoring/UpMixPresetsForm.h"
#include "screens/monitoring/model/UpMixPresetsList.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "support/SimulatedEngine.h"
#include "ui/kit/Indicators32.h"

// A named namespace: the test files of this program share unity units.
namespace panelsclosedtogethertest {

class PanelsClosedTogether : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    UpMixPresetsList().Clear();
    SourcesList().Clear();
    SpeakersList().Clear();
    // As the program starts.
    InstallGroupToGroupSources();
    InstallSoloMixMatrix();
    RegisterGroupToGroupCommands();
    InstallSourcesPanel();
    InstallMonitoringPanel();
    InstallSpeakerCheckPanel();
    InstallUpMixPresets();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 2;
    ConsoleRec.nGroups[1] = 2;
    // Against the engine simulator, as the program runs: a load sends the
    // new console to the engine.
    ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine));
  }
  // Nothing is closed by hand here: the program's end takes what is left.
  void TearDown() override {
    EndForm();
    if (engine) engine->Stop();
    engine.reset();
    EndWorld();
    ResetModelHooks();
    UpMixPresetsList().Clear();
    SourcesList().Clear();
    SpeakersList().Clear();
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  static tChannel* Group(int Position) {
    tGroup* g = tConsole::FindGroup(cgGroupOutputs);
    return g && Position < g->Count() ? g->Channel(Position) : nullptr;
  }
  // The presets panel, opened by the key of the panel the case names; that
  // key, or null when the panel could not open.
  tKXButton32* OpenPresetsFrom(bool FromSources) {
    tKXButton32* key = nullptr;
    if (FromSources) {
      CommandList->Execute(srccmd::kGroup, srccmd::kPanel, 0, 1, true);
      TSourcesForm* s = SourcesPanel();
      EXPECT_NE(s, nullptr);
      if (!s) return nullptr;
      // The presets serve the current source: a new one is.
      Press(s->NewStereoButton);
      EXPECT_NE(s->CurrentSource, nullptr);
      key = s->UpMixPresetsButton;
    } else {
      TGroupToGroupForm* g = OpenGroupToGroupPanel(ScreenForms[0], Group(0), nullptr, 0, 0, 0, 200, 60);
      EXPECT_NE(g, nullptr);
      if (!g) return nullptr;
      key = g->UpMixPresetsButton;
    }
    Press(key);
    EXPECT_NE(UpMixPresetsForm(), nullptr);
    EXPECT_EQ(UpMixPresetsForm() ? UpMixPresetsForm()->CallingButton : nullptr, key);
    EXPECT_EQ(key->Value(), 1);
    return key;
  }

  std::unique_ptr<enginetest::tSimulatedEngine> engine;
};

struct tOpener {
  const char* Name;
  bool FromSources;
};
constexpr tOpener kOpeners[] = {{"group-to-group panel", false}, {"Sources panel", true}};

TEST_F(PanelsClosedTogether, ASessionLoadedWhileThePresetsPanelIsOpenLeavesNothingForTheProgramsEnd) {
  for (const tOpener& o : kOpeners) {
    SCOPED_TRACE(o.Name);
    ASSERT_NE(OpenPresetsFrom(o.FromSources), nullptr);
    const std::string path = dir.file(std::string(o.FromSources ? "sources" : "groups") + ".ses");
    ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
    // The operator's load: the running session closes, its panels with
    // it, and the file is read before the message loop runs again.
    CommandList->Execute(411, 0, 0, tCommandValue::OfText(path), true);
    ProcessQueuedInputs();
    ASSERT_EQ(LastLoadResult, 0);
    EXPECT_EQ(UpMixPresetsPanel(), nullptr) << "the presets panel went with the session";
    sys::ProcessMessages();
    EXPECT_EQ(UpMixPresetsPanel(), nullptr);
  }
  // The last one is left open for the program's end.
  ASSERT_NE(OpenPresetsFrom(true), nullptr);
}

TEST_F(PanelsClosedTogether, TheProgramEndsWithTheGroupPanelAndItsPresetsPanelOpen) {
  ASSERT_NE(OpenPresetsFrom(false), nullptr);
}

TEST_F(PanelsClosedTogether, TheProgramEndsWithTheSourcesPanelAndItsPresetsPanelOpen) {
  ASSERT_NE(OpenPresetsFrom(true), nullptr);
}

TEST_F(PanelsClosedTogether, ClearingTheMasterScreenLeavesTheSpeakerCheckOnTheMonitoringPanelAndItsKeyLit) {
  CommandList->Execute(1600, 0, 0, 1, false);
  auto* monitoring = dynamic_cast<TMonitoringForm*>(MonitoringPanel());
  ASSERT_NE(monitoring, nullptr);
  Press(monitoring->SpeakerCheckButton);
  ASSERT_NE(SpeakerCheckPanel(), nullptr);
  ASSERT_EQ(monitoring->SpeakerCheckButton->Value(), 1);
  // "Clear Master Screen" closes every panel but the monitoring panel, and
  // the check stands on that one.
  CommandList->Execute(141, 0, 0, 0, false);
  sys::ProcessMessages();
  ASSERT_EQ(MonitoringPanel(), monitoring);
  ASSERT_NE(SpeakerCheckPanel(), nullptr);
  EXPECT_EQ(monitoring->SpeakerCheckButton->Value(), 1) << "the key follows the check that stays";
  // A touch on the key closes it, and the key goes dark with it.
  Press(monitoring->SpeakerCheckButton);
  EXPECT_EQ(SpeakerCheckPanel(), nullptr);
  EXPECT_EQ(monitoring->SpeakerCheckButton->Value(), 0);
  sys::ProcessMessages();
}

}  // namespace panelsclosedtogethertest
