// The console's side of the command relay: checking the relay's saved
// bridge-command table against this program's build at start-up, and
// opening and closing the device connections with the external-control
// settings. The relay is used only while ControlRelayPresent holds
// (platform/relay/RelayBinding.h). GUI thread only.
#pragma once

#include <cstdint>

// The table must be built again before the connections are opened: the
// relay's list is empty or was saved by another build.
extern bool ControlRelayInitRequired;
// The program build recorded as the version of the bridge's data, which
// the soft-command protocol list reads back. 0 until InitialiseControlRelay.
extern uint16_t BridgeDataVersion;
// The two bytes the relay is given the address of: external control on,
// HUI active sensing; copied from the console's settings before each call
// that hands them over.
extern uint8_t ExternalControlSettings[2];

// Start-up's check of the relay (called twice: before the console is built
// with PreConsole set, and after it, only when the first call left a
// rebuild pending). Marks every KLANG OSC connection for bundles, records
// the build, decides whether the table needs a rebuild and, when none is
// pending and external control is on, opens the connections. True when no
// rebuild is pending; false also when the relay has no list.
// A pending rebuild stays pending until the table is built from the model.
bool InitialiseControlRelay(bool PreConsole);

// The connections, with the settings of the moment. Nothing without the relay.
void OpenRelayConnections();
void CloseRelayConnections();
