/*
 * Builds the strip sections of the Vorne processing view and ties their controls to parameters.
 * Constructors create controls under fixed names, in part on top of the ordinary filter, EQ,
 * compressor and gate frames, and BindVorneFrame then finds them by those names and sets their
 * message headers. Hidden tally buttons receive parameters that have no visible control of their
 * own; their change handlers recolour, recaption or swap the visible ones. A name therefore has to
 * agree between constructor and binding table. ProcessingViewKeyPressed handles the two keys that
 * change the view.
 */
#include "screens/strips/VorneFrames.h"

#include <string>

#include "core/model/ModuleTypes.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

// The frame becomes both owner and parent. Ownership and the name are what let FindComponent reach
// the control when VorneBind looks for it.
template <class T>
T* VorneMake(ui::TWinControl* Frame, const char* Name, int Left, int Top, int Width, int Height) {
  auto* c = new T(Frame);
  c->Name = Name;
  c->SetBounds(Left, Top, Width, Height);
  c->SetParent(Frame);
  return c;
}

// A null caption leaves the label without fixed text; the readouts use this, as their text comes
// with their value.
tKXLabel32* VorneLabel(ui::TWinControl* Frame, const char* Name, const char* Caption, int Left, int Top, int Width,
                       int Height = 12) {
  auto* l = VorneMake<tKXLabel32>(Frame, Name, Left, Top, Width, Height);
  if (Caption) l->SetCaption(Caption);
  return l;
}

// Latching with a curve maximum of 1: the key holds 0 or 1 between presses.
tKXButton32* VorneButton(ui::TWinControl* Frame, const char* Name, const char* Caption, int Left, int Top, int Width,
                         int Height = 14) {
  auto* b = VorneMake<tKXButton32>(Frame, Name, Left, Top, Width, Height);
  b->SetLatching(true);
  b->SetCurveMax(1);
  if (Caption) b->SetCaption(Caption);
  return b;
}

// An invisible 1 x 1 button that serves as a receiver: bound to a parameter, it passes changes to
// its OnValueChange handler. The maximum of 255 lets it hold type numbers, not just on and off.
tKXButton32* VorneTally(ui::TWinControl* Frame, const char* Name) {
  auto* b = VorneMake<tKXButton32>(Frame, Name, 0, 0, 1, 1);
  b->SetVisible(false);
  b->SetCurveMax(255);
  return b;
}

tKXBevel32* VorneBackground(ui::TWinControl* Frame, const char* Name, int Height) {
  auto* b = VorneMake<tKXBevel32>(Frame, Name, 0, 0, 85, Height);
  b->SetNumGlyphs(1);
  return b;
}

// A control that the Pellark section has no use for: out of sight, out of
// reach and bound to nothing.
void Retire(tIndicator32* c) {
  if (!c) return;
  c->SetVisible(false);
  c->SetEnabled(false);
  c->SetMessageHeader(0);
}

constexpr gfx::TColor kWhite = 0xFFFFFF, kRed = 0x0000FF, kSilver = 0xC0C0C0;
// Red is in the lowest byte, as in kRed. Parts have to be 0 to 255, since nothing is masked: (170,
// 0, 60) gives 0x3C00AA.
constexpr gfx::TColor VorneRgb(int R, int G, int B) { return gfx::TColor(R | G << 8 | B << 16); }

constexpr uint8_t kPre = mtVornePreAmp, kFilt = mtVorneFilters, kEQ = mtVorneEQ, kComp = mtVorneCompressor,
                  kGate = mtVorneGate;

// Each entry gives control name, module, parameter and band. Several controls may share a
// parameter, such as a knob and its readout.
constexpr tVorneBinding kVornePreAmpBindings[] = {
    {"PreAmpOnButton", kPre, 2, 0}, {"PreAmpTypeTallyButton", kPre, 59, 0}, {"PreAmpSafeTallyButton", kPre, 241, 0}};
// The high filter is band 0 and the low filter band 1, the reverse of their order on the frame.
constexpr tVorneBinding kVorneFiltersBindings[] = {
    {"HiFilterButton", kFilt, 3, 0}, {"HiFilterFreq", kFilt, 5, 0}, {"HiFilterReadout", kFilt, 5, 0},
    {"LoFilterButton", kFilt, 3, 1}, {"LoFilterFreq", kFilt, 5, 1}, {"LoFilterReadout", kFilt, 5, 1}};
constexpr tVorneBinding kVorneEQBindings[] = {{"EQOnButton", kEQ, 2, 0}, {"EQSafeTallyButton", kEQ, 244, 0}};
// Threshold and limiter controls are both bound throughout, to different parameters (14 and 65 for
// the left knob); the mode handler changes just which of them is visible. The left and the single
// input meter share parameter 48, the right one has 52.
constexpr tVorneBinding kVorneCompressorBindings[] = {
    {"CompOnButton", kComp, 2, 0},          {"CompThreshold", kComp, 14, 0},
    {"CompThreshReadout", kComp, 14, 0},    {"CompIndicator", kComp, 14, 0},
    {"CompGain", kComp, 9, 0},              {"CompGainReadout", kComp, 9, 0},
    {"DynamicsInMeter", kComp, 48, 0},      {"LeftDynamicsInMeter", kComp, 48, 0},
    {"RightDynamicsInMeter", kComp, 52, 0}, {"DynamicsGR1Meter", kComp, 12, 0},
    {"DynamicsSafeTallyButton", kComp, 245, 0}, {"GateIndicator", kGate, 14, 0},
    {"Comp1Indicator", kComp, 65, 0},       {"DynamicsModeTallyButton", kComp, 11, 0},
    {"LimiterInputGain", kComp, 65, 0},     {"LimiterInputGainReadout", kComp, 65, 0},
    {"LimiterOutputGain", kComp, 77, 0},    {"LimiterOutputGainReadout", kComp, 77, 0}};
// Not all of these belong to the gate module: the safe tally listens to the compressor's, and the
// position button works on the pre-amp's.
constexpr tVorneBinding kVorneGateBindings[] = {
    {"GateOnButton", kGate, 2, 0},      {"GateThreshold", kGate, 14, 0},        {"GateThreshReadout", kGate, 14, 0},
    {"GateRedInd", kGate, 13, 0},       {"DynamicsSafeTallyButton", kComp, 245, 0}, {"ExtKeyLabel", kGate, 55, 0},
    {"GateModeTallyButton", kGate, 11, 0}, {"VornePositionButton", kPre, 225, 0}};

// The table's length is deduced from the array. A name that is not found, or is no tIndicator32,
// is passed over silently, so a renamed control simply stays unbound. Controls of the frame that
// are not in the table keep the header they have.
template <size_t N>
void VorneBind(ui::TFrame* Frame, const tVorneBinding (&Table)[N]) {
  for (const tVorneBinding& b : Table)
    if (auto* c = dynamic_cast<tIndicator32*>(Frame->FindComponent(b.Name)))
      c->SetMessageHeader(StripHeader(b.Parameter, b.Module, b.Band));
}

}  // namespace

// The table is chosen by the frame's Name, so the names set in the constructors must stay as they
// are. Null or a frame with another name, such as the view switch, is left alone.
void BindVorneFrame(ui::TFrame* Frame) {
  if (!Frame) return;
  const std::string& n = Frame->Name;
  if (n == "VornePreAmpFrame") VorneBind(Frame, kVornePreAmpBindings);
  if (n == "VorneFiltersFrame") VorneBind(Frame, kVorneFiltersBindings);
  if (n == "VorneEQFrame") VorneBind(Frame, kVorneEQBindings);
  if (n == "VorneCompressorFrame") VorneBind(Frame, kVorneCompressorBindings);
  if (n == "VorneGateFrame") VorneBind(Frame, kVorneGateBindings);
}

// ---- View switch ----

TVorneViewFrame::TVorneViewFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "VorneViewFrame";
  SetBounds(0, 0, 85, kHeight);
  VorneViewBackgroundBevel = VorneBackground(this, "VorneViewBackgroundBevel", kHeight);
  MVProcViewButton = VorneButton(this, "MVProcViewButton", "MV", 2, 6, 39, 18);
  VorneProcViewButton = VorneButton(this, "VorneProcViewButton", "Pellark", 44, 6, 39, 18);
  MVProcActiveLabel = VorneLabel(this, "MVProcActiveLabel", "active", 2, 27, 39);
  VorneProcActiveLabel = VorneLabel(this, "VorneProcActiveLabel", "active", 44, 27, 39);
  for (tKXLabel32* l : {MVProcActiveLabel, VorneProcActiveLabel}) {
    l->SetAlignment(ui::TAlignment::taCenter);
    l->SetVisible(false);
  }
  // The two halves of the switch touch side by side over its full height.
  MVProcViewButton->TouchRect = gfx::TRect{0, 0, 42, MVProcViewButton->Height()};
  VorneProcViewButton->TouchRect = gfx::TRect{43, 0, 43 + VorneProcViewButton->Width(), VorneProcViewButton->Height()};
}

// ---- Pre-amp ----

TVornePreAmpFrame::TVornePreAmpFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "VornePreAmpFrame";
  SetBounds(0, 0, 85, kHeight);
  BackgroundBevel = VorneBackground(this, "BackgroundBevel", kHeight);
  TubeLabel = VorneLabel(this, "TubeLabel", "tube", 2, 7, 46);
  PreAmpOnButton = VorneButton(this, "PreAmpOnButton", "on", 50, 6, 33);
  PreAmpTypeTallyButton = VorneTally(this, "PreAmpTypeTallyButton");
  PreAmpSafeTallyButton = VorneTally(this, "PreAmpSafeTallyButton");
  // Attached after TubeLabel exists, because both handlers write to it.
  PreAmpTypeTallyButton->OnValueChange = [this](ui::TObject* s) { PreAmpTypeTallyButtonValueChange(s); };
  PreAmpSafeTallyButton->OnValueChange = [this](ui::TObject* s) { PreAmpSafeTallyButtonValueChange(s); };
  TubeLabel->Font.Color = kWhite;
}

// The label doubles as the safe lamp, red while the tally is not 0. The colour is set directly on
// the font, hence the explicit Invalidate.
void TVornePreAmpFrame::PreAmpSafeTallyButtonValueChange(ui::TObject*) {
  TubeLabel->Font.Color = PreAmpSafeTallyButton->Value() != 0 ? kRed : kWhite;
  TubeLabel->Invalidate();
}

// Type 0 reads "modeller", any other type "tube".
void TVornePreAmpFrame::PreAmpTypeTallyButtonValueChange(ui::TObject*) {
  TubeLabel->SetCaption(PreAmpTypeTallyButton->Value() != 0 ? "tube" : "modeller");
}

// ---- Filters ----

TVorneFiltersFrame::TVorneFiltersFrame(ui::TComponent* Owner) : TFiltersFrame(Owner, false) {
  Name = "VorneFiltersFrame";
  SetBounds(0, 0, 85, kHeight);
  // The base frame made its background for its own height, so it is looked up by name and fitted
  // to this one.
  if (auto* bevel = dynamic_cast<tKXBevel32*>(FindComponent("BackgroundBevel"))) bevel->SetBounds(0, 0, 85, kHeight);
  // The low cut on the first row, the high cut on the second.
  LoFilterButton = VorneButton(this, "LoFilterButton", "lo", 2, 4, 22);
  LoFilterFreq = VorneMake<tRotary32>(this, "LoFilterFreq", 26, 2, 20, 20);
  LoFilterReadout = VorneLabel(this, "LoFilterReadout", nullptr, 47, 5, 22);
  LoFilterReadoutLabel = VorneLabel(this, "LoFilterReadoutLabel", "Hz", 69, 5, 15);
  HiFilterButton = VorneButton(this, "HiFilterButton", "hi", 2, 30, 22);
  HiFilterFreq = VorneMake<tRotary32>(this, "HiFilterFreq", 26, 28, 20, 20);
  HiFilterReadout = VorneLabel(this, "HiFilterReadout", nullptr, 47, 31, 22);
  HiFilterReadoutLabel = VorneLabel(this, "HiFilterReadoutLabel", "kHz", 69, 31, 15);
  for (tRotary32* r : {LoFilterFreq, HiFilterFreq}) {
    // Stretches the knob's touch area to the left edge of the frame, across the lo or hi key
    // beside it.
    r->TouchRect.Left = 0;
    r->SetNumGlyphs(2);  // the mark while assigned or on an encoder
  }
  // A frequency and its unit share the row right of the knob.
  for (tKXLabel32* l : {LoFilterReadout, LoFilterReadoutLabel, HiFilterReadout, HiFilterReadoutLabel}) FitCaption(l);
}

// ---- EQ ----

TVorneEQFrame::TVorneEQFrame(ui::TComponent* Owner) : TEQFrame(Owner) {
  Name = "VorneEQFrame";
  // The Pellark EQ has no dynamic bands and no band switches.
  for (size_t n = 0; n < 4; ++n) {
    Retire(DynamicTallyButtons[n]);
    Retire(BandOnTallyButtons[n]);
  }
}

// ---- Compressor ----

TVorneCompressorFrame::TVorneCompressorFrame(ui::TComponent* Owner) : TCompressorFrame(Owner) {
  Name = "VorneCompressorFrame";
  DynamicsModeBevel = VorneMake<tKXBevel32>(this, "DynamicsModeBevel", 33, 3, 14, 10);
  DynamicsModeTallyButton = VorneTally(this, "DynamicsModeTallyButton");
  CompThreshLabel = VorneLabel(this, "CompThreshLabel", "thresh", 55, 33, 30, 9);
  CompThreshLabel->Font.Size = 6;
  CompThreshLabel->SetBorderSize(0);
  CompThreshLabel->SetAlignment(ui::TAlignment::taRightJustify);
  // Makes a hidden twin exactly over an existing knob. The touch area is copied as well, so a
  // finger finds either knob in the same place once the mode handler swaps them.
  auto knob = [this](const char* name, tRotary32* like) {
    auto* r = VorneMake<tRotary32>(this, name, like->Left(), like->Top(), like->Width(), like->Height());
    r->TouchRect = like->TouchRect;
    r->SetVisible(false);
    return r;
  };
  // The input gain takes the threshold's place and the output gain that of the compressor gain;
  // their readouts below follow the same pairing.
  LimiterInputGain = knob("LimiterInputGain", CompThreshold);
  LimiterOutputGain = knob("LimiterOutputGain", CompGain);
  auto readout = [this](const char* name, tKXLabel32* like) {
    auto* l = VorneLabel(this, name, nullptr, like->Left(), like->Top(), like->Width(), like->Height());
    l->SetVisible(false);
    return l;
  };
  LimiterInputGainReadout = readout("LimiterInputGainReadout", CompThreshReadout);
  LimiterOutputGainReadout = readout("LimiterOutputGainReadout", CompGainReadout);
  if (MeterScale) MeterScale->Font.Color = kSilver;
  // What the Pellark compressor does not have.
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{Comp2Indicator, CompSCIndicator, DesserIndicator,
                                                              DesserThreshold, DynamicsMultiTallyButton, MultibandLabel})
    Retire(c);
  DynamicsModeTallyButton->OnValueChange = [this](ui::TObject* s) { DynamicsModeTallyButtonValueChange(s); };
  // Called once by hand, since no value has arrived yet: it brings visibility, caption and bevel
  // colour into line with the tally's starting value.
  DynamicsModeTallyButtonValueChange(DynamicsModeTallyButton);
}

// Colour of the mode bevel for a compressor type. Types not listed, such as 1 and 2, give 0, which
// is black; type 4 gives 0x8C8A00.
gfx::TColor TVorneCompressorFrame::TypeColour(int Type) {
  switch (Type) {
    case 0: return VorneRgb(103, 103, 167);
    case 3: return VorneRgb(170, 0, 60);
    case 4: return VorneRgb(0, 138, 140);
    case 5: return VorneRgb(128, 72, 127);
    default: return 0;
  }
}

// Type 4 is the limiter. The two groups below get opposite visibility, so each pair of twins shows
// one control at a time; a control added to one group needs its counterpart in the other. The
// label over the left knob is shared and just changes its words.
void TVorneCompressorFrame::DynamicsModeTallyButtonValueChange(ui::TObject*) {
  const int type = DynamicsModeTallyButton->Value();
  const bool limiter = type == 4;
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{CompThreshold, CompGain, CompIndicator,
                                                              CompThreshReadout, CompGainReadout})
    c->SetVisible(!limiter);
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{LimiterInputGain, LimiterOutputGain, Comp1Indicator,
                                                              LimiterInputGainReadout, LimiterOutputGainReadout})
    c->SetVisible(limiter);
  CompThreshLabel->SetCaption(limiter ? "in gain" : "thresh");
  DynamicsModeBevel->SetColor(TypeColour(type));
  DynamicsModeBevel->Invalidate();
}

// ---- Gate ----

TVorneGateFrame::TVorneGateFrame(ui::TComponent* Owner) : TGateFrame(Owner) {
  Name = "VorneGateFrame";
  SetBounds(0, 0, 85, kHeight);
  if (auto* bevel = dynamic_cast<tKXBevel32*>(FindComponent("BackgroundBevel"))) bevel->SetBounds(0, 0, 85, kHeight);
  VornePositionButton = VorneMake<tKXButton32>(this, "VornePositionButton", 2, 50, 81, 20);
  // One caption per value, 0 to 5, separated by bars, so the number of captions and the curve
  // maximum of 5 must change together. Values 1 and 2 read the same; the starting value 4 shows
  // "pre-EQ/dyn".
  VornePositionButton->SetCaption("post-fader|pre-fader|pre-fader|mid-EQ/dyn|pre-EQ/dyn|pre-proc");
  VornePositionButton->ValueAltersText = true;
  VornePositionButton->SetCurveMax(5);
  VornePositionButton->SetValue(4);
  // The threshold's touch ends just above the position button.
  GateThreshold->TouchRect.Bottom = VornePositionButton->Top() - 2;
  Retire(SCCompThreshold);
}

// VorneKey tells which of the two keys was pressed. A key for the view not showing switches the
// view and does nothing else. A key for the view already showing is latching and may have gone off
// with the press, so it is set to 1 again, and the press then serves as a manual assignment of the
// strip.
void ProcessingViewKeyPressed(TChannelForm& Strip, TVorneViewFrame* Frame, bool VorneKey) {
  if (!Frame) return;
  if (Strip.ViewingVorne != VorneKey) {
    Strip.CallSwitchProcessingView(VorneKey);
    return;
  }
  (VorneKey ? Frame->VorneProcViewButton : Frame->MVProcViewButton)->SetValue(1);
  Strip.ManualAssignment();
}
