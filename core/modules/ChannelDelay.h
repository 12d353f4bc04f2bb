// The channel delay (module type 9): every leg of a channel delayed by a
// time in seconds plus a fine correction in samples. The engine only ever
// receives the effective delay (parameter 8, seconds; 0 while the delay is
// off). Switching a delay on takes delay legs from the console-wide count
// of its class (ConsoleResources.h); a switch-on beyond the maximum goes
// back to off and a warning box says why.
//
// GUI thread only, inside controller processing.
#pragma once

#include "core/model/Module.h"

class tChannel;
class tController;

class tChannelDelayModule : public tModule {
public:
  using tModule::tModule;

  void CreateControllers() override;
  // The tModule resend, then the effective delay of every leg (not counted
  // again against the resources).
  void ResendControllers() override;
  bool ProcessingActive() override;
  // "delay on" is checked against the resources first; "delay", "fine
  // delay" and "delay on" then send the effective delay of every leg and
  // show it in "total delay".
  void ProcessOutput(tController* Control) override;

  // The effective delay in seconds: delay + fine / fs, never below 0.
  float TotalDelay() const;

  tController* DelaySwitchControl = nullptr;
  tController* DelayControl = nullptr;
  tController* DelayFineControl = nullptr;
  tController* DelayTotalControl = nullptr;
};

// Accounts for a change of a delay switch that carries Count delay legs:
// a switch-on that would pass its class maximum is refused (the switch goes
// back to off, sent on as an ordinary output change, and the warning box
// opens); false then. A repeated value counts nothing.
bool CheckDelayResources(tController* Control, int Count);
// The warning for a refused switch-on, once per class and screen while its
// box is open.
void ShowDelayNotAvailable(int Class, const tChannel* Channel);
