/*
 * Draws the response of an EQ module and a filter module as curves over a backdrop, redrawing in
 * two stages. A controller change runs SetValue, which copies controller values into the curves'
 * EQCoeffs, and Repaint, which only marks the curves stale and the graph changed. Later calls of
 * Service_Changes walk EQGraphList and let UpdateChanges recompute the samples and bring about the
 * Paint. EQGraphList holds plain pointers and the controllers' tally lists hold the graph, so the
 * destructor must take the graph out of both.
 */
#include "ui/kit/EQGraphs.h"

#include <algorithm>
#include <cmath>

#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "platform/gfx/Canvas.h"

tEQGraphList EQGraphList;

namespace {

constexpr int kBands = 8;
// The curves count in tenths of a dB, so this and kMaxGain are the same limit: a single band at
// full gain just reaches the edge of the scale.
constexpr int32_t kFullScale = 180;  // +-18 dB in tenths
constexpr float kMaxGain = 18;
// Filter modules of these numbers: the dynamics' side-chain filters (bands
// above 0 offset by two) and the input filters (switches from controllers).
constexpr uint8_t kOffsetFilterModule = mtDynamics;
constexpr uint8_t kSwitchedFilterModule = mtInputFilters;
constexpr int kFilterBandOffset = 2;
constexpr int kEQTickHeight = 7, kFilterTickHeight = 4;
// Heights up to this show only the filters' knee and no ticks.
constexpr int kSmallGraphHeight = 20;

constexpr gfx::TColor32 Opaque(uint8_t r, uint8_t g, uint8_t b) { return gfx::Color32(r, g, b); }
constexpr gfx::TColor32 Half(uint8_t r, uint8_t g, uint8_t b) { return gfx::Color32(r, g, b, 128); }

constexpr gfx::TColor32 kFillBoth = Half(8, 192, 255), kFillOne = Half(0, 174, 246), kFillNone = Half(0, 87, 123);
constexpr gfx::TColor32 kFilterOn = Opaque(255, 0, 0), kFilterOff = Opaque(160, 0, 0);
constexpr gfx::TColor32 kEQOnColour = Opaque(0, 255, 64), kEQOffColour = Opaque(0, 160, 64);

// The lowest parameter differs by use: registration starts at egEQIn, since that switch changes
// the colours, while reading coefficients starts at egBandOn.
bool IsGraphParameter(uint8_t p, uint8_t lowest) {
  return (p >= lowest && p <= egGain) || p == egOption;
}

int CoefficientOf(uint8_t parameter) {
  switch (parameter) {
    case egBandOn: return ecSwitch;
    case egType: return ecType;
    case egFrequency: return ecFrequency;
    case egQuality: return ecQuality;
    case egGain: return ecGain;
    case egOption: return ecOption;
    // ReadModule uses the result as an index, so its parameter test must let through only
    // parameters listed here.
    default: return -1;
  }
}

std::unique_ptr<tEQCurve> NewCurve(int yMin, int yMax, int W, int H, const TRect& plot, int bands) {
  // One sample per pixel column: W is both the sample count and the view width, so XtoView(i) is
  // simply i + rView.Left.
  auto c = std::make_unique<tEQCurve>(0, yMin, 0, yMax, W, bands, false);
  c->SetView(W, H);
  // Moved only after SetView, which sets the size from the current corner.
  c->rView = c->rView.Offset(plot.Left, plot.Top);
  return c;
}

void DrawOutline(gfx::TBitmap32& buffer, tEQCurve& curve, gfx::TColor32 colour) {
  gfx::TCanvas canvas;
  canvas.SetTarget(&buffer);
  canvas.Pen.Color = gfx::WinColor(colour);
  canvas.Pen.Width = 1;
  curve.DrawCurve(canvas, 0, curve.nSamples - 1);
}

}  // namespace

// Takes over the container's place and pictures, builds the curves the given modules call for,
// registers with their controllers and computes everything before the graph is shown. The filters
// module comes first and the EQ module last in the parameters. Without a container the graph keeps
// its own bounds and joins no parent here.
tEQGraph::tEQGraph(tModule* aFiltersModule, const TRect& PlotRect, tIndicator32* Container, tModule* aEQModule)
    : tIndicator32(Container ? Container->Owner() : nullptr), EQModule(aEQModule), FiltersModule(aFiltersModule) {
  ControlType = ctEQGraph;
  Name = "eqcurve";
  SetNumGlyphs(1);
  if (Container) {
    SetBounds(Container->Left(), Container->Top(), Container->Width(), Container->Height());
    SetGlyphShared(true);
    SetGlyphs(Container->Glyphs());
    SetBackground(Container->Background());
    Container->SetVisible(false);
  }
  back_.SetSize(Width(), Height());
  const int W = PlotRect.Width(), H = PlotRect.Height();
  if (FiltersModule) {
    if (EQModule) {
      BlueFiltersCurve = NewCurve(-kFullScale, kFullScale, W, H, PlotRect, 4);
      // With an EQ the blue curve feeds the filled area, so a filter that is switched off must
      // drop out of it. The red curve keeps ignoring the switches, so its outline still shows the
      // filters' shape when they are off.
      BlueFiltersCurve->IgnoreInSwitches = false;
      RedFiltersCurve = NewCurve(-kFullScale, kFullScale, W, H, PlotRect, 4);
    } else {
      // A low graph shows only the knee of the filters.
      BlueFiltersCurve = NewCurve(-60, H > kSmallGraphHeight ? 20 : -30, W, H, PlotRect, 2);
    }
    if (FiltersModule->ID.Module == kOffsetFilterModule && FiltersModule->ID.Band != 0) BandOffset = kFilterBandOffset;
    for (tEQCurve* c : {BlueFiltersCurve.get(), RedFiltersCurve.get()}) {
      if (!c) continue;
      // Starting values for modules that have no type controller; ReadModule overwrites them where
      // there is one.
      c->EQCoeffs[0][ecType] = eqLowPass;
      c->EQCoeffs[1][ecType] = eqHighPass;
      // For the other modules both filters start switched on, as a zero switch would remove them
      // from a blue curve that heeds switches.
      if (FiltersModule->ID.Module != kSwitchedFilterModule && FiltersModule->ID.Module != mtVorneFilters)
        c->EQCoeffs[0][ecSwitch] = c->EQCoeffs[1][ecSwitch] = 1;
    }
  }
  if (EQModule) {
    const uint8_t type = EQModule->ID.ChannelType;
    // Eight bands are shown only when no filter module shares the graph.
    const bool eightBands = !FiltersModule && (type == 5 || type == 6 || type == 7 || type == 16);
    ParametricCurve = NewCurve(-kFullScale, kFullScale, W, H, PlotRect, eightBands ? 8 : 4);
    // Zeroed coefficients would mean a low-pass, so each row is made a bell before the controllers
    // are read.
    for (auto& band : ParametricCurve->EQCoeffs) {
      band[ecSwitch] = 1;
      band[ecType] = eqBell;
    }
  }
  ParametricColours = {Opaque(0, 57, 255),   Opaque(0, 255, 77),    Opaque(254, 235, 1),  Opaque(255, 0, 77),
                       Opaque(97, 131, 255), Opaque(115, 255, 158), Opaque(255, 247, 159), Opaque(255, 135, 175)};
  // A zero colour means no tick: only the first two filter bands have one.
  FiltersColours = {Opaque(252, 2, 231), Opaque(253, 94, 17), 0, 0, 0, 0, 0, 0};

  for (tModule* m : {EQModule, FiltersModule}) {
    if (!m) continue;
    for (int i = 0; i < m->Count(); ++i) {
      tController* c = m->Controller(i);
      if (!c || c->ID.Band >= kBands || !IsGraphParameter(c->ID.Parameter, egEQIn)) continue;
      c->Tallys.AddObject(this);
      // Remembered so that the destructor and ClearTag leave the same tally lists the graph
      // joined, without asking the modules again.
      registered_.push_back(c);
    }
  }
  // Reads the coefficients but also marks the graph. The mark is cleared because the curves are
  // computed right below, which saves the idle service from doing it again.
  SetValue(0);
  Changed = false;
  for (tEQCurve* c : {ParametricCurve.get(), RedFiltersCurve.get(), BlueFiltersCurve.get()})
    if (c) c->Generate();
  EQGraphList.Add(this);
  if (Container && Container->Parent()) SetParent(Container->Parent());
  SetVisible(true);
}

// After ClearTag registered_ is empty, so controllers that have gone are not touched here.
tEQGraph::~tEQGraph() {
  EQGraphList.Remove(this);
  for (tController* c : registered_) c->Tallys.RemoveObject(this);
}

void tEQGraph::ClearTag() {
  // Whichever controller goes, its module goes with it: let go of all.
  for (tController* c : registered_) c->Tallys.RemoveObject(this);
  registered_.clear();
  // With both modules null ReadModule returns at once, so later calls of GetCoefficients leave the
  // last band values in place.
  EQModule = nullptr;
  FiltersModule = nullptr;
}

void tEQGraph::ReadModule(tModule* Module, tEQCurve* Curve) {
  if (!Module || !Curve) return;
  for (int i = 0; i < Module->Count(); ++i) {
    tController* c = Module->Controller(i);
    if (!c || c->ID.Band >= kBands || !IsGraphParameter(c->ID.Parameter, egBandOn)) continue;
    // With an offset of 2, controller band 3 fills row 1, and bands 0 and 1 come out negative and
    // are skipped.
    const int band = int(c->ID.Band) - BandOffset;
    if (band < 0 || band >= kBands) continue;
    const int k = CoefficientOf(c->ID.Parameter);
    float v = c->Value;
    if (k == ecGain) v = std::clamp(v, -kMaxGain, kMaxGain);
    Curve->EQCoeffs[size_t(band)][size_t(k)] = v;
  }
}

void tEQGraph::GetCoefficients() {
  ReadModule(EQModule, ParametricCurve.get());
  ReadModule(FiltersModule, BlueFiltersCurve.get());
  // Only the curve that accompanies an EQ has four bands. Its gains add up in dB, so a second copy
  // of each filter doubles the effect: -3.01 dB at the knee becomes -6.02 dB.
  if (BlueFiltersCurve && BlueFiltersCurve->nBands == 4) {
    // The filters are shown with twice their slope.
    BlueFiltersCurve->EQCoeffs[2] = BlueFiltersCurve->EQCoeffs[0];
    BlueFiltersCurve->EQCoeffs[3] = BlueFiltersCurve->EQCoeffs[1];
  }
  // Must come last, so that red receives the doubled bands too.
  if (RedFiltersCurve && BlueFiltersCurve) RedFiltersCurve->EQCoeffs = BlueFiltersCurve->EQCoeffs;
}

// The argument is ignored: the controllers hold the values, and a call only says that something
// may have changed.
void tEQGraph::SetValue(int32_t) {
  GetCoefficients();
  Repaint();
}

void tEQGraph::Repaint() {
  // Zero makes the samples count as stale; the old ones stay in Data and are drawn by any Paint
  // that comes before the recomputation.
  for (tEQCurve* c : {ParametricCurve.get(), RedFiltersCurve.get(), BlueFiltersCurve.get()})
    if (c) c->nSamplesUpdated = 0;
  EQGraphList.SetChanged(this);
}

void tEQGraph::UpdateChanges() {
  if (!Enabled()) {
    Changed = false;
    return;
  }
  // The service visits unmarked graphs too, and they return here without any work.
  if (!Changed) return;
  for (tEQCurve* c : {ParametricCurve.get(), RedFiltersCurve.get(), BlueFiltersCurve.get()})
    if (c && c->nSamplesUpdated < c->nSamples) c->Generate();
  // The direct way names the base class because the graph's own Repaint would only set the mark
  // again and paint nothing.
  if (UseWindowsPaint)
    Invalidate();
  else
    tIndicator32::Repaint();
  Changed = false;
}

// With both curves present either would do, since NewCurve gives them the same plot, sample count
// and scale.
tEQCurve* tEQGraph::AxisCurve() const { return ParametricCurve ? ParametricCurve.get() : BlueFiltersCurve.get(); }

int tEQGraph::FrequencyToX(float Frequency) const {
  const tEQCurve* c = AxisCurve();
  if (!c || c->nSamples == 0) return 0;
  // The index can be used as a pixel offset because NewCurve gives the curve one sample per
  // column.
  return FindLUTIndex(c->FrequencyLUT.data(), c->nSamples - 1, Frequency) + c->rView.Left;
}

int tEQGraph::dBtoY(int dB) const {
  const tEQCurve* c = AxisCurve();
  // 6 dB becomes 60 tenths; on a +-18 dB scale 100 rows high that is 240 * 100 / 360 = 66 rows up,
  // so row Bottom - 67.
  return c ? c->YtoView(dB * 10) : 0;
}

bool tEQGraph::FiltersOn() const {
  if (!FiltersModule) return false;
  // Without an EQ the blue curve ignores the switches, so the filters count as on whenever their
  // module is there.
  if (!EQModule && BlueFiltersCurve && BlueFiltersCurve->IgnoreInSwitches) return true;
  tController* low = FiltersModule->FindController(0, egBandOn);
  tController* high = FiltersModule->FindController(1, egBandOn);
  // Off only when both switches exist and both are 0; a missing switch counts as on.
  return !(low && high && low->Value == 0 && high->Value == 0);
}

// Unlike the filters, an EQ without a switch controller counts as off.
bool tEQGraph::EQOn() const {
  if (!EQModule) return false;
  tController* in = EQModule->FindController(0, egEQIn);
  return in && in->Value != 0;
}

// Fills one column per sample from the summed response down to the plot's bottom, then draws the
// outlines. The fill is brightest when all present filters and EQ are on, dimmer when one of the
// two is on, darkest when neither is. Without a parametric curve only the blue curve is filled and
// no outline follows.
void tEQGraph::DrawEQCurve(gfx::TBitmap32& Buffer) {
  const bool filtersOn = FiltersOn(), eqOn = EQOn();
  gfx::TColor32 fill = kFillNone;
  if (filtersOn && (eqOn || !EQModule))
    fill = kFillBoth;
  else if (filtersOn != eqOn)
    fill = kFillOne;
  if (!ParametricCurve) {
    tEQCurve* blue = BlueFiltersCurve.get();
    if (!blue) return;
    for (int i = 0; i < blue->nSamples; ++i) {
      const int x = blue->XtoView(i), y = blue->YtoView(blue->Data[size_t(i)]);
      Buffer.FillRectBlend({x, y, x + 1, blue->rView.Bottom}, fill);
    }
    return;
  }
  tEQCurve& eq = *ParametricCurve;
  tEQCurve* blue = BlueFiltersCurve.get();
  for (int i = 0; i < eq.nSamples; ++i) {
    // An EQ that is off counts as flat 0 dB, so the filters alone shape the area. With +60 tenths
    // from the EQ and -30 from the filters the column is drawn for 30; YtoView keeps sums beyond
    // the scale inside the plot.
    int32_t v = eqOn ? eq.Data[size_t(i)] : 0;
    if (filtersOn && blue && i < blue->nSamples) v += blue->Data[size_t(i)];
    const int x = eq.XtoView(i), y = eq.YtoView(v);
    Buffer.FillRectBlend({x, y, x + 1, eq.rView.Bottom}, fill);
  }
  if (RedFiltersCurve) DrawOutline(Buffer, *RedFiltersCurve, filtersOn ? kFilterOn : kFilterOff);
  // Drawn last, so the EQ outline lies over the filter outline where they cross.
  DrawOutline(Buffer, eq, eqOn ? kEQOnColour : kEQOffColour);
}

void tEQGraph::DrawFreqPoints(gfx::TBitmap32& Buffer) {
  auto ticks = [&Buffer](tEQCurve& c, const std::array<gfx::TColor32, 8>& colours, int bands, int height,
                         bool filters) {
    for (int b = 0; b < bands && b < c.nBands; ++b) {
      const gfx::TColor32 colour = colours[size_t(b)];
      if (colour == 0) continue;
      float f = c.EQCoeffs[size_t(b)][ecFrequency];
      if (filters) {
        const int type = int(std::lround(c.EQCoeffs[size_t(b)][ecType]));
        // Moves the tick from the knee into the range the filter passes: a low-pass at 10000 Hz is
        // marked at 8000 Hz, a high-pass at 100 Hz at 125 Hz.
        f *= type == eqLowPass ? 0.8f : type == eqHighPass ? 1.25f : 1.0f;
      }
      // Finds the first column at or above the frequency. A frequency of 0 gives the first column,
      // one beyond the table the last.
      int i = 0;
      while (i < c.nSamples - 1 && c.FrequencyLUT[size_t(i)] < f) ++i;
      const int x = c.XtoView(i);
      Buffer.FillRect({x, c.rView.Bottom - height, x + 1, c.rView.Bottom}, colour);
    }
  };
  if (ParametricCurve) {
    ticks(*ParametricCurve, ParametricColours, ParametricCurve->nBands, kEQTickHeight, false);
    // The filter bands are copied for the slope: each is ticked once.
    if (RedFiltersCurve) ticks(*RedFiltersCurve, FiltersColours, 2, kFilterTickHeight, true);
  } else if (BlueFiltersCurve && Height() > kSmallGraphHeight) {
    ticks(*BlueFiltersCurve, FiltersColours, 2, kFilterTickHeight, true);
  }
}

void tEQGraph::Paint() {
  if (!IsVisible() || !Canvas) return;
  rBorder = BoundsRect();
  fValue = 0;
  // The whole picture is composed in back_ and copied out once at the end. The fill is half
  // transparent, so the backdrop must be complete before the curves are blended onto it.
  if (back_.Width() != Width() || back_.Height() != Height()) back_.SetSize(Width(), Height());
  // The background picture, then the container's glyph, under the curves.
  back_.Clear(gfx::Color32(Color() == gfx::clNone ? gfx::clBlack : Color()));
  if (fBackground && !fBackground->Empty())
    back_.StretchDraw(back_.BoundsRect(), gfx::Bounds(Left(), Top(), Width(), Height()), *fBackground);
  if (fGlyphs && !fGlyphs->Empty()) back_.Draw(0, 0, *fGlyphs);
  DrawEQCurve(back_);
  DrawFreqPoints(back_);
  Canvas->Draw(Left() + fGlyphPosition.X, Top() + fGlyphPosition.Y, back_);
}

void tEQGraphList::Remove(tEQGraph* Graph) {
  auto it = std::find(Items.begin(), Items.end(), Graph);
  if (it == Items.end()) return;
  const int index = int(it - Items.begin());
  Items.erase(it);
  // Keeps the scan on the same graph: with UpdateIndex 5, removing item 2 gives 4. When the graph
  // at the index itself goes, its follower moves into the place and is served next.
  if (UpdateIndex > index) --UpdateIndex;
  if (UpdateIndex >= Count()) UpdateIndex = -1;
}

void tEQGraphList::SetChanged(tEQGraph* Graph) {
  Graph->Changed = true;
  // Starting over reaches the graph wherever it stands in the list, even behind the current
  // position.
  UpdateIndex = 0;
}

bool tEQGraphList::Service_Changes() {
  if (UpdateIndex < 0 || UpdateIndex >= Count()) return false;
  Items[size_t(UpdateIndex)]->UpdateChanges();
  // The index moves on even if the graph had no mark, so true means the scan was still under way,
  // not that something was painted.
  if (++UpdateIndex >= Count()) UpdateIndex = -1;
  return true;
}
