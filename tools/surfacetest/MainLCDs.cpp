// The LCD key tests of the main window: one colour on all 24 keys, and a
// 36 x 24 picture (cleared, filled, the text pattern, or the start
// drawing) sent to one key or to all.
#include <algorithm>

#include "core/lib/ISAserial.h"
#include "platform/gfx/Canvas.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"

namespace {
constexpr int kLCDKeys = 24;
constexpr gfx::TColor32 kInk = 0xFF000000;    // lit
constexpr gfx::TColor32 kPaper = 0xFFFFFFFF;  // dark

tKXButton32* LCDButton(ui::TForm* form, const std::string& caption, int left, int top, int width, bool latching) {
  auto* b = new tKXButton32(form);
  b->SetBounds(left, top, width, 26);
  b->SetLatching(latching);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->SetParent(form);
  return b;
}

tKXLabel32* LCDReadout(ui::TForm* form, int left, int top) {
  auto* l = new tKXLabel32(form);
  l->SetBounds(left, top, 40, 26);
  l->SetBorderSize(1);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetParent(form);
  return l;
}

void Line(gfx::TBitmap32& b, int x0, int y0, int x1, int y1) {
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= steps; ++i) {
    const int x = x0 + (x1 - x0) * i / std::max(1, steps), y = y0 + (y1 - y0) * i / std::max(1, steps);
    if (x >= 0 && y >= 0 && x < kLCDWidth && y < kLCDHeight) b.SetPixel(x, y, kInk);
  }
}
}  // namespace

void TZ6TestForm::CreateLCDTests() {
  LCDColourDown = LCDButton(this, "-", 640, 370, 30, true);
  LCDColourLabel = LCDReadout(this, 674, 370);
  LCDColourLabel->SetCaption("0");
  LCDColourUp = LCDButton(this, "+", 718, 370, 30, true);
  SingleLCDDown = LCDButton(this, "-", 640, 402, 30, true);
  SingleLCDLabel = LCDReadout(this, 674, 402);
  SingleLCDUp = LCDButton(this, "+", 718, 402, 30, true);
  LCDClearButton = LCDButton(this, "Clear", 820, 370, 56, false);
  LCDFillButton = LCDButton(this, "Fill", 880, 370, 56, false);
  LCDTextButton = LCDButton(this, "Text", 940, 370, 56, false);
  LCDSendAllButton = LCDButton(this, "Send All", 820, 402, 80, false);
  LCDimage = new ui::TImage32(this);
  LCDimage->SetParent(this);
  LCDimage->SetBounds(760, 370, kLCDWidth, kLCDHeight);
  LCDimage->Bitmap.SetSize(kLCDWidth, kLCDHeight);
  LCDimage->Bitmap.Clear(kPaper);
  // The start drawing: a frame and its two diagonals.
  gfx::TBitmap32& b = LCDimage->Bitmap;
  Line(b, 4, 4, 32, 4);
  Line(b, 4, 20, 32, 20);
  Line(b, 4, 4, 4, 20);
  Line(b, 32, 4, 32, 20);
  Line(b, 4, 4, 32, 20);
  Line(b, 4, 19, 32, 3);
  // The text pattern: our own picture of two lines of letters.
  LCDtextBM.SetSize(kLCDWidth, kLCDHeight);
  LCDtextBM.Clear(kPaper);
  {
    gfx::TCanvas c;
    c.SetTarget(&LCDtextBM);
    c.Font.Size = 7;
    c.Font.Color = gfx::clBlack;
    c.Brush.Style = gfx::TBrushStyle::bsClear;
    c.TextOut(1, 0, "LCD");
    c.TextOut(1, 11, "TEST");
  }
  for (int y = 0; y < kLCDHeight; ++y)
    for (int x = 0; x < kLCDWidth; ++x)
      LCDtextBM.SetPixel(x, y, (LCDtextBM.Pixel(x, y) & 0xFF) < 0x80 ? kInk : kPaper);

  AddStepButton(LCDColourUp, [this] { SetLCDcolour(LCDcolour + 1); });
  AddStepButton(LCDColourDown, [this] { SetLCDcolour(LCDcolour - 1); });
  AddStepButton(SingleLCDUp, [this] { SetLCDimage(LCDimageTo + 1); });
  AddStepButton(SingleLCDDown, [this] { SetLCDimage(LCDimageTo - 1); });
  AddStepButton(LEDLevelUpButton, [this] { SetLEDlevel(LEDlevel + 1); });
  AddStepButton(LEDLevelDownButton, [this] { SetLEDlevel(LEDlevel - 1); });
  AddStepButton(SingleLEDUpButton, [this] { ChangeSingleLED(1); });
  AddStepButton(SingleLEDDownButton, [this] { ChangeSingleLED(-1); });
  NumTimer.SetInterval(100);
  NumTimer.SetOnTimer([this] { NumTimerTimer(); });
  LCDClearButton->OnChange = [this](ui::TObject*) {
    LCDimage->Bitmap.Clear(kPaper);
    LCDimage->Invalidate();
  };
  LCDFillButton->OnChange = [this](ui::TObject*) {
    LCDimage->Bitmap.Clear(kInk);
    LCDimage->Invalidate();
  };
  LCDTextButton->OnChange = [this](ui::TObject*) {
    LCDimage->Bitmap.Assign(LCDtextBM);
    LCDimage->Invalidate();
  };
  LCDSendAllButton->OnChange = [this](ui::TObject*) { SendLCDImageAll(); };
}

void TZ6TestForm::SetLCDcolour(int c) {
  LCDcolour = std::clamp(c, 0, 25);
  for (int n = 0; n < kLCDKeys; ++n)
    SendSurfaceMessage(SelectedPort(), std::string{'5', static_cast<char>(n), static_cast<char>(LCDcolour)});
  LCDColourLabel->SetCaption(std::to_string(LCDcolour));
}

void TZ6TestForm::SetLCDimage(int n) {
  LCDimageTo = std::clamp(n, 0, kLCDKeys - 1);
  // The whole picture, rows 0 to 23, at once.
  SendLCDBitmap(SelectedPort(), LCDimageTo, LCDimage->Bitmap, 0, kLCDHeight, true);
  SingleLCDLabel->SetCaption(std::to_string(LCDimageTo));
}

void TZ6TestForm::SendLCDImageAll() {
  for (int n = 0; n < kLCDKeys; ++n) SendLCDBitmap(SelectedPort(), n, LCDimage->Bitmap, 0, kLCDHeight, true);
}

void TZ6TestForm::AddStepButton(tKXButton32* button, std::function<void()> step) {
  button->OnChange = [button, step](ui::TObject*) {
    if (button->Value() == 0) return;
    button->SetValue(0);
    step();
  };
  // Held, the step repeats every 100 ms after about half a second.
  button->OnTouch = [this](ui::TObject*) {
    TimerSkip = 4;
    NumTimer.SetEnabled(true);
  };
  button->OnRelease = [this](ui::TObject*) { NumTimer.SetEnabled(false); };
  StepButtons.emplace_back(button, std::move(step));
}

void TZ6TestForm::NumTimerTimer() {
  if (TimerSkip > 0) {
    --TimerSkip;
    return;
  }
  for (auto& [button, step] : StepButtons)
    if (button->TouchCount > 0) step();
}
