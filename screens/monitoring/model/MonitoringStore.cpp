#include "screens/monitoring/model/MonitoringStore.h"

#include <cstring>

void ConvertOldMonitorToggles(uint8_t* Block) {
  for (int n = kStoredToggles - 1; n >= 0; --n) {
    std::memmove(Block + kStoredToggleSize * n, Block + kOldStoredToggleSize * n, kOldStoredToggleSize);
    // The old files had no delay entry; what lies there is the start of
    // the next old toggle, not an action.
    Block[kStoredToggleSize * n + kOldStoredToggleSize] = 0;
  }
}
