// The form select bar and the overview screen. When the console does not
// run on its own displays, a small semi-transparent bar that stays on top
// holds one key per screen window (the master screen, each bay, the
// overview); a key brings its screen's window to the front. The overview
// screen is a plain black window that fills the monitor of the overview
// display (the monitor list's "Overview", or the one above it), where
// banks' overview windows stand; it cannot be closed.
// GUI thread only.
#pragma once

#include <string>

#include "ui/kit/TouchForms.h"

class tKXButton32;
class tKXLabel32;

class TFormSelectForm : public TTouchForm {
public:
  static constexpr int kMinWidth = 68, kHeight = 49;
  // The bar's right edge on a console with screens but no surface.
  static constexpr int kNoSurfaceRight = 940;
  // MainForm: the window of the "Master" key; NoSurface: the run mode.
  TFormSelectForm(ui::TCustomForm* MainForm, int NoSurface);

  // The bar's key of a window, or none.
  tKXButton32* FindFormButton(ui::TCustomForm* Form) const;
  // A key for a window unless it has one: right of the others, the bar
  // growing by a key and kept on the desktop.
  void AddForm(ui::TCustomForm* Form, const std::string& Caption);
  // The window's key goes; the bar keeps its width.
  void RemoveForm(ui::TCustomForm* Form);
  // "Left" and "Right" change places when "Left" stands right of "Right".
  void SwopLeftRightButtons();
  // Every key: its window to the front.
  void MasterButtonChange(ui::TObject* Sender);

  tKXButton32* MasterButton = nullptr;

private:
  int noSurface_;
};

class TOverviewForm : public ui::TForm {
public:
  TOverviewForm(ui::TComponent* Owner, int NoSurface);
  ~TOverviewForm() override;
  // The monitor the overview fills: the one named "Overview" in the
  // monitor list, else the one on the point (512, -384) above the primary
  // display, else the one on (512, -1152), else (0, -1536)-(1024, -768).
  static gfx::TRect GetMonitorRect();
  // Fits the window to its monitor (and after a display change); the
  // banks' overview windows go back to their places.
  void ResizeToMonitor();
  void FormResize();
  // The system's close leaves the overview open.
  void FormClose() {}

  tKXLabel32* OverviewLabel = nullptr;
  ui::TImage32* LogoImage = nullptr;

private:
  int noSurface_;
};

// The bar (from the program's start) and the overview screen (from the
// console initialisation).
extern TFormSelectForm* FormSelectForm;
extern TOverviewForm* OverviewForm;
// The main form's steps: the bar made at start, shown when the console
// has no displays of its own; the overview made at initialisation.
void InstallFormSelect();
