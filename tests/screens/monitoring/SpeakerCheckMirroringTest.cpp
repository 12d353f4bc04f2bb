// The speaker check and the floating monitoring controls on mirrored
// consoles: opened or closed here as a local change, the panel command goes
// to the peer (as a panel view command, in the mode that mirrors panels);
// the peer's command acts here and is not sent back. The peer is the
// network peer simulator over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "network/NetTestPlace.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/MonitoringLabels.h"
#include "screens/monitoring/SpeakerCheck.h"
#include "support/ConsoleFixture.h"
#include "support/MirroredModelWorld.h"

namespace speakercheckmirroringtest {

class MonitoringPanelsMirroring : public consoletest::MirroredModelWorld {
protected:
  void Install(tConsoleRec&) override {
    EnsureCommandList();
    InstallSpeakerCheckPanel();
    InstallFloatingMonitoring();
  }
  void TearDown() override {
    CloseSpeakerCheckPanel();
    CloseFloatingMonitoring();
    sys::ProcessMessages();
    MirroredModelWorld::TearDown();
  }
  struct tSent {
    uint16_t ID;
    int Sub;
    int32_t Index, Value;
    bool operator==(const tSent&) const = default;
  };
  static std::vector<tSent> PanelCommands(const std::vector<netsim::tWireMessage>& got) {
    std::vector<tSent> sent;
    for (const auto& m : got)
      if (m.Category() == 11 && (m.IDhi() == speakercheck::kGroup || m.IDhi() == floatingmonitoring::kGroup))
        sent.push_back({m.IDhi(), m.IDlo(), m.ListIndex(), m.IntValue()});
    return sent;
  }
};

TEST_F(MonitoringPanelsMirroring, LocalChangesGoToThePeerAndThePeersActHereWithoutComingBack) {
  netsim::tNetPeerSim& p = JoinMirroringPeer(peer);
  MirroringMode = 2;
  constexpr uint16_t kCheck = speakercheck::kGroup, kFloating = floatingmonitoring::kGroup;
  // The peer's commands act here.
  p.Send(netsim::CommandMessage(11, kCheck, 0, 0, 1));
  p.Send(netsim::CommandMessage(11, kFloating, 0, 0, 1));
  ASSERT_TRUE(PumpUntil([] { return SpeakerCheckPanel() && FloatingMonitoringOpen(); }));
  EXPECT_TRUE(ConsoleRec.ExtraOptions & floatingmonitoring::kOpenFlag);
  // Local changes go out with the state they leave; one that changes
  // nothing, or one from elsewhere, goes nowhere.
  const auto run = [](uint16_t ID, int32_t Value, bool ToNetwork) {
    CommandList->Execute(ID, 0, 0, Value, ToNetwork);
    sys::ProcessMessages();
  };
  run(kCheck, 1, true);
  run(kCheck, -1, true);
  run(kFloating, 2, true);
  run(kFloating, 0, true);
  run(kFloating, 1, false);
  run(kFloating, -1, true);
  run(kCheck, 1, true);
  const std::vector<tSent> local = {{kCheck, 0, 0, 0}, {kFloating, 0, 0, 0}, {kFloating, 0, 0, 0}, {kCheck, 0, 0, 1}};
  ASSERT_TRUE(PumpUntil([&] { return PanelCommands(p.Received()).size() >= local.size(); }));
  EXPECT_EQ(PanelCommands(p.Received()), local);
  EXPECT_TRUE(SpeakerCheckPanel());
  EXPECT_FALSE(FloatingMonitoringOpen());
}

}  // namespace speakercheckmirroringtest
