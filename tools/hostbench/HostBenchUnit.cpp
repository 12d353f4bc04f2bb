/*
 * Operates an engine host board over a serial port from one window. QFTimer services the open
 * EngineHost and refreshes the labels; DeviceTimer compares port lists and closes or reopens the
 * port as devices go and come. EngineHost exists only while the port is open, whereas ComPort
 * keeps the chosen number across a close so that ReopenComPort can find it again. Buttons send
 * through EngineHost, and its callbacks report finished upgrades to the log. FormClose saves the
 * port and has to run before the form is deleted, because the destructor does not save it.
 */
#include "tools/hostbench/HostBenchUnit.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "core/lib/ComPorts.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "links/devices/DeviceIDs.h"
#include "links/devices/HestorHost.h"
#include "platform/ini/IniFile.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"
#include "tools/hostbench/ChangeAddress.h"

namespace {
constexpr int kBenchWidth = 514;
constexpr int kBenchMinHeight = 332;
// Counted in 10 ms ticks of QFTimer, so the labels are refreshed about once a second.
constexpr int kRefreshTicks = 101;
// Restart: polls of the port list, one second apart.
constexpr int kRestartPolls = 16;
// A change first seen on poll 15 or 16 still counts as not detected.
constexpr int kRestartPollsAccepted = 14;
// The longest wait for the restart command to leave before the port is closed under it.
constexpr uint32_t kSendBeforeCloseMs = 500;

// The form is both owner and parent of the control, so the pointers kept in the form's members are
// not deleted by hand.
template <class T>
T* Make(THostBenchForm* form, const std::string& caption, int left, int top, int width, int height) {
  T* c = new T(form);
  c->SetParent(form);
  c->SetBounds(left, top, width, height);
  c->SetText(caption);
  return c;
}

// A width of 0 fits the label to its caption plus 8 pixels. Labels that start empty and are filled
// later must therefore pass a width.
ui::TLabel* MakeLabel(THostBenchForm* form, const std::string& caption, int left, int top, int width = 0) {
  auto* l = Make<ui::TLabel>(form, caption, left, top, width > 0 ? width : 8 + gfx::TextWidth(form->Font, caption), 14);
  return l;
}

int HexDigit(char c) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return 0;  // not hexadecimal: counts as 0
}
}  // namespace

// The order matters: controls first, then their handlers, then the start-up work. That work finds
// the console and its ini file before reading the port, loads Serial.ini before listing ports, and
// starts the timers last, when all they use exists.
THostBenchForm::THostBenchForm() : ui::TForm(nullptr) {
  Name = "HostBenchForm";
  BorderStyle = ui::TFormBorderStyle::bsSingle;
  SetBounds(0, 0, kBenchWidth, kBenchMinHeight + 60);

  // The gray copy is made first and sits 2 pixels right and down, so that the navy title lies over
  // it as over a shadow.
  TitleShadowLabel = MakeLabel(this, "Velmont Host ", 10, 6, 200);
  TitleShadowLabel->Font.Size = 16;
  TitleShadowLabel->Font.Style = gfx::fsBold;
  TitleShadowLabel->Font.Color = gfx::clGray;
  TitleShadowLabel->SetHeight(28);
  TitleLabel = MakeLabel(this, "Velmont Host ", 8, 4, 200);
  TitleLabel->Font.Size = 16;
  TitleLabel->Font.Style = gfx::fsBold;
  TitleLabel->Font.Color = gfx::clNavy;
  TitleLabel->SetHeight(28);
  ComPortLabel = MakeLabel(this, "COM Port:", 300, 12);
  ComPortComboBox = Make<ui::TComboBox>(this, "", 360, 8, 146, 21);

  IDCaption = MakeLabel(this, "ID:", 8, 46);
  IDLabel = MakeLabel(this, "", 28, 46, 40);
  VersionCaption = MakeLabel(this, "version:", 72, 46);
  VersionLabel = MakeLabel(this, "", 120, 46, 40);
  ResetHostButton = Make<ui::TButton>(this, "Restart Host", 170, 40, 100, 25);
  ResetEngineButton = Make<ui::TButton>(this, "Reset Engine", 276, 40, 100, 25);
  TemperatureCaption = MakeLabel(this, "Temperature:", 384, 46);
  TemperatureLabel = MakeLabel(this, "", 470, 46, 36);

  UpgradeEngineLabel = MakeLabel(this, "Upgrade Engine:", 8, 78);
  UpgradeFPGA1Button = Make<ui::TButton>(this, "FPGA 1", 100, 72, 60, 25);
  UpgradeFPGA2Button = Make<ui::TButton>(this, "FPGA 2", 164, 72, 60, 25);
  UpgradeFPGA3Button = Make<ui::TButton>(this, "FPGA 3", 228, 72, 60, 25);
  UpgradeFPGAAllButton = Make<ui::TButton>(this, "ALL", 292, 72, 44, 25);
  // Tag carries the FPGA number to UpgradeFPGAButtonClick, and 0 stands for all three.
  UpgradeFPGA1Button->Tag = 1;
  UpgradeFPGA2Button->Tag = 2;
  UpgradeFPGA3Button->Tag = 3;
  UpgradeFPGAAllButton->Tag = 0;
  UpgradeXMOSButton = Make<ui::TButton>(this, "Upgrade XMOS", 384, 72, 122, 25);

  UDPCheckBox = Make<ui::TCheckBox>(this, "UDP", 8, 108, 50, 17);
  TCPCheckBox = Make<ui::TCheckBox>(this, "TCP", 60, 108, 50, 17);
  IPAddressCaption = MakeLabel(this, "IP Address:", 116, 110);
  IPAddressLabel = MakeLabel(this, "", 180, 110, 100);
  SubnetCaption = MakeLabel(this, "Subnet Mask:", 282, 110);
  SubnetLabel = MakeLabel(this, "", 356, 110, 96);
  ChangeAddressButton = Make<ui::TButton>(this, "Change", 452, 104, 54, 25);

  SetDateTimeButton = Make<ui::TButton>(this, "Set Date & Time", 8, 136, 110, 25);
  EchoButton = Make<ui::TButton>(this, "Send Echo:", 128, 136, 80, 25);
  EchoTextEdit = Make<ui::TEdit>(this, "", 214, 138, 292, 21);
  EchoTextEdit->SetText("Echo Text");

  SendHexButton = Make<ui::TButton>(this, "Send Hex:", 8, 166, 80, 25);
  HexPrefixLabel = MakeLabel(this, "0x", 94, 172);
  SendMessageEdit = Make<ui::TEdit>(this, "", 112, 168, 240, 21);
  SendMessageEdit->MaxLength = 255;
  HexNoteLabel = MakeLabel(this, "omit length & checksum", 360, 172);

  LogCheckBox = Make<ui::TCheckBox>(this, "Log", 8, 200, 50, 17);
  ClearLogButton = Make<ui::TButton>(this, "Clear", 60, 196, 60, 25);
  AYTCheckBox = Make<ui::TCheckBox>(this, "AYT", 130, 200, 50, 17);
  RepeatEchoCheckBox = Make<ui::TCheckBox>(this, "Repeat", 186, 200, 70, 17);
  MessageMemo = Make<ui::TMemo>(this, "", 8, 228, kBenchWidth - 16, 0);
  // The log was made with height 0; setting the form's height again, now that the log exists,
  // gives it its room.
  SetHeight(kBenchMinHeight + 60);

  UDPCheckBox->SetChecked(true);
  AYTCheckBox->SetChecked(true);
  // The buttons that need a board stay disabled until OpenComPort enables them.
  SetButtonsEnabled(false);

  // ---- Events ----
  ComPortComboBox->OnDropDown = [this](ui::TObject*) { FillComPortsList(); };
  ComPortComboBox->OnChange = [this](ui::TObject*) { ComPortComboBoxChange(); };
  ResetHostButton->OnClick = [this](ui::TObject*) { ResetHostButtonClick(); };
  ResetEngineButton->OnClick = [this](ui::TObject*) {
    if (EngineHost) EngineHost->SendHeader(HostMsg::ResetEngine);
  };
  for (ui::TButton* b : {UpgradeFPGA1Button, UpgradeFPGA2Button, UpgradeFPGA3Button, UpgradeFPGAAllButton})
    b->OnClick = [this, b](ui::TObject*) { UpgradeFPGAButtonClick(b); };
  UpgradeXMOSButton->OnClick = [this](ui::TObject*) {
    if (!EngineHost) return;
    EngineHost->SendHeader(HostMsg::UpdateXMOS);
    Log("Please wait - upgrading XMOS");
  };
  UDPCheckBox->OnClick = [this](ui::TObject*) { ProtocolBoxClick(UDPCheckBox, TCPCheckBox, false); };
  TCPCheckBox->OnClick = [this](ui::TObject*) { ProtocolBoxClick(TCPCheckBox, UDPCheckBox, true); };
  ChangeAddressButton->OnClick = [this](ui::TObject*) { ChangeAddressButtonClick(); };
  SetDateTimeButton->OnClick = [this](ui::TObject*) {
    if (EngineHost) EngineHost->SetDateTime();
  };
  EchoButton->OnClick = [this](ui::TObject*) {
    if (!EngineHost) return;
    const std::string& t = EchoTextEdit->Text();
    EngineHost->SendData(HostMsg::Echo, t.data(), static_cast<int>(t.size()));
  };
  SendHexButton->OnClick = [this](ui::TObject*) { SendHexButtonClick(); };
  LogCheckBox->OnClick = [this](ui::TObject*) {
    if (EngineHost) EngineHost->Logging = LogCheckBox->Checked();
  };
  AYTCheckBox->OnClick = [this](ui::TObject*) {
    if (EngineHost) EngineHost->AYTActive = AYTCheckBox->Checked();
  };
  ClearLogButton->OnClick = [this](ui::TObject*) { MessageMemo->Clear(); };

  // ---- FormCreate ----
  SetTop(0);
  // The lambda holds this form, so the destructor has to clear MessageProc.
  MessageProc = [this](const std::string& text) { Log(text); };
  // The program's folder is the current folder; the console found there
  // names the ini file that keeps the port.
  const std::string folder = sys::ProgramFolder();
  std::error_code ec;
  // The error code form does not throw: if the folder cannot be entered, the bench carries on
  // where it is.
  std::filesystem::current_path(folder, ec);
  const uint8_t consoleType = FindConsoleTypeInFolder(folder);
  SetConsoleType(consoleType, folder);
  // When no console is found iniFile_ stays empty, and the port is then neither read nor saved.
  if (consoleType != 0) iniFile_ = ConsoleIniFile;
  uint16_t build = 0;
  SetText("HostBench v " + GetFileVersionStr("", build));
  // Serial ports named in Serial.ini beside the program (pseudo-terminals
  // off the hardware) join the port list.
  serial::LoadComDevices(sys::IncludeTrailingPathDelimiter(folder) + "Serial.ini");
  // A missing entry gives -1, which stands for no port throughout this class.
  if (!iniFile_.empty()) ComPort = ini::TIniFile(iniFile_).ReadInteger(ConsoleName, "EngineComPort", -1);
  FillComPortsList();
  // The ports present at the start count as known; otherwise the first poll would report each of
  // them as an arrival.
  for (const serial::TPortListEntry& e : serial::ListPorts()) knownDevices_.push_back(e.Data);
  if (ComPort >= 0) ReopenComPort();

  QFTimer.SetInterval(10);
  QFTimer.SetOnTimer([this] { QFTimerEvent(); });
  QFTimer.SetEnabled(true);
  DeviceTimer.SetInterval(1000);
  DeviceTimer.SetOnTimer([this] { PollDevices(); });
  DeviceTimer.SetEnabled(true);
}

THostBenchForm::~THostBenchForm() {
  // The timers stop first, so that no tick can reach the host or a dialog while they are being
  // freed.
  QFTimer.SetEnabled(false);
  DeviceTimer.SetEnabled(false);
  dialog_.reset();
  EngineHost.reset();
  MessageProc = nullptr;
}

void THostBenchForm::SetBounds(int left, int top, int /*width*/, int height) {
  // Fixed width; the log takes what the height gives.
  ui::TForm::SetBounds(left, top, kBenchWidth, std::max(height, kBenchMinHeight));
  // The log does not exist yet when the constructor first sets the bounds. Later it gets what lies
  // below 228 less a margin of 8: a height of 392 leaves 156.
  if (MessageMemo) MessageMemo->SetBounds(8, 228, kBenchWidth - 16, Height() - 228 - 8);
}

void THostBenchForm::WndProc(sys::TMessage& msg) {
  // The program's close request handler posts this message, so the closing itself runs in the
  // window's message loop.
  if (msg.Msg == UM_CLOSE_BENCH) {
    Close();
    return;
  }
  ui::TForm::WndProc(msg);
}

void THostBenchForm::Log(const std::string& text) { MessageMemo->Add(text); }

void THostBenchForm::FormClose() {
  if (!EngineHost) return;
  if (EngineHost->DeviceID != 0 && ComPort >= 0 && !iniFile_.empty())
    ini::TIniFile(iniFile_).WriteInteger(ConsoleName, "EngineComPort", ComPort);
  CloseComPort();
}

void THostBenchForm::SetButtonsEnabled(bool enabled) {
  for (ui::TButton* b : {ResetHostButton, ResetEngineButton, UpgradeFPGA1Button, UpgradeFPGA2Button,
                         UpgradeFPGA3Button, UpgradeFPGAAllButton, UpgradeXMOSButton, ChangeAddressButton,
                         SetDateTimeButton, EchoButton, SendHexButton})
    b->SetEnabled(enabled);
}

int32_t THostBenchForm::EntryPortNumber(const std::string& entry) {
  const std::string number = entry.substr(0, entry.find(' '));
  if (number.empty() || number.size() > 9 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoi(number);
}

void THostBenchForm::FillComPortsList() {
  std::vector<std::string> list;
  EnumerateComPorts(list);
  ComPortComboBox->Items = {"<none>"};
  int selected = 0;
  for (const std::string& e : list) {
    ComPortComboBox->Items.push_back(e);
    if (ComPort >= 0 && EntryPortNumber(e) == ComPort) selected = int(ComPortComboBox->Items.size()) - 1;
  }
  ComPortComboBox->SetItemIndex(selected);
}

// Lists the ports afresh on each call, so repeated calls can follow a board that leaves and
// returns.
bool THostBenchForm::Listed(int32_t port) {
  std::vector<std::string> list;
  EnumerateComPorts(list);
  return std::any_of(list.begin(), list.end(), [port](const std::string& e) { return EntryPortNumber(e) == port; });
}

void THostBenchForm::ComPortComboBoxChange() {
  CloseComPort();
  const std::string text = ComPortComboBox->Text();
  if (text == "<none>") {
    // With -1 a later device arrival does not open a port by itself.
    ComPort = -1;
    return;
  }
  const int32_t n = EntryPortNumber(text);
  if (n < 0) {
    Log("Invalid COM port");
    return;
  }
  OpenComPort(n);
}

// Expects no open host, and both callers see to that. The new host is built before the assignment
// would free an old one, so two would exist for a moment.
void THostBenchForm::OpenComPort(int32_t port) {
  ComPort = port;
  EngineHost = std::make_unique<tHestorHost>(static_cast<uint32_t>(port), "Velmont", true, false);
  // A new host knows nothing of the check boxes, so their states are handed over at every opening.
  EngineHost->Logging = LogCheckBox->Checked();
  EngineHost->AYTActive = AYTCheckBox->Checked();
  EngineHost->fOnEngineFPGAUpdateComplete = [this](uint8_t c) { EngineFPGAUpdateComplete(c); };
  EngineHost->fOnXMOSUpdateComplete = [this](uint8_t c) { XMOSUpdateComplete(c); };
  SetButtonsEnabled(true);
}

// ComPort is left alone, so that a board which was unplugged or restarted can be reopened on the
// same number.
void THostBenchForm::CloseComPort() {
  EngineHost.reset();
  SetButtonsEnabled(false);
}

void THostBenchForm::ReopenComPort() {
  // Does nothing without a chosen port, with a host already open or while the port is not listed,
  // so it may be called on any arrival.
  if (ComPort < 0 || EngineHost || !Listed(ComPort)) return;
  OpenComPort(ComPort);
  FillComPortsList();
}

void THostBenchForm::QFTimerEvent() {
  // By now the button handler that closed the dialog has returned, so the dialog can be freed.
  closedDialog_.reset();
  if (EngineHost) {
    EngineHost->ServiceReceive();
    // The receive may have run a handler that closed the port.
    if (EngineHost) EngineHost->ServiceAYT();
    // Tested again because servicing may have closed the port. While the box is checked, the echo
    // text goes out on every tick.
    if (EngineHost && RepeatEchoCheckBox->Checked()) {
      const std::string& t = EchoTextEdit->Text();
      EngineHost->SendData(HostMsg::Echo, t.data(), static_cast<int>(t.size()));
    }
  }
  // Counted without a host too, so the labels are blanked after the port closes.
  if (++RefreshCount >= kRefreshTicks) {
    RefreshCount = 0;
    RefreshDisplay();
  }
}

std::string THostBenchForm::DottedText(uint32_t a) {
  if (a == 0 || a == 0xFFFFFFFFu) return "";
  return std::to_string(a & 0xFF) + "." + std::to_string(a >> 8 & 0xFF) + "." + std::to_string(a >> 16 & 0xFF) +
         "." + std::to_string(a >> 24 & 0xFF);
}

void THostBenchForm::RefreshDisplay() {
  // Until the board has given a device ID, the host's other values are not shown.
  if (!EngineHost || EngineHost->DeviceID == 0) {
    for (ui::TLabel* l : {IDLabel, VersionLabel, TemperatureLabel, IPAddressLabel, SubnetLabel}) l->SetText("");
    return;
  }
  IDLabel->SetText(std::to_string(EngineHost->DeviceID));
  VersionLabel->SetText(std::to_string(EngineHost->FirmwareVersion));
  TemperatureLabel->SetText(std::to_string(EngineHost->Temperature));
  IPAddressLabel->SetText(DottedText(EngineHost->IPAddress));
  SubnetLabel->SetText(DottedText(EngineHost->SubnetMask));
  if (UDPCheckBox->Checked() && EngineHost->UDPorTCP)
    UDPCheckBox->SetChecked(false);
  else if (TCPCheckBox->Checked() && !EngineHost->UDPorTCP)
    TCPCheckBox->SetChecked(false);
}

void THostBenchForm::ProtocolBoxClick(ui::TCheckBox* box, ui::TCheckBox* other, bool useTCP) {
  // The two boxes always show opposite states; the one that becomes
  // checked sends its choice.
  other->SetChecked(!box->Checked());
  if (box->Checked() && EngineHost) EngineHost->SetUDPorTCP(useTCP);
}

void THostBenchForm::ResetHostButtonClick() {
  if (!EngineHost) return;
  EngineHost->SendHeader(HostMsg::Restart);
  // Closing the port straight away could drop the command before it has been sent.
  EngineHost->WaitSent(kSendBeforeCloseMs);
  CloseComPort();
  RefreshDisplay();
  // Paints the emptied labels now, because the polling below keeps this handler busy.
  Update();
  Log("Please wait while the host is restarted");
  // The board drops off the bus and comes back; the window waits for both.
  auto waitFor = [this](bool listed) {
    // Waits until the port's presence equals the wanted state. The sleep comes first, so even a
    // state that already holds takes one poll.
    int polls = 0;
    do {
      sys::Sleep(RestartPollMs);
      FillComPortsList();
      ++polls;
    } while (Listed(ComPort) != listed && polls < kRestartPolls);
    return Listed(ComPort) == listed && polls <= kRestartPollsAccepted;
  };
  // The port has to be seen to go before its return is awaited: just after the command it may
  // still be listed, and waiting for it at once would report a restart that has not happened.
  if (!waitFor(false)) {
    Log("Host restart not detected");
    return;
  }
  if (!waitFor(true)) {
    Log("Host restart not detected");
    return;
  }
  ReopenComPort();
  Log("Host restarted OK");
}

// Two characters make one byte: "1A2B" gives 1A 2B, and an odd last character is dropped, so "123"
// gives 12. A character that is not hexadecimal still takes its place as 0, so a space between
// pairs shifts all that follows.
std::string THostBenchForm::HexPayload(const std::string& text) {
  const std::string t = text.substr(0, 255);
  std::string payload;
  for (size_t i = 0; i + 1 < t.size(); i += 2)
    payload += static_cast<char>(HexDigit(t[i]) * 16 + HexDigit(t[i + 1]));
  return payload;
}

void THostBenchForm::SendHexButtonClick() {
  const std::string payload = HexPayload(SendMessageEdit->Text());
  if (payload.empty() || !EngineHost) return;
  EngineHost->SendMessage(payload);
}

void THostBenchForm::ChangeAddressButtonClick() {
  // A second click on the button closes the open dialog instead of making another.
  if (dialog_) {
    ChangeAddressDlgClosed();
    return;
  }
  dialog_ = std::make_unique<TChangeAddressDlg>(this);
  ChangeAddressDlg = dialog_.get();
  // Without a host both values are 0, which DottedText turns into empty fields.
  const uint32_t address = EngineHost ? EngineHost->IPAddress : 0;
  const uint32_t mask = EngineHost ? EngineHost->SubnetMask : 0;
  dialog_->IPAddressEdit->SetText(DottedText(address));
  dialog_->SubnetEdit->SetText(DottedText(mask));
  // Centred on this window.
  dialog_->SetBounds(Left() + (Width() - dialog_->Width()) / 2, Top() + (Height() - dialog_->Height()) / 2,
                     dialog_->Width(), dialog_->Height());
  dialog_->Show();
}

void THostBenchForm::ChangeAddressDlgClosed() {
  // A repeated call finds dialog_ empty and does nothing, so a dialog waiting to be freed is not
  // replaced by null.
  if (!dialog_) return;
  dialog_->Hide();
  ChangeAddressDlg = nullptr;
  // The dialog may be inside its own handler: it is freed at the next tick.
  closedDialog_ = std::move(dialog_);
}

void THostBenchForm::UpgradeFPGAButtonClick(ui::TButton* button) {
  if (button->Tag == 0) {
    // Only the first upgrade is started here. EngineFPGAUpdateComplete starts the second and
    // third, each after the one before it has succeeded.
    UpdatingAllFPGAs = true;
    Log("Upgrading all Engine FPGAs");
    StartFPGAUpgrade(1);
  } else {
    UpdatingAllFPGAs = false;
    StartFPGAUpgrade(static_cast<int32_t>(button->Tag));
  }
}

void THostBenchForm::StartFPGAUpgrade(int32_t n) {
  // Remembered because the board's answer is checked against this number.
  UpdatingFPGA = n;
  if (!EngineHost) return;
  const uint8_t b = static_cast<uint8_t>(n);
  EngineHost->SendData(HostMsg::UpdateEngineFPGA, &b, 1);
  Log("Please wait - upgrading engine FPGA " + std::to_string(n));
}

void THostBenchForm::EngineFPGAUpdateComplete(uint8_t c) {
  // Copied because StartFPGAUpgrade, called further down, changes UpdatingFPGA.
  const int32_t n = UpdatingFPGA;
  const std::string head = "Engine FPGA " + std::to_string(n) + " upgrade ";
  // The board answers success with the number of the FPGA itself. While 2 is being upgraded only 2
  // means success; 1, 3 or 0 is reported as an error code.
  if (c >= 1 && c <= 3 && c == n) {
    Log(head + "completed OK.");
    if (UpdatingAllFPGAs) {
      if (n == 3) {
        Log("All Engine FPGAs upgraded");
        UpdatingAllFPGAs = false;
      } else {
        StartFPGAUpgrade(n + 1);
      }
    }
  } else {
    Log(head + "reports error = " + std::to_string(c));
    // After FPGA 3 nothing is left to stop, so only the error is logged.
    if (UpdatingAllFPGAs && n < 3) Log("FPGA upgrade stopped");
    UpdatingAllFPGAs = false;
  }
}

void THostBenchForm::XMOSUpdateComplete(uint8_t c) {
  // Here 1 is the only code for success, unlike the FPGA answer, which repeats a number.
  if (c == 1)
    Log("XMOS upgrade completed OK.");
  else
    Log("XMOS upgrade reports error = " + std::to_string(c));
}

void THostBenchForm::DeviceArrival(const std::string& name) {
  Log("DeviceArrival " + name);
  // The list is refilled even if no port gets opened, so that the new port can be chosen by hand.
  FillComPortsList();
  ReopenComPort();
}

void THostBenchForm::DeviceRemoval(const std::string& name) {
  Log("DeviceRemoval " + name);
  // The number is read from the two characters after "COM", as the
  // system's device name gives it.
  std::string prefix = name.substr(0, 3);
  for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.size() > 3 && prefix == "COM") {
    // "COM12" gives 12 and "com3" gives 3. A name without digits there gives -1 and closes
    // nothing.
    const int32_t n = EntryPortNumber(name.substr(3, 2));
    if (n >= 0 && n == ComPort && EngineHost) CloseComPort();
  }
  FillComPortsList();
}

void THostBenchForm::PollDevices() {
  std::vector<std::string> now;
  for (const serial::TPortListEntry& e : serial::ListPorts()) now.push_back(e.Data);
  // The old list is copied and knownDevices_ replaced before any handler runs, so a change is
  // reported once.
  const std::vector<std::string> before = knownDevices_;
  knownDevices_ = now;
  // Removals go first: a board that comes back under another name has its old port closed before
  // the new one is looked at.
  for (const std::string& n : before)
    if (std::find(now.begin(), now.end(), n) == now.end()) DeviceRemoval(n);
  for (const std::string& n : now)
    if (std::find(before.begin(), before.end(), n) == before.end()) DeviceArrival(n);
}
