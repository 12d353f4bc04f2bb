// The Audio I-O commands of group 2000 that the Optocore ring needs: the
// engine lock ("Lock Optocore engine", 2000/25). The lock masks themselves
// live with the ring (OptocoreLockMask); this command is the one way they
// change, from the Audio I-O panel, a network peer or the ring when a
// locked console comes back or times out. GUI thread only.
#pragma once

#include <cstdint>

// Registers the commands in the console's command registry (created when
// absent); the program does this once at its start.
void InstallAudioIOCommands();

// 2000/25: index bits 8 to 15 the loop, bits 0 to 7 the engine ID (bit 16
// set on a command a peer passed on, bit 17 on one from a shared engine);
// value 1 locks, 0 unlocks, -1 toggles. Refused while the operator lock
// keeps IO changes. A local change is passed on to the network peers.
void LockOptocoreEngine(int32_t Index, int32_t Value, bool Local);

// 2000/12: the console's listen-to-copy switch (value 1 on, 0 off, -1
// toggles); every input socket of the racks whose audio is copied listens
// to the copy or stops. Refused while the operator lock keeps IO changes;
// a local change is passed on to the network peers.
void SetListenToCopiedAudio(int32_t Value, bool Local);
