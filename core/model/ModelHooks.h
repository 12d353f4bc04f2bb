// What the console model (core/model with core/modules) calls in the layers
// above it: one table per layer, each filled in the one place where that
// layer starts, so that a call up never goes through more than one entry.
// An unset entry answers as a console without that layer would; each table
// says what that means. ModelHookOwners (HookOwners.h) names the unit that
// fills each entry, and the hook check requires every entry of a built unit
// to be set. Everything here is called on the GUI thread.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model/ControlID.h"
#include "core/model/RackTypes.h"

class tConsoleList;
class tModule;
class tController;
class tChannel;
class tConsole;
class tGroup;
class tKXStream;
class tPreset;
class tPlayerRec;
class tMacro;
class tAudioSource;
class tConsoleSnapshot;
struct tConsoleLayoutRec;
class tRTControl;
class TChannelForm;
namespace ui {
class TForm;
}

// ---- Screens: the strip, processing, monitoring and IO screens and their
// panels (effects, Pellark and FennikRack processing, the feed matrices).
// Set where the screens start. Unset: nothing shown or closed, no effect or
// Pellark classes (plain modules), default feed gains, no FX resource map.
struct tModelScreenHooks {
  // Closes a strip screen; the screen takes itself out of ChannelForms (a
  // form of the master surface form or an expanded EQ form through its own
  // close request).
  std::function<void(tChannel* Channel, void* Form)> CloseChannelForm;
  // An aux output was renamed: the surface rows that carry its sends show
  // the new name.
  std::function<void(tChannel* AuxOutput)> AuxNameChanged;
  // A strip screen shows which processing of its channel is in use.
  std::function<void(void* Form, bool SDActive, bool VorneActive)> ShowProcessingActive;
  std::function<void()> RefreshChannelNamesPanel;
  // Monitoring: the group-to-group feed matrix of a group output.
  std::function<tAudioSource*(uint8_t StereoMode)> CreateAudioSource;
  std::function<tAudioSource*(tKXStream& Stream)> LoadAudioSource;
  std::function<void(tAudioSource* Source, tKXStream& Stream)> StoreAudioSource;
  std::function<void(tAudioSource* Source)> FreeAudioSource;
  // Pellark and FennikRack processing resources.
  std::function<void(int First, int Count)> AssignVorneChannels;
  // The first channel of a free run of Count Pellark channels, or -1 (and
  // unset): asked before a channel that uses them goes stereo.
  std::function<int(int Count)> ObtainVorneChannels;
  // A Pellark pre-amp's channel is unrouted and given back.
  std::function<void(tModule* PreAmp)> ReleaseVorneChannel;
  // The FennikRack allocator: the engine channel a rack channel would run
  // on for a type (-1: none), taking it, and giving back the channel's (and,
  // for the even rack of a pair, its partner's).
  std::function<int(tChannel* Channel, bool Stereo, int FennikType)> FennikObtainEngineChannels;
  std::function<void(tChannel* Channel, int EngineChannel)> FennikAssignEngineChannel;
  std::function<void(tChannel* Channel)> FennikUnAssignEngineChannels;
  // A cue recall's type change of a rack left without an engine channel:
  // the rack at that index rebuilt for the type (plus 128 for a pair), as
  // the recall's own change, not passed on to other consoles.
  std::function<void(int32_t RackIndex, int32_t TypeValue)> FennikRecallRackType;
  // A channel's title changed: the Pivex processors of its sends take the
  // new name.
  std::function<void(tChannel* Channel)> PivexUpdateNameFromChannel;
  // The strip screens of a channel show its multi membership again.
  std::function<void(tChannel* Channel)> SwitchMulti;
  // The strip screens of a channel redraw it (a new cue-list section).
  std::function<void(tChannel* Channel)> RefreshChannelForms;
  // Effects: the factory FX presets on a new FX group when the channel
  // preset list is empty; the FennikRack factory presets.
  std::function<void(tGroup* Group)> CreateFactoryFXPresets;
  // The effects panel lets go of the FX modules before FX channels are
  // made, changed or removed.
  std::function<void()> ClearEffects;
  std::function<void(tGroup* Group)> InstallFennikPresets;
  // The panels that follow the last assigned channel.
  std::function<void(tChannel* Channel)> ShowAuxSendNodes;
  std::function<void(tChannel* Channel)> ShowChannelScope;
  // The IO screens' copy-audio presets (cleared with the audio IO).
  std::function<void()> ClearCopyAudioPresets;
  // A rack's socket groups came or are going: the copy-audio presets take
  // or drop their sockets.
  std::function<void(int Group)> AddCopyAudioSockets;
  std::function<void(int Group)> RemoveCopyAudioSockets;
  // A rack's automatic mic mixer card came on line: the mixer panel shows
  // it connected when it shows that rack (set by the AMM panel's unit).
  std::function<void(int Rack)> AMMCardOnline;
  // The IO screens' senders of socket values: the IO device manager
  // (queued per device; set by links/io/IODeviceManager where the program
  // starts), the mic, AES and automatic mic mixer cards in the card slots
  // (each sends only to a rack of its own card type), the HD-SDI card
  // settings of a rack slot.
  std::function<void(uint8_t PortType, uint8_t PortNumber, float Value, uint16_t Socket, uint8_t Parameter)>
      SendIODeviceControllerValue;
  std::function<void(int Rack, int Socket, int Value)> SendMicCardSwitch;
  std::function<void(int Rack, int Socket, float Gain)> SendMicCardGain;
  std::function<void(int Rack, int Socket, int Value)> SendAESCardControl;
  std::function<void(int Rack, int Channel, float Weight)> SendAMMWeight;
  std::function<void(int Rack, int Channel, int Group)> SendAMMGroup;
  std::function<void(int Rack, int Channel, float Floor)> SendAMMFloor;
  std::function<void(int Rack, int Slot)> SendHDSDISettings;
  std::function<void(int Rack, int Slot)> ResetHDSDISettings;
  // The card-box messages of an interface box rack: the console's channel
  // names to the box, and the box's names and status asked for.
  std::function<void(int Rack)> SendChannelNamesToCards;
  std::function<void(int Rack)> RequestBoxChannelNames;
  std::function<void(int Rack)> RequestBoxStatus;
  // The Signals Over panel of the monitoring screens: whether it is open,
  // opening it, and a socket's over to show.
  std::function<bool()> SignalsOverPanelOpen;
  std::function<void()> ShowSignalsOverPanel;
  std::function<void(uint16_t Socket)> UpdateSignalsOverPanel;
  // The monitoring sources and speaker sets forget a channel; true when
  // they held it.
  std::function<bool(uint16_t ChannelID)> ClearSourceRoutes;
  std::function<bool(uint16_t ChannelID)> ClearSpeakerRoutes;
  // Closes and frees a strip form of a bank.
  std::function<void(TChannelForm* Form)> CloseStripForm;
  // Closes and frees a bank overview form.
  std::function<void(ui::TForm* Form)> CloseOverviewForm;
  // Whether a multi's strip form is open and shows its members.
  std::function<bool(TChannelForm* Form)> ShowsMultiMembers;
  // The size of the overview screen (768 high, 1024 wide without one).
  std::function<int()> OverviewScreenHeight;
  std::function<int()> OverviewScreenWidth;
  // The module classes of the effects and the Pellark processing.
  std::function<tModule*(tChannel* Channel, const tControlID& ID)> CreateFXModule;
  std::function<tModule*(tChannel* Channel, const tControlID& ID)> CreateVorneModule;
  // The solo mix matrix's node gain for a source width; false when the
  // console has none for that width.
  std::function<bool(int SourceMode, int SourceIndex, int DestMode, int DestLeg, float& Gain)> SoloMixNodeGain;
  // The node gain of a group output's buss-to-buss feed matrix for source
  // leg SourceIndex into leg DestLeg of a buss of DestMode; false leaves the
  // default feed gain.
  std::function<bool(tAudioSource* Matrix, int SourceIndex, int DestMode, int DestLeg, float& Gain)> BussToBussNodeGain;
  // The engine FX resource type of an effect type (20001..20255); 0 unknown.
  std::function<uint16_t(int EffectType, int StereoMode)> FXResourceTypeOf;
  // Whether the engine reported the resource type available on DSP 0 or 1.
  std::function<bool(int Dsp, uint16_t ResourceType)> IsFXTypeAvailable;
  // Monitor matrix inputs not used by connected sources (a channel without
  // solo bussing may still solo while this is above 0); unset: none.
  std::function<int()> MonitorMatrixUnusedInputs;
  // The solo strip and bridge solo screens show their meters (not while
  // solo in place is on).
  std::function<void(bool Visible)> ShowSoloMeters;
  // Audio sync: the engine is sent the sync source in force (primary or
  // backup), first of the console-wide engine settings.
  std::function<void()> SendAudioSyncSource;
  // The colour-change position (0 to 255) of the meter standard in use:
  // the meter list's floor (unset: 0).
  std::function<int()> MeterStandardColourPosition;
};
extern tModelScreenHooks ModelScreenHooks;

// ---- Work surface, banks and groups. Set where the surface starts.
// Unset: no surface state to reset, no "sends to faders" channel.
struct tModelSurfaceHooks {
  // The surface code resets a section's own state when banks are rebuilt.
  std::function<void(int Section)> ResetSectionState;
  // The fader layer names go when the banks are built again.
  std::function<void()> ClearFaderLayerNames;
  // The active "sends to faders" channel (its aux sends are on the master faders).
  std::function<tConsoleList*()> SendsToFadersChannel;
  // The unfolded strip screens of a multi go back to their banks.
  std::function<void(tChannel* Multi)> FoldMultiScreens;
  // Join mode of a control group: every work surface's LCDs show the join
  // function (on), or go back to what they showed before (off).
  std::function<void(bool On)> SwitchJoinMode;
  // Lights a surface switch LED at a level (a meter's switch tally).
  std::function<void(int Port, int Element, int Level)> SetSwitchLED;
  // Mix groups joining: while any is, every work surface's LCD keys are
  // their join keys; when none is left they go back.
  std::function<void(bool Active)> SwitchGroupJoinMode;
  // A cue's recall: the bays show the cue layout's current layers and rows.
  std::function<void(const tConsoleLayoutRec& Layout)> RecallLayout;
  // A cue's recall of the layout first ends the active spill.
  std::function<void()> ClearActiveSpill;
  // Where a channel sits on the bays, as the lists show it.
  std::function<std::string(const tChannel* Channel)> FormatChannelLocation;
  // A channel put on a fader of its bay, its strip selected.
  std::function<void(tChannel* Channel)> BringChannelToSurface;
  // An aux's sends went onto the faders or off them: every bay's strips
  // bind their faders again.
  std::function<void()> ReassignStripFaders;
  // A channel picked from a list while a bay's LCD keys choose a bank's
  // channels: placed on the chosen bank (true), or no bank is choosing
  // (false, and unset).
  std::function<bool(uint16_t ChannelID)> LCDFunctionChannelSelected;
  // The console-wide OPTION latch: while it is on, a change made in the
  // OPTION mode on a multi member goes to its linked members too; off (and
  // unset), OPTION keeps the change to the member it was made on.
  std::function<bool()> OptionCopies;
};
extern tModelSurfaceHooks ModelSurfaceHooks;

// ---- Snapshots, presets and relative changes. Set where the snapshots
// start. Unset: no snapshot is told, no relative changes, no presets.
struct tModelSnapshotHooks {
  // A controller changed since the last snapshot.
  std::function<void(tController* Control)> SnapshotControllerChange;
  std::function<bool()> BulkRouteAssignment;
  std::function<bool()> RelativeChangesEnabled;
  std::function<bool(const tController* Control, int SnapshotGroup)> KeepsRelativeChanges;
  std::function<float(const tController* Control)> RelativeOffset;
  std::function<void(tController* Control, float Offset)> StoreRelativeOffset;
  // A preset's index in the presets list, and the preset of an index.
  std::function<int32_t(const tPreset* Preset)> PresetIndex;
  std::function<tPreset*(int32_t Index)> PresetAt;
  // The Pivex processor group, new or read (object ID 209).
  std::function<tGroup*(tConsole* Console)> CreatePivexProcessors;
  std::function<tGroup*(tKXStream& S)> LoadPivexProcessors;
  // A channel preset: taken from a channel (mono, one channel), recalled
  // onto another with a set of module types and recall flags, freed.
  std::function<tPreset*(tChannel* Channel)> TakePreset;
  std::function<void(tPreset* Preset, tChannel* Channel, const std::bitset<256>& ModuleScope, uint16_t Flags)>
      RecallPreset;
  std::function<void(tPreset* Preset)> FreePreset;
  // A channel's leg is gone: stored references to the output route go.
  std::function<void(int32_t Route)> RemoveOutputReferences;
  // The whole console held while the surface is offline: taken (owned by
  // the caller until freed), recalled at once, freed.
  std::function<tConsoleSnapshot*()> TakeConsoleSnapshot;
  std::function<void(tConsoleSnapshot* Snapshot)> RecallConsoleSnapshot;
  std::function<void(tConsoleSnapshot* Snapshot)> FreeConsoleSnapshot;
  // A cue or channel recall is running: what it sets comes from a recall.
  std::function<bool()> Recalling;
  // The cue list keeps every input's main/alt input select, and the inputs'
  // aux send levels and pans, out of a recall.
  std::function<bool()> InputSelectSafe;
  std::function<bool()> AuxSendSafe;
  // The snapshot auto-update switch is on with a non-empty option set: group
  // moves of faders and aux sends update the selected cues.
  std::function<bool()> AutoUpdateCues;
  // A solo buss's width change takes its routes off and puts them back as
  // one bulk route assignment.
  std::function<void(bool On)> SetBulkRouteAssignment;
};
extern tModelSnapshotHooks ModelSnapshotHooks;

// ---- Automation, transport and timecode. Set where the automation starts
// (ConnectAutomationToRTControls). Unset: time 0, stopped, forward, writing
// allowed, no recorded values, no automation scope, no players.
struct tModelAutomationHooks {
  std::function<int32_t()> CurrentTime;  // quarter frames
  std::function<bool()> Running;
  std::function<bool()> Reversing;
  std::function<bool()> WriteEnabled;
  std::function<int()> FrameRate;  // frames per second
  // The value of the last recorded value event of the control met walking
  // the events from the play position towards t2; false when none.
  std::function<bool(tRTControl* Control, int32_t t1, int32_t t2, float& Value)> RecordedValue;
  // The record/play scope: per channel group 1 to 24 the module types in
  // it; null when there is none.
  std::function<const std::array<uint32_t, 24>*()> AutomationScope;
  // The players list and a player's index in it.
  std::function<bool()> PlayersListExists;
  std::function<int32_t(const tPlayerRec* Player)> PlayerIndex;
  // The transport module's controller (group byte 255).
  std::function<tController*(uint8_t Band, uint8_t Parameter)> TransportController;
};
extern tModelAutomationHooks ModelAutomationHooks;

// ---- External control, MIDI and macros. Set where external control
// starts. Unset: no external modules (plain modules), no macros.
struct tModelExtControlHooks {
  // A macro's index in the macros list.
  std::function<int32_t(const tMacro* Macro)> MacroIndex;
  // A macro's name, as the setup panels show start macros.
  std::function<std::string(const tMacro* Macro)> MacroName;
  // The external control panel follows the last assigned channel.
  std::function<void(tChannel* Channel)> SelectExternalChannel;
  // The external and soft modules' class.
  std::function<tModule*(tChannel* Channel, const tControlID& ID)> CreateExternalModule;
  // A channel's fader-start macro (fader up or down; thresholds are raw
  // fader positions) or mute-start macro, fired when its condition holds.
  std::function<void(tMacro* Macro, uint8_t LoThresh, uint8_t HiThresh)> FaderMacroTriggered;
  std::function<void(tMacro* Macro)> MuteMacroTriggered;
  // Sends MIDI bytes (status byte first) to MIDI port 1 to 3; a cue's MIDI
  // list goes out through it when the cue is recalled.
  std::function<void(int32_t Port, const std::string& Bytes)> SendMIDIMessage;
  // A KLANG card was reported in the card slot (0 or 1): it is given the
  // KLANG connection's external-control ports.
  std::function<void(int Slot)> KlangCardOnLine;
};
extern tModelExtControlHooks ModelExtControlHooks;

// ---- Console network and remote screens. Set where the network starts.
// Unset: no peer is told anything, no message logging.
struct tModelNetworkHooks {
  // Tells peers of a mode input or a new null point made by a touch.
  std::function<void(tController* Control, uint8_t Mode)> MirrorModeInput;
  std::function<void(tController* Control)> MirrorNullPoint;
  // Message logging to the console network.
  std::function<bool()> MessageLogging;
  std::function<void()> StopMessageLogging;
  // A peer is connected and mirroring with it is on.
  std::function<bool()> MirroringPeer;
  // The remote screen hub exists.
  std::function<bool()> RemoteHubExists;
  // Network meters: the request flag, its reset with the block count, one
  // meter queued for the peers (gives the block's entry count), one sent to
  // the remote screens, and the block sent.
  std::function<bool()> MeterRequestPending;
  std::function<void()> RequestMeters;
  std::function<int(tController* Control)> QueueNetMeter;
  std::function<void(tController* Control)> SendToRemoteScreens;
  std::function<void()> NetXmtMeters;
  // The cue list's changed flag was set or cleared: the console network's
  // mark of changes its mirrored peers have not got follows it.
  std::function<void(bool Changed)> SnapshotsChanged;
  // The plug-in server link as the cue commands see it (tWavesSnapshotLink
  // bits; unset: no link), and its snapshot requests, which keep the
  // plug-in server's snapshot list in step with the cues (cue indexes;
  // names are the cue's number-and-name text).
  std::function<uint8_t()> WavesSnapshotLink;
  std::function<void(int32_t Index)> WavesRecallSnapshot;
  std::function<void(int32_t Index, const std::string& Name)> WavesStoreSnapshotAs;
  std::function<void(int32_t Index, const std::string& Name)> WavesInsertSnapshot;
  std::function<void(int32_t Index)> WavesDuplicateSnapshot;
  std::function<void(int32_t Index, const std::string& Name)> WavesSetSnapshotName;
  std::function<void(int32_t Index)> WavesDeleteSnapshot;
  std::function<void(const std::vector<int32_t>& Indexes)> WavesDeleteSnapshots;
  std::function<void(int32_t Index)> WavesHighlightSnapshot;
};
extern tModelNetworkHooks ModelNetworkHooks;

// The plug-in server link's state bits.
enum tWavesSnapshotLink : uint8_t {
  wslConfigured = 1u << 0,  // the console setting "WavesEnabled"
  wslConnected = 1u << 1,
  wslRunning = 1u << 2,
  wslLoading = 1u << 3,     // its session loading or importing
  wslRecovering = 1u << 4,  // initialising or reconnecting
  wslMirroring = 1u << 5,   // the plug-in server mirrors the console
};

// ---- Device links and the receive side: the card slots and the Optocore
// ring, set where each starts (a card slot as it is made, the ring where the
// main form starts). Unset: no card slot, the own Optocore ID not known.
// Not emptied by ResetModelHooks: the links fill them, not the layers a
// test replaces.
struct tModelLinkHooks {
  // The card slot (0 or 1) is there.
  std::function<bool(int Slot)> CardSlotOpen;
  // The slot's card sets the rack up on what it reported last.
  std::function<void(int Slot, int Rack)> RefreshCardSlotRack;
  // The slot's MADI card has a valid sample-rate converter.
  std::function<bool(int Slot)> CardSlotSRCValid;
  std::function<void(int Slot, tMADITransmitMode Mode)> SetCardSlotMADIMode;
  std::function<void(int Slot)> RequestCardSlotStatus;
  // The slot's Nerida card is asked for its sockets.
  std::function<void(int Slot)> RequestNeridaData;
  // This console's engine ID on the loop (0 or 1); 255 not known.
  std::function<int(int Loop)> OwnOptocoreID;
};
extern tModelLinkHooks ModelLinkHooks;

// ---- Console program: the main form, sessions, options, the operator lock
// and the crash-recovery store. Set where the main form starts. Unset: set-up
// mode (no lock), no recovery store, no session being read.
struct tModelConsoleHooks {
  // "Option/All controls Auto-Update".
  std::function<bool()> OptionAllAutoUpdate;
  // 0 setup, 1 live, 2 unattended.
  std::function<int()> SecurityMode;
  // Whether the operator lock allows the class; a refusal shows its box.
  std::function<bool(int OperationClass, int nWS)> CheckLiveSecurity;
  // The crash-recovery store is there and start-up has ended.
  std::function<bool()> NVRReady;
  std::function<void(tController* Control)> NVRUpdateController;
  // The session being read.
  std::function<uint8_t()> SessionHeaderFlags;
  // The console is recovering its latest mix.
  std::function<bool()> Recovering;
  // The console ini option "MeyerSoundSpaceMapEnabled".
  std::function<bool()> MeyerSpaceMapEnabled;
  // The crash-recovery store starts with a console.
  std::function<void()> StartNVRManager;
  // The session-structure clear set: bit 27 clears the audio IO, bit 131
  // rebuilds the banks.
  std::function<bool(int Bit)> StructureClearSet;
  // The session structure panel has just built new group outputs.
  std::function<bool()> NewGroupOutputsBuilt;
  // A pending structure object of the session loader is freed.
  std::function<void()> FreePendingStructure;
  // The program's console is about to be freed or to give its place to a
  // new one: what points into it lets go.
  std::function<void()> ConsoleFreeing;
  // Waits for a running session save to end: its thread reads the cue
  // list, which a store or update then changes.
  std::function<void()> FinishFileSave;
  // A session is starting (at program start and while a session loads,
  // until the changed controls have gone out).
  std::function<bool()> SessionStarting;
  // Posted messages or input wait in the calling thread's queue (the
  // message loop).
  std::function<bool()> InputPending;
  // A touch information box with the text on screen 0 to 3; OnClose runs
  // when the box closes. Also used by the links. A warning box the same way.
  std::function<void(const std::string& Text, int Screen, std::function<void()> OnClose)> ShowInformation;
  std::function<void(const std::string& Text, int Screen, std::function<void()> OnClose)> ShowWarning;
  // A yes/no question centred on a point of the main screen, answered
  // before the call returns; true for yes. Unset: no.
  std::function<bool(const std::string& Text, int X, int Y)> Confirm;
};
extern tModelConsoleHooks ModelConsoleHooks;

// Every table above back to unset (tests).
void ResetModelHooks();

// The screen on which the delay and Pellark warnings open.
extern int CurrentDelayScreen;
