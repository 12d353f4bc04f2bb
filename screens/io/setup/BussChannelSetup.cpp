/*
 * Builds the merge-input and identification controls below the rows of the channel setup panel,
 * and ties them to the buss's controllers through message headers. A bound control changes its
 * controller through ControllerChange or UpdateController, and the value-change handlers redraw
 * the panel from the controller's value. The merge route decides which socket keys show, so a new
 * route or line/mic choice runs ShowMergeSocketButtons again. Identification is a small state
 * machine shared by touch, timer and release, with identHeld_ and IdentTimeCount as its state.
 * Panels join a common list when constructed and leave it when destroyed, so that one call can
 * relabel them all.
 */
#include "screens/io/setup/BussChannelSetup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/OpenPanels.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ModelHooks.h"
#include "core/modules/InputModules.h"
#include "screens/io/model/RouteValues.h"
#include "screens/io/routing/Routing.h"
#include "screens/io/setup/SetupSupport.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr uint8_t kBussTrim = 11;
constexpr uint8_t pMergeRoute = 0, pMergeGain = 1, pMergeOn = 14, pIdent = 56;
constexpr int32_t kFirstRackSocketRoute = 0x1C000000;
constexpr uint32_t kIdentTickMs = 500;
constexpr uint8_t kNoPreferredIdent = 255;

// The buss setup panels that stand, in the order they were made.
std::vector<TBussChannelSetupForm*>& StandingBussPanels() {
  // Being local to the function, the list is built at its first use, whatever the order in which
  // other static objects start.
  static std::vector<TBussChannelSetupForm*> panels;
  return panels;
}

class tBussIdentButtons : public IBussIdentButtons {
public:
  void LabelIdentButtons() override {
    for (TBussChannelSetupForm* p : StandingBussPanels()) p->LabelIdentButton();
  }
};
tBussIdentButtons BussIdentButtons;

}  // namespace

void RegisterBussIdentButtons() { OpenPanels().Opened<IBussIdentButtons>(&BussIdentButtons); }

const char* const kBussIdentificationText =
    "Buss Identification\r\nTo replace this output with signal identification tones,\r\npress and hold the Ident button";

TBussChannelSetupForm::TBussChannelSetupForm(ui::TComponent* Owner) : TChannelSetupForm(Owner) {
  Name = "BussChannelSetupForm";
  // The base constructor has already set the height of its own rows, so everything here is placed
  // from that foot. The merge block starts at y, the socket keys at y + 64, the ident keys at y +
  // 106, and the panel ends at y + 128. Read it before SetHeight changes it.
  const int y = Height();
  MergeImage = new tKXBevel32(this);
  MergeImage->Name = "MergeImage";
  MergeImage->SetBounds(2, y, 159, 62);
  MergeImage->SetParent(this);
  MergeImage->SetNumGlyphs(1);
  MergeInputButton = Key("MergeInputButton", "merge input", 4, y + 2, 78);
  MergeInputButton->HelpContext = int(StripHeader(pMergeRoute, kBussTrim, 1));
  MergeInputButton->OnChange = [this](ui::TObject* s) { RoutingButtonChange(s); };
  AltInputRouteLabel = Text("AltInputRouteLabel", "none", 84, y + 4, 75, StripHeader(pMergeRoute, kBussTrim, 1));
  AltInputRouteLabel->OnValueChange = [this](ui::TObject*) { AltInputRouteLabelValueChange(); };
  MergeGain = new tRotary32(this);
  MergeGain->Name = "MergeGain";
  MergeGain->SetBounds(6, y + 24, 30, 30);
  MergeGain->SetParent(this);
  MergeGain->SetMessageHeader(StripHeader(pMergeGain, kBussTrim, 1));
  MergeGain->SetCurveMax(255);
  // The curve comes from the aux outputs' library entry whatever buss the panel will show. Without
  // an entry or a seed the knob keeps the curve it has.
  if (tControllerLibrary* lib = ControllerLibraryEntry(tControlID(pMergeGain, kBussTrim, 1, 0, cgAuxOutputs)))
    if (lib->ResponseSeed) MergeGain->SetResponseCurve(*lib->ResponseSeed);
  MergeGain->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
  MergeGain->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
  // The knob gets an empty touch rectangle because the readout beside it takes the touches for
  // this area.
  MergeGain->TouchRect = gfx::TRect{0, 0, 0, 0};
  MergeGainReadout = Text("MergeGainReadout", "", 40, y + 30, 40, StripHeader(pMergeGain, kBussTrim, 1));
  MergeGainReadout->SetAlignment(ui::TAlignment::taRightJustify);
  MergeGainReadout->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  MergeGaindBLabel = Text("MergeGaindBLabel", "dB", 82, y + 30, 20);
  MergeOnButton = Key("MergeOnButton", "on", 112, y + 30, 40, StripHeader(pMergeOn, kBussTrim));
  // The merge image's gain readout takes the image's touches below its key.
  MergeGainReadout->TouchRect = gfx::TRect{2, y + 22, 110, y + 62};
  MergeGainReadout->OnTouch = [this](ui::TObject*) { MergeGainReadoutTouch(); };

  const int sy = y + 64;
  LineMicButton2 = Key("LineMicButton2", "Line|Mic", 2, sy, 38, StripHeader(pLineMic, kBussTrim, 1));
  LineMicButton2->SetCommands({"Line", "Mic"});
  LineMicButton2->OnChange = [this](ui::TObject*) { LineMicButton2Change(); };
  LineMicButton2->OnValueChange = [this](ui::TObject*) { ShowMergeSocketButtons(); };
  PhantomButton2 = Key("PhantomButton2", "+48V", 42, sy, 38, StripHeader(pPhantom, kBussTrim, 1));
  SRCButton2 = Key("SRCButton2", "SRC off|SRC on", 82, sy, 38, StripHeader(pSRC, kBussTrim, 1));
  SRCButton2->SetCommands({"SRC off", "SRC on"});
  InputPadButton2 = Key("InputPadButton2", "-20dB", 122, sy, 39, StripHeader(pInputPad, kBussTrim, 1));
  ListenSafeButton2 = Key("ListenSafeButton2", "listen safe", 2, sy + 20, 78, StripHeader(pListenSafe, kBussTrim, 1));
  // Hidden until a route is known; ShowMergeSocketButtons then decides which of them apply.
  for (tKXButton32* b : {LineMicButton2, PhantomButton2, SRCButton2, InputPadButton2, ListenSafeButton2})
    b->SetVisible(false);

  const int iy = sy + 42;
  IdentButton = Key("IdentButton", "tone", 2, iy, 78);
  NoiseButton = Key("NoiseButton", "noise", 82, iy, 79);
  // An invisible key holds the binding to the ident controller, whose value is 0 for off, 1 for
  // tone and 2 for noise. The two visible keys each show one of those values, so neither could be
  // bound to it directly. It has no OnChange, so it only listens.
  IdentTally = Key("IdentTally", "", 0, 0, 1, StripHeader(pIdent, kBussTrim));
  IdentTally->SetVisible(false);
  IdentTally->SetCurveMax(2);
  IdentTally->OnChange = nullptr;
  IdentTally->OnValueChange = [this](ui::TObject*) { IdentButtonValueChange(); };
  for (tKXButton32* b : {IdentButton, NoiseButton}) {
    // These keys act on touch and release instead of on change, because starting the tone depends
    // on how long the key is held.
    b->OnChange = nullptr;
    b->OnTouch = [this](ui::TObject* s) { IdentButtonTouch(static_cast<tKXButton32*>(s)); };
    b->OnRelease = [this](ui::TObject* s) { IdentButtonRelease(static_cast<tKXButton32*>(s)); };
  }
  identTimer_ = std::make_unique<sys::TTimer>();
  identTimer_->SetInterval(kIdentTickMs);
  identTimer_->SetEnabled(false);
  identTimer_->SetOnTimer([this] { PopupTimerEvent(); });

  BussHeight = iy + 22;
  SetHeight(BussHeight);
  AssignMouseHandlerAndVisualProperties(this);
  StandingBussPanels().push_back(this);
}

TBussChannelSetupForm::~TBussChannelSetupForm() {
  // The panel leaves the list before anything is torn down, so that a relabelling pass can't reach
  // a panel that is half destroyed.
  auto& standing = StandingBussPanels();
  standing.erase(std::remove(standing.begin(), standing.end(), this), standing.end());
  Closing = true;
  // In a destructor this call binds to this class's FormClose, even when a derived panel is being
  // destroyed.
  FormClose();
}

void TBussChannelSetupForm::FormClose() {
  // The destructor calls this again after an ordinary close, so a closed panel must return here.
  if (closed_) return;
  identTimer_->SetEnabled(false);
  if (RoutingForm) {
    // Cleared before Close so that the routing panel no longer refers to a key of this panel while
    // it shuts.
    RoutingForm->CallingButton = nullptr;
    RoutingForm->Close();
  }
  TChannelSetupForm::FormClose();
}

void TBussChannelSetupForm::SetChannel(tConsoleList* aChannel) {
  TChannelSetupForm::SetChannel(aChannel);
  if (!aChannel) return;
  // Groups (and their legs) have an aux safe: their sends.
  const int type = SetupChannelType(aChannel);
  tChannel* main = dynamic_cast<tChannel*>(aChannel);
  // A leg is judged by its main channel, so a leg of a group shows the aux safe key just as the
  // group does. If no main channel is found the leg stands for itself.
  if (type == cgBussLegs && main)
    if (tChannel* m = main->GetMainChannel()) main = m;
  const bool group = SetupChannelType(main) == cgGroupOutputs;
  SendSafeButton->SetCaption("aux");
  SendSafeButton->SetVisible(group);
  // Runs after the visibility is set, since the key's being shown or hidden changes what has to be
  // placed.
  PlaceSafeButtons();
  AltInputRouteLabelValueChange();
  LabelIdentButton();
}

// Shows the name of the routed source, cut to 31 characters. A missing controller, a route of zero
// or below, and an empty name all give "none". An open routing panel working on the same
// controller is moved to the new route, passed as its upper 16 bits: 0x1C000000 becomes 0x1C00.
void TBussChannelSetupForm::AltInputRouteLabelValueChange() {
  tController* c = BoundController(AltInputRouteLabel);
  std::string name;
  const int32_t route = c ? RouteFromValue(c->OutputValue) : 0;
  if (c && route > 0) c->GetStringValue(false, name, c->OutputValue);
  if (name.size() > 31) name.resize(31);
  AltInputRouteLabel->SetCaption(name.empty() ? "none" : name);
  if (RoutingForm && RoutingForm->RouteController == c) RoutingForm->SetRoute(route >> 16);
  if (MergeImage->Visible()) ShowMergeSocketButtons();
}

void TBussChannelSetupForm::ShowMergeSocketButtons() {
  tController* c = BoundController(AltInputRouteLabel);
  const int32_t route = c ? RouteFromValue(c->OutputValue) : 0;
  SetSocketButtons(route, PhantomButton2, InputPadButton2, SRCButton2, LineMicButton2);
  // Equivalent to route >= kFirstRackSocketRoute, so the first rack socket itself already shows
  // the key.
  ListenSafeButton2->SetVisible(route > kFirstRackSocketRoute - 1);
}

void TBussChannelSetupForm::LineMicButton2Change() {
  // The new choice is written first, because the socket keys are then worked out anew.
  ControllerChange(LineMicButton2);
  ShowMergeSocketButtons();
}

// Falls back to "tone" when there is no channel, when the channel has no input module 11, or when
// that module reports 255.
void TBussChannelSetupForm::LabelIdentButton() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  uint8_t ident = kNoPreferredIdent;
  if (ch)
    if (auto* in = dynamic_cast<tGenericInputModule*>(ch->FindFirstModule(kBussTrim))) ident = in->GetPreferredIdent();
  IdentButton->SetCaption(ident == kNoPreferredIdent ? "tone" : ToneIdentName(ident));
}

void TBussChannelSetupForm::IdentButtonValueChange() {
  const int v = IdentTally->Value();
  IdentButton->SetValue(v == 1 ? 1 : 0);
  NoiseButton->SetValue(v == 2 ? 1 : 0);
}

bool TBussChannelSetupForm::IdentTimerRunning() const { return identTimer_->Enabled(); }

// The key has already toggled when this runs, so lit means it was dark before the touch. With
// noise on (2), touching the tone key writes 1 at once. With identification off, the key is put
// out again and the hold timer started. Touching the key that was lit writes 0 without any hold.
void TBussChannelSetupForm::IdentButtonTouch(tKXButton32* Button) {
  tController* c = BoundController(IdentTally);
  if (!c || !c->SecurityCheck(Screen)) {
    // The refused touch has already toggled the key, so both keys are redrawn from the
    // controller's value.
    IdentButtonValueChange();
    return;
  }
  const int kind = Button == NoiseButton ? 2 : 1;
  const bool lit = SetupLit(Button);
  if (lit) {
    if (c->NextValue != 0) {
      // Identification already on: straight to the other kind.
      UpdateController(c, float(kind));
      IdentButton->SetValue(kind == 1 ? 1 : 0);
      NoiseButton->SetValue(kind == 2 ? 1 : 0);
      return;
    }
    // Off: only a press held for the timer's two beats starts it.
    Button->SetValue(0);
    identHeld_ = Button;
    IdentTimeCount = kIdentHoldTicks;
    identTimer_->SetEnabled(true);
    return;
  }
  UpdateController(c, 0.0f);
}

void TBussChannelSetupForm::IdentButtonRelease(tKXButton32*) {
  // A timer still running means the key was let go too early: the start is dropped and the help
  // text shown. After a full hold the timer is already off, so the release does nothing and the
  // tone stays on.
  if (!identTimer_->Enabled()) return;
  identTimer_->SetEnabled(false);
  identHeld_ = nullptr;
  if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(kBussIdentificationText, Screen, nullptr);
}

void TBussChannelSetupForm::PopupTimerEvent() {
  // With two ticks of 500 ms, the first lowers the count from 2 to 1 and returns; the second
  // reaches 0 and starts the tone after about a second.
  if (--IdentTimeCount > 0) return;
  identTimer_->SetEnabled(false);
  tKXButton32* held = identHeld_;
  identHeld_ = nullptr;
  tController* c = BoundController(IdentTally);
  // A key no longer touched must not start the tone, even if its release never stopped the timer.
  if (!held || !c || held->TouchCount <= 0) return;
  UpdateController(c, held == NoiseButton ? 2.0f : 1.0f);
  // The touch handler had put the key out while waiting, so it is lit here.
  held->SetValue(1);
}

// A touch does one of three things, tried in this order: it toggles the touch-turn control, gives
// the knob to the row being assigned, or toggles the merge pair on the row 1 rotaries. Touching
// again while the pair is held lets it go.
void TBussChannelSetupForm::MergeGainReadoutTouch() {
  const auto& h = ChannelFormHooks;
  if (UsesTouchTurn) {
    if (!h.SetTouchTurnControl) return;
    const bool held = h.TouchTurnTarget && h.TouchTurnTarget(Screen) == MergeGain;
    h.SetTouchTurnControl(Screen, held ? nullptr : MergeGain, held ? nullptr : MergeOnButton);
    return;
  }
  if (h.RowAssignMode && h.RowAssignMode(Screen) != 0) {
    if (h.SetRowAssignment) h.SetRowAssignment(*this, h.RowAssignMode(Screen), MergeGain);
    return;
  }
  if (AuxRotaryAssignedTo == raMergePair) {
    UnassignRow();
  } else if (Screen != 3) {
    // Any other pair is released first, and the new one is recorded before AssignRow, because
    // AssignRowControllers decides by AuxRotaryAssignedTo. Screen 3 never takes a new assignment
    // here.
    if (AuxRotaryAssignedTo != raNothing) UnassignRow();
    AuxRotaryAssignedTo = raMergePair;
    AssignRow(1);
  }
}

void TBussChannelSetupForm::AssignRowControllers(int aWS, int nRow) {
  const auto& h = ChannelFormHooks;
  if (nRow == 1 && AuxRotaryAssignedTo == raMergePair && h.AssignRowControls && nStrip != 0) {
    // Strip 12 is served from strip 11; other strips keep their number. Strip 0 never gets here
    // and goes to the base class.
    const int s = nStrip == 12 ? 11 : nStrip;
    h.AssignRowControls(aWS, 1, s, MergeGain, MergeOnButton);
    DisplayRotaryAssignment();
    return;
  }
  TChannelSetupForm::AssignRowControllers(aWS, nRow);
}
