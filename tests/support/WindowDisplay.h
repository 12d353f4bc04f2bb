// Whether the window tests can reach the window system: they skip, with the
// reason, when TARSINE_HEADLESS is set or no display can be opened.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/Forms.h"
#include "support/SanitizedBuild.h"

namespace testsupport {

// A window is mapped within a few seconds; a sanitized test program on a
// busy machine takes longer.
inline constexpr uint32_t kWindowViewableMs = kSanitizedBuild ? 30000 : 5000;

inline bool NoDisplay(std::string& why) {
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::string(headless) != "0") {
    why = "TARSINE_HEADLESS is set";
    return true;
  }
  if (!display || !*display || !ui::OpenDisplay(false)) {
    why = "no display can be opened (DISPLAY unset or refused)";
    return true;
  }
  return false;
}

}  // namespace testsupport
