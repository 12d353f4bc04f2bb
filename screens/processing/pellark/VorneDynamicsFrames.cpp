/*
 * Builds the compressor and gate frames of the channel strip from rows of columns, each with room
 * for a knob on the left and a key on the right. The helpers at the top place the controls and
 * give them the message headers that name their module and parameter. Along the way a frame
 * collects its readouts in Readouts and its keys' word lists in WordRows. RowControls then lists
 * the knob and key of the nine columns, and AssignVorneRow passes that list to the channel form,
 * strip by strip. SetMultipleTextReadout brings a word list in line with its key.
 */
#include "screens/processing/pellark/VorneDynamicsFrames.h"

#include <bit>
#include <cmath>
#include <string>

#include "core/model/ModuleTypes.h"
#include "core/model/response/ResponseCurves.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/NewControl.h"

namespace {

constexpr uint8_t kComp = mtVorneCompressor, kGate = mtVorneGate;
// Colours hold blue in the high byte and red in the low one, so 0x0000FF is red.
constexpr gfx::TColor kWordRed = 0x0000FF, kWordSilver = 0xC0C0C0, kCaptionWhite = 0xFFFFFF;

// The limiter's output gain: -24 dB at the bottom, 0 dB at the middle
// steps, +18 dB at the top.
constexpr tResponsePoint kLimiterGainPoints[] = {{0, -24}, {145, 0}, {146, 0}, {255, 18}};
constexpr tResponseSeed kLimiterGainSeed{cv_Lin, "dB", 4, kLimiterGainPoints};

// A null caption becomes an empty one. Header 0, the default, is for fixed text; readouts pass the
// header of the value they show.
tKXLabel32* DynText(ui::TWinControl* Frame, const char* Name, const char* Caption, int Left, int Top, int Width,
                    int Height = 10, uint32_t Header = 0) {
  auto* l = NewControl<tKXLabel32>(Frame, Name, Left, Top, Width, Height, Header);
  l->SetCaption(Caption ? Caption : "");
  l->Font.Size = 6;
  l->Font.Color = kCaptionWhite;
  l->SetBorderSize(0);
  return l;
}

// A knob of column x with its caption above and its readout and unit below.
tRotary32* ColumnKnob(ui::TWinControl* Frame, std::vector<tVorneReadout>& Readouts, const char* Name,
                      const char* Caption, int x, uint32_t Header, const char* Unit, uint32_t ReadoutHeader = 0) {
  // All places in a column count from its left edge x. The knob takes x + 4 to x + 32, which
  // leaves x + 36 onward for a key from ColumnKey in the same column.
  DynText(Frame, "", Caption, x + 1, 1, 36);
  auto* r = NewControl<tRotary32>(Frame, Name, x + 4, 12, 28, 28, Header);
  r->SetCurveMax(255);
  r->SetCurvedTrack(true);
  // The touch area reaches 4 pixels beyond the knob on all sides, in the frame's coordinates. For
  // x = 100 the knob spans 104 to 132 across and 12 to 40 down, and the touch area 100 to 136 and
  // 8 to 44.
  r->TouchRect = {r->Left() - 4, r->Top() - 4, r->Left() + r->Width() + 4, r->Top() + r->Height() + 4};
  // The readout normally follows the knob's own parameter. A nonzero ReadoutHeader lets it show
  // another one, as the optical ratio does, where the knob sets parameter 76 and the readout shows
  // 16.
  auto* readout = DynText(Frame, "", "", x, 43, 30, 12, ReadoutHeader ? ReadoutHeader : Header);
  // Readout and unit take their names from the knob, so CompRatio gives CompRatioReadout and
  // CompRatioUnit; renaming a knob renames these too.
  readout->Name = std::string(Name) + "Readout";
  readout->SetAlignment(ui::TAlignment::taRightJustify);
  tKXLabel32* unit = nullptr;
  if (Unit) {
    unit = DynText(Frame, "", Unit, x + 31, 43, 20, 12);
    unit->Name = std::string(Name) + "Unit";
  }
  // The test for a unit has to come first, since building a string from a null pointer is
  // undefined. The flag is set for Hz and mS columns and stays false for dB, % and :1.
  const bool writes = Unit && (std::string(Unit) == "Hz" || std::string(Unit) == "mS");
  Readouts.push_back({readout, unit, writes});
  return r;
}

// Maximum is the key's highest value: 1 for an on/off key, 2 for three steps, 4 for five. A
// caption of up to 6 characters such as "listen" gets size 7, while "filters" and "recovery" get
// size 6.
tKXButton32* ColumnKey(ui::TWinControl* Frame, const char* Name, const char* Caption, int x, uint32_t Header,
                       int Maximum) {
  auto* b = NewControl<tKXButton32>(Frame, Name, x + 36, 2, 33, 12, Header);
  b->SetLatching(true);
  b->SetCurveMax(float(Maximum));
  b->SetCaption(Caption);
  // Longer captions take the smaller face to stay whole.
  b->Font.Size = std::string(Caption).size() > 6 ? 6 : 7;
  b->Font.Color = kCaptionWhite;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetTextLeft(0);
  // A stepped key shows its words, not its value.
  if (Maximum > 1) b->ValueAltersText = false;
  return b;
}

// Stacks one word per key value under the key, the first word standing for value 0, so the order
// of Captions has to follow the parameter's values. Tops run 15, 24, 33 and so on; the limiter's
// fifth word starts at 51.
tVorneWordRow ColumnWords(ui::TWinControl* Frame, tKXButton32* Key, std::initializer_list<const char*> Captions,
                          bool WithMarker) {
  tVorneWordRow row;
  row.Control = Key;
  int top = 15;
  for (const char* c : Captions) {
    auto* w = DynText(Frame, "", c, Key->Left() + 5, top, Key->Width() - 5, 9);
    // The words stay disabled because SetMultipleTextReadout lights them through their disabled
    // colour; on an enabled label that change would not be the colour in use.
    w->SetEnabled(false);
    w->SetDisabledColour(kWordSilver);
    row.Words.push_back(w);
    top += 9;
  }
  if (WithMarker) {
    // The marker starts one pixel below the top of the first word, the same place
    // SetMultipleTextReadout gives it for value 0.
    row.Marker = NewControl<tKXBevel32>(Frame, "", Key->Left(), 15 + 1, 4, 7);
    row.Marker->SetColor(kWordRed);
  }
  return row;
}

gfx::TRect Grown(const gfx::TRect& r, int dx, int dy) { return {r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy}; }

}  // namespace

// Lights the word of the key's present value and moves the marker beside it. With the limiter
// ratio at 2, the third word, "8", turns red, the others silver, and the marker goes to 34, one
// below that word's top of 33.
void SetMultipleTextReadout(const tVorneWordRow& Row) {
  tController* c = Row.Control ? TChannelForm::BoundController(Row.Control) : nullptr;
  // A key with no controller bound to it has no meaningful value, so its words keep the look they
  // had.
  if (!c) return;
  const int v = int(std::lround(Row.Control->Value()));
  // Checked before any word is recoloured, so a value without a word leaves the former highlight
  // whole. The limit of 4 fits the longest list, the limiter's five ratios.
  if (v < 0 || v > 4 || size_t(v) >= Row.Words.size() || !Row.Words[size_t(v)]) return;
  for (size_t i = 0; i < Row.Words.size(); ++i) {
    Row.Words[i]->SetDisabledColour(int(i) == v ? kWordRed : kWordSilver);
    Row.Words[i]->Invalidate();
  }
  if (Row.Marker) Row.Marker->SetTop(Row.Words[size_t(v)]->Top() + 1);
}

// Column c of the row goes to strip aStrip + c. Empty columns are passed as well, as null pairs,
// so the later columns keep their strips. Without the hook nothing is assigned.
void AssignVorneRow(const tVorneRow& Row, int aWS, int aRow, int aStrip) {
  if (!ChannelFormHooks.AssignRowControls) return;
  for (size_t c = 0; c < Row.size(); ++c)
    ChannelFormHooks.AssignRowControls(aWS, aRow, aStrip + int(c), Row[c].Rotary, Row[c].Switch);
}

// ---- Compressor frames ----

TVorneExpCompressorFrame::TVorneExpCompressorFrame(ui::TComponent* Owner, int aType) : ui::TFrame(Owner) {
  // The base class makes what the compressor types share: the meters, the threshold indicators,
  // and columns 0 and 1 with the on key and the mix knob. The derived constructors run afterwards
  // and fill columns 2 to 8.
  Name = "CompressorFrame";
  CompressorType = aType;
  SetBounds(0, 0, kWidth, kHeight);
  BackgroundBevel = NewControl<tKXBevel32>(this, "BackgroundBevel", 0, 0, kWidth, kHeight);
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->SetColor(0x302820);
  VorneCompTypeLabel = DynText(this, "VorneCompTypeLabel", "", 2, 1, 86, 10);
  InputMeterLabel = DynText(this, "InputMeterLabel", "input", 2, 50, 26, 9);
  const uint32_t in = StripHeader(48, kComp), right = StripHeader(52, kComp), gr = StripHeader(12, kComp);
  // The mono meter, the left and right pair and the surround meter all start at 26 and overlap, so
  // only one set can be read at a time. GetMeters hands them all out; just the surround meter
  // starts hidden.
  DynamicsInMeter51 = NewControl<tVMeter32>(this, "DynamicsInMeter51", 26, 11, 6, 38, in);
  LeftDynamicsInMeter51 = NewControl<tVMeter32>(this, "LeftDynamicsInMeter51", 26, 11, 4, 38, in);
  RightDynamicsInMeter51 = NewControl<tVMeter32>(this, "RightDynamicsInMeter51", 30, 11, 4, 38, right);
  SurroundDynamicsInMeter = NewControl<tVMeter32>(this, "SurroundDynamicsInMeter", 26, 11, 3, 38, in);
  SurroundDynamicsInMeter->SetVisible(false);
  VorneCompExpIndicator = NewControl<tVSlider32>(this, "VorneCompExpIndicator", 35, 11, 5, 38, StripHeader(14, kComp));
  // This indicator belongs to the gate module although it stands on the compressor frame. Both
  // indicators have the top and height of the input meter, so the two thresholds can be read
  // against the level.
  VorneGateExpIndicator = NewControl<tVSlider32>(this, "VorneGateExpIndicator", 41, 11, 5, 38, StripHeader(14, kGate));
  DynamicsGRMeter38 = NewControl<tVMeter32>(this, "DynamicsGRMeter38", 60, 11, 6, 38, gr);
  SurroundGRMeter38x4 = NewControl<tVMeter32>(this, "SurroundGRMeter38x4", 60, 11, 3, 38, gr);
  SurroundGRMeter38x4->SetVisible(false);
  // The words stand 11 pixels apart, at tops 10, 21, 32 and 43, beside a meter that runs from 11
  // to 49.
  const char* grWords[] = {"0", "6", "12", "18"};
  for (size_t i = 0; i < GRScaleLabels.size(); ++i)
    GRScaleLabels[i] = DynText(this, "", grWords[i], 68, 10 + int(i) * 11, 14, 9);
  VorneOnButton = Key("VorneOnButton", "on", 0, StripHeader(2, kComp));
  CompMix = Knob("CompMix", "mix", 1, StripHeader(71, kComp), "%");
}

// Knobs enter Readouts in the order they are made, which need not be the order a reader expects
// from the columns.
tRotary32* TVorneExpCompressorFrame::Knob(const char* aName, const char* Caption, int Column, uint32_t Header,
                                          const char* Unit) {
  return ColumnKnob(this, Readouts, aName, Caption, ColumnLeft(Column), Header, Unit);
}

tKXButton32* TVorneExpCompressorFrame::Key(const char* aName, const char* Caption, int Column, uint32_t Header,
                                           int Maximum) {
  return ColumnKey(this, aName, Caption, ColumnLeft(Column), Header, Maximum);
}

void TVorneExpCompressorFrame::Words(tKXButton32* aKey, std::initializer_list<const char*> Captions,
                                     bool WithMarker) {
  WordRows.push_back(ColumnWords(this, aKey, Captions, WithMarker));
}

// The link key shares column 2 with the threshold or input knob and starts hidden, together with
// its separate label; whoever shows one has to show the other. RowControls leaves a hidden key
// out, so the row has to be fetched and assigned again after the key's visibility changes.
void TVorneExpCompressorFrame::LinkKey(int Column) {
  StereoLinkButton = Key("CompLinkButton", "", Column, StripHeader(63, kComp));
  StereoLinkLabel = DynText(this, "CompLinkButtonLabel", "link", StereoLinkButton->Left() + 5, 16, 24, 9);
  StereoLinkButton->SetVisible(false);
  StereoLinkLabel->SetVisible(false);
}

void TVorneExpCompressorFrame::GetMeters(tVMeter32*& Mono, tVMeter32*& Left, tVMeter32*& Surround,
                                         tVMeter32*& Right) const {
  Mono = DynamicsInMeter51;
  Left = LeftDynamicsInMeter51;
  Surround = SurroundDynamicsInMeter;
  Right = RightDynamicsInMeter51;
}

void TVorneExpCompressorFrame::GetGRMeters(tVMeter32*& Mono, tVMeter32*& Surround) const {
  Mono = DynamicsGRMeter38;
  Surround = SurroundGRMeter38x4;
}

void TVorneExpCompressorFrame::GetThresholdIndicators(tVSlider32*& Comp, tVSlider32*& Gate) const {
  Comp = VorneCompExpIndicator;
  Gate = VorneGateExpIndicator;
}

// The input label follows the surround meter only while that is shown: with the meter at 60 the
// label goes to 28 and, being 26 wide, ends at 54. Value is the left edge of the reduction scale,
// whose two-digit words start one pixel earlier, so 68 gives 68, 68, 67 and 67.
void TVorneExpCompressorFrame::MoveMeterLabels(int Value) {
  if (SurroundDynamicsInMeter->Visible()) InputMeterLabel->SetLeft(SurroundDynamicsInMeter->Left() - 32);
  for (size_t i = 0; i < GRScaleLabels.size(); ++i) GRScaleLabels[i]->SetLeft(i < 2 ? Value : Value - 1);
}

namespace {
// The knob's controller ID from its header.
int KnobParameter(uint32_t Header) { return int(Header & 0xFF); }
// Treats a hidden control like a missing one, so a link key that is not shown is never put on a
// strip or offered as a knob's partner.
tIndicator32* IfShown(tIndicator32* c) { return c && c->Visible() ? c : nullptr; }
}  // namespace

TVorneExpCompRMSFrame::TVorneExpCompRMSFrame(ui::TComponent* Owner) : TVorneExpCompressorFrame(Owner, 0) {
  VorneCompTypeLabel->SetCaption("CLASSIC");
  CompThreshold = Knob("CompThreshold", "thresh", 2, StripHeader(14, kComp), "dB");
  LinkKey(2);
  CompAttack = Knob("CompAttack", "attack", 3, StripHeader(17, kComp), "mS");
  VorneKneeButton = Key("VorneKneeButton", "knee", 3, StripHeader(15, kComp));
  Words(VorneKneeButton, {"soft", "hard"}, false);
  CompRelease = Knob("CompRelease", "release", 4, StripHeader(18, kComp), "mS");
  RMSButton = Key("RMSButton", "det", 4, StripHeader(70, kComp));
  Words(RMSButton, {"RMS", "peak"}, false);
  CompRatio = Knob("CompRatio", "ratio", 5, StripHeader(16, kComp), ":1");
  CompressorGain = Knob("CompressorGain", "gain", 6, StripHeader(9, kComp), "dB");
  CompSCListenButton = Key("CompSCListenButton", "listen", 6, StripHeader(23, kComp));
  // Both filter knobs use parameter 5 and differ only in the band, 1 for the high filter and 0 for
  // the low one. One key in column 7 switches the two together.
  HiFilterFreq = Knob("HiFilterFreq", "hi filter", 7, StripHeader(5, kComp, 1), "Hz");
  FiltersOnButton = Key("FiltersOnButton", "filters", 7, StripHeader(3, kComp));
  Words(FiltersOnButton, {"off", "on"}, false);
  LoFilterFreq = Knob("LoFilterFreq", "lo filter", 8, StripHeader(5, kComp, 0), "Hz");
  // The graph takes the key's place in column 8, which therefore has room for a knob only.
  FiltersGraph = NewControl<tIndicator32>(this, "FiltersGraph", ColumnLeft(8) + 36, 14, 32, 26);
}

// Finds the key that goes with a knob from the low byte of the knob's header. The band is not
// looked at, so both filter knobs give the filters key. The ratio knob has no key in its own
// column and gives the detector key of column 4. A null result means no key, as for the threshold
// while the link key is hidden.
tIndicator32* TVorneExpCompRMSFrame::GetAssociatedButton(uint32_t Header) {
  switch (KnobParameter(Header)) {
    case 5: return FiltersOnButton;
    case 9: return CompSCListenButton;
    case 14: return IfShown(StereoLinkButton);
    case 16: case 18: return RMSButton;
    case 17: return VorneKneeButton;
    case 71: return VorneOnButton;
    default: return nullptr;
  }
}

// The position in this list is the column number used in the constructor, so a control moved to
// another column there has to move here too.
tVorneRow TVorneExpCompRMSFrame::RowControls() const {
  return {{{nullptr, VorneOnButton},
           {CompMix, nullptr},
           {CompThreshold, IfShown(StereoLinkButton)},
           {CompAttack, VorneKneeButton},
           {CompRelease, RMSButton},
           {CompRatio, nullptr},
           {CompressorGain, CompSCListenButton},
           {HiFilterFreq, FiltersOnButton},
           {LoFilterFreq, nullptr}}};
}

TVorneExpCompVintageFrame::TVorneExpCompVintageFrame(ui::TComponent* Owner) : TVorneExpCompressorFrame(Owner, 3) {
  VorneCompTypeLabel->SetCaption("VINTAGE VCA");
  CompThreshold = Knob("CompThreshold", "thresh", 2, StripHeader(14, kComp), "dB");
  LinkKey(2);
  CompRatio = Knob("CompRatio", "ratio", 4, StripHeader(16, kComp), ":1");
  CompressorGain = Knob("CompressorGain", "gain", 6, StripHeader(9, kComp), "dB");
  CompSCListenButton = Key("CompSCListenButton", "listen", 6, StripHeader(23, kComp));
  HiFilterFreq = Knob("HiFilterFreq", "hi filter", 7, StripHeader(5, kComp, 1), "Hz");
  FiltersOnButton = Key("FiltersOnButton", "filters", 7, StripHeader(3, kComp));
  Words(FiltersOnButton, {"off", "on"}, false);
  LoFilterFreq = Knob("LoFilterFreq", "lo filter", 8, StripHeader(5, kComp, 0), "Hz");
  FiltersGraph = NewControl<tIndicator32>(this, "FiltersGraph", ColumnLeft(8) + 36, 14, 32, 26);
}

// Unlike the classic frame, this one never leaves a knob without a key: parameters with no partner
// of their own, and the threshold while the link key is hidden, fall back to the on key.
tIndicator32* TVorneExpCompVintageFrame::GetAssociatedButton(uint32_t Header) {
  switch (KnobParameter(Header)) {
    case 5: return FiltersOnButton;
    case 9: return CompSCListenButton;
    case 14: return StereoLinkButton && StereoLinkButton->Visible() ? StereoLinkButton : VorneOnButton;
    default: return VorneOnButton;
  }
}

// Columns 3 and 5 hold nothing here but keep their empty pairs, so gain and filters stay in
// columns 6 to 8 as on the classic frame.
tVorneRow TVorneExpCompVintageFrame::RowControls() const {
  return {{{nullptr, VorneOnButton},
           {CompMix, nullptr},
           {CompThreshold, IfShown(StereoLinkButton)},
           {nullptr, nullptr},
           {CompRatio, nullptr},
           {nullptr, nullptr},
           {CompressorGain, CompSCListenButton},
           {HiFilterFreq, FiltersOnButton},
           {LoFilterFreq, nullptr}}};
}

TVorneExpCompLimiterFrame::TVorneExpCompLimiterFrame(ui::TComponent* Owner) : TVorneExpCompressorFrame(Owner, 4) {
  VorneCompTypeLabel->SetCaption("FET LIMITER");
  // The limiter's threshold mark follows its input gain.
  VorneCompExpIndicator->SetMessageHeader(StripHeader(65, kComp));
  Amp76InputGain = Knob("Amp76InputGain", "input", 2, StripHeader(65, kComp), "dB");
  LinkKey(2);
  CompAttack = Knob("CompAttack", "attack", 3, StripHeader(17, kComp), "mS");
  CompRelease = Knob("CompRelease", "release", 4, StripHeader(18, kComp), "mS");
  // The highest value of 4 gives one step for each of the five words; a word added or removed
  // below needs the same change here.
  LimiterRatioButton = Key("LimiterRatioButton", "ratio", 5, StripHeader(74, kComp), 4);
  Words(LimiterRatioButton, {"ALL", "4", "8", "12", "20"}, true);
  CompressorGain = Knob("CompressorGain", "output", 6, StripHeader(77, kComp), "dB");
  // The output knob works on parameter 77 with its own curve, where the other compressor frames
  // use parameter 9 for gain. The curve's points cover 0 to 255, the range ColumnKnob gives the
  // knob.
  CompressorGain->SetResponseCurve(kLimiterGainSeed);
}

tIndicator32* TVorneExpCompLimiterFrame::GetAssociatedButton(uint32_t Header) {
  if (KnobParameter(Header) == 63) return IfShown(StereoLinkButton) ? StereoLinkButton : VorneOnButton;
  return VorneOnButton;
}

// The limiter has no filter controls, so its last two columns are empty, and column 5 has the
// stepped ratio key without a knob.
tVorneRow TVorneExpCompLimiterFrame::RowControls() const {
  return {{{nullptr, VorneOnButton},
           {CompMix, nullptr},
           {Amp76InputGain, IfShown(StereoLinkButton)},
           {CompAttack, nullptr},
           {CompRelease, nullptr},
           {nullptr, LimiterRatioButton},
           {CompressorGain, nullptr},
           {nullptr, nullptr},
           {nullptr, nullptr}}};
}

TVorneExpCompOpticalFrame::TVorneExpCompOpticalFrame(ui::TComponent* Owner) : TVorneExpCompressorFrame(Owner, 5) {
  VorneCompTypeLabel->SetCaption("OPTICAL");
  CompThreshold = Knob("CompThreshold", "thresh", 2, StripHeader(14, kComp), "dB");
  LinkKey(2);
  OptoAttackButton = Key("OptoAttackButton", "attack", 3, StripHeader(72, kComp), 2);
  Words(OptoAttackButton, {"slow", "medium", "fast"}, true);
  OptoRecoveryButton = Key("OptoRecoveryButton", "recovery", 4, StripHeader(73, kComp), 2);
  Words(OptoRecoveryButton, {"slow", "medium", "fast"}, true);
  // The knob sets the optical ratio; its readout shows the ratio it makes.
  CompRatio = ColumnKnob(this, Readouts, "CompRatio", "ratio", ColumnLeft(5), StripHeader(76, kComp), ":1",
                         StripHeader(16, kComp));
  CompressorGain = Knob("CompressorGain", "gain", 6, StripHeader(9, kComp), "dB");
  CompSCListenButton = Key("CompSCListenButton", "listen", 6, StripHeader(23, kComp));
  HiFilterFreq = Knob("HiFilterFreq", "hi filter", 7, StripHeader(5, kComp, 1), "Hz");
  FiltersOnButton = Key("FiltersOnButton", "filters", 7, StripHeader(3, kComp));
  Words(FiltersOnButton, {"off", "on"}, false);
  LoFilterFreq = Knob("LoFilterFreq", "lo filter", 8, StripHeader(5, kComp, 0), "Hz");
  FiltersGraph = NewControl<tIndicator32>(this, "FiltersGraph", ColumnLeft(8) + 36, 14, 32, 26);
}

// The ratio knob sends parameter 76, which is not listed, so it gets no key; the same holds for
// attack and recovery, which are keys themselves here.
tIndicator32* TVorneExpCompOpticalFrame::GetAssociatedButton(uint32_t Header) {
  switch (KnobParameter(Header)) {
    case 5: return FiltersOnButton;
    case 9: return CompSCListenButton;
    case 14: return IfShown(StereoLinkButton);
    case 71: return VorneOnButton;
    default: return nullptr;
  }
}

tVorneRow TVorneExpCompOpticalFrame::RowControls() const {
  return {{{nullptr, VorneOnButton},
           {CompMix, nullptr},
           {CompThreshold, IfShown(StereoLinkButton)},
           {nullptr, OptoAttackButton},
           {nullptr, OptoRecoveryButton},
           {CompRatio, nullptr},
           {CompressorGain, CompSCListenButton},
           {HiFilterFreq, FiltersOnButton},
           {LoFilterFreq, nullptr}}};
}

// Types other than 3, 4 and 5 get the classic frame, whose CompressorType is 0. Asked for type 1,
// for example, the frame reports 0, so comparing its type with the requested one can show a
// difference.
TVorneExpCompressorFrame* CreateVorneCompressorFrame(ui::TComponent* Owner, int aType) {
  switch (aType) {
    case 3: return new TVorneExpCompVintageFrame(Owner);
    case 4: return new TVorneExpCompLimiterFrame(Owner);
    case 5: return new TVorneExpCompOpticalFrame(Owner);
    default: return new TVorneExpCompRMSFrame(Owner);
  }
}

// ---- Gate frame ----

TVorneExpGateFrame::TVorneExpGateFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "GateFrame";
  SetBounds(0, 0, kWidth, kHeight);
  BackgroundBevel = NewControl<tKXBevel32>(this, "BackgroundBevel", 0, 0, kWidth, kHeight);
  BackgroundBevel->SetNumGlyphs(1);
  BackgroundBevel->SetColor(0x203028);
  GateTypeLabel = DynText(this, "GateTypeLabel", "GATE", 2, 1, 40, 10);
  // The gate state lights and the key source.
  auto light = [this](const char* name, int top, gfx::TColor colour, uint32_t header) {
    auto* b = NewControl<tKXButton32>(this, name, 4, top, 12, 8, header);
    b->SetCaption("");
    b->SetActiveColour(colour);
    b->SetEnabled(false);
    return b;
  };
  // Only the red light is bound to a parameter. Yellow and green have header 0 and get their
  // values from GateRedIndValueChange.
  GateRedInd = light("GateRedInd", 14, 0x0000FF, StripHeader(13, kGate));
  GateRedInd->SetCurveMax(255);
  GateYellowInd = light("GateYellowInd", 24, 0x00FFFF, 0);
  // The full scale of 7 matches the highest level YellowLevel returns.
  GateYellowInd->SetCurveMax(7);
  GateGreenInd = light("GateGreenInd", 34, 0x00FF00, 0);
  DynText(this, "", "key", 20, 14, 20, 9);
  KeyRouteLabel = DynText(this, "KeyRouteLabel", "self", 20, 24, 66, 12, StripHeader(22, kGate));
  KeyRouteLabel->SetBorderSize(1);
  // The label covers 20 to 86 across and 24 to 36 down; two pixels more on each side make the
  // touch area 18 to 88 and 22 to 38.
  KeyRouteLabel->TouchRect = Grown(KeyRouteLabel->BoundsRect(), 2, 2);
  FiltersGraphVorneIndicator = NewControl<tIndicator32>(this, "FiltersGraphVorneIndicator", 20, 40, 66, 26);

  auto knob = [this](const char* name, const char* caption, int column, uint8_t parameter, const char* unit,
                     uint8_t band = 0) {
    // The columns use the compressor frame's meter area and column width, so the same column
    // number lies at the same left edge on both frames.
    return ColumnKnob(this, Readouts, name, caption, TVorneExpCompressorFrame::kMeterArea +
                      column * TVorneExpCompressorFrame::kColumnWidth, StripHeader(parameter, kGate, band), unit);
  };
  auto key = [this](const char* name, const char* caption, int column, uint32_t header) {
    return ColumnKey(this, name, caption, TVorneExpCompressorFrame::kMeterArea +
                     column * TVorneExpCompressorFrame::kColumnWidth, header, 1);
  };
  VorneOnButton = key("VorneOnButton", "on", 0, StripHeader(2, kGate));
  GateModeButton = key("GateModeButton", "mode", 1, StripHeader(11, kGate));
  WordRows.push_back(ColumnWords(this, GateModeButton, {"gate", "duck"}, true));
  GateThreshold = knob("GateThreshold", "thresh", 2, 14, "dB");
  GateAttack = knob("GateAttack", "attack", 3, 17, "mS");
  GateHold = knob("GateHold", "hold", 4, 19, "mS");
  // This key sets parameter 55 of the compressor module, not of the gate; GateKeyButton in the
  // next column sets the gate's own parameter 55.
  CompSCButton = key("CompSCButton", "", 4, StripHeader(55, kComp));
  CompSCLabel = DynText(this, "CompSCLabel", "comp s/c", CompSCButton->Left(), 16, 32, 9);
  GateRelease = knob("GateRelease", "release", 5, 18, "mS");
  GateKeyButton = key("GateKeyButton", "key", 5, StripHeader(55, kGate));
  GateRange = knob("GateRange", "range", 6, 10, "dB");
  GateKeySoloButton = key("GateKeySoloButton", "listen", 6, StripHeader(23, kGate));
  HiFilterFreq = knob("HiFilterFreq", "hi filter", 7, 5, "Hz", 1);
  FiltersOnButton = key("FiltersOnButton", "filters", 7, StripHeader(3, kGate));
  WordRows.push_back(ColumnWords(this, FiltersOnButton, {"off", "on"}, false));
  LoFilterFreq = knob("LoFilterFreq", "lo filter", 8, 5, "Hz", 0);
  // The handler writes to the yellow and green lights, so it is set only after both have been
  // made.
  GateRedInd->OnValueChange = [this](ui::TObject* s) { GateRedIndValueChange(s); };
}

// Turns the red light's value into 0 to 7 on a logarithmic scale of its distance from 255: each
// doubling of the distance costs one level. A value of 253 is 2 away and gives 6, 251 is 4 away
// and gives 5, and 127 or less gives 0.
int TVorneExpGateFrame::YellowLevel(int v) {
  // The top is handled first because at 255 the distance is 0, whose bit width of 0 would make the
  // result 8, one above the yellow light's scale.
  if (v >= 254) return 7;
  if (v < 0) v = 0;
  return 7 - (int(std::bit_width(unsigned(255 - v))) - 1);
}

void TVorneExpGateFrame::GateRedIndValueChange(ui::TObject*) {
  const int v = GateRedInd->Value();
  // Green lights at exactly 255, where yellow is at its full 7 as well; at 254 yellow is still 7
  // but green is off.
  GateGreenInd->SetValue(v == 255 ? 1 : 0);
  GateYellowInd->SetValue(YellowLevel(v));
}

// Columns 0 and 1 have keys only, since the gate has its mode key where the compressor has the mix
// knob.
tVorneRow TVorneExpGateFrame::RowControls() const {
  return {{{nullptr, VorneOnButton},
           {nullptr, GateModeButton},
           {GateThreshold, nullptr},
           {GateAttack, nullptr},
           {GateHold, CompSCButton},
           {GateRelease, GateKeyButton},
           {GateRange, GateKeySoloButton},
           {HiFilterFreq, FiltersOnButton},
           {LoFilterFreq, nullptr}}};
}
