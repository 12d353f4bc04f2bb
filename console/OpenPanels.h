// The one registry of open panels. Features in one folder may not include
// another folder's headers, yet a key on the surface or a touch on a strip
// must reach a panel that another feature shows (the channel copy panel, the
// Matrix Inputs screen, the Aux Nodes panel, ...). Each such panel kind has a
// small interface of the calls others make; the panel registers itself under
// that interface while it is open and withdraws when it closes or is freed.
// A caller asks for the interface and does nothing while no panel is open,
// so panels of features not built yet simply never answer.
//
// Every call runs on the GUI thread.
#pragma once

#include <cstdint>
#include <typeindex>
#include <unordered_map>

class tConsoleList;
class tController;
class tRTControl;
class tKXButton32;
class TChannelForm;
namespace ui {
class TComponent;
}

class TOpenPanels {
public:
  // The panel `panel` is open under interface `I`. A second panel of the
  // same kind replaces the first: each kind is shown once.
  template <class I>
  void Opened(I* panel) {
    if (panel) panels_[std::type_index(typeid(I))] = panel;
  }

  // The panel is closing or being freed. Only the registered panel is
  // withdrawn, so a late close of a replaced panel leaves the new one.
  template <class I>
  void Closed(I* panel) {
    auto it = panels_.find(std::type_index(typeid(I)));
    if (it != panels_.end() && it->second == panel) panels_.erase(it);
  }

  // The open panel of kind `I`, or null.
  template <class I>
  I* Find() const {
    auto it = panels_.find(std::type_index(typeid(I)));
    return it == panels_.end() ? nullptr : static_cast<I*>(it->second);
  }

private:
  std::unordered_map<std::type_index, void*> panels_;
};

// The program's registry.
TOpenPanels& OpenPanels();

// Keeps a panel registered for its own lifetime: a panel holds one as a
// member, calls Open when it is shown and is withdrawn on Close or when it is
// freed, whichever comes first.
template <class I>
class TOpenPanelEntry {
public:
  explicit TOpenPanelEntry(I* panel) : panel_(panel) {}
  ~TOpenPanelEntry() { Close(); }
  TOpenPanelEntry(const TOpenPanelEntry&) = delete;
  TOpenPanelEntry& operator=(const TOpenPanelEntry&) = delete;

  void Open() { OpenPanels().Opened<I>(panel_); }
  void Close() { OpenPanels().Closed<I>(panel_); }
  bool IsOpen() const { return OpenPanels().Find<I>() == panel_; }

private:
  I* panel_;
};

// ---- The panel kinds others call.

// The multi set-up panel: while it is open, a strip's copy key joins
// channels to the multi being built, and the strips' LCD keys pick the
// channels it may take.
class IMultiSetupPanel {
public:
  virtual ~IMultiSetupPanel() = default;
  // The multi being built (none yet: null).
  virtual const tConsoleList* BuildingMulti() const = 0;
  virtual bool CanSelectChannel(const tConsoleList* Channel) const = 0;
  // A strip's key picked its channel: added to the multi or taken off.
  virtual void SelectChannelForm(TChannelForm& Form) = 0;
};

// Opens the multi set-up panel for a strip. The multis' unit keeps one
// registered from the program's start, so that CREATE_MULTI on a bay opens
// the panel without the bays knowing the multis' folder.
class IMultiSetupOpener {
public:
  virtual ~IMultiSetupOpener() = default;
  // Closes an open panel and opens one from the strip for the channel
  // (a strip of a new multi may not show its channel yet).
  virtual void OpenMultiSetup(TChannelForm& Strip, tConsoleList* Channel) = 0;
  // Closes the open panel: any (From null), or only one opened from the
  // strip From.
  virtual void CloseMultiSetup(const TChannelForm* From) = 0;
};

// Opens the routing panel of a strip's routing key. The routing unit keeps
// one registered from the program's start, so that a strip's key opens the
// panel without the strips knowing the IO folder.
class IRoutingPanelOpener {
public:
  virtual ~IRoutingPanelOpener() = default;
  // The key went on for the route controller: the strip's panel (made when
  // it has none) shows that route beside the strip, one signal wide when
  // ForceMono.
  virtual void OpenRouting(TChannelForm& Strip, tKXButton32& Button, tController& Control, bool ForceMono) = 0;
  // The key went off: the panel closes when that key opened it.
  virtual void CloseRouting(TChannelForm& Strip, const tKXButton32& Button) = 0;
  // The strip goes: its panel, which goes with it, lets go of the key.
  virtual void StripFreed(TChannelForm& Strip) = 0;
};

// The channel copy panel: while it is open, the strips' LCD keys pick the
// channels to copy to.
class IChannelCopyPanel {
public:
  virtual ~IChannelCopyPanel() = default;
  // The channel copied from (null: none chosen).
  virtual const tConsoleList* CopySource() const = 0;
  // A strip's LCD key picked its channel (Folded: shown as one buss).
  virtual void SelectChannel(tConsoleList* /*Channel*/, bool /*Folded*/) {}
  // Its calling key lets go when the panel closes: a panel going before it
  // makes it forget the key.
  virtual void ForgetCallingButton(const tKXButton32* /*Button*/) {}
  virtual void CloseCopyPanel() {}
};

// The channel list: a channel brought to a fader from elsewhere ends the
// list's editing mode.
class IChannelListPanel {
public:
  virtual ~IChannelListPanel() = default;
  virtual void SwitchEditing(bool On) = 0;
  // Fills the list again from the console.
  virtual void RefreshList() {}
};

// Panels waiting for a channel chosen elsewhere (the channel list in select
// mode hands its choice to the first that waits, before the surface): the
// macro editor assigning a channel macro, the Fader Banks panel assigning a
// master fader, the External Control panel assigning the L-ISA master.
class IChannelMacroAssign {
public:
  virtual ~IChannelMacroAssign() = default;
  virtual bool AssigningChannelMacro() const = 0;
  virtual void AssignChannelMacro(uint16_t ChannelID) = 0;
};
class IMasterFaderAssign {
public:
  virtual ~IMasterFaderAssign() = default;
  virtual bool AssigningMasterFader() const = 0;
  virtual void MasterChannelSelected(tConsoleList* Channel) = 0;
};
class ILISAMasterAssign {
public:
  virtual ~ILISAMasterAssign() = default;
  virtual bool AssigningLISAMaster() const = 0;
  // Null cancels the assignment.
  virtual void LISAMasterSelected(tConsoleList* Channel) = 0;
};

// The Global Set to Defaults panel: while it is open, its undo snapshot is
// kept when mirroring ends; entering Live closes it as its own close does.
class IDefaultsPanel {
public:
  virtual ~IDefaultsPanel() = default;
  virtual void CloseDefaultsPanel() {}
};

// What entering Live stops on the processing screens: the FX presets
// panels close (area 7 restricted) and gang building on the graphic EQ
// panel ends (area 3). The processing unit keeps one registered from the
// program's start.
class ILiveEntryProcessing {
public:
  virtual ~ILiveEntryProcessing() = default;
  virtual void CloseFXPresetsPanels() = 0;
  virtual void StopGangBuilding() = 0;
};

// What the operator lock asks of the IO screens: entering Live closes every
// channel names panel and, with IO changes refused, the optical-loop
// conform panel, and ends a pending copy-audio edit; after any change of
// mode the Audio I/O panel lets its renaming follow the lock. The IO unit
// keeps one registered from the program's start.
class ILiveEntryIO {
public:
  virtual ~ILiveEntryIO() = default;
  virtual void CloseChannelNamesPanels() = 0;
  virtual void StopIOEditing() = 0;
  virtual void CheckAudioIOSecurity() = 0;
};

// The options panel: every route that changes a console option refreshes
// it while it is open.
class IOptionsPanel {
public:
  virtual ~IOptionsPanel() = default;
  // Every control of every page shows the stored values again.
  virtual void GetValues() = 0;
  // Only the buttons of the gangs page.
  virtual void SetGangScopeButtons() = 0;
};

// The graphic EQ panel: while it holds the centre bay's faders, the bay asks
// it to let go before it puts a bank there again.
class IGraphicEQFaders {
public:
  virtual ~IGraphicEQFaders() = default;
  virtual bool FadersAssigned() const = 0;
  // The bands leave the bay without touching its LEDs: the bay's next
  // owner sets them.
  virtual void ReleaseFaders() = 0;
};

// The FennikRack panel: while a rack channel's row is on the centre bay's
// faders, the bay asks it to let go before it puts a bank there again.
class IFennikRackFaders {
public:
  virtual ~IFennikRackFaders() = default;
  virtual bool FadersAssigned() const = 0;
  // The row leaves the bay's strips; the bay's next owner fills them.
  virtual void ReleaseFaders() = 0;
};

// The Matrix Inputs screen: with no other target, the work surface's
// touch-turn rotary turns its chosen nodes; a bank switch raises it on its
// bay.
class IMatrixInputsScreen {
public:
  virtual ~IMatrixInputsScreen() = default;
  // The screen becomes the rotary's target when it may (some node chosen,
  // no other form holding the rotary); true when it holds it.
  virtual bool TakeTouchTurn() = 0;
  // Steps of the rotary for the chosen nodes.
  virtual void TouchTurn(int Steps) = 0;
  // 0 master screen, 1 and 2 the fader bays' screens, 3 floating.
  virtual int Placement() const = 0;
  virtual void Raise() = 0;
  // The screen shows the console's values again (after a cue recall).
  virtual void ShowValues() = 0;
};

// The "Aux Nodes" panel: the work surface's touch-turn rotary, once let go,
// goes back to the panel while it has nodes selected.
class IAuxNodesPanel {
public:
  virtual ~IAuxNodesPanel() = default;
  // Nodes are selected and no other touch form took the rotary last.
  virtual bool AuxNodesTouchTurnActive() const = 0;
  // The panel's own controls become the rotary's and key's targets.
  virtual void AssignAuxNodesTouchTurn() = 0;
  // A surface's 2nd-function mode went on or off: the selected nodes show
  // what the touch-turn rotary and key drive now.
  virtual void Function2Changed(bool On) = 0;
};

// The KLANG and aux-node (Pivex) processing panels of an aux send: while
// one is open on a screen, the strip that becomes the assigned one shows
// its own send to that aux there, and the node display remembers an aux
// for strips assigned later. The panels' unit keeps one registered while
// the program runs.
class IAuxSendProcessing {
public:
  virtual ~IAuxSendProcessing() = default;
  // The aux (the send's band) whose send the screen's open panel of the
  // kind shows; -1 when none is open.
  virtual int OpenKlangAux(int Screen) const = 0;
  virtual int OpenNodeAux(int Screen) const = 0;
  // The aux the node display remembers (-1: none) and the display's mode
  // (1 Pivex processing, 2 KLANG processing, anything else none).
  virtual int RememberedNodeAux() const = 0;
  virtual int NodeDisplayMode() const = 0;
  // The screen's panel of the kind shows the strip's send to the aux, or
  // closes.
  virtual void ShowKlang(TChannelForm& Strip, int Aux) = 0;
  virtual void CloseKlang(int Screen) = 0;
  virtual void ShowNode(TChannelForm& Strip, int Aux) = 0;
  virtual void CloseNode(int Screen) = 0;
};

// The snapshots panel: a controller changed outside its own editing (a
// rack rebuilt for another type) shows its new value there.
class ISnapshotsPanel {
public:
  virtual ~ISnapshotsPanel() = default;
  virtual void UpdateControllerChange(tController* Controller, float OutputValue) = 0;
  // What the cue commands (group 1800) ask of the panel and the cue list
  // views it keeps; nothing where the panel does not override.
  // The selected and current cue shown on the panel and the surface.
  virtual void SetSurfaceSnapshot() {}
  // Row Index + 1 refilled (-1: every row) and, with Scroll, brought into
  // view; Centre centres it.
  virtual void CuesChanged(int /*Index*/, bool /*Scroll*/, bool /*Centre*/) {}
  // A list option, safe, the duration timer or the time format changed.
  virtual void OptionsChanged() {}
  // The range edit: 0 ends it discarding its edits, 1 starts it, 2
  // confirms it; FromPeer: not passed on again.
  virtual void EditSnapshotRange(int /*Value*/, bool /*FromPeer*/) {}
  // The cues First to Last selected (Include) or deselected in the
  // running select action.
  virtual void SetSelectList(int /*First*/, int /*Last*/, bool /*Include*/) {}
  // Undo copies of the cues of a running range edit are kept.
  virtual void EnableEditKeepSelection() {}
  // Entering Live with cue edits refused: the panel's pending action
  // (insert, rename, move, ...) ends as if none had been chosen.
  virtual void CancelAction() {}
};

// Shows or hides the Snapshots panel (value as its command takes it: 1
// show, 0 hide, 2 hide when topmost else bring to the front, negative
// toggles); gives whether it is now visible.
class ISnapshotsPanelOpener {
public:
  virtual ~ISnapshotsPanelOpener() = default;
  virtual bool ShowSnapshotsPanel(int Value) = 0;
};

// The cue group views (the Snapshot Groups panel and the cue modes
// indicator): a change of the cue list's group options shows there.
class ICueGroupViews {
public:
  virtual ~ICueGroupViews() = default;
  virtual void GroupOptionsChanged() = 0;
  // The "Display Cue Mode indicators" option switched.
  virtual void DisplayCueModes(bool On) = 0;
};

// The "Snapshot Control by MIDI" panel, one of the cue list views that
// refresh together: a change to the cues, to the selected cue or to the
// list's MIDI options shows there.
class IMIDIControlPanel {
public:
  virtual ~IMIDIControlPanel() = default;
  // Every row and both option buttons again.
  virtual void RefreshValues() = 0;
  // The row of cue Index again.
  virtual void RefreshCue(int32_t Index) = 0;
};

// The timecode settings: the console sends them to the timecode section
// after a session load and when the surfaces are reset, and a frame rate
// the section reports shows on the Timecode & Transport panel.
class ITimecodeSettings {
public:
  virtual ~ITimecodeSettings() = default;
  virtual void SendTimecodeSettings() = 0;
  virtual void ReceivedFrameRateChanged() = 0;
};

// The Transport panel, made once and shown or hidden: the main form's
// quarter-frame tick and repeat timer, the locate points' commands, the
// macros (which may reserve the master section's transport keys) and the
// Audio Sync panel reach it here. The panels' unit keeps one registered
// from the program's start.
class ITransportPanel {
public:
  virtual ~ITransportPanel() = default;
  // Redraws the figures of the time that changed (every fourth tick).
  virtual void Update_Timecode(int32_t Time) = 0;
  // The title (source, frame rate, audio sync) and the flashing keys
  // (every 100 ms).
  virtual void Update_Sync() = 0;
  // Everything again: the locate labels, the title, the surface keys' LCDs.
  virtual void GetValues() = 0;
  // Puts the transport and locate keys on the master section's macro keys
  // 14 to 23 (true) or takes them off (false).
  virtual void AssignMacroButtons(bool Assigned) = 0;
  // Makes the panel at the program's start (once the transport exists),
  // shown when it was shown as the program last ended.
  virtual void CreateAtStart() = 0;
};

// The mix editor while it is open: what the automation recorder and the
// track list tell it. Nothing answers until the editor is built.
class IMixEditorPanel {
public:
  virtual ~IMixEditorPanel() = default;
  // A value of the control was recorded at Time while automation runs.
  virtual void Update_AutoChannel(tRTControl* Control, int32_t Time, uint8_t Flags) = 0;
  virtual void Repaint_AutoChannel(int32_t Track) = 0;
  virtual void RepaintEvents() = 0;
  // The write-to-start and write-to-end buttons' enabling.
  virtual void EnableWriteButtons() = 0;
  // The track list goes (selection and name panels let go of it), and a
  // new one stands (the names are made anew).
  virtual void DropTracks() = 0;
  virtual void TracksMade() = 0;
  // The global safe button shows the console's safe flags.
  virtual void ShowGlobalSafe(uint8_t Flags) = 0;
};

// The Mix Passes panel while it is open: the buttons follow a pass's start
// and end and the discardable pass.
class IMixPassesPanel {
public:
  virtual ~IMixPassesPanel() = default;
  virtual void EnableButtons() = 0;
};

// The Automation Options panel while it is open: a setting changed.
class IAutoOptionsPanel {
public:
  virtual ~IAutoOptionsPanel() = default;
  virtual void RefreshOptions() = 0;
};

// The Locate Points panel while it is open: the points changed; Row is the
// point to select, -1 none.
class ILocatePointsPanel {
public:
  virtual ~ILocatePointsPanel() = default;
  virtual void LocatesChanged(int32_t Row) = 0;
};

// The solo mix panel ("Solo UpMix/DownMix"), shown once: the solo update
// redraws it when it shows the width that changed, and the solo buss's
// strip closes it with its other pop-ups. The solo mix unit keeps an
// opener registered from the program's start, so that a solo buss's key
// opens the panel without knowing the monitoring folder.
class ISoloMixPanel {
public:
  virtual ~ISoloMixPanel() = default;
  // The width whose solo mix source the panel shows.
  virtual int ShownSourceType() const = 0;
  virtual void CloseSoloMixPanel() = 0;
};
class ISoloMixPanelOpener {
public:
  virtual ~ISoloMixPanelOpener() = default;
  // Opens the panel over Owner at Left, Top with the key Calling (released
  // when it closes), trimming on strip Strip of surface WS (0: touch-turn);
  // an open panel closes first.
  virtual void OpenSoloMixPanel(ui::TComponent* Owner, tKXButton32* Calling, int WS, int Strip, int Left, int Top) = 0;
};

// The buss channel setup panels: the ident kinds changed, so every open one
// names its ident key again. The setup panels' unit keeps one registered
// from the program's start.
class IBussIdentButtons {
public:
  virtual ~IBussIdentButtons() = default;
  virtual void LabelIdentButtons() = 0;
};

// The Speakers panel: the delay units of the outputs changed, so its delay
// readouts show the delays in the new units.
class ISpeakersPanel {
public:
  virtual ~ISpeakersPanel() = default;
  virtual void RefreshSpeakerDelays() = 0;
};

// The control-room strip of the master section, while a console is built:
// a surface reset binds its switches again and relights its own LED.
class IControlRoomStrip {
public:
  virtual ~IControlRoomStrip() = default;
  virtual void RefreshLEDs() = 0;
};

// The monitoring panel, while a console is built: a surface reset binds
// its master-section switches again so that their LEDs go out afresh.
class IMonitoringPanel {
public:
  virtual ~IMonitoringPanel() = default;
  virtual void RefreshLEDs() = 0;
};

// The two solo buss strips, from the console's build to the session's
// close: the options and the meter and fader commands that change what
// they show reach them here.
class ISoloStrips {
public:
  virtual ~ISoloStrips() = default;
  virtual void SwitchDelayWholeMilliseconds() = 0;
  virtual void SetDualSoloButtons() = 0;
  virtual void SetFloatingMetersButtons() = 0;
  virtual void SetAssignButtons() = 0;
};
