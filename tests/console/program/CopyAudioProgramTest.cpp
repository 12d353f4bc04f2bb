// Copy audio in the normal run, given by a console on the network:
// Tarsine5 on 127.0.0.1 with the engine simulator behind Tr7EHA, a scripted
// peer on 127.0.0.2. The peer's "Copy Audio signal" sends an input
// socket of rack 1 to an output socket of rack 2: the engine is told to
// take the output's signal from the input. A copy-audio preset made by the
// peer keeps it: "Clear All Copied Audio" silences the output, the
// preset's recall routes it from the input again. The same copy made on
// the copy-audio panel, opened from the Setup menu, with the mouse: the
// input and output racks folded out, edit chosen, the cell touched.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "NormalRun.h"
#include "SecondConsole.h"
#include "network/NetTestPlace.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// A new console holds racks 1 to 4 on MADI ports 1, 3, 5 and 7: input 3 of
// rack 1 and output 5 of rack 2 (engine band 3, channel 5).
constexpr int kInput = (28 + 1) << 8 | 3, kOutput = (78 + 2) << 8 | 5;
constexpr uint16_t kOutputBand = 3, kOutputChannel = 5;
// The engine's route module (9), its source parameter (0); the socket
// module (11) and its level (1).
constexpr uint16_t kOutputRoute = 9 << 8 | 0, kSocketLevel = 11 << 8 | 1;

// The Setup key and its menu's "Copy Audio" key; the panel at the master
// screen's top left under the key row, its grid 64 pixels down with a
// header of 81, rows of 22 and fixed columns 120, 90 and 44 wide before
// the output columns, 22 wide: rack rows and columns first, a folded-out
// rack's sockets after its own.
constexpr int kSetupKeyX = 982, kSetupKeyY = 16, kSetupMenuLeft = 939, kSetupMenuTop = 33;
constexpr int kCopyAudioKeyX = kSetupMenuLeft + 43, kCopyAudioKeyY = kSetupMenuTop + 33 + 16;
constexpr int kPanelTop = 32, kGridLeft = 4, kGridTop = kPanelTop + 64, kHeader = 81, kRow = 22, kColumn = 22;
constexpr int kOutputsLeft = kGridLeft + 120 + 90 + 44;
constexpr int kEditKeyX = 78 + 35, kEditKeyY = kPanelTop + 34 + 13;

int RowY(int row) { return kGridTop + kHeader + (row - 1) * kRow + kRow / 2; }
int ColumnX(int column) { return kOutputsLeft + column * kColumn + kColumn / 2; }

std::vector<uint32_t> Pixels(const ShownForm& screen, int left, int top, int width, int height) {
  const int l = screen.X(left), t = screen.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, screen.X(left + width) - l, screen.Y(top + height) - t));
}

// A click that changes what the area shows, awaited.
::testing::AssertionResult ClickAndSee(NormalRun& run, int x, int y, int left, int top, int width, int height,
                                       const char* what) {
  const auto before = Pixels(run.master, left, top, width, height);
  if (!ClickAt(run.master, x, y)) return ::testing::AssertionFailure() << "no click on " << what;
  if (!WaitUntil([&] { return Pixels(run.master, left, top, width, height) != before; }, 10s * programtest::kSlow))
    return ::testing::AssertionFailure() << what << " changes nothing";
  return ::testing::AssertionSuccess();
}

bool AtOutput(const enginesim::SimMessage& m, uint16_t id) {
  return m.ID() == id && m.Band() == kOutputBand && m.Channel() == kOutputChannel;
}

// Just past the first message from First on that meets Wanted; 0 when none.
template <typename Wanted>
size_t After(const std::vector<enginesim::SimMessage>& got, size_t First, Wanted&& wanted) {
  for (size_t i = First; i < got.size(); ++i)
    if (wanted(got[i])) return i + 1;
  return 0;
}

// The output's source taken from rack 1's input 3: the socket signal (206)
// of the route module, then channel and band.
bool RoutedFromInput(const enginesim::SimMessage& m) {
  return AtOutput(m, kOutputRoute) && m.Data(0) == (9u << 24 | 206u << 16) && m.Data(1) == (3u << 16 | 1u);
}

// The output silenced: no source.
bool Silenced(const enginesim::SimMessage& m) { return AtOutput(m, kSocketLevel) && m.Data(0) == 0; }

}  // namespace

TEST(CopyAudioProgram, APeersCopyAndItsPresetReachTheEngine) {
  NormalRun run;
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(programtest::StartJoinedBySecondConsole(run, peer));
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, 2010, 1, kOutput, kInput)));
  size_t copied = 0;
  ASSERT_TRUE(WaitUntil([&] { return (copied = After(run.engine.Received(), 0, RoutedFromInput)) != 0; },
                        10s * programtest::kSlow))
      << "the engine hears nothing of the copy";
  // A preset of the present copies; every copy cleared: the output is
  // silenced.
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, 2012, 201, 0, 0)));
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, 2012, 208, 0, 0)));
  size_t cleared = 0;
  ASSERT_TRUE(WaitUntil([&] { return (cleared = After(run.engine.Received(), copied, Silenced)) != 0; },
                        10s * programtest::kSlow))
      << "the cleared copy leaves the output sounding";
  // The recall routes the output from the input again.
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, 2012, 200, 0, 0)));
  EXPECT_TRUE(WaitUntil([&] { return After(run.engine.Received(), cleared, RoutedFromInput) != 0; },
                        10s * programtest::kSlow))
      << "the recalled preset does not reach the engine";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
  EXPECT_EQ(run.Log().find("refused"), std::string::npos) << run.Log();
}

TEST(CopyAudioProgram, ACellTouchedOnThePanelCopiesAtTheEngine) {
  NormalRun run;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(ClickAndSee(run, kSetupKeyX, kSetupKeyY, kSetupMenuLeft, kSetupMenuTop, 87, 60, "the Setup key"));
  ASSERT_TRUE(ClickAndSee(run, kCopyAudioKeyX, kCopyAudioKeyY, 0, kGridTop, 400, 200, "the Copy Audio key"));
  // Rows: the local IO, rack 1, then rack 1's sockets; columns: the local
  // IO, racks 1 and 2, then rack 2's sockets.
  ASSERT_TRUE(ClickAndSee(run, kGridLeft + 40, RowY(2), 0, RowY(3) - kRow / 2, 300, kRow, "rack 1's name"));
  ASSERT_TRUE(ClickAndSee(run, ColumnX(2), kGridTop + 60, kOutputsLeft + 3 * kColumn, kGridTop, kColumn, kHeader,
                          "rack 2's column head"));
  ASSERT_TRUE(ClickAndSee(run, kEditKeyX, kEditKeyY, kEditKeyX - 30, kEditKeyY - 10, 60, 20, "the edit key"));
  const int row = 3 + (kInput & 0xFF), column = 3 + (kOutput & 0xFF);
  ASSERT_TRUE(ClickAt(run.master, ColumnX(column), RowY(row)));
  EXPECT_TRUE(WaitUntil([&] { return After(run.engine.Received(), 0, RoutedFromInput) != 0; }, 10s * programtest::kSlow))
      << "the engine hears nothing of the copy";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
