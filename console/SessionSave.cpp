/*
 * Builds the save screen on top of the load screen, adding an editable file name, a session title
 * and a template choice above and beside the inherited list. Touching OK leads to
 * FilePathReturned, which turns the typed name into a full path, writes it into the caller's
 * string and posts the file command. If the file exists, it opens a question instead, and a Yes
 * runs FilePathReturned again without that test. The screen closes only after a call that returned
 * true. The caller's string serves first as the folder and then as the result, so it is
 * overwritten last.
 */
#include "console/SessionSave.h"

#include <cctype>

#include "console/ConfirmForms.h"
#include "console/SessionCommands.h"
#include "console/DirTreeView.h"
#include "console/TemplatesPanel.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "core/lib/Utils.h"
#include "platform/sys/Sys.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

// Set by the constructor; CloseScreen and the destructor clear it only while it still points at
// their own screen, so a newer screen's pointer survives.
TSaveSessionForm* SaveSessionForm = nullptr;

namespace {

constexpr int kSaveHeight = 589;
// The name and title fields take this band above the list.
constexpr int kFieldBand = 26;
constexpr uint16_t kSessionNameCommand = 145;
// Posted in place of ReturnedCommand when the template button is latched.
constexpr uint16_t kSaveTemplateCommand = 419;

tKXLabel32* MakeLabel(ui::TWinControl* parent, const char* name, const std::string& caption, int left, int top,
                      int width) {
  auto* l = new tKXLabel32(parent);
  l->Name = name;
  l->SetBounds(left, top, width, 22);
  l->SetColor(gfx::clNone);
  l->SetCaption(caption);
  l->SetParent(parent);
  return l;
}

tKXLabel32* MakeField(ui::TWinControl* parent, const char* name, int left, int top, int width) {
  auto* l = new tKXLabel32(parent);
  l->Name = name;
  l->SetBounds(left, top, width, 22);
  l->SetColor(gfx::clWhite);
  l->SetBorderSize(1);
  l->SetTextLeft(3);
  l->SetEditable(true);
  l->SetParent(parent);
  return l;
}

}  // namespace

TSaveSessionForm::TSaveSessionForm(ui::TComponent* Owner, uint16_t aReturnedCommand, const std::string& aAutoSuffix,
                                   const std::string& aSearchFilter, std::string& Path)
    : TLoadSessionForm(Owner, aReturnedCommand, aAutoSuffix, aSearchFilter, Path, "SaveSessionForm") {
  SaveSessionForm = this;
  ui::TForm::SetBounds(0, 0, Width(), kSaveHeight);
  // Everything below the title moves down to make room for the fields.
  for (ui::TControl* c : {static_cast<ui::TControl*>(InternalDriveButton), static_cast<ui::TControl*>(RemovableDriveButton),
                          static_cast<ui::TControl*>(FolderBevel), static_cast<ui::TControl*>(TreeScroller),
                          static_cast<ui::TControl*>(Grid), static_cast<ui::TControl*>(Scroller),
                          static_cast<ui::TControl*>(SelectPanel), static_cast<ui::TControl*>(TreeView),
                          static_cast<ui::TControl*>(SetBackupButton), static_cast<ui::TControl*>(CopyBackupButton),
                          static_cast<ui::TControl*>(RenameButton), static_cast<ui::TControl*>(DeleteButton),
                          static_cast<ui::TControl*>(NewFolderButton), static_cast<ui::TControl*>(RenameFolderButton),
                          static_cast<ui::TControl*>(DeleteFolderButton), static_cast<ui::TControl*>(OKButton),
                          static_cast<ui::TControl*>(CancelButton)})
    c->SetTop(c->Top() + kFieldBand);
  SetTitle(IsPresets() ? "Save Presets" : "Save Session");
  OKButton->SetCaption("Save    ");
  // Neither button is in the list of controls moved down above, since both are hidden and disabled
  // here.
  for (tKXButton32* b : {PartialLoadButton, KeepPresetsButton}) {
    b->SetVisible(false);
    b->SetEnabled(false);
  }
  // The drive button has already moved down, so this gives its former top: from 40 to 66, and back
  // to 40 for the fields.
  const int top = InternalDriveButton->Top() - kFieldBand;
  Label1 = MakeLabel(this, "Label1", "file name", Grid->Left(), top, 60);
  FilenameLabel = MakeField(this, "FilenameLabel", Grid->Left() + 62, top, 260);
  Label2 = MakeLabel(this, "Label2", "session title", Grid->Left() + 336, top, 80);
  // Starts 418 right of the grid's left edge and is 418 narrower than the grid, so both end at the
  // same right edge.
  SessionTitleLabel = MakeField(this, "SessionTitleLabel", Grid->Left() + 418, top, Grid->Width() - 418);
  SessionTitleLabel->MaxLength = 255;
  AsTemplateButton = new tKXButton32(this);
  AsTemplateButton->Name = "AsTemplateButton";
  AsTemplateButton->SetBounds(OKButton->Left(), OKButton->Top() - 44, OKButton->Width(), 34);
  AsTemplateButton->SetLatching(true);
  AsTemplateButton->SetCurveMax(1);
  AsTemplateButton->SetCaption("as template");
  AsTemplateButton->SetParent(this);
  FilenameLabel->OnChange = [this](ui::TObject* s) { FilenameLabelChange(s); };
  FilenameLabel->SetCaption(OriginalFileName);
  if (!IsPresets()) {
    SessionTitleLabel->SetCaption(SessionState.SessionName);
  } else {
    Label2->SetVisible(false);
    SessionTitleLabel->SetVisible(false);
    SessionTitleLabel->SetEnabled(false);
    // Presets have no title, so the file name takes its place: the label goes from 0 to 336 and
    // the field from 62 to 418, measured from the grid.
    Label1->SetLeft(Label2->Left());
    FilenameLabel->SetLeft(SessionTitleLabel->Left());
    AsTemplateButton->SetVisible(false);
    AsTemplateButton->SetEnabled(false);
  }
}

TSaveSessionForm::~TSaveSessionForm() {
  if (SaveSessionForm == this) SaveSessionForm = nullptr;
}

void TSaveSessionForm::FormCreate() {
  TLoadSessionForm::FormCreate();
  CheckOKEnabled();
}

// Tests only for an empty field; a name such as ".ses" enables OK here but is refused in
// FilePathReturned, where nothing is left before the dot.
void TSaveSessionForm::CheckOKEnabled() {
  if (!FilenameLabel) return;  // still being made
  OKButton->SetEnabled(!FilenameLabel->Caption().empty());
}

void TSaveSessionForm::SelectRow(int Col, int Row) {
  TLoadSessionForm::SelectRow(Col, Row);
  // Rows count from 1 and records from 0, so row 3 is record 2. The range tests come first to keep
  // Rec within the list. While a file action is under way, the typed name stays.
  if (Action != 0 || Row < 1 || Row > ItemCount() || DisplayList->Rec(Row - 1)->OldFormat) return;
  // Touching a listed file proposes saving over it.
  FilenameLabel->SetCaption(DisplayList->Rec(Row - 1)->FileName);
  CheckOKEnabled();
}

void TSaveSessionForm::FilenameLabelChange(ui::TObject*) {
  if (IsValidFileName(FilenameLabel->Caption()))
    CheckOKEnabled();
  else
    ShowWarning(InvalidFileNameText, 0);
}

// Runs on saving and again on closing, so a typed title is kept even when the screen closes
// without a save.
void TSaveSessionForm::KeepTypedTitle() {
  if (IsPresets() || !CommandList) return;
  const std::string title = SessionTitleLabel->Caption();
  if (title != SessionState.SessionName)
    CommandList->Execute(kSessionNameCommand, 0, 0, tCommandValue::OfText(title), true);
}

bool TSaveSessionForm::FilePathReturned(bool CheckOverwrite) {
  std::string name = FilenameLabel->Caption();
  if (!IsValidFileName(name)) {
    ShowWarning(InvalidFileNameText, 0);
    OKButton->SetValue(0);
    return false;
  }
  // Cuts at the first dot, so "Gig.ses" becomes "gig" and then "gig.ses"; without a dot, find
  // gives npos and the whole name stays.
  name = LowerCase(name.substr(0, name.find('.')));
  if (name.empty()) {
    OKButton->SetValue(0);
    return false;
  }
  name += AutoSuffix;
  std::string path;
  uint16_t command = ReturnedCommand;
  if (AsTemplateButton->Value() != 0) {
    path = TemplatesFolder() + name;
    command = kSaveTemplateCommand;
  } else {
    path = ReturnedPath + name;
  }
  // ReturnedPath is still the bare folder when this returns, so the next attempt builds its path
  // correctly. OK stays down until the question is answered.
  if (CheckOverwrite && sys::FileExists(path)) {
    OverwriteConfirmForm = ConfirmBox(this, ScreenArea(this), path + " already exists. Overwrite?",
                                      [this](tConfirmForm* f, bool yes) { OverwriteConfirm(f, yes); }, 0);
    return false;
  }
  // The title command is executed before the file command is posted, so it comes first.
  KeepTypedTitle();
  ReturnedPath = path;
  PostFileCommand(command);
  return true;
}

void TSaveSessionForm::OKButtonChange(ui::TObject*) {
  if (Parent()) SetFocus();
  if (OverwriteConfirmForm) {
    // A second touch while the question is open only closes the question.
    tConfirmForm* box = OverwriteConfirmForm;
    // The pointer and the event go before the box closes, so closing it cannot call
    // OverwriteConfirm.
    OverwriteConfirmForm = nullptr;
    box->ConfirmEvent = nullptr;
    box->FormClose();
    OKButton->SetValue(0);
    return;
  }
  PartialLoadPending = false;
  if (FilePathReturned(true)) CloseScreen();
}

void TSaveSessionForm::OverwriteConfirm(tConfirmForm*, bool Confirmed) {
  OverwriteConfirmForm = nullptr;
  if (!Confirmed) {
    OKButton->SetValue(0);
    return;
  }
  // The name and the template button are read afresh here, not remembered from the first call.
  if (FilePathReturned(false)) CloseScreen();
}

void TSaveSessionForm::CloseScreen() {
  if (OverwriteConfirmForm) {
    // The box's callback holds this screen's pointer and must not run once the screen is gone.
    OverwriteConfirmForm->ConfirmEvent = nullptr;
    OverwriteConfirmForm->FormClose();
    OverwriteConfirmForm = nullptr;
  }
  KeepTypedTitle();
  if (SaveSessionForm == this) SaveSessionForm = nullptr;
  TLoadSessionForm::CloseScreen();
}

void OpenSaveScreen(bool Presets) {
  CloseFileScreens();
  CloseTemplatesPanel();
  ui::TCustomForm* owner = ScreenForms[0];
  if (!owner) return;
  SaveSessionForm = Presets ? new TSaveSessionForm(owner, 436, ".pre", "*.pre", FileCommandPath)
                            : new TSaveSessionForm(owner, 421, ".ses", "*.ses", FileCommandPath);
  SaveSessionForm->SetVarPointer(&SaveSessionForm);
  // Called after construction, so the override runs and CheckOKEnabled finds the name field
  // already made.
  SaveSessionForm->FormCreate();
  SaveSessionForm->Show();
}
