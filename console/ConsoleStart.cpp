// Console build and close (ConsoleBuilder.h): what surrounds every change
// of the console tree, and the thread that looks at a newly arrived drive.
#include <cmath>
#include <memory>
#include <thread>

#include "console/ConsoleStart.h"

#include <algorithm>

#include "automation/AutomationOptions.h"
#include "automation/AutomationState.h"
#include "automation/AutomationTracks.h"
#include "automation/MixPasses.h"
#include "automation/TimecodeSettings.h"
#include "automation/Transport.h"
#include "console/ConsoleBuilder.h"
#include "console/OpenPanels.h"
#include "console/SessionLoad.h"
#include "console/SessionStatus.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "console/OptionCommands.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "console/sessions/EngineNVRAM.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFileList.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/RTControl.h"
#include "core/modules/AudioModules.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "links/io/OptocoreMaps.h"
#include "core/model/RackTable.h"
#include "links/io/OptocoreRing.h"
#include "links/io/SystemStatus.h"
#include "links/metering/LinkHooks.h"
#include "core/model/MeterLists.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/ProgressForms.h"
#include "ui/kit/TouchForms.h"

bool CompleteBuildPending = false;
bool StartConsoleRunning = false;
std::string RemovableDrive;
TProgressForm* ProgressForm = nullptr;
tStripBuildCursor StripBuildCursor;
std::bitset<256> BankOverviewsPending;

namespace {

// Option commands that carry session settings to the console (group 600),
// the audio sync commands (1500) and the command relay's session notice.
enum : uint16_t { cmdOptions = 600, cmdRelaySession = 1003, cmdAudioSync = 1500, cmdMatrix = 1650, cmdAudioIO = 2000 };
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
  optDisableMasterFader = 61,
  relaySessionStarts = 3,
  audioIOAddPort = 9,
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
constexpr int kAllLoops = 255;
// The surface message 'D' with this code tells a surface the console is built.
constexpr uint8_t kSurfaceConsoleBuilt = 57;
// Optocore versions above this one take map requests from every device.
constexpr int kOptocoreMapRequestVersion = 220;
// The strip screens' groups that the building progress counts: inputs,
// auxes, groups, control groups, outputs, matrix outputs and multis.
constexpr uint8_t kStripGroups[] = {cgInputs1, cgAuxOutputs,    cgGroupOutputs, cgControlGroups,
                                    cgSoftChannels, cgMatrixOutputs, cgMultis};
// The fader bays whose strip screens are built in the background.
constexpr int kFirstBay = 1, kLastBay = 3;
// The shared aux and matrix-send backgrounds grow with the busses: pixels
// per aux or matrix output, at least this many of them.
constexpr int kAuxSendRowHeight = 42, kMinAuxSendRows = 6;
constexpr int kMatrixSendRowHeight = 60, kMinMatrixSendRows = 8;
constexpr int kInputScreenKind = 1, kAuxScreenKind = 18, kMatrixInputScreenKind = 15;
int BuildRange = 0;  // the progress box's range

bool Online() { return !NoEngine && OfflineMode == 0; }

void Run(uint16_t id, uint16_t sub, int32_t value) {
  if (CommandList) CommandList->Execute(id, sub, 0, value, false);
}

void TellOptocoreRing(bool running) {
  if (!Online() || !OptocoreEnabled) return;
  // A console that goes away must not keep the other consoles waiting for
  // the polling timeslice it holds.
  if (!running && OptocorePollState == pollstate::Polling) SendPollingTimeslice();
  for (int loop = 0; loop <= 1; ++loop) SendApplicationRunning(loop, kAllDevices, running ? 1 : 0);
}

// The screens of the effects channels go with the session (the other
// strips go with their banks).
void CloseFXChannelForms() {
  if (!TheConsole || !ModelScreenHooks.CloseChannelForm) return;
  tGroup* fx = TheConsole->FindGroup(cgFX);
  if (!fx) return;
  for (int32_t i = 0; i < fx->Count(); ++i) {
    tChannel* channel = fx->Channel(i);
    if (!channel || !channel->ChannelForms) continue;
    // Each form takes itself out of the list as it closes.
    for (int32_t n = channel->ChannelForms->Count(); n > 0; --n) {
      void* form = channel->ChannelForms->Items(n - 1);
      ModelScreenHooks.CloseChannelForm(channel, form);
      if (channel->ChannelForms->Count() >= n) channel->ChannelForms->Delete(n - 1);
    }
  }
}

// The banks' overview forms close; the banks keep their overview modes, by
// which the next build opens them again.
void CloseBankOverviews() {
  if (!ChannelBanks) return;
  for (int32_t i = 0; i < ChannelBanks->Count(); ++i) {
    tChannelBankRec* bank = ChannelBanks->Bank(i);
    if (!bank || !bank->OverviewVisible || !bank->BankOverviewForm) continue;
    ui::TForm* form = bank->BankOverviewForm;
    bank->BankOverviewForm = nullptr;
    if (ModelScreenHooks.CloseOverviewForm) ModelScreenHooks.CloseOverviewForm(form);
  }
}

// After a build the Optocore ring's maps are asked for again.
void RequestOptocoreMaps() {
  if (!Online() || !OptocoreEnabled) return;
  if (OptocoreVersion <= kOptocoreMapRequestVersion) return;
  Optocore_SetRequestMask(kAllLoops, kAllDevices);
  for (uint32_t& requested : OptocoreMapsRequested) requested = 0;
}

void SizeSharedBackgrounds() {
  if (!ScreenLayerHooks.ResizeOrDropBackground) return;
  const int auxes = std::max(kMinAuxSendRows, TheConsole->ChannelCount(cgAuxOutputs));
  const int matrix = std::max(kMinMatrixSendRows, TheConsole->ChannelCount(cgMatrixOutputs));
  for (const char* name : {"AuxSendsFrame", "AuxSendsFrame_assigned"})
    for (int kind : {kInputScreenKind, kAuxScreenKind})
      ScreenLayerHooks.ResizeOrDropBackground(name, kind, kAuxSendRowHeight * auxes, false);
  ScreenLayerHooks.ResizeOrDropBackground("MatrixInSendsFrame", kMatrixInputScreenKind, kMatrixSendRowHeight * matrix,
                                          false);
}

bool BayHasForm(int bay) { return bay >= kFirstBay && bay <= kLastBay && bay < kMaxScreenForms && ScreenForms[size_t(bay)]; }

}  // namespace

void CloseForms(bool) { CloseAllPanels(); }

void CloseSession() {
  FinishFileSave(true);
  LogLine("closing session");
  // A machine under the console's control stops with the session.
  if (AutomationRunning) {
    SwitchOffTimecodeOutputs();
    if (TransportModule && TransportModule->StopControl) TransportModule->StopControl->DirectInput(0, 1.0f);
  }
  if (TheConsole) ClearSoloBusses();
  CloseForms(false);
  if (ScreenLayerHooks.CloseMonitoringPanel) ScreenLayerHooks.CloseMonitoringPanel();
  DMAList.Stop();
  CloseBankOverviews();
  CloseFXChannelForms();
  for (int screen = 0; screen < 8; ++screen)
    if (ScreenLayerHooks.CloseOtherChannelScreens) ScreenLayerHooks.CloseOtherChannelScreens(screen);
  if (SurfaceLayerHooks.CloseSession) SurfaceLayerHooks.CloseSession();
  if (ScreenLayerHooks.FreeTalkbackPanel) ScreenLayerHooks.FreeTalkbackPanel();
  if (ScreenLayerHooks.FreeSoloStrips) ScreenLayerHooks.FreeSoloStrips();
  if (ScreenLayerHooks.FreeMasterSectionStrips) ScreenLayerHooks.FreeMasterSectionStrips();
  if (ChannelBanks) ChannelBanks->ClearAllBankChannels();
  BridgeList.ClearMeters();
  if (ScreenLayerHooks.ClearMeterForms) ScreenLayerHooks.ClearMeterForms();
  if (ScreenLayerHooks.CloseFloatingMeters) ScreenLayerHooks.CloseFloatingMeters();
  if (ScreenLayerHooks.FreeUndoPresets) ScreenLayerHooks.FreeUndoPresets();
  // The transport keys leave the macro keys with the session.
  if (auto* transport = OpenPanels().Find<ITransportPanel>()) transport->AssignMacroButtons(false);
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
  Run(cmdRelaySession, relaySessionStarts, 0);
  // The session's external options choose the partners' address spaces.
  if (ExternalLayerHooks.SessionStartBridgeTables) ExternalLayerHooks.SessionStartBridgeTables();

  Run(cmdOptions, optFaderTouch, IniSettings.FaderTouchGate ? 1 : 0);
  Run(cmdOptions, optBackstopPFL, (ConsoleRec.MiscOptions & kBackstopPFLBit) ? 1 : 0);
  Run(cmdOptions, optBridgeLights, ConsoleRec.BridgeLightBrightness);
  Run(cmdOptions, optTouchScreens, ConsoleRec.TouchScreenBrightness);
  Run(cmdOptions, optBridgeScreens, ConsoleRec.BridgeScreenBrightness);
  CurrentMeterStandard = ConsoleRec.MeterStandard;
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
  // The session's touch keyboard choice decides whether editors open the
  // on-screen keypads.
  ApplyTouchKeyboardOption(ConsoleRec.TouchKeyboard != 0);
  // A default console built later (a failed load) runs at this rate.
  DefaultConsoleRec.SampleFrequency = ConsoleRec.SampleFrequency;
  DefaultConsoleRec.BussingMode = ConsoleRec.BussingMode;

  // The master section's own strips: the solo busses', the lower master
  // and the control room, and the talkback panel.
  if (ScreenLayerHooks.CreateSoloStrips) ScreenLayerHooks.CreateSoloStrips();
  if (ScreenLayerHooks.CreateMasterSectionStrips) ScreenLayerHooks.CreateMasterSectionStrips();
  if (ScreenLayerHooks.CreateTalkbackPanel) ScreenLayerHooks.CreateTalkbackPanel();

  // The strip screens are built after "Console Ready", one per idle call;
  // the box counts the strips' channels.
  BuildRange = 0;
  for (uint8_t g : kStripGroups) BuildRange += TheConsole->ChannelCount(g);
  if (ScreenForms[0]) ShowProgressForm(ProgressForm, "Building console", BuildRange);
  if (IniSettings.DynAutoActive) {
    if (!MixPassList) MixPassList = std::make_unique<tMixPassList>();
    RebuildAutomationTracks();
  }

  ProcessQueuedInputs();
  // The control room starts as if its return-to-audio had been pressed.
  if (ControlRoomModule && ControlRoomModule->ReturnToAudioControl)
    ControlRoomModule->ReturnToAudioControl->OutputValue = 1.0f;
  // The monitoring panel (and the floating controls when the session left
  // them open) before the controllers go out, so it shows what they send.
  if (ScreenLayerHooks.CreateMonitoringPanel) ScreenLayerHooks.CreateMonitoringPanel();
  if (!SessionState.Recovering) {
    tSet256 all;
    all.set();
    TheConsole->ResendControls(all);
  }
  if (ScreenLayerHooks.RequestSharcFXResources) ScreenLayerHooks.RequestSharcFXResources();
  tEngineHeader h{};
  Engine_SetID(engineid::ConsoleState, h);
  Engine_SendValue(1, h, 0);
  SizeSharedBackgrounds();
  if (SurfaceLayerHooks.ResetMatrixInputs) SurfaceLayerHooks.ResetMatrixInputs();
  Run(cmdMatrix, matrixSafe, (ConsoleRec.MiscOptions & kMatrixSafeBit) ? 1 : 0);
  StripBuildCursor = tStripBuildCursor{kFirstBay, 0, 1, 0};
  // The bridges show the shown banks' meters at once, the rest in idle time.
  if (ScreenLayerHooks.RebuildMeterBridges) ScreenLayerHooks.RebuildMeterBridges();
  if (ScreenLayerHooks.OpenFloatingMeters) ScreenLayerHooks.OpenFloatingMeters();
  DMAList.Start();
  BridgeList.Send();
  RefreshMenuRequired = true;
  if (ProgressForm) {
    ProgressForm->SetTitle("Console Ready");
    ProgressForm->UpdateMessage("Building remaining screens");
  }
  SetAutoSaveCountdown(true);
  // An even network ID marks the console that carries the audio at start.
  if (!NVRManager.Recovery && IniSettings.NetworkID % 2 == 0 && LinkNetworkHooks.SwitchAudioMaster)
    LinkNetworkHooks.SwitchAudioMaster(true, "StartConsole");
  TheConsole->SendRackTallys(kAllRacks);
  TheConsole->SwitchRackTallying(kAllRacks, true);
  // The plug-in server's sockets need their rack; the IO commands add one
  // on a free entry.
  if (IniSettings.WavesEnabled && FindWavesRack() < 0 && CommandList)
    CommandList->Execute(cmdAudioIO, audioIOAddPort, kWavesRackType, 0, false);
  TellOptocoreRing(true);
  RequestOptocoreMaps();
  // A session without a frame-rate choice counts as a new console does,
  // not at the rate the session before it chose.
  if (!ValidFrameRateChoice(ConsoleRec.FrameRateIndex)) {
    FrameRate = 25;
    InternalClockFrameRateChanged();
  }
  // The real-time layer follows the session's automation options, and so
  // does an open Automation Options panel, with the new console's rows.
  ApplyConsoleAutomationOptions();
  if (IAutoOptionsPanel* options = OpenPanels().Find<IAutoOptionsPanel>()) options->RefreshOptions();
  // The timecode section takes the session's settings.
  if (ITimecodeSettings* t = OpenPanels().Find<ITimecodeSettings>()) t->SendTimecodeSettings();
  if (SessionStatusForm) SessionStatusForm->GetValues();
  if (IniSettings.DontAssignMasterFader) Run(cmdOptions, optDisableMasterFader, 1);
  // Without a fader bay's screen there is nothing left to build.
  if (!BayHasForm(1) && !BayHasForm(2) && !BayHasForm(3)) {
    StripBuildCursor.Surface = 0;
    if (ProgressForm) ProgressForm->FormClose();
    BankOverviewsPending.set();
  }
  SetSessionChanged(changedBefore);
  StartConsoleRunning = false;
}

void CompleteConsoleBuild() {
  // The surface's relay boards start, and the first two surfaces hear that
  // the console is built.
  InitRelayBoards();
  for (int port : {0, 1}) SendSurfaceMessage(port, std::string{char(smSectionCommand), char(kSurfaceConsoleBuilt)});
  // The fader bays take their keys and the session's selected banks.
  if (SurfaceLayerHooks.FinishConsoleStart) SurfaceLayerHooks.FinishConsoleStart();
  // The session's locate points and the keys' slots they fill show again.
  if (auto* transport = OpenPanels().Find<ITransportPanel>()) transport->GetValues();
  if (auto* locates = OpenPanels().Find<ILocatePointsPanel>()) locates->LocatesChanged(-1);
}

// ---------------------------------------------------------------------------
// Background building

bool BuildNextStripForms() {
  tStripBuildCursor& c = StripBuildCursor;
  while (c.Surface != 0 && c.Surface <= kLastBay) {
    // The next slot: slots 1 to 12 of banks 1 to 6 of each layer of each
    // bay that has a screen form.
    if (++c.Slot > kBankStrips) {
      c.Slot = 1;
      if (++c.Bank > kLayoutSlots) {
        c.Bank = 1;
        if (++c.Layer > std::min(SurfaceLayoutSettings.HighestLayer, kLayoutLayers - 1)) {
          c.Layer = 0;
          do ++c.Surface;
          while (c.Surface <= kLastBay && !BayHasForm(c.Surface));
        }
      }
    }
    if (c.Surface > kLastBay || !BayHasForm(c.Surface) || !ChannelBanks) continue;
    tChannelBankRec* bank =
        ChannelBanks->Bank(ConsoleLayout.Section(c.Surface).BankSlots[size_t(c.Layer)][size_t(c.Bank - 1)]);
    if (!bank || bank->ChannelIDs[size_t(c.Slot - 1)] == 0) continue;
    // The banks on view have their screens already.
    if (bank->ChannelForms[size_t(c.Slot - 1)]) continue;
    if (ScreenLayerHooks.UpdateBankOverviewForm)
      ScreenLayerHooks.UpdateBankOverviewForm(ConsoleLayout.Section(c.Surface).BankSlots[size_t(c.Layer)][size_t(c.Bank - 1)]);
    if (SurfaceLayerHooks.CreateBankStripForms)
      SurfaceLayerHooks.CreateBankStripForms(c.Surface, c.Layer, c.Bank, c.Slot);
    // The bar moves on, but the box stays until every bay is done.
    if (ProgressForm && ProgressForm->GetPosition() + 1 < BuildRange)
      ProgressForm->UpdatePosition(ProgressForm->GetPosition() + 1);
    return true;
  }
  c.Surface = 0;
  if (ProgressForm) ProgressForm->FormClose();
  BankOverviewsPending.set();
  return false;
}

bool BuildNextBankOverview() {
  // Only a bank that is there takes an idle call: the rest of the set is
  // dropped at once, so the calls after it go to the meters.
  const int banks = ChannelBanks && ScreenLayerHooks.UpdateBankOverviewForm ? ChannelBanks->Count() : 0;
  for (size_t bank = 0; bank < BankOverviewsPending.size(); ++bank) {
    if (!BankOverviewsPending.test(bank)) continue;
    BankOverviewsPending.reset(bank);
    if (int(bank) >= banks) continue;
    ScreenLayerHooks.UpdateBankOverviewForm(int(bank));
    return true;
  }
  return false;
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
    if (FileScreen) FileScreen->CheckRemovable();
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
