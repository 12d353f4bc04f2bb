// How many monitor-matrix inputs are still free, as the console model asks
// when a solo would use the matrix. The routes of the monitoring sources
// and speaker sets are cleared by the Sources and Speakers panels' own
// route commands (Sources.h, Speakers.h). GUI thread only.
#pragma once

// Connects the model's monitoring entry (once, at the program's start).
void InstallMonitorSourcesRoutes();
