// What the dynamics graphs draw alike: the blended grid lines, the filled
// anti-aliased shapes, the open curves grown into thin lines, and their
// small texts. Plain drawing on a graph's back buffer; GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "ui/kit/Indicators32.h"

namespace dyngraph {

// The grid's colour: half-transparent grey, blended over the picture.
constexpr gfx::TColor32 kGridColour = 0x80707070;
// Where a transfer plot sits: the square from (Left, kPlotTop) to
// (Left + Side, kPlotTop + Side); inputs and outputs -60 to 0 dB.
constexpr int kPlotTop = 16;
constexpr float kPlotRange = 60;
// A control point's touch area reaches this far beyond its picture.
constexpr int kPointMargin = 12;

// Blended lines, both ends included.
void HorzLine(gfx::TBitmap32& b, int x1, int y, int x2, gfx::TColor32 c);
void VertLine(gfx::TBitmap32& b, int x, int y1, int y2, gfx::TColor32 c);
// A blended frame: left and top edges at (x1, y1), right and bottom at
// x2 - 1 and y2 - 1.
void Frame(gfx::TBitmap32& b, int x1, int y1, int x2, int y2, gfx::TColor32 c);
// The grid of a transfer plot: the frame, three rows and three columns
// spread over the whole width from the left margin on.
void DrawTransferGrid(gfx::TBitmap32& b, int Left, int Side);
// A closed polygon filled anti-aliased.
void FillPolygon(gfx::TBitmap32& b, const std::vector<gfx::TPoint>& points, gfx::TColor32 c);
// An open polyline grown half a pixel on each side, drawn as an edge.
void DrawCurve(gfx::TBitmap32& b, const std::vector<gfx::TPoint>& points, gfx::TColor32 c);
// The scale labels "-60" to "  0" along the 1:1 line of a transfer plot.
void DrawScaleLabels(gfx::TCanvas& canvas, int Left, int Side);
// A level as the graphs write it: one decimal, at most 31 characters.
std::string LevelText(float Value);
// A canvas drawing on the back buffer with a clear brush.
void TextCanvas(gfx::TCanvas& canvas, gfx::TBitmap32& b, int Size, gfx::TColor Colour, bool Bold);
// A control point's picture: a disc of the colour on a clear square; the
// touched picture carries a white ring around it.
void DrawControlPoint(gfx::TBitmap32& b, int Diameter, gfx::TColor32 Colour, bool Touched);
// The picture's rectangle at (x, y) grown by the touch margin.
gfx::TRect PointArea(const gfx::TBitmap32* Picture, int x, int y);

}  // namespace dyngraph

// What the three dynamics graphs share: they take the place of a container
// indicator of their panel, hold display copies of the values only, draw
// through a back buffer of their own size and follow the left button as
// touch, slide and release. A drag step sets DragDistance and fires
// OnChange; the panel moves its bound knob by that distance, so the
// controllers are written through the knobs alone.
class tDynamicsGraph : public tIndicator32 {
public:
  // Owned by the container's owner, in the container's bounds and parent;
  // the container hides. The two pictures belong to the panel.
  tDynamicsGraph(tIndicator32* aContainer, gfx::TBitmap32* aTouchedControlPointBitmap,
                 gfx::TBitmap32* aControlPointBitmap);

  // ---- Fields ----
  bool IsOn = false;
  // [0] normal, [1] touched.
  std::array<gfx::TBitmap32*, 2> ControlPointBitmaps{};
  gfx::TPoint TouchPoint;
  int32_t TouchedIndex = -1;  // the point being dragged, -1 none
  int32_t DragDistance = 0;   // pixels of the last drag step

  // Stores and repaints.
  void SetOn(bool ToOn);

  // The back buffer takes the control's size.
  void ResizeGlyphs() override;
  void Paint() override;
  // Ends a drag: the touched point lets go and the graph repaints.
  void Release() override;
  void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
  void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
  void MouseMove(ui::TShiftState shift, int x, int y) override;

  // The back buffer as last drawn (for its owner's checks).
  const gfx::TBitmap32& BackBuffer() const { return back_; }

protected:
  gfx::TBitmap32 back_;
  const gfx::TBitmap32* Point(bool Touched) const { return ControlPointBitmaps[Touched ? 1 : 0]; }
  int PointWidth() const { return Point(false) ? Point(false)->Width() : 0; }
  int PointHeight() const { return Point(false) ? Point(false)->Height() : 0; }
  void DrawPoint(int x, int y, bool Touched);
  // Copies the back buffer to the canvas at the control's place.
  void CopyToCanvas();
  // A drag step of DragDistance: OnChange.
  void Dragged();
  // Whether a drag may move a point now.
  bool Dragging() const { return TouchCount > 0 && TouchedIndex >= 0; }
};
