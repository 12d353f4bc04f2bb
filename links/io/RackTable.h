// The rack table: one record per rack of the session, rack 0 the local IO,
// racks 1 to 48 the audio ports, rack 49 without socket groups. So far the
// fields that the card slots read and write. GUI thread only.
#pragma once

#include <cstdint>

#include "links/io/IODevices.h"

constexpr int kRackCount = 50;

// Bits of tRackRec::Flags.
namespace RackFlag {
constexpr uint8_t Present = 0x01;
constexpr uint8_t Answers = 0x02;
constexpr uint8_t NextMADIPort = 0x20;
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
  tIODeviceData DeviceData;
  uint8_t PortType = 0;
  uint8_t PortNumber = 0;
};

extern tRackRec RackTable[kRackCount];

// Empties every record.
void ClearRackTable();
// The first rack 1 to 49 on the engine port (or, for port type 2, the one
// on the port before that also occupies the next MADI port); -1 when none.
int RackOnEnginePort(int portID);
// The partner half of a paired rack type (8/9, 31/32, 37/38, 51/79) on the
// port; with port 0 the partner on the first port where only it is set up.
// -1 when none.
int FindRackByTypeAndPort(int rackType, int port);
