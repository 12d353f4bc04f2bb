// The reverb graph: an impression of a table reverb's response over time.
// The pre-delay and the tail's decay make a shaded envelope whose colour
// follows the filters and darkens with the high-frequency damping; the
// early reflections of the loaded FX parameter table stand in it as taps
// coloured by their own filters. The operator drags the graph's two points
// (pre-delay and decay) and the two knobs of the filter slider beside it;
// each drag step only fires OnChange with its distance, and the owner turns
// the reverb panel's knob by it, so controllers change through the knobs
// alone. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/lib/KXList.h"
#include "platform/gfx/Bitmap32.h"
#include "ui/kit/Curves.h"
#include "ui/kit/Indicators32.h"

// One entry of an FX parameter table: the address's signal, parameter and
// band (its module byte and top bits are not kept) and the value's bits.
struct tReverbParameterRec {
  uint8_t Signal = 0;
  uint8_t Parameter = 0;
  uint8_t Band = 0;
  uint8_t filler = 0;
  union {
    float FloatValue;
    int32_t IntValue = 0;
  };
};

// The entries of one table, sorted by band, then parameter, then signal.
class tReverbParameterList : public tSortedList {
public:
  static constexpr int kCapacity = 64;
  // Reads (address, value) word pairs until an address of 0; none reads
  // nothing.
  explicit tReverbParameterList(const uint32_t* Parameters = nullptr);
  ~tReverbParameterList() override;

  void AddParameter(const tReverbParameterRec& aParameter);
  // None outside 0 .. Count() - 1.
  tReverbParameterRec* Parameter(int32_t anIndex) const;
  // One entry with the key; none when absent.
  tReverbParameterRec* FindParameter(uint8_t aSignal, uint8_t aParameter, uint8_t aBand) const;
  void FreeItem(void* Item) override;
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

// The envelope of the tail: full up to the pre-delay, then a parabola that
// reaches nothing at 1.2 times the decay time (both counted from time 0).
// x in view columns, the time axis in milliseconds, y 0 .. 1000.
class tReverbCurve : public tCurve {
public:
  tReverbCurve(int32_t aMaxTime, int Samples);
  float PreDelay = 0;     // seconds
  float DecayTime = 5.0f;  // seconds
  int32_t Yfunction(int x) override;
  int TimetoView(int32_t t) const;
  int32_t ViewtoTime(int x) const;
};

class tReverbGraph : public tIndicator32 {
public:
  enum : int { kDecayPoint = 0, kPreDelayPoint = 1 };
  // Takes the container's place (which hides); the four point pictures
  // stay the owner's: decay, decay touched, pre-delay, pre-delay touched.
  tReverbGraph(tIndicator32* aContainer, int32_t aMaxTime, gfx::TBitmap32* DecayControlPointBitmap,
               gfx::TBitmap32* DecayTouchedControlPointBitmap, gfx::TBitmap32* PreDelayControlPointBitmap,
               gfx::TBitmap32* PreDelayTouchedControlPointBitmap);
  ~tReverbGraph() override;

  // ---- Fields ----
  std::unique_ptr<tReverbCurve> Curve;
  // The filter controllers' response tables: [0] high-cut, [1] low-cut.
  std::array<const tResponseLUT*, 2> FilterLUTs{};
  const tResponseLUT* DampingLUT = nullptr;
  std::unique_ptr<tReverbParameterList> Parameters;
  float ERLevel = 1.0f;
  float LPFilter = 1000.0f;
  float HPFilter = 1000.0f;
  float HiDamping = 20000.0f;
  int32_t MaxTime = 0;  // ms at the right edge
  int32_t StartX = 0;   // x of time 0
  std::array<gfx::TBitmap32*, 4> ControlPointBitmaps{};
  gfx::TPoint TouchPoint;
  int32_t TouchedIndex = -1;
  int32_t DragDistance = 0;
  int32_t ControlPointWidth = 0;

  // The graph owns the list from now on (none clears it).
  void SetParameters(std::unique_ptr<tReverbParameterList> aParameters);
  // A reverb controller's value: 15 pre-delay, 18 decay (seconds), 20 the
  // filters (band 0 high-cut, 1 low-cut, Hz), 46 early reflections (dB),
  // 55 damping (Hz).
  void SetController(uint8_t ParamID, uint8_t BandID, float Value);
  void SetFrequencyLUT(uint8_t ParamID, uint8_t BandID, const tResponseLUT* LUT);
  void SetMaxTime(float aMaxTime);
  // White for open filters, bluer with a higher low-cut, redder with a
  // lower high-cut.
  gfx::TColor32 FilterColour(float hpf, float lpf) const;

  void Paint() override;
  void DrawGlyph() override;
  void ResizeGlyphs() override;
  void Touch(int x, int y) override;
  void Release() override;
  void Slide(int x, int y) override;
  void MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) override;
  void MouseUp(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) override;
  void MouseMove(ui::TShiftState Shift, int x, int y) override;

  const gfx::TBitmap32& BackBuffer() const { return back_; }
  // The y of a curve value in the control.
  int ViewY(int32_t y) const;
  // Regenerates the curve for the control's size.
  void Regenerate();

private:
  void DrawCurve();
  void DrawEarlyTaps();
  void DrawTap(float Time, float Level, gfx::TColor32 Colour);
  void DrawScale();
  void DrawControlPoints();
  float TableValue(uint8_t Signal, uint8_t Parameter, uint8_t Band, float Default, bool* Found = nullptr) const;
  gfx::TBitmap32 back_;
};

// A vertical slider with two knobs: knob 0 the low-cut, knob 1 the
// high-cut, 32 Hz at the bottom to 20 kHz at the top.
class tFilterSlider : public tIndicator32 {
public:
  // Takes the container's place, one knob strip wide (plus 2); the knob
  // strips (normal and touched side by side) stay the owner's.
  tFilterSlider(tIndicator32* aContainer, tReverbGraph* aReverbGraph, gfx::TBitmap32* LoKnobBitmap,
                gfx::TBitmap32* HiKnobBitmap);

  tReverbGraph* ReverbGraph = nullptr;
  std::array<gfx::TBitmap32*, 2> ControlPointBitmaps{};
  gfx::TPoint TouchPoint;
  int32_t TouchedIndex = -1;
  int32_t DragDistance = 0;
  int32_t ControlPointWidth = 0;
  int32_t Value2 = 255;
  std::array<int32_t, 2> ValuePositions{};
  float CurveValue2 = 20000.0f;

  void ChangeValue(int Index, float aValue);
  void Paint() override;
  void DrawBackground() override;
  void DrawGlyph() override;
  void ResizeGlyphs() override;
  void Touch(int x, int y) override;
  void Release() override;
  void Slide(int x, int y) override;
  void MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) override;
  void MouseUp(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) override;
  void MouseMove(ui::TShiftState Shift, int x, int y) override;

  const gfx::TBitmap32& BackBuffer() const { return back_; }

private:
  gfx::TBitmap32 back_;
};
