// Turns the console's plain C calls into commands for the plug-in server. The usual path is
// RunCommand, which registers the command, logs it, lets a small function append the arguments in
// order and sends it; RunMirror does the same for mirror ids. The two getters register without a
// completion and sleep until a shared ready signal rises, so their calls must not overlap. Result
// 6 means that a command could not begin or the link went, 9 that a getter could not send, and 14
// that its wait timed out. KELVRAWAVES_BUILDING must be defined before the API header is included,
// or the exports lose their visibility attribute.
#define KELVRAWAVES_BUILDING 1
#include "pluginbridge/KelvraWavesApi.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pluginbridge/WavesBridge.h"
#include "pluginbridge/WavesCommands.h"
#include "pluginbridge/WavesLog.h"
#include "pluginbridge/WavesReplies.h"

// The exports. Each operation that talks to the plug-in server checks the
// link, takes a command id, enters the command in the pending table and
// hands the message to the write queue; its answer comes back through the
// console's procedures. Only the two getters wait.

using namespace wavesbridge;

namespace {

// Copies exactly n bytes, so the caller's text needs no closing NUL and any NUL inside it is kept.
// A null pointer or a length of 0 or less gives an empty string.
std::string Text(const char* p, int32_t n) { return p && n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string(); }

// A code without a text comes back as its number: 38 gives "38" and -1 gives "-1".
std::string ResultText(int32_t code) {
  switch (code) {
    case 0: return "Waves Command Succeeded";
    case 1: return "Waves Failure. General Failure";
    case 2: return "Waves Failure. Invalid Track ID";
    case 3: return "Waves Failure. Invalid Control";
    case 4: return "Waves Failure. Not Supported";
    case 5: return "Waves Failure. Out Of Range";
    case 6: return "Waves Failure. Not Implemented";
    case 7: return "Waves Failure. Load Session Failed";
    case 8: return "Waves Failure. Tried To Load Same Session";
    case 9: return "Waves Failure. Invalid Data";
    case 10: return "Waves Mirror Failure. Wrong UUID";
    case 11: return "Waves Mirror Failure. Offline";
    case 12: return "Waves Mirror Failure. Incompatible";
    case 13: return "Waves Mirror Failure. Mot Connected";
    case 14: return "Waves Mirror Failure. Not Inited";
    case 15: return "Waves Mirror Failure. Disconnected";
    case 16: return "Waves Mirror Failure. In Transaction";
    case 17: return "Waves Mirror Failure. Host Session Is Dirty";
    case 18: return "Waves Mirror Failure. My Host Session Is Dirty";
    case 19: return "Waves Mirror Failure. Tracks Config Mismatch";
    case 20: return "Waves Mirror Failure. Enter Transaction Failed";
    case 21: return "Waves Mirror Failure. Leave Transaction Failed";
    case 22: return "Waves Already Mirrored";
    case 23: return "Waves Already Unmirrored";
    case 24: return "Waves Mirror Failure. Finally Not Mirrored";
    case 25: return "Waves Mirror Failure. Mirror Domain Size Exceeded";
    case 26: return "Waves Mirror Failure. Cant Sync Session As Mirrored";
    case 27: return "Waves Mirror Failure. Send Session Failed";
    case 28: return "Waves Mirror Failure. Load Session Failed";
    case 29: return "Waves Mirror Failure. Mirror Setup Procedure Failed";
    case 30: return "Mirroring Already Initiated By Other Host";
    case 31: return "Waves Mirror Failure. Load Session Save File Failure";
    case 32: return "Waves Mirror Failure. Send Session Save File Failure";
    case 33: return "Waves Mirror Failure. Send Session Open File Failure";
    case 34: return "Waves Mirror Failure. Send Session File Operation Failure";
    case 35: return "Waves Mirror Failure. Send Session File Path Failure";
    case 36: return "Waves Mirror Failure. Send Session Generic Rtp Failure";
    case 37: return "Waves Failure. System is Busy";
    case 39: return "Waves Failure. Session File Not Found";
    default: return std::to_string(code);
  }
}

// Used for log lines and for mirror ids. It drops the NULs and joins what is left, so the bytes a,
// NUL, b become "ab"; the names in a name list are cut at the first NUL instead.
std::string NoNuls(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

std::string SendingText(const std::string& name, int32_t id) {
  return "Sending " + name + " command to Waves Client. CommandId = " + std::to_string(id);
}

// One command with the usual log line before it is built.
template <class Build>
int32_t RunCommand(int32_t requestType, tCompletion completion, const std::string& name, Build build,
                   const std::string& logTail = std::string()) {
  // BeginCommand supplies the id that the log line and the command both carry, so it has to come
  // first. When it refuses, nothing is logged here or built, and the caller gets 6.
  int32_t id = 0;
  if (BeginCommand(requestType, completion, id) != 0) return 6;
  WavesLogging(2, SendingText(name, id) + logTail);
  tWavesCommand command(name, id);
  // build runs here, before the send and before RunCommand returns, which is why the callers'
  // lambdas may capture their locals by reference. What they log themselves follows the line
  // above.
  build(command);
  return SentResult(command.Send(), requestType);
}

// For commands that carry no arguments; their result is reported through ResultCompletion.
int32_t RunPlain(int32_t requestType, const std::string& name) {
  return RunCommand(requestType, &ResultCompletion, name, [](tWavesCommand&) {});
}

// For commands with a single number as argument. logTail only extends the log line and is not
// sent.
int32_t RunWithInt(int32_t requestType, const std::string& name, int32_t value, const std::string& logTail = "") {
  return RunCommand(requestType, &ResultCompletion, name, [&](tWavesCommand& c) { c.Int(value); }, logTail);
}

// The entries of a name list as sent: each name up to its first NUL.
struct tNamedKey {
  // Holds copies, so the console's record is not read again once NamesOf has returned.
  int32_t Key;
  std::string Name;
};
std::vector<tNamedKey> NamesOf(const WavesNameList* list) {
  std::vector<tNamedKey> out;
  if (!list) return out;
  // Entries is declared with one element but Count of them lie in memory, so Count must match what
  // the caller really allocated. A Count of 0 or less gives an empty list.
  for (int32_t k = 0; k < list->Count; ++k)
    out.push_back({list->Entries[k].Key, FixedNameText(list->Entries[k].Name, sizeof list->Entries[k].Name)});
  return out;
}

// The 16 values of a mirror id text; an ill-formed text gives zeros.
std::array<uint32_t, 16> MirrorIdOf(const std::string& text, const std::string& what) {
  std::array<uint32_t, 16> id{};
  if (!HexToMirrorId(text, id))
    WavesLogging(255, what + ": mirror id \"" + text + "\" is not 64 hexadecimal characters. Sending zeros");
  return id;
}

int32_t RunMirror(int32_t requestType, tCompletion completion, const std::string& name, const uint8_t* mirrorId) {
  // Checked before the id is read, so that without a link no complaint about an ill-formed id
  // reaches the log. BeginCommand below can still refuse the command.
  if (!LinkUpFor(requestType)) return 6;
  const std::string text = mirrorId ? ShortStringText(mirrorId) : std::string();
  WavesLogging(255, "In KelvraWaves" + name + " : " + (requestType == 29 ? text : NoNuls(text)));
  // The NULs are removed before the conversion, so padding inside the short string does not spoil
  // an otherwise good id. A null mirrorId arrives here as an empty text.
  const std::array<uint32_t, 16> values = MirrorIdOf(NoNuls(text), name);
  int32_t id = 0;
  if (BeginCommand(requestType, completion, id) != 0) return 6;
  WavesLogging(2, "Sending " + name + " command to Waves Client");
  tWavesCommand command(name, id);
  // The number of values goes ahead of the 16 values themselves. The cast keeps the bit pattern:
  // 0xFFFFFFFF is handed over as -1.
  command.Int(16);
  for (uint32_t v : values) command.Int(static_cast<int32_t>(v));
  const int32_t result = SentResult(command.Send(), requestType);
  if (requestType == 29) WavesLogging(255, "In KelvraWavesAddMirror. Sent command");
  return result;
}

// The wait of a getter: until its ready signal rises, the link goes, or
// more than 5 seconds pass. True when it timed out.
bool AwaitReady(const std::atomic<int32_t>& ready) {
  // The steady clock keeps the 5 seconds right even when the system time is changed during the
  // wait.
  const auto start = std::chrono::steady_clock::now();
  // Any value other than 0 ends the wait: 1 means that the answer is there, and GetListOfSnapshots
  // treats 2 as a disconnection. The caller reads the signal again to tell them apart.
  while (ready.load() == 0) {
    if (AbortWaits.load()) return false;
    // The signal is read once more at the deadline, so an answer that came during the last sleep
    // still counts and is not reported as a time-out.
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) return ready.load() != 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A wait that ended without its answer ended because the link went, even
// while the server thread has not yet cleared the link's port.
int32_t GetterResult(bool timedOut, int32_t ready, const char* name) {
  if (timedOut) {
    WavesLogging(2, std::string(name) + ": no answer within 5 seconds. Result 14");
    return 14;
  }
  // Success needs both the answer and a live port. When the answer came but the port is already
  // cleared, the result is 6 although the caller's buffer may have been filled, so callers should
  // go by the result and not by the buffer.
  if (ready == 1 && ActivePort > 0) return 0;
  WavesLogging(2, std::string(name) + ": the plug-in server went while the answer was awaited. Result 6");
  return 6;
}

}  // namespace

extern "C" {

// The session path and the log switch are accepted for the sake of the interface but not used. A
// missing adapter name is passed on as an empty text.
int32_t KelvraWavesOpen(const char* adapterName, int32_t adapterNameLength, const uint8_t*, uint8_t,
                        const WavesConnectionSettings* settings, const WavesCallbackRecord* callbacks) {
  return BridgeOpen(Text(adapterName, adapterNameLength), settings, callbacks);
}

int32_t KelvraWavesClose(void) { return BridgeClose(); }

int32_t KelvraWavesSetOperationMode(int32_t mode) {
  // The mode is stored before the link is tried, so it is kept even when the command cannot begin
  // and 6 is returned.
  OperationMode = mode;
  int32_t id = 0;
  if (BeginCommand(6, &ResultCompletion, id) != 0) return 6;
  WavesLogging(2, "Sending SetOperationMode of " + std::to_string(mode) + " to Waves Client. CommandId = " +
                      std::to_string(id));
  tWavesCommand command("SetOperationMode", id);
  command.Int(mode);
  return SentResult(command.Send(), 6);
}

int32_t KelvraWavesSetTempo(int32_t tempo) {
  if (!LinkUpFor(18)) return 6;
  // Clamping comes before the comparison, so that values beyond a limit count as the same tempo:
  // after 600 was sent as 500, a call with 700 also becomes 500 and is not sent again.
  tempo = std::clamp(tempo, 5, 500);
  // exchange stores the new tempo and returns the old one in a single step. An unchanged tempo
  // still goes through SentResult as a success, though no command is made.
  if (tempo == LastTempo.exchange(tempo)) {
    WavesLogging(2, "Not sending tempo to Waves. New tempo = " + std::to_string(tempo) +
                        ". Minimum value is 5. Maximum value is 500.");
    return SentResult(true, 18);
  }
  int32_t id = 0;
  if (BeginCommand(18, &ResultCompletion, id) != 0) return 6;
  WavesLogging(2, "Sending SetTempo command to Waves Client. Tempo = " + std::to_string(tempo) + ". CommandId = " +
                      std::to_string(id));
  tWavesCommand command("SetTempo", id);
  command.Int(tempo);
  return SentResult(command.Send(), 18);
}

int32_t KelvraWavesLoadSession(const char* name, int32_t nameLength, uint8_t forceLoad) {
  // The text handed to the command keeps any NULs it holds; only the log line is stripped of them.
  const std::string session = Text(name, nameLength);
  return RunCommand(1, &ResultCompletion, "LoadSession",
                    [&](tWavesCommand& c) { c.Text(session).Flag(forceLoad != 0); },
                    ", session is " + NoNuls(session) + ". ForceLoad = " + std::to_string(forceLoad ? 1 : 0));
}

int32_t KelvraWavesSaveSession(const char* name, int32_t nameLength, uint8_t flag) {
  const std::string session = Text(name, nameLength);
  // The order of the chained calls is the order of the arguments in the command: the name, then
  // the flag. Any flag other than 0 counts as set.
  return RunCommand(2, &ResultCompletion, "SaveSession", [&](tWavesCommand& c) { c.Text(session).Flag(flag != 0); },
                    " for " + NoNuls(session));
}

int32_t KelvraWavesNewSession(void) { return RunPlain(3, "NewSession"); }

int32_t KelvraWavesRenameSession(const char* oldName, int32_t oldNameLength, const char* newName,
                                 int32_t newNameLength) {
  const std::string from = Text(oldName, oldNameLength), to = Text(newName, newNameLength);
  // The old name goes first and the new one second; swapping them would reverse the renaming.
  return RunCommand(4, &ResultCompletion, "RenameSession", [&](tWavesCommand& c) { c.Text(from).Text(to); },
                    ". Renaming from " + NoNuls(from) + " to " + NoNuls(to));
}

int32_t KelvraWavesDeleteSession(const char* name, int32_t nameLength) {
  const std::string session = Text(name, nameLength);
  return RunCommand(5, &ResultCompletion, "DeleteSession", [&](tWavesCommand& c) { c.Text(session); },
                    " for " + NoNuls(session));
}

int32_t KelvraWavesStoreSnapshot(void) { return RunPlain(7, "StoreSnapshot"); }

int32_t KelvraWavesStoreSnapshotAs(const WavesNameList* names) {
  if (!LinkUpFor(8)) return 6;
  const std::vector<tNamedKey> list = NamesOf(names);
  // An empty list is a success without a command. The link was checked earlier, so without a link
  // even an empty list returns 6.
  if (list.empty()) {
    WavesLogging(2, "KelvraWavesStoreSnapshotAs. Number of snapshots = 0. Nothing to store in Waves");
    return 0;
  }
  const int32_t count = static_cast<int32_t>(list.size());
  return RunCommand(8, &ResultCompletion, "StoreSnapshotAs", [&](tWavesCommand& c) {
    // The count leads, followed by a key and a name for each entry. For two entries the arguments
    // are 2, key, name, key, name.
    c.Int(count);
    for (size_t k = 0; k < list.size(); ++k) {
      WavesLogging(2, "Store Snap " + std::to_string(k + 1) + " of " + std::to_string(count) + " Name = " +
                          list[k].Name + ", key = " + std::to_string(list[k].Key));
      c.Int(list[k].Key).Text(list[k].Name);
    }
  }, ". Number of snapshots : " + std::to_string(count));
}

int32_t KelvraWavesRecallSnapshot(int32_t index) {
  return RunWithInt(9, "RecallSnapshot", index, ", snapshot index = " + std::to_string(index));
}

int32_t KelvraWavesSetSnapshotName(const WavesNameList* names) {
  const std::vector<tNamedKey> list = NamesOf(names);
  return RunCommand(10, &ResultCompletion, "SetSnapshotName", [&](tWavesCommand& c) {
    // Unlike StoreSnapshotAs, an empty or null list is still sent here, as a command with the
    // count 0.
    c.Int(static_cast<int32_t>(list.size()));
    for (const tNamedKey& e : list) {
      WavesLogging(2, "In SendSetSnapshotNamem Key = " + std::to_string(e.Key) + " and new name is " + e.Name);
      c.Int(e.Key).Text(e.Name);
    }
  });
}

int32_t KelvraWavesInsertSnapshot(int32_t index, const char* name, int32_t nameLength) {
  const std::string text = Text(name, nameLength);
  // The index goes before the name, and the two must stay in this order.
  return RunCommand(11, &ResultCompletion, "InsertSnapshot", [&](tWavesCommand& c) { c.Int(index).Text(text); },
                    ", spanshot = " + NoNuls(text) + ", snapshot index = " + std::to_string(index));
}

int32_t KelvraWavesDuplicateSnapshot(int32_t index) {
  return RunWithInt(12, "DuplicateSnapshot", index, ", snapshot index = " + std::to_string(index));
}

int32_t KelvraWavesDeleteSnapshot(int32_t count, const int32_t* keys) {
  // A negative count or a null array is treated as no keys, so the loop below never reads through
  // a null pointer. The command is still sent, with the count 0.
  if (count < 0 || !keys) count = 0;
  return RunCommand(13, &ResultCompletion, "DeleteSnapshot", [&](tWavesCommand& c) {
    WavesLogging(2, "Snapshots to delete = " + std::to_string(count));
    c.Int(count);
    for (int32_t k = 0; k < count; ++k) {
      WavesLogging(2, "    deleting snapshot " + std::to_string(keys[k]));
      c.Int(keys[k]);
    }
  });
}

int32_t KelvraWavesMoveSnapshot(int32_t fromIndex, int32_t toIndex) {
  // The source index comes first and the target index second.
  return RunCommand(15, &ResultCompletion, "MoveSnapshot", [&](tWavesCommand& c) { c.Int(fromIndex).Int(toIndex); });
}

int32_t KelvraWavesHighlightSnapshot(int32_t index) {
  return RunWithInt(17, "HighlightSnapshot", index, ", snapshotIndex = " + std::to_string(index));
}

int32_t KelvraWavesGetListOfSnapshots(WavesSnapshotList* list) {
  if (!LinkUpFor(24)) return 6;
  // Both values are reset before the command goes out. A reset after the send could wipe out an
  // answer that had already arrived, and an abort left over from an earlier wait would end this
  // one at once.
  SnapshotListReady = 0;
  AbortWaits = false;
  int32_t id = 0;
  // No completion is given, because the answer is fetched from the pending entry below once the
  // ready signal rises.
  if (BeginCommand(24, nullptr, id) != 0) return 6;
  WavesLogging(2, SendingText("GetListOfSnapshots", id));
  if (!tWavesCommand("GetListOfSnapshots", id).Send()) return 9;
  const bool timedOut = AwaitReady(SnapshotListReady);
  const int32_t ready = SnapshotListReady.load();
  if (timedOut) WavesLogging(255, "!!!!TIMEOUT for GetListOfSnapshots = " + std::to_string(ready));
  PendingCommand entry;
  // list is written only in this branch, so after a time-out or a disconnection it keeps what the
  // caller had in it. With a null list the command is still sent and awaited, and only the result
  // comes back.
  if (!timedOut && ready == 1 && FindPendingCommand(id, &entry) && list) {
    const std::vector<tWavesSnapshot> snapshots = ReadGiveListOfSnapshot(entry.Reply);
    list->Count = static_cast<int32_t>(snapshots.size());
    for (size_t k = 0; k < snapshots.size(); ++k) {
      std::memset(list->Names[k], 0, sizeof list->Names[k]);
      // At most 63 of the 64 bytes are copied into the cleared field, so the name always ends in a
      // NUL.
      std::memcpy(list->Names[k], snapshots[k].Name, std::min<size_t>(63, std::strlen(snapshots[k].Name)));
      list->Keys[k] = snapshots[k].Key;
    }
  } else if (ready == 2) {
    WavesLogging(2, "GetListOfSnapshots. Disconnected. No snapshot info received");
  }
  // Reached after an answer, a time-out and a lost link alike, so that a finished wait leaves no
  // entry behind. It comes after the reply has been read.
  RemovePendingCommand(id);
  if (timedOut) WavesLogging(2, "GetListOfSnapshots : Timed out waiting for response from Waves");
  return GetterResult(timedOut, ready, "GetListOfSnapshots");
}

int32_t KelvraWavesGetSnapshotName(int32_t index) {
  int32_t id = 0;
  // Despite its name this call does not wait; the outcome is reported later through
  // ResultCompletion.
  if (BeginCommand(27, &ResultCompletion, id) != 0) return 6;
  WavesLogging(2, "Sending GetSnapshotName command to Waves Client");
  tWavesCommand command("GetSnapshotName", id);
  command.Int(index);
  return SentResult(command.Send(), 27);
}

int32_t KelvraWavesGetRacksInfo(int32_t rack, void*) {
  // The answer arrives through RacksInfoCompletion, not through the caller's second argument,
  // which is ignored.
  return RunCommand(26, &RacksInfoCompletion, "GetRacksInfo", [&](tWavesCommand& c) { c.Int(rack); });
}

int32_t KelvraWavesGetRackName(int32_t rack, char* name, int32_t nameCapacity) {
  // Emptied before anything can fail, so the caller finds a valid empty string on each early
  // return and after a time-out.
  if (name && nameCapacity > 0) name[0] = 0;
  if (!LinkUpFor(25)) return 6;
  RackNameReady = 0;
  AbortWaits = false;
  int32_t id = 0;
  if (BeginCommand(25, nullptr, id) != 0) return 6;
  WavesLogging(2, SendingText("GetRackName", id));
  tWavesCommand command("GetRackName", id);
  command.Int(rack);
  if (!command.Send()) return 9;
  const bool timedOut = AwaitReady(RackNameReady);
  const int32_t ready = RackNameReady.load();
  if (timedOut) WavesLogging(255, "!!!!TIMEOUT for GetRackNameRequest");
  PendingCommand entry;
  if (!timedOut && ready == 1 && FindPendingCommand(id, &entry)) {
    const std::string text = ReadGiveRackName(entry.Reply);
    if (name && nameCapacity > 0) {
      // One byte is kept for the closing NUL. With a capacity of 8 and a name of 11 bytes, 7 bytes
      // are copied and the NUL goes to name[7]; the rest is cut off.
      const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(nameCapacity - 1));
      std::memcpy(name, text.data(), n);
      name[n] = 0;
    }
  }
  RemovePendingCommand(id);
  return GetterResult(timedOut, ready, "GetRackName");
}

int32_t KelvraWavesSetRackName(int32_t rack, const char* name, int32_t nameLength) {
  const std::string text = Text(name, nameLength);
  return RunCommand(19, &ResultCompletion, "SetRackName", [&](tWavesCommand& c) { c.Int(rack).Text(text); });
}

int32_t KelvraWavesShowRack(int32_t rack) { return RunWithInt(20, "ShowRack", rack); }

int32_t KelvraWavesChangeControllerValue(int32_t change) {
  // Passes no completion, unlike SwitchControllerValue below, so the pending entry names no
  // function to call when the command is answered.
  return RunCommand(21, nullptr, "ChangeControllerValue", [&](tWavesCommand& c) { c.Int(change); });
}

int32_t KelvraWavesSwitchControllerValue(uint8_t pressed) {
  return RunCommand(22, &ResultCompletion, "SwitchControllerValue",
                    [&](tWavesCommand& c) { c.Flag(pressed != 0); });
}

int32_t KelvraWavesOwnTouchAndTurnControl(void) { return RunPlain(23, "OwnTouchAndTurnControl"); }

int32_t KelvraWavesGetMirrorUUID(char* mirrorId64) { return GetMirrorUUID(mirrorId64); }

int32_t KelvraWavesAddMirror(const uint8_t* mirrorId) {
  return RunMirror(29, &AddMirrorCompletion, "AddMirror", mirrorId);
}
int32_t KelvraWavesRemoveMirror(const uint8_t* mirrorId) {
  return RunMirror(30, &RemoveMirrorCompletion, "RemoveMirror", mirrorId);
}
int32_t KelvraWavesSessionTransferForMirror(const uint8_t* mirrorId) {
  return RunMirror(31, &ResultCompletion, "SessionTransferForMirror", mirrorId);
}

void KelvraWavesResultAsString(int32_t result, uint8_t* text) {
  // text must have room for a whole short string, the length byte and 255 characters. A null
  // pointer is ignored.
  if (text) SetShortString(text, ResultText(result));
}

void WavesLogging(int32_t level, const char* text, int32_t textLength, uint8_t) {
  // The namespace picks the bridge's own logger, which takes a level and a string; this export
  // shares its name but has four parameters.
  wavesbridge::WavesLogging(level, Text(text, textLength));
}

void EnableWavesOSCLogging(const char* folder, int32_t folderLength, const char* programName,
                           int32_t programNameLength) {
  wavesbridge::EnableWavesOSCLogging(Text(folder, folderLength), Text(programName, programNameLength));
}

// Both functions have this name and no parameters, so the call would be ambiguous without the
// namespace.
void DisableWavesOSCLogging(void) { wavesbridge::DisableWavesOSCLogging(); }

}  // extern "C"
