// The KLANG card panel: the card's device name, serial number, version and
// control ports as the card reports them, its device name and the IP
// settings of its network port (a fixed address or DHCP) edited and
// applied, and the card asked to write its log to a USB drive. It talks to
// the card only through its card slot's messages and fills in from the
// card's answers while it is open.
//
// Command 2025/0 opens and closes it, owned by the Audio I-O panel; the
// Audio I-O panel's "KLANG Control" key runs it. GUI thread only.
#pragma once

#include <cstdint>

#include "ui/kit/TouchForms.h"

class tKCISlot;
class tKXButton32;
class tKXLabel32;

class TKlangControlForm : public TTouchForm {
public:
  TKlangControlForm(ui::TComponent* Owner, int Rack);
  ~TKlangControlForm() override;

  tKXLabel32* DeviceNameLabel = nullptr;
  tKXLabel32* SerialNumberLabel = nullptr;
  tKXLabel32* VersionLabel = nullptr;
  tKXLabel32* FixedIPAddressLabel = nullptr;
  tKXLabel32* FixedSubnetMaskLabel = nullptr;
  tKXLabel32* FixedGatewayLabel = nullptr;
  tKXLabel32* DynamicIPAddressLabel = nullptr;
  tKXLabel32* DynamicSubnetMaskLabel = nullptr;
  tKXLabel32* DynamicGatewayLabel = nullptr;
  tKXButton32* NoDHCPButton = nullptr;
  tKXButton32* UseDHCPButton = nullptr;
  tKXButton32* WriteLogButton = nullptr;
  tKXLabel32* WriteLogMessageLabel = nullptr;
  tKXLabel32* ExternalOutPortLabel = nullptr;
  tKXLabel32* ExternalInPortLabel = nullptr;
  tKXButton32* ConfirmButton = nullptr;
  tKXButton32* CancelButton = nullptr;

  int nRack = 0;
  int nKCISlot = -1;
  // The choice shown: 0 fixed address, 1 DHCP.
  int DHCPUsage = 0;

  void FormCreate() override;
  // Hands the card's answers back to the slot; the form then closes.
  void ClosePanel();
  void GetValues() override;
  // One of the card's answers is shown (96 IP settings, 97 serial number,
  // 98 name, 99 version, 101 control ports).
  void ProcessKCIMessage(int KlangMessageType);
  void DisplayIPAddresses();
  // The apply key is usable with valid fixed settings, or with DHCP, once
  // the card has answered.
  void SetConfirmEnabled();
  // The IP record goes to the card only when it differs from the card's
  // configured one, then the name when it differs; the card is asked
  // again.
  void SetKlangIPAddresses();
  void UpdateWriteLogMessage(int Ack);
  // The slot's answer handler while the panel is open.
  void ReceiveKCIMessage(int aRack, int KlangMessageType, int AckCode);
  void ConfirmButtonChange();
  void WriteLogButtonChange();
  void IPDataChange(tKXLabel32* Label);
  void DHCPButtonChange(tKXButton32* Button);
  // The slot of the card; null when there is none.
  tKCISlot* Slot() const;

private:
  bool closing_ = false;
};

// The open panel; null otherwise.
extern TKlangControlForm* KlangControlForm;

// 2025/0.
void KlangControlPanelCommand(int32_t Rack, bool Local, int32_t Value);
