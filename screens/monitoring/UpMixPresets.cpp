#include "screens/monitoring/UpMixPresets.h"

void InstallUpMixPresets() {}
TTouchForm* OpenUpMixPresetsPanel(ui::TComponent*, tKXButton32*, int, int) { return nullptr; }
TTouchForm* UpMixPresetsPanel() { return nullptr; }
void CloseUpMixPresetsPanel() {}
void SetUpMixPresetsCommandSource(int) {}
void ClearUpMixPresetsRow() {}
