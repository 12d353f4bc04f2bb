// The save screen: the load screen's folder tree, file list and file and
// folder actions, with a file-name field, a session-title field and an "as
// template" switch. OK checks the name, asks before a file is written over,
// and hands the full path to the save command through the main window.
//
// The typed name is put in lower case and takes the screen's suffix; the
// folder keeps its case as it is on disk. GUI thread only.
#pragma once

#include "console/SessionLoad.h"

class TSaveSessionForm : public TLoadSessionForm {
public:
  // ReturnedCommand 421 (".ses", "*.ses") or 436 (".pre", "*.pre"); Path
  // holds the proposed full file name: its folder is browsed, its name
  // goes into the name field.
  TSaveSessionForm(ui::TComponent* Owner, uint16_t ReturnedCommand, const std::string& AutoSuffix,
                   const std::string& SearchFilter, std::string& Path);
  ~TSaveSessionForm() override;

  tKXLabel32* Label1 = nullptr;
  tKXLabel32* FilenameLabel = nullptr;
  tKXLabel32* Label2 = nullptr;
  tKXLabel32* SessionTitleLabel = nullptr;
  tKXButton32* AsTemplateButton = nullptr;
  tConfirmForm* OverwriteConfirmForm = nullptr;

  void FormCreate() override;
  void SelectRow(int Col, int Row) override;
  void CheckOKEnabled() override;
  bool FilePathReturned(bool CheckOverwrite) override;
  void OKButtonChange(ui::TObject* Sender) override;
  void FilenameLabelChange(ui::TObject* Sender);
  void OverwriteConfirm(tConfirmForm* Form, bool Confirmed);
  // Cancel or OK: a title typed on the screen is kept either way.
  void CloseScreen() override;

private:
  void KeepTypedTitle();
};

// The open save screen; null otherwise.
extern TSaveSessionForm* SaveSessionForm;
// The screen for sessions (421) or presets (436) over the main form, on
// the proposed path (FileCommandPath), after the other file screens and
// the templates panel closed.
void OpenSaveScreen(bool Presets);
