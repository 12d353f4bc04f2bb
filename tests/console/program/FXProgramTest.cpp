// Effects in the normal run: Tarsine5 on 127.0.0.1 with the engine
// simulator behind Tr7EHA, a scripted console on 127.0.0.2. Once the
// console runs, both SHARCs are asked for their effect budgets. The peer's
// "Recall FX Preset" of the factory "Stage hall" makes a stereo FX channel:
// the engine gets the reverb's silencing, type, whole parameter table and
// controllers on the reverb processor's channels; a simple delay made the
// same way runs on a SHARC whose budget the simulator gave it; with room
// for one pitch shifter per SHARC, two of them leave the pitch shifters
// grey on the rack's NEW list until a peer's "Delete FX" frees one. From the
// rack, NEW makes the same reverb; its graph key opens the reverb graph,
// where a drag of the pre-delay point reaches the engine; NEW again makes
// a simple delay, whose feedback knob, turned by the surface's touch-turn
// rotary, reaches the engine as a fraction and which, joined to the global
// tap, takes its ratio of two taps' interval from the rack's tap key and
// from a peer's "Global Tap Tempo". On input bay 1, an input's insert A
// key and its feeds panel's presets key open the FX presets beside the
// strip, where the same reverb is made again, fed from the input; removing
// it from the rack asks first, naming its user, and clears it at the
// engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "network/NetTestPlace.h"
#include "screens/monitoring/ChannelFeeds.h"
#include "screens/processing/FXFactory.h"
#include "screens/processing/FXPresetsPanel.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/OutputsPanel.h"
#include "surface/banks/SurfaceUnit.h"
#include "tools/sim/netpeer/NetPeerSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::WaitUntil;

constexpr uint16_t kResourceRequest = 0x12FE, kFXType = 0x1200;
constexpr uint16_t kSharcSection = 0x5000, kReverbSection = 0x6000;
constexpr int32_t kStageHall = 16, kSimpleDelay = 0;  // positions of the factory presets
constexpr uint16_t kReverbChannel = 14 << 8 | 0, kDelayChannel = 14 << 8 | 1;

std::vector<enginesim::SimMessage> Since(NormalRun& run, size_t from) {
  auto got = run.engine.Received();
  got.erase(got.begin(), got.begin() + long(std::min(from, got.size())));
  return got;
}

bool IsFX(const enginesim::SimMessage& m) { return (m.ID() >> 8) == 18 || (m.ID() >> 8) == 5; }

// Whether the engine got an effect's parameter or type since `from`: the
// first sign that a preset pressed was taken.
bool EffectWordSince(NormalRun& run, size_t from) {
  const auto got = Since(run, from);
  return std::any_of(got.begin(), got.end(), [](const auto& m) { return (m.ID() >> 8) == 18; });
}

// Each SHARC's second memory (25508 words) holds one pitch shifter of
// 13000 words and no second: the simulator answers this cost.
const std::array<uint32_t, 9> kWidePitchShifter{13, 862, 2, 0, 5000, 13000, 0, 0, 0};
void PitchShiftersBeyondMemoryGreyUntilOneIsRemoved(NormalRun& run, netsim::tNetPeerSim& peer);

// The "Stage hall" reverb recalled onto the reverb processor's first two
// channels: waits for the last pair of its table at the engine, then
// checks it typed "Stereo Reverb" (66) on both signals and given its whole
// table pair for pair. fx: the messages since `from` that Keep takes;
// type: where the typing starts among them.
void ExpectStageHallTable(NormalRun& run, size_t from, const std::function<bool(const enginesim::SimMessage&)>& Keep,
                          std::vector<enginesim::SimMessage>& fx, long& type) {
  const std::vector<uint32_t>& table = *FXParameterTable(20151);
  const size_t pairs = (table.size() - 1) / 2;
  const auto lastPair = [&](const enginesim::SimMessage& m) {
    const uint32_t a = table[2 * (pairs - 1)];
    return m.ID() == (kFXType | (a & 0xFF)) && m.Band() == (kReverbSection | (a >> 16 & 0xFF));
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto got = Since(run, from);
        return std::any_of(got.begin(), got.end(), lastPair);
      },
      20s * programtest::kSlow))
      << "the reverb's table never reached the engine\n"
      << run.Log();
  fx.clear();
  for (const auto& m : Since(run, from))
    if (Keep(m)) fx.push_back(m);
  const auto typed = std::find_if(fx.begin(), fx.end(), [](const auto& m) { return m.ID() == kFXType; });
  ASSERT_NE(typed, fx.end());
  type = typed - fx.begin();
  ASSERT_GE(fx.end() - typed, long(2 + pairs));
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(typed[s].Band(), kReverbSection);
    EXPECT_EQ(typed[s].Channel(), s);
    EXPECT_EQ(typed[s].Data(0), 66u);
  }
  for (size_t i = 0; i < pairs; ++i) {
    const auto& m = typed[long(2 + i)];
    const uint32_t a = table[2 * i];
    EXPECT_EQ(m.ID(), kFXType | (a & 0xFF)) << i;
    EXPECT_EQ(m.Band(), kReverbSection | (a >> 16 & 0xFF)) << i;
    EXPECT_EQ(m.Channel(), a >> 24 & 0xF) << i;
    EXPECT_EQ(m.Data(0), table[2 * i + 1]) << i;
  }
}

}  // namespace

TEST(FXProgram, AFactoryReverbAndADelayReachTheEngineAsTheirPresetsGiveThem) {
  const int offset = nettest::FreshPortOffset();
  NormalRun run;
  programtest::OnLoopbackNetwork(run, offset);
  for (int sharc = 0; sharc < 2; ++sharc) run.engine.SetFXBudget(sharc, kWidePitchShifter);
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();

  // Both SHARCs are asked for every effect kind they run, in order.
  const auto requests = [&] {
    std::vector<std::pair<int, uint32_t>> r;
    for (const auto& m : run.engine.Received())
      if (m.ID() == kResourceRequest && m.Band() == kSharcSection) r.push_back({m.Channel(), m.Data(0)});
    return r;
  };
  ASSERT_TRUE(WaitUntil([&] { return requests().size() >= 18; }, 20s * programtest::kSlow)) << run.Log();
  const std::vector<uint32_t> kinds{0, 3, 7, 8, 9, 10, 11, 12, 13};
  const auto asked = requests();
  for (size_t i = 0; i < 18; ++i) {
    EXPECT_EQ(asked[i].first, i < 9 ? 0 : 64) << i;
    EXPECT_EQ(asked[i].second, kinds[i % 9]) << i;
  }

  netsim::tNetPeerSim peer(programtest::SecondConsoleOptions(offset));
  ASSERT_TRUE(programtest::PeerJoined(peer, run));

  // The reverb: a stereo FX channel on the reverb processor's 0 and 1.
  const size_t before = run.engine.ReceivedCount();
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, 439, 200, kStageHall, int32_t(kReverbChannel) | 2 << 16)));
  std::vector<enginesim::SimMessage> fx;
  long typed = 0;
  ASSERT_NO_FATAL_FAILURE(ExpectStageHallTable(
      run, before, [](const auto& m) { return IsFX(m) || m.ID() == 0x0019; }, fx, typed));
  // Silenced before it was typed: the message that mutes the FX returns,
  // then each signal's trim at zero and its mix.
  const auto type = fx.begin() + typed;
  ASSERT_GE(typed, 5);
  const auto silence = type - 5;
  EXPECT_EQ(silence->ID(), 0x0019);
  for (int s = 0; s < 2; ++s) {
    const auto& trim = *(silence + 1 + 2 * s);
    const auto& mix = *(silence + 2 + 2 * s);
    EXPECT_EQ(trim.ID(), 0x0500 | 60);
    EXPECT_EQ(trim.Band(), kReverbSection);
    EXPECT_EQ(trim.Channel(), s);
    EXPECT_EQ(trim.Data(0), 0u);
    EXPECT_EQ(mix.ID(), 0x0500 | 1);
    EXPECT_EQ(mix.Channel(), s);
  }
  // The controllers follow; last the reverb is heard again.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto got = Since(run, before);
        return std::any_of(got.begin(), got.end(), [](const auto& m) {
          return m.ID() == (0x0500 | 1) && m.Channel() == 1 && m.Data(0) == 0x3F800000u;
        });
      },
      10s * programtest::kSlow));
  const auto all = Since(run, before);
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& m) {
    return m.ID() == (kFXType | 49) && m.Band() == kReverbSection && m.Channel() == 0;
  })) << "no mix on the reverb";

  // A simple delay: SHARC 0's first engine FX channel, which the
  // simulator's budget lets it take.
  const size_t beforeDelay = run.engine.ReceivedCount();
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, 439, 200, kSimpleDelay, int32_t(kDelayChannel) | 2 << 16)));
  EXPECT_TRUE(WaitUntil([&] { return run.engine.FXChannelType(0) == 8; }, 10s * programtest::kSlow))
      << "the engine runs no stereo simple delay on SHARC 0";
  const auto delay = Since(run, beforeDelay);
  EXPECT_TRUE(std::any_of(delay.begin(), delay.end(), [](const auto& m) {
    return m.ID() == kFXType && m.Band() == kSharcSection && m.Channel() == 0 && m.Data(0) == 8;
  }));

  ASSERT_NO_FATAL_FAILURE(PitchShiftersBeyondMemoryGreyUntilOneIsRemoved(run, peer));
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

// The rack on the master screen at its designed place, its NEW key, and
// the FX presets panel at the rack's top right with its groups and grid.
constexpr int kRackLeft = 128, kRackTop = 57, kRackWidth = 767, kRackHeight = 685;
constexpr int kNewX = kRackLeft + 4 + 30, kNewY = kRackTop + 4 + 11;
constexpr int kPresetsLeft = kRackLeft + 4 + 731 - 25 - 537, kPresetsTop = kRackTop + 30;
constexpr int kRowPitch = 28;
// "Hall Reverbs" is the fifth group; "Stage hall" the third preset in it.
constexpr int kHallGroupX = kPresetsLeft + 8 + 50, kHallGroupY = kPresetsTop + 32 + 16 + 4 * kRowPitch + 14;
constexpr int kStageHallX = kPresetsLeft + 147 + 60, kStageHallY = kPresetsTop + 32 + 3 * kRowPitch + 14;

// Every fourth pixel of a part of the master screen.
std::vector<uint32_t> RackArea(const programtest::ShownForm& Screen, int Left, int Top, int Width, int Height) {
  const std::vector<uint32_t> all = programtest::Pixels(Screen);
  const int width = Screen.Place.Width();
  std::vector<uint32_t> area;
  for (int y = Top; y < Top + Height; y += 4)
    for (int x = Left; x < Left + Width; x += 4) {
      const size_t i = size_t(Screen.Y(y) - Screen.Place.Top) * size_t(width) + size_t(Screen.X(x) - Screen.Place.Left);
      area.push_back(i < all.size() ? all[i] : 0);
    }
  return area;
}

// Waits until the part differs from before and then shows the same twice
// in a row.
bool WaitAreaChangedAndSettled(const programtest::ShownForm& Screen, const std::vector<uint32_t>& Before, int Left,
                               int Top, int Width, int Height) {
  return WaitUntil(programtest::ShowsSettled([&] { return RackArea(Screen, Left, Top, Width, Height); }, Before),
                   20s * programtest::kSlow);
}

// Presses a point of the screen until the part differs from before and
// then shows the same twice in a row: a press the busy console let go by,
// or one made before what the press before opened took presses, is made
// again.
bool PressUntilAreaSettled(const programtest::ShownForm& Screen, int X, int Y, const std::vector<uint32_t>& Before,
                           int Left, int Top, int Width, int Height) {
  return programtest::ClickUntil(
      Screen, X, Y, programtest::ShowsSettled([&] { return RackArea(Screen, Left, Top, Width, Height); }, Before),
      20s * programtest::kSlow);
}

// The rack's first row, left of where the presets panel stands.
constexpr int kRowLeft = kRackLeft + 4 + 25, kRowTop = kRackTop + 30, kRowWidth = kPresetsLeft - kRowLeft;

// Processors, then its "fx" key: the rack opens on the master screen.
void OpenTheRackFromTheMenu(NormalRun& run) {
  const std::vector<uint32_t> noRack = RackArea(run.master, kRackLeft, kRackTop, kRackWidth, kRackHeight);
  // The menu's panel below the key, drawn whole before its key is touched.
  constexpr int kMenuLeft = 427, kMenuTop = 33, kMenuWidth = 87, kMenuHeight = 67;
  const std::vector<uint32_t> noMenu = RackArea(run.master, kMenuLeft, kMenuTop, kMenuWidth, kMenuHeight);
  ASSERT_TRUE(PressUntilAreaSettled(run.master, 470, 16, noMenu, kMenuLeft, kMenuTop, kMenuWidth, kMenuHeight))
      << run.Log();
  ASSERT_TRUE(PressUntilAreaSettled(run.master, 470, 33 + 16, noRack, kRackLeft, kRackTop, kRackWidth, kRackHeight))
      << run.Log() << programtest::ShownWindowsText();
}

// The console started in the normal run with its effect budgets known:
// Processors, "fx", NEW, "Hall Reverbs" and "Stage hall" make the reverb,
// which the engine gets whole and the rack shows in its first row.
void MakeStageHallFromTheRack(NormalRun& run) {
  // The effect budgets are known before an effect is chosen.
  ASSERT_TRUE(WaitUntil(
      [&] {
        int n = 0;
        for (const auto& m : run.engine.Received()) n += m.ID() == kResourceRequest && m.Band() == kSharcSection;
        return n >= 18;
      },
      20s * programtest::kSlow))
      << run.Log();

  ASSERT_NO_FATAL_FAILURE(OpenTheRackFromTheMenu(run));

  // The first row's left part, which the presets panel leaves free.
  const std::vector<uint32_t> emptyRow = RackArea(run.master, kRowLeft, kRowTop, kRowWidth, 93);

  // NEW: the FX presets panel for a new effect.
  const std::vector<uint32_t> noPanel = RackArea(run.master, kPresetsLeft, kPresetsTop, 537, 338);
  ASSERT_TRUE(PressUntilAreaSettled(run.master, kNewX, kNewY, noPanel, kPresetsLeft, kPresetsTop, 537, 338))
      << run.Log();
  const std::vector<uint32_t> firstGroup = RackArea(run.master, kPresetsLeft, kPresetsTop, 537, 338);
  ASSERT_TRUE(
      PressUntilAreaSettled(run.master, kHallGroupX, kHallGroupY, firstGroup, kPresetsLeft, kPresetsTop, 537, 338))
      << run.Log();

  // "Stage hall": a stereo table reverb, silenced, typed and given its
  // whole table on the reverb processor's first two channels.
  const size_t from = run.engine.ReceivedCount();
  ASSERT_TRUE(programtest::ClickUntil(
      run.master, kStageHallX, kStageHallY, [&] { return EffectWordSince(run, from); }, 20s * programtest::kSlow))
      << "\"Stage hall\" sent the engine nothing\n"
      << run.Log();
  std::vector<enginesim::SimMessage> fx;
  long typed = 0;
  ASSERT_NO_FATAL_FAILURE(
      ExpectStageHallTable(run, from, [](const auto& m) { return (m.ID() >> 8) == 18; }, fx, typed));
  // The rack shows the reverb in its first row.
  ASSERT_TRUE(WaitAreaChangedAndSettled(run.master, emptyRow, kRowLeft, kRowTop, kRowWidth, 93)) << run.Log();
}

}  // namespace

namespace {

// The name cell of a row of the FX presets panel's grid on the rack.
constexpr int kNameLeft = kPresetsLeft + 147 + 4, kNameWidth = 161 - 8;
constexpr uint32_t kBlackText = 0x000000, kGreyText = 0x808080;

// How many pixels of a preset's name are drawn in a colour.
size_t NamePixels(NormalRun& run, int Row, uint32_t Colour) {
  const std::vector<uint32_t> name =
      programtest::FormArea(run.master, kNameLeft, kPresetsTop + 32 + Row * kRowPitch + 4, kNameWidth, kRowPitch - 8);
  return size_t(std::count_if(name.begin(), name.end(), [Colour](uint32_t p) { return (p & 0xFFFFFF) == Colour; }));
}

// Two pitch shifters made by a peer's "Recall FX Preset" fill both SHARCs'
// memory for them (kWidePitchShifter): the rack's NEW lists the pitch
// shifters grey. A peer's "Delete FX" of one frees its SHARC, and the
// first pitch shifter is drawn black again once the engine hears that its
// effect is gone.
void PitchShiftersBeyondMemoryGreyUntilOneIsRemoved(NormalRun& run, netsim::tNetPeerSim& peer) {
  constexpr int32_t kVocalThicken = 8;  // the first factory pitch shifter
  constexpr uint16_t kFirstShifter = 14 << 8 | 2, kSecondShifter = 14 << 8 | 3;
  const auto shifters = [&] {
    std::vector<int> at;
    for (int c = 0; c < 128; ++c)
      if (run.engine.FXChannelType(c) == 13) at.push_back(c);
    return at;
  };
  for (const uint16_t id : {kFirstShifter, kSecondShifter}) {
    const size_t were = shifters().size();
    ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, 439, 200, kVocalThicken, int32_t(id) | 2 << 16)));
    ASSERT_TRUE(WaitUntil([&] { return shifters().size() == were + 1; }, 10s * programtest::kSlow))
        << "the engine runs no pitch shifter for FX channel " << (id & 0xFF) << "\n"
        << run.Log();
  }
  const std::vector<int> running = shifters();
  ASSERT_EQ(running.size(), 2u);
  EXPECT_NE(running[0] / 64, running[1] / 64) << "both pitch shifters on one SHARC";

  // NEW on the rack, then "Pitch Shifters", the fourth group.
  ASSERT_NO_FATAL_FAILURE(OpenTheRackFromTheMenu(run));
  // The rack drawn whole before NEW, and the panel NEW opened drawn whole
  // before its group is pressed: a group pressed at once on a panel that
  // had only just shown listed the pitch shifters black.
  std::vector<uint32_t> rack;
  ASSERT_TRUE(programtest::AreaSettles(
      [&] { return RackArea(run.master, kRackLeft, kRackTop, kRackWidth, kRackHeight); }, rack));
  const std::vector<uint32_t> noPanel = RackArea(run.master, kPresetsLeft, kPresetsTop, 537, 338);
  ASSERT_TRUE(PressUntilAreaSettled(run.master, kNewX, kNewY, noPanel, kPresetsLeft, kPresetsTop, 537, 338))
      << run.Log();
  std::vector<uint32_t> delays;
  ASSERT_TRUE(
      programtest::AreaSettles([&] { return RackArea(run.master, kPresetsLeft, kPresetsTop, 537, 338); }, delays));
  ASSERT_TRUE(PressUntilAreaSettled(run.master, kHallGroupX, kPresetsTop + 32 + 16 + 3 * kRowPitch + 14, delays,
                                    kPresetsLeft, kPresetsTop, 537, 338))
      << run.Log();
  // The list may show before the console has heard what the two cost the
  // SHARCs: the rack's rebuild greys the name once it has.
  EXPECT_TRUE(WaitUntil([&] { return NamePixels(run, 1, kGreyText) > 0; }, 10s * programtest::kSlow))
      << "a pitch shifter that cannot load is not grey";
  EXPECT_EQ(NamePixels(run, 1, kBlackText), 0u);

  // One removed: black again once its engine channel lets it go (the
  // rack's rebuild of a tenth of a second does it; how soon is the bench's
  // to measure, a busy machine would make a timed wait here fail).
  const int freed = running[0];
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, 440, 0, 0, kFirstShifter)));
  ASSERT_TRUE(WaitUntil([&] { return run.engine.FXChannelType(freed) == 0; }, 10s * programtest::kSlow))
      << "the engine still runs the removed pitch shifter";
  const auto gone = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return NamePixels(run, 1, kBlackText) > 0; }, 10s * programtest::kSlow))
      << "the pitch shifter stays grey after one was removed";
  ::testing::Test::RecordProperty(
      "grey_to_black_ms",
      int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone).count()));
  EXPECT_EQ(NamePixels(run, 1, kGreyText), 0u);
}

}  // namespace

TEST(FXProgram, NewOnTheRackWithAFactoryReverbReachesTheEngine) {
  NormalRun run;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log();
  ASSERT_NO_FATAL_FAILURE(MakeStageHallFromTheRack(run));
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

TEST(FXProgram, DraggingTheReverbGraphsPreDelayPointReachesTheEngine) {
  NormalRun run;
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log();
  ASSERT_NO_FATAL_FAILURE(MakeStageHallFromTheRack(run));

  // The reverb panel's "graph" key: the graph takes the rack's first three
  // rows and the reverb the fourth.
  const std::vector<uint32_t> noGraph = RackArea(run.master, kRowLeft, kRowTop, kRowWidth, 3 * 93);
  ASSERT_TRUE(PressUntilAreaSettled(run.master, kRowLeft + 2 + 20, kRowTop + 55 + 7, noGraph, kRowLeft, kRowTop,
                                    kRowWidth, 3 * 93))
      << run.Log() << programtest::ShownWindowsText();

  // A drag from the graph's left edge takes the pre-delay point and moves
  // it 40 pixels later: both reverb signals get a longer pre-delay.
  constexpr uint16_t kPreDelay = kFXType | 15;
  const auto preDelays = [&](size_t From) {
    std::vector<enginesim::SimMessage> r;
    for (const auto& m : Since(run, From))
      if (m.ID() == kPreDelay && m.Band() == kReverbSection) r.push_back(m);
    return r;
  };
  const auto before = preDelays(0);
  const size_t from = run.engine.ReceivedCount();
  constexpr int kGraphX = kRowLeft + 26, kGraphY = kRowTop + 4;
  ASSERT_TRUE(programtest::DragAt(run.master, kGraphX + 2, kGraphY + 100, 40, 0));
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto got = preDelays(from);
        return std::any_of(got.begin(), got.end(), [](const auto& m) { return m.Channel() == 1; });
      },
      10s * programtest::kSlow))
      << "no pre-delay reached the engine after the drag\n"
      << run.Log();
  const auto after = preDelays(from);
  float was = 0, now = 0;
  const uint32_t first = before.empty() ? 0 : before.back().Data(0);
  std::memcpy(&was, &first, 4);
  const uint32_t last = after.back().Data(0);
  std::memcpy(&now, &last, 4);
  EXPECT_GT(now, was) << "the pre-delay grew";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

namespace {

constexpr int kSecondRowTop = kRowTop + 93;

// After the reverb, NEW again: the panel opens on its first group,
// "Delays", whose first preset is the simple delay; it closes once the
// delay is made on SHARC 0, which the rack shows in its second row.
void MakeDelayBesideTheReverb(NormalRun& run) {
  ASSERT_NO_FATAL_FAILURE(MakeStageHallFromTheRack(run));
  const std::vector<uint32_t> oneEffect = RackArea(run.master, kRowLeft, kSecondRowTop, 640, 93);
  const std::vector<uint32_t> noPanel = RackArea(run.master, kPresetsLeft, kPresetsTop, 537, 338);
  ASSERT_TRUE(PressUntilAreaSettled(run.master, kNewX, kNewY, noPanel, kPresetsLeft, kPresetsTop, 537, 338))
      << run.Log();
  const size_t from = run.engine.ReceivedCount();
  ASSERT_TRUE(programtest::ClickUntil(
      run.master, kStageHallX, kPresetsTop + 32 + kRowPitch + 14, [&] { return EffectWordSince(run, from); },
      20s * programtest::kSlow))
      << "the simple delay sent the engine nothing\n"
      << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.engine.FXChannelType(0) == 8; }, 10s * programtest::kSlow))
      << "the engine runs no stereo simple delay on SHARC 0\n"
      << run.Log();
  ASSERT_TRUE(WaitAreaChangedAndSettled(run.master, oneEffect, kRowLeft, kSecondRowTop, 640, 93)) << run.Log();
}

// The delay's messages of one parameter on SHARC 0's first channel since
// `From`, as floats.
std::vector<float> SentToTheDelay(NormalRun& run, uint8_t Parameter, size_t From) {
  std::vector<float> r;
  for (const auto& m : Since(run, From))
    if (m.ID() == (kFXType | Parameter) && (m.Band() & 0xF000) == kSharcSection && m.Channel() == 0) {
      float v = 0;
      const uint32_t bits = m.Data(0);
      std::memcpy(&v, &bits, 4);
      r.push_back(v);
    }
  return r;
}

}  // namespace

namespace {

// Bay 1's strip 5 (an input), its insert A key (the section's title row,
// the key at its right), and the feeds panel it opens beside the strip,
// whose effect presets key stands in its output frame.
constexpr int kInputBay = 1, kInputStrip = 5;
constexpr int kInputStripLeft = programtest::BayStripLeft(kInputStrip);
constexpr int kInsertAKeyX = kInputStripLeft + 50 + 33 / 2, kInsertAKeyY = 137 + 13 / 2;
constexpr int kFeedsLeft = kInputStripLeft + tSurfaceForm::kStripWidth - TChannelFeedsForm::kFeedsWidth / 2;
constexpr int kFeedsTop = TChannelOutputsForm::kBottom - (44 + TOutputFrame::kHeight);
constexpr int kFeedsPresetsX = kFeedsLeft + 2 + 78 / 2, kFeedsPresetsY = kFeedsTop + 44 + 150 + 18 / 2;
// The FX presets panel for insert A at the strip's left edge and the
// screen's bottom.
constexpr int kInsertPresetsLeft = kInputStripLeft, kInsertPresetsTop = 767 - TFXPresetsForm::kHeight;
// The rack's third row and its presets key.
constexpr int kThirdRowTop = kRowTop + 2 * 93;
constexpr int kRowPresetsX = kRowLeft + 2 + 22, kRowPresetsY = kThirdRowTop + 72 + 17 / 2;
constexpr uint16_t kFXSource = 0x0500;

// The engine's words of one message kind on the reverb processor's
// channel since `From`.
std::vector<uint32_t> ReverbWords(NormalRun& run, uint16_t ID, int Channel, size_t From) {
  std::vector<uint32_t> r;
  for (const auto& m : Since(run, From))
    if (m.ID() == ID && (m.Band() & 0xF000) == kReverbSection && m.Channel() == Channel) r.push_back(m.Data(0));
  return r;
}

// Bay 1's strip 5: its insert A key opens the feeds panel, whose presets
// key opens the FX presets beside the strip; "Stage hall" there makes a
// third effect, a stereo reverb on the reverb processor's channels 2 and
// 3, fed from the input's insert A send. Its presets key on the rack's
// third row and "Stage hall" again ask first, in three lines, since the
// input takes the reverb's return; Yes removes it at the engine.
void AnInputsPresetsMakeAReverbThatAsksBeforeItGoes(NormalRun& run) {
  programtest::ShownForm bay;
  ASSERT_TRUE(programtest::FindShownForm(programtest::BayTitle(kInputBay), programtest::kBayFormWidth, 0, 0, bay))
      << programtest::ShownWindowsText();
  const auto feeds = [&] {
    return programtest::FormArea(bay, kFeedsLeft, kFeedsTop, TChannelFeedsForm::kFeedsWidth, 44 + TOutputFrame::kHeight);
  };
  std::vector<uint32_t> noFeeds;
  ASSERT_TRUE(programtest::AreaSettles(feeds, noFeeds)) << "the bay's screen never settled";
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kInsertAKeyX, kInsertAKeyY, feeds, noFeeds, 2))
      << "strip 5's insert A key opened no feeds panel\n"
      << run.Log();
  const auto presets = [&] {
    return programtest::FormArea(bay, kInsertPresetsLeft, kInsertPresetsTop, TFXPresetsForm::kWidth,
                                 TFXPresetsForm::kHeight);
  };
  std::vector<uint32_t> noPresets;
  ASSERT_TRUE(programtest::AreaSettles(presets, noPresets));
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kFeedsPresetsX, kFeedsPresetsY, presets, noPresets, 2))
      << "the feeds panel's presets key opened no FX presets beside strip 5\n"
      << run.Log();
  std::vector<uint32_t> firstGroup;
  ASSERT_TRUE(programtest::AreaSettles(presets, firstGroup));
  constexpr int kHallX = kInsertPresetsLeft + 8 + 50, kHallY = kInsertPresetsTop + 32 + 16 + 4 * kRowPitch + 14;
  ASSERT_TRUE(programtest::TouchUntilChanged(bay, kHallX, kHallY, presets, firstGroup, 50))
      << "no \"Hall Reverbs\" beside strip 5";

  // "Stage hall": typed on the reverb processor's next two channels, each
  // fed from the input's insert.
  const size_t from = run.engine.ReceivedCount();
  const std::vector<uint32_t> noThirdRow = RackArea(run.master, kRowLeft, kThirdRowTop, kRowWidth, 93);
  ASSERT_TRUE(programtest::ClickUntil(
      bay, kInsertPresetsLeft + 147 + 60, kInsertPresetsTop + 32 + 3 * kRowPitch + 14,
      [&] { return EffectWordSince(run, from); }, 20s * programtest::kSlow))
      << "\"Stage hall\" beside strip 5 sent the engine nothing\n"
      << run.Log();
  for (const int channel : {2, 3}) {
    const auto typed = [&] {
      const auto t = ReverbWords(run, kFXType, channel, from);
      return std::find(t.begin(), t.end(), 66u) != t.end();
    };
    EXPECT_TRUE(WaitUntil(typed, 20s * programtest::kSlow)) << "reverb channel " << channel << " never typed\n"
                                                             << run.Log();
    const auto fed = [&] {
      const auto s = ReverbWords(run, kFXSource, channel, from);
      return !s.empty() && s.back() != 0;
    };
    EXPECT_TRUE(WaitUntil(fed, 10s * programtest::kSlow)) << "reverb channel " << channel << " fed from nowhere";
  }
  ASSERT_TRUE(WaitAreaChangedAndSettled(run.master, noThirdRow, kRowLeft, kThirdRowTop, kRowWidth, 93))
      << "the rack shows no third effect\n"
      << run.Log();

  // The rack's presets key of the reverb: the panel opens on its group,
  // and its current preset touched again asks before it goes.
  const std::vector<uint32_t> noPanel = RackArea(run.master, kPresetsLeft, kPresetsTop, 537, 338);
  ASSERT_TRUE(
      PressUntilAreaSettled(run.master, kRowPresetsX, kRowPresetsY, noPanel, kPresetsLeft, kPresetsTop, 537, 338))
      << run.Log();
  const size_t asked = run.engine.ReceivedCount();
  const std::vector<ui::TShownWindow> beforeQuestion = ui::WindowSystemShownWindows();
  ui::TShownWindow question;
  ASSERT_TRUE(programtest::ClickUntil(
      run.master, kStageHallX, kStageHallY, [&] { return programtest::NewWindow(beforeQuestion, question); },
      20s * programtest::kSlow))
      << "no question before the reverb goes\n"
      << programtest::ShownWindowsText();
  ASSERT_TRUE(programtest::AnswerYes(run.master, beforeQuestion, 3))
      << "no three-line question naming the reverb's user\n"
      << programtest::ShownWindowsText();
  for (const int channel : {2, 3}) {
    const auto cleared = [&] {
      const auto t = ReverbWords(run, kFXType, channel, asked);
      return std::find(t.begin(), t.end(), 0u) != t.end();
    };
    EXPECT_TRUE(WaitUntil(cleared, 10s * programtest::kSlow)) << "reverb channel " << channel << " still typed";
  }
}

}  // namespace

TEST(FXProgram, ADelayMadeOnTheRackTakesItsFeedbackKnobScaledAtTheEngine) {
  NormalRun run;
  run.SurfaceCommands = true;
  // The pointer's left button touches the master screen and input bay 1
  // as a finger.
  std::ofstream(run.Home() + "/Tarsine5.ini", std::ios::app)
      << "SurfacesUsingLeftButtonTouch=" << (1 | 1 << kInputBay) << "\n";
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log();
  ASSERT_NO_FATAL_FAILURE(MakeDelayBesideTheReverb(run));
  const auto sent = [&](uint8_t Parameter, size_t From) { return SentToTheDelay(run, Parameter, From); };

  // A touch of its feedback knob (column 1) gives the knob to the
  // surface's touch-turn rotary; the rotary turned up, the engine gets the
  // feedback as a fraction, not in percent. A touch the busy console did
  // not take is made again until a turn reaches the engine.
  const size_t from = run.engine.ReceivedCount();
  constexpr int kFeedbackX = kRowLeft + 86 + 85 + 42, kFeedbackY = kSecondRowTop + 35;
  ASSERT_TRUE(WaitUntil(
      [&] {
        programtest::ClickAt(run.master, kFeedbackX, kFeedbackY);
        if (run.SurfaceCommand("encoder 0 0 10") != "ok") return false;
        return WaitUntil([&] { return !sent(3, from).empty(); }, 2s * programtest::kSlow);
      },
      60s * programtest::kSlow))
      << "no feedback reached the engine\n"
      << run.Log();
  const float feedback = sent(3, from).back();
  EXPECT_GT(feedback, 0.0f);
  EXPECT_LE(feedback, 1.0f) << "sent in percent";

  ASSERT_NO_FATAL_FAILURE(AnInputsPresetsMakeAReverbThatAsksBeforeItGoes(run));
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

TEST(FXProgram, TwoGlobalTapsFromTheKeyOrAPeerSetAJoinedDelayAtTheEngineByItsRatio) {
  const int offset = nettest::FreshPortOffset();
  NormalRun run;
  programtest::OnLoopbackNetwork(run, offset);
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log();
  ASSERT_NO_FATAL_FAILURE(MakeDelayBesideTheReverb(run));

  // The simple delay's fourth column: "join global tap:" and, once
  // joined, the "tap" key below it.
  constexpr int kColumn = kRowLeft + 86 + 3 * 85;
  constexpr int kJoinX = kColumn + 6 + 36, kJoinY = kSecondRowTop + 18 + 10;
  constexpr int kTapX = kColumn + 12 + 30, kTapY = kSecondRowTop + 70 + 9;
  const std::vector<uint32_t> noTap = RackArea(run.master, kColumn, kSecondRowTop + 44, 84, 48);
  // Each press of the join key steps its ratio on; two taps a set span
  // apart then give the delay that part of their interval. A pause before
  // them makes what the first tap alone would set plainly longer.
  constexpr std::chrono::milliseconds kPause = 1s, kSpan = 600ms;
  const float slack = 0.4f * float(programtest::kSlow);
  const float factors[] = {0.25f, 0.5f, 1.0f, 2.0f};
  for (size_t i = 0; i < std::size(factors); ++i) {
    SCOPED_TRACE(factors[i]);
    const std::vector<uint32_t> shown = RackArea(run.master, kColumn, kSecondRowTop, 84, 93);
    ASSERT_TRUE(PressUntilAreaSettled(run.master, kJoinX, kJoinY, shown, kColumn, kSecondRowTop, 84, 93)) << run.Log();
    if (i == 0) {
      ASSERT_NE(RackArea(run.master, kColumn, kSecondRowTop + 44, 84, 48), noTap) << "no tap key";
    }
    std::this_thread::sleep_for(kPause);
    const size_t from = run.engine.ReceivedCount();
    ASSERT_TRUE(programtest::ClickAt(run.master, kTapX, kTapY));
    const auto first = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(first + kSpan);
    ASSERT_TRUE(programtest::ClickAt(run.master, kTapX, kTapY));
    const float span = std::chrono::duration<float>(std::chrono::steady_clock::now() - first).count();
    const auto fromTheTwoTaps = [&] {
      const auto sent = SentToTheDelay(run, 2, from);
      return !sent.empty() && std::abs(sent.back() - factors[i] * span) <= factors[i] * slack;
    };
    EXPECT_TRUE(WaitUntil(fromTheTwoTaps, 10s * programtest::kSlow))
        << "the two taps " << span << " s apart set no delay at the engine";
  }

  // A peer's "Global Tap Tempo" twice is the same pair of taps: the delay,
  // still joined at "delay x 2", takes twice their interval.
  netsim::tNetPeerSim peer(programtest::SecondConsoleOptions(offset));
  ASSERT_TRUE(programtest::PeerJoined(peer, run));
  std::this_thread::sleep_for(kPause);
  const size_t from = run.engine.ReceivedCount();
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, 750, 0, 0, 0)));
  const auto first = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(first + kSpan);
  ASSERT_TRUE(peer.Send(netsim::CommandMessage(1, 750, 0, 0, 0)));
  const float span = std::chrono::duration<float>(std::chrono::steady_clock::now() - first).count();
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto sent = SentToTheDelay(run, 2, from);
        return !sent.empty() && std::abs(sent.back() - 2 * span) <= 2 * slack;
      },
      10s * programtest::kSlow))
      << "the peer's two taps " << span << " s apart set no delay at the engine";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
