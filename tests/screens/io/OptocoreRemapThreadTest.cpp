// The Optocore remap and lock against the engine simulator's loops: the
// remap programs the loops at once and waits for them in steps of the
// tick (1 s, 3 s with a loop speed change), then clears the changed marks
// and asks for the maps; "Remap Optocore" tells the other consoles before
// and after; the capacity check refuses; the lock locks the own engine on
// the loops in use.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "core/model/Console.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/MonitorMatrix.h"
#include "core/modules/MonitorSources.h"
#include "links/io/RackRules.h"
#include "support/ConsoleFixture.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/ConformOptocorePanel.h"
#include "ui/kit/Indicators32.h"
#include "screens/io/OptocoreRemap.h"
#include "screens/io/OptocorePeer.h"
#include "tools/sim/engine/EngineSimRing.h"

namespace {

using namespace optocorepeer;

class OptocoreRemapThread : public tOptocorePeer {
protected:
  void SetUp() override {
    for (tRackRec& r : RackTable) r = tRackRec();
    savedPhotons = PhotonsEnabled;
    PhotonsEnabled = 3;
    tOptocorePeer::SetUp();
    OptocoreLockMask[0] = OptocoreLockMask[1] = 0;
    OptocoreMapRequestMask[0] = OptocoreMapRequestMask[1] = 0;
    InstallAudioIOCommands();
    InstallOptocoreRemap();
    Also = [] { ServiceOptocoreRemap(); };
    ModelConsoleHooks.ShowWarning = [this](const std::string& t, int, std::function<void()>) { warnings.push_back(t); };
    // A rack on loop 1, device 12, with a card changed since the last remap.
    RackTable[1].RackType = 24;
    RackTable[1].EnginePort = 128 + 12;
    RackTable[1].ChannelMode = 57;
    RackTable[1].Slots[1][0] = 22;
    RackTable[1].Slots[1][4] = 0x80;
    RackTable[1].Slots[9][0] = 1;
    RackTable[1].Slots[9][4] = 0x80;
    RackTable[1].Slots[9][5] = kOwnID;
  }
  void TearDown() override {
    // A remap still stepping would outlive the test's racks.
    Tick([] { return !OptocoreRemapRunning(); });
    tOptocorePeer::TearDown();
    FreeCommandList();
    for (tRackRec& r : RackTable) r = tRackRec();
    ModelConsoleHooks.ShowWarning = nullptr;
    PhotonsEnabled = savedPhotons;
    OptocoreLockMask[0] = OptocoreLockMask[1] = 0;
    OptocoreMapRequestMask[0] = OptocoreMapRequestMask[1] = 0;
    OptocoreLoopInfo[0][0] = OptocoreLoopSetup[0][0] = 0;
  }
  // Optocore system setups that reached the loops.
  int SystemSetsTaken() {
    int n = 0;
    engine.sim.WithRing([&](enginesim::TOptocoreRing& ring) {
      for (const auto& m : ring.Taken())
        if (m.size() > 1 && m[1] == 96) ++n;
    });
    return n;
  }
  // A console of two inputs over the racks' socket groups.
  static void BuildConsole() {
    consoletest::ResetConsoleWorld();
    tConsole::BuildSocketGroups(true);
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    new tConsole(rec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    TheConsole->SetAllSocketGroups();
  }
  // Runs the remap to its end; the time it took in ms.
  uint32_t RunToTheEnd() {
    const uint32_t start = sys::GetTickCount();
    EXPECT_TRUE(Tick([] { return !OptocoreRemapRunning(); }, 20000));
    return sys::GetTickCount() - start;
  }
  std::vector<std::string> warnings;
  int savedPhotons = 3;
};

TEST_F(OptocoreRemapThread, TheLoopsAreProgrammedAtOnceAndSettleInTickSteps) {
  struct Case {
    uint8_t detectedSpeed;  // the loop's own report; the setting is 0
    uint32_t settle;
  } cases[] = {{0, kRemapSettleMs}, {1, kRemapSpeedChangeSettleMs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settle);
    OptocoreLoopInfo[0][0] = c.detectedSpeed;
    OptocoreLoopSetup[0][0] = 0;
    RackTable[1].Slots[1][4] = RackTable[1].Slots[9][4] = 0x80;
    OptocoreMapRequestMask[0] = 0;
    const int before = SystemSetsTaken();
    const uint32_t start = sys::GetTickCount();
    ASSERT_TRUE(RemapOptocore(false));
    // The call returns at once: the loops have their maps, the rest waits.
    EXPECT_TRUE(OptocoreRemapRunning());
    EXPECT_TRUE(engine.Settle());
    EXPECT_GT(SystemSetsTaken(), before);
    EXPECT_EQ(RackTable[1].Slots[1][4], 0x80);
    // The tick goes on meanwhile (the engine link is served every tick).
    int ticksDuring = 0;
    Also = [&] {
      ServiceOptocoreRemap();
      if (OptocoreRemapRunning()) ++ticksDuring;
    };
    EXPECT_TRUE(Tick([] { return !OptocoreRemapRunning(); }, 20000));
    EXPECT_GE(sys::GetTickCount() - start, c.settle);
    EXPECT_GT(ticksDuring, 10);
    EXPECT_EQ(RackTable[1].Slots[1][4], 0);
    EXPECT_EQ(RackTable[1].Slots[9][4], 0);
    EXPECT_EQ(OptocoreMapRequestMask[0], 1u << kOwnID);
    Also = [] { ServiceOptocoreRemap(); };
  }
}

// After the loops settle, the controls go to the engine again in slices of
// the tick: every output socket of every rack is told, on its rack's port.
TEST_F(OptocoreRemapThread, EveryRacksOutputSocketsSendTheirControlsAgain) {
  BuildConsole();
  const tGroup* inputs = tConsole::FindGroup(uint8_t(RackInputSocketGroup(1)));
  ASSERT_NE(inputs, nullptr);
  ASSERT_GT(inputs->Count(), 8);
  int services = 0;
  Also = [&] {
    ServiceOptocoreRemap();
    ++services;
  };
  ASSERT_TRUE(RemapOptocore(false));
  EXPECT_TRUE(engine.Settle());
  engine.arrived.clear();
  RunToTheEnd();
  EXPECT_TRUE(engine.Settle());
  std::set<int> channels;
  // Each rack's output sockets, told to the engine on the rack's port.
  int racks = 0;
  for (int r = 0; r < kRackCount; ++r) {
    const tGroup* outputs = tConsole::FindGroup(uint8_t(78 + r));
    if (!outputs || outputs->Count() == 0 || RackTable[r].EnginePort == 0) continue;
    ++racks;
    std::set<int> told;
    for (const auto& m : engine.arrived)
      if (m.ID() == 0x0B01 && m.Band() == RackTable[r].EnginePort) told.insert(m.Channel());
    std::set<int> sockets;
    for (int32_t i = 0; i < outputs->Count(); ++i) sockets.insert(outputs->Channel(i)->ID() & 0xFF);
    EXPECT_EQ(told, sockets) << "rack " << r;
  }
  EXPECT_GT(racks, 1);
  EXPECT_GT(services, 1);
  Also = [] { ServiceOptocoreRemap(); };
  consoletest::ResetConsoleWorld();
}

// The control room's controls go again too: its monitor matrix is cleared
// in one tick and filled again in a later one, once the engine settled
// from the clear, so that the tick is never held for the settle.
TEST_F(OptocoreRemapThread, TheMonitorMatrixIsFilledAgainInALaterTickOnceTheEngineSettled) {
  BuildConsole();
  ASSERT_NE(ControlRoomModule, nullptr);
  const tMonitorMatrix* matrix = ControlRoomModule->MonitorMatrix.get();
  ASSERT_NE(matrix, nullptr);
  // The first input as the source of the first source button, selected.
  SourcesList().Clear();
  auto* source = new tAudioSource(TheConsole->FindGroup(cgInputs1)->Channel(0)->StereoMode());
  source->SetSourceRoutes(TheConsole->FindGroup(cgInputs1)->Channel(0));
  source->AssignedButton = 1;
  SourcesList().Add(source);
  ASSERT_TRUE(ControlRoomModule->SwitchSourceButton(1, true));
  const int held = matrix->SourceCount();
  ASSERT_GT(held, 0);
  int service = 0, clearedIn = 0, filledIn = 0;
  uint32_t clearedAt = 0, filledAt = 0;
  Also = [&] {
    ServiceOptocoreRemap();
    ++service;
    const int n = matrix->SourceCount();
    if (n == 0 && clearedIn == 0) {
      clearedIn = service;
      clearedAt = sys::GetTickCount();
    } else if (n > 0 && clearedIn != 0 && filledIn == 0) {
      filledIn = service;
      filledAt = sys::GetTickCount();
    }
  };
  ASSERT_TRUE(RemapOptocore(false));
  RunToTheEnd();
  ASSERT_NE(clearedIn, 0) << "the matrix was never cleared";
  ASSERT_NE(filledIn, 0) << "the matrix was never filled again";
  EXPECT_GT(filledIn, clearedIn + 1) << "the fill came in the tick after the clear, not after the settle";
  EXPECT_GE(filledAt - clearedAt, tCRModule::kMatrixSettleMs);
  EXPECT_EQ(matrix->SourceCount(), held);
  Also = [] { ServiceOptocoreRemap(); };
  consoletest::ResetConsoleWorld();
  SourcesList().Clear();
}

TEST_F(OptocoreRemapThread, ANoticeFromAnotherConsoleJoinsARunningRemap) {
  ASSERT_TRUE(RemapOptocore(false));
  EXPECT_TRUE(engine.Settle());
  const int programmed = SystemSetsTaken();
  FromOther(2, {kOtherID});
  ASSERT_TRUE(Heard());
  EXPECT_TRUE(OptocoreRemapRunning());
  EXPECT_TRUE(engine.Settle());
  EXPECT_EQ(SystemSetsTaken(), programmed) << "no second remap while one runs";
  RunToTheEnd();
}

TEST_F(OptocoreRemapThread, TheRemapNoticeGoesToEveryRunningConsoleThatIsNotInStandby) {
  Console(0, 6, ofPresent);                         // no console application
  Console(1, 7, ofPresent | ofRunning | ofStandby);  // standby
  Console(1, 8, ofPresent | ofRunning);
  Console(0, 3, ofPresent | ofRunning);
  OptocoreDevices[0][5].Flags = ofPresent | ofRunning;  // not a console engine
  Console(0, kOwnID);
  SendOptocoreRemapNotice(true);
  SendOptocoreRemapNotice(false);
  auto sent = Sent();
  std::vector<std::string> got;
  for (const auto& c : sent) got.push_back(std::to_string(c.Band) + ":" + std::to_string(c.Kind) + ":" + std::to_string(c.Bytes.at(0)));
  EXPECT_EQ(got, (std::vector<std::string>{"131:2:2", "132:2:2", "200:2:2", "131:3:2", "132:3:2", "200:3:2"}));
}

TEST_F(OptocoreRemapThread, RemapOptocoreTellsTheOthersBeforeAndAsksForTheirMapsAfter) {
  const int before = SystemSetsTaken();
  CommandList->Execute(2000, 24, 0, tCommandValue(1), true);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, 2);
  EXPECT_EQ(SystemSetsTaken(), before) << "the loops wait for the others to hear the notice";
  // The loops are programmed after the notice, and the map request
  // follows the remap's end.
  EXPECT_TRUE(Tick([&] { return SystemSetsTaken() > before; }, 5000));
  EXPECT_TRUE(OptocoreRemapRunning());
  EXPECT_TRUE(Sent().empty());
  RunToTheEnd();
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Kind, 3);
  EXPECT_EQ(OptocoreMapRequestMask[0], (1u << kOptocoreDevices) - 1);
}

TEST_F(OptocoreRemapThread, AnExceededCapacityRemapsNothingAndSendsNoChat) {
  // 64 enabled input cards on loop 1 need more than a 1 Gb loop carries.
  for (int r = 1; r <= 8; ++r) {
    RackTable[r].RackType = 24;
    RackTable[r].EnginePort = uint8_t(128 + 10 + r);
    RackTable[r].ChannelMode = 57;
    for (int s = 1; s <= 8; ++s) {
      RackTable[r].Slots[s][0] = 22;
      RackTable[r].Slots[s][5] = 0;
    }
  }
  const int before = SystemSetsTaken();
  // The command shows where the capacity is exceeded.
  CommandList->Execute(2000, 24, 0, tCommandValue(1), true);
  ASSERT_NE(ConformOptocoreForm, nullptr);
  EXPECT_TRUE(ConformOptocoreForm->Visible());
  EXPECT_FALSE(ConformOptocoreForm->MessageLabel->Caption().empty());
  EXPECT_TRUE(warnings.empty());
  delete ConformOptocoreForm;
  EXPECT_FALSE(RemapOptocore(true));
  EXPECT_FALSE(RemapOptocoreInputs());
  EXPECT_FALSE(OptocoreRemapRunning());
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(SystemSetsTaken(), before);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].rfind("Optical capacity exceeded\r\n", 0), 0u);
}

TEST_F(OptocoreRemapThread, LockOptocoreLocksTheOwnEngineOnTheLoopsInUse) {
  struct Case {
    int photons;
    uint16_t loop1, loop2;
  } cases[] = {{1, 1u << kOwnID, 0}, {2, 0, 1u << kOwnID}, {3, 1u << kOwnID, 1u << kOwnID}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photons);
    PhotonsEnabled = c.photons;
    CommandList->Execute(2000, 27, 0, tCommandValue(1), true);
    EXPECT_EQ(OptocoreLockMask[0], c.loop1);
    EXPECT_EQ(OptocoreLockMask[1], c.loop2);
    CommandList->Execute(2000, 27, 0, tCommandValue(-1), true);
    EXPECT_EQ(OptocoreLockMask[0], 0);
    EXPECT_EQ(OptocoreLockMask[1], 0);
  }
  // Engine IDs above 15 have no lock bit: nothing changes.
  CommandList->Execute(2000, 25, 16, tCommandValue(1), false);
  EXPECT_EQ(OptocoreLockMask[0], 0);
}

TEST_F(OptocoreRemapThread, AnEngineLockIsPassedToTheSharedEnginesEvenWithoutALockBit) {
  // Engine 16 has no bit in the masks, yet the other consoles on the loops
  // hear of it like of any other lock.
  CommandList->Execute(2000, 25, 16, tCommandValue(1), true);
  EXPECT_EQ(OptocoreLockMask[0], 0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Band, kOtherPort);
  EXPECT_EQ(sent[0].Kind, 7);
}

}  // namespace
