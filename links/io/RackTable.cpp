/*
 * Holds the table of racks and answers lookups on it, from an engine port, a socket number or an
 * Optocore channel to a rack, slot or card type. The table gets its defaults at start-up and is
 * then read and written in place, so a lookup reflects whatever it holds at that moment.
 * ApplyRackDeviceData sorts a device report into slot order, and RackSlotCardType relies on that
 * order to turn a slot number into a report word.
 */
#include "links/io/RackTable.h"

#include "links/engine/EngineHooks.h"

tRackRec RackTable[kRackCount];

namespace {
// Port type of the MADI and CAT5 ports, whose devices may span two ports.
constexpr uint8_t kMADIPortType = 2;
constexpr uint8_t kLocalIOPort = 11;

// Defined after RackTable, since objects of one source file are constructed in order of definition
// and the defaults need a constructed table.
struct InitTable {
  InitTable() { ClearRackTable(); }
} initTable;

int PartnerType(int type) {
  switch (type) {
    case 8: return 9;
    case 9: return 8;
    case 31: return 32;
    case 32: return 31;
    case 37: return 38;
    case 38: return 37;
    case 51: return 79;
    case 79: return 51;
    default: return 0;
  }
}

int RackOfTypeOnPort(int type, int port) {
  for (int r = 1; r < kRackCount; ++r)
    if (RackTable[r].RackType == type && RackTable[r].EnginePort == port) return r;
  return -1;
}

// A card that works in both directions may report in the paired slot.
bool BothWays(int type) {
  return type == 5 || type == 6 || type == 7 || type == 9 || type == 11 || type == 12 || type == 14;
}

// The channel counts from 0 at input slot 1 and at output slot 9. With a start of 9 in input slot
// 2, fibre channel 12 gives 12 - 9 + 16 - 8 = 11. Above 80 kHz a channel takes two fibre channels,
// so 10 is looked up as 20, and a start of 17 in the same slot gives (20 - 17) / 2 + 8 = 9.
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

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
}  // namespace

void ClearRackTable() {
  for (tRackRec& r : RackTable) r = tRackRec();
  RackTable[0].EnginePort = kLocalIOPort;
  RackTable[0].ConnectState = RackConnect::FullControl;
  for (int r = 1; r <= 4; ++r) {
    RackTable[r].EnginePort = static_cast<uint8_t>(2 * r - 1);
    RackTable[r].PortType = kMADIPortType;
    RackTable[r].PortNumber = static_cast<uint8_t>(2 * r - 2);
    RackTable[r].Flags = RackFlag::DefaultMADI;
  }
  // A start of 0 would look to FindOptocoreRack like a slot mapped at channels 0 to 7; 0xFFFF
  // keeps the slot out of its search.
  for (int r = 1; r < kRackCount; ++r)
    for (auto& f : RackTable[r].FibreChannelStarts) f = 0xFFFF;
}

int RackOnEnginePort(int portID) {
  if (portID <= 0) return -1;
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    if (rec.RackType == 0) continue;
    if (rec.EnginePort == portID) return r;
    if (rec.PortType == kMADIPortType && rec.EnginePort == portID - 1 && (rec.Flags & RackFlag::NextMADIPort))
      return r;
  }
  return -1;
}

int FindRackByTypeAndPort(int rackType, int port) {
  int partner = PartnerType(rackType);
  if (partner == 0) return -1;
  if (port != 0) return RackOfTypeOnPort(partner, port);
  bool cardPair = rackType == 51 || rackType == 79;
  int first = cardPair ? 32 : 128;
  int last = cardPair ? 33 : 241;
  for (int p = first; p <= last; ++p) {
    if (RackOfTypeOnPort(partner, p) >= 0 && RackOfTypeOnPort(rackType, p) < 0) return RackOnEnginePort(p);
  }
  return -1;
}

int SocketGroupRack(int Group) {
  if (Group <= 27 || Group == 77) return -1;
  // Groups 29 and 79 both give rack 1. There is no upper limit, so group 200 gives 122 and the
  // caller has to check the range before indexing RackTable.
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
  if ((g >= 29 && g <= 76) || (g >= 79 && g <= 126)) {
    const bool outputs = g >= 79;
    const tRackRec& r = RackTable[outputs ? g - 78 : g - 28];
    // Network devices describe their sockets in the IO device list.
    if (r.RackType == 10 || r.RackType == 51 || r.RackType == 79) return 0;
    // Eight sockets go to a slot: input index 20 falls in slot 3, output index 20 in slot 11.
    const int slot = i / 8 + (outputs ? 9 : 1);
    if (slot > kRackSlots) return 0;
    const int t = r.Slots[slot][0];
    return !outputs && t == 56 && i > 33 ? 0 : t;
  }
  return 0;
}

bool SocketRackEnabled(int Socket) {
  const int g = Socket >> 8;
  if (g == 27 || g == 77) return true;
  const int rack = SocketGroupRack(g);
  if (rack < 0 || rack >= kRackCount) return false;
  const tRackRec& r = RackTable[rack];
  if (NoEngine || (r.Flags & RackFlag::Answers) || r.RackType == 24 || r.RackType == 35)
    return r.ConnectState != RackConnect::Isolate;
  return false;
}

void FindOptocoreInputRack(int Loop, int FibreChannel, int& Rack, int& Channel) {
  FindOptocoreRack(Loop, FibreChannel, false, Rack, Channel);
}

void FindOptocoreOutputRack(int Loop, int FibreChannel, int& Rack, int& Channel) {
  FindOptocoreRack(Loop, FibreChannel, true, Rack, Channel);
}

// Reads a fixed layout with no length check, so the caller must supply kIODeviceDataBytes bytes.
tIODeviceData DecodeIODeviceData(const uint8_t* b) {
  tIODeviceData d;
  d.AssemblyDate.Day = b[0];
  d.AssemblyDate.Month = b[1];
  d.AssemblyDate.Year = U16(b + 2);
  d.RackType = U16(b + 4);
  for (size_t e = 0; e < d.SlotData.size(); ++e) d.SlotData[e] = U16(b + 6 + 2 * e);
  d.OptoSlot8in = b[34];
  d.OptoSlot8out = b[35];
  for (size_t k = 0; k < d.ValidSync.size(); ++k) d.ValidSync[k] = b[36 + k];
  return d;
}

// Words 0 to 6 stand for input slots 1 to 7 and words 7 to 13 for output slots 9 to 15; slots 8
// and 16 have none. A word 0x0300 at index 2 is kind 3 and moves to index 9, from slot 3 to slot
// 11. A report of type 7 stays as it came.
void ApplyRackDeviceData(int Rack, const tIODeviceData& DeviceData) {
  if (Rack < 0 || Rack >= kRackCount) return;
  tRackRec& r = RackTable[Rack];
  r.DeviceData = DeviceData;
  if (DeviceData.RackType == 7) return;
  auto& e = r.DeviceData.SlotData;
  auto kind = [&](size_t i) { return (e[i] >> 8) & 0x0F; };
  // Output cards report in input slots; they belong to the output slot.
  for (size_t i = 0; i < 7; ++i) {
    const int k = kind(i);
    if (k == 1 || k == 3 || k == 8) {
      e[i + 7] = e[i];
      e[i] = 0;
    }
  }
  // Small racks have fewer slots than the report.
  if (r.RackType >= 3 && r.RackType <= 6)
    for (size_t i = r.RackType == 6 ? 3 : 5; i <= 7; ++i) {
      e[i - 1] = 0;
      e[i + 6] = 0;
    }
  // A double-width card fills the output slot after it too.
  bool copied = false;
  // The flag stops a copy from being taken for a card of its own: kind 8 at index 7 fills index 8,
  // but index 8 does not go on to fill 9.
  for (size_t i = 8; i < 14; ++i) {
    if (!copied && kind(i - 1) == 8) {
      e[i] = e[i - 1];
      copied = true;
    } else {
      copied = false;
    }
  }
  // Has to follow the copying, which could fill index 9 again from a card at index 8.
  if (r.RackType == 4 || r.RackType == 6) e[9] = e[10] = 0;
}

int RackSlotCardType(int Rack, int Slot) {
  if (Rack < 0 || Rack >= kRackCount || Slot < 1 || Slot > kRackSlots) return 0;
  const tRackRec& r = RackTable[Rack];
  const auto& e = r.DeviceData.SlotData;
  // For this type words 2 and 3 are channel counts: 56 in word 2 gives cards in slots 1 to 7.
  if (r.RackType == 20) {
    if (Slot <= 8) return Slot <= e[2] / 8 ? 20 : 0;
    return Slot - 8 <= e[3] / 8 ? 20 : 0;
  }
  if (Slot == 8 || Slot == 16) return 0;
  const int i = Slot <= 7 ? Slot - 1 : Slot - 2;
  int type = (e[static_cast<size_t>(i)] >> 8) & 0x0F;
  if (type == 2) return r.Slots[i + 1][0] == 21 ? 21 : 22;
  if (type == 0) {
    // An empty slot shows the card of its partner, slot 3 that of slot 11, if that card works both
    // ways.
    const int paired = (e[static_cast<size_t>(i < 7 ? i + 7 : i - 7)] >> 8) & 0x0F;
    if (BothWays(paired)) type = paired;
  }
  return type;
}
