// The players (alternative performers) of the input channels. The program
// keeps no players list yet: no session writes one, and the session reader
// passes its section over, so every channel plays without a player and no
// module snapshot is kept per player. GUI thread only.
#pragma once

#include <cstdint>

class tPlayerRec;

// Whether a players list exists (never, for now).
bool PlayersListExists();
// A player's position in the players list; -1 for none.
int32_t PlayerIndex(const tPlayerRec* Player);

// Connects the players to the console model where the program starts.
void InstallPlayers();
