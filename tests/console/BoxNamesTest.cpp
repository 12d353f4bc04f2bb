// The main form's changed-controller service names an interface box's
// outputs to the box: a new name of an output its network card carries
// goes to the box (the engine simulator plays it) at once; an output of
// another card, or an input, sends nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/MasterForm.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/RackTable.h"
#include "core/engine/EngineHooks.h"
#include "links/io/CardBoxMessages.h"
#include "links/io/OptocoreRing.h"
#include "support/MasterFormWorld.h"
#include "support/SimulatedEngine.h"

namespace {

// A new console's rack 3 is on MADI port 5.
constexpr int kNamedRack = 3, kNamedPort = 5;

class BoxNames : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 4;
    FreeBoxSendQueues();
    engine = std::make_unique<enginetest::tSimulatedEngine>();
    ASSERT_TRUE(engine->Start());
    form = std::make_unique<TMasterForm>(std::vector<std::string>{"x"});
    NoEngine = false;
    form->RecoveryControl();
    ASSERT_NE(TheConsole, nullptr);
    tRackRec& r = RackTable[kNamedRack];
    r.RackType = 8;
    r.Flags |= RackFlag::Present | RackFlag::Answers;
    for (int s = 9; s <= 14; ++s) r.Slots[s][0] = 34;  // the network card on outputs 0 to 47
    r.Slots[15][0] = 1;
    engine->sim.SetBox(kNamedPort, {});
    Service();
  }
  void TearDown() override {
    EndForm();
    engine->Stop();
    engine.reset();
    FreeBoxSendQueues();
    EndWorld();
  }
  void Reset() override {
    ResetRunState();
    NoEngine = true;
    ResetOptocoreRing();
  }
  // Ticks of the main form: the change is processed, then its service
  // tells whoever shows it.
  void Service() {
    for (int i = 0; i < 4; ++i) form->QFTimerEvent();
    while (form->ServiceChangedControllers()) {
    }
  }
  std::vector<std::string> Box() {
    EXPECT_TRUE(engine->Settle());
    return engine->sim.BoxMessages(kNamedPort);
  }
  std::unique_ptr<enginetest::tSimulatedEngine> engine;
};

}  // namespace

TEST_F(BoxNames, ANewNameOfAnOutputTheNetworkCardCarriesGoesToTheBox) {
  struct tCase {
    int Group;
    int Index;
    const char* Name;
    bool Sent;
  } cases[] = {
      {78 + kNamedRack, 5, "Vocal", true},
      {78 + kNamedRack, 50, "Wedge", false},  // slot 15 holds another card
      {28 + kNamedRack, 5, "Kick", false},    // an input
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const size_t before = Box().size();
    tChannel* ch = TheConsole->FindChannelID(uint16_t(c.Group << 8 | c.Index));
    ASSERT_NE(ch, nullptr);
    ch->SetChannelName(c.Name, false, false, false);
    Service();
    const std::vector<std::string> got = Box();
    if (c.Sent) {
      ASSERT_EQ(got.size(), before + 1);
      EXPECT_EQ(got.back(), std::string(1, char(0x80)) + char(c.Index) + c.Name);
    } else {
      EXPECT_EQ(got.size(), before);
    }
  }
}
