// The bar meters: a raw level 0..255 shown as a bar over coloured segments
// (or as part of a two-frame glyph, unlit frame beside lit frame) with a
// one-pixel peak line. Levels change many times a second, so a change draws
// only the band between the old and the new level, straight onto the
// form's surface (shown at the form's next update, nothing repainted);
// FullDraw invalidates instead. Peak hold and decay belong to whoever sets
// PeakValue. GUI thread only.
#pragma once

#include <vector>

#include "ui/kit/Indicators32.h"

class tVMeter32 : public tIndicator32 {
public:
  explicit tVMeter32(ui::TComponent* owner);

  // Published properties.
  uint16_t PeakValue() const { return fPeakValue; }
  // Erases the old peak line, draws the new one, fires OnValueChange;
  // nothing when unchanged.
  virtual void SetPeakValue(int32_t v);
  float PeakCurveValue() const { return FindCurveValue(fPeakValue); }
  void SetPeakCurveValue(float x);
  const tNumberString& ColourPositions() const { return fColourPositions; }
  void SetColourPositions(const tNumberString& positions);  // at most 15; resizes
  const tNumberString& GradPositions() const { return fGradPositions; }
  void SetGradPositions(const tNumberString& positions);  // at most 15; resizes
  TColor GradColour() const { return fGradColour; }
  void SetGradColour(TColor c);
  uint16_t GradSize() const { return fGradSize; }
  void SetGradSize(uint16_t v);  // resizes
  bool GradFirst() const { return fGradFirst; }
  void SetGradFirst(bool v);  // resizes
  bool Inverted = false;      // unlit colours brighter instead of darker

  // The lit colour of segment index + 1, and its setter, which also
  // derives the unlit colour (a quarter, or four times when Inverted).
  TColor GetColour(int index) const;
  void SetColour(int index, TColor colour);
  TColor OffColour(int index) const;

  // Public fields.
  TRect MeterRect;                   // the bar, in parent coordinates
  std::vector<int32_t> ColourScaled;  // [0]: position of raw 0; [i]: of colour position i
  int32_t MaxValue = 255;
  bool FullDraw = false;
  int32_t PreviousValue = 0;
  int32_t PreviousPeakValue = 0;

  // tTallyObject: a bar meter of this height; the peak sets PeakValue.
  uint8_t MeterShape() const override { return Horizontal() ? msHorizontal : msVertical; }
  int MeterHeight() const override { return Height(); }
  void ShowMeterPeak(int Peak) override { SetPeakValue(Peak); }

  // Draws the peak line (isOn) or erases it, outside the paint cycle too.
  virtual void PaintPeak(bool isOn);
  virtual void AdjustMeterRect();

  // tIndicator32.
  void SetBounds(int left, int top, int width, int height) override;
  void Resize() override;
  void ShareGlyph() override;
  void Paint() override;
  // Clamps to 0..255; when the pixel position moved: OnValueChange and the
  // band between the positions drawn at once.
  void SetValue(int32_t v) override;
  void DrawGlyph() override;
  int ValueToPixels(int value) override;

protected:
  virtual bool Horizontal() const { return false; }
  bool GlyphMeter() const;
  int SegmentCount() const { return int(fColourPositions.size()); }
  // Colour of segment i (1-based), lit or unlit.
  TColor SegmentColour(int i, bool lit) const;
  // Rows [from, to) of the control, across MeterRect.
  void FillRows(int from, int to, TColor colour);
  // Columns [from, to] of the control, down MeterRect.
  void FillColumns(int from, int to, TColor colour);
  void UpdateGlyph(int lo, int hi, bool on);
  void DrawScaleMarks();

  std::vector<TColor> fColours;
  std::vector<TColor> OffColours;
  uint16_t fPeakValue = 0;
  tNumberString fColourPositions;
  TColor fGradColour = gfx::clBlack;
  tNumberString fGradPositions;
  uint16_t fGradSize = 2;
  bool fGradFirst = false;
};

class tHMeter32 : public tVMeter32 {
public:
  explicit tHMeter32(ui::TComponent* owner);
  // The peak line hides while it lies inside the bar.
  bool UseLevel = true;

  void Paint() override;
  void SetValue(int32_t v) override;
  void DrawGlyph() override;
  int ValueToPixels(int value) override;
  void PaintPeak(bool isOn) override;
  void AdjustMeterRect() override;

protected:
  bool Horizontal() const override { return true; }
  // The back buffer with the lit frame left of the level, unlit right.
  bool FillGlyphBuffer();
  void UpdateGlyphH();
};
