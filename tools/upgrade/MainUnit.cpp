/*
 * Runs the upgrade window, in which each grid row sets the running version of a device against the
 * one in its file, and a click in the last column starts the load. FormCreate settles the console
 * type, presets the ports, fills the grid and opens the links, and enables the two timers only at
 * the end. CommsTimer carries surface and engine messages to the rows and to the update in
 * progress; RefreshTimer rereads the rows, counts down the timeout and asks the devices for
 * versions again. UpdatingRow ties these together: 0 means idle, and any other value is the row
 * being loaded, set by StartUpdate and cleared by EndUpdate.
 */
#include "tools/upgrade/MainUnit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/lib/BoardLibraries.h"
#include "core/lib/ComPorts.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/Overload.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "links/devices/HestorHost.h"
#include "links/devices/KCICore.h"
#include "links/devices/TivaUpdateUnit.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "core/model/RackTable.h"
#include "platform/gfx/Canvas.h"
#include "platform/ini/IniFile.h"
#include "platform/net/HostName.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Grids.h"
#include "tools/upgrade/DFUunit.h"
#include "tools/upgrade/FileTransferUnit.h"
#include "tools/upgrade/LocalIOFileNames.h"
#include "ui/kit/LCDbuttons.h"

TMainForm* MainForm = nullptr;

namespace {

// Engine ports of the two card-slot racks. FormCreate gives the same numbers to RackTable entries
// 1 and 2 as 31 + n, and RefreshRacks subtracts 32 to get the KCISlots index, so the three places
// must change together.
constexpr uint16_t kCardSlotPorts[2] = {32, 33};

// The console program's file of a type, or its 32-bit variant, beside the
// upgrade program.
bool ConsoleProgramBeside(int type) {
  const std::string name = ConsoleTypeNames(type).ShortName;
  // Without this test an empty name would make the lines below look for the program folder itself
  // and for a file called "32".
  if (name.empty()) return false;
  return sys::FileExists(upgrade::FirmwarePath(name)) || sys::FileExists(upgrade::FirmwarePath(name + "32"));
}

// Version 0 stands for "none known" and gives an empty text, which in turn keeps UpdateValid from
// offering the row. The four listed types split the word into two bytes: 266 (0x010A) reads "1.10"
// for type 80 but "266" for type 7.
std::string VersionTextOf(int deviceType, uint16_t version) {
  if (version == 0) return {};
  if (deviceType == 80 || deviceType == 81 || deviceType == 85 || deviceType == 86)
    return std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
  return std::to_string(version);
}

}  // namespace

// Builds the controls and handlers but touches no hardware. Both timers stay disabled here,
// because their events use links that exist only after FormCreate.
TMainForm::TMainForm(ui::TComponent* owner) : ui::TForm(owner) {
  SetText("Tarsine Hardware Upgrade Utility");
  SetBounds(0, 0, 940, 720);
  Grid = new ui::TStringGrid(this);
  Grid->SetParent(this);
  Grid->SetBounds(8, 8, 622, 660);
  Grid->SetColCount(kUpgradeGridColumns);
  Grid->SetRowCount(32);
  Grid->SetDefaultRowHeight(20);
  Grid->FixedCols = 0;
  Grid->FixedRows = 1;
  const int widths[kUpgradeGridColumns] = {64, 106, 194, 68, 68, 51, 64};
  for (int c = 0; c < kUpgradeGridColumns; ++c) Grid->SetColWidths(c, widths[c]);
  auto label = [this](int x, int y, int w, const std::string& text) {
    auto* l = new TUpgradeLabel(this);
    l->SetParent(this);
    l->SetBounds(x, y, w, 18);
    l->SetText(text);
    return l;
  };
  CloseButton = label(840, 680, 80, "Close");
  MessagePanel = label(8, 680, 820, "");
  UpdatingLabel = label(650, 20, 260, "updating");
  FilenameLabel = label(650, 44, 260, "");
  DeviceLabel = label(650, 68, 260, "");
  ProgressLabel = label(650, 400, 260, "");
  StatusLabel = label(650, 424, 260, "");
  EngInLabel = label(650, 600, 260, "");
  EngOutLabel = label(650, 624, 260, "");
  EngineSerialLabelLabel = label(650, 560, 260, "engine serial number");
  EngineSerialLabel = label(650, 580, 260, "");
  EngInLabel->SetVisible(false);
  EngOutLabel->SetVisible(false);
  EngineSerialLabelLabel->SetVisible(false);
  EngineSerialLabel->SetVisible(false);
  CloseButton->OnClick = [this] {
    // FormClose refuses while an update runs, and then the window stays open.
    if (FormClose()) Hide();
  };
  CloseButton->OnMouseUp = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int, int) { CloseButton->Click(); };
  Grid->OnDrawCell = [this](ui::TObject*, int col, int row, gfx::TRect rect, ui::TGridDrawState state) {
    DrawCell(col, row, rect, (state & ui::gdSelected) && col == kUpgradeGridColumns - 1);
  };
  // While a row is being loaded the selection is locked.
  Grid->OnSelectCell = [this](ui::TObject*, int, int, bool& canSelect) { canSelect = UpdatingRow == 0; };
  Grid->OnMouseUp = [this](ui::TObject*, ui::TMouseButton, ui::TShiftState, int x, int y) {
    int col = -1, row = -1;
    // A click on the header also gets as far as ClickUpdate, where UpdateValid turns down row 0.
    if (Grid->MouseToCell(x, y, col, row) && col == kUpgradeGridColumns - 1) ClickUpdate(row);
  };
  // The pauses further down go through this member instead of calling sys::Sleep, so another
  // function put here changes them as well.
  Wait = [](uint32_t ms) { sys::Sleep(ms); };
  AskYesNo = [this](const std::string& title, const std::string& text) { return AskYesNoQuestion(this, title, text); };
  RefreshTimer.SetEnabled(false);
  RefreshTimer.SetInterval(500);
  RefreshTimer.SetOnTimer([this] { RefreshTimerEvent(); });
  CommsTimer.SetEnabled(false);
  CommsTimer.SetInterval(10);
  CommsTimer.SetOnTimer([this] { CommsTimerEvent(); });
  MainForm = this;
}

TMainForm::~TMainForm() {
  // FormCreate's StatusProc holds a pointer to this form. It is replaced by a message box, so that
  // a later status report does not reach a destroyed window.
  if (MainForm == this) StatusProc = [](const std::string& text) { AttentionBox(text); };
  if (MainWindowHandle.load() == Handle()) MainWindowHandle = 0;
  RefreshTimer.SetEnabled(false);
  CommsTimer.SetEnabled(false);
  // Runs the frees that CommsTimerEvent has not got to; with the timer disabled nothing else would
  // call them.
  for (auto& f : pendingFree_) f();
  if (MainForm == this) MainForm = nullptr;
}

// Keeps the whole text in Messages and shows the newest in the panel. During an update a message
// also counts as a sign of life: ProgressUpdate sets the timeout back to its full length.
void TMainForm::ShowMessage(const std::string& text) {
  Messages.push_back(text);
  MessagePanel->SetText(" " + text);
  if (UpdatingRow != 0) ProgressUpdate();
}

void TMainForm::ShowStatus(const std::string& text) { StatusLabel->SetText(text); }

// Builds the text from the report's code, with the value in hexadecimal for some codes and in
// decimal for others. A value of 12 gives "Input Processing 0000000C Queue overflow" for code 129
// and "ISA Input Queue overflow 12 free" for code 136. An unlisted code is shown by its number.
std::string TMainForm::OverloadText(int code, int32_t value) {
  char hex[16];
  // The cast makes a negative value print as its bit pattern, -1 as FFFFFFFF. Eight digits and the
  // closing zero fit well within the 16 characters.
  std::snprintf(hex, sizeof hex, "%.8X", static_cast<uint32_t>(value));
  const std::string h = hex, d = std::to_string(value);
  switch (code) {
    case 32: return "Overload\r\nEngine DSP  Queue overflow";
    case 129: return "Overload\r\nInput Processing " + h + " Queue overflow";
    case 130: return "Overload\r\nSurface " + h + " Queue overflow";
    case 131: return "Overload\r\nAutomation Database " + h + " Queue overflow";
    case 132: return "Overload\r\nWorkSurface Input " + h + " Queue overflow";
    case 133: return "Overload\r\nWorkSurface " + d + " Output" + " Queue overflow";
    case 134: return "Overload\r\nConsole Network Input from " + h + " Queue overflow";
    case 135: return "Overload\r\nConsole Network Output Queue overflow";
    case 136: return "Overload\r\nISA Input Queue overflow " + d + " free";
    case 137: return "Overload\r\nZ5Driver WorkSurface Output Queue overflow";
    case 138: return "WorkSurface " + d + " NAK received";
    default: return "Overload\r\nunknown message " + std::to_string(code);
  }
}

void TMainForm::WndProc(sys::TMessage& msg) {
  if (msg.Msg == sys::UM_LOG) {
    // LParam carries the address of a std::string. It is only read here and not freed, so the
    // sender keeps ownership and must keep the text alive until this message has been handled.
    const auto* text = reinterpret_cast<const std::string*>(msg.LParam);
    if (text && LogTextShown()) ShowMessage(*text);
    return;
  }
  if (msg.Msg == sys::UM_OVERLOAD) {
    // The code is in the low 16 bits of WParam; the value in LParam is cut to 32 bits with its
    // sign.
    const int code = static_cast<int>(msg.WParam & 0xFFFF);
    const std::string text = OverloadText(code, static_cast<int32_t>(msg.LParam));
    if (StatusProc) StatusProc(text);
    LogLine(text);
    ClearOverload(static_cast<uint8_t>(code));
    return;
  }
  ui::TForm::WndProc(msg);
}

void TMainForm::DrawCell(int col, int row, const gfx::TRect& rect, bool pressed) {
  gfx::TCanvas& c = Grid->Canvas;
  const bool header = row == 0;
  // Valid is worked out for the last column alone, so the button colours appear nowhere else;
  // pressed matters only on top of valid.
  const bool valid = col == kUpgradeGridColumns - 1 && UpdateValid(row);
  // The class library's colours are 0x00BBGGRR.
  const gfx::TColor face = header ? 0xCAA49B : valid ? (pressed ? 0x3E72E8 : 0x9EA7BC) : 0xD0BCB9;
  c.Brush.Color = face;
  c.FillRect(rect);
  // The group heading rows, bold across their whole width. InitialiseGrid writes the headings to
  // these same row numbers, so a moved group needs both places changed.
  const bool group = row == 1 || row == 8 || row == 11 || row == 21 || row == 26;
  c.Font = Grid->Font;
  c.Font.Style = (col == 0 || group) ? uint8_t(gfx::fsBold) : uint8_t(0);
  // The required column draws a tick in place of text. The header, row 0, is left out of this and
  // falls through to the text output below.
  if (col == 5 && row > 0) {
    // The tick of a required update.
    if (UpdateRequired(row)) {
      c.Pen.Color = 0x008000;
      c.Pen.Width = 2;
      const int x = rect.Left + rect.Width() / 2, y = rect.Top + 3;
      c.MoveTo(x - 5, y + 7);
      c.LineTo(x - 1, y + 11);
      c.LineTo(x + 6, y + 2);
    }
    return;
  }
  // The text of a pressed cell moves one pixel right and down, like a button being pushed.
  c.TextOut(rect.Left + 3 + (pressed ? 1 : 0), rect.Top + 3 + (pressed ? 1 : 0), Grid->Cells(col, row));
}

// ---- Start and end ---------------------------------------------------------

void TMainForm::FormCreate() {
  // The shared units post their log texts and overload reports here.
  MainWindowHandle = Handle();
  // Set before the console type is searched for, so that texts from the shared units during the
  // rest of the start already reach the panel.
  MessageProc = [this](const std::string& text) { ShowMessage(text); };
  StatusProc = [this](const std::string& text) { ShowStatus(text); };
  uint16_t build = 0;
  SetText(Caption() + " " + GetFileVersionStr("", build));
  // The console type: the first whose console program lies beside this one.
  int type = 0;
  // The search stops at the first match, so a folder with several console programs counts as the
  // lowest type. With no match the type stays 0, and the start goes on after the message below.
  for (int t = 2; t <= kLastConsoleType && type == 0; ++t)
    if (t >= kFirstConsoleType && ConsoleProgramBeside(t)) type = t;
  SetConsoleType(static_cast<uint8_t>(type), sys::ProgramFolder());
  // The surface link's settings (Serial.ini beside the program).
  InitialiseSurfaceLinkUnit();
  if (type == 0)
    ShowMessage(
        "Cannot find Brennick or Kelvra console.\r\n\r\nPlease ensure this program is run from\r\nthe console's "
        "program folder.");
  ShowCommandWindow = false;
  const std::string versionText =
      GetFileVersionStr("", build) + (type ? " on " + ConsoleName.substr(0, 31) : std::string(" on unknown console"));
  SetLogConsoleName(ConsoleName);
  LogLine("starting UpgradeTarsine version " + versionText);
  // The order of these steps matters: all ports are first cleared to "no device" and the base name
  // gets its default, then PresetSurfacePorts writes the console type's own values over them.
  // Clearing afterwards would wipe the presets.
  for (int p = 0; p < kMaxSurfacePorts; ++p) SurfaceDeviceType[p] = upgrade::kNoDevice;
  upgrade::LocalIOBaseName = "kelvra_local_io_mk2";
  // Needs the grid from the constructor and the base name from the presets, since SetLocalIOTiva
  // looks for the file of that name and refreshes a row.
  if (upgrade::PresetSurfacePorts(type)) SetLocalIOTiva(4);
  HideUpdate();
  // The two card-slot racks: entries 1 and 2 on engine ports 32 and 33.
  for (tRackRec& r : RackTable) r = tRackRec();
  // Entry 1 becomes engine port 32 with port number 0, entry 2 engine port 33 with port number 1.
  // RefreshRacks lists them only once a suitable card is found in the slot.
  for (int n = 1; n <= 2; ++n) {
    tRackRec& r = RackTable[n];
    r.RackType = 2;
    r.EnginePort = static_cast<uint8_t>(31 + n);
    r.ChannelMode = 57;
    r.ConnectState = 2;
    r.PortType = 5;
    r.PortNumber = static_cast<uint8_t>(n - 1);
  }
  // Comes before InitialiseGrid, which shows the engine COM port in the host row, and before
  // InitialiseHardware, which searches only for the settings left empty here.
  LoadINIFile();
  InitialiseGrid();
  // The board library that can reset the surface: EAPI (loaded at program
  // start), else Congatec, else SUSI.
  if (!EApiPresent) {
    LoadCongatecLibrary();
    if (!CongatecPresent) LoadSusiLibrary();
  }
  BoardKindName = BoardName();
  if (const std::string warning = BoardLibraryWarning(); !warning.empty() && MessageProc) MessageProc(warning);
  InitialiseHardware();
  // The timers start last, since their events read from the links and the grid that the steps
  // above set up.
  RefreshTimer.SetEnabled(true);
  CommsTimer.SetEnabled(true);
}

// Reads the engine settings from the section named after the console. An empty address or a COM
// port of 0 means "not set", and InitialiseHardware then looks for one itself. Without an ini file
// the members keep their values.
void TMainForm::LoadINIFile() {
  if (ConsoleIniFile.empty()) return;
  ini::TIniFile f(ConsoleIniFile);
  EngineIPAddress = f.ReadString(ConsoleName, "EngineIPAddress", "").substr(0, 31);
  EngineComPort = f.ReadInteger(ConsoleName, "EngineComPort", 0);
  EngineHostKey = f.ReadString(ConsoleName, "EngineHostKey", "");
}

void TMainForm::InitialiseHardware() {
  LocalIPAddress = net::HostNameAddress();
  // A type 21 console whose surface mask has bit 0 clear is run without an engine. The flag then
  // switches off the engine part of the start, both timer events and the close.
  NoEngineHere = ConsoleType == 21 && (SurfaceEnabledMask.load() & 1) == 0;
  if (!NoEngineHere) {
    if (EngineIPAddress.empty()) SetEngineIPAddress();
    if (EngineComPort == 0) FindEngineHostComPort();
    InstallEngineHostLink();
    InstallCardSlotLink();
    StartEngineLink();
    SkipNextSequenceCheck = true;
    // A missing host port does not stop the start. EngineHost stays null, so its callbacks are not
    // attached here, and the host and USB audio rows test the pointer before using it.
    if (!EngineHost) {
      AttentionBox("No COM port found for Engine Host");
    } else {
      EngineHost->fOnEngineResetComplete = [this](uint8_t b) { ReceiveEngineResetComplete(b); };
      EngineHost->fOnEngineFPGAUpdateComplete = [this](uint8_t b) { ReceiveEngineFPGAUpdateComplete(b); };
      EngineHost->fOnXMOSUpdateComplete = [this](uint8_t b) { ReceiveXMOSUpdateComplete(b); };
    }
    CreateKCISlots();
    for (int s = 0; s < 2; ++s) {
      if (!KCISlots[s]) continue;
      KCISlots[s]->fOnMADIMessageReceived = [this](int rack, int slot, const std::string& m) {
        ReceiveKCIMADIMessage(rack, slot, m);
      };
      // Device data that comes in through a card slot is repacked as engine message 0x0B15, with
      // the rack's engine port in the header. ProcessEngineMessage can so handle it like an answer
      // to the requests sent at the end of this method.
      KCISlots[s]->fOnRackDeviceDataReceived = [this](int rack, const tIODeviceData& data) {
        tEngineMessage m;
        tEngineHeader h;
        Engine_SetID(0x0B15, h);
        Engine_SetHeaderBand(h, RackTable[rack].EnginePort);
        Engine_InitMessage(m, 13, h, 0);
        // The loop below reads 40 bytes, so kIODeviceDataBytes must not fall below that.
        uint8_t bytes[kIODeviceDataBytes] = {};
        EncodeIODeviceData(data, bytes);
        // Packs four bytes to a word, lowest byte first: 01 02 03 04 becomes 0x04030201. The ten
        // words fill places 3 to 12, which is why the message was set up with a length of 13.
        for (int w = 0; w < 10; ++w)
          m.Words[3 + w] = uint32_t(bytes[w * 4]) | uint32_t(bytes[w * 4 + 1]) << 8 |
                           uint32_t(bytes[w * 4 + 2]) << 16 | uint32_t(bytes[w * 4 + 3]) << 24;
        ProcessEngineMessage(m);
      };
    }
  }
  Start_ISAS();
  if (!NoEngineHere) {
    Engine_Reset();
    tEngineHeader h;
    for (uint16_t id : {uint16_t(38), uint16_t(39), uint16_t(45)}) {
      Engine_SetID(id, h);
      Engine_SendValue(3, h, 0);
    }
    // The cards are asked directly; slot number plus 1 is the rack's entry in RackTable, where
    // entries 1 and 2 belong to the card slots.
    for (tKCISlot* s : KCISlots)
      if (s) s->RefreshIODeviceData(s->SlotNumber + 1);
    auto ask = [](int port) {
      tEngineHeader r;
      Engine_SetID(0x0B15, r);
      Engine_SetHeaderBand(r, port);
      Engine_SendValue(3, r, 0);
    };
    // Asks the rack ports what is connected. Ports 1 to 8 are the ones RefreshRackRow labels
    // "madi", and the other two ranges lie within those it labels "opto".
    for (int p = 1; p <= 8; ++p) ask(p);
    for (int p = 138; p <= 151; ++p) ask(p);
    for (int p = 202; p <= 215; ++p) ask(p);
  }
}

// Takes the links down in order. Message 0x0016 has to go out before StopEngineLink, because
// nothing can be sent on the engine link afterwards, and the card slots are freed last.
void TMainForm::CloseHardware() {
  StopSurfaceLink();
  if (!NoEngineHere) {
    tEngineHeader h;
    Engine_SetID(0x0016, h);
    Engine_SendValue(0, h, 0);
    StopEngineLink();
  }
  FreeKCISlots();
}

// Opens the surface link and lifts any suspension of polling. Besides the first start it is used
// to reopen the link after an update or a board reset has closed it, so it must work when called
// repeatedly.
void TMainForm::Start_ISAS() {
  SurfacePollingSuspended = false;
  StartSurfaceLink(Handle(), false, false);
  // The pause lies between opening the link and the first messages to the boards.
  Wait(55);
  for (int p = 0; p < kMaxSurfacePorts; ++p)
    if (TivaPorts & (1u << p)) SendSurfaceMessage(p, "\x04");
  // HandleSurfaceMessage takes the variant byte from the local IO board's message with this same
  // code, 14. The variant goes into the choice of the FPGA file name. LocalIOPort 0 means there is
  // no such board.
  if ((ConsoleType == 23 || ConsoleType == 25) && LocalIOPort.load() != 0) SendSurfaceMessage(LocalIOPort, "\x0E");
}

// Resets the boards with polling already set to its new state. With RunMain the ports are set up
// again after half a second; without it polling stays suspended until other code lifts it, as
// Start_ISAS does.
void TMainForm::Reset_ISAS(bool RunMain) {
  SurfacePollingSuspended = !RunMain;
  ResetSurfaceHardware();
  Wait(500);
  if (RunMain) InitialiseSurfacePorts();
}

// Returns false, with nothing changed, while an update runs. Otherwise the timers stop first, so
// that no event uses a link being closed, and the power-off screen comes before CloseHardware
// because it needs the surface link. The shutdown request is the last step.
bool TMainForm::FormClose() {
  if (UpdatingRow != 0) return false;
  RefreshTimer.SetEnabled(false);
  CommsTimer.SetEnabled(false);
  if (ShuttingDown) ShowPowerOffScreen();
  CloseHardware();
  LogLine("closing");
  if (ShuttingDown && !sys::RequestShutdown(false)) LogLine("shut-down asked; no shut-down command is set");
  return true;
}

void TMainForm::ShowPowerOffScreen() {
  const int port = ConsoleType == 25 ? 1 : 0;
  // Boards that report a code version of 100 or lower, or none at all, get no power-off screen,
  // and the method returns without its waits.
  if (SurfaceCodeVersion[port] <= 100) return;
  ResetSurfaceHardware();
  Wait(2000);
  // The host image copy closed the surface link; the boards' keys can only
  // show the screen with it open again.
  if (!SurfacePortsOpen.load()) Start_ISAS();
  InitLCDGlyphs();
  ShowLCDPleaseWait(port, 12);
  Wait(2000);
}

// ---- Grid ------------------------------------------------------------------

const std::string& TMainForm::Cell(int col, int row) const {
  // A reference must point at something that outlives the call, so a row outside the grid gets
  // this shared empty text. For other rows the reference leads into the grid and follows later
  // changes to the cell.
  static const std::string kEmpty;
  if (row < 0 || row >= Grid->RowCount()) return kEmpty;
  return Grid->Cells(col, row);
}

// Writes and repaints only when the text differs; the rows are refreshed twice a second, and most
// passes change nothing. A row outside the grid is ignored.
void TMainForm::SetCell(int col, int row, const std::string& text) {
  if (row < 0 || row >= Grid->RowCount()) return;
  if (Grid->Cells(col, row) == text) return;
  Grid->Cells(col, row) = text;
  Grid->Invalidate();
}

void TMainForm::Row(int row, const std::string& c0, const std::string& c1) {
  SetCell(0, row, c0);
  SetCell(1, row, c1);
}

void TMainForm::InitialiseGrid() {
  const char* header[kUpgradeGridColumns] = {" device", "  description", "  file", "  running", "  available",
                                             "required", "  update"};
  for (int c = 0; c < kUpgradeGridColumns; ++c) SetCell(c, 0, header[c]);
  Row(1, "", "Engine");
  for (int u = 0; u < 3; ++u) {
    Row(2 + u, u == 0 ? "Engine" : "", "SHARC " + std::to_string(u + 1));
    SetCell(2, 2 + u, upgrade::EngineFileName(u, 0));
    Row(5 + u, "", "FPGA " + std::to_string(u + 1));
    SetCell(2, 5 + u, upgrade::EngineFileName(u, 1));
  }
  Row(8, "", "Host");
  SetCell(0, 9, EngineComPort ? "COM" + std::to_string(EngineComPort) : "");
  SetCell(1, 9, "Host Interface");
  Row(10, "", "USB Audio");
  Row(11, "", "Surface");
  // A negative SurfaceComPort means the port has no COM port of its own and is shown by its serial
  // number.
  for (int p = 0; p < kMaxSurfacePorts; ++p)
    SetCell(0, 12 + p, SurfaceComPort[p] >= 0 ? "COM" + std::to_string(SurfaceComPort[p]) : "serial " + std::to_string(p));
  Row(21, "", "KCI cards");
  Row(22, "KCI 1", "Firmware");
  Row(23, "", "FPGA");
  Row(24, "KCI 2", "Firmware");
  Row(25, "", "FPGA");
  Row(26, "", "Racks");
  for (int r = 1; r < Grid->RowCount(); ++r) RefreshRow(r);
}

// Brings one row up to date by its number: it fills the file, running and available cells from the
// device data and the file, then sets the last cell by what UpdateValid makes of them. An empty
// running or available cell is how most rows say that there is nothing to update.
void TMainForm::RefreshRow(int row) {
  if (row >= 2 && row <= 7) {
    // Rows 2 to 4 are the DSP programs and 5 to 7 the FPGAs of units 0 to 2. Row 6 gives unit 1
    // and kind 1, so its running date is EngineDates[3].
    const int unit = (row - 2) % 3, kind = row >= 5 ? 1 : 0;
    const std::string file = upgrade::EngineFileName(unit, kind);
    SetCell(2, row, file);
    const uint32_t d = EngineDates[unit * 2 + kind];
    SetCell(3, row, BCDDateToStr({uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)}));
    SetCell(4, row, upgrade::DateText(upgrade::EngineFileDate(file)));
  } else if (row == 9) {
    SetCell(2, 9, "rootfs.img");
    SetCell(3, 9, EngineHost && EngineHost->FirmwareVersion ? std::to_string(EngineHost->FirmwareVersion) : "");
    const uint8_t v = upgrade::ReadMD5FileVersion(upgrade::FirmwarePath("Host/rootfs.md5"));
    // An image without a readable version still gets "OK", which lets the row be updated but keeps
    // UpdateRequired from ever ticking it.
    SetCell(4, 9, v ? std::to_string(v) : sys::FileExists(upgrade::FirmwarePath("Host/rootfs.img")) ? "OK" : "");
  } else if (row == 10) {
    SetCell(2, 10, "xmos.bin");
    // No running version is shown for the USB audio program; UpdateValid goes by the host row's
    // version instead.
    SetCell(3, 10, "");
    SetCell(4, 10, sys::FileExists(upgrade::FirmwarePath("Engine/xmos.bin")) ? "OK" : "");
  } else if (row >= 12 && row <= 19) {
    const int port = PortOfRow(row);
    bool marks = false;
    const std::string file = upgrade::SurfaceFirmwareFileName(port, marks);
    // The file name can reveal a local IO board that the presets did not mark. This must happen
    // before the loader test below, which reads the same bit of TivaPorts. SetLocalIOTiva
    // refreshes only the FPGA row, so the call does not come back to this row.
    if (marks && !(TivaPorts & (1u << port))) SetLocalIOTiva(port);
    const int type = upgrade::SurfaceDeviceTypeOfPort(port);
    SetCell(1, row, type == upgrade::kNoDevice ? std::string() : SurfaceSectionName(type));
    SetCell(2, row, file);
    SetCell(3, row, VersionTextOf(type, SurfaceCodeVersion[port]));
    SetCell(4, row, VersionTextOf(type, upgrade::SurfaceFileVersion(port)));
    const int localIO = LocalIOPort.load();
    // On types 23 and 25 the local IO board is loaded over USB, so its file is not held to the
    // boot loader's demand for a code image. StartUpdate makes the matching choice.
    const bool usbLoad = port == localIO && localIO != 0 && (ConsoleType == 23 || ConsoleType == 25);
    const bool loader = (TivaPorts & (1u << port)) && !usbLoad;
    // The reason is looked up only when the available cell is empty. An empty reason clears an
    // earlier one, for example after the file has been replaced.
    NoteFileRefusal(row, file, Cell(4, row).empty() ? upgrade::SurfaceFileRefusal(port, loader) : std::string());
  } else if (row == kLocalIOFPGARow) {
    if (LocalIOFPGARowShown) {
      const int port = LocalIOPort.load();
      const std::string file = upgrade::LocalIOFPGAFileName(SurfaceDeviceType[port], SurfaceCodeVersion[port], LocalIOVariant);
      SetCell(1, row, "Local I/O FPGA");
      SetCell(2, row, file);
      const std::string& d = LocalIOFPGADate;
      // The board sends eight characters without separators. They are cut into 2, 2 and 4 with
      // slashes between, to match the form of the available date; eight spaces count as no date.
      SetCell(3, row, d.size() == 8 && d != std::string(8, ' ') ? d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4) : "");
      SetCell(4, row, file.empty() ? "" : upgrade::FirmwareFileDateText("LocalIO/" + file));
    }
  } else if (row >= 22 && row <= 25) {
    // Rows 22 and 23 belong to slot 0, rows 24 and 25 to slot 1; the even row is the firmware and
    // the odd row the FPGA.
    const int slot = (row - 22) / 2;
    tKCISlot* s = KCISlots[slot];
    if (!s || s->CardType == 0) {
      SetCell(3, row, "");
      SetCell(4, row, "");
      if (row % 2 == 1) SetCell(2, row, "");
    } else if (row % 2 == 0) {
      const std::string file = upgrade::KCIFirmwareFileName(s->CardType);
      SetCell(2, row, file);
      SetCell(3, row, std::to_string(s->CardVersion));
      const uint16_t v = file.empty() ? 0 : upgrade::ReadFileVersionTag(upgrade::FirmwarePath("KCI/" + file), false);
      SetCell(4, row, v ? std::to_string(v) : "");
    } else {
      const std::string file = upgrade::KCIFPGAFileName(s->CardType);
      SetCell(2, row, file);
      // Padding is cut from the end, so a version made of nothing but spaces or zero characters
      // becomes empty and the row offers no update.
      std::string version = s->FPGAVersion;
      while (!version.empty() && (version.back() == ' ' || version.back() == '\0')) version.pop_back();
      SetCell(3, row, version);
      SetCell(4, row, file.empty() ? "" : upgrade::FirmwareFileDateText("KCI/" + file));
    }
  } else if (row >= kFirstRackRow) {
    RefreshRackRow(row);
    bool listed = false;
    for (int e = 1; e < kRackCount; ++e)
      if (RackFirstRow[e] && (RackFirstRow[e] == row || RackFirstRow[e] == row - 1)) listed = true;
    if (!listed) return;
  }
  // Rows 1 to 7 depend on the running version in host row 9. A pass from row 1 upwards refreshes
  // that cell after them, so their last cell can lag one pass behind.
  if (UpdateValid(row)) {
    SetCell(6, row, row == 1 ? " update all" : "  update");
  } else {
    SetCell(6, row, "");
  }
}

// Remembers the last reason for each row, so that a refusal is logged once and not at every
// refresh; a changed reason, or one that returns after being cleared, is logged again. During an
// update it goes to the log only, since ShowMessage would replace the update's own message and
// extend its timeout.
void TMainForm::NoteFileRefusal(int row, const std::string& file, const std::string& why) {
  const std::string text = why.empty() ? std::string() : file + ": " + why;
  std::string& noted = fileRefusals_[row];
  if (text == noted) return;
  noted = text;
  if (text.empty()) return;
  LogLine(text);
  if (UpdatingRow == 0) ShowMessage(text);
}

void TMainForm::RefreshRackRow(int row) {
  int entry = 0;
  // A rack owns two rows, the first of them kept in RackFirstRow, so a row belongs to the entry
  // that starts at it or one above it. The test for 0 skips racks that are not listed.
  for (int e = 1; e < kRackCount && !entry; ++e)
    if (RackFirstRow[e] && (RackFirstRow[e] == row || RackFirstRow[e] == row - 1)) entry = e;
  if (!entry) return;
  const tRackRec& r = RackTable[entry];
  const int port = r.EnginePort, type = r.DeviceData.RackType;
  // A rack that does not answer loses its running version, and with that its update button.
  if (!(r.Flags & RackFlag::Answers)) SetCell(3, row, "");
  if (row == RackFirstRow[entry]) {
    std::string prefix;
    if (port >= 1 && port <= 8)
      prefix = "madi ";
    else if (port == 32 || port == 33)
      prefix = "kci ";
    else if ((port >= 128 && port <= 151) || (port >= 192 && port <= 215))
      prefix = "opto ";
    // Shows up to four characters from the sixth on. The length test is needed because substr
    // throws when its start lies beyond the end of the text.
    const std::string name = RackName(entry);
    SetCell(0, row, prefix + (name.size() > 5 ? name.substr(5, 4) : std::string()));
    const std::string file = upgrade::RackFirmwareFile(type);
    SetCell(2, row, file);
    if (type == 9) {
      SetCell(1, row, "Zynq");
      // Type 9 carries a two-byte version, so 258 (0x0102) is shown as "1.2". Other types show the
      // file's date, and UpdateRequired tells the two forms apart by the slash.
      const uint16_t v = file.empty() ? 0 : upgrade::ReadFileVersionTag(upgrade::FirmwarePath("Racks/" + file), true);
      SetCell(4, row, v ? std::to_string(v >> 8) + "." + std::to_string(v & 0xFF) : "");
    } else {
      SetCell(1, row, "Sharc");
      SetCell(4, row, file.empty() ? "" : upgrade::FirmwareFileDateText("Racks/" + file));
    }
  } else if (type == 9) {
    // Type 9 has no separate FPGA file here. Its second row is blanked but remains, because
    // RefreshRacks gives each listed rack two rows.
    for (int c = 0; c < kUpgradeGridColumns; ++c) SetCell(c, row, "");
  } else {
    SetCell(0, row, "");
    SetCell(1, row, "FPGA");
    const std::string file = upgrade::RackFPGAFile(type);
    SetCell(2, row, file);
    SetCell(4, row, file.empty() ? "" : upgrade::FirmwareFileDateText("Racks/" + file));
  }
}

// Hands out the rack rows afresh, two to each listed rack, then refreshes them. Two listed racks
// start at kFirstRackRow and kFirstRackRow + 2.
void TMainForm::RefreshRacks() {
  int next = kFirstRackRow;
  for (int e = 1; e < kRackCount; ++e) {
    const tRackRec& r = RackTable[e];
    bool listed = r.EnginePort != 0;
    // The card-slot racks are in the table from the start, but they are listed only if the card in
    // their slot is of type 20 or 24. An empty slot counts as type 0.
    if (listed && (r.EnginePort == kCardSlotPorts[0] || r.EnginePort == kCardSlotPorts[1])) {
      const int ct = KCISlots[r.EnginePort - 32] ? KCISlots[r.EnginePort - 32]->CardType : 0;
      listed = ct == 20 || ct == 24;
    }
    // 0 marks an entry as not listed, which is safe to use since row 0 is the header.
    RackFirstRow[e] = listed ? next : 0;
    if (listed) next += 2;
  }
  // The grid is only ever made longer here, so rows stay in place when a rack drops out.
  if (Grid->RowCount() < next) Grid->SetRowCount(next);
  for (int row = kFirstRackRow; row < Grid->RowCount(); ++row) RefreshRow(row);
}

// Tells whether a row can be updated now. In general it needs both a running and an available
// text; row 1 is valid as soon as one of the engine rows is.
bool TMainForm::UpdateValid(int row) const {
  if (row <= 0) return false;
  if (row == 1) {
    for (int r = 2; r <= 7; ++r)
      if (UpdateValid(r)) return true;
    return false;
  }
  // Engine files travel through the host, so these rows need the host's version and a connected
  // messenger. Their own dates are not asked for, and a unit that reports none can still be
  // loaded.
  if (row >= 2 && row <= 7)
    return !Cell(3, 9).empty() && EngineMessengerForm && EngineMessengerForm->IsConnected();
  if (row == 9) return EngineHost && EngineHost->FirmwareVersion > 13 && !Cell(4, 9).empty();
  if (row == 10) return !Cell(3, 9).empty() && !Cell(4, 10).empty();
  return !Cell(3, row).empty() && !Cell(4, row).empty();
}

// Decides the tick of the required column, and row 1 has one if any engine row does. A row that
// cannot be updated, or whose file gives only "OK", is not ticked.
bool TMainForm::UpdateRequired(int row) const {
  if (row == 1) {
    for (int r = 2; r <= 7; ++r)
      if (UpdateRequired(r)) return true;
    return false;
  }
  if (!UpdateValid(row) || Cell(4, row) == "OK") return false;
  // Versions compare as numbers (1.10 is newer than 1.9), on rack rows too.
  const bool rackVersion = row >= kFirstRackRow && Cell(4, row).find('/') == std::string::npos;
  if (row == 9 || (row >= 12 && row <= 19) || row == 22 || row == 24 || rackVersion)
    return upgrade::RequiredByVersion(Cell(4, row), Cell(3, row));
  return upgrade::RequiredByText(Cell(4, row), Cell(3, row));
}

// Marks a port's board as the local IO microcontroller, port 4 as bit 16 of TivaPorts, but only if
// its file lies in the folder. Types 23 and 25 show the FPGA row even without that file.
void TMainForm::SetLocalIOTiva(int port) {
  const std::string file = upgrade::LocalIOTivaFile(ConsoleType);
  const bool usb = ConsoleType == 23 || ConsoleType == 25;
  if (usb) LocalIOFPGARowShown = true;
  if (!sys::FileExists(upgrade::FirmwarePath(file))) return;
  LocalIOFPGARowShown = true;
  TivaPorts = static_cast<uint16_t>(TivaPorts | (1u << port));
  if (port >= 0 && port < kMaxSurfacePorts)
    SetCell(0, kLocalIOFPGARow, SurfaceComPort[port] >= 0 ? "COM" + std::to_string(SurfaceComPort[port]) : "");
  RefreshRow(kLocalIOFPGARow);
}

void TMainForm::ClickUpdate(int row) {
  if (UpdatingRow != 0 || !UpdateValid(row)) return;
  StartUpdate(row);
}

// ---- Timers ----------------------------------------------------------------

void TMainForm::CommsTimerEvent() {
  std::vector<std::function<void()>> frees;
  // The list is swapped out before it is run, so that a free which queues another does not change
  // the list being walked; the new one waits for the next tick.
  frees.swap(pendingFree_);
  for (auto& f : frees) f();
  if (SurfacePortsOpen.load()) {
    // While a Tiva updater exists it has the surface link to itself. Reading messages here as well
    // would take its answers away.
    if (SurfaceTivaUpdater) {
      SurfaceTivaUpdater->PollTimerEvent();
    } else {
      int port = 0;
      std::string m;
      while (ReceiveSurfaceMessage(port, m, 255)) {
        HandleSurfaceMessage(port, m);
        // Handling a message can close the link, and the loop must then not read from it again.
        if (!SurfacePortsOpen.load()) break;
        // A board that has just answered takes its next message only after
        // a pause.
        Wait(20);
      }
    }
  }
  if (!NoEngineHere) {
    if (EngineHostHooks.Service) EngineHostHooks.Service();
    tEngineMessage m;
    while (Engine_ReceiveMessage(m) > 0) ProcessEngineMessage(m);
    ServiceKCISlots();
  }
}

void TMainForm::HandleSurfaceMessage(int port, const std::string& m) {
  if (m.empty()) return;
  const uint8_t code = static_cast<uint8_t>(m[0]);
  if (port == LocalIOPort.load()) {
    if (code == 14 && m.size() >= 2) LocalIOVariant = static_cast<uint8_t>(m[1]);
    // The date takes eight characters after the code byte, so shorter messages are passed over.
    if (code == 84 && m.size() >= 9) LocalIOFPGADate = m.substr(1, 8);
  }
  // With no surface row being updated this is -1, which matches no port, so stray acknowledgments
  // are ignored.
  const int updatingPort = UpdatingRow >= 12 && UpdatingRow <= 19 ? PortOfRow(UpdatingRow) : -1;
  if (code == 9 && port == updatingPort && HexFile) {
    // An acknowledgment without a status byte is passed on as 255, the value RefreshTimerEvent
    // also uses when no answer came.
    Continue_UpdateHexFile(m.size() > 1 ? static_cast<uint8_t>(m[1]) : 255);
  } else if (code == 11 && port == updatingPort && SurfaceZynqUpdater) {
    SurfaceZynqUpdater->ReceiveAcknowledgment(m);
  } else if (UpdatingRow == kLocalIOFPGARow && port == LocalIOPort.load() && LocalIOFPGAUpdater) {
    LocalIOFPGAUpdater->ReceiveMessage(m);
  } else if ((ConsoleType == 23 || ConsoleType == 25) && code == 3 && port < kMaxSurfacePorts &&
             !(TivaPorts & (1u << port))) {
    // Code 3 from a board not marked in TivaPorts makes types 23 and 25 close the whole surface
    // link, wait five seconds and open it again. The window does not respond during the wait.
    ShowMessage("Please wait - surface resetting...");
    StopSurfaceLink();
    Wait(5000);
    Start_ISAS();
  }
}

void TMainForm::RefreshTimerEvent() {
  if (UpdateTimeoutCount > 0) {
    --UpdateTimeoutCount;
    // For engine rows each tick counts as progress, and ProgressUpdate sets the count back to 60.
    // The branch below, which handles a timeout, is therefore not reached for them.
    if (UpdatingRow > 0 && UpdatingRow < 9) {
      ++DownloadProgress;
      ProgressUpdate();
    } else if (UpdateTimeoutCount == 0 && UpdatingRow != 0) {
      const bool rackRow = UpdatingRow >= kFirstRackRow;
      // The hex file update deals with a missing answer itself, told by the value 255, so it is
      // not cancelled here.
      if (UpdatingRow >= 12 && UpdatingRow <= 20 && !SurfaceTivaUpdater && !SurfaceZynqUpdater && HexFile) {
        Continue_UpdateHexFile(255);
      } else if (rackRow && RackAckWaiting.IDlo() == 0x0BC2) {
        // An unanswered data packet: resend it; the fifth time ends the
        // download.
        ++RackAckFailCount;
        ShowMessage("Rack Ack timeout " + std::to_string(RackAckFailCount));
        if (RackAckFailCount >= 5) {
          EndRackDownloadFailed("Rack file transfer error: acknowledge timeout");
        } else {
          SendRackPacket();
          // Must follow ShowMessage, which has just set the count to 60 by way of ProgressUpdate.
          // Five ticks of 500 ms leave the rack 2.5 seconds for the next acknowledgment.
          UpdateTimeoutCount = 5;
        }
      } else {
        // Set before CancelUpdate, which copies this label into the log.
        ProgressLabel->SetText("no response");
        if (DFUForm) {
          CloseDFUForm();
          if (SurfaceComPort[LocalIOPort.load()] >= 0) Start_ISAS();
        }
        if (LocalIOFPGAUpdater) {
          LocalIOFPGAUpdater.reset();
          // Without this the boards would stay unpolled after the FPGA update was given up.
          SurfacePollingSuspended = false;
        }
        CancelUpdate();
      }
    }
  }
  if (UpdatingRow == 22 || UpdatingRow == 24) KCITiva_BackOnline();
  // Adds a bar every second tick, about once a second. ShowMessage renews the timeout each time,
  // so an update does not run out of time while FlashProgress has text.
  if (!FlashProgress.empty() && (RefreshCount % 2) == 0) {
    FlashProgress += "|";
    ShowMessage(FlashProgress);
  }
  // Paces the slower work at the end of this method: ten ticks make a round of five seconds. The
  // count goes on falling below zero during an update, so that work is due again at the first idle
  // tick.
  --RefreshCount;
  // The row being updated keeps its cells until the end, and the rack rows above 25 are left to
  // RefreshRacks.
  for (int r = 1; r <= 25; ++r)
    if (r != UpdatingRow) RefreshRow(r);
  if (UpdatingRow != 0) return;
  // UpdatingRow is tested again after each of these two calls, so that no second check and no
  // version requests are made once it is no longer 0.
  SurfaceTiva_CheckBootLoader();
  if (UpdatingRow == 0) KCITiva_CheckBootLoader();
  if (UpdatingRow != 0 || RefreshCount > 0) return;
  RefreshCount = 10;
  if (!NoEngineHere && !(EngineMessengerForm && EngineMessengerForm->IsConnected())) {
    // The error appears from the second round without a connection. The search for "ERROR" just
    // below keeps the prompt from replacing it.
    if (++EngineStartTimeout >= 2) MessagePanel->SetText(" ERROR: Engine Host not responding via ethernet");
  }
  if (MessagePanel->Caption().find("ERROR") == std::string::npos) {
    // A file that gives its row nothing to offer keeps saying why, in place
    // of the prompt that it could not answer.
    std::string refusal;
    for (const auto& [row, text] : fileRefusals_)
      if (refusal.empty() && !text.empty()) refusal = text;
    MessagePanel->SetText(" " + (refusal.empty() ? std::string("select a file to update") : refusal));
  }
  if (!NoEngineHere) {
    tEngineHeader h;
    Engine_SetID(45, h);
    Engine_SendValue(3, h, 0);
    for (int e = 1; e < kRackCount; ++e) RequestRackVersions(e);
  }
  if (SurfacePortsOpen.load() && LocalIOPort.load() != 0) SendSurfaceMessage(LocalIOPort, "W");
}

// ---- Update control --------------------------------------------------------

std::string TMainForm::DeviceCellAbove(int row) const {
  // Walks up to the nearest filled device cell: the FPGA row 23 has none and takes "KCI 1" from
  // row 22. The walk stops above row 0, so the header text is never used.
  for (int r = row; r > 0; --r)
    if (!Cell(0, r).empty()) return Cell(0, r);
  return {};
}

void TMainForm::StartUpdate(int row) {
  CloseButton->SetEnabled(false);
  // Set before any of the start calls below, because incoming messages and timeouts are directed
  // by this number.
  UpdatingRow = row;
  PacketCount = 0;
  DownloadProgress = 0;
  SourceMeter = 999;
  DestMeter = 0;
  const int localIO = LocalIOPort.load();
  // Unlike the test in RefreshRow this one also needs the TivaPorts mark, without which the port
  // is loaded by the Zynq path further down.
  const bool usbLoad = row >= 12 && row <= 19 && PortOfRow(row) == localIO && localIO != 0 &&
                       (TivaPorts & (1u << localIO)) && (ConsoleType == 23 || ConsoleType == 25);
  MetersShown = !usbLoad && row != 2 && row != 3 && row != 4 && row != 10 && (row != 9 || !ShowCommandWindow);
  StatusLabel->SetText(row < 12 || usbLoad ? "please wait" : "packets sent");
  UpdatingLabel->SetVisible(true);
  if (row == 1) {
    FilenameLabel->SetText("all files");
    DeviceLabel->SetText("to Engine");
  } else {
    FilenameLabel->SetText(Cell(2, row));
    DeviceLabel->SetText(row == 9 || row == 10 ? "to Host" : "to " + DeviceCellAbove(row));
  }
  // 60 ticks of 500 ms give the update 30 seconds until its first sign of life.
  UpdateTimeoutCount = 60;
  ProgressLabel->SetText("");
  MessagePanel->SetText(" starting update");
  LogLine("updating " + FilenameLabel->Caption() + " " + DeviceLabel->Caption());
  if (row == 1) {
    Start_EngineUpdate(-1, -1);
  } else if (row >= 2 && row <= 7) {
    Start_EngineUpdate((row - 2) % 3, row >= 5 ? 1 : 0);
  } else if (row == 9) {
    if (EngineHost) Start_HostUpdate();
  } else if (row == 10) {
    if (EngineHost) Start_HostUpdateUSBAudio();
  } else if (row >= 12 && row <= 19) {
    const int port = PortOfRow(row);
    const int type = upgrade::SurfaceDeviceTypeOfPort(port);
    // Files for device types 144 to 152 lie in the LocalIO folder; the others lie directly in the
    // program folder.
    const std::string file = (type >= 144 && type <= 152 ? "LocalIO/" : "") + Cell(2, row);
    // Three ways to load a board: a marked microcontroller goes by USB or its boot loader, other
    // boards of types 23 and 25 by the Zynq updater, and the rest by hex lines.
    if (TivaPorts & (1u << port)) {
      if (usbLoad)
        Start_LocalIODFU(file);
      else
        Start_SurfaceTivaUpdate(Cell(1, row), file, port);
    } else if (ConsoleType == 23 || ConsoleType == 25) {
      Start_SurfaceZynqUpdate(file, port);
    } else {
      Start_UpdateHexFile(file);
    }
  } else if (row == kLocalIOFPGARow) {
    if (LocalIOFPGARowShown) Start_LocalIOFPGAUpdate("LocalIO/" + Cell(2, row));
  } else if (row >= 22 && row <= 25) {
    const int slot = (row - 22) / 2;
    if (KCISlots[slot]) {
      if (row % 2 == 0)
        Start_KCITivaUpdate("KCI/" + Cell(2, row), slot);
      else
        Start_KCIFPGAUpdate("KCI/" + Cell(2, row), slot);
    }
  } else if (row >= kFirstRackRow && !Cell(2, row).empty()) {
    // Either of a rack's two rows leads to the same entry; the file name in the clicked row
    // decides whether its program or its FPGA is loaded.
    for (int e = 1; e < kRackCount; ++e)
      if (RackFirstRow[e] && (RackFirstRow[e] == row || RackFirstRow[e] == row - 1)) {
        Start_RackDownload(e, "Racks/" + Cell(2, row));
        break;
      }
  }
}

// Renews the timeout, then sets the meters if the file size is known; a size of 0 would divide by
// zero. At 512 of 2048, DestMeter becomes 250 and SourceMeter 749, one filling as the other
// empties.
void TMainForm::ProgressUpdate() {
  UpdateTimeoutCount = 60;
  if (DownloadFileSize > 0) {
    if (PacketCount > 0) ProgressLabel->SetText(std::to_string(PacketCount));
    DestMeter = static_cast<int>(static_cast<double>(DownloadProgress) * 1000.0 / DownloadFileSize + 0.5);
    SourceMeter = 999 - DestMeter;
  }
}

void TMainForm::CancelUpdate() {
  // Holds the idle prompt back for 100 ticks, about 50 seconds, so that the reason for the abort
  // can be read.
  RefreshCount = 100;
  EndUpdate();
  StatusLabel->SetText("update aborted");
  // EndUpdate leaves these two texts alone, so they still hold the reason here.
  LogLine(ProgressLabel->Caption() + ": " + MessagePanel->Caption());
}

void TMainForm::FinishUpdate() {
  // Must come before EndUpdate, which sets UpdatingRow to 0.
  UpdatedRows.insert(UpdatingRow);
  EndUpdate();
  ProgressLabel->SetText("update successful");
  LogLine("update successful");
  StatusLabel->SetText("");
}

// The common end of a finished and an aborted update: it frees the close button, the selection and
// the timeout for the next one. It leaves the labels to its callers, which put different texts
// there.
void TMainForm::EndUpdate() {
  CloseButton->SetEnabled(true);
  UpdatingRow = 0;
  UpdateTimeoutCount = 0;
  FlashProgress.clear();
  // A card that never came back must not block the next card update.
  KCISlotUpdating = nullptr;
  MetersShown = false;
  // Moves the selection to the "Host" heading, which has no update button, so no button is left
  // drawn as pressed.
  Grid->SetRow(8);
}

void TMainForm::HideUpdate() {
  EndUpdate();
  UpdatingLabel->SetVisible(false);
  FilenameLabel->SetText("");
  DeviceLabel->SetText("");
  ProgressLabel->SetText("");
  StatusLabel->SetText("");
  // A message containing "Error" stays on the panel instead of giving way to the prompt.
  if (MessagePanel->Caption().find("Error") == std::string::npos) MessagePanel->SetText(" select a file to update");
}
