// What an output strip puts on its bay's rows (trim, dynamics, filters and
// delay by the row's function) and on the selected-channel section while
// it is the bank's assigned strip: the EQ, dynamics and insert keys, the
// dynamics encoders, and the gate and gain-reduction LEDs.
#include <algorithm>
#include <initializer_list>

#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ModuleTypes.h"
#include "screens/strips/Backgrounds.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/OutputsPanel.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripRows.h"
#include "screens/strips/VorneFrames.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/StripFrames.h"

namespace {
// The section's switches and encoders.
constexpr int kOutSectionAltInput = 44, kOutSectionEQOn = 47, kOutSectionCompOn = 53, kOutSectionGateOn = 54,
              kOutSectionInsertA = 55, kOutSectionInsertB = 56, kOutSectionDirect = 57;
constexpr int kOutSectionCompGain = 60, kOutSectionCompThreshold = 61, kOutSectionGateThreshold = 67;
// Row functions: trim (and the gain taken as trim), the compressor's
// make-up gain, threshold and all-band forms, the gate's band, the delays.
constexpr uint8_t kOutRowTrim = 1, kOutRowGain = 134, kOutRowMakeUp = 9, kOutRowThreshold = 14,
                  kOutRowAllGains = 56, kOutRowAllThresholds = 57, kOutGateBand = 3, kOutRowCoarseDelay = 8,
                  kOutRowFineDelay = 23;
// The centre bay shows another bay's strips; its LEDs are not theirs.
constexpr int kOutCentreScreen = 3;
}  // namespace

tRotary32* TOutputChannelForm::LimiterGain(bool Input) const {
  const auto* buss = dynamic_cast<const TBussOutputChannelForm*>(this);
  const TVorneCompressorFrame* f = buss ? buss->VorneCompressorFrame : nullptr;
  if (!f || !f->LimiterInputGain || !f->LimiterInputGain->Visible()) return nullptr;
  return Input ? f->LimiterInputGain : f->LimiterOutputGain;
}

tIndicator32* TOutputChannelForm::DynamicsThresholdControl() const {
  if (CompressorFrame->IsDesser()) return CompressorFrame->DesserThreshold;
  if (tRotary32* limiter = LimiterGain(true)) return limiter;
  return CompressorFrame->CompThreshold;
}

tIndicator32* TOutputChannelForm::DynamicsGainControl() const {
  if (CompressorFrame->IsDesser()) return nullptr;
  if (tRotary32* limiter = LimiterGain(false)) return limiter;
  return CompressorFrame->CompGain;
}

tIndicator32* TOutputChannelForm::GateThresholdControl() const {
  return GateFrame->IsCompressor() ? GateFrame->SCCompThreshold : GateFrame->GateThreshold;
}

tIndicator32* TOutputChannelForm::RowRotaryControl(uint32_t ID, bool Shift) const {
  const uint8_t module = RowModule(ID), parameter = RowParameter(ID), band = RowBand(ID);
  switch (module) {
    case mtInput:
    case mtBussTrim:
      if (parameter == kOutRowTrim || parameter == kOutRowGain) return BussTrimFrame->TrimGain;
      break;
    case mtDynamics:
      if (band == kOutGateBand && parameter == kOutRowThreshold) return GateThresholdControl();
      if (band != 0) break;
      if (parameter == kOutRowMakeUp || parameter == kOutRowAllGains) return DynamicsGainControl();
      if (parameter == kOutRowThreshold || parameter == kOutRowAllThresholds) return DynamicsThresholdControl();
      break;
    case mtDelay:
      // The coarse row turns the fine delay while Shift is held.
      if (parameter == kOutRowCoarseDelay) return Shift ? BussTrimFrame->InputDelayFine : BussTrimFrame->InputDelay;
      if (parameter == kOutRowFineDelay) return BussTrimFrame->InputDelayFine;
      break;
    default:
      break;
  }
  return TChannelForm::RowRotaryControl(ID, Shift);
}

void TOutputChannelForm::AssignRowControllers(int aWS, int nRow) {
  if (nRow < 0 || nRow > 3) return;
  // The compressor's make-up gain and threshold rows work all its bands.
  uint32_t& stored = AssignedRowIDs[size_t(nRow)];
  const uint32_t kept = stored;
  if (kept == StripHeader(kOutRowMakeUp, mtDynamics)) stored = StripHeader(kOutRowAllGains, mtDynamics);
  if (kept == StripHeader(kOutRowThreshold, mtDynamics)) stored = StripHeader(kOutRowAllThresholds, mtDynamics);
  TChannelForm::AssignRowControllers(aWS, nRow);
  stored = kept;
  // The delay rows keep the delay key, also where row 2 carries the
  // alternate solo.
  const uint8_t module = RowModule(RowShownIDs[size_t(nRow)]);
  int rot = -1, sw = -1;
  const auto& h = ChannelFormHooks;
  if (module == mtDelay && h.AssignSurfaceSwitch && h.RowControlNumbers && h.RowControlNumbers(nRow, nStrip, rot, sw))
    h.AssignSurfaceSwitch(aWS, sw, BussTrimFrame->DelayButton);
}

void TOutputChannelForm::ChangeTopRow(int nRow, int Dir) {
  if (nRow < 0 || nRow > 3) return;
  uint32_t& id = AssignedRowIDs[size_t(nRow)];
  if (Dir == -1) id = BussTrimFrame->TrimGain->MessageHeader() & 0xFFFFu;
  if (Dir == 1) id = BussTrimFrame->InputDelay->MessageHeader() & 0xFFFFu;
  AssignRow(nRow);
  AssignedRowIDs[0] = id;
  UpdateBankRec();
}

void TOutputChannelForm::SwitchShiftIndicators(bool ShiftPressed) {
  AssignRow(0);
  TChannelForm::SwitchShiftIndicators(ShiftPressed);
  if (TChannelForm* sends = ScreenPanel(Screen, tStripPanel::AuxSends); sends && sends->MainChannelForm == this)
    sends->SwitchShiftIndicators(ShiftPressed);
}

void TOutputChannelForm::HandOverSendsPanel() {
  if (TChannelForm* sends = ScreenPanel(Screen, tStripPanel::AuxSends)) {
    // Only a channel that sends to the auxes keeps the sends panel.
    const int type = Channel->ChannelID() >> 8;
    if (type == cgInputs1 || type == cgGroupOutputs || type == cgBussLegs)
      RetargetPanel(*sends, Channel, false);
    else
      DisplayAuxSendsForm(-1);
  }
}

void TOutputChannelForm::AssignModules() {
  TChannelForm::AssignModules();
  if (Screen == 0 || !Channel) return;
  HandOverProcessingPanels(Channel, Channel);
  HandOverSendsPanel();
  HandOverAuxProcessingPanels(false);
  HandOverExternalPanel();
  if (TChannelForm* setup = ScreenPanel(Screen, tStripPanel::Setup)) {
    switch (PanelKinOf(setup->Channel, Channel)) {
      case tPanelKin::Same:
        AssignSetupForm(*setup);
        break;
      case tPanelKin::Related:
        DisplaySetupForm();  // closes it
        DisplaySetupForm();  // and opens it for this channel
        break;
      case tPanelKin::Other:
        DisplaySetupForm();
        break;
    }
  }
  if (TChannelForm* feeds = ScreenPanel(Screen, tStripPanel::Feeds)) {
    const auto* outputs = dynamic_cast<const TChannelOutputsForm*>(feeds);
    const int view = outputs ? outputs->RouteView : 0;
    switch (PanelKinOf(feeds->Channel, Channel)) {
      case tPanelKin::Same:
        AssignFeedsForm(*feeds);
        break;
      case tPanelKin::Related:
        DisplayFeedsForm(0);
        DisplayFeedsForm(view);  // in the view it showed
        break;
      case tPanelKin::Other:
        DisplayFeedsForm(0);
        break;
    }
  }
  // The channel presets panel stays for a channel of the same or a
  // related type.
  // The channel presets and FX presets panels stay for a channel of the
  // same or a related type.
  auto kin = [this](const tConsoleList* Panel) { return PanelKinOf(Panel, Channel) != tPanelKin::Other; };
  if (StripPanelFactories.HandOverPresetsForm) StripPanelFactories.HandOverPresetsForm(*this, kin);
  HandOverFXPresetsPanel(kin);
}

void TOutputChannelForm::SwitchAssignHighlight(bool Assigned) {
  if (!Channel) return;
  const int type = Channel->ChannelID() >> 8;
  int id = type;
  // A leg, or a buss shown narrower than it is, wears its buss's bright
  // pictures.
  if (type == cgBussLegs) {
    const auto* leg = dynamic_cast<const tChannel*>(Channel);
    id = (leg ? leg->BussID() >> 8 : type) + kBrightNumber;
  } else if (DisplayStereoMode != Channel->ChannelStereoMode()) {
    id = type + kBrightNumber;
  }
  SwitchFrameBackground(this, id, false, Assigned);
  // The effect panels opened from the strip go, whether it is taken or
  // left as the assigned strip.
  while (!FXForms.empty()) {
    TChannelForm* panel = FXForms.back();
    FXForms.pop_back();
    panel->ChannelFreed();
  }
  if (!UsesTouchTurn) SetFilterMarks(Assigned, false);
}

std::array<tRotary32*, 2> TOutputChannelForm::FilterFreqRotaries() const {
  const auto* buss = dynamic_cast<const TBussOutputChannelForm*>(this);
  const TFiltersFrame* f = ViewingVorne && buss && buss->VorneFiltersFrame ? buss->VorneFiltersFrame : FiltersFrame;
  if (!f) return {};
  return {f->HiFilterFreq, f->LoFilterFreq};
}

void TOutputChannelForm::AssignModuleControllers(int aWS) {
  if (UsesTouchTurn) return;
  const auto& h = ChannelFormHooks;
  if (!h.AssignSurfaceSwitch || !h.AssignSurfaceRotary) return;
  h.AssignSurfaceSwitch(aWS, kOutSectionAltInput, nullptr);
  h.AssignSurfaceSwitch(aWS, kOutSectionEQOn, EQFrame->EQOnButton);
  AssignDynamicsModuleControllers(aWS);
  h.AssignSurfaceSwitch(aWS, kOutSectionInsertA, InsertAFrame->InsertButton);
  h.AssignSurfaceSwitch(aWS, kOutSectionInsertB, InsertBFrame->InsertButton);
  h.AssignSurfaceSwitch(aWS, kOutSectionDirect, nullptr);
  // An output has nothing to steer.
  if (h.AssignSurfaceJoystick) h.AssignSurfaceJoystick(aWS, nullptr);
}

void TOutputChannelForm::AssignDynamicsModuleControllers(int aWS) {
  if (UsesTouchTurn) return;
  const auto& h = ChannelFormHooks;
  if (!h.AssignSurfaceSwitch || !h.AssignSurfaceRotary) return;
  h.AssignSurfaceSwitch(aWS, kOutSectionCompOn, CompressorFrame->CompOnButton);
  h.AssignSurfaceRotary(aWS, kOutSectionCompThreshold, DynamicsThresholdControl());
  h.AssignSurfaceRotary(aWS, kOutSectionCompGain, DynamicsGainControl());
  h.AssignSurfaceSwitch(aWS, kOutSectionGateOn, GateFrame->GateOnButton);
  h.AssignSurfaceRotary(aWS, kOutSectionGateThreshold, GateThresholdControl());
  GateFrameGateRedIndValueChange(GateFrame->GateRedInd);
  TCompressorFrame* c = CompressorFrame;
  if (c->DynamicsGR1Meter && c->DynamicsGR1Meter->MessageHeader() != 0) {
    CompressorFrameDynamicsGRMeterValueChange(c->DynamicsGR1Meter);
    return;
  }
  for (tVMeter32* m : {c->SurroundLGRMeter, c->SurroundCGRMeter, c->SurroundRGRMeter, c->SurroundSLGRMeter,
                       c->SurroundSRGRMeter, c->SurroundLFEGRMeter})
    if (m && m->MessageHeader() != 0) CompressorFrameDynamicsGRMeterValueChange(m);
}

bool TOutputChannelForm::LightsSection() const {
  if (!Channel || Screen == kOutCentreScreen || !ChannelBanks) return false;
  const tChannelBankRec* bank = ChannelBanks->CurrentBank(Screen);
  return bank && bank->AssignedStrip >= 1 && bank->AssignedStrip <= kBankStrips &&
         bank->ChannelForms[size_t(bank->AssignedStrip - 1)] == this;
}

void TOutputChannelForm::GateFrameGateRedIndValueChange(ui::TObject* Sender) {
  GateFrame->GateRedIndValueChange(Sender);
  if (!LightsSection() || !ChannelFormHooks.SendGateLEDs) return;
  if (GateFrame->IsCompressor()) {
    ChannelFormHooks.SendGateLEDs(Screen, false, 0, 0);
    return;
  }
  ChannelFormHooks.SendGateLEDs(Screen, GateFrame->GateRedInd->Value() == 0, GateFrame->GateYellowInd->Value() * 2,
                                GateFrame->GateGreenInd->Value());
}

void TOutputChannelForm::CompressorFrameDynamicsGRMeterValueChange(ui::TObject* Sender) {
  // The gate's gain reduction has no LEDs of its own.
  if (Sender == GateFrame->DynamicsGR4Meter || !LightsSection() || !ChannelFormHooks.SendGainReductionLEDs) return;
  TCompressorFrame* c = CompressorFrame;
  int value = 0;
  if (c->DynamicsGR1Meter && c->DynamicsGR1Meter->MessageHeader() != 0) {
    value = c->DynamicsGR1Meter->Value();
  } else {
    // The legs' deepest reduction (the smallest meter value) speaks.
    bool any = false;
    for (tVMeter32* m : {c->SurroundLGRMeter, c->SurroundRGRMeter, c->SurroundCGRMeter, c->SurroundSLGRMeter,
                         c->SurroundSRGRMeter, c->SurroundLFEGRMeter})
      if (m && m->MessageHeader() != 0) {
        value = any ? std::min(value, m->Value()) : m->Value();
        any = true;
      }
    if (!any) return;
  }
  ChannelFormHooks.SendGainReductionLEDs(Screen, 1, value);
}

void TOutputChannelForm::RefreshDynamicsAssignment() {
  const auto& h = ChannelFormHooks;
  for (int r = 1; r <= 3; ++r) {
    const uint8_t module = RowModule(AssignedRowIDs[size_t(r)]);
    if (module != mtDynamics && module != mtVorneCompressor && module != mtVorneGate) continue;
    int rot = -1, sw = -1;
    if (!h.RowControlNumbers || !h.RowControlNumbers(r, nStrip, rot, sw) || !h.SurfaceRotary) continue;
    const tIndicator32* held = h.SurfaceRotary(Screen, rot);
    const ui::TComponent* owner = held ? held->Owner() : nullptr;
    if (owner && (owner == this || owner->Owner() == this)) AssignRow(r);
  }
  if (Screen != 0 && nStrip >= 1 && nStrip <= kBankStrips && IsAssignedStrip() &&
      ChannelBanks->CurrentBank(Screen)->ChannelForms[size_t(nStrip - 1)] == this) {
    AssignDynamicsModuleControllers(Screen);
    // The centre's copy of the section changes with it.
    if (AssignedToCentre()) AssignDynamicsModuleControllers(kOutCentreScreen);
  }
  GateFrameGateRedIndValueChange(GateFrame->GateRedInd);
}
