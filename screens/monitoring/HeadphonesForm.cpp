/*
 * Turns key presses into a source ID written to the control room's headphones source controller,
 * and lights the key whose ID that controller holds. Each source key carries its ID as its message
 * header. The buss keys are a scrolling page over either the groups or the auxes, refilled when
 * the list or the scroller changes, and each follows its buss's label controller for its caption.
 * FormCreate has to follow the constructor, since it makes the buss keys and ties the panel to the
 * controller; Unbind undoes those ties before the form goes.
 */
#include "screens/monitoring/HeadphonesForm.h"

#include <algorithm>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/modules/ControlRoomModule.h"
#include "screens/monitoring/Headphones.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Scrollers32.h"

namespace {

constexpr int kHeadphonesKeyLeft = 8, kHeadphonesKeyWidth = 80, kHeadphonesKeyHeight = 30;
constexpr int kHeadphonesBussLeft = 96, kHeadphonesBussTop = 30, kHeadphonesBussWidth = 114,
              kHeadphonesBussHeight = 22, kHeadphonesBussPitch = 24;
constexpr int kHeadphonesScrollerWidth = 27;
// The keys as the monitoring panels draw theirs.
constexpr gfx::TColor kHeadphonesWhite = 0xFFFFFF, kHeadphonesKeyColour = 0x606060, kHeadphonesLit = 0x9A5A20;
// The title stops short of the close key.
constexpr int kHeadphonesTitleRoom = 56;

void HeadphonesKeyLook(tKXButton32* b, ui::TAlignment Alignment) {
  b->Font.Color = kHeadphonesWhite;
  b->SetAlignment(Alignment);
  if (Alignment == ui::TAlignment::taCenter) b->SetTextLeft(0);
  b->SetColor(kHeadphonesKeyColour);
  b->SetActiveColour(kHeadphonesLit);
}

}  // namespace

// ---- Buss keys ----

void THeadphonesBussButton::Follow(tChannel* aBuss) {
  tController* name = aBuss ? aBuss->LabelControl : nullptr;
  // The key sits in the tally list of one label controller at a time. The same controller again
  // changes nothing, so repeated calls do not enter the key twice, and a null buss takes it out.
  if (name != name_) {
    if (name_) name_->Tallys.RemoveObject(this);
    if (name) name->Tallys.AddObject(this);
    name_ = name;
  }
  buss_ = aBuss;
  if (buss_) TallyChanged();
}

void THeadphonesBussButton::TallyChanged() {
  // Logical channel 3 titled "Drums" reads "3.Drums".
  if (buss_) SetCaption(std::to_string(buss_->DataRec.nLogicalChannel) + "." + buss_->Title());
}

void THeadphonesBussButton::ClearTag() {
  // The buss is going with its console.
  name_ = nullptr;
  // With both pointers null, a later Follow(nullptr) finds no controller to leave, so it does not
  // touch one that has gone.
  buss_ = nullptr;
  tKXButton32::ClearTag();
}

// ---- The panel ----

THeadphonesForm::THeadphonesForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "HeadphonesForm", kRightEdge - kWidth, kTop, kWidth, kHeight) {
  SetTitle("Headphones");
  TitleLabel1->SetBounds(1, 1, kWidth - kHeadphonesTitleRoom, 20);
  TitleLabel2->SetBounds(2, 2, kWidth - kHeadphonesTitleRoom, 20);
  auto key = [this](const char* Name, const char* Caption, int Top, uint32_t Header) {
    tKXButton32* b = NewKey(this, Name, Caption, kHeadphonesKeyLeft, Top, kHeadphonesKeyWidth, kHeadphonesKeyHeight,
                            true);
    // For the solo, speakers and buss keys the header is a source ID; for "auxes" and "groups" it
    // is the group type that BussTypeButtonChange passes on.
    b->SetMessageHeader(Header);
    HeadphonesKeyLook(b, ui::TAlignment::taCenter);
    return b;
  };
  Solo1Button = key("Solo1Button", "Solo 1", 30, kSolo1ID);
  Solo2Button = key("Solo2Button", "Solo 2", 66, kSolo2ID);
  SpeakersButton = key("SpeakersButton", "Speakers", 102, kSpeakersID);
  AuxesButton = key("AuxesButton", "auxes", 186, cgAuxOutputs);
  GroupsButton = key("GroupsButton", "groups", 222, cgGroupOutputs);
  for (tKXButton32* b : {Solo1Button, Solo2Button, SpeakersButton})
    b->OnChange = [this, b](ui::TObject*) { BussButtonChange(b); };
  for (tKXButton32* b : {AuxesButton, GroupsButton})
    b->OnChange = [this, b](ui::TObject*) { BussTypeButtonChange(b); };

  Scroller = NewControl<tVScroller32>(this, "Scroller", kHeadphonesBussLeft + kHeadphonesBussWidth + 4,
                                      kHeadphonesBussTop, kHeadphonesScrollerWidth,
                                      kBussButtons * kHeadphonesBussPitch - 2);
  Scroller->SetCurveType(cv_Int);
  Scroller->SetCurveMin(0);
  Scroller->SetCurveMax(kBussButtons - 1);
  Scroller->SetPageSize(kBussButtons);
  Scroller->SetValue(0);
  Scroller->OnChange = [this](ui::TObject*) { ScrollerChange(); };

  HeadphonesSourceTallyLabel =
      NewControl<tKXLabel32>(this, "HeadphonesSourceTallyLabel", kHeadphonesKeyLeft, 300, 20, 16);
  // The source travels as a bit pattern: the label keeps it whole.
  HeadphonesSourceTallyLabel->SetCurveMin(65535);
  HeadphonesSourceTallyLabel->SetVisible(false);
  HeadphonesSourceTallyLabel->OnValueChange = [this](ui::TObject*) { HeadphonesSourceTallyLabelValueChange(); };
  CloseButton->OnChange = [this](ui::TObject*) { CloseButtonChange(); };
}

THeadphonesForm::~THeadphonesForm() {
  Unbind();
  ForgetHeadphonesPanel(this);
}

void THeadphonesForm::FormCreate() {
  TTouchForm::FormCreate();
  RememberHeadphonesPanel(this);
  // The keys must exist before ShowBussButtons, which ends in SetBussButtons and uses each of them
  // without a null check.
  CreateBussButtons();
  // The ID moves to the top half so that its high byte, the group type, can be read with a shift
  // by 24: 0x0A03 gives 0x0A030000, then 0x0A. A source that is no aux opens the groups list.
  const uint32_t source = uint32_t(CurrentSourceID()) << 16;
  ShowBussButtons(source >> 24 == cgAuxOutputs ? cgAuxOutputs : cgGroupOutputs);
  if (tController* c = SourceController()) {
    // The Tag keeps the very controller the label was added to, so Unbind leaves that one without
    // asking the module again.
    HeadphonesSourceTallyLabel->Tag = reinterpret_cast<intptr_t>(c);
    ShowControllerValue(HeadphonesSourceTallyLabel, c, true);
    c->Tallys.AddObject(HeadphonesSourceTallyLabel);
  }
  DisplayCurrentSource();
}

// Runs from both ClosePanel and the destructor. The zeroed Tag and the cleared keys make the
// second run do nothing, and the null check covers a form whose FormCreate never ran.
void THeadphonesForm::Unbind() {
  if (auto* c = reinterpret_cast<tController*>(HeadphonesSourceTallyLabel->Tag)) {
    c->Tallys.RemoveObject(HeadphonesSourceTallyLabel);
    HeadphonesSourceTallyLabel->Tag = 0;
  }
  for (THeadphonesBussButton* b : BussButtons)
    if (b) ConnectBussLabel(b, false);
}

void THeadphonesForm::ClosePanel() {
  if (closed_) return;
  closed_ = true;
  Unbind();
  ForgetHeadphonesPanel(this);
  FormClose();
}

void THeadphonesForm::CreateBussButtons() {
  if (BussButtons[0]) return;
  auto* first = NewControl<THeadphonesBussButton>(this, "BussButton", kHeadphonesBussLeft, kHeadphonesBussTop,
                                                  kHeadphonesBussWidth, kHeadphonesBussHeight);
  first->SetLatching(true);
  first->SetCurveMax(1);
  HeadphonesKeyLook(first, ui::TAlignment::taLeftJustify);
  // A buss name is shown whole: no character of it breaks the line.
  first->CRchar = char(0xFF);
  BussButtons[0] = first;
  // The first key is the pattern for the others. Bounds are set again after the copy so that each
  // key keeps its own row: i = 3 stands at 30 + 3 * 24 = 102.
  for (int i = 1; i < kBussButtons; ++i) {
    auto* b = NewControl<THeadphonesBussButton>(this, "BussButton" + std::to_string(i + 1), kHeadphonesBussLeft,
                                                kHeadphonesBussTop + i * kHeadphonesBussPitch, kHeadphonesBussWidth,
                                                kHeadphonesBussHeight);
    CopyButtonProperties(first, b);
    b->SetBounds(kHeadphonesBussLeft, kHeadphonesBussTop + i * kHeadphonesBussPitch, kHeadphonesBussWidth,
                 kHeadphonesBussHeight);
    BussButtons[size_t(i)] = b;
  }
  for (THeadphonesBussButton* b : BussButtons) b->OnChange = [this, b](ui::TObject*) { BussButtonChange(b); };
}

void THeadphonesForm::ShowBussButtons(int acType) {
  // The type keys are set first because SetBussButtons reads the list to show from GroupsButton.
  GroupsButton->SetValue(acType == cgGroupOutputs ? 1 : 0);
  AuxesButton->SetValue(acType == cgAuxOutputs ? 1 : 0);
  const tGroup* g = tConsole::FindGroup(uint8_t(acType));
  const int busses = g ? int(g->Count()) : 0;
  // The range never falls below one page, so a missing or short group keeps the range the
  // constructor gave.
  Scroller->SetCurveMax(float(std::max(busses - 1, kBussButtons - 1)));
  const uint16_t source = CurrentSourceID();
  // Looked up only when the source belongs to the list being shown; otherwise, or without a
  // console, the page starts at the first buss.
  const tChannel* current = g && source >> 8 == acType && TheConsole ? TheConsole->FindChannelID(source) : nullptr;
  // The current buss stands on the last key of the page.
  Scroller->SetValue(current ? std::max(0, int(current->DataRec.nLogicalChannel) - kBussButtons) : 0);
  SetBussButtons();
}

void THeadphonesForm::SetBussButtons() {
  const int type = GroupsButton->Value() != 0 ? cgGroupOutputs : cgAuxOutputs;
  const tGroup* g = tConsole::FindGroup(uint8_t(type));
  // The loop below connects only keys that get a buss. Without this pass a key left over at the
  // end of a short list would go on following its old label.
  for (THeadphonesBussButton* b : BussButtons)
    if (b->MessageHeader() != 0) ConnectBussLabel(b, false);
  const int first = Scroller->Value();
  for (int i = 0; i < kBussButtons; ++i) {
    THeadphonesBussButton* b = BussButtons[size_t(i)];
    const int index = first + i;
    tChannel* buss = g && index < g->Count() ? g->Channel(index) : nullptr;
    b->SetVisible(buss != nullptr);
    // The header has to be in place before ConnectBussLabel, which finds the buss by it. With the
    // scroller at 4, key 2 takes index 6; past the end the key is hidden with header 0.
    b->SetMessageHeader(buss ? buss->ID() : 0);
    if (buss) ConnectBussLabel(b, true);
  }
  // The keys now stand for other busses, so which one is lit must be worked out anew.
  DisplayCurrentSource();
}

void THeadphonesForm::ConnectBussLabel(THeadphonesBussButton* aButton, bool Connect) {
  if (!aButton) return;
  tChannel* buss = Connect && TheConsole ? TheConsole->FindChannelID(uint16_t(aButton->MessageHeader())) : nullptr;
  aButton->Follow(buss);
}

tController* THeadphonesForm::SourceController() const {
  return ControlRoomModule ? ControlRoomModule->HeadphonesSourceControl : nullptr;
}

uint16_t THeadphonesForm::CurrentSourceID() const {
  // The ID is the top 16 bits of the value's bit pattern, not of its number: bits 0x0A030000 give
  // 0x0A03. Without a control room module the answer is 0.
  const tController* c = SourceController();
  // The value asked for last: a touch shows at once, before the tick takes it.
  return c ? uint16_t(uint32_t(FloatBits(c->NextValue)) >> 16) : 0;
}

void THeadphonesForm::DisplayCurrentSource() {
  const uint16_t source = CurrentSourceID();
  for (tKXButton32* b : {Solo1Button, Solo2Button, SpeakersButton}) b->SetValue(b->MessageHeader() == source ? 1 : 0);
  // Hidden keys have header 0, which would match a source of 0; the visibility test keeps them
  // unlit.
  for (THeadphonesBussButton* b : BussButtons)
    if (b) b->SetValue(b->Visible() && b->MessageHeader() == source ? 1 : 0);
}

// ---- Handlers ----

void THeadphonesForm::CloseButtonChange() {
  BringToFront();
  // Closing goes out as the panel command with the network flag set, so the peers' panels close
  // too; without a command list the same handler is called directly.
  if (CommandList)
    CommandList->Execute(headphonescmd::kGroup, headphonescmd::kPanelSub, 0, 0, true);
  else
    HeadphonesPanelCommand(0, 0, true);
}

void THeadphonesForm::ScrollerChange() { SetBussButtons(); }

void THeadphonesForm::BussTypeButtonChange(tKXButton32* Sender) {
  // Pressing the lit type key would release it and leave no list chosen, so it is pushed back in.
  if (Sender->Value() != 0)
    ShowBussButtons(int(Sender->MessageHeader()));
  else
    Sender->SetValue(1);
}

void THeadphonesForm::BussButtonChange(tKXButton32* Sender) {
  // Releasing the lit key asks for source 0. A press on header 0x0A03 sends the bits 0x0A030000,
  // the form CurrentSourceID takes apart.
  const int32_t value = Sender->Value() != 0 ? int32_t(Sender->MessageHeader() << 16) : 0;
  // When the security check refuses, nothing is written, and the redraw below puts the keys back
  // to the source still in force.
  if (tController* c = SourceController(); c && c->SecurityCheck(0)) c->SetFromSurface(false, BitsFloat(value));
  DisplayCurrentSource();
}

// Reached through the label's place in the source controller's tallies, so a source changed
// elsewhere relights the keys here.
void THeadphonesForm::HeadphonesSourceTallyLabelValueChange() { DisplayCurrentSource(); }
