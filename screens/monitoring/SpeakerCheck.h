// The speaker check panel: solos or mutes the speakers of the current
// control-room speaker set one at a time, as views of the control room
// module's speaker solo controllers (command 1605). A child of the
// monitoring panel (of the main form while there is none). The control
// room does the soloing and muting in the engine; closing the panel
// cancels every speaker solo, so nothing stays soloed or muted after a
// check. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "ui/kit/TouchForms.h"

class tIndicator32;
class tKXButton32;

namespace speakercheck {
constexpr uint16_t kGroup = 1605;
constexpr uint16_t kPanelSub = 0;
// The solo/mute key's parameter and the speaker keys' parameters, in the
// order of the panel's keys (L, C, R, Sl, Sr, LFE).
constexpr uint8_t kSoloMuteParameter = 102;
constexpr std::array<uint8_t, 6> kSpeakerParameters{103, 105, 107, 108, 109, 110};
// Active colours of the speaker keys (blue-green-red).
constexpr uint32_t kSoloColour = 0x50FF50, kMuteColour = 0x5050FF;
}  // namespace speakercheck

class TSpeakerCheckForm : public TTouchForm {
public:
  static constexpr int kLeft = 213, kTop = 174, kWidth = 300, kHeight = 172;
  // Every key's touch rectangle is this much larger than the key.
  static constexpr int kTouchMargin = 10;

  // Made on Owner (its child), bound to the control room; shows the width
  // of the control room's speaker set and the solo/mute state.
  explicit TSpeakerCheckForm(ui::TComponent* Owner);
  // Unbinds the keys, then the control room cancels every speaker solo.
  ~TSpeakerCheckForm() override;

  // ---- Controls ----
  tKXButton32* LeftSpeakerButton = nullptr;
  tKXButton32* CentreSpeakerButton = nullptr;
  tKXButton32* RightSpeakerButton = nullptr;
  tKXButton32* SLSpeakerButton = nullptr;
  tKXButton32* SRSpeakerButton = nullptr;
  tKXButton32* SubSpeakerButton = nullptr;
  tKXButton32* SoloSpeakersButton = nullptr;  // "solos", parameter 102
  tKXButton32* MuteSpeakersButton = nullptr;  // "mutes", no controller: the inverse of "solos"
  // In the order of speakercheck::kSpeakerParameters.
  std::array<tKXButton32*, 6> SpeakerButtons() const {
    return {LeftSpeakerButton, CentreSpeakerButton, RightSpeakerButton,
            SLSpeakerButton,   SRSpeakerButton,     SubSpeakerButton};
  }

  // ---- Fields ----
  // The control-room channel's ID (0x0800).
  uint16_t CRChannel = 0;
  // The mutes/solos exchange is running.
  bool Toggling = false;

  void FormCreate() override;
  // Captions and enabled keys for a set of Width signals: "M" for the left
  // key of a mono set, "S" for the surround key of LCRS; a disabled key is
  // blank.
  void SetStereoMode(int Width);
  // "solos" lit when the solo/mute controller is to be on, "mutes" when
  // off; the speaker keys light green in solo mode, red in mute mode.
  void SwitchSoloMute();
  // An operator change of a bound key: the controller takes its value
  // when the operator lock allows; a change of "solos" redraws the mode.
  void AudioControllerChange(tIndicator32* Control);
  void MuteSpeakersButtonChange();
  // The close key runs the panel command with 0 as a local change.
  void ClosePanel();
};

// Registers command 1605 (once, at the program's start).
void InstallSpeakerCheckPanel();

// The open panel, or null.
TSpeakerCheckForm* SpeakerCheckPanel();
// "Speaker Check panel": Value < 0 the other of open and closed, 2 as 0;
// nothing when the panel already is so. Opening lights the monitoring
// panel's key; closing darkens it. Passed on to peers with ToNetwork.
void SpeakerCheckCommand(int32_t Index, int32_t Value, bool ToNetwork);
// The current speaker set is now Width wide (0 none): captions and enabled
// keys follow. Nothing while the panel is closed.
void SpeakerCheckSetStereoMode(int Width);
// The monitoring panel closes for good: the panel goes at once.
void CloseSpeakerCheckPanel();
