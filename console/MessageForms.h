// The "System Messages" box: a resizable touch form on the main screen that
// collects the diagnostic texts of the program (the operator-message hooks
// MessageProc and DiagnosticMessageProc point at ShowSystemMessage once the
// main form exists). GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/TouchForms.h"

class TMessageForm : public TTouchForm {
public:
  explicit TMessageForm(ui::TComponent* owner);
  // Appends a line, shows the box and repaints it at once.
  void DisplayMessage(const std::string& text);
  // "CLEAR": empties the memo.
  void ClearButtonChange(ui::TObject* sender);
  const std::vector<std::string>& Lines() const { return lines_; }
  std::string Text() const;

protected:
  void PaintBackground() override;

private:
  std::vector<std::string> lines_;
};

// The box while it is open.
extern TMessageForm* MessageForm;
// Creates the box on first use (owned by the main screen) and appends text.
void ShowSystemMessage(const std::string& text);
