// The AVB card panel: the card's sample rate as it reports it, the AVB
// sample rate (48 kHz, 96 kHz or mixed; a change reboots the card, so it is
// asked first and a refusal keeps the old choice) and the network mode
// (redundant or bridged), and two keys that move the panel to the AVB card
// in the other card slot. It reads the slot's values again once a second.
//
// Command 2035/0 opens and closes it, owned by the Audio I-O panel; the
// Audio I-O panel's "AVB Control" key runs it. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/sys/Messages.h"
#include "ui/kit/TouchForms.h"

class tConfirmForm;
class tKCISlot;
class tKXButton32;
class tKXLabel32;

class TAVBControlForm : public TTouchForm {
public:
  TAVBControlForm(ui::TComponent* Owner, int Rack);
  ~TAVBControlForm() override;

  tKXLabel32* SampleRateReadout = nullptr;
  tKXButton32* SampleRate48Button = nullptr;
  tKXButton32* SampleRate96Button = nullptr;
  tKXButton32* SampleRateMixedButton = nullptr;
  tKXButton32* NetworkRedundantButton = nullptr;
  tKXButton32* NetworkBridgedButton = nullptr;
  tKXButton32* KCI1Button = nullptr;
  tKXButton32* KCI2Button = nullptr;

  int nRack = 0;
  int nKCISlot = -1;
  // The open sample-rate question; cleared when it closes.
  tConfirmForm* SampleRateConfirmForm = nullptr;

  void FormCreate() override;
  void ClosePanel();
  // The slot's rate, AVB sample rate and network mode shown again.
  void GetValues() override;
  void SampleRateButtonChange(tKXButton32* Button);
  // The answer to the sample-rate question: yes sends the pressed key's
  // rate, no releases it (the old choice stays shown).
  void ConfirmSampleRate(bool Confirmed);
  void NetworkModeButtonChange(tKXButton32* Button);
  void KCIButtonChange(tKXButton32* Button);
  tKCISlot* Slot() const;

private:
  sys::TTimer refreshTimer_;
  // The sample-rate key whose question is open.
  tKXButton32* pendingRate_ = nullptr;
  bool closing_ = false;
};

// The open panel; null otherwise.
extern TAVBControlForm* AVBControlForm;

// 2035/0.
void AVBControlPanelCommand(int32_t Rack, bool Local, int32_t Value);
// Registers 2025/0 "KLANG Control panel" and 2035/0 "AVB Control panel";
// the program does this once at its start.
void RegisterCardPanelCommands();
