// The console-wide answers a built console gives its channels and modules:
// the master group that inputs join, the delay steps of the LCD options, the
// aux buss behind a send's lock, multi links, relative offsets and what the
// console clears when it goes.
#include <gtest/gtest.h>

#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/model/EngineAddressing.h"
#include "core/modules/InsertModule.h"
#include "core/engine/EngineHooks.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "support/ConsoleFixture.h"

namespace {

using consoletest::ConsoleWorld;

class ConsoleServices : public ConsoleWorld {
protected:
  // Two mono inputs, two mono auxes, three groups (the third the widest, so
  // the master) and a matrix output.
  static tConsoleRec Record() {
    tConsoleRec rec;
    rec.nInputs = {2, 0, 0, 0, 0, 0, 0, 0};
    rec.nAuxes = {2, 0, 0, 0, 0, 0, 0, 0};
    rec.nGroups = {2, 1, 0, 0, 0, 0, 0, 0};
    rec.nMatrixOutputs = 1;
    return rec;
  }
  // Live mode, where every lock notice is counted and the operator lets
  // nothing through.
  static void LiveModeCountingLockNotices(int& shown) {
    ModelConsoleHooks.SecurityMode = [] { return 1; };
    ModelConsoleHooks.CheckLiveSecurity = [&shown](int, int) {
      ++shown;
      return false;
    };
  }
  static tController* GroupSwitch(tChannel* c, uint8_t Band) {
    tModule* send = c->FindFirstModule(mtGroupSend);
    return send ? send->FindController(Band, ci::groupsend::Group) : nullptr;
  }
};

TEST_F(ConsoleServices, InputsJoinTheMasterGroupWhenTheyAreMade) {
  Build(Record());
  const uint8_t master = ConsoleRec.MasterGroupID;
  ASSERT_NE(master, kNoMasterGroup);
  for (int n = 0; n < 2; ++n) {
    tChannel* input = TheConsole->FindChannelID(ChannelIDOf(cgInputs1, uint8_t(n)));
    ASSERT_NE(input, nullptr);
    tController* toMaster = GroupSwitch(input, master);
    ASSERT_NE(toMaster, nullptr);
    EXPECT_EQ(toMaster->OutputValue, 1) << "input " << n;
    EXPECT_TRUE(input->DataRec.BussRoutes.test(master));
    // Other groups are not joined.
    for (uint8_t g = 0; g < 3; ++g)
      if (g != master) {
        ASSERT_NE(GroupSwitch(input, g), nullptr);
        EXPECT_EQ(GroupSwitch(input, g)->OutputValue, 0);
        EXPECT_FALSE(input->DataRec.BussRoutes.test(g));
      }
  }
  // Outside the inputs the master's switch starts off, and the shared
  // library entry goes back to 0.
  tChannel* talkback = TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0));
  if (tController* t = talkback ? GroupSwitch(talkback, master) : nullptr) {
    EXPECT_EQ(t->OutputValue, 0);
  }
  tControllerLibrary* entry = ControllerLibraryEntry(tControlID(ci::groupsend::Group, mtGroupSend, master, 0, 1));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->DefaultValue, 0);
}

TEST_F(ConsoleServices, WithoutAMasterGroupNoInputJoinsOne) {
  tConsoleRec rec = Record();
  rec.nGroups = {};
  Build(rec);
  EXPECT_EQ(ConsoleRec.MasterGroupID, kNoMasterGroup);
  tChannel* input = TheConsole->FindChannelID(ChannelIDOf(cgInputs1, 0));
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->DataRec.BussRoutes.none());
}

TEST_F(ConsoleServices, DelayTimesStepInWholeMillisecondsWhenTheLCDOptionsSaySo) {
  struct tCase {
    uint8_t LCDoptions;
    const tResponseSeed* Seed;
  };
  const tCase cases[] = {{0, &DelaySeedStandard}, {kLCDWholeMsDelays, &DelaySeedWholeMs}, {0x1F, &DelaySeedStandard}};
  for (const auto& k : cases) {
    consoletest::ResetConsoleWorld();
    tConsoleRec rec = Record();
    rec.LCDoptions = k.LCDoptions;
    Build(rec);
    tChannel* input = TheConsole->FindChannelID(ChannelIDOf(cgInputs1, 0));
    ASSERT_NE(input, nullptr);
    tModule* delay = input->FindFirstModule(mtDelay);
    ASSERT_NE(delay, nullptr);
    tController* time = delay->FindController(0, ci::delay::Delay);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->Lib->ResponseSeed, k.Seed) << "LCD options " << int(k.LCDoptions);
  }
  // The shared entries go back to their standard steps for the next test.
  consoletest::ResetConsoleWorld();
  Build(Record());
}

TEST_F(ConsoleServices, AnAuxSendIsLockedByItsOwnAuxBussInLiveMode) {
  Build(Record());
  int shown = 0;
  LiveModeCountingLockNotices(shown);
  tChannel* input = TheConsole->FindChannelID(ChannelIDOf(cgInputs1, 0));
  tChannel* aux1 = TheConsole->FindChannelID(ChannelIDOf(cgAuxOutputs, 1));
  ASSERT_TRUE(input && aux1);
  tModule* send = input->FindModule(mtAuxSend, 1);
  ASSERT_NE(send, nullptr);
  const tControlID level(ci::auxsend::SendLevel, mtAuxSend, 1, 0, cgInputs1);
  EXPECT_TRUE(send->SecurityCheck(level, 0));
  aux1->DataRec.SecureModules |= uint64_t(1) << mtAuxSend;
  EXPECT_FALSE(send->SecurityCheck(level, 0));
  EXPECT_EQ(shown, 1);
  // A send to the other aux is not held by this one's lock.
  EXPECT_TRUE(input->FindModule(mtAuxSend, 0)->SecurityCheck(tControlID(1, mtAuxSend, 0, 0, cgInputs1), 0));
}

// An IO setting made on a channel (analog gain, phantom, pads) acts on the
// rack socket behind it, so that socket's own lock holds it too.
TEST_F(ConsoleServices, AnIOSettingIsHeldByTheLockOfTheSocketItActsOn) {
  Build(Record());
  int shown = 0;
  LiveModeCountingLockNotices(shown);
  tChannel* input = TheConsole->FindChannelID(ChannelIDOf(cgInputs1, 0));
  ASSERT_NE(input, nullptr);
  const uint16_t mic = 0x1D00, alt = 0x1D01, ret = 0x1D02, send = 0x4F00, out = 0x4F01;
  for (uint16_t id : {mic, alt, ret, send, out}) ASSERT_NE(TheConsole->FindChannelID(id), nullptr) << id;
  auto route = [](uint16_t socket) { return BitsFloat(int32_t(uint32_t(socket) << 16)); };
  tModule* in = input->FindModule(mtInput, 0);
  ASSERT_NE(in, nullptr);
  in->FindController(0, ci::input::SourceRoute)->OutputValue = route(mic);
  in->FindController(1, ci::input::SourceRoute)->OutputValue = route(alt);
  tModule* insert = input->FindModule(mtInsert, 0);
  ASSERT_NE(insert, nullptr);
  insert->FindController(0, ci::insert::ReturnRoute)->OutputValue = route(ret);
  insert->FindController(0, ci::insert::SendRoute)->OutputValue = route(send);
  input->DataRec.OutputSockets->AddInteger(int32_t(uint32_t(out) << 16));
  ASSERT_NE(input->OutputModule, nullptr);

  struct tCase {
    tModule* Module;
    uint8_t Band, Parameter;
    uint16_t HeldBy;  // the socket whose lock refuses the change; 0 none
  };
  const tCase cases[] = {
      {in, 0, ci::input::AnalogGain, mic},
      {in, 1, ci::input::AnalogGain, alt},
      {in, 0, ci::input::Phantom, mic},
      {in, 0, ci::input::Trim, 0},  // not an IO setting
      // The insert's input settings act on its return socket, the output
      // ones on its send socket.
      {insert, 0, ci::insert::AnalogGain, ret},
      {insert, 0, ci::insert::OutputPad, send},
      {insert, 0, ci::insert::OutputStLink, send},
      {input->OutputModule, 0, 144, out},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(int(c.Module->ID.Module) * 1000 + c.Band * 256 + c.Parameter);
    tController* control = c.Module->FindController(c.Band, c.Parameter);
    ASSERT_NE(control, nullptr);
    for (uint16_t id : {mic, alt, ret, send, out}) {
      tChannel* socket = TheConsole->FindChannelID(id);
      socket->DataRec.SecureModules = uint64_t(1) << c.Module->ID.Module;
      shown = 0;
      EXPECT_EQ(control->SecurityCheck(0), id != c.HeldBy) << "locked socket " << id;
      EXPECT_EQ(shown, id == c.HeldBy ? 1 : 0);
      socket->DataRec.SecureModules = 0;
    }
  }
  // A route to a channel rather than a socket holds nothing.
  in->FindController(0, ci::input::SourceRoute)->OutputValue = route(ChannelIDOf(cgInputs1, 1));
  TheConsole->FindChannelID(ChannelIDOf(cgInputs1, 1))->DataRec.SecureModules = uint64_t(1) << mtInput;
  EXPECT_TRUE(in->FindController(0, ci::input::AnalogGain)->SecurityCheck(0));
}

// A socket whose gain has a range of its own starts at the lowest gain of
// that range; others at the library's default.
TEST_F(ConsoleServices, InputSocketsStartAtTheLowestGainOfTheirOwnRange) {
  // Rack 1 a stage rack whose mic inputs start at 10 dB, rack 2 one without
  // a range of its own; socket groups there already, so the build keeps
  // these racks rather than setting up the default ones.
  InputSocketGroups.Add("Misc", 0x1B00);
  RackTable[0].ChannelMode = 16;
  for (int r : {1, 2}) {
    RackTable[r].RackType = r == 1 ? 4 : 1;
    RackTable[r].EnginePort = uint8_t(2 * r - 1);
    RackTable[r].ChannelMode = kStageRackChannelMode;
    SetRackCardTypes(r, SocketTypeCode::Mic);
  }
  float minimum = 0;
  ASSERT_TRUE(SocketGainRange(0x1D00, minimum));
  ASSERT_EQ(minimum, 10.0f);
  ASSERT_FALSE(SocketGainRange(0x1E00, minimum));
  Build(Record());
  auto gain = [](uint16_t socket) {
    tChannel* c = TheConsole->FindChannelID(socket);
    tModule* m = c ? c->FindFirstModule(mtInputSocket) : nullptr;
    tController* g = m ? m->FindController(0, ci::input::AnalogGain) : nullptr;
    return g ? g->OutputValue : -1000.0f;
  };
  EXPECT_EQ(gain(0x1D00), 10.0f);
  EXPECT_EQ(gain(0x1D37), 10.0f);
  EXPECT_EQ(gain(0x1E00), 0.0f);
  tChannel* socket = TheConsole->FindChannelID(0x1D00);
  tController* g = socket->FindFirstModule(mtInputSocket)->FindController(0, ci::input::AnalogGain);
  EXPECT_EQ(g->Lib->DefaultValue, 0.0f);  // the shared entry is left as it was
}

// Reading a console section settles how this console holds the shared
// stage racks, before anything is sent to them.
TEST_F(ConsoleServices, ReadingAConsoleSettlesTheSharedStageRacks) {
  const bool keepMain = IsMainConsole;
  Build(Record());
  // The default racks: 1 to 3 shared stage racks under full control.
  ASSERT_TRUE(StageRackOnPort(1) && RackShared(1));
  ASSERT_EQ(RackTable[1].ConnectState, RackConnect::FullControl);
  ASSERT_FALSE(RackShared(4));
  RackTable[4].RackType = 1;  // a stage rack of its own
  RackTable[4].ConnectState = RackConnect::Isolate;
  SetRackShared(0, true);
  const auto bytes = StoreConsole();
  IsMainConsole = false;
  LoadConsole(bytes);
  IsMainConsole = keepMain;
  ASSERT_NE(TheConsole, nullptr);
  EXPECT_EQ(RackTable[1].ConnectState, RackConnect::ReceiveOnly);
  EXPECT_EQ(RackTable[4].ConnectState, RackConnect::FullControl);
  EXPECT_FALSE(RackShared(0));
}

TEST_F(ConsoleServices, MultiLinksUsedCollectMultisAndTheirMembers) {
  tConsoleRec rec = Record();
  rec.nMultiGroups = 2;
  Build(rec);
  EXPECT_EQ(TheConsole->GetMultiChannelLinksUsed(), tSet256().set(1));
  tChannel* m0 = TheConsole->FindChannelID(ChannelIDOf(cgMultis, 0));
  tChannel* m1 = TheConsole->FindChannelID(ChannelIDOf(cgMultis, 1));
  ASSERT_TRUE(m0 && m1);
  m0->DataRec.MultiLinked = 7;
  m1->DataRec.MultiLinked = 200;
  EXPECT_EQ(TheConsole->GetMultiChannelLinksUsed(), tSet256().set(7).set(200));
  // Wide outputs are not multis.
  TheConsole->FindChannelID(ChannelIDOf(cgGroupOutputs, 2))->DataRec.MultiLinked = 9;
  EXPECT_FALSE(TheConsole->GetMultiChannelLinksUsed().test(9));
}

TEST_F(ConsoleServices, WideOutputsCountTheirLegsAsMultiMembers) {
  tConsoleRec rec = Record();
  rec.nGroups = {0, 0, 0, 0, 0, 1, 0, 0};  // one 5.1 group
  Build(rec);
  tChannel* wide = TheConsole->FindChannelID(ChannelIDOf(cgGroupOutputs, 0));
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(wide->GetMultiCount(), 6);
  EXPECT_EQ(wide->GetMultiMember(0), wide);
  for (int k = 1; k < 6; ++k) {
    tChannel* leg = wide->GetMultiMember(k);
    ASSERT_NE(leg, nullptr) << k;
    EXPECT_EQ(leg->DataRec.BussID, wide->ID());
  }
  EXPECT_EQ(wide->GetMultiMember(6), nullptr);
  EXPECT_EQ(wide->GetMultiMember(-1), nullptr);
}

TEST_F(ConsoleServices, ARecalledGangSwitchOfAWideAuxReachesItsLegs) {
  tConsoleRec rec = Record();
  rec.nAuxes = {0, 1, 0, 0, 0, 0, 0, 0};  // one stereo aux
  Build(rec);
  tChannel* aux = TheConsole->FindChannelID(ChannelIDOf(cgAuxOutputs, 0));
  ASSERT_NE(aux, nullptr);
  tChannel* leg = aux->GetMultiMember(1);
  ASSERT_NE(leg, nullptr);
  tController* gang = aux->FaderModule->FindController(0, ci::fader::Gang);
  tController* legGang = leg->FaderModule->FindController(0, ci::fader::Gang);
  ASSERT_TRUE(gang && legGang);
  gang->SetFromSnapshot(false, 1);
  EXPECT_EQ(gang->OutputValue, 1);
  EXPECT_EQ(legGang->OutputValue, 1);  // at once, as a recall
  EXPECT_TRUE(legGang->Changes & chRecall);
}

TEST_F(ConsoleServices, ChangesReachOnlyLinkedMembersOfTheSameKind) {
  tConsoleRec rec = Record();
  rec.nGroups = {0, 0, 0, 0, 0, 1, 0, 0};  // one 5.1 group
  Build(rec);
  tChannel* main = TheConsole->FindChannelID(ChannelIDOf(cgGroupOutputs, 0));
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(main->GetMultiCount(), 6);
  // Legs Sl and Sr (members 3 and 4 of a 5.1) are linked apart; the others
  // share the main's link.
  const tControlID trim(ci::input::Trim, mtBussTrim, 0, 0, cgGroupOutputs);
  main->CopyControllerUpdate(trim, 6.0f, false, true, false, false, false, false);
  int reached = 0, kept = 0;
  for (int k = 1; k < 6; ++k) {
    tChannel* leg = main->GetMultiMember(k);
    ASSERT_NE(leg, nullptr) << k;
    const tController* c = leg->FindController(tControlID(ci::input::Trim, mtBussTrim, 0, uint8_t(leg->ID()), uint8_t(leg->ID() >> 8)));
    ASSERT_NE(c, nullptr) << k;
    if (leg->DataRec.MultiLinked == main->DataRec.MultiLinked) {
      EXPECT_EQ(c->OutputValue, 6.0f) << k;
      ++reached;
    } else {
      EXPECT_NE(c->OutputValue, 6.0f) << k;
      ++kept;
    }
  }
  EXPECT_GT(reached, 0);
  EXPECT_GT(kept, 0);
  // Pans are never copied; an unlinked main copies nothing.
  const tControlID pan(35, mtPanner, 0, 0, cgGroupOutputs);
  main->CopyControllerUpdate(pan, 1.0f, false, true, false, false, false, false);
  main->DataRec.MultiLinked = 0;
  main->CopyControllerUpdate(trim, -3.0f, false, true, false, false, false, false);
  tChannel* first = main->GetMultiMember(1);
  EXPECT_EQ(first->FindController(tControlID(ci::input::Trim, mtBussTrim, 0, uint8_t(first->ID()), uint8_t(first->ID() >> 8)))->OutputValue, 6.0f);
}

TEST_F(ConsoleServices, SnapshotGroupFaderOffsetsAreClearedOnStripChannelsOnly) {
  Build(Record());
  tChannel* input = TheConsole->FindChannelID(ChannelIDOf(cgInputs1, 0));
  tChannel* matrix = TheConsole->FindChannelID(ChannelIDOf(cgMatrixOutputs, 0));
  tChannel* talkback = TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0));
  ASSERT_TRUE(input && matrix && talkback);
  tRelativeChangesList inputList, matrixList, talkbackList;
  input->RelativeChangesList = &inputList;
  matrix->RelativeChangesList = &matrixList;
  talkback->RelativeChangesList = &talkbackList;
  inputList.StoreOffset(0x0121, 3.0f);
  matrixList.StoreOffset(0x0121, -2.0f);
  talkbackList.StoreOffset(0x0121, 1.0f);
  TheConsole->ClearSnapshotGroupFaderOffsets();
  EXPECT_EQ(inputList.Count(), 0);
  EXPECT_EQ(matrixList.Count(), 0);
  EXPECT_EQ(talkbackList.Count(), 1);  // type 12 keeps its offsets
  input->RelativeChangesList = matrix->RelativeChangesList = talkback->RelativeChangesList = nullptr;
}

TEST_F(ConsoleServices, FreeingTheConsoleAlwaysClearsTheDiscoveredDevices) {
  for (const bool clearAudioIO : {false, true}) {
    consoletest::ResetConsoleWorld();
    ModelConsoleHooks.StructureClearSet = [=](int bit) { return bit == 27 && clearAudioIO; };
    Build(Record());
    SessionDeviceList().Clear();
    SessionDeviceList().Add(new tIODevice(kVessikDevice));
    DiscoveredDeviceList().Clear();
    DiscoveredDeviceList().Add(new tIODevice(kVessikDevice));
    DiscoveredDeviceList().Add(new tIODevice(kNeridaDevice));
    delete TheConsole;
    EXPECT_EQ(TheConsole, nullptr);
    // The session's devices go only with the audio IO, the discovered ones
    // always.
    EXPECT_EQ(SessionDeviceList().Count(), clearAudioIO ? 0 : 1);
    EXPECT_EQ(DiscoveredDeviceList().Count(), 0) << "audio IO cleared: " << clearAudioIO;
    SessionDeviceList().Clear();
  }
}

}  // namespace
