/*
 * Keeps a graph panel in step with the knobs of the reverb panel it belongs to, in both
 * directions. A drag on the graph or a slider lands in a change handler, which turns the matching
 * knob and sends the knob's value to its controller; a change on the reverb panel comes in through
 * ControllerChange and goes out to the sliders and the graph. The constructor builds the fixed
 * controls, FormCreate then adds the graph and its filter slider, and SetChannel has to follow,
 * since it fills that graph and finds the knobs. The knob pointers are borrowed from the reverb
 * panel and are dropped when the form closes.
 */
#include "screens/processing/ReverbGraphicsForm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Polygons.h"
#include "screens/processing/EffectsRack.h"
#include "screens/processing/FXFactory.h"
#include "screens/processing/ReverbGraph.h"
#include "screens/strips/Readouts.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

// FormCreate enters a form here and its destructor takes it out, so an entry is none while no form
// is registered for that screen.
std::array<TReverbGraphicsForm*, 8> ReverbGraphicsForms{};

namespace {

// These are compared with the low byte of a knob's message header, and the graph's SetController
// takes the same numbers. kMix is the one that is not passed on to the graph.
constexpr uint8_t kMix = 1, kPreDelay = 15, kDecay = 18, kFilter = 20, kERLevel = 46, kDamping = 55;
constexpr uint8_t kFXTypeParameter = 128;
constexpr int kPointSize = 16;
// Where the parts stand: the early-reflection slider at the left, the
// graph, the filter slider with its readouts at the right, and the dry/wet
// and time-scale sliders along the foot.
constexpr int kMargin = 4, kERWidth = 18, kGraphLeft = kMargin + kERWidth + 4, kGraphTop = 4;
constexpr int kGraphWidth = 598, kGraphHeight = 222;
// The positions build on each other: the graph starts at 4 + 18 + 4 = 26, so the filter strip
// starts at 26 + 598 + 4 = 628 and its readouts at 628 + 16 + 3 = 647. A wider graph therefore
// needs a wider form.
constexpr int kFilterLeft = kGraphLeft + kGraphWidth + 4, kFilterWidth = 38, kFilterHeight = 212;
constexpr int kReadoutLeft = kFilterLeft + kPointSize + 3;
constexpr int kFootTop = kGraphTop + kGraphHeight + 18, kSliderHeight = 25, kSliderWidth = 220;
constexpr gfx::TColor kCaptionColour = gfx::clSilver;

// Makes any screen number a valid index into the arrays of eight; a screen of 9 would share entry
// 7.
int ScreenIndex(int Screen) { return std::clamp(Screen, 0, 7); }

tKXLabel32* GraphCaption(ui::TWinControl* Parent, const std::string& Name, const std::string& Text, int Left, int Top,
                    int Width, ui::TAlignment Alignment = ui::TAlignment::taCenter) {
  auto* l = NewControl<tKXLabel32>(Parent, Name, Left, Top, Width, 12);
  l->SetCaption(Text);
  l->SetBorderSize(0);
  l->SetColor(gfx::clNone);
  l->Font.Color = kCaptionColour;
  l->Font.Size = 7;
  l->SetAlignment(Alignment);
  l->SetTextLeft(0);
  return l;
}

template <class T>
T* PlainSlider(ui::TWinControl* Parent, const std::string& Name, int Left, int Top, int Width, int Height) {
  auto* s = NewControl<T>(Parent, Name, Left, Top, Width, Height);
  s->SetPlainTrack();
  return s;
}

// A shape of corner points in a Size square, filled smoothly; the touched
// picture carries a white rim around it.
void DrawShape(gfx::TBitmap32& b, int Size, const std::vector<gfx::TFloatPoint>& Corners, gfx::TColor32 Colour,
               bool Touched) {
  b.SetSize(Size, Size);
  b.Clear(0);
  b.DrawMode = gfx::TDrawMode::dmBlend;
  const double c = Size / 2.0;
  // Scales the corners about the centre of the square. In a 16 pixel square the corner at x 16
  // moves to 8 + 8 * 0.7 = 13.6, and to 15.2 at a scale of 0.9.
  auto fill = [&](double Scale, gfx::TColor32 Fill) {
    gfx::TContour shape;
    for (const gfx::TFloatPoint& p : Corners) shape.push_back({c + (p.X - c) * Scale, c + (p.Y - c) * Scale});
    gfx::PolyPolygonFill(b, {shape}, Fill, gfx::TPolyFillMode::pfWinding, true);
  };
  // The white shape has to be filled first: the smaller coloured one covers its middle, and what
  // remains visible is the rim.
  if (Touched) {
    fill(1.0, 0xFFFFFFFF);
    fill(0.7, Colour);
  } else {
    fill(0.9, Colour);
  }
}

// A polygon of 32 corners stands in for the circle. For a size of 16 it starts at (16, 8) and
// reaches (8, 16) after eight steps, so it touches the edges of the square.
std::vector<gfx::TFloatPoint> Disc(int Size) {
  std::vector<gfx::TFloatPoint> p;
  const double c = Size / 2.0;
  for (int i = 0; i < 32; ++i) {
    const double a = i * 2 * 3.14159265358979 / 32;
    p.push_back({c + c * std::cos(a), c + c * std::sin(a)});
  }
  return p;
}

// The decay point a diamond, the pre-delay point a triangle hanging from
// the graph's top edge.
std::vector<gfx::TFloatPoint> Diamond(int Size) {
  const double s = Size, c = s / 2;
  return {{c, 0}, {s, c}, {c, s}, {0, c}};
}
std::vector<gfx::TFloatPoint> Triangle(int Size) {
  const double s = Size;
  return {{0, 0}, {s, 0}, {s / 2, s}};
}

// A knob of the filter slider: normal and touched side by side, each
// kPointSize square, lettered.
void DrawKnobStrip(gfx::TBitmap32& Strip, gfx::TColor32 Colour, const char* Letters) {
  Strip.SetSize(2 * kPointSize, kPointSize);
  Strip.Clear(0);
  Strip.DrawMode = gfx::TDrawMode::dmBlend;
  for (int touched = 0; touched < 2; ++touched) {
    gfx::TBitmap32 point;
    // DrawShape sizes and clears the picture itself, so an empty bitmap is enough here.
    DrawShape(point, kPointSize, Disc(kPointSize), Colour, touched != 0);
    Strip.Draw(touched * kPointSize, 0, point);
    gfx::TCanvas canvas;
    canvas.SetTarget(&Strip);
    canvas.Brush.Style = gfx::TBrushStyle::bsClear;
    canvas.Font.Name = "Arial";
    canvas.Font.Size = 6;
    canvas.Font.Color = gfx::clBlack;
    canvas.Font.Style = gfx::fsBold;
    const int w = canvas.TextWidth(Letters);
    // The letters are centred within their own half: with a text width of 8 they start at x 4 in
    // the normal picture and at x 20 in the touched one.
    canvas.TextOut(touched * kPointSize + (kPointSize - w) / 2, 3, Letters);
  }
}

tController* ControllerOf(const tIndicator32* Knob) { return Knob ? TChannelForm::BoundController(Knob) : nullptr; }

// The header packs the parameter in bits 0 to 7 and the band in bits 16 to 23. A header of
// 0x00010014 gives parameter 20 and band 1, which is the low-cut filter.
uint8_t ParameterOf(const tIndicator32* c) { return uint8_t(c->MessageHeader() & 0xFF); }
uint8_t BandOf(const tIndicator32* c) { return uint8_t((c->MessageHeader() >> 16) & 0xFF); }

}  // namespace

// Lays out everything except the graph and the filter slider. The two bevels made here only mark
// their places, and FormCreate hands them over as containers.
TReverbGraphicsForm::TReverbGraphicsForm(ui::TComponent* aOwner, TFXfReverbForm* aReverbForm,
                                         tKXButton32* aCallingButton)
    : TTouchForm(aOwner, "ReverbGraphicsForm", 0, 0, kWidth, kHeight),
      ReverbForm(aReverbForm),
      CallingButton(aCallingButton) {
  SetColor(gfx::clBlack);
  TitleLabel1->SetVisible(false);
  TitleLabel2->SetVisible(false);
  CloseButton->SetVisible(false);
  // Copied so that FormCreate and the destructor use the same registry entry without asking the
  // reverb panel again.
  if (ReverbForm) Screen = ReverbForm->Screen;

  // The pictures are members because the graph and the filter slider get only their addresses;
  // they must stay alive as long as those controls use them.
  const gfx::TColor32 decay = gfx::Color32(0xE0, 0xC0, 0x40), preDelay = gfx::Color32(0x60, 0xC0, 0xE0);
  DrawShape(decayPoint_, kPointSize, Diamond(kPointSize), decay, false);
  DrawShape(decayTouched_, kPointSize, Diamond(kPointSize), decay, true);
  DrawShape(preDelayPoint_, kPointSize, Triangle(kPointSize), preDelay, false);
  DrawShape(preDelayTouched_, kPointSize, Triangle(kPointSize), preDelay, true);
  DrawKnobStrip(loKnob_, gfx::Color32(0x70, 0x90, 0xF0), "lo");
  DrawKnobStrip(hiKnob_, gfx::Color32(0xF0, 0x80, 0x70), "hi");

  ReverbGraphPanel = NewControl<ui::TPanel>(this, "ReverbGraphPanel", kGraphLeft, kGraphTop, kGraphWidth, kGraphHeight);
  ReverbGraphPanel->SetColor(gfx::clBlack);
  ReverbGraphBevel = NewControl<tKXBevel32>(ReverbGraphPanel, "ReverbGraphBevel", 0, 0, kGraphWidth, kGraphHeight);
  ReverbFilterBevel = NewControl<tKXBevel32>(this, "ReverbFilterBevel", kFilterLeft, kGraphTop + 5, kFilterWidth,
                                             kFilterHeight);
  GraphCaption(this, "HzLabel", "Hz", kFilterLeft, kGraphTop + 5 + kFilterHeight + 1, kPointSize + 2);
  HiFilterFreqReadout = GraphCaption(this, "HiFilterFreqReadout", "", kReadoutLeft, kGraphTop, kWidth - kReadoutLeft - 1,
                                ui::TAlignment::taLeftJustify);
  LoFilterFreqReadout = GraphCaption(this, "LoFilterFreqReadout", "", kReadoutLeft, kGraphTop + kFilterHeight - 12,
                                kWidth - kReadoutLeft - 1, ui::TAlignment::taLeftJustify);

  ERSlider = PlainSlider<tVSlider32>(this, "ERSlider", kMargin, kGraphTop, kERWidth, kFilterHeight);
  GraphCaption(this, "ERLabel", "ER", kMargin - 2, kGraphTop + kFilterHeight + 2, kERWidth + 4);
  constexpr int kDryLeft = kGraphLeft + 30;
  GraphCaption(this, "DryLabel", "dry", kGraphLeft, kFootTop + 6, 28, ui::TAlignment::taRightJustify);
  DryWetSlider = PlainSlider<tHSlider32>(this, "DryWetSlider", kDryLeft, kFootTop, kSliderWidth, kSliderHeight);
  GraphCaption(this, "WetLabel", "wet", kDryLeft + kSliderWidth + 2, kFootTop + 6, 28, ui::TAlignment::taLeftJustify);
  constexpr int kScaleLeft = kDryLeft + kSliderWidth + 80;
  GraphCaption(this, "ViewLabel", "view", kScaleLeft - 32, kFootTop + 6, 30, ui::TAlignment::taRightJustify);
  ScaleSlider = PlainSlider<tHSlider32>(this, "ScaleSlider", kScaleLeft, kFootTop, kSliderWidth, kSliderHeight);
  // The slider's value is the time at the graph's right edge, from 1 to 10 seconds. The range is
  // set before FormCreate puts the screen's stored scale into it.
  ScaleSlider->SetCurveMin(1.0f);
  ScaleSlider->SetCurveMax(10.0f);
  ScaleSlider->SetCurveType(cv_Lin);
  GraphCaption(this, "ScaleLabel", "scale", kScaleLeft + kSliderWidth + 2, kFootTop + 6, 34, ui::TAlignment::taLeftJustify);

  ERSlider->OnChange = [this](ui::TObject*) { ERSliderChange(); };
  DryWetSlider->OnChange = [this](ui::TObject*) { DryWetSliderChange(); };
  ScaleSlider->OnChange = [this](ui::TObject*) { ScaleSliderChange(); };
}

TReverbGraphicsForm::~TReverbGraphicsForm() {
  // The entry is cleared only if it still points to this form. When a later form has registered
  // for the same screen, its entry must survive.
  if (ReverbGraphicsForms[size_t(ScreenIndex(Screen))] == this) ReverbGraphicsForms[size_t(ScreenIndex(Screen))] = nullptr;
}

void TReverbGraphicsForm::FormCreate() {
  TTouchForm::FormCreate();
  if (ReverbForm) {
    // With a height of 279, a reverb panel at top 400 puts this form at 121. At top 200 the result
    // would be -79, so the form goes below the reverb panel's bottom edge instead.
    int top = ReverbForm->Top() - Height();
    if (top < 0) top = ReverbForm->Top() + ReverbForm->Height();
    ui::TForm::SetBounds(ReverbForm->Left(), top, Width(), Height());
  }
  ReverbGraphicsForms[size_t(ScreenIndex(Screen))] = this;
  // The early-reflection slider is narrow: a finger beside it still takes it.
  const gfx::TRect er = ERSlider->BoundsRect();
  ERSlider->TouchRect = gfx::TRect{er.Left - 8, er.Top - 8, er.Right + 8, er.Bottom + 8};
  ScaleSlider->SetCurveValue(ReverbGraphScales[size_t(ScreenIndex(Screen))]);

  // The stored scale is in seconds and the graph counts in milliseconds, so 2.5 becomes 2500.
  ReverbGraph = new tReverbGraph(ReverbGraphBevel, int32_t(std::lround(ReverbGraphScales[size_t(ScreenIndex(Screen))] * 1000)),
                                 &decayPoint_, &decayTouched_, &preDelayPoint_, &preDelayTouched_);
  ReverbGraph->OnChange = [this](ui::TObject*) { ReverbGraphChange(); };
  // A touch or its release drops what a drag left over.
  ReverbGraph->OnTouch = [this](ui::TObject*) { DecayDragAccumulator = 0; };
  ReverbGraph->OnRelease = [this](ui::TObject*) { DecayDragAccumulator = 0; };
  // Made after the graph because it takes the graph's pointer.
  ReverbFilter = new tFilterSlider(ReverbFilterBevel, ReverbGraph, &loKnob_, &hiKnob_);
  ReverbFilter->OnChange = [this](ui::TObject*) { ReverbFilterChange(); };
}

// The knob pointers are dropped before the base class closes the form. From then on the slider,
// graph and filter handlers find no knob to turn and return without writing a controller.
void TReverbGraphicsForm::FormClose() {
  if (CallingButton) CallingButton->SetValue(0);
  SetChannel(nullptr);
  TTouchForm::FormClose();
}

// A channel without an FX module, or whose module has no type controller, changes nothing.
// Otherwise the table and response tables go in first, and SetVariables comes last to push the
// knobs' current values into the graph.
void TReverbGraphicsForm::SetChannel(tChannel* aChannel) {
  if (!aChannel) {
    DryWetknob = PreDelayKnob = DecayKnob = ERKnob = LoFilterKnob = HiFilterKnob = nullptr;
    return;
  }
  tModule* fx = aChannel->FindModule(mtFX, 0);
  if (!fx || !fx->FindController(0, kFXTypeParameter)) return;
  LoadParameterList(uint16_t(FXChannelType(aChannel)));
  SetFrequencyLUTs(fx);
  SetVariables();
}

void TReverbGraphicsForm::LoadParameterList(uint16_t aResourceID) {
  const std::vector<uint32_t>* table = FXParameterTable(aResourceID);
  // The list is given a bare pointer without a length and reads until an address of 0, so the
  // table has to carry that end mark.
  if (!table || table->empty() || !ReverbGraph) return;
  ReverbGraph->SetParameters(std::make_unique<tReverbParameterList>(table->data()));
}

void TReverbGraphicsForm::SetFrequencyLUTs(tModule* FXModule) {
  if (!FXModule || !ReverbGraph) return;
  // A controller without a library entry hands the graph no table, whereas a controller the module
  // does not have leaves the graph's earlier table in place.
  auto lut = [](tController* c) -> const tResponseLUT* { return c && c->Lib ? c->Lib->ResponseLUT : nullptr; };
  if (tController* c = FXModule->FindController(0, kDamping)) ReverbGraph->SetFrequencyLUT(kDamping, 0, lut(c));
  for (uint8_t band = 0; band <= 1; ++band)
    if (tController* c = FXModule->FindController(band, kFilter)) ReverbGraph->SetFrequencyLUT(kFilter, band, lut(c));
}

// Finds the knobs by walking the reverb panel's components and reading each rotary's header. A
// header of 0 is skipped, and if two rotaries carry the same parameter the later one is kept.
void TReverbGraphicsForm::SetVariables() {
  if (!ReverbForm) return;
  DryWetknob = PreDelayKnob = DecayKnob = ERKnob = LoFilterKnob = HiFilterKnob = nullptr;
  for (int i = 0; i < ReverbForm->ComponentCount(); ++i) {
    auto* r = dynamic_cast<tRotary32*>(ReverbForm->Components(i));
    if (!r || r->MessageHeader() == 0) continue;
    switch (ParameterOf(r)) {
      case kMix:
        DryWetknob = r;
        DryWetSlider->SetValue(r->Value());
        break;
      case kPreDelay: PreDelayKnob = r; break;
      case kDecay: DecayKnob = r; break;
      // Band 0 is the high-cut and band 1 the low-cut. The filter slider numbers its knobs the
      // other way round, with 0 for the low-cut, so the two indexes must not be mixed.
      case kFilter: (BandOf(r) == 0 ? HiFilterKnob : LoFilterKnob) = r; break;
      case kERLevel:
        ERKnob = r;
        ERSlider->SetValue(r->Value());
        break;
      default: break;
    }
  }
  // Runs after the search has ended, because a filter change refreshes both readouts and needs
  // both filter knobs. The dry/wet knob is left out: its slider is already set and the graph does
  // not take its value.
  for (tIndicator32* k : {PreDelayKnob, DecayKnob, LoFilterKnob, HiFilterKnob, ERKnob})
    if (k) ControllerChange(k);
}

// Moves the filter slider's knobs to the reverb knobs' frequencies and sets each readout beside
// its knob. A missing knob leaves its side as it was.
void TReverbGraphicsForm::UpdateFrequencies() {
  if (!ReverbFilter) return;
  auto show = [this](tIndicator32* Knob, int Index, tKXLabel32* Readout) {
    if (!Knob) return;
    const float f = Knob->CurveValue();
    ReverbFilter->ChangeValue(Index, f);
    std::string text;
    FormatFrequency(nullptr, text, f);
    text = text.substr(0, 31);
    // The suffix is added from 1000 Hz upwards, so 999 stays without one.
    if (f >= 1000) text += "k";
    Readout->SetCaption(text);
    Readout->SetTop(ReverbFilter->Top() + ReverbFilter->ValuePositions[size_t(Index)]);
  };
  show(HiFilterKnob, 1, HiFilterFreqReadout);
  show(LoFilterKnob, 0, LoFilterFreqReadout);
}

// The inward direction: it updates what this form shows and writes no controller. KnobMoved is the
// outward counterpart.
void TReverbGraphicsForm::ControllerChange(tIndicator32* aControl) {
  if (!aControl || !ReverbGraph) return;
  const uint8_t p = ParameterOf(aControl);
  switch (p) {
    case kMix: DryWetSlider->SetValue(aControl->Value()); break;
    case kFilter: UpdateFrequencies(); break;
    case kERLevel: ERSlider->SetValue(aControl->Value()); break;
    default: break;
  }
  if (p != kMix) ReverbGraph->SetController(p, BandOf(aControl), aControl->CurveValue());
}

// The knob must already hold its new value, since the controller and the graph both receive its
// curve value, in real units and not as the raw position.
void TReverbGraphicsForm::KnobMoved(tIndicator32* Knob) {
  if (!Knob) return;
  if (ReverbForm) ReverbForm->UpdateController(ControllerOf(Knob), Knob->CurveValue());
  if (ReverbGraph) ReverbGraph->SetController(ParameterOf(Knob), BandOf(Knob), Knob->CurveValue());
}

void TReverbGraphicsForm::ReverbGraphChange() {
  if (!ReverbGraph) return;
  if (ReverbGraph->TouchedIndex == tReverbGraph::kDecayPoint) {
    if (!DecayKnob) return;
    // Distance is collected over several drag steps, because one step may be too short to move the
    // knob to another raw position.
    DecayDragAccumulator += ReverbGraph->DragDistance;
    const int width = std::max(1, ReverbGraph->Curve->ViewWidth);
    // Converts the collected pixels to time on the graph's axis. With 5000 ms across 500 columns,
    // 3 pixels make 30 ms. Multiplying before dividing keeps short drags from being rounded away.
    const int32_t ms = int32_t(int64_t(ReverbGraph->MaxTime) * DecayDragAccumulator / width);
    const int32_t raw = DecayKnob->Value();
    DecayKnob->SetCurveValue(DecayKnob->CurveValue() + float(ms) / 1000.0f);
    // Once the raw position has changed the distance is used up. Until then it is kept, and the
    // next step adds to it.
    if (DecayKnob->Value() != raw) DecayDragAccumulator = 0;
    KnobMoved(DecayKnob);
  } else if (ReverbGraph->TouchedIndex == tReverbGraph::kPreDelayPoint) {
    if (!PreDelayKnob) return;
    // Unlike the decay, the pre-delay moves one raw step per unit of drag whatever the time scale,
    // and stops at the ends: 250 plus 10 gives 255.
    PreDelayKnob->SetValue(std::clamp(PreDelayKnob->Value() + ReverbGraph->DragDistance, 0, 255));
    KnobMoved(PreDelayKnob);
  }
}

void TReverbGraphicsForm::ReverbFilterChange() {
  if (!ReverbFilter) return;
  tIndicator32* knob = ReverbFilter->TouchedIndex == 0 ? LoFilterKnob : ReverbFilter->TouchedIndex == 1 ? HiFilterKnob : nullptr;
  if (!knob) return;
  knob->SetValue(std::clamp(knob->Value() + ReverbFilter->DragDistance, 0, 255));
  KnobMoved(knob);
  // KnobMoved refreshes only the graph, so the filter slider's own knob and its readout have to be
  // brought along here.
  UpdateFrequencies();
}

// Copies the raw position across and writes the controller directly instead of through KnobMoved,
// because the graph has no use for the mix.
void TReverbGraphicsForm::DryWetSliderChange() {
  if (!DryWetknob) return;
  DryWetknob->SetValue(DryWetSlider->Value());
  if (ReverbForm) ReverbForm->UpdateController(ControllerOf(DryWetknob), DryWetknob->CurveValue());
}

void TReverbGraphicsForm::ERSliderChange() {
  if (!ERKnob) return;
  ERKnob->SetValue(ERSlider->Value());
  KnobMoved(ERKnob);
}

void TReverbGraphicsForm::ScaleSliderChange() {
  const float seconds = ScaleSlider->CurveValue();
  if (ReverbGraph) ReverbGraph->SetMaxTime(seconds);
  uint32_t bits = 0;
  // The command carries a 32-bit word, so the float travels as its bit pattern and not as a
  // rounded number: 5.0 is sent as 0x40A00000.
  std::memcpy(&bits, &seconds, sizeof bits);
  ReverbGraphScaleCommand(fxcmd::kReverbGraphScale, ScreenIndex(Screen), bits, true);
}

// Passes finger moves on to the control that was pressed last. Any other touch state ends the
// current drag and clears the collected decay distance.
void TReverbGraphicsForm::TouchForm(int TouchState, int x, int y) {
  TTouchForm::TouchForm(TouchState, x, y);
  if (TouchState != ui::tsMove) {
    DecayDragAccumulator = 0;
    return;
  }
  auto* d = dynamic_cast<tIndicator32*>(LastControlPressed);
  if (!d) return;
  // The point in the control's own pixels, through its panels.
  int left = d->Left(), top = d->Top();
  // Adds up the offsets of the parents below this form. For a control at 0, 0 in the panel at 26,
  // 4, the form's point 126, 54 becomes 100, 50.
  for (ui::TWinControl* w = d->Parent(); w && w != this; w = w->Parent()) {
    left += w->Left();
    top += w->Top();
  }
  d->Slide(x - left, y - top);
}
