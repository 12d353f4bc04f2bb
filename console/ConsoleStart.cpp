// Console build and close (ConsoleBuilder.h): what surrounds every change
// of the console tree, and the thread that looks at a newly arrived drive.
#include <cmath>
#include <memory>
#include <thread>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFileList.h"
#include "core/lib/Log.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "links/engine/AudioEngine.h"
#include "links/engine/EngineHooks.h"
#include "links/engine/EngineIDs.h"
#include "links/io/OptocoreRing.h"
#include "links/io/SystemStatus.h"
#include "links/metering/MeterLists.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "ui/kit/TouchForms.h"

bool CompleteBuildPending = false;
bool StartConsoleRunning = false;
std::string RemovableDrive;

namespace {

// Option commands that carry session settings to the console (group 600)
// and the audio sync commands (1500).
enum : uint16_t { cmdOptions = 600, cmdAudioSync = 1500, cmdMatrix = 1650 };
enum : uint16_t {
  optBridgeLights = 1,
  optBridgeScreens = 2,
  optTouchScreens = 3,
  optFaderTouch = 7,
  optMeterAttack = 30,
  optMeterRelease = 31,
  optMeterPeakHold = 32,
  optMeterOversHold = 33,
  optBackstopPFL = 45,
  syncSource = 1,
  syncSampleRate = 2,
  syncFrameRate = 3,
  matrixSafe = 1,
};
constexpr int kStatusChecksSuppressed = 3;
constexpr uint16_t kBackstopPFLBit = 1u << 15;
constexpr uint16_t kMatrixSafeBit = 1u << 11;
constexpr int kAllDevices = 255;
constexpr int kAllRacks = 0;

bool Online() { return !NoEngine && OfflineMode == 0; }

void Run(uint16_t id, uint16_t sub, int32_t value) {
  if (CommandList) CommandList->Execute(id, sub, 0, value, false);
}

void TellOptocoreRing(bool running) {
  if (!Online() || !OptocoreEnabled) return;
  for (int loop = 0; loop <= 1; ++loop) SendApplicationRunning(loop, kAllDevices, running ? 1 : 0);
}

}  // namespace

void CloseForms(bool) { CloseAllPanels(); }

void CloseSession() {
  FinishFileSave(true);
  LogLine("closing session");
  if (TheConsole) ClearSoloBusses();
  CloseForms(false);
  DMAList.Stop();
  if (ChannelBanks) ChannelBanks->ClearAllBankChannels();
  BridgeList.ClearMeters();
  TellOptocoreRing(false);
  // A restart keeps the engine running as it is.
  if (Online() && ExitState != esRestart) Engine_ClearEngine();
}

void StartConsole() {
  if (!TheConsole) return;
  CompleteBuildPending = true;
  StartConsoleRunning = true;
  // Building sets the controls from the tree; that is not an operator's
  // change to the session.
  const bool changedBefore = SessionChanged;
  SuppressStatusAlerts(kStatusChecksSuppressed);
  LogLine("starting session");

  Run(cmdOptions, optFaderTouch, IniSettings.FaderTouchGate ? 1 : 0);
  Run(cmdOptions, optBackstopPFL, (ConsoleRec.MiscOptions & kBackstopPFLBit) ? 1 : 0);
  Run(cmdOptions, optBridgeLights, ConsoleRec.BridgeLightBrightness);
  Run(cmdOptions, optTouchScreens, ConsoleRec.TouchScreenBrightness);
  Run(cmdOptions, optBridgeScreens, ConsoleRec.BridgeScreenBrightness);
  if (!SessionState.Recovering) {
    // The active role's source, as the session's options hold it.
    const bool backup = ConsoleOptions.AudioSyncToBackup;
    if (CommandList)
      CommandList->Execute(cmdAudioSync, syncSource, backup ? 1 : 0,
                           backup ? ConsoleOptions.BackupSyncSource : ConsoleOptions.PrimarySyncSource, false);
    Run(cmdAudioSync, syncSampleRate, int32_t(std::lround(ConsoleRec.SampleFrequency)));
    Run(cmdAudioSync, syncFrameRate, int32_t(ConsoleRec.VideoFrameRate));
  } else if (Online()) {
    // The engine kept its state through the crash (and the host replayed
    // its store): only the engine-wide settings go again.
    Engine_StopMeters();
    SendGlobalEngineSettings();
  }
  Run(cmdOptions, optMeterAttack, ConsoleRec.MeterAttack);
  Run(cmdOptions, optMeterRelease, ConsoleRec.MeterRelease);
  Run(cmdOptions, optMeterPeakHold, ConsoleRec.MeterPeakHold);
  Run(cmdOptions, optMeterOversHold, ConsoleRec.MeterOversHold);

  ProcessQueuedInputs();
  if (!SessionState.Recovering) {
    tSet256 all;
    all.set();
    TheConsole->ResendControls(all);
  }
  tEngineHeader h{};
  Engine_SetID(engineid::ConsoleState, h);
  Engine_SendValue(1, h, 0);
  Run(cmdMatrix, matrixSafe, (ConsoleRec.MiscOptions & kMatrixSafeBit) ? 1 : 0);
  DMAList.Start();
  BridgeList.Send();
  RefreshMenuRequired = true;
  SetAutoSaveCountdown(true);
  TheConsole->SendRackTallys(kAllRacks);
  TheConsole->SwitchRackTallying(kAllRacks, true);
  TellOptocoreRing(true);
  SetSessionChanged(changedBefore);
  StartConsoleRunning = false;
}

// ---------------------------------------------------------------------------
// Drive arrival

namespace {

constexpr sys::UINT UM_DEVICE_READY = sys::WM_USER + 2;

// Looks on its own thread, answers on the GUI thread through its window.
class tDeviceArrivalThread {
public:
  tDeviceArrivalThread() {
    wnd_ = sys::AllocateHWnd([this](sys::TMessage& m) {
      if (m.Msg == UM_DEVICE_READY) DeviceReady();
    });
    thread_ = std::thread([this] { Execute(); });
  }
  ~tDeviceArrivalThread() {
    if (thread_.joinable()) thread_.join();
    sys::DeallocateHWnd(wnd_);
  }
  tDeviceArrivalThread(const tDeviceArrivalThread&) = delete;
  tDeviceArrivalThread& operator=(const tDeviceArrivalThread&) = delete;
  bool Finished() const { return finished_; }

private:
  void Execute() {
    sys::SetThreadName("Device arrival");
    found_ = FindRemovableDrive();
    sys::PostMessage(wnd_, UM_DEVICE_READY, 0, 0);
  }
  // GUI thread: the drive is known to the screens that offer it.
  void DeviceReady() {
    if (thread_.joinable()) thread_.join();
    finished_ = true;
    RemovableDrive = found_;
    LogLine(RemovableDrive.empty() ? std::string("no removable drive") : "removable drive " + RemovableDrive);
  }
  sys::HWND wnd_ = 0;
  std::string found_;  // written by the thread, read after the join
  bool finished_ = false;
  std::thread thread_;
};

// The running or last finished arrival thread; a finished one is freed by
// the next arrival or the program's end.
std::unique_ptr<tDeviceArrivalThread> ArrivalThread;

}  // namespace

void StartDeviceArrivalThread() {
  if (ArrivalThread && !ArrivalThread->Finished()) return;
  ArrivalThread = std::make_unique<tDeviceArrivalThread>();
}

bool DeviceArrivalIdle() { return !ArrivalThread || ArrivalThread->Finished(); }

void EndDeviceArrivalThread() { ArrivalThread.reset(); }
