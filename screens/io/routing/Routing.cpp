/*
 * Runs a panel of three columns: ports, the socket groups of the chosen port, and the signals of
 * the chosen group. A signal press is checked for clashes and then written to the edited route
 * controller, as a positive route to connect or a negative one to remove. A ripple repeats the
 * route on the following channels from a queue of steps, worked off at once or, with a mirrored
 * network, one at a time from the tick. SetRouteController has to run before a panel can edit.
 * Open panels share one list and one send+return default.
 */
#include "screens/io/routing/Routing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/modules/MonitorSources.h"
#include "core/modules/SocketModules.h"
#include "network/ConsoleNetwork.h"
#include "platform/sys/Sys.h"
#include "screens/io/model/RouteValues.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

// Set by a panel's send+return button and copied by the constructor into a new panel; a panel that
// is already open keeps its own setting.
bool RouteSendAndReturnDefault = false;

namespace {

// Plain pointers, not owned. A panel enters in its constructor and leaves in Close or in the
// destructor, whichever comes first; the later erase then finds nothing to remove.
std::vector<TRoutingForm*> OpenForms;

constexpr int kPanelWidth = TRoutingForm::kWidth, kPanelHeight = TRoutingForm::kHeight;
constexpr int kColumnTop = TRoutingForm::kColumnTop, kRowPitch = TRoutingForm::kRowPitch,
              kButtonWidth = TRoutingForm::kButtonWidth, kButtonHeight = TRoutingForm::kButtonHeight;
constexpr int kPortLeft = TRoutingForm::kPortLeft, kGroupLeft = TRoutingForm::kGroupLeft,
              kSignalLeft = TRoutingForm::kSignalLeft;
// Counts of further channels after the edited one, so each is one less than its caption: button
// "4" stores 3, and ChangeRoute then loops k from 1 to 3.
constexpr int kRippleCounts[8] = {0, 1, 2, 3, 5, 7, 9, 11};
constexpr const char* kRippleCaptions[8] = {"off", "2", "3", "4", "6", "8", "10", "12"};
// Control-room ripple counts 4 to 7 on the last four buttons.
constexpr const char* kMonitorCaptions[8] = {"off", "2", "3", "4", "5", "6", "7", "8"};
// Also caption less one, but without gaps: button "8" stores 7, which is the RippleMax that
// SetRouteController gives the control room.
constexpr int kMonitorCounts[8] = {0, 1, 2, 3, 4, 5, 6, 7};
// The pause after a mirrored pair, for the peers.
constexpr uint32_t kMirrorPauseMs = 50;
// Set in a controller's Changes while ripple steps are still queued or a mirrored ripple runs;
// SetRouteValue clears it otherwise.
constexpr uint16_t kRipplingMark = 0x80;
// Marks a write of one signal on a channel that has two or more legs, outside a ripple.
constexpr uint16_t kSingleSignalMark = 0x2000;
constexpr int kSpeakerRouteType = 8;
constexpr TColor kRoutedFont = 0x00FFFF00;  // aqua
constexpr TColor kPlainFont = 0x00FFFFFF;
// For an output that something else already feeds. SetSignalButtons keeps the plain colour when
// this panel's own route is there, or when the control room is edited and finds its own speaker
// feed.
constexpr TColor kFedElsewhereFont = 16762763;

// The routed marks and the search for the route to remove read NextValue here, while clash checks
// and the remove-and-restore paths read OutputValue through OutputRoute. Both give 0, meaning no
// route, for a missing controller.
int32_t ControllerRoute(const tController* c) { return c ? RouteFromValue(c->NextValue) : 0; }
int32_t OutputRoute(const tController* c) { return c ? RouteFromValue(c->OutputValue) : 0; }

// Null for 0, for a negative route and while there is no console, so a removal has to be made
// positive before its channel is looked up.
tChannel* ChannelOfRoute(int32_t Route) {
  return TheConsole && Route > 0 ? TheConsole->FindChannelID(RouteChannelID(Route)) : nullptr;
}
// The type is the high byte of the channel ID: 0x0203 gives 2. A null channel gives 0.
int TypeOfChannel(const tChannel* c) { return c ? c->ChannelID() >> 8 : 0; }

// "Ch 03 - title": a user channel named for the operator (a buss leg by its
// main channel).
std::string UserName(tChannel* c) {
  if (!c) return "";
  // Swapped before the type is read, so that short name, number and title all come from the same
  // channel.
  c = c->MainChannel();
  const int type = TypeOfChannel(c);
  std::string s = ChannelShortName(uint8_t(type));
  const tGroup* g = tConsole::FindGroup(uint8_t(type));
  if (g && g->Count() > 1) s += " " + std::to_string(c->DataRec.nLogicalChannel);
  if (!c->Title().empty()) s += " - " + c->Title();
  return s;
}

// Sets up what the panel's buttons have in common, with values limited to 0 and 1. Caption and
// OnChange are left to the caller.
tKXButton32* MakeButton(ui::TWinControl* Parent, const std::string& Name, int Left, int Top, int Width, bool Latching) {
  auto* b = new tKXButton32(Parent);
  b->Name = Name;
  b->SetBounds(Left, Top, Width, kButtonHeight);
  b->SetLatching(Latching);
  b->SetCurveMax(1);
  b->DownNotify = false;
  b->SetParent(Parent);
  return b;
}

// Without an installed hook the text is dropped, so no step of the routing may wait for the
// message to be seen.
void Inform(const std::string& Text, int Screen) {
  if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(Text, Screen, nullptr);
}

// Both must hold; a network that runs without mirroring takes the immediate ripple in ChangeRoute.
bool Mirroring() { return NetworkRunning && NetMirrored; }

// The other half of an insert's send and return: the same route for FX,
// graphic EQ and Fennik rack targets, the other side of the same socket on
// a send/return rack; 0 for anything else.
int32_t SendReturnPartner(int32_t Route) {
  if (Route <= 0) return 0;
  const int type = RouteChannelType(Route);
  if (type == cgFX || type == 17 || type == cgFennikRack) return Route;
  const int device = RackDeviceType(RouteRack(Route));
  // CheckTargets tests the same four device types to decide whether an insert return also takes an
  // output; the two lists have to change together.
  if (device != 14 && device != 28 && device != 45 && device != 53) return 0;
  return IsRackInputRoute(Route) ? OutputSideRoute(Route) : IsRackOutputRoute(Route) ? InputSideRoute(Route) : 0;
}

}  // namespace

const std::vector<TRoutingForm*>& OpenRoutingForms() { return OpenForms; }

void RefreshRoutingForms() {
  for (TRoutingForm* f : OpenForms) {
    f->SetPortButtons();
    f->SetGroupButtons();
    // PortGroupIndex is a position in PortGroups, while ChangeGroup wants the socket group's own
    // index: with PortGroups {4, 7, 9} and position 1 it gets 7. With no valid position, -1
    // empties the signal column.
    f->ChangeGroup(f->PortGroupIndex >= 0 && f->PortGroupIndex < int(f->PortGroups.size())
                       ? f->PortGroups[size_t(f->PortGroupIndex)]
                       : -1);
  }
}

void ServiceRoutingRipples() {
  // Loops over a copy because a panel that closes during its step erases itself from OpenForms,
  // which would invalidate the loop's iterator on the live list.
  for (TRoutingForm* f : std::vector<TRoutingForm*>(OpenForms)) f->ServiceRipple();
}

namespace {

// Ties a strip's routing buttons to one panel per strip, kept in Strip.RoutingForm and pointed at
// another controller when a different button asks for it.
class tRoutingPanelOpener : public IRoutingPanelOpener {
public:
  void OpenRouting(TChannelForm& Strip, tKXButton32& Button, tController& Control, bool ForceMono) override {
    // A reference to the strip's own pointer, so the new form is stored in the strip and
    // SetVarPointer gets an address that outlives this call.
    TRoutingForm*& panel = Strip.RoutingForm;
    if (!panel) {
      panel = new TRoutingForm(&Strip);
      panel->nSurface = uint8_t(Strip.Screen);
      panel->SetVarPointer(&panel);
      panel->FormCreate();
      // The panel goes with the strip but stands beside it on the bay:
      // inside the strip it would be clipped to the strip's narrow area.
      if (ui::TWinControl* bay = Strip.Parent()) {
        panel->SetParent(bay);
        panel->SetParentRect();
      }
    }
    // Has to come before the new CallingButton is stored, because SetRouteController switches the
    // old button off and clears the pointer.
    panel->SetRouteController(&Control, ForceMono);
    panel->CallingButton = &Button;
    // Beside the strip: to its left when there is room, else to its right.
    ui::TControl* parent = Button.Parent();
    const int top = parent ? parent->Top() : Strip.Top();
    // From here on a height change in SetStemOrderButtons keeps the top edge in place instead of
    // the bottom edge.
    panel->FixedTop = true;
    // Keeps the panel within the 768 rows: one that is 400 high beside a button at 500 goes to
    // 368. The outer max keeps the top from going negative.
    panel->SetTop(std::max(0, std::min(top, 768 - panel->Height())));
    // A strip at 200 that is 150 wide has no room on its left for a panel 320 wide, so the panel
    // goes to 350.
    panel->SetLeft(Strip.Left() >= panel->Width() ? Strip.Left() - panel->Width() : Strip.Left() + Strip.Width());
    panel->Show();
  }

  // Only the button that opened the panel closes it, so another button of the strip cannot take it
  // away. CallingButton is cleared first to keep Close from setting that button's value.
  void CloseRouting(TChannelForm& Strip, const tKXButton32& Button) override {
    TRoutingForm* panel = Strip.RoutingForm;
    if (panel && panel->CallingButton == &Button) {
      panel->CallingButton = nullptr;
      panel->Close();
    }
  }

  // The panel's destructor writes to CallingButton, which may be gone by then along with the
  // strip, so the pointer is dropped here.
  void StripFreed(TChannelForm& Strip) override {
    if (Strip.RoutingForm) Strip.RoutingForm->CallingButton = nullptr;
  }
};

}  // namespace

void InstallRouting() {
  ScreenLayerHooks.ServiceRoutingRipples = [] { ServiceRoutingRipples(); };
  // Static because its address is handed to the registry and has to stay valid after this function
  // returns.
  static tRoutingPanelOpener opener;
  OpenPanels().Opened<IRoutingPanelOpener>(&opener);
}

// Creates the controls once and wires their handlers. What they show depends on the edited
// controller, so lists, visibility and limits are left to SetRouteController.
TRoutingForm::TRoutingForm(ui::TComponent* Owner) : TTouchForm(Owner, "RoutingForm", 300, 100, kPanelWidth, kPanelHeight) {
  // The height with the surround order row included; SetStemOrderButtons takes that row off for
  // channels with fewer than three legs.
  OrigHeight = kPanelHeight;
  SetTitle("Grp00 Output Routes");
  auto makeScroller = [this](int Left) {
    auto* s = new tVScroller32(this);
    s->SetBounds(Left, kColumnTop, 12, kRows * kRowPitch - 2);
    s->SetPageSize(kRows);
    s->SetParent(this);
    return s;
  };
  for (int i = 0; i < kRows; ++i) {
    const int top = kColumnTop + i * kRowPitch;
    PortButtons[size_t(i)] = MakeButton(this, "PortButton" + std::to_string(i), kPortLeft, top, kButtonWidth, true);
    GroupButtons[size_t(i)] = MakeButton(this, "GroupButton" + std::to_string(i), kGroupLeft, top, kButtonWidth, true);
    SignalButtons[size_t(i)] =
        MakeButton(this, "SignalButton" + std::to_string(i), kSignalLeft, top, kButtonWidth, true);
    // SetPortButtons keeps the port ID in the button's MessageHeader, so the handler stays right
    // after scrolling. The group buttons add their row to the scroll position instead.
    PortButtons[size_t(i)]->OnChange = [this](ui::TObject* s) { ChangePort(int(static_cast<tKXButton32*>(s)->MessageHeader())); };
    GroupButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) {
      const int index = GroupScroller->Value() + i;
      if (index < int(PortGroups.size())) {
        // Another group starts at the top of its signals, while a second press on the current one
        // keeps the scroll position. ChangeGroup runs in both cases and so lights the latching
        // button again.
        if (index != PortGroupIndex) SignalScroller->SetValue(0);
        ChangeGroup(PortGroups[size_t(index)]);
      }
    };
    SignalButtons[size_t(i)]->OnChange = [this](ui::TObject* s) { SignalButtonChange(static_cast<tKXButton32*>(s)); };
  }
  PortScroller = makeScroller(kPortLeft + kButtonWidth + 2);
  GroupScroller = makeScroller(kGroupLeft + kButtonWidth + 2);
  SignalScroller = makeScroller(kSignalLeft + kButtonWidth + 2);
  PortScroller->OnValueChange = [this](ui::TObject*) { SetPortButtons(); };
  GroupScroller->OnValueChange = [this](ui::TObject*) { SetGroupButtons(); };
  SignalScroller->OnValueChange = [this](ui::TObject*) { SetSignalButtons(); };
  const int bottom = kRippleTop;
  RippleLabel = new tKXLabel32(this);
  RippleLabel->SetBounds(kPortLeft, bottom, 90, kButtonHeight);
  RippleLabel->SetCaption("ripple:");
  RippleLabel->SetParent(this);
  for (int i = 0; i < 8; ++i) {
    RippleButtons[size_t(i)] = MakeButton(this, std::string("Ripple") + kRippleCaptions[i] + "Button",
                                          kRippleLeft + i * kRipplePitch, bottom, kRippleWidth, true);
    RippleButtons[size_t(i)]->SetCaption(kRippleCaptions[i]);
    RippleButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) { RippleButtonChange(i); };
  }
  SendReturnButton = MakeButton(this, "SendReturnButton", kPortLeft, bottom + 26, 100, true);
  SendReturnButton->SetCaption("send+return");
  SendReturnButton->OnChange = [this](ui::TObject*) {
    RouteSendAndReturn = SendReturnButton->Value() != 0;
    RouteSendAndReturnDefault = RouteSendAndReturn;
  };
  MonoToMonoButton = MakeButton(this, "MonoToMonoButton", 150, bottom + 26, 110, true);
  MonoToMonoButton->SetCaption("mono > mono");
  MonoToStereoButton = MakeButton(this, "MonoToStereoButton", 264, bottom + 26, 110, true);
  MonoToStereoButton->SetCaption("mono > stereo");
  MonoToMonoButton->OnChange = [this](ui::TObject*) { MonoToStereoButtonChange(route::MonoToMono); };
  MonoToStereoButton->OnChange = [this](ui::TObject*) { MonoToStereoButtonChange(route::MonoToStereo); };
  for (int i = 0; i < 3; ++i) {
    SurroundOrderButtons[size_t(i)] =
        MakeButton(this, "SurroundOrder" + std::to_string(i + 1) + "Button", kPortLeft + i * 140, bottom + 52, 136, true);
    SurroundOrderButtons[size_t(i)]->OnChange = [this, i](ui::TObject*) { SurroundOrderButtonChange(i); };
  }
  CloseButton->OnChange = [this](ui::TObject*) { Close(); };
  OpenForms.push_back(this);
  RouteSendAndReturn = RouteSendAndReturnDefault;
  SendReturnButton->SetValue(RouteSendAndReturn);
}

TRoutingForm::~TRoutingForm() {
  OpenForms.erase(std::remove(OpenForms.begin(), OpenForms.end(), this), OpenForms.end());
  // An unanswered confirmation box holds a callback into this form, which must not run once the
  // form is destroyed.
  if (OverwriteConfirmForm) OverwriteConfirmForm->ConfirmEvent = nullptr;
  if (CallingButton) CallingButton->SetValue(0);
}

void TRoutingForm::FormCreate() { TTouchForm::FormCreate(); }

// Ends the panel's work before the form goes. Ripple steps still queued are dropped, while
// channels already done keep their new routes.
void TRoutingForm::Close() {
  OpenForms.erase(std::remove(OpenForms.begin(), OpenForms.end(), this), OpenForms.end());
  steps_.clear();
  // Undoes the suspend that ChangeRoute sent to the peers; with the queue cleared, the last
  // ServiceRipple step that would normally release them no longer comes.
  if (mirroredRipple_) NetXmtSuspendMeterRestart(0);
  mirroredRipple_ = false;
  if (OverwriteConfirmForm) {
    OverwriteConfirmForm->ConfirmEvent = nullptr;
    OverwriteConfirmForm->FormClose();
    OverwriteConfirmForm = nullptr;
  }
  if (CallingButton) CallingButton->SetValue(0);
  // Cleared before FormClose so that the destructor leaves the button alone.
  CallingButton = nullptr;
  FormClose();
}

// Null without a controller, or when the controller belongs to something other than a tChannel;
// callers take that as nothing to edit.
tChannel* TRoutingForm::EditedChannel() const {
  return RouteController ? dynamic_cast<tChannel*>(RouteController->Channel()) : nullptr;
}
int TRoutingForm::ChannelType() const { return TypeOfChannel(EditedChannel()); }

// Points the panel at a controller and rebuilds it from there. The flags and limits are set first,
// then the lists, and SetRoute comes last because it searches those lists. Without an edited
// channel it returns before the panel's own buttons are touched.
void TRoutingForm::SetRouteController(tController* aController, bool ForceMono) {
  if (CallingButton) CallingButton->SetValue(0);
  CallingButton = nullptr;
  RouteController = aController;
  StemOrderController = StemOrderControl(aController);
  MonoToStereoController = MonoToStereoControl(aController);
  tChannel* ch = EditedChannel();
  if (!ch) return;
  const int type = ChannelType();
  tRouteKind kind;
  FindRouteKind(aController->ID, type, kind);
  std::string title = ChannelShortName(uint8_t(type));
  // A short name that contains a space gets another one before the number, so "Aux A" would give
  // "Aux A 03", while "Ch" gives "Ch03".
  if (title.find(' ') != std::string::npos) title += " ";
  if (aController->ID.Module != mtTalkbackTrim) {
    char n[8];
    // Shows two digits only: channel 7 gives "07" and channel 112 gives "12".
    std::snprintf(n, sizeof n, "%02d", ch->DataRec.nLogicalChannel % 100);
    title += n;
  }
  title += kind.TitleSuffix;
  // How many consecutive sockets one press routes: one per leg of the channel, or 1 when the
  // caller forces mono or the kind of route carries a single signal.
  nSignals = uint8_t(ForceMono || kind.SingleSignal ? 1 : std::max<int>(1, ch->ChannelStereoMode()));
  SendReturnButton->SetVisible(aController->ID.Module == mtInsert);
  SendReturnButton->SetValue(RouteSendAndReturn);
  // Ripple: none on busses, control room outputs and the like; the
  // control room ripples over its own signals.
  const bool noRipple = type == cgBussLegs || type == 9 || type == cgSolo || type == 12 || type == cgFennikRack ||
                        ((type == cgAuxOutputs || type == cgGroupOutputs) && ForceMono && ch->ChannelStereoMode() > 1);
  const bool monitor = type == cgMonitoring;
  for (int i = 0; i < 8; ++i) {
    RippleButtons[size_t(i)]->SetCaption(monitor ? kMonitorCaptions[i] : kRippleCaptions[i]);
    RippleButtons[size_t(i)]->SetEnabled(!noRipple);
  }
  // The limit SwitchRippling clamps to; 0 holds the ripple at off whatever count is asked for.
  RippleMax = noRipple ? 0 : monitor ? 7 : 11;
  RippleLabel->SetCaption(monitor ? "ripple signals:" : "ripple:");
  // Resets the selection left by the previous controller. Port 0 means none chosen, so SetRoute at
  // the end sees the target's port as a change and builds its groups.
  PortID = 0;
  PortGroupIndex = -1;
  PortCount = 0;
  IsOutput = aController->ID.Parameter == route::OutputRoute;
  // Only output routing keeps a list of routes, in DataRec.OutputSockets. An insert send also has
  // the output parameter but holds its one route in the controller.
  AllowMultiple = IsOutput && aController->ID.Module == mtOutputRouting;
  const int mode = ch->ChannelStereoMode();
  // Three or more legs bring up the order row for output, insert and buss trim routes; passing 2
  // hides it for the others.
  if ((IsOutput || aController->ID.Module == mtInsert || aController->ID.Module == mtBussTrim) && mode >= 3)
    SetStemOrderButtons(mode);
  else
    SetStemOrderButtons(2);
  MonoToMonoButton->SetEnabled(nSignals == 1 && MonoToStereoController);
  MonoToStereoButton->SetEnabled(nSignals == 1 && MonoToStereoController);
  // The mode is stored as a float; adding a half before the cut makes 0.9999 read as 1 and not 0.
  const int m2s = MonoToStereoController ? int(MonoToStereoController->OutputValue + 0.5f) : route::MonoToMono;
  MonoToMonoButton->SetValue(m2s == route::MonoToMono);
  MonoToStereoButton->SetValue(m2s == route::MonoToStereo);
  SwitchRippling(0);
  SetPortButtons();
  // This is the dynamics link, for which SetPortButtons hides the port column. ChangePort turns
  // the 0 into the internal port, so its groups are listed without a press.
  if (aController->ID.Module == mtDynamics && aController->ID.Parameter == 20)
    ChangePort(0);
  else
    SetGroupButtons();
  if (type != cgMonitoring) SetTitle(title);
  // With a list of routes there is no single value to show, so the first listed one decides which
  // port and group come up.
  SetRoute(AllowMultiple ? ch->FindFirstOutputRoute() : OutputRoute(aController));
}

void TRoutingForm::SetStemOrderButtons(int StereoMode) {
  static const char* const k3[] = {"L  C  R", "L  R  C", ""};
  static const char* const k4[] = {"L C R S", "L R C S", "L R S C"};
  static const char* const k6[] = {"L C R Sl Sr lfe", "L R C lfe Sl Sr", "L R Sl Sr C lfe"};
  static const char* const k8[] = {"L lc C rc R Sl Sr lfe", "L R C lfe Sl Sr lc rc", "L R Sl Sr C lfe lc rc"};
  // Any mode other than 3, 4 or 6 picks the eight-leg captions; for modes up to 2 they are not
  // used, as the buttons are hidden.
  const char* const* captions = StereoMode == 3 ? k3 : StereoMode == 4 ? k4 : StereoMode == 6 ? k6 : k8;
  const int height = StereoMode > 2 ? OrigHeight : OrigHeight - kStemOrderRow;
  if (height != Height()) {
    // Holds the bottom edge: a panel at 300 that shrinks from 400 to 374 high moves to 326.
    if (!FixedTop) SetTop(Top() + Height() - height);
    SetHeight(height);
  }
  for (int i = 0; i < 3; ++i) {
    tKXButton32* b = SurroundOrderButtons[size_t(i)];
    // Three legs have two orders only, so the third button shows from four legs on.
    b->SetVisible(StereoMode > 2 && (i < 2 || StereoMode > 3));
    if (StereoMode > 2) b->SetCaption(captions[i]);
    b->Font.Size = StereoMode == 8 ? 7 : 8;
    b->SetValue(StemOrderController && int(StemOrderController->OutputValue) == i);
  }
}

void TRoutingForm::SurroundOrderButtonChange(int Tag) {
  // One of the three is always lit.
  for (int k = 0; k < 3; ++k) SurroundOrderButtons[size_t(k)]->SetValue(k == Tag);
  if (!StemOrderController || !RouteController) return;
  tChannel* ch = EditedChannel();
  if (!ch) return;
  // The control room stores its order before the routes are removed and reports it through
  // fOnRouteChange. Other channels switch the ripple off here and store the order further down,
  // between removal and restore.
  if (ChannelType() == cgMonitoring) {
    StemOrderController->SetFromSurfaceNow(false, float(Tag));
    if (fOnRouteChange) fOnRouteChange();
  } else {
    SwitchRippling(0);
  }
  // The engine takes the new order only with the routes made again: each
  // is removed and put back around the change.
  const int32_t now = CurrentAutomationTime();
  // Filled before the first removal, so that the removing loop does not read the routes it is
  // changing.
  std::vector<std::pair<tController*, int32_t>> removed;
  bool insertOn = false;
  tController* insertSwitch = nullptr;
  if (RouteController->ID.Module == mtOutputRouting) {
    for (int32_t r : ch->OutputRoutes()) removed.emplace_back(RouteController, r);
  } else {
    if (RouteController->ID.Module == mtInsert) {
      tControlID id = RouteController->ID;
      // Parameter 2 is the switch of the same insert. Its state is read before the routes go, so
      // that an insert that was on can be switched on again at the end.
      id.Parameter = 2;
      insertSwitch = FindChannelControl(ch, id);
      insertOn = insertSwitch && insertSwitch->OutputValue != 0;
    }
    if (const int32_t r = OutputRoute(RouteController); r > 0) removed.emplace_back(RouteController, r);
    tControlID other = RouteController->ID;
    // The opposite route of the same module is remade as well: an edited input route adds the
    // output route, anything else adds the input route.
    other.Parameter = RouteController->ID.Parameter != route::InputRoute ? route::InputRoute : route::OutputRoute;
    if (tController* c = FindChannelControl(ch, other))
      if (const int32_t r = OutputRoute(c); r > 0) removed.emplace_back(c, r);
  }
  // The sign decides: -r removes and r connects. All the removals come before the new order and
  // all the restores after it, so no route stands while the order changes.
  for (auto& [c, r] : removed) c->DirectInput(now, RouteToValue(-r));
  if (ChannelType() != cgMonitoring) StemOrderController->SetFromSurfaceNow(false, float(Tag));
  for (auto& [c, r] : removed) c->DirectInput(now, RouteToValue(r));
  if (insertOn) insertSwitch->SetFromSurface(false, 1);
  SetSignalButtons();
}

void TRoutingForm::MonoToStereoButtonChange(int Tag) {
  // The two are exclusive and one is always lit.
  MonoToMonoButton->SetValue(Tag == route::MonoToMono);
  MonoToStereoButton->SetValue(Tag == route::MonoToStereo);
  if (!MonoToStereoController || !RouteController || !TheConsole) return;
  // With two or more signals the value is MultiSignalSource whatever the tag, matching the mode
  // ChangeRoute works out.
  const int value = nSignals >= 2 ? route::MultiSignalSource : Tag;
  int32_t r = OutputRoute(RouteController);
  const bool fx = RouteChannelType(r) == cgFX;
  // Only a route to an FX or a plug-in server socket is made again.
  if (r <= 0 || !(fx || SocketType(RouteChannelID(r)) == kWavesRackType)) {
    MonoToStereoController->SetFromSurfaceNow(false, float(value));
    return;
  }
  if (value == route::MonoToStereo && fx) {
    // Clears the leg bits so that the check for two signals begins at the first leg: 0x12340100
    // becomes 0x12340000.
    r &= ~0xFFFF;
    const int32_t user = TheConsole->OutputSocketUser(r, 2);
    tChannel* other = ChannelOfRoute(user);
    tChannel* ch = EditedChannel();
    if (user != 0 && other && ch && other->MainChannel() != ch) {
      // Refused because another channel holds one of the two. The buttons were switched at the
      // top, so they go back to what the controller still holds.
      const int back = int(MonoToStereoController->OutputValue + 0.5f);
      MonoToMonoButton->SetValue(back == route::MonoToMono);
      MonoToStereoButton->SetValue(back == route::MonoToStereo);
      if (ModelConsoleHooks.ShowWarning)
        ModelConsoleHooks.ShowWarning("Cannot route Mono-to-Stereo\r\nNot all output routes are available.\r\nOne is in use by " +
                                          UserName(other),
                                      nSurface, nullptr);
      return;
    }
  }
  // The ripple goes off first, or the removal and the new route below would be repeated on the
  // channels that follow.
  SwitchRippling(0);
  ChangeRoute(-r, true);
  MonoToStereoController->SetFromSurfaceNow(false, float(value));
  ChangeRoute(r, true);
}

void TRoutingForm::RippleButtonChange(int Index) {
  const int count = (ChannelType() == cgMonitoring ? kMonitorCounts : kRippleCounts)[Index];
  // Off is not stored, so the channel's last real count stays as its default.
  if (tChannel* ch = EditedChannel(); ch && count > 0) ch->DataRec.DefaultRippleCount = uint8_t(count);
  SwitchRippling(count);
}

// Sets the limit as well as the count, so the count need not match a button: 4 on an ordinary
// channel ripples over five channels in all and lights no button. aCount must not be negative,
// since std::clamp needs an upper limit of at least 0.
void TRoutingForm::SetRippling(int aCount) {
  RippleMax = aCount;
  SwitchRippling(aCount);
}

// The buttons are compared with the clamped count, so asking for 11 under a limit of 7 gives 7 and
// lights the button that holds 7.
void TRoutingForm::SwitchRippling(int aCount) {
  RippleCount = std::clamp(aCount, 0, RippleMax);
  const int* counts = ChannelType() == cgMonitoring ? kMonitorCounts : kRippleCounts;
  for (int i = 0; i < 8; ++i) RippleButtons[size_t(i)]->SetValue(counts[i] == RippleCount);
}

bool TRoutingForm::IsPortRouted(int aPort) const {
  auto routed = [&](int32_t r) {
    if (r <= 0) return false;
    const int type = RouteChannelType(r);
    if (type == aPort) return true;
    // A leg of a buss counts for the port of its main channel's type.
    if (type == cgBussLegs)
      if (tChannel* leg = ChannelOfRoute(r); leg && TypeOfChannel(leg->MainChannel()) == aPort) return true;
    // FX, type 17 and Fennik rack targets have types of their own but are listed under the
    // internal port, so they mark that one.
    return (aPort == route::InternalInputGroup || aPort == route::InternalOutputGroup) &&
           (type == cgFX || type == 17 || type == cgFennikRack);
  };
  if (AllowMultiple) {
    tChannel* ch = EditedChannel();
    if (ch && ch->DataRec.OutputSockets)
      for (int32_t i = 0; i < ch->DataRec.OutputSockets->Count(); ++i)
        if (routed(ch->DataRec.OutputSockets->Integers(i))) return true;
    return false;
  }
  return routed(ControllerRoute(RouteController));
}

bool TRoutingForm::IsSignalRouted(int32_t aRoute) const {
  if (aRoute <= 0 || !TheConsole) return false;
  // Walks on from the controller's route for nSignals sockets, so a stereo route lights its own
  // signal and the next one.
  auto covers = [&](int32_t r) {
    for (int i = 0; i < nSignals && r > 0; ++i) {
      if (r == aRoute) return true;
      r = TheConsole->FindNextSocketRoute(r);
    }
    return false;
  };
  if (AllowMultiple) {
    tChannel* ch = EditedChannel();
    // Here each entry of the list is compared as it stands, with no walk to the sockets after it.
    if (ch && ch->DataRec.OutputSockets)
      for (int32_t i = 0; i < ch->DataRec.OutputSockets->Count(); ++i)
        if (ch->DataRec.OutputSockets->Integers(i) == aRoute) return true;
    return false;
  }
  return covers(ControllerRoute(RouteController));
}

bool TRoutingForm::IsGroupRouted(int aSocketGroupIndex) const {
  const auto& list = IsOutput ? OutputSocketGroups : InputSocketGroups;
  if (aSocketGroupIndex < 0 || aSocketGroupIndex >= list.Count()) return false;
  // The group type is in bits 8 to 15 of the list entry: 0x4203 gives 0x42.
  const int group = int(list.Lines[size_t(aSocketGroupIndex)].second >> 8 & 0xFF);
  if (!IsPortRouted(PortID)) return false;
  const tGroup* g = tConsole::FindGroup(uint8_t(group));
  for (int32_t i = 0; g && i < g->Count(); ++i) {
    tChannel* c = g->Channel(i);
    // Zero low bits make this the route of the channel's first signal; further legs are not
    // tested.
    if (c->DataRec.SocketGroupIndex == aSocketGroupIndex && IsSignalRouted(int32_t(uint32_t(c->ChannelID()) << 16)))
      return true;
  }
  return false;
}

// Finds the start of the route that covers a signal being switched off, since the press may be on
// a later leg. With nSignals 2 and a listed route 0x50020000, a press on 0x50030000 lies within
// one channel step and gives 0x50020000. If no entry matches, the pressed signal itself comes
// back. The sign of aRoute is kept.
int32_t TRoutingForm::GetFirstRoutedSignal(int32_t aRoute) const {
  const int32_t a = std::abs(aRoute);
  int32_t result = ControllerRoute(RouteController);
  tChannel* ch = EditedChannel();
  if (AllowMultiple && ch && ch->DataRec.OutputSockets) {
    result = a;
    for (int32_t i = 0; i < ch->DataRec.OutputSockets->Count(); ++i) {
      const int32_t p = ch->DataRec.OutputSockets->Integers(i);
      if (p == a || (p <= (a & ~0xFFFF) && (a & ~0xFFFF) <= p + ((nSignals - 1) << 16))) result = p;
    }
  }
  result = std::abs(result);
  return aRoute < 0 ? -result : result;
}

// True only while the control room is edited; its own speaker feeds and their insert returns then
// do not count as somebody else's use.
bool TRoutingForm::RoutingSpeakers(int32_t aRoute) const {
  return ChannelType() == cgMonitoring &&
         (RouteChannelType(aRoute) == kSpeakerRouteType || SpeakersList().UsingInsertReturn(aRoute));
}

tChannel* TRoutingForm::GetNextRippledChannel(tChannel* CurrentChannel, int nRipple) const {
  (void)nRipple;
  if (!CurrentChannel) return nullptr;
  const tGroup* g = tConsole::FindGroup(uint8_t(TypeOfChannel(CurrentChannel)));
  // The next channel is the one after it in its group; the last has none, and the null ends a
  // ripple early.
  for (int32_t i = 0; g && i + 1 < g->Count(); ++i)
    if (g->Channel(i) == CurrentChannel) return g->Channel(i + 1);
  return nullptr;
}

void TRoutingForm::SetPortButtons() {
  Ports.clear();
  const int first = IsOutput ? route::InternalOutputGroup : route::InternalInputGroup;
  for (int id = first; id < first + 50 && TheConsole; ++id) {
    if (!tConsole::FindGroup(uint8_t(id))) continue;
    // The internal port comes out as rack -1. Racks 0 and 1 stay in the list even when empty,
    // later ones only if their group has channels.
    const int rack = id - first - 1;
    const tGroup* g = tConsole::FindGroup(uint8_t(id));
    if (rack >= 2 && g->Count() == 0) continue;
    Ports.push_back(id);
  }
  const bool dynamicsLink = RouteController && RouteController->ID.Module == mtDynamics && RouteController->ID.Parameter == 20;
  // The last index of the list, but never below one full page, so a short list still gives the
  // scroller a valid range.
  PortScroller->SetCurveMax(float(std::max<int>(kRows, int(Ports.size()))) - 1);
  const int scroll = PortScroller->Value();
  for (int i = 0; i < kRows; ++i) {
    tKXButton32* b = PortButtons[size_t(i)];
    const int index = scroll + i;
    const bool shown = !dynamicsLink && index < int(Ports.size());
    b->SetVisible(shown);
    if (!shown) continue;
    const int port = Ports[size_t(index)];
    b->SetMessageHeader(uint32_t(port));
    const tGroup* group = tConsole::FindGroup(uint8_t(port));
    b->SetCaption(port == first ? (group ? group->Name : "INTERNAL") : tConsole::GetRackNumberName(port - first - 1));
    b->Font.Color = IsPortRouted(port) ? kRoutedFont : kPlainFont;
    b->SetValue(port == PortID);
  }
  // A chosen port can drop out when the list is rebuilt; the choice is then taken back and the
  // signal column emptied.
  if (PortID != 0 && std::find(Ports.begin(), Ports.end(), PortID) == Ports.end()) {
    PortID = 0;
    ChangeGroup(-1);
  }
}

void TRoutingForm::ChangePort(int aPortID) {
  const int first = IsOutput ? route::InternalOutputGroup : route::InternalInputGroup;
  // Anything outside the 50 port numbers, 0 included, means the internal port.
  if (aPortID <= first || aPortID >= first + 50) aPortID = first;
  PortID = aPortID;
  const auto it = std::find(Ports.begin(), Ports.end(), PortID);
  if (it != Ports.end()) {
    const int position = int(it - Ports.begin());
    // Scrolls only as far as needed: a port above the view becomes the first row and one below it
    // the last. With 8 rows and scroll 0, position 10 gives scroll 3.
    if (position < PortScroller->Value())
      PortScroller->SetValue(position);
    else if (position >= PortScroller->Value() + kRows)
      PortScroller->SetValue(position - kRows + 1);
  }
  for (tKXButton32* b : PortButtons) b->SetValue(int(b->MessageHeader()) == PortID);
  GroupScroller->SetValue(0);
  PortGroups.clear();
  const auto& list = IsOutput ? OutputSocketGroups : InputSocketGroups;
  const bool internal = PortID == first;
  const tChannel* ch = EditedChannel();
  // The return route of one insert band, band 1 or on solo channels band 0, is not offered the
  // groups tested at the end of the loop.
  const bool insertReturnB = RouteController && RouteController->ID.Module == mtInsert &&
                             RouteController->ID.Parameter == route::InputRoute &&
                             RouteController->ID.Band == (TypeOfChannel(ch) == cgSolo ? 0 : 1);
  for (int i = IsOutput ? 1 : 0; i < list.Count(); ++i) {
    const auto& [name, object] = list.Lines[size_t(i)];
    const int key = int(object & 0xFFFF), group = key >> 8;
    const bool rackGroup = (group >= route::FirstRackInputGroup && group <= route::LastRackInputGroup) ||
                           (group >= route::FirstRackOutputGroup && group <= route::LastRackOutputGroup);
    if (internal) {
      if (rackGroup) continue;
    } else {
      if (group != PortID || name.empty()) continue;
      const int type = SocketType(key);
      if (type == 0 || type == 27) continue;
      const int device = RackDeviceType(SocketGroupRack(group));
      const bool lowRateOnly = type == 6 || type == 8;
      // From 96 kHz up, socket types 6 and 8 are offered only on the rack device types named here.
      if (lowRateOnly && ConsoleRec.SampleFrequency >= 96000 &&
          !(device == 8 || device == 9 || (device >= 40 && device <= 58) || device == 79))
        continue;
    }
    if (insertReturnB && ((group >= 1 && group <= 6) || group == 11 || group == 16)) continue;
    PortGroups.push_back(uint16_t(i));
  }
  PortCount = int(PortGroups.size());
  GroupScroller->SetCurveMax(float(std::max(kRows, PortCount)) - 1);
  // The new port starts with no group chosen and no signals. SetRoute counts on PortGroups being
  // filled by now, as it looks up the target's group there.
  PortGroupIndex = -1;
  SetGroupButtons();
  GroupSignals.clear();
  GroupCount = 0;
  SetSignalButtons();
  SetPortButtons();
}

void TRoutingForm::SetGroupButtons() {
  const auto& list = IsOutput ? OutputSocketGroups : InputSocketGroups;
  const int scroll = GroupScroller->Value();
  for (int i = 0; i < kRows; ++i) {
    tKXButton32* b = GroupButtons[size_t(i)];
    const int index = scroll + i;
    // The second test hides a button whose stored index lies beyond the socket group list as it is
    // now.
    const bool shown = index < PortCount && PortGroups[size_t(index)] < list.Count();
    b->SetVisible(shown);
    if (!shown) continue;
    const auto& [name, object] = list.Lines[PortGroups[size_t(index)]];
    b->SetCaption(name);
    b->SetMessageHeader(uint32_t(i));
    b->SetEnabled(true);
    b->SetValue(index == PortGroupIndex);
    b->Font.Color = IsGroupRouted(PortGroups[size_t(index)]) ? kRoutedFont : kPlainFont;
  }
}

void TRoutingForm::ChangeGroup(int aSocketGroupIndex) {
  // The cast turns -1 into 65535, so the sign test on the next line is what settles that no group
  // is chosen.
  const auto it = std::find(PortGroups.begin(), PortGroups.end(), uint16_t(aSocketGroupIndex));
  PortGroupIndex = aSocketGroupIndex >= 0 && it != PortGroups.end() ? int(it - PortGroups.begin()) : -1;
  GroupSignals.clear();
  const auto& list = IsOutput ? OutputSocketGroups : InputSocketGroups;
  if (PortGroupIndex >= 0 && aSocketGroupIndex < list.Count()) {
    const int group = int(list.Lines[size_t(aSocketGroupIndex)].second >> 8 & 0xFF);
    const tGroup* g = tConsole::FindGroup(uint8_t(group));
    for (int32_t i = 0; g && i < g->Count() && GroupSignals.size() < 256; ++i) {
      tChannel* c = g->Channel(i);
      if (c->DataRec.SocketGroupIndex != aSocketGroupIndex) continue;
      const int n = c->ChannelID() & 0xFF;
      // Some low-numbered internal channels are not offered: inputs 0, 1 and 5 to 7, and outputs 0
      // and 1.
      if ((group == route::InternalInputGroup && (n <= 1 || (n >= 5 && n <= 7))) ||
          (group == route::InternalOutputGroup && n <= 1))
        continue;
      // Adds one entry per leg, 256 at most in all. Channel 0x0203 with multi index 1 gives the
      // route 0x02030100.
      for (int leg = 0; leg < std::max<int>(1, c->ChannelStereoMode()) && GroupSignals.size() < 256; ++leg)
        GroupSignals.push_back(int32_t(uint32_t(c->ChannelID()) << 16 | uint32_t(c->GetSurroundMultiIndex(leg)) << 8));
    }
  }
  GroupCount = int(GroupSignals.size());
  SignalScroller->SetCurveMax(float(std::max(kRows, GroupCount)) - 1);
  SetGroupButtons();
  SetSignalButtons();
}

void TRoutingForm::SetSignalButtons() {
  const int scroll = SignalScroller->Value();
  tChannel* ch = EditedChannel();
  for (int i = 0; i < kRows; ++i) {
    tKXButton32* b = SignalButtons[size_t(i)];
    const int index = scroll + i;
    const bool shown = index < GroupCount;
    b->SetVisible(shown);
    if (!shown) {
      // A hidden button must not keep the route it carried before the list was scrolled or
      // changed.
      b->SetMessageHeader(0);
      continue;
    }
    const int32_t r = GroupSignals[size_t(index)];
    b->SetMessageHeader(uint32_t(r));
    b->SetCaption(TheConsole ? TheConsole->FindSocketName(r) : "");
    const bool routed = IsSignalRouted(r);
    b->SetValue(routed);
    const uint16_t target = RouteChannelID(r);
    // A channel cannot be routed to itself or to its own buss, so those signals are disabled.
    bool own = ch && (target == ch->ChannelID() || (ch->BussID() != 0 && target == ch->BussID()));
    if (RouteController && RouteController->ID.Module == mtDynamics && RouteController->ID.Parameter == 20)
      own = ch && r == int32_t(uint32_t(ch->ChannelID()) << 16);
    bool enabled = !own;
    if (enabled && RouteChannelType(r) >= route::FirstRackInputGroup) enabled = SocketType(target) != 0;
    b->SetEnabled(enabled);
    if (IsOutput) {
      tChannel* socket = ChannelOfRoute(r);
      tOutputSocketModule* out = socket ? OutputSocketOf(socket) : nullptr;
      const int32_t source = out ? OutputRoute(out->SourceRouteControl) : 0;
      b->Font.Color = source == 0 || RoutingSpeakers(source) || routed ? kPlainFont : kFedElsewhereFont;
    }
  }
}

// Brings a route's port and group into view. A removal or an unknown target changes neither and
// only refreshes the buttons.
void TRoutingForm::SetRoute(int32_t aRoute) {
  if (aRoute > 0 && RouteChannelID(aRoute) != 0 && ChannelOfRoute(aRoute)) {
    const int group = RouteChannelType(aRoute);
    const int first = IsOutput ? route::InternalOutputGroup : route::InternalInputGroup;
    const bool rackGroup = group > first && group < first + 50;
    // Called only for a different port, because ChangePort empties the signals and scrolls the
    // groups back to the top.
    if (PortID != (rackGroup ? group : first)) ChangePort(rackGroup ? group : first);
    if (tChannel* target = ChannelOfRoute(aRoute)) {
      const auto it = std::find(PortGroups.begin(), PortGroups.end(), uint16_t(target->DataRec.SocketGroupIndex));
      if (it != PortGroups.end() && int(it - PortGroups.begin()) != PortGroupIndex)
        ChangeGroup(target->DataRec.SocketGroupIndex);
    }
  }
  SetSignalButtons();
  SetPortButtons();
}

// Walks the sockets a positive route would take, for the edited channel and the rippled ones, and
// gathers who holds them now. It changes no route. r runs on from channel to channel, so two
// signals with a ripple count of 1 look at four sockets in a row.
void TRoutingForm::CheckTargets(int32_t p, std::string& Users, bool& Clash, bool& SpeakerClash, bool& Overlap) const {
  tChannel* ch = EditedChannel();
  const tChannel* edited = ch;
  const int n = nSignals > 1 ? nSignals : (MonoToStereoButton->Value() && MonoToStereoController ? 2 : 1);
  const bool dynamics = RouteController->ID.Module == mtDynamics;
  const bool insertPair = RouteController->ID.Module == mtInsert && RouteSendAndReturn;
  int32_t r = p;
  std::vector<tChannel*> rippled;
  // Collected first, up to RippleCount + 1 channels, so that a socket held by any channel of this
  // same ripple is not taken for a clash. The control room ripples over its own signals and stays
  // alone in the list.
  for (tChannel* c = ch; c && int(rippled.size()) <= RippleCount; c = GetNextRippledChannel(c, int(rippled.size()))) {
    rippled.push_back(c);
    if (TypeOfChannel(ch) == cgMonitoring) break;
  }
  for (int k = 0; k <= RippleCount; ++k) {
    for (int s = 0; s < n && r > 0; ++s) {
      tChannel* target = ChannelOfRoute(r);
      if (target) {
        const int type = RouteChannelType(r);
        const int device = RackDeviceType(RouteRack(r));
        const bool sendReturnRack = device == 14 || device == 28 || device == 45 || device == 53;
        // An input route matters here only for an insert with send+return, where the send side
        // takes an output too.
        if (IsOutput || (insertPair && (type == cgFX || type == 17 || type == cgFennikRack || sendReturnRack))) {
          tChannel* socket = target;
          if (!IsOutput && IsRackInputRoute(r)) socket = ChannelOfRoute(OutputSideRoute(r));
          tOutputSocketModule* out = socket ? OutputSocketOf(socket) : nullptr;
          // The alternative source control stands for the legs after the first, whose low bits are
          // 0x0100 or more.
          tController* src = out ? ((r & 0xFFFF) >= 256 && out->AltSourceRouteControl ? out->AltSourceRouteControl
                                                                                      : out->SourceRouteControl)
                                 : nullptr;
          const int32_t used = OutputRoute(src);
          tChannel* user = ChannelOfRoute(used);
          const bool self = user && std::find(rippled.begin(), rippled.end(), user->MainChannel()) != rippled.end();
          if (used > 0 && !RoutingSpeakers(used) && !self) {
            const bool speaker = RouteChannelType(used) == kSpeakerRouteType;
            if (!Users.empty()) Users += ", ";
            // A speaker user is named by the first speaker channel, 0x0800, and not by the leg
            // found.
            Users += speaker ? UserName(TheConsole->FindChannelID(uint16_t(kSpeakerRouteType << 8))) : UserName(user);
            Clash = true;
            SpeakerClash = SpeakerClash || speaker;
          }
        }
        if (!dynamics && edited &&
            (RouteChannelID(r) == edited->ChannelID() || (edited->BussID() != 0 && RouteChannelID(r) == edited->BussID())))
          Overlap = true;
      }
      r = TheConsole->FindNextSocketRoute(r);
    }
    if (TypeOfChannel(ch) != cgMonitoring) {
      ch = GetNextRippledChannel(ch, k);
      edited = ch;
      if (!ch) break;
    }
  }
}

void TRoutingForm::SignalButtonChange(tKXButton32* Button) {
  if (!RouteController || !TheConsole) return;
  const int32_t route = int32_t(Button->MessageHeader());
  if (!RouteController->SecurityCheck(nSurface)) {
    // The latching button has already changed by itself, so a refused press sets it back to the
    // true state.
    Button->SetValue(IsSignalRouted(route));
    return;
  }
  int32_t p = route;
  const int type = RouteChannelType(p);
  const bool pairing = nSignals > 1 || (MonoToStereoButton->Value() && MonoToStereoController);
  if (pairing) {
    if (type == cgFX) p &= ~0xFFFF;
    // Pairs start on an even channel here: clearing bit 16 along with the low bits turns
    // 0x02030100 into 0x02020000. FX targets only lose their leg bits.
    if (type == route::InternalOutputGroup || type == cgFennikRack) p &= ~0x1FFFF;
  }
  // Switching off uses the signal as pressed, not the rounded one, and removes the whole route
  // that covers it.
  if (Button->Value() == 0) p = -GetFirstRoutedSignal(route);
  if (p > 0) {
    std::string users;
    bool clash = false, speakerClash = false, overlap = false;
    CheckTargets(p, users, clash, speakerClash, overlap);
    bool valid = true;
    // An owner of the panel can refuse the route; it is told how many channels are meant, the
    // edited one included.
    if (fOnRouteValidQuery) fOnRouteValidQuery(p, RippleCount + 1, valid);
    if (!valid) {
      Button->SetValue(0);
      return;
    }
    if (clash) {
      Button->SetValue(0);
      const std::string head = "Some of the outputs to be routed are already in use by\r\n" + users;
      if (speakerClash) {
        Inform("Outputs not available\r\n" + head + "\r\nSpeaker outputs cannot be overridden", nSurface);
      } else {
        // Nothing is routed yet: the route waits here until OverwriteConfirm gets the answer. A
        // clash with speakers never comes this far.
        pendingRoute_ = p;
        gfx::TRect area(Button->Left() + Left(), Button->Top() + Top(), Button->Left() + Left() + Button->Width(),
                        Button->Top() + Top() + Button->Height());
        OverwriteConfirmForm = ConfirmBox(this, area, head + "\r\nUnroute these and proceed?",
                                          [this](tConfirmForm* s, bool ok) { OverwriteConfirm(s, ok); }, p);
      }
      return;
    }
    if (overlap) {
      Button->SetValue(0);
      Inform("Routing would overlap this channel", nSurface);
      return;
    }
  }
  ChangeRoute(p, true);
  // Single MADI ports carry fewer signals at the high rates.
  if (p > 0 && IsSocketRoute(p) && RouteChannelType(p) >= route::FirstRackInputGroup &&
      ConsoleRec.SampleFrequency > 80000 && RouteIndex(p) >= 28) {
    const int rack = RouteRack(p);
    const tRackRec* r = rack >= 0 && rack < kRackCount ? &RackTable[rack] : nullptr;
    if (r && r->EnginePort >= 1 && r->EnginePort <= 8 && !(r->Flags & RackFlag::NextMADIPort)) {
      // The index counts from 0, so with a limit of 28 index 27 is the last that raises no
      // message. The route has already been made; the text only informs.
      const int limit = r->RackType == 33 ? 32 : 28;
      if (RouteIndex(p) >= limit)
        Inform(std::string(IsRackInputRoute(p) ? "Inputs" : "Outputs") +
                   " not available\r\nSingle MADI ports are limited to " + std::to_string(limit) + " signals at 96KHz",
               nSurface);
    }
  }
}

void TRoutingForm::OverwriteConfirm(tConfirmForm* Sender, bool Confirmed) {
  (void)Sender;
  // Cleared for either answer, so that Close does not reach for a box that is finished.
  OverwriteConfirmForm = nullptr;
  if (!Confirmed || !TheConsole || !RouteController) return;
  // The sockets to free are on the output side, also when the pending route is an insert return;
  // the route made at the end is the pending one itself.
  const int32_t carried = OutputSideRoute(pendingRoute_);
  tChannel* ch = EditedChannel();
  int32_t r = carried;
  for (int k = 0; k <= RippleCount && ch; ++k) {
    int n = ch->ChannelStereoMode();
    if (n <= 1 && !AllowMultiple && (RouteChannelType(r) == cgFX || SocketType(RouteChannelID(r)) == kWavesRackType))
      n = MonoToStereoButton->Value() && MonoToStereoController ? 2 : 1;
    for (int s = 0; s < std::max(1, n) && r > 0; ++s) {
      if (tChannel* socket = ChannelOfRoute(r)) UnrouteSocketUser(socket, r);
      r = TheConsole->FindNextSocketRoute(r);
    }
    // The control room takes the further sockets for the same channel, so ch stays.
    if (ChannelType() == cgMonitoring) continue;
    ch = GetNextRippledChannel(ch, k);
  }
  ChangeRoute(pendingRoute_, true);
}

void TRoutingForm::UnrouteSocketUser(tChannel* Socket, int32_t aRoute) {
  tOutputSocketModule* out = OutputSocketOf(Socket);
  if (!out) return;
  tController* src = RouteChannelType(aRoute) == cgFX && RouteLeg(aRoute) != 0 && out->AltSourceRouteControl
                         ? out->AltSourceRouteControl
                         : out->SourceRouteControl;
  const int32_t used = OutputRoute(src);
  tChannel* user = ChannelOfRoute(used);
  if (used <= 0 || !user) return;
  // The low four bits of the source route name the module that feeds the socket; 0 stands for
  // output routing.
  const int module = RouteSubSignal(used) & 0x0F ? RouteSubSignal(used) & 0x0F : mtOutputRouting;
  const int band = RouteInsertBand(used);
  tController* c = FindChannelControl(user, tControlID(route::OutputRoute, uint8_t(module), uint8_t(band), 0, 0));
  if (!c) return;
  if (module == mtOutputRouting) {
    // The user's output route nearest the socket goes; the others stay.
    int32_t nearest = 0;
    // For socket 0x50030000 and listed routes 0x50020000 and 0x50100000 the distances are 0x10000
    // and 0xD0000, so the first one is removed. The 64-bit difference cannot overflow.
    int64_t best = INT64_MAX;
    if (user->DataRec.OutputSockets)
      for (int32_t i = 0; i < user->DataRec.OutputSockets->Count(); ++i) {
        const int32_t p = user->DataRec.OutputSockets->Integers(i);
        const int64_t d = std::llabs(int64_t(p) - int64_t(aRoute));
        if (d < best) best = d, nearest = p;
      }
    if (nearest > 0) c->SetFromSurfaceNow(false, RouteToValue(-nearest));
    return;
  }
  const int32_t current = OutputRoute(c);
  if (current > 0) c->SetFromSurfaceNow(false, RouteToValue(-current));
  // An insert that loses its send is switched off as well.
  if (module == mtInsert)
    if (tController* on = FindChannelControl(user, tControlID(2, mtInsert, uint8_t(band), 0, 0))) on->SetFromSurfaceNow(false, 0);
}

void TRoutingForm::SetRouteValue(tController* Control, int32_t aRoute) {
  if (!Control) return;
  tChannel* ch = dynamic_cast<tChannel*>(Control->Channel());
  // Read before the write, because the send+return test at the end needs the old route.
  const int32_t before = OutputRoute(Control);
  // A step is taken off the queue before it is applied. In an unmirrored ripple of three steps the
  // first two are therefore marked and the last is not, while mirroredRipple_ keeps the mark on to
  // the end of a mirrored one.
  if (!steps_.empty() || mirroredRipple_)
    Control->Changes |= kRipplingMark;
  else {
    Control->Changes &= uint16_t(~kRipplingMark);
    if (nSignals == 1 && ch && ch->ChannelStereoMode() >= 2) Control->Changes |= kSingleSignalMark;
  }
  Control->SetFromSurfaceNow(false, RouteToValue(aRoute));
  const uint8_t parameter = Control->ID.Parameter;
  if (aRoute > 0 && (parameter == route::InputRoute || parameter == route::KeyRoute)) {
    std::string texts;
    int32_t r = aRoute;
    for (int i = 0; i < nSignals && r > 0; ++i) {
      const std::string t = RouteUsageText(r, Control);
      if (!t.empty()) texts += (texts.empty() ? "" : "\r\n") + t;
      r = TheConsole->FindNextSocketRoute(r);
    }
    // Tells only; several inputs may share a source, so the route stands.
    if (!texts.empty()) Inform("Input already in use\r\n" + texts, nSurface);
  }
  // Send+return: the paired route of the same insert follows, when the two
  // were paired before the change.
  if (Control->ID.Module != mtInsert || !RouteSendAndReturn) return;
  const int32_t partner = SendReturnPartner(std::abs(aRoute));
  if (partner == 0) return;
  tControlID id = Control->ID;
  id.Parameter = parameter == route::OutputRoute ? route::InputRoute : route::OutputRoute;
  tController* other = FindChannelControl(Control->Channel(), id);
  // Without an earlier route, or with the other side routed elsewhere, the other side is left
  // alone.
  if (!other || before <= 0 || OutputRoute(other) != SendReturnPartner(before)) return;
  if (steps_.empty() && !mirroredRipple_ && nSignals == 1 && ch && ch->ChannelStereoMode() >= 2)
    other->Changes |= kSingleSignalMark;
  other->SetFromSurfaceNow(false, RouteToValue(aRoute < 0 ? -partner : partner));
}

// Lists the other places that take the same signal as their input, as one sentence, or gives an
// empty text when there are none.
std::string TRoutingForm::RouteUsageText(int32_t aRoute, const tController* Editing) const {
  tChannel* target = ChannelOfRoute(aRoute);
  if (!target || !TheConsole) return "";
  std::vector<std::string> uses;
  static const int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 15, 16};
  struct tUse {
    uint8_t Module, Parameter, Band;
    const char* Name;
  };
  static const tUse kUses[] = {{mtInput, 0, 0, "input"},        {mtInput, 0, 1, "alt input"},
                               {mtDynamics, 22, 1, "gate key"}, {mtInsert, 0, 0, "insert return"},
                               {mtInsert, 0, 1, "insert return"}, {mtBussTrim, 0, 0, "input"}};
  if (!Editing) Editing = RouteController;
  tChannel* edited = Editing ? dynamic_cast<tChannel*>(Editing->Channel()) : nullptr;
  // The control room's monitoring sources and speaker insert returns come
  // first.
  for (int i = 0; i < SourcesList().Count(); ++i)
    if (const tAudioSource* source = SourcesList().AudioSource(i))
      for (int leg = 0; leg < source->Count(); ++leg)
        if (const tFeedMatrix* m = source->GetFeedMatrix(leg); m && m->SignalID == aRoute) {
          uses.push_back("source " + source->Name + " by monitoring");
          break;
        }
  for (int i = 0; i < SpeakersList().Count(); ++i)
    if (const tSpeakers* set = SpeakersList().Speakers(i))
      for (const tSpeakerRec& speaker : set->SpeakerData)
        if (speaker.ReturnRoute == aRoute) {
          uses.push_back("speaker insert return by speakers " + set->Name);
          break;
        }
  for (int type : kTypes) {
    const tGroup* g = tConsole::FindGroup(uint8_t(type));
    for (int32_t i = 0; g && i < g->Count(); ++i) {
      tChannel* c = g->Channel(i);
      for (const tUse& u : kUses) {
        if (type == cgSolo && u.Module == mtInput) continue;
        tController* k = FindChannelControl(c, tControlID(u.Parameter, u.Module, u.Band, 0, 0));
        if (!k || k == Editing) continue;
        // The same control on the edited channel or on its buss is the route being edited, not a
        // second use.
        if (edited && (c == edited || c->ChannelID() == edited->BussID()) && k->ID.IDlo() == Editing->ID.IDlo() &&
            k->ID.Band == Editing->ID.Band)
          continue;
        int32_t r = OutputRoute(k);
        // An input route covers as many sockets as the channel has legs; other uses are compared
        // by their first socket only.
        const int signals = u.Module == mtInput && (IsInputGroup(uint8_t(type)) || type == cgSolo) ? c->ChannelStereoMode() : 1;
        bool found = false;
        for (int s = 0; s < std::max(1, signals) && r > 0 && !found; ++s) {
          found = r == aRoute;
          r = TheConsole->FindNextSocketRoute(r);
        }
        if (!found) continue;
        std::string use = std::string(u.Name) + " by " + ChannelShortName(uint8_t(type));
        char n[8];
        std::snprintf(n, sizeof n, "%02d", c->MainChannel()->DataRec.nLogicalChannel % 100);
        use += std::string(" ") + n;
        if (!c->Title().empty()) use += " \"" + c->Title() + "\"";
        uses.push_back(use);
      }
    }
  }
  if (uses.empty()) return "";
  std::string text = TheConsole->FindSocketName(aRoute) + " is also used as ";
  for (size_t i = 0; i < uses.size(); ++i) text += (i ? ", " : "") + uses[i];
  return text;
}

void TRoutingForm::ApplyStep(const tStep& Step) {
  if (!Step.Route) return;
  // A control that holds one route gives up its present one before it takes the new one.
  if (Step.DropFirst) {
    const int32_t present = OutputRoute(Step.Route);
    if (present > 0) SetRouteValue(Step.Route, -present);
  }
  if (Step.MonoToStereo && int(Step.MonoToStereo->OutputValue + 0.5f) != Step.MonoMode)
    Step.MonoToStereo->SetFromSurfaceNow(false, float(Step.MonoMode));
  // The peers are sent the route and the mode as they stand before the new value, and the route
  // once more after it.
  if (mirroredRipple_) {
    NetXmtController(Step.Route, false);
    if (Step.MonoToStereo) NetXmtController(Step.MonoToStereo, false);
  }
  SetRouteValue(Step.Route, Step.Value);
  if (mirroredRipple_) NetXmtController(Step.Route, false);
}

// Writes the route to the edited controller, then queues the same for RippleCount further
// channels, each starting at the socket after those of the channel before it. InLineMirroring lets
// the ripple be paced for the peers when the network mirrors.
void TRoutingForm::ChangeRoute(int32_t aRoute, bool InLineMirroring) {
  if (!RouteController || !TheConsole) return;
  steps_.clear();
  const int32_t a = std::abs(aRoute);
  const int type = RouteChannelType(a);
  int m = route::MonoToMono;
  if (nSignals >= 2)
    m = route::MultiSignalSource;
  else if (MonoToStereoButton->Value() &&
           (type == cgFX || type == route::InternalOutputGroup || SocketType(RouteChannelID(a)) == kWavesRackType))
    m = route::MonoToStereo;
  const bool mirrored = Mirroring() && InLineMirroring;
  if (MonoToStereoController && int(MonoToStereoController->OutputValue + 0.5f) != m) {
    // The mode must not change under a standing route, so the same route is taken off first and
    // written again below.
    if (std::abs(OutputRoute(RouteController)) == a && a != 0) SetRouteValue(RouteController, -a);
    MonoToStereoController->SetFromSurfaceNow(false, float(m));
    if (mirrored) {
      NetXmtController(RouteController, false);
      NetXmtController(MonoToStereoController, false);
      pauseUntil_ = sys::GetTickCount() + kMirrorPauseMs;
    }
  }
  const uint8_t parameter = RouteController->ID.Parameter;
  if (aRoute > 0 && type == cgSolo && (parameter == route::InputRoute || parameter == route::KeyRoute)) ClearSoloBusses();
  SetRouteValue(RouteController, aRoute);
  SetRoute(aRoute);
  if (fOnRouteChange) fOnRouteChange();
  // The ripple, channel by channel.
  tChannel* ch = EditedChannel();
  int32_t r = aRoute;
  const tControlID id = RouteController->ID;
  for (int k = 1; k <= RippleCount && ch; ++k) {
    int signals = std::max<int>(1, ch->ChannelStereoMode());
    if (signals == 1 && m == route::MonoToStereo) signals = 2;
    // Passes over the sockets of the previous channel: stereo channels from socket 0 go on at 2
    // and 4. The lookup takes positive routes only, so the sign is put back after each move.
    for (int s = 0; s < signals && r != 0; ++s) {
      const int32_t next = TheConsole->FindNextSocketRoute(std::abs(r));
      r = aRoute < 0 ? -next : next;
    }
    // No sockets are left; the ripple ends short with the steps queued so far.
    if (r == 0) break;
    tChannel* nextChannel = GetNextRippledChannel(ch, k - 1);
    if (!nextChannel) break;
    ch = nextChannel;
    tStep step;
    step.Route = FindChannelControl(ch, id);
    // A channel without this control gets no step, but its sockets are still passed over on the
    // next turn.
    if (!step.Route) continue;
    step.MonoToStereo = aRoute > 0 ? MonoToStereoControl(step.Route) : nullptr;
    step.MonoMode = m;
    step.Value = r;
    step.DropFirst = !AllowMultiple && aRoute > 0;
    steps_.push_back(step);
  }
  if (steps_.empty()) {
    FinishRoute(aRoute);
    return;
  }
  steps_.back().Last = true;
  // Kept for ServiceRipple, which hands it to FinishRoute after the last step.
  pendingRoute_ = aRoute;
  if (!mirrored) {
    while (!steps_.empty()) {
      const tStep s = steps_.front();
      steps_.pop_front();
      ApplyStep(s);
    }
    FinishRoute(aRoute);
    return;
  }
  // Mirrored: the peers hold their meter restarts while the ripple goes on
  // step by step from the tick.
  mirroredRipple_ = true;
  NetXmtSuspendMeterRestart(1);
  ServiceRipple();
}

void TRoutingForm::ServiceRipple() {
  if (steps_.empty()) return;
  // The signed difference stays right when the tick counter wraps: with pauseUntil_ 0x10 and the
  // counter at 0xFFFFFFF0 it gives 32, so the step still waits.
  if (int32_t(pauseUntil_ - sys::GetTickCount()) > 0) return;
  const tStep s = steps_.front();
  steps_.pop_front();
  ApplyStep(s);
  pauseUntil_ = sys::GetTickCount() + kMirrorPauseMs;
  if (!steps_.empty()) return;
  // Reached only after the last step; the peers are released before FinishRoute shows its
  // messages.
  mirroredRipple_ = false;
  NetXmtSuspendMeterRestart(0);
  FinishRoute(pendingRoute_);
}

void TRoutingForm::FinishRoute(int32_t aRoute) {
  SetSignalButtons();
  // An output that receives copied audio: routing overrides the copy,
  // unrouting gives it back (the test holds for removals too).
  const int32_t target = std::abs(aRoute);
  // Copied audio is looked for on rack outputs only, either on the socket itself or on a copy to
  // its whole rack.
  if (IsOutput && RouteChannelType(target) >= route::FirstRackOutputGroup) {
    tChannel* socket = ChannelOfRoute(target);
    const tOutputSocketModule* out = socket ? OutputSocketOf(socket) : nullptr;
    bool copied = out && out->CopiedToBy != 0;
    for (int r = 1; r < kRackCount && !copied; ++r)
      copied = RackTable[r].CopyToRack != 0 && RackTable[r].CopyToRack == RouteRack(target);
    if (copied)
      Inform(aRoute > 0 ? "Copy Audio To\r\nAn output was being copied to from another port\r\n"
                          "and the copy has now been overridden by this channel"
                        : "Copy Audio To\r\nAn output is being copied to from another port\r\n"
                          "and the copied audio is now restored",
             nSurface);
  }
  // A removal ends here; the solo warning concerns only a route that has just been made.
  if (aRoute <= 0) return;
  const uint8_t parameter = RouteController ? RouteController->ID.Parameter : 0;
  if (RouteChannelType(aRoute) == cgSolo && (parameter == route::InputRoute || parameter == route::KeyRoute) &&
      ModelConsoleHooks.ShowWarning)
    ModelConsoleHooks.ShowWarning("Solo Signal used as Input\r\nDo NOT solo this channel or anything it is routed to!",
                                  nSurface, nullptr);
}
