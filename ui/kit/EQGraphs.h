// The EQ graph: the drawn control that shows the frequency response of a
// channel's EQ module and filter module on the strip screens and EQ panels
// (a filled area under the summed response, the outlines of the EQ and of
// the filter curve, and a coloured tick per band at its frequency).
//
// It takes the place of a designed container indicator, reads the band
// values from the modules' controllers and hears of their changes through
// the controllers' tally lists. A change only marks the graph; the main
// form's idle handler recomputes and paints one marked graph per call
// through the one EQGraphList, so a burst of changes on many strips never
// blocks input. GUI thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "ui/kit/EQCurve.h"
#include "ui/kit/Indicators32.h"

class tModule;
class tController;

constexpr uint8_t ctEQGraph = 22;

// Controller parameters the graph reads (bands 0..7).
enum : uint8_t {
  egEQIn = 2,  // band 0 of the EQ module
  egBandOn = 3,
  egType = 4,
  egFrequency = 5,
  egQuality = 6,
  egGain = 7,
  egOption = 124,
};

class tEQGraph : public tIndicator32 {
public:
  // Either module may be none. PlotRect is the plotting area in the
  // control's pixels. The graph replaces the container (which hides), joins
  // the tally lists of the modules' band controllers and the EQGraphList,
  // and shows with every curve computed.
  tEQGraph(tModule* FiltersModule, const TRect& PlotRect, tIndicator32* Container, tModule* EQModule);
  ~tEQGraph() override;

  // ---- Fields ----
  tModule* EQModule = nullptr;
  tModule* FiltersModule = nullptr;
  std::unique_ptr<tEQCurve> ParametricCurve;
  std::unique_ptr<tEQCurve> RedFiltersCurve;
  std::unique_ptr<tEQCurve> BlueFiltersCurve;
  std::array<gfx::TColor32, 8> ParametricColours{};
  std::array<gfx::TColor32, 8> FiltersColours{};
  int BandOffset = 0;
  bool Changed = false;
  bool UseWindowsPaint = false;

  // Reads the coefficients, then Repaint (which only marks).
  void SetValue(int32_t v) override;
  // Asks every curve for a new computation and marks the graph; paints
  // nothing itself.
  void Repaint() override;
  void Paint() override;
  // A marked graph recomputes what asked for it and paints (or
  // invalidates with UseWindowsPaint); a disabled graph only loses its mark.
  void UpdateChanges();
  virtual void GetCoefficients();
  virtual void DrawFreqPoints(gfx::TBitmap32& Buffer);
  int FrequencyToX(float Frequency) const;
  int dBtoY(int dB) const;

  // A controller the graph shows is going away: the graph lets go of the
  // modules and keeps what it shows.
  void ClearTag() override;
  // The changed-controller service shows a change to every screen object
  // registered with the controller.
  void TallyChanged() override { SetValue(0); }

private:
  void DrawEQCurve(gfx::TBitmap32& Buffer);
  bool FiltersOn() const;
  bool EQOn() const;
  tEQCurve* AxisCurve() const;
  void ReadModule(tModule* Module, tEQCurve* Curve);
  std::vector<tController*> registered_;
  gfx::TBitmap32 back_;
};

// Every graph, for the idle handler; does not own its graphs.
class tEQGraphList {
public:
  static constexpr int kCapacity = 384;
  tEQGraphList() { Items.reserve(kCapacity); }
  void Add(tEQGraph* Graph) { Items.push_back(Graph); }
  void Remove(tEQGraph* Graph);
  int Count() const { return int(Items.size()); }
  // Marks the graph and restarts the scan at the first graph.
  void SetChanged(tEQGraph* Graph);
  // Services the graph at UpdateIndex and moves on (-1 after the last);
  // true when a graph was serviced.
  bool Service_Changes();

  int UpdateIndex = -1;
  std::vector<tEQGraph*> Items;
};

extern tEQGraphList EQGraphList;
