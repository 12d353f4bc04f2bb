// The Pivex processor group: the console's processor channels (channel
// group 20, IDs 0x1400 + n) that aux sends carry as their own EQ and
// dynamics. A processor belongs to one send while it is given: its input
// route names the send, its title the processor's name, and its engine
// channels come from the Pivex pool (engine channels 0 to 255 for sends of
// channels below engine channel 256, 256 to 511 above; a run never crosses
// 256). A processor taken back keeps its channel for the next send. Each
// cue keeps which send every processor serves (its allocation) and a recall
// hands it back, so a loaded session's sends get their processors again. The
// console makes the group through the model's snapshot hooks, which
// InstallPivexProcessors sets. GUI thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/Group.h"

class tAuxSendModule;
class tConsole;

// Entry n: the route of the send processor n serves, 0 when it is free.
using tPivexProcessorAllocation = std::vector<int32_t>;

class tPivexProcessors : public tGroup {
public:
  static constexpr int kMaxProcessors = 256;
  explicit tPivexProcessors(tConsole* aParent);
  explicit tPivexProcessors(tKXStream& stream);

  // The console's group (nil without a console or before it is made).
  static tPivexProcessors* Find();
  // The first engine channel of a free run as long as the send's signal
  // count, or -1 when none is free or the send's aux does not exist.
  // Nothing is reserved.
  static int ObtainProcessing(const tAuxSendModule* Send);
  // "<channel name> > <aux name>": the name a send's processor shows.
  static std::string GetProcessorName(const tAuxSendModule* Send);
  // Gives the send a processor: nothing when it has one or no insert
  // controller; the processor takes its engine channels, the send's insert
  // goes to active and its routing reaches the engine. False (with the
  // operator told) when no processor or engine channel is free.
  bool AddProcessor(tAuxSendModule* Send);
  // The processor a send gets, given to it: the one a cue already gives
  // that send, else one no cue uses, else a new one past the last (every
  // cue then holds it too). Only a processor free now is chosen. 0, with
  // the operator told, when no engine channels are free.
  uint16_t CreateProcessor(tAuxSendModule* Send);
  // Takes the send's processor back: its settings return to their
  // defaults, its engine channels are freed, the send's insert goes to
  // none and the engine hears of it.
  void RemoveProcessor(tAuxSendModule* Send);
  // The processor a send carries (nil for none).
  tChannel* ProcessorOf(const tAuxSendModule* Send) const;
  // The processor takes the send: its engine channels, the send's route,
  // width and name. Without a free run, or when the send's aux is gone, it
  // stays without a route (false); nothing for a send that takes no Pivex
  // insert.
  bool AllocateProcessor(tChannel* NodeChannel, const tAuxSendModule* Send);
  // The processor is free again: a processor that held engine channels
  // gets its settings' defaults back first.
  void DeAllocateProcessor(tChannel* NodeChannel);
  // A channel's title changed: the processors of the sends it names take
  // their new names (every send to an aux output from the input channels
  // and group outputs; any other channel's own sends).
  void UpdateNameFromChannel(const tChannel* aChannel);
  // A structure change takes a channel type away: the processors serving
  // sends of that type's channels are free again.
  void RemoveAllProcessors(uint8_t aChannelType);
  // One entry per processor, in order: the route of the send it serves.
  void GetAllocation(tPivexProcessorAllocation& AllocationMap) const;
  // A cue's allocation comes back. ChannelAuxSendScope holds, per input
  // channel type from 1 up, the channel numbers whose aux sends the recall
  // reaches; sends outside it and safe sends keep what they have.
  // Processors the allocation names and the group lacks are made.
  void SetAllocation(const tPivexProcessorAllocation& AllocationMap,
                     const std::vector<std::bitset<256>>& ChannelAuxSendScope);
};

// The processor channels up to index Last, made free and nameless where
// the group lacks them; the cue list's cues gain their channel snapshots.
void EnsurePivexProcessors(tPivexProcessors& Group, int Last);

// The send of channel ChannelID to aux AuxIndex (zero-based), or nil.
tAuxSendModule* PivexSendOf(uint16_t ChannelID, int AuxIndex);

// The console makes and reads its processor group as tPivexProcessors, and
// a renamed channel's processors follow it.
void InstallPivexProcessors();
