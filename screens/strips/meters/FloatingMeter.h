// Floating meters: a small touch window that shows one channel's meter form
// on the main screen or on the overview screen, wherever the operator drags
// it. A channel has at most one; its size (small, middle, full), screen and
// place are kept in the channel record, so they travel with the session and
// come back after a console build. Command 146 adds, resizes, moves, moves
// to another screen and deletes them, for the panels and for network peers.
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/kit/TouchForms.h"

class tChannel;
class tKXButton32;
class tKXLabel32;
class TBridgeChannelForm;

// The view byte of a channel's floating meter.
enum : uint8_t {
  kMeterSmall = 1u << 0,
  kMeterFull = 1u << 1,
  kMeterSizeBits = kMeterSmall | kMeterFull,
  kMeterOnMain = 1u << 6,
  kMeterOnOverview = 1u << 7,
  kMeterScreenBits = kMeterOnMain | kMeterOnOverview,
};
constexpr uint16_t kFloatingMeterCommand = 146;
enum : uint16_t { fmAdd = 1, fmResize = 2, fmMove = 3, fmScreen = 4, fmDelete = 9 };
// The grid of meter places: a meter's column is 85 pixels wide at most.
constexpr int kMeterGridWidth = 85;

class TMeterForm : public TTouchForm {
public:
  explicit TMeterForm(ui::TComponent* Owner);
  ~TMeterForm() override;

  // The hosted form for the channel's view, the window sized round it, at
  // the stored place or (not placed yet) at the first free grid cell, whose
  // place is then stored in the channel.
  void SetChannel(tChannel* Channel);
  void RebuildMeters();
  // The first free cell of the grid on the window's screen.
  void AutoPosition();
  // The nearest grid cell.
  void SnapToGrid();
  void SwitchProcessingView(bool Vorne);
  // Touches: a drag moves the window; its release snaps it (when snapping
  // is on) and stores the place through the move command, here and at the
  // peers.
  void TouchForm(int touchState, int x, int y) override;
  // On a desktop a press of the mouse on the meter is a touch: a move with
  // the left button held is the slide that drags the window.
  void FormMouseMove(ui::TObject* Sender, ui::TShiftState Shift, int x, int y);
  // While it moves the window shows a raised frame round its client area.
  void PaintBackground() override;
  tChannel* Channel() const;

  // Handlers.
  void MeterViewButtonChange(ui::TObject* Sender);
  void SnapToGridButtonChange(ui::TObject* Sender);
  void FloatingMeterSizeButtonChange(ui::TObject* Sender);
  void RemoveMeterButtonChange(ui::TObject* Sender);
  void MeterScreenButtonChange(ui::TObject* Sender);

  ui::TPanel* MeterViewPanel = nullptr;
  tKXButton32* SnapToGridButton = nullptr;
  tKXButton32* FloatingMeterSizeButton = nullptr;
  tKXButton32* MasterMeterButton = nullptr;
  tKXButton32* OverviewMeterButton = nullptr;
  tKXLabel32* ScreenLabel = nullptr;
  tKXButton32* RemoveMeterButton = nullptr;
  TBridgeChannelForm* BridgeChannelForm = nullptr;

private:
  tChannel* channel_ = nullptr;
  bool settingButtons_ = false;
};

// The open meter windows, in opening order.
extern std::vector<TMeterForm*> MeterForms;
extern bool MeterSnapToGrid;
// The view a new meter takes (main screen, middle size at start).
extern uint8_t DefaultMeterView;
// The overview screen the meters with bit 7 stand on; while there is none
// they stand on the main screen.
extern ui::TCustomForm* OverviewScreenForm;

// The command 146 handler (sub ID, channel ID, value, to peers).
void FloatingMeterCommand(uint16_t SubID, int32_t ChannelID, int32_t Value, bool ToNetwork);
// Opens the channel's meter when its view asks for one.
void OpenFloatingMeter(tChannel* Channel);
void CloseFloatingMeters();
TMeterForm* FindFloatingMeter(const tChannel* Channel);
// A console built: every channel whose view asks for a meter gets one.
void OpenConsoleFloatingMeters();
// Registers command 146 and the main form's hooks.
void InstallFloatingMeters();
