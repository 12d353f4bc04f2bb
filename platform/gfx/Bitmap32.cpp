/*
 * Holds the pixels of 32-bit images and converts, fills, copies, blends, scales, loads and saves
 * them. Fills and blits clip their rectangles before touching a row, because row access itself
 * checks nothing. Unscaled blits share one clipping helper, and blending goes through a single
 * pixel function. Draw mode and master alpha are read from the source bitmap, not from the one
 * drawn on.
 */
#include "platform/gfx/Bitmap32.h"

#include <png.h>

#include <cstring>

namespace gfx {

// A negative value names a system colour by its low byte, which is mapped to a fixed palette here;
// an index without an entry becomes light grey.
TColor ColorToRGB(TColor c) {
  if (c < 0) {
    switch (c & 0xFF) {
      case 0x05: return 0xFFFFFF;            // window
      case 0x08: case 0x12: return 0x000000;  // window text, button text
      case 0x0F: return 0xF0F0F0;            // button face
      case 0x10: return 0xA0A0A0;            // button shadow
      case 0x14: return 0xFFFFFF;            // button highlight
      default: return 0xC0C0C0;
    }
  }
  return c & 0xFFFFFF;
}

// TColor keeps red in the lowest byte and blue in the third, the reverse of the pixel order, so
// 0x0000FF comes out as pure red.
TColor32 Color32(TColor c) {
  TColor rgb = ColorToRGB(c);
  return Color32(uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16));
}

TColor WinColor(TColor32 c) { return TColor(RedOf(c) | (GreenOf(c) << 8) | (BlueOf(c) << 16)); }

namespace {

// Divides by 255 without a division, rounding down. It is exact for the products used here, at
// most 255 * 255: 65025 gives 255 and 65024 gives 254.
inline unsigned Div255(unsigned v) { return (v + 1 + (v >> 8)) >> 8; }

// Cuts the copy to both bitmaps and moves src and the target point together. With dx = -3 and a
// source of columns 0 to 10, the target -3..7 is cut to 0..7, so src.Left becomes 3 and dx 0. On
// false nothing may be drawn, and src may already have been changed.
bool ClipBlit(int& dx, int& dy, TRect& src, const TRect& dstBounds, const TRect& srcBounds) {
  src = src.Intersect(srcBounds);
  // Shift the destination along with the clipped source edges.
  TRect dst = Bounds(dx, dy, src.Width(), src.Height());
  TRect cd = dst.Intersect(dstBounds);
  if (cd.IsEmpty() || src.IsEmpty()) return false;
  src.Left += cd.Left - dst.Left;
  src.Top += cd.Top - dst.Top;
  src.Right = src.Left + cd.Width();
  src.Bottom = src.Top + cd.Height();
  dx = cd.Left;
  dy = cd.Top;
  return true;
}

}  // namespace

// The two early returns keep fully transparent and fully covering pixels exact and skip the
// arithmetic. Otherwise a and na sum to 255, so no channel can exceed 255: red 255 at a = 128 over
// black gives 128, and over an opaque pixel the alpha stays 128 + 127 = 255.
TColor32 BlendPixel(TColor32 f, TColor32 b, unsigned fa) {
  unsigned a = Div255(AlphaOf(f) * fa);
  if (a == 0) return b;
  if (a == 255) return f;
  unsigned na = 255 - a;
  unsigned r = Div255(RedOf(f) * a + RedOf(b) * na);
  unsigned g = Div255(GreenOf(f) * a + GreenOf(b) * na);
  unsigned bl = Div255(BlueOf(f) * a + BlueOf(b) * na);
  unsigned ra = a + Div255(AlphaOf(b) * na);
  return (ra << 24) | (r << 16) | (g << 8) | bl;
}

void TBitmap32::SetSize(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  bits_.assign(size_t(width) * height, 0);
}

void TBitmap32::Assign(const TBitmap32& source) {
  if (&source == this) return;
  width_ = source.width_;
  height_ = source.height_;
  bits_ = source.bits_;
  DrawMode = source.DrawMode;
  MasterAlpha = source.MasterAlpha;
}

TColor32 TBitmap32::PixelS(int x, int y) const {
  return (x >= 0 && y >= 0 && x < width_ && y < height_) ? Pixel(x, y) : 0;
}

void TBitmap32::SetPixelS(int x, int y, TColor32 c) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) SetPixel(x, y, c);
}

void TBitmap32::Clear(TColor32 c) { std::fill(bits_.begin(), bits_.end(), c); }

void TBitmap32::FillRect(const TRect& r, TColor32 c) {
  TRect cr = r.Intersect(BoundsRect());
  if (cr.IsEmpty()) return;
  for (int y = cr.Top; y < cr.Bottom; ++y) std::fill_n(ScanLine(y) + cr.Left, cr.Width(), c);
}

void TBitmap32::FillRectBlend(const TRect& r, TColor32 c) {
  TRect cr = r.Intersect(BoundsRect());
  if (cr.IsEmpty()) return;
  for (int y = cr.Top; y < cr.Bottom; ++y) {
    TColor32* p = ScanLine(y) + cr.Left;
    // Coverage 255 leaves the colour's own alpha as the only weight.
    for (int x = 0; x < cr.Width(); ++x) p[x] = BlendPixel(c, p[x], 255);
  }
}

void TBitmap32::HorzLine(int x1, int y, int x2, TColor32 c) {
  // The ends may come in either order. FillRect excludes its right edge, hence the + 1: x1 = 2 and
  // x2 = 5 fill four pixels.
  if (x2 < x1) std::swap(x1, x2);
  FillRect({x1, y, x2 + 1, y + 1}, c);
}

void TBitmap32::VertLine(int x, int y1, int y2, TColor32 c) {
  if (y2 < y1) std::swap(y1, y2);
  FillRect({x, y1, x + 1, y2 + 1}, c);
}

void TBitmap32::FrameRect(const TRect& r, TColor32 c) {
  if (r.IsEmpty()) return;
  // Right and Bottom lie just outside the rectangle, so the last column and row are one less.
  // Corners are written twice, which does no harm because the fill replaces pixels.
  HorzLine(r.Left, r.Top, r.Right - 1, c);
  HorzLine(r.Left, r.Bottom - 1, r.Right - 1, c);
  VertLine(r.Left, r.Top, r.Bottom - 1, c);
  VertLine(r.Right - 1, r.Top, r.Bottom - 1, c);
}

void TBitmap32::Draw(int x, int y, const TRect& srcRect, const TBitmap32& source, const TRect* clip) {
  // A caller's clip can only narrow the area, never extend it past the bitmap.
  TRect dstBounds = clip ? clip->Intersect(BoundsRect()) : BoundsRect();
  TRect src = srcRect;
  if (!ClipBlit(x, y, src, dstBounds, source.BoundsRect())) return;
  const int w = src.Width();
  // Whole rows are copied, alpha included, and master alpha plays no part. As memcpy is used,
  // source and target rows must not overlap when a bitmap is drawn onto itself.
  if (source.DrawMode == TDrawMode::dmOpaque) {
    for (int row = 0; row < src.Height(); ++row)
      std::memcpy(ScanLine(y + row) + x, source.ScanLine(src.Top + row) + src.Left, size_t(w) * 4);
    return;
  }
  const unsigned ma = source.MasterAlpha;
  for (int row = 0; row < src.Height(); ++row) {
    const TColor32* s = source.ScanLine(src.Top + row) + src.Left;
    TColor32* d = ScanLine(y + row) + x;
    for (int i = 0; i < w; ++i) d[i] = BlendPixel(s[i], d[i], ma);
  }
}

void TBitmap32::CopyPixels(int x, int y, const TRect& srcRect, const TBitmap32& source, const TRect* clip) {
  TRect dstBounds = clip ? clip->Intersect(BoundsRect()) : BoundsRect();
  TRect src = srcRect;
  if (!ClipBlit(x, y, src, dstBounds, source.BoundsRect())) return;
  for (int row = 0; row < src.Height(); ++row)
    std::memcpy(ScanLine(y + row) + x, source.ScanLine(src.Top + row) + src.Left, size_t(src.Width()) * 4);
}

void TBitmap32::StretchDraw(const TRect& dstRect, const TRect& srcRect, const TBitmap32& source,
                            const TRect* clip) {
  if (dstRect.IsEmpty() || srcRect.IsEmpty()) return;
  TRect dstBounds = clip ? clip->Intersect(BoundsRect()) : BoundsRect();
  TRect d = dstRect.Intersect(dstBounds);
  if (d.IsEmpty()) return;
  const bool opaque = source.DrawMode == TDrawMode::dmOpaque;
  for (int y = d.Top; y < d.Bottom; ++y) {
    // The position is measured from the unclipped dstRect, so clipping hides part of the picture
    // without shifting or rescaling it. With a target 4 rows high and a source of 2, the fourth
    // row reads source row 3 * 2 / 4 = 1. The 64-bit product prevents overflow.
    int sy = srcRect.Top + int((int64_t(y - dstRect.Top) * srcRect.Height()) / dstRect.Height());
    TColor32* dp = ScanLine(y);
    for (int x = d.Left; x < d.Right; ++x) {
      int sx = srcRect.Left + int((int64_t(x - dstRect.Left) * srcRect.Width()) / dstRect.Width());
      // srcRect is not clipped, so samples outside the source read as 0: opaque mode writes them
      // as transparent black, blending leaves the target pixel alone.
      TColor32 s = source.PixelS(sx, sy);
      dp[x] = opaque ? s : BlendPixel(s, dp[x], source.MasterAlpha);
    }
  }
}

bool TBitmap32::LoadFromFile(const std::string& fileName) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, fileName.c_str())) return false;
  // BGRA bytes in memory are 0xAARRGGBB words on a little-endian machine.
  image.format = PNG_FORMAT_BGRA;
  // Decoding goes to a separate buffer, and the members change only once it has succeeded. Draw
  // mode and master alpha are kept.
  std::vector<TColor32> pixels(size_t(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width_ = int(image.width);
  height_ = int(image.height);
  bits_ = std::move(pixels);
  return true;
}

bool TBitmap32::SaveToFile(const std::string& fileName) const {
  if (Empty()) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width_);
  image.height = png_uint_32(height_);
  image.format = PNG_FORMAT_BGRA;
  // The stride of 0 tells libpng that rows are packed without gaps, as they are in bits_.
  return png_image_write_to_file(&image, fileName.c_str(), 0, bits_.data(), 0, nullptr) != 0;
}

void InvertRGB(TBitmap32& dst, const TBitmap32& src) {
  if (&dst != &src) dst.Assign(src);
  TColor32* p = dst.Bits();
  // The mask leaves alpha alone: 0xFF102030 becomes 0xFFEFDFCF.
  for (size_t i = 0, n = size_t(dst.Width()) * dst.Height(); i < n; ++i) p[i] ^= 0x00FFFFFF;
}

void IntensityToAlpha(TBitmap32& dst, const TBitmap32& src) {
  if (dst.Empty()) dst.SetSize(src.Width(), src.Height());
  // Only the top-left area common to both is changed.
  int w = std::min(dst.Width(), src.Width()), h = std::min(dst.Height(), src.Height());
  for (int y = 0; y < h; ++y) {
    const TColor32* s = src.ScanLine(y);
    TColor32* d = dst.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // The weights sum to 256, so white gives exactly 255 and the result always fits the alpha
      // byte.
      unsigned i = (RedOf(s[x]) * 61 + GreenOf(s[x]) * 174 + BlueOf(s[x]) * 21) >> 8;
      d[x] = (d[x] & 0x00FFFFFF) | (i << 24);
    }
  }
}

void AlphaToGrayscale(TBitmap32& dst, const TBitmap32& src) {
  if (&dst != &src) dst.SetSize(src.Width(), src.Height());
  for (int y = 0; y < src.Height(); ++y) {
    const TColor32* s = src.ScanLine(y);
    TColor32* d = dst.ScanLine(y);
    for (int x = 0; x < src.Width(); ++x) {
      // Alpha is read before the pixel is overwritten, so dst and src may be the same bitmap.
      uint8_t a = AlphaOf(s[x]);
      d[x] = Color32(a, a, a);
    }
  }
}

}  // namespace gfx
