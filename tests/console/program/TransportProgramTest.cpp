// The transport in the normal run: surfacesim's timecode section (type 130,
// the port after the bays) is the console's timecode port; a Record its
// machine reports in a state word reaches the console's transport through
// the main form's surface handler, and the console answers the switch of
// Record on and off on that port, as the section's firmware expects.
#include <gtest/gtest.h>

#include <string>

#include "NormalRun.h"

namespace {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::WaitUntil;

constexpr int kTimecodeSectionPort = 3;

int RecordSwitches(NormalRun& Run) {
  const std::string shown = Run.SurfaceShow(kTimecodeSectionPort);
  const size_t at = shown.find(" records=");
  return at == std::string::npos ? -1 : std::atoi(shown.c_str() + at + 9);
}

}  // namespace

TEST(TransportProgram, TheTimecodeSectionsStateWordsReachTheTransport) {
  NormalRun run;
  run.ExtraBoards = {"130"};
  run.SurfaceCommands = true;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log();
  const std::string port = std::to_string(kTimecodeSectionPort);
  // The console takes the section as its timecode port once it has
  // answered a poll: until then its state words go unheard, so Record is
  // pressed on the section again until the console answers.
  ASSERT_TRUE(WaitUntil(
      [&] {
        EXPECT_EQ(run.SurfaceCommand("machine " + port + " 3"), "ok");
        if (WaitUntil([&] { return RecordSwitches(run) >= 1; }, 2s * programtest::kSlow)) return true;
        EXPECT_EQ(run.SurfaceCommand("machine " + port + " 1"), "ok");
        return false;
      },
      60s * programtest::kSlow))
      << run.Log();
  const int on = RecordSwitches(run);
  // Stop on the section: Record goes off, and the console says so.
  EXPECT_EQ(run.SurfaceCommand("machine " + port + " 1"), "ok");
  EXPECT_TRUE(WaitUntil([&] { return RecordSwitches(run) == on + 1; }, 10s * programtest::kSlow)) << run.Log();
}
