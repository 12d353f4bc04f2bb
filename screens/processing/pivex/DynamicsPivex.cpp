#include "screens/processing/pivex/DynamicsPivex.h"

TDynamicsPivexForm::TDynamicsPivexForm(ui::TComponent* Owner) : TDynamicsForm(Owner) { Name = "DynamicsPivexForm"; }

TDynamicsPivexForm::~TDynamicsPivexForm() = default;

void TDynamicsPivexForm::SetChannel(tConsoleList* aChannel) { TDynamicsForm::SetChannel(aChannel); }

void TDynamicsPivexForm::AssignModuleControllers(int aWS) { TDynamicsForm::AssignModuleControllers(aWS); }

void TDynamicsPivexForm::DisplayDynamicsForm(int BandID) { TDynamicsForm::DisplayDynamicsForm(BandID); }
