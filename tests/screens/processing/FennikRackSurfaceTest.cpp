// A rack channel's controls on the centre bay: the seven rows of eight
// columns of both rack types, the names and colours their LCD keys show, a
// touched control putting its row on strips 3 to 10 (numbered from 0) with
// the bay's switches, the row's highlight and arrow, a board fader moving
// its control at the engine, the row taken off again leaving the other
// strips alone, and touch-turn mode giving the knob the touched control
// instead.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "FennikRackEngineSupport.h"
#include "console/OpenPanels.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/lib/FiFo.h"
#include "core/model/Controller.h"
#include "core/model/RTControl.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/processing/FennikRackChannelForms.h"
#include "screens/processing/FennikRackPanel.h"
#include "screens/strips/ChannelForm.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

using moduletest::tMsg;
using moduletest::W;

constexpr gfx::TColor kRed = 0x0000FF;

class FennikRackSurface : public moduletest::FennikRackEngine {
protected:
  void SetUp() override {
    FennikRackEngine::SetUp();
    RegisterFennikRackPanelCommands();
    InitLCDGlyphs();
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    savedScreen = ScreenForms[0];
    ScreenForms[0] = screen.get();
    savedHooks = ChannelFormHooks;
    // The surface's touch-turn entries, as the program sets them.
    ChannelFormHooks.SetTouchTurnControl = [](int, tIndicator32* Control, tIndicator32* Switch) {
      SetTouchTurnControl(Control, Control ? Switch : nullptr, nullptr);
    };
    ChannelFormHooks.TouchTurnTarget = [](int) { return TouchTurnTarget(); };
    ClearSurfaceAssignments(kCentreSurface);
    ConsoleOptions.FennikRackUsesTouchTurn = false;
    // Rack 1 is a "Quilla 6".
    ChangeFennikRackType(nullptr, fennikcmd::kChangeType, 1, 1, false);
    Arrived();
  }
  void TearDown() override {
    ViewFennikRack(0, 0, false);
    sys::ProcessMessages();
    SetTouchTurnControl(nullptr, nullptr, nullptr);
    ChannelFormHooks = savedHooks;
    ConsoleOptions.FennikRackUsesTouchTurn = false;
    ClearSurfaceAssignments(kCentreSurface);
    SurfaceAssignments[size_t(kCentreSurface)].FadersTouched = 0;
    ScreenForms[0] = savedScreen;
    screen.reset();
    FennikRackEngine::TearDown();
  }
  // The rack panel showing rack channel Index, and its channel panel.
  TFennikRackChannelForm* Show(int Index) {
    CommandList->Execute(fennikcmd::kGroup, fennikcmd::kDisplay, 3, Index + 1, false);
    EXPECT_NE(FennikRackForm, nullptr);
    return FennikRackForm ? FennikRackForm->ChannelForm : nullptr;
  }
  // A finger on a control of the channel panel and off again, as the touch
  // screen sends it (in the panel's own coordinates).
  static void Touch(TFennikRackChannelForm& Form, tIndicator32* c) {
    int x = c->Left() + c->Width() / 2, y = c->Top() + c->Height() / 2;
    for (ui::TControl* p = c->Parent(); p && p != &Form; p = p->Parent()) x += p->Left(), y += p->Top();
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsTouch), ui::TouchPoint(x, y), 0};
    Form.WndProc(m);
    sys::TMessage r{ui::UM_TOUCHSCREEN, sys::WPARAM(ui::tsRelease), ui::TouchPoint(x, y), 0};
    Form.WndProc(r);
  }
  static void Press(tKXButton32* Key) {
    Key->Touch(1, 1);
    Key->Release();
  }
  static tSurfaceAssignRec& Bay() { return SurfaceAssignments[size_t(kCentreSurface)]; }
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
  // The band frame at a place (0 to 5) of the band row.
  static TFennikRackBandFrame* OnStrip(const TFennikRackChannelForm& f, int Place) {
    return f.BandFrames[size_t(f.BandOnStrip(Place))];
  }
  // The seven rows of eight columns of a panel as the operator sees them.
  static std::array<std::array<tIndicator32*, 8>, 7> Expected(const TFennikRackChannelForm& f) {
    std::array<std::array<tIndicator32*, 8>, 7> t{};
    const std::array<tIndicator32*, 7> first = {f.AllThresholdKnob, f.ReleaseShapeKnob, f.KneeKnob,     f.AllGainKnob,
                                                f.AllRangeKnob,     f.AllAttackKnob,    f.AllReleaseKnob};
    for (int row = 0; row < 7; ++row) {
      t[size_t(row)][0] = first[size_t(row)];
      t[size_t(row)][7] = f.OutputTrimFader;
    }
    for (int place = 0; place < 6; ++place) {
      TFennikRackBandFrame* b = OnStrip(f, place);
      const size_t col = size_t(place + 1);
      t[0][col] = b->BandThresholdFader;
      t[3][col] = b->BandGainKnob;
      t[4][col] = b->BandRangeKnob;
      t[5][col] = b->BandAttackKnob;
      t[6][col] = b->BandReleaseKnob;
      if (auto* f6 = dynamic_cast<TFennikRackF6BandFrame*>(b)) {
        t[1][col] = f6->BandQKnob;
        t[2][col] = f6->BandFrequencyKnob;
      }
    }
    if (auto* c6 = dynamic_cast<const TFennikRackC6ChannelForm*>(&f)) {
      const std::array<tIndicator32*, 6> q = {c6->BellQ1Knob,        c6->CrossoverLowKnob, c6->CrossoverMidKnob,
                                              c6->CrossoverHighKnob, c6->CrossoverQKnob,   c6->BellQ2Knob};
      const std::array<tIndicator32*, 6> fr = {c6->BellFrequency1Knob, c6->CrossoverLowKnob, c6->CrossoverMidKnob,
                                               c6->CrossoverHighKnob,  c6->CrossoverQKnob,   c6->BellFrequency2Knob};
      for (size_t c = 0; c < 6; ++c) {
        t[1][c + 1] = q[c];
        t[2][c + 1] = fr[c];
      }
    }
    return t;
  }
  // The last value the engine was sent for a rack's controller (0: none).
  uint32_t AtEngine(const std::vector<tMsg>& Sent, int Rack, uint8_t Band, uint8_t Parameter) const {
    tFennikRackModule* m = RackModule(this->Rack(Rack));
    tEngineHeader h;
    m->GetEngineHeader(m->FindController(Band, Parameter)->ID, 0, h);
    uint32_t last = 0;
    for (const tMsg& x : Sent)
      if (x.Parameter == Parameter && x.Channel == h.Channel && (x.Band & 0x0FFF) == Band) last = x.Data;
    return last;
  }

  std::unique_ptr<ui::TForm> screen;
  ui::TCustomForm* savedScreen = nullptr;
  tChannelFormHooks savedHooks;
};

TEST_F(FennikRackSurface, EachTypeLaysItsControlsInSevenRowsOfEightColumns) {
  for (int rack : {0, 1}) {
    TFennikRackChannelForm* f = Show(rack);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dynamic_cast<TFennikRackF6ChannelForm*>(f) != nullptr, rack == 1);
    const auto t = Expected(*f);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 8; ++col) {
        EXPECT_NE(t[size_t(row)][size_t(col)], nullptr) << rack << ": " << col << "," << row;
        EXPECT_EQ(f->GetRowControl(col, row), t[size_t(row)][size_t(col)]) << rack << ": " << col << "," << row;
      }
    for (auto [col, row] : {std::pair{0, 7}, {3, -1}, {8, 0}, {-1, 2}}) EXPECT_EQ(f->GetRowControl(col, row), nullptr);
  }
}

TEST_F(FennikRackSurface, TheKeysNameAndColourEachColumnOfEachRow) {
  struct Case {
    int Rack, Col, Row;
    const char* Name;
    int Colour;
  };
  const Case cases[] = {
      {0, 0, 0, "THR All", 25},   {0, 1, 0, "THR P1", 17},     {0, 6, 0, "THR P2", 16},    {0, 2, 0, "THR 1", 1},
      {0, 0, 1, "R.SHAPE", 7},    {0, 1, 1, "Q P1", 18},       {0, 2, 1, "X LOW", 10},     {0, 3, 1, "X MID", 10},
      {0, 4, 1, "X HIGH", 10},    {0, 5, 1, "X SLOPE", 7},     {0, 6, 1, "Q P2", 16},      {0, 7, 1, "OUTPUT", 25},
      {0, 0, 2, "DYN ANGLE", 7},  {0, 1, 2, "FREQ P1", 18},    {0, 5, 2, "X SLOPE", 7},    {0, 6, 2, "FREQ P2", 16},
      {0, 4, 3, "GAIN 3", 5}  ,    {0, 0, 3, "GAIN All", 25},   {0, 3, 4, "RANGE 2", 21},   {0, 5, 5, "ATT 4", 12},
      {0, 0, 6, "REL All", 25},   {0, 7, 6, "OUTPUT", 25},     {1, 0, 1, "R. SHAPE", 7},   {1, 0, 2, "DYN ANGLE", 7},
      {1, 1, 1, "Q 1", 17},       {1, 6, 2, "FREQ 6", 16},     {1, 3, 2, "FREQ 3", 21},    {1, 2, 0, "THR 2", 1},
      {1, 0, 0, "THR All", 7},    {1, 7, 1, "OUTPUT", 7},      {1, 7, 0, "OUTPUT", 25},    {1, 7, 2, "OUTPUT", 25},
      {1, 5, 4, "RANGE 5", 12},   {1, 4, 6, "REL 4", 5},
  };
  for (const Case& k : cases) {
    TFennikRackChannelForm* f = Show(k.Rack);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetLCDName(k.Col, k.Row), k.Name) << k.Rack << ": " << k.Col << "," << k.Row;
    EXPECT_EQ(f->GetLCDColour(k.Col, k.Row), k.Colour) << k.Rack << ": " << k.Col << "," << k.Row;
  }
  for (int rack : {0, 1}) {
    TFennikRackChannelForm* f = Show(rack);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 8; ++col) EXPECT_LE(f->GetLCDName(col, row).size(), 31u);
  }
}

TEST_F(FennikRackSurface, ATouchedThresholdReadoutPutsItsRowOnStripsThreeToTen) {
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(FennikRackFadersAssigned());
  // Band 2's threshold readout (the fourth band strip of a "Torvel 6").
  TFennikRackBandFrame* band2 = f->BandFrames[2];
  Touch(*f, band2->BandThresholdReadout);
  ASSERT_TRUE(f->FadersAssigned);
  EXPECT_TRUE(FennikRackFadersAssigned());
  EXPECT_EQ(f->AssignedRow, 0);
  for (int s = 0; s < 12; ++s) {
    const int col = s - 3;
    tIndicator32* control = col >= 0 && col < 8 ? f->GetRowControl(col, 0) : nullptr;
    EXPECT_EQ(Bay().Faders[size_t(s)], control) << s;
    EXPECT_EQ(Bay().LCDParts[size_t(s)][0], nullptr) << s;
    EXPECT_EQ(Bay().LCDParts[size_t(s)][1], nullptr) << s;
    EXPECT_EQ(Bay().LCDParts[size_t(s)][2], control) << s;
    const int colour = control ? f->GetLCDColour(col, 0) : s == 2 ? 2 : 0;
    EXPECT_EQ(Bay().LCDColourOff[size_t(s)], colour) << s;
    EXPECT_EQ(Bay().LCDColourOn[size_t(s)], control && col != 7 ? f->GetSoloLCDColour() : colour) << s;
    EXPECT_EQ(int(LCDKeyColours[0][size_t(s)]), colour) << s;
  }
  // Band listen above, band bypass below; "All Bypass" under the "all"
  // column; the output and the outer strips have none.
  EXPECT_EQ(Bay().Switches[3], nullptr);
  EXPECT_EQ(Bay().Switches[26], f->AllBypassButton);
  for (int place = 0; place < 6; ++place) {
    EXPECT_EQ(Bay().Switches[size_t(4 + place)], OnStrip(*f, place)->BandSoloButton) << place;
    EXPECT_EQ(Bay().Switches[size_t(27 + place)], OnStrip(*f, place)->BandBypassButton) << place;
  }
  for (int s : {0, 1, 2, 10, 11, 23, 24, 25, 33, 34}) EXPECT_EQ(Bay().Switches[size_t(s)], nullptr) << s;
  // The row shows red on the panel, its arrow beside the "all" threshold.
  for (TFennikRackBandFrame* b : f->BandFrames) EXPECT_EQ(b->BandThresholdFader->MarkColour, kRed);
  EXPECT_EQ(f->OutputTrimFader->MarkColour, kRed);
  EXPECT_EQ(f->AllThresholdKnob->GlyphIndex(), 1);
  EXPECT_TRUE(f->AssignedRowArrow->Visible());
  EXPECT_EQ(f->AssignedRowArrow->Top(), f->AllThresholdKnob->Top() + 3);
  EXPECT_FALSE(f->AssignedRow1aArrow->Visible());

  // The same row touched again changes nothing on the bay.
  AssignSurfaceFader(kCentreSurface, 4, 0, nullptr);
  Touch(*f, f->BandFrames[0]->BandThresholdFader);
  EXPECT_EQ(Bay().Faders[4], nullptr);

  // A gain knob brings row 3: "all" gain, the gain knobs of bands 4, 0, 1,
  // 2, 3 and 5, then the output trim.
  Touch(*f, f->BandFrames[0]->BandGainKnob);
  EXPECT_EQ(f->AssignedRow, 3);
  EXPECT_EQ(Bay().Faders[3], f->AllGainKnob);
  const int bands[] = {4, 0, 1, 2, 3, 5};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Bay().Faders[size_t(4 + i)], f->BandFrames[size_t(bands[i])]->BandGainKnob) << i;
    EXPECT_EQ(f->BandFrames[size_t(bands[i])]->BandGainKnob->GlyphIndex(), 1) << i;
    EXPECT_EQ(f->BandFrames[size_t(i)]->BandThresholdFader->MarkColour, gfx::clWhite) << i;
  }
  EXPECT_EQ(Bay().Faders[10], f->OutputTrimFader);
  EXPECT_EQ(f->AllThresholdKnob->GlyphIndex(), 0);
  EXPECT_EQ(f->AssignedRowArrow->Top(), f->AllGainKnob->Top() + 3);
  // The "all" knob has no controller: its own moves drive motor fader 3,
  // unless a finger holds it.
  f->AllGainKnob->SetValue(200);
  EXPECT_EQ(Bay().FaderPositionsSent[3], 200);
  Bay().FadersTouched = 1u << 3;
  f->AllGainKnob->SetValue(100);
  EXPECT_EQ(Bay().FaderPositionsSent[3], 200);
  Bay().FadersTouched = 0;

  // Row 1 of a "Torvel 6" is marked by the release shape and the bells' Q.
  Touch(*f, f->ReleaseShapeKnob);
  EXPECT_EQ(f->AssignedRow, 1);
  EXPECT_FALSE(f->AssignedRowArrow->Visible());
  EXPECT_TRUE(f->AssignedRow1aArrow->Visible());
  EXPECT_TRUE(dynamic_cast<TFennikRackC6ChannelForm*>(f)->AssignedRow1bArrow->Visible());
}

TEST_F(FennikRackSurface, ABoardFaderMovesItsControlAtTheEngine) {
  TFennikRackChannelForm* f = Show(1);
  ASSERT_NE(f, nullptr);
  Touch(*f, f->BandFrames[3]->BandGainKnob);
  ASSERT_TRUE(f->FadersAssigned);
  // Board fader 7 of the master section carries strip 7: band 3's gain.
  SurfaceAssignments[size_t(kCentreSurface)].FaderInputHold = 0;
  tController* gain = RackModule(Rack(1))->FindController(3, frp::Gain);
  const float before = gain->OutputValue;
  ProcessFaderInput(0, 7, 240);
  ServiceRTControls();
  const auto sent = Arrived();
  EXPECT_GT(gain->OutputValue, before);
  EXPECT_EQ(AtEngine(sent, 1, 3, frp::Gain), W(gain->OutputValue));
}

TEST_F(FennikRackSurface, ARenamedChannelShowsItsNewNameOnTheRowsKeys) {
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  Touch(*f, f->BandFrames[0]->BandRangeKnob);
  ASSERT_TRUE(f->FadersAssigned);
  // The keys' pictures wait for the board in the queue of port 0.
  std::vector<std::string> before;
  for (int key = 3; key <= 10; ++key) before.push_back(PendingLCDGlyphs[0][size_t(key)]);
  ASSERT_FALSE(before[0].empty());
  // The name edited on the panel.
  f->ChannelNameLabel->SetCaption("Vox Bus");
  f->ChannelNameLabel->Change();
  ShowChanges();
  EXPECT_EQ(Rack(0)->Title(), "Vox Bus");
  EXPECT_EQ(f->LCDChannelText(), std::to_string(Rack(0)->DataRec.nLogicalChannel) + ". Vox Bus");
  for (int key = 3; key <= 10; ++key)
    EXPECT_NE(PendingLCDGlyphs[0][size_t(key)], before[size_t(key - 3)]) << key;
}

TEST_F(FennikRackSurface, TakingTheRowBackFreesOnlyStripsThreeToTen) {
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  Touch(*f, f->BandFrames[1]->BandThresholdReadout);
  ASSERT_TRUE(FennikRackFadersAssigned());
  // The bay asks through the registry before it shows a bank.
  auto* rack = OpenPanels().Find<IFennikRackFaders>();
  ASSERT_NE(rack, nullptr);
  ASSERT_TRUE(rack->FadersAssigned());
  rack->ReleaseFaders();
  EXPECT_FALSE(FennikRackFadersAssigned());
  for (int s = 3; s <= 10; ++s) {
    EXPECT_EQ(Bay().Faders[size_t(s)], nullptr) << s;
    EXPECT_EQ(Bay().LCDParts[size_t(s)][2], nullptr) << s;
    EXPECT_EQ(Bay().Switches[size_t(s)], nullptr) << s;
    EXPECT_EQ(Bay().Switches[size_t(23 + s)], nullptr) << s;
  }
  EXPECT_EQ(Bay().LCDColourOff[2], 2);
  for (TFennikRackBandFrame* b : f->BandFrames) EXPECT_EQ(b->BandThresholdFader->MarkColour, gfx::clWhite);
  EXPECT_EQ(f->OutputTrimFader->MarkColour, gfx::clWhite);
  EXPECT_FALSE(f->AssignedRowArrow->Visible());

  // A row on the faders goes along to a channel of another type, and
  // leaves the bay when the panel closes.
  Touch(*f, f->BandFrames[1]->BandAttackKnob);
  ASSERT_TRUE(FennikRackFadersAssigned());
  TFennikRackChannelForm* f6 = Show(1);
  ASSERT_NE(f6, nullptr);
  ASSERT_TRUE(dynamic_cast<TFennikRackF6ChannelForm*>(f6));
  EXPECT_TRUE(f6->FadersAssigned);
  EXPECT_EQ(f6->AssignedRow, 5);
  EXPECT_EQ(Bay().Faders[4], f6->BandFrames[0]->BandAttackKnob);
  // A type change rebuilds the panel with the row still on the bay.
  ChangeFennikRackType(nullptr, fennikcmd::kChangeType, 1, 0, false);
  ASSERT_NE(FennikRackForm->ChannelForm, nullptr);
  ASSERT_TRUE(dynamic_cast<TFennikRackC6ChannelForm*>(FennikRackForm->ChannelForm));
  EXPECT_EQ(FennikRackForm->ChannelForm->AssignedRow, 5);
  EXPECT_EQ(Bay().Faders[4], FennikRackForm->ChannelForm->BandFrames[4]->BandAttackKnob);
  ViewFennikRack(0, 0, false);
  EXPECT_FALSE(FennikRackFadersAssigned());
  EXPECT_EQ(OpenPanels().Find<IFennikRackFaders>(), nullptr);
  for (int s = 3; s <= 10; ++s) EXPECT_EQ(Bay().Faders[size_t(s)], nullptr) << s;
}

TEST_F(FennikRackSurface, TouchTurnModeGivesTheKnobTheTouchedControlInstead) {
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  // Switching to touch-turn takes a row off the faders.
  Touch(*f, f->BandFrames[2]->BandThresholdReadout);
  ASSERT_TRUE(f->FadersAssigned);
  Press(FennikRackForm->AssignTouchTurnButton);
  EXPECT_FALSE(f->FadersAssigned);
  EXPECT_EQ(Bay().Faders[3], nullptr);

  struct Case {
    tIndicator32* Touched;
    tIndicator32* Target;
    tIndicator32* Switch;
  };
  TFennikRackBandFrame* b2 = f->BandFrames[2];
  const Case cases[] = {
      {b2->BandThresholdReadout, b2->BandThresholdFader, b2->BandSoloButton},
      {f->OutputTrimReadout, f->OutputTrimFader, nullptr},
      {f->BandFrames[0]->BandAttackKnob, f->BandFrames[0]->BandAttackKnob, f->BandFrames[0]->BandBypassButton},
      {f->KneeKnob, f->KneeKnob, f->AllBypassButton},
  };
  for (const Case& k : cases) {
    Touch(*f, k.Touched);
    EXPECT_EQ(TouchTurnTarget(), k.Target) << k.Touched->Name;
    EXPECT_EQ(f->GetAssociatedButton(k.Target->MessageHeader()), k.Switch) << k.Touched->Name;
    EXPECT_FALSE(f->FadersAssigned);
    EXPECT_EQ(Bay().Faders[3], nullptr);
    // Only a threshold or output fader on the knob is marked red.
    EXPECT_EQ(b2->BandThresholdFader->MarkColour, k.Target == b2->BandThresholdFader ? kRed : gfx::clWhite);
    EXPECT_EQ(f->OutputTrimFader->MarkColour, k.Target == f->OutputTrimFader ? kRed : gfx::clWhite);
  }
}

TEST_F(FennikRackSurface, TheKnobsPushFollowsTheTouchedControlsBand) {
  TFennikRackChannelForm* c6 = Show(0);
  ASSERT_NE(c6, nullptr);
  struct Case {
    uint32_t Header;
    tIndicator32* Button;
  };
  const Case cases[] = {
      {0, c6->AllBypassButton},
      {RackHeader(frp::Frequency, 4), c6->BandFrames[4]->BandBypassButton},  // a bell
      {RackHeader(frp::Frequency, 1), c6->AllBypassButton},                 // a crossover
      {RackHeader(frp::Q, 1), c6->AllBypassButton},
      {RackHeader(frp::Threshold, 3), c6->BandFrames[3]->BandSoloButton},
      {RackHeader(frp::DynAngle), c6->AllBypassButton},
      {RackHeader(frp::ReleaseShape), c6->AllBypassButton},
      {RackHeader(frp::OutputTrim), nullptr},
      {RackHeader(frp::Range, 2), c6->BandFrames[2]->BandBypassButton},
  };
  for (const Case& k : cases) EXPECT_EQ(c6->GetAssociatedButton(k.Header), k.Button) << std::hex << k.Header;
  TFennikRackChannelForm* f6 = Show(1);
  ASSERT_NE(f6, nullptr);
  EXPECT_EQ(f6->GetAssociatedButton(RackHeader(frp::Frequency, 1)), f6->BandFrames[1]->BandBypassButton);
}

// Stands for a graphic EQ panel whose bands are on the centre bay.
class HeldGraphicEQBands : public IGraphicEQFaders {
public:
  bool FadersAssigned() const override { return held; }
  void ReleaseFaders() override {
    held = false;
    ++releases;
  }
  bool held = true;
  int releases = 0;
};

TEST_F(FennikRackSurface, ARowTakesTheBayFromTheGraphicEQBandsOnIt) {
  HeldGraphicEQBands geq;
  TOpenPanelEntry<IGraphicEQFaders> entry(&geq);
  entry.Open();
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  // Taking the row off again asks nothing of the graphic EQ.
  FennikRackForm->SwitchTouchAssignment(true);
  EXPECT_EQ(geq.releases, 0);
  FennikRackForm->SwitchTouchAssignment(false);
  Touch(*f, f->AllRangeKnob);
  EXPECT_EQ(geq.releases, 1);
  EXPECT_TRUE(f->FadersAssigned);
  entry.Close();
}

TEST_F(FennikRackSurface, TheFadersAreTheRacksOnlyWhileAChannelPanelHoldsThem) {
  EXPECT_FALSE(FennikRackFadersAssigned());
  TFennikRackChannelForm* f = Show(0);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(FennikRackFadersAssigned());
  Touch(*f, f->AllRangeKnob);
  EXPECT_TRUE(FennikRackFadersAssigned());
  // A panel showing no rack channel has no channel panel.
  FennikRackForm->SetChannel(nullptr);
  EXPECT_EQ(FennikRackForm->ChannelForm, nullptr);
  EXPECT_FALSE(FennikRackFadersAssigned());
  EXPECT_EQ(Bay().Faders[3], nullptr);
}

}  // namespace
