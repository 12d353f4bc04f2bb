// A canvas of the class library's kind over a 32-bit bitmap: pen, brush and
// font in class-library colours (0x00BBGGRR), with an origin and a clip
// rectangle so that a container's canvas is a view on its form's surface.
#pragma once

#include <string>
#include <string_view>

#include "platform/gfx/Types.h"

namespace gfx {

class TBitmap32;

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4 };

class TFont {
public:
  std::string Name = "Arial";
  int Size = 8;  // points at 96 pixels per inch
  TColor Color = clWindowText;
  uint8_t Style = 0;  // TFontStyle bits

  // The character (em) height in pixels, as the class library's negative
  // font Height.
  int PixelSize() const;
  int Height() const { return -PixelSize(); }
  void SetHeight(int h);  // negative: em height; positive: cell height (approximated)
  void Assign(const TFont& o) { *this = o; }
  bool SameFace(const TFont& o) const { return Size == o.Size && Style == o.Style && Name == o.Name; }
};

enum class TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TSize {
  int cx = 0;
  int cy = 0;
};

// Font metrics in pixels; Height is the text height of the class library.
struct TFontMetrics {
  int Ascent = 0;
  int Descent = 0;
  int Height = 0;
};
TFontMetrics FontMetrics(const TFont& font);
int TextWidth(const TFont& font, std::string_view text);
// Text masks are kept per font and text; this empties that cache.
void ClearTextCache();
size_t TextCacheCount();

class TCanvas {
public:
  TCanvas() = default;
  // Canvas point (0, 0) is bitmap point origin; drawing stays inside clip
  // (bitmap coordinates).
  void SetTarget(TBitmap32* bitmap, TPoint origin, const TRect& clip);
  void SetTarget(TBitmap32* bitmap);
  TBitmap32* Bitmap() const { return bitmap_; }
  TPoint Origin() const { return origin_; }
  // The clip rectangle in canvas coordinates.
  TRect ClipRect() const { return clip_.Offset(-origin_.X, -origin_.Y); }
  // Narrows the clip (canvas coordinates) and returns the previous clip
  // (bitmap coordinates) for RestoreClip.
  TRect IntersectClip(const TRect& r);
  void RestoreClip(const TRect& bitmapClip) { clip_ = bitmapClip; }

  TPen Pen;
  TBrush Brush;
  TFont Font;

  void FillRect(const TRect& r);        // brush
  void FrameRect(const TRect& r);       // brush colour, one pixel
  void Rectangle(const TRect& r);       // pen frame, brush inside
  void FillRect32(const TRect& r, TColor32 c);  // a 32-bit colour, blended by its alpha
  void MoveTo(int x, int y) { pos_ = {x, y}; }
  void LineTo(int x, int y);            // end point excluded
  // A hard one-pixel line in the pen colour from the pen position, end
  // point excluded, as the class library draws it; allocates nothing.
  void PixelLineTo(int x, int y);
  TPoint PenPos() const { return pos_; }
  void Polygon(const TPoint* points, int count);
  // The ellipse inside r (right and bottom excluded): brush inside, pen
  // outline.
  void Ellipse(const TRect& r);
  void Polyline(const TPoint* points, int count);
  // Text cell top-left at (x, y); the brush fills the cell unless clear.
  void TextOut(int x, int y, std::string_view text);
  int TextWidth(std::string_view text) const;
  int TextHeight(std::string_view text) const;
  TSize TextExtent(std::string_view text) const;
  // Bitmap drawing with the source's draw mode.
  void Draw(int x, int y, const TBitmap32& source);
  void Draw(int x, int y, const TRect& srcRect, const TBitmap32& source);
  void StretchDraw(const TRect& dst, const TBitmap32& source);
  // The source's pixels as they are (no blending).
  void CopyPixels(int x, int y, const TRect& srcRect, const TBitmap32& source);

private:
  void PathMask(const TPoint* points, int count, bool closed, bool fill, TColor32 colour, int lineWidth);

  TBitmap32* bitmap_ = nullptr;
  TPoint origin_;
  TRect clip_;
  TPoint pos_;
};

// The class library's 3-D frame: Width nested frames, top and left edges in
// topColour, bottom and right in bottomColour, shrinking r by one pixel on
// every side per frame.
void Frame3D(TCanvas& canvas, TRect& r, TColor topColour, TColor bottomColour, int width);

}  // namespace gfx
