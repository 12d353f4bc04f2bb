// The service staff's logging switches: the commands of group 700 that set
// them while the console runs, the text each change shows, and the log of
// the command relay's OSC and RAP traffic.
#pragma once

#include <cstdint>
#include <string>

#include "platform/relay/RelayBinding.h"

class tCommandList;
struct tCommandValue;

// Registers the commands of group 700 and fills the hooks this unit owns.
void InstallMessageLogging();
// The handler of 700/1 to 700/13: -1 toggles, otherwise non-zero sets.
void SwitchLogging(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value, bool ToNetwork);
// The command relay's notification: kind 0 an OSC packet, 2 a RAP message.
void LogRelayMessage(int Kind, const std::string& PeerName, const uint8_t* Data, int Count, bool Outgoing);
// The engine log's two header lines, handed over as one text.
extern const char* const kEngineLogHeader;
