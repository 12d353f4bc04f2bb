// The main form's side of the Optocore ring and the system status: the
// tables and settings at start-up, and what the tick and the repeat timer
// call. GUI thread only.
#pragma once

// After the console ini is read: the device tables, this console's IDs and
// loop setups, the status settings; then polling starts.
void StartOptocoreRing();
// Every 10 ms tick.
void ServiceOptocoreOnTick();
// Every 100 ms repeat tick; Second is set on every tenth.
void ServiceOptocoreOnRepeat(bool ConsoleExists, bool Second);
// Shut-down: an engine lock this console's identity holds on the loops in
// use is released through the lock command, so the other consoles hear of
// it.
void ReleaseOptocoreLocks();
