// The two solo buss strips of a console started as the program starts:
// "View Solos" and its value rules, the widths each buss offers, solo in
// place held for two beats of its timer, the meters laid out by width and
// hidden by solo in place, "clear all" taking only its own buss's bit, and
// the delay keypad's entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "console/commands/CommandManager.h"
#include "core/lib/Globals.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/FaderModule.h"
#include "core/modules/SoloModule.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/SoloChannelForm.h"
#include "screens/monitoring/SoloScreens.h"
#include "console/DelayUnitOptions.h"
#include "console/MainFormHooks.h"
#include "core/model/Group.h"
#include "ui/kit/KeyPad.h"
#include "support/MasterFormWorld.h"
#include "core/lib/ISAserial.h"
#include "core/model/EngineAddressing.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "support/ReferenceImage.h"
#include "screens/monitoring/ChannelFeeds.h"
#include "screens/monitoring/NoSoloSetup.h"
#include "screens/monitoring/SoloMatrix.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "SoloMixTestWorld.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace solochannelstriptest {

// Works the two solo strips by key presses, surface messages and commands, then checks what
// reaches the buss's module controllers and what the strips show in return. Presses and surface
// values go through an input queue, so a test drains it with ProcessQueuedInputs or Settle before
// reading a result that depends on it. The strips come up hidden with the console, and the tests
// that need them on the screen show them with View(1). Timer beats are called by hand, so nothing
// waits for real time. Hooks and options are global, which is why set-up builds a fresh console
// record and tear-down clears the hooks.
class SoloChannelStrip : public consoletest::MasterFormWorld {
protected:
  // The order matters: the hooks and the console record must be in place before StartWindowed,
  // because the start builds the strips from them.
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallSoloScreens();
    // The surface's switches, encoders and LEDs as in the program.
    InstallSurfaceAssign();
    // The keypad that numeric editors bring, as the program has it.
    InitKeyPad();
    // A fresh record drops whatever sizes an earlier test left, and the four inputs give the tests
    // real channels to route and solo.
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 4;
    ConsoleRec.nGroups[5] = 2;  // 5.1 groups: the widest mode is 6
    // A failed start ends the set-up here, and the two checks after it keep a test from running
    // with a null strip.
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_NE(SoloChannelForm1, nullptr);
    ASSERT_NE(SoloChannelForm2, nullptr);
  }
  void TearDown() override {
    // The hooks are cleared after the base class has taken the world down, so they still stand
    // while it does so.
    MasterFormWorld::TearDown();
    ResetModelHooks();
    // Left set, a later test's console would build strips it never asked
    // for.
    ScreenLayerHooks.CreateSoloStrips = nullptr;
    ScreenLayerHooks.FreeSoloStrips = nullptr;
    ScreenLayerHooks.OpenFloatingMeters = nullptr;
    ScreenLayerHooks.CloseFloatingMeters = nullptr;
  }
  // A whole tap, touch and release, near the key's top left corner. It does not drain the input
  // queue, so the caller does that before reading a controller.
  static void Press(tIndicator32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // The inputs taken and every changed controller shown, as the main
  // loop does.
  void Settle() {
    ProcessQueuedInputs();
    // Showing one change can bring another, so the passes repeat until one reports nothing left to
    // do.
    while (form->ServiceChangedControllers()) {
    }
  }
  // Value 1 shows the strips, 0 and 2 hide them and -1 turns over the present state.
  static void View(int32_t Value) { CommandList->Execute(kViewSolosCommand, 0, 0, Value, false); }
  static tSoloModule* Module(TSoloChannelForm* f) { return f->SoloModule(); }
};

TEST_F(SoloChannelStrip, ViewSolosShowsBothTogglesAndTakesTwoAsHide) {
  EXPECT_EQ(CommandList->Find(kViewSolosCommand, 0)->Description, "View Solos");
  EXPECT_FALSE(SoloChannelForm1->Visible());
  // The steps run on from one another. After 2 has hidden the strips, -1 shows them and the next
  // -1 hides them; 0 then leaves them hidden, -1 shows them again and the last 0 hides them from
  // the shown state. The repeated 1 proves that showing is not a toggle.
  const struct {
    int32_t Value;
    bool Shown;
  } steps[] = {{1, true}, {1, true}, {2, false}, {-1, true}, {-1, false}, {0, false}, {-1, true}, {0, false}};
  for (const auto& s : steps) {
    View(s.Value);
    EXPECT_EQ(SoloChannelForm1->Visible(), s.Shown) << s.Value;
    EXPECT_EQ(SoloChannelForm2->Visible(), s.Shown) << s.Value;
  }
  // Solo 2 stands directly right of solo 1 and names itself.
  EXPECT_EQ(SoloChannelForm1->Left(), TSoloChannelForm::kLeft);
  EXPECT_EQ(SoloChannelForm2->Left(), SoloChannelForm1->Left() + SoloChannelForm1->Width());
  EXPECT_EQ(SoloChannelForm2->TitleLabel2->Caption(), " Solo 2");
  // The pair shows and hides together, so one close key, on the right-hand strip, is enough.
  EXPECT_FALSE(SoloChannelForm1->CloseButton->Visible());
  EXPECT_TRUE(SoloChannelForm2->CloseButton->Visible());
}

TEST_F(SoloChannelStrip, TheSolosMenuKeyShowsTheStripsAndIsLitWhileTheyShow) {
  Initialising = false;
  tKXButton32* key = form->MenuButton("SolosMenuButton");
  ASSERT_NE(key, nullptr);
  Press(key);
  // The messages are run before looking, so that anything the key posted has been carried out.
  sys::ProcessMessages();
  EXPECT_TRUE(SoloChannelForm1->Visible());
  EXPECT_TRUE(SoloChannelForm2->Visible());
  // The key's light is brought up to date on the repeat timer, so each reading below follows a
  // beat. The flag is set by hand for the first reading and not for the second.
  RefreshMenuRequired = true;
  form->RepeatTimerEvent();
  EXPECT_EQ(key->Value(), 1);
  View(0);
  form->RepeatTimerEvent();
  EXPECT_EQ(key->Value(), 0);
}

TEST_F(SoloChannelStrip, WidthsOfferedFollowTheConsoleAndTheBuss) {
  const struct {
    int Widest;  // the console's widest surround groups (2: none)
    bool Surround;
    const char* SurroundCaption;
  } consoles[] = {{2, false, "surround"}, {3, true, "LCR"}, {4, true, "surround"}, {6, true, "surround"},
                  {8, true, "surround"}};
  for (const auto& c : consoles) {
    // Set-up has already started a console, so it is ended before the record is changed and the
    // next one started.
    EndForm();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 4;
    // The index is the width less one: a widest mode of 6 fills entry 5, and 3 fills entry 2. With
    // 2 no surround groups are made and the console must report plain stereo.
    if (c.Widest > 2) ConsoleRec.nGroups[size_t(c.Widest - 1)] = 2;
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_EQ(TheConsole->MaxSurroundMode(), c.Widest);
    // The strips are read again from the globals on each round, since the ones before belonged to
    // the console that was ended.
    TSoloChannelForm* one = SoloChannelForm1;
    TSoloChannelForm* two = SoloChannelForm2;
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->SoloSurroundButton->Visible(), c.Surround) << c.Widest;
    // With a widest mode of 3 the surround key can lead to LCR alone, so it carries that name; the
    // wider consoles give it the general caption.
    EXPECT_EQ(one->SoloSurroundButton->Caption(), c.SurroundCaption) << c.Widest;
    EXPECT_FALSE(two->SoloSurroundButton->Visible()) << "solo 2 has no surround key";
    for (TSoloChannelForm* f : {one, two}) {
      // A width is offered when both the console's groups and the buss's own signal count reach
      // it. A console of 6 thus enables 5.1 on solo 1 but not on a buss with fewer than six
      // signals.
      const int signals = Module(f)->MaxSignals;
      EXPECT_EQ(f->LCRButton->Enabled(), c.Widest >= 3 && signals >= 3) << c.Widest;
      EXPECT_EQ(f->LCRSButton->Enabled(), c.Widest >= 4 && signals >= 4) << c.Widest;
      EXPECT_EQ(f->Surround51Button->Enabled(), c.Widest >= 6 && signals >= 6) << c.Widest;
    }
    EXPECT_EQ(one->Surround71Button->Enabled(), c.Widest > 7 && Module(one)->MaxSignals > 7) << c.Widest;
    EXPECT_FALSE(two->Surround71Button->Enabled()) << "7.1 never on solo 2";
    // The rule above would also hold if solo 1 had too few signals and the key stayed off, so this
    // pins the enabled case.
    if (c.Widest == 8) {
      EXPECT_TRUE(one->Surround71Button->Enabled()) << "solo 1 takes 7.1 on this console";
    }
    // This states the refusal outright, without leaning on the signal count: 4 is below the 6 that
    // 5.1 needs.
    if (c.Widest == 4) {
      EXPECT_FALSE(one->Surround51Button->Enabled()) << "no 5.1 where the console's widest is LCRS";
    }
  }
}

TEST_F(SoloChannelStrip, FiveOneLaysTheMetersOutAndSoloInPlaceHidesThem) {
  TSoloChannelForm* f = SoloChannelForm1;
  // The layout below needs six signals, so a buss with fewer stops the test here.
  ASSERT_GE(Module(f)->MaxSignals, 6);
  // The surround key does not set a width itself; it opens the list from which 5.1 is then chosen.
  Press(f->SoloSurroundButton);
  EXPECT_TRUE(f->SurroundButtonListFrame->Visible());
  Press(f->Surround51Button);
  ProcessQueuedInputs();
  // The mode controller holds the number of signals as a float, so it is rounded before it is
  // compared with 6.
  EXPECT_EQ(std::lround(Module(f)->SoloModeControl->OutputValue), 6);
  // The meters stand in pairs, 6 pixels apart within a pair and 9 between pairs: 23 and 29, 38 and
  // 44, 53 and 59.
  const struct {
    TSoloChannelForm::tMeter Meter;
    int X;
  } expected[] = {{TSoloChannelForm::mL, 23},   {TSoloChannelForm::mR, 29},  {TSoloChannelForm::mC, 38},
                  {TSoloChannelForm::mLFE, 44}, {TSoloChannelForm::mSl, 53}, {TSoloChannelForm::mSr, 59}};
  for (const auto& e : expected) {
    EXPECT_EQ(f->Meters[e.Meter]->Left(), e.X) << e.Meter;
    EXPECT_TRUE(f->Meters[e.Meter]->Visible()) << e.Meter;
  }
  // This meter has no place in the 5.1 layout, so it must be hidden and not left at an old
  // position.
  EXPECT_FALSE(f->Meters[TSoloChannelForm::mLC]->Visible());
  // The label follows the meters: it stands 13 pixels right of the last one, at 59.
  EXPECT_EQ(f->OutputsAFLOnlyLabel->Left(), 72);
  // Solo in place on, through the module: the strips' meters go.
  Module(f)->SoloInPlaceControl->SetFromSurfaceNow(false, 1);
  ProcessQueuedInputs();
  EXPECT_FALSE(f->Meters[TSoloChannelForm::mL]->Visible());
  // Switching back must bring the meters out again without the width being chosen anew.
  Module(f)->SoloInPlaceControl->SetFromSurfaceNow(false, 0);
  ProcessQueuedInputs();
  EXPECT_TRUE(f->Meters[TSoloChannelForm::mL]->Visible());
}

TEST_F(SoloChannelStrip, SoloInPlaceWantsTheKeyHeldPastTheSecondBeat) {
  TSoloChannelForm* f = SoloChannelForm1;
  tController* sip = Module(f)->SoloInPlaceControl;
  // Let go after one beat: the hint, nothing switched.
  f->SIPButton->Touch(1, 1);
  // The touch itself starts the timer. The beats are then given by hand, so the test decides
  // exactly how long the key was held.
  EXPECT_TRUE(f->SIPTimerRunning());
  f->SIPTimerBeat();
  f->SIPButton->Release();
  ProcessQueuedInputs();
  // The queue has been drained by now, so a zero here means that nothing was switched, not that a
  // change is still waiting.
  EXPECT_EQ(sip->OutputValue, 0);
  EXPECT_TRUE(Shown("Solo In Place"));
  // Held through the second beat: on.
  f->SIPButton->Touch(1, 1);
  f->SIPTimerBeat();
  f->SIPTimerBeat();
  // The second beat ends the timer while the key is still down; the release that follows must not
  // undo the switch.
  EXPECT_FALSE(f->SIPTimerRunning());
  f->SIPButton->Release();
  ProcessQueuedInputs();
  EXPECT_EQ(sip->OutputValue, 1);
}

TEST_F(SoloChannelStrip, ClearAllOnSoloTwoTakesOnlyItsBit) {
  tChannel* a = TheConsole->FindChannelID(ChannelIDOf(cgInputs1, 0));
  tChannel* b = TheConsole->FindChannelID(ChannelIDOf(cgInputs1, 1));
  ASSERT_TRUE(a && b);
  tSoloModule* m = Module(SoloChannelForm2);
  for (tChannel* ch : {a, b}) {
    // The channel holds its fader module under a more general type, so the cast is checked before
    // the solo safe controller is used.
    auto* fm = dynamic_cast<tFaderModule*>(ch->FaderModule);
    ASSERT_NE(fm, nullptr);
    // Solo safe is a bit mask with one bit for each buss: 3 sets both, and taking solo 2's bit of
    // 2 away leaves 1 for solo 1.
    fm->SoloSafeControl->SetFromSurfaceNow(false, 3);
    // The channels also go on solo 2's auto solo list, because the one key has to empty that list
    // as well as clear the safe bits.
    m->AddAutoSoloChannel(ch->ID());
  }
  ProcessQueuedInputs();
  // The list was changed through the module, so the strip is told before its key is used.
  SoloChannelForm2->ChannelListChanged();
  Press(SoloChannelForm2->ClearSafesButton);
  ProcessQueuedInputs();
  for (tChannel* ch : {a, b})
    EXPECT_EQ(std::lround(dynamic_cast<tFaderModule*>(ch->FaderModule)->SoloSafeControl->OutputValue), 1);
  EXPECT_TRUE(m->AutoSoloList.empty());
  // The key acts once and does not stay lit.
  EXPECT_EQ(SoloChannelForm2->ClearSafesButton->Value(), 0);
}

TEST_F(SoloChannelStrip, ATypedDelayIsReadInTheDelayUnitsAndKeptWithinTheKnobsRange) {
  TSoloChannelForm* f = SoloChannelForm1;
  tController* delay = Module(f)->DelayControl;
  View(1);
  // The controller holds seconds. Ten feet at 1126 feet a second is about 0.00888, 20 milliseconds
  // is 0.02, and 5000 milliseconds would be 5 but stops at the knob's 3. Text that is no number,
  // and key 27 (escape), leave the 0.5 from before; key 13 is enter.
  const struct {
    const char* What;
    int Units;
    const char* Text;
    char Key;
    float Before, After;
  } cases[] = {
      {"feet", 1, "10", 13, 0.0f, 10.0f / 1126.0f},
      {"milliseconds", 0, "20", 13, 0.5f, 0.02f},
      {"beyond the knob's range", 0, "5000", 13, 0.5f, 3.0f},
      {"no number", 0, "ten", 13, 0.5f, 0.5f},
      {"escape", 0, "20", 27, 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    CommandList->Execute(kOptionsCommandGroup, optOutputDelayUnits, 0, c.Units, false);
    // The starting value is set and settled first, so the two cases that change nothing have a
    // known value to keep.
    delay->SetFromSurfaceNow(false, c.Before);
    Settle();
    Press(f->NumKeyboardButton);
    ASSERT_NE(f->SoloDelayReadout->Editor, nullptr) << c.What;
    EXPECT_EQ(f->SoloDelayReadout->Width(), 32) << c.What << ": the entry is larger";
    f->SoloDelayReadout->Editor->SetText(c.Text);
    // Text set from code does not count as typing, so the mark is set by hand before the key is
    // sent.
    f->SoloDelayReadout->Editor->Modified = true;
    char k = c.Key;
    f->SoloDelayReadout->Editor->OnKeyPress(f->SoloDelayReadout->Editor, k);
    Settle();
    EXPECT_NEAR(delay->OutputValue, c.After, 1e-5) << c.What;
    // The editor must go in every case, the refused text and escape included, or the next round
    // would meet the old one.
    EXPECT_EQ(f->SoloDelayReadout->Editor, nullptr) << c.What << ": the editor closed";
    EXPECT_EQ(f->NumKeyboardButton->Value(), 0) << c.What;
    EXPECT_EQ(f->SoloDelayReadout->Width(), 25) << c.What << ": the readout is small again";
  }
  // The units go back to 0 at the end, the value the millisecond cases use.
  CommandList->Execute(kOptionsCommandGroup, optOutputDelayUnits, 0, 0, false);
}

TEST_F(SoloChannelStrip, TheKeypadsUnitKeysSetTheDelayUnitsAndBeatsWithinRange) {
  TSoloChannelForm* f = SoloChannelForm1;
  View(1);
  Press(f->NumKeyboardButton);
  ASSERT_NE(f->SoloDelayReadout->Editor, nullptr);
  ASSERT_FALSE(KeyPads.empty());
  // The newest keypad is the last in the list, which is the one the key press has just opened.
  TKeyPadForm* pad = KeyPads.back();
  // The delay units and the beats are kept on the solo group, so that is where the pad's keys are
  // checked.
  tGroup* solo = tConsole::FindGroup(cgSolo);
  ASSERT_NE(solo, nullptr);
  // The numbers match the unit option: 1 for feet, 0 for time.
  Press(pad->FeetButton);
  EXPECT_EQ(solo->DelayUnits, 1);
  Press(pad->SecondsButton);
  EXPECT_EQ(solo->DelayUnits, 0);
  // The beats run from 2 to 32. From 3 a step down gives 2, and another changes nothing; from 31 a
  // step up gives 32, where it stops likewise.
  const struct {
    int Before;
    bool More;
    int After;
  } cases[] = {{4, true, 5}, {4, false, 3}, {3, false, 2}, {2, false, 2}, {32, true, 32}, {31, true, 32}};
  for (const auto& c : cases) {
    CommandList->Execute(kOptionsCommandGroup, optRepeatsPerBar, 0, c.Before, false);
    // The command's effect is checked before the key is pressed, so a wrong start is not mistaken
    // for a wrong step.
    ASSERT_EQ(solo->RepeatsPerBar, c.Before);
    Press(c.More ? pad->IncBPBButton : pad->DecBPBButton);
    EXPECT_EQ(solo->RepeatsPerBar, c.After) << c.Before << (c.More ? " +" : " -");
  }
}

TEST_F(SoloChannelStrip, TheNoSourceRouteReadsNoneWhenEmpty) {
  // Nothing has been routed on a console just started, so the label must give its wording for an
  // empty route.
  EXPECT_EQ(SoloChannelForm1->NoSoloRouteLabel->Caption(), "none");
  EXPECT_EQ(SoloChannelForm1->NoSoloInputButton->Caption(), "no source");
}

TEST_F(SoloChannelStrip, StereoOnAMonoBussClearsTheInputsRoutedFromItUnlessTheLockRefuses) {
  TSoloChannelForm* f = SoloChannelForm1;
  tController* mode = Module(f)->SoloModeControl;
  tChannel* in = TheConsole->FindChannelID(ChannelIDOf(cgInputs1, 0));
  ASSERT_NE(in, nullptr);
  tController* route = in->Module(0)->FindController(0, 0);
  ASSERT_NE(route, nullptr);
  // A route packs the source's channel ID in the upper 16 bits, with 1 in the lower half here. The
  // shift is done unsigned, so an ID with its top bit set does not run into the sign.
  const int32_t fromSolo = int32_t(uint32_t(ChannelIDOf(cgSolo, 0)) << 16 | 1);
  const struct {
    int Security;  // 0 Setup, 2 Unattended (refused without a box)
    bool Cleared;
  } cases[] = {{2, false}, {0, true}};
  for (const auto& c : cases) {
    // The hook is taken out while the case is prepared, so the refusing mode of one round cannot
    // hinder the set-up of the next.
    ModelConsoleHooks.SecurityMode = nullptr;
    mode->SetFromSurfaceNow(false, 1);
    // The packed route is an integer carried in a float controller, so its bits are moved across
    // unchanged and not converted as a number.
    route->SetFromSurfaceNow(false, BitsFloat(fromSolo));
    ProcessQueuedInputs();
    // The keys are brought in line with the controller first, so the press really starts from
    // mono.
    f->SetStereoMode();
    ASSERT_EQ(f->SoloMonoButton->Value(), 1);
    const int security = c.Security;
    ModelConsoleHooks.SecurityMode = [security] { return security; };
    // Boxes from earlier rounds are still counted, so the check below looks for the one this press
    // adds.
    const size_t boxes = Boxes().size();
    Press(f->SoloStereoButton);
    ProcessQueuedInputs();
    // The route is compared by its bits, because a packed ID has no useful meaning as a float. All
    // bits clear means no source.
    EXPECT_EQ(FloatBits(route->OutputValue) == 0, c.Cleared) << c.Security;
    EXPECT_EQ(std::lround(mode->OutputValue), c.Cleared ? 2 : 1) << c.Security;
    EXPECT_EQ(Shown("Any inputs using this solo signal have been cleared"), c.Cleared) << c.Security;
    EXPECT_EQ(Boxes().size(), boxes + (c.Cleared ? 1 : 0)) << c.Security;
    // A refused press must not leave the stereo key lit: the keys go back to the mode the
    // controller still has.
    EXPECT_EQ(f->SoloStereoButton->Value(), c.Cleared ? 1 : 0) << "the buttons show the controller";
    EXPECT_EQ(f->SoloMonoButton->Value(), c.Cleared ? 0 : 1);
  }
}

TEST_F(SoloChannelStrip, TheMasterSectionSwitchesAndEncoderReachEachBuss) {
  tSurfaceAssignRec* r = SurfaceRecord(0);
  ASSERT_NE(r, nullptr);
  // Solo 2's switches are solo 1's plus 4: 43 to 45 become 47 to 49. The trim encoders run the
  // other way, 3 for solo 1 and 2 for solo 2.
  const struct {
    TSoloChannelForm* Form;
    int AFL, Single, Clear, Trim;
  } strips[] = {{SoloChannelForm1, 43, 44, 45, 3}, {SoloChannelForm2, 47, 48, 49, 2}};
  for (const auto& s : strips) {
    EXPECT_EQ(r->Switches[size_t(s.AFL)], s.Form->AFLRoundButton);
    EXPECT_EQ(r->Switches[size_t(s.Single)], s.Form->SoloSingleButton);
    EXPECT_EQ(r->Switches[size_t(s.Clear)], s.Form->SoloClearButton);
    EXPECT_EQ(r->Rotaries[size_t(s.Trim)], s.Form->SoloTrim);
    tSoloModule* m = Module(s.Form);
    // The values before the presses are kept, so the checks ask for a change and do not depend on
    // how either control starts.
    const float afl = m->SoloAFLControl->OutputValue, single = m->SoloSingleControl->OutputValue;
    for (int sw : {s.AFL, s.Single, s.Clear}) {
      // A switch message is three bytes: its kind, the switch number, and 1 for down or 0 for up.
      // The string is built from a list of characters, so the zero byte counts as content and does
      // not end it.
      ProcessSurfaceMessage(0, std::string{char(smSwitch), char(sw), char(1)});
      ProcessSurfaceMessage(0, std::string{char(smSwitch), char(sw), char(0)});
    }
    ProcessQueuedInputs();
    EXPECT_NE(m->SoloAFLControl->OutputValue, afl) << s.AFL;
    EXPECT_NE(m->SoloSingleControl->OutputValue, single) << s.Single;
    // Clear would show as on while something is soloed; with no solos the press must fall back to
    // 0 by itself.
    EXPECT_EQ(m->SoloClearControl->OutputValue, 0) << "nothing soloed: clear springs back";
    EXPECT_EQ(s.Form->SoloClearButton->Value(), 0);
  }
  EXPECT_EQ(r->Switches[46], SoloChannelForm1->SIPButton) << "SIP is solo 1's only";
  // The clear key's LED follows its controller: 12 for solo 1.
  tController* clear = Module(SoloChannelForm1)->SoloClearControl;
  // The controller and the key are both set before the readouts are asked to refresh, as the LED
  // is written by that refresh. The light is seen on and then off, so a bit stuck either way is
  // caught.
  clear->SetOutputValue(true, true, 1);
  SoloChannelForm1->SoloClearButton->SetValue(1);
  SoloChannelForm1->SoloReadouts(SoloChannelForm1->SoloClearButton);
  EXPECT_TRUE((r->LEDStates[0] >> 12) & 1);
  clear->SetOutputValue(true, true, 0);
  SoloChannelForm1->SoloClearButton->SetValue(0);
  SoloChannelForm1->SoloReadouts(SoloChannelForm1->SoloClearButton);
  EXPECT_FALSE((r->LEDStates[0] >> 12) & 1);
}

TEST_F(SoloChannelStrip, TheAFLAndSingleReadoutsLightTheActiveSide) {
  TSoloChannelForm* f = SoloChannelForm1;
  // Both controls go on and then off, so each readout is seen in its lit colour and in grey.
  for (float v : {1.0f, 0.0f}) {
    Module(f)->SoloAFLControl->SetFromSurfaceNow(false, v);
    Module(f)->SoloSingleControl->SetFromSurfaceNow(false, v);
    Settle();
    const bool on = v != 0;
    EXPECT_EQ(f->AFLReadout1->Font.Color, on ? gfx::clLime : gfx::clGray);
    EXPECT_EQ(f->AFLReadout0->Font.Color, on ? gfx::clGray : gfx::clLime);
    EXPECT_EQ(f->SoloSingleReadout1->Font.Color, on ? gfx::clRed : gfx::clGray);
    EXPECT_EQ(f->SoloSingleReadout0->Font.Color, on ? gfx::clGray : gfx::clRed);
  }
}

TEST_F(SoloChannelStrip, DraggingATitleMovesBothStripsWithinTheScreen) {
  TSoloChannelForm* a = SoloChannelForm1;
  TSoloChannelForm* b = SoloChannelForm2;
  View(1);
  // Left and Top are where solo 1 must end, whichever strip is dragged. Far up and left the pair
  // stops at 0 and 32; far down and right it stops where two strip widths still fit in 1024 and
  // one height in 768.
  const struct {
    TSoloChannelForm* Form;
    int DX, DY, Left, Top;
  } drags[] = {
      {a, 100, 100, TSoloChannelForm::kLeft + 100, TSoloChannelForm::kTop + 100},
      {b, -2000, -2000, 0, 32},
      {a, 3000, 3000, 1024 - 2 * TSoloChannelForm::kWidth, 768 - TSoloChannelForm::kHeight},
  };
  for (const auto& d : drags) {
    // The touch starts a little inside the strip's corner, on the title, and is given in screen
    // positions, unlike the messages of the next test.
    const int x = d.Form->Left() + 10, y = d.Form->Top() + 5;
    // State 1 puts the finger down, 3 moves it and 0 lifts it. The strip keeps its distance to the
    // finger, so it shifts by exactly DX and DY until a screen edge stops it.
    d.Form->TouchForm(1, x, y);
    d.Form->TouchForm(3, x + d.DX, y + d.DY);
    d.Form->TouchForm(0, x + d.DX, y + d.DY);
    EXPECT_EQ(a->Left(), d.Left);
    EXPECT_EQ(a->Top(), d.Top);
    EXPECT_EQ(b->Left(), a->Left() + a->Width()) << "solo 2 keeps to solo 1's right";
    EXPECT_EQ(b->Top(), a->Top());
  }
}

TEST_F(SoloChannelStrip, ATouchDraggedOnTheTitleMovesThePair) {
  TSoloChannelForm* a = SoloChannelForm1;
  TSoloChannelForm* b = SoloChannelForm2;
  View(1);
  const auto touch = [](TSoloChannelForm* f, int State, int X, int Y) {
    // The position travels in one long value, X in the lower 16 bits and Y above them, and is
    // relative to the form. The window procedure is called directly, so the touch has been dealt
    // with on return.
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(State), sys::LPARAM(uint32_t(X & 0xFFFF) | uint32_t(Y) << 16), 0};
    f->WndProc(m);
  };
  // The point is taken from the title label's own place, so it stays on the title if the strip's
  // layout changes.
  const int x = b->TitleLabel1->Left() + 5, y = b->TitleLabel1->Top() + 5;
  touch(b, ui::tsTouch, x, y);
  EXPECT_TRUE(b->TouchMoving);
  touch(b, ui::tsMove, x + 40, y + 60);
  // The form moved with the finger: the finger holding still is where it
  // touched the form.
  touch(b, ui::tsMove, x, y);
  touch(b, ui::tsRelease, x, y);
  EXPECT_FALSE(b->TouchMoving);
  // Solo 2 was dragged, yet the move is read from solo 1, since the two travel as a pair.
  EXPECT_EQ(a->Left(), TSoloChannelForm::kLeft + 40);
  EXPECT_EQ(a->Top(), TSoloChannelForm::kTop + 60);
  EXPECT_EQ(b->Left(), a->Left() + a->Width());
  // A touch elsewhere on the strip drags nothing.
  touch(a, ui::tsTouch, a->ChannelListFrame->Left() + 5, a->ChannelListFrame->Top() + 5);
  EXPECT_FALSE(a->TouchMoving);
  touch(a, ui::tsRelease, a->ChannelListFrame->Left() + 5, a->ChannelListFrame->Top() + 5);
}

TEST_F(SoloChannelStrip, OmniSoloGoesOnOnlyWithABussChosen) {
  TSoloChannelForm* f = SoloChannelForm1;
  tController* on = Module(f)->OmniSoloOnControl;
  ASSERT_NE(on, nullptr);
  // This is the state that must refuse the key: no buss chosen, so the ID is 0.
  ASSERT_EQ(Module(f)->OmniSoloBussID(), 0);
  Press(f->OmniSoloButton);
  ProcessQueuedInputs();
  EXPECT_EQ(on->OutputValue, 0);
  // The key must not stay lit after a refusal.
  EXPECT_EQ(f->OmniSoloButton->Value(), 0);
  // The buss's channel ID goes in the upper 16 bits and is carried as raw bits in the float, as
  // for an input route.
  Module(f)->OmniSoloRouteControl->SetFromSurfaceNow(
      false, BitsFloat(int32_t(uint32_t(ChannelIDOf(cgAuxOutputs, 0)) << 16)));
  ProcessQueuedInputs();
  ASSERT_NE(Module(f)->OmniSoloBussID(), 0);
  Press(f->OmniSoloButton);
  ProcessQueuedInputs();
  EXPECT_EQ(on->OutputValue, 1);
}

TEST_F(SoloChannelStrip, WholeMillisecondsShowTheDelayAsAnIntegerAndLimitTheKnob) {
  TSoloChannelForm* f = SoloChannelForm1;
  tController* delay = Module(f)->DelayControl;
  // The delay is held in seconds: 0.0124 is 12.4 milliseconds, which reads as 12 once whole
  // milliseconds are shown.
  delay->SetFromSurfaceNow(false, 0.0124f);
  ProcessQueuedInputs();
  ConsoleRec.LCDoptions |= kLCDWholeMsDelays;
  // The strip reads the option bit when this is called, so the bit must be changed first.
  f->SwitchDelayWholeMilliseconds();
  EXPECT_EQ(f->SoloDelayReadout->Caption(), "12");
  EXPECT_EQ(f->SoloDelayUnitLabel->Caption(), "mS");
  // The knob's top falls from 3 seconds to 255 milliseconds while the option is on.
  EXPECT_FLOAT_EQ(f->SoloDelay->CurveMax(), 0.255f);
  EXPECT_NEAR(delay->OutputValue, 0.0124f, 1e-6) << "the switch does not move the delay";
  // Only this option's bit is cleared; the others in the byte keep their values.
  ConsoleRec.LCDoptions &= uint8_t(~kLCDWholeMsDelays);
  f->SwitchDelayWholeMilliseconds();
  EXPECT_FLOAT_EQ(f->SoloDelay->CurveMax(), 3.0f);
}

TEST_F(SoloChannelStrip, BothStripsAsTheOperatorSeesThem) {
  // Solo 2 is a stereo buss at most (the model holds it there, and its
  // strip has no surround key): solo 1 carries the 5.1 layout.
  TSoloChannelForm* a = SoloChannelForm1;
  TSoloChannelForm* b = SoloChannelForm2;
  Module(a)->SoloModeControl->SetFromSurfaceNow(false, 6);
  Module(a)->SoloAFLControl->SetFromSurfaceNow(false, 1);
  // Solo 2 is asked for six signals on purpose; the check after Settle finds it held at 2.
  Module(b)->SoloModeControl->SetFromSurfaceNow(false, 6);
  Module(b)->SoloSingleControl->SetFromSurfaceNow(false, 1);
  Settle();
  EXPECT_EQ(std::lround(Module(b)->SoloModeControl->OutputValue), 2);
  View(1);
  EXPECT_EQ(a->Surround51Button->Value(), 1);
  EXPECT_EQ(a->SoloSurroundButton->Value(), 1);
  EXPECT_EQ(b->SoloStereoButton->Value(), 1);
  EXPECT_FALSE(b->SoloSurroundButton->Visible());
  // Everything is painted before the copy, so the picture shows the settled state.
  form->PaintAll();
  gfx::TBitmap32 shot;
  // The strips stand side by side, so one rectangle two widths across takes in both.
  const int w = a->Width() + b->Width(), h = a->Height();
  shot.SetSize(w, h);
  shot.CopyPixels(0, 0, ui::TRect{a->Left(), a->Top(), a->Left() + w, a->Top() + h}, form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/screens/monitoring/reference", "solo_strips"));
}

TEST_F(SoloChannelStrip, TheRoutingKeysOpenTheOutputsPanelUnderOrAboveTheKey) {
  InstallChannelFeeds();
  TSoloChannelForm* f = SoloChannelForm1;
  View(1);
  // The last case repeats the first key with the strip at the foot of the screen, where there may
  // be no room under the key. View is the outputs panel's page and is not checked for the
  // no-source set-up.
  const struct {
    tKXButton32* TSoloChannelForm::*Key;
    int StripTop;
    bool Outputs;  // the outputs panel (else the no-source set-up)
    int View;
  } cases[] = {
      {&TSoloChannelForm::DirectRoutingButton, TSoloChannelForm::kTop, true, 0},
      {&TSoloChannelForm::InsertRoutingButton, TSoloChannelForm::kTop, true, 1},
      {&TSoloChannelForm::NoSoloInputButton, TSoloChannelForm::kTop, false, 2},
      {&TSoloChannelForm::DirectRoutingButton, 768 - TSoloChannelForm::kHeight, true, 0},
  };
  for (const auto& c : cases) {
    f->SetBounds(f->Left(), c.StripTop, f->Width(), f->Height());
    tKXButton32* key = f->*c.Key;
    Press(key);
    // Both kinds of panel open in the same place, so the casts below tell which one the key
    // brought.
    TChannelForm* panel = ScreenPanel(0, tStripPanel::Feeds);
    ASSERT_NE(panel, nullptr) << key->Caption();
    EXPECT_EQ(panel->Channel, f->Channel);
    // The no-source set-up is built on the outputs panel, with no views.
    EXPECT_EQ(dynamic_cast<TNoSoloSetupForm*>(panel) == nullptr, c.Outputs) << key->Caption();
    auto* outputs = c.Outputs ? dynamic_cast<TChannelOutputsForm*>(panel) : nullptr;
    EXPECT_EQ(outputs != nullptr, c.Outputs) << key->Caption();
    if (outputs) {
      EXPECT_EQ(outputs->RouteView, c.View) << key->Caption();
      EXPECT_EQ(outputs->CallingButton, key);
    }
    // The key's place is relative to the strip, so the strip's top is added to get its lower edge
    // on the screen.
    const int under = f->Top() + key->Top() + key->Height();
    // The panel hangs from the key if its foot stays within 768. Otherwise it stands on the key's
    // upper edge, but goes no higher than 32.
    if (under + panel->Height() <= 768)
      EXPECT_EQ(panel->Top(), under) << key->Caption();
    else
      EXPECT_EQ(panel->Top(), std::max(32, f->Top() + key->Top() - panel->Height())) << key->Caption();
    EXPECT_GE(panel->Top(), 32);
    // The same key again closes it.
    Press(key);
    // The panel is gone once the waiting messages have run, so they are run before it is looked
    // for.
    sys::ProcessMessages();
    EXPECT_EQ(ScreenPanel(0, tStripPanel::Feeds), nullptr) << key->Caption();
  }
  // The factories are global and tear-down does not name them, so they are emptied here.
  StripPanelFactories.CreateChannelFeedsForm = nullptr;
  StripPanelFactories.CreateNoSoloSetupForm = nullptr;
}

TEST_F(SoloChannelStrip, UpDownMixOpensTheSoloMixPanelBelowTheKeyWhichGoesWithTheStrips) {
  solomixtest::InstallSoloMixWorld();
  // As the program starts: a first opening shows stereo.
  ResetLastSoloSourceType();
  TSoloChannelForm* f = SoloChannelForm1;
  tKXButton32* key = f->SoloMixButton;
  View(1);
  EXPECT_TRUE(key->Visible());
  EXPECT_EQ(key->Caption(), "up/down mix");
  EXPECT_FALSE(SoloChannelForm2->SoloMixButton->Visible()) << "solo buss 2 has no key";
  // The panel is looked up afresh each time, because a pointer kept from before would outlive a
  // closed panel.
  const auto open = [] { return dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>()); };
  // The strip where it starts, and dragged to the screen's top right.
  const struct {
    int Left, Top;
  } places[] = {{TSoloChannelForm::kLeft, TSoloChannelForm::kTop}, {1024 - TSoloChannelForm::kWidth, 32}};
  for (const auto& at : places) {
    f->SetBounds(at.Left, at.Top, f->Width(), f->Height());
    Press(key);
    TSoloMatrixForm* mix = open();
    ASSERT_NE(mix, nullptr) << at.Left;
    EXPECT_EQ(mix->CallingButton, key);
    EXPECT_EQ(mix->ChannelID, 0x0B02);
    EXPECT_EQ(key->Value(), 1);
    // At the strip's left and just below the key, kept on the screen as
    // every placed panel is.
    EXPECT_EQ(mix->Left(), std::min(f->Left(), 1024 - mix->Width())) << at.Left;
    EXPECT_EQ(mix->Top(), std::min(f->Top() + key->Top() + key->Height(), 768 - mix->Height())) << at.Left;
    // The key again closes it and is let go.
    Press(key);
    sys::ProcessMessages();
    EXPECT_EQ(open(), nullptr) << at.Left;
    EXPECT_EQ(key->Value(), 0);
  }
  // The panel's own close lets the key go too.
  Press(key);
  ASSERT_NE(open(), nullptr);
  Press(open()->CloseButton);
  sys::ProcessMessages();
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(key->Value(), 0);
  // The strips hidden take the panel the key opened.
  Press(key);
  ASSERT_NE(open(), nullptr);
  // Hiding the strips must close the panel as well as let the key go, since the key that would
  // close it is no longer on the screen.
  View(0);
  sys::ProcessMessages();
  EXPECT_EQ(open(), nullptr);
  EXPECT_EQ(key->Value(), 0);
  solomixtest::ReleaseSoloMixWorld();
}

TEST_F(SoloChannelStrip, TheSurfaceSIPKeyHeldTwoBeatsSwitchesSoloInPlaceAndTheTrimEncoderSteps) {
  TSoloChannelForm* f = SoloChannelForm1;
  tController* sip = Module(f)->SoloInPlaceControl;
  // Switch 46 goes through the same hold as the key on the screen, so the timer must be running
  // after the press alone.
  ProcessSurfaceMessage(0, std::string{char(smSwitch), char(46), char(1)});
  ASSERT_TRUE(f->SIPTimerRunning());
  f->SIPTimerBeat();
  f->SIPTimerBeat();
  ProcessSurfaceMessage(0, std::string{char(smSwitch), char(46), char(0)});
  Settle();
  EXPECT_EQ(sip->OutputValue, 1);
  EXPECT_FALSE(f->Meters[TSoloChannelForm::mL]->Visible()) << "solo in place shows no solo meters";
  // The hint belongs to a key let go too soon; a full hold must not bring it.
  EXPECT_FALSE(Shown("Solo In Place"));
  // Pressed again: off at once, no hold.
  ProcessSurfaceMessage(0, std::string{char(smSwitch), char(46), char(1)});
  ProcessSurfaceMessage(0, std::string{char(smSwitch), char(46), char(0)});
  Settle();
  EXPECT_EQ(sip->OutputValue, 0);
  EXPECT_TRUE(f->Meters[TSoloChannelForm::mL]->Visible());
  // Solo 2's trim on encoder 2.
  tController* trim = Module(SoloChannelForm2)->SoloTrimControl;
  const float before = trim->OutputValue;
  // An encoder message gives its kind, the encoder's number and the steps turned; 20 steps must
  // raise the trim.
  ProcessSurfaceMessage(0, std::string{char(smRotary), char(2), char(20)});
  Settle();
  EXPECT_GT(trim->OutputValue, before);
  // The value compared was read from solo 2, which works because both trims start equal.
  EXPECT_EQ(Module(f)->SoloTrimControl->OutputValue, before) << "solo 1's trim stays";
}

TEST_F(SoloChannelStrip, DualAFLPFLShowsTheLCDKeyOnBothStrips) {
  // The option goes on and then off, which also leaves it off at the end.
  for (int on : {1, 0}) {
    CommandList->Execute(kOptionsCommandGroup, 100, 0, on, false);
    EXPECT_EQ(SoloChannelForm1->DualSoloLCDButton->Visible(), on == 1);
    EXPECT_EQ(SoloChannelForm2->DualSoloLCDButton->Visible(), on == 1);
  }
}

TEST_F(SoloChannelStrip, FloatingMetersAddsAndDeletesTheBussesFloatingMeter) {
  // Command 146 as the program registers it.
  InstallFloatingMeters();
  TSoloChannelForm* f = SoloChannelForm2;
  auto* ch = dynamic_cast<tChannel*>(f->Channel);
  ASSERT_NE(ch, nullptr);
  View(1);
  Press(f->FloatingSoloMetersButton);
  sys::ProcessMessages();
  // A view number of 64 or more means the channel has a floating meter; a lower one means it has
  // none.
  EXPECT_GE(ch->DataRec.FloatingMeterView, 64);
  EXPECT_EQ(f->FloatingSoloMetersButton->Value(), 1);
  Press(f->FloatingSoloMetersButton);
  sys::ProcessMessages();
  EXPECT_LT(ch->DataRec.FloatingMeterView, 64);
  EXPECT_EQ(f->FloatingSoloMetersButton->Value(), 0);
}

TEST_F(SoloChannelStrip, TheWholeMillisecondSwitchAndTheMeterStandardReachBothStrips) {
  // The strip screens' hooks as the program sets them, for this test only.
  const tScreenLayerHooks saved = ScreenLayerHooks;
  // Installing the strip screens writes into these global hooks, so copies are kept and put back
  // at the end.
  const tModelScreenHooks savedModel = ModelScreenHooks;
  InstallStripScreens();
  ASSERT_TRUE(ScreenLayerHooks.SwitchDelayWholeMilliseconds);
  ConsoleRec.LCDoptions |= kLCDWholeMsDelays;
  ScreenLayerHooks.SwitchDelayWholeMilliseconds();
  for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2}) {
    EXPECT_FLOAT_EQ(f->SoloDelay->CurveMax(), 0.255f);
    EXPECT_EQ(f->SoloDelayUnitLabel->Caption(), "mS");
  }
  ConsoleRec.LCDoptions &= uint8_t(~kLCDWholeMsDelays);
  ScreenLayerHooks.SwitchDelayWholeMilliseconds();
  for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2}) EXPECT_FLOAT_EQ(f->SoloDelay->CurveMax(), 3.0f);
  ASSERT_TRUE(ScreenLayerHooks.SetMeterStandards);
  // Each strip should be found exactly once in its own channel's list, giving 2. A strip missing
  // from its list, or listed twice, changes the sum.
  int standards = 0;
  for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2})
    if (tChannel* ch = dynamic_cast<tChannel*>(f->Channel); ch && ch->ChannelForms)
      for (int32_t k = 0; k < ch->ChannelForms->Count(); ++k) standards += ch->ChannelForms->Items(k) == f ? 1 : 0;
  EXPECT_EQ(standards, 2) << "each strip is among its channel's screens, which the meter standard reaches";
  // Tear-down clears just a few screen hooks by name, so the whole sets are restored here.
  ScreenLayerHooks = saved;
  ModelScreenHooks = savedModel;
}

}  // namespace solochannelstriptest
