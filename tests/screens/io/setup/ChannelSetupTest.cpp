// The channel setup panel opened from a strip's setup section: the solo
// buss choice that never leaves a channel without a buss, the auto-solo
// bits, the start-macro texts, the delay typed in the operator's units and
// its limit, the delay-unit keys and their commands, the tube and warmth
// controls, the delay and tube pairs on row 1 of the surface and the title.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "console/DelayUnitOptions.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "platform/ui/Forms.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/io/setup/InputSetup.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/KeyPadKept.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/Rotary32.h"

namespace {

// The tests open the setup panel from a strip, press its keys or type into its delay entry, let
// the queue run and read the result from the channel's controllers or its group. Two plain table
// tests cover the solo choice and the macro text without a console. The fixture records which
// controls the panels place on the surface rows, so a test can see a pair being taken and given
// back. Panels, hooks and commands are shared by the whole program, and TearDown clears them in an
// order that keeps the row hook alive while panels close.
class ChannelSetup : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    InstallStripScreens();
    InstallChannelSetupForms();
    // The keypad's unit keys act through registered commands. TearDown frees the command list
    // again so that the next test registers into an empty one.
    RegisterDelayUnitsCommands();
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    rec.nAuxes[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
    // The hook captures this fixture and writes to its map, so it must be replaced before the
    // fixture goes away.
    ChannelFormHooks.AssignRowControls = [this](int Screen, int Row, int Strip, tIndicator32* Rotary, tIndicator32* Switch) {
      rows[std::make_tuple(Screen, Row, Strip)] = {Rotary, Switch};
    };
  }
  void TearDown() override {
    // Closing a panel gives its row back through AssignRowControls. The panels therefore go first,
    // while the hook and the map it writes to are still there.
    FreeScreenPanels();
    bay.reset();
    ChannelFormHooks = tChannelFormHooks();
    StripPanelFactories = tStripPanelFactories();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 | n)); }
  // The setup panel a strip on a screen opens from its setup section.
  TChannelSetupForm* Open(tChannel* Channel, int Screen = 1, int Strip = 3) {
    // A new strip is made on each call and its setup section opens the panel in the slot of the
    // same screen. For an input the result is in fact a TInputSetupForm. It is null when the slot
    // is empty.
    auto* f = new TInputChannelForm(bay.get(), Screen);
    f->nStrip = uint8_t(Strip);
    f->SetChannel(Channel);
    f->SetBounds(62 + (Strip - 1) * 85, 0, 85, 768);
    f->SetParent(bay.get());
    f->DisplaySetupForm();
    return dynamic_cast<TChannelSetupForm*>(ScreenPanel(Screen, tStripPanel::Setup));
  }
  // The cast is not checked, so the list passed in must really be a channel. Parameter, module and
  // band choose the controller within it.
  static tController* C(tConsoleList* c, uint8_t Parameter, uint8_t Module, uint8_t Band = 0) {
    return static_cast<tChannel*>(c)->FindController(tControlID(Parameter, Module, Band, 0, 0));
  }
  // Works as a toggle: a lit key goes to 0 and a dark one to 1, and then the handler runs with the
  // new value in place. A test must know the key's state before the press.
  static void Press(tKXButton32* b) {
    b->SetValue(b->Value() ? 0 : 1);
    if (b->OnChange) b->OnChange(b);
  }
  std::unique_ptr<ui::TForm> bay;
  struct tRow {
    tIndicator32 *Rotary, *Switch;
  };
  // The key is screen, row and strip, and each new assignment replaces the last. Looking up a
  // place that was never assigned gives two null pointers, the same as a place that was given
  // back.
  std::map<std::tuple<int, int, int>, tRow> rows;
};

// The result is 0 for solo 1 alone, 1 for solo 2 alone and 2 for both. Switching off the only lit
// key turns the other one on: solo 1 off with solo 2 dark gives 1, so a state without any buss
// cannot come out.
TEST(SoloChoice, OneBussAlwaysStaysChosen) {
  struct tCase {
    bool Solo2, On, OtherLit;
    int Expected;
  } cases[] = {
      {false, true, false, 0},  {false, true, true, 2},  {false, false, false, 1}, {false, false, true, 1},
      {true, true, false, 1},   {true, true, true, 2},   {true, false, false, 0},  {true, false, true, 0},
  };
  for (const tCase& c : cases)
    EXPECT_EQ(SoloChoiceAfterPress(c.Solo2, c.On, c.OtherLit), c.Expected)
        << "solo" << (c.Solo2 ? 2 : 1) << (c.On ? " on" : " off") << (c.OtherLit ? ", other lit" : "");
}

// The up macro gets "+ " and the down macro "- ", with two spaces between them when both are
// there. The text is cut at 31 characters, so the last case keeps only "Ano" of the second name.
TEST(StartMacros, ReadoutTexts) {
  struct tCase {
    const char *Up, *Down, *Expected;
  } cases[] = {
      {"", "", ""},
      {"Up", "", "+ Up"},
      {"", "Down", "- Down"},
      {"Up", "Down", "+ Up  - Down"},
      {"A very long macro name", "Another long one", "+ A very long macro name  - Ano"},
  };
  for (const tCase& c : cases) EXPECT_EQ(StartMacroText(c.Up, c.Down), c.Expected) << c.Up << "/" << c.Down;
}

TEST_F(ChannelSetup, TheSetupSectionOpensThePanelOnItsScreenWithTheChannelsTitle) {
  tChannel* aux = TheConsole->FindChannelID(uint16_t(cgAuxOutputs << 8 | 1));
  ASSERT_NE(aux, nullptr);
  // The logical number is set apart from the channel's index, which is 1, so the "07" in the title
  // can only come from nLogicalChannel.
  aux->DataRec.nLogicalChannel = 7;
  TChannelSetupForm* p = Open(aux, 2, 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Channel, aux);
  EXPECT_TRUE(p->Visible());
  EXPECT_EQ(p->Width(), TChannelSetupForm::kWidth);
  const std::string shortName = ChannelShortName(cgAuxOutputs);
  // The number follows the short name directly unless the name itself has a space in it, and then
  // a space is put between. A name "Ab" would give "Ab07 Setup" and "A b" would give "A b 07
  // Setup".
  EXPECT_EQ(p->TitleLabel1->Caption(), shortName + (shortName.find(' ') != std::string::npos ? " " : "") + "07 Setup");
  EXPECT_EQ(p->ParentChannelForm, p->MainChannelForm);
  // An input channel gets the input setup panel; the same section toggles
  // it closed.
  TChannelSetupForm* in = Open(Input(0), 1, 3);
  EXPECT_NE(dynamic_cast<TInputSetupForm*>(in), nullptr);
  // The aux panel on screen 2 is still open although an input's panel was opened on screen 1,
  // since each screen has its own slot. p is not used after this call.
  p->MainChannelForm->DisplaySetupForm();
  EXPECT_EQ(ScreenPanel(2, tStripPanel::Setup), nullptr);
}

TEST_F(ChannelSetup, SoloKeysWriteTheChoiceAndAutoSoloFollowsThem) {
  tChannel* ch = Input(1);
  TChannelSetupForm* p = Open(ch);
  ASSERT_NE(p, nullptr);
  // The choice controller holds 0, 1 or 2 as in SoloChoiceAfterPress. The auto-solo controller
  // holds bits, 1 for solo 1 and 2 for solo 2.
  tController* choice = C(ch, 11, 12);
  tController* autoSolo = C(ch, 17, 12);
  ASSERT_NE(choice, nullptr);
  ASSERT_NE(autoSolo, nullptr);
  // Value 0: solo 1 alone. Pressing it off leaves solo 2.
  EXPECT_EQ(p->Solo1Button->Value(), 1);
  EXPECT_EQ(p->Solo2Button->Value(), 0);
  // An auto-solo key can be used only while its own solo buss is chosen.
  EXPECT_TRUE(p->Solo1SafeButton->Enabled());
  EXPECT_FALSE(p->Solo2SafeButton->Enabled());
  Press(p->Solo1Button);
  ProcessQueuedInputs();
  EXPECT_EQ(choice->OutputValue, 1.0f);
  EXPECT_EQ(p->Solo1Button->Value(), 0);
  EXPECT_EQ(p->Solo2Button->Value(), 1);
  // Both: solo 1 on while solo 2 is lit.
  Press(p->Solo1Button);
  ProcessQueuedInputs();
  EXPECT_EQ(choice->OutputValue, 2.0f);
  // Auto solo: each key toggles its own bit.
  Press(p->Solo2SafeButton);
  ProcessQueuedInputs();
  EXPECT_EQ(autoSolo->OutputValue, 2.0f);
  Press(p->Solo1SafeButton);
  ProcessQueuedInputs();
  // Bit 2 was already set by the key for solo 2, and adding bit 1 gives 3. The second press must
  // not replace the first one's bit.
  EXPECT_EQ(autoSolo->OutputValue, 3.0f);
  EXPECT_EQ(p->Solo1SafeButton->Value(), 1);
  EXPECT_EQ(p->Solo2SafeButton->Value(), 1);
  // Solo 2 off: solo 1 alone, and its auto-solo key goes dark and disabled.
  Press(p->Solo2Button);
  ProcessQueuedInputs();
  EXPECT_EQ(choice->OutputValue, 0.0f);
  EXPECT_FALSE(p->Solo2SafeButton->Enabled());
  EXPECT_EQ(p->Solo2SafeButton->Value(), 0);
  EXPECT_EQ(p->Solo1SafeButton->Value(), 1) << "auto solo bits 3 show auto solo1 while solo 1 is chosen";
}

TEST_F(ChannelSetup, StartMacroReadoutsShowTheChannelsMacroNames) {
  tChannel* ch = Input(0);
  // These addresses only serve as marks and are never followed here. The hook compares the pointer
  // with up and returns a name.
  auto* up = reinterpret_cast<tMacro*>(uintptr_t(0x10));
  auto* off = reinterpret_cast<tMacro*>(uintptr_t(0x20));
  ModelExtControlHooks.MacroName = [&](const tMacro* m) -> std::string { return m == up ? "Lights" : "Smoke"; };
  ch->DataRec.FaderUpMacro = up;
  ch->DataRec.MuteOffMacro = off;
  TChannelSetupForm* p = Open(ch);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->FaderStartMacroReadout->Caption(), "+ Lights");
  EXPECT_TRUE(p->FaderStartMacroReadout->Enabled());
  EXPECT_EQ(p->MuteStartMacroReadout->Caption(), "- Smoke");
  ch->DataRec.FaderUpMacro = nullptr;
  ch->DataRec.MuteOffMacro = nullptr;
  // The macros were changed directly in the channel's record, so the panel is told to read them
  // again. Clearing them also leaves no made-up address behind in the channel.
  p->DisplayChannelMacros();
  EXPECT_EQ(p->FaderStartMacroReadout->Caption(), "(no start macros)");
  EXPECT_FALSE(p->FaderStartMacroReadout->Enabled());
}

TEST_F(ChannelSetup, ATypedDelayIsReadInTheUnitShownAndLimited) {
  tChannel* ch = Input(2);
  TChannelSetupForm* p = Open(ch);
  ASSERT_NE(p, nullptr);
  tController* coarse = C(ch, 8, 9);
  tController* fine = C(ch, 23, 9);
  ASSERT_NE(coarse, nullptr);
  ASSERT_NE(fine, nullptr);
  // Seconds is what the coarse delay must hold afterwards. 1126 ft gives 1 s and 34.32 M gives 0.1
  // s, which is sound at 1126 feet or 343.2 metres a second. 5000 mS would be 5 s and is held at
  // 1.3, and a negative entry becomes 0.
  struct tCase {
    const char* Unit;
    const char* Typed;
    float Seconds;
  } cases[] = {
      {"mS", "250", 0.25f}, {"mS", "5000", 1.3f}, {"uS", "1500", 0.0015f}, {"ft", "1126", 1.0f},
      {"M", "34.32", 0.1f}, {"S", "0.5", 0.5f},   {"mS", "-20", 0.0f},
  };
  // The entry comes with the keypad's delay-unit column.
  InitKeyPad();
  Press(p->NumKeyboardButton);
  ASSERT_NE(p->DelayTotalReadout->Editor, nullptr);
  ASSERT_FALSE(KeyPads.empty()) << "the delay entry opens no keypad";
  EXPECT_TRUE(KeyPads.back()->SecondsButton->Visible());
  EXPECT_EQ(KeyPads.back()->SecondsButton->Value(), 1) << "the inputs' delays are in time";
  // The entry was opened only to look at the keypad. Escape closes it, so that the first press in
  // the loop opens it again instead of toggling it shut.
  char escape = 27;
  p->DelayTotalReadout->Editor->OnKeyPress(p->DelayTotalReadout->Editor, escape);
  for (const tCase& c : cases) {
    // The fine delay starts each case at a value other than 0, so the later check shows that the
    // typed entry itself cleared it.
    fine->SetFromSurface(false, 12.0f);
    ProcessQueuedInputs();
    // The keypad key opens the entry in the large layout.
    Press(p->NumKeyboardButton);
    ASSERT_NE(p->DelayTotalReadout->Editor, nullptr) << c.Unit << " " << c.Typed;
    EXPECT_EQ(p->DelayTotalReadout->Height(), 17);
    // The unit of a typed number is taken from the label's caption, so changing the caption is
    // enough to try each unit.
    p->DelayTotalUnitLabel->SetCaption(c.Unit);
    p->DelayTotalReadout->Editor->SetText(c.Typed);
    // The text is set from code, so the test also marks the entry as modified, as it would be
    // after real typing.
    p->DelayTotalReadout->Editor->Modified = true;
    char enter = 13;
    p->DelayTotalReadout->Editor->OnKeyPress(p->DelayTotalReadout->Editor, enter);
    ProcessQueuedInputs();
    EXPECT_NEAR(coarse->OutputValue, c.Seconds, 1e-5f) << c.Typed << " " << c.Unit;
    EXPECT_EQ(fine->OutputValue, 0.0f) << "the fine delay goes to 0";
    EXPECT_EQ(p->DelayTotalReadout->Height(), 13) << "the entry closes back to the small readout";
    EXPECT_EQ(p->NumKeyboardButton->Value(), 0);
  }
  // Text that is no number leaves the delay as it was; so does Escape.
  const float before = coarse->OutputValue;
  for (int key : {13, 27}) {
    Press(p->NumKeyboardButton);
    ASSERT_NE(p->DelayTotalReadout->Editor, nullptr);
    p->DelayTotalReadout->Editor->SetText(key == 13 ? "abc" : "100");
    p->DelayTotalReadout->Editor->Modified = true;
    char k = char(key);
    p->DelayTotalReadout->Editor->OnKeyPress(p->DelayTotalReadout->Editor, k);
    ProcessQueuedInputs();
    EXPECT_EQ(coarse->OutputValue, before) << "key " << key;
  }
}

TEST_F(ChannelSetup, DelayUnitKeysRunTheOptionCommandsOfTheChannelsKind) {
  TChannelSetupForm* in = Open(Input(0), 1, 3);
  ASSERT_NE(in, nullptr);
  // The delay unit belongs to the group and not to the single channel. Inputs and talkback share
  // one setting, and the aux outputs follow another.
  tGroup* inputs = tConsole::FindGroup(cgInputs1);
  tGroup* auxes = tConsole::FindGroup(cgAuxOutputs);
  tGroup* talkback = tConsole::FindGroup(cgTalkbackInput);
  ASSERT_NE(inputs, nullptr);
  ASSERT_NE(auxes, nullptr);
  // The keys touched are the keypad's own, as the delay entry opens it.
  // The keypad as the program's start sets it, for this test only.
  const testsupport::tKeyPadKept kept;
  InitKeyPad();
  // Opens the delay entry only if its key is not already down, since a further press would close
  // it. It then looks for the keypad tied to this panel's editor, because the input's and the
  // aux's entries can each have a keypad open.
  auto pad = [](TChannelSetupForm* Panel) -> TKeyPadForm* {
    if (!Panel->NumKeyboardButton->Value()) Press(Panel->NumKeyboardButton);
    EXPECT_NE(Panel->DelayTotalReadout->Editor, nullptr);
    for (TKeyPadForm* k : KeyPads)
      if (Panel->DelayTotalReadout->Editor && k->Editor == Panel->DelayTotalReadout->Editor) return k;
    ADD_FAILURE() << "the delay entry opens no keypad";
    return nullptr;
  };
  TKeyPadForm* k = pad(in);
  ASSERT_NE(k, nullptr);
  // The rows build on each other, so their order matters. Units and Repeats are the full state
  // after the key: "fewer beats" still shows unit 2 from metres and takes the repeats from 4 to 3.
  // Seconds comes last and leaves the inputs at unit 0, which the aux check below relies on.
  struct tCase {
    const char* Key;
    tKXButton32* TKeyPadForm::*Button;
    int Units, Repeats;
  } cases[] = {{"feet", &TKeyPadForm::FeetButton, 1, 4},          {"metres", &TKeyPadForm::MetresButton, 2, 4},
               {"fewer beats", &TKeyPadForm::DecBPBButton, 2, 3}, {"more beats", &TKeyPadForm::IncBPBButton, 2, 4},
               {"frames", &TKeyPadForm::FramesButton, 4, 4},      {"bpm", &TKeyPadForm::BPMButton, 3, 4},
               {"seconds", &TKeyPadForm::SecondsButton, 0, 4}};
  for (const tCase& c : cases) {
    Press(k->*c.Button);
    EXPECT_EQ(inputs->DelayUnits, c.Units) << c.Key;
    // Talkback is optional on a console, so it is checked only when its group was found.
    if (talkback) {
      EXPECT_EQ(talkback->DelayUnits, c.Units) << "talkback follows the inputs";
    }
    EXPECT_EQ(auxes->DelayUnits, 0) << c.Key << ": the outputs keep theirs";
    EXPECT_EQ(inputs->RepeatsPerBar, c.Repeats) << c.Key;
    // The two beat keys step a count and choose no unit, so there is no lit state to expect from
    // them.
    if (c.Button != &TKeyPadForm::DecBPBButton && c.Button != &TKeyPadForm::IncBPBButton) {
      EXPECT_EQ((k->*c.Button)->Value(), 1) << c.Key << ": the unit now used is lit";
    }
  }
  // Repeats per bar stay within 2 and 32.
  for (int i = 0; i < 40; ++i) Press(k->DecBPBButton);
  EXPECT_EQ(inputs->RepeatsPerBar, 2);
  // From 2 it takes 30 presses to reach 32, and the last ten must change nothing.
  for (int i = 0; i < 40; ++i) Press(k->IncBPBButton);
  EXPECT_EQ(inputs->RepeatsPerBar, 32);
  // An aux's panel sets the outputs' units.
  TChannelSetupForm* aux = Open(TheConsole->FindChannelID(uint16_t(cgAuxOutputs << 8)), 2, 3);
  ASSERT_NE(aux, nullptr);
  TKeyPadForm* auxPad = pad(aux);
  ASSERT_NE(auxPad, nullptr);
  Press(auxPad->MetresButton);
  EXPECT_EQ(auxes->DelayUnits, 2);
  // The inputs are still in seconds, so metres chosen on the aux's keypad reached only the
  // outputs' setting.
  EXPECT_EQ(inputs->DelayUnits, 0);
  // A unit past the last, or a count out of range, changes nothing.
  SetGroupDelayUnits(optInputDelayUnits, 6, false);
  // 1 and 33 lie just outside the range of 2 to 32. Such values are refused, and the count stays
  // at the 32 reached above.
  SetGroupDelayUnits(optRepeatsPerBar, 1, false);
  SetGroupDelayUnits(optRepeatsPerBar, 33, false);
  EXPECT_EQ(inputs->DelayUnits, 0);
  EXPECT_EQ(inputs->RepeatsPerBar, 32);
}

TEST_F(ChannelSetup, WarmthAndTubeHideEachOther) {
  tChannel* ch = Input(3);
  TChannelSetupForm* p = Open(ch);
  ASSERT_NE(p, nullptr);
  // An input's tube stage is in its input module.
  tController* tube = C(ch, 19, 1);
  tController* warmth = C(ch, 30, 1);
  ASSERT_NE(tube, nullptr);
  ASSERT_NE(warmth, nullptr);
  EXPECT_EQ(TChannelForm::BoundController(p->TubeOnButton), tube);
  EXPECT_EQ(TChannelForm::BoundController(p->SetupChannelLabel), C(ch, 255, 1));
  // With both off, both sets of controls are offered and the warmth label is hidden. Warmth on
  // hides the tube controls and shows its label, and tube on hides the warmth key.
  struct tCase {
    float Tube, Warmth;
    bool TubeShown, WarmthShown, WarmthLabel;
  } cases[] = {{0, 0, true, true, false}, {0, 1, false, true, true}, {1, 0, true, false, false}};
  for (const tCase& c : cases) {
    tube->SetFromSurface(false, c.Tube);
    warmth->SetFromSurface(false, c.Warmth);
    ProcessQueuedInputs();
    // The queue has to run first, because the visibility is worked out from the controllers' new
    // values.
    p->SetTubeWarmthVisible();
    EXPECT_EQ(p->TubeDrive->Visible(), c.TubeShown) << c.Tube << "/" << c.Warmth;
    EXPECT_EQ(p->TubeOnButton->Visible(), c.TubeShown);
    EXPECT_EQ(p->WarmthButton->Visible(), c.WarmthShown);
    EXPECT_EQ(p->WarmthLabel->Visible(), c.WarmthLabel);
    // Warmth alone: the whole tube image switches it.
    EXPECT_EQ(p->WarmthButton->TouchRect == p->TubeImage->BoundsRect(), c.Warmth != 0 && !c.TubeShown);
  }
}

TEST_F(ChannelSetup, DelayAndTubePairsTakeRowOneOfTheirStrips) {
  tChannel* ch = Input(0);
  TChannelSetupForm* p = Open(ch, 1, 4);
  ASSERT_NE(p, nullptr);
  // On screen 1 the pair goes to the surface row. The master panel on screen 0, opened further
  // down, uses the touch-turn encoder instead.
  ASSERT_FALSE(p->UsesTouchTurn);
  p->DelayTotalReadout->OnTouch(p->DelayTotalReadout);
  EXPECT_EQ(p->AuxRotaryAssignedTo, raDelayPair);
  // This is a copy of the entry as it stands after the touch. Later checks look in the map again,
  // since the copy does not follow new assignments.
  auto row = rows[std::make_tuple(1, 1, 4)];
  EXPECT_EQ(row.Rotary, p->CoarseDelay);
  EXPECT_EQ(row.Switch, p->DelayOnButton);
  EXPECT_EQ(rows[std::make_tuple(1, 1, 5)].Rotary, p->FineDelay);
  // The pair covers strip 4 and its neighbour 5. Only the first place has a switch, and the fine
  // delay has none.
  EXPECT_EQ(rows[std::make_tuple(1, 1, 5)].Switch, nullptr);
  // The tube pair takes the place of the delay pair.
  p->TubeDriveReadout->OnTouch(p->TubeDriveReadout);
  EXPECT_EQ(p->AuxRotaryAssignedTo, raTubePair);
  EXPECT_EQ(rows[std::make_tuple(1, 1, 4)].Rotary, p->TubeDrive);
  EXPECT_EQ(rows[std::make_tuple(1, 1, 4)].Switch, p->TubeOnButton);
  EXPECT_EQ(rows[std::make_tuple(1, 1, 5)].Rotary, p->TubeBias);
  // A second touch gives the row back.
  p->TubeBiasReadout->OnTouch(p->TubeBiasReadout);
  // The pair was taken by touching the drive readout and is released by touching the bias readout,
  // so either readout of a pair counts as the second touch.
  EXPECT_EQ(p->AuxRotaryAssignedTo, raNothing);
  EXPECT_EQ(rows[std::make_tuple(1, 1, 4)].Rotary, nullptr);
  EXPECT_EQ(rows[std::make_tuple(1, 1, 5)].Rotary, nullptr);
  // Strip 12 uses strip 11's controls.
  TChannelSetupForm* last = Open(Input(1), 2, 12);
  ASSERT_NE(last, nullptr);
  last->DelaySamplesReadout->OnTouch(last->DelaySamplesReadout);
  // The pair needs two strips side by side, so for strip 12 it begins at 11 and not at 12.
  EXPECT_EQ(rows[std::make_tuple(2, 1, 11)].Rotary, last->CoarseDelay);
  // On the master section the readouts go to the touch-turn encoder.
  tIndicator32* target = nullptr;
  tIndicator32* targetSwitch = nullptr;
  // The two hooks stand in for the encoder: one stores the control given to it and the other
  // reports it back. That lets the panel find its own control already there on the second touch.
  ChannelFormHooks.SetTouchTurnControl = [&](int, tIndicator32* c, tIndicator32* s) {
    target = c;
    targetSwitch = s;
  };
  ChannelFormHooks.TouchTurnTarget = [&](int) { return target; };
  TChannelSetupForm* master = Open(Input(2), 0, 3);
  ASSERT_NE(master, nullptr);
  EXPECT_TRUE(master->UsesTouchTurn);
  master->DelayTotalReadout->OnTouch(master->DelayTotalReadout);
  EXPECT_EQ(target, master->CoarseDelay);
  EXPECT_EQ(targetSwitch, master->DelayOnButton);
  master->DelayTotalReadout->OnTouch(master->DelayTotalReadout);
  EXPECT_EQ(target, nullptr) << "a second touch lets it go";
  EXPECT_EQ(master->AuxRotaryAssignedTo, raNothing);
  // The hooks see this test's variables: the panels go while they live.
  FreeScreenPanels();
  // Both functions refer to local variables of this test. TearDown would reset the hooks only
  // after those are gone, so they are cleared here.
  ChannelFormHooks.SetTouchTurnControl = nullptr;
  ChannelFormHooks.TouchTurnTarget = nullptr;
}

TEST_F(ChannelSetup, ClosingClearsTheSlotAndGivesTheRowBack) {
  TChannelSetupForm* p = Open(Input(0), 1, 6);
  ASSERT_NE(p, nullptr);
  p->DelayTotalReadout->OnTouch(p->DelayTotalReadout);
  // The row must really be taken first. Otherwise the null expected after closing would prove
  // nothing.
  ASSERT_EQ(rows[std::make_tuple(1, 1, 6)].Rotary, p->CoarseDelay);
  // The value is set to 1 outright and the handler is called by hand. The panel leaves its slot in
  // that call, so p is not used afterwards.
  p->CloseButton->SetValue(1);
  p->CloseButton->OnChange(p->CloseButton);
  EXPECT_EQ(ScreenPanel(1, tStripPanel::Setup), nullptr);
  EXPECT_EQ(rows[std::make_tuple(1, 1, 6)].Rotary, nullptr);
}

}  // namespace
