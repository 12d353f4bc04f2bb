#include "screens/monitoring/NoSoloSetup.h"

#include <algorithm>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "console/OpenPanels.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/monitoring/SoloMatrix.h"
#include "screens/strips/OutputFrame.h"
#include "ui/kit/Indicators32.h"

namespace {

constexpr uint8_t kSoloModule = 23, kNoSourceRoute = 0;

}  // namespace

TNoSoloSetupForm::TNoSoloSetupForm(ui::TComponent* Owner) : TChannelFeedsForm(Owner) {
  Name = "NoSoloSetupForm";
  CreateBussButtons(cgAuxOutputs);
  AuxesLabel = CreateBussHeading("AuxesLabel", "auxes", AuxHeadingRow);
  CreateBussButtons(cgMatrixOutputs);
  MatrixLabel = CreateBussHeading("MatrixLabel", "matrix", MatrixHeadingRow);
  // Too tall to stand at its place: it ends above the screen's keys.
  SetTop(std::max(0, std::min(kTop, kBottom - Height())));
  SetTitle();
  // Where a group's feeds panel has its up/down mix.
  SoloMixButton = new tKXButton32(OutputFrame);
  SoloMixButton->Name = "SoloMixButton";
  SoloMixButton->SetBoundsRect(GroupToGroupMixButton->BoundsRect());
  SoloMixButton->SetParent(OutputFrame);
  SoloMixButton->SetLatching(true);
  SoloMixButton->SetCurveMax(1);
  SoloMixButton->SetAlignment(ui::TAlignment::taCenter);
  SoloMixButton->SetTextLeft(0);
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
  TChannelFeedsForm::SetChannel(aChannel);
  const bool first = aChannel && aChannel->ChannelID() == ChannelIDOf(cgSolo, 0);
  MixMatrixImage->SetVisible(first);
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
  OpenSoloMatrixPanel(Owner(), SoloMixButton, Screen, nStrip, left,
                      std::max(32, Top() + Height() - TGroupToGroupForm::kHeight));
  SoloMixButton->SetValue(1);
}

void TNoSoloSetupForm::SetTitle() {
  TitleLabel1->SetCaption("No Source Setup");
  TitleLabel2->SetCaption("No Source Setup");
}

tController* TNoSoloSetupForm::NoSourceControl() const {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch) return nullptr;
  tControlID id(kNoSourceRoute, kSoloModule, 0, 0, 0);
  id.SetIDhi(ch->ChannelID());
  return ch->FindController(id);
}

void TNoSoloSetupForm::AssignBussButtons() {
  TChannelFeedsForm::AssignBussButtons();
  if (Channel) SetBussButtons();
}

void TNoSoloSetupForm::SetBussButtons() {
  const tController* c = NoSourceControl();
  const int32_t route = c ? FloatBits(c->OutputValue) : 0;
  for (int i = 0; i < nBussButtons; ++i) {
    tKXButton32* b = BussButtons[size_t(i)];
    const uint32_t buss = uint32_t(b->HelpContext) * 256u + ((b->MessageHeader() >> 16) & 0xFF);
    b->SetValue(route != 0 && b->Visible() && (uint32_t(route) >> 16) == buss ? 1 : 0);
  }
}

void TNoSoloSetupForm::BussButtonChange(ui::TObject* Sender) {
  auto* b = dynamic_cast<tKXButton32*>(Sender);
  tController* c = NoSourceControl();
  if (!b || !c || !c->SecurityCheck(Screen)) {
    SetBussButtons();
    return;
  }
  const bool on = b->Value() != 0;
  for (int i = 0; i < nBussButtons; ++i)
    if (BussButtons[size_t(i)] != b) BussButtons[size_t(i)]->SetValue(0);
  const uint32_t number = (b->MessageHeader() >> 16) & 0xFF;
  const int32_t route = on ? int32_t(uint32_t(b->HelpContext) << 24 | number << 16) : 0;
  c->SetFromSurface(false, BitsFloat(route));
}
