// The LCD key tests of the main window: one colour on all 24 keys, and a
// 36 x 24 picture (cleared, filled, the text pattern, or the start
// drawing) sent to one key or to all.
#include <algorithm>

#include "core/lib/ISAserial.h"
#include "platform/gfx/Canvas.h"
#include "tools/surfacetest/LCDPicture.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"

namespace {
// The keys are numbered 0 to 23 in the messages, so this count is the loop bound and one past the
// highest key number.
constexpr int kLCDKeys = 24;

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

}  // namespace

// The LED level and single LED buttons paired below are not made here and must exist before this
// runs; the constructor calls it after CreateFaderTests and CreateBoardTests.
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
  surfacetest::DrawLCDStartPicture(LCDimage->Bitmap);
  surfacetest::AttachLCDDrawing(LCDimage, LCDdrawing);
  surfacetest::DrawLCDTextPicture(LCDtextBM);

  // Each handler gets a signed step and adds it to the current value. The two LCD setters clamp
  // the sum themselves, so no range check is needed here.
  StepRepeat.AddPair(LCDColourDown, LCDColourUp, [this](int d) { SetLCDcolour(LCDcolour + d); });
  StepRepeat.AddPair(SingleLCDDown, SingleLCDUp, [this](int d) { SetLCDimage(LCDimageTo + d); });
  StepRepeat.AddPair(LEDLevelDownButton, LEDLevelUpButton, [this](int d) { SetLEDlevel(LEDlevel + d); });
  StepRepeat.AddPair(SingleLEDDownButton, SingleLEDUpButton, [this](int d) { ChangeSingleLED(d); });
  // Clear, Fill and Text change only the picture on screen. A key gets it when SetLCDimage or
  // SendLCDImageAll next sends it.
  LCDClearButton->OnChange = [this](ui::TObject*) {
    surfacetest::ClearLCDPicture(LCDimage->Bitmap);
    LCDimage->Invalidate();
  };
  LCDFillButton->OnChange = [this](ui::TObject*) {
    surfacetest::FillLCDPicture(LCDimage->Bitmap);
    LCDimage->Invalidate();
  };
  LCDTextButton->OnChange = [this](ui::TObject*) {
    LCDimage->Bitmap.Assign(LCDtextBM);
    LCDimage->Invalidate();
  };
  LCDSendAllButton->OnChange = [this](ui::TObject*) { SendLCDImageAll(); };
}

// Sends one three-byte message per key: '5', key number, colour. A step past an end is clamped, so
// 25 + 1 stays 25, and the colour is still sent again to all 24 keys.
void TZ6TestForm::SetLCDcolour(int c) {
  LCDcolour = std::clamp(c, 0, 25);
  for (int n = 0; n < kLCDKeys; ++n)
    SendSurfaceMessage(SelectedPort(), std::string{'5', static_cast<char>(n), static_cast<char>(LCDcolour)});
  LCDColourLabel->SetCaption(std::to_string(LCDcolour));
}

// Choosing a key is also what sends the picture to it. At the ends the number stays put, so a step
// up from 23 sends the picture to key 23 once more.
void TZ6TestForm::SetLCDimage(int n) {
  LCDimageTo = std::clamp(n, 0, kLCDKeys - 1);
  // The whole picture, rows 0 to 23, at once.
  SendLCDBitmap(SelectedPort(), LCDimageTo, LCDimage->Bitmap, 0, kLCDHeight, true);
  SingleLCDLabel->SetCaption(std::to_string(LCDimageTo));
}

// Leaves LCDimageTo and its label alone, so the next single step continues from the key chosen
// before.
void TZ6TestForm::SendLCDImageAll() {
  for (int n = 0; n < kLCDKeys; ++n) SendLCDBitmap(SelectedPort(), n, LCDimage->Bitmap, 0, kLCDHeight, true);
}
