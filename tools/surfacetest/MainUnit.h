// The surface test program's main window: one tab per surface port, the
// board behind the selected port identified and its panel chosen, every
// received surface message dispatched, the echo test, ports that fall
// silent, and the message log. Everything runs on the GUI thread from the
// window's timers and buttons; the surface link's threads reach it only
// through the link's queues and the window messages 2279 (log text) and
// 1297 (overload).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "tools/surfacetest/StepRepeat.h"

class tIndicator32;
class tKXButton32;
class tKXLabel32;
class tHSlider32;
class TSurfaceTestPanel;
class TLocalIOForm;
class TTCTestForm;
class TSwitcherForm;
class TMV5MacrosForm;
class TConfigPortsForm;

// The link's display-all switch of this program ("Display_all I/O").
extern bool SurfaceLogAll;

// The board kinds, by the device type of the AYT reply.
enum class tBoardKind { General, Macro, LocalIO, Switcher };
tBoardKind BoardKindOf(uint16_t deviceType);

class TZ6TestForm : public ui::TForm {
public:
  TZ6TestForm();
  ~TZ6TestForm() override;

  // ---- Controls ----
  ui::TTabControl* TabControl = nullptr;
  ui::TMemo* Messages = nullptr;
  tKXLabel32* HardwareIDLabel = nullptr;
  tKXLabel32* CodeVersionLabel = nullptr;
  tKXLabel32* TemperatureLabel = nullptr;
  tKXLabel32* TemperatureMeter = nullptr;
  tKXButton32* InButton = nullptr;
  tKXLabel32* InRotary = nullptr;
  tKXLabel32* InRotaryIDLabel = nullptr;
  tKXLabel32* InRotaryValueLabel = nullptr;
  tKXButton32* ResetAllButton = nullptr;
  tKXButton32* ConfigurePortsButton = nullptr;
  tKXButton32* DisplayAllButton = nullptr;
  ui::TEdit* EchoEdit = nullptr;
  tKXButton32* SingleEchoButton = nullptr;
  tKXButton32* RepeatEchoButton = nullptr;
  tKXButton32* AllPortsButton = nullptr;
  sys::TTimer CommsTimer;
  sys::TTimer AYTTimer;

  // ---- Fader tests (MainFaders.cpp) ----
  // By fader index: 0-12 the on-screen faders, 13 none, 14 and 15 the
  // joystick's two meters; their read-outs likewise.
  std::array<tIndicator32*, 16> Faders{};
  std::array<tKXLabel32*, 16> FaderLabels{};
  tKXButton32* MinButton = nullptr;
  tKXButton32* MidButton = nullptr;
  tKXButton32* MaxButton = nullptr;
  tKXButton32* JumpButton = nullptr;
  tKXButton32* GlideButton = nullptr;
  tKXButton32* GangAllButton = nullptr;
  tHSlider32* GlideSpeedSlider = nullptr;
  tKXLabel32* GlideSpeedLabel = nullptr;
  sys::TTimer GlideTimer;
  // The glide counts its steps against deadlines of its own, one interval
  // apart from the moment it was switched on: the timer tells it that time
  // has come, not how many steps are due. Tests give their own clock.
  std::function<std::chrono::steady_clock::time_point()> GlideClock = [] { return std::chrono::steady_clock::now(); };
  std::chrono::steady_clock::time_point GlideDue{};
  int FaderTestPos = 10;
  int FaderDir = 0;
  void CreateFaderTests();
  void SetAllFaders(int value);
  void FaderChange(tIndicator32* fader);
  // '2', n, value for the 13 motor faders; the on-screen faders stay.
  void SendAllFaders(uint8_t value);
  void JumpGlideChange(tKXButton32* button);
  void GlideTimerTimer();
  void JumpFaders();
  void GlideFaders();
  void GlideSpeedChange();
  void FaderReport(uint8_t index, uint8_t value);
  void FaderTouchReport(uint8_t index, bool touched);

  // ---- LEDs, calibration, encoders, touch screen (MainBoardTests.cpp) ----
  tKXLabel32* LEDLevelLabel = nullptr;
  tKXButton32* LEDLevelUpButton = nullptr;
  tKXButton32* LEDLevelDownButton = nullptr;
  tKXButton32* LEDsOnButton = nullptr;
  tKXButton32* LEDsOffButton = nullptr;
  tKXLabel32* SingleLEDLabel = nullptr;
  tKXButton32* SingleLEDUpButton = nullptr;
  tKXButton32* SingleLEDDownButton = nullptr;
  tKXButton32* CalibrateFadersButton = nullptr;
  tKXButton32* CalibrateJoystickButton = nullptr;
  tKXButton32* CalibrateTouchButton = nullptr;
  tKXButton32* RotaryAccelerationButton = nullptr;
  tKXButton32* CentreDetentButton = nullptr;
  tKXButton32* BackstopButton = nullptr;
  ui::TForm* FaderCalibrationBox = nullptr;  // the confirmation, while open
  int LEDlevel = 0;
  uint16_t OnLEDID = 0;  // bank in the high byte, LED in the low byte
  bool LevelChangeAllLEDs = false;
  int InRotaryValue = 0;
  // Where the board's touch screen put the pointer (absolute 0-65535), as
  // sent to the window system, or only recorded without a display.
  struct tPointerEvent {
    int X, Y;
    ui::TPointerAction Action;
  };
  std::vector<tPointerEvent> PointerEvents;
  void CreateBoardTests();
  void SetLEDlevel(int v);
  void SendLEDlevels(int v);
  void ChangeSingleLED(int step);
  void CalibrateFadersChange();
  void FaderCalibrationAnswer(bool ok);
  void CalibrationReport(uint8_t code, uint8_t result);
  void RotaryReport(uint8_t encoder, int8_t step);
  void TouchScreenReport(int x, int y, uint8_t state);
  // The touch screen's point scaled to the absolute range: the edges give
  // 0 and 65535.
  static int AbsolutePointer(int v, int extent);

  // ---- LCD keys (MainLCDs.cpp) ----
  int LCDcolour = 0;
  int LCDimageTo = 0;
  tKXLabel32* LCDColourLabel = nullptr;
  tKXButton32 *LCDColourUp = nullptr, *LCDColourDown = nullptr;
  tKXLabel32* SingleLCDLabel = nullptr;
  tKXButton32 *SingleLCDUp = nullptr, *SingleLCDDown = nullptr;
  tKXButton32 *LCDClearButton = nullptr, *LCDFillButton = nullptr, *LCDTextButton = nullptr,
              *LCDSendAllButton = nullptr;
  ui::TImage32* LCDimage = nullptr;  // the 36 x 24 picture sent to the keys
  gfx::TBitmap32 LCDtextBM;          // the text pattern
  bool LCDdrawing = false;           // a mouse stroke in LCDimage is in progress
  void CreateLCDTests();
  void SetLCDcolour(int c);
  void SetLCDimage(int n);
  void SendLCDImageAll();

  // ---- The step buttons: every 100 ms after about half a second ----
  TStepRepeat StepRepeat{100, 4};

  // ---- Code update (MainCodeUpdate.cpp), used by every panel ----
  tKXButton32* UpdateCodeButton = nullptr;
  tKXButton32* CurrentUpdateCodeButton = nullptr;
  std::unique_ptr<std::istream> CodeFile;  // the checked file's text
  std::string CodeLine;       // the line in flight
  int CodeLineSends = 0;      // times it was sent
  uint64_t CodeLineDueUs = 0; // when its answer is overdue; 0 none
  static constexpr int kCodeLineSends = 5;
  uint32_t CodeLineTimeoutMs = 3000;
  // The code byte and the line share one counted string of 255 bytes: a
  // longer line cannot go whole, and a cut one would load wrong code.
  static constexpr size_t kMaxCodeLine = 254;
  bool Updating() const { return CodeFile != nullptr; }
  void Start_UpdateCode(tKXButton32* button, const std::string& fileName);
  void Continue_UpdateCode();
  void End_UpdateCode();
  // A panel's or the main window's "Update Code" button switched.
  void UpdateCodeButtonChange(tKXButton32* button, const std::string& fileName);
  void CodeLineAnswer(int port, uint8_t error);
  void CodeLineTimeoutCheck();

  // ---- The panels (one global reference each) ----
  TTCTestForm* TCTestForm = nullptr;
  TLocalIOForm* LocalIOForm = nullptr;
  TSwitcherForm* SwitcherForm = nullptr;
  TMV5MacrosForm* MV5MacrosForm = nullptr;
  TConfigPortsForm* ConfigPortsForm = nullptr;

  // ---- State ----
  std::array<bool, 8> PrevAYTcounts{};
  int OldTabIndex = 0;
  std::string BoardKindName;

  // The selected tab's port.
  int SelectedPort() const;
  void DockPanel(TSurfaceTestPanel* panel);
  void Start_ISAS(bool RunMain);
  void FormClose();
  void SetTabs();
  void TabControlChange();
  void PortRefreshRequest();
  void PortRefreshResponse(uint16_t HardwareID, uint16_t CodeVersion);
  // One received message: the length byte, the code and its data.
  void Process_Message(int port, const std::string& message);
  void ReportMessage(int port, const std::string& description, const std::string& message);
  void CommsTimerTimer();
  void AYTTimerTimer();
  void TransmitEcho(int port);
  void EchoButtonChange(tKXButton32* button);
  void ConfigurePortsButtonChange();
  // The port dialog has closed.
  void ConfigPortsClosed();
  void WndProc(sys::TMessage& msg) override;

  // The panel of a board kind; null for a general board.
  TSurfaceTestPanel* PanelOf(tBoardKind kind) const;

private:
  void TabControlDrawTab(int index, const gfx::TRect& rect, bool active);
  void HideAllPanels();
  void ShowPanelFor(uint16_t deviceType);
  std::unique_ptr<TConfigPortsForm> configPorts_;
  std::unique_ptr<TConfigPortsForm> closedConfigPorts_;
};

// The one running test window (its class name is how a second start finds
// it).
extern TZ6TestForm* Z6TestForm;
