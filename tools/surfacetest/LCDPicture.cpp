/*
 * Produces two-colour key pictures in a bitmap, from fixed lines, from rendered text or from the
 * mouse. The start and text pictures set the bitmap's size themselves, while clearing and filling
 * keep the size it has. Lines, both fixed and drawn by hand, go through PictureLine, which drops
 * points outside the picture.
 */
#include "tools/surfacetest/LCDPicture.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/gfx/Canvas.h"
#include "platform/ui/Forms.h"
#include "ui/kit/LCDbuttons.h"

namespace surfacetest {

namespace {
constexpr gfx::TColor32 kInk = 0xFF000000;    // lit
constexpr gfx::TColor32 kPaper = 0xFFFFFFFF;  // dark

// Takes one step per pixel along the longer axis, so the line has no gaps. From (4, 4) to (32, 20)
// there are 28 steps, and step 10 lands on (14, 9). A single point has 0 steps; the max keeps its
// division valid.
void PictureLine(gfx::TBitmap32& b, int x0, int y0, int x1, int y1, gfx::TColor32 colour) {
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= steps; ++i) {
    const int x = x0 + (x1 - x0) * i / std::max(1, steps), y = y0 + (y1 - y0) * i / std::max(1, steps);
    if (x >= 0 && y >= 0 && x < kLCDWidth && y < kLCDHeight) b.SetPixel(x, y, colour);
  }
}
}  // namespace

void DrawLCDStartPicture(gfx::TBitmap32& b) {
  b.SetSize(kLCDWidth, kLCDHeight);
  b.Clear(kPaper);
  PictureLine(b, 4, 4, 32, 4, kInk);
  PictureLine(b, 4, 20, 32, 20, kInk);
  PictureLine(b, 4, 4, 4, 20, kInk);
  PictureLine(b, 32, 4, 32, 20, kInk);
  PictureLine(b, 4, 4, 32, 20, kInk);
  PictureLine(b, 4, 19, 32, 3, kInk);
}

void DrawLCDTextPicture(gfx::TBitmap32& b) {
  b.SetSize(kLCDWidth, kLCDHeight);
  b.Clear(kPaper);
  {
    // The canvas goes out of scope before the loop below reads the pixels back.
    gfx::TCanvas c;
    c.SetTarget(&b);
    c.Font.Size = 7;
    c.Font.Color = gfx::clBlack;
    c.Brush.Style = gfx::TBrushStyle::bsClear;
    c.TextOut(1, 0, "LCD");
    c.TextOut(1, 11, "TEST");
  }
  // The keys are monochrome: anti-aliased edges go to one side or the other.
  for (int y = 0; y < kLCDHeight; ++y)
    for (int x = 0; x < kLCDWidth; ++x) b.SetPixel(x, y, (b.Pixel(x, y) & 0xFF) < 0x80 ? kInk : kPaper);
}

void ClearLCDPicture(gfx::TBitmap32& b) { b.Clear(kPaper); }

void FillLCDPicture(gfx::TBitmap32& b) { b.Clear(kInk); }

void AttachLCDDrawing(ui::TImage32* image, bool& drawing) {
  // The stroke's colour and last point live with the handlers.
  struct TStroke {
    gfx::TColor32 Colour = kInk;
    int X = 0, Y = 0;
  };
  // Shared, so that the press and move handlers work on one stroke even when the handlers are
  // copied.
  auto stroke = std::make_shared<TStroke>();
  bool* flag = &drawing;
  image->OnMouseDown = [image, stroke, flag](ui::TObject*, ui::TMouseButton button, ui::TShiftState, int x, int y) {
    *flag = true;
    stroke->Colour = button == ui::TMouseButton::mbLeft ? kInk : kPaper;
    stroke->X = x;
    stroke->Y = y;
    PictureLine(image->Bitmap, x, y, x, y, stroke->Colour);
    image->Invalidate();
  };
  image->OnMouseMove = [image, stroke, flag](ui::TObject*, ui::TShiftState, int x, int y) {
    if (!*flag) return;
    PictureLine(image->Bitmap, stroke->X, stroke->Y, x, y, stroke->Colour);
    stroke->X = x;
    stroke->Y = y;
    image->Invalidate();
  };
  image->OnMouseUp = [flag](ui::TObject*, ui::TMouseButton, ui::TShiftState, int, int) { *flag = false; };
}

}  // namespace surfacetest
