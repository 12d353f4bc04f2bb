// What the preset library tells the command relay, so that external
// controllers can show and drive the console's presets: every report is
// command group 208, named by the preset command's sub ID. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class tPreset;

namespace presetrelay {
constexpr uint16_t kGroup = 208;
// A channel value with this bit names the aux mix of the channel.
constexpr int32_t kAuxMix = 1 << 17;
}  // namespace presetrelay

// The text by which external control names a channel: "/" + the long name
// of its channel type (or "/Aux_Mix/" for an aux mix value) + "/" + its
// logical number, ending in one NUL character. Empty when the channel
// (the low 16 bits of ChannelValue) does not exist.
std::string PresetChannelPath(int32_t ChannelValue);

// Reports a preset change to the command relay (nothing while there is no
// relay): a recall (200, 204, 212) carries the preset's position and the
// channel path and is not reported without a path; any other sub ID its two
// values and text as they are.
// A new preset (201) goes as OSC data: the group name (Text) and the
// channel path of Second, each NUL-ended and padded to four bytes; not
// without a path.
void SendPresetCommandToControlRelay(uint16_t SubID, int32_t First, int32_t Second, const std::string& Text);

// The name report (21) of the preset at Position: its position, channel
// count and lock as integers, then its channel type name ("Aux_Mix" for a
// mix), group and name as strings. Nothing for a preset of no channel type.
void SendPresetNameToControlRelay(int32_t Position, const tPreset& Preset);

// OSC data: a string NUL-ended and padded to a multiple of four bytes, an
// integer big-endian.
void AppendOSCString(std::vector<uint8_t>& Data, const std::string& Text);
void AppendOSCInteger(std::vector<uint8_t>& Data, int32_t Value);
