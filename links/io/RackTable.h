// The rack table: which rack sits on which engine port, what kind of rack
// it is, which card sits in each of its sixteen slots and how this console
// shares it. Rack 0 is the local IO, racks 1 to 48 the audio ports, rack 49
// is in the table but owns no socket groups. Racks own socket groups
// 28 + r (inputs) and 78 + r (outputs); groups 27 and 77 hold the internal
// sources and outputs. What the receive dispatcher reads of it lives here;
// storing, converting, naming and the socket properties grow here.
// GUI thread only.
#pragma once

#include <cstdint>

constexpr int kRackCount = 50;
constexpr int kRackSlots = 16;
constexpr int kIODeviceDataBytes = 40;

// Rack flags.
enum : uint8_t {
  rfPresent = 1u << 0,
  rfAnswers = 1u << 1,
  rfDualMADI = 1u << 5,  // the device also occupies the next MADI port
};
// Connect states of a shared rack.
enum : uint8_t { csIsolate = 0, csReceiveOnly = 1, csFullControl = 2 };

// One rack record (210 bytes stored).
struct tRackRec {
  uint8_t RackType = 0;
  uint8_t PortID = 0;
  uint8_t ChannelMode = 0;
  uint8_t ConnectState = 0;
  uint8_t Flags = 0;
  uint8_t ScratchIndex = 0;
  uint8_t NetworkID = 0;
  uint8_t CopyToRack = 0;
  // Entries 1 to 16 (entry 0 unused): card type, settings, option flags,
  // Optocore feed.
  uint8_t Slots[kRackSlots + 1][6] = {};
  uint8_t DeviceData[kIODeviceDataBytes] = {};
  uint16_t FibreChannelStarts[kRackSlots] = {};
  uint16_t InputChannelPositions[8] = {};
  uint16_t OutputChannelPositions[8] = {};
  uint8_t PortType = 0;
  uint8_t PortNumber = 0;
};

extern tRackRec RackTable[kRackCount];

// Rack 0 on the local IO port, racks 1 to 4 on the MADI ports 1, 3, 5, 7,
// no fibre channels mapped.
void ClearRackTable();

// The first rack 1 to 49 on the port (or on the port before it, for a
// dual-port MADI device); -1 when none.
int RackOnEnginePort(int PortID);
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

// A device report (the 40-byte device data) goes into the rack record.
void ApplyRackDeviceData(int Rack, const uint8_t* DeviceData);
// The card in a slot (1 to 16) as the device reports it.
int RackSlotCardType(int Rack, int Slot);
