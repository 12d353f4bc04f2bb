/*
 * Runs the panel that lists the cues with their MIDI control numbers and lets the operator change
 * or clear them. The grid mirrors the cue list by address in cues_, and Action decides what a row
 * press means: choosing the surface cue, or picking cues to clear. Edits are not written here but
 * sent as commands, whose handlers store the value and come back through RefreshCue or
 * RefreshValues. While the change action runs, a button list offers the numbers still free, and it
 * is filled again whenever a cue's row is refreshed.
 */
#include <algorithm>
#include <bitset>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/ConsoleTypes.h"
#include "platform/ui/StdCtrls.h"
#include "snapshots/MIDIControlNumbers.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/panels/MIDIControlPanel.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

TMIDIcontrolForm* MIDIcontrolForm = nullptr;

namespace {

// The grid shows 13 cues; the button list beside it as many numbers as fit
// the grid's height; the help text and the keys stand right of both.
constexpr int kMIDIFormWidth = 560, kMIDIFormHeight = 346;
constexpr int kMIDIGridTop = 26, kMIDIGridRows = 13, kMIDIGridRowHeight = 22, kMIDIGridHeaderHeight = 16;
// 16 + 13 * 22 + 2 = 304 points, which also places the change and clear keys at the grid's foot.
constexpr int kMIDIGridHeight = kMIDIGridHeaderHeight + kMIDIGridRows * kMIDIGridRowHeight + 2;
constexpr int kMIDINumWidth = 64, kMIDINameWidth = 150, kMIDIWidth = 52;
constexpr int kMIDIListLeft = 314, kMIDIListRows = 12, kMIDIListWidth = 108;
constexpr int kMIDISideLeft = 432, kMIDISideWidth = kMIDIFormWidth - kMIDISideLeft - 6;
constexpr int kMIDIKeyWidth = 60, kMIDIKeyHeight = 44;
constexpr gfx::TColor kMIDICurrentCueText = 0x208000, kMIDISelectedCueText = 0x40FF00, kMIDISelectedCueFill = 0xB68169;
constexpr gfx::TColor kMIDIRelativeGroupText = 0x0000C0, kMIDIGroupText = 0xC00000;
// The operator lock's class of cue edits.
constexpr int kMIDICueEditClass = 5;
// The snapshot commands the panel runs: selecting the surface cue and the
// list's two MIDI options.
constexpr uint16_t kMIDISnapshotCommands = 1800, kMIDIChangeSurfaceSnapshot = 187, kMIDIFiresSnapshotsOption = 234,
                   kFireSendsMIDIOption = 235;

// Caption is taken by value because ApplySnapshotWord may alter it in place.
tKXButton32* MIDIControlKey(TMIDIcontrolForm* Form, const char* Name, std::string Caption, int Left, int Top,
                            int Width) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, kMIDIKeyHeight);
  if (TheatreMode) ApplySnapshotWord(Caption);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(true);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form);
  return b;
}

// The command's handler stores the number and calls RefreshCue on the open panel, so callers need
// not repaint. Without a command list nothing happens.
void RunMIDIControl(uint16_t SubID, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kMIDIControlCommand, SubID, Index, tCommandValue(Value), true);
}

void RunMIDISnapshotCommand(uint16_t SubID, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kMIDISnapshotCommands, SubID, Index, tCommandValue(Value), true);
}

// Index is written even when the result is false and may then be negative or past the end, so use
// it after a true result only.
bool MIDISelectedCue(int32_t& Index) {
  Index = SnapshotList().SurfaceSnapshotIndex;
  return Index >= 0 && Index < SnapshotList().Count();
}

// Controller, a comma and the value, as the operator reads it.
std::string MIDIControlText(uint16_t Number) {
  // Zero stands for a cue without a number and leaves the cell blank.
  if (Number == 0) return {};
  return std::to_string(midictl::ControllerOf(Number)) + "," + std::to_string(midictl::ValueOf(Number));
}

}  // namespace

TMIDIcontrolForm::TMIDIcontrolForm(ui::TComponent* Owner)
    : TListForm(Owner, nullptr, "MIDIcontrolForm"), cues_(std::make_unique<tKXRefList>(64, "MIDIcontrolCues")) {
  List = cues_.get();
  SetTitle(SnapshotTerm + " Control by MIDI");
  SelectActions.set(maClear);

  Grid->SetColCount(3);
  Grid->SetColWidths(0, kMIDINumWidth);
  Grid->SetColWidths(1, kMIDINameWidth);
  Grid->SetColWidths(2, kMIDIWidth);
  Grid->SetDefaultRowHeight(kMIDIGridRowHeight);
  Grid->SetRowHeights(0, kMIDIGridHeaderHeight);
  Grid->SetBounds(4, kMIDIGridTop, kMIDINumWidth + kMIDINameWidth + kMIDIWidth + 2, kMIDIGridHeight);
  Grid->Cells(0, 0) = "num";
  Grid->Cells(1, 0) = "name";
  Grid->Cells(2, 0) = "midi";
  Grid->OnDrawCell = [this](ui::TObject*, int c, int r, gfx::TRect rect, ui::TGridDrawState st) {
    DrawCell(c, r, rect, st);
  };
  Scroller->SetBounds(Grid->Left() + Grid->Width(), kMIDIGridTop, Scroller->Width(), kMIDIGridHeight);
  // Lies over the lowest 30 points of the grid.
  SelectPanel->SetBounds(Grid->Left(), Grid->Top() + Grid->Height() - 30, Grid->Width(), 30);
  DefaultColWidths = {kMIDINumWidth, kMIDINameWidth, kMIDIWidth};

  ButtonListFrame = new TButtonListFrame(this);
  ButtonListFrame->SetParent(this);
  const int listHeight = kMIDIListRows * TButtonListFrame::kButtonPitch + 6;
  ButtonListFrame->SetBounds(kMIDIListLeft, kMIDIGridTop, kMIDIListWidth, listHeight);
  ButtonListFrame->Bevel->SetBounds(0, 0, ButtonListFrame->SelectScroller->Left(), listHeight);
  ButtonListFrame->SelectScroller->SetBounds(ButtonListFrame->SelectScroller->Left(), 4,
                                             ButtonListFrame->SelectScroller->Width(), listHeight - 8);
  ButtonListFrame->SelectScroller->SetPageSize(kMIDIListRows);
  // SetAction shows it for as long as the change action runs.
  ButtonListFrame->SetVisible(false);

  Memo1 = new ui::TMemo(this);
  Memo1->Name = "Memo1";
  Memo1->SetBounds(kMIDISideLeft, kMIDIGridTop, kMIDISideWidth, 6 * 14 + 6);
  Memo1->SetColor(Color());
  Memo1->Font.Color = gfx::clWhite;
  Memo1->Add(
      "MIDI channel 16\r\nController Change \r\nControllers 16 to 19\r\n\r\n19,126 = fire prev\r\n19,127 = fire next");
  Memo1->ScrollTo(0);
  Memo1->SetParent(this);

  const int optionsTop = kMIDIGridTop + Memo1->Height() + 12;
  MIDIoutputButton =
      MIDIControlKey(this, "MIDIoutputButton", "fire snapshot_sends MIDI", kMIDISideLeft, optionsTop, kMIDISideWidth);
  MIDIcontrolButton = MIDIControlKey(this, "MIDIcontrolButton", "MIDI received_fires snapshot", kMIDISideLeft,
                                     optionsTop + kMIDIKeyHeight + 8, kMIDISideWidth);
  const int actionsTop = kMIDIGridTop + kMIDIGridHeight - kMIDIKeyHeight;
  ChangeButton = MIDIControlKey(this, "ChangeButton", "change", kMIDISideLeft, actionsTop, kMIDIKeyWidth);
  ClearButton = MIDIControlKey(this, "ClearButton", "clear", kMIDISideLeft + kMIDISideWidth - kMIDIKeyWidth, actionsTop,
                               kMIDIKeyWidth);
  MIDIoutputButton->OnChange = [this](ui::TObject*) {
    RunMIDISnapshotCommand(kFireSendsMIDIOption, 0, MIDIoutputButton->Value());
  };
  MIDIcontrolButton->OnChange = [this](ui::TObject*) {
    RunMIDISnapshotCommand(kMIDIFiresSnapshotsOption, 0, MIDIcontrolButton->Value());
  };
  ChangeButton->OnChange = [this](ui::TObject*) { ChangeButtonChange(); };
  ClearButton->OnChange = [this](ui::TObject*) { ClearButtonChange(); };
  SelectConfirmButton->OnChange = [this](ui::TObject*) { ConfirmClear(); };

  ui::TForm::SetBounds(0, 768 - kMIDIFormHeight, kMIDIFormWidth, kMIDIFormHeight);
  CloseButton->SetLeft(kMIDIFormWidth - CloseButton->Width() - 2);
  // Closing goes through the panel command with value 0, the same path macros and peers take, and
  // not straight to FormClose.
  CloseButton->OnChange = [this](ui::TObject*) {
    BringToFront();
    RunMIDIControl(mcPanel, 0, 0);
  };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  FormCreate();
  // Entered among the open panels last, so a refresh cannot reach a form whose controls are not
  // all made.
  view_.Open();
}

TMIDIcontrolForm::~TMIDIcontrolForm() {
  // Out of the open panels first, so no command finds a form that is being taken down.
  view_.Close();
  // cues_ is destroyed before the base class destructor runs, which must not find a pointer to it
  // in List.
  List = nullptr;
  // A closing panel is dropped from the pointer at once, so a newer one may stand there by now.
  if (MIDIcontrolForm == this) MIDIcontrolForm = nullptr;
}

void TMIDIcontrolForm::FillGrid() {
  // The selection holds cues by address, so the view is made again only
  // when the cues themselves changed.
  tSnapshotList& list = SnapshotList();
  // Two cues that swap places count as a change too, as each address is compared at its position.
  bool same = cues_->Count() == list.Count();
  for (int i = 0; same && i < list.Count(); ++i) same = cues_->Items(i) == &list.Cue(i);
  if (!same) {
    // The picks are addresses from the old list and may point to cues that are gone, so they go
    // with it.
    if (SelectList) SelectList->Clear();
    cues_->Clear();
    for (int i = 0; i < list.Count(); ++i) cues_->Add(&list.Cue(i));
  }
  TListForm::FillGrid();
}

void TMIDIcontrolForm::GetValues() {
  FillGrid();
  MIDIoutputButton->SetValue(SnapshotList().MIDIoutput ? 1 : 0);
  MIDIcontrolButton->SetValue(SnapshotList().MIDIcontrol ? 1 : 0);
  // While cues are being picked for clearing, the active row is left to the picking.
  if (Action != maClear) KeepSelectedRowActive();
}

void TMIDIcontrolForm::FillRow(int Row) {
  tSnapshotList& list = SnapshotList();
  // Row 0 is the header, so row 1 shows cue 0.
  if (Row < 1 || Row > list.Count()) return;
  const int index = Row - 1;
  const tConsoleSnapshot& cue = list.Cue(index);
  std::string number = SnapshotNumberToStr(cue.Number);
  // A grouped cue has a plus in front and a changed current cue a star behind: 12 with both reads
  // "+12*".
  if (cue.IsGrouped()) number = "+" + number;
  if (index == list.CurrentSnapshotIndex && list.ChangedSinceSnapshot != 0) number += "*";
  Grid->Cells(0, Row) = number;
  Grid->Cells(1, Row) = cue.Name;
  Grid->Cells(2, Row) = MIDIControlText(cue.MIDIcontrolNumber);
  // The pressed button follows the selected cue's stored number, whoever changed it.
  if (Action == maChange && index == list.SurfaceSnapshotIndex) FillButtonList();
}

void TMIDIcontrolForm::RefreshCue(int32_t Index) {
  if (Index < 0 || Index >= SnapshotList().Count()) return;
  // Cues were added or removed, so rows and cues no longer match and one row is not enough.
  if (cues_->Count() != SnapshotList().Count()) {
    FillGrid();
    return;
  }
  FillRow(Index + 1);
  // In the change action this also fills the button list, since another cue's new number may have
  // taken or freed one.
  RepaintItem(Index);
}

void TMIDIcontrolForm::DrawCell(int Col, int Row, gfx::TRect Rect, ui::TGridDrawState State) {
  const tSnapshotList& list = SnapshotList();
  // Both colours are fields shared by all cells, so they are kept here and put back after drawing,
  // or one cue's colours would run into the next cell.
  const gfx::TColor cellColour = CellColour, textColour = TextColour;
  TextColour = gfx::clBlack;
  if (Row >= 1 && Row <= list.Count()) {
    const int index = Row - 1;
    const bool lit = CellHighlighted(Col, Row);
    // The order decides where several cases meet: the selected cue's colours replace the current
    // cue's, and the group's text colour replaces both. A highlighted cell keeps the fill it came
    // with.
    if (index == list.CurrentSnapshotIndex) {
      TextColour = kMIDICurrentCueText;
      if (!lit) CellColour = ActiveColour;
    }
    if (index == list.SurfaceSnapshotIndex) {
      TextColour = kMIDISelectedCueText;
      if (!lit) CellColour = kMIDISelectedCueFill;
    }
    if (list.Cue(index).IsGrouped()) TextColour = (list.GroupOptions & 1) ? kMIDIRelativeGroupText : kMIDIGroupText;
  }
  GridDrawCell(Grid, Col, Row, Rect, State);
  CellColour = cellColour;
  TextColour = textColour;
}

bool TMIDIcontrolForm::CellHighlighted(int Col, int Row) {
  if (Action == maClear) return TListForm::CellHighlighted(Col, Row);
  // The test for row 1 matters: with no cue selected the index can be -1, and -1 + 1 would light
  // the header.
  return Row >= 1 && Row == SnapshotList().SurfaceSnapshotIndex + 1;
}

void TMIDIcontrolForm::KeepSelectedRowActive() {
  int32_t selected;
  if (!MIDISelectedCue(selected)) {
    ActiveRow = 0;
    RepaintGrid();
    return;
  }
  const int row = selected + 1;
  // With TopRow 5 and 13 rows in view, rows 5 to 17 pass. A row outside is noted in ActiveRow
  // without a call to SetActiveRow.
  if (row >= Grid->TopRow() && row < Grid->TopRow() + Grid->VisibleRowCount())
    SetActiveRow(row);
  else
    ActiveRow = row;
  RepaintGrid();
}

void TMIDIcontrolForm::SelectRow(int Col, int Row) {
  TListForm::SelectRow(Col, Row);
  // In the clear action the press was a pick, which the base class has dealt with; the surface cue
  // must not change.
  if (Action == maClear) return;
  if (Row >= 1 && Row <= SnapshotList().Count()) RunMIDISnapshotCommand(kMIDIChangeSurfaceSnapshot, Row - 1, 0);
  // Reads the surface index again after the command, so if the selection was not taken the old row
  // becomes active again.
  KeepSelectedRowActive();
}

void TMIDIcontrolForm::SetAction(int NewAction) {
  // Kept because the base call below changes Action.
  const int running = Action;
  if (running == maChange) ButtonListFrame->SetVisible(false);
  TListForm::SetAction(NewAction);
  RepaintGrid();
  // Both keys are set from Action as it now stands, not from NewAction, so they show what really
  // runs.
  ChangeButton->SetValue(Action == maChange ? 1 : 0);
  ClearButton->SetValue(Action == maClear ? 1 : 0);
  if (Action == maChange) {
    FillButtonList();
    ButtonListFrame->SetVisible(true);
  }
  // Picking may have left another row active, so the selected cue's row is restored.
  if (Action != maClear && running == maClear) KeepSelectedRowActive();
}

void TMIDIcontrolForm::RepaintItem(int Index) {
  TListForm::RepaintItem(Index);
  if (Action == maChange) FillButtonList();
}

// Offers each number that is neither reserved nor held by another cue. The selected cue's own
// number does not count as taken, so pressing a button leaves the set of numbers as it was, and
// the list can stay.
void TMIDIcontrolForm::FillButtonList() {
  using namespace midictl;
  tSnapshotList& list = SnapshotList();
  int32_t selected;
  const bool hasSelected = MIDISelectedCue(selected);
  // Counts through the controllers in turn: value 0 of the first is slot 0, and the next
  // controller starts at kValues.
  auto slot = [](uint16_t Number) {
    return size_t(ControllerOf(Number) - kFirstController) * kValues + ValueOf(Number);
  };
  std::bitset<kNumbers> used;
  // Usable is tested before slot, because a number such as 0 for "none" would give a slot outside
  // the bitset.
  for (int i = 0; i < list.Count(); ++i)
    if (!(hasSelected && i == selected) && Usable(list.Cue(i).MIDIcontrolNumber))
      used.set(slot(list.Cue(i).MIDIcontrolNumber));
  std::vector<int> numbers;
  for (uint16_t controller = kFirstController; controller <= kLastController; ++controller)
    for (uint16_t value = 0; value < kValues; ++value) {
      const uint16_t n = NumberOf(controller, value);
      if (!used.test(slot(n)) && !Reserved(n)) numbers.push_back(n);
    }
  // -1 matches no button. A cue without a number gives 0.
  const int pressed = hasSelected ? int(list.Cue(selected).MIDIcontrolNumber) : -1;
  TButtonListFrame& frame = *ButtonListFrame;
  bool same = frame.SelectChangeEvent && frame.SelectList.size() == numbers.size();
  for (size_t i = 0; same && i < numbers.size(); ++i) same = frame.SelectList[i].ID == numbers[i];
  if (same) {
    // A button of the list changed the selected cue's number: the list
    // stays, only the pressed button follows. Setting the list again would
    // replace the change event while it runs.
    frame.SelectIndex = -1;
    for (size_t i = 0; i < numbers.size(); ++i)
      if (numbers[i] == pressed) frame.SelectIndex = int(i);
    const int page = frame.SelectScroller->PageSize(), top = frame.ScrollPosition();
    if (frame.SelectIndex >= 0 && (frame.SelectIndex < top || frame.SelectIndex >= top + page))
      frame.SelectScroller->SetValue(std::max(0, frame.SelectIndex - (page - 1)));
    frame.RefreshList();
    return;
  }
  // Reached on the first fill, or when another cue took or freed a number.
  frame.ClearList();
  for (int n : numbers) frame.AddToList(MIDIControlText(uint16_t(n)), n);
  frame.SetList(pressed, [this](ui::TObject* s) { ButtonListChange(s); });
}

void TMIDIcontrolForm::ButtonListChange(ui::TObject* Sender) {
  auto* button = dynamic_cast<tKXButton32*>(Sender);
  int32_t selected;
  // Refused, the list shows the stored number pressed again.
  if (!MIDISelectedCue(selected)) {
    ShowInformation(SnapshotTerm + " Control by MIDI\r\nSelect a " + SnapshotTerm + " to change", nScreen);
    FillButtonList();
    return;
  }
  if (!CheckLiveSecurity(Sender, kMIDICueEditClass, nScreen)) {
    FillButtonList();
    return;
  }
  const bool down = button && button->Value() != 0;
  // Releasing the pressed button sends 0, which takes the number from the cue.
  RunMIDIControl(mcChange, selected, down ? ButtonListFrame->SelectedID() : 0);
}

void TMIDIcontrolForm::ChangeButtonChange() {
  if (ChangeButton->Value() == 0) {
    // A key that goes up because the other action has started must not end that one, hence the
    // test.
    if (Action == maChange) SetAction(maNone);
    return;
  }
  if (!CheckLiveSecurity(ChangeButton, kMIDICueEditClass, nScreen)) return;
  SetAction(maChange);
}

void TMIDIcontrolForm::ClearButtonChange() {
  if (ClearButton->Value() == 0) {
    if (Action == maClear) SetAction(maNone);
    return;
  }
  if (!CheckLiveSecurity(ClearButton, kMIDICueEditClass, nScreen)) return;
  SetAction(maClear);
}

void TMIDIcontrolForm::ConfirmClear() {
  // Asked once for the whole batch, before the first cue is touched.
  if (!CheckLiveSecurity(SelectConfirmButton, kMIDICueEditClass, nScreen)) return;
  while (SelectList && SelectList->Count() > 0) {
    void* cue = SelectList->Items(0);
    // Taken out before the command runs, since the command refreshes the panel and may empty
    // SelectList. The loop therefore asks for the count each time.
    SelectList->Delete(0);
    // By the cue itself: the list may have changed since it was picked.
    tSnapshotList& list = SnapshotList();
    // Compares addresses without reading through the picked one, so a cue that has since been
    // removed matches nothing and is passed over.
    for (int i = 0; i < list.Count(); ++i)
      if (&list.Cue(i) == cue) {
        RunMIDIControl(mcClear, i, 0);
        break;
      }
  }
  SelectConfirmButtonChange(SelectConfirmButton);
}
