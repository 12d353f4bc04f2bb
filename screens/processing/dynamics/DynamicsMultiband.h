// The expanded dynamics screen of a channel whose compressor is the
// three-band one: the hi, mid and lo bands one above the other, each with
// its own threshold, times, ratio, gain, band-in, listen and gain-reduction
// meter, the crossovers between them, and the shared "all on" and knee;
// the gate section below them as on the single-band screen. The surface
// has two rows for the screen, so it carries two of its four rows at a
// time, chosen by RowAssigned. GUI thread only.
#pragma once

#include "screens/processing/dynamics/DynamicsExpanded.h"

class TDynamicsMultibandForm : public TDynamicsForm {
public:
  static constexpr int kMultiHeight = 283;
  // The bands' frames from the top: hi, mid, lo; the gate section below.
  static constexpr int kHiTop = 34, kMidTop = 96, kLoTop = 158, kMultiGateTop = 220;
  explicit TDynamicsMultibandForm(ui::TComponent* Owner);

  // The pair of rows by RowAssigned: 0 hi and mid, 1 mid and lo, 2 or 3 lo
  // and the gate section; any other value binds nothing.
  void AssignModuleControllers(int aWS) override;
  // The rows the strip asked for (a band touched on the strip) are taken.
  void DisplayDynamicsForm(int BandID) override;
  // A band's gain finds its listen key, its threshold its band-in key, its
  // ratio its auto-gain key; its times and the crossovers "all on". The
  // gate section answers as on the single-band screen.
  tIndicator32* GetAssociatedButton(uint32_t aRotaryMessageHeader) override;

  // The hi and mid bands' pointers go with the lo band's, on the
  // standards that show pointers at all.
  void SetMeterStandard(int aStandard) override;

  tKXLabel32* MultiBandLabel = nullptr;
  tVSlider32 *Comp1ExpIndicator = nullptr, *Comp2ExpIndicator = nullptr;

private:
  void AssignBandRow(int aWS, int aRow, uint8_t Band);
};
