#include "screens/monitoring/SoloScreens.h"

#include "console/MainFormHooks.h"
#include "core/model/ModelHooks.h"

void InstallSoloScreens() {
  ModelScreenHooks.ShowSoloMeters = [](bool) {};
  ScreenLayerHooks.CreateSoloStrips = [] {};
  ScreenLayerHooks.FreeSoloStrips = [] {};
}
