// Moves automation between the controls and the event list: the records
// that recording controls leave in the automation record queue become
// events, events that fall due are played to their controls, and while the
// transport stands every automated control is set to its level at the
// current time (the chase). Around each pass it writes the starting levels
// and keeps the pass, or discards it on request.
//
// The main form drives it: the quarter-frame tick plays and chases, the
// idle handler drains the record queue one record a call, and the pass
// messages start and keep passes. GUI thread only.
#pragma once

#include <cstdint>

// Takes one record from the automation record queue and applies it; false
// when the queue was empty.
bool StoreRecordedAutomation();
// Applies every waiting record and confirms the events written while the
// transport stood, or while a pass runs that changed something.
void FlushRecordedAutomation();
// Delivers the events between the play position and Time.
void PlayAutomationEvents(int32_t Time);
// The standing transport's chase, or playback when time runs without Play
// or Record.
void ServiceAutomation(int32_t Time);
// Moves the play position to the last event before Time.
void SetPlayPointer(int32_t Time);
// Writes the starting levels of the recording controls.
void StartAutomationPass(int32_t Time);
// Keeps (true) or discards (false) the pass in memory.
void ConvertEventStates(bool Keep);
// The last pass was written to the latest-mix file and can be discarded.
void SetMixChanged(bool Value);

// The direction of the last playback.
extern bool LastPlayReverse;

// Connects the real-time controls to the automation scopes (program start).
void InstallAutomationRecorder();
