// Which channels a cue makes members of which control group: the two
// membership words of each channel snapshot's fader module snapshot (band
// 0 for groups 0 to 23, band 1 for 24 to 47). A channel leaving its last
// group of an auto-muting control group is stored muted in that cue, and
// one joining its first is stored open.
#include <bit>
#include <bitset>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ControlGroup.h"
#include "snapshots/ConsoleSnapshot.h"

namespace {

constexpr uint8_t kMemberWords = 4, kMemberMute = 34;
// With only bits 0 to 23 in use, a word viewed as a float can never be a NaN, which needs bits 23
// to 30 all set.
constexpr int kGroupsPerBand = 24;
constexpr int kControlGroups = 48;
constexpr uint16_t kFirstAuxOutputID = 0x0500, kLastGroupOutputID = 0x06FF;

uint16_t ControlGroupChannel(int CG) { return uint16_t(cgControlGroups * 256 + CG); }

// Asks the live console, not the cue, and the first control group module that has the control
// decides. Without a console or channel nothing auto-mutes.
bool AutoMutes(int CG) {
  const tChannel* ch = TheConsole ? TheConsole->FindChannelID(ControlGroupChannel(CG)) : nullptr;
  if (!ch) return false;
  for (int32_t i = 0; i < ch->Count(); ++i)
    if (const auto* cg = dynamic_cast<const tControlGroup*>(ch->Module(i)); cg && cg->AutoMuteControl)
      return cg->AutoMuteControl->OutputValue != 0;
  return false;
}

// The word is the float's bit pattern, not its number; a missing record (negative index) reads as
// no groups.
uint32_t Word(const tModuleSnapshot& M, int32_t Record) {
  return Record < 0 ? 0u : std::bit_cast<uint32_t>(M.Data[size_t(Record)].Value);
}

void StoreMute(tModuleSnapshot& M, uint16_t ChannelID, float Value) {
  M.SetControllerValue(tControlID(kMemberMute, mtFader, 0, uint8_t(ChannelID), uint8_t(ChannelID >> 8)), Value, false);
}

// One channel snapshot joins the group, or with Toggling leaves it when a
// member; a shared fader module snapshot is made its own first.
void ChangeMember(tChannelSnapshot& C, uint8_t CG, bool Toggling) {
  int32_t f = C.FindModuleIndex(mtFader);
  if (f < 0) return;
  tModuleSnapshot* M = C.ModuleSnapshots.Ptr(size_t(f));
  // Group 30 is bit 6 of band 1. The other band's word is read as well, because a channel's first
  // or last group is judged over all 48.
  const uint8_t band = uint8_t(CG / kGroupsPerBand);
  const uint32_t other = Word(*M, M->FindControllerIndex(uint8_t(1 - band), mtFader, kMemberWords));
  const int32_t r = M->FindControllerIndex(band, mtFader, kMemberWords);
  if (r < 0) return;
  uint32_t mask = Word(*M, r);
  const uint32_t bit = 1u << (CG % kGroupsPerBand);
  const bool member = (mask & bit) != 0;
  // Assigning a group twice without toggling changes nothing and leaves a shared snapshot shared.
  if (member && !Toggling) return;
  // Other users of the shared snapshot must not see the change. M has to point to the copy from
  // here on, while r is still used as its index, so the copy must keep the records in the same
  // order.
  if (M->UserCount > 1) {
    M = C.ReplaceModuleSnapshot(f, true);
    if (!M) return;
  }
  if (!member) {
    mask |= bit;
    // The mask equals the new bit only when this band held no group before, and other covers the
    // second band.
    if (mask == bit && other == 0 && AutoMutes(CG)) StoreMute(*M, C.ChannelID, 0.0f);
  } else {
    mask &= ~bit;
    if (mask == 0 && other == 0 && AutoMutes(CG)) StoreMute(*M, C.ChannelID, 1.0f);
  }
  M->Data[size_t(r)].Value = std::bit_cast<float>(mask);
}

}  // namespace

void tConsoleSnapshot::AssignCGMember(uint16_t ChannelID, uint8_t CG, bool Toggling) {
  if (CG >= kControlGroups) return;
  const int32_t c = FindChannelIndex(ChannelID);
  if (c < 0) return;
  ChangeMember(Channels[size_t(c)], CG, Toggling);
  // Every leg of a multi-channel bus belongs to the same groups.
  if (ChannelID < kFirstAuxOutputID || ChannelID > kLastGroupOutputID || !TheConsole) return;
  // The legs are known only to the live console; without one, just the named channel changes. Legs
  // that the cue does not hold are skipped.
  const tChannel* channel = TheConsole->FindChannelID(ChannelID);
  if (!channel || channel->StereoMode() <= 1) return;
  for (int m = 1; m < channel->GetMultiCount(); ++m) {
    const tChannel* leg = channel->GetMultiMember(m);
    if (!leg) continue;
    if (const int32_t l = FindChannelIndex(leg->ID()); l >= 0) ChangeMember(Channels[size_t(l)], CG, Toggling);
  }
}

// Each channel snapshot in the cue is visited by itself, so the legs of a bus need no separate
// walk here. Removal goes through ChangeMember, so the auto-mute rule applies too.
void tConsoleSnapshot::ClearCGMembers(uint8_t CG) {
  if (CG >= kControlGroups) return;
  const uint32_t bit = 1u << (CG % kGroupsPerBand);
  const uint8_t band = uint8_t(CG / kGroupsPerBand);
  for (tChannelSnapshot& c : Channels) {
    const int32_t f = c.FindModuleIndex(mtFader);
    if (f < 0) continue;
    const tModuleSnapshot& M = *c.ModuleSnapshots.Ptr(size_t(f));
    const int32_t r = M.FindControllerIndex(band, mtFader, kMemberWords);
    // The bit is tested first because toggling a channel that is not a member would add it.
    if (r >= 0 && (Word(M, r) & bit)) ChangeMember(c, CG, true);
  }
}

namespace {

// Group 30 is found by shifting the high word right by 6.
bool HoldsGroup(const tChannelSnapshot& c, uint8_t CG) {
  if (CG >= kControlGroups) return false;
  const auto [low, high] = c.GetControlGroups();
  return (((CG < kGroupsPerBand) ? low : high) >> (CG % kGroupsPerBand)) & 1u;
}

}  // namespace

// Only inputs, buses and matrix outputs count; a membership word on any other channel type is
// ignored.
bool tConsoleSnapshot::CGHasMembers(uint8_t CG) const {
  for (const tChannelSnapshot& c : Channels) {
    const uint8_t type = uint8_t(c.ChannelID >> 8);
    if (((type >= cgInputs1 && type <= cgGroupOutputs) || type == cgMatrixOutputs) && HoldsGroup(c, CG)) return true;
  }
  return false;
}

void tConsoleSnapshot::GetControlGroupMembers(uint8_t CG, std::bitset<256>& Inputs1, std::bitset<256>& Inputs2,
                                              std::bitset<256>& Auxes, std::bitset<256>& Groups,
                                              std::bitset<256>& Matrix) const {
  // The caller's sets are emptied first, so a group number of 48 or above gives five empty sets.
  Inputs1.reset();
  Inputs2.reset();
  Auxes.reset();
  Groups.reset();
  Matrix.reset();
  for (const tChannelSnapshot& c : Channels) {
    std::bitset<256>* set = nullptr;
    switch (c.ChannelID >> 8) {
      case cgInputs1: set = &Inputs1; break;
      case cgInputs2: set = &Inputs2; break;
      case cgAuxOutputs: set = &Auxes; break;
      case cgGroupOutputs: set = &Groups; break;
      case cgMatrixOutputs: set = &Matrix; break;
      default: break;
    }
    // The low byte of the ID is the channel's place in its set: 0x0103 sets bit 3.
    if (set && HoldsGroup(c, CG)) set->set(c.ChannelID & 0xFF);
  }
}

// Bit n stands for group n, so a value of 5 lists groups 0 and 2. The titles are those stored in
// the cue, and a group it does not hold is left out without an extra comma.
std::string tConsoleSnapshot::GetControlGroupNames(uint64_t CGs) const {
  std::string names;
  for (int n = 0; n < ConsoleRec.nControlGroups && n < kControlGroups; ++n) {
    if (!((CGs >> n) & 1u)) continue;
    const int32_t c = FindChannelIndex(ControlGroupChannel(n));
    if (c < 0) continue;
    if (!names.empty()) names += ", ";
    names += Channels[size_t(c)].ChannelTitle;
  }
  // The limit is in bytes, so the last name may be cut short.
  if (names.size() > 255) names.resize(255);
  return names;
}
