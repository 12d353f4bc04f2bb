// The Matrix Inputs screen in the normal run: the master screen's Matrix
// key opens it where the console's ini file says (floating above the
// screens, a window of its own), its "all" key chooses every node of the
// output matrix, and one step of the board's touch-turn rotary moves every
// node at the engine simulator.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NormalRun.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// The Matrix key of the master screen's top row.
constexpr int kMatrixKeyX = 513 + 40, kMatrixKeyY = 16;
// The screen of the default structure: 36 matrix inputs (16 shown) to 36
// matrix outputs; its "all" key.
constexpr int kInputs = 36, kOutputs = 36;
constexpr int kScreenWidth = 30 + 16 * 58 + 6;
constexpr int kAllKeyX = 78 + 23, kAllKeyY = 28 + 12;

// The most (band, channel) pairs that one message identity reached.
size_t MostNodesOfOneIdentity(const std::vector<enginesim::SimMessage>& Received) {
  std::map<uint16_t, std::set<std::pair<uint16_t, uint16_t>>> reached;
  for (const auto& m : Received)
    if (m.N() >= 1) reached[m.ID()].insert({m.Band(), m.Channel()});
  size_t most = 0;
  for (const auto& [id, nodes] : reached) most = std::max(most, nodes.size());
  return most;
}

}  // namespace

TEST(MatrixInputsProgram, TheScreenOpensWhereTheIniSaysAndARotaryStepMovesEveryChosenNode) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nMatrixInputsScreen=3\n";
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; },
                        20s * kSlow))
      << run.Log();

  // One press of the Matrix key: a second would close the screen again.
  ASSERT_TRUE(programtest::ClickAt(run.master, kMatrixKeyX, kMatrixKeyY));
  ShownForm screen;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm("Matrix Inputs", kScreenWidth, 0, 0, screen); },
                        30s * kSlow))
      << "no floating Matrix Inputs window" << programtest::ShownWindowsText() << "\n" << run.Log();
  EXPECT_NEAR(screen.Place.Width(), int(kScreenWidth * run.master.Scale + 0.5), 2) << "its own window, whole";

  // "all" chooses every node; the screen takes the touch-turn rotary. The
  // key acts again alike when pressed twice, so a press the busy console
  // did not take is made again until the rotary moves the nodes.
  size_t most = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        programtest::ClickAt(screen, kAllKeyX, kAllKeyY);
        run.engine.ClearReceived();
        if (run.SurfaceCommand("encoder 0 0 1") != "ok") return false;
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              most = MostNodesOfOneIdentity(Received);
              return most >= size_t(kInputs * kOutputs);
            },
            5000 * kSlow);
      },
      60s * kSlow))
      << "one rotary step reached " << most << " nodes of " << kInputs * kOutputs << "\n" << run.Log();
}
