// A program of ours as a process in windows on a display of the test's own:
// the helper processes of a run, the display (Xvfb), where the window
// system shows a form, and the display's pointer pressed on it (XTest).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/Forms.h"
#include "support/OwnDisplay.h"
#include "support/SanitizedBuild.h"

namespace programtest {

using namespace std::chrono_literals;

// Waits for a condition with a bounded time, looking every 20 ms.
inline bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

using testsupport::ChildProcess;
using testsupport::OwnDisplay;

// A form's window as the display shows it: where it lies and its scale
// against the form's own pixels.
// A panel drawn inside a screen is that screen's window with the panel's
// place on the screen.
struct ShownForm {
  gfx::TRect Place;
  double Scale = 1;
  int Left = 0, Top = 0;
  int X(int formX) const { return Place.Left + int((Left + formX) * Scale + Scale / 2); }
  int Y(int formY) const { return Place.Top + int((Top + formY) * Scale + Scale / 2); }
  ShownForm Panel(int left, int top) const {
    ShownForm p = *this;
    p.Left += left;
    p.Top += top;
    return p;
  }
};

// What the display shows of a form's window.
inline std::vector<uint32_t> Pixels(const ShownForm& f) { return ui::WindowSystemScreenPixels(f.Place); }
// Waits until the window shows something other than before (a panel
// opened, a list filled).
inline bool WaitChanged(const ShownForm& f, const std::vector<uint32_t>& before,
                        std::chrono::milliseconds timeout = 10s) {
  return WaitUntil([&] { return Pixels(f) != before; }, timeout);
}

// A condition that holds once a look shows the same twice in a row (a
// panel that opened has been drawn whole) and, where Unlike is given, no
// longer shows that: what a press did has shown and is painted whole.
inline std::function<bool()> ShowsSettled(std::function<std::vector<uint32_t>()> Look,
                                          std::optional<std::vector<uint32_t>> Unlike = std::nullopt) {
  auto last = std::make_shared<std::optional<std::vector<uint32_t>>>(Unlike);
  return [Look = std::move(Look), Unlike = std::move(Unlike), last] {
    std::vector<uint32_t> now = Look();
    const bool settled = *last && now == **last && (!Unlike || now != *Unlike);
    *last = std::move(now);
    return settled;
  };
}

// The shown window whose title is given, or (title empty) whose size in
// display pixels is width by height; the scale is taken from the width.
inline bool FindShownForm(const std::string& title, int formWidth, int width, int height, ShownForm& out) {
  for (const ui::TShownWindow& w : ui::WindowSystemShownWindows()) {
    if (!title.empty() ? w.Title == title : (w.Place.Width() == width && w.Place.Height() == height)) {
      out.Place = w.Place;
      out.Scale = double(w.Place.Width()) / formWidth;
      return true;
    }
  }
  return false;
}

// Waits for a program's main window, known by how its title begins (a
// program may add its state behind); the scale is taken from the width the
// form is laid out for.
inline bool WaitForWindowTitled(const std::string& titleStart, int formWidth, ShownForm& out,
                                std::chrono::milliseconds timeout = 30s) {
  return WaitUntil(
      [&] {
        for (const ui::TShownWindow& w : ui::WindowSystemShownWindows())
          if (w.Title.rfind(titleStart, 0) == 0) {
            out.Place = w.Place;
            out.Scale = double(w.Place.Width()) / formWidth;
            return true;
          }
        return false;
      },
      timeout);
}

// The shown windows, for a failure's message.
inline std::string ShownWindowsText() {
  std::string s;
  for (const ui::TShownWindow& w : ui::WindowSystemShownWindows())
    s += "\n  \"" + w.Title + "\" " + std::to_string(w.Place.Width()) + "x" + std::to_string(w.Place.Height()) + "+" +
         std::to_string(w.Place.Left) + "+" + std::to_string(w.Place.Top);
  return s;
}

// Keeps a press a tenth of a second after the one before, a quick hand's
// pace: the console is made for presses by hand, and tests press no
// faster. Nothing waits on it for what a press did: programs on the
// test's own display take no two presses as a double press (OwnDisplay),
// so each press reaches our forms as one of its own, with its release,
// however soon after the one before; a test that needs a press's effect
// awaits it on a condition (ClickUntil, InputTaken).
inline void AwaitNextPress() {
  static std::chrono::steady_clock::time_point lastPress{};
  constexpr auto kHandsPace = 100ms;
  std::this_thread::sleep_until(lastPress + kHandsPace);
  lastPress = std::chrono::steady_clock::now();
}

// A press and release of the display's pointer at a form's point.
inline bool ClickAt(const ShownForm& f, int x, int y) {
  AwaitNextPress();
  const bool down = ui::WindowSystemPointerAt(f.X(x), f.Y(y), ui::TPointerAction::Press);
  std::this_thread::sleep_for(200ms);  // a hand's press, not a glitch of the screen
  return ui::WindowSystemPointerAt(f.X(x), f.Y(y), ui::TPointerAction::Release) && down;
}

// A press at a point of one screen, moved in ten steps as a hand drags
// onto a point of another screen, and released there. Each step waits for
// the program to have taken the one before, as a hand's drag is followed:
// a busy program would otherwise read the whole drag at once.
inline bool DragOnto(const ShownForm& From, int x, int y, const ShownForm& To, int toX, int toY) {
  AwaitNextPress();
  const int x0 = From.X(x), y0 = From.Y(y), x1 = To.X(toX), y1 = To.Y(toY);
  const uint32_t bound = uint32_t(5000 * testsupport::kSlowFactor);
  if (!ui::WindowSystemPointerAt(x0, y0, ui::TPointerAction::Press)) return false;
  ui::WindowSystemInputTaken(x0, y0, 3, bound);
  for (int step = 1; step <= 10; ++step) {
    std::this_thread::sleep_for(30ms);
    const int mx = x0 + (x1 - x0) * step / 10, my = y0 + (y1 - y0) * step / 10;
    ui::WindowSystemPointerAt(mx, my, ui::TPointerAction::Move);
    ui::WindowSystemInputTaken(mx, my, 3, bound);
  }
  std::this_thread::sleep_for(100ms);
  return ui::WindowSystemPointerAt(x1, y1, ui::TPointerAction::Release);
}

// Whether the program showing the form's point has taken the input given
// so far: it read it and went twice more round its loop, which painted
// what the input did at once. The wait ends early once Enough holds
// (when given); it ends at a bound without the program's answer when the
// program is busy, or reads its input in a loop of its own (a modal box's)
// that answers no pings.
inline bool InputTaken(const ShownForm& f, int x, int y, const std::function<bool()>& Enough = {}) {
  return ui::WindowSystemInputTaken(f.X(x), f.Y(y), 3, uint32_t(5000 * testsupport::kSlowFactor), Enough);
}

// Presses a form's point until Done holds. Once the program has taken a
// press, what it does shows within a short while; a press that did nothing
// awaited (one the busy program let go by, or a first touch that only
// made its strip the assigned one) is so seen at once and made again, and
// none is made while the one before may still show.
inline bool ClickUntil(const ShownForm& f, int x, int y, const std::function<bool()>& Done,
                       std::chrono::milliseconds bound = 30s * testsupport::kSlowFactor) {
  constexpr std::chrono::milliseconds kShowsWithin = 1s * testsupport::kSlowFactor;
  bool pressed = false;
  return WaitUntil(
      [&] {
        // A press that showed late is not made again.
        if (pressed && Done()) return true;
        ClickAt(f, x, y);
        pressed = true;
        InputTaken(f, x, y, Done);
        return WaitUntil(Done, kShowsWithin);
      },
      bound);
}

// A window that is shown now and was not among those before.
inline bool NewWindow(const std::vector<ui::TShownWindow>& before, ui::TShownWindow& out) {
  for (const ui::TShownWindow& w : ui::WindowSystemShownWindows()) {
    bool known = false;
    for (const ui::TShownWindow& b : before) known = known || (b.Place == w.Place && b.Title == w.Title);
    if (!known) return out = w, true;
  }
  return false;
}

// Presses Yes on the question box that opened since `before`; false when
// none opened within the time-out. The box is 116 high at the screen's
// scale for a question of up to two lines and grows by a line's 14 for
// each line more, its keys going down with it.
inline bool AnswerYes(const ShownForm& screen, const std::vector<ui::TShownWindow>& before, int lines = 2,
                      std::chrono::milliseconds timeout = 10s * (testsupport::kSanitizedBuild ? 3 : 1)) {
  constexpr int kTwoLineHeight = 116, kLineHeight = 14;
  const int grown = std::max(lines - 2, 0) * kLineHeight;
  ui::TShownWindow w;
  const int height = int((kTwoLineHeight + grown) * screen.Scale);
  if (!WaitUntil([&] { return NewWindow(before, w) && std::abs(w.Place.Height() - height) <= 1; }, timeout)) return false;
  ShownForm box;
  box.Place = w.Place;
  box.Scale = screen.Scale;
  const int width = int(w.Place.Width() / box.Scale + 0.5);
  // Yes lies left of the middle, No right of it, both 72 down from the
  // top of a two-line box.
  return ClickAt(box, width / 2 - 31, 88 + grown);
}

// Types into an editable field of a screen as an operator at a keyboard
// does: a press on the field opens its editor, Backspace clears what it
// held, the text goes in and Enter ends the edit.
inline bool TypeInto(const ShownForm& screen, int x, int y, const std::string& text, int clear = 24) {
  if (!ClickAt(screen, x, y)) return false;
  std::this_thread::sleep_for(300ms);  // the editor opens on the release
  for (int i = 0; i < clear; ++i)
    if (!ui::WindowSystemKey("BackSpace")) return false;
  return ui::WindowSystemType(text) && ui::WindowSystemKey("Return");
}

// A press at a form's point, moved by dx, dy in ten steps as a hand
// drags, and released there; kept as far from the press before as a
// click is.
inline bool DragAt(const ShownForm& f, int x, int y, int dx, int dy) {
  AwaitNextPress();
  if (!ui::WindowSystemPointerAt(f.X(x), f.Y(y), ui::TPointerAction::Press)) return false;
  for (int step = 1; step <= 10; ++step) {
    std::this_thread::sleep_for(30ms);
    ui::WindowSystemPointerAt(f.X(x + dx * step / 10), f.Y(y + dy * step / 10), ui::TPointerAction::Move);
  }
  std::this_thread::sleep_for(100ms);
  return ui::WindowSystemPointerAt(f.X(x + dx), f.Y(y + dy), ui::TPointerAction::Release);
}

}  // namespace programtest
