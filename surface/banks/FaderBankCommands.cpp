/*
 * Carries out the edits of the work surface's fader-bank layout and registers them as commands of
 * group 1700. A slot number names surface, layer and row; ConsoleLayout turns it into a bank index
 * and ChannelBanks holds the record behind that index, so a swap exchanges indexes, not records. A
 * typical edit checks its arguments, lets the hardware strips go if the slot is being shown,
 * changes the bank or the layout, redraws through RefreshSlot, marks the session changed and, if
 * made here, is passed on to the peers. The lock checks for relay commands sit mostly in the
 * registered handlers, so a direct call to an edit function bypasses them.
 */
#include "surface/banks/FaderBankCommands.h"

#include "console/ConsoleSettings.h"
#include "console/ConsoleStart.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/model/ConsoleLayout.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/banks/FaderBanksForm.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "core/lib/StoredImage.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "platform/sys/Messages.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/overview/OverviewBank.h"
#include "surface/model/SurfaceStore.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/TouchForms.h"

namespace {
constexpr uint16_t cmdFaderBanks = 1700, cmdBankReport = 1040;
// The sub-command numbers also travel to the peers, and FaderBanksForm.cpp repeats some of them in
// its own enum, so a changed number has to change in both places and on the mirrored consoles.
enum : uint16_t {
  fbPanel = 0,
  fbName = 1,
  fbSubName = 2,
  fbColour = 3,
  fbLock = 4,
  fbOverview = 5,
  fbSwap = 6,
  fbMove = 7,
  fbCopy = 8,
  fbClear = 9,
  fbAssign = 10,
  fbUnassign = 11,
  fbSwitchToBank = 12,
  fbMoveFaders = 14,
  fbExcludeLayer = 16,
  fbProcessingView = 17,
  fbLayerName = 18,
};
constexpr int kNameLength = 15;
constexpr uint8_t kProcessingViewBit = 1u << 1;  // ChannelViewOptions: the strip shows its Pellark processing
constexpr uint16_t kAllStrips = 0x1FFE;  // strips 1 to 12
// Layers 0 to 2 are the ones MoveBank may push banks along and of which ExcludeLayer keeps at
// least one. The names cover 4 surfaces by 6 layers at 16 bytes each, 384 bytes in the store.
constexpr int kTopOperatorLayer = 2, kLayerNameSurfaces = 4, kLayerNameLayers = 6;
// The operation class the operator lock guards bank edits with.
constexpr int kBankEditClass = 2;
constexpr uint16_t kBankReportGroup = 202;

// A short string of the stored blocks: a length byte and 15 characters.
std::string ShortStringAt(const tStoredBlock<4 * 6 * 16>& Block, size_t At) {
  // The stored length is capped: a length byte of 200 still reads 15 characters, so a damaged
  // block cannot make the read run into the next name.
  const size_t n = std::min<size_t>(Block.Bytes[At], kNameLength);
  return std::string(reinterpret_cast<const char*>(&Block.Bytes[At + 1]), n);
}
// Text must have at most 15 characters, which SetName ensures through Cut; a longer one would
// spill into the next name. All 16 bytes are zeroed first so that a shorter name leaves no remains
// of the old one in the block the session writes.
void SetShortStringAt(tStoredBlock<4 * 6 * 16>& Block, size_t At, const std::string& Text) {
  std::fill(Block.Bytes.begin() + std::ptrdiff_t(At), Block.Bytes.begin() + std::ptrdiff_t(At + 16), uint8_t(0));
  Block.Bytes[At] = uint8_t(Text.size());
  std::copy(Text.begin(), Text.end(), Block.Bytes.begin() + std::ptrdiff_t(At + 1));
}

std::string Cut(std::string s) {
  if (s.size() > size_t(kNameLength)) s.resize(kNameLength);
  return s;
}

// Returns the layout entry itself, so assigning to the result changes which bank the slot holds.
// Rows count from 1 and the array from 0. Nothing is checked here, so a slot has to pass ValidSlot
// first.
int16_t& SlotBank(int32_t Slot) {
  return ConsoleLayout.Section(SlotSurface(Slot)).BankSlots[size_t(SlotLayer(Slot))][size_t(SlotRow(Slot) - 1)];
}

// The three parts are signed bytes: 0xFFFF0001 is surface -1, layer 0, row 1 and passes, while an
// index that names only a surface and a layer has row 0 and fails.
bool ValidSlot(int32_t Slot) {
  const int s = SlotSurface(Slot), l = SlotLayer(Slot), r = SlotRow(Slot);
  return s >= -1 && s <= kSurfaceCount && l >= 0 && l < kLayoutLayers && r >= 1 && r <= kLayoutSlots;
}

// The slot holds the current bank of its surface.
bool CurrentSlot(int32_t Slot) {
  // Each layer remembers its own row, so both must match: the slot's layer is the one the surface
  // is on, and its row is the one chosen on that layer.
  const tBankLayoutRec& l = ConsoleLayout.Section(SlotSurface(Slot));
  return l.CurrentLayer == SlotLayer(Slot) && l.CurrentRows[size_t(SlotLayer(Slot))] == SlotRow(Slot);
}

// An edit that came from a peer arrives with Local false and stops here; sending it on again would
// echo it between the consoles.
void PassOn(uint16_t Sub, int32_t Index, int32_t Value, bool Local) {
  if (Local && NetworkLayerHooks.SendCommand) NetworkLayerHooks.SendCommand(cmdFaderBanks, Sub, Index, Value);
}
void PassOnText(uint16_t Sub, int32_t Index, const std::string& Text, bool Local) {
  if (Local && NetworkLayerHooks.SendCommandString)
    NetworkLayerHooks.SendCommandString(cmdFaderBanks, Sub, Index, Text);
}

// The strips of a surface let go of the hardware before its bank goes.
void ClearSurfaceStrips(int Surface) {
  if (Surface < 1) return;
  for (int strip = 1; strip <= kBankStrips; ++strip) ClearSurfaceStrip(Surface, strip);
  ClearSelectedChannelSection(Surface);
}

// A slot's bank changed: a bay showing it shows it again.
void RefreshSlot(int32_t Slot) {
  // The bridge above the bay makes that row's meter forms again.
  if (SlotSurface(Slot) >= 1 && SlotSurface(Slot) <= 2)
    if (TBridgeForm* bridge = BridgeForms[size_t(SlotSurface(Slot))]) bridge->RebuildMeterBank(SlotLayer(Slot), SlotRow(Slot));
  // A slot that is not current skips SwitchBank, so editing a hidden bank does not change what the
  // bay shows, but the bank keys are still redrawn. A surface without a form has nothing to
  // redraw.
  tSurfaceForm* form = SurfaceFormOf(SlotSurface(Slot));
  if (!form) return;
  if (CurrentSlot(Slot)) form->SwitchBank(SlotSurface(Slot), SlotRow(Slot));
  form->DisplayBankLCDs();
}

void RedrawBankKeys() {
  for (int s = 1; s <= kSurfaceCount; ++s)
    if (tSurfaceForm* f = SurfaceFormOf(s)) f->DisplayBankLCDs();
}

// Edits from the command relay pass the operator lock and leave locked
// banks alone; the refusal is logged.
bool RelayRefuses(uint16_t Sub, const tChannelBankRec* Target) {
  // Edits from other sources pass unchecked. A null Target tests the operator lock alone.
  // BankLocked is compared with 1 because the same field also takes the value kBankCleared.
  if (CurrentCommandSource() != tCommandSource::Relay) return false;
  const bool locked = Target && Target->BankLocked == 1;
  if (SecurityAllows(kBankEditClass) && !locked) return false;
  LogLine("Fader Banks " + std::to_string(Sub) + " refused: " + (locked ? "the bank is locked" : "the console is locked"));
  return true;
}

// A bank's strip screen closes as the bank list closes its screens.
void CloseStrip(TChannelForm* Form) {
  if (ModelScreenHooks.CloseStripForm) ModelScreenHooks.CloseStripForm(Form);
}

tChannelBankRec* BankAt(int32_t Slot) { return ValidSlot(Slot) && ChannelBanks ? ChannelBanks->Bank(SlotBank(Slot)) : nullptr; }

}  // namespace

tSurfaceLayerNames SurfaceLayerNames;

// Empties the slot's bank but leaves its index in the layout, so the slot goes on holding the same
// record. A slot without a bank (a negative index) is left alone, and then nothing is passed on
// either.
void ClearSlotBank(int32_t Slot, bool Local) {
  if (!ValidSlot(Slot) || !ChannelBanks || SlotBank(Slot) < 0) return;
  const int index = SlotBank(Slot);
  tChannelBankRec* bank = ChannelBanks->Bank(index);
  if (!bank) return;
  // The hardware lets go before ClearBank, while the bank it is showing still has its contents.
  if (CurrentSlot(Slot)) {
    ClearSurfaceStrips(SlotSurface(Slot));
    bank->AssignedStrip = 0;
  }
  ChannelBanks->ClearBank(index);
  // The slot keeps an empty, unlocked bank.
  bank->BankLocked = 0;
  RefreshSlot(Slot);
  SetSessionChanged(true);
  PassOn(fbClear, Slot, 0, Local);
}

// Puts consecutive channels of one group on the strips marked in a mask. Value has the first
// channel's ID in its high word and the mask in its low word: 0x0025000E puts channel 0x25 on
// strip 1 and the next two of its group on strips 2 and 3. An unknown channel or an empty mask
// changes nothing.
void AssignFaders(int32_t Slot, int32_t Value, bool Local) {
  if (!ValidSlot(Slot) || !ChannelBanks || !TheConsole) return;
  tChannel* channel = TheConsole->FindChannelID(uint16_t(uint32_t(Value) >> 16));
  const uint16_t strips = uint16_t(Value & 0x7FFE);
  if (!channel || strips == 0) return;
  const uint8_t type = channel->ChannelGroup();
  tGroup* group = tConsole::FindGroup(type);
  if (!group) return;
  int next = group->FindChannelIndex(channel->ID());
  if (next < 0) return;
  // Held as a reference so that the key of a newly created bank goes straight into the layout.
  int16_t& slot = SlotBank(Slot);
  tChannelBankRec* bank = ChannelBanks->Bank(slot);
  bool newBank = false;
  if (!bank || bank->BankLocked == kBankCleared) {
    bank = ChannelBanks->CreateBank(nullptr);
    slot = int16_t(bank->Key);
    newBank = true;
  }
  // Filling all 12 strips, or an empty bank, relabels the bank after its channels; adding a few
  // strips to a filled bank keeps its labels. In a group of 48, channel 1 gives the range 1-12 and
  // channel 41 gives 41-48, because the end is held at the group's size. From 88 on, the short
  // name is left out.
  if (strips == kAllStrips || ChannelBanks->BankEmpty(slot)) {
    const int n = channel->DataRec.nLogicalChannel;
    std::string name = n >= 88 ? std::to_string(n) : ChannelShortName(type) + " " + std::to_string(n);
    if (n < int(group->Count()) - 1) name += "-" + std::to_string(std::min(n + 11, int(group->Count())));
    bank->Name = Cut(name);
    bank->SubName = Cut(group->Name);
    bank->LCDColour = LCDColours[ChannelTypeLCDColour(type)];
  }
  if (bank->Name.empty()) bank->Name = Cut(ChannelShortName(type) + std::to_string(channel->DataRec.nLogicalChannel) + "..");
  if (bank->LCDColour == 0) bank->LCDColour = LCDColours[ChannelTypeLCDColour(type)];
  const bool current = CurrentSlot(Slot);
  bool first = true;
  for (int strip = 1; strip <= kBankStrips; ++strip) {
    if (!((strips >> strip) & 1)) continue;
    // Marked strips past the end of the group are emptied: a group of 30 assigned from index 24
    // over 12 strips fills strips 1 to 6 and clears 7 to 12. Local is false because the peers
    // receive the whole assignment and clear those strips themselves.
    if (next >= int(group->Count())) {
      UnassignFader(Slot, strip, false);
      continue;
    }
    // The strip's old form showed the channel being replaced. The strip and, if this was the
    // assigned one, the selected-channel section are released before the form goes.
    if (TChannelForm* f = bank->ChannelForms[size_t(strip - 1)]) {
      if (current) ClearSurfaceStrip(SlotSurface(Slot), strip);
      if (bank->AssignedStrip == strip) {
        ClearSelectedChannelSection(SlotSurface(Slot));
        bank->AssignedStrip = 0;
      }
      // Detached before it is closed, so the bank does not point to a form that is going away.
      bank->ChannelForms[size_t(strip - 1)] = nullptr;
      CloseStrip(f);
    }
    bank->ChannelIDs[size_t(strip - 1)] = group->Channel(next++)->ID();
    if (newBank && !first) bank->Name = Cut(bank->Name + "..");
    first = false;
  }
  RefreshSlot(Slot);
  // The solo strips' assign keys show where the solo busses sit.
  if (auto* solos = OpenPanels().Find<ISoloStrips>()) solos->SetAssignButtons();
  SetSessionChanged(true);
  PassOn(fbAssign, Slot, Value, Local);
}

// Value has the strip in its high word and the view in its low byte: 0x00030001 turns the view on
// for strip 3. The strip's other view options keep their bits.
void SetStripProcessingView(int32_t Slot, int32_t Value, bool Local) {
  tChannelBankRec* bank = BankAt(Slot);
  const int strip = int(uint32_t(Value) >> 16);
  if (!bank || strip < 1 || strip > kBankStrips) return;
  const bool vorne = (Value & 0xFF) != 0;
  uint8_t& view = bank->ChannelViewOptions[size_t(strip - 1)];
  view = uint8_t((view & ~kProcessingViewBit) | (vorne ? kProcessingViewBit : 0));
  // The bank's strip shows the view (its form keeps the bank's flag).
  if (TChannelForm* f = bank->ChannelForms[size_t(strip - 1)]) f->SwitchProcessingView(vorne);
  SetSessionChanged(true);
  PassOn(fbProcessingView, Slot, Value, Local);
}

// Takes one strip off a bank. The low word of Value is the strip; a nonzero high word leaves out
// the final redraw, so 5 empties strip 5 and redraws, while 0x00010005 empties it without. Once
// the last channel has gone, ClearSlotBank takes over and redraws in either case.
void UnassignFader(int32_t Slot, int32_t Value, bool Local) {
  if (!ValidSlot(Slot) || !ChannelBanks) return;
  // A fader taken off a bank ends the spill first.
  ClearActiveSpill();
  const int strip = Value & 0xFFFF;
  // Looked up only after the spill has ended, so that the edit works on the bank the slot holds
  // from then on.
  tChannelBankRec* bank = BankAt(Slot);
  if (!bank || strip < 1 || strip > kBankStrips) return;
  const int surface = SlotSurface(Slot);
  if (CurrentSlot(Slot)) {
    ClearSurfaceStrip(surface, strip);
    if (bank->AssignedStrip == strip) ClearSelectedChannelSection(surface);
  }
  bank->ChannelIDs[size_t(strip - 1)] = 0;
  // Has to come before the test for an empty bank, whose early return would skip it. ClearSlotBank
  // is then called with Local false, since a peer reaches the same clear through its own unassign.
  PassOn(fbUnassign, Slot, Value, Local);
  if (auto* solos = OpenPanels().Find<ISoloStrips>()) solos->SetAssignButtons();
  if (ChannelBanks->BankEmpty(SlotBank(Slot))) {
    ClearSlotBank(Slot, false);
    return;
  }
  if (TChannelForm* f = bank->ChannelForms[size_t(strip - 1)]) {
    bank->ChannelForms[size_t(strip - 1)] = nullptr;
    CloseStrip(f);
  }
  if ((Value >> 16) == 0) RefreshSlot(Slot);
  SetSessionChanged(true);
}

// Exchanges the two slots' bank indexes. The records keep their keys, so name, colour and lock
// travel with each bank.
void SwapBanks(int32_t SlotA, int32_t SlotB, bool Local) {
  if (!ValidSlot(SlotA) || !ValidSlot(SlotB) || !ChannelBanks) return;
  // Done before the indexes change, while the strips still belong to the banks on show.
  for (int32_t s : {SlotA, SlotB})
    if (CurrentSlot(s)) ClearSurfaceStrips(SlotSurface(s));
  ChannelBanks->ClearBankChannels(SlotBank(SlotA));
  ChannelBanks->ClearBankChannels(SlotBank(SlotB));
  std::swap(SlotBank(SlotA), SlotBank(SlotB));
  RefreshSlot(SlotA);
  RefreshSlot(SlotB);
  SetSessionChanged(true);
  PassOn(fbSwap, SlotA, SlotB, Local);
}

// Inserts a bank by making room at the destination and then swapping. If To holds A, the next slot
// B and the one after that an empty bank E, with From on another bay, the shift leaves E, A, B;
// the swap then puts the source into To and E into From. A destination with no bank, or a cleared
// one, needs no shift.
void MoveBank(int32_t From, int32_t To, bool Local) {
  if (!ValidSlot(From) || !ValidSlot(To) || !ChannelBanks) return;
  const int surface = SlotSurface(To);
  const tChannelBankRec* target = BankAt(To);
  if (target && target->BankLocked != kBankCleared) {
    // The slots from the destination on, row by row and layer by layer, up
    // to the first that holds an empty bank.
    std::vector<int32_t> run;
    // Bay 3 has one row fewer than the others; PanelRows in the panel follows the same rule.
    const int rows = surface == 3 ? SurfaceLayoutSettings.BankSlots - 1 : SurfaceLayoutSettings.BankSlots;
    bool found = false;
    // The search begins at the destination's own row and goes on at row 1 of each later layer, up
    // to layer 2. A destination above layer 2 gives no run at all and is refused.
    for (int layer = SlotLayer(To); layer <= kTopOperatorLayer && !found; ++layer)
      for (int row = layer == SlotLayer(To) ? SlotRow(To) : 1; row <= rows && !found; ++row) {
        run.push_back(BankSlotIndex(surface, layer, row));
        found = ChannelBanks->BankEmpty(SlotBank(run.back()));
      }
    // Nothing has been changed up to here, so a refusal leaves the layout as it was.
    if (!found) {
      ShowInformation("Cannot move bank\r\nIt cannot be inserted without overwriting another bank", 0);
      return;
    }
    // Each slot takes the bank of the one before it; the destination gets
    // the empty bank, and on a bay the banks' containers move with them.
    tSurfaceForm* form = SurfaceFormOf(surface);
    // BankForms is indexed by the row itself, unlike BankSlots, which takes row - 1. Call this
    // only when the surface has a form.
    auto container = [&](int32_t slot) -> TSurfaceLayerForm*& {
      return form->BankForms[size_t(SlotLayer(slot))][size_t(SlotRow(slot))];
    };
    // Kept aside because the first step of the loop overwrites the last slot of the run.
    const int16_t empty = SlotBank(run.back());
    TSurfaceLayerForm* emptyForm = form ? container(run.back()) : nullptr;
    // Works from the end back so that each slot is read before it is overwritten. A run of one
    // slot, the destination itself being empty, skips the loop.
    for (size_t i = run.size() - 1; i > 0; --i) {
      if (CurrentSlot(run[i])) ClearSurfaceStrips(surface);
      SlotBank(run[i]) = SlotBank(run[i - 1]);
      if (form) container(run[i]) = container(run[i - 1]);
      if (CurrentSlot(run[i])) RefreshSlot(run[i]);
    }
    if (CurrentSlot(To)) ClearSurfaceStrips(surface);
    SlotBank(To) = empty;
    if (form) container(To) = emptyForm;
  }
  // A peer is given the move itself, so that it shifts its banks as well.
  SwapBanks(From, To, false);
  PassOn(fbMove, From, To, Local);
}

// Gives the destination a new bank made from the source, with a key of its own, so later edits to
// one leave the other alone. The bank that was there is cleared and its index replaced in the
// layout rather than reused.
void CopyBank(int32_t From, int32_t To, bool Local) {
  if (!ValidSlot(From) || !ValidSlot(To) || !ChannelBanks) return;
  tChannelBankRec* source = BankAt(From);
  if (!source) return;
  if (CurrentSlot(To)) ClearSurfaceStrips(SlotSurface(To));
  if (SlotBank(To) >= 0) ChannelBanks->ClearBank(SlotBank(To));
  tChannelBankRec* copy = ChannelBanks->CreateBank(source);
  SlotBank(To) = int16_t(copy->Key);
  RefreshSlot(To);
  SetSessionChanged(true);
  PassOn(fbCopy, From, To, Local);
}

// A single bank's tile is updated at once. With a negative Index the windows are only marked in
// BankOverviewsPending, so one command does not have to build them all. The null target means that
// a locked bank can still change its tile through the relay.
void SetBankOverview(int32_t Index, int32_t Value, bool Local) {
  if (!ChannelBanks || Value < 0 || Value > 4 || RelayRefuses(fbOverview, nullptr)) return;
  const int first = Index < 0 ? 0 : Index, last = Index < 0 ? ChannelBanks->Count() - 1 : Index;
  for (int i = first; i <= last; ++i) {
    tChannelBankRec* b = ChannelBanks->Bank(i);
    if (!b || b->BankLocked == kBankCleared) continue;
    // A spill bank keeps its tile, except when every tile goes.
    if (ChannelBanks->IsSpillBank(i) && !(Index < 0 && Value == 0)) continue;
    // Showing all tiles leaves empty banks without one.
    b->OverviewVisible = uint8_t(Index < 0 && Value != 0 && ChannelBanks->BankEmpty(i) ? 0 : Value);
    if (Index >= 0) {
      UpdateBankOverviewForm(i);
      continue;
    }
    // Every bank's window is made again in idle time, in its new mode.
    if (Value != 0 && b->BankOverviewForm) {
      ui::TForm* window = b->BankOverviewForm;
      b->BankOverviewForm = nullptr;
      CloseBankOverviewForm(window);
    }
    // The size test keeps a bank index beyond the pending set from reaching set().
    if (i < int(BankOverviewsPending.size())) BankOverviewsPending.set(size_t(i));
  }
  SetSessionChanged(true);
  PassOn(fbOverview, Index, Value, Local);
}

// Works in place on the bank's arrays with three helpers: close drops a strip's form, take copies
// another strip's channel, empty removes one. Forms do not move with their channels; they are
// closed.
void MoveFaders(int32_t Slot, int Strip, bool Local) {
  tChannelBankRec* bank = BankAt(Slot);
  if (!bank || Strip < 1 || Strip > kBankStrips) return;
  const bool current = CurrentSlot(Slot);
  auto close = [&](int k) {
    if (TChannelForm* f = bank->ChannelForms[size_t(k - 1)]) {
      if (current) {
        // Needs the form's handle, so it goes out before the form is detached and closed. A bank
        // that is not on show skips this and the hardware release.
        sys::SendMessage(f->Handle(), sys::UM_SURFACE_INPUT, 0x350042, 0);
        ClearSurfaceStrip(SlotSurface(Slot), k);
      }
      bank->ChannelForms[size_t(k - 1)] = nullptr;
      CloseStrip(f);
    }
  };
  // Of the view options only bit 1, the processing view, goes with the channel; the other bits
  // stay with the strip.
  auto take = [&](int k, int from) {
    bank->ChannelIDs[size_t(k - 1)] = bank->ChannelIDs[size_t(from - 1)];
    bank->LockedRows[size_t(k - 1)] = bank->LockedRows[size_t(from - 1)];
    bank->LockedRowIDs[size_t(k - 1)] = bank->LockedRowIDs[size_t(from - 1)];
    bank->ChannelViewOptions[size_t(k - 1)] = uint8_t((bank->ChannelViewOptions[size_t(k - 1)] & ~2) |
                                                      (bank->ChannelViewOptions[size_t(from - 1)] & 2));
  };
  auto empty = [&](int k) {
    bank->ChannelIDs[size_t(k - 1)] = 0;
    bank->ChannelViewOptions[size_t(k - 1)] = uint8_t(bank->ChannelViewOptions[size_t(k - 1)] & ~2);
  };
  if (bank->ChannelIDs[size_t(Strip - 1)] != 0) {
    // Open a gap at the strip: the strips up to the first empty one move on.
    int e = Strip;
    while (e < kBankStrips && bank->ChannelIDs[size_t(e - 1)] != 0) ++e;
    // The operator is not made to lose the last strip's channel; a peer's
    // shift is applied as its console made it, so both layouts stay equal.
    if (Local && bank->ChannelIDs[size_t(e - 1)] != 0) {
      ShowInformation("Cannot move faders\r\nThe channel on strip 12 would be pushed off the bank", 0);
      return;
    }
    // Runs from the free strip back so that each channel is copied before it is overwritten. With
    // strips 3 to 5 in use, 6 free and Strip 3, e is 6: 6 takes 5, 5 takes 4, 4 takes 3, and 3 is
    // emptied.
    for (int k = e; k >= Strip; --k) {
      close(k);
      if (k > Strip)
        take(k, k - 1);
      else
        empty(k);
    }
  } else {
    // Close the gap: the block after it moves up by its width.
    int f = Strip;
    while (f < kBankStrips && bank->ChannelIDs[size_t(f - 1)] == 0) ++f;
    const int width = f - Strip;
    for (int k = 0; k < width && f + k <= kBankStrips; ++k) {
      close(Strip + k);
      close(f + k);
      take(Strip + k, f + k);
      empty(f + k);
    }
  }
  RefreshSlot(Slot);
  SetSessionChanged(true);
  PassOn(fbMoveFaders, Slot, Strip, Local);
}

// A negative Value toggles the layer, 0 brings it back and a positive one leaves it out. The bits
// are kept in IniSettings, one byte for each bay, and the session is not marked as changed.
void ExcludeLayer(int Surface, int Layer, int32_t Value, bool Local) {
  if (Surface >= 1 && Surface <= kSurfaceCount && Layer >= 0 && Layer <= 7) {
    uint8_t& omitted = IniSettings.LayersOmitted[size_t(Surface - 1)];
    const uint8_t bit = uint8_t(1u << Layer);
    if (Value < 0)
      omitted ^= bit;
    else if (Value == 0)
      omitted = uint8_t(omitted & ~bit);
    else
      omitted |= bit;
    // One layer always stays.
    const uint8_t operatorLayers = uint8_t((1u << (kTopOperatorLayer + 1)) - 1);
    // With layers 0 and 1 already out (binary 011), leaving out layer 2 would give 111; its bit is
    // taken off again and 011 stays, so the request has no effect.
    if ((omitted & operatorLayers) == operatorLayers) omitted = uint8_t(omitted & ~bit);
    const int current = ConsoleLayout.Section(Surface).CurrentLayer;
    // A bay must not stay on a layer that has just been left out. Testing for a layer below 8
    // keeps the shift inside the byte of flags.
    if (tSurfaceForm* f = SurfaceFormOf(Surface); f && current < 8 && ((omitted >> current) & 1)) f->SwitchLayer(-1);
  }
  if (Local && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(cmdFaderBanks, fbExcludeLayer, Surface << 16 | Layer << 8, Value, false);
}

// Names lie one after another, 16 bytes each, surface by surface: surface 1, layer 2 starts at (1
// * 6 + 2) * 16 = 128. Outside the table the result is an empty string.
std::string tSurfaceLayerNames::Name(int Surface, int Layer) const {
  if (Surface < 0 || Surface >= kLayerNameSurfaces || Layer < 0 || Layer >= kLayerNameLayers) return {};
  return ShortStringAt(SurfaceStore.LayerNames, size_t((Surface * kLayerNameLayers + Layer) * 16));
}

void tSurfaceLayerNames::SetName(int Surface, int Layer, const std::string& Name) {
  if (Surface < 0 || Surface >= kLayerNameSurfaces || Layer < 0 || Layer >= kLayerNameLayers) return;
  SetShortStringAt(SurfaceStore.LayerNames, size_t((Surface * kLayerNameLayers + Layer) * 16), Cut(Name));
}

void tSurfaceLayerNames::Clear() { SurfaceStore.LayerNames.Bytes.fill(0); }

// Changes what a surface shows, not which bank a slot holds, so the session is not marked as
// changed. For a surface without a form only the layer is stored.
void SwitchToBank(int32_t Slot, bool Local) {
  const int surface = SlotSurface(Slot), layer = SlotLayer(Slot), row = SlotRow(Slot);
  if (row == 0 || surface < -1 || surface > kSurfaceCount || layer < 0 || layer >= kLayoutLayers) return;
  const int port = surface <= 0 ? 0 : SurfacePort(surface);
  // The are-you-there goes out first; what was still queued is dropped.
  const bool dropped = SendAYT(port);
  tBankLayoutRec& layout = ConsoleLayout.Section(surface);
  tSurfaceForm* form = SurfaceFormOf(surface);
  if (dropped || layout.CurrentLayer != layer) {
    // Stored before the redraw because DisplayBankLCDs is given no layer and the new one has to be
    // in the layout by then.
    layout.CurrentLayer = uint8_t(layer);
    if (form) form->DisplayBankLCDs();
  }
  if (dropped) {
    // What the flush dropped is not known: the port gets all it shows.
    // The bays on the port send their banks again (this one below); the
    // master section's faders are port 0's own.
    ResendSurfaceOutput(port, port == 0);
    for (int s = 1; s <= kSurfaceCount; ++s)
      if (tSurfaceForm* f = SurfaceFormOf(s); f && s != surface && SurfacePort(s) == port) {
        f->DisplayBankLCDs();
        f->RefreshBank();
      }
  }
  if (form) form->SwitchBank(surface, row);
  if (Local && NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(cmdFaderBanks, fbSwitchToBank, Slot, 0, false);
}

// The handlers stay in the command list after this function has returned, so they capture the
// local helpers by value; references to them would dangle.
void RegisterFaderBankCommands() {
  EnsureCommandList();
  using V = const tCommandValue&;
  // The redraws run after a refused edit too, which brings a panel key that the operator has
  // already latched back to the state of the model.
  auto item = [](uint16_t Sub, const char* Name, std::function<void(int32_t, V, bool)> Run, bool Text = false) {
    CommandList->CreateItem(
        cmdFaderBanks, Sub, Name, 0,
        [Run](tCommandList*, uint16_t, int32_t Index, V Value, bool Local) {
          Run(Index, Value, Local);
          // The open panel shows the layout as the command left it.
          if (FaderBanksForm) FaderBanksForm->RefreshKeys();
          // So do the banks' overview windows.
          RefreshBankOverviews();
        },
        Text ? -1 : 0, Text ? -1 : 0);
  };
  CommandList->CreateItem(cmdFaderBanks, fbPanel, "Fader Banks panel", kBankReportGroup,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            FaderBanksPanelCommand(v.Int);
                            if (Local && NetworkLayerHooks.SendPanelCommand)
                              NetworkLayerHooks.SendPanelCommand(cmdFaderBanks, fbPanel, Index, v.Int, false);
                          }, 0, 1);
  // Tests the bank in the slot that the command would change; a slot without a bank is held to the
  // operator lock only.
  auto guarded = [](uint16_t Sub, int32_t Slot) { return RelayRefuses(Sub, BankAt(Slot)); };
  // Index is the bank's own index here, not a slot. The peers are sent the name after cutting, so
  // all consoles store the same text.
  item(fbName, "Bank Name", [](int32_t Index, V v, bool Local) {
    tChannelBankRec* b = ChannelBanks ? ChannelBanks->Bank(Index) : nullptr;
    if (!b || RelayRefuses(fbName, b)) return;
    b->Name = Cut(v.Text);
    RedrawBankKeys();
    SetSessionChanged(true);
    PassOnText(fbName, Index, b->Name, Local);
  }, true);
  item(fbSubName, "Bank Name 2", [](int32_t Index, V v, bool Local) {
    tChannelBankRec* b = ChannelBanks ? ChannelBanks->Bank(Index) : nullptr;
    if (!b || RelayRefuses(fbSubName, b)) return;
    b->SubName = Cut(v.Text);
    RedrawBankKeys();
    SetSessionChanged(true);
    PassOnText(fbSubName, Index, b->SubName, Local);
  }, true);
  // Shared by colour and lock; a negative Index means all banks. Spill banks are passed over
  // unless Value is 0. The relay check gets no target, because otherwise the relay could not
  // unlock a locked bank.
  auto attribute = [](uint16_t Sub, int32_t Index, int32_t Value, bool Local) {
    if (!ChannelBanks || RelayRefuses(Sub, nullptr)) return;
    const int first = Index < 0 ? 0 : Index, last = Index < 0 ? ChannelBanks->Count() - 1 : Index;
    for (int i = first; i <= last; ++i) {
      tChannelBankRec* b = ChannelBanks->Bank(i);
      if (!b || b->BankLocked == kBankCleared || (Value != 0 && ChannelBanks->IsSpillBank(i))) continue;
      // A bank with the value 4 set in its view options keeps its lock state whatever is asked;
      // its colour can still change.
      if (Sub == fbColour)
        b->LCDColour = uint32_t(Value);
      else if (!(b->ViewOptions & 4))
        b->BankLocked = uint8_t(Value != 0 ? 1 : 0);
    }
    RedrawBankKeys();
    SetSessionChanged(true);
    PassOn(Sub, Index, Value, Local);
  };
  item(fbColour, "Bank Button Colour", [attribute](int32_t i, V v, bool l) { attribute(fbColour, i, v.Int, l); });
  item(fbLock, "Lock Bank", [attribute](int32_t i, V v, bool l) { attribute(fbLock, i, v.Int, l); });
  item(fbOverview, "Bank Overview", [](int32_t Index, V v, bool Local) { SetBankOverview(Index, v.Int, Local); });
  item(fbSwap, "Swap Banks", [guarded](int32_t i, V v, bool l) {
    // Both slots get a different bank, so both are tested. The && stops at the first refusal, and
    // one line is logged instead of two.
    if (!guarded(fbSwap, i) && !guarded(fbSwap, v.Int)) SwapBanks(i, v.Int, l);
  });
  item(fbMove, "Move Bank", [guarded](int32_t i, V v, bool l) {
    if (!guarded(fbMove, v.Int)) MoveBank(i, v.Int, l);
  });
  // The source is only read, so copying from a locked bank is allowed; the lock counts at the
  // destination.
  item(fbCopy, "Copy Bank to", [guarded](int32_t i, V v, bool l) {
    if (!guarded(fbCopy, v.Int)) CopyBank(i, v.Int, l);
  });
  item(fbClear, "Clear Bank", [guarded](int32_t i, V, bool l) {
    if (!guarded(fbClear, i)) ClearSlotBank(i, l);
  });
  item(fbAssign, "Assign Fader", [guarded](int32_t i, V v, bool l) {
    if (!guarded(fbAssign, i)) AssignFaders(i, v.Int, l);
  });
  item(fbUnassign, "Unassign Fader", [guarded](int32_t i, V v, bool l) {
    if (!guarded(fbUnassign, i)) UnassignFader(i, v.Int, l);
  });
  item(fbMoveFaders, "Move Faders", [guarded](int32_t i, V v, bool l) {
    if (!guarded(fbMoveFaders, i)) MoveFaders(i, v.Int, l);
  });
  item(fbProcessingView, "Set Strip Processing View",
       [](int32_t i, V v, bool l) { SetStripProcessingView(i, v.Int, l); });
  // Registered without the item wrapper: the panel's keys show which bank each slot holds, not
  // which slot is current, so there is nothing on them to redraw.
  CommandList->CreateItem(cmdFaderBanks, fbSwitchToBank, "Switch to Bank", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue&, bool Local) {
                            SwitchToBank(Index, Local);
                          }, 0, 0);
  // A console built anew starts without layer names.
  ModelSurfaceHooks.ClearFaderLayerNames = [] { SurfaceLayerNames.Clear(); };
  // Index is a slot number with an unused row: 0x00020100 is surface 2, layer 1.
  CommandList->CreateItem(cmdFaderBanks, fbExcludeLayer, "Exclude Layer", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& v, bool Local) {
                            ExcludeLayer(SlotSurface(Index), SlotLayer(Index), v.Int, Local);
                            if (FaderBanksForm) FaderBanksForm->RefreshKeys();
                          }, 0, 1);
  // Index has the layer in its low word, not in the second byte as slots do: surface 2, layer 1 is
  // 0x00020001 here and 0x00020100 in Exclude Layer.
  item(fbLayerName, "Layer Name", [](int32_t Index, V v, bool Local) {
    const int surface = int16_t(uint32_t(Index) >> 16), layer = int16_t(Index & 0xFFFF);
    // SetName ignores a bad index silently, so without this test the session would be marked
    // changed and the command passed on for nothing.
    if (surface < 0 || surface >= kLayerNameSurfaces || layer < 0 || layer >= kLayerNameLayers) return;
    if (RelayRefuses(fbLayerName, nullptr)) return;
    SurfaceLayerNames.SetName(surface, layer, v.Text);
    RedrawBankKeys();
    SetSessionChanged(true);
    // Read back from the store, so that the peers get the name as it was cut.
    PassOnText(fbLayerName, Index, SurfaceLayerNames.Name(surface, layer), Local);
  }, true);
  // External controllers read the layout through 1040; their output is
  // not part of the console yet, so the reports have nowhere to go.
  for (uint16_t sub : {1, 2, 3})
    CommandList->CreateHiddenItem(cmdBankReport, sub, sub == 1 ? "Layout/Banks" : sub == 2 ? "Layout/Banks/?" : "Layout/Banks/!",
                                  kBankReportGroup, [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {}, 0, 0);
}
