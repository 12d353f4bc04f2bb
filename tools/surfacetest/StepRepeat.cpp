/*
 * Turns button events into steps: Add hooks a button's change, touch, release and mouse handlers,
 * and Tick, run by the one shared timer, repeats the stored steps of buttons still held.
 */
#include "tools/surfacetest/StepRepeat.h"

#include "ui/kit/Indicators32.h"

TStepRepeat::TStepRepeat(uint32_t intervalMs, uint8_t skip) : skip_(skip) {
  NumTimer.SetInterval(intervalMs);
  NumTimer.SetOnTimer([this] { Tick(); });
  // The timer runs only while a step button is held, so that a press's
  // first repeat always comes its skipped beats after the press.
  NumTimer.SetEnabled(false);
}

void TStepRepeat::Add(tKXButton32* button, std::function<void()> step, std::function<void()> rightStep,
                      bool repeats) {
  // The button goes back to off before the step runs, and a change to off is ignored, so one press
  // gives one step.
  button->OnChange = [button, step](ui::TObject*) {
    if (button->Value() == 0) return;
    button->SetValue(0);
    step();
  };
  button->OnTouch = [this](ui::TObject*) {
    TimerSkip = skip_;
    NumTimer.SetEnabled(true);
  };
  button->OnRelease = [this](ui::TObject*) { NumTimer.SetEnabled(false); };
  if (rightStep)
    button->OnMouseDown = [rightStep](ui::TObject*, ui::TMouseButton b, ui::TShiftState, int, int) {
      if (b == ui::TMouseButton::mbRight) rightStep();
    };
  buttons_.push_back({button, std::move(step), repeats});
}

void TStepRepeat::AddPair(tKXButton32* down, tKXButton32* up, const std::function<void(int)>& step, bool repeats) {
  Add(down, [step] { step(-1); }, {}, repeats);
  Add(up, [step] { step(1); }, [step] { step(-1); }, repeats);
}

void TStepRepeat::Tick() {
  // With a skip of 4 at 100 ms, ticks one to four only count down; the fifth, about 500 ms in,
  // steps.
  if (TimerSkip > 0) {
    --TimerSkip;
    return;
  }
  for (const TStepButton& b : buttons_)
    if (b.Repeats && b.Button->TouchCount > 0) b.Step();
}
