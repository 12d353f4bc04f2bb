// The oscillator on mirrored consoles: a local change of group 1550 goes to
// the peer with the value it came to; a peer's change acts here and is not
// sent back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "network/NetTestPlace.h"
#include "screens/monitoring/console/Oscillator.h"
#include "support/ConsoleFixture.h"

// A named namespace: the test files of this program share unity units.
namespace oscmirrortest {

class OscillatorMirroring : public nettest::NetworkTest {
protected:
  void SetUp() override {
    consoletest::ResetConsoleWorld();
    ConsoleType = kTarsine5ConsoleType;
    NetworkTest::SetUp();
    RegisterOscillatorCommands();
    tConsoleRec rec;
    rec.nGroups[1] = 1;
    new tConsole(rec, "", "", "", "", "", "", "", "");
    ConsoleRec = rec;
    ConsoleRec.OscFrequency = 1000;
    TheConsole->CreateModules();
  }
  void TearDown() override {
    peer.reset();
    NetworkTest::TearDown();
    FreeCommandList();
    consoletest::ResetConsoleWorld();
    ResetModelHooks();
    ConsoleType = 0;
  }
  netsim::tNetPeerSim& MirroredPeer() { return JoinMirroringPeer(peer); }
  struct tSent {
    int Sub;
    int32_t Index, Value;
    bool operator==(const tSent&) const = default;
  };
  static std::vector<tSent> Sent1550(const std::vector<netsim::tWireMessage>& got) {
    std::vector<tSent> sent;
    for (const auto& m : got)
      if (m.Category() == 1 && m.IDhi() == kOscillatorCommand) sent.push_back({m.IDlo(), m.ListIndex(), m.IntValue()});
    return sent;
  }
  std::unique_ptr<netsim::tNetPeerSim> peer;
};

TEST_F(OscillatorMirroring, LocalChangesGoToThePeerAsTheyCameOutAndThePeersActHereWithoutComingBack) {
  netsim::tNetPeerSim& p = MirroredPeer();
  p.Send(netsim::CommandMessage(1, kOscillatorCommand, kOscLevelSub, 0, -70));
  ASSERT_TRUE(PumpUntil([] { return ConsoleRec.OscLevel == -60; }));
  // A toggle goes out as the state it reached, a clamped value as stored.
  struct tStep {
    uint16_t Sub;
    int32_t Index, Value;
  };
  const tStep steps[] = {{kOscFrequencySub, 0, 25000},
                         {kOscFrequencySub, 0, 1000},
                         {kOscStereoIdentSub, kIdentGLITS, -1},
                         {kOscStereoIdentSub, kIdentEBU, 5},
                         {kOscLevelSub, 1, -80}};
  const std::vector<tSent> want = {{kOscFrequencySub, 0, 20000},
                                   {kOscFrequencySub, 0, 1000},
                                   {kOscStereoIdentSub, kIdentGLITS, 1},
                                   {kOscStereoIdentSub, kIdentEBU, 1},
                                   {kOscLevelSub, 1, -60}};
  for (const tStep& s : steps) CommandList->Execute(kOscillatorCommand, s.Sub, s.Index, s.Value, true);
  // Not passed on: from elsewhere, or naming nothing.
  CommandList->Execute(kOscillatorCommand, kOscFrequencySub, 0, 440, false);
  CommandList->Execute(kOscillatorCommand, kOscLevelSub, 7, -10, true);
  const tSent last = {kOscLevelSub, 0, -12};
  CommandList->Execute(kOscillatorCommand, kOscLevelSub, last.Index, last.Value, true);
  ASSERT_TRUE(PumpUntil([&] { return Sent1550(p.Received()).size() > want.size(); }));
  std::vector<tSent> all = Sent1550(p.Received());
  ASSERT_EQ(all.size(), want.size() + 1);
  EXPECT_EQ(all.back(), last);
  all.pop_back();
  EXPECT_EQ(all, want);
  EXPECT_EQ(ConsoleRec.OscStereoID, 0x02) << "440 Hz stopped EBU here";
}

}  // namespace oscmirrortest
