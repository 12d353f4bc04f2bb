// The two solo busses' channel strips, shown, hidden and moved together
// ("View Solos", 3200/0), made with the console and freed with the session.
// GUI thread only.
#pragma once

// Registers 3200, sets the solo module's solo-meter hook and the main
// form's make and free of the strips.
void InstallSoloScreens();
