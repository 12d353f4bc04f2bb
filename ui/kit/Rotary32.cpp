/*
 * Draws and moves a round knob whose values 0 to 255 map to points on a circle. EllipseOutline
 * lists the circle's points, the track-arc list turns them into one packed point per value and
 * shares the record between controls, and Resize picks the record for the knob's radius. A drag
 * goes from Slide to MoveKnob, which updates the value and redraws the background, the glyph and
 * the mark. A curved track shows its value as a row of blobs that DrawCurvedTrack composes in the
 * back buffer; other knobs get a line or, when relative, eight dots.
 */
#include "ui/kit/Rotary32.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "ui/kit/DirectDraw.h"

namespace {
int32_t RoundEven(double x) { return int32_t(std::nearbyint(x)); }

// The knob of a rotary without a glyph: an ellipse, black outline, grey
// inside, drawn once per size and shared, so that turning a knob draws
// pixels and allocates nothing.
const gfx::TBitmap32& PlainKnob(int w, int h) {
  // The cache is kept for the whole run, and std::map does not move its entries when others are
  // added, so a returned reference stays valid.
  static auto* cache = new std::map<std::pair<int, int>, gfx::TBitmap32>;
  auto it = cache->find({w, h});
  if (it != cache->end()) return it->second;
  gfx::TBitmap32& b = (*cache)[{w, h}];
  b.SetSize(w, h);
  b.Clear(0);
  gfx::TCanvas c;
  c.SetTarget(&b);
  c.Pen.Color = gfx::clBlack;
  c.Pen.Width = 1;
  c.Brush.Style = gfx::TBrushStyle::bsSolid;
  c.Brush.Color = gfx::clGray;
  c.Ellipse({0, 0, w, h});
  b.DrawMode = gfx::TDrawMode::dmBlend;
  return b;
}
}  // namespace

// --- circle outline ----------------------------------------------------------------

std::vector<tTrackPoint> EllipseOutline(int cx, int cy, int rx, int ry) {
  // A point counts as inside while g * x * x + f * y * y <= f * g. With r * (r + 1) in place of r
  // * r the limit lies about half a pixel outside the radius: 10.49 for a radius of 10.
  const double f = double(rx) * (rx + 1), g = double(ry) * (ry + 1);
  const int h0 = RoundEven(std::sqrt((f + g) / 2) * M_PI / 2);
  std::vector<tTrackPoint> first, second;
  first.reserve(size_t(std::max(h0, 1)));
  // First run, from the bottom (top) centre while the slope is shallow.
  double x = 0, y = ry, lastFy = 0, lastGx = 0;
  while (true) {
    lastFy = f * y;
    if (!(lastFy > g * x)) break;
    first.push_back({int16_t(x), int16_t(y)});
    x += 1;
    if (g * x * x + f * y * y > f * g) y -= 1;
  }
  // Second run, from the side while the slope is steep.
  double x2 = rx, y2 = 0;
  while (true) {
    lastGx = g * x2;
    if (!(lastGx > f * y2)) break;
    second.push_back({int16_t(x2), int16_t(y2)});
    y2 += 1;
    if (f * y2 * y2 + g * x2 * x2 > f * g) x2 -= 1;
  }
  std::vector<tTrackPoint> q = first;
  if (lastFy == lastGx) q.push_back({int16_t(x2), int16_t(y2)});
  q.insert(q.end(), second.rbegin(), second.rend());
  const int h = int(q.size()) - 1;
  std::vector<tTrackPoint> out;
  if (h <= 0) return out;
  out.reserve(size_t(4 * h));
  // The quarter is mirrored in the order bottom, left, top, right, clockwise on screen. Each pass
  // leaves out its last point, with which the next one starts, so there are 4 * h points: radius 1
  // gives 8, from (0, 1) round to (1, 1).
  for (int k = 0; k < h; ++k) out.push_back({int16_t(cx - q[k].X), int16_t(cy + q[k].Y)});
  for (int k = 0; k < h; ++k) out.push_back({int16_t(cx - q[h - k].X), int16_t(cy - q[h - k].Y)});
  for (int k = 0; k < h; ++k) out.push_back({int16_t(cx + q[k].X), int16_t(cy - q[k].Y)});
  for (int k = 0; k < h; ++k) out.push_back({int16_t(cx + q[h - k].X), int16_t(cy + q[h - k].Y)});
  return out;
}

// --- track-arc list -----------------------------------------------------------------

tTrackArc32List::tTrackArc32List() : tDataList(32, "TrackArc32List") {
  // Records carry their point and polygon arrays: freed as objects.
  Deleter = [](void* p) { delete static_cast<tTrackArc32Rec*>(p); };
}

tTrackArc32List::~tTrackArc32List() { Clear(); }

tTrackArc32List& TrackArc32List() {
  static auto* list = new tTrackArc32List;  // lives for the whole run
  return *list;
}

void* tTrackArc32List::LoadItem(tKXStream&) {
  Error("Track arcs are not stored", 0);
  return nullptr;
}
void tTrackArc32List::StoreItem(tKXStream&, void*) { Error("Track arcs are not stored", 0); }

pTrackArc32Rec tTrackArc32List::TrackArc(int index) const {
  return index >= 0 && index < Count() ? static_cast<pTrackArc32Rec>(FList[size_t(index)]) : nullptr;
}

// The scan begins where Search places the radius and compares Angle as well, since one radius can
// have several track lengths. The record is shared, so a change to it also reaches other controls
// with the same pair.
pTrackArc32Rec tTrackArc32List::GetTrackArc(uint16_t aRadius, uint16_t trackLength) {
  int32_t i;
  Search(&aRadius, i);
  for (; i < Count(); ++i) {
    auto* rec = static_cast<pTrackArc32Rec>(FList[size_t(i)]);
    if (rec->Radius == aRadius && rec->Angle == trackLength) return rec;
  }
  return AddTrackArc(aRadius, trackLength);
}

pTrackArc32Rec tTrackArc32List::AddTrackArc(uint16_t aRadius, uint16_t trackLength) {
  auto* rec = new tTrackArc32Rec;
  rec->Radius = aRadius;
  rec->Angle = trackLength;
  // The top bit is a flag that keeps from-centre arcs in records of their own; the low 15 bits are
  // the radius.
  const int r = aRadius & 0x7FFF;
  std::vector<tTrackPoint> outline = EllipseOutline(0, 0, r, r);
  const int n = int(outline.size());
  if (n == 0) {
    // A radius of 0: every value at the centre.
    std::fill(std::begin(rec->TrackScale), std::end(rec->TrackScale), 0);
  } else {
    // The gap of the missing degrees is centred on the bottom.
    const int b = (n - (n * int(trackLength)) / 360) / 2;
    // b outline points are skipped on either side of the bottom and a spreads the 256 values over
    // the rest. With radius 1 (n = 8) and 270 degrees, b = 1 and a = 7: value 0 takes point 1,
    // bottom left, and 255 takes point 1 + 6 = 7, bottom right. With 360 degrees b is 0 and the
    // index can reach n, hence the modulo.
    const int a = n + 1 - 2 * b;
    for (int i = 0; i < 256; ++i) {
      const tTrackPoint& p = outline[size_t((b + (i * a) / 256) % n)];
      rec->TrackScale[i] = PackTrackPoint(p.X, p.Y);
    }
  }
  tSortedList::Add(rec);
  return rec;
}

// Rewrites TrackScale in place, trimmed at both ends, and lists the successive distinct points for
// DrawCurvedTrack. A second call would trim the trimmed scale again, so the callers first check
// that TrackPoints is empty.
void tTrackArc32List::BuildTrackPoints(pTrackArc32Rec arc) {
  if (!arc) return;
  int32_t* ts = arc->TrackScale;
  const bool small = arc->Radius < 7;
  // The start: past the run at raw 0 and, on larger arcs, the next run.
  int s = 0;
  while (s < 256 && ts[s] == ts[0]) ++s;
  if (!small && s < 256) {
    const int32_t v = ts[s];
    while (s < 256 && ts[s] == v) ++s;
  }
  s = std::min(s, 255);
  // The end: the last point short of the gap on the diagonal.
  int e = 249;
  for (int j = 249; j >= 0; --j) {
    const int x = int16_t(ts[j] & 0xFFFF), y = ts[j] >> 16;
    if (y - x == (small ? 2 : 1)) {
      e = j;
      break;
    }
  }
  // The copy is needed because ts is overwritten while its former values are still read. Value 1
  // takes old[s] and 255 takes old[e]: with s = 4 and e = 220, value 128 takes old[4 + 108]. Value
  // 0 keeps its point.
  int32_t old[256];
  std::copy(ts, ts + 256, old);
  for (int p = 1; p < 256; ++p) ts[p] = old[std::clamp(s + RoundEven((p - 1) * double(e - s) / 254.0), 0, 255)];
  arc->TrackPoints.clear();
  tTrackPoint prev{};
  for (int i = 0; i < 256; ++i) {
    tTrackPoint pt = UnpackTrackPoint(ts[i]);
    if (!(pt == prev)) arc->TrackPoints.push_back(pt);
    prev = pt;
  }
}

// Stores one ribbon per step: ring i covers the path from its starting point to point i. p points
// give p - 1 rings, and the ring whose path is a single point is empty, as Outline drops such
// contours.
void tTrackArc32List::BuildRingPolygons(uint16_t aRadius, uint16_t trackLength, uint16_t anOffset, float thickness) {
  pTrackArc32Rec arc = GetTrackArc(aRadius, trackLength);
  const int shift = (aRadius & 0x7FFF) + anOffset + 1;
  std::vector<TFixedPoint> points;
  for (int i = 1; i < 256; ++i) {
    if (arc->TrackScale[i] == arc->TrackScale[i - 1]) continue;
    tTrackPoint p = UnpackTrackPoint(arc->TrackScale[i]);
    points.push_back(FixedPoint(p.X + shift, p.Y + shift));
  }
  const int p = int(points.size());
  const TFixed delta = TFixed(std::lround(double(thickness) * 65536));
  auto shape = [&](int from, int to) {
    TPolygon32 path;
    path.SetClosed(false);
    const int step = to >= from ? 1 : -1;
    for (int k = from;; k += step) {
      path.Add(points[size_t(k)]);
      if (k == to) break;
    }
    TPolygon32 outline = path.Outline();
    TPolygon32 ring = outline.Grow(delta, 0.5f);
    // Where the ribbon overlaps itself in the same direction, the winding rule keeps it solid; the
    // alternate rule would leave a hole.
    ring.SetFillMode(TPolyFillMode32::pfWinding);
    ring.SetAntialiased(true);
    return ring;
  };
  std::vector<TPolygon32> rings;
  if (p >= 2) {
    rings.resize(size_t(p - 1));
    if (!(aRadius & kArcFromCentre)) {
      for (int i = 0; i <= p - 2; ++i) rings[size_t(i)] = shape(0, i);
    } else {
      // From the centre the rings run both ways: with p = 10, m is 4, ring 0 goes from point 4
      // back to 0 and ring 8 from 4 on to 8.
      const int m = p / 2 - 1;
      for (int i = m; i >= 0; --i) rings[size_t(i)] = shape(m, i);
      for (int i = m + 1; i <= p - 2; ++i) rings[size_t(i)] = shape(m, i);
    }
  }
  arc->RingPolygons = std::move(rings);
}

// --- shared pictures -----------------------------------------------------------------

tBitmapRefList::tBitmapRefList(int32_t capacity, const std::string& description) : tKXList(capacity, description) {
  AutoFree = false;
}
void* tBitmapRefList::LoadItem(tKXStream&) {
  Error("Shared pictures are not stored", 0);
  return nullptr;
}
void tBitmapRefList::StoreItem(tKXStream&, void*) { Error("Shared pictures are not stored", 0); }

// Entry i here belongs with entry i of RotaryBlobs, as FindKnobCapPictures takes both by the same
// index; add to the two lists in step.
tBitmapRefList& RotaryTracks() {
  static auto* list = new tBitmapRefList(4, "RotaryTracks");
  return *list;
}
tBitmapRefList& RotaryBlobs() {
  static auto* list = new tBitmapRefList(4, "RotaryBlobs");
  return *list;
}

// --- tRotary32 -------------------------------------------------------------------------

tRotary32::tRotary32(ui::TComponent* owner) : tVSlider32(owner) {
  SetBounds(Left(), Top(), 31, 31);
  ControlType = ctRotary;
  fTrackWidth = 0;  // the slider paint never draws a straight track
}

// The position is a packed point of the arc, X in the low and Y in the high 16 bits, not a
// distance; TrackPos holds the same form. Without an arc it is 0.
int tRotary32::ValueToPixels(int value) {
  return TrackArc ? TrackArc->TrackScale[std::clamp(value, 0, 255)] : 0;
}

void tRotary32::ResizeGlyphs() {
  if (fCurvedTrack) {
    // A curved track paints the whole control through its back buffer.
    BackBufferWidth = Width();
    BackBufferHeight = Height();
    return;
  }
  tVSlider32::ResizeGlyphs();
}

void tRotary32::Resize() {
  const bool autoSize = fAutoSize;
  // The base Resize runs as if automatic sizing were off; the setting comes back before the
  // rotary's own layout below.
  fAutoSize = false;
  tVSlider32::Resize();
  fAutoSize = autoSize;
  if (fAutoSize) {
    fTrackLeft = Width() / 2;
    fTrackTop = Height() / 2;
    TrackLength = fCurvedTrack ? 300 : 270;
    FlashPos = 1;
    // A glyph strip holds fNumGlyphs frames side by side, so one frame gives the knob width. A
    // 31-pixel control without a glyph gets width 31, centre 15, Mark2Pos 13 and Grad2Pos 15.
    fKnobWidth = (fGlyphs && !fGlyphs->Empty()) ? fGlyphs->Width() / std::max(1, int(fNumGlyphs)) : Width();
    fKnobHeight = fKnobWidth;
    Mark2Pos = fKnobWidth / 2 - 2;
    Grad2Pos = std::max(Width() - fTrackLeft - 1, fKnobWidth / 2);
    Grad1Pos = (Grad2Pos + fKnobWidth / 2) / 2;
  }
  if (fKnobWidth / 2 < Mark2Pos) Mark2Pos = fKnobWidth / 2 - 1;
  if (Mark2Pos != 0) {
    if (fCurvedTrack) {
      // The radius and the from-centre flag together form the key. The arc is asked for as a full
      // 360 degrees, whatever TrackLength says; BuildTrackPoints then trims its ends.
      uint16_t key = uint16_t(Mark2Pos) | (fGradFirst ? kArcFromCentre : 0);
      TrackArc = TrackArc32List().GetTrackArc(key, 360);
      if (TrackArc->TrackPoints.empty()) TrackArc32List().BuildTrackPoints(TrackArc);
      ResizeGlyphs();
    } else {
      TrackArc = TrackArc32List().GetTrackArc(uint16_t(Mark2Pos), 270);
    }
    TrackPos = ValueToPixels(fValue);
  }
  rKnob = gfx::Bounds(fTrackLeft - fKnobWidth / 2, fTrackTop - fKnobWidth / 2, fKnobWidth, fKnobHeight);
  fGlyphPosition = {0, 0};
}

void tRotary32::SetCurvedTrack(bool v) {
  fCurvedTrack = v;
  TrackLength = 340;
  TrackArc = TrackArc32List().GetTrackArc(uint16_t(Mark2Pos), 360);
  if (TrackArc->TrackPoints.empty()) TrackArc32List().BuildTrackPoints(TrackArc);
  ResizeGlyphs();
  Invalidate();
}

void tRotary32::SetRelative(bool v) {
  fRelative = v;
  TrackLength = v ? 360 : 270;
  TrackArc = TrackArc32List().GetTrackArc(uint16_t(v ? Mark2Pos - 1 : Mark2Pos), uint16_t(TrackLength));
  int32_t* ts = TrackArc->TrackScale;
  // On outlines of more than 255 points the last index stops short of the start, as 255 * (n + 1)
  // / 256 stays below n.
  if (v && ts[255] != ts[0]) {
    // Close the ring: the values at the very end land on the start.
    const int32_t last = ts[255];
    for (int i = 255; i >= 0 && ts[i] == last; --i) ts[i] = ts[0];
  }
  TrackPos = ValueToPixels(fValue);
  Invalidate();
}

// 127 and 128 both count as the middle. A value from the upper half goes to 128 when the response
// table gives the same result for the two; otherwise 127 is taken.
void tRotary32::ResetToCentre() {
  const bool high = fValue >= 128;
  fValue = 127;
  if (high && fResponseLUT && (*fResponseLUT)[127] == (*fResponseLUT)[128]) fValue = 128;
}

// Movement right or up raises the value: from (10, 20) to (13, 15) is 3 + 5 = 8 steps. Change runs
// before ResetToCentre, while fValue still holds the moved value.
void tRotary32::Slide(int x, int y) {
  if (ControlType == ctRotary && TouchCount > 0) {
    if (MoveKnob((x - LastMousePos.X) + (LastMousePos.Y - y))) Change();
    if (fRelative) ResetToCentre();
  }
  LastMousePos = {x, y};
}

bool tRotary32::MoveKnob(int dv) {
  const int nv = std::clamp(fValue + dv, 0, 255);
  const bool changed = nv != fValue;
  fValue = nv;
  // The unclamped movement is added, so the dots of a relative knob keep turning when the value is
  // at its limit.
  TrackEndMark += dv;
  const int np = ValueToPixels(nv);
  // Neighbouring values can share one outline point; then the mark stays put and the redraw is
  // skipped. A relative knob turns by TrackEndMark, not by TrackPos, so it is redrawn regardless.
  if (np == TrackPos && !fRelative) return changed;
  if (IsVisible()) {
    TDirectDraw dd(this);
    if (dd.Ok()) {
      bool created = CreatedBackBuffer();
      EraseKnob(0);
      // MarkKnob draws from TrackPos, so the new point must be stored before it runs.
      TrackPos = np;
      MarkKnob();
      DestroyBackBuffer(created);
      dd.Drawn(BoundsRect());
    }
  }
  TrackPos = np;
  return changed;
}

void tRotary32::EraseKnob(int) {
  DrawBackground();
  DrawGlyph();
}

void tRotary32::DrawTrack(bool toBackBuffer, int, int) {
  // Ticks between the two radii at the scale marks; no screen asks for them.
  if (fTrackWidth <= 0 || toBackBuffer || !Canvas || !TrackArc) return;
  const int cx = Left() + fTrackLeft, cy = Top() + fTrackTop;
  const int r = std::max(1, int(TrackArc->Radius & 0x7FFF));
  Canvas->Pen.Color = fGradColour;
  Canvas->Pen.Width = 1;
  for (unsigned char p : fGradPositions) {
    tTrackPoint pt = UnpackTrackPoint(TrackArc->TrackScale[p]);
    Canvas->MoveTo(cx + pt.X * Grad1Pos / r, cy + pt.Y * Grad1Pos / r);
    Canvas->LineTo(cx + pt.X * Grad2Pos / r, cy + pt.Y * Grad2Pos / r);
  }
}

void tRotary32::MarkKnob() {
  if (!IsVisible() || !Canvas || fCurvedTrack || !TrackArc) return;
  const bool flashing = !fRelative && TouchCount > 0 && TouchedKnobs32().FlashState;
  const TColor colour = flashing ? FlashColour : MarkColour;
  const int cx = Left() + rKnob.Left + fKnobWidth / 2, cy = Top() + rKnob.Top + fKnobWidth / 2;
  if (fRelative) {
    // Eight dots that turn with the accumulated movement.
    int c = TrackEndMark % 32;
    // The remainder keeps the sign in C++, so a count of -5 becomes 27. With c from 0 to 31, c +
    // 32 * i stays within 0 to 255 and the dots sit an eighth of the scale apart.
    if (c < 0) c += 32;
    Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas->Brush.Color = colour;
    for (int i = 0; i < 8; ++i) {
      tTrackPoint pt = UnpackTrackPoint(TrackArc->TrackScale[c + 32 * i]);
      Canvas->FillRect(gfx::Bounds(cx + pt.X, cy + pt.Y, 1, 1));
    }
    return;
  }
  tTrackPoint pt = UnpackTrackPoint(TrackPos);
  Canvas->Pen.Color = colour;
  Canvas->Pen.Width = 1;
  Canvas->MoveTo(cx + pt.X, cy + pt.Y);
  Canvas->PixelLineTo(cx, cy);
}

void tRotary32::Paint() {
  if (!IsVisible() || !Canvas) return;
  tVSlider32::Paint();
  MarkKnob();
}

// A picture fits when its height equals the control's. ring and blob are set as a pair on success
// and left untouched otherwise.
bool tRotary32::FindKnobCapPictures(gfx::TBitmap32*& ring, gfx::TBitmap32*& blob) const {
  tBitmapRefList& tracks = RotaryTracks();
  tBitmapRefList& blobs = RotaryBlobs();
  for (int i = 0; i < tracks.Count() && i < blobs.Count(); ++i)
    if (tracks.Bitmap(i) && tracks.Bitmap(i)->Height() == Height() && blobs.Bitmap(i)) {
      ring = tracks.Bitmap(i);
      blob = blobs.Bitmap(i);
      return true;
    }
  return false;
}

void tRotary32::DrawGlyph() {
  if (!IsVisible() || !Canvas) return;
  gfx::TBitmap32 *ring = nullptr, *blob = nullptr;
  if (fCurvedTrack && fBackBuffer && !fBackBuffer->Empty() && FindKnobCapPictures(ring, blob)) {
    DrawCurvedTrack(*ring, *blob);
    return;
  }
  if (!fGlyphs || fGlyphs->Empty()) {
    const int l = Left() + rKnob.Left, t = Top() + rKnob.Top;
    Canvas->Draw(l, t, PlainKnob(rKnob.Width(), rKnob.Height()));
    // A knob a surface encoder turns (glyph 1 and up) wears a ring in its
    // gradient colour, as the knob-cap pictures light theirs.
    if (fGlyphIndex != 0) {
      Canvas->Pen.Color = fGradColour;
      Canvas->Pen.Width = 2;
      Canvas->Brush.Style = gfx::TBrushStyle::bsClear;
      Canvas->Ellipse({l + 1, t + 1, l + rKnob.Width() - 1, t + rKnob.Height() - 1});
      Canvas->Brush.Style = gfx::TBrushStyle::bsSolid;
      Canvas->Pen.Width = 1;
    }
    return;
  }
  tVSlider32::DrawGlyph();
}

namespace {
// Scratch pictures of the curved track, kept between paints so that
// turning a knob allocates nothing.
struct TCurvedScratch {
  gfx::TBitmap32 D, M, S;
};
TCurvedScratch& Scratch() {
  static auto* s = new TCurvedScratch;
  return *s;
}

// Frame f (w wide) of a strip, copied as it is into dst.
void CutFrame(gfx::TBitmap32& dst, const gfx::TBitmap32& strip, int f, int w, int h) {
  dst.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    gfx::TColor32* d = dst.ScanLine(y);
    for (int x = 0; x < w; ++x) d[x] = strip.PixelS(f * w + x, y);
  }
}
}  // namespace

void tRotary32::DrawCurvedTrack(gfx::TBitmap32& ring, gfx::TBitmap32& blob) {
  gfx::TBitmap32& bb = *fBackBuffer;
  const int w = bb.Width(), h = bb.Height();
  TCurvedScratch& sc = Scratch();
  gfx::TBitmap32 &D = sc.D, &M = sc.M, &S = sc.S;
  D.SetSize(w, h);
  D.DrawMode = gfx::TDrawMode::dmBlend;
  M.DrawMode = gfx::TDrawMode::dmBlend;
  const gfx::TColor32 lit = gfx::Color32(fGradColour), body = gfx::Color32(Color());
  // The mean of two channel values, darkened by a tenth: 200 and 100 give 150 * 0.9 = 135.
  auto half = [](int a, int b) { return std::clamp(int(std::lround((a + b) / 2.0 * 0.9)), 0, 255); };
  const gfx::TColor32 unlit = gfx::Color32(uint8_t(half(gfx::RedOf(lit), gfx::RedOf(body))),
                                           uint8_t(half(gfx::GreenOf(lit), gfx::GreenOf(body))),
                                           uint8_t(half(gfx::BlueOf(lit), gfx::BlueOf(body))));
  bb.Clear(body);
  // A strip at least three times as wide as high has a third frame, the shadow; frames count as
  // square here.
  if (ring.Width() >= 3 * ring.Height()) {
    D.Clear(0xFF000000u);
    CutFrame(M, ring, 2, w, h);
    gfx::IntensityToAlpha(D, M);
    bb.Draw(0, 0, D);  // the shadow
  }
  D.Clear(fGlyphIndex != 0 ? lit : unlit);
  CutFrame(M, ring, 1, w, h);
  gfx::IntensityToAlpha(D, M);
  bb.Draw(0, 0, D);  // the knob body
  if (fGlyphIndex != 0) D.Clear(unlit);
  CutFrame(M, ring, 0, w, h);  // the ring mask
  S.SetSize(blob.Width(), blob.Height());
  S.DrawMode = gfx::TDrawMode::dmBlend;
  S.Clear(lit);
  gfx::IntensityToAlpha(S, blob);
  static const std::vector<tTrackPoint> kNoPoints;
  const std::vector<tTrackPoint>& pts = TrackArc ? TrackArc->TrackPoints : kNoPoints;
  if (!pts.empty() && fValue > 0) {
    // A value above 0 asks for at least one blob, and 255 reaches the last point: with 61 points,
    // 128 gives 30.1, rounded to 30 blobs. Point 0 belongs to value 0 and is skipped.
    const int n = std::max(1, RoundEven(double(pts.size() - 1) * fValue / 255.0));
    for (int i = 1; i <= n && i < int(pts.size()); ++i)
      D.Draw(pts[size_t(i)].X + fTrackLeft - blob.Width() / 2, pts[size_t(i)].Y + fTrackTop - blob.Height() / 2, S);
  }
  // The mask is applied after the blobs are drawn, so that it also cuts off what they cover
  // outside the ring.
  gfx::IntensityToAlpha(D, M);
  bb.Draw(0, 0, D);
  Canvas->Draw(Left() + fGlyphPosition.X, Top() + fGlyphPosition.Y, bb);
}
