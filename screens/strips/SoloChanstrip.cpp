/*
 * Builds the strip of a solo buss from three stacked frames and points the shared output and fader
 * frames at the solo module's controllers. The constructor rewrites the message headers, switches
 * off the keys a solo buss has no use for and connects the events, but binds no channel.
 * SetChannel then binds a buss, and SetStereoMode chooses the visible meter columns from the
 * buss's width. The layout can be repeated on the same strip because each run starts again from
 * the wide column positions.
 */
#include "screens/strips/SoloChanstrip.h"

#include <string>

#include "core/model/Channel.h"
#include "core/model/ModuleTypes.h"
#include "screens/strips/OutputFrames.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"

namespace {

// The solo module's meters by column (L C R Sl Sr sub) and the output
// routing's over tallies of the same legs.
constexpr uint8_t kSoloMeters[TOutputSectionFrame::kColumns] = {48, 50, 52, 53, 54, 55};
// Both tables are indexed by the output frame's column number, so their order must follow tColumn.
// Column 0 pairs meter 48 with over tally 72.
constexpr uint8_t kSoloOvers[TOutputSectionFrame::kColumns] = {72, 74, 76, 77, 78, 79};
// The wide layout every width up to quad starts from: column lefts, each
// label a pixel or two right of its meter.
constexpr int kWideLefts[4] = {21, 37, 53, 69};
// The column lefts are 16 apart, which leaves 7 pixels between meters of this width.
constexpr int kWideMeter = 9;
constexpr int kLeftLabelLeft = 23;
// The LCD key shows its "on" look after every press.
constexpr int kSoloLCDValue = 2;
constexpr int kOutputRouteTop = 364;

}  // namespace

// The number label gets no caption here. It is written by TSoloChanstripForm::SetChannel when a
// buss is bound.
TSoloDummyFrame::TSoloDummyFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "SoloDummyFrame";
  SetBounds(0, 0, 85, 385);
  BackgroundBevel = new tKXBevel32(this);
  BackgroundBevel->Name = "BackgroundBevel";
  BackgroundBevel->SetBounds(0, 0, 85, 385);
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->SetParent(this);
  SoloLabel = new tKXLabel32(this);
  SoloLabel->Name = "SoloLabel";
  SoloLabel->SetBounds(4, 4, 50, 18);
  SoloLabel->SetCaption("solo");
  SoloLabel->SetParent(this);
  SoloNumberLabel = new tKXLabel32(this);
  SoloNumberLabel->Name = "SoloNumberLabel";
  SoloNumberLabel->SetBounds(56, 4, 25, 18);
  SoloNumberLabel->SetAlignment(ui::TAlignment::taCenter);
  SoloNumberLabel->SetParent(this);
  FitCaptions(this);
}

// Passes a null channel to the base, so the strip starts unbound and shows no buss until
// SetChannel is called.
TSoloChanstripForm::TSoloChanstripForm(ui::TComponent* Owner, int aScreen) : TChannelForm(Owner, nullptr, aScreen) {
  Name = "SoloChanstripForm";
  SetBounds(0, 0, kWidth, kHeight);
  auto* background = new ui::TImage32(this);
  background->Name = "BackgroundImage";
  background->SetBounds(0, 0, kWidth, kHeight);
  background->SetParent(this);
  SoloDummyFrame = new TSoloDummyFrame(this);
  SoloDummyFrame->SetParent(this);
  SoloOutputFrame = new TMatrixOutputFrame(this);
  SoloOutputFrame->SetBounds(0, 385, TOutputSectionFrame::kWidth, TMatrixOutputFrame::kHeight);
  SoloOutputFrame->SetParent(this);
  // Meters are hidden, not freed, when the buss narrows: a solo strip
  // follows its buss's width.
  SoloOutputFrame->RetainUnusedMeters = true;
  FaderMuteFrame = new TFaderMuteFrame(this);
  // The frames stack without using the form's full height for any one of them: the title ends at
  // 385, where the output frame starts, and this one runs from 769 for 338 pixels to 1107, which
  // is kHeight.
  FaderMuteFrame->SetBounds(0, 769, kWidth, 338);
  FaderMuteFrame->SetParent(this);

  TMatrixOutputFrame* f = SoloOutputFrame;
  f->ChannelLabel->SetMessageHeader(StripHeader(255, mtSolo));
  f->FaderTotReadout->SetMessageHeader(StripHeader(33, mtFader));
  f->OutputRouteLabel->SetBounds(19, kOutputRouteTop, 62, f->OutputRouteLabel->Height());
  f->OutputLabel->SetTop(kOutputRouteTop);
  for (int c = 0; c < TOutputSectionFrame::kColumns; ++c) {
    f->Meters[size_t(c)]->SetMessageHeader(StripHeader(kSoloMeters[c], mtSolo));
    f->Overs[size_t(c)]->SetMessageHeader(StripHeader(kSoloOvers[c], mtOutputRouting));
  }
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{
           f->MuteButton, f->KillButton, f->ControlGroupsLabel, f->CGLabel, f->FXOutputButton, f->CGMuteButton,
           f->UnfoldButton, f->AuxSendsButton}) {
    // Hiding alone would leave the key enabled and addressed, so it is disabled too and its header
    // is cleared, which leaves no controller address on it.
    c->SetVisible(false);
    c->SetEnabled(false);
    c->SetMessageHeader(0);
  }
  // The fader section's input meter has the header of the left output meter, 48.
  FaderMuteFrame->InputMeter->SetMessageHeader(StripHeader(48, mtSolo));
  FaderMuteFrame->Fader->Mark2Pos = 17;
  // These two pointers are inherited from the base form and must name this strip's own controls.
  // ChannelLabel is used a few lines further down, so it has to be set first.
  ChannelLabel = f->ChannelLabel;
  MainFaderFrame = FaderMuteFrame;
  AllowButtonTouch = true;

  ChannelLabel->OnChange = [this](ui::TObject* s) { ChannelLabelChange(s); };
  ChannelLabel->OnValueChange = [this](ui::TObject* s) { ChannelLabelValueChange(s); };
  f->FaderTotReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  f->OutputRouteLabel->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  FaderMuteFrame->Fader->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  FaderMuteFrame->Fader->OnTouch = [this](ui::TObject* s) { FaderMuteFrameFaderTouch(s); };
  // Touch and release share one handler.
  FaderMuteFrame->Fader->OnRelease = [this](ui::TObject* s) { FaderMuteFrameFaderTouch(s); };
  FaderMuteFrame->LCDButton->OnChange = [this](ui::TObject* s) { FaderMuteFrameLCDButtonChange(s); };
  FaderMuteFrame->MuteButton1->OnChange = [this](ui::TObject* s) { FaderMuteFrameMuteButton1Change(s); };
  AssignMouseHandlerAndVisualProperties(this);
  SetFaderResponse(false);
  ui::NotifyLoaded(this);
}

// A null or non-channel list still goes to the base, so unbinding works, but the title and the
// meter layout are then left as they were. A stereo mode of 0 is taken as 1, a mono buss.
void TSoloChanstripForm::SetChannel(tConsoleList* aChannel) {
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  if (ch) FaderMuteFrame->SetStereoMode(ch->StereoMode() ? ch->StereoMode() : 1);
  TChannelForm::SetChannel(aChannel);
  if (!ch) return;
  SoloDummyFrame->SoloNumberLabel->SetCaption(std::to_string(ch->DataRec.nLogicalChannel));
  SetStereoMode();
  SwitchAssignHighlight(false);
  SetMeterStandard(CurrentMeterStandard);
}

// The width m decides the columns: 1 shows the left meter alone, 2 adds the right, 3 the centre, 4
// the surround, and more than 4 the right surround and the sub. Nothing happens while no channel
// is bound.
void TSoloChanstripForm::SetStereoMode() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return;
  const int m = ch->StereoMode() ? ch->StereoMode() : 1;
  TMatrixOutputFrame* f = SoloOutputFrame;
  using C = TOutputSectionFrame;
  // Start from the wide layout, undoing a narrower one of a wider buss.
  if (m <= 4)
    for (C::tColumn c : {C::colLeft, C::colCentre, C::colRight, C::colSurround}) {
      f->Meters[c]->SetWidth(kWideMeter);
      f->Overs[c]->SetWidth(kWideMeter);
    }
  for (C::tColumn c : {C::colLeft, C::colCentre, C::colRight, C::colSurround}) {
    // The column value itself is the index here, so the four columns used must be numbered 0 to 3.
    // The centre meter goes to 37 and its label to 38.
    f->Meters[c]->SetLeft(kWideLefts[c]);
    f->Overs[c]->SetLeft(kWideLefts[c]);
    if (tKXLabel32* l = f->MeterLabels[c]) l->SetLeft(c == C::colLeft ? kLeftLabelLeft : kWideLefts[c] + 1);
  }
  tKXLabel32* left = f->MeterLabels[C::colLeft];
  left->SetVisible(true);
  left->SetAlignment(ui::TAlignment::taLeftJustify);
  // The single meter of a mono buss is not a left leg, so it carries no letter.
  left->SetCaption(m > 1 ? "L" : "");
  f->MeterLabels[C::colSurround]->SetCaption("Sl");
  if (f->MeterScale) f->MeterScale->SetLeft(20 - f->MeterScale->Width());
  const std::pair<C::tColumn, bool> shown[] = {
      {C::colCentre, m > 2}, {C::colRight, m > 1}, {C::colSurround, m > 3}, {C::colSurroundR, m > 4}, {C::colSub, m > 4},
  };
  // The left column is not in the list because it shows at every width. A column may have no
  // label, hence the null test.
  for (const auto& [c, on] : shown) {
    f->Meters[c]->SetVisible(on);
    if (tKXLabel32* l = f->MeterLabels[c]) l->SetVisible(on);
  }
  f->SubMeterSymbol->SetVisible(m > 4);
  // Since m is at least 1, a remembered mode of 0 differs from every width, so the next call never
  // finds its own mode stored, even when the width has not changed.
  f->PositionedMetersToMode = 0;
  f->PositionMeters(m, false);
  FaderMuteFrame->SetStereoMode(m);
  // Runs after the fader section has its new width, so the leg meters are connected again under
  // their present headers. Empty places are passed over.
  for (tVMeter32* meter : FaderMuteFrame->Meters)
    if (meter) ReconnectControl(meter, meter->MessageHeader());
}

void TSoloChanstripForm::SetMeterStandard(int aStandard) { SoloOutputFrame->SetMeterStandard(aStandard); }

// Sets the key back to 0 at each press and passes nothing to ControllerChange.
void TSoloChanstripForm::FaderMuteFrameMuteButton1Change(ui::TObject*) { FaderMuteFrame->MuteButton1->SetValue(0); }

// ControllerChange must run first, while the key still holds the value of the press. In the other
// order it would be handed the fixed look value each time.
void TSoloChanstripForm::FaderMuteFrameLCDButtonChange(ui::TObject* Sender) {
  ControllerChange(Sender);
  FaderMuteFrame->LCDButton->SetValue(kSoloLCDValue);
}
