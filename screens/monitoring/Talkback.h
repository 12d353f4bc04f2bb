// The talkback panel: the talkback input and its gain, the three talk
// switches with their names and destinations, and how far talk dims the
// speakers (2400/0). Made with the console and freed with the session. GUI
// thread only.
#pragma once

// Registers 2400 and sets the main form's make and free of the panel.
void InstallTalkbackPanel();
