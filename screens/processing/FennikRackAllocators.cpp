/*
 * Keeps a table of which rack runs on which engine channel and offers it to the console model
 * through three hooks. A rack's number is first computed by ObtainEngineChannels, which changes
 * nothing; AssignEngineChannel then records the rack and writes the number into it, and
 * UnAssignEngineChannels undoes both. The usage bit and the user pointer of a channel are set and
 * cleared together, so a change to one has to go with the other.
 */
#include "screens/processing/FennikRackAllocators.h"

#include "core/model/Channel.h"
#include "core/model/ModelHooks.h"
#include "core/modules/FennikRackModule.h"

namespace {

// Guards the table accesses that take a number from a caller, so the -1 that ObtainEngineChannels
// returns for "none" is ignored instead of used as an index.
bool ValidEngineChannel(int32_t n) { return n >= 0 && n < tFennikRackAllocator::kEngineChannels; }

}  // namespace

int32_t tFennikRackAllocator::FindUsingChannel(uint16_t ChannelID) const {
  for (int32_t n = 0; n < kEngineChannels; ++n)
    if (UsingChannels[size_t(n)] && UsingChannels[size_t(n)]->ID() == ChannelID) return n;
  return -1;
}

int32_t tFennikRackAllocator::ObtainEngineChannels(const tChannel* aChannel, bool, int32_t FennikRackType) const {
  if (!aChannel) return -1;
  // The low byte of the ID is the rack index. Index 5 with type 2 gives 2 * 16 + 5 = 37; types 0
  // to 7 fill 0..127, and a larger result is turned away by AssignEngineChannel.
  const int index = aChannel->ID() & 0xFF;
  if (index >= kChannelsPerType) return -1;
  return FennikRackType * kChannelsPerType + index;
}

void tFennikRackAllocator::AssignEngineChannel(tChannel* aChannel, int32_t nEngineChannel) {
  if (!ValidEngineChannel(nEngineChannel)) return;
  // A stand-in rack made with a real rack's ID (the scratch rack of the
  // factory presets) learns the number but does not take the record over:
  // freeing it must not free the real rack's engine channel.
  tChannel*& user = UsingChannels[size_t(nEngineChannel)];
  if (!user || !EngineChannelUsage.test(size_t(nEngineChannel))) {
    EngineChannelUsage.set(size_t(nEngineChannel));
    user = aChannel;
  }
  if (aChannel) aChannel->nAudioChannel = nEngineChannel;
}

void tFennikRackAllocator::Release(int32_t EngineChannel) {
  if (!ValidEngineChannel(EngineChannel)) return;
  EngineChannelUsage.reset(size_t(EngineChannel));
  UsingChannels[size_t(EngineChannel)] = nullptr;
}

void tFennikRackAllocator::UnAssignEngineChannels(tChannel* aChannel) {
  if (!aChannel || aChannel->nAudioChannel < 0) return;
  const int32_t own = aChannel->nAudioChannel;
  // Another rack is on record for this number, so this one just forgets it; the record and the
  // partner's channel stay as they are.
  if (ValidEngineChannel(own) && UsingChannels[size_t(own)] && UsingChannels[size_t(own)] != aChannel) {
    aChannel->nAudioChannel = -1;
    return;
  }
  Release(own);
  const bool evenOfPair = (aChannel->ID() & 1) == 0 && (aChannel->DataRec.ModuleSubType & kStereoBit) != 0;
  // An even rack index gives an even engine channel, so flipping the lowest bit finds the odd
  // neighbour in the same block: 36 becomes 37.
  if (evenOfPair && ValidEngineChannel(own)) {
    const int32_t partner = own ^ 1;
    // Read before Release, which clears the pointer needed to reach the partner.
    tChannel* user = UsingChannels[size_t(partner)];
    Release(partner);
    if (user) user->nAudioChannel = -1;
  }
  aChannel->nAudioChannel = -1;
}

bool tFennikRackAllocator::InUse(int32_t EngineChannel) const {
  return ValidEngineChannel(EngineChannel) && EngineChannelUsage.test(size_t(EngineChannel));
}

tChannel* tFennikRackAllocator::UsingChannel(int32_t EngineChannel) const {
  return ValidEngineChannel(EngineChannel) ? UsingChannels[size_t(EngineChannel)] : nullptr;
}

tFennikRackAllocator& FennikRackAllocator() {
  // Never freed: racks still give their engine channels back while the
  // console goes at program end.
  static auto* allocator = new tFennikRackAllocator;
  return *allocator;
}

// The hooks look the allocator up at each call, so installing them does not create it yet.
void InstallFennikRackAllocator() {
  ModelScreenHooks.FennikObtainEngineChannels = [](tChannel* Channel, bool Stereo, int Type) {
    return FennikRackAllocator().ObtainEngineChannels(Channel, Stereo, Type);
  };
  ModelScreenHooks.FennikAssignEngineChannel = [](tChannel* Channel, int EngineChannel) {
    FennikRackAllocator().AssignEngineChannel(Channel, EngineChannel);
  };
  ModelScreenHooks.FennikUnAssignEngineChannels = [](tChannel* Channel) {
    FennikRackAllocator().UnAssignEngineChannels(Channel);
  };
}
