#include "snapshots/RecallResources.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Group.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/ConsoleSnapshot.h"
#include "snapshots/PivexProcessors.h"

// The cue's Pivex allocation goes back to the sends of the input channels
// whose aux sends it recalls.
void RecallPivexAllocation(const tConsoleSnapshot& Cue, tConsole& Console) {
  auto* processors = dynamic_cast<tPivexProcessors*>(GroupOfType(Console, cgPivex1));
  if (!processors) return;
  const tGroup* inputs = GroupOfType(Console, cgInputs1);
  bool inScope = inputs && (inputs->GlobalModuleRecallScope & (1u << mtAuxSend));
  // A cue taken with the system controllers (a session's) recalls
  // whatever the scopes say.
  const auto first = std::lower_bound(Cue.Channels.begin(), Cue.Channels.end(), uint16_t(cgInputs1 << 8),
                                      [](const tChannelSnapshot& c, uint16_t id) { return c.ChannelID < id; });
  if (first != Cue.Channels.end() && first->ChannelID >> 8 == cgInputs1 && !first->ModuleSnapshots.empty() &&
      first->ModuleSnapshots.front().IgnoreScope)
    inScope = true;
  if (!inScope) return;
  std::vector<std::bitset<256>> sets;
  for (const tChannelSnapshot& c : Cue.Channels) {
    const int type = c.ChannelID >> 8;
    if (type < cgInputs1 || type > cgInputs4) continue;
    const tChannel* channel = Console.FindChannelID(c.ChannelID);
    if (!channel || (channel->DataRec.SnapshotSafe & (1u << (ci::AuxSafe - ci::FullSafe)))) continue;
    const int32_t m = c.FindModuleIndex(mtAuxSend);
    if (m < 0 || (c.ModuleSnapshots[size_t(m)].ScopeFlags & kSnapOutOfRecallScope)) continue;
    if (sets.size() < size_t(type)) sets.resize(size_t(type));
    sets[size_t(type - 1)].set(c.ChannelID & 0xFF);
  }
  processors->SetAllocation(Cue.PivexProcessorAllocation, sets);
}


// Until the route checks and FX recall are in, every route may be recalled.
bool SourceRouteRecallAllowed(const tChannel&, bool, uint32_t) { return true; }
bool DestinationRouteRecallAllowed(const tChannel&, uint32_t) { return true; }
void RecallFXChannels(const tConsoleSnapshot&, tConsole&) {}
void tConsoleSnapshot::DeallocateVorneProcessing(
    const std::vector<std::pair<const tChannelSnapshot*, tChannel*>>&) const {}
