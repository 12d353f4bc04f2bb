// OSC messages as the relay builds and reads them: plain functions from
// bytes to messages and back, with no socket. Every item is 4-byte aligned
// and integers and reals are big-endian, as OSC has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace relay {

struct tOSCArg {
  char Tag = 'f';  // 'f', 'i', 's', 'T', 'F'
  float Real = 0;
  int32_t Int = 0;
  std::string Text;

  // The argument as a number ('s' gives 0, 'T' 1).
  float AsReal() const;
};

struct tOSCMessage {
  std::string Address;
  std::string Tags;                // without the comma
  std::vector<uint8_t> Arguments;  // the raw argument bytes
  std::vector<tOSCArg> Args;       // decoded; other tags end the decoding
};

std::vector<uint8_t> BuildOSCMessage(const std::string& Address, const std::vector<tOSCArg>& Args);
// A message of given tags and a data block the caller aligned already.
std::vector<uint8_t> BuildOSCRaw(const std::string& Address, const std::string& Tags, const uint8_t* Data,
                                 size_t Count);
std::vector<uint8_t> BuildOSCBundle(const std::vector<std::vector<uint8_t>>& Messages);
// False for anything that is not one well-formed message.
bool ParseOSCMessage(const uint8_t* Data, size_t Count, tOSCMessage& Out);
// The elements of a bundle (nested bundles opened), or the packet itself
// when it is a message. A malformed bundle gives what came before the fault.
std::vector<std::vector<uint8_t>> OSCPacketMessages(const uint8_t* Data, size_t Count);

}  // namespace relay
