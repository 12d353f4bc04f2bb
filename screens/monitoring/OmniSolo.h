// OmniSolo: a solo buss heard through the processing of an aux, group or
// matrix buss. One panel per solo buss chooses the buss and switches
// OmniSolo; command 3201/0 opens and closes it. GUI thread only.
#pragma once

// Registers 3201 where the program starts.
void InstallOmniSoloPanel();
