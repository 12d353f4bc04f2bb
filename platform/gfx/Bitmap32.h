// The 32-bit bitmap the drawn controls paint through: 0xAARRGGBB pixels with
// straight alpha, drawn onto other bitmaps either opaque or blended with the
// pixel alpha scaled by a master alpha.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/Types.h"

namespace gfx {

enum class TDrawMode { dmOpaque, dmBlend };

class TBitmap32 {
public:
  TBitmap32() = default;
  TBitmap32(int width, int height) { SetSize(width, height); }
  virtual ~TBitmap32() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }
  TRect BoundsRect() const { return {0, 0, width_, height_}; }

  // New pixels are transparent black; existing ones are not kept. Resizing
  // to the same size keeps the pixels and never allocates.
  void SetSize(int width, int height);
  // Copies size, pixels, draw mode and master alpha.
  void Assign(const TBitmap32& source);

  TColor32* Bits() { return bits_.data(); }
  const TColor32* Bits() const { return bits_.data(); }
  TColor32* ScanLine(int y) { return bits_.data() + size_t(y) * width_; }
  const TColor32* ScanLine(int y) const { return bits_.data() + size_t(y) * width_; }
  TColor32 Pixel(int x, int y) const { return bits_[size_t(y) * width_ + x]; }
  void SetPixel(int x, int y, TColor32 c) { bits_[size_t(y) * width_ + x] = c; }
  // Out-of-range reads give 0, writes are dropped.
  TColor32 PixelS(int x, int y) const;
  void SetPixelS(int x, int y, TColor32 c);

  TDrawMode DrawMode = TDrawMode::dmOpaque;
  uint8_t MasterAlpha = 0xFF;

  void Clear(TColor32 c);
  // Plain fills replace pixels; the blend fills mix by the colour's alpha.
  void FillRect(const TRect& r, TColor32 c);
  void FillRectBlend(const TRect& r, TColor32 c);
  void FrameRect(const TRect& r, TColor32 c);
  void HorzLine(int x1, int y, int x2, TColor32 c);  // x2 included
  void VertLine(int x, int y1, int y2, TColor32 c);  // y2 included

  // Draws srcRect of source with its top-left at (x, y), using the source's
  // draw mode and master alpha, clipped to this bitmap and to clip (when
  // given, in this bitmap's coordinates).
  void Draw(int x, int y, const TRect& srcRect, const TBitmap32& source, const TRect* clip = nullptr);
  void Draw(int x, int y, const TBitmap32& source) { Draw(x, y, source.BoundsRect(), source); }
  // As Draw, but the pixels are copied as they are, whatever the source's
  // draw mode.
  void CopyPixels(int x, int y, const TRect& srcRect, const TBitmap32& source, const TRect* clip = nullptr);
  // Nearest-neighbour resampling of srcRect into dstRect.
  void StretchDraw(const TRect& dstRect, const TRect& srcRect, const TBitmap32& source,
                   const TRect* clip = nullptr);

  // PNG files; false (and the bitmap unchanged) when the file cannot be
  // read or written.
  bool LoadFromFile(const std::string& fileName);
  bool SaveToFile(const std::string& fileName) const;

  bool operator==(const TBitmap32& o) const {
    return width_ == o.width_ && height_ == o.height_ && bits_ == o.bits_;
  }

private:
  int width_ = 0;
  int height_ = 0;
  std::vector<TColor32> bits_;
};

// One pixel of F over B with the coverage fa (0..255) applied to F's alpha.
TColor32 BlendPixel(TColor32 f, TColor32 b, unsigned fa);

// The filters the screens use on glyphs and masks.
void InvertRGB(TBitmap32& dst, const TBitmap32& src);
// Alpha of dst becomes the intensity of src ((61 R + 174 G + 21 B) / 256);
// dst's colours are kept. Sizes must match (dst is sized to src if empty).
void IntensityToAlpha(TBitmap32& dst, const TBitmap32& src);
// dst becomes an opaque grey picture of src's alpha.
void AlphaToGrayscale(TBitmap32& dst, const TBitmap32& src);

}  // namespace gfx
