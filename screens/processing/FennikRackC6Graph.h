// The response graph of a "Torvel 6" rack channel: bands 0 to 3 are the
// frequency ranges between three crossovers, whose weights share the total
// between them; bands 4 and 5 are bells with a side-chain band-pass. The
// panel sets the crossovers and the bells' frequency and quality at start
// and forwards every change of gain, range, solo and bypass. GUI thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "screens/processing/FennikRackGraphs.h"

class tFennikRackC6Graph : public tFennikRackGraph {
public:
  static constexpr std::array<gfx::TColor, 8> kBandColours = {0x0101FF, 0x01E4FF, 0x01FF67, 0xFF9101,
                                                             0xFF10B0, 0xB810FF, 0xFF40C0, 0xC840FF};
  tFennikRackC6Graph(int32_t NumBands, tIndicator32* aContainer, const gfx::TBitmap32& ColourMask,
                     const gfx::TBitmap32& ScreenMask, const gfx::TBitmap32& ScreenTouchedMask);
  ~tFennikRackC6Graph() override;

  std::array<float, 3> CrossoverFrequencies{};
  float CrossoverQ = 0;
  std::unique_ptr<tEQCurve> UpperRangeCurve;
  std::unique_ptr<tEQCurve> LowerRangeCurve;
  // The weight of the range below a crossover at 1 kHz, per column, and
  // that curve moved to each crossover.
  std::vector<float> PhaseValues1k;
  std::array<std::vector<float>, 3> PhaseValues;
  int32_t PhaseIndexHalf = 0;

  void InitialiseBands() override;
  // Keeps the crossovers in their order (a slid point cannot pass another).
  void LimitCrossoverFrequency(int32_t aCrossover, float& aValue) const;
  void SetCrossoverFrequency(int32_t aCrossover, float aValue);
  void SetCrossoverQ(float aValue);
  // dX pixels of finger move the band's crossover by twice as many columns.
  void SlideCentreFrequency(int32_t aBand, int dX);
  void SetParametricFrequency(int32_t aBand, float aValue);
  void SetParametricQ(int32_t aBand, float aValue);
  void SetSideChainFilters(int32_t aBand);
  void SetParametricRange(int32_t aBand) override;
  void SetBandGain(int32_t aBand, float aValue);
  void SetBandRange(int32_t aBand, float aValue);
  void SetBandBypassed(int32_t aBand, bool isBypassed) override;
  void GenerateTotalCurve(bool AllCurves) override;
  void DrawParameterCurves() override;
  void DragBand(int x, int y) override;

private:
  void BuildPhaseValues1k();
  void ShiftPhaseValues(int32_t aCrossover);
  // The middle of two frequencies on the logarithmic axis.
  float MidFrequency(float a, float b) const;
};
