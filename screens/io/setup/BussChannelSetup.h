// The setup panel of a buss (aux, group or matrix output): the channel
// setup panel with the buss's merge input (a second input routed with the
// routing panel, its gain, its on switch and its source's socket options)
// and the identification tone that replaces the buss's output while it is
// on, started only by a press held for about a second. GUI thread only.
#pragma once

#include <memory>

#include "platform/sys/Messages.h"
#include "screens/io/setup/ChannelSetup.h"

class tConfirmForm;

class TBussChannelSetupForm : public TChannelSetupForm {
public:
  static constexpr int kIdentHoldTicks = 2;  // of the 500 ms popup timer
  explicit TBussChannelSetupForm(ui::TComponent* Owner);
  ~TBussChannelSetupForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  void AssignRowControllers(int aWS, int nRow) override;
  void FormClose() override;

  void AltInputRouteLabelValueChange();
  void LineMicButton2Change();
  // The ident key named after the buss's preferred ident ("tone" without).
  void LabelIdentButton();
  void IdentButtonValueChange();
  void IdentButtonTouch(tKXButton32* Button);
  void IdentButtonRelease(tKXButton32* Button);
  // One tick of the 500 ms popup timer.
  void PopupTimerEvent();
  bool IdentTimerRunning() const;
  void MergeGainReadoutTouch();
  void ShowMergeSocketButtons();

  tKXBevel32* MergeImage;
  tKXButton32* MergeInputButton;
  tKXLabel32* AltInputRouteLabel;
  tRotary32* MergeGain;
  tKXLabel32 *MergeGainReadout, *MergeGaindBLabel;
  tKXButton32* MergeOnButton;
  tKXButton32 *LineMicButton2, *PhantomButton2, *SRCButton2, *InputPadButton2, *ListenSafeButton2;
  tKXButton32 *IdentButton, *NoiseButton, *IdentTally;

  int IdentTimeCount = 0;
  tConfirmForm* ConfirmForm = nullptr;
  // The buss panels' own height: below it the derived panels add theirs.
  int BussHeight = 0;

private:
  std::unique_ptr<sys::TTimer> identTimer_;
  tKXButton32* identHeld_ = nullptr;
};

// Keeps the program's registration (IBussIdentButtons in the open-panel
// registry) through which a change of the ident kinds renames the ident key
// of every buss setup panel that stands, wherever it was opened.
void RegisterBussIdentButtons();

// The text of the box a short tap on an ident key shows.
extern const char* const kBussIdentificationText;
