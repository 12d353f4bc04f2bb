// The step buttons of the surface test program's windows (up and down of a
// level, a colour, a key, an LED) and their auto-repeat: a press steps once
// and the button goes back to off; touching one sets `TimerSkip` and starts
// `NumTimer`, releasing it stops the timer; each tick first counts
// `TimerSkip` down, then repeats the step of every repeating button still
// touched. A right-button press on an up button steps down instead. One per
// window; GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sys/Messages.h"

class tKXButton32;

class TStepRepeat {
public:
  // intervalMs: the repeat period; skip: ticks before the first repeat.
  TStepRepeat(uint32_t intervalMs, uint8_t skip);
  TStepRepeat(const TStepRepeat&) = delete;
  TStepRepeat& operator=(const TStepRepeat&) = delete;

  // step: what a press does. rightStep: what a right-button press does
  // (empty: nothing). repeats false: touching it starts the timer but
  // holding it does not repeat.
  void Add(tKXButton32* button, std::function<void()> step, std::function<void()> rightStep = {},
           bool repeats = true);
  // An up and a down button stepping by +1 and -1; a right-button press on
  // the up one steps by -1.
  void AddPair(tKXButton32* down, tKXButton32* up, const std::function<void(int)>& step, bool repeats = true);

  sys::TTimer NumTimer;
  uint8_t TimerSkip = 0;

private:
  void Tick();
  struct TStepButton {
    tKXButton32* Button;
    std::function<void()> Step;
    bool Repeats;
  };
  std::vector<TStepButton> buttons_;
  uint8_t skip_;
};
