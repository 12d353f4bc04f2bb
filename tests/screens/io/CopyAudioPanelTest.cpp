// The copy-audio panel over a built console: opened and closed by 2010/0,
// racks folded out into their sockets by a touch on their names, copies
// switched in edit mode and the listen source chosen, listen safe
// switched, and one output rack's copies moved or copied to another.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "console/ConfirmForms.h"
#include "screens/io/CopyAudio.h"
#include "screens/io/CopyAudioPanel.h"
#include "screens/io/model/IOStore.h"
#include "support/ConsoleFixture.h"
#include "CopyAudioWorld.h"
#include "support/ReferenceImage.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"

namespace {

// Rack groups: 29 for the inputs, 80 and 81 for the outputs. The tests make a socket's ID as group
// << 8 | index, so input 2 of the first rack is 29 << 8 | 2 = 7426 and output 4 of kRack2Out is 80
// << 8 | 4 = 20484.
constexpr int kRack1In = 28 + 1, kRack2Out = 78 + 2, kRack3Out = 78 + 3;

// Opens the panel through its command and drives it by grid row and column or by pixel. RowOf and
// ColOf look up the entries as they are now, so a position must be taken after the racks are
// folded out: each fold shifts the entries behind it.
class CopyAudioPanel : public CopyAudioWorld {
protected:
  void SetUp() override {
    CopyAudioWorld::SetUp();
    CommandList->Execute(2010, 0, 0, 1, true);
    form = CopyAudioForm;
  }
  // A test may already have closed the panel, which leaves CopyAudioForm null, so the close
  // command is sent only while it is set. Closing does not free the form; the pointer kept in form
  // does that, before the world it works on is torn down.
  void TearDown() override {
    if (CopyAudioForm) CommandList->Execute(2010, 0, 0, 0, true);
    delete form;
    CopyAudioWorld::TearDown();
  }
  // The grid row of an input entry, the grid column of an output entry.
  int RowOf(int group, int socket) const {
    // Row 0 is the header, so entry i sits in row i + 1. A rack's own entry has socket -1. The
    // result is -1 when the entry is not listed, as for a socket whose rack is folded in.
    const auto& in = form->Inputs();
    for (size_t i = 0; i < in.size(); ++i)
      if (in[i].Group == group && in[i].Socket == socket) return int(i) + 1;
    return -1;
  }
  // LeftColumn counts the outputs scrolled off to the left, and the fixed columns come before the
  // first one shown: with LeftColumn 2, entry 5 is in column 3 + kFixedColumns.
  int ColOf(int group, int socket) const {
    const auto& out = form->Outputs();
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i].Group == group && out[i].Socket == socket)
        return int(i) - form->LeftColumn + TCopyAudioForm::kFixedColumns;
    return -1;
  }
  // A key set as a touch leaves it, its handler told.
  static void Press(tKXButton32* key, int value) {
    key->SetValue(value);
    if (key->OnChange) key->OnChange(key);
  }
  // A cell's middle in form coordinates.
  int CellX(int col) const {
    // Column widths can differ, so those to the left are added up one by one.
    int x = form->Grid->Left();
    for (int c = 0; c < col; ++c) x += form->Grid->ColWidths(c);
    return x + form->Grid->ColWidths(col) / 2;
  }
  // Counts from the top row shown, just under the header: with TopRow 1, row 3 has its middle two
  // and a half row heights below the header.
  int CellY(int row) const {
    return form->Grid->Top() + TCopyAudioForm::kHeaderHeight + (row - form->Grid->TopRow()) * TCopyAudioForm::kRowHeight +
           TCopyAudioForm::kRowHeight / 2;
  }
  // Folds a rack out by a touch on its name (row or column).
  void FoldOutInputs(int group) { form->SelectRow(0, RowOf(group, -1)); }
  // Like FoldOutInputs this is a toggle: a second call on an open rack folds it in again.
  void FoldOutOutputs(int group) { form->SelectHeader(ColOf(group, -1)); }
  TCopyAudioForm* form = nullptr;
};

TEST_F(CopyAudioPanel, OpensWithOneRowPerRackAndFoldsOutItsSockets) {
  ASSERT_NE(form, nullptr);
  const int racks = int(form->Inputs().size());
  ASSERT_GE(racks, 4) << "the new console's racks";
  for (const auto& e : form->Inputs()) EXPECT_TRUE(e.Rack());
  EXPECT_EQ(form->Grid->Cells(0, 0), "INPUTS");
  FoldOutInputs(kRack1In);
  const int sockets = tConsole::FindGroup(kRack1In)->Count();
  EXPECT_EQ(int(form->Inputs().size()), racks + sockets) << "every socket of the rack with a card";
  EXPECT_EQ(RowOf(kRack1In, kRack1In << 8 | 0), RowOf(kRack1In, -1) + 1) << "under its rack";
  FoldOutInputs(kRack1In);
  EXPECT_EQ(int(form->Inputs().size()), racks) << "folded in again";
  FoldOutOutputs(kRack2Out);
  EXPECT_EQ(ColOf(kRack2Out, kRack2Out << 8 | 0), ColOf(kRack2Out, -1) + 1);
  // 2010/0: 2 brings it to the front or closes it, -1 toggles.
  CommandList->Execute(2010, 0, 0, -1, true);
  // The panel was open, so the toggle closed it.
  EXPECT_EQ(CopyAudioForm, nullptr);
  EXPECT_TRUE(sent.empty()) << "folding is no copy command";
}

TEST_F(CopyAudioPanel, EditModeSwitchesCopiesAndTheListenSourceAndOnlyThere) {
  FoldOutInputs(kRack1In);
  FoldOutOutputs(kRack2Out);
  FoldOutOutputs(kRack3Out);
  const int in = kRack1In << 8 | 2, out1 = kRack2Out << 8 | 4, out2 = kRack3Out << 8 | 4;
  // Folding out output racks adds columns only, so this row holds for the whole test.
  const int row = RowOf(kRack1In, in);
  form->SelectRow(ColOf(kRack2Out, out1), row);
  EXPECT_EQ(CopiedToBy(out1), 0) << "scroll mode switches nothing";
  Press(form->EditButton, 1);
  EXPECT_EQ(form->Action, TCopyAudioForm::kEdit);
  EXPECT_EQ(form->ScrollButton->Value(), 0);
  form->SelectRow(ColOf(kRack2Out, out1), row);
  EXPECT_EQ(CopyTo(in), out1);
  EXPECT_EQ(TCopyAudioForm::CopyState(out1, in), 1);
  form->SelectRow(ColOf(kRack3Out, out2), row);
  EXPECT_EQ(TCopyAudioForm::CopyState(out2, in), 2) << "a secondary copy";
  // With this flag on, a touch on an existing copy makes it the input's primary one instead of
  // ending it. The old primary becomes secondary: out2 goes from 2 to 1 and out1 from 1 to 2. It
  // is switched off again below so that the next touch ends a copy.
  form->SettingListenSource = true;
  form->SelectRow(ColOf(kRack3Out, out2), row);
  EXPECT_EQ(TCopyAudioForm::CopyState(out2, in), 1) << "the listen source moved";
  EXPECT_EQ(TCopyAudioForm::CopyState(out1, in), 2);
  form->SettingListenSource = false;
  form->SelectRow(ColOf(kRack2Out, out1), row);
  EXPECT_EQ(CopiedToBy(out1), 0) << "a second touch ends the copy";
  // Command 2010/1 carries the output as index and the input as value, with 0 ending the copy;
  // 2010/2 moves the listen source. The touch made in scroll mode has no entry here.
  const std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t>> commands = {
      {2010, 1, out1, in}, {2010, 1, out2, in}, {2010, 2, out2, in}, {2010, 1, out1, 0}};
  EXPECT_EQ(sent, commands) << "each touch one command, passed on";
  // Listen safe on the third column.
  tInputSocketModule* s = InputSocketOf(Socket(in));
  ASSERT_NE(s->ListenSafeControl, nullptr);
  form->SelectRow(2, row);
  // The controls are serviced between touch and check, so OutputValue is read after the change has
  // gone through.
  ServiceRTControls();
  EXPECT_NE(s->ListenSafeControl->OutputValue, 0);
  form->SelectRow(2, row);
  ServiceRTControls();
  EXPECT_EQ(s->ListenSafeControl->OutputValue, 0);
  Press(form->EditButton, 0);
  EXPECT_EQ(form->Action, TCopyAudioForm::kScroll);
}

TEST_F(CopyAudioPanel, ADragAlongARowOrADiagonalSwitchesEveryCellOnTheWay) {
  FoldOutInputs(kRack1In);
  FoldOutOutputs(kRack2Out);
  Press(form->EditButton, 1);
  // Sockets follow their rack in order, so row + i is input i and col + i is output i.
  const int row = RowOf(kRack1In, kRack1In << 8 | 0), col = ColOf(kRack2Out, kRack2Out << 8 | 0);
  // Along the row, the slide a little below it: four copies of input 1.
  form->TouchForm(ui::tsTouch, CellX(col), CellY(row));
  // Five pixels down is little against three columns across, so the slide counts as level. Both
  // end cells are included: columns col to col + 3 make four copies.
  form->TouchForm(ui::tsMove, CellX(col + 3), CellY(row) + 5);
  form->TouchForm(ui::tsRelease, CellX(col + 3), CellY(row) + 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CopiedToBy(kRack2Out << 8 | i), kRack1In << 8 | 0) << i;
  EXPECT_EQ(CopiedToBy(kRack2Out << 8 | 4), 0);
  // Touched again and dragged back over two: those three copies end.
  form->TouchForm(ui::tsTouch, CellX(col + 2), CellY(row));
  // The first cell touched already holds a copy, so the whole drag ends copies: outputs 2, 1 and
  // 0. Output 3 was not crossed and keeps its copy.
  form->TouchForm(ui::tsMove, CellX(col), CellY(row));
  form->TouchForm(ui::tsRelease, CellX(col), CellY(row));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CopiedToBy(kRack2Out << 8 | i), 0) << i;
  EXPECT_EQ(CopiedToBy(kRack2Out << 8 | 3), kRack1In << 8 | 0);
  // A slide two columns over and three rows down keeps to the diagonal:
  // inputs 3, 4 and 5 go to outputs 5, 6 and 7.
  const int r3 = RowOf(kRack1In, kRack1In << 8 | 3), c5 = ColOf(kRack2Out, kRack2Out << 8 | 5);
  form->TouchForm(ui::tsTouch, CellX(c5), CellY(r3));
  form->TouchForm(ui::tsMove, CellX(c5 + 2), CellY(r3 + 3));
  form->TouchForm(ui::tsRelease, CellX(c5 + 2), CellY(r3 + 3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CopiedToBy(kRack2Out << 8 | (5 + i)), kRack1In << 8 | (3 + i)) << i;
  // The slide ended on input 6's row but moved only two columns, and the shorter distance sets the
  // length: three cells, from input 3 to input 5.
  EXPECT_EQ(CopiedToBy(kRack2Out << 8 | 8), 0) << "nothing beyond the diagonal";
  EXPECT_EQ(CopyTo(kRack1In << 8 | 6), 0);
  // In scroll mode a drag only scrolls.
  Press(form->EditButton, 0);
  const int top = form->Grid->TopRow();
  form->TouchForm(ui::tsTouch, CellX(col), CellY(row + 8));
  form->TouchForm(ui::tsMove, CellX(col), CellY(row + 8) - 44);
  form->TouchForm(ui::tsRelease, CellX(col), CellY(row + 8) - 44);
  EXPECT_EQ(form->Grid->TopRow(), top + 4) << "44 pixels up: four rows on";
  EXPECT_EQ(CopiedToBy(kRack2Out << 8 | 10), 0);
  // The corner key: to the bottom right, and back to the top left.
  form->ScrollBothButtonChange();
  // Rows start at 1, so with 60 entries and a page of 40 the last top row is 1 + 60 - 40 = 21,
  // showing rows 21 to 60.
  EXPECT_EQ(form->Grid->TopRow(), 1 + int(form->Inputs().size()) - form->PageSize());
  // LeftColumn starts at 0 and leaves out the fixed columns: 30 outputs with room for 20 give 10.
  EXPECT_EQ(form->LeftColumn,
            int(form->Outputs().size()) - (form->Grid->ColCount() - TCopyAudioForm::kFixedColumns));
  form->ScrollBothButtonChange();
  EXPECT_EQ(form->Grid->TopRow(), 1);
  EXPECT_EQ(form->LeftColumn, 0);
}

TEST_F(CopyAudioPanel, AnOutputRacksCopiesMoveOrCopyToAnother) {
  struct {
    int Action;
    bool AsListenSource;
    int SourceAfter;  // what the source output still carries
    int ListenSource; // the input's primary copy afterwards: 0 source, 1 destination
  } const cases[] = {{TCopyAudioForm::kMove, false, 0, 1}, {TCopyAudioForm::kCopy, false, 1, 0},
                     {TCopyAudioForm::kCopy, true, 1, 1}};
  const int in = kRack1In << 8 | 7, from = kRack2Out << 8 | 3, to = kRack3Out << 8 | 3;
  for (const auto& c : cases) {
    // The move in the first case leaves the input's copy at the destination. Were it still there,
    // the next copy to the source output would be only a secondary one and the assertion below
    // would stop the test.
    CommandList->Execute(2012, 208, 0, 0, true);
    CommandList->Execute(2010, 1, from, in, true);
    ASSERT_EQ(CopyTo(in), from);
    Press(c.Action == TCopyAudioForm::kMove ? form->MoveButton : form->CopyButton, 1);
    // The choice is offered for copying only; a move takes the primary copy along in any case.
    EXPECT_EQ(form->CopyListenSourceButton->Enabled(), c.Action == TCopyAudioForm::kCopy);
    if (c.AsListenSource) Press(form->CopyListenSourceButton, 1);
    EXPECT_EQ(form->SelectDestinationLabel->Caption(), c.Action == TCopyAudioForm::kMove
                                                           ? "select source output device for moving from "
                                                           : "select source output device for copying from ");
    // While moving or copying, a touch on a rack's heading picks it instead of folding it: first
    // the source, then the destination. Sockets pair up by index, so output 3 of one rack goes to
    // output 3 of the other.
    form->SelectHeader(ColOf(kRack2Out, -1));
    EXPECT_EQ(form->SourceOutputGroup, kRack2Out);
    EXPECT_EQ(form->SelectDestinationLabel->Caption().rfind("select destination device to ", 0), 0u);
    form->SelectHeader(ColOf(kRack3Out, -1));
    EXPECT_EQ(form->Action, TCopyAudioForm::kScroll) << "back to scroll";
    EXPECT_EQ(CopiedToBy(to), in) << c.Action;
    EXPECT_EQ(CopiedToBy(from), c.SourceAfter ? in : 0) << c.Action;
    EXPECT_EQ(CopyTo(in), c.ListenSource ? to : from) << c.Action << " " << c.AsListenSource;
    form->CopyAsListenSource = false;
  }
}

TEST_F(CopyAudioPanel, ThePresetsPanelMakesRecallsUpdatesRenamesDeletesAndClears) {
  Press(form->PresetsButton, 1);
  // Closing the presets panel clears the global pointer without freeing the form, so this one is
  // kept for the delete at the end.
  TCopyAudioPresetsForm* presets = CopyAudioPresetsForm;
  ASSERT_NE(presets, nullptr);
  const int in = kRack1In << 8 | 2, out = kRack2Out << 8 | 6;
  CommandList->Execute(2010, 1, out, in, true);
  // New: a snapshot, its name typed at once.
  Press(presets->NewButton, 1);
  ASSERT_EQ(IOStore.CopyAudioPresets.Count(), 1);
  EXPECT_EQ(presets->Action, TCopyAudioPresetsForm::kNew);
  EXPECT_TRUE(presets->Grid->EditorMode()) << "the new row's name is typed";
  // Row 0 is the header, so row 1 is preset 0. EditorExit takes the typed name over into the
  // store.
  presets->Grid->Cells(1, 1) = "stage";
  presets->EditorExit(1, 1);
  EXPECT_EQ(IOStore.CopyAudioPresets.Preset(0)->Name, "stage");
  // Leaves the New action, so that a touch on a row recalls its preset.
  presets->SetAction(0);
  // Clear all asks first; a refusal keeps every copy.
  Press(presets->DefaultButton, 1);
  ASSERT_NE(presets->UpdateConfirmForm, nullptr);
  EXPECT_EQ(presets->UpdateConfirmForm->MessageLines().front(), "Clear all copied audio for all devices?");
  presets->UpdateConfirmForm->ButtonChange(presets->UpdateConfirmForm->NoButton);
  EXPECT_EQ(CopiedToBy(out), in);
  Press(presets->DefaultButton, 1);
  presets->UpdateConfirmForm->ButtonChange(presets->UpdateConfirmForm->YesButton);
  EXPECT_EQ(CopiedToBy(out), 0);
  // A touch recalls.
  presets->SelectRow(1, 1);
  EXPECT_EQ(CopiedToBy(out), in);
  EXPECT_EQ(IOStore.CopyAudioPresets.LastRecalledIndex, 0);
  // Update asks over the row.
  CommandList->Execute(2010, 1, out, 0, true);
  Press(presets->UpdateButton, 1);
  presets->SelectRow(1, 1);
  ASSERT_NE(presets->UpdateConfirmForm, nullptr);
  EXPECT_EQ(presets->UpdateConfirmForm->MessageLines().front(), "Replace contents of stage");
  presets->UpdateConfirmForm->ButtonChange(presets->UpdateConfirmForm->YesButton);
  EXPECT_EQ(presets->Action, 0);
  // The output is already clear, so this recall would bring the copy back if the update had not
  // replaced the preset's contents.
  presets->SelectRow(1, 1);
  EXPECT_EQ(CopiedToBy(out), 0) << "the updated preset holds no copy";
  // Delete the selected presets, highest first.
  Press(presets->NewButton, 1);
  presets->SetAction(0);
  Press(presets->NewButton, 1);
  presets->Grid->Cells(1, 3) = "third";
  presets->EditorExit(1, 3);
  presets->SetAction(0);
  ASSERT_EQ(IOStore.CopyAudioPresets.Count(), 3);
  Press(presets->DeleteButton, 1);
  EXPECT_EQ(presets->Action, TCopyAudioPresetsForm::kDelete);
  // In the delete action a touch selects a row. Rows 1 and 2 are presets 0 and 1; removing 1
  // before 0 leaves "third". The other way round, removing 0 first would make "third" preset 1 and
  // delete it.
  presets->SelectRow(1, 1);
  presets->SelectRow(1, 2);
  ASSERT_TRUE(presets->SelectConfirmButton->Enabled());
  Press(presets->SelectConfirmButton, 1);
  EXPECT_EQ(presets->Action, 0);
  ASSERT_EQ(IOStore.CopyAudioPresets.Count(), 1);
  EXPECT_EQ(IOStore.CopyAudioPresets.Preset(0)->Name, "third");
  // The presets key closes it; closing the copy-audio panel closes it too.
  Press(form->PresetsButton, 0);
  EXPECT_EQ(CopyAudioPresetsForm, nullptr);
  delete presets;
}

TEST_F(CopyAudioPanel, LooksAsDesigned) {
  FoldOutInputs(kRack1In);
  FoldOutOutputs(kRack2Out);
  const int in = kRack1In << 8 | 1;
  CommandList->Execute(2010, 1, kRack2Out << 8 | 1, in, true);
  CommandList->Execute(2010, 1, kRack2Out << 8 | 2, in, true);
  // This rack stays folded in, so the picture also covers a copy to a rack whose sockets are not
  // shown, beside a primary and a secondary copy of one input.
  CommandList->Execute(2010, 1, kRack3Out << 8 | 0, kRack1In << 8 | 3, true);
  // The copies were made by command, not by touch, so the panel is brought up to date before it is
  // painted and compared.
  form->CheckRefresh();
  form->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), "tests/screens/io/reference", "copy_audio"));
}

}  // namespace
