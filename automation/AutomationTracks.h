// The automation tracks: one row per automated thing of the console (the
// snapshot track, a heading per section, a track per channel, expanded
// members, control-group faders, pan controls), the automation modes and
// safes shown and switched per track, section and console, and the two
// automation scopes: which module types of each channel type follow the
// global Rec/Play and the global Safe. GUI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "core/model/ControlID.h"

class tRTControl;

// Per channel type 1 to 24 (index 0 to 23) the module types in the scope;
// bit 0 stands for the on switch (parameter 34) of fader and control-group
// fader modules. Stored with the session (the two option tables).
extern std::array<uint32_t, 24> AutoRecPlayScope;
extern std::array<uint32_t, 24> AutoSafeScope;

// The reaction to a recorded mode change of a control.
void ControlModeChanged(tRTControl* Control, uint8_t PreviousMode, uint8_t NewMode);
// The scope edits of the global Rec/Play and Safe scopes; Key is the
// control identity of the scope cell (module, parameter, channel type).
void SetRecPlayScope(const tControlID& Key, bool On);
void SetSafeScope(const tControlID& Key, bool On);
// Whether the cell's family is in the scope now.
bool InRecPlayScope(const tControlID& Key);
bool InSafeScope(const tControlID& Key);
// Makes the track list anew from the console (a session loaded, the
// console built, the mix editor's view changed).
void RebuildAutomationTracks();
