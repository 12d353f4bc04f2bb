/*
 * Drives the setup panel of an input and the mono/stereo switch behind it. The constructor builds
 * the controls for both widths once; SetChannel then shows, hides and sizes them for the channel
 * at hand. A width key passes the resource and security checks and then runs MonoStereoCommand,
 * through the command list if there is one. That frees the surface rows, switches the model and
 * sets the channel anew on the forms that show it, so the panels follow the model's width. Route
 * labels drive the socket keys through their value events. RegisterMonoStereoCommand has to run
 * before the command list can carry the switch.
 */
#include "screens/io/setup/InputSetup.h"
#include "screens/io/setup/SetupSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/Structure.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/engine/AudioEngine.h"
#include "extcontrol/ExternalModule.h"
#include "network/ConsoleNetwork.h"
#include "screens/io/model/RouteValues.h"
#include "screens/io/routing/Routing.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripUndo.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr uint16_t kMonoStereoCommand = 405;
constexpr uint8_t kInputModule = 1, kSafesModule = 12, kExternalModule = 19;
constexpr uint8_t pRoute = 0, pAltInput = 14, pBalance = 10, pBalanceCentre = 13, pWidth = 15, pWidthStereo = 16, pLRSwap = 11, pMSDecode = 12, pLeftToBoth = 27, pRightToBoth = 28;
constexpr int kMono = 1, kStereo = 2;
// The engine's channel paths are shared by auxes, groups and inputs.
constexpr int kEnginePaths = 288;
// Routes at or above this are rack sockets: they may be listen-safe.
constexpr int32_t kFirstRackRoute = 0x1C000000;
// DisableOptions bit 5: the session keeps inputs' widths.
constexpr uint16_t kKeepWidthsBit = 1u << 5;
constexpr int kBalanceImageHeight = 88;


// An unbound label gives 0, which the callers treat as no route.
int32_t RouteShown(const tIndicator32* Label) {
  const tController* c = TChannelForm::BoundController(Label);
  return c ? RouteFromValue(c->OutputValue) : 0;
}

// Every setup panel open on a section showing the channel.
std::vector<TChannelSetupForm*> SetupPanelsOf(const tConsoleList* Channel) {
  // The cast drops empty setup slots and panels of other kinds; the rest are matched by channel
  // pointer.
  std::vector<TChannelSetupForm*> panels;
  for (int s = 0; s < kPanelScreens; ++s)
    if (auto* p = dynamic_cast<TChannelSetupForm*>(ScreenPanel(s, tStripPanel::Setup)); p && p->Channel == Channel)
      panels.push_back(p);
  return panels;
}

}  // namespace

std::string StereoNotAvailableText(const std::string& Resource) {
  return "Stereo not available\r\nInsufficient " + Resource + " processing available for a stereo channel";
}

// An empty result means the channel can go stereo. Later tests overwrite earlier ones, so with
// both "audio" and "bus" short the message names "bus". The channel itself is not looked at; the
// answer holds for the console as a whole.
std::string StereoResourceShortfall(const tConsoleList*, bool UsesVorne) {
  std::string missing;
  // Channel paths: what the aux and group outputs, the stereo inputs' second
  // legs and the inputs themselves leave.
  int outputs = 0;
  // The entry at index m - 1 counts outputs that take m paths each: 4 at index 0 and 2 at index 1
  // need 4 + 2 * 2 = 8 paths.
  for (int m = 1; m <= 8; ++m)
    outputs += m * (int(ConsoleRec.nAuxes[size_t(m - 1)]) + int(ConsoleRec.nGroups[size_t(m - 1)]));
  int inputs = 0;
  if (TheConsole)
    for (uint8_t t = cgInputs1; t <= cgInputs4; ++t)
      if (tGroup* g = tConsole::FindGroup(t)) inputs += g->Count();
  // One free path is enough, since the channel's first leg is already among the inputs. With 288
  // paths, 100 for outputs, 60 stereo inputs and 127 inputs, 1 is left and the switch may go on;
  // one more input and it is refused.
  const int paths = std::min(MaxChannelPaths(ConsoleType), kEnginePaths) - outputs - ChannelGlobals.StereoInputCount - inputs;
  if (paths < 1) missing = "audio";
  // A pair of engine channels in the input pool, within the channels the
  // engine runs at 96 kHz.
  const int first = FindFreeEngineChannels(0, 2, 0);
  // Both channels of the pair must lie below the count: with 96 channels the last usable start is
  // 94, for 94 and 95.
  if (first < 0 || first > Engine_ChannelCount96k(ConsoleType, ConsoleRec.BussingMode) - 2) missing = "bus";
  // A hook that is not installed counts as a shortage, so the switch is refused rather than tried
  // without the processing.
  if (UsesVorne && (!ModelScreenHooks.ObtainVorneChannels || ModelScreenHooks.ObtainVorneChannels(2) < 0)) missing = "Pellark";
  return missing;
}

// An unknown mode, an unknown channel or a channel already in that mode changes nothing, so a
// repeated command does no harm. Local tells whether this console started the switch.
void MonoStereoCommand(int32_t ChannelID, int32_t Mode, bool Local) {
  if (!TheConsole || (Mode != kMono && Mode != kStereo)) return;
  tChannel* ch = TheConsole->FindChannelID(uint16_t(ChannelID));
  if (!ch || ch->StereoMode() == Mode) return;
  const std::vector<TChannelSetupForm*> panels = SetupPanelsOf(ch);
  // The rows are freed before the switch, while the panels still show the controls of the old
  // width.
  for (TChannelSetupForm* p : panels) p->UnassignRow();
  ch->SwitchStereoMode(uint8_t(Mode));
  // The mode read back is the only sign of failure here. Setting the channel again puts the width
  // keys back to the true mode, and nothing is sent to the network.
  if (ch->StereoMode() != Mode) {
    // The model found no engine channels and said so: the panels keep
    // the channel as it is.
    for (TChannelSetupForm* p : panels) p->SetChannel(ch);
    return;
  }
  // Every screen of the channel starts a new undo period and shows the
  // new width.
  std::vector<TChannelForm*> forms;
  // The forms are copied out first, so the loop that sets the channel does not depend on the list
  // staying unchanged meanwhile. The cast is unchecked: what is in this list must be a
  // TChannelForm.
  if (ch->ChannelForms)
    for (int i = 0; i < ch->ChannelForms->Count(); ++i)
      if (auto* f = static_cast<TChannelForm*>(ch->ChannelForms->Items(i))) forms.push_back(f);
  for (TChannelForm* f : forms) {
    // Setup panels are left for the loop below, so they are set once, after the other forms.
    if (std::find(panels.begin(), panels.end(), f) != panels.end()) continue;
    if (f->Screen >= 1) ClearChannelUndo(f->Screen, ch, false);
    f->SetChannel(ch);
  }
  for (TChannelSetupForm* p : panels) p->SetChannel(ch);
  if (StructureForm) StructureForm->ChangedInputResources();
  // Sent only for a switch started here; one that arrives with Local false is not sent on again.
  if (Local) NetSendCommand(kMonoStereoCommand, 0, ChannelID, Mode);
}

void RegisterMonoStereoCommand() {
  // Must come first, as the next statement uses CommandList without a check.
  EnsureCommandList();
  // The command's index carries the channel ID and its integer value the mode, 1 for mono or 2 for
  // stereo, matching what MonoStereoSwitch passes to Execute.
  CommandList->CreateItem(
      kMonoStereoCommand, 0, "Mono/Stereo switch", 0,
      [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
        MonoStereoCommand(Index, v.Int, Local);
      },
      0, 1);
}

// --- the panel -------------------------------------------------------------------------

TInputSetupForm::TInputSetupForm(ui::TComponent* Owner) : TChannelSetupForm(Owner) {
  Name = "InputSetupForm";
  const int y = kModeRowTop;
  const int col[] = {2, kStereoKeyLeft, 110};
  MonoButton = Key("MonoButton", "mono", col[0], y, 51);
  StereoButton = Key("StereoButton", "stereo", col[1], y, kModeKeyWidth);
  MultiButton = Key("MultiButton", "multi", col[2], y, 51);
  MultiButton->SetEnabled(false);
  for (tKXButton32* b : {MonoButton, StereoButton})
    b->OnChange = [this](ui::TObject* s) { MonoStereoButtonChange(static_cast<tKXButton32*>(s)); };

  MainRoutingButton = Key("MainRoutingButton", "main input", kMainRoutingLeft, kRoutingKeyTop, kMainRoutingWidth);
  AltRoutingButton = Key("AltRoutingButton", "alt input", 82, kRoutingKeyTop, 79);
  // These two keys get no header when they are created. The route's header goes into HelpContext
  // instead, with band 0 for main and band 1 for alt.
  MainRoutingButton->HelpContext = int(StripHeader(pRoute, kInputModule, 0));
  AltRoutingButton->HelpContext = int(StripHeader(pRoute, kInputModule, 1));
  for (tKXButton32* b : {MainRoutingButton, AltRoutingButton}) {
    b->OnChange = [this](ui::TObject* s) { RoutingButtonChange(s); };
    // The key's touch reaches over its route name.
    b->TouchRect = gfx::TRect{b->Left(), b->Top(), b->Left() + b->Width(), b->Top() + 42};
  }
  InputRouteLabel = Text("InputRouteLabel", "none", 2, y + 42, 78, StripHeader(pRoute, kInputModule, 0));
  AltInputRouteLabel = Text("AltInputRouteLabel", "none", 82, y + 42, 79, StripHeader(pRoute, kInputModule, 1));
  for (tKXLabel32* l : {InputRouteLabel, AltInputRouteLabel})
    l->OnValueChange = [this](ui::TObject* s) { InputRouteLabelValueChange(static_cast<tKXLabel32*>(s)); };

  // Creates the five keys of one socket, band 0 in the left column and band 1 in the right. The
  // tops given here are provisional: the loop after the two calls sets the real rows, so a key
  // added here must be listed there too.
  auto socketKeys = [this](int L, int band, tKXButton32*& lineMic, tKXButton32*& phantom, tKXButton32*& src,
                           tKXButton32*& pad, tKXButton32*& listen, const char* suffix) {
    const std::string s = suffix;
    lineMic = Key(("LineMicButton" + s).c_str(), "Line", L, Top() + 0, 38, StripHeader(pLineMic, kInputModule, uint8_t(band)));
    lineMic->SetCommands({"Line", "Mic"});
    phantom = Key(("PhantomButton" + s).c_str(), "+48V", L + 40, 0, 38, StripHeader(pPhantom, kInputModule, uint8_t(band)));
    src = Key(("SRCButton" + s).c_str(), "SRC off", L, 0, 38, StripHeader(pSRC, kInputModule, uint8_t(band)));
    src->SetCommands({"SRC off", "SRC on"});
    pad = Key(("InputPadButton" + s).c_str(), "-20dB", L + 40, 0, 38, StripHeader(pInputPad, kInputModule, uint8_t(band)));
    listen = Key(band == 0 ? "ListenSafeButton" : "ListenSafeButton2", "listen safe", L, 0, 78,
                 StripHeader(pListenSafe, kInputModule, uint8_t(band)));
  };
  socketKeys(2, 0, LineMicButton1, PhantomButton1, SRCButton1, InputPadButton1, ListenSafeButton, "1");
  socketKeys(82, 1, LineMicButton2, PhantomButton2, SRCButton2, InputPadButton2, ListenSafeButton2, "2");
  for (auto [b, row] : {std::pair{LineMicButton1, 58}, {PhantomButton1, 58}, {SRCButton1, 78}, {InputPadButton1, 78},
                        {ListenSafeButton, 98}, {LineMicButton2, 58}, {PhantomButton2, 58}, {SRCButton2, 78},
                        {InputPadButton2, 78}, {ListenSafeButton2, 98}})
    b->SetTop(y + row);
  for (tKXButton32* b : {LineMicButton1, LineMicButton2})
    b->OnChange = [this](ui::TObject* s) { LineMicButtonChange(static_cast<tKXButton32*>(s)); };

  // Only the alt key is bound to a controller. The main key has no header and is kept as its
  // opposite by the handlers.
  MainInputButton = Key("MainInputButton", "main", col[0], y + 120, 51);
  AltInputButton1 = Key("AltInputButton1", "alt", col[1], y + 120, 51, StripHeader(pAltInput, kInputModule));
  AltInputButton1->OnChange = [this](ui::TObject*) { AltInputButtonChange(); };
  AltInputButton1->OnValueChange = [this](ui::TObject*) { AltInputButtonValueChange(); };
  MainInputButton->OnChange = [this](ui::TObject*) { MainInputButtonChange(); };
  ExternalSafeButton = Key("ExternalSafeButton", "ext", col[2], y + 120, 51, StripHeader(pExternalSafe, kSafesModule));

  // The stereo tools.
  const int by = y + 142;
  BalanceImage = new tKXBevel32(this);
  BalanceImage->Name = "BalanceImage";
  BalanceImage->SetBounds(2, by, 159, kBalanceImageHeight);
  BalanceImage->SetParent(this);
  BalanceImage->SetNumGlyphs(1);
  auto rotary = [this](const char* Name, int L, int T, uint8_t Parameter) {
    auto* r = new tRotary32(this);
    r->Name = Name;
    r->SetBounds(L, T, 28, 28);
    r->SetParent(this);
    r->SetMessageHeader(StripHeader(Parameter, kInputModule));
    r->SetCurveMax(255);
    // The response curve comes from the library entry for cgInputs1; without an entry or a seed
    // the rotary keeps the curve it has.
    if (tControllerLibrary* lib = ControllerLibraryEntry(tControlID(Parameter, kInputModule, 0, 0, cgInputs1)))
      if (lib->ResponseSeed) r->SetResponseCurve(*lib->ResponseSeed);
    r->OnChange = [this](ui::TObject* s) { ControllerChange(s); };
    r->OnValueChange = [this](ui::TObject* s) { RotaryValueChange(s); };
    // The rotary takes no touches itself; the larger touch areas of the readouts cover it.
    r->TouchRect = gfx::TRect{0, 0, 0, 0};
    return r;
  };
  Balance = rotary("Balance", 4, by + 6, pBalance);
  WidthRotary = rotary("WidthRotary", 82, by + 6, pWidth);
  BalanceReadout = Text("BalanceReadout", "", 34, by + 6, 44, StripHeader(pBalance, kInputModule));
  WidthReadout = Text("WidthReadout", "", 112, by + 6, 44, StripHeader(pWidth, kInputModule));
  BalanceButton = Key("BalanceButton", "centre", 34, by + 22, 44, StripHeader(pBalanceCentre, kInputModule));
  WidthButton = Key("WidthButton", "stereo", 112, by + 22, 44, StripHeader(pWidthStereo, kInputModule));
  for (tKXLabel32* r : {BalanceReadout, WidthReadout}) r->OnValueChange = [this](ui::TObject* s) { ReadoutValueChange(s); };
  LRswopButton = Key("LRswopButton", "L <> R", 4, by + 44, 74, StripHeader(pLRSwap, kInputModule));
  MSdecodeButton = Key("MSdecodeButton", "M-S decode", 82, by + 44, 74, StripHeader(pMSDecode, kInputModule));
  LeftToBothButton = Key("LeftToBothButton", "L > L+R", 4, by + 66, 74, StripHeader(pLeftToBoth, kInputModule));
  RightToBothButton = Key("RightToBothButton", "R > L+R", 82, by + 66, 74, StripHeader(pRightToBoth, kInputModule));
  MSdecodeButton->OnValueChange = [this](ui::TObject*) { MSdecodeButtonValueChange(); };
  // Covers the width controls while M-S decode is lit.
  WidthHidePanel = new tKXBevel32(this);
  WidthHidePanel->Name = "WidthHidePanel";
  WidthHidePanel->SetBounds(82, by + 2, 77, 40);
  WidthHidePanel->SetParent(this);
  WidthHidePanel->SetColor(0x303030);
  WidthHidePanel->SetVisible(false);
  // The image's halves touch the readouts: balance left, width right.
  BalanceReadout->TouchRect = gfx::TRect{2, by, 2 + 79, by + 42};
  WidthReadout->TouchRect = gfx::TRect{81, by, 161, by + 42};
  BalanceReadout->OnTouch = [this](ui::TObject*) { StereoBalanceTouch(Balance); };
  WidthReadout->OnTouch = [this](ui::TObject*) {
    // The readout's touch area extends under the cover, so a touch there has to be ignored while
    // the cover shows.
    if (!WidthHidePanel->Visible()) StereoBalanceTouch(WidthRotary);
  };

  // The full height, stereo tools included; SetChannel takes the tools off again for a mono
  // channel.
  StereoHeight = by + kBalanceImageHeight + 4;
  SetHeight(StereoHeight);
  AssignMouseHandlerAndVisualProperties(this);
  SetMonoStereoAvailability();
}

TInputSetupForm::~TInputSetupForm() {
  Closing = true;
  FormClose();
}

void TInputSetupForm::FormClose() {
  if (closed_) return;
  if (RoutingForm) {
    // The routing panel must not keep a pointer to a key of a panel that is closing, so the link
    // goes before the close.
    RoutingForm->CallingButton = nullptr;
    RoutingForm->Close();
  }
  TChannelSetupForm::FormClose();
}

void TInputSetupForm::SetChannel(tConsoleList* aChannel) {
  // Reset before the base takes the new channel, so the old channel's route names cannot linger if
  // the new one brings none.
  InputRouteLabel->SetCaption("none");
  AltInputRouteLabel->SetCaption("none");
  TChannelSetupForm::SetChannel(aChannel);
  if (!aChannel) return;
  auto* ch = dynamic_cast<tChannel*>(aChannel);
  // Kept for the stereo check, which then also asks for a pair of these channels.
  VorneProcessingUsed = ch && ch->DataRec.VorneChannel >= 0;
  const bool stereo = aChannel->ChannelStereoMode() == kStereo;
  // Balance and width are about to be hidden, so a touch-turn encoder holding one of them has to
  // let go first.
  if (!stereo && ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.SetTouchTurnControl) {
    tIndicator32* t = ChannelFormHooks.TouchTurnTarget(Screen);
    if (t == Balance || t == WidthRotary) ChannelFormHooks.SetTouchTurnControl(Screen, nullptr, nullptr);
  }
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{BalanceImage, Balance, WidthRotary, BalanceReadout, WidthReadout,
                                                              BalanceButton, WidthButton, LRswopButton, MSdecodeButton,
                                                              LeftToBothButton, RightToBothButton})
    c->SetVisible(stereo);
  MonoButton->SetValue(stereo ? 0 : 1);
  StereoButton->SetValue(stereo ? 1 : 0);
  for (tIndicator32* c : std::initializer_list<tIndicator32*>{MainInputButton, AltRoutingButton, AltInputButton1,
                                                              AltInputRouteLabel})
    c->SetVisible(!stereo);
  // The tools start 142 below the mode row and the stereo height ends 234 below it. Taking off 88
  // + 5 leaves 141, so the mono panel ends just above the tools.
  SetHeight(stereo ? StereoHeight : StereoHeight - kBalanceImageHeight - 5);
  // A stereo panel on screen 0 starts at the top edge. Otherwise the top is 75, or less if the
  // bottom would pass 768: a height of 700 gives 768 - 700 = 68.
  if (SetupChannelType(aChannel) >= cgInputs1 && SetupChannelType(aChannel) <= cgInputs4)
    SetTop(stereo && Screen == 0 ? 0 : std::min(kTop, 768 - Height()));
  // Comes after the visibility changes, because the main and alt keys are enabled only if they are
  // visible.
  ShowSocketButtons(0);
  if (stereo) {
    for (tIndicator32* c : std::initializer_list<tIndicator32*>{LineMicButton2, PhantomButton2, SRCButton2, InputPadButton2,
                                                                ListenSafeButton2})
      c->SetVisible(false);
  } else {
    ShowSocketButtons(1);
  }
  // Both handlers are run by hand, as the new channel's values may equal the old ones. The second
  // also needs BalanceImage's new visibility, so that a mono channel shows no cover.
  AltInputButtonValueChange();
  MSdecodeButtonValueChange();
  // An open routing panel follows the shown route.
  if (RoutingForm) {
    RoutingForm->CallingButton = nullptr;
    RoutingForm->Close();
  }
  // Only inputs that are no multi's members may start one.
  MultiButton->SetValue(0);
  SetMonoStereoAvailability();
  Invalidate();
}

// Fits the socket keys of one band to the route its label shows. Listen safe appears only for rack
// sockets, and not on a talkback input. The band's own source key, main or alt, is usable only
// with a route.
void TInputSetupForm::ShowSocketButtons(int Band) {
  tKXLabel32* label = Band == 0 ? InputRouteLabel : AltInputRouteLabel;
  const int32_t route = RouteShown(label);
  if (Band == 0) {
    SetSocketButtons(route, PhantomButton1, InputPadButton1, SRCButton1, LineMicButton1);
    ListenSafeButton->SetVisible(route >= kFirstRackRoute && SetupChannelType(Channel) != cgTalkbackInput);
    MainInputButton->SetEnabled(MainInputButton->Visible() && route != 0);
  } else {
    SetSocketButtons(route, PhantomButton2, InputPadButton2, SRCButton2, LineMicButton2);
    ListenSafeButton2->SetVisible(route >= kFirstRackRoute && SetupChannelType(Channel) != cgTalkbackInput);
    AltInputButton1->SetEnabled(AltInputButton1->Visible() && route > 0);
  }
}

void TInputSetupForm::InputRouteLabelValueChange(tKXLabel32* Label) {
  tController* c = BoundController(Label);
  std::string name;
  if (c) c->GetStringValue(false, name, c->OutputValue);
  if (name.size() > 31) name.resize(31);
  // An unbound label, an empty name and a route of 0 or below all read "none".
  Label->SetCaption(name.empty() || RouteFromValue(c ? c->OutputValue : 0) <= 0 ? "none" : name);
  // On a stereo channel the alt label may still change, but its socket keys must stay hidden, so
  // they are not worked out again.
  if (Label == InputRouteLabel || Channel->ChannelStereoMode() != kStereo)
    ShowSocketButtons(Label == InputRouteLabel ? 0 : 1);
}

void TInputSetupForm::LineMicButtonChange(tKXButton32* Button) {
  // The controller gets the new setting first; then the socket keys are fitted again, since the
  // line/mic key is one of the inputs to that.
  ControllerChange(Button);
  ShowSocketButtons(Button == LineMicButton1 ? 0 : 1);
}

void TInputSetupForm::AltInputButtonChange() {
  ControllerChange(AltInputButton1);
  MainInputButton->SetValue(SetupLit(AltInputButton1) ? 0 : 1);
}

void TInputSetupForm::MainInputButtonChange() {
  // The press is turned into its opposite on the alt key, whose value is then sent. Pressing a lit
  // main key darkens it and so selects alt.
  AltInputButton1->SetValue(SetupLit(MainInputButton) ? 0 : 1);
  ControllerChange(AltInputButton1);
}

// Keeps the main key opposite when the alt value changes from elsewhere, not by a press here.
void TInputSetupForm::AltInputButtonValueChange() { MainInputButton->SetValue(SetupLit(AltInputButton1) ? 0 : 1); }

void TInputSetupForm::MSdecodeButtonValueChange() { ShowStereoWidth(!SetupLit(MSdecodeButton)); }

void TInputSetupForm::ShowStereoWidth(bool Shown) {
  // Without the stereo tools there is nothing to cover, so a mono channel with the decode lit
  // shows no panel.
  WidthHidePanel->SetVisible(!Shown && BalanceImage->Visible());
  // The enabled state does more than grey the rotary: AssignRowControllers reads it to decide
  // whether width goes on the surface.
  WidthRotary->SetEnabled(Shown);
  WidthReadout->SetEnabled(Shown);
  WidthButton->SetEnabled(Shown);
  if (!Shown && ChannelFormHooks.TouchTurnTarget && ChannelFormHooks.TouchTurnTarget(Screen) == WidthRotary &&
      ChannelFormHooks.SetTouchTurnControl)
    ChannelFormHooks.SetTouchTurnControl(Screen, nullptr, nullptr);
}

void TInputSetupForm::StereoBalanceTouch(tIndicator32* Sender) {
  if (!BalanceImage->Visible()) return;
  const auto& h = ChannelFormHooks;
  if (UsesTouchTurn) {
    if (!h.SetTouchTurnControl) return;
    // Touching the control the encoder already holds releases it; touching the other one moves the
    // encoder over, together with its matching key.
    const bool held = h.TouchTurnTarget && h.TouchTurnTarget(Screen) == Sender;
    h.SetTouchTurnControl(Screen, held ? nullptr : Sender, held ? nullptr : (Sender == Balance ? BalanceButton : WidthButton));
    return;
  }
  // On a fader bay balance and width go on and off row 1 as a pair, so a touch on either readout
  // toggles both. Anything else this panel has on the row is taken off first.
  if (AuxRotaryAssignedTo == raStereoPair) {
    UnassignRow();
  } else {
    if (AuxRotaryAssignedTo != raNothing) UnassignRow();
    // Set before AssignRow, which reads it to choose what to put on the row.
    AuxRotaryAssignedTo = raStereoPair;
    AssignRow(1);
  }
}

void TInputSetupForm::AssignRowControllers(int aWS, int nRow) {
  const auto& h = ChannelFormHooks;
  if (nRow == 1 && AuxRotaryAssignedTo == raStereoPair && h.AssignRowControls && nStrip != 0) {
    // The pair needs two neighbouring strips: from strip 5 it takes 5 and 6, while strip 12 has no
    // right neighbour and so uses 11 and 12.
    const int s = nStrip == 12 ? 11 : nStrip;
    const bool width = WidthRotary->Enabled();
    h.AssignRowControls(aWS, 1, s, Balance, BalanceButton);
    // With M-S decode on, the width is disabled and its strip is given nothing.
    h.AssignRowControls(aWS, 1, s + 1, width ? WidthRotary : nullptr, width ? WidthButton : nullptr);
    DisplayRotaryAssignment();
    return;
  }
  TChannelSetupForm::AssignRowControllers(aWS, nRow);
}

void TInputSetupForm::MonoStereoButtonChange(tKXButton32* aButton) {
  const bool monoPressed = aButton == MonoButton;
  const bool isStereo = Channel && Channel->ChannelStereoMode() == kStereo;
  // The lit mode's key stays lit.
  if (monoPressed != isStereo) {
    aButton->SetValue(1);
    return;
  }
  MonoStereoSwitch(aButton);
}

void TInputSetupForm::MonoStereoSwitch(tKXButton32* aButton) {
  if (!Channel) return;
  const int mode = aButton == MonoButton ? kMono : kStereo;
  if (mode == kStereo) {
    // Only going stereo needs more resources. The test comes before the security check, so a
    // switch that cannot work ends with the message and a dark key.
    const std::string missing = StereoResourceShortfall(Channel, VorneProcessingUsed);
    if (!missing.empty()) {
      if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(StereoNotAvailableText(missing), Screen, nullptr);
      aButton->SetValue(0);
      return;
    }
  }
  // The channel is found again by this ID after the switch, not through the panel's pointer.
  const int32_t id = int32_t(Channel->ChannelID());
  if (!CheckLiveSecurity(aButton, 0, Screen)) {
    // The press has already changed the key; setting the channel again restores both width keys.
    SetChannel(Channel);
    return;
  }
  if (CommandList)
    CommandList->Execute(kMonoStereoCommand, 0, id, mode, true);
  else
    MonoStereoCommand(id, mode, true);
  // A channel under external control gives up its external numbers.
  constexpr uint16_t kExternalControlBit = 1u << 5;
  if (ConsoleRec.ExternalOptions & kExternalControlBit) {
    tChannel* ch = TheConsole ? TheConsole->FindChannelID(uint16_t(id)) : nullptr;
    auto* ext = ch ? dynamic_cast<tExternalModule*>(ch->FindFirstModule(kExternalModule)) : nullptr;
    if (ext && ext->ChannelNumberControl) {
      // Read before the control is set to 0 below, since the number is needed to clear the list. A
      // value of 11.9996 rounds to 12, and the entries 12 and 13 are removed.
      const auto number = uint16_t(std::lround(ext->ChannelNumberControl->OutputValue));
      ExtChannelList.RemoveChannel(number, ch);
      ExtChannelList.RemoveChannel(uint16_t(number + 1), ch);
      ext->ChannelNumberControl->SetFromSurfaceNow(false, 0.0f);
    }
  }
  if (Channel) SetChannel(Channel);
}

void TInputSetupForm::SetMonoStereoAvailability() {
  // The keys lock only when both the console's own setting and the session's bit ask for it.
  // Checked again on each SetChannel, so a change shows when the channel is next set.
  const bool locked = IniSettings.DisableMonoStereo && (ConsoleRec.DisableOptions & kKeepWidthsBit) != 0;
  MonoButton->SetEnabled(!locked);
  StereoButton->SetEnabled(!locked);
}
