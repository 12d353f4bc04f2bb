// The strips on the work surface in the normal run: the first input bay's
// board (surfacesim) shows every strip's motor fader and LCD key in the
// input colour and the row LCD keys; a row encoder turned on the board
// moves its strip's send at the engine; a strip touched with the display's
// pointer on the bay's screen becomes the assigned strip and the
// selected-channel section's encoders follow it to its channel; the LCD
// keys show the engine's meters byte for byte; Shift held or latched
// swaps row 1's switch, latched with its badge, which lets a click
// through to the strip beneath; the send-scroll key moves row 1 to
// another send, and a locked row stays where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BayScreens.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "surface/banks/SurfaceUnit.h"

namespace {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kInputBay = 1;
// Strip s's left edge on the bay's screen (a gap after every fourth) and
// the middle of its first send row.
int StripLeft(int S) { return programtest::BayStripLeft(S); }
constexpr int kFirstSendY = 385 + 20;
// Row 1's encoder of strip 5, and the selected-channel section's EQ key.
constexpr int kStrip5Row1Encoder = 19, kSectionEQKey = 47;
// Row 1's switch of strip 5: the send's on key, its pre/post key while
// Shift swaps the row.
constexpr int kStrip5Row1Switch = 73;
// The input channels' LCD key colour.
constexpr int kInputKeyColour = 20;
// The bay's 2nd FUNCTION (Shift), send-scroll and row 1 lock keys.
constexpr int kShiftKey = 111, kNextSendsKey = 110, kRow1LockKey = 105;
// The engine's meters held at a level and a peak, and the LCD meter bytes
// they make: round((v - 135) x 2.125).
constexpr int kMeterLevel = 200, kMeterPeak = 230, kLevelByte = 138, kPeakByte = 202;
constexpr uint32_t kHeldMeters = 4096;
// Strip 1's direct-out key, beneath the mode badge at the bay's bottom
// left (the routing section from 637, the key at 2,118 in it, 30 x 13).
constexpr int kDirectKeyLeft = 1 + 2, kDirectKeyTop = 637 + 118, kDirectKeyWidth = 30, kDirectKeyHeight = 13;
constexpr int kDirectKeyX = kDirectKeyLeft + kDirectKeyWidth / 2, kDirectKeyY = kDirectKeyTop + kDirectKeyHeight / 2;
// The mode badge's corner of the screen and its amber plate.
constexpr int kBadgeTop = 769 - 39, kBadgeWidth = 82, kBadgeHeight = 39;
constexpr uint32_t kBadgePlate = 0xFF8000;

using tAddress = programtest::tEngineAddress;
using programtest::Describe;
using programtest::DrivenAddress;

std::string EncoderTurn(int Encoder, int Turn) {
  return "encoder " + std::to_string(kInputBay) + " " + std::to_string(Encoder) + " " + (Turn % 2 == 0 ? "6" : "-6");
}
std::string KeyPress(int Key) { return "key " + std::to_string(kInputBay) + " " + std::to_string(Key); }
std::string KeyHeld(int Key, bool Down) {
  return "switch " + std::to_string(kInputBay) + " " + std::to_string(Key) + (Down ? " 1" : " 0");
}

// Every LCD key's meters as the board lists them ("k=levels/peaks").
std::map<int, std::string> LCDMeters(const std::string& Shown) {
  std::map<int, std::string> out;
  const size_t at = Shown.find("lcd meters:");
  if (at == std::string::npos) return out;
  std::istringstream line(Shown.substr(at + 11, Shown.find('\n', at) - at - 11));
  std::string item;
  while (line >> item)
    if (const size_t eq = item.find('='); eq != std::string::npos) out[std::stoi(item.substr(0, eq))] = item.substr(eq + 1);
  return out;
}
// Whether a key's meters are all at the level and the peak bytes (one
// per signal of the strip).
bool MetersAre(const std::string& Meters, int Level, int Peak) {
  const size_t slash = Meters.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  auto all = [](const std::string& List, int Byte) {
    std::istringstream in(List);
    std::string b;
    bool any = false;
    while (std::getline(in, b, ',')) {
      if (b != std::to_string(Byte)) return false;
      any = true;
    }
    return any;
  };
  return all(Meters.substr(0, slash), Level) && all(Meters.substr(slash + 1), Peak);
}

}  // namespace

TEST(SurfaceStripsProgram, TheBayShowsItsStripsARowEncoderMovesItsSendAndATouchedStripTakesTheSection) {
  NormalRun run;
  run.SurfaceCommands = true;
  // The display's pointer touches the input bay's strips as a finger.
  programtest::TouchBayWithPointer(run, kInputBay);
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kInputBay, bay));
  std::string why;

  // The board shows the bank: twelve motor faders, twelve strip keys in the
  // input colour, and the row keys drawn.
  std::string shown;
  const bool complete = WaitUntil(
      [&] {
        shown = run.SurfaceShow(kInputBay);
        if (shown.empty()) return false;
        for (int s = 0; s < 12; ++s)
          if (shown.find(" " + std::to_string(s) + "=" + std::to_string(kInputKeyColour) + "*") == std::string::npos ||
              shown.find("faders:") == std::string::npos)
            return false;
        return shown.find(" 19=19*") != std::string::npos;
      },
      20s * programtest::kSlow);
  EXPECT_TRUE(complete) << shown;

  // A row encoder moves its send at the engine: strip 5's channel.
  tAddress send;
  ASSERT_TRUE(DrivenAddress(run, [](int Turn) { return std::vector<std::string>{EncoderTurn(kStrip5Row1Encoder, Turn)}; }, -1, send, why))
      << "row 1 of strip 5 reached the engine nowhere\n" << why;
  const int channel5 = std::get<2>(send);

  // Strip 5 touched on its first send row becomes the assigned strip: the
  // selected-channel section's EQ key switches its channel's EQ; strip 6
  // touched, the key follows to the next channel.
  ASSERT_TRUE(programtest::ClickAt(bay, StripLeft(5) + tSurfaceForm::kStripWidth / 2, kFirstSendY));
  tAddress eq5, eq6;
  ASSERT_TRUE(DrivenAddress(run, [](int) { return std::vector<std::string>{KeyPress(kSectionEQKey)}; }, channel5, eq5, why))
      << "the section's EQ key did not reach strip 5's channel " << channel5 << "\n" << why;
  ASSERT_TRUE(programtest::ClickAt(bay, StripLeft(6) + tSurfaceForm::kStripWidth / 2, kFirstSendY));
  ASSERT_TRUE(DrivenAddress(run, [](int) { return std::vector<std::string>{KeyPress(kSectionEQKey)}; }, channel5 + 1, eq6, why))
      << "the section's EQ key did not follow to strip 6\n" << why;
  EXPECT_EQ(std::get<0>(eq5), std::get<0>(eq6)) << Describe(eq5) << " then " << Describe(eq6);
  EXPECT_EQ(std::get<1>(eq5), std::get<1>(eq6));

  // The engine's meters held: every strip's LCD key shows them, byte for
  // byte.
  for (uint32_t m = 0; m < kHeldMeters; ++m) run.engine.SetMeterValue(m, kMeterPeak << 8 | kMeterLevel);
  std::map<int, std::string> meters;
  const bool metered = WaitUntil(
      [&] {
        meters = LCDMeters(run.SurfaceShow(kInputBay));
        for (int k = 0; k < 12; ++k)
          if (!MetersAre(meters[k], kLevelByte, kPeakByte)) return false;
        return true;
      },
      20s * programtest::kSlow);
  EXPECT_TRUE(metered) << [&] {
    std::string t;
    for (const auto& [k, v] : meters) t += " " + std::to_string(k) + "=" + v;
    return t;
  }();

  // The address an encoder of strip 5 drives once it is the one looked
  // for: a key given just before may not have reached the strips for the
  // first turns, so the search is made again (three times at most) until
  // it matches.
  auto row = [&](int Encoder, tAddress& Found, const std::function<bool(const tAddress&)>& Wanted) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!DrivenAddress(run, [Encoder](int Turn) { return std::vector<std::string>{EncoderTurn(Encoder, Turn)}; },
                         channel5, Found, why))
        return false;
      if (Wanted(Found)) return true;
    }
    return true;
  };
  // The same for a switch pressed again and again.
  auto rowKey = [&](int Switch, tAddress& Found, const std::function<bool(const tAddress&)>& Wanted) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!DrivenAddress(run, [Switch](int) { return std::vector<std::string>{KeyPress(Switch)}; }, channel5, Found, why))
        return false;
      if (Wanted(Found)) return true;
    }
    return true;
  };
  auto any = [](const tAddress&) { return true; };
  auto is = [](const tAddress& A) { return [A](const tAddress& F) { return F == A; }; };
  auto isNot = [](const tAddress& A) { return [A](const tAddress& F) { return F != A; }; };

  // Row 1's switch with Shift held: the send's pre/post key instead of
  // its on key; let go, the on key again.
  tAddress on, shifted, back;
  ASSERT_TRUE(rowKey(kStrip5Row1Switch, on, any)) << "row 1's switch reached the engine nowhere\n" << why;
  ASSERT_EQ(run.SurfaceCommand(KeyHeld(kShiftKey, true)), "ok");
  EXPECT_TRUE(rowKey(kStrip5Row1Switch, shifted, isNot(on))) << "row 1's switch with Shift held reached the engine nowhere\n" << why;
  ASSERT_EQ(run.SurfaceCommand(KeyHeld(kShiftKey, false)), "ok");
  EXPECT_NE(shifted, on) << "Shift held left row 1's switch on " << Describe(on);
  ASSERT_TRUE(rowKey(kStrip5Row1Switch, back, is(on))) << why;
  EXPECT_EQ(back, on) << "row 1's switch did not come back from " << Describe(back);

  // Shift tapped latches: the badge shows at the screen's bottom left and
  // row 1 stays swapped.
  auto badgeShown = [&] {
    const std::vector<uint32_t> area = programtest::FormArea(bay, 0, kBadgeTop, kBadgeWidth, kBadgeHeight);
    return std::count_if(area.begin(), area.end(), [](uint32_t p) { return (p & 0xFFFFFF) == kBadgePlate; }) >
           std::ptrdiff_t(area.size() / 4);
  };
  auto directKey = [&] {
    return programtest::FormArea(bay, kDirectKeyLeft, kDirectKeyTop, kDirectKeyWidth, kDirectKeyHeight);
  };
  std::vector<uint32_t> directBefore;
  ASSERT_TRUE(programtest::AreaSettles(directKey, directBefore));
  ASSERT_EQ(run.SurfaceCommand(KeyPress(kShiftKey)), "ok");
  EXPECT_TRUE(WaitUntil(badgeShown, 10s * programtest::kSlow)) << "no badge for the latched 2nd function";
  tAddress latched;
  EXPECT_TRUE(rowKey(kStrip5Row1Switch, latched, is(shifted))) << why;
  EXPECT_EQ(latched, shifted) << "the latched Shift gave row 1's switch " << Describe(latched);

  // A click on the badge reaches strip 1's direct-out key beneath it,
  // which shows switched once the badge has gone.
  ASSERT_TRUE(programtest::ClickAt(bay, kDirectKeyX, kDirectKeyY));
  EXPECT_TRUE(badgeShown()) << "the click closed the badge";

  // A second tap puts the badge away and gives the row back.
  ASSERT_EQ(run.SurfaceCommand(KeyPress(kShiftKey)), "ok");
  EXPECT_TRUE(WaitUntil([&] { return !badgeShown(); }, 10s * programtest::kSlow)) << "the badge stayed";
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(directKey(), directBefore) > 0; }, 10s * programtest::kSlow))
      << "the click on the badge did not reach the direct-out key beneath it";
  ASSERT_TRUE(rowKey(kStrip5Row1Switch, back, is(on))) << why;
  EXPECT_EQ(back, on) << "row 1's switch after the second tap: " << Describe(back);

  // The send-scroll key moves row 1 on to another send of the channel.
  ASSERT_EQ(run.SurfaceCommand(KeyPress(kNextSendsKey)), "ok");
  tAddress scrolled;
  ASSERT_TRUE(row(kStrip5Row1Encoder, scrolled, isNot(send))) << why;
  EXPECT_NE(scrolled, send) << "the send scroll left row 1 on " << Describe(send);
  EXPECT_EQ(std::get<0>(scrolled), std::get<0>(send)) << "another send, not another kind: " << Describe(scrolled);

  // Locked, row 1 keeps its send through a further scroll; unlocked, the
  // next scroll moves it again.
  ASSERT_EQ(run.SurfaceCommand(KeyPress(kRow1LockKey)), "ok");
  tAddress locked, stays, moved;
  ASSERT_TRUE(row(kStrip5Row1Encoder, locked, any)) << why;
  ASSERT_EQ(run.SurfaceCommand(KeyPress(kNextSendsKey)), "ok");
  ASSERT_TRUE(row(kStrip5Row1Encoder, stays, any)) << why;
  EXPECT_EQ(stays, locked) << "the locked row moved from " << Describe(locked) << " to " << Describe(stays);
  ASSERT_EQ(run.SurfaceCommand(KeyPress(kRow1LockKey)), "ok");
  ASSERT_EQ(run.SurfaceCommand(KeyPress(kNextSendsKey)), "ok");
  ASSERT_TRUE(row(kStrip5Row1Encoder, moved, isNot(locked))) << why;
  EXPECT_NE(moved, locked) << "unlocked, row 1 stayed on " << Describe(locked);
}
