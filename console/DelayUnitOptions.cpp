/*
 * Four options end up as settings on the channel groups here. A command's handler hands its
 * sub-ID, value and local flag to SetGroupDelayUnits, which checks the value, stores it in each
 * group found for that sub-ID and has the affected delay readouts shown again. The speakers panel
 * and the options panel follow once the groups hold the new value, and a local change is forwarded
 * last, so a rejected value reaches neither panels nor mirrored consoles.
 */
#include "console/DelayUnitOptions.h"

#include <initializer_list>

#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/OptionCommands.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"

namespace {

constexpr uint8_t kDelayModule = 9, kTotalDelay = 24, kFineDelay = 23;
// The effects' delay time.
constexpr uint8_t kFXModule = 21, kFXDelayTime = 2;
constexpr uint8_t kBeatsUnit = 3, kHighestUnit = 5;
constexpr int32_t kFewestRepeats = 2, kMostRepeats = 32;

// The channel groups each command speaks for.
constexpr std::initializer_list<uint8_t> kInputGroups = {1, 12};
constexpr std::initializer_list<uint8_t> kOutputGroups = {5, 6, 7, 11, 16};
constexpr std::initializer_list<uint8_t> kFXGroups = {14};
// The control room counts in them too: its speakers' delays show in the
// outputs' units.
constexpr std::initializer_list<uint8_t> kRepeatGroups = {1, 5, 6, 11, 12, 14, 15, 16};

// Every delay readout of the group shows its value again, now in the
// group's units.
void RefreshDelayReadouts(tGroup* Group) {
  // Group 14 has a single delay readout under its own module, so its second pass is skipped; it
  // would only build the same ID again. The other groups refresh both 24 and 23.
  const bool fx = Group->ID == 14;
  for (int i = 0; i < Group->Count(); ++i) {
    tChannel* ch = Group->Channel(i);
    if (!ch) continue;
    for (uint8_t p : {kTotalDelay, kFineDelay}) {
      if (fx && p == kFineDelay) continue;
      tControlID id(fx ? kFXDelayTime : p, fx ? kFXModule : kDelayModule, 0, 0, 0);
      id.SetIDhi(ch->ChannelID());
      if (tController* c = ch->FindController(id)) c->StoreTallyOutput(true);
    }
  }
}

}  // namespace

void SetGroupDelayUnits(uint16_t SubID, int32_t Value, bool Local) {
  if (!TheConsole) return;
  if (SubID == optRepeatsPerBar) {
    // Leaves before any group, panel or mirrored console is touched, so direct callers get the
    // same limits as the registered command.
    if (Value < kFewestRepeats || Value > kMostRepeats) return;
    for (uint8_t type : kRepeatGroups)
      if (tGroup* g = tConsole::FindGroup(type)) {
        g->RepeatsPerBar = uint8_t(Value);
        // Only the beats unit is counted in repeats per bar. A group in any other unit stores the
        // number for later, and its readouts stay as they are.
        if (g->DelayUnits == kBeatsUnit) RefreshDelayReadouts(g);
      }
  } else if (SubID == optInputDelayUnits || SubID == optOutputDelayUnits || SubID == optFXDelayUnits) {
    if (Value < 0 || Value > kHighestUnit) return;
    for (uint8_t type : SubID == optInputDelayUnits ? kInputGroups : SubID == optFXDelayUnits ? kFXGroups : kOutputGroups)
      if (tGroup* g = tConsole::FindGroup(type)) {
        g->DelayUnits = uint8_t(Value);
        RefreshDelayReadouts(g);
      }
  } else {
    return;
  }
  // The control room's speaker delays count in the outputs' units.
  if (SubID != optInputDelayUnits && SubID != optFXDelayUnits)
    if (ISpeakersPanel* speakers = OpenPanels().Find<ISpeakersPanel>()) speakers->RefreshSpeakerDelays();
  RefreshOptionsPanel();
  // A change that arrives with Local false stops here, which keeps consoles from sending the same
  // change back and forth.
  if (Local) ForwardOption(SubID, 0, Value);
}

void RegisterDelayUnitsCommands() {
  EnsureCommandList();
  auto handler = [](tCommandList*, uint16_t Sub, int32_t, const tCommandValue& v, bool Local) {
    SetGroupDelayUnits(Sub, v.Int, Local);
  };
  // The position in this list is the stored unit: "bpm" at 3 must match kBeatsUnit and "samples"
  // at 5 must match kHighestUnit.
  const std::vector<std::string> units = {"secs", "feet", "metres", "bpm", "frames", "samples"};
  CommandList->CreateItem(kOptionsCommandGroup, optRepeatsPerBar, "Delay repeats per bar", kOptionsCommandGroup,
                          handler, kFewestRepeats, kMostRepeats);
  CommandList->CreateItem(kOptionsCommandGroup, optInputDelayUnits, "Inputs Delay units", kOptionsCommandGroup,
                          handler, 0, kHighestUnit, units);
  CommandList->CreateItem(kOptionsCommandGroup, optOutputDelayUnits, "Outputs Delay units", kOptionsCommandGroup,
                          handler, 0, kHighestUnit, units);
  CommandList->CreateItem(kOptionsCommandGroup, optFXDelayUnits, "FX Delay units", kOptionsCommandGroup, handler, 0,
                          kHighestUnit, units);
}
