// The Oscillator panel on the main screen of a console started as the
// program starts, opened by its command: the ident keys enabled and lit by
// the 1000 Hz rule, the preset keys sending their values and letting go,
// the knobs' commands and touch-turn targets, the group list that sets the
// busses' ident switches, "clear all", an open buss setup panel renaming
// its ident key, and its picture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "platform/sys/Messages.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/io/setup/GroupSetup.h"
#include "screens/monitoring/console/Oscillator.h"
#include "screens/monitoring/console/OscillatorForm.h"
#include "screens/strips/ChannelForm.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

// A named namespace: the test files of this program share unity units.
namespace oscformtest {

// Looks up the ident switch through the channel's first mtBussTrim module. Neither lookup is
// checked for null, so pass only channels that have that module; the tests here pass aux, group
// and matrix busses.
tController* IdentSwitch(tChannel* c) {
  return c->FindFirstModule(mtBussTrim)->FindController(0, ci::input::SurroundIdent);
}

// Gives an empty list when the console has no group of this type, so a loop over the result can
// pass without testing anything. Callers therefore check the size or the contents first.
std::vector<tChannel*> ChannelsOf(uint8_t Type) {
  std::vector<tChannel*> v;
  tGroup* g = tConsole::FindGroup(Type);
  for (int32_t i = 0; g && i < g->Count(); ++i) v.push_back(g->Channel(i));
  return v;
}

// The tests drive one panel through global state: ConsoleRec holds the oscillator values,
// OscillatorForm points to the open panel, and ChannelFormHooks carries callbacks. SetUp puts
// these into a known state and TearDown undoes what a test may have left behind.
class OscillatorPanel : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallOscillator();
    InstallChannelSetupForms();
    ConsoleRec = tConsoleRec();
    // The channel counts are set before StartWindowed, which starts the console with them. Later
    // tests depend on the mix: the nGroups entries add up to 1 + 2 + 1 = 4, the group list test
    // needs exactly three groups wider than mono, and the setup panel test needs an sm51 one.
    ConsoleRec.nInputs[0] = 2;
    ConsoleRec.nAuxes[0] = 1;
    ConsoleRec.nAuxes[1] = 1;
    ConsoleRec.nGroups[0] = 1;
    ConsoleRec.nGroups[1] = 2;
    ConsoleRec.nGroups[5] = 1;
    ConsoleRec.nMatrixOutputs = 2;
    // A fatal assertion inside a helper only returns from that helper. This wrapper ends SetUp as
    // well, so the panel is not opened on a console that failed to start.
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    // Written straight into the record before the panel opens. At 1000 Hz with no kind running,
    // all four ident keys start enabled and dark.
    ConsoleRec.OscFrequency = 1000;
    ConsoleRec.OscLevel = -18;
    ConsoleRec.OscSurroundIDLevel = -18;
    ConsoleRec.OscStereoID = 0;
    Exec(0, 0, 1);
    ASSERT_NE(OscillatorForm, nullptr);
    panel = OscillatorForm;
  }
  // The touch-turn hook goes first because one test installs a lambda that refers to its own local
  // vector, which is gone by now. The panel may already be closed, hence the null check. Messages
  // are then processed while the base world still exists.
  void TearDown() override {
    ChannelFormHooks.SetTouchTurnControl = nullptr;
    ConsoleRec.OscStereoID = 0;
    if (OscillatorForm) OscillatorForm->FormClose();
    sys::ProcessMessages();
    MasterFormWorld::TearDown();
    ResetModelHooks();
  }
  // Sub 0 handles the panel itself: 1 opens, 0 closes, -1 toggles, and 2 closes it if it is on
  // top. Sub 3 switches the ident kind given by Index on or off.
  static void Exec(uint16_t Sub, int32_t Index, int32_t Value) {
    CommandList->Execute(kOscillatorCommand, Sub, Index, Value, true);
  }
  // A finger on the panel at a control's middle (moved by dx, dy), on and
  // off: the panel finds what it touched.
  void Press(tIndicator32* c, int dx = 0, int dy = 0) {
    // A control may sit in a nested form, so its position is taken through its parent's origin and
    // made relative to the panel. With the parent at X 300, the panel at X 280 and a control at
    // Left 10 with Width 40, x is 300 - 280 + 10 + 20 = 50.
    const ui::TPoint o = c->Parent()->FormOrigin();
    const ui::TPoint self = panel->FormOrigin();
    const int x = o.X - self.X + c->Left() + c->Width() / 2 + dx, y = o.Y - self.Y + c->Top() + c->Height() / 2 + dy;
    // Both messages go directly to WndProc, not through the message queue, so the panel has
    // handled the whole press when Press returns. Controller changes are still queued and need
    // ProcessQueuedInputs.
    for (const int state : {ui::tsTouch, ui::tsRelease}) {
      sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y), 0};
      panel->WndProc(m);
    }
  }
  // Not owned. Closing the panel leaves this pointer stale, so a test that reopens it must assign
  // OscillatorForm again before using Press.
  TOscillatorForm* panel = nullptr;
};

TEST_F(OscillatorPanel, ItsCommandOpensClosesAndTogglesIt) {
  EXPECT_EQ(panel->Title(), "Oscillator");
  EXPECT_EQ(panel->Width(), TOscillatorForm::kWidth);
  EXPECT_EQ(panel->Height(), TOscillatorForm::kHeight);
  EXPECT_EQ(panel->Width(), 496);
  EXPECT_EQ(panel->Height(), 254);
  Exec(0, 0, 1);
  EXPECT_EQ(OscillatorForm, panel) << "opening an open panel keeps it";
  Exec(0, 0, 2);
  EXPECT_EQ(OscillatorForm, nullptr) << "2 closes it while it is on top";
  // OscillatorForm is already null at this point; pending messages are handled before the next
  // open.
  sys::ProcessMessages();
  Exec(0, 0, -1);
  ASSERT_NE(OscillatorForm, nullptr) << "a toggle opens it again";
  Exec(0, 0, -1);
  EXPECT_EQ(OscillatorForm, nullptr);
  sys::ProcessMessages();
  // Closing a panel that is not open must leave it closed, unlike the toggle before it.
  Exec(0, 0, 0);
  EXPECT_EQ(OscillatorForm, nullptr);
  Exec(0, 0, 1);
  panel = OscillatorForm;
  ASSERT_NE(panel, nullptr);
}

// The System menu's "Oscillator" row opens the panel on its release and is
// lit while the panel is open.
TEST_F(OscillatorPanel, TheSystemMenuRowOpensItAndIsLitWhileItIsOpen) {
  Initialising = false;
  Exec(0, 0, 0);
  sys::ProcessMessages();
  ASSERT_EQ(OscillatorForm, nullptr);
  tKXButton32* system = form->MenuButton("SystemMenuButton");
  // The menu is opened by setting the button's value and calling the form's change handler by
  // hand.
  system->SetValue(1);
  form->PanelButtonChange(system);
  tKXButton32* row = form->MenuButton("SystemMenuPanelItem1");
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->Caption(), "Oscillator");
  row->Touch(10, 10);
  row->Release();
  ASSERT_NE(OscillatorForm, nullptr) << "the row ran 1550/0";
  panel = OscillatorForm;
  // The flag and the direct timer call bring the row up to date without waiting for a real timer.
  // After the close below, the flag is not set here again, so the row has to go dark without the
  // test asking for it.
  RefreshMenuRequired = true;
  form->RepeatTimerEvent();
  EXPECT_EQ(row->Value(), 1);
  Exec(0, 0, 0);
  sys::ProcessMessages();
  form->RepeatTimerEvent();
  EXPECT_EQ(row->Value(), 0) << "the row follows the panel";
  Exec(0, 0, 1);
  panel = OscillatorForm;
}

TEST_F(OscillatorPanel, StereoIDAndEBUAreEnabledOnlyAt1kHzAndLitOnlyWhenEnabledAndRunning) {
  struct Case {
    float Frequency;
    // Bit k stands for the ident kind of key k, so 0x09 is kinds 0 and 3, and 0x06 is kinds 1 and
    // 2.
    uint8_t Bits;
    std::array<bool, 4> Enabled;
    std::array<int, 4> Lit;
    // The label reads "LFE level" only while kind 3 is lit. With 0x09 at 440 Hz the bit is set but
    // the key is disabled and dark, so the label stays "level".
    const char* SurroundLevelLabel;
  };
  const Case cases[] = {
      {1000, 0x00, {true, true, true, true}, {0, 0, 0, 0}, "level"},
      {1000, 0x09, {true, true, true, true}, {1, 0, 0, 1}, "LFE level"},
      {1000, 0x06, {true, true, true, true}, {0, 1, 1, 0}, "level"},
      {440, 0x06, {false, true, true, false}, {0, 1, 1, 0}, "level"},
      // A session stored with kinds that cannot run at its frequency.
      {440, 0x09, {false, true, true, false}, {0, 0, 0, 0}, "level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Frequency) + " " + std::to_string(c.Bits));
    ConsoleRec.OscFrequency = c.Frequency;
    ConsoleRec.OscStereoID = c.Bits;
    // The record was changed without a command, so the panel has to be told to read it again.
    panel->GetValues();
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(panel->IdentButtons[size_t(k)]->Enabled(), c.Enabled[size_t(k)]) << k;
      EXPECT_EQ(panel->IdentButtons[size_t(k)]->Value(), c.Lit[size_t(k)]) << k;
    }
    EXPECT_EQ(panel->SurroundLevelLabel->Caption(), c.SurroundLevelLabel);
  }
}

// Kinds 0 and 1 replace each other, while kind 3 runs beside either. The bits go 0x01, then 0x02,
// then 0x02 + 0x08 = 0x0A, and back to 0x02 when the EBU key is pressed a second time.
TEST_F(OscillatorPanel, IdentKeysRunTheKindsAndShowTheirOutcome) {
  Press(panel->IdentButtons[kIdentStereoID]);
  EXPECT_EQ(ConsoleRec.OscStereoID, 0x01);
  Press(panel->IdentButtons[kIdentGLITS]);
  EXPECT_EQ(ConsoleRec.OscStereoID, 0x02);
  EXPECT_EQ(panel->IdentButtons[kIdentStereoID]->Value(), 0) << "the other stereo kind goes out";
  Press(panel->IdentButtons[kIdentEBU]);
  EXPECT_EQ(ConsoleRec.OscStereoID, 0x0A);
  EXPECT_EQ(panel->SurroundLevelLabel->Caption(), "LFE level");
  Press(panel->IdentButtons[kIdentEBU]);
  EXPECT_EQ(ConsoleRec.OscStereoID, 0x02);
  EXPECT_EQ(panel->SurroundLevelLabel->Caption(), "level");
}

TEST_F(OscillatorPanel, PresetKeysSendTheirValueAndLetGo) {
  struct Step {
    tKXButton32* Key;
    float Frequency, Level, Surround;
    std::string Readout, Units, LevelReadout;
  };
  // The steps build on each other: each row also expects the values left by the rows before it. 1
  // kHz comes last of the frequencies, so the level rows all run at 1000.
  const Step steps[] = {
      {panel->FrequencyButtons[0], 100, -18, -18, "100", "Hz", "-18.0"},
      {panel->FrequencyButtons[1], 440, -18, -18, "440", "Hz", "-18.0"},
      {panel->FrequencyButtons[3], 10000, -18, -18, "10.0", "kHz", "-18.0"},
      {panel->FrequencyButtons[2], 1000, -18, -18, "1.00", "kHz", "-18.0"},
      {panel->LevelButtons[0], 1000, -3, -18, "1.00", "kHz", "-3.0"},
      {panel->LevelButtons[1], 1000, -6, -18, "1.00", "kHz", "-6.0"},
      {panel->LevelButtons[2], 1000, -12, -18, "1.00", "kHz", "-12.0"},
      {panel->LevelButtons[3], 1000, -18, -18, "1.00", "kHz", "-18.0"},
  };
  // Moved away from -18 first, so that the default key has something to change.
  ConsoleRec.OscSurroundIDLevel = -40;
  panel->GetValues();
  Press(panel->SurroundDefaultButton);
  EXPECT_EQ(ConsoleRec.OscSurroundIDLevel, -18) << "default";
  EXPECT_EQ(panel->SurroundLevelReadout->Caption(), "-18.0 dB");
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Key->Caption());
    Press(s.Key);
    EXPECT_EQ(ConsoleRec.OscFrequency, s.Frequency);
    EXPECT_EQ(ConsoleRec.OscLevel, s.Level);
    EXPECT_EQ(s.Key->Value(), 0) << "the key lets go as the panel shows the values";
    EXPECT_EQ(panel->FrequencyReadout->Caption(), s.Readout);
    EXPECT_EQ(panel->FrequencyUnits->Caption(), s.Units);
    EXPECT_EQ(panel->LevelReadout->Caption(), s.LevelReadout);
  }
  // A key's touch area reaches 8 pixels beyond it: a finger 5 pixels left
  // of "100 Hz", by the panel's edge, takes it.
  tKXButton32* key = panel->FrequencyButtons[0];
  // Measured from the key's middle: with a width of 60, dx is -35, which lands 5 pixels outside
  // the left edge. The frequency was 1000 before, so reading 100 shows that the key took the
  // press.
  Press(key, -(key->Width() / 2 + 5), 0);
  EXPECT_EQ(ConsoleRec.OscFrequency, 100);
}

TEST_F(OscillatorPanel, KnobsRunTheCommandsButNotWhileThePanelShowsValues) {
  // Values no command would store: a command holds whole hertz and dB.
  ConsoleRec.OscFrequency = 437.5f;
  // Half values reveal an unwanted command, since one would store a whole number in their place.
  ConsoleRec.OscLevel = -17.5f;
  ConsoleRec.OscSurroundIDLevel = -20.5f;
  panel->GetValues();
  EXPECT_EQ(ConsoleRec.OscFrequency, 437.5f) << "showing values runs no command";
  EXPECT_EQ(ConsoleRec.OscLevel, -17.5f);
  EXPECT_EQ(ConsoleRec.OscSurroundIDLevel, -20.5f);
  panel->FrequencyKnob->SetCurveValue(440);
  panel->FrequencyKnob->OnChange(panel->FrequencyKnob);
  // The tolerance is 13.2 Hz either side, which the old 437.5 would also meet. The whole-hertz
  // check on the next line is what proves that the command ran.
  EXPECT_NEAR(ConsoleRec.OscFrequency, 440, 440 * 0.03);
  EXPECT_EQ(ConsoleRec.OscFrequency, std::round(ConsoleRec.OscFrequency));
  panel->LevelKnob->SetCurveValue(-30);
  panel->LevelKnob->OnChange(panel->LevelKnob);
  EXPECT_NEAR(ConsoleRec.OscLevel, -30, 0.5);
  panel->SurroundLevelKnob->SetCurveValue(-42);
  panel->SurroundLevelKnob->OnChange(panel->SurroundLevelKnob);
  EXPECT_NEAR(ConsoleRec.OscSurroundIDLevel, -42, 0.5);
}

TEST_F(OscillatorPanel, ATouchedKnobTakesTheTouchTurnWithItsDefaultKey) {
  std::vector<std::pair<tIndicator32*, tIndicator32*>> set;
  // Records each call in place of the real touch-turn handling. The vector is captured by
  // reference, so the hook must not be called once this test has returned; TearDown removes it.
  ChannelFormHooks.SetTouchTurnControl = [&](int Screen, tIndicator32* Control, tIndicator32* Default) {
    EXPECT_EQ(Screen, 0);
    set.emplace_back(Control, Default);
  };
  struct Case {
    tRotary32* Knob;
    tKXButton32* Default;
    const char* Caption;
  };
  const Case cases[] = {{panel->FrequencyKnob, panel->FrequencyButtons[2], "1 kHz"},
                        {panel->LevelKnob, panel->LevelButtons[3], "-18 dB"},
                        {panel->SurroundLevelKnob, panel->SurroundDefaultButton, "default"}};
  for (const Case& c : cases) {
    set.clear();
    Press(c.Knob);
    // Press sends a touch and a release, yet the hook must be called just once for the pair.
    ASSERT_EQ(set.size(), 1u) << c.Caption;
    EXPECT_EQ(set[0].first, c.Knob);
    EXPECT_EQ(set[0].second, c.Default);
    EXPECT_EQ(c.Default->Caption(), c.Caption);
    // The touch area reaches 8 pixels beyond the knob on every side.
    EXPECT_EQ(c.Knob->TouchRect.Left, c.Knob->Left() - 8);
    EXPECT_EQ(c.Knob->TouchRect.Bottom, c.Knob->Top() + c.Knob->Height() + 8);
  }
}

TEST_F(OscillatorPanel, TheGroupListSetsTheGroupBussesIdentSwitches) {
  const auto groups = ChannelsOf(cgGroupOutputs);
  std::vector<tChannel*> wide;
  for (tChannel* g : groups)
    if (g->StereoMode() > smMono) wide.push_back(g);
  ASSERT_EQ(wide.size(), 3u);
  // One buss starts on and the others are left alone, so the two presses below test both
  // directions: the first buss goes on and the second goes off. It is set before the list opens,
  // so the list has to show the state it finds.
  IdentSwitch(wide[1])->SetOutputValue(true, true, 1);
  Press(panel->SelectGroupsButton);
  ASSERT_TRUE(panel->GroupsList->Visible());
  TButtonListFrame* list = panel->GroupsList;
  ASSERT_EQ(list->SelectList.size(), wide.size()) << "mono groups are not listed";
  for (size_t i = 0; i < wide.size(); ++i) {
    // The caption joins the logical number and the title with a dot, so number 2 titled "Band"
    // reads "2.Band".
    EXPECT_EQ(list->SelectList[i].Caption,
              std::to_string(wide[i]->DataRec.nLogicalChannel) + "." + wide[i]->Title());
    EXPECT_EQ(list->SelectButtons[i]->Value(), i == 1 ? 1 : 0) << i;
  }
  Press(list->SelectButtons[0]);
  Press(list->SelectButtons[1]);
  // The list keys only queue their controller changes; the switches are read after the queue has
  // run.
  ProcessQueuedInputs();
  EXPECT_EQ(IdentSwitch(wide[0])->OutputValue, 1);
  EXPECT_EQ(IdentSwitch(wide[1])->OutputValue, 0);
  // Every leg of the buss follows its switch.
  for (int k = 1; k < wide[0]->StereoMode(); ++k)
    EXPECT_EQ(IdentSwitch(wide[0]->GetMultiMember(k))->OutputValue, 1) << k;
  Press(panel->SelectGroupsButton);
  EXPECT_FALSE(panel->GroupsList->Visible());
}

TEST_F(OscillatorPanel, ClearAllSwitchesTheIdentOffOnEveryAuxGroupAndMatrixBuss) {
  std::vector<tChannel*> busses;
  for (uint8_t t : {cgAuxOutputs, cgGroupOutputs, cgMatrixOutputs})
    for (tChannel* c : ChannelsOf(t)) busses.push_back(c);
  // Checked for each type separately, because a missing type would otherwise drop out of the loops
  // unnoticed.
  for (uint8_t t : {cgAuxOutputs, cgGroupOutputs, cgMatrixOutputs}) ASSERT_FALSE(ChannelsOf(t).empty()) << int(t);
  // Every switch is put on first, so that finding it off later can only be the work of "clear
  // all".
  for (tChannel* b : busses) IdentSwitch(b)->SetOutputValue(true, true, 1);
  Press(panel->ClearAllButton);
  ProcessQueuedInputs();
  for (tChannel* b : busses) EXPECT_EQ(IdentSwitch(b)->OutputValue, 0) << b->Title();
  EXPECT_EQ(panel->ClearAllButton->Value(), 0) << "the key lets go";
}

TEST_F(OscillatorPanel, AnOpenBussSetupPanelRenamesItsIdentKeyWhenTheKindsChange) {
  tChannel* wide = nullptr;
  for (tChannel* g : ChannelsOf(cgGroupOutputs))
    if (g->StereoMode() == sm51) wide = g;
  ASSERT_NE(wide, nullptr);
  // Built directly on the main screen's form and deleted by hand below. The commands that follow
  // go to the oscillator, so the new captions must reach this form from there.
  auto* setup = new TGroupSetupForm(ScreenForms[0]);
  setup->SetChannel(wide);
  EXPECT_EQ(setup->IdentButton->Caption(), "tone");
  Exec(3, kIdentBLITS, 1);
  EXPECT_EQ(setup->IdentButton->Caption(), ToneIdentName(kIdentBLITS));
  Exec(3, kIdentEBU, 1);
  EXPECT_EQ(setup->IdentButton->Caption(), ToneIdentName(kIdentEBU));
  // EBU had replaced BLITS, so switching it off leaves no surround kind running and the key falls
  // back to "tone", not to the BLITS name.
  Exec(3, kIdentEBU, 0);
  EXPECT_EQ(setup->IdentButton->Caption(), "tone");
  delete setup;
  Exec(3, kIdentBLITS, 1);  // a panel gone is no longer told
}

TEST_F(OscillatorPanel, LooksAsDesigned) {
  ConsoleRec.OscFrequency = 1000;
  ConsoleRec.OscLevel = -18;
  // Differs from the oscillator level of -18, so the picture would show the two readouts being
  // swapped.
  ConsoleRec.OscSurroundIDLevel = -20;
  ConsoleRec.OscStereoID = 0x06;
  panel->GetValues();
  // The panel is drawn on the main screen it stands on.
  auto shot = [this] {
    // Repaints the whole main form on each call, then cuts out the panel's rectangle. The second
    // picture therefore shows the opened list, as far as it lies within the panel's bounds.
    form->PaintAll();
    gfx::TBitmap32 s;
    s.SetSize(panel->Width(), panel->Height());
    s.CopyPixels(0, 0, panel->BoundsRect(), form->Surface());
    return s;
  };
  EXPECT_TRUE(testsupport::MatchesReference(shot(), "tests/screens/monitoring/console/reference", "oscillator_panel"));
  // Switched on before the list opens, so that the second picture is taken with this ident already
  // set.
  IdentSwitch(tConsole::FindGroup(cgGroupOutputs)->Channel(1))->SetOutputValue(true, true, 1);
  Press(panel->SelectGroupsButton);
  EXPECT_TRUE(
      testsupport::MatchesReference(shot(), "tests/screens/monitoring/console/reference", "oscillator_panel_groups"));
}

}  // namespace oscformtest
