// The identity of one control of the console: five packed bytes, with the
// overlaid views that logs, searches and value-carrying IDs use.
#pragma once

#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
struct tControlID {
  uint8_t Parameter = 0;  // the controller number within the module's library
  uint8_t Module = 0;     // the module type
  uint8_t Band = 0;       // EQ band, send number ...
  uint8_t Channel = 0;    // the channel within its group
  union {
    uint8_t ChannelType = 0;  // the channel group
    uint8_t Group;
  };

  tControlID() = default;
  tControlID(uint8_t aParameter, uint8_t aModule, uint8_t aBand, uint8_t aChannel,
             uint8_t aChannelType)
      : Parameter(aParameter), Module(aModule), Band(aBand), Channel(aChannel),
        ChannelType(aChannelType) {}

  // Bytes 0 to 3 as one little-endian word (Parameter in the low byte): the
  // key of a control in logs, overload reports and searches.
  uint32_t ID32() const {
    return uint32_t(Parameter) | uint32_t(Module) << 8 | uint32_t(Band) << 16 |
           uint32_t(Channel) << 24;
  }
  void SetID32(uint32_t v) {
    Parameter = uint8_t(v);
    Module = uint8_t(v >> 8);
    Band = uint8_t(v >> 16);
    Channel = uint8_t(v >> 24);
  }
  uint16_t IDlo() const { return uint16_t(Parameter | Module << 8); }
  uint8_t IDBand() const { return Band; }
  uint16_t IDhi() const { return uint16_t(Channel | ChannelType << 8); }
  void SetIDlo(uint16_t v) {
    Parameter = uint8_t(v);
    Module = uint8_t(v >> 8);
  }
  void SetIDhi(uint16_t v) {
    Channel = uint8_t(v);
    ChannelType = uint8_t(v >> 8);
  }

  // Bytes 1 to 4 carry a value where a control ID is used to carry one.
  uint32_t SignalBits() const {
    return uint32_t(Module) | uint32_t(Band) << 8 | uint32_t(Channel) << 16 |
           uint32_t(ChannelType) << 24;
  }
  void SetSignalBits(uint32_t v) {
    Module = uint8_t(v);
    Band = uint8_t(v >> 8);
    Channel = uint8_t(v >> 16);
    ChannelType = uint8_t(v >> 24);
  }
  int32_t SignalLong() const { return int32_t(SignalBits()); }
  void SetSignalLong(int32_t v) { SetSignalBits(uint32_t(v)); }
  float SignalFloat() const {
    uint32_t b = SignalBits();
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
  void SetSignalFloat(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    SetSignalBits(b);
  }

  // The five bytes in stored order.
  void GetBytes(uint8_t out[5]) const {
    out[0] = Parameter;
    out[1] = Module;
    out[2] = Band;
    out[3] = Channel;
    out[4] = ChannelType;
  }
  static tControlID FromBytes(const uint8_t b[5]) { return {b[0], b[1], b[2], b[3], b[4]}; }

  friend bool operator==(const tControlID& a, const tControlID& b) {
    return a.ID32() == b.ID32() && a.ChannelType == b.ChannelType;
  }
};
#pragma pack(pop)

static_assert(sizeof(tControlID) == 5, "a control ID is five packed bytes");
