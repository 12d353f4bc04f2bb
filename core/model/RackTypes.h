// The rack device types and socket types the console treats alike, each
// set said once: every routine that asks "is this an interface box", "a
// stage rack", "a rack of 64 channels" reads the same row, so a new type is
// added in one place.
#pragma once

#include <array>
#include <cstdint>

// What a rack type is; a type may be several.
namespace RackKind {
constexpr uint16_t Stage = 1u << 0;         // stage rack: asks for its card status, shares its connect state
constexpr uint16_t InterfaceBox = 1u << 1;  // one half of an interface box
constexpr uint16_t SecondHalf = 1u << 2;    // the second half of a paired type
constexpr uint16_t SixtyFour = 1u << 3;     // 64 channels whatever its channel mode byte says
constexpr uint16_t OwnSettings = 1u << 4;   // its own controller keeps its socket settings
constexpr uint16_t Copyable = 1u << 5;      // its inputs may be copied to another rack's outputs
}  // namespace RackKind

struct tRackTypeRow {
  uint8_t Type;
  uint8_t Partner;  // the other half of a paired type; 0 none
  uint16_t Kinds;   // RackKind
};

namespace rack_types_detail {
using namespace RackKind;
constexpr tRackTypeRow kRows[] = {
    {1, 0, Stage | Copyable},
    {2, 0, Stage | Copyable},
    {3, 0, Stage | Copyable},
    {4, 0, Stage | Copyable},
    {5, 0, Stage | Copyable},
    {6, 0, Stage | Copyable},
    {7, 0, Stage | Copyable},
    {8, 9, InterfaceBox | SixtyFour | Copyable},
    {9, 8, InterfaceBox | SecondHalf | SixtyFour | Copyable},
    {10, 0, Copyable},
    {11, 0, Stage | Copyable},
    {14, 0, SixtyFour},
    {20, 0, SixtyFour | Copyable},
    {23, 0, SixtyFour | OwnSettings},
    {24, 0, SixtyFour | OwnSettings},
    {25, 0, Copyable},
    {26, 0, Copyable},
    {28, 0, SixtyFour},
    {31, 32, SixtyFour | OwnSettings},
    {32, 31, SecondHalf | SixtyFour | OwnSettings},
    {33, 0, SixtyFour | Copyable},
    {35, 0, SixtyFour | OwnSettings},
    {36, 0, SixtyFour | OwnSettings},
    {37, 38, SixtyFour | OwnSettings},
    {38, 37, SecondHalf | SixtyFour | OwnSettings},
    {40, 0, Copyable},
    {44, 0, Copyable},
    {45, 0, SixtyFour},
    {47, 0, SixtyFour},
    {51, 79, 0},
    {53, 0, SixtyFour},
    {56, 0, SixtyFour},
    {79, 51, 0},
};

constexpr std::array<tRackTypeRow, 256> Index() {
  std::array<tRackTypeRow, 256> a{};
  for (const tRackTypeRow& r : kRows) a[r.Type] = r;
  return a;
}
constexpr std::array<tRackTypeRow, 256> kByType = Index();

constexpr tRackTypeRow Row(int t) { return t >= 0 && t < 256 ? kByType[size_t(t)] : tRackTypeRow{}; }
}  // namespace rack_types_detail

constexpr bool RackTypeIs(int t, uint16_t Kind) { return (rack_types_detail::Row(t).Kinds & Kind) != 0; }

// Stage racks (types 1 to 7 and 11).
constexpr bool IsStageRackType(int t) { return RackTypeIs(t, RackKind::Stage); }
// The two halves of an interface box (types 8 and 9).
constexpr bool IsInterfaceBoxType(int t) { return RackTypeIs(t, RackKind::InterfaceBox); }
// The partner half of a paired type (8/9, 31/32, 37/38, 51/79); 0 none.
constexpr int PartnerRackType(int t) { return rack_types_detail::Row(t).Partner; }
// The halves of the paired types that the Optocore ring lists one after the
// other (8/9, 31/32, 37/38), and which of them is the second.
constexpr bool IsRingPairedRackType(int t) { return PartnerRackType(t) != 0 && t != 51 && t != 79; }
constexpr bool IsSecondHalfRackType(int t) { return RackTypeIs(t, RackKind::SecondHalf); }
// Racks of 64 channels whatever their mode byte says.
constexpr bool Is64ChannelRackType(int t) { return RackTypeIs(t, RackKind::SixtyFour); }
// Racks whose own controller keeps their socket settings.
constexpr bool ListedRackType(int t) { return RackTypeIs(t, RackKind::OwnSettings); }
// Racks whose inputs may be copied to another rack's outputs.
constexpr bool CopyableRackType(int t) { return RackTypeIs(t, RackKind::Copyable); }

// Socket types whose analog gain runs over a range of their own.
constexpr bool IsRangedGainSocketType(int t) { return t == 22 || t == 80 || t == 84 || t == 85; }
// Socket types that take the input tallies; the output tallies are the same
// but for type 50.
constexpr bool InInputTallySet(int t) {
  switch (t) {
    case 1: case 2: case 10: case 21: case 22: case 24: case 35: case 50: case 80: case 81: case 84: case 85: return true;
    default: return false;
  }
}
constexpr bool InOutputTallySet(int t) { return t != 50 && InInputTallySet(t); }

// Pins the sets to the types they held before they were read from one table.
static_assert(IsStageRackType(1) && IsStageRackType(7) && IsStageRackType(11) && !IsStageRackType(8) &&
              !IsStageRackType(0));
static_assert(IsInterfaceBoxType(8) && IsInterfaceBoxType(9) && !IsInterfaceBoxType(10));
static_assert(PartnerRackType(8) == 9 && PartnerRackType(32) == 31 && PartnerRackType(79) == 51 &&
              PartnerRackType(33) == 0);
static_assert(IsRingPairedRackType(38) && !IsRingPairedRackType(51) && IsSecondHalfRackType(9) &&
              !IsSecondHalfRackType(31));

// How a card slot's MADI card transmits: the rack's channel mode and rate
// flags choose it.
enum tMADITransmitMode : uint8_t { madi48k, KelvControl, madi96kSmux, madi96kHispeed };
