/*
 * Decides which control of each strip sits on the surface's row encoders, row switches and row LCD
 * keys, and keeps that choice in step with the screen's bank record. AssignRows loads row
 * identities, locks, the assigned send and the scroll place from the bank; AssignRow and
 * AssignRowControllers then turn an identity into a screen control and bind it through
 * ChannelFormHooks. UpdateBankRec writes the strip's state back, so a change made without it can
 * be overwritten by the next AssignRows. Surface presses and turns enter through umWSController,
 * while ManualAssignment and AssignModules make a strip the assigned one and point the EQ panel at
 * it. ServiceChannelLCDTimers is the periodic part, for timed row keys and LCD meters.
 */
#include "screens/strips/StripRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/sessions/ConsoleOptions.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/OutputsPanel.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/FaderModule.h"
#include "core/modules/ControlRoomModule.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/StripPanels.h"
#include "screens/strips/StripUndo.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Sliders32.h"

namespace {

constexpr int kBays = 3;      // fader bays 1 to 3 (3 the centre)
constexpr int kCentreScreen = 3;
constexpr int kRowScreens = 4;  // screens 0 to 3

// The row LCD keys showing a touched rotary: the strip whose rotary it was
// and the ticks left, per screen and row 1 and 2.
struct tRowLCDTimer {
  int Strip = 0;
  // Zero means the key shows its normal row texts and DisplayRowLCDs may write to it; above zero
  // the key belongs to the touched rotary.
  int Count = 0;
};
// Rows index the inner array directly as 1 and 2, so its size is 3 and element 0 stays at zero.
std::array<std::array<tRowLCDTimer, 3>, kRowScreens> RowLCDTimers{};

// The LCD meters last sent per screen and strip (values, peaks).
struct tSentMeters {
  std::vector<uint8_t> Values, Peaks;
};

// Null until the banks exist, and possibly for a screen with no current bank, so callers test the
// result before using it.
tChannelBankRec* BankOf(int Screen) { return ChannelBanks ? ChannelBanks->CurrentBank(Screen) : nullptr; }

// The value is rounded, so 0.4 counts as off and 0.5 as on. Without a control room module or its
// control, All Aux counts as off.
bool ConsoleAllAuxOn() {
  const tController* c = ControlRoomModule ? ControlRoomModule->AllAuxControl : nullptr;
  return c && std::lround(c->NextValue) != 0;
}

bool ShiftOn(int Screen) { return ChannelFormHooks.Function2Active && ChannelFormHooks.Function2Active(Screen); }
bool OptionOn(int Screen) { return ChannelFormHooks.OptionActive && ChannelFormHooks.OptionActive(Screen); }

// The channel whose rows a strip carries: the on-top member of a multi,
// else the channel.
tChannel* RowChannelOf(const TChannelForm& Form) {
  // Null when the form shows no tChannel. A multi whose OnTopIndex finds no member falls back to
  // the multi itself, so the result is null only in the first case.
  auto* ch = dynamic_cast<tChannel*>(Form.Channel);
  if (!ch) return nullptr;
  if (ch->ChannelGroup() == cgMultis)
    if (tChannel* member = ch->GetMultiMember(ch->DataRec.OnTopIndex)) return member;
  return ch;
}

// Inputs and multis against every other kind: rows pass between strips of
// one class only.
bool SameRowClass(const tChannel* A, const tChannel* B) {
  auto inputLike = [](const tChannel* c) {
    const uint8_t g = c->ChannelGroup();
    return IsInputGroup(g) || g == cgMultis;
  };
  // A null on either side fails the test, so a bank place whose ID finds no channel cannot pass
  // its rows on.
  return A && B && inputLike(A) == inputLike(B);
}

bool RowPanelOpen(int Screen) {
  return ScreenPanel(Screen, tStripPanel::AuxSends) || ScreenPanel(Screen, tStripPanel::AuxNode);
}

// Row 1 of the strips under an open feeds panel is the panel's until it
// closes: a strip assigning its rows meanwhile (a bank or send change, a
// late surface refresh) would put its send back under the panel.
bool FeedsPanelHoldsRow(int Screen, const TChannelForm& Strip) {
  // The feeds slot may hold a panel of another class; the cast then gives null and the row counts
  // as free. A panel asking about itself is not held off by its own claim.
  const auto* panel = dynamic_cast<const TChannelOutputsForm*>(ScreenPanel(Screen, tStripPanel::Feeds));
  return panel && panel != &Strip && panel->HoldsRowOf(Strip.nStrip);
}

// The row rotary and switch numbers of a strip.
bool RowNumbers(int Row, int Strip, int& Rotary, int& Switch) {
  // Both numbers are reset first, so a caller sees -1 and not an old value when the hook is unset.
  // On false the callers leave the surface alone.
  Rotary = Switch = -1;
  return ChannelFormHooks.RowControlNumbers && ChannelFormHooks.RowControlNumbers(Row, Strip, Rotary, Switch);
}

int UnlockedSendRows(const TChannelForm& F) {
  // Rows 1 and 2 are the ones that show sends in turn; row 3 can hold a lock too but is not
  // counted. The result, 0 to 2, is also the page size for ScrollRowSends and the span
  // SetAssignedSend keeps in view.
  int u = 0;
  for (int r = 1; r <= 2; ++r)
    if (!F.AssignedRowLocked[size_t(r)]) ++u;
  return u;
}

// Every tIndicator32 of a container, through its frames.
template <typename Fn>
void EachControl(ui::TComponent* Container, Fn&& Visit) {
  // Only frames are descended into. An indicator is visited but its own components are not
  // searched, so a control nested in one would not be found.
  for (int i = 0; i < Container->ComponentCount(); ++i) {
    ui::TComponent* c = Container->Components(i);
    if (auto* ind = dynamic_cast<tIndicator32*>(c))
      Visit(ind);
    else if (dynamic_cast<ui::TFrame*>(c))
      EachControl(c, Visit);
  }
}

// Keeps keys and lamps out of the rotary search, since they may carry the same message header as
// the knob they belong to.
bool Turnable(const tIndicator32* c) {
  return dynamic_cast<const tRotary32*>(c) || dynamic_cast<const tHSlider32*>(c);
}

}  // namespace

uint8_t LcdMeterByte(int Raw) {
  // Spreads the 120 steps from 135 to 255 over a full byte: 135 and below give 0, 200 gives 65 *
  // 2.125 = 138.125, so 138, and 255 gives 255. The clamp keeps the cast to a byte from wrapping.
  const int v = std::clamp(Raw, 135, 255);
  return uint8_t(std::lround((v - 135) * 2.125));
}

// --- which identity a row may carry --------------------------------------------------------

uint32_t TChannelForm::GetAssignableRowID(uint32_t RequestedID) const {
  // Translates a requested identity into one this channel can carry, or gives 0 when it has none.
  // The returned identity may differ from the request, so callers must store the result. Since own
  // and ch start from the same cast, own is not null once ch has passed this test.
  const tChannel* ch = RowChannelOf(*this);
  if (!ch || RequestedID == 0) return 0;
  auto* own = dynamic_cast<const tChannel*>(Channel);
  const uint8_t type = own ? own->ChannelGroup() : ch->ChannelGroup();
  uint32_t id = RequestedID;
  const bool buss = (type >= cgAuxOutputs && type <= cgBussLegs) || type == cgMatrixOutputs;
  // Lets one row request serve unlike strips of a bank: where an input carries its input module, a
  // buss type carries parameter 1 of its trim.
  if (RowModule(id) == mtInput && buss) id = StripHeader(1, mtBussTrim);
  const bool output = type == cgAuxOutputs || type == cgGroupOutputs || type == cgMatrixOutputs;
  // On these outputs a send row turns into parameter 30 of the fader module, the one DisplayRowLCD
  // labels TALK LEVEL, when the channel has at most one leg or the form is the folded copy.
  if (RowModule(id) == mtAuxSend && output && (own->ChannelStereoMode() <= 1 || CopyToFolded))
    id = StripHeader(30, mtFader);
  // A buss leg counts as its buss.
  uint8_t kind = type;
  if (type == cgBussLegs)
    if (const tChannel* main = own->MainChannel()) kind = main->ChannelGroup();
  const uint8_t module = RowModule(id);
  // The module list is a string whose characters are module numbers, so finding the module as a
  // character is the membership test.
  const std::string modules = ChannelModuleTypes(kind);
  if (modules.find(char(module)) != std::string::npos) return id;
  // A multi also takes the modules its MultiModulesOnTop mask brings up. The test against 32 comes
  // first because a shift by the mask's width or more is undefined.
  if (type == cgMultis && own && module < 32 && ((own->DataRec.MultiModulesOnTop >> module) & 1)) return id;
  return 0;
}

// --- rows from the bank --------------------------------------------------------------------

void TChannelForm::AssignRows() {
  tChannelBankRec* bank = BankOf(Screen);
  // Only the bank's own strip screen carries rows; a panel placed at the
  // strip does not.
  if (!bank || nStrip < 1 || nStrip > kBankStrips || bank->ChannelForms[size_t(nStrip - 1)] != this) return;
  const tChannel* me = RowChannelOf(*this);
  if (!me) return;
  const int sends = SendCount();
  // With no sends the upper bound would be -1; the inner max makes it 0, as std::clamp needs a low
  // bound no greater than the high one.
  AssignedSend = uint8_t(std::clamp<int>(bank->AssignedSend, 0, std::max(0, sends - 1)));
  // ScrollSends takes a distance, not a place: with the bank at 6 and the strip at 4 this asks for
  // 2.
  ScrollSends(bank->SendScrollIndex - SendScrollIndex);
  const bool allAux = ConsoleAllAuxOn();
  for (int r = 0; r <= 2; ++r) {
    // An open aux-sends or node panel has rows 1 and 2 to itself, so their identities and bindings
    // stay as they are; row 0 is still loaded.
    if (r > 0 && RowPanelOpen(Screen)) continue;
    const int s = nStrip - 1;
    // The strip's own stored identity comes first, and it is used whether or not its lock bit is
    // set. Bit r of LockedRows belongs to row r, and All Aux overrides it so that the send rows
    // run unlocked.
    if (const uint32_t id = GetAssignableRowID(uint32_t(bank->LockedRowIDs[size_t(s)][size_t(r)]));
        bank->LockedRowIDs[size_t(s)][size_t(r)] != 0 && id != 0) {
      AssignedRowIDs[size_t(r)] = id;
      if (r > 0) AssignedRowLocked[size_t(r)] = ((bank->LockedRows[size_t(s)] >> r) & 1) && !allAux;
    } else {
      // With no usable identity of its own, the strip borrows from the first other strip of its
      // row class. The break ends the search there even if that strip's identity does not fit, and
      // the row then keeps the identity it already had.
      for (int j = 0; j < kBankStrips; ++j) {
        if (j == s || bank->ChannelIDs[size_t(j)] == 0 || !TheConsole) continue;
        const tChannel* other = TheConsole->FindChannelID(bank->ChannelIDs[size_t(j)]);
        if (!SameRowClass(other, dynamic_cast<const tChannel*>(Channel))) continue;
        const uint32_t theirs = uint32_t(bank->LockedRowIDs[size_t(j)][size_t(r)]);
        if (const uint32_t id = GetAssignableRowID(theirs); theirs != 0 && id != 0) {
          AssignedRowIDs[size_t(r)] = id;
          if (r > 0) AssignedRowLocked[size_t(r)] = ((bank->LockedRows[size_t(j)] >> r) & 1) && !allAux;
        }
        break;
      }
    }
    AssignRow(r);
  }
  // The pan row keeps its own control.
  AssignRow(3);
  // Strip 1 darkens the lamp before any strip speaks for it. SetAllAuxLamp returns early for
  // strips without input sends, so without this a lamp lit for an earlier bank could stay on.
  if (nStrip == 1 && Screen != 0 && ChannelFormHooks.SetAllAuxSwitch) ChannelFormHooks.SetAllAuxSwitch(Screen, false);
  SetAllAuxLamp();
}

void TChannelForm::SetAllAuxLamp() {
  // Only strips with send rows speak for the lamp, and only while the
  // console's All Aux is off.
  if (Screen == 0 || ConsoleAllAuxOn() || SendCount() == 0 || !ChannelFormHooks.SetAllAuxSwitch) return;
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (!ch || !IsInputGroup(ch->ChannelGroup())) return;
  // Lit when rows 1 and 2 are both unlocked, meaning both follow the assigned send; one locked row
  // is enough to darken it.
  ChannelFormHooks.SetAllAuxSwitch(Screen, !AssignedRowLocked[1] && !AssignedRowLocked[2]);
}

void TChannelForm::AssignRow(int nRow) {
  // Nothing is bound for screens 0 and 3. Callers such as LockAssignedRow have already changed the
  // strip's state by then, so the state can move on without the surface.
  if (Screen == 0 || Screen == 3 || nRow < 0 || nRow > 3) return;
  if (nRow == 1 && FeedsPanelHoldsRow(Screen, *this)) return;
  AssignRowControllers(Screen, nRow);
}

tIndicator32* TChannelForm::RowRotaryControl(uint32_t ID, bool) const {
  if (ID == 0) return nullptr;
  tIndicator32* found = nullptr;
  // The const is cast away because EachControl walks a mutable container; the visitor only reads.
  // The whole header must match, so band and module count as well as the parameter.
  EachControl(const_cast<TChannelForm*>(this), [&](tIndicator32* c) {
    if (!Turnable(c) || c->MessageHeader() != ID) return;
    // A shown control before a hidden one of the same identity.
    if (!found || (!found->Visible() && c->Visible())) found = c;
  });
  return found;
}

void TChannelForm::AssignRowControllers(int aWS, int nRow) {
  if (nRow < 0 || nRow > 3) return;
  // Resolves the row's identity to an encoder, a switch and an LCD key. Null controls are passed
  // on as well, which takes the previous control off the encoder or switch instead of leaving it
  // bound.
  uint32_t id = AssignedRowIDs[size_t(nRow)];
  // Unlocked send rows show the sends in turn from the assigned send.
  const int sends = SendCount();
  // With AssignedSend at 4 and both rows unlocked, row 1 shows send 4 and row 2 send 5; with row 1
  // locked, row 2 shows send 4. A place past the last send gives identity 0 and an empty row.
  // AssignedRowIDs is not changed, so a stored identity outlives the unlocked time.
  if (nRow >= 1 && nRow <= 2 && !AssignedRowLocked[size_t(nRow)] && sends > 0) {
    int index = AssignedSend;
    for (int r = 1; r < nRow; ++r)
      if (!AssignedRowLocked[size_t(r)]) ++index;
    id = index < sends ? SendRowID(index) : 0;
  }
  // An identity without a controller on this form counts as none, so the row goes blank instead of
  // showing texts for something that cannot be turned.
  if (id != 0 && !GetMessageHeaderController(id)) id = 0;
  // What the row really shows, which for an unlocked send row differs from AssignedRowIDs. LCD
  // refreshes and the end of a row timer read this value, so it is recorded even when the surface
  // has no numbers for the row.
  RowShownIDs[size_t(nRow)] = id;
  const bool shift = ShiftOn(aWS);
  tIndicator32* rotary = RowRotaryControl(id, shift);
  tIndicator32* push = id ? GetAssociatedButton(id) : nullptr;
  int rot = -1, sw = -1;
  if (!RowNumbers(nRow, nStrip, rot, sw)) return;
  if (ChannelFormHooks.AssignSurfaceRotary) ChannelFormHooks.AssignSurfaceRotary(aWS, rot, rotary);
  ConditionallyAssignRowSwitch(aWS, nRow, id ? RowShiftedSwitch(id) : nullptr, push);
  if (nRow >= 1) DisplayRowLCD(id, aWS, nRow);
  // Letting a knob go from an encoder darkened its mark; the assigned
  // strip's filter knobs keep theirs.
  SetFilterMarks(IsBankAssignedForm(), true);
}

void TChannelForm::ConditionallyAssignRowSwitch(int aWS, int nRow, tIndicator32* Shifted, tIndicator32* Normal) {
  int rot = -1, sw = -1;
  if (!RowNumbers(nRow, nStrip, rot, sw) || !ChannelFormHooks.AssignSurfaceSwitch) return;
  const bool shift = ShiftOn(aWS);
  // The shifted control counts only when the row has a normal one. With shift active and no
  // shifted control the switch is bound to nothing.
  tIndicator32* control = Normal ? (shift ? Shifted : Normal) : nullptr;
  // These keys replace the row's own switch even when the row is empty, but give way while shift
  // is active. With both options set the aux-to-masters key wins; if the frame lacks it, the
  // second option is tried.
  if (nRow == 2 && !shift && MainFaderFrame) {
    // The console's row-2 options put the fader section's keys there.
    if ((ConsoleRec.InputAssignment & (1u << 6)) && MainFaderFrame->AuxToMastersButton)
      control = MainFaderFrame->AuxToMastersButton;
    else if ((ConsoleRec.ExtraOptions & (1u << 3)) && MainFaderFrame->AlternateSoloButton)
      control = MainFaderFrame->AlternateSoloButton;
  }
  ChannelFormHooks.AssignSurfaceSwitch(aWS, sw, control);
}

// --- locks, the assigned send and scrolling ----------------------------------------------------

void TChannelForm::LockAssignedRow(int nRow, bool Locked) {
  // Changes the strip and the surface but not the bank; the caller follows with UpdateBankRec, as
  // the row lock keys in umWSController do.
  if (nRow < 1 || nRow > 3) return;
  AssignedRowLocked[size_t(nRow)] = Locked;
  if (Locked) {
    AssignRow(nRow);
  } else {
    // Freeing a row changes what the other one shows, so every unlocked send row is bound again:
    // with AssignedSend at 4 and row 1 freed, row 1 takes send 4 and row 2 moves from send 4 to
    // send 5.
    for (int r = 1; r <= 2; ++r)
      if (!AssignedRowLocked[size_t(r)]) AssignRow(r);
  }
  if (nStrip == 1 && Screen != 0 && ChannelFormHooks.SetAllAuxSwitch) ChannelFormHooks.SetAllAuxSwitch(Screen, false);
  SetAllAuxLamp();
}

void TChannelForm::SetAssignedSend(int nSend) {
  // Only the lower end is limited here. A send past the strip's last is kept, and
  // AssignRowControllers then leaves the row empty. The bank is not written; callers do that with
  // UpdateBankRec.
  AssignedSend = uint8_t(std::max(0, nSend));
  tChannelBankRec* bank = BankOf(Screen);
  const bool placed = bank && nStrip >= 1 && nStrip <= kBankStrips && bank->ChannelForms[size_t(nStrip - 1)] == this;
  // A form that is not the bank's strip at this place, such as a panel, keeps the number but must
  // not take the strip's encoders.
  if (placed)
    for (int r = 1; r <= 2; ++r)
      if (!AssignedRowLocked[size_t(r)]) AssignRow(r);
  const int u = UnlockedSendRows(*this);
  if (u == 0) return;
  // Scrolls just far enough to keep the sends on the unlocked rows in view. With six visible from
  // 0, two unlocked rows and send 5 assigned, last is 6 and the list moves by 6 - 5 = 1.
  const int first = AssignedSend, last = AssignedSend + u - 1;
  if (first < SendScrollIndex)
    ScrollSends(first - SendScrollIndex);
  else if (last >= SendScrollIndex + MaxSendVisible)
    ScrollSends(last - (SendScrollIndex + MaxSendVisible - 1));
}

void TChannelForm::ScrollSends(int Dir) {
  const int sends = SendCount();
  if (sends <= MaxSendVisible || Dir == 0) return;
  // Stops at both ends: with 12 sends, 8 visible, the index at 3 and Dir 5, the target 8 becomes 4
  // and the frame moves by one SendHeight.
  const int now = std::clamp(SendScrollIndex + Dir, 0, sends - MaxSendVisible);
  if (now == SendScrollIndex) return;
  // The frame moves by the difference between the new and old index, so this must come before the
  // index is stored.
  ScrollSendsFrame((now - SendScrollIndex) * SendHeight);
  SendScrollIndex = now;
}

void TChannelForm::ScrollRowSends(int Dir) {
  const int sends = SendCount();
  // The centre screen has no send rows, so there, and with both rows locked, the keys move just
  // the visible list.
  const int u = Screen == 3 ? 0 : UnlockedSendRows(*this);
  if (u == 0) {
    ScrollSends(Dir);
  } else {
    // A single step moves a page of as many sends as there are unlocked rows: with two, Dir 1
    // moves by 2. Larger distances, such as the whole send count from the option key, are taken as
    // they are and cut at the ends.
    const int step = std::abs(Dir) == 1 ? Dir * u : Dir;
    // The upper limit keeps all unlocked rows filled: with 8 sends and two rows the assigned send
    // stops at 6, so the rows show sends 6 and 7.
    const int now = std::clamp(AssignedSend + step, 0, std::max(0, sends - u));
    if (now != AssignedSend) {
      SetAssignedSend(now);
    } else {
      // The assigned send is already at its end, but the list may have been scrolled away on its
      // own, so the key brings the assigned sends back into view.
      const int last = std::min(sends - 1, AssignedSend + 2);
      if (AssignedSend < SendScrollIndex)
        ScrollSends(AssignedSend - SendScrollIndex);
      else if (last >= SendScrollIndex + MaxSendVisible)
        ScrollSends(last - (SendScrollIndex + MaxSendVisible - 1));
    }
  }
  UpdateBankRec();
}

void TChannelForm::ScrollSendCol(int Dir) {
  const int sends = SendCount();
  // Counted so that a column of four stays full: with 10 sends the last start is 6. With four
  // sends or fewer it stays at 0.
  AssignedSendCol = uint8_t(std::clamp(AssignedSendCol + Dir, 0, std::max(0, sends - 4)));
  AssignSendCol();
  UpdateBankRec();
}

void TChannelForm::UpdateBankRec() {
  tChannelBankRec* bank = BankOf(Screen);
  if (!bank || nStrip < 1 || nStrip > kBankStrips) return;
  // Outside the bank view the strip number need not match a place in the bank, so saving would
  // overwrite some other strip's rows.
  if (ChannelFormHooks.InBankView && !ChannelFormHooks.InBankView(Screen)) return;
  const size_t s = size_t(nStrip - 1);
  // AssignedSend and SendScrollIndex are shared by the whole bank. A strip without sends must not
  // write them, or its zeros would replace the place the other strips use.
  if (SendCount() > 0) {
    bank->AssignedSend = AssignedSend;
    bank->SendScrollIndex = int16_t(SendScrollIndex);
    bank->AssignedSendCol[s] = AssignedSendCol;
  }
  // All Aux clears the locks for a time, and switching it off reads them back from the bank.
  // Saving them now would lose the state to return to.
  if (!AllAuxAssigned) {
    for (size_t r = 0; r < 4; ++r) bank->LockedRowIDs[s][r] = int32_t(AssignedRowIDs[r]);
    uint8_t bits = 0;
    // Row r is bit r, so rows 1 and 3 locked give 2 + 8 = 10. Row 0 has no lock and its bit stays
    // clear.
    for (int r = 1; r <= 3; ++r)
      if (AssignedRowLocked[size_t(r)]) bits = uint8_t(bits | 1u << r);
    bank->LockedRows[s] = bits;
  }
}

// --- rows by touch and by switch -----------------------------------------------------------

void TChannelForm::SetRowAssignment(int nRow, tIndicator32* aControl) {
  if (!aControl || nRow < 1 || nRow > 3) return;
  const int mode = ChannelFormHooks.RowAssignMode ? ChannelFormHooks.RowAssignMode(Screen) : 0;
  // HelpContext is taken as the touched control's place among the visible sends; adding the scroll
  // index gives its place among all of them.
  const int s = SendScrollIndex + aControl->HelpContext;
  std::vector<TChannelForm*> strips;
  if (ChannelFormHooks.SurfaceStripForms) strips = ChannelFormHooks.SurfaceStripForms(Screen);
  // The touched strip takes part even when the hook is unset or does not list it.
  if (std::find(strips.begin(), strips.end(), this) == strips.end()) strips.push_back(this);
  const auto* me = dynamic_cast<const tChannel*>(Channel);
  const bool surround = TheConsole && TheConsole->MaxSurroundMode() >= 4;
  for (TChannelForm* f : strips) {
    if (!f) continue;
    const auto* theirs = dynamic_cast<const tChannel*>(f->Channel);
    if (!SameRowClass(me, theirs)) continue;
    // In the assign mode of this row, the touched control's identity is put on the row of every
    // strip of the same class. Otherwise the touch just picks the assigned send for those strips.
    if (mode == nRow) {
      // Drops the top byte and keeps the three that hold module, parameter and band. It is read
      // afresh for each strip because the cases below change it.
      uint32_t id = aControl->MessageHeader() & 0x00FFFFFFu;
      const uint8_t module = RowModule(id);
      // The same place can carry a different send on each strip, so the identity comes from the
      // strip itself. A strip with too few sends gets 0 and is passed over below.
      if (module == mtAuxSend || module == mtMatrixSend) {
        id = s < f->SendCount() ? f->SendRowID(s) : 0;
      } else if (module == mtPanner && RowParameter(id) == 35 && surround) {
        // When another row already carries parameter 35 of the panner, this row takes parameter 22
        // instead, so two rows do not turn the same control.
        for (int r = 0; r <= 3; ++r)
          if (r != nRow && RowModule(f->AssignedRowIDs[size_t(r)]) == mtPanner &&
              RowParameter(f->AssignedRowIDs[size_t(r)]) == 35)
            id = StripHeader(22, mtPanner, RowBand(id));
      } else if (module == mtVorneCompressor) {
        // The mask clears the middle byte, which holds the module, and mtDynamics goes in;
        // parameter and band stay. Rows are stored under the plain dynamics identity.
        id = (id & 0xFF00FFu) | uint32_t(mtDynamics) << 8;
      } else if (module == mtVorneGate) {
        id = StripHeader(RowParameter(id), mtDynamics, 3);
      }
      if (id == 0) continue;
      f->AssignedRowIDs[size_t(nRow)] = id;
      // A lock matters where sends would otherwise fill the row. Strips without sends are left
      // unlocked, and AssignRowControllers uses their stored identity anyway.
      if (f->SendCount() > 0) f->AssignedRowLocked[size_t(nRow)] = true;
      f->AssignRow(nRow);
    } else {
      f->SetAssignedSend(s);
      DisplayRowLCDs(Screen);
    }
    f->UpdateBankRec();
  }
}

void TChannelForm::SwitchAssignedRow(uint32_t AssignedID) {
  // Works on row 1. A send leaves the row unlocked so that it follows the assigned send; any other
  // module locks it, or the sends would take its place.
  AssignedRowIDs[1] = AssignedID;
  AssignedRowLocked[1] = RowModule(AssignedID) != mtAuxSend;
  UpdateBankRec();
  auto* ch = dynamic_cast<tChannel*>(Channel);
  // A control group goes ahead even when its identity is refused; AssignRowControllers still
  // empties the row if no controller is found.
  if (GetAssignableRowID(AssignedID) != 0 || (ch && ch->ChannelGroup() == cgControlGroups)) {
    AssignRow(1);
    return;
  }
  int rot = -1, sw = -1;
  if (Screen == 0 || FeedsPanelHoldsRow(Screen, *this) || !RowNumbers(1, nStrip, rot, sw)) return;
  if (ConsoleRec.ExtraOptions & (1u << 3))
    ConditionallyAssignRowSwitch(Screen, 1, nullptr, nullptr);
  else if (ChannelFormHooks.AssignSurfaceSwitch)
    ChannelFormHooks.AssignSurfaceSwitch(Screen, sw, nullptr);
  if (ChannelFormHooks.AssignSurfaceRotary) ChannelFormHooks.AssignSurfaceRotary(Screen, rot, nullptr);
  // Matches the encoder that was just emptied, so a later LCD refresh does not bring back the old
  // identity's texts.
  RowShownIDs[1] = 0;
}

void TChannelForm::ScrollAssignedRow(int Dir) {
  const uint32_t id = AssignedRowIDs[1];
  const uint8_t module = RowModule(id), parameter = RowParameter(id), band = RowBand(id);
  uint32_t next = id;
  switch (module) {
    case mtInput:
    case mtDelay:
    case mtBussTrim:
    case 17:
      ChangeTopRow(1, Dir);
      return;
    case mtDynamics:
      // Band 3 has the one threshold row, so there is nothing to step to. In the other bands the
      // keys go between parameter 57, the threshold, and 56, the gain, and stop at either end.
      if (band == 3) return;
      if (Dir > 0 && parameter == 57) next = StripHeader(56, mtDynamics, band);
      if (Dir < 0 && parameter == 56) next = StripHeader(57, mtDynamics, band);
      break;
    case mtInputFilters:
      if (Dir >= 1 && band == 0) next = StripHeader(parameter, module, 1);
      if (Dir < 0 && band >= 1) next = StripHeader(parameter, module, 0);
      break;
    case mtPanner: {
      const int mode = TheConsole ? TheConsole->MaxSurroundMode() : 0;
      // Centre from three legs on, LFE with six and eight.
      const bool centre = mode >= 3, lfe = mode == 6 || mode == 8;
      if (!centre && !lfe) return;
      // The order is the order of the keys. In mode 6 the list is 35, 22, 7, 23, so one step up
      // from 22 gives 7, and the ends hold. A parameter not in the list starts past the end, and
      // either direction then lands on the last entry.
      std::vector<uint8_t> list = {35, 22, 7};
      if (lfe) list.push_back(23);
      auto at = std::find(list.begin(), list.end(), parameter);
      int i = at == list.end() ? int(list.size()) : int(at - list.begin());
      i = std::clamp(i + (Dir > 0 ? 1 : -1), 0, int(list.size()) - 1);
      next = StripHeader(list[size_t(i)], mtPanner, band);
      break;
    }
    case 20:  // soft channel rotaries 1 and 2
      if (Dir > 0 && parameter == 10) next = StripHeader(12, module, band);
      if (Dir < 0 && parameter == 12) next = StripHeader(10, module, band);
      if (next != id) {
        // Row 2 goes along with row 1, two identities above it. This runs before
        // SwitchAssignedRow, whose UpdateBankRec then saves both rows.
        AssignedRowIDs[2] = next + 2;
        AssignRow(2);
      }
      break;
    default:
      return;
  }
  // At the end of a list next equals id, and the row is not bound again.
  if (next != id) SwitchAssignedRow(next);
}

void TChannelForm::ChangeTopRow(int, int) {}

void TChannelForm::SwitchShiftIndicators(bool) {
  if (RowPanelOpen(Screen)) return;
  // AssignRowControllers asks for the shift state itself, so binding the rows again is enough to
  // change both the switches and the key texts.
  for (int r = 1; r <= 3; ++r) AssignRow(r);
}

// --- the assigned strip ------------------------------------------------------------------------

void TChannelForm::ClearLastAssignedChannelInBank() {
  tChannelBankRec* bank = BankOf(Screen);
  if (!bank || !TheConsole || bank->AssignedStrip < 1 || bank->AssignedStrip > kBankStrips) return;
  TChannelForm* f = bank->ChannelForms[size_t(bank->AssignedStrip - 1)];
  auto* ch = f ? dynamic_cast<tChannel*>(f->Channel) : nullptr;
  // Forgets the channel only if the console still has it as the last one of its group; a channel
  // assigned since then on another screen is left alone.
  if (ch && TheConsole->GetLastAssignedChannel(ch->ChannelGroup()) == ch)
    TheConsole->ClearLastAssignedChannel(ch->ChannelGroup());
}

namespace {
int LinkedSurfaceOf(int Screen) { return ChannelFormHooks.LinkedSurface ? ChannelFormHooks.LinkedSurface(Screen) : -1; }
}  // namespace

void TChannelForm::ManualAssignment() {
  // Must come first: it reads the bank's old AssignedStrip, which AssignModules replaces. Run
  // after SetLastAssignedChannel, it could clear the very channel just recorded when the same
  // strip is assigned again.
  ClearLastAssignedChannelInBank();
  if (TheConsole)
    if (auto* ch = dynamic_cast<tChannel*>(Channel)) TheConsole->SetLastAssignedChannel(ch, Screen);
  AssignModules();
  // The linked surface assigns its strip at the same place: in the unfold
  // view the one it shows there, else the one of the bank it holds where
  // this surface stands (layer and slot).
  const int other = LinkedSurfaceOf(Screen);
  if (other < 0 || nStrip < 1 || nStrip > kBankStrips) return;
  TChannelForm* peer = nullptr;
  if (ChannelFormHooks.InBankView && !ChannelFormHooks.InBankView(Screen)) {
    if (ChannelFormHooks.SurfaceStripForms) {
      const std::vector<TChannelForm*> strips = ChannelFormHooks.SurfaceStripForms(other);
      if (size_t(nStrip) <= strips.size()) peer = strips[size_t(nStrip - 1)];
    }
  } else if (ChannelBanks) {
    const tBankLayoutRec& own = ConsoleLayout.Section(Screen);
    const uint8_t slot = own.CurrentLayer < kLayoutLayers ? own.CurrentRows[own.CurrentLayer] : 0;
    // Slots count from 1 and 0 means none. With slot 3 in the current layer, the linked section's
    // entry 2 of that same layer names its bank.
    if (slot >= 1 && slot <= kLayoutSlots) {
      const int16_t index = ConsoleLayout.Section(other).BankSlots[own.CurrentLayer][size_t(slot - 1)];
      // A bank that already has this strip assigned is left as it is.
      if (tChannelBankRec* bank = ChannelBanks->Bank(index); bank && bank->AssignedStrip != nStrip)
        peer = bank->ChannelForms[size_t(nStrip - 1)];
    }
  }
  // Calls AssignModules and not ManualAssignment, so the linked strip does not pass the assignment
  // back in turn.
  if (peer && peer != this) peer->AssignModules();
}

void TChannelForm::SwitchAssignedStrip() {
  tChannelBankRec* bank = BankOf(Screen);
  if (!bank) return;
  // The old strip's highlight goes off before the new number is stored, since that number is the
  // only way to find it. The strip's own highlight is not switched off first when it is assigned
  // again.
  if (bank->AssignedStrip >= 1 && bank->AssignedStrip <= kBankStrips)
    if (TChannelForm* prev = bank->ChannelForms[size_t(bank->AssignedStrip - 1)]; prev && prev != this)
      prev->SwitchAssignHighlight(false);
  SwitchAssignHighlight(true);
  bank->AssignedStrip = nStrip;
}

void TChannelForm::AssignModules() {
  SwitchAssignedStrip();
  // Screen 0 gets the highlight and the bank's strip number but no panel or section controls.
  if (Screen == 0) return;
  // The screen's EQ panel works for the assigned strip: shown, it opens
  // again beside it; hidden, it still holds the section's EQ keys and
  // encoders, so that turning one may expand it. The strip's own section
  // follows (its EQ key on the section's EQ on switch).
  if (Screen >= 1 && Screen <= kBays && Channel && MainFaderFrame) {
    // A multi gives the panel its channel only while its member on top
    // brings the EQ or the filters; otherwise the panel shows none.
    tConsoleList* eqChannel = Channel;
    if (auto* ch = dynamic_cast<tChannel*>(Channel); ch && ch->ChannelGroup() == cgMultis) {
      const uint32_t onTop = ch->DataRec.MultiModulesOnTop;
      if (!((onTop >> mtEQ) & 1) && !((onTop >> mtInputFilters) & 1)) eqChannel = nullptr;
    }
    TEQExpandedForm* eq = EQPanelOfScreen(Screen);
    if (eq && eq->Visible() && eqChannel) {
      // The band panels that were open come back for this strip's channel.
      const unsigned open = eq->OpenDynamicEQBands();
      DisplayEQForm();
      // Bit b of the mask stands for band b, so 5 brings back bands 0 and 2. A band whose panel is
      // there already is skipped, and none come back while the strip shows its other processing or
      // the panel has pre-insert bands assigned.
      if (eq->Visible() && !eq->PreInsertBandsAssigned && !ViewingVorne)
        for (int b = 0; b < 4; ++b)
          if ((open >> b & 1) && !eq->DynamicEQForms[size_t(b)]) eq->CreateDynamicEQForm(b, true);
    } else if (TEQExpandedForm* panel = EQPanelFor(Screen, Owner())) {
      // As a strip takes it, without taking the screen's undo key.
      const bool another = panel->Channel != eqChannel || panel->CopyToFolded != CopyToFolded;
      // The comparison above needs the panel's old channel and folded state, so it has to stay
      // ahead of these assignments.
      panel->MainChannelForm = this;
      panel->CopyToFolded = CopyToFolded;
      panel->UsesTouchTurn = UsesTouchTurn;
      if (panel->Channel != eqChannel) panel->SetChannel(eqChannel);
      panel->AssignChannelStrip(Screen, nStrip);
      // Another channel edited on the screen starts its undo period here:
      // the panel opened later finds its channel already there.
      if (another) ClearChannelUndo(Screen, Channel, CopyToFolded);
    }
  }
  AssignModuleControllers(Screen);
  // A strip also assigned to the centre has its controls bound there too.
  if (AssignedToCentre()) AssignModuleControllers(kCentreScreen);
}

void TChannelForm::AssignModuleControllers(int) {}

// --- the processing view -----------------------------------------------------------------------

namespace {
constexpr uint8_t kViewVorneBit = 1u << 1;  // ChannelViewOptions: the strip shows its Pellark processing
}  // namespace

std::vector<int> TChannelForm::ReleaseDynamicsRows() {
  std::vector<int> held;
  // Gives the rows it let go, so the caller can tell which ones to bind again; screen 0 holds
  // none.
  if (Screen == 0) return held;
  const auto& h = ChannelFormHooks;
  if (h.ClearSelectedChannelSection) h.ClearSelectedChannelSection(Screen);
  for (int r = 1; r <= 3; ++r) {
    const uint8_t module = RowModule(AssignedRowIDs[size_t(r)]);
    if (module != mtDynamics && module != mtVorneCompressor && module != mtVorneGate) continue;
    int rot = -1, sw = -1;
    if (!RowNumbers(r, nStrip, rot, sw)) continue;
    const tIndicator32* c = h.SurfaceRotary ? h.SurfaceRotary(Screen, rot) : nullptr;
    // Falls back to the row's switch when the encoder is empty, so a row with just a key is still
    // recognised.
    if (!c && h.SurfaceSwitchControl) c = h.SurfaceSwitchControl(Screen, sw);
    const ui::TComponent* owner = c ? c->Owner() : nullptr;
    // Lets go only of controls that belong to this form, directly or through one frame. Another
    // form's control on the same encoder stays.
    if (!owner || (owner != this && owner->Owner() != this)) continue;
    held.push_back(r);
    if (h.AssignSurfaceSwitch) h.AssignSurfaceSwitch(Screen, sw, nullptr);
    if (h.AssignSurfaceRotary) h.AssignSurfaceRotary(Screen, rot, nullptr);
  }
  return held;
}

void TChannelForm::CallSwitchProcessingView(bool ViewVorne) {
  // A strip showing a leg switches itself; others go through the hook when it is set. Without the
  // hook the strip switches itself as well, but does not take the assignment here.
  if (!ShowsLeg() && ChannelFormHooks.SetStripProcessingView) {
    ChannelFormHooks.SetStripProcessingView(Screen, nStrip, ViewVorne);
    return;
  }
  SwitchProcessingView(ViewVorne);
  if (ShowsLeg()) ManualAssignment();
}

void TChannelForm::SwitchProcessingView(bool ViewVorne) {
  tChannelBankRec* bank = BankOf(Screen);
  const bool bankForm = bank && nStrip >= 1 && nStrip <= kBankStrips && bank->ChannelForms[size_t(nStrip - 1)] == this;
  if (bankForm) {
    uint8_t& view = bank->ChannelViewOptions[size_t(nStrip - 1)];
    // Changes one bit and keeps the others: options 5 with the view switched on become 7, and
    // switched off again 5.
    view = uint8_t((view & ~kViewVorneBit) | (ViewVorne ? kViewVorneBit : 0));
  }
  ViewingVorne = ViewVorne;
  DisplayVorneProcessing(ViewVorne);
  if (!bankForm || Screen == 0) return;
  // A strip that is already assigned needs just its controls bound again; any other takes the
  // assignment, linked surface included.
  if (bank->AssignedStrip == nStrip)
    AssignModules();
  else
    ManualAssignment();
}

void TChannelForm::ClearAssignedStrip() {
  CloseOtherChannelScreens(Screen, nullptr);
  SwitchAssignHighlight(false);
  const auto& h = ChannelFormHooks;
  // The selected-channel section goes dark.
  if (Screen != 0 && h.ClearSelectedChannelSection) h.ClearSelectedChannelSection(Screen);
  // Has to be zero before the linked strip is cleared below: if that surface links back here, its
  // call finds 0 and the two do not clear each other without end.
  if (tChannelBankRec* bank = BankOf(Screen)) bank->AssignedStrip = 0;
  // The EQ panel loses its channel only if it works for this strip; one that another strip has
  // taken over stays as it is.
  if (TEQExpandedForm* eq = EQPanelOfScreen(Screen); eq && eq->MainChannelForm == this) eq->SetChannel(nullptr);
  if (TheConsole)
    if (auto* ch = dynamic_cast<tChannel*>(Channel); ch && TheConsole->GetLastAssignedChannel(ch->ChannelGroup()) == ch)
      TheConsole->ClearLastAssignedChannel(ch->ChannelGroup());
  // The linked surface's assigned strip at this place goes as well.
  const int other = LinkedSurfaceOf(Screen);
  if (other < 0 || nStrip < 1 || nStrip > kBankStrips) return;
  if (tChannelBankRec* bank = BankOf(other); bank && bank->AssignedStrip != 0)
    if (TChannelForm* peer = bank->ChannelForms[size_t(nStrip - 1)]; peer && peer != this) peer->ClearAssignedStrip();
}

int TChannelForm::GetRotaryAssigned(const tController* aController) const {
  int found = -1;
  if (!aController || !ChannelFormHooks.SurfaceRotary) return -1;
  for (int r = 0; r <= 2; ++r) {
    int rot = -1, sw = -1;
    if (!RowNumbers(r, nStrip, rot, sw)) continue;
    const tIndicator32* c = ChannelFormHooks.SurfaceRotary(Screen, rot);
    // Searches rows 0 to 2 and keeps the last match, so a controller on two rows gives the higher
    // one; -1 means it is on none.
    if (c && BoundController(c) == aController) found = r;
  }
  return found;
}

bool TChannelForm::IsBankAssignedForm() const {
  const tChannelBankRec* bank = BankOf(Screen);
  // Compares the form and not the strip number, because a panel can carry the number of the strip
  // it was opened for.
  return bank && bank->AssignedStrip >= 1 && bank->AssignedStrip <= kBankStrips &&
         bank->ChannelForms[size_t(bank->AssignedStrip - 1)] == this;
}

void TChannelForm::SetFilterMarks(bool Assigned, bool KeepLit) {
  for (tRotary32* knob : FilterFreqRotaries()) {
    // With KeepLit a lit mark is left alone, so such a call can light marks but not darken them; a
    // call without it does both.
    if (!knob || (KeepLit && knob->GlyphIndex() != 0)) continue;
    const int mark = Assigned || GetRotaryAssigned(BoundController(knob)) >= 0 ? 1 : 0;
    if (mark != knob->GlyphIndex()) knob->SetGlyphIndex(mark);
  }
}

// --- the row LCD keys ---------------------------------------------------------------------------

namespace {
struct tRowTexts {
  std::string Section, Parameter, Switch;
  int Colour = 0;
};

std::string SendLabelOf(const TChannelForm& Form, uint32_t ID) {
  // The send label of the aux the row carries: the aux's name.
  if (!TheConsole) return {};
  tGroup* auxes = TheConsole->FindGroup(cgAuxOutputs);
  (void)Form;
  if (!auxes) return {};
  // The band of a send identity is the low byte of the aux's ID, so only those eight bits are
  // compared. No match gives an empty label.
  for (int i = 0; i < auxes->Count(); ++i)
    if (tChannel* aux = auxes->Channel(i); aux && uint8_t(aux->ID()) == RowBand(ID)) return aux->Title();
  return {};
}
}  // namespace

void TChannelForm::DisplayRowLCD(uint32_t ControlID, int aWS, int nRow) {
  if (nRow < 1 || nRow > 3) return;
  int port = 0, key = 0;
  if (!ChannelFormHooks.StripLCDKey || !ChannelFormHooks.StripLCDKey(aWS, 1, port, key)) return;
  // The hook is asked for strip 1 to learn the surface's port; the key number it gives is replaced
  // by the row's own key.
  key = RowLCDKey(nRow);
  uint32_t id = ControlID;
  // Both of these modules are shown with the texts of mtDynamics, the second as its band 3, so the
  // switch below needs no cases for them.
  if (RowModule(id) == mtVorneCompressor) id = (id & 0xFF00FFu) | uint32_t(mtDynamics) << 8;
  if (RowModule(id) == mtVorneGate) id = StripHeader(RowParameter(id), mtDynamics, 3);
  // Comes before the screen test, so an empty row blanks its key on every screen that has a port.
  if (RowModule(id) == 0) {
    BlankLCDKey(port, key);
    SetLCDKeyColour(port, key, 0);
    return;
  }
  if (aWS == 0 || aWS == 3) return;
  const bool shift = ShiftOn(aWS);
  const uint8_t module = RowModule(id), p = RowParameter(id), band = RowBand(id);
  tRowTexts t;
  switch (module) {
    case mtInput:
    case mtBussTrim:
    case 17:
      t.Section = "INPUT";
      t.Parameter = p == 134 ? "GAIN" : "TRIM";
      t.Switch = "PHASE";
      t.Colour = 20;
      break;
    case mtAuxSend:
      t.Section = SendLabelOf(*this, id);
      t.Parameter = p == 3 ? "PAN" : "LEVEL";
      t.Switch = shift ? "POSITION" : p == 3 ? "" : "ON/OFF";
      t.Colour = 19;
      break;
    case mtDynamics:
      if (band == 3) {
        t.Section = "DYN 2";
        t.Parameter = "THRESH";
        t.Colour = 21;
      } else {
        t.Section = "DYN 1";
        t.Parameter = p == 56 ? "GAIN" : "THRESH";
        t.Colour = p == 56 ? 22 : 5;
      }
      t.Switch = "ON/OFF";
      break;
    case mtInputFilters:
    case 27:
      t.Section = "FILTERS";
      t.Parameter = band == 0 ? "HI FREQ" : "LO FREQ";
      t.Switch = "ON/OFF";
      t.Colour = 11;
      break;
    case mtDelay:
      t.Section = "DELAY";
      // Shift swaps the two names: parameter 8 reads COARSE without shift and FINE with it, any
      // other parameter the other way round.
      t.Parameter = (p == 8) != shift ? "COARSE" : "FINE";
      t.Switch = "ON/OFF";
      t.Colour = 7;
      break;
    case mtFader:
      t.Section = "TALK";
      t.Parameter = "LEVEL";
      t.Switch = "ON/OFF";
      t.Colour = 13;
      break;
    case mtPanner:
      t.Section = "PANNER";
      t.Parameter = p == 7 ? "LCR BLEND" : p == 22 ? "PAN F-B" : p == 23 ? "LFE LEVEL" : shift ? "LCR BLEND" : "PAN";
      t.Switch = p == 23 ? "LFE ON/OFF" : "PAN POS";
      t.Colour = 25;
      break;
    default:
      t.Section = "";
      break;
  }
  // A star marks a locked row, as in "*DYN 1". An unknown module has no section text and gets no
  // star.
  if (nRow >= 1 && AssignedRowLocked[size_t(nRow)] && !t.Section.empty()) t.Section = "*" + t.Section;
  // Follows ConditionallyAssignRowSwitch, which puts the aux-to-masters key on row 2's switch
  // under the same option bit. Parameters 30 and 32 keep their own switch text.
  if (nRow == 2 && !shift && p != 30 && p != 32 && (ConsoleRec.InputAssignment & (1u << 6))) t.Switch = "Aux to Mast";
  ShowLCDValue(port, key, t.Section, t.Parameter, t.Switch, false, t.Colour, 0);
  if (ChannelFormHooks.SetLCDKeyColours) ChannelFormHooks.SetLCDKeyColours(aWS, key, t.Colour, t.Colour);
}

namespace {
// The strip whose rows a surface's row LCD keys show: the bank's assigned
// strip, else the first strip with a channel; none off the two outer bays.
TChannelForm* RowLCDStrip(int Screen) {
  if (Screen < 1 || Screen > 2 || !ChannelFormHooks.SurfaceStripForms) return nullptr;
  TChannelForm* shown = nullptr;
  if (tChannelBankRec* bank = BankOf(Screen); bank && bank->AssignedStrip >= 1 && bank->AssignedStrip <= kBankStrips)
    shown = bank->ChannelForms[size_t(bank->AssignedStrip - 1)];
  for (TChannelForm* f : ChannelFormHooks.SurfaceStripForms(Screen))
    if (!shown && f && f->Channel) shown = f;
  return shown;
}
}  // namespace

void DisplayRowLCDs(int Screen) {
  TChannelForm* shown = RowLCDStrip(Screen);
  if (!shown) return;
  // A row whose timer runs is showing a touched rotary and is left until the timer ends. Row 3 has
  // no timer, so it is redrawn each time.
  for (int r = 1; r <= 3; ++r)
    if (RowLCDTimer(Screen, r) <= 0) shown->DisplayRowLCD(shown->RowShownIDs[size_t(r)], Screen, r);
}

void AuxNameChanged(const tChannel* AuxOutput) {
  if (!AuxOutput) return;
  for (int screen = 1; screen <= 2; ++screen) {
    TChannelForm* shown = RowLCDStrip(screen);
    auto* ch = shown ? dynamic_cast<tChannel*>(shown->Channel) : nullptr;
    if (!ch || !IsInputGroup(ch->ChannelGroup())) continue;
    // The rows of this aux's sends carry its name on their keys.
    for (int r = 1; r <= 3; ++r) {
      const uint32_t id = shown->RowShownIDs[size_t(r)];
      // Only rows that show this aux are redrawn, and a key still showing a touched rotary is
      // passed over; it gets the new name when its timer ends.
      if (RowModule(id) == mtAuxSend && RowBand(id) == uint8_t(AuxOutput->ID()) && RowLCDTimer(screen, r) <= 0)
        shown->DisplayRowLCD(id, screen, r);
    }
  }
}

void StartRowLCDTimer(int Screen, int Row, int Strip) {
  if (Screen < 0 || Screen >= kRowScreens || Row < 1 || Row > 2) return;
  // Each turn sets the full count again, so the value stays until kRowLCDTicks services after the
  // last turn. A different strip takes the key over.
  RowLCDTimers[size_t(Screen)][size_t(Row)] = {Strip, kRowLCDTicks};
}

int RowLCDTimer(int Screen, int Row) {
  if (Screen < 0 || Screen >= kRowScreens || Row < 1 || Row > 2) return 0;
  return RowLCDTimers[size_t(Screen)][size_t(Row)].Count;
}

namespace {
void ServiceRowLCDTimers() {
  const auto& h = ChannelFormHooks;
  for (int screen = 1; screen <= kBays; ++screen) {
    for (int row = 1; row <= 2; ++row) {
      tRowLCDTimer& t = RowLCDTimers[size_t(screen)][size_t(row)];
      if (t.Count <= 0) continue;
      // Goes on past this point once, in the tick that takes the count from 1 to 0; the key is
      // then given back to its normal texts.
      if (--t.Count > 0) continue;
      if (h.AssignSurfaceLCD) {
        h.AssignSurfaceLCD(screen, RowLCDKey(row), 2, nullptr);
        h.AssignSurfaceLCD(screen, RowLCDKey(row), 3, nullptr);
      }
      std::vector<TChannelForm*> strips;
      if (h.SurfaceStripForms) strips = h.SurfaceStripForms(screen);
      // The strip is looked up by its place now, not when the knob was turned. If the surface has
      // fewer strips by then, the key is blanked below.
      TChannelForm* f = t.Strip >= 1 && t.Strip <= int(strips.size()) ? strips[size_t(t.Strip - 1)] : nullptr;
      if (f) {
        f->DisplayRowLCD(f->RowShownIDs[size_t(row)], screen, row);
      } else {
        int port = 0, key = 0;
        if (h.StripLCDKey && h.StripLCDKey(screen, 1, port, key)) BlankLCDKey(port, RowLCDKey(row));
      }
    }
  }
}

void ServiceBayLcdMeters() {
  if (!ChannelFormHooks.SurfaceStripForms) return;
  for (int screen = 1; screen <= kBays; ++screen)
    for (TChannelForm* f : ChannelFormHooks.SurfaceStripForms(screen))
      if (f) f->ServiceLcdMeters();
}
}  // namespace

// One call is one tick for the row keys, so how often it is called sets how long a turned value
// stays on them.
void ServiceChannelLCDTimers() {
  ServiceRowLCDTimers();
  ServiceBayLcdMeters();
}

// --- LCD meters ----------------------------------------------------------------------------------

void TChannelForm::UpdateLcdMeters() {
  // Setting both flags makes the next service send values and peaks even when the bytes have not
  // changed, for a key that has lost what it showed.
  MeterValueChanged = true;
  MeterPeakValueChanged = true;
}

void TChannelForm::ServiceLcdMeters() {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  int count = 0;
  if (ch) {
    const uint8_t g = ch->ChannelGroup();
    // A multi has one meter for each member, a control group none, and other channels one for each
    // leg. The loop below also stops at the meters the frame has.
    if (g == cgMultis)
      count = ch->GetMultiCount();
    else if (g != cgControlGroups)
      count = ch->ChannelStereoMode();
  }
  if (!MainFaderFrame) count = 0;
  std::vector<uint8_t> values, peaks;
  for (int i = 0; i < count && i < TFaderMuteFrame::kMeters; ++i) {
    const tVMeter32* m = MainFaderFrame->Meters[size_t(i)];
    values.push_back(LcdMeterByte(m ? m->Value() : 0));
    peaks.push_back(LcdMeterByte(m ? m->PeakValue() : 0));
  }
  // A change since the last sending flags its kind.
  if (values != SentLcdMeterValues) MeterValueChanged = true;
  if (peaks != SentLcdMeterPeaks) MeterPeakValueChanged = true;
  int port = 0, key = 0;
  const bool keyed = ChannelFormHooks.StripLCDKey && nStrip >= 1 && ChannelFormHooks.StripLCDKey(Screen, nStrip, port, key);
  if (!keyed || count == 0 || !ChannelFormHooks.SendSurfaceMessage) {
    // Nothing can be sent, so the flags go, but the last sent bytes stay. Once the key is back,
    // any difference from them sets the flags again.
    MeterValueChanged = MeterPeakValueChanged = false;
    return;
  }
  // A message is the code, the key and one byte for each meter: values 138 and 0 on key 4 go out
  // as 8C 04 8A 00. The vector lengths are not sent separately.
  auto send = [&](uint8_t Code, const std::vector<uint8_t>& Bytes) {
    std::string m{char(Code), char(key)};
    for (uint8_t b : Bytes) m.push_back(char(b));
    ChannelFormHooks.SendSurfaceMessage(port, m);
  };
  if (MeterValueChanged) {
    send(0x8C, values);
    // Stored when sent, so the next service compares with what the surface really holds and an
    // unchanged meter sends nothing.
    SentLcdMeterValues = values;
    MeterValueChanged = false;
  }
  if (MeterPeakValueChanged) {
    send(0x8D, peaks);
    SentLcdMeterPeaks = peaks;
    MeterPeakValueChanged = false;
  }
}

// --- colours of the LCD key ----------------------------------------------------------------------

int TChannelForm::GetSoloLCDColour() const {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  constexpr int kSoloOnColour = 3, kPivexSoloOnColour = 5;
  return ch && ch->PivexSoloActive ? kPivexSoloOnColour : kSoloOnColour;
}

// --- start ---------------------------------------------------------------------------------------

void InstallStripRows() {
  // The lambdas capture nothing and are handed the form on each call, so the hooks do not depend
  // on any strip's lifetime. Until this has run, code that goes through these hooks does not reach
  // the methods here.
  auto& h = ChannelFormHooks;
  h.ManualAssignment = [](TChannelForm& Form) { Form.ManualAssignment(); };
  h.SetAssignedSend = [](TChannelForm& Form, int Send) {
    // SetAssignedSend does not write the bank, so callers through the hook get the save added
    // here.
    Form.SetAssignedSend(Send);
    Form.UpdateBankRec();
  };
  h.SetRowAssignment = [](TChannelForm& Form, int Row, tIndicator32* Control) { Form.SetRowAssignment(Row, Control); };
  h.SwitchAssignedRow = [](TChannelForm& Form, uint32_t ID) { Form.SwitchAssignedRow(ID); };
  h.DisplayRowLCDs = [](int Screen) { DisplayRowLCDs(Screen); };
  ModelScreenHooks.AuxNameChanged = [](tChannel* AuxOutput) { AuxNameChanged(AuxOutput); };
  ScreenLayerHooks.ServiceChannelLCDTimers = [] { ServiceChannelLCDTimers(); };
}

// --- surface switches and rotaries (window message 1301) --------------------------------------

bool TChannelForm::AuxSendsOnFaders() const {
  tGroup* auxes = TheConsole ? TheConsole->FindGroup(cgAuxOutputs) : nullptr;
  if (!auxes) return false;
  // One aux with its sends on the faders is enough; auxes without a fader module or that control
  // are passed over.
  for (int i = 0; i < auxes->Count(); ++i)
    if (tChannel* aux = auxes->Channel(i))
      if (auto* fm = dynamic_cast<tFaderModule*>(aux->FaderModule);
          fm && fm->AuxToFadersControl && std::lround(fm->AuxToFadersControl->NextValue) != 0)
        return true;
  return false;
}

namespace {
void CloseAuxSendsPanel(int Screen) {
  if (ScreenPanel(Screen, tStripPanel::AuxSends)) CloseScreenPanel(Screen, tStripPanel::AuxSends);
}
}  // namespace

void TChannelForm::umWSController(sys::TMessage& Msg) {
  Msg.Result = 0;
  if (Screen == 0) return;
  // The high word of WParam is the kind and the low word the number of the switch or rotary, so
  // 0x1003A is kind 1, number 58. Any non-zero LParam counts as pressed, while high looks at its
  // upper word alone.
  const uint32_t kind = uint32_t(Msg.WParam) >> 16 & 0xFFFF;
  const int index = int(Msg.WParam & 0xFFFF);
  const bool pressed = Msg.LParam != 0;
  const bool high = ((uint32_t(Msg.LParam) >> 16) & 0xFFFF) != 0;
  const int sends = SendCount();
  if (kind == kWSSwitch) {
    switch (index) {
      case 58:
      case 59: {
        if (!pressed) return;
        // With option active the step is the whole send count, which ScrollSendCol cuts to the
        // end, so the key jumps to the first or last column.
        const int step = OptionOn(Screen) ? sends : 4;
        if (index == 58 && AssignedSendCol > 0) ScrollSendCol(-step);
        if (index == 59 && AssignedSendCol < sends - 4) ScrollSendCol(step);
        return;
      }
      case 66:
      case 67:
        // Works as an on/off key: the message with a value assigns the strip and the one without
        // clears it.
        if (pressed)
          ManualAssignment();
        else
          ClearAssignedStrip();
        return;
      case 105:
      case 106:
      case 107: {
        if (!pressed || sends == 0) return;
        CloseAuxSendsPanel(Screen);
        // Switches 105 to 107 are rows 1 to 3. The bank is saved after the toggle because
        // LockAssignedRow does not do it.
        const int row = index - 104;
        LockAssignedRow(row, !AssignedRowLocked[size_t(row)]);
        UpdateBankRec();
        return;
      }
      case 109:
      case 110: {
        if (!pressed) return;
        const int dir = index == 109 ? -1 : 1;
        if (ScreenPanel(Screen, tStripPanel::AuxSends)) return;
        const uint8_t module = RowModule(AssignedRowIDs[1]);
        // A row 1 locked to something other than a send steps through that module's parameters; in
        // every other case, the centre screen included, the keys scroll the sends.
        if (AssignedRowLocked[1] && module != mtAuxSend && module != mtMatrixSend && Screen != 3)
          ScrollAssignedRow(dir);
        else
          ScrollRowSends(OptionOn(Screen) && sends > 0 ? dir * sends : dir);
        return;
      }
      case 111: {
        SwitchShiftIndicators(high);
        // The EQ panel follows the shift only while it shows this strip's channel; two empty
        // channels do not count as a match.
        if (TChannelForm* eq = ScreenPanel(Screen, tStripPanel::EQ); eq && eq->Channel == Channel && Channel)
          eq->SwitchShiftIndicators(high);
        return;
      }
      case 113:
      case 114:
        if (pressed) ChangeTopRow(0, index == 113 ? -1 : 1);
        return;
      case 129: {
        CloseAuxSendsPanel(Screen);
        // Set before the rows are bound, so that UpdateBankRec leaves the bank's locks alone while
        // All Aux is on. Switching it off reads those locks back; a strip without a place in the
        // bank comes back unlocked.
        AllAuxAssigned = high;
        tChannelBankRec* bank = BankOf(Screen);
        for (int r = 1; r <= 3; ++r)
          AssignedRowLocked[size_t(r)] = high ? false
                                              : bank && nStrip >= 1 && nStrip <= kBankStrips &&
                                                    ((bank->LockedRows[size_t(nStrip - 1)] >> r) & 1);
        for (int r = 1; r <= 3; ++r) AssignRow(r);
        return;
      }
      case 60:
      case 61:
      case 62:
      case 63:
        return;
      default: {
        // A key switching its section off may leave the panels shut; a key
        // with no control still asks for them.
        const bool offKey = (index >= 45 && index <= 47) || index == 53 || index == 54;
        if (ConsoleOptions.AutoExpandExcludesOff && offKey) {
          const tController* c = nullptr;
          if (ChannelFormHooks.SurfaceSwitchControl)
            c = BoundController(ChannelFormHooks.SurfaceSwitchControl(Screen, index));
          if (c && std::lround(c->NextValue) == 0) return;
        }
        if (index >= 45 && index <= 52) {
          CheckAutoExpandFunctions(4, 0);
          if (index <= 46) CheckAutoExpandFunctions(7, 0);
        } else if (index == 53 || index == 54) {
          CheckAutoExpandFunctions(5, index == 54 ? 1 : 0);
        }
        return;
      }
    }
  }
  if (kind != kWSRotary) return;
  if ((index >= 64 && index <= 66) || index == 71) return;
  if ((index >= 48 && index <= 59) || index == 62 || index == 63) {
    CheckAutoExpandFunctions(4, 0);
    if (index == 50 || index == 51) CheckAutoExpandFunctions(7, 0);
  } else if (index == 60 || index == 61 || index == 67) {
    CheckAutoExpandFunctions(5, index == 67 ? 1 : 0);
  }
  // A row rotary turned: its row key shows the value for a while.
  for (int row = 1; row <= 2; ++row) {
    int rot = -1, sw = -1;
    if (!RowNumbers(row, nStrip, rot, sw) || rot != index) continue;
    // The same strip's running timer means the key already shows this rotary and just needs a new
    // count. Another strip's timer does not count, so its key content is replaced.
    const bool showing = RowLCDTimer(Screen, row) > 0 && RowLCDTimers[size_t(Screen)][size_t(row)].Strip == nStrip;
    if (!showing) {
      tIndicator32* control = ChannelFormHooks.SurfaceRotary ? ChannelFormHooks.SurfaceRotary(Screen, index) : nullptr;
      if (ChannelFormHooks.AssignSurfaceLCD) {
        ChannelFormHooks.AssignSurfaceLCD(Screen, RowLCDKey(row), 2, ChannelLabel);
        ChannelFormHooks.AssignSurfaceLCD(Screen, RowLCDKey(row), 3, control);
      }
      UpdateBankRec();
      DisplayRowLCD(RowShownIDs[size_t(row)], Screen, row);
    }
    // Runs after the display, and also for a key already showing the value, so that steady turning
    // keeps the value on the key.
    StartRowLCDTimer(Screen, row, nStrip);
  }
}
