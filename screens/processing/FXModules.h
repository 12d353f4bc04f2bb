// The effect of an FX channel: its FX type (20001 to 20255) names what the
// engine runs, the engine FX channels it was given at creation (SHARC
// effects 0 to 127, table reverbs 128 to 159), the SHARC budget it reserved,
// and the messages that set the engine's effect up: silencing, type,
// parameter table and controllers. No audio is processed here. GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/modules/GraphicEQModule.h"

class tChannel;

// The effect's controllers that every kind shares (by parameter).
namespace fxc {
constexpr uint8_t Source = 0, Mix = 1, Gang = 5, Trim = 60, InMeterLeft = 48, InMeterRight = 52, Resource = 128,
                  FullSafe = 240, Name = 255;
}  // namespace fxc

// Engine FX resource types of the reverb processor's kinds.
constexpr int kStereoReverbResource = 66;
constexpr int kFXResourceTypes = 70;
// Modules that exist of each engine FX resource type.
extern std::array<int32_t, kFXResourceTypes> FXResourceTypeCount;

uint16_t FXResourceTypeOf(uint16_t anFXType, uint16_t aStereoMode);
bool CanChangeFXType(uint16_t aNewType, uint16_t aStereoMode, uint16_t aCurrentType);

class tFXModule : public tGraphicEQModule {
public:
  tFXModule(tConsoleList* aParent, const tControlID& anID);
  ~tFXModule() override;

  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;

  void SilenceAudio(bool Silent);
  void SendFXType(bool Clear);
  void LoadFXResource(uint16_t aResourceID);
  void SendFXResource();
  void ChangeFXResource(uint16_t aResourceID);
  // Every input whose source is this effect's output is routed again.
  void ReprocessOtherInputs();

  // The FX type the module was made for (its controllers' library).
  uint16_t FXType = 0;
  uint16_t ResourceID = 0;
  const std::vector<uint32_t>* hResourceData = nullptr;
  uint8_t EngineFXtype = 0;
  uint8_t SignalsAllocated = 0;
  // The SHARC budget was reserved for this effect at creation (a refusal
  // leaves nothing to give back).
  bool SharcReserved = false;

protected:
  tChannel* FXChannel() const;
  uint16_t StereoModeOfChannel() const;
};

// The table-driven reverbs (20151 to 20175) on the reverb processor.
class tFXfReverbModule : public tFXModule {
public:
  using tFXModule::tFXModule;
  void ProcessOutput(tController* Control) override;
};

class tFXSimpleDelayModule : public tFXModule {
public:
  using tFXModule::tFXModule;
  void CreateControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  // The global tap's interval: the delay follows it by its tempo ratio.
  void ReceiveGlobalTapTempo(float Seconds);
  // The delay controller's longest delay.
  float MaxDelay() const;

  tController* DelayControl = nullptr;
  tController* GlobalTapTempoControl = nullptr;
  tController* GlobalTempoRatioControl = nullptr;
  int32_t TempoCount = 0;
};

class tFXStudioDelayModule : public tFXSimpleDelayModule {
public:
  using tFXSimpleDelayModule::tFXSimpleDelayModule;
  void CreateControllers() override;
  void ProcessOutput(tController* Control) override;

  tController* FeedbackControl = nullptr;
  tController* CrossFBSwitch = nullptr;
};

class tFXTenTapDelayModule : public tFXSimpleDelayModule {
public:
  using tFXSimpleDelayModule::tFXSimpleDelayModule;
  void CreateControllers() override;
  void ResendControllers() override;
  void ProcessOutput(tController* Control) override;
  void SendTapLevels();

  tController* EchoesControl = nullptr;
  tController* RampControl = nullptr;
  tController* SpreadControl = nullptr;
};

class tFXEnhancerModule : public tFXModule {
public:
  using tFXModule::tFXModule;
  void CreateControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  void SendListenStates();

  tController* HiBoostControl = nullptr;
  tController* LoListenControl = nullptr;
  tController* MidListenControl = nullptr;
  tController* HiListenControl = nullptr;
};

class tFXChorusModule : public tFXModule {
public:
  using tFXModule::tFXModule;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
};

class tFXPitchModule : public tFXModule {
public:
  using tFXModule::tFXModule;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
};

tModule* CreateFXModule(tChannel* aParent, const tControlID& anID);

// A tap of the global tempo: every delay that joined it takes the interval
// since the last tap (a second tap in the same tick is not one).
void GlobalTapTempo();
extern uint32_t LastTapTime;
extern uint32_t LastTapInterval;

// Fills the console model's hooks for the effect modules and the FX
// resource map.
void InstallFXModules();
