// The rack table: which rack sits on which engine port, what kind of rack
// it is, which card sits in each of its sixteen slots and how this console
// shares it. Rack 0 is the local IO, racks 1 to 48 the audio ports, rack 49
// is in the table but owns no socket groups. Racks own socket groups
// 28 + r (inputs) and 78 + r (outputs); groups 27 and 77 hold the internal
// sources and outputs. So far what the card slots and the receive
// dispatcher read and write; storing, converting, naming and the socket
// properties grow here. GUI thread only.
#pragma once

#include <cstdint>

#include "links/io/IODevices.h"

constexpr int kRackCount = 50;
constexpr int kRackSlots = 16;
constexpr int kIODeviceDataBytes = 40;

// Bits of tRackRec::Flags.
namespace RackFlag {
constexpr uint8_t Present = 0x01;
constexpr uint8_t Answers = 0x02;
constexpr uint8_t NextMADIPort = 0x20;
constexpr uint8_t DefaultMADI = 0x40;  // one of the four default MADI racks
}  // namespace RackFlag

// How this console uses a rack shared with other consoles.
namespace RackConnect {
constexpr uint8_t Isolate = 0;
constexpr uint8_t ReceiveOnly = 1;
constexpr uint8_t FullControl = 2;
}  // namespace RackConnect

struct tRackRec {
  uint8_t RackType = 0;      // 0 = no rack
  uint8_t EnginePort = 0;    // 0 = not connected
  uint8_t ChannelMode = 0;   // channel count; bit 0 is a flag
  uint8_t ConnectState = 0;  // RackConnect
  uint8_t Flags = 0;         // RackFlag
  // Slot entries 1 to 16 (entry 0 unused): card type, three settings bytes,
  // option flags, and the Optocore feed byte.
  uint8_t Slots[kRackSlots + 1][6] = {};
  tIODeviceData DeviceData;
  // The first fibre channel of each slot's card on the Optocore loop;
  // 0xFFFF not mapped.
  uint16_t FibreChannelStarts[kRackSlots] = {};
  uint8_t PortType = 0;
  uint8_t PortNumber = 0;
};

extern tRackRec RackTable[kRackCount];

// Empties every record, then: rack 0 on the local IO port under full
// control, racks 1 to 4 the default MADI racks on ports 1, 3, 5, 7, and no
// fibre channels mapped.
void ClearRackTable();
// The first rack 1 to 49 on the engine port (or, for port type 2, the one
// on the port before that also occupies the next MADI port); -1 when none.
int RackOnEnginePort(int portID);
// The partner half of a paired rack type (8/9, 31/32, 37/38, 51/79) on the
// port; with port 0 the partner on the first port where only it is set up.
// -1 when none.
int FindRackByTypeAndPort(int rackType, int port);

inline int RackInputSocketGroup(int Rack) { return Rack + 28; }
inline int RackOutputSocketGroup(int Rack) { return Rack + 78; }
// The rack of a socket group, -1 for the internal groups.
int SocketGroupRack(int Group);
// Socket count of a rack's groups.
int RackChannelMode(int Rack);
// The socket type code of a socket number (group × 256 + index).
int SocketType(int Socket);
constexpr int kVideoSocketType = 27;
// The console may follow the socket's rack (the rack answers, or the
// console runs without engine) and does not isolate it.
bool SocketRackEnabled(int Socket);

// The rack and channel of an Optocore fibre channel, on input slots or
// output slots; Rack -1 when no slot holds it.
void FindOptocoreInputRack(int Loop, int FibreChannel, int& Rack, int& Channel);
void FindOptocoreOutputRack(int Loop, int FibreChannel, int& Rack, int& Channel);

// The 40-byte device report as it travels (little-endian), and back.
tIODeviceData DecodeIODeviceData(const uint8_t* Bytes);
// A device report goes into the rack record, its slot words sorted to the
// slots the cards sit in (the voltages after it go to the rack voltages).
void ApplyRackDeviceData(int Rack, const tIODeviceData& DeviceData);
// The card in a slot (1 to 16) as the device reports it.
int RackSlotCardType(int Rack, int Slot);
