/*
 * Checks the software drawing layer pixel by pixel: colour conversion, bitmap copies, blends,
 * scaling, filters and PNG files, then the canvas on top of a bitmap, then polygon fills and
 * strokes. The tests share no state: each one that draws makes its own small bitmap, usually
 * clears it to a known colour, draws, and reads single pixels on both sides of an expected edge. A
 * canvas has no pixels of its own, so SetTarget must come before drawing. Where rounding or
 * anti-aliasing is involved, the checks allow a tolerance or count pixels.
 */
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Polygons.h"
#include "support/TempDir.h"

using namespace gfx;

TEST(Bitmap32, ClassLibraryColoursBecomeOpaqueArgb) {
  // A TColor holds blue in the high byte and red in the low one: 0x332211 is red 0x11, green 0x22,
  // blue 0x33, so the bytes swap ends and alpha becomes FF.
  EXPECT_EQ(Color32(TColor(0x00332211)), 0xFF112233u);
  // The way back drops the alpha, here 0x80, since a TColor has no place for it.
  EXPECT_EQ(WinColor(0x80112233u), TColor(0x332211));
  EXPECT_EQ(Color32(clBtnFace), 0xFFF0F0F0u);
}

TEST(Bitmap32, OpaqueDrawCopiesAndBlendDrawMixesByAlphaAndMasterAlpha) {
  TBitmap32 dst(4, 1), src(4, 1);
  dst.Clear(Color32(0, 0, 0));
  src.Clear(Color32(255, 255, 255, 128));
  dst.Draw(0, 0, src);
  EXPECT_EQ(dst.Pixel(0, 0), Color32(255, 255, 255, 128)) << "opaque mode copies alpha too";

  dst.Clear(Color32(0, 0, 0));
  src.DrawMode = TDrawMode::dmBlend;
  dst.Draw(0, 0, src);
  // White at alpha 128 over black gives 255 * 128 / 255 = 128; the tolerance of 1 leaves room for
  // rounding. The target stays opaque.
  EXPECT_NEAR(RedOf(dst.Pixel(1, 0)), 128, 1);
  EXPECT_EQ(AlphaOf(dst.Pixel(1, 0)), 255);

  dst.Clear(Color32(0, 0, 0));
  src.MasterAlpha = 128;
  dst.Draw(0, 0, src);
  // The two alphas multiply: 128 * 128 / 255 is about 64, so the white comes out half as strong as
  // before.
  EXPECT_NEAR(RedOf(dst.Pixel(2, 0)), 64, 1);
}

TEST(Bitmap32, DrawClipsAtEveryEdgeAndToTheClipRect) {
  TBitmap32 dst(10, 10), src(6, 6);
  dst.Clear(0xFF000000);
  src.Clear(0xFFFFFFFF);
  dst.Draw(-3, -3, src);  // lands on 0..2
  EXPECT_EQ(dst.Pixel(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(dst.Pixel(3, 3), 0xFF000000u);
  // Of the six columns and rows only 8 and 9 lie on the bitmap; the rest must be cut off, not
  // written past its end.
  dst.Draw(8, 8, src);
  EXPECT_EQ(dst.Pixel(9, 9), 0xFFFFFFFFu);
  // Right and bottom are exclusive: pixels 4 and 5 are painted, while 3 and 6 keep the black.
  TRect clip{4, 4, 6, 6};
  dst.Clear(0xFF000000);
  dst.Draw(0, 0, src.BoundsRect(), src, &clip);
  EXPECT_EQ(dst.Pixel(3, 3), 0xFF000000u);
  EXPECT_EQ(dst.Pixel(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(dst.Pixel(6, 6), 0xFF000000u);
}

TEST(Bitmap32, SetSizeToTheSameSizeKeepsThePixels) {
  TBitmap32 b(3, 3);
  b.Clear(0xFF123456);
  b.SetSize(3, 3);
  EXPECT_EQ(b.Pixel(1, 1), 0xFF123456u);
  // A real change of size drops the old content: the pixel reads 0, not the colour it had.
  b.SetSize(2, 2);
  EXPECT_EQ(b.Pixel(1, 1), 0u);
}

TEST(Bitmap32, StretchDrawScalesNearestNeighbour) {
  TBitmap32 src(2, 1), dst(4, 2);
  src.SetPixel(0, 0, 0xFFFF0000);
  src.SetPixel(1, 0, 0xFF0000FF);
  dst.StretchDraw(dst.BoundsRect(), src.BoundsRect(), src);
  // Each source pixel covers a 2 by 2 block: columns 0 and 1 are red, 2 and 3 blue, with no mixed
  // colour at the seam.
  EXPECT_EQ(dst.Pixel(1, 1), 0xFFFF0000u);
  EXPECT_EQ(dst.Pixel(2, 0), 0xFF0000FFu);
}

TEST(Bitmap32, FiltersUseTheDocumentedWeights) {
  TBitmap32 src(3, 1), dst(3, 1);
  src.SetPixel(0, 0, Color32(255, 0, 0));
  src.SetPixel(1, 0, Color32(0, 255, 0));
  src.SetPixel(2, 0, Color32(0, 0, 255));
  dst.Clear(Color32(10, 20, 30));
  IntensityToAlpha(dst, src);
  // The weights 61, 174 and 21 add up to 256, so white would keep nearly full alpha. The division
  // cuts off: full red gives 60, green 173, blue 20.
  EXPECT_EQ(AlphaOf(dst.Pixel(0, 0)), 255 * 61 / 256);
  EXPECT_EQ(AlphaOf(dst.Pixel(1, 0)), 255 * 174 / 256);
  EXPECT_EQ(AlphaOf(dst.Pixel(2, 0)), 255 * 21 / 256);
  EXPECT_EQ(dst.Pixel(0, 0) & 0xFFFFFF, Color32(10, 20, 30) & 0xFFFFFF) << "colours stay";

  TBitmap32 grey;
  AlphaToGrayscale(grey, dst);
  // The 173 is the alpha the green pixel got above, so this check depends on the filter before it.
  // The target starts without a size and gets one from the source.
  EXPECT_EQ(grey.Pixel(1, 0), Color32(173, 173, 173));

  TBitmap32 inv;
  InvertRGB(inv, src);
  EXPECT_EQ(inv.Pixel(0, 0), Color32(0, 255, 255));
}

TEST(Bitmap32, PngRoundTripKeepsStraightAlpha) {
  testsupport::TempDir dir;
  TBitmap32 b(5, 3);
  // Alpha runs from 40 to 200, so each pixel is translucent. Colours multiplied by alpha on the
  // way would lose low bits and fail the exact comparison below.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) b.SetPixel(x, y, Color32(uint8_t(x * 50), uint8_t(y * 80), 7, uint8_t(40 + x * 40)));
  ASSERT_TRUE(b.SaveToFile(dir.file("a.png")));
  TBitmap32 c;
  ASSERT_TRUE(c.LoadFromFile(dir.file("a.png")));
  EXPECT_TRUE(b == c);
  EXPECT_FALSE(c.LoadFromFile(dir.file("missing.png")));
  EXPECT_EQ(c.Width(), 5) << "a failed load leaves the bitmap alone";
}

TEST(Canvas, DrawsInCanvasCoordinatesInsideTheClip) {
  TBitmap32 b(20, 20);
  b.Clear(0xFF000000);
  TCanvas c;
  // The clip is given in bitmap coordinates, while drawing counts from the origin at 5,5. The fill
  // below therefore reaches from bitmap 0 to 25 and is cut to 5..14, and ClipRect reports the same
  // clip less the origin, 0 to 10.
  c.SetTarget(&b, {5, 5}, {5, 5, 15, 15});
  c.Brush.Color = clRed;
  c.FillRect({-5, -5, 20, 20});
  EXPECT_EQ(b.Pixel(4, 4), 0xFF000000u);
  EXPECT_EQ(b.Pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(b.Pixel(14, 14), 0xFFFF0000u);
  EXPECT_EQ(b.Pixel(15, 15), 0xFF000000u);
  EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 10, 10}));
}

TEST(Canvas, Frame3DDrawsNestedFramesAndShrinksTheRect) {
  TBitmap32 b(6, 6);
  b.Clear(0xFF808080);
  TCanvas c;
  c.SetTarget(&b);
  TRect r{0, 0, 6, 6};
  // Width 2 means two frames one pixel wide, the second inside the first. The first colour takes
  // the top and left edges, the second the bottom and right ones; the rect loses 2 on each side.
  Frame3D(c, r, clBlack, clWhite, 2);
  EXPECT_EQ(r, (TRect{2, 2, 4, 4}));
  EXPECT_EQ(b.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(b.Pixel(1, 3), 0xFF000000u);
  EXPECT_EQ(b.Pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(b.Pixel(4, 2), 0xFFFFFFFFu);
  EXPECT_EQ(b.Pixel(5, 0), 0xFFFFFFFFu) << "top-right corner belongs to the bottom-right edges";
  EXPECT_EQ(b.Pixel(2, 2), 0xFF808080u);
}

TEST(Canvas, LineToLeavesOutTheEndPoint) {
  TBitmap32 b(5, 5);
  TCanvas c;
  c.SetTarget(&b);
  c.Pen.Color = clWhite;
  c.MoveTo(0, 2);
  c.LineTo(4, 2);
  EXPECT_EQ(b.Pixel(3, 2), 0xFFFFFFFFu);
  EXPECT_EQ(b.Pixel(4, 2), 0u);
}

TEST(Canvas, ArialTextHasClassLibraryMetricsAndAntiAliasedPixels) {
  TFont f;
  f.Name = "Arial";
  f.Size = 8;
  TFontMetrics m = FontMetrics(f);
  // At 96 dots per inch, 8 points are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
  EXPECT_EQ(f.PixelSize(), 11);
  EXPECT_EQ(m.Height, 13) << "a metric-compatible face gives Arial's cell height";
  int w = TextWidth(f, "Mute");
  EXPECT_GE(w, 20);
  EXPECT_LE(w, 30);
  EXPECT_EQ(TextWidth(f, ""), 0);

  TBitmap32 b(40, 16);
  b.Clear(0xFFFFFFFF);
  TCanvas c;
  c.SetTarget(&b);
  c.Font = f;
  c.Font.Color = clBlack;
  // With a clear brush the text paints no box behind itself, so the white background stays and the
  // counts below see glyph pixels alone.
  c.Brush.Style = TBrushStyle::bsClear;
  c.TextOut(2, 1, "Mute");
  int dark = 0, grey = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 40; ++x) {
      // White background falls in neither group: below 64 counts as the body of a stroke, 64 to
      // 223 as a soft edge.
      uint8_t r = RedOf(b.Pixel(x, y));
      dark += r < 64;
      grey += r >= 64 && r < 224;
    }
  EXPECT_GT(dark, 20);
  EXPECT_GT(grey, 5) << "edges are anti-aliased";
  EXPECT_EQ(b.Pixel(39, 15), 0xFFFFFFFFu);
}

TEST(Canvas, PolygonFillsInsideWithSoftEdges) {
  TBitmap32 b(20, 20);
  b.Clear(0xFF000000);
  TCanvas c;
  c.SetTarget(&b);
  c.Brush.Color = clWhite;
  c.Pen.Color = clWhite;
  // The long side runs along x + y = 19: pixel 5,5 lies well inside it and 16,16 well outside, so
  // neither depends on how the edge is softened.
  TPoint tri[3] = {{2, 2}, {17, 2}, {2, 17}};
  c.Polygon(tri, 3);
  EXPECT_EQ(b.Pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(b.Pixel(16, 16), 0xFF000000u);
  bool partial = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      uint8_t r = RedOf(b.Pixel(x, y));
      partial |= r > 10 && r < 245;
    }
  EXPECT_TRUE(partial) << "the diagonal edge is anti-aliased";
}

TEST(Polygons, FillRulesDecideTheInnerContour) {
  // An outer square and an inner one in the same direction: the winding
  // rule fills the hole, the alternate rule leaves it open.
  std::vector<TContour> shape = {{{2, 2}, {18, 2}, {18, 18}, {2, 18}}, {{7, 7}, {13, 7}, {13, 13}, {7, 13}}};
  // The centre lies inside both contours. Two crossings are even, so the alternate rule leaves it
  // empty; both turn the same way, so the winding number is 2, not zero, and it is filled.
  struct Case {
    TPolyFillMode mode;
    TColor32 centre;
  } cases[] = {{TPolyFillMode::pfAlternate, 0xFF000000}, {TPolyFillMode::pfWinding, 0xFFFFFFFF}};
  for (const Case& k : cases) {
    TBitmap32 b(20, 20);
    b.Clear(0xFF000000);
    PolyPolygonFill(b, shape, 0xFFFFFFFF, k.mode, false);
    EXPECT_EQ(b.Pixel(10, 10), k.centre);
    EXPECT_EQ(b.Pixel(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(1, 1), 0xFF000000u);
  }
}

TEST(Polygons, WithoutAntiAliasingEveryPixelIsFullOrEmpty) {
  TBitmap32 b(20, 20);
  b.Clear(0xFF000000);
  // Fractional corners and slanted sides make the edges cut through pixels, where any softening
  // would show as a value between 0 and 255.
  std::vector<TContour> tri = {{{1.3, 1.7}, {18.2, 3.1}, {4.4, 18.9}}};
  TRect clip{0, 0, 10, 20};
  PolyPolygonFill(b, tri, 0xFFFFFFFF, TPolyFillMode::pfAlternate, false, &clip);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      uint8_t r = RedOf(b.Pixel(x, y));
      EXPECT_TRUE(r == 0 || r == 255) << x << "," << y;
      if (x >= 10) {
        EXPECT_EQ(r, 0) << "clipped";
      }
    }
}

TEST(Polygons, StrokesBlendByTheColoursAlpha) {
  TBitmap32 b(20, 20);
  b.Clear(0xFF000000);
  // A line of width 1 centred on 10.5 covers row 10 exactly, so the colour's alpha alone sets the
  // result: about 128 over black. Centred on a whole number it would be spread over two rows.
  PolyPolylineStroke(b, {{{0, 10.5}, {20, 10.5}}}, Color32(255, 255, 255, 128), 1, false, true);
  EXPECT_NEAR(RedOf(b.Pixel(5, 10)), 128, 2);
  EXPECT_EQ(b.Pixel(5, 5), 0xFF000000u);
}
