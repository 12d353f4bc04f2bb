// The EQ graph window docked to a screen's expanded EQ panel: the whole
// response of the channel's EQ and filters, large, on a frequency and gain
// grid, with one coloured point per band. Dragging a point left and right
// sets the band's frequency, up and down its gain (the filters only their
// frequency); the window hands every value to the panel, which changes the
// controller as if its own knob had moved. Opened from the panel's graph
// and kept pointed at the panel as strips take it; closing it tells the
// panel. GUI thread only.
#pragma once

#include <array>
#include <functional>

#include "platform/gfx/Bitmap32.h"
#include "screens/strips/ChannelForm.h"
#include "ui/kit/EQGraphs.h"

class TEQExpandedForm;
class tKXButton32;
class tController;

// The large curve: the graph with control points that follow a drag.
class tEQInteractive : public tEQGraph {
public:
  static constexpr int kPointDiameter = 13;
  // Points at the edges stay touchable: the touch area grows this much to
  // the right and up.
  static constexpr int kTouchMargin = 12;
  tEQInteractive(tModule* aFiltersModule, tModule* anEQModule, tIndicator32* aContainer, const gfx::TRect& rGraph);

  void DrawFreqPoints(gfx::TBitmap32& Buffer) override;
  void Touch(int x, int y) override;
  void Release() override;
  // A finger moving on the touch screen drags as the mouse does.
  void Slide(int x, int y) override { DragBand(x, y); }
  // A drag to (x, y) in the control's pixels sets the touched band.
  void DragBand(int x, int y);
  void MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) override;
  void MouseMove(ui::TShiftState Shift, int x, int y) override;
  void MouseUp(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) override;
  // The factor a filter's point stands off its frequency, by filter type.
  static float FilterFactor(int Type);

  // 0..3 (or 0..7 for an EQ without filters) the EQ bands, 4 and 5 the
  // low and high filters; -1 none.
  int BandTouched = -1;
  std::array<gfx::TRect, 8> BandRects{};
  std::array<bool, 8> BandShown{};
  gfx::TPoint TouchPoint;
  std::function<void(tController* Controller, float Value)> OnControllerChange;

private:
  void DrawPoint(gfx::TBitmap32& Buffer, int Index, int X, int Y, gfx::TColor32 Colour);
  tEQCurve* FilterCurve() const;
  bool LeftDown = false;
};

class TEQGraphForm : public TChannelForm {
public:
  static constexpr int kWidth = 460, kHeight = 276, kTop = 81;
  explicit TEQGraphForm(TEQExpandedForm& Panel);
  ~TEQGraphForm() override;

  // The window stands beside the panel again and shows its channel.
  void SetEQForm(TEQExpandedForm& Panel);
  // The curve is made again for the channel the panel shows; a channel
  // without the panel's kind of EQ closes the window.
  void BuildEQGraph();
  void BuildBackground();
  void EQGraphControllerChange(tController* Controller, float Value);
  void FormClose();

  // The panel is the window's MainChannelForm (nil once it has gone).
  TEQExpandedForm* Panel() const;
  tIndicator32* EQGraphIndicator2 = nullptr;
  tKXButton32* CloseButton = nullptr;
  tEQInteractive* Curve = nullptr;  // owned through the form's components
  int FiltersModuleID = 7;
  int EQModuleID = 4;
  gfx::TRect GraphRect;

private:
  gfx::TBitmap32 Grid;
};

// The panels open and point their graph windows through this.
void InstallEQGraphForm();
