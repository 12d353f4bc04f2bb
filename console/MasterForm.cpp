#include "console/MasterForm.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "automation/AutomationRecorder.h"
#include "automation/AutomationState.h"
#include "automation/AutomationTracks.h"
#include "automation/MixPasses.h"
#include "automation/Transport.h"
#include "console/ConfirmForms.h"
#include "console/ConsoleBuilder.h"
#include "console/ConsoleStart.h"
#include "console/LibraryCommands.h"
#include "console/OpenPanels.h"
#include "console/sessions/EngineNVRAM.h"
#include "console/sessions/SessionFolders.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionHooks.h"
#include "console/ConsoleSettings.h"
#include "console/MasterFormOptocore.h"
#include "console/SystemStatusForm.h"
#include "console/MainFormHooks.h"
#include "extcontrol/macros/model/MacroData.h"
#include "platform/relay/RelayBinding.h"
#include "console/MasterFormEngine.h"
#include "console/DelayUnitOptions.h"
#include "console/FaderOptions.h"
#include "console/OptionCommands.h"
#include "console/AutomationCommands.h"
#include "console/AutomationPasses.h"
#include "console/SurfaceOptions.h"
#include "console/MenuCommands.h"
#include "console/PartialLoadPanel.h"
#include "console/SessionCommands.h"
#include "console/SessionLoad.h"
#include "console/SessionSave.h"
#include "console/SessionStatus.h"
#include "console/Structure.h"
#include "console/OptionsPanel.h"
#include "console/TemplatesPanel.h"
#include "console/MessageForms.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ComPorts.h"
#include "core/lib/FiFo.h"
#include "core/lib/Globals.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/NetAdapters.h"
#include "core/lib/Utils.h"
#include "core/lib/BoardLibraries.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RTControl.h"
#include "core/model/ConsoleResources.h"
#include "core/modules/AudioModules.h"
#include "links/devices/HestorHost.h"
#include "links/devices/KCICore.h"
#include "core/engine/AudioEngine.h"
#include "links/io/CardBoxMessages.h"
#include "links/io/IODeviceManager.h"
#include "links/io/Optocore.h"
#include "links/metering/Metering.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "links/metering/LinkHooks.h"
#include "core/model/MeterLists.h"
#include "network/model/WavesRacks.h"
#include "platform/ini/IniFile.h"
#include "screens/processing/model/Presets.h"
#include "snapshots/SnapshotHooks.h"
#include "snapshots/SnapshotList.h"
#include "platform/net/HostName.h"
#include "platform/net/Net.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Instance.h"
#include "platform/sys/Sys.h"
#include "platform/sys/Timing.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/LCDbuttons.h"
#include "ui/kit/ListForms.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/ProgressForms.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"
#include "ui/kit/BitmapsUnit.h"
#include "ui/kit/KnobCaps.h"
#include "ui/kit/Sliders32.h"

TMasterForm* MasterForm = nullptr;
bool FlashPhase = false;
uint16_t SoftwareBuild = 0;
std::string SoftwareVersionText;
tSurfaceLayerHooks SurfaceLayerHooks;
tScreenLayerHooks ScreenLayerHooks;
tSnapshotLayerHooks SnapshotLayerHooks;
tNetworkLayerHooks NetworkLayerHooks;
tExternalLayerHooks ExternalLayerHooks;

namespace {
// The progress box of a session, mix pass or library being read or written.
TProgressForm* SessionProgressForm = nullptr;

// Window messages of the main form besides the shared ones.
constexpr sys::UINT kStartAutomation = 1289;
constexpr sys::UINT kKeepAutomation = 1290;
constexpr sys::UINT kTimeAlignControls = 1291;
constexpr sys::UINT kWSController = 1301;
constexpr sys::UINT kRecordLocate = kRecordLocateMessage;
constexpr sys::UINT kCommand = 273;
constexpr sys::UINT kRaiseWindow = UM_RAISE_WINDOW;
constexpr sys::UINT kWindowClose = UM_WINDOW_CLOSE;
constexpr sys::UINT kDeviceChange = UM_DEVICE_CHANGE;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr uint32_t kRepeatMs = 100;
// The network card whose outputs an interface box names.
constexpr int kBoxNetworkCardType = 34;
constexpr uint32_t kSurfaceInputBudgetMs = 40;
// Seconds of waiting for the engine at start before going on without it.
constexpr int kEngineWaitSeconds = 8;
constexpr int kEngineWaitRecoverySeconds = 15;
constexpr uint8_t kTouchMoveState = 3;
// A surface switch in a controller's tally list.
constexpr uint8_t kTallySurfaceSwitch = smSwitch;
// A part of a surface LCD key in a controller's tally list.
constexpr uint8_t kTallySurfaceLCD = '6';

std::map<uint16_t, std::function<bool()>>& PanelStates() {
  static std::map<uint16_t, std::function<bool()>> m;
  return m;
}

// Main menu: the top row and the drop-down panels.
struct tMenuButtonDef {
  const char* Name;
  const char* Caption;
  int X;
  uint16_t ID, SubID;
  bool Momentary;
};
const tMenuButtonDef kTopRow[] = {
    {"SystemMenuButton", "System", 1, 0, 0, false},
    {"FilesMenuButton", "Files", 86, 0, 0, false},
    {"LayoutMenuButton", "Layout", 171, 0, 0, false},
    {"SnapshotsMenuButton", "Snapshots", 256, 1800, 0, false},
    {"OptionsMenuButton", "Options", 343, 600, 0, false},
    {"FXMenuButton", "fx", 428, 710, 0, false},
    {"ProcessorsMenuButton", "Processors", 428, 0, 0, false},
    {"MatrixMenuButton", "Matrix", 513, 1650, 0, false},
    {"GraphicEQsMenuButton", "Graphic EQs", 598, 2500, 0, false},
    {"CGMenuButton", "Control_Groups", 685, 2300, 0, false},
    {"SolosMenuButton", "Solos", 770, 3200, 0, false},
    {"NetworkMenuButton", "Network", 855, 660, 0, false},
    {"AutomationMenuButton", "Automation", 855, 0, 0, false},
    {"SetupMenuButton", "Setup", 940, 0, 0, false},
};
struct tPanelItem {
  int Y;
  const char* Caption;
  uint16_t ID, SubID;
  bool Momentary;
  const char* Name;
};
struct tMenuPanelDef {
  const char* Name;
  const char* Button;
  int Left, Width, Height;
  std::vector<tPanelItem> Items;
};
const std::vector<tMenuPanelDef>& MenuPanels() {
  static const std::vector<tMenuPanelDef> panels = {
      {"SystemMenuPanel", "SystemMenuButton", 0, 87, 565,
       {{0, "Diagnostics", 700, 0, false, nullptr},
        {33, "Oscillator", 1550, 0, false, nullptr},
        {66, "GPIO Relays", 520, 0, false, nullptr},
        {99, "Security", 650, 0, false, nullptr},
        {132, "Signal Over_Indicators", 115, 0, false, nullptr},
        {165, "Overview_Clear Screen", 140, 0, true, nullptr},
        {198, "Clear Master_Screen", 141, 0, true, nullptr},
        {231, "Keyboard_Help", 190, 0, false, nullptr},
        {265, "F10: Reset_FX", 123, 1, true, nullptr},
        {298, "F11: Reset_Engine", 102, 1, true, nullptr},
        {331, "F12: Reset_Surfaces", 101, 1, true, "SerialResetButton"},
        {364, "Reset_Computer", 110, 0, true, nullptr},
        {398, "Set_Date & Time", 121, 0, false, nullptr},
        {465, "Quit to_Windows", 108, 0, true, nullptr},
        {498, "Shut Down", 109, 0, true, nullptr},
        {531, "Shut Down_ALL", 122, 0, true, "ShutDownAllMenuButton"}}},
      {"FilesMenuPanel", "FilesMenuButton", 85, 87, 368,
       {{0, "Templates", 417, 0, false, nullptr},
        {33, "Session_Structure", 401, 0, false, nullptr},
        {67, "Load_Session", 410, 0, false, nullptr},
        {100, "Save As_new file", 420, 0, false, nullptr},
        {133, "Save_Session", 422, 0, true, nullptr},
        {167, "Load_Presets", 430, 0, false, nullptr},
        {200, "Save_Presets", 435, 0, false, nullptr},
        {234, "Global Set_to Defaults", 150, 0, false, nullptr},
        {267, "Session_Notes", 114, 0, false, nullptr},
        {300, "Session_Report", 426, 0, false, nullptr},
        {334, "Compress_Snapshots", 1850, 0, false, nullptr}}},
      {"LayoutMenuPanel", "LayoutMenuButton", 170, 87, 467,
       {{0, "Fader Banks", 1700, 0, false, nullptr},
        {33, "Channel List", 1710, 0, false, nullptr},
        {67, "Aux to Faders", 2100, 0, false, nullptr},
        {100, "Aux Nodes", 2105, 0, false, nullptr},
        {134, "Join Groups", 2110, 0, false, nullptr},
        {167, "Set Spill", 1720, 0, false, nullptr},
        {200, "Channel Sets", 1910, 0, false, "ChannelSetsButton"},
        {233, "Players", 132, 0, false, "PlayersButton"},
        {267, "Control Group_Snapshots", 1820, 0, false, "CGSnapshotsButton"},
        {300, "Channel_Snapshots", 1830, 0, false, "ChannelSnapshotsButton"},
        {333, "Module_Snapshots", 1840, 0, false, "ModuleSnapshotsButton"},
        {366, "Channel_Scope", 1886, 0, false, "ChannelScopeButton"},
        {400, "AMM Control", 2030, 0, false, nullptr},
        {433, "Transport_Control", 255, 0, false, nullptr}}},
      {"ProcessorsMenuPanel", "ProcessorsMenuButton", 427, 87, 67,
       {{0, "fx", 710, 0, false, nullptr}, {33, "Fennik Rack", 445, 0, false, "FennikRackMenuButton"}}},
      {"AutomationMenuPanel", "AutomationMenuButton", 854, 87, 166,
       {{0, "Editor", 1100, 0, false, nullptr},
        {33, "Automation_Options", 1200, 0, false, nullptr},
        {66, "Transport", 255, 0, false, nullptr},
        {99, "Mixes", 3100, 0, false, nullptr},
        {132, "Locate Points", 3300, 0, false, nullptr}}},
      {"SetupMenuPanel", "SetupMenuButton", 939, 86, 431,
       {{0, "Audio I/O", 2000, 0, false, nullptr},
        {33, "Copy Audio", 2010, 0, false, "CopyAudioButton"},
        {66, "Audio Sync", 1500, 0, false, nullptr},
        {99, "Timecode_& Transport", 1300, 0, false, nullptr},
        {132, "Macros", 510, 0, false, nullptr},
        {165, "External_Control", 550, 0, false, "ExternalControlMenuButton"},
        {199, "Talkback", 2400, 0, false, nullptr},
        {232, "Monitoring", 1600, 0, false, nullptr},
        {265, "Headphones", 1620, 0, false, nullptr},
        {298, "Text Chat", 2410, 0, false, nullptr},
        {331, "Video Link", 2420, 0, false, "VideoMenuButton"},
        {364, "Network", 660, 0, false, "SetupNetworkButton"},
        {397, "Options", 600, 0, false, "SetupOptionsButton"}}},
  };
  return panels;
}

// Menu commands that stand behind a confirmation box, with their question
// and whether the box covers the main form (else it sits at its centre).
struct tConfirmedCommand {
  uint16_t ID;
  const char* Question;
  bool WholeForm;
};
const tConfirmedCommand kConfirmed[] = {
    {101, "Resetting Surfaces may interrupt audio briefly. Continue?", false},
    {102, "Resetting Engine will interrupt audio for a few seconds. Continue?", false},
    {108, "Are you sure you want to quit and return to Windows?", true},
    {110, "Are you sure you want to restart the console?\r\nAudio will continue uninterrupted", true},
    {122, "Are you sure you want to switch off?\r\nThis will shut down fully mirrored engines and expanders", true},
    {123, "Resetting Effects will bypass them for a few seconds. Continue?", false},
    {140, "Are you sure you want to clear everything off the Overview screen?", false},
};

std::string PlacementName() { return ConsoleName + " Master screen"; }

// The single-instance lock: a lock file in the console folder held for the
// whole run; it holds the process id of the running copy.
int gInstanceLock = -1;
}  // namespace

void TMasterForm::RegisterPanelState(uint16_t commandID, std::function<bool()> isOpen) {
  PanelStates()[commandID] = std::move(isOpen);
}

// --- creation ------------------------------------------------------------------

TMasterForm::TMasterForm(std::vector<std::string> args) : ui::TForm(nullptr), Arguments(std::move(args)) {
  Name = "MasterForm";
  MasterForm = this;
  SetColor(gfx::clBlack);
  SetBounds(0, 0, kScreenWidth, kScreenHeight);
  SetText(ConsoleName + " Master screen");
  ScreenForms[0] = this;
  MainWindowHandle = Handle();
  SurfaceMainWindow = Handle();
  InstallHooks();

  // The log opens with the version; a new file starts with its title.
  uint16_t build = 0;
  const std::string version = GetFileVersionStr("", build);
  SoftwareBuild = build;
  SoftwareVersionText = version.substr(0, 31);
  AppendToLogFile("");
  LogLine("starting software version " + SoftwareVersionText);
  Report("MasterForm creation");

  // Run mode.
  if (Arguments.empty()) {
    OfflineMode = sys::FileExists("offline.ini") ? -1 : 0;
  } else {
    OfflineMode = 0;
    if (Arguments[0] == "x") {
      NoSurface = 1;
      LocalTransport = true;
    }
  }
  if (OfflineMode == -1) {
    NoSurface = 1;
    NoEngine = true;
    LocalTransport = true;
  }
  // The strip frames show scale numbers without a surface; a windowed run
  // keeps designed layouts.
  StripFrameSettings.NoSurface = NoSurface == 1;
  RestoreStoredLayouts = Arguments.empty() || Arguments[0] != "x";
  OptocoreEnabled = ConsoleType != 20;
  // Without a first surface port the surface input is simulated from the
  // screens, and there is no engine of a surface to reach.
  if (NoSurface != 2 && !SurfacePortEnabled(0)) {
    NoSurfaceHardware = true;
    NoEngine = true;
    OptocoreEnabled = true;
    DualPSUMonitoring = false;
  }
  VorneAvailable = true;
  LoadINIfile();
  // Channels carry the Pellark modules; the pool opens its channels before
  // any session is loaded.
  ChannelGlobals.VorneEnabled = VorneAvailable;
  VorneChannelCount = 64;
  if (ScreenLayerHooks.UpdateVorneChannelsAvailable) ScreenLayerHooks.UpdateVorneChannelsAvailable();
  StartOptocoreRing();
  IODeviceManager.VessikMessageRate = IniSettings.VessikMessageRate;
  IODeviceManager.DanteMessageRate = IniSettings.DanteMessageRate;
  IODeviceManager.DanteMessageInterval = IniSettings.DanteMessageInterval;
  BuildMenu();
  // The keyboard's shortcuts are menu commands of this form, from whichever
  // screen has the keyboard.
  ui::SetAccelerators(this, CreateConsoleAccelerators(!IniSettings.Logging.empty()));

  // Window placement.
  if (NoSurface == 1) {
    int l = 0, t = 0, w = kScreenWidth, h = kScreenHeight, state = 0;
    if (!IniSettings.DefaultPositions && ReadFormPlacement(PlacementName(), l, t, w, h, state)) {
      ui::KeepOnDisplays(l, t, w, h);
      SetBounds(l, t, w > 0 ? w : kScreenWidth, h > 0 ? h : kScreenHeight);
    }
    BorderStyle = ui::TFormBorderStyle::bsSingle;
  } else {
    BorderStyle = ui::TFormBorderStyle::bsNone;
    SetBounds(0, 0, kScreenWidth, kScreenHeight);
  }
  UseSavedFormPositions = !IniSettings.DefaultPositions;
  PrevScreenAssignedCentre = 3;
  RegisterSystemCommands();
  InstallSystemStatusPanel();
  RegisterLayerCommands();
  RegisterSoloOptionsCommands();
  RegisterOptionsCommands();
  RegisterOptionsPanelCommand();
  RegisterAutomationCommands();
  RegisterSessionLoadCommands();
  RegisterLibraryCommands();
  RegisterSessionSaveCommands();
  RegisterPartialLoadCommands();
  RegisterTemplatesCommands();
  RegisterStructureCommands();
  // The file menu's keys light while their screen is open.
  RegisterPanelState(410, [] { return LoadSessionForm && !LoadSessionForm->IsPresets(); });
  RegisterPanelState(430, [] { return LoadSessionForm && LoadSessionForm->IsPresets(); });
  RegisterPanelState(420, [] { return SaveSessionForm && !SaveSessionForm->IsPresets(); });
  RegisterPanelState(435, [] { return SaveSessionForm && SaveSessionForm->IsPresets(); });
  RegisterPanelState(417, [] { return TemplatesForm != nullptr; });
  RegisterPanelState(401, [] { return StructureForm != nullptr; });
  RegisterPanelState(kOptionsGroup, [] { return OptionsForm != nullptr; });

  repeatTimer_.SetInterval(kRepeatMs);
  repeatTimer_.SetOnTimer([this] { RepeatTimerEvent(); });
  repeatTimer_.SetEnabled(true);
  ui::Application().OnIdle = [this](bool& done) { Idle(done); };
  ui::Application().OnException = [this](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      LogException(ex.what());
    } catch (...) {
      LogException("unknown exception");
    }
  };
  ui::Application().Install();
}

void TMasterForm::InstallHooks() {
  // The session files show their progress in the kit's progress box.
  SessionKitHooks.ShowProgress = [](const std::string& text, int range) {
    ShowProgressForm(SessionProgressForm, text, range);
  };
  SessionKitHooks.MoveProgress = [](int position) {
    if (SessionProgressForm) SessionProgressForm->UpdatePosition(position);
  };
  SessionKitHooks.CloseProgress = [] {
    if (SessionProgressForm) SessionProgressForm->FormClose();
  };
  MessageProc = [](const std::string& text) { ShowSystemMessage(text); };
  AttentionBoxProc = [](const std::string& text, const std::string&) { ShowWarning(text, 0); };
  ModelConsoleHooks.InputPending = [] { return sys::MessagesWaiting(); };
  ModelConsoleHooks.ShowInformation = [](const std::string& text, int screen, std::function<void()> onClose) {
    TWarningForm* box = ShowInformation(text, screen);
    if (onClose) box->OnDestroy = [onClose](ui::TObject*) { onClose(); };
  };
  ModelConsoleHooks.ShowWarning = [](const std::string& text, int screen, std::function<void()> onClose) {
    TWarningForm* box = ShowWarning(text, screen);
    if (onClose) box->OnDestroy = [onClose](ui::TObject*) { onClose(); };
  };
  // The model's questions wait for the operator's answer on the main screen.
  ModelConsoleHooks.Confirm = [](const std::string& text, int x, int y) {
    return ScreenForms[0] && ConfirmBox(ScreenForms[0], gfx::Bounds(x, y, 0, 0), text) == mrYes;
  };
  // What the links ask of the kit and the console: the meter floor, and
  // commands from other consoles through the registry and the lock.
  ModelScreenHooks.MeterStandardColourPosition = [] { return MeterStandardColourPosition(); };
  LinkConsoleHooks.ExecuteCommand = [](int id, int sub, int32_t index, int32_t value, uint8_t flag) {
    if (CommandList)
      CommandList->Execute(uint16_t(id), uint16_t(sub), index, tCommandValue(value), flag != 0,
                           tCommandSource::Network);
  };
  // The engine link reaches the host board and the card slots through the
  // device links, and hands what it receives to the dispatcher; the model
  // reaches the card slots and the ring's own IDs the same way.
  InstallEngineHostLink();
  InstallCardSlotLink();
  InstallOptocoreLink();
  InstallReceiveDispatcher();
  // The kit's command buttons and list forms run their commands here.
  KitConsoleHooks.ExecuteCommand = [](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
    if (CommandList) CommandList->Execute(id, sub, index, tCommandValue(value), true);
  };
  LinkConsoleHooks.CheckLiveSecurity = [](int operationClass) { return CheckLiveSecurity(nullptr, operationClass, 0); };
  LinkConsoleHooks.EngineStopped = [] {
    if (MasterForm) MasterForm->EngineStopped();
  };
  // Every control reads the automation clock from the start.
  ConnectAutomationToRTControls();
  InstallAutomationRecorder();
  InstallTransport();
  // The cue list hears of outputs that go.
  InstallSnapshotList();
  // New cues of the list recall the plug-in server's snapshot while its
  // link is configured.
  WavesLinkEnabled = [] { return IniSettings.WavesEnabled; };
  // Storing into the cue list waits for the save thread that reads it.
  ModelConsoleHooks.FinishFileSave = [] { FinishFileSave(true); };
  // A restart recalls the cue that was current; none is stored as 65535.
  RecoveryCueIndex = [](int32_t index) { NVRManager.UpdateSnapshotIndex(uint16_t(index < 0 ? 0xFFFF : index)); };
  // Relative changes in cue groups, the list-wide safes and the bulk route
  // assignment the model asks the cue list about.
  InstallSnapshotHooks();
  // The preset library, and the scratch presets of multis and the OmniSolo.
  InstallPresetLibrary();
  // The model's operator-lock box is the kit's.
  ModelConsoleHooks.CheckLiveSecurity = [](int operationClass, int nWS) {
    return CheckLiveSecurity(nullptr, operationClass, nWS);
  };
  // While a crash recovery is still being put back, changes are not
  // recorded: the record would otherwise hold the recovery itself.
  ModelConsoleHooks.NVRReady = [] { return NVRManager.Detected && !NVRManager.Recovery; };
  ModelConsoleHooks.NVRUpdateController = [](tController* c) { NVRManager.UpdateController(c); };
  ModelConsoleHooks.StartNVRManager = [] { NVRManager.Start(); };
  ModelConsoleHooks.Recovering = [] { return SessionState.Recovering; };
  ModelConsoleHooks.SessionHeaderFlags = [] { return SessionState.HeaderFlags; };
  ModelConsoleHooks.SessionStarting = [] { return Initialising; };
}

TMasterForm::~TMasterForm() {
  repeatTimer_.SetEnabled(false);
  if (ScreenLayerHooks.FreeMeterBridges) ScreenLayerHooks.FreeMeterBridges();
  if (ScreenLayerHooks.FreeScreenSelect) ScreenLayerHooks.FreeScreenSelect();
  driveWatcher_.reset();
  if (TickRunning) StopMMTimer();
  ui::Application().OnIdle = nullptr;
  sys::SetIdleHandler(nullptr);
  for (auto& f : ScreenForms) f = nullptr;
  sys::HWND expected = Handle();
  MainWindowHandle.compare_exchange_strong(expected, 0);
  expected = Handle();
  SurfaceMainWindow.compare_exchange_strong(expected, 0);
  if (MasterForm == this) MasterForm = nullptr;
  // The exit action. A windowed run never shuts the computer down.
  if (NoSurface == 1) return;
  switch (ExitState) {
    case esShutDown:
    case esShutDownAll:
      if (SetPrivilege("SeShutdownPrivilege", true)) RequestShutdown(false);
      break;
    case esRestart:
      if (SetPrivilege("SeShutdownPrivilege", true)) RequestShutdown(true);
      break;
    case esUpdateSoftware:
      if (!UpdateSoftwareFilename.empty()) sys::StartProcess(UpdateSoftwareFilename, {});
      else if (SetPrivilege("SeShutdownPrivilege", true)) RequestShutdown(true);
      break;
    default:
      break;
  }
}

void TMasterForm::Report(const std::string& text) {
  Reports.push_back(text);
  if (Reports.size() > 64) Reports.erase(Reports.begin());
  if (OnReport) OnReport(text);
}

void TMasterForm::LoadINIfile() {
  ini::TIniFile f(ConsoleIniFile);
  LoadINIfile(f, ConsoleName);
}

void TMasterForm::LoadINIfile(ini::TIniFile& f, const std::string& section) {
  ReadConsoleIni(f, section, IniSettings, ConsoleType ? ConsoleType : kTarsine5ConsoleType);
  SignalOverAlerts = IniSettings.OversAlerts;
  // With dynamic automation the fader lamps show the automation state,
  // channels keep their automation modules and sessions carry the mix.
  StripFrameSettings.DynAutoActive = IniSettings.DynAutoActive;
  ChannelGlobals.DynAutoActive = IniSettings.DynAutoActive;
  WavesRacks.LinkEnabled = IniSettings.WavesEnabled;
  LoadEngineINIKeys(f, section);
  SetLoggingCategories(IniSettings.Logging);
  SetTimingEnabled(IniSettings.TimingEnabled ? 1 : 0);
  AutoSaveTime = IniSettings.AutoSaveTime;
  AutoSave = IniSettings.AutoSave;
  MessageDisplayTime = IniSettings.MessagePopupTime;
  SessionState.LoadClearsPresets = IniSettings.LoadClearsPresets;
  ConsoleRec.BussingMode = uint8_t(IniSettings.BussingMode);
  ConsoleRec.SampleFrequency = float(IniSettings.DefaultSampleRate);
  ConsoleRec.nSoftChannels = uint8_t(IniSettings.SoftChannels);
  DelayClasses[kDelayClassInput].Maximum = IniSettings.InputChannelDelays;
  SetFaderStartSettings(IniSettings.Backstop, IniSettings.BackstopTrigger, IniSettings.FaderStartUp,
                        IniSettings.FaderStartDown);
}

void TMasterForm::SaveINIfile() {
  if (ConsoleIniFile.empty()) return;
  ini::TIniFile f(ConsoleIniFile);
  tSessionIniState session;
  session.ConsoleFolder = ConsoleFolder;
  session.SessionFileName = IniSettings.SessionFileName;
  session.SessionOrSnapshotsChanged = SessionChanged;
  session.BussingMode = ConsoleRec.BussingMode;
  WriteConsoleIni(f, ConsoleName, IniSettings, session, ExitState, SoftwareBuild, ConsoleType);
}

// --- menu ------------------------------------------------------------------------

void TMasterForm::BuildMenu() {
  auto makeButton = [this](ui::TWinControl* parent, const std::string& name, const std::string& caption, int x, int y,
                           uint16_t id, uint16_t sub, bool latching) {
    auto* b = new tKXButton32(this);
    b->Name = name;
    b->SetBounds(x, y, 84, 32);
    b->SetText(caption);
    b->SetColor(0x404040);
    b->SetActiveColour(0x00A0FF);
    b->SetNumGlyphs(2);
    b->SetLatching(latching);
    b->SetMessageHeader(uint32_t(id) << 16 | sub);
    b->SetParent(parent);
    buttons_[name] = b;
    return b;
  };
  for (const auto& d : kTopRow) {
    auto* b = makeButton(this, d.Name, d.Caption, d.X, 0, d.ID, d.SubID, true);
    if (d.ID) b->OnChange = [this](ui::TObject* s) { MenuCommandButtonChange(s); };
    else b->OnChange = [this, b](ui::TObject*) { PanelButtonChange(b); };
  }
  buttons_["ProcessorsMenuButton"]->SetVisible(false);
  buttons_["AutomationMenuButton"]->SetVisible(false);
  for (const auto& p : MenuPanels()) {
    auto* panel = new ui::TPanel(this);
    panel->Name = p.Name;
    panel->SetBounds(p.Left, 33, p.Width, p.Height);
    panel->SetColor(gfx::clBlack);
    panel->SetParent(this);
    panel->SetVisible(false);
    panels_[p.Name] = panel;
    int n = 0;
    for (const auto& it : p.Items) {
      const std::string name = it.Name ? it.Name : std::string(p.Name) + "Item" + std::to_string(n);
      ++n;
      auto* b = makeButton(panel, name, it.Caption, 1, it.Y, it.ID, it.SubID, !it.Momentary);
      // Buttons inside the menu panels act on release.
      b->DownNotify = false;
      b->OnChange = [this](ui::TObject* s) { MenuCommandButtonChange(s); };
    }
  }
  // Screen buttons: never shown, operated from the surface's switches.
  const struct {
    const char* name;
    const char* caption;
    int x, y, screen;
  } screens[] = {{"MasterScreenButton", "Master", 812, 624, 0},
                 {"LeftScreenButton", "Left", 792, 656, 2},
                 {"RightScreenButton", "Right", 836, 656, 1}};
  for (const auto& s : screens) {
    auto* b = makeButton(this, s.name, s.caption, s.x, s.y, 0, 0, true);
    b->SetBounds(s.x, s.y, 36, 24);
    b->HelpContext = s.screen;
    b->SetVisible(false);
    b->OnChange = [this, b](ui::TObject*) { ScreenButtonChange(b); };
  }
  versionLabel_ = new tKXLabel32(this);
  versionLabel_->Name = "SoftwareVersionLabel";
  versionLabel_->SetBounds(8, 740, 300, 20);
  versionLabel_->SetColor(gfx::clNone);
  versionLabel_->Font.Color = gfx::clGray;
  versionLabel_->SetCaption("software version " + SoftwareVersionText);
  versionLabel_->SetParent(this);

  // Layout for this program.
  buttons_["VideoMenuButton"]->SetVisible(false);
  buttons_["SetupNetworkButton"]->SetTop(buttons_["SetupNetworkButton"]->Top() - 33);
  auto* setup = panels_["SetupMenuPanel"];
  setup->SetHeight(setup->Height() - 33);
  if (!IniSettings.DynAutoActive) {
    setup->SetHeight(setup->Height() - 33);
    buttons_["SetupNetworkButton"]->SetVisible(false);
  } else {
    buttons_["AutomationMenuButton"]->SetVisible(true);
    buttons_["SetupNetworkButton"]->SetVisible(true);
    buttons_["NetworkMenuButton"]->SetVisible(false);
  }
  if (VorneAvailable) {
    buttons_["FXMenuButton"]->SetVisible(false);
    buttons_["ProcessorsMenuButton"]->SetVisible(true);
  }
  buttons_["GraphicEQsMenuButton"]->DownNotify = false;
  buttons_["SerialResetButton"]->DownNotify = false;
  if (IniSettings.Logging.empty()) {
    auto* files = panels_["FilesMenuPanel"];
    files->SetHeight(files->Height() - 34);
  }
  // "Shut Down_ALL" shows only while a mirroring peer is connected.
  buttons_["ShutDownAllMenuButton"]->SetVisible(false);
  panels_["SystemMenuPanel"]->SetHeight(panels_["SystemMenuPanel"]->Height() - 33);
  // Panels of features not in this program.
  for (const char* n : {"ChannelSetsButton", "PlayersButton", "CGSnapshotsButton", "ChannelSnapshotsButton",
                        "ModuleSnapshotsButton", "ChannelScopeButton"})
    buttons_[n]->SetVisible(false);
  auto* layout = panels_["LayoutMenuPanel"];
  layout->SetHeight(layout->Height() - 199);
  // The rows under the hidden ones ("AMM Control", "Transport_Control")
  // move up into their place, inside the shortened panel.
  for (const auto& p : MenuPanels()) {
    if (std::string(p.Name) != "LayoutMenuPanel") continue;
    int shift = 0;
    for (size_t i = 0; i < p.Items.size(); ++i) {
      tKXButton32* b = buttons_[p.Items[i].Name ? p.Items[i].Name : "LayoutMenuPanelItem" + std::to_string(i)];
      if (!b->Visible())
        shift += (i + 1 < p.Items.size() ? p.Items[i + 1].Y : layout->Height()) - p.Items[i].Y;
      else if (shift)
        b->SetTop(p.Items[i].Y - shift);
    }
  }
}

tKXButton32* TMasterForm::MenuButton(const std::string& name) const {
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : it->second;
}

ui::TPanel* TMasterForm::MenuPanel(const std::string& name) const {
  auto it = panels_.find(name);
  return it == panels_.end() ? nullptr : it->second;
}

void TMasterForm::CancelMenu(tKXButton32* except) {
  for (const char* n : {"SystemMenuButton", "FilesMenuButton", "LayoutMenuButton", "SetupMenuButton",
                        "ProcessorsMenuButton"}) {
    tKXButton32* b = buttons_[n];
    if (b == except || b->Value() == 0) continue;
    b->SetValue(0);
    PanelButtonChange(b);
  }
}

void TMasterForm::PanelButtonChange(tKXButton32* button) {
  const bool lit = button->Value() != 0;
  if (lit) CancelMenu(button);
  for (const auto& p : MenuPanels()) {
    if (button->Name != p.Button) continue;
    ui::TPanel* panel = panels_[p.Name];
    panel->SetVisible(lit);
    if (lit) {
      RemoveControl(panel);
      InsertControl(panel);
    }
    Invalidate();
  }
}

void TMasterForm::MenuCommandButtonChange(ui::TObject* sender) {
  auto* b = dynamic_cast<tKXButton32*>(sender);
  if (!b) return;
  CancelMenu(nullptr);
  RefreshMenuRequired = true;
  if (WaitingForReply || Initialising) return;
  const uint16_t id = uint16_t(b->MessageHeader() >> 16), sub = uint16_t(b->MessageHeader() & 0xFFFF);
  for (const auto& c : kConfirmed) {
    if (c.ID != id) continue;
    if (MenuConfirmForm) return;
    if (id == 108 && Logging.SurfaceErrors.load()) {
      // With error logging on (a service session) quitting asks nothing.
      if (CommandList) CommandList->Execute(108, 0, 0, 0, true);
      return;
    }
    const gfx::TRect area = c.WholeForm ? ClientRect() : gfx::TRect{512, 384, 512, 384};
    const std::string question = c.Question;
    auto ask = [this, area, question, id] {
      MenuConfirmForm = ConfirmBox(this, area, question,
                                   [this](tConfirmForm* box, bool yes) { CommandConfirm(box, yes); }, id);
    };
    if (id == 122) AfterUnsavedSessionQuestion(ask);
    else ask();
    return;
  }
  if (id == 109) {
    if (MenuConfirmForm) return;
    std::string q = "Are you sure you want to switch off?";
    const uint8_t ident = SurfaceDeviceStatus[SwitcherPort.load() % kMaxSurfacePorts];
    if (SwitcherPort.load() != 0 && (ident & 0x30) == 0x30)
      q += std::string("\r\nWARNING: Engine ") + char('A' + ((SwitcherSide ? 1 : 0) ^ 1)) + " is still running";
    AfterUnsavedSessionQuestion([this, q] {
      MenuConfirmForm =
          ConfirmBox(this, ClientRect(), q, [this](tConfirmForm* box, bool yes) { CommandConfirm(box, yes); }, 109);
    });
    return;
  }
  if (id == 1850) {
    b->SetValue(0);
    return;
  }
  if (CommandList) CommandList->Execute(id, sub, 0, b->Value() ? b->Value() : 2, true);
}

void TMasterForm::AfterUnsavedSessionQuestion(std::function<void()> then) {
  if (!SessionChanged || !TheConsole) {
    then();
    return;
  }
  // An unsaved session is never dropped without the operator's answer.
  MenuConfirmForm = ConfirmBox(this, ClientRect(), UnsavedSessionQuestion(),
                               [this, then](tConfirmForm*, bool yes) {
                                 MenuConfirmForm = nullptr;
                                 if (yes) then();
                               },
                               0);
}

void TMasterForm::CommandConfirm(tConfirmForm* box, bool confirmed) {
  const uint16_t id = uint16_t(box->UserData);
  MenuConfirmForm = nullptr;
  if (!confirmed || !CommandList) return;
  const uint16_t sub = (id == 108 || id == 110) ? 0 : 1;
  CommandList->Execute(id, sub, 0, 0, true);
}

void TMasterForm::ScreenButtonChange(tKXButton32* button) {
  const int screen = button->HelpContext;
  int value;
  if (button->Value() == 0) {
    auto* f = screen == 0 ? nullptr : ScreenForms[size_t(screen)];
    value = screen == 0 || !f ? PrevScreenAssignedCentre : screen;
  } else {
    value = screen;
  }
  if (CommandList) CommandList->Execute(920, 0, 0, value, false);
}

void TMasterForm::RefreshMenuButtons() {
  bool held = false;
  for (auto& [name, b] : buttons_) {
    const uint16_t id = uint16_t(b->MessageHeader() >> 16);
    auto it = PanelStates().find(id);
    if (id == 0 || it == PanelStates().end()) continue;
    // A key still pressed keeps what the press made of it: the menu's keys
    // act on their release, and one put out under the finger (as the
    // screens' first showing refreshes them all) asked for no panel and
    // closed the menu for nothing. It is lit once it is let go.
    if (b->TouchCount > 0) {
      held = true;
      continue;
    }
    const int lit = it->second() ? 1 : 0;
    if (b->Value() != lit) b->SetValue(lit);
  }
  RefreshMenuRequired = held;
}

void TMasterForm::EngineConnected() {
  if (Initialising && !InitialisationComplete && EngineMessengerForm && EngineMessengerForm->IsConnected())
    sys::PostMessage(Handle(), sys::UM_CONTINUE_STARTUP, 0, 0);
}

void TMasterForm::EngineStopped() {
  if (MenuConfirmForm || !EngineMessengerForm || !EngineMessengerForm->IsConnected()) return;
  MenuConfirmForm = ConfirmBox(this, ClientRect(),
                               "The engine is not responding to commands from the console.\r\nUSB and Ethernet "
                               "connections seem OK.  Attempt to restart engine?",
                               [this](tConfirmForm* box, bool yes) { CommandConfirm(box, yes); }, 102);
}

void TMasterForm::RefreshSurface(int port) {
  SendAYT(port);
  if (port >= 1 && port <= kSurfaceCount && SurfaceLayerHooks.RefreshSurfaceBank) SurfaceLayerHooks.RefreshSurfaceBank(port);
}

// --- initialisation ------------------------------------------------------------------

void TMasterForm::InitialiseConsole() {
  Report("Initialise Console");
  MainWindowHandle = Handle();
  ScreenForms[0] = this;
  InitLCDGlyphs();
  // Saves killed in an earlier run left their unfinished files behind.
  RemoveStaleSaveTemporaries();
  // A stop signal ends the wait; its close is then taken by the loop.
  if (OfflineMode == 0 && IniSettings.StartupDelay > 0)
    sys::WaitForCloseRequest(uint32_t(IniSettings.StartupDelay) * 1000);
  if (!IniSettings.NetworkAdapterName.empty()) {
    // The last adapter of that description wins.
    tNetAdaptersList adapters;
    for (const auto& a : adapters.AdapterInfo)
      if (a.Description == IniSettings.NetworkAdapterName && !a.FirstIpAddress().empty())
        LocalIPAddress = a.FirstIpAddress();
  }
  // Off its segment (tests, a second console on this machine) the
  // console's own address is given.
  if (const char* own = std::getenv("TARSINE_LOCAL_ADDRESS"); own && *own) {
    uint32_t parsed = 0;
    if (net::ParseIPv4(own, parsed))
      LocalIPAddress = own;
    else
      LogLine(std::string("TARSINE_LOCAL_ADDRESS ignored: not an IPv4 address: ") + own);
  }
  if (LocalIPAddress.empty()) LocalIPAddress = net::HostNameAddress();
  const bool waitForEngine = !NoEngine && !IniSettings.EngineUDP;
  if (OfflineMode == 0) InitialiseEngineLink(Handle(), waitForEngine);
  if (EngineMessengerForm) EngineMessengerForm->fOnConnected = [this] { EngineConnected(); };
  for (int i = 1; i <= kSurfaceCount; ++i)
    ScreenForms[size_t(i)] = SurfaceLayerHooks.CreateSurfaceForm ? SurfaceLayerHooks.CreateSurfaceForm(i) : nullptr;
  // On a desktop the screens lie side by side as the bays stand: the left
  // bay, the master screen, the right bay, then the centre bay.
  if (ui::DisplayOpen())
    ui::LayOutScreenWindows({ScreenForms[1], ScreenForms[0], ScreenForms[2], ScreenForms[kSurfaceCount]});
  // The meter bridges stand above the bays of a console with surfaces.
  if (NoSurface == 0 && ScreenLayerHooks.CreateMeterBridges) ScreenLayerHooks.CreateMeterBridges();
  if (ScreenLayerHooks.CreateScreenSelect) ScreenLayerHooks.CreateScreenSelect();
  if (SnapshotLayerHooks.StartCueModes) SnapshotLayerHooks.StartCueModes();
  if (IniSettings.StatusIndicators) ShowSystemStatusForm(true);
  CreateSessionStatusForm(this);
  StartTick();
  Show();
  driveWatcher_ = std::make_unique<sys::TDriveWatcher>(Handle(), kDeviceChange);
  if (NoEngine || IniSettings.EngineUDP) ContinueInitialisation();
}

void TMasterForm::StartTick() {
  if (OfflineMode == -1 || NoSurface == 1) {
    SurfaceDeviceType[0] = 40;
    SurfaceDeviceType[1] = 41;
    SurfaceDeviceType[2] = 41;
    // Without the surface's timecode section the console keeps its own time.
    InternalTimecode = LocalTransport;
    TickRunning = StartMMTimer(10, LocalTransport ? InternalTimecodeTick : SurfaceTimerProc);
    return;
  }
  const std::string warning = BoardLibraryWarning();
  if (!warning.empty()) ShowWarning(warning, 0);
  StartSurfaceLink(Handle(), false, false);
  InitialiseSurfacePorts();
  TickRunning = true;
}

void TMasterForm::ContinueInitialisation() {
  if (ContinueStarted) return;
  ContinueStarted = true;
  Report("Continue Initialisation");
  // The surface boards start their own work.
  for (int port = 0; port <= kSurfaceCount; ++port) {
    if (!SurfacePortEnabled(port) || !SurfacePortsOpen.load()) continue;
    SendSurfaceMessage(port, std::string{char(smSectionCommand), 'E', '\0'});
    SendSurfaceMessage(port, std::string{char(smSectionCommand), 'E', '\1'});
  }
  if (!NoEngine) {
    NVRManager.LogRecovery = !IniSettings.Logging.empty() && (IniSettings.Logging[0] == 'r' || IniSettings.Logging[0] == 'R');
    // The label of the engine host's own store, as its board reported it
    // at the link's start: the recovery file written with it matches the
    // state the host replayed to the engine.
    NVRManager.Detect(EngineHost ? EngineHost->RecoveryState : 0);
    RecoveryStorageCount = IniSettings.RecoveryStorageInterval;
  }
  // Before the console exists the bridge table is only checked; it is
  // built from the console once there is one.
  const auto& initialiseRelay = ExternalLayerHooks.InitialiseControlRelay;
  if (ControlRelayPresent && initialiseRelay) initialiseRelay(true, ControlRelayInitRequired);
  const std::string recovered = RecoveryControl();
  if (ControlRelayInitRequired) initialiseRelay(false, ControlRelayInitRequired);
  if (IniSettings.WavesEnabled && NetworkLayerHooks.StartPluginLink) {
    // The plug-in server is handed the session the console starts with.
    std::string file = recovered == StartupSessionFile ? recovered : ::SessionFileName;
    if (!file.empty() && file.back() == '/') file.clear();
    NetworkLayerHooks.StartPluginLink(file);
  }
  if (IniSettings.Network) {
    if (NetworkLayerHooks.StartNetwork) NetworkLayerHooks.StartNetwork();
    Report("Network opened");
  }
  CreateTransport();
  if (auto* transport = OpenPanels().Find<ITransportPanel>()) transport->CreateAtStart();
  if (IniSettings.EnableRemoteGUI && NetworkLayerHooks.StartRemoteHub) {
    NetworkLayerHooks.StartRemoteHub();
    Report("Remote GUI hub opened");
  }
  SetSessionChanged(IniSettings.SessionModified);
  Report("Initialise Console complete");
  JustStarted = true;
  InitialisationComplete = true;
}

std::string TMasterForm::RecoveryControl() {
  const bool latestExists = sys::FileExists(LastSessionFile);
  const bool startupExists = sys::FileExists(StartupSessionFile);
  int choice = IniSettings.LoadStartup ? 203 : 202;
  bool recoveryOffered = false;
  if (latestExists) {
    choice = 204;
    recoveryOffered = true;
  }
  bool nothingLoaded = true;
  std::string loaded;
  ::SessionFileName = IniSettings.SessionFileName;
  // The console is taken down and built again around a load.
  auto load = [this, &loaded, &nothingLoaded](const std::function<int()>& reader, const std::string& name) {
    Initialising = true;
    ConsoleBuildFinished = false;
    // The load builds the console it read (StartConsole).
    if (reader() == 0) {
      nothingLoaded = false;
      loaded = name;
      ConsoleBuildFinished = true;
    }
  };
  if (choice == 203 && startupExists) {
    load([] { return LoadSession(StartupSessionFile); }, StartupSessionFile);
    if (nothingLoaded) {
      // A damaged startup session is never replaced without a word.
      const std::string text = "Startup Session\r\nThe startup session could not be loaded; a default console was built";
      LogLine("The startup session could not be loaded; a default console was built");
      ShowInformation(text, 0);
    }
  }
  if (choice == 204) {
    load([] { return RecoverSession(); }, LastSessionFile);
    if (nothingLoaded && startupExists) load([] { return LoadSession(StartupSessionFile); }, StartupSessionFile);
    if (!nothingLoaded)
      ShowInformation(IniSettings.PreviousShutdown == esRestart
                          ? "Session Recovery\r\nThis session has been restored following a restart"
                          : "Session Recovery\r\nThis session has been recovered following an abnormal shut down",
                      0);
    else
      ShowInformation("Session Recovery\r\nThe last session could not be recovered; a default console was built", 0);
  }
  if (!nothingLoaded) return loaded;
  if (nothingLoaded) {
    UseSavedFormPositions = !recoveryOffered && !IniSettings.DefaultPositions;
    if (!IniSettings.SessionFileName.empty() && IniSettings.SessionFileName.back() != '/')
      IniSettings.SessionFileName = sys::ExtractFilePath(IniSettings.SessionFileName);
    IniSettings.SessionFileDate = 0;
    Initialising = true;
    ConsoleBuildFinished = false;
    DMAList.Stop();
    delete TheConsole;
    TheConsole = new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    StartConsole();
    ConsoleBuildFinished = true;
  }
  return "";
}

// --- idle work -------------------------------------------------------------------------

bool ChannelListsShowChange(const tControlID& ID) {
  const uint8_t p = ID.Parameter, m = ID.Module;
  if ((m == mtInput || m == mtBussTrim) && p == 128) return true;
  if ((m == mtFader || m == mtControlGroup || m == mtSoft) && (p == 5 || p == ci::FullSafe)) return true;
  if (m == mtGroupSend) return true;
  return IsPivexGroup(ID.ChannelType) && (p == ci::EQSafe || p == ci::DynamicsSafe);
}

bool TMasterForm::ServiceChangedControllers() {
  bool taken = false;
  tRTControl* c = nullptr;
  if (FaderQueue().Retrieve(c)) {
    taken = true;
    // The motor faders showing the control follow it.
    if ((c->Changes & chValue) && SurfaceLayerHooks.SetSurfaceFaderValue)
      for (int i = 0; i < c->Tallys.Count(); ++i) {
        const tTally t = c->Tallys[i];
        if (t.Kind == 1 && t.ElementType == kTallyMotorFader) SurfaceLayerHooks.SetSurfaceFaderValue(t.Port, t.Element, c->Value);
      }
  } else if (ChangedQueue().Retrieve(c)) {
    taken = true;
    if (NetworkLayerHooks.RemoteHubControllerChanged) NetworkLayerHooks.RemoteHubControllerChanged(c);
    if (NetworkLayerHooks.ControllerChanged) NetworkLayerHooks.ControllerChanged(c);
    if (c->Changes & chValue) {
      // Screen objects registered with the controller show the change, and
      // the surface switches showing it light their LEDs.
      for (int i = c->Tallys.Count() - 1; i >= 0; --i) {
        if (i >= c->Tallys.Count()) continue;
        const tTally t = c->Tallys[i];
        if (t.Kind == 0 && t.Object)
          t.Object->TallyChanged();
        else if (t.Kind == 1 && t.ElementType == kTallySurfaceSwitch && ModelSurfaceHooks.SetSwitchLED &&
                 !(c->Lib && c->Lib->DataType == 1))
          ModelSurfaceHooks.SetSwitchLED(t.Port, t.Element, int(std::lround(c->Value)));
        else if (t.Kind == 1 && t.ElementType == kTallySurfaceLCD && SurfaceLayerHooks.DisplayStripLCDValue)
          if (auto* ctl = dynamic_cast<tController*>(c)) SurfaceLayerHooks.DisplayStripLCDValue(t.Port, t.Element, ctl);
      }
      if (SurfaceLayerHooks.ControllerChanged)
        if (auto* ctl = dynamic_cast<tController*>(c)) SurfaceLayerHooks.ControllerChanged(ctl);
      // After the displays, and while the change still says where it came
      // from: the relay sends it to the devices that have it.
      if (ExternalLayerHooks.SendControllerToRelay) ExternalLayerHooks.SendControllerToRelay(c);
      if (c->NextValue == c->Value) c->Changes = 0;
      if (auto* ctl = dynamic_cast<tController*>(c); ctl && c->Lib && c->Lib->DataType <= 2) ctl->NVRstore();
      // An interface box shows the names of the outputs its network card
      // carries, with their sources.
      if (auto* ctl = dynamic_cast<tController*>(c);
          ctl && ctl->ID.Module == mtOutputSocket && (ctl->ID.Parameter == 0 || ctl->ID.Parameter == 255))
        if (auto* ch = dynamic_cast<tChannel*>(ctl->Channel()); ch && SocketType(ch->ID()) == kBoxNetworkCardType)
          SendChannelNameToCard(*ch);
      // The open channel list is filled again in idle time.
      if (auto* ctl = dynamic_cast<tController*>(c);
          ctl && ChannelListsShowChange(ctl->ID) && OpenPanels().Find<IChannelListPanel>())
        RefreshChannelListsRequired = true;
    }
  }
  if (ChangedQueue().Empty() && TheConsole) {
    // Every build, at start-up and after each load, ends with the
    // surface's first assignment.
    if (CompleteBuildPending && !StartConsoleRunning) {
      CompleteBuildPending = false;
      CompleteConsoleBuild();
    }
    if (Initialising && ConsoleBuildFinished) {
      Initialising = false;
      RepeatDiagnosticCount = 20;
      if (NVRManager.Detected) NVRManager.EndRecovery();
      // The Transport panel laid out during the build gets its locate keys
      // back.
      if (auto* transport = OpenPanels().Find<ITransportPanel>()) transport->GetValues();
      if (ScreenLayerHooks.RestoreLiveSecurity) ScreenLayerHooks.RestoreLiveSecurity();
      Report("End Initialising");
    }
  }
  return taken;
}

void TMasterForm::Idle(bool& done) {
  done = true;
  if (InputQueue().Empty() && !WaitingForReply) done = !ServiceChangedControllers();
  // The end of a cue recall is announced once its deferred fader mutes
  // have gone out.
  if (done && SnapshotLayerHooks.RecallFinished && SnapshotLayerHooks.RecallFinished() &&
      DeferredFaderMessages().empty() && CommandList)
    CommandList->Execute(1800, 255, 0, 0, false);
  if (!done || Initialising) return;
  // The recorded automation is taken one record a call, so that a long
  // pass does not hold the screens.
  if (IniSettings.DynAutoActive && ChangedQueue().Empty() && !ConsoleBuildOrLoadRunning() &&
      StoreRecordedAutomation()) {
    done = false;
    return;
  }
  // One EQ graph is recomputed and painted per idle call.
  if (EQGraphList.Service_Changes()) done = false;
  // Waiting LCD key glyphs go out while their port's output queue is empty.
  if (SendPendingLCDGlyphs()) done = false;
  // The open channel list is filled again when what it shows changed.
  if (RefreshChannelListsRequired) {
    RefreshChannelListsRequired = false;
    if (auto* list = OpenPanels().Find<IChannelListPanel>()) {
      list->RefreshList();
      done = false;
    }
  }
  // The strip screens not on view are built one per call after a build.
  if (StripBuildCursor.Surface != 0 && BuildNextStripForms()) {
    done = false;
    return;
  }
  // Then the banks' overview windows, one per call.
  if (StripBuildCursor.Surface == 0 && BuildNextBankOverview()) {
    done = false;
    return;
  }
  if (ScreenLayerHooks.RedrawOneMeterForm && ScreenLayerHooks.RedrawOneMeterForm()) {
    done = false;
    return;
  }
  if (ScreenLayerHooks.BuildBridgeMeterFormsWhenIdle) {
    if (ScreenLayerHooks.BuildBridgeMeterFormsWhenIdle(true) || ScreenLayerHooks.BuildBridgeMeterFormsWhenIdle(false))
      done = false;
  }
}

// --- the tick ----------------------------------------------------------------------------

namespace {
constexpr int32_t kOSCMeterHoldPolls = 9000;
constexpr int32_t kMIDIPortCount = 3;
constexpr int kRelayTextSize = 256;
constexpr int kRelayMIDISize = 255;

// A received command as the console command record macros also store: a
// 20-byte record with the value (its bits as the relay gives them), or one
// of 15 + length bytes with the text.
std::string RelayCommandRecord(const uint8_t* ID, uint16_t Group, int32_t Index, uint32_t Value, const char* Text,
                               uint8_t DataType) {
  const tControlID id(ID[0], ID[1], ID[2], ID[3], ID[4]);
  if (*Text) return tMacroCommandRec::Text(Group, id, Index, Text).Bytes;
  float value;
  std::memcpy(&value, &Value, sizeof value);
  return tMacroCommandRec::Controller(Group, id, Index, DataType, value).Bytes;
}

std::string HexPairs(const uint8_t* Bytes, int32_t Count) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (int32_t i = 0; i < Count; ++i) {
    if (i) out += ' ';
    out += kDigits[Bytes[i] >> 4];
    out += kDigits[Bytes[i] & 15];
  }
  return out;
}
}  // namespace

void TMasterForm::PollControlRelay() {
  if (!ControlRelayPresent) return;
  // MIDI out goes even while external control is off.
  uint8_t midi[kRelayMIDISize];
  for (;;) {
    int32_t port = 0;
    const int32_t count = relay::Relay.ReadControlRelayMIDIout(&port, midi, kRelayMIDISize);
    if (port == 0 || count <= 0) break;
    if (port > kMIDIPortCount) continue;
    if (Logging.RelayTraffic.load()) LogLine("MIDI out: " + HexPairs(midi, count));
    if (ModelExtControlHooks.SendMIDIMessage)
      ModelExtControlHooks.SendMIDIMessage(port, std::string(reinterpret_cast<const char*>(midi), size_t(count)));
  }
  if (PollControlRelayCount > 0) --PollControlRelayCount;
  for (;;) {
    uint8_t id[5] = {};
    uint16_t group = 0;
    int32_t index = 0;
    uint32_t value = 0;
    char text[kRelayTextSize] = {};
    const uint8_t* command = relay::Relay.ReadCommandToConsole(id, &group, &index, &value, text);
    const bool any = (id[0] | id[1] | id[2] | id[3]) != 0 || id[4] != 0;
    if (!any) break;
    if (!IniSettings.ExternalControlEnabled) continue;
    PollControlRelayCount = kOSCMeterHoldPolls;
    const uint8_t dataType = command ? command[7] : 0;
    if (ExternalLayerHooks.ExecuteBridgeCommand)
      ExternalLayerHooks.ExecuteBridgeCommand(RelayCommandRecord(id, group, index, value, text, dataType));
  }
  if (!IniSettings.ExternalControlEnabled) return;
  relay::Relay.ServiceOSCBundles(relay::SettingsPair(IniSettings.ExternalControlEnabled, IniSettings.HUIActiveSensing));
  // Meters go out on every second poll, and only while a remote has talked
  // to the console in the last 90 seconds.
  if (!ExternalLayerHooks.HasOSCMeters || !ExternalLayerHooks.HasOSCMeters()) return;
  OSCmetersToggle = !OSCmetersToggle;
  if (OSCmetersToggle && PollControlRelayCount > 0 && ExternalLayerHooks.SendOSCMeters)
    ExternalLayerHooks.SendOSCMeters();
}

void TMasterForm::umQFInterrupt() {
  const uint32_t now = TickCount.load();
  if (now == LastQFCount || !TickRunning) return;
  // How late the tick runs after the timer thread posted it: a benchmark
  // reads it from the timing record.
  if (const uint64_t posted = sys::HandlingPostedAt(); posted && sys::TimingRecorded())
    sys::MarkTiming("tick-late", sys::MicroTicks() - posted);
  // What the tick changes on the screens is painted by the display pump,
  // once per window, not control by control while the tick holds the
  // surface and the engine waiting.
  const ui::TPaintsDeferred deferred;
  QFTimerEvent();
  LastQFCount = TickCount.load();
}

void TMasterForm::QFTimerEvent() {
  if (SurfaceLayerHooks.FaderHoldCountdown) SurfaceLayerHooks.FaderHoldCountdown();
  const bool localIOKnown = LocalIOPort.load() != 0;
  uint8_t timecodePort = TimecodePort.load();
  const uint32_t deadline = sys::GetTickCount() + kSurfaceInputBudgetMs;
  int port = 0;
  std::string msg;
  while (int32_t(deadline - sys::GetTickCount()) > 0 && ReceiveSurfaceMessage(port, msg, 255)) {
    std::string asideMsg;
    int asidePort = -1;
    if (msg.size() > 5 && uint8_t(msg[0]) == smTouch && uint8_t(msg[5]) == kTouchMoveState) {
      // Only the newest position of a moving finger matters.
      int p2 = 0;
      std::string next;
      while (ReceiveSurfaceMessage(p2, next, 255)) {
        if (p2 == port && next.size() > 5 && uint8_t(next[0]) == smTouch && uint8_t(next[5]) == kTouchMoveState) {
          msg = next;
          continue;
        }
        asideMsg = next;
        asidePort = p2;
        break;
      }
    }
    HandleSurfaceMessage(port, msg);
    if (asidePort >= 0) HandleSurfaceMessage(asidePort, asideMsg);
    if (!localIOKnown && LocalIOPort.load() != 0 && !NoEngine) Engine_SendLocalIOQ(0);
    // A timecode section found on a port (or on another) knows nothing of
    // the session's source, rate and outputs until it is told.
    if (const uint8_t found = TimecodePort.load(); found != timecodePort) {
      timecodePort = found;
      if (found != 0)
        if (ITimecodeSettings* t = OpenPanels().Find<ITimecodeSettings>()) t->SendTimecodeSettings();
    }
  }
  if (!TheConsole) return;
  if (ControlRelayPresent && !WaitingForReply) PollControlRelay();
  const int32_t now = CurrentAutomationTime();
  if (now != PrevTimecode && !ConsoleBuildOrLoadRunning()) {
    // Automation is played while the time runs and chased while it stands;
    // passing events at winding speed would only flood the controls.
    if (IniSettings.DynAutoActive && !(TransportState & (tsFForward | tsRewind))) {
      if (!AutomationRunning)
        ServiceAutomation(now);
      else if (!(TransportState & tsLocateReached))
        PlayAutomationEvents(now);
    }
    // The automatic stop and the loop look at each step of the time.
    if (AutomationRunning && TransportModule) TransportModule->CheckLooping(PrevTimecode, now);
  }
  PrevTimecode = now;
  if (!WaitingForReply) {
    if (NetworkLayerHooks.ServiceNetwork) NetworkLayerHooks.ServiceNetwork();
    if (NetworkLayerHooks.ServiceRemoteHub) NetworkLayerHooks.ServiceRemoteHub();
    SendDeferredEngineMessages(false);
    ServiceRTControls();
  }
  if (!NoEngine) ServiceEngineOnTick(false);
  ServiceOptocoreOnTick();
  IODeviceManager.ServiceDeviceQueues();
  if (ScreenLayerHooks.ServiceRoutingRipples) ScreenLayerHooks.ServiceRoutingRipples();
  if (ScreenLayerHooks.ServiceOptocoreRemap) ScreenLayerHooks.ServiceOptocoreRemap();
  if ((TickCount.load() & ~3u) == (LastQFCount & ~3u)) return;
  // Every fourth count: the heavy work.
  DMAList.Processed();
  BridgeList.CheckNeedSending();
  if (!WaitingForReply) {
    ServiceGateModeTimers();
    if (InputQueue().Empty()) ServiceChangedControllers();
    if (SnapshotLayerHooks.QFProcess) SnapshotLayerHooks.QFProcess();
  }
  if (auto* transport = OpenPanels().Find<ITransportPanel>()) transport->Update_Timecode(CurrentTimecode.load());
  if (!NoEngine) Engine_PollStatus();
  tVideoLinkModule::ServiceCommands();
  if (NetworkLayerHooks.DiagnosticsQFProcess) NetworkLayerHooks.DiagnosticsQFProcess();
}

void TMasterForm::HandleSurfaceMessage(int port, const std::string& m) {
  if (m.empty()) return;
  const uint8_t code = uint8_t(m[0]);
  auto data = [&](size_t i) { return i < m.size() ? uint8_t(m[i]) : uint8_t(0); };
  const bool unattended = OperatorLockHooks.SecurityState && OperatorLockHooks.SecurityState() == lsUnattended;
  switch (code) {
    case smIdentify:
      if (port == SwitcherPort.load() && port != 0 && noteSwitcherIdent_ == 0) SendSurfaceMessage(port, "Z");
      return;
    case smTimecode:
    case smFrameRate:
    case smTransport:
      // Only the timecode section keeps the time and the transport.
      if (port != TimecodePort.load()) return;
      HandleTimecodeMessage(m);
      if (code == smFrameRate)
        if (ITimecodeSettings* t = OpenPanels().Find<ITimecodeSettings>()) t->ReceivedFrameRateChanged();
      return;
    case smGPIInput:
      // The bank is the GPIO board's place among the relay boards.
      for (int bank = 0; bank < 4; ++bank)
        if (RelayBoardPorts[bank] == port && port != 0 && ExternalLayerHooks.GPIMessage)
          ExternalLayerHooks.GPIMessage(bank, m);
      return;
    case smSwitcher:
    case smOutputState:
    case smMIDI:
      // Their owners (network, GPI, MIDI) are not part of the program yet.
      return;
    case smFader:
    case smFaderTouch:
      if (unattended) {
        // The lock screen drives a moved fader back to where the console
        // put it; an unknown position is never sent.
        const int surface = port == 0 && data(1) != 12 ? 3 : port;
        const int pos = SurfaceLayerHooks.LastFaderPosition ? SurfaceLayerHooks.LastFaderPosition(surface, data(1)) : -1;
        if (pos >= 0) SendSurfaceMessage(port, std::string{char(smFader), char(data(1)), char(pos & 0xFF)});
        return;
      }
      break;
    default:
      if (unattended) return;
      break;
  }
  if (SurfaceLayerHooks.ProcessSurfaceMessage) SurfaceLayerHooks.ProcessSurfaceMessage(port, m);
}

// --- the repeat timer ------------------------------------------------------------------------

void TMasterForm::RepeatTimerEvent() {
  if (SurfaceLayerHooks.ServiceHeldSwitches) SurfaceLayerHooks.ServiceHeldSwitches();
  if (ScreenLayerHooks.ServiceEnlargedReadouts) ScreenLayerHooks.ServiceEnlargedReadouts();
  if (ScreenLayerHooks.ServiceChannelLCDTimers) ScreenLayerHooks.ServiceChannelLCDTimers();
  ServiceBackstopFaderTimers();
  ServiceOptocoreOnRepeat(TheConsole != nullptr, RepeatDiagnosticCount <= 1);
  ServiceBoxSendQueues();
  if (NetworkLayerHooks.ServicePluginLink) NetworkLayerHooks.ServicePluginLink();
  if (ScreenLayerHooks.ServiceEffectsRack) ScreenLayerHooks.ServiceEffectsRack();
  if (ScreenLayerHooks.ServiceIdentTones) ScreenLayerHooks.ServiceIdentTones();
  if (auto* transport = OpenPanels().Find<ITransportPanel>()) transport->Update_Sync();
  if (NetworkLayerHooks.DiagnosticsBackground) NetworkLayerHooks.DiagnosticsBackground();
  if (--FlashCount <= 0) {
    FlashPhase = !FlashPhase;
    FlashCount = 4;
    TouchedKnobs32().Flash(FlashPhase);
    if (ScreenLayerHooks.FlashAuxNodes) ScreenLayerHooks.FlashAuxNodes(FlashPhase);
    if (ScreenLayerHooks.FlashAMMPanel) ScreenLayerHooks.FlashAMMPanel(FlashPhase);
    if (AutoChannels && OpenPanels().Find<IMixEditorPanel>()) AutoChannels->Flash(FlashPhase);
    for (tRTControl* c : std::vector<tRTControl*>(FlashControlsList()))
      if (c->FlashLevel == 0) RemoveFromFlashList(c);
  }
  if (--RepeatDiagnosticCount <= 0) {
    if (RepeatDiagnosticCount == 0 && JustStarted) {
      for (int i = 1; i <= kSurfaceCount; ++i)
        if (ScreenForms[size_t(i)]) ScreenForms[size_t(i)]->Show();
      RefreshMenuRequired = true;
      JustStarted = false;
    }
    if (Initialising && !NoEngine && !ContinueStarted) {
      const bool connected = EngineMessengerForm && EngineMessengerForm->IsConnected();
      if (!connected && ++EngineStartTimeout == kEngineWaitSeconds) {
        ShowWarning("No USB or Ethernet connection established with the engine\r\nPlease power cycle the console or "
                    "run the Engine Host Recovery process.\r\nFor assistance, please contact Kelvra Support.",
                    0);
        sys::PostMessage(Handle(), sys::UM_CONTINUE_STARTUP, 0, 0);
      }
    }
    RepeatDiagnosticCount = 10;
    IODeviceManager.ServiceAYTs();
    if (NetworkLayerHooks.DiagnosticsRefresh) NetworkLayerHooks.DiagnosticsRefresh();
    if (NetworkLayerHooks.MonitorNetwork) NetworkLayerHooks.MonitorNetwork();
    if (!NoEngine && !Initialising) {
      if (RecoveryStorageCount > 0) --RecoveryStorageCount;
      if (RecoveryStorageCount == 0 && NVRManager.Detected) {
        NVRManager.StoreControllers();
        RecoveryStorageCount = IniSettings.RecoveryStorageInterval;
      }
      PollEngineStatus();
      if (ScreenLayerHooks.CheckSyncSource) ScreenLayerHooks.CheckSyncSource();
    }
  }
  if (RefreshMenuRequired) RefreshMenuButtons();
  ServiceAutoSave();
  if (RemoteTransmitClose && (!NetworkLayerHooks.OutputQueued || NetworkLayerHooks.OutputQueued() == 0))
    RequestMainFormClose();
}

void TMasterForm::ServiceAutoSave() {
  if (AutoSaveCountdown <= 0 || WaitingForReply || Initialising || !TheConsole) return;
  // Never while another console copies a file to or from this one.
  if (NetworkLayerHooks.FileTransferRunning && NetworkLayerHooks.FileTransferRunning()) return;
  if (--AutoSaveCountdown > 0) return;
  // The copy that a crash recovery starts from; the countdown goes on from
  // the options (0 with automatic saving off).
  SaveSession(LastSessionFile, false);
  SetAutoSaveCountdown(false);
}

void TMasterForm::PollEngineStatus() {
  auto request = [](uint16_t id, int band) {
    tEngineHeader h{};
    Engine_SetHeader(id, band, 0, 0, h);
    Engine_SendValue(3, h, 0);
  };
  for (uint16_t id : {45, 46, 47, 67, 68, 14}) request(id, 0);
  for (int band : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 15, 20, 32, 33}) request(9, band);
  if (!SyncSourceLogged && EngineSampleRates[0] != 0.0f) {
    SyncSourceLogged = true;
    if (ScreenLayerHooks.LogAudioSyncSource) ScreenLayerHooks.LogAudioSyncSource();
  }
}

// --- window messages -------------------------------------------------------------------------

bool TMasterForm::MouseWheelHandler(ui::TShiftState Shift, int WheelDelta, int X, int Y) {
  if (IniSettings.MouseWheelTouchTurn && WheelDelta != 0 && SurfaceLayerHooks.TurnTouchTurnLabel &&
      SurfaceLayerHooks.TurnTouchTurnLabel(WheelDelta > 0 ? 1 : -1))
    return true;
  return ui::TForm::MouseWheelHandler(Shift, WheelDelta, X, Y);
}

void TMasterForm::WndProc(sys::TMessage& msg) {
  switch (msg.Msg) {
    case sys::UM_TICK:
      umQFInterrupt();
      return;
    case sys::UM_OVERLOAD:
      umOverload(msg);
      return;
    case kWSController:
      umWSController(msg);
      return;
    case ui::UM_TOUCHSCREEN:
      umTouchScreen(msg);
      return;
    case sys::UM_CONTINUE_STARTUP:
      ContinueInitialisation();
      return;
    case sys::UM_LOG:
      umLog(msg);
      return;
    case kCommand:
      wmCommand(uint16_t(msg.WParam & 0xFFFF), uint16_t((msg.WParam >> 16) & 0xFFFF), msg.LParam);
      return;
    case kRecordLocate:
      // A key captured with Record held becomes the point on that key.
      if (CommandList)
        CommandList->Execute(kLocatePointsCommand, kNewLocatePointSubID, int32_t(msg.WParam),
                             tCommandValue(int32_t(msg.LParam)), true);
      return;
    case kInternalClockStopMessage:
      InternalClockStopRequested();
      return;
    case kStartAutomation:
      if (IniSettings.DynAutoActive) StartAutomationPassMessage(int32_t(msg.WParam), int32_t(msg.LParam));
      return;
    case kKeepAutomation:
      if (IniSettings.DynAutoActive) KeepAutomationPassMessage(int32_t(msg.WParam), int32_t(msg.LParam));
      return;
    case kTimeAlignControls:
      if (IniSettings.DynAutoActive) TimeAlignControlsMessage(int32_t(msg.LParam));
      return;
    case kRaiseWindow:
      Show();
      return;
    case kDeviceChange:
      // A drive that went is gone at once; one that came is offered once the
      // arrival thread has looked at it.
      if (FileScreen) FileScreen->CheckRemovable();
      StartDeviceArrivalThread();
      return;
    case kWindowClose:
      // The window's close: a plain close.
      RequestMainFormClose();
      return;
    case UM_STOP_SIGNAL:
      StopSignalClose();
      return;
    default:
      if (NetworkLayerHooks.PluginLinkMessage && NetworkLayerHooks.PluginLinkMessage(msg.Msg)) return;
      ui::TForm::WndProc(msg);
  }
}

void TMasterForm::umOverload(sys::TMessage& msg) {
  const uint8_t code = uint8_t(msg.WParam & 0xFF);
  const int32_t param = int32_t(msg.LParam);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%.8X", uint32_t(param));
  const std::string dec = std::to_string(param);
  std::string text;
  switch (code) {
    case 32: text = "Overload\r\nEngine DSP  Queue overflow"; break;
    case 129: text = std::string("Overload\r\nInput Processing ") + hex + " Queue overflow"; break;
    case 130: break;
    case 131: text = std::string("Overload\r\nAutomation Database ") + hex + " Queue overflow"; break;
    case 132: text = std::string("Overload\r\nWorkSurface Input ") + hex + " Queue overflow"; break;
    case 133: text = "Overload\r\nWorkSurface " + dec + " Output Queue overflow"; break;
    case 134: text = std::string("Overload\r\nConsole Network Input from ") + hex + " Queue overflow"; break;
    case 135: text = "Overload\r\nConsole Network Output Queue overflow"; break;
    case 136: text = "Overload\r\nISA Input Queue overflow " + dec + " free"; break;
    case 137: text = "Overload\r\nZ5Driver WorkSurface Output Queue overflow"; break;
    case 138:
      text = "WorkSurface " + std::to_string(param & 0xFFFF) + " NAK " + std::to_string((param >> 16) & 0xFFFF) +
             " received";
      break;
    case 139: text = "WorkSurface " + dec + " Reset Ack received"; break;
    default: text = "Overload\r\nunknown message " + std::to_string(code); break;
  }
  if (!text.empty()) {
    const bool shown = Logging.Engine.load() || Logging.Serial.load() || Logging.RTTrace.load() ||
                       !IniSettings.Logging.empty();
    if (shown && MessageProc) MessageProc(text);
    LogLine(text);
  }
  ClearOverload(code);
  if (code == 130)
    for (int i = 0; i < 8; ++i) ServiceChangedControllers();
  if (code == 133) RefreshSurface(param);
}

void TMasterForm::umWSController(sys::TMessage& msg) {
  for (int i = ControlCount() - 1; i >= 1; --i) {
    auto* f = dynamic_cast<TTouchForm*>(Controls(i));
    if (f && f->Visible() && f->WantScrollButtons) {
      sys::SendMessage(f->Handle(), kWSController, msg.WParam, msg.LParam);
      // Taken: the surface does not scroll anything else with it.
      msg.Result = 1;
      return;
    }
  }
}

void TMasterForm::umTouchScreen(sys::TMessage& msg) {
  const int state = int(msg.WParam & 0xFF);
  const int x = int(msg.LParam & 0xFFFF), y = int((msg.LParam >> 16) & 0xFFFF);
  ui::TControl* target = nullptr;
  if (state == ui::tsTouch) {
    if (y + Top() >= kScreenHeight && NoSurface == 0) return;
    // The topmost touch form under the point, else the form itself.
    target = this;
    for (int i = ControlCount() - 1; i >= 0; --i) {
      ui::TControl* c = Controls(i);
      if (dynamic_cast<TTouchForm*>(c) && c->Visible() && c->BoundsRect().Contains(x, y)) {
        target = c;
        break;
      }
    }
    LastTouched = target;
  } else {
    // The window that took the press keeps the touch, while it still lies
    // on this screen (a panel may have closed meanwhile).
    target = LastTouched;
    bool present = target == this;
    for (int i = 0; !present && i < ControlCount(); ++i) present = Controls(i) == target;
    if (!present) target = nullptr;
    if (state == ui::tsRelease) LastTouched = nullptr;
  }
  if (!target) return;
  if (target == this) {
    ui::TForm::WndProc(msg);
    Update();
    return;
  }
  sys::SendMessage(static_cast<ui::TWinControl*>(target)->Handle(), ui::UM_TOUCHSCREEN, msg.WParam,
                   ui::TouchPoint(x - target->Left(), y - target->Top()));
  Update();
}

void TMasterForm::umLog(sys::TMessage& msg) {
  if (!msg.LParam || !LogTextShown()) return;
  const auto& text = *reinterpret_cast<const std::string*>(msg.LParam);
  if (MessageProc) MessageProc(text);
}

void TMasterForm::wmCommand(uint16_t item, uint16_t notifyCode, intptr_t value) {
  if (notifyCode == 0x300) return;
  if (item == 1000 && IniSettings.F1GeneratesError) throw std::runtime_error("This is a dummy error for testing");
  if (item >= 1000 && item <= 1007 && ExternalLayerHooks.FireKeyboardMacro &&
      ExternalLayerHooks.FireKeyboardMacro(item - 1000))
    return;
  if (!CommandList) return;
  if (item == 697 || item == 698 || item == 699) {
    CommandList->Execute(700, uint16_t(13 - (item - 697)), 0, -1, false);
  } else if (item >= 701 && item <= 708) {
    CommandList->Execute(700, uint16_t(item - 700), 0, -1, false);
  } else if (item == 709) {
    CommandList->Execute(700, 10, 0, -1, false);
  } else if (item == 120 || item == 914 || item == 915 || item == 916) {
    // Cursor and touch-turn keys need the pointer of a desktop; nothing to do
    // headless.
  } else if (value == reinterpret_cast<intptr_t>(&FileCommandPath) || value == reinterpret_cast<intptr_t>(&TemplateFolder)) {
    // A file screen's or the templates panel's choice: the command takes the
    // path as its text.
    CommandList->Execute(item, notifyCode, 0, tCommandValue::OfText(*reinterpret_cast<const std::string*>(value)), true);
  } else {
    CommandList->Execute(item, notifyCode, 0, int32_t(value), true);
  }
}

// --- exceptions --------------------------------------------------------------------------

void TMasterForm::LogException(const std::string& message) {
  ++ExceptionCount;
  LogLine("*** Exception: " + message);
  TWarningForm* box = ShowWarning("Exception Error in " + ConsoleName + " version " + std::to_string(SoftwareBuild) +
                                      "\r\n" + message,
                                  0);
  box->CancelFade();
  box->OnDestroy = [](ui::TObject*) {
    if (MasterForm) MasterForm->AcknowledgeException();
  };
  ErrorBeep();
}

void TMasterForm::AcknowledgeException() {
  if (ExceptionCount > 0) --ExceptionCount;
}

// --- shut-down ---------------------------------------------------------------------------

void TMasterForm::ComposeCloseTexts(std::string& screen, std::string& log) const {
  screen = "Shutting Down\r\nPlease wait while the console ";
  switch (ExitState) {
    case esShutDown:
    case esShutDownAll:
      screen += "shuts down";
      log = "normal shut down";
      break;
    case esRestart:
      screen += "restarts";
      log = "restart command - system being rebooted";
      break;
    case esUpdateSoftware:
      if (UpdateSoftwareFilename.empty()) {
        screen += "restarts";
        log = "restart command - system being rebooted";
      } else {
        screen += "closes\r\nthen press the Unzip button\r\nPlease do not remove the USB drive until this has finished";
        log = "updating software from file " + UpdateSoftwareFilename;
      }
      break;
    default:
      screen += "closes";
      log = "quitting to Windows";
      break;
  }
}

namespace {
// How long the close gives the work surface to take its last messages
// before its link stops: a second, or what TARSINE_SURFACE_CLOSE_MS says
// (tests that end a console many times over shorten it).
uint32_t SurfaceCloseWait() {
  constexpr uint32_t kWait = 1000, kLongest = 10000;
  const char* text = std::getenv("TARSINE_SURFACE_CLOSE_MS");
  if (!text || !*text) return kWait;
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || ms < 0 || ms > long(kLongest)) {
    LogLine(std::string("TARSINE_SURFACE_CLOSE_MS \"") + text + "\" ignored: not a whole number of 0 to 10000");
    return kWait;
  }
  return uint32_t(ms);
}
}  // namespace

bool TMasterForm::FormClose() {
  if (closing_) return false;
  if (ExitState != esShutDown && ExitState != esShutDownAll && !CheckLiveSecurity(nullptr, kSecurityExitClass, 0)) {
    ExitState = 0;
    return false;
  }
  if (ExitState == 0) ExitState = esQuitToWindows;
  const bool confirmed =
      RemoteTransmitClose || ExitState == esShutDown || ExitState == esShutDownAll || stopSignalled_;
  if (!confirmed && SessionChanged && TheConsole) {
    // An unsaved session is never dropped without the operator's answer.
    ConfirmBox(this, ClientRect(), UnsavedSessionQuestion(),
               [this](tConfirmForm*, bool yes) {
                 if (!yes) {
                   ExitState = 0;
                   return;
                 }
                 SetSessionChanged(false);
                 RequestMainFormClose();
               },
               0);
    return false;
  }
  if (!RemoteTransmitClose && NetworkLayerHooks.LeaveConsoleNetwork && NetworkLayerHooks.LeaveConsoleNetwork()) {
    RemoteTransmitClose = true;
    return false;
  }
  closing_ = true;
  // A session still being written is finished before the console goes.
  FinishFileSave(true);
  repeatTimer_.SetEnabled(false);
  std::string screenText, logText;
  ComposeCloseTexts(screenText, logText);
  if (ExitState == esQuitToWindows || ExitState == esShutDown) {
    const uint8_t ident = SurfaceDeviceStatus[SwitcherPort.load() % kMaxSurfacePorts];
    if (SwitcherPort.load() != 0 && (ident & 0x30) == 0x30)
      screenText += std::string("\r\nSwitching to Engine ") + (SwitcherSide ? "A" : "B");
  }
  ShowInformation(screenText, 0);
  if (NetworkLayerHooks.StopRemoteHub) NetworkLayerHooks.StopRemoteHub();
  if (NetworkLayerHooks.StopNetwork) NetworkLayerHooks.StopNetwork();
  Report("Network closed");
  if (NetworkLayerHooks.ClosePluginLink) NetworkLayerHooks.ClosePluginLink();
  const bool restarting = ExitState == esRestart;
  // Closed by a signal with changes unsaved: the next start recovers them.
  const bool keepRecovery = stopSignalled_ && SessionChanged && TheConsole;
  // The passes of a session without a file name live only beside the
  // temporary last-session copy and go with it, unless that copy stays for
  // the next start to recover.
  if (!restarting && !keepRecovery && MixPassList && sys::ExtractFileName(::SessionFileName).empty())
    MixPassList->DeleteMixPasses(MixSessionFileName);
  if (!restarting && TheConsole) {
    std::string error;
    if (IniSettings.SaveOnExit) {
      if (SaveSessionFile(StartupSessionFile, fkind::Session, &error, ::SessionFileName) != 0)
        LogLine("startup session not saved: " + error);
    } else if (!IniSettings.SessionFileName.empty()) {
      IniSettings.SessionFileName = sys::ExtractFilePath(IniSettings.SessionFileName);
    }
    if (keepRecovery) {
      if (SaveSessionFile(LastSessionFile, fkind::Session, &error, ::SessionFileName) != 0)
        LogLine("last session not saved: " + error);
    } else {
      DeleteFileQuiet(LastSessionFile);
    }
    SaveINIfile();
  }
  if (ExternalLayerHooks.SaveChangedBridgeTable) ExternalLayerHooks.SaveChangedBridgeTable();
  // The bridge lights go off with the console.
  if (CommandList) CommandList->Execute(600, 1, 0, 0, false);
  ReleaseOptocoreLocks();
  if (TheConsole) {
    CloseSession();
    delete TheConsole;
    TheConsole = nullptr;
    ClearRTControlQueues();
    Report("Console closed");
  }
  if (!NoEngine && !restarting) Engine_SendLocalIOQ(1);
  // An orderly close leaves nothing to recover.
  if (!NoEngine && !keepRecovery) NVRManager.Stop();
  if (NoSurface != 0) {
    WriteFormPlacement(PlacementName(), Left(), Top(), Width(), Height(), 0);
    StopMMTimer();
  } else {
    const uint32_t wait = SurfaceCloseWait();
    if (ExitState == esShutDown || ExitState == esShutDownAll) sys::Sleep(wait);
    sys::Sleep(wait);
    StopSurfaceLink();
  }
  TickRunning = false;
  Report("Surfaces closed");
  if (!NoEngine && !restarting) {
    tEngineHeader h{};
    Engine_SetID(22, h);
    Engine_SendIDValue(h, 0);
    StopEngineOnShutdown();
  }
  Report("Engine closed, " + std::to_string(DMAList.Count()) + " meters");
  Report("KCI closed");
  if (NetworkLayerHooks.ReleasePluginLink) NetworkLayerHooks.ReleasePluginLink();
  LogLine(logText);
  if (Logging.SurfaceErrors.load() && MessageForm) {
    // The clipboard of the platform is the form kit's; nothing to copy to here.
  }
  ui::Application().Terminate();
  return true;
}

void TMasterForm::StopSignalClose() {
  // A question left open for the operator is not waited for.
  stopSignalled_ = true;
  FormClose();
}

void RequestMainFormClose() {
  if (MasterForm) MasterForm->FormClose();
}

void CloseAllPanels() {
  if (!MasterForm) return;
  // The status bar and the system status panel are made once and kept for
  // the whole run: a session load or a cleared screen must not take them.
  for (int i = MasterForm->ControlCount() - 1; i >= 0; --i)
    if (auto* f = dynamic_cast<TTouchForm*>(MasterForm->Controls(i));
        f && f != SessionStatusForm && f != SystemStatusForm && !f->KeepOnCloseAll)
      f->FormClose();
}

// --- program start -----------------------------------------------------------------------

TMasterForm* StartConsoleProgram(const std::vector<std::string>& args) {
  SetConsoleType(kTarsine5ConsoleType, "");
  // A console built without a session takes the type's default structure.
  DefaultConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec = DefaultConsoleRec;
  SetLogConsoleName(ConsoleName);
  // One copy per console folder: a second one raises the first and ends.
  const std::string lockFile = ConsoleFolder + "/.KelvraConsole.lock";
  int runningPid = 0;
  if (!sys::AcquireInstanceLock(lockFile, gInstanceLock, runningPid)) {
    if (runningPid > 0) sys::RaiseInstance(runningPid);
    return nullptr;
  }
  InitialiseSurfaceLinkUnit();
  LoadEApiLibrary();
  InitIndicators32();
  InitKeyPad();
  EnsureCommandList();
  ui::Application().OnIdle = nullptr;
  // Stored list-column widths are there before the first list form.
  LoadListColumnWidths();
  auto* form = new TMasterForm(args);
  // The hidden forms of shared pictures follow the main form.
  CreateBitmapsForm();
  CreateKnobCapsForm();
  form->InitialiseConsole();
  return form;
}

void EndConsoleProgram() {
  delete MasterForm;
  EndDeviceArrivalThread();
  SaveListColumnWidths();
  FinaliseSurfaceLinkUnit();
  FreeCommandList();
  sys::ReleaseInstanceLock(gInstanceLock);
}
