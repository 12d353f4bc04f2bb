// Group-to-group mixes in the normal run. The console starts from a session
// of a stereo group routed into a 5.1 group; a second console on the
// loopback network gives the node commands as mirrored consoles do (an
// adjust of each leg, a switch, a default of the leg), and the engine
// simulator behind Tr7EHA hears the stereo group's leg gains into the 5.1
// group's legs change with each.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GroupedSession.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/FeedMatrix.h"
#include "screens/monitoring/GroupToGroup.h"
#include "support/ConsoleFixture.h"
#include "tools/sim/netpeer/NetPeerSim.h"

// A named namespace: the program tests share unity units.
namespace g2gprogram {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::WaitUntil;

// A group's feed into a group: its gain parameter at the engine, and the
// group sends' route to a group.
constexpr uint16_t kFeedGain = 36, kFeedSwitch = 37;
constexpr uint32_t kFeedThrough = 0;
using programtest::kStereoGroup;
using programtest::kSurroundGroup;

void WriteSession(const std::string& Home) {
  tChannel *stereo = nullptr, *wide = nullptr;
  ASSERT_NO_FATAL_FAILURE(programtest::BuildStereoInto51Console(Home, stereo, wide));
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

int32_t Bits(float g) {
  int32_t w;
  std::memcpy(&w, &g, 4);
  return w;
}

// The feed gains the engine heard, by (channel, band): the last of each.
std::map<std::pair<uint16_t, uint16_t>, float> Feeds(const std::vector<enginesim::SimMessage>& Received) {
  std::map<std::pair<uint16_t, uint16_t>, float> out;
  for (const auto& m : Received)
    if ((m.ID() & 0xFF) == kFeedGain && m.Words.size() > 4) out[{m.Channel(), m.Band()}] = enginesim::BitsFloat(m.Data(0));
  return out;
}

// Where a gain stands among the feeds (none: an empty pair).
std::optional<std::pair<uint16_t, uint16_t>> Where(const std::map<std::pair<uint16_t, uint16_t>, float>& Feeds,
                                                  float Gain) {
  for (const auto& [at, g] : Feeds)
    if (g == Gain) return at;
  return std::nullopt;
}

TEST(GroupToGroupProgram, APeersNodeCommandsReachTheEngineAsTheStereoGroupsLegGainsIntoThe51Group) {
  NormalRun run;
  WriteSession(run.Home());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(programtest::StartJoinedBySecondConsole(run, peer)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
      << run.Log();
  run.engine.SetKeepReceived(true);

  // The left leg into the 5.1 centre, and the right leg into the 5.1 right
  // surround, each at a level no default has. Made again until heard: a
  // command the console took while still starting is taken twice, which
  // changes nothing.
  using namespace g2gcmd;
  const float left = 0.123f, right = 0.456f;
  std::map<std::pair<uint16_t, uint16_t>, float> heard;
  ASSERT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        peer->Send(netsim::CommandMessage(1, kGroup, kAdjustLeg0, AdjustIndex(kStereoGroup, 6, 1), Bits(left)));
        peer->Send(netsim::CommandMessage(1, kGroup, kAdjustLeg0 + 1, AdjustIndex(kStereoGroup, 6, 4), Bits(right)));
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& r) {
              heard = Feeds(r);
              return Where(heard, left) && Where(heard, right);
            },
            uint32_t(2000 * kSlow));
      },
      60s * kSlow))
      << "the engine never heard the adjusted legs\n"
      << run.Log();
  const auto atLeft = *Where(heard, left);
  const auto atRight = *Where(heard, right);
  // Each leg of the stereo group has its own engine channel; the 5.1
  // group's centre and right surround are three bands apart.
  EXPECT_EQ(atRight.first, atLeft.first + 1);
  EXPECT_EQ((atRight.second & 0xFFF) - (atLeft.second & 0xFFF), 3);
  // Each change sends the group's leg gains into all six legs of the 5.1
  // group again.
  size_t intoWide = 0;
  for (const auto& [at, g] : heard)
    if ((at.first == atLeft.first || at.first == atRight.first) && (at.second & 0xFFF) >= (atLeft.second & 0xFFF) - 1 &&
        (at.second & 0xFFF) <= (atLeft.second & 0xFFF) + 4)
      ++intoWide;
  EXPECT_EQ(intoWide, 12u);
  // The session's route stands: the stereo group's feeds into the 5.1
  // group let the signal through.
  {
    std::map<std::pair<uint16_t, uint16_t>, uint32_t> switches;
    for (const auto& m : run.engine.Received())
      if ((m.ID() & 0xFF) == kFeedSwitch && m.Words.size() > 4) switches[{m.Channel(), m.Band()}] = m.Data(0);
    ASSERT_EQ(switches.count(atLeft), 1u);
    EXPECT_EQ(switches[atLeft], kFeedThrough);
    EXPECT_EQ(switches[atRight], kFeedThrough);
  }

  // The left leg's centre switched off, then the leg defaulted: 0, then
  // the table's -8 dB.
  run.engine.ClearReceived();
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kGroup, kSwitch, LegIndex(kStereoGroup, 0), NodeValue(6, 1, false))));
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        const auto f = Feeds(r);
        const auto it = f.find(atLeft);
        return it != f.end() && it->second == 0.0f;
      },
      uint32_t(20000 * kSlow)))
      << "the switched node never reached the engine";
  run.engine.ClearReceived();
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kGroup, kDefault, LegIndex(kStereoGroup, 0), 0)));
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        const auto f = Feeds(r);
        const auto it = f.find(atLeft);
        return it != f.end() && it->second == 0.3981f;
      },
      uint32_t(20000 * kSlow)))
      << "the defaulted leg never reached the engine";
  // The right leg kept its level.
  run.engine.ClearReceived();
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kGroup, kSwitch, LegIndex(kStereoGroup, 1), NodeValue(6, 0, true))));
  EXPECT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& r) {
        const auto f = Feeds(r);
        const auto it = f.find(atRight);
        return it != f.end() && it->second == right;
      },
      uint32_t(20000 * kSlow)));
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

}  // namespace g2gprogram
