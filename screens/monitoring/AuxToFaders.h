// Aux sends to faders: one aux buss's send levels put onto the channel
// faders, chosen on a grid of every aux; commands 2100/0 to 2. GUI thread
// only.
#pragma once

// Registers 2100 where the program starts.
void InstallAuxToFadersPanel();
