// The commands the bridge sends to the plug-in server and the table of
// those that await an answer. Each command carries a fresh id as its first
// argument; the answer carries it back and is matched here.
//
// One lock guards the table: the exports add and (for the waiting getters)
// free entries on the console's thread, the read-queue thread stores
// answers and frees finished entries, the server thread empties it when a
// connection goes. An entry is freed only under the lock, and nothing else
// (no console procedure, no resend pause) runs while it is held: whoever
// works on an answer works on a copy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pluginbridge/WavesOSC.h"

class TCustomWinSocket;

namespace wavesbridge {

constexpr int32_t kPendingCommandSlots = 50;
constexpr int32_t kWavesBusy = 37;
constexpr int32_t kMaxBusyRetries = 5;

struct PendingCommand;
// Called on the read-queue thread with a copy of the entry holding the
// answer; true when the command is finished, false to send it again.
using tCompletion = bool (*)(int32_t commandId, const PendingCommand& entry);

struct PendingCommand {
  int32_t CommandId = 0;
  int32_t RequestType = 0;
  tWavesBuf SentMessage{};
  int32_t RetryCount = 0;
  int32_t SentLength = 0;
  // The answer as parsed: its tags, argument bytes (numbers in host order)
  // and argument offsets.
  tParsedOSC Reply;
  tCompletion Completion = nullptr;
};

// Enters a command before it is sent; false (logged) when the table is
// full or the command is never awaited (type 21).
bool AddPendingCommand(int32_t commandId, int32_t requestType, tCompletion completion);
// A copy of the entry with the id, when there is one.
bool FindPendingCommand(int32_t commandId, PendingCommand* copy = nullptr);
void RemovePendingCommand(int32_t commandId);
void ClearPendingCommands();
int32_t PendingCommandCount();
// Keeps the bytes as sent with the entry of the id, for a resend.
void StorePendingSentMessage(int32_t commandId, const uint8_t* message, int32_t length);

// An answer whose first argument names a pending entry.
void CompleteCommand(int32_t commandId, const tParsedOSC& answer);
bool RetryOnBusy(int32_t commandId);
void ResendCommand(int32_t commandId);
bool ResultCompletion(int32_t commandId, const PendingCommand& entry);

// One command's message being built: the address, the id, the arguments.
class tWavesCommand {
public:
  tWavesCommand(const std::string& name, int32_t commandId);
  tWavesCommand& Int(int32_t value);
  tWavesCommand& Text(const std::string& text);
  tWavesCommand& Flag(bool value);
  // Hands the message to the write queue for the active plug-in server.
  // False (logged, nothing sent, the pending entry freed) when the message
  // does not fit one packet.
  bool Send();

private:
  std::string name_;
  int32_t id_;
  tCreateOSCCommand osc_;
  // The message's size as it grows, so that one too large for a packet is
  // named with its size even where the builder refused it.
  int64_t tags_ = 1;
  int64_t values_ = 4;
};

// The name of the command of a request type ("" for none).
const char* CommandName(int32_t requestType);
// Whether a plug-in server is there to send to; when not, the log says so
// beside the result 6 the export gives.
bool LinkUpFor(int32_t requestType);
// The result of an export that sent its command: 0 while the link's port
// stands, 6 once it has gone, 9 for a command too large to send. The log
// names the cause of a 6.
int32_t SentResult(bool sent, int32_t requestType);
int32_t SentResult(bool sent, const char* name);
// The start of every export that sends: 6 when no plug-in server is there,
// else 0 with a fresh command id entered under its type and completion.
int32_t BeginCommand(int32_t requestType, tCompletion completion, int32_t& commandId);

}  // namespace wavesbridge
