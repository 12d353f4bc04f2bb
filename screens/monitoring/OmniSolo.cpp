#include "screens/monitoring/OmniSolo.h"

void InstallOmniSoloPanel() {}
