/*
 * Keeps channel-set membership and its controllers in step, and carries out the commands that name
 * a set or spill it. A channel's ChannelSets word is the source: counting and the search for a
 * free set read it, and adding a control group sets bits in it before the controllers are written
 * from it. The name and spill commands act on this console first and then, for a local change,
 * send on what was stored or decided. RegisterChannelSetCommands ties them to the command list, so
 * it has to run before a command can reach them.
 */
#include "surface/spill/ChannelSets.h"

#include <algorithm>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Globals.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/FaderModule.h"
#include "core/modules/ModuleSupport.h"
#include "surface/banks/Spiller.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/spill/SpillSetsForm.h"

namespace {

constexpr uint16_t cmdChannelSets = 1910, subSetName = 200, subSpillSet = 220;
constexpr uint16_t cmdSpillControlGroupOfSets = 1920;
constexpr uint16_t cmdSetSpillPanel = 1720;
constexpr size_t kSetNameLength = 15;

// The panels that show set names and members take them again.
void RefreshSetPanels() {
  if (SpillSetsForm) SpillSetsForm->RefreshRequired = true;
}

}  // namespace

// Split at 24 bits, each piece leaves a float's exponent field at 1 or less, so neither can become
// an infinity or NaN as a controller value. Sets 0x81000005 gives the pattern 0x000005 here and
// 0x81 in the high value.
float ChannelSetsLowValue(uint32_t Sets) { return BitsFloat(int32_t(Sets & 0xFFFFFFu)); }
float ChannelSetsHighValue(uint32_t Sets) { return BitsFloat(int32_t(Sets >> 24)); }

// Counts is added to, not cleared, so calls for several types sum up; the caller zeroes it first.
// A channel with bits 0 and 2 set raises Counts[0] and Counts[2] by one each.
void CountSetMembersOfType(int ChannelType, std::array<int, kChannelSetSlots>& Counts) {
  const tGroup* group = tConsole::FindGroup(uint8_t(ChannelType));
  if (!group) return;
  for (int32_t i = 0; i < group->Count(); ++i)
    if (const tChannel* ch = group->Channel(i))
      for (int n = 0; n < kChannelSetCount; ++n)
        if ((ch->DataRec.ChannelSets >> n) & 1u) ++Counts[size_t(n)];
}

// Only membership decides: a set that has a name but no member still counts as free.
int FindFreeChannelSet() {
  std::array<int, kChannelSetSlots> counts{};
  for (uint8_t type : kChannelSetTypes) CountSetMembersOfType(type, counts);
  for (int n = 0; n < kChannelSetCount; ++n)
    if (counts[size_t(n)] == 0) return n;
  return -1;
}

void SendChannelSetsControllers(tChannel* Channel) {
  if (!Channel || !TheConsole) return;
  // The ID holds the channel type in its high byte and the number in its low byte: 0x0512 is type
  // 5, number 0x12.
  const uint8_t module = ChannelTypeModule(Channel->ID() >> 8);
  const uint32_t sets = Channel->DataRec.ChannelSets;
  for (uint8_t band = 0; band < 2; ++band) {
    const tControlID id(ci::Sets, module, band, uint8_t(Channel->ID()), uint8_t(Channel->ID() >> 8));
    if (tController* c = TheConsole->FindControllerID(id))
      c->SetFromSurface(false, band == 0 ? ChannelSetsLowValue(sets) : ChannelSetsHighValue(sets));
  }
}

void AddControlGroupToChannelSet(int Set, int ControlGroupIndex) {
  if (Set < 0 || Set >= kChannelSetSlots) return;
  const tGroup* cgs = tConsole::FindGroup(cgControlGroups);
  if (!cgs || ControlGroupIndex < 0 || ControlGroupIndex >= cgs->Count()) return;
  const tChannel* cgChannel = cgs->Channel(ControlGroupIndex);
  // The table is indexed by the number in the channel's ID, not by its place in the list. A null
  // channel gives -1, which the next check turns away.
  const int n = cgChannel ? cgChannel->ID() & 0xFF : -1;
  if (n < 0 || n >= kControlGroupCount || !ControlGroupTable[size_t(n)]) return;
  const tGroupMembers& members = ControlGroupTable[size_t(n)]->GroupMembers;
  for (int32_t i = 0; i < members.Count(); ++i) {
    tChannel* ch = modules::ChannelOf(members.Member(i));
    if (!ch) continue;
    // The bit goes in first because the send reads ChannelSets back from the channel.
    ch->DataRec.ChannelSets |= 1u << Set;
    SendChannelSetsControllers(ch);
  }
}

void ChannelSetNameCommand(int32_t Set, const std::string& Text, bool Local) {
  if (Set < 0 || Set >= kChannelSetCount) return;
  std::string& name = ChannelSetNames[size_t(Set)].Name;
  name = Text.substr(0, kSetNameLength);
  SetSessionChanged(true);
  RefreshSetPanels();
  if (Local && NetworkLayerHooks.SendCommandString)
    NetworkLayerHooks.SendCommandString(cmdChannelSets, subSetName, Set, name);
}

void SpillSetCommand(int32_t Index, int32_t Value, bool Local) {
  // Value 0 passes with any Index, since ending a spill needs no set. Past the next line a nonzero
  // v means Index is 1 to 24.
  if (Value != 0 && (Index < 0 || Index > kChannelSetCount)) return;
  int32_t v = Index == 0 ? 0 : Value;
  tSpiller& spiller = Spiller();
  // Index counts from 1 and SetSpilled from 0: a toggle with Index 5 ends the spill if set 4 is
  // spilled, and otherwise spills set 4.
  if (v < 0) v = spiller.SetSpilled() == Index - 1 ? 0 : 1;
  if (v != 0) {
    // A spilled control group ends through its own command, not passed on.
    if (spiller.CGSpilled() >= 0 && CommandList) CommandList->Execute(cmdSpillControlGroupOfSets, 0, 0, 0, false);
    spiller.SpillSet(Index - 1);
  } else if (spiller.SetSpilled() >= 0) {
    spiller.ClearSpill();
  }
  if (SpillSetsForm) SpillSetsForm->DisplaySpilledSet(spiller.SetSpilled());
  // The settled v is sent, not the -1 of a toggle, so a peer in a different state ends up the same
  // way instead of flipping.
  if (Local && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(cmdChannelSets, subSpillSet, Index, v, false);
}

void DrawChannelSetColour(gfx::TCanvas& Canvas, const gfx::TRect& Rect, int Set) {
  // A rectangle 24 high puts the swatch 4 pixels down; one lower than 16 starts it at the top.
  const int top = Rect.Top + std::max(0, (Rect.Height() - 16) / 2);
  const gfx::TRect swatch{Rect.Left, top, Rect.Left + 10, top + 16};
  if (Set >= 0 && Set < kChannelSetSlots) {
    Canvas.Pen.Color = gfx::clBlack;
    Canvas.Brush.Color = gfx::TColor(ChannelSetNames[size_t(Set)].Colour);
    Canvas.Rectangle(swatch);
  } else {
    Canvas.Brush.Color = gfx::clGray;
    Canvas.FrameRect(swatch);
  }
}

void RegisterChannelSetCommands() {
  EnsureCommandList();
  // Has to come first: the calls below use CommandList without a null check.
  CommandList->CreateStringItem(cmdChannelSets, subSetName, "Channel Set Name", 0,
                                [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                                  ChannelSetNameCommand(Index, v.Text, Local);
                                });
  CommandList->CreateItem(cmdChannelSets, subSpillSet, "Spill Set", mgLayout,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            SpillSetCommand(Index, v.Int, Local);
                          },
                          0, 1);
  CommandList->CreateItem(cmdSetSpillPanel, 0, "Set Spill panel", mgLayout,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            SpillSetsPanelCommand(v.Int);
                            if (Local && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(cmdSetSpillPanel, 0, Index, v.Int, false);
                          },
                          0, 1);
}
