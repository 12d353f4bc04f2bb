#include "screens/strips/InputChannelForm.h"

#include "core/model/Channel.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"

namespace {

template <class F>
F* Section(TInputChannelForm* form, const char* name, int top, int height, int width = TInputChannelForm::kWidth) {
  auto* f = new F(form);
  f->Name = name;
  f->SetBounds(0, top, width, height);
  f->SetParent(form);
  return f;
}

// The controllers the sections show, by control name: module, parameter,
// band (255: the section's own band).
struct tBinding {
  const char* Name;
  uint8_t Module, Parameter, Band;
};
constexpr uint8_t kOwnBand = 255;

constexpr tBinding kInputBindings[] = {
    {"InputRouteLabel", 1, 0, 0},      {"InputGain", 1, 134, 0},        {"BigInputTrim", 1, 1, 0},
    {"SmallInputTrim", 1, 1, 0},       {"TrimReadout", 1, 1, 0},        {"PhaseTallyButton", 1, 2, 0},
    {"AltInputButton", 1, 14, 0},      {"AltInputTallyButton", 1, 14, 0}, {"GainTrackButton", 1, 20, 0},
    {"Phantom48Button", 1, 131, 0},    {"InputPadChButton", 1, 137, 0}, {"InputTubeBias", 1, 17, 0},
    {"InputTubeDrive", 1, 18, 0},      {"InputTubeOnButton", 1, 19, 0}, {"InputMeter", 1, 48, 0},
    {"RightInputMeter", 1, 52, 0},     {"InputDelayOnButton", 9, 7, 0}, {"InputCoarseDelay", 9, 8, 0},
    {"InputFineDelay", 9, 23, 0},      {"InputSafeTallyButton", 12, 241, 0},
};
constexpr tBinding kFilterBindings[] = {
    {"HiFilterButton", 7, 3, 0}, {"HiFilterFreq", 7, 5, 0}, {"HiFilterReadout", 7, 5, 0},
    {"LoFilterButton", 7, 3, 1}, {"LoFilterFreq", 7, 5, 1}, {"LoFilterReadout", 7, 5, 1},
};
constexpr tBinding kInsertBindings[] = {
    {"InsertButton", 8, 2, kOwnBand}, {"SendRouteLabel", 8, 254, kOwnBand}, {"ReturnRouteLabel", 8, 0, kOwnBand},
    {"InsertSafeTallyButton", 12, 248, 0},
};
constexpr tBinding kEQBindings[] = {
    {"EQOnButton", 4, 2, 0}, {"EQSafeTallyButton", 12, 244, 0},
};
constexpr tBinding kCompressorBindings[] = {
    {"CompOnButton", 5, 2, 0},       {"CompThreshold", 5, 57, 0},        {"CompThreshReadout", 5, 57, 0},
    {"CompGain", 5, 56, 0},          {"CompGainReadout", 5, 56, 0},      {"DynamicsGR1Meter", 5, 12, 0},
    {"CompIndicator", 5, 14, 0},     {"DynamicsInMeter", 5, 48, 0},      {"LeftDynamicsInMeter", 5, 48, 0},
    {"RightDynamicsInMeter", 5, 52, 0}, {"SurroundLDynamicsInMeter", 5, 48, 0}, {"SurroundCDynamicsInMeter", 5, 50, 0},
    {"SurroundRDynamicsInMeter", 5, 52, 0}, {"DynamicsMultiTallyButton", 5, 58, 0}, {"DesserThreshold", 5, 57, 0},
    {"DesserIndicator", 5, 14, 2},   {"Comp1Indicator", 5, 14, 1},       {"Comp2Indicator", 5, 14, 0},
    {"DynamicsSafeTallyButton", 12, 245, 0},
};
constexpr tBinding kGateBindings[] = {
    {"GateOnButton", 5, 2, 3},     {"GateThreshold", 5, 14, 3},      {"GateThreshReadout", 5, 14, 3},
    {"SCCompThreshold", 5, 14, 3}, {"GateRedInd", 5, 13, 3},         {"GateModeTallyButton", 5, 11, 3},
    {"DynamicsGR4Meter", 5, 12, 3}, {"ExtKeyLabel", 5, 55, 0},       {"DynamicsSafeTallyButton", 12, 245, 0},
};
constexpr tBinding kRoutingBindings[] = {
    {"ChannelLabel", 1, 255, 0},        {"MuteButton", 12, 34, 0},          {"FaderTotReadout", 12, 8, 0},
    {"ControlGroupsLabel", 12, 27, 0},  {"CGMuteButton", 12, 28, 0},        {"GangButton", 12, 5, 0},
    {"SafeButton", 12, 240, 0},         {"KillButton", 12, 2, 0},           {"LinkButton", 12, 12, 0},
    {"Panner", 13, 35, 0},              {"PanReadout", 13, 35, 0},          {"LCRBlend", 13, 7, 0},
    {"PanPosButton", 13, 20, 0},        {"DirectRouteLabel", 14, 254, 0},   {"DirectButton", 14, 61, 0},
    {"BussRouteLabel", 3, 10, 0},       {"BussRouteTallyButton", 3, 10, 0}, {"BussSafeTallyButton", 12, 243, 0},
    {"FaderSafeTallyButton", 12, 246, 0}, {"PanSafeTallyButton", 12, 247, 0}, {"OutputSafeTallyButton", 12, 249, 0},
};
constexpr tBinding kFaderBindings[] = {
    {"Fader", 12, 33, 0},         {"MuteButton1", 12, 29, 0},         {"LCDButton", 12, 3, 0},
    {"RedInd", 12, 18, 0},        {"GreenInd", 12, 19, 0},            {"StatusLabel", 12, 253, 0},
    {"AuxToMastersButton", 12, 16, 0}, {"AlternateSoloButton", 12, 228, 0}, {"InputMeter", 1, 48, 0},
};

bool IsReadout(const tIndicator32* c) {
  const std::string& n = c->Name;
  return dynamic_cast<const tKXLabel32*>(c) && c->MessageHeader() != 0 && n.size() > 7 &&
         n.compare(n.size() - 7, 7, "Readout") == 0;
}

template <size_t N>
void Bind(ui::TComponent* Frame, const tBinding (&Table)[N], uint8_t OwnBand = 0) {
  for (const tBinding& b : Table)
    if (auto* c = dynamic_cast<tIndicator32*>(Frame->FindComponent(b.Name)))
      c->SetMessageHeader(StripHeader(b.Parameter, b.Module, b.Band == kOwnBand ? OwnBand : b.Band));
}

}  // namespace

TInputChannelForm::TInputChannelForm(ui::TComponent* Owner, int aScreen) : TChannelForm(Owner, nullptr, aScreen) {
  Name = "InputChannelForm";
  SetBounds(0, 0, kWidth, kHeight);
  InputFrame = Section<TInputFrame>(this, "InputFrame", 0, 85);
  ChannelMeterFrame = Section<TChannelMeterFrame>(this, "ChannelMeterFrame", 0, 137);
  ChannelMeterFrame->SetVisible(false);
  FiltersFrame = Section<TFiltersFrame>(this, "FiltersFrame", 85, 52);
  InsertAFrame = Section<TInsertFrame>(this, "InsertAFrame", 137, 27);
  EQFrame = Section<TEQFrame>(this, "EQFrame", 164, 76);
  CompressorFrame = Section<TCompressorFrame>(this, "CompressorFrame", 240, 71);
  GateFrame = Section<TGateFrame>(this, "GateFrame", 311, 47);
  InsertBFrame = Section<TInsertFrame>(this, "InsertBFrame", 358, 27);
  InsertBFrame->InsertLabel->SetCaption("insert B");
  BussRoutingFrame = Section<TBussRoutingFrame>(this, "BussRoutingFrame", 637, 132);
  FaderMuteFrame = Section<TFaderMuteFrame>(this, "FaderMuteFrame", 769, 338);
  Bind(InputFrame, kInputBindings);
  Bind(FiltersFrame, kFilterBindings);
  Bind(InsertAFrame, kInsertBindings, 0);
  Bind(InsertBFrame, kInsertBindings, 1);
  Bind(EQFrame, kEQBindings);
  for (uint8_t b = 0; b < 4; ++b) {
    if (tKXButton32* t = EQFrame->BandOnTallyButtons[b]) t->SetMessageHeader(StripHeader(3, 4, b));
    if (tKXButton32* t = EQFrame->DynamicTallyButtons[b]) t->SetMessageHeader(StripHeader(125, 4, b));
  }
  Bind(CompressorFrame, kCompressorBindings);
  Bind(GateFrame, kGateBindings);
  Bind(BussRoutingFrame, kRoutingBindings);
  Bind(FaderMuteFrame, kFaderBindings);
  MainFaderFrame = FaderMuteFrame;
  ChannelLabel = BussRoutingFrame->ChannelLabel;
  WireChanges(this);
  AssignMouseHandlerAndVisualProperties(this);
  ui::NotifyLoaded(this);
}

void TInputChannelForm::WireChanges(ui::TComponent* Container) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c)) {
      if (ind->MessageHeader() != 0 && !ind->OnChange)
        ind->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
      // Readouts show their controller's value as text.
      if (IsReadout(ind) && !ind->OnValueChange)
        ind->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
    } else if (dynamic_cast<ui::TFrame*>(c)) {
      WireChanges(c);
    }
  }
}

int TInputChannelForm::ShownStereoMode() const {
  if (!Channel) return 1;
  if (auto* ch = dynamic_cast<tChannel*>(Channel)) {
    if ((ch->ID() >> 8) == 18) {
      tChannel* top = ch->GetMultiMember(ch->DataRec.OnTopIndex);
      return top && top != ch ? top->StereoMode() : 1;
    }
    return ch->StereoMode() ? ch->StereoMode() : 1;
  }
  return Channel->ChannelStereoMode();
}

void TInputChannelForm::SetChannel(tConsoleList* aChannel) {
  if (auto* ch = dynamic_cast<tChannel*>(aChannel)) CopyToFolded = (ch->ID() >> 8) == 18;
  TChannelForm::SetChannel(aChannel);
  if (!Channel) return;
  SetStereoMode();
  // A readout whose raw value the binding left as it was still shows the
  // new channel's text.
  const bool active = ReadoutsActive;
  ReadoutsActive = false;
  RefreshReadouts(this);
  ReadoutsActive = active;
}

void TInputChannelForm::RefreshReadouts(ui::TComponent* Container) {
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c)) {
      if (IsReadout(ind)) ReadoutValueChange(ind);
    } else if (dynamic_cast<ui::TFrame*>(c)) {
      RefreshReadouts(c);
    }
  }
}

void TInputChannelForm::SetStereoMode() {
  const int m = ShownStereoMode();
  uint32_t meters = StripHeader(48, 1);
  if (auto* ch = dynamic_cast<tChannel*>(Channel); ch && ch->DataRec.BridgeMeterID) meters = ch->DataRec.BridgeMeterID;
  ChannelMeterFrame->PositionMeters(this, m, m, meters, true);
  InputFrame->SetStereoMode(m);
  CompressorFrame->SetStereoMode(m);
  FaderMuteFrame->SetStereoMode(m);
  // Meters made for a wider channel copy the input meter, binding and all;
  // each is bound afresh to its own leg.
  for (tVMeter32* meter : FaderMuteFrame->Meters)
    if (meter) ReconnectControl(meter, meter->MessageHeader());
}

void TInputChannelForm::DisplayChannelMeterFrame(bool IsVisible) {
  ChannelMetersVisible = IsVisible;
  // The frames are transparent: the sections under the meter section are
  // hidden rather than covered.
  ChannelMeterFrame->SetVisible(IsVisible);
  InputFrame->SetVisible(!IsVisible);
  FiltersFrame->SetVisible(!IsVisible);
}
