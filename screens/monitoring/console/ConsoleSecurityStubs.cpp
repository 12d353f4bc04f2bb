// Stand-in until the lock is built: the console stays in Setup.
#include "screens/monitoring/console/ConsoleSecurity.h"

void InstallConsoleSecurity() {}
