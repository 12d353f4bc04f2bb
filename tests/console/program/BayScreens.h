// A bay's screen as the whole-system tests meet it: its window, where its
// strips stand, and a console started with the display's pointer touching
// it as a finger.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NormalRun.h"
#include "surface/banks/SurfaceUnit.h"

namespace programtest {

inline std::string BayTitle(int bay) { return "Tarsine5 Channel Surface " + std::to_string(bay); }
// A bay's form: its screen and the side bar beside it.
inline constexpr int kBayFormWidth = tSurfaceForm::kScreenWidth + tSurfaceForm::kSideBarWidth;
// A strip's left edge on its bay's form (strips count from 1; a gap after
// every fourth).
constexpr int BayStripLeft(int strip) { return (strip - 1) * tSurfaceForm::kStripWidth + 1 + (strip - 1) / 4; }

// The display's pointer touches the bay's screen as a finger, as a touch
// screen would (set before Start).
inline void TouchBayWithPointer(const NormalRun& run, int bay) {
  std::ofstream(run.Home() + "/Tarsine5.ini")
      << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nSurfacesUsingLeftButtonTouch=" << (1 << bay) << "\n";
}

// Starts the whole system, waits until the console has met the engine and
// finds the bay's form on the display.
inline ::testing::AssertionResult StartAndFindBay(NormalRun& run, int bay, ShownForm& form) {
  using namespace std::chrono_literals;
  std::string why;
  if (!run.Start(why)) return ::testing::AssertionFailure() << why << "\n" << run.Log() << ShownWindowsText();
  if (!WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
    return ::testing::AssertionFailure() << "the console never met the engine\n" << run.Log();
  if (!FindShownForm(BayTitle(bay), kBayFormWidth, 0, 0, form))
    return ::testing::AssertionFailure() << "no form of bay " << bay << "\n" << ShownWindowsText();
  return ::testing::AssertionSuccess();
}

// The screen's pixels of a rectangle of the form, given in the form's own
// coordinates.
inline std::vector<uint32_t> FormArea(const ShownForm& form, int left, int top, int width, int height) {
  const int l = form.X(left), t = form.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, form.X(left + width - 1) - l, form.Y(top + height - 1) - t));
}

// How many pixels two pictures of one area differ in.
inline size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

// Whether an area shows something drawn (not mostly one colour).
inline bool AreaDrawn(const std::vector<uint32_t>& area) {
  return !area.empty() && std::count(area.begin(), area.end(), area.front()) < std::ptrdiff_t(area.size() / 2);
}

// Waits until two looks at an area 200 ms apart are alike (a busy console
// may still be painting); `settled` is the last look.
inline bool AreaSettles(const std::function<std::vector<uint32_t>()>& look, std::vector<uint32_t>& settled) {
  using namespace std::chrono_literals;
  settled = look();
  return WaitUntil(
      [&] {
        std::this_thread::sleep_for(200ms);
        std::vector<uint32_t> now = look();
        const bool still = Differing(now, settled) == 0;
        settled = std::move(now);
        return still;
      },
      20s * kSlow);
}

// Touches a point of the form until more than a `part`th of the area
// differs from `before` (see ClickUntil).
inline bool TouchUntilChanged(const ShownForm& form, int x, int y, const std::function<std::vector<uint32_t>()>& look,
                              const std::vector<uint32_t>& before, size_t part) {
  return ClickUntil(form, x, y, [&] { return Differing(look(), before) > before.size() / part; });
}

}  // namespace programtest
