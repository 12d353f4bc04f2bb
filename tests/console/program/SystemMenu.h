// The master screen's System menu in the normal run: its key at the top
// left opens the menu panel, whose rows open the system's own panels.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "NormalRun.h"

namespace programtest {

// The System key, and the top of the menu panel's rows (under its key row).
inline constexpr int kSystemKeyX = 43, kSystemKeyY = 16;
inline constexpr int kSystemMenuRowsTop = 33;

// Waits until the screen shows the same twice in a row: a panel that
// opened has been drawn whole.
inline bool WaitSettled(const ShownForm& Screen) {
  return WaitUntil(ShowsSettled([&] { return Pixels(Screen); }), std::chrono::seconds(10) * kSlow);
}

// Presses the System key and waits until its menu panel is drawn whole.
inline ::testing::AssertionResult OpenSystemMenu(const NormalRun& run) {
  const std::vector<uint32_t> before = Pixels(run.master);
  if (!ClickAt(run.master, kSystemKeyX, kSystemKeyY)) return ::testing::AssertionFailure() << "the System key takes no press";
  if (!WaitChanged(run.master, before, std::chrono::seconds(10) * kSlow))
    return ::testing::AssertionFailure() << "the System menu never opens\n" << ShownWindowsText() << run.Log();
  if (!WaitSettled(run.master)) return ::testing::AssertionFailure() << "the System menu never settles";
  return ::testing::AssertionSuccess();
}

}  // namespace programtest
