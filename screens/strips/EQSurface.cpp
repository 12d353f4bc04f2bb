// The expanded EQ panel on the work surface: while it works for a bay
// strip its filters and its page's four bands are on the selected-channel
// EQ section, and each band's gain ring lights while the band has gain.
#include <cmath>

#include "console/ConsoleSettings.h"
#include "core/model/Controller.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"

namespace {
// Per band: the frequency, bandwidth and gain rotaries of the section.
constexpr int kEQBandRotaries[4][3] = {{49, 55, 48}, {54, 52, 53}, {59, 57, 58}, {56, 62, 63}};
constexpr int kEQHiFilterSwitch = 45, kEQLoFilterSwitch = 46, kEQSectionOnSwitch = 47, kEQFirstCurveSwitch = 48, kEQOrderSwitch = 52;
constexpr int kEQHiFilterRotary = 51, kEQLoFilterRotary = 50;

// The band types without bandwidth or gain (lopass, hipass and the notch
// type 9): their encoders are left free.
bool EQTypeWithoutGain(int Type) { return Type == 0 || Type == 2 || Type == 9; }

int EQBandTypeOf(const tKXLabel32* Readout) {
  if (const tController* c = TChannelForm::BoundController(Readout)) return int(std::lround(c->NextValue));
  return Readout->Value();
}
}  // namespace

void TEQExpandedForm::AssignChannelStrip(int aWS, int aStrip) {
  // The panel stands in for no strip: it only takes the section.
  Screen = aWS;
  nStrip = uint8_t(aStrip);
  UsesTouchTurn = UsesTouchTurn || aWS == 3;
  if (!UsesTouchTurn && aWS != 0) AssignModuleControllers(aWS);
}

void TEQExpandedForm::AssignModuleControllers(int aWS) {
  const auto& h = ChannelFormHooks;
  if (UsesTouchTurn || !h.AssignSurfaceSwitch || !h.AssignSurfaceRotary) return;
  auto sw = [&](int Switch, tIndicator32* Control) { h.AssignSurfaceSwitch(aWS, Switch, Control); };
  auto rot = [&](int Rotary, tIndicator32* Control) { h.AssignSurfaceRotary(aWS, Rotary, Control); };
  const bool filters = AssignFilters && FiltersVisible(Channel);
  sw(kEQHiFilterSwitch, filters ? HiFilterRoundButton : nullptr);
  sw(kEQLoFilterSwitch, filters ? LoFilterRoundButton : nullptr);
  rot(kEQHiFilterRotary, filters ? HiFilterFreq1 : nullptr);
  rot(kEQLoFilterRotary, filters ? LoFilterFreq1 : nullptr);
  if (AssignEQ) {
    sw(kEQSectionOnSwitch, EQOnRoundButton);
    for (int b = 0; b < 4; ++b) {
      const tBand& band = Bands[size_t(b)];
      sw(kEQFirstCurveSwitch + b, band.EQCurveButton);
      // The outer bands' frequencies are always there; the rest only
      // while the band type shows them.
      const bool outer = b == 0 || b == 3;
      rot(kEQBandRotaries[b][0], outer || band.EQFreq->Visible() ? band.EQFreq : nullptr);
      // A band type without bandwidth or gain leaves those free.
      const int type = EQBandTypeOf(band.CurveReadout);
      const bool noGain = EQTypeWithoutGain(type);
      rot(kEQBandRotaries[b][1], band.EQQ->Visible() && (!noGain || type == 9) ? band.EQQ : nullptr);
      rot(kEQBandRotaries[b][2], band.EQGain->Visible() && !noGain ? band.EQGain : nullptr);
      SetGainRing(band.EQGain);
    }
    sw(kEQOrderSwitch, EQDynamicsButton && EQDynamicsButton->Tag ? EQDynamicsButton : nullptr);
  } else {
    for (int s = kEQSectionOnSwitch; s <= kEQOrderSwitch; ++s) sw(s, nullptr);
    for (const auto& band : kEQBandRotaries)
      for (int r : band) rot(r, nullptr);
  }
}

void TEQExpandedForm::SetGainRing(tRotary32* aRotary) {
  const auto& h = ChannelFormHooks;
  if (!aRotary || UsesTouchTurn || Screen == 0 || !h.SurfaceRotary || !h.SendRotaryLEDs) return;
  int band = -1;
  for (int b = 0; b < 4; ++b)
    if (Bands[size_t(b)].EQGain == aRotary) band = b;
  if (band < 0) return;
  const int number = kEQBandRotaries[band][2];
  if (h.SurfaceRotary(Screen, number) != aRotary) return;
  const bool flat = !aRotary->Visible() || std::fabs(aRotary->CurveValue()) < 0.05f;
  uint32_t colour = 0;
  if (!flat) colour = uint32_t(aRotary->CurvedTrack() ? aRotary->GradColour() : aRotary->Color());
  h.SendRotaryLEDs(Screen, number, colour);
}

void TEQExpandedForm::RefreshGainRings() {
  for (tBand& b : Bands) SetGainRing(b.EQGain);
}

void TEQExpandedForm::EQGainValueChange(ui::TObject* Sender) { SetGainRing(dynamic_cast<tRotary32*>(Sender)); }

// --- band types on the section ---------------------------------------------------------------


void TEQExpandedForm::CurveReadoutValueChange(ui::TObject* Sender) {
  SetPreInsertFilters();
  auto* readout = dynamic_cast<tKXLabel32*>(Sender);
  if (!readout) return;
  const int v = EQBandTypeOf(readout);
  const int b = int(readout->MessageHeader() >> 16 & 0xFF);
  const auto& h = ChannelFormHooks;
  const int* rotaries = kEQBandRotaries[b & 3];
  if (EQTypeWithoutGain(v)) {
    if (UsesTouchTurn) {
      // The touch-turn encoder lets go of a control of this panel.
      const tIndicator32* target = h.TouchTurnTarget ? h.TouchTurnTarget(Screen) : nullptr;
      if (target && target->Owner() == this && h.SetTouchTurnControl) h.SetTouchTurnControl(Screen, nullptr, nullptr);
      return;
    }
    if (Screen == 0 || !AssignEQ || !h.AssignSurfaceRotary) return;
    if (b == 5 || b == 6) h.AssignSurfaceRotary(Screen, rotaries[0], nullptr);
    if (v != 9) h.AssignSurfaceRotary(Screen, rotaries[1], nullptr);
    h.AssignSurfaceRotary(Screen, rotaries[2], nullptr);
    return;
  }
  if (UsesTouchTurn || b > 7 || Screen == 0 || !AssignEQ || !h.AssignSurfaceRotary) return;
  const tBand& band = Bands[size_t(b & 3)];
  if (b == 5 || b == 6) h.AssignSurfaceRotary(Screen, rotaries[0], band.EQFreq);
  h.AssignSurfaceRotary(Screen, rotaries[1], band.EQQ);
  h.AssignSurfaceRotary(Screen, rotaries[2], band.EQGain);
  SetGainRing(band.EQGain);
}

// --- dynamic-EQ band panels ------------------------------------------------------------------

unsigned TEQExpandedForm::OpenDynamicEQBands() const {
  unsigned open = 0;
  for (size_t b = 0; b < DynamicEQForms.size(); ++b)
    if (DynamicEQForms[b]) open |= 1u << b;
  return open;
}

void TEQExpandedForm::CreateDynamicEQForm(int aBand, bool Assigned) {
  if (aBand < 0 || aBand > 3 || !StripPanelFactories.CreateDynamicEQForm) return;
  CloseDynamicEQForms(aBand);
  TDynamicEQBandForm* f = StripPanelFactories.CreateDynamicEQForm(*this);
  if (!f) return;
  DynamicEQForms[size_t(aBand)] = f;
  f->CloseProc = [this](int Band) { DynamicEQCloseButtonChange(Band); };
  f->TouchAssignProc = [this](int Band) { AssignDynamicEQForms(Band); };
  if (Parent()) f->SetParent(Parent());
  f->Screen = Screen;
  f->CopyToFolded = CopyToFolded;
  f->UsesTouchTurn = UsesTouchTurn;
  if (Screen >= 0 && Screen < 32 && (IniSettings.SurfacesUsingLeftButtonTouch >> Screen & 1)) f->LeftButtonTouch = true;
  // The graph window stands where the first two bands' panels go.
  if (aBand <= 1) CloseEQGraph();
  const int pitch = Bands[1].DynamicEQButton->Top() - Bands[0].DynamicEQButton->Top();
  f->SetBounds(f->Left(), Top() + Bands[0].DynamicEQButton->Top() + aBand * pitch - 64, f->Width(), f->Height());
  PositionDynamicEQForm(aBand);
  f->SetBand(aBand);
  f->SetChannel(Channel);
  f->Show();
  if (Assigned) AssignDynamicEQForms(aBand);
}

void TEQExpandedForm::PositionDynamicEQForm(int aBand) {
  TDynamicEQBandForm* f = aBand >= 0 && aBand <= 3 ? DynamicEQForms[size_t(aBand)] : nullptr;
  if (!f) return;
  const int s = nStrip, image = f->BackgroundImageWidth();
  int width = f->Width();
  if (s == 1) {
    f->nStrip = 3;
    width = image + 7;
    f->SetBackgroundImageLeft(0);
    f->SetBounds(Left() + Width(), f->Top(), width, f->Height());
  } else if (s >= 2 && s <= 6) {
    f->nStrip = uint8_t(s + 2);
    f->SetBackgroundImageLeft(width - image - 7);
    f->SetBounds(Left() + Width(), f->Top(), width, f->Height());
  } else if (s >= 7 && s <= 11) {
    f->nStrip = uint8_t(s - 5);
    f->SetBounds(Left() - width, f->Top(), width, f->Height());
  } else if (s == 12) {
    f->nStrip = 7;
    width = image + 8;
    f->SetBounds(Left() - width, f->Top(), width, f->Height());
  }
}

void TEQExpandedForm::CloseDynamicEQForms(int aBand) {
  if (aBand < -1 || aBand > 3) return;
  for (int b = 0; b < 4; ++b) {
    if (aBand != -1 && b != aBand) continue;
    TDynamicEQBandForm*& f = DynamicEQForms[size_t(b)];
    if (!f) continue;
    f->AssignRow(-1);
    // Its own close key may be the caller: it goes once that is over.
    ClosePanelLater(f);
    f = nullptr;
  }
}

void TEQExpandedForm::AssignDynamicEQForms(int IncludeBand) {
  for (TDynamicEQBandForm* f : DynamicEQForms)
    if (f) f->AssignRow(-1);
  if (IncludeBand < 0 || IncludeBand > 3) return;
  // Two row sets: the panel just opened or touched and the next one up,
  // or the nearest ones below it when fewer are open above.
  int start = IncludeBand, counted = 0;
  for (int b = IncludeBand; b <= 3; ++b)
    if (DynamicEQForms[size_t(b)]) ++counted;
  while (counted < 2 && start > 0) {
    --start;
    if (DynamicEQForms[size_t(start)]) ++counted;
  }
  int set = 1;
  for (int b = start; b <= 3 && set <= 2; ++b)
    if (TDynamicEQBandForm* f = DynamicEQForms[size_t(b)]) f->AssignRow(set++);
}

void TEQExpandedForm::DynamicEQButtonChange(ui::TObject* Sender) {
  auto* button = dynamic_cast<tKXButton32*>(Sender);
  if (!button) return;
  const int band = button->HelpContext;
  if (band < 0 || band > 3) return;
  if (DynamicEQForms[size_t(band)])
    CloseDynamicEQForms(band);
  else
    CreateDynamicEQForm(band, true);
}

void TEQExpandedForm::DynamicEQCloseButtonChange(int aBand) { CloseDynamicEQForms(aBand); }

TDynamicEQBandForm::~TDynamicEQBandForm() {
  for (int screen = 0; screen < kPanelScreens; ++screen)
    if (TEQExpandedForm* eq = EQPanelOfScreen(screen))
      for (TDynamicEQBandForm*& f : eq->DynamicEQForms)
        if (f == this) f = nullptr;
}
