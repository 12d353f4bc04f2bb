// What joins the console to the command relay at run time: the changes and
// reports the console sends out, and the commands it takes in. GUI thread
// only.
#pragma once

#include <string>

// Connects the console's external-control hook entries to the relay
// (program start). Each entry does nothing while the relay is missing.
void InstallExternalControl();

// One received command's record carried out: an external-control module's
// command to its channel list, a Meyer command to the Meyer handler, every
// other through ExecuteConsoleCommand with the bridge as its source.
void ExecuteBridgeCommand(const std::string& Record);
