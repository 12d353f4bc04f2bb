// The dynamic-EQ band panels of the expanded EQ panel: opened and closed by
// the band keys and their own close key, placed beside the EQ panel by the
// strip that opened it, sharing two row sets of the work surface, and
// closed when the panel shows another channel or page; and the section's
// band encoders let go of a band whose type has no bandwidth or gain.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "platform/ui/Forms.h"
#include "screens/processing/DynamicEQForm.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "support/ChannelWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {

// Made-up surface numbers that say which row and strip they are.
int DynRowRotary(int Row, int Strip) { return Row * 100 + Strip; }
int DynRowSwitch(int Row, int Strip) { return 1000 + Row * 100 + Strip; }

class DynamicEQPanels : public channeltest::tChannelWorld {
protected:
  void SetUp() override {
    channeltest::tChannelWorld::SetUp();
    InstallDynamicEQForm();
    auto& h = ChannelFormHooks;
    h.RowControlNumbers = [](int Row, int Strip, int& Rotary, int& Switch) {
      Rotary = DynRowRotary(Row, Strip);
      Switch = DynRowSwitch(Row, Strip);
      return true;
    };
    h.AssignSurfaceRotary = [this](int Screen, int Rotary, tIndicator32* Control) {
      if (Screen == 1) rotaries[Rotary] = Control;
    };
    h.AssignSurfaceSwitch = [this](int Screen, int Switch, tIndicator32* Control) {
      if (Screen == 1) switches[Switch] = Control;
    };
    h.SurfaceRotary = [this](int, int Rotary) { return rotaries.count(Rotary) ? rotaries[Rotary] : nullptr; };
    h.SurfaceStripForms = [this](int) { return strips; };
    bay = std::make_unique<ui::TForm>(nullptr);
    bay->SetBounds(0, 0, kScreenWidth, 768);
    strips.assign(12, nullptr);
  }
  void TearDown() override {
    FreeScreenPanels();
    bay.reset();
    ChannelFormHooks = tChannelFormHooks();
    StripPanelFactories = tStripPanelFactories();
    channeltest::tChannelWorld::TearDown();
  }
  TEQExpandedForm* OpenFrom(tChannel* Channel, int Strip) {
    auto* f = new TInputChannelForm(bay.get(), 1);
    f->nStrip = uint8_t(Strip);
    f->SetChannel(Channel);
    f->SetBounds(62 + (Strip - 1) * 80, 0, 85, 768);
    f->SetParent(bay.get());
    strips[size_t(Strip - 1)] = f;
    f->DisplayEQForm();
    return EQPanelOfScreen(1);
  }
  static TDynamicEQForm* Panel(TEQExpandedForm* Eq, int Band) {
    return dynamic_cast<TDynamicEQForm*>(Eq->DynamicEQForms[size_t(Band)]);
  }
  static void Press(tKXButton32* b) {
    b->SetValue(b->Value() ? 0 : 1);
    b->OnChange(b);
  }
  static tController* C(tChannel* c, uint8_t Parameter, uint8_t Module, uint8_t Band = 0) {
    return c->FindController(tControlID(Parameter, Module, Band, 0, 0));
  }
  std::map<int, tIndicator32*> rotaries, switches;
  std::vector<TChannelForm*> strips;
  std::unique_ptr<ui::TForm> bay;
};

TEST_F(DynamicEQPanels, TheBandKeysOpenAndCloseTheBandsPanelBoundToTheBand) {
  tChannel* in = Add(1, 0);
  TEQExpandedForm* eq = OpenFrom(in, 2);
  ASSERT_NE(eq, nullptr);
  Press(eq->Bands[2].DynamicEQButton);
  TDynamicEQForm* p = Panel(eq, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Visible());
  EXPECT_EQ(p->Band, 2);
  EXPECT_EQ(TChannelForm::BoundController(p->ThresholdRotary), C(in, 14, 4, 2));
  EXPECT_EQ(TChannelForm::BoundController(p->DynamicEQOnButton), C(in, 125, 4, 2));
  EXPECT_EQ(TChannelForm::BoundController(p->ReleaseRotary), C(in, 18, 4, 2));
  // Its top follows the band's key on the EQ panel.
  const int pitch = eq->Bands[1].DynamicEQButton->Top() - eq->Bands[0].DynamicEQButton->Top();
  EXPECT_EQ(p->Top(), eq->Top() + eq->Bands[0].DynamicEQButton->Top() + 2 * pitch - 64);
  // The single open panel takes row set 1: its encoders on row 1 of the
  // four strips from its strip position, switch and mode on the first two.
  EXPECT_EQ(p->RowSet, 1);
  EXPECT_EQ(rotaries[DynRowRotary(1, p->nStrip)], p->ThresholdRotary);
  EXPECT_EQ(rotaries[DynRowRotary(1, p->nStrip + 3)], p->ReleaseRotary);
  EXPECT_EQ(switches[DynRowSwitch(1, p->nStrip)], p->DynamicEQOnButton);
  EXPECT_EQ(switches[DynRowSwitch(1, p->nStrip + 1)], p->OverUnderButton);
  // The second press closes it and the row goes back.
  Press(eq->Bands[2].DynamicEQButton);
  EXPECT_EQ(eq->DynamicEQForms[2], nullptr);
  EXPECT_NE(rotaries[DynRowRotary(1, 4)], p->ThresholdRotary);
  // The panel's own close key.
  Press(eq->Bands[0].DynamicEQButton);
  ASSERT_NE(Panel(eq, 0), nullptr);
  Press(Panel(eq, 0)->CloseButton);
  EXPECT_EQ(eq->DynamicEQForms[0], nullptr);
}

TEST_F(DynamicEQPanels, ABandsPanelLooksAsTheOperatorExpects) {
  tChannel* in = Add(1, 0);
  TEQExpandedForm* eq = OpenFrom(in, 2);
  ASSERT_NE(eq, nullptr);
  Press(eq->Bands[1].DynamicEQButton);
  TDynamicEQForm* p = Panel(eq, 1);
  ASSERT_NE(p, nullptr);
  // Painted on its own, as its screen would show it.
  p->SetParent(nullptr);
  p->Show();
  p->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(p->Surface(), "tests/screens/processing/reference", "dynamic_eq_band_panel"));
}

TEST_F(DynamicEQPanels, TwoRowSetsGoToTheTouchedPanelAndItsNearestNeighbours) {
  struct {
    const char* Open;  // bands with an open panel
    int Include;
    const char* Sets;  // row set per band, '-' none
  } cases[] = {
      {"013", 3, "-1-2"},  // the start moves down to band 1, band 0 has none
      {"2", 2, "--1-"},
      {"0123", 1, "-12-"},
      {"0123", 3, "--12"},
      {"03", 0, "1--2"},
      {"12", 3, "-12-"},
  };
  tChannel* in = Add(1, 0);
  TEQExpandedForm* eq = OpenFrom(in, 4);
  for (const auto& k : cases) {
    eq->CloseDynamicEQForms(-1);
    for (const char* b = k.Open; *b; ++b) eq->CreateDynamicEQForm(*b - '0', false);
    eq->AssignDynamicEQForms(k.Include);
    std::string sets;
    for (int b = 0; b < 4; ++b) {
      TDynamicEQBandForm* f = eq->DynamicEQForms[size_t(b)];
      sets += f && f->RowSet > 0 ? char('0' + f->RowSet) : '-';
    }
    EXPECT_EQ(sets, k.Sets) << k.Open << " touching " << k.Include;
  }
  // A touch on a panel hands it the first row set.
  eq->CloseDynamicEQForms(-1);
  for (int b : {0, 1, 2}) eq->CreateDynamicEQForm(b, true);
  EXPECT_EQ(Panel(eq, 0)->RowSet, -1);
  EXPECT_EQ(Panel(eq, 1)->RowSet, 1);
  EXPECT_EQ(Panel(eq, 2)->RowSet, 2);
  sys::TMessage touch{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(5, 5), 0};
  Panel(eq, 0)->WndProc(touch);
  EXPECT_EQ(Panel(eq, 0)->RowSet, 1);
  EXPECT_EQ(Panel(eq, 1)->RowSet, 2);
  EXPECT_EQ(Panel(eq, 2)->RowSet, -1);
}

TEST_F(DynamicEQPanels, ThePanelStandsBesideTheEQPanelByItsStrip) {
  struct {
    int Strip, PanelStrip;
    bool Right;
    int Width, ImageLeft;
  } cases[] = {
      {1, 3, true, TDynamicEQForm::kImageWidth + 7, 0},
      {2, 4, true, TDynamicEQForm::kWidth, TDynamicEQForm::kWidth - TDynamicEQForm::kImageWidth - 7},
      {6, 8, true, TDynamicEQForm::kWidth, TDynamicEQForm::kWidth - TDynamicEQForm::kImageWidth - 7},
      {7, 2, false, TDynamicEQForm::kWidth, 0},
      {11, 6, false, TDynamicEQForm::kWidth, 0},
      {12, 7, false, TDynamicEQForm::kImageWidth + 8, 0},
  };
  for (const auto& k : cases) {
    tChannel* in = Add(1, uint8_t(k.Strip));
    TEQExpandedForm* eq = OpenFrom(in, k.Strip);
    eq->CreateDynamicEQForm(1, true);
    TDynamicEQForm* p = Panel(eq, 1);
    ASSERT_NE(p, nullptr) << k.Strip;
    EXPECT_EQ(p->nStrip, k.PanelStrip) << k.Strip;
    EXPECT_EQ(p->Width(), k.Width) << k.Strip;
    EXPECT_EQ(p->Left(), k.Right ? eq->Left() + eq->Width() : eq->Left() - k.Width) << k.Strip;
    EXPECT_EQ(p->BackgroundImage->Left(), k.ImageLeft) << k.Strip;
    EXPECT_EQ(p->Parent(), eq->Parent()) << k.Strip;
    eq->CloseDynamicEQForms(-1);
  }
}

TEST_F(DynamicEQPanels, AnotherChannelOrTheOtherPageClosesThemAndTheStripGetsItsRowsBack) {
  tChannel* a = Add(1, 0);
  tChannel* b = Add(1, 1);
  TEQExpandedForm* eq = OpenFrom(a, 3);
  eq->CreateDynamicEQForm(0, true);
  eq->CreateDynamicEQForm(1, true);
  TDynamicEQForm* first = Panel(eq, 0);
  ASSERT_NE(first, nullptr);
  const int under = first->nStrip;
  ASSERT_EQ(rotaries[DynRowRotary(1, under)], first->ThresholdRotary);
  // A strip of ours under the panel: its row 1 comes back to it.
  auto* strip = new TInputChannelForm(bay.get(), 1);
  strip->nStrip = uint8_t(under);
  strip->SetChannel(b);
  // Its row 1 carries the input gain, held there.
  strip->AssignedRowIDs[1] = strip->AssignedRowIDs[0];
  strip->AssignedRowLocked[1] = true;
  strips[size_t(under - 1)] = strip;
  eq->SetChannel(b);
  EXPECT_EQ(eq->OpenDynamicEQBands(), 0u);
  tIndicator32* back = rotaries[DynRowRotary(1, under)];
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Owner() == strip || (back->Owner() && back->Owner()->Owner() == strip), true);
  // The page switch closes them too.
  eq->CreateDynamicEQForm(3, true);
  eq->SwitchPrePostBands(true);
  EXPECT_EQ(eq->OpenDynamicEQBands(), 0u);
  eq->SwitchPrePostBands(false);
  // And the panel closing.
  eq->CreateDynamicEQForm(2, true);
  eq->FormClose();
  EXPECT_EQ(eq->OpenDynamicEQBands(), 0u);
}

TEST_F(DynamicEQPanels, TheStripTakingTheEQPanelOpensTheSameBandsForItsChannel) {
  tChannel* a = Add(1, 0);
  tChannel* b = Add(1, 1);
  TEQExpandedForm* eq = OpenFrom(a, 2);
  eq->CreateDynamicEQForm(1, true);
  eq->CreateDynamicEQForm(3, true);
  auto* next = new TInputChannelForm(bay.get(), 1);
  next->nStrip = 9;
  next->SetChannel(b);
  next->SetBounds(62 + 8 * 80, 0, 85, 768);
  next->SetParent(bay.get());
  strips[8] = next;
  next->ManualAssignment();
  ASSERT_EQ(eq->Channel, b);
  EXPECT_EQ(eq->OpenDynamicEQBands(), 0b1010u);
  TDynamicEQForm* p = Panel(eq, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TChannelForm::BoundController(p->ThresholdRotary), C(b, 14, 4, 3));
  EXPECT_EQ(p->nStrip, 4);  // strip 9 puts them on its left
  EXPECT_EQ(p->Left(), eq->Left() - p->Width());
}

TEST_F(DynamicEQPanels, ABandTypeWithoutGainLetsGoOfItsEncoders) {
  tChannel* in = Add(1, 0);
  TEQExpandedForm* eq = OpenFrom(in, 2);
  ASSERT_NE(eq, nullptr);
  eq->AssignModuleControllers(1);
  tController* type = C(in, 4, 4, 1);
  ASSERT_NE(type, nullptr);
  auto setType = [&](float v) {
    type->Value = type->NextValue = type->OutputValue = v;
    eq->Bands[1].CurveReadout->SetValue(int(v));
    eq->CurveReadoutValueChange(eq->Bands[1].CurveReadout);
  };
  setType(1);
  EXPECT_EQ(rotaries[52], eq->Bands[1].EQQ);
  EXPECT_EQ(rotaries[53], eq->Bands[1].EQGain);
  EXPECT_EQ(rotaries[54], eq->Bands[1].EQFreq);
  setType(2);  // hipass: bandwidth and gain free, the frequency stays
  EXPECT_EQ(rotaries[52], nullptr);
  EXPECT_EQ(rotaries[53], nullptr);
  EXPECT_EQ(rotaries[54], eq->Bands[1].EQFreq);
  // The section bound again keeps them free.
  eq->AssignModuleControllers(1);
  EXPECT_EQ(rotaries[53], nullptr);
  setType(1);
  EXPECT_EQ(rotaries[52], eq->Bands[1].EQQ);
  EXPECT_EQ(rotaries[53], eq->Bands[1].EQGain);
}

}  // namespace
