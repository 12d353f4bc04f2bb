#include "screens/monitoring/TalkToAuxSetup.h"

TTalkToAuxSetupForm::TTalkToAuxSetupForm(ui::TComponent* Owner) : TChannelFeedsForm(Owner) {
  Name = "TalkToAuxSetupForm";
}

TTalkToAuxSetupForm::~TTalkToAuxSetupForm() {
  if (OnClosed) OnClosed();
}
