// The drawn rotary knob and its track arcs. Every raw value 0..255 of a
// rotary has a point on a circle around the knob's centre; the points of
// one radius and angle are worked out once and kept for the whole run in
// the track-arc list, shared by every rotary (and by the ring meters that
// thicken an arc into ring polygons). A rotary shows its value as a
// pointer line, or as lit dots along a curved track stamped from the
// shared ring and blob pictures; a relative rotary is an endless encoder
// that reports movement and springs back to its centre. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/lib/KXList.h"
#include "platform/gfx/Bitmap32.h"
#include "ui/kit/Polygon32.h"
#include "ui/kit/Sliders32.h"

// A point of a track, relative to the arc's centre.
struct tTrackPoint {
  int16_t X = 0;
  int16_t Y = 0;
  bool operator==(const tTrackPoint&) const = default;
};

// Bit 15 of an arc's key: a ring that grows from the middle of the arc.
constexpr uint16_t kArcFromCentre = 0x8000;
constexpr uint16_t kTrackArcRecSize = 1038;

// One record of the track-arc list. The size and key words lead, as in
// every record of a data list.
struct tTrackArc32Rec {
  uint16_t RecSize = kTrackArcRecSize;
  uint16_t Radius = 0;  // the key; bit 15: ring from the centre
  uint16_t Angle = 0;   // degrees of arc
  // The point of each raw value, packed y × 65536 + x (x signed 16 bits).
  int32_t TrackScale[256] = {};
  std::vector<tTrackPoint> TrackPoints;   // curved tracks, built on demand
  std::vector<TPolygon32> RingPolygons;   // ring meters, built on demand
};
using pTrackArc32Rec = tTrackArc32Rec*;

// Packing of a track point: x is the sign-extended lower half; a negative
// x borrows one from the upper half.
constexpr int32_t PackTrackPoint(int x, int y) { return y * 65536 + x; }
constexpr tTrackPoint UnpackTrackPoint(int32_t packed) {
  int16_t x = int16_t(packed & 0xFFFF);
  return {x, int16_t((int64_t(packed) - x) / 65536)};
}

// The outline of an ellipse around (cx, cy), clockwise on screen from the
// bottom centre, one point per pixel step.
std::vector<tTrackPoint> EllipseOutline(int cx, int cy, int rx, int ry);

class tTrackArc32List : public tDataList {
public:
  tTrackArc32List();
  ~tTrackArc32List() override;
  // The arc of that key (radius with its bit 15) and angle, made on first
  // use.
  pTrackArc32Rec GetTrackArc(uint16_t aRadius, uint16_t trackLength);
  // The record at index, or none.
  pTrackArc32Rec TrackArc(int index) const;
  // The distinct points of a curved track, its ends trimmed and the values
  // spread over what is left.
  void BuildTrackPoints(pTrackArc32Rec arc);
  // The ring shapes of an arc: shape i shows the ring up to point i,
  // thickness pixels wide, moved by the radius plus anOffset plus one.
  void BuildRingPolygons(uint16_t aRadius, uint16_t trackLength, uint16_t anOffset, float thickness);
  void* LoadItem(tKXStream&) override;
  void StoreItem(tKXStream&, void*) override;

private:
  pTrackArc32Rec AddTrackArc(uint16_t aRadius, uint16_t trackLength);
};
tTrackArc32List& TrackArc32List();

// The shared pictures of curved rotaries: item i of the ring strips goes
// with item i of the dot stamps. Filled by the bitmaps form; held, never
// owned.
class tBitmapRefList : public tKXList {
public:
  tBitmapRefList(int32_t capacity, const std::string& description);
  gfx::TBitmap32* Bitmap(int i) const { return static_cast<gfx::TBitmap32*>(Items(i)); }
  void* LoadItem(tKXStream&) override;
  void StoreItem(tKXStream&, void*) override;
};
tBitmapRefList& RotaryTracks();
tBitmapRefList& RotaryBlobs();

class tRotary32 : public tVSlider32 {
public:
  explicit tRotary32(ui::TComponent* owner);

  bool Relative() const { return fRelative; }
  // Endless: a 360-degree arc one pixel in, closed into a ring.
  void SetRelative(bool v);
  bool CurvedTrack() const { return fCurvedTrack; }
  void SetCurvedTrack(bool v);
  // Value 127, or 128 when it was 128 or more and the response table is
  // flat between the two; no event, no repaint.
  void ResetToCentre();

  pTrackArc32Rec TrackArc = nullptr;
  // The glyph strip is a shared one (a knob cap, a named strip).
  bool SharesGlyph() const { return fGlyphs && !fGlyphs->Empty() && !GlyphOwned(); }

  void Resize() override;
  void Paint() override;
  void DrawGlyph() override;
  void ResizeGlyphs() override;
  void Slide(int x, int y) override;
  int ValueToPixels(int value) override;
  void EraseKnob(int d) override;
  void DrawTrack(bool toBackBuffer, int from, int to) override;
  void MarkKnob() override;
  bool MoveKnob(int dv) override;

protected:
  bool WholeControlBackground() const override { return true; }
  // The ring strip and blob of this height, or none.
  bool FindKnobCapPictures(gfx::TBitmap32*& ring, gfx::TBitmap32*& blob) const;
  void DrawCurvedTrack(gfx::TBitmap32& ring, gfx::TBitmap32& blob);

  bool fRelative = false;
  bool fCurvedTrack = false;
};
