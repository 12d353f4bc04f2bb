/*
 * Builds the sections of a channel strip as frames 85 pixels wide. Each constructor makes its
 * child controls at fixed pixel places, background first, then sets touch areas, curves and
 * handlers where the section needs them. Hidden tally buttons bring controller values in, and
 * their change handlers turn these into captions, colours and the choice of which overlapping
 * controls show. In the sections with input meters SetStereoMode picks the bars; the compressor's
 * also makes extra surround meters when first needed, and sets the drawing rectangles only after
 * the meters have been moved. Handlers keep pointers to controls and frame members, so the order
 * of creation matters.
 */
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
#include "ui/kit/NewControl.h"

namespace {

// Controllers whose libraries hold the console's pan, input gain and input
// trim laws.
constexpr uint8_t kPanParameter = 35, kGainParameter = 134, kTrimParameter = 1;
// Blue is the highest byte: 64 * 65536 + 48 * 256 + 32 = 4206624.
constexpr gfx::TColor kPanTrackColour = 4206624;  // red 32, green 48, blue 64
// A gain-reduction copy's single colour change.
constexpr char kGRColourPosition = char(220);
// Frames narrower than this lay their surround meters from the left edge.
constexpr int kNarrowFrame = 87;

// Null when the library has no such controller or the controller has no seed; callers then leave
// the knob with the curve it already has. The seed still belongs to the library.
const tResponseSeed* SeedOf(uint8_t parameter, uint8_t module) {
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(parameter, module, 0, 0, 1));
  return lib ? lib->ResponseSeed : nullptr;
}

// A dynamics knob turns its controller through the range the controller
// has: without the curve a knob's step would be a whole decibel from the
// bottom of the knob, and the all-band controls would push their bands
// past their range.
// The compressor's controllers are the dynamics module's first library,
// the gate's its second.
enum class tDynamicsLibrary { Compressor, Gate };
// Searches the library's controllers in order and takes the first that has both the wanted ID and
// a seed; an entry with the right ID but no seed is passed over. Without a match, or without the
// library, the knob's curve is left alone.
void DynamicsCurve(tRotary32* knob, uint8_t parameter, tDynamicsLibrary kind) {
  constexpr int kDynamicsModule = 5;
  // The enumerator's number is the library's index, Compressor 0 and Gate 1, so reordering the
  // enum would swap the curves.
  const tModuleLibrary* lib = ModuleControllerLibrary(kDynamicsModule, int(kind));
  if (!lib) return;
  for (int i = 0; i < lib->nControllers; ++i)
    if (const tControllerLibrary* c = lib->Controllers[i]; c->ControllerID == parameter && c->ResponseSeed) {
      knob->SetResponseCurve(*c->ResponseSeed);
      return;
    }
}

// A null caption sets none: the readouts and route labels are made this way and get their text
// later.
tKXLabel32* Label(ui::TWinControl* f, const char* name, const char* caption, int l, int t, int w = 40, int h = 14) {
  auto* c = NewControl<tKXLabel32>(f, name, l, t, w, h);
  if (caption) c->SetCaption(caption);
  return c;
}

// A latching key with a curve maximum of 1, for plain on and off; a tally gets 255 because its
// handlers also tell apart values such as the modes 0 to 3.
tKXButton32* Button(ui::TWinControl* f, const char* name, int l, int t, int w = 30, int h = 18) {
  auto* b = NewControl<tKXButton32>(f, name, l, t, w, h);
  b->SetLatching(true);
  b->SetCurveMax(1);
  return b;
}

// A tally button is never seen: it only carries a controller's value.
tKXButton32* Tally(ui::TWinControl* f, const char* name) {
  auto* b = NewControl<tKXButton32>(f, name, 0, 0, 1, 1);
  b->SetVisible(false);
  b->SetCurveMax(255);
  return b;
}

tVMeter32* Meter(ui::TWinControl* f, const char* name, int l, int t, int w, int h) {
  return NewControl<tVMeter32>(f, name, l, t, w, h);
}

// Makes a further meter with the properties of an existing one, owned by and parented to the
// frame. An input copy also takes the source's colour positions, whereas a gain-reduction copy
// gets the one fixed position. The place is the caller's business: LayOutSurround moves the copies
// afterwards.
tVMeter32* CopyMeter(ui::TWinControl* f, tVMeter32* from, const std::string& name, bool gainReduction) {
  auto* m = new tVMeter32(f);
  CopyIndicatorProperties(from, m);
  m->Name = name;
  // The position is held as a character code. Where char is signed, char(220) is negative, so code
  // that reads it must go through unsigned char to get 220 back.
  m->SetColourPositions(gainReduction ? tNumberString(1, kGRColourPosition) : from->ColourPositions());
  m->SetParent(f);
  return m;
}

// The handler captures the two control pointers by value, so both controls must exist before this
// call. The colour is captured as a pointer and read at each change: it must live as long as the
// tally, which is why callers pass the address of a frame member. A null pointer stands for black.
void SafeTally(tKXButton32* tally, tKXLabel32* label, const gfx::TColor* colour) {
  tally->OnValueChange = [tally, label, colour](ui::TObject*) {
    ShowSafeTally(label, tally->Value(), colour ? *colour : gfx::clBlack);
  };
}

// The bevel that carries a section's background picture; made first, so
// that it lies under every other control of the frame.
void MakeBackground(ui::TWinControl* f, int height) {
  auto* b = NewControl<tKXBevel32>(f, "BackgroundBevel", 0, 0, 85, height);
  b->SetNumGlyphs(1);
}

// Accepts null and then does nothing.
void Place(tVMeter32* m, int left) {
  if (m) m->SetLeft(left);
}

}  // namespace

// ---- Buss routing ------------------------------------------------------------------------

TBussRoutingFrame::TBussRoutingFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  // Keys and readouts are packed to the pixel here, and some share a place on purpose; check the
  // neighbours' rectangles before moving or widening one.
  Name = "BussRoutingFrame";
  SetBounds(0, 0, 85, 132);
  MakeBackground(this, 132);
  // Rows from the top: pan, name, mute and kill, groups, control groups,
  // gang and safe, direct out; all inside the section's 132 pixels.
  Panner = NewControl<tHSlider32>(this, "Panner", 2, 1, 81, 17);
  PanLabel = Label(this, "PanLabel", "pan", 2, 19, 22, 12);
  PanReadout = Label(this, "PanReadout", nullptr, 24, 19, 26, 12);
  ChannelLabel = Label(this, "ChannelLabel", nullptr, 2, 34, 81, 13);
  MuteButton = Button(this, "MuteButton", 2, 48, 30, 14);
  MuteButton->SetCaption("mute");
  FaderTotReadout = Label(this, "FaderTotReadout", nullptr, 34, 49, 24, 12);
  BussLabel = Label(this, "BussLabel", "Grp:", 2, 63, 22, 12);
  BussRouteLabel = Label(this, "BussRouteLabel", nullptr, 24, 63, 59, 12);
  ControlGroupsLabel = Label(this, "ControlGroupsLabel", nullptr, 2, 76, 46, 12);
  GangButton = Button(this, "GangButton", 2, 89, 30, 14);
  GangButton->SetCaption("gang");
  SafeButton = Button(this, "SafeButton", 34, 89, 30, 14);
  SafeButton->SetCaption("safe");
  KillButton = Button(this, "KillButton", 60, 48, 23, 14);
  KillButton->SetCaption("kill");
  PanPosButton = Button(this, "PanPosButton", 52, 19, 31, 14);
  PanPosButton->SetCaption("pos");
  PanPosButton->SetEnabled(false);
  OutputLabel = Label(this, "OutputLabel", "Dir:", 2, 105, 20, 12);
  DirectRouteLabel = Label(this, "DirectRouteLabel", nullptr, 22, 105, 61, 12);
  DirectButton = Button(this, "DirectButton", 2, 118, 30, 13);
  DirectButton->SetCaption("direct");
  DirectButton->SetEnabled(false);
  FaderSafeTallyButton = Tally(this, "FaderSafeTallyButton");
  OutputSafeTallyButton = Tally(this, "OutputSafeTallyButton");
  BussSafeTallyButton = Tally(this, "BussSafeTallyButton");
  PanSafeTallyButton = Tally(this, "PanSafeTallyButton");
  LCRBlend = NewControl<tRotary32>(this, "LCRBlend", 68, 89, 15, 15);
  BussRouteTallyButton = Tally(this, "BussRouteTallyButton");
  CGMuteButton = Button(this, "CGMuteButton", 50, 76, 33, 12);
  CGMuteButton->SetCaption("cg");
  // The link key stands where the gang key does: a multi's members show
  // it instead.
  LinkButton = Button(this, "LinkButton", 2, 89, 30, 14);
  LinkButton->SetCaption("link");
  LinkButton->SetVisible(false);
  // One pixel larger on each side than ChannelLabel: the label covers 2, 34 with size 81 by 13,
  // the bevel 1, 33 with size 83 by 15. Move the two together.
  MultiMemberBevel = NewControl<tKXBevel32>(this, "MultiMemberBevel", 1, 33, 83, 15);
  MultiMemberBevel->SetVisible(false);
  MultiMemberBevel->OnValueChange = [this](ui::TObject* s) { MultiMemberBevelValueChange(s); };
  SectionLabel = Label(this, "SectionLabel", nullptr, 34, 118, 49, 12);
  SectionLabel->SetVisible(false);
  // Frames the mute key in the same way, one pixel outside its 2, 48, 30 by 14.
  HardMuteBevel = NewControl<tKXBevel32>(this, "HardMuteBevel", 1, 47, 32, 16);

  // Create.
  SetWidth(85);
  if (const tResponseSeed* seed = SeedOf(kPanParameter, mtPanner)) Panner->SetResponseCurve(*seed);
  // Goes before SetGradPositions, which lays the slider out again, so that this layout already
  // runs with automatic sizing off.
  Panner->SetAutoSize(false);
  Panner->TrackColour = kPanTrackColour;
  // A string of one character, hence a single scale mark, at position 127.
  Panner->SetGradPositions(tNumberString(1, char(127)));
  Panner->TrackEndMark = 0;
  Panner->SetTrackWidth(4);
  Panner->Mark1Pos = 3;
  Panner->Mark2Pos = 7;
  Panner->FlashPos = 0;
  PanPosButton->SetEnabled(true);
  DirectButton->SetEnabled(true);
  // With an empty touch rectangle and the mouse turned off, the cg key is there to show its state,
  // not to be pressed.
  CGMuteButton->TouchRect = {};
  CGMuteButton->UseMouse = false;
  FaderTotReadout->SetColor(Color());
  // This frame keeps no label colour of its own, so these three pass null and ShowSafeTally gets
  // black. FaderSafeTallyButton is given no handler here.
  SafeTally(PanSafeTallyButton, PanLabel, nullptr);
  SafeTally(BussSafeTallyButton, BussLabel, nullptr);
  SafeTally(OutputSafeTallyButton, OutputLabel, nullptr);
  // Stays last, when the controls and their fixed captions exist; make new captioned controls
  // above this call.
  FitCaptions(this);
}

// A nonzero value shows the bevel and lends its two border colours to the channel label; zero
// hides it and sets the label's border colours to 0. The colours are copied only at this moment,
// so they must be set on the bevel before its value changes.
void TBussRoutingFrame::MultiMemberBevelValueChange(ui::TObject*) {
  const bool on = MultiMemberBevel->Value() != 0;
  MultiMemberBevel->SetVisible(on);
  ChannelLabel->SetBorderColour1(on ? MultiMemberBevel->BorderColour1() : 0);
  ChannelLabel->SetBorderColour2(on ? MultiMemberBevel->BorderColour2() : 0);
}

// ---- Gate --------------------------------------------------------------------------------

TGateFrame::TGateFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "GateFrame";
  SetBounds(0, 0, 85, 47);
  MakeBackground(this, 47);
  GateLabel = Label(this, "GateLabel", "gate", 2, 1, 30, 12);
  GateOnButton = Button(this, "GateOnButton", 50, 1, 33, 14);
  GateOnButton->SetCaption("on");
  GateThreshold = NewControl<tRotary32>(this, "GateThreshold", 2, 17, 26, 26);
  GateThreshReadout = Label(this, "GateThreshReadout", nullptr, 30, 19, 27, 12);
  GateRedInd = NewControl<tKXButton32>(this, "GateRedInd", 62, 17, 10, 8);
  GateYellowInd = NewControl<tKXButton32>(this, "GateYellowInd", 62, 27, 10, 8);
  GateGreenInd = NewControl<tKXButton32>(this, "GateGreenInd", 62, 37, 10, 8);
  // Eight glyphs for the values 0 to 7 that ShowGateLamps produces.
  GateYellowInd->SetNumGlyphs(8);
  DynamicsSafeTallyButton = Tally(this, "DynamicsSafeTallyButton");
  ExtKeyLabel = Label(this, "ExtKeyLabel", nullptr, 30, 33, 27, 12);
  GateModeTallyButton = Tally(this, "GateModeTallyButton");
  // Takes the very rectangle of GateThreshold. The mode handler shows one of the two and hides the
  // other, and the frame starts in the gate arrangement, with this knob hidden.
  SCCompThreshold = NewControl<tRotary32>(this, "SCCompThreshold", 2, 17, 26, 26);
  SCCompThreshold->SetVisible(false);
  // With the side-chain compressor the lamps give way to its gain
  // reduction meter and figures.
  const char* dB[4] = {"0", "6", "12", "18"};
  for (int i = 0; i < 4; ++i) {
    // Control names count from 1, the array from 0: MeterdBLabel1 is MeterdBLabels[0]. The tops
    // are 16, 23, 30 and 37, seven pixels apart, beside a meter that runs from 17 to 45.
    const std::string name = "MeterdBLabel" + std::to_string(i + 1);
    MeterdBLabels[size_t(i)] = Label(this, name.c_str(), dB[i], 58, 16 + i * 7, 14, 7);
    MeterdBLabels[size_t(i)]->SetBorderSize(0);
    MeterdBLabels[size_t(i)]->SetAlignment(ui::TAlignment::taRightJustify);
    MeterdBLabels[size_t(i)]->SetVisible(false);
  }
  DynamicsGR4Meter = Meter(this, "DynamicsGR4Meter", 75, 17, 6, 28);
  DynamicsGR4Meter->SetVisible(false);
  GRLabel = Label(this, "GRLabel", "GR", 33, 1, 16, 12);
  GRLabel->SetVisible(false);

  // Create.
  constexpr uint8_t kThreshold = 14;
  for (tRotary32* k : {GateThreshold, SCCompThreshold}) DynamicsCurve(k, kThreshold, tDynamicsLibrary::Gate);
  // A touch anywhere in the frame can turn the threshold. Both knobs may have the same area
  // because only one of them is visible at a time.
  GateThreshold->TouchRect = ClientRect();
  SCCompThreshold->TouchRect = GateThreshold->TouchRect;
  for (tKXButton32* lamp : {GateRedInd, GateYellowInd, GateGreenInd}) lamp->SetColor(gfx::clBlack);
  // Remembers the label's normal colour before a tally can change it; the tally handler reads this
  // member through a pointer.
  LabelColour = GateLabel->Font.Color;
  GateModeTallyButton->OnValueChange = [this](ui::TObject* s) { GateModeTallyButtonValueChange(s); };
  GateRedInd->OnValueChange = [this](ui::TObject* s) { GateRedIndValueChange(s); };
  SafeTally(DynamicsSafeTallyButton, GateLabel, &LabelColour);
  FitCaptions(this);
}

// Modes 0 and 1 (gate, duck) show the lamps and the gate threshold. Any other value shows the
// side-chain knob, the GR label, the figures and the meter in their place, which overlaps that of
// the lamps.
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
  // A value outside 0 to 3 leaves the last caption standing and keeps the array index in range.
  if (mode >= 0 && mode <= 3) GateLabel->SetCaption(kNames[mode]);
}

// Asks the mode callback, not the tally button, and is false while no callback is set. Above 1
// means modes 2 and 3, so "exp" counts as a compressor too, matching the split made in
// GateModeTallyButtonValueChange.
bool TGateFrame::IsCompressor() const { return ModeOutputValue && ModeOutputValue() > 1; }

// A change of the red lamp is only the trigger: its own value is not used. The opening is fetched
// from GateOutputValue and rounded, and without that callback it counts as 0. Red is not written
// on this path, so the handler does not set itself off again.
void TGateFrame::GateRedIndValueChange(ui::TObject*) {
  ShowGateLamps(GateOutputValue ? int(std::lround(GateOutputValue())) : 0);
}

// Turns the gate's opening, 0 closed to 255 fully open, into the green and yellow lamps. Green
// lights only at exactly 255, while yellow already reaches its top step 7 at 254.
void TGateFrame::ShowGateLamps(int a) {
  a = std::clamp(a, 0, 255);
  GateGreenInd->SetValue(a == 255 ? 1 : 0);
  int yellow;
  if (a >= 254) {
    yellow = 7;
  } else {
    // One step less for every halving the distance from fully open needs.
    int d = 255 - a, halvings = 0;
    // For a = 253 the distance is 2, so nothing is halved and yellow is 6. For a = 200 the
    // distance goes 55, 27, 13, 6, 3: four halvings, yellow 2. From a = 127 downwards there are
    // six halvings and yellow is 0, so the steps crowd towards the open end.
    while (d > 3) {
      d /= 2;
      ++halvings;
    }
    yellow = std::max(0, 6 - halvings);
  }
  GateYellowInd->SetValue(yellow);
}

void TGateFrame::ClearMeters() {
  // Red goes first: if its change runs GateRedIndValueChange, that writes yellow and green from
  // the live output, and the next two lines then put them out.
  GateRedInd->SetValue(1);
  GateYellowInd->SetValue(0);
  GateGreenInd->SetValue(0);
}

// ---- Dynamics ----------------------------------------------------------------------------

TCompressorFrame::TCompressorFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "CompressorFrame";
  SetBounds(0, 0, 85, 71);
  MakeBackground(this, 71);
  // Left to right under the title: the input meter's scale, the input
  // meters with the threshold markers, the gain-reduction meter with its
  // figures, then threshold and gain with their readouts.
  CompLabel = Label(this, "CompLabel", "comp", 2, 1, 30, 12);
  CompOnButton = Button(this, "CompOnButton", 50, 1, 33, 14);
  CompOnButton->SetCaption("on");
  // DesserThreshold is made in this same place further down; the multi tally decides which of the
  // two shows.
  CompThreshold = NewControl<tRotary32>(this, "CompThreshold", 45, 17, 20, 20);
  CompThreshReadout = Label(this, "CompThreshReadout", nullptr, 65, 21, 20, 12);
  CompGain = NewControl<tRotary32>(this, "CompGain", 45, 42, 20, 20);
  CompGainReadout = Label(this, "CompGainReadout", nullptr, 65, 46, 20, 12);
  DynamicsGR1Meter = Meter(this, "DynamicsGR1Meter", 28, 17, 6, 50);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "MeterdBLabel" + std::to_string(i + 1);
    MeterdBLabels[size_t(i)] = Label(this, name.c_str(), std::to_string(i * 6).c_str(), 34, 15 + i * 13, 11, 12);
    MeterdBLabels[size_t(i)]->SetBorderSize(0);
  }
  // The six threshold markers share one narrow column from x 24 to 28, exactly between the input
  // meter (18 to 24) and the gain-reduction meter (28 to 34). They start hidden.
  auto marker = [this](const char* name) {
    auto* s = NewControl<tVSlider32>(this, name, 24, 17, 4, 50);
    s->SetVisible(false);
    return s;
  };
  CompIndicator = marker("CompIndicator");
  Comp1Indicator = marker("Comp1Indicator");
  Comp2Indicator = marker("Comp2Indicator");
  GateIndicator = marker("GateIndicator");
  CompSCIndicator = marker("CompSCIndicator");
  DesserIndicator = marker("DesserIndicator");
  DynamicsInMeter = Meter(this, "DynamicsInMeter", 18, 17, 6, 50);
  LeftDynamicsInMeter = Meter(this, "LeftDynamicsInMeter", 18, 17, 4, 50);
  RightDynamicsInMeter = Meter(this, "RightDynamicsInMeter", 22, 17, 4, 50);
  SurroundLDynamicsInMeter = Meter(this, "SurroundLDynamicsInMeter", 9, 17, 3, 50);
  SurroundRDynamicsInMeter = Meter(this, "SurroundRDynamicsInMeter", 11, 17, 3, 50);
  SurroundCDynamicsInMeter = Meter(this, "SurroundCDynamicsInMeter", 13, 17, 3, 50);
  SurroundLGRMeter = Meter(this, "SurroundLGRMeter", 19, 17, 3, 50);
  SurroundRGRMeter = Meter(this, "SurroundRGRMeter", 21, 17, 3, 50);
  SurroundCGRMeter = Meter(this, "SurroundCGRMeter", 23, 17, 3, 50);
  // Leaves only DynamicsInMeter and DynamicsGR1Meter showing, the same set that SetStereoMode
  // chooses for mode 1.
  for (tVMeter32* m : {LeftDynamicsInMeter, RightDynamicsInMeter, SurroundLDynamicsInMeter, SurroundRDynamicsInMeter,
                       SurroundCDynamicsInMeter, SurroundLGRMeter, SurroundRGRMeter, SurroundCGRMeter})
    m->SetVisible(false);
  DynamicsSafeTallyButton = Tally(this, "DynamicsSafeTallyButton");
  DynamicsMultiTallyButton = Tally(this, "DynamicsMultiTallyButton");
  MultibandLabel = Label(this, "MultibandLabel", "mb", 33, 1, 16, 12);
  MultibandLabel->SetVisible(false);
  DesserThreshold = NewControl<tRotary32>(this, "DesserThreshold", 45, 17, 20, 20);
  DesserThreshold->SetVisible(false);

  // Create.
  MeterScale = CreateMeterScale(DynamicsInMeter, false);
  // The scale's figures stand inside it, left of the meter.
  MeterScale->FitFigures();
  SetCompSCIndicator();
  constexpr uint8_t kAllThresholds = 57, kAllGains = 56;
  for (tRotary32* k : {CompThreshold, DesserThreshold})
    DynamicsCurve(k, kAllThresholds, tDynamicsLibrary::Compressor);
  DynamicsCurve(CompGain, kAllGains, tDynamicsLibrary::Compressor);
  // A first setting of the touch areas: SetMeterRects replaces those of CompThreshold and CompGain
  // outright whenever SetStereoMode runs. The desser's area is set only here.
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
  FitCaptions(this);
}

// Strips all six markers, not just the side-chain one, of scale marks and track, so that they do
// not cover the column between the meters.
void TCompressorFrame::SetCompSCIndicator() {
  for (tVSlider32* s :
       {CompIndicator, Comp1Indicator, Comp2Indicator, GateIndicator, CompSCIndicator, DesserIndicator}) {
    s->SetGradPositions("");
    s->SetTrackWidth(0);
    s->Mark1Pos = 0;
    s->Mark2Pos = 0;
  }
}

// The input meters of the current mode in the order they stand from left to right. LayOutSurround
// places each one relative to its predecessor and SetMeterRects treats the first and last
// specially, so the order is part of the layout. In modes 4 and 6 some entries are null until
// LayOutSurround has made them.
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

// The gain-reduction partners of InputMeters. From mode 3 upwards both lists name the channels in
// the same order and must be changed together; mono and stereo share a single meter.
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
  // Stored first, because InputMeters, GRMeters, LayOutSurround and SetMeterRects all choose by
  // this member rather than by the argument.
  StereoMode = uint8_t(Mode);
  const bool surround = Mode > 2;
  DynamicsInMeter->SetVisible(Mode == 1);
  LeftDynamicsInMeter->SetVisible(Mode == 2);
  RightDynamicsInMeter->SetVisible(Mode == 2);
  DynamicsGR1Meter->SetVisible(!surround);
  if (MeterScale) MeterScale->SetVisible(true);
  for (tVMeter32* m : {SurroundLDynamicsInMeter, SurroundRDynamicsInMeter, SurroundCDynamicsInMeter,
                       SurroundLGRMeter, SurroundRGRMeter, SurroundCGRMeter})
    m->SetVisible(surround);
  // Only these modes are laid out. Another mode above 2, such as 5, shows the three basic surround
  // meters where they already stand.
  if (Mode == 3 || Mode == 4 || Mode == 6) LayOutSurround();
  // Must follow the layout, since the drawing rectangles are computed from the meters' bounds.
  SetMeterRects();
}

void TCompressorFrame::LayOutSurround() {
  // The narrow frame of 85 pixels gives 0; from a width of 87 the surround meters start nine
  // pixels further right.
  const int o = Width() < kNarrowFrame ? 0 : 9;
  auto row = [this](tVMeter32* centre, const std::string& name, bool gr) {
    return CopyMeter(this, centre, name, gr);
  };
  // Runs once, as the null test fails afterwards. Only the pointers change roles: the meter now
  // reached as SL is still named SurroundRDynamicsInMeter, which is why the new right meter gets
  // an R2 name.
  if (StereoMode == 4 && !SurroundSLDynamicsInMeter) {
    // The designed R meters become the surround ones; new R meters come.
    SurroundSLDynamicsInMeter = SurroundRDynamicsInMeter;
    SurroundRDynamicsInMeter = row(SurroundCDynamicsInMeter, "SurroundR2DynamicsInMeter", false);
    SurroundSLGRMeter = SurroundRGRMeter;
    SurroundRGRMeter = row(SurroundCGRMeter, "SurroundR2GRMeter", true);
  }
  if (StereoMode == 6 && !SurroundSRDynamicsInMeter) {
    // Whichever mode came first, the designed right meter ends up as SR. Coming from mode 4 it is
    // the present SL and an R2 meter already exists. Coming straight here SL is null, so SR takes
    // the R pointer.
    SurroundSRDynamicsInMeter = SurroundSLDynamicsInMeter ? SurroundSLDynamicsInMeter : SurroundRDynamicsInMeter;
    // Equal pointers mean that mode 4 has not run yet, so the right channel still needs a meter of
    // its own. This test also keeps the R2 meter from being made twice.
    if (SurroundRDynamicsInMeter == SurroundSRDynamicsInMeter)
      SurroundRDynamicsInMeter = row(SurroundCDynamicsInMeter, "SurroundR2DynamicsInMeter", false);
    SurroundSLDynamicsInMeter = row(SurroundCDynamicsInMeter, "SurroundSLDynamicsInMeter", false);
    SurroundLFEDynamicsInMeter = row(SurroundCDynamicsInMeter, "SurroundLFEDynamicsInMeter", false);
    SurroundSRGRMeter = SurroundSLGRMeter ? SurroundSLGRMeter : SurroundRGRMeter;
    if (SurroundRGRMeter == SurroundSRGRMeter) SurroundRGRMeter = row(SurroundCGRMeter, "SurroundR2GRMeter", true);
    SurroundSLGRMeter = row(SurroundCGRMeter, "SurroundSLGRMeter", true);
    SurroundLFEGRMeter = row(SurroundCGRMeter, "SurroundLFEGRMeter", true);
  }
  // These loops use the pointers without a null test, so they depend on the meters having been
  // made above.
  for (tVMeter32* m : InputMeters()) m->SetVisible(true);
  for (tVMeter32* m : GRMeters()) m->SetVisible(true);
  // Sets the first meter at the given x, the second two pixels further and each later one a single
  // pixel after its predecessor: from 9 the lefts are 9, 11, 12, 13. It reads back the Left of
  // meters just placed, so it has to go in order.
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
    // Six input meters start two pixels earlier; in the narrow frame they stand at 7, 9, 10, 11,
    // 12 and 13.
    lay(InputMeters(), o + (StereoMode == 6 ? 7 : 9), true);
    lay(GRMeters(), o + 19, true);
  }
  const bool full = StereoMode == 6;
  // Mode 6 gives up the decibel figures, and modes 3 and 4 bring them back.
  for (tKXLabel32* l : MeterdBLabels) l->SetVisible(!full);
  // The surround meters stand where the scale would: it shows only where
  // it has room left of them.
  if (MeterScale) MeterScale->SetVisible(!full && MeterScale->Width() < InputMeters().front()->Left());
}

// Sets the part of each meter that is drawn, in the frame's coordinates like BoundsRect, and the
// touch areas of the two knobs. Mode 1 keeps the meter rectangle it has. Call it again after
// meters are moved or the frame is resized.
void TCompressorFrame::SetMeterRects() {
  if (StereoMode == 2) {
    // A reference, so the assignments below write straight into the meter. With the designed
    // bounds the left bar covers x 18 to 20 and the right one 24 to 26, each at the outer edge of
    // its meter.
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
        // Meters overlap, so each draws a bar just one pixel wide: the first at its left edge, the
        // last at its right edge, those between at their left edge and a pixel shorter at top and
        // bottom. In narrow mode 3 the lefts are 9, 11 and 12 and the widths 3, which puts the
        // bars at x 9, 11 and 14.
        if (i == 0)
          m->MeterRect = {b.Left, b.Top, b.Left + 1, b.Bottom};
        else if (i + 1 == meters.size())
          m->MeterRect = {b.Right - 1, b.Top, b.Right, b.Bottom};
        else
          m->MeterRect = {b.Left, b.Top + 1, b.Left + 1, b.Bottom - 1};
      }
    }
  }
  // Both areas take the frame's full width. With the designed sizes the threshold's runs from the
  // top to y 37 and the gain's from y 42 to the bottom, so the title row belongs to the threshold.
  CompThreshold->TouchRect = {0, 0, Width(), CompThreshold->Top() + CompThreshold->Height()};
  CompGain->TouchRect = {0, CompGain->Top(), Width(), Height()};
}

// Switches the scale and the input meters; the gain-reduction meters have no part in the standard.
// The null test is needed because the SL, SR and LFE meters do not exist until a surround mode has
// called for them.
void TCompressorFrame::SetMeterStandard(int Standard) {
  MeterStandard = Standard;
  if (MeterScale) MeterScale->SwitchMeterStandard(Standard);
  for (tVMeter32* m : {DynamicsInMeter, LeftDynamicsInMeter, RightDynamicsInMeter, SurroundLDynamicsInMeter,
                       SurroundRDynamicsInMeter, SurroundCDynamicsInMeter, SurroundSLDynamicsInMeter,
                       SurroundSRDynamicsInMeter, SurroundLFEDynamicsInMeter})
    if (m) SetMeterStandardColours(m, Standard);
}

// Input meters go to 0 along with their held peaks, while the gain-reduction meters rest at the
// other end, 255.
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

// The value 1 adds the multiband label, 2 turns the section into the desser, and any other value
// shows the plain compressor. The desser has no gain, so knob and readout disappear, but
// CompThreshReadout stays and serves both threshold knobs.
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

// The knob's visibility is the only record of the desser state kept here, so nothing but the tally
// handler should show or hide it.
bool TCompressorFrame::IsDesser() const { return DesserThreshold->Visible(); }

// ---- EQ, insert, filters -----------------------------------------------------------------

TEQFrame::TEQFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "EQFrame";
  SetBounds(0, 0, 85, 76);
  MakeBackground(this, 76);
  EQLabel = Label(this, "EQLabel", "eq", 2, 1, 44, 12);
  EQOnButton = Button(this, "EQOnButton", 50, 1, 33, 14);
  EQOnButton->SetCaption("on");
  EQGraphIndicator = NewControl<tIndicator32>(this, "EQGraphIndicator", 4, 17, 77, 42);
  EQSafeTallyButton = Tally(this, "EQSafeTallyButton");
  for (int n = 0; n < 4; ++n) {
    const std::string s = std::to_string(n + 1);
    DynamicTallyButtons[size_t(n)] = Tally(this, ("DynamicTallyButton" + s).c_str());
    // The handler uses DynamicLabel, DynamicIndicator and the tallies of all four bands, some of
    // which are made only later. No tally may therefore change its value until the constructor has
    // made them.
    DynamicTallyButtons[size_t(n)]->OnValueChange = [this](ui::TObject* o) { DynamicTallyButtonValueChange(o); };
    DynEQIndicators[size_t(n)] = NewControl<tIndicator32>(this, ("DynEQIndicator" + s).c_str(), 4 + n * 10, 62, 8, 6);
    DynEQIndicators[size_t(n)]->SetVisible(false);
    BandOnTallyButtons[size_t(n)] = Tally(this, ("BandOnTallyButton" + s).c_str());
    // Puts the band index in the upper 16 bits so that one handler can serve all four buttons:
    // band 2 is stored as 0x20000 and comes back as 2 after the shift.
    BandOnTallyButtons[size_t(n)]->SetMessageHeader(uint32_t(n) << 16);
    BandOnTallyButtons[size_t(n)]->OnValueChange = [this](ui::TObject* o) { BandOnTallyButtonValueChange(o); };
  }
  DynamicIndicator = NewControl<tIndicator32>(this, "DynamicIndicator", 48, 62, 8, 6);
  DynamicIndicator->SetVisible(false);
  DynamicLabel = Label(this, "DynamicLabel", "dyn", 58, 60, 24, 12);
  DynamicLabel->SetVisible(false);
  LabelColour = EQLabel->Font.Color;
  SafeTally(EQSafeTallyButton, EQLabel, &LabelColour);
  FitCaptions(this);
}

// Refreshes all four bands, not just the sender's, because the first dynamic band to come on or
// the last to go off shows or hides the whole row. The label must be updated before the loop,
// since SetDynEQIndicator tests its visibility.
void TEQFrame::DynamicTallyButtonValueChange(ui::TObject*) {
  bool any = false;
  for (tKXButton32* t : DynamicTallyButtons) any |= t->Value() != 0;
  DynamicLabel->SetVisible(any);
  DynamicIndicator->SetVisible(any);
  for (size_t n = 0; n < 4; ++n) SetDynEQIndicator(DynEQIndicators[n], DynamicTallyButtons[n], BandOnTallyButtons[n]);
}

// Finds the band from the sender's message header. A sender that is no button is ignored, and so
// is a band above 3, which would run past the arrays.
void TEQFrame::BandOnTallyButtonValueChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  if (!b) return;
  const uint32_t band = b->MessageHeader() >> 16;
  if (band > 3) return;
  SetDynEQIndicator(DynEQIndicators[band], DynamicTallyButtons[band], BandOnTallyButtons[band]);
}

// While no band is dynamic the indicator is hidden. Otherwise 0 means that this band is not
// dynamic, 1 that it is dynamic but switched off, and 2 that it is dynamic and on, for a band
// tally of 0 or 1.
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
  SetBounds(0, 0, 85, 27);
  MakeBackground(this, 27);
  // The title row with the key, then where the insert sends and returns.
  InsertButton = Button(this, "InsertButton", 50, 0, 33, 13);
  InsertButton->SetCaption("in");
  SendRouteLabel = Label(this, "SendRouteLabel", nullptr, 2, 14, 40, 12);
  ReturnRouteLabel = Label(this, "ReturnRouteLabel", nullptr, 43, 14, 40, 12);
  InsertSafeTallyButton = Tally(this, "InsertSafeTallyButton");
  InsertLabel = Label(this, "InsertLabel", "insert A", 2, 0, 46, 12);
  LabelColour = InsertLabel->Font.Color;
  // InsertLabel is made after the tally but must exist by this line, because its pointer is
  // captured here.
  SafeTally(InsertSafeTallyButton, InsertLabel, &LabelColour);
  FitCaptions(this);
}

TFiltersFrame::TFiltersFrame(ui::TComponent* Owner) : TFiltersFrame(Owner, true) {}

TFiltersFrame::TFiltersFrame(ui::TComponent* Owner, bool MakeControls) : ui::TFrame(Owner) {
  Name = "FiltersFrame";
  SetBounds(0, 0, 85, 60);
  MakeBackground(this, 60);
  // With MakeControls false only the name, the bounds and the background are set. The key, knob
  // and label members are not filled in here, so such a caller must make them before using them.
  if (!MakeControls) return;
  LoFilterButton = Button(this, "LoFilterButton", 2, 4, 22, 14);
  LoFilterButton->SetCaption("lo");
  LoFilterFreq = NewControl<tRotary32>(this, "LoFilterFreq", 26, 2, 20, 20);
  LoFilterReadout = Label(this, "LoFilterReadout", nullptr, 47, 5, 22, 12);
  LoFilterReadoutLabel = Label(this, "LoFilterReadoutLabel", "Hz", 69, 5, 15, 12);
  HiFilterButton = Button(this, "HiFilterButton", 2, 30, 22, 14);
  HiFilterButton->SetCaption("hi");
  HiFilterFreq = NewControl<tRotary32>(this, "HiFilterFreq", 26, 28, 20, 20);
  HiFilterReadout = Label(this, "HiFilterReadout", nullptr, 47, 31, 22, 12);
  HiFilterReadoutLabel = Label(this, "HiFilterReadoutLabel", "kHz", 69, 31, 15, 12);
  // A touch left of a knob, on its key's row, turns it too. The knobs
  // show a mark while the strip is assigned or an encoder turns them.
  for (tRotary32* r : {LoFilterFreq, HiFilterFreq}) {
    // Only the left edge moves, so each knob's area still ends where it did above and below and
    // does not reach into the other filter's row.
    r->TouchRect.Left = 0;
    r->SetNumGlyphs(2);
  }
  FitCaptions(this);
}

// ---- Input -------------------------------------------------------------------------------

TInputFrame::TInputFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "InputFrame";
  SetBounds(0, 0, 85, 85);
  MakeBackground(this, 85);
  // Route and number; the socket keys; gain and trim beside the input
  // meters; the phase keys and the alternative input at the foot. The tube
  // and delay controls have no room on the strip: they stay hidden and
  // serve the surface's rows.
  InputRouteLabel = Label(this, "InputRouteLabel", nullptr, 2, 1, 58, 12);
  Phantom48Button = Button(this, "Phantom48Button", 2, 15, 26, 14);
  Phantom48Button->SetCaption("48V");
  InputMeter = Meter(this, "InputMeter", 62, 31, 4, 44);
  RightInputMeter = Meter(this, "RightInputMeter", 68, 31, 4, 44);
  // Gain and trim, tube drive and bias, and coarse and fine delay are three pairs of knobs on the
  // same two places, at x 2 and x 32. Only the gain and the big trim start visible.
  auto knob = [this](const char* name, int l, int t) { return NewControl<tRotary32>(this, name, l, t, 28, 28); };
  InputGain = knob("InputGain", 2, 31);
  BigInputTrim = knob("BigInputTrim", 32, 31);
  SmallInputTrim = knob("SmallInputTrim", 32, 31);
  SmallInputTrim->SetVisible(false);
  InputTubeDrive = knob("InputTubeDrive", 2, 31);
  InputTubeBias = knob("InputTubeBias", 32, 31);
  InputTubeOnButton = Button(this, "InputTubeOnButton", 58, 15, 25, 14);
  InputTubeOnButton->SetCaption("tube");
  InputTubeOnButton->SetEnabled(false);
  InputCoarseDelay = knob("InputCoarseDelay", 2, 31);
  InputFineDelay = knob("InputFineDelay", 32, 31);
  InputDelayOnButton = Button(this, "InputDelayOnButton", 58, 15, 25, 14);
  InputDelayOnButton->SetCaption("delay");
  InputDelayOnButton->SetEnabled(false);
  // The element type is spelled out because the list mixes rotary and button pointers, from which
  // the compiler could not deduce a common type.
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{InputTubeDrive, InputTubeBias, InputTubeOnButton,
                                                             InputCoarseDelay, InputFineDelay, InputDelayOnButton})
    c->SetVisible(false);
  InputPadChButton = Button(this, "InputPadChButton", 30, 15, 26, 14);
  InputPadChButton->SetCaption("pad");
  PhaseButton = Button(this, "PhaseButton", 10, 62, 24, 14);
  PhaseButton->SetCaption("\xC3\xB8");  // the phase sign
  RightPhaseButton = Button(this, "RightPhaseButton", 31, 62, 24, 14);
  RightPhaseButton->SetCaption("\xC3\xB8");
  PhaseTallyButton = Tally(this, "PhaseTallyButton");
  // Overlaps RightPhaseButton, which covers x 31 to 55 against 36 to 60 here. SetStereoMode shows
  // only one of the two.
  AltInputButton = Button(this, "AltInputButton", 36, 62, 24, 14);
  AltInputButton->SetCaption("Main|Alt");
  AltInputTallyButton = Tally(this, "AltInputTallyButton");
  GainTrackButton = Button(this, "GainTrackButton", 58, 15, 25, 14);
  GainTrackButton->SetCaption("track");
  GainTrackButton->SetVisible(false);
  NumberLabel = Label(this, "NumberLabel", nullptr, 62, 1, 21, 12);
  InputSafeTallyButton = Tally(this, "InputSafeTallyButton");

  // Create.
  if (const tResponseSeed* seed = SeedOf(kGainParameter, mtInput)) InputGain->SetResponseCurve(*seed);
  if (const tResponseSeed* seed = SeedOf(kTrimParameter, mtInput)) BigInputTrim->SetResponseCurve(*seed);
  InputTubeOnButton->SetEnabled(true);
  InputDelayOnButton->SetEnabled(true);
  MeterScale = CreateMeterScale(InputMeter, true);
  MeterScale->FitFigures();
  LabelColour = NumberLabel->Font.Color;
  PhaseTallyButton->OnValueChange = [this](ui::TObject* s) { PhaseTallyButtonValueChange(s); };
  const gfx::TColor* colour = &LabelColour;
  // Written out instead of using SafeTally because one tally marks two labels, the number and the
  // route. Both return to the colour taken from NumberLabel.
  InputSafeTallyButton->OnValueChange = [this, colour](ui::TObject*) {
    ShowSafeTally(NumberLabel, InputSafeTallyButton->Value(), *colour);
    ShowSafeTally(InputRouteLabel, InputSafeTallyButton->Value(), *colour);
  };
  FitCaptions(this);
}

// Mono shows the scale and the alternative input key; other modes use the room for the right meter
// and the right phase key. PhaseButton moves from x 10 to 5 so that its 24 pixels end at 29, clear
// of the right key at 31.
void TInputFrame::SetStereoMode(int Mode) {
  const bool mono = Mode == 1;
  RightInputMeter->SetVisible(!mono);
  RightPhaseButton->SetVisible(!mono);
  if (MeterScale) MeterScale->SetVisible(mono);
  AltInputButton->SetVisible(mono);
  PhaseButton->SetLeft(mono ? 10 : 5);
  // The tally is read differently once the right key shows, so its present value is decoded again.
  // The right key's visibility must be set before this, as the handler goes by it.
  if (!mono) PhaseTallyButtonValueChange(PhaseTallyButton);
}

// With two phase keys the tally holds one bit for each: 1 lights the right key, 2 the left, 3
// both, and any other value neither. In mono the value goes to the single key unchanged.
void TInputFrame::PhaseTallyButtonValueChange(ui::TObject*) {
  const int v = PhaseTallyButton->Value();
  if (RightPhaseButton->Visible()) {
    RightPhaseButton->SetValue(v == 1 || v == 3 ? 1 : 0);
    PhaseButton->SetValue(v == 2 || v == 3 ? 1 : 0);
  } else {
    PhaseButton->SetValue(v);
  }
}

// Both input meters are made in the constructor, so unlike the compressor's surround meters they
// need no null test.
void TInputFrame::SetMeterStandard(int Standard) {
  if (MeterScale) MeterScale->SwitchMeterStandard(Standard);
  SetMeterStandardColours(InputMeter, Standard);
  SetMeterStandardColours(RightInputMeter, Standard);
}
