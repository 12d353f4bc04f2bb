/*
 * Lays the members of a channel set or control group out over the spill layer of one or two bays.
 * A spill collects the members into SpilledChannelList, deals them strip by strip into that
 * layer's banks, then has each bay that received channels switch to its first spill row.
 * SpilledSet and SpilledCG tell which spill is active; they must be set before the banks are
 * prepared, since the bank names come from them. SavedLayers keeps the layer each bay left, and
 * ClearSpill uses it to put the bays back.
 */
#include "surface/banks/Spiller.h"

#include <algorithm>
#include <string>

#include "console/ConsoleSettings.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/FaderModule.h"
#include "core/modules/ModuleSupport.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/OutputChannelForm.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/LCDbuttons.h"

namespace {

// The order in which the channel types of a set are spilled.
constexpr uint8_t kSpillTypeOrder[] = {cgInputs1,        cgAuxOutputs, cgGroupOutputs,   cgMatrixOutputs,
                                       cgControlGroups,  cgMultis,     cgSoftChannels,   cgTalkbackInput};
// The LCD colour of every spill bank.
constexpr int kSpillBankLCDColour = 6;
// The external-control bits a re-used strip screen must share.
constexpr uint8_t kExternalControlBits = 0x74;
constexpr uint8_t kNoSpillRow = 255;
// Bays are numbered from 1, so an array indexed by bay number needs at least one entry more than
// this.
constexpr int kSpillBays = 2;

// The bays a spill fills, first to last, for this console's type and the
// spill direction; empty where the type has none.
std::vector<int> SpillSurfaceOrder(int Direction) {
  switch (ConsoleType) {
    case 14: case 19: case 20: case 21: case 23: case 24:
      return Direction == 2 ? std::vector<int>{2, 1} : std::vector<int>{1, 2};
    case 15: case 16: case 17: case 22: case 25:
      return Direction == 2 ? std::vector<int>{1, 2} : std::vector<int>{2, 1};
    case 18:
      return {1};
    default:
      return Direction == 2 ? std::vector<int>{2, 1} : std::vector<int>{1, 2};
  }
}

// The clamp keeps Row - 1 inside a layer's BankSlots, whatever number of rows the settings hold.
int SpillRows() { return std::clamp(SurfaceLayoutSettings.BankSlots, 1, kLayoutSlots); }

}  // namespace

tSpiller& Spiller() {
  static tSpiller spiller;
  return spiller;
}

tSpiller::tSpiller() { SpilledChannelList.reserve(24); }

void tSpiller::SpillSet(int n) {
  // ClearSpill resets both spill numbers, so it must run before the new one is stored. An active
  // control group also ends here, because SpilledSet is then -1 and differs from n.
  if (SpillActive() && n != SpilledSet) ClearSpill();
  SpilledSet = n;
  CollectSet(n);
  if (SpilledChannelList.empty()) {
    SpilledSet = -1;
    return;
  }
  SpillList();
}

void tSpiller::SpillCG(int n) {
  if (SpillActive() && n != SpilledCG) ClearSpill();
  SpilledCG = n;
  CollectCG(n);
  if (SpilledChannelList.empty()) {
    SpilledCG = -1;
    return;
  }
  SpillList();
}

void tSpiller::CollectSet(int n) {
  InputGroup = nullptr;
  SpilledChannelList.clear();
  // n is a bit number in the channel's 32-bit set mask: a mask of 5 puts the channel in sets 0 and
  // 2.
  if (!TheConsole || n < 0 || n > 31) return;
  for (uint8_t type : kSpillTypeOrder) {
    const tGroup* group = tConsole::FindGroup(type);
    if (!group || group->Count() == 0) continue;
    if (type == cgInputs1) InputGroup = group;
    for (int32_t i = 0; i < group->Count(); ++i)
      if (tChannel* ch = group->Channel(i); ch && (ch->DataRec.ChannelSets >> n) & 1u)
        SpilledChannelList.push_back(ch);
  }
}

void tSpiller::CollectCG(int n) {
  InputGroup = nullptr;
  SpilledChannelList.clear();
  if (!TheConsole || n < 0 || n >= kControlGroupCount || !ControlGroupTable[size_t(n)]) return;
  const tGroupMembers& members = ControlGroupTable[size_t(n)]->GroupMembers;
  for (int32_t i = 0; i < members.Count(); ++i) {
    tChannel* ch = modules::ChannelOf(members.Member(i));
    // The high byte of a channel ID is its type. A buss's single legs get no strip of their own.
    if (!ch || (ch->ID() >> 8) == cgBussLegs) continue;
    if (std::find(SpilledChannelList.begin(), SpilledChannelList.end(), ch) != SpilledChannelList.end()) continue;
    if ((ch->ID() >> 8) == cgInputs1) InputGroup = tConsole::FindGroup(cgInputs1);
    SpilledChannelList.push_back(ch);
  }
  // Strips follow channel type, then logical number, not the order in which members joined the
  // group.
  std::stable_sort(SpilledChannelList.begin(), SpilledChannelList.end(), [](const tChannel* a, const tChannel* b) {
    if ((a->ID() >> 8) != (b->ID() >> 8)) return (a->ID() >> 8) < (b->ID() >> 8);
    return a->DataRec.nLogicalChannel < b->DataRec.nLogicalChannel;
  });
}

int tSpiller::PrepareSpillBank(int Surface, int Row, bool Create) {
  if (!ChannelBanks) return -1;
  // A reference into the layout: assigning slot below is what enters a new bank in the spill
  // layer.
  int16_t& slot = ConsoleLayout.Section(Surface).BankSlots[kSpillLayer][size_t(Row - 1)];
  tChannelBankRec* bank = slot >= 0 ? ChannelBanks->Bank(slot) : nullptr;
  // A cleared bank still has an index but counts as missing, so it is replaced rather than filled.
  if (bank && bank->BankLocked == kBankCleared) bank = nullptr;
  if (!bank) {
    if (!Create) return -1;
    bank = ChannelBanks->CreateBank(nullptr);
    // The layout stores bank indexes while CreateBank returns a pointer, so the list is searched
    // for the index.
    for (int32_t i = 0; i < ChannelBanks->Count(); ++i)
      if (ChannelBanks->Bank(i) == bank) slot = int16_t(i);
  }
  // Only the bank's record is emptied here; strip screens that exist are blanked or closed by
  // PutChannelOnStrip, which the caller runs for each strip.
  if (!Create) {
    bank->Name.clear();
    bank->SubName.clear();
    bank->LCDColour = 0;
    bank->ChannelIDs.fill(0);
    return slot;
  }
  if (SpilledSet >= 0) {
    bank->Name = ChannelSetNames[size_t(SpilledSet)].Name.substr(0, 15);
    bank->SubName = "set " + std::to_string(SpilledSet + 1);
  } else {
    const tChannel* cg = TheConsole ? TheConsole->FindChannelID(uint16_t(cgControlGroups << 8 | SpilledCG)) : nullptr;
    bank->Name = cg ? cg->Title().substr(0, 15) : std::string();
    bank->SubName = "CG " + std::to_string(SpilledCG + 1);
  }
  bank->LCDColour = uint32_t(LCDColours[kSpillBankLCDColour]);
  if (InputGroup)
    for (int s = 1; s <= kBankStrips; ++s) InputGroup->SetBankDefaultRotaries(*bank, s);
  return slot;
}

void tSpiller::PutChannelOnStrip(int BankIndex, int Strip, tChannel* Channel) {
  tChannelBankRec* bank = ChannelBanks ? ChannelBanks->Bank(BankIndex) : nullptr;
  if (!bank) return;
  const uint16_t newID = Channel ? Channel->ID() : 0;
  TChannelForm*& form = bank->ChannelForms[size_t(Strip - 1)];
  if (form) {
    const auto* shown = dynamic_cast<const tChannel*>(form->Channel);
    uint16_t shownID = shown ? shown->ID() : 0;
    if (Channel && shown) {
      const auto* output = dynamic_cast<const TOutputChannelForm*>(form);
      const bool outputWidth = output && output->DisplayStereoMode != Channel->ChannelStereoMode();
      const bool differ = shown->StereoMode() != Channel->StereoMode() ||
                          (shown->DataRec.ExternalControllers & kExternalControlBits) !=
                              (Channel->DataRec.ExternalControllers & kExternalControlBits);
      // A zero ID makes the shown strip count as blank, so a channel of the same type but another
      // width or control set gets a new screen instead of being re-bound.
      if (outputWidth || differ) shownID = 0;
    }
    if ((shownID >> 8) != (newID >> 8)) {
      // Another kind of strip: the bank switch builds the right screen.
      TChannelForm* closing = form;
      // form refers to the bank's own entry, so the bank has let go of the screen before it
      // closes. The null entry also makes SwitchBank build a new one.
      form = nullptr;
      if (ModelScreenHooks.CloseStripForm) ModelScreenHooks.CloseStripForm(closing);
    } else if (shownID != newID) {
      form->SetChannel(Channel);
    }
  }
  // Stored even where no screen exists: SwitchBank later creates the missing strip from this ID.
  bank->ChannelIDs[size_t(Strip - 1)] = newID;
}

void tSpiller::SpillList() {
  if (SpilledChannelList.empty()) return;
  const std::vector<int> order = SpillSurfaceOrder(IniSettings.SpillDirection);
  if (order.empty()) return;
  const bool across = IniSettings.SpillDirection == 0;
  const int rows = SpillRows();
  // The banks the bays show are hidden while their screens are re-bound:
  // each binding would repaint a shown screen. A bay that is given
  // channels shows its spill bank at the end; the others show theirs again.
  std::vector<ui::TForm*> held;
  for (int s : order)
    if (tSurfaceForm* form = SurfaceFormOf(s); form && form->ActiveBankForm && form->ActiveBankForm->Visible()) {
      form->ActiveBankForm->SetVisible(false);
      held.push_back(form->ActiveBankForm);
    }
  size_t position = 0, surfaceIndex = 0;
  int row = 1, strip = 1, bank = -1;
  bool touched[kSpillBays + 2] = {};
  // One pass visits one strip. With 30 channels, twelve strips to a bank and direction 0 from bay
  // 1, bay 1 row 1 takes 12, bay 2 row 1 takes 12 and bay 1 row 2 takes 6. The passes continue
  // after the last channel to blank what an earlier spill left; channels beyond the last row of
  // the last bay get no strip.
  for (;;) {
    const int s = order[surfaceIndex];
    if (position < SpilledChannelList.size()) {
      touched[s] = true;
      tBankLayoutRec& layout = ConsoleLayout.Section(s);
      // Saved only on the way into the spill layer. Later strips, and a repeated spill of the same
      // set, find the bay already there and must not overwrite the layer to return to.
      if (layout.CurrentLayer != kSpillLayer) SavedLayers[size_t(s + 1)] = layout.CurrentLayer;
      layout.CurrentLayer = kSpillLayer;
      layout.CurrentRows[kSpillLayer] = 1;
      if (bank < 0) bank = PrepareSpillBank(s, row, true);
      PutChannelOnStrip(bank, strip, SpilledChannelList[position]);
    } else if (touched[s]) {
      // Without creation, rows that never had a spill bank stay without one. In a partly filled
      // row bank is still valid, so its channels are kept and only the remaining strips are
      // blanked.
      if (bank < 0) bank = PrepareSpillBank(s, row, false);
      if (bank >= 0) PutChannelOnStrip(bank, strip, nullptr);
    }
    ++position;
    if (++strip <= kBankStrips) continue;
    strip = 1;
    // Forces the next strip to prepare the bank of the row or bay it moves to.
    bank = -1;
    // Across, every bay's row 1 fills before any row 2; otherwise all rows of one bay fill before
    // the next bay starts.
    if (across) {
      if (++surfaceIndex >= order.size()) {
        surfaceIndex = 0;
        if (++row > rows) break;
      }
    } else if (++row > rows) {
      row = 1;
      if (++surfaceIndex >= order.size()) break;
    }
  }
  for (int s : order) {
    if (!touched[s]) continue;
    tSurfaceForm* form = SurfaceFormOf(s);
    if (!form) continue;
    // Functions 1, 2, 3 and 9 stay on the strip keys during a spill; a bay in any other, its open
    // menu included, goes to function 1.
    if (form->LCDFunction != 1 && form->LCDFunction != 2 && form->LCDFunction != 3 && form->LCDFunction != 9)
      form->SwitchSurfaceLCDFunction(1);
    form->DisplayBankLCDs();
    const uint8_t current = ConsoleLayout.Section(s).CurrentRows[kSpillLayer];
    // Runs after all strips are dealt, because SwitchBank creates the missing screens, binds the
    // faders and shows the bank.
    if (current != kNoSpillRow) form->SwitchBank(s, current);
  }
  for (int s : order)
    if (tSurfaceForm* form = SurfaceFormOf(s); form && !touched[s] && form->ActiveBankForm &&
                                               std::find(held.begin(), held.end(), form->ActiveBankForm) != held.end())
      form->ActiveBankForm->SetVisible(true);
}

// Bays not on the spill layer are left alone, so a bay the spill never reached keeps its bank. The
// spilled channels are only pointers here, and clearing the list frees none of them.
void tSpiller::ClearSpill() {
  SpilledSet = SpilledCG = -1;
  SpilledChannelList.clear();
  for (int s = 1; s <= kSurfaceCount; ++s) {
    tBankLayoutRec& layout = ConsoleLayout.Section(s);
    tSurfaceForm* form = SurfaceFormOf(s);
    if (!form || layout.CurrentLayer != kSpillLayer) continue;
    // The layer must be restored before the calls below, since both DisplayBankLCDs and SwitchBank
    // read CurrentLayer to find their banks.
    layout.CurrentLayer = SavedLayers[size_t(s + 1)];
    form->DisplayBankLCDs();
    const uint8_t row = layout.CurrentLayer < kLayoutLayers ? layout.CurrentRows[layout.CurrentLayer] : kNoSpillRow;
    if (row != kNoSpillRow) form->SwitchBank(s, row);
  }
}
