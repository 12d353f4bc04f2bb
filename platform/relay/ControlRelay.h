// The command relay's exported interface: the C functions of
// libControlRelay.so, as the library defines them and the console's binding
// (RelayBinding.h) looks them up. The relay keeps the bridge-command table
// and the external device connections and carries commands, OSC and MIDI
// to and from the devices.
//
// Conventions of every call: an ID is 5 bytes in the order Parameter,
// Module, Band, Channel, ChannelType (for a registry command: sub-ID low,
// sub-ID high, 0, command ID low, command ID high); groups are 16 bit;
// texts are NUL-terminated and cut at 255 characters. The library is called
// from the console's GUI thread only; it starts no thread of its own.
#pragma once

#include <cstdint>

extern "C" {

// The library's four-number version; the console uses the fourth (build).
void ControlRelayVersion(uint16_t* Major, uint16_t* Minor, uint16_t* Release, uint16_t* Build);

// The command list: its count, with the head text (whose last characters
// are the build that saved it) copied into Head (HeadSize bytes with the
// NUL). -1 when the library has no list (its folder cannot be used).
int32_t ControlRelayList(char* Head, int32_t HeadSize);

// The bridge-command table. Create makes (or renews) a command, disabled
// and without outside forms when new; Store adds or replaces its outside
// form of ProtocolType (creating the command when there is none) and
// enables it. "*" in a template stands for the channel or object number;
// an empty receive template means the send template.
void CreateBridgeCommand(const uint8_t* ID, uint16_t Group, uint8_t DataType, float Min, float Max, const char* Name,
                         uint8_t Special, const float* Seed, int32_t SeedCount);
void StoreBridgeCommand(const uint8_t* ID, uint16_t Group, uint16_t FirstChannel, uint16_t ChannelCount,
                        uint8_t DataType, float Min, float Max, uint16_t Flags, uint8_t ProtocolType,
                        const char* SendTemplate, const char* ReceiveTemplate);
void EnableBridgeCommand(const uint8_t* ID, uint16_t Group, int32_t On);
int32_t BridgeCommandEnabled(const uint8_t* ID, uint16_t Group);
void DisableAllBridgeCommands();
// Writes the table with Build at the end of its head text, and the device
// connections as they stand; 0 on success. Both are read again when the
// library loads.
int32_t SaveBridgeCommands(uint16_t Build);
// Loads a ".dosc" command set (README); non-zero on success. A set with one
// malformed line changes nothing.
int32_t ImportBridgeCommands(const char* Path);

// A console change, sent to every enabled device whose outside form covers
// it. Flag 1: not back to the device that sent this command last.
void WriteCommandFromConsole(const uint8_t* ID, uint16_t Group, int32_t Index, uint8_t Flag, const char* Text,
                             float Value);
// A message the console built: the command's OSC address with "*" = X, then
// the type tags (without the comma) and the data block as given (4-byte
// aligned, integers big-endian).
void WriteOSCCommandFromConsole(const uint8_t* ID, uint16_t Group, int32_t X, const char* Tags, int32_t TagsLength,
                                const uint8_t* Data, int32_t DataLength);
// The next received command: fills ID (zero when none), group, index, the
// value's 32 bits (a real for real and controller commands, else an
// integer) and the text (256 bytes). Gives the bridge command's record
// (byte 7 its data type), valid until the next call, or null when none.
const uint8_t* ReadCommandToConsole(uint8_t* ID, uint16_t* Group, int32_t* Index, uint32_t* Value, char* Text);

// The device connections (ConnectionRec.h gives the list and its records).
struct tRelayConnectionList* OSCConnectionsList();
uint8_t* AddConnection(struct tRelayConnectionList* List);
void DeleteConnection(struct tRelayConnectionList* List, int32_t N);
// Settings points at two bytes: external control on, HUI active sensing.
// The library keeps the address and reads it on every later call.
void OpenConnections(const uint8_t* Settings);
void CloseConnections(const uint8_t* Settings);
void ServiceOSCBundles(const uint8_t* Settings);

// MIDI to and from the surface's ports. Out: the next message's port and
// bytes (at most Max); 0 (and port 0) when none.
int32_t ReadControlRelayMIDIout(int32_t* Port, uint8_t* Bytes, int32_t Max);
void WriteControlRelayMIDIin(int32_t Port, const uint8_t* Bytes, int32_t Count);

// Address of a command for N, or the command an address stands for.
// Non-zero when found.
int32_t ConvertCommandToOSC(const uint8_t* ID, uint16_t Group, int32_t N, char* Address, int32_t AddressSize);
int32_t ConvertOSCtoCommand(const char* Address, uint8_t* ID, uint16_t* Group, int32_t* N);
// One OSC message: address and tags (each 256 bytes, tags without the
// comma) and the raw argument bytes (Arguments holds Length bytes at
// least). Non-zero for a well-formed message.
int32_t ParseOSC(const uint8_t* Packet, int32_t Length, char* Address, char* Tags, uint8_t* Arguments,
                 int32_t* ArgumentsLength);
// Called for every OSC packet sent or received: kind 0, the peer's name.
typedef void (*tNotifyOSCCommand)(int32_t Kind, const char* Peer, const uint8_t* Data, int32_t Count, int32_t Outgoing);
void SetNotifyOSCCommand(tNotifyOSCCommand Notify);
// The library's own log lines (dropped datagrams, sockets that fail).
typedef void (*tRelayLog)(const char* Line);
void SetRelayLog(tRelayLog Log);
// Hexadecimal text to MIDI bytes: "*" stands for Channel, "v" for Value (a
// whole byte alone, a nibble within a pair). Gives the byte count.
int32_t HexToMIDI(const char* Text, int32_t Channel, int32_t Value, uint8_t* Bytes, int32_t Max);
}
