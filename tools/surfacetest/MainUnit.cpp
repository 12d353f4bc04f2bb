/*
 * Builds the main window of the surface tester, docks a panel for each special kind of board under
 * its tabs, and shares out what the boards send. The index of the selected tab is the port number
 * that requests go to. A 10 ms timer empties the link's receive queue into Process_Message, which
 * picks the window's own read-outs or a docked panel by message code and port. Selecting a tab
 * clears the read-outs and asks the board to identify itself; the first answer fills them and
 * triggers the further requests for that kind of board. A 1 s timer notices ports that have gone
 * silent.
 */
#include "tools/surfacetest/MainUnit.h"

#include <algorithm>

#include "core/lib/BoardLibraries.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/Overload.h"
#include "core/lib/Utils.h"
#include "tools/surfacetest/BoardPanels.h"
#include "tools/surfacetest/TCTestUnit.h"
#include "tools/surfacetest/LocalIOUnit.h"
#include "tools/surfacetest/ConfigPorts.h"
#include "ui/kit/Indicators32.h"

// While this is set, Process_Message logs what it receives, known codes included; while it is
// clear, only unknown codes reach the log from there.
bool SurfaceLogAll = false;
TZ6TestForm* Z6TestForm = nullptr;

namespace {
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
constexpr int kTabHeight = 24;
constexpr int kLogTop = 560;
constexpr gfx::TColor kSelectedTabColour = 0xD7A6B3;  // RGB (179, 166, 215)
constexpr uint8_t kEchoCode = 0x07;
// With the code byte in front, 254 characters make a payload of 255 bytes, the most
// CommsTimerTimer asks for and the largest length that fits the one-byte prefix it adds.
constexpr size_t kMaxEchoText = 254;

bool IsMacroType(uint16_t t) { return t == 132 || t == 133; }
bool IsLocalIOType(uint16_t t) { return t == 145 || t == 147 || t == 149; }
bool IsSwitcherType(uint16_t t) { return t == 161; }

// Messages are handled here with their length in byte 0 and their code in byte 1. Anything shorter
// than two bytes gives code 0.
uint8_t CodeOf(const std::string& m) { return m.size() > 1 ? static_cast<uint8_t>(m[1]) : 0; }

tKXButton32* MakeButton(ui::TForm* form, const std::string& caption, int left, int top, int width, bool latching) {
  auto* b = new tKXButton32(form);
  b->SetBounds(left, top, width, 36);
  b->SetLatching(latching);
  b->SetCurveMax(1);
  b->SetCaption(caption);
  b->SetParent(form);
  return b;
}

// Makes two labels but returns only the one for the value, 92 pixels right of the title. It starts
// empty, and for the hardware ID that matters: an empty caption means that no answer has been
// shown yet.
tKXLabel32* MakeReadout(ui::TForm* form, const std::string& caption, int left, int top, int width) {
  auto* title = new tKXLabel32(form);
  title->SetBounds(left, top, 90, 20);
  title->SetCaption(caption);
  title->SetParent(form);
  auto* l = new tKXLabel32(form);
  l->SetBounds(left + 92, top, width, 20);
  l->SetBorderSize(1);
  l->SetCaption("");
  l->SetParent(form);
  return l;
}
}  // namespace

// A type that is in none of the lists, 0 included, counts as General and uses the window's own
// read-outs.
tBoardKind BoardKindOf(uint16_t t) {
  if (IsMacroType(t)) return tBoardKind::Macro;
  if (IsLocalIOType(t)) return tBoardKind::LocalIO;
  if (IsSwitcherType(t)) return tBoardKind::Switcher;
  return tBoardKind::General;
}

// The order matters: the tab control comes first because SelectedPort reads it, the message memo
// and MessageProc come before the first possible warning, and the timers start last because their
// handlers use the tabs and all the panels.
TZ6TestForm::TZ6TestForm() : ui::TForm(nullptr) {
  Name = "Z6TestForm";
  Z6TestForm = this;
  BorderStyle = ui::TFormBorderStyle::bsSingle;
  SetBounds(0, 0, kWindowWidth, kWindowHeight);

  TabControl = new ui::TTabControl(this);
  TabControl->SetParent(this);
  TabControl->SetBounds(0, 0, kWindowWidth, kTabHeight);
  TabControl->TabHeight = kTabHeight;
  // White captions (ports not yet named, or disabled) stay readable.
  TabControl->SetColor(gfx::clGray);
  TabControl->OnChange = [this](ui::TObject*) { TabControlChange(); };
  TabControl->OnDrawTab = [this](ui::TObject*, int i, const gfx::TRect& r, bool active) {
    TabControlDrawTab(i, r, active);
  };

  // The general board's read-outs, under the docked panels' area.
  HardwareIDLabel = MakeReadout(this, "Hardware ID", 8, 40, 60);
  CodeVersionLabel = MakeReadout(this, "Code Version", 200, 40, 60);
  TemperatureLabel = MakeReadout(this, "Temperature", 392, 40, 60);
  TemperatureMeter = new tKXLabel32(this);
  TemperatureMeter->SetBounds(548, 40, 100, 20);
  TemperatureMeter->SetBorderSize(1);
  TemperatureMeter->SetParent(this);
  InButton = MakeButton(this, "", 8, 72, 80, true);
  InRotary = MakeReadout(this, "Rotary", 100, 80, 40);
  InRotaryIDLabel = MakeReadout(this, "Rotary ID", 250, 80, 40);
  InRotaryValueLabel = MakeReadout(this, "Rotary Value", 400, 80, 40);

  ResetAllButton = MakeButton(this, "RESET ALL", 8, 512, 90, false);
  ConfigurePortsButton = MakeButton(this, "Configure_Ports", 104, 512, 90, true);
  DisplayAllButton = MakeButton(this, "Display_all I/O", 200, 512, 90, true);
  EchoEdit = new ui::TEdit(this);
  EchoEdit->SetParent(this);
  EchoEdit->SetBounds(310, 520, 200, 21);
  EchoEdit->SetText("Test");
  SingleEchoButton = MakeButton(this, "Single Echo", 520, 512, 90, true);
  RepeatEchoButton = MakeButton(this, "Repeat Echo", 616, 512, 90, true);
  AllPortsButton = MakeButton(this, "All Ports", 712, 512, 90, true);
  UpdateCodeButton = MakeButton(this, "Update Code", 920, 512, 90, true);
  UpdateCodeButton->OnChange = [this](ui::TObject*) { UpdateCodeButtonChange(UpdateCodeButton, "MV5WorkSurface.hex"); };

  CreateFaderTests();
  CreateBoardTests();
  CreateLCDTests();

  Messages = new ui::TMemo(this);
  Messages->SetParent(this);
  Messages->SetBounds(0, kLogTop, kWindowWidth, kWindowHeight - kLogTop);

  ResetAllButton->OnChange = [this](ui::TObject*) {
    ResetAllButton->SetValue(0);
    RestartSurface();
  };
  ConfigurePortsButton->OnChange = [this](ui::TObject*) { ConfigurePortsButtonChange(); };
  DisplayAllButton->OnChange = [this](ui::TObject*) {
    SurfaceLogAll = DisplayAllButton->Value() != 0;
    // The link writes its "out:" and "in:" lines while serial logging is on.
    Logging.Serial = SurfaceLogAll;
  };
  for (tKXButton32* b : {SingleEchoButton, RepeatEchoButton, AllPortsButton})
    b->OnChange = [this, b](ui::TObject*) { EchoButtonChange(b); };

  // ---- FormCreate ----
  MessageProc = [this](const std::string& text) { Messages->Add("*** WARNING: " + text); };
  uint16_t build = 0;
  SetText("Tarsine5_Test  " + GetFileVersionStr("", build));
  // PanelOf picks a panel by these types: 149 gives the local I/O panel, 161 the switcher and 133
  // the macro panel, so tabs 3, 4 and 5 have theirs from the start.
  SurfaceDeviceType[3] = 149;
  SurfaceDeviceType[4] = 161;
  SurfaceDeviceType[5] = 133;
  SetTabs();
  // The board library that can reset the surface: EAPI, else Congatec,
  // else SUSI.
  if (!EApiPresent) {
    LoadCongatecLibrary();
    if (!CongatecPresent) LoadSusiLibrary();
  }
  BoardKindName = BoardName();
  if (const std::string warning = BoardLibraryWarning(); !warning.empty()) MessageProc(warning);

  // The panels, created after the main window and docked under its tabs.
  TCTestForm = new TTCTestForm();
  LocalIOForm = new TLocalIOForm();
  SwitcherForm = new TSwitcherForm();
  MV5MacrosForm = new TMV5MacrosForm();
  for (TSurfaceTestPanel* p : {static_cast<TSurfaceTestPanel*>(TCTestForm), static_cast<TSurfaceTestPanel*>(SwitcherForm),
                               static_cast<TSurfaceTestPanel*>(LocalIOForm),
                               static_cast<TSurfaceTestPanel*>(MV5MacrosForm)})
    DockPanel(p);
  HideAllPanels();

  MainWindowHandle = Handle();
  CommsTimer.SetInterval(10);
  CommsTimer.SetOnTimer([this] { CommsTimerTimer(); });
  CommsTimer.SetEnabled(true);
  AYTTimer.SetInterval(1000);
  AYTTimer.SetOnTimer([this] { AYTTimerTimer(); });
  AYTTimer.SetEnabled(true);
}

// The timers are stopped first, so that no tick reaches a panel or dialog that is already freed.
// The global pointers are cleared after the deletes, and the two that name this window only if
// they still do.
TZ6TestForm::~TZ6TestForm() {
  CommsTimer.SetEnabled(false);
  AYTTimer.SetEnabled(false);
  GlideTimer.SetEnabled(false);
  StepRepeat.NumTimer.SetEnabled(false);
  configPorts_.reset();
  closedConfigPorts_.reset();
  // The panels are children of this window but forms of their own.
  delete TCTestForm;
  delete LocalIOForm;
  delete SwitcherForm;
  delete MV5MacrosForm;
  TCTestForm = nullptr;
  LocalIOForm = nullptr;
  SwitcherForm = nullptr;
  MV5MacrosForm = nullptr;
  MessageProc = nullptr;
  if (MainWindowHandle.load() == Handle()) MainWindowHandle = 0;
  if (Z6TestForm == this) Z6TestForm = nullptr;
}

// Tabs are created in port order from 0, so the tab index can serve as the port number without a
// table.
int TZ6TestForm::SelectedPort() const { return TabControl->TabIndex(); }

// The panel starts 3 pixels above the lower edge of the tab strip: with the strip at 0 and 24
// high, its top is at 21.
void TZ6TestForm::DockPanel(TSurfaceTestPanel* panel) {
  panel->SetParent(this);
  panel->SetBounds(0, TabControl->Top() + TabControl->Height() - 3, panel->Width(), panel->Height());
}

// Starts the link either for normal running or, with RunMain false, for a code update. Both
// callers in the code update stop the link first. In update mode the boards are reset and given
// 500 ms before the caller sends its first hex line.
void TZ6TestForm::Start_ISAS(bool RunMain) {
  // The poll is silent while a code update has the boards' attention.
  SurfacePollingSuspended = !RunMain;
  StartSurfaceLink(Handle(), false, RunMain);
  if (RunMain) {
    for (int n = 0; n < NumSurfacePorts; ++n)
      if (SurfacePortEnabled(n)) SendSurfaceMessage(n, "\x0A");
    // All enabled ports get the first message before this single wait, so the pause does not grow
    // with the number of ports. The 0x04 that follows asks each board for its identity.
    DelayMS(55);
    for (int n = 0; n < NumSurfacePorts; ++n)
      if (SurfacePortEnabled(n)) SendSurfaceMessage(n, "\x04");
  } else {
    ResetSurfaceHardware();
    DelayMS(500);
  }
}

void TZ6TestForm::FormClose() { StopSurfaceLink(); }

// Shows at least eight tabs, more only if a port from 8 to 15 is enabled. With port 10 the
// highest, count is 11 and each tab is (1024 - 3) / 11 = 92 pixels wide. The caption also holds
// state: "3:" is a port waiting for its name, "3: n/c" one that is not enabled.
void TZ6TestForm::SetTabs() {
  int count = 8;
  for (int n = 15; n >= 8; --n)
    if (SurfacePortEnabled(n) || (SurfaceEnabledMask.load() & (1u << n))) {
      count = n + 1;
      break;
    }
  TabControl->Tabs.clear();
  for (int n = 0; n < count; ++n)
    TabControl->Tabs.push_back(std::to_string(n) + ((SurfaceEnabledMask.load() & (1u << n)) ? ":" : ": n/c"));
  TabControl->TabWidth = (TabControl->Width() - 3) / count;
  TabControl->Invalidate();
}

void TZ6TestForm::TabControlDrawTab(int index, const gfx::TRect& rect, bool active) {
  gfx::TCanvas& c = TabControl->Canvas;
  const std::string& caption = TabControl->Tabs[size_t(index)];
  if (active) {
    c.Brush.Color = kSelectedTabColour;
    c.Brush.Style = gfx::TBrushStyle::bsSolid;
    c.FillRect(rect);
  }
  const bool enabled = (SurfaceEnabledMask.load() & (1u << index)) != 0;
  // The font is copied before its colour is set, as the copy would overwrite the colour. White
  // marks a port that is unnamed or disabled; named ports are blue when active and black
  // otherwise.
  c.Font = TabControl->Font;
  if (!caption.empty() && caption.back() == ':')
    c.Font.Color = gfx::clWhite;
  else if (!enabled)
    c.Font.Color = gfx::clWhite;
  else
    c.Font.Color = active ? gfx::clBlue : gfx::clBlack;
  c.Brush.Style = gfx::TBrushStyle::bsClear;
  c.TextOut(rect.Left + (active ? 4 : 2), rect.Top + 4, caption);
}

// Null means a general board, which has no panel; callers then fall back to the window's own
// read-outs.
TSurfaceTestPanel* TZ6TestForm::PanelOf(tBoardKind kind) const {
  switch (kind) {
    case tBoardKind::Macro: return MV5MacrosForm;
    case tBoardKind::LocalIO: return LocalIOForm;
    case tBoardKind::Switcher: return SwitcherForm;
    default: return nullptr;
  }
}

void TZ6TestForm::HideAllPanels() {
  for (TSurfaceTestPanel* p : {static_cast<TSurfaceTestPanel*>(TCTestForm), static_cast<TSurfaceTestPanel*>(SwitcherForm),
                               static_cast<TSurfaceTestPanel*>(LocalIOForm),
                               static_cast<TSurfaceTestPanel*>(MV5MacrosForm)})
    p->Hide();
}

// Hides the panels that do not belong before showing the one that does. TCTestForm is never shown
// from here: it is left as it is while the local I/O panel is up and hidden for other boards.
void TZ6TestForm::ShowPanelFor(uint16_t deviceType) {
  TSurfaceTestPanel* shown = PanelOf(BoardKindOf(deviceType));
  for (TSurfaceTestPanel* p : {static_cast<TSurfaceTestPanel*>(SwitcherForm), static_cast<TSurfaceTestPanel*>(LocalIOForm),
                               static_cast<TSurfaceTestPanel*>(MV5MacrosForm)})
    if (p != shown) p->Hide();
  if (shown != LocalIOForm) TCTestForm->Hide();
  if (shown) shown->Show();
}

// A click on a disabled port goes back to the last enabled one, so the code below asks
// SelectedPort again instead of using the local port. If tab 2 was open and disabled tab 6 is
// clicked, port 2 is refreshed.
void TZ6TestForm::TabControlChange() {
  const int port = TabControl->TabIndex();
  if (SurfaceEnabledMask.load() & (1u << port))
    OldTabIndex = port;
  else
    TabControl->SetTabIndex(OldTabIndex);
  PortRefreshRequest();
  if (SelectedPort() == 0)
    HideAllPanels();
  else
    ShowPanelFor(SurfaceDeviceType[SelectedPort()].load());
}

// Emptying the hardware ID captions is what lets the coming 0x04 answer through: Process_Message
// calls PortRefreshResponse only while the caption is empty.
void TZ6TestForm::PortRefreshRequest() {
  const int port = SelectedPort();
  SendSurfaceMessage(port, "\x04");
  InButton->SetValue(0);
  InButton->SetCaption("");
  for (tKXLabel32* l : {InRotaryIDLabel, InRotaryValueLabel, HardwareIDLabel, CodeVersionLabel, TemperatureLabel})
    l->SetCaption("");
  TemperatureMeter->SetValue(0);
  // The port is checked against the array size before it is used as an index, so a value out of
  // range simply leaves both Update Code buttons disabled.
  const bool oldLocalIO = LocalIOPort.load() < kMaxSurfacePorts && SurfaceCodeVersion[LocalIOPort.load()] < 100;
  TCTestForm->ClearReadouts();
  TCTestForm->UpdateCodeButton->SetEnabled(oldLocalIO);
  MV5MacrosForm->ClearReadouts();
  SwitcherForm->ClearReadouts();
  LocalIOForm->ClearReadouts();
  LocalIOForm->UpdateCodeButton->SetEnabled(oldLocalIO);
}

// Runs on the first identity answer after a refresh. A panel is shown, and tied to the port
// through nPort, only if the stored device type agrees with the answer; otherwise it is hidden,
// though its captions are still filled.
void TZ6TestForm::PortRefreshResponse(uint16_t HardwareID, uint16_t CodeVersion) {
  const int port = SelectedPort();
  const tBoardKind kind = BoardKindOf(HardwareID);
  if (TSurfaceTestPanel* panel = PanelOf(kind)) {
    if (SurfaceDeviceType[port].load() == HardwareID) {
      ShowPanelFor(HardwareID);
      panel->nPort = static_cast<uint8_t>(port);
    } else {
      panel->Hide();
    }
    panel->HardwareIDLabel->SetCaption(std::to_string(HardwareID));
    panel->CodeVersionLabel->SetCaption(std::to_string(CodeVersion));
  } else {
    HardwareIDLabel->SetCaption(std::to_string(HardwareID));
    CodeVersionLabel->SetCaption(std::to_string(CodeVersion));
  }
  switch (kind) {
    case tBoardKind::Macro:
      // The length is given because the second byte is zero; without it the string would end after
      // 0x27.
      SendSurfaceMessage(port, std::string("\x27\x00", 2));
      break;
    case tBoardKind::LocalIO:
      SendSurfaceMessage(port, "W");
      break;
    case tBoardKind::Switcher:
      SendSurfaceMessage(port, "\\");
      SendSurfaceMessage(port, "Z");
      break;
    case tBoardKind::General:
      // The braces build a two-character string. With parentheses, 'D' would be taken as a count
      // and give 68 copies of the request. The characters '=', '2', '3' and '5' are the codes
      // 0x3D, 0x32, 0x33 and 0x35 that Process_Message handles.
      for (char request : {'\0', '=', '2', '3', '5', '9'}) SendSurfaceMessage(port, std::string{'D', request});
      break;
  }
}

// Port 255 marks plain text, which is added as it stands. Other messages are written as decimal
// bytes, length first: bytes 2, 7, 65 from port 2 with "xmt " become "2: xmt 2 7 65 ". Codes 0x04
// and 0x0F are left out of the log.
void TZ6TestForm::ReportMessage(int port, const std::string& description, const std::string& message) {
  if (message.empty()) return;
  if (port == 255) {
    Messages->Add(message);
    return;
  }
  const uint8_t code = CodeOf(message);
  if (code == 0x04 || code == 0x0F) return;
  std::string line = std::to_string(port) + ": " + description;
  for (char b : message) line += std::to_string(static_cast<uint8_t>(b)) + " ";
  Messages->Add(line);
}

void TZ6TestForm::TransmitEcho(int port) {
  std::string m(1, static_cast<char>(kEchoCode));
  m += EchoEdit->Text().substr(0, kMaxEchoText);
  SendSurfaceMessage(port, m);
}

// Acts only when a button goes on. All Ports is wired here too, so switching it on sends an echo
// to each enabled port at once.
void TZ6TestForm::EchoButtonChange(tKXButton32* button) {
  if (button->Value() == 0) return;
  if (AllPortsButton->Value() != 0) {
    for (int n = 0; n < NumSurfacePorts; ++n)
      if (SurfacePortEnabled(n)) TransmitEcho(n);
  } else {
    TransmitEcho(SelectedPort());
  }
}

// Expects the length in m[0], the code in m[1] and data from m[2] on. Most read-outs follow the
// selected port only, so the same message from another port is dropped without a line in the log.
void TZ6TestForm::Process_Message(int port, const std::string& m) {
  if (m.size() < 2) return;
  const uint8_t code = CodeOf(m);
  const bool selected = port == SelectedPort();
  if (code == 0x01) {
    // The link has handled the refusal.
  } else if (code == 0x04) {
    // The index is within the tabs because CommsTimerTimer passes on ports 0 to 7 only and SetTabs
    // makes at least eight tabs.
    std::string& caption = TabControl->Tabs[size_t(port)];
    // Once the name is added the caption no longer ends in a colon, so later identity answers
    // leave it alone until AYTTimerTimer puts the bare number back.
    if (!caption.empty() && caption.back() == ':') {
      caption = std::to_string(port) + ": " + SurfaceSectionName(MessageData(m, 1));
      TabControl->Invalidate();
    }
    if (selected) {
      TSurfaceTestPanel* panel = PanelOf(BoardKindOf(SurfaceDeviceType[port].load()));
      tKXLabel32* readout = panel ? panel->HardwareIDLabel : HardwareIDLabel;
      if (readout->Caption().empty()) PortRefreshResponse(MessageData(m, 1), MessageData(m, 2));
    }
  } else if (code == kEchoCode) {
    // Repeating is paced by the board: the next echo goes out only when the last one has come back
    // unchanged, so a lost or altered echo ends the run.
    if (selected || AllPortsButton->Value() != 0) {
      SingleEchoButton->SetValue(0);
      const std::string received = m.substr(2);
      if (received != EchoEdit->Text())
        Messages->Add(std::to_string(port) + ": Echo failed. Received: " + received);
      else if (RepeatEchoButton->Value() != 0)
        TransmitEcho(port);
      else
        Messages->Add(std::to_string(port) + ": Echo received OK: " + received);
    }
  } else if (code == 0x09) {
    // A code update talks to the selected port, so an answer from another port must not move it on
    // to the next line.
    if (selected) CodeLineAnswer(port, MessageData(m, 0));
  } else if (code >= 0x0F && code <= 0x28) {
    if (port == TCTestForm->nPort)
      TCTestForm->Process_Message(m);
    else if (port == MV5MacrosForm->nPort)
      MV5MacrosForm->Process_Message(m);
  } else if (code == 0x35) {
    if (port == MV5MacrosForm->nPort) {
      MV5MacrosForm->Process_Message(m);
    } else if (selected) {
      InButton->SetCaption(std::to_string(MessageData(m, 0)));
      InButton->SetValue(MessageData(m, 1) != 0 ? 1 : 0);
    }
  } else if (code == 0x3D) {
    if (selected) {
      TemperatureLabel->SetCaption(std::to_string(MessageData(m, 0)));
      // Scales 0 to 100 onto 0 to 256 in whole numbers, multiplying first to keep precision: 50
      // gives 128 and 37 gives 94.
      TemperatureMeter->SetValue(MessageData(m, 0) * 256 / 100);
    }
  } else if (code == 0x32) {
    if (selected) FaderReport(MessageData(m, 0), MessageData(m, 1));
  } else if (code == 0x33) {
    if (selected) FaderTouchReport(MessageData(m, 0), MessageData(m, 1) != 0);
  } else if (code == 0x37) {
    // The second value is a signed byte, so 0xFF is passed on as -1.
    if (selected) RotaryReport(MessageData(m, 0), static_cast<int8_t>(MessageData(m, 1)));
  } else if (code == 0x3B) {
    // Both coordinates arrive low byte first: 0x2C then 0x01 gives 0x012C, which is 300.
    if (selected)
      TouchScreenReport(MessageData(m, 0) | MessageData(m, 1) << 8, MessageData(m, 2) | MessageData(m, 3) << 8,
                        MessageData(m, 4));
  } else if (code == 0x3F || code == 0x40 || code == 0x41 || code == 0x42) {
    if (selected) CalibrationReport(code, MessageData(m, 0));
  } else if (code >= 0x46 && code <= 0x59) {
    LocalIOForm->Process_Message(m);
  } else if (code == 0x5B || code == 0x5C) {
    SwitcherForm->Process_Message(m);
  } else if (!SurfaceLogAll) {
    // Reached only with full logging off; with it on, the line at the end already logs the message
    // and it would appear twice.
    ReportMessage(port, "unknown rcv ", m);
  }
  if (SurfaceLogAll) ReportMessage(port, "rcv ", m);
}

// Empties the queue at each tick. Messages from ports 8 and up are taken out but ignored. The
// length is put in front here, so payload 7, 'H', 'i' reaches Process_Message as 3, 7, 'H', 'i'.
void TZ6TestForm::CommsTimerTimer() {
  int port = 0;
  std::string payload;
  while (ReceiveSurfaceMessage(port, payload, 255)) {
    if (port >= 8) continue;
    Process_Message(port, std::string(1, static_cast<char>(payload.size())) + payload);
  }
  closedConfigPorts_.reset();
  // Checked after the queue is empty, so that an answer already waiting there counts before its
  // line is judged late.
  CodeLineTimeoutCheck();
}

// Acts only on the change from alive to silent. The caption goes back to the bare number and, on
// the selected tab, the read-outs are cleared, so a board that returns is named and queried
// afresh.
void TZ6TestForm::AYTTimerTimer() {
  for (int n = 0; n < 8 && n < kMaxSurfacePorts; ++n) {
    const bool live = SurfaceAliveCount[n].load() != 0;
    if (PrevAYTcounts[size_t(n)] && !live && n < int(TabControl->Tabs.size())) {
      TabControl->Tabs[size_t(n)] = std::to_string(n) + ":";
      TabControl->Invalidate();
      if (n == SelectedPort()) PortRefreshRequest();
    }
    PrevAYTcounts[size_t(n)] = live;
  }
}

void TZ6TestForm::ConfigurePortsButtonChange() {
  if (ConfigurePortsButton->Value() != 0) {
    if (!configPorts_) {
      configPorts_ = std::make_unique<TConfigPortsForm>(this);
      ConfigPortsForm = configPorts_.get();
      configPorts_->Show();
    }
  } else if (configPorts_) {
    configPorts_->Close();
  }
}

// The dialog is moved out of configPorts_ before the button is released, so if that fires
// ConfigurePortsButtonChange, it finds nothing open and does not close the dialog a second time.
void TZ6TestForm::ConfigPortsClosed() {
  ConfigPortsForm = nullptr;
  // The dialog may be inside its own handler: it is freed at the next tick.
  closedConfigPorts_ = std::move(configPorts_);
  if (ConfigurePortsButton->Value() != 0) ConfigurePortsButton->SetValue(0);
}

// Takes the log and overload messages itself and leaves the rest to the base form. The text behind
// LParam is only read, not freed, so it stays the sender's and must live until this returns. The
// low byte of WParam is the port, with 255 for plain text.
void TZ6TestForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == sys::UM_LOG) {
    const auto* text = reinterpret_cast<const std::string*>(msg.LParam);
    if (text) ReportMessage(static_cast<int>(msg.WParam & 0xFF), "xmt ", *text);
    return;
  }
  if (msg.Msg == sys::UM_OVERLOAD) {
    Messages->Add("Overload " + std::to_string(msg.WParam) + " " + std::to_string(msg.LParam));
    ClearOverload(static_cast<uint8_t>(msg.WParam));
    return;
  }
  ui::TForm::WndProc(msg);
}
