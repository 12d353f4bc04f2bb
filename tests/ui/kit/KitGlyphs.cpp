/*
 * Draws the test bitmaps in code and returns them from new, so the caller has to delete them.
 * NewStrip fills its cells from FrameColour, which lets a test ask the same function which colour
 * a drawn frame must show. The disc strip is set to blend, while the others keep the default draw
 * mode.
 */
#include "KitGlyphs.h"

#include <cmath>

#include "platform/gfx/Canvas.h"

namespace kittest {

gfx::TColor32 FrameColour(int frame, int row) {
  static const gfx::TColor32 colours[] = {gfx::Color32(70, 70, 80), gfx::Color32(40, 170, 60),
                                          gfx::Color32(230, 160, 20), gfx::Color32(150, 150, 150),
                                          gfx::Color32(160, 40, 40), gfx::Color32(40, 90, 200)};
  // The six colours repeat from frame 6 on; rows other than 0 halve each channel, so frame 1 goes
  // from (40, 170, 60) to (20, 85, 30).
  gfx::TColor32 c = colours[frame % 6];
  if (row == 0) return c;
  return gfx::Color32(gfx::RedOf(c) / 2, gfx::GreenOf(c) / 2, gfx::BlueOf(c) / 2);
}

gfx::TBitmap32* NewStrip(int w, int h, int frames, int rows) {
  auto* b = new gfx::TBitmap32(w * frames, h * rows);
  for (int r = 0; r < rows; ++r)
    for (int f = 0; f < frames; ++f) {
      gfx::TRect cell = gfx::Bounds(f * w, r * h, w, h);
      b->FillRect(cell, FrameColour(f, r));
      b->HorzLine(cell.Left, cell.Top, cell.Right - 1, gfx::Color32(235, 235, 235));
      b->VertLine(cell.Left, cell.Top, cell.Bottom - 1, gfx::Color32(235, 235, 235));
    }
  return b;
}

gfx::TBitmap32* NewDiscStrip(int size, int frames) {
  auto* b = new gfx::TBitmap32(size * frames, size);
  b->Clear(0);
  gfx::TCanvas c;
  c.SetTarget(b);
  for (int f = 0; f < frames; ++f) {
    gfx::TPoint pts[32];
    double r = size / 2.0 - 2, cx = f * size + size / 2.0 - 0.5, cy = size / 2.0 - 0.5;
    for (int i = 0; i < 32; ++i)
      pts[i] = {int(std::lround(cx + r * std::cos(i * M_PI / 16))), int(std::lround(cy + r * std::sin(i * M_PI / 16)))};
    c.Brush.Color = f == 0 ? 0x505050 : 0x30C0F0;
    c.Pen.Color = 0xE0E0E0;
    c.Polygon(pts, 32);
  }
  b->DrawMode = gfx::TDrawMode::dmBlend;
  return b;
}

gfx::TBitmap32* NewPicture(int w, int h) {
  auto* b = new gfx::TBitmap32(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Runs from 40 on the top row to 160 on the bottom row; the max keeps a picture one row high
      // from dividing by zero.
      uint8_t v = uint8_t(40 + 120 * y / std::max(1, h - 1));
      bool stripe = (x % 40) < 2;
      b->SetPixel(x, y, stripe ? gfx::Color32(200, 200, 90) : gfx::Color32(v / 3, v / 2, v));
    }
  return b;
}

}  // namespace kittest
