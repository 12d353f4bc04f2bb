/*
 * Lets the user edit the board's IP address and subnet mask and sends them through the bench's
 * EngineHost. OK turns both texts into numbers with ParseDotted and, if either is bad, reports it
 * through MessageProc and leaves the dialog open. Both buttons end in the bench's
 * ChangeAddressDlgClosed: the bench owns the dialog and frees it later, so a handler here never
 * destroys its own dialog.
 */
#include "tools/hostbench/ChangeAddress.h"

#include "core/lib/Log.h"
#include "links/devices/DeviceIDs.h"
#include "links/devices/HestorHost.h"
#include "tools/hostbench/HostBenchUnit.h"

TChangeAddressDlg::TChangeAddressDlg(THostBenchForm* bench) : ui::TForm(nullptr), bench_(bench) {
  Name = "ChangeAddressDlg";
  BorderStyle = ui::TFormBorderStyle::bsSingle;
  SetText("Change IP Address");
  SetBounds(0, 0, 250, 120);
  auto place = [this](ui::TControl* c, const std::string& caption, int l, int t, int w, int h) {
    c->SetParent(this);
    c->SetBounds(l, t, w, h);
    c->SetText(caption);
  };
  IPAddressCaption = new ui::TLabel(this);
  place(IPAddressCaption, "IP Address:", 12, 16, 80, 14);
  IPAddressEdit = new ui::TEdit(this);
  place(IPAddressEdit, "", 100, 12, 136, 21);
  SubnetCaption = new ui::TLabel(this);
  place(SubnetCaption, "Subnet Mask:", 12, 46, 80, 14);
  SubnetEdit = new ui::TEdit(this);
  place(SubnetEdit, "", 100, 42, 136, 21);
  SubnetEdit->MaxLength = 15;
  OKBtn = new ui::TButton(this);
  place(OKBtn, "OK", 64, 80, 75, 25);
  OKBtn->Default = true;
  CancelBtn = new ui::TButton(this);
  place(CancelBtn, "Cancel", 150, 80, 75, 25);
  OKBtn->OnClick = [this](ui::TObject*) { OKBtnClick(); };
  CancelBtn->OnClick = [this](ui::TObject*) { CancelBtnClick(); };
}

bool TChangeAddressDlg::ParseDotted(const std::string& text, uint32_t& address) {
  address = 0;
  int part = 0;
  uint32_t value = 0;
  int digits = 0;
  // Goes one step past the end, where a '.' is supplied, so the last number is stored like the
  // others.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '.';
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<uint32_t>(c - '0');
      if (++digits > 3 || value > 255) return false;
    } else if (c == '.') {
      if (digits == 0 || part > 3) return false;
      address |= value << (8 * part);
      ++part;
      value = 0;
      digits = 0;
    } else {
      return false;
    }
  }
  return part == 4;
}

void TChangeAddressDlg::OKBtnClick() {
  uint32_t address = 0;
  uint32_t mask = 0;
  const bool addressGood = ParseDotted(IPAddressEdit->Text(), address) && address != 0 && address != 0xFFFFFFFFu;
  const bool maskGood = ParseDotted(SubnetEdit->Text(), mask) && mask != 0 && mask != 0xFFFFFFFFu;
  // Both texts are checked before returning, so two mistakes give two messages.
  if (!addressGood && MessageProc) MessageProc("Error: Invalid IP Address");
  if (!maskGood && MessageProc) MessageProc("Error: Invalid Subnet Mask");
  if (!addressGood || !maskGood) return;
  tHestorHost* host = bench_->EngineHost.get();
  // If either value differs both are sent, followed by a status request. Without a host the dialog
  // just closes.
  if (host && (address != host->IPAddress || mask != host->SubnetMask)) {
    const uint8_t a[4] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                          static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
    const uint8_t m[4] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask >> 16),
                          static_cast<uint8_t>(mask >> 24)};
    host->SendData(HostMsg::IPAddress, a, 4);
    host->SendData(HostMsg::SubnetMask, m, 4);
    host->SendHeader(HostMsg::Status);
  }
  bench_->ChangeAddressDlgClosed();
}

void TChangeAddressDlg::CancelBtnClick() { bench_->ChangeAddressDlgClosed(); }
