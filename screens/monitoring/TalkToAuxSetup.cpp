/*
 * Builds the talk-to-buss variant of the feeds panel and picks its starting list from the
 * channel's own routes. The constructor adds the aux and matrix keys that the console can fill,
 * SetChannel lights the type key of the first active route and then hands over to the base form,
 * and GetButtonMessage gives each buss key the header of its route. The global pointer follows the
 * newest form; the destructor closes the form first and tells the opener last.
 */
#include "screens/monitoring/TalkToAuxSetup.h"

#include <algorithm>
#include <utility>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "ui/kit/Indicators32.h"

TTalkToAuxSetupForm* TalkToAuxSetupForm = nullptr;

namespace {

constexpr uint8_t kTalkbackModule = 33;
// The talk-to routes begin after the talk switches and the name.
constexpr int kFirstRouteController = 4;

uint8_t TalkToAuxSetupParameter(int BussType) {
  switch (BussType) {
    case cgAuxOutputs: return ci::talkbacktrim::TalkToAux;
    case cgGroupOutputs: return ci::talkbacktrim::TalkToGroup;
    case cgMatrixOutputs: return ci::talkbacktrim::TalkToMatrix;
    default: return 0;
  }
}

// The inverse of TalkToAuxSetupParameter. Zero marks a controller that is no talk-to route, which
// SetChannel skips.
int TalkToAuxSetupBussType(uint8_t Parameter) {
  if (Parameter == ci::talkbacktrim::TalkToAux) return cgAuxOutputs;
  if (Parameter == ci::talkbacktrim::TalkToGroup) return cgGroupOutputs;
  if (Parameter == ci::talkbacktrim::TalkToMatrix) return cgMatrixOutputs;
  return 0;
}

}  // namespace

TTalkToAuxSetupForm::TTalkToAuxSetupForm(ui::TComponent* Owner) : TChannelFeedsForm(Owner) {
  Name = "TalkToAuxSetupForm";
  TalkToAuxSetupForm = this;
  TitleLabel1->SetCaption("Talk to Bus Setup");
  TitleLabel2->SetCaption("Talk to Bus Setup");
  CreateBussButtons(cgAuxOutputs);
  AuxesLabel = CreateBussHeading("AuxesLabel", "auxes", AuxHeadingRow);
  StereoGroupsLabel->SetVisible(true);
  bool auxes = false;
  for (int w = 1; w <= 8; ++w) auxes = auxes || GetBussTypeButton(cgAuxOutputs, w) != nullptr;
  AuxesLabel->SetVisible(auxes);
  if (ConsoleRec.nMatrixInputs < kMatrixInputsLimit) {
    CreateBussButtons(cgMatrixOutputs);
    MatrixLabel = CreateBussHeading("MatrixLabel", "matrix", MatrixHeadingRow);
    MatrixLabel->SetVisible(GetBussTypeButton(cgMatrixOutputs, 1) != nullptr);
  }
  AssignMouseHandlerAndVisualProperties(this);
}

TTalkToAuxSetupForm::~TTalkToAuxSetupForm() {
  FormClose();
  if (OnClosed) {
    // The handler is moved out before it runs, so it is called once and may itself touch OnClosed.
    auto closed = std::move(OnClosed);
    OnClosed = nullptr;
    closed();
  }
}

void TTalkToAuxSetupForm::FormClose() {
  TChannelFeedsForm::FormClose();
  // A later form may already have taken the global, so only its present holder clears it.
  if (TalkToAuxSetupForm == this) TalkToAuxSetupForm = nullptr;
}

uint32_t TTalkToAuxSetupForm::GetButtonMessage(const tChannel& Buss) const {
  const uint8_t parameter = TalkToAuxSetupParameter(Buss.ChannelID() >> 8);
  // The low byte of the buss's ID is its number and the high byte its type: number 5 gives 5 in
  // the header's third field.
  return StripHeader(parameter, kTalkbackModule, uint8_t(Buss.ChannelID() & 0xFF));
}

void TTalkToAuxSetupForm::SetChannel(tConsoleList* aChannel) {
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  tModule* module = ch && ch->Count() > 0 ? ch->Module(0) : nullptr;
  // Without a module the loop does not start, and the base form's own choice of key stands.
  for (int32_t i = kFirstRouteController; module && i < module->Count(); ++i) {
    tController* c = module->Controller(i);
    if (!c || c->OutputValue == 0) continue;
    const int type = TalkToAuxSetupBussType(c->ID.Parameter);
    if (type == 0) continue;
    tChannel* buss = TheConsole ? TheConsole->FindChannelID(ChannelIDOf(uint8_t(type), c->ID.Band)) : nullptr;
    const int width = buss ? std::max<int>(1, buss->ChannelStereoMode()) : 0;
    tKXButton32* b = GetBussTypeButton(type, width);
    // The first active route decides: if its buss or its key is absent, the search ends and
    // BussType and BussMode stay as they were.
    if (!b) break;
    if (tKXButton32* old = GetBussTypeButton(BussType, BussMode)) old->SetValue(0);
    BussType = uint8_t(type);
    BussMode = uint8_t(width);
    b->SetValue(1);
    break;
  }
  // Runs last, so that the base form takes the channel with the type and width chosen above
  // already in place.
  TChannelFeedsForm::SetChannel(aChannel);
}
