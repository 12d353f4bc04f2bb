// The headphones panel: which source the operator's headphones hear (a solo
// buss, the speakers' feed or an aux or group buss). Command 1620/0 opens
// and closes it. GUI thread only.
#pragma once

// Registers 1620 where the program starts.
void InstallHeadphonesPanel();
