/*
 * Fills and strokes multi-contour paths on a 32-bit bitmap. Both public functions hand over to
 * RenderPath, which finds the path's bounds, cuts them to the clip and the bitmap, lets cairo draw
 * the coverage into a mask of that size, and blends the colour through it.
 */
#include "platform/gfx/Polygons.h"

#include <cairo.h>

#include <cmath>

#include "platform/gfx/Bitmap32.h"

namespace gfx {

namespace {

enum class TPathOp { Fill, Stroke };

// Cairo renders the coverage of the path into an 8-bit mask over the
// path's bounds; the mask is then blended in straight alpha.
void RenderPath(TBitmap32& dst, const std::vector<TContour>& contours, TColor32 colour, TPathOp op, TPolyFillMode mode,
                double width, bool closed, bool antialias, const TRect* clip, double miterLimit = 10) {
  // The bounds start inside out, so contours without any point leave minX above maxX and nothing
  // is drawn.
  double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
  for (const TContour& c : contours)
    for (const TFloatPoint& p : c) {
      minX = std::min(minX, p.X);
      minY = std::min(minY, p.Y);
      maxX = std::max(maxX, p.X);
      maxY = std::max(maxY, p.Y);
    }
  if (minX > maxX) return;
  // A stroke reaches half its width to either side of the path: width 3 gives a pad of 3.5.
  double pad = op == TPathOp::Stroke ? width / 2 + 2 : 1;
  TRect box{int(std::floor(minX - pad)), int(std::floor(minY - pad)), int(std::ceil(maxX + pad)) + 1,
            int(std::ceil(maxY + pad)) + 1};
  TRect limit = clip ? clip->Intersect(dst.BoundsRect()) : dst.BoundsRect();
  // Limits the mask to pixels that can change, and keeps the row access below inside the bitmap.
  box = box.Intersect(limit);
  if (box.IsEmpty()) return;
  const int w = box.Width(), h = box.Height();
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
  // Kept per thread to reuse its memory. The assign has to zero it, because cairo draws on top of
  // what is there.
  static thread_local std::vector<uint8_t> buf;
  buf.assign(size_t(stride) * h, 0);
  cairo_surface_t* s = cairo_image_surface_create_for_data(buf.data(), CAIRO_FORMAT_A8, w, h, stride);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, mode == TPolyFillMode::pfAlternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  for (const TContour& c : contours) {
    if (c.empty()) continue;
    cairo_move_to(cr, c[0].X - box.Left, c[0].Y - box.Top);
    for (size_t i = 1; i < c.size(); ++i) cairo_line_to(cr, c[i].X - box.Left, c[i].Y - box.Top);
    // Closing gives a stroke a proper join at its first point, where an open one has two ends.
    if (op == TPathOp::Fill || closed) cairo_close_path(cr);
  }
  if (op == TPathOp::Fill) {
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, miterLimit);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  // Cairo has to finish writing before the mask is read from buf.
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = &buf[size_t(y) * stride];
    TColor32* d = dst.ScanLine(box.Top + y) + box.Left;
    for (int x = 0; x < w; ++x)
      if (a[x]) d[x] = BlendPixel(colour, d[x], a[x]);
  }
}

}  // namespace

void PolyPolygonFill(TBitmap32& dst, const std::vector<TContour>& contours, TColor32 colour, TPolyFillMode mode,
                     bool antialias, const TRect* clip) {
  // All contours form one path, so under the alternate rule a contour inside another cuts a hole.
  // Width 0 has no effect on a fill.
  RenderPath(dst, contours, colour, TPathOp::Fill, mode, 0, true, antialias, clip);
}

void PolyPolylineStroke(TBitmap32& dst, const std::vector<TContour>& contours, TColor32 colour, double width,
                        bool closed, bool antialias, const TRect* clip, double miterLimit) {
  // The lower bound keeps a zero or negative width from making the line vanish. The fill rule is a
  // placeholder, as strokes don't use it.
  RenderPath(dst, contours, colour, TPathOp::Stroke, TPolyFillMode::pfWinding, std::max(width, 0.1), closed,
             antialias, clip, miterLimit);
}

}  // namespace gfx
