// Response tables: what a raw control position 0 to 255 means (a gain in
// dB, a frequency, a ratio). A small seed of break points describes a
// table; identical seeds share one table through the program-wide cache.
// No drawing here: the console model needs the tables without the kit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

enum tCurveType : uint8_t {
  cv_Int,
  cv_Lin,
  cv_Log10,
  cv_RevLog10,
  cv_Sqr,
  cv_RevSqr,
  cv_Log2,
  cv_Custom,
  cv_Sine,
  cv_Spread,
};

struct tResponsePoint {
  int32_t Posn;  // raw position 0 to 255
  float Value;
};
using pResponsePoints = const tResponsePoint*;

// Curve definitions are constant program data and do not own their points.
struct tResponseSeed {
  tCurveType CurveType;
  const char* UnitDesc;  // unit text shown after a value; not part of the key
  uint16_t nPoints;
  pResponsePoints ResponsePoints;
};

using tResponseLUT = std::array<float, 256>;
using pResponseLUT = tResponseLUT*;

// Fills the entries of Table that the curve's segments cover; entries that
// no segment writes keep what they held.
void BuildResponseLUT(const tResponseSeed& Seed, tResponseLUT& Table);
// The same for a table of Count entries (positions 0..Count - 1), for
// curves sampled once per pixel column rather than per raw position.
void BuildResponseTable(const tResponseSeed& Seed, float* Table, int Count);

// Index 0..Last of the entry nearest to X in a monotonic run of values.
int FindLUTIndex(const float* Table, int Last, float X);

// The 32-bit checksum under which the cache files a seed.
int32_t ResponseSeedChecksum(const tResponseSeed& Seed);

class tResponseLUTManager {
public:
  tResponseLUTManager();
  ~tResponseLUTManager();
  tResponseLUTManager(const tResponseLUTManager&) = delete;
  tResponseLUTManager& operator=(const tResponseLUTManager&) = delete;

  // The shared table for this curve, built on first request. It stays valid
  // until Clear.
  pResponseLUT GetResponseLUT(const tResponseSeed& Seed);
  pResponseLUT CreateResponseLUT(const tResponseSeed& Seed, int32_t Checksum);
  void Clear();
  int Count() const { return int(Blocks_.size()); }

private:
  struct tBlock;
  std::vector<std::unique_ptr<tBlock>> Blocks_;
};

// The one manager of the program.
extern tResponseLUTManager ResponseLUTManager;
