// The backstop options of the fader and solo pages: the switch that adds a
// spring to the bottom of the faders (600/45 "Backstop PFL", kept in the
// session's MiscOptions), the fader's off position while it is on (600/110
// "Backstop Position", ini "Backstop") and the position where PFL comes on
// (600/111 "Backstop Trigger", ini "BackstopTrigger"). Changing any of them
// gives the main faders of every strip the fader law of the backstop in
// force. GUI thread only.
#pragma once

#include <cstdint>

// Registers the backstop commands (the console's initialisation).
void RegisterSoloOptionsCommands();

// The backstop in force: the fader law's lowest points move above the
// backstop position (or back to the normal law without the backstop), and
// every strip's main fader takes that law.
void ApplyBackstop();

// The commands' handling, also for the options panel's knobs and button.
void SetBackstopPFL(bool On);
void SetBackstopPosition(int32_t Position);
void SetBackstopTrigger(int32_t Trigger);
