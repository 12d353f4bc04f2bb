/*
 * Draws a reverb's decay envelope with its early reflection taps, a time scale and two draggable
 * control points, and beside it a vertical slider with two filter knobs. Values come in through
 * SetController, SetParameters and ChangeValue, and the pictures are rebuilt from them in a
 * private back bitmap. Dragging changes no value here: Touch picks a knob, Slide stores the
 * distance since the last move and calls OnChange, and Release lets go. The slider borrows the
 * graph's FilterColour, so the graph must outlive it.
 */
#include "screens/processing/ReverbGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/model/ConsoleRoutines.h"
#include "platform/gfx/Canvas.h"

namespace {

constexpr uint8_t kGraphControlType = 22;
constexpr int32_t kCurveTop = 999;
// The envelope's first fill, the sky above it and the scale's ticks.
const gfx::TColor32 kFillColour = gfx::Color32(0x52, 0xA1, 0x72);
const gfx::TColor32 kSkyColour = gfx::Color32(0x4A, 0x8C, 0xC9);
constexpr gfx::TColor32 kTickColour = 0xFF7F7F7F;
constexpr gfx::TColor32 kTrackColour = 0xFF404040;
constexpr gfx::TColor kSliderColour = 0x202020;

// Packs the three fields into separate bytes, so records sort by band, then parameter, then
// signal, and no two different triples share a key. Signal 1, parameter 3, band 2 gives 1 + 768 +
// 131072 = 131841.
int32_t KeyOfRecord(const tReverbParameterRec& r) {
  return int32_t(r.Signal) + int32_t(r.Parameter) * 256 + int32_t(r.Band) * 65536;
}

int CompareRecords(const void* a, const void* b) {
  const int32_t ka = KeyOfRecord(*static_cast<const tReverbParameterRec*>(a));
  const int32_t kb = KeyOfRecord(*static_cast<const tReverbParameterRec*>(b));
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// Without a table the index is 0, so colours can be worked out before any table has been set.
int LUTIndex(const tResponseLUT* LUT, float Value) { return LUT ? FindLUTIndex(LUT->data(), 255, Value) : 0; }

// Keeps alpha and red. The clamp at 0 matters to callers that count down: a negative number would
// otherwise spill into the higher bytes.
gfx::TColor32 WithGreenBlue(gfx::TColor32 c, int Green, int Blue) {
  return (c & 0xFFFF0000u) | (uint32_t(std::max(0, Green)) << 8) | uint32_t(std::max(0, Blue));
}

// A control taking a designed container's place: its bounds and parent.
void TakePlace(tIndicator32* Self, tIndicator32* Container) {
  if (!Container) return;
  Self->SetBounds(Container->Left(), Container->Top(), Container->Width(), Container->Height());
  Container->SetVisible(false);
  if (Container->Parent()) Self->SetParent(Container->Parent());
}

}  // namespace

// ---------------------------------------------------------------------------
// The parameter list

tReverbParameterList::tReverbParameterList(const uint32_t* Parameters)
    : tSortedList(kCapacity, CompareRecords, "ReverbParamList") {
  if (!Parameters) return;
  // The table is a run of address and value pairs, ended by an address of 0. Address 0x01020003
  // reads as signal 1, band 2, parameter 3; bits 8 to 15 are ignored.
  for (const uint32_t* p = Parameters; p[0] != 0; p += 2) {
    const uint32_t address = p[0];
    tReverbParameterRec r;
    r.Signal = uint8_t((address >> 24) & 15);
    // Only signals 0 and 1 are kept apart; a higher number is filed under 0.
    if (r.Signal > 1) r.Signal = 0;
    r.Parameter = uint8_t(address & 255);
    r.Band = uint8_t((address >> 16) & 255);
    r.IntValue = int32_t(p[1]);
    AddParameter(r);
  }
}

// Emptied here while the object is still a tReverbParameterList: virtual calls made from the base
// destructor would no longer reach this class's overrides.
tReverbParameterList::~tReverbParameterList() { Clear(); }

// Stores a heap copy, so the caller keeps its own record; FreeItem deletes the copy.
void tReverbParameterList::AddParameter(const tReverbParameterRec& aParameter) {
  auto* r = new tReverbParameterRec(aParameter);
  r->filler = 0;
  tSortedList::Add(r);
}

tReverbParameterRec* tReverbParameterList::Parameter(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) return nullptr;
  return static_cast<tReverbParameterRec*>(Items(anIndex));
}

// Searches with a key record in which just the three compared fields are set, which is all
// CompareRecords reads. Gives null when there is no match.
tReverbParameterRec* tReverbParameterList::FindParameter(uint8_t aSignal, uint8_t aParameter, uint8_t aBand) const {
  tReverbParameterRec key;
  key.Signal = aSignal;
  key.Parameter = aParameter;
  key.Band = aBand;
  int32_t i = 0;
  return Search(&key, i) ? Parameter(i) : nullptr;
}

void tReverbParameterList::FreeItem(void* Item) {
  // Taken out of the list before the delete, so that no entry is left pointing at freed memory.
  const int32_t i = IndexOf(Item);
  if (i >= 0) Delete(i);
  delete static_cast<tReverbParameterRec*>(Item);
}

// ---------------------------------------------------------------------------
// The envelope

tReverbCurve::tReverbCurve(int32_t aMaxTime, int Samples) : tCurve(0, 0, aMaxTime, 1000, Samples) {}

// Milliseconds to view columns, rounded down. The 64-bit product keeps long times on wide views
// from overflowing. With 700 columns for 3000 ms, 1000 ms falls on column 233.
int tReverbCurve::TimetoView(int32_t t) const {
  if (xMax == 0) return 0;
  return int(int64_t(t) * ViewWidth / xMax);
}

// The reverse of TimetoView, except for what rounding loses: in the same view column 233 gives 998
// ms, not 1000.
int32_t tReverbCurve::ViewtoTime(int x) const {
  if (ViewWidth == 0) return 0;
  return int32_t(int64_t(x) * xMax / ViewWidth);
}

// Holds full level up to the pre-delay, then falls along a parabola that reaches 0 at 1.2 times
// the decay time. With 300 columns for 3000 ms, a pre-delay of 0.1 s and a decay of 1 s, the fall
// runs from column 10 to 120, and column 65, halfway, gives 250.
int32_t tReverbCurve::Yfunction(int x) {
  if (ViewWidth == 0) return 0;
  const int p = TimetoView(int32_t(std::lround(PreDelay * 1000)));
  const int e = TimetoView(int32_t(std::lround(DecayTime * 1200)));
  const int64_t D = e - p, d = x - p;
  if (d < 0) return kCurveTop;
  // D cannot be 0 here, because d is at least 0 and smaller than D.
  if (d < D) return int32_t(std::lround(double(kCurveTop) * double((D - d) * (D - d)) / double(D * D)));
  return 0;
}

// ---------------------------------------------------------------------------
// The graph

tReverbGraph::tReverbGraph(tIndicator32* aContainer, int32_t aMaxTime, gfx::TBitmap32* DecayControlPointBitmap,
                           gfx::TBitmap32* DecayTouchedControlPointBitmap, gfx::TBitmap32* PreDelayControlPointBitmap,
                           gfx::TBitmap32* PreDelayTouchedControlPointBitmap)
    : tIndicator32(aContainer ? aContainer->Owner() : nullptr) {
  Name = "reverbcurve";
  ControlType = kGraphControlType;
  SetColor(gfx::clBlack);
  SetText("");
  ControlPointBitmaps = {DecayControlPointBitmap, DecayTouchedControlPointBitmap, PreDelayControlPointBitmap,
                         PreDelayTouchedControlPointBitmap};
  ControlPointWidth = DecayControlPointBitmap ? DecayControlPointBitmap->Width() : 0;
  // Half a knob of margin on the left, so that a knob centred on time 0 is not cut off.
  StartX = ControlPointWidth / 2;
  MaxTime = aMaxTime;
  TakePlace(this, aContainer);
  // Comes last because the curve is sized from the bounds, StartX and MaxTime set above.
  Regenerate();
}

tReverbGraph::~tReverbGraph() = default;

// Fits the curve to the present size and time range. There is one sample per column of the
// control, so a new width needs a new curve; a change of height or MaxTime reuses the old one.
void tReverbGraph::Regenerate() {
  const int w = std::max(0, Width());
  if (!Curve || Curve->nSamples != w) {
    auto c = std::make_unique<tReverbCurve>(MaxTime, w);
    // These two values are held only in the curve and would be lost with it.
    if (Curve) {
      c->PreDelay = Curve->PreDelay;
      c->DecayTime = Curve->DecayTime;
    }
    Curve = std::move(c);
  }
  Curve->xMax = MaxTime;
  Curve->rView = {0, 0, 0, 0};
  // The 10 rows left free at the bottom hold the time scale.
  Curve->SetView(std::max(0, w - StartX), std::max(0, Height() - 10));
  Curve->Generate();
}

int tReverbGraph::ViewY(int32_t y) const { return Curve->YtoView(y); }

// Takes ownership of the list. Null removes the taps from the picture.
void tReverbGraph::SetParameters(std::unique_ptr<tReverbParameterList> aParameters) {
  Parameters = std::move(aParameters);
  Repaint();
}

// Times arrive in seconds, and the early reflection level in decibels, kept as a gain. An unknown
// parameter changes no value but still costs a redraw.
void tReverbGraph::SetController(uint8_t ParamID, uint8_t BandID, float Value) {
  switch (ParamID) {
    case 15: Curve->PreDelay = Value; break;
    case 18: Curve->DecayTime = Value; break;
    case 20:
      if (BandID == 0)
        LPFilter = Value;
      else if (BandID == 1)
        HPFilter = Value;
      break;
    case 46: ERLevel = DBToGain(Value); break;
    case 55: HiDamping = Value; break;
    default: break;
  }
  Curve->Generate();
  Repaint();
}

// Keeps only the pointer, so the table must live as long as the graph uses it. Nothing is
// repainted here; the new table shows with the next paint.
void tReverbGraph::SetFrequencyLUT(uint8_t ParamID, uint8_t BandID, const tResponseLUT* LUT) {
  if (ParamID == 20 && BandID <= 1)
    FilterLUTs[BandID] = LUT;
  else if (ParamID == 55)
    DampingLUT = LUT;
}

// Takes seconds, whereas the constructor takes milliseconds.
void tReverbGraph::SetMaxTime(float aMaxTime) {
  MaxTime = int32_t(std::lround(aMaxTime * 1000));
  Regenerate();
  Repaint();
}

// Turns the pass band into a colour: a higher high-pass cutoff takes away red, a lower low-pass
// cutoff takes away blue, and green follows the weaker of the two. Indices 55 and 100 give red
// 200, green 100, blue 100; a fully open band, 0 and 255, gives white.
gfx::TColor32 tReverbGraph::FilterColour(float hpf, float lpf) const {
  const int i1 = LUTIndex(FilterLUTs[1], hpf);
  const int i0 = LUTIndex(FilterLUTs[0], lpf);
  const int red = 255 - i1, blue = i0, green = std::min(red, blue);
  return gfx::Color32(uint8_t(red), uint8_t(green), uint8_t(blue));
}

void tReverbGraph::ResizeGlyphs() {
  back_.SetSize(Width(), Height());
  Regenerate();
}

void tReverbGraph::Paint() {
  if (!IsVisible() || !Canvas) return;
  rBorder = BoundsRect();
  if (back_.Width() != Width() || back_.Height() != Height()) ResizeGlyphs();
  back_.Clear(gfx::Color32(Color() == gfx::clNone ? gfx::clBlack : Color()));
  DrawGlyph();
}

void tReverbGraph::DrawGlyph() {
  if (back_.Width() != Width() || back_.Height() != Height()) ResizeGlyphs();
  // Later steps paint over earlier ones, so the taps stand in front of the envelope and the knobs
  // lie on top of everything.
  DrawCurve();
  DrawEarlyTaps();
  DrawScale();
  DrawControlPoints();
  if (Canvas) Canvas->Draw(Left(), Top(), back_);
}

void tReverbGraph::DrawCurve() {
  const tReverbCurve& c = *Curve;
  const int pre = c.TimetoView(int32_t(std::lround(c.PreDelay * 1000)));
  const int dec = c.TimetoView(int32_t(std::lround(c.DecayTime * 1000)));
  const int top = ViewY(kCurveTop), base = ViewY(0);
  gfx::TColor32 fill = kFillColour;
  gfx::TColor32 tail = FilterColour(HPFilter, LPFilter);
  // The green and blue parts of kFillColour, repeated here; keep them in step with it.
  const int fillGreen = 0xA1, fillBlue = 0x72;
  // Spreads the darkening of the tail over the decay: step is the number of columns per shade.
  // With a decay of 322 columns, damping index 0 gives 322 / 161 = 2, and index 255 gives 322 / 98
  // = 3, a slower change.
  int step = std::max(fillGreen, fillBlue) - LUTIndex(DampingLUT, HiDamping) / 4;
  step = step > 0 ? std::max(1, dec / step) : dec;
  // A tail that starts at time 0 has no columns to stripe by.
  step = std::max(1, step);
  int s = 0;
  for (int i = 0; i < c.ViewWidth && i < c.nSamples; ++i) {
    const int x = StartX + i;
    if (x >= back_.Width()) break;
    // From the pre-delay on, s counts columns in fours: two show the envelope and the next two
    // drop to the base line, which leaves them all sky up to the decay time and empty after it.
    const int l = s < 2 ? ViewY(c.Data[size_t(i)]) : base;
    if (i < dec && l > top) back_.VertLine(x, top, l, kSkyColour);
    if (l < base) back_.VertLine(x, l, base, fill);
    if (i >= pre) {
      // Set after the column is drawn, so the column at the pre-delay itself still has the first
      // fill colour.
      fill = tail;
      if (i % step == 0) tail = WithGreenBlue(tail, int((tail >> 8) & 0xFF) - 1, int(tail & 0xFF) - 1);
      s = (s + 1) % 4;
    }
  }
}

// Found tells a missing record from one that happens to equal the default.
float tReverbGraph::TableValue(uint8_t Signal, uint8_t Parameter, uint8_t Band, float Default, bool* Found) const {
  const tReverbParameterRec* r = Parameters ? Parameters->FindParameter(Signal, Parameter, Band) : nullptr;
  if (Found) *Found = r != nullptr;
  return r ? r->FloatValue : Default;
}

void tReverbGraph::DrawEarlyTaps() {
  if (!Parameters) return;
  for (uint8_t signal = 0; signal <= 1; ++signal) {
    const float hpA = TableValue(signal, 5, 0, 20.0f);
    const float hpB = TableValue(signal, 5, 1, 20.0f);
    for (uint8_t tap = 0; tap <= 13; ++tap) {
      // The taps form two banks, 0 to 5 and 8 to 13, each with its own high-pass value; 6 and 7
      // are not drawn.
      if (tap == 6 || tap == 7) continue;
      const float lpf = TableValue(signal, 2, tap, 20000.0f);
      const gfx::TColor32 colour = FilterColour(tap <= 5 ? hpA : hpB, lpf);
      bool timed = false;
      const float time = TableValue(signal, 1, tap, 0, &timed);
      // A missing filter or level has a usable default, but a tap without a time has no place on
      // the axis.
      if (!timed) continue;
      // A negative level is drawn by its size, as the line only shows height.
      const float level = std::fabs(TableValue(signal, 3, tap, 1.0f)) * ERLevel;
      DrawTap(time, level, colour);
    }
  }
}

void tReverbGraph::DrawTap(float Time, float Level, gfx::TColor32 Colour) {
  const int x = Curve->TimetoView(int32_t(std::lround(Time * 1000)));
  if (x >= Width() || StartX + x >= back_.Width() || x < 0) return;
  const int y = ViewY(int32_t(std::lround(Level * 1000))), base = ViewY(0);
  // A tap above full level is cut at the top edge, and one at level 0 leaves no line.
  if (y < base) back_.VertLine(StartX + x, std::max(0, y), base, Colour);
}

void tReverbGraph::DrawScale() {
  const tReverbCurve& c = *Curve;
  // Closer ticks for shorter ranges. A MaxTime of 3000 gives a step of 500: ticks at 500, 1500 and
  // 2500, and the labels 1 and 2 at the whole seconds.
  const int step = MaxTime < 2000 ? 250 : MaxTime < 4000 ? 500 : 1000;
  const int base = ViewY(0);
  gfx::TCanvas canvas;
  canvas.SetTarget(&back_);
  canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  canvas.Font.Name = "Arial";
  canvas.Font.Size = 8;
  canvas.Font.Color = gfx::clSilver;
  for (int t = step;; t += step) {
    const int x = c.TimetoView(t);
    // The end of the range maps to ViewWidth itself, so the last mark lies before MaxTime.
    if (x >= c.ViewWidth || x < 0) break;
    if (t % 1000 == 0)
      canvas.TextOut(StartX + x, Height() - 11, std::to_string(t / 1000));
    else if (StartX + x < back_.Width())
      back_.VertLine(StartX + x, base + 2, base + 6, kTickColour);
  }
}

void tReverbGraph::DrawControlPoints() {
  const tReverbCurve& c = *Curve;
  const int W = ControlPointWidth;
  auto draw = [this](int Index, int x, int y) {
    if (const gfx::TBitmap32* b = ControlPointBitmaps[size_t(Index)]) back_.Draw(x, y, *b);
  };
  int x = c.TimetoView(int32_t(std::lround(c.DecayTime * 1000))) + StartX - W / 2;
  // Keeps the decay knob inside the right edge when the decay is longer than the range shown.
  x = std::min(x, Width() - W);
  draw(TouchedIndex == kDecayPoint ? 1 : 0, x, (Height() - W) / 2);
  x = c.TimetoView(int32_t(std::lround(c.PreDelay * 1000))) + StartX - W / 2;
  // Drawn last and at the top edge, so it stays visible where the two knobs overlap.
  draw(TouchedIndex == kPreDelayPoint ? 3 : 2, x, 0);
}

void tReverbGraph::Touch(int x, int y) {
  tIndicator32::Touch(x, y);
  // A knob already held stays held when another touch arrives.
  if (TouchedIndex < 0) {
    const int pre = Curve->TimetoView(int32_t(std::lround(Curve->PreDelay * 1000)));
    // Everything left of the pre-delay knob's right edge takes that knob, and the rest of the
    // graph takes the decay. With the pre-delay at column 20 and a knob 40 wide, x = 59 still
    // takes the pre-delay.
    TouchedIndex = x < pre + ControlPointWidth ? kPreDelayPoint : kDecayPoint;
  }
  TouchPoint = {x, y};
  Repaint();
}

void tReverbGraph::Slide(int x, int y) {
  if (TouchCount <= 0 || TouchedIndex < 0) return;
  // The distance since the last move, not since the touch, so a handler has to add the steps up.
  // The curve stays as it is until SetController brings a new value.
  DragDistance = x - TouchPoint.X;
  TouchPoint = {x, y};
  if (OnChange) OnChange(this);
}

void tReverbGraph::Release() {
  tIndicator32::Release();
  if (TouchedIndex >= 0) {
    TouchedIndex = -1;
    Repaint();
  }
}

// With UseMouse set, the left button acts as a finger. The base class gets the event in either
// case, after the touch has been handled.
void tReverbGraph::MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) {
  if (UseMouse && IsVisible() && Button == ui::TMouseButton::mbLeft) Touch(x, y);
  tIndicator32::MouseDown(Button, Shift, x, y);
}

void tReverbGraph::MouseUp(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) {
  if (UseMouse && IsVisible() && Button == ui::TMouseButton::mbLeft) Release();
  tIndicator32::MouseUp(Button, Shift, x, y);
}

void tReverbGraph::MouseMove(ui::TShiftState Shift, int x, int y) {
  if (UseMouse && IsVisible() && (Shift & ui::ssLeft)) Slide(x, y);
  tIndicator32::MouseMove(Shift, x, y);
}

// ---------------------------------------------------------------------------
// The filter slider

tFilterSlider::tFilterSlider(tIndicator32* aContainer, tReverbGraph* aReverbGraph, gfx::TBitmap32* LoKnobBitmap,
                             gfx::TBitmap32* HiKnobBitmap)
    : tIndicator32(aContainer ? aContainer->Owner() : nullptr), ReverbGraph(aReverbGraph) {
  Name = "reverbfilter";
  ControlType = kGraphControlType;
  SetColor(kSliderColour);
  SetText("");
  ControlPointBitmaps = {LoKnobBitmap, HiKnobBitmap};
  // Taken from the height because each knob bitmap holds two square pictures side by side, so its
  // width is twice the knob's.
  ControlPointWidth = LoKnobBitmap ? LoKnobBitmap->Height() : 0;
  SetCurveMin(32);
  SetCurveMax(20000);
  SetCurveType(cv_Log2);
  if (aContainer) {
    SetBounds(aContainer->Left(), aContainer->Top(), ControlPointWidth + 2, aContainer->Height());
    // The slider is only as wide as a knob, but the whole area of the container still takes
    // touches.
    TouchRect = aContainer->BoundsRect();
    aContainer->SetVisible(false);
    if (aContainer->Parent()) SetParent(aContainer->Parent());
  }
  SetValue(255);
  Value2 = 255;
  const int span = Height() - ControlPointWidth;
  // Positions are the knobs' top edges, and high values lie at the top. A height of 240 with a
  // knob of 40 leaves a span of 200, so value 255 gives 200 - 199 = 1.
  ValuePositions = {span - span * 255 / 256, span - span * 255 / 256};
}

// Index 0 is the first knob and any other index the second. The position is stored before the
// value, so the repaint finds the knob in its new place. A table index of 128 on a span of 200
// puts it at 100.
void tFilterSlider::ChangeValue(int Index, float aValue) {
  const pResponseLUT lut = ResponseLUT();
  const int v = lut ? FindLUTIndex(lut->data(), 255, aValue) : 0;
  const int span = Height() - ControlPointWidth;
  ValuePositions[size_t(Index == 0 ? 0 : 1)] = span - (span * v) / 256;
  if (Index == 0) {
    if (v != Value()) SetValue(v);
  } else if (v != Value2) {
    CurveValue2 = aValue;
    Value2 = v;
    Repaint();
  }
}

void tFilterSlider::ResizeGlyphs() { back_.SetSize(Width(), Height()); }

void tFilterSlider::Paint() {
  if (!IsVisible() || !Canvas) return;
  rBorder = BoundsRect();
  if (back_.Width() != Width() || back_.Height() != Height()) ResizeGlyphs();
  back_.Clear(gfx::Color32(Color()));
  DrawBackground();
  DrawGlyph();
}

void tFilterSlider::DrawBackground() {
  const int W = ControlPointWidth, H = Height(), c = (W + 1) / 2;
  back_.FillRect({c - 1, c, c + 2, H - c}, kTrackColour);
  const int knob1 = ValuePositions[1] + W / 2, knob0 = ValuePositions[0] + W / 2;
  // Colours the track between the knobs, the band that passes, with knob 0 as the high-pass and
  // knob 1 as the low-pass cutoff. When knob 0 is level with or above knob 1, nothing passes and
  // the track stays plain.
  if (ReverbGraph && knob0 > knob1)
    back_.FillRect({c - 1, knob1, c + 2, knob0}, ReverbGraph->FilterColour(CurveValue(), CurveValue2));
}

void tFilterSlider::DrawGlyph() {
  if (back_.Width() != Width() || back_.Height() != Height()) ResizeGlyphs();
  const int W = ControlPointWidth;
  for (int k = 0; k < 2; ++k)
    if (const gfx::TBitmap32* b = ControlPointBitmaps[size_t(k)]) {
      // The left picture shows the knob at rest, the right one the knob touched.
      const int left = TouchedIndex == k ? W : 0;
      back_.Draw(1, ValuePositions[size_t(k)], gfx::TRect{left, 0, left + W, W}, *b);
    }
  if (Canvas) Canvas->Draw(Left(), Top(), back_);
}

void tFilterSlider::Touch(int x, int y) {
  tIndicator32::Touch(x, y);
  if (TouchedIndex < 0) {
    const int W = ControlPointWidth;
    const int d0 = std::abs(ValuePositions[0] + W / 2 - y), d1 = std::abs(ValuePositions[1] + W / 2 - y);
    // The nearer knob centre wins; at equal distance it is knob 0.
    TouchedIndex = d1 < d0 ? 1 : 0;
  }
  TouchPoint = {x, y};
  Repaint();
}

void tFilterSlider::Slide(int x, int y) {
  if (TouchCount <= 0 || TouchedIndex < 0) return;
  // Upward movement counts as positive, because y grows downwards.
  DragDistance = TouchPoint.Y - y;
  TouchPoint = {x, y};
  if (OnChange) OnChange(this);
}

void tFilterSlider::Release() {
  tIndicator32::Release();
  if (TouchedIndex >= 0) {
    TouchedIndex = -1;
    Repaint();
  }
}

void tFilterSlider::MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) {
  if (UseMouse && IsVisible() && Button == ui::TMouseButton::mbLeft) Touch(x, y);
  tIndicator32::MouseDown(Button, Shift, x, y);
}

void tFilterSlider::MouseUp(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) {
  if (UseMouse && IsVisible() && Button == ui::TMouseButton::mbLeft) Release();
  tIndicator32::MouseUp(Button, Shift, x, y);
}

void tFilterSlider::MouseMove(ui::TShiftState Shift, int x, int y) {
  if (UseMouse && IsVisible() && (Shift & ui::ssLeft)) Slide(x, y);
  tIndicator32::MouseMove(Shift, x, y);
}
