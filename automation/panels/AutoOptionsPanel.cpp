#include "automation/panels/AutoOptionsPanel.h"

void InstallAutoOptionsPanel() {}
