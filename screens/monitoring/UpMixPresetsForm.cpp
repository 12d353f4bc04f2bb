/*
 * Shows the preset library as a two-column list and turns touches into commands; the library
 * itself is changed by the command handlers. Action holds what a touched row means: 0 recalls it,
 * the other values update, rename or select for deletion. The keys set it through SetAction,
 * SelectRow acts on it, and finishing an update or a deletion returns it to 0. CommandSource and
 * the StereoMode taken from it decide which presets fit. Grid row 0 is the heading, so row n shows
 * preset n - 1.
 */
#include "screens/monitoring/UpMixPresetsForm.h"

#include "console/ConfirmForms.h"
#include "console/commands/CommandManager.h"
#include "core/modules/FeedMatrix.h"
#include "platform/ui/StdCtrls.h"
#include "screens/monitoring/UpMixPresets.h"
#include "screens/monitoring/model/UpMixPresetsList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Scrollers32.h"

namespace {


constexpr int kUpMixGridLeft = 8, kUpMixGridTop = 31, kUpMixRowHeight = 28, kUpMixGridRows = 9;
constexpr int kUpMixTypeWidth = 60, kUpMixNameWidth = 170;
constexpr int kUpMixKeyWidth = 75, kUpMixKeyHeight = 25;
// The operator lock's class of preset operations.
constexpr int kUpMixOperationClass = 6;
constexpr gfx::TColor kUpMixGreyText = 0x808080;

// The closing true asks for the command to reach the mirrored consoles too. Without a command list
// nothing happens.
void UpMixRun(uint16_t Sub, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(upmixcmd::kGroup, Sub, Index, Value, true);
}

}  // namespace

TUpMixPresetsForm::TUpMixPresetsForm(ui::TComponent* Owner)
    : TListForm(Owner, &UpMixPresetsList(), "UpMixPresetsForm") {
  SetTitle("UpMix/DownMix Presets");
  Grid->Options &= ~ui::goColSizing;
  Grid->SetColCount(2);
  Grid->SetColWidths(0, kUpMixTypeWidth);
  Grid->SetColWidths(1, kUpMixNameWidth);
  Grid->SetDefaultRowHeight(kUpMixRowHeight);
  // Nine rows of 28 and 2 pixels more make 254; the width is likewise 60 + 170 + 2 = 232.
  const int gridHeight = kUpMixGridRows * kUpMixRowHeight + 2;
  Grid->SetBounds(kUpMixGridLeft, kUpMixGridTop, kUpMixTypeWidth + kUpMixNameWidth + 2, gridHeight);
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  // Group in the high word, sub-command in the low: 1640 and 209 make 0x066800D1.
  SelectConfirmButton->SetMessageHeader(uint32_t(upmixcmd::kGroup) << 16 | upmixcmd::kDelete);
  SelectConfirmButton->OnChange = [this](ui::TObject*) { SelectConfirmButtonChange(); };

  const int width = kWidth, keyLeft = width - 8 - kUpMixKeyWidth;
  ui::TForm::SetBounds(Left(), Top(), width, kHeight);
  // The select keys need more than the grid's width: their bar runs under
  // the grid, the scroller and the key column's foot.
  SelectPanel->SetBounds(Grid->Left(), Grid->Top() + Grid->Height() - 30, width - 2 * Grid->Left(), 30);
  CloseButton->SetLeft(width - CloseButton->Width() - 2);
  CloseButton->OnChange = [this](ui::TObject*) { ClosePanel(); };

  NewButton = NewKey(this, "NewButton", " new", keyLeft, 44, kUpMixKeyWidth, kUpMixKeyHeight, true);
  UpdateButton = NewKey(this, "UpdateButton", " update", keyLeft, 84, kUpMixKeyWidth, kUpMixKeyHeight, true);
  EditButton = NewKey(this, "EditButton", "  edit name", keyLeft, 124, kUpMixKeyWidth, kUpMixKeyHeight, true);
  DeleteButton = NewKey(this, "DeleteButton", " delete", keyLeft, 164, kUpMixKeyWidth, kUpMixKeyHeight, true);
  MessageLabel = NewKey(this, "MessageLabel", "touch preset_to recall", keyLeft, 224, kUpMixKeyWidth, 29, false);
  MessageLabel->SetEnabled(false);
  MessageLabel->SetDisabledColour(gfx::clBlack);

  // Each key first asks the operator lock; a refusal springs it back.
  auto guarded = [this](tKXButton32* b, void (TUpMixPresetsForm::*Do)()) {
    // The key and the method are captured by value, since this handler outlives the local guarded.
    b->OnChange = [this, b, Do](ui::TObject*) {
      if (!CheckLiveSecurity(b, kUpMixOperationClass, nScreen)) {
        b->SetValue(0);
        return;
      }
      (this->*Do)();
    };
  };
  guarded(NewButton, &TUpMixPresetsForm::NewButtonChange);
  guarded(UpdateButton, &TUpMixPresetsForm::UpdateButtonChange);
  guarded(EditButton, &TUpMixPresetsForm::EditButtonChange);
  guarded(DeleteButton, &TUpMixPresetsForm::DeleteButtonChange);
}

// The question box holds a callback into this panel, so it has to go first.
TUpMixPresetsForm::~TUpMixPresetsForm() {
  CloseUpdateConfirm();
  if (UpMixPresetsPanel() == this) ForgetUpMixPresetsPanel(this);
}

void TUpMixPresetsForm::FormCreate() {
  // Runs first, so that the headings, columns and action sets given below are the ones that stand.
  TListForm::FormCreate();
  // The title ends where the close key begins, or the key covers its end.
  for (tKXLabel32* title : {TitleLabel1, TitleLabel2})
    title->SetBounds(title->Left(), title->Top(), CloseButton->Left() - 2 - title->Left(), title->Height());
  Grid->Cells(0, 0) = "type";
  Grid->Cells(1, 0) = "name";
  DefaultEditColumn = 1;
  // Only the name can be edited; the type in column 0 follows from the preset's width.
  EditColumns.reset();
  EditColumns.set(1);
  EditActions.reset();
  EditActions.set(upmixcmd::kNew);
  EditActions.set(upmixcmd::kEditName);
  SelectActions.reset();
  SelectActions.set(upmixcmd::kDelete);
  RememberUpMixPresetsPanel(this);
}

// The pointer is cleared and the callback detached before the box closes, so closing it cannot
// come back into UpdateConfirm or into this method a second time.
void TUpMixPresetsForm::CloseUpdateConfirm() {
  if (!UpdateConfirmForm) return;
  tConfirmForm* box = UpdateConfirmForm;
  UpdateConfirmForm = nullptr;
  box->ConfirmEvent = nullptr;
  box->FormClose();
}

// Safe to call twice: closed_ is set before anything else, so a handler set off by releasing the
// calling button finds the work already under way. The panel also leaves OpenPresets first, and
// commands no longer reach it while it closes.
void TUpMixPresetsForm::ClosePanel() {
  if (closed_) return;
  closed_ = true;
  ForgetUpMixPresetsPanel(this);
  CloseUpdateConfirm();
  if (CallingButton) CallingButton->SetValue(0);
  CallingButton = nullptr;
  FormClose();
}

// When the number names no source, StereoMode keeps the last known width. The repaint brings the
// greying up to date.
void TUpMixPresetsForm::SetCommandSource(int x) {
  CommandSource = x;
  if (const tAudioSource* s = FindUpMixSource(x)) StereoMode = s->StereoMode;
  RepaintGrid();
}

// Returns 0 for the heading and for rows past the last preset.
int TUpMixPresetsForm::RowWidth(int Row) const {
  const tAudioSource* p = UpMixPresetsList().Preset(Row - 1);
  return p ? p->StereoMode : 0;
}

void TUpMixPresetsForm::FillRow(int Row) {
  const tAudioSource* p = UpMixPresetsList().Preset(Row - 1);
  if (!p) return;
  Grid->Cells(0, Row) = UpMixPresetTypeName(p->StereoMode);
  Grid->Cells(1, Row) = p->Name;
}

// The base sets the font first, so the grey overrides it. Renaming and deleting work on presets of
// any width, and nothing is greyed for them.
void TUpMixPresetsForm::SetCellFont(gfx::TFont& Font, int Col, int Row) {
  TListForm::SetCellFont(Font, Col, Row);
  // Presets of another width cannot be recalled onto nor updated from the
  // source: they are shown, but greyed.
  if ((Action == 0 || Action == upmixcmd::kUpdate) && Row >= 1 && Row <= ItemCount() && RowWidth(Row) != StereoMode)
    Font.Color = kUpMixGreyText;
}

// Up to the base call Action is still the one being left, and afterwards it is the new one; the
// row is cleared by the old value, the message and keys are set by the new.
void TUpMixPresetsForm::SetAction(int NewAction) {
  CloseUpdateConfirm();
  if (Action == upmixcmd::kUpdate || Action == upmixcmd::kDelete) SetActiveRow(0);
  TListForm::SetAction(NewAction);
  if (auto* editor = Grid->InplaceEditor()) editor->MaxLength = int(kNameLength);
  switch (Action) {
    case 0: MessageLabel->SetCaption("touch preset_to recall"); break;
    case upmixcmd::kNew: MessageLabel->SetCaption("enter name"); break;
    case upmixcmd::kUpdate: MessageLabel->SetCaption("touch preset_to update"); break;
    case upmixcmd::kEditName: MessageLabel->SetCaption("touch preset_to edit"); break;
    case upmixcmd::kDelete: MessageLabel->SetCaption("select presets_to delete"); break;
    default: break;
  }
  RepaintGrid();
  // All four keys are set from Action, so at most one is lit, and action 0 releases them all.
  NewButton->SetValue(Action == upmixcmd::kNew);
  UpdateButton->SetValue(Action == upmixcmd::kUpdate);
  EditButton->SetValue(Action == upmixcmd::kEditName);
  DeleteButton->SetValue(Action == upmixcmd::kDelete);
}

// While deleting, a touch outside the presets is dropped before the base sees it; otherwise the
// base handles it and only the commands below are skipped.
void TUpMixPresetsForm::SelectRow(int Col, int Row) {
  if (Action == upmixcmd::kDelete && (Row < 1 || Row > ItemCount())) return;
  TListForm::SelectRow(Col, Row);
  if (Row < 1 || Row > ItemCount()) return;
  switch (Action) {
    case 0:
      // Row 3 recalls preset 2. A preset of another width sends no command and loses its
      // highlight.
      if (RowWidth(Row) == StereoMode)
        UpMixRun(upmixcmd::kRecall, Row - 1, CommandSource);
      else
        SetActiveRow(0);
      break;
    case upmixcmd::kUpdate: {
      if (RowWidth(Row) != StereoMode) {
        SetActiveRow(0);
        break;
      }
      // Only one question can be remembered, so an earlier one is closed before its pointer is
      // overwritten.
      CloseUpdateConfirm();
      // Over the row, from its first column to its last.
      const gfx::TRect cell = Grid->CellRect(0, Row);
      const gfx::TPoint grid = ScreenOrigin(Grid);
      const gfx::TRect over{grid.X + cell.Left, grid.Y + cell.Top, grid.X + cell.Left + Grid->Width(),
                            grid.Y + cell.Bottom};
      const std::string text = "Replace contents of " + UpMixPresetsList().Preset(Row - 1)->Name + "\r\nwith current " +
                               UpMixSourceName(CommandSource) + " settings?";
      UpdateConfirmForm = ConfirmBox(this, over, text,
                                     [this, Row](tConfirmForm*, bool Yes) {
                                       // Cleared before the answer is handled: UpdateConfirm ends
                                       // in SetAction, which would otherwise close the box that is
                                       // still calling.
                                       UpdateConfirmForm = nullptr;
                                       UpdateConfirm(Yes, Row);
                                     },
                                     0);
      break;
    }
    case upmixcmd::kEditName:
      if (!Grid->EditorMode()) ActivateEditor(1, ActiveRow);
      // Set after the editor is opened, as there may have been none to limit before.
      if (auto* editor = Grid->InplaceEditor()) editor->MaxLength = int(kNameLength);
      break;
    default: break;
  }
}

// The row is tested again because the library can shrink while the question is open. Yes or no,
// the panel goes back to recalling.
void TUpMixPresetsForm::UpdateConfirm(bool Confirmed, int Row) {
  if (Confirmed && Row >= 1 && Row <= ItemCount()) UpMixRun(upmixcmd::kUpdate, Row - 1, CommandSource);
  SetAction(0);
}

// Takes the text from the live editor while editing, else from the cell, and sends a rename only
// when it differs from the stored name. The base leaves the editor afterwards, once the text has
// been read.
void TUpMixPresetsForm::EditorExit(int Col, int Row) {
  const tAudioSource* p = UpMixPresetsList().Preset(Row - 1);
  const auto* editor = Grid->InplaceEditor();
  const std::string text = editor && Grid->EditorMode() ? editor->Text() : Grid->Cells(Col, Row);
  if (p && text != p->Name) {
    if (CommandList) CommandList->Execute(upmixcmd::kGroup, upmixcmd::kRename, Row - 1, tCommandValue::OfText(text), true);
    if (Action == upmixcmd::kNew) ActiveRow = Row;
  }
  TListForm::EditorExit(Col, Row);
}

void TUpMixPresetsForm::NewButtonChange() {
  // Read before SetAction(0), which releases this very key. A second press therefore reads 0 and
  // just ends the naming.
  const bool on = NewButton->Value() != 0;
  SetAction(0);
  if (!on) return;
  UpMixRun(upmixcmd::kNew, 0, CommandSource);
  FillGrid();
  // The new preset is appended, so with four presets before, it is row 5 that becomes active for
  // naming.
  SetActiveRow(ItemCount());
  SetAction(upmixcmd::kNew);
}

void TUpMixPresetsForm::UpdateButtonChange() {
  // Starts with no row active, so the next touch makes the choice and not the preset recalled
  // last.
  SetActiveRow(0);
  SetAction(upmixcmd::kUpdate);
}

void TUpMixPresetsForm::EditButtonChange() {
  SetActiveRow(0);
  SetAction(upmixcmd::kEditName);
}

// Only starts the selection; presets are removed when the confirm key is pressed.
void TUpMixPresetsForm::DeleteButtonChange() { SetAction(upmixcmd::kDelete); }

void TUpMixPresetsForm::SelectConfirmButtonChange() {
  // Done while Action is still kDelete, since leaving that action clears the active row.
  DeleteSelection();
  SetAction(0);
  SelectConfirmButton->SetValue(0);
}
