/*
 * Creates and removes FX channels and keeps their group sorted by logical number. Creating and
 * removing make their checks first, so a refused request leaves both the group and the effects
 * panel as they were. The panel is cleared before a module or channel is deleted, since it may
 * still show it.
 */
#include "core/model/FXChannels.h"

#include <bitset>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"

namespace {
constexpr int kHighestLogicalNumber = 255;

// The effects panel shows modules that are about to go.
void ClearEffectsPanel() {
  if (ModelScreenHooks.ClearEffects) ModelScreenHooks.ClearEffects();
}
}  // namespace

int MaxFXChannels() {
  // Before the console's type is read the console is the program's own model.
  const int n = ConsoleTypeTableValue(cgFX, ConsoleType);
  return n != 0 ? n : ConsoleTypeTableValue(cgFX, kTarsine5ConsoleType);
}

tChannel* CreateFXChannel(uint16_t ChannelID, uint8_t StereoMode) {
  tGroup* group = tConsole::FindGroup(cgFX);
  if (!group || (ChannelID >> 8) != cgFX || group->Count() >= MaxFXChannels()) return nullptr;
  std::bitset<kHighestLogicalNumber + 1> used;
  for (int32_t i = 0; i < group->Count(); ++i) {
    const tChannel* c = group->Channel(i);
    if (c->ID() == ChannelID) return nullptr;
    // A number above 255 is left out because set throws on a position outside the bitset.
    if (c->DataRec.nLogicalChannel <= kHighestLogicalNumber) used.set(c->DataRec.nLogicalChannel);
  }
  uint16_t number = 1;
  while (number <= kHighestLogicalNumber && used.test(number)) ++number;
  if (number > kHighestLogicalNumber) return nullptr;
  ClearEffectsPanel();
  tChannel* c = tChannel::Create(group, ChannelID, 0, StereoMode);
  c->DataRec.nLogicalChannel = number;
  // With 1, 2 and 4 in use the new number is 3; the walk passes 1 and 2 and stops at 4, so the
  // channel goes in at index 2.
  int32_t at = 0;
  while (at < group->Count() && group->Channel(at)->DataRec.nLogicalChannel <= number) ++at;
  group->Insert(at, c);
  return c;
}

void FreeFXModule(tChannel& FXChannel) {
  ClearEffectsPanel();
  if (FXChannel.Count() > 0) FXChannel.FreeItem(FXChannel.Module(0));
}

void RemoveFXChannel(uint16_t ChannelID, bool FromSnapshot) {
  tGroup* group = tConsole::FindGroup(cgFX);
  if (!group || !TheConsole) return;
  const int32_t i = group->FindChannelIndex(ChannelID);
  if (i < 0) return;
  tChannel* c = group->Channel(i);
  ClearEffectsPanel();
  TheConsole->UnrouteAllUsing(ChannelID, true, true, true, FromSnapshot);
  // The delete below relies on Remove leaving the channel object alive.
  group->Remove(c);
  delete c;
}
