#include "screens/monitoring/Talkback.h"

#include "console/MainFormHooks.h"

void InstallTalkbackPanel() {
  ScreenLayerHooks.CreateTalkbackPanel = [] {};
  ScreenLayerHooks.FreeTalkbackPanel = [] {};
}
