// The load screen: the operator picks a session (".ses") or a channel
// presets file (".pre") from the folders of the console's drives, sees a
// summary of every file of the folder, and looks after the files: backup
// marks and copies between the internal and a removable drive, renaming and
// deleting files, and making, renaming and deleting folders.
//
// OK loads nothing itself: it writes the chosen path into the caller's
// string and posts the file command to the main window, so that the load
// runs from the main message loop once the screen has closed. The save
// screen derives from this class and keeps all of it.
//
// Paths are the folders as they are on disk; only a name the operator types
// is put in lower case. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <functional>
#include <string>

#include "ui/kit/Indicators32.h"
#include "ui/kit/ListForms.h"

class tDirTreeView;
class tFileDisplayList;
class tFileList;
struct tFileDisplayRec;
class tConfirmForm;
class tKXBevel32;
class tKXButton32;
class tKXLabel32;
class tVScroller32;
namespace ui {
class TTreeNode;
}

// Action codes of the file screens (the list form's Action).
enum : uint16_t {
  faNewFolder = 131,
  faRenameFolder = 132,
  faDeleteFolder = 133,
  faCopyBackup = 140,
  faSetBackup = 141,
  faRenameFile = 142,
  faDeleteFiles = 143,
  faPartialLoad = 144,
};

class TLoadSessionForm;

// The editor of a folder name on the tree: an editable label laid over the
// node's row. Ending the edit with a changed text hands the name to the
// screen; ending it unchanged cancels the edit.
class tFolderNameLabel : public tKXLabel32 {
public:
  explicit tFolderNameLabel(TLoadSessionForm* Screen);
  ui::TTreeNode* Node = nullptr;
  void EditorExit(ui::TObject* Sender) override;

private:
  TLoadSessionForm* screen_;
};

class TLoadSessionForm : public TListForm {
public:
  // ReturnedCommand: posted on OK (411 sessions, 431 presets). AutoSuffix
  // ".ses" or ".pre", SearchFilter "*.ses" or "*.pre" (each cut to 31
  // characters). Path: the caller's string, read at start (cut to its
  // folder) and written with the choice.
  TLoadSessionForm(ui::TComponent* Owner, uint16_t ReturnedCommand, const std::string& AutoSuffix,
                   const std::string& SearchFilter, std::string& Path, const std::string& Name = "LoadSessionForm");
  ~TLoadSessionForm() override;

  // ---- Controls ----
  tKXButton32* InternalDriveButton = nullptr;
  tKXButton32* RemovableDriveButton = nullptr;
  tKXBevel32* FolderBevel = nullptr;
  tVScroller32* TreeScroller = nullptr;
  tKXButton32* PartialLoadButton = nullptr;
  tKXButton32* SetBackupButton = nullptr;
  tKXButton32* CopyBackupButton = nullptr;
  tKXButton32* RenameButton = nullptr;
  tKXButton32* DeleteButton = nullptr;
  tKXButton32* NewFolderButton = nullptr;
  tKXButton32* RenameFolderButton = nullptr;
  tKXButton32* DeleteFolderButton = nullptr;
  tKXButton32* KeepPresetsButton = nullptr;
  tKXButton32* OKButton = nullptr;
  tKXButton32* CancelButton = nullptr;

  // ---- Fields ----
  std::unique_ptr<tFileDisplayList> DisplayList;
  std::string& ReturnedPath;
  std::string OriginalPath;
  std::string LastInternalPath;
  std::string LastRemovablePath;
  uint16_t ReturnedCommand;
  std::string AutoSuffix;
  std::string SearchFilter;
  tDirTreeView* TreeView = nullptr;
  tConfirmForm* CopyBackupConfirmForm = nullptr;
  tConfirmForm* DeleteConfirmForm = nullptr;
  // Where the confirmed backup copy goes from and to.
  std::string backupSource_, backupDest_;

  // ---- List form ----
  void FormCreate() override;
  void TouchForm(int touchState, int x, int y) override;
  void SetCellFont(gfx::TFont& Font, int Col, int Row) override;
  void SelectHeader(int Col) override;
  void SelectRow(int Col, int Row) override;
  void EditorExit(int Col, int Row) override;
  void FillRow(int Row) override;
  void SetAction(int NewAction) override;

  // ---- Own virtual operations ----
  virtual void CheckOKEnabled();
  // Hands the chosen file to the file command; false when refused.
  virtual bool FilePathReturned(bool CheckOverwrite);

  // ---- Operations ----
  void GetTree();
  void ChangePath(const std::string& NewPath);
  void Refresh();
  void ChangeSortOrder(int Order);
  // A removable drive came or went.
  void CheckRemovable();
  void MarkArchiveFile(int Index);
  void Rename_File(int Index, const std::string& NewName);
  void DeleteFiles();
  void CopyBackupConfirm(tConfirmForm* Form, bool Confirmed);
  void DeleteFilesConfirm(tConfirmForm* Form, bool Confirmed);
  void DeleteFolderConfirm(tConfirmForm* Form, bool Confirmed);
  // The operator's answer to a folder name typed on the tree.
  void TreeViewEdited(ui::TTreeNode* Node, std::string& S);
  void TreeViewCancelEdit(ui::TTreeNode* Node);
  // The selected record; null without an active row.
  tFileDisplayRec* ActiveRec() const;
  // The screen closes: the references go and an open partial-load panel
  // with them.
  virtual void CloseScreen();
  // The partial-load panel's Load: the chosen file goes to the load
  // command (after the unsaved-session question); false without one.
  // Done hears the answer before the screen closes.
  bool PartialLoadFile(std::function<void(bool)> Done = {});
  // The file name part of the path the screen was opened with.
  std::string OriginalFileName;
  bool IsPresets() const { return AutoSuffix == ".pre"; }
  // The folder-name editor on the tree (new and renamed folders).
  tFolderNameLabel* FolderNameLabel = nullptr;

  // ---- Event handlers ----
  void DriveButtonChange(ui::TObject* Sender);
  void TreeScrollerChange(ui::TObject* Sender);
  void TreeViewOnChange(ui::TTreeNode* Node);
  void PartialLoadButtonChange(ui::TObject* Sender);
  void SetBackupButtonChange(ui::TObject* Sender);
  void CopyBackupButtonChange(ui::TObject* Sender);
  void RenameButtonChange(ui::TObject* Sender);
  void DeleteButtonChange(ui::TObject* Sender);
  void NewFolderButtonChange(ui::TObject* Sender);
  void RenameFolderButtonChange(ui::TObject* Sender);
  void DeleteFolderButtonChange(ui::TObject* Sender);
  virtual void OKButtonChange(ui::TObject* Sender);

protected:
  // The tree's scroller follows the tree.
  void SetTreeScroller();
  // Posts ReturnedCommand (or Command) with the caller's path string.
  void PostFileCommand(uint16_t Command);
  void StartFolderEdit(ui::TTreeNode* Node);
  bool DeviceArrivalWaits() const;
  int8_t StoredSort_ = 0;

private:
  void RemovableFound(const std::string& Root, bool Present);
  void DrawSortArrow(int Col, const gfx::TRect& Rect);
  ui::TTreeNode* editedNode_ = nullptr;
};

// The open load or save screen; null otherwise.
extern TLoadSessionForm* FileScreen;
// The screen the load view commands opened; null otherwise.
extern TLoadSessionForm* LoadSessionForm;

// A control's area in screen coordinates, where the boxes are placed.
gfx::TRect ScreenArea(const ui::TControl* c);

// The texts the screens show.
extern const char* const InvalidFileNameText;
extern const char* const InvalidFolderNameText;
extern const char* const NoProjectsFolderText;

// The screen for sessions (411, ".ses") or presets (431, ".pre") over the
// main form, after the other file screens and the templates panel closed.
void OpenLoadScreen(bool Presets);
// Closes whatever file screen is open.
void CloseFileScreens();
// The answer to "leave the unsaved session?": at once when nothing is
// unsaved, else after the operator's answer in a box over Over.
void ConfirmUnsavedSession(ui::TControl* Over, std::function<void(bool)> Answer);
