/*
 * Shows a Yes/No question box, either with a callback or modally. The first ConfirmBox creates the
 * form, grows it to fit the message, places it on the screen and returns with it open; the second
 * wraps the first and handles messages until an answer is in. Buttons and keys both end in
 * ButtonChange, which reports one answer and closes the form. ActiveConfirmForm follows the box
 * opened last.
 */
#include "console/ConfirmForms.h"

#include <algorithm>

#include "platform/sys/Messages.h"
#include "ui/kit/Indicators32.h"

tConfirmForm* ActiveConfirmForm = nullptr;

namespace {
constexpr int kMemoLeft = 60, kMemoTop = 35, kMemoWidth = 221;
constexpr int kLineHeight = 14;
constexpr int kScreenHeight = 768;
// The longest the modal box sleeps before it looks at its answer again.
constexpr uint32_t kModalPollMs = 100;

// An empty text gives one empty line, and a trailing line feed adds an empty one at the end:
// "a\r\n\r\nb" becomes "a", "" and "b". The box height counts empty lines too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string l = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}
}  // namespace

tConfirmForm::tConfirmForm(ui::TComponent* owner) : TTouchForm(owner, "ConfirmForm", 0, 0, 293, 116) {
  SetColor(gfx::clGray);
  StayOnTop = true;
  SetTitle("Please Confirm");
  CloseButton->SetVisible(false);
  auto button = [this](const char* name, const char* caption, int left) {
    auto* b = new tKXButton32(this);
    b->Name = name;
    b->SetBounds(left, 72, 70, 32);
    b->SetText(caption);
    b->Font.Style = gfx::fsBold;
    b->Font.Color = gfx::clWhite;
    b->DownNotify = false;
    b->SetParent(this);
    b->OnChange = [this](ui::TObject* s) { ButtonChange(s); };
    return b;
  };
  YesButton = button("YesButton", "Yes", 80);
  NoButton = button("NoButton", "No", 188);
}

tConfirmForm::~tConfirmForm() {
  // A box opened later may have taken the pointer over, so it is cleared only while it still names
  // this form.
  if (ActiveConfirmForm == this) ActiveConfirmForm = nullptr;
}

void tConfirmForm::SetMessage(const std::string& message) {
  lines_ = Lines(message);
  Invalidate();
}

void tConfirmForm::ButtonChange(ui::TObject* sender) {
  if (answered_) return;
  // Set before the event runs, so that a press arriving from within the handler, or before the
  // form has gone, cannot report a second answer.
  answered_ = true;
  const bool yes = sender == YesButton;
  if (ConfirmEvent) ConfirmEvent(this, yes);
  // Tested after the event because the handler may have opened another box, whose pointer must
  // stay.
  if (ActiveConfirmForm == this) ActiveConfirmForm = nullptr;
  FormClose();
}

void tConfirmForm::FormKeyPress(char key) {
  if (key == '\r' || key == 'Y' || key == 'y') ButtonChange(YesButton);
  else if (key == 27 || key == 'N' || key == 'n') ButtonChange(NoButton);
}

void tConfirmForm::KeyPress(char& key) { FormKeyPress(key); }

void tConfirmForm::PaintBackground() {
  TTouchForm::PaintBackground();
  Canvas.Font = Font;
  Canvas.Font.Color = gfx::clWhite;
  Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  // At the initial width this is 293 - 60 - 12 = 221, and it grows with the box.
  const int memoWidth = Width() - kMemoLeft - 12;
  int y = kMemoTop;
  for (const auto& l : lines_) {
    Canvas.TextOut(kMemoLeft + std::max(0, (memoWidth - Canvas.TextWidth(l)) / 2), y, l);
    y += kLineHeight;
  }
  Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
}

tConfirmForm* ConfirmBox(ui::TControl* owner, const gfx::TRect& area, const std::string& message,
                         tConfirmEvent onConfirm, intptr_t userData) {
  auto* box = new tConfirmForm(owner);
  box->FormCreate();
  ActiveConfirmForm = box;
  box->SetMessage(message);
  int widest = 0;
  for (const auto& l : box->MessageLines()) widest = std::max(widest, gfx::TextWidth(box->Font, l));
  // A widest line of 300 gives 300 - 215 = 85: the box becomes 378 wide and both buttons move
  // right by 42, keeping their spacing.
  const int dw = widest - (kMemoWidth - 6);
  int w = box->Width(), h = box->Height();
  if (dw > 0) {
    w += dw;
    for (auto* b : {box->YesButton, box->NoButton}) b->SetLeft(b->Left() + dw / 2);
  }
  // Two lines fit the initial height. Five lines add 3 * 14 = 42, so the buttons move from 72 down
  // to 114.
  const int dh = (int(box->MessageLines().size()) - 2) * kLineHeight;
  if (dh > 0) {
    h += dh;
    for (auto* b : {box->YesButton, box->NoButton}) b->SetTop(b->Top() + dh);
  }
  // Worked out after the buttons have moved, since the rectangles come from their final positions.
  for (auto* b : {box->YesButton, box->NoButton})
    b->TouchRect = {b->Left() - 8, b->Top() - 8, b->Left() + b->Width() + 8, b->Top() + b->Height() + 8};
  box->ConfirmEvent = std::move(onConfirm);
  box->UserData = userData;
  // The box stays on top as a window of its own: screen coordinates.
  const gfx::TPoint origin = ScreenOrigin(owner);
  gfx::TRect bound = area;
  int left, top;
  if (w < area.Width() && h < area.Height()) {
    left = area.Left + (area.Width() - w) / 2;
    top = area.Top + area.Height() / 2 - h / 2;
  } else {
    if (owner) bound = gfx::Bounds(origin.X, origin.Y, owner->Width(), std::min(owner->Height(), kScreenHeight));
    left = area.Left + (area.Width() - w) / 2;
    top = area.Top + (area.Height() - h) / 2;
    // The inner max keeps the upper limit from falling below the lower one, which clamp requires;
    // a box wider than the bound sits at its left edge.
    left = std::clamp(left, bound.Left, std::max(bound.Left, bound.Right - w));
    top = std::clamp(top, bound.Top, std::max(bound.Top, bound.Bottom - h));
  }
  box->SetBounds(left, top, w, h);
  box->Show();
  RefreshMenuRequired = true;
  return box;
}

int ConfirmBox(ui::TControl* owner, const gfx::TRect& area, const std::string& message) {
  int result = 0;
  // Zero means unanswered, as neither mrYes nor mrNo is 0.
  tConfirmForm* box = ConfirmBox(owner, area, message, [&result](tConfirmForm*, bool yes) { result = yes ? mrYes : mrNo; },
                                 0);
  box->SetVarPointer(&box);
  // No time-out: a modal box waits for its operator.
  while (result == 0 && box && !sys::MessageLoopTerminated()) sys::HandleMessage(kModalPollMs);
  if (box) {
    // The event holds a reference to this call's local result, so it must be dropped before
    // returning in case the form outlives the call.
    box->ConfirmEvent = nullptr;
    box->FormClose();
  }
  return result == mrYes ? mrYes : mrNo;
}
