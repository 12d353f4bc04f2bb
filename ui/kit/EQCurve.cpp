/*
 * Computes the summed response of a set of EQ bands. A sample index becomes a frequency through
 * FrequencyLUT, and CalculateGain adds up the dB of the contributing bands by one of two formula
 * sets. An owner writes EQCoeffs directly and sets nSamplesUpdated to 0; Generate then recomputes
 * all samples at once, while ReGenerate works on from that counter and gives way to input.
 * PowersOf keeps the powers of each band's gain from sample to sample.
 */
#include "ui/kit/EQCurve.h"

#include <cmath>

#include "core/model/ConsoleTypes.h"
#include "core/model/response/ResponseCurves.h"

namespace {
constexpr float kLowestFrequency = 20.0f, kHighestFrequency = 20000.0f;
// The standard shelves are drawn with at most this quality: steeper shelves
// overshoot in the formula where the engine's do not.
constexpr long double kMaxShelfQuality = 0.85L;
}  // namespace

tEQCurve::tEQCurve(int32_t xMin_, int32_t yMin_, int32_t xMax_, int32_t yMax_, int Samples, int Bands, bool F6)
    : tCurve(xMin_, yMin_, xMax_, yMax_, Samples) {
  ln10_20 = std::log(10.0) / 20.0;
  pi2_SampleFrequency = 2.0 * M_PI / kEQSampleFrequency;
  // Without bands this only marks the (zero) samples as computed.
  Generate();
  Build_FrequencyLUT();
  // EQCoeffs and powers_ have kMaxEQBands rows, so the count is held within 0 to 8 before it can
  // index them.
  nBands = uint8_t(Bands < 0 ? 0 : Bands > kMaxEQBands ? kMaxEQBands : Bands);
  FilterSlope = 1;
  F6Equations = F6;
}

void tEQCurve::Build_FrequencyLUT() {
  FrequencyLUT.assign(size_t(nSamples), 0.0f);
  const tResponsePoint points[2] = {{0, kLowestFrequency}, {nSamples - 1, kHighestFrequency}};
  const tResponseSeed seed{cv_Log2, "Hz", 2, points};
  BuildResponseTable(seed, FrequencyLUT.data(), nSamples);
}

int tEQCurve::YtoView(int32_t y) const {
  int v = tCurve::YtoView(y);
  if (v < rView.Top) v = rView.Top;
  if (v > rView.Bottom - 1) v = rView.Bottom - 1;
  return v;
}

void tEQCurve::Generate() {
  if (nBands > 0) tCurve::Generate();
  nSamplesUpdated = nSamples;
}

// Rounds to whole tenths of a dB: 3.27 dB becomes 33.
int32_t tEQCurve::Yfunction(int x) { return int32_t(std::nearbyint(10.0 * CalculateGain(x))); }

bool tEQCurve::ReGenerate() {
  if (nBands == 0) return true;
  while (nSamplesUpdated < nSamples) {
    Data[size_t(nSamplesUpdated)] = Yfunction(nSamplesUpdated);
    // Counted before the early return, so the next call resumes at the first sample not yet
    // stored.
    ++nSamplesUpdated;
    if (nSamplesUpdated < nSamples && InputPending()) return false;
  }
  return true;
}

double tEQCurve::CalculateGain(int x) const {
  if (x < 0 || x >= nSamples) return 0;
  const long double f = FrequencyLUT[size_t(x)];
  long double sum = 0;
  for (int b = 0; b < nBands; ++b) {
    const auto& c = EQCoeffs[size_t(b)];
    // Both formula sets divide by the band's frequency, so a band at 0 Hz must be left out here.
    if (c[ecFrequency] == 0) continue;
    if (!IgnoreInSwitches && c[ecSwitch] == 0) continue;
    if (F6Equations) {
      long double dB;
      if (F6Gain(b, f, dB)) sum += dB;
    } else {
      sum += StandardGain(b, f);
    }
  }
  return double(sum);
}

const tEQCurve::tGainPowers& tEQCurve::PowersOf(int band) const {
  const auto& c = EQCoeffs[size_t(band)];
  tGainPowers& p = powers_[size_t(band)];
  // Gain and option are the whole key: frequency, quality and type do not enter these powers.
  if (!p.Valid || p.Gain != c[ecGain] || p.Option != c[ecOption]) {
    const long double G = c[ecGain];
    const bool mirror = c[ecOption] != 0 && G < 0;
    // With the option on, a cut of -6 dB is stored as the boost of +6 dB, 10^0.3 - 1 = 0.995.
    // StandardGain computes that boost and negates the result, so both methods must test the same
    // mirror condition.
    p.A20 = mirror ? std::pow(10.0L, -G / 20) - 1 : std::pow(10.0L, G / 20) - 1;
    p.A40 = std::pow(10.0L, G / 40);
    p.A80 = std::pow(10.0L, G / 80);
    p.Gain = c[ecGain];
    p.Option = c[ecOption];
    p.Valid = true;
  }
  return p;
}

// One band's dB by the standard set. A magnitude whose logarithm is not
// defined (a high-pass at 0 Hz) adds nothing.
long double tEQCurve::StandardGain(int band, long double f) const {
  const auto& c = EQCoeffs[size_t(band)];
  const long double w = f * pi2_SampleFrequency;
  const long double w0 = (long double)c[ecFrequency] * pi2_SampleFrequency;
  const long double W = w / w0;
  const long double G = c[ecGain];
  const long double Q = c[ecQuality];
  const int type = int(std::lround(c[ecType]));
  // A cut mirrors the boost of the same size when the option is on.
  const bool mirror = c[ecOption] != 0 && G < 0;
  const long double a = PowersOf(band).A20;
  long double M;
  switch (type) {
    // At the band's frequency W is 1, so M is sqrt(1/2), or -3.01 dB.
    case eqLowPass: M = std::sqrt(1 / (1 + W * W * W * W)); break;
    case eqHighPass: M = std::sqrt(1 / (1 + 1 / (W * W * W * W))); break;
    case eqBell: {
      const long double u = (w0 * w0 - w * w) / (w0 * w);
      // At the centre u is 0 and M is 1 + a, the full gain; a larger Q makes the bell fall off
      // faster on both sides.
      M = 1 + a / std::sqrt(1 + Q * Q * u * u);
      break;
    }
    case eqLowShelf:
    case eqHighShelf: {
      // One formula serves both shelves: the high shelf takes the inverse ratio, which puts the
      // full gain above the band's frequency instead of below.
      const long double v = type == eqLowShelf ? W : 1 / W;
      const long double q = Q > kMaxShelfQuality ? kMaxShelfQuality : Q;
      const long double r = 1 / q;
      M = 1 + a / std::sqrt(1 + (r * r - 2) * v * v + v * v * v * v);
      break;
    }
    case eqSwitchedLowPass: M = std::pow(2.0L, std::sqrt(1 / (1 + W * W * W * W))); break;
    default: return 0;
  }
  // Written as a negation so that a NaN is caught as well as zero and negative values.
  if (!(M > 0) || std::isinf(M)) return 0;
  // ln(M) / (ln(10) / 20) equals 20 * log10(M): M = 2 gives 6.02 dB.
  long double dB = std::log(M) / ln10_20;
  if ((type == eqLowPass || type == eqHighPass) && FilterSlope != 1) dB *= FilterSlope;
  if (type == eqBell || type == eqLowShelf || type == eqHighShelf)
    if (mirror) dB = -dB;
  return dB;
}

// One band's dB by the F6 set; false when the band adds nothing. A band of
// quality 0 has no defined response there and is left out.
bool tEQCurve::F6Gain(int band, long double f, long double& dB) const {
  const auto& c = EQCoeffs[size_t(band)];
  const long double W = (f * pi2_SampleFrequency) / ((long double)c[ecFrequency] * pi2_SampleFrequency);
  const long double Q = c[ecQuality];
  if (Q == 0) return false;
  const int type = int(std::lround(c[ecType]));
  const long double W2 = W * W;
  const long double d = (1 - W2) * (1 - W2) + W2 / (Q * Q);
  long double t;
  switch (type) {
    case eqLowPass: t = 1 / d; break;
    case eqHighPass: t = W2 * W2 / d; break;
    case eqBell: {
      const long double A = PowersOf(band).A80;
      // At W = 1 this comes to A^4, and with A = 10^(G/80) that is 10^(G/20), so the centre
      // reaches exactly G dB.
      t = ((1 - W2) * (1 - W2) + (A / Q) * (A / Q) * W2) / ((1 - W2) * (1 - W2) + W2 / ((Q * A) * (Q * A)));
      break;
    }
    case eqLowShelf: {
      const long double A = PowersOf(band).A40;
      // Far below the band's frequency t tends to A * A = 10^(G/20), the full gain; far above it
      // tends to 1, or 0 dB.
      t = A * std::sqrt(((A - W2) * (A - W2) + (A / Q) * W2) / ((1 - A * W2) * (1 - A * W2) + (A / Q) * W2));
      break;
    }
    case eqHighShelf: {
      const long double A = PowersOf(band).A40;
      // The low shelf's fraction turned over, so the full gain lies above the band's frequency.
      t = A * std::sqrt(((1 - A * W2) * (1 - A * W2) + (A / Q) * W2) / ((A - W2) * (A - W2) + (A / Q) * W2));
      break;
    }
    default: return false;
  }
  if (!(t > 0) || std::isinf(t)) return false;
  dB = 20 * std::log10(t);
  return true;
}
