#include "automation/AutomationTracks.h"

std::array<uint32_t, 24> AutoRecPlayScope = {0x1001};
std::array<uint32_t, 24> AutoSafeScope = {0x1001};

void ControlModeChanged(tRTControl*, uint8_t, uint8_t) {}
void SetRecPlayScope(const tControlID&, bool) {}
void SetSafeScope(const tControlID&, bool) {}
bool InRecPlayScope(const tControlID&) { return false; }
bool InSafeScope(const tControlID&) { return false; }
void RebuildAutomationTracks() {}
