// The Join Groups panel: its group grid, the sets that make groups active
// or join and leave as a whole, "join all" that leaves a touched fader's
// input alone, the cancel keys and the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/FaderModule.h"
#include "core/modules/InputModules.h"
#include "core/modules/SendModules.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "surface/spill/ChannelSets.h"
#include "surface/spill/JoinGroupsForm.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace {

// Builds a console of 12 inputs and 13 groups, opens the panel by command as an operator would,
// and offers helpers that press grid cells and read back the routing. The helpers take channel and
// group numbers from 1, while set numbers start at 0.
class JoinGroupsPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    RegisterJoinGroupsCommands();
    InitChannelSetNames();
    // The active groups live in a global, so a selection left by one test would carry into the
    // next unless it is emptied here and again in TearDown.
    InputModuleGlobals.JoinLeaveSet.reset();
    InputModuleGlobals.JoinLeaveName.clear();
    tConsoleRec rec;
    rec.nInputs[0] = 12;
    // Thirteen is one more than the 12 columns of the group grid, which forces a second row.
    rec.nGroups[0] = 13;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    main.SetBounds(0, 0, 1024, 768);
    // Installed before the panel is opened, so that the opening command itself is recorded in
    // sent.
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      sent.push_back(std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + "," +
                     std::to_string(value));
    };
    CommandList->Execute(2110, 0, 0, 1, true);
    ASSERT_NE(JoinGroupsForm, nullptr);
  }
  void TearDown() override {
    // A test that closed the panel leaves this pointer null, and deleting null does nothing.
    delete JoinGroupsForm;
    ScreenForms[0] = nullptr;
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    NetworkLayerHooks = {};
    IniSettings = tConsoleIniSettings();
    InputModuleGlobals.JoinLeaveSet.reset();
    InputModuleGlobals.JoinLeaveName.clear();
    InitChannelSetNames();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // IDs run on from a base: input 1 is 0x100 and input 12 is 0x10B; in the same way group 13 is
  // 0x60C.
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 + n - 1)); }
  static tChannel* Group(int n) { return TheConsole->FindChannelID(uint16_t(0x600 + n - 1)); }
  // The low byte of the group's ID is its bit in the set, so group 13 is bit 12.
  static bool Active(int n) { return InputModuleGlobals.JoinLeaveSet.test(Group(n)->ID() & 0xFF); }
  // Gives 1 for a joined channel and 0 for one that is not. A missing send module or controller
  // gives -1, which fails either expectation instead of passing as "not joined".
  static float Routed(tChannel* ch, int GroupNumber) {
    auto* send = dynamic_cast<tGroupSendModule*>(ch->FindModule(mtGroupSend, 0));
    tController* c = send ? send->FindController(uint8_t(Group(GroupNumber)->ID() & 0xFF), 9) : nullptr;
    return c ? c->OutputValue : -1;
  }
  // Turns the number into a cell, 12 to a row: group 13 gives i = 12, so column 0, row 1. The
  // touch lands 5 pixels inside the cell, and the queue is then run so that the result can be
  // checked at once.
  void PressGroup(int n) {
    const int i = n - 1;
    const gfx::TRect r = JoinGroupsForm->Grid->CellRect(i % 12, i / 12);
    JoinGroupsForm->GridTouched(r.Left + 5, r.Top + 5);
    ProcessQueuedInputs();
  }
  // Set counts from 0, 8 to a row, and matches the bit number in ChannelSets. GetValues comes
  // after the queue has run, since the tests read SelectedSets and the message straight
  // afterwards.
  void PressSet(int Set) {
    const gfx::TRect r = JoinGroupsForm->SetsGrid->CellRect(Set % 8, Set / 8);
    JoinGroupsForm->SetsTouched(r.Left + 5, r.Top + 5);
    ProcessQueuedInputs();
    JoinGroupsForm->GetValues();
  }

  ui::TForm main{nullptr};
  std::vector<std::string> sent;
};

TEST_F(JoinGroupsPanel, ThirteenGroupsMakeTwoRowsAndTheSecondHoldsOne) {
  // Comparing the whole list also proves that opening the panel sent nothing else.
  EXPECT_EQ(sent, (std::vector<std::string>{"2110/0:0,1"}));
  EXPECT_EQ(JoinGroupsForm->Grid->RowCount(), 2);
  // GroupAt takes column then row, both from 0, and gives null for a cell past the last group.
  EXPECT_EQ(JoinGroupsForm->GroupAt(11, 0), Group(12));
  EXPECT_EQ(JoinGroupsForm->GroupAt(0, 1), Group(13));
  EXPECT_EQ(JoinGroupsForm->GroupAt(1, 1), nullptr);
  EXPECT_EQ(JoinGroupsForm->MessageLabel->Caption(), "Select a group or a set containing groups to join");
  EXPECT_FALSE(JoinGroupsForm->JoinAllButton->Enabled());
  // A touch toggles a group's join.
  PressGroup(3);
  EXPECT_TRUE(Active(3));
  EXPECT_TRUE(JoinGroupsForm->CellHighlighted(2, 0));
  EXPECT_TRUE(JoinGroupsForm->JoinAllButton->Enabled());
  EXPECT_NE(JoinGroupsForm->MessageLabel->Caption().find("select channels using LCD buttons"), std::string::npos);
  PressGroup(3);
  EXPECT_FALSE(Active(3));
}

TEST_F(JoinGroupsPanel, WithNoGroupActiveASetMakesItsGroupsActive) {
  Group(2)->DataRec.ChannelSets = 1u << 4;
  Group(5)->DataRec.ChannelSets = 1u << 4;
  // An input shares the set, so the test can tell "make groups active" from "join the members".
  Input(1)->DataRec.ChannelSets = 1u << 4;
  PressSet(4);
  EXPECT_TRUE(Active(2));
  EXPECT_TRUE(Active(5));
  EXPECT_FALSE(Active(1));
  EXPECT_EQ(Routed(Input(1), 2), 0.0f) << "no channel joined";
  EXPECT_EQ(JoinGroupsForm->MessageLabel->Caption(),
            "To join or leave these groups, select channels using LCD buttons, or select a set of channels");
}

TEST_F(JoinGroupsPanel, ASetJoinsAsAWholeAndLeavesWhenAllAreJoined) {
  // Checked first, so that the 1.0 found later can only come from the set press.
  for (int n : {2, 3, 4}) ASSERT_EQ(Routed(Input(n), 9), 0.0f) << n;
  PressGroup(9);
  ASSERT_TRUE(Active(9));
  // Input 3 stays outside the set to show that only members join.
  for (int n : {2, 4}) Input(n)->DataRec.ChannelSets = 1u << 6;
  PressSet(6);
  EXPECT_EQ(Routed(Input(2), 9), 1.0f);
  EXPECT_EQ(Routed(Input(4), 9), 1.0f);
  EXPECT_EQ(Routed(Input(3), 9), 0.0f);
  // An empty set has no member that is not joined, so a plain "all joined" test would count it as
  // selected. Comparing the full mask catches that.
  EXPECT_EQ(JoinGroupsForm->SelectedSets, 1u << 6) << "an empty set is never selected";
  // Every member is now joined, so the same press makes the set leave.
  PressSet(6);
  EXPECT_EQ(Routed(Input(2), 9), 0.0f);
  EXPECT_EQ(Routed(Input(4), 9), 0.0f);
  EXPECT_EQ(JoinGroupsForm->SelectedSets, 0u);
}

TEST_F(JoinGroupsPanel, JoinAllLeavesATouchedFaderAloneAndCancelEndsTheSelection) {
  PressGroup(2);
  PressGroup(7);
  auto* fader = dynamic_cast<tFaderModule*>(Input(5)->FaderModule);
  // The flag has to stay up until the queue has run, because the button's work may only be done
  // there.
  fader->FaderControl->States |= stTouched;
  JoinGroupsForm->JoinAllButton->Touch(0, 0);
  JoinGroupsForm->JoinAllButton->Release();
  ProcessQueuedInputs();
  fader->FaderControl->States &= uint8_t(~stTouched);
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(Routed(Input(n), 2), n == 5 ? 0.0f : 1.0f) << n;
    EXPECT_EQ(Routed(Input(n), 7), n == 5 ? 0.0f : 1.0f) << n;
    // Group 3 was never made active, so "join all" must not reach it.
    EXPECT_EQ(Routed(Input(n), 3), 0.0f) << n;
  }
  JoinGroupsForm->ClearAllButton->Touch(0, 0);
  JoinGroupsForm->ClearAllButton->Release();
  ProcessQueuedInputs();
  EXPECT_EQ(Routed(Input(1), 2), 0.0f);
  JoinGroupsForm->CancelSelectionButton->Touch(0, 0);
  JoinGroupsForm->CancelSelectionButton->Release();
  ProcessQueuedInputs();
  EXPECT_FALSE(Active(2));
  EXPECT_FALSE(Active(7));
}

// In the live lock a channel whose group sends are locked joins none of
// the groups; the others join them all.
TEST_F(JoinGroupsPanel, JoinAllLeavesAChannelTheLockRefusesAlone) {
  PressGroup(2);
  PressGroup(7);
  ModelConsoleHooks.SecurityMode = [] { return 1; };
  // The shift is made in 64 bits because the mask holds one bit per module type.
  Input(6)->DataRec.SecureModules |= uint64_t(1) << mtGroupSend;
  JoinGroupsForm->JoinAllButton->Touch(0, 0);
  JoinGroupsForm->JoinAllButton->Release();
  ProcessQueuedInputs();
  // Put back before the checks, as the TearDown above resets only the network hooks.
  ModelConsoleHooks.SecurityMode = nullptr;
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(Routed(Input(n), 2), n == 6 ? 0.0f : 1.0f) << n;
    EXPECT_EQ(Routed(Input(n), 7), n == 6 ? 0.0f : 1.0f) << n;
  }
}

TEST_F(JoinGroupsPanel, CancelOnCloseEndsTheSelectionWhenThePanelCloses) {
  JoinGroupsForm->CancelOnCloseButton->Touch(0, 0);
  JoinGroupsForm->CancelOnCloseButton->Release();
  EXPECT_TRUE(IniSettings.JoinGroupsCancelOnClose);
  PressGroup(4);
  ASSERT_TRUE(Active(4));
  // The command that opened the panel with value 1 closes it with value 0.
  CommandList->Execute(2110, 0, 0, 0, false);
  ProcessQueuedInputs();
  EXPECT_EQ(JoinGroupsForm, nullptr);
  EXPECT_FALSE(Active(4));
}

TEST_F(JoinGroupsPanel, ThePanelAsTheOperatorSeesIt) {
  ChannelSetNames[0].Name = "Drums";
  Group(1)->DataRec.Title = "Drum Grp";
  Input(1)->DataRec.ChannelSets = 1u;
  // The group must be active before the set is pressed; otherwise the set would make groups active
  // instead of joining input 1.
  PressGroup(1);
  PressSet(0);
  main.PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(JoinGroupsForm->Width(), JoinGroupsForm->Height());
  // The panel is painted as part of the main form, so its own rectangle is cut out of that surface
  // for the comparison.
  shot.CopyPixels(0, 0, JoinGroupsForm->BoundsRect(), main.Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/spill/reference", "join_groups_panel"));
}

}  // namespace
