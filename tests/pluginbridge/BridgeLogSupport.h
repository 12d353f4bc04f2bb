// The bridge's log as the tests read it: the file the library writes in its
// program folder, and a bounded wait for a text to appear there.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/SanitizedBuild.h"

namespace bridgetest {

// What the library and the stand-in do is awaited this long at most; a
// sanitizer's build takes longer, and a loaded machine longer still.
inline constexpr uint32_t kWaitMs = 3000 * testsupport::kSlowFactor;

inline std::string BridgeLogText(const std::filesystem::path& folder) {
  std::ifstream f(folder.string() + "/KelvraWaves.log", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The log gains the text within the time-out, which widens with a
// sanitizer's slowness: the library's threads log later there, and a
// loaded machine makes them later still.
inline bool BridgeLogShows(const std::filesystem::path& folder, const std::string& text, uint32_t ms = 3000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms * testsupport::kSlowFactor);
  while (std::chrono::steady_clock::now() < deadline) {
    if (BridgeLogText(folder).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return BridgeLogText(folder).find(text) != std::string::npos;
}

}  // namespace bridgetest
