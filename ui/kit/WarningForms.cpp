/*
 * Builds a message box whose constructor does all the set-up: it splits the message into title and
 * lines, sizes the box to them, centres it and shows it. A 50 ms timer then takes the box through
 * two phases, first counting WaitCount down, then lowering Opacity in growing steps until
 * FormClose ends it. Fading tells each tick which phase it is in. Painting relies on the same
 * layout constants as the sizing, so the two must change together.
 */
#include "ui/kit/WarningForms.h"

#include <algorithm>

#include "platform/gfx/Canvas.h"
#include "ui/kit/Indicators32.h"

std::function<bool()> ApplicationActiveProc;

namespace {
constexpr int kDesignWidth = 248, kDesignHeight = 76;
constexpr int kMemoWidth = 181, kMemoLeft = 56, kMemoTop = 30;
constexpr int kLineHeight = 14;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr gfx::TColor kBoxColour = 10594988;
constexpr uint32_t kFadeTickMs = 50;
// The sign sits in the space left of the text, level with its first line.
constexpr int kSignLeft = 14, kSignTop = 28, kSignSize = 32;

// A sign drawn on the box's colour: a yellow triangle with "!" or a blue
// disc with "i".
ui::TImage32* MakeSign(TWarningForm* form, const char* name, bool warning) {
  auto* image = new ui::TImage32(form);
  image->Name = name;
  image->SetBounds(kSignLeft, kSignTop, kSignSize, kSignSize);
  image->Bitmap.SetSize(kSignSize, kSignSize);
  // The bitmap is square, so its corners take the box's colour and blend in.
  image->Bitmap.Clear(gfx::Color32(kBoxColour));
  gfx::TCanvas c;
  c.SetTarget(&image->Bitmap);
  c.Pen.Color = gfx::clBlack;
  const int s = kSignSize;
  if (warning) {
    c.Brush.Color = 0x00FFFF;  // yellow
    const gfx::TPoint triangle[3] = {{s / 2, 1}, {s - 2, s - 3}, {1, s - 3}};
    c.Polygon(triangle, 3);
  } else {
    c.Brush.Color = 0xC06020;  // blue
    c.Ellipse({1, 1, s - 1, s - 1});
  }
  c.Font.Name = "Arial";
  c.Font.Size = 14;
  c.Font.Style = gfx::fsBold;
  c.Font.Color = warning ? gfx::clBlack : gfx::clWhite;
  c.Brush.Style = gfx::TBrushStyle::bsClear;
  const char* mark = warning ? "!" : "i";
  const gfx::TFontMetrics m = gfx::FontMetrics(c.Font);
  // The "!" stands on the triangle's base, where there is width for it; the "i" is centred in the
  // disc.
  c.TextOut((s - c.TextWidth(mark)) / 2, warning ? s - 3 - m.Height : (s - m.Height) / 2, mark);
  image->SetParent(form);
  return image;
}

// Returns at least one line: empty text gives one empty line, and "a\r\nb\n" gives "a", "b" and
// "".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}
}  // namespace

TWarningForm::TWarningForm(ui::TComponent* owner, bool isWarning, int /*screen*/, const std::string& message)
    : TTouchForm(owner ? owner : ScreenForms[0], "WarningForm", 0, 240, kDesignWidth, kDesignHeight),
      isWarning_(isWarning),
      fadeTimer_(std::make_unique<sys::TTimer>()) {
  SetColor(kBoxColour);
  StayOnTop = true;
  CloseButton->SetVisible(false);
  WarningImage = MakeSign(this, "WarningImage", true);
  InfoImage = MakeSign(this, "InfoImage", false);
  (isWarning ? InfoImage : WarningImage)->SetVisible(false);
  std::string title = isWarning ? "Warning" : "Information";
  std::string body = message;
  const size_t lf = message.find('\n');
  // Only a message with a line break brings its own title: "Disk full\nFree some space" shows
  // "Disk full" above one line of text. Without a break the whole message is the body under the
  // default title.
  if (lf != std::string::npos) {
    title = message.substr(0, lf);
    if (!title.empty() && title.back() == '\r') title.pop_back();
    body = message.substr(lf + 1);
  }
  FormCreate();
  SetTitle(title);
  lines_ = SplitLines(body);

  // Size to the text.
  int widest = 0;
  for (const auto& l : lines_) widest = std::max(widest, gfx::TextWidth(Font, l));
  const int need = std::max(gfx::TextWidth(TitleLabel1->Font, title) + 20, widest);
  // A widest text of 300 pixels gives 248 + 300 - 181 + 6 = 373.
  int w = kDesignWidth + need - kMemoWidth + 6;
  if (w > kScreenWidth) {
    wordWrap_ = true;
    w = kScreenWidth;
  }
  int h = kDesignHeight;
  // The design height already holds two lines of 14 pixels; five lines add 70 - 28 = 42.
  const int extra = int(lines_.size()) * kLineHeight - 28;
  if (extra > 0) h += extra;
  if (h > kScreenHeight) {
    scrollBar_ = true;
    h = kScreenHeight;
  }
  // Centring comes after FormCreate, so it replaces the placement made there.
  auto* ownerControl = dynamic_cast<ui::TControl*>(Owner());
  const int ownerLeft = ScreenOrigin(ownerControl).X;
  const int ownerWidth = ownerControl ? ownerControl->Width() : kScreenWidth;
  // The box stays on top as a window of its own, over its owner's screen.
  SetBounds(ownerLeft + (ownerWidth - w) / 2, DefaultPosition.Top, w, h);
  TitleLabel1->SetWidth(w - 4);
  TitleLabel2->SetWidth(w - 4);

  fadeTimer_->SetEnabled(false);
  fadeTimer_->SetInterval(kFadeTickMs);
  fadeTimer_->SetOnTimer([this] { FadeTimerTimer(); });
  if (MessageDisplayTime > 0) {
    // Twenty ticks make a second, so each line adds one: 3 lines with a display time of 5 wait 160
    // ticks, or 8 seconds.
    WaitCount = (int(lines_.size()) + MessageDisplayTime) * 20;
    fadeTimer_->SetEnabled(true);
  }
  Show();
  RefreshMenuRequired = true;
}

TWarningForm::~TWarningForm() {
  // Stopped first, so that no tick reaches a box that is going.
  fadeTimer_->SetEnabled(false);
  if (OnDestroy) OnDestroy(this);
}

void TWarningForm::Fade() {
  const bool active = !ApplicationActiveProc || ApplicationActiveProc();
  if (!active) {
    FormClose();
    return;
  }
  Fading = true;
  AlphaDec = 5;
  fadeTimer_->SetEnabled(true);
}

void TWarningForm::CancelFade() {
  WaitCount = MessageDisplayTime * 20;
  Fading = false;
  Opacity = 255;
  SetAlphaBlendValue(255);
  // With the timer off the box stays until another touch calls Fade, which starts it again.
  fadeTimer_->SetEnabled(false);
  Invalidate();
}

void TWarningForm::FadeTimerTimer() {
  if (!Fading) {
    if (--WaitCount <= 0) Fade();
    return;
  }
  // The steps 5, 6, 7 and so on take 255 to 250, 244, 237; the nineteenth tick reaches 0, after
  // about a second. The comparison keeps Opacity from going negative.
  Opacity = AlphaDec < Opacity ? Opacity - AlphaDec : 0;
  ++AlphaDec;
  if (Opacity > 0) {
    SetAlphaBlendValue(uint8_t(Opacity));
    return;
  }
  fadeTimer_->SetEnabled(false);
  FormClose();
}

void TWarningForm::TouchForm(int touchState, int x, int y) {
  if (touchState == ui::tsTouch) {
    if (Fading) CancelFade();
    else Fade();
  }
  TTouchForm::TouchForm(touchState, x, y);
}

void TWarningForm::PaintBackground() {
  TTouchForm::PaintBackground();
  Canvas.Font = Font;
  Canvas.Font.Color = gfx::clBlack;
  Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  // Takes off the left margin of 56 and the design's right margin of 11; a line wider than the
  // rest starts at the left margin.
  const int memoWidth = Width() - kMemoLeft - (kDesignWidth - kMemoLeft - kMemoWidth);
  int y = kMemoTop;
  for (const auto& l : lines_) {
    const int tw = Canvas.TextWidth(l);
    Canvas.TextOut(kMemoLeft + std::max(0, (memoWidth - tw) / 2), y, l);
    y += kLineHeight;
  }
  Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
}
