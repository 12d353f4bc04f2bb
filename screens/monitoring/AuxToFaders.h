// Aux sends to faders: one aux buss's send levels put onto the channel
// faders, chosen on a grid of every aux; commands 2100/0 to 2. GUI thread
// only.
#pragma once

#include <cstdint>

class TAuxToFadersForm;

enum : uint16_t {
  kAuxToFadersCommand = 2100,
  kAuxToFadersPanelSub = 0,
  kAuxToFadersSoloSub = 1,
  kAuxToFadersClearSub = 2,
};

// Registers 2100 where the program starts.
void InstallAuxToFadersPanel();

// The open panel, or null.
TAuxToFadersForm* AuxToFadersPanel();

// 2100/0: below 0 opens when no panel is open, else closes; 0 closes; 1
// opens one over the main form when none is open; 2 closes the panel when
// it is on top, else brings it to the front. ToNetwork passes it to the
// peers as a panel command.
void AuxToFadersPanelCommand(int32_t Index, int32_t Value, bool ToNetwork);
// 2100/1: the "activate solo" setting ("AuxToFadersIncludesSolo"): below 0
// toggles it, else it becomes Value != 0; an open panel shows it.
// ToNetwork passes it to the peers as a panel command.
void AuxToFadersSoloCommand(int32_t Index, int32_t Value, bool ToNetwork);
// 2100/2: the aux on the faders, if any, comes off them (a surface change);
// with activate solo every aux solo that is on goes off too. This console
// only: never passed to the peers.
void AuxToFadersClearCommand();
