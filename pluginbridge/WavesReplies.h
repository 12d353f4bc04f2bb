// What the plug-in server sends back: the dispatch of every received
// message, the readers of its answers and the completions of the commands
// whose answers carry more than a result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pluginbridge/KelvraWavesApi.h"
#include "pluginbridge/WavesCommands.h"
#include "pluginbridge/WavesOSC.h"

namespace wavesbridge {

struct tWavesResult {
  int32_t CommandId = 0;
  int32_t Code = 0;
  std::string Message;  // at most 255 characters
};

struct tWavesSnapshot {
  char Name[64] = {};
  int32_t Length = 0;
  int32_t Key = 0;
};

constexpr int32_t kMaxSnapshots = 1000;
constexpr int32_t kMaxRacks = 64;

tWavesResult ReadResult(const tParsedOSC& m);
// The snapshots of a "GiveListOfSnapshot" answer; an invalid count gives none.
std::vector<tWavesSnapshot> ReadGiveListOfSnapshot(const tParsedOSC& m);
// The rack name of a "GiveRackName" answer (also handed to RackNameProc).
std::string ReadGiveRackName(const tParsedOSC& m);
// Racks from argument firstArg on; entries beyond the count stay empty.
void ReadRacks(const tParsedOSC& m, int32_t count, size_t firstArg, const std::string& errorPrefix,
               bool notification, WavesRacksInfo& racks);
void EmptyRacksInfo(WavesRacksInfo& racks);
// The mirror id text of an answer; false (logged) when a value is too large.
bool ReadGiveMirrorUUID(const tParsedOSC& m, std::string& text);

std::string MirrorStatusName(int32_t status);
std::string LogOSCInText(const tParsedOSC& m);
void LogOSCIn(const tParsedOSC& m);

bool RacksInfoCompletion(int32_t commandId, const PendingCommand& entry);
bool MirrorIdCompletion(int32_t commandId, const PendingCommand& entry);
bool AddMirrorCompletion(int32_t commandId, const PendingCommand& entry);
bool RemoveMirrorCompletion(int32_t commandId, const PendingCommand& entry);

}  // namespace wavesbridge
