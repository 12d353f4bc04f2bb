/*
 * Builds outgoing OSC messages and takes incoming ones apart, with a few helpers for ids and
 * fixed-length names. The builder must be driven in the order Create, Add for each argument,
 * Finish, Get: tags and values gather in separate buffers, because the tags stand before the
 * values in the message and their length is known only at the end. ParseOSCMessage goes the other
 * way: it copies the arguments, turns the numbers it records into host order and notes where they
 * start, which the Int and Text readers rely on.
 */
#include "pluginbridge/WavesOSC.h"

#include <cstdio>
#include <cstring>

namespace wavesbridge {

namespace {

// 5 becomes 8, and 8 stays 8.
int32_t RoundUp4(int32_t n) { return (n + 3) & ~3; }

void ToHostInPlace(uint8_t* p) {
  // The bytes are reversed unconditionally, which takes the host to be little-endian.
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}

}  // namespace

bool tCreateOSCCommand::Append(tWavesBuf& buf, int32_t& n, const uint8_t* bytes, int32_t count) {
  // A piece that does not fit is left out whole. The mark stays until the next Create, so Get
  // reports length 0 instead of a message with a gap.
  if (count < 0 || n + count > kWavesBufSize) {
    overflow_ = true;
    return false;
  }
  if (count > 0) std::memcpy(buf.data() + n, bytes, static_cast<size_t>(count));
  n += count;
  return true;
}

bool tCreateOSCCommand::Pad(tWavesBuf& buf, int32_t offset, bool atLeastOne, int32_t& n) {
  // The offset is the number of bytes that will stand before this buffer in the message. With
  // offset 9 and n 1, two zeros bring 10 up to 12. A string needs a closing zero, hence
  // atLeastOne: a total of 12 then gets four more.
  int32_t add = RoundUp4(offset + n) - (offset + n);
  if (atLeastOne && add == 0) add = 4;
  static const uint8_t zeros[4] = {0, 0, 0, 0};
  return Append(buf, n, zeros, add);
}

void tCreateOSCCommand::Create(const std::string& name) {
  overflow_ = false;
  oscLength = 0;
  const std::string address = name.size() > 255 ? name.substr(0, 255) : name;
  Append(OSC, oscLength, reinterpret_cast<const uint8_t*>(address.data()), static_cast<int32_t>(address.size()));
  // "/abc" takes 4 bytes, then 4 zeros and the comma, so oscLength is 9 when the tags are added
  // behind it.
  Pad(OSC, 0, true, oscLength);
  const uint8_t comma = ',';
  Append(OSC, oscLength, &comma, 1);
  TypesLength = 0;
  ValuesLength = 0;
}

void tCreateOSCCommand::Add(char typeToAdd, const void* valueToAdd, int32_t valueToAddLength) {
  const uint8_t tag = static_cast<uint8_t>(typeToAdd);
  if (!Append(OSCTypes, TypesLength, &tag, 1)) return;
  const auto* v = static_cast<const uint8_t*>(valueToAdd);
  switch (typeToAdd) {
    case 's':
    case 'S': {
      tWavesBuf text{};
      int32_t n = 0;
      // Zero bytes inside the text are skipped, since a zero would end the string for its reader;
      // a null pointer gives an empty text. With padding, "ab" takes 4 bytes and "abcd" 8.
      for (int32_t i = 0; i < valueToAddLength && v; ++i)
        if (v[i] != 0 && !Append(text, n, v + i, 1)) return;
      if (!Pad(text, 0, true, n)) return;
      Append(Values, ValuesLength, text.data(), n);
      break;
    }
    case 'i': case 'f': case 'c': case 'm': case 'r':
    case 'd': case 'h': case 't': {
      const int32_t width = (typeToAdd == 'd' || typeToAdd == 'h' || typeToAdd == 't') ? 8 : 4;
      uint8_t big[8] = {};
      // Puts the high byte first. valueToAddLength is not used here: the value must point at 4 or
      // 8 bytes, as the tag demands.
      for (int32_t i = 0; i < width; ++i) big[i] = v[width - 1 - i];
      Append(Values, ValuesLength, big, width);
      break;
    }
    case 'T': case 'F': case 'I': case 'N':
      break;
    default:
      // The bytes go in as they are, with no size or padding added.
      Append(Values, ValuesLength, v, valueToAddLength);
      break;
  }
}

void tCreateOSCCommand::Finish() {
  // May run only once for each Create, because it appends to the address part and a second run
  // would add tags and values again.
  Pad(OSCTypes, oscLength, true, TypesLength);
  Append(OSC, oscLength, OSCTypes.data(), TypesLength);
  // The address, comma and tags now end on a multiple of 4; the values are
  // padded from there (a text already brought its own padding).
  Pad(Values, oscLength, false, ValuesLength);
  Append(OSC, oscLength, Values.data(), ValuesLength);
}

void tCreateOSCCommand::Get(tWavesBuf& buffer, int32_t& length) const {
  buffer = OSC;
  length = overflow_ ? 0 : oscLength;
}

int32_t tParsedOSC::Int(size_t k) const {
  if (!HasArg(k)) return 0;
  // Offsets are one-based. The bytes were put in host order during parsing, and an 'f' argument
  // comes out as its raw bits.
  const size_t at = static_cast<size_t>(Offsets[k] - 1);
  if (at + 4 > Args.size()) return 0;
  int32_t v = 0;
  std::memcpy(&v, Args.data() + at, 4);
  return v;
}

std::string tParsedOSC::Text(size_t k) const {
  if (!HasArg(k)) return std::string();
  size_t at = static_cast<size_t>(Offsets[k] - 1);
  std::string s;
  while (at < Args.size() && Args[at] != 0) s.push_back(static_cast<char>(Args[at++]));
  return s;
}

std::string OSCAddressOf(const uint8_t* msg, int32_t count) {
  std::string a;
  for (int32_t i = 0; i < count && msg[i] != 0 && msg[i] != ',' && a.size() < 255; ++i)
    a.push_back(static_cast<char>(msg[i]));
  return a;
}

void ParseOSCMessage(const uint8_t* msg, int32_t count, tParsedOSC& out, int32_t argCapacity, int32_t tagCapacity,
                     int32_t maxAddress) {
  out = tParsedOSC{};
  if (count < 0) count = 0;
  int32_t i = 0;
  while (i < count && msg[i] != 0 && msg[i] != ',') ++i;
  out.Address.assign(reinterpret_cast<const char*>(msg), static_cast<size_t>(i));
  if (maxAddress >= 0 && out.Address.size() > static_cast<size_t>(maxAddress))
    out.Address.resize(static_cast<size_t>(maxAddress));
  while (i < count && msg[i] != ',') ++i;
  if (i >= count) return;  // no comma: no tags, no arguments
  const int32_t tagsStart = i + 1;
  int32_t nul = tagsStart;
  while (nul < count && msg[nul] != 0) ++nul;
  if (nul >= count) return;  // no NUL before the end: empty tag text
  std::string tags(reinterpret_cast<const char*>(msg + tagsStart), static_cast<size_t>(nul - tagsStart));
  out.TagCount = std::min<int32_t>(static_cast<int32_t>(tags.size()), std::max(tagCapacity, 0));
  out.Tags = tags.substr(0, static_cast<size_t>(out.TagCount));
  // Alignment counts from the start of the message: a zero at index 9 gives 10, rounded up to 12.
  const int32_t argsStart = RoundUp4(nul + 1);
  const int32_t available = argsStart < count ? count - argsStart : 0;
  out.ArgCount = std::min(available, std::max(argCapacity, 0));
  // The rounded start can lie past the end of the message, so both ends are held to count.
  out.Args.assign(msg + std::min(argsStart, count), msg + std::min(argsStart, count) + out.ArgCount);

  int32_t p = 1;
  const int32_t n = out.ArgCount;
  auto record = [&](int32_t at) {
    if (out.Offsets.size() >= tParsedOSC::kMaxOffsets) {
      out.Complete = false;
      return false;
    }
    out.Offsets.push_back(at);
    return true;
  };
  for (char tag : out.Tags) {
    // With n at 8, the positions 1 and 5 still have 4 bytes; at 9 even T and F leave no offset.
    // The swaps below depend on this test to stay inside Args.
    if (p > n - 3) continue;  // fewer than 4 bytes left: nothing for this tag
    uint8_t* at = out.Args.data() + (p - 1);
    switch (tag) {
      case 'i': case 'f':
        if (!record(p)) return;
        ToHostInPlace(at);
        p += 4;
        break;
      case 'c': case 'm': case 'r':
        p += 4;
        break;
      case 'd': case 'h': case 't':
        p += 8;
        break;
      case 'b': {
        if (!record(p)) return;
        ToHostInPlace(at);
        int32_t size = 0;
        std::memcpy(&size, at, 4);
        // With the size held to n, the sum below cannot overflow, and p lands past the end, so
        // later tags find nothing.
        if (size < 0 || size > n) size = n;  // a size past the end only ends the arguments
        p += 4 + size;
        break;
      }
      case 's': case 'S': {
        if (!record(p)) return;
        int32_t q = p;
        while (q <= n && out.Args[static_cast<size_t>(q - 1)] != 0) ++q;
        // q stands on the zero or, when there is none, one past the end. For "ab" at position 1, q
        // is 3 and p becomes 4, which the alignment below turns into 5.
        p = q + 1;
        break;
      }
      case 'T': case 'F': case '[': case ']':
        if (!record(p)) return;
        continue;  // nothing consumed, no alignment
      case 'I': case 'N':
        break;
      default:
        // The width of an unknown tag cannot be told, so the walk stops here; offsets recorded
        // before it remain.
        out.Complete = false;
        return;
    }
    p = RoundUp4(p - 1) + 1;
  }
}

std::string MirrorIdToHex(const std::array<uint32_t, 16>& id) {
  std::string s;
  char part[16];
  for (uint32_t v : id) {
    // Four digits are the minimum: 0x1A gives 001A, while a value above 0xFFFF gives more and
    // makes a text that HexToMirrorId refuses.
    std::snprintf(part, sizeof part, "%04X", v);
    s += part;
  }
  return s;
}

bool HexToMirrorId(const std::string& text, std::array<uint32_t, 16>& id) {
  // Cleared first and filled only at the end, so a refused text leaves zeros and never half an id.
  // An empty text is accepted as the zero id.
  id.fill(0);
  if (text.empty()) return true;
  if (text.size() != 64) return false;
  std::array<uint32_t, 16> v{};
  for (size_t g = 0; g < 16; ++g) {
    uint32_t n = 0;
    for (size_t c = 0; c < 4; ++c) {
      const char ch = text[g * 4 + c];
      int d;
      if (ch >= '0' && ch <= '9') d = ch - '0';
      else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
      else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
      else return false;
      n = n * 16 + static_cast<uint32_t>(d);
    }
    v[g] = n;
  }
  id = v;
  return true;
}

// Takes all 64 bytes, zeros included, and does not look for an end.
std::string MirrorIdBytesToText(const uint8_t bytes[64]) { return std::string(reinterpret_cast<const char*>(bytes), 64); }

std::string FixedNameText(const char* field, size_t fieldLength) {
  // A name that fills the field has no closing zero, so the field's length bounds the search.
  size_t n = 0;
  while (n < fieldLength && field[n] != 0) ++n;
  return std::string(field, n);
}

}  // namespace wavesbridge
