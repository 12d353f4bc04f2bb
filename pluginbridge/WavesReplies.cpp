/*
 * Sorts each parsed OSC message from the plug-in server to its reader and passes the contents on
 * to the host's callbacks and the log. ProcessOSC is the way in: it tries the notifications by
 * address, then a pending command by the id in argument 1, then the readers for unmatched answers.
 * The readers turn numbered arguments into results, snapshots, racks or mirror id text, and the
 * completions run the same readers on the reply kept in a PendingCommand. Shared state is the
 * BridgeCallbacks record, the active mirror id behind ServerThread, and the flags RackNameReady
 * and MirrorIdReady.
 */
#include "pluginbridge/WavesReplies.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "pluginbridge/WavesBridge.h"
#include "pluginbridge/WavesLog.h"
#include "pluginbridge/WavesServer.h"

namespace wavesbridge {

namespace {

std::string ReplyNum(int64_t v) { return std::to_string(v); }

// Argument n counted from 1, as the answers are described.
int32_t ArgInt(const tParsedOSC& m, size_t n) { return n >= 1 ? m.Int(n - 1) : 0; }
std::string ArgText(const tParsedOSC& m, size_t n) { return n >= 1 ? m.Text(n - 1) : std::string(); }
std::string ReplyCut255(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

// The field a name argument had on the wire: up to the next argument,
// 64 for the last one or a distance beyond 65.
int32_t NameFieldSize(const tParsedOSC& m, size_t n) {
  if (n < 1 || !m.HasArg(n - 1)) return 64;
  if (!m.HasArg(n)) return 64;
  // The distance covers the text, its NUL and the padding: offsets 9 and 17 give 8, so NameWithin
  // keeps up to 7 characters.
  const int32_t d = m.Offsets[n] - m.Offsets[n - 1];
  return d > 65 ? 64 : d;
}

// The name's characters up to its first NUL, within size - 1.
std::string NameWithin(const tParsedOSC& m, size_t n, int32_t size) {
  std::string s = ArgText(m, n);
  // A size of 0 or less gives the limit 0; a plain cast of size - 1 would wrap to a huge one.
  const size_t limit = size > 0 ? static_cast<size_t>(size - 1) : 0;
  if (s.size() > limit) s.resize(limit);
  return s;
}

// OSC carries a boolean in the type tag itself, with no argument data, so the tag is read and not
// a value. A message without tags counts as false.
bool FirstTagTrue(const tParsedOSC& m) { return !m.Tags.empty() && m.Tags[0] == 'T'; }
std::string FirstTagText(const tParsedOSC& m) { return m.Tags.empty() ? std::string() : std::string(1, m.Tags[0]); }

// Clears the whole field first and copies at most 63 characters, so the last byte stays NUL for
// readers that stop there.
void CopyName(char (&field)[64], const std::string& name) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), 63));
}

// The 16 mirror id values from argument first on; false when one would not
// fit its four characters (logged).
bool MirrorIdFrom(const tParsedOSC& m, size_t first, std::string& text, const std::string& what) {
  // The id is built in full before text is touched, so a refused id leaves the caller's text as it
  // was. A value of 65536 would need five hex characters, and -1 would turn into eight after the
  // cast; both would shift the fixed groups of four.
  std::array<uint32_t, 16> id{};
  for (size_t k = 0; k < 16; ++k) {
    const int32_t v = ArgInt(m, first + k);
    if (v < 0 || v > 0xFFFF) {
      WavesLogging(255, what + ": mirror id value " + ReplyNum(v) + " is out of range. Mirror id dropped");
      return false;
    }
    id[k] = static_cast<uint32_t>(v);
  }
  text = MirrorIdToHex(id);
  return true;
}

// Through the reference typeid gives the class actually thrown, not std::exception. The spelling
// of the name depends on the compiler.
std::string ExceptionClassOf(const std::exception& e) { return typeid(e).name(); }

// Gives false both when there is no server thread and when that thread reports no active mirror
// id; callers treat the two alike.
bool ActiveMirrorUUIDText(std::string& text) { return ServerThread() && ServerThread()->ActiveMirrorUUID(text); }

// With alwaysLog the value is logged even when no callback is set, together with the raw tag, so a
// tag other than T or F can be told from a real false.
void BoolNotification(WavesBoolProc proc, const tParsedOSC& m, const std::string& name, bool alwaysLog) {
  const bool value = FirstTagTrue(m);
  if (alwaysLog)
    WavesLogging(255, name + " = " + ReplyNum(value ? 1 : 0) + " where data received is " + FirstTagText(m));
  if (proc) proc(value ? 1 : 0);
  else WavesLogging(2, name + "Proc not configured");
}

// The value is logged only when a callback will receive it. The caller passes the whole text for
// the other case because its wording differs between notifications.
void IntNotification(WavesIntProc proc, int32_t value, const std::string& name, const std::string& notConfigured) {
  if (proc) {
    WavesLogging(255, name + " = " + ReplyNum(value));
    proc(value);
  } else {
    WavesLogging(2, notConfigured);
  }
}

void ReadRemoteOperation(const tParsedOSC& m) {
  // The callback gets this local pair, reason first and parameter second, so the pointer is good
  // only until the callback returns.
  const int32_t pair[2] = {ArgInt(m, 1), ArgInt(m, 2)};
  if (BridgeCallbacks.NotifyRemoteOperationProc) {
    WavesLogging(255, "Received Notification message from Waves, Reason = " + ReplyNum(pair[0]) + ", Param = " +
                          ReplyNum(pair[1]));
    BridgeCallbacks.NotifyRemoteOperationProc(pair);
  } else {
    WavesLogging(2, "NotifyRemoteOperationProc not configured");
  }
}

void ParseRacksConfigChanged(const tParsedOSC& m) {
  if (!BridgeCallbacks.NotifyRacksConfigChangedProc) {
    WavesLogging(2, "NotifyRacksConfigChangedProc not configured");
    return;
  }
  // Argument 1 is the rack count and the first rack's bracket is argument 2, one earlier than in a
  // GiveRacksInfo answer, which starts with a command id. The callback sees a local record and
  // must copy what it keeps.
  WavesRacksInfo racks;
  ReadRacks(m, ArgInt(m, 1), 2, "NotifyRacksConfigChanged", true, racks);
  BridgeCallbacks.NotifyRacksConfigChangedProc(&racks);
}

void NotifyMirrorStatus(const tParsedOSC& m) {
  if (!BridgeCallbacks.NotifyMirrorStatusProc) {
    WavesLogging(2, "NotifyMirrorStatusProc.  Not configured");
    return;
  }
  const int32_t status = ArgInt(m, 1);
  std::string id;
  // The message brings only a status, so the id comes from the active connection. Without one the
  // status could not be tied to a mirror, and the callback is not called.
  if (!ActiveMirrorUUIDText(id)) {
    WavesLogging(255, "NotifyMirrorStatus = " + ReplyNum(status) + " without an active connection. Dropped");
    return;
  }
  std::string firstFive;
  for (size_t i = 0; i < 5 && i < id.size(); ++i) firstFive += (i ? ", " : "") + std::string(1, id[i]);
  WavesLogging(255, "NotifyMirrorStatus = " + ReplyNum(status) + " for current connection. MirrorUUID = " + id +
                        " when bytes = [" + firstFive + "<");
  WavesShortString idText{}, name{};
  SetShortString(idText, id);
  SetShortString(name, MirrorStatusName(status));
  BridgeCallbacks.NotifyMirrorStatusProc(idText, status, name);
}

void NotifyMirrorUUID(const tParsedOSC& m) {
  if (!BridgeCallbacks.NotifyMirrorUUIDProc) {
    WavesLogging(2, "NotifyMirrorUUIDProc not configured");
    return;
  }
  std::string text;
  // The 16 id values are arguments 3 to 18.
  if (!MirrorIdFrom(m, 3, text, "NotifyMirrorUUID")) return;
  // The id is stored before the callback runs, so a host that reacts at once finds it active. When
  // it cannot be stored, the host is not told at all; MirrorIdCompletion differs here and still
  // calls the callback.
  if (!ServerThread() || !ServerThread()->SetActiveMirrorUUID(text)) {
    WavesLogging(255, "NotifyMirrorUUID " + text + " without an active connection. Dropped");
    return;
  }
  WavesLogging(2, "Received notification of Mirror UUID: " + text);
  BridgeCallbacks.NotifyMirrorUUIDProc(text.c_str());
}

// The notifications, in the order their addresses are compared.
bool HandleNotification(const tParsedOSC& m) {
  const std::string root = kWavesAddressRoot;
  // An address shorter than the root also compares unequal, so the substr below starts within the
  // text.
  if (m.Address.compare(0, root.size(), root) != 0) return false;
  const std::string name = m.Address.substr(root.size());
  const WavesCallbackRecord& cb = BridgeCallbacks;
  if (name == "NotifySessionDirty") BoolNotification(cb.NotifySessionDirtyProc, m, "NotifySessionDirty", false);
  else if (name == "NotifySnapshotDirty") BoolNotification(cb.NotifySnapshotDirtyProc, m, "NotifySnapshotDirty", false);
  else if (name == "NotifyRemoteOperation") ReadRemoteOperation(m);
  else if (name == "NotifySGSStatus") BoolNotification(cb.NotifySGSStatusProc, m, "NotifySGSStatus", true);
  else if (name == "NotifyAudioStatus") BoolNotification(cb.NotifyAudioStatusProc, m, "NotifyAudioStatus", true);
  else if (name == "NotifySyncStatus")
    IntNotification(cb.NotifySyncStatusProc, ArgInt(m, 1), "NotifySyncStatus", "NotifySyncStatusProc not configured");
  else if (name == "NotifyIOBoxStatus") BoolNotification(cb.NotifyIOBoxStatusProc, m, "NotifyIOBoxStatus", true);
  else if (name == "NotifyDAWStatus") BoolNotification(cb.NotifyDAWStatusProc, m, "NotifyDAWStatus", true);
  else if (name == "NotifyRacksConfigChanged") ParseRacksConfigChanged(m);
  else if (name == "NotifyMirrorStatus") NotifyMirrorStatus(m);
  else if (name == "NotifyMirrorProgress")
    IntNotification(cb.NotifyMirrorProgressProc, ArgInt(m, 1), "NotifyMirrorProgress",
                    "NotifyMirrorProgressProc.  Not configured");
  else if (name == "NotifyTouchAndTurnControlOwnership")
    IntNotification(cb.NotifyTouchAndTurnControlOwnershipProc, ArgInt(m, 1), "NotifyTouchAndTurnControlOwnership",
                    "NotifyTouchAndTurnControlOwnershipProc not configured");
  else if (name == "NotifyInventoryChanged") {
    if (cb.NotifyInventoryChangedProc) cb.NotifyInventoryChangedProc("");
    else WavesLogging(2, "NotifyInventoryChangedProc not configured");
  } else if (name == "NotifyReadyToProcessAudio") {
    if (cb.NotifyReadyToProcessAudioProc) cb.NotifyReadyToProcessAudioProc("");
    else WavesLogging(2, "NotifyReadyToProcessAudioProc not configured");
  } else if (name == "NotifyMirrorUUID") NotifyMirrorUUID(m);
  else if (name == "NotifySGSInfo") WavesLogging(2, "NotifySGSInfo not currently supported");
  else return false;
  // True means the address was a notification, even if it was dropped or had no callback, and
  // ProcessOSC then looks no further.
  return true;
}

// An answer that matches no pending command, read by its address.
void ReadUnmatched(const tParsedOSC& m) {
  const std::string root = kWavesAddressRoot;
  // An address outside the root leaves the name empty, which matches no branch and ends in
  // LogOSCIn.
  const std::string name =
      m.Address.compare(0, root.size(), root) == 0 ? m.Address.substr(root.size()) : std::string();
  const std::string id = ReplyNum(ArgInt(m, 1));
  if (name == "ResultCommand") {
    const tWavesResult r = ReadResult(m);
    // Success without a waiting command needs no report; only failures are logged and passed to
    // CompletionProc.
    if (r.Code == 0) return;
    WavesLogging(2, "Waves failure response (not matched against list of pending responses) : result = " +
                        ReplyNum(r.Code) + ", message = " + r.Message + ", for commandId " + ReplyNum(r.CommandId));
    if (BridgeCallbacks.CompletionProc) {
      WavesShortString text{};
      SetShortString(text, r.Message);
      BridgeCallbacks.CompletionProc(0, text, r.Code);
    }
  } else if (name == "GiveSessionDirtyState") {
    // Tag 0 belongs to the command id, so the state is the second tag.
    const bool state = m.Tags.size() > 1 && m.Tags[1] == 'T';
    WavesLogging(2, "GiveSessionDirtyState, id = " + id + ", state = " + (state ? "-1" : "0"));
  } else if (name == "GiveSessionDirectoryPath") {
    const std::string path = m.TagCount == 2 ? ReplyCut255(ArgText(m, 2)) : std::string();
    WavesLogging(2, "GiveSessionDirectoryPath, id = " + id + ", path = " + path);
  } else if (name == "GiveCurrentSnapshotNumber") {
    WavesLogging(2, "GiveCurrentSnapshotNumber, id = " + id + ", number = " + ReplyNum(ArgInt(m, 2)));
  } else if (name == "GiveListOfSnapshot") {
    // The returned list is not used here; the call is made for the log lines it writes.
    ReadGiveListOfSnapshot(m);
  } else if (name == "GiveRackName") {
    // More than a log entry: this also calls RackNameProc and sets RackNameReady, just as for a
    // matched answer.
    ReadGiveRackName(m);
  } else if (name == "GiveOperationMode") {
    WavesLogging(2, "GiveOperationMode, id = " + id + ", mode = " + ReplyNum(ArgInt(m, 2)));
  } else if (name == "GiveViewMode") {
    WavesLogging(2, "GiveViewMode, id = " + id + ", mode = " + ReplyNum(ArgInt(m, 2)));
  } else if (name == "GiveCPUUsage") {
    WavesLogging(2, "GiveCPUUsage, id = " + id + ", cpuMeter = " + ReplyNum(ArgInt(m, 2)));
  } else if (name == "GiveSampleRate") {
    WavesLogging(2, "GiveSampleRate, id = " + id + ", rate = " + ReplyNum(ArgInt(m, 2)));
  } else if (name == "GiveRacksInfo") {
    // Filled only so that ReadRacks logs the racks. RacksInfoProc is called from
    // RacksInfoCompletion, not on this path.
    WavesRacksInfo racks;
    ReadRacks(m, ArgInt(m, 2), 3, "GiveRacksInfo, id = " + id, false, racks);
  } else if (name == "GiveNumRacks") {
    WavesLogging(2, "GiveNumRacks, id = " + id + ", number of racks = " + ReplyNum(ArgInt(m, 2)));
  } else if (name == "GiveVersion") {
    WavesLogging(2, "GiveVersion, id = " + id + ", version = " + ReplyCut255(ArgText(m, 2)));
  } else if (name == "GiveMirrorUUID") {
    std::string text;
    if (!ReadGiveMirrorUUID(m, text)) return;
    if (BridgeCallbacks.NotifyMirrorUUIDProc) BridgeCallbacks.NotifyMirrorUUIDProc(text.c_str());
    // Set only after the id was read in full and the callback, if there is one, has returned. An
    // id out of range leaves the flag unchanged.
    MirrorIdReady = 1;
  } else {
    LogOSCIn(m);
  }
}

}  // namespace

void ProcessOSC(const tParsedOSC& m) {
  try {
    // Notifications must come before the id lookup: their argument 1 is a status or count, and a
    // NotifyMirrorStatus of 5 would otherwise be taken as the answer to a pending command 5.
    if (HandleNotification(m)) return;
    // Without an argument there is no command id to look up, so the message is only logged.
    if (m.ArgCount < 1) {
      LogOSCIn(m);
      return;
    }
    const int32_t id = ArgInt(m, 1);
    if (FindPendingCommand(id)) {
      WavesLogging(2, "Dispatching OSC command from Waves. Cmd = " + m.Address + ", ID = " + ReplyNum(id));
      CompleteCommand(id, m);
      return;
    }
    ReadUnmatched(m);
  } catch (const std::exception& e) {
    // Also catches standard exceptions thrown by the host callbacks and completions called above,
    // so one failing message is logged and does not unwind into the caller. Other thrown types
    // pass through.
    WavesLogging(255, "ProcessOSC: " + ExceptionClassOf(e) + " error raised, with message : " + e.what());
  }
}

tWavesResult ReadResult(const tParsedOSC& m) {
  tWavesResult r;
  r.CommandId = ArgInt(m, 1);
  r.Code = ArgInt(m, 2);
  // A full result has exactly three tags: id, code and message. With only id and code, a code of
  // 12 stays 12 with an empty message, but a code of 0 is turned into 3, so an incomplete answer
  // does not pass as success.
  if (m.TagCount == 3) {
    r.Message = ReplyCut255(ArgText(m, 3));
  } else if (r.Code == 0) {
    r.Code = 3;
  }
  if (r.Code != 0)
    WavesLogging(2, "KelvraWavesGiveResult, id = " + ReplyNum(r.CommandId) + ", result code = " + ReplyNum(r.Code) +
                        ". Message = " + r.Message);
  return r;
}

std::vector<tWavesSnapshot> ReadGiveListOfSnapshot(const tParsedOSC& m) {
  std::vector<tWavesSnapshot> list;
  const int32_t id = ArgInt(m, 1);
  int32_t count = ArgInt(m, 2);
  // Exactly 1000 is still accepted. A larger count empties the list; a negative one gets the same
  // result because the loop below does not run.
  if (count > kMaxSnapshots) {
    WavesLogging(2, "Error in GiveListOfSnapshot, Invalid data for Number of Snapshots. commandId = " + ReplyNum(id));
    count = 0;
  }
  WavesLogging(2, "GiveListOfSnapshot, id = " + ReplyNum(id) + ", number of snapshots = " + ReplyNum(count));
  for (int32_t k = 0; k < count; ++k) {
    // Key and name alternate after the id and the count: snapshot 0 has its key in argument 3 and
    // name in 4, snapshot 1 in 5 and 6. HasArg counts from 0, so HasArg(keyArg) asks for the name.
    const size_t keyArg = 3 + 2 * static_cast<size_t>(k);
    if (!m.HasArg(keyArg)) break;  // the name's argument is missing
    tWavesSnapshot s;
    s.Key = ArgInt(m, keyArg);
    const int32_t size = NameFieldSize(m, keyArg + 1);
    // This is the room in the wire field, not the length of the text: "Bass" in an 8-byte field
    // gives 7, and the last snapshot, whose field size is taken as 64, gives 63.
    s.Length = size - 1;
    const std::string name = NameWithin(m, keyArg + 1, size);
    std::memcpy(s.Name, name.data(), name.size());
    WavesLogging(2, "          snapshot " + ReplyNum(k + 1) + " name = " + name + ", len = " + ReplyNum(size) +
                        ", key = " + ReplyNum(s.Key));
    list.push_back(s);
  }
  return list;
}

std::string ReadGiveRackName(const tParsedOSC& m) {
  std::string name = ArgText(m, 2);
  if (name.size() > 63) name.resize(63);
  WavesLogging(2, "GiveRackName, id = " + ReplyNum(ArgInt(m, 1)) + ", name = " + name);
  if (BridgeCallbacks.RackNameProc) {
    WavesShortString text{};
    SetShortString(text, name);
    BridgeCallbacks.RackNameProc(0, text);
  }
  // Set last, after the callback has returned, and also when no callback is configured.
  RackNameReady = 1;
  return name;
}

void EmptyRacksInfo(WavesRacksInfo& racks) {
  // Clearing must come first, as it would wipe the -1 marks. Those tell an unused entry from a
  // real index 0.
  std::memset(&racks, 0, sizeof racks);
  for (WavesRackEntry& e : racks.Racks) {
    e.Index = -1;
    e.InputChannelIndex = -1;
    e.OutputChannelIndex = -1;
  }
}

void ReadRacks(const tParsedOSC& m, int32_t count, size_t firstArg, const std::string& errorPrefix,
               bool notification, WavesRacksInfo& racks) {
  // Done before the count is checked, so the caller gets a well-defined empty record even when the
  // count is refused.
  EmptyRacksInfo(racks);
  if (count > kMaxRacks || count < 0) {
    WavesLogging(2, notification ? "Error in NotifyRacksConfigChanged. Invalid data in Rack Info, Number of Racks "
                                   "reported = " + ReplyNum(count)
                                 : "Error in " + errorPrefix + ". Invalid data in Rack Info, Number of Racks "
                                   "reported = " + ReplyNum(count));
    count = 0;
  }
  if (!notification)
    WavesLogging(2, "GiveRacksInfo, id = " + ReplyNum(ArgInt(m, 1)) + ", number of racks = " + ReplyNum(count));
  for (int32_t k = 0; k < count; ++k) {
    // Each rack takes 13 arguments: "[", 11 values and "]". With firstArg 2 the racks open at
    // arguments 2, 15, 28; with firstArg 3 at 3, 16, 29. The values at open + 9 to open + 11 are
    // not read.
    const size_t open = firstArg + 13 * static_cast<size_t>(k);  // the element's "["
    if (!m.HasArg(open - 1)) break;
    WavesRackEntry& e = racks.Racks[k];
    e.Index = ArgInt(m, open + 1);
    CopyName(e.Name, NameWithin(m, open + 2, NameFieldSize(m, open + 2)));
    e.InputChannelCount = ArgInt(m, open + 3);
    e.OutputChannelCount = ArgInt(m, open + 4);
    e.InputFormat = ArgInt(m, open + 5);
    e.OutputFormat = ArgInt(m, open + 6);
    e.InputChannelIndex = ArgInt(m, open + 7);
    e.OutputChannelIndex = ArgInt(m, open + 8);
    // The closing bracket is argument open + 12, and Tags counts from 0: for open = 2 that is
    // argument 14, tag 13. A missing bracket is only logged; the entry stays as read.
    const size_t closeTag = open + 12 - 1;  // tags and recorded arguments go one for one
    if (closeTag >= m.Tags.size() || m.Tags[closeTag] != ']')
      WavesLogging(2, std::string(notification ? "NotifyRacksConfigChanged" : "KelvraWavesGiveRacksInfo") +
                          ": Invalid data. No closing ] for rack element " + ReplyNum(k + 1));
    std::string line = "       Rack " + ReplyNum(k + 1) + ", index = " + ReplyNum(e.Index) +
                       ", name = " + FixedNameText(e.Name, sizeof e.Name);
    if (notification) line += ", inputchannelindex = " + ReplyNum(e.InputChannelIndex);
    WavesLogging(255, line);
  }
  // This is the announced number. If the arguments ran out and the loop stopped early, the entries
  // not reached still have Index -1.
  racks.Count = count;
}

bool ReadGiveMirrorUUID(const tParsedOSC& m, std::string& text) {
  // The answer comes in two layouts. With a "[" among the tags the id values are arguments 4 to
  // 19, otherwise 2 to 17.
  const bool bracketed = m.Tags.find('[') != std::string::npos;
  if (!MirrorIdFrom(m, bracketed ? 4 : 2, text, "GiveMirrorUUID")) return false;
  WavesLogging(2, "GiveMirrorUUID, id = " + ReplyNum(ArgInt(m, 1)) + ", UUID = " + text);
  return true;
}

std::string MirrorStatusName(int32_t status) {
  static const char* const low[] = {"MirrorStatus_SyncSessionSendStarted", "MirrorStatus_SyncSessionLoadStarted",
                                    "MirrorStatus_SyncSessionRequired",    "MirrorStatus_SyncSessionSucceeded",
                                    "MirrorStatus_MirrorBroken",           "Mirror Established",
                                    "Mirror Removed"};
  static const char* const failures[] = {
      "MirrorFailure_WrongUUID",
      "MirrorFailure_Offline",
      "MirrorFailure_Incompatible",
      "MirrorFailure_NotConnected",
      "MirrorFailure_NotInited",
      "MirrorFailure_Disconnected",
      "MirrorFailure_InTransaction",
      "MirrorFailure_HostSessionIsDirty",
      "MirrorFailure_MyHostSessionIsDirty",
      "MirrorFailure_TracksConfigMismatch",
      "MirrorFailure_EnterTransactionFailed",
      "MirrorFailure_LeaveTransactionFailed",
      "MirrorFailure_AlreadyMirrored",
      "MirrorFailure_AlreadyUnMirrored",
      "MirrorFailure_FinallyNotMirrored",
      "MirrorFailure_MirrorDomainSizeExceeded",
      "MirrorFailure_CantSyncSessionAsMirrored",
      "MirrorFailure_SendSessionFailed",
      "MirrorFailure_LoadSessionFailed",
      "MirrorFailure_MirrorSetupProcedureFailed",
      "MirrorFailure_AlreadyInitiatedByOtherHost",
      "MirrorFailure_LoadSessionSaveFileFailure",
      "MirrorFailure_SendSessionSaveFileFailure",
      "MirrorFailure_SendSessionOpenFileFailure",
      "MirrorFailure_SendSessionFileOperationFailure",
      "MirrorFailure_SendSessionFilePathFailure",
      "MirrorFailure_SendSessionGenericRtpFailure"};
  // The bounds must follow the table sizes: 7 names for 0 to 6 and 27 for 10 to 36, so 36 reads
  // failures[26]. The gap from 7 to 9 and all other values give "Unknown".
  if (status >= 0 && status <= 6) return low[status];
  if (status >= 10 && status <= 36) return failures[status - 10];
  return "Unknown";
}

std::string LogOSCInText(const tParsedOSC& m) {
  std::string text = "[OSC in from " + m.Address;
  size_t at = 0;
  // Reads four bytes at the current position, already in host order. With fewer than four left it
  // gives 0 and does not read past the end of Args.
  const auto number = [&]() {
    int32_t v = 0;
    if (at + 4 <= m.Args.size()) std::memcpy(&v, m.Args.data() + at, 4);
    return v;
  };
  for (char tag : m.Tags) {
    switch (tag) {
      // F and T have no bytes in Args, so the position stays where it is.
      case 'F': text += ", (Bool)FALSE"; break;
      case 'T': text += ", (Bool)TRUE"; break;
      case 'i':
        text += ", (Int32)" + ReplyNum(number());
        at += 4;
        break;
      case 'f': {
        // The float's bits are fetched as an integer and copied over unchanged; a cast would
        // convert the number instead.
        const int32_t bits = number();
        float f;
        std::memcpy(&f, &bits, 4);
        char t[64];
        std::snprintf(t, sizeof t, "%g", static_cast<double>(f));
        text += t;
        at += 4;
        break;
      }
      case 's': {
        std::string s;
        while (at < m.Args.size() && m.Args[at] != 0) s.push_back(static_cast<char>(m.Args[at++]));
        text += ", (String)" + s;
        // Steps over the NUL and rounds up to the next multiple of 4, where the next argument
        // starts. For a text at 0, "abc" has its NUL at 3 and gives 4; "abcd" has it at 4 and
        // gives 8.
        at = (at + 1 + 3) & ~static_cast<size_t>(3);
        break;
      }
      default: at += 4; break;
    }
  }
  return text + "]";
}

void LogOSCIn(const tParsedOSC& m) {
  WavesLogging(2, "Received OSC command from Waves. Cmd = " + m.Address + " : " + LogOSCInText(m));
}

bool RacksInfoCompletion(int32_t, const PendingCommand& entry) {
  WavesRacksInfo racks;
  // Argument 1 is the command id, 2 the count, and the racks start at 3. A refused count still
  // reaches the callback, as a record with Count 0.
  ReadRacks(entry.Reply, ArgInt(entry.Reply, 2), 3, "GiveRacksInfo, id = " + ReplyNum(ArgInt(entry.Reply, 1)),
            false, racks);
  if (BridgeCallbacks.RacksInfoProc) BridgeCallbacks.RacksInfoProc(0, &racks);
  return true;
}

bool MirrorIdCompletion(int32_t, const PendingCommand& entry) {
  std::string text;
  // An id out of range was logged by the reader; nothing is stored and the callback is not called.
  if (!ReadGiveMirrorUUID(entry.Reply, text)) return true;
  // Storing comes before the callback. If there is no active connection the failure is logged, yet
  // the host still receives the id.
  if (!ServerThread() || !ServerThread()->SetActiveMirrorUUID(text))
    WavesLogging(255, "GiveMirrorUUID " + text + " without an active connection. Not stored");
  if (BridgeCallbacks.NotifyMirrorUUIDProc) BridgeCallbacks.NotifyMirrorUUIDProc(text.c_str());
  return true;
}

namespace {

// Shared ending of both mirror commands. The answer is a plain result without a mirror id, so the
// id to report is read back from the command that was sent.
bool MirrorCompletion(const PendingCommand& entry, bool add) {
  const std::string what = add ? "AddMirror" : "RemoveMirror";
  const tWavesResult r = ReadResult(entry.Reply);
  WavesLogging(2, what + " - Waves response : " + ReplyNum(r.Code) + ", " + r.Message + ", for commandId " +
                      ReplyNum(r.CommandId));
  if (!BridgeCallbacks.NotifyMirrorStatusProc) return true;
  tParsedOSC sent;
  // The message's own length serves as both capacities, so neither the arguments nor the tags are
  // cut. In the sent command the id values start at argument 3.
  ParseOSCMessage(entry.SentMessage.data(), entry.SentLength, sent, entry.SentLength, entry.SentLength, 255);
  std::string text;
  if (!MirrorIdFrom(sent, 3, text, what)) return true;
  auto notify = [&](int32_t status, const std::string& name) {
    WavesShortString idText{}, nameText{};
    SetShortString(idText, text);
    SetShortString(nameText, name);
    BridgeCallbacks.NotifyMirrorStatusProc(idText, status, nameText);
  };
  // Removal also counts as done for three failure codes: 16 (InTransaction), 23
  // (AlreadyUnMirrored) and 30 (AlreadyInitiatedByOtherHost). The host then gets status 6 and not
  // the failure. Adding accepts only 0.
  const bool done = add ? r.Code == 0 : (r.Code == 0 || r.Code == 16 || r.Code == 23 || r.Code == 30);
  if (done) {
    // The numbers and texts of these two statuses match entries 5 and 6 of MirrorStatusName, so
    // hosts see the same pair here as from NotifyMirrorStatus.
    if (add) notify(5, "Mirror Established");
    else notify(6, "Mirror Removed");
  } else if (r.Code >= 10 && r.Code <= 36) {
    WavesLogging(2, what + " - Failure : " + ReplyNum(r.Code) + " (" + MirrorStatusName(r.Code) + ") " + r.Message +
                        ", for commandId " + ReplyNum(r.CommandId));
    // The result code doubles as the mirror status. Codes outside 10 to 36, such as the 3 that
    // ReadResult sets for an incomplete answer, were logged above but bring no status callback.
    notify(r.Code, MirrorStatusName(r.Code));
  }
  return true;
}

}  // namespace

// The command id parameter is unused in both wrappers, since the log takes the id from the answer
// itself.
bool AddMirrorCompletion(int32_t, const PendingCommand& entry) { return MirrorCompletion(entry, true); }
bool RemoveMirrorCompletion(int32_t, const PendingCommand& entry) { return MirrorCompletion(entry, false); }

}  // namespace wavesbridge
