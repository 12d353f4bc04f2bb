#include "automation/panels/MixPassesPanel.h"

void InstallMixPassesPanel() {}
