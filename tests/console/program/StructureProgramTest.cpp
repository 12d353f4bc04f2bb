// The session structure in the normal run: the main menu opens the Session
// Structure panel, the order panels add two mono inputs and two stereo
// groups, and "Restructure" builds the new console, sends it to the engine
// behind Tr7EHA and opens the save screen. The test only presses the
// display's pointer where the screens show their controls.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NormalRun.h"

namespace {

using programtest::kSlow;

using namespace std::chrono_literals;

// The master screen's Files key and its panel's Session Structure key.
constexpr int kStructureFilesKeyX = 128, kStructureFilesKeyY = 16;
constexpr int kStructureMenuKeyX = 85 + 43, kStructureMenuKeyY = 33 + 33 + 16;
// The panel, centred on the screen, and the keys of its right column.
constexpr int kStructureLeft = (1024 - 654) / 2, kStructureTop = (768 - 595) / 2;
constexpr int kOrderKeyX = 560 + 42;
constexpr int kInputOrderKeyY = 112 + 13, kGroupOrderKeyY = 172 + 13, kRestructureKeyY = 595 - 80 + 16;
// The order panel opens left of the order key that opened it, at its top.
constexpr int kOrderPanelLeft = kStructureLeft + 560 - 340 - 16;
constexpr int kAddKeyX = 340 - 100 + 46, kAddMonoKeyY = 44 + 14, kAddStereoKeyY = 44 + 32 + 14;
// The panel's input count and stereo group count, above the order panels.
constexpr int kInputsCountLeft = 280, kCountTop = 64, kStereoGroupsCountLeft = 280 + 54, kGroupCountTop = 132;

constexpr auto kLastFadersLand = 600ms;

std::vector<uint32_t> StructurePixels(const programtest::ShownForm& screen, int left, int top, int width, int height) {
  const int l = screen.X(left), t = screen.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, screen.X(left + width) - l, screen.Y(top + height) - t));
}

bool StructurePressAndSee(const programtest::ShownForm& screen, int x, int y, int left, int top, int width,
                          int height) {
  // A press the busy console let go by is made again.
  const std::vector<uint32_t> before = StructurePixels(screen, left, top, width, height);
  if (before.empty()) return false;
  return programtest::ClickUntil(
      screen, x, y, [&] { return StructurePixels(screen, left, top, width, height) != before; }, 10s * kSlow);
}

}  // namespace

TEST(StructureProgram, TheOrderPanelsAddChannelsAndRestructureBuildsThemIntoTheEngine) {
  programtest::NormalRun run;
  run.SetDrives({run.Folder() + "/fixed"});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(programtest::WaitUntil(
      [&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
      << run.Log();
  const programtest::ShownForm& master = run.master;
  ASSERT_TRUE(StructurePressAndSee(master, kStructureFilesKeyX, kStructureFilesKeyY, 85, 33, 87, 368))
      << "the Files key opens no panel";
  ASSERT_TRUE(StructurePressAndSee(master, kStructureMenuKeyX, kStructureMenuKeyY, kStructureLeft + 200,
                                   kStructureTop + 40, 300, 400))
      << "the Session Structure key opens no panel";
  const programtest::ShownForm panel = master.Panel(kStructureLeft, kStructureTop);
  // Two mono inputs at the end of the input order.
  ASSERT_TRUE(StructurePressAndSee(panel, kOrderKeyX, kInputOrderKeyY, kOrderPanelLeft - kStructureLeft, 112, 340, 300))
      << "the channel order key opens no order panel";
  const programtest::ShownForm inputs = master.Panel(kOrderPanelLeft, kStructureTop + 112);
  // Each add shows on the panel's input count.
  for (int k = 0; k < 2; ++k)
    ASSERT_TRUE(StructurePressAndSee(inputs, kAddKeyX, kAddMonoKeyY, kInputsCountLeft - (kOrderPanelLeft - kStructureLeft),
                                     kCountTop - 112, 48, 22))
        << "add mono " << k;
  // Two stereo groups.
  ASSERT_TRUE(StructurePressAndSee(panel, kOrderKeyX, kGroupOrderKeyY, kOrderPanelLeft - kStructureLeft, 172, 340, 300))
      << "the group order key opens no order panel";
  const programtest::ShownForm groups = master.Panel(kOrderPanelLeft, kStructureTop + 172);
  for (int k = 0; k < 2; ++k)
    ASSERT_TRUE(StructurePressAndSee(groups, kAddKeyX, kAddStereoKeyY,
                                     kStereoGroupsCountLeft - (kOrderPanelLeft - kStructureLeft), kGroupCountTop - 172, 48, 22))
        << "add stereo " << k;

  run.engine.ClearReceived();
  // The save screen opens where the structure panel never was.
  const std::vector<uint32_t> saveArea = StructurePixels(master, 904, 202, 110, 400);
  ASSERT_TRUE(programtest::ClickAt(panel, kOrderKeyX, kRestructureKeyY));
  EXPECT_TRUE(programtest::WaitUntil(
      [&] { return run.Log().find("session restructured: 110 inputs, 12 auxes, 14 groups") != std::string::npos; },
      30s))
      << run.Log();
  size_t addresses = 0;
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& received) {
        std::set<uint32_t> ids;
        for (const auto& m : received) ids.insert(uint32_t(m.ID()) | uint32_t(m.Band()) << 16);
        addresses = ids.size();
        return addresses >= 200;
      },
      20000))
      << "the engine received " << addresses << " addresses since the restructure";
  EXPECT_TRUE(programtest::WaitUntil([&] { return StructurePixels(master, 904, 202, 110, 400) != saveArea; }, 10s * kSlow))
      << "no save screen";
}

namespace {

// The Files panel's Global Set to Defaults key, and the panel centred on
// the screen with its input channels key, its "faders 0dB" key and UNDO.
constexpr int kDefaultsMenuKeyY = 33 + 234 + 16;
constexpr int kDefaultsLeft = (1024 - 560) / 2, kDefaultsTop = (768 - 440) / 2;
constexpr int kInputsKeyX = 8 + 56, kInputsKeyY = 40 + 14;
constexpr int kFaders0dBKeyX = 140 + 48, kFaders0dBKeyY = 40 + 6 * 34 + 14;
constexpr int kUndoKeyX = 560 - 104 + 48, kUndoKeyY = 440 - 40 + 14;
// Every input's fader: the default console's inputs.
constexpr size_t kConsoleInputs = 108;

// The engine addresses received since the last clear, once at least `atLeast`
// have come or the time is up.
size_t DefaultsAddresses(programtest::NormalRun& run, size_t atLeast, uint32_t timeoutMs) {
  size_t addresses = 0;
  run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& received) {
        std::set<uint64_t> ids;
        for (const auto& m : received)
          ids.insert(uint64_t(m.ID()) | uint64_t(m.Band()) << 16 | uint64_t(m.Channel()) << 32);
        addresses = ids.size();
        return addresses >= atLeast;
      },
      timeoutMs);
  return addresses;
}

}  // namespace

TEST(StructureProgram, TheDefaultsPanelSendsEveryInputFaderNotAtItsValueAndUndoPutsThemBack) {
  programtest::NormalRun run;
  run.SetDrives({run.Folder() + "/fixed"});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(programtest::WaitUntil(
      [&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
      << run.Log();
  const programtest::ShownForm& master = run.master;
  ASSERT_TRUE(StructurePressAndSee(master, kStructureFilesKeyX, kStructureFilesKeyY, 85, 33, 87, 368));
  ASSERT_TRUE(StructurePressAndSee(master, kStructureMenuKeyX, kDefaultsMenuKeyY, kDefaultsLeft + 140,
                                   kDefaultsTop + 40, 400, 340))
      << "the Global Set to Defaults key opens no panel";
  const programtest::ShownForm panel = master.Panel(kDefaultsLeft, kDefaultsTop);
  ASSERT_TRUE(StructurePressAndSee(panel, kInputsKeyX, kInputsKeyY, 140, 40, 400, 340)) << "no input channels";
  // The idle link polls and meters a few dozen addresses; each fader is
  // one. The inputs' faders start closed: "faders 0dB" moves every one.
  auto press = [&](int x, int y) {
    run.engine.ClearReceived();
    return programtest::ClickAt(panel, x, y);
  };
  ASSERT_TRUE(press(kFaders0dBKeyX, kFaders0dBKeyY));
  EXPECT_GE(DefaultsAddresses(run, kConsoleInputs, 10000), kConsoleInputs);
  // Now at 0 dB, none of them is sent again. The count above ends with the
  // idle link's few dozen among the faders: the first press's last faders
  // land before the count that expects none of them starts.
  std::this_thread::sleep_for(kLastFadersLand);
  ASSERT_TRUE(press(kFaders0dBKeyX, kFaders0dBKeyY));
  EXPECT_LT(DefaultsAddresses(run, kConsoleInputs, 3000), kConsoleInputs);
  // UNDO puts them back where the first press found them.
  ASSERT_TRUE(press(kUndoKeyX, kUndoKeyY));
  EXPECT_GE(DefaultsAddresses(run, kConsoleInputs, 10000), kConsoleInputs);
}
