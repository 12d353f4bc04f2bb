/*
 * Runs the touch panel for an AVB card in one of the two card slots and registers the commands
 * that open the AVB and KLANG panels. AVBControlPanelCommand closes the panel that is up, builds a
 * new one for the given rack and keeps the Audio I-O panel's key and the peers in step. While the
 * panel is open a timer calls GetValues, which sets the keys from the slot's tKCISlot. A pressed
 * key sends its value to the slot and then reads the slot back, so the keys show what the slot
 * holds and not what was pressed.
 */
#include "screens/io/AVBPanel.h"

#include <string>

#include "console/ConfirmForms.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "links/devices/KCICore.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/KlangPanel.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"

TAVBControlForm* AVBControlForm = nullptr;

namespace {

constexpr uint16_t kAvbPanelKlangCommand = 2025, kAvbPanelAVBCommand = 2035;
constexpr int kAvbPanelAVBCardRack = 57;
constexpr int kAvbPanelCardSlotPortType = 5;
constexpr int kAvbPanelWidth = 380, kAvbPanelHeight = 190;
constexpr gfx::TColor kAvbPanelText = gfx::clBlack;

// The Tag is the value a key stands for: the sample rate and network mode handlers send it to the
// slot as it is. The KCI keys pass 0 here and carry their slot in the message header instead.
tKXButton32* AvbKey(TAVBControlForm* Form, const char* Name, const char* Caption, int Left, int Top, int Tag) {
  auto* b = NewKey(Form, Name, Caption, Left, Top, 90, 24, true);
  b->Font.Size = 8;
  b->SetAlignment(ui::TAlignment::taCenter);
  b->Tag = Tag;
  return b;
}

// The AVB card rack on a card slot, or -1.
int AvbAVBRackOnSlot(int Slot) {
  // The result is range-checked before it indexes RackTable, and a card of another type in the
  // slot counts as no rack.
  const int r = RackOnEnginePort(MakeEnginePortID(kAvbPanelCardSlotPortType, Slot));
  return r >= 0 && r < kRackCount && RackTable[r].RackType == kAvbPanelAVBCardRack ? r : -1;
}

}  // namespace

TAVBControlForm::TAVBControlForm(ui::TComponent* Owner, int Rack)
    : TTouchForm(Owner, "AVBControlForm", 347, 289, kAvbPanelWidth, kAvbPanelHeight), nRack(Rack) {
  SetTitle("KCI AVB Control");
  NewPanelCaption(this, "SampleRateCaption", "AVB Sample Rate: ", 12, 34, 120, kAvbPanelText);
  SampleRateReadout = NewPanelCaption(this, "SampleRateReadout", "", 134, 34, 80, kAvbPanelText, true);
  // The Tags 1, 0 and 2 are cast to tAVBSampleRate in ConfirmSampleRate, so they must agree with
  // avb_48, avb_96 and avb_Mixed, which GetValues compares against.
  SampleRate48Button = AvbKey(this, "SampleRate48Button", "48 kHz", 12, 56, 1);
  SampleRate96Button = AvbKey(this, "SampleRate96Button", "96 kHz", 116, 56, 0);
  SampleRateMixedButton = AvbKey(this, "SampleRateMixedButton", "Mixed", 220, 56, 2);
  NewPanelCaption(this, "NetworkModeCaption", "Network Mode:", 12, 92, 120, kAvbPanelText);
  NetworkRedundantButton = AvbKey(this, "NetworkRedundantButton", "Redundant", 12, 112, 0);
  NetworkBridgedButton = AvbKey(this, "NetworkBridgedButton", "Bridged", 116, 112, 2);
  KCI1Button = AvbKey(this, "KCI1Button", "KCI 1", 12, 152, 0);
  KCI2Button = AvbKey(this, "KCI2Button", "KCI 2", 116, 152, 0);
  // The header is the slot number plus one; KCIButtonChange subtracts the one again, so KCI 1
  // means slot 0.
  KCI1Button->SetMessageHeader(1);
  KCI2Button->SetMessageHeader(2);
  for (tKXButton32* b : {SampleRate48Button, SampleRate96Button, SampleRateMixedButton})
    b->OnChange = [this, b](ui::TObject*) { SampleRateButtonChange(b); };
  for (tKXButton32* b : {NetworkRedundantButton, NetworkBridgedButton})
    b->OnChange = [this, b](ui::TObject*) { NetworkModeButtonChange(b); };
  for (tKXButton32* b : {KCI1Button, KCI2Button}) b->OnChange = [this, b](ui::TObject*) { KCIButtonChange(b); };
  // Closing goes through the command rather than ClosePanel, so that the Audio I-O panel's key is
  // released and the peers are told as well.
  CloseButton->OnChange = [this](ui::TObject*) {
    if (CloseButton->Value() == 0) AVBControlPanelCommand(0, true, 0);
  };
  // With rack 0 or a number past the table, nKCISlot stays -1, Slot() gives null and the panel
  // shows no values.
  if (nRack >= 1 && nRack < kRackCount) {
    nKCISlot = RackTable[nRack].PortNumber;
    (nKCISlot == 0 ? KCI1Button : KCI2Button)->SetValue(1);
    // The exclusive or turns slot 0 into 1 and 1 into 0. The key of the other slot is disabled
    // when no AVB card rack sits there.
    if (AvbAVBRackOnSlot(nKCISlot ^ 1) < 0) (nKCISlot == 0 ? KCI2Button : KCI1Button)->SetEnabled(false);
  }
  refreshTimer_.SetInterval(1000);
  refreshTimer_.SetOnTimer([this] { GetValues(); });
}

TAVBControlForm::~TAVBControlForm() {
  // ClosePanel does its work once, guarded by closing_, so this call does nothing if the panel was
  // closed before. The global is cleared only if it still points here, because a newer panel may
  // have taken it over.
  ClosePanel();
  if (AVBControlForm == this) AVBControlForm = nullptr;
}

// The result can be null, for a slot number other than 0 or 1 or for an empty entry, so callers
// test it before use.
tKCISlot* TAVBControlForm::Slot() const { return nKCISlot == 0 || nKCISlot == 1 ? KCISlots[nKCISlot] : nullptr; }

void TAVBControlForm::FormCreate() {
  TTouchForm::FormCreate();
  // Centres the panel in its owner: an owner 1000 wide and a panel 380 wide give a left edge of
  // 310.
  if (auto* owner = dynamic_cast<ui::TControl*>(Owner()))
    SetBounds((owner->Width() - Width()) / 2, (owner->Height() - Height()) / 2, Width(), Height());
  refreshTimer_.SetEnabled(true);
}

void TAVBControlForm::ClosePanel() {
  if (closing_) return;
  closing_ = true;
  refreshTimer_.SetEnabled(false);
  // The pointer is cleared and the event dropped before the question closes, so its closing cannot
  // call back into a panel that is itself going away.
  if (SampleRateConfirmForm) {
    tConfirmForm* f = SampleRateConfirmForm;
    SampleRateConfirmForm = nullptr;
    f->ConfirmEvent = nullptr;
    f->FormClose();
  }
  FormClose();
}

void TAVBControlForm::GetValues() {
  // Without a slot the rate becomes 0 and the other two values -1, which blanks the readout and
  // releases the rate and mode keys.
  const tKCISlot* s = Slot();
  const uint32_t rate = s ? s->CardSampleRate : 0;
  SampleRateReadout->SetCaption(rate ? std::to_string(rate) : "");
  // While the question is open the key just pressed stays as it is.
  if (!SampleRateConfirmForm) {
    const int avb = s ? int(s->AVBSampleRate) : -1;
    SampleRate48Button->SetValue(avb == avb_48 ? 1 : 0);
    SampleRate96Button->SetValue(avb == avb_96 ? 1 : 0);
    SampleRateMixedButton->SetValue(avb == avb_Mixed ? 1 : 0);
  }
  const int mode = s ? s->AVBNetworkMode : -1;
  NetworkRedundantButton->SetValue(mode == 0 ? 1 : 0);
  NetworkBridgedButton->SetValue(mode == 2 ? 1 : 0);
}

void TAVBControlForm::SampleRateButtonChange(tKXButton32* Button) {
  // Pressing the lit key would release it. It is lit again and nothing is sent, so the three keys
  // act as one choice.
  if (Button->Value() == 0) {
    Button->SetValue(1);
    return;
  }
  if (SampleRateConfirmForm) return;
  pendingRate_ = Button;
  // The question is placed 100 below the 48 kHz key whichever key was pressed; the panel's own
  // position is added because the key's bounds are relative to the panel.
  const gfx::TRect key = SampleRate48Button->BoundsRect();
  const gfx::TRect area(Left() + key.Left, Top() + key.Top + 100, Left() + key.Right, Top() + key.Bottom + 100);
  SampleRateConfirmForm = ConfirmBox(
      this, area, "Audio will be interrupted while the AVB module reboots, continue?",
      [this](tConfirmForm*, bool Confirmed) {
        // Cleared before the answer is handled, since GetValues leaves the rate keys alone while
        // this pointer is set.
        SampleRateConfirmForm = nullptr;
        ConfirmSampleRate(Confirmed);
      },
      0);
  SampleRateConfirmForm->SetTitle("Warning");
}

void TAVBControlForm::ConfirmSampleRate(bool Confirmed) {
  tKXButton32* pressed = pendingRate_;
  pendingRate_ = nullptr;
  if (!pressed) return;
  if (!Confirmed) {
    pressed->SetValue(0);
    GetValues();
    return;
  }
  // The slot is looked up again here, as it may have changed while the question was open.
  if (tKCISlot* s = Slot()) s->SendAVBSampleRate(tAVBSampleRate(pressed->Tag));
  GetValues();
}

void TAVBControlForm::NetworkModeButtonChange(tKXButton32* Button) {
  if (Button->Value() == 0) {
    Button->SetValue(1);
    return;
  }
  if (tKCISlot* s = Slot()) s->SendAVBNetworkMode(uint8_t(Button->Tag));
  GetValues();
}

void TAVBControlForm::KCIButtonChange(tKXButton32* Button) {
  const int slot = int(Button->MessageHeader()) - 1;
  // A newly pressed key moves the panel. The command closes this panel and opens another, so
  // nothing of this form is used after the call. If the card has gone since the key was enabled,
  // the key is released and disabled.
  if (Button->Value() != 0) {
    const int r = AvbAVBRackOnSlot(slot);
    if (r >= 0) {
      AVBControlPanelCommand(r, true, 1);
    } else {
      Button->SetValue(0);
      Button->SetEnabled(false);
    }
    return;
  }
  // The shown slot's key cannot be released; pressing it again instead checks anew whether the
  // other slot has an AVB card.
  Button->SetValue(1);
  (Button == KCI1Button ? KCI2Button : KCI1Button)->SetEnabled(AvbAVBRackOnSlot(slot ^ 1) >= 0);
}

void AVBControlPanelCommand(int32_t Rack, bool Local, int32_t Value) {
  if (AVBControlForm) AVBControlForm->ClosePanel();
  // Without the Audio I-O panel there is no owner, so a request to open is treated, and passed on,
  // as a close.
  if (!AudioIOForm) Value = 0;
  if (Value != 0) {
    AVBControlForm = new TAVBControlForm(AudioIOForm, Rack);
    AVBControlForm->SetVarPointer(&AVBControlForm);
    AVBControlForm->FormCreate();
    AVBControlForm->Show();
    AVBControlForm->BringToFront();
  }
  if (AudioIOForm && AudioIOForm->AVBControlButton) AudioIOForm->AVBControlButton->SetValue(Value != 0 ? 1 : 0);
  if (Local && NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(kAvbPanelAVBCommand, 0, Rack, Value, false);
  RefreshMenuRequired = true;
}

// Both handlers take the rack from Index and open or close by Value. EnsureCommandList comes first
// because CommandList is used right after it.
void RegisterCardPanelCommands() {
  EnsureCommandList();
  CommandList->CreateItem(kAvbPanelKlangCommand, 0, "KLANG Control panel", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
                            KlangControlPanelCommand(Index, Local, Value.Int);
                          },
                          0, 1);
  CommandList->CreateItem(kAvbPanelAVBCommand, 0, "AVB Control panel", 0,
                          [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
                            AVBControlPanelCommand(Index, Local, Value.Int);
                          },
                          0, 1);
}
