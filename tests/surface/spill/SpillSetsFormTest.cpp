// The Set Spill panel: opened and closed by its command, the spill key of
// a set column spills and ends the set, a channel-type row folds its
// channels out, a member cell toggles the membership through the
// channel-set controllers, "Add from CG" adds a control group's members, a
// clear cell ends a spilled set before it empties it, and what others
// change shows after the panel's check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/FaderModule.h"
#include "screens/strips/StripScreens.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "extcontrol/macros/MacroCommands.h"
#include "extcontrol/model/ExtControlStore.h"
#include "ui/kit/LCDbuttons.h"
#include "surface/banks/Spiller.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/spill/ChannelSets.h"
#include "surface/spill/SpillSetsForm.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace {

class SpillSetsPanel : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    EnsureCommandList();
    InstallStripScreens();
    InstallSurfaceForms();
    RegisterChannelSetCommands();
    InitChannelSetNames();
    TSpillSetsForm::UnfoldedTypes = 0;
    tConsoleRec rec;
    rec.nInputs[0] = 16;
    rec.nAuxes[0] = 4;
    rec.nControlGroups = 2;
    Build(rec);
    TheConsole->CreateModules();
    ScreenForms[0] = &main;
    main.SetBounds(0, 0, 1024, 768);
    for (int s = 1; s <= 2; ++s) {
      bays[s] = new tSurfaceForm(&main, s);
      ScreenForms[size_t(s)] = bays[s];
      bays[s]->InitialAssignment();
    }
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      panels.push_back(std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + "," +
                       std::to_string(value));
    };
    CommandList->Execute(1720, 0, 0, 1, true);
    ASSERT_NE(SpillSetsForm, nullptr);
  }
  void TearDown() override {
    delete SpillSetsForm;
    Spiller().ClearSpill();
    Spiller() = tSpiller();
    for (int s = 1; s <= 2; ++s) {
      delete bays[s];
      ScreenForms[size_t(s)] = nullptr;
    }
    ScreenForms[0] = nullptr;
    NetworkLayerHooks = {};
    TSpillSetsForm::UnfoldedTypes = 0;
    InitChannelSetNames();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 + n - 1)); }
  // A press on a heading cell of a set, or on a cell of the list grid.
  void PressHeading(int Set, int Row) {
    TSpillSetsForm* f = SpillSetsForm;
    const gfx::TRect r = f->HeadingGrid->CellRect(f->ColumnOfSet(Set) - 1, Row);
    f->HeadingGrid->MouseDown(ui::TMouseButton::mbLeft, {}, r.Left + 3, r.Top + 3);
  }
  void PressList(int Col, int Row) {
    TSpillSetsForm* f = SpillSetsForm;
    const gfx::TRect r = f->Grid->CellRect(Col, Row);
    f->GridTouched(r.Left + 3, r.Top + 3);
  }
  // The list row of a channel (or of a type heading).
  int RowOf(const tChannel* Channel, uint8_t Type = 0) {
    const auto& e = SpillSetsForm->Entries();
    for (size_t i = 0; i < e.size(); ++i)
      if (Channel ? e[i].Channel == Channel : (!e[i].Channel && e[i].ChannelType == Type))
        return int(i) + SpillSetsForm->Grid->FixedRows;
    return -1;
  }

  ui::TForm main{nullptr};
  tSurfaceForm* bays[3] = {};
  std::vector<std::string> panels;
};

TEST_F(SpillSetsPanel, TheCommandOpensClosesAndTogglesThePanelAndTellsThePeers) {
  EXPECT_EQ(panels, (std::vector<std::string>{"1720/0:0,1"}));
  EXPECT_EQ(SpillSetsForm->Title(), "Set Spill");
  CommandList->Execute(1720, 0, 0, 1, false);  // open again: the same panel
  TSpillSetsForm* first = SpillSetsForm;
  EXPECT_EQ(SpillSetsForm, first);
  SpillSetsPanelCommand(0);
  EXPECT_EQ(SpillSetsForm, nullptr);
  sys::ProcessMessages();
  SpillSetsPanelCommand(-1);
  ASSERT_NE(SpillSetsForm, nullptr);
  SpillSetsPanelCommand(-1);
  EXPECT_EQ(SpillSetsForm, nullptr);
  sys::ProcessMessages();
  SpillSetsPanelCommand(1);
  ASSERT_NE(SpillSetsForm, nullptr);
  EXPECT_EQ(panels.size(), 1u) << "only the local change is passed on";
}

TEST_F(SpillSetsPanel, TheSpillKeyOfASetSpillsItAndEndsIt) {
  for (int i = 1; i <= 3; ++i) Input(i)->DataRec.ChannelSets = 1u << 4;
  SpillSetsForm->GetValues();
  EXPECT_EQ(SpillSetsForm->SetCounts[4], 3);
  PressHeading(4, 1);
  EXPECT_EQ(Spiller().SetSpilled(), 4);
  EXPECT_EQ(SpillSetsForm->CurrentSpillSet, 4);
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, kSpillLayer);
  EXPECT_EQ(panels.back(), "1910/220:5,1");
  PressHeading(4, 1);
  EXPECT_EQ(Spiller().SetSpilled(), -1);
  EXPECT_EQ(SpillSetsForm->CurrentSpillSet, -1);
  EXPECT_EQ(panels.back(), "1910/220:5,0");
  // An empty set spills nothing and marks nothing.
  PressHeading(9, 1);
  EXPECT_EQ(Spiller().SetSpilled(), -1);
  EXPECT_EQ(SpillSetsForm->CurrentSpillSet, -1);
}

TEST_F(SpillSetsPanel, ATypeRowFoldsAndAMemberCellTogglesTheMembership) {
  // Folded: one heading row per type that has channels.
  std::vector<uint8_t> types;
  for (const auto& e : SpillSetsForm->Entries()) {
    EXPECT_EQ(e.Channel, nullptr);
    types.push_back(e.ChannelType);
  }
  EXPECT_EQ(types, (std::vector<uint8_t>{1, 5, 10, 12}));
  PressList(0, RowOf(nullptr, cgInputs1));
  ASSERT_EQ(SpillSetsForm->Entries().size(), 4u + 16u);
  const int row = RowOf(Input(5));
  ASSERT_GT(row, 0);
  const int col = SpillSetsForm->ColumnOfSet(2);
  PressList(col, row);
  ProcessQueuedInputs();
  EXPECT_EQ(Input(5)->DataRec.ChannelSets, 1u << 2);
  auto* fader = dynamic_cast<tFaderModule*>(Input(5)->FaderModule);
  EXPECT_EQ(uint32_t(FloatBits(fader->ChannelSetsControl[0]->OutputValue)), 1u << 2);
  SpillSetsForm->CheckRefresh();
  EXPECT_EQ(SpillSetsForm->SetCounts[2], 1);
  PressList(col, row);
  ProcessQueuedInputs();
  EXPECT_EQ(Input(5)->DataRec.ChannelSets, 0u);
  // Folding again leaves the headings.
  PressList(0, RowOf(nullptr, cgInputs1));
  EXPECT_EQ(SpillSetsForm->Entries().size(), 4u);
}

TEST_F(SpillSetsPanel, ANameEditedInItsCellGoesThroughTheNameCommand) {
  std::vector<std::string> texts;
  NetworkLayerHooks.SendCommandString = [&](uint16_t id, uint16_t sub, int32_t index, const std::string& text) {
    texts.push_back(std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + ":" + text);
  };
  PressHeading(6, 0);
  EXPECT_EQ(SpillSetsForm->EditedSet, 6);
  tKXLabel32* label = SpillSetsForm->NameEditor;
  ASSERT_TRUE(label->Visible());
  ASSERT_NE(label->Editor, nullptr);
  EXPECT_EQ(label->Editor->Text(), "Set 7");
  label->Editor->SetText("Keyboards and more");
  label->Editor->Modified = true;
  label->Editor->OnExit(label->Editor);
  EXPECT_EQ(ChannelSetNames[6].Name, "Keyboards and m");
  EXPECT_EQ(texts, (std::vector<std::string>{"1910/200:6:Keyboards and m"}));
  EXPECT_EQ(SpillSetsForm->EditedSet, -1);
  EXPECT_FALSE(label->Visible());
  // Left without a change: nothing is sent.
  PressHeading(2, 0);
  ASSERT_NE(label->Editor, nullptr);
  label->Editor->OnExit(label->Editor);
  EXPECT_EQ(texts.size(), 1u);
  EXPECT_EQ(SpillSetsForm->EditedSet, -1);
  EXPECT_FALSE(label->Visible());
  EXPECT_EQ(ChannelSetNames[2].Name, "Set 3");
}

TEST_F(SpillSetsPanel, TheSetColumnsScrollWithinTheShownSets) {
  TSpillSetsForm* f = SpillSetsForm;
  struct tCase {
    int To, First;
  };
  const tCase cases[] = {{3, 3}, {100, kChannelSetCount - TSpillSetsForm::kVisibleSets}, {-5, 0}};
  for (const tCase& c : cases) {
    f->ScrollSets(c.To);
    EXPECT_EQ(f->FirstSet(), c.First) << c.To;
    EXPECT_EQ(f->SetOfColumn(TSpillSetsForm::kFixedCols), c.First);
    EXPECT_EQ(f->Grid->Cells(TSpillSetsForm::kFixedCols, 0), "clear " + std::to_string(c.First + 1));
    EXPECT_EQ(f->ColumnOfSet(c.First + TSpillSetsForm::kVisibleSets), -1) << "scrolled out of view";
  }
  // A set scrolled into view takes touches in its column.
  for (int i = 1; i <= 2; ++i) Input(i)->DataRec.ChannelSets = 1u << 23;
  f->ScrollSets(100);
  PressHeading(23, 1);
  EXPECT_EQ(Spiller().SetSpilled(), 23);
  // The scroll key sends both scrollers to their ends, then back.
  f->ScrollSets(0);
  f->ScrollBothButton->Touch(0, 0);
  f->ScrollBothButton->Release();
  EXPECT_EQ(f->FirstSet(), kChannelSetCount - TSpillSetsForm::kVisibleSets);
  f->ScrollBothButton->Touch(0, 0);
  f->ScrollBothButton->Release();
  EXPECT_EQ(f->FirstSet(), 0);
}

TEST_F(SpillSetsPanel, WhatOthersChangeShowsAfterTheCheck) {
  SpillSetsForm->CheckRefresh();
  EXPECT_EQ(SpillSetsForm->SetCounts[7], 0);
  // A peer's membership and a name from a command.
  Input(3)->DataRec.ChannelSets = 1u << 7;
  CommandList->Execute(1910, 200, 7, tCommandValue::OfText("Vocals"), false);
  SpillSetsForm->CheckRefresh();
  EXPECT_EQ(SpillSetsForm->SetCounts[7], 1);
  EXPECT_EQ(SpillSetsForm->HeadingGrid->Cells(0, 0), "");  // names are drawn, not kept in cells
  EXPECT_EQ(ChannelSetNames[7].Name, "Vocals");
}

TEST_F(SpillSetsPanel, AddFromCGPutsTheGroupsMembersInTheSet) {
  ControlGroupTable[1]->GroupMembers.Items.push_back(dynamic_cast<tFaderModule*>(Input(2)->FaderModule));
  ControlGroupTable[1]->GroupMembers.Items.push_back(dynamic_cast<tFaderModule*>(Input(9)->FaderModule));
  PressHeading(3, 2);
  ASSERT_TRUE(SpillSetsForm->CGButtonListFrame->Visible());
  EXPECT_EQ(SpillSetsForm->CurrentSetFromCG, 3);
  ASSERT_EQ(SpillSetsForm->CGButtonListFrame->SelectList.size(), 2u);
  // The second group.
  SpillSetsForm->CGButtonListFrame->SelectButtonChange(SpillSetsForm->CGButtonListFrame->SelectButtons[1]);
  ProcessQueuedInputs();
  EXPECT_FALSE(SpillSetsForm->CGButtonListFrame->Visible());
  EXPECT_EQ(Input(2)->DataRec.ChannelSets, 1u << 3);
  EXPECT_EQ(Input(9)->DataRec.ChannelSets, 1u << 3);
  EXPECT_EQ(Input(1)->DataRec.ChannelSets, 0u);
}

TEST_F(SpillSetsPanel, ClearingTheSpilledSetEndsTheSpillFirst) {
  for (int i : {1, 4, 6}) Input(i)->DataRec.ChannelSets = 1u << 1 | 1u << 2;
  CommandList->Execute(1910, 220, 2, 1, true);
  ASSERT_EQ(Spiller().SetSpilled(), 1);
  PressList(SpillSetsForm->ColumnOfSet(1), 0);
  ASSERT_NE(SpillSetsForm->ClearSetConfirmForm, nullptr);
  ASSERT_EQ(SpillSetsForm->ClearSetConfirmForm->MessageLines(), (std::vector<std::string>{"Clear set 2?"}));
  SpillSetsForm->ClearSetConfirmForm->ButtonChange(SpillSetsForm->ClearSetConfirmForm->YesButton);
  ProcessQueuedInputs();
  EXPECT_EQ(Spiller().SetSpilled(), -1);
  EXPECT_EQ(ConsoleLayout.Section(1).CurrentLayer, 0);
  for (int i : {1, 4, 6}) EXPECT_EQ(Input(i)->DataRec.ChannelSets, 1u << 2) << i;
  // A "No" keeps the members.
  PressList(SpillSetsForm->ColumnOfSet(2), 0);
  ASSERT_NE(SpillSetsForm->ClearSetConfirmForm, nullptr);
  SpillSetsForm->ClearSetConfirmForm->ButtonChange(SpillSetsForm->ClearSetConfirmForm->NoButton);
  ProcessQueuedInputs();
  EXPECT_EQ(Input(4)->DataRec.ChannelSets, 1u << 2);
}

// A set's smart key, as the "Assign Macro:" cell gives it: the first key
// makes the set's "Spill," macro, another key moves it, its own key gives
// the key up; the key then spills the set.
TEST_F(SpillSetsPanel, AssignMacroGivesTheSetASpillMacroOnASmartKey) {
  RegisterMacroCommands();
  ExtControlStore.Macros.Clear();
  CommandList->Execute(cmdMacros, subNewMacro, 0, 0, true);  // another macro first
  ChannelSetNames[3].Name = "Brass";
  Input(4)->DataRec.ChannelSets = 1u << 3;
  PressHeading(3, 3);
  ASSERT_TRUE(SpillSetsForm->MacroPanel->Visible());
  EXPECT_EQ(SpillSetsForm->CurrentMacroSet, 3);
  auto press = [](int Key) {
    SpillSetsForm->SmartKeys[size_t(Key)]->Touch(2, 2);
    SpillSetsForm->SmartKeys[size_t(Key)]->Release();
  };
  SpillSetsForm->SelectSmartKeyBank(1);
  press(4);
  tMacrosList& list = ExtControlStore.Macros;
  ASSERT_EQ(list.Count(), 2);
  const tMacroRec& m = *list.Macro(1);
  EXPECT_EQ(m.Name(), "Spill,Brass");
  EXPECT_EQ(m.Colour, int32_t(gfx::RedOf(LCDColours[6]) | gfx::GreenOf(LCDColours[6]) << 8 |
                              gfx::BlueOf(LCDColours[6]) << 16));
  ASSERT_EQ(m.CommandList.Count(), 1);
  EXPECT_EQ(m.CommandList.Item(0).Bytes, tMacroCommandRec::Registry(202, 1910, 220, 4, -1).Bytes);
  EXPECT_EQ(m.AssignedType, 3);
  EXPECT_EQ(m.AssignedIndex, 14);
  EXPECT_EQ(SpillSetsForm->SetMacros[3], 1);
  EXPECT_EQ(SpillSetsForm->SmartKeys[4]->Caption(), "Spill,Brass");
  EXPECT_EQ(tMacrosList::GetAssignedString(m), "M2-5 on");
  // Another key moves the same macro.
  press(0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Macro(1)->AssignedIndex, 10);
  // The key spills the set, as the smart key of the surface does.
  list.FireButton(3, 10);
  EXPECT_EQ(Spiller().SetSpilled(), 3);
  // The set's own key gives the key up.
  press(0);
  EXPECT_EQ(list.Macro(1)->AssignedType, 0);
  // A scroll of the sets closes the macro panel.
  SpillSetsForm->ScrollSets(1);
  EXPECT_FALSE(SpillSetsForm->MacroPanel->Visible());
  ExtControlStore.Macros.Clear();
}

TEST_F(SpillSetsPanel, ThePanelAsTheOperatorSeesIt) {
  ChannelSetNames[0].Name = "Drums";
  ChannelSetNames[1].Name = "Vocals long nam";
  for (int i = 1; i <= 5; ++i) Input(i)->DataRec.ChannelSets = 1u;
  Input(7)->DataRec.ChannelSets = 2u;
  Input(8)->DataRec.ChannelSets = 3u;
  TheConsole->FindChannelID(0x0500)->DataRec.ChannelSets = 1u << 5;
  Input(2)->DataRec.Title = "Snare";
  TSpillSetsForm::UnfoldedTypes = 1u << cgInputs1;
  CommandList->Execute(1910, 220, 1, 1, true);
  SpillSetsForm->GetValues();
  main.PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(SpillSetsForm->Width(), SpillSetsForm->Height());
  shot.CopyPixels(0, 0, SpillSetsForm->BoundsRect(), main.Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/spill/reference", "set_spill_panel"));

  // Set 1's macro panel, its spill macro on the second smart key of bank 1
  // beside another macro.
  RegisterMacroCommands();
  ExtControlStore.Macros.Clear();
  CommandList->Execute(cmdMacros, subNewMacro, 0, 0, true);
  CommandList->Execute(cmdMacros, subAssignMacro, 0, 3 * 256 + 6, true);
  PressHeading(0, 3);
  SpillSetsForm->SmartKeys[1]->Touch(2, 2);
  SpillSetsForm->SmartKeys[1]->Release();
  main.PaintAll();
  shot.CopyPixels(0, 0, SpillSetsForm->BoundsRect(), main.Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/surface/spill/reference", "set_spill_macro_panel"));
  ExtControlStore.Macros.Clear();
}

}  // namespace
