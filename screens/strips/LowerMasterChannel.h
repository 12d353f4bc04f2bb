// The compact strips of the master section: the lower master strip (the
// fader of the master section's lower fader row, for a channel of any
// kind, or one aux send of a chosen channel in its aux-to-master mode) and
// the control-room strip (headphones, return to audio, surface offline and
// the automation keys, on fixed switches of the master surface). Both are
// made once per session when the console starts (InstallStripScreens
// connects that to the start). GUI thread only.
#pragma once

#include <cstdint>

#include "console/OpenPanels.h"
#include "platform/sys/Messages.h"
#include "screens/strips/ChannelForm.h"

class tKXBevel32;
class tRotary32;

class TLowerMasterChannelForm : public TChannelForm {
public:
  static constexpr int kWidth = 85;
  static constexpr int kHeight = 338;
  // The master section's surface and the lower master strip (fader 12).
  static constexpr int kSurface = 0;
  static constexpr int kStrip = 13;

  // aChannelLabel: the name label the creator supplies (held, never owned).
  TLowerMasterChannelForm(ui::TComponent* Owner, tKXLabel32* aChannelLabel);
  // The session's strip forgets itself as it goes (its owner may free it).
  ~TLowerMasterChannelForm() override;

  // Binds the strip to a channel of any kind (nil clears it): the fader,
  // mute, key, status and lamps of that kind, the leg meters of its width.
  void SetChannel(tConsoleList* aChannel) override;
  // The fader frame's meters for the channel's width: a buss's extra
  // meters show its legs, a multi's its members' inputs.
  void SetStereoMode();
  // Aux-to-master: the fader and mute drive aux send Index (0-based) of
  // the channel; nothing without the channel or such an aux.
  void SetAuxSend(tConsoleList* aChannel, int Index);
  // The send's level (1) or mute (6), or its KLANG level (12) or mute (18)
  // while the console's KLANG processor takes that send.
  uint8_t GetAuxParameterID(tConsoleList* aChannel, uint32_t Header, bool ForSwitch) const;

  // The surface: the master section's fader of the strip and its mute.
  void AssignChannelFader(int aWS, int aStrip) override;
  void AssignChannelStrip(int aWS, int aStrip) override;

  TFaderMuteFrame* MasterFaderMuteFrame = nullptr;
  tKXLabel32* FaderTotReadout = nullptr;
  tKXButton32* MuteTallyButton = nullptr;
  tKXButton32* HardMuteTallyButton = nullptr;
  tKXBevel32* BackgroundBevel = nullptr;
  bool AuxToMaster = false;
  bool UseCGAuxTrim = false;
};

class TControlRoomForm : public TChannelForm, public IControlRoomStrip {
public:
  // The master surface's elements of the strip.
  static constexpr int kHeadphoneMuteSwitch = 50, kHeadphoneFader = 14, kEngineOfflineSwitch = 74,
                       kReturnToAudioSwitch = 73, kReturnToAudioLED = 521, kAutoRecSwitch = 60,
                       kAutoPlaySwitch = 61, kAutoOnSwitch = 62;
  // Half-second ticks a press of "surface offline" must last.
  static constexpr int kOfflineHoldTicks = 2;

  explicit TControlRoomForm(ui::TComponent* Owner);
  ~TControlRoomForm() override;

  // The strip's controls on the master surface's switches and fader (the
  // automation keys only with dynamic automation on).
  void InitialAssignment();
  void RefreshLEDs() override;
  // LED 521 of the master surface shows return to audio.
  void SendReturnToAudioLED();
  void ReturnToAudioButtonChange(ui::TObject* Sender);

  // "surface offline" is a press and hold: a second's hold switches the
  // surface offline, a shorter press only explains that; a press while
  // offline is an ordinary change (back online).
  void EngineOfflineButtonTouch(ui::TObject* Sender);
  void EngineOfflineButtonRelease(ui::TObject* Sender);
  void PopupTimerEvent();

  tKXButton32* HeadphoneMuteButton = nullptr;
  tRotary32* HeadPhoneLevel = nullptr;
  tKXButton32* ReturnToAudioButton = nullptr;
  tKXButton32* EngineOfflineButton = nullptr;
  tKXButton32* AutoRecButton = nullptr;
  tKXButton32* AutoPlayButton = nullptr;
  tKXButton32* AutoOnButton = nullptr;
  int32_t EngineOfflineTimeCount = 0;
  sys::TTimer PopupTimer;  // 500 ms, off at start

private:
  TOpenPanelEntry<IControlRoomStrip> entry_{this};
};

// The session's master-section strips, made by the console's start (nil
// before it and between sessions); owned by the main form.
extern TLowerMasterChannelForm* LowerMasterChannelForm;
extern TControlRoomForm* ControlRoomForm;
// Makes (afresh) and binds the lower master strip and the control-room
// strip for the console just built, on the master section.
void CreateMasterSectionStrips();
// The master section's strips go with the session they show.
void FreeMasterSectionStrips();
