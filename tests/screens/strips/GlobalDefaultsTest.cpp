// The Global Set to Defaults panel as the program opens it (command 150/0):
// the chosen channel types' controls of one family set at once, the legs of
// wide busses with them, controls already at the value left alone, names
// reset, the buttons enabled by what is chosen and what the console has, and
// the one undo taken, recalled and freed.
#include <gtest/gtest.h>

#include <string>

#include "console/ConfirmForms.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "platform/sys/Messages.h"
#include "screens/strips/DefaultsUndo.h"
#include "screens/strips/GlobalDefaults.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

// The parameter number under which a fader module keeps its level controller; Fader() passes it to
// FindController.
constexpr uint8_t kDefaultsFaderLevel = 33;

// Runs the panel on a whole console inside the main form. Each test sets faders through SetNow(),
// opens the panel by its command, presses its buttons, and reads the result back from the
// controllers rather than from the panel.
class GlobalDefaults : public consoletest::MasterFormWorld {
protected:
  // DefaultsChannelTypes is a global that outlives the panel, so it is cleared here; otherwise the
  // types one test chose would still be chosen when the next one opens the panel.
  void SetUp() override {
    MasterFormWorld::SetUp();
    DefaultConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
    ConsoleRec = DefaultConsoleRec;
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    RegisterDefaultsUndoCommand();
    RegisterDefaultsPanelCommand();
    DefaultsChannelTypes = 0;
  }
  // The panel is closed and the pending messages run while the console and main form still exist;
  // only then does the base class take those down.
  void TearDown() override {
    ShowDefaultsPanel(0);
    sys::ProcessMessages();
    MasterFormWorld::TearDown();
  }
  // Opens the panel through the command list rather than by constructing the form, so the
  // registration done in SetUp() is tested too. The fourth argument is the on/off state: 1 opens
  // here, and 0 closes in the undo test.
  TDefaultsForm& Open() {
    CommandList->Execute(150, 0, 0, 1, false);
    EXPECT_NE(DefaultsForm, nullptr);
    return *DefaultsForm;
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // Returns the level controller of the channel's first fader module that has one, looked up in
  // the band the module's own ID names. The result is null when the channel or such a module is
  // missing, so callers assert it before use.
  static tController* Fader(uint16_t ChannelID) {
    tChannel* c = TheConsole->FindChannelID(ChannelID);
    if (!c) return nullptr;
    for (int32_t m = 0; m < c->Count(); ++m)
      if (c->Module(m)->ID.Module == mtFader)
        if (tController* k = c->Module(m)->FindController(c->Module(m)->ID.Band, kDefaultsFaderLevel)) return k;
    return nullptr;
  }
  // Clears the change flags that setting the value may leave, so a flag seen later in the test
  // comes from the panel and not from this preparation.
  static void SetNow(tController* c, float v) {
    c->SetOutputValue(true, true, v);
    c->Changes = 0;
  }
};

constexpr uint16_t DefaultsInputID(int n) { return ChannelIDOf(cgInputs1, uint8_t(n)); }
constexpr uint16_t DefaultsAuxID(int n) { return ChannelIDOf(cgAuxOutputs, uint8_t(n)); }

TEST_F(GlobalDefaults, FadersOfTheChosenTypesGoTo0dBAndUndoPutsThemBack) {
  tController* moved = Fader(DefaultsInputID(0));
  tController* at0 = Fader(DefaultsInputID(1));
  tController* aux = Fader(DefaultsAuxID(0));
  ASSERT_TRUE(moved && at0 && aux);
  SetNow(moved, -10);
  SetNow(at0, 0);
  SetNow(aux, -20);
  TDefaultsForm& d = Open();
  EXPECT_EQ(d.Title(), "Global Set to Defaults");
  EXPECT_FALSE(d.DefaultsUndoButton->Enabled());
  Press(d.InputsDefaultButton);
  Press(d.Faders0dBbutton);
  // The queue is run before the values are read; the tests that move faders from the panel all do
  // so between the press and the check.
  ProcessQueuedInputs();
  EXPECT_EQ(moved->OutputValue, 0);
  EXPECT_EQ(at0->Changes & (1u << 15), 0);  // already there: not touched
  EXPECT_EQ(aux->OutputValue, -20);          // auxes were not chosen
  EXPECT_EQ(d.Faders0dBbutton->Value(), 0);  // springs back
  EXPECT_TRUE(DefaultsUndoTaken());
  EXPECT_TRUE(d.DefaultsUndoButton->Enabled());
  // A second action keeps the first undo: UNDO goes back before both.
  Press(d.FadersOffButton);
  ProcessQueuedInputs();
  EXPECT_EQ(moved->OutputValue, -150);
  Press(d.DefaultsUndoButton);
  // This is what tells one undo from two: the fader went from -10 to 0 to -150. An undo taken
  // afresh at the second press would have brought back 0, not -10.
  EXPECT_EQ(moved->OutputValue, -10);
  EXPECT_EQ(at0->OutputValue, 0);
  EXPECT_TRUE(DefaultsUndoTaken());  // recalling keeps it
  CommandList->Execute(150, 0, 0, 0, false);
  EXPECT_EQ(DefaultsForm, nullptr);
  EXPECT_FALSE(DefaultsUndoTaken());
}

TEST_F(GlobalDefaults, AWideBussHasItsFurtherLegsSetToo) {
  tChannel* stereo = TheConsole->FindChannelID(DefaultsAuxID(6));
  // The test needs a two-leg aux: BussID is the channel ID of the further leg, and zero would mean
  // there is no leg to look up.
  ASSERT_TRUE(stereo && stereo->StereoMode() == 2 && stereo->DataRec.BussID != 0);
  tController* main = Fader(DefaultsAuxID(6));
  tController* leg = Fader(stereo->DataRec.BussID);
  ASSERT_TRUE(main && leg);
  // Both legs start at 0, so a leg the panel passed over would still read 0 and not -150.
  SetNow(main, 0);
  SetNow(leg, 0);
  TDefaultsForm& d = Open();
  Press(d.AuxesDefaultButton);
  Press(d.FadersOffButton);
  ProcessQueuedInputs();
  EXPECT_EQ(main->OutputValue, -150);
  EXPECT_EQ(leg->OutputValue, -150);
}

TEST_F(GlobalDefaults, ChannelNamesReturnToTheirDefaults) {
  tChannel* c = TheConsole->FindChannelID(DefaultsInputID(2));
  std::string name;
  // The default name is fetched before the channel is renamed, so the comparison does not depend
  // on what the reset itself does.
  c->GetDefaultChannelName(name);
  c->SetChannelName("Kick", false, true, false);
  TDefaultsForm& d = Open();
  Press(d.InputsDefaultButton);
  Press(d.ClearChannelNamesButton);
  EXPECT_EQ(c->Title(), name);
}

TEST_F(GlobalDefaults, ButtonsFollowTheChosenTypes) {
  TDefaultsForm& d = Open();
  // Each row presses one type button and lists keys that must then be enabled or disabled; keys
  // left out of a row are not checked. A null Type stands for nothing chosen.
  struct {
    tKXButton32* Type;
    std::vector<tKXButton32*> Enabled, Disabled;
  } cases[] = {
      {nullptr, {}, {d.Faders0dBbutton, d.EQOffButton, d.FiltersOffButton, d.AllControllersButton, d.PellarkButtons[0]}},
      {d.InputsDefaultButton, {d.FiltersOffButton, d.BlendLRButton, d.PanDefaultButton, d.GroupsOffButton}, {}},
      {d.GraphicEQsDefaultButton, {d.EQOffButton, d.InputTrim0dBbutton}, {d.FiltersOffButton, d.FadersOffButton, d.SendsOffButton}},
      {d.CGsDefaultButton, {d.FadersOffButton, d.MutesOnButton, d.ClearChannelNamesButton}, {d.EQOffButton, d.DelayOffButton}},
  };
  for (const auto& c : cases) {
    // Every case starts from an empty choice, and GetValues() brings the open panel in line with
    // it. Without this the types would add up from row to row, and inputs chosen earlier would
    // keep the filter key enabled for the graphic EQs.
    DefaultsChannelTypes = 0;
    d.GetValues();
    if (c.Type) Press(c.Type);
    for (tKXButton32* b : c.Enabled) EXPECT_TRUE(b->Enabled()) << b->Name;
    for (tKXButton32* b : c.Disabled) EXPECT_FALSE(b->Enabled()) << b->Name;
  }
}

TEST_F(GlobalDefaults, ATypeTheConsoleLacksIsDisabledAndLeavesTheChoice) {
  // The record is changed before the new console is constructed from it, which is how the console
  // comes to have no matrix outputs.
  ConsoleRec.nMatrixOutputs = 0;
  // The session closes before its console goes, as a rebuild closes it.
  CloseSession();
  delete TheConsole;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  // One bit per channel type: bits 16 and 1 give 65538. Opening the panel must drop bit 16, the
  // matrix outputs, and keep bit 1, leaving 2.
  DefaultsChannelTypes = 1u << 16 | 1u << 1;
  TDefaultsForm& d = Open();
  EXPECT_FALSE(d.MatrixOutsDefaultButton->Enabled());
  EXPECT_EQ(DefaultsChannelTypes, 1u << 1);
}

TEST_F(GlobalDefaults, AllControllersAsksFirst) {
  tController* moved = Fader(DefaultsInputID(0));
  SetNow(moved, -10);
  TDefaultsForm& d = Open();
  Press(d.AllControllersButton);  // nothing chosen: nothing asked
  EXPECT_EQ(ActiveConfirmForm, nullptr);
  Press(d.InputsDefaultButton);
  Press(d.AllControllersButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  EXPECT_NE(ActiveConfirmForm->MessageLines()[0].find("Reset all controllers to default"), std::string::npos);
  // After No, the fader must still be at -10 and no undo may exist: the undo is taken only once
  // the action is confirmed. The messages are run so that the answer has taken effect before the
  // checks.
  ActiveConfirmForm->ButtonChange(ActiveConfirmForm->NoButton);
  sys::ProcessMessages();
  EXPECT_EQ(moved->OutputValue, -10);
  EXPECT_FALSE(DefaultsUndoTaken());
  Press(d.AllControllersButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  ActiveConfirmForm->ButtonChange(ActiveConfirmForm->YesButton);
  sys::ProcessMessages();
  ProcessQueuedInputs();
  // Compared with the controller's own library default, so the test holds whatever that value is.
  EXPECT_EQ(moved->OutputValue, moved->Lib->DefaultValue);
  EXPECT_TRUE(DefaultsUndoTaken());
  EXPECT_EQ(d.AllControllersButton->Value(), 0);
}

TEST_F(GlobalDefaults, LooksAsDesigned) {
  TDefaultsForm& d = Open();
  Press(d.InputsDefaultButton);
  // The whole main form is painted first, because the picture is cut out of its surface at the
  // panel's bounds.
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(d.Width(), d.Height());
  shot.CopyPixels(0, 0, d.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/strips/reference", "global_defaults_panel"));
}

}  // namespace
