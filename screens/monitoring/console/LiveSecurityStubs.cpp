// Stand-in until the restrictions are built: nothing is restricted.
#include "screens/monitoring/console/LiveSecurity.h"

void InstallLiveSecurity() {}
