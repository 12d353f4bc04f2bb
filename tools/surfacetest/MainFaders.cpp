// The fader tests of the main window: the on-screen faders send their
// positions to the board's motor faders and show what the board reports;
// the faders can be set together, jumped between two positions or glided
// one step per interval of the glide timer.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/lib/ISAserial.h"
#include "platform/sys/Messages.h"
#include "tools/surfacetest/MainUnit.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"

namespace {
constexpr int kMotorFaders = 13;
constexpr int kJoystickX = 14;
constexpr int kJoystickY = 15;
constexpr int kLowPos = 10;
constexpr int kHighPos = 245;
constexpr uint8_t kFaderMove = '2';
// A glide that has fallen behind sends the steps that are due, but no more
// than this many at one wake-up: 10 steps of 13 five-byte frames are 650
// bytes, well inside a port's 4096-byte output queue, and the scheduled
// pace (6500 bytes a second at 10 ms) leaves a 102400-baud line room to
// drain them. Steps further behind are dropped, so that a long stall never
// turns into a flood.
constexpr int kGlideCatchUp = 10;

tKXButton32* FaderButton(ui::TForm* form, const std::string& caption, int left, int top, bool latching) {
  auto* b = new tKXButton32(form);
  b->SetBounds(left, top, 80, 30);
  b->SetLatching(latching);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->SetParent(form);
  return b;
}

tKXLabel32* FaderReadout(ui::TForm* form, int left, int top) {
  auto* l = new tKXLabel32(form);
  l->SetBounds(left, top, 34, 18);
  l->SetBorderSize(1);
  l->SetAlignment(ui::TAlignment::taCenter);
  l->SetCaption("");
  l->SetParent(form);
  return l;
}
}  // namespace

void TZ6TestForm::CreateFaderTests() {
  for (int i = 0; i < kMotorFaders; ++i) {
    auto* f = new tVSlider32(this);
    f->SetBounds(8 + i * 40, 120, 34, 240);
    f->SetCurveMax(255);
    f->Tag = i;
    f->FlashColour = gfx::clRed;
    f->SetParent(this);
    f->OnChange = [this, f](ui::TObject*) { FaderChange(f); };
    f->OnTouch = [f](ui::TObject*) { f->MarkKnob(); };
    f->OnRelease = [f](ui::TObject*) { f->MarkKnob(); };
    Faders[size_t(i)] = f;
    FaderLabels[size_t(i)] = FaderReadout(this, 8 + i * 40, 364);
  }
  for (int i : {kJoystickX, kJoystickY}) {
    auto* m = new tVMeter32(this);
    m->SetBounds(540 + (i - kJoystickX) * 40, 120, 20, 240);
    m->SetParent(this);
    Faders[size_t(i)] = m;
    FaderLabels[size_t(i)] = FaderReadout(this, 533 + (i - kJoystickX) * 40, 364);
  }
  MinButton = FaderButton(this, "Min", 640, 120, false);
  MidButton = FaderButton(this, "Mid", 640, 156, false);
  MaxButton = FaderButton(this, "Max", 640, 192, false);
  GangAllButton = FaderButton(this, "Gang All", 640, 240, true);
  JumpButton = FaderButton(this, "Jump", 730, 120, true);
  GlideButton = FaderButton(this, "Glide", 730, 156, true);
  GlideSpeedSlider = new tHSlider32(this);
  GlideSpeedSlider->SetBounds(640, 440, 200, 30);
  GlideSpeedSlider->SetCurveMin(10);
  GlideSpeedSlider->SetCurveMax(1000);
  GlideSpeedSlider->SetParent(this);
  GlideSpeedSlider->SetCurveValue(1000);
  GlideSpeedLabel = FaderReadout(this, 846, 446);
  GlideSpeedLabel->SetBounds(846, 446, 44, 18);
  GlideSpeedLabel->SetCaption("1000");
  GlideTimer.SetInterval(1000);
  GlideTimer.SetEnabled(false);
  GlideTimer.SetOnTimer([this] { GlideTimerTimer(); });

  MinButton->OnChange = [this](ui::TObject*) { SendAllFaders(0x00); };
  MidButton->OnChange = [this](ui::TObject*) { SendAllFaders(0x80); };
  MaxButton->OnChange = [this](ui::TObject*) { SendAllFaders(0xFF); };
  JumpButton->OnChange = [this](ui::TObject*) { JumpGlideChange(JumpButton); };
  GlideButton->OnChange = [this](ui::TObject*) { JumpGlideChange(GlideButton); };
  GlideSpeedSlider->OnChange = [this](ui::TObject*) { GlideSpeedChange(); };
}

void TZ6TestForm::SetAllFaders(int value) {
  for (int n = 0; n < kMotorFaders; ++n) {
    Faders[size_t(n)]->SetValue(value);
    FaderLabels[size_t(n)]->SetCaption(std::to_string(value));
    SendSurfaceMessage(SelectedPort(), std::string{static_cast<char>(kFaderMove), static_cast<char>(n),
                                                   static_cast<char>(value)});
  }
}

void TZ6TestForm::FaderChange(tIndicator32* fader) {
  if (GangAllButton->Value() != 0) {
    SetAllFaders(fader->Value());
    return;
  }
  SendSurfaceMessage(SelectedPort(), std::string{static_cast<char>(kFaderMove), static_cast<char>(fader->Tag),
                                                 static_cast<char>(fader->Value())});
}

void TZ6TestForm::SendAllFaders(uint8_t value) {
  for (int n = 0; n < kMotorFaders; ++n)
    SendSurfaceMessage(SelectedPort(), std::string{static_cast<char>(kFaderMove), static_cast<char>(n),
                                                   static_cast<char>(value)});
}

void TZ6TestForm::JumpGlideChange(tKXButton32* button) {
  tKXButton32* other = button == JumpButton ? GlideButton : JumpButton;
  if (button->Value() != 0 && other->Value() != 0) other->SetValue(0);
  if (button->Value() == 0) {
    GlideTimer.SetEnabled(false);
  } else if (!GlideTimer.Enabled()) {
    // The first deadline is read before the timer restarts, so that no beat
    // of the timer comes before the step it is for.
    GlideDue = GlideClock() + std::chrono::milliseconds(GlideTimer.Interval());
    GlideTimer.SetEnabled(true);
  }
}

void TZ6TestForm::GlideTimerTimer() {
  const auto now = GlideClock();
  const auto period = std::chrono::milliseconds(GlideTimer.Interval());
  int due = 0;
  // Each deadline follows the previous one, not the wake-up, so the time a
  // wake-up comes late is not lost from the pace.
  for (; GlideDue <= now && due < kGlideCatchUp; ++due) GlideDue += period;
  if (GlideDue <= now) GlideDue = sys::NextTimerBeat(GlideDue, GlideTimer.Interval(), now);
  if (due == 0) return;
  if (JumpButton->Value() != 0) {
    // Jumps made up would only flick the faders between the ends at once.
    JumpFaders();
  } else if (GlideButton->Value() != 0) {
    for (int i = 0; i < due; ++i) GlideFaders();
  }
}

void TZ6TestForm::JumpFaders() {
  FaderTestPos = FaderTestPos == kHighPos ? kLowPos : kHighPos;
  SendAllFaders(static_cast<uint8_t>(FaderTestPos));
}

void TZ6TestForm::GlideFaders() {
  if (FaderTestPos > kHighPos - 1)
    FaderDir = -1;
  else if (FaderTestPos <= kLowPos)
    FaderDir = 1;
  FaderTestPos += FaderDir;
  SendAllFaders(static_cast<uint8_t>(FaderTestPos));
}

void TZ6TestForm::GlideSpeedChange() {
  const int ms = static_cast<int>(std::lround(GlideSpeedSlider->CurveValue()));
  const auto interval = static_cast<uint32_t>(std::max(1, ms));
  // A new interval restarts the timer's schedule; the deadlines follow it.
  GlideDue = GlideClock() + std::chrono::milliseconds(interval);
  GlideTimer.SetInterval(interval);
  GlideSpeedLabel->SetCaption(std::to_string(ms));
}

void TZ6TestForm::FaderReport(uint8_t index, uint8_t value) {
  if (index >= 16) return;
  if (GangAllButton->Value() != 0 && index <= 13) {
    SetAllFaders(value);
    return;
  }
  if (!Faders[index]) return;
  Faders[index]->SetValue(value);
  FaderLabels[index]->SetCaption(std::to_string(value));
}

void TZ6TestForm::FaderTouchReport(uint8_t index, bool touched) {
  if (index >= 13) return;
  tIndicator32* f = Faders[index];
  if (touched)
    f->Touch(0, 0);
  else
    f->Release();
}
