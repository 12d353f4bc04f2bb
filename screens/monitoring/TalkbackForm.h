// The talkback panel: the talkback input with its gain (the mic gain where
// the input comes from a microphone socket, else its trim) and meter, the
// three talkback channels "a", "b" and "c" each with its talk switch,
// auto-talk switch, name and destinations, and how far talk dims the
// control-room speakers. A short tap of a talk switch latches talk on (the
// next tap ends it); a press held past half a second talks only while held,
// on the panel and on the master section's talk switches alike.
//
// From the panel open the talkback input's set-up strip (the input label),
// a talkback channel's outputs panel (its name) and its talk-to-buss set-up
// (its destinations); one of them at a time. A floating panel of the main
// screen, dragged by its title. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/sys/Messages.h"
#include "screens/strips/ChannelForm.h"

class tKXBevel32;
class tMeterScale;
class tVMeter32;
class TChannelOutputsForm;
class TTalkToAuxSetupForm;
class TTalkbackInputChannelForm;
namespace ui {
class TImage32;
}

class TTalkbackForm : public TChannelForm {
public:
  static constexpr int kWidth = 352, kHeight = 236;
  // The talkback channels' columns stand this far apart; a channel's
  // pop-ups open over its column.
  static constexpr int kColumnPitch = 84;
  // A talk switch held longer than this (10 ms ticks) is momentary.
  static constexpr uint32_t kMomentaryTicks = 50;
  // The master section's talk switches a, b, c and the encoder of the gain.
  static constexpr int kTalkSwitches[3] = {55, 56, 57};
  static constexpr int kTalkGainEncoder = 1;

  // Makes sure the console has its three talkback channels first; Valid()
  // is false when the console has no talkback channel group, and the panel
  // is then to be freed at once.
  explicit TTalkbackForm(ui::TComponent* Owner);
  ~TTalkbackForm() override;
  bool Valid() const { return valid_; }

  // Talkback headers (type 12) are the console's talkback input; the
  // console of this model keeps the alternate input as band 1 of channel
  // 0x0C00, so channel 1 of the type is found there when no channel 0x0C01
  // exists.
  tController* GetMessageHeaderController(uint32_t aMessageHeader) const override;
  void SetChannel(tConsoleList* aChannel) override;
  void SetMeterStandard(int aStandard) override;
  // The talk switches on the master section's switches 55 to 57, the talk
  // gain on encoder 1; surface 0 only.
  void AssignChannelStrip(int aWS, int aStrip) override;
  // The pop-ups this panel opens are placed by the panel.
  void AssignSetupForm(TChannelForm& Panel) override;
  void AssignFeedsForm(TChannelForm& Panel) override;
  // Every pop-up this panel opened closes; no channel's pop-up is open.
  void ClosePopups();
  // Hides the panel: the pop-ups close and the touch-turn encoder lets go.
  void FormHide();
  void WndProc(sys::TMessage& msg) override;

  // ---- Handlers ----
  void CloseButtonChange();
  void TalkButtonTouch(tKXButton32* Button);
  void TalkButtonRelease(tKXButton32* Button);
  void TalkControllerChange(tKXButton32* Button);
  void TalkLabelTouch(int Index);
  void TalkLabelValueChange(tKXLabel32* Label);
  void TalkToAuxLabelTouch(int Index);
  void TalkToAuxSetupFormClose();
  void TalkInputLabelTouch();
  void TalkInputLabelValueChange();
  void TBAltTallyButtonValueChange();
  void SpeakerDimGainTouch();
  // The title pressed (state 1), moved (3) or let go (0) at a point of the
  // panel.
  void TitleTouch(int State, int X, int Y);

  // ---- Controls ----
  tKXLabel32* TitleLabel1 = nullptr;
  tKXLabel32* TitleLabel2 = nullptr;
  tKXButton32* CloseButton = nullptr;
  ui::TImage32* TalkPanelImage = nullptr;
  std::array<tKXLabel32*, 3> TalkLabels{};       // TalkALabel .. TalkCLabel
  std::array<tKXButton32*, 3> TalkButtons{};     // TalkAButton .. TalkCButton
  std::array<tKXButton32*, 3> AutoTalkButtons{};  // AutoTalkAButton .. AutoTalkCButton
  std::array<tKXLabel32*, 3> TalkToAuxLabels{};  // TalkToAuxALabel .. TalkToAuxCLabel
  tKXLabel32* InputCaption = nullptr;  // "input"
  tKXLabel32* TalkInputLabel = nullptr;
  tVMeter32* TalkMeter51 = nullptr;
  tRotary32* TalkGain = nullptr;
  tKXLabel32* TalkGainReadout = nullptr;
  tKXLabel32* TalkGainUnits = nullptr;  // "dB"
  tKXLabel32* MicLabel = nullptr;       // "mic" or "trim"
  tKXLabel32* GainLabel = nullptr;      // "gain"
  tKXButton32* TBAltTallyButton = nullptr;  // hidden
  tKXBevel32* SpeakerDimBevel = nullptr;
  tKXLabel32* SpeakerDimLabel = nullptr;  // "talk dims speakers"
  tRotary32* SpeakerDimGain = nullptr;
  tKXLabel32* SpeakerDimReadout = nullptr;
  tKXLabel32* SpeakerDimUnits = nullptr;  // "dB"
  tMeterScale* MeterScale = nullptr;

  // ---- Fields ----
  // The talkback channel whose outputs panel or talk-to-buss set-up is
  // open, 0 none.
  uint16_t RoutingChannelID = 0;
  // The tick count of the last press that switched a talk switch on.
  uint32_t TalkPressedTime = 0;
  bool TouchMoving = false;
  ui::TPoint TouchPoint{};
  // The pop-ups this panel opened, while open.
  TTalkbackInputChannelForm* SetupForm = nullptr;
  TChannelOutputsForm* FeedsForm = nullptr;
  TTalkToAuxSetupForm* TalkToAuxForm = nullptr;
  // The talkback channel (0 to 2) the talk-to-buss set-up shows.
  int TalkToAuxIndex = -1;

  // The talk gain's parameter: the mic gain or the trim.
  static constexpr uint8_t kTrimParameter = 1, kMicGainParameter = 134;
  // Whether a socket kind has a microphone pre-amplifier.
  static bool MicCapableSocketKind(int Kind);

private:
  // The talkback input channel the alternate-input switch picks (0 or 1).
  uint8_t ActiveInput() const;
  // Where a pop-up of Height opens below a point at y Top of the panel's
  // parent: there, or above by Above when it would pass the screen's foot;
  // with Clamp, at the foot when above would pass y 32.
  static int PopupTop(int Top, int Height, int Above, bool Clamp);
  void CloseSetupForm();
  void CloseFeedsForm();
  void CloseTalkToAuxForm();
  bool valid_ = false;
  // The name "a" showed last.
  std::string talkANamed_;
};
