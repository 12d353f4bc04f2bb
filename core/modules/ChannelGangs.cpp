// A channel's relations to other channels: gangs (each module joins the
// member list of its gang, so that a change of one member reaches the
// others), the ganged pans, and membership of a multi channel.
//
// GUI thread only.
#include <cmath>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/GangBuilding.h"

uint8_t GangBeingBuilt = 0;

namespace {

tPannerModule* PannerOf(const tChannel* Channel) {
  return Channel ? dynamic_cast<tPannerModule*>(Channel->FindFirstModule(mtPanner)) : nullptr;
}

// Keeps the panner's flag and its controller in step; a panner without that controller still gets
// the flag.
void SetGangPans(tPannerModule* Panner, bool On) {
  Panner->GangPans = On;
  if (tController* c = Panner->FindController(Panner->ID.Band, ci::panner::GangPan))
    c->SetOutputValue(true, true, On ? 1.0f : 0.0f);
}

}  // namespace

void tChannel::SetGangMember(uint8_t nGang, bool) {
  uint8_t marked = DataRec.GangMember;
  // Asking again for the gang the channel is already in skips leaving and joining, which would
  // list its modules twice, but still refreshes the pans and marks below. With nGang 0, marked
  // keeps the gang being left, so its remaining members are marked anew.
  if (nGang == 0 || nGang != DataRec.GangMember) {
    marked = DataRec.GangMember;
    LeaveGang();
    if (nGang != 0) {
      JoinGang(nGang);
      marked = DataRec.GangMember;
    }
  }

  if (tPannerModule* panner = PannerOf(this)) {
    if (DataRec.GangMember == 0) {
      GangEndFlag = 0;
      SetGangPans(panner, false);
    } else if (panner->GangedModules && panner->GangedModules->Modules.size() > 1) {
      // Joiners are added at the back, so the front panner was there before and its pan ganging is
      // taken over. With a single member the front would be this panner itself.
      auto* first = dynamic_cast<tPannerModule*>(panner->GangedModules->Modules.front());
      if (first && first->GangPans) SetGangPans(panner, true);
    }
  }

  // The gang marks of the group: 1 for the first member, 2 for the ones
  // between, and one more for the last (a gang of one reads 2).
  if (marked == 0) return;
  auto* group = dynamic_cast<tGroup*>(Parent);
  if (!group) return;
  tChannel* last = nullptr;
  for (int32_t i = 0; i < group->Count(); ++i) {
    tChannel* ch = group->Channel(i);
    if (ch->DataRec.GangMember != marked) continue;
    // Three members end up as 1, 2, 3 and two as 1, 3, because the last one gets its extra step
    // after the loop. That is why its status is tallied a second time.
    ch->GangEndFlag = last ? 2 : 1;
    if (ch->StatusControl) ch->StatusControl->StoreTallyOutput(true);
    last = ch;
  }
  if (last) {
    ++last->GangEndFlag;
    if (last->StatusControl) last->StatusControl->StoreTallyOutput(true);
  }
}

void tChannel::JoinGang(uint8_t nGang) {
  // The number stored is the one CreateModuleGang returns; 0 means no gang was given and no module
  // joins.
  DataRec.GangMember = CreateModuleGang(nGang);
  if (DataRec.GangMember == 0) return;
  const uint8_t index = ModuleGangIndex(DataRec.GangMember);
  for (int32_t i = 0; i < Count(); ++i) {
    tModule* m = Module(i);
    tModuleGangLists* lists = ModuleGangsOfType(m->ID.Module);
    if (!lists || index >= lists->Gangs.size()) continue;
    tModuleGangMembers* members = lists->Gangs[index];
    // Nothing here checks for duplicates, so the channel must have left its former gang first, as
    // SetGangMember sees to.
    members->Modules.push_back(m);
    m->GangedModules = members;
  }
}

void tChannel::SwitchPanGanging(bool PansGanged) {
  tPannerModule* own = PannerOf(this);
  if (!own || !own->GangedModules) return;
  for (tModule* m : own->GangedModules->Modules)
    if (auto* p = dynamic_cast<tPannerModule*>(m)) SetGangPans(p, PansGanged);
}

// A zero channel or a negative index means leaving; a valid pair means taking that position in the
// multi. The record is written last, because leaving needs the old MultiChannelID to find the
// group.
void tChannel::JoinMultiChannel(uint16_t aChannelID, int32_t anIndex) {
  auto* fader = dynamic_cast<tFaderModule*>(FaderModule);
  auto groupOf = [](const tChannel* multi) {
    return multi ? dynamic_cast<tControlGroup*>(multi->FindFirstModule(mtControlGroup)) : nullptr;
  };
  if ((aChannelID == 0 || anIndex < 0) && DataRec.MultiChannelID != 0) {
    tChannel* old = FindChannel(DataRec.MultiChannelID);
    if (old && ModelSurfaceHooks.FoldMultiScreens) ModelSurfaceHooks.FoldMultiScreens(old);
    if (tControlGroup* g = groupOf(old); g && fader) g->Leave(fader);
  }
  if (aChannelID != 0 && anIndex >= 0) {
    tChannel* multi = FindChannel(aChannelID);
    if (tControlGroup* g = groupOf(multi); g && fader) {
      if (ModelSurfaceHooks.FoldMultiScreens) ModelSurfaceHooks.FoldMultiScreens(multi);
      // A different fader already at this position is told to give up its membership before JoinAt
      // overwrites the slot.
      if (anIndex < g->GroupMembers.Count())
        if (tFaderModule* other = g->GroupMembers.Member(anIndex); other && other != fader && other->MultiChannelControl) {
          other->MultiChannelControl->Changes |= chLocalOnly;
          other->MultiChannelControl->DirectInput(CurrentAutomationTime(), 0);
        }
      g->JoinAt(fader, anIndex);
    }
  }
  // A negative index always stores channel 0, so the record never names a multi without a position
  // in it.
  DataRec.MultiChannelID = anIndex < 0 ? 0 : aChannelID;
  DataRec.MultiChannelIndex = anIndex;
  if (ModelScreenHooks.SwitchMulti) ModelScreenHooks.SwitchMulti(this);
}
