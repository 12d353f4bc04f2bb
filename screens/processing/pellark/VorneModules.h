// The Pellark processing blocks of a channel: pre-amp, filters, EQ,
// compressor and gate. They run on the engine's Vorne channels (engine
// channels 256 and up), of which a channel holds one run, one channel per
// signal, while any of its blocks is on; the run is patched into the
// channel's own path at the Pellark position. A block without a run sends
// nothing and keeps its values for the resend that follows the next
// allocation. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "core/model/Module.h"

class tChannel;
class tController;

// Controllers the Pellark blocks share by ID.
namespace vornec {
constexpr uint8_t On = 2, FilterIn = 3, Curve = 4, Freq = 5, Q = 6, Gain = 7, Mode = 11, GRMeter = 12,
                  Listen = 23, KeyRoute = 22, KeyOn = 55, PreAmpType = 59, StereoLink = 63, OptoRatio = 76,
                  Position = 225, PreAmpSafe = 241, EQSafe = 244, DynamicsSafe = 245;
constexpr uint8_t InMeterLeft = 48, InMeterRight = 52, OutMeterLeft = 64, OutMeterRight = 68;
// Engine signal points of the channel path that a Vorne channel taps and
// feeds.
constexpr uint8_t kPathModule = 10, kPathBand = 3, kTapPoint = 203, kPostFaderTap = 206;
// Compressor types ("comp mode").
constexpr int kClassic = 0, kVintageVCA = 3, kFETLimiter = 4, kOptical = 5;
}  // namespace vornec

class tVorneModule : public tModule {
public:
  // The module starts with the Vorne channel its channel's record keeps.
  tVorneModule(tConsoleList* aParent, const tControlID& anID);
  // Gives the run back (every block of the channel gives the same run; the
  // pool counts it once).
  ~tVorneModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  bool ProcessingActive() override;
  int VorneChannel() const override { return VorneChannelNumber; }
  // The block's processing switched off (its on switch goes back).
  virtual void ClearProcessing();
  virtual void SetVorneChannel(int n);

  // A run is taken when the first block of the channel (or, for a stereo
  // aux or group, of either leg) goes on and given back with the last.
  void CheckChannelAllocation();
  void AllocateVorneChannel();
  void DeallocateVorneChannel();
  int SignalsToAllocate() const;
  void SetVorneChannels(int aChannelNumber);
  // Patches the Vorne channel into the channel's path (or out of it).
  void RouteVorneChannel(bool Connect);
  tController* GetPositionControl() const;
  void ProcessSafe(bool IsSafed, uint8_t Safebit);

  tController* OnControl = nullptr;
  tController* SafeControl = nullptr;
  int32_t VorneChannelNumber = -1;

protected:
  tChannel* OwnChannel() const;
  // The "type default" rule of a type or mode change: the control takes
  // Value as a local touch when the change was neither recalled nor copied
  // and the value differs, else it is only sent again for the new type.
  void ApplyTypeDefault(const tController* TypeControl, tController* Control, float Value);
};

class tVornePreAmpModule : public tVorneModule {
public:
  using tVorneModule::tVorneModule;
  void CreateControllers() override;
  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  int VornePosition() const override;
  void ProcessPreAmpMode(const tController* TypeControl);

  tController* PositionControl = nullptr;
  bool Resending = false;
};

class tVorneFiltersModule : public tVorneModule {
public:
  using tVorneModule::tVorneModule;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  bool ProcessingActive() override;
  void ClearProcessing() override;
};

class tVorneEQModule : public tVorneModule {
public:
  static constexpr int kBands = 4;
  using tVorneModule::tVorneModule;
  void CreateControllers() override;
  void ProcessOutput(tController* Control) override;
  // The curve a band takes besides "bell".
  static int SecondCurve(int Band);

  // Per band: curve, frequency, quality factor, gain.
  std::array<std::array<tController*, 4>, kBands> BandControls{};
};

class tVorneCompressorModule : public tVorneModule {
public:
  using tVorneModule::tVorneModule;
  void CreateControllers() override;
  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  void SetVorneChannel(int n) override;
  void ProcessCompressorMode();
  void ProcessStereoLink();
  static bool ParameterValid(uint8_t aParameterID, int tctMode);
  // The engine's number of a compressor type.
  static int EngineType(float ModeValue);
  void ClearListens();

  tController* ModeControl = nullptr;
  tController* StereoLinkControl = nullptr;
  tController* ListenControl = nullptr;
  tController* RatioControl = nullptr;
  tController* GRMeter = nullptr;
  std::array<tController*, 2> InMeter{};
  bool Resending = false;
};

class tVorneGateModule : public tVorneModule {
public:
  using tVorneModule::tVorneModule;
  void CreateControllers() override;
  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  void ProcessGateMode();
  void RemakeKeyRoute() override;
  bool ConnectKey(int32_t aRoute, bool FromSnapshot);
  void DisconnectKey(int32_t aRoute);
  void SendKeyRoute(int32_t aRoute);
  void ClearListens();

  tController* KeyRouteControl = nullptr;
  tController* KeyOnControl = nullptr;
  tController* ThresholdControl = nullptr;
  tController* AttackControl = nullptr;
  tController* ReleaseControl = nullptr;
  tController* HoldControl = nullptr;
  tController* RangeControl = nullptr;
  tController* KeyListenControl = nullptr;
  tController* GateModeControl = nullptr;
  tController* CompressorKeyOnControl = nullptr;
  bool Resending = false;
};

// The module factory's Pellark classes by module type (26 to 30).
tModule* CreateVorneModule(tChannel* Channel, const tControlID& ID);
