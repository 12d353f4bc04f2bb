#include "screens/monitoring/SoloMatrix.h"

#include "core/model/ModelHooks.h"
#include "core/modules/SoloMixMatrix.h"

void InstallSoloMixMatrix() {
  CurrentSoloMixMatrix();
  ModelScreenHooks.SoloMixNodeGain = SoloMixNodeGain;
}
