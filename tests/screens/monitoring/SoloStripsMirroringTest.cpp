// "View Solos" on mirrored consoles: a local change goes to the peer as a
// panel command with the state it leaves, one that changes nothing goes
// nowhere, and the peer's command acts here without coming back. The peer
// is the network peer simulator over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "network/NetTestPlace.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/SoloChannelForm.h"
#include "screens/monitoring/SoloScreens.h"
#include "support/ConsoleFixture.h"
#include "support/MirroredModelWorld.h"
#include "ui/kit/TouchForms.h"

namespace solostripsmirroringtest {

class SoloStripsMirroring : public consoletest::MirroredModelWorld {
protected:
  void Install(tConsoleRec&) override {
    EnsureCommandList();
    InstallSoloScreens();
  }
  void SetUp() override {
    MirroredModelWorld::SetUp();
    main = std::make_unique<ui::TForm>(nullptr);
    ScreenForms[0] = main.get();
    CreateSoloStrips();
    ASSERT_NE(SoloChannelForm1, nullptr);
    ASSERT_NE(SoloChannelForm2, nullptr);
  }
  void TearDown() override {
    FreeSoloStrips();
    ScreenForms[0] = nullptr;
    main.reset();
    sys::ProcessMessages();
    ScreenLayerHooks.CreateSoloStrips = nullptr;
    ScreenLayerHooks.FreeSoloStrips = nullptr;
    MirroredModelWorld::TearDown();
  }
  struct tSent {
    int Sub;
    int32_t Index, Value;
    bool operator==(const tSent&) const = default;
  };
  static std::vector<tSent> PanelCommands(const std::vector<netsim::tWireMessage>& got) {
    std::vector<tSent> sent;
    for (const auto& m : got)
      if (m.Category() == 11 && m.IDhi() == kViewSolosCommand) sent.push_back({m.IDlo(), m.ListIndex(), m.IntValue()});
    return sent;
  }
  static bool Shown() { return SoloChannelForm1->Visible() && SoloChannelForm2->Visible(); }
  std::unique_ptr<ui::TForm> main;
};

TEST_F(SoloStripsMirroring, LocalChangesGoToThePeerAndThePeersActHereWithoutComingBack) {
  netsim::tNetPeerSim& p = JoinMirroringPeer(peer);
  MirroringMode = 2;
  p.Send(netsim::CommandMessage(11, kViewSolosCommand, 0, 0, 1));
  ASSERT_TRUE(PumpUntil([] { return Shown(); }));
  const auto run = [](int32_t Value, bool ToNetwork) {
    CommandList->Execute(kViewSolosCommand, 0, 0, Value, ToNetwork);
    sys::ProcessMessages();
  };
  run(1, true);   // shown already: nothing
  run(2, true);   // hides: 0 goes out
  run(0, true);   // hidden already: nothing
  run(-1, true);  // toggles on: 1 goes out
  run(0, false);  // not to be passed on
  run(-1, true);  // toggles on again
  const std::vector<tSent> local = {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}};
  ASSERT_TRUE(PumpUntil([&] { return PanelCommands(p.Received()).size() >= local.size(); }));
  EXPECT_EQ(PanelCommands(p.Received()), local);
  EXPECT_TRUE(Shown());
}

}  // namespace solostripsmirroringtest
