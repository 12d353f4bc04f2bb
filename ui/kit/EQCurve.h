// The response of up to eight EQ bands over 20 Hz to 20 kHz on a
// logarithmic axis, in tenths of a dB, one sample per pixel column. Two
// equation sets: the standard set of the strip screens' EQ graphs, and the
// "F6" set of the processing screens. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/kit/Curves.h"

// Band types (the type coefficient rounded to an integer).
enum : int {
  eqLowPass = 0,
  eqBell = 1,
  eqHighPass = 2,
  eqLowShelf = 3,
  eqHighShelf = 4,
  eqSwitchedLowPass = 10,  // standard set only
};

// The six coefficients of a band, in this order.
enum : int { ecSwitch = 0, ecType, ecFrequency, ecQuality, ecGain, ecOption, kEQCoeffCount };
constexpr int kMaxEQBands = 8;
// The engine's sample rate, to which the angular frequencies refer.
constexpr double kEQSampleFrequency = 48000.0;

class tEQCurve : public tCurve {
public:
  // Every band starts at zero (off, low-pass at 0 Hz, which contributes
  // nothing); ranges are the view's value range in tenths of a dB. The axis
  // is 20 Hz to 20 kHz whatever xMin and xMax say.
  tEQCurve(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int Samples, int Bands, bool F6);

  uint8_t nBands = 0;
  // Samples computed since the last change; an owner sets 0 to ask for a
  // new computation without computing at once.
  int nSamplesUpdated = 0;
  double ln10_20 = 0;
  double pi2_SampleFrequency = 0;
  std::array<std::array<float, kEQCoeffCount>, kMaxEQBands> EQCoeffs{};
  std::vector<float> FrequencyLUT;  // Hz of every sample
  bool IgnoreInSwitches = true;
  float FilterSlope = 1;  // standard set: factor on low- and high-pass dB
  bool F6Equations = false;

  // The base mapping kept inside the view: values off the scale land on
  // its top or bottom row.
  int YtoView(int32_t y) const override;
  // All samples, only when there are bands; then nothing is left to do.
  void Generate() override;
  int32_t Yfunction(int x) override;

  // Computes samples from nSamplesUpdated on, one at a time, until all are
  // done or input waits for the GUI thread (at least one sample per call).
  // True when all are done; true at once without bands.
  bool ReGenerate();
  // The gain in dB at sample x by the curve's equation set.
  double CalculateGain(int x) const;

private:
  // The powers of a band's gain, kept while the gain and option stay: they
  // are the same for every sample of a curve.
  struct tGainPowers {
    bool Valid = false;
    float Gain = 0, Option = 0;
    long double A20 = 0, A40 = 0, A80 = 0;  // 10^(G/20) - 1 (mirrored with the option), 10^(G/40), 10^(G/80)
  };
  const tGainPowers& PowersOf(int band) const;
  mutable std::array<tGainPowers, kMaxEQBands> powers_{};
  void Build_FrequencyLUT();
  long double StandardGain(int band, long double f) const;
  bool F6Gain(int band, long double f, long double& dB) const;
};
