// The console's side of the command relay: checking the relay's saved
// bridge-command table against this program's build at start-up, and
// opening and closing the device connections with the external-control
// settings. The relay is used only while ControlRelayPresent holds
// (platform/relay/RelayBinding.h). GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct tResponseSeed;

// The program build recorded as the version of the bridge's data, which
// the soft-command protocol list reads back. 0 until InitialiseControlRelay.
extern uint16_t BridgeDataVersion;

// Start-up's check of the relay (called twice: before the console is built
// with PreConsole set, and after it, only when the first call left a
// rebuild pending). Marks every KLANG OSC connection for bundles, records
// the build, sets InitRequired (the main form's) when the table needs a
// rebuild and, when none is pending and external control is on, opens the
// connections. True when no rebuild is pending; false also when the relay
// has no list. Only a call with PreConsole clear builds a table that is
// due, and clears InitRequired: the table is made from the console model.
bool InitialiseControlRelay(bool PreConsole, bool& InitRequired);

// The table was changed since it was built or loaded (a device edited, a
// command set loaded): shut-down saves it then. Cleared by the build.
extern bool BridgeTableChanged;

// One command of the bridge table as the console gives it to the relay:
// ID in the relay's byte order (Parameter, Module, Band, Channel 0,
// ChannelType; for a registry command sub-ID low and high, 0, command ID
// low and high), group (channel type or macro group), data type, range,
// name, the special byte and the response seed (controllers only).
struct tBridgeCommandEntry {
  std::array<uint8_t, 5> ID{};
  uint16_t Group = 0;
  uint8_t DataType = 0;
  float Min = 0, Max = 0;
  std::string Name;
  uint8_t Special = 0;
  const tResponseSeed* Seed = nullptr;
};

// What the table holds for the console of the moment (TheConsole, may be
// none) and the command registry: the controllers that can be bridged,
// taken from the first channel of each group, the multi placeholders
// when the console has no multi, then every registered command a remote
// may send.
std::vector<tBridgeCommandEntry> BridgeCommandEntries();
// Makes the whole table in the relay from BridgeCommandEntries, saves it
// with the program's build and clears BridgeTableChanged. Nothing without
// the relay.
void BuildBridgeCommandTable();
// Saves the table at shut-down when it changed since it was built.
void SaveChangedBridgeTable();

// The connections, with the settings of the moment. Nothing without the relay.
void OpenRelayConnections();
void CloseRelayConnections();
