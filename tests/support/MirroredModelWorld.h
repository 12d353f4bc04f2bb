// A console model built from a console record, without forms, its network
// on a fresh loopback place and a scripted peer that mirrors it: what the
// tests of a unit's commands between mirrored consoles share. A fixture
// installs its unit's commands and lists in Install, which also fills the
// record the console is built from; it clears what its unit keeps around
// the world's TearDown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "network/NetTestPlace.h"
#include "support/ConsoleFixture.h"

namespace consoletest {

class MirroredModelWorld : public nettest::NetworkTest {
protected:
  void SetUp() override {
    ResetConsoleWorld();
    ConsoleType = kTarsine5ConsoleType;
    NetworkTest::SetUp();
    tConsoleRec rec;
    Install(rec);
    new tConsole(rec, "", "", "", "", "", "", "", "");
    ConsoleRec = rec;
    TheConsole->CreateModules();
  }
  void TearDown() override {
    peer.reset();
    NetworkTest::TearDown();
    FreeCommandList();
    ResetConsoleWorld();
    ResetModelHooks();
    ConsoleType = 0;
  }
  // The unit's commands and lists, on the fresh network and before the
  // console is built from Rec.
  virtual void Install(tConsoleRec& Rec) = 0;

  netsim::tNetPeerSim& MirroredPeer() { return JoinMirroringPeer(peer); }

  // A command of one group as the peer received it: a value command's
  // value, or a text command's text (its value 0).
  struct tPeerCommand {
    int Sub;
    int32_t Index, Value;
    std::string Text;
    bool operator==(const tPeerCommand&) const = default;
  };
  // The value commands of Group the peer received, in order; with Texts
  // its text commands too.
  static std::vector<tPeerCommand> PeerCommands(const std::vector<netsim::tWireMessage>& Got, uint16_t Group,
                                                bool Texts = false) {
    std::vector<tPeerCommand> sent;
    for (const auto& m : Got)
      if (m.Category() == 1 && m.IDhi() == Group) {
        sent.push_back({m.IDlo(), m.ListIndex(), m.IntValue(), ""});
      } else if (Texts && m.Category() == 3 && m.IDhi() == Group) {
        // The text's length in four bytes, then the text.
        const size_t length = size_t(m.IntValue());
        sent.push_back({m.IDlo(), m.ListIndex(), 0,
                        std::string(m.Bytes.begin() + 20, m.Bytes.begin() + 20 + std::ptrdiff_t(length))});
      }
    return sent;
  }

  std::unique_ptr<netsim::tNetPeerSim> peer;
};

}  // namespace consoletest
