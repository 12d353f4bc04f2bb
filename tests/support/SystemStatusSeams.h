// What the status check's tests put in place of the platform's disk and
// memory readings (links/io/SystemStatus.cpp). The program never sets these,
// and only builds with the tests have them; a fixture that sets one clears
// it again.
#pragma once

#include <cstdint>
#include <functional>

// Kept token for token as the status check defines it.
struct tSystemStatusSources {
  std::function<int64_t()> DiskFree;
  std::function<int64_t()> DiskTotal;
  std::function<int()> MemoryLoad;
};
extern tSystemStatusSources SystemStatusSources;
