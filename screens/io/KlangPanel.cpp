/*
 * Shows and edits one KLANG card's settings through the card slot that the rack's port number
 * selects. The constructor builds the controls and asks the card for its data, and FormCreate
 * hooks the form to the slot's answers. An answer only names what has arrived: the labels are
 * filled from the slot's KlangData record, which may still be null. Edits stay in the labels until
 * the apply key sends what differs from that record and asks for the data again. The panel command
 * at the end creates and closes the single form held in KlangControlForm.
 */
#include "screens/io/KlangPanel.h"

#include <string>

#include "console/MainFormHooks.h"
#include "core/model/ModelHooks.h"
#include "core/model/RackTable.h"
#include "links/devices/DeviceIDs.h"
#include "links/devices/KCICore.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/KlangControl.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/NewControl.h"

TKlangControlForm* KlangControlForm = nullptr;

namespace {

constexpr uint16_t kKlangPanelKlangCommand = 2025;
constexpr int kKlangPanelWidth = 440, kKlangPanelHeight = 318;
constexpr gfx::TColor kKlangPanelText = gfx::clBlack;
const char* const kKlangPanelAskAgainText = "192.168.";
const char* const kKlangPanelDHCPMask = "255.255.0.0";

// White marks a field the operator can edit, grey one that only reports. The 31 characters are a
// default; the device name raises its own limit to 64 after the call.
tKXLabel32* KlangField(TKlangControlForm* Form, const char* Name, int Left, int Top, int Width, bool Editable) {
  auto* l = NewControl<tKXLabel32>(Form, Name, Left, Top, Width, 18);
  l->SetColor(Editable ? gfx::clWhite : 0x00D8D8D8);
  l->Font.Color = kKlangPanelText;
  l->Font.Size = 8;
  l->SetEditable(Editable);
  l->MaxLength = 31;
  return l;
}

tKXButton32* KlangKey(TKlangControlForm* Form, const char* Name, const char* Caption, int Left, int Top, int Width,
                 bool Latching) {
  auto* b = NewKey(Form, Name, Caption, Left, Top, Width, 24, Latching);
  b->Font.Size = 8;
  b->SetAlignment(ui::TAlignment::taCenter);
  return b;
}

// The port and the DHCP choice count too, so going from fixed to dynamic with unchanged addresses
// is still a difference to send.
bool KlangSameIPRecord(const tKlangIPRec& a, const tKlangIPRec& b) {
  return a.NetworkPort == b.NetworkPort && a.IPAddress == b.IPAddress && a.SubnetMask == b.SubnetMask &&
         a.GateWay == b.GateWay && a.DHCPUsage == b.DHCPUsage;
}

std::string KlangPortText(uint16_t Port) { return Port ? std::to_string(Port) : ""; }

}  // namespace

TKlangControlForm::TKlangControlForm(ui::TComponent* Owner, int Rack)
    : TTouchForm(Owner, "KlangControlForm", 292, 200, kKlangPanelWidth, kKlangPanelHeight), nRack(Rack) {
  SetTitle("KLANG Control");
  NewPanelCaption(this, "DeviceNameCaption", "Device Name:", 12, 32, 100, kKlangPanelText);
  DeviceNameLabel = KlangField(this, "DeviceNameLabel", 120, 30, 300, true);
  DeviceNameLabel->MaxLength = 64;
  NewPanelCaption(this, "SerialNumberCaption", "Serial Number: ", 12, 54, 100, kKlangPanelText);
  SerialNumberLabel = KlangField(this, "SerialNumberLabel", 120, 52, 180, false);
  NewPanelCaption(this, "VersionCaption", "Version: ", 12, 76, 100, kKlangPanelText);
  VersionLabel = KlangField(this, "VersionLabel", 120, 74, 100, false);
  NoDHCPButton = KlangKey(this, "NoDHCPButton", "Fixed IP", 120, 102, 100, true);
  UseDHCPButton = KlangKey(this, "UseDHCPButton", "Dynamic", 240, 102, 100, true);
  // The header value is the DHCPUsage each key stands for; DHCPButtonChange reads it back, so the
  // two must stay 0 for fixed and 1 for dynamic.
  NoDHCPButton->SetMessageHeader(0);
  UseDHCPButton->SetMessageHeader(1);
  const char* const captions[3] = {"IP Address:", "Subnet Mask:", "Gateway:"};
  // Pointers to the members, so that the loop below creates each label and stores it in its own
  // member.
  tKXLabel32** fixed[3] = {&FixedIPAddressLabel, &FixedSubnetMaskLabel, &FixedGatewayLabel};
  tKXLabel32** dynamic[3] = {&DynamicIPAddressLabel, &DynamicSubnetMaskLabel, &DynamicGatewayLabel};
  const char* const fixedNames[3] = {"FixedIPAddressLabel", "FixedSubnetMaskLabel", "FixedGatewayLabel"};
  const char* const dynamicNames[3] = {"DynamicIPAddressLabel", "DynamicSubnetMaskLabel", "DynamicGatewayLabel"};
  // Rows are 22 apart: the gateway row, i = 2, has its fields at 130 + 44 = 174 and its caption 2
  // lower, at 176.
  for (int i = 0; i < 3; ++i) {
    NewPanelCaption(this, std::string("IPCaption") + char('0' + i), captions[i], 12, 132 + 22 * i, 100, kKlangPanelText);
    *fixed[i] = KlangField(this, fixedNames[i], 120, 130 + 22 * i, 120, true);
    *dynamic[i] = KlangField(this, dynamicNames[i], 250, 130 + 22 * i, 120, false);
  }
  WriteLogButton = KlangKey(this, "WriteLogButton", "Write Log to USB", 12, 204, 130, true);
  WriteLogMessageLabel = NewPanelCaption(this, "WriteLogMessageLabel", "", 150, 208, 280, kKlangPanelText);
  NewPanelCaption(this, "PortsCaption", "KCI Control Ports", 12, 238, 130, kKlangPanelText, true);
  NewPanelCaption(this, "SendPortCaption", "send:", 150, 238, 40, kKlangPanelText);
  ExternalOutPortLabel = KlangField(this, "ExternalOutPortLabel", 190, 236, 60, false);
  NewPanelCaption(this, "ReceivePortCaption", "receive:", 262, 238, 56, kKlangPanelText);
  ExternalInPortLabel = KlangField(this, "ExternalInPortLabel", 318, 236, 60, false);
  ConfirmButton = KlangKey(this, "ConfirmButton", "      apply", 200, 274, 110, false);
  CancelButton = KlangKey(this, "CancelButton", "      cancel", 318, 274, 110, false);
  // Nothing may be applied before the card's data is there; SetConfirmEnabled decides from then
  // on.
  ConfirmButton->SetEnabled(false);

  // Each handler keeps its own label, because IPDataChange complains only about the field that was
  // just edited.
  for (tKXLabel32* l : {FixedIPAddressLabel, FixedSubnetMaskLabel, FixedGatewayLabel})
    l->OnChange = [this, l](ui::TObject*) { IPDataChange(l); };
  DeviceNameLabel->OnChange = [this](ui::TObject*) { SetConfirmEnabled(); };
  NoDHCPButton->OnChange = [this](ui::TObject*) { DHCPButtonChange(NoDHCPButton); };
  UseDHCPButton->OnChange = [this](ui::TObject*) { DHCPButtonChange(UseDHCPButton); };
  WriteLogButton->OnChange = [this](ui::TObject*) { WriteLogButtonChange(); };
  ConfirmButton->OnChange = [this](ui::TObject*) { ConfirmButtonChange(); };
  // The panel closes when the key goes back to 0, not when it is pressed. The value 0 passed on
  // also keeps the command from opening a panel if none is found.
  const auto close = [this](ui::TObject* s) {
    if (static_cast<tKXButton32*>(s)->Value() == 0) KlangControlPanelCommand(0, true, 0);
  };
  CancelButton->OnChange = close;
  CloseButton->OnChange = close;

  // Outside this range the table is not read and nKCISlot stays -1, which leaves the form without
  // a slot: it still opens, but sends and shows no card data.
  if (nRack >= 1 && nRack < kRackCount) {
    nKCISlot = RackTable[nRack].PortNumber;
    if (tKCISlot* s = Slot()) s->RequestKlangData();
  }
}

TKlangControlForm::~TKlangControlForm() {
  // Covers a form destroyed without having been closed first, as the slot's handler holds this
  // pointer and must not outlive it.
  ClosePanel();
  if (KlangControlForm == this) KlangControlForm = nullptr;
}

// The range check guards the array index, since the port number comes from the rack table. The
// entry itself can be null as well, so callers test the result.
tKCISlot* TKlangControlForm::Slot() const { return nKCISlot == 0 || nKCISlot == 1 ? KCISlots[nKCISlot] : nullptr; }

void TKlangControlForm::FormCreate() {
  TTouchForm::FormCreate();
  // Centred in its owner, in place of the constructor's 292, 200: an owner 1000 wide puts a form
  // 440 wide at (1000 - 440) / 2 = 280. An owner that is not a control leaves the position alone.
  if (auto* owner = dynamic_cast<ui::TControl*>(Owner()))
    SetBounds((owner->Width() - Width()) / 2, (owner->Height() - Height()) / 2, Width(), Height());
  // The slot has one handler of this kind, and it captures the form; ClosePanel clears it again.
  if (tKCISlot* s = Slot())
    s->fOnKlangMessageReceived = [this](int aRack, int Type, int Ack) { ReceiveKCIMessage(aRack, Type, Ack); };
}

void TKlangControlForm::ClosePanel() {
  // The flag is set before FormClose, so a second call, from the destructor or from within the
  // closing itself, does nothing.
  if (closing_) return;
  closing_ = true;
  if (tKCISlot* s = Slot()) s->fOnKlangMessageReceived = nullptr;
  FormClose();
}

void TKlangControlForm::ReceiveKCIMessage(int aRack, int KlangMessageType, int AckCode) {
  // The slot passes the rack along with each answer; those for another rack are dropped.
  if (aRack != nRack) return;
  // Type 0 refills the whole panel, a write-log answer touches only the log key and its message,
  // and other types refresh just their own labels.
  if (KlangMessageType == 0)
    GetValues();
  else if (KlangMessageType == KCIMsg::KlangWriteLog)
    UpdateWriteLogMessage(AckCode);
  else
    ProcessKCIMessage(KlangMessageType);
}

void TKlangControlForm::GetValues() {
  // A full refill also drops the outcome of an earlier log request.
  WriteLogMessageLabel->SetCaption("");
  for (int type : {KCIMsg::KlangDeviceName, KCIMsg::KlangSerialNumber, KCIMsg::KlangVersion, KCIMsg::KlangDeviceName,
                   KCIMsg::KlangIPAddress, KCIMsg::KlangExternalControlPort})
    ProcessKCIMessage(type);
}

void TKlangControlForm::ProcessKCIMessage(int KlangMessageType) {
  tKCISlot* s = Slot();
  const tKlangDataRec* k = s ? s->KlangData.get() : nullptr;
  if (!k) return;
  switch (KlangMessageType) {
    case KCIMsg::KlangIPAddress:
      // Record 0 holds the configured settings and record 1 the addresses in use. The card's
      // choice replaces the one shown, even if the operator has switched it without applying.
      DHCPUsage = k->IPData[0].DHCPUsage;
      DisplayIPAddresses();
      break;
    case KCIMsg::KlangSerialNumber: SerialNumberLabel->SetCaption(k->SerialNumber); break;
    case KCIMsg::KlangDeviceName: DeviceNameLabel->SetCaption(k->DeviceName); break;
    case KCIMsg::KlangVersion:
      // A first number of 0 means no version to show; 1, 4 and 2 give "1.4.2".
      VersionLabel->SetCaption(k->Version[0] == 0 ? ""
                                                  : std::to_string(k->Version[0]) + "." + std::to_string(k->Version[1]) +
                                                        "." + std::to_string(k->Version[2]));
      break;
    case KCIMsg::KlangExternalControlPort:
      // Port 0 is shown as blank. The first entry is the send port, the second the receive port.
      ExternalOutPortLabel->SetCaption(KlangPortText(k->ExternalControlPorts[0]));
      ExternalInPortLabel->SetCaption(KlangPortText(k->ExternalControlPorts[1]));
      break;
    default: break;
  }
}

void TKlangControlForm::DisplayIPAddresses() {
  const bool fixed = DHCPUsage == 0;
  // The keys and the fixed fields follow the choice even without card data; only the address texts
  // below need the record.
  NoDHCPButton->SetValue(fixed ? 1 : 0);
  UseDHCPButton->SetValue(fixed ? 0 : 1);
  for (tKXLabel32* l : {FixedIPAddressLabel, FixedSubnetMaskLabel, FixedGatewayLabel}) l->SetVisible(fixed);
  tKCISlot* s = Slot();
  const tKlangDataRec* k = s ? s->KlangData.get() : nullptr;
  if (!k) return;
  // The addresses in use first: a fixed address is held against the one in
  // use now, not against what the labels showed before this answer.
  DynamicIPAddressLabel->SetCaption(KlangIPAddressToString(k->IPData[1].IPAddress));
  DynamicSubnetMaskLabel->SetCaption(KlangIPAddressToString(k->IPData[1].SubnetMask));
  DynamicGatewayLabel->SetCaption(KlangIPAddressToString(k->IPData[1].GateWay));
  if (fixed) {
    const std::string address = KlangIPAddressToString(k->IPData[0].IPAddress);
    // The operator is to type a fixed address other than the one in use.
    FixedIPAddressLabel->SetCaption(address == DynamicIPAddressLabel->Caption() ? kKlangPanelAskAgainText : address);
    FixedSubnetMaskLabel->SetCaption(KlangIPAddressToString(k->IPData[0].SubnetMask));
    FixedGatewayLabel->SetCaption(KlangIPAddressToString(k->IPData[0].GateWay));
  } else {
    // These fields are hidden under DHCP, but SetKlangIPAddresses still reads them to build the
    // record it sends.
    FixedIPAddressLabel->SetCaption(kKlangPanelAskAgainText);
    FixedSubnetMaskLabel->SetCaption(kKlangPanelDHCPMask);
    FixedGatewayLabel->SetCaption("");
  }
}

void TKlangControlForm::SetConfirmEnabled() {
  tKCISlot* s = Slot();
  const bool data = s && s->KlangData;
  // Under DHCP the hidden address fields are not checked; the card's data is enough.
  if (DHCPUsage == 0)
    ConfirmButton->SetEnabled(data && KlangFixedAddressesValid(FixedIPAddressLabel->Caption(), FixedSubnetMaskLabel->Caption(),
                                                               FixedGatewayLabel->Caption()));
  else
    ConfirmButton->SetEnabled(data);
}

void TKlangControlForm::IPDataChange(tKXLabel32* Label) {
  SetConfirmEnabled();
  // A usable apply key means there is nothing to complain about, which includes every edit made
  // under DHCP once data is there.
  if (ConfirmButton->Enabled()) return;
  const std::string text = Label->Caption();
  // A blank gateway is allowed, so it is not reported. With a good address and a blank mask,
  // editing the address leaves the key off without a message, as the address itself is not at
  // fault.
  const bool checked = Label == FixedIPAddressLabel || Label == FixedSubnetMaskLabel ||
                       (Label == FixedGatewayLabel && !text.empty());
  if (checked && !KlangValidIPAddress(text) && ModelConsoleHooks.ShowInformation)
    ModelConsoleHooks.ShowInformation("Invalid IP Address", 0, nullptr);
}

void TKlangControlForm::DHCPButtonChange(tKXButton32* Button) {
  // Pressing the lit key again would leave neither lit, so it is lit again and the choice stands.
  if (Button->Value() == 0) {
    Button->SetValue(1);
    return;
  }
  DHCPUsage = int(Button->MessageHeader());
  // The fields are refilled from the card's record first, as SetConfirmEnabled reads them.
  // Addresses typed but not applied are lost here.
  DisplayIPAddresses();
  SetConfirmEnabled();
}

void TKlangControlForm::SetKlangIPAddresses() {
  tKCISlot* s = Slot();
  if (!s || !s->KlangData) return;
  tKlangIPRec rec;
  rec.NetworkPort = 0;
  // The fields become numbers again; a blank gateway goes out as 0.
  rec.IPAddress = KlangIPAddressToNum(FixedIPAddressLabel->Caption());
  rec.SubnetMask = KlangIPAddressToNum(FixedSubnetMaskLabel->Caption());
  rec.GateWay = KlangIPAddressToNum(FixedGatewayLabel->Caption());
  rec.DHCPUsage = uint8_t(DHCPUsage);
  if (!KlangSameIPRecord(rec, s->KlangData->IPData[0])) s->SendKlangIPAddress(1, rec);
}

void TKlangControlForm::ConfirmButtonChange() {
  // Acts on the press; the reset to 0 further down must not send anything a second time.
  if (ConfirmButton->Value() == 0) return;
  SetKlangIPAddresses();
  if (tKCISlot* s = Slot(); s && s->KlangData) {
    if (DeviceNameLabel->Caption() != s->KlangData->DeviceName) s->SendKlangDeviceName(DeviceNameLabel->Caption());
    // Asked for after both sends, so that the panel ends up showing what the card reports rather
    // than what was typed.
    s->RequestKlangData();
  }
  ConfirmButton->SetValue(0);
  // Off until SetConfirmEnabled runs again, as it does on an edit or a change of the address
  // choice.
  ConfirmButton->SetEnabled(false);
}

void TKlangControlForm::WriteLogButtonChange() {
  // The key latches and stays down while the card works; UpdateWriteLogMessage releases it, and
  // that change to 0 must not start another log.
  if (WriteLogButton->Value() == 0) return;
  if (tKCISlot* s = Slot()) s->Send(std::string{char(KCIMsg::KlangWriteLog), char(0)});
  const tKlangLogMessage wait = KlangWaitMessage();
  WriteLogMessageLabel->SetCaption(wait.Text);
  WriteLogMessageLabel->Font.Color = wait.Colour;
}

void TKlangControlForm::UpdateWriteLogMessage(int Ack) {
  // Released before the code is looked at, so that an answer with an unknown code frees the key
  // too.
  WriteLogButton->SetValue(0);
  const tKlangLogMessage m = KlangWriteLogMessage(Ack);
  if (!m.Known) return;
  WriteLogMessageLabel->SetCaption(m.Text);
  WriteLogMessageLabel->Font.Color = m.Colour;
  WriteLogMessageLabel->Invalidate();
}

void KlangControlPanelCommand(int32_t Rack, bool Local, int32_t Value) {
  // An open panel closes whatever the value; a closed one opens only for a
  // value that asks it to, so that a close that finds no panel opens none.
  if (KlangControlForm) {
    KlangControlForm->ClosePanel();
  } else if (AudioIOForm && Value != 0) {
    KlangControlForm = new TKlangControlForm(AudioIOForm, Rack);
    KlangControlForm->SetVarPointer(&KlangControlForm);
    // The slot's handler and the centred position are in place before the form is shown.
    KlangControlForm->FormCreate();
    KlangControlForm->Show();
    KlangControlForm->BringToFront();
  } else {
    // No panel was opened here, so the command passed on below must not ask for one either.
    Value = 0;
  }
  // The key shows whether the panel is open now.
  if (AudioIOForm && AudioIOForm->KlangControlButton) AudioIOForm->KlangControlButton->SetValue(KlangControlForm ? 1 : 0);
  // Only a command given locally is passed on; one that came in with Local false is not sent out
  // again.
  if (Local && NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(kKlangPanelKlangCommand, 0, Rack, Value, false);
  RefreshMenuRequired = true;
}
