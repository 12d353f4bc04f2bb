// The setup panel of an input channel: the channel setup panel with mono or
// stereo, the main and alternate inputs with their routes and the socket
// options of each, the stereo tools (balance, width, L/R swap, M-S decode,
// one side to both) and the external-control safe. The unit also owns the
// console command that switches a channel between mono and stereo (405/0
// "Mono/Stereo switch"), which the panel, macros, external control and
// mirrored consoles use. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "screens/io/setup/ChannelSetup.h"

class TInputSetupForm : public TChannelSetupForm {
public:
  // Below the channel setup panel: the mono/stereo row, then the main and
  // alternate input routing keys.
  static constexpr int kModeRowTop = kHeight, kModeKeyWidth = 51, kStereoKeyLeft = 56;
  static constexpr int kRoutingKeyTop = kModeRowTop + 22, kMainRoutingLeft = 2, kMainRoutingWidth = 78;

  explicit TInputSetupForm(ui::TComponent* Owner);
  ~TInputSetupForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void AssignRowControllers(int aWS, int nRow) override;
  void FormClose() override;

  // "mono" or "stereo" pressed: the other mode, when the engine has room
  // for it and the operator lock allows.
  void MonoStereoSwitch(tKXButton32* aButton);
  void MonoStereoButtonChange(tKXButton32* aButton);
  void SetMonoStereoAvailability();
  void ShowStereoWidth(bool Shown);
  void StereoBalanceTouch(tIndicator32* Sender);
  void AltInputButtonChange();
  void MainInputButtonChange();
  void AltInputButtonValueChange();
  void InputRouteLabelValueChange(tKXLabel32* Label);
  void LineMicButtonChange(tKXButton32* Button);
  void MSdecodeButtonValueChange();
  // The socket keys of the main (band 0) or alternate (band 1) source.
  void ShowSocketButtons(int Band);

  tKXButton32 *MonoButton, *StereoButton, *MultiButton;
  tKXButton32 *MainRoutingButton, *AltRoutingButton;
  tKXLabel32 *InputRouteLabel, *AltInputRouteLabel;
  tKXButton32 *LineMicButton1, *PhantomButton1, *SRCButton1, *InputPadButton1, *ListenSafeButton;
  tKXButton32 *LineMicButton2, *PhantomButton2, *SRCButton2, *InputPadButton2, *ListenSafeButton2;
  tKXButton32 *MainInputButton, *AltInputButton1, *ExternalSafeButton;
  tKXBevel32* BalanceImage;
  tRotary32 *Balance, *WidthRotary;
  tKXLabel32 *BalanceReadout, *WidthReadout;
  tKXButton32 *BalanceButton, *WidthButton, *LRswopButton, *MSdecodeButton, *LeftToBothButton, *RightToBothButton;
  tKXBevel32* WidthHidePanel;

  // The panel's height with the stereo tools.
  int StereoHeight = 0;
  bool VorneProcessingUsed = false;
};

// Why a channel cannot become stereo now: "audio" (no channel path),
// "bus" (no pair of engine channels), "Pellark" (no pair of Pellark
// processing channels when the channel uses them); the last check that
// fails names it. Empty: it can.
std::string StereoResourceShortfall(const tConsoleList* Channel, bool UsesVorne);
// The text of the box that refuses a change to stereo.
std::string StereoNotAvailableText(const std::string& Resource);

// Command 405/0: index the channel ID, value the stereo mode (1 mono, 2
// stereo). Local: made on this console, so passed on to mirrored consoles.
void MonoStereoCommand(int32_t ChannelID, int32_t Mode, bool Local);
void RegisterMonoStereoCommand();
