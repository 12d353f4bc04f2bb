// Audio I-O commands passed to the engines of the other consoles on the
// loops: as remote-command chat to every console application running on
// either loop (loop 1 first), to none mirrored over the network, and
// nothing at all without such a console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/RackTable.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "links/io/Optocore.h"
#include "links/io/RackRules.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "screens/io/AudioIOCommands.h"
#include "support/SimulatedEngine.h"
#include "support/TempDir.h"

namespace {

// The console's own ID on both loops. One test marks this device as running too, to show that the
// console does not send commands to itself.
constexpr int kForwardOwnID = 2;

class RackForwardThreadTest : public ::testing::Test {
protected:
  // The simulated engine starts last, when tables, version and own IDs are in place. The assertion
  // ends the test here if it does not start, since the messages are read from it.
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    ClearOptocoreTables();
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    PhotonsEnabled = 3;
    OptocoreVersion = 221;
    OwnOptocoreID[0] = OwnOptocoreID[1] = kForwardOwnID;
    OptocoreLockMask[0] = OptocoreLockMask[1] = 0;
    ASSERT_TRUE(engine.Start());
  }
  void TearDown() override {
    // The engine is stopped before the hooks and tables are reset, so the clearing happens with no
    // simulated engine running.
    engine.Stop();
    LinkNetworkHooks = tLinkNetworkHooks();
    OptocoreLockMask[0] = OptocoreLockMask[1] = 0;
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    ClearOptocoreTables();
  }
  // A device counts as a receiving console only with the engine type and the running flag
  // together. The flags are assigned, not added, so earlier ones are lost.
  static void Running(int Loop, int ID) {
    OptocoreDevices[Loop][ID].DeviceType = kOptocoreConsoleEngine;
    OptocoreDevices[Loop][ID].Flags = ofPresent | ofRunning;
  }
  // The remote-command chat since the last look, as (port, text).
  std::vector<std::pair<int, std::string>> Forwarded() {
    // Commands need time to arrive, so the list is read only after the engine has settled.
    // Otherwise an empty list could simply mean too early.
    EXPECT_TRUE(engine.Settle());
    std::vector<std::pair<int, std::string>> out;
    for (const auto& m : engine.arrived) {
      if (m.ID() != engineid::Chat || int(m.Data(0) & 0xFFFF) != chatkind::RemoteCommand) continue;
      // The first word holds the chat kind in its low half and the text length in bytes in its
      // high half. The text follows from word 1, four characters to a word with the lowest byte
      // first, so character 5 is in word 2, shifted by 8.
      const size_t length = m.Data(0) >> 16;
      std::string t;
      for (size_t i = 0; i < length; ++i) t.push_back(char(m.Data(1 + i / 4) >> (8 * (i % 4))));
      out.emplace_back(int(m.Band()), t);
    }
    // Clearing the list makes each call return only what has arrived since the one before.
    engine.arrived.clear();
    return out;
  }
  testsupport::TempDir dir;
  enginetest::tSimulatedEngine engine;
};

TEST_F(RackForwardThreadTest, EveryRunningConsoleGetsItOnEachOfItsLoopsLoopOneFirst) {
  Running(0, 5);
  Running(1, 5);
  Running(1, 7);
  Running(0, kForwardOwnID);  // never to itself
  OptocoreDevices[0][12].DeviceType = 0x33;  // a rack: no console
  // The rack has the same flags as a running console, so its device type alone has to keep it out.
  OptocoreDevices[0][12].Flags = ofPresent | ofRunning;
  ForwardAudioIOCommandToSharedEngines(25, 0x0105, 1);
  const auto got = Forwarded();
  const auto m = AudioIOCommandMessage(25, 0x0105, 1);
  const std::string text(m.begin(), m.end());
  ASSERT_EQ(got.size(), 3u);
  // The port is 128 plus the ID on the first loop and 192 plus the ID on the second. Device 5 is
  // on both loops and so receives the command twice.
  EXPECT_EQ(got[0], std::make_pair(128 + 5, text));
  EXPECT_EQ(got[1], std::make_pair(192 + 5, text));
  EXPECT_EQ(got[2], std::make_pair(192 + 7, text));
}

TEST_F(RackForwardThreadTest, NothingWithoutARunningConsoleOrToAMirroredOne) {
  ForwardAudioIOCommandToSharedEngines(25, 0x0105, 1);
  OptocoreDevices[0][4].DeviceType = kOptocoreConsoleEngine;
  OptocoreDevices[0][4].Flags = ofPresent;  // no application running
  ForwardAudioIOCommandToSharedEngines(25, 0x0105, 1);
  Running(0, 6);
  // Device 6 runs as a console, so it would receive the command if the hook did not report it as
  // mirrored.
  LinkNetworkHooks.MirroredOnEngine = [](int id) { return id == 6; };
  ForwardAudioIOCommandToSharedEngines(25, 0x0105, 1);
  // One look at the end covers all three attempts, because anything sent by the earlier ones would
  // still be in the list.
  EXPECT_TRUE(Forwarded().empty());
}

TEST_F(RackForwardThreadTest, ALocalEngineLockIsForwardedMarkedAndOneFromTheLoopsIsNot) {
  Running(0, 5);
  LockOptocoreEngine(0x0003, 1, true);
  EXPECT_EQ(OptocoreLockMask[0], 1u << 3);
  auto got = Forwarded();
  ASSERT_EQ(got.size(), 1u);
  const auto& t = got[0].second;
  ASSERT_EQ(t.size(), 22u);
  EXPECT_EQ(uint8_t(t[7]), 25);
  // The index is sent low byte first from byte 12. The lock for device 3 leaves as 0x20003, with
  // bit 17 marking it as forwarded so that the receiver does not send it round the loops again.
  const uint32_t index = uint8_t(t[12]) | uint8_t(t[13]) << 8 | uint8_t(t[14]) << 16;
  EXPECT_EQ(index, 0x20003u);
  EXPECT_EQ(uint8_t(t[16]), 1);
  // The same lock arriving from the loops (bit 17) or a peer (bit 16).
  LockOptocoreEngine(0x20003, 0, true);
  LockOptocoreEngine(0x10003, 1, true);
  // A command without a mark is also kept local when the last argument is false.
  LockOptocoreEngine(0x0004, 1, false);
  EXPECT_TRUE(Forwarded().empty());
  // Commands that are not forwarded still take effect here. Bit 3 is set because the last command
  // for device 3 locks it, and bit 4 comes from the call just above.
  EXPECT_EQ(OptocoreLockMask[0], (1u << 3) | (1u << 4));
}

}  // namespace
