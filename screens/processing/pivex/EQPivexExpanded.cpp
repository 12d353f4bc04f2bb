#include "screens/processing/pivex/EQPivexExpanded.h"

TEQPivexExpandedForm::TEQPivexExpandedForm(ui::TComponent* Owner, int aScreen) : TEQExpandedForm(Owner, aScreen) {
  Name = "EQPivexExpandedForm";
}

TEQPivexExpandedForm::~TEQPivexExpandedForm() = default;

void TEQPivexExpandedForm::SetChannel(tConsoleList* aChannel) { TEQExpandedForm::SetChannel(aChannel); }

void TEQPivexExpandedForm::PositionDynamicEQForm(int aBand) { TEQExpandedForm::PositionDynamicEQForm(aBand); }
