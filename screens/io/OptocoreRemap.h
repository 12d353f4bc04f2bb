// The Optocore remap and lock: the loops are programmed again from the
// rack table and everything the engine derives from it is sent again; the
// console locks its own engine's part of the loops against the others. The
// remap's waits for the devices are steps that the main form's tick runs,
// so the console goes on serving the engine, the surface and the screens
// while the loops settle. GUI thread only.
#pragma once

#include <cstdint>

// Registers 2000/24 "Remap Optocore", 26 "Remap Optocore Inputs" and 27
// "Lock Optocore", fills the engine chat's remap entry and the tick's remap
// step; the program does this once where it starts.
void InstallOptocoreRemap();

// A full remap (All: every device of both loops, else this console's own).
// A remap asked for while one runs joins it (an All widens it). False when
// the optical capacity check refused it (the operator is warned).
bool RemapOptocore(bool All);
// The input side only: the rack maps go to the loops, the input groups'
// controls are sent again. False when the capacity check refused it.
bool RemapOptocoreInputs();
// Chat kind 2 (Notice) or 3 (map request) to every other console engine
// on the loops that runs its application and is not in standby.
void SendOptocoreRemapNotice(bool Notice);
// 24: the notice, 200 ms for the others, the full remap, the map request.
// Capacity exceeded: the conform panel opens instead (when it can).
void RemapOptocoreCommand();
// 26: the input remap; a local change is passed on as a panel command.
void RemapOptocoreInputsCommand(bool Local);
// 27: locks (1), unlocks (0) or toggles (-1) this console's own engine on
// the loops in use, and its partner's when mirrored.
void LockOptocoreCommand(int32_t Value, bool Local);

// The tick's step of a running remap.
void ServiceOptocoreRemap();
bool OptocoreRemapRunning();
// The longest the device waits of the remap take (ms): 3000 when a loop
// changes speed, else 1000; 200 for the others to hear the notice.
constexpr uint32_t kRemapSettleMs = 1000;
constexpr uint32_t kRemapSpeedChangeSettleMs = 3000;
constexpr uint32_t kRemapNoticeMs = 200;
