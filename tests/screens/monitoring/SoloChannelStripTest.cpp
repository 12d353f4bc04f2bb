// The two solo buss strips of a console started as the program starts:
// "View Solos" and its value rules, the widths each buss offers, solo in
// place held for two beats of its timer, the meters laid out by width and
// hidden by solo in place, "clear all" taking only its own buss's bit, and
// the delay keypad's entry.
#include <gtest/gtest.h>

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
#include "support/MasterFormWorld.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"

namespace solochannelstriptest {

class SoloChannelStrip : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallSoloScreens();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 4;
    ConsoleRec.nGroups[5] = 2;  // 5.1 groups: the widest mode is 6
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_NE(SoloChannelForm1, nullptr);
    ASSERT_NE(SoloChannelForm2, nullptr);
  }
  void TearDown() override {
    MasterFormWorld::TearDown();
    ResetModelHooks();
  }
  static void Press(tIndicator32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  static void View(int32_t Value) { CommandList->Execute(kViewSolosCommand, 0, 0, Value, false); }
  static tSoloModule* Module(TSoloChannelForm* f) { return f->SoloModule(); }
};

TEST_F(SoloChannelStrip, ViewSolosShowsBothTogglesAndTakesTwoAsHide) {
  EXPECT_EQ(CommandList->Find(kViewSolosCommand, 0)->Description, "View Solos");
  EXPECT_FALSE(SoloChannelForm1->Visible());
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
  EXPECT_FALSE(SoloChannelForm1->CloseButton->Visible());
  EXPECT_TRUE(SoloChannelForm2->CloseButton->Visible());
}

TEST_F(SoloChannelStrip, WidthsOfferedFollowTheConsoleAndTheBuss) {
  for (TSoloChannelForm* f : {SoloChannelForm1, SoloChannelForm2}) {
    const int signals = Module(f)->MaxSignals;
    EXPECT_EQ(f->LCRButton->Enabled(), signals >= 3);
    EXPECT_EQ(f->LCRSButton->Enabled(), signals >= 4);
    EXPECT_EQ(f->Surround51Button->Enabled(), signals >= 6);
    EXPECT_FALSE(f->Surround71Button->Enabled()) << "the console's widest mode is 6";
  }
}

TEST_F(SoloChannelStrip, FiveOneLaysTheMetersOutAndSoloInPlaceHidesThem) {
  TSoloChannelForm* f = SoloChannelForm1;
  ASSERT_GE(Module(f)->MaxSignals, 6);
  Press(f->SoloSurroundButton);
  EXPECT_TRUE(f->SurroundButtonListFrame->Visible());
  Press(f->Surround51Button);
  ProcessQueuedInputs();
  EXPECT_EQ(std::lround(Module(f)->SoloModeControl->OutputValue), 6);
  const struct {
    TSoloChannelForm::tMeter Meter;
    int X;
  } expected[] = {{TSoloChannelForm::mL, 23},   {TSoloChannelForm::mR, 29},  {TSoloChannelForm::mC, 38},
                  {TSoloChannelForm::mLFE, 44}, {TSoloChannelForm::mSl, 53}, {TSoloChannelForm::mSr, 59}};
  for (const auto& e : expected) {
    EXPECT_EQ(f->Meters[e.Meter]->Left(), e.X) << e.Meter;
    EXPECT_TRUE(f->Meters[e.Meter]->Visible()) << e.Meter;
  }
  EXPECT_FALSE(f->Meters[TSoloChannelForm::mLC]->Visible());
  EXPECT_EQ(f->OutputsAFLOnlyLabel->Left(), 72);
  // Solo in place on, through the module: the strips' meters go.
  Module(f)->SoloInPlaceControl->SetFromSurfaceNow(false, 1);
  ProcessQueuedInputs();
  EXPECT_FALSE(f->Meters[TSoloChannelForm::mL]->Visible());
  Module(f)->SoloInPlaceControl->SetFromSurfaceNow(false, 0);
  ProcessQueuedInputs();
  EXPECT_TRUE(f->Meters[TSoloChannelForm::mL]->Visible());
}

TEST_F(SoloChannelStrip, SoloInPlaceWantsTheKeyHeldPastTheSecondBeat) {
  TSoloChannelForm* f = SoloChannelForm1;
  tController* sip = Module(f)->SoloInPlaceControl;
  // Let go after one beat: the hint, nothing switched.
  f->SIPButton->Touch(1, 1);
  EXPECT_TRUE(f->SIPTimerRunning());
  f->SIPTimerBeat();
  f->SIPButton->Release();
  ProcessQueuedInputs();
  EXPECT_EQ(sip->OutputValue, 0);
  EXPECT_TRUE(Shown("Solo In Place"));
  // Held through the second beat: on.
  f->SIPButton->Touch(1, 1);
  f->SIPTimerBeat();
  f->SIPTimerBeat();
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
    auto* fm = dynamic_cast<tFaderModule*>(ch->FaderModule);
    ASSERT_NE(fm, nullptr);
    fm->SoloSafeControl->SetFromSurfaceNow(false, 3);
    m->AddAutoSoloChannel(ch->ID());
  }
  ProcessQueuedInputs();
  SoloChannelForm2->ChannelListChanged();
  Press(SoloChannelForm2->ClearSafesButton);
  ProcessQueuedInputs();
  for (tChannel* ch : {a, b})
    EXPECT_EQ(std::lround(dynamic_cast<tFaderModule*>(ch->FaderModule)->SoloSafeControl->OutputValue), 1);
  EXPECT_TRUE(m->AutoSoloList.empty());
  EXPECT_EQ(SoloChannelForm2->ClearSafesButton->Value(), 0);
}

TEST_F(SoloChannelStrip, TheDelayKeypadTakesMillisecondsAndDropsWhatItCannotRead) {
  TSoloChannelForm* f = SoloChannelForm1;
  tController* delay = Module(f)->DelayControl;
  const struct {
    const char* Typed;
    float Seconds;
  } cases[] = {{"12", 0.012f}, {"abc", 0.012f}, {"2500", 2.5f}, {"99999", 3.0f}};
  for (const auto& c : cases) {
    f->SoloDelayUnitLabel->SetCaption("mS");
    f->SoloDelayReadout->SetCaption(c.Typed);
    f->DelayEntered();
    ProcessQueuedInputs();
    EXPECT_NEAR(delay->OutputValue, c.Seconds, 1e-4) << c.Typed;
  }
}

TEST_F(SoloChannelStrip, TheNoSourceRouteReadsNoneWhenEmpty) {
  EXPECT_EQ(SoloChannelForm1->NoSoloRouteLabel->Caption(), "none");
  EXPECT_EQ(SoloChannelForm1->NoSoloInputButton->Caption(), "no source");
}

}  // namespace solochannelstriptest
