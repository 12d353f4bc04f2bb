// Filling of polygons with several contours on 32-bit bitmaps, anti-aliased
// or not, with the alternate (even-odd) or winding rule; the base of the
// canvas's polygons and lines and of the kit's polygon shapes.
#pragma once

#include <vector>

#include "platform/gfx/Types.h"

namespace gfx {

class TBitmap32;

struct TFloatPoint {
  double X = 0;
  double Y = 0;
};
using TContour = std::vector<TFloatPoint>;

enum class TPolyFillMode { pfAlternate, pfWinding };

// Pixel (x, y) covers the square from (x, y) to (x + 1, y + 1). The colour
// is blended by its alpha times the coverage, inside clip (when given).
void PolyPolygonFill(TBitmap32& dst, const std::vector<TContour>& contours, TColor32 colour, TPolyFillMode mode,
                     bool antialias, const TRect* clip = nullptr);
// Strokes the contours as lines of the given width (closed when asked),
// mitred joins up to the mitre limit, butt ends.
void PolyPolylineStroke(TBitmap32& dst, const std::vector<TContour>& contours, TColor32 colour, double width,
                        bool closed, bool antialias, const TRect* clip = nullptr, double miterLimit = 10);

}  // namespace gfx
