// The multi channels' commands: a multi made where the console has no
// multis yet and beside others, the mode of an existing one, the last free
// number, deleting only an empty multi (a peer's request too) and taking
// it off the banks, the member on top and what the peers are told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/RTControl.h"
#include "core/modules/FaderModule.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/multis/MultiCommands.h"
#include "ui/kit/TouchForms.h"

namespace {

// Drives the multi commands through the command list as an operator or a peer would, then reads
// the result from three places: the console's multi group, the count in ConsoleRec, and the
// messages caught in sent. Each test first calls BuildWithMultis, since SetUp makes no console
// layout of its own.
class MultiCommands : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    InstallSurfaceForms();
    RegisterMultiCommands();
    ScreenForms[0] = &main;
    // Only command 407 is kept, written as "sub:index,value" with the index in decimal, so
    // creating 0x1203 with mode 1 reads "10:4611,1".
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      if (id == 407) sent.push_back(std::to_string(sub) + ":" + std::to_string(index) + "," + std::to_string(value));
    };
  }
  void TearDown() override {
    // The screen table and the network hook both point into this fixture, so they are cleared
    // before it is destroyed; otherwise the next test would reach a dead object.
    ScreenForms[0] = nullptr;
    NetworkLayerHooks = {};
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // Each multi gets one byte in ids, its offset from 0x1200, and one in modes, here 0. With Multis
  // = 2 the bytes 0 and 1 give 0x1200 and 0x1201. The bytes are pushed one by one because a zero
  // byte would end a string literal.
  void BuildWithMultis(int Multis) {
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    std::string ids, modes;
    for (int n = 0; n < Multis; ++n) {
      ids.push_back(char(n));
      modes.push_back(char(0));
    }
    rec.nMultiGroups = uint8_t(Multis);
    ConsoleRec = rec;
    Build(rec, "", "", "", ids, "", "", "", modes);
    TheConsole->CreateModules();
  }
  // Local = false stands for a peer's command: it is carried out here but not sent on.
  void Run(uint16_t Sub, int32_t Index, int32_t Value, bool Local = true) {
    CommandList->Execute(407, Sub, Index, Value, Local);
  }
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 + n - 1)); }
  // The channel joins the multi at the index, as its fader module's
  // membership controller makes it.
  static void Join(tChannel* Channel, uint16_t Multi, int Index) {
    auto* fader = dynamic_cast<tFaderModule*>(Channel->FaderModule);
    ASSERT_TRUE(fader && fader->MultiChannelControl);
    // The membership value carries the member index in the high 16 bits and the multi's number in
    // the low 16, as the bits of a float: index 2 in 0x1200 is 0x00021200. Multi 0 takes the
    // channel out. The change is only queued until ProcessQueuedInputs runs.
    fader->MultiChannelControl->SetFromSurfaceNow(false, BitsFloat(int32_t(uint32_t(Index) << 16 | Multi)));
    ProcessQueuedInputs();
  }
  static std::vector<uint16_t> MultiIDs() {
    std::vector<uint16_t> ids;
    // Without any multis the group itself is missing, which reads here as an empty list.
    if (const tGroup* g = tConsole::FindGroup(cgMultis))
      for (int32_t i = 0; i < g->Count(); ++i) ids.push_back(g->Channel(i)->ID());
    return ids;
  }

  ui::TForm main{nullptr};
  std::vector<std::string> sent;
};

TEST_F(MultiCommands, AMultiMadeWhereTheConsoleHasNoneMakesItsGroupWithThatMulti) {
  BuildWithMultis(0);
  ASSERT_EQ(tConsole::FindGroup(cgMultis), nullptr);
  Run(10, 0x1204, 4, false);
  EXPECT_EQ(MultiIDs(), (std::vector<uint16_t>{0x1204})) << "a peer's multi exists here afterwards";
  tChannel* multi = FindMulti(0x1204);
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->StereoMode(), 4);
  // Logical channels count from 1, so 0x1204, at offset 4, is number 5 although it is the only
  // multi.
  EXPECT_EQ(multi->DataRec.nLogicalChannel, 5);
  EXPECT_NE(multi->FaderModule, nullptr) << "its modules are made";
  EXPECT_EQ(ConsoleRec.nMultiGroups, 1);
  EXPECT_TRUE(sent.empty()) << "a peer's change is not passed on";
}

TEST_F(MultiCommands, CreateAddsInNumberOrderAndAnExistingMultiOnlyTakesTheMode) {
  BuildWithMultis(2);
  ASSERT_EQ(MultiIDs(), (std::vector<uint16_t>{0x1200, 0x1201}));
  // Made in reverse order on purpose: the group must come out sorted by number, while sent keeps
  // the order in which the commands ran.
  Run(10, 0x1203, 1);
  Run(10, 0x1202, 3);
  EXPECT_EQ(MultiIDs(), (std::vector<uint16_t>{0x1200, 0x1201, 0x1202, 0x1203}));
  EXPECT_EQ(ConsoleRec.nMultiGroups, 4);
  Run(10, 0x1201, 6);
  EXPECT_EQ(FindMulti(0x1201)->StereoMode(), 6);
  EXPECT_EQ(ConsoleRec.nMultiGroups, 4);
  // Outside the multis' numbers, or an unknown mode: nothing.
  for (int32_t id : {0x11FF, 0x12FF, 0x1300, 0})
    Run(10, id, 1);
  // The number is free and in range, so only the mode 11 can be what stops this creation.
  Run(10, 0x1210, 11);
  EXPECT_EQ(MultiIDs().size(), 4u);
  EXPECT_EQ(sent, (std::vector<std::string>{"10:4611,1", "10:4610,3", "10:4609,6"}));
}

TEST_F(MultiCommands, The256thMultiFindsNoNumberUntilOneIsDeleted) {
  BuildWithMultis(1);
  // These 254 numbers and the 0x1200 built above make 255; 0x12FF is not a multi's number.
  for (uint16_t id = 0x1201; id <= 0x12FE; ++id) Run(10, id, 0, false);
  EXPECT_EQ(MultiIDs().size(), 255u);
  EXPECT_EQ(TheConsole->GetNewMultiID(), 0) << "no number left for another multi";
  Run(19, 0x1230, 0, false);
  // The number freed in the middle of the range is offered again.
  EXPECT_EQ(TheConsole->GetNewMultiID(), 0x1230);
  EXPECT_EQ(ConsoleRec.nMultiGroups, 254);
}

TEST_F(MultiCommands, OnlyAnEmptyMultiIsDeletedAndItsStripsLeaveTheBanks) {
  BuildWithMultis(2);
  Join(Input(3), 0x1201, 0);
  ASSERT_EQ(FindMulti(0x1201)->GetMultiCount(), 1);
  for (bool local : {true, false}) {
    Run(19, 0x1201, 0, local);
    EXPECT_NE(FindMulti(0x1201), nullptr) << "a multi with members stays";
  }
  EXPECT_TRUE(sent.empty());
  // Emptied, it goes; a bank strip that showed it is empty afterwards.
  Join(Input(3), 0, 0);
  ASSERT_EQ(FindMulti(0x1201)->GetMultiCount(), 0);
  tChannelBankRec* bank = ChannelBanks->Bank(ConsoleLayout.Section(1).BankSlots[0][0]);
  ASSERT_NE(bank, nullptr);
  // Written straight into the bank, so that clearing it can only come from the delete below.
  bank->ChannelIDs[4] = 0x1201;
  Run(19, 0x1201, 0);
  EXPECT_EQ(FindMulti(0x1201), nullptr);
  EXPECT_EQ(bank->ChannelIDs[4], 0);
  EXPECT_EQ(MultiIDs(), (std::vector<uint16_t>{0x1200}));
  EXPECT_EQ(ConsoleRec.nMultiGroups, 1);
  EXPECT_EQ(sent, (std::vector<std::string>{"19:4609,0"}));
  // A multi that is not there: nothing.
  Run(19, 0x1250, 0);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(MultiCommands, TheModeAndTheMemberOnTop) {
  BuildWithMultis(1);
  tChannel* multi = FindMulti(0x1200);
  // Four members at indexes 0 to 3, so index 3 is the last that can be on top.
  for (int i = 0; i < 4; ++i) Join(Input(i + 1), 0x1200, i);
  Run(1, 0x1200, 3);
  EXPECT_EQ(multi->DataRec.OnTopIndex, 3);
  Run(11, 0x1200, 4);
  EXPECT_EQ(multi->StereoMode(), 4);
  EXPECT_EQ(multi->DataRec.OnTopIndex, 3) << "still a member";
  // Members leave: the member on top falls back to the first.
  Join(Input(4), 0, 0);
  Join(Input(3), 0, 0);
  // Only indexes 0 and 1 are left, so the 3 chosen earlier no longer names a member when the mode
  // is set.
  Run(11, 0x1200, 3);
  EXPECT_EQ(multi->DataRec.OnTopIndex, 0);
  EXPECT_EQ(sent, (std::vector<std::string>{"1:4608,3", "11:4608,4", "11:4608,3"})) << "the mode's own on-top step stays here";
  // A channel that is not there.
  Run(1, 0x1250, 1);
  Run(11, 0x1250, 1);
  EXPECT_EQ(sent.size(), 3u);
}

}  // namespace
