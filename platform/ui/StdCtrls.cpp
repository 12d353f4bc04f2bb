#include "platform/ui/StdCtrls.h"

#include <algorithm>

#include "platform/ui/Clipboard.h"

namespace ui {

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetColor(gfx::clWindow);
  SetBounds(0, 0, 121, 21);
}

void TEdit::SetText(std::string_view text) {
  text_.assign(text);
  if (MaxLength > 0 && int(text_.size()) > MaxLength) text_.resize(size_t(MaxLength));
  selStart_ = int(text_.size());
  selLength_ = 0;
  Modified = false;
  Invalidate();
}

void TEdit::SetSelStart(int pos) {
  selStart_ = std::clamp(pos, 0, int(text_.size()));
  selLength_ = 0;
  Invalidate();
}

void TEdit::SetSelLength(int len) {
  selLength_ = std::clamp(len, 0, int(text_.size()) - selStart_);
  Invalidate();
}

void TEdit::SelectAll() {
  selStart_ = 0;
  selLength_ = int(text_.size());
  Invalidate();
}

std::string TEdit::SelText() const { return text_.substr(size_t(selStart_), size_t(selLength_)); }

void TEdit::SetSelText(std::string_view text) {
  std::string_view add = text;
  if (MaxLength > 0) {
    const int room = MaxLength - (int(text_.size()) - selLength_);
    if (room < int(add.size())) add = add.substr(0, size_t(std::max(0, room)));
  }
  text_.replace(size_t(selStart_), size_t(selLength_), add);
  selStart_ += int(add.size());
  selLength_ = 0;
  Modified = true;
  Invalidate();
}

void TEdit::CutToClipboard() {
  if (selLength_ == 0) return;
  SetClipboardText(SelText());
  ClearSelection();
}

void TEdit::CopyToClipboard() {
  if (selLength_ > 0) SetClipboardText(SelText());
}

void TEdit::PasteFromClipboard() { SetSelText(ClipboardText()); }

void TEdit::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
  if (key == 0) return;
  if (key == 8) {
    if (selLength_ == 0) {
      if (selStart_ == 0) return;
      --selStart_;
      selLength_ = 1;
    }
    ClearSelection();
  } else if (uint8_t(key) >= 32 && key != 127) {
    if (selLength_ == 0 && MaxLength > 0 && int(text_.size()) >= MaxLength) return;
    // Texts are kept and drawn as UTF-8; a typed character is an 8-bit one.
    const uint8_t c = uint8_t(key);
    SetSelText(c < 0x80 ? std::string(1, key) : std::string{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))});
  }
}

void TEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (CanFocus()) SetFocus();
  TWinControl::MouseDown(button, shift, x, y);
}

void TEdit::DoEnter() {
  Invalidate();
  TWinControl::DoEnter();
}

void TEdit::DoExit() {
  Invalidate();
  TWinControl::DoExit();
}

void TEdit::PaintBackground() {
  TWinControl::PaintBackground();
  int inset = BorderSingle ? 2 : 1;
  if (BorderSingle) {
    TRect r = ClientRect();
    gfx::Frame3D(Canvas, r, gfx::clGray, gfx::clWhite, 1);
  }
  Canvas.Font = Font;
  Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  Canvas.TextOut(inset, BorderSingle ? 2 : 0, text_);
  if (Focused()) {
    // The caret at its place in the text.
    int x = inset + Canvas.TextWidth(std::string_view(text_).substr(0, size_t(selStart_ + selLength_)));
    Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas.Brush.Color = Font.Color;
    Canvas.FillRect({x, 1, x + 1, Height() - 1});
  }
}

}  // namespace ui
