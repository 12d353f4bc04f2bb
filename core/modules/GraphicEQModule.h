// The 32-band graphic equaliser of a graphic EQ channel. Band gains and the
// trim are held to the range the engine's graphic EQ takes before they go
// out; the channel's routing and "geq in" take the generic input path.
// GUI thread only.
#pragma once

#include "core/modules/InputModules.h"

class tGraphicEQModule : public tGenericInputModule {
public:
  using tGenericInputModule::tGenericInputModule;

  static constexpr float kMaxBandDB = 12.0f;
  static constexpr float kMaxTrimDB = 18.0f;

  void ResendControllers() override;
  void ProcessOutput(tController* Control) override;

  void ProcessSafe(tController* SafeControl);
  void ProcessGang(tController* GangControl);
};
