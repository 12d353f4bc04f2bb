// The rack channel panels inside the rack panel, against the engine
// simulator: each channel shows on the panel of its type with its bands
// bound to its rack module; the crossovers never cross; graph drags, "all"
// knobs and side-chain keys move the bands at the engine; a "Quilla 6"
// band's shelf limits its Q and the display keys are kept in the console's
// rack display options; the bands' control voltages move the total curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "FennikRackEngineSupport.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/lib/FiFo.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/io/routing/Routing.h"
#include "screens/processing/FennikRackC6Graph.h"
#include "screens/processing/FennikRackChannelForms.h"
#include "screens/processing/FennikRackF6Graph.h"
#include "screens/processing/FennikRackPanel.h"
#include "screens/processing/ReleaseShapeGraphs.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/WarningForms.h"

namespace {

using moduletest::tMsg;
using moduletest::W;

class FennikRackChannelPanel : public moduletest::FennikRackEngine {
protected:
  void SetUp() override {
    FennikRackEngine::SetUp();
    RegisterFennikRackPanelCommands();
    // Strip routing keys reach the routing panel through the registry.
    InstallRouting();
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    savedScreen = ScreenForms[0];
    ScreenForms[0] = screen.get();
    savedOptions = ConsoleRec.FennikRackDisplayOptions;
    ConsoleRec.FennikRackDisplayOptions = 0;
  }
  void TearDown() override {
    if (FennikRackForm) FennikRackForm->FormClose();
    sys::ProcessMessages();
    ScreenForms[0] = savedScreen;
    screen.reset();
    ConsoleRec.FennikRackDisplayOptions = savedOptions;
    FennikRackEngine::TearDown();
  }
  // The rack panel showing rack channel Index, and its channel panel.
  TFennikRackChannelForm* Show(int Index) {
    CommandList->Execute(fennikcmd::kGroup, fennikcmd::kDisplay, 3, Index + 1, false);
    EXPECT_NE(FennikRackForm, nullptr);
    return FennikRackForm ? FennikRackForm->ChannelForm : nullptr;
  }
  static void Press(tKXButton32* Key) {
    Key->Touch(1, 1);
    Key->Release();
  }
  // The queued changes taken and shown, as the GUI thread's service does.
  static void ShowChanges() {
    ServiceRTControls();
    tRTControl* c = nullptr;
    while (ChangedQueue().Retrieve(c)) {
      if (!c) continue;
      for (int i = c->Tallys.Count() - 1; i >= 0; --i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
      c->Changes = 0;
    }
  }
  tController* Control(int Rack, uint8_t Band, uint8_t Parameter) const {
    return RackModule(this->Rack(Rack))->FindController(Band, Parameter);
  }
  // The last value the engine was sent for a rack's controller, as a word
  // (0 when none was sent).
  uint32_t AtEngine(const std::vector<tMsg>& Sent, int Rack, uint8_t Band, uint8_t Parameter) const {
    tFennikRackModule* m = RackModule(this->Rack(Rack));
    tEngineHeader h;
    m->GetEngineHeader(m->FindController(Band, Parameter)->ID, 0, h);
    uint32_t last = 0;
    for (const tMsg& x : Sent)
      if (x.Parameter == Parameter && x.Channel == h.Channel && (x.Band & 0x0FFF) == Band) last = x.Data;
    return last;
  }
  // A control moved by the operator to a value of its law.
  static void Turn(tIndicator32* Control, float Value) {
    Control->SetCurveValue(Value);
    Control->OnChange(Control);
  }
  gfx::TBitmap32 Shot() {
    screen->PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(FennikRackForm->Width(), FennikRackForm->Height());
    shot.CopyPixels(0, 0, FennikRackForm->BoundsRect(), screen->Surface());
    return shot;
  }

  std::unique_ptr<ui::TForm> screen;
  ui::TCustomForm* savedScreen = nullptr;
  uint8_t savedOptions = 0;
};

TEST_F(FennikRackChannelPanel, EachRackChannelShowsOnThePanelOfItsTypeBoundToItsModule) {
  ChangeFennikRackType(nullptr, fennikcmd::kChangeType, 1, 1, false);
  struct Case {
    int Rack;
    bool C6;
    std::vector<std::string> Names;  // band frames in on-screen order
  };
  for (const Case& k : {Case{0, true, {"P1", "1", "2", "3", "4", "P2"}}, Case{1, false, {"1", "2", "3", "4", "5", "6"}},
                        Case{2, true, {"P1", "1", "2", "3", "4", "P2"}}}) {
    TFennikRackChannelForm* f = Show(k.Rack);
    ASSERT_NE(f, nullptr) << k.Rack;
    EXPECT_EQ(dynamic_cast<TFennikRackC6ChannelForm*>(f) != nullptr, k.C6) << k.Rack;
    EXPECT_EQ(f->Channel, Rack(k.Rack));
    for (int place = 0; place < 6; ++place) {
      const int band = f->BandOnStrip(place);
      TFennikRackBandFrame* frame = f->BandFrames[size_t(band)];
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->BandNumberLabel->Caption(), k.Names[size_t(place)]) << k.Rack << " " << place;
      EXPECT_EQ(frame->Left(), TFennikRackChannelForm::kBandsLeft + place * TFennikRackBandFrame::kWidth);
      // Every band control follows its own controller of this rack.
      const std::vector<std::pair<tIndicator32*, uint8_t>> bound = {
          {frame->BandGainKnob, frp::Gain},          {frame->BandRangeKnob, frp::Range},
          {frame->BandAttackKnob, frp::Attack},      {frame->BandReleaseKnob, frp::Release},
          {frame->BandThresholdFader, frp::Threshold}, {frame->BandBypassButton, fr::BandIn},
          {frame->BandSoloButton, fr::BandSolo},     {frame->ExternalSCButton, fr::ExternalSideChain},
          {frame->SplitSCButton, frp::SideChainSplit}};
      for (auto [c, p] : bound)
        EXPECT_EQ(TChannelForm::BoundController(c), Control(k.Rack, uint8_t(band), p))
            << k.Rack << " band " << band << " parameter " << int(p);
      if (auto* f6 = dynamic_cast<TFennikRackF6BandFrame*>(frame)) {
        EXPECT_EQ(TChannelForm::BoundController(f6->BandQKnob), Control(k.Rack, uint8_t(band), frp::Q));
        EXPECT_EQ(TChannelForm::BoundController(f6->BandFrequencyKnob), Control(k.Rack, uint8_t(band), frp::Frequency));
      }
    }
    // The knobs show their controllers' values by their laws.
    EXPECT_NEAR(f->BandFrames[0]->BandThresholdFader->CurveValue(), Control(k.Rack, 0, frp::Threshold)->OutputValue, 0.5);
  }
}

TEST_F(FennikRackChannelPanel, ATypeChangeRebuildsTheShownPanelOnTheNewModule) {
  TFennikRackChannelForm* f = Show(2);
  ASSERT_NE(dynamic_cast<TFennikRackC6ChannelForm*>(f), nullptr);
  CommandList->Execute(fennikcmd::kGroup, fennikcmd::kChangeType, 2, 1, false);
  f = FennikRackForm->ChannelForm;
  ASSERT_NE(dynamic_cast<TFennikRackF6ChannelForm*>(f), nullptr);
  EXPECT_EQ(TChannelForm::BoundController(f->BandFrames[3]->BandGainKnob), Control(2, 3, frp::Gain));
  // A turn on the new panel reaches the rack's new engine channel.
  Turn(f->BandFrames[3]->BandGainKnob, 6.0f);
  ServiceRTControls();
  const auto sent = Arrived();
  EXPECT_NEAR(Control(2, 3, frp::Gain)->OutputValue, 6.0f, 0.2f);
  EXPECT_EQ(AtEngine(sent, 2, 3, frp::Gain), W(Control(2, 3, frp::Gain)->OutputValue));
}

TEST_F(FennikRackChannelPanel, TheCrossoversNeverCross) {
  auto* f = dynamic_cast<TFennikRackC6ChannelForm*>(Show(0));
  ASSERT_NE(f, nullptr);
  struct Case {
    const char* What;
    float Low, Mid, High;  // where they start
    int Knob;              // 0 low, 1 mid, 2 high
    float To;
    int Equals;  // the knob it ends on
  };
  const std::vector<Case> cases = {
      {"low above mid stops at mid", 100, 150, 4000, 0, 240, 1},
      {"mid below low stops at low", 200, 600, 4000, 1, 110, 0},
      {"mid above high stops at high", 100, 600, 1200, 1, 5000, 2},
      {"high below mid stops at mid", 100, 2000, 4000, 2, 1000, 1},
  };
  tRotary32* knobs[] = {f->CrossoverLowKnob, f->CrossoverMidKnob, f->CrossoverHighKnob};
  for (const Case& k : cases) {
    // Spread out first, so that no start is held by a neighbour.
    Turn(f->CrossoverLowKnob, 40);
    Turn(f->CrossoverHighKnob, 15000);
    Turn(f->CrossoverMidKnob, k.Mid);
    Turn(f->CrossoverLowKnob, k.Low);
    Turn(f->CrossoverHighKnob, k.High);
    Turn(knobs[k.Knob], k.To);
    ServiceRTControls();
    const float moved = Control(0, uint8_t(k.Knob + 1), frp::Frequency)->OutputValue;
    const float other = Control(0, uint8_t(k.Equals + 1), frp::Frequency)->OutputValue;
    EXPECT_NEAR(moved, other, other * 0.03f) << k.What;
    const float low = Control(0, 1, frp::Frequency)->OutputValue, mid = Control(0, 2, frp::Frequency)->OutputValue,
                high = Control(0, 3, frp::Frequency)->OutputValue;
    EXPECT_LE(low, mid * 1.03f) << k.What;
    EXPECT_LE(mid, high * 1.03f) << k.What;
  }
  // The engine has the last crossovers.
  const auto sent = Arrived();
  EXPECT_EQ(AtEngine(sent, 0, 2, frp::Frequency), W(Control(0, 2, frp::Frequency)->OutputValue));
}

TEST_F(FennikRackChannelPanel, GraphDragsMoveTheBandsAtTheEngine) {
  ChangeFennikRackType(nullptr, fennikcmd::kChangeType, 1, 1, false);
  Arrived();
  struct Case {
    int Rack, Band;
    float Frequency, Gain;
    uint8_t FrequencyBand;  // where the frequency lands
  };
  for (const Case& k : {Case{0, 2, 0, 6.0f, 2}, Case{0, 4, 900.0f, -4.0f, 4}, Case{1, 3, 2500.0f, 5.0f, 3}}) {
    TFennikRackChannelForm* f = Show(k.Rack);
    ASSERT_NE(f, nullptr);
    float frequency = k.Frequency;
    if (auto* c6 = dynamic_cast<TFennikRackC6ChannelForm*>(f); c6 && k.Band < 4) {
      // A crossover band drags its crossover: the graph has moved it.
      c6->Graph->CrossoverFrequencies[1] = 1500.0f;
      frequency = 1500.0f;
    }
    f->GenericGraph->OnEQControlChange(k.Band, k.Frequency, k.Gain);
    ServiceRTControls();
    const auto sent = Arrived();
    tController* gain = Control(k.Rack, uint8_t(k.Band), frp::Gain);
    tController* freq = Control(k.Rack, k.FrequencyBand, frp::Frequency);
    EXPECT_NEAR(gain->OutputValue, k.Gain, 0.2f) << k.Rack << " " << k.Band;
    EXPECT_NEAR(freq->OutputValue, frequency, frequency * 0.03f) << k.Rack << " " << k.Band;
    EXPECT_EQ(AtEngine(sent, k.Rack, uint8_t(k.Band), frp::Gain), W(gain->OutputValue));
    EXPECT_EQ(AtEngine(sent, k.Rack, k.FrequencyBand, frp::Frequency), W(freq->OutputValue));
  }
}

TEST_F(FennikRackChannelPanel, TheRackWideKnobsReachTheEngineAndTheGraphsFollow) {
  TFennikRackChannelForm* f = Show(0);
  auto* c6 = dynamic_cast<TFennikRackC6ChannelForm*>(f);
  ASSERT_NE(c6, nullptr);
  struct Case {
    const char* What;
    tRotary32* Knob;
    uint8_t Parameter, Band;
    float To;
  };
  for (const Case& k : {Case{"dynamics angle", f->KneeKnob, frp::DynAngle, 0, 0.25f},
                        Case{"release shape", f->ReleaseShapeKnob, frp::ReleaseShape, 0, 0.75f},
                        Case{"crossover slope", c6->CrossoverQKnob, frp::Q, 1, 0.5f},
                        Case{"bell 2 Q", c6->BellQ2Knob, frp::Q, 5, 4.0f},
                        Case{"bell 1 frequency", c6->BellFrequency1Knob, frp::Frequency, 4, 400.0f}}) {
    Turn(k.Knob, k.To);
    ShowChanges();
    const auto sent = Arrived();
    tController* c = Control(0, k.Band, k.Parameter);
    EXPECT_NEAR(c->OutputValue, k.To, k.To * 0.05f) << k.What;
    EXPECT_EQ(AtEngine(sent, 0, k.Band, k.Parameter), W(c->OutputValue)) << k.What;
  }
  // The graphs take what the readouts show.
  EXPECT_NEAR(f->ReleaseShapeGraph->ReleaseShape(), Control(0, 0, frp::ReleaseShape)->OutputValue, 0.001f);
  EXPECT_NEAR(c6->Graph->CrossoverQ, Control(0, 1, frp::Q)->OutputValue, 0.001f);
  EXPECT_NEAR(c6->Graph->FilterBands[4].CentreFrequency, Control(0, 4, frp::Frequency)->OutputValue, 1.0f);
}

TEST_F(FennikRackChannelPanel, TheAllKnobsMoveEveryBandByTheSameRawAmount) {
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  auto bandsAt = [&](std::vector<int> Raw) {
    for (int b = 0; b < 6; ++b) {
      f->BandFrames[size_t(b)]->BandGainKnob->SetValue(Raw[size_t(b)]);
      f->BandFrames[size_t(b)]->BandGainKnob->OnChange(f->BandFrames[size_t(b)]->BandGainKnob);
    }
    ShowChanges();
  };
  struct Case {
    std::vector<int> Raw;
    int Move;
    int Mean, Moved;
  };
  for (const Case& k : {Case{{0, 10, 20, 30, 40, 50}, 20, 25, 20}, Case{{250, 100, 100, 100, 100, 100}, 20, 125, 5},
                        Case{{5, 100, 100, 100, 100, 100}, -20, 84, -5}}) {
    bandsAt(k.Raw);
    EXPECT_EQ(f->AllGainKnob->Value(), k.Mean);
    EXPECT_EQ(f->AllGainPosition, k.Mean);
    f->AllGainKnob->SetValue(k.Mean + k.Move);
    f->AllGainKnob->OnChange(f->AllGainKnob);
    ServiceRTControls();
    const auto sent = Arrived();
    for (int b = 0; b < 6; ++b) {
      EXPECT_EQ(f->BandFrames[size_t(b)]->BandGainKnob->Value(), k.Raw[size_t(b)] + k.Moved) << b;
      EXPECT_NEAR(Control(0, uint8_t(b), frp::Gain)->OutputValue,
                  f->BandFrames[size_t(b)]->BandGainKnob->CurveValue(), 0.01f);
    }
    EXPECT_EQ(AtEngine(sent, 0, 1, frp::Gain), W(Control(0, 1, frp::Gain)->OutputValue));
    EXPECT_EQ(f->AllGainKnob->Value(), k.Mean + k.Moved);
  }
  // The other "all" knobs stand where their bands, all alike, stand.
  EXPECT_EQ(f->AllRangeKnob->Value(), f->BandFrames[0]->BandRangeKnob->Value());
  EXPECT_EQ(f->AllThresholdKnob->Value(), f->BandFrames[0]->BandThresholdFader->Value());
  EXPECT_EQ(f->AllReleaseKnob->Value(), f->BandFrames[0]->BandReleaseKnob->Value());
}

TEST_F(FennikRackChannelPanel, SideChainKeysPerBandAndForAll) {
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  // Without a side-chain source "Ext" cannot be chosen.
  EXPECT_FALSE(f->BandFrames[0]->ExternalSCButton->Enabled());
  EXPECT_FALSE(f->AllExternalSCButton->Enabled());
  EXPECT_EQ(f->AllInternalSCButton->Value(), 1);
  // Split and Wide per band, then for all.
  Press(f->BandFrames[2]->WideSCButton);
  ShowChanges();
  EXPECT_EQ(Control(0, 2, frp::SideChainSplit)->OutputValue, 0);
  EXPECT_EQ(f->BandFrames[2]->WideSCButton->Value(), 1);
  EXPECT_EQ(f->BandFrames[2]->SplitSCButton->Value(), 0);
  EXPECT_FALSE(f->GenericGraph->FilterBands[2].Split);
  EXPECT_EQ(f->AllSplitSCButton->Value(), 0);
  EXPECT_EQ(f->AllWideSCButton->Value(), 0);
  Press(f->AllWideSCButton);
  ShowChanges();
  const auto sent = Arrived();
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(Control(0, uint8_t(b), frp::SideChainSplit)->OutputValue, 0) << b;
    EXPECT_FALSE(f->GenericGraph->FilterBands[size_t(b)].Split) << b;
  }
  EXPECT_EQ(AtEngine(sent, 0, 4, frp::SideChainSplit), W(0.0f));
  EXPECT_EQ(f->AllWideSCButton->Value(), 1);
  // Pressed again it stays lit.
  Press(f->AllWideSCButton);
  EXPECT_EQ(f->AllWideSCButton->Value(), 1);

  // A routed side-chain source lets "Ext" be chosen; mixed bands light
  // neither "all" key, and "All Ext" makes every band external.
  f->EnableExternalButtons(true);
  ASSERT_TRUE(f->BandFrames[0]->ExternalSCButton->Enabled());
  Press(f->BandFrames[1]->ExternalSCButton);
  ShowChanges();
  EXPECT_EQ(Control(0, 1, fr::ExternalSideChain)->OutputValue, 1);
  EXPECT_EQ(f->AllExternalSCButton->Value(), 0);
  EXPECT_EQ(f->AllInternalSCButton->Value(), 0);
  Press(f->AllExternalSCButton);
  ShowChanges();
  for (int b = 0; b < 6; ++b) EXPECT_EQ(Control(0, uint8_t(b), fr::ExternalSideChain)->OutputValue, 1) << b;
  EXPECT_EQ(f->AllExternalSCButton->Value(), 1);
}

TEST_F(FennikRackChannelPanel, TheListenSourceKeysFollowTheirController) {
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->BandListenButton->Value(), 1);
  Press(f->SCListenButton);
  ShowChanges();
  EXPECT_EQ(Control(0, 0, fr::ListenSource)->OutputValue, 1);
  EXPECT_EQ(f->BandListenButton->Value(), 0);
  EXPECT_FALSE(f->GenericGraph->BandListen);
  Press(f->SCListenButton);
  EXPECT_EQ(f->SCListenButton->Value(), 1);
  Control(0, 0, fr::ListenSource)->SetFromSurface(false, 0);
  ShowChanges();
  EXPECT_EQ(f->BandListenButton->Value(), 1);
  EXPECT_EQ(f->SCListenButton->Value(), 0);
  EXPECT_TRUE(f->GenericGraph->BandListen);
}

TEST_F(FennikRackChannelPanel, AShelfLimitsItsQAndTheDisplayKeysAreKeptOnTheConsole) {
  ChangeFennikRackType(nullptr, fennikcmd::kChangeType, 1, 1, false);
  auto* f = dynamic_cast<TFennikRackF6ChannelForm*>(Show(1));
  ASSERT_NE(f, nullptr);
  auto* band0 = dynamic_cast<TFennikRackF6BandFrame*>(f->BandFrames[0]);
  auto* band5 = dynamic_cast<TFennikRackF6BandFrame*>(f->BandFrames[5]);
  // A shelf's Q runs 0.3 to 0.85, a bell's 0.35 to 60; other bands and
  // types leave the law alone.
  struct Case {
    int Band, Type;
    float Min, Max;
  };
  for (const Case& k : {Case{0, frp::LoShelf, 0.3f, 0.85f}, Case{0, frp::Bell, 0.35f, 60}, Case{5, frp::HiShelf, 0.3f, 0.85f},
                        Case{5, frp::Bell, 0.35f, 60}, Case{3, frp::LoShelf, 0.35f, 60}, Case{0, 2, 0.35f, 60}}) {
    f->UpdateQknobRange(k.Band, k.Type);
    tRotary32* q = dynamic_cast<TFennikRackF6BandFrame*>(f->BandFrames[size_t(k.Band)])->BandQKnob;
    EXPECT_NEAR(q->FindCurveValue(0), k.Min, 0.01f) << k.Band << " " << k.Type;
    EXPECT_NEAR(q->FindCurveValue(255), k.Max, 0.01f) << k.Band << " " << k.Type;
    // The knob shows the band's Q within its law.
    const float shown = std::clamp(Control(1, uint8_t(k.Band), frp::Q)->OutputValue, k.Min, k.Max);
    EXPECT_NEAR(q->CurveValue(), shown, shown * 0.05f) << k.Band << " " << k.Type;
  }
  // The rack keeps its outer bands bells: a shelf asked for comes back as
  // a bell, with the bell's Q law.
  f->LoShelfButton->SetValue(1);
  f->LoShelfButton->OnChange(f->LoShelfButton);
  ShowChanges();
  ShowChanges();
  EXPECT_EQ(Control(1, 0, fr::FilterType)->OutputValue, float(frp::Bell));
  EXPECT_EQ(f->LoShelfButton->Value(), 0);
  EXPECT_NEAR(band0->BandQKnob->FindCurveValue(255), 60, 0.01f);
  (void)band5;
  // Display keys: lit draws, dark hides and sets the option bit.
  struct Display {
    tKXButton32* Key;
    uint8_t Bit;
    bool tFennikRackF6Graph::*Flag;
  };
  for (const Display& d : {Display{f->ShowBandGainsButton, frp::HideBandGains, &tFennikRackF6Graph::DrawBandGain_user},
                           Display{f->ShowSideChainsButton, frp::HideSideChains, &tFennikRackF6Graph::DrawSideChains_user},
                           Display{f->ShowRangeButton, frp::HideRange, &tFennikRackF6Graph::DrawRange_user}}) {
    EXPECT_EQ(d.Key->Value(), 1);
    EXPECT_TRUE(f->Graph->*d.Flag);
    Press(d.Key);
    EXPECT_EQ(d.Key->Value(), 0);
    EXPECT_FALSE(f->Graph->*d.Flag);
    EXPECT_EQ(ConsoleRec.FennikRackDisplayOptions & d.Bit, d.Bit);
    Press(d.Key);
    EXPECT_EQ(ConsoleRec.FennikRackDisplayOptions & d.Bit, 0);
  }
  // A new panel starts with the range hidden.
  Press(f->ShowRangeButton);
  FennikRackForm->FormClose();
  sys::ProcessMessages();
  auto* g = dynamic_cast<TFennikRackF6ChannelForm*>(Show(1));
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->Graph->DrawRange_user);
  EXPECT_EQ(g->ShowRangeButton->Value(), 0);
  EXPECT_EQ(g->ShowBandGainsButton->Value(), 1);
}

TEST_F(FennikRackChannelPanel, TheBandsControlVoltagesMoveTheTotalCurve) {
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  const std::vector<int32_t> before = f->GenericGraph->TotalCurve->Data;
  // Raw 219 is no change; 255 is 18 dB of gain change on band 1.
  for (int b = 0; b < 6; ++b) f->BandCVMeters[size_t(b)]->SetValue(b == 1 ? 255 : 219);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (f->GenericGraph->FilterBands[1].AudioControlLevel == 0 && std::chrono::steady_clock::now() < deadline)
    sys::ProcessMessages();
  ASSERT_EQ(f->GenericGraph->FilterBands[1].AudioControlLevel, 18.0f) << "the 10 ms refresh never came";
  EXPECT_EQ(f->GenericGraph->FilterBands[0].AudioControlLevel, 0.0f);
  const std::vector<int32_t> after = f->GenericGraph->TotalCurve->Data;
  EXPECT_NE(before, after);
}

// The texts of the information boxes open on the screen, each box's lines
// joined by "\r\n".
std::vector<std::string> Informations(ui::TComponent* Screen) {
  std::vector<std::string> out;
  for (int i = 0; i < Screen->ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWarningForm*>(Screen->Components(i))) {
      // The first line is the box's title.
      std::string text = w->Title();
      for (const std::string& l : w->Lines()) text += "\r\n" + l;
      out.push_back(text);
    }
  return out;
}

TEST_F(FennikRackChannelPanel, StereoIsRefusedBetweenTwoTypesAndPairsThroughTheEvenHalf) {
  ChangeFennikRackType(nullptr, fennikcmd::kChangeType, 1, 1, false);
  const std::string refusal =
      "Stereo not available\r\nStereo pairs can only be between identical FennikRack types.\r\nSlots 1 and 2 are "
      "not the same type";
  for (int shown : {1, 0}) {
    ASSERT_NE(Show(shown), nullptr);
    Press(FennikRackForm->StereoButton);
    ShowChanges();
    const auto told = Informations(screen.get());
    ASSERT_FALSE(told.empty()) << shown;
    // The box may break a long line; the words stay in their order.
    std::string all;
    for (const std::string& t : told) all += t;
    std::string flat = all, want = refusal;
    std::erase_if(flat, [](char c) { return c == '\r' || c == '\n' || c == ' '; });
    std::erase_if(want, [](char c) { return c == '\r' || c == '\n' || c == ' '; });
    EXPECT_NE(flat.find(want), std::string::npos) << all;
    EXPECT_EQ(FennikRackForm->StereoButton->Value(), 0) << shown;
    EXPECT_EQ(FennikRackForm->MonoButton->Value(), 1) << shown;
    EXPECT_EQ(Control(shown, 0, fr::StereoLink)->OutputValue, 0) << shown;
    for (int i = 0; i < screen->ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TWarningForm*>(screen->Components(i))) w->FormClose();
    sys::ProcessMessages();
  }
  // Slots 3 and 4 are of one type: stereo on the odd half shows the even
  // half, and both are linked.
  ASSERT_NE(Show(3), nullptr);
  Press(FennikRackForm->StereoButton);
  ShowChanges();
  EXPECT_EQ(FennikRackForm->Channel, Rack(2));
  EXPECT_EQ(Control(2, 0, fr::StereoLink)->NextValue, 1);
  EXPECT_EQ(Control(3, 0, fr::StereoLink)->NextValue, 1);
  EXPECT_EQ(FennikRackForm->StereoButton->Value(), 1);
  // Mono parts them again.
  Press(FennikRackForm->MonoButton);
  ShowChanges();
  EXPECT_EQ(Control(2, 0, fr::StereoLink)->NextValue, 0);
  EXPECT_EQ(Control(3, 0, fr::StereoLink)->NextValue, 0);
  EXPECT_EQ(FennikRackForm->MonoButton->Value(), 1);
}

TEST_F(FennikRackChannelPanel, PictureOfATorvelChannel) {
  ASSERT_NE(Show(0), nullptr);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(), "tests/screens/processing/reference", "fennik_rack_c6_channel"));
}

}  // namespace

namespace {

struct NameCase {
  int Shown;
  bool Linked;
};

TEST_F(FennikRackChannelPanel, ATypedNameRenamesTheRackAndTheOtherHalfOfALinkedPair) {
  const NameCase cases[] = {{2, true}, {4, false}};
  for (const NameCase& c : cases) {
    Rack(c.Shown)->DataRec.GangMember = c.Linked ? 1 : 0;
    TFennikRackChannelForm* f = Show(c.Shown);
    ASSERT_NE(f, nullptr);
    const std::string partnerWas = Rack(c.Shown + 1)->Title();
    // A release on the name opens its editor; the edit ended renames.
    f->ChannelNameLabel->Touch(1, 1);
    f->ChannelNameLabel->Release();
    ASSERT_NE(f->ChannelNameLabel->Editor, nullptr) << c.Shown;
    // Typed over the whole name, as the keypad does.
    f->ChannelNameLabel->Editor->SelectAll();
    f->ChannelNameLabel->Editor->SetSelText("Vox Comp");
    f->ChannelNameLabel->EditorExit(f->ChannelNameLabel->Editor);
    sys::ProcessMessages();
    EXPECT_EQ(Rack(c.Shown)->Title(), "Vox Comp") << c.Shown;
    EXPECT_EQ(Rack(c.Shown + 1)->Title(), c.Linked ? "Vox Comp" : partnerWas) << c.Shown;
    Rack(c.Shown)->DataRec.GangMember = 0;
  }
}

}  // namespace

namespace {

TEST_F(FennikRackChannelPanel, TheOutputScaleStandsRightOfTheMetersAndFollowsTheMeterStandard) {
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->MeterScale, nullptr);
  EXPECT_EQ(f->MeterScale->Left(), f->RightFennikOutMeter->Left() + f->RightFennikOutMeter->Width() + 1);
  EXPECT_EQ(f->MeterScale->Width(), 17);
  EXPECT_EQ(f->MeterScale->Font.Size, 6);
  // Mono: the left meter stands in the right one's place.
  EXPECT_EQ(f->LeftFennikOutMeter->Left(), f->RightFennikOutMeter->Left());
  for (int standard : {2, 0}) {
    f->SetMeterStandard(standard);
    EXPECT_EQ(f->MeterScale->MeterStandard, standard);
    tVMeter32 reference(nullptr);
    SetMeterStandardColours(&reference, standard);
    for (tVMeter32* m : {f->LeftFennikOutMeter, f->RightFennikOutMeter, f->BandFrames[3]->BandLevelMeter})
      EXPECT_EQ(m->MaxValue, reference.MaxValue) << standard << " " << m->Name;
  }
}

}  // namespace

namespace {

TEST_F(FennikRackChannelPanel, SourceRouteOpensTheSideChainRoutingBesideItsKeyAndClosesIt) {
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  Press(f->SCRouteButton);
  ASSERT_NE(f->RoutingForm, nullptr);
  TRoutingForm* routing = f->RoutingForm;
  EXPECT_EQ(routing->RouteController, Control(0, 0, fr::SideChainRoute));
  EXPECT_EQ(routing->CallingButton, f->SCRouteButton);
  EXPECT_EQ(f->SCRouteButton->Value(), 1);
  EXPECT_EQ(routing->Left() + routing->Width(), f->Left() + f->SCRouteButton->Left() - 6);
  EXPECT_EQ(routing->Top(), f->Top() + std::max(0, f->Height() - routing->Height()));
  EXPECT_TRUE(routing->Visible());
  // A source routed elsewhere shows on the open panel; the key closes it.
  tChannel* input = tConsole::FindGroup(cgInputs1)->Channel(0);
  Control(0, 0, fr::SideChainRoute)->SetFromSurface(false, modsupport::RouteValue(int32_t(uint32_t(input->ID()) << 16)));
  ShowChanges();
  EXPECT_NE(f->SCRouteReadout->Caption(), "none");
  Press(f->SCRouteButton);
  sys::ProcessMessages();
  EXPECT_TRUE(f->RoutingForm == nullptr || !f->RoutingForm->Visible());
  EXPECT_EQ(f->SCRouteButton->Value(), 0);
}

}  // namespace
