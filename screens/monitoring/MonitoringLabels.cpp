#include "screens/monitoring/MonitoringLabels.h"

void InstallFloatingMonitoring() {}
bool FloatingMonitoringOpen() { return false; }
void SetFloatingSourceReadout(int, const std::string&) {}
void SetFloatingSpeakerLabel(int, const std::string&) {}
void CloseFloatingMonitoring() {}
