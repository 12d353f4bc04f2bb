// The channel setup panel in the normal run: on an input bay, a touch on
// a strip's input section opens the channel's setup panel beside the strip;
// its delay key switches the delay on, a delay typed on its keypad entry is
// read in the unit the readout shows and reaches the engine simulator; its
// stereo key makes the input stereo, and the delay then reaches a new pair
// of engine channels. Every press is the display's pointer; the delay is
// typed on the touch keypad the entry opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "screens/io/setup/ChannelSetup.h"
#include "surface/banks/SurfaceUnit.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kInputBay = 1;
// The bay's fifth strip (a gap after every fourth) and a bare spot of its
// input section, right of the input meters.
constexpr int kStrip = 5;
constexpr int kStripLeft = programtest::BayStripLeft(kStrip);
constexpr int kInputSectionX = kStripLeft + 79, kInputSectionY = 45;
// The setup panel stands centred on the strip's right edge, at its top.
constexpr int kPanelLeft = kStripLeft + tSurfaceForm::kStripWidth - TChannelSetupForm::kWidth / 2;
constexpr int kPanelTop = TChannelSetupForm::kTop;
// Its keys, in the panel's own coordinates: the delay image's delay key
// and keypad key, the mono/stereo row.
constexpr int kDelayImageTop = 256;
constexpr int kDelayKeyX = 2 + 2 + 17, kDelayKeyY = kDelayImageTop + 2 + 7;
constexpr int kKeypadKeyX = 2 + 50 + 13, kKeypadKeyY = kDelayImageTop + 2 + 7;
constexpr int kStereoKeyX = 56 + 25, kStereoKeyY = 420 + 9;
// The panel's place on the bay, a little inside its edges.
constexpr int kPanelSampleWidth = TChannelSetupForm::kWidth - 8, kPanelSampleHeight = 400;

std::vector<uint32_t> PanelArea(const ShownForm& Bay) {
  const int l = Bay.X(kPanelLeft + 4), t = Bay.Y(kPanelTop + 4);
  return ui::WindowSystemScreenPixels(
      gfx::Bounds(l, t, Bay.X(kPanelLeft + 4 + kPanelSampleWidth) - l, Bay.Y(kPanelTop + 4 + kPanelSampleHeight) - t));
}

using programtest::Differing;

// The engine channels (band, channel) that last received a value as the
// first data word of a message of the identity.
std::set<std::pair<uint16_t, uint16_t>> ChannelsWith(const std::vector<enginesim::SimMessage>& Received, uint16_t ID,
                                                     float Value) {
  std::set<std::pair<uint16_t, uint16_t>> got;
  for (const auto& m : Received)
    if (m.ID() == ID && m.N() >= 1 && m.Data(0) == enginesim::FloatBits(Value)) got.insert({m.Band(), m.Channel()});
  return got;
}

// The keypad the delay entry opens on the bay: the wide numeric pad
// centred under the panel, just below the enlarged readout; its digit keys
// on a 52-pixel grid ("123", "456", "789", " 0."), its OK key at the right.
constexpr int kKeypadWidth = 296;
constexpr int kKeypadLeft = (2 * kPanelLeft + TChannelSetupForm::kWidth - kKeypadWidth) / 2;
constexpr int kKeypadTop = kPanelTop + kDelayImageTop + 13 + 17 + 2;
constexpr int kKeyPitch = 52, kKeyInset = 11 + 20, kRowInset = 12 + 20;
constexpr int kOKKeyX = 167 + 24, kOKKeyY = 116 + 50;

// What the display shows of a rectangle of the bay.
std::vector<uint32_t> BayArea(const ShownForm& Bay, int Left, int Top, int Width, int Height) {
  const int l = Bay.X(Left), t = Bay.Y(Top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, Bay.X(Left + Width) - l, Bay.Y(Top + Height) - t));
}

// Presses a key of the bay until a third of the area it changes is seen to
// change (a press the busy console did not take is made again; meters
// moving underneath change less).
bool PressUntilChanged(const ShownForm& Bay, int X, int Y, int Left, int Top, int Width, int Height) {
  const std::vector<uint32_t> before = BayArea(Bay, Left, Top, Width, Height);
  return programtest::ClickUntil(
      Bay, X, Y, [&] { return Differing(BayArea(Bay, Left, Top, Width, Height), before) > before.size() / 3; },
      20s * kSlow);
}

// Types a delay on the panel's keypad entry with the keypad's own keys:
// the keypad key opens the entry and its keypad (its text all chosen), the
// digits replace the text and OK enters it.
bool TypeDelay(const ShownForm& Bay, const std::string& Digits) {
  if (!PressUntilChanged(Bay, kPanelLeft + kKeypadKeyX, kPanelTop + kKeypadKeyY, kKeypadLeft, kKeypadTop, kKeypadWidth,
                         120))
    return false;
  static const std::string kRows[] = {"123", "456", "789", " 0."};
  for (const char d : Digits)
    for (int r = 0; r < 4; ++r)
      if (const size_t c = kRows[r].find(d); c != std::string::npos)
        if (!programtest::ClickAt(Bay, kKeypadLeft + int(c) * kKeyPitch + kKeyInset, kKeypadTop + r * kKeyPitch + kRowInset))
          return false;
  // OK closes the entry: the keypad goes.
  return PressUntilChanged(Bay, kKeypadLeft + kOKKeyX, kKeypadTop + kOKKeyY, kKeypadLeft, kKeypadTop, kKeypadWidth, 120);
}

}  // namespace

TEST(SetupPanelsProgram, TheSetupSectionOpensThePanelWhoseDelayAndStereoKeysReachTheEngine) {
#if !__has_include("screens/strips/StripRows.h")
  // The setup section opens the panel on the bay's assigned strip, and a
  // strip touched on a bay becomes the assigned one through the strips'
  // surface rows.
  GTEST_SKIP() << "a touched strip becomes the bay's assigned strip once the strips' rows are built";
#endif
  NormalRun run;
  // The display's pointer touches the input bay's screen as a finger.
  programtest::TouchBayWithPointer(run, kInputBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kInputBay, bay));

  // The strips under the panel's place, drawn and still.
  std::vector<uint32_t> closed = PanelArea(bay);
  ASSERT_FALSE(closed.empty());
  int stillPolls = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<uint32_t> now = PanelArea(bay);
        const bool drawn = std::count(now.begin(), now.end(), now.front()) < std::ptrdiff_t(now.size() / 2);
        stillPolls = drawn && Differing(now, closed) < now.size() / 50 ? stillPolls + 1 : 0;
        closed = std::move(now);
        return stillPolls >= 10;
      },
      20s * kSlow))
      << "the bay's strips were never drawn";

  // A touch on the input section makes the strip the bay's assigned one;
  // on the assigned strip it opens the setup panel beside it (a touch the
  // busy console did not take is made again).
  std::vector<uint32_t> open;
  ASSERT_TRUE(programtest::ClickUntil(bay, kInputSectionX, kInputSectionY, [&] {
    open = PanelArea(bay);
    return Differing(open, closed) > closed.size() / 2;
  }))
      << "the input section of strip " << kStrip << " opened no setup panel (" << Differing(open, closed) << " of "
      << closed.size() << " pixels changed)";
  const ShownForm panel = bay.Panel(kPanelLeft, kPanelTop);

  // The delay on, then 2000 in the microseconds the readout shows at 0:
  // 2 ms. The readout shows milliseconds from then on: 250 is 0.25 s.
  run.engine.ClearReceived();
  ASSERT_TRUE(PressUntilChanged(bay, kPanelLeft + kDelayKeyX, kPanelTop + kDelayKeyY, kPanelLeft + 4, kPanelTop + kDelayImageTop + 2,
                                34, 14))
      << "the delay key did not light";
  std::set<std::pair<uint16_t, uint16_t>> mono;
  uint16_t delayID = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!TypeDelay(bay, "2000")) return false;
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const auto& m : Received)
                if (m.N() >= 1 && m.Data(0) == enginesim::FloatBits(0.002f)) delayID = m.ID();
              return delayID != 0;
            },
            3000 * kSlow);
      },
      30s * kSlow))
      << "no delay of 2 ms reached the engine (is the delay on?)";
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!TypeDelay(bay, "250")) return false;
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              mono = ChannelsWith(Received, delayID, 0.25f);
              return !mono.empty();
            },
            3000 * kSlow);
      },
      30s * kSlow))
      << "250 typed in mS reached the engine as no delay of 0.25 s";
  EXPECT_EQ(mono.size(), 1u) << "a mono input delays one engine channel";

  // Stereo: the delay goes to a new pair of engine channels.
  run.engine.ClearReceived();
  std::set<std::pair<uint16_t, uint16_t>> stereo;
  ASSERT_TRUE(WaitUntil(
      [&] {
        programtest::ClickAt(panel, kStereoKeyX, kStereoKeyY);
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              stereo = ChannelsWith(Received, delayID, 0.25f);
              return stereo.size() >= 2;
            },
            3000 * kSlow);
      },
      30s * kSlow))
      << "the stereo key moved the delay to no pair of engine channels";
  EXPECT_EQ(stereo.size(), 2u);
  for (const auto& c : mono) EXPECT_EQ(stereo.count(c), 0u) << "the stereo input keeps its mono engine channel " << c.second;
  EXPECT_EQ(run.Log().find("Stereo not available"), std::string::npos);
}
