// What the console model asks of the monitoring when a channel or socket
// goes away, and how many monitor-matrix inputs are still free. A route
// that must be cleared runs the route command of the Sources panel (group
// 1601) or the Speakers panel (group 1602), so the control room reconnects
// what it hears and an open panel follows; until a panel has registered its
// commands the routes are found but left as they are. GUI thread only.
#pragma once

// Connects the model's monitoring entries (once, at the program's start).
void InstallMonitorSourcesRoutes();
