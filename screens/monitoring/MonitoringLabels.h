// The floating monitoring controls: a small frameless panel with the most
// used monitoring controls (source select with the sources' names, speaker
// select a, b, c with the sets' names, volume, mute, dim), dragged between
// the master screen, the first meter-bridge screen and the overview screen
// (command 1609). The keys are views of the control room's controllers;
// their changes go through the monitoring panel's rules. Bit 1 of the
// console record's ExtraOptions keeps whether it is open, so that a
// console build opens it again; where it sits (IniParameter: 0 the master
// screen, 1 the first meter bridge, 2 the overview) is kept with its
// placement in the ini. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/kit/TouchForms.h"

class tIndicator32;
class tKXButton32;
class tKXLabel32;
class tRotary32;

namespace floatingmonitoring {
constexpr uint16_t kGroup = 1609;
constexpr uint16_t kPanelSub = 0;
// The console option flag (ExtraOptions) that marks the panel open.
constexpr uint8_t kOpenFlag = 1u << 1;
// IniParameter: the screen the panel sits on.
enum : int32_t { kMasterScreen = 0, kBridgeScreen = 1, kOverviewScreen = 2 };
}  // namespace floatingmonitoring

class TMonitoringLabelsForm : public TTouchForm {
public:
  static constexpr int kWidth = 1002, kHeight = 82;
  static constexpr gfx::TColor kFrameLight = kDragFrameLight, kFrameDark = kDragFrameDark;
  static constexpr gfx::TColor kVolumeMarkColour = 0x0000FF;

  // Made for the master screen, at left 0 and the bottom of the screen;
  // FormCreate moves it to the screen its stored IniParameter names.
  explicit TMonitoringLabelsForm(ui::TComponent* Owner);
  // Unbinds the controls.
  ~TMonitoringLabelsForm() override;

  // ---- Controls ----
  std::array<tKXButton32*, 12> SourceButtons{};    // Source1Button..Source12Button, parameters 81..92
  std::array<tKXLabel32*, 12> SourceReadouts{};    // Source1Readout..Source12Readout
  std::array<tKXLabel32*, 12> SourceNumbers{};     // "1".."12"
  std::array<tKXButton32*, 3> SpeakerButtons{};    // SpeakerAButton..SpeakerCButton, parameters 75..77
  std::array<tKXLabel32*, 3> SpeakerLabels{};      // SpeakerALabel..SpeakerCLabel
  std::array<tKXLabel32*, 3> SpeakerLetters{};     // "a", "b", "c"
  tRotary32* SpeakerVolumeSmall = nullptr;         // parameter 72
  tKXLabel32* SpeakerVolumeReadout = nullptr;      // parameter 72, the controller's text
  tKXLabel32* SpeakerVolumeUnits = nullptr;        // "dB"
  tKXButton32* SpeakerMuteButton = nullptr;        // parameter 73
  tKXButton32* SpeakerDimButton = nullptr;         // parameter 78
  tKXLabel32* MonitoringLabel = nullptr;           // "monitoring"
  tKXLabel32* VolumeLabel = nullptr;               // "volume"
  tKXLabel32* MuteLabel = nullptr;                 // "mute"
  tKXLabel32* DimLabel = nullptr;                  // "dim"

  // ---- Drag state ----
  bool MouseMoving = false;
  int MouseX = 0, MouseY = 0;  // the grab point, panel pixels

  // Placement (stored or designed) on the screen IniParameter names (the
  // master screen when this console has no such screen), at left 0 and
  // the bottom; behind the master screen's windows, in front elsewhere.
  void FormCreate() override;
  void SetSourceReadout(int nSource, const std::string& Text);
  void SetSpeakerLabel(int nSpeaker, const std::string& Text);
  // The volume readout shows the controller's text value.
  void SpeakerVolumeReadoutValueChange();

  // Dragging by the mouse on the panel or any label (panel pixels): a
  // pointer leaving the screen hands the panel to the screen under it (the
  // overview, the first meter bridge, else the master screen); the release
  // drops it.
  void FormMouseDown(int X, int Y);
  void FormMouseMove(int X, int Y);
  void FormMouseUp(int X, int Y);
  void TouchForm(int touchState, int x, int y) override;
  // Clamped into its screen; IniParameter names the screen; on the master
  // screen behind the other windows, elsewhere in front.
  void DropForm();
  void PaintBackground() override;

  // The screen of IniParameter Screen, or null where this console has none
  // (the master screen is ScreenForms[0]).
  static ui::TCustomForm* ScreenOf(int32_t Screen);

private:
  void WireDrag(tKXLabel32* Label);
  int32_t ScreenOfParent() const;
};

// Registers command 1609 (once, at the program's start).
void InstallFloatingMonitoring();

bool FloatingMonitoringOpen();
// The open panel, or null.
TMonitoringLabelsForm* FloatingMonitoringPanel();
// "Floating Monitoring panel": Value < 0 the other of open and closed, 2 as
// 0; nothing when the panel already is so. Otherwise the option flag takes
// the state, the panel opens or closes, the monitoring panel writes its
// texts again (and lights its key), peers are told with ToNetwork, and the
// main form relights its menu.
void FloatingMonitoringCommand(int32_t Index, int32_t Value, bool ToNetwork);
// The monitoring panel's texts for source button nSource (1..12) and
// speaker button nSpeaker (1..3). Nothing while the panel is closed.
void SetFloatingSourceReadout(int nSource, const std::string& Text);
void SetFloatingSpeakerLabel(int nSpeaker, const std::string& Text);
// The monitoring panel closes for good: the panel goes at once, the option
// flag stays as it is, so the next console build opens it again.
void CloseFloatingMonitoring();
