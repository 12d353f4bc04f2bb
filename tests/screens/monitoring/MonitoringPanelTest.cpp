// The monitoring panel of a console started as the program starts it: made
// hidden at the console build and shown by its command or the Setup menu,
// its controls bound to the control room's controllers and the master
// section's switches (pressed through the surface input, their LEDs
// following), the speaker keys that light only for an assigned set, the
// single-source mode, the toggle editor and the ranges of its command,
// the source readouts and the calibration keys, and its going with the
// session. A picture of the panel with sources and sets is kept beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "console/ConsoleBuilder.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/lib/ISAserial.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorSources.h"
#include "network/NetConsoleWorld.h"
#include "platform/gfx/Bitmap32.h"
#include "screens/monitoring/Monitoring.h"
#include "screens/monitoring/MonitoringForm.h"
#include "screens/strips/ChannelForm.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

// A named namespace: the test files of this program share unity units.
namespace monitoringpaneltest {

constexpr uint16_t kUnreportedSection = 255;

std::string SwitchMessage(int Switch, bool Pressed) {
  return std::string{char(smSwitch), char(Switch), char(Pressed ? 1 : 0)};
}

class MonitoringPanelWorld : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    ClearMonitoringLists();
    // The master section has not reported its type: it is taken for one.
    SurfaceDeviceType[0] = kUnreportedSection;
    InstallMonitoringPanel();
    // The surface's LEDs follow their controllers as in the program.
    InstallSurfaceAssign();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    Settle();
    ASSERT_NE(ControlRoomModule, nullptr);
    panel = dynamic_cast<TMonitoringForm*>(MonitoringPanel());
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    panel = nullptr;
    MasterFormWorld::TearDown();
    ClearMonitoringLists();
    SurfaceDeviceType[0] = 0;
    ResetModelHooks();
    ForgetMonitoringPanelHooks();
  }
  // The install's console-build hooks: left set, a later test's console
  // would build a monitoring panel it never asked for.
  static void ForgetMonitoringPanelHooks() {
    ScreenLayerHooks.CreateMonitoringPanel = nullptr;
    ScreenLayerHooks.CloseMonitoringPanel = nullptr;
  }
  static void ClearMonitoringLists() {
    SourcesList().Clear();
    SpeakersList().Clear();
    MonitoringToggles = {};
  }
  static tAudioSource* AddSource(uint8_t Width, const std::string& Name, uint8_t Button) {
    auto* s = new tAudioSource(Width);
    s->Name = Name;
    s->AssignedButton = Button;
    SourcesList().Add(s);
    return s;
  }
  static tSpeakers* AddSpeakers(uint8_t Width, const std::string& Name, uint8_t Button) {
    auto* s = new tSpeakers(Width);
    s->Name = Name;
    s->AssignedButton = Button;
    SpeakersList().Add(s);
    return s;
  }
  // The changes run through the controllers, then the main loop's service
  // shows them on the screens and the surface.
  void Settle() {
    ProcessQueuedInputs();
    while (form->ServiceChangedControllers()) {
    }
  }
  void Press(tIndicator32* b) {
    b->Touch(1, 1);
    b->Release();
    Settle();
  }
  void PressSwitch(int Switch) {
    ProcessSurfaceMessage(0, SwitchMessage(Switch, true));
    ProcessSurfaceMessage(0, SwitchMessage(Switch, false));
    Settle();
  }
  // The LED of a master-section switch as the surface was last told.
  static bool LEDLit(int Switch) {
    const tLEDMapEntry e = SwitchLEDEntry(PortSectionType(0), Switch);
    EXPECT_EQ(e.Kind, tLEDMapEntry::LED) << "switch " << Switch;
    return e.Kind == tLEDMapEntry::LED && ((SurfaceRecord(0)->LEDStates[size_t(e.Hi)] >> e.Lo) & 1) != 0;
  }
  static float Next(uint8_t Parameter) {
    const tController* c = ControlRoomController(Parameter);
    return c ? c->NextValue : -1;
  }
  TMonitoringForm* panel = nullptr;
};

TEST_F(MonitoringPanelWorld, IsMadeHiddenAtTheConsoleBuildAndShownByItsCommandAndTheSetupMenu) {
  EXPECT_FALSE(panel->Visible());
  EXPECT_EQ(panel->Left(), 1014 - panel->Width());
  EXPECT_EQ(panel->Top(), 768 - panel->Height());
  EXPECT_EQ(panel->Owner(), form.get());
  EXPECT_EQ(panel->Title(), "Monitoring");
  // v < 0 shows the opposite; 2 hides the top window and shows it otherwise.
  struct Case {
    bool ShownBefore;
    int32_t Value;
    bool ShownAfter;
  };
  const Case cases[] = {{false, 1, true}, {true, 1, true},  {true, 0, false}, {false, 0, false}, {false, -1, true},
                        {true, -1, false}, {false, 2, true}, {true, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ShownBefore << " with " << c.Value);
    CommandList->Execute(1600, 0, 0, c.ShownBefore ? 1 : 0, false);
    RefreshMenuRequired = false;
    CommandList->Execute(1600, 0, 0, c.Value, false);
    EXPECT_EQ(panel->Visible(), c.ShownAfter);
    EXPECT_TRUE(RefreshMenuRequired);
  }
  // The close button hides; the panel stays for its console.
  CommandList->Execute(1600, 0, 0, 1, false);
  panel->CloseButton->OnChange(panel->CloseButton);
  sys::ProcessMessages();
  EXPECT_FALSE(panel->Visible());
  EXPECT_EQ(MonitoringPanel(), panel);
  // The Setup menu's "Monitoring" row shows it and is lit while it shows.
  Initialising = false;
  tKXButton32* row = form->MenuButton("SetupMenuPanelItem7");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->MessageHeader() >> 16, 1600u);
  for (const int32_t lit : {1, 0}) {
    TouchMenuRow(row, lit);
    EXPECT_EQ(panel->Visible(), lit == 1);
    form->RefreshMenuButtons();
    EXPECT_EQ(row->Value(), lit);
  }
}

TEST_F(MonitoringPanelWorld, ControlsShowTheControlRoomAndTheMasterSectionSwitchesDriveThem) {
  AddSpeakers(2, "Near", 1);
  AddSpeakers(6, "Main", 2);
  AddSpeakers(2, "Far", 3);
  for (int b = 1; b <= 10; ++b) AddSource(2, "S" + std::to_string(b), uint8_t(b));
  struct Case {
    const char* Name;
    tIndicator32* Control;
    uint8_t Parameter;
    int Switch;  // -1: none
  };
  TMonitoringForm& p = *panel;
  std::vector<Case> cases = {
      {"mute", p.SpeakerMuteButton, 73, 95},   {"dim", p.SpeakerDimButton, 78, 100},
      {"mono", p.CRMonoButton, 74, -1},        {"insert", p.SpeakerInsertButton, 80, -1},
      {"delay", p.SpeakerDelayButton, 66, -1}, {"single", p.SourceSingleButton, 101, -1},
      {"volume", p.SpeakerVolume, 72, -1},     {"volume readout", p.SpeakerVolumeReadout, 72, -1},
      {"dim level", p.SpeakerDimGain, 79, -1}, {"dim level readout", p.SpeakerDimLevelReadout, 79, -1},
  };
  for (int n = 0; n < 12; ++n)
    cases.push_back({"source", p.SourceButtons[size_t(n)], uint8_t(81 + n), n < 10 ? 75 + n : -1});
  for (int t = 0; t < 5; ++t) cases.push_back({"toggle", p.ToggleButtons[size_t(t)], uint8_t(95 + t), t < 4 ? 87 + t : -1});
  for (int s = 0; s < 3; ++s) cases.push_back({"speaker", p.SpeakerButtons[size_t(s)], uint8_t(75 + s), 92 + s});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Name << " parameter " << int(c.Parameter));
    tController* k = ControlRoomController(c.Parameter);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(TChannelForm::BoundController(c.Control), k);
    EXPECT_EQ(c.Control->MessageHeader(), 0x08001800u | c.Parameter);
    if (c.Switch < 0) continue;
    EXPECT_EQ(SurfaceRecord(0)->Switches[size_t(c.Switch)], c.Control);
    // The surface's key moves the controller as a touch would; its LED
    // follows the controller.
    const float before = k->NextValue;
    PressSwitch(c.Switch);
    EXPECT_NE(k->NextValue, before);
    EXPECT_EQ(c.Control->Value() != 0, k->Value != 0);
    // The master section has no LEDs on the toggle keys.
    const bool toggle = c.Parameter >= 95 && c.Parameter <= 99;
    EXPECT_EQ(SwitchLEDEntry(PortSectionType(0), c.Switch).Kind == tLEDMapEntry::LED, !toggle);
    if (!toggle) {
      EXPECT_EQ(LEDLit(c.Switch), k->Value != 0);
    }
  }
  // The volume is on the master section's motor fader 15.
  EXPECT_EQ(SurfaceRecord(0)->Faders[15], p.SpeakerVolume);
  // Hidden keys of this panel are disabled too.
  EXPECT_FALSE(p.SourceButtons[10]->Visible());
  EXPECT_FALSE(p.SourceButtons[11]->Enabled());
  EXPECT_FALSE(p.ToggleButtons[4]->Enabled());
}

TEST_F(MonitoringPanelWorld, ASpeakerKeyWithoutASetStaysDarkAndOneWithASetBecomesCurrent) {
  tSpeakers* a = AddSpeakers(2, "Near", 1);
  AddSpeakers(6, "Main", 3);
  // b has no set: a touch or its surface key leaves it dark.
  Press(panel->SpeakerButtons[1]);
  EXPECT_EQ(panel->SpeakerButtons[1]->Value(), 0);
  EXPECT_EQ(Next(76), 0);
  PressSwitch(93);
  EXPECT_EQ(panel->SpeakerButtons[1]->Value(), 0);
  EXPECT_EQ(Next(76), 0);
  EXPECT_FALSE(LEDLit(93));
  EXPECT_EQ(ControlRoomModule->CurrentSpeaker, 0);
  // a has one: it lights and the control room listens through it.
  Press(panel->SpeakerButtons[0]);
  EXPECT_EQ(panel->SpeakerButtons[0]->Value(), 1);
  EXPECT_EQ(ControlRoomModule->CurrentSpeaker, 1);
  EXPECT_EQ(ControlRoomModule->CurrentSpeakers(), a);
  EXPECT_TRUE(LEDLit(92));
  // c takes over from a; a second press of c keeps it.
  PressSwitch(94);
  EXPECT_EQ(ControlRoomModule->CurrentSpeaker, 3);
  EXPECT_EQ(panel->SpeakerButtons[0]->Value(), 0);
  EXPECT_EQ(panel->SpeakerButtons[2]->Value(), 1);
  Press(panel->SpeakerButtons[2]);
  EXPECT_EQ(panel->SpeakerButtons[2]->Value(), 1);
  EXPECT_EQ(ControlRoomModule->CurrentSpeaker, 3);
}

TEST_F(MonitoringPanelWorld, TheFloatingControlsKeysFollowThePanelsRules) {
  AddSpeakers(2, "Near", 1);
  AddSource(1, "One", 1);
  AddSource(1, "Two", 2);
  // A key of the floating controls, bound as that panel binds its keys.
  const auto key = [this](uint8_t Parameter) {
    auto* b = new tKXButton32(form.get());
    b->SetLatching(true);
    b->SetCurveMax(1);
    tController* c = ControlRoomController(Parameter);
    b->Tag = reinterpret_cast<intptr_t>(c);
    b->OnChange = [b](ui::TObject*) { MonitoringAudioControllerChange(b); };
    return b;
  };
  tKXButton32* speakerB = key(76);
  Press(speakerB);
  EXPECT_EQ(speakerB->Value(), 0) << "b has no set";
  EXPECT_EQ(Next(76), 0);
  Press(panel->SourceSingleButton);
  Press(panel->SourceButtons[0]);
  tKXButton32* source2 = key(82);
  Press(source2);
  EXPECT_EQ(Next(81), 0) << "single: the panel's source 1 goes off";
  EXPECT_EQ(Next(82), 1);
  EXPECT_EQ(panel->SourceButtons[1]->Value(), 1);
  // A toggle key pressed there becomes the toggle edited here.
  tKXButton32* toggle = key(97);
  Press(toggle);
  EXPECT_EQ(panel->CurrentToggleButton, 2);
  // The speaker check panel lights and darkens its key here.
  SetSpeakerCheckButton(true);
  EXPECT_EQ(panel->SpeakerCheckButton->Value(), 1);
  SetSpeakerCheckButton(false);
  EXPECT_EQ(panel->SpeakerCheckButton->Value(), 0);
  for (tKXButton32* b : {speakerB, source2, toggle}) delete b;
}

TEST_F(MonitoringPanelWorld, SingleModeLeavesOnlyTheSourceSelected) {
  AddSource(2, "One", 1);
  AddSource(1, "Two", 2);
  AddSource(1, "Five", 5);
  auto on = [this] {
    std::vector<int> lit;
    for (int n = 0; n < 12; ++n)
      if (Next(uint8_t(81 + n)) != 0) lit.push_back(n + 1);
    return lit;
  };
  Press(panel->SourceButtons[0]);
  Press(panel->SourceButtons[4]);
  ASSERT_EQ(on(), (std::vector<int>{1, 5}));
  Press(panel->SourceSingleButton);
  ASSERT_EQ(Next(101), 1);
  // Selecting 2 leaves only 2; switching it off switches only it off.
  Press(panel->SourceButtons[1]);
  EXPECT_EQ(on(), (std::vector<int>{2}));
  EXPECT_EQ(panel->SourceButtons[0]->Value(), 0);
  EXPECT_EQ(panel->SourceButtons[4]->Value(), 0);
  Press(panel->SourceButtons[1]);
  EXPECT_EQ(on(), (std::vector<int>{}));
  // Without single, sources add up.
  Press(panel->SourceSingleButton);
  Press(panel->SourceButtons[0]);
  Press(panel->SourceButtons[1]);
  EXPECT_EQ(on(), (std::vector<int>{1, 2}));
}

TEST_F(MonitoringPanelWorld, TheToggleEditorSetsEntriesThroughItsCommandWithinItsRanges) {
  TMonitoringForm& p = *panel;
  // Toggle three, source 5, "tog on".
  p.ToggleSelectBevels[2]->Touch(1, 1);
  p.ToggleSelectBevels[2]->Release();
  p.EntryBevels[5]->Touch(1, 1);
  p.EntryBevels[5]->Release();
  EXPECT_EQ(p.CurrentToggleButton, 2);
  EXPECT_EQ(p.CurrentSourceToggle, 5);
  tKXButton32* togOn = p.ActionButtons[3];
  EXPECT_EQ(togOn->Caption(), "tog on  ");
  togOn->Touch(1, 1);
  EXPECT_EQ(MonitoringToggles[2][5], taTogOn);
  togOn->Release();
  EXPECT_EQ(togOn->Value(), 0) << "the action keys fall back when released";
  // The entry shows its action as glyph value action + 1 and the edit's
  // highlight; the others the plain colour.
  EXPECT_EQ(p.EntryBevels[5]->Value(), taTogOn + 1);
  EXPECT_EQ(p.EntryBevels[5]->Color(), gfx::TColor(0x5BCBDB));
  EXPECT_EQ(p.EntryBevels[6]->Value(), 0);
  EXPECT_EQ(p.EntryBevels[6]->Color(), gfx::TColor(0x464646));
  EXPECT_EQ(p.ToggleSelectBevels[2]->Value(), 1);
  EXPECT_EQ(p.ToggleSelectBevels[0]->Value(), 0);
  // The current entry without an action is lit.
  p.EntryBevels[0]->Touch(1, 1);
  p.EntryBevels[0]->Release();
  EXPECT_EQ(p.EntryBevels[0]->Value(), 1);
  EXPECT_EQ(p.EntryBevels[5]->Color(), gfx::TColor(0x464646));

  struct Case {
    int32_t Index, Value;
    bool Changes;
  };
  const Case cases[] = {
      {0x0005000E, 1, false},  // toggle 5, entry 14: neither exists
      {0x0005000D, 1, false},  // toggle 6
      {0x0004000E, 1, false},  // entry 14
      {0x0000000D, 5, false},  // no action 5
      {0x0000000D, -1, false},
      {-1, 1, false},
      {0x0004000D, taTogOff, true},  // toggle five's delay
      {0x00000000, taOff, true},
      {0x00010003, taOn, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Index << " " << std::dec << c.Value);
    const tToggleTable before = MonitoringToggles;
    CommandList->Execute(1600, 1, c.Index, c.Value, false);
    if (!c.Changes) {
      EXPECT_EQ(MonitoringToggles, before);
      continue;
    }
    EXPECT_EQ(MonitoringToggles[size_t(c.Index >> 16)][size_t(c.Index & 0xFFFF)], c.Value);
  }
  // A change to the toggle shown redraws it.
  p.ToggleSelectBevels[0]->Touch(1, 1);
  p.ToggleSelectBevels[0]->Release();
  CommandList->Execute(1600, 1, 0x00000004, taOn, false);
  EXPECT_EQ(p.EntryBevels[4]->Value(), taOn + 1);
  // The command's record: ranges and value names for the macro editor.
  const tCommandRec* rec = CommandList->Find(1600, 1);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Description, "Monitoring Source Toggle");
  EXPECT_EQ(rec->MacroGroup, 0);
  EXPECT_EQ(rec->MaxValue, 4);
  EXPECT_EQ(rec->ValueNames, (std::vector<std::string>{"none", "on", "off", "tog-on", "tog-off"}));
  const tCommandRec* show = CommandList->Find(1600, 0);
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->Description, "Monitoring panel");
  EXPECT_EQ(show->MacroGroup, 203);
  // A toggle key pressed becomes the toggle edited.
  Press(p.ToggleButtons[3]);
  EXPECT_EQ(p.CurrentToggleButton, 3);
  EXPECT_EQ(p.ToggleSelectBevels[3]->Value(), 1);
}

TEST_F(MonitoringPanelWorld, SourceReadoutsNameTheSourcesOfEachKey) {
  AddSource(2, "Desk", 3);
  AddSource(6, "", 4);
  AddSource(2, "Rec", 3);
  AddSource(2, "Playback one", 6);
  AddSource(2, "Playback two", 6);
  AddSource(2, "Playback three", 6);
  DisplaySourceReadouts();
  struct Case {
    int Button;
    std::string Text;
  };
  const Case cases[] = {{3, "Desk, Rec"},
                        {4, "(5.1)"},
                        {6, std::string("Playback one, Playback two, Playback three").substr(0, 31)},
                        {1, ""},
                        {12, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Button);
    EXPECT_EQ(SourceButtonText(c.Button), c.Text);
    EXPECT_EQ(panel->SourceReadouts[size_t(c.Button - 1)]->Caption(), c.Text);
  }
  EXPECT_EQ(panel->SourceReadouts[5]->Caption().size(), 31u);
  // Speaker labels: a set's name, an unnamed set's width, or nothing.
  AddSpeakers(2, "Near", 1);
  AddSpeakers(6, "", 2);
  DisplaySpeakerLabels();
  EXPECT_EQ(panel->SpeakerLabels[0]->Caption(), "Near");
  EXPECT_EQ(panel->SpeakerLabels[1]->Caption(), "(5.1)");
  EXPECT_EQ(panel->SpeakerLabels[2]->Caption(), "");
}

TEST_F(MonitoringPanelWorld, CalibrationKeysShowTheCurrentSetsPresets) {
  tSpeakers* a = AddSpeakers(2, "Near", 1);
  a->CalibratedLabel = {"85 dB", "79 dB"};
  a->OnFlags = 2;
  AddSpeakers(2, "Far", 2);
  // No current set: blank and dark, and a touch goes back off.
  DisplayCalibrationButtons();
  EXPECT_EQ(panel->Cal1Button->Caption(), "");
  EXPECT_EQ(panel->Cal2Button->Value(), 0);
  std::vector<std::pair<int32_t, int32_t>> ran;
  CommandList->CreateItem(1602, 12, "Calibration On", 0,
                          [&ran](tCommandList*, uint16_t, int32_t i, const tCommandValue& v, bool) {
                            ran.push_back({i, v.Int});
                          },
                          0, 2);
  Press(panel->Cal1Button);
  EXPECT_EQ(panel->Cal1Button->Value(), 0);
  EXPECT_TRUE(ran.empty());
  // Set a current: its labels, its preset 2 lit.
  Press(panel->SpeakerButtons[0]);
  ASSERT_EQ(ControlRoomModule->CurrentSpeakers(), a);
  EXPECT_EQ(panel->Cal1Button->Caption(), "85 dB");
  EXPECT_EQ(panel->Cal2Button->Caption(), "79 dB");
  EXPECT_EQ(panel->Cal1Button->Value(), 0);
  EXPECT_EQ(panel->Cal2Button->Value(), 1);
  // The keys run "Calibration On" for the set: its help context on, 0 off.
  Press(panel->Cal1Button);
  Press(panel->Cal2Button);
  EXPECT_EQ(ran, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 0}}));
  // The other set: its own (empty) labels.
  Press(panel->SpeakerButtons[1]);
  EXPECT_EQ(panel->Cal1Button->Caption(), "");
  EXPECT_EQ(panel->Cal2Button->Value(), 0);
  // "floating meters" follows the control room's floating meter.
  tChannel* room = TheConsole->FindChannelID(0x0800);
  ASSERT_NE(room, nullptr);
  room->DataRec.FloatingMeterView = 64;
  DisplayCalibrationButtons();
  EXPECT_EQ(panel->FloatingMonitoringMetersButton->Value(), 1);
  room->DataRec.FloatingMeterView = 63;
  DisplayCalibrationButtons();
  EXPECT_EQ(panel->FloatingMonitoringMetersButton->Value(), 0);
}

TEST_F(MonitoringPanelWorld, TheVolumeAndDimLevelReadoutsShowTheirControllersText) {
  tController* volume = ControlRoomController(72);
  ASSERT_NE(volume, nullptr);
  std::string text;
  volume->GetStringValue(false, text, volume->Value);
  EXPECT_EQ(panel->SpeakerVolumeReadout->Caption(), text);
  // The surface's fader moves the volume.
  ProcessSurfaceMessage(0, std::string{char(smFader), char(15), char(40)});
  Settle();
  EXPECT_EQ(panel->SpeakerVolume->Value(), 40);
  volume->GetStringValue(false, text, volume->Value);
  EXPECT_EQ(panel->SpeakerVolumeReadout->Caption(), text);
  // A text being edited ("|") stays.
  panel->SpeakerDimLevelReadout->SetCaption("-2|");
  panel->ReadoutValueChange(panel->SpeakerDimLevelReadout);
  EXPECT_EQ(panel->SpeakerDimLevelReadout->Caption(), "-2|");
}

TEST_F(MonitoringPanelWorld, ASurfaceResetLightsTheKeysAgainAndTheSessionsCloseReleasesThem) {
  AddSpeakers(2, "Near", 1);
  AddSource(2, "Desk", 1);
  Press(panel->SpeakerButtons[0]);
  Press(panel->SourceButtons[0]);
  ASSERT_TRUE(LEDLit(92));
  ASSERT_TRUE(LEDLit(75));
  // The surface forgot its LEDs; the reset's refresh tells it again.
  SurfaceRecord(0)->LEDStates = {};
  ASSERT_FALSE(LEDLit(92));
  IMonitoringPanel* open = OpenPanels().Find<IMonitoringPanel>();
  ASSERT_EQ(open, panel);
  // The operator's "Reset Surfaces" (F12).
  ASSERT_NE(CommandList->Find(101, 1), nullptr);
  CommandList->Execute(101, 1, 0, 0, false);
  EXPECT_TRUE(LEDLit(92));
  EXPECT_TRUE(LEDLit(75));
  EXPECT_FALSE(LEDLit(95));
  // The session's close takes the panel and its surface keys with it.
  CloseSession();
  sys::ProcessMessages();
  EXPECT_EQ(MonitoringPanel(), nullptr);
  EXPECT_EQ(OpenPanels().Find<IMonitoringPanel>(), nullptr);
  for (int s : {75, 84, 87, 90, 92, 94, 95, 100}) EXPECT_EQ(SurfaceRecord(0)->Switches[size_t(s)], nullptr) << s;
  EXPECT_EQ(SurfaceRecord(0)->Faders[15], nullptr);
  EXPECT_FALSE(LEDLit(92));
  panel = nullptr;
}

TEST_F(MonitoringPanelWorld, Picture) {
  AddSource(2, "Desk", 1);
  AddSource(2, "Rec", 1);
  AddSource(6, "", 2);
  AddSource(2, "Playback", 5);
  AddSource(1, "Talkback", 8);
  tSpeakers* a = AddSpeakers(2, "Nearfield", 1);
  a->CalibratedLabel = {"85 dB", "79 dB"};
  a->OnFlags = 1;
  AddSpeakers(6, "Main 5.1", 2);
  DisplaySourceReadouts();
  DisplaySpeakerLabels();
  Press(panel->SpeakerButtons[0]);
  Press(panel->SourceButtons[0]);
  Press(panel->SpeakerDimButton);
  ProcessSurfaceMessage(0, std::string{char(smFader), char(15), char(180)});
  Settle();
  ASSERT_EQ(panel->SpeakerButtons[0]->Value(), 1);
  ASSERT_EQ(panel->SourceButtons[0]->Value(), 1);
  ASSERT_EQ(panel->Cal1Button->Value(), 1);
  CommandList->Execute(1600, 1, 0x00000001, taOn, false);
  CommandList->Execute(1600, 1, 0x00000002, taTogOff, false);
  CommandList->Execute(1600, 1, 0x0000000D, taOff, false);
  CommandList->Execute(1600, 0, 0, 1, false);
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(panel->Width(), panel->Height());
  shot.CopyPixels(0, 0, panel->BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "monitoring_panel"));
}

TEST_F(MonitoringPanelWorld, TheToggleTableTravelsWithTheSessionAndThePanelShowsItAfterALoad) {
  CommandList->Execute(1600, 1, 0x00000003, taTogOn, false);
  CommandList->Execute(1600, 1, 0x0004000D, taOff, false);
  CommandList->Execute(1600, 1, 0x00020000, taTogOff, false);
  const tToggleTable stored = MonitoringToggles;
  const std::string path = dir.file("toggles.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  MonitoringToggles = {};
  // As the load command does: the running session closes first.
  CloseSession();
  sys::ProcessMessages();
  ASSERT_EQ(LoadSession(path), 0);
  EXPECT_EQ(MonitoringToggles, stored);
  // The load built the console again, and with it the panel.
  Settle();
  panel = dynamic_cast<TMonitoringForm*>(MonitoringPanel());
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->Visible());
  EXPECT_EQ(panel->EntryBevels[3]->Value(), taTogOn + 1);
  EXPECT_EQ(SurfaceRecord(0)->Switches[75], panel->SourceButtons[0]);
}

TEST_F(MonitoringPanelWorld, ItsKeysOpenTheOtherMonitoringPanelsAndTheControlRoomsMeter) {
  AddSpeakers(2, "Near", 1);
  Press(panel->SpeakerButtons[0]);
  struct tRun {
    int Group, Sub;
    int32_t Index, Value;
    bool operator==(const tRun&) const = default;
  };
  std::vector<tRun> runs;
  // The commands the other panels register, noted as they run.
  for (const auto& [group, sub] : std::vector<std::pair<uint16_t, uint16_t>>{
           {1601, 0}, {1602, 0}, {1605, 0}, {1609, 0}, {146, 1}, {146, 9}})
    CommandList->CreateItem(group, sub, "noted", 0,
                            [&runs, group, sub](tCommandList*, uint16_t, int32_t i, const tCommandValue& v, bool n) {
                              EXPECT_TRUE(n) << group << "/" << sub << " is a change made here";
                              runs.push_back({group, sub, i, v.Int});
                            },
                            -1, 9);
  struct Case {
    const char* Name;
    tIndicator32* Control;
    std::vector<tRun> Runs;
  };
  const Case cases[] = {
      {"source readout 4", panel->SourceReadouts[3], {{1601, 0, 0, 1}}},
      {"speaker label c", panel->SpeakerLabels[2], {{1602, 0, 0, 1}}},
      {"speaker check on", panel->SpeakerCheckButton, {{1605, 0, 0, 1}}},
      {"speaker check off", panel->SpeakerCheckButton, {{1605, 0, 0, 0}}},
      {"floating controls", panel->FloatingMonitoringLabelsButton, {{1609, 0, 0, 1}}},
      {"floating meters on", panel->FloatingMonitoringMetersButton, {{146, 1, 0x0800, 0}}},
      {"floating meters off", panel->FloatingMonitoringMetersButton, {{146, 9, 0x0800, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    runs.clear();
    // "floating meters" shows the control room's meter view, not the key.
    if (c.Control == panel->FloatingMonitoringMetersButton) {
      TheConsole->FindChannelID(0x0800)->DataRec.FloatingMeterView = c.Runs[0].Sub == 9 ? 64 : 0;
      DisplayCalibrationButtons();
    }
    Press(c.Control);
    EXPECT_EQ(runs, c.Runs);
  }
  // The dim level takes the touch-turn encoder, with dim as its key; a
  // hidden panel lets go of it.
  CommandList->Execute(1600, 0, 0, 1, false);
  panel->SpeakerDimGain->Touch(5, 5);
  panel->SpeakerDimGain->Release();
  EXPECT_EQ(TouchTurnTarget(), panel->SpeakerDimGain);
  CommandList->Execute(1600, 0, 0, 0, false);
  EXPECT_EQ(TouchTurnTarget(), nullptr);
}

TEST_F(MonitoringPanelWorld, AConsoleBuildReopensTheFloatingControlsLeftOpen) {
  std::vector<int32_t> opened;
  CommandList->CreateItem(1609, 0, "noted", 0,
                          [&opened](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool) {
                            opened.push_back(v.Int);
                          },
                          0, 1);
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open);
    opened.clear();
    ConsoleRec.ExtraOptions = open ? 0x02 : 0x00;
    CloseSession();
    sys::ProcessMessages();
    EXPECT_EQ(MonitoringPanel(), nullptr);
    StartConsole();
    Settle();
    EXPECT_NE(MonitoringPanel(), nullptr);
    EXPECT_EQ(opened, open ? std::vector<int32_t>{1} : std::vector<int32_t>{});
  }
  panel = nullptr;
}

TEST_F(MonitoringPanelWorld, ASessionOfBuild604GivesEveryToggleADelayEntryOfNone) {
  const std::string path = dir.file("build604.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  std::vector<uint8_t> file = consoletest::ReadFileBytes(path);
  std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
  std::copy_n(file.begin(), head.size(), head.begin());
  tFileHeaderRec h = tFileHeaderRec::FromBytes(head);
  const int section = SectionIndex(217, h);
  ASSERT_GT(section, 0);
  // That build kept 13 entries a toggle, one after the other: toggle n's
  // entry k is 10n + k + 1 there, and past them lie bytes of no toggle.
  const size_t at = size_t(h.Offsets[size_t(section)]) + 2;
  for (int n = 0; n < 5; ++n)
    for (int k = 0; k < 13; ++k) file[at + size_t(13 * n + k)] = uint8_t((10 * n + k + 1) % 5);
  for (size_t b = 65; b < 70; ++b) file[at + b] = 0xEE;
  h.BuildNumber = 604;
  head = h.ToBytes();
  std::copy(head.begin(), head.end(), file.begin());
  consoletest::WriteFileBytes(path, file);
  CloseSession();
  sys::ProcessMessages();
  ASSERT_EQ(LoadSession(path), 0);
  for (int n = 0; n < 5; ++n) {
    for (int k = 0; k < 13; ++k) EXPECT_EQ(MonitoringToggles[size_t(n)][size_t(k)], (10 * n + k + 1) % 5) << n << "," << k;
    EXPECT_EQ(MonitoringToggles[size_t(n)][13], taNone) << n;
  }
  panel = nullptr;
}

// ---- Mirrored consoles ----

class MonitoringPanelMirroring : public nettest::NetConsoleWorld {
protected:
  void SetUp() override {
    NetConsoleWorld::SetUp();
    MonitoringToggles = {};
    InstallMonitoringPanel();
  }
  void TearDown() override {
    NetConsoleWorld::TearDown();
    MonitoringToggles = {};
    ScreenLayerHooks.CreateMonitoringPanel = nullptr;
    ScreenLayerHooks.CloseMonitoringPanel = nullptr;
  }
  // (category, sub-ID, index, value) of every 1600 message the peer got.
  std::vector<std::tuple<int, int, int, int>> Sent() const {
    std::vector<std::tuple<int, int, int, int>> out;
    for (auto& m : PeerSim->Received())
      if (m.IDhi() == 1600) out.emplace_back(m.Category(), m.IDlo(), m.ListIndex(), m.IntValue());
    return out;
  }
};

TEST_F(MonitoringPanelMirroring, LocalChangesGoToThePeerAndThePeersActHereWithoutComingBack) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  MirroringMode = 2;
  netsim::tNetPeerSim& peer = MirroringPeer();
  peer.ClearReceived();
  // The peer's toggle entry acts here.
  peer.Send(netsim::CommandMessage(1, 1600, 1, 0x00010004, taOff));
  ASSERT_TRUE(TickUntil([] { return MonitoringToggles[1][4] == taOff; }));
  // Local ones go out; from elsewhere or out of range, nothing does.
  CommandList->Execute(1600, 1, 0x00020005, taTogOn, true);
  CommandList->Execute(1600, 1, 0x00020005, taOn, false);
  CommandList->Execute(1600, 1, 0x0005000E, taOn, true);
  CommandList->Execute(1600, 0, 0, 1, true);
  CommandList->Execute(1600, 0, 0, 0, true);
  const std::vector<std::tuple<int, int, int, int>> want = {
      {1, 1, 0x00020005, taTogOn}, {11, 0, 0, 1}, {11, 0, 0, 0}};
  EXPECT_TRUE(TickUntil([&] {
    const auto s = Sent();
    return s.size() >= want.size();
  }));
  EXPECT_EQ(Sent(), want);
  EXPECT_EQ(MonitoringToggles[2][5], taOn);
}

}  // namespace monitoringpaneltest
