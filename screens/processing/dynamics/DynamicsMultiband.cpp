/*
 * Turns the single-band dynamics screen into the three-band one: the constructor moves the gate
 * section down and puts a frame per band into the space gained. RowAssigned says which two of the
 * four rows the surface carries; DisplayDynamicsForm stores it and AssignModuleControllers binds
 * the pair. GetAssociatedButton works the other way, from a knob's message header to the key that
 * belongs to it.
 */
#include "screens/processing/dynamics/DynamicsMultiband.h"

#include "screens/processing/dynamics/ExpDynamicsFrames.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Sliders32.h"

namespace {

// Band numbers do not follow the order on screen: from the top the frames are 1, 2 and 0. They
// index BandFrames and go into the controls' headers.
constexpr uint8_t kLoBand = 0, kHiBand = 1, kMidBand = 2;
constexpr uint8_t kGateSection = 3;
// What a pair of surface rows carries: a band, the gate section or nothing.
constexpr int kRowNone = -1, kRowGate = kGateSection;

struct tRowPair {
  int Row1, Row2;
};

// For RowAssigned 1 the result is {2, 0}: the mid band on the first surface row, the lo band on
// the second.
tRowPair RowsOf(int RowAssigned) {
  switch (RowAssigned) {
    case 0: return {kHiBand, kMidBand};
    case 1: return {kMidBand, kLoBand};
    case 2:
    case 3: return {kLoBand, kRowGate};
    default: return {kRowNone, kRowNone};
  }
}

}  // namespace

TDynamicsMultibandForm::TDynamicsMultibandForm(ui::TComponent* Owner) : TDynamicsForm(Owner) {
  IsMultiBand = true;
  Name = "DynamicsMultibandForm";
  // The base constructor has already placed the gate controls for the single-band screen, so they
  // are shifted by the difference and not placed anew.
  const int drop = kMultiGateTop - kGateTop;
  SetBounds(Left(), kScreenHeight - kMultiHeight, kWidth, kMultiHeight);
  BackgroundBevel->SetHeight(kMultiHeight);
  GateTop = kMultiGateTop;
  // The gate mode selector and the link stand beside the gate section.
  for (ui::TControl* c : std::initializer_list<ui::TControl*>{
           GateModeButton, GateModeReadout, DuckModeReadout, CompModeReadout, ExpModeReadout, GateModeIndicator,
           CompLinkButtonLabel, CompLinkButton, LinkRouteLabel})
    c->SetTop(c->Top() + drop);
  MultiBandLabel = NewControl<tKXLabel32>(this, "MultiBandLabel", 4, 84, 60, 12, 0);
  MultiBandLabel->SetCaption("multi-band");
  MultiBandLabel->Font.Size = 7;
  MultiBandLabel->Font.Color = 0xFFFFFF;
  MultiBandLabel->SetBorderSize(0);
  const struct {
    uint8_t band;
    int top;
  } bands[] = {{kHiBand, kHiTop}, {kMidBand, kMidTop}, {kLoBand, kLoTop}};
  for (const auto& b : bands) {
    BandFrames[b.band] = new TExpCompressorBandFrame(this, b.band);
    PlaceFrame(BandFrames[b.band], b.top);
  }
  Comp1ExpIndicator = NewThresholdPointer("Comp1ExpIndicator", kHiBand, CompExpIndicator->Color());
  Comp2ExpIndicator = NewThresholdPointer("Comp2ExpIndicator", kMidBand, CompExpIndicator->Color());
  AssignMouseHandlerAndVisualProperties(this);
}

// Standards 0 and 1 show the pointers, higher ones hide them.
void TDynamicsMultibandForm::SetMeterStandard(int aStandard) {
  TDynamicsForm::SetMeterStandard(aStandard);
  Comp1ExpIndicator->SetVisible(aStandard < 2);
  Comp2ExpIndicator->SetVisible(aStandard < 2);
}

// The first strip carries just the compressor type key, on the mid row. The second carries the
// crossover, null for the mid band, which has none, and the frame's own columns follow from the
// third. The caller must have checked that the hook is set.
void TDynamicsMultibandForm::AssignBandRow(int aWS, int aRow, uint8_t Band) {
  const TExpCompressorBandFrame* f = BandFrames[Band];
  const auto& assign = ChannelFormHooks.AssignRowControls;
  assign(aWS, aRow, StartStrip, nullptr, Band == kMidBand ? CompTypeButton : nullptr);
  assign(aWS, aRow, StartStrip + 1, f->CrossoverFreq, nullptr);
  f->AssignRow(aWS, aRow, StartStrip + 2);
}

void TDynamicsMultibandForm::AssignModuleControllers(int aWS) {
  if (UsesTouchTurn || !ChannelFormHooks.AssignRowControls) return;
  const tRowPair pair = RowsOf(RowAssigned);
  int row = 1;
  // Surface rows count from 1. The gate and the empty row are sorted out before the cast, which
  // leaves 0 to 2 as an index into BandFrames.
  for (int kind : {pair.Row1, pair.Row2}) {
    if (kind == kRowGate) {
      AssignGateRow(aWS, row);
    } else if (kind == kRowNone) {
      // Nothing of a row chosen before stays bound.
      for (int s = StartStrip; s < StartStrip + kStrips; ++s)
        ChannelFormHooks.AssignRowControls(aWS, row, s, nullptr, nullptr);
    } else {
      AssignBandRow(aWS, row, uint8_t(kind));
    }
    ++row;
  }
  AssignedToRotaries = true;
}

void TDynamicsMultibandForm::DisplayDynamicsForm(int BandID) {
  // Stored first, because AssignModuleControllers reads it to choose the rows.
  RowAssigned = BandID;
  TDynamicsForm::DisplayDynamicsForm(BandID);
  AssignModuleControllers(Screen);
}

tIndicator32* TDynamicsMultibandForm::GetAssociatedButton(uint32_t Header) {
  // The parameter is the header's lowest byte, the band its third: parameter 14 in band 1 finds
  // the hi band's "in" key. Bands from 3 up are left to the single-band screen.
  const uint8_t parameter = uint8_t(Header), band = uint8_t(Header >> 16);
  if (!Channel || band >= kGateSection) return TDynamicsForm::GetAssociatedButton(Header);
  const TExpCompressorBandFrame* f = BandFrames[band];
  switch (parameter) {
    case 9: return f->SCsoloButton;
    case 14: return f->CompBandButton;
    case 16: return f->AutoGainButton;
    // The "all on" key exists in the mid band's frame alone, whichever band the knob belongs to.
    default: return BandFrames[kMidBand]->CompOnRoundButton;
  }
}
