// The Session Structure panel as the program opens it (command 401 on the
// main form): every count held to what the engine takes, the stereo-group
// and input floors, the group orders and the master group, "DEFAULT ALL" and
// REVERT, and the channel order panel with commands 406/1 to 406/3 run by
// ID as a macro runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ChannelOrder.h"
#include "console/ConfirmForms.h"
#include "console/Structure.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/EngineAddressing.h"
#include "platform/sys/Messages.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

class StructurePanel : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    // The console the program builds without a session.
    DefaultConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
    ConsoleRec = DefaultConsoleRec;
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
  }
  void TearDown() override {
    ShowStructurePanel(0);
    sys::ProcessMessages();
    MasterFormWorld::TearDown();
  }
  TStructureForm& Open() {
    CommandList->Execute(401, 0, 0, 1, false);
    EXPECT_NE(StructureForm, nullptr);
    return *StructureForm;
  }
  static void Type(tKXLabel32* l, const std::string& text) {
    l->SetCaption(text);
    if (l->OnChange) l->OnChange(l);
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  static int Max(tKXLabel32* l) { return int(l->CurveMax()); }
  static std::vector<int> Widths(const std::string& modes) { return {modes.begin(), modes.end()}; }
  static std::vector<int> Numbers(const std::string& ids) {
    std::vector<int> v;
    for (char c : ids) v.push_back(uint8_t(c));
    return v;
  }
  // Runs an order command as a macro does: by ID, with index and value.
  static void Order(uint16_t sub, int32_t index, int32_t value) {
    CommandList->Execute(kChannelOrderCommand, sub, index, value, false);
  }
};

TEST_F(StructurePanel, TheDefaultStructureLeavesTheSpareTheEngineGives) {
  TStructureForm& s = Open();
  EXPECT_EQ(s.Title(), "Session Structure");
  EXPECT_EQ(s.InputsLabel->Caption(), "108");
  EXPECT_EQ(s.SpareProcessingLabel->Caption(), "spare:  channel processing 146");
  EXPECT_EQ(s.SpareBussesLabel->Caption(), "busses 146");
  struct {
    tKXLabel32* Label;
    int Max;
  } cases[] = {{s.InputsLabel, 254},    {s.AuxLabels[1], 152},   {s.AuxLabels[2], 79},
               {s.GroupLabels[1], 152}, {s.GroupLabels[2], 79},  {s.GroupLabels[3], 48},
               {s.GroupLabels[4], 36},  {s.GroupLabels[6], 24},  {s.MatrixOutputsLabel, 36},
               {s.MatrixInputsLabel, 36}, {s.CGLabel, 36}};
  for (const auto& c : cases) EXPECT_EQ(Max(c.Label), c.Max) << c.Label->Name;
}

TEST_F(StructurePanel, CountsAreHeldToTheirRanges) {
  TStructureForm& s = Open();
  struct {
    tKXLabel32* Label;
    const char* Typed;
    const char* Shown;
  } cases[] = {
      {s.InputsLabel, "10", "32"},        // the floor of 32 inputs
      {s.InputsLabel, "999", "254"},      // the spare processing
      {s.InputsLabel, "abc", "254"},      // not a number: the count stays
      {s.GroupLabels[2], "0", "1"},       // no group wider than stereo: one stereo group stays
      {s.MatrixOutputsLabel, "99", "36"}, // the matrix's own size
      {s.CGLabel, "40", "36"},
  };
  for (const auto& c : cases) {
    Type(c.Label, c.Typed);
    EXPECT_EQ(c.Label->Caption(), c.Shown) << c.Label->Name << " " << c.Typed;
  }
  EXPECT_EQ(NewConsoleRec.nInputs[0], 254);
  EXPECT_EQ(NewConsoleRec.nGroups[1], 1);
  EXPECT_EQ(NewConsoleRec.nMatrixOutputs, 36);
  EXPECT_TRUE(ClearSettings.test(csRebuildBanks));
  // With an LCR group the console may do without stereo groups.
  Type(s.GroupLabels[3], "1");
  Type(s.GroupLabels[2], "0");
  EXPECT_EQ(s.GroupLabels[2]->Caption(), "0");
}

TEST_F(StructurePanel, InputsStopAtTheEnginesInputChannels) {
  TStructureForm& s = Open();
  // Fewer busses leave more processing than the engine's input pool.
  for (tKXLabel32* l : {s.AuxLabels[1], s.AuxLabels[2], s.GroupLabels[1]}) Type(l, "0");
  Type(s.InputsLabel, "400");
  EXPECT_EQ(s.InputsLabel->Caption(), std::to_string(kEngineInputChannels));
  EXPECT_EQ(Max(s.InputsLabel), kEngineInputChannels);
}

TEST_F(StructurePanel, At96kHzTheBussesThatNoLongerFitReturnToTheDefaults) {
  TStructureForm& s = Open();
  Type(s.InputsLabel, "32");
  Type(s.AuxLabels[1], "999");
  EXPECT_EQ(NewConsoleRec.nAuxes[0], 222);  // every one of the 256 buss signals used
  Press(s.SR96AButton);
  EXPECT_EQ(NewConsoleRec.SampleFrequency, 96000.0f);
  EXPECT_EQ(NewConsoleRec.BussingMode, 4);
  EXPECT_EQ(NewConsoleRec.nAuxes[0], 6);
  EXPECT_EQ(NewConsoleRec.nAuxes[1], 6);
  const tAudioResources a = CalcAudioResources(NewConsoleRec, s.InputStereoCount);
  EXPECT_EQ(a.P, 510);
  EXPECT_EQ(a.B, 252);
  EXPECT_EQ(Max(s.AuxLabels[1]), 6 + 252 - 40);
  Press(s.SR48Button);
  EXPECT_EQ(NewConsoleRec.SampleFrequency, 48000.0f);
  EXPECT_EQ(NewConsoleRec.BussingMode, 1);
  EXPECT_EQ(CalcAudioResources(NewConsoleRec, 0).B, 256);
}

TEST_F(StructurePanel, AddedGroupsGoBeforeWiderOnesWithTheLowestFreeNumbers) {
  TStructureForm& s = Open();
  Type(s.GroupLabels[4], "1");  // one LCRS group: the master group becomes LCRS
  s.BuildChannelOrders(0x40);
  s.AddDeleteChannels(0x40);
  ASSERT_EQ(s.GroupIDs.size(), 13u);
  EXPECT_EQ(Numbers(s.GroupIDs)[12], 12);  // the first number neither the console nor the order uses
  // Master (6) was stereo and is now the LCRS group; the new entry took its width.
  EXPECT_EQ(uint8_t(s.GroupStereoModes[6]), 4);
  Type(s.GroupLabels[2], "8");
  const std::vector<int> w = Widths(s.GroupStereoModes);
  EXPECT_EQ(std::count(w.begin(), w.end(), 2), 8);
  const auto lcrs = std::find(w.begin(), w.end(), 4) - w.begin();
  EXPECT_EQ(Numbers(s.GroupIDs)[size_t(lcrs - 1)], 14);
  EXPECT_EQ(Numbers(s.GroupIDs)[size_t(lcrs - 2)], 13);
}

TEST_F(StructurePanel, LoweringTheMastersWidthTurnsItIntoAStereoGroup) {
  TStructureForm& s = Open();
  Type(s.GroupLabels[4], "1");
  s.BuildChannelOrders(0x40);
  s.AddDeleteChannels(0x40);
  const uint8_t master = NewConsoleRec.MasterGroupID;
  ASSERT_EQ(uint8_t(s.GroupStereoModes[s.GroupIDs.find(char(master))]), 4);
  Type(s.GroupLabels[4], "0");
  const size_t m = s.GroupIDs.find(char(master));
  ASSERT_NE(m, std::string::npos);
  EXPECT_EQ(uint8_t(s.GroupStereoModes[m]), 2);
  for (int w : {1, 2, 4}) {
    const std::vector<int> widths = Widths(s.GroupStereoModes);
    EXPECT_EQ(std::count(widths.begin(), widths.end(), w), NewConsoleRec.nGroups[size_t(w - 1)]) << w;
  }
}

TEST_F(StructurePanel, DefaultAllThenOffAndRevertRestoreTheOpeningState) {
  TStructureForm& s = Open();
  const tConsoleRec opening = NewConsoleRec;
  Type(s.InputsLabel, "120");
  Press(s.ClearSnapshotsButton);
  Press(s.DefaultAllButton);
  EXPECT_EQ(NewConsoleRec.nInputs[0], 108);
  EXPECT_EQ(NewConsoleRec.MasterGroupID, ConsoleRec.MasterGroupID);
  EXPECT_TRUE(ClearSettings.all());
  EXPECT_TRUE(AutoRouting.test(1) && AutoRouting.test(27) && !AutoRouting.test(5));
  Press(s.DefaultAllButton);
  EXPECT_EQ(NewConsoleRec.nInputs[0], opening.nInputs[0]);
  EXPECT_TRUE(ClearSettings.none());
  EXPECT_TRUE(AutoRouting.none());
  Type(s.InputsLabel, "120");
  Press(s.ClearAuxesButton);
  Press(s.RevertButton);
  EXPECT_EQ(NewConsoleRec.nInputs[0], 108);
  EXPECT_EQ(s.InputsLabel->Caption(), "108");
  EXPECT_TRUE(ClearSettings.none());
  EXPECT_EQ(s.InputIDs.size(), 108u);
}

TEST_F(StructurePanel, OrderCommandsByIDAddMoveAndDelete) {
  TStructureForm& s = Open();
  const int before = NewConsoleRec.nInputs[0];
  Order(1, 3, 1 << 8 | 2);  // a stereo input at position 3
  ASSERT_EQ(int(s.InputIDs.size()), before + 1);
  EXPECT_EQ(uint8_t(s.InputStereoModes[2]), 2);
  EXPECT_EQ(uint8_t(s.InputIDs[2]), before);  // the lowest number the live inputs do not use
  EXPECT_EQ(NewConsoleRec.nInputs[0], before + 1);
  EXPECT_EQ(s.InputStereoCount, 1);
  Order(2, 1, 1 << 8 | before);  // moved to the top
  EXPECT_EQ(uint8_t(s.InputIDs[0]), before);
  Order(2, 999, 1 << 8 | before);  // a position past the end is the last one
  EXPECT_EQ(uint8_t(s.InputIDs.back()), before);
  Order(3, 0, 1 << 8 | 200);  // a number not in the order: nothing
  EXPECT_EQ(int(s.InputIDs.size()), before + 1);
  Order(3, 0, 1 << 8 | before);
  EXPECT_EQ(int(s.InputIDs.size()), before);
  EXPECT_EQ(NewConsoleRec.nInputs[0], before);
  EXPECT_EQ(s.InputStereoCount, 0);
  Order(1, 500, 1 << 8 | 1);  // held to the order's length
  EXPECT_EQ(uint8_t(s.InputIDs.back()), before);
}

TEST_F(StructurePanel, AnAddByIDIsRefusedWhereTheButtonsAreDisabled) {
  TStructureForm& s = Open();
  Type(s.InputsLabel, "254");
  Order(1, 1, 1 << 8 | 1);
  EXPECT_EQ(NewConsoleRec.nInputs[0], 254);
  Order(1, 1, 1 << 8 | 3);  // no LCR inputs
  Order(1, 1, 5 << 8 | 3);  // no LCR auxes
  EXPECT_EQ(s.InputIDs.size(), 254u);
  s.BuildChannelOrders(0x20);
  s.AddDeleteChannels(0x20);
  EXPECT_EQ(s.AuxIDs.size(), 12u);
  CommandList->Execute(kChannelOrderCommand, 0, 0, 1, false);
  ASSERT_NE(ChannelOrderForm, nullptr);
  EXPECT_FALSE(ChannelOrderForm->AddMonoButton->Enabled());
  EXPECT_FALSE(ChannelOrderForm->AddStereoButton->Enabled());
  EXPECT_FALSE(ChannelOrderForm->AddLCRButton->Visible());
  // Channels freed make room again.
  Type(s.InputsLabel, "250");
  CommandList->Execute(kChannelOrderCommand, 0, 0, 0, false);
  CommandList->Execute(kChannelOrderCommand, 0, 0, 1, false);
  ASSERT_NE(ChannelOrderForm, nullptr);
  EXPECT_TRUE(ChannelOrderForm->AddMonoButton->Enabled());
  EXPECT_TRUE(ChannelOrderForm->AddStereoButton->Enabled());
}

TEST_F(StructurePanel, TheOrderPanelAddsWhereTheActiveRowIsAndRefusesToDeleteTheMaster) {
  TStructureForm& s = Open();
  Press(s.GroupOrderButton);
  ASSERT_NE(ChannelOrderForm, nullptr);
  TChannelOrderForm& o = *ChannelOrderForm;
  EXPECT_EQ(o.Title(), "Order of Group Busses");
  EXPECT_EQ(o.Grid->Cells(1, 1), TheConsole->FindChannelID(uint16_t(6 << 8 | 0))->Title());
  EXPECT_EQ(o.Grid->Cells(2, 7), "stereo");
  // No active row: the new group goes before the last entry.
  Press(o.AddStereoButton);
  ASSERT_EQ(s.GroupIDs.size(), 13u);
  EXPECT_EQ(uint8_t(s.GroupIDs[11]), 12);
  EXPECT_EQ(o.Grid->Cells(1, 12), "");  // a new channel has no name yet
  EXPECT_EQ(NewConsoleRec.nGroups[1], 7);
  // The master group cannot be deleted.
  o.SelectRow(0, int(s.GroupIDs.find(char(ConsoleRec.MasterGroupID))) + 1);
  Press(o.ChannelDeleteButton);
  EXPECT_TRUE(Shown("Cannot Delete Master Group"));
  EXPECT_EQ(s.GroupIDs.size(), 13u);
  o.SelectRow(0, 1);
  Press(o.ChannelDeleteButton);
  EXPECT_EQ(s.GroupIDs.size(), 12u);
  EXPECT_EQ(NewConsoleRec.nGroups[0], 5);
}

TEST_F(StructurePanel, TheOnlyStereoGroupCannotBeDeleted) {
  TStructureForm& s = Open();
  Type(s.GroupLabels[2], "1");
  Press(s.GroupOrderButton);
  ASSERT_NE(ChannelOrderForm, nullptr);
  // A macro deletes the master group (the panel's button would refuse); the
  // stereo group that must stay comes back as a new one.
  Order(3, 0, 6 << 8 | ConsoleRec.MasterGroupID);
  ASSERT_EQ(NewConsoleRec.nGroups[1], 1);
  EXPECT_EQ(NewConsoleRec.MasterGroupID, kNoMasterGroup);
  const size_t stereo = s.GroupStereoModes.find(char(2));
  ASSERT_NE(stereo, std::string::npos);
  EXPECT_NE(uint8_t(s.GroupIDs[stereo]), ConsoleRec.MasterGroupID);
  // The snap back closed the order panel.
  EXPECT_EQ(ChannelOrderForm, nullptr);
  Press(s.GroupOrderButton);
  ASSERT_NE(ChannelOrderForm, nullptr);
  ChannelOrderForm->SelectRow(0, int(stereo) + 1);
  Press(ChannelOrderForm->ChannelDeleteButton);
  EXPECT_TRUE(Shown("at least one stereo or surround group is required"));
  EXPECT_EQ(NewConsoleRec.nGroups[1], 1);
}

TEST_F(StructurePanel, HoldingMoveRepeatsAtTheTimesOfTheRepeat) {
  TStructureForm& s = Open();
  Press(s.InputOrderButton);
  ASSERT_NE(ChannelOrderForm, nullptr);
  TChannelOrderForm& o = *ChannelOrderForm;
  o.SelectRow(0, 1);
  const char first = s.InputIDs[0];
  o.ChannelMoveDownButton->Touch(1, 1);  // one move at once
  EXPECT_EQ(s.InputIDs[1], first);
  EXPECT_TRUE(o.Repeating());
  // Each step of the repeat is 100 ms: moves at 400, 600, 800, 1000 ms,
  // then every 100 ms; held 1.5 s the channel has moved ten places.
  std::vector<int> movedAt;
  for (int ms = 100; ms <= 1500; ms += 100) {
    const int before = o.ActiveRow;
    o.RepeatTimerEvent();
    if (o.ActiveRow != before) movedAt.push_back(ms);
  }
  EXPECT_EQ(movedAt, (std::vector<int>{400, 600, 800, 1000, 1100, 1200, 1300, 1400, 1500}));
  EXPECT_EQ(s.InputIDs[10], first);
  o.ChannelMoveDownButton->Release();
  EXPECT_FALSE(o.Repeating());
  // The first row cannot move up.
  o.SelectRow(0, 1);
  const std::string ids = s.InputIDs;
  o.ChannelMoveUpButton->Touch(1, 1);
  o.ChannelMoveUpButton->Release();
  EXPECT_EQ(s.InputIDs, ids);
}

TEST_F(StructurePanel, LooksAsDesigned) {
  TStructureForm& s = Open();
  Press(s.GroupOrderButton);
  ASSERT_NE(ChannelOrderForm, nullptr);
  auto shot = [this](ui::TControl& panel, const char* name) {
    form->PaintAll();
    gfx::TBitmap32 bitmap;
    bitmap.SetSize(panel.Width(), panel.Height());
    bitmap.CopyPixels(0, 0, panel.BoundsRect(), form->Surface());
    EXPECT_TRUE(testsupport::MatchesReference(bitmap, "tests/console/reference", name));
  };
  shot(*ChannelOrderForm, "channel_order_panel");
  CommandList->Execute(kChannelOrderCommand, 0, 0, 0, false);
  shot(s, "session_structure_panel");
}

}  // namespace

namespace {

TEST_F(StructurePanel, EachAddKeyPressAddsOneChannelBeforeTheActiveRow) {
  TStructureForm& s = Open();
  Press(s.InputOrderButton);
  ASSERT_NE(ChannelOrderForm, nullptr);
  Press(ChannelOrderForm->AddMonoButton);
  Press(ChannelOrderForm->AddMonoButton);
  EXPECT_EQ(s.InputIDs.size(), 110u);
  EXPECT_EQ(NewConsoleRec.nInputs[0], 110);
  EXPECT_EQ(uint8_t(s.InputIDs.back()), 107);
  EXPECT_EQ(ChannelOrderForm->ActiveRow, 108);
}

}  // namespace
