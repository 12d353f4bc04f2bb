// The single-line edit of the class library, as the in-place editors use it.
#pragma once

#include "platform/ui/Controls.h"

namespace ui {

class TEdit : public TWinControl {
public:
  explicit TEdit(TComponent* owner);

  const std::string& Text() const { return text_; }
  // Setting the text from code clears Modified, as the system's edit does.
  void SetText(std::string_view text);
  bool Modified = false;
  int MaxLength = 0;  // 0 = no limit
  bool AutoSize = true;
  bool BorderSingle = true;
  TKeyPressEvent OnKeyPress;

  // OnKeyPress first (it may swallow the key by setting it to 0); then
  // backspace deletes and printable characters are appended.
  void KeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoEnter() override;
  void DoExit() override;

protected:
  void PaintBackground() override;

private:
  std::string text_;
};

}  // namespace ui
