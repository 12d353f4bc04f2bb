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
#include "links/io/IODevices.h"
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
  ModelConsoleHooks.SecurityMode = [] { return 1; };
  ModelConsoleHooks.CheckLiveSecurity = [&](int, int) {
    ++shown;
    return false;
  };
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

TEST_F(ConsoleServices, FreeingTheConsoleAlwaysClearsTheSecondIODeviceList) {
  for (const bool clearAudioIO : {false, true}) {
    consoletest::ResetConsoleWorld();
    int second = 0;
    ModelConsoleHooks.StructureClearSet = [=](int bit) { return bit == 27 && clearAudioIO; };
    ModelDeviceHooks.ClearSecondIODeviceList = [&] { ++second; };
    Build(Record());
    SessionDeviceList().Clear();
    SessionDeviceList().Add(new tIODevice(kVessikDevice));
    delete TheConsole;
    EXPECT_EQ(TheConsole, nullptr);
    // The session's devices go only with the audio IO.
    EXPECT_EQ(SessionDeviceList().Count(), clearAudioIO ? 0 : 1);
    SessionDeviceList().Clear();
    EXPECT_EQ(second, 1) << "audio IO cleared: " << clearAudioIO;
  }
}

}  // namespace
