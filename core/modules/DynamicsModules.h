// A channel's dynamics: two modules of module type 5 told apart by band.
// Band 0 is the compressor ("Dyn 1": single band, 3-band multiband or
// de-esser), band 1 the gate ("Dyn 2": gate, ducker or a second compressor,
// with a keyed side chain). Both address the engine's dynamics block
// (engine module 3): bands 0-2 the compressor bands, band 3 the gate.
//
// They keep dependent controls consistent (crossovers in order, automatic
// make-up gain, mode defaults, key filter centre and width), link the
// detectors of two channels, route the gate's key input and ask the meter
// lists for the gain-reduction and gate meters their mode shows.
//
// The gate has one timed state: after it switches to compressor mode it
// waits two quarter-frame ticks (ServiceGateModeTimers) before it sends
// its in, make-up, range, attack, release and hold. GUI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "core/model/Module.h"
#include "core/model/ControllerIDs.h"

namespace ci::dynamics {
constexpr uint8_t In = 2;
constexpr uint8_t BandIn = 3;
constexpr uint8_t Frequency = 5;  // compressor crossovers, gate key filters
constexpr uint8_t MakeUp = 9;
constexpr uint8_t Range = 10;
constexpr uint8_t GateMode = 11;
constexpr uint8_t GRMeter = 12;
constexpr uint8_t GateMeter = 13;
constexpr uint8_t Threshold = 14;
constexpr uint8_t Knee = 15;
constexpr uint8_t Ratio = 16;
constexpr uint8_t Attack = 17;
constexpr uint8_t Release = 18;
constexpr uint8_t Hold = 19;
constexpr uint8_t KeyRoute = 22;
constexpr uint8_t KeySolo = 23;
constexpr uint8_t Listen = 24;
constexpr uint8_t InMeterLeft = 48;
constexpr uint8_t InMeterRight = 52;
constexpr uint8_t KeyActive = 55;
constexpr uint8_t AllGains = 56;
constexpr uint8_t AllThresholds = 57;
constexpr uint8_t Mode = 58;
constexpr uint8_t AutoGain = 59;
constexpr uint8_t Centre = 126;
constexpr uint8_t Width = 127;
constexpr uint8_t Safe = 245;
}  // namespace ci::dynamics

class tController;
class tChannel;

// Compressor modes ("comp-multiband-desser").
enum : int { dmSingle = 0, dmMultiband = 1, dmDeEsser = 2 };
// Gate modes ("gate-duck-comp") and the engine's codes for them.
enum : int { gmGate = 0, gmDucker = 1, gmCompressor = 2 };
int GateModeCode(int Mode);

class tCompressorModule : public tModule {
public:
  static constexpr int kBands = 3;

  tCompressorModule(tConsoleList* aParent, const tControlID& anID);
  ~tCompressorModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  bool ProcessingActive() override;

  // A mode change: the mode's defaults, listens off, meters, full resend.
  void ProcessMultiMode();
  // Links this channel's detector with the channel a route names; refused
  // while the two gates are in different modes.
  bool ConnectLink(int32_t aRoute, bool ConnectOther, bool UpdateOption);
  bool DisconnectLink(int32_t aRoute, bool ConnectOther, bool UpdateOption);
  void SendLinkRoute(int32_t aRoute);
  void ClearListens();
  void BypassPivexProcessor(bool IsBypassed);
  int Mode() const;

  tController* OnControl = nullptr;             // 2
  tController* MultibandControl = nullptr;      // 58
  tController* AllThresholdsControl = nullptr;  // 57
  tController* AllGainsControl = nullptr;       // 56
  tController* LoCrossoverControl = nullptr;    // 5, band 0
  tController* HiCrossoverControl = nullptr;    // 5, band 1
  tController* CentreFreqControl = nullptr;     // 126
  tController* FreqWidthControl = nullptr;      // 127
  std::array<tController*, kBands> BandOnControl{};      // 3
  std::array<tController*, kBands> RatioControl{};       // 16
  std::array<tController*, kBands> GainMakeupControl{};  // 9
  std::array<tController*, kBands> AutoGainControl{};    // 59
  std::array<tController*, kBands> ThresholdControl{};   // 14
  std::array<tController*, kBands> AttackControl{};      // 17
  std::array<tController*, kBands> ReleaseControl{};     // 18
  std::array<tController*, kBands> ListenControl{};      // 24
  std::array<tController*, kBands> GRMeter{};            // 12, by band
  std::array<tController*, 2> InMeter{};                 // 48, 52
  bool Resending = false;
  bool PivexByPass = false;

private:
  void SendInStates();
  void ProcessCrossover(tController* Control, int nSignal);
  void MoveCrossovers(int LowSteps, int HighSteps, bool Recall, bool Update);
  tChannel* LinkPartner(int32_t aRoute) const;
  void AskGRMeter(int Band, bool Ask);
  std::bitset<kBands> MetersAsked;
};

class tGateModule : public tModule {
public:
  static constexpr int kGateBand = 3;

  tGateModule(tConsoleList* aParent, const tControlID& anID);
  // Leaves the pending mode changes and stops asking for its meters.
  ~tGateModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  void GetEngineHeader(const tControlID& anID, int nSignal, tEngineHeader& Header) const override;
  void ResultSignalID(tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;
  bool ProcessingActive() override;

  bool ConnectKey(int32_t aRoute);
  void DisconnectKey(int32_t aRoute);
  // Sends the key word and the key source header for each signal.
  void SendKeyRoute(int32_t aRoute);
  void ProcessGateMode();
  void CheckDynamicsLink();
  // One quarter-frame tick of the mode-changed timer.
  void ModeChangedTimer();
  void ClearListens();
  void BypassPivexProcessor(bool IsBypassed);
  int Mode() const;
  bool TimerRunning() const { return ModeChangedTimerCount > 0; }

  tController* OnControl = nullptr;          // 2
  tController* HPFreqControl = nullptr;      // 5, band 3
  tController* LPFreqControl = nullptr;      // 5, band 2
  tController* CentreFreqControl = nullptr;  // 126
  tController* FreqWidthControl = nullptr;   // 127
  tController* KeyRouteControl = nullptr;    // 22
  tController* KeyOnControl = nullptr;       // 55
  tController* ThresholdControl = nullptr;   // 14
  tController* AttackControl = nullptr;      // 17
  tController* ReleaseControl = nullptr;     // 18
  tController* RatioControl = nullptr;       // 16
  tController* HoldControl = nullptr;        // 19
  tController* RangeControl = nullptr;       // 10
  tController* GainMakeupControl = nullptr;  // 9
  tController* AutoGainControl = nullptr;    // 59
  tController* KeyListenControl = nullptr;   // 23
  tController* GateModeControl = nullptr;    // 11
  tController* GateMeter = nullptr;          // 13
  tController* GRMeter = nullptr;            // 12
  uint8_t DefaultKeySourceModule = 4;        // the EQ module
  uint8_t ModeChangedTimerCount = 0;
  bool Resending = false;
  bool PivexBypass = false;

private:
  int KeyWord() const;
  void SendIn();
  void SendTimed(tController* Control);
  void ShowMeters();
  bool GateMeterAsked = false;
  bool GRMeterAsked = false;
};
