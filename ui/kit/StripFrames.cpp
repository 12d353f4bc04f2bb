#include "ui/kit/StripFrames.h"

#include <algorithm>
#include <cmath>

#include "core/model/ControlID.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModuleTypes.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

// Controllers whose libraries hold the console's pan, input gain and input
// trim laws.
constexpr uint8_t kPanParameter = 35, kGainParameter = 134, kTrimParameter = 1;
constexpr gfx::TColor kPanTrackColour = 4206624;  // red 32, green 48, blue 64
// A gain-reduction copy's single colour change.
constexpr char kGRColourPosition = char(220);
// Frames narrower than this lay their surround meters from the left edge.
constexpr int kNarrowFrame = 87;

const tResponseSeed* SeedOf(uint8_t parameter, uint8_t module) {
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(parameter, module, 0, 0, 1));
  return lib ? lib->ResponseSeed : nullptr;
}

template <class T>
T* Make(ui::TWinControl* frame, const char* name, int l, int t, int w, int h) {
  auto* c = new T(frame);
  c->Name = name;
  c->SetBounds(l, t, w, h);
  c->SetParent(frame);
  return c;
}

tKXLabel32* Label(ui::TWinControl* f, const char* name, const char* caption, int l, int t, int w = 40, int h = 14) {
  auto* c = Make<tKXLabel32>(f, name, l, t, w, h);
  if (caption) c->SetCaption(caption);
  return c;
}

tKXButton32* Button(ui::TWinControl* f, const char* name, int l, int t, int w = 30, int h = 18) {
  auto* b = Make<tKXButton32>(f, name, l, t, w, h);
  b->SetLatching(true);
  b->SetCurveMax(1);
  return b;
}

// A tally button is never seen: it only carries a controller's value.
tKXButton32* Tally(ui::TWinControl* f, const char* name) {
  auto* b = Make<tKXButton32>(f, name, 0, 0, 1, 1);
  b->SetVisible(false);
  b->SetCurveMax(255);
  return b;
}

tVMeter32* Meter(ui::TWinControl* f, const char* name, int l, int t, int w, int h) {
  return Make<tVMeter32>(f, name, l, t, w, h);
}

tVMeter32* CopyMeter(ui::TWinControl* f, tVMeter32* from, const std::string& name, bool gainReduction) {
  auto* m = new tVMeter32(f);
  CopyIndicatorProperties(from, m);
  m->Name = name;
  m->SetColourPositions(gainReduction ? tNumberString(1, kGRColourPosition) : from->ColourPositions());
  m->SetParent(f);
  return m;
}

void SafeTally(tKXButton32* tally, tKXLabel32* label, const gfx::TColor* colour) {
  tally->OnValueChange = [tally, label, colour](ui::TObject*) {
    ShowSafeTally(label, tally->Value(), colour ? *colour : gfx::clBlack);
  };
}

// The bevel that carries a section's background picture; made first, so
// that it lies under every other control of the frame.
void MakeBackground(ui::TWinControl* f, int height) {
  auto* b = Make<tKXBevel32>(f, "BackgroundBevel", 0, 0, 85, height);
  b->SetNumGlyphs(1);
}

void Place(tVMeter32* m, int left) {
  if (m) m->SetLeft(left);
}

}  // namespace

// ---- Buss routing ------------------------------------------------------------------------

TBussRoutingFrame::TBussRoutingFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "BussRoutingFrame";
  SetBounds(0, 0, 85, 200);
  MakeBackground(this, 200);
  Panner = Make<tHSlider32>(this, "Panner", 4, 4, 77, 20);
  PanLabel = Label(this, "PanLabel", "pan", 4, 26);
  PanReadout = Label(this, "PanReadout", nullptr, 44, 26);
  ChannelLabel = Label(this, "ChannelLabel", nullptr, 4, 42, 77);
  MuteButton = Button(this, "MuteButton", 4, 58);
  FaderTotReadout = Label(this, "FaderTotReadout", nullptr, 44, 58);
  BussLabel = Label(this, "BussLabel", "Grp:", 4, 80, 24);
  BussRouteLabel = Label(this, "BussRouteLabel", nullptr, 28, 80, 53);
  ControlGroupsLabel = Label(this, "ControlGroupsLabel", nullptr, 4, 96, 77);
  GangButton = Button(this, "GangButton", 4, 112);
  SafeButton = Button(this, "SafeButton", 44, 112);
  KillButton = Button(this, "KillButton", 4, 132);
  PanPosButton = Button(this, "PanPosButton", 44, 132);
  PanPosButton->SetEnabled(false);
  OutputLabel = Label(this, "OutputLabel", "Dir:", 4, 152, 24);
  DirectRouteLabel = Label(this, "DirectRouteLabel", nullptr, 28, 152, 53);
  DirectButton = Button(this, "DirectButton", 4, 168);
  DirectButton->SetEnabled(false);
  FaderSafeTallyButton = Tally(this, "FaderSafeTallyButton");
  OutputSafeTallyButton = Tally(this, "OutputSafeTallyButton");
  BussSafeTallyButton = Tally(this, "BussSafeTallyButton");
  PanSafeTallyButton = Tally(this, "PanSafeTallyButton");
  LCRBlend = Make<tRotary32>(this, "LCRBlend", 44, 168, 24, 24);
  BussRouteTallyButton = Tally(this, "BussRouteTallyButton");
  CGMuteButton = Button(this, "CGMuteButton", 44, 96);
  LinkButton = Button(this, "LinkButton", 44, 4);
  LinkButton->SetVisible(false);
  MultiMemberBevel = Make<tKXBevel32>(this, "MultiMemberBevel", 2, 40, 81, 18);
  MultiMemberBevel->SetVisible(false);
  MultiMemberBevel->OnValueChange = [this](ui::TObject* s) { MultiMemberBevelValueChange(s); };
  SectionLabel = Label(this, "SectionLabel", nullptr, 4, 184);
  SectionLabel->SetVisible(false);
  HardMuteBevel = Make<tKXBevel32>(this, "HardMuteBevel", 2, 56, 38, 22);

  // Create.
  SetWidth(85);
  if (const tResponseSeed* seed = SeedOf(kPanParameter, mtPanner)) Panner->SetResponseCurve(*seed);
  Panner->SetAutoSize(false);
  Panner->TrackColour = kPanTrackColour;
  Panner->SetGradPositions(tNumberString(1, char(127)));
  Panner->TrackEndMark = 0;
  Panner->SetTrackWidth(4);
  Panner->Mark1Pos = 3;
  Panner->Mark2Pos = 7;
  Panner->FlashPos = 0;
  PanPosButton->SetEnabled(true);
  DirectButton->SetEnabled(true);
  CGMuteButton->TouchRect = {};
  CGMuteButton->UseMouse = false;
  FaderTotReadout->SetColor(Color());
  SafeTally(PanSafeTallyButton, PanLabel, nullptr);
  SafeTally(BussSafeTallyButton, BussLabel, nullptr);
  SafeTally(OutputSafeTallyButton, OutputLabel, nullptr);
}

void TBussRoutingFrame::MultiMemberBevelValueChange(ui::TObject*) {
  const bool on = MultiMemberBevel->Value() != 0;
  MultiMemberBevel->SetVisible(on);
  ChannelLabel->SetBorderColour1(on ? MultiMemberBevel->BorderColour1() : 0);
  ChannelLabel->SetBorderColour2(on ? MultiMemberBevel->BorderColour2() : 0);
}

// ---- Gate --------------------------------------------------------------------------------

TGateFrame::TGateFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "GateFrame";
  SetBounds(0, 0, 85, 90);
  MakeBackground(this, 90);
  GateLabel = Label(this, "GateLabel", "gate", 4, 2);
  GateOnButton = Button(this, "GateOnButton", 48, 2);
  GateThreshold = Make<tRotary32>(this, "GateThreshold", 4, 20, 36, 36);
  GateThreshReadout = Label(this, "GateThreshReadout", nullptr, 4, 60);
  GateRedInd = Make<tKXButton32>(this, "GateRedInd", 48, 24, 10, 8);
  GateYellowInd = Make<tKXButton32>(this, "GateYellowInd", 48, 34, 10, 8);
  GateGreenInd = Make<tKXButton32>(this, "GateGreenInd", 48, 44, 10, 8);
  GateYellowInd->SetNumGlyphs(8);
  DynamicsSafeTallyButton = Tally(this, "DynamicsSafeTallyButton");
  ExtKeyLabel = Label(this, "ExtKeyLabel", nullptr, 4, 74);
  GateModeTallyButton = Tally(this, "GateModeTallyButton");
  SCCompThreshold = Make<tRotary32>(this, "SCCompThreshold", 4, 20, 36, 36);
  SCCompThreshold->SetVisible(false);
  const char* dB[4] = {"0", "6", "12", "18"};
  for (int i = 0; i < 4; ++i) {
    const std::string name = "MeterdBLabel" + std::to_string(i + 1);
    MeterdBLabels[size_t(i)] = Label(this, name.c_str(), dB[i], 64, 20 + i * 10, 16, 10);
    MeterdBLabels[size_t(i)]->SetVisible(false);
  }
  DynamicsGR4Meter = Meter(this, "DynamicsGR4Meter", 56, 20, 6, 40);
  DynamicsGR4Meter->SetVisible(false);
  GRLabel = Label(this, "GRLabel", "GR", 56, 62, 20);
  GRLabel->SetVisible(false);

  // Create.
  GateThreshold->TouchRect = ClientRect();
  SCCompThreshold->TouchRect = GateThreshold->TouchRect;
  for (tKXButton32* lamp : {GateRedInd, GateYellowInd, GateGreenInd}) lamp->SetColor(gfx::clBlack);
  LabelColour = GateLabel->Font.Color;
  GateModeTallyButton->OnValueChange = [this](ui::TObject* s) { GateModeTallyButtonValueChange(s); };
  GateRedInd->OnValueChange = [this](ui::TObject* s) { GateRedIndValueChange(s); };
  SafeTally(DynamicsSafeTallyButton, GateLabel, &LabelColour);
}

void TGateFrame::GateModeTallyButtonValueChange(ui::TObject*) {
  const int mode = GateModeTallyButton->Value();
  const bool gate = mode == 0 || mode == 1;
  GateThreshold->SetVisible(gate);
  for (tKXButton32* lamp : {GateRedInd, GateYellowInd, GateGreenInd}) lamp->SetVisible(gate);
  SCCompThreshold->SetVisible(!gate);
  GRLabel->SetVisible(!gate);
  for (tKXLabel32* l : MeterdBLabels) l->SetVisible(!gate);
  DynamicsGR4Meter->SetVisible(!gate);
  static const char* const kNames[4] = {"gate", "duck", "comp", "exp"};
  if (mode >= 0 && mode <= 3) GateLabel->SetCaption(kNames[mode]);
}

bool TGateFrame::IsCompressor() const { return ModeOutputValue && ModeOutputValue() > 1; }

void TGateFrame::GateRedIndValueChange(ui::TObject*) {
  ShowGateLamps(GateOutputValue ? int(std::lround(GateOutputValue())) : 0);
}

void TGateFrame::ShowGateLamps(int a) {
  a = std::clamp(a, 0, 255);
  GateGreenInd->SetValue(a == 255 ? 1 : 0);
  int yellow;
  if (a >= 254) {
    yellow = 7;
  } else {
    // One step less for every halving the distance from fully open needs.
    int d = 255 - a, halvings = 0;
    while (d > 3) {
      d /= 2;
      ++halvings;
    }
    yellow = std::max(0, 6 - halvings);
  }
  GateYellowInd->SetValue(yellow);
}

void TGateFrame::ClearMeters() {
  GateRedInd->SetValue(1);
  GateYellowInd->SetValue(0);
  GateGreenInd->SetValue(0);
}

// ---- Dynamics ----------------------------------------------------------------------------

TCompressorFrame::TCompressorFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "CompressorFrame";
  SetBounds(0, 0, 85, 120);
  MakeBackground(this, 120);
  CompLabel = Label(this, "CompLabel", "comp", 4, 2);
  CompOnButton = Button(this, "CompOnButton", 48, 2);
  CompThreshold = Make<tRotary32>(this, "CompThreshold", 30, 20, 30, 30);
  CompThreshReadout = Label(this, "CompThreshReadout", nullptr, 30, 52);
  CompGain = Make<tRotary32>(this, "CompGain", 30, 68, 30, 30);
  CompGainReadout = Label(this, "CompGainReadout", nullptr, 30, 100);
  DynamicsGR1Meter = Meter(this, "DynamicsGR1Meter", 19, 20, 6, 80);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "MeterdBLabel" + std::to_string(i + 1);
    MeterdBLabels[size_t(i)] = Label(this, name.c_str(), std::to_string(i * 6).c_str(), 64, 20 + i * 20, 16, 10);
  }
  auto marker = [this](const char* name) {
    auto* s = Make<tVSlider32>(this, name, 26, 20, 4, 80);
    s->SetVisible(false);
    return s;
  };
  CompIndicator = marker("CompIndicator");
  Comp1Indicator = marker("Comp1Indicator");
  Comp2Indicator = marker("Comp2Indicator");
  GateIndicator = marker("GateIndicator");
  CompSCIndicator = marker("CompSCIndicator");
  DesserIndicator = marker("DesserIndicator");
  DynamicsInMeter = Meter(this, "DynamicsInMeter", 9, 20, 6, 80);
  LeftDynamicsInMeter = Meter(this, "LeftDynamicsInMeter", 7, 20, 4, 80);
  RightDynamicsInMeter = Meter(this, "RightDynamicsInMeter", 11, 20, 4, 80);
  SurroundLDynamicsInMeter = Meter(this, "SurroundLDynamicsInMeter", 9, 20, 3, 80);
  SurroundRDynamicsInMeter = Meter(this, "SurroundRDynamicsInMeter", 11, 20, 3, 80);
  SurroundCDynamicsInMeter = Meter(this, "SurroundCDynamicsInMeter", 13, 20, 3, 80);
  SurroundLGRMeter = Meter(this, "SurroundLGRMeter", 19, 20, 3, 80);
  SurroundRGRMeter = Meter(this, "SurroundRGRMeter", 21, 20, 3, 80);
  SurroundCGRMeter = Meter(this, "SurroundCGRMeter", 23, 20, 3, 80);
  for (tVMeter32* m : {LeftDynamicsInMeter, RightDynamicsInMeter, SurroundLDynamicsInMeter, SurroundRDynamicsInMeter,
                       SurroundCDynamicsInMeter, SurroundLGRMeter, SurroundRGRMeter, SurroundCGRMeter})
    m->SetVisible(false);
  DynamicsSafeTallyButton = Tally(this, "DynamicsSafeTallyButton");
  DynamicsMultiTallyButton = Tally(this, "DynamicsMultiTallyButton");
  MultibandLabel = Label(this, "MultibandLabel", "mb", 48, 104, 20);
  MultibandLabel->SetVisible(false);
  DesserThreshold = Make<tRotary32>(this, "DesserThreshold", 30, 20, 30, 30);
  DesserThreshold->SetVisible(false);

  // Create.
  MeterScale = CreateMeterScale(DynamicsInMeter, false);
  SetCompSCIndicator();
  CompThreshold->TouchRect.Left = 0;
  CompThreshold->TouchRect.Top = 0;
  CompGain->TouchRect.Left = 0;
  DesserThreshold->TouchRect = ClientRect();
  // Neighbouring stereo bars meet in the middle.
  LeftDynamicsInMeter->MeterRect.Right += 1;
  RightDynamicsInMeter->MeterRect.Left -= 1;
  LabelColour = CompLabel->Font.Color;
  DynamicsMultiTallyButton->OnValueChange = [this](ui::TObject* s) { DynamicsMultiTallyButtonValueChange(s); };
  SafeTally(DynamicsSafeTallyButton, CompLabel, &LabelColour);
}

void TCompressorFrame::SetCompSCIndicator() {
  for (tVSlider32* s :
       {CompIndicator, Comp1Indicator, Comp2Indicator, GateIndicator, CompSCIndicator, DesserIndicator}) {
    s->SetGradPositions("");
    s->SetTrackWidth(0);
    s->Mark1Pos = 0;
    s->Mark2Pos = 0;
  }
}

std::vector<tVMeter32*> TCompressorFrame::InputMeters() const {
  switch (StereoMode) {
    case 1: return {DynamicsInMeter};
    case 2: return {LeftDynamicsInMeter, RightDynamicsInMeter};
    case 3: return {SurroundLDynamicsInMeter, SurroundCDynamicsInMeter, SurroundRDynamicsInMeter};
    case 4:
      return {SurroundLDynamicsInMeter, SurroundRDynamicsInMeter, SurroundCDynamicsInMeter, SurroundSLDynamicsInMeter};
    case 6:
      return {SurroundLDynamicsInMeter,   SurroundRDynamicsInMeter,  SurroundCDynamicsInMeter,
              SurroundLFEDynamicsInMeter, SurroundSLDynamicsInMeter, SurroundSRDynamicsInMeter};
    default: return {SurroundLDynamicsInMeter, SurroundRDynamicsInMeter, SurroundCDynamicsInMeter};
  }
}

std::vector<tVMeter32*> TCompressorFrame::GRMeters() const {
  switch (StereoMode) {
    case 1:
    case 2: return {DynamicsGR1Meter};
    case 3: return {SurroundLGRMeter, SurroundCGRMeter, SurroundRGRMeter};
    case 4: return {SurroundLGRMeter, SurroundRGRMeter, SurroundCGRMeter, SurroundSLGRMeter};
    case 6:
      return {SurroundLGRMeter, SurroundRGRMeter, SurroundCGRMeter, SurroundLFEGRMeter, SurroundSLGRMeter,
              SurroundSRGRMeter};
    default: return {SurroundLGRMeter, SurroundRGRMeter, SurroundCGRMeter};
  }
}

void TCompressorFrame::SetStereoMode(int Mode) {
  StereoMode = uint8_t(Mode);
  const bool surround = Mode > 2;
  DynamicsInMeter->SetVisible(Mode == 1);
  LeftDynamicsInMeter->SetVisible(Mode == 2);
  RightDynamicsInMeter->SetVisible(Mode == 2);
  DynamicsGR1Meter->SetVisible(!surround);
  for (tVMeter32* m : {SurroundLDynamicsInMeter, SurroundRDynamicsInMeter, SurroundCDynamicsInMeter,
                       SurroundLGRMeter, SurroundRGRMeter, SurroundCGRMeter})
    m->SetVisible(surround);
  if (Mode == 3 || Mode == 4 || Mode == 6) LayOutSurround();
  SetMeterRects();
}

void TCompressorFrame::LayOutSurround() {
  const int o = Width() < kNarrowFrame ? 0 : 9;
  auto row = [this](tVMeter32* centre, const std::string& name, bool gr) {
    return CopyMeter(this, centre, name, gr);
  };
  if (StereoMode == 4 && !SurroundSLDynamicsInMeter) {
    // The designed R meters become the surround ones; new R meters come.
    SurroundSLDynamicsInMeter = SurroundRDynamicsInMeter;
    SurroundRDynamicsInMeter = row(SurroundCDynamicsInMeter, "SurroundR2DynamicsInMeter", false);
    SurroundSLGRMeter = SurroundRGRMeter;
    SurroundRGRMeter = row(SurroundCGRMeter, "SurroundR2GRMeter", true);
  }
  if (StereoMode == 6 && !SurroundSRDynamicsInMeter) {
    SurroundSRDynamicsInMeter = SurroundSLDynamicsInMeter ? SurroundSLDynamicsInMeter : SurroundRDynamicsInMeter;
    if (SurroundRDynamicsInMeter == SurroundSRDynamicsInMeter)
      SurroundRDynamicsInMeter = row(SurroundCDynamicsInMeter, "SurroundR2DynamicsInMeter", false);
    SurroundSLDynamicsInMeter = row(SurroundCDynamicsInMeter, "SurroundSLDynamicsInMeter", false);
    SurroundLFEDynamicsInMeter = row(SurroundCDynamicsInMeter, "SurroundLFEDynamicsInMeter", false);
    SurroundSRGRMeter = SurroundSLGRMeter ? SurroundSLGRMeter : SurroundRGRMeter;
    if (SurroundRGRMeter == SurroundSRGRMeter) SurroundRGRMeter = row(SurroundCGRMeter, "SurroundR2GRMeter", true);
    SurroundSLGRMeter = row(SurroundCGRMeter, "SurroundSLGRMeter", true);
    SurroundLFEGRMeter = row(SurroundCGRMeter, "SurroundLFEGRMeter", true);
  }
  for (tVMeter32* m : InputMeters()) m->SetVisible(true);
  for (tVMeter32* m : GRMeters()) m->SetVisible(true);
  auto lay = [](const std::vector<tVMeter32*>& meters, int first, bool secondTwoOn) {
    int x = first;
    for (size_t i = 0; i < meters.size(); ++i) {
      if (i == 1) x = meters[0]->Left() + 2;
      else if (i > 1) x = meters[i - 1]->Left() + 1;
      Place(meters[i], x);
    }
    (void)secondTwoOn;
  };
  if (StereoMode == 3) {
    lay({SurroundLDynamicsInMeter, SurroundCDynamicsInMeter, SurroundRDynamicsInMeter}, o + 9, true);
    lay({SurroundLGRMeter, SurroundCGRMeter, SurroundRGRMeter}, o + 19, true);
  } else {
    lay(InputMeters(), o + (StereoMode == 6 ? 7 : 9), true);
    lay(GRMeters(), o + 19, true);
  }
  const bool full = StereoMode == 6;
  for (tKXLabel32* l : MeterdBLabels) l->SetVisible(!full);
  if (MeterScale) MeterScale->SetVisible(!full);
}

void TCompressorFrame::SetMeterRects() {
  if (StereoMode == 2) {
    TRect& l = LeftDynamicsInMeter->MeterRect;
    l = LeftDynamicsInMeter->BoundsRect();
    l.Right = l.Left + 2;
    TRect& r = RightDynamicsInMeter->MeterRect;
    r = RightDynamicsInMeter->BoundsRect();
    r.Left = r.Right - 2;
  } else if (StereoMode > 2) {
    for (const auto& meters : {InputMeters(), GRMeters()}) {
      for (size_t i = 0; i < meters.size(); ++i) {
        tVMeter32* m = meters[i];
        if (!m) continue;
        TRect b = m->BoundsRect();
        if (i == 0)
          m->MeterRect = {b.Left, b.Top, b.Left + 1, b.Bottom};
        else if (i + 1 == meters.size())
          m->MeterRect = {b.Right - 1, b.Top, b.Right, b.Bottom};
        else
          m->MeterRect = {b.Left, b.Top + 1, b.Left + 1, b.Bottom - 1};
      }
    }
  }
  CompThreshold->TouchRect = {0, 0, Width(), CompThreshold->Top() + CompThreshold->Height()};
  CompGain->TouchRect = {0, CompGain->Top(), Width(), Height()};
}

void TCompressorFrame::SetMeterStandard(int Standard) {
  MeterStandard = Standard;
  if (MeterScale) MeterScale->SwitchMeterStandard(Standard);
  for (tVMeter32* m : {DynamicsInMeter, LeftDynamicsInMeter, RightDynamicsInMeter, SurroundLDynamicsInMeter,
                       SurroundRDynamicsInMeter, SurroundCDynamicsInMeter, SurroundSLDynamicsInMeter,
                       SurroundSRDynamicsInMeter, SurroundLFEDynamicsInMeter})
    if (m) SetMeterStandardColours(m, Standard);
}

void TCompressorFrame::ClearMeters() {
  for (tVMeter32* m : {DynamicsInMeter, LeftDynamicsInMeter, RightDynamicsInMeter, SurroundLDynamicsInMeter,
                       SurroundRDynamicsInMeter, SurroundCDynamicsInMeter, SurroundSLDynamicsInMeter,
                       SurroundSRDynamicsInMeter, SurroundLFEDynamicsInMeter}) {
    if (!m) continue;
    m->SetValue(0);
    m->SetPeakValue(0);
  }
  // No gain reduction.
  for (tVMeter32* m : {DynamicsGR1Meter, SurroundLGRMeter, SurroundRGRMeter, SurroundCGRMeter, SurroundSLGRMeter,
                       SurroundSRGRMeter, SurroundLFEGRMeter})
    if (m) m->SetValue(255);
}

void TCompressorFrame::DynamicsMultiTallyButtonValueChange(ui::TObject*) {
  const int v = DynamicsMultiTallyButton->Value();
  MultibandLabel->SetVisible(v == 1);
  const bool desser = v == 2;
  DesserThreshold->SetVisible(desser);
  CompThreshold->SetVisible(!desser);
  CompGain->SetVisible(!desser);
  CompGainReadout->SetVisible(!desser);
  CompLabel->SetCaption(desser ? "desser" : "comp");
}

bool TCompressorFrame::IsDesser() const { return DesserThreshold->Visible(); }

// ---- EQ, insert, filters -----------------------------------------------------------------

TEQFrame::TEQFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "EQFrame";
  SetBounds(0, 0, 85, 70);
  MakeBackground(this, 70);
  EQLabel = Label(this, "EQLabel", "eq", 4, 2);
  EQOnButton = Button(this, "EQOnButton", 48, 2);
  EQGraphIndicator = Make<tIndicator32>(this, "EQGraphIndicator", 4, 20, 77, 40);
  EQSafeTallyButton = Tally(this, "EQSafeTallyButton");
  for (int n = 0; n < 4; ++n) {
    const std::string s = std::to_string(n + 1);
    DynamicTallyButtons[size_t(n)] = Tally(this, ("DynamicTallyButton" + s).c_str());
    DynamicTallyButtons[size_t(n)]->OnValueChange = [this](ui::TObject* o) { DynamicTallyButtonValueChange(o); };
    DynEQIndicators[size_t(n)] = Make<tIndicator32>(this, ("DynEQIndicator" + s).c_str(), 4 + n * 10, 62, 8, 6);
    DynEQIndicators[size_t(n)]->SetVisible(false);
    BandOnTallyButtons[size_t(n)] = Tally(this, ("BandOnTallyButton" + s).c_str());
    BandOnTallyButtons[size_t(n)]->SetMessageHeader(uint32_t(n) << 16);
    BandOnTallyButtons[size_t(n)]->OnValueChange = [this](ui::TObject* o) { BandOnTallyButtonValueChange(o); };
  }
  DynamicIndicator = Make<tIndicator32>(this, "DynamicIndicator", 48, 62, 8, 6);
  DynamicIndicator->SetVisible(false);
  DynamicLabel = Label(this, "DynamicLabel", "dyn", 58, 58, 24);
  DynamicLabel->SetVisible(false);
  LabelColour = EQLabel->Font.Color;
  SafeTally(EQSafeTallyButton, EQLabel, &LabelColour);
}

void TEQFrame::DynamicTallyButtonValueChange(ui::TObject*) {
  bool any = false;
  for (tKXButton32* t : DynamicTallyButtons) any |= t->Value() != 0;
  DynamicLabel->SetVisible(any);
  DynamicIndicator->SetVisible(any);
  for (size_t n = 0; n < 4; ++n) SetDynEQIndicator(DynEQIndicators[n], DynamicTallyButtons[n], BandOnTallyButtons[n]);
}

void TEQFrame::BandOnTallyButtonValueChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b) return;
  const uint32_t band = b->MessageHeader() >> 16;
  if (band > 3) return;
  SetDynEQIndicator(DynEQIndicators[band], DynamicTallyButtons[band], BandOnTallyButtons[band]);
}

void TEQFrame::SetDynEQIndicator(tIndicator32* Indicator, tKXButton32* DynamicTally, tKXButton32* BandOnTally) {
  if (!DynamicLabel->Visible()) {
    Indicator->SetVisible(false);
    return;
  }
  Indicator->SetVisible(true);
  Indicator->SetValue(DynamicTally->Value() == 0 ? 0 : BandOnTally->Value() + 1);
}

TInsertFrame::TInsertFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "InsertFrame";
  SetBounds(0, 0, 85, 50);
  MakeBackground(this, 50);
  InsertButton = Button(this, "InsertButton", 48, 2);
  SendRouteLabel = Label(this, "SendRouteLabel", nullptr, 4, 18, 77);
  ReturnRouteLabel = Label(this, "ReturnRouteLabel", nullptr, 4, 32, 77);
  InsertSafeTallyButton = Tally(this, "InsertSafeTallyButton");
  InsertLabel = Label(this, "InsertLabel", "insert A", 4, 2);
  LabelColour = InsertLabel->Font.Color;
  SafeTally(InsertSafeTallyButton, InsertLabel, &LabelColour);
}

TFiltersFrame::TFiltersFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "FiltersFrame";
  SetBounds(0, 0, 85, 60);
  MakeBackground(this, 60);
}

// ---- Input -------------------------------------------------------------------------------

TInputFrame::TInputFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "InputFrame";
  SetBounds(0, 0, 85, 160);
  MakeBackground(this, 160);
  InputRouteLabel = Label(this, "InputRouteLabel", nullptr, 4, 2, 77);
  Phantom48Button = Button(this, "Phantom48Button", 4, 18);
  Phantom48Button->SetCaption("48V");
  InputMeter = Meter(this, "InputMeter", 70, 40, 4, 80);
  RightInputMeter = Meter(this, "RightInputMeter", 76, 40, 4, 80);
  auto knob = [this](const char* name, int l, int t) { return Make<tRotary32>(this, name, l, t, 30, 30); };
  InputGain = knob("InputGain", 4, 40);
  BigInputTrim = knob("BigInputTrim", 36, 40);
  SmallInputTrim = knob("SmallInputTrim", 36, 40);
  InputTubeDrive = knob("InputTubeDrive", 4, 74);
  InputTubeBias = knob("InputTubeBias", 36, 74);
  InputTubeOnButton = Button(this, "InputTubeOnButton", 4, 106);
  InputTubeOnButton->SetEnabled(false);
  InputCoarseDelay = knob("InputCoarseDelay", 4, 124);
  InputFineDelay = knob("InputFineDelay", 36, 124);
  InputDelayOnButton = Button(this, "InputDelayOnButton", 36, 106);
  InputDelayOnButton->SetEnabled(false);
  InputPadChButton = Button(this, "InputPadChButton", 48, 18);
  InputPadChButton->SetCaption("pad");
  PhaseButton = Button(this, "PhaseButton", 10, 140, 24, 16);
  RightPhaseButton = Button(this, "RightPhaseButton", 36, 140, 24, 16);
  PhaseTallyButton = Tally(this, "PhaseTallyButton");
  AltInputButton = Button(this, "AltInputButton", 60, 124, 24, 16);
  AltInputButton->SetCaption("Main|Alt");
  AltInputTallyButton = Tally(this, "AltInputTallyButton");
  GainTrackButton = Button(this, "GainTrackButton", 60, 140, 24, 16);
  NumberLabel = Label(this, "NumberLabel", nullptr, 60, 2, 24);
  InputSafeTallyButton = Tally(this, "InputSafeTallyButton");

  // Create.
  if (const tResponseSeed* seed = SeedOf(kGainParameter, mtInput)) InputGain->SetResponseCurve(*seed);
  if (const tResponseSeed* seed = SeedOf(kTrimParameter, mtInput)) BigInputTrim->SetResponseCurve(*seed);
  InputTubeOnButton->SetEnabled(true);
  InputDelayOnButton->SetEnabled(true);
  MeterScale = CreateMeterScale(InputMeter, true);
  LabelColour = NumberLabel->Font.Color;
  PhaseTallyButton->OnValueChange = [this](ui::TObject* s) { PhaseTallyButtonValueChange(s); };
  const gfx::TColor* colour = &LabelColour;
  InputSafeTallyButton->OnValueChange = [this, colour](ui::TObject*) {
    ShowSafeTally(NumberLabel, InputSafeTallyButton->Value(), *colour);
    ShowSafeTally(InputRouteLabel, InputSafeTallyButton->Value(), *colour);
  };
}

void TInputFrame::SetStereoMode(int Mode) {
  const bool mono = Mode == 1;
  RightInputMeter->SetVisible(!mono);
  RightPhaseButton->SetVisible(!mono);
  if (MeterScale) MeterScale->SetVisible(mono);
  AltInputButton->SetVisible(mono);
  PhaseButton->SetLeft(mono ? 10 : 5);
  if (!mono) PhaseTallyButtonValueChange(PhaseTallyButton);
}

void TInputFrame::PhaseTallyButtonValueChange(ui::TObject*) {
  const int v = PhaseTallyButton->Value();
  if (RightPhaseButton->Visible()) {
    RightPhaseButton->SetValue(v == 1 || v == 3 ? 1 : 0);
    PhaseButton->SetValue(v == 2 || v == 3 ? 1 : 0);
  } else {
    PhaseButton->SetValue(v);
  }
}

void TInputFrame::SetMeterStandard(int Standard) {
  if (MeterScale) MeterScale->SwitchMeterStandard(Standard);
  SetMeterStandardColours(InputMeter, Standard);
  SetMeterStandardColours(RightInputMeter, Standard);
}
