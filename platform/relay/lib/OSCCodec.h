// OSC messages as the relay builds and reads them, on liblo: liblo encodes,
// decodes and validates every message (items 4-byte aligned, integers and
// reals big-endian, as OSC has them); these functions turn its messages into
// the relay's own view and back.
#pragma once

#include <lo/lo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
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

struct tLoMessageFree {
  void operator()(lo_message m) const { lo_message_free(m); }
};
using tLoMessage = std::unique_ptr<std::remove_pointer_t<lo_message>, tLoMessageFree>;

// The arguments of a liblo message the relay reads; a tag it does not read
// ends the list.
std::vector<tOSCArg> OSCArgs(lo_message m);
tLoMessage NewOSCMessage(const std::vector<tOSCArg>& Args);
// A message of given tags over a data block the caller aligned already;
// null when the block does not hold what the tags say.
tLoMessage OSCMessageFromBlock(const std::string& Tags, const uint8_t* Data, size_t Count);
// The bytes liblo sends for a message at an address.
std::vector<uint8_t> OSCBytes(const std::string& Address, lo_message m);

std::vector<uint8_t> BuildOSCMessage(const std::string& Address, const std::vector<tOSCArg>& Args);
// Empty when the block does not hold what the tags say.
std::vector<uint8_t> BuildOSCRaw(const std::string& Address, const std::string& Tags, const uint8_t* Data,
                                 size_t Count);
// False for anything that is not one well-formed message.
bool ParseOSCMessage(const uint8_t* Data, size_t Count, tOSCMessage& Out);

}  // namespace relay
