// A control group worked on the board in the normal run: the left bay's
// layer and row keys bring up the control groups' bank, JOIN_CG from the
// bay's LCD menu joins two inputs of the right bay to the first group with
// their strips' LCD keys, and the group's fader moved on the board moves
// both members by the same decibels at the engine simulator, and back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BoardShown.h"
#include "DrivenAddress.h"
#include "NormalRun.h"

// Named, as the other program tests of the binary share its compile.
namespace controlgrouptest {

using namespace std::chrono_literals;
using programtest::FaderShown;
using programtest::kSlow;
using programtest::KeyColour;
using programtest::NormalRun;
using programtest::WaitUntil;

// The bays' boards: the left one shows the control groups, the right one
// its inputs 13 to 24.
constexpr int kLeftBoard = 1, kRightBoard = 2;
// A bay's layer key, its third row key (an LCD key), its LCD function key,
// and the menu's JOIN_CG key (the fourth strip key).
constexpr int kLayerKey = 12, kThirdRowKey = 15, kLCDFunctionKey = 38, kJoinCGMenuKey = 3;
// The LCD keys' colours: an input strip's; a join key off and on.
constexpr int kInputKeyColour = 20, kJoinKeyOff = 14, kJoinKeyOn = 15;
constexpr uint16_t kFaderLevelID = 0x1021;
using tAddress = std::pair<uint16_t, uint16_t>;  // band, engine channel
using programtest::tEngineAddress;

std::string Key(int Board, int Key) { return "key " + std::to_string(Board) + " " + std::to_string(Key); }

// Moves a bay's fader as a hand does (touch, move, release) until the
// engine hears a fader level that `Taken` accepts at an address it has not
// ignored; each address heard and its last level. A bay just switched
// takes no fader input while its motors travel: the move is made again.
std::map<tEngineAddress, float> MoveFader(NormalRun& Run, int Board, int Fader, int Position,
                                          const std::function<bool(const std::map<tEngineAddress, float>&)>& Taken,
                                          std::string& Why) {
  std::map<tEngineAddress, float> heard;
  const std::string f = std::to_string(Board) + " " + std::to_string(Fader);
  WaitUntil(
      [&] {
        Run.engine.ClearReceived();
        heard.clear();
        for (const std::string& c : {"touch " + f + " 1", "fader " + f + " " + std::to_string(Position),
                                     "touch " + f + " 0"})
          if (const std::string a = Run.SurfaceCommand(c); a != "ok") Why += c + ": " + a + "\n";
        return Run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const auto& m : Received)
                if (m.Words.size() > 4) heard[{m.ID(), m.Band(), m.Channel()}] = enginesim::BitsFloat(m.Data(0));
              return Taken(heard);
            },
            uint32_t(1000 * kSlow));
      },
      20s * kSlow);
  return heard;
}

std::string Heard(const std::map<tEngineAddress, float>& H) {
  std::string s = "heard:";
  for (const auto& [a, v] : H) s += " " + programtest::Describe(a) + "=" + std::to_string(v);
  return s + "\n";
}

// A member's level now at the engine.
float LevelOf(NormalRun& Run, const tAddress& A) {
  std::vector<uint32_t> words;
  return Run.engine.LastValue(kFaderLevelID, A.first, A.second, words) && !words.empty() ? enginesim::BitsFloat(words[0])
                                                                                         : -1.0f;
}

// The one address of a raised fader (above unity).
bool OneRaised(const std::map<tEngineAddress, float>& Heard) {
  int n = 0;
  for (const auto& [a, v] : Heard) n += std::get<0>(a) == kFaderLevelID && v > 1.0f;
  return n == 1;
}
tAddress RaisedAddress(const std::map<tEngineAddress, float>& Heard) {
  for (const auto& [a, v] : Heard)
    if (std::get<0>(a) == kFaderLevelID && v > 1.0f) return {std::get<1>(a), std::get<2>(a)};
  return {};
}

TEST(ControlGroupProgram, AGroupsFaderOnTheBoardMovesItsJoinedMembersAtTheEngine) {
  NormalRun run;
  run.SurfaceCommands = true;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(
      WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
      << run.Log();

  // Inputs 13 and 14 on the right bay: their addresses, then each put below
  // unity at a level of its own.
  const tAddress input13 = RaisedAddress(MoveFader(run, kRightBoard, 0, 200, OneRaised, why));
  const tAddress input14 = RaisedAddress(MoveFader(run, kRightBoard, 1, 200, OneRaised, why));
  ASSERT_NE(input13, tAddress{}) << why;
  ASSERT_NE(input14, tAddress{}) << why;
  ASSERT_NE(input13, input14);
  auto below = [&](const tAddress& A) {
    return [A](const std::map<tEngineAddress, float>& Heard) {
      const auto h = Heard.find({kFaderLevelID, A.first, A.second});
      return h != Heard.end() && h->second > 0.0f && h->second < 1.0f;
    };
  };
  MoveFader(run, kRightBoard, 0, 150, below(input13), why);
  MoveFader(run, kRightBoard, 1, 120, below(input14), why);
  const float before13 = LevelOf(run, input13), before14 = LevelOf(run, input14);
  ASSERT_TRUE(before13 > 0.0f && before13 < 1.0f && before14 > 0.0f && before14 < before13)
      << before13 << " " << before14 << "\n" << why;

  // The left bay's second layer, its third row: control groups 1 to 12.
  std::string shown;
  ASSERT_EQ(run.SurfaceCommand(Key(kLeftBoard, kLayerKey)), "ok");
  ASSERT_TRUE(WaitUntil([&] { return KeyColour(run.SurfaceShow(kLeftBoard), 0) != kInputKeyColour; }, 20s * kSlow))
      << run.SurfaceShow(kLeftBoard);
  const int layerColour = KeyColour(run.SurfaceShow(kLeftBoard), 0);
  ASSERT_EQ(run.SurfaceCommand(Key(kLeftBoard, kThirdRowKey)), "ok");
  ASSERT_TRUE(WaitUntil(
      [&] {
        shown = run.SurfaceShow(kLeftBoard);
        return KeyColour(shown, 0) > 0 && KeyColour(shown, 0) != layerColour;
      },
      20s * kSlow))
      << shown;

  // JOIN_CG from the left bay's LCD menu; group 1's key starts its join,
  // the two inputs' keys on the right bay join them. Each key is awaited
  // on the board's LCD keys before the next.
  auto pressAndSee = [&](int Board, int Pressed, int Board2, int Watched, const std::function<bool(int)>& Colour) {
    const std::string c = Key(Board, Pressed);
    if (run.SurfaceCommand(c) != "ok") return ::testing::AssertionFailure() << c;
    if (WaitUntil([&] { return Colour(KeyColour(shown = run.SurfaceShow(Board2), Watched)); }, 20s * kSlow))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << c << " changed nothing\n" << shown;
  };
  const int groupKeyColour = KeyColour(run.SurfaceShow(kLeftBoard), 0);
  ASSERT_TRUE(pressAndSee(kLeftBoard, kLCDFunctionKey, kLeftBoard, 0, [&](int c) { return c != groupKeyColour; }));
  const int menuKeyColour = KeyColour(shown, 0);
  ASSERT_TRUE(pressAndSee(kLeftBoard, kJoinCGMenuKey, kLeftBoard, 0, [&](int c) { return c != menuKeyColour; }));
  // The group's join makes the right bay's keys join keys too.
  ASSERT_TRUE(pressAndSee(kLeftBoard, 0, kLeftBoard, 0, [](int c) { return c == kJoinKeyOn; }));
  ASSERT_TRUE(WaitUntil([&] { return KeyColour(shown = run.SurfaceShow(kRightBoard), 0) == kJoinKeyOff; }, 20s * kSlow))
      << shown;
  ASSERT_TRUE(pressAndSee(kRightBoard, 0, kRightBoard, 0, [](int c) { return c == kJoinKeyOn; }));
  ASSERT_TRUE(pressAndSee(kRightBoard, 1, kRightBoard, 1, [](int c) { return c == kJoinKeyOn; }));

  // The group's fader (a new group is "vca style") up from where it
  // stands: both members' levels rise by the same decibels at the engine,
  // each its own message; their faders on the right bay stay.
  shown = run.SurfaceShow(kLeftBoard);
  const int groupAt = FaderShown(shown, 0);
  ASSERT_GE(groupAt, 0) << shown;
  auto rise = [&](const std::map<tEngineAddress, float>& Heard, const tAddress& A, float Before) {
    const auto h = Heard.find({kFaderLevelID, A.first, A.second});
    return h == Heard.end() ? 0.0 : 20 * std::log10(double(h->second) / Before);
  };
  auto bothRose = [&](const std::map<tEngineAddress, float>& Heard) {
    return rise(Heard, input13, before13) > 0.5 && rise(Heard, input14, before14) > 0.5;
  };
  std::map<tEngineAddress, float> heard = MoveFader(run, kLeftBoard, 0, groupAt + 30, bothRose, why);
  ASSERT_TRUE(bothRose(heard)) << why << Heard(heard) << run.SurfaceShow(kLeftBoard);
  EXPECT_NEAR(rise(heard, input13, before13), rise(heard, input14, before14), 0.05) << Heard(heard);
  shown = run.SurfaceShow(kRightBoard);
  EXPECT_TRUE(FaderShown(shown, 0) <= 0 && FaderShown(shown, 1) <= 0) << "a member's motor fader moved\n" << shown;

  // And back where it stood: both members at their own levels again.
  auto bothBack = [&](const std::map<tEngineAddress, float>& Heard) {
    return Heard.count({kFaderLevelID, input13.first, input13.second}) &&
           Heard.count({kFaderLevelID, input14.first, input14.second}) &&
           std::abs(rise(Heard, input13, before13)) < 0.05 && std::abs(rise(Heard, input14, before14)) < 0.05;
  };
  heard = MoveFader(run, kLeftBoard, 0, groupAt, bothBack, why);
  EXPECT_TRUE(bothBack(heard)) << why << Heard(heard);
}

}  // namespace controlgrouptest
