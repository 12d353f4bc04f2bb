// The automation's commands that other consoles and the console network
// run: 1100/203 "Auto Safe", one controller's auto-safe state (a 32-bit
// index cannot hold a controller's five ID bytes, so the index carries the
// first four (tControlID::ID32) and the value's bits 8-15 the channel group;
// bit 0 is the state); the transport keys of group 255; the locate points
// of group 3300. The panels' own commands (sub-ID 0) are registered by the
// panels' unit. Every handler that changes the points refreshes the open
// Locate Points and Transport panels through the open-panel registry and,
// asked to, passes the command to mirrored consoles. GUI thread only.
#pragma once

#include <cstdint>

#include "console/commands/CommandManager.h"

class tController;

enum : uint16_t { kAutomationCommand = 1100, kAutoSafeSubID = 203 };
enum : uint16_t { kTransportCommand = 255, kTransportPanelSubID = 0 };
enum : uint16_t {
  kLocatePointsCommand = 3300,
  kLocatePointsPanelSubID = 0,
  kGoToLocatePointSubID = 200,      // index
  kCaptureLocatePointSubID = 201,   // value: the time
  kNewLocatePointSubID = 202,       // index: the key (0 none), value: the time
  kRenameLocatePointSubID = 203,    // index, text
  kDeleteLocatePointSubID = 204,    // index
  kChangeLocatePointSubID = 206,    // index, value: the time
  kAssignLocatePointSubID = 207,    // index, value: the key (0 takes it away)
};

// Registers the commands (the console's initialisation).
void RegisterAutomationCommands();

// Runs 1100/203 for the controller through the command registry.
void ExecuteAutoSafe(const tController& Control, bool On, bool ToNetwork, tCommandSource Source);
