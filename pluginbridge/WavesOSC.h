// The OSC 1.0 messages of the plug-in link: the builder of the messages the
// bridge sends, the parser of those it receives, and the conversions that
// shape their contents. No bundles, time tags or pattern matching: a
// received address is compared as a whole text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace wavesbridge {

// Every address the bridge sends or knows starts with this root.
constexpr const char* kWavesAddressRoot = "/waves.com/remote/";

constexpr int32_t kWavesBufSize = 8048;
using tWavesBuf = std::array<uint8_t, kWavesBufSize>;

// Builds one message: Create, any number of Add, Finish, Get. A message
// that would outgrow the buffer is refused whole: Get then gives length 0,
// so no cut message can reach the wire.
class tCreateOSCCommand {
public:
  void Create(const std::string& name);
  // valueToAdd points at the caller's value (a number in host order, or
  // the text's bytes); the caller's value is left as it was.
  void Add(char typeToAdd, const void* valueToAdd, int32_t valueToAddLength);
  void Finish();
  void Get(tWavesBuf& buffer, int32_t& length) const;
  bool Overflowed() const { return overflow_; }

  tWavesBuf OSC{};
  tWavesBuf OSCTypes{};
  tWavesBuf Values{};
  int32_t oscLength = 0;
  int32_t TypesLength = 0;
  int32_t ValuesLength = 0;

private:
  // Appends NULs to buf (n bytes used) so that offset + n reaches a multiple
  // of 4; with atLeastOne, 4 NULs where none would be needed.
  bool Pad(tWavesBuf& buf, int32_t offset, bool atLeastOne, int32_t& n);
  bool Append(tWavesBuf& buf, int32_t& n, const uint8_t* bytes, int32_t count);
  bool overflow_ = false;
};

// A received message split up. Offsets are 1-based positions in Args, one
// for each recorded argument in tag order; "i", "f" values and "b" sizes
// stand in host order in Args.
struct tParsedOSC {
  static constexpr size_t kMaxOffsets = 2048;
  std::string Address;
  std::string Tags;
  int32_t TagCount = 0;
  std::vector<uint8_t> Args;
  int32_t ArgCount = 0;
  std::vector<int32_t> Offsets;
  // False when the parse stopped early: at a tag it does not know, or at
  // more recorded arguments than a reader keeps. Nothing after that point
  // has an offset.
  bool Complete = true;

  // Argument k (0-based among the recorded ones); 0 or empty when absent.
  bool HasArg(size_t k) const { return k < Offsets.size(); }
  int32_t Int(size_t k) const;
  std::string Text(size_t k) const;
};

// Splits msg; argCapacity and tagCapacity limit what is delivered.
void ParseOSCMessage(const uint8_t* msg, int32_t count, tParsedOSC& out, int32_t argCapacity,
                     int32_t tagCapacity, int32_t maxAddress);
// The leading text up to the first NUL or comma, at most 255 characters.
std::string OSCAddressOf(const uint8_t* msg, int32_t count);

// 16 values as at least four upper-case hex characters each.
std::string MirrorIdToHex(const std::array<uint32_t, 16>& id);
// 16 groups of four hex characters; an empty text gives zeros. Anything
// else but 64 hex characters gives zeros and false.
bool HexToMirrorId(const std::string& text, std::array<uint32_t, 16>& id);
std::string MirrorIdBytesToText(const uint8_t bytes[64]);
// A fixed name field read as text up to its first NUL.
std::string FixedNameText(const char* field, size_t fieldLength);

}  // namespace wavesbridge
