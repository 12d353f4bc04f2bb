/*
 * Models each band as its own filter, a high-pass and low-pass pair for its side chain, and one
 * row in three shared curves: the current response and the two limits of the gain range. A setter
 * returns early when its value is unchanged; otherwise it stores the value and ends in
 * UpdateChanges, which regenerates the curves, recomputes the total and repaints. DragBand feeds
 * the same setters from a moving finger and then reports through OnEQControlChange. Band i is row
 * i in the shared curves, so one index serves the records and the curves alike.
 */
#include "screens/processing/FennikRackF6Graph.h"

#include <algorithm>
#include <cmath>

#include "core/lib/Utils.h"
#include "platform/gfx/Canvas.h"

namespace fennikf6 {
constexpr gfx::TColor kTotalColour = 0x60C060;
constexpr float kButterworthQ = 0.70710677f;

// Type, quality, frequency and gain of one filter band.
void CopyBandCoefficients(const tEQCurve& From, int FromBand, tEQCurve& To, int ToBand) {
  // ecSwitch is left out on purpose: a solo curve's one band was switched on when it was made and
  // has to stay on whatever the source row says.
  for (int c : {ecType, ecQuality, ecFrequency, ecGain}) To.EQCoeffs[size_t(ToBand)][size_t(c)] = From.EQCoeffs[size_t(FromBand)][size_t(c)];
}

// Takes its limits and sample count from Model, so sample i means the same frequency in both and
// GenerateTotalCurve can use one index for them.
std::unique_ptr<tEQCurve> SoloCurve(const tEQCurve& Model) {
  auto c = std::make_unique<tEQCurve>(Model.xMin, Model.yMin, Model.xMax, Model.yMax, Model.nSamples, 1, Model.F6Equations);
  c->EQCoeffs[0][ecSwitch] = 1;
  return c;
}
}  // namespace fennikf6

tFennikRackF6Graph::tFennikRackF6Graph(int32_t NumBands, tIndicator32* aContainer, const gfx::TBitmap32& ColourMask,
                                       const gfx::TBitmap32& ScreenMask, const gfx::TBitmap32& ScreenTouchedMask)
    : tFennikRackGraph(NumBands, aContainer, ColourMask, ScreenMask, ScreenTouchedMask) {
  // Called here and not in the base constructor, because it reaches the virtual InitialiseBands,
  // which would not yet resolve to this class there.
  CreateBands(ColourMask, ScreenMask, ScreenTouchedMask);
  TotalCurveColour = fennikf6::kTotalColour;
}

tFennikRackF6Graph::~tFennikRackF6Graph() = default;

void tFennikRackF6Graph::InitialiseBands() {
  const int w = BackBufferWidth, h = BackBufferHeight;
  FilterBands.clear();
  FilterBands.resize(size_t(nBands));
  SideChainFilters.clear();
  SideChainFilters.resize(size_t(nBands));
  FirstParametricBand = 0;
  // One bit per band, from bit 0 up: six bands give (1 << 6) - 1 = 63.
  ParametricBands = uint8_t((1u << nBands) - 1);
  for (int i = 0; i < nBands; ++i) {
    tFennikRackBandRec& band = FilterBands[size_t(i)];
    band.BandNumber = i;
    band.EQCurve = MakeRackCurve(w, h, 1, true);
    band.EQCurve->EQCoeffs[0][ecType] = eqBell;
    band.EQCurve->EQCoeffs[0][ecSwitch] = 1;
    band.Colour = kBandColours[size_t(i)];
    tFennikRackBandRec& side = SideChainFilters[size_t(i)];
    side.BandNumber = i;
    // Two filters per side chain: row 0 is the high-pass, row 1 the low-pass. SetSideChainFilters
    // relies on that order when it writes the corner frequencies.
    side.EQCurve = MakeRackCurve(w, h, 2, true);
    auto& c = side.EQCurve->EQCoeffs;
    c[0][ecType] = eqHighPass;
    c[1][ecType] = eqLowPass;
    for (int f = 0; f < 2; ++f) {
      c[size_t(f)][ecSwitch] = 1;
      c[size_t(f)][ecQuality] = fennikf6::kButterworthQ;
    }
    side.Colour = kBandColours[size_t(i)];
  }
  // Builds a curve with a row per band, typed like the band's own filter. It must run after the
  // loop above, which creates the filters it reads.
  auto bands = [&] {
    auto c = MakeRackCurve(w, h, nBands, true);
    c->IgnoreInSwitches = false;
    for (int i = 0; i < nBands; ++i) {
      c->EQCoeffs[size_t(i)][ecType] = FilterBands[size_t(i)].EQCurve->EQCoeffs[0][ecType];
      c->EQCoeffs[size_t(i)][ecSwitch] = 1;
    }
    return c;
  };
  ParametricCurve = bands();
  UpperRangeCurve = bands();
  LowerRangeCurve = bands();
  // Needs no coefficients: GenerateTotalCurve writes its samples directly from the other curves.
  TotalCurve = MakeRackCurve(w, h, nBands, true);
  soloUpperRangeCurve = fennikf6::SoloCurve(*UpperRangeCurve);
  soloLowerRangeCurve = fennikf6::SoloCurve(*LowerRangeCurve);
  // With no bands there is no FilterBands[0] to copy the axes from, so the parametric curve serves
  // as the model.
  soloBandCurve = fennikf6::SoloCurve(nBands > 0 ? *FilterBands[0].EQCurve : *ParametricCurve);
}

void tFennikRackF6Graph::SetBandType(int32_t aBand, float aValue) {
  if (!ValidBand(aBand)) return;
  float& type = FilterBands[size_t(aBand)].EQCurve->EQCoeffs[0][ecType];
  if (type == aValue) return;
  type = aValue;
  for (tEQCurve* c : {ParametricCurve.get(), UpperRangeCurve.get(), LowerRangeCurve.get()})
    c->EQCoeffs[size_t(aBand)][ecType] = aValue;
  UpdateChanges();
}

void tFennikRackF6Graph::SetBandFrequency(int32_t aBand, float aValue) {
  if (!ValidBand(aBand)) return;
  tFennikRackBandRec& b = FilterBands[size_t(aBand)];
  if (b.CentreFrequency == aValue) return;
  b.CentreFrequency = aValue;
  b.EQCurve->EQCoeffs[0][ecFrequency] = aValue;
  ParametricCurve->EQCoeffs[size_t(aBand)][ecFrequency] = aValue;
  // Reads frequency and quality back from the band's own curve, so it has to follow the assignment
  // to that curve.
  SetSideChainFilters(aBand);
  UpperRangeCurve->EQCoeffs[size_t(aBand)][ecFrequency] = aValue;
  LowerRangeCurve->EQCoeffs[size_t(aBand)][ecFrequency] = aValue;
  UpdateChanges();
}

void tFennikRackF6Graph::SetBandQ(int32_t aBand, float aValue) {
  if (!ValidBand(aBand)) return;
  float& q = FilterBands[size_t(aBand)].EQCurve->EQCoeffs[0][ecQuality];
  if (q == aValue) return;
  q = aValue;
  ParametricCurve->EQCoeffs[size_t(aBand)][ecQuality] = aValue;
  SetSideChainFilters(aBand);
  UpperRangeCurve->EQCoeffs[size_t(aBand)][ecQuality] = aValue;
  LowerRangeCurve->EQCoeffs[size_t(aBand)][ecQuality] = aValue;
  UpdateChanges();
}

void tFennikRackF6Graph::SetBandGain(int32_t aBand, float aValue) {
  if (!ValidBand(aBand)) return;
  tFennikRackBandRec& b = FilterBands[size_t(aBand)];
  if (b.Gain == aValue) return;
  b.Gain = aValue;
  b.EQCurve->EQCoeffs[0][ecGain] = aValue;
  // The shared curve carries the gain plus the current audio level, while the band's own curve
  // keeps the set gain alone. With a gain of 4 and a level of -1.5 the row gets 2.5.
  ParametricCurve->EQCoeffs[size_t(aBand)][ecGain] = b.Gain + b.AudioControlLevel;
  SetParametricRange(aBand);
  UpdateChanges();
}

void tFennikRackF6Graph::SetBandRange(int32_t aBand, float aValue) {
  if (!ValidBand(aBand)) return;
  tFennikRackBandRec& b = FilterBands[size_t(aBand)];
  if (b.Range == aValue) return;
  b.Range = aValue;
  // No coefficient is written here: UpdateChanges calls SetParametricRange for each band, and that
  // turns the new range into the gains of the two limit curves.
  UpdateChanges();
}

// The sign of the range decides which limit moves away from the set gain. Gain 3 with range 6
// gives limits 9 and 3; gain 3 with range -6 gives 3 and -3. A range of 0 puts both on the gain.
void tFennikRackF6Graph::SetParametricRange(int32_t aBand) {
  if (!ValidBand(aBand)) return;
  const tFennikRackBandRec& b = FilterBands[size_t(aBand)];
  UpperRangeCurve->EQCoeffs[size_t(aBand)][ecGain] = b.Range > 0 ? b.Gain + b.Range : b.Gain;
  LowerRangeCurve->EQCoeffs[size_t(aBand)][ecGain] = b.Range > 0 ? b.Gain : b.Gain + b.Range;
}

void tFennikRackF6Graph::SetSideChainFilters(int32_t aBand) {
  if (!ValidBand(aBand)) return;
  const auto& own = FilterBands[size_t(aBand)].EQCurve->EQCoeffs[0];
  const float f = own[ecFrequency], v = own[ecQuality];
  // The width below divides by the quality, so a quality of zero leaves the corners as they were.
  if (v == 0) return;
  // Ratio between the band's frequency and each corner; a higher quality makes it smaller. For
  // quality 1 it is 2^1.6, about 3.03, so a band at 1000 listens from about 330 to 3031. The
  // corners are then held within 10 and 18000: a band at 10000 would reach 30314 and gets 18000.
  const float d = std::pow(2.0f, 1.0f / (2.0f * v) + 1.1f);
  auto& c = SideChainFilters[size_t(aBand)].EQCurve->EQCoeffs;
  c[0][ecFrequency] = f / d <= 10.0f ? 10.0f : f / d;
  c[1][ecFrequency] = f * d >= 18000.0f ? 18000.0f : f * d;
  const int type = int(std::lround(own[ecType]));
  if (type == eqLowShelf) c[0][ecFrequency] = 10.0f;
  if (type == eqHighShelf) c[1][ecFrequency] = 18000.0f;
}

// The range switches are set before the base call, because the base handles the parametric curve
// and then runs UpdateChanges, which already evaluates the range curves.
void tFennikRackF6Graph::SetBandBypassed(int32_t aBand, bool isBypassed) {
  if (ValidBand(aBand)) {
    UpperRangeCurve->EQCoeffs[size_t(aBand)][ecSwitch] = isBypassed ? 0.0f : 1.0f;
    LowerRangeCurve->EQCoeffs[size_t(aBand)][ecSwitch] = isBypassed ? 0.0f : 1.0f;
  }
  tFennikRackGraph::SetBandBypassed(aBand, isBypassed);
}

void tFennikRackF6Graph::UpdateChanges() {
  // Comes before the base call, which draws the parameter curves and with them the side chains'
  // sample data.
  for (auto& s : SideChainFilters) s.EQCurve->Generate();
  tFennikRackGraph::UpdateChanges();
}

// Without a solo the total is the parametric curve. With one, it is built from the soloed band's
// filter and side chain, and the limit curves become that band's limits plus the side chain if
// heard. AllCurves false refreshes the total's samples and leaves the stored limit samples alone.
void tFennikRackF6Graph::GenerateTotalCurve(bool AllCurves) {
  const int S = SoloedBand;
  const bool soloed = ValidBand(S);
  const tFennikRackBandRec* s = soloed ? &FilterBands[size_t(S)] : nullptr;
  if (soloed && !s->Bypassed) {
    fennikf6::CopyBandCoefficients(*UpperRangeCurve, S, *soloUpperRangeCurve, 0);
    fennikf6::CopyBandCoefficients(*LowerRangeCurve, S, *soloLowerRangeCurve, 0);
    fennikf6::CopyBandCoefficients(*s->EQCurve, 0, *soloBandCurve, 0);
    // The row was copied afresh just above, so adding the level does not build up over repeated
    // calls.
    soloBandCurve->EQCoeffs[0][ecGain] += s->AudioControlLevel;
  }
  bool sideChainHeard = false;
  if (soloed) {
    const int type = int(std::lround(s->EQCurve->EQCoeffs[0][ecType]));
    const bool shelf = type == eqLowShelf || type == eqHighShelf;
    // While BandListen is on, a bell is heard through its side chain and a shelf without it.
    // Otherwise the band's Split decides.
    sideChainHeard = BandListen ? !shelf : s->Split;
  }
  const int n = TotalCurve->nSamples;
  for (int i = 0; i < n; ++i) {
    double T = 0, U = 0, L = 0;
    if (!soloed) {
      T = ParametricCurve->CalculateGain(i);
      if (AllCurves) {
        U = UpperRangeCurve->CalculateGain(i);
        L = LowerRangeCurve->CalculateGain(i);
      }
    } else {
      const double side = sideChainHeard ? SideChainFilters[size_t(S)].EQCurve->CalculateGain(i) : 0.0;
      if (!s->Bypassed) {
        U = soloUpperRangeCurve->CalculateGain(i) + side;
        L = soloLowerRangeCurve->CalculateGain(i) + side;
        // Without BandListen the total is the side chain alone, or a flat line at 0 when that is
        // not heard.
        T = BandListen ? side + soloBandCurve->CalculateGain(i) : side;
      } else {
        T = U = L = side;
      }
    }
    // Samples are stored as tenths, rounded: a gain of 4.5 becomes 45.
    TotalCurve->Data[size_t(i)] = int32_t(std::lround(T * 10));
    if (AllCurves) {
      UpperRangeCurve->Data[size_t(i)] = int32_t(std::lround(U * 10));
      LowerRangeCurve->Data[size_t(i)] = int32_t(std::lround(L * 10));
    }
  }
}

void tFennikRackF6Graph::DrawParameterCurves() {
  ParameterCurvesBitmap.Clear(gfx::Color32(Color()));
  gfx::TCanvas canvas;
  canvas.SetTarget(&ParameterCurvesBitmap);
  for (int i = 0; i < nBands; ++i) {
    const tFennikRackBandRec& band = FilterBands[size_t(i)];
    const tEQCurve& curve = *band.EQCurve;
    const tEQCurve& side = *SideChainFilters[size_t(i)].EQCurve;
    // Translucent band colours; the added alpha wraps on purpose, as the
    // range fill's does.
    const gfx::TColor32 c = band.Bypassed ? gfx::Color32(kBypassedColour)
                                          : gfx::TColor32(gfx::Color32(band.Colour) + 0x30000000u);
    const int zero = curve.YtoView(0);
    // Start of the side chain's line. The sample test keeps a curve of zero width from reading
    // Data[0].
    int a = side.XtoView(0), b = side.nSamples > 0 ? side.YtoView(side.Data[0]) : 0;
    canvas.Pen.Color = ScaleColour(gfx::WinColor(c), 0.55);
    const int n = std::min(curve.ViewWidth, curve.nSamples);
    for (int j = 0; j < n; ++j) {
      const int row = curve.YtoView(curve.Data[size_t(j)]);
      // A curve lying on the zero row has no area to fill, so such columns are skipped, as are
      // bypassed bands.
      if (DrawBandGain_user && !band.Bypassed && row != zero) {
        const int x = curve.XtoView(j);
        // One column, from the curve to the zero line in either direction; the + 1 takes in the
        // last row.
        ParameterCurvesBitmap.FillRectBlend({x, std::min(row, zero), x + 1, std::max(row, zero) + 1}, c);
      }
      // The loop's bound comes from the band's own curve, so the side chain's sample count needs
      // its own test.
      if (DrawSideChains_user && j > 0 && j < side.nSamples) {
        const int col = side.XtoView(j), r2 = side.YtoView(side.Data[size_t(j)]);
        canvas.MoveTo(a, b);
        canvas.PixelLineTo(col, r2);
        a = col;
        b = r2;
      }
    }
  }
  if (DrawRange_user) DrawRangeFill(*UpperRangeCurve, *LowerRangeCurve);
}

void tFennikRackF6Graph::DragBand(int x, int y) {
  if (!OnEQControlChange || !ValidBand(TouchedBand)) return;
  const int n = ParametricCurve->nSamples;
  if (n <= 0) return;
  const int band = TouchedBand;
  // Taking off the grab offset kept by Touch gives the point's new place, so the point does not
  // jump under the finger.
  const int px = x - TouchPoint.X, py = y - TouchPoint.Y;
  const float f = ParametricCurve->FrequencyLUT[size_t(std::clamp(px, 0, n - 1))];
  SetBandFrequency(band, f);
  // The view gives tenths, held to -180..180: a row that reads 75 becomes a gain of 7.5, and the
  // limits are -18 and 18.
  const float gain = float(std::clamp(ParametricCurve->tCurve::ViewtoY(py), -180, 180)) / 10.0f;
  SetBandGain(band, gain);
  LastPoint = {px, py};
  // Told after the graph holds the new values, so a listener that sets the same values again stops
  // at the setters' equality tests.
  OnEQControlChange(band, f, gain);
}
