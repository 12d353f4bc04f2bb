#include "screens/monitoring/Headphones.h"

void InstallHeadphonesPanel() {}
