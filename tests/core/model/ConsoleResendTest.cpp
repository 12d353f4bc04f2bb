// A full resend of the console against the engine simulator over loopback:
// the console-wide settings first, then the rack initialisations, the
// fader modules of the mixing channels, then every module in console order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/ClientThread.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "platform/sys/Messages.h"
#include "links/devices/KCICore.h"
#include "core/model/RackTable.h"
#include "support/ModelTestSeams.h"
#include "support/ConsoleFixture.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimServer.h"
#include "support/SimulatedEngine.h"

using enginesim::SimMessage;

namespace {

// Each module of the test tree answers a resend with one message of this ID
// naming itself: band = module type, channel = channel ID.
constexpr uint16_t kModuleResendID = 0x0049;
// The rack unit's stand-in initialises a rack with one message of this ID.

class tResendModule : public tModule {
public:
  using tModule::tModule;
  void ResendControllers() override {
    tModule::ResendControllers();
    tEngineHeader h;
    Engine_SetID(kModuleResendID, h);
    h.Band = ID.Module;
    h.Channel = ID.IDhi();
    Engine_SendIDValue(h, ID.Band);
  }
};

class ConsoleResend : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SetLogConsoleFolder([this] { return dir.path(); });
    ASSERT_TRUE(engine.Start());
  }

  void TearDown() override {
    delete KCISlots[0];
    KCISlots[0] = nullptr;
    engine.Stop();
    ConsoleWorld::TearDown();
  }

  bool Settle() { return engine.Settle(); }

  // Builds a small console whose modules answer a resend by name; racks 2
  // and 5 are connected, rack 7 has no port, rack 9 sits on card slot 32.
  void BuildConsole() {
    ModuleFactoryOverride = [](tChannel* c, const tControlID& id) -> tModule* {
      return NewModule<tResendModule>(c, id);
    };
    // The card in slot 0 (port 32) reports its device data; its own link to
    // the engine host is not wanted here.
    const bool noEngine = NoEngine;
    NoEngine = true;
    KCISlots[0] = new tKCISlot(0);
    NoEngine = noEngine;
    KCISlots[0]->MADITransmitMode = madi96kHispeed;
    KCISlots[0]->fOnRackDeviceDataReceived = [this](int rack, const tIODeviceData&) {
      refreshed.push_back({rack, KCISlots[0]->MADITransmitMode});
    };
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 1;
    rec.nGroups[1] = 1;
    rec.OscFrequency = 1000;
    Build(rec);
    // Only these racks, of a copyable type with 56 channels (bit 0 a flag).
    for (tRackRec& r : RackTable) r = tRackRec();
    for (const auto& [r, port] : {std::pair{2, 1}, std::pair{5, 3}, std::pair{7, 0}, std::pair{9, 32}}) {
      RackTable[r].RackType = 1;
      RackTable[r].ChannelMode = 57;
      RackTable[r].EnginePort = uint8_t(port);
    }
    TheConsole->CreateModules();
  }

  // The module messages every channel of the groups in the set gives, in
  // console order (or only the fader modules).
  std::vector<std::pair<uint16_t, uint16_t>> ExpectedModules(const tSet256& set, bool FadersOnly) {
    std::vector<std::pair<uint16_t, uint16_t>> v;
    for (int32_t g = 0; g < TheConsole->Count(); ++g) {
      const tGroup* grp = TheConsole->Group(g);
      if (!set.test(grp->ID)) continue;
      if (FadersOnly && !((grp->ID >= 1 && grp->ID <= 7) || grp->ID == 16)) continue;
      for (int32_t c = 0; c < grp->Count(); ++c) {
        tChannel* ch = grp->Channel(c);
        if (FadersOnly) {
          if (ch->FaderModule) v.emplace_back(ch->FaderModule->ID.Module, ch->ID());
        } else {
          for (int32_t m = 0; m < ch->Count(); ++m) v.emplace_back(ch->Module(m)->ID.Module, ch->ID());
        }
      }
    }
    return v;
  }

  static std::vector<std::pair<uint16_t, uint16_t>> ModuleMessages(const std::vector<SimMessage>& ms) {
    std::vector<std::pair<uint16_t, uint16_t>> v;
    for (const SimMessage& m : ms)
      if (m.ID() == kModuleResendID) v.emplace_back(m.Band(), m.Channel());
    return v;
  }

  enginetest::tSimulatedEngine engine;
  enginesim::TEngineSim& sim = engine.sim;
  std::vector<SimMessage>& arrived = engine.arrived;
  // The engine ID of a rack's channel mode (rack module 11, parameter 27).
  static uint16_t RackModeID() {
    tEngineHeader h;
    h.Module = 11;
    h.Parameter = 27;
    return h.IDlo();
  }
  // The racks whose device data the card reported, with the card's
  // transmit mode at that moment (the rack's set-up chooses it).
  std::vector<std::pair<int, tMADITransmitMode>> refreshed;
};

TEST_F(ConsoleResend, FullResendSendsSettingsRacksFadersThenEveryModuleInOrder) {
  BuildConsole();
  ASSERT_TRUE(Settle());
  tSet256 all;
  all.set();
  all.reset(255);
  TheConsole->ResendControls(all);
  ASSERT_TRUE(Settle());

  // 1. The console-wide engine settings, in their order.
  const auto settings = GlobalEngineSettings();
  ASSERT_GE(arrived.size(), settings.size());
  for (size_t i = 0; i < settings.size(); ++i) {
    EXPECT_EQ(arrived[i].ID(), settings[i].Header.IDlo()) << i;
    EXPECT_EQ(arrived[i].Band(), settings[i].Header.Band) << i;
    EXPECT_EQ(arrived[i].Data(0), settings[i].Value) << i;
  }
  // 2. The connected racks (mode and port set), in rack order: the MADI
  //    racks get their channel mode on their port, the card slot rack
  //    takes it through the card slot link after its device data is
  //    refreshed; rack 7 has no port.
  size_t at = settings.size();
  std::vector<uint32_t> modePorts;
  while (at < arrived.size() && arrived[at].ID() != kModuleResendID) {
    if (arrived[at].ID() == RackModeID()) modePorts.push_back(arrived[at].Band());
    ++at;
  }
  EXPECT_EQ(modePorts, (std::vector<uint32_t>{1, 3}));
  // The card's report comes before the rack's set-up, which makes it a
  // stage rack's card.
  EXPECT_EQ(refreshed, (std::vector<std::pair<int, tMADITransmitMode>>{{9, madi96kHispeed}}));
  EXPECT_EQ(KCISlots[0]->MADITransmitMode, KelvControl);
  // 3. The fader modules of the mixing channels, then 4. every module.
  std::vector<SimMessage> rest(arrived.begin() + long(at), arrived.end());
  for (const SimMessage& m : rest) EXPECT_EQ(m.ID(), kModuleResendID);
  auto expected = ExpectedModules(all, true);
  ASSERT_FALSE(expected.empty());
  const auto everything = ExpectedModules(all, false);
  expected.insert(expected.end(), everything.begin(), everything.end());
  EXPECT_EQ(ModuleMessages(rest), expected);
}

TEST_F(ConsoleResend, GroupSetWithoutBitZeroResendsOnlyTheModulesOfItsGroups) {
  BuildConsole();
  ASSERT_TRUE(Settle());
  tSet256 set;
  set.set(5);
  set.set(12);
  TheConsole->ResendControls(set);
  ASSERT_TRUE(Settle());
  for (const SimMessage& m : arrived) EXPECT_NE(m.ID(), RackModeID());
  const auto expected = ExpectedModules(set, false);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ModuleMessages(arrived), expected);
  EXPECT_EQ(arrived.size(), expected.size());
}

TEST_F(ConsoleResend, LoggingIsStoppedOnlyWhenTheOperatorSaysYes) {
  BuildConsole();
  bool logging = true, answer = false;
  std::string asked;
  ModelNetworkHooks.MessageLogging = [&] { return logging; };
  ModelNetworkHooks.StopMessageLogging = [&] { logging = false; };
  ModelConsoleHooks.Confirm = [&](const std::string& text, int x, int y) {
    asked = text + " " + std::to_string(x) + "," + std::to_string(y);
    return answer;
  };
  tSet256 set;
  set.set(255);
  TheConsole->ResendControls(set);
  EXPECT_EQ(asked, "Cancel logging before continuing? 512,384");
  EXPECT_TRUE(logging);
  answer = true;
  TheConsole->ResendControls(set);
  EXPECT_FALSE(logging);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(arrived.empty());
}

}  // namespace
