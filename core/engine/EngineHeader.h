// The 8-byte header of every engine message (words 1 and 2 on the wire),
// shared by the whole console program.
#pragma once

#include <cstdint>

struct tEngineHeader {
  uint16_t Sequence = 0;
  uint8_t Parameter = 0;
  uint8_t Module = 0;
  uint16_t Band = 0;     // bits 0-11 band, bits 12-15 engine section
  uint16_t Channel = 0;

  // The overlays through which the code compares headers.
  uint16_t IDSeq() const { return Sequence; }
  uint16_t IDlo() const { return static_cast<uint16_t>(Module << 8 | Parameter); }
  uint32_t IDhi() const { return static_cast<uint32_t>(Band) | static_cast<uint32_t>(Channel) << 16; }
  uint32_t Word1() const { return static_cast<uint32_t>(Sequence) | static_cast<uint32_t>(IDlo()) << 16; }
  uint32_t Word2() const { return IDhi(); }
  uint64_t IDfull() const { return static_cast<uint64_t>(Word1()) | static_cast<uint64_t>(Word2()) << 32; }
  bool IsZero() const { return IDfull() == 0; }

  void SetIDlo(uint16_t id) {
    Parameter = static_cast<uint8_t>(id & 0xFF);
    Module = static_cast<uint8_t>(id >> 8);
  }
  void SetIDhi(uint32_t w) {
    Band = static_cast<uint16_t>(w & 0xFFFF);
    Channel = static_cast<uint16_t>(w >> 16);
  }
  void SetWord1(uint32_t w) {
    Sequence = static_cast<uint16_t>(w & 0xFFFF);
    SetIDlo(static_cast<uint16_t>(w >> 16));
  }
  static tEngineHeader FromWords(uint32_t w1, uint32_t w2) {
    tEngineHeader h;
    h.SetWord1(w1);
    h.SetIDhi(w2);
    return h;
  }
  bool operator==(const tEngineHeader& o) const { return IDfull() == o.IDfull(); }
};
