/*
 * Defines the one shared store and widens old toggle blocks in place, backwards so that no unread
 * toggle is overwritten.
 */
#include "screens/monitoring/MonitoringStore.h"

#include <cstring>

tMonitoringStore MonitoringStore;

void ConvertOldMonitorToggles(uint8_t* Block) {
  for (int n = kMonitorToggles - 1; n >= 0; --n)
    std::memmove(Block + kMonitorToggleSize * n, Block + kOldMonitorToggleSize * n, kOldMonitorToggleSize);
}
