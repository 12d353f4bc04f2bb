// The console's main form, TMasterForm: the window of the centre touch
// screen ("<console name> Master screen") with the main menu and the
// screen buttons, and the life of the console program around it.
//
// Creation fixes the run mode (normal, windowed "x", offline with
// "offline.ini"), installs the program's hooks and the application's idle
// and exception handlers, opens the log and reads the console ini file.
// InitialiseConsole opens everything that does not need the engine (engine
// link, surface link or the bare 10 ms timer, the screens, the system
// commands); ContinueInitialisation follows at once without an engine, or
// on message 1325 when the engine link connects (or has not after 8 s), and
// builds the console. Start-up ends at the first empty changed-controller
// queue ("End Initialising").
//
// All console logic then runs on the GUI thread from four sources: the idle
// handler (the changed-controller service, then one deferred job per call),
// the quarter-frame tick (message 1305 from the 10 ms timer thread), the
// 100 ms repeat timer and window messages. FormClose takes the console down
// in a fixed order; the destructor acts on the exit state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"

namespace ini {
class TIniFile;
}
namespace sys {
class TDriveWatcher;
}
class tKXButton32;
class tKXLabel32;
class tConfirmForm;
class tRTControl;
struct tControlID;

class TMasterForm : public ui::TForm {
public:
  // FormCreate with the program's arguments (argv[1..]).
  explicit TMasterForm(std::vector<std::string> args = {});
  // Acts on ExitState: shut-down or reboot requests (never in a windowed
  // run), or the update file at 111.
  ~TMasterForm() override;

  // ---- Start-up ----
  // Reads the console ini file (ConsoleIniFile, section ConsoleName), or
  // the given file and section.
  void LoadINIfile();
  void LoadINIfile(ini::TIniFile& iniFile, const std::string& section);
  void SaveINIfile();
  void InitialiseConsole();
  // Runs once per start; later calls (a second 1325) do nothing.
  void ContinueInitialisation();
  // Loads a session or builds a default console; the file it loaded or "".
  std::string RecoveryControl();
  // Progress at fixed points of start-up and shut-down; the program's
  // progress lines on standard output.
  void Report(const std::string& text);
  std::function<void(const std::string&)> OnReport;

  // ---- Main loop ----
  void Idle(bool& done);
  bool ServiceChangedControllers();
  void umQFInterrupt();
  void QFTimerEvent();
  // The command relay's side of the tick: the MIDI it wants sent, the
  // commands it received, its OSC bundles and the OSC meters' pace.
  void PollControlRelay();
  // Set to 9000 on every received command and counted down per poll: OSC
  // meters go out while it is above 0, on every second poll.
  int32_t PollControlRelayCount = 0;
  bool OSCmetersToggle = false;
  // The bridge table must be built again before the relay's connections
  // are opened: its list is empty or was saved by another build. Set by the
  // start's check before the console exists, cleared once it is built.
  bool ControlRelayInitRequired = false;
  // One surface message: its code and data, as the link gives it.
  void HandleSurfaceMessage(int port, const std::string& message);
  void RepeatTimerEvent();
  // The automatic save of the last-session copy when its countdown runs
  // out (every 100 ms from the repeat timer).
  void ServiceAutoSave();
  // Asks the engine for its status and measured rates (once a second);
  // the first rate other than 0 it reported logs the sync source.
  void PollEngineStatus();
  void RefreshMenuButtons();

  // ---- Window messages ----
  void WndProc(sys::TMessage& msg) override;
  // The mouse wheel over the master screen: with the ini option
  // "MouseWheelTouchTurn" on, a touch-turn target label moves one step.
  bool MouseWheelHandler(ui::TShiftState Shift, int WheelDelta, int X, int Y) override;
  void umOverload(sys::TMessage& msg);
  void umWSController(sys::TMessage& msg);
  void umTouchScreen(sys::TMessage& msg);
  void umLog(sys::TMessage& msg);
  void wmCommand(uint16_t item, uint16_t notifyCode, intptr_t value);

  // ---- Menu, screen buttons, engine events ----
  void MenuCommandButtonChange(ui::TObject* sender);
  void CommandConfirm(tConfirmForm* box, bool confirmed);
  // Runs then at once, or after the operator has answered Yes to the
  // unsaved-session question when the session has unsaved changes.
  void AfterUnsavedSessionQuestion(std::function<void()> then);
  void CancelMenu(tKXButton32* except);
  void PanelButtonChange(tKXButton32* button);
  void ScreenButtonChange(tKXButton32* button);
  void EngineConnected();
  void EngineStopped();
  void RefreshSurface(int port);
  tKXButton32* MenuButton(const std::string& name) const;
  ui::TPanel* MenuPanel(const std::string& name) const;
  tConfirmForm* MenuConfirmForm = nullptr;

  // ---- Shut-down ----
  // The close event: gives true when the close goes ahead (the console is
  // then down and the message loop ends).
  bool FormClose();
  // A stop signal (SIGTERM, SIGINT, SIGHUP): nobody is at the screen to
  // answer, so the close asks nothing and keeps what an unsaved session
  // would lose (the recovery copy and store, and the startup session).
  void StopSignalClose();

  // ---- Exceptions ----
  void LogException(const std::string& message);
  void AcknowledgeException();
  int ExceptionCount = 0;

  // ---- State ----
  bool InitialisationComplete = false;
  bool JustStarted = false;
  // The sync source in force went to the log once the engine ran a clock.
  bool SyncSourceLogged = false;
  bool ContinueStarted = false;
  bool ConsoleBuildFinished = false;
  int EngineStartTimeout = 0;
  int RepeatDiagnosticCount = 10;
  int FlashCount = 4;
  uint32_t LastQFCount = 0;
  int32_t PrevTimecode = 0;
  int PrevScreenAssignedCentre = 3;
  // The window that received the last touch press; none between touches.
  ui::TControl* LastTouched = nullptr;
  bool RemoteTransmitClose = false;
  std::string UpdateSoftwareFilename;
  int RecoveryStorageCount = 0;
  // The 10 ms timer runs (ticks are serviced only then).
  bool TickRunning = false;
  std::vector<std::string> Arguments;
  // The last report texts (newest last), for the program's own checks.
  std::vector<std::string> Reports;
  // Menu panels' lit states: command ID -> "its panel is open".
  static void RegisterPanelState(uint16_t commandID, std::function<bool()> isOpen);

private:
  void InstallHooks();
  void BuildMenu();
  void StartTick();
  void ComposeCloseTexts(std::string& screenText, std::string& logText) const;
  sys::TTimer repeatTimer_;
  std::unique_ptr<sys::TDriveWatcher> driveWatcher_;
  std::map<std::string, tKXButton32*> buttons_;
  std::map<std::string, ui::TPanel*> panels_;
  tKXLabel32* versionLabel_ = nullptr;
  bool closing_ = false;
  bool stopSignalled_ = false;
  uint8_t noteSwitcherIdent_ = 0;
};

// Messages to the main window from outside: a second copy asks to raise the
// window; the window's close (an operator's); the program was sent a stop
// signal (nobody at the screen).
constexpr sys::UINT UM_RAISE_WINDOW = 0xB010;
constexpr sys::UINT UM_WINDOW_CLOSE = 0x0010;
constexpr sys::UINT UM_STOP_SIGNAL = 0xB011;
// A drive arrived or went (the platform's drive watcher).
constexpr sys::UINT UM_DEVICE_CHANGE = 0x0219;

// The main form while it exists.
extern TMasterForm* MasterForm;
// True when a change of the control is one the channel lists show beside
// the routes: listen safes, snapshot safes, group routing and a Pivex
// processor's EQ and dynamics safes.
bool ChannelListsShowChange(const tControlID& ID);
// Asks the main form to close (the exit commands); the close may be refused.
void RequestMainFormClose();
// Closes every touch form on the main screen (command 141).
void CloseAllPanels();
// The flash phase, toggled every 400 ms by the repeat timer.
extern bool FlashPhase;
// The program version of this build.
extern uint16_t SoftwareBuild;
extern std::string SoftwareVersionText;

// The program's start as Tarsine5's main performs it (console type, paths,
// single instance, forms, console initialisation); null when another copy
// runs (it has been raised) and this one must end. The caller runs the
// message loop, then frees the form.
TMasterForm* StartConsoleProgram(const std::vector<std::string>& args);
// The program's end after the loop: frees the main form and the forms.
void EndConsoleProgram();
