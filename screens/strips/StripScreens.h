// Connects the strip screens to the layers below them where the program
// starts: the main form's readout service and the model's closing of a
// channel's strip screens.
#pragma once

void InstallStripScreens();
