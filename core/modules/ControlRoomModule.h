// The control room module (the monitoring channel's single module) and the
// talkback trim modules that switch talkback and its talk-to destinations.
// The control room holds the console-wide keys ("all rec", "all play",
// "automation on"), the headphone outputs, and the talkback state that dims
// the speakers while anyone talks. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/model/Module.h"
#include "core/modules/InputModules.h"

class tConsoleSnapshot;
class tMonitorMatrix;
class tSpeakers;

class tCRModule : public tModule {
public:
  // The module owns the console's monitor matrix from creation.
  tCRModule(tConsoleList* aParent, const tControlID& anID);
  ~tCRModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  // The resend in two halves for a caller that must not hold its thread
  // while the engine settles (the Optocore remap): the first ends with the
  // matrix cleared, the second fills it again MatrixSettleMs later.
  static constexpr uint32_t kMatrixSettleMs = 20;
  void ResendControllersUpToTheMatrix();
  void ResendTheMatrix();
  void ResultSignalID(tEngineHeader& Header) const override;
  void BandResultSignalID(uint8_t Band, tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;

  // ---- Signals ----
  // The monitoring result on band aBandID (the pre-output and insert-send
  // taps are bands 1 and 2, parameter 203).
  void GetResultSignalID(uint8_t aBandID, tEngineHeader& Header) const;
  // The current speaker set's output route of signal nSignal; 0 none.
  int32_t GetOutputRoute(int nSignal) const;

  // ---- Sources ----
  // A source button pressed: accepted or put back to off.
  void SwitchSource(int nSource);
  // Whether the button may take the state; an idle matrix is rebuilt.
  bool SwitchSourceButton(int nSource, bool isOn);
  // The button's sources fit into the inputs the other buttons leave free.
  bool CanConnectSource(int nSource) const;
  // The button's sources connected (or not) and their nodes sent.
  void ConnectSource(int nSource, bool Connect);
  // The matrix cleared, then filled with the selected sources (or given to
  // the solo busses); the current set's gains again.
  void SwitchMatrixUsage(bool ForSolo);
  // SwitchMatrixUsage after the clear and the engine's settle.
  void FillMatrix(bool ForSolo);
  // Toggle preset nToggle applied to the insert, source and delay keys.
  void ExecuteToggle(int nToggle);
  // A signal that feeds monitoring changed its route: whatever listens to
  // aRoute is routed afresh.
  void RerouteInputs(int32_t aRoute);

  // ---- Speakers ----
  // Speaker button nSpeaker (1..3) becomes current; 0 none.
  void SwitchSpeakers(int nSpeaker);
  // The set's output levels (0 when not IsOn), with talk dim, dim,
  // calibration or speaker level, mute and the speaker trims.
  void SendSpeakerGains(const tSpeakers* Speakers, bool IsOn);
  void SendSpeakerDelays(const tSpeakers* Speakers);
  void SwitchSpeakerSocketsActive(const tSpeakers* Speakers, bool IsActive);
  void ResendCurrentSpeakerOutputs();
  void ConnectSpeakers(tSpeakers* Speakers);
  void DisconnectSpeakers(const tSpeakers* Speakers);
  void ConnectReturns(const tSpeakers* Speakers);
  void DisconnectReturns(const tSpeakers* Speakers);
  // The monitoring path through or around the speaker insert.
  void SetChannelPath();
  // The speaker solo-mute keys to the monitor outputs' mutes, and all of
  // them off.
  void SwitchSpeakerSolos();
  void CancelSpeakerSolos();
  // The gain in dB the speakers get now, before the set's leg trims.
  float SpeakerLevelDB(const tSpeakers* Speakers = nullptr) const;
  // The current speaker set, or null.
  tSpeakers* CurrentSpeakers() const;

  // ---- Headphones ----
  // The headphone outputs take "headphones source" (0 when not Connect).
  void ConnectHeadphones(bool Connect);

  tController* SpeakerStereoModeControl = nullptr;
  tController* HeadphoneLevelControl = nullptr;
  tController* HeadphoneMuteControl = nullptr;
  tController* SpeakerLevelControl = nullptr;
  tController* SpeakerMuteControl = nullptr;
  tController* DimSwitchControl = nullptr;
  tController* DimLevelControl = nullptr;
  tController* TalkDimControl = nullptr;
  tController* EngineOfflineControl = nullptr;
  tController* ReturnToAudioControl = nullptr;
  tController* AllAuxControl = nullptr;
  tController* AutoOnControl = nullptr;
  tController* AutoRecControl = nullptr;
  tController* AutoPlayControl = nullptr;
  tController* SourceSingleControl = nullptr;
  tController* MonoControl = nullptr;
  tController* SpeakerSoloMuteControl = nullptr;
  tController* HeadphonesSourceControl = nullptr;
  // The speaker positions' solo-mute keys (positions 1 and 3 have none).
  std::array<tController*, 8> SpeakerSoloControls{};
  // Speaker buttons A, B, C.
  std::array<tController*, 3> SpeakerControls{};
  // 0 "speaker insert", 1..12 the source buttons, 13 "speaker delay".
  std::array<tController*, 14> SourceControls{};
  // "surface offline" holds the engine off until it is switched off or
  // "return to audio" is pressed.
  bool OfflineHeld = false;
  // The console as it was when the surface went offline; owned, freed
  // through the snapshots layer.
  tConsoleSnapshot* HeldSnapshot = nullptr;
  std::array<uint16_t, 2> HeadphoneSocket{};
  int32_t CurrentToggle = -1;
  int32_t CurrentSpeaker = 0;
  // One bit per talkback channel whose talk switch is on.
  uint8_t TalkActive = 0;
  // Bit n: source button n (1..12) is on.
  uint16_t SourcesSelected = 0;
  // The console's monitor matrix, owned.
  std::unique_ptr<tMonitorMatrix> MonitorMatrix;

private:
  void SendHeadphoneGain();
  void DropHeldSnapshot();
  void SwitchAllModes(const uint8_t (&ModeByNominal)[6]);
  bool SoloUsesMatrix() const;
  void SendSourceNodes(int nSource);
  void ConnectRoute(const tSpeakers* Speakers, int32_t Route, int32_t Source, bool IsCurrent);
  void SendReturnRoute(int Leg, int32_t ReturnRoute);
  int Width() const;
};

class tTalkbackTrimModule : public tGenericInputModule {
public:
  tTalkbackTrimModule(tConsoleList* aParent, const tControlID& anID);
  ~tTalkbackTrimModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  void ResultSignalID(tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;

  void SwitchTalkToAux(tController* aController, bool IsOn);
  void SwitchTalkToAuxes(bool IsOn);

  tController* TalkOnControl = nullptr;
  tController* TalkAutoControl = nullptr;
  tController* TalkAuxRouteTallyControl = nullptr;
};

extern tCRModule* ControlRoomModule;
// The talkback trim modules by talkback channel number.
extern std::array<tTalkbackTrimModule*, 8> TalkbackTrimModules;

// ---- What the console model asks of the control room ----
// The return-to-audio control while any change is to light it (the surface
// is held offline); null when no control room module exists.
tController* ArmedReturnToAudio();
// The automation-on key is not off; true when no control room module exists.
bool ControlRoomAutomationOn();
// The console-wide automation record and play keys; null without a module.
tController* ControlRoomAutoRecControl();
tController* ControlRoomAutoPlayControl();
