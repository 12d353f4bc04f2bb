#include "screens/monitoring/Monitoring.h"

void InstallMonitoringPanel() {}
TTouchForm* MonitoringPanel() { return nullptr; }
void DisplaySourceReadouts() {}
void DisplaySpeakerLabels() {}
void DisplayCalibrationButtons() {}
void MonitoringAudioControllerChange(tIndicator32*) {}
void SetSpeakerCheckButton(bool) {}
