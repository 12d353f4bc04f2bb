#include "screens/monitoring/AuxToFaders.h"

void InstallAuxToFadersPanel() {}
