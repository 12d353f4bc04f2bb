/*
 * Runs the channel strip of a multi, a group of member channels shown as one strip. SetChannel
 * releases the former members, lets the input strip bind the new channel, then rebuilds the
 * section list and the member rows. Which standard sections are folded out is a bit set in the
 * channel's DataRec.MultiModulesOnTop, bit n standing for module type n. Changes go into that
 * record first, and SetFoldedView then turns it into frame visibility. The multi's fader and mute
 * bind to its own control-group module, while the small mute and gang keys tell the state of its
 * members.
 */
#include "surface/groups/MultiChannelForm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "screens/strips/MeterLayout.h"
#include "screens/strips/Readouts.h"
#include "screens/strips/SectionFrames.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/VorneFrames.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/StripFrames.h"
#include "ui/kit/Indicators32.h"

namespace multistrip {

// The multi's own controllers (its control-group module): parameters.
constexpr uint8_t kOwnModule = mtControlGroup;
constexpr uint8_t mpLCD = 3, mpAuxToMasters = 16, mpRedInd = 18, mpGreenInd = 19, mpFoldedView = 20,
                  mpMemberMutes = 28, mpMembersTally = 31, mpFader = 33, mpMute = 34, mpSafe = 240, mpStatus = 253,
                  mpName = 255;
// Command 407/1 puts a member on top of its multi; it takes the multi's ID and the member's index.
constexpr uint16_t cmdMulti = 407, subOnTop = 1;
// Where the multi's frames stand on the input strip: the members where the
// aux sends stand, the keys where the routing section stands.
constexpr int kBlankTop = 385, kGroupTop = 553;
constexpr int kVisibleSends = 4;
// Characters, not pixels: the cut applied to the name on the meter section.
constexpr int kMultiNameLength = 31;
constexpr gfx::TColor kMultiGroupColour = 0x303050, kMultiKeyColour = 0x505078;
// Paired by index with kFoldedModules when the list is filled, so both must keep the same order,
// and a module added there needs a caption here.
const char* const kFoldedCaptions[] = {"Input", "EQ", "Dynamics", "Aux Sends"};

// Frame both owns and parents the key. The range ends at 1, which suits an on/off key; a key
// carrying more has to widen it afterwards, as GANG does.
tKXButton32* GroupKey(ui::TFrame* Frame, const char* Name, const char* Caption, int Left, int Top, int Width,
                      bool Latching) {
  auto* b = new tKXButton32(Frame);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, 22);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(Latching);
  b->Font.Color = gfx::clWhite;
  b->Font.Size = 7;
  b->SetColor(kMultiKeyColour);
  b->SetParent(Frame);
  return b;
}

tKXLabel32* GroupLabel(ui::TFrame* Frame, const char* Name, const char* Caption, int Left, int Top, int Width,
                       int Height) {
  auto* l = new tKXLabel32(Frame);
  l->Name = Name;
  l->SetBounds(Left, Top, Width, Height);
  l->SetCaption(Caption);
  l->Font.Color = gfx::clWhite;
  l->Font.Size = 7;
  l->SetParent(Frame);
  return l;
}

// A missing controller counts as off, so a member without a fader module or without that mute adds
// nothing to the mute tallies.
bool IsOn(const tController* Control) { return Control && Control->OutputValue != 0; }

// Gives null for a null channel, a missing fader module or a missing controller, so callers can
// pass GetMultiMember's result straight in and hand the answer to IsOn.
tController* FaderController(tChannel* Channel, uint8_t Parameter) {
  tModule* m = Channel ? Channel->FindModule(mtFader, 0) : nullptr;
  return m ? m->FindController(0, Parameter) : nullptr;
}

}  // namespace multistrip

using namespace multistrip;

// Lays out the keys and labels; their handlers are attached later by the form. Controls tied to
// the multi's own module get their message header here. HARD and CG get none, as the form works
// out their values from the members, and GANG gets its header once a member on top is known.
TMultiChannelFrame::TMultiChannelFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "MultiGroupFrame";
  SetColor(kMultiGroupColour);
  SetBounds(0, kGroupTop, TInputChannelForm::kWidth, kHeight);
  ChannelLabel = GroupLabel(this, "ChannelLabel", "", 2, 2, 81, 16);
  ChannelLabel->SetColor(gfx::clWhite);
  // GroupLabel sets white text, which would vanish on this label's white background.
  ChannelLabel->Font.Color = gfx::clBlack;
  ChannelLabel->SetMessageHeader(StripHeader(mpName, kOwnModule));
  MembersLabel = GroupLabel(this, "MembersLabel", "members", 2, 20, 81, 14);
  MembersLabel->SetMessageHeader(StripHeader(mpMembersTally, kOwnModule));
  // The label is bound for its change event, which refreshes the member mutes; its text stays the
  // word "members".
  MembersLabel->ValueAltersText = false;
  FoldedControlsButton = GroupKey(this, "FoldedControlsButton", "FOLDED_CONTROLS", 2, 36, 81, true);
  FoldedControlsButton->SetHeight(30);
  EditMultiButton = GroupKey(this, "EditMultiButton", "EDIT MULTI", 2, 68, 81, true);
  UnfoldMultiButton = GroupKey(this, "UnfoldMultiButton", "UNFOLD", 2, 92, 81, true);
  MuteButton = GroupKey(this, "MuteButton", "MUTE", 2, 118, 39, false);
  KillButton = GroupKey(this, "KillButton", "HARD", 44, 118, 39, false);
  CGMuteButton = GroupKey(this, "CGMuteButton", "CG", 2, 142, 39, false);
  GangButton = GroupKey(this, "GangButton", "GANG", 44, 142, 39, false);
  // Widens the 0 to 1 range from GroupKey, since this key stands for a gang number rather than for
  // on or off.
  GangButton->SetCurveMax(16);
  SafeButton = GroupKey(this, "SafeButton", "SAFE", 2, 166, 81, true);
  SafeButton->SetMessageHeader(StripHeader(mpSafe, kOwnModule));
  FaderTotReadout = GroupLabel(this, "FaderTotReadout", "", 2, 194, 55, 16);
  FaderTotReadout->SetMessageHeader(StripHeader(mpFader, kOwnModule));
  FaderTotReadoutLabel = GroupLabel(this, "FaderTotReadoutLabel", "dB", 60, 194, 23, 16);
}

// The area listing the members, 553 - 385 = 168 high so that it ends where the group frame begins.
// Its number and title labels serve as the first row and also as the pattern from which further
// rows take their position and size.
TMultiBlankFrame::TMultiBlankFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "MultiBlankFrame";
  SetColor(kMultiGroupColour);
  SetBounds(0, kBlankTop, TInputChannelForm::kWidth, kGroupTop - kBlankTop);
  HeadingLabel = GroupLabel(this, "HeadingLabel", "MEMBERS", 2, 1, 81, 14);
  MemberNumberLabel = GroupLabel(this, "MemberNumberLabel", "999", 2, 16, 24, TMultiChannelForm::kMemberRowHeight);
  MemberTitleLabel = GroupLabel(this, "MemberTitleLabel", "XXXXXXX", 27, 16, 56, TMultiChannelForm::kMemberRowHeight);
  // The captions are placeholders, so both labels stay hidden until a member is connected to the
  // row.
  for (tKXLabel32* l : {MemberNumberLabel, MemberTitleLabel}) l->SetVisible(false);
}

// ---------------------------------------------------------------------------

std::string MultiModeName(int Mode) {
  // Mode counts from 1: 1 gives "mono" and 6 gives "5.1". A mode outside 1 to 8, such as 0, gives
  // an empty string instead of reading past the table.
  static constexpr const char* kNames[8] = {"mono", "stereo", "LCR", "LCRS", "5.0", "5.1", "6.1", "7.1"};
  return Mode >= 1 && Mode <= 8 ? kNames[Mode - 1] : "";
}

TChannelForm* CreateMultiChannelForm(ui::TComponent* Owner, int aScreen) {
  return new TMultiChannelForm(Owner, aScreen);
}

// The frames are built first because BindOwnControls and the handlers below reach into them. No
// channel is bound here; that is left to SetChannel.
TMultiChannelForm::TMultiChannelForm(ui::TComponent* Owner, int aScreen) : TInputChannelForm(Owner, aScreen) {
  Name = "MultiChannelForm";
  // The multi's keys stand where the routing and talk sections stand; the
  // members where the aux sends stand while those are not on top.
  BussRoutingFrame->SetVisible(false);
  MultiBlankFrame = new TMultiBlankFrame(this);
  MultiBlankFrame->SetParent(this);
  MultiGroupFrame = new TMultiChannelFrame(this);
  MultiGroupFrame->SetParent(this);
  // Row 0 borrows the blank frame's own labels. The other rows stay null until ConnectMemberLabels
  // first needs them.
  MemberNumbers[0] = MultiBlankFrame->MemberNumberLabel;
  MemberTitles[0] = MultiBlankFrame->MemberTitleLabel;
  ChannelLabel = MultiGroupFrame->ChannelLabel;
  ChannelLabel->OnChange = [this](ui::TObject* s) { ChannelLabelChange(s); };

  FoldedViewButtonListFrame = new TButtonListFrame(this);
  FoldedViewButtonListFrame->Name = "FoldedViewButtonListFrame";
  // Several sections can be folded out together, so choosing one entry must not drop the others.
  FoldedViewButtonListFrame->MultiSelect = true;
  FoldedViewButtonListFrame->SetParent(this);
  FoldedViewButtonListFrame->SetVisible(false);
  FoldedViewTallyButton = new tKXButton32(this);
  FoldedViewTallyButton->Name = "FoldedViewTallyButton";
  FoldedViewTallyButton->SetVisible(false);
  FoldedViewTallyButton->SetParent(this);
  FoldedViewTallyButton->SetMessageHeader(StripHeader(mpFoldedView, kOwnModule));
  // Without a range the key carries the controller's raw bit pattern.
  FoldedViewTallyButton->SetCurveMin(65535.0f);
  FoldedViewTallyButton->OnValueChange = [this](ui::TObject*) {
    // A set that came from elsewhere (a snapshot, a peer) is shown; the
    // strip's own writes are shown already.
    const auto set = uint32_t(FoldedViewTallyButton->Value());
    // The check for a bound controller keeps a value left on an unconnected key from overwriting
    // the channel's set. The record is written before the switch because SetFoldedView reads the
    // set from there.
    if (tChannel* m = Multi(); m && BoundController(FoldedViewTallyButton) && set != ShownModules) {
      m->DataRec.MultiModulesOnTop = set;
      SwitchFoldedView();
    }
  };
  MGMembersTallyButton = new tKXButton32(this);
  MGMembersTallyButton->Name = "MGMembersTallyButton";
  MGMembersTallyButton->SetVisible(false);
  MGMembersTallyButton->SetParent(this);
  MGMembersTallyButton->SetMessageHeader(StripHeader(mpMembersTally, kOwnModule));
  MGMembersTallyButton->OnValueChange = [this](ui::TObject*) { MembersTallyChange(); };

  BindOwnControls();
  TMultiChannelFrame* g = MultiGroupFrame;
  // Display only: these show, the EDIT MULTI key takes the touches around
  // them.
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{g->MuteButton, g->FaderTotReadout,
                                                               g->FaderTotReadoutLabel, g->ChannelLabel,
                                                               g->GangButton, g->SafeButton})
    c->TouchRect = gfx::TRect{0, 0, 0, 0};
  // The touch area runs over the strip's full width from the mute row, at 118, down to the frame's
  // height, well beyond the key's own bounds.
  g->EditMultiButton->TouchRect = gfx::TRect{0, g->MuteButton->Top(), kWidth, g->Height()};
  g->EditMultiButton->OnChange = [this](ui::TObject*) { EditMultiButtonChange(); };
  // UNFOLD: the bay unfolds the multi, or shows its bank again.
  g->UnfoldMultiButton->OnChange = [this, g](ui::TObject*) {
    // Without the hook, or on a strip whose Screen is below 1, there is nothing to unfold into, so
    // the latching key is dropped back to 0 instead of staying lit.
    if (ChannelFormHooks.UnfoldChannels && Screen >= 1)
      ChannelFormHooks.UnfoldChannels(*this, g->UnfoldMultiButton);
    else
      g->UnfoldMultiButton->SetValue(0);
  };
  g->FoldedControlsButton->OnChange = [this](ui::TObject*) { FoldedControlsButtonChange(); };
  g->SafeButton->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  g->SafeButton->OnValueChange = [g](ui::TObject*) {
    g->SafeButton->SetCaption(g->SafeButton->Value() ? "SAFED" : "SAFE");
  };
  g->GangButton->OnValueChange = [this](ui::TObject*) { GangValueChange(); };
  g->MembersLabel->OnValueChange = [this](ui::TObject*) { RefreshMemberMutes(); };
  // A press on one of these keys recomputes the three from the members, so a key does not keep a
  // state the members don't have.
  for (tKXButton32* b : {g->MuteButton, g->KillButton, g->CGMuteButton})
    b->OnChange = [this](ui::TObject*) { RefreshMemberMutes(); };
  FaderMuteFrame->MuteButton1->OnValueChange = [this](ui::TObject*) { RefreshMemberMutes(); };
  AssignMouseHandlerAndVisualProperties(MultiGroupFrame);
  AssignMouseHandlerAndVisualProperties(MultiBlankFrame);
  SetMaxSendVisible();
}

// The member titles are bound to controllers of other channels, so they are disconnected while the
// labels still exist.
TMultiChannelForm::~TMultiChannelForm() {
  ClearMembersList();
  // A set-up panel opened from this strip goes with it.
  if (auto* opener = OpenPanels().Find<IMultiSetupOpener>()) opener->CloseMultiSetup(this);
}

// Points the input strip's fader section at the multi's control-group module instead of a fader
// module. The headers name parameter and module but no channel, so this can run before a channel
// is known.
void TMultiChannelForm::BindOwnControls() {
  TFaderMuteFrame* f = FaderMuteFrame;
  f->Fader->SetMessageHeader(StripHeader(mpFader, kOwnModule));
  f->MuteButton1->SetMessageHeader(StripHeader(mpMute, kOwnModule));
  f->LCDButton->SetMessageHeader(StripHeader(mpLCD, kOwnModule));
  f->StatusLabel->SetMessageHeader(StripHeader(mpStatus, kOwnModule));
  f->AuxToMastersButton->SetMessageHeader(StripHeader(mpAuxToMasters, kOwnModule));
  // With dynamic automation the indicators tell its state, not the group's.
  const bool dynAuto = IniSettings.DynAutoActive;
  // A header of 0 leaves the indicator without a controller of the group. The setting is read when
  // this runs, so a later change does not reach a strip already bound.
  f->RedInd->SetMessageHeader(dynAuto ? 0 : StripHeader(mpRedInd, kOwnModule));
  f->GreenInd->SetMessageHeader(dynAuto ? 0 : StripHeader(mpGreenInd, kOwnModule));
  MultiGroupFrame->MuteButton->SetMessageHeader(StripHeader(mpMemberMutes, kOwnModule));
}

// Null when the strip has no channel, when its list is not a channel, or when the channel belongs
// to another group. Callers must check it, since a multi strip can exist without a multi.
tChannel* TMultiChannelForm::Multi() const {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  return ch && ch->ChannelGroup() == cgMultis ? ch : nullptr;
}

// Zero means that nothing is folded out, and it is also the answer without a multi, so callers can
// test the set without checking the channel first.
uint32_t TMultiChannelForm::ModulesOnTop() const {
  const tChannel* m = Multi();
  return m ? m->DataRec.MultiModulesOnTop : 0;
}

void TMultiChannelForm::SetMaxSendVisible() {
  MaxSendVisible = kVisibleSends;
  UpdateAuxSendsFrameHeight();
  // The folded strip shows the member on top's standard sections: no
  // Pellark view switch takes the members' place.
  if (VorneViewFrame) VorneViewFrame->SetVisible(false);
}

// The member rows and the gang key are released before the input strip takes the new channel, as
// they are still bound to members of the former one. Multi() answers for the new channel only
// after the base call. If that is no multi, the method ends with the rows hidden and the gang key
// unbound.
void TMultiChannelForm::SetChannel(tConsoleList* aChannel) {
  ClearMembersList();
  // The gang key follows the member on top, console-wide.
  tIndicator32* gang = MultiGroupFrame->GangButton;
  DisconnectControl(gang);
  gang->SetMessageHeader(0);
  TInputChannelForm::SetChannel(aChannel);
  tChannel* multi = Multi();
  if (!multi) return;
  // An empty multi has no member here, and the gang key then stays unbound.
  if (tChannel* top = multi->GetMultiMember(multi->DataRec.OnTopIndex)) {
    const uint16_t id = top->ID();
    // The ID carries the channel number in its low byte and the group in its high byte: 0x0105 is
    // passed on as channel 5 of group 1.
    ReconnectControl(gang, StripHeader(ci::fader::Gang, mtFader, uint8_t(id), uint8_t(id >> 8)));
  }
  GangValueChange();
  // The meter section names the multi.
  std::string name;
  // Mono gets no prefix: mode 1 with logical channel 3 reads "multi 3", while mode 6 reads "5.1
  // multi 3".
  if (multi->StereoMode() >= 2) name = MultiModeName(multi->StereoMode()) + " ";
  name += "multi " + std::to_string(multi->DataRec.nLogicalChannel);
  if (name.size() > size_t(kMultiNameLength)) name.resize(size_t(kMultiNameLength));
  ChannelMeterFrame->NumberLabel->SetCaption(name);
  // Always the same four entries, none chosen: the set shows them.
  TButtonListFrame* list = FoldedViewButtonListFrame;
  list->ClearList();
  list->MultiSelectSet.reset();
  for (size_t p = 0; p < kFoldedModules.size(); ++p) list->AddToList(kFoldedCaptions[p], kFoldedModules[p]);
  list->OptimiseHeight(4, 4);
  list->SetBounds(0, (kHeight - list->Height()) / 2, kWidth, list->Height());
  // A button's message header holds its row within the visible part of the list, so the scroll
  // position is added to get the entry. Row 2 with the list unscrolled is entry 2, "Dynamics".
  list->SelectChangeEvent = [this](ui::TObject* s) {
    auto* b = dynamic_cast<tKXButton32*>(s);
    if (b) FoldedViewSelect(FoldedViewButtonListFrame->ScrollPosition() + int(b->MessageHeader()));
  };
  SetFoldedView();
  RefreshMembers();
}

// --- members ----------------------------------------------------------------------------

void TMultiChannelForm::ClearMembersList() {
  // A null channel unbinds and hides a row but keeps its labels for the next fill.
  for (int i = 0; i < kMemberRows; ++i) ConnectMemberLabels(i, nullptr);
}

// Shows the first kMemberRows members; further ones get no row, though they still count in
// RefreshMemberMutes. Clearing first removes rows left over when the multi has shrunk.
void TMultiChannelForm::FillMembersList() {
  ClearMembersList();
  tChannel* multi = Multi();
  const int count = multi ? std::min(multi->GetMultiCount(), kMemberRows) : 0;
  for (int i = 0; i < count; ++i) ConnectMemberLabels(i, multi->GetMultiMember(i));
  // The member on top is marked only while some section is folded out, so the colours must be
  // redone whenever the set changes.
  const bool onTop = ModulesOnTop() != 0;
  for (int i = 0; i < count; ++i)
    if (MemberNumbers[size_t(i)])
      MemberNumbers[size_t(i)]->Font.Color = MeterLabelColour(onTop && i == multi->DataRec.OnTopIndex);
  tKXButton32* folded = MultiGroupFrame->FoldedControlsButton;
  if (count == 0) {
    folded->SetValue(0);
    FoldedViewButtonListFrame->SetVisible(false);
  }
  folded->SetEnabled(count != 0);
  // Without members nothing can be on top.
  if (count == 0 && multi && multi->DataRec.MultiModulesOnTop != 0) {
    multi->DataRec.MultiModulesOnTop = 0;
    SetFoldedView();
  }
}

// Binds one row to a member, or frees it when aChannel is null. The number and title are
// references into the arrays, so labels created here are stored for reuse. An index outside the
// rows is ignored.
void TMultiChannelForm::ConnectMemberLabels(int Index, tChannel* aChannel) {
  if (Index < 0 || Index >= kMemberRows) return;
  const size_t i = size_t(Index);
  tKXLabel32*& number = MemberNumbers[i];
  tKXLabel32*& title = MemberTitles[i];
  // The old controller is let go before the header is cleared, and before the row is given to
  // another member.
  if (MemberRows[i] && title) {
    DisconnectControl(title);
    title->SetMessageHeader(0);
  }
  MemberRows[i] = nullptr;
  if (!aChannel) {
    if (number) number->SetVisible(false);
    if (title) title->SetVisible(false);
    return;
  }
  if (!title) {
    const tKXLabel32* tn = MultiBlankFrame->MemberNumberLabel;
    const tKXLabel32* tt = MultiBlankFrame->MemberTitleLabel;
    // Rows stack by the pattern label's height: with the pattern at 16, row 2 stands at 16 plus
    // twice that height.
    const int top = tt->Top() + Index * tt->Height();
    number = GroupLabel(MultiBlankFrame, "", "", tn->Left(), top, tn->Width(), tn->Height());
    number->Font.Color = tn->Font.Color;
    title = GroupLabel(MultiBlankFrame, "", "", tt->Left(), top, tt->Width(), tt->Height());
  }
  MemberRows[i] = aChannel;
  // The title follows the member's name controller.
  const uint16_t id = aChannel->ID();
  // Where the name controller lives depends on the channel group: in the input module up to
  // cgInputs4, in module 11 for the groups above.
  const uint8_t nameModule = (id >> 8) <= cgInputs4 ? mtInput : 11;
  title->ValueAltersText = false;
  ReconnectControl(title, StripHeader(mpName, nameModule, uint8_t(id), uint8_t(id >> 8)));
  title->SetCaption(aChannel->Title());
  // The controller holds the colour index as a float, so it is rounded to the nearest whole
  // number; a member without the controller gets white.
  title->Font.Color = aChannel->LabelColourControl
                          ? ChannelLabelColour(int(std::lround(aChannel->LabelColourControl->OutputValue)))
                          : gfx::clWhite;
  number->SetCaption(ChannelPrefix(uint8_t(id >> 8)) + std::to_string(aChannel->DataRec.nLogicalChannel));
  number->SetVisible(true);
  title->SetVisible(true);
}

// Brings the rows, the meters and the mute keys into line with the present members. The meter
// steps need a channel; the other two cope without one.
void TMultiChannelForm::RefreshMembers() {
  FillMembersList();
  if (Channel) {
    ChannelMeterFrame->PositionMeters(this, Channel);
    ChannelMeterFrame->ShowOverIndicators(this, Channel);
  }
  RefreshMemberMutes();
}

// Each key lights when at least one member has that kind of mute. With three members of which one
// is hard muted, HARD goes on while MUTE and CG stay off. Without a multi, or without members, the
// three go off.
void TMultiChannelForm::RefreshMemberMutes() {
  bool mute = false, hard = false, cg = false;
  if (tChannel* multi = Multi())
    for (int i = 0; i < multi->GetMultiCount(); ++i) {
      tChannel* m = multi->GetMultiMember(i);
      mute = mute || IsOn(FaderController(m, ci::fader::Mute));
      hard = hard || IsOn(FaderController(m, ci::fader::HardMute));
      cg = cg || IsOn(FaderController(m, ci::fader::VCAMute));
    }
  TMultiChannelFrame* g = MultiGroupFrame;
  // Written only on a difference: the keys' OnChange handlers lead back to this method, and the
  // comparison lets such a round trip settle.
  if (g->MuteButton->Value() != int(mute)) g->MuteButton->SetValue(mute);
  if (g->KillButton->Value() != int(hard)) g->KillButton->SetValue(hard);
  if (g->CGMuteButton->Value() != int(cg)) g->CGMuteButton->SetValue(cg);
}

// The strip keeps its channel when its membership changes, so the member displays are redone
// without going through SetChannel.
void TMultiChannelForm::MembersTallyChange() {
  tChannel* multi = Multi();
  if (!multi) return;
  RefreshMembers();
  // The member on top again, as it is: its strips bind to it afresh.
  if (CommandList) CommandList->Execute(cmdMulti, subOnTop, multi->ID(), multi->DataRec.OnTopIndex, false);
}

void TMultiChannelForm::GangValueChange() {
  tKXButton32* b = MultiGroupFrame->GangButton;
  tChannel* multi = Multi();
  tChannel* top = multi ? multi->GetMultiMember(multi->DataRec.OnTopIndex) : nullptr;
  // The number comes from the member's record, not from the key's value; without a member on top
  // it is 0 and the caption is plain "GANG".
  const int gang = top ? top->DataRec.GangMember : 0;
  const int glyphs = 17;
  // Gang numbers wrap into 1 to 16, with 0 kept for no gang: 16 stays 16, 17 shows as (17 - 1) %
  // 16 + 1 = 1, and 18 shows as 2.
  const int shown = gang == 0 ? 0 : (gang - 1) % (glyphs - 1) + 1;
  b->SetCaption(shown ? "GANG " + std::to_string(shown) : std::string("GANG"));
}

// --- folded controls ----------------------------------------------------------------------

void TMultiChannelForm::SetFoldedView() {
  const uint32_t set = ModulesOnTop();
  // Remembered so that the tally key's handler can tell a set already on the strip from a new one.
  ShownModules = set;
  auto on = [set](uint8_t Module) { return ((set >> Module) & 1) != 0; };
  TButtonListFrame* list = FoldedViewButtonListFrame;
  // The list's set is indexed by entry position, while the channel's set is indexed by module
  // type, so the bits are translated rather than copied.
  for (size_t p = 0; p < kFoldedModules.size(); ++p) list->MultiSelectSet.set(p, on(kFoldedModules[p]));
  list->RefreshList();
  const bool input = on(mtInput), eq = on(mtEQ), dynamics = on(mtDynamics);
  InputFrame->SetVisible(input);
  FiltersFrame->SetVisible(input);
  // The meters give way to the input section: one of the two is shown, not both.
  ChannelMetersVisible = !input;
  ChannelMeterFrame->SetVisible(!input);
  EQFrame->SetVisible(eq);
  CompressorFrame->SetVisible(dynamics);
  GateFrame->SetVisible(dynamics);
  // These frames may not exist on a strip, hence the null check. The folded view uses the standard
  // sections in their place.
  for (ui::TFrame* f : std::initializer_list<ui::TFrame*>{VornePreAmpFrame, VorneFiltersFrame, VorneEQFrame,
                                                          VorneCompressorFrame, VorneGateFrame})
    if (f) f->SetVisible(false);
  // Inserts are a member's own: never on a folded multi.
  InsertAFrame->SetVisible(false);
  InsertBFrame->SetVisible(false);
  const bool sends = on(mtAuxSend);
  AuxSendsFrame->SetVisible(sends);
  // The member list and the aux sends share the same area, so exactly one of them is visible.
  MultiBlankFrame->SetVisible(!sends);
  // The highlight is applied again because the frames it falls on may just have been shown or
  // hidden.
  SwitchAssignHighlight(Highlighted);
  Invalidate();
}

// Shows the set on the screen first, then carries it to the work surface, and last redoes the
// member colours and meters, which depend on it too.
void TMultiChannelForm::SwitchFoldedView() {
  SetFoldedView();
  const auto& h = ChannelFormHooks;
  if (Screen >= 1 && nStrip >= 1 && h.SurfaceStripForms) {
    const std::vector<TChannelForm*> forms = h.SurfaceStripForms(Screen);
    // nStrip counts from 1. The surface is touched only if this very form stands at that place in
    // the bay; otherwise the rows belong to another strip.
    if (size_t(nStrip) <= forms.size() && forms[size_t(nStrip - 1)] == this) {
      AssignRows();
      // An assigned strip with nothing folded out has no sections to offer, so it gives up the
      // assignment instead of keeping the old one.
      if (IsAssignedStrip()) {
        if (ModulesOnTop() != 0)
          AssignModules();
        else
          ClearAssignedStrip();
      }
    }
  }
  if (Screen >= 1 && h.DisplayRowLCDs) h.DisplayRowLCDs(Screen);
  FillMembersList();
  if (Channel) {
    ChannelMeterFrame->PositionMeters(this, Channel);
    ChannelMeterFrame->ShowOverIndicators(this, Channel);
  }
}

// Toggles one section. Positions outside the list are ignored, as is a strip without a multi.
void TMultiChannelForm::FoldedViewSelect(int Position) {
  tChannel* multi = Multi();
  if (!multi || Position < 0 || Position >= int(kFoldedModules.size())) return;
  tModule* own = multi->FindModule(kOwnModule, 0);
  tController* view = own ? own->FindController(0, mpFoldedView) : nullptr;
  // Without the controller the choice cannot be stored, so the list, which may already show the
  // new choice, is put back to the present set.
  if (!view) {
    SetFoldedView();
    return;
  }
  CloseOtherChannelScreens(Screen, nullptr);
  const uint8_t module = kFoldedModules[size_t(Position)];
  uint32_t bits = 1u << module;
  // The input takes its filters with it.
  if (module == mtInput) bits |= 1u << mtInputFilters;
  uint32_t set = multi->DataRec.MultiModulesOnTop;
  // The chosen module's own bit decides the direction, and its companions follow. With only EQ on,
  // choosing Input adds the input and filter bits; choosing it again removes both and leaves EQ.
  set = (set & (1u << module)) ? set & ~bits : set | bits;
  // The controller stores a float, so the set travels as its raw 32 bits. A numeric conversion
  // would change the pattern and could round away low bits of a large set.
  view->SetFromSurface(false, std::bit_cast<float>(set));
  multi->DataRec.MultiModulesOnTop = set;
  SwitchFoldedView();
}

// The key cannot stay on for a multi without members; it is reset to 0 and the list stays hidden.
void TMultiChannelForm::FoldedControlsButtonChange() {
  const bool on = MultiGroupFrame->FoldedControlsButton->Value() != 0 && Multi() && Multi()->GetMultiCount() > 0;
  if (!on) MultiGroupFrame->FoldedControlsButton->SetValue(0);
  FoldedViewButtonListFrame->SetVisible(on);
}

void TMultiChannelForm::EditMultiButtonChange() {
  auto* opener = OpenPanels().Find<IMultiSetupOpener>();
  if (!opener) return;
  // Closing comes first whichever way the key went, so turning it off just closes, and turning it
  // on replaces a panel opened from another strip.
  opener->CloseMultiSetup(nullptr);
  if (MultiGroupFrame->EditMultiButton->Value() != 0 && Channel) opener->OpenMultiSetup(*this, Channel);
}

// --- on the surface -----------------------------------------------------------------------

void TMultiChannelForm::AssignModules() {
  // With nothing folded out the strip assigns no modules. Otherwise the input strip does its full
  // assignment, and the panels of sections missing from the set are closed afterwards, so the
  // order matters.
  const uint32_t set = ModulesOnTop();
  if (set == 0) return;
  TInputChannelForm::AssignModules();
  if (!((set >> mtEQ) & 1)) CloseScreenPanel(Screen, tStripPanel::EQ);
  if (!((set >> mtDynamics) & 1)) CloseScreenPanel(Screen, tStripPanel::Dynamics);
  if (!((set >> mtAuxSend) & 1)) CloseScreenPanel(Screen, tStripPanel::AuxSends);
}

void TMultiChannelForm::AssignRows() {
  TInputChannelForm::AssignRows();
  // Applied after the base call, so the visible sections follow the multi's set whatever the input
  // strip did to them.
  SetFoldedView();
}

void TMultiChannelForm::SwitchAssignedStrip() {
  // Follows the same rule as AssignModules: a multi with nothing folded out cannot become the
  // assigned strip this way.
  if (ModulesOnTop() != 0) TInputChannelForm::SwitchAssignedStrip();
}
