// Glyph strips drawn in code for the kit's tests and benchmarks.
#pragma once

#include "platform/gfx/Bitmap32.h"

namespace kittest {

// The colour of frame f of a test strip (row 0); row 1 is a darker twin.
gfx::TColor32 FrameColour(int frame, int row = 0);
// frames side by side, rows one under the other; each frame a flat colour
// with a light top-left edge.
gfx::TBitmap32* NewStrip(int frameWidth, int frameHeight, int frames, int rows = 1);
// A strip of discs on a transparent ground, blended when drawn.
gfx::TBitmap32* NewDiscStrip(int size, int frames);
// A picture for a bevel: a gradient with vertical stripes.
gfx::TBitmap32* NewPicture(int width, int height);

}  // namespace kittest
