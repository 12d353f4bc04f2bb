/*
 * Builds MIDI messages from hexadecimal templates and recognises received ones by the same
 * templates. Slots turns the text into one slot per message byte; HexToMIDIBytes fills the slots
 * with a channel and a value, and MatchMIDI holds them against the bytes and reads both back.
 * Since the two share Slots, a change to the template syntax there affects both directions.
 */
#include "platform/relay/lib/MIDIText.h"

#include <cctype>

namespace relay {

namespace {
// One byte of a template: each of its nibbles fixed, the channel or the
// value; a lone marker fills the byte (7 bits, as MIDI data bytes have).
struct tSlot {
  enum tKind : uint8_t { Fixed, Channel, Value };
  // When set, Lo alone says which marker fills the byte; Hi and Fix are not used.
  bool Whole = false;
  tKind Hi = Fixed, Lo = Fixed;
  uint8_t Fix = 0;
};

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Blanks end a token, and each token is read in pairs from its start: "903C7" gives 90, 3C and 07.
// A pair with an unknown character gives no slot, so the message becomes shorter.
std::vector<tSlot> Slots(const std::string& text) {
  std::vector<tSlot> slots;
  std::string token;
  auto flush = [&] {
    for (size_t i = 0; i < token.size(); i += 2) {
      tSlot s;
      if (i + 1 == token.size()) {
        const char c = token[i];
        if (c == '*' || c == 'v' || c == 'V') {
          s.Whole = true;
          s.Lo = c == '*' ? tSlot::Channel : tSlot::Value;
        } else if (Nibble(c) >= 0) {
          s.Fix = uint8_t(Nibble(c));
        } else {
          continue;
        }
        slots.push_back(s);
        continue;
      }
      auto kind = [](char c, int& nib) {
        nib = Nibble(c);
        if (c == '*') return tSlot::Channel;
        if ((c == 'v' || c == 'V')) return tSlot::Value;
        return tSlot::Fixed;
      };
      int hi, lo;
      s.Hi = kind(token[i], hi);
      s.Lo = kind(token[i + 1], lo);
      // Nibble gives -1 for the markers as well, so -1 counts as an error only where the kind is
      // Fixed.
      if ((s.Hi == tSlot::Fixed && hi < 0) || (s.Lo == tSlot::Fixed && lo < 0)) continue;
      // A marker's nibble stays 0 in Fix, so that HexToMIDIBytes can OR the number in and
      // MatchMIDI can compare the masked byte directly.
      s.Fix = uint8_t((s.Hi == tSlot::Fixed ? hi << 4 : 0) | (s.Lo == tSlot::Fixed ? lo : 0));
      slots.push_back(s);
    }
    token.clear();
  };
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)))
      flush();
    else
      token += c;
  }
  // The last token has no blank after it to end it.
  flush();
  return slots;
}

uint8_t Fill(tSlot::tKind k, int32_t channel, int32_t value) {
  return uint8_t((k == tSlot::Channel ? channel : value) & 0x0F);
}
}  // namespace

std::vector<uint8_t> HexToMIDIBytes(const std::string& text, int32_t channel, int32_t value) {
  std::vector<uint8_t> out;
  for (const tSlot& s : Slots(text)) {
    if (s.Whole) {
      out.push_back(uint8_t((s.Lo == tSlot::Channel ? channel : value) & 0x7F));
      continue;
    }
    uint8_t b = s.Fix;
    // For "9*" and channel 2, Fix is 0x90 and the byte becomes 0x92; channel 16 would wrap to 0.
    if (s.Hi != tSlot::Fixed) b |= uint8_t(Fill(s.Hi, channel, value) << 4);
    if (s.Lo != tSlot::Fixed) b |= Fill(s.Lo, channel, value);
    out.push_back(b);
  }
  return out;
}

bool MatchMIDI(const std::string& text, const std::vector<uint8_t>& bytes, int32_t& channel, int32_t& value) {
  const auto slots = Slots(text);
  if (slots.empty() || slots.size() != bytes.size()) return false;
  // -1 marks a number not met yet. take stores the first one found and refuses a different one
  // later, so repeated markers must agree.
  int32_t ch = -1, val = -1;
  auto take = [](int32_t& into, int32_t got) {
    if (into >= 0 && into != got) return false;
    into = got;
    return true;
  };
  for (size_t i = 0; i < slots.size(); ++i) {
    const tSlot& s = slots[i];
    const uint8_t b = bytes[i];
    if (s.Whole) {
      if (!take(s.Lo == tSlot::Channel ? ch : val, b & 0x7F)) return false;
      continue;
    }
    // For "9*" the mask is 0xF0: 0x92 leaves 0x90, which equals Fix, and the low nibble gives
    // channel 2.
    const uint8_t fixedMask = uint8_t((s.Hi == tSlot::Fixed ? 0xF0 : 0) | (s.Lo == tSlot::Fixed ? 0x0F : 0));
    if ((b & fixedMask) != s.Fix) return false;
    if (s.Hi != tSlot::Fixed && !take(s.Hi == tSlot::Channel ? ch : val, b >> 4)) return false;
    if (s.Lo != tSlot::Fixed && !take(s.Lo == tSlot::Channel ? ch : val, b & 0x0F)) return false;
  }
  // The caller's variables are written only here, after every slot has matched.
  channel = ch < 0 ? 0 : ch;
  value = val < 0 ? 0 : val;
  return true;
}

}  // namespace relay
