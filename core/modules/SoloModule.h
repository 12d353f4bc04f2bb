// The solo module of each of the two solo busses: the list of active solos
// and the rules of single solo, auto solo and solo in place, whether the
// fader modules solo before or after their faders, and the solo buss's own
// delay and listen-matrix inputs in the engine.
//
// GUI thread only, inside controller processing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/Module.h"

class tController;
class tFaderModule;

class tSoloModule : public tModule {
public:
  using tModule::tModule;
  ~tSoloModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  void ProcessOutput(tController* Control) override;

  // The buss number (0 or 1): the channel byte of the ID.
  int BussNumber() const { return ID.Channel; }
  // A channel's solo controller changed (on or off).
  void ActivateSolo(tController* aSoloControl);
  // Every active solo off, last first (driven changes).
  void ClearSolos();
  void SetSoloAFL();
  void SetInPlaceMutes();
  void SendDelay();
  void ConnectListenMatrix();
  // The same control on the solo channel while OmniSolo follows the buss
  // of Control; null otherwise.
  tController* OmniSoloFollower(const tController* Control) const;

  tController* SoloTrimControl = nullptr;
  tController* SoloClearControl = nullptr;
  tController* SoloAFLControl = nullptr;
  tController* SoloInPlaceControl = nullptr;
  tController* SoloSingleControl = nullptr;
  tController* SoloModeControl = nullptr;
  tController* AutoSoloEnabledControl = nullptr;
  tController* DelayControl = nullptr;
  tController* DelaySwitchControl = nullptr;
  tController* DualSoloLCDControl = nullptr;
  tController* NoSoloSourceControl = nullptr;
  tController* OmniSoloRouteControl = nullptr;
  tController* OmniSoloOnControl = nullptr;
  tController* LastOutputSoloControl = nullptr;
  std::vector<tController*> ActiveSolos;
  int32_t InputsSoloed = 0;
  int32_t MaxSignals = 2;

private:
  void SwitchOff(tController* Solo);
};

// Solo in place is on (either buss).
bool SoloInPlaceActive();
// Solo in place cuts this channel: inputs are soloed in place, this one is
// not soloed and not solo-safe.
bool SoloInPlaceCuts(const tFaderModule* Fader);
