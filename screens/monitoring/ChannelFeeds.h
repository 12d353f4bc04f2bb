// The outputs panel's variants kept with the monitoring panels: the feeds
// panel of inputs and groups (their direct output in place of the output
// route) and the solo buss's no-solo set-up shown for its insert B view.
// Their makers are handed to the strips where the program starts. GUI
// thread only.
#pragma once

#include "screens/strips/OutputsPanel.h"

class TGroupToGroupForm;

// A group's feeds panel also carries "up/down mix", which opens the
// group-to-group panel beside it on the same surface and strip; the panel
// follows the feeds panel's channel and closes with it.
class TChannelFeedsForm : public TChannelOutputsForm {
public:
  explicit TChannelFeedsForm(ui::TComponent* Owner);
  ~TChannelFeedsForm() override;

  void SetChannel(tConsoleList* aChannel) override;
  // Opens the group-to-group panel, or closes the open one.
  void GroupToGroupMixButtonChange();

  tKXButton32* GroupToGroupMixButton = nullptr;  // "up/down mix", groups only
  TGroupToGroupForm* GroupToGroupForm = nullptr;  // the open panel; cleared when it closes
};

// Solo buss 1's set-up also carries "up/down mix", which opens the solo
// mix panel beside it; the panel closes with it.
class TNoSoloSetupForm : public TChannelForm {
public:
  static constexpr int kWidth = 163, kHeight = 200;
  explicit TNoSoloSetupForm(ui::TComponent* Owner);
  ~TNoSoloSetupForm() override;
  void SetChannel(tConsoleList* aChannel) override;
  // Opens the solo mix panel, or closes the open one.
  void SoloMixButtonChange();
  tKXLabel32* TitleLabel = nullptr;
  tKXButton32* CloseButton = nullptr;
  tKXButton32* SoloMixButton = nullptr;  // "up/down mix", solo buss 1 only
};

// The strips make these panels through the makers set here.
void InstallChannelFeeds();
