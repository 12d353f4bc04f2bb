/*
 * Shows the files of a folder beside a folder tree, lets the operator manage both, and hands the
 * chosen path to the main window as a posted command. A folder change runs through ChangePath and
 * Refresh, which refill DisplayList and then the grid. SetAction switches between the modes
 * (rename, delete, backup, partial load and folder work), and the mode decides what a tap on a row
 * or folder does. Questions are answered later through callbacks, so what they need is kept in
 * members or in the box. ReturnedPath holds a folder until FilePathReturned adds the file name.
 * OpenLoadScreen constructs the form, then calls FormCreate, then Show.
 */
#include "console/SessionLoad.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "console/ConfirmForms.h"
#include "console/ConsoleBuilder.h"
#include "console/DirTreeView.h"
#include "console/MainFormHooks.h"
#include "console/PartialLoadPanel.h"
#include "console/SessionCommands.h"
#include "console/SessionSave.h"
#include "console/TemplatesPanel.h"
#include "console/sessions/LibraryFiles.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "core/lib/Utils.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Controls.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

// The file screen now open, of either kind, while LoadSessionForm stands for a load screen. Both
// are cleared as soon as a screen closes.
TLoadSessionForm* FileScreen = nullptr;
TLoadSessionForm* LoadSessionForm = nullptr;

const char* const InvalidFileNameText =
    "Invalid file name\r\nThe name is invalid because it contains one of these characters\r\n\\ / : * ? > < |";
const char* const InvalidFolderNameText =
    "Invalid folder name\r\nThe name is invalid because it contains one of these characters\r\n\\ / : * ? > < |";
const char* const NoProjectsFolderText =
    "No Projects folder found\r\nPlease create a folder named Projects on your main drive\r\nbefore loading and "
    "saving sessions";

tFolderNameLabel::tFolderNameLabel(TLoadSessionForm* Screen) : tKXLabel32(Screen), screen_(Screen) {}

// Ends the edit of a folder name and reports it to the screen once: a changed text as edited, an
// unchanged one as cancelled.
void tFolderNameLabel::EditorExit(ui::TObject* sender) {
  const bool modified = Editor && Editor->Modified;
  // Copied here because Node is cleared before the screen is called. The screen's answer goes
  // through SetAction, which may end this editor again; that second pass then finds no node and
  // returns.
  ui::TTreeNode* node = Node;
  tKXLabel32::EditorExit(sender);
  SetVisible(false);
  Node = nullptr;
  if (!node) return;
  if (modified) {
    std::string s = Caption();
    screen_->TreeViewEdited(node, s);
  } else {
    screen_->TreeViewCancelEdit(node);
  }
}

namespace {

constexpr int kFormWidth = 1016, kFormHeight = 563;
constexpr int kTop = 26;
constexpr int kTreeLeft = 4, kTreeTop = 52, kTreeWidth = 136, kTreeHeight = 496;
constexpr int kTreeScrollerPage = 27;
constexpr int kGridLeft = 172;
constexpr int kButtonLeft = 910, kButtonWidth = 100, kButtonHeight = 34;
// The backup column is a little wider than designed so that its header
// reads whole.
constexpr std::array<int, 9> kColWidths = {160, 91, 256, 18, 24, 34, 60, 34, 26};
constexpr size_t kMaxShort = 31;
constexpr gfx::TColor kGrey = gfx::clGray;
constexpr gfx::TColor kDisabledText = 5263440;

// Compares characters and not path parts, so folder prefixes should end in a separator: "/p/show"
// would also match "/p/show2/". An empty prefix matches every text, which callers have to rule out
// themselves.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return prefix.size() <= text.size() && LowerCase(text.substr(0, prefix.size())) == LowerCase(prefix);
}

// Takes seconds since the epoch and shows local time, day first, such as "31/12/24 18:05". A time
// of 0 means unknown and leaves the cell blank.
std::string DateText(double t) {
  if (t == 0) return "";
  const std::time_t s = std::time_t(t);
  std::tm tm{};
  localtime_r(&s, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%y %H:%M", &tm);
  return buf;
}

// Counts for the widths 1, 2, 3, 4, 6 and 8 joined by ",", trailing zero
// counts left out; empty when all are zero.
std::string WidthCounts(const std::array<uint16_t, 8>& n) {
  // The count for width w sits at index w - 1, so the entries for 5 and 7 are passed over. With
  // {4, 2, 0, 0, 0, 1, 0, 0} the last non-zero width is 6 and the text is "4,2,0,0,1"; the zeros
  // in between stay, so that a position always means the same width.
  static constexpr int kWidths[] = {1, 2, 3, 4, 6, 8};
  int last = -1;
  for (int i = 0; i < 6; ++i)
    if (n[size_t(kWidths[i] - 1)] != 0) last = i;
  std::string s;
  for (int i = 0; i <= last; ++i) s += (i ? "," : "") + std::to_string(n[size_t(kWidths[i] - 1)]);
  return s.substr(0, kMaxShort);
}

tKXButton32* MakeButton(ui::TWinControl* parent, const char* name, const std::string& caption, int left, int top,
                        int width, int height, bool latching) {
  auto* b = new tKXButton32(parent);
  b->Name = name;
  b->SetBounds(left, top, width, height);
  b->SetLatching(latching);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  // A disabled button keeps its caption readable on the grey screen.
  b->SetDisabledColour(kDisabledText);
  b->SetParent(parent);
  return b;
}

bool IsDriveRoot(const ui::TTreeNode* node) { return node && !node->Parent(); }



// Copies From to To through a temporary file beside To, which replaces To
// only when the copy is whole: a stick pulled half-way leaves the old file.
bool CopyWhole(const std::string& From, const std::string& To) {
  // For "/m/a.ses" the temporary file is "/m/.a.ses.copy". Being in the same folder keeps the
  // rename within one file system, where it can replace the old file in one step.
  const std::string temp = sys::ExtractFilePath(To) + "." + sys::ExtractFileName(To) + ".copy";
  std::error_code ec;
  std::filesystem::copy_file(From, temp, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  std::filesystem::rename(temp, To, ec);
  if (ec) {
    std::error_code ec2;
    std::filesystem::remove(temp, ec2);
    return false;
  }
  return true;
}

}  // namespace

// Adds up the offsets of the control and all its parents. A button at 910, 26 on a form placed at
// 4, 102 gives an area starting at 914, 128.
gfx::TRect ScreenArea(const ui::TControl* c) {
  gfx::TPoint p{0, 0};
  for (const ui::TControl* i = c; i; i = i->Parent()) {
    p.X += i->Left();
    p.Y += i->Top();
  }
  return gfx::Bounds(p.X, p.Y, c->Width(), c->Height());
}

// ---------------------------------------------------------------------------
// Construction

TLoadSessionForm::TLoadSessionForm(ui::TComponent* Owner, uint16_t aReturnedCommand, const std::string& aAutoSuffix,
                                   const std::string& aSearchFilter, std::string& Path, const std::string& Name)
    : TListForm(Owner, nullptr, Name), ReturnedPath(Path) {
  FileScreen = this;
  ui::TForm::SetBounds(0, 0, kFormWidth, kFormHeight);
  // The name must be taken before the next line cuts ReturnedPath down to its folder:
  // "/p/show/a.ses" gives "a.ses" and "/p/show/".
  OriginalFileName = sys::ExtractFileName(ReturnedPath);
  ReturnedPath = sys::ExtractFilePath(ReturnedPath);
  // OriginalPath keeps the folder the screen was opened with; the folder commands refuse to delete
  // it or a folder above it.
  OriginalPath = LastInternalPath = ReturnedPath;
  SearchFilter = aSearchFilter.substr(0, kMaxShort);
  AutoSuffix = aAutoSuffix.substr(0, kMaxShort);
  ReturnedCommand = aReturnedCommand;
  SetTitle(IsPresets() ? "Load Presets" : "Load Session");
  CloseButton->SetCaption("CANCEL");
  CloseButton->SetLeft(kFormWidth - CloseButton->Width() - 2);
  ResetWidthsButton->SetVisible(false);

  InternalDriveButton = MakeButton(this, "InternalDriveButton", "internal", kTreeLeft, kTop, 66, 22, true);
  // Set before the handlers are attached, so this first value does not run DriveButtonChange while
  // the tree and the list do not exist yet.
  InternalDriveButton->SetValue(1);
  RemovableDriveButton = MakeButton(this, "RemovableDriveButton", "removable", kTreeLeft + 70, kTop, 66, 22, true);
  RemovableDriveButton->SetEnabled(false);
  for (tKXButton32* b : {InternalDriveButton, RemovableDriveButton})
    b->OnChange = [this](ui::TObject* s) { DriveButtonChange(s); };

  FolderBevel = new tKXBevel32(this);
  FolderBevel->Name = "FolderBevel";
  FolderBevel->SetBounds(kTreeLeft, kTreeTop, kTreeWidth, kTreeHeight);
  FolderBevel->SetColor(12300462);
  FolderBevel->SetBorderSize(1);
  FolderBevel->SetParent(this);

  TreeScroller = new tVScroller32(this);
  TreeScroller->Name = "TreeScroller";
  TreeScroller->SetBounds(kTreeLeft + kTreeWidth + 1, kTreeTop, 27, kTreeHeight);
  TreeScroller->SetCurveType(cv_Int);
  TreeScroller->SetCurveMin(0);
  // The highest position is one less than the row count, so a single page of 27 rows gives 0 to
  // 26.
  TreeScroller->SetCurveMax(kTreeScrollerPage - 1);
  TreeScroller->SetPageSize(kTreeScrollerPage);
  TreeScroller->OnChange = [this](ui::TObject* s) { TreeScrollerChange(s); };
  TreeScroller->SetParent(this);

  // The grid: nine columns beside the tree.
  Grid->SetColCount(int(kColWidths.size()));
  int gridWidth = 0;
  for (size_t c = 0; c < kColWidths.size(); ++c) {
    Grid->SetColWidths(int(c), kColWidths[c]);
    gridWidth += kColWidths[c];
  }
  // The width is 703 + 2 = 705, so the grid ends at 877, where the scroller starts and the button
  // column at 910 is still clear. The height of 522 from 26 makes the grid end at 548, level with
  // the folder tree.
  Grid->SetBounds(kGridLeft, kTop, gridWidth + 2, kTreeTop + kTreeHeight - kTop);
  Scroller->SetBounds(Grid->Left() + Grid->Width(), Grid->Top(), Scroller->Width(), Grid->Height());
  SelectPanel->SetBounds(Grid->Left(), Grid->Top() + Grid->Height() - 30, Grid->Width(), 30);

  int y = kTop;
  // Places a button and moves y on by its height and the gap: the first stands at 26, the second
  // at 26 + 34 + 14 = 74, the third at 74 + 34 + 6 = 114. The order of the calls is therefore the
  // order on the screen.
  auto side = [&](const char* name, const char* caption, int gap = 6) {
    tKXButton32* b = MakeButton(this, name, caption, kButtonLeft, y, kButtonWidth, kButtonHeight, true);
    y += kButtonHeight + gap;
    return b;
  };
  PartialLoadButton = side("PartialLoadButton", " partial load", 14);
  SetBackupButton = side("SetBackupButton", " set backup");
  CopyBackupButton = side("CopyBackupButton", " copy backup");
  // Stays off until a removable drive is present and at least one listed file is marked for
  // backup.
  CopyBackupButton->SetEnabled(false);
  RenameButton = side("RenameButton", "rename file");
  DeleteButton = side("DeleteButton", "delete files", 14);
  NewFolderButton = side("NewFolderButton", " new folder");
  RenameFolderButton = side("RenameFolderButton", " rename folder");
  DeleteFolderButton = side("DeleteFolderButton", " delete folder", 14);
  KeepPresetsButton = side("KeepPresetsButton", "keep old_presets");
  KeepPresetsButton->SetNumGlyphs(2);
  KeepPresetsButton->SetValue(1);
  // The two lowest buttons are placed from the bottom up, at 472 and 514, so that the second ends
  // at 548 with the tree and the grid.
  OKButton = MakeButton(this, "OKButton", "Load    ", kButtonLeft, kTreeTop + kTreeHeight - 2 * kButtonHeight - 8,
                        kButtonWidth, kButtonHeight, true);
  OKButton->SetEnabled(false);
  CancelButton = MakeButton(this, "CancelButton", "Cancel  ", kButtonLeft, kTreeTop + kTreeHeight - kButtonHeight,
                            kButtonWidth, kButtonHeight, false);
  PartialLoadButton->OnChange = [this](ui::TObject* s) { PartialLoadButtonChange(s); };
  SetBackupButton->OnChange = [this](ui::TObject* s) { SetBackupButtonChange(s); };
  CopyBackupButton->OnChange = [this](ui::TObject* s) { CopyBackupButtonChange(s); };
  RenameButton->OnChange = [this](ui::TObject* s) { RenameButtonChange(s); };
  DeleteButton->OnChange = [this](ui::TObject* s) { DeleteButtonChange(s); };
  NewFolderButton->OnChange = [this](ui::TObject* s) { NewFolderButtonChange(s); };
  RenameFolderButton->OnChange = [this](ui::TObject* s) { RenameFolderButtonChange(s); };
  DeleteFolderButton->OnChange = [this](ui::TObject* s) { DeleteFolderButtonChange(s); };
  OKButton->OnChange = [this](ui::TObject* s) { OKButtonChange(s); };
  CancelButton->OnChange = [this](ui::TObject*) { CloseScreen(); };
  CloseButton->OnChange = [this](ui::TObject*) { CloseScreen(); };
  SelectConfirmButton->SetCaption("     delete");
  // SetAction and DeleteFiles put this button back to 0, so a change to 0 must not start a
  // deletion.
  SelectConfirmButton->OnChange = [this](ui::TObject*) {
    if (SelectConfirmButton->Value() != 0) DeleteFiles();
  };

  if (IsPresets()) PartialLoadButton->SetVisible(false);

  EditColumns.set(0);
  EditActions.set(faRenameFile);
  SelectActions.set(faDeleteFiles);
  // The size of the number less one is the column and the sign is the direction: -2 is the date
  // column in its negative direction, 1 the file name in its positive one.
  SortColumn = -2;
  DisplayList = std::make_unique<tFileDisplayList>();
  // The base class gets a plain pointer; DisplayList keeps the ownership, so List must not outlive
  // it.
  List = DisplayList.get();
  FillRow(0);

  TreeView = new tDirTreeView(this);
  TreeView->Name = "TreeView";
  TreeView->SetBounds(kTreeLeft + 1, kTreeTop + 1, kTreeWidth - 2, kTreeHeight - 2);
  TreeView->SetColor(FolderBevel->Color());
  TreeView->Font.Name = "Arial";
  TreeView->Font.Size = 9;
  // Folder names are not edited in the tree itself but in FolderNameLabel, which is laid over the
  // node.
  TreeView->ReadOnly = true;
  TreeView->ShowRoot = false;
  TreeView->Indent = 8;
  TreeView->HideSelection = false;
  TreeView->OnChange = [this](ui::TObject*, ui::TTreeNode* node) { TreeViewOnChange(node); };
  auto expanded = [this](ui::TObject*, ui::TTreeNode*) {
    SetTreeScroller();
    if (TreeScroller->Value() > int(TreeScroller->CurveMax()) - TreeScroller->PageSize())
      TreeScroller->SetValue(int(TreeScroller->CurveMax()));
  };
  TreeView->OnExpanded = expanded;
  TreeView->OnCollapsed = expanded;
  TreeView->SetParent(this);

  FolderNameLabel = new tFolderNameLabel(this);
  FolderNameLabel->Name = "FolderNameLabel";
  FolderNameLabel->SetEditable(true);
  FolderNameLabel->SetColor(gfx::clWhite);
  FolderNameLabel->SetVisible(false);
  FolderNameLabel->SetParent(this);
}

TLoadSessionForm::~TLoadSessionForm() {
  // Cleared only while they still point here, since another screen may have taken the variables by
  // the time this one is destroyed.
  if (FileScreen == this) FileScreen = nullptr;
  if (LoadSessionForm == this) LoadSessionForm = nullptr;
  // DisplayList is destroyed before the base class destructor runs, so the base must not be left
  // with a pointer to it.
  List = nullptr;
}

void TLoadSessionForm::FormCreate() {
  SetLeft((1024 - Width()) / 2);
  SetTop((768 - Height()) / 2);
  for (tKXButton32* b : {OKButton, CancelButton}) {
    b->InvertOuterBorder = true;
    b->DownNotify = false;
  }
  StoredSort_ = SortColumn;
  TListForm::FormCreate();
  GetTree();
  if (TreeView->Items.Count() == 0) ShowInformation(NoProjectsFolderText, 0);
  if (SortColumn != DisplayList->SortOrder) ChangeSortOrder(SortColumn);
  ChangePath(ReturnedPath);
  // The button says keep and the flag says clear, so the value is reversed here and again in
  // FilePathReturned.
  KeepPresetsButton->SetValue(SessionState.LoadClearsPresets ? 0 : 1);
  BringToFront();
  SetAction(0);
}

// ---------------------------------------------------------------------------
// Folders

void TLoadSessionForm::GetTree() {
  // The nodes are made anew: an edit on the tree has nothing left to name.
  if (FolderNameLabel) FolderNameLabel->Node = nullptr;
  // The tree is filled for the drive whose button is on and is given ReturnedPath, so a move to
  // another folder must reach ReturnedPath before the tree can follow it.
  TreeView->FillFolders(InternalDriveButton->Value() != 0, RemovableDriveButton->Value() != 0, ReturnedPath);
  // Whether a removable drive is there is asked of the drive table, whichever
  // button is on; one that has just arrived counts once it has been looked at.
  const std::string root = FindRemovableDrive();
  RemovableFound(root, !root.empty() && DeviceArrivalIdle());
  SetTreeScroller();
}

// Brings the buttons in line with the drive's presence and returns early when nothing has changed.
// The first root seen becomes the remembered path. A drive that goes away also ends a copy in
// preparation, since it would have lost one of its two sides.
void TLoadSessionForm::RemovableFound(const std::string& Root, bool Present) {
  if (RemovableDriveButton->Enabled() == Present) {
    if (Present && LastRemovablePath.empty()) LastRemovablePath = Root;
    return;
  }
  RemovableDriveButton->SetEnabled(Present);
  if (!Present && Action == faCopyBackup) SetAction(0);
  CopyBackupButton->SetEnabled(Present && DisplayList->BackupCount > 0);
  if (Present && LastRemovablePath.empty()) LastRemovablePath = Root;
}

// With 40 visible rows the range ends at 39; with 10 it ends at 26, so that it never gets smaller
// than one page.
void TLoadSessionForm::SetTreeScroller() {
  TreeScroller->SetCurveMax(float(std::max(TreeScroller->PageSize(), TreeView->VisibleCount()) - 1));
}

void TLoadSessionForm::TreeScrollerChange(ui::TObject*) { TreeView->SetScrollPosition(TreeScroller->Value()); }

void TLoadSessionForm::TreeViewOnChange(ui::TTreeNode* Node) {
  if (!Node) return;
  const bool root = IsDriveRoot(Node);
  RenameFolderButton->SetEnabled(!root);
  DeleteFolderButton->SetEnabled(!root);
  // Tree and scroller follow each other; the comparison stops an update when both already agree.
  if (TreeScroller->Value() != TreeView->GetScrollPosition()) TreeScroller->SetValue(TreeView->GetScrollPosition());
  const std::string path = TreeView->NodePath(Node);
  // Outside the delete mode a tap opens the folder. In that mode it picks the folder to delete and
  // the file list stays where it is.
  if (Action != faDeleteFolder) {
    ChangePath(path);
    return;
  }
  // Refuses the folder the screen was opened with and the ones above it: with "/p/show/act1/" as
  // the original path, "/p/show/" is refused too.
  if (StartsWithNoCase(OriginalPath, path)) {
    ShowWarning("Cannot delete folder currently in use", 0);
    return;
  }
  const std::string folder = sys::ExcludeTrailingPathDelimiter(path);
  // Only an empty folder is removed: a folder that holds anything is
  // refused before the question, which would promise its contents.
  std::error_code ec;
  // An error while looking into the folder counts as not empty, so an unreadable folder is refused
  // as well.
  if (!std::filesystem::is_empty(folder, ec) || ec) {
    ShowWarning("Cannot delete folder " + folder, 0);
    return;
  }
  // The node goes along as the box's user data, and DeleteFolderConfirm reads it back from there.
  DeleteConfirmForm =
      ConfirmBox(DeleteFolderButton, ScreenArea(DeleteFolderButton),
                 "Delete the folder\r\n" + folder + "\r\n" + "and all its contents?",
                 [this](tConfirmForm* f, bool yes) { DeleteFolderConfirm(f, yes); }, intptr_t(Node));
}

void TLoadSessionForm::ChangePath(const std::string& NewPath) {
  ReturnedPath = NewPath;
  // Remembers the last folder for each drive button, so that switching drives returns to it. A
  // fixed folder on the same drive as the original path counts as internal, anything else as
  // removable; if either path is empty, neither memory changes.
  if (!NewPath.empty() && !OriginalPath.empty()) {
    if (sys::DriveOf(NewPath).Root == sys::DriveOf(OriginalPath).Root && !sys::DriveOf(NewPath).Removable)
      LastInternalPath = NewPath;
    else
      LastRemovablePath = NewPath;
  }
  ActiveRow = 0;
  Refresh();
}

void TLoadSessionForm::Refresh() {
  // Folder and filter are simply joined, as in "/p/show/" and "*.ses", so ReturnedPath has to end
  // in a separator.
  DisplayList->Fill(ReturnedPath + SearchFilter);
  FillGrid();
  CheckOKEnabled();
  if (RemovableDriveButton->Enabled()) CopyBackupButton->SetEnabled(DisplayList->BackupCount > 0);
}

void TLoadSessionForm::DriveButtonChange(ui::TObject* Sender) {
  // With no removable drive there is nothing to switch to, so the internal button is switched back
  // on.
  if (!RemovableDriveButton->Enabled()) {
    InternalDriveButton->SetValue(1);
    return;
  }
  auto* touched = static_cast<tKXButton32*>(Sender);
  tKXButton32* other = touched == InternalDriveButton ? RemovableDriveButton : InternalDriveButton;
  // Makes the two buttons a pair in which exactly one is on, whichever was touched.
  other->SetValue(touched->Value() != 0 ? 0 : 1);
  if (InternalDriveButton->Value() != 0) {
    ChangePath(LastInternalPath);
  } else {
    const std::string root = FindRemovableDrive();
    // The remembered folder is used only if it lies on the drive now present: with
    // "/media/a/show/" remembered and "/media/b/" found, the root "/media/b/" is opened. The test
    // for an empty root matters, as an empty prefix would match.
    if (!LastRemovablePath.empty() && !root.empty() && StartsWithNoCase(LastRemovablePath, root))
      ChangePath(LastRemovablePath);
    else
      ChangePath(root);
  }
  // The direction of a backup copy depends on the drive shown, so a copy being prepared is dropped
  // when the drive changes.
  if (Action == faCopyBackup) SetAction(0);
  GetTree();
}

void TLoadSessionForm::CheckRemovable() {
  const std::string root = FindRemovableDrive();
  // The drive being shown has gone: the buttons are put back to internal and the last internal
  // folder is opened before the tree is built again.
  if (root.empty() && RemovableDriveButton->Value() != 0) {
    RemovableDriveButton->SetValue(0);
    InternalDriveButton->SetValue(1);
    ChangePath(LastInternalPath);
    RemovableFound(root, false);
    GetTree();
    return;
  }
  RemovableFound(root, !root.empty() && DeviceArrivalIdle());
  GetTree();
}

// ---------------------------------------------------------------------------
// Rows

void TLoadSessionForm::FillRow(int Row) {
  // Row 0 holds the headings, and record n of DisplayList stands in row n + 1. Three headings
  // depend on whether presets or sessions are listed.
  if (Row == 0) {
    const char* heads[] = {"Filename", "Date & Time", "Description", "BU", "Inp", "", "", "Matrix", ""};
    for (int c = 0; c < 9; ++c) Grid->Cells(c, 0) = heads[c];
    Grid->Cells(5, 0) = IsPresets() ? "Out" : "Auxes";
    Grid->Cells(6, 0) = IsPresets() ? "GrEQ" : "Groups";
    Grid->Cells(8, 0) = IsPresets() ? "fx" : "SR";
    return;
  }
  const tFileDisplayRec* r = DisplayList->Rec(Row - 1);
  if (!r) return;
  for (int c = 0; c < 9; ++c) Grid->Cells(c, Row).clear();
  Grid->Cells(0, Row) = r->FileName;
  Grid->Cells(1, Row) = DateText(r->DateTime);
  Grid->Cells(2, Row) = r->Title;
  // An old format file shows its name, date and title and no counts; the cells cleared above stay
  // blank.
  if (r->OldFormat) return;
  // A star is a file marked for backup, "./" one whose backup has been copied.
  Grid->Cells(3, Row) = r->Archive == 1 ? "*" : r->Archive == 2 ? "./" : "";
  if (IsPresets()) {
    for (int i = 0; i < 5; ++i) Grid->Cells(4 + i, Row) = std::to_string(r->nPresets[size_t(i)]);
    return;
  }
  Grid->Cells(4, Row) = std::to_string(r->nInputs);
  Grid->Cells(5, Row) = WidthCounts(r->nAuxes);
  Grid->Cells(6, Row) = WidthCounts(r->nGroups);
  // A session without a matrix gets a blank cell instead of "0/0".
  if (r->MatrixInputs + r->MatrixOutputs != 0)
    Grid->Cells(7, Row) = (std::to_string(r->MatrixInputs) + "/" + std::to_string(r->MatrixOutputs)).substr(0, kMaxShort);
  std::string sr = std::to_string(r->SampleRate);
  if (r->Extension == 2) sr += " T";
  if (r->Extension == 3) sr += " B";
  Grid->Cells(8, Row) = sr.substr(0, kMaxShort);
}

void TLoadSessionForm::SetCellFont(gfx::TFont& Font, int Col, int Row) {
  // The base class goes first so that the sizes, the bold names and the grey of old format files
  // set below are not overwritten.
  TListForm::SetCellFont(Font, Col, Row);
  Font.Size = (Row > 0 && Col <= 1) ? 9 : 8;
  if (Col == 0) Font.Style = gfx::fsBold;
  if (Row > 0 && Row <= ItemCount() && DisplayList->Rec(Row - 1)->OldFormat) Font.Color = kGrey;
}

void TLoadSessionForm::ChangeSortOrder(int Order) {
  DisplayList->ChangeSortOrder(Order);
}

void TLoadSessionForm::SelectHeader(int Col) {
  if (Col == 0 || Col == 1) {
    // A tap on the column already sorted by turns the direction round, from -2 to 2; a tap on the
    // other one starts it at 1 for names or -2 for dates. Other headings keep the order but still
    // end the current action.
    if (std::abs(SortColumn) - 1 == Col)
      SortColumn = int8_t(-SortColumn);
    else
      SortColumn = Col == 0 ? 1 : -2;
  }
  SetAction(0);
  ChangeSortOrder(SortColumn);
  FillGrid();
  RepaintGrid();
}

tFileDisplayRec* TLoadSessionForm::ActiveRec() const {
  // Row 0 means that nothing is chosen, so callers treat a null result as no selection.
  if (ActiveRow < 1 || ActiveRow > ItemCount()) return nullptr;
  return DisplayList->Rec(ActiveRow - 1);
}

void TLoadSessionForm::SelectRow(int Col, int Row) {
  if (Row < 1 || Row > ItemCount()) return;
  // Old format rows cannot be chosen, so they never become the active record through a tap.
  if (DisplayList->Rec(Row - 1)->OldFormat) return;
  TListForm::SelectRow(Col, Row);
  // In backup mode a tap switches the file's mark, in partial load mode it hands the file to the
  // panel, and otherwise it only decides whether loading is allowed.
  if (Action == faSetBackup) {
    MarkArchiveFile(Row - 1);
  } else if (Action == faPartialLoad) {
    if (PartialLoadForm && ActiveRec()) PartialLoadForm->SetFile(*ActiveRec(), ReturnedPath);
  } else {
    CheckOKEnabled();
  }
}

void TLoadSessionForm::CheckOKEnabled() {
  const tFileDisplayRec* r = ActiveRec();
  OKButton->SetEnabled(r != nullptr);
  PartialLoadButton->SetEnabled(r != nullptr && !r->OldFormat);
}

// ---------------------------------------------------------------------------
// Actions

void TLoadSessionForm::SetAction(int NewAction) {
  const int previous = Action;
  // A folder name still being edited is finished while Action holds its old value, because
  // TreeViewEdited uses Action to tell a rename from a new folder.
  if (FolderNameLabel && FolderNameLabel->Editor) FolderNameLabel->EditorExit(FolderNameLabel->Editor);
  TListForm::SetAction(NewAction);
  // Open questions belong to the action being left, so they are closed. The answer handlers set
  // their pointer to null before they call SetAction, which keeps it from closing the box that is
  // just answering.
  if (CopyBackupConfirmForm) {
    CopyBackupConfirmForm->FormClose();
    CopyBackupConfirmForm = nullptr;
  }
  if (DeleteConfirmForm) {
    DeleteConfirmForm->FormClose();
    DeleteConfirmForm = nullptr;
  }
  SelectConfirmButton->SetValue(0);
  if (Action == faRenameFile) {
    // Renaming needs a row, so the grid's current one is used, and at least row 1 since row 0 is
    // the heading.
    ActiveRow = std::max(1, Grid->Row());
  } else if (previous != faPartialLoad && Action != faPartialLoad) {
    // The chosen row is dropped on a change of action, but kept on entering or leaving partial
    // load, which works on that very file.
    ActiveRow = 0;
    RepaintGrid();
  }
  const std::pair<tKXButton32*, int> buttons[] = {
      {NewFolderButton, faNewFolder},   {RenameFolderButton, faRenameFolder}, {DeleteFolderButton, faDeleteFolder},
      {CopyBackupButton, faCopyBackup}, {SetBackupButton, faSetBackup},       {RenameButton, faRenameFile},
      {DeleteButton, faDeleteFiles},    {PartialLoadButton, faPartialLoad}};
  // Shows the action on the buttons. The handler is taken off while the value is set, or lighting
  // a button would start its action again.
  for (const auto& [b, code] : buttons) {
    const int v = Action == code ? 1 : 0;
    if (b->Value() != v) {
      auto handler = b->OnChange;
      b->OnChange = nullptr;
      b->SetValue(v);
      b->OnChange = handler;
    }
  }
  if (Action != faPartialLoad) ClosePartialLoadPanel();
  CheckOKEnabled();
}

void TLoadSessionForm::MarkArchiveFile(int Index) {
  tFileDisplayRec* r = DisplayList->Rec(Index);
  if (!r) return;
  // An unmarked file gets 1, while both a marked and an already copied one go back to 0.
  const uint8_t mark = r->Archive == 0 ? 1 : 0;
  if (r->Archive == 1) --DisplayList->BackupCount;
  // The record takes what SetArchiveMark returns and not the mark that was asked for. The old
  // state is taken out of BackupCount before and the new one added after, so the count agrees with
  // the record whatever comes back.
  r->Archive = SetArchiveMark(ReturnedPath + r->FileName, mark);
  if (r->Archive == 1) ++DisplayList->BackupCount;
  if (RemovableDriveButton->Enabled()) CopyBackupButton->SetEnabled(DisplayList->BackupCount > 0);
  ActiveRow = 0;
  FillRow(Index + 1);
  RepaintGrid();
}

void TLoadSessionForm::SetBackupButtonChange(ui::TObject*) { SetAction(faSetBackup); }

void TLoadSessionForm::CopyBackupButtonChange(ui::TObject*) {
  const std::string source = ReturnedPath;
  // Copies go from the drive being shown to the last folder used on the other one.
  const bool internal = !sys::DriveOf(ReturnedPath).Removable;
  const std::string dest = internal ? LastRemovablePath : LastInternalPath;
  SetAction(faCopyBackup);
  // SetAction need not end in the action asked for, so the question is put only if the copy mode
  // is really on. The other button handlers test Action for the same reason.
  if (Action != faCopyBackup) return;
  CopyBackupConfirmForm = ConfirmBox(this, ScreenArea(this),
                                     "Copy * marked files from " + source + " to " + dest + "?",
                                     [this](tConfirmForm* f, bool yes) { CopyBackupConfirm(f, yes); }, 0);
  // Kept until the answer, so that the copy uses the folders named in the question.
  backupSource_ = source;
  backupDest_ = dest;
}

void TLoadSessionForm::CopyBackupConfirm(tConfirmForm*, bool Confirmed) {
  CopyBackupConfirmForm = nullptr;
  if (Confirmed) {
    std::string failed;
    for (int i = 0; i < ItemCount(); ++i) {
      tFileDisplayRec* r = DisplayList->Rec(i);
      if (r->Archive != 1) continue;
      if (!CopyWhole(backupSource_ + r->FileName, backupDest_ + r->FileName)) {
        failed += "\r\n" + r->FileName;
        continue;
      }
      // Marked as copied only after CopyWhole has succeeded; a file that failed keeps its star and
      // is taken again in the next copy.
      r->Archive = SetArchiveMark(backupSource_ + r->FileName, 2);
    }
    if (!failed.empty()) ShowWarning("Cannot copy to " + backupDest_ + failed, 0);
  }
  SetAction(0);
  Refresh();
}

void TLoadSessionForm::RenameButtonChange(ui::TObject*) { SetAction(faRenameFile); }

void TLoadSessionForm::EditorExit(int Col, int Row) {
  TListForm::EditorExit(Col, Row);
  ui::TEdit* e = Grid->InplaceEditor();
  if (!e || !e->Modified || Row < 1 || Row > ItemCount()) return;
  // Cleared before renaming, so that a second exit of the same editor does not rename again.
  e->Modified = false;
  Rename_File(Row - 1, e->Text());
}

void TLoadSessionForm::Rename_File(int Index, const std::string& NewName) {
  tFileDisplayRec* r = DisplayList->Rec(Index);
  if (!r) return;
  if (!IsValidFileName(NewName) || !IsPlainFileName(NewName)) {
    ShowWarning(InvalidFileNameText, 0);
    // Reads the folder again, which puts the old name back in the grid.
    ChangePath(ReturnedPath);
    return;
  }
  if (IsCurrentSessionFile(ReturnedPath + r->FileName, SessionFileName)) {
    ShowWarning("File In Use\r\nCannot rename current session", 0);
    FillRow(Index + 1);
  } else {
    // A preset file counts as renamed only when the old name is gone from the disk. For a session,
    // RenameSessionFile returns the name it really used, which need not be NewName; empty means
    // failure in both cases.
    const std::string used = IsPresets() ? (sys::RenameFile(ReturnedPath + r->FileName, ReturnedPath + NewName) &&
                                                    !sys::FileExists(ReturnedPath + r->FileName)
                                                ? NewName
                                                : std::string())
                                         : RenameSessionFile(ReturnedPath, r->FileName, NewName);
    if (used.empty()) {
      ShowWarning("Cannot rename " + r->FileName + " to " + NewName, 0);
      FillRow(Index + 1);
    } else {
      // The plug-in server's session follows a renamed session file.
      if (!IsPresets() && NetworkLayerHooks.PluginRenameSession)
        NetworkLayerHooks.PluginRenameSession(ReturnedPath + r->FileName, ReturnedPath + used);
      // Changed only after the hook above has been given the old path, which is built from this
      // field.
      r->FileName = used;
      FillRow(Index + 1);
    }
  }
  CheckOKEnabled();
}

void TLoadSessionForm::DeleteButtonChange(ui::TObject*) { SetAction(faDeleteFiles); }

void TLoadSessionForm::DeleteFiles() {
  const int n = SelectList ? SelectList->Count() : 0;
  // With nothing selected, the button is released and no question is asked.
  if (n == 0) {
    SelectConfirmButton->SetValue(0);
    return;
  }
  const std::string text = n == 1 ? "Delete " + static_cast<tFileDisplayRec*>(SelectList->Items(0))->FileName + "?"
                                  : "Delete " + std::to_string(n) + " files?";
  DeleteConfirmForm = ConfirmBox(SelectPanel, ScreenArea(SelectPanel), text,
                                 [this](tConfirmForm* f, bool yes) { DeleteFilesConfirm(f, yes); }, 0);
}

void TLoadSessionForm::DeleteFilesConfirm(tConfirmForm*, bool Confirmed) {
  DeleteConfirmForm = nullptr;
  if (Confirmed && SelectList) {
    std::string failed;
    // The first entry is taken off the list whether or not its file could be deleted, so the loop
    // ends even when every deletion fails.
    while (SelectList->Count() > 0) {
      auto* r = static_cast<tFileDisplayRec*>(SelectList->Items(0));
      const std::string path = ReturnedPath + r->FileName;
      // The disk is asked as well: a file that is still there after a reported success goes on the
      // list of failures.
      if (!sys::DeleteFile(path) || sys::FileExists(path)) {
        failed += "\r\n" + r->FileName;
      } else {
        DeleteNumberedFiles(ReturnedPath, r->FileName);
        if (!IsPresets() && NetworkLayerHooks.PluginDeleteSession) NetworkLayerHooks.PluginDeleteSession(path);
      }
      SelectList->Delete(0);
    }
    // Each file left on the disk is named.
    if (!failed.empty()) ShowWarning("Cannot delete" + failed, 0);
  }
  SetAction(0);
  Refresh();
  CheckOKEnabled();
}

// ---- Folders ----

void TLoadSessionForm::StartFolderEdit(ui::TTreeNode* Node) {
  TreeView->SetSelected(Node);
  const gfx::TRect r = Node->DisplayRect(true);
  // Set before Edit, because EditorExit reports nothing for a label without a node.
  FolderNameLabel->Node = Node;
  // The label starts at the node's text and reaches to the right edge of the tree, at least 16
  // high.
  FolderNameLabel->SetBounds(TreeView->Left() + r.Left, TreeView->Top() + r.Top, TreeView->Width() - r.Left,
                             std::max(16, r.Height()));
  FolderNameLabel->SetCaption(Node->Text());
  FolderNameLabel->SetVisible(true);
  FolderNameLabel->Edit();
}

void TLoadSessionForm::NewFolderButtonChange(ui::TObject*) {
  ui::TTreeNode* parent = TreeView->Selected();
  if (!parent || NewFolderButton->Value() == 0) {
    SetAction(0);
    return;
  }
  SetAction(faNewFolder);
  // The new node has an empty text until its folder exists, and that is how TreeViewEdited and
  // TreeViewCancelEdit recognise it. The parent is opened next so that the node has a place on the
  // screen to edit at.
  ui::TTreeNode* node = TreeView->Items.AddChild(parent, "");
  parent->Expand();
  StartFolderEdit(node);
}

void TLoadSessionForm::RenameFolderButtonChange(ui::TObject*) {
  SetAction(faRenameFolder);
  // Read after SetAction, which may finish an earlier edit and build the tree anew, leaving older
  // node pointers without a node.
  ui::TTreeNode* node = TreeView->Selected();
  if (Action == faRenameFolder && node && !IsDriveRoot(node)) StartFolderEdit(node);
}

void TLoadSessionForm::TreeViewEdited(ui::TTreeNode* Node, std::string& S) {
  // The edit is answered here; its editor ends without a second answer.
  if (FolderNameLabel->Node == Node) FolderNameLabel->Node = nullptr;
  if (!IsValidFileName(S) || (!S.empty() && !IsPlainFileName(S))) {
    ShowWarning(InvalidFolderNameText, 0);
    GetTree();
    return;
  }
  const std::string parentPath = TreeView->NodePath(Node->Parent());
  // The node still has its old text here: renaming "Old" to "New" under "/p/" gives the paths
  // "/p/Old" and "/p/New".
  const std::string path = sys::ExcludeTrailingPathDelimiter(parentPath + Node->Text());
  const std::string newPath = parentPath + S;
  if (Action == faRenameFolder) {
    std::error_code ec;
    std::filesystem::rename(path, newPath, ec);
    if (!ec) {
      GetTree();
      ChangePath(newPath + "/");
      GetTree();
    } else {
      ShowWarning("Cannot rename " + path + " to " + newPath + ", error=" + std::to_string(ec.value()), 0);
    }
  } else if (Node->Text().empty()) {
    std::error_code ec;
    // create_directory also returns false when the folder already exists, so that case is warned
    // about too. An empty name just removes the node without a warning.
    if (!S.empty() && std::filesystem::create_directory(newPath, ec)) {
      // Set before the tree is filled, so that it is built for the new folder.
      ReturnedPath = newPath + "/";
      GetTree();
      ChangePath(newPath + "/");
    } else {
      if (!S.empty()) ShowWarning("Cannot create folder " + newPath, 0);
      Node->Delete();
    }
  }
  SetAction(0);
}

void TLoadSessionForm::TreeViewCancelEdit(ui::TTreeNode* Node) {
  if (FolderNameLabel->Node == Node) FolderNameLabel->Node = nullptr;
  // Only the placeholder of a new folder is removed; a node whose rename was cancelled stays.
  if (Action == faNewFolder && Node && Node->Text().empty()) Node->Delete();
  SetAction(0);
}

void TLoadSessionForm::DeleteFolderButtonChange(ui::TObject*) {
  SetAction(faDeleteFolder);
  // With the selection cleared, a tap on the folder that was selected is a change again and
  // reaches TreeViewOnChange.
  if (Action == faDeleteFolder) TreeView->SetSelected(nullptr);
}

void TLoadSessionForm::DeleteFolderConfirm(tConfirmForm* Form, bool Confirmed) {
  DeleteConfirmForm = nullptr;
  if (!Confirmed) {
    SetAction(0);
    GetTree();
    return;
  }
  auto* node = reinterpret_cast<ui::TTreeNode*>(Form->UserData);
  const std::string path = TreeView->NodePath(node);
  if (StartsWithNoCase(OriginalPath, path)) return;
  // The screen leaves the folder before it is removed: while showing "/p/a/", deleting "/p/a/"
  // first moves the list to "/p/".
  if (StartsWithNoCase(ReturnedPath, path)) ChangePath(TreeView->NodePath(node->Parent()));
  const std::string folder = sys::ExcludeTrailingPathDelimiter(path);
  std::error_code ec;
  // std::filesystem::remove takes away a folder only if it is empty, so files that arrived since
  // the question make it fail and are kept.
  if (std::filesystem::remove(folder, ec) && !ec)
    node->Delete();
  else
    ShowWarning("Cannot delete folder " + folder, 0);
  SetAction(0);
  GetTree();
}

void TLoadSessionForm::PartialLoadButtonChange(ui::TObject*) {
  SetAction(faPartialLoad);
  if (Action == faPartialLoad && ActiveRec()) ShowPartialLoadPanel(*ActiveRec(), ReturnedPath);
}

// ---------------------------------------------------------------------------
// Touch, OK and close

void TLoadSessionForm::TouchForm(int touchState, int x, int y) {
  TListForm::TouchForm(touchState, x, y);
  if (touchState == ui::tsTouch) {
    // A touch inside the tree is passed on in the tree's own coordinates; the right and bottom
    // edges no longer belong to it.
    const gfx::TRect r = TreeView->BoundsRect();
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) TreeView->TouchPress(x - r.Left, y - r.Top);
  }
  if (PartialLoadForm) PartialLoadForm->BringToFront();
}

void TLoadSessionForm::PostFileCommand(uint16_t Command) {
  // The message carries the address of ReturnedPath and is handled after this call returns, so the
  // string must still exist then. Without a main window nothing is sent.
  const sys::HWND w = MainWindowHandle.load();
  if (w) sys::PostMessage(w, ui::WM_COMMAND, sys::WPARAM(Command), reinterpret_cast<sys::LPARAM>(&ReturnedPath));
}

bool TLoadSessionForm::FilePathReturned(bool) {
  tFileDisplayRec* r = ActiveRec();
  if (!r) return false;
  // From here on ReturnedPath is a full file name and no longer a folder, so the screen has to
  // close after a true result; a second call would add the name again.
  ReturnedPath = ReturnedPath + r->FileName;
  // An old format file is always loaded whole, even if a partial load was asked for.
  if (r->OldFormat) PartialLoadPending = false;
  // Stored before the command is posted, since the load reads it to decide about the presets.
  SessionState.LoadClearsPresets = KeepPresetsButton->Value() == 0;
  PostFileCommand(ReturnedCommand);
  return true;
}

void TLoadSessionForm::OKButtonChange(ui::TObject*) {
  // A press on Load means the whole file, so a partial load left pending is cancelled first.
  PartialLoadPending = false;
  ClosePartialLoadPanel();
  if (!ActiveRec()) return;
  if (IsPresets()) {
    if (FilePathReturned(true)) CloseScreen();
    return;
  }
  ConfirmUnsavedSession(this, [this](bool yes) {
    if (yes && FilePathReturned(true)) {
      CloseScreen();
    } else {
      // The button latches, so it is released when the operator says no or no file is chosen.
      OKButton->SetValue(0);
    }
  });
}

bool TLoadSessionForm::PartialLoadFile(std::function<void(bool)> Done) {
  if (!ActiveRec()) return false;
  // True from this method means that the question was put, not that a load has begun; Done is told
  // the outcome. If it fails, the pending flag is cleared so that the next load is not taken for a
  // partial one.
  ConfirmUnsavedSession(this, [this, Done](bool yes) {
    const bool ok = yes && FilePathReturned(true);
    if (!ok) PartialLoadPending = false;
    // Called before CloseScreen, which closes the partial load panel as well.
    if (Done) Done(ok);
    if (ok) CloseScreen();
  });
  return true;
}

void TLoadSessionForm::CloseScreen() {
  // The globals are cleared before the form closes, so that other code sees no open screen from
  // this moment on.
  if (FileScreen == this) FileScreen = nullptr;
  if (LoadSessionForm == this) LoadSessionForm = nullptr;
  ClosePartialLoadPanel();
  FormClose();
}

// ---------------------------------------------------------------------------

void ConfirmUnsavedSession(ui::TControl* Over, std::function<void(bool)> Answer) {
  // With nothing to lose, the answer comes within this call; otherwise it comes later from the
  // box. Callers must be ready for both.
  if (!SessionChanged || !TheConsole) {
    Answer(true);
    return;
  }
  ConfirmBox(Over, ScreenArea(Over), UnsavedSessionQuestion(),
             [Answer](tConfirmForm*, bool yes) { Answer(yes); }, 0);
}

void CloseFileScreens() {
  ClosePartialLoadPanel();
  if (FileScreen) FileScreen->CloseScreen();
  // Cleared here too, so that all three variables are null afterwards, including the save screen's
  // own.
  FileScreen = nullptr;
  LoadSessionForm = nullptr;
  SaveSessionForm = nullptr;
}

void OpenLoadScreen(bool Presets) {
  CloseFileScreens();
  CloseTemplatesPanel();
  // Without a first screen form nothing is opened, though the earlier screens are closed by then.
  ui::TCustomForm* owner = ScreenForms[0];
  if (!owner) return;
  // The number is the command posted when a file is chosen: 411 is the session load command, and
  // 431 goes with presets. FileCommandPath must already hold the starting path.
  LoadSessionForm = Presets ? new TLoadSessionForm(owner, 431, ".pre", "*.pre", FileCommandPath)
                            : new TLoadSessionForm(owner, 411, ".ses", "*.ses", FileCommandPath);
  LoadSessionForm->SetVarPointer(&LoadSessionForm);
  // Fills the tree and the list from the path the constructor has split, so it has to come between
  // the constructor and Show.
  LoadSessionForm->FormCreate();
  LoadSessionForm->Show();
}
