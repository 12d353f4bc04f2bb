// The main form's share of the automation passes: the start of a pass, its
// keeping when the transport stops or the pass is cut, and the chase of the
// controls to a time (window messages 1289, 1290 and 1291). Nothing runs
// while a console build or a session load is in progress. GUI thread only.
#pragma once

#include <cstdint>

// A pass starts at Time (wParam 0 when automation began running, 1 when a
// cut pass goes on).
void StartAutomationPassMessage(int32_t WParam, int32_t Time);
// The pass ends at Time: wParam 0 when automation stopped (the pass is
// kept in memory and in the latest-mix file), 1 when it is cut.
void KeepAutomationPassMessage(int32_t WParam, int32_t Time);
// The controls take their automation levels at Time.
void TimeAlignControlsMessage(int32_t Time);
// Whether the console is being built or a session loaded.
bool ConsoleBuildOrLoadRunning();
