/*
 * Builds the dynamics panels of a channel and ties their graphs, sliders and readouts to the
 * controllers. Invisible knobs sit between the two sides: a controller value reaching a knob fires
 * its OnValueChange, which updates a graph, while a drag on a graph fires OnChange, whose handler
 * adds DragDistance to the matching knob and passes it on through ControllerChange. The
 * constructor makes the controls for one panel kind; SetChannel then has to run for each channel,
 * because the key-filter graph is built on that channel's module and replaced with it. The
 * three-band panel reuses the helpers and pictures of the base class but wires one set of controls
 * per band. Graphs and sliders keep pointers to pictures held by the panel, so the panel must
 * outlive them.
 */
#include "screens/processing/dynamics/DynamicsGraphicsPanels.h"

#include <algorithm>
#include <cmath>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModuleTypes.h"
#include "screens/processing/FiltersInteractive.h"
#include "screens/processing/dynamics/CompressorGraphs.h"
#include "screens/processing/dynamics/DynamicsGraphDrawing.h"
#include "screens/processing/dynamics/EnvelopeGraphs.h"
#include "screens/processing/dynamics/GateGraphs.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

constexpr uint8_t kPanelDyn = mtDynamics;
constexpr int kPointSize = 14;
// The single panels: the transfer graph on the left, the envelope, the input
// meter and the key filters in the middle, the make-up gain or range slider
// and the gain-reduction meter in the right-hand column.
constexpr int kMiddleLeft = 320, kMiddleWidth = 300;
// The middle column stacks without overlap: the envelope ends at 22 + 100 = 122, the input meter
// takes 127 to 133, the key row starts at 133 and the filter graph at 149.
constexpr int kInputMeterTop = 127, kKeyRowTop = 133, kFiltersTop = 149;
constexpr int kSliderLeft = 640, kSliderTop = 22, kSliderHeight = 196, kSliderWidth = 16;
constexpr int kReadoutWidth = 40;
// Right-hand column: the slider covers 640 to 656, its readout starts 2 pixels further at 658 and
// ends at 698, which leaves 8 pixels before this meter.
constexpr int kGRMeterLeft = 706, kGRMeterTop = 26, kGRMeterHeight = 150;
// The slider knob: one picture for the resting knob, one for the touched.
constexpr int kKnobWidth = 14, kKnobHeight = 11;
// The three-band panel's columns: the graphs, then the readout, slider and
// gain-reduction meter of the band.
constexpr int kBandGraphWidth = 196, kBandReadoutWidth = 22;
constexpr gfx::TColor kCaptionSilver = 0xC0C0C0;

// Paints both knob states side by side into one 28 by 11 picture, resting at x 0 and touched at x
// 14. The order matters: SliderTouch selects glyph 1 and SliderRelease glyph 0, and PanelSlider
// announces two glyphs.
void DrawSliderKnobs(gfx::TBitmap32& b) {
  b.SetSize(2 * kKnobWidth, kKnobHeight);
  b.Clear(0);
  for (int touched = 0; touched < 2; ++touched) {
    const int x = touched * kKnobWidth;
    const gfx::TRect body{x, 0, x + kKnobWidth, kKnobHeight};
    b.FillRect(body, touched ? 0xFFE8E8E8 : 0xFF8C8C8C);
    b.FrameRect(body, touched ? 0xFFFFFFFF : 0xFF5A5A5A);
    // The mark line at the knob's middle row points at the value.
    b.HorzLine(x + 2, kKnobHeight / 2, x + kKnobWidth - 3, touched ? 0xFF000000 : 0xFFFFFFFF);
  }
}

// Makes a control that has Parent both as its constructor argument and as its parent. Name and
// bounds are set before SetParent, so the control already has its place when it joins the panel.
template <class T>
T* PanelPart(ui::TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height) {
  auto* c = new T(Parent);
  c->Name = Name;
  c->SetBounds(Left, Top, Width, Height);
  c->SetParent(Parent);
  return c;
}

}  // namespace

// Works in a fixed order: pictures first, then hidden knobs and placeholder indicators, then the
// graphs that take over those indicators, and last the handlers that lead knob values to the
// graphs. A graph handler relies on the knobs and graphs made before it.
TDynamicsGraphicsForm::TDynamicsGraphicsForm(ui::TComponent* Owner, tDynamicsPanelKind aKind)
    : TChannelForm(Owner, nullptr, 0), Kind(aKind) {
  // Indexed by the numeric value of Kind, as kModes is below. A kind added or moved in the
  // enumeration needs the same change in both tables.
  static const char* const kNames[] = {"CompressorGraphicsForm", "DeEsserGraphicsForm", "GateGraphicsForm",
                                       "CompressorSCGraphicsForm", "MultibandCompGraphicsForm"};
  Name = kNames[int(Kind)];
  SetBounds(0, 0, kWidth, kHeight);
  SetColor(0x181818);
  AllowButtonTouch = true;
  AllowFaderTouch = true;
  const bool gate = Kind == tDynamicsPanelKind::Gate;
  // Multiband counts as a compressor here, so it gets band 0 below; the side chain also counts but
  // is sent to band 3 by the second test.
  const bool compressor = Kind == tDynamicsPanelKind::Compressor || Kind == tDynamicsPanelKind::SCCompressor ||
                          Kind == tDynamicsPanelKind::Multiband;
  // The section's band: 0 compressor, 2 de-esser, 3 gate and side chain.
  const uint8_t band = Kind == tDynamicsPanelKind::DeEsser ? 2 : compressor && Kind != tDynamicsPanelKind::SCCompressor ? 0 : 3;
  static const char* const kModes[] = {"Compressor", "De-Esser", "Gate", "Compressor", ""};
  ModeLabel = NewPanelCaption(this, "ModeLabel", kModes[int(Kind)], 8, 4, 120, 0xFFFFFF, true);
  if (Kind == tDynamicsPanelKind::SCCompressor) NewPanelCaption(this, "SideChainLabel", "side chain", 130, 4, 80, 0xC0C0C0);
  if (gate) NewPanelCaption(this, "KeyLabel", "key", kMiddleLeft, kKeyRowTop, 30, kCaptionSilver);

  // The graphs receive pointers to these pictures and take their point sizes from them, so they
  // are drawn before a graph is made.
  dyngraph::DrawControlPoint(pointNormal_, kPointSize, gate ? 0xFFD38D2B : 0xFF64D148, false);
  dyngraph::DrawControlPoint(pointTouched_, kPointSize, gate ? 0xFFD38D2B : 0xFF64D148, true);
  dyngraph::DrawControlPoint(loNormal_, 12, 0xFFFC02E7, false);
  dyngraph::DrawControlPoint(loTouched_, 12, 0xFFFC02E7, true);
  dyngraph::DrawControlPoint(hiNormal_, 12, 0xFFFD5E11, false);
  dyngraph::DrawControlPoint(hiTouched_, 12, 0xFFFD5E11, true);
  DrawSliderKnobs(sliderKnob_);

  OnButton = PanelPart<tKXButton32>(this, "OnButton", 0, 0, 1, 1);
  // The de-esser's threshold, ratio and times live in band 2, but its on switch is that of band 0.
  // The other kinds use their own band.
  OnButton->SetMessageHeader(StripHeader(2, kPanelDyn, band == 2 ? 0 : band));
  OnButton->SetVisible(false);
  OnButton->SetCurveMax(1);
  // The early return means that no transfer, envelope or filter graph is made for this kind, and
  // neither the value handlers nor the mouse handlers below are set. The derived constructor does
  // that wiring after adding its bands.
  if (Kind == tDynamicsPanelKind::Multiband) {
    // The bands' graphs and knobs are the three-band panel's own.
    KneeButton = PanelPart<tKXButton32>(this, "KneeButton", 0, 0, 1, 1);
    KneeButton->SetMessageHeader(StripHeader(15, kPanelDyn, 0));
    KneeButton->SetVisible(false);
    KneeButton->SetCurveMax(2);
    return;
  }
  ThresholdKnob = HiddenKnob("ThresholdKnob", band, 14);
  AttackKnob = HiddenKnob("AttackKnob", band, 17);
  ReleaseKnob = HiddenKnob("ReleaseKnob", band, 18);
  auto* transfer = PanelPart<tIndicator32>(this, gate ? "GateBevel" : "CompressorBevel", 8, 22, 300, 210);
  auto* envelope = PanelPart<tIndicator32>(this, "EnvelopeBevel", kMiddleLeft, 22, kMiddleWidth, 100);
  NewPanelCaption(this, "InputLabel", "input", kMiddleLeft, kInputMeterTop - 5, 34, kCaptionSilver);
  InputMeter = InputLevelMeter("InputMeter", kMiddleLeft + 36, kInputMeterTop, kMiddleWidth - 36);
  const int readoutLeft = kSliderLeft + kSliderWidth + 2;
  if (Kind == tDynamicsPanelKind::Compressor || Kind == tDynamicsPanelKind::SCCompressor) {
    // Slider and readout carry the same header, parameter 9 of the band, so both follow one
    // controller.
    MakeupGainSlider = PanelSlider("MakeupGainSlider", kSliderLeft, kSliderTop, kSliderHeight,
                                   StripHeader(9, kPanelDyn, band), kReadoutWidth, false);
    MakeupGainReadout = PanelReadout("MakeupGainReadout", readoutLeft, kSliderTop, kReadoutWidth,
                                     StripHeader(9, kPanelDyn, band), ui::TAlignment::taLeftJustify);
    NewPanelCaption(this, "MakeupGainLabel", "gain", kSliderLeft - 8, kSliderTop + kSliderHeight + 1, 32,
                    kCaptionSilver);
    MakeupGainSlider->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    MakeupGainSlider->OnValueChange = [this](ui::TObject* s) { MakeupGainSliderValueChange(s); };
    MakeupGainReadout->OnValueChange = [this](ui::TObject* s) { MakeupGainReadoutValueChange(s); };
  }
  if (gate) {
    // Header 0 makes PanelSlider leave the message header unset. The range travels through
    // RangeKnob instead: RangeSliderChange writes it, and RangeReadoutValueChange brings it back
    // to the slider.
    RangeSlider = PanelSlider("RangeSlider", kSliderLeft, kSliderTop, kSliderHeight, 0, kReadoutWidth, false);
    // Not bound: it shows the range downwards from 0 dB.
    RangeSlider->SetCurveMin(-90.0f);
    RangeSlider->SetCurveMax(0.0f);
    RangeSlider->SetCurveType(cv_Lin);
    RangeReadout = PanelReadout("RangeReadout", readoutLeft, kSliderTop, kReadoutWidth, StripHeader(10, kPanelDyn, band),
                                ui::TAlignment::taLeftJustify);
    NewPanelCaption(this, "RangeLabel", "range", kSliderLeft - 10, kSliderTop + kSliderHeight + 1, 36, kCaptionSilver);
    RangeSlider->OnChange = [this](ui::TObject* s) { RangeSliderChange(s); };
    RangeSlider->OnValueChange = [this](ui::TObject* s) { RangeSliderValueChange(s); };
    RangeReadout->OnValueChange = [this](ui::TObject* s) { RangeReadoutValueChange(s); };
  }
  if (!gate) {
    GRMeter = GainReductionMeter("GRMeter", kGRMeterLeft, kGRMeterTop, kGRMeterHeight, band);
    NewPanelCaption(this, "GRLabel", "GR", kGRMeterLeft - 4, kGRMeterTop + kGRMeterHeight + 9, 20, kCaptionSilver);
    if (Kind == tDynamicsPanelKind::Compressor) {
      static const char* const kMarks[] = {"0", "6", "12", "18"};
      // Integer steps over 148 pixels: the offsets are 0, 49, 98 and 148, so the marks' tops lie
      // at 21, 70, 119 and 169, 5 pixels above the rows they mark.
      for (int i = 0; i < 4; ++i)
        NewPanelCaption(this, "GRScaleLabel" + std::to_string(i + 1), kMarks[i], kGRMeterLeft + 10,
                        kGRMeterTop - 5 + i * (kGRMeterHeight - 2) / 3, 16, kCaptionSilver);
    }
  }
  if (gate) {
    HoldKnob = HiddenKnob("HoldKnob", band, 19);
    RangeKnob = HiddenKnob("RangeKnob", band, 10);
    // A single panel has either a GateGraph or a CompressorGraph, not both. TransferGraphChanged
    // depends on this when it picks the one to read.
    GateGraph = new tGateGraph(transfer, &pointTouched_, &pointNormal_);
    GateGraph->OnChange = [this](ui::TObject* s) { TransferGraphChanged(s); };
  } else {
    RatioKnob = HiddenKnob("RatioKnob", band, 16);
    if (Kind != tDynamicsPanelKind::DeEsser) {
      KneeButton = PanelPart<tKXButton32>(this, "KneeButton", 0, 0, 1, 1);
      KneeButton->SetMessageHeader(StripHeader(15, kPanelDyn, band));
      KneeButton->SetVisible(false);
      KneeButton->SetCurveMax(2);
    }
    CompressorGraph = new tCompressorGraph(transfer, &pointTouched_, &pointNormal_);
    CompressorGraph->OnChange = [this](ui::TObject* s) { TransferGraphChanged(s); };
  }
  // The last argument is true for the gate alone, the one kind here that also has a HoldKnob.
  EnvelopeGraph = new tEnvelopeGraph(envelope, &pointTouched_, &pointNormal_, gate);
  EnvelopeGraph->OnChange = [this](ui::TObject* s) { EnvelopeGraphChanged(s); };
  if (Kind != tDynamicsPanelKind::Compressor) {
    // De-esser: bands 0 (lo) and 1 (hi) of the compressor; gate and side
    // chain: the gate's bands 3 (lo) and 2 (hi).
    const bool desser = Kind == tDynamicsPanelKind::DeEsser;
    // Bound to parameter 5 of two different bands, so each filter frequency has a raw value of its
    // own, which FiltersGraphChanged compares.
    LoFilterKnob = HiddenKnob("LoFilterKnob", desser ? 0 : 3, 5);
    HiFilterKnob = HiddenKnob("HiFilterKnob", desser ? 1 : 2, 5);
    FiltersGraphIndicator =
        PanelPart<tIndicator32>(this, "FiltersGraphIndicator", kMiddleLeft, kFiltersTop, kMiddleWidth, 77);
    FiltersGraphIndicator->SetColor(0x101010);
    // The lo filter's frequency under the curve's left end, the hi one's
    // under its right end; the unit goes with each number.
    LoFilterFreqReadout = PanelReadout("LoFilterFreqReadout", kMiddleLeft + 40, kKeyRowTop, 90,
                                       LoFilterKnob->MessageHeader(), ui::TAlignment::taLeftJustify);
    // Each readout takes the header of its knob, so the number shown and the knob that a drag
    // moves belong to the same controller.
    HiFilterFreqReadout = PanelReadout("HiFilterFreqReadout", kMiddleLeft + kMiddleWidth - 90, kKeyRowTop, 90,
                                       HiFilterKnob->MessageHeader(), ui::TAlignment::taRightJustify);
    // Stays hidden and serves as a holder for the unit text, shared by both frequency readouts;
    // FrequencyReadout reads its caption right after filling it.
    FreqUnitLabel = NewPanelCaption(this, "FreqUnitLabel", "Hz", kMiddleLeft, kKeyRowTop, 20, kCaptionSilver);
    FreqUnitLabel->SetVisible(false);
    LoFilterFreqReadout->OnValueChange = [this](ui::TObject* s) { LoFilterFreqReadoutValueChange(s); };
    HiFilterFreqReadout->OnValueChange = [this](ui::TObject* s) { HiFilterFreqReadoutValueChange(s); };
  }

  // Every value of a hidden control shows on its graph.
  auto show = [this](tIndicator32* c, std::function<void(float)> to) {
    // Knobs that this kind does not have are skipped. That is why the handlers below may use a
    // graph without testing it: RatioKnob and KneeButton exist only beside a CompressorGraph here,
    // RangeKnob only beside a GateGraph.
    if (!c) return;
    // The handler outlives this call, so it holds copies of the control pointer and of the
    // function.
    c->OnValueChange = [c, to](ui::TObject*) { to(c->CurveValue()); };
  };
  show(OnButton, [this](float v) {
    if (CompressorGraph) CompressorGraph->SetOn(v != 0);
    if (GateGraph) GateGraph->SetOn(v != 0);
    EnvelopeGraph->SetOn(v != 0);
  });
  show(ThresholdKnob, [this](float v) {
    if (CompressorGraph) CompressorGraph->SetThreshold(v);
    if (GateGraph) GateGraph->SetThreshold(v);
  });
  show(RatioKnob, [this](float v) { CompressorGraph->SetRatio(v); });
  // The knee is a choice of steps, so the graph gets the button's raw Value() and not the curve
  // value that the knobs hand over.
  show(KneeButton, [this](float) { CompressorGraph->SetKnee(KneeButton->Value()); });
  show(RangeKnob, [this](float v) { GateGraph->SetRange(v); });
  show(AttackKnob, [this](float v) { EnvelopeGraph->SetAttack(v); });
  show(HoldKnob, [this](float v) { EnvelopeGraph->SetHold(v); });
  show(ReleaseKnob, [this](float v) { EnvelopeGraph->SetRelease(v); });
  // Comes last, when the panel's fixed controls exist. The filter graph is made later, in
  // SetChannel.
  AssignMouseHandlerAndVisualProperties(this);
}

// The destructor body runs before the members and the base class go, so the filter graph is
// deleted while its pictures and its indicator still exist.
TDynamicsGraphicsForm::~TDynamicsGraphicsForm() { FreeFiltersGraph(); }

// Makes a 1 by 1 invisible knob bound to one parameter of a band. Its curve ends at 255, the same
// upper limit to which MoveKnob clamps raw values; the graphs show the value and take the touches
// in its place.
tRotary32* TDynamicsGraphicsForm::HiddenKnob(const char* Name, uint8_t Band, uint8_t Parameter) {
  auto* k = PanelPart<tRotary32>(this, Name, 0, 0, 1, 1);
  k->SetMessageHeader(StripHeader(Parameter, kPanelDyn, Band));
  k->SetVisible(false);
  k->SetCurveMax(255);
  return k;
}

// Makes a vertical slider with the shared two-state knob. Header 0 leaves it unbound, and
// ReadoutLeft tells on which side the readout lies, so that the touch area covers it too. The
// caller sets OnChange and OnValueChange.
tVSlider32* TDynamicsGraphicsForm::PanelSlider(const std::string& Name, int Left, int Top, int Height, uint32_t Header,
                                               int ReadoutWidth, bool ReadoutLeft) {
  auto* s = PanelPart<tVSlider32>(this, Name.c_str(), Left, Top, kSliderWidth, Height);
  if (Header) s->SetMessageHeader(Header);
  s->SetPlainTrack();
  s->SetKnobWidth(kKnobWidth);
  s->SetKnobHeight(kKnobHeight);
  s->SetNumGlyphs(2);
  s->SetGlyphs(&sliderKnob_);
  // The knob's left edge at the control's, the track under its middle.
  s->SetTrackLeft((kSliderWidth - kKnobWidth) / 2 - (3 - kKnobWidth - 1) / 2);
  // For the single panels' height of 196 this gives a track top of 190 and a length of 185, the
  // height less one knob, which keeps the knob within the control over its whole travel.
  s->SetTrackTop(Height - kKnobHeight / 2 - 1);
  s->TrackLength = Height - kKnobHeight;
  s->Resize();
  const gfx::TRect r = s->BoundsRect();
  // Grows the touch area by 12 pixels on each side plus the readout. A slider at 640 to 656 with
  // its readout on the right answers from 628 to 708; the lo band's at 226 to 242, readout on the
  // left, from 192 to 254, where the next column begins.
  s->TouchRect = {r.Left - 12 - (ReadoutLeft ? ReadoutWidth : 0), r.Top - 12,
                  r.Right + 12 + (ReadoutLeft ? 0 : ReadoutWidth), r.Bottom + 12};
  s->OnTouch = [this](ui::TObject* c) { SliderTouch(c); };
  s->OnRelease = [this](ui::TObject* c) { SliderRelease(c); };
  return s;
}

tKXLabel32* TDynamicsGraphicsForm::PanelReadout(const std::string& Name, int Left, int Top, int Width,
                                                uint32_t Header, ui::TAlignment Alignment) {
  tKXLabel32* l = NewPanelCaption(this, Name, "", Left, Top, Width, 0xFFFFFF);
  l->SetMessageHeader(Header);
  l->SetAlignment(Alignment);
  return l;
}

// Takes no band: the meter is bound to parameter 48 of band 0 for every caller, the three columns
// of the multiband panel included.
tVMeter32* TDynamicsGraphicsForm::InputLevelMeter(const std::string& Name, int Left, int Top, int Width) {
  auto* m = NewControl<tHMeter32>(this, Name, Left, Top, Width, 6, StripHeader(48, kPanelDyn, 0));
  SetMeterStandardColours(m, 0);
  m->SetGradPositions({});
  return m;
}

tVMeter32* TDynamicsGraphicsForm::GainReductionMeter(const std::string& Name, int Left, int Top, int Height,
                                                     uint8_t Band) {
  auto* m = NewControl<tVMeter32>(this, Name, Left, Top, 8, Height, StripHeader(12, kPanelDyn, Band));
  m->SetGradPositions({});
  return m;
}

// The slider's top and its glyph's top add up to the knob's place on the panel; one pixel less
// lines the text up with it. With either control absent, nothing moves.
void TDynamicsGraphicsForm::MoveReadoutToKnob(tKXLabel32* Readout, const tVSlider32* Slider) {
  if (Readout && Slider) Readout->SetTop(Slider->Top() + Slider->GlyphTop() - 1);
}

void TDynamicsGraphicsForm::SliderTouch(ui::TObject* Sender) {
  if (auto* s = dynamic_cast<tVSlider32*>(Sender)) s->SetGlyphIndex(1);
}

void TDynamicsGraphicsForm::SliderRelease(ui::TObject* Sender) {
  if (auto* s = dynamic_cast<tVSlider32*>(Sender)) s->SetGlyphIndex(0);
}

void TDynamicsGraphicsForm::MakeupGainSliderValueChange(ui::TObject*) {
  MoveReadoutToKnob(MakeupGainReadout, MakeupGainSlider);
}

// The readout and its slider receive the value separately, in an order not fixed here. Placing the
// readout in both handlers leaves it beside the knob whichever comes second.
void TDynamicsGraphicsForm::MakeupGainReadoutValueChange(ui::TObject* Sender) {
  ReadoutValueChange(Sender);
  MoveReadoutToKnob(MakeupGainReadout, MakeupGainSlider);
}

void TDynamicsGraphicsForm::RangeSliderChange(ui::TObject*) {
  if (!RangeKnob || !RangeSlider) return;
  // The slider runs from -90 to 0 while the controller holds a positive amount: a slider at -30
  // sets the knob to 30. The knob is the bound control, so it is the one passed to
  // ControllerChange.
  RangeKnob->SetCurveValue(std::fabs(RangeSlider->CurveValue()));
  ControllerChange(RangeKnob);
}

void TDynamicsGraphicsForm::RangeSliderValueChange(ui::TObject*) { MoveReadoutToKnob(RangeReadout, RangeSlider); }

void TDynamicsGraphicsForm::RangeReadoutValueChange(ui::TObject* Sender) {
  ReadoutValueChange(Sender);
  // The way back from the controller, with the sign turned again: an output value of 30 puts the
  // slider at -30. Without a controller the slider stays where it is.
  if (tController* c = BoundController(RangeReadout); c && RangeSlider) RangeSlider->SetCurveValue(-c->OutputValue);
}

// Fills a readout through SetReadout and then joins the unit to the number, so "250" with the unit
// "Hz" becomes "250 Hz". Without a bound controller the text stays as SetReadout left it.
void TDynamicsGraphicsForm::FrequencyReadout(tKXLabel32* Readout) {
  if (!Readout || !FreqUnitLabel) return;
  SetReadout(Readout, FreqUnitLabel);
  if (!BoundController(Readout)) return;
  std::string text = Readout->Caption();
  // A readout already carrying its unit (the value unchanged) keeps it.
  const std::string unit = " " + FreqUnitLabel->Caption();
  // The length test must come first: for a text shorter than the unit the subtraction would wrap
  // around and compare would throw. A caption of "250 Hz" ends in the unit already and gets no
  // second one.
  if (text.size() < unit.size() || text.compare(text.size() - unit.size(), unit.size(), unit) != 0) text += unit;
  Readout->SetCaption(text);
}

void TDynamicsGraphicsForm::LoFilterFreqReadoutValueChange(ui::TObject*) { FrequencyReadout(LoFilterFreqReadout); }

void TDynamicsGraphicsForm::HiFilterFreqReadoutValueChange(ui::TObject*) { FrequencyReadout(HiFilterFreqReadout); }

// Deletes the filter graph and shows its placeholder again; does nothing when there is none, so it
// may be called repeatedly.
void TDynamicsGraphicsForm::FreeFiltersGraph() {
  if (!FiltersGraph) return;
  // LastControlPressed would otherwise keep pointing at the deleted graph.
  if (LastControlPressed == FiltersGraph) LastControlPressed = nullptr;
  delete FiltersGraph;
  FiltersGraph = nullptr;
  FiltersGraphIndicator->SetVisible(true);
}

// Gives the sliders the response curve of the controller they are bound to now. A control without
// a controller, or whose controller has no library entry or no curve, keeps the curve it has.
void TDynamicsGraphicsForm::FollowControllerCurves() {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* r = dynamic_cast<tVSlider32*>(Components(i));
    tController* c = r ? BoundController(r) : nullptr;
    if (!c || !c->Lib || !c->Lib->ResponseSeed) continue;
    r->SetResponseCurve(*c->Lib->ResponseSeed);
    // Shown again after the curve is set, because the same controller value can belong to another
    // knob position on the new curve.
    ShowControllerValue(r, c, true);
  }
}

// Moves the panel to another channel, or to none. The old filter graph goes first, since it works
// on a module of the previous channel, and the base class follows before the bound controllers are
// looked up. With no channel the panel ends up without a filter graph.
void TDynamicsGraphicsForm::SetChannel(tConsoleList* aChannel) {
  FreeFiltersGraph();
  TChannelForm::SetChannel(aChannel);
  ReadoutsActive = false;
  if (!Channel) return;
  FollowControllerCurves();
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (ch && FiltersGraphIndicator) {
    const bool desser = Kind == tDynamicsPanelKind::DeEsser;
    // The de-esser finds its filters in dynamics module 0, the gate and the side chain in module
    // 1. If the channel lacks that module, the placeholder indicator stays without a graph.
    tModule* filters = ch->FindModule(kPanelDyn, desser ? 0 : 1);
    if (filters) {
      const int w = FiltersGraphIndicator->Width(), h = FiltersGraphIndicator->Height();
      // The de-esser's band 0 is its lo filter; the gate's band 0 its hi.
      if (desser)
        FiltersGraph = new tFiltersInteractive(filters, FiltersGraphIndicator, gfx::TRect{6, 0, w - 6, h}, &loNormal_,
                                               &loTouched_, &hiNormal_, &hiTouched_);
      else
        FiltersGraph = new tFiltersInteractive(filters, FiltersGraphIndicator, gfx::TRect{6, 0, w - 6, h}, &hiNormal_,
                                               &hiTouched_, &loNormal_, &loTouched_);
      FiltersGraph->SetColor(FiltersGraphIndicator->Color());
      FiltersGraph->OnChange = [this](ui::TObject* s) { FiltersGraphChanged(s); };
    }
  }
  if (Kind == tDynamicsPanelKind::Gate && ch)
    if (tModule* g = ch->FindModule(kPanelDyn, 1))
      if (tController* mode = g->FindController(3, 11)) {
        // Rounded to the nearest whole number before the comparison; values other than 0 and 1
        // leave the caption as it is.
        const long m = std::lround(mode->OutputValue);
        if (m == 0) ModeLabel->SetCaption("Gate");
        if (m == 1) ModeLabel->SetCaption("Ducker");
      }
}

// The common end of the drags: stores a raw value in the knob and sends it to the controller. Raw
// may lie outside the range, as a drag adds pixels to the old value: 250 + 12 becomes 255 and 3 -
// 8 becomes 0.
void TDynamicsGraphicsForm::MoveKnob(tRotary32* Knob, int Raw) {
  if (!Knob) return;
  Knob->SetValue(std::clamp(Raw, 0, 255));
  ControllerChange(Knob);
}

void TDynamicsGraphicsForm::TransferGraphChanged(ui::TObject*) {
  const int index = CompressorGraph ? CompressorGraph->TouchedIndex : GateGraph->TouchedIndex;
  const int d = CompressorGraph ? CompressorGraph->DragDistance : GateGraph->DragDistance;
  // Point 0 is the threshold and point 1 the ratio. The gate has no RatioKnob, so its point 1
  // gives a null knob and nothing moves, as does an index of -1.
  tRotary32* knob = index == 0 ? ThresholdKnob : index == 1 ? RatioKnob : nullptr;
  if (knob) MoveKnob(knob, knob->Value() + d);
}

void TDynamicsGraphicsForm::EnvelopeGraphChanged(ui::TObject*) {
  const int index = EnvelopeGraph->TouchedIndex;
  tRotary32* knob = index == 0 ? AttackKnob : index == 1 ? HoldKnob : index == 2 ? ReleaseKnob : nullptr;
  // One pixel of drag is one raw step: a knob at 100 with a DragDistance of -4 goes to 96. A point
  // whose knob this kind lacks, such as hold outside the gate, has no effect.
  if (knob) MoveKnob(knob, knob->Value() + EnvelopeGraph->DragDistance);
}

// Moves the frequency knob of the touched filter and stops it at the other one, so the two may
// meet but not cross. With lo at 100 and hi at 110, dragging lo by 15 gives 110, and dragging hi
// by -20 gives 100.
void TDynamicsGraphicsForm::FiltersGraphChanged(ui::TObject*) {
  if (!FiltersGraph || !LoFilterKnob || !HiFilterKnob) return;
  const int d = FiltersGraph->DragDistance;
  // The lo filter stays at or below the hi one, the hi at or above the lo.
  const bool lo = Kind == tDynamicsPanelKind::DeEsser ? FiltersGraph->BandTouched == 0 : FiltersGraph->BandTouched == 1;
  // Needed before the choice below, where a band of -1 would otherwise count as the hi filter.
  if (FiltersGraph->BandTouched < 0) return;
  if (lo)
    MoveKnob(LoFilterKnob, std::min(LoFilterKnob->Value() + d, HiFilterKnob->Value()));
  else
    MoveKnob(HiFilterKnob, std::max(HiFilterKnob->Value() + d, LoFilterKnob->Value()));
}

// Adds three columns to the controls the base class made, and sets the handlers for OnButton and
// KneeButton, which the base constructor leaves without any for this kind.
tMultibandCompGraphicsForm::tMultibandCompGraphicsForm(ui::TComponent* Owner)
    : TDynamicsGraphicsForm(Owner, tDynamicsPanelKind::Multiband) {
  ModeLabel->SetVisible(false);
  static constexpr struct {
    uint8_t band;
    const char* title;
    int left;
  } kColumns[] = {{1, "hi", 500}, {2, "mid", 254}, {0, "lo", 8}};
  // Bands is filled in the order of kColumns, so entry 0 is hi, 1 is mid and 2 is lo, while the
  // controller bands are 1, 2 and 0. An index into Bands must not be used as a band number;
  // kColumns needs a row for each entry.
  for (size_t n = 0; n < Bands.size(); ++n) {
    tBand& b = Bands[n];
    const uint8_t band = kColumns[n].band;
    // Columns start 246 pixels apart. The lo one holds its graphs at 8 to 204, the readout to 226,
    // the slider to 242 and the meter at 243 to 251; the mid column follows at 254.
    const int left = kColumns[n].left;
    const std::string number = std::to_string(n + 1);
    // Puts the column number in the middle, as in "Threshold1Knob". The string is a temporary, so
    // a c_str() taken from it lasts only to the end of that statement.
    auto named = [&](const char* Stem, const char* Tail) { return std::string(Stem) + number + Tail; };
    b.ThresholdKnob = HiddenKnob(named("Threshold", "Knob").c_str(), band, 14);
    b.RatioKnob = HiddenKnob(named("Ratio", "Knob").c_str(), band, 16);
    b.AttackKnob = HiddenKnob(named("Attack", "Knob").c_str(), band, 17);
    b.ReleaseKnob = HiddenKnob(named("Release", "Knob").c_str(), band, 18);
    auto* transfer =
        PanelPart<tIndicator32>(this, named("Compressor", "Bevel").c_str(), left, 22, kBandGraphWidth, 134);
    auto* envelope = PanelPart<tIndicator32>(this, named("Envelope", "Bevel").c_str(), left, 162, kBandGraphWidth, 68);
    // Beside the graphs the band's make-up gain, its readout on the left,
    // and its gain reduction; its input level along the top.
    const int sliderLeft = left + kBandGraphWidth + kBandReadoutWidth;
    b.MakeupGainSlider = PanelSlider(named("MakeupGain", "Slider"), sliderLeft, 22, 186, StripHeader(9, kPanelDyn, band),
                                     kBandReadoutWidth, true);
    b.MakeupGainReadout = PanelReadout(named("MakeupGain", "Readout"), left + kBandGraphWidth, 22, kBandReadoutWidth,
                                       StripHeader(9, kPanelDyn, band), ui::TAlignment::taRightJustify);
    b.GRMeter = GainReductionMeter(named("GR", "Meter"), sliderLeft + kSliderWidth + 1, 26, 130, band);
    NewPanelCaption(this, named("Input", "Label"), "in", left, 5, 14, kCaptionSilver);
    b.InputMeter = InputLevelMeter(named("Input", "Meter"), left + 16, 9, 170);
    b.MakeupGainSlider->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    // Holds a pointer to the band's entry, as other handlers here do, so the elements of Bands
    // must stay in place as long as these controls can fire.
    b.MakeupGainSlider->OnValueChange = [at = &b](ui::TObject*) { MoveReadoutToKnob(at->MakeupGainReadout, at->MakeupGainSlider); };
    b.MakeupGainReadout->OnValueChange = [this, at = &b](ui::TObject* s) {
      ReadoutValueChange(s);
      MoveReadoutToKnob(at->MakeupGainReadout, at->MakeupGainSlider);
    };
    b.CompressorGraph = new tCompressorGraph(transfer, &pointTouched_, &pointNormal_);
    b.CompressorGraph->SetTitle(kColumns[n].title);
    b.EnvelopeGraph = new tEnvelopeGraph(envelope, &pointTouched_, &pointNormal_, false);
    // The band's key above its transfer graph: the graphs are drawn over
    // whatever they cover.
    b.BandOnButton =
        PanelPart<tKXButton32>(this, named("BandOn", "Button").c_str(), left + kBandGraphWidth - 6, 3, 40, 17);
    b.BandOnButton->SetLatching(true);
    b.BandOnButton->SetCaption("on");
    b.BandOnButton->Font.Color = 0xFFFFFF;
    b.BandOnButton->SetAlignment(ui::TAlignment::taCenter);
    b.BandOnButton->SetTextLeft(0);
    b.BandOnButton->SetMessageHeader(StripHeader(3, kPanelDyn, band));
    b.BandOnButton->SetCurveMax(1);
    // The loop variable b ends with each pass, so the handlers capture this pointer by value to
    // reach their own band.
    tBand* at = &b;
    b.CompressorGraph->OnChange = [this, at](ui::TObject*) { CompressorGraphChanged(*at); };
    b.EnvelopeGraph->OnChange = [this, at](ui::TObject*) { EnvelopeGraphChanged(*at); };
    b.BandOnButton->OnChange = [this](ui::TObject* s) { BandOnButtonChange(s); };
    b.BandOnButton->OnValueChange = [this](ui::TObject*) { IndicateBandsOn(); };
    b.ThresholdKnob->OnValueChange = [at](ui::TObject*) { at->CompressorGraph->SetThreshold(at->ThresholdKnob->CurveValue()); };
    b.RatioKnob->OnValueChange = [at](ui::TObject*) { at->CompressorGraph->SetRatio(at->RatioKnob->CurveValue()); };
    b.AttackKnob->OnValueChange = [at](ui::TObject*) { at->EnvelopeGraph->SetAttack(at->AttackKnob->CurveValue()); };
    b.ReleaseKnob->OnValueChange = [at](ui::TObject*) { at->EnvelopeGraph->SetRelease(at->ReleaseKnob->CurveValue()); };
  }
  // The main switch affects the three columns together, so it goes through the same calculation as
  // the bands' own keys.
  OnButton->OnValueChange = [this](ui::TObject*) { IndicateBandsOn(); };
  KneeButton->OnValueChange = [this](ui::TObject*) {
    // There is one knee setting for the three bands, so a single button value goes to each graph.
    for (tBand& b : Bands) b.CompressorGraph->SetKnee(KneeButton->Value());
  };
  AssignMouseHandlerAndVisualProperties(this);
}

// The on state is worked out again once the base class has finished, and also when there is no
// channel, where the base returns early.
void tMultibandCompGraphicsForm::SetChannel(tConsoleList* aChannel) {
  TDynamicsGraphicsForm::SetChannel(aChannel);
  IndicateBandsOn();
}

void tMultibandCompGraphicsForm::IndicateBandsOn() {
  for (tBand& b : Bands) {
    // A band is drawn as on only if the main switch and its own key are both on: a main value of 1
    // with a band key at 0 shows that band as off.
    const bool on = OnButton->Value() != 0 && b.BandOnButton->Value() != 0;
    b.CompressorGraph->SetOn(on);
    b.EnvelopeGraph->SetOn(on);
  }
}

// Redraws the graphs at once from the key's new value, then sends that value to the controller.
void tMultibandCompGraphicsForm::BandOnButtonChange(ui::TObject* Sender) {
  IndicateBandsOn();
  ControllerChange(Sender);
}

// Counterpart of TransferGraphChanged for one band: it reads the graph and knobs of the entry
// passed in, so a drag in one column leaves the others alone.
void tMultibandCompGraphicsForm::CompressorGraphChanged(tBand& Band) {
  const int index = Band.CompressorGraph->TouchedIndex;
  tRotary32* knob = index == 0 ? Band.ThresholdKnob : index == 1 ? Band.RatioKnob : nullptr;
  if (knob) MoveKnob(knob, knob->Value() + Band.CompressorGraph->DragDistance);
}

void tMultibandCompGraphicsForm::EnvelopeGraphChanged(tBand& Band) {
  const int index = Band.EnvelopeGraph->TouchedIndex;
  // Only attack and release have knobs in a band; another index, or none, gives a null knob and
  // the drag step is dropped.
  tRotary32* knob = index == tEnvelopeGraph::kAttack    ? Band.AttackKnob
                    : index == tEnvelopeGraph::kRelease ? Band.ReleaseKnob
                                                        : nullptr;
  if (knob) MoveKnob(knob, knob->Value() + Band.EnvelopeGraph->DragDistance);
}
