// The control room module (the monitoring channel's single module) and the
// talkback trim modules that switch talkback and its talk-to destinations.
// The control room holds the console-wide keys ("all rec", "all play",
// "automation on"), the headphone outputs, and the talkback state that dims
// the speakers while anyone talks. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "core/model/Module.h"
#include "core/modules/InputModules.h"

class tCRModule : public tModule {
public:
  using tModule::tModule;
  ~tCRModule() override;

  void CreateControllers() override;
  void ResendControllers() override;
  void ResultSignalID(tEngineHeader& Header) const override;
  void ProcessOutput(tController* Control) override;

  // The speaker level again, with talk dim and dim as they stand now.
  void SendSpeakerGains(bool IsOn);
  // The speaker solo-mute keys to the monitor outputs' mutes, and all of
  // them off.
  void SwitchSpeakerSolos();
  void CancelSpeakerSolos();
  // The gain in dB the speakers get now, before the set's leg trims.
  float SpeakerLevelDB() const;

  tController* HeadphoneLevelControl = nullptr;
  tController* HeadphoneMuteControl = nullptr;
  tController* SpeakerLevelControl = nullptr;
  tController* SpeakerMuteControl = nullptr;
  tController* DimSwitchControl = nullptr;
  tController* DimLevelControl = nullptr;
  tController* TalkDimControl = nullptr;
  tController* AutoOnControl = nullptr;
  tController* AutoRecControl = nullptr;
  tController* AutoPlayControl = nullptr;
  tController* EngineOfflineControl = nullptr;
  tController* ReturnToAudioControl = nullptr;
  tController* SpeakerSoloMuteControl = nullptr;
  // The speaker positions' solo-mute keys (positions 1 and 3 have none).
  std::array<tController*, 8> SpeakerSoloControls{};
  // "surface offline" holds the engine off until it is switched off or
  // "return to audio" is pressed.
  bool OfflineHeld = false;
  std::array<uint16_t, 2> HeadphoneSocket{};
  int32_t CurrentToggle = -1;
  int32_t CurrentSpeaker = 0;
  // One bit per talkback channel whose talk switch is on.
  uint8_t TalkActive = 0;
  uint16_t SourcesSelected = 0;

private:
  void SendHeadphoneGain();
  void SwitchAllModes(const uint8_t (&ModeByNominal)[6]);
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
