// The console's link to the plug-in server: its state, the start-up of the
// bridge library (Tessel mode) or the check for the outside agent (legacy
// mode), the requests the console makes of the server, the notifications
// that come back and the shut-down.
//
// The bridge library is loaded by its absolute path in the program folder,
// never by a bare name. Its procedures run on the library's threads: they
// copy what they are given into a note, queue it and post its message
// number to the main form; only the GUI thread writes the link state.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pluginbridge/KelvraWavesApi.h"

class tCommandList;
struct tCommandValue;
struct tConsoleIniSettings;

// The bridge library's file in the program folder.
constexpr const char* kWavesBridgeFile = "libKelvraWavesDLL.so";
// The outside agent's file in the program folder.
constexpr const char* kWavesAgentFile = "libDivaduVazozEradED.so";

// Messages the link posts to the main form (the handlers are below).
namespace wavesmsg {
constexpr uint32_t Completion = 1536, Progress = 1537, Dirty = 1538, SessionLoaded = 1539, Recovery = 1540,
                   AudioStatus = 1546, IOBoxStatus = 1547, SyncStatus = 1548, SGSStatus = 1549,
                   CloseConsole = 1550, NeedsAttention = 1551, ImportSession = 1552, SessionRequireSync = 1553,
                   MirrorStatus = 1554, RacksConfigChanged = 1556, ConnectionStatus = 1557, TempoRequest = 1558,
                   TouchTurnOwnership = 1559, SessionDirty = 1560, SnapshotDirty = 1561, MirrorProgress = 1562,
                   KelvraMirrorStatus = 1563, KelvraLoadSession = 1564;
// The bridge's remote-operation report, whose load handshake step is taken
// on the GUI thread.
constexpr uint32_t RemoteOperation = 1565;
constexpr uint32_t First = 1536, Last = 1565;
}  // namespace wavesmsg

struct tWavesLinkState {
  bool WavesEnabled = false;
  bool WavesNetworked = false;
  bool WavesTesselMode = false;
  bool WavesBridgePresent = false;
  bool WavesLinkStarted = false;
  bool WavesConnected = false;
  bool WavesInitialising = false;
  bool WavesAudioNotReady = false;
  bool WavesLoading = false, WavesImporting = false;
  bool WavesNeedsAttention = false;
  bool WavesShutDown = false;
  uint8_t TesselLoadState = 0;
  std::string WavesSessionExtension = ".mrdb";
  int32_t WavesAgentVersion = 0;
  int32_t WavesAgentHandle = 0;
  int32_t WavesShownRack = -2;
  int32_t WavesIOBoxState = 2, WavesSGSState = 2;
  int32_t WavesMirrorState = 1;
  // Notifications.
  bool WavesAudioOn = false;
  bool WavesIOBoxOK = false, WavesSyncOK = false, WavesSGSOK = false;
  bool WavesSessionDirty = false, WavesSnapshotDirty = false;
  bool WavesRequireSync = false;
  WavesConnectionStatusRec WavesConnectionStatus{};
  int32_t WavesLastResult = 0;
  bool WavesReconnected = false;
  bool WavesOwnsTouchTurn = false;
  uint32_t WavesPendingMirrorRemovals = 0;
  int32_t WavesTransferSource = 0;
  bool WavesListPending = false;
  bool WavesCreatingSnapshots = false, WavesSnapshotDeleted = false;
  // The racks as they were when the socket names were last applied.
  alignas(4) WavesRacksInfo WavesPreviousRacks{};
  // The plug-in session name handed over at start-up.
  std::string PluginSessionName;
};
extern tWavesLinkState WavesLink;
// No request is outstanding; and a progress report came. The library's
// procedures set them as they come (the waiting GUI thread polls them);
// everything else they report reaches the state through the main form.
extern std::atomic<bool> WavesCommandDone, WavesProgressSeen;

// ---- Settings, mode and identity ----
// The mode start-up takes: 0 none (the link is off), 1 Tessel, 2 legacy.
// A Tessel choice without the bridge library file falls back to legacy.
int WavesModeOf(bool Enabled, int Protocol, bool BridgePresent);
// The identity name: the console name and "-" cut to 32 characters, then
// the network id + 1, or for network id 255 the suffix ("offline" when
// empty).
std::string WavesIdentityName(const std::string& ConsoleName, int NetworkId, const std::string& Suffix);
// The model text: the model name and "|Rev2", cut to 37 characters.
std::string WavesModelText(const std::string& ModelName);
// The file with its extension replaced (nothing for an empty name).
std::string WavesSessionWithExtension(const std::string& File, const std::string& Extension);
// Legacy: the extension replaced, then the file name alone. Tessel: the
// extension removed, then the file name alone. Both cut to 255.
std::string WavesSessionFileName(const std::string& File);
std::string TesselSessionName(const std::string& File);
// The settings record from the ini settings, as start-up hands it over.
void FillWavesSettings(const tConsoleIniSettings& Ini, WavesConnectionSettings& Settings);

// ---- Logging ----
// The log line of an operation: the log file always, the message display
// while the plug-in logging switch is on.
void WavesLog(const std::string& Text);
void WavesDebugOutput(const std::string& Text);

// ---- Start-up and shut-down ----
// Looks for the bridge library file (program start).
void CheckWavesDLLPresent();
// Start-up with the settings read from the ini file (the main form's
// continuation, after the recovery choice).
void Waves_Initialise(const std::string& SessionFile);
// Tessel mode: opens the bridge library with the settings and callbacks.
void OpenWavesBridge(const std::string& SessionFile);
// Tessel mode: closes it (right after the console network).
void CloseWavesBridge();
// Legacy mode: the agent released at the end of the close.
void ReleaseWavesAgent();
// Leaves the link as at program start (tests and the program's end).
void ResetWavesLink();

// ---- Operations ----
bool WaitForWaves(int32_t TimeoutMs, uint8_t Kind);
bool CheckWavesReady();
void Waves_LoadSession(const std::string& Name, bool Force);
void Waves_SaveSession(const std::string& Name);
void Waves_NewSession();
void Waves_RenameSession(const std::string& OldName, const std::string& NewName);
void Waves_DeleteSession(const std::string& Name);
void Waves_SetOperationMode(int32_t Mode);
void Waves_GetRacksInfo();
void Waves_ShowRack(int32_t Rack);
void Waves_HighlightSnapshot(int32_t Index);
void Waves_SetMirroringMode();
void Waves_ChangeControllerValue(int32_t Change);
void Waves_SwitchControllerValue(bool Pressed);
void Waves_OwnTouchAndTurnControl();
void Waves_SetTempo(int32_t Tempo);
// Removes a mirror; one refused now is kept per connection (0 to 31) and
// asked for again by RemovePendingWavesMirror.
void Waves_RemoveMirror(const std::string& Address);
void RemovePendingWavesMirror();

// ---- The console's side ----
// Command 3500/0 "Switch to Waves": value 0 back to the console, else the
// plug-in server's rack of the socket in Index (-1: none).
void SwitchToWaves(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value, bool ToNetwork);
void RegisterWavesCommands();
// The engine loopback: engaged (the plug-in server bypassed) or not.
void SetWavesLoopback(bool On);
void StopWavesAudio();
void ServiceWavesStatus();
// Handles one message of the link on the GUI thread; false for another
// message number.
bool HandleWavesMessage(uint32_t Msg);
// ---- Snapshots ----
// A console cue as the match sees it (number in hundredths, its name) and
// an item of the plug-in server's snapshot list.
struct tWavesCue {
  int32_t Number = 0;
  std::string Name;
};
struct tWavesSnapshotItem {
  int32_t Key = 0;
  int32_t Number = 0;
  std::string Name;
};
// The text before the first blank (cut to 31) with its first "." removed is
// the number (0 when not a number); the text after it (cut to 59) the name.
void ParseWavesSnapshotName(const std::string& Text, tWavesSnapshotItem& Item);
// The cue's number with two decimals, then a blank and its name when it
// has one.
std::string WavesSnapshotNameText(const tWavesCue& Cue);
// What the match asks of the plug-in server.
struct tWavesMatchCalls {
  std::function<bool()> Connected;
  std::function<void(int Index)> Delete;
  std::function<void(int Index, const std::string& NameText)> Insert;
  std::function<void(int Index, const std::string& NameText)> Rename;
  std::function<void(int First, int Last)> StoreRange;
  std::function<void(int Position)> Progress;
};
// Makes the plug-in server's list match the cues: deletes, inserts and
// renames item by item, or stores the rest in one request where the list
// runs out. True when anything did not match.
bool MatchWavesSnapshotLists(const std::vector<tWavesCue>& Cues, std::vector<tWavesSnapshotItem> List,
                             const tWavesMatchCalls& Calls);
// The console's cues, in order.
std::vector<tWavesCue> WavesConsoleCues();
// The match against the plug-in server's list, with its progress box and
// the operator's warning when some did not match and the list was not
// empty.
void MatchWavesSnapshots();
bool Waves_GetSnapshotList(std::vector<tWavesSnapshotItem>& List);
void Waves_DeleteSnapshot(int32_t Index);
void Waves_InsertSnapshot(int32_t Index, const std::string& Name);
void Waves_SetSnapshotName(int32_t Index, const std::string& Name);
void Waves_MoveSnapshot(int32_t FromIndex, int32_t ToIndex);
void StoreWavesSnapshotRange(int32_t First, int32_t Last);
// One cue's snapshot stored under its number-and-name text; the snapshot of
// a cue recalled; one duplicated after itself; several deleted in one
// request (the plug-in server's indexes of the cues).
void Waves_StoreSnapshotAs(int32_t Index, const std::string& Name);
void Waves_RecallSnapshot(int32_t Index);
void Waves_DuplicateSnapshot(int32_t Index);
void Waves_DeleteSnapshots(const std::vector<int32_t>& Indexes);
// The link's state as the cue commands read it (tWavesSnapshotLink bits).
uint8_t WavesSnapshotLinkFlags();
// Closes the snapshot check's box, if open.
void CloseWavesSnapshotCheck();

// ---- The plug-in racks and the socket names ----
// The lowest rack entry whose range holds the socket (group in the high
// byte, index in the low byte): an output socket (group above 77) in the
// rack's inputs, another in its outputs; -1 when none.
int FindWavesRackBySocket(int32_t Socket, const WavesRacksInfo& Racks);
// The stem order class of a plug-in channel format: 0, 1 or 2.
int WavesFormatClass(int32_t Format);
// The leg name of a position in a stem of that width and order class;
// empty for a width outside 2 to 8.
std::string WavesLegName(int Width, int Class, int Position);
// Names the Waves rack's socket channels after the racks in WavesRacks (a
// socket that left every rack gets "Waves " + its logical number) and keeps
// the table as the one last applied.
void ApplyWavesRacksConfig();
// One log line per rack through the message display.
void FormatWavesRackInfo();

// The bridge library's exports the console uses (null while not loaded);
// tests may point them elsewhere.
struct tWavesBridgeCalls {
  decltype(&KelvraWavesOpen) Open = nullptr;
  decltype(&KelvraWavesClose) Close = nullptr;
  decltype(&KelvraWavesSetOperationMode) SetOperationMode = nullptr;
  decltype(&KelvraWavesSetTempo) SetTempo = nullptr;
  decltype(&KelvraWavesLoadSession) LoadSession = nullptr;
  decltype(&KelvraWavesSaveSession) SaveSession = nullptr;
  decltype(&KelvraWavesNewSession) NewSession = nullptr;
  decltype(&KelvraWavesRenameSession) RenameSession = nullptr;
  decltype(&KelvraWavesDeleteSession) DeleteSession = nullptr;
  decltype(&KelvraWavesHighlightSnapshot) HighlightSnapshot = nullptr;
  decltype(&KelvraWavesGetRacksInfo) GetRacksInfo = nullptr;
  decltype(&KelvraWavesShowRack) ShowRack = nullptr;
  decltype(&KelvraWavesChangeControllerValue) ChangeControllerValue = nullptr;
  decltype(&KelvraWavesSwitchControllerValue) SwitchControllerValue = nullptr;
  decltype(&KelvraWavesOwnTouchAndTurnControl) OwnTouchAndTurnControl = nullptr;
  decltype(&KelvraWavesRemoveMirror) RemoveMirror = nullptr;
  decltype(&KelvraWavesStoreSnapshotAs) StoreSnapshotAs = nullptr;
  decltype(&KelvraWavesSetSnapshotName) SetSnapshotName = nullptr;
  decltype(&KelvraWavesInsertSnapshot) InsertSnapshot = nullptr;
  decltype(&KelvraWavesDeleteSnapshot) DeleteSnapshot = nullptr;
  decltype(&KelvraWavesMoveSnapshot) MoveSnapshot = nullptr;
  decltype(&KelvraWavesRecallSnapshot) RecallSnapshot = nullptr;
  decltype(&KelvraWavesDuplicateSnapshot) DuplicateSnapshot = nullptr;
  decltype(&KelvraWavesGetListOfSnapshots) GetListOfSnapshots = nullptr;
  decltype(&KelvraWavesResultAsString) ResultAsString = nullptr;
};
extern tWavesBridgeCalls WavesBridge;
// The callback record handed to the bridge library.
const WavesCallbackRecord& WavesCallbacks();

// Registers the command and fills the hooks this unit owns (program start).
void InstallPluginLink();
