/*
 * Shows the locate points in a grid and turns key presses, row touches and cell edits into locate
 * point commands. SetAction is the hub: the action it sets decides what a row touch means, which
 * key is lit, and whether the time window or the assign list may stay up. Point edits go out
 * through CommandList, and LocatesChanged then redraws the grid from the list. The pre-roll takes
 * another way: it is written straight into ConsoleRec and the session is marked changed here. Grid
 * rows count from 1 and points from 0, so the code converts by one at each crossing.
 */
#include "automation/panels/LocatePointsPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "automation/AutomationState.h"
#include "automation/LocatesList.h"
#include "automation/editor/TimecodeFrame.h"
#include "console/AutomationCommands.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "surface/assign/SurfaceInput.h"
#include "ui/kit/TouchForms.h"

TLocatesForm* LocatesForm = nullptr;

namespace {

constexpr int kLocatesGridTop = 30, kLocatesGridHeight = 232, kLocatesRowHeight = 22;
// Keys 64 wide at a pitch of 72 leave 8 pixels between neighbours, so a touch margin of 8 reaches
// just to the next key's edge.
constexpr int kActionsTop = 278, kActionWidth = 64, kActionHeight = 44, kActionPitch = 72;
// The five action keys are easier to hit than they look.
constexpr int kActionTouchMargin = 8;
// Two figures is also what the readout accepts (MaxLength 2), and the value fits the uint8_t it is
// stored in.
constexpr int kMaxPreroll = 99;
constexpr gfx::TColor kLocatesGridColour = 0x504030, kLocatesColour = 0x302820;

// Does nothing before the command list exists. The closing true asks for the command to be passed
// to the mirrored consoles too.
void Run(uint16_t SubID, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kLocatePointsCommand, SubID, Index, tCommandValue(Value), true);
}

// The key handlers ask this only when a key goes on; switching an action off returns before the
// check, so a locked operator can still leave one.
bool Allowed(ui::TObject* Sender) { return CheckLiveSecurity(Sender, 5, 0); }

// Latching with a curve ending at 1, so the OnChange handlers can read Value as on or off.
tKXButton32* ActionKey(TLocatesForm* Form, const char* Name, const char* Caption, int Index) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(8 + Index * kActionPitch, kActionsTop, kActionWidth, kActionHeight);
  b->SetCaption(Caption);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetCurveMax(1);
  b->SetLatching(true);
  b->SetColor(0x605040);
  b->SetActiveColour(0x30A0E0);
  b->SetBorderSize(2);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form);
  return b;
}

tKXLabel32* Text(TLocatesForm* Form, const char* Caption, int Left, int Top, int Width) {
  auto* l = new tKXLabel32(Form);
  l->SetBounds(Left, Top, Width, 18);
  l->SetCaption(Caption);
  l->SetColor(kLocatesColour);
  l->SetBorderSize(0);
  l->Font.Color = gfx::clWhite;
  l->SetParent(Form);
  return l;
}

// The keys of the assign list, in its order.
constexpr struct {
  const char* Caption;
  // Doubles as the entry's ID in the button list, which AssignChosen reads back through
  // SelectedID.
  uint8_t Key;
} kAssignKeys[] = {{"L1", lbL1}, {"L2", lbL2}, {"L3", lbL3}, {"L4", lbL4}, {"RTZ", lbRTZ}};

// "hh:mm:ss:ff", leading fields left out at will: one to four fields of
// one or two figures. The time reader itself takes any text.
bool IsTimecodeText(const std::string& Text) {
  // figures counts the digits of the current field and starts again at each colon. "1:02" passes
  // with two fields; "1::2" fails at the second colon, "123" at its third figure, and "12:" at the
  // end because its last field is empty.
  int fields = 1, figures = 0;
  for (const char c : Text) {
    if (c == ':') {
      if (figures == 0 || ++fields > 4) return false;
      figures = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c)) && ++figures <= 2) {
    } else {
      return false;
    }
  }
  return figures > 0;
}

// Looks up LocatesForm at each call, so one entry can stay registered while panels come and go.
class tLocatePointsEntry : public ILocatePointsPanel {
public:
  void LocatesChanged(int32_t Row) override {
    if (LocatesForm) LocatesForm->LocatesChanged(Row);
  }
};

}  // namespace

// FormCreate stands at the end because the overridden methods use the keys, the readout and the
// button list, which must exist by then.
TLocatesForm::TLocatesForm(ui::TComponent* Owner) : TListForm(Owner, &LocatesList(), "LocatesForm") {
  SetTitle("Locate Points");
  SetColor(kLocatesColour);
  ResetWidthsButton->SetVisible(false);
  EditActions.set(laRename);
  SelectActions.set(laDelete);
  // Time and description can be typed. The key column is left out, since keys are set through the
  // assign list.
  EditColumns.set(0);
  EditColumns.set(2);
  DefaultEditColumn = 2;
  Grid->SetColCount(3);
  // Row 0 holds the titles, so row 1 shows point 0 and an ActiveRow of 0 means no point is chosen.
  Grid->FixedRows = 1;
  Grid->SetColWidths(0, 110);
  Grid->SetColWidths(1, 40);
  Grid->SetColWidths(2, 200);
  Grid->SetDefaultRowHeight(kLocatesRowHeight);
  Grid->SetBounds(8, kLocatesGridTop, 354, kLocatesGridHeight);
  Grid->SetColor(kLocatesGridColour);
  Grid->Cells(0, 0) = "Time";
  Grid->Cells(1, 0) = "Btn";
  Grid->Cells(2, 0) = "Description";
  DefaultColWidths = {110, 40, 200};
  Scroller->SetBounds(Grid->Left() + Grid->Width(), kLocatesGridTop, Scroller->Width(), kLocatesGridHeight);
  fDarkColour = 0x382C24;
  fBrightColour = 0xA08470;

  CaptureButton = ActionKey(this, "CaptureButton", "capture", 0);
  NewButton = ActionKey(this, "NewButton", "new", 1);
  ChangeButton = ActionKey(this, "ChangeButton", "change", 2);
  RenameButton = ActionKey(this, "RenameButton", "rename", 3);
  DeleteButton = ActionKey(this, "DeleteButton", "delete", 4);
  AssignButton = ActionKey(this, "AssignButton", "assign", 5);
  for (tKXButton32* b : {CaptureButton, NewButton, ChangeButton, RenameButton, DeleteButton}) {
    // A reference, so the assignment changes the button's own rectangle; one of 64 by 44 grows to
    // 80 by 60. The assign key is not in the list and keeps its rectangle.
    gfx::TRect& r = b->TouchRect;
    r = {r.Left - kActionTouchMargin, r.Top - kActionTouchMargin, r.Right + kActionTouchMargin,
         r.Bottom + kActionTouchMargin};
  }
  CaptureButton->OnChange = [this](ui::TObject*) { CaptureButtonChange(); };
  NewButton->OnChange = [this](ui::TObject*) { NewButtonChange(); };
  ChangeButton->OnChange = [this](ui::TObject*) { ChangeButtonChange(); };
  RenameButton->OnChange = [this](ui::TObject*) { RenameButtonChange(); };
  AssignButton->OnChange = [this](ui::TObject*) { AssignButtonChange(); };
  DeleteButton->OnChange = [this](ui::TObject*) { DeleteButtonChange(); };
  // The command number goes in the upper 16 bits and the sub-ID in the lower. The cast comes
  // before the shift, so the shift works on 32 unsigned bits.
  SelectConfirmButton->SetMessageHeader(uint32_t(kLocatePointsCommand) << 16 | kDeleteLocatePointSubID);
  SelectConfirmButton->SetCaption("      delete");

  const int side = Scroller->Left() + Scroller->Width() + 12;
  ButtonList = new TButtonListFrame(this);
  // Five pitches high, one for each entry of kAssignKeys; the two must change together.
  ButtonList->SetBounds(side, kLocatesGridTop, kWidth - side - 8, 5 * TButtonListFrame::kButtonPitch + 4);
  ButtonList->SetParent(this);
  ButtonList->SetVisible(false);
  PrerollLabel = Text(this, "pre-roll", side, kLocatesGridTop + kLocatesGridHeight - 44, 70);
  PrerollReadout = new tKXLabel32(this);
  PrerollReadout->Name = "PrerollReadout";
  PrerollReadout->SetBounds(side, kLocatesGridTop + kLocatesGridHeight - 24, 44, 24);
  PrerollReadout->SetColor(0x181410);
  PrerollReadout->Font.Color = gfx::clWhite;
  PrerollReadout->Font.Style = gfx::fsBold;
  PrerollReadout->SetAlignment(ui::TAlignment::taCenter);
  PrerollReadout->SetNumeric(true);
  PrerollReadout->MaxLength = 2;
  PrerollReadout->SetCurveMin(0);
  PrerollReadout->SetCurveMax(kMaxPreroll);
  // Typing and turning arrive separately: a typed value is read from the caption, a turned one
  // from the curve value.
  PrerollReadout->OnChange = [this](ui::TObject*) { PrerollTyped(PrerollReadout->Caption()); };
  PrerollReadout->OnValueChange = [this](ui::TObject*) { PrerollTurned(); };
  PrerollReadout->SetParent(this);
  FramesLabel = Text(this, "frames", side + 50, kLocatesGridTop + kLocatesGridHeight - 20, 60);

  // The qualified call goes straight to the TForm version instead of a later override. With a
  // width of 520 the left edge lands at 494, ten pixels short of 1024 on the right.
  ui::TForm::SetBounds(1024 - kWidth - 10, 200, kWidth, kHeight);
  CloseButton->SetLeft(kWidth - CloseButton->Width() - 2);
  // Closing goes through the command rather than ClosePanel, so the mirrored consoles get the
  // request as well.
  CloseButton->OnChange = [](ui::TObject*) { Run(kLocatePointsPanelSubID, 0, 0); };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  FormCreate();
}

TLocatesForm::~TLocatesForm() {
  // The test keeps a form that dies late from clearing the pointer to a newer one.
  if (LocatesForm == this) LocatesForm = nullptr;
}

void TLocatesForm::GetValues() {
  FillGrid();
  char text[8];
  std::snprintf(text, sizeof text, "%02d", int(ConsoleRec.PrerollFrames));
  PrerollReadout->SetCaption(text);
  // The curve is moved only when its rounded value differs, so a knob at 12.4 stays there while
  // the setting is 12. If setting it raises OnValueChange, PrerollTurned finds the values equal
  // and returns, which stops a loop.
  if (std::lround(PrerollReadout->CurveValue()) != ConsoleRec.PrerollFrames)
    PrerollReadout->SetCurveValue(float(ConsoleRec.PrerollFrames));
}

void TLocatesForm::FillRow(int Row) {
  const tLocateRec* p = LocatesList().LocatePoint(Row - 1);
  // A row without a point is left as it is.
  if (!p) return;
  Grid->Cells(0, Row) = TimecodeToStr(p->Timecode, false);
  Grid->Cells(1, Row) = LocateButtonName(p->ncButton);
  Grid->Cells(2, Row) = p->Name;
}

void TLocatesForm::LocatesChanged(int32_t Row) {
  FillGrid();
  // Row is a point index here, not a grid row. An index outside the list leaves nothing chosen.
  if (Row >= 0 && Row < LocatesList().Count()) SetActiveRow(Row + 1);
  else ActiveRow = 0;
  RepaintGrid();
  // The list marks the key of the chosen point, which may just have changed.
  if (Action == laAssign) ShowAssignList();
}

// Must run after Action has its new value: a key put out here then finds that Action is not its
// own, so its handler cannot end the new action.
void TLocatesForm::ButtonsForAction() {
  CaptureButton->SetValue(Action == laCapture ? 1 : 0);
  NewButton->SetValue(Action == laNew ? 1 : 0);
  ChangeButton->SetValue(Action == laChange ? 1 : 0);
  RenameButton->SetValue(Action == laRename ? 1 : 0);
  AssignButton->SetValue(Action == laAssign ? 1 : 0);
  DeleteButton->SetValue(Action == laDelete ? 1 : 0);
  ButtonList->SetVisible(Action == laAssign);
}

void TLocatesForm::SetAction(int NewAction) {
  const int running = Action;
  // Leaving new or change by whatever route closes the time window; setting the same action again
  // keeps it open.
  if ((running == laNew || running == laChange) && NewAction != running) CloseTimeWindow();
  TListForm::SetAction(NewAction);
  // Entering delete takes the encoder from the pre-roll readout if it holds it; TouchForm can give
  // it back.
  if (Action == laDelete && TouchTurnTarget() == PrerollReadout) SetTouchTurnControl(nullptr, nullptr, nullptr);
  ButtonsForAction();
  if (Action == laAssign) ShowAssignList();
}

void TLocatesForm::SelectRow(int Col, int Row) {
  // Because this is an else-if chain, the touch that ends capture or new does not also go to the
  // point.
  if (Action == laCapture || Action == laNew) {
    SetAction(laNone);
  } else if (Action == laChange && TimecodeEditForm) {
    // Touching another point during change loads its time into the window. The base call below
    // then makes that row active, and TimeWindowOK applies the time to it.
    if (const tLocateRec* p = LocatesList().LocatePoint(Row - 1)) TimecodeEditForm->TimecodeFrame->SetValue(p->Timecode);
  } else if (Action == laNone) {
    // A touch on a point goes to it.
    if (LocatesList().LocatePoint(Row - 1)) Run(kGoToLocatePointSubID, Row - 1, 0);
  }
  TListForm::SelectRow(Col, Row);
  if (Action == laAssign) ShowAssignList();
}

void TLocatesForm::EditorExit(int Col, int Row) {
  TListForm::EditorExit(Col, Row);
  const tLocateRec* p = LocatesList().LocatePoint(Row - 1);
  if (!p) return;
  const std::string text = Grid->Cells(Col, Row);
  if (Col == 2) {
    // Leaving the editor without a change sends no command.
    if (text != p->Name && CommandList)
      CommandList->Execute(kLocatePointsCommand, kRenameLocatePointSubID, Row - 1, tCommandValue::OfText(text), true);
    return;
  }
  if (Col != 0 || text == TimecodeToStr(p->Timecode, false)) return;
  if (!IsTimecodeText(text)) {
    ShowWarning("Timecode must be in format hh:mm:ss:ff", nScreen);
    // Puts the stored time back over the rejected text.
    FillRow(Row);
    return;
  }
  Run(kChangeLocatePointSubID, Row - 1, StrToTimecode(text, false));
}

void TLocatesForm::PrerollTyped(const std::string& Text) {
  // The length test comes first, so stoi sees one or two digits and cannot throw or overflow. "7"
  // is stored as 7 and shown as "07"; "100" and an empty text change nothing.
  const bool digits = !Text.empty() && Text.size() <= 2 &&
                      std::all_of(Text.begin(), Text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  if (digits && std::stoi(Text) <= kMaxPreroll) {
    ConsoleRec.PrerollFrames = uint8_t(std::stoi(Text));
    SetSessionChanged(true);
  }
  GetValues();
}

void TLocatesForm::PrerollTurned() {
  // Rounds first, then clamps: 99.7 becomes 100 and then 99.
  const auto turned = uint8_t(std::clamp(int(std::lround(PrerollReadout->CurveValue())), 0, kMaxPreroll));
  // A turn too small to reach another whole frame does not mark the session changed.
  if (turned == ConsoleRec.PrerollFrames) return;
  ConsoleRec.PrerollFrames = turned;
  SetSessionChanged(true);
  GetValues();
}

void TLocatesForm::TouchForm(int touchState, int x, int y) {
  const gfx::TRect r = PrerollReadout->BoundsRect();
  const bool over = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
  // Moving over the readout gives it the encoder; a touch on it once it
  // has the encoder opens the keypad.
  if (over && touchState == 3 && PrerollReadout->TouchCount == 0 && TouchTurnTarget() != PrerollReadout)
    SetTouchTurnControl(PrerollReadout, nullptr, nullptr);
  if (over && touchState == 1) {
    if (TouchTurnTarget() == PrerollReadout)
      PrerollReadout->Edit();
    else
      SetTouchTurnControl(PrerollReadout, nullptr, nullptr);
    // The touch ends here and is not passed to the base form, unlike a movement over the readout.
    return;
  }
  TListForm::TouchForm(touchState, x, y);
}

void TLocatesForm::OpenTimeWindow(int32_t Time) {
  if (!TimecodeEditForm) {
    TimecodeEditForm = new TTimecodeEditForm(this);
    TimecodeEditForm->SetParent(Parent() ? static_cast<ui::TWinControl*>(Parent()) : nullptr);
    TimecodeEditForm->SetVarPointer(&TimecodeEditForm);
    // The window's close key accepts the time; its undo key drops it, as SetAction closes the
    // window without running a command.
    TimecodeEditForm->CloseButton->OnChange = [this](ui::TObject*) { TimeWindowOK(); };
    TimecodeEditForm->UndoButton->OnChange = [this](ui::TObject*) { SetAction(laNone); };
  }
  // Centred over the grid.
  const gfx::TRect g = Grid->BoundsRect();
  // The window has the panel's parent, not the panel, so the panel's own position is added to the
  // grid's.
  TimecodeEditForm->SetBounds(Left() + g.Left + (g.Width() - TTimecodeEditForm::kWidth) / 2,
                              Top() + g.Top + (g.Height() - TTimecodeEditForm::kHeight) / 2, TTimecodeEditForm::kWidth,
                              TTimecodeEditForm::kHeight);
  TimecodeEditForm->TimecodeFrame->SetValue(Time);
  TimecodeEditForm->Show();
  TimecodeEditForm->BringToFront();
}

void TLocatesForm::CloseTimeWindow() {
  if (TTimecodeEditForm* f = TimecodeEditForm) {
    // Cleared before the window is finished and closed, so a nested call finds no window and
    // returns at once.
    TimecodeEditForm = nullptr;
    f->TimecodeFrame->FinishEditing();
    f->FormClose();
  }
}

void TLocatesForm::TimeWindowOK() {
  if (!TimecodeEditForm) return;
  // Read before SetAction, which closes the window and clears its pointer.
  const int32_t time = TimecodeEditForm->TimecodeFrame->Value();
  if (Action == laNew) {
    Run(kNewLocatePointSubID, lbNone, time);
    SetAction(laNone);
    // The new point's description is typed at once.
    int32_t at = 0;
    // The list is searched by time because the command returns no index. If the point was not
    // added, no editor opens; found at index 3, it is edited in row 4.
    if (LocatesList().Search(&time, at) && at < LocatesList().Count()) {
      SetAction(laRename);
      ActivateEditor(2, at + 1);
    }
    return;
  }
  if (Action == laChange && ActiveRow >= 1) Run(kChangeLocatePointSubID, ActiveRow - 1, time);
  SetAction(laNone);
}

void TLocatesForm::ShowAssignList() {
  const tLocateRec* p = LocatesList().LocatePoint(ActiveRow - 1);
  ButtonList->ClearList();
  for (const auto& k : kAssignKeys) ButtonList->AddToList(k.Caption, k.Key);
  // ID 0 is passed when no point is chosen.
  ButtonList->SetList(p ? int(p->ncButton) : 0, [this](ui::TObject*) { AssignChosen(); });
}

void TLocatesForm::AssignChosen() {
  const tLocateRec* p = LocatesList().LocatePoint(ActiveRow - 1);
  const int chosen = ButtonList->SelectedID();
  if (p) {
    // The marked key chosen again is taken away.
    const int key = chosen == p->ncButton || chosen == 0 ? lbNone : chosen;
    Run(kAssignLocatePointSubID, ActiveRow - 1, key);
  }
  SetAction(laNone);
}

void TLocatesForm::CaptureButtonChange() {
  if (!CaptureButton->Value()) {
    if (Action == laCapture) SetAction(laNone);
    return;
  }
  if (!Allowed(CaptureButton)) return;
  // The point is captured at once. The action set afterwards just keeps the key lit until a row is
  // touched or the key is released.
  Run(kCaptureLocatePointSubID, 0, CurrentTimecode.load());
  SetAction(laCapture);
}

void TLocatesForm::NewButtonChange() {
  if (!NewButton->Value()) {
    if (Action == laNew) SetAction(laNone);
    return;
  }
  if (!Allowed(NewButton)) return;
  // Must come before OpenTimeWindow: coming from change, SetAction closes the open window and
  // would close the new one too.
  SetAction(laNew);
  OpenTimeWindow(0);
}

void TLocatesForm::ChangeButtonChange() {
  if (!ChangeButton->Value()) {
    if (Action == laChange) SetAction(laNone);
    return;
  }
  const tLocateRec* p = LocatesList().LocatePoint(ActiveRow - 1);
  if (!p) {
    // Change needs a chosen point; without one the key goes out again before the lock is asked.
    ChangeButton->SetValue(0);
    return;
  }
  if (!Allowed(ChangeButton)) return;
  SetAction(laChange);
  OpenTimeWindow(p->Timecode);
}

void TLocatesForm::RenameButtonChange() {
  if (!RenameButton->Value()) {
    if (Action == laRename) SetAction(laNone);
    return;
  }
  if (!Allowed(RenameButton)) return;
  SetAction(laRename);
}

void TLocatesForm::AssignButtonChange() {
  if (!AssignButton->Value()) {
    if (Action == laAssign) SetAction(laNone);
    return;
  }
  if (!Allowed(AssignButton)) return;
  // SetAction both shows the list and fills it for the chosen point.
  SetAction(laAssign);
}

void TLocatesForm::DeleteButtonChange() {
  if (!DeleteButton->Value()) {
    if (Action == laDelete) SetAction(laNone);
    return;
  }
  if (!Allowed(DeleteButton)) return;
  // Nothing is deleted yet; the confirm button carries the delete command set up in the
  // constructor.
  SetAction(laDelete);
}

void TLocatesForm::ClosePanel() {
  CloseTimeWindow();
  TListForm::FormClose();
}

void LocatePointsPanelCommand(int32_t Value) {
  RunPanelRequest(Value, LocatesForm, [](TLocatesForm* closing) { closing->ClosePanel(); });
}

void InstallLocatePointsPanel() {
  // Has to come first, as CommandList is used directly below.
  EnsureCommandList();
  CommandList->CreateItem(kLocatePointsCommand, kLocatePointsPanelSubID, "Locate Points panel", 203,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            // The local panel follows first, then the request is passed on if the
                            // caller asked for it.
                            LocatePointsPanelCommand(v.Int);
                            if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(kLocatePointsCommand, kLocatePointsPanelSubID, Index,
                                                                 v.Int, false);
                          },
                          -1, 2);
  // Static, because the registry is given its address and it must outlive this function.
  static tLocatePointsEntry entry;
  OpenPanels().Opened<ILocatePointsPanel>(&entry);
}
