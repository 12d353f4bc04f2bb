// The commands of the channel preset library: group 438, which the presets
// panel, macros and mirrored consoles use for every change of the library,
// and group 208, through which the command relay lets external controllers
// show and drive the presets. Every handler that acts on a change made here
// passes it on to the mirrored consoles. GUI thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

namespace presetcmd {
constexpr uint16_t kGroup = 438;
constexpr uint16_t kRecall = 200;
constexpr uint16_t kNew = 201;
constexpr uint16_t kNewGroup = 202;
constexpr uint16_t kUpdate = 204;
constexpr uint16_t kNotes = 205;
constexpr uint16_t kRename = 206;
constexpr uint16_t kRenameGroup = 207;
constexpr uint16_t kDefault = 208;
constexpr uint16_t kDelete = 209;
constexpr uint16_t kLock = 210;
constexpr uint16_t kScope = 211;
// High words of the channel value of "New Preset".
constexpr int32_t kNewMono = 1;
constexpr int32_t kNewAuxMix = 2;
// External control's own queries (group 208).
constexpr uint16_t kCountQuery = 12;
constexpr uint16_t kCount = 11;
constexpr uint16_t kNamesQuery = 15;
constexpr uint16_t kNameQuery = 22;
constexpr uint16_t kName = 21;
}  // namespace presetcmd

// Which module set an externally started recall uses (208/211): 0 the
// channel's processing, 1 EQ and filters, 2 dynamics. Not stored.
extern uint8_t RelayRecallScope;

// The 32 bytes of command 438/211 for a set of module types (member n:
// byte n div 8, bit n mod 8), and back; any other length gives nothing.
std::string RecallScopeBytes(const std::bitset<256>& Scope);
bool RecallScopeFromBytes(const std::string& Bytes, std::bitset<256>& Scope);

// Registers groups 438 (200 to 211) and 208 in the command registry.
void RegisterPresetCommands();
