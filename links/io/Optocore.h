// The Optocore ring's device messages: their format, lengths and names, the
// checksum, sending through the engine, the receive check and dispatch, the
// log line, and the device table of both loops with this console's own
// device IDs. The coordination between consoles is OptocoreRing, the
// channel maps OptocoreMaps. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

constexpr int kOptocoreLoops = 2;
constexpr int kOptocoreDevices = 24;
// Engines of the current system are devices 0 to 9, racks 10 to 23; the
// older system (version 220) has engines 0 to 3 and racks 48 to 51.
constexpr int kOptocoreEngines = 10;
constexpr int kOptocoreOldVersion = 220;
// The longest message the devices take (bytes before the checksum).
constexpr int kOptocoreMaxLength = 224;
// Device type code of a console's engine on the loop, and of a rack of the
// older system.
constexpr uint8_t kOptocoreConsoleEngine = 65;
constexpr uint8_t kOptocoreOldRack = 48;

// Message types.
namespace optotype {
constexpr uint8_t DeviceID = 0;
constexpr uint8_t ClockSource = 1;
constexpr uint8_t DeviceMode = 2;
constexpr uint8_t ActiveStandby = 3;
constexpr uint8_t AnalogSettings = 16;
constexpr uint8_t AnalogGain = 17;
constexpr uint8_t AnalogPhantom = 18;
constexpr uint8_t OutputMap = 32;
constexpr uint8_t OutputMap2 = 33;
constexpr uint8_t InputDistribution = 36;
constexpr uint8_t SystemSet = 96;
constexpr uint8_t InputMap = 100;
constexpr uint8_t RequestDeviceID = 128;
constexpr uint8_t RequestClockSource = 129;
constexpr uint8_t RequestDeviceMode = 130;
constexpr uint8_t RequestPortSettings = 133;
constexpr uint8_t RequestAnalogSettings = 144;
constexpr uint8_t RequestOutputMap = 160;
constexpr uint8_t RequestOutputMap2 = 161;
constexpr uint8_t RequestInputDistribution = 164;
constexpr uint8_t ReadOutputMapBack = 192;
constexpr uint8_t RequestSystemSet = 224;
constexpr uint8_t RequestInputMap = 228;
constexpr uint8_t RequestSignature = 240;
constexpr uint8_t RequestStatus = 241;
constexpr uint8_t RequestOldStatus = 242;
}  // namespace optotype

// Status flag bits of a device record.
enum : uint8_t {
  ofPresent = 1u << 0,
  ofStatusOK = 1u << 1,
  ofStandby = 1u << 2,
  ofActiveHalf = 1u << 3,
  ofRunning = 1u << 4,  // a console application runs on it
  ofTimeslice = 1u << 5,
};

// One device of a loop (28 bytes stored). Signature holds record offsets
// 3 to 10; its 16-bit fields (offsets 3, 5 and 9) are kept as received,
// high byte first.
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
// What the loop last said of itself: byte 0 the speed (0 1 Gb, 1 2 Gb),
// byte 1 the sample rate code.
extern uint8_t OptocoreLoopInfo[kOptocoreLoops][16];
// This console's setup of each loop, sent as a system setup: byte 0 the
// speed, 1 the sample rate code, 2 and 3 the redundant engine pairs, 5 set
// once the loop is initialised, 8 the capacity in 8-channel blocks, 15 a
// copy of byte 0.
extern uint8_t OptocoreLoopSetup[kOptocoreLoops][16];
// Bit n set while device n of the loop needs a remap.
extern uint32_t OptocoreRemapPending[kOptocoreLoops];
// Set while an input slot's engine ID changed since the last remap: this
// console's optical inputs wait for "Remap Inputs".
extern bool OptocoreInputRemapPending;
// The polling switch, turned on once the tables are cleared at start-up.
extern bool OptocorePolling;
// Message lines need both this and the Optocore events category.
extern bool OptocoreMessageLogging;
// Optocore messages received whole, with a good checksum and length.
extern int OptocoreMessagesReceived;

// Every record gets its loop and index as ID and no slot descriptors; the
// loop setups their defaults.
void ClearOptocoreTables();
// Hands the ring's own engine IDs to the model (its rack table reads them
// when a session is loaded, the video link when it places its video on the
// loop), and the ring to the engine link, which holds the own devices while
// the engine restarts. Called where the main form starts.
void InstallOptocoreLink();

// ---- Message table ----
// The length L of a message the console sends, of a reply that must be
// received, and the 7-character log name; -1 and "" for unknown types.
int OptocoreMessageLength(int Type);
int OptocoreReplyLength(int Type);
std::string OptocoreMessageName(int Type);

// ---- Sending ----
// Sends one message (L in byte 0): the checksum is stored at byte L. A
// message longer than the devices take is refused and logged.
void Optocore_SendMessage(uint8_t* Message);
// Stores the checksum at byte L (a message passed on whole, as chat).
void OptocoreSetChecksum(uint8_t* Message);
// A request: L = 4.
void Optocore_SendShort(int Type, int Loop, int Device);
// A device mode value to a device (255: the own device of the loop).
void Optocore_SendToLoops(int Loop, int Device, int Value);
void Optocore_BroadcastIdentity(int Value);
// "Opt <direction> ..." to the main window's log display.
std::string OptocoreMessageLine(const std::string& Direction, const uint8_t* Message);
void LogOptocoreMessage(const std::string& Direction, const uint8_t* Message);

// ---- Receiving ----
// A device message from an engine port, straight or wrapped in engine chat.
// Length is the bytes available; the message says its own length.
void Optocore_ReceiveMessage(int PortID, const uint8_t* Message, int Length, bool ViaChat);

// ---- Device table ----
// The record of a device: loop 255 is loop 1's own device, a loop above 1
// is loop 1, IDs 48 to 51 are records 4 to 7, other IDs above 23 the own
// device; null while that ID is not known.
tOptocoreDeviceRec* OptocoreDevice(int Loop, int ID);
// The record of the rack's Optocore port; null for other ports.
tOptocoreDeviceRec* RackOptocoreDevice(int Rack);
// The engine port ID of a device.
int OptocoreDeviceIndex(int Loop, int ID);
inline bool IsOptocorePort(int PortID) { return PortID >= 128 && PortID <= 241; }
inline bool IsOptocoreLoop2(int PortID) { return PortID >= 192; }
inline int OptocoreDeviceID(int PortID) { return PortID < 192 ? PortID - 128 : PortID - 192; }
int RackOnOptocoreDevice(int Loop, int ID);
// The rack's device needs its maps sent again: its bit in the remap-pending
// mask of its loop (current version only; other ports are ignored).
void MarkOptocoreRackUsed(int Rack);
// The engine port is that of another console's engine in the device table
// (a console engine present on its loop).
bool OptocoreKnownConsole(int PortID);
inline bool OptocoreDeviceOnline(uint8_t Flags) { return (Flags & (ofPresent | ofStandby)) == ofPresent; }
// At least one device present and every present device OK.
bool OptocoreLoopAllOK(int Loop);
// Bit n for each device n present but not OK.
uint32_t OptocoreLoopMask(int Loop);
bool OptocoreDeviceSelected(int Loop, int ID);
bool OptocoreIsPartner(int Loop, int ID);
// Dual-loop mode: the loop-1 and loop-2 records of the ID name one unit.
bool OptocoreMirrorMatches(int ID);
int OwnOptocoreDevice(int Loop);
// The own ID is selected and its partner (own ID xor 1) is a console
// engine on line.
bool OptocoreMirrorPresent(int Loop);
// Which half of an engine pair the record's state makes active: false when
// it is not on line, true when its partner is not; otherwise an even ID
// while the partner is not the active half, an odd one while it is and its
// partner is not.
bool OptocorePairDecision(const tOptocoreDeviceRec& Rec);
// No device with an ID below this console's runs a console application:
// this console is the lowest running console.
bool OptocoreNoTimeslice();
bool OptocoreLoopSingleConsole(int Loop);
// The socket type codes of a rack's card in slot index 0 to 7 as its
// device reports it: the high byte the upper half, the low byte the lower.
uint16_t OptocoreSlotCardKind(int Rack, int SlotIndex);
// The device's Optocore version word.
int OptocoreDeviceVersion(const tOptocoreDeviceRec& Rec);
std::string OptocoreLoopSpeedName(int Loop);
std::string OptocoreSampleRateName(int Loop);
std::string OptocoreDeviceTypeName(int Type);
// The loops in use: "PhotonsEnabled" 1 loop 1, 2 loop 2, 3 both.
bool OptocoreLoopUsed(int Loop);
bool OptocoreDualLoop();
