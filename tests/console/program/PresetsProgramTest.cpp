// Channel presets in the normal run: on an input bay, the EQ panel's
// "presets" key opens the presets panel of the strip's channel; "new" takes
// a preset of it after its EQ was switched; the panel opened from the next
// strip recalls that preset with the EQ scope, and the switch reaches the
// engine simulator on the second channel; switched back there and recalled
// again, the switch is back at the engine. Every press is the display's
// pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/strips/EQExpandedForm.h"
#include "surface/banks/SurfaceUnit.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kPresetsBay = 1;
constexpr int StripX(int Strip) { return programtest::BayStripLeft(Strip); }
constexpr int kEQSectionY = 164 + 17 + 42 + 12, kEQSectionX = 70;
constexpr int PanelX(int Strip) { return StripX(Strip) - (TEQExpandedForm::kWidth - tSurfaceForm::kStripWidth) / 2; }
// Keys of the EQ panel (its top at the screen's top).
constexpr int kEQOnX = 6 + 8, kEQOnY = 482 + 8, kPresetsKeyX = 112 + 26, kPresetsKeyY = 522 + 12;
// The presets panel: centred on the screen, at its top.
constexpr int kPresetsLeft = (1024 - TPresetsForm::kWidth) / 2;
constexpr int kNewX = kPresetsLeft + 604 + 38, kNewY = 44 + 12;
constexpr int kFirstRowX = kPresetsLeft + 148 + 60, kFirstRowY = 31 + 20 + 14;

using tKey = std::tuple<uint16_t, uint16_t, std::vector<uint32_t>>;
tKey KeyOf(const enginesim::SimMessage& m) {
  std::vector<uint32_t> data(m.Words.begin() + std::min<size_t>(3, m.Words.size()),
                             m.Words.end() - (m.Words.empty() ? 0 : 1));
  return {m.ID(), m.Band(), data};
}

// The engine messages that arrived since Before counted them.
std::vector<enginesim::SimMessage> Since(NormalRun& run, size_t Before) {
  std::vector<enginesim::SimMessage> all = run.engine.Received();
  return {all.begin() + std::ptrdiff_t(std::min(Before, all.size())), all.end()};
}

// A press the busy console may miss is made again until Done holds.
bool PressUntil(const ShownForm& Bay, int X, int Y, const std::function<bool()>& Done) {
  return WaitUntil(
      [&] {
        programtest::ClickAt(Bay, X, Y);
        return WaitUntil(Done, 3s * kSlow);
      },
      30s * kSlow);
}

}  // namespace

TEST(PresetsProgram, APresetTakenOnOneInputAndRecalledOnTheNextReachesTheEngine) {
  NormalRun run;
  programtest::TouchBayWithPointer(run, kPresetsBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kPresetsBay, bay));

  constexpr int kFirst = 5, kNext = 6;
  // A part of the bay's screen, in the form's own coordinates (the display
  // may show the form scaled).
  auto pixels = [&](int X, int Y, int W, int H) {
    return ui::WindowSystemScreenPixels(gfx::Bounds(bay.X(X), bay.Y(Y), bay.X(X + W) - bay.X(X), bay.Y(Y + H) - bay.Y(Y)));
  };
  auto differs = [](const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
    size_t n = 0;
    for (size_t i = 0; i < A.size() && i < B.size(); ++i) n += A[i] != B[i];
    return n > A.size() / 3;
  };
  // The EQ panel over the first strip: the strip's EQ section touched
  // until the panel covers the place over it (the first touch assigns the
  // strip, the next opens the panel).
  auto panelArea = [&](int Strip) {
    return pixels(PanelX(Strip) + 4, 4, TEQExpandedForm::kWidth - 8, TEQExpandedForm::kHeight - 12);
  };
  auto stillArea = [&](int Strip) {
    std::vector<uint32_t> last = panelArea(Strip);
    int still = 0;
    WaitUntil(
        [&] {
          std::vector<uint32_t> now = panelArea(Strip);
          size_t n = 0;
          for (size_t i = 0; i < now.size() && i < last.size(); ++i) n += now[i] != last[i];
          still = n < now.size() / 50 ? still + 1 : 0;
          last = std::move(now);
          return still >= 10;
        },
        20s * kSlow);
    return last;
  };
  auto openEQ = [&](int Strip) {
    const std::vector<uint32_t> closed = stillArea(Strip);
    return PressUntil(bay, StripX(Strip) + kEQSectionX, kEQSectionY, [&] {
      const std::vector<uint32_t> now = panelArea(Strip);
      size_t n = 0;
      for (size_t i = 0; i < now.size() && i < closed.size(); ++i) n += now[i] != closed[i];
      return n > closed.size() / 2;
    });
  };
  const bool eqOpen = openEQ(kFirst);
  ASSERT_TRUE(eqOpen) << "no EQ panel over strip " << kFirst;
  const std::vector<uint32_t> openPanel = stillArea(kFirst);

  // The EQ switched: the first channel's switch reaches the engine.
  size_t before = run.engine.Received().size();
  std::vector<enginesim::SimMessage> switched;
  ASSERT_TRUE(PressUntil(bay, PanelX(kFirst) + kEQOnX, kEQOnY, [&] {
    switched = Since(run, before);
    return !switched.empty();
  })) << "the EQ switch sent nothing";

  // "presets" opens the panel; "new" takes the preset.
  const auto panelClosed = pixels(kNewX - 30, kNewY - 10, 60, 20);
  ASSERT_TRUE(PressUntil(bay, PanelX(kFirst) + kPresetsKeyX, kPresetsKeyY,
                         [&] { return differs(pixels(kNewX - 30, kNewY - 10, 60, 20), panelClosed); }))
      << "no presets panel";
  const auto firstRowEmpty = pixels(kFirstRowX - 50, kFirstRowY - 8, 100, 16);
  ASSERT_TRUE(PressUntil(bay, kNewX, kNewY,
                         [&] { return differs(pixels(kFirstRowX - 50, kFirstRowY - 8, 100, 16), firstRowEmpty); }))
      << "no new preset in the list";
  // The same key closes the panel again.
  ASSERT_TRUE(PressUntil(bay, PanelX(kFirst) + kPresetsKeyX, kPresetsKeyY,
                         [&] { return !differs(pixels(kNewX - 30, kNewY - 10, 60, 20), panelClosed); }))
      << "the presets panel stayed open";

  // The next strip takes the EQ panel, and its presets panel recalls the
  // preset there.
  // The next strip's EQ section hands the panel over.
  ASSERT_TRUE(PressUntil(bay, StripX(kNext) + kEQSectionX, kEQSectionY, [&] {
    const std::vector<uint32_t> now = panelArea(kNext);
    size_t n = 0;
    for (size_t i = 0; i < now.size() && i < openPanel.size(); ++i) n += now[i] != openPanel[i];
    return n < openPanel.size() / 4;
  })) << "no EQ panel over strip " << kNext;
  ASSERT_TRUE(PressUntil(bay, PanelX(kNext) + kPresetsKeyX, kPresetsKeyY,
                         [&] { return differs(pixels(kNewX - 30, kNewY - 10, 60, 20), panelClosed); }))
      << "no presets panel for strip " << kNext;
  before = run.engine.Received().size();
  std::vector<enginesim::SimMessage> recalled;
  const uint16_t firstChannel = switched.front().Channel();
  // A touch on the preset: the recall sends the second channel the same
  // switch (a touch repeated recalls the same values, nothing more).
  ASSERT_TRUE(PressUntil(bay, kFirstRowX, kFirstRowY, [&] {
    recalled = Since(run, before);
    for (const auto& m : recalled)
      for (const auto& s : switched)
        if (m.Channel() != firstChannel && KeyOf(m) == KeyOf(s)) return true;
    return false;
  })) << "the recall did not reach the engine on the second channel (" << recalled.size() << " messages)";

  // The second channel's EQ switched back, then the preset recalled again:
  // the EQ scope puts the switch back at the engine.
  auto isSwitch = [&](const enginesim::SimMessage& m) {
    for (const auto& s : switched)
      if (KeyOf(m) == KeyOf(s)) return true;
    return false;
  };
  const uint16_t secondChannel = [&] {
    for (const auto& m : recalled)
      if (m.Channel() != firstChannel && isSwitch(m)) return m.Channel();
    return firstChannel;
  }();
  before = run.engine.Received().size();
  std::vector<enginesim::SimMessage> changed;
  ASSERT_TRUE(PressUntil(bay, PanelX(kNext) + kEQOnX, kEQOnY, [&] {
    changed = Since(run, before);
    for (const auto& m : changed)
      if (m.Channel() == secondChannel && !isSwitch(m)) return true;
    return false;
  })) << "the EQ switch of the second channel sent nothing";
  before = run.engine.Received().size();
  ASSERT_TRUE(PressUntil(bay, kFirstRowX, kFirstRowY, [&] {
    recalled = Since(run, before);
    for (const auto& m : recalled)
      if (m.Channel() == secondChannel && isSwitch(m)) return true;
    return false;
  })) << "the recall did not put the EQ switch back (" << recalled.size() << " messages)";
}
