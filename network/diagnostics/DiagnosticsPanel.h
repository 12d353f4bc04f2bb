// The Diagnostics panel: the service staff's window into the console's
// hardware (supplies, links, ports, engine, IO racks, the Optocore ring),
// the queues drawn as scrolling traces of their fill levels, and in service
// mode the logging switches and the engine service commands; and the
// command that opens and closes it (700/0).
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

class tCommandList;
struct tCommandValue;
class tPageControl32;
class tVScroller32;
namespace ui {
class TFrame;
class TStringGrid;
}  // namespace ui

// A supply reading in tenths of a volt (whole volts for 48V) as the panel
// shows it: the converter's full-scale byte means out of range high, 0 no
// reading at all.
std::string VoltageText(uint8_t Value, bool WholeVolts = false);

// A header or filter field's value: "$" or "0x" and hexadecimal figures;
// anything else (an empty field too) counts as 0.
uint32_t HexFieldValue(const std::string& Text);
// The engine log filter the two fields give: the first field's value (a
// bare message ID is moved to the high half, where the ID sits in the
// first header word) and the second header word; both 0 is no filter.
struct tEngineFilterWords {
  uint32_t First = 0, Second = 0;
};
tEngineFilterWords EngineFilterFromFields(const std::string& First, const std::string& Second);
// A stored filter value as its field shows it: "0x" and 8 figures.
std::string FilterFieldText(uint32_t Value);
// An Aurora link's status byte: the letter L means the link is up.
std::string AuroraText(uint8_t Status);
// An Optocore device's loop and activity columns from its flags.
std::string OptocoreLoopText(uint8_t Flags);
std::string OptocoreActivityText(uint8_t Flags);
// A device's hardware or firmware version (hundreds before the point);
// empty for 0.
std::string OptocoreVersionText(int Version);
// A device's serial number: its letter (a blank below "!"), two figures,
// and the serial word's high byte + 1 and low byte.
std::string OptocoreSerialText(uint8_t Letter, uint8_t Figures, uint16_t Word);
// The engine host board's address (first octet in the low byte); 0 and
// all ones are no address.
std::string HostAddressText(uint32_t Address);
// The id column of an IO rack on an engine port: "m" and the port for the
// engine's own ports, "d" and the slot for the card slots, the loop and the
// device (two figures) on an Optocore ring, else empty.
std::string RackPortIDText(int EnginePort);
// The code column of a healthy rack: its code date as "dd/mm/yy", or the
// SPID version of a Nerida card in a card slot.
std::string RackCodeText(int Rack);
// Card column 1 to 16 of a rack: the short name of the card in that slot;
// for an interface box the device its first two reported cards stand for
// and the words it reports for slots 3 to 6.
std::string RackCardColumnText(int Rack, int Column);

class tKCISlot;
// A card slot's status line: the card's name, its code and FPGA versions
// (and a Nerida card's SPID version), its temperature and sample rate;
// empty without a card.
std::string GetKCIStatus(tKCISlot& Slot);

// The height a queue's highest fill (0 to 255) is drawn at: a square-root
// scale, so that a quarter-full queue sits at half height.
uint8_t TraceLevel(uint8_t Fill);

// The height in pixels of a trace column's bar for a stored value in a
// control `Height` pixels high: an empty queue draws nothing, any fill at
// least one pixel.
int TraceBarHeight(uint8_t Value, int Height);

// A scrolling trace: one value per pixel column, newest at the right.
class tTrace : public tIndicator32 {
public:
  static constexpr gfx::TColor kGridColour = gfx::TColor(0x606060);
  static constexpr gfx::TColor kBarColour = gfx::TColor(0xBD7E1B);
  explicit tTrace(ui::TComponent* Owner);

  std::vector<uint8_t> Values;
  int InPos = 0;
  int DrawPos = 0;

  // Stores the next value (0 to 255) at the right edge.
  void SetValue(int32_t v) override;
  // The stored value shown in column x.
  uint8_t ColumnValue(int x) const;
  void Paint() override;
  // Draws what changed since the last drawing straight on the form.
  void UpdatePaint();
  void SetBounds(int left, int top, int width, int height) override;

private:
  void PaintPoint(int x);
};

class TDiagnosticsForm : public TTouchForm {
public:
  // The engine service buttons, in the order they stand.
  enum : int { esReboot, esReset, esClear, esResend, kEngineServiceCount };
  // The logging switches' buttons: the sub-IDs of group 700 they execute.
  static constexpr int kLoggingButtonCount = 11;
  static constexpr uint16_t kLoggingSubIDs[kLoggingButtonCount] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13};
  static constexpr int kTraceCount = 8;
  enum : int { trFromSurface, trToSurface, trEngine, trTally, trAutomation, trFromNetwork, trToNetwork, trProcessing };
  static constexpr int kWidth = 760, kHeight = 560;
  static constexpr int kLeft = (1024 - kWidth) / 2, kTop = (768 - kHeight) / 2;
  static constexpr int kTraceWidth = 256, kTraceHeight = 96;

  explicit TDiagnosticsForm(ui::TComponent* Owner);
  ~TDiagnosticsForm() override;

  // The queue fills of one tick, 0 to 255 each.
  struct tQueueFills {
    std::vector<uint8_t> SurfaceReceive, SurfaceSend;  // one per surface port
    uint8_t Processing = 0, Engine = 0, Tally = 0, Automation = 0, FromNetwork = 0, ToNetwork = 0;
  };

  std::array<tTrace*, kTraceCount> Traces{};
  std::array<uint8_t, kTraceCount> Accums{};
  tKXLabel32* FromSurfaceText = nullptr;
  tKXLabel32* ToSurfaceText = nullptr;
  tKXLabel32* EngineQueuesText = nullptr;  // the engine link's queues, in words

  tPageControl32* Pages = nullptr;
  ui::TFrame* ConsolePage = nullptr;
  ui::TFrame* EnginePage = nullptr;
  ui::TFrame* AudioIOPage = nullptr;
  ui::TFrame* OptocorePage = nullptr;  // none without Optocore
  ui::TFrame* QueuesPage = nullptr;
  ui::TFrame* LoggingPage = nullptr;  // service mode only

  // Console page. PSU A and B: 5V, +12V, -12V; local IO supplies A and B:
  // 5V, +15V, -15V, 48V.
  std::array<tKXLabel32*, 6> PSUValues{};
  std::array<tKXLabel32*, 8> LocalIOValues{};
  std::array<tKXLabel32*, 4> LocalIOCaptions{};
  tKXLabel32* IPAddressText = nullptr;
  tKXLabel32* ConsoleSampleRateText = nullptr;
  tKXLabel32* QFCountText = nullptr;
  tKXLabel32* EngineErrorsText = nullptr;
  tKXLabel32* ConsoleWheelText = nullptr;
  tIndicator32* ConsoleWheel = nullptr;
  tKXLabel32* OpticalRingText = nullptr;
  ui::TStringGrid* PortsGrid = nullptr;
  tKXLabel32* AverageTempText = nullptr;
  tKXButton32* InternalLightButton = nullptr;
  // Engine link, engine host board, engine start, surface ports.
  std::array<tIndicator32*, 4> LinkIndicators{};

  // Engine page.
  std::array<tKXLabel32*, 4> AuroraValues{};
  tKXLabel32* EngineSampleRateText = nullptr;
  tKXLabel32* VideoText = nullptr;
  tKXLabel32* MeterCountText = nullptr;
  tKXLabel32* MeterOverflowText = nullptr;
  tKXLabel32* MADIText = nullptr;
  tKXLabel32* EngineWheelText = nullptr;
  tIndicator32* EngineWheel = nullptr;
  tKXLabel32* Board5VText = nullptr;
  tKXLabel32* Board12VText = nullptr;
  std::array<tKXLabel32*, 5> ResourceValues{};
  // SHARC and FPGA code dates of the three DSPs, in that order per DSP.
  std::array<tKXLabel32*, 6> CodeDateValues{};
  tKXLabel32* CodeTitle = nullptr;
  tKXLabel32* HostVersionText = nullptr;
  tKXLabel32* HostStatusText = nullptr;
  tKXLabel32* HostIPText = nullptr;
  tKXLabel32* HostFPGAText = nullptr;
  tKXLabel32* HostTempText = nullptr;
  tKXLabel32* EngineTempsText = nullptr;  // routing, bussing, delays 1 to 3
  std::array<tKXButton32*, kEngineServiceCount> EngineServiceButtons{};
  // Pivex processors used in the first bank, the second, and both.
  std::array<tKXLabel32*, 3> PivexValues{};
  // Delay legs in use: inputs, outputs, matrix node delays (service mode;
  // the last only where the console has the matrix).
  std::array<tKXLabel32*, 3> DelayCaptions{};
  std::array<tKXLabel32*, 3> DelayValues{};
  // Pellark channels in use and remaining.
  std::array<tKXLabel32*, 2> PellarkValues{};

  // Audio I/O and Optocore pages.
  ui::TStringGrid* IOGrid = nullptr;
  std::array<ui::TStringGrid*, 2> OptocoreGrids{};
  // Beside each grid; a value is the first row shown under the headers.
  tVScroller32* IOScroller = nullptr;
  std::array<tVScroller32*, 2> OptocoreScrollers{};
  // The two card slots under the Audio I/O grid: on while the card
  // answers, and its status line.
  std::array<tIndicator32*, 2> KCIIndicators{};
  std::array<tKXLabel32*, 2> KCIStatusTexts{};
  // On while this console is the rings' net commander (it holds the
  // polling timeslice); firmware above 220 only.
  tIndicator32* NetCommanderIndicator = nullptr;
  tKXLabel32* NetCommanderCaption = nullptr;

  // Logging page.
  std::array<tKXButton32*, kLoggingButtonCount> LoggingButtons{};
  tKXButton32* SpecificMessageButton = nullptr;
  tKXButton32* CycleMetersButton = nullptr;
  tKXButton32* ListMetersButton = nullptr;
  tKXButton32* ListSharcResourcesButton = nullptr;  // the FX SHARCs' resources to the messages
  tKXButton32* RemoteDevicesButton = nullptr;  // the IO device manager's logging
  std::array<tKXLabel32*, 2> FilterFields{};
  tIndicator32* SendRotary = nullptr;
  tKXLabel32* SendValueText = nullptr;
  std::array<tKXLabel32*, 2> HeaderFields{};
  // The commands list: typed engine commands, a line each, sent together.
  static constexpr int kCommandLines = 4;
  std::array<tKXLabel32*, kCommandLines> CommandLines{};
  tKXButton32* SendCommandsButton = nullptr;

  void FormCreate() override;
  void GetValues() override;
  // The Optocore page's net commander state, whenever the polling
  // timeslice moves.
  void ShowOptocoreNetCommander();
  // Shows the page of that caption, where the panel has it.
  void ShowPage(const std::string& Caption);
  // The operator's choices on the pages.
  void SpecificMessageChange(ui::TObject* Sender);
  void EngineServiceChange(ui::TObject* Sender);
  // The rotary's value as the one data word of an engine message with the
  // header fields' words; nothing while both are 0.
  void SendValueChange(ui::TObject* Sender);
  void LoggingButtonChange(ui::TObject* Sender);
  // Every line of the commands list to the engine as a typed command.
  void SendCommandsChange(ui::TObject* Sender);
  // A touch on the tab row chooses a page as the mouse does.
  void TouchForm(int touchState, int x, int y) override;
  // From the 100 ms cadence: the traces drawn while the Queues page shows.
  void BackgroundProcess();
  // Takes the fills into the accumulators, which hold the highest since
  // they were last drawn; with Draw set they are drawn into the traces and
  // cleared.
  void StoreTraces(const tQueueFills& Fills, bool Draw);
  // From the main form's tick, once every four counts, while the panel
  // exists.
  void QFProcess();
  // A running wheel a step on while the engine answers its polls, at rest
  // otherwise, its caption saying which.
  static void TurnWheel(tIndicator32* Wheel, tKXLabel32* Caption, bool Running);
};

extern TDiagnosticsForm* DiagnosticsForm;

// The handler of 700/0: -1 toggles, 0 closes, 1 opens, 2 closes the panel
// when it is on top and brings it to the front otherwise.
void ShowDiagnosticsPanel(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value,
                          bool ToNetwork);

// The handler of 700/9: the surface screens' side bars white (on) or black
// (off); -1 toggles, the light counting as off unless the first side bar
// is black.
void SwitchInternalLight(tCommandList* Sender, uint16_t SubID, int32_t Index, const tCommandValue& Value,
                         bool ToNetwork);
// The first surface screen's side bar is white.
bool InternalLightOn();

// Registers 700/0's handler and fills the hooks this unit owns.
void InstallDiagnosticsPanel();

// The page last shown, chosen again when the panel opens (its caption, as
// the pages there are differ with the console).
extern std::string DiagnosticsPageShown;
