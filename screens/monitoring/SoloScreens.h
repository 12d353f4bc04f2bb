// The two solo busses' channel strips, shown, hidden and moved together
// ("View Solos", 3200/0), made with the console and freed with the session.
// GUI thread only.
#pragma once

#include <cstdint>

class TSoloChannelForm;

constexpr uint16_t kViewSolosCommand = 3200;
constexpr uint16_t kOmniSoloCommand = 3201;

// The strips of solo 1 and solo 2 while a console is built.
extern TSoloChannelForm* SoloChannelForm1;
extern TSoloChannelForm* SoloChannelForm2;

// "View Solos": below 0 toggles, 2 counts as 0; 1 shows both strips, 0
// hides them; a change passes to the peers with ToNetwork.
void ViewSolosCommand(int32_t Index, int32_t Value, bool ToNetwork);
void RegisterViewSolosCommands();

// Made hidden and bound to the solo channels, and freed.
void CreateSoloStrips();
void FreeSoloStrips();

// Registers 3200, sets the solo module's solo-meter hook and the main
// form's make and free of the strips.
void InstallSoloScreens();
