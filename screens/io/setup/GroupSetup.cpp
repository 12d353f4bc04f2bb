/*
 * Shows which input and group-output channels feed a group and routes inputs to it, or off it, in
 * bulk. A watcher in the tally list of the routes moves a hidden key off rest; the next timer tick
 * sees that, rebuilds the list and rests the key again, so a burst of changes costs one rebuild. A
 * change of channel leaves the old group's routes before the base panel takes the new group, then
 * fills the list and joins the new routes. "Join all" and a confirmed "clear all" both end in
 * ConnectAllInputs.
 */
#include "screens/io/setup/GroupSetup.h"

#include "console/ConfirmForms.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "ui/kit/ChannelListFrame.h"
#include "screens/io/setup/SetupSupport.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr uint8_t kGroupSend = 3, kGroupFader = 12, kGroupTrim = 11;
constexpr uint8_t pGroupRoute = 9, pJoin = 221;
// The tally's resting value: any route change moves it off.
constexpr int kTallyRest = 2;
// Counted in list timer ticks, so the pause lasts about 4 s at 400 ms a tick.
constexpr int kPauseTicks = 10;

tController* GroupRoute(tChannel* Ch, uint8_t Band) {
  tControlID id(pGroupRoute, kGroupSend, Band, 0, 0);
  id.SetIDhi(Ch->ChannelID());
  return Ch->FindController(id);
}

// Missing groups and empty slots are skipped. Joining, leaving and listing share this walk, so
// they cover the same channels.
template <class F>
void ForRoutingChannels(F&& Each) {
  for (uint8_t type : {uint8_t(cgInputs1), uint8_t(cgGroupOutputs)})
    if (tGroup* g = tConsole::FindGroup(type))
      for (int i = 0; i < g->Count(); ++i)
        if (tChannel* ch = g->Channel(i)) Each(ch);
}

}  // namespace

TGroupSetupForm::TGroupSetupForm(ui::TComponent* Owner) : TBussChannelSetupForm(Owner) {
  Name = "GroupSetupForm";
  // What is added here hangs below the base panel's bottom edge and moves with its height.
  const int y = Height();
  JoinButton = Key("JoinButton", "select", 2, y, 51, StripHeader(pJoin, kGroupTrim));
  ExternalSafeButton = Key("ExternalSafeButton", "ext", 56, y, 51, StripHeader(pExternalSafe, kGroupFader));
  ConnectAllButton = Key("ConnectAllButton", "join all", 2, y + 20, 78);
  ClearAllButton = Key("ClearAllButton", "clear all", 82, y + 20, 79);
  ConnectAllButton->OnChange = [this](ui::TObject*) { ConnectAllButtonChange(); };
  ClearAllButton->OnChange = [this](ui::TObject*) { ClearAllButtonChange(); };
  InputsTallyButton = Key("InputsTallyButton", "", 0, 0, 1);
  InputsTallyButton->SetVisible(false);
  InputsTallyButton->SetCurveMax(255);
  InputsTallyButton->OnChange = nullptr;
  InputsTallyButton->SetValue(kTallyRest);
  routeWatch_.Tally = InputsTallyButton;
  ChannelListFrame = new TChannelListFrame(this);
  ChannelListFrame->SetParent(this);
  ChannelListFrame->SetBounds(2, y + 42, 159, 8 * TChannelListFrame::kRowHeight);
  ChannelListFrame->Resized();
  SetHeight(y + 42 + 8 * TChannelListFrame::kRowHeight + 4);
  listTimer_ = std::make_unique<sys::TTimer>();
  listTimer_->SetInterval(kListRefreshMs);
  listTimer_->SetOnTimer([this] { ListRefreshTimerEvent(); });
  listTimer_->SetEnabled(true);
  AssignMouseHandlerAndVisualProperties(this);
}

TGroupSetupForm::~TGroupSetupForm() {
  Closing = true;
  FormClose();
}

void TGroupSetupForm::FormClose() {
  if (closed_) return;
  // The timer stops first, so no tick refills the list of a closing panel. The watcher is a member
  // of this panel and must be out of the tally lists before the panel goes.
  listTimer_->SetEnabled(false);
  SetBussRouteTallies(false);
  if (ConfirmForm) {
    // The box's callback holds this panel, so it is unhooked before the box closes and cannot call
    // back.
    ConfirmForm->ConfirmEvent = nullptr;
    ConfirmForm->FormClose();
    ConfirmForm = nullptr;
  }
  TBussChannelSetupForm::FormClose();
}

void TGroupSetupForm::tRouteWatch::TallyChanged() {
  // 0 only has to differ from the resting 2. More changes before the next tick leave it at 0.
  if (Tally) Tally->SetValue(0);
}

uint8_t TGroupSetupForm::GroupBand() const { return Channel ? uint8_t(Channel->ChannelID() & 0xFF) : 0; }

uint32_t TGroupSetupForm::ListRefreshInterval() const { return listTimer_->Interval(); }

void TGroupSetupForm::SetChannel(tConsoleList* aChannel) {
  SetBussRouteTallies(false);
  ClearChannelList();
  if (ConfirmForm) {
    ConfirmForm->ConfirmEvent = nullptr;
    ConfirmForm->FormClose();
    ConfirmForm = nullptr;
  }
  TBussChannelSetupForm::SetChannel(aChannel);
  if (!aChannel) return;
  FillChannelList();
  SetBussRouteTallies(true);
  SendSafeButton->SetVisible(true);
  PlaceSafeButtons();
}

void TGroupSetupForm::SetBussRouteTallies(bool Connect) {
  // Leaving uses the group that was joined, not Channel, which may be another one by then.
  tConsoleList* group = Connect ? Channel : tallied_;
  if (!group || !TheConsole) return;
  const uint8_t band = uint8_t(group->ChannelID() & 0xFF);
  ForRoutingChannels([&](tChannel* ch) {
    if (tController* c = GroupRoute(ch, band)) {
      if (Connect)
        c->Tallys.AddObject(&routeWatch_);
      else
        c->Tallys.RemoveObject(&routeWatch_);
    }
  });
  tallied_ = Connect ? Channel : nullptr;
  InputsTallyButton->SetValue(kTallyRest);
}

void TGroupSetupForm::ClearChannelList() { ChannelListFrame->Clear(); }

void TGroupSetupForm::FillChannelList() {
  ChannelListFrame->Clear();
  if (!Channel) return;
  const uint8_t band = GroupBand();
  ForRoutingChannels([&](tChannel* ch) {
    if (ch->DataRec.BussRoutes.test(band)) ChannelListFrame->AddChannel(ch, false);
  });
  ChannelListFrame->BuildVisibleList();
}

void TGroupSetupForm::ListRefreshTimerEvent() {
  if (InputsTallyButton->Value() != kTallyRest) {
    // The list is filled before the tally returns to rest; a second change after that marks the
    // next tick.
    FillChannelList();
    InputsTallyButton->SetValue(kTallyRest);
  }
  // Ends the single longer wait that "join all" asked for; later ticks come at 400 ms again.
  listTimer_->SetInterval(kListRefreshMs);
  if (AutoScrollCount > 0 && --AutoScrollCount == 0) ChannelListFrame->AutoScrollActive = true;
}

// Walks cgInputs1 only, so listed group outputs keep their routes. An input is passed over when
// its fader is touched, when it has no route controller or when its security check refuses this
// screen.
void TGroupSetupForm::ConnectAllInputs(bool Connect) {
  if (Connect) listTimer_->SetInterval(kJoinRefreshMs);
  AutoScrollCount = kPauseTicks;
  ChannelListFrame->AutoScrollActive = false;
  const bool option = ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen);
  if (tGroup* inputs = tConsole::FindGroup(cgInputs1))
    for (int i = 0; i < inputs->Count(); ++i) {
      tChannel* ch = inputs->Channel(i);
      if (!ch) continue;
      tControlID fid(pFaderLevel, kGroupFader, 0, 0, 0);
      fid.SetIDhi(ch->ChannelID());
      tController* fader = ch->FindController(fid);
      if (fader && fader->Touched()) continue;
      tController* route = GroupRoute(ch, GroupBand());
      if (route && route->SecurityCheck(Screen)) route->SetFromSurfaceNow(option, Connect ? 1.0f : 0.0f);
    }
}

void TGroupSetupForm::ConnectAllButtonChange() {
  if (SetupLit(ConnectAllButton) && CheckLiveSecurity(ConnectAllButton, 0, Screen)) ConnectAllInputs(true);
  // The key acts as a momentary one: dark again whether the join ran or was refused.
  ConnectAllButton->SetValue(0);
}

std::string TGroupSetupForm::ClearAllText() const {
  auto* ch = dynamic_cast<const tChannel*>(Channel);
  std::string text = "Clear all input channels feeding \r\n";
  if (ch && !ch->Title().empty())
    text += ch->Title() + "?\r\n(Group feeds and touched faders will not be cleared)";
  else
    text += "bus group " + std::to_string(ch ? ch->DataRec.nLogicalChannel : 0) + "?";
  return text;
}

void TGroupSetupForm::ClearAllButtonChange() {
  // With nothing listed there is nothing to ask about, so the key just goes dark.
  if (ChannelListFrame->ListedChannels.empty() || !CheckLiveSecurity(ClearAllButton, 0, Screen)) {
    ClearAllButton->SetValue(0);
    return;
  }
  // A second press while the question is open withdraws it and clears nothing.
  if (ConfirmForm) {
    ConfirmForm->ConfirmEvent = nullptr;
    ConfirmForm->FormClose();
    ConfirmForm = nullptr;
    ClearAllButton->SetValue(0);
    return;
  }
  const ui::TPoint at = ClearAllButton->FormOrigin();
  ConfirmForm = ConfirmBox(this, gfx::TRect{at.X, at.Y, at.X + 300, at.Y + 120}, ClearAllText(),
                           [this](tConfirmForm*, bool Confirmed) {
                             // Forgotten before the answer is handled, so later code does not
                             // close a box that has already answered.
                             ConfirmForm = nullptr;
                             BussClearConfirm(Confirmed);
                           },
                           0);
}

void TGroupSetupForm::BussClearConfirm(bool Confirmed) {
  ClearAllButton->SetValue(0);
  if (Confirmed) ConnectAllInputs(false);
}
