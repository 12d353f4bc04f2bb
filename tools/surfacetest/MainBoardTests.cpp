// The main window's tests of a general work-surface board beyond its
// faders: LED levels, all LEDs or one walking LED, fader, joystick and
// touch-screen calibration, encoder acceleration, centre detent and
// backstop, the encoder read-out, and the board's touch screen driving the
// PC's pointer.
#include <algorithm>
#include <cstdio>

#include "core/lib/ISAserial.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"

namespace {
constexpr int kDetentFaders = 13;
// 32 banks of 16 make 512 LEDs. OnLEDID holds the bank in its high byte and the LED within the
// bank in its low byte.
constexpr int kLEDBanks = 32;
constexpr int kLEDsPerBank = 16;

tKXButton32* TestButton(ui::TForm* form, const std::string& caption, int left, int top, int width, bool latching) {
  auto* b = new tKXButton32(form);
  b->SetBounds(left, top, width, 30);
  b->SetLatching(latching);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->SetParent(form);
  return b;
}

tKXLabel32* TestReadout(ui::TForm* form, int left, int top, int width) {
  auto* l = new tKXLabel32(form);
  l->SetBounds(left, top, width, 30);
  l->SetBorderSize(1);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetCaption("");
  l->SetParent(form);
  return l;
}

// Appends one byte at a time, so zero values stay in the message instead of ending it as they
// would in a C string. Each value is cut to its low eight bits.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}
}  // namespace

// Creates the test controls and connects their handlers. The handlers ask SelectedPort at the
// moment they send, so a test follows the port that is selected then. The two LED level buttons
// and the two single LED buttons are created here without a handler.
void TZ6TestForm::CreateBoardTests() {
  LEDLevelDownButton = TestButton(this, "-", 640, 290, 30, true);
  LEDLevelLabel = TestReadout(this, 674, 290, 40);
  LEDLevelLabel->SetCaption("0");
  LEDLevelUpButton = TestButton(this, "+", 718, 290, 30, true);
  LEDsOnButton = TestButton(this, "On", 756, 290, 50, false);
  LEDsOffButton = TestButton(this, "Off", 810, 290, 50, false);
  SingleLEDDownButton = TestButton(this, "-", 640, 326, 30, true);
  SingleLEDLabel = TestReadout(this, 674, 326, 60);
  SingleLEDUpButton = TestButton(this, "+", 738, 326, 30, true);
  CalibrateFadersButton = TestButton(this, "Calibrate_Faders", 820, 120, 90, true);
  CalibrateJoystickButton = TestButton(this, "Calibrate_Joystick", 820, 156, 90, true);
  CalibrateTouchButton = TestButton(this, "Calibrate_Touch", 820, 192, 90, true);
  RotaryAccelerationButton = TestButton(this, "Rotary_Acceleration", 916, 120, 100, true);
  CentreDetentButton = TestButton(this, "Centre Detent", 916, 156, 100, true);
  BackstopButton = TestButton(this, "Backstop", 916, 192, 100, true);

  LEDsOnButton->OnChange = [this](ui::TObject*) {
    // Switches SendLEDlevels to all banks. The mode stays on for later level changes, until
    // ChangeSingleLED turns it off.
    LevelChangeAllLEDs = true;
    SendLEDlevels(LEDlevel);
  };
  LEDsOffButton->OnChange = [this](ui::TObject*) {
    LevelChangeAllLEDs = true;
    SendLEDlevels(0);
  };
  // The right button on "On" switches all LEDs off, as "Off" does.
  LEDsOnButton->OnMouseDown = [this](ui::TObject*, ui::TMouseButton button, ui::TShiftState, int, int) {
    if (button != ui::TMouseButton::mbRight) return;
    LevelChangeAllLEDs = true;
    SendLEDlevels(0);
  };
  SingleLEDLabel->OnMouseDown = [this](ui::TObject*, ui::TMouseButton button, ui::TShiftState, int, int) {
    // A step of 16 moves one whole bank and keeps the LED's place in it: the left button goes from
    // 02:05 to 03:05, any other button back to 01:05.
    ChangeSingleLED(button == ui::TMouseButton::mbLeft ? 16 : -16);
  };
  CalibrateFadersButton->OnChange = [this](ui::TObject*) { CalibrateFadersChange(); };
  // Switching the button on sends the start command and leaves it on until CalibrationReport ends
  // the test. Switching it off sends nothing to the board; reports that arrive afterwards are
  // ignored because the button is off.
  CalibrateJoystickButton->OnChange = [this](ui::TObject*) {
    if (CalibrateJoystickButton->Value() != 0) {
      SendSurfaceMessage(SelectedPort(), "B");
      Messages->Add("Joystick Calibrating - please move the joystick to all four corners of movement");
    } else {
      Messages->Add("Joystick Calibration cancelled");
    }
  };
  CalibrateTouchButton->OnChange = [this](ui::TObject*) {
    if (CalibrateTouchButton->Value() != 0) {
      // The first of two touch steps: '@' asks for the top left corner. When the board reports
      // success, CalibrationReport sends '?' for the bottom right.
      SendSurfaceMessage(SelectedPort(), "@");
      Messages->Add("Touchscreen Calibrating - please touch the TOP LEFT of the screen");
    } else {
      Messages->Add("Touchscreen Calibration cancelled");
    }
  };
  RotaryAccelerationButton->OnChange = [this](ui::TObject*) {
    SendSurfaceMessage(SelectedPort(), Bytes({'9', RotaryAccelerationButton->Value() != 0 ? 1 : 0}));
  };
  CentreDetentButton->OnChange = [this](ui::TObject*) {
    const int v = CentreDetentButton->Value() != 0 ? 127 : 0;
    // The setting goes out as one message per fader, for faders 0 to 12. The backstop below works
    // the same way with its own code and value.
    for (int n = 0; n < kDetentFaders; ++n) SendSurfaceMessage(SelectedPort(), Bytes({'>', n, v}));
  };
  BackstopButton->OnChange = [this](ui::TObject*) {
    const int v = BackstopButton->Value() != 0 ? 8 : 0;
    for (int n = 0; n < kDetentFaders; ++n) SendSurfaceMessage(SelectedPort(), Bytes({'=', n, v}));
  };
}

// The level is held to 0..15, so a request for 20 becomes 15. It goes to all LEDs or to the single
// one, whichever was driven last.
void TZ6TestForm::SetLEDlevel(int v) {
  LEDlevel = std::clamp(v, 0, 15);
  LEDLevelLabel->SetCaption(std::to_string(LEDlevel));
  SendLEDlevels(LEDlevel);
}

// In the all-LEDs mode this sends 32 messages, one per bank, each made of '4', the bank, first LED
// 0 and sixteen equal levels. Otherwise one message sets the LED in OnLEDID. The level is passed
// in rather than read from LEDlevel, so that callers can send 0 to darken LEDs without losing the
// chosen level.
void TZ6TestForm::SendLEDlevels(int v) {
  const int port = SelectedPort();
  if (LevelChangeAllLEDs) {
    for (int bank = 0; bank < kLEDBanks; ++bank) {
      std::string m = Bytes({'4', bank, 0});
      m.append(kLEDsPerBank, static_cast<char>(v));
      SendSurfaceMessage(port, m);
    }
  } else {
    SendSurfaceMessage(port, Bytes({'4', OnLEDID >> 8, OnLEDID & 0xFF, v}));
  }
}

// The first use finds an empty caption and lights the current LED without moving. After that the
// old LED is switched off before OnLEDID changes, since SendLEDlevels addresses whatever OnLEDID
// holds.
void TZ6TestForm::ChangeSingleLED(int step) {
  LevelChangeAllLEDs = false;
  if (!SingleLEDLabel->Caption().empty()) {
    SendLEDlevels(0);
    // One number over all banks, wrapping at both ends.
    const int total = kLEDBanks * kLEDsPerBank;
    int at = (OnLEDID >> 8) * kLEDsPerBank + (OnLEDID & 0xFF) + step;
    // The remainder of a negative number is negative in C++, so total is added and the remainder
    // taken again. Going back 16 from 00:05 gives -11, then 501, which is 31:05; going on 16 from
    // 31:10 gives 522, then 10, which is 00:10.
    at = ((at % total) + total) % total;
    OnLEDID = static_cast<uint16_t>((at / kLEDsPerBank) << 8 | (at % kLEDsPerBank));
  }
  SendLEDlevels(LEDlevel);
  char text[16];
  std::snprintf(text, sizeof text, "%.2u:%.2u", unsigned(OnLEDID >> 8), unsigned(OnLEDID & 0xFF));
  SingleLEDLabel->SetCaption(text);
}

// Switching the button on only opens the confirmation box; the command to the board waits for
// FaderCalibrationAnswer. Switching it off while the box is open hides the box and forgets it, so
// the question does not outlast the test.
void TZ6TestForm::CalibrateFadersChange() {
  if (CalibrateFadersButton->Value() == 0) {
    if (FaderCalibrationBox) {
      FaderCalibrationBox->Hide();
      FaderCalibrationBox = nullptr;
    }
    Messages->Add("Fader Calibration cancelled");
    return;
  }
  // The confirmation: OK or Cancel continue the calibration.
  auto* box = new ui::TForm(this);
  box->BorderStyle = ui::TFormBorderStyle::bsSingle;
  box->SetText("Fader Calibration");
  box->SetBounds(200, 200, 560, 130);
  auto* text = new ui::TMemo(box);
  text->SetParent(box);
  text->SetBounds(8, 8, 544, 76);
  text->SetColor(gfx::clBtnFace);
  text->Add(
      "IMPORTANT - Please do not attempt to calibrate your faders unless the fader hardware\r\nhas been changed or "
      "you are specifically instructed to do so by Kelvra Support.\r\n\r\nPress OK to continue");
  auto* ok = new ui::TButton(box);
  ok->SetParent(box);
  ok->SetBounds(380, 94, 75, 25);
  ok->SetText("OK");
  ok->OnClick = [this](ui::TObject*) { FaderCalibrationAnswer(true); };
  auto* cancel = new ui::TButton(box);
  cancel->SetParent(box);
  cancel->SetBounds(466, 94, 75, 25);
  cancel->SetText("Cancel");
  cancel->OnClick = [this](ui::TObject*) { FaderCalibrationAnswer(false); };
  FaderCalibrationBox = box;
  box->Show();
}

// Runs inside a click on one of the box's own buttons, so the box is hidden here, not deleted; it
// belongs to the main form. On OK the calibration button stays on, which lets CalibrationReport
// accept the board's result.
void TZ6TestForm::FaderCalibrationAnswer(bool ok) {
  if (FaderCalibrationBox) {
    FaderCalibrationBox->Hide();
    FaderCalibrationBox = nullptr;
  }
  if (ok) {
    SendSurfaceMessage(SelectedPort(), "A");
    Messages->Add("Faders Calibrating - please wait");
  } else {
    Messages->Add("Fader Calibration cancelled");
    CalibrateFadersButton->SetValue(0);
  }
}

// A result of 0 means success and any other value failure. A report counts only while its button
// is on, so one that arrives after a cancel changes nothing.
void TZ6TestForm::CalibrationReport(uint8_t code, uint8_t result) {
  auto finish = [this, result](tKXButton32* button, const std::string& what) {
    button->SetValue(0);
    Messages->Add(what + (result != 0 ? " Calibration failed.  Please try again" : " Calibration completed succesfully"));
  };
  switch (code) {
    case 'A':
      if (CalibrateFadersButton->Value() != 0) finish(CalibrateFadersButton, "Fader");
      break;
    case 'B':
      if (CalibrateJoystickButton->Value() != 0) finish(CalibrateJoystickButton, "Joystick");
      break;
    case '@':
      if (CalibrateTouchButton->Value() == 0) break;
      // Failure at the first corner ends the touch calibration. Success leaves the button on and
      // asks for the second corner, whose result comes back under the code '?'.
      if (result != 0) {
        finish(CalibrateTouchButton, "Touchscreen");
      } else {
        SendSurfaceMessage(SelectedPort(), "?");
        Messages->Add("Touchscreen Calibrating - please touch the BOTTOM RIGHT of the screen");
      }
      break;
    case '?':
      if (CalibrateTouchButton->Value() != 0) finish(CalibrateTouchButton, "Touchscreen");
      break;
    default:
      break;
  }
}

// The encoder sends relative steps, which are summed into one value shared by all encoders. A step
// that would leave 0..255 is dropped whole, not cut to the limit: at 254 a step of 3 leaves 254.
void TZ6TestForm::RotaryReport(uint8_t encoder, int8_t step) {
  InRotaryIDLabel->SetCaption(std::to_string(encoder));
  const int v = InRotaryValue + step;
  if (v >= 0 && v <= 255) InRotaryValue = v;
  InRotary->SetCaption(std::to_string(InRotaryValue));
  InRotaryValueLabel->SetCaption(std::to_string(InRotaryValue));
}

// Scales a pixel position to 0..65535, rounding to nearest, so that the last pixel maps exactly to
// 65535. With an extent of 1920, 960 becomes 32785 and 1919 becomes 65535. The product is formed
// in 64 bits to avoid overflow, positions off the screen are clamped, and an extent of 1 or less
// returns 0 before it could cause a division by zero.
int TZ6TestForm::AbsolutePointer(int v, int extent) {
  if (extent <= 1) return 0;
  return std::clamp(int((int64_t(v) * 65535 + (extent - 1) / 2) / (extent - 1)), 0, 65535);
}

void TZ6TestForm::TouchScreenReport(int x, int y, uint8_t state) {
  Messages->Add("Touched " + std::to_string(x) + "," + std::to_string(y) + "  " + std::to_string(state));
  int w = 0, h = 0;
  ui::ScreenSize(w, h);
  const int X = AbsolutePointer(x, w);
  const int Y = AbsolutePointer(y, h);
  std::vector<ui::TPointerAction> actions;
  // State 0 releases, state 1 moves and then presses, and any other state just moves. The move
  // comes first so that the press lands at the touched point.
  if (state == 0) {
    actions = {ui::TPointerAction::Release};
  } else {
    actions = {ui::TPointerAction::Move};
    if (state == 1) actions.push_back(ui::TPointerAction::Press);
  }
  for (ui::TPointerAction a : actions) {
    // Actions are recorded even when no display is open; the real pointer is driven only when
    // there is one.
    PointerEvents.push_back({X, Y, a});
    if (ui::DisplayOpen()) ui::WindowSystemPointerAbsolute(this, X, Y, a);
  }
}
