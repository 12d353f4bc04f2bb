// The 36 x 24 LCD key picture that the main window and the macro board
// panel each draw and send: the start drawing, our text pattern, and the
// mouse drawing in the picture's image. GUI thread only.
#pragma once

namespace gfx {
class TBitmap32;
}
namespace ui {
class TImage32;
}

namespace surfacetest {

// A white picture with a frame from (4, 4) to (32, 20) and its two
// diagonals.
void DrawLCDStartPicture(gfx::TBitmap32& picture);
// Our own text pattern ("LCD" over "TEST"), black on white.
void DrawLCDTextPicture(gfx::TBitmap32& picture);
void ClearLCDPicture(gfx::TBitmap32& picture);  // all white (dark keys)
void FillLCDPicture(gfx::TBitmap32& picture);   // all black (lit)
// Mouse drawing in the image: a press starts a stroke (left button black,
// any other white) and sets the pixel under the pointer; moves draw lines
// to each new point until the button is released. drawing (the form's
// stroke flag) must outlive the image. Repaints the image as it draws.
void AttachLCDDrawing(ui::TImage32* image, bool& drawing);

}  // namespace surfacetest
