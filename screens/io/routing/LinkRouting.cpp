/*
 * Names the form "LinkRoutingForm"; the inherited routing panel does the rest.
 */
#include "screens/io/routing/LinkRouting.h"

TLinkRoutingForm::TLinkRoutingForm(ui::TComponent* Owner) : TRoutingForm(Owner) { Name = "LinkRoutingForm"; }
