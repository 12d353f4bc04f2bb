// The engine link that feeds a screen's meters in a benchmark, in the
// console's link's place while it lives: the message layer and the meter
// lists start fresh, and all the screen left queued or hooked goes with it.
// Its program must have tests/ on its include path.
#pragma once

#include "core/model/ModelHooks.h"
#include "core/model/RTControl.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineMessenger.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "support/MeterProbe.h"

namespace benchsupport {

struct tMeterScreenLink {
  tMeterScreenLink() : Form("127.0.0.1", 1) {
    Engine_InitialiseState();
    InstallReceiveDispatcher();
    metertest::ResetMeterLists();
    ModelScreenHooks.MeterStandardColourPosition = [] { return 98; };
    Saved = EngineMessengerForm;
    EngineMessengerForm = &Form;
  }
  ~tMeterScreenLink() {
    ClearRTControlQueues();
    metertest::ResetMeterLists();
    EngineMessengerForm = Saved;
    Form.FormClose();
    LinkScreenHooks = tLinkScreenHooks();
    ModelScreenHooks.MeterStandardColourPosition = nullptr;
  }
  tMeterScreenLink(const tMeterScreenLink&) = delete;
  tMeterScreenLink& operator=(const tMeterScreenLink&) = delete;
  TEngineMessengerForm Form;
  TEngineMessengerForm* Saved = nullptr;
};

}  // namespace benchsupport
