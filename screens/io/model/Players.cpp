/*
 * Answers the console model's two questions about players, through hooks set by InstallPlayers,
 * with fixed values: no list, index -1.
 */
#include "screens/io/model/Players.h"

#include "core/model/ModelHooks.h"

bool PlayersListExists() { return false; }

int32_t PlayerIndex(const tPlayerRec*) { return -1; }

void InstallPlayers() {
  ModelAutomationHooks.PlayersListExists = [] { return PlayersListExists(); };
  ModelAutomationHooks.PlayerIndex = [](const tPlayerRec* Player) { return PlayerIndex(Player); };
}
