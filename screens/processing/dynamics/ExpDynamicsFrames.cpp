/*
 * Builds the control rows of the expanded dynamics screen: single compressor, one band of the
 * three-band compressor, de-esser, gate and side-chain compressor. The base class makes knobs,
 * keys, meters and key filters from a parameter and a band, which together form the message header
 * a control is bound by. Each constructor lays out its row with these helpers, and RowControls
 * lists the same controls by surface column for AssignRow to bind. A few value handlers keep
 * purely visual parts, such as the knee words and the gate lights, in step with a bound control.
 */
#include "screens/processing/dynamics/ExpDynamicsFrames.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/model/ModuleTypes.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/NewControl.h"

namespace {

// Colours have blue in the highest of the three bytes and red in the lowest, so 0x0000FF is red.
constexpr gfx::TColor kFrameWhite = 0xFFFFFF, kFrameSilver = 0xC0C0C0, kFrameRed = 0x0000FF;
constexpr uint8_t kGateSectionBand = 3;
// The key filter graph and its readouts take the frame's right end.
constexpr int kKeyFiltersLeft = 528;

}  // namespace

// ---- What the four frames share ----

TExpDynamicsFrame::TExpDynamicsFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  SetBounds(0, 0, kWidth, kHeight);
  BackgroundBevel = NewControl<tKXBevel32>(this, "BackgroundBevel", 0, 0, kWidth, kHeight, 0);
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->SetColor(0x302820);
  TitleLabel = Text("TitleLabel", "", 4, 1, 60);
  TitleLabel->Font.Size = 7;
}

// The module type is fixed here, so the frames name a control by parameter and band alone.
uint32_t TExpDynamicsFrame::Header(uint8_t Parameter, uint8_t Band) { return StripHeader(Parameter, mtDynamics, Band); }

tKXLabel32* TExpDynamicsFrame::Text(const char* Name, const char* Caption, int Left, int Top, int Width,
                                    uint32_t MessageHeader) {
  auto* l = NewControl<tKXLabel32>(this, Name, Left, Top, Width, 11, MessageHeader);
  // Null stands for no caption and becomes an empty one.
  l->SetCaption(Caption ? Caption : "");
  l->Font.Size = 6;
  l->Font.Color = kFrameWhite;
  l->SetBorderSize(0);
  return l;
}

tKXButton32* TExpDynamicsFrame::OnButton(const char* Name, uint8_t Band) {
  return Key(Name, "on", -1, 0, Header(2, Band));
}

// Makes a caption, a knob, a readout and a unit label in one column. Knob and readout carry the
// same header, so both stand for the same value.
tRotary32* TExpDynamicsFrame::Knob(const char* Name, const char* Caption, int Column, uint8_t Parameter, uint8_t Band,
                                   const char* Unit, bool UnitWritten) {
  const int x = ColumnLeft(Column);
  Text("", Caption, x, 1, 32);
  auto* r = NewControl<tRotary32>(this, Name, x + 1, 12, 28, 28, Header(Parameter, Band));
  r->SetCurveMax(255);
  r->SetCurvedTrack(true);
  // Four pixels more on each side than the knob: rows 8 to 43, which ends just where the readout
  // begins at 44.
  r->TouchRect = {r->Left() - 4, r->Top() - 4, r->Left() + r->Width() + 4, r->Top() + r->Height() + 4};
  tKXLabel32* readout = Text("", "", x - 6, 44, 36, Header(Parameter, Band));
  readout->Name = std::string(Name) + "Readout";
  readout->SetAlignment(ui::TAlignment::taRightJustify);
  tKXLabel32* unit = Text("", Unit, x + 31, 44, 24);
  unit->Name = std::string(Name) + "ReadoutLabel";
  // The unit label is listed only if its text is to be rewritten with the value, as with times; a
  // null marks a fixed unit such as "dB". The latest knob's readout is the last entry, which the
  // side-chain frame relies on.
  Readouts.push_back({readout, UnitWritten ? unit : nullptr});
  return r;
}

// A negative Column means the "on" place at the left edge, where Row has no effect and the key is
// 24 wide. Otherwise the key stands to the right of the column's knob, 19 pixels lower per Row.
// Caption must not be null.
tKXButton32* TExpDynamicsFrame::Key(const char* Name, const char* Caption, int Column, int Row,
                                    uint32_t MessageHeader, int Maximum) {
  const int x = Column < 0 ? 4 : ColumnLeft(Column) + 30;
  auto* b = NewControl<tKXButton32>(this, Name, x, Column < 0 ? 16 : 3 + Row * 19, Column < 0 ? 24 : 35, 15,
                                   MessageHeader);
  b->SetLatching(true);
  b->SetCurveMax(float(Maximum));
  b->SetCaption(Caption);
  // Longer captions take smaller faces to stay whole on the key.
  const size_t length = std::string(Caption).size();
  // "in" gets size 7, "auto gain" with nine characters 6, and "key listen" with ten 5.
  b->Font.Size = length > 9 ? 5 : length > 5 ? 6 : 7;
  b->Font.Color = kFrameWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  if (Maximum > 1) b->ValueAltersText = false;
  return b;
}

// Both meters stand at the same place with the same header, the surround one narrower and hidden
// at first, so one of them at a time is meant to be seen.
void TExpDynamicsFrame::GRMeters(uint8_t Band) {
  GRMeterHeader = Header(12, Band);
  DynamicsGRMeter38 = NewControl<tVMeter32>(this, "DynamicsGRMeter38", 32, 6, 6, 44, GRMeterHeader);
  SurroundGRMeter38 = NewControl<tVMeter32>(this, "SurroundGRMeter38", 32, 6, 3, 44, Header(12, Band));
  SurroundGRMeter38->SetVisible(false);
  static const char* const kMarks[] = {"0", "6", "12", "18"};
  for (int i = 0; i < 4; ++i) Text(("GRMeterLabel" + std::to_string(i + 1)).c_str(), kMarks[i], 40, 3 + i * 11, 11);
  Text("GRLabel", "GR", 4, 44, 20);
}

// The frequencies live in two invisible knobs one pixel in size; the indicator is the area for the
// filter graph. Both knobs use parameter 5 and differ by band, so the order of LowBand and
// HighBand decides which filter is which.
void TExpDynamicsFrame::KeyFilters(int Left, uint8_t LowBand, uint8_t HighBand) {
  FiltersGraphIndicator = NewControl<tIndicator32>(this, "FiltersGraphIndicator", Left, 14, 80, 26, 0);
  FiltersGraphIndicator->SetColor(0x101010);
  LoFilterFreq = NewControl<tRotary32>(this, "LoFilterFreq", Left, 14, 1, 1, Header(5, LowBand));
  HiFilterFreq = NewControl<tRotary32>(this, "HiFilterFreq", Left, 14, 1, 1, Header(5, HighBand));
  for (tRotary32* r : {LoFilterFreq, HiFilterFreq}) {
    r->SetVisible(false);
    r->SetCurveMax(255);
  }
  Text("", "hp", Left, 2, 14);
  Text("", "lp", Left + 66, 2, 14);
  tKXLabel32* lo = Text("LoFilterReadout", "", Left - 4, 44, 24, Header(5, LowBand));
  tKXLabel32* loUnit = Text("LoFilterReadoutLabel", "Hz", Left + 21, 44, 16);
  tKXLabel32* hi = Text("HiFilterReadout", "", Left + 38, 44, 24, Header(5, HighBand));
  tKXLabel32* hiUnit = Text("HiFilterReadoutLabel", "kHz", Left + 63, 44, 18);
  lo->SetAlignment(ui::TAlignment::taRightJustify);
  hi->SetAlignment(ui::TAlignment::taRightJustify);
  // Both unit labels are listed for rewriting, so "Hz" and "kHz" are just the texts they start
  // with.
  Readouts.push_back({lo, loUnit});
  Readouts.push_back({hi, hiUnit});
}

// The knee belongs to band 0 whichever frame shows it. The key steps through three values, 0 to 2,
// and the "hard" word carries the same header, so its value change can mark the word in force.
void TExpDynamicsFrame::KneeKeys(int Column) {
  CompKneeButton = Key("CompKneeButton", "knee", Column, 0, Header(15, 0), 2);
  const int x = ColumnLeft(Column) + 40;
  HardKneeReadout = Text("HardKneeReadout", "hard", x, 20, 26, Header(15, 0));
  MedKneeReadout = Text("MedKneeReadout", "med", x, 31, 26);
  SoftKneeReadout = Text("SoftKneeReadout", "soft", x, 42, 26);
  for (tKXLabel32* w : {HardKneeReadout, MedKneeReadout, SoftKneeReadout}) {
    // The words stay disabled for good, so their colour is the disabled one; that is why the value
    // handler recolours them through SetDisabledColour.
    w->SetEnabled(false);
    w->SetDisabledColour(kFrameSilver);
    w->ValueAltersText = false;
  }
  KneeIndicator = NewControl<tKXBevel32>(this, "KneeIndicator", x - 6, HardKneeReadout->Top() + 2, 4, 6, 0);
  KneeIndicator->SetColor(kFrameRed);
  HardKneeReadout->OnValueChange = [this](ui::TObject* s) { HardKneeReadoutValueChange(s); };
}

// Turns a hidden control into null, so that the surface does not operate something the screen does
// not show.
tIndicator32* TExpDynamicsFrame::Shown(tIndicator32* c) { return c && c->Visible() ? c : nullptr; }

// Binds one strip per column from aStrip on. Null entries are passed on as well, so that nothing
// bound to the strip before stays. Visibility is read at this moment, so a control hidden or shown
// later needs another call.
void TExpDynamicsFrame::AssignRow(int aWS, int aRow, int aStrip) const {
  if (!ChannelFormHooks.AssignRowControls) return;
  const tDynRow row = RowControls();
  for (int c = 0; c < kDynRowColumns; ++c)
    ChannelFormHooks.AssignRowControls(aWS, aRow, aStrip + c, row[size_t(c)].Rotary, row[size_t(c)].Switch);
}

// ---- Compressor ----

TExpCompressorFrame::TExpCompressorFrame(ui::TComponent* Owner) : TExpDynamicsFrame(Owner) {
  // The single compressor uses band 0 throughout, the same band as the lo band of the three-band
  // one.
  Name = "CompressorFrame";
  TitleLabel->SetCaption("comp");
  CompOnRoundButton = OnButton("CompOnRoundButton", 0);
  GRMeters(0);
  CompThreshold = Knob("CompThreshold", "thresh", 0, 14, 0, "dB", false);
  CompAttack = Knob("CompAttack", "attack", 1, 17, 0, "mS", true);
  CompRelease = Knob("CompRelease", "release", 2, 18, 0, "mS", true);
  CompRatio = Knob("CompRatio", "ratio", 3, 16, 0, ":1", false);
  AutoGainButton = Key("AutoGainButton", "auto gain", 3, 0, Header(59, 0));
  CompressorGain = Knob("CompressorGain", "gain", 4, 9, 0, "dB", false);
  KneeKeys(5);
}

// Surface columns need not match those on screen: the knee key is drawn in column 5 but bound to
// the last strip, as it is in the three-band frames.
tDynRow TExpCompressorFrame::RowControls() const {
  return {{{CompThreshold, CompOnRoundButton},
           {CompAttack, nullptr},
           {CompRelease, nullptr},
           {CompRatio, AutoGainButton},
           {CompressorGain, nullptr},
           {nullptr, nullptr},
           {nullptr, CompKneeButton}}};
}

void TExpDynamicsFrame::HardKneeReadoutValueChange(ui::TObject*) {
  // An unbound readout has no value of the channel to show, so the words and the mark stay as they
  // are.
  if (!TChannelForm::BoundController(HardKneeReadout)) return;
  const int k = int(std::lround(HardKneeReadout->CurveValue()));
  const tKXLabel32* words[] = {HardKneeReadout, MedKneeReadout, SoftKneeReadout};
  for (int i = 0; i < 3; ++i) {
    const_cast<tKXLabel32*>(words[i])->SetDisabledColour(i == k ? kFrameRed : kFrameSilver);
    const_cast<tKXLabel32*>(words[i])->Invalidate();
  }
  // Moves the red mark beside the word in force: for value 1 the top is 1 * (31 - 20) + 20 + 2 =
  // 33. Value 0 gives 22, where KneeKeys put it.
  KneeIndicator->SetTop(k * (MedKneeReadout->Top() - HardKneeReadout->Top()) + HardKneeReadout->Top() + 2);
}

// ---- One band of the three-band compressor ----

TExpCompressorBandFrame::TExpCompressorBandFrame(ui::TComponent* Owner, uint8_t aBand)
    : TExpDynamicsFrame(Owner), Band(aBand) {
  // The lo band's controls keep the single compressor's names; hi and mid
  // carry their band's number.
  const std::string n = Band == 0 ? "" : std::to_string(Band);
  // Puts the band number in the middle of a name: the threshold is "Comp1Threshold" for hi,
  // "Comp2Threshold" for mid and "CompThreshold" for lo.
  auto named = [&n](const char* Before, const char* After = "") { return std::string(Before) + n + After; };
  static const char* const kTitles[] = {"lo", "hi", "mid"};
  Name = "CompressorBand" + std::to_string(Band) + "Frame";
  TitleLabel->SetCaption(kTitles[Band % 3]);
  CompBandButton = Key(named("CompBand", "Button").c_str(), "in", -1, 0, Header(3, Band));
  GRMeters(Band);
  // GRMeters gives the same names in every frame, so they are replaced here to keep the bands
  // apart. The surround meter carries the number for the lo band too.
  DynamicsGRMeter38->Name = named("DynamicsGR", "Meter38");
  SurroundGRMeter38->Name = "SurroundGR" + std::to_string(Band) + "Meter38";
  CompThreshold = Knob(named("Comp", "Threshold").c_str(), "thresh", 0, 14, Band, "dB", false);
  CompAttack = Knob(named("Comp", "Attack").c_str(), "attack", 1, 17, Band, "mS", true);
  CompRelease = Knob(named("Comp", "Release").c_str(), "release", 2, 18, Band, "mS", true);
  CompRatio = Knob(named("Comp", "Ratio").c_str(), "ratio", 3, 16, Band, ":1", false);
  AutoGainButton = Key(named("AutoGain", "Button").c_str(), "auto gain", 3, 0, Header(59, Band));
  CompressorGain = Knob(named("Compressor", "Gain").c_str(), "gain", 4, 9, Band, "dB", false);
  SCsoloButton = Key(named("SCsolo", "Button").c_str(), "listen", 4, 0, Header(24, Band));
  // The keys shared by the three bands sit in the mid frame and address band 0, not the frame's
  // own band. The other two frames have a crossover knob in their place.
  if (Band == 2) {
    CompOnRoundButton = Key("CompOnRoundButton", "all on", 5, 0, Header(2, 0));
    KneeKeys(6);
  } else {
    // Hi: the crossover above the mid band (band 1); lo: below it (band 0).
    CrossoverFreq = Knob(Band == 1 ? "HiCrossoverFreq" : "LoCrossoverFreq", "x-over", 5, 5, Band == 1 ? 1 : 0, "kHz",
                         true);
  }
}

// One table serves the three bands: the "all on" and knee keys are null outside the mid frame and
// leave their strips without a switch. The crossover is missing here because the screen binds it
// to the strip before these.
tDynRow TExpCompressorBandFrame::RowControls() const {
  return {{{CompThreshold, CompBandButton},
           {CompAttack, nullptr},
           {CompRelease, nullptr},
           {CompRatio, AutoGainButton},
           {CompressorGain, SCsoloButton},
           {nullptr, CompOnRoundButton},
           {nullptr, CompKneeButton}}};
}

// ---- De-esser ----

TExpDesserFrame::TExpDesserFrame(ui::TComponent* Owner) : TExpDynamicsFrame(Owner) {
  Name = "DesserFrame";
  TitleLabel->SetCaption("desser");
  // The "on" key belongs to band 0, while the meter, the threshold, the times, the ratio and the
  // listen key are those of band 2.
  CompOnRoundButton = OnButton("CompOnRoundButton", 0);
  GRMeters(2);
  DesserThreshold = Knob("DesserThreshold", "thresh", 0, 14, 2, "dB", false);
  DesserAttack = Knob("DesserAttack", "attack", 1, 17, 2, "mS", true);
  DesserRelease = Knob("DesserRelease", "release", 2, 18, 2, "mS", true);
  DesserRatio = Knob("DesserRatio", "ratio", 3, 16, 2, ":1", false);
  DesserListenButton = Key("DesserListenButton", "listen", 3, 0, Header(24, 2));
  CentreFreq = Knob("CentreFreq", "freq", 4, 126, 0, "", false);
  FreqWidth = Knob("FreqWidth", "width", 5, 127, 0, "", false);
  // These are parameter 5 of bands 0 and 1, the same headers as the crossover knobs of the
  // three-band frames, so both screens address the same values.
  KeyFilters(kKeyFiltersLeft, 0, 1);
  Text("", "eSS band", kKeyFiltersLeft + 18, 2, 44);
}

// The listen key gets a strip of its own without a knob, so frequency and width come one strip
// further right than their columns on screen.
tDynRow TExpDesserFrame::RowControls() const {
  return {{{DesserThreshold, CompOnRoundButton},
           {DesserAttack, nullptr},
           {DesserRelease, nullptr},
           {DesserRatio, nullptr},
           {nullptr, DesserListenButton},
           {CentreFreq, nullptr},
           {FreqWidth, nullptr}}};
}

// ---- Gate ----

TExpGateFrame::TExpGateFrame(ui::TComponent* Owner) : TExpDynamicsFrame(Owner) {
  Name = "GateFrame";
  TitleLabel->SetCaption("gate");
  GateOnRoundButton = OnButton("GateOnRoundButton", kGateSectionBand);
  // Of the three lights only the red one is bound, with a range of 0 to 255; green and yellow are
  // worked out from it in GateRedIndValueChange. Key gives them a provisional place, and the loop
  // below stacks them from the top as green, yellow and red at rows 6, 20 and 34.
  GateRedInd = Key("GateRedInd", "", -1, 0, Header(13, kGateSectionBand), 255);
  GateYellowInd = Key("GateYellowInd", "", -1, 0, 0, 7);
  GateGreenInd = Key("GateGreenInd", "", -1, 0, 0, 1);
  const gfx::TColor lights[] = {kFrameRed, 0x00FFFF, 0x00FF00};
  int top = 6;
  for (tKXButton32* b : {GateGreenInd, GateYellowInd, GateRedInd}) {
    b->SetBounds(34, top, 10, 10);
    b->SetActiveColour(lights[b == GateRedInd ? 0 : b == GateYellowInd ? 1 : 2]);
    // The lights are displays, so the mouse must not change them.
    b->UseMouse = false;
    top += 14;
  }
  GateRedInd->OnValueChange = [this](ui::TObject* s) { GateRedIndValueChange(s); };
  GateThreshold = Knob("GateThreshold", "thresh", 0, 14, kGateSectionBand, "dB", false);
  GateAttack = Knob("GateAttack", "attack", 1, 17, kGateSectionBand, "mS", true);
  // The key source, its route and the key listen key are addressed in band 0, unlike the gate's
  // other controls.
  GateKeyButton = Key("GateKeyButton", "key", 1, 0, Header(55, 0));
  GateKeyLabel = Text("GateKeyLabel", "key", ColumnLeft(1) + 36, 21, 30);
  KeyRouteLabel = Text("KeyRouteLabel", "self", kKeyRouteLeft, kKeyRouteTop, kKeyRouteWidth, Header(22, 0));
  GateHold = Knob("GateHold", "hold", 2, 19, kGateSectionBand, "mS", true);
  GateRelease = Knob("GateRelease", "release", 3, 18, kGateSectionBand, "mS", true);
  GateRange = Knob("GateRange", "range", 4, 10, kGateSectionBand, "dB", false);
  GateKeySoloButton = Key("GateKeySoloButton", "key listen", 4, 0, Header(23, 0));
  CentreFreq = Knob("CentreFreq", "freq", 5, 126, kGateSectionBand, "", false);
  FreqWidth = Knob("FreqWidth", "width", 6, 127, kGateSectionBand, "", false);
  // The low filter is in band 3 and the high one in band 2, so here the lower band number is the
  // higher filter.
  KeyFilters(kKeyFiltersLeft, 3, 2);
}

// The key switch is offered while it is visible; after HideGateKey the next AssignRow leaves that
// strip without a switch.
tDynRow TExpGateFrame::RowControls() const {
  return {{{GateThreshold, GateOnRoundButton},
           {GateAttack, Shown(GateKeyButton)},
           {GateHold, nullptr},
           {GateRelease, nullptr},
           {GateRange, GateKeySoloButton},
           {CentreFreq, nullptr},
           {FreqWidth, nullptr}}};
}

void TExpGateFrame::HideGateKey() {
  // The element type is spelled out because a list of different pointer types cannot be deduced in
  // a range loop.
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{GateKeyButton, GateKeyLabel, KeyRouteLabel})
    c->SetVisible(false);
}

// Maps 0 to 255 onto 0 to 7 on a logarithmic scale, one step less for each doubling of the
// distance from 255. 253 has a distance of 2, one halving, and gives 6; 251 gives 5; 128 gives 1;
// 127 and below give 0. A negative input could fall below 0, so the caller clamps first.
int TExpGateFrame::YellowLevel(int GateMeter) {
  if (GateMeter >= 254) return 7;
  int d = 255 - GateMeter, halvings = 0;
  while (d > 1) {
    d /= 2;
    ++halvings;
  }
  return 7 - halvings;
}

void TExpGateFrame::GateRedIndValueChange(ui::TObject*) {
  if (!TChannelForm::BoundController(GateRedInd)) return;
  const int g = std::clamp(GateRedInd->Value(), 0, 255);
  // Green is lit at exactly 255; one step less puts it out while yellow still stands at its full
  // 7.
  GateGreenInd->SetValue(g == 255 ? 1 : 0);
  GateYellowInd->SetValue(YellowLevel(g));
}

// ---- Side-chain compressor ----

TExpSCCompressorFrame::TExpSCCompressorFrame(ui::TComponent* Owner) : TExpDynamicsFrame(Owner) {
  Name = "CompressorSCFrame";
  TitleLabel->SetCaption("s/c comp");
  // This compressor works in the gate section's band 3, but its source key, route and listen key
  // are addressed in band 0, as on the gate.
  CompOnRoundButton = OnButton("CompOnRoundButton", kGateSectionBand);
  GRMeters(kGateSectionBand);
  SCCompThreshold = Knob("SCCompThreshold", "thresh", 0, 14, kGateSectionBand, "dB", false);
  CompAttack = Knob("CompAttack", "attack", 1, 17, kGateSectionBand, "mS", true);
  SideChainButton = Key("SideChainButton", "s/c", 1, 0, Header(55, 0));
  SCLabel = Text("SCLabel", "s/c", ColumnLeft(1) + 38, 21, 30);
  SCRouteLabel = Text("SCRouteLabel", "self", ColumnLeft(1) + 33, 32, 36, Header(22, 0));
  CompRelease = Knob("CompRelease", "release", 2, 18, kGateSectionBand, "mS", true);
  CompRatio = Knob("CompRatio", "ratio", 3, 16, kGateSectionBand, ":1", false);
  AutoGainButton = Key("AutoGainButton", "auto gain", 3, 0, Header(59, kGateSectionBand));
  AutoGainLabel = Text("AutoGainLabel", "", ColumnLeft(3) + 33, 21, 30);
  CompressorGain = Knob("CompressorGain", "gain", 4, 9, kGateSectionBand, "dB", false);
  // Knob does not return its readout, so it is fetched as the latest entry. This line must
  // directly follow the gain knob; another knob or the key filters in between would put a
  // different readout here.
  CompGainReadout = Readouts.back().Readout;
  // This label and the next start empty and one pixel wide; ShowGain switches them together with
  // the gain.
  CompGainReadoutLabel = Text("CompGainReadoutLabel", "", ColumnLeft(4), 56, 1);
  SCCompGainLabel = Text("SCCompGainLabel", "", ColumnLeft(4), 56, 1);
  GateKeySoloButton = Key("GateKeySoloButton", "s/c listen", 4, 0, Header(23, 0));
  CentreFreq = Knob("CentreFreq", "freq", 5, 126, kGateSectionBand, "", false);
  FreqWidth = Knob("FreqWidth", "width", 6, 127, kGateSectionBand, "", false);
  KeyFilters(kKeyFiltersLeft, 3, 2);
}

// Source key, auto gain and gain can each be hidden, so they are passed through Shown and drop off
// the surface with the next AssignRow.
tDynRow TExpSCCompressorFrame::RowControls() const {
  return {{{SCCompThreshold, CompOnRoundButton},
           {CompAttack, Shown(SideChainButton)},
           {CompRelease, nullptr},
           {CompRatio, Shown(AutoGainButton)},
           {Shown(CompressorGain), GateKeySoloButton},
           {CentreFreq, nullptr},
           {FreqWidth, nullptr}}};
}

void TExpSCCompressorFrame::HideSCSource() {
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{SideChainButton, SCLabel, SCRouteLabel})
    c->SetVisible(false);
}

// Shows or hides the gain knob with its readout, labels and auto-gain key as one group. The
// surface takes it up when the row is assigned again.
void TExpSCCompressorFrame::ShowGain(bool Visible) {
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{SCCompGainLabel, CompressorGain, CompGainReadout,
                                                             CompGainReadoutLabel, AutoGainButton, AutoGainLabel})
    c->SetVisible(Visible);
}
