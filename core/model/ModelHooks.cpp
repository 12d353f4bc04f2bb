/*
 * Holds the tables of callable entries through which the model layer reaches the screens, surface,
 * snapshots, automation, external control, network, links and console, without including any of
 * their headers here. The tables are program-wide objects: units of those layers put their
 * functions into single entries, and later calls go through whatever an entry holds at that
 * moment. A reset puts tables back to their freshly built state, after which their entries have to
 * be connected again. The owner list reads the same tables and reports, entry by entry, which unit
 * is responsible and whether the entry is filled right now.
 */
#include "core/model/ModelHooks.h"

#include "core/lib/HookOwners.h"

// One shared instance of each table, alive for the whole run of the program. Several units fill
// different entries of the same table: the surface table, for instance, gets entries from
// surface/SurfaceHooks, surface/banks/FaderBankCommands and surface/assign/SurfaceAssign. A unit
// must therefore set its own entries one at a time; assigning a whole new table to connect one
// function would wipe what the other units had already put there. C++ does not fix the order in
// which statics of different source files are constructed, so connecting from another file's
// static initialiser could run before a table's own constructor.
tModelScreenHooks ModelScreenHooks;
tModelSurfaceHooks ModelSurfaceHooks;
tModelSnapshotHooks ModelSnapshotHooks;
tModelAutomationHooks ModelAutomationHooks;
tModelExtControlHooks ModelExtControlHooks;
tModelNetworkHooks ModelNetworkHooks;
tModelLinkHooks ModelLinkHooks;
tModelConsoleHooks ModelConsoleHooks;
// A plain shared number rather than a hook, so it has no row in the owner list. Its constant
// initial value is in place before any constructor of a static object runs, so even start-up code
// reads 0 and not an undefined value.
int CurrentDelayScreen = 0;

// Works by building an empty temporary of a table's type and assigning it over the global object.
// The object itself stays where it is, so references and pointers to a table remain valid across
// the call, while a copy of an entry taken earlier keeps its old function. Whatever units had
// connected to an assigned table is dropped without telling them, so they must connect again
// before the model relies on those entries.
void ResetModelHooks() {
  // The empty parentheses value-initialise the temporary: a member gets the default its type
  // declares, and a plain pointer without one becomes null instead of holding leftover memory. An
  // entry added to the struct later is thus covered here without a new line, whereas a new table
  // needs its own assignment.
  ModelScreenHooks = tModelScreenHooks();
  ModelSurfaceHooks = tModelSurfaceHooks();
  ModelSnapshotHooks = tModelSnapshotHooks();
  ModelAutomationHooks = tModelAutomationHooks();
  ModelExtControlHooks = tModelExtControlHooks();
  ModelNetworkHooks = tModelNetworkHooks();
  ModelConsoleHooks = tModelConsoleHooks();
}

// ---- Who fills each entry: the unit where its layer connects it ----

std::vector<tHookOwner> ModelHookOwners() {
// Builds one row from a table and an entry name, so that the text and the member tested cannot
// drift apart. H(ModelScreenHooks, Confirm, "screens/ScreenHooks") gives the name
// "ModelScreenHooks.Confirm", because the neighbouring string literals are joined, then the owner
// text, then true if ModelScreenHooks.Confirm holds something. A renamed or misspelt entry fails
// to compile, but the owner is free text that the compiler cannot check. The conversion to bool is
// written out because braces do not accept an implicit narrowing or explicit-only conversion.
#define H(Table, Name, Owner) tHookOwner{#Table "." #Name, Owner, bool(Table.Name)}
  // The filled flags are worked out while this list is being built, so the result is a picture of
  // the moment of the call: a hook connected afterwards still shows false in a vector fetched
  // earlier, and the caller has to ask again. The entries are only tested, never called, so asking
  // has no effect on the layers behind them. The rows are kept by hand, grouped by table in the
  // order the tables are defined above. An entry added to a table without a row here still
  // compiles but does not appear in the result, and an entry that moves to another unit needs its
  // owner text changed too.
  return {
      H(ModelScreenHooks, CloseChannelForm, "screens/strips/StripScreens"),
      H(ModelScreenHooks, AuxNameChanged, "screens/ScreenHooks"),
      H(ModelScreenHooks, ShowProcessingActive, "screens/strips/StripScreens"),
      H(ModelScreenHooks, RefreshChannelNamesPanel, "screens/ScreenHooks"),
      H(ModelScreenHooks, CreateAudioSource, "screens/monitoring/GroupToGroup"),
      H(ModelScreenHooks, LoadAudioSource, "screens/monitoring/GroupToGroup"),
      H(ModelScreenHooks, StoreAudioSource, "screens/monitoring/GroupToGroup"),
      H(ModelScreenHooks, FreeAudioSource, "screens/monitoring/GroupToGroup"),
      H(ModelScreenHooks, AssignVorneChannels, "screens/processing/pellark/VorneChannels"),
      H(ModelScreenHooks, FennikObtainEngineChannels, "screens/processing/FennikRackAllocators"),
      H(ModelScreenHooks, FennikAssignEngineChannel, "screens/processing/FennikRackAllocators"),
      H(ModelScreenHooks, FennikUnAssignEngineChannels, "screens/processing/FennikRackAllocators"),
      H(ModelScreenHooks, PivexUpdateNameFromChannel, "screens/ScreenHooks"),
      H(ModelScreenHooks, SwitchMulti, "screens/strips/StripScreens"),
      H(ModelScreenHooks, RefreshChannelForms, "screens/strips/StripScreens"),
      H(ModelScreenHooks, ReleaseVorneChannel, "screens/processing/pellark/VorneChannels"),
      H(ModelScreenHooks, CreateFactoryFXPresets, "screens/ScreenHooks"),
      H(ModelScreenHooks, InstallFennikPresets, "screens/processing/FennikRackPresetLibrary"),
      H(ModelScreenHooks, Confirm, "screens/ScreenHooks"),
      H(ModelScreenHooks, ShowAuxSendNodes, "screens/ScreenHooks"),
      H(ModelScreenHooks, ShowChannelScope, "screens/ScreenHooks"),
      H(ModelScreenHooks, ClearCopyAudioPresets, "screens/ScreenHooks"),
      H(ModelScreenHooks, SendIODeviceControllerValue, "links/io/IODeviceManager"),
      H(ModelScreenHooks, SendMicCardSwitch, "screens/io/CardBoxMessages"),
      H(ModelScreenHooks, SendMicCardGain, "screens/io/CardBoxMessages"),
      H(ModelScreenHooks, SendAESCardControl, "screens/io/CardBoxMessages"),
      H(ModelScreenHooks, SendAMMWeight, "screens/io/CardBoxMessages"),
      H(ModelScreenHooks, SendAMMGroup, "screens/io/CardBoxMessages"),
      H(ModelScreenHooks, SendAMMFloor, "screens/io/CardBoxMessages"),
      H(ModelScreenHooks, SendHDSDISettings, "screens/io/HDSDIForm"),
      H(ModelScreenHooks, ResetHDSDISettings, "screens/io/HDSDIForm"),
      H(ModelScreenHooks, SendChannelNamesToCards, "screens/io/CardBoxMessages"),
      H(ModelScreenHooks, RequestBoxChannelNames, "screens/io/CardBoxMessages"),
      H(ModelScreenHooks, RequestBoxStatus, "screens/io/CardBoxMessages"),
      H(ModelScreenHooks, SignalsOverPanelOpen, "screens/monitoring/SignalsOverForm"),
      H(ModelScreenHooks, ShowSignalsOverPanel, "screens/monitoring/SignalsOverForm"),
      H(ModelScreenHooks, UpdateSignalsOverPanel, "screens/monitoring/SignalsOverForm"),
      H(ModelScreenHooks, ClearSourceRoutes, "screens/monitoring/MonitorSourcesRoutes"),
      H(ModelScreenHooks, ClearSpeakerRoutes, "screens/monitoring/MonitorSourcesRoutes"),
      H(ModelScreenHooks, CloseStripForm, "screens/strips/StripScreens"),
      H(ModelScreenHooks, CloseOverviewForm, "screens/ScreenHooks"),
      H(ModelScreenHooks, ShowsMultiMembers, "screens/ScreenHooks"),
      H(ModelScreenHooks, OverviewScreenHeight, "screens/ScreenHooks"),
      H(ModelScreenHooks, OverviewScreenWidth, "screens/ScreenHooks"),
      H(ModelScreenHooks, CreateFXModule, "screens/ScreenHooks"),
      H(ModelScreenHooks, CreateVorneModule, "screens/processing/pellark/VorneChannels"),
      H(ModelScreenHooks, SoloMixNodeGain, "screens/ScreenHooks"),
      H(ModelScreenHooks, BussToBussNodeGain, "screens/monitoring/GroupToGroup"),
      H(ModelScreenHooks, FXResourceTypeOf, "screens/ScreenHooks"),
      H(ModelScreenHooks, IsFXTypeAvailable, "screens/ScreenHooks"),
      H(ModelScreenHooks, MonitorMatrixUnusedInputs, "screens/ScreenHooks"),
      H(ModelScreenHooks, ShowSoloMeters, "screens/monitoring/SoloScreens"),
      H(ModelScreenHooks, SendAudioSyncSource, "screens/monitoring/AudioSync"),
      H(ModelScreenHooks, MeterStandardColourPosition, "console/MasterForm"),
      H(ModelSurfaceHooks, ResetSectionState, "surface/SurfaceHooks"),
      H(ModelSurfaceHooks, ClearFaderLayerNames, "surface/banks/FaderBankCommands"),
      H(ModelSurfaceHooks, SendsToFadersChannel, "surface/SurfaceHooks"),
      H(ModelSurfaceHooks, FoldMultiScreens, "surface/SurfaceHooks"),
      H(ModelSurfaceHooks, SwitchJoinMode, "surface/SurfaceHooks"),
      H(ModelSurfaceHooks, SetSwitchLED, "surface/assign/SurfaceAssign"),
      H(ModelSnapshotHooks, SnapshotControllerChange, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, BulkRouteAssignment, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, RelativeChangesEnabled, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, KeepsRelativeChanges, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, RelativeOffset, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, StoreRelativeOffset, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, PresetIndex, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, PresetAt, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, CreatePivexProcessors, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, LoadPivexProcessors, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, TakePreset, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, RecallPreset, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, FreePreset, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, RemoveOutputReferences, "snapshots/SnapshotList"),
      H(ModelSnapshotHooks, TakeConsoleSnapshot, "snapshots/SnapshotList"),
      H(ModelSnapshotHooks, RecallConsoleSnapshot, "snapshots/SnapshotList"),
      H(ModelSnapshotHooks, FreeConsoleSnapshot, "snapshots/SnapshotList"),
      H(ModelSnapshotHooks, InputSelectSafe, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, AuxSendSafe, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, AutoUpdateCues, "snapshots/SnapshotHooks"),
      H(ModelSnapshotHooks, SetBulkRouteAssignment, "snapshots/SnapshotHooks"),
      H(ModelAutomationHooks, CurrentTime, "automation/AutomationState"),
      H(ModelAutomationHooks, Running, "automation/AutomationState"),
      H(ModelAutomationHooks, Reversing, "automation/AutomationState"),
      H(ModelAutomationHooks, WriteEnabled, "automation/AutomationState"),
      H(ModelAutomationHooks, FrameRate, "automation/AutomationState"),
      H(ModelAutomationHooks, RecordedValue, "automation/AutomationState"),
      H(ModelAutomationHooks, AutomationScope, "automation/AutomationRecorder"),
      H(ModelAutomationHooks, PlayersListExists, "automation/Players"),
      H(ModelAutomationHooks, PlayerIndex, "automation/Players"),
      H(ModelAutomationHooks, TransportController, "automation/Transport"),
      H(ModelExtControlHooks, MacroIndex, "extcontrol/ExtControlHooks"),
      H(ModelExtControlHooks, SelectExternalChannel, "extcontrol/ExtControlHooks"),
      H(ModelExtControlHooks, CreateExternalModule, "extcontrol/ExternalModule"),
      H(ModelExtControlHooks, FaderMacroTriggered, "extcontrol/ExtControlHooks"),
      H(ModelExtControlHooks, MuteMacroTriggered, "extcontrol/ExtControlHooks"),
      H(ModelNetworkHooks, MirrorModeInput, "network/ConsoleNetwork"),
      H(ModelNetworkHooks, MirrorNullPoint, "network/ConsoleNetwork"),
      H(ModelNetworkHooks, SnapshotsChanged, "network/ConsoleNetwork"),
      H(ModelNetworkHooks, MessageLogging, "network/diagnostics/MessageLogging"),
      H(ModelNetworkHooks, StopMessageLogging, "network/diagnostics/MessageLogging"),
      H(ModelNetworkHooks, MirroringPeer, "network/ConsoleNetwork"),
      H(ModelNetworkHooks, RemoteHubExists, "network/RemoteScreenHub"),
      H(ModelNetworkHooks, MeterRequestPending, "network/ConsoleNetwork"),
      H(ModelNetworkHooks, RequestMeters, "network/ConsoleNetwork"),
      H(ModelNetworkHooks, QueueNetMeter, "network/ConsoleNetwork"),
      H(ModelNetworkHooks, SendToRemoteScreens, "network/RemoteScreenHub"),
      H(ModelNetworkHooks, NetXmtMeters, "network/ConsoleNetwork"),
      H(ModelLinkHooks, CardSlotOpen, "links/devices/KCICore"),
      H(ModelLinkHooks, RefreshCardSlotRack, "links/devices/KCICore"),
      H(ModelLinkHooks, CardSlotSRCValid, "links/devices/KCICore"),
      H(ModelLinkHooks, SetCardSlotMADIMode, "links/devices/KCICore"),
      H(ModelLinkHooks, RequestCardSlotStatus, "links/devices/KCICore"),
      H(ModelLinkHooks, RequestNeridaData, "links/devices/KCICore"),
      H(ModelLinkHooks, OwnOptocoreID, "links/io/Optocore"),
      H(ModelConsoleHooks, OptionAllAutoUpdate, "console/Options"),
      H(ModelConsoleHooks, OptionCopies, "console/Options"),
      H(ModelConsoleHooks, SecurityMode, "screens/monitoring/ConsoleSecurity"),
      H(ModelConsoleHooks, CheckLiveSecurity, "console/MasterForm"),
      H(ModelConsoleHooks, NVRReady, "console/MasterForm"),
      H(ModelConsoleHooks, NVRUpdateController, "console/MasterForm"),
      H(ModelConsoleHooks, SessionHeaderFlags, "console/MasterForm"),
      H(ModelConsoleHooks, Recovering, "console/MasterForm"),
      H(ModelConsoleHooks, MeyerSpaceMapEnabled, "console/Options"),
      H(ModelConsoleHooks, StartNVRManager, "console/MasterForm"),
      H(ModelConsoleHooks, StructureClearSet, "console/Sessions"),
      H(ModelConsoleHooks, NewGroupOutputsBuilt, "console/Sessions"),
      H(ModelConsoleHooks, SessionStarting, "console/MasterForm"),
      H(ModelConsoleHooks, FreePendingStructure, "console/Sessions"),
      H(ModelConsoleHooks, InputPending, "console/MasterForm"),
      H(ModelConsoleHooks, ShowInformation, "console/MasterForm"),
      H(ModelConsoleHooks, ShowWarning, "console/MasterForm"),
  };
#undef H
}
