/*
 * Runs the function menu drawn over a fader bay's strips, the two-step bank edits it starts, and
 * the texts of the LCD keys. A menu key becomes a function number in ButtonAction and goes to the
 * bay's form, which ends the menu; later strip presses arrive in LCDFunctionKey and bank presses
 * in BankPressRequired, and the edits go out as commands. A selection in progress is held in
 * ChosenBank, PendingStrips, ChosenStripForm and ChosenStripSlot, shared by the bays. Change
 * PendingStrips or the chosen strip first and call EndLCDFunction after it, because that call
 * reads them to decide whether the other bays join in or go back.
 */
#include "surface/banks/LCDMenu.h"

#include <cmath>

#include "automation/AutomationState.h"
#include "console/ConsoleSettings.h"
#include "console/OpenPanels.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/modules/AudioModules.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/FaderModule.h"
#include "core/modules/InputModules.h"
#include "core/model/ModelHooks.h"
#include "console/MainFormHooks.h"
#include "core/modules/SoloModule.h"
#include "screens/strips/ChannelForm.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "surface/assign/SurfaceAssign.h"
#include "surface/banks/SurfaceUnit.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/TouchForms.h"
#include "console/commands/CommandManager.h"
#include "surface/banks/FaderBankCommands.h"
#include <algorithm>

namespace {
// The menu keys' copies stand over the strips' tops.
constexpr int kMenuKeyWidth = 50, kMenuKeyHeight = 36;
constexpr uint8_t kSoloChoiceHidden = 1u << 3;  // ExtraOptions
constexpr uint8_t kLCDMenuReverts = 1u << 6;     // LCDoptions
// Ticks of the revert timer before the menu gives up. With a setting of 5 the interval is 500 and
// the menu reverts after 10 of them, 5000 in all.
constexpr int kRevertCount = 10;
constexpr const char* kBankLockedText = "Bank Locked\r\nThis bank cannot be overwritten without unlocking it";
constexpr uint16_t kFaderBanksCmd = 1700;
constexpr uint16_t kCopyBankSub = 8, kClearBankSub = 9, kAssignFaderSub = 10, kUnassignFaderSub = 11;
// Bits 1 to 12, one for each strip under its own number; bit 0 is unused. PendingStrips uses the
// same layout.
constexpr uint16_t kAllBankStrips = 0x1FFE;
// The search for a bank's place in the layout covers layers 0 to 2 and leaves the higher ones,
// such as the spill layer if it lies there, out.
constexpr int kMaxOperatorLayerIndex = 2;
constexpr uint8_t kVorneView = 1u << 1;  // ChannelViewOptions: the strip shows its Vorne processing
// Gives 0 for no form, an empty strip or a strip whose content is not a tChannel. The swap reads
// that 0 as "nothing here" and unassigns instead of assigning.
uint16_t ChannelIDOf(const TChannelForm* Form) {
  const auto* channel = Form ? dynamic_cast<const tChannel*>(Form->Channel) : nullptr;
  return channel ? channel->ID() : 0;
}
// Strips count from 1. The integer division adds one pixel after each group of four strips: strip
// 4 gets 0 extra, strip 5 gets 1 and strip 9 gets 2.
int MenuKeyLeft(int Strip) { return (Strip - 1) * tSurfaceForm::kStripWidth + 1 + (Strip - 1) / 4 + 17; }
}  // namespace

// The array counts from 0 and the menu's items from 1, so items[7] is item 8. An empty text marks
// an item as withdrawn, and ButtonAction checks item 2 for that before it acts.
std::array<std::string, 12> LCDMenuItems() {
  std::array<std::string, 12> items = {"SOLO",        "SOLO_CHOICE",   "GANG",          "JOIN_CG",
                                       "ASSIGN_FADERS", "UNASSIGN_FADERS", "SWAP_FADERS", "MOVE_FADERS",
                                       "COPY BNK_FROM", "COPY BNK_TO",   "CLEAR_BANK",    "CREATE_MULTI"};
  if (IniSettings.DynAutoActive != 0) items[7] = "AUTO_REC PLAY";
  if (ConsoleRec.ExtraOptions & kSoloChoiceHidden) items[1].clear();
  return items;
}

// The table is indexed by item number, so entry 0 is only a filler. Item 7 gives 12 and item 9
// gives 6; a number outside 1 to 12 falls back to function 1. The replacement of item 8 must use
// the same condition as its text in LCDMenuItems, or the key would do something other than it
// says.
int LCDMenuFunction(int Item) {
  static constexpr int kFunctions[13] = {1, 1, 2, 3, 9, 4, 5, 12, 14, 6, 7, 8, 16};
  if (Item < 1 || Item > 12) return 1;
  if (Item == 8 && IniSettings.DynAutoActive != 0) return 17;
  return kFunctions[Item];
}

// 255 means that no lock class applies, and RecheckLCDFunctions then leaves the function running.
// A function not listed here falls into class 2, so a new one is subject to that lock until it
// gets a case of its own.
int LCDFunctionLockClass(int Function) {
  switch (Function) {
    case 3:
      return 3;
    case 9:
      return 4;
    case 17:
      return 11;
    case 0:
    case 1:
    case 2:
    case 18:
    case 19:
      return 255;
    default:
      return 2;
  }
}

// Tells whether a function may be the one a bay returns to. The join functions 9 and 19 and the
// one-off questions such as 8 are refused, so that EnterJoinFunction keeps the older return
// function instead of one of these.
bool RememberedLCDFunction(int Function) {
  return !(Function == 0 || (Function >= 8 && Function <= 11) || Function == 15 || Function == 16 ||
           Function == 18 || Function == 19);
}

tLCDMenu::tLCDMenu(tSurfaceForm& Owner, int Surface) : nSurface(Surface), owner_(Owner) {
  // An untouched menu may go back to the normal function by itself.
  if (ConsoleRec.LCDoptions & kLCDMenuReverts) {
    LCDRevertTimeCount = kRevertCount;
    LCDRevertTimer.SetInterval(uint32_t(IniSettings.AutoRevertLCDTime) * 100);
    LCDRevertTimer.SetOnTimer([this] { LCDRevertTimerEvent(); });
    LCDRevertTimer.SetEnabled(true);
  }
  // The keys' copies lie over the strips' tops, above the bank shown.
  Bar = new ui::TFrame(&Owner);
  Bar->Name = "LCDMenuBar";
  Bar->SetBounds(0, 0, tSurfaceForm::kScreenWidth, kMenuKeyHeight);
  Bar->SetColor(gfx::clBlack);
  Bar->SetParent(&Owner);
  for (int k = 0; k < kItems; ++k) {
    auto* key = new tLCDKeyImage(&Owner);
    key->Name = "LCDMenuKey" + std::to_string(k + 1);
    key->SetBounds(MenuKeyLeft(k + 1), 0, kMenuKeyWidth, kMenuKeyHeight);
    key->OnTouch = [this, key](ui::TObject*) {
      if (key->MessageHeader() != 0) ButtonAction(int(key->MessageHeader()));
    };
    key->SetParent(Bar);
    Keys[size_t(k)] = key;
  }
}

// The surface's tables are released first, since RestoreButtons compares their entries with the
// key pointers and the keys must still exist as the registered ones at that point.
tLCDMenu::~tLCDMenu() {
  RestoreButtons();
  for (tLCDKeyImage* k : Keys) delete k;
  delete Bar;
}

void tLCDMenu::DisplayButtons() {
  const std::array<std::string, 12> items = LCDMenuItems();
  const int port = SurfacePort(nSurface);
  // On the spill layer only the first four items are offered.
  const bool spill = ConsoleLayout.Section(nSurface).CurrentLayer == kSpillLayer;
  for (int k = 0; k < kItems; ++k) {
    tLCDKeyImage* key = Keys[size_t(k)];
    // Keys 5 to 12 on the spill layer still take over their switches, but with header 0 and an
    // empty text, so a press on them does nothing.
    const bool offered = !spill || k < 4;
    // A port beyond the table has no entry there; its keys are still assigned as switches and get
    // their scribble text.
    if (port < kLCDPorts) LCDKeyControls[size_t(port)][size_t(k)] = key;
    key->SetValue(0);
    key->SetMessageHeader(offered ? uint32_t(k + 1) : 0);
    AssignSurfaceSwitch(nSurface, k, key);
    ShowLCDScribble(port, k, offered ? items[size_t(k)] : std::string(), false);
  }
}

void tLCDMenu::RestoreButtons() {
  const int port = SurfacePort(nSurface);
  for (int k = 0; k < kItems; ++k) {
    tLCDKeyImage* key = Keys[size_t(k)];
    // An entry is released only while it still holds this menu's key. If something else has taken
    // the switch or the LCD slot in the meantime, its registration stays.
    const tSurfaceAssignRec* r = SurfaceRecord(nSurface);
    if (r && r->Switches[size_t(k)] == key) UnassignSurfaceSwitch(nSurface, k);
    if (port < kLCDPorts && LCDKeyControls[size_t(port)][size_t(k)] == key) LCDKeyControls[size_t(port)][size_t(k)] = nullptr;
    ClearLCDKey(nSurface, k);
  }
}

void tLCDMenu::LCDRevertTimerEvent() {
  if (--LCDRevertTimeCount > 0) return;
  // The timer is stopped before the action, because item 1 switches the bay to function 1 and that
  // ends the menu, timer included.
  LCDRevertTimer.SetEnabled(false);
  ButtonAction(1);
}

// Asks whether a function is under way in any bay, either running or held by an open menu. A
// chosen bank answers yes whatever function is asked for. The question can also change state:
// asked for function 4, it sends bays that have no strips pending back to function 1.
bool tLCDMenu::IsLCDFunctionActive(int Function) {
  if (ChosenBank >= 0) return true;
  bool active = false;
  for (int s = 1; s <= kSurfaceCount; ++s) {
    tSurfaceForm* f = SurfaceFormOf(s);
    if (!f) continue;
    if (f->LCDFunction == Function) {
      // A bay in ASSIGN_FADERS with nothing chosen has nothing to pass on.
      if (Function == 4 && PendingStrips == 0) {
        f->SwitchLCDFunction(1);
        continue;
      }
      active = true;
    }
    if (f->LCDMenu && f->LCDMenu->CurrentLCDFunction == Function) active = true;
  }
  return active;
}

void tLCDMenu::ButtonAction(int Item) {
  // Surface and owner are copied to locals because the menu object may be gone once the owner has
  // switched function.
  const int surface = nSurface;
  tSurfaceForm& owner = owner_;
  // A selection made before the menu opened ends with it.
  const bool chosenHere = ChosenBank >= 0 && ChannelBanks && ChannelBanks->CurrentBank(surface) &&
                          SurfaceCurrentSlot(surface) >= 0 && LayoutBankAt(SurfaceCurrentSlot(surface)) == ChosenBank;
  // The selection is dropped when this bay was the one choosing strips, or when it now shows the
  // bank they belong to. In other bays it has to survive, since ASSIGN_FADERS there becomes the
  // second step, function 11. The strips are cleared before EndLCDFunction so that it sees no
  // selection and returns the other bays.
  if (PendingStrips != 0 && (CurrentLCDFunction == 4 || chosenHere)) {
    PendingStrips = 0;
    EndLCDFunction(surface);
  }
  if (CurrentLCDFunction == 12 && ChosenStrip()) {
    ChosenStripForm = nullptr;
    EndLCDFunction(surface);
  }
  // The bank edits leave a locked bank alone.
  const bool edit = (Item >= 5 && Item <= 9) || Item == 11;
  const tChannelBankRec* bank = ChannelBanks ? ChannelBanks->CurrentBank(surface) : nullptr;
  // Item 10 is not among the edits tested here, because it writes to a bank that is pressed later;
  // BankPressRequired tests the lock of that one.
  if (edit && bank && bank->BankLocked == 1) {
    ShowInformation(kBankLockedText, surface);
    return;
  }
  // 0 stands for "nothing to do" and leaves the menu open, as for a hidden SOLO_CHOICE or an item
  // number out of range.
  int function = 0;
  switch (Item) {
    case 2:
      if (!LCDMenuItems()[1].empty()) function = 2;
      break;
    case 5:
      // With a selection already waiting the key means "put it here", function 11; otherwise it
      // starts a new choice of strips, function 4.
      function = IsLCDFunctionActive(4) ? 11 : 4;
      break;
    case 7:
      // One swap at a time: the other bays stop theirs.
      for (int s = 1; s <= kSurfaceCount; ++s)
        if (tSurfaceForm* f = SurfaceFormOf(s); f && s != surface) f->SwitchLCDFunction(1);
      function = 12;
      break;
    default:
      if (Item >= 1 && Item <= 12) function = LCDMenuFunction(Item);
      break;
  }
  if (function == 0) return;
  // The bay's form ends the menu: nothing of the menu may be touched after.
  owner.SwitchSurfaceLCDFunction(function);
}

// --- the two-step functions ---------------------------------------------------------------

int32_t ChosenBank = -1;
// The strips chosen in that bank, strip n at bit n: strips 3 and 5 give 0x0028.
uint16_t PendingStrips = 0;
// Read this through ChosenStrip, which first checks that the form still belongs to the bank in
// ChosenStripSlot.
TChannelForm* ChosenStripForm = nullptr;
int32_t ChosenStripSlot = 0;

void ClearLCDFunctionSelection() {
  ChosenBank = -1;
  PendingStrips = 0;
  ChosenStripForm = nullptr;
  ChosenStripSlot = 0;
}

// A layer or row outside the layout is replaced by layer 0 or row 1, so callers get the slot of a
// real position and need not check it.
int32_t SurfaceCurrentSlot(int Surface) {
  const tBankLayoutRec& layout = ConsoleLayout.Section(Surface);
  const int layer = layout.CurrentLayer < kLayoutLayers ? layout.CurrentLayer : 0;
  int row = layout.CurrentRows[size_t(layer)];
  if (row < 1 || row > kLayoutSlots) row = 1;
  return BankSlotIndex(Surface, layer, row);
}

// Turns a layout slot into the number of the bank placed there. Rows count from 1 and the array
// from 0, so row 3 reads entry 2. A slot outside the layout gives -1, the same value as "no bank
// chosen".
int LayoutBankAt(int32_t Slot) {
  const int layer = SlotLayer(Slot), row = SlotRow(Slot);
  if (layer < 0 || layer >= kLayoutLayers || row < 1 || row > kLayoutSlots) return -1;
  return ConsoleLayout.Section(SlotSurface(Slot)).BankSlots[size_t(layer)][size_t(row - 1)];
}

// The stored pointer is only compared with the bank's forms, not followed, until it is known to be
// one of them. If the bank or the form has gone, the choice is forgotten and null comes back.
TChannelForm* ChosenStrip() {
  if (!ChosenStripForm || !ChannelBanks) return nullptr;
  const tChannelBankRec* bank = ChannelBanks->Bank(LayoutBankAt(ChosenStripSlot));
  if (!bank || std::find(bank->ChannelForms.begin(), bank->ChannelForms.end(), ChosenStripForm) == bank->ChannelForms.end())
    ChosenStripForm = nullptr;
  return ChosenStripForm;
}

// Brings the other bays in line with what this bay has selected, and is called after each change
// of a selection. While something is selected the other bays take the matching function; once
// nothing is, they go back to their previous one.
void EndLCDFunction(int Surface) {
  tSurfaceForm* form = SurfaceFormOf(Surface);
  if (!form) return;
  const int f = form->LCDFunction;
  // Strips chosen under function 4 need a source channel, so the other bays offer function 11. The
  // other functions are mirrored as they are: a bay swapping under 12 puts its neighbours in 12.
  const int g = f == 4 ? 11 : f;
  const bool selection = (f == 4 && PendingStrips != 0) || (f == 9 && JoiningControlGroup != kNoJoiningGroup) ||
                         (f == 12 && ChosenStrip()) || (f == 19 && InputModuleGlobals.JoinLeaveSet.any());
  const int current = LayoutBankAt(SurfaceCurrentSlot(Surface));
  if (selection) {
    ChosenBank = current;
    for (int s = 1; s <= kSurfaceCount; ++s) {
      tSurfaceForm* other = SurfaceFormOf(s);
      // The centre carrying a bay's faders follows that bay by itself.
      if (!other || s == Surface || (s == kCentreSurface && CentreFollow.Faders && (CentreFollow.Bay == 1 || CentreFollow.Bay == 2)))
        continue;
      other->SwitchSurfaceLCDFunction(g);
    }
    return;
  }
  // This bay itself goes back only if it no longer shows the bank the selection was made in. With
  // bank 7 chosen and still shown it keeps its function for the next choice; with bank 9 shown it
  // returns with the others. The comparison must come before ChosenBank is cleared.
  const bool changed = current != ChosenBank;
  ChosenBank = -1;
  for (int s = 1; s <= kSurfaceCount; ++s)
    if (tSurfaceForm* other = SurfaceFormOf(s); other && (s != Surface || changed))
      other->SwitchSurfaceLCDFunction(other->PrevLCDFunction);
}

// Puts a selected channel on the waiting strips and returns true if the selection was used up by
// that. The target is the chosen bank with its pending strips or, if none is chosen, the bank
// shown by the first bay in function 6, with all twelve strips. False means that nothing was
// waiting or that the bank has no place in layers 0 to 2.
bool LCDFunctionChannelSelected(uint16_t ChannelID) {
  int target = ChosenBank;
  uint16_t strips = PendingStrips;
  bool copy = false;
  if (ChosenBank < 0) {
    strips = 0;
    for (int s = 1; s <= kSurfaceCount; ++s)
      if (tSurfaceForm* f = SurfaceFormOf(s); f && f->LCDFunction == 6) {
        target = LayoutBankAt(SurfaceCurrentSlot(s));
        strips = kAllBankStrips;
        copy = true;
        break;
      }
  }
  if (strips == 0 || target < 0 || !CommandList) return false;
  for (int s = 1; s <= kSurfaceCount; ++s)
    for (int layer = 0; layer <= kMaxOperatorLayerIndex; ++layer)
      for (int row = 1; row <= kLayoutSlots; ++row) {
        // The command takes a layout slot and not a bank number, so the first slot holding the
        // target bank is looked up.
        if (ConsoleLayout.Section(s).BankSlots[size_t(layer)][size_t(row - 1)] != target) continue;
        // Cleared before EndLCDFunction below, which would otherwise still find a selection and
        // keep the other bays waiting. The strips to send are already in the local copy.
        PendingStrips = 0;
        tSurfaceForm* f = SurfaceFormOf(s);
        if (!f) return true;
        // The channel ID travels in the upper 16 bits and the strip mask in the lower: channel 5
        // on strip 3 gives 0x00050008.
        CommandList->Execute(kFaderBanksCmd, kAssignFaderSub, BankSlotIndex(s, layer, row),
                             int32_t(uint32_t(ChannelID) << 16 | strips), true);
        if (copy)
          f->SwitchSurfaceLCDFunction(1);
        else
          EndLCDFunction(s);
        return true;
      }
  return false;
}

// Completes a swap between the strip chosen earlier and this one, which may be in another bay.
// Slots, strip numbers and channel IDs are all read before anything is placed, since the first
// command changes what one of the strips carries.
void LCDFunctionStripSelected(TChannelForm& Second) {
  TChannelForm* first = ChosenStrip();
  if (!first || !ChannelBanks || !CommandList) return;
  const int32_t a = ChosenStripSlot;
  const int c = first->nStrip;
  const uint16_t cID = ChannelIDOf(first);
  const int surface = Second.Screen;
  const int32_t b = SurfaceCurrentSlot(surface);
  const int d = Second.nStrip;
  const uint16_t dID = ChannelIDOf(&Second);
  // Forgotten before the commands and before EndLCDFunction, which would otherwise count the swap
  // as still pending.
  ChosenStripForm = nullptr;
  ChosenStripSlot = 0;
  if (SurfaceFormOf(surface) && c >= 1 && c <= kBankStrips && d >= 1 && d <= kBankStrips) {
    // The processing-view marks travel with the channels.
    tChannelBankRec* bankB = ChannelBanks->Bank(LayoutBankAt(b));
    tChannelBankRec* bankA = ChannelBanks->Bank(LayoutBankAt(a));
    if (bankA && bankB) {
      // Both marks are read before either is written, so two strips of the same bank can also
      // trade them. The other bits of the options stay with the strip.
      const uint8_t viewC = bankA->ChannelViewOptions[size_t(c - 1)] & kVorneView;
      const uint8_t viewD = bankB->ChannelViewOptions[size_t(d - 1)] & kVorneView;
      uint8_t& toB = bankB->ChannelViewOptions[size_t(d - 1)];
      toB = uint8_t((toB & ~kVorneView) | viewC);
      uint8_t& toA = bankA->ChannelViewOptions[size_t(c - 1)];
      toA = uint8_t((toA & ~kVorneView) | viewD);
    }
    // ID 0 is an empty strip, so its partner is unassigned. The two commands differ in their last
    // value: assign takes a mask with bit n set, unassign the plain strip number.
    auto place = [](int32_t Slot, uint16_t ID, int Strip) {
      if (ID)
        CommandList->Execute(kFaderBanksCmd, kAssignFaderSub, Slot, int32_t(uint32_t(ID) << 16 | 1u << Strip), true);
      else
        CommandList->Execute(kFaderBanksCmd, kUnassignFaderSub, Slot, Strip, true);
    };
    // With C on strip 2 of slot a and D on strip 5 of slot b, C goes to b at strip 5 and then D
    // goes to a at strip 2.
    place(b, cID, d);
    place(a, dID, c);
  }
  EndLCDFunction(SlotSurface(a));
}

namespace {
// 0 when the strip has no channel; the caller only compares the result with the control groups'
// value.
uint8_t ChannelGroupOf(const TChannelForm* Form) {
  const auto* channel = Form ? dynamic_cast<const tChannel*>(Form->Channel) : nullptr;
  return channel ? channel->ChannelGroup() : 0;
}

// CREATE_MULTI on an empty strip: a new multi on that strip; the bay goes
// back to its normal function either way.
void CreateMultiOnStrip(tSurfaceForm& Form, int Strip, const TChannelForm* StripForm) {
  constexpr uint16_t kMultiCommands = 407, kCreateMultiSub = 10;
  const int surface = Form.nSurface;
  // Noted before the switch of function, which may redraw the bay's strips.
  const bool empty = !(StripForm && StripForm->Channel);
  Form.SwitchSurfaceLCDFunction(1);
  if (!empty || !TheConsole || !CommandList) return;
  // 0 means that no multi ID is free. The multi must be created before it is assigned, so that the
  // assign command refers to an existing channel.
  const uint16_t id = TheConsole->GetNewMultiID();
  if (id == 0) {
    ShowWarning("Cannot create Multi\r\nThe maximum number of Multis are in use", surface);
    return;
  }
  CommandList->Execute(kMultiCommands, kCreateMultiSub, id, 0, true);
  CommandList->Execute(kFaderBanksCmd, kAssignFaderSub, SurfaceCurrentSlot(surface), int32_t(uint32_t(id) << 16 | 1u << Strip), true);
  // The new multi's strip opens the set-up panel for it.
  const tSurfaceAssignRec* r = SurfaceRecord(surface);
  // The strip's form is read again after the assignment, because the strip was empty before and
  // the form passed in may be null.
  TChannelForm* now = r ? r->StripForms[size_t(Strip - 1)] : nullptr;
  if (auto* opener = OpenPanels().Find<IMultiSetupOpener>(); opener && now)
    if (tChannel* multi = TheConsole->FindChannelID(id)) opener->OpenMultiSetup(*now, multi);
}
}  // namespace

// Handles a key of a strip, 1 to 12, while its bay runs a function; On tells whether the key was
// switched on or off. Functions without a case here are ignored.
void LCDFunctionKey(int Surface, int Strip, int Function, bool On) {
  tSurfaceForm* form = SurfaceFormOf(Surface);
  const tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!form || !r || Strip < 1 || Strip > kBankStrips) return;
  TChannelForm* strip = r->StripForms[size_t(Strip - 1)];
  switch (Function) {
    case 4:
      // The first strip chosen makes EndLCDFunction put the other bays in function 11, and taking
      // the last one away brings them back. Each press between only changes the mask.
      if (On)
        PendingStrips = uint16_t(PendingStrips | 1u << Strip);
      else
        PendingStrips = uint16_t(PendingStrips & ~(1u << Strip));
      if (strip) strip->DisplayChannelLCD(Surface, Strip);
      EndLCDFunction(Surface);
      break;
    case 8:
      // YES clears the bank, NO keeps it; both end the question.
      if (Strip == 10 && CommandList) {
        SendSurfaceMessageD(SurfacePort(Surface), '?');
        CommandList->Execute(kFaderBanksCmd, kClearBankSub, SurfaceCurrentSlot(Surface), 0, true);
      }
      if (Strip == 10 || Strip == 11) form->SwitchSurfaceLCDFunction(form->PrevLCDFunction);
      break;
    case 11:
      if (strip && ChannelIDOf(strip)) LCDFunctionChannelSelected(ChannelIDOf(strip));
      break;
    case 12: {
      if (!strip) break;
      TChannelForm* chosen = ChosenStrip();
      // The key let go, or the chosen strip pressed again, forgets it.
      if (!On || chosen == strip) {
        // EndLCDFunction below then finds no chosen strip and releases the other bays. Letting go
        // of a strip that is not the chosen one leaves the choice as it was.
        if (chosen == strip) ChosenStripForm = nullptr;
      } else if (chosen) {
        LCDFunctionStripSelected(*strip);
        break;
      } else {
        // The slot is kept with the form, since the bay may show another bank by the time the
        // second strip is pressed.
        ChosenStripForm = strip;
        ChosenStripSlot = SurfaceCurrentSlot(Surface);
      }
      strip->DisplayChannelLCD(Surface, Strip);
      EndLCDFunction(Surface);
      break;
    }
    case 9:
      // Joining from a control group's strip keeps the bay joining after
      // this group's join ends.
      if (strip && ChannelGroupOf(strip) == cgControlGroups) form->PrevLCDFunction = 9;
      break;
    case 15:
      if (!On || !strip) break;
      if (auto* panel = OpenPanels().Find<IMultiSetupPanel>(); panel && strip->Channel && panel->CanSelectChannel(strip->Channel))
        panel->SelectChannelForm(*strip);
      break;
    case 16:
      if (On) CreateMultiOnStrip(*form, Strip, strip);
      break;
    default:
      break;
  }
}

// Sends bays back to function 1 when the present security state no longer allows what they are
// running. It acts only in the live state and only for lock classes up to 31.
void RecheckLCDFunctions() {
  if (!OperatorLockHooks.SecurityState || OperatorLockHooks.SecurityState() != lsLive) return;
  for (int s = 1; s <= kSurfaceCount; ++s)
    if (tSurfaceForm* f = SurfaceFormOf(s)) {
      const int lockClass = LCDFunctionLockClass(f->LCDFunction);
      if (lockClass != 255 && lockClass <= 31 && !SecurityAllows(lockClass)) f->SwitchLCDFunction(1);
    }
}

namespace {
// Every bay takes a join function; the function it returns to afterwards
// stays what it did before, so that the join's end brings it back.
void EnterJoinFunction(int Function) {
  for (int s = 1; s <= kSurfaceCount; ++s) {
    tSurfaceForm* f = SurfaceFormOf(s);
    if (!f || f->LCDFunction == Function) continue;
    // Worked out before the switch, which may itself change PrevLCDFunction. A bay in function 12
    // returns to 12; a bay in 8 returns to whatever it would have gone back to from there.
    const int back = RememberedLCDFunction(f->LCDFunction) && f->LCDFunction != 0 ? f->LCDFunction : f->PrevLCDFunction;
    f->SwitchSurfaceLCDFunction(Function);
    // Written only if the bay really took the join function; a bay that refused keeps its own
    // return function.
    if (f->LCDFunction == Function) f->PrevLCDFunction = back;
  }
}
// Only bays still in the join function are returned, so one that has moved on to something else is
// not disturbed.
void LeaveJoinFunction(int Function) {
  for (int s = 1; s <= kSurfaceCount; ++s)
    if (tSurfaceForm* f = SurfaceFormOf(s); f && f->LCDFunction == Function && f->PrevLCDFunction != Function)
      f->SwitchSurfaceLCDFunction(f->PrevLCDFunction);
}
constexpr int kJoinCG = 9, kJoinGroups = 19;
}  // namespace

void SwitchControlGroupJoinMode(bool On) {
  if (On)
    EnterJoinFunction(kJoinCG);
  else
    LeaveJoinFunction(kJoinCG);
}

void SwitchGroupJoinMode(bool Active) {
  if (Active)
    EnterJoinFunction(kJoinGroups);
  else
    LeaveJoinFunction(kJoinGroups);
}

// Connects the model and the layer switching to the functions here. Until this has run, their
// requests to join, select a channel or recheck the locks do not reach this code.
void InstallLCDFunctions() {
  ModelSurfaceHooks.SwitchJoinMode = [](bool On) { SwitchControlGroupJoinMode(On); };
  ModelSurfaceHooks.SwitchGroupJoinMode = [](bool Active) { SwitchGroupJoinMode(Active); };
  ModelSurfaceHooks.LCDFunctionChannelSelected = [](uint16_t ChannelID) { return LCDFunctionChannelSelected(ChannelID); };
  SurfaceLayerHooks.RecheckLCDFunctions = [] { RecheckLCDFunctions(); };
}

// Offers a bank press to a pending bank copy. True means that the copy has used the press and the
// bay must not switch to that bank; false leaves it an ordinary bank change.
bool BankPressRequired(int Surface, int Row) {
  tSurfaceForm* copying = nullptr;
  for (int s = 1; s <= kSurfaceCount && !copying; ++s)
    if (tSurfaceForm* f = SurfaceFormOf(s); f && (f->LCDFunction == 6 || f->LCDFunction == 7)) copying = f;
  if (!copying || !CommandList) return false;
  const tBankLayoutRec& layout = ConsoleLayout.Section(Surface);
  const int layer = layout.CurrentLayer < kLayoutLayers ? layout.CurrentLayer : 0;
  // The bank the copy began on, pressed again, is an ordinary switch.
  if (copying->nSurface == Surface && copying->SavedBankLayer == layer && layout.CurrentRows[size_t(layer)] == Row)
    return false;
  const int32_t pressed = BankSlotIndex(Surface, layer, Row);
  if (copying->LCDFunction == 7 && ChannelBanks) {
    const tChannelBankRec* bank = ChannelBanks->Bank(LayoutBankAt(pressed));
    if (bank && bank->BankLocked == 1) {
      // The press is used up but the copy stays pending, so another bank can be pressed next.
      // Function 6 needs no test here, because the bank it writes to was tested when the menu item
      // was chosen.
      ShowInformation(kBankLockedText, Surface);
      return true;
    }
  }
  // The bank the copy began on comes from the saved layer and row, not from what the bay shows
  // now. The copy command takes source and then destination, so function 6 sends pressed and
  // saved, and function 7 the reverse.
  const int32_t saved = BankSlotIndex(copying->nSurface, copying->SavedBankLayer, copying->SavedBankRow);
  if (copying->LCDFunction == 6)
    CommandList->Execute(kFaderBanksCmd, kCopyBankSub, pressed, saved, true);
  else
    CommandList->Execute(kFaderBanksCmd, kCopyBankSub, saved, pressed, true);
  copying->SwitchSurfaceLCDFunction(1);
  return true;
}

// --- LCD key labels ----------------------------------------------------------------------

namespace {
constexpr size_t kLCDLabelLength = 31;
constexpr char kOnGlyph = char(0x83);  // the LCD font's "on" mark
constexpr uint8_t kNonInputSoloShowsAFL = 1u << 6;  // ExtraOptions
constexpr uint8_t kFaderModuleType = 12, kControlGroupModuleType = 16, kAutomationModuleType = 10;
constexpr uint8_t kSoloModuleType = 23, kMultiFaderModuleType = 20, kGroupSendModuleType = 3;

int Rounded(float v) { return int(std::lround(v)); }
std::string Marked(std::string Text, const tController* Control) {
  if (Control->OutputValue != 0) Text += std::string("  ") + kOnGlyph;
  return Text;
}
// Channel types 1 to 4 count as inputs; without a channel the type is 0 and the answer false.
bool InputChannel(const tChannel* Channel) {
  const uint8_t t = Channel ? ChannelTypeOf(Channel->ID()) : 0;
  return t >= 1 && t <= 4;
}
// A solo module or control that does not exist counts as PFL.
bool SoloAFL(int Module) {
  const tSoloModule* m = SoloModules[size_t(Module)];
  return m && m->SoloAFLControl && m->SoloAFLControl->Value != 0;
}

// The solo key of a fader module (the solo, or with Alternate the
// alternate solo, which swaps the two words).
std::string SoloText(const tController* Control, bool Alternate) {
  const auto* fader = dynamic_cast<const tFaderModule*>(Control->Parent);
  const tChannel* channel = fader ? AsChannel(fader->Parent) : nullptr;
  const tSoloModule* first = SoloModules[0];
  // Solo in place, read from the first solo module, comes before the other wordings, but only for
  // input channels.
  if (InputChannel(channel) && first && first->SoloInPlaceControl && first->SoloInPlaceControl->Value != 0) return "SIP";
  const bool pivex = channel && channel->PivexSoloActive;
  const std::string pfl = pivex ? "Pivex " : "PFL ", afl = pivex ? "Pivex  " : "AFL ";
  const int choice = fader && fader->SoloChoiceControl ? Rounded(fader->SoloChoiceControl->Value) : 0;
  // Alternate inverts the solo's own setting: a solo set to AFL reads PFL on the alternate key,
  // and the other way round.
  auto word = [&](int Module) { return SoloAFL(Module) != Alternate ? afl : pfl; };
  if (!InputChannel(channel) && (ConsoleRec.ExtraOptions & kNonInputSoloShowsAFL))
    return afl + (choice == 0 ? "1" : choice == 1 ? "2" : "1 & 2");
  if (choice == 1) return word(1) + "2";
  std::string text = word(0) + "1";
  // Choice 2 addresses both solos. If both are AFL the text is "AFL 1 & 2"; with the first on AFL
  // and the second on PFL it is "AFL 1 PFL 2".
  if (choice == 2) {
    if (SoloAFL(0) == SoloAFL(1) || pivex)
      text += " & 2";
    else
      text += SoloAFL(1) != Alternate ? " AFL 2" : " PFL 2";
  }
  return text;
}

std::string AutomationText(const tController* Control) {
  switch (Rounded(Control->OutputValue)) {
    case 0:
    case 1:
      return "AUTO OFF";
    case 2:
      return "PLAY";
    case 3:
      return "READY";
    case 4:
      return "RECORD";
    case 5:
      return AutomationTrimOption ? "TRIM" : "RECORD";
    case 6:
      return "NULLING";
    default:
      return "";
  }
}

// The sense is inverted: output 0 is the included state and carries the mark.
std::string IncludeText(const tController* Control) {
  return Control->OutputValue == 0 ? std::string("INCLUDE ") + kOnGlyph : std::string("EXCLUDE");
}
}  // namespace

// Builds a key's text from the control's module type and parameter number. A null control or a
// pair without a case gives an empty text.
std::string GetLCDButtonText(const tController* Control) {
  if (!Control) return {};
  const uint8_t module = Control->ID.Module, parameter = Control->ID.Parameter;
  std::string text;
  if (module == kAutomationModuleType) {
    text = AutomationText(Control);
  } else if (module == kFaderModuleType) {
    switch (parameter) {
      case 3:
      case 228:
        text = Marked(SoloText(Control, parameter == 228), Control);
        break;
      case 5:
        text = Marked("GANG", Control);
        break;
      case 11: {
        const int choice = Rounded(Control->Value);
        text = choice == 0 ? "SOLO 1" : choice == 1 ? "SOLO 2" : choice == 2 ? "SOLO 1 + 2" : "";
        break;
      }
      case 23:
        // Groups count from 0 and are shown from 1, so group 4 reads "to CG 5". 255 means that no
        // group is joining, and the key stays blank.
        if (JoiningControlGroup != 255) text = Marked("to CG " + std::to_string(JoiningControlGroup + 1), Control);
        break;
      case 223:
        text = IncludeText(Control);
        break;
      case 238:
        text = OpenPanels().Find<IMultiSetupPanel>() ? Marked("JOIN", Control) : "COPY";
        break;
      case 240:
        text = Marked("SAFE", Control);
        break;
      default:
        break;
    }
  } else if (module == kControlGroupModuleType) {
    if (parameter == 3) text = Marked("SOLO", Control);
    if (parameter == 23) text = Marked("JOIN", Control);
    if (parameter == 223) text = IncludeText(Control);
  } else if (module == kSoloModuleType && parameter == 3) {
    text = "CLEAR";
  }
  // A group send's join key names the mix groups being joined; while none
  // is joining it shows nothing.
  if (module == kGroupSendModuleType && parameter == 222 && InputModuleGlobals.JoinLeaveSet.any())
    text = Marked("to " + InputModuleGlobals.JoinLeaveName, Control);
  // Cut after the mark is added, so a long name, such as that of several joined groups, can lose
  // its mark.
  if (text.size() > kLCDLabelLength) text.resize(kLCDLabelLength);
  return text;
}

// Surface 0 is taken as the centre bay, and a bay without a form reports the normal function, 1.
int SurfaceLCDFunction(int Surface) {
  if (Surface == 0) Surface = kCentreSurface;
  const tSurfaceForm* f = SurfaceFormOf(Surface);
  return f ? f->LCDFunction : 1;
}

namespace {
// The switch whose control labels the bottom band of an LCD key.
int LabelSwitch(int Key) {
  // Keys 0 to 11, 13 and 19 are labelled by the switch of the same number, and keys 20 to 31 by
  // switches 228 to 239: key 22 uses 230. The remaining keys use switch 0.
  if (Key >= 0 && Key <= 11) return Key;
  if (Key == 13 || Key == 19) return Key;
  if (Key >= 20 && Key <= 31) return 228 + Key - 20;
  return 0;
}
// The word a bank edit shows on a strip's fader band.
const char* FunctionWord(int Function) {
  // Null means that the function has no word of its own, and DisplayStripLCDValue then leaves the
  // band as it is.
  switch (Function) {
    case 4:
      return "ASSIGN";
    case 5:
      return "UNASSIGN";
    case 11:
      return "TO BANK";
    case 12:
      return "SWAP";
    case 14:
      return "MOVE >>";
    default:
      return nullptr;
  }
}
std::string ValueText(const tController* Control, bool Units) {
  std::string text;
  Control->GetStringValue(Units, text, Control->Value);
  return text;
}
}  // namespace

// Shows a changed control on one LCD key. The control is matched against the three parts bound to
// the key: a match on the first two redraws the strips showing its channel, and a match on the
// third rewrites the bottom band. A control bound to none of them changes nothing.
void DisplayStripLCDValue(int Surface, int Key, tController* Control) {
  const tSurfaceAssignRec* r = SurfaceRecord(Surface);
  if (!r || !Control || Key < 0 || Key >= kSurfaceLCDKeys) return;
  const int port = SurfacePort(Surface);
  const auto& parts = r->LCDParts[size_t(Key)];
  // Two levels up from the control: its module, and then the channel that holds the module.
  const tConsoleList* channel = Control->Parent ? Control->Parent->Parent : nullptr;
  if (TChannelForm::BoundController(parts[0]) == Control || TChannelForm::BoundController(parts[1]) == Control) {
    // The strips showing the channel redraw their keys.
    for (int strip = 1; strip <= kBankStrips; ++strip) {
      TChannelForm* f = r->StripForms[size_t(strip - 1)];
      if (!f || f->Channel != channel) continue;
      if (Key < 14) f->DisplayChannelLCD(Surface, strip);
    }
    if (Key == 22 && Control->ID.Parameter == 255) UpdateLCDPart(port, Key, 2, false, ValueText(Control, false));
  }
  if (TChannelForm::BoundController(parts[2]) != Control) return;
  // The bottom band.
  const tController* label = TChannelForm::BoundController(r->Switches[size_t(LabelSwitch(Key))]);
  const tControllerLibrary* lib = Control->Lib;
  std::string text;
  if (lib && lib->DataType == 1) {
    const uint8_t module = Control->ID.Module;
    const bool fader = Control->ID.Parameter == 33 &&
                       (module == kFaderModuleType || module == kControlGroupModuleType || module == kMultiFaderModuleType);
    // A fader at rest shows the key's label, or the word of the running bank edit. While it is
    // touched the band shows its value with units, so the label comes back with the next update
    // after release.
    if (fader && !Control->Touched()) {
      if (label) {
        text = GetLCDButtonText(label);
      } else if (const char* word = FunctionWord(SurfaceLCDFunction(Surface))) {
        text = word;
      } else {
        return;
      }
    } else {
      text = ValueText(Control, true);
    }
  } else if (lib && lib->ResponseSeed) {
    text = ValueText(Control, false);
  } else {
    text = label ? GetLCDButtonText(label) : ValueText(Control, false);
  }
  // The bound parts count from 0 and the parts of the display from 1, so parts[2] is drawn as part
  // 3.
  UpdateLCDPart(port, Key, 3, false, text);
}
