// The templates panel: the session files of the console's templates
// folder with a summary of each; loading one makes it the running session
// without a file name, so that the operator saves it as a new session.
// OK posts the template command (418) to the main window with the chosen
// path, as the file screens do.
//
// GUI thread only.
#pragma once

#include <memory>

#include "ui/kit/ListForms.h"

class tFileDisplayList;
class tKXButton32;

class TTemplatesForm : public TListForm {
public:
  explicit TTemplatesForm(ui::TComponent* Owner);
  ~TTemplatesForm() override;

  tKXButton32* OKButton = nullptr;
  tKXButton32* CancelButton = nullptr;
  std::unique_ptr<tFileDisplayList> DisplayList;

  void FormCreate() override;
  void GetValues() override;
  void FillRow(int Row) override;
  void SetCellFont(gfx::TFont& Font, int Col, int Row) override;
  void SelectRow(int Col, int Row) override;
  void OKButtonChange(ui::TObject* Sender);
  void CheckOKEnabled();
};

// The panel while it is open; null otherwise.
extern TTemplatesForm* TemplatesForm;
// Command 417's handler by value: 0 closes, 1 opens (closing the file
// screens first), 2 brings to front or closes when in front; negative
// toggles.
void ShowTemplatesPanel(int Value);
void CloseTemplatesPanel();
// Registers 417 "Session Templates panel" (once per registry).
void RegisterTemplatesCommands();
