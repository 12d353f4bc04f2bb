// The one framing of everything consoles, announces and remote screens
// exchange: a 20-byte little-endian head, an optional payload and a 16-bit
// byte sum at the end. A message is an owned block of exactly Size bytes;
// whoever takes it off the last queue lets it go.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct tControlID;

// Head field offsets.
enum : int {
  nhSize = 0,
  nhConnectionIndex = 4,
  nhCategory = 6,
  nhParameter = 7,
  nhModule = 8,
  nhBand = 9,
  nhChannel = 10,
  nhChannelType = 11,
  nhListIndex = 12,
  nhIntValue = 16,
  nhData = 20,  // the data of a block or text sent with its length in IntValue
};
constexpr int kNetHeaderSize = 20;
constexpr int kBroadcastIndex = 255;
// The largest message defined: a file block (150-byte head and 16384 data
// bytes after its length word).
constexpr int kMaxNetMessageSize = 16552;

class tNetMessage {
public:
  explicit tNetMessage(int32_t size) : bytes_(size_t(size < kNetHeaderSize ? kNetHeaderSize : size), 0) {
    SetI32(nhSize, int32_t(bytes_.size()));
  }
  int32_t Size() const { return int32_t(bytes_.size()); }
  uint8_t* Bytes() { return bytes_.data(); }
  const uint8_t* Bytes() const { return bytes_.data(); }

  uint16_t ConnectionIndex() const { return U16(nhConnectionIndex); }
  void SetConnectionIndex(uint16_t v) { SetU16(nhConnectionIndex, v); }
  uint8_t Category() const { return bytes_[nhCategory]; }
  uint8_t Parameter() const { return bytes_[nhParameter]; }
  uint8_t Module() const { return bytes_[nhModule]; }
  uint16_t IDlo() const { return U16(nhParameter); }
  uint16_t IDhi() const { return U16(nhChannel); }
  void SetIDlo(uint16_t v) { SetU16(nhParameter, v); }
  void SetIDhi(uint16_t v) { SetU16(nhChannel, v); }
  uint32_t ID32() const { return uint32_t(I32(nhParameter)); }
  tControlID ControlID() const;
  void SetControlID(const tControlID& id);
  int32_t ListIndex() const { return I32(nhListIndex); }
  void SetListIndex(int32_t v) { SetI32(nhListIndex, v); }
  int32_t IntValue() const { return I32(nhIntValue); }
  void SetIntValue(int32_t v) { SetI32(nhIntValue, v); }
  float FloatValue() const {
    float f;
    uint32_t u = uint32_t(I32(nhIntValue));
    std::memcpy(&f, &u, 4);
    return f;
  }
  void SetFloatValue(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    SetI32(nhIntValue, int32_t(u));
  }

  uint16_t U16(int at) const { return uint16_t(bytes_[size_t(at)] | bytes_[size_t(at) + 1] << 8); }
  void SetU16(int at, uint16_t v) {
    bytes_[size_t(at)] = uint8_t(v);
    bytes_[size_t(at) + 1] = uint8_t(v >> 8);
  }
  int32_t I32(int at) const {
    const uint8_t* p = bytes_.data() + at;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  }
  void SetI32(int at, int32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[size_t(at + i)] = uint8_t(uint32_t(v) >> (8 * i));
  }

private:
  std::vector<uint8_t> bytes_;
};
using tNetMessagePtr = std::unique_ptr<tNetMessage>;

// The message size for a payload of n bytes.
int32_t NetMessageSize(int32_t n);
// A message of NetMessageSize(n) bytes: ConnectionIndex 255, the category,
// everything else zero.
tNetMessagePtr NewNetMessage(uint8_t Category, int32_t n);
// The 16-bit byte sum of bytes 0 .. Size-3.
uint16_t NetChecksum(const uint8_t* bytes, int32_t size);
void SetNetChecksum(tNetMessage& m);
bool NetChecksumValid(const tNetMessage& m);
inline void FreeNetMessage(tNetMessagePtr& m) { m.reset(); }

// The log line of a message (head fields in hexadecimal, the value also as
// a float), then the caption; the caption alone without a message.
std::string NetMessageLogLine(const tNetMessage* m, const std::string& Caption);

// Length-prefixed 8-bit strings inside a payload.
void PutShortString(std::vector<uint8_t>& out, const std::string& s, size_t maxLength = 255);
// Reads one at pos (moved past it); false when it runs past size.
bool GetShortString(const tNetMessage& m, int& pos, int end, std::string& s);

// IPv4 addresses as the connection table keeps them: the first octet in
// the lowest byte (so the last octet weighs most when compared).
uint32_t StoredIPFromHost(uint32_t hostOrder);
uint32_t HostIPFromStored(uint32_t stored);
