#include "links/io/RackTable.h"

#include <cstring>

#include "links/engine/EngineHooks.h"

tRackRec RackTable[kRackCount];

namespace {
struct InitTable {
  InitTable() { ClearRackTable(); }
} initTable;

// Engine ports of the local IO and of the first MADI port type.
constexpr uint8_t kLocalIOPort = 11;
constexpr uint8_t kMADIPortType = 2;
constexpr uint8_t kDefaultMADIRack = 0x40;

uint16_t Element(const tRackRec& r, int e) {
  const uint8_t* p = r.DeviceData + 6 + 2 * e;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A card that works in both directions may report in the paired slot.
bool BothWays(int type) {
  return type == 5 || type == 6 || type == 7 || type == 9 || type == 11 || type == 12 || type == 14;
}

void FindOptocoreRack(int Loop, int c, bool outputs, int& Rack, int& Channel) {
  Rack = -1;
  Channel = -1;
  int width = 7, divisor = 1;
  if (ConsoleSampleFrequency > 80000.0f) {
    c *= 2;
    width = 15;
    divisor = 2;
  }
  const int first = outputs ? 9 : 1;
  for (int r = 1; r < kRackCount; ++r) {
    if (RackTable[r].PortType != Loop + 6) continue;
    for (int s = first; s < first + 8; ++s) {
      const int f = RackTable[r].FibreChannelStarts[s - 1];
      if (f <= c && c <= f + width) {
        Rack = r;
        Channel = (c - f) / divisor + 8 * s - (outputs ? 72 : 8);
        return;
      }
    }
  }
}
}  // namespace

void ClearRackTable() {
  RackTable[0].RackType = 0;
  RackTable[0].PortID = kLocalIOPort;
  RackTable[0].ConnectState = csFullControl;
  for (int r = 1; r <= 4; ++r) {
    RackTable[r].PortID = static_cast<uint8_t>(2 * r - 1);
    RackTable[r].PortType = kMADIPortType;
    RackTable[r].PortNumber = static_cast<uint8_t>(2 * r - 2);
    RackTable[r].Flags = kDefaultMADIRack;
  }
  for (int r = 5; r <= 8; ++r) {
    RackTable[r].PortID = 0;
    RackTable[r].PortType = 0;
    RackTable[r].PortNumber = 0;
  }
  for (int r = 1; r < kRackCount; ++r)
    for (auto& f : RackTable[r].FibreChannelStarts) f = 0xFFFF;
}

int RackOnEnginePort(int PortID) {
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    if (rec.PortID == PortID && PortID != 0) return r;
    if (rec.PortType == kMADIPortType && rec.PortID == PortID - 1 && (rec.Flags & rfDualMADI)) return r;
  }
  return -1;
}

int SocketGroupRack(int Group) {
  if (Group == 27 || Group == 77 || Group < 27) return -1;
  return Group < 77 ? Group - 28 : Group - 78;
}

int RackChannelMode(int Rack) {
  if (Rack < 0 || Rack >= kRackCount) return 0;
  const tRackRec& r = RackTable[Rack];
  switch (r.RackType) {
    case 8: case 9: case 14: case 20: case 23: case 24: case 28: case 31: case 32: case 33:
    case 35: case 36: case 37: case 38: case 45: case 47: case 53: case 56: return 64;
    case 10:
      if (r.PortType != kMADIPortType) return 64;
      break;
    default: break;
  }
  return r.ChannelMode & 0xFE;
}

int SocketType(int Socket) {
  const int g = Socket >> 8, i = Socket & 0xFF;
  if (g == 27) return i == 5 ? 22 : 0;
  if (g == 28) return i < 8 ? 22 : 4;
  if (g == 77) return 1;
  if (g == 78) return i < 8 ? 1 : 3;
  if (g >= 29 && g <= 76) {
    const tRackRec& r = RackTable[g - 28];
    // Network devices describe their sockets in the IO device list.
    if (r.RackType == 10 || r.RackType == 51 || r.RackType == 79) return 0;
    const int t = i / 8 + 1 <= 8 ? r.Slots[i / 8 + 1][0] : 0;
    return t == 56 && i > 33 ? 0 : t;
  }
  if (g >= 79 && g <= 126) {
    const tRackRec& r = RackTable[g - 78];
    if (r.RackType == 10 || r.RackType == 51 || r.RackType == 79) return 0;
    return i / 8 + 9 <= kRackSlots ? r.Slots[i / 8 + 9][0] : 0;
  }
  return 0;
}

bool SocketRackEnabled(int Socket) {
  const int g = Socket >> 8;
  if (g == 27 || g == 77) return true;
  const int rack = SocketGroupRack(g);
  if (rack < 0 || rack >= kRackCount) return false;
  const tRackRec& r = RackTable[rack];
  if (NoEngine || (r.Flags & rfAnswers) || r.RackType == 24 || r.RackType == 35) return r.ConnectState != csIsolate;
  return false;
}

void FindOptocoreInputRack(int Loop, int FibreChannel, int& Rack, int& Channel) {
  FindOptocoreRack(Loop, FibreChannel, false, Rack, Channel);
}

void FindOptocoreOutputRack(int Loop, int FibreChannel, int& Rack, int& Channel) {
  FindOptocoreRack(Loop, FibreChannel, true, Rack, Channel);
}

void ApplyRackDeviceData(int Rack, const uint8_t* DeviceData) {
  if (Rack < 0 || Rack >= kRackCount || !DeviceData) return;
  std::memcpy(RackTable[Rack].DeviceData, DeviceData, kIODeviceDataBytes);
}

int RackSlotCardType(int Rack, int Slot) {
  if (Rack < 0 || Rack >= kRackCount || Slot < 1 || Slot > kRackSlots) return 0;
  const tRackRec& r = RackTable[Rack];
  if (r.RackType == 20) {
    if (Slot <= 8) return Slot <= Element(r, 2) / 8 ? 20 : 0;
    return Slot - 8 <= Element(r, 3) / 8 ? 20 : 0;
  }
  if (Slot == 8 || Slot == 16) return 0;
  const int e = Slot <= 7 ? Slot - 1 : Slot - 2;
  int type = (Element(r, e) >> 8) & 0x0F;
  if (type == 2) return r.Slots[e + 1 <= kRackSlots ? e + 1 : kRackSlots][0] == 21 ? 21 : 22;
  if (type == 0) {
    const int paired = (Element(r, e < 7 ? e + 7 : e - 7) >> 8) & 0x0F;
    if (BothWays(paired)) type = paired;
  }
  return type;
}
