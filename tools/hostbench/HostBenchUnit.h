// The engine host bench: one window that talks to the engine host board's
// controller over its USB serial port. It shows what the board reports and
// sends it the service engineer's commands: restart, engine reset, echo,
// raw messages, date and time, address and mask, UDP or TCP, and the
// engine FPGA and XMOS upgrades that the board runs from its own files.
//
// Everything runs on the GUI thread from the 10 ms service timer, the
// buttons and the once-a-second look at the serial port list, which stands
// in for the system's device arrival and removal messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class tHestorHost;
class TChangeAddressDlg;

// Posted to the window to close it (a stop signal of the process).
constexpr sys::UINT UM_CLOSE_BENCH = 0x0400 + 1;

class THostBenchForm : public ui::TForm {
public:
  THostBenchForm();
  ~THostBenchForm() override;

  // ---- Controls ----
  ui::TLabel* TitleShadowLabel = nullptr;
  ui::TLabel* TitleLabel = nullptr;
  ui::TLabel* ComPortLabel = nullptr;
  ui::TComboBox* ComPortComboBox = nullptr;
  ui::TLabel* IDCaption = nullptr;
  ui::TLabel* IDLabel = nullptr;
  ui::TLabel* VersionCaption = nullptr;
  ui::TLabel* VersionLabel = nullptr;
  ui::TButton* ResetHostButton = nullptr;
  ui::TButton* ResetEngineButton = nullptr;
  ui::TLabel* UpgradeEngineLabel = nullptr;
  ui::TButton* UpgradeFPGA1Button = nullptr;
  ui::TButton* UpgradeFPGA2Button = nullptr;
  ui::TButton* UpgradeFPGA3Button = nullptr;
  ui::TButton* UpgradeFPGAAllButton = nullptr;
  ui::TLabel* TemperatureCaption = nullptr;
  ui::TLabel* TemperatureLabel = nullptr;
  ui::TButton* UpgradeXMOSButton = nullptr;
  ui::TCheckBox* UDPCheckBox = nullptr;
  ui::TCheckBox* TCPCheckBox = nullptr;
  ui::TLabel* IPAddressCaption = nullptr;
  ui::TLabel* IPAddressLabel = nullptr;
  ui::TLabel* SubnetCaption = nullptr;
  ui::TLabel* SubnetLabel = nullptr;
  ui::TButton* ChangeAddressButton = nullptr;
  ui::TButton* SetDateTimeButton = nullptr;
  ui::TButton* EchoButton = nullptr;
  ui::TEdit* EchoTextEdit = nullptr;
  ui::TButton* SendHexButton = nullptr;
  ui::TLabel* HexPrefixLabel = nullptr;
  ui::TEdit* SendMessageEdit = nullptr;
  ui::TLabel* HexNoteLabel = nullptr;
  ui::TCheckBox* LogCheckBox = nullptr;
  ui::TButton* ClearLogButton = nullptr;
  ui::TCheckBox* AYTCheckBox = nullptr;
  ui::TCheckBox* RepeatEchoCheckBox = nullptr;
  ui::TMemo* MessageMemo = nullptr;
  sys::TTimer QFTimer;
  sys::TTimer DeviceTimer;

  // ---- State ----
  std::unique_ptr<tHestorHost> EngineHost;
  int32_t ComPort = -1;
  int32_t RefreshCount = 0;
  int32_t UpdatingFPGA = 0;
  bool UpdatingAllFPGAs = false;
  TChangeAddressDlg* ChangeAddressDlg = nullptr;
  // The restart's look at the port list, once a second on the bench.
  uint32_t RestartPollMs = 1000;

  void SetBounds(int left, int top, int width, int height) override;
  void WndProc(sys::TMessage& msg) override;
  void FormClose();
  void FillComPortsList();
  void ComPortComboBoxChange();
  void OpenComPort(int32_t port);
  void CloseComPort();
  void ReopenComPort();
  void QFTimerEvent();
  void RefreshDisplay();
  void ResetHostButtonClick();
  void SendHexButtonClick();
  void ChangeAddressButtonClick();
  void StartFPGAUpgrade(int32_t n);
  void UpgradeFPGAButtonClick(ui::TButton* button);
  void EngineFPGAUpdateComplete(uint8_t c);
  void XMOSUpdateComplete(uint8_t c);
  // The device messages (name: "COM" and the number).
  void DeviceArrival(const std::string& name);
  void DeviceRemoval(const std::string& name);
  // Compares the serial port list with the last look and raises the
  // device messages for what came and went.
  void PollDevices();
  // The dialog closed (OK or Cancel); it is freed by the form.
  void ChangeAddressDlgClosed();
  void Log(const std::string& text);

  // The number an entry of the port list stands for: the text before its
  // first blank; -1 when that is no number.
  static int32_t EntryPortNumber(const std::string& entry);
  // "a.b.c.d" of an address kept with its first byte lowest; empty for 0
  // and 255.255.255.255.
  static std::string DottedText(uint32_t address);
  // The payload of a "Send Hex" text: one byte per pair of characters.
  static std::string HexPayload(const std::string& text);

private:
  bool Listed(int32_t port);
  void SetButtonsEnabled(bool enabled);
  void ProtocolBoxClick(ui::TCheckBox* box, ui::TCheckBox* other, bool useTCP);
  std::vector<std::string> knownDevices_;
  std::string iniFile_;  // the console's ini file, empty when none was found
  std::unique_ptr<TChangeAddressDlg> dialog_;
  std::unique_ptr<TChangeAddressDlg> closedDialog_;
};
