// The panels a strip opens on its screen: one of each kind per screen, held
// in the screen's panel slot. The expanded EQ panels live for the whole run
// and are only shown and hidden; the others are made when opened and freed
// when closed, and a panel clears its slot as it goes. Panels of features
// that are not built here come from the factories their owners register;
// while a factory is unset nothing opens. GUI thread only.
#pragma once

#include <functional>

#include "screens/strips/ChannelForm.h"

class TDynamicEQBandForm;
class tAuxSendModule;

constexpr int kPanelScreens = 8;
// Screen geometry: every screen is 1024 by 768 pixels.
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// The panel of a kind open on a screen (nil when none, or outside 0..7).
TChannelForm* ScreenPanel(int Screen, tStripPanel Kind);
// Records (or, with nil, forgets) the panel of a kind on a screen.
void SetScreenPanel(int Screen, tStripPanel Kind, TChannelForm* Panel);
// Closes the screen's panel of a kind: the EQ panels hide, the others are
// freed.
void CloseScreenPanel(int Screen, tStripPanel Kind);
// Every panel of the screen but Keep closes (screens 0 to 7).
void CloseOtherChannelScreens(int Screen, TChannelForm* Keep);
// A panel closed from its own key: hidden and out of its slot now, freed
// when the next panel opens or closes (not while its key is handling).
void ClosePanelLater(TChannelForm* Panel);
// Every screen's panels are freed (the end of a run, a test's end).
void FreeScreenPanels();
// A panel being freed leaves whichever slot holds it.
void ForgetScreenPanel(TChannelForm* Panel);

// The panel makers of the features that own the panel classes. Each takes
// the strip asking (the panel's owner is the strip's owner; the strip sets
// the parent) and gives the panel or nil. Unset: nothing opens.
struct tStripPanelFactories {
  // The channel setup panel of a channel type (a buss leg is type 7).
  std::function<TChannelForm*(TChannelForm& Strip, int ChannelType)> CreateChannelSetupForm;
  // The feeds panel of inputs and groups, and the solo buss's no-solo
  // set-up panel.
  std::function<TChannelForm*(TChannelForm& Strip)> CreateChannelFeedsForm;
  std::function<TChannelForm*(TChannelForm& Strip)> CreateNoSoloSetupForm;
  // The dynamics panel, multiband or not, at a row of bands.
  std::function<TChannelForm*(TChannelForm& Strip, bool Multiband, int RowAssigned)> CreateDynamicsForm;
  std::function<TChannelForm*(TChannelForm& Strip, bool Tubes)> CreateVornePreAmpForm;
  std::function<TChannelForm*(TChannelForm& Strip)> CreateVorneEQForm;
  std::function<TChannelForm*(TChannelForm& Strip, int RowAssigned)> CreateVorneDynamicsForm;
  // The aux-sends panel, scrolled to the aux (1-based).
  std::function<TChannelForm*(TChannelForm& Strip, int nAux)> CreateAuxSendsForm;
  // The node panel of a screen that has none, owned by the strip; and a
  // node shown in it on a surface screen.
  std::function<TChannelForm*(TChannelForm& Strip)> CreateAuxNodeExpandedForm;
  std::function<void(TChannelForm& Panel, tAuxSendModule* Node, int Screen)> SetAuxNode;
  // The external-control panel of the channel's partner bits.
  std::function<TChannelForm*(TChannelForm& Strip)> CreateExternalForm;
  // A dynamic-EQ band panel beside the EQ panel, owned by its owner.
  std::function<TDynamicEQBandForm*(TChannelForm& EQPanel)> CreateDynamicEQForm;
  // The docked EQ graph window follows the screen's EQ panel.
  std::function<void(TChannelForm& EQPanel)> PointEQGraphForm;
  // The names list for a panel's name (its controller): owned by the
  // panel's owner, placed by the calling key and shown; Closed runs when
  // the list closes by its own key. Gives what closes the list, or nothing
  // when no list opened.
  std::function<std::function<void()>(TChannelForm& Panel, tController* Name, tKXButton32& CallingButton,
                                      std::function<void()> Closed)>
      CreateChannelNamesForm;
  // The channel presets panel of the panel's channel for a module type (0
  // the whole channel), its bottom edge at Bottom; a second call from the
  // same screen closes it.
  std::function<void(TChannelForm& Panel, int ModuleID, int Bottom)> DisplayPresetsForm;
  // The channel copy panel copying to other channels from the panel's
  // channel, called by the panel's key, with the scope of a module type lit.
  std::function<void(TChannelForm& Panel, tKXButton32* CallingButton, int ModuleID)> OpenChannelCopyForm;
  // The screen's channel presets panel, when open, goes on for the strip
  // that became the assigned one where Keeps says so of the panel's
  // channel, and closes where not.
  std::function<void(TChannelForm& Strip, const std::function<bool(const tConsoleList* PanelChannel)>& Keeps)>
      HandOverPresetsForm;
  // The screen's FX presets panel, when open, moves beside the strip that
  // became the assigned one and serves its channel where Keeps says so of
  // the channel it served, and closes where not.
  std::function<void(TChannelForm& Strip, const std::function<bool(const tConsoleList* Served)>& Keeps)>
      HandOverFXPresetsForm;
  // A strip or panel is being freed: what works for it lets go.
  std::function<void(TChannelForm& Form)> ChannelFormFreed;
  // The FX presets panel of the panel's screen for a send of its channel
  // (Module 14 the output, 8 an insert at Band), or closed when open there.
  std::function<void(TChannelForm& Panel, int Module, int Band, tKXButton32* CallingButton)> ToggleFXPresetsForm;
  // The parameter panel of an FX channel's effect beside the strip panel,
  // for the send (module ID) it was opened for; not yet placed nor shown.
  std::function<TChannelForm*(TChannelForm& Strip, tConsoleList* FXChannel, uint32_t ModuleID)> CreateFXTypeForm;
};
extern tStripPanelFactories StripPanelFactories;

// How the channel of an open panel stands to the channel of the strip
// taking it: the same type, related (one's type is the other's buss
// type) or another.
enum class tPanelKin { Same, Related, Other };
tPanelKin PanelKinOf(const tConsoleList* Panel, const tConsoleList* Strip);

// Placement rules, in the strip's parent's coordinates.
// Setup and feeds panels: next to the strip (at its left on the master
// screen, else centred on its right edge), moved a strip width at a time
// to the left until it fits the parent's width.
int SidePanelLeft(int Screen, int StripLeft, int StripWidth, int PanelWidth, int ParentWidth);
// The expanded EQ: centred on the strip and kept inside the parent.
int CentredPanelLeft(int StripLeft, int StripWidth, int PanelWidth, int ParentWidth);
