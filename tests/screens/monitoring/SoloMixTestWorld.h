// What the tests of the group-to-group, solo mix and up-mix preset units
// share: those units installed as the program starts them, over a solo mix
// matrix made anew, and what they keep between tests let go.
#pragma once

#include "console/OpenPanels.h"
#include "core/modules/SoloMixMatrix.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/SoloMatrix.h"

namespace solomixtest {

inline void InstallSoloMixWorld() {
  ReplaceSoloMixMatrix(nullptr);
  InstallGroupToGroupSources();
  InstallSoloMixMatrix();
  RegisterGroupToGroupCommands();
}

// The solo buss addressing and the matrix's replaced hook cleared, and an
// opener of the solo mix panel left in the registry taken out.
inline void ReleaseSoloMixWorld() {
  SetSoloMixAddressing(nullptr, nullptr);
  SetSoloMixMatrixReplaced(nullptr);
  if (auto* o = OpenPanels().Find<ISoloMixPanelOpener>()) OpenPanels().Closed<ISoloMixPanelOpener>(o);
}

}  // namespace solomixtest
