#include "core/model/response/ResponseCurves.h"

#include <cmath>
#include <cstring>

tResponseLUTManager ResponseLUTManager;

namespace {

int32_t FloatBitsOf(float v) {
  int32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Round to nearest, ties to even, as the stored tables were built.
double RoundEven(double v) { return std::nearbyint(v); }

void BuildSegment(tCurveType type, const tResponsePoint& s, const tResponsePoint& e,
                  float* T, int count) {
  const int ps = s.Posn, pe = e.Posn;
  if (pe < ps) return;
  const int dp = pe - ps;
  const float vs = s.Value, ve = e.Value;
  const float dv = ve - vs;
  // A bad seed must not write outside the table.
  auto put = [T, count](int j, double v) {
    if (j >= 0 && j < count) T[j] = float(v);
  };
  // Zero-width segments are not in any seed of the program; rather than
  // divide by zero, such a segment writes its start value.
  if (dp == 0) {
    if (type == cv_Custom || (type == cv_Log2 && vs == 0)) return;
    if (type == cv_Int)
      put(ps, RoundEven(vs));
    else if (type == cv_Spread)
      put(ps, std::pow(101.0, double(vs)) - 1);
    else
      put(ps, vs);
    return;
  }
  switch (type) {
    case cv_Int:
    case cv_Lin: {
      const float step = float(double(dv) / dp);
      float run = vs;
      for (int j = ps; j <= pe; ++j) {
        put(j, type == cv_Int ? RoundEven(run) : double(run));
        run = float(double(run) + double(step));
      }
      // Opposite end values: the centre is exactly zero, whatever the
      // running sum made of it.
      if (ve == -vs && ve != 0) {
        put(ps + dp / 2, 0.0);
        put(ps + dp / 2 + 1, 0.0);
      }
      break;
    }
    case cv_Log10:
    case cv_RevLog10: {
      const float g = float(std::log(double(dp) + 1));
      for (int j = ps; j <= pe; ++j) {
        const int k = j - ps;
        if (type == cv_Log10)
          put(j, vs + std::log(double(k) + 1) * dv / g);
        else
          put(j, vs + dv * (1 - std::log(double(dp - k) + 1) / g));
      }
      break;
    }
    case cv_Sqr:
    case cv_RevSqr: {
      const float f = float(double(dp) * dp);
      for (int j = ps; j <= pe; ++j) {
        const double k = j - ps;
        if (type == cv_Sqr)
          put(j, vs + k * k * dv / f);
        else
          put(j, vs + dv * (1 - (dp - k) * (dp - k) / f));
      }
      break;
    }
    case cv_Log2: {
      if (vs == 0) break;
      const double r = std::log(double(ve) / double(vs));
      for (int j = ps; j <= pe; ++j) {
        const double k = j - ps;
        put(j, vs * std::exp(r * k / dp));
      }
      break;
    }
    case cv_Sine: {
      for (int j = ps; j <= pe; ++j) {
        const double k = j - ps;
        put(j, vs + dv * std::sin(k * M_PI / (2.0 * dp)));
      }
      break;
    }
    case cv_Spread: {
      const float step = float(1.0 / dp);
      const double l101 = std::log10(101.0);
      float r = vs;
      for (int j = ps; j <= pe; ++j) {
        put(j, std::pow(10.0, double(r) * l101) - 1);
        r = float(double(r) + double(step));
      }
      break;
    }
    case cv_Custom:
    default:
      break;
  }
}

}  // namespace

void BuildResponseLUT(const tResponseSeed& Seed, tResponseLUT& Table) {
  BuildResponseTable(Seed, Table.data(), int(Table.size()));
}

void BuildResponseTable(const tResponseSeed& Seed, float* Table, int Count) {
  if (Seed.nPoints < 2 || !Seed.ResponsePoints || !Table) return;
  for (int i = 0; i + 1 < Seed.nPoints; ++i)
    BuildSegment(Seed.CurveType, Seed.ResponsePoints[i], Seed.ResponsePoints[i + 1], Table, Count);
}

int FindLUTIndex(const float* Table, int Last, float X) {
  if (!Table || Last <= 0) return 0;
  const float first = Table[0], lastv = Table[Last];
  if (std::isnan(X)) return 0;
  const float lo = first < lastv ? first : lastv;
  const float hi = first < lastv ? lastv : first;
  if (X < lo) X = lo;
  if (X > hi) X = hi;
  if (first == lastv) return 0;
  double est = RoundEven(double(Last) * (double(X) - first) / (double(lastv) - first));
  int e = est < 0 ? 0 : est > Last ? Last : int(est);
  if (first < lastv) {
    while (e < Last && Table[e] < X) ++e;
    while (e > 0 && Table[e] > X) --e;
  } else {
    while (e < Last && Table[e] > X) ++e;
    while (e > 0 && Table[e] < X) --e;
  }
  const float d = std::fabs(Table[e] - X);
  if (e > 0 && std::fabs(Table[e - 1] - X) < d) return e - 1;
  if (e < Last && std::fabs(Table[e + 1] - X) < d) return e + 1;
  return e;
}

int32_t ResponseSeedChecksum(const tResponseSeed& Seed) {
  // Signed sum with wrap-around, done unsigned to keep it defined.
  uint32_t sum = uint32_t(Seed.CurveType) + Seed.nPoints;
  for (uint32_t i = 0; i < Seed.nPoints && Seed.ResponsePoints; ++i) {
    const tResponsePoint& p = Seed.ResponsePoints[i];
    sum += (i + 1) * (uint32_t(p.Posn) + uint32_t(FloatBitsOf(p.Value)));
  }
  return int32_t(sum);
}

// A cache block keeps a copy of its seed's key data: a checksum hit is only
// a hit when the whole seed matches, so that two different seeds never
// share a table by accident of their sums.
struct tResponseLUTManager::tBlock {
  int32_t Checksum;
  tCurveType CurveType;
  std::vector<std::pair<int32_t, int32_t>> Points;  // position, value bits
  tResponseLUT Table;
};

namespace {
bool SameSeed(const tResponseSeed& s, tCurveType type,
              const std::vector<std::pair<int32_t, int32_t>>& pts) {
  if (s.CurveType != type || s.nPoints != pts.size()) return false;
  for (size_t i = 0; i < pts.size(); ++i)
    if (s.ResponsePoints[i].Posn != pts[i].first ||
        FloatBitsOf(s.ResponsePoints[i].Value) != pts[i].second)
      return false;
  return true;
}
}  // namespace

tResponseLUTManager::tResponseLUTManager() = default;
tResponseLUTManager::~tResponseLUTManager() = default;

pResponseLUT tResponseLUTManager::GetResponseLUT(const tResponseSeed& Seed) {
  const int32_t sum = ResponseSeedChecksum(Seed);
  for (auto& b : Blocks_)
    if (b->Checksum == sum && SameSeed(Seed, b->CurveType, b->Points)) return &b->Table;
  return CreateResponseLUT(Seed, sum);
}

pResponseLUT tResponseLUTManager::CreateResponseLUT(const tResponseSeed& Seed, int32_t Checksum) {
  auto b = std::make_unique<tBlock>();
  b->Checksum = Checksum;
  b->CurveType = Seed.CurveType;
  for (int i = 0; i < Seed.nPoints && Seed.ResponsePoints; ++i)
    b->Points.emplace_back(Seed.ResponsePoints[i].Posn, FloatBitsOf(Seed.ResponsePoints[i].Value));
  // What a custom table holds before its owner fills it: zeros.
  b->Table.fill(0.0f);
  BuildResponseLUT(Seed, b->Table);
  Blocks_.push_back(std::move(b));
  return &Blocks_.back()->Table;
}

void tResponseLUTManager::Clear() { Blocks_.clear(); }
