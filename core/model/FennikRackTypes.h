// The FennikRack processor types: the number a rack channel carries in the
// low seven bits of its ModuleSubType, the name that is also the rack
// channel's default name, and the description the rack panel shows. Room is
// left for eight types; only those listed here can be chosen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// A rack channel's ModuleSubType: the rack type in bits 0-6, the stereo
// flag in bit 7.
constexpr uint8_t kRackTypeMask = 0x7F, kStereoBit = 0x80;

struct tFennikRackTypeRec {
  int32_t Type;
  std::string_view Name;         // at most 32 characters
  std::string_view Description;  // at most 40 characters
};

inline constexpr std::array<tFennikRackTypeRec, 2> FennikRackTypes{{
    {0, "Torvel 6", "Classic 6-band compressor"},
    {1, "Quilla 6", "6-band dynamic equaliser"},
}};

// The type's entry, or null for a number no type has.
inline constexpr const tFennikRackTypeRec* FindFennikRackType(int Type) {
  for (const tFennikRackTypeRec& t : FennikRackTypes)
    if (t.Type == Type) return &t;
  return nullptr;
}
