// Which processing of a channel is in use, as its strip screens show it.
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ModuleTypes.h"

void tChannel::GetProcessingModulesActive(bool& SDActive, bool& VorneActive) const {
  SDActive = VorneActive = false;
  if (ChannelTypeOf(ID()) == cgMultis) {
    // The member shown on top answers for the multi (none while the multi
    // has no members).
    if (const tChannel* top = GetMultiMember(DataRec.OnTopIndex); top && top != this)
      top->GetProcessingModulesActive(SDActive, VorneActive);
    return;
  }
  for (int32_t i = 0; i < Count(); ++i) {
    tModule* m = Module(i);
    if (!m->ProcessingActive()) continue;
    (IsVorneModule(m->ID.Module) ? VorneActive : SDActive) = true;
  }
}

void tChannel::UpdateProcessingModulesActive() {
  if (!ModelScreenHooks.ShowProcessingActive) return;
  bool sd = false, vorne = false;
  GetProcessingModulesActive(sd, vorne);
  if (ChannelForms)
    for (int32_t i = 0; i < ChannelForms->Count(); ++i) ModelScreenHooks.ShowProcessingActive(ChannelForms->Items(i), sd, vorne);
  if (DataRec.MultiChannelID != 0)
    if (tChannel* multi = AsChannel(ChannelOfID(DataRec.MultiChannelID)); multi && multi != this)
      multi->UpdateProcessingModulesActive();
}
