// The aux-to-faders commands on mirrored consoles: the panel command and
// the activate-solo setting changed here go to the peer as panel commands
// (in the mode that mirrors panels), "clear" never does; the peer's
// commands act here and are not sent back. The peer is the network peer
// simulator over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/modules/FaderModule.h"
#include "network/ConsoleNetwork.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "screens/monitoring/AuxToFaders.h"
#include "screens/monitoring/AuxToFadersForm.h"
#include "support/MirroredModelWorld.h"
#include "ui/kit/TouchForms.h"

namespace auxtofadersmirroringtest {

class AuxToFadersMirroring : public consoletest::MirroredModelWorld {
protected:
  void Install(tConsoleRec& Rec) override {
    EnsureCommandList();
    InstallAuxToFadersPanel();
    IniSettings = tConsoleIniSettings();
    Rec.nInputs[0] = 2;
    Rec.nAuxes[0] = 4;
    ScreenForms[0] = &main;
  }
  void TearDown() override {
    AuxToFadersPanelCommand(0, 0, false);
    sys::ProcessMessages();
    ScreenForms[0] = nullptr;
    IniSettings = tConsoleIniSettings();
    SendsToFaders = tSendsToFaders();
    MirroredModelWorld::TearDown();
  }
  struct tSent {
    int Sub;
    int32_t Index, Value;
    bool operator==(const tSent&) const = default;
  };
  // The 2100 commands the peer received, of any category.
  static std::vector<tSent> Sent(const std::vector<netsim::tWireMessage>& Got) {
    std::vector<tSent> sent;
    for (const auto& m : Got)
      if (m.IDhi() == kAuxToFadersCommand) {
        EXPECT_EQ(m.Category(), 11) << "a panel command";
        sent.push_back({m.IDlo(), m.ListIndex(), m.IntValue()});
      }
    return sent;
  }
  static void Run(uint16_t Sub, int32_t Value, bool ToNetwork) {
    CommandList->Execute(kAuxToFadersCommand, Sub, 0, Value, ToNetwork);
    sys::ProcessMessages();
  }
  ui::TForm main{nullptr};
};

TEST_F(AuxToFadersMirroring, LocalChangesGoToThePeerClearStaysHereAndThePeersActHere) {
  netsim::tNetPeerSim& p = MirroredPeer();
  MirroringMode = 2;
  // The peer's commands act here.
  p.Send(netsim::CommandMessage(11, kAuxToFadersCommand, kAuxToFadersPanelSub, 0, 1));
  p.Send(netsim::CommandMessage(11, kAuxToFadersCommand, kAuxToFadersSoloSub, 0, 1));
  ASSERT_TRUE(PumpUntil([] { return AuxToFadersPanel() && IniSettings.AuxToFadersIncludesSolo; }));
  // Local changes go out as they were asked; those from elsewhere and the
  // clear go nowhere.
  Run(kAuxToFadersClearSub, 0, true);
  Run(kAuxToFadersSoloSub, -1, true);
  Run(kAuxToFadersPanelSub, 0, true);
  Run(kAuxToFadersPanelSub, 1, false);
  Run(kAuxToFadersSoloSub, 1, false);
  Run(kAuxToFadersClearSub, 0, true);
  Run(kAuxToFadersPanelSub, -1, true);
  Run(kAuxToFadersSoloSub, 0, true);
  Run(kAuxToFadersPanelSub, 2, true);
  const std::vector<tSent> local = {{kAuxToFadersSoloSub, 0, -1},
                                    {kAuxToFadersPanelSub, 0, 0},
                                    {kAuxToFadersPanelSub, 0, -1},
                                    {kAuxToFadersSoloSub, 0, 0},
                                    {kAuxToFadersPanelSub, 0, 2}};
  ASSERT_TRUE(PumpUntil([&] { return Sent(p.Received()).size() >= local.size(); }));
  EXPECT_EQ(Sent(p.Received()), local);
  EXPECT_FALSE(IniSettings.AuxToFadersIncludesSolo);
  EXPECT_EQ(AuxToFadersPanel(), nullptr);
}

}  // namespace auxtofadersmirroringtest
