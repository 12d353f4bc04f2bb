/*
 * Keeps one record per rack, index 0 being the local IO, and answers questions about racks and
 * sockets from that table. A socket number is group * 256 + index: SocketGroupRack turns the group
 * into a rack, and the index divided by 8 picks the slot, on which types, parameters and names
 * then rest. LoadRackTable brings stored tables of older layouts up to date and replaces the table
 * as a whole, dropping the device reports, so ApplyRackDeviceData has to follow a load before
 * RackSlotCardType can tell the cards. The table is a plain global without a lock.
 */
#include "core/model/RackTable.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/lib/ByteOrder.h"
#include "core/lib/KXStream.h"
#include "core/lib/ObjectIDs.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"

tRackRec RackTable[kRackCount];
// RackRemoteOrOptocore returns this switch as its answer for rack types 51 and 79.
bool DanteTalliesExpected = false;

namespace {
// Port type of the MADI and CAT5 ports, whose devices may span two ports.
constexpr uint8_t kMADIPortType = 2;
constexpr uint8_t kLocalIOPort = 11;

// Gives the table its default ports during static initialisation. Keep it below RackTable: objects
// in one file are constructed in order of definition, and a table constructed later could wipe the
// defaults.
struct InitTable {
  InitTable() { ClearRackTable(); }
} initTable;

// Compares the stored port exactly, so the second port of a rack spanning two MADI ports is not
// matched here, unlike in RackOnEnginePort. Index 0 is not searched.
int RackOfTypeOnPort(int type, int port) {
  for (int r = 1; r < kRackCount; ++r)
    if (RackTable[r].RackType == type && RackTable[r].EnginePort == port) return r;
  return -1;
}

// A card that works in both directions may report in the paired slot.
bool BothWays(int type) {
  return type == 5 || type == 6 || type == 7 || type == 9 || type == 11 || type == 12 || type == 14;
}

// Finds the rack and the zero-based socket index behind a fibre channel. Rack and Channel both
// stay -1 when no slot covers it, and the first match in rack and slot order wins.
void FindOptocoreRack(int Loop, int c, bool outputs, int& Rack, int& Channel) {
  Rack = -1;
  Channel = -1;
  int width = 7, divisor = 1;
  // Above 80 kHz a channel takes two fibre channels, so a slot spans 16 of them and the offset is
  // halved again below.
  if (ConsoleSampleFrequency > 80000.0f) {
    c *= 2;
    width = 15;
    divisor = 2;
  }
  const int first = outputs ? 9 : 1;
  for (int r = 1; r < kRackCount; ++r) {
    // Loop counts from 0: loop 0 is port type 6, loop 1 is port type 7.
    if (RackTable[r].PortType != Loop + 6) continue;
    for (int s = first; s < first + 8; ++s) {
      const int f = RackTable[r].FibreChannelStarts[s - 1];
      if (f <= c && c <= f + width) {
        Rack = r;
        // Slot 3 starting at 40 and channel 43 give (43 - 40) / 1 + 24 - 8 = 19. At the high rate
        // channel 43 becomes 86, and with a start of 80 the result is (86 - 80) / 2 + 16 = 19
        // again. Outputs subtract 72, so that slot 9 begins at 0.
        Channel = (c - f) / divisor + 8 * s - (outputs ? 72 : 8);
        return;
      }
    }
  }
}


// Byte offsets in the stored record.
constexpr int kSlotEntries = 8, kDeviceData = 104, kFibreStarts = 144, kInputPositions = 176,
              kOutputPositions = 192, kPortTypeByte = 208, kPortNumberByte = 209;
// Older layouts of the record.
constexpr int kRecBytes132 = 132, kRecBytes188 = 188, kRecBytes208 = 208;
constexpr uint8_t kOwnRingSendRack = 29;

// The own engine ID on the loop, as the Optocore ring knows it; 255 while
// the ring has not said.
int OwnOptocoreID(int Loop) { return ModelLinkHooks.OwnOptocoreID ? ModelLinkHooks.OwnOptocoreID(Loop) : 255; }
}  // namespace

void ClearRackTable() {
  for (tRackRec& r : RackTable) r = tRackRec();
  RackTable[0].EnginePort = kLocalIOPort;
  // The port is rebuilt from its type and number when a table is loaded, so
  // the local IO keeps them too.
  RackTable[0].PortType = PortType::LocalIO;
  RackTable[0].ConnectState = RackConnect::FullControl;
  // Racks 1 to 4 get the odd ports 1, 3, 5 and 7 with port numbers 0, 2, 4 and 6, which leaves the
  // even port after each for a device that spans two.
  for (int r = 1; r <= 4; ++r) {
    RackTable[r].EnginePort = static_cast<uint8_t>(2 * r - 1);
    RackTable[r].PortType = kMADIPortType;
    RackTable[r].PortNumber = static_cast<uint8_t>(2 * r - 2);
    RackTable[r].Flags = RackFlag::DefaultMADI;
  }
  // 0xFFFF marks a slot without a fibre mapping: FindOptocoreRack needs the start to be at or
  // below the channel, so ordinary channel numbers pass it by.
  for (int r = 1; r < kRackCount; ++r)
    for (auto& f : RackTable[r].FibreChannelStarts) f = 0xFFFF;
}

// Returns the lowest-numbered rack on the port, or -1. Records of type 0 are skipped, because
// cleared racks 1 to 4 hold a port without having a device.
int RackOnEnginePort(int portID) {
  if (portID <= 0) return -1;
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    if (rec.RackType == 0) continue;
    if (rec.EnginePort == portID) return r;
    // A MADI device on port 3 with NextMADIPort set is found under port 4 as well.
    if (rec.PortType == kMADIPortType && rec.EnginePort == portID - 1 && (rec.Flags & RackFlag::NextMADIPort))
      return r;
  }
  return -1;
}

// Looks for the other half of a rack pair. With a port given it returns the partner on that port;
// with port 0 it scans for a port that has the partner but not yet a rack of this type, and
// returns the lowest-numbered rack there. Types without a partner give -1.
int FindRackByTypeAndPort(int rackType, int port) {
  int partner = PartnerRackType(rackType);
  if (partner == 0) return -1;
  if (port != 0) return RackOfTypeOnPort(partner, port);
  // Types 51 and 79 are sought on the two card slots, the others on the Optocore ports of both
  // loops.
  bool cardPair = rackType == 51 || rackType == 79;
  int first = cardPair ? 32 : 128;
  int last = cardPair ? 33 : 241;
  for (int p = first; p <= last; ++p) {
    if (RackOfTypeOnPort(partner, p) >= 0 && RackOfTypeOnPort(rackType, p) < 0) return RackOnEnginePort(p);
  }
  return -1;
}

bool RackCopyable(int Rack) {
  if (Rack < 0 || Rack >= kRackCount) return false;
  const tRackRec& r = RackTable[Rack];
  const bool port = (r.EnginePort >= PortID::FirstMADI && r.EnginePort <= PortID::LastMADI) ||
                    r.EnginePort == PortID::FirstCardSlot || r.EnginePort == PortID::LastCardSlot;
  const int t = r.RackType;
  return port && CopyableRackType(t);
}

// Input groups start at 28 and output groups at 78, both with the local IO: group 29 and group 79
// are rack 1. Groups up to 27 and group 77 belong to no rack and give -1. There is no upper limit,
// group 200 gives 122, so test the group or the result before indexing RackTable.
int SocketGroupRack(int Group) {
  if (Group <= 27 || Group == 77) return -1;
  return Group < 77 ? Group - 28 : Group - 78;
}

int RackDeviceType(int Rack) { return Rack >= 0 && Rack < kRackCount ? RackTable[Rack].RackType : 0; }

int RackChannelMode(int Rack) {
  if (Rack < 0 || Rack >= kRackCount) return 0;
  const tRackRec& r = RackTable[Rack];
  if (Is64ChannelRackType(r.RackType) || (r.RackType == 10 && r.PortType != kMADIPortType)) return 64;
  // The lowest bit is not part of the channel count: the mode 57 that RackTypeChannelMode gives to
  // type 10 reads as 56 here.
  return r.ChannelMode & 0xFE;
}

// Returns 0 for a socket that does not exist or has no card. The internal groups 27 and 77 and the
// local groups 28 and 78 have fixed types; the rest depend on the rack record.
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
    if (r.RackType == kVessikDevice || r.RackType == 51 || r.RackType == 79) {
      const tIODevice* d = SessionIODevices ? SessionIODevices->IODeviceOnPort(r.EnginePort) : nullptr;
      if (!d) return 0;
      const int t = outputs ? d->GetOutputSocketType(i) : d->GetInputSocketType(i);
      // Type 56 has inputs at indices 0 to 33 only. The slot table below applies the same limit,
      // so both sources must agree on it.
      return !outputs && t == 56 && i > 33 ? 0 : t;
    }
    // Eight sockets to a slot, outputs from slot 9: index 10 is slot 2 in an input group and slot
    // 10 in an output group.
    const int slot = i / 8 + (outputs ? 9 : 1);
    if (slot > kRackSlots) return 0;
    const int t = r.Slots[slot][0];
    return !outputs && t == 56 && i > 33 ? 0 : t;
  }
  return 0;
}

// Tells whether the socket has a gain range of its own. MinimumGain is written in either case,
// with -20 when the result is false. The socket type is tested before the rack type, so types 80
// and 85 keep 5 even in a rack whose type would give 10.
bool SocketGainRange(int Socket, float& MinimumGain) {
  MinimumGain = -20.0f;
  const int t = SocketType(Socket), g = Socket >> 8;
  if (t == 80 || t == 85) {
    MinimumGain = 5.0f;
    return true;
  }
  if (t == 84) {
    MinimumGain = 10.0f;
    return true;
  }
  const int rack = SocketGroupRack(g);
  if (rack >= 0 && rack < kRackCount) {
    const int rt = RackTable[rack].RackType;
    // Rack types 4 and 7 count in both directions, type 11 for its outputs only.
    if ((g >= 28 && g <= 76 && (rt == 4 || rt == 7)) || (g >= 78 && g <= 126 && (rt == 4 || rt == 7 || rt == 11))) {
      MinimumGain = 10.0f;
      return true;
    }
  }
  return false;
}

// The socket controllers' parameters by socket type (parameter 128 + k).
bool SocketTypeHasParameter(int t, int p) {
  switch (t) {
    case 1: return p == 144;
    case 2: return p == 129 || p == 131 || p == 134;
    case 3: return p == 147;
    case 4: case 43: return p == 132;
    case 7: return p == 132 || p == 147;
    case 10: return p == 132 || p == 134 || p == 139;
    case 21: return p == 134;
    case 22: case 24: case 36: case 50: return p == 131 || p == 134;
    case 34: return p == 152;
    case 53: return p == 170 || p == 171 || p == 175 || p == 179;
    case 80: case 84: case 85: return p == 131 || p == 134 || p == 137;
    default: return false;
  }
}

// Decides in three stages: what the socket type offers, what the rack type or position takes away,
// and last the one parameter that a ranged gain adds. The order matters, as the last stage
// overrules the others.
bool SocketHasParameter(int s, int p) {
  const int t = SocketType(s), g = s >> 8, i = s & 0xFF;
  const int rack = g > 27 ? SocketGroupRack(g) : -1;
  const tRackRec* r = rack >= 0 && rack < kRackCount ? &RackTable[rack] : nullptr;
  const int rt = r ? r->RackType : -1;
  float minimum;
  const bool m = SocketGainRange(s, minimum);
  const bool box = IsInterfaceBoxType(rt);
  bool ok;
  if (rt == 11 && p == 156)
    ok = true;
  else
    ok = (SocketTypeHasParameter(t, p) || p == 128) && !box;
  // These two need a rack behind the socket, so the internal groups 27 and 77 lose them whatever
  // their type.
  if (ok && (p == 132 || p == 147)) ok = r && rt != 23 && rt != 36;
  if (ok) {
    // The chain narrows the answer and never turns a false into a true. Thus local outputs of type
    // 1 lose 144, as their group 78 fails the test for above 78, and a type 11 rack keeps 156 only
    // at the listed indices.
    if (p == 132)
      ok = !m || g == 28;
    else if (p == 134)
      ok = !r || !((rt >= 40 && rt <= 49) || (rt >= 52 && rt <= 58) || rt == 79);
    else if (p == 144 || p == 147)
      ok = !m && !(r && (rt == 42 || rt == 43)) && g > 78;
    else if (p == 156)
      ok = !r || (rt == 11 && (i == 5 || i == 11 || i == 17 || (i >= 23 && i <= 31)));
    else if (p == 170 || p == 171 || p == 175)
      ok = !r || rt == 53;
  }
  // Holds even when an interface box or a test above has ruled the parameter out.
  if (m && IsRangedGainSocketType(t) && p == 137) ok = true;
  return ok;
}

// Internal groups count as enabled. A rack must have answered, unless there is no engine or its
// type is 24 or 35, and must not be isolated. ReceiveOnly is enough here, whereas
// SocketRackConnected asks for FullControl.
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

// Stores a device's report and puts its card entries where RackSlotCardType expects them: entries
// 0 to 6 are slots 1 to 7, entries 7 to 13 are slots 9 to 15. The steps build on each other, so
// keep their order.
void ApplyRackDeviceData(int Rack, const tIODeviceData& DeviceData) {
  if (Rack < 0 || Rack >= kRackCount) return;
  tRackRec& r = RackTable[Rack];
  r.DeviceData = DeviceData;
  // A report of type 7 is kept exactly as it came.
  if (DeviceData.RackType == 7) return;
  auto& e = r.DeviceData.SlotData;
  // The card kind is the low half of the entry's high byte: 0x0834 is kind 8.
  auto kind = [&](size_t i) { return (e[i] >> 8) & 0x0F; };
  // Output cards report in input slots; they belong to the output slot.
  for (size_t i = 0; i < 7; ++i) {
    const int k = kind(i);
    if (k == 1 || k == 3 || k == 8) {
      // Seven entries further on is the same position on the output side, so a card reported in
      // slot 2 moves from entry 1 to entry 8.
      e[i + 7] = e[i];
      e[i] = 0;
    }
  }
  // Small racks have fewer slots than the report.
  if (r.RackType >= 3 && r.RackType <= 6)
    for (size_t i = r.RackType == 6 ? 3 : 5; i <= 7; ++i) {
      // Type 6 keeps two slots in each direction, entries 0, 1, 7 and 8; types 3 to 5 keep four.
      // This follows the move above, so that cards moved beyond the last slot are cleared too.
      e[i - 1] = 0;
      e[i + 6] = 0;
    }
  // A double-width card fills the output slot after it too.
  bool copied = false;
  for (size_t i = 8; i < 14; ++i) {
    // The flag stops a copy from being copied on. With kind 8 in entry 7, entry 8 receives it,
    // entry 9 is left alone, and entry 10 is judged by entry 9 again.
    if (!copied && kind(i - 1) == 8) {
      e[i] = e[i - 1];
      copied = true;
    } else {
      copied = false;
    }
  }
  // Has to come after the doubling, which may just have filled entry 9 from entry 8.
  if (r.RackType == 4 || r.RackType == 6) e[9] = e[10] = 0;
}

// Returns the card type in a slot as the device reported it, not as the slot table has it. 0
// stands for no card, a slot out of range, and slots 8 and 16, which have no entry in the report.
int RackSlotCardType(int Rack, int Slot) {
  if (Rack < 0 || Rack >= kRackCount || Slot < 1 || Slot > kRackSlots) return 0;
  const tRackRec& r = RackTable[Rack];
  const auto& e = r.DeviceData.SlotData;
  // For type 20 entries 2 and 3 are input and output channel counts rather than cards: 32 inputs
  // make slots 1 to 4 present.
  if (r.RackType == 20) {
    if (Slot <= 8) return Slot <= e[2] / 8 ? 20 : 0;
    return Slot - 8 <= e[3] / 8 ? 20 : 0;
  }
  if (Slot == 8 || Slot == 16) return 0;
  const int i = Slot <= 7 ? Slot - 1 : Slot - 2;
  int type = (e[static_cast<size_t>(i)] >> 8) & 0x0F;
  if (type == 2) return r.Slots[i + 1][0] == 21 ? 21 : 22;
  if (type == 0) {
    // An empty slot takes over the card opposite if that works both ways: slot 3, entry 2, looks
    // at entry 9, which is slot 11.
    const int paired = (e[static_cast<size_t>(i < 7 ? i + 7 : i - 7)] >> 8) & 0x0F;
    if (BothWays(paired)) type = paired;
  }
  return type;
}

// Writes the stored layout, which UnpackRackRec reads back; change both together, and
// ConvertRackTable with them. Bytes that no field covers stay 0.
void PackRackRec(const tRackRec& r, uint8_t* b) {
  std::memset(b, 0, kRackRecBytes);
  b[0] = r.RackType;
  b[1] = r.EnginePort;
  b[2] = r.ChannelMode;
  b[3] = r.ConnectState;
  b[4] = r.Flags;
  b[5] = r.ScratchIndex;
  b[6] = r.NetworkID;
  b[7] = r.CopyToRack;
  // Slots count from 1, so slot 1 lands at byte 8 and slot 16 ends just before the device data at
  // 104. Index 0 of Slots is not stored.
  for (int s = 1; s <= kRackSlots; ++s) std::memcpy(b + 6 * s + 2, r.Slots[s], 6);
  EncodeIODeviceData(r.DeviceData, b + kDeviceData);
  for (int k = 0; k < kRackSlots; ++k) PutU16(b + kFibreStarts + 2 * k, r.FibreChannelStarts[k]);
  for (int k = 0; k < 8; ++k) {
    PutU16(b + kInputPositions + 2 * k, r.InputChannelPositions[k]);
    PutU16(b + kOutputPositions + 2 * k, r.OutputChannelPositions[k]);
  }
  b[kPortTypeByte] = r.PortType;
  b[kPortNumberByte] = r.PortNumber;
}

tRackRec UnpackRackRec(const uint8_t* b) {
  tRackRec r;
  r.RackType = b[0];
  r.EnginePort = b[1];
  r.ChannelMode = b[2];
  r.ConnectState = b[3];
  r.Flags = b[4];
  r.ScratchIndex = b[5];
  r.NetworkID = b[6];
  r.CopyToRack = b[7];
  for (int s = 1; s <= kRackSlots; ++s) std::memcpy(r.Slots[s], b + 6 * s + 2, 6);
  r.DeviceData = DecodeIODeviceData(b + kDeviceData);
  for (int k = 0; k < kRackSlots; ++k) r.FibreChannelStarts[k] = GetU16(b + kFibreStarts + 2 * k);
  for (int k = 0; k < 8; ++k) {
    r.InputChannelPositions[k] = GetU16(b + kInputPositions + 2 * k);
    r.OutputChannelPositions[k] = GetU16(b + kOutputPositions + 2 * k);
  }
  r.PortType = b[kPortTypeByte];
  r.PortNumber = b[kPortNumberByte];
  return r;
}

void StoreRackTable(tKXStream& S) {
  std::vector<uint8_t> bytes(kRackTableBytes);
  for (int r = 0; r < kRackCount; ++r) PackRackRec(RackTable[r], bytes.data() + r * kRackRecBytes);
  S.WriteObjectID(oid::IODevices);
  S.WriteLen(bytes.data(), kRackTableBytes);
}

// Reads the same number of bytes for any file version. Older tables have shorter records packed at
// the front of the block, which ConvertRackTable spreads out.
void LoadRackTable(tKXStream& S, bool HighRate, int FileVersion) {
  S.CheckObjectID(oid::IODevices, "I/O Devices");
  std::vector<uint8_t> bytes(kRackTableBytes);
  S.ReadLen(bytes.data(), kRackTableBytes);
  ConvertRackTable(bytes.data(), HighRate, FileVersion);
}

// Brings a table of file version V to the present layout, then corrects the values and replaces
// RackTable. H tells whether the session runs at the high rate. The caller's bytes are not
// changed. A table below 310 goes through two layout steps, to 188 bytes and from there to the
// full record.
void ConvertRackTable(uint8_t* t, bool H, int V) {
  std::vector<uint8_t> old(t, t + kRackTableBytes);
  if (V < 310) {
    // 132-byte records grow to 188: fibre starts unmapped, positions 0.
    std::vector<uint8_t> grown(kRackTableBytes, 0);
    for (int r = 0; r < kRackCount; ++r) {
      uint8_t* d = grown.data() + r * kRecBytes188;
      std::memcpy(d, old.data() + r * kRecBytes132, kRecBytes132);
      // 28 bytes are the 14 fibre starts of that layout; the 28 position bytes after them stay 0
      // from the vector.
      std::memset(d + kRecBytes132, 0xFF, 28);
    }
    old = grown;
  }
  if (V < 604) {
    std::vector<uint8_t> spread(kRackTableBytes, 0);
    for (int r = 0; r < kRackCount; ++r) {
      const uint8_t* s = old.data() + r * kRecBytes188;
      uint8_t* d = spread.data() + r * kRackRecBytes;
      // The 188-byte record had 7 slots in each direction, the present one has 8. The header and
      // slots 1 to 7 keep their place (8 + 7 * 6 = 50), and the former slots 8 to 14 move to 9 to
      // 15. Slots 8 and 16 stay empty, and the later tables open up in the same way.
      std::memcpy(d, s, 50);
      std::memcpy(d + 56, s + 50, 42);
      std::memcpy(d + 104, s + 92, 40);
      std::memcpy(d + 144, s + 132, 14);
      PutU16(d + 158, 0x00FF);
      std::memcpy(d + 160, s + 146, 14);
      PutU16(d + 174, 0x00FF);
      std::memcpy(d + 176, s + 160, 14);
      std::memcpy(d + 192, s + 174, 14);
    }
    old = spread;
  } else if (V < 951) {
    // These records lack just the port type and number at the end, which the value pass below
    // works out from the port.
    std::vector<uint8_t> moved(kRackTableBytes, 0);
    for (int r = 0; r < kRackCount; ++r)
      std::memcpy(moved.data() + r * kRackRecBytes, old.data() + r * kRecBytes208, kRecBytes208);
    old = moved;
  }
  tRackRec table[kRackCount];
  for (int r = 0; r < kRackCount; ++r) table[r] = UnpackRackRec(old.data() + r * kRackRecBytes);
  for (tRackRec& r : table) {
    if (V < 951) {
      // The Optocore ports were numbered from 32 (loop 1) and 64 (loop 2).
      int port = r.EnginePort;
      // Port 32 becomes 128 and port 64 becomes 192. A port raised by the first test is already
      // above 95, so the second cannot move it again.
      if (port >= 32 && port <= 63) port += 96;
      if (port >= 64 && port <= 95) port += 128;
      r.EnginePort = uint8_t(port);
      r.PortType = EnginePortType(port);
      r.PortNumber = EnginePortNumber(port);
    }
    if (V < 1423) {
      r.Flags &= uint8_t(~0x80);
      if (H && !(r.Flags & RackFlag::KeepLowRate)) r.Flags |= RackFlag::HighRate;
    }
    // An unused or receive-only rack starts as neither present nor answering, whatever was stored.
    if (r.RackType == 0 || r.EnginePort == 0 || r.ConnectState == RackConnect::ReceiveOnly)
      r.Flags &= uint8_t(~(RackFlag::Present | RackFlag::Answers));
    // Must follow the test above, since a USB rack counts as present regardless of it. All its
    // other flags are dropped.
    if (r.PortType == PortType::USB) r.Flags = RackFlag::Present;
    r.EnginePort = MakeEnginePortID(r.PortType, r.PortNumber);
    // Overrides the port just rebuilt, because this rack follows the console's own place on the
    // ring. With ID 3 on loop 1 the port is 131. While the ID is still 255 the sum wraps in the
    // byte to 127, just below the loop's ports.
    if (r.RackType == kOwnRingSendRack)
      r.EnginePort = r.EnginePort < PortID::FirstOptoLoop2 ? uint8_t(OwnOptocoreID(0) + 128)
                                                               : uint8_t(OwnOptocoreID(1) + 192);
    // Stored reports are not kept; the entries stay at their defaults until ApplyRackDeviceData is
    // called.
    r.DeviceData = tIODeviceData();
    if (V < 309)
      for (int s = 1; s <= kRackSlots; ++s) r.Slots[s][5] = 0;
    if (V == 604 && (r.RackType == 32 || r.RackType == 38)) {
      r.RackType = 33;
      for (int s = 1; s <= kRackSlots; ++s) r.Slots[s][0] = 33;
    }
    if (H && V < 623 && (r.EnginePort == 1 || r.EnginePort == 3)) r.Flags |= RackFlag::NextMADIPort;
    // Comes after the HighRate step above and takes that flag back for these older tables.
    if (V < 974) r.Flags &= uint8_t(~(RackFlag::DefaultMADI | RackFlag::HighRate));
  }
  // The shared table is written only after all records have been converted.
  for (int r = 0; r < kRackCount; ++r) RackTable[r] = table[r];
}

// --- Rack and socket properties ----------------------------------------------

namespace {
bool OnMADIOrCardSlot(int port) {
  return (port >= PortID::FirstMADI && port <= PortID::LastMADI) || port == PortID::FirstCardSlot ||
         port == PortID::LastCardSlot;
}
const tRackRec* RackOfSocket(int Socket) {
  const int rack = SocketGroupRack(Socket >> 8);
  return rack >= 0 && rack < kRackCount ? &RackTable[rack] : nullptr;
}
constexpr int kTransformRackType = 14;
constexpr uint8_t kFirstRackInputs = 29, kLastRackInputs = 76, kFirstRackOutputs = 79, kLastRackOutputs = 126;
constexpr uint8_t kLocalInputs = 28, kLocalOutputs = 78, kInternalSources = 27, kInternalOutputs = 77;
constexpr size_t kShortTextLength = 31;
// Limits a name to 31 bytes.
std::string Cut(std::string Text) {
  if (Text.size() > kShortTextLength) Text.resize(kShortTextLength);
  return Text;
}
// The card-slot racks carry this letter in their names.
constexpr char kCardSlotLetter = 'K';
}  // namespace

// A socket without a rack, such as an internal source, counts as connected.
bool SocketRackConnected(int Socket) {
  const int rack = SocketGroupRack(Socket >> 8);
  if (rack < 0 || rack >= kRackCount) return true;
  return RackTable[rack].ConnectState == RackConnect::FullControl;
}

bool StageRackOnPort(int Rack) {
  if (Rack < 0 || Rack >= kRackCount) return false;
  return OnMADIOrCardSlot(RackTable[Rack].EnginePort) && IsStageRackType(RackTable[Rack].RackType);
}

int RackSocketsPerBlock(int Rack) {
  const bool sixteen = Rack >= 0 && Rack < kRackCount && RackTable[Rack].RackType == kWavesRackType;
  return sixteen ? 16 : 8;
}

// Reads slot 1 alone and relies on SetRackShared having written the same option to all slots.
bool RackShared(int Rack) {
  return Rack >= 0 && Rack < kRackCount && (RackTable[Rack].Slots[1][4] & SlotOption::Shared) != 0;
}

void SetRackShared(int Rack, bool Shared) {
  if (Rack < 0 || Rack >= kRackCount) return;
  for (int s = 1; s <= kRackSlots; ++s) {
    uint8_t& options = RackTable[Rack].Slots[s][4];
    options = Shared ? uint8_t(options | SlotOption::Shared) : uint8_t(options & ~SlotOption::Shared);
  }
}

// Settles who controls the stage racks before a load. Racks that are not stage racks, sit on other
// ports or have another channel mode are left as they are.
void PrepareRacksForLoad() {
  SetRackShared(0, false);
  for (int r = 1; r < kRackCount; ++r) {
    tRackRec& rec = RackTable[r];
    if (!StageRackOnPort(r) || rec.ChannelMode != kStageRackChannelMode) continue;
    // An unshared rack is taken under full control even if it was isolated. A shared one is
    // controlled by the main console and only received by the others, and keeps Isolate if it has
    // it.
    if (!RackShared(r))
      rec.ConnectState = RackConnect::FullControl;
    else if (IsMainConsole && rec.ConnectState == RackConnect::ReceiveOnly)
      rec.ConnectState = RackConnect::FullControl;
    else if (!IsMainConsole && rec.ConnectState == RackConnect::FullControl)
      rec.ConnectState = RackConnect::ReceiveOnly;
  }
}

bool SocketOnStageRack(int Socket) {
  const int g = Socket >> 8;
  const tRackRec* r = g >= kLocalInputs && g <= kLastRackOutputs ? RackOfSocket(Socket) : nullptr;
  return r && IsStageRackType(r->RackType);
}

bool IsSocketOnListedRackType(int Socket) {
  const int g = Socket >> 8;
  // Rack 0 is left out, so a local socket answers false whatever its type.
  const int rack = SocketGroupRack(g);
  return g > kInternalSources && rack > 0 && rack < kRackCount && ListedRackType(RackTable[rack].RackType);
}

bool RackRemoteOrOptocore(int Rack) {
  if (Rack < 0 || Rack >= kRackCount) return false;
  const tRackRec& r = RackTable[Rack];
  if (r.RackType == 51 || r.RackType == 79) return DanteTalliesExpected;
  // Only the card slots answer false: a rack on a MADI port gives true as well, despite the name.
  return r.EnginePort != PortID::FirstCardSlot && r.EnginePort != PortID::LastCardSlot;
}

// --- Names ---------------------------------------------------------------------

int SocketDisplayNumber(int Socket) {
  // Numbers a socket among those of its own kind in the rack, counting from 1; 0 means it has no
  // number.
  const int g = Socket >> 8, i = Socket & 0xFF;
  if (g == kLocalInputs || g == kLocalOutputs) return i + 1;
  const bool inputs = g >= kFirstRackInputs && g <= kLastRackInputs;
  const bool outputs = g >= kFirstRackOutputs && g <= kLastRackOutputs;
  if (!inputs && !outputs) return 0;
  const tRackRec& r = *RackOfSocket(Socket);
  const int first = inputs ? 1 : 9;
  const int slot = i / 8 + first;
  if (slot > kRackSlots) return 0;
  const int rt = r.RackType;
  // For these rack types the rack's own type is the kind to count, rather than the type in the
  // socket's slot.
  const int kind = rt == kTransformRackType || rt == 25 || rt == kWavesRackType || rt == 33 ? rt : r.Slots[slot][0];
  int before = 0;
  // With slot types 2, 3 and 2, input index 18 is the third socket of slot 3. One earlier slot has
  // the same type, so the number is 1 + 8 + 2 = 11.
  for (int s = first; s < slot; ++s)
    if (r.Slots[s][0] == kind) ++before;
  return 1 + 8 * before + i % 8;
}

// Slot and Channel count from 1. Console types 14 and 21 split each slot into four analogue and
// four AES sockets.
std::string LocalSocketName(int Group, int Slot, int Channel, int aConsoleType) {
  const bool outputs = Group == kLocalOutputs;
  // Runs on across the slots: slot 2, channel 3 is 11. The branches that use Channel instead start
  // again at 1 in each slot.
  const std::string number = std::to_string((Slot - 1) * 8 + Channel);
  std::string name;
  if (aConsoleType == 14 || aConsoleType == 21) {
    if (outputs)
      name = (Channel <= 4 ? "0:Line " : "0:AES out ") + number;
    else
      name = (Channel <= 4 ? "0:Mic/Lin " : "0:AES in ") + number;
  } else if (aConsoleType == 18 && !outputs) {
    name = Slot <= 2 ? "0:Mic " + number : "0:AES in " + std::to_string(Channel);
  } else if (outputs) {
    name = (Slot == 1 ? "0:Line " : "0:AES out ") + std::to_string(Channel);
  } else {
    name = (Slot == 1 ? "0:Mic " : "0:AES in ") + std::to_string(Channel);
  }
  return Cut(name);
}

// Builds "rack:type number" for rack sockets and fixed names for internal and local ones. Returns
// an empty string for an unknown group or a socket without a type.
std::string SocketName(int Socket) {
  const int g = Socket >> 8, i = Socket & 0xFF;
  if (g == kInternalSources) {
    static const char* const kSources[8] = {"unused",    "unused",   "oscillator",    "white noise",
                                            "pink noise", "talk mic", "11Hz sawtooth", "oscillator 2"};
    return kSources[i % 8];
  }
  if (g == kInternalOutputs) {
    static const char* const kOutputs[8] = {"unused", "unused", "headphone L", "headphone R", "", "", "", ""};
    return kOutputs[i % 8];
  }
  if (g == kLocalInputs || g == kLocalOutputs) return LocalSocketName(g, i / 8 + 1, i % 8 + 1, ConsoleType);
  if (!(g >= kFirstRackInputs && g <= kLastRackInputs) && !(g >= kFirstRackOutputs && g <= kLastRackOutputs)) return "";
  // The group test above keeps the rack within 1 to 48, so no further check is made before
  // indexing.
  const int rack = SocketGroupRack(g);
  const int rt = RackTable[rack].RackType;
  const int t = SocketType(Socket);
  std::string text;
  if (rt == kTransformRackType) {
    text = SocketTypeShortName(kTransformRackType);
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  } else if (rt == kVessikDevice) {
    text = RackTypeName(kVessikDevice);
  } else if (t != 0) {
    text = SocketTypeName(t);
  }
  if (text.empty()) return "";
  const std::string number = std::to_string(SocketDisplayNumber(Socket));
  if (t == kWavesRackType) return Cut(text + " " + number);
  return Cut(std::to_string(rack) + ":" + text + " " + number);
}

// Names the whole block that starts at the socket, for example "1-8", or 16 sockets on a Waves
// rack.
std::string SocketShortName(int Socket) {
  const int g = Socket >> 8;
  const int t = SocketType(Socket);
  const tRackRec* r = RackOfSocket(Socket);
  std::string text;
  if (t == 0) {
    if (g != kInternalSources && g != kInternalOutputs) return "";
    text = SocketTypeName(0);
  } else {
    text = r && r->RackType == kVessikDevice ? RackTypeName(kVessikDevice) : SocketTypeName(t);
  }
  if (g >= kInternalOutputs) {
    // Output groups drop " out" and whatever follows it from the type name.
    const size_t out = text.find(" out");
    if (out != std::string::npos) text.resize(out);
  }
  const int n = SocketDisplayNumber(Socket);
  const int last = n + (r && r->RackType == kWavesRackType ? 15 : 7);
  return Cut(text + " " + std::to_string(n) + "-" + std::to_string(last));
}

std::string RackName(int Rack) {
  if (Rack < 0 || Rack >= kRackCount) return "";
  const tRackRec& r = RackTable[Rack];
  const int t = r.RackType, port = r.EnginePort;
  switch (t) {
    case 14: case 25: case 26: case 28: case 29: case 30: case 33: case 39: return Cut(SocketTypeName(t));
    default: break;
  }
  std::string prefix;
  // Ports show as numbers from 1 within their kind: port 33 is K2, port 128 is 1.1 and port 200 is
  // 2.9. Port 0 shows as "n/c".
  int number = port;
  if (port == PortID::FirstCardSlot || port == PortID::LastCardSlot) {
    prefix = std::string(1, kCardSlotLetter);
    number = port - 31;
  } else if (port >= PortID::FirstOptoLoop1 && port <= PortID::LastOptoLoop1) {
    prefix = "1.";
    number = port - 127;
  } else if (port >= PortID::FirstOptoLoop2 && port <= PortID::LastOptoLoop2) {
    prefix = "2.";
    number = port - 191;
  }
  const bool named = (t >= 41 && t <= 43) || (t >= 45 && t <= 58) || t == 79;
  std::string name = (named ? SocketTypeName(t) + " " : std::string("Rack ")) + prefix;
  name += number == 0 ? "n/c" : std::to_string(number);
  if (t == 9 || t == 32 || t == 38) name += "b";
  if (t == 31 || t == 37) name += "a";
  return Cut(name);
}

namespace {
// The video rack type, the rack types that carry a video card among their
// outputs, and the card type of a video card.
constexpr int kVideoRackType = 26, kVideoOutputRackType = 29, kVideoCardType = 27;
constexpr int kSocketsPerSlot = 8;
}  // namespace

int FindWavesRack() {
  for (int r = 1; r < kRackCount; ++r)
    if (RackTable[r].RackType == kWavesRackType) return r;
  return -1;
}

void SetRackCardTypes(int Rack, int CardType) {
  if (Rack < 0 || Rack >= kRackCount) return;
  for (int s = 1; s <= kRackSlots; ++s) RackTable[Rack].Slots[s][0] = uint8_t(CardType);
}

// Returns the first socket of the first video card among the inputs, or 0 for none. The first
// video rack decides: without such a card there, later racks are not tried.
int FindVideoLinkSocket() {
  for (int rack = 0; rack < kRackCount; ++rack) {
    if (RackTable[rack].RackType != kVideoRackType) continue;
    for (int slot = 1; slot <= 8; ++slot)
      if (RackTable[rack].Slots[slot][0] == kVideoCardType)
        return RackInputSocketGroup(rack) * 256 + (slot - 1) * kSocketsPerSlot;
    return 0;
  }
  return 0;
}

std::vector<int> VideoLinkOutputSockets() {
  std::vector<int> sockets;
  for (int rack = 1; rack < kRackCount; ++rack) {
    const int type = RackTable[rack].RackType;
    if (type != kVideoRackType && type != kVideoOutputRackType) continue;
    for (int slot = 9; slot <= kRackSlots; ++slot)
      if (RackTable[rack].Slots[slot][0] == kVideoCardType) {
        sockets.push_back(RackOutputSocketGroup(rack) * 256 + (slot - 9) * kSocketsPerSlot);
        // One socket per rack, taken from its first video output card.
        break;
      }
  }
  return sockets;
}

namespace {

// Rack types that take no MADI port of their own.
bool NoMADIPortType(int t) {
  return t == 6 || t == 14 || t == 23 || t == 24 || (t >= 28 && t <= 32) || (t >= 35 && t <= 58) || t == 79;
}
bool CardSlotPortType(int t) {
  return (t >= 1 && t <= 7) || t == 11 || t == 25 || t == 26 || t == 33 || (t >= 40 && t <= 47) ||
         (t >= 49 && t <= 58) || t == 79;
}
bool NoOptocorePortType(int t) {
  return t == 1 || t == 3 || t == 7 || t == 11 || t == 14 || t == 28 || (t >= 39 && t <= 58) || t == 79;
}
constexpr int kPluginServerPort = 15;
constexpr int kUSBPort = 20;
constexpr int kFirstCardSlotPort = 32;
constexpr int kOptocoreLoop1Port = 128;
constexpr int kOptocoreLoop2Port = 192;

}  // namespace

// Marks the ports in use and those the rack type may have, then returns the lowest that is offered
// and free, or 0 for none.
int FirstFreeEnginePort(int RackType) {
  const int t = RackType;
  const bool highRate = ConsoleRec.SampleFrequency >= 96000.0f;
  bool used[256] = {};
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    // Racks without a type count too, so the default ports of racks 1 to 4 stay reserved, although
    // RackOnEnginePort would report them empty.
    used[rec.EnginePort] = true;
    const bool oddMADI = rec.EnginePort == 1 || rec.EnginePort == 3 || rec.EnginePort == 5 || rec.EnginePort == 7;
    // At 96 kHz a rack on port 1 takes port 2 as well, flag or not.
    if (oddMADI && (highRate || (rec.Flags & RackFlag::NextMADIPort))) used[rec.EnginePort + 1] = true;
  }
  if (highRate) used[4] = true;
  bool offered[256] = {};
  if (!NoMADIPortType(t))
    for (int p = 1; p <= 8; ++p) offered[p] = true;
  if (t == 28 || (t == 14 && FourierInterface == 1)) offered[kPluginServerPort] = true;
  if (t == 39) offered[kUSBPort] = true;
  if (CardSlotPortType(t)) offered[kFirstCardSlotPort] = offered[kFirstCardSlotPort + 1] = true;
  if (PhotonsEnabled != 0) {
    auto offer = [&offered](int First, int Last, int Step) {
      // Offers the same IDs on both loops: ID 10 is port 138 on loop 1 and port 202 on loop 2.
      for (int loop : {kOptocoreLoop1Port, kOptocoreLoop2Port})
        for (int id = First; id <= Last; id += Step) offered[loop + id] = true;
    };
    if (OptocoreVersion <= 220) {
      for (int p = 48; p <= 51; ++p) offered[p] = offered[p + 32] = true;
    } else if (NoOptocorePortType(t)) {
    } else if (t == 29) {
      offer(0, 9, 1);
    } else if (t == 30) {
      offer(0, 8, 2);
    } else {
      offer(10, 23, 1);
    }
    // Loop 2 alone: a loop-1 port would not exist.
    if (PhotonsEnabled == 2)
      for (int p = kOptocoreLoop1Port; p < kOptocoreLoop2Port; ++p) offered[p] = false;
  }
  for (int p = 1; p < 256; ++p)
    if (offered[p] && !used[p]) return p;
  return 0;
}

uint8_t RackTypeChannelMode(int RackType, int aPortType, bool Adding) {
  const int t = RackType;
  if (t == 0) return 0;
  // 57 is 56 channels with the low bit set, which RackChannelMode masks off.
  if (t == 10) return aPortType == PortType::MADI || aPortType == PortType::CardSlot ? 57 : 64;
  if (t == 13 || t == 20 || t == 23 || t == 24 || (t >= 31 && t <= 33) || (t >= 35 && t <= 38) || t == 45 ||
      t == 47 || t == 51 || t == 53 || t == 56 || t == 57 || t == 79 || t == 14 || t == 28)
    return 64;
  if (t == 25) return 56;
  // Only a newly added rack of type 39 gets 48; otherwise it falls through to the stage rack mode.
  if (t == 39 && Adding) return 48;
  return kStageRackChannelMode;
}

std::string StripNameNumber(const std::string& Name) {
  // A longer name is also cut to 31 bytes. "Mic 12" gives "Mic " with its space, and a name of
  // digits alone gives an empty string.
  size_t n = std::min<size_t>(Name.size(), 31);
  while (n > 0 && Name[n - 1] >= '0' && Name[n - 1] <= '9') --n;
  return Name.substr(0, n);
}
