// The spiller and the channel-set commands on a console with both fader
// bays: where a spilled set's channels land for each spill direction, what
// is left unplaced, the spill banks' names and colour, the layers the bays
// go back to, strip screens kept and re-bound on a re-spill, and the rules
// of "Spill Set", "Channel Set Name" and the set routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/FaderModule.h"
#include "extcontrol/macros/MacroCommands.h"
#include "extcontrol/model/ExtControlStore.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/assign/SurfaceInput.h"
#include "surface/banks/Spiller.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/spill/ChannelSets.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/TouchForms.h"

namespace {

struct tPanelSent {
  uint16_t Id, Sub;
  int32_t Index, Value;
  bool operator==(const tPanelSent&) const = default;
};

class Spill : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    InstallSurfaceForms();
    RegisterChannelSetCommands();
    InitChannelSetNames();
    tConsoleRec rec;
    rec.nInputs[0] = 140;
    rec.nAuxes[0] = 4;
    rec.nControlGroups = 3;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    for (int s = 1; s <= 2; ++s) {
      bays[s] = new tSurfaceForm(&main, s);
      ScreenForms[size_t(s)] = bays[s];
      bays[s]->InitialAssignment();
    }
    // Both bays on layer 1 before any spill.
    for (int s = 1; s <= 2; ++s) ConsoleLayout.Section(s).CurrentLayer = 1;
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      panels.push_back({id, sub, index, value});
    };
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      commands.push_back({id, sub, index, value});
    };
    NetworkLayerHooks.SendCommandString = [this](uint16_t id, uint16_t sub, int32_t index, const std::string& text) {
      texts.push_back(std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + ":" + text);
    };
  }
  void TearDown() override {
    Spiller().ClearSpill();
    Spiller() = tSpiller();
    for (int s = 1; s <= 2; ++s) {
      delete bays[s];
      ScreenForms[size_t(s)] = nullptr;
    }
    ScreenForms[0] = nullptr;
    NetworkLayerHooks = {};
    IniSettings = tConsoleIniSettings();
    InitChannelSetNames();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 + n - 1)); }
  // The first n inputs join set Set.
  static void FillSet(int Set, int n) {
    for (int i = 1; i <= n; ++i) Input(i)->DataRec.ChannelSets |= 1u << Set;
  }
  static tChannelBankRec* SpillBank(int Surface, int Row) {
    const int16_t slot = ConsoleLayout.Section(Surface).BankSlots[kSpillLayer][size_t(Row - 1)];
    return slot >= 0 ? ChannelBanks->Bank(slot) : nullptr;
  }
  // The IDs on a spill bank's strips; empty when the slot has no bank.
  static std::vector<uint16_t> SpillIDs(int Surface, int Row) {
    const tChannelBankRec* b = SpillBank(Surface, Row);
    return b ? std::vector<uint16_t>(b->ChannelIDs.begin(), b->ChannelIDs.end()) : std::vector<uint16_t>{};
  }
  // Twelve strips: inputs From..From+Count-1, then empty strips.
  static std::vector<uint16_t> Inputs(int From, int Count) {
    std::vector<uint16_t> v(12, 0);
    for (int i = 0; i < Count; ++i) v[size_t(i)] = uint16_t(0x100 + From + i - 1);
    return v;
  }
  void Run(uint16_t Id, uint16_t Sub, int32_t Index, int32_t Value, bool Local = true) {
    CommandList->Execute(Id, Sub, Index, Value, Local);
  }
  // The control group's members (its fader modules), set as joining does.
  static void JoinGroup(int n, const std::vector<tChannel*>& Members) {
    ASSERT_NE(ControlGroupTable[size_t(n)], nullptr);
    for (tChannel* ch : Members)
      ControlGroupTable[size_t(n)]->GroupMembers.Items.push_back(dynamic_cast<tFaderModule*>(ch->FaderModule));
  }

  ui::TForm main{nullptr};
  tSurfaceForm* bays[3] = {};
  std::vector<tPanelSent> panels, commands;
  std::vector<std::string> texts;
};

TEST_F(Spill, ThirtyChannelsLandByTheSpillDirection) {
  const std::vector<uint16_t> none(12, 0);
  const std::vector<uint16_t> absent;
  struct tCase {
    int Direction;
    // Rows 1 to 5 of the left and of the right bay.
    std::vector<std::vector<uint16_t>> Left, Right;
    int LeftLayer, RightLayer;
  };
  const tCase cases[] = {
      // Down the left bay: rows 1 and 2 full, 6 strips of row 3; the
      // right bay untouched.
      {1, {Inputs(1, 12), Inputs(13, 12), Inputs(25, 6), absent, absent}, {absent, absent, absent, absent, absent},
       kSpillLayer, 1},
      // Down the right bay first.
      {2, {absent, absent, absent, absent, absent}, {Inputs(1, 12), Inputs(13, 12), Inputs(25, 6), absent, absent},
       1, kSpillLayer},
      // Across: row 1 left, row 1 right, then row 2 left.
      {0, {Inputs(1, 12), Inputs(25, 6), absent, absent, absent}, {Inputs(13, 12), absent, absent, absent, absent},
       kSpillLayer, kSpillLayer},
  };
  FillSet(4, 30);
  for (const tCase& c : cases) {
    SCOPED_TRACE("direction " + std::to_string(c.Direction));
    Spiller().ClearSpill();
    for (int s = 1; s <= 2; ++s)
      for (auto& slot : ConsoleLayout.Section(s).BankSlots[kSpillLayer]) slot = -1;
    IniSettings.SpillDirection = c.Direction;
    Spiller().SpillSet(4);
    ASSERT_EQ(Spiller().SetSpilled(), 4);
    for (int row = 1; row <= 5; ++row) {
      EXPECT_EQ(SpillIDs(1, row), c.Left[size_t(row - 1)]) << "left row " << row;
      EXPECT_EQ(SpillIDs(2, row), c.Right[size_t(row - 1)]) << "right row " << row;
    }
    EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, c.LeftLayer);
    EXPECT_EQ(ConsoleLayout.Section(2).CurrentLayer, c.RightLayer);
  }
}

TEST_F(Spill, ASmallerRespillEmptiesTheRowsItNoLongerFills) {
  FillSet(0, 30);
  Spiller().SpillSet(0);
  ASSERT_EQ(SpillIDs(1, 3), Inputs(25, 6));
  for (int i = 8; i <= 30; ++i) Input(i)->DataRec.ChannelSets = 0;
  Spiller().SpillSet(0);
  EXPECT_EQ(SpillIDs(1, 1), Inputs(1, 7));
  // The banks that stayed on the layer are emptied and lose their names.
  for (int row : {2, 3}) {
    EXPECT_EQ(SpillIDs(1, row), std::vector<uint16_t>(12, 0)) << row;
    EXPECT_EQ(SpillBank(1, row)->Name, "");
    EXPECT_EQ(SpillBank(1, row)->SubName, "");
    EXPECT_EQ(SpillBank(1, row)->LCDColour, 0u);
  }
}

TEST_F(Spill, OneHundredAndThirtyChannelsLeaveTheLastTenUnplaced) {
  FillSet(1, 130);
  Spiller().SpillSet(1);
  EXPECT_EQ(Spiller().SpilledChannels().size(), 130u);
  std::vector<uint16_t> placed;
  for (int s = 1; s <= 2; ++s)
    for (int row = 1; row <= 5; ++row)
      for (uint16_t id : SpillIDs(s, row)) placed.push_back(id);
  ASSERT_EQ(placed.size(), 120u);
  for (size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(placed[i], uint16_t(0x100 + i)) << i;
  for (int n = 121; n <= 130; ++n)
    EXPECT_EQ(std::count(placed.begin(), placed.end(), Input(n)->ID()), 0) << n;
}

TEST_F(Spill, SpillBanksAreNamedAfterTheSetOrGroupInTheSpillColour) {
  ChannelSetNames[2].Name = "Drum kit";
  FillSet(2, 3);
  Run(1910, 220, 3, 1);
  ASSERT_NE(SpillBank(1, 1), nullptr);
  EXPECT_EQ(SpillBank(1, 1)->Name, "Drum kit");
  EXPECT_EQ(SpillBank(1, 1)->SubName, "set 3");
  EXPECT_EQ(SpillBank(1, 1)->LCDColour, uint32_t(LCDColours[6]));
  // The bank key shows the spill bank's name.
  EXPECT_EQ(bays[1]->BankButtons[0]->Caption(), "Drum kit");

  tChannel* cg = TheConsole->FindChannelID(0x0A01);
  ASSERT_NE(cg, nullptr);
  cg->DataRec.Title = "Brass section long";
  JoinGroup(1, {Input(7), Input(5)});
  Run(1920, 0, 2, 1);
  EXPECT_EQ(Spiller().SetSpilled(), -1) << "a control-group spill ends the set's";
  EXPECT_EQ(Spiller().CGSpilled(), 1);
  EXPECT_EQ(SpillBank(1, 1)->Name, "Brass section l");
  EXPECT_EQ(SpillBank(1, 1)->SubName, "CG 2");
  // Members in the order of their numbers.
  EXPECT_EQ(SpillIDs(1, 1), (std::vector<uint16_t>{0x104, 0x106, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Spill, AControlGroupSpillListsNoBussLegAndAMissingGroupSpillsNothing) {
  tChannel* aux = TheConsole->FindChannelID(0x0500);
  ASSERT_NE(aux, nullptr);
  JoinGroup(0, {Input(2), aux});
  // A buss leg of the group's members is never spilled.
  if (tGroup* legs = tConsole::FindGroup(cgBussLegs); legs && legs->Count() > 0)
    ControlGroupTable[0]->GroupMembers.Items.push_back(dynamic_cast<tFaderModule*>(legs->Channel(0)->FaderModule));
  Spiller().SpillCG(0);
  ASSERT_EQ(Spiller().SpilledChannels().size(), 2u);
  EXPECT_EQ(Spiller().SpilledChannels()[0], Input(2));
  EXPECT_EQ(Spiller().SpilledChannels()[1], aux);
  Spiller().ClearSpill();
  ASSERT_EQ(ControlGroupTable[35], nullptr);
  for (int n : {35, -1, 36}) {
    Spiller().SpillCG(n);
    EXPECT_FALSE(Spiller().SpillActive()) << n;
  }
  // An empty group changes nothing.
  Spiller().SpillCG(2);
  EXPECT_FALSE(Spiller().SpillActive());
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, 1);
}

TEST_F(Spill, EndingASpillGivesEachBayTheLayerItShowedBeforeAnySpill) {
  FillSet(1, 4);
  FillSet(2, 30);
  IniSettings.SpillDirection = 0;
  ConsoleLayout.Section(2).CurrentLayer = 2;
  Run(1910, 220, 2, 1);
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, kSpillLayer);
  EXPECT_EQ(ConsoleLayout.Section(2).CurrentLayer, 2) << "a bay with no channel keeps its layer";
  // Set 3 while set 2 is spilled: the layers come back first, then the new
  // spill saves them again.
  Run(1910, 220, 3, 1);
  EXPECT_EQ(Spiller().SetSpilled(), 2);
  EXPECT_EQ(ConsoleLayout.Section(2).CurrentLayer, kSpillLayer);
  // A re-spill of the same set keeps the saved layers.
  Run(1910, 220, 3, 1);
  EXPECT_EQ(Spiller().SavedLayer(1), 1);
  EXPECT_EQ(Spiller().SavedLayer(2), 2);
  // The operator takes the right bay off the spill layer.
  ConsoleLayout.Section(2).CurrentLayer = 0;
  Run(1910, 220, 0, 1);  // index 0 ends the spilled set
  EXPECT_FALSE(Spiller().SpillActive());
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, 1);
  EXPECT_EQ(ConsoleLayout.Section(2).CurrentLayer, 0);
  // The spill banks keep their channels.
  EXPECT_EQ(SpillIDs(1, 1), Inputs(1, 12));
  // The bay shows its old layer's bank again.
  EXPECT_EQ(ChannelBanks->CurrentBank(1),
            ChannelBanks->Bank(ConsoleLayout.Section(1).BankSlots[1][ConsoleLayout.Section(1).CurrentRows[1] - 1]));
}

TEST_F(Spill, EachBayShowsABankAfterTheSpillTheUntouchedOneItsOwn) {
  for (int s = 1; s <= 2; ++s) bays[s]->SwitchBank(s, 1);
  TSurfaceLayerForm* rightBank = bays[2]->ActiveBankForm;
  ASSERT_NE(rightBank, nullptr);
  FillSet(0, 5);
  Run(1910, 220, 1, 1);
  EXPECT_EQ(bays[1]->ActiveBankForm, bays[1]->BankForms[kSpillLayer][1]);
  ASSERT_NE(bays[1]->ActiveBankForm, nullptr);
  EXPECT_TRUE(bays[1]->ActiveBankForm->Visible());
  EXPECT_EQ(bays[2]->ActiveBankForm, rightBank);
  EXPECT_TRUE(rightBank->Visible()) << "the bay that got no channel still shows its bank";
}

TEST_F(Spill, TheLayerKeyOnTheSpillLayerEndsTheSpill) {
  FillSet(0, 5);
  Run(1910, 220, 1, 1);
  ASSERT_EQ(ConsoleLayout.Section(1).CurrentLayer, kSpillLayer);
  bays[1]->SwitchLayer(-1);
  EXPECT_FALSE(Spiller().SpillActive());
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, 1);
}

TEST_F(Spill, ARespillKeepsStripScreensOfTheSameKindAndRebindsThem) {
  FillSet(0, 14);
  Run(1910, 220, 1, 1);
  tChannelBankRec* bank = SpillBank(1, 1);
  ASSERT_NE(bank, nullptr);
  ASSERT_EQ(ChannelBanks->CurrentBank(1), bank);
  std::vector<TChannelForm*> before(bank->ChannelForms.begin(), bank->ChannelForms.end());
  for (TChannelForm* f : before) ASSERT_NE(f, nullptr);
  // Set 2: inputs 3 to 14 and an aux. Strip 12 changes kind.
  for (int i = 1; i <= 14; ++i) Input(i)->DataRec.ChannelSets = i >= 4 ? 2u : 0u;
  tChannel* aux = TheConsole->FindChannelID(0x0500);
  aux->DataRec.ChannelSets = 2u;
  Run(1910, 220, 2, 1);
  ASSERT_EQ(SpillBank(1, 1), bank);
  EXPECT_EQ(bank->ChannelIDs[0], 0x103);
  EXPECT_EQ(bank->ChannelIDs[11], 0x500);
  for (int s = 0; s < 11; ++s) {
    EXPECT_EQ(bank->ChannelForms[size_t(s)], before[size_t(s)]) << "strip " << s + 1 << " kept";
    EXPECT_EQ(bank->ChannelForms[size_t(s)]->Channel, Input(s + 4));
  }
  ASSERT_NE(bank->ChannelForms[11], nullptr);
  EXPECT_NE(bank->ChannelForms[11], before[11]) << "another kind of strip is built anew";
  EXPECT_EQ(bank->ChannelForms[11]->Channel, aux);
}

// The "Spill," macro as the Set Spill panel makes it: fired from its smart
// key it spills the set, fired again it ends the spill; recalled as a
// command from a peer it changes no spill (the peer's own spill command
// arrives by itself).
TEST_F(Spill, TheSpillMacroOfASetSpillsItFromItsSmartKey) {
  RegisterMacroCommands();
  ExtControlStore.Macros.Clear();
  FillSet(2, 14);
  IniSettings.SpillDirection = 0;
  CommandList->Execute(cmdMacros, subNewMacro, 0, 0, true);
  const tMacroCommandRec step = tMacroCommandRec::Registry(mgLayout, 1910, 220, 3, -1);
  CommandList->Execute(cmdMacroEditor, subInsertMacroCommand, 0, tCommandValue::OfText(step.Bytes), true);
  CommandList->Execute(cmdMacros, subAssignMacro, 0, 3 * 256 + 4, true);
  ExtControlStore.Macros.FireButton(3, 4);
  EXPECT_EQ(Spiller().SetSpilled(), 2);
  EXPECT_EQ(SpillIDs(1, 1), Inputs(1, 12));
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, kSpillLayer);
  // Its key on the macro surface: the fifth smart key of bank 1.
  ProcessSurfaceMessage(MacroSurface, std::string{'5', 18, 1});
  ProcessSurfaceMessage(MacroSurface, std::string{'5', 18, 0});
  EXPECT_FALSE(Spiller().SpillActive());
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, 1);
  CommandList->Execute(cmdMacros, subRecallMacro, 0, 0, false);
  EXPECT_FALSE(Spiller().SpillActive());
  ExtControlStore.Macros.Clear();
}

TEST_F(Spill, SpillSetCommandRules) {
  FillSet(1, 3);
  FillSet(2, 3);
  struct tCase {
    const char* What;
    int32_t Index, Value;
    int Spilled;  // afterwards
    bool Sent;
  };
  const tCase cases[] = {
      {"spill set 2", 2, 1, 1, true},
      {"toggle set 3 while set 2 is spilled: set 3 spills", 3, -1, 2, true},
      {"toggle set 3 again ends it", 3, -1, -1, true},
      {"spill set 2", 2, 1, 1, true},
      {"index 0 with 1 ends the spilled set", 0, 1, -1, true},
      {"a set beyond the shown ones", 25, 1, -1, false},
      {"a negative index with a spill value", -1, 1, -1, false},
      {"an empty set spills nothing", 10, 1, -1, true},
  };
  for (const tCase& c : cases) {
    panels.clear();
    Run(1910, 220, c.Index, c.Value);
    EXPECT_EQ(Spiller().SetSpilled(), c.Spilled) << c.What;
    EXPECT_EQ(!panels.empty(), c.Sent) << c.What;
  }
  // A peer's change is not passed on; the toggle is sent resolved.
  panels.clear();
  Run(1910, 220, 2, -1, false);
  EXPECT_EQ(Spiller().SetSpilled(), 1);
  EXPECT_TRUE(panels.empty());
  Run(1910, 220, 2, -1, true);
  EXPECT_EQ(panels, (std::vector<tPanelSent>{{1910, 220, 2, 0}}));
}

TEST_F(Spill, ASetSpillEndsASpilledControlGroupWithoutPassingThatOn) {
  JoinGroup(0, {Input(3)});
  FillSet(0, 2);
  Run(1920, 0, 1, 1);
  ASSERT_EQ(Spiller().CGSpilled(), 0);
  commands.clear();
  Run(1910, 220, 1, 1);
  EXPECT_EQ(Spiller().CGSpilled(), -1);
  EXPECT_EQ(Spiller().SetSpilled(), 0);
  EXPECT_TRUE(commands.empty()) << "the group's end is this console's own step";
  EXPECT_EQ(SpillIDs(1, 1), Inputs(1, 2));
}

TEST_F(Spill, SetNamesAreCutTo15AndOnlyShownSetsAreNamed) {
  Run(1910, 200, 3, 0);  // an integer value: the text is empty
  CommandList->Execute(1910, 200, 4, tCommandValue::OfText("Twenty characters!!!"), true);
  EXPECT_EQ(ChannelSetNames[4].Name, "Twenty characte");
  EXPECT_EQ(texts.back(), "1910/200:4:Twenty characte");
  texts.clear();
  for (int set : {24, 31, -1}) {
    CommandList->Execute(1910, 200, set, tCommandValue::OfText("x"), true);
    if (set >= 0) {
      EXPECT_EQ(ChannelSetNames[size_t(set)].Name, "Set " + std::to_string(set + 1));
    }
  }
  EXPECT_TRUE(texts.empty());
  CommandList->Execute(1910, 200, 0, tCommandValue::OfText("From a peer"), false);
  EXPECT_EQ(ChannelSetNames[0].Name, "From a peer");
  EXPECT_TRUE(texts.empty());
}

TEST_F(Spill, TheFreeSetSearchLooksAtTheShownSetsOnly) {
  EXPECT_EQ(FindFreeChannelSet(), 0);
  for (int n = 0; n < kChannelSetCount; ++n) Input(n + 1)->DataRec.ChannelSets |= 1u << n;
  EXPECT_EQ(FindFreeChannelSet(), -1) << "sets 25 to 32 are never offered";
  // A member of another kind counts too; a set emptied becomes free.
  Input(6)->DataRec.ChannelSets = 0;
  EXPECT_EQ(FindFreeChannelSet(), 5);
  TheConsole->FindChannelID(0x0500)->DataRec.ChannelSets = 1u << 5;
  EXPECT_EQ(FindFreeChannelSet(), -1);
}

TEST_F(Spill, MembershipIsWrittenToTheChannelSetControllersAsBitPatterns) {
  struct tCase {
    uint32_t Sets;
  };
  // Band 0 patterns below 0x800000 read as denormals; they must come back
  // unchanged.
  const tCase cases[] = {{0x00000001u}, {0x00800000u}, {0xFFFFFFFFu}, {0x80000001u}, {0x7FC00000u}};
  tChannel* ch = Input(9);
  auto* fader = dynamic_cast<tFaderModule*>(ch->FaderModule);
  ASSERT_TRUE(fader && fader->ChannelSetsControl[0] && fader->ChannelSetsControl[1]);
  for (const tCase& c : cases) {
    ch->DataRec.ChannelSets = c.Sets;
    SendChannelSetsControllers(ch);
    ch->DataRec.ChannelSets = 0;
    ProcessQueuedInputs();
    EXPECT_EQ(uint32_t(FloatBits(fader->ChannelSetsControl[0]->OutputValue)), c.Sets & 0xFFFFFF) << std::hex << c.Sets;
    EXPECT_EQ(uint32_t(FloatBits(fader->ChannelSetsControl[1]->OutputValue)), c.Sets >> 24) << std::hex << c.Sets;
    EXPECT_EQ(ch->DataRec.ChannelSets, c.Sets) << "the module writes the membership back";
  }
}

TEST_F(Spill, AddingAControlGroupGivesEveryMemberTheSet) {
  JoinGroup(1, {Input(2), Input(4)});
  Input(4)->DataRec.ChannelSets = 1u << 7;
  AddControlGroupToChannelSet(7, 1);
  ProcessQueuedInputs();
  EXPECT_EQ(Input(2)->DataRec.ChannelSets, 1u << 7);
  EXPECT_EQ(Input(4)->DataRec.ChannelSets, 1u << 7);
  AddControlGroupToChannelSet(30, 1);
  ProcessQueuedInputs();
  EXPECT_EQ(Input(2)->DataRec.ChannelSets, (1u << 7) | (1u << 30));
  // An index beyond the control groups changes nothing.
  AddControlGroupToChannelSet(8, 3);
  ProcessQueuedInputs();
  EXPECT_EQ(Input(2)->DataRec.ChannelSets, (1u << 7) | (1u << 30));
}

// The main form's service of changed controllers: a change of the spilled
// group's members lays the spill out again.
TEST_F(Spill, AMembershipChangeOfTheSpilledGroupSpillsItAgain) {
  TMasterForm master(std::vector<std::string>{"x"});
  auto service = [&] {
    ProcessQueuedInputs();
    for (int i = 0; i < 1000 && master.ServiceChangedControllers(); ++i) {
    }
  };
  tControlGroup* g = ControlGroupTable[1];
  g->Join(dynamic_cast<tFaderModule*>(Input(4)->FaderModule));
  service();
  Run(1920, 0, 2, 1);
  ASSERT_EQ(SpillIDs(1, 1), Inputs(4, 1));
  commands.clear();
  g->Join(dynamic_cast<tFaderModule*>(Input(2)->FaderModule));
  service();
  EXPECT_EQ(Spiller().CGSpilled(), 1);
  EXPECT_EQ(SpillIDs(1, 1), (std::vector<uint16_t>{0x101, 0x103, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(commands.empty()) << "each console spills again from its own change";
  // A group that is not spilled changes no spill.
  ControlGroupTable[0]->Join(dynamic_cast<tFaderModule*>(Input(9)->FaderModule));
  service();
  EXPECT_EQ(SpillIDs(1, 1), (std::vector<uint16_t>{0x101, 0x103, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
