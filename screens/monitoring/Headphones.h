// The headphones panel: which source the operator's headphones hear (a solo
// buss, the speakers' feed or an aux or group buss). Command 1620/0 opens
// and closes it. GUI thread only.
#pragma once

#include <cstdint>

class THeadphonesForm;

namespace headphonescmd {
constexpr uint16_t kGroup = 1620;
constexpr uint16_t kPanelSub = 0;
}  // namespace headphonescmd

// Registers 1620 where the program starts.
void InstallHeadphonesPanel();

// The panel command: Value below 0 opens a closed panel and closes an open
// one; 0 closes; 1 opens; 2 closes the panel on top and brings one behind
// others to the front. Passed to the peers when ToNetwork is set.
void HeadphonesPanelCommand(int32_t Index, int32_t Value, bool ToNetwork);

// The open panel, or null.
THeadphonesForm* HeadphonesPanel();
void RememberHeadphonesPanel(THeadphonesForm* Form);
void ForgetHeadphonesPanel(const THeadphonesForm* Form);
