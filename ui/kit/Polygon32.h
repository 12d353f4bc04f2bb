// The polygon object of the drawn controls and graphs: several contours of
// 16.16 fixed-point points that can be outlined, grown into thick shapes
// with mitred or bevelled corners, filled and stroked (antialiased) on
// 32-bit bitmaps; and one point of a quadratic Bezier curve. The geometry
// is ours; filling and stroking go to the drawing layer's rasteriser.
// A polygon belongs to whoever made it; the program uses them on the GUI
// thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

namespace gfx {
class TBitmap32;
}

// 16.16 fixed point: the integer value times 65536.
using TFixed = int32_t;
constexpr TFixed kFixedOne = 65536;
struct TFixedPoint {
  TFixed X = 0;
  TFixed Y = 0;
  bool operator==(const TFixedPoint&) const = default;
};
inline TFixedPoint FixedPoint(int x, int y) { return {x * kFixedOne, y * kFixedOne}; }
using TArrayOfFixedPoint = std::vector<TFixedPoint>;
using TArrayOfArrayOfFixedPoint = std::vector<TArrayOfFixedPoint>;

enum class TPolyFillMode32 : uint8_t { pfAlternate = 0, pfWinding = 1 };

// a × b / c over a 64-bit intermediate, halves rounded away from zero; -1
// when the result does not fit 32 bits (or c is 0).
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

class TPolygon32 {
public:
  // Closed, alternate, not antialiased, one empty contour.
  TPolygon32();
  TPolygon32(const TPolygon32&) = default;
  TPolygon32& operator=(const TPolygon32&) = default;

  bool Antialiased() const { return FAntialiased; }
  void SetAntialiased(bool v) { FAntialiased = v; }
  bool Closed() const { return FClosed; }
  void SetClosed(bool v) { FClosed = v; }
  TPolyFillMode32 FillMode() const { return FFillMode; }
  void SetFillMode(TPolyFillMode32 m) { FFillMode = m; }
  const TArrayOfArrayOfFixedPoint& Points() const { return FPoints; }
  // The unit normal of every point (built on first use after a change).
  const TArrayOfArrayOfFixedPoint& Normals();

  // Contours and points. Every change drops the normals.
  void NewLine();
  void Add(const TFixedPoint& p);
  void AddPoints(const TFixedPoint* first, int count);
  void Clear();
  void Offset(TFixed dx, TFixed dy);

  // New polygons with the same flags; the caller owns them.
  // Each contour of more than one point, there and back (closed polygons
  // give the two directions as two contours, open ones as one).
  TPolygon32 Outline();
  // Moved outwards by delta along the normals; corners are mitred unless
  // they turn too sharply for edgeSharpness (0 .. 0.99), then bevelled.
  TPolygon32 Grow(TFixed delta, float edgeSharpness);

  // Every contour together by the fill rule, antialiased.
  void DrawFill(gfx::TBitmap32& bitmap, gfx::TColor32 colour) const;
  // Every contour stroked one pixel wide with mitred joins.
  void DrawEdge(gfx::TBitmap32& bitmap, gfx::TColor32 colour) const;
  // Fills when fillColour carries alpha, then strokes when outlineColour does.
  void Draw(gfx::TBitmap32& bitmap, gfx::TColor32 outlineColour, gfx::TColor32 fillColour) const;

private:
  void BuildNormals();

  bool FAntialiased = false;
  bool FClosed = true;
  TPolyFillMode32 FFillMode = TPolyFillMode32::pfAlternate;
  TArrayOfArrayOfFixedPoint FNormals;
  bool FNormalsBuilt = false;
  TArrayOfArrayOfFixedPoint FPoints;
};

// (1 - t)² P0 + 2t(1 - t) P1 + t² P2, each coordinate rounded to the
// nearest integer (halves to even).
gfx::TPoint BezierPoint(const gfx::TPoint& p0, const gfx::TPoint& p1, const gfx::TPoint& p2, float t);
