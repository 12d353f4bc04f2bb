// The Mix Passes panel in the offline run with dynamic automation on: the
// Automation menu's "Mixes" row opens it, its Cancel key closes it again.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "BayScreens.h"
#include "ConsoleProcess.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using programtest::WaitUntil;

// The Automation key of the top row and its "Mixes" row, the fourth.
constexpr int kAutomationKeyX = 855 + 42, kAutomationKeyY = 16;
constexpr int kMixesRowX = 854 + 42, kMixesRowY = 33 + 99 + 16;
// The panel stands right on the master screen from 200 down, 584 by 340;
// its Cancel key at its foot on the right.
constexpr int kMixPanelLeft = 1024 - 584 - 10, kMixPanelTop = 200;
constexpr int kMixCancelX = kMixPanelLeft + 584 - 8 - 53, kMixCancelY = kMixPanelTop + 284 + 22;

}  // namespace

TEST(MixPassesProgram, TheAutomationMenusMixesRowOpensThePanel) {
  programtest::OwnDisplay display;
  ASSERT_TRUE(display.Ready()) << "no Xvfb display";
  testsupport::TempDir dir;
  std::ofstream(dir.file("offline.ini")).put('\n');
  std::ofstream(dir.file("Tarsine5.ini")) << "[Tarsine5]\nDynAutoActive=1\n";
  auto console = std::make_unique<programtest::ConsoleProcess>(
      dir.path(), false, std::vector<std::string>{},
      programtest::ConsoleProcess::tEnvironment{{"DISPLAY", display.Name()}});
  ASSERT_TRUE(console->Started() && console->WaitForLine("Tarsine5: End Initialising", 60s * programtest::kSlow))
      << testing::PrintToString(console->lines);
  programtest::ShownForm master;
  ASSERT_TRUE(WaitUntil([&] { return programtest::FindShownForm("Tarsine5 Master screen", 1024, 0, 0, master); },
                        20s * programtest::kSlow));
  auto panelArea = [&] { return programtest::FormArea(master, kMixPanelLeft + 40, kMixPanelTop + 60, 200, 120); };
  std::vector<uint32_t> bare;
  ASSERT_TRUE(programtest::AreaSettles(panelArea, bare));

  const auto before = programtest::Pixels(master);
  ASSERT_TRUE(programtest::ClickAt(master, kAutomationKeyX, kAutomationKeyY));
  ASSERT_TRUE(programtest::WaitChanged(master, before, 10s * programtest::kSlow)) << "no Automation menu";
  ASSERT_TRUE(programtest::ClickUntil(master, kMixesRowX, kMixesRowY,
                                      [&] { return programtest::Differing(panelArea(), bare) > bare.size() / 4; }))
      << "no Mix Passes panel";
  EXPECT_TRUE(programtest::ClickUntil(master, kMixCancelX, kMixCancelY,
                                      [&] { return programtest::Differing(panelArea(), bare) <= bare.size() / 100; }))
      << "the panel stays";
  EXPECT_EQ(console->Close(30s * programtest::kSlow), 0);
}
