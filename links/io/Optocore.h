// The Optocore ring as far as the engine receive dispatcher reaches it: the
// device table of both loops (one record per device ID), this console's own
// device IDs, the receive entry of Optocore device messages, and the ring
// coordination's entries for engine chat between consoles (application
// running, polling timeslice, remap confirmation, map requests).
// The message dispatch by type and the ring's coordination grow here.
// GUI thread only.
#pragma once

#include <cstdint>

constexpr int kOptocoreLoops = 2;
constexpr int kOptocoreDevices = 24;
// Device type code of a console's engine on the loop.
constexpr uint8_t kOptocoreConsoleEngine = 65;
// Status flag bits of a device record.
enum : uint8_t {
  ofPresent = 1u << 0,
  ofStatusOK = 1u << 1,
  ofStandby = 1u << 2,
  ofActiveHalf = 1u << 3,
  ofRunning = 1u << 4,  // a console application runs on it
  ofTimeslice = 1u << 5,
};

// One device of a loop (28 bytes stored).
struct tOptocoreDeviceRec {
  uint8_t Loop = 0;
  uint8_t DeviceID = 0;
  uint8_t DeviceType = 0;  // 0 none, 65 a console engine
  uint8_t Signature[8] = {};
  uint16_t SlotDescriptors[8] = {};
  uint8_t Flags = 0;
};

extern tOptocoreDeviceRec OptocoreDevices[kOptocoreLoops][kOptocoreDevices];
// This console's engine ID on each loop; 255 not known.
extern uint8_t OwnOptocoreID[kOptocoreLoops];
// Set while a remap waits for the device's system setup reply.
extern bool OptocoreRemapConfirmationPending;
// Devices per loop whose maps are to be requested (bit n device n).
extern uint32_t OptocoreMapRequestMask[kOptocoreLoops];
// Optocore messages received whole and with a good checksum.
extern int OptocoreMessagesReceived;

// Every record gets its loop and index as ID and no slot descriptors.
void ClearOptocoreTables();
// The record of a device: loop 255 is loop 1's own device, a loop above 1
// is loop 1, IDs 48 to 51 are records 4 to 7, other IDs above 23 the own
// device; null while that ID is not known.
tOptocoreDeviceRec* OptocoreDevice(int Loop, int ID);
inline bool IsOptocoreLoop2(int PortID) { return PortID >= 192; }
inline int OptocoreDeviceID(int PortID) { return PortID < 192 ? PortID - 128 : PortID - 192; }
// The engine port is that of another console's engine in the device table
// (a console engine present on its loop).
bool OptocoreKnownConsole(int PortID);

// A device message from an engine port, straight or wrapped in engine chat.
// Length is the bytes available; the message says its own length.
void Optocore_ReceiveMessage(int PortID, const uint8_t* Message, int Length, bool ViaChat);

// ---- Ring coordination ----
void ReceiveApplicationRunning(int Loop, int Device, int State);
void ReceivePollingTimeslice(int Loop, int Device, bool Acknowledged);
// Marks devices for a map request (255, 255: every device of both loops).
void Optocore_SetRequestMask(int Loop, int Device);
