// The talkback panel: the talkback input and its gain, the three talk
// switches with their names and destinations, and how far talk dims the
// speakers (2400/0). Made with the console and freed with the session. GUI
// thread only.
#pragma once

#include <cstdint>

class TTalkbackForm;

// Registers 2400 and sets the main form's make and free of the panel.
void InstallTalkbackPanel();

// The console's talkback panel while the console stands, or null.
TTalkbackForm* TalkbackPanel();

// 2400/0 "Talkback panel": Value below 0 shows the panel when hidden and
// hides it when shown, 2 hides it; the same state again does nothing;
// otherwise it is shown or hidden and, with ToNetwork, passed to peers.
constexpr uint16_t kTalkbackCommand = 2400;
void TalkbackPanelCommand(int32_t Index, int32_t Value, bool ToNetwork);
