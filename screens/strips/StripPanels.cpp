/*
 * Opens, places, hands over and closes the panels that a channel strip puts over itself. A table
 * holds one panel per screen and kind; the strip's Display methods look there first, close what is
 * in the way, create the panel, mostly through StripPanelFactories, and bind it to the strip's
 * channel. The EQ panels stay in the table and are hidden, while other kinds are deleted, at once
 * or through a waiting list when the panel closes itself. Panels opened by moving a control are
 * closed again by a countdown timer, and the HandOver methods move open panels to a strip that
 * takes over the screen. The table, the waiting list and the factories are shared by all strips.
 */
#include "screens/strips/StripPanels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/Console.h"
#include "core/model/ModelHooks.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ControlID.h"
#include "core/model/RackTable.h"
#include "core/model/Controller.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/OutputsPanel.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/StripFrames.h"

// The creating functions are filled in from elsewhere and may be empty. The methods below test an
// entry before calling it, and the panel simply does not open without one.
tStripPanelFactories StripPanelFactories;

namespace {

// The commands that open a processor's own panel: "View FX auto", and
// "Display Fennik Rack" and "Display Graphic EQ" (index: the channel,
// value: the socket index + 1, 0 closes).
constexpr uint16_t kViewFXCommand = 710, kViewFXAuto = 1;
constexpr uint16_t kFennikRackCommand = 445, kGraphicEQCommand = 2500, kDisplayProcessor = 1;
constexpr uint16_t kAMMCommand = 2030, kAMMDisplay = 1;
constexpr uint16_t kSwitchToWavesCommand = 3500;
// The opening of a processor's panel by a touch on the strip.
constexpr int kOpenedByTouch = 3;

// Counts the kinds from the last enumerator, so VorneDynamics must stay last in tStripPanel. A
// kind added after it would index past the end of the table.
constexpr size_t kKinds = size_t(tStripPanel::VorneDynamics) + 1;
// Indexed by screen, then kind; null means that no panel exists. The table owns what it points to:
// CloseScreenPanel and FreeScreenPanels delete through it.
std::array<std::array<TChannelForm*, kKinds>, kPanelScreens> Slots{};
// Panels closed from their own keys, freed at the next opening or closing.
std::vector<TChannelForm*> Closed;

// The list is moved aside before anything is deleted, because ForgetScreenPanel erases from
// Closed. A form that reaches it while being destroyed would otherwise change the list under this
// loop.
void FreeClosedPanels() {
  std::vector<TChannelForm*> closed;
  closed.swap(Closed);
  for (TChannelForm* f : closed) delete f;
}

// The two panels of a screen that stay for the whole run and only hide.
bool KeptPanel(tStripPanel Kind) { return Kind == tStripPanel::EQ || Kind == tStripPanel::VorneEQ; }

// Has no range check of its own, so callers test ValidScreen first. It also returns a hidden EQ
// panel, which ScreenPanel reports as not open.
TChannelForm*& Slot(int Screen, tStripPanel Kind) { return Slots[size_t(Screen)][size_t(Kind)]; }
bool ValidScreen(int Screen) { return Screen >= 0 && Screen < kPanelScreens; }

// Returns null when the list is not a channel or has no such controller. Callers read null as
// switched off.
tController* PanelControlOf(tConsoleList* List, uint8_t Parameter, uint8_t Module, uint8_t Band) {
  auto* ch = dynamic_cast<tChannel*>(List);
  if (!ch) return nullptr;
  tControlID id(Parameter, Module, Band, 0, 0);
  id.SetIDhi(ch->ChannelID());
  return ch->FindController(id);
}

// The type is the high byte of the channel ID, so 0x0503 gives 5. Without a list the result is 0.
int PanelTypeOf(const tConsoleList* List) { return List ? List->ChannelID() >> 8 : 0; }

// An unfolded stereo aux or group edits one leg: its panels are a leg's.
int PanelChannelType(const TChannelForm& Strip) {
  const int type = PanelTypeOf(Strip.Channel);
  if ((type == cgAuxOutputs || type == cgGroupOutputs) && Strip.Channel->ChannelStereoMode() > 1 && !Strip.CopyToFolded)
    return cgBussLegs;
  return type;
}

// Auto-expand options of the console (session options).
constexpr uint32_t kAutoExpandEQBit = 1u << 4, kAutoExpandDynamicsBit = 1u << 5;
// The dynamics module's multiband mode and the Vorne pre-amp's tube
// model, which choose the panel class.
constexpr uint8_t kDynamicsModule = 5, kMultibandParameter = 58;
constexpr uint8_t kVornePreAmpModule = 26, kTubesParameter = 59;
constexpr uint8_t kVorneEQModule = 28, kVorneDynamicsModule = 29, kVorneGateModule = 30;

// The popup timer ticks every 500 ms, hence two ticks for each second. The extra one covers a
// timer that is already running, whose first tick can come at once: a time of 5 gives 11 ticks,
// which is 5 to 5.5 seconds and never less than 5.
int PopupTicks() { return 2 * IniSettings.ModulePopupTime + 1; }

}  // namespace

// Answers whether the panel is open, not whether it exists. Code that wants to use a hidden EQ
// panel again has to ask Slot.
TChannelForm* ScreenPanel(int Screen, tStripPanel Kind) {
  if (!ValidScreen(Screen)) return nullptr;
  TChannelForm* f = Slot(Screen, Kind);
  // The kept panels count as open only while shown.
  if (f && KeptPanel(Kind) && !f->Visible()) return nullptr;
  return f;
}

// Only stores the pointer. A panel already in the place is not freed, so it has to be closed
// beforehand.
void SetScreenPanel(int Screen, tStripPanel Kind, TChannelForm* Panel) {
  if (ValidScreen(Screen)) Slot(Screen, Kind) = Panel;
}

// For a panel closed from its own key: its code is still running, so it is hidden now and deleted
// by a later FreeClosedPanels. A panel already waiting is ignored, which prevents a second delete.
// ForgetScreenPanel must come before the push, since it also removes the panel from the waiting
// list.
void ClosePanelLater(TChannelForm* Panel) {
  if (!Panel || std::find(Closed.begin(), Closed.end(), Panel) != Closed.end()) return;
  ForgetScreenPanel(Panel);
  Panel->Hide();
  Closed.push_back(Panel);
}

// Deletes the panels waiting from earlier closings, then this one. The two kept kinds are only
// hidden, the plain EQ panel through its own FormClose.
void CloseScreenPanel(int Screen, tStripPanel Kind) {
  FreeClosedPanels();
  if (!ValidScreen(Screen)) return;
  TChannelForm* f = Slot(Screen, Kind);
  if (!f) return;
  if (KeptPanel(Kind)) {
    if (auto* eq = dynamic_cast<TEQExpandedForm*>(f))
      eq->FormClose();
    else
      f->Hide();
    return;
  }
  // The place is emptied before the delete, so code that runs during the destruction cannot find
  // the dying panel in the table.
  Slot(Screen, Kind) = nullptr;
  delete f;
}

// A null Keep closes everything on the screen. Keep matters for a panel that is about to be shown
// again, which would otherwise be hidden or deleted first.
void CloseOtherChannelScreens(int Screen, TChannelForm* Keep) {
  FreeClosedPanels();
  if (!ValidScreen(Screen)) return;
  for (size_t k = 0; k < kKinds; ++k) {
    TChannelForm* f = Slots[size_t(Screen)][k];
    if (f && f != Keep) CloseScreenPanel(Screen, tStripPanel(k));
  }
}

// Deletes the kept EQ panels as well, so it belongs to the end of the run. Each place is cleared
// before its panel is deleted.
void FreeScreenPanels() {
  FreeClosedPanels();
  for (auto& screen : Slots)
    for (TChannelForm*& f : screen) {
      TChannelForm* p = f;
      f = nullptr;
      delete p;
    }
}

// Removes every pointer to the form from the table and the waiting list without deleting it. The
// form may be a panel or a strip: panels that worked for it lose their MainChannelForm, which
// would otherwise dangle.
void ForgetScreenPanel(TChannelForm* Panel) {
  if (!Panel) return;
  Closed.erase(std::remove(Closed.begin(), Closed.end(), Panel), Closed.end());
  for (auto& screen : Slots)
    for (TChannelForm*& f : screen) {
      if (f == Panel) f = nullptr;
      // A panel working for a strip that goes works for none.
      if (f && f->MainChannelForm == Panel) f->MainChannelForm = nullptr;
    }
}

// On screen 0 the panel starts at the strip's left edge, elsewhere it is centred on the strip's
// right edge. It then steps left by whole strips until it fits. For screen 1, a strip at 850 of
// width 85, a panel of 400 and a parent of 1024, it starts at 735, tries 650 and stops at 565,
// ending at 965. The step is at least 1, so a strip of no width cannot make the loop endless.
int SidePanelLeft(int Screen, int StripLeft, int StripWidth, int PanelWidth, int ParentWidth) {
  int left = Screen == 0 ? StripLeft : StripLeft + StripWidth - PanelWidth / 2;
  while (left > 0 && left + PanelWidth > ParentWidth) left -= std::max(StripWidth, 1);
  return std::max(left, 0);
}

// A panel of 400 over an 85 wide strip starts 157 pixels left of it. In a parent of 1024, a strip
// at 900 gives 743, which is pulled back to 624, and a strip at 0 gives -157, which becomes 0. The
// outer max wins, so a panel wider than its parent starts at 0.
int CentredPanelLeft(int StripLeft, int StripWidth, int PanelWidth, int ParentWidth) {
  const int left = StripLeft - (PanelWidth - StripWidth) / 2;
  return std::max(0, std::min(left, ParentWidth - PanelWidth));
}

// --- the strip's operations --------------------------------------------------------------

namespace {

int ParentWidth(const TChannelForm& Strip) {
  const ui::TWinControl* p = Strip.Parent();
  return p ? p->Width() : kScreenWidth;
}

// The panel stands over the strip's other controls: the last child of the
// strip's parent is drawn last.
void ToFront(TChannelForm& Strip, TChannelForm& Panel) {
  // Taking the panel out and adding it again makes it the last child. Without a parent there is no
  // order to change.
  ui::TWinControl* p = Strip.Parent();
  if (!p) return;
  Panel.SetParent(nullptr);
  Panel.SetParent(p);
}

// A panel made for a strip: shown over the strip's parent, with its mouse
// as the strip's and bound to the strip's screen.
void Adopt(TChannelForm& Strip, TChannelForm& Panel) {
  // MainChannelForm is a plain back pointer to the strip. ForgetScreenPanel clears it when the
  // strip goes.
  Panel.Screen = Strip.Screen;
  Panel.MainChannelForm = &Strip;
  Panel.LeftButtonTouch = false;
  if (Strip.Parent()) Panel.SetParent(Strip.Parent());
}

// Shared by the toggling panels: true when the screen's panel of the kind
// was open and is now closed (nothing else happens then).
bool ClosedOpenPanel(int Screen, tStripPanel Kind) {
  // Makes a strip's key a toggle. Callers run it before their other tests, so an open panel can be
  // closed even when the strip has no channel or the factory is empty.
  if (!ScreenPanel(Screen, Kind)) return false;
  CloseScreenPanel(Screen, Kind);
  return true;
}

// A bottom panel (dynamics and the Vorne panels) set up for a strip.
void ShowBottomPanel(TChannelForm& Strip, TChannelForm& Panel, tStripPanel Kind, bool AtBottom) {
  // The panel is put into the table before it is bound and shown. The folding and touch settings
  // are copied before SetChannel, so that they are in place when the channel is bound.
  Adopt(Strip, Panel);
  SetScreenPanel(Strip.Screen, Kind, &Panel);
  // Without AtBottom the panel keeps the top it was created with.
  if (AtBottom) Panel.SetTop(kScreenHeight - Panel.Height());
  Panel.CopyToFolded = Strip.CopyToFolded;
  Panel.UsesTouchTurn = Strip.UsesTouchTurn;
  Panel.SetChannel(Strip.Channel);
  Panel.Show();
  ToFront(Strip, Panel);
  // A strip number of 0 means that no strip is assigned, so the panel is not assigned one either.
  if (Strip.nStrip) Panel.AssignChannelStrip(Strip.Screen, Strip.nStrip);
}

}  // namespace

// Multis have no setup panel. The type handed to the factory comes from PanelChannelType, so an
// unfolded stereo aux gets the panel of a buss leg.
void TChannelForm::DisplaySetupForm() {
  if (ClosedOpenPanel(Screen, tStripPanel::Setup)) return;
  const int type = PanelChannelType(*this);
  if (!Channel || type == cgMultis || !StripPanelFactories.CreateChannelSetupForm) return;
  CloseOtherChannelScreens(Screen, nullptr);
  TChannelForm* panel = StripPanelFactories.CreateChannelSetupForm(*this, type);
  if (!panel) return;
  Adopt(*this, *panel);
  SetScreenPanel(Screen, tStripPanel::Setup, panel);
  if (nStrip) panel->AssignChannelStrip(Screen, nStrip);
  AssignSetupForm(*panel);
}

void TChannelForm::AssignSetupForm(TChannelForm& Panel) {
  Panel.MainChannelForm = this;
  Panel.SetLeft(SidePanelLeft(Screen, Left(), Width(), Panel.Width(), ParentWidth(*this)));
  Panel.CopyToFolded = CopyToFolded;
  Panel.SetChannel(Channel);
  // The panel stands at 75, or higher when it is too tall for that, so that its lower edge meets
  // the end of the screen.
  Panel.SetTop(std::min(75, kScreenHeight - Panel.Height()));
  Panel.Show();
  ToFront(*this, Panel);
}

// The upper 16 bits of aRoute are the channel ID of the effect. Opening 0 only closes and 1 only
// opens, while other values toggle: an effect whose panel is open is closed by anything but 1, and
// one without a panel is opened by anything but 0.
void TChannelForm::DisplayEffect(uint32_t aModuleID, int32_t aRoute, int Opening) {
  tChannel* fx = TheConsole ? TheConsole->FindChannelID(uint16_t(uint32_t(aRoute) >> 16)) : nullptr;
  if (!fx) return;
  for (TChannelForm* f : FXForms)
    if (f->Channel == fx) {
      // The same key again closes the effect's panel.
      if (Opening != 1) f->ChannelFreed();
      // Leaves the loop at once, so the iterator over FXForms is not used again after the panel
      // has been closed.
      return;
    }
  if (Opening == 0 || !StripPanelFactories.CreateFXTypeForm) return;
  TChannelForm* panel = StripPanelFactories.CreateFXTypeForm(*this, fx, aModuleID);
  if (!panel) return;
  FXForms.push_back(panel);
  // The module ID is packed by bytes: 0x03010A00 holds module 10, band 1 and type 3.
  const uint8_t module = uint8_t(aModuleID >> 8), band = uint8_t(aModuleID >> 16), type = uint8_t(aModuleID >> 24);
  const int parentHeight = Parent() ? Parent()->Height() : kScreenHeight;
  int top = 0;
  if (module == mtOutputRouting) {
    // Leaves room for two panel heights and 6 pixels below the top: a parent of 1000 and a panel
    // of 200 give 594. Types 0 and above 4 stand 29 higher, at 565.
    top = parentHeight - 2 * panel->Height() - 6;
    if (type == 0 || type > 4) top -= 29;
  } else {
    // Beside an insert: below the strip's first insert frame, insert B's
    // below its last; a strip without insert frames (an unfold strip)
    // has its places.
    std::vector<const TInsertFrame*> inserts;
    // Collected in component order, so the first and last entries stand for inserts A and B. With
    // a single insert frame both are the same one.
    for (int i = 0; i < ComponentCount(); ++i)
      if (const auto* f = dynamic_cast<const TInsertFrame*>(Components(i))) inserts.push_back(f);
    if (inserts.empty()) {
      top = band == 1 ? 377 : 156;
    } else {
      const TInsertFrame* f = band == 1 ? inserts.back() : inserts.front();
      top = f->Top() + f->Height();
      // A frame's top is relative to its parent, so the tops of the containers up to this strip
      // are added, then the strip's own. The sum is in the coordinates of the strip's parent,
      // where the panel is placed.
      for (const ui::TControl* p = f->Parent(); p && p != this; p = p->Parent()) top += p->Top();
      top += Top();
    }
  }
  int left = Left();
  if (left + panel->Width() > 1024) {
    // A panel that would pass 1024 is aligned with the strip's right edge instead. A strip at 850
    // of width 85 with a panel of 300 gives 635, and the strip number becomes (635 + 42) / 85 + 2
    // = 9, where the 42, half a strip, rounds to the nearest one.
    left = std::max(0, Left() + Width() - panel->Width());
    if (Width() > 0) panel->nStrip = uint8_t((left + 42) / Width() + 2);
  }
  panel->SetBounds(left, top, panel->Width(), panel->Height());
  panel->UsesTouchTurn = UsesTouchTurn;
  panel->LeftButtonTouch = false;
  panel->Show();
  ToFront(*this, *panel);
  panel->AssignModules();
}

// The top byte of the route chooses the processor and the next byte is its index. Effects on a
// surface screen are shown by this strip itself; the other cases go out as commands and do nothing
// without a command list. The channel ID sent is 0 when the strip shows no channel.
void TChannelForm::Display_GEQ_FX_Waves(uint32_t aModuleID, int32_t aRoute, int Opening) {
  const uint32_t route = uint32_t(aRoute);
  const uint8_t group = uint8_t(route >> 24), index = uint8_t(route >> 16);
  const auto* ch = dynamic_cast<const tChannel*>(GetOnTopChannel());
  const int32_t channelID = ch ? int32_t(ch->ID()) : 0;
  switch (group) {
    case cgFX:
      if (Screen >= 1 && Screen <= kSurfaceCount)
        DisplayEffect(aModuleID, aRoute, Opening);
      else if (CommandList)
        CommandList->Execute(kViewFXCommand, kViewFXAuto, channelID, Opening, false);
      break;
    case cgFennikRack:
      if (CommandList) CommandList->Execute(kFennikRackCommand, kDisplayProcessor, channelID, Opening ? index + 1 : 0, false);
      break;
    case cgGraphicEQs:
      if (CommandList) CommandList->Execute(kGraphicEQCommand, kDisplayProcessor, channelID, Opening ? index + 1 : 0, false);
      break;
    default: {
      // A rack's mixer card shows its panel for the channel, which hides
      // it again; only a touch opens it.
      int rack = -1;
      // The inputs and outputs of a rack lie in separate ranges but give the same rack number:
      // cgRackInputs + 2 and cgRackOutputs + 2 are both rack 2. A group in neither range leaves
      // -1.
      if (group >= cgRackInputs && group <= cgLastInputSockets) rack = group - cgRackInputs;
      if (group >= cgRackOutputs && group <= cgLastOutputSockets) rack = group - cgRackOutputs;
      // Must come before the RackTable lookups, which rack indexes. The mixer card command packs
      // the channel ID above the rack number, so rack 3 and channel 0x0102 give 0x01020003.
      if (rack < 0 || rack >= kRackCount || !CommandList || !ch) break;
      // A plug-in server rack shows the plug-in's window on the server.
      if (RackTable[rack].RackType == kWavesRackType && IniSettings.WavesEnabled)
        CommandList->Execute(kSwitchToWavesCommand, 0, int32_t(route >> 16), Opening, false);
      else if (RackTable[rack].RackType == kAMMCardRackType && Opening == kOpenedByTouch)
        CommandList->Execute(kAMMCommand, kAMMDisplay, rack | int32_t(uint32_t(ch->ChannelID()) << 16), 1, true);
      break;
    }
  }
}

// The channel type chooses the class: inputs and groups get the feeds panel, a solo buss with
// RouteView 2 the no-solo setup, and the rest an outputs panel, which is made here without a
// factory.
void TChannelForm::DisplayFeedsForm(int RouteView) {
  if (ClosedOpenPanel(Screen, tStripPanel::Feeds)) return;
  if (!Channel) return;
  CloseOtherChannelScreens(Screen, nullptr);
  const int type = PanelChannelType(*this);
  TChannelForm* panel = nullptr;
  // The cast gives auto its pointer type. The pointer stays null unless the outputs panel is
  // created here, and is then looked for once more by a dynamic_cast on a factory's panel.
  auto* outputs = static_cast<TChannelOutputsForm*>(nullptr);
  if (type == cgInputs1 || type == cgGroupOutputs) {
    if (StripPanelFactories.CreateChannelFeedsForm) panel = StripPanelFactories.CreateChannelFeedsForm(*this);
  } else if (type == cgSolo && RouteView == 2) {
    if (StripPanelFactories.CreateNoSoloSetupForm) panel = StripPanelFactories.CreateNoSoloSetupForm(*this);
  } else {
    panel = outputs = new TChannelOutputsForm(Owner());
  }
  if (!panel) return;
  if (!outputs) outputs = dynamic_cast<TChannelOutputsForm*>(panel);
  // Set before AssignFeedsForm binds and shows the panel, so that it comes up in the wanted view.
  if (outputs && !(type == cgSolo && RouteView == 2)) outputs->RouteView = uint8_t(RouteView);
  Adopt(*this, *panel);
  SetScreenPanel(Screen, tStripPanel::Feeds, panel);
  if (nStrip) panel->AssignChannelStrip(Screen, nStrip);
  AssignFeedsForm(*panel);
}

void TChannelForm::AssignFeedsForm(TChannelForm& Panel) {
  Panel.MainChannelForm = this;
  Panel.SetLeft(SidePanelLeft(Screen, Left(), Width(), Panel.Width(), ParentWidth(*this)));
  // Skipped when the panel already has this strip's number, as it may after DisplayFeedsForm has
  // assigned it.
  if (Panel.nStrip != nStrip && nStrip) Panel.AssignChannelStrip(Screen, nStrip);
  Panel.CopyToFolded = CopyToFolded;
  Panel.SetChannel(Channel);
  Panel.Show();
  ToFront(*this, Panel);
}

// Not a toggle: a second call places the screen's one EQ panel again and binds it to this strip.
// The panel is passed as Keep so that it is not hidden on the way.
void TChannelForm::DisplayEQForm() {
  if (!ValidScreen(Screen)) return;
  TEQExpandedForm* panel = EQPanelFor(Screen, Owner());
  CloseOtherChannelScreens(Screen, panel);
  ui::TWinControl* parent = Parent();
  if (parent && panel->Parent() != parent) panel->SetParent(parent);
  panel->SetLeft(CentredPanelLeft(Left(), Width(), panel->Width(), ParentWidth(*this)));
  // A strip taller than its screen is scrolled up: the panel stands at
  // the top of what is shown.
  panel->SetTop(std::max(0, -Top()));
  // The panel takes over the strip before it is shown, so it does not appear with the channel of
  // the strip it served last.
  panel->TakeStrip(*this);
  panel->Show();
  ToFront(*this, *panel);
  // An open graph window follows the panel.
  if (panel->EQGraphForm && StripPanelFactories.PointEQGraphForm) StripPanelFactories.PointEQGraphForm(*panel);
}

void TChannelForm::DisplayDynamicsForm(int BandID) {
  if (ClosedOpenPanel(Screen, tStripPanel::Dynamics)) return;
  if (!Channel || !StripPanelFactories.CreateDynamicsForm) return;
  CloseOtherChannelScreens(Screen, nullptr);
  // Only the value 1 means multiband. A missing controller gives the single-band panel.
  tController* mode = PanelControlOf(GetOnTopChannel(), kMultibandParameter, kDynamicsModule, 0);
  const bool multiband = mode && mode->Value == 1;
  TChannelForm* panel = StripPanelFactories.CreateDynamicsForm(*this, multiband, BandID);
  if (panel) ShowBottomPanel(*this, *panel, tStripPanel::Dynamics, true);
}

void TChannelForm::DisplayVornePreAmpForm() {
  if (ClosedOpenPanel(Screen, tStripPanel::VornePreAmp)) return;
  if (!Channel || !StripPanelFactories.CreateVornePreAmpForm) return;
  CloseOtherChannelScreens(Screen, nullptr);
  // Any value other than zero chooses the tube variant, and a missing controller counts as zero.
  tController* tubes = PanelControlOf(GetOnTopChannel(), kTubesParameter, kVornePreAmpModule, 0);
  TChannelForm* panel = StripPanelFactories.CreateVornePreAmpForm(*this, tubes && tubes->Value != 0);
  if (panel) ShowBottomPanel(*this, *panel, tStripPanel::VornePreAmp, false);
}

void TChannelForm::DisplayVorneEQForm() {
  if (!Channel || !ValidScreen(Screen)) return;
  // Asks Slot and not ScreenPanel: a hidden panel must be found and used again, or a second one
  // would replace its pointer in the table.
  TChannelForm* panel = Slot(Screen, tStripPanel::VorneEQ);
  if (!panel) {
    if (!StripPanelFactories.CreateVorneEQForm) return;
    panel = StripPanelFactories.CreateVorneEQForm(*this);
    if (!panel) return;
    SetScreenPanel(Screen, tStripPanel::VorneEQ, panel);
  }
  CloseOtherChannelScreens(Screen, panel);
  Adopt(*this, *panel);
  panel->SetLeft(CentredPanelLeft(Left(), Width(), panel->Width(), ParentWidth(*this)));
  panel->SetTop(std::max(0, -Top()));
  panel->CopyToFolded = CopyToFolded;
  panel->SetChannel(Channel);
  panel->Show();
  ToFront(*this, *panel);
}

// Only the gate module passes 1 to the factory. Other values, such as the 0 used when panels are
// handed over, open the panel on its first part.
void TChannelForm::DisplayVorneDynamicsForm(int ModuleTouched) {
  if (ClosedOpenPanel(Screen, tStripPanel::VorneDynamics)) return;
  if (!Channel || !StripPanelFactories.CreateVorneDynamicsForm) return;
  CloseOtherChannelScreens(Screen, nullptr);
  TChannelForm* panel =
      StripPanelFactories.CreateVorneDynamicsForm(*this, ModuleTouched == kVorneGateModule ? 1 : 0);
  if (panel) ShowBottomPanel(*this, *panel, tStripPanel::VorneDynamics, false);
}

void TChannelForm::DisplayAuxSendsForm(int nAux) {
  // The toggle is tested first, so an open panel closes even when nAux is below 1; such a number
  // only prevents opening.
  if (ClosedOpenPanel(Screen, tStripPanel::AuxSends) || nAux < 1) return;
  if (!Channel || !StripPanelFactories.CreateAuxSendsForm) return;
  CloseOtherChannelScreens(Screen, nullptr);
  TChannelForm* panel = StripPanelFactories.CreateAuxSendsForm(*this, nAux);
  if (!panel) return;
  ShowBottomPanel(*this, *panel, tStripPanel::AuxSends, false);
  // Unlike the other bottom panels its nodes are touched where the strip's
  // sends were: on a bay whose pointer is a finger the pointer touches
  // them too.
  panel->SetLeftButtonTouch(LeftButtonTouch, LeftButtonTouch);
}

// The node panel is made once and then receives each module through SetAuxNode, so a second call
// changes the open panel and does not close it. The other panels of the screen are left alone.
void TChannelForm::DisplayAuxNodeExpanded(tAuxSendModule* anAuxSendModule) {
  if (!anAuxSendModule || !ValidScreen(Screen) || !StripPanelFactories.SetAuxNode) return;
  TChannelForm* panel = Slot(Screen, tStripPanel::AuxNode);
  if (!panel) {
    if (!StripPanelFactories.CreateAuxNodeExpandedForm) return;
    panel = StripPanelFactories.CreateAuxNodeExpandedForm(*this);
    if (!panel) return;
    SetScreenPanel(Screen, tStripPanel::AuxNode, panel);
  }
  StripPanelFactories.SetAuxNode(*panel, anAuxSendModule, Screen);
}

void TChannelForm::DisplayExternalForm() {
  if (ClosedOpenPanel(Screen, tStripPanel::External)) return;
  if (!Channel || !StripPanelFactories.CreateExternalForm) return;
  CloseOtherChannelScreens(Screen, nullptr);
  TChannelForm* panel = StripPanelFactories.CreateExternalForm(*this);
  if (panel) ShowBottomPanel(*this, *panel, tStripPanel::External, false);
}

// --- automatic opening and closing ------------------------------------------------------

void TChannelForm::CheckAutoExpandFunctions(int ModuleID, int BandID) {
  // Module 4 is the EQ and 5 the dynamics. In the Vorne view the matching Vorne panels are used,
  // unless an aux node panel is open. While one is open, moving an EQ control can still open the
  // plain EQ, but the dynamics do not open by themselves.
  if (!ValidScreen(Screen)) return;
  const bool auxNode = Slot(Screen, tStripPanel::AuxNode) != nullptr;
  if (ViewingVorne && !auxNode) {
    if (ModuleID == 4) CheckVorneAutoExpandFunctions(kVorneEQModule);
    if (ModuleID == 5) CheckVorneAutoExpandFunctions(BandID != 0 ? kVorneGateModule : kVorneDynamicsModule);
    return;
  }
  if (ModuleID == 4 && (ConsoleRec.InputAssignment & kAutoExpandEQBit)) {
    TEQExpandedForm* eq = EQPanelOfScreen(Screen);
    // The EQ panel opens only when it is already bound to a strip and shows this strip's channel.
    // It is opened through the strip it is bound to, and every further movement starts the
    // countdown again.
    if (eq && eq->MainChannelForm && eq->ShowsChannelOf(*this)) {
      if (!eq->Visible()) eq->MainChannelForm->DisplayEQForm();
      EQPopupTimerCount = PopupTicks();
      StartPopupTimer();
    }
  }
  if (ModuleID == 5 && (ConsoleRec.InputAssignment & kAutoExpandDynamicsBit) && !auxNode) {
    // A panel opened by hand has no running count and must not get one here, or it would close by
    // itself. Only a count above zero, set when the panel opened on its own, is renewed.
    if (!Slot(Screen, tStripPanel::Dynamics)) {
      DisplayDynamicsForm(BandID * 3);
      // Asked again because the opening can fail, for instance without a factory. The countdown
      // then has nothing to close and is not started.
      if (Slot(Screen, tStripPanel::Dynamics)) {
        DynamicsPopupTimerCount = PopupTicks();
        StartPopupTimer();
      }
    } else if (DynamicsPopupTimerCount > 0) {
      // Still moving the controls of a panel that opened by itself.
      DynamicsPopupTimerCount = PopupTicks();
    }
  }
}

void TChannelForm::CheckVorneAutoExpandFunctions(int ModuleID) {
  if (ModuleID == kVorneEQModule && (ConsoleRec.InputAssignment & kAutoExpandEQBit)) {
    if (!ScreenPanel(Screen, tStripPanel::VorneEQ)) DisplayVorneEQForm();
    // The second test is needed because DisplayVorneEQForm may return without a panel. The
    // countdown starts only for one that is really shown.
    if (ScreenPanel(Screen, tStripPanel::VorneEQ)) {
      EQPopupTimerCount = PopupTicks();
      StartPopupTimer();
    }
  } else if ((ModuleID == kVorneDynamicsModule || ModuleID == kVorneGateModule) &&
             (ConsoleRec.InputAssignment & kAutoExpandDynamicsBit)) {
    if (!ScreenPanel(Screen, tStripPanel::VorneDynamics)) {
      DisplayVorneDynamicsForm(ModuleID);
      if (ScreenPanel(Screen, tStripPanel::VorneDynamics)) {
        DynamicsPopupTimerCount = PopupTicks();
        StartPopupTimer();
      }
    }
  }
}

// The timer is made at first use and belongs to the form, so the captured pointer cannot outlive
// it. The interval of 500 ms is the tick that PopupTicks counts in, and the two must be changed
// together.
void TChannelForm::StartPopupTimer() {
  if (!PopupTimer) {
    PopupTimer = std::make_unique<sys::TTimer>();
    PopupTimer->SetInterval(500);
    PopupTimer->SetOnTimer([this] { PopupTimerEvent(); });
  }
  PopupTimer->SetEnabled(true);
}

bool TChannelForm::PopupTimerEnabled() const { return PopupTimer && PopupTimer->Enabled(); }

void TChannelForm::PopupTimerEvent() {
  // One count serves both variants of a panel, and the strip's plain one is looked for first. If
  // neither is open any more the count is dropped, so that it cannot close a panel opened later. A
  // count of 3 closes the panel on the third tick.
  auto countDown = [this](int& Count, tStripPanel Own, tStripPanel Vorne) {
    if (Count <= 0) return;
    tStripPanel kind = ScreenPanel(Screen, Own) ? Own : Vorne;
    if (!ScreenPanel(Screen, kind)) {
      Count = 0;
      return;
    }
    if (--Count == 0) CloseScreenPanel(Screen, kind);
  };
  countDown(EQPopupTimerCount, tStripPanel::EQ, tStripPanel::VorneEQ);
  countDown(DynamicsPopupTimerCount, tStripPanel::Dynamics, tStripPanel::VorneDynamics);
  // The timer stops when no count is left. GainPopupTimerCount is not counted down here but keeps
  // the timer running while it is above zero.
  if (EQPopupTimerCount + DynamicsPopupTimerCount + GainPopupTimerCount <= 0 && PopupTimer)
    PopupTimer->SetEnabled(false);
}

// --- panels following the assigned strip -------------------------------------------------

tPanelKin PanelKinOf(const tConsoleList* Panel, const tConsoleList* Strip) {
  // Equal channel types are the same kin. Two lists are related when the buss of one has the
  // channel type of the other, in either direction. A missing list gives Other.
  if (!Panel || !Strip) return tPanelKin::Other;
  const int a = Panel->ChannelID() >> 8, b = Strip->ChannelID() >> 8;
  if (a == b) return tPanelKin::Same;
  const auto* pa = dynamic_cast<const tChannel*>(Panel);
  const auto* pb = dynamic_cast<const tChannel*>(Strip);
  // A list that is not a channel gets -1, which matches no channel type.
  const int bussA = pa ? pa->BussID() >> 8 : -1, bussB = pb ? pb->BussID() >> 8 : -1;
  return a == bussB || b == bussA ? tPanelKin::Related : tPanelKin::Other;
}

namespace {
// The external panel a channel opens: the stereo L-ISA or AFM panel for a
// channel of two legs or more with that partner, else the plain one.
enum class tExternalKind { Plain, StereoLISA, StereoAFM };
// When both bits are set, as in 0x24, the L-ISA bit is tested first and wins. A channel of fewer
// than two legs is Plain whatever its bits.
constexpr unsigned kExternalLISABit = 1u << 2, kExternalAFMBit = 1u << 5;
tExternalKind ExternalKindOf(const tConsoleList* Channel) {
  const auto* ch = dynamic_cast<const tChannel*>(Channel);
  if (!ch || ch->ChannelStereoMode() < 2) return tExternalKind::Plain;
  if (ch->DataRec.ExternalControllers & kExternalLISABit) return tExternalKind::StereoLISA;
  if (ch->DataRec.ExternalControllers & kExternalAFMBit) return tExternalKind::StereoAFM;
  return tExternalKind::Plain;
}

// The send's KLANG mode and Pivex insert (module 2, the aux's band).
constexpr uint8_t kAuxSendModule = 2, kPivexInsertParameter = 8, kKlangModeParameter = 11;

constexpr const char* kMultipleFXOutputsText = "Multiple outputs to FX\r\nPlease edit FX Presets from FX rack on Master screen";
}  // namespace

// The channel is bound again only when it changes, but the controllers are assigned every time,
// because the strip or its number may be new. A null channel leaves the panel open without one.
void TChannelForm::RetargetPanel(TChannelForm& Panel, tConsoleList* aChannel, bool TakeStrip) {
  Panel.MainChannelForm = this;
  Panel.CopyToFolded = CopyToFolded;
  if (Panel.Channel != aChannel) Panel.SetChannel(aChannel);
  if (TakeStrip) Panel.AssignChannelStrip(Screen, nStrip);
  Panel.AssignModuleControllers(Screen);
}

// Dynamics and EQ are the channels the panels shall show from now on, and null empties a panel.
// Each step asks the screen anew, since the one before may have closed a panel or opened its
// counterpart.
void TChannelForm::HandOverProcessingPanels(tConsoleList* Dynamics, tConsoleList* EQ) {
  // The EQ panel came along in the base; the Pellark view shows the
  // Pellark EQ in its place.
  if (ViewingVorne && EQ && ScreenPanel(Screen, tStripPanel::EQ)) {
    // The old panel is closed before its counterpart opens, so the screen does not show both EQ
    // panels.
    CloseScreenPanel(Screen, tStripPanel::EQ);
    DisplayVorneEQForm();
  } else if (TChannelForm* vorneEQ = ScreenPanel(Screen, tStripPanel::VorneEQ)) {
    if (!EQ) {
      RetargetPanel(*vorneEQ, nullptr, true);
    } else if (ViewingVorne) {
      RetargetPanel(*vorneEQ, Channel, true);
      DisplayVorneEQForm();  // beside this strip
    } else {
      CloseScreenPanel(Screen, tStripPanel::VorneEQ);
      DisplayEQForm();
    }
  }
  if (TChannelForm* dynamics = ScreenPanel(Screen, tStripPanel::Dynamics)) {
    if (!ViewingVorne) {
      RetargetPanel(*dynamics, Dynamics, true);
    } else {
      DisplayDynamicsForm(0);  // closes it
      DisplayVorneDynamicsForm(0);
    }
  }
  // Also meets the panel which the step above may just have opened. That one shows the strip's own
  // channel and is bound again only if Dynamics is another.
  if (TChannelForm* vorneDynamics = ScreenPanel(Screen, tStripPanel::VorneDynamics)) {
    if (!ViewingVorne) {
      DisplayVorneDynamicsForm(0);  // closes it
      DisplayDynamicsForm(0);
    } else if (vorneDynamics->Channel != Dynamics) {
      RetargetPanel(*vorneDynamics, Dynamics, true);
    }
  }
  // The pre-amp panel has no counterpart in the other view, so it is only bound to the new
  // channel.
  if (TChannelForm* preAmp = ScreenPanel(Screen, tStripPanel::VornePreAmp); preAmp && preAmp->Channel != Dynamics)
    RetargetPanel(*preAmp, Dynamics, true);
}

// A channel without external controllers closes the panel. One of the same kind takes the open
// panel over, and another kind needs a new panel: going from a stereo L-ISA channel to a mono one
// changes from StereoLISA to Plain.
void TChannelForm::HandOverExternalPanel() {
  TChannelForm* external = ScreenPanel(Screen, tStripPanel::External);
  if (!external) return;
  const auto* ch = dynamic_cast<const tChannel*>(Channel);
  if (!ch || ch->DataRec.ExternalControllers == 0) {
    CloseScreenPanel(Screen, tStripPanel::External);
  } else if (ExternalKindOf(external->Channel) == ExternalKindOf(Channel)) {
    RetargetPanel(*external, Channel, true);
  } else {
    // Must come first, because DisplayExternalForm is a toggle and would only close a panel that
    // is still open.
    CloseScreenPanel(Screen, tStripPanel::External);
    DisplayExternalForm();
  }
}

// True means go on, also when the strip has no channel. On a refusal the user is told and the
// calling key, if there is one, is set back to 0 so that it does not stay lit.
bool TChannelForm::CheckedSingleFXOutput(tKXButton32* CallingButton) {
  const auto* ch = dynamic_cast<const tChannel*>(GetOnTopChannel());
  if (!ch || !ch->HasMultipleOutputs(cgFX)) return true;
  if (ModelConsoleHooks.ShowInformation) ModelConsoleHooks.ShowInformation(kMultipleFXOutputsText, Screen, nullptr);
  if (CallingButton) CallingButton->SetValue(0);
  return false;
}

void TChannelForm::HandOverFXPresetsPanel(const std::function<bool(const tConsoleList* Served)>& Keeps) {
  // The function passed on refers to Keeps by reference, so it is valid only during this call and
  // must not be stored. Keeps is not asked when the output check has already refused.
  if (!StripPanelFactories.HandOverFXPresetsForm) return;
  // Asked only while a panel is open: the refusal is told for that one.
  StripPanelFactories.HandOverFXPresetsForm(
      *this, [&](const tConsoleList* Served) { return CheckedSingleFXOutput(nullptr) && Keeps(Served); });
}

namespace {
// The aux number is the band of the send module and must fit a byte; without the range test 256
// would wrap to aux 0. The value is rounded, so 0.4 is off and 0.6 is on.
bool AuxSendSwitchOn(const TChannelForm& Strip, uint8_t Parameter, int AuxID) {
  if (AuxID < 0 || AuxID > 255) return false;
  const tController* c = PanelControlOf(Strip.GetOnTopChannel(), Parameter, kAuxSendModule, uint8_t(AuxID));
  return c && std::lround(c->NextValue) != 0;
}
}  // namespace

// Follows the send's switch: when it is off the screen's panel is closed, otherwise it is shown
// for this aux. Nothing happens when no IAuxSendProcessing is registered.
void TChannelForm::DisplayKlangProcessing(int AuxID) {
  IAuxSendProcessing* panels = OpenPanels().Find<IAuxSendProcessing>();
  if (!panels || !ValidScreen(Screen)) return;
  if (!AuxSendSwitchOn(*this, kKlangModeParameter, AuxID)) {
    panels->CloseKlang(Screen);
    return;
  }
  // The other panels make way, unless the sends panel stays beside it.
  if (!ScreenPanel(Screen, tStripPanel::AuxSends)) CloseOtherChannelScreens(Screen, Slot(Screen, tStripPanel::Klang));
  panels->ShowKlang(*this, AuxID);
}

void TChannelForm::DisplayPivexProcessing(int AuxID) {
  IAuxSendProcessing* panels = OpenPanels().Find<IAuxSendProcessing>();
  if (!panels || !ValidScreen(Screen)) return;
  if (!AuxSendSwitchOn(*this, kPivexInsertParameter, AuxID)) {
    panels->CloseNode(Screen);
    return;
  }
  // Closes the sends panel too, which DisplayKlangProcessing leaves standing.
  CloseOtherChannelScreens(Screen, Slot(Screen, tStripPanel::AuxNode));
  panels->ShowNode(*this, AuxID);
}

void TChannelForm::HandOverAuxProcessingPanels(bool WithNodes) {
  IAuxSendProcessing* panels = OpenPanels().Find<IAuxSendProcessing>();
  if (!panels) return;
  constexpr int kNodePivex = 1, kNodeKlang = 2;
  // Both are read before the calls below, which open and close panels.
  const int remembered = panels->RememberedNodeAux(), mode = panels->NodeDisplayMode();
  if (WithNodes) {
    // An open node panel has priority over the remembered aux. Zero is a valid aux, so only a
    // negative number means none.
    if (const int aux = panels->OpenNodeAux(Screen); aux >= 0)
      DisplayPivexProcessing(aux);
    else if (remembered >= 0 && mode == kNodePivex)
      DisplayPivexProcessing(remembered);
  }
  // Read after the node step, since DisplayPivexProcessing may have closed the Klang panel by
  // then. A remembered aux is used only while the console has Klang enabled.
  if (const int aux = panels->OpenKlangAux(Screen); aux >= 0)
    DisplayKlangProcessing(aux);
  else if (remembered >= 0 && mode == kNodeKlang && TheConsole && TheConsole->IsKlangEnabled())
    DisplayKlangProcessing(remembered);
}
