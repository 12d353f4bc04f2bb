/*
 * Keeps contours of fixed-point points and derives shapes from them. Points go into the last
 * contour; the edits here clear FNormalsBuilt, and Normals, Outline and Grow rebuild the normals
 * when that flag is down. A thick line comes from Outline followed by Grow: the path there and
 * back is pushed sideways into a ribbon. Drawing converts the contours to doubles for the gfx fill
 * and stroke calls.
 */
#include "ui/kit/Polygon32.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Polygons.h"

// The quotient is worked out on magnitudes and the sign put back afterwards: MulDiv(-5, 1, 2)
// takes (5 + 1) / 2 = 3 and returns -3, where plain division gives -2. A true quotient of -1 looks
// the same as a failure.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t p = int64_t(a) * b;
  // Round half away from zero: add half the divisor in the result's direction.
  bool negative = (p < 0) != (c < 0);
  int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -int64_t(c) : c;
  int64_t q = (ap + ac / 2) / ac;
  if (negative) q = -q;
  if (q > std::numeric_limits<int32_t>::max() || q < std::numeric_limits<int32_t>::min()) return -1;
  return int32_t(q);
}

// Add and AddPoints write to FPoints.back(), so a contour must exist from the start; Clear puts
// one back for the same reason.
TPolygon32::TPolygon32() { FPoints.emplace_back(); }

const TArrayOfArrayOfFixedPoint& TPolygon32::Normals() {
  if (!FNormalsBuilt) BuildNormals();
  return FNormals;
}

void TPolygon32::NewLine() {
  FPoints.emplace_back();
  FNormalsBuilt = false;
}

void TPolygon32::Add(const TFixedPoint& p) {
  FPoints.back().push_back(p);
  FNormalsBuilt = false;
}

// first must not point into the contour being extended, because the insertion can move its
// storage.
void TPolygon32::AddPoints(const TFixedPoint* first, int count) {
  if (count > 0) FPoints.back().insert(FPoints.back().end(), first, first + count);
  FNormalsBuilt = false;
}

void TPolygon32::Clear() {
  FPoints.clear();
  FNormals.clear();
  FNormalsBuilt = false;
  FPoints.emplace_back();
}

void TPolygon32::Offset(TFixed dx, TFixed dy) {
  for (auto& c : FPoints)
    for (auto& p : c) {
      p.X += dx;
      p.Y += dy;
    }
  FNormalsBuilt = false;
}

// Point i gets the normal of the segment from i to i + 1, its direction (ux, uy) turned into (uy,
// -ux). A segment running right gives (0, -65536), which is up when Y grows downwards, so a
// contour running clockwise on screen has normals that point outwards.
void TPolygon32::BuildNormals() {
  FNormals.assign(FPoints.size(), {});
  // Set before the loop so that the early returns below also count as built.
  FNormalsBuilt = true;
  for (size_t j = 0; j < FPoints.size(); ++j) {
    const TArrayOfFixedPoint& c = FPoints[j];
    const size_t n = c.size();
    // An empty or one-point contour ends the building: later contours
    // get no normals.
    if (n == 0) return;
    if (n == 1) {
      FNormals[j].assign(1, TFixedPoint{});
      return;
    }
    TArrayOfFixedPoint& out = FNormals[j];
    out.resize(n);
    double dx = 0, dy = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i + 1 < n) {
        dx = (c[i + 1].X - c[i].X) / 65536.0;
        dy = (c[i + 1].Y - c[i].Y) / 65536.0;
      } else if (FClosed) {
        dx = (c[0].X - c[i].X) / 65536.0;
        dy = (c[0].Y - c[i].Y) / 65536.0;
      }  // the last point of an open contour keeps the previous direction
      double ux = dx, uy = dy;
      // Coinciding neighbours have no direction; their normal stays zero instead of being divided
      // by a length of 0.
      if (ux != 0 || uy != 0) {
        double len = std::sqrt(ux * ux + uy * uy);
        ux /= len;
        uy /= len;
      }
      out[i] = {TFixed(std::lround(uy * 65536)), TFixed(std::lround(-ux * 65536))};
    }
  }
}

// An open path A, B, C becomes A, B, C, C, B, A. The doubled C makes a zero-length segment, where
// Grow crosses from one side to the other.
TPolygon32 TPolygon32::Outline() {
  if (!FNormalsBuilt) BuildNormals();
  TPolygon32 r;
  r.FAntialiased = FAntialiased;
  r.FClosed = FClosed;
  r.FFillMode = FFillMode;
  r.FPoints.clear();
  for (const TArrayOfFixedPoint& c : FPoints) {
    if (c.size() <= 1) continue;
    TArrayOfFixedPoint forward = c, back(c.rbegin(), c.rend());
    if (FClosed) {
      r.FPoints.push_back(std::move(forward));
      r.FPoints.push_back(std::move(back));
    } else {
      forward.insert(forward.end(), back.begin(), back.end());
      r.FPoints.push_back(std::move(forward));
    }
  }
  if (r.FPoints.empty()) r.FPoints.emplace_back();
  return r;
}

TPolygon32 TPolygon32::Grow(TFixed delta, float edgeSharpness) {
  if (!FNormalsBuilt) BuildNormals();
  edgeSharpness = std::clamp(edgeSharpness, 0.0f, 0.99f);
  // R below is about delta * (1 + cos of the turn). With delta 65536 and edgeSharpness 0.5 the
  // limit is 32768: a right angle has R = 65536 and is mitred, a turn past 120 degrees falls below
  // it and is bevelled.
  const int32_t limit = int32_t(std::nearbyint(double(delta) * (1.0 - double(edgeSharpness))));
  TPolygon32 r;
  r.FAntialiased = FAntialiased;
  r.FClosed = FClosed;
  r.FFillMode = FFillMode;
  // The corner arithmetic divides by delta, so 0 leaves here with the points copied.
  if (delta == 0) {
    r.FPoints = FPoints;
    return r;
  }
  r.FPoints.clear();
  auto scaled = [delta](const TFixedPoint& n) {
    return TFixedPoint{MulDiv(n.X, delta, 65536), MulDiv(n.Y, delta, 65536)};
  };
  for (size_t j = 0; j < FPoints.size(); ++j) {
    const TArrayOfFixedPoint& c = FPoints[j];
    // Contours that BuildNormals did not reach have no matching normals and are left out.
    if (c.size() <= 1 || FNormals[j].size() != c.size()) continue;
    const TArrayOfFixedPoint& nrm = FNormals[j];
    const size_t n = c.size();
    TArrayOfFixedPoint out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
      const TFixedPoint p = c[i];
      const TFixedPoint N = scaled(nrm[i]);
      if (!FClosed && i == 0) {
        out.push_back({p.X + N.X, p.Y + N.Y});
        continue;
      }
      const TFixedPoint M = scaled(nrm[i == 0 ? n - 1 : i - 1]);
      if (!FClosed && i == n - 1) {
        out.push_back({p.X + M.X, p.Y + M.Y});
        continue;
      }
      // S points along the mitre, and scaling it by delta / R puts the corner where the two moved
      // edges meet. For a right angle with M = (0, -d) and N = (d, 0), R is d and the offset is
      // (d, -d).
      const TFixedPoint S{M.X + N.X, M.Y + N.Y};
      const int32_t R = MulDiv(M.X, S.X, delta) + MulDiv(M.Y, S.Y, delta);
      if (R > limit) {
        out.push_back({p.X + MulDiv(S.X, delta, R), p.Y + MulDiv(S.Y, delta, R)});
      } else {
        out.push_back({p.X + M.X, p.Y + M.Y});
        out.push_back({p.X + N.X, p.Y + N.Y});
      }
    }
    r.FPoints.push_back(std::move(out));
  }
  if (r.FPoints.empty()) r.FPoints.emplace_back();
  return r;
}

namespace {

void ToContours(const TArrayOfArrayOfFixedPoint& points, std::vector<gfx::TContour>& out) {
  out.clear();
  out.reserve(points.size());
  for (const TArrayOfFixedPoint& c : points) {
    if (c.empty()) continue;
    gfx::TContour& d = out.emplace_back();
    d.reserve(c.size());
    for (const TFixedPoint& p : c) d.push_back({p.X / 65536.0, p.Y / 65536.0});
  }
}

}  // namespace

void TPolygon32::DrawFill(gfx::TBitmap32& bitmap, gfx::TColor32 colour) const {
  std::vector<gfx::TContour> contours;
  ToContours(FPoints, contours);
  if (contours.empty()) return;
  gfx::PolyPolygonFill(bitmap, contours, colour,
                       FFillMode == TPolyFillMode32::pfAlternate ? gfx::TPolyFillMode::pfAlternate
                                                                 : gfx::TPolyFillMode::pfWinding,
                       true);
}

void TPolygon32::DrawEdge(gfx::TBitmap32& bitmap, gfx::TColor32 colour) const {
  std::vector<gfx::TContour> contours;
  ToContours(FPoints, contours);
  if (contours.empty()) return;
  constexpr double kEdgeMiterLimit = 4;  // sharper corners are cut off
  gfx::PolyPolylineStroke(bitmap, contours, colour, 1.0, FClosed, true, nullptr, kEdgeMiterLimit);
}

// A colour above 0x00FFFFFF has a non-zero top byte, its alpha; 0x00FFFFFF itself draws nothing.
// The edge goes last so that it lies over the fill.
void TPolygon32::Draw(gfx::TBitmap32& bitmap, gfx::TColor32 outlineColour, gfx::TColor32 fillColour) const {
  if (fillColour > 0x00FFFFFFu) DrawFill(bitmap, fillColour);
  if (outlineColour > 0x00FFFFFFu) DrawEdge(bitmap, outlineColour);
}

gfx::TPoint BezierPoint(const gfx::TPoint& p0, const gfx::TPoint& p1, const gfx::TPoint& p2, float t) {
  const double u = 1.0 - double(t), tt = double(t);
  const double a = u * u, b = 2 * tt * u, c = tt * tt;
  return {int(std::nearbyint(a * p0.X + b * p1.X + c * p2.X)), int(std::nearbyint(a * p0.Y + b * p1.Y + c * p2.Y))};
}
