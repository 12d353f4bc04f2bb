// A thousand controls as the recorder and the player meet them: fader
// levels of a thousand channels, each with an identity the chase does not
// skip, all switched into one automation mode through their mode input, and
// the transport flags set as the section's state word sets them. The
// controls have no library and no owner: what is measured is the
// automation's work and the real-time controls' queues, not the engine's
// or the screens' share of a tick.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "automation/AutomationState.h"
#include "automation/EventsList.h"
#include "automation/Transport.h"
#include "core/lib/FiFo.h"
#include "core/model/RTControl.h"

namespace benchautomation {

constexpr int kControls = 1000;
constexpr int32_t kMinute = 60 * 25 * 4;  // quarter frames at 25 fps

// What the transport module derives from a state word.
inline void SetTransport(uint16_t State) {
  TransportState = State;
  AutomationRunning = (State & (tsPlay | tsRecord)) != 0;
  NotWinding = (State & (tsFForward | tsRewind)) == 0;
  TransportReversing = (State & tsReverse) != 0;
}

// The screens' share of a tick: their entries are dropped unshown.
inline void DropDisplayEntries() {
  tRTControl* c = nullptr;
  while (ChangedQueue().Retrieve(c)) {
  }
}

struct tAutomatedControls {
  std::vector<std::unique_ptr<tRTControl>> Controls;

  explicit tAutomatedControls(uint8_t Mode) {
    ConnectAutomationToRTControls();
    Controls.reserve(kControls);
    for (int c = 0; c < kControls; ++c) {
      Controls.push_back(std::make_unique<tRTControl>(nullptr));
      Controls.back()->ID = tControlID(1, 1, uint8_t(c >> 8), uint8_t(c), 1);
      Controls.back()->ModeInput(Mode);
    }
    ServiceRTControls();
    // The mode changes' records are no part of what is measured.
    ClearRTControlQueues();
  }
  ~tAutomatedControls() {
    // The list's indexes point at the controls.
    EventsList.ClearEvents();
    ClearRTControlQueues();
    SetTransport(tsStop);
  }
  tAutomatedControls(const tAutomatedControls&) = delete;
  tAutomatedControls& operator=(const tAutomatedControls&) = delete;

  // How many controls show their automation level at T.
  int AtLevel(int32_t T) const {
    int n = 0;
    for (const auto& c : Controls) {
      float level = 0;
      EventsList.GetControllerLevel(T, c.get(), level);
      if (c->OutputValue == level) ++n;
    }
    return n;
  }
};

}  // namespace benchautomation
