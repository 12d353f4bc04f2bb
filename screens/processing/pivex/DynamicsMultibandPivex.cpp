#include "screens/processing/pivex/DynamicsMultibandPivex.h"

TDynamicsMultibandPivexForm::TDynamicsMultibandPivexForm(ui::TComponent* Owner) : TDynamicsMultibandForm(Owner) {
  Name = "DynamicsMultibandPivexForm";
}

TDynamicsMultibandPivexForm::~TDynamicsMultibandPivexForm() = default;

void TDynamicsMultibandPivexForm::SetChannel(tConsoleList* aChannel) { TDynamicsMultibandForm::SetChannel(aChannel); }

void TDynamicsMultibandPivexForm::AssignModuleControllers(int aWS) {
  TDynamicsMultibandForm::AssignModuleControllers(aWS);
}

void TDynamicsMultibandPivexForm::DisplayDynamicsForm(int BandID) { TDynamicsMultibandForm::DisplayDynamicsForm(BandID); }
