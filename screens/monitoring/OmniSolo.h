// OmniSolo: a solo buss heard through the processing of an aux, group or
// matrix buss. One panel per solo buss chooses the buss and switches
// OmniSolo; command 3201/0 opens and closes it. GUI thread only.
#pragma once

#include <cstdint>

class TOmniSoloForm;

namespace omnisolocmd {
constexpr uint16_t kGroup = 3201;
constexpr uint16_t kPanelSub = 0;
// Index of the command: the solo number, 0 for solo buss 1, 1 for buss 2.
constexpr int kSoloBusses = 2;
}  // namespace omnisolocmd

// Registers 3201 where the program starts.
void InstallOmniSoloPanel();

// The panel command: Value below 0 toggles the solo buss's panel, 0 closes
// it, 1 opens it or brings it to the front; other values do nothing. The
// change goes to the peers as a panel command when ToNetwork is set.
void ShowOmniSoloPanel(int32_t Index, int32_t Value, bool ToNetwork);

// The open panel of a solo number, or null.
TOmniSoloForm* OmniSoloPanel(int SoloNumber);
// The panel's own slot: taken as it is made, given up as it goes.
void RememberOmniSoloPanel(int SoloNumber, TOmniSoloForm* Form);
void ForgetOmniSoloPanel(int SoloNumber, const TOmniSoloForm* Form);
