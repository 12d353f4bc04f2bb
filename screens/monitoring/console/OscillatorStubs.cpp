// Stand-in until the oscillator is built.
#include "screens/monitoring/console/Oscillator.h"

void InstallOscillator() {}
void ServiceIdentTones() {}
