/*
 * Fills the command list with the system, layer and relay commands and builds the key table whose
 * items carry command numbers. Exit and reset handlers first pass ConfirmedRemotely: a local
 * command goes straight on, while a remote one stops there and is executed afresh if the operator
 * answers Yes. Exits then record ExitState and ask the main form to close, whereas the resets do
 * their work inside the handler. Surface and engine resets also hold a busy flag, which other code
 * can read through the two Running functions.
 */
#include "console/MenuCommands.h"

#include <ctime>
#include <string>

#include "console/ConfirmForms.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/engine/AudioEngine.h"
#include "links/io/SystemStatus.h"
#include "core/model/MeterLists.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Sys.h"
#include "snapshots/ModuleSnapshotList.h"
#include "snapshots/SnapshotList.h"
#include "platform/ui/Forms.h"
#include "ui/kit/ProgressForms.h"
#include "ui/kit/TouchForms.h"

namespace {

// Whether a progress box is showing on the main screen.
bool ProgressFormOpen() {
  // Without a main screen the answer is no. A box that exists but is hidden does not count as a
  // running job.
  if (!ScreenForms[0]) return false;
  for (int i = 0; i < ScreenForms[0]->ComponentCount(); ++i)
    if (auto* p = dynamic_cast<TProgressForm*>(ScreenForms[0]->Components(i)); p && p->Visible()) return true;
  return false;
}
// Set once a surface reset is accepted and held until its last step, so a second request in
// between is dropped.
bool SurfaceResetBusy = false;
bool EngineResetBusy = false;

// Engine message IDs the system commands send.
constexpr uint16_t kEngineConsoleStateID = 22;  // 0: the console closes / resends
constexpr uint16_t kEngineFXResetID = 4863;
// Surface settle time after a reset, in ticks of the surface link.
constexpr uint32_t kSurfaceResetWaitMs = 1000;
// Watched-controller request numbers the relay may use.
constexpr int32_t kMaxRelayRequest = 4096;

bool FromThisConsole() { return CommandFromThisConsole(); }

// A remote exit or reset: the operator lock first, then this console's
// operator confirms; Yes runs the command as this console's own.
bool ConfirmedRemotely(uint16_t id, uint16_t subID, int32_t index, const tCommandValue& value, bool toNetwork,
                       const std::string& question) {
  // True comes back only for this console's own command. A remote one gets false even if the
  // operator later agrees, so a caller must simply return on false and leave the work to the
  // second run that Yes starts.
  if (FromThisConsole()) return true;
  if (!CheckLiveSecurity(nullptr, kSecurityExitClass, 0)) return false;
  // With no main screen there is nowhere to put the question, so the remote request is refused.
  if (!ScreenForms[0]) return false;
  ConfirmBox(ScreenForms[0], ScreenForms[0]->ClientRect(), question,
             [id, subID, index, value, toNetwork](tConfirmForm*, bool yes) {
               if (yes && CommandList) CommandList->Execute(id, subID, index, value, toNetwork);
             },
             id);
  return false;
}

void ExitCommand(uint16_t id, uint16_t subID, uint16_t state, int32_t index, const tCommandValue& value,
                 bool toNetwork, const char* question) {
  // A nonzero ExitState means an exit has already been accepted, so a further request is dropped
  // before any question appears.
  if (ExitState != 0) return;
  if (!ConfirmedRemotely(id, subID, index, value, toNetwork, question)) return;
  if (ExitState != 0) return;
  // Only Shut Down All is passed on to the peers, and that happens before this console asks for
  // its own close. toNetwork travels through the question unchanged, so a confirmed remote request
  // is forwarded only if it arrived with the flag set.
  if (state == esShutDownAll && toNetwork && NetworkLayerHooks.SendPanelCommand)
    NetworkLayerHooks.SendPanelCommand(id, subID, index, value.Int, true);
  // The state has to be in place before the close is requested, since the main form's destructor
  // reads it to choose between switching off, restarting and the rest.
  ExitState = state;
  RequestMainFormClose();
}

void ResendConsoleToEngine() {
  // Every bit of the set is on, so no part of the console is left out of the resend. Without a
  // console this step is skipped, but the effects request and the state message still go out.
  if (TheConsole) {
    tSet256 all;
    all.set();
    TheConsole->ResendControls(all);
  }
  if (ScreenLayerHooks.RequestSharcFXResources) ScreenLayerHooks.RequestSharcFXResources();
  tEngineHeader h{};
  Engine_SetID(kEngineConsoleStateID, h);
  Engine_SendValue(1, h, 0);
}

void Register(uint16_t id, uint16_t sub, const char* text, uint16_t group, tCommandProc proc, int32_t min = 0,
              int32_t max = 0) {
  CommandList->CreateItem(id, sub, text, group, std::move(proc), min, max);
}
}  // namespace

bool SurfaceResetRunning() { return SurfaceResetBusy; }
bool EngineResetRunning() { return EngineResetBusy; }

// This is a list of refusals, so an ID not named here is allowed and a new command that must stay
// local has to be added. For example, 925 and 1850 pass, while 141 falls in the block 100 to 149
// and is refused.
bool RelayCommandAllowed(uint16_t id) {
  // System, exit and reset commands (101 to 123), the touch test (913),
  // the date-and-time panel and clock (121, 1005) stay with this console.
  if (id >= 100 && id <= 149) return false;
  if (id == 913 || id == 1005 || id == 255 || id == 1300) return false;
  return true;
}

// True means the command was handed to the list, not that it took effect: the handler may still
// decline it. The Relay source mark lets handlers tell such a command from one given at this
// console.
bool ExecuteRelayCommand(uint16_t id, uint16_t subID, int32_t index, int32_t value) {
  if (!IniSettings.ExternalControlEnabled || !CommandList) return false;
  if (!RelayCommandAllowed(id)) return false;
  CommandList->Execute(id, subID, index, value, true, tCommandSource::Relay);
  return true;
}

void RegisterSystemCommands() {
  // This has to come first, because Register uses CommandList without a null test.
  EnsureCommandList();
  Register(108, 0, "Quit to Windows", mgSystem, [](tCommandList*, uint16_t sub, int32_t i, const tCommandValue& v, bool n) {
    ExitCommand(108, sub, esQuitToWindows, i, v, n, "A remote console asks to quit to Windows. Allow?");
  });
  Register(110, 0, "Restart", mgSystem, [](tCommandList*, uint16_t sub, int32_t i, const tCommandValue& v, bool n) {
    ExitCommand(110, sub, esRestart, i, v, n, "A remote console asks to restart this console. Allow?");
  });
  Register(111, 0, "Update Software", 0, [](tCommandList*, uint16_t sub, int32_t i, const tCommandValue& v, bool n) {
    ExitCommand(111, sub, esUpdateSoftware, i, v, n, "A remote console asks to update the software. Allow?");
  });
  Register(109, 1, "Shut Down", mgSystem, [](tCommandList*, uint16_t sub, int32_t i, const tCommandValue& v, bool n) {
    ExitCommand(109, sub, esShutDown, i, v, n, "A remote console asks to switch this console off. Allow?");
  });
  Register(122, 1, "Shut Down All", mgSystem, [](tCommandList*, uint16_t sub, int32_t i, const tCommandValue& v, bool n) {
    ExitCommand(122, sub, esShutDownAll, i, v, n,
                "A remote console asks to switch off all consoles.\r\nThis will shut down fully mirrored engines and expanders. Allow?");
  });
  Register(123, 1, "Reset FX", mgSystem, [](tCommandList*, uint16_t sub, int32_t i, const tCommandValue& v, bool n) {
    if (!ConfirmedRemotely(123, sub, i, v, n, "A remote console asks to reset the effects. Allow?")) return;
    // The log line names the key however the command arrived. CreateConsoleAccelerators ties F10
    // to 123, F11 to 102 and F12 to 101, so a changed key needs a changed text here.
    LogLine("F10 pressed: FX Reset");
    tEngineHeader h{};
    Engine_SetID(kEngineFXResetID, h);
    Engine_SendIDValue(h, 0);
  });
  Register(101, 1, "Reset Surfaces", 0, [](tCommandList*, uint16_t sub, int32_t i, const tCommandValue& v, bool n) {
    // Tested ahead of the question, so a remote request during a running reset is dropped without
    // troubling the operator.
    if (SurfaceResetBusy) return;
    if (!ConfirmedRemotely(101, sub, i, v, n, "A remote console asks to reset the surfaces. Allow?")) return;
    SurfaceResetBusy = true;
    LogLine("F12 pressed: Surface Reset");
    // Loaded before the restart, so that the hold is already in force when the surfaces drop out.
    PSUHoldCounter = kPSUHoldChecks;
    if (SurfacePortsOpen.load()) {
      RestartSurface();
      SendSurfaceMode(true, true);
    }
    // The wait stands between the restart and ResetSurfaces so that the surfaces have settled
    // before they are written to. It runs even when the ports are closed.
    sys::Sleep(kSurfaceResetWaitMs);
    if (SurfaceLayerHooks.ResetSurfaces) SurfaceLayerHooks.ResetSurfaces();
    // The master section's monitoring and control-room keys light again.
    if (IMonitoringPanel* monitoring = OpenPanels().Find<IMonitoringPanel>()) monitoring->RefreshLEDs();
    if (IControlRoomStrip* controlRoom = OpenPanels().Find<IControlRoomStrip>()) controlRoom->RefreshLEDs();
    // The timecode section restarted with the surface: it takes the
    // settings again.
    if (ITimecodeSettings* t = OpenPanels().Find<ITimecodeSettings>()) t->SendTimecodeSettings();
    // Cleared as the very last step. A return added between setting and clearing the flag would
    // make every later Reset Surfaces be ignored.
    SurfaceResetBusy = false;
  });
  Register(102, 1, "Reset Engine", mgSystem, [](tCommandList*, uint16_t sub, int32_t i, const tCommandValue& v, bool n) {
    if (EngineResetBusy) return;
    if (!ConfirmedRemotely(102, sub, i, v, n, "A remote console asks to reset the engine. Allow?")) return;
    EngineResetBusy = true;
    LogLine("F11 pressed: Engine Reset");
    // ServiceOptocoreOnRepeat counts this down once a second just before the status check, so it
    // must be loaded before the engine goes away.
    EngineHoldCounter = kEngineHoldSeconds;
    if (NetworkLayerHooks.StopPluginAudio) NetworkLayerHooks.StopPluginAudio();
    // Metering is stopped around the reset, and the bridge list and the console's controls are
    // sent only afterwards, so that they reach the engine in its new state. In a run without an
    // engine, only the plugin audio is stopped and restored.
    if (!NoEngine) {
      DMAList.Stop();
      Engine_ResetEngine();
      DMAList.Start();
      BridgeList.Send();
      ResendConsoleToEngine();
    }
    if (NetworkLayerHooks.RestorePluginAudio) NetworkLayerHooks.RestorePluginAudio();
    EngineResetBusy = false;
  });
  Register(140, 1, "Overview Clear Screen", mgSystem, [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {});
  Register(141, 0, "Clear Master Screen", mgSystem, [](tCommandList*, uint16_t sub, int32_t i, const tCommandValue& v, bool n) {
    CloseAllPanels();
    // The peers hear of it only when the command came with the network flag; otherwise the
    // clearing stays on this console.
    if (n && NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(141, sub, i, v.Int, false);
  });
  Register(1850, 1, "CompressSnapshots", 0, [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {
    // One long job at a time: a box already up belongs to a load, a save
    // or a compress still running.
    tSnapshotList& list = SnapshotList();
    // A list of 0 or 1 snapshots is left as it is.
    if (list.Count() < 2 || ProgressFormOpen()) return;
    // Being static, the pointer can be used by the progress callback without a capture and keeps
    // its value from one compress to the next. The bar's range is the snapshot count taken before
    // the work starts.
    static TProgressForm* form = nullptr;
    ShowProgressForm(form, "Compressing Snapshots...", list.Count());
    list.CompressSnapshots([](int32_t position) {
      if (form) form->UpdatePosition(position);
    });
  });
  Register(113, 1, "Snapshot Statistics", 0, [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {
    ModuleSnapshotPool().ShowStatistics();
  });
  // The subcommand is the screen, the index is x and the value is y. Subcommand 1 with index 300
  // and value 200 touches screen 1 at (300, 200).
  for (uint16_t n = 0; n <= 2; ++n)
    Register(913, n, ("Touch Screen " + std::to_string(n)).c_str(), mgSystem,
             [](tCommandList*, uint16_t screen, int32_t x, const tCommandValue& v, bool) {
               // Injected touches are a diagnostics tool of this console
               // only: never from a peer or the relay, never without logging.
               if (!FromThisConsole() || IniSettings.Logging.empty()) return;
               if (screen >= kMaxScreenForms || !ScreenForms[screen]) return;
               const sys::HWND w = ScreenForms[screen]->Handle();
               // Press and release go to the same point, so the injected touch is a complete tap
               // and leaves no press standing.
               sys::SendMessage(w, ui::UM_TOUCHSCREEN, ui::tsTouch, ui::TouchPoint(x, v.Int));
               sys::SendMessage(w, ui::UM_TOUCHSCREEN, ui::tsRelease, ui::TouchPoint(x, v.Int));
             });

  // The console queries of the command relay. Without the relay library
  // there is nobody to answer; the handlers then do nothing.
  auto relay = [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {
    if (!ControlRelayPresent) return;
  };
  CommandList->CreateStringItem(1001, 1, "Name", mgExternalEndpoints, relay);
  CommandList->CreateHiddenItem(1001, 2, "Name/?", mgExternalEndpoints, relay, 0, 0);
  CommandList->CreateHiddenItem(1003, 3, "Session/!", mgExternalEndpoints, relay, 0, 0);
  CommandList->CreateStringItem(1005, 1, "DateTime", mgExternalEndpoints, relay);
  CommandList->CreateHiddenItem(1005, 2, "DateTime/?", mgExternalEndpoints, relay, 0, 0);
  CommandList->CreateHiddenItem(280, 2, "Channels/?", mgExternalEndpoints, relay, 0, 0);
  // The ID is 280 plus the group number, so group 5 becomes 285. The upper limit is that group's
  // entry in the console type table.
  for (uint8_t g : {1, 5, 6, 9, 10, 15, 16, 17, 18, 13}) {
    auto* rec = CommandList->CreateItem(uint16_t(280 + g), 1, ChannelGroupName(g), mgExternalEndpoints, relay, 0,
                                        ConsoleTypeTableValue(g, kTarsine5ConsoleType));
    rec->MacroHidden = true;
  }
  // Each pair is a group and its highest mode, with modes counted from 1. {6, 6} gives ID 1026
  // with the range 1 to 6; subcommand 2 is the query and subcommand 1 the value.
  for (auto [g, max] : {std::pair<uint8_t, int>{1, 2}, {5, 2}, {6, 6}, {11, 6}, {8, 6}}) {
    const std::string name = ChannelGroupName(g);
    CommandList->CreateHiddenItem(uint16_t(1020 + g), 2, name + "/modes/?", mgExternalEndpoints, relay, 0, 0);
    auto* rec = CommandList->CreateItem(uint16_t(1020 + g), 1, name + "/modes", mgExternalEndpoints, relay, 1, max);
    rec->MacroHidden = true;
  }
  // These IDs are written out because they cannot be worked out from the group: group 15 has two,
  // one for send levels and one for send ons.
  const struct {
    uint16_t id;
    uint8_t group;
    const char* what;
  } modules[] = {{1061, 1, "group_sends"}, {1062, 6, "group_sends"}, {1063, 15, "send_levels"}, {1064, 15, "send_ons"}};
  for (const auto& m : modules) {
    const std::string path = ChannelGroupName(m.group) + "/*/" + m.what;
    CommandList->CreateHiddenItem(m.id, 2, path + "/?", mgExternalEndpoints, relay, 0, 0);
    auto* rec = CommandList->CreateItem(m.id, 1, path, mgExternalEndpoints, relay, 0, 0);
    rec->MacroHidden = true;
  }
  const struct {
    uint16_t id;
    const char* name;
  } limits[] = {{1011, "Tubes/limit"}, {1012, "DynamicEQs/limit"}, {1013, "MultibandDynamics/limit"}};
  // Each limit gets a query as subcommand 2 and a value from 0 to 255 as subcommand 1.
  for (const auto& l : limits) {
    CommandList->CreateHiddenItem(l.id, 2, std::string(l.name) + "/?", mgExternalEndpoints, relay, 0, 0);
    CommandList->CreateHiddenItem(l.id, 1, l.name, mgExternalEndpoints, relay, 0, 255);
  }
  CommandList->CreateHiddenItem(1050, 0, "clear", mgExternalValues, relay, 0, 0);
  CommandList->CreateStringItem(1051, 0, "request", mgExternalValues,
                                [](tCommandList*, uint16_t, int32_t index, const tCommandValue&, bool) {
                                  // A request number beyond the watched list's limit is never grown to.
                                  if (!ControlRelayPresent || index < 0 || index > kMaxRelayRequest) return;
                                });
  CommandList->CreateHiddenItem(1052, 0, "values", mgExternalValues, relay, 0, 0);
}

void RegisterLayerCommands() {
  EnsureCommandList();
  Register(925, 0, "Switch Layer", mgLayout, [](tCommandList*, uint16_t sub, int32_t layer, const tCommandValue& v, bool n) {
    const int surface = v.Int;
    // The surface number is tested before it becomes an index, so a negative value never turns
    // into a huge size_t. Layer -1 is accepted; anything lower is not.
    if (surface >= 1 && surface <= kSurfaceCount && ScreenForms[size_t(surface)] && layer >= -1 &&
        SurfaceLayerHooks.SwitchLayer)
      SurfaceLayerHooks.SwitchLayer(surface, layer);
    // This stands outside the test above, so the command is passed on even when this console has
    // no such surface to switch.
    if (n && NetworkLayerHooks.SendPanelCommand) NetworkLayerHooks.SendPanelCommand(925, sub, layer, v.Int, false);
  }, 1, 3);
  // Must follow the registration, as the item found is used without a null test. The names run
  // along the range 1 to 3: 1 is left, 2 right and 3 centre.
  CommandList->Find(925, 0)->ValueNames = {"left", "right", "centre"};
}

std::vector<ui::TAccelerator> CreateConsoleAccelerators(bool logging) {
  using namespace ui;
  std::vector<TAccelerator> t;
  // Function key codes are consecutive, so n from 0 to 7 covers F1 to F8 with items 1000 to 1007.
  for (int n = 0; n < 8; ++n) t.push_back({VK_F1 + n, 0, uint16_t(1000 + n)});
  t.push_back({VK_OEM_8, 0, 914});
  t.push_back({VK_F1 + 10, 0, 102});
  t.push_back({VK_F12, 0, 101});
  t.push_back({VK_PAUSE, 0, 120});
  t.push_back({VK_F1 + 9, 0, 123});
  t.push_back({VK_PRIOR, 0, 915});
  t.push_back({VK_NEXT, 0, 916});
  if (logging) {
    // Only a console that logs offers the diagnostics keys.
    t.push_back({'N', ssCtrl, 705});
    t.push_back({VK_SCROLL, 0, 903});
    const struct {
      char key;
      uint16_t item;
    } keys[] = {{'M', 113}, {'E', 703}, {'A', 701}, {'S', 702}, {'T', 704},
                {'W', 706}, {'O', 707}, {'P', 708}, {'L', 709}, {'D', 699}};
    // A letter's virtual key code equals its capital character, so the table must hold capitals.
    // All of these need Ctrl.
    for (const auto& k : keys) t.push_back({k.key, ssCtrl, k.item});
  }
  return t;
}
