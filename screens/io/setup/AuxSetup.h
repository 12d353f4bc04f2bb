// The setup panel of an aux: the buss setup panel with the aux's pan link,
// its place on the faders and rotaries, and what it sets on every channel
// that sends to it at once: the send position (pre or post), the send
// levels copied from a level source, and the KLANG levels. Which channels
// those are (inputs, groups or both) is one choice shared by every aux
// setup panel. GUI thread only.
#pragma once

#include <bitset>
#include <string>

#include "screens/io/setup/BussChannelSetup.h"

class TButtonListFrame;

// The channel types an aux panel's settings reach: 1 inputs, 6 groups.
extern std::bitset<32> AuxSendDestinations;

class TAuxSetupForm : public TBussChannelSetupForm {
public:
  // Level sources beside the other auxes.
  enum : int { lsOff = 256, ls0dB = 257, lsFader = 258, lsKlang = 259 };
  explicit TAuxSetupForm(ui::TComponent* Owner);

  void SetChannel(tConsoleList* aChannel) override;
  void SetDestTypeButton();
  void CreateCopyLevelButtons();
  // The send position on every destination channel (inputs, then groups).
  void SetAuxPrePost(int Position);
  // The sends' levels from a level source (256 off, 257 0 dB, 258 fader,
  // 259 KLANG level, else another aux's channel ID).
  void SetSendLevels(int Command);
  void SetKlangLevels();
  void DestTypeButtonChange();
  void LinkPansButtonChange();
  void ReverseLinkPansButtonChange();
  void LinkPansButtonValueChange();

  tKXButton32 *LinkPansButton, *ReverseLinkPansButton, *LinkPansTally, *AssignFaderButton, *AssignRotaryButton, *DestTypeButton;
  tKXButton32 *PositionButton, *CopyLevelsButton, *CopyToKlangButton;
  TButtonListFrame *PrePostListFrame, *CopyButtonListFrame;

private:
  // The aux's send module band on a channel: its index.
  uint8_t AuxBand() const;
  // The destination channels, inputs first.
  template <class F>
  void ForEachDestination(F&& Each);
  void ReturnToAudio();
};
