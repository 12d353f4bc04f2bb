// The strips on the work surface in the normal run: the first input bay's
// board (surfacesim) shows every strip's motor fader and LCD key in the
// input colour and the row LCD keys; a row encoder turned on the board
// moves its strip's send at the engine; a strip touched with the display's
// pointer on the bay's screen becomes the assigned strip and the
// selected-channel section's encoders follow it to its channel.
#include <gtest/gtest.h>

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
// The input channels' LCD key colour.
constexpr int kInputKeyColour = 20;

using tAddress = programtest::tEngineAddress;
using programtest::Describe;
using programtest::DrivenAddress;

std::string EncoderTurn(int Encoder, int Turn) {
  return "encoder " + std::to_string(kInputBay) + " " + std::to_string(Encoder) + " " + (Turn % 2 == 0 ? "6" : "-6");
}
std::string KeyPress(int Key) { return "key " + std::to_string(kInputBay) + " " + std::to_string(Key); }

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
}
