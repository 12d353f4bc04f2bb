/*
 * Builds a panel of buss keys and keeps them in step with one value, the solo buss's no-source
 * route. The route is a bit pattern carried in the controller's float: buss type in the top byte,
 * buss number in the next. A touch writes the route through the controller, and a refused touch
 * reads it back into the keys, so the controller and not the keys holds the choice.
 */
#include "screens/monitoring/NoSoloSetup.h"

#include <algorithm>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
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
  AssignMouseHandlerAndVisualProperties(this);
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

// The base deals the busses out to the keys first; only then can each key be matched with the
// route.
void TNoSoloSetupForm::AssignBussButtons() {
  TChannelFeedsForm::AssignBussButtons();
  if (Channel) SetBussButtons();
}

void TNoSoloSetupForm::SetBussButtons() {
  const tController* c = NoSourceControl();
  const int32_t route = c ? FloatBits(c->OutputValue) : 0;
  for (int i = 0; i < nBussButtons; ++i) {
    tKXButton32* b = BussButtons[size_t(i)];
    // A key with HelpContext 5 and number 3 gives 5 * 256 + 3 = 0x0503, which matches the route
    // 0x05030000 shifted down by 16. Route 0 means no buss and lights no key.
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
  // At most one key may stay on, as the route holds a single buss.
  for (int i = 0; i < nBussButtons; ++i)
    if (BussButtons[size_t(i)] != b) BussButtons[size_t(i)]->SetValue(0);
  const uint32_t number = (b->MessageHeader() >> 16) & 0xFF;
  const int32_t route = on ? int32_t(uint32_t(b->HelpContext) << 24 | number << 16) : 0;
  c->SetFromSurface(false, BitsFloat(route));
}
