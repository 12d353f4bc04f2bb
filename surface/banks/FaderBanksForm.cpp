/*
 * Shows the fader banks of the three bays as keys on a touch panel and edits the selected one.
 * Keys and labels do not change the banks themselves: they run commands of group 1700, and the
 * handlers there call RefreshKeys, which redraws the panel from the model. Two members carry the
 * state between touches: selected_, the slot being edited, and pending_, a swap, move or copy
 * waiting for its second slot. SelectBank uses both to decide whether a touch selects a bank or
 * completes a request.
 */
#include "surface/banks/FaderBanksForm.h"

#include "console/commands/CommandManager.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ConsoleLayout.h"
#include "console/ConsoleSettings.h"
#include "surface/banks/FaderBankCommands.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/LCDbuttons.h"

TFaderBanksForm* FaderBanksForm = nullptr;

namespace {

constexpr uint16_t kFaderBanksCommand = 1700;
// Must match the sub-command numbers in FaderBankCommands.cpp. pending_ holds one of these as
// well, with 0 for no request, so no request may be numbered 0.
enum : uint16_t { fbpName = 1, fbpSubName = 2, fbpLock = 4, fbpSwap = 6, fbpMove = 7, fbpCopy = 8, fbpClear = 9, fbpExclude = 16, fbpLayerName = 18 };
constexpr gfx::TColor kFaderBanksColour = 0x9D8E8A;
constexpr gfx::TColor kSelectedKeyFrame = 0x09FCFF;  // yellow
constexpr gfx::TColor kRequestColour = 0x0000FF;  // red
constexpr int kKeyWidth = 72, kKeyHeight = 40, kRowPitch = 46, kLayerPitch = 78, kBayPitch = 244;
constexpr int kFirstKeyTop = 86, kLeftMargin = 8;
const char* const kBayTitles[3] = {"left fader banks", "centre fader banks", "right fader banks"};

// The final true marks the command as made here, which is what makes the edit go on to the peers.
// Without a command list the touch has no effect.
void RunBankCommand(uint16_t Sub, int32_t Index, const tCommandValue& Value) {
  if (CommandList) CommandList->Execute(kFaderBanksCommand, Sub, Index, Value, true);
}

tKXLabel32* PanelLabel(TFaderBanksForm* Form, const std::string& Caption, int X, int Y, int W, int H) {
  auto* l = new tKXLabel32(Form);
  l->SetBounds(X, Y, W, H);
  l->SetColor(gfx::clNone);
  l->SetCaption(Caption);
  l->SetParent(Form);
  return l;
}

tKXButton32* PanelKey(TFaderBanksForm* Form, const std::string& Caption, int X, int Y, int W, int H, bool Latching) {
  auto* b = new tKXButton32(Form);
  b->SetBounds(X, Y, W, H);
  b->SetCaption(Caption);
  b->SetCurveMax(1);
  b->SetLatching(Latching);
  b->SetParent(Form);
  return b;
}

// Bay 3 has one row fewer. MoveBank counts rows in the same way, so the two have to change
// together.
int PanelRows(int Surface) {
  return Surface == 3 ? SurfaceLayoutSettings.BankSlots - 1 : SurfaceLayoutSettings.BankSlots;
}

// Null when nothing is selected (a negative slot), and for a cleared bank, which the panel treats
// as no bank. Layer and row are not checked, so the slot has to come from one of the panel's own
// keys.
const tChannelBankRec* PanelSlotBank(int32_t Slot) {
  if (Slot < 0 || !ChannelBanks) return nullptr;
  const tBankLayoutRec& l = ConsoleLayout.Section(SlotSurface(Slot));
  const tChannelBankRec* b = ChannelBanks->Bank(l.BankSlots[size_t(SlotLayer(Slot))][size_t(SlotRow(Slot) - 1)]);
  return b && b->BankLocked != kBankCleared ? b : nullptr;
}

// A locked bank is neither overwritten nor cleared from the panel.
bool PanelLockRefuses(int32_t Slot) {
  // Shows the message itself, so a caller only has to stop on true. Clear and the destination of a
  // copy ask here; swap and move do not.
  const tChannelBankRec* b = PanelSlotBank(Slot);
  if (!b || b->BankLocked != 1) return false;
  ShowInformation("Bank Locked\r\nThis bank cannot be overwritten without unlocking it", 0);
  return true;
}

}  // namespace

TFaderBanksForm::TFaderBanksForm(ui::TComponent* Owner)
    : TTouchForm(Owner, "FaderBanksForm", 145, 98, kClientWidth, kClientHeight) {
  SetColor(kFaderBanksColour);
  SetTitle("Fader Banks");
  MessageLine = PanelLabel(this, "", 200, 34, 400, 18);
  MessageLine->Font.Color = kRequestColour;
  MessageLine->SetVisible(false);
  for (int surface = 1; surface <= kBays; ++surface) {
    const int left = kLeftMargin + Column(surface) * kBayPitch;
    PanelLabel(this, kBayTitles[Column(surface)], left, 34, 3 * kLayerPitch, 16);
    for (int layer = 0; layer < kLayers; ++layer) {
      const int x = left + layer * kLayerPitch;
      PanelLabel(this, "LAYER " + std::to_string(layer + 1), x, 50, kKeyWidth, 14);
      tKXLabel32* name = PanelLabel(this, "", x, 64, kKeyWidth, 18);
      name->SetEditable(true);
      name->MaxLength = 15;
      name->OnChange = [surface, layer, name](ui::TObject*) {
        // The layer goes into the low word for this command, while Exclude Layer below expects it
        // shifted by 8.
        RunBankCommand(fbpLayerName, surface << 16 | layer, tCommandValue::OfText(name->Caption()));
      };
      names_[size_t(surface - 1)][size_t(layer)] = name;
      for (int row = 1; row <= PanelRows(surface); ++row) {
        // Rows count from 1: row 2 sits at 86 + 46 = 132. In a bay at column 1, layer 2 has its
        // keys at x = 8 + 244 + 2 * 78 = 408.
        tKXButton32* k = PanelKey(this, "", x, kFirstKeyTop + (row - 1) * kRowPitch, kKeyWidth, kKeyHeight, false);
        k->SetMessageHeader(uint32_t(row));
        k->Font.Size = 7;  // two lines of up to 15 characters
        k->OnTouch = [this, surface, layer, row](ui::TObject*) { SelectBank(surface, layer, row); };
        keys_[size_t(surface - 1)][size_t(layer)][size_t(row - 1)] = k;
      }
      // Placed below kRows rows in each bay, so these keys line up even where a bay has fewer
      // rows.
      tKXButton32* inc = PanelKey(this, "include ", x, kFirstKeyTop + kRows * kRowPitch, kKeyWidth, 24, true);
      inc->SetMessageHeader(uint32_t(surface << 16 | layer << 8));
      // A latched key means the layer is left out. If the command turns that down because it is
      // the last layer in use, its handler calls RefreshKeys, which sets the key and its caption
      // back.
      inc->OnChange = [surface, layer, inc](ui::TObject*) {
        inc->SetCaption(inc->Value() ? "exclude " : "include ");
        RunBankCommand(fbpExclude, surface << 16 | layer << 8, inc->Value() ? 1 : 0);
      };
      include_[size_t(surface - 1)][size_t(layer)] = inc;
    }
  }
  // The editor of the selected bank.
  const int top = kFirstKeyTop + kRows * kRowPitch + 36;
  PanelLabel(this, "bank labels", kLeftMargin, top, 120, 16);
  NameLabel = PanelLabel(this, "", kLeftMargin, top + 18, 150, 22);
  SubNameLabel = PanelLabel(this, "", kLeftMargin, top + 42, 150, 22);
  for (tKXLabel32* l : {NameLabel, SubNameLabel}) {
    l->SetEditable(true);
    l->MaxLength = 15;
    l->SetColor(gfx::clWhite);
  }
  NameLabel->OnChange = [this](ui::TObject*) { NameEdited(1, NameLabel->Caption()); };
  SubNameLabel->OnChange = [this](ui::TObject*) { NameEdited(2, SubNameLabel->Caption()); };
  ClearKey = PanelKey(this, "clear", 180, top + 18, 70, 30, false);
  ClearKey->OnTouch = [this](ui::TObject*) { ClearPressed(); };
  LockKey = PanelKey(this, "lock", 180, top + 54, 70, 30, true);
  LockKey->OnChange = [this](ui::TObject*) { LockChanged(LockKey->Value() != 0); };
  SwapKey = PanelKey(this, "swap", 270, top + 18, 70, 30, true);
  SwapKey->OnChange = [this](ui::TObject*) { RequestPressed(fbpSwap, SwapKey->Value() != 0); };
  MoveKey = PanelKey(this, "move", 350, top + 18, 70, 30, true);
  MoveKey->OnChange = [this](ui::TObject*) { RequestPressed(fbpMove, MoveKey->Value() != 0); };
  CopyKey = PanelKey(this, "copy to", 270, top + 54, 70, 30, true);
  CopyKey->OnChange = [this](ui::TObject*) { RequestPressed(fbpCopy, CopyKey->Value() != 0); };
  FormCreate();
  RefreshKeys();
  ShowEditor();
}

tKXButton32* TFaderBanksForm::BankKey(int Surface, int Layer, int Row) const {
  if (Surface < 1 || Surface > kBays || Layer < 0 || Layer >= kLayers || Row < 1 || Row > kRows) return nullptr;
  return keys_[size_t(Surface - 1)][size_t(Layer)][size_t(Row - 1)];
}

tKXButton32* TFaderBanksForm::IncludeKey(int Surface, int Layer) const {
  if (Surface < 1 || Surface > kBays || Layer < 0 || Layer >= kLayers) return nullptr;
  return include_[size_t(Surface - 1)][size_t(Layer)];
}

tKXLabel32* TFaderBanksForm::LayerNameLabel(int Surface, int Layer) const {
  if (Surface < 1 || Surface > kBays || Layer < 0 || Layer >= kLayers) return nullptr;
  return names_[size_t(Surface - 1)][size_t(Layer)];
}

// An empty bank is drawn like no bank at all, black and without caption, but it can still be
// selected. The frame depends on selected_, so that has to be set before the key is drawn.
void TFaderBanksForm::DrawKey(int Surface, int Layer, int Row) {
  tKXButton32* k = BankKey(Surface, Layer, Row);
  if (!k) return;
  const int32_t slot = BankSlotIndex(Surface, Layer, Row);
  const tChannelBankRec* b = PanelSlotBank(slot);
  const bool shown = b && !ChannelBanks->BankEmpty(ConsoleLayout.Section(Surface).BankSlots[size_t(Layer)][size_t(Row - 1)]);
  k->SetCaption(shown ? b->Name + k->CRchar + b->SubName : std::string());
  k->SetColor(shown ? gfx::WinColor(LCDColours[size_t(LCDColourIndex(b->LCDColour))]) : gfx::clBlack);
  k->Font.Color = shown ? gfx::clBlack : gfx::clWhite;
  k->SetBorderColour1(slot == selected_ ? kSelectedKeyFrame : kFaderBanksColour);
  k->SetBorderColour2(slot == selected_ ? kSelectedKeyFrame : kFaderBanksColour);
}

// Takes everything from the layout, the settings and the layer names, not from the keys' own
// state, so an edit that was refused disappears from the panel as well.
void TFaderBanksForm::RefreshKeys() {
  for (int surface = 1; surface <= kBays; ++surface)
    for (int layer = 0; layer < kLayers; ++layer) {
      for (int row = 1; row <= PanelRows(surface); ++row) DrawKey(surface, layer, row);
      const bool omitted = (IniSettings.LayersOmitted[size_t(surface - 1)] >> layer) & 1;
      tKXButton32* inc = IncludeKey(surface, layer);
      inc->SetValue(omitted ? 1 : 0);
      inc->SetCaption(omitted ? "exclude " : "include ");
      LayerNameLabel(surface, layer)->SetCaption(SurfaceLayerNames.Name(surface, layer));
    }
  ShowEditor();
  Invalidate();
}

// The editor is enabled whenever the selected slot has a bank, even an empty one, so a bank can be
// labelled before it gets channels.
void TFaderBanksForm::ShowEditor() {
  const tChannelBankRec* b = PanelSlotBank(selected_);
  NameLabel->SetCaption(b ? b->Name : std::string());
  SubNameLabel->SetCaption(b ? b->SubName : std::string());
  LockKey->SetValue(b && b->BankLocked == 1 ? 1 : 0);
  for (tIndicator32* c : {static_cast<tIndicator32*>(NameLabel), static_cast<tIndicator32*>(SubNameLabel),
                          static_cast<tIndicator32*>(LockKey), static_cast<tIndicator32*>(ClearKey),
                          static_cast<tIndicator32*>(SwapKey), static_cast<tIndicator32*>(MoveKey),
                          static_cast<tIndicator32*>(CopyKey)})
    c->SetEnabled(b != nullptr);
}

// With a request pending, the touched slot is its second operand: swap pending, selected A, touch
// B runs swap A, B, and A stays selected. Touching A itself just ends the request. Without one,
// the touch selects the slot.
void TFaderBanksForm::SelectBank(int Surface, int Layer, int Row) {
  const int32_t slot = BankSlotIndex(Surface, Layer, Row);
  if (pending_ != 0 && selected_ >= 0) {
    const int command = pending_;
    // Reset before the key is released below: if that calls RequestPressed, it finds no request
    // left to cancel.
    pending_ = 0;
    MessageLine->SetVisible(false);
    (command == fbpSwap ? SwapKey : command == fbpMove ? MoveKey : CopyKey)->SetValue(0);
    if (slot != selected_ && !(command == fbpCopy && PanelLockRefuses(slot))) RunBankCommand(uint16_t(command), selected_, slot);
    RefreshKeys();
    return;
  }
  const int32_t old = selected_;
  selected_ = slot;
  // selected_ already has the new slot, so redrawing the old key takes its frame away.
  if (old >= 0) DrawKey(SlotSurface(old), SlotLayer(old), SlotRow(old));
  DrawKey(Surface, Layer, Row);
  ShowEditor();
}

void TFaderBanksForm::ClearPressed() {
  if (selected_ < 0 || PanelLockRefuses(selected_)) return;
  RunBankCommand(fbpClear, selected_, 0);
}

// Does nothing when the bank is already in the asked state, so ShowEditor setting the key from the
// bank cannot send a lock command. The command takes the bank's index, not its slot.
void TFaderBanksForm::LockChanged(bool Locked) {
  const tChannelBankRec* b = PanelSlotBank(selected_);
  if (!b || (b->BankLocked == 1) == Locked) return;
  RunBankCommand(fbpLock, b->Key, Locked ? 1 : 0);
}

// Releasing a key cancels only its own request: if move was pressed while swap was pending,
// pending_ is move, and releasing swap then leaves it waiting.
void TFaderBanksForm::RequestPressed(int Command, bool Down) {
  if (!Down) {
    if (pending_ == Command) {
      pending_ = 0;
      MessageLine->SetVisible(false);
    }
    return;
  }
  pending_ = Command;
  MessageLine->SetCaption(Command == fbpSwap   ? "Please select bank to Swap with"
                          : Command == fbpMove ? "Please select bank button to insert at"
                                               : "Please select bank to copy to");
  MessageLine->SetVisible(true);
}

// Which is 1 for the first label and 2 for the second. The name commands take the bank's own
// index, so Key is sent and not the slot.
void TFaderBanksForm::NameEdited(int Which, const std::string& Text) {
  const tChannelBankRec* b = PanelSlotBank(selected_);
  if (!b) return;
  RunBankCommand(Which == 1 ? fbpName : fbpSubName, b->Key, tCommandValue::OfText(Text));
}

// 1 opens the panel and -1 toggles it. 2 opens it, brings it to the front if it is covered, and
// closes it if it is already on top. Other values, such as 0, close it.
void FaderBanksPanelCommand(int32_t Value) {
  const bool open = FaderBanksForm != nullptr;
  bool show = Value == 1 || (Value == -1 && !open) || (Value == 2 && !open);
  if (Value == 2 && open) {
    if (FaderBanksForm->IsOnTop()) {
      FaderBanksForm->FormClose();
    } else {
      FaderBanksForm->Show();
    }
    return;
  }
  if (!show) {
    if (open) FaderBanksForm->FormClose();
    return;
  }
  // A panel that is already open is kept, so there is one at a time. It also needs the first
  // screen's form, which becomes its owner.
  if (open || !ScreenForms[0]) return;
  FaderBanksForm = new TFaderBanksForm(ScreenForms[0]);
  // Hands the form the address of the global pointer, which is what this function and the command
  // handlers test to see whether the panel is open.
  FaderBanksForm->SetVarPointer(&FaderBanksForm);
  FaderBanksForm->Show();
}
