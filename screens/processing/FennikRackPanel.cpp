/*
 * Runs the Fennik rack panel: a list of racks, the keys that act on the whole rack, and a channel
 * panel that is swapped to suit the type of the rack shown. View and display commands open, raise,
 * retarget or close the one panel through FennikRackForm. Every change of rack goes through
 * SetChannel, which unbinds the controls from the old rack's controllers, binds them to the new
 * one's and refreshes the keys. Key presses write to controllers, and the keys are then set again
 * from the controller's value, so they show what was accepted. Racks pair as even and odd
 * neighbours, found with index ^ 1, and the even half shows the pair. Closing must drop solos,
 * presets and faders before the channel is let go, because each is reached through it or its
 * panel.
 */
#include "screens/processing/FennikRackPanel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/SessionLoad.h"
#include "console/sessions/ConsoleOptions.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/FennikRackTypes.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/lib/Log.h"
#include "core/modules/AudioModules.h"
#include "core/modules/FennikRackModule.h"
#include "core/modules/SoloModule.h"
#include "core/modules/ModuleSupport.h"
#include "screens/processing/FennikRackAllocators.h"
#include "screens/processing/FennikRackChannelForms.h"
#include "screens/processing/FennikRackCommands.h"
#include "screens/processing/PresetsPanel.h"
#include "surface/assign/SurfaceAssign.h"
#include "screens/processing/pellark/VornePanels.h"
#include "screens/strips/StripPanels.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"

// Null while no panel is open. ViewFennikRack creates the panel, and the destructor clears this
// pointer if it still points at the form being destroyed.
TFennikRackForm* FennikRackForm = nullptr;

namespace {

constexpr uint16_t kRackViewMacroGroup = 203;
constexpr int kScreenBottom = 768;

// Gives null when there is no console, so callers test the result before they loop over racks.
tGroup* RackGroup() { return TheConsole ? tConsole::FindGroup(cgFennikRack) : nullptr; }

tFennikRackModule* ShownRackModule() {
  tChannel* c = FennikRackForm ? FennikRackForm->Channel : nullptr;
  return c ? dynamic_cast<tFennikRackModule*>(c->FindModule(mtFennikRack, 0)) : nullptr;
}

// Gives null for a null channel as well as for one without a rack module. The controller finders
// below pass that null on, so they can be called while no rack is shown.
tFennikRackModule* RackModuleOf(tChannel* c) {
  return c ? dynamic_cast<tFennikRackModule*>(c->FindModule(mtFennikRack, 0)) : nullptr;
}

tController* StereoController(tChannel* c) {
  tFennikRackModule* m = RackModuleOf(c);
  return m ? m->FindController(0, fr::StereoLink) : nullptr;
}

tController* SafeController(tChannel* c) {
  tFennikRackModule* m = RackModuleOf(c);
  return m ? m->FindController(0, fr::Safe) : nullptr;
}

tController* ListenDestController(tChannel* c) {
  auto* m = c ? dynamic_cast<tFennikRackModule*>(c->FindModule(mtFennikRack, 0)) : nullptr;
  return m ? m->FindController(0, fr::ListenDest) : nullptr;
}

tController* SourceRouteController(tChannel* c) {
  tFennikRackModule* m = RackModuleOf(c);
  return m ? m->FindController(0, fr::SourceRoute) : nullptr;
}

// The name controller of any channel: on the first of its modules that has
// one.
tController* NameController(tChannel* c) {
  // The test of c inside the loop condition makes a null channel fall through to the null result.
  for (int i = 0; c && i < c->Count(); ++i)
    if (tModule* m = c->Module(i))
      if (tController* n = m->FindController(0, fr::Name)) return n;
  return nullptr;
}

// Route bits: the feeding channel's ID above, the tap below (0 its output,
// else an insert, whose index picks insert A or B).
constexpr int kRouteChannelShift = 16;
constexpr int kInsertIndexShift = 8;
constexpr int kFirstInsertB = 16;
constexpr size_t kShortText = 31;

// A route of zero or below has no feeder. Otherwise the upper 16 bits are the channel's ID:
// 0x03051201 gives ID 0x0305, leaving 0x1201 for the tap. The cast to unsigned makes the shift a
// plain bit move.
tChannel* FeedingChannel(int32_t Route) {
  return Route > 0 ? modules::FindChannel(uint16_t(uint32_t(Route) >> kRouteChannelShift)) : nullptr;
}

// Binds or unbinds a control and a controller. The control stands in the controller's Tallys and
// the controller's address stands in the control's Tag, and the two must change together. Adding
// does not release an earlier controller, so callers unbind first. A null controller changes
// nothing, not even the Tag.
template <class Control>
void FollowController(Control* Tally, tController* c, bool Add) {
  if (!c) return;
  if (Add) {
    Tally->Tag = reinterpret_cast<intptr_t>(c);
    c->Tallys.AddObject(Tally);
    // The tally starts from this controller's value, quietly (the caller
    // shows it): a value left from the controller before would hide the
    // next change that happens to land on it.
    ui::TNotifyEvent handler = std::move(Tally->OnValueChange);
    // A moved-from handler is not guaranteed to be empty, so it is cleared explicitly before the
    // value is shown.
    Tally->OnValueChange = nullptr;
    ShowControllerValue(Tally, c, false);
    Tally->OnValueChange = std::move(handler);
  } else {
    c->Tallys.RemoveObject(Tally);
    Tally->Tag = 0;
  }
}

// A hidden tally that reports every change of what it follows: one rack's
// name (the label takes the new name first), or the safes of every rack.
template <class Base>
class tCallbackTally : public Base {
public:
  tCallbackTally(ui::TComponent* Owner, std::function<void()> Changed) : Base(Owner), changed_(std::move(Changed)) {}
  void TallyChanged() override {
    Base::TallyChanged();
    if (changed_) changed_();
  }

private:
  std::function<void()> changed_;
};

// Does nothing when no network hook is installed, so callers need not test for one.
void PassOn(uint16_t SubID, int32_t Index, int32_t Value) {
  if (NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(fennikcmd::kGroup, SubID, Index, Value, false);
}

}  // namespace

TFennikRackForm::TFennikRackForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "FennikRackForm", 0, kScreenBottom - kHeight, kWidth, kHeight) {
  SetTitle("Fennik Rack");
  ButtonListFrame = new TButtonListFrame(this);
  ButtonListFrame->Name = "ButtonListFrame";
  ButtonListFrame->SetParent(this);
  ButtonListFrame->SetBounds(kListLeft, kListTop, kListWidth,
                             TButtonListFrame::kDesignedButtons * TButtonListFrame::kButtonPitch);
  TypeNameLabel = new tKXLabel32(this);
  TypeNameLabel->Name = "TypeNameLabel";
  TypeNameLabel->SetParent(this);
  TypeNameLabel->SetBounds(kListLeft, kListTop + 154, kListWidth, 22);
  TypeNameLabel->SetAlignment(ui::TAlignment::taCenter);

  // The rack-wide keys stand under the list, the channel panel beside it.
  const int left = kListLeft;
  NewPanelCaption(this, "ListenDestLabel", "Listen Destination", left, 214, kListWidth, gfx::clWhite);
  DestructiveListenButton = NewKey(this, "DestructiveListenButton", "Destructive", left, 232, 76, 26, true);
  Solo1ListenButton = NewKey(this, "Solo1ListenButton", "Solo 1", left + 80, 232, 53, 26, true);
  Solo2ListenButton = NewKey(this, "Solo2ListenButton", "Solo 2", left + 137, 232, 53, 26, true);
  DestructiveListenButton->OnChange = [this](ui::TObject*) { DestructiveListenButtonChange(); };
  Solo1ListenButton->OnChange = [this](ui::TObject*) { SoloListenButtonChange(Solo1ListenButton); };
  Solo2ListenButton->OnChange = [this](ui::TObject*) { SoloListenButtonChange(Solo2ListenButton); };
  // This hidden key is the one bound to the listen controller, whose value runs from 0 to 3. The
  // three visible keys are only redrawn from it, since no one of them can stand for the whole
  // value.
  ListenDestTallyButton = NewKey(this, "ListenDestTallyButton", "", left, 232, 10, 10, false);
  ListenDestTallyButton->SetCurveMax(3);
  ListenDestTallyButton->SetVisible(false);
  ListenDestTallyButton->OnValueChange = [this](ui::TObject*) { ListenDestTallyButtonValueChange(); };

  MonoButton = NewKey(this, "MonoButton", "mono", left, 330, 76, 26, true);
  StereoButton = NewKey(this, "StereoButton", "stereo", left + 80, 330, 76, 26, true);
  MonoButton->OnChange = [this](ui::TObject*) { MonoButtonChange(); };
  StereoButton->OnChange = [this](ui::TObject*) { StereoButtonChange(); };
  MonoButton->OnValueChange = [this](ui::TObject*) { MonoStereoButtonValueChange(); };
  StereoButton->OnValueChange = [this](ui::TObject*) { MonoStereoButtonValueChange(); };
  MonoStereoTallyButton = NewKey(this, "MonoStereoTallyButton", "", left, 330, 10, 10, false);
  MonoStereoTallyButton->SetVisible(false);
  MonoStereoTallyButton->OnValueChange = [this](ui::TObject*) { MonoStereoTallyButtonValueChange(); };

  NewPanelCaption(this, "TouchAssignLabel", "touch assigns:", left, 272, kListWidth, gfx::clWhite);
  AssignFadersButton = NewKey(this, "AssignFadersButton", "faders", left, 290, 76, 26, true);
  AssignTouchTurnButton = NewKey(this, "AssignTouchTurnButton", "touch_turn", left + 80, 290, 90, 26, true);
  AssignFadersButton->OnChange = [this](ui::TObject*) { TouchAssignButtonChange(AssignFadersButton); };
  AssignTouchTurnButton->OnChange = [this](ui::TObject*) { TouchAssignButtonChange(AssignTouchTurnButton); };
  VorneTypeButton = NewKey(this, "VorneTypeButton", "type", left, 370, 76, 26, true);
  VorneTypeButton->OnChange = [this](ui::TObject*) { VorneTypeButtonChange(); };
  PresetsButton = NewKey(this, "PresetsButton", "presets", left + 80, 370, 76, 26, true);
  PresetsButton->OnChange = [this](ui::TObject*) { PresetsButtonChange(); };
  SafeExpButton = NewKey(this, "SafeExpButton", "   safe", left, 410, 76, 26, true);
  SafeExpButton->OnChange = [this](ui::TObject*) { SafeExpButtonChange(); };
  // This key is bound straight to the shown rack's safe controller, so it serves as its own tally.
  // The handler also recolours the list.
  SafeExpButton->OnValueChange = [this](ui::TObject*) { SafeTallyButtonValueChange(); };

  NewPanelCaption(this, "SendLabel", "fed from", left, 448, kListWidth, gfx::clWhite);
  SendChannelNumberLabel = NewPanelCaption(this, "SendChannelNumberLabel", "", left, 466, kListWidth, gfx::clWhite);
  SendChannelLabel = NewPanelCaption(this, "SendChannelLabel", "", left, 484, kListWidth, gfx::clWhite, true);
  InputRouteReadout = NewPanelCaption(this, "InputRouteReadout", "route", left, 484, 10, gfx::clWhite);
  InputRouteReadout->SetVisible(false);
  InputRouteReadout->OnValueChange = [this](ui::TObject*) { InputRouteReadoutValueChange(); };
  // One hidden key listens to the safes of all racks, so a change on a rack that is not shown
  // still recolours its list entry.
  SafeTallyButton = new tCallbackTally<tKXButton32>(this, [this] { SafeTallyButtonValueChange(); });
  SafeTallyButton->Name = "SafeTallyButton";
  SafeTallyButton->SetParent(this);
  SafeTallyButton->SetVisible(false);
  TestButton = NewKey(this, "TestButton", "TEST", left + 160, 410, 30, 26, false);
  TestButton->SetVisible(false);
  TestButton->SetEnabled(false);
  TestButton->OnChange = [this](ui::TObject*) { TestButtonChange(); };
  CloseButton->OnChange = [this](ui::TObject*) { CloseButtonChange(); };
  registered_.Open();
}

TFennikRackForm::~TFennikRackForm() {
  registered_.Close();
  // The member is emptied before the list is deleted, so nothing that runs during the deletion
  // finds a dying list through it.
  delete std::exchange(VorneTypesForm, nullptr);
  delete std::exchange(SpentTypesList_, nullptr);
  // A panel still open when the program ends goes after the console: its
  // channels and their controllers are gone already.
  if (TheConsole) {
    FollowController(SafeExpButton, SafeController(Channel), false);
    FollowController(InputRouteReadout, SourceRouteController(Channel), false);
    // This label follows the feeding channel's name, not a controller of the rack shown, so its
    // controller can only be recovered from the Tag.
    FollowController(SendChannelLabel, reinterpret_cast<tController*>(SendChannelLabel->Tag), false);
    FollowController(ListenDestTallyButton, ListenDestController(Channel), false);
    FollowController(MonoStereoTallyButton, StereoController(Channel), false);
    for (size_t i = 0; i < InputRouteTallyButtons.size(); ++i) ConnectSocketLabel(int32_t(i), false);
  }
  if (FennikRackForm == this) FennikRackForm = nullptr;
}

// Rack 3 titled "Vocal" and fed by "Stage" gives "3. Vocal - Stage". Without a feeder the last
// part is left out. The result is cut at 255 bytes.
std::string TFennikRackForm::ListCaption(const tChannel& Channel) {
  std::string caption = std::to_string(Channel.DataRec.nLogicalChannel) + ". " + Channel.Title();
  if (const tChannel* feeder = FeedingChannel(Channel.DataRec.InputRoute)) caption += " - " + feeder->Title();
  return caption.substr(0, 255);
}

void TFennikRackForm::FormCreate() {
  TTouchForm::FormCreate();
  tGroup* g = RackGroup();
  if (!g || g->Count() == 0) {
    ShowInformation("No FennikRack Processors found", 0);
    return;
  }
  // Per rack a hidden tally of its source route and one of its name keep
  // its list caption current, whoever changes them.
  for (int i = 0; i < g->Count(); ++i) {
    auto* route = NewKey(this, "InputRouteTallyButton" + std::to_string(i), "", 0, 0, 10, 10, false);
    route->SetVisible(false);
    route->SetMessageHeader(uint32_t(i));
    route->SetCurveMin(65535);
    route->OnValueChange = [this, i](ui::TObject*) { ChannelLabelValueChange(i); };
    InputRouteTallyButtons.push_back(route);
    auto* name = new tCallbackTally<tKXLabel32>(this, [this, i] { ChannelLabelValueChange(i); });
    name->Name = "NameTallyLabel" + std::to_string(i);
    name->SetParent(this);
    name->SetVisible(false);
    NameTallyLabels.push_back(name);
    // List entries count from 1 and racks from 0, so rack i is entry i + 1 throughout this class.
    if (tChannel* c = g->Channel(i)) ButtonListFrame->AddToList(ListCaption(*c), i + 1);
  }
  ButtonListFrame->SetList(-1, [this](ui::TObject* Sender) { ButtonListChange(Sender); });
  // Binding comes after the loop that fills the list, because it ends by renaming the rack's
  // entry, which must exist by then.
  for (int i = 0; i < g->Count(); ++i) ConnectSocketLabel(i, true);
  SetChannelIndex(0);
  ColourSafes();
  SwitchTouchAssignment(ConsoleOptions.FennikRackUsesTouchTurn);
}

// Binds or releases one rack's name, source and safe tallies. It may be called again for a rack
// already bound, since it releases before it binds. An index outside the group or beyond the
// tallies created is ignored, as is a rack without a name controller.
void TFennikRackForm::ConnectSocketLabel(int32_t anIndex, bool Connect) {
  tGroup* g = RackGroup();
  if (!g || anIndex < 0 || anIndex >= g->Count() || size_t(anIndex) >= InputRouteTallyButtons.size()) return;
  tChannel* c = g->Channel(anIndex);
  tController* name = NameController(c);
  if (!name) return;
  tKXLabel32* nameTally = NameTallyLabels[size_t(anIndex)];
  tKXButton32* routeTally = InputRouteTallyButtons[size_t(anIndex)];
  // Bound or not, a tally first lets go of what it followed: a rebuilt
  // rack's old controllers are gone by the time it is bound again.
  if (auto* old = reinterpret_cast<tController*>(nameTally->Tag)) FollowController(nameTally, old, false);
  if (auto* old = reinterpret_cast<tController*>(routeTally->Tag)) FollowController(routeTally, old, false);
  // Taking the shared tally off first keeps it from being listed twice on the same controller when
  // a rack is bound again.
  if (tController* safe = SafeController(c)) FollowController(SafeTallyButton, safe, false);
  if (!Connect) return;
  FollowController(nameTally, name, true);
  FollowController(routeTally, SourceRouteController(c), true);
  if (tController* safe = SafeController(c)) {
    // The one safe tally follows every rack: it must not take one rack's
    // controller as its own.
    safe->Tallys.AddObject(SafeTallyButton);
    SafeTallyButton->Tag = 0;
  }
  // The controllers were bound quietly, so the caption has to be brought up to date here.
  ChannelLabelValueChange(anIndex);
}

void TFennikRackForm::ChannelLabelValueChange(int32_t anIndex) {
  // The source tally forgets its value, so that its next change is seen
  // even when it lands on the same number.
  if (size_t(anIndex) < InputRouteTallyButtons.size()) {
    tKXButton32* routeTally = InputRouteTallyButtons[size_t(anIndex)];
    ui::TNotifyEvent handler = std::move(routeTally->OnValueChange);
    routeTally->OnValueChange = nullptr;
    // The handler is detached during this reset because it calls this very method, and the reset
    // would otherwise start it again.
    routeTally->SetValue(-1);
    routeTally->OnValueChange = std::move(handler);
  }
  // A channel ID is the group in the high byte and the index in the low byte, so index 2 looks up
  // (cgFennikRack << 8) + 2 and renames entry 3.
  const tChannel* c = modules::FindChannel(uint16_t((cgFennikRack << 8) + anIndex));
  if (c) ButtonListFrame->RenameButton(ListCaption(*c), anIndex + 1);
}

// Goes over every rack rather than the one that changed, because the shared safe tally does not
// tell which rack it was.
void TFennikRackForm::ColourSafes() {
  tGroup* g = RackGroup();
  for (int i = 0; g && i < g->Count(); ++i)
    if (const tChannel* c = g->Channel(i))
      ButtonListFrame->SetEntryFontColor(i + 1, c->DataRec.SnapshotSafe != 0 ? gfx::TColor(0x8080FF) : gfx::clWhite);
}

void TFennikRackForm::ButtonListChange(ui::TObject* Sender) {
  // The entry pressed stays lit (in a pair's two-entry selection too).
  auto* pressed = dynamic_cast<tKXButton32*>(Sender);
  if (!pressed) return;
  pressed->SetValue(1);
  // The key's header is its place among the visible keys. With a scroll position of 8, header 2
  // means rack index 10.
  const int32_t index = ButtonListFrame->ScrollPosition() + int32_t(pressed->MessageHeader());
  // The rack is sent as index + 1 because a value of 0 means close. The zero passed as Index also
  // clears a nonzero SoloedChannelOpened, so a rack chosen by hand is no longer tied to the
  // command that opened the panel.
  DisplayFennikRack(fennikcmd::kDisplay, 0, index + 1, true);
}

// Lights one entry, or both halves of a pair. Rack index 5 in a pair gives even = 4: bits 4 and 5
// are set, counted from 0, while SetList gets 5, counted from 1. Handing back SelectChangeEvent
// keeps the list's present handler.
void TFennikRackForm::SetButtonList() {
  if (!Channel) return;
  const int index = Channel->ChannelNumber();
  const bool paired = Channel->DataRec.GangMember != 0;
  ButtonListFrame->MultiSelect = paired;
  ButtonListFrame->MultiSelectSet.reset();
  if (paired) {
    const int even = index & ~1;
    ButtonListFrame->MultiSelectSet.set(size_t(even));
    ButtonListFrame->MultiSelectSet.set(size_t(even + 1));
    ButtonListFrame->SetList(even + 1, ButtonListFrame->SelectChangeEvent);
  } else {
    ButtonListFrame->SetList(index + 1, ButtonListFrame->SelectChangeEvent);
  }
}

// The only place where the shown rack changes. A null channel is allowed and leaves everything
// unbound and the channel panel deleted. The old controllers are found through Channel, so they
// must be released before it is reassigned.
void TFennikRackForm::SetChannel(tChannel* aChannel) {
  if (VorneTypesForm) VorneTypesFormCloseButtonChange();
  FollowController(SafeExpButton, SafeController(Channel), false);
  FollowController(InputRouteReadout, SourceRouteController(Channel), false);
  FollowController(SendChannelLabel, reinterpret_cast<tController*>(SendChannelLabel->Tag), false);
  FollowController(ListenDestTallyButton, ListenDestController(Channel), false);
  FollowController(MonoStereoTallyButton, StereoController(Channel), false);
  if (tFennikRackModule* m = RackModuleOf(Channel)) m->ClearBypassMemory();
  Channel = aChannel;
  FollowController(ListenDestTallyButton, ListenDestController(Channel), true);
  FollowController(MonoStereoTallyButton, StereoController(Channel), true);
  FollowController(SafeExpButton, SafeController(Channel), true);
  FollowController(InputRouteReadout, SourceRouteController(Channel), true);
  if (tFennikRackModule* m = RackModuleOf(Channel)) m->ClearBypassMemory();
  // Binding shows the controller's value without calling the change handlers, so the visible keys
  // are refreshed here by hand.
  SafeTallyButtonValueChange();
  ListenDestTallyButtonValueChange();
  MonoStereoTallyButtonValueChange();
  const tFennikRackTypeRec* type = aChannel ? FindFennikRackType(aChannel->FennikRackType()) : nullptr;
  TypeNameLabel->SetCaption(type ? std::string(type->Name) : std::string());
  // A panel of the same type only takes the new channel; a new panel takes
  // over the old one's row on the faders.
  const int oldType = ChannelForm ? (dynamic_cast<TFennikRackC6ChannelForm*>(ChannelForm) ? 0 : 1) : -1;
  const int newType = aChannel ? aChannel->FennikRackType() : -1;
  int32_t row = -1;
  if (ChannelForm && oldType != newType) {
    // The row is remembered only if the old panel held the faders. Otherwise it stays -1 and the
    // new panel does not take them.
    if (ChannelForm->FadersAssigned) {
      ChannelForm->AssignFaders(false);
      row = ChannelForm->AssignedRow;
    } else {
      ChannelForm->ClearTouchTurn();
    }
    ChannelForm->SetChannel(nullptr);
    delete ChannelForm;
    ChannelForm = nullptr;
  }
  // Only types 0 and 1 have a channel panel. For another type ChannelForm stays null, which is why
  // the other methods test it before use.
  if (aChannel && !ChannelForm && (newType == 0 || newType == 1)) {
    if (newType == 0)
      ChannelForm = new TFennikRackC6ChannelForm(this);
    else
      ChannelForm = new TFennikRackF6ChannelForm(this);
    ChannelForm->SetParent(this);
    ChannelForm->SetBounds(kListLeft + kListWidth + 2, kListTop, TFennikRackChannelForm::kWidth,
                           TFennikRackChannelForm::kHeight);
    ChannelForm->SetVisible(true);
    ChannelForm->fOnBandSoloActivated = [this] { BandSoloActivated(); };
  }
  if (ChannelForm) ChannelForm->SetChannel(aChannel);
  // Runs after the channel panel has its channel, because it also sets that panel's stereo mode
  // and the list selection.
  SetSendingChannel();
  // The faders are assigned last, once the new panel has its channel. When the rack is closed,
  // aChannel is null and they stay released.
  if (ChannelForm && aChannel && row >= 0) {
    ChannelForm->AssignedRow = row;
    ChannelForm->AssignFaders(true);
  }
  Invalidate();
}

// An index outside the group leaves the present rack in place. The odd half of a pair is replaced
// by the even one, so index 5 shows rack 4.
void TFennikRackForm::SetChannelIndex(int32_t anIndex) {
  tGroup* g = RackGroup();
  if (!g || anIndex < 0 || anIndex >= g->Count()) return;
  tChannel* c = g->Channel(anIndex);
  if (c && c->DataRec.GangMember != 0 && (anIndex & 1) != 0) c = g->Channel(anIndex - 1);
  SetChannel(c);
}

// Reads NextValue, the value last asked for, and rounds it, so 0.5 already counts as stereo. A
// rack without the controller shows mono.
void TFennikRackForm::MonoStereoTallyButtonValueChange() {
  tController* c = StereoController(Channel);
  const bool stereo = c && std::lround(c->NextValue) != 0;
  MonoButton->SetValue(stereo ? 0 : 1);
  StereoButton->SetValue(stereo ? 1 : 0);
}

void TFennikRackForm::MonoButtonChange() {
  // The key has already toggled when this runs, so 0 means the lit key was pressed. It is lit
  // again and nothing is switched: one of the two modes stays chosen.
  if (MonoButton->Value() == 0) {
    MonoButton->SetValue(1);
    return;
  }
  SwitchMonoStereo(1);
}

void TFennikRackForm::StereoButtonChange() {
  if (StereoButton->Value() == 0) {
    StereoButton->SetValue(1);
    return;
  }
  SwitchMonoStereo(2);
}

// Mode 2 is stereo and anything else is mono. Stereo needs a neighbour of the same type and two
// adjacent engine channels. If either is lacking, the keys are put back from the controller and no
// link is written.
void TFennikRackForm::SwitchMonoStereo(int stMode) {
  tGroup* g = RackGroup();
  if (!Channel || !g) return;
  const bool stereo = stMode == 2;
  const int index = Channel->ChannelNumber();
  // Flipping the lowest bit finds the neighbour from either side: 4 gives 5 and 5 gives 4. The
  // last rack of an odd-sized group has none.
  tChannel* partner = (index ^ 1) < g->Count() ? g->Channel(index ^ 1) : nullptr;
  if (stereo && partner) {
    if (partner->FennikRackType() != Channel->FennikRackType()) {
      const int low = std::min(index, index ^ 1) + 1;
      ShowInformation("Stereo not available\r\nStereo pairs can only be between identical FennikRack types.\r\nSlots " +
                          std::to_string(low) + " and " + std::to_string(low + 1) + " are not the same type",
                      0);
      MonoStereoTallyButtonValueChange();
      return;
    }
    tChannel* even = (index & 1) ? partner : Channel;
    tChannel* odd = (index & 1) ? Channel : partner;
    // The even rack must sit on an even engine channel and the odd rack on the next one: 6 and 7
    // make a pair, 7 and 8 do not. The channels are read afresh at each call, so the second test
    // sees what the type change brought about.
    auto paired = [&] {
      return even->nAudioChannel >= 0 && even->nAudioChannel % 2 == 0 && odd->nAudioChannel == even->nAudioChannel + 1;
    };
    const int type = Channel->FennikRackType();
    if (!paired() && FennikRackAllocator().ObtainEngineChannels(even, true, type) >= 0) {
      // Both halves are given their present type again with the stereo flag added, which has them
      // placed anew as a pair.
      ChangeFennikRackType(nullptr, fennikcmd::kChangeType, even->ChannelNumber(), type + fennikcmd::kStereo, true);
      ChangeFennikRackType(nullptr, fennikcmd::kChangeType, odd->ChannelNumber(), type + fennikcmd::kStereo, true);
    }
    if (!paired()) {
      ShowInformation("Stereo not available\r\nInsufficient adjacent engine processing for a stereo pair", 0);
      MonoStereoTallyButtonValueChange();
      return;
    }
    // An odd rack hands its settings to the even half, which shows the pair.
    if (index & 1) {
      // The settings are copied while Channel is still the odd rack. The next call makes the even
      // one current.
      if (tFennikRackModule* m = RackModuleOf(Channel)) m->CopyControllers(even);
      SetChannelIndex(even->ChannelNumber());
    }
  }
  if (tFennikRackModule* m = RackModuleOf(Channel)) m->DeactivateSolos();
  // Fetched only now because Channel may have moved to the even half above.
  tController* link = StereoController(Channel);
  if (!link) return;
  const float wanted = stereo ? 1.0f : 0.0f;
  if (ChannelForm)
    ChannelForm->UpdateController(link, wanted);
  else
    link->SetFromSurface(false, wanted);
  // If the controller did not take the value, the keys return to what it really holds.
  if (link->NextValue != wanted) MonoStereoTallyButtonValueChange();
  const int shown = Channel->ChannelNumber();
  // The other half gets the value the first one ended up with, not the one asked for, so the two
  // links agree even after a refusal.
  if (tController* other = (shown ^ 1) < g->Count() ? StereoController(g->Channel(shown ^ 1)) : nullptr)
    other->SetFromSurface(false, link->NextValue);
}

// Zero is the destructive listen. Above that the value is a pair of bits: 1 lights Solo 1, 2
// lights Solo 2 and 3 lights both. Without a controller the value is -1 and no key is lit.
void TFennikRackForm::ListenDestTallyButtonValueChange() {
  tController* c = ListenDestController(Channel);
  const int v = c ? int(std::lround(c->NextValue)) : -1;
  DestructiveListenButton->SetValue(v == 0 ? 1 : 0);
  Solo1ListenButton->SetValue(v > 0 && (v & 1) ? 1 : 0);
  Solo2ListenButton->SetValue(v > 0 && (v & 2) ? 1 : 0);
}

void TFennikRackForm::SoloListenButtonChange(tKXButton32* Sender) {
  if (DestructiveConfirmForm) DestructiveConfirmForm->FormClose();
  int32_t v = Solo1ListenButton->Value() + 2 * Solo2ListenButton->Value();
  // One solo bus has to stay chosen, since 0 would mean the destructive listen, which needs a
  // confirmation. With only Solo 1 lit, pressing it gives 0, so it is lit again and the value is
  // 1.
  if (v == 0) {
    Sender->SetValue(1);
    v = Solo1ListenButton->Value() + 2 * Solo2ListenButton->Value();
  }
  SetListenDestination(v);
}

void TFennikRackForm::DestructiveListenButtonChange() {
  tController* c = ListenDestController(Channel);
  if (c && std::lround(c->NextValue) == 0) {
    // Left only by choosing a solo bus.
    DestructiveListenButton->SetValue(1);
    return;
  }
  // A second press while the question is open withdraws it and changes nothing.
  if (DestructiveConfirmForm) {
    DestructiveConfirmForm->FormClose();
  } else {
    DestructiveConfirmForm = ConfirmBox(
        DestructiveListenButton, ScreenArea(DestructiveListenButton),
        "This will affect the audio feeding your main outputs\r\nwhen you use the Listen buttons. Continue?",
        [this](tConfirmForm*, bool yes) { DestructiveListenConfirm(yes); }, 0);
    if (DestructiveConfirmForm) DestructiveConfirmForm->SetVarPointer(&DestructiveConfirmForm);
  }
  // Lit only once the value comes back.
  DestructiveListenButton->SetValue(0);
}

void TFennikRackForm::DestructiveListenConfirm(bool Confirmed) {
  if (Confirmed) SetListenDestination(0);
}

// The listen destination is one choice for all racks, so it is written to each of them. The
// refresh at the end also corrects the keys when the shown rack's value did not change.
void TFennikRackForm::SetListenDestination(int32_t v) {
  if (tGroup* g = RackGroup())
    for (int i = 0; i < g->Count(); ++i)
      if (tController* c = ListenDestController(g->Channel(i))) c->SetFromSurface(false, float(v));
  ListenDestTallyButtonValueChange();
}

void TFennikRackForm::TouchAssignButtonChange(tKXButton32* Sender) {
  if (Sender->Value() == 0) {
    Sender->SetValue(1);
    return;
  }
  SwitchTouchAssignment(Sender == AssignTouchTurnButton);
}

// Releases the present assignment, whether faders or touch-turn, and assigns nothing new itself.
// When faders were held, the centre surface's bank is refreshed so that they return to it.
void TFennikRackForm::SwitchTouchAssignment(bool UsingTouchTurn) {
  ConsoleOptions.FennikRackUsesTouchTurn = UsingTouchTurn;
  if (ChannelForm && ChannelForm->FadersAssigned) {
    ChannelForm->AssignFaders(false);
    if (tSurfaceForm* bay = SurfaceFormOf(kCentreSurface)) bay->RefreshBank();
  } else if (ChannelForm) {
    ChannelForm->ClearTouchTurn();
    ChannelForm->HighlightAssignment(false);
  }
  AssignFadersButton->SetValue(UsingTouchTurn ? 0 : 1);
  AssignTouchTurnButton->SetValue(UsingTouchTurn ? 1 : 0);
}

void TFennikRackForm::CloseButtonChange() {
  BringToFront();
  // Goes through the view function rather than straight to StartClosing, so that the closing is
  // passed on to the network too.
  ViewFennikRack(0, 0, true);
}

// The order matters. Solos are dropped while Channel still leads to the module, and the presets
// are closed while the channel panel still tells which screen they are on. SetChannel(nullptr)
// then deletes that panel.
void TFennikRackForm::StartClosing() {
  registered_.Close();
  if (tFennikRackModule* m = RackModuleOf(Channel)) m->DeactivateSolos();
  for (size_t i = 0; i < InputRouteTallyButtons.size(); ++i) ConnectSocketLabel(int32_t(i), false);
  Hide();
  ClosePresetsOfRacks();
  // Kept in a local because the channel panel is gone when the answer is needed again below. After
  // FormClose this method uses no member of the form.
  const bool assigned = ChannelForm && ChannelForm->FadersAssigned;
  if (assigned)
    ChannelForm->AssignFaders(false);
  else if (ChannelForm)
    ChannelForm->ClearTouchTurn();
  SetChannel(nullptr);
  FormClose();
  if (assigned)
    if (tSurfaceForm* bay = SurfaceFormOf(kCentreSurface)) bay->RefreshBank();
  // The centre screen would stay with a plug-in rack window that holds it;
  // no such window exists on this console, so it always goes back.
  TakeCentreScreenForPanel(false);
}

bool TFennikRackForm::FadersAssigned() const { return ChannelForm && ChannelForm->FadersAssigned; }

void TFennikRackForm::ReleaseFaders() {
  if (ChannelForm) ChannelForm->AssignFaders(false);
}

bool FennikRackFadersAssigned() { return FennikRackForm && FennikRackForm->FadersAssigned(); }
void TFennikRackForm::SetSendingChannel() {
  // The label may still follow the previous feeder's name. Without a new feeder it stays unbound,
  // with its caption empty.
  FollowController(SendChannelLabel, reinterpret_cast<tController*>(SendChannelLabel->Tag), false);
  tController* route = SourceRouteController(Channel);
  const int32_t value = route ? modsupport::RouteOf(route->OutputValue) : 0;
  tChannel* feeder = FeedingChannel(value);
  if (!feeder) {
    SendChannelNumberLabel->SetCaption("");
    SendChannelLabel->SetCaption("");
  } else {
    std::string number = ChannelShortName(uint8_t(feeder->ID() >> 8)) + " " +
                         std::to_string(feeder->DataRec.nLogicalChannel) + " ";
    number = number.substr(0, kShortText);
    // The low byte tells whether the tap is an insert and the next byte which one. For 0x03051201
    // the kind is 1 and the insert 0x12, or 18; that is not below 16, so the text ends in "ins B".
    // A kind of 0 gives "out".
    const int kind = value & 0xFF, insert = (value >> kInsertIndexShift) & 0xFF;
    number += kind != 0 ? std::string("ins ") + (insert < kFirstInsertB ? "A" : "B") : std::string("out");
    SendChannelNumberLabel->SetCaption(number.substr(0, kShortText));
    SendChannelLabel->SetCaption(feeder->Title());
    // Once bound, the label follows a renaming of the feeder by itself.
    FollowController(SendChannelLabel, NameController(feeder), true);
  }
  if (ChannelForm) ChannelForm->SetStereoMode();
  SetButtonList();
}

void TFennikRackForm::InputRouteReadoutValueChange() {
  // If the rack shown has become the odd half of a pair, the panel moves to the even half. That
  // path ends in SetSendingChannel as well, so both branches refresh the feeder.
  if (Channel && Channel->DataRec.GangMember != 0 && (Channel->ID() & 1) != 0)
    SetChannelIndex(Channel->ChannelNumber() - 1);
  else
    SetSendingChannel();
}

void TFennikRackForm::VorneTypeButtonChange() {
  if (VorneTypeButton->Value() != 0 && !VorneTypesForm)
    DisplayVorneTypesForm();
  else
    VorneTypesFormCloseButtonChange();
}

void TFennikRackForm::DisplayVorneTypesForm() {
  // Frees a list that was closed earlier and only hidden at that time.
  delete SpentTypesList_;
  SpentTypesList_ = nullptr;
  auto* list = new TVorneTypesForm(this);
  VorneTypesForm = list;
  list->SetVorneModuleType(mtFennikRack);
  list->OnTypeSelected = [this] { VorneTypeChange(); };
  list->CloseButton->OnChange = [this](ui::TObject*) { VorneTypesFormCloseButtonChange(); };
  if (Channel) {
    list->SetTypeSelected(Channel->FennikRackType());
    // A type this rack has no engine channel for cannot be chosen.
    const bool stereo = Channel->DataRec.GangMember != 0;
    for (int i = 0; i < list->RecordCount(); ++i) {
      const int type = list->Record(i)->Type;
      // The rack's present type is left out of the test, since it already has its engine channel.
      // A negative answer from the allocator disables the entry.
      if (type != Channel->FennikRackType() && size_t(i) < list->DisabledSet.size())
        list->DisabledSet[size_t(i)] = FennikRackAllocator().ObtainEngineChannels(Channel, stereo, type) < 0;
    }
  }
  list->SetLeft(Width() - list->Width() - 2);
  list->SetTop(kListTop);
  list->SetParent(this);
  list->Show();
  list->BringToFront();
  VorneTypeButton->SetValue(1);
}

void TFennikRackForm::VorneTypesFormCloseButtonChange() {
  // The list's own key may be what is running: it goes at once from view
  // and from the panel, and is freed once the key's handling is over.
  if (TVorneTypesForm* list = VorneTypesForm) {
    // The member is emptied first, so the list counts as closed from here on. At most one closed
    // list waits to be freed, because the one before it is deleted now.
    VorneTypesForm = nullptr;
    list->Hide();
    delete SpentTypesList_;
    SpentTypesList_ = list;
  }
  VorneTypeButton->SetValue(0);
}

void TFennikRackForm::VorneTypeChange() {
  if (!VorneTypesForm || !Channel) return;
  tChannel* channel = Channel;
  // The choice must be read before the list is closed, since closing empties VorneTypesForm. The
  // stereo flag is added to the type so that the sum can be compared with the stored subtype,
  // where an equal value means there is nothing to change.
  const int32_t value = VorneTypesForm->TypeSelected() + (StereoButton->Value() != 0 ? fennikcmd::kStereo : 0);
  VorneTypesFormCloseButtonChange();
  if (value == channel->DataRec.ModuleSubType) return;
  const int index = channel->ChannelNumber();
  ChangeFennikRackType(nullptr, fennikcmd::kChangeType, index, value, true);
  // Both halves of a pair must have the same type, so the neighbour is changed too: index 4 also
  // changes 5.
  if (value & fennikcmd::kStereo) ChangeFennikRackType(nullptr, fennikcmd::kChangeType, index ^ 1, value, true);
}

void TFennikRackForm::PresetsButtonChange() {
  // The presets panel's own slot knows whether it is open: a press opens
  // or closes it, and the key lights only while it opens.
  if (ChannelForm && Channel && StripPanelFactories.DisplayPresetsForm)
    StripPanelFactories.DisplayPresetsForm(*ChannelForm, mtFennikRack, Top() + Height());
  PresetsButton->SetValue(0);
}

void TFennikRackForm::SafeExpButtonChange() {
  tController* c = SafeController(Channel);
  if (!c) return;
  const float wanted = SafeExpButton->Value() != 0 ? 1.0f : 0.0f;
  if (ChannelForm)
    ChannelForm->UpdateController(c, wanted);
  else
    c->SetFromSurface(false, wanted);
  // Sets the key from the controller again, so a change that was not taken puts it back.
  SafeTallyButtonValueChange();
}

// Runs for a change on any rack. The key shows the rack on the panel, while the list colours cover
// them all.
void TFennikRackForm::SafeTallyButtonValueChange() {
  tController* c = SafeController(Channel);
  SafeExpButton->SetValue(c && std::lround(c->NextValue) != 0 ? 1 : 0);
  ColourSafes();
}

// A nonzero SoloedChannelOpened ties the panel to the command that opened it. Soloing a band on a
// listen bus in single mode clears it. If it was 7, a later close command with index 7 no longer
// matches and the panel stays open.
void TFennikRackForm::BandSoloActivated() {
  if (SoloedChannelOpened == 0) return;
  auto single = [](size_t Bus) {
    tSoloModule* solo = SoloModules[Bus];
    return solo && solo->SoloSingleControl && std::lround(solo->SoloSingleControl->OutputValue) != 0;
  };
  if ((Solo1ListenButton->Value() != 0 && single(0)) || (Solo2ListenButton->Value() != 0 && single(1)))
    SoloedChannelOpened = 0;
}

// Writes each rack's logical number and engine channel, which shows how the pairs are placed.
// Without a MessageProc it does nothing.
void TFennikRackForm::TestButtonChange() {
  if (!MessageProc) return;
  MessageProc("Audio Channels");
  MessageProc("----- --------");
  if (tGroup* g = RackGroup())
    for (int i = 0; i < g->Count(); ++i)
      if (const tChannel* c = g->Channel(i))
        MessageProc(std::to_string(c->DataRec.nLogicalChannel) + " " + std::to_string(c->nAudioChannel));
}

// Serves both keys, so a change of mode drops the rack's solos whether it came from a press or
// from the controller.
void TFennikRackForm::MonoStereoButtonValueChange() {
  if (tFennikRackModule* m = RackModuleOf(Channel)) m->DeactivateSolos();
}

// While the panel is being moved, the racks' presets panel is raised with it before the base class
// handles the touch.
void TFennikRackForm::TouchForm(int touchState, int x, int y) {
  if (TouchMoving)
    if (TPresetsForm* presets = RackPresetsForm()) presets->BringToFront();
  TTouchForm::TouchForm(touchState, x, y);
}

// Finds the presets panel on the channel panel's screen, and returns it only if its channel is a
// rack, judged by the group in the ID's high byte. Without a channel panel there is no screen to
// look at and the result is null.
TPresetsForm* TFennikRackForm::RackPresetsForm() const {
  const int screen = ChannelForm ? ChannelForm->Screen : -1;
  if (screen < 0 || screen >= int(PresetsForms.size())) return nullptr;
  TPresetsForm* presets = PresetsForms[size_t(screen)];
  return presets && presets->Channel && (presets->Channel->ID() >> 8) == cgFennikRack ? presets : nullptr;
}

void TFennikRackForm::ClosePresetsOfRacks() {
  if (TPresetsForm* presets = RackPresetsForm()) {
    // The slot is emptied before the form closes, so nothing that runs during the closing finds it
    // there.
    PresetsForms[size_t(ChannelForm->Screen)] = nullptr;
    presets->FormClose();
  }
}

// Value 1 opens, 0 closes, and 2 closes a panel that is on top or raises one that is not. A
// negative value toggles. Opening an open panel or closing a closed one does nothing.
void ViewFennikRack(int32_t Index, int32_t Value, bool ToNetwork) {
  // The toggle is settled here, so the network gets the outcome: -1 with the panel closed is
  // passed on as 1, and a receiver does not toggle by its own state.
  if (Value < 0) Value = FennikRackForm ? 0 : 1;
  if (Value == 1) {
    if (!FennikRackForm && ScreenForms[0]) {
      FennikRackForm = new TFennikRackForm(ScreenForms[0]);
      FennikRackForm->SetVarPointer(&FennikRackForm);
      FennikRackForm->FormCreate();
      FennikRackForm->Show();
    }
  } else if (Value == 2) {
    if (FennikRackForm) {
      if (FennikRackForm->IsOnTop())
        FennikRackForm->StartClosing();
      else
        FennikRackForm->BringToFront();
    }
  } else if (Value == 0 && FennikRackForm) {
    FennikRackForm->StartClosing();
  }
  if (ToNetwork) PassOn(fennikcmd::kView, Index, Value);
  RefreshMenuRequired = true;
}

// A nonzero Value is the rack's number counted from 1, and 0 asks to close. Index names the opener
// and is remembered: index 7 with value 3 opens the panel on rack index 2, and index 7 with value
// 0 closes it again. A close with another index is ignored.
void DisplayFennikRack(uint16_t SubID, int32_t Index, int32_t Value, bool ToNetwork) {
  if (Value != 0) {
    if (FennikRackForm) {
      // The solos belong to the rack shown until now, so they are dropped before the channel
      // changes.
      if (tFennikRackModule* m = ShownRackModule()) m->DeactivateSolos();
      // An open panel takes a new opener only if it already has one. At 0 it stays at 0, so the
      // release of a later opener with a nonzero index does not close it.
      if (FennikRackForm->SoloedChannelOpened != 0) FennikRackForm->SoloedChannelOpened = uint16_t(Index);
    } else {
      // Opened without telling the network, because the display command itself is passed on below
      // and does the opening at the other end.
      ViewFennikRack(Index, 1, false);
      // The view function creates no panel when the first screen form is missing, so the pointer
      // is tested again.
      if (!FennikRackForm) return;
      FennikRackForm->SoloedChannelOpened = uint16_t(Index);
    }
    FennikRackForm->SetChannelIndex(Value - 1);
    // The rack is worked on the master screen: the centre bay hands its
    // screen over while the panel shows.
    TakeCentreScreenForPanel(true);
    FennikRackForm->BringToFront();
    if (TPresetsForm* presets = FennikRackForm->RackPresetsForm()) presets->BringToFront();
    if (ToNetwork) PassOn(SubID, Index, Value);
    return;
  }
  if (FennikRackForm && Index == FennikRackForm->SoloedChannelOpened) {
    FennikRackForm->BringToFront();
    // Closing gives the centre screen back to its bay.
    ViewFennikRack(Index, 0, true);
  }
}

// Connects the two command numbers to the functions above, which take the integer part of the
// command's value. The command list must exist before anything is added to it, so it is ensured
// first.
void RegisterFennikRackPanelCommands() {
  EnsureCommandList();
  CommandList->CreateItem(fennikcmd::kGroup, fennikcmd::kView, "View Fennik Rack", kRackViewMacroGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            ViewFennikRack(Index, v.Int, ToNetwork);
                          },
                          0, 1);
  CommandList->CreateItem(fennikcmd::kGroup, fennikcmd::kDisplay, "Display Fennik Rack", 0,
                          [](tCommandList*, uint16_t SubID, int32_t Index, const tCommandValue& v, bool ToNetwork) {
                            DisplayFennikRack(SubID, Index, v.Int, ToNetwork);
                          },
                          0, 12);
  // The menu's "Fennik Rack" key lights while the panel is open.
  TMasterForm::RegisterPanelState(fennikcmd::kGroup, [] { return FennikRackForm != nullptr; });
}
