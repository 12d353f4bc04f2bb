/*
 * Steps a screen between two channel snapshots: slot 0 from the last clear, slot 1 from the last
 * undo. A clear retakes slot 0 and empties slot 1, an edit raises the channel's UndoControl, and
 * the toggle reads that control to choose between undo and redo. The screen's key and LED mirror
 * the state but are not read back. Snapshots are kept by screen, and a recall goes to whichever
 * channel the caller passes, so a clear has to come first when the screen changes channel.
 */
#include "screens/strips/StripUndo.h"

#include <array>
#include <bitset>
#include <memory>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Controller.h"
#include "screens/processing/model/Presets.h"
#include "screens/strips/ChannelForm.h"
#include "screens/strips/EQExpandedForm.h"
#include "ui/kit/Indicators32.h"

namespace {

std::array<std::array<std::unique_ptr<tPreset>, 2>, kUndoScreens> Presets;
std::array<tIndicator32*, kUndoScreens> Buttons{};

bool UndoScreenValid(int Screen) { return Screen >= 1 && Screen < kUndoScreens; }

// A multi without a member at OnTopIndex stands for itself. Null, or an object that is no
// tChannel, gives null, which the callers test.
tChannel* Target(tConsoleList* Channel, bool OnTop) {
  auto* ch = dynamic_cast<tChannel*>(Channel);
  if (ch && OnTop && (ch->ChannelID() >> 8) == cgMultis)
    if (tChannel* m = ch->GetMultiMember(ch->DataRec.OnTopIndex)) return m;
  return ch;
}

void SetUndoControl(tChannel* ch, bool Pending) {
  if (ch && ch->UndoControl) ch->UndoControl->SetOutputValue(true, true, Pending ? 1.0f : 0.0f);
}

void ShowPending(int Screen, bool Pending) {
  if (Screen >= 0 && Screen < kUndoScreens && Buttons[size_t(Screen)]) Buttons[size_t(Screen)]->SetValue(Pending);
  SetUndoLED(Screen, Pending);
}

// Module types an undo recalls: the dynamics alone, or everything but
// the inserts and the outputs (their routes belong to the patch).
std::bitset<256> Scope(bool DynamicsOnly) {
  // Indexed by module type. The wide scope starts with all 256 types set, so a further module type
  // is recalled unless it is reset here.
  std::bitset<256> s;
  if (DynamicsOnly) {
    s.set(5);
  } else {
    s.set();
    s.reset(0);
    s.reset(8);
    s.reset(14);
  }
  return s;
}

}  // namespace

tIndicator32*& UndoButton(int Screen) {
  // Out-of-range screens share this dummy. It is set back to null on each such call, so a button
  // stored through it does not last.
  static tIndicator32* none = nullptr;
  if (Screen < 0 || Screen >= kUndoScreens) return none = nullptr;
  return Buttons[size_t(Screen)];
}

tPreset* UndoPreset(int Screen, int Index) {
  if (Screen < 0 || Screen >= kUndoScreens || Index < 0 || Index > 1) return nullptr;
  return Presets[size_t(Screen)][size_t(Index)].get();
}

void MakeUndoPreset(int Screen, tConsoleList* Channel, int Start) {
  if (Screen < 0 || Screen >= kUndoScreens || Start < 0 || Start > 1) return;
  for (int i = Start; i <= 1; ++i) Presets[size_t(Screen)][size_t(i)].reset();
  if (auto* ch = dynamic_cast<tChannel*>(Channel)) Presets[size_t(Screen)][size_t(Start)].reset(tPreset::Create(*ch));
}

void ClearChannelUndo(int Screen, tConsoleList* Channel, bool OnTop) {
  tChannel* c = Target(Channel, OnTop);
  if (c && c->UndoControl && Screen != 0) {
    SetUndoControl(c, false);
    MakeUndoPreset(Screen, c, 0);
  }
  // Runs without a channel too, so the key and LED go dark even when there is nothing to clear.
  ShowPending(Screen, false);
}

void EnableChannelUndo(int Screen, tConsoleList* Channel, bool OnTop) {
  if (!UndoScreenValid(Screen)) return;
  tChannel* c = Target(Channel, OnTop);
  if (!c || !c->UndoControl) return;
  // Only the channel being edited on the screen (shown by its EQ panel).
  TEQExpandedForm* eq = EQPanelOfScreen(Screen);
  if (!eq || !eq->Channel) return;
  tConsoleList* shown = eq->GetOnTopChannel();
  // Either match will do: on a multi the panel's Channel is the multi itself, while c may be its
  // on-top member.
  if (shown != c && eq->Channel != c) return;
  SetUndoControl(c, true);
  ShowPending(Screen, true);
}

void ToggleChannelUndo(int Screen, tConsoleList* Channel, bool OnTop, bool DynamicsOnly) {
  if (!UndoScreenValid(Screen)) return;
  tChannel* c = Target(Channel, OnTop);
  if (!c || !c->UndoControl) return;
  auto& p = Presets[size_t(Screen)];
  const bool pending = c->UndoControl->OutputValue != 0;
  // Nothing pending and slot 1 empty: no undo since the last clear, so there is nothing to redo.
  if (!pending && !p[1]) return;
  // Has to precede the recall, which overwrites the channel; taken later, slot 1 would hold the
  // undone state and the edits would be lost to redo. A DynamicsOnly press still saves the whole
  // channel here and narrows just the recall.
  if (pending) p[1].reset(tPreset::Create(*c));
  const tPreset* back = pending ? p[0].get() : p[1].get();
  if (back) back->Recall(*c, Scope(DynamicsOnly));
  SetUndoControl(c, !pending);
  ShowPending(Screen, !pending);
}

void FreeUndoPresets() {
  for (auto& screen : Presets)
    for (auto& p : screen) p.reset();
}

void SetUndoLED(int Screen, bool On) {
  if ((Screen == 1 || Screen == 2) && ChannelFormHooks.SetSwitchLED) ChannelFormHooks.SetSwitchLED(Screen, kUndoSwitch, On);
}
