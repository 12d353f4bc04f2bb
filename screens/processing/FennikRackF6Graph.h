// The response graph of a "Quilla 6" rack channel: six independent bells or
// shelves, each with its own side-chain band-pass and a gain that moves
// within its range. While a band is soloed the total shows what the listen
// hears: the band, its side chain, or both. Side chains, band gains and
// ranges are drawn by the console's display options. GUI thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "screens/processing/FennikRackGraphs.h"

class tFennikRackF6Graph : public tFennikRackGraph {
public:
  static constexpr std::array<gfx::TColor, 8> kBandColours = {0xFF10B0, 0x0101FF, 0x01E4FF, 0x01FF67,
                                                             0xFF9101, 0xB810FF, 0xFF40C0, 0xC840FF};
  static constexpr gfx::TColor kBypassedColour = 0x7A7A7A;
  tFennikRackF6Graph(int32_t NumBands, tIndicator32* aContainer, const gfx::TBitmap32& ColourMask,
                     const gfx::TBitmap32& ScreenMask, const gfx::TBitmap32& ScreenTouchedMask);
  ~tFennikRackF6Graph() override;

  std::unique_ptr<tEQCurve> UpperRangeCurve;
  std::unique_ptr<tEQCurve> LowerRangeCurve;
  bool DrawSideChains_user = false;
  bool DrawBandGain_user = false;
  bool DrawRange_user = false;
  std::vector<tFennikRackBandRec> SideChainFilters;
  // The soloed band's range and own filter with its level, only evaluated.
  std::unique_ptr<tEQCurve> soloUpperRangeCurve;
  std::unique_ptr<tEQCurve> soloLowerRangeCurve;
  std::unique_ptr<tEQCurve> soloBandCurve;

  void InitialiseBands() override;
  void SetBandType(int32_t aBand, float aValue);
  void SetBandFrequency(int32_t aBand, float aValue);
  void SetBandQ(int32_t aBand, float aValue);
  void SetBandGain(int32_t aBand, float aValue);
  void SetBandRange(int32_t aBand, float aValue);
  void SetParametricRange(int32_t aBand) override;
  // A shelf listens to everything on its open side.
  void SetSideChainFilters(int32_t aBand);
  void SetBandBypassed(int32_t aBand, bool isBypassed) override;
  void UpdateChanges() override;
  void GenerateTotalCurve(bool AllCurves) override;
  void DrawParameterCurves() override;
  void DragBand(int x, int y) override;

private:
  bool ValidBand(int32_t aBand) const { return aBand >= 0 && aBand < nBands; }
};
