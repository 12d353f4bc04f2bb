/*
 * Adapts the expanded EQ screen to an aux send node's processor. The constructor swaps the channel
 * name for a fixed title, retargets the safe key and adds the copy frame; each SetChannel runs the
 * inherited work and then hides the controls such a processor lacks. The copy keys note this node
 * in PivexEQCopySource or copy into the shown channel through CopyEQFrom, then close the frame.
 * FormClose lets go of graph and channel before the panel is handed over for closing.
 */
#include "screens/processing/pivex/EQPivexExpanded.h"

#include <initializer_list>

#include "core/model/Channel.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "screens/processing/pivex/PivexCopy.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"
#include "ui/kit/Rotary32.h"

namespace {

constexpr uint8_t kEQSafeParameter = 244;
// The EQ's safe and the two parameters no copy between nodes may carry.
constexpr std::initializer_list<uint8_t> kEQSkip = {123, 129, kEQSafeParameter};

}  // namespace

// Kept apart from the dynamics source, so picking a node for its EQ leaves the node picked for its
// dynamics untouched.
uint32_t& PivexEQCopySource() {
  static uint32_t source = 0;
  return source;
}

TEQPivexExpandedForm::TEQPivexExpandedForm(ui::TComponent* Owner, int aScreen) : TEQExpandedForm(Owner, aScreen) {
  Name = "EQPivexExpandedForm";
  SetLeft(1021 - Width());
  // The channel's name gives way to what the screen is.
  Label1 = NewControl<tKXLabel32>(this, "Label1", EQChannelLabel->Left(), EQChannelLabel->Top(), 44,
                                  EQChannelLabel->Height(), 0);
  Label1->SetCaption("pivex");
  Label1->Font = EQChannelLabel->Font;
  // Starts where Label1 ends, 44 to the right of the channel label's left edge, so the two
  // captions read as one title.
  Label2 = NewControl<tKXLabel32>(this, "Label2", Label1->Left() + Label1->Width(), EQChannelLabel->Top(), 40,
                                  EQChannelLabel->Height(), 0);
  Label2->SetCaption("eq");
  Label2->Font = EQChannelLabel->Font;
  EQDynamicsButton->SetMessageHeader(0);
  EQExpSafeButton->SetMessageHeader(StripHeader(kEQSafeParameter, mtEQ));
  EQCopyToButton->SetCaption("copy");
  EQCopyToButton->OnChange = [this](ui::TObject* s) { EQCopyToButtonChange(s); };
  CloseButton->OnChange = [this](ui::TObject*) { FormClose(); };
  CopyFrame = NewPivexCopyFrame(this, CopyToButton, CopyFromNodeButton, CopyFromChannelButton);
  CopyToButton->OnChange = [this](ui::TObject* s) { CopyToButtonChange(s); };
  CopyFromNodeButton->OnChange = [this](ui::TObject* s) { CopyFromNodeButtonChange(s); };
  CopyFromChannelButton->OnChange = [this](ui::TObject* s) { CopyFromChannelButtonChange(s); };
}

TEQPivexExpandedForm::~TEQPivexExpandedForm() = default;

void TEQPivexExpandedForm::SetChannel(tConsoleList* aChannel) {
  TEQExpandedForm::SetChannel(aChannel);
  // A send's processor has no filters, no EQ/dynamics order and no undo.
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{
           EQChannelLabel, HiFilterRoundButton, HiFilterFreq1, HiFilterReadout, HiFilterReadoutLabel,
           LoFilterRoundButton, LoFilterFreq1, LoFilterReadout, LoFilterReadoutLabel, EQDynamicsButton,
           EQDynamicsReadout, DynamicsEQReadout, EQUndoButton}) {
    c->SetVisible(false);
    c->SetEnabled(false);
  }
  EQCopyToButton->SetVisible(true);
  // The sections rebuilt for the channel stand over the open frame.
  if (CopyFrame->Visible()) BringChildToFront(CopyFrame);
  if (aChannel) SetCopyFromButton();
}

// Puts a band's dynamic EQ form beside this panel. Strips 1 to 6 place it to the right and number
// it s + 3 (1 gives 4, 6 gives 9); strips 7 to 12 place it to the left with s - 5 (7 gives 2, 12
// gives 7). Any other strip leaves its bounds and number as they were, and a band outside 0 to 3
// or without a form does nothing.
void TEQPivexExpandedForm::PositionDynamicEQForm(int aBand) {
  TDynamicEQBandForm* f = aBand >= 0 && aBand <= 3 ? DynamicEQForms[size_t(aBand)] : nullptr;
  if (!f) return;
  const int s = nStrip;
  f->SetBackgroundImageLeft(0);
  // At strip 6 the form gets what is left up to x = 1024: a panel at 300 and 400 wide leaves 324.
  const int width = s == 6 ? 1024 - Left() - Width() : f->BackgroundImageWidth() + 1;
  if (s >= 1 && s <= 6) {
    f->nStrip = uint8_t(s + 3);
    f->SetBounds(Left() + Width(), f->Top(), width, f->Height());
  } else if (s >= 7 && s <= 12) {
    f->nStrip = uint8_t(s - 5);
    f->SetBounds(Left() - width, f->Top(), width, f->Height());
  }
}

void TEQPivexExpandedForm::FormClose() {
  if (Closed) return;
  // Set before the calls below so that a close triggered from within them returns at the test
  // above.
  Closed = true;
  TEQExpandedForm::FormClose();
  CloseEQGraph();
  SetChannel(nullptr);
  // Last, and deferred: the close key's own handler calls this method, so the panel and that key
  // must still exist when it returns.
  ClosePanelLater(this);
}

void TEQPivexExpandedForm::EQCopyToButtonChange(ui::TObject*) { TogglePivexCopyFrame(this, CopyFrame, EQCopyToButton); }

void TEQPivexExpandedForm::HideCopyFrame() { HidePivexCopyFrame(CopyFrame, EQCopyToButton); }

void TEQPivexExpandedForm::CopyToButtonChange(ui::TObject*) {
  if (Channel) PivexEQCopySource() = PivexRouteOf(Channel);
  SetCopyFromButton();
  CopyToButton->SetValue(0);
  HideCopyFrame();
}

void TEQPivexExpandedForm::CopyFromNodeButtonChange(ui::TObject*) {
  CopyEQFrom(PivexEQCopySource());
  CopyFromNodeButton->SetValue(0);
  HideCopyFrame();
}

void TEQPivexExpandedForm::CopyFromChannelButtonChange(ui::TObject*) {
  if (Channel) CopyEQFrom(PivexChannelOf(PivexRouteOf(Channel)));
  CopyFromChannelButton->SetValue(0);
  HideCopyFrame();
}

void TEQPivexExpandedForm::SetCopyFromButton() {
  ShowPivexCopyFrom(CopyFromNodeButton, PivexEQCopySource(), PivexRouteOf(Channel));
}

void TEQPivexExpandedForm::CopyEQFrom(uint32_t anID) {
  auto* to = dynamic_cast<tChannel*>(Channel);
  tChannel* from = PivexCopySource(anID);
  if (!to || !from) return;
  // The EQ is copied as one module, number 0, where the dynamics screens copy two.
  CopyEQModule(from->FindModule(mtEQ, 0), to->FindModule(mtEQ, 0));
}

void TEQPivexExpandedForm::CopyEQModule(tModule* FromModule, tModule* ToModule) {
  CopyPivexModule(FromModule, ToModule, kEQSkip, false);
}
