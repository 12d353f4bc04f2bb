// The "Signal Overs" list of the sockets that clipped, and group 115.
// GUI thread only.
#pragma once

// Registers group 115 and gives the console model the panel's hooks
// (ModelScreenHooks.SignalsOverPanelOpen, ShowSignalsOverPanel,
// UpdateSignalsOverPanel).
void InstallSignalsOverPanel();
