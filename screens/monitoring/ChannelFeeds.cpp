#include "screens/monitoring/ChannelFeeds.h"

#include <algorithm>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/monitoring/SoloMatrix.h"
#include "screens/strips/OutputFrame.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"

TChannelFeedsForm::TChannelFeedsForm(ui::TComponent* Owner) : TChannelOutputsForm(Owner) {
  Name = "ChannelFeedsForm";
  // The direct output in place of the output route.
  OutputFrame->SelectDirectButton->SetCaption("direct");
  // On the output frame, where a group's hidden input keys stand: a key of
  // the panel's own would lie under the frame, seen but never touched.
  GroupToGroupMixButton = new tKXButton32(OutputFrame);
  GroupToGroupMixButton->Name = "GroupToGroupMixButton";
  GroupToGroupMixButton->SetBounds(4, 110 - OutputFrame->Top(), 110, 22);
  GroupToGroupMixButton->SetParent(OutputFrame);
  GroupToGroupMixButton->SetLatching(true);
  GroupToGroupMixButton->SetCurveMax(1);
  GroupToGroupMixButton->Font.Color = 0xFFFFFF;
  GroupToGroupMixButton->SetCaption("up/down mix");
  GroupToGroupMixButton->SetVisible(false);
  GroupToGroupMixButton->OnChange = [this](ui::TObject*) { GroupToGroupMixButtonChange(); };
  // The base panel gave its controls the screen's touch before this key
  // was made.
  AssignMouseHandlerAndVisualProperties(this);
}

TChannelFeedsForm::~TChannelFeedsForm() {
  if (TGroupToGroupForm* p = GroupToGroupForm) {
    GroupToGroupForm = nullptr;
    p->OnClosed = nullptr;
    p->ClosePanel();
  }
}

void TChannelFeedsForm::SetChannel(tConsoleList* aChannel) {
  TChannelOutputsForm::SetChannel(aChannel);
  const bool group = aChannel && ChannelTypeOf(aChannel->ChannelID()) == cgGroupOutputs;
  GroupToGroupMixButton->SetVisible(group);
  if (!GroupToGroupForm) return;
  if (group)
    GroupToGroupForm->SetChannel(dynamic_cast<tChannel*>(aChannel));
  else
    GroupToGroupForm->ClosePanel();
}

void TChannelFeedsForm::GroupToGroupMixButtonChange() {
  if (GroupToGroupForm) {
    GroupToGroupForm->ClosePanel();
    return;
  }
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch || ChannelTypeOf(ch->ID()) != cgGroupOutputs) {
    GroupToGroupMixButton->SetValue(0);
    return;
  }
  GroupToGroupForm = OpenGroupToGroupPanel(Owner(), ch, GroupToGroupMixButton, Screen, nStrip, Left(),
                                           Left() + Width(), Top());
  GroupToGroupForm->OnClosed = [this] { GroupToGroupForm = nullptr; };
  GroupToGroupMixButton->SetValue(1);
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
  SoloMixButton = new tKXButton32(this);
  SoloMixButton->Name = "SoloMixButton";
  SoloMixButton->SetBounds(4, 28, 110, 22);
  SoloMixButton->SetParent(this);
  SoloMixButton->SetLatching(true);
  SoloMixButton->SetCurveMax(1);
  SoloMixButton->Font.Color = 0xFFFFFF;
  SoloMixButton->SetCaption("up/down mix");
  SoloMixButton->SetVisible(false);
  SoloMixButton->OnChange = [this](ui::TObject*) { SoloMixButtonChange(); };
  AssignMouseHandlerAndVisualProperties(this);
}

TNoSoloSetupForm::~TNoSoloSetupForm() {
  // Only the panel this key opened goes with it.
  auto* open = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>());
  if (open && open->CallingButton == SoloMixButton) {
    open->CallingButton = nullptr;
    open->ClosePanel();
  }
}

void TNoSoloSetupForm::SetChannel(tConsoleList* aChannel) {
  TChannelForm::SetChannel(aChannel);
  const bool first = aChannel && aChannel->ChannelID() == ChannelIDOf(cgSolo, 0);
  SoloMixButton->SetVisible(first);
  auto* open = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>());
  if (!first && open && open->CallingButton == SoloMixButton) open->ClosePanel();
}

void TNoSoloSetupForm::SoloMixButtonChange() {
  auto* open = dynamic_cast<TSoloMatrixForm*>(OpenPanels().Find<ISoloMixPanel>());
  if (open && open->CallingButton == SoloMixButton) {
    open->ClosePanel();
    return;
  }
  if (!Channel || Channel->ChannelID() != ChannelIDOf(cgSolo, 0)) {
    SoloMixButton->SetValue(0);
    return;
  }
  // Beside the set-up, on its right unless that passes the screen.
  int left = Left() + Width();
  if (left + TGroupToGroupForm::kWidth > 1023) left = Left() - TGroupToGroupForm::kWidth;
  OpenSoloMatrixPanel(Owner(), SoloMixButton, Screen, nStrip, left, std::max(32, Top() + Height() - TGroupToGroupForm::kHeight));
  SoloMixButton->SetValue(1);
}

void InstallChannelFeeds() {
  StripPanelFactories.CreateChannelFeedsForm = [](TChannelForm& Strip) -> TChannelForm* {
    return new TChannelFeedsForm(Strip.Owner());
  };
  StripPanelFactories.CreateNoSoloSetupForm = [](TChannelForm& Strip) -> TChannelForm* {
    return new TNoSoloSetupForm(Strip.Owner());
  };
}
