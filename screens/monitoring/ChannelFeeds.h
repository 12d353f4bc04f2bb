// The outputs panel's variants kept with the monitoring panels: the feeds
// panel of inputs and groups (their direct output in place of the output
// route) and the solo buss's no-solo set-up shown for its insert B view.
// Their makers are handed to the strips where the program starts. GUI
// thread only.
#pragma once

#include "screens/strips/OutputsPanel.h"

class TChannelFeedsForm : public TChannelOutputsForm {
public:
  explicit TChannelFeedsForm(ui::TComponent* Owner);
};

class TNoSoloSetupForm : public TChannelForm {
public:
  static constexpr int kWidth = 163, kHeight = 200;
  explicit TNoSoloSetupForm(ui::TComponent* Owner);
  tKXLabel32* TitleLabel = nullptr;
  tKXButton32* CloseButton = nullptr;
};

// The strips make these panels through the makers set here.
void InstallChannelFeeds();
