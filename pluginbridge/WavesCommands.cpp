/*
 * Builds commands for the plug-in server and matches its answers to them. A caller registers an id
 * in a fixed table of pending entries, assembles the message with tWavesCommand and hands it to
 * the queue through Send. CompleteCommand later finds the entry by id and either runs its
 * completion or raises a ready signal. A completion that returns false, as ResultCompletion does
 * for a busy server, keeps the entry and has its stored bytes sent again. PendingLock guards the
 * table and is not held while completions run or while a resend pauses.
 */
#include "pluginbridge/WavesCommands.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "pluginbridge/WavesBridge.h"
#include "pluginbridge/WavesLog.h"
#include "pluginbridge/WavesReplies.h"
#include "pluginbridge/WavesServer.h"

namespace wavesbridge {

namespace {

// Not recursive: a function here that takes it must not be called by code already holding it.
std::mutex PendingLock;
// An empty pointer marks a free slot. Entries take the first free one, so their order says nothing
// about their age.
std::unique_ptr<PendingCommand> PendingCommands[kPendingCommandSlots];

// Under PendingLock.
PendingCommand* FindSlot(int32_t commandId) {
  for (auto& slot : PendingCommands)
    if (slot && slot->CommandId == commandId) return slot.get();
  return nullptr;
}

std::string CommandNum(int64_t v) { return std::to_string(v); }

}  // namespace

bool AddPendingCommand(int32_t commandId, int32_t requestType, tCompletion completion) {
  // Type 21, ChangeControllerValue, is never tracked, so its answers find no entry and it takes no
  // slot from other commands.
  if (requestType == 21) return false;
  std::lock_guard<std::mutex> g(PendingLock);
  for (auto& slot : PendingCommands) {
    if (slot) continue;
    slot = std::make_unique<PendingCommand>();
    slot->CommandId = commandId;
    slot->RequestType = requestType;
    slot->Completion = completion;
    return true;
  }
  // Reached only when all slots are taken. The false result means no answer to this id can be
  // matched.
  WavesLogging(2, "Unable to match any incoming responses for command number " + CommandNum(commandId) +
                      " as we have " + CommandNum(kPendingCommandSlots) +
                      " responses waiting. Check Waves for any issues in processing these outstanding commands.");
  return false;
}

// Hands out a copy, not the entry itself, so the caller can read it without the lock. A null copy
// just asks whether the id is pending.
bool FindPendingCommand(int32_t commandId, PendingCommand* copy) {
  std::lock_guard<std::mutex> g(PendingLock);
  PendingCommand* e = FindSlot(commandId);
  if (e && copy) *copy = *e;
  return e != nullptr;
}

void RemovePendingCommand(int32_t commandId) {
  std::lock_guard<std::mutex> g(PendingLock);
  for (auto& slot : PendingCommands)
    if (slot && slot->CommandId == commandId) {
      slot.reset();
      return;
    }
}

void ClearPendingCommands() {
  std::lock_guard<std::mutex> g(PendingLock);
  for (auto& slot : PendingCommands)
    if (slot) {
      // Lowered only when there was an entry to drop; an empty table leaves the flag as it stands.
      AbortWaits = false;
      slot.reset();
    }
}

int32_t PendingCommandCount() {
  std::lock_guard<std::mutex> g(PendingLock);
  int32_t n = 0;
  for (auto& slot : PendingCommands) n += slot ? 1 : 0;
  return n;
}

// Keeps the bytes that ResendCommand needs. An unknown id or a length outside 0 to kWavesBufSize
// changes nothing, so a copy stored earlier stays.
void StorePendingSentMessage(int32_t commandId, const uint8_t* message, int32_t length) {
  std::lock_guard<std::mutex> g(PendingLock);
  PendingCommand* e = FindSlot(commandId);
  if (!e || length < 0 || length > kWavesBufSize) return;
  std::memcpy(e->SentMessage.data(), message, static_cast<size_t>(length));
  e->SentLength = length;
}

void CompleteCommand(int32_t commandId, const tParsedOSC& answer) {
  PendingCommand copy;
  {
    std::lock_guard<std::mutex> g(PendingLock);
    PendingCommand* e = FindSlot(commandId);
    if (!e) return;
    e->Reply = answer;
    // The completion works on this copy after the lock is released. It may call RetryOnBusy, which
    // takes the same lock, and would deadlock if it were still held here.
    copy = *e;
  }
  if (copy.Completion) {
    // True means the command is finished and its slot can be reused; false keeps the entry,
    // because the resend reads its message from there.
    if (copy.Completion(commandId, copy)) RemovePendingCommand(commandId);
    else ResendCommand(commandId);
    return;
  }
  // Without a completion the entry stays in the table with the answer in Reply, and only the
  // signal for its getter is raised. Other request types raise none.
  switch (copy.RequestType) {
    case 24: SnapshotListReady = 1; break;
    case 25: RackNameReady = 1; break;
    case 28: MirrorIdReady = 1; break;
    default: break;
  }
}

bool RetryOnBusy(int32_t commandId) {
  std::lock_guard<std::mutex> g(PendingLock);
  PendingCommand* e = FindSlot(commandId);
  if (!e) return false;
  const int32_t t = e->RequestType;
  // Only LoadSession, SaveSession, NewSession and SetOperationMode are tried again; for the others
  // a busy answer is final.
  if (t != 1 && t != 2 && t != 3 && t != 6) return false;
  e->RetryCount += 1;
  // The count goes up before the test, so the limit includes the answer that ends the retries.
  // From a count of 0 and with a limit of 5, four busy answers lead to a resend and the fifth is
  // reported.
  return e->RetryCount < kMaxBusyRetries;
}

void ResendCommand(int32_t commandId) {
  // A plain pause on the read-queue thread: the console's thread, which
  // brings the answers, is never held by it.
  for (int step = 0; step < 4; ++step) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  tWavesBuf message;
  int32_t length = 0;
  int32_t retries = 0;
  {
    // The lookup comes after the pause of 4 times 50 ms, not before, because the entry can vanish
    // meanwhile. The message is copied out so that queueing it needs neither the lock nor the
    // entry.
    std::lock_guard<std::mutex> g(PendingLock);
    PendingCommand* e = FindSlot(commandId);
    if (!e) return;  // the connection went while we paused
    message = e->SentMessage;
    length = e->SentLength;
    retries = e->RetryCount;
  }
  WavesLogging(255, "Resending commandId " + CommandNum(commandId) +
                        " because of Waves Response : System is Busy. Retry " + CommandNum(retries) + " of " +
                        CommandNum(kMaxBusyRetries));
  // Goes out under its old id, so the next answer finds the same entry and its retry count carries
  // on.
  QueueOSCCommand(ServerThread() ? ServerThread()->ActiveSocket() : nullptr, commandId, message.data(), length);
}

bool ResultCompletion(int32_t commandId, const PendingCommand& entry) {
  tWavesResult r = ReadResult(entry.Reply);
  WavesLogging(2, "Waves response : " + CommandNum(r.Code) + ", " + r.Message + ", for commandId " +
                      CommandNum(r.CommandId));
  // Returning false here makes CompleteCommand resend, and the console hears nothing yet. Once the
  // retries are used up, the busy code falls through and is reported like any other result.
  if (r.Code == kWavesBusy && RetryOnBusy(commandId)) return false;
  // The console gets code 8 as 0; the log line above still shows the code as it came.
  if (r.Code == 8) r.Code = 0;
  if (BridgeCallbacks.CompletionProc) {
    WavesLogging(2, "    Calling CompletionProc with request type  : " + CommandNum(entry.RequestType));
    WavesShortString text{};
    SetShortString(text, r.Message);
    BridgeCallbacks.CompletionProc(entry.RequestType, text, r.Code);
  }
  // True even without a callback, so that the slot is freed.
  return true;
}

// The command id is the first argument of each message, ahead of whatever the caller adds.
tWavesCommand::tWavesCommand(const std::string& name, int32_t commandId) : name_(name), id_(commandId) {
  osc_.Create(std::string(kWavesAddressRoot) + name);
  osc_.Add('i', &id_, 4);
}

tWavesCommand& tWavesCommand::Int(int32_t value) {
  ++tags_;
  values_ += 4;
  osc_.Add('i', &value, 4);
  return *this;
}

tWavesCommand& tWavesCommand::Text(const std::string& text) {
  ++tags_;
  const int64_t characters = static_cast<int64_t>(text.size()) - std::count(text.begin(), text.end(), '\0');
  // An OSC string ends with at least one zero byte and is padded to a multiple of four: 3
  // characters take 4 bytes, 4 take 8, and an empty text still takes 4.
  values_ += (characters + 4) & ~int64_t{3};
  osc_.Add('s', text.data(), static_cast<int32_t>(text.size()));
  return *this;
}

// The value lies in the type tag itself, T or F, so a flag adds a tag but no argument bytes.
tWavesCommand& tWavesCommand::Flag(bool value) {
  ++tags_;
  osc_.Add(value ? 'T' : 'F', nullptr, 0);
  return *this;
}

// True means handed to the queue, not delivered. Call it once, after all arguments have been
// added, since it finishes the message.
bool tWavesCommand::Send() {
  osc_.Finish();
  tWavesBuf buf;
  int32_t length = 0;
  osc_.Get(buf, length);
  if (osc_.Overflowed() || length > kWavesPacketData) {
    const int64_t address = static_cast<int64_t>(std::string(kWavesAddressRoot).size() + name_.size());
    const int64_t size = ((address + 4) & ~int64_t{3}) + ((tags_ + 2 + 3) & ~int64_t{3}) + values_;
    WavesLogging(255, name_ + " command " + CommandNum(id_) + " of " + CommandNum(size) + " bytes does not fit the " +
                          CommandNum(kWavesPacketData) + " data bytes of a packet. Not sent");
    // A command that is not sent gets no answer, so its entry would hold a slot for nothing. The
    // false result becomes 9 in SentResult.
    RemovePendingCommand(id_);
    return false;
  }
  QueueOSCCommand(ServerThread() ? ServerThread()->ActiveSocket() : nullptr, id_, buf.data(), length);
  return true;
}

const char* CommandName(int32_t requestType) {
  // The index is the request type, so the empty names at 14 and 16 must stay or the later names
  // would shift. Types outside the table also give an empty text.
  static const char* const names[] = {"",
                                      "LoadSession",
                                      "SaveSession",
                                      "NewSession",
                                      "RenameSession",
                                      "DeleteSession",
                                      "SetOperationMode",
                                      "StoreSnapshot",
                                      "StoreSnapshotAs",
                                      "RecallSnapshot",
                                      "SetSnapshotName",
                                      "InsertSnapshot",
                                      "DuplicateSnapshot",
                                      "DeleteSnapshot",
                                      "",
                                      "MoveSnapshot",
                                      "",
                                      "HighlightSnapshot",
                                      "SetTempo",
                                      "SetRackName",
                                      "ShowRack",
                                      "ChangeControllerValue",
                                      "SwitchControllerValue",
                                      "OwnTouchAndTurnControl",
                                      "GetListOfSnapshots",
                                      "GetRackName",
                                      "GetRacksInfo",
                                      "GetSnapshotName",
                                      "GetMirrorUUID",
                                      "AddMirror",
                                      "RemoveMirror",
                                      "SessionTransferForMirror"};
  return requestType >= 0 && requestType < static_cast<int32_t>(std::size(names)) ? names[requestType] : "";
}

bool LinkUpFor(int32_t requestType) {
  if (WavesLinkUp()) return true;
  WavesLogging(2, std::string(CommandName(requestType)) + " not sent: no plug-in server is connected. Result 6");
  return false;
}

// Result 9 means the command did not fit a packet. The port is looked at after the hand-over to
// catch a link that was up at LinkUpFor but went before the command could leave.
int32_t SentResult(bool sent, const char* name) {
  if (!sent) return 9;
  if (ActivePort > 0) return 0;
  WavesLogging(2, std::string(name) + ": the plug-in server's link went as the command was handed on. Result 6");
  return 6;
}

int32_t SentResult(bool sent, int32_t requestType) { return SentResult(sent, CommandName(requestType)); }

// Does the steps that must come before a send. With result 6 commandId is left untouched and no id
// is used up; with 0 the entry is in place before the caller builds the message.
int32_t BeginCommand(int32_t requestType, tCompletion completion, int32_t& commandId) {
  if (!LinkUpFor(requestType)) return 6;
  commandId = NextCommandId();
  AddPendingCommand(commandId, requestType, completion);
  return 0;
}

}  // namespace wavesbridge
