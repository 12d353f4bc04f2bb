// The single-line edit of the class library, as the in-place editors use it.
#pragma once

#include <string>
#include <vector>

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
  // Shown in place of each character when set (passwords); the text then
  // never goes to the clipboard.
  char PasswordChar = 0;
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

namespace ui {

// The standard controls of the class library that the service tools' plain
// windows use (not the drawn touch controls of the console's screens).

class TLabel : public TControl {
public:
  explicit TLabel(TComponent* owner);
  TAlignment Alignment = TAlignment::taLeftJustify;
  void PaintMessage(gfx::TCanvas& canvas) override;
};

// A push button: OnClick runs when the left button is released over it.
class TButton : public TWinControl {
public:
  explicit TButton(TComponent* owner);
  TNotifyEvent OnClick;
  bool Default = false;
  // Runs OnClick as a press would, while the button is enabled.
  void Click();
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

protected:
  void PaintBackground() override;

private:
  bool pressed_ = false;
};

// A check box: a click toggles it; setting Checked from code runs OnClick
// too, as the class library's check box does.
class TCheckBox : public TWinControl {
public:
  explicit TCheckBox(TComponent* owner);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  TNotifyEvent OnClick;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

protected:
  void PaintBackground() override;

private:
  bool checked_ = false;
};

// A drop-down list of texts. OnDropDown runs when the list opens (the
// caller may refill it then); choosing an entry sets ItemIndex and runs
// OnChange.
class TComboBox : public TWinControl {
public:
  explicit TComboBox(TComponent* owner);
  std::vector<std::string> Items;
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int i);
  // The shown text: the chosen entry, or what was typed.
  const std::string& Text() const { return text_; }
  void SetText(std::string_view text);
  TNotifyEvent OnChange, OnDropDown;
  // As the operator does it: opens the list and picks entry i.
  void DropDown();
  void Choose(int i);
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

protected:
  void PaintBackground() override;

private:
  int itemIndex_ = -1;
  std::string text_;
};

// A multi-line text box; the newest lines are shown at its bottom until
// it is scrolled to another first line (or given a whole text). Typed keys
// edit it at the caret, as the system's memo does.
class TMemo : public TWinControl {
public:
  explicit TMemo(TComponent* owner);
  const std::vector<std::string>& Lines() const { return lines_; }
  // A text with line breaks becomes several lines.
  void Add(std::string_view text);
  void Clear();

  // ---- The whole text ----
  // The lines joined by CR LF.
  std::string Text() const;
  // Replaces every line (CR LF, CR or LF break them), cut to MaxLength;
  // clears Modified, shows the first line and puts the caret before it.
  void SetText(std::string_view text);
  // Set by typing, cleared by SetText; the owner clears it once it has
  // taken the text.
  bool Modified = false;
  // Characters of the whole text, a line break counting as two; 0 = no
  // limit. Typing past it does nothing.
  int MaxLength = 0;
  // A vertical scroll bar stands at the right edge, the lines beside it.
  bool VerticalScrollBar = false;

  // ---- Caret ----
  // The caret stands before character CaretColumn (bytes of the line's
  // UTF-8) of line CaretLine; both are held to the text.
  int CaretLine() const { return caretLine_; }
  int CaretColumn() const { return caretColumn_; }
  void SetCaret(int Line, int Column);
  // The place of the character under a client point: the caret goes before
  // it, or after it when the point is on its right half; a point below the
  // last line or past a line's end gives that end.
  void CaretAtPoint(int X, int Y, int& Line, int& Column) const;

  // Printable characters go in at the caret, backspace takes the one
  // before it (joining lines at a line's start), Enter breaks the line;
  // each sets Modified and keeps the caret's line in view.
  void KeyPress(char& key) override;
  // Focuses the memo and puts the caret at the touched character.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DoEnter() override;
  void DoExit() override;
  // Whole lines that fit the box.
  int VisibleLineCount() const;
  // The first line shown.
  int FirstVisibleLine() const;
  // Shows the lines from Line on (kept so that the box stays full where
  // the lines allow); a negative line follows the newest lines again.
  void ScrollTo(int Line);
  // The first line shown moved (scrolled, or lines added or cleared).
  TNotifyEvent OnScroll;

protected:
  void PaintBackground() override;

private:
  void Scrolled(int Before);
  int TextLength() const;
  int LineHeight() const;
  void ShowCaretLine();
  std::vector<std::string> lines_;
  int topLine_ = -1;  // -1: the newest lines
  int caretLine_ = 0;
  int caretColumn_ = 0;
};

}  // namespace ui

namespace ui {

using TDrawTabEvent = std::function<void(TObject* sender, int index, const TRect& rect, bool active)>;

// A row of tabs of one width. Clicking a tab selects it and runs OnChange;
// with OnDrawTab set the owner draws every tab (the row's canvas, the tab's
// rectangle in row coordinates).
class TTabControl : public TWinControl {
public:
  explicit TTabControl(TComponent* owner);
  std::vector<std::string> Tabs;
  int TabIndex() const { return tabIndex_; }
  void SetTabIndex(int i);  // from code: no OnChange
  int TabWidth = 60;
  int TabHeight = 20;
  TNotifyEvent OnChange;
  TDrawTabEvent OnDrawTab;
  // As a click on tab i does.
  void ClickTab(int i);
  TRect TabRect(int i) const;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

protected:
  void PaintBackground() override;

private:
  int tabIndex_ = 0;
};

}  // namespace ui
