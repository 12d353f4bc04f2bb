/*
 * Saves the automation as numbered passes, each in its own file, and recalls, discards or deletes
 * them from a panel. The panel's keys change no pass themselves: they run mix pass commands, whose
 * handlers check the operator lock, call the free functions here, pass the command on and refresh
 * the panel and status bar. MixPassList is the shared state: LastMixNumber is the number last
 * given out, and LastMixLoaded becomes the parent of the next pass saved. A load must be checked
 * through LastLoadResult before that state is touched.
 */
#include "automation/panels/MixPassesPanel.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "automation/AutomationRecorder.h"
#include "automation/AutomationState.h"
#include "automation/MixPasses.h"
#include "console/ConfirmForms.h"
#include "console/ConsoleBuilder.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/SessionStatus.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/MixFiles.h"
#include "console/sessions/SessionFile.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"

TMixPassForm* MixPassForm = nullptr;
// Keeps the writer's result for the last save, since CreateMixPass itself reports failure only as
// -1.
int LastMixFileResult = 0;

namespace {

// The operator lock's class for the mix passes, as for the other automation
// panels' edits.
constexpr int kMixPassSecurityClass = 5;
constexpr int kPassGridTop = 30, kPassGridHeight = 232, kPassRowHeight = 22;
constexpr int kPassKeyWidth = 106, kPassKeyHeight = 40, kPassKeyPitch = 50;
constexpr int kPassBottomTop = 284, kPassBottomHeight = 44;
constexpr gfx::TColor kPassGridColour = 0x404838, kPassPanelColour = 0x283024;
// Days from the date origin (30 December 1899) to 1 January 1970.
constexpr double kPassEpochDays = 25569.0;

// The wall clock as the operator reads it, for the pass's date column.
double PassSaveTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Adding the zone offset before dividing gives local days. Noon UTC on 2 January 1970 with an
  // offset of 3600 is 133200 seconds, or 1.54 days, giving 25570.54: 13:00 local time.
  return kPassEpochDays + double(now + local.tm_gmtoff) / 86400.0;
}

void WarnMixPass(const std::string& Text) {
  // Without a hook the text is dropped.
  if (ModelConsoleHooks.ShowWarning) ModelConsoleHooks.ShowWarning(Text, 0, nullptr);
}

void RepaintEditorEvents() {
  // Does nothing while no editor panel is found.
  if (auto* editor = OpenPanels().Find<IMixEditorPanel>()) editor->RepaintEvents();
}

// A read that did not take leaves everything as it was: the operator hears
// so beside what the reader itself reported.
void WarnKept(const char* What) {
  // Reports LastLoadResult, so it must be called before another load can overwrite it.
  WarnMixPass(std::string(What) + " not loaded\r\nError " + std::to_string(LastLoadResult) +
       " was encountered\r\nThe automation has been kept");
}

void RunPassCommand(uint16_t SubID, int32_t Index, int32_t Value) {
  if (CommandList) CommandList->Execute(kMixPassesCommand, SubID, Index, tCommandValue(Value), true);
}

// Latching is for keys that hold an action, edit and delete; the others act once per press.
tKXButton32* PassKey(TMixPassForm* Form, const char* Name, const char* Caption, int Left, int Top, int Width,
                     int Height, bool Latching) {
  auto* b = new tKXButton32(Form);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, Height);
  b->SetCaption(Caption);
  b->SetAlignment(ui::TAlignment::taCenter);
  b->SetCurveMax(1);
  b->SetLatching(Latching);
  b->SetColor(0x506040);
  b->SetActiveColour(0x30A0E0);
  b->SetBorderSize(2);
  b->Font.Color = gfx::clWhite;
  b->SetParent(Form);
  return b;
}

tKXLabel32* PassLabel(TMixPassForm* Form, const char* Name, const std::string& Caption, int Left, int Top, int Width) {
  auto* l = new tKXLabel32(Form);
  l->Name = Name;
  l->SetBounds(Left, Top, Width, 20);
  l->SetCaption(Caption);
  l->SetColor(kPassPanelColour);
  l->SetBorderSize(0);
  l->Font.Color = gfx::clWhite;
  l->SetParent(Form);
  return l;
}

std::string PassNumberText(int Number) {
  char text[8];
  // The remainder keeps the text to three figures: 7 gives "007" and 1234 gives "234".
  std::snprintf(text, sizeof text, "%03d", Number % 1000);
  return text;
}

// The list changed: the status bar shows the loaded pass anew, and the
// panel its rows.
void PassesChanged() {
  // Sets a flag for the status bar, while the panel is refreshed at once.
  if (SessionStatusForm) SessionStatusForm->UpdateAll = true;
  if (MixPassForm) MixPassForm->GetValues();
}

// 3100/203: the pass's comment, cut to what a pass keeps; peers get the
// comment as kept.
void MixPassCommentCommand(tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& v, bool ToNetwork) {
  // Checked for commands from peers as well, because the test does not look at ToNetwork.
  if (!CheckLiveSecurity(nullptr, kMixPassSecurityClass, 0)) return;
  tMixPassRec* r = MixPassList ? MixPassList->MixPass(Index) : nullptr;
  if (!r) return;
  // substr copes with shorter texts, so an empty comment is stored as empty.
  r->Name = v.Text.substr(0, kMaxMixPassName);
  SetSessionChanged(true);
  if (ToNetwork && NetworkLayerHooks.SendCommandString)
    NetworkLayerHooks.SendCommandString(kMixPassesCommand, SubID, Index, r->Name);
  if (SessionStatusForm) SessionStatusForm->UpdateAll = true;
  // One row is enough, since a comment changes neither the order nor the number of passes.
  if (MixPassForm) MixPassForm->RefreshRow(Index + 1);
}

class tMixPassesEntry : public IMixPassesPanel {
public:
  void EnableButtons() override {
    if (MixPassForm) MixPassForm->EnableButtons();
  }
};

}  // namespace

// ---- The passes ----

int32_t CreateMixPass() {
  // Returns the new pass's index in the list, or -1 when there is no list, the numbers are used up
  // or the file could not be written.
  if (!MixPassList || MixPassList->LastMixNumber >= kMaxMixPassNumber) return -1;
  // Only a candidate: LastMixNumber moves on after the file is written, so a failed save does not
  // use up a number.
  const auto n = uint16_t(MixPassList->LastMixNumber + 1);
  // Repeats until nothing recorded is left to store, so that the file holds the whole automation.
  while (StoreRecordedAutomation()) {
  }
  ConvertEventStates(true);
  LastMixFileResult = SaveMixFile(MixPassFileName(MixSessionFileName, n));
  // On failure no record is added and both the loaded pass and the changed mark stay as they were.
  if (LastMixFileResult != sesres::Ok) {
    // The writer told the operator; the automation is still only in memory.
    SetAutoSaveCountdown(true);
    return -1;
  }
  MixPassList->LastMixNumber = n;
  // LastMixLoaded is read as the parent before it is overwritten below. With pass 3 loaded and 5
  // the last number, the new pass is 6 with parent 3, and 6 then counts as loaded.
  auto* r = new tMixPassRec{n, PassSaveTime(), MixPassList->LastMixLoaded, "mix " + std::to_string(n), true};
  const int32_t index = MixPassList->Add(r);
  MixPassList->LastMixLoaded = n;
  // The pass is kept in its own file now: the working mix's last pass is
  // no longer one to discard.
  SetMixChanged(false);
  SetSessionChanged(true);
  return index;
}

void RecallMixPass(int32_t Index) {
  const tMixPassRec* r = MixPassList ? MixPassList->MixPass(Index) : nullptr;
  if (!r) return;
  // Copied before the load, so nothing afterwards depends on the record still being there.
  const uint16_t number = r->Number;
  LoadMixPass(number, "Loading Mix");
  // A failed load returns before the loaded number, the changed mark and the session are touched.
  if (LastLoadResult != sesres::Ok) {
    WarnKept("Mix Pass");
    return;
  }
  MixPassList->LastMixLoaded = number;
  // The working mix's last pass belongs to the automation just replaced.
  SetMixChanged(false);
  SetSessionChanged(true);
  // Runs the automation once for the present time with the data just loaded.
  ServiceAutomation(CurrentTimecode.load());
}

void DiscardMixPass() {
  // Tested here as well as on the key, since the automation may have started while the question
  // was on screen.
  if (AutomationRunning) return;
  // New passes are numbered from LastMixNumber + 1, so 0 is never given to one and can stand for
  // the previous mix.
  LoadMixPass(0, "Restoring previous Mix");
  if (LastLoadResult != sesres::Ok) {
    WarnKept("Previous Mix");
    return;
  }
  ConvertEventStates(false);
  ServiceAutomation(CurrentTimecode.load());
  SetSessionChanged(true);
}

void DeleteMixPass(int32_t Index) {
  // An index without a pass leaves the session unmarked.
  if (!MixPassList || !MixPassList->MixPass(Index)) return;
  MixPassList->DeleteMixPass(Index, MixSessionFileName);
  SetSessionChanged(true);
}

void DeleteMixPasses() {
  if (MixPassList) MixPassList->DeleteMixPasses(MixSessionFileName);
}

// ---- The panel ----

TMixPassForm::TMixPassForm(ui::TComponent* Owner) : TListForm(Owner, nullptr, "MixPassForm") {
  // Set here rather than passed to the base constructor, because rows_ is a member and is not yet
  // constructed when the base is built.
  List = &rows_;
  SetTitle("Mix Passes");
  SetColor(kPassPanelColour);
  ResetWidthsButton->SetVisible(false);
  EditActions.set(mpEditText);
  SelectActions.set(mpDelete);
  // Number, date and parent are fixed when the pass is saved, so the comment is the one column
  // that can be typed.
  EditColumns.set(3);
  DefaultEditColumn = 3;
  Grid->SetColCount(4);
  Grid->FixedRows = 1;
  DefaultColWidths = {40, 118, 40, 222};
  for (int c = 0; c < 4; ++c) Grid->SetColWidths(c, DefaultColWidths[size_t(c)]);
  Grid->SetDefaultRowHeight(kPassRowHeight);
  Grid->SetBounds(8, kPassGridTop, 424, kPassGridHeight);
  Grid->SetColor(kPassGridColour);
  Grid->Cells(0, 0) = "No";
  Grid->Cells(1, 0) = "Date / Time";
  Grid->Cells(2, 0) = "Par";
  Grid->Cells(3, 0) = "Comments";
  Scroller->SetBounds(Grid->Left() + Grid->Width(), kPassGridTop, Scroller->Width(), kPassGridHeight);
  // Lies over the lowest 30 pixels of the grid, from 232 to 262.
  SelectPanel->SetBounds(Grid->Left(), Grid->Top() + Grid->Height() - 30, Grid->Width(), 30);
  fDarkColour = 0x202818;
  fBrightColour = 0x80A070;

  const int side = Scroller->Left() + Scroller->Width() + 10;
  SaveButton = PassKey(this, "SaveButton", "save mix", side, kPassGridTop, kPassKeyWidth, kPassKeyHeight, false);
  DiscardButton = PassKey(this, "DiscardButton", "discard pass", side, kPassGridTop + kPassKeyPitch, kPassKeyWidth,
                          kPassKeyHeight, false);
  EditButton = PassKey(this, "EditButton", "edit text", side, kPassGridTop + 2 * kPassKeyPitch, kPassKeyWidth,
                       kPassKeyHeight, true);
  DeleteButton = PassKey(this, "DeleteButton", "delete", side, kPassGridTop + 3 * kPassKeyPitch, kPassKeyWidth,
                         kPassKeyHeight, true);
  // Recall and Cancel are placed from the right edge: each takes 106 plus 8 pixels, which puts
  // them at kWidth - 228 and kWidth - 114.
  RecallButton = PassKey(this, "RecallButton", "Recall", kWidth - 2 * (kPassKeyWidth + 8), kPassBottomTop,
                         kPassKeyWidth, kPassBottomHeight, false);
  CancelButton = PassKey(this, "CancelButton", "Cancel", kWidth - (kPassKeyWidth + 8), kPassBottomTop, kPassKeyWidth,
                         kPassBottomHeight, false);
  SaveButton->OnChange = [this](ui::TObject*) { SaveButtonChange(); };
  DiscardButton->OnChange = [this](ui::TObject*) { DiscardButtonChange(); };
  EditButton->OnChange = [this](ui::TObject*) { EditButtonChange(); };
  DeleteButton->OnChange = [this](ui::TObject*) { DeleteButtonChange(); };
  RecallButton->OnChange = [this](ui::TObject*) { RecallButtonChange(); };
  // Cancel and the close key run the same command, so either one also closes the panel on mirrored
  // consoles.
  CancelButton->OnChange = [](ui::TObject*) { RunPassCommand(kMixPassesPanelSubID, 0, 0); };
  // The command number sits in the upper 16 bits, the delete sub-ID in the lower.
  SelectConfirmButton->SetMessageHeader(uint32_t(kMixPassesCommand) << 16 | kDeleteMixPassSubID);
  SelectConfirmButton->SetCaption("      delete");

  LoadedLabel = PassLabel(this, "LoadedLabel", "Mix Pass  loaded: ", 8, kPassBottomTop + 12, 120);
  LoadedName = PassLabel(this, "LoadedName", "", 130, kPassBottomTop + 12, 180);

  ui::TForm::SetBounds(1024 - kWidth - 10, 200, kWidth, kHeight);
  CloseButton->SetLeft(kWidth - CloseButton->Width() - 2);
  CloseButton->OnChange = [](ui::TObject*) { RunPassCommand(kMixPassesPanelSubID, 0, 0); };
  for (tKXLabel32* t : {TitleLabel1, TitleLabel2}) t->SetWidth(CloseButton->Left() - 2 - t->Left());
  // Left until the keys and labels exist, since FillGrid and EnableButtons use them without a null
  // test.
  FormCreate();
}

TMixPassForm::~TMixPassForm() {
  // The question's callback holds this panel's pointer. Without clearing it, an answer given after
  // the panel has gone would reach a destroyed object.
  if (DiscardConfirmForm) DiscardConfirmForm->ConfirmEvent = nullptr;
  if (MixPassForm == this) MixPassForm = nullptr;
}

void TMixPassForm::FillGrid() {
  // Filled anew in the order of MixPassList, so a grid row and a pass index stay one apart.
  // FillRow relies on this when it reads MixPassList directly.
  rows_.Clear();
  if (MixPassList)
    for (int32_t i = 0; i < MixPassList->Count(); ++i) rows_.Add(MixPassList->Item(i));
  // With row 3 active and one of three passes deleted, 3 is greater than 2 and the choice is
  // dropped before the base form draws.
  if (ActiveRow > rows_.Count()) ActiveRow = 0;
  TListForm::FillGrid();
  LoadedName->SetCaption(MixPassList ? MixPassList->GetMixPassLoadedName() : "");
  EnableButtons();
}

void TMixPassForm::FillRow(int Row) {
  const tMixPassRec* r = MixPassList ? MixPassList->MixPass(Row - 1) : nullptr;
  if (!r) return;
  Grid->Cells(0, Row) = PassNumberText(r->Number);
  Grid->Cells(1, Row) = DateTimeToShortStr(r->Time);
  // A parent of 0 means the pass was saved with none loaded, and the cell stays blank.
  Grid->Cells(2, Row) = r->Parent == 0 ? std::string() : PassNumberText(r->Parent);
  Grid->Cells(3, Row) = r->Name;
}

void TMixPassForm::SetCellFont(gfx::TFont& Font, int Col, int Row) {
  // The base form sets its font first, so that the grey of a pass without its file is not
  // overwritten.
  TListForm::SetCellFont(Font, Col, Row);
  const tMixPassRec* r = Row >= 1 && MixPassList ? MixPassList->MixPass(Row - 1) : nullptr;
  if (r && !r->FilePresent) Font.Color = gfx::clGray;
}

void TMixPassForm::SelectRow(int Col, int Row) {
  const tMixPassRec* r = MixPassList ? MixPassList->MixPass(Row - 1) : nullptr;
  // A pass whose file is missing cannot be chosen for recall or editing, but it can still be
  // picked for deletion.
  if (!r || (!r->FilePresent && Action != mpDelete)) return;
  TListForm::SelectRow(Col, Row);
  // Whether Recall is enabled depends on the chosen row.
  EnableButtons();
}

void TMixPassForm::EditorExit(int Col, int Row) {
  TListForm::EditorExit(Col, Row);
  const tMixPassRec* r = MixPassList ? MixPassList->MixPass(Row - 1) : nullptr;
  if (!r || Col != 3) return;
  const std::string text = Grid->Cells(Col, Row);
  // Sent only when the text differs, so just opening and leaving the editor does not mark the
  // session changed.
  if (text != r->Name && CommandList)
    CommandList->Execute(kMixPassesCommand, kMixPassCommentSubID, Row - 1, tCommandValue::OfText(text), true);
}

void TMixPassForm::SetAction(int NewAction) {
  TListForm::SetAction(NewAction);
  // The keys follow Action as the base form left it, not the value asked for.
  EditButton->SetValue(Action == mpEditText ? 1 : 0);
  DeleteButton->SetValue(Action == mpDelete ? 1 : 0);
  EnableButtons();
}

// Has to run whenever the chosen row, the action, the list, MixChanged or AutomationRunning
// changes; the open-panel entry lets other code ask for it.
void TMixPassForm::EnableButtons() {
  const tMixPassRec* chosen = MixPassList ? MixPassList->MixPass(ActiveRow - 1) : nullptr;
  RecallButton->SetEnabled(chosen && chosen->FilePresent && Action == mpNone && !AutomationRunning);
  // The same limit that CreateMixPass tests before it takes a number.
  SaveButton->SetEnabled(MixPassList && MixPassList->LastMixNumber < kMaxMixPassNumber && !AutomationRunning);
  DiscardButton->SetEnabled(MixChanged && !AutomationRunning);
}

void TMixPassForm::SaveButtonChange() {
  if (AutomationRunning) return;
  SetAction(mpNone);
  RunPassCommand(kSaveMixPassSubID, 0, 0);
}

void TMixPassForm::DiscardButtonChange() {
  // One question at a time: the pointer stays set until it is answered.
  if (DiscardConfirmForm || AutomationRunning) return;
  SetAction(mpNone);
  // The question stands just above the key.
  const gfx::TRect key = DiscardButton->BoundsRect();
  const gfx::TPoint origin = ScreenOrigin(this);
  // In screen coordinates and 120 pixels wider than the key on each side: for a key 106 wide the
  // box is 346 by 126, ending 4 pixels above it.
  const gfx::TRect above{origin.X + key.Left - 120, origin.Y + key.Top - 130, origin.X + key.Right + 120,
                         origin.Y + key.Top - 4};
  DiscardConfirmForm = ConfirmBox(this, above, "Discard last mix pass?",
                                  [this](tConfirmForm*, bool Yes) {
                                    // Cleared on either answer, so the key can ask again.
                                    DiscardConfirmForm = nullptr;
                                    if (Yes) RunPassCommand(kDiscardMixPassSubID, 0, 0);
                                  },
                                  0);
}

void TMixPassForm::EditButtonChange() {
  if (!EditButton->Value()) {
    // Ends the action only if it is still editing, so the key going out because delete took over
    // does not cancel delete.
    if (Action == mpEditText) SetAction(mpNone);
    return;
  }
  if (!CheckLiveSecurity(EditButton, kMixPassSecurityClass, 0)) return;
  SetAction(mpEditText);
}

void TMixPassForm::DeleteButtonChange() {
  if (!DeleteButton->Value()) {
    if (Action == mpDelete) SetAction(mpNone);
    return;
  }
  if (!CheckLiveSecurity(DeleteButton, kMixPassSecurityClass, 0)) return;
  // Choosing this action deletes nothing; the confirm button carries the delete command.
  SetAction(mpDelete);
}

void TMixPassForm::RecallButtonChange() {
  const tMixPassRec* chosen = MixPassList ? MixPassList->MixPass(ActiveRow - 1) : nullptr;
  // Repeats the tests of EnableButtons, because the state may have changed since the key was last
  // enabled.
  if (!chosen || !chosen->FilePresent || Action != mpNone || AutomationRunning) return;
  RunPassCommand(kRecallMixPassSubID, ActiveRow - 1, 0);
  // A separate command, so that mirrored consoles close their panel too.
  RunPassCommand(kMixPassesPanelSubID, 0, 0);
}

void MixPassesPanelCommand(int32_t Value) {
  RunPanelRequest(
      Value, MixPassForm, [](TMixPassForm* closing) { closing->FormClose(); },
      [] {
        if (MixPassList) MixPassList->CheckMixFiles(MixSessionFileName);
      });
}

void InstallMixPassesPanel() {
  // Creates the command list if needed; the registrations below use it without a test.
  EnsureCommandList();
  CommandList->CreateItem(kMixPassesCommand, kMixPassesPanelSubID, "Mix Passes panel", 203,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            MixPassesPanelCommand(v.Int);
                            if (ToNetwork && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(kMixPassesCommand, kMixPassesPanelSubID, Index, v.Int,
                                                                 false);
                          },
                          -1, 2);
  // The pass commands: the operator lock first, then the change, then the
  // peers.
  auto pass = [](void (*Act)(int32_t Index)) {
    // Captures a plain function pointer, so the functions given to pass must be lambdas without
    // captures.
    return [Act](tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& v, bool ToNetwork) {
      // A refusal stops the change and the sending alike.
      if (!CheckLiveSecurity(nullptr, kMixPassSecurityClass, 0)) return;
      Act(Index);
      // Passes on the index and value as received, so each peer carries out the action on its own
      // list.
      if (ToNetwork && NetworkLayerHooks.SendCommand)
        NetworkLayerHooks.SendCommand(kMixPassesCommand, SubID, Index, v.Int);
      // Comes after the action, so the panel and status bar show its result.
      PassesChanged();
    };
  };
  CommandList->CreateItem(kMixPassesCommand, kSaveMixPassSubID, "Save Mix Pass", 0,
                          pass([](int32_t) { CreateMixPass(); }), 0, 0);
  CommandList->CreateItem(kMixPassesCommand, kRecallMixPassSubID, "Recall Mix Pass", 0, pass([](int32_t Index) {
                            RecallMixPass(Index);
                            // Recall and discard replace the events on show in the editor, so
                            // these two also repaint it.
                            RepaintEditorEvents();
                          }),
                          0, 0);
  // Registered apart from the others because it carries text, which its handler cuts and sends as
  // a string.
  CommandList->CreateStringItem(kMixPassesCommand, kMixPassCommentSubID, "Edit Mix Pass Comments", 0,
                                MixPassCommentCommand);
  CommandList->CreateItem(kMixPassesCommand, kDeleteMixPassSubID, "Delete Mix Pass", 0,
                          pass([](int32_t Index) { DeleteMixPass(Index); }), 0, 0);
  CommandList->CreateItem(kMixPassesCommand, kDiscardMixPassSubID, "Discard last Mix Pass", 0, pass([](int32_t) {
                            DiscardMixPass();
                            RepaintEditorEvents();
                          }),
                          0, 0);
  // Must outlive this function, since the registry is given its address.
  static tMixPassesEntry entry;
  OpenPanels().Opened<IMixPassesPanel>(&entry);
}
