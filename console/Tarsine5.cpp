// Tarsine5: the console program. Starts the console as the main form's
// start-up gives it, shows its screens as windows when a display can be
// opened (headless otherwise, or when TARSINE_HEADLESS is set), runs the
// message loop, and ends with the exit state's action. A termination
// signal closes the main form without asking anything.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/MasterForm.h"
#include "platform/relay/RelayBinding.h"
#include "core/lib/Utils.h"
#include "extcontrol/ExternalControl.h"
#include "extcontrol/ExternalModule.h"
#include "extcontrol/bridge/DeviceConnections.h"
#include "links/io/CardBoxMessages.h"
#include "links/io/IODeviceManager.h"
#include "network/ConsoleNetwork.h"
#include "network/PluginLink.h"
#include "network/remotehub/RemoteGUIHub.h"
#include "network/diagnostics/DiagnosticsPanel.h"
#include "network/diagnostics/MessageLogging.h"
#include "platform/sys/Instance.h"
#include "platform/sys/Sys.h"
#include "platform/ui/Forms.h"
#include "screens/io/AMMPanel.h"
#include "screens/io/model/Players.h"
#include "screens/io/AVBPanel.h"
#include "screens/io/AudioIOCommands.h"
#include "screens/io/AudioIOPanel.h"
#include "screens/io/ChannelNamesForm.h"
#include "screens/io/CustomChannelNames.h"
#include "screens/io/ChatPanel.h"
#include "screens/io/CopyAudio.h"
#include "screens/io/HDSDIPanel.h"
#include "screens/io/IOSecurity.h"
#include "screens/io/OptocoreMessages.h"
#include "screens/io/OptocoreRemap.h"
#include "screens/io/routing/Routing.h"
#include "screens/io/setup/ChannelSetup.h"
#include "screens/monitoring/console/AudioSync.h"
#include "screens/monitoring/console/ConsoleSecurity.h"
#include "screens/monitoring/console/HelpForm.h"
#include "screens/monitoring/console/LiveSecurity.h"
#include "screens/monitoring/console/Oscillator.h"
#include "screens/monitoring/console/SessionNotesForm.h"
#include "screens/monitoring/console/SignalsOverForm.h"
#include "screens/monitoring/AuxNodes.h"
#include "screens/monitoring/AuxNodeExpanded.h"
#include "screens/monitoring/AuxSendsPanels.h"
#include "screens/monitoring/AuxToFaders.h"
#include "screens/monitoring/Headphones.h"
#include "screens/monitoring/Monitoring.h"
#include "screens/monitoring/OmniSolo.h"
#include "screens/monitoring/SoloScreens.h"
#include "screens/monitoring/Talkback.h"
#include "screens/monitoring/MonitoringLabels.h"
#include "screens/monitoring/MonitorSourcesRoutes.h"
#include "screens/monitoring/Sources.h"
#include "screens/monitoring/SpeakerCheck.h"
#include "screens/monitoring/Speakers.h"
#include "screens/monitoring/UpMixPresets.h"
#include "snapshots/PivexProcessors.h"
#include "automation/panels/TimecodeSettingsPanel.h"
#include "snapshots/panels/SnapshotCommands.h"
#include "snapshots/panels/SnapshotGroupPanels.h"
#include "snapshots/panels/MIDIControlPanel.h"
#include "automation/panels/AutoOptionsPanel.h"
#include "automation/panels/LocatePointsPanel.h"
#include "automation/panels/MixPassesPanel.h"
#include "automation/panels/TransportPanel.h"
#include "screens/monitoring/ChannelFeeds.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/SoloMatrix.h"
#include "screens/processing/DynamicEQForm.h"
#include "screens/processing/EQGraphForm.h"
#include "screens/processing/FennikRackAllocators.h"
#include "screens/processing/FennikRackCommands.h"
#include "screens/processing/FennikRackPanel.h"
#include "screens/processing/FennikRackPresetLibrary.h"
#include "screens/processing/GraphicEQsPanel.h"
#include "screens/processing/PresetCommands.h"
#include "screens/processing/PresetsPanel.h"
#include "screens/processing/FXModules.h"
#include "screens/processing/EffectsRack.h"
#include "screens/processing/FXPresets.h"
#include "screens/processing/FXResources.h"
#include "screens/processing/pellark/VorneChannels.h"
#include "screens/processing/pellark/VornePanels.h"
#include "screens/processing/dynamics/DynamicsExpanded.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "screens/strips/overview/FormSelect.h"
#include "screens/strips/overview/OverviewBank.h"
#include "screens/strips/channellist/ChannelSelect.h"
#include "surface/banks/SurfaceUnit.h"
#include "surface/groups/CGChannelForm.h"
#include "surface/groups/MatrixInputs.h"
#include "surface/groups/UnfoldChannel.h"
#include "surface/multis/MultiCommands.h"
#include "surface/multis/MultiSetup.h"
#include "surface/spill/ChannelSets.h"
#include "extcontrol/macros/MacroCommands.h"
#include "surface/spill/JoinGroupsForm.h"

namespace {
// Any TARSINE_HEADLESS value other than empty or exactly "0" forces headless running, so "1", "no"
// and even "00" all do. Otherwise a non-empty DISPLAY decides.
bool DisplayWanted() {
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::strcmp(headless, "0") != 0) return false;
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}
}  // namespace

// Runs in a fixed order: check the program's folder, set the signal handlers, open the display,
// install the modules, start the console, run the loop, then shut down. The exit status is 1 only
// when the folder check fails; a start that yields no form still returns 0.
int main(int argc, char** argv) {
  // The program's own name is left out, so StartConsoleProgram receives only the real arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Without its folder the console would run with no settings, no log and
  // nothing to recover from: it says so and does not start.
  if (const std::string why = sys::ProgramHomeProblem(); !why.empty()) {
    std::fprintf(stderr, "Tarsine5: %s\n", why.c_str());
    // Nothing has been opened or installed yet, so there is nothing to undo here.
    return 1;
  }
  // Signals are taken by a thread of their own from the start, before any
  // other thread exists: a request that comes before the main window does
  // ends the program at once; later ones go to the window.
  sys::OnCloseRequest([] {
    // This runs on the signal thread while the main thread may be creating or closing the window,
    // so the handle is loaded once and that one copy is both tested and used.
    const sys::HWND w = MainWindowHandle.load();
    // A failed post is treated like a missing window, since nobody would act on the request. _Exit
    // skips static destructors and exit handlers, which would otherwise run on this thread while
    // the main thread still uses the same objects.
    if (!w || !sys::PostMessage(w, UM_STOP_SIGNAL, 0, 0)) std::_Exit(0);
  });
  sys::OnRaiseRequest([] {
    // Unlike a close request, a raise request that finds no window is simply dropped.
    if (const sys::HWND w = MainWindowHandle.load()) sys::PostMessage(w, UM_RAISE_WINDOW, 0, 0);
  });
  // The screens are ordinary windows of the forms' sizes on a desktop.
  const bool windows = DisplayWanted() && ui::OpenDisplay(true);
  // Whether the command relay is beside the program is settled once,
  // before anything asks.
  CheckControlRelayVersion();
  // From here to StartConsoleProgram every module connects itself, whether or not there is a
  // display, so a headless console gets the same commands and hooks. None of these calls hands
  // back a result that is looked at. A new module's call belongs in this run, ahead of
  // StartConsoleProgram, or the main form would start without it.
  InstallStripScreens();
  InstallMeterBridges();
  InstallFloatingMeters();
  InstallFormSelect();
  InstallOverviewBanks();
  InstallChannelList();
  InstallChannelFeeds();
  InstallMonitorSourcesRoutes();
  InstallSourcesPanel();
  InstallSpeakersPanel();
  InstallMonitoringPanel();
  InstallSpeakerCheckPanel();
  InstallFloatingMonitoring();
  InstallUpMixPresets();
  InstallOmniSoloPanel();
  InstallSoloScreens();
  InstallTalkbackPanel();
  InstallHeadphonesPanel();
  InstallAuxToFadersPanel();
  InstallAuxSendsPanels();
  InstallAuxNodeExpanded();
  InstallPivexProcessors();
  InstallSnapshotGroupPanels();
  RegisterMIDIControlCommands();
  RegisterSnapshotsCommands();
  InstallTransportPanel();
  InstallLocatePointsPanel();
  InstallMixPassesPanel();
  InstallAutoOptionsPanel();
  InstallTimecodeSettings();
  InstallEQGraphForm();
  InstallDynamicEQForm();
  InstallSurfaceForms();
  RegisterChannelSetCommands();
  RegisterControlGroupCommands();
  RegisterMatrixInputsCommands();
  RegisterJoinGroupsCommands();
  RegisterMultiCommands();
  InstallMultiSetup();
  InstallUnfoldStrips();
  InstallExternalModules();
  InstallDeviceConnections();
  InstallExternalControl();
  RegisterMacroCommands();
  // Only the hook is set here. Its body runs when a macro step is sent, so it does not matter that
  // InstallConsoleNetwork is called further down.
  SendMacroStepToPeers = [](uint16_t ID, uint16_t SubID, int32_t Index, const std::string& Data) {
    // The length is passed along with the pointer, so data with zero bytes inside goes out whole.
    // The pointer refers to the caller's string and must not be kept beyond this call.
    NetSendCommandData(ID, SubID, Index, Data.data(), int32_t(Data.size()));
  };
  InstallAudioIOCommands();
  InstallCopyAudio();
  InstallPlayers();
  RegisterChannelNamesCommands();
  RegisterAudioIOPanelCommand();
  RegisterAMMCommands();
  RegisterCardPanelCommands();
  InstallHDSDICardLink();
  InstallChannelNamesPanel();
  InstallIOSecurity();
  InstallRouting();
  InstallChannelSetupForms();
  InstallIODeviceManager();
  InstallOptocoreMessages();
  InstallOptocoreRemap();
  InstallChatPanel();
  InstallCardBoxMessages();
  InstallAudioSyncCommands();
  InstallConsoleSecurity();
  InstallLiveSecurity();
  InstallOscillator();
  InstallSignalsOverPanel();
  InstallSessionNotesPanel();
  InstallKeyboardHelp();
  InstallGroupToGroupSources();
  InstallSoloMixMatrix();
  RegisterGroupToGroupCommands();
  InstallFennikRackAllocator();
  RegisterFennikRackCommands();
  RegisterFennikRackPanelCommands();
  InstallFennikRackPresetLibrary();
  RegisterGraphicEQCommands();
  RegisterAuxNodesCommands();
  RegisterPresetCommands();
  InstallPresetsPanel();
  // The network modules are installed before the console starts, as the screens are, so their
  // hooks are already set when the main form comes up.
  InstallConsoleNetwork();
  InstallPluginLink();
  InstallRemoteGUIHub();
  InstallMessageLogging();
  InstallDiagnosticsPanel();
  InstallVorneProcessing();
  InstallVornePanels();
  InstallDynamicsForms();
  InstallSharcFXResources();
  InstallFXModules();
  InstallFXPresets();
  RegisterEffectsCommands();
  // The first step that uses what was installed above; anything a module must have ready for the
  // main form has to be done by now.
  TMasterForm* form = StartConsoleProgram(args);
  // No form means there is no message loop to run. This way out skips EndConsoleProgram and only
  // gives back the display.
  if (!form) {
    if (windows) ui::CloseDisplay();
    return 0;
  }
  // Set only once the form exists, so reports made during the start cannot come through here; they
  // are read from form->Reports below.
  form->OnReport = [](const std::string& text) {
    std::printf("Tarsine5: %s\n", text.c_str());
    // Output to a pipe or file is buffered in blocks, so without the flush a report could stay
    // unseen for a long time, and the _Exit above could lose it.
    std::fflush(stdout);
  };
  // Prints what gathered during the start, in order and with the same prefix that later reports
  // get.
  for (const auto& r : form->Reports) std::printf("Tarsine5: %s\n", r.c_str());
  // Flushed before the loop, because Run does not return until the program is ending.
  std::fflush(stdout);
  // Holds the main thread for the whole session; the requests posted by the signal handlers are
  // taken up by this loop.
  ui::Application().Run();
  // Runs after the loop has ended but while the display is still open, so that any window left can
  // still be dealt with; closing the display first would take it away too early.
  EndConsoleProgram();
  if (windows) ui::CloseDisplay();
  return 0;
}
