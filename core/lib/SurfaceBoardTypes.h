// The device types that surface boards report in their are-you-there reply,
// with each type's section name and the sets it belongs to, in one table.
// The surface link, the surface test program and the surface simulator take
// names, sets and roles from here; nothing else spells out a type list.
#pragma once

#include <cstdint>
#include <string_view>

enum tSurfaceBoardType : uint8_t {
  sbUpperMaster = 0,
  sbLowerMaster = 1,
  sbChannelSurface = 2,
  sbMV8Centre = 8,
  sbMV8Right = 9,
  sbMV8Left = 10,
  sbMV9Left = 16,
  sbMV9Right = 17,
  sbMV10Centre = 24,
  sbMV10Right = 25,
  sbMV10Left = 26,
  sbFaderPod = 27,
  sbMV11Surface = 32,
  sbMV5Master = 40,
  sbMV5Surface = 41,
  sbVO12Right = 64,
  sbVO12Left = 65,
  sbTr3Surface = 80,
  sbTr3Master = 81,
  sbTr2Left = 85,
  sbTr2Right = 86,
  sbTimecode = 128,
  sbGPIOMIDI = 129,
  sbMV10RE = 130,
  sbMV10Macros = 132,
  sbMV5Macros = 133,
  sbVO12GPIO = 134,
  sbLocalIO = 144,
  sbMV8LocalIO = 145,  // 145 to 152: the local IO units of each family
  sbMV9LocalIO = 146,
  sbMV10LocalIO = 147,
  sbMV11LocalIO = 148,
  sbMV5LocalIO = 149,
  sbVO12LocalIO = 150,
  sbTr3LocalIO = 151,
  sbTr2LocalIO = 152,
  sbSwitcher = 160,
  sbMV5PowerCon = 161,
  sbNoBoard = 255,  // "no device"
};

// The sets a type can belong to (bits of tSurfaceBoardInfo::Sets).
enum : uint16_t {
  // A surface section proper: it gets the temperature request once a
  // second and "D9" after every NAK.
  sbsDisplayBoard = 1u << 0,
  // Its code version is two bytes, shown as "<high>.<low>".
  sbsTwoByteVersion = 1u << 1,
  // Its AYT reply makes it the smart-key (macro) board: always, or only
  // while none is known.
  sbsSmartKeys = 1u << 2,
  sbsSmartKeysWhenNone = 1u << 3,
  // It carries MIDI ports; a reserved one takes MIDI slot 0 when free.
  sbsMIDI = 1u << 4,
  sbsMIDIReserved = 1u << 5,
  // It carries relays (GPIO outputs).
  sbsRelays = 1u << 6,
  // It is the timecode board.
  sbsTimecode = 1u << 7,
  // It is the local IO board: always (sbsLocalIO), or, as a family's local
  // IO unit, only while no local IO is known, then also the timecode and
  // MIDI board (sbsFamilyLocalIO).
  sbsLocalIO = 1u << 8,
  sbsFamilyLocalIO = 1u << 9,
  // It wants (0x0E, 0x00) when it becomes the local IO.
  sbsLocalIOStart = 1u << 10,
  // It is the power switcher.
  sbsSwitcher = 1u << 11,
};

struct tSurfaceBoardInfo {
  uint8_t Type;
  std::string_view Name;  // the section name
  uint16_t Sets;
};

inline constexpr tSurfaceBoardInfo kSurfaceBoards[] = {
    {sbUpperMaster, "Upper Master", sbsDisplayBoard},
    {sbLowerMaster, "Lower Master", sbsDisplayBoard},
    {sbChannelSurface, "Channel Surface", sbsDisplayBoard},
    {sbMV8Centre, "MV8 Centre", sbsDisplayBoard},
    {sbMV8Right, "MV8 Right", sbsDisplayBoard},
    {sbMV8Left, "MV8 Left", sbsDisplayBoard},
    {sbMV9Left, "MV9 Left", sbsDisplayBoard},
    {sbMV9Right, "MV9 Right", sbsDisplayBoard},
    {sbMV10Centre, "MV10 Centre", sbsDisplayBoard},
    {sbMV10Right, "MV10 Right", sbsDisplayBoard},
    {sbMV10Left, "MV10 Left", sbsDisplayBoard},
    {sbFaderPod, "Fader Pod", sbsDisplayBoard},
    {sbMV11Surface, "MV11 Surface", sbsDisplayBoard},
    {sbMV5Master, "MV5 Master", sbsDisplayBoard},
    {sbMV5Surface, "MV5 Surface", sbsDisplayBoard},
    {sbVO12Right, "VO12 Right", sbsDisplayBoard | sbsSmartKeys},
    {sbVO12Left, "VO12 Left", sbsDisplayBoard},
    {sbTr3Surface, "Tr3 Surface", sbsDisplayBoard | sbsTwoByteVersion},
    {sbTr3Master, "Tr3 Master", sbsDisplayBoard | sbsTwoByteVersion | sbsSmartKeys},
    {sbTr2Left, "Tr2 Left", sbsDisplayBoard | sbsTwoByteVersion},
    {sbTr2Right, "Tr2 Right", sbsDisplayBoard | sbsTwoByteVersion | sbsSmartKeys},
    {sbTimecode, "TC", sbsMIDI | sbsRelays},
    {sbGPIOMIDI, "GPIO/MIDI", sbsMIDI | sbsRelays},
    {sbMV10RE, "MV10 RE", sbsTimecode | sbsMIDI | sbsMIDIReserved | sbsRelays},
    {sbMV10Macros, "MV10 Macros", sbsSmartKeysWhenNone | sbsRelays},
    {sbMV5Macros, "MV5 Macros", sbsSmartKeysWhenNone | sbsRelays},
    {sbVO12GPIO, "VO12 GPIO", sbsRelays},
    {sbLocalIO, "Local IO", sbsLocalIO},
    {sbMV8LocalIO, "MV8 Local IO", sbsFamilyLocalIO | sbsMIDIReserved},
    {sbMV9LocalIO, "MV9 Local IO", sbsFamilyLocalIO | sbsMIDIReserved | sbsRelays},
    {sbMV10LocalIO, "MV10 Local IO", sbsFamilyLocalIO | sbsMIDIReserved},
    {sbMV11LocalIO, "MV11 Local IO", sbsFamilyLocalIO | sbsMIDIReserved | sbsRelays},
    {sbMV5LocalIO, "MV5 Local IO", sbsFamilyLocalIO | sbsMIDIReserved},
    {sbVO12LocalIO, "VO12 Local IO", sbsFamilyLocalIO | sbsMIDIReserved},
    {sbTr3LocalIO, "Tr3 Local IO", sbsFamilyLocalIO | sbsMIDIReserved | sbsRelays | sbsLocalIOStart},
    {sbTr2LocalIO, "Tr2 Local IO", sbsFamilyLocalIO | sbsMIDIReserved | sbsRelays | sbsLocalIOStart},
    {sbSwitcher, "Switcher", sbsSwitcher},
    {sbMV5PowerCon, "MV5 PowerCon", sbsSwitcher},
    {sbNoBoard, "", 0},
};

// The table entry of a type; null for a type the table does not know.
constexpr const tSurfaceBoardInfo* FindSurfaceBoard(int type) {
  for (const tSurfaceBoardInfo& b : kSurfaceBoards)
    if (b.Type == type) return &b;
  return nullptr;
}

// True when the type belongs to every set of the mask.
constexpr bool SurfaceBoardIn(int type, uint16_t sets) {
  const tSurfaceBoardInfo* b = FindSurfaceBoard(type);
  return b != nullptr && (b->Sets & sets) == sets;
}
