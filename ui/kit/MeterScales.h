// Scales beside the bar meters: tick marks and dB numbers for the
// console's meter standard, a tall scale for meters of 101 pixels and more
// and a short one for lower meters; plus the colour-change position and
// maximum each standard gives a meter. GUI thread only.
#pragma once

#include <array>

#include "ui/kit/Indicators32.h"

class tVMeter32;

constexpr int kMeterStandardCount = 9;
constexpr float kNoLevel = 100;  // an unused entry of the level lists
// Scales lower than this many pixels of meter take the short table.
constexpr int kTallScaleMeterHeight = 101;

// The names the options panel shows, by standard.
extern const char* const MeterStandardNames[kMeterStandardCount];

// The console's meter standard (0..8) and operating level (15, 18, 20, 22
// or 24 dB), set by the options panel.
extern int CurrentMeterStandard;
extern int MeterOperatingLevel;

struct tMeterSpec {
  std::array<float, 20> GradationLevels;  // ascending, kNoLevel = none
  std::array<float, 10> NumberLevels;     // ascending subset, kNoLevel = none
  float RedLevel;                          // red line from the top down to it; kNoLevel = none
  bool Test0dB;                            // 0 drawn as "T 0" / "0 T"
  tResponseSeed ResponseSeed;              // raw meter value to dB
  tResponseLUT ResponseCurve;
  bool ResponseCurveBuilt;
};
// The tables of a standard: tall or short.
tMeterSpec& MeterSpecOf(int standard, bool tall);

class tMeterScale : public tIndicator32 {
public:
  explicit tMeterScale(ui::TComponent* owner);

  uint8_t MeterStandard = 0;
  tMeterSpec* MeterSpec = nullptr;  // held, never owned; none until a standard is set
  int32_t Origin = 4;     // pixels between the control's edges and the meter's ends
  int32_t GradSize = 3;   // tick length
  bool NoSigns = false;   // numbers without sign

  // Standards above 8 are ignored; the table follows the scale's height;
  // repaints.
  void SwitchMeterStandard(int standard);

  void Paint() override;
  int ValueToPixels(int value) override;
  // The width of the widest figure the scale writes, in its font; with
  // the figures' distance from the ticks, the width the scale needs to
  // keep them inside.
  int FiguresWidth() const;
  int NeededWidth() const;
  // A scale left of its meter grows to the left until its figures fit.
  void FitFigures();
};

// A scale owned by the meter's owner, on the meter's parent, beside it on
// the left or right, its value range matching the meter's bar.
tMeterScale* CreateMeterScale(tVMeter32* meter, bool rightSide);
// The meter's colour-change position and maximum for the standard at the
// current operating level; a missing meter is ignored.
void SetMeterStandardColours(tVMeter32* meter, int standard);
// The colour position of the current standard at the operating level.
int MeterStandardColourPosition();
