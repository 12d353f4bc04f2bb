// The setup panel of a matrix output: the buss setup panel with "copy
// settings from", which sets every matrix input's send to this output
// (level, on, delay and delay switch) off, to 0 dB, or as its send to
// another matrix output. GUI thread only.
#pragma once

#include "screens/io/setup/BussChannelSetup.h"

class TButtonListFrame;

class TMatrixOutSetupForm : public TBussChannelSetupForm {
public:
  enum : int { lsOff = 256, ls0dB = 257 };
  explicit TMatrixOutSetupForm(ui::TComponent* Owner);

  void SetChannel(tConsoleList* aChannel) override;
  void SetSendLevels(int Command);

  tKXButton32* CopyLevelsButton;
  TButtonListFrame* CopyButtonListFrame;
};
