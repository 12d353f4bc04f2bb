// MIDI message templates in hexadecimal text, as command sets write them:
// pairs of hexadecimal characters in any layout of blanks; "*" stands for
// the channel and "v" for the value, a whole byte when it stands alone and
// the low nibble when it shares a byte with a hexadecimal character. Plain
// functions, no port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace relay {

std::vector<uint8_t> HexToMIDIBytes(const std::string& text, int32_t channel, int32_t value);

// Whether received bytes are the template for some channel and value; the
// channel and value found (0 where the template has no marker).
bool MatchMIDI(const std::string& text, const std::vector<uint8_t>& bytes, int32_t& channel, int32_t& value);

}  // namespace relay
