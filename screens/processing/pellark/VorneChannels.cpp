/*
 * Runs the bookkeeping of Vorne channel runs in one program-wide allocator and ties it to the
 * model and the main form through hooks. A caller asks ObtainChannels for a start, takes the run
 * with AssignChannels and later returns it, with the same start and length, through
 * UnAssignChannels. The bitset tells which channels are used and ChannelsAvailable how many are
 * left, so the two have to change together.
 */
#include "screens/processing/pellark/VorneChannels.h"

#include <string>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "core/model/Channel.h"
#include "core/model/ModelHooks.h"
#include "screens/processing/pellark/VorneModules.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

int ConfiguredCount() { return VorneChannelCount < 0 ? 0 : VorneChannelCount; }

bool Valid(int n) { return n >= 0 && n < tVorneChannelAllocator::kChannels; }

}  // namespace

tVorneChannelAllocator::tVorneChannelAllocator() { UpdateChannelsAvailable(); }

tVorneChannelAllocator::~tVorneChannelAllocator() = default;

void tVorneChannelAllocator::UpdateChannelsAvailable() {
  const int count = ConfiguredCount();
  ChannelsAvailable = count;
  if (count >= kChannels) return;
  ChannelUsage.reset();
  // Bits from the count upward are set so that the search in ObtainChannels passes over them: with
  // 64 configured, bits 64 to 255 are set and the last start for a pair is 62.
  for (int n = count; n < kChannels; ++n) ChannelUsage.set(size_t(n));
}

int tVorneChannelAllocator::ObtainChannels(int Count) const {
  // A Count of 0 would never move the search loop on, so it is refused here along with requests
  // larger than what is left.
  if (Count < 1 || ChannelsAvailable < Count) return -1;
  // The start moves in steps of Count, so a run of 6 can start at 0, 6 or 12. At 252 the indexes
  // 256 and 257 count as free, and the end check then turns that run down with -1.
  for (int start = 0; start < kChannels; start += Count) {
    bool free = true;
    for (int n = start; n < start + Count && free; ++n) free = !Valid(n) || !ChannelUsage.test(size_t(n));
    if (free) return start + Count <= kChannels ? start : -1;
  }
  return -1;
}

void tVorneChannelAllocator::AssignChannels(int nChannel, int Count) {
  bool anyUsed = false;
  for (int n = nChannel; n < nChannel + Count; ++n)
    if (Valid(n)) {
      anyUsed = anyUsed || ChannelUsage.test(size_t(n));
      ChannelUsage.set(size_t(n));
    }
  // The number left drops only when the whole run was free before, so assigning the same run twice
  // counts it once.
  if (!anyUsed) ChannelsAvailable -= Count;
}

void tVorneChannelAllocator::UnAssignChannels(int nChannel, int Count) {
  bool anyUsed = false;
  for (int n = nChannel; n < nChannel + Count; ++n)
    if (Valid(n)) {
      anyUsed = anyUsed || ChannelUsage.test(size_t(n));
      ChannelUsage.reset(size_t(n));
    }
  if (anyUsed) ChannelsAvailable += Count;
}

void tVorneChannelAllocator::VorneWarning(const tChannel* aChannel, int Workstation) {
  if (Workstation < 0 || Workstation >= kWorkstations) Workstation = 0;
  TWarningForm*& slot = VorneWarningForm[size_t(Workstation)];
  if (slot || !aChannel) return;
  const std::string text = "Pellark Processing not available\r\n" + ChannelShortName(uint8_t(aChannel->ID() >> 8)) +
                           " " + std::to_string(aChannel->DataRec.nLogicalChannel) +
                           " cannot use Pellark Processing because\r\n" + "the maximum of " +
                           std::to_string(ConfiguredCount()) + " processors are already in use";
  slot = ShowWarning(text, Workstation);
  if (slot) slot->SetVarPointer(&slot);
}

tVorneChannelAllocator& VorneChannelAllocator() {
  // Never freed: the last channels give their runs back while the console
  // goes at program end.
  static auto* allocator = new tVorneChannelAllocator;
  return *allocator;
}

void InstallVorneProcessing() {
  VorneChannelAllocator();
  ModelScreenHooks.CreateVorneModule = [](tChannel* Channel, const tControlID& ID) {
    return CreateVorneModule(Channel, ID);
  };
  ModelScreenHooks.AssignVorneChannels = [](int First, int Count) {
    VorneChannelAllocator().AssignChannels(First, Count);
  };
  ModelScreenHooks.ObtainVorneChannels = [](int Count) { return VorneChannelAllocator().ObtainChannels(Count); };
  ModelScreenHooks.ReleaseVorneChannel = [](tModule* PreAmp) {
    auto* pre = dynamic_cast<tVorneModule*>(PreAmp);
    // Giving the run back unpatches it first.
    if (pre && pre->VorneChannelNumber >= 0) pre->DeallocateVorneChannel();
  };
  ScreenLayerHooks.UpdateVorneChannelsAvailable = [] { VorneChannelAllocator().UpdateChannelsAvailable(); };
}
