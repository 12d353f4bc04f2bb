/*
 * Implements the basic controls: edit line, label, button, check box, combo box, multi-line memo
 * and tab strip. Input handlers and setters change a control's state and call Invalidate; the
 * paint methods later draw the whole look from that state. Carets, selections and length limits in
 * the edit and the memo count bytes of UTF-8 text, not characters. Events differ between controls:
 * setting a check box from code runs its OnClick, while setting the combo box's index or the tab
 * index from code runs no handler.
 */
#include "platform/ui/StdCtrls.h"

#include <algorithm>

#include "platform/ui/Clipboard.h"

namespace ui {

// Texts are kept and drawn as UTF-8; a typed character is an 8-bit one.
static std::string TypedCharacter(char key) {
  // The cast keeps characters from 0x80 up from counting as negative where char is signed. Those
  // become two bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
  const uint8_t c = uint8_t(key);
  return c < 0x80 ? std::string(1, key) : std::string{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
}

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  SetColor(gfx::clWindow);
  SetBounds(0, 0, 121, 21);
}

// Text set by the program is cut to MaxLength (0 means no limit), puts the caret at its end and
// clears Modified, which typing and SetSelText set.
void TEdit::SetText(std::string_view text) {
  text_.assign(text);
  if (MaxLength > 0 && int(text_.size()) > MaxLength) text_.resize(size_t(MaxLength));
  selStart_ = int(text_.size());
  selLength_ = 0;
  Modified = false;
  Invalidate();
}

// Drops the selection, so a caller selecting a range sets the start first and the length after it.
void TEdit::SetSelStart(int pos) {
  selStart_ = std::clamp(pos, 0, int(text_.size()));
  selLength_ = 0;
  Invalidate();
}

void TEdit::SetSelLength(int len) {
  // Limited to the text after selStart_, so that SelText and SetSelText stay within the text.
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
    // The selected bytes are about to go, so they count as room: with MaxLength 10, 9 bytes of
    // text and 2 selected, 3 bytes fit. Room can be negative when MaxLength was lowered after the
    // text was set; then nothing is added, but the selection is still removed.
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
  // Masked text stays off the clipboard, and a refused cut leaves the text in place too.
  if (selLength_ == 0 || PasswordChar) return;
  SetClipboardText(SelText());
  ClearSelection();
}

void TEdit::CopyToClipboard() {
  if (selLength_ > 0 && !PasswordChar) SetClipboardText(SelText());
}

// Replaces the selection, or inserts at the caret when there is none, within the limit that
// SetSelText keeps.
void TEdit::PasteFromClipboard() { SetSelText(ClipboardText()); }

void TEdit::KeyPress(char& key) {
  // The handler sees the key first and may change it or set it to 0 to swallow it; the grid's
  // in-place editor does so for Enter and Escape.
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
    // A full text refuses the key unless a selection makes room. Without this return SetSelText
    // would add nothing and yet set Modified.
    if (selLength_ == 0 && MaxLength > 0 && int(text_.size()) >= MaxLength) return;
    SetSelText(TypedCharacter(key));
  }
}

void TEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Focus comes first, so the base handling already finds the edit focused. The click does not
  // move the caret.
  if (CanFocus()) SetFocus();
  TWinControl::MouseDown(button, shift, x, y);
}

void TEdit::DoEnter() {
  // The caret is drawn only while the edit has the focus, so gaining or losing it needs a repaint.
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
  // One mask character stands for each byte, which keeps the caret's byte offset valid in the
  // shown string.
  const std::string shown = PasswordChar ? std::string(text_.size(), PasswordChar) : text_;
  Canvas.TextOut(inset, BorderSingle ? 2 : 0, shown);
  if (Focused()) {
    // The caret at its place in the text.
    int x = inset + Canvas.TextWidth(std::string_view(shown).substr(0, size_t(selStart_ + selLength_)));
    Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas.Brush.Color = Font.Color;
    Canvas.FillRect({x, 1, x + 1, Height() - 1});
  }
}

}  // namespace ui

namespace ui {

// ---- TLabel ----

TLabel::TLabel(TComponent* owner) : TControl(owner) {
  SetColor(gfx::clNone);
  SetBounds(0, 0, 65, 13);
}

// Draws on the canvas it is handed rather than one of its own, so positions start from Left() and
// Top(). A caption wider than the label is not clipped here: right-justified, it begins left of
// the label's edge.
void TLabel::PaintMessage(gfx::TCanvas& canvas) {
  canvas.Font = Font;
  canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  int x = Left();
  const int w = canvas.TextWidth(Caption());
  if (Alignment == TAlignment::taRightJustify) x = Left() + Width() - w;
  if (Alignment == TAlignment::taCenter) x = Left() + (Width() - w) / 2;
  canvas.TextOut(x, Top(), Caption());
}

// ---- TButton ----

TButton::TButton(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 75, 25); }

void TButton::Click() {
  if (Enabled() && OnClick) OnClick(this);
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft && Enabled()) {
    pressed_ = true;
    Invalidate();
  }
  TWinControl::MouseDown(button, shift, x, y);
}

void TButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // The press is remembered and cleared before the click runs, so the button is already up
  // whatever the handler does. A release outside the bounds cancels the click, as x must lie from
  // 0 to Width() - 1 and y likewise within the height.
  const bool wasPressed = pressed_;
  pressed_ = false;
  Invalidate();
  TWinControl::MouseUp(button, shift, x, y);
  if (wasPressed && button == TMouseButton::mbLeft && x >= 0 && y >= 0 && x < Width() && y < Height()) Click();
}

void TButton::PaintBackground() {
  TWinControl::PaintBackground();
  TRect r = ClientRect();
  if (Default) {
    Canvas.Brush.Color = gfx::clBlack;
    Canvas.FrameRect(r);
    // The default button's black frame takes the outer pixel, so the bevel moves in by one.
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  }
  // Swapping the light and dark edges makes the pressed button look sunken.
  gfx::Frame3D(Canvas, r, pressed_ ? gfx::clGray : gfx::clWhite, pressed_ ? gfx::clWhite : gfx::clGray, 1);
  Canvas.Font = Font;
  if (!Enabled()) Canvas.Font.Color = gfx::clGray;
  Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  const int w = Canvas.TextWidth(Caption());
  const int h = Canvas.TextHeight(Caption());
  Canvas.TextOut((Width() - w) / 2, (Height() - h) / 2, Caption());
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 97, 17); }

void TCheckBox::SetChecked(bool v) {
  // Setting the same value runs no handler, so an OnClick that sets the box to its present state
  // does not call itself again.
  if (checked_ == v) return;
  checked_ = v;
  Invalidate();
  if (OnClick) OnClick(this);
}

void TCheckBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::MouseUp(button, shift, x, y);
  if (button == TMouseButton::mbLeft && Enabled()) SetChecked(!checked_);
}

void TCheckBox::PaintBackground() {
  TWinControl::PaintBackground();
  const int box = 13;
  // Centres the box: in the default height of 17 it starts at (17 - 13) / 2 = 2, and the tick's
  // points are offsets from there.
  const int top = (Height() - box) / 2;
  TRect r{0, top, box, top + box};
  Canvas.Brush.Color = gfx::clWhite;
  Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas.FillRect(r);
  gfx::Frame3D(Canvas, r, gfx::clGray, gfx::clWhite, 1);
  if (checked_) {
    Canvas.Pen.Color = gfx::clBlack;
    Canvas.Pen.Width = 2;
    Canvas.MoveTo(3, top + 6);
    Canvas.LineTo(5, top + 9);
    Canvas.LineTo(10, top + 3);
    // Puts the pen back to one pixel, so later lines on this canvas are not drawn thick.
    Canvas.Pen.Width = 1;
  }
  Canvas.Font = Font;
  if (!Enabled()) Canvas.Font.Color = gfx::clGray;
  Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  Canvas.TextOut(box + 4, (Height() - Canvas.TextHeight(Caption())) / 2, Caption());
}

// ---- TComboBox ----

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) {
  SetColor(gfx::clWindow);
  SetBounds(0, 0, 145, 21);
}

// An index outside the list becomes -1 with empty text. OnChange does not run; Choose is the way
// that tells the handler.
void TComboBox::SetItemIndex(int i) {
  itemIndex_ = i >= 0 && i < int(Items.size()) ? i : -1;
  text_ = itemIndex_ >= 0 ? Items[size_t(itemIndex_)] : std::string();
  Invalidate();
}

void TComboBox::SetText(std::string_view text) {
  text_.assign(text);
  itemIndex_ = -1;
  // The loop runs to the end, so among equal entries the last one is taken; text that matches none
  // leaves the index at -1.
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i] == text_) itemIndex_ = int(i);
  Invalidate();
}

void TComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TComboBox::Choose(int i) {
  // Comes before the index is looked up, so a handler that fills the list when it drops down has
  // its entries in place.
  DropDown();
  SetItemIndex(i);
  if (OnChange) OnChange(this);
}

void TComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::MouseDown(button, shift, x, y);
  // Without a list window of its own, a click steps to the next entry.
  if (button == TMouseButton::mbLeft && Enabled()) {
    // Run before the list is tested, so a handler can fill an empty one; Choose then runs it once
    // more. The step wraps: of three entries, index 2 leads to (2 + 1) % 3 = 0, and -1 leads to 0.
    DropDown();
    if (!Items.empty()) Choose((itemIndex_ + 1) % int(Items.size()));
  }
}

void TComboBox::PaintBackground() {
  TWinControl::PaintBackground();
  TRect r = ClientRect();
  gfx::Frame3D(Canvas, r, gfx::clGray, gfx::clWhite, 1);
  // The arrow button is a square inside the border. At the default 145 by 21 its side is 17, it
  // spans x from 126 to 143, and the triangle is centred on 134.
  const int arrow = Height() - 4;
  TRect b{Width() - 2 - arrow, 2, Width() - 2, Height() - 2};
  Canvas.Brush.Color = 0xD8D8D8;
  Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
  Canvas.FillRect(b);
  gfx::Frame3D(Canvas, b, gfx::clWhite, gfx::clGray, 1);
  const int cx = Width() - 2 - arrow / 2 - 1;
  const int cy = Height() / 2 - 1;
  const TPoint tri[3] = {{cx - 3, cy - 1}, {cx + 4, cy - 1}, {cx, cy + 3}};
  Canvas.Brush.Color = Enabled() ? gfx::clBlack : gfx::clGray;
  Canvas.Pen.Color = Canvas.Brush.Color;
  Canvas.Polygon(tri, 3);
  Canvas.Font = Font;
  Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  Canvas.TextOut(3, (Height() - Canvas.TextHeight(text_)) / 2, text_);
}

// ---- TMemo ----

namespace {
// The scroll bar's width, and the room left of the lines and above them.
constexpr int kMemoBarWidth = 14, kMemoTextLeft = 3, kMemoTextTop = 2;

// The UTF-8 characters of a line start where a byte is not a continuation.
bool MemoCharStart(const std::string& line, size_t at) { return at >= line.size() || (uint8_t(line[at]) & 0xC0) != 0x80; }
}  // namespace

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {
  SetColor(gfx::clWindow);
  SetBounds(0, 0, 185, 89);
}

// Splits the text at CR, LF or a CR LF pair. Empty text adds one empty line, and a break at the
// end leaves an empty last line. MaxLength is not applied here.
void TMemo::Add(std::string_view text) {
  // Read before the lines change: a memo that follows its end moves its first line as lines are
  // added, and Scrolled compares against this value.
  const int before = FirstVisibleLine();
  size_t at = 0;
  for (;;) {
    size_t end = text.find_first_of("\r\n", at);
    lines_.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
    // Takes CR LF as one break; otherwise the pair would add an empty line between the two.
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  Invalidate();
  Scrolled(before);
}

void TMemo::Clear() {
  const int before = FirstVisibleLine();
  lines_.clear();
  // Back to following the end, so lines added later scroll into view.
  topLine_ = -1;
  caretLine_ = caretColumn_ = 0;
  Invalidate();
  Scrolled(before);
}

std::string TMemo::Text() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines_[i];
  }
  return text;
}

void TMemo::SetText(std::string_view text) {
  const int before = FirstVisibleLine();
  if (MaxLength > 0 && int(text.size()) > MaxLength) text = text.substr(0, size_t(MaxLength));
  lines_.clear();
  // Empty text leaves no lines at all, where Add would have made one empty line.
  if (!text.empty()) {
    // Add without its notice: the first line shown is told once below.
    size_t at = 0;
    for (;;) {
      size_t end = text.find_first_of("\r\n", at);
      lines_.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
      if (end == std::string_view::npos) break;
      at = end + 1;
      if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
  }
  // Shows the text from its top and stops following the end until ScrollTo gets a negative line or
  // Clear is called.
  topLine_ = 0;
  caretLine_ = caretColumn_ = 0;
  Modified = false;
  Invalidate();
  Scrolled(before);
}

// Matches the length of Text(), with two bytes for each break between lines: "ab" and "c" give 3 +
// 2 = 5. MaxLength is checked against this while typing.
int TMemo::TextLength() const {
  int n = 0;
  for (const std::string& l : lines_) n += int(l.size());
  return n + 2 * std::max(0, int(lines_.size()) - 1);
}

// At least 1, because the callers divide by it.
int TMemo::LineHeight() const { return std::max(1, gfx::FontMetrics(Font).Height); }

int TMemo::VisibleLineCount() const { return std::max(1, (Height() - 2 * kMemoTextTop) / LineHeight()); }

// A negative topLine_ means the view follows the last lines; otherwise the stored line is limited
// here, on reading. With 20 lines and 6 visible, the last possible first line is 14, so a stored
// 18 shows from 14.
int TMemo::FirstVisibleLine() const {
  const int last = std::max(0, int(lines_.size()) - VisibleLineCount());
  return topLine_ < 0 ? last : std::min(topLine_, last);
}

void TMemo::ScrollTo(int Line) {
  const int before = FirstVisibleLine();
  topLine_ = Line < 0 ? -1 : Line;
  Invalidate();
  Scrolled(before);
}

void TMemo::Scrolled(int Before) {
  // Runs the handler only when the first line shown has changed, so callers must take Before ahead
  // of their change.
  if (FirstVisibleLine() != Before && OnScroll) OnScroll(this);
}

// Pulls the position into the text and back to the start of a character, so later inserts and cuts
// do not split a UTF-8 sequence. It does not scroll the line into view.
void TMemo::SetCaret(int Line, int Column) {
  caretLine_ = std::clamp(Line, 0, std::max(0, int(lines_.size()) - 1));
  const std::string empty;
  const std::string& line = lines_.empty() ? empty : lines_[size_t(caretLine_)];
  size_t column = size_t(std::clamp(Column, 0, int(line.size())));
  while (!MemoCharStart(line, column)) --column;
  caretColumn_ = int(column);
  Invalidate();
}

void TMemo::CaretAtPoint(int X, int Y, int& Line, int& Column) const {
  Line = Column = 0;
  if (lines_.empty()) return;
  Line = std::clamp(FirstVisibleLine() + (Y - kMemoTextTop) / LineHeight(), 0, int(lines_.size()) - 1);
  // Above the text the division can give lines scrolled out of view; the first visible line is
  // taken instead.
  if (Y < kMemoTextTop) Line = FirstVisibleLine();
  const std::string& line = lines_[size_t(Line)];
  int left = kMemoTextLeft;
  size_t at = 0;
  while (at < line.size()) {
    size_t next = at + 1;
    while (!MemoCharStart(line, next)) ++next;
    const int w = gfx::TextWidth(Font, std::string_view(line).substr(at, next - at));
    // The nearer side of a character wins. With 8-pixel characters starting at 3, x 6 lies left of
    // the middle at 7 and gives column 0, while x 8 gives column 1.
    if (X < left + w / 2) break;
    left += w;
    at = next;
  }
  Column = int(at);
}

void TMemo::ShowCaretLine() {
  const int first = FirstVisibleLine(), rows = VisibleLineCount();
  if (caretLine_ < first)
    ScrollTo(caretLine_);
  else if (caretLine_ >= first + rows)
    ScrollTo(caretLine_ - rows + 1);
  else if (topLine_ < 0)
    topLine_ = first;
}

void TMemo::KeyPress(char& key) {
  if (key == 0) return;
  // An empty memo gets a line first, since the reference below needs one to point at.
  if (lines_.empty()) lines_.emplace_back();
  std::string& line = lines_[size_t(caretLine_)];
  if (key == 8) {
    if (caretColumn_ > 0) {
      // Steps back over continuation bytes to remove a whole character; one stored in two bytes
      // moves the caret back by 2.
      size_t from = size_t(caretColumn_) - 1;
      while (from > 0 && !MemoCharStart(line, from)) --from;
      line.erase(from, size_t(caretColumn_) - from);
      caretColumn_ = int(from);
    } else if (caretLine_ > 0) {
      // Taken out before the erase, which ends the reference to the line. Backspace at the start
      // of "cd" below "ab" gives "abcd" with the caret at column 2, where the two join.
      std::string rest = std::move(line);
      lines_.erase(lines_.begin() + caretLine_);
      --caretLine_;
      caretColumn_ = int(lines_[size_t(caretLine_)].size());
      lines_[size_t(caretLine_)] += rest;
    } else {
      return;
    }
  } else if (key == 13 || key == 10) {
    if (MaxLength > 0 && TextLength() + 2 > MaxLength) return;
    // The tail is copied and the line cut before the insert, which may move the lines in memory
    // and leave the reference invalid.
    std::string rest = line.substr(size_t(caretColumn_));
    line.resize(size_t(caretColumn_));
    lines_.insert(lines_.begin() + caretLine_ + 1, std::move(rest));
    ++caretLine_;
    caretColumn_ = 0;
  } else if (uint8_t(key) >= 32 && key != 127) {
    const std::string add = TypedCharacter(key);
    if (MaxLength > 0 && TextLength() + int(add.size()) > MaxLength) return;
    line.insert(size_t(caretColumn_), add);
    caretColumn_ += int(add.size());
  } else {
    return;
  }
  // Reached only when the text has changed; refused and ignored keys return earlier and leave
  // Modified alone.
  Modified = true;
  ShowCaretLine();
  Invalidate();
}

void TMemo::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (CanFocus()) SetFocus();
  int line, column;
  // The caret is placed before the base handling runs, which therefore sees the new position.
  CaretAtPoint(x, y, line, column);
  SetCaret(line, column);
  TWinControl::MouseDown(button, shift, x, y);
}

void TMemo::DoEnter() {
  Invalidate();
  TWinControl::DoEnter();
}

void TMemo::DoExit() {
  Invalidate();
  TWinControl::DoExit();
}

void TMemo::PaintBackground() {
  TWinControl::PaintBackground();
  TRect r = ClientRect();
  gfx::Frame3D(Canvas, r, gfx::clGray, gfx::clWhite, 1);
  const int lineHeight = LineHeight();
  // May be 0 in a memo too low for a line, unlike VisibleLineCount, so such a memo draws no text.
  const int rows = std::max(0, (Height() - 2 * kMemoTextTop) / lineHeight);
  const int first = FirstVisibleLine();
  if (VerticalScrollBar) {
    // The track, and the thumb over the lines shown.
    const int left = Width() - 1 - kMemoBarWidth, track = Height() - 2;
    Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas.Brush.Color = 0xD8D8D8;
    Canvas.FillRect({left, 1, Width() - 1, Height() - 1});
    // Kept at 1 or more and not below the rows shown, which avoids a division by zero and gives a
    // full-length thumb when all lines fit.
    const int total = std::max(int(lines_.size()), std::max(1, rows));
    const int thumb = std::max(8, track * std::min(rows, total) / total);
    const int top = 1 + (track - thumb) * first / std::max(1, total - std::min(rows, total));
    TRect t{left + 2, top, Width() - 3, std::min(Height() - 1, top + thumb)};
    gfx::Frame3D(Canvas, t, gfx::clWhite, gfx::clGray, 1);
  }
  Canvas.Font = Font;
  Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  // Keeps long lines off the border and the scroll bar. The saved clip must be put back at the
  // end, or later drawing on this canvas would stay confined.
  const TRect saved = Canvas.IntersectClip({1, 1, Width() - 1 - (VerticalScrollBar ? kMemoBarWidth : 0), Height() - 1});
  int y = kMemoTextTop;
  for (int i = first; i < int(lines_.size()) && i < first + rows; ++i, y += lineHeight)
    Canvas.TextOut(kMemoTextLeft, y, lines_[size_t(i)]);
  if (Focused() && caretLine_ >= first && caretLine_ < first + rows) {
    const std::string& line = lines_.empty() ? std::string() : lines_[size_t(caretLine_)];
    const int x = kMemoTextLeft + Canvas.TextWidth(std::string_view(line).substr(0, size_t(caretColumn_)));
    const int top = kMemoTextTop + (caretLine_ - first) * lineHeight;
    Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
    Canvas.Brush.Color = Font.Color;
    Canvas.FillRect({x, top, x + 1, top + lineHeight});
  }
  Canvas.RestoreClip(saved);
}

}  // namespace ui

namespace ui {

TTabControl::TTabControl(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 289, 193); }

// Holds the index within the tabs, or at 0 when there are none, and does not run OnChange.
void TTabControl::SetTabIndex(int i) {
  tabIndex_ = std::clamp(i, 0, std::max(0, int(Tabs.size()) - 1));
  Invalidate();
}

void TTabControl::ClickTab(int i) {
  // Ignores an index without a tab, such as a click right of the last one, instead of clamping it.
  // A click on the current tab still runs OnChange.
  if (i < 0 || i >= int(Tabs.size())) return;
  tabIndex_ = i;
  Invalidate();
  if (OnChange) OnChange(this);
}

TRect TTabControl::TabRect(int i) const { return {i * TabWidth, 0, (i + 1) * TabWidth, TabHeight}; }

void TTabControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::MouseDown(button, shift, x, y);
  // The width test guards the division; with 70-pixel tabs, x 150 falls on tab 2.
  if (button == TMouseButton::mbLeft && y < TabHeight && TabWidth > 0) ClickTab(x / TabWidth);
}

void TTabControl::PaintBackground() {
  TWinControl::PaintBackground();
  for (int i = 0; i < int(Tabs.size()); ++i) {
    TRect r = TabRect(i);
    if (OnDrawTab) {
      OnDrawTab(this, i, r, i == tabIndex_);
    } else {
      Canvas.Font = Font;
      Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
      Canvas.TextOut(r.Left + 4, r.Top + 4, Tabs[size_t(i)]);
    }
    // Drawn after the handler or the caption, so the bevel stays on top of either.
    gfx::Frame3D(Canvas, r, gfx::clWhite, gfx::clGray, 1);
  }
}

}  // namespace ui
