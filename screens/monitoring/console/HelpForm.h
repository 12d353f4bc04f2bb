// The Keyboard Help panel of the offline editor and command 190/0.
// GUI thread only.
#pragma once

void InstallKeyboardHelp();
