/*
 * Computes and draws the response of four crossover bands and two bells, one value per screen
 * column. The setters write frequency, quality, gain and range into the band records and filter
 * curves and then call UpdateChanges; GenerateTotalCurve turns that state into the total and the
 * two range limits. The crossover bands share the spectrum through weight curves: SetCrossoverQ
 * builds one template at 1 kHz, and SetCrossoverFrequency slides a copy of it to each crossover.
 * InitialiseBands has to run before any setter, since it makes the curves and sizes the tables
 * they index.
 */
#include "screens/processing/FennikRackC6Graph.h"

#include <algorithm>
#include <cmath>

#include "core/lib/Utils.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/response/ResponseCurves.h"

namespace fennikc6 {
// Bands below this number are the ranges between the crossovers; from here on they are bells,
// stored in the bell curves at index band - 4.
constexpr int kFirstBell = 4;
constexpr gfx::TColor kMarkerColour = 0x606060;
constexpr gfx::TColor kTotalColour = 0x00FF40;
}  // namespace fennikc6

tFennikRackC6Graph::tFennikRackC6Graph(int32_t NumBands, tIndicator32* aContainer, const gfx::TBitmap32& ColourMask,
                                       const gfx::TBitmap32& ScreenMask, const gfx::TBitmap32& ScreenTouchedMask)
    : tFennikRackGraph(NumBands, aContainer, ColourMask, ScreenMask, ScreenTouchedMask) {
  // Called from this constructor because virtual calls made while the base class is being
  // constructed would not reach the overrides of this class.
  CreateBands(ColourMask, ScreenMask, ScreenTouchedMask);
  TotalCurveColour = fennikc6::kTotalColour;
}

tFennikRackC6Graph::~tFennikRackC6Graph() = default;

void tFennikRackC6Graph::InitialiseBands() {
  const int w = BackBufferWidth, h = BackBufferHeight;
  FilterBands.clear();
  FilterBands.resize(size_t(nBands));
  FirstParametricBand = fennikc6::kFirstBell;
  ParametricBands = 0;
  // With six bands this sets bits 4 and 5, giving 0x30. The mask is eight bits wide, so it can
  // hold bands up to 7.
  for (int b = fennikc6::kFirstBell; b < nBands; ++b) ParametricBands = uint8_t(ParametricBands | (1u << b));
  for (int i = 0; i < nBands; ++i) {
    tFennikRackBandRec& band = FilterBands[size_t(i)];
    band.BandNumber = i;
    // Bands 0 and 3 are open at one end and need a single edge, a low-pass and a high-pass. The
    // middle bands need both edges, and the bells use the same pair as their side-chain band-pass.
    const int filters = (i == 0 || i == 3) ? 1 : 2;
    band.EQCurve = MakeRackCurve(w, h, filters, false);
    auto& c = band.EQCurve->EQCoeffs;
    for (int f = 0; f < filters; ++f) c[size_t(f)][ecSwitch] = 1;
    if (i == 0) {
      c[0][ecType] = eqLowPass;
    } else if (i == 3) {
      c[0][ecType] = eqHighPass;
    } else {
      c[0][ecType] = eqHighPass;
      c[1][ecType] = eqLowPass;
    }
    if (IsParametric(i)) band.EQCurve->FilterSlope = 2.0f;
    band.Colour = kBandColours[size_t(i)];
  }
  // Each bell curve holds both bells, band 4 as filter 0 and band 5 as filter 1. The three curves
  // made from it share frequency and quality and differ in gain: the current gain, the upper limit
  // and the lower limit of the range.
  auto bells = [&] {
    auto c = MakeRackCurve(w, h, 2, true);
    c->IgnoreInSwitches = false;
    for (int k = 0; k < 2; ++k) {
      c->EQCoeffs[size_t(k)][ecSwitch] = 1;
      c->EQCoeffs[size_t(k)][ecType] = eqBell;
    }
    return c;
  };
  ParametricCurve = bells();
  UpperRangeCurve = bells();
  LowerRangeCurve = bells();
  PhaseValues1k.assign(size_t(ParametricCurve->nSamples), 0.0f);
  for (auto& row : PhaseValues) row.assign(size_t(ParametricCurve->nSamples), 0.0f);
  TotalCurve = MakeRackCurve(w, h, nBands, false);
}

// Builds the weight of the range below a crossover, falling from 1 towards 0 as the frequency
// rises. Two shapes are mixed by m: slope 1 gives m = 1 and the gentle curve c, slope 2 gives m =
// 0 and the steep curve d. Columns are computed up to the first value of 0.5 or less.
void tFennikRackC6Graph::BuildPhaseValues1k() {
  const int n = ParametricCurve->nSamples;
  PhaseValues1k.assign(size_t(n), 0.0f);
  if (n <= 0) return;
  const float m = 2.0f - (nBands > 1 ? FilterBands[1].EQCurve->FilterSlope : 1.0f);
  int k = 0;
  for (int i = 0; i < n; ++i) {
    const float x = ParametricCurve->FrequencyLUT[size_t(i)] / 1000.0f;
    const float a = x * x;
    const float c = std::pow(2.0f, std::sqrt(1.0f / (1.0f + a))) - 1.0f;
    const float d = std::pow(2.0f, std::sqrt(1.0f / (1.0f + a * a))) - 1.0f;
    PhaseValues1k[size_t(i)] = d + (c - d) * m;
    k = i;
    if (PhaseValues1k[size_t(i)] <= 0.5f) break;
  }
  // The last column before the half point becomes the anchor that ShiftPhaseValues lays on the
  // crossover. The rest is the computed half mirrored about column k, so value k + 1 is 1 minus
  // value k - 1; once the mirror runs past column 0, the first value is repeated.
  PhaseIndexHalf = k - 1;
  int from = k - 1;
  for (int j = k + 1; j < n; ++j, --from) PhaseValues1k[size_t(j)] = 1.0f - PhaseValues1k[size_t(std::max(from, 0))];
}

// Moves the template by whole columns, which on a logarithmic axis equals scaling its frequency.
// With the anchor at column 200 and the crossover at column 120, column 120 reads entry 200 and
// column 0 reads entry 80. Reads beyond the template are clamped to its end values.
void tFennikRackC6Graph::ShiftPhaseValues(int32_t aCrossover) {
  const int a = FrequencyToPixel(CrossoverFrequencies[size_t(aCrossover)]);
  auto& row = PhaseValues[size_t(aCrossover)];
  const int last = int(PhaseValues1k.size()) - 1;
  if (last < 0) return;
  for (int i = 0; i < int(row.size()); ++i)
    row[size_t(i)] = PhaseValues1k[size_t(std::clamp(PhaseIndexHalf + i - a, 0, last))];
}

float tFennikRackC6Graph::MidFrequency(float a, float b) const {
  const tEQCurve& p = *ParametricCurve;
  if (p.nSamples <= 0) return 0;
  const int last = p.nSamples - 1;
  // Averages the column numbers and not the frequencies, so 100 Hz and 10 kHz meet near 1 kHz.
  const int i = (FindLUTIndex(p.FrequencyLUT.data(), last, a) + FindLUTIndex(p.FrequencyLUT.data(), last, b)) / 2;
  return p.FrequencyLUT[size_t(i)];
}

// With crossovers at 100, 1000 and 8000 Hz, a middle crossover asked for 50 Hz becomes 100 Hz. Two
// crossovers may be equal. SetCrossoverFrequency does not apply this limit itself.
void tFennikRackC6Graph::LimitCrossoverFrequency(int32_t aCrossover, float& aValue) const {
  const auto& f = CrossoverFrequencies;
  switch (aCrossover) {
    case 0: aValue = std::min(aValue, f[1]); break;
    case 1: aValue = std::max(std::min(aValue, f[2]), f[0]); break;
    case 2: aValue = std::max(aValue, f[1]); break;
    default: break;
  }
}

void tFennikRackC6Graph::SetCrossoverFrequency(int32_t aCrossover, float aValue) {
  if (aCrossover < 0 || aCrossover > 2 || nBands < 4) return;
  CrossoverFrequencies[size_t(aCrossover)] = aValue;
  // One crossover borders two bands, so the centres of all four are worked out again, with 20 Hz
  // and 20 kHz as the outer ends.
  float lower = 20.0f;
  for (int i = 0; i < 3; ++i) {
    FilterBands[size_t(i)].CentreFrequency = MidFrequency(lower, CrossoverFrequencies[size_t(i)]);
    lower = CrossoverFrequencies[size_t(i)];
  }
  FilterBands[3].CentreFrequency = MidFrequency(CrossoverFrequencies[2], 20000.0f);
  // Spreads the two filter edges for gentle slopes. Slope 1 gives s = 1.25, so a crossover at 1000
  // Hz puts the low-pass at 800 Hz and the high-pass at 1250 Hz; at slope 2 both sit on 1000 Hz.
  const float s = (2.0f - FilterBands[0].EQCurve->FilterSlope) * 0.25f + 1.0f;
  const float low = aValue / s, high = aValue * s;
  // The low-pass is filter 0 of band 0 and filter 1 of the middle bands.
  auto lowPass = [&](int band) -> float& {
    return FilterBands[size_t(band)].EQCurve->EQCoeffs[band == 0 ? 0 : 1][ecFrequency];
  };
  auto highPass = [&](int band) -> float& { return FilterBands[size_t(band)].EQCurve->EQCoeffs[0][ecFrequency]; };
  // Crossover n separates band n from band n + 1: it ends the lower one and starts the upper one.
  lowPass(aCrossover) = low;
  highPass(aCrossover + 1) = high;
  ShiftPhaseValues(aCrossover);
  UpdateChanges();
}

// One slope serves all crossovers: a value of 0.1 gives slope 1 and 0.75 gives slope 2. The order
// matters: the template is built from the new slope, and setting each crossover again then spreads
// its filter edges and shifts the new template to it.
void tFennikRackC6Graph::SetCrossoverQ(float aValue) {
  CrossoverQ = aValue;
  for (int b = 0; b < std::min(nBands, 4); ++b) FilterBands[size_t(b)].EQCurve->FilterSlope = (aValue - 0.1f) / 0.65f + 1.0f;
  BuildPhaseValues1k();
  for (int c = 0; c < 3; ++c) SetCrossoverFrequency(c, CrossoverFrequencies[size_t(c)]);
  UpdateChanges();
}

void tFennikRackC6Graph::SlideCentreFrequency(int32_t aBand, int dX) {
  // Bands 1 and 2 both move the middle crossover, band 0 the low one and band 3 the high one.
  const int crossover = aBand == 1 || aBand == 2 ? 1 : aBand == 3 ? 2 : 0;
  const int n = ParametricCurve->nSamples;
  if (n <= 0) return;
  const int column = std::clamp(FrequencyToPixel(CrossoverFrequencies[size_t(crossover)]) + 2 * dX, 0, n - 1);
  float f = ParametricCurve->FrequencyLUT[size_t(column)];
  LimitCrossoverFrequency(crossover, f);
  SetCrossoverFrequency(crossover, f);
}

void tFennikRackC6Graph::SetParametricFrequency(int32_t aBand, float aValue) {
  if (!IsParametric(aBand)) return;
  const size_t k = size_t(aBand - FirstParametricBand);
  if (ParametricCurve->EQCoeffs[k][ecFrequency] == aValue) return;
  FilterBands[size_t(aBand)].CentreFrequency = aValue;
  // The bell has to keep the same place in the current curve and in both range curves, or the
  // range fill would no longer surround it.
  for (tEQCurve* c : {ParametricCurve.get(), UpperRangeCurve.get(), LowerRangeCurve.get()})
    c->EQCoeffs[k][ecFrequency] = aValue;
  SetSideChainFilters(aBand);
  UpdateChanges();
}

void tFennikRackC6Graph::SetParametricQ(int32_t aBand, float aValue) {
  if (!IsParametric(aBand)) return;
  const size_t k = size_t(aBand - FirstParametricBand);
  if (ParametricCurve->EQCoeffs[k][ecQuality] == aValue) return;
  for (tEQCurve* c : {ParametricCurve.get(), UpperRangeCurve.get(), LowerRangeCurve.get()})
    c->EQCoeffs[k][ecQuality] = aValue;
  SetSideChainFilters(aBand);
  UpdateChanges();
}

// Derives the band-pass edges from the bell: a quality of 1 gives d = 2^1.6, about 3.03, so a bell
// at 1000 Hz listens from about 330 to 3030 Hz. The edges are held within 10 Hz and 18 kHz. A
// quality of 0 would divide by zero, so the filters wait until SetParametricQ brings a value.
void tFennikRackC6Graph::SetSideChainFilters(int32_t aBand) {
  if (!IsParametric(aBand)) return;
  const auto& bell = ParametricCurve->EQCoeffs[size_t(aBand - FirstParametricBand)];
  const float f = bell[ecFrequency], v = bell[ecQuality];
  if (v == 0) return;
  const float d = std::pow(2.0f, 1.0f / (2.0f * v) + 1.1f);
  auto& c = FilterBands[size_t(aBand)].EQCurve->EQCoeffs;
  c[0][ecFrequency] = f / d <= 10.0f ? 10.0f : f / d;
  c[1][ecFrequency] = f * d >= 18000.0f ? 18000.0f : f * d;
}

void tFennikRackC6Graph::SetParametricRange(int32_t aBand) {
  if (!IsParametric(aBand)) return;
  const size_t k = size_t(aBand - FirstParametricBand);
  const tFennikRackBandRec& b = FilterBands[size_t(aBand)];
  // The range extends from the gain to one side. Gain 3 with range -6 gives the limits 3 and -3;
  // with range +6 they are 9 and 3.
  UpperRangeCurve->EQCoeffs[k][ecGain] = b.Range > 0 ? b.Gain + b.Range : b.Gain;
  LowerRangeCurve->EQCoeffs[k][ecGain] = b.Range > 0 ? b.Gain : b.Gain + b.Range;
}

void tFennikRackC6Graph::SetBandGain(int32_t aBand, float aValue) {
  if (aBand < 0 || aBand >= nBands) return;
  tFennikRackBandRec& b = FilterBands[size_t(aBand)];
  if (b.Gain == aValue) return;
  b.Gain = aValue;
  if (IsParametric(aBand)) {
    // The current curve includes the momentary level from the audio, while the range limits are
    // built from the set gain alone.
    ParametricCurve->EQCoeffs[size_t(aBand - FirstParametricBand)][ecGain] = b.Gain + b.AudioControlLevel;
    SetParametricRange(aBand);
  }
  UpdateChanges();
}

void tFennikRackC6Graph::SetBandRange(int32_t aBand, float aValue) {
  if (aBand < 0 || aBand >= nBands) return;
  tFennikRackBandRec& b = FilterBands[size_t(aBand)];
  if (b.Range == aValue) return;
  b.Range = aValue;
  if (IsParametric(aBand)) SetParametricRange(aBand);
  UpdateChanges();
}

void tFennikRackC6Graph::SetBandBypassed(int32_t aBand, bool isBypassed) {
  if (IsParametric(aBand)) {
    const size_t k = size_t(aBand - FirstParametricBand);
    UpperRangeCurve->EQCoeffs[k][ecSwitch] = isBypassed ? 0.0f : 1.0f;
    LowerRangeCurve->EQCoeffs[k][ecSwitch] = isBypassed ? 0.0f : 1.0f;
  }
  tFennikRackGraph::SetBandBypassed(aBand, isBypassed);
}

// Fills the curve data for each column in tenths of a dB. T is the current response including the
// audio level; U and L are the range limits, computed when AllCurves is set and otherwise left as
// last written.
void tFennikRackC6Graph::GenerateTotalCurve(bool AllCurves) {
  const int n = TotalCurve->nSamples;
  const int crossoverBands = std::min(nBands, 4);
  for (int i = 0; i < n; ++i) {
    double T = 0, U = 0, L = 0;
    if (SoloedBand < 0) {
      T = ParametricCurve->CalculateGain(i);
      if (AllCurves) {
        U = UpperRangeCurve->CalculateGain(i);
        L = LowerRangeCurve->CalculateGain(i);
      }
      const float P0 = PhaseValues[0][size_t(i)], P1 = PhaseValues[1][size_t(i)], P2 = PhaseValues[2][size_t(i)];
      // The four weights add up to 1. With P0 = 0, P1 = 0.75 and P2 = 1, band 1 weighs 0.75 and
      // band 2 weighs 0.25, so gains of +4 and -4 dB contribute 3 - 1 = 2 dB.
      const float w[4] = {P0, P1 - P0, P2 - P1, 1 - P2};
      for (int j = 0; j < crossoverBands; ++j) {
        const tFennikRackBandRec& b = FilterBands[size_t(j)];
        if (b.Bypassed) continue;
        // The plain gain serves as the limit on the side the range does not reach. Weight 0.5,
        // gain 2 and range -6 add 1 dB to the upper limit and -2 dB to the lower.
        const double g = (AllCurves && b.Gain != 0) ? double(w[j]) * b.Gain : 0.0;
        T += double(w[j]) * (b.Gain + b.AudioControlLevel);
        if (AllCurves) {
          U += b.Range > 0 ? double(w[j]) * (b.Range + b.Gain) : g;
          L += b.Range >= 0 ? g : double(w[j]) * (b.Range + b.Gain);
        }
      }
    } else {
      // With a band soloed the graph shows what that band passes: its filter response p, plus what
      // its gain does to it.
      const tFennikRackBandRec& s = FilterBands[size_t(SoloedBand)];
      const double p = s.EQCurve->CalculateGain(i);
      if (IsParametric(SoloedBand)) {
        // The EQ's deviation weighted by the band's side-chain response.
        auto F = [p](double x) {
          // At p = 0 dB this returns x itself; far outside the band-pass the weighted deviation
          // vanishes and the result nears 0 dB.
          return double(GainToDB(float((DBToGain(float(x)) - 1) * DBToGain(float(p)) + 1)));
        };
        T = p;
        if (!s.Bypassed) T += F(ParametricCurve->CalculateGain(i));
        if (AllCurves) {
          U = UpperRangeCurve->CalculateGain(i) + p;
          L = LowerRangeCurve->CalculateGain(i) + p;
          if (!s.Bypassed && s.Range > 0) U = F(UpperRangeCurve->CalculateGain(i)) + p;
          if (!s.Bypassed && s.Range < 0) L = F(LowerRangeCurve->CalculateGain(i)) + p;
        }
      } else {
        T = s.Bypassed ? p : p + s.Gain + s.AudioControlLevel;
        if (AllCurves) {
          U = s.Bypassed ? p : p + s.Gain;
          L = U;
          if (!s.Bypassed && s.Range > 0) U += s.Range;
          if (!s.Bypassed && s.Range < 0) L += s.Range;
        }
      }
    }
    TotalCurve->Data[size_t(i)] = int32_t(std::lround(T * 10));
    if (AllCurves) {
      UpperRangeCurve->Data[size_t(i)] = int32_t(std::lround(U * 10));
      LowerRangeCurve->Data[size_t(i)] = int32_t(std::lround(L * 10));
    }
  }
}

// Paints in layers: background, crossover markers, band curves, then the range fill. Crossover
// bands use the neutral marker colour and the bells a darker shade of their own; crossovers
// outside the bitmap are skipped.
void tFennikRackC6Graph::DrawParameterCurves() {
  ParameterCurvesBitmap.Clear(gfx::Color32(Color()));
  const gfx::TColor32 marker = gfx::Color32(fennikc6::kMarkerColour);
  for (float f : CrossoverFrequencies) {
    const int x = FrequencyToPixel(f);
    if (x >= 0 && x < ParameterCurvesBitmap.Width()) ParameterCurvesBitmap.VertLine(x, 0, ParameterCurvesBitmap.Height() - 1, marker);
  }
  for (int b = 0; b < nBands; ++b) {
    const tFennikRackBandRec& band = FilterBands[size_t(b)];
    DrawCurveAboveFloor(*band.EQCurve, b < 4 ? fennikc6::kMarkerColour : ScaleColour(band.Colour, 0.9));
  }
  DrawRangeFill(*UpperRangeCurve, *LowerRangeCurve);
}

void tFennikRackC6Graph::DragBand(int x, int y) {
  if (!OnEQControlChange || TouchedBand < 0) return;
  const int n = ParametricCurve->nSamples;
  // Without samples the upper bound of the clamp below would be -1, less than its lower bound.
  if (n <= 0) return;
  const int band = TouchedBand;
  const int px = x - TouchPoint.X, py = y - TouchPoint.Y;
  const float f = ParametricCurve->FrequencyLUT[size_t(std::clamp(px, 0, n - 1))];
  // A bell goes straight to the frequency under the finger. A crossover band moves by the distance
  // since the last point, because its handle does not sit on the crossover.
  if (IsParametric(band))
    SetParametricFrequency(band, f);
  else
    SlideCentreFrequency(band, px - LastPoint.X);
  // View positions give tenths of a dB, so the limit of 180 stands for 18 dB either way.
  const float gain = float(std::clamp(ParametricCurve->tCurve::ViewtoY(py), -180, 180)) / 10.0f;
  SetBandGain(band, gain);
  LastPoint = {px, py};
  OnEQControlChange(band, f, gain);
}
