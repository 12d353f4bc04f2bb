#include "screens/monitoring/ChannelFeeds.h"

#include "screens/strips/OutputFrame.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"

TChannelFeedsForm::TChannelFeedsForm(ui::TComponent* Owner) : TChannelOutputsForm(Owner) {
  Name = "ChannelFeedsForm";
  // The direct output in place of the output route.
  OutputFrame->SelectDirectButton->SetCaption("direct");
}

TNoSoloSetupForm::TNoSoloSetupForm(ui::TComponent* Owner) : TChannelForm(Owner) {
  Name = "NoSoloSetupForm";
  SetColor(0x202020);
  SetBounds(0, TChannelOutputsForm::kBottom - kHeight, kWidth, kHeight);
  TitleLabel = new tKXLabel32(this);
  TitleLabel->SetBounds(4, 3, 110, 16);
  TitleLabel->SetParent(this);
  TitleLabel->Font.Color = 0xFFFFFF;
  TitleLabel->SetCaption("No Solo");
  CloseButton = new tKXButton32(this);
  CloseButton->Name = "CloseButton";
  CloseButton->SetBounds(117, 2, 44, 18);
  CloseButton->SetParent(this);
  CloseButton->SetCaption("CLOSE");
  CloseButton->OnChange = [this](ui::TObject*) { ClosePanelLater(this); };
  AssignMouseHandlerAndVisualProperties(this);
}

void InstallChannelFeeds() {
  StripPanelFactories.CreateChannelFeedsForm = [](TChannelForm& Strip) -> TChannelForm* {
    return new TChannelFeedsForm(Strip.Owner());
  };
  StripPanelFactories.CreateNoSoloSetupForm = [](TChannelForm& Strip) -> TChannelForm* {
    return new TNoSoloSetupForm(Strip.Owner());
  };
}
