#include "platform/ui/StdCtrls.h"

namespace ui {

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetColor(gfx::clWindow);
  SetBounds(0, 0, 121, 21);
}

void TEdit::SetText(std::string_view text) {
  text_.assign(text);
  if (MaxLength > 0 && int(text_.size()) > MaxLength) text_.resize(size_t(MaxLength));
  Modified = false;
  Invalidate();
}

void TEdit::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
  if (key == 0) return;
  if (key == 8) {
    if (!text_.empty()) {
      text_.pop_back();
      Modified = true;
      Invalidate();
    }
  } else if (uint8_t(key) >= 32 && key != 127) {
    if (MaxLength > 0 && int(text_.size()) >= MaxLength) return;
    text_.push_back(key);
    Modified = true;
    Invalidate();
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
    // The caret after the text.
    int x = inset + Canvas.TextWidth(text_);
    Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas.Brush.Color = Font.Color;
    Canvas.FillRect({x, 1, x + 1, Height() - 1});
  }
}

}  // namespace ui
