/*
 * Keeps diagnostic lines in memory and draws the newest ones that fit the form. ShowSystemMessage
 * makes the form when the global pointer is null, then hands the text to DisplayMessage, which
 * stores it and forces a repaint. PaintBackground draws from the same lines_ vector, so emptying
 * it in ClearButtonChange also empties what Text returns.
 */
#include "console/MessageForms.h"

#include "ui/kit/Indicators32.h"

TMessageForm* MessageForm = nullptr;

namespace {
constexpr int kLineHeight = 13;
// A box that collects every diagnostic line of a long run keeps only the
// newest lines; older ones are in the log file.
constexpr size_t kMaxLines = 2000;
}  // namespace

TMessageForm::TMessageForm(ui::TComponent* owner) : TTouchForm(owner, "MessageForm", 280, 300, 467, 169) {
  SetColor(gfx::clGray);
  SetTitle("System Messages");
  auto* clear = new tKXButton32(this);
  clear->Name = "ClearButton";
  clear->SetBounds(4, 2, 48, 20);
  clear->SetText("CLEAR");
  clear->SetParent(this);
  clear->DownNotify = false;
  clear->OnChange = [this](ui::TObject* s) { ClearButtonChange(s); };
  SetResizable(true);
  FormCreate();
  SetVarPointer(&MessageForm);
}

void TMessageForm::DisplayMessage(const std::string& text) {
  lines_.push_back(text);
  // The oldest lines go from the front: the 2001st push erases exactly one.
  if (lines_.size() > kMaxLines) lines_.erase(lines_.begin(), lines_.begin() + long(lines_.size() - kMaxLines));
  if (!Visible()) {
    Show();
    RefreshMenuRequired = true;
  }
  Invalidate();
  Update();
}

void TMessageForm::ClearButtonChange(ui::TObject*) {
  lines_.clear();
  Invalidate();
}

std::string TMessageForm::Text() const {
  std::string t;
  for (const auto& l : lines_) t += l + "\r\n";
  return t;
}

void TMessageForm::PaintBackground() {
  TTouchForm::PaintBackground();
  Canvas.Font.Name = "Lucida Console";
  Canvas.Font.SetHeight(-11);
  Canvas.Font.Color = gfx::clSilver;
  Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  const int rows = (Height() - 30) / kLineHeight;
  // With a Height() of 169, rows is 139 / 13 = 10, so of 25 lines drawing starts at index 15; when
  // every line fits it starts at 0.
  const size_t first = lines_.size() > size_t(std::max(rows, 0)) ? lines_.size() - size_t(rows) : 0;
  int y = 26;
  for (size_t i = first; i < lines_.size(); ++i, y += kLineHeight) Canvas.TextOut(6, y, lines_[i]);
  Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
}

void ShowSystemMessage(const std::string& text) {
  if (!MessageForm) MessageForm = new TMessageForm(ScreenForms[0]);
  MessageForm->DisplayMessage(text);
}
