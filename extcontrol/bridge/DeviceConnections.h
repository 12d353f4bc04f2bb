// The external devices as the console keeps them: connection records in the
// relay's list (platform/relay/ConnectionRec.h), read and written in place,
// and the rules that keep the set of enabled devices consistent (one of a
// kind unless several OSC or HUI devices are allowed). These are the
// routines the External Control panel and the KLANG and Meyer services
// call; every one does nothing (or answers none) without the relay.
// GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/relay/ConnectionRec.h"

// Protocol names by ProtocolType: "OSC", "MIDI", "Ross", "HUI".
std::string ProtocolName(uint8_t ProtocolType);

// The relay's list; null without the relay.
tRelayConnectionList* ConnectionsList();
int ConnectionCount();
// Record n, or none when n is outside 0 to count - 1.
std::optional<tConnectionRec> GetConnection(int n);
// Writes record n back (names and ports cut to their fields) and marks the
// table changed, so that shut-down saves the devices; false when there is
// no record n. The summary fields are not touched: enabling and
// disabling go through EnableConnection.
bool PutConnection(int n, const tConnectionRec& rec);
// The last record whose ProtocolType is the value and whose Flags has the
// bit (0 to 7); -1 when none.
int FindConnection(uint8_t ProtocolType, int Bit);
// The last OSC connection with the KLANG bit; -1 when none.
inline int KlangConnection() { return FindConnection(ptOSC, 4); }
// The list's summary fields (tablet byte, enable word, Ross flags) from
// the records as they stand: after the relay read its saved devices.
void RecomputeConnectionSummary();
// Removes record n (closing and reopening the relay's connections while
// external control is on); the summary fields follow.
void DeleteDevice(int n);

// Sets or clears the enable bit and keeps the list's summary fields. On:
// every other enabled connection of the same kind (same protocol type, bit
// 1 and bits 3-4) is disabled, except OSC and HUI ones while
// "AllowMultipleOSC" is on. Enabling an invalid connection leaves it
// disabled, shows "Device Connection ..." and gives false. While external
// control is on the relay's connections are closed around the change.
bool EnableConnection(int n, bool On);

// Appends a device of the kind (protocol type and flags, from the panel's
// buttons) with the kind's defaults; the first device of its kind loads
// its command set from the program folder when the file is there. Gives the
// new record's index, -1 without the relay.
int AddDevice(uint8_t ProtocolType, uint8_t Flags);
// The command set file of a kind.
std::string CommandSetFile(uint8_t ProtocolType, uint8_t Flags);
// The console's own IPv4 text up to and including its second dot (empty
// when it has none).
std::string OwnAddressPrefix();

// MIDI and HUI connections are always valid; OSC and Ross ones need a valid
// address and a send port, OSC ones a receive port too.
bool ValidConnection(int n);
// The port is one of the list's own two, or a send or receive port of any
// connection other than n.
bool DuplicatedPort(int32_t Port, int n);
// Only digits and dots, four parts of 0 to 255 (an empty text passes the
// character test but has no parts).
bool ValidIPText(const std::string& Text);

// Port edits of the panel: the text is a number and no other connection
// uses it, else the message is shown and the stored port stays. True when
// stored.
bool SetConnectionSendPort(int n, const std::string& Text);
bool SetConnectionReceivePort(int n, const std::string& Text);

// The bundles bit (7) of an other-OSC connection that is neither KLANG nor
// enabled; false, and nothing changed, for any other connection.
bool SetConnectionBundles(int n, bool On);

// Sends the connection's ports to every KLANG card (card type 36) in the
// two card slots and asks each for its data.
void UpdateKCIKlangPorts(int n);
// A card came on line in the slot: a KLANG card gets the KLANG
// connection's ports, while the bridge is available.
void SendKlangPortsToSlot(int slot);

// Fills the model's hook through which a KLANG card coming on line gets
// its ports; called where the program starts.
void InstallDeviceConnections();
