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
#include <string>
#include <vector>

#include "core/model/RackTypes.h"
#include "core/model/IODevices.h"

class tKXStream;

constexpr int kRackCount = 50;
constexpr int kRackSlots = 16;
constexpr int kRackRecBytes = 210;
constexpr int kRackTableBytes = kRackCount * kRackRecBytes;

// Bits of tRackRec::Flags.
namespace RackFlag {
constexpr uint8_t Present = 0x01;
constexpr uint8_t Answers = 0x02;
constexpr uint8_t KeepLowRate = 0x10;  // leave HighRate clear at load
constexpr uint8_t NextMADIPort = 0x20;
constexpr uint8_t DefaultMADI = 0x40;  // one of the four default MADI racks
constexpr uint8_t HighRate = 0x80;     // set at load for high-rate sessions
}  // namespace RackFlag

// Option flags of a slot entry (its byte 4).
namespace SlotOption {
// The rack is shared with another console: set or cleared in all sixteen
// entries together; slot 1's mark stands for the rack.
constexpr uint8_t Shared = 0x01;
constexpr uint8_t SettingsChanged = 0x40;  // analog settings to pass round the Optocore ring
}  // namespace SlotOption

// How this console uses a rack shared with other consoles.
namespace RackConnect {
constexpr uint8_t Isolate = 0;
constexpr uint8_t ReceiveOnly = 1;
constexpr uint8_t FullControl = 2;
}  // namespace RackConnect

// The plug-in server rack: the console's 16-socket device type, whose
// socket group blocks hold sixteen sockets, and its socket count.
constexpr int kWavesRackType = 28;
// Cards whose racks carry processors: a Waves card and a mixer card (the
// automatic mic mixer).
constexpr int kWavesCardRackType = 45;
constexpr int kAMMCardRackType = 53;
constexpr int kWavesRackSize = 64;
// The channel mode byte of a stage rack: 56 sockets, bit 0 the flag.
constexpr uint8_t kStageRackChannelMode = 57;

struct tRackRec {
  uint8_t RackType = 0;      // 0 = no rack
  uint8_t EnginePort = 0;    // 0 = not connected
  uint8_t ChannelMode = 0;   // channel count; bit 0 is a flag
  uint8_t ConnectState = 0;  // RackConnect
  uint8_t Flags = 0;         // RackFlag
  uint8_t ScratchIndex = 0;  // own index while an Optocore rack list is built
  uint8_t NetworkID = 0;     // of a networked interface box
  uint8_t CopyToRack = 0;    // whose outputs copy this rack's inputs; 0 none
  // Slot entries 1 to 16 (entry 0 unused): card type, three settings bytes,
  // option flags, and the Optocore feed byte.
  uint8_t Slots[kRackSlots + 1][6] = {};
  tIODeviceData DeviceData;
  // The first fibre channel of each slot's card on the Optocore loop;
  // 0xFFFF not mapped.
  uint16_t FibreChannelStarts[kRackSlots] = {};
  // The first channel of each input slot (1 to 8) and output slot (9 to 16)
  // among the channels the loop carries for the rack.
  uint16_t InputChannelPositions[8] = {};
  uint16_t OutputChannelPositions[8] = {};
  uint8_t PortType = 0;
  uint8_t PortNumber = 0;
};

extern tRackRec RackTable[kRackCount];
// The console ini option "DanteTalliesExpected": the Dante card racks
// report the gains sent to them, and their cards are asked for tallies.
extern bool DanteTalliesExpected;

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

// The lowest engine port a new rack of the type may take, 0 when none is
// free: MADI ports 1 to 8, the plug-in server port 15, USB 20, the card
// slots 32 and 33 and the Optocore devices, as the type allows, less the
// ports racks 1 to 49 hold (an odd MADI port's rack also holds the next one
// at 96 kHz and above or when it is marked so; at those rates port 4 is
// never offered).
int FirstFreeEnginePort(int RackType);
// The channel mode a rack of the type gets on a port of PortType when it is
// added (Adding) or retyped.
uint8_t RackTypeChannelMode(int RackType, int PortType, bool Adding);
// A socket name without the run of figures at its end: what is left of a
// default name followed by its number.
std::string StripNameNumber(const std::string& Name);

// Sockets per block of a rack's socket group list entries: 16 on the
// console's 16-socket device type, else 8.
int RackSocketsPerBlock(int Rack);

// The rack's shared mark (slot 1's stands for the rack); setting it marks
// all sixteen slot entries.
bool RackShared(int Rack);
void SetRackShared(int Rack, bool Shared);
// Before a console section is read: rack 0 is not shared, and each stage
// rack with the stage channel mode on a MADI or card-slot port takes the
// connect state its shared mark asks for: full control when not shared;
// when shared, receive only becomes full control on the main console and
// full control becomes receive only on any other (IsMainConsole). Changes
// only the table; nothing is sent.
void PrepareRacksForLoad();

// The rack's inputs can be copied to another rack's outputs: a rack of the
// copyable types on a MADI or card-slot port.
bool RackCopyable(int Rack);

inline int RackInputSocketGroup(int Rack) { return Rack + 28; }
inline int RackOutputSocketGroup(int Rack) { return Rack + 78; }
// The rack of a socket group, -1 for the internal groups.
int SocketGroupRack(int Group);
// The type of rack r; 0 for no rack and for numbers outside the table.
int RackDeviceType(int Rack);
// Socket count of a rack's groups.
int RackChannelMode(int Rack);
// The socket type code of a socket number (group × 256 + index).
int SocketType(int Socket);
constexpr int kVideoSocketType = 27;
// The lowest gain of a socket (dB); true when the socket's gain is adjustable
// within a range of its own.
bool SocketGainRange(int Socket, float& MinimumGain);
// The socket has the socket controller of this parameter.
bool SocketHasParameter(int Socket, int Parameter);
// The parameter is in the set of socket controllers of a socket type,
// whatever rack the socket sits on.
bool SocketTypeHasParameter(int SocketType, int Parameter);
// The console may follow the socket's rack (the rack answers, or the
// console runs without engine) and does not isolate it.
bool SocketRackEnabled(int Socket);

// The console may send to the socket's rack: it has it under full control
// (groups without a rack always).
bool SocketRackConnected(int Socket);
// A stage rack (types 1 to 7 and 11) on a MADI or card-slot port.
bool StageRackOnPort(int Rack);
// The socket sits on a stage rack.
bool SocketOnStageRack(int Socket);
// The socket's rack keeps its own settings: the console only marks a change
// in the slot entry's option flags instead of sending it.
bool IsSocketOnListedRackType(int Socket);
// The rack reports the gain it was sent back to the console.
bool RackRemoteOrOptocore(int Rack);

// ---- Names (at most 31 characters) ----
// The number the operator sees on a socket: counted per card kind, so the
// second mic card of a rack numbers its channels from 9.
int SocketDisplayNumber(int Socket);
std::string LocalSocketName(int Group, int Slot, int Channel, int aConsoleType);
std::string SocketName(int Socket);
// The name of the block of sockets from Socket: "Mic 1-8".
std::string SocketShortName(int Socket);
std::string RackName(int Rack);

// The rack and channel of an Optocore fibre channel, on input slots or
// output slots; Rack -1 when no slot holds it.
void FindOptocoreInputRack(int Loop, int FibreChannel, int& Rack, int& Channel);
void FindOptocoreOutputRack(int Loop, int FibreChannel, int& Rack, int& Channel);

// A device report goes into the rack record, its slot words sorted to the
// slots the cards sit in (the voltages after it go to the rack voltages).
void ApplyRackDeviceData(int Rack, const tIODeviceData& DeviceData);
// The card in a slot (1 to 16) as the device reports it.
int RackSlotCardType(int Rack, int Slot);
// The video link's sockets: the first input socket of the first video card
// (slots 1 to 8) on the first rack of the video rack type, 0 for none; and
// for every rack 1 to 49 of a video-capable type, the first socket of its
// first output slot (9 to 16) that holds a video card.
int FindVideoLinkSocket();
// The first rack 1 to 49 of the plug-in server type, -1 for none.
int FindWavesRack();
// Puts one card type into all sixteen slot entries of a rack.
void SetRackCardTypes(int Rack, int CardType);
std::vector<int> VideoLinkOutputSockets();

// The stored record (210 bytes, little-endian) and back.
void PackRackRec(const tRackRec& Rec, uint8_t* Bytes);
tRackRec UnpackRackRec(const uint8_t* Bytes);

// The session file section: object ID, then the table as one block.
void StoreRackTable(tKXStream& S);
// Reads and converts the stored table of a session of file version
// FileVersion; the table changes only when the section was read whole
// (else EInOutError and the table stays as it was).
void LoadRackTable(tKXStream& S, bool HighRate, int FileVersion);
// Renews a table read in the layout of an older program (Table holds the
// stored bytes, zero-filled to the full size) into the rack records.
void ConvertRackTable(uint8_t* Table, bool HighRate, int FileVersion);
