// The response graph of a rack channel panel: each band's own curve, its
// side chain or crossover filter, the range its dynamic gain can move over,
// the total curve with the gain the engine applies at the moment, and one
// coloured control point per band that the operator drags to change the
// band's frequency and gain. This base keeps the bands, paints, solos,
// bypasses, follows the engine's band levels and handles touches; each rack
// type's graph builds its own curves and its total. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "ui/kit/EQCurve.h"
#include "ui/kit/Indicators32.h"

// Every curve of a rack graph: 20 Hz to 20 kHz across the control, one
// sample per pixel column, tenths of a dB from -18.3 (bottom) to +18.3 (top).
constexpr int32_t kRackCurveMin = -183, kRackCurveMax = 183;
std::unique_ptr<tEQCurve> MakeRackCurve(int Width, int Height, int Bands, bool F6);

struct tFennikRackBandRec {
  int32_t BandNumber = 0;
  std::unique_ptr<tEQCurve> EQCurve;
  float CentreFrequency = 0;  // Hz, where the control point is drawn
  float Gain = 0;             // dB
  float Range = 0;            // dB: positive rises, negative falls
  bool Soloed = false;
  bool Bypassed = false;
  gfx::TColor Colour = 0;
  std::array<gfx::TBitmap32, 2> Bitmaps;  // the control point: normal, touched
  TRect TouchRect;
  float AudioControlLevel = 0;  // dB the engine applies now
  bool Split = false;
};

using tEQControlChangeEvent = std::function<void(int32_t Band, float Frequency, float Gain)>;

class tFennikRackGraph : public tIndicator32 {
public:
  // Takes the container's place (which hides). The masks are one control
  // point's colour mask and its brightness, normal and touched.
  tFennikRackGraph(int32_t NumBands, tIndicator32* aContainer, const gfx::TBitmap32& ColourMask,
                   const gfx::TBitmap32& ScreenMask, const gfx::TBitmap32& ScreenTouchedMask);
  ~tFennikRackGraph() override;

  int32_t nBands = 0;
  int32_t SoloedBand = -1;
  int32_t TouchedBand = -1;
  gfx::TColor TotalCurveColour = 0xFFFFFF;
  bool RefreshRequired = false;
  uint8_t ParametricBands = 0;  // a bit per band whose gain lives in ParametricCurve
  std::vector<tFennikRackBandRec> FilterBands;
  bool BandListen = false;
  int32_t FirstParametricBand = 0;
  std::unique_ptr<tEQCurve> ParametricCurve;
  std::unique_ptr<tEQCurve> TotalCurve;
  gfx::TBitmap32 ParameterCurvesBitmap;
  int32_t ControlPointDiameter = 0;
  TPoint TouchPoint;
  TPoint LastPoint;
  tEQControlChangeEvent OnEQControlChange;

  bool IsParametric(int32_t aBand) const { return aBand >= 0 && aBand < 8 && (ParametricBands >> aBand) & 1; }
  // The bitmap the graph paints into before it reaches the screen.
  const gfx::TBitmap32& BackBuffer() const { return back_; }

  // Any value recomputes and repaints.
  void SetValue(int32_t aValue) override;
  void SetBandSoloed(int32_t aBand, bool isSoloed);
  virtual void SetBandBypassed(int32_t aBand, bool isBypassed);
  // The engine's band level; drawn by the next RefreshAudio.
  void SetAudioControlLevel(int32_t aBand, float aValue);
  // After every band's level is set: only the total curve follows.
  void RefreshAudio();
  // Every curve recomputed and drawn again.
  virtual void UpdateChanges();
  virtual void InitialiseBands() = 0;
  virtual void DragBand(int x, int y) = 0;
  virtual void GenerateTotalCurve(bool AllCurves) = 0;
  virtual void DrawParameterCurves() = 0;
  virtual void SetParametricRange(int32_t aBand) = 0;

  void Paint() override;
  void ResizeGlyphs() override;
  void Touch(int x, int y) override;
  void Release() override;
  void Slide(int x, int y) override;
  bool TouchMove(int x, int y) override;
  void MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) override;
  void MouseUp(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) override;
  void MouseMove(ui::TShiftState Shift, int x, int y) override;

  // The pixel column of a frequency.
  int FrequencyToPixel(float f) const;
  // Drawing on ParameterCurvesBitmap for the descendants.
  void DrawCurveLine(const tEQCurve& Curve, gfx::TColor Colour);
  void DrawCurveAboveFloor(const tEQCurve& Curve, gfx::TColor Colour);
  // The band between the two range curves, then the curves themselves.
  void DrawRangeFill(const tEQCurve& Upper, const tEQCurve& Lower);

protected:
  // The descendant's constructor calls this once its own fields exist.
  void CreateBands(const gfx::TBitmap32& ColourMask, const gfx::TBitmap32& ScreenMask,
                   const gfx::TBitmap32& ScreenTouchedMask);
  void DrawTotalCurve();
  void DrawControlPoints();

private:
  gfx::TBitmap32 back_;
  tIndicator32* container_ = nullptr;
};

// A control point of the band's colour: the colour mask shapes the colour
// over white, the brightness mask gives the result its alpha.
void MakeControlPointGlyph(gfx::TBitmap32& Glyph, gfx::TColor Colour, const gfx::TBitmap32& ColourMask,
                           const gfx::TBitmap32& BrightnessMask);
