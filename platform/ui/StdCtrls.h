// The single-line edit of the class library, as the in-place editors use it.
#pragma once

#include "platform/ui/Controls.h"

namespace ui {

class TEdit : public TWinControl {
public:
  explicit TEdit(TComponent* owner);

  const std::string& Text() const { return text_; }
  // Setting the text from code clears Modified, as the system's edit does;
  // the caret goes to the end.
  void SetText(std::string_view text);

  // Caret and selection: the selection is SelLength characters from
  // SelStart; without one the caret stands at SelStart. Both are held to
  // the text.
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void SetSelStart(int pos);   // clears the selection
  void SetSelLength(int len);
  void SelectAll();
  std::string SelText() const;
  // Replaces the selection (or inserts at the caret); Modified.
  void SetSelText(std::string_view text);
  void ClearSelection() { SetSelText(""); }
  void CutToClipboard();
  void CopyToClipboard();
  void PasteFromClipboard();
  bool Modified = false;
  int MaxLength = 0;  // 0 = no limit
  bool AutoSize = true;
  bool BorderSingle = true;
  TKeyPressEvent OnKeyPress;

  // OnKeyPress first (it may swallow the key by setting it to 0); then
  // backspace deletes the selection or the character left of the caret,
  // and printable characters replace the selection or go in at the caret.
  void KeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoEnter() override;
  void DoExit() override;

protected:
  void PaintBackground() override;

private:
  std::string text_;
  int selStart_ = 0;
  int selLength_ = 0;
};

}  // namespace ui
