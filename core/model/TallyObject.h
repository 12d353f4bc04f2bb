// What the console model knows of the screen objects that show a control.
// The drawn touch controls implement it; the model never depends on drawing.
#pragma once

#include <cstdint>

class tTallyObject {
public:
  virtual ~tTallyObject() = default;
  // A drawn touch control keeps the reference of the control it shows in
  // its Tag. A control that is being destroyed calls this on every screen
  // object among its tallies so that none keeps a dangling reference;
  // screen objects without such a reference do nothing.
  virtual void ClearTag() {}
  // The changed-controller service shows a change of the controller to
  // every screen object registered with it. GUI thread.
  virtual void TallyChanged() {}

  // ---- Meters: the meter list tells the object of a new meter value ----
  // How the object draws a meter: not as a meter (a plain indicator), as a
  // horizontal bar, or as a vertical bar.
  enum : uint8_t { msNone = 0, msHorizontal = 1, msVertical = 2 };
  virtual uint8_t MeterShape() const { return msNone; }
  // The drawn control type (6: a vertical meter with a peak mark).
  virtual uint8_t TallyControlType() const { return 0; }
  // Height in pixels of a vertical meter.
  virtual int MeterHeight() const { return 0; }
  // The value to show (0 to 255 and, below the floor of a vertical meter,
  // its lowest lit row); a repaint follows when it changed.
  virtual void ShowMeterLevel(int /*Level*/) {}
  // The peak mark of a vertical meter of control type 6.
  virtual void ShowMeterPeak(int /*Peak*/) {}
};
