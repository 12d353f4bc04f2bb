// The custom channel names: 120 names the operator edits on the channel-
// names panel and that travel with the session (the list itself is the IO
// store's). Command 130/1 "Custom Channel Name" changes one of them, from
// the panel, a macro or a mirrored console. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t kChannelNamesCommand = 130;
constexpr uint16_t kCustomChannelNameSub = 1;

// 130/1: index the line 0 to 119 (others are ignored), the text the name,
// cut to 31 characters. A local change is passed on to the mirrored
// consoles as a text command.
void CustomChannelNameCommand(int32_t Index, const std::string& Text, bool Local);
// Registers 130/1 in the console's command registry (created when absent);
// the program does this once at its start.
void RegisterChannelNamesCommands();
