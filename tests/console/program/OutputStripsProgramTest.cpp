// The output strips in the normal run: the master bay's bank keys on its
// screen bring up its banks of auxes, groups and matrices, and a fader of
// the surface simulator under each bank's first strip reaches the engine
// as that bank's buss; the master section's fader 12, under the lower
// master strip, reaches the engine as the master whatever bank is up.
// The bank keys are pressed with the display's pointer; the faders are
// the work surface's own (the screen shows no fader while a surface is
// there).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "surface/banks/SurfaceUnit.h"

namespace {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// The master bay's screen, and the side bar's bank keys beside its strips
// (rows of 34 from y 40, each 30 high).
constexpr const char* kMasterBayTitle = "Tarsine5 Channel Surface 3";
constexpr int kBayFormWidth = programtest::kBayFormWidth;
constexpr int kBankKeyX = tSurfaceForm::kScreenWidth + tSurfaceForm::kSideBarWidth / 2;
int BankKeyY(int Row) { return 40 + 34 * (Row - 1) + 15; }
// The master bay's board on the simulator (its first port); its faders
// counted from 0: 0 under the bank's first strip, 12 under the lower
// master strip.
constexpr int kMasterBoard = 0, kFirstStripFader = 0, kLowerMasterFader = 12;
// Fader positions above unity, and the engine's fader level.
constexpr int kRaisedPosition = 200, kHigherPosition = 220;
constexpr uint16_t kFaderLevelID = 0x1021;

using tAddress = std::pair<uint16_t, uint16_t>;  // band, engine channel
using tLevels = std::map<tAddress, float>;         // the gain each got

// What the bank area of the bay shows.
std::vector<uint32_t> BankArea(const ShownForm& Bay) {
  const int l = Bay.X(0), t = Bay.Y(0);
  return ui::WindowSystemScreenPixels(
      gfx::Bounds(l, t, Bay.X(tSurfaceForm::kScreenWidth) - l, Bay.Y(tSurfaceForm::kScreenHeight - 1) - t));
}

// Moves a fader of the master bay as a hand does (touch, move, release)
// until the engine gets a raised fader level; the addresses that got one
// (a buss's further legs may follow a moment later).
// A bay that has just switched banks takes no fader input while its
// motors travel, so the move is made again until it is taken.
tLevels RaiseFader(NormalRun& Run, int Fader, std::string& Why, int Position = kRaisedPosition) {
  tLevels raised;
  const std::string f = std::to_string(kMasterBoard) + " " + std::to_string(Fader);
  WaitUntil(
      [&] {
        Run.engine.ClearReceived();
        for (const std::string& c : {"touch " + f + " 1", "fader " + f + " " + std::to_string(Position),
                                     "touch " + f + " 0"})
          if (const std::string a = Run.SurfaceCommand(c); a != "ok") Why += c + ": " + a + "\n";
        Run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const auto& m : Received)
                if (m.ID() == kFaderLevelID && enginesim::BitsFloat(m.Data(0)) > 1.0f)
                  raised[{m.Band(), m.Channel()}] = enginesim::BitsFloat(m.Data(0));
              return !raised.empty();
            },
            1000);
        return !raised.empty();
      },
      20s);
  return raised;
}

}  // namespace

TEST(OutputStripsProgram, TheMasterBaysOutputBanksTakeTheirFadersToTheEngineAndTheLowerMasterKeepsFader12) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s))
      << run.Log();
  ShownForm bay;
  ASSERT_TRUE(programtest::FindShownForm(kMasterBayTitle, kBayFormWidth, 0, 0, bay)) << programtest::ShownWindowsText();

  // The lower master's fader before any bank switch.
  const tLevels master = RaiseFader(run, kLowerMasterFader, why);
  ASSERT_FALSE(master.empty()) << "fader 12 reached no level\n" << why;

  // The bay starts on its aux bank; the group and matrix banks come up
  // from their keys, and the aux bank again last.
  struct tBank {
    const char* Kind;
    int Row;
  };
  const tBank banks[] = {{"groups", 2}, {"matrices", 3}, {"auxes", 1}};
  std::set<tAddress> strips;
  for (const tBank& b : banks) {
    const std::vector<uint32_t> before = BankArea(bay);
    ASSERT_FALSE(before.empty());
    // A key press the busy console did not take is made again.
    ASSERT_TRUE(WaitUntil(
        [&] {
          programtest::ClickAt(bay, kBankKeyX, BankKeyY(b.Row));
          return WaitUntil([&] { return BankArea(bay) != before; }, 3s);
        },
        20s))
        << "the " << b.Kind << " key changed nothing on the bay";
    const tLevels strip = RaiseFader(run, kFirstStripFader, why);
    ASSERT_FALSE(strip.empty()) << "the first strip of the " << b.Kind << " reached no level\n" << why;
    // Each bank's strip is its own buss, never the master's nor one of
    // another bank.
    for (const auto& [a, gain] : strip)
      EXPECT_TRUE(!master.count(a) && strips.insert(a).second)
          << b.Kind << ": band " << a.first << " channel " << a.second << " again";
  }

  // The lower master keeps its fader whatever bank the bay shows (moved
  // on from where it stands, so that a level goes out again).
  const tLevels again = RaiseFader(run, kLowerMasterFader, why, kHigherPosition);
  ASSERT_FALSE(again.empty()) << "fader 12 reached no level after the bank switches\n" << why;
  for (const auto& [a, gain] : again) EXPECT_FALSE(strips.count(a)) << "fader 12 moved a bank strip's buss";
  const float higher = again.begin()->second;
  EXPECT_GT(higher, master.begin()->second);
  for (const auto& [a, gain] : master) {
    float now = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
          std::vector<uint32_t> words;
          now = run.engine.LastValue(kFaderLevelID, a.first, a.second, words) && !words.empty()
                    ? enginesim::BitsFloat(words[0])
                    : 0;
          // The legs' gains are worked out apiece: the same to a hair.
          return std::fabs(now - higher) < 1e-4f;
        },
        5s))
        << "the master's band " << a.first << " channel " << a.second << " stays at " << now << ", not " << higher
        << " as fader 12";
  }
}
