/*
 * Draws lines, shapes, text and bitmaps, given in canvas coordinates, onto a 32-bit bitmap.
 * Geometry is shifted by origin_ and limited to clip_; SetTarget sets both and has to come first,
 * because nothing is painted while bitmap_ is null. Plain rectangles go straight to the bitmap,
 * polygons and slanted or thick lines go through PathMask to the polygon functions, and text is
 * blended from alpha masks held in one process-wide cache. In that cache FaceOf turns a font into
 * an index, and Mask looks up the index together with the text.
 */
#include "platform/gfx/Canvas.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Polygons.h"

namespace gfx {

// Adding half the divisor rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11.
int TFont::PixelSize() const { return (Size * 96 + 36) / 72; }

// Size holds whole points, which are coarser than pixels, so a height may not come back exactly:
// -11 gives 8 points and 11 pixels again, but -10 also gives 8 points and so 11 pixels.
void TFont::SetHeight(int h) {
  int em = h < 0 ? -h : (h * 87 + 50) / 100;  // a cell is about 1.15 em
  Size = (em * 72 + 48) / 96;
}

namespace {

// One scaled font per face, size and style; the text masks of each font
// are cached by text, so that repainting a caption neither asks cairo nor
// allocates.
struct TFaceEntry {
  std::string Name;
  int PixelSize;
  uint8_t Style;
  cairo_scaled_font_t* Font;
  TFontMetrics Metrics;
};

struct TTextMask {
  int Width = 0;   // pixels
  int Height = 0;
  int Advance = 0;
  std::vector<uint8_t> Alpha;
};

// Blank column left of the text origin, so that a glyph reaching slightly left of it isn't cut
// off. Render draws with this offset and TextOut takes it off again.
constexpr int kMaskPadLeft = 1;
constexpr size_t kTextCacheLimit = 8192;

struct TTextKey {
  uint32_t Face;
  std::string Text;
};
// Lookup key that borrows the text, so a cache hit needs no std::string. It has to hash and
// compare exactly as TTextKey does, which is why both functors reduce the owning key to this view.
struct TTextKeyView {
  uint32_t Face;
  std::string_view Text;
};
struct TTextHash {
  using is_transparent = void;
  size_t operator()(const TTextKeyView& k) const {
    return std::hash<std::string_view>()(k.Text) * 31u + k.Face;
  }
  size_t operator()(const TTextKey& k) const { return (*this)(TTextKeyView{k.Face, k.Text}); }
};
struct TTextEq {
  using is_transparent = void;
  static TTextKeyView V(const TTextKey& k) { return {k.Face, k.Text}; }
  static TTextKeyView V(const TTextKeyView& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return V(a).Face == V(b).Face && V(a).Text == V(b).Text;
  }
};

class TTextCache {
public:
  ~TTextCache() = default;  // lives until the program ends

  // Returns the index of the font's entry, creating it at first use. Entries are appended and
  // never removed, so an index stays good for the whole run, while a reference from Face can
  // dangle once a later call appends. The colour plays no part: masks hold coverage, and the
  // colour comes in when they are blended.
  uint32_t FaceOf(const TFont& font) {
    int px = font.PixelSize();
    for (uint32_t i = 0; i < faces_.size(); ++i)
      if (faces_[i].PixelSize == px && faces_[i].Style == font.Style && faces_[i].Name == font.Name) return i;
    cairo_font_face_t* face = cairo_toy_font_face_create(
        font.Name.c_str(), (font.Style & fsItalic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        (font.Style & fsBold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // The font matrix carries the pixel size and the other matrix is the identity, so one cairo
    // unit is one pixel in the extents and in the masks.
    cairo_matrix_t fm, ctm;
    cairo_matrix_init_scale(&fm, px, px);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* opt = cairo_font_options_create();
    cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_SLIGHT);
    // Rounds the font's metrics to whole pixels, in keeping with the integer advances and heights
    // used here.
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
    cairo_scaled_font_t* sf = cairo_scaled_font_create(face, &fm, &ctm, opt);
    cairo_font_options_destroy(opt);
    // The scaled font holds its own reference to the face, so ours can be dropped. The scaled font
    // itself is kept in the entry.
    cairo_font_face_destroy(face);
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(sf, &fe);
    TFontMetrics m;
    // The 0.01 absorbs floating-point noise: an ascent of 12.004 stays 12 instead of costing an
    // extra row, while 12.3 still becomes 13.
    m.Ascent = int(std::ceil(fe.ascent - 0.01));
    m.Descent = int(std::ceil(fe.descent - 0.01));
    m.Height = m.Ascent + m.Descent;
    faces_.push_back({font.Name, px, font.Style, sf, m});
    return uint32_t(faces_.size() - 1);
  }

  const TFaceEntry& Face(uint32_t i) const { return faces_[i]; }

  // The returned reference survives later insertions, since unordered_map nodes don't move, but
  // not a clear, and a later call may clear. Use it before asking for another mask.
  const TTextMask& Mask(uint32_t face, std::string_view text) {
    auto it = masks_.find(TTextKeyView{face, text});
    if (it != masks_.end()) return it->second;
    // A full cache is emptied as a whole, with no record of which entries were used last. Captions
    // still on screen are rendered again at their next use.
    if (masks_.size() >= kTextCacheLimit) masks_.clear();
    TTextMask mask = Render(faces_[face], std::string(text));
    return masks_.emplace(TTextKey{face, std::string(text)}, std::move(mask)).first->second;
  }

  void Clear() { masks_.clear(); }
  size_t Count() const { return masks_.size(); }

private:
  // Draws the text once into an 8-bit coverage mask of the font's full height, with the baseline
  // at row Ascent.
  static TTextMask Render(const TFaceEntry& f, const std::string& text) {
    TTextMask m;
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(f.Font, text.c_str(), &te);
    m.Advance = int(std::lround(te.x_advance));
    int inkRight = int(std::ceil(te.x_bearing + te.width));
    // Ink can pass the advance, as with a slanted last letter, so the wider of the two counts.
    // With an advance of 30 and ink up to 31 the mask is 1 + 31 + 2 = 34 pixels wide.
    m.Width = kMaskPadLeft + std::max(m.Advance, inkRight) + 2;
    m.Height = f.Metrics.Height;
    if (text.empty() || m.Height <= 0) {
      // Zero width marks a mask without pixels; TextOut tests for it before blending.
      m.Width = 0;
      return m;
    }
    // Cairo sets its own row alignment, so the text is drawn into a padded buffer and then copied
    // row by row into Alpha, where the stride equals Width.
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, m.Width);
    std::vector<uint8_t> buf(size_t(stride) * m.Height, 0);
    cairo_surface_t* s = cairo_image_surface_create_for_data(buf.data(), CAIRO_FORMAT_A8, m.Width, m.Height, stride);
    cairo_t* cr = cairo_create(s);
    cairo_set_scaled_font(cr, f.Font);
    cairo_move_to(cr, kMaskPadLeft, f.Metrics.Ascent);
    cairo_show_text(cr, text.c_str());
    cairo_destroy(cr);
    // Pending drawing has to reach buf before it is read, and the surface has to be gone before
    // buf is freed.
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
    m.Alpha.resize(size_t(m.Width) * m.Height);
    for (int y = 0; y < m.Height; ++y) std::memcpy(&m.Alpha[size_t(y) * m.Width], &buf[size_t(y) * stride], m.Width);
    return m;
  }

  std::vector<TFaceEntry> faces_;
  std::unordered_map<TTextKey, TTextMask, TTextHash, TTextEq> masks_;
};

TTextCache& Cache() {
  static TTextCache* cache = new TTextCache;  // deliberately never freed
  return *cache;
}

void BlendCoverage(TBitmap32& dst, int x, int y, const uint8_t* alpha, int w, int h, int stride, TColor32 colour,
                   const TRect& clip) {
  // The bitmap's bounds are applied again because RestoreClip stores whatever rectangle it is
  // given. If nothing overlaps, the result has its edges crossed and the loops don't run.
  TRect r = Bounds(x, y, w, h).Intersect(clip).Intersect(dst.BoundsRect());
  for (int py = r.Top; py < r.Bottom; ++py) {
    // Shifted back by x so that a[px] can be indexed with the bitmap column. For x = 10, y = 5,
    // stride 20 and py = 7 this is alpha + 30, and a[10] is alpha[40], the start of the mask's
    // third row.
    const uint8_t* a = alpha + size_t(py - y) * stride - x;
    TColor32* d = dst.ScanLine(py);
    for (int px = r.Left; px < r.Right; ++px)
      if (a[px]) d[px] = BlendPixel(colour, d[px], a[px]);
  }
}

}  // namespace

TFontMetrics FontMetrics(const TFont& font) {
  TTextCache& c = Cache();
  return c.Face(c.FaceOf(font)).Metrics;
}

// Measuring renders and caches the mask as well, so a TextOut of the same text afterwards finds it
// ready.
int TextWidth(const TFont& font, std::string_view text) {
  if (text.empty()) return 0;
  TTextCache& c = Cache();
  return c.Mask(c.FaceOf(font), text).Advance;
}

// Drops the masks but keeps the faces, so face indices remain valid.
void ClearTextCache() { Cache().Clear(); }
size_t TextCacheCount() { return Cache().Count(); }

// Pen, brush, font and pen position carry over to the new target. A null bitmap leaves an empty
// clip.
void TCanvas::SetTarget(TBitmap32* bitmap, TPoint origin, const TRect& clip) {
  bitmap_ = bitmap;
  origin_ = origin;
  clip_ = bitmap ? clip.Intersect(bitmap->BoundsRect()) : TRect{};
}

void TCanvas::SetTarget(TBitmap32* bitmap) {
  SetTarget(bitmap, {0, 0}, bitmap ? bitmap->BoundsRect() : TRect{});
}

// The clip can only shrink here. Nested calls have to hand their results to RestoreClip in reverse
// order.
TRect TCanvas::IntersectClip(const TRect& r) {
  TRect old = clip_;
  clip_ = clip_.Intersect(r.Offset(origin_.X, origin_.Y));
  return old;
}

void TCanvas::FillRect(const TRect& r) {
  if (!bitmap_) return;
  bitmap_->FillRect(r.Offset(origin_.X, origin_.Y).Intersect(clip_), Color32(Brush.Color));
}

void TCanvas::FillRect32(const TRect& r, TColor32 c) {
  if (!bitmap_) return;
  bitmap_->FillRectBlend(r.Offset(origin_.X, origin_.Y).Intersect(clip_), c);
}

void TCanvas::FrameRect(const TRect& r) {
  if (!bitmap_ || r.IsEmpty()) return;
  TColor32 c = Color32(Brush.Color);
  TRect b = r.Offset(origin_.X, origin_.Y);
  // The strips share their corner pixels, which does no harm because the colour is opaque.
  bitmap_->FillRect(TRect{b.Left, b.Top, b.Right, b.Top + 1}.Intersect(clip_), c);
  bitmap_->FillRect(TRect{b.Left, b.Bottom - 1, b.Right, b.Bottom}.Intersect(clip_), c);
  bitmap_->FillRect(TRect{b.Left, b.Top, b.Left + 1, b.Bottom}.Intersect(clip_), c);
  bitmap_->FillRect(TRect{b.Right - 1, b.Top, b.Right, b.Bottom}.Intersect(clip_), c);
}

void TCanvas::Rectangle(const TRect& r) {
  if (!bitmap_ || r.IsEmpty()) return;
  if (Brush.Style == TBrushStyle::bsSolid)
    bitmap_->FillRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}.Offset(origin_.X, origin_.Y).Intersect(clip_),
                      Color32(Brush.Color));
  // FrameRect paints in the brush colour, so the pen colour is lent to the brush for the call. It
  // doesn't look at the brush style, so a clear brush still gets its frame.
  TBrush keep = Brush;
  Brush.Color = Pen.Color;
  FrameRect(r);
  Brush = keep;
}

void TCanvas::LineTo(int x, int y) {
  TPoint from = pos_;
  // The pen moves even without a bitmap, so positions don't depend on whether a target is set.
  pos_ = {x, y};
  if (!bitmap_) return;
  TColor32 c = Color32(Pen.Color);
  if (Pen.Width <= 1 && (from.X == x || from.Y == y)) {
    // Straight one-pixel lines are drawn exactly, without their end point.
    TRect r;
    // Going left or up, the rectangle moves by one pixel to keep the start and drop the end. From
    // 2 to 6 it covers 2 to 5, from 6 to 2 it covers 6 to 3; a line of no length paints nothing.
    if (from.Y == y)
      r = from.X <= x ? TRect{from.X, y, x, y + 1} : TRect{x + 1, y, from.X + 1, y + 1};
    else
      r = from.Y <= y ? TRect{x, from.Y, x + 1, y} : TRect{x, y + 1, x + 1, from.Y + 1};
    bitmap_->FillRect(r.Offset(origin_.X, origin_.Y).Intersect(clip_), c);
    return;
  }
  TPoint pts[2] = {from, {x, y}};
  PathMask(pts, 2, false, false, c, Pen.Width);
}

// Bresenham's algorithm for all directions, with dy kept negative so that one error term serves
// both axes. From (0, 0) to (3, 1) it sets (0, 0), (1, 0) and (2, 1).
void TCanvas::PixelLineTo(int x, int y) {
  TPoint from = pos_;
  pos_ = {x, y};
  if (!bitmap_) return;
  const TColor32 c = Color32(Pen.Color);
  int x0 = from.X, y0 = from.Y;
  const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  while (x0 != x || y0 != y) {
    const int px = x0 + origin_.X, py = y0 + origin_.Y;
    // Clipping pixel by pixel leaves the steps unchanged, so a partial repaint hits the same
    // pixels as a full one.
    if (clip_.Contains(px, py)) bitmap_->SetPixel(px, py, c);
    // Both tests need the error from before this step; a diagonal step passes both.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void TCanvas::Polygon(const TPoint* points, int count) {
  if (count < 2) return;
  // The fill goes first so that the outline covers its soft edge.
  if (Brush.Style == TBrushStyle::bsSolid) PathMask(points, count, true, true, Color32(Brush.Color), 0);
  PathMask(points, count, true, false, Color32(Pen.Color), Pen.Width);
}

void TCanvas::Ellipse(const TRect& r) {
  if (!bitmap_ || r.IsEmpty()) return;
  // Pixel edges: the outline's centre line runs half a pixel inside r.
  const double cx = r.Left + origin_.X + r.Width() / 2.0, cy = r.Top + origin_.Y + r.Height() / 2.0;
  // With a width of 10 the radius is 4.5, so a one-pixel pen covers 4 to 5 from the centre and
  // ends at the edge of r. A wider pen reaches beyond r.
  const double rx = r.Width() / 2.0 - 0.5, ry = r.Height() / 2.0 - 0.5;
  constexpr int kSteps = 72;
  std::vector<TContour> contours(1);
  contours[0].reserve(kSteps);
  // One vertex every 5 degrees. The first isn't repeated, since fill and stroke both close the
  // contour.
  for (int i = 0; i < kSteps; ++i) {
    double a = i * 2 * M_PI / kSteps;
    contours[0].push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  // Hard edges, as the class library draws them: an ellipse drawn again
  // over itself leaves the same pixels.
  if (Brush.Style == TBrushStyle::bsSolid)
    PolyPolygonFill(*bitmap_, contours, Color32(Brush.Color), TPolyFillMode::pfAlternate, false, &clip_);
  PolyPolylineStroke(*bitmap_, contours, Color32(Pen.Color), std::max(1, Pen.Width), true, false, &clip_);
}

void TCanvas::Polyline(const TPoint* points, int count) {
  if (count < 2) return;
  PathMask(points, count, false, false, Color32(Pen.Color), Pen.Width);
  pos_ = points[count - 1];
}

// Integer canvas points lie at pixel centres.
void TCanvas::PathMask(const TPoint* points, int count, bool closed, bool fill, TColor32 colour, int lineWidth) {
  if (!bitmap_) return;
  std::vector<TContour> contours(1);
  contours[0].reserve(size_t(count));
  // The half pixel puts a one-pixel line squarely on its row: y = 5 becomes 5.5, and the stroke
  // covers 5 to 6 instead of half of two rows.
  for (int i = 0; i < count; ++i)
    contours[0].push_back({points[i].X + origin_.X + 0.5, points[i].Y + origin_.Y + 0.5});
  if (fill)
    PolyPolygonFill(*bitmap_, contours, colour, TPolyFillMode::pfAlternate, true, &clip_);
  else
    PolyPolylineStroke(*bitmap_, contours, colour, std::max(1, lineWidth), closed, true, &clip_);
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  if (!bitmap_ || text.empty()) {
    pos_ = {x, y};
    return;
  }
  TTextCache& c = Cache();
  // The face comes first because finding it may add to the face list; the references taken below
  // then stay valid to the end.
  uint32_t face = c.FaceOf(Font);
  const TTextMask& m = c.Mask(face, text);
  const TFontMetrics& fm = c.Face(face).Metrics;
  // The background goes down before the glyphs. It spans the advance alone, so overhanging ink can
  // lie outside it.
  int bx = x + origin_.X, by = y + origin_.Y;
  if (Brush.Style == TBrushStyle::bsSolid)
    bitmap_->FillRect(Bounds(bx, by, m.Advance, fm.Height).Intersect(clip_), Color32(Brush.Color));
  if (m.Width > 0)
    BlendCoverage(*bitmap_, bx - kMaskPadLeft, by, m.Alpha.data(), m.Width, m.Height, m.Width, Color32(Font.Color),
                  clip_);
  if (Font.Style & fsUnderline)
    bitmap_->FillRect(Bounds(bx, by + fm.Ascent + 1, m.Advance, 1).Intersect(clip_), Color32(Font.Color));
  // Leaves the pen at the end of the text, so a following piece can start at PenPos.
  pos_ = {x + m.Advance, y};
}

int TCanvas::TextWidth(std::string_view text) const { return gfx::TextWidth(Font, text); }
int TCanvas::TextHeight(std::string_view) const { return FontMetrics(Font).Height; }
TSize TCanvas::TextExtent(std::string_view text) const { return {TextWidth(text), TextHeight(text)}; }

void TCanvas::Draw(int x, int y, const TBitmap32& source) { Draw(x, y, source.BoundsRect(), source); }

void TCanvas::Draw(int x, int y, const TRect& srcRect, const TBitmap32& source) {
  if (!bitmap_) return;
  // The clip is passed along and srcRect is left uncut, so the clipping is the bitmap's job.
  bitmap_->Draw(x + origin_.X, y + origin_.Y, srcRect, source, &clip_);
}

void TCanvas::CopyPixels(int x, int y, const TRect& srcRect, const TBitmap32& source) {
  if (!bitmap_) return;
  bitmap_->CopyPixels(x + origin_.X, y + origin_.Y, srcRect, source, &clip_);
}

void TCanvas::StretchDraw(const TRect& dst, const TBitmap32& source) {
  if (!bitmap_) return;
  bitmap_->StretchDraw(dst.Offset(origin_.X, origin_.Y), source.BoundsRect(), source, &clip_);
}

void Frame3D(TCanvas& canvas, TRect& r, TColor topColour, TColor bottomColour, int width) {
  // The caller's brush is borrowed for the edges and put back whole at the end.
  TBrush keep = canvas.Brush;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  for (int i = 0; i < width && !r.IsEmpty(); ++i) {
    canvas.Brush.Color = topColour;
    // The top and left strips stop one pixel short, leaving the top-right and bottom-left corners
    // to bottomColour.
    canvas.FillRect({r.Left, r.Top, r.Right - 1, r.Top + 1});
    canvas.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom - 1});
    canvas.Brush.Color = bottomColour;
    canvas.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom});
    canvas.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom});
    // The caller's r ends up as the space inside the frame: {0, 0, 10, 10} with width 2 becomes
    // {2, 2, 8, 8}. The loop stops early once r is used up.
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  }
  canvas.Brush = keep;
}

}  // namespace gfx
