/*
 * Shows a large EQ response over a frequency and gain grid and turns drags of its points into
 * controller values. The window looks up the modules of the channel its panel shows, paints the
 * grid into a bitmap and lays a new curve over it whenever it is pointed at a panel. While
 * drawing, the curve notes a hit rectangle for each point; a touch is looked up in those, and a
 * drag is converted back into frequency and gain. The values go through OnControllerChange to the
 * window and from there to the panel. A point can therefore be touched only once it has been
 * drawn.
 */
#include "screens/processing/EQGraphForm.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "platform/gfx/Canvas.h"
#include "screens/strips/EQExpandedForm.h"
#include "screens/strips/StripPanels.h"
#include "ui/kit/Indicators32.h"

namespace {

constexpr int kEQFrequency = 5, kEQGain = 7;
constexpr int kGainLimit = 180;  // tenths of a dB
// Band types whose gain does nothing: the pass filters and the all-pass.
constexpr int kLoPassType = 0, kHiPassType = 2, kAllPassType = 9;

// Returns the first module of the type at band 0; other bands are reached later by passing a band
// number to FindController. A missing list, or one without such a module, gives null, which
// callers have to expect.
tModule* GraphModuleOf(const tConsoleList* List, int Type) {
  if (!List) return nullptr;
  for (int i = 0; i < List->Count(); ++i) {
    auto* m = static_cast<tModule*>(List->Items(i));
    if (m && m->ID.Module == Type && m->ID.Band == 0) return m;
  }
  return nullptr;
}

// A null Label means the frequency gets neither text nor a tick below the frame.
struct tGridFrequency {
  float Hz;
  const char* Label;
};
// Positions in this table matter: BuildBackground draws lines only for entries 1 to 12, as the
// first and last are the ends of the scale. Adding an entry means changing that range.
constexpr tGridFrequency kGridFrequencies[] = {{20, "20"},   {25, nullptr},  {50, nullptr},    {75, nullptr},
                                               {100, "100"}, {250, "250"},   {500, nullptr},   {750, nullptr},
                                               {1000, "1k"}, {2500, "2k5"},  {5000, "5k"},     {7500, nullptr},
                                               {10000, nullptr}, {20000, "20k"}};

// The lowest byte of a TColor is red, so 0x0000FF comes out as pure red.
gfx::TColor32 GridColour(uint32_t TColor) { return gfx::Color32(uint8_t(TColor), uint8_t(TColor >> 8), uint8_t(TColor >> 16)); }

}  // namespace

// ---- The interactive curve ----

tEQInteractive::tEQInteractive(tModule* aFiltersModule, tModule* anEQModule, tIndicator32* aContainer,
                               const gfx::TRect& rGraph)
    : tEQGraph(aFiltersModule, rGraph, aContainer, anEQModule) {
  Name = "EQGraphInteractive";
  TouchRect = {TouchRect.Left, TouchRect.Top - kTouchMargin, TouchRect.Right + kTouchMargin, TouchRect.Bottom};
}

// For a filter at 1000 Hz, type 0 puts the point at 800 Hz and type 2 at 1250 Hz. DragBand divides
// by the same factor, so the point stays under the finger.
float tEQInteractive::FilterFactor(int Type) { return Type == 0 ? 0.8f : Type == 2 ? 1.25f : 1.0f; }

// The red curve is preferred when both exist. The result can be null, so callers test it.
tEQCurve* tEQInteractive::FilterCurve() const {
  return RedFiltersCurve ? RedFiltersCurve.get() : BlueFiltersCurve.get();
}

void tEQInteractive::DrawPoint(gfx::TBitmap32& Buffer, int Index, int X, int Y, gfx::TColor32 Colour) {
  const int r = kPointDiameter / 2;
  const bool touched = BandTouched == Index;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      // Squared distances are compared, which spares a root. With r = 6, pixels up to 36 belong to
      // the disc, those above 16 to the rim and, on a touched point, those up to 4 to the white
      // middle.
      const int d2 = dx * dx + dy * dy;
      if (d2 > r * r) continue;
      const int px = X + dx, py = Y + dy;
      // Points near an edge are cut off at the buffer's border.
      if (px < 0 || py < 0 || px >= Buffer.Width() || py >= Buffer.Height()) continue;
      // A white rim; the touched point is filled white in its middle.
      const bool rim = d2 > (r - 2) * (r - 2);
      const bool centre = touched && d2 <= 4;
      Buffer.SetPixel(px, py, rim || centre ? gfx::Color32(255, 255, 255) : Colour | 0xFF000000u);
    }
  // The hit area reaches 6 + 12 = 18 pixels from the centre. It is stored without clipping,
  // because Touch works out the centre again by adding the same 18 to its left and top.
  const int p = r + kTouchMargin;
  BandRects[size_t(Index)] = {X - p, Y - p, X + p, Y + p};
  BandShown[size_t(Index)] = true;
}

void tEQInteractive::DrawFreqPoints(gfx::TBitmap32& Buffer) {
  // Bands that are not drawn this time keep an old rectangle, and the cleared flag stops Touch
  // from using it.
  BandShown.fill(false);
  auto points = [&](tEQCurve& c, const std::array<gfx::TColor32, 8>& Colours, int Bands, int First, bool Filters) {
    const float top = c.FrequencyLUT.empty() ? 0 : c.FrequencyLUT.back();
    for (int b = 0; b < Bands && b < c.nBands; ++b) {
      const gfx::TColor32 colour = Colours[size_t(b)];
      // A colour of 0 marks a band that gets no point.
      if (colour == 0) continue;
      float f = c.EQCoeffs[size_t(b)][ecFrequency];
      if (Filters) f *= FilterFactor(int(std::lround(c.EQCoeffs[size_t(b)][ecType])));
      // Above the last sample there is nowhere to draw the point.
      if (f > top) continue;
      // Finds the first sample at or above the frequency. Stopping at the last sample keeps the
      // index inside the table.
      int i = 0;
      while (i < c.nSamples - 1 && c.FrequencyLUT[size_t(i)] < f) ++i;
      // The curve's vertical scale is in tenths of a dB, so 3.5 dB becomes 35. Filter points sit
      // on the 0 dB line.
      const int gain = Filters ? 0 : int(std::lround(c.EQCoeffs[size_t(b)][ecGain] * 10));
      DrawPoint(Buffer, First + b, c.XtoView(i), c.YtoView(gain), colour);
    }
  };
  // EQ bands take the indices from 0 and the two filters 4 and 5; DragBand relies on the same
  // numbering.
  if (ParametricCurve) points(*ParametricCurve, ParametricColours, ParametricCurve->nBands, 0, false);
  if (ParametricCurve && FilterCurve()) points(*FilterCurve(), FiltersColours, 2, 4, true);
}

void tEQInteractive::Touch(int x, int y) {
  tEQGraph::Touch(x, y);
  // Where hit areas overlap, the lowest index wins, because the loop ends as soon as a band is
  // set. A band still held from before is kept.
  for (int b = 0; b < 8 && BandTouched < 0; ++b) {
    const gfx::TRect& r = BandRects[size_t(b)];
    if (!BandShown[size_t(b)] || x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom) continue;
    BandTouched = b;
    // The drag measures from the point itself, wherever the finger landed.
    const int p = kPointDiameter / 2 + kTouchMargin;
    TouchPoint = {x - (r.Left + p), y - (r.Top + p)};
  }
  Repaint();
}

void tEQInteractive::Release() {
  tEQGraph::Release();
  BandTouched = -1;
  Repaint();
}

void tEQInteractive::DragBand(int x, int y) {
  if (!OnControllerChange || BandTouched < 0) return;
  // Taking off the offset stored by Touch prevents a jump at the first move: a point at 100
  // touched at 103 stores 3, and a finger at 110 then means 107.
  const int cx = x - TouchPoint.X, cy = y - TouchPoint.Y;
  // Without a filter curve, indices 4 to 7 fall through and are treated as EQ bands.
  if (BandTouched > 3 && FilterCurve() && FiltersModule) {
    tEQCurve& c = *FilterCurve();
    const int filter = BandTouched - 4;
    tController* freq = FiltersModule->FindController(uint8_t(filter + BandOffset), kEQFrequency);
    if (!freq) return;
    // The pixel column serves directly as the sample index. Clamping it makes a drag beyond the
    // graph stop at the lowest or highest frequency.
    const int column = std::clamp(cx - c.rView.Left, 0, c.nSamples - 1);
    const int type = int(std::lround(c.EQCoeffs[size_t(filter)][ecType]));
    OnControllerChange(freq, c.FrequencyLUT[size_t(column)] / FilterFactor(type));
    return;
  }
  if (!ParametricCurve || !EQModule) return;
  tEQCurve& c = *ParametricCurve;
  const int band = BandTouched;
  const int type = int(std::lround(c.EQCoeffs[size_t(band)][ecType]));
  // ViewtoY answers in tenths of a dB: a drag up to 250 is held at 180 and sent as 18.0. The types
  // without a working gain still get their frequency below.
  if (type != kLoPassType && type != kHiPassType && type != kAllPassType)
    if (tController* gain = EQModule->FindController(uint8_t(band), kEQGain))
      OnControllerChange(gain, float(std::clamp(int(c.ViewtoY(cy)), -kGainLimit, kGainLimit)) / 10.0f);
  const int column = std::clamp(cx - c.rView.Left, 0, c.nSamples - 1);
  if (tController* freq = EQModule->FindController(uint8_t(band), kEQFrequency))
    OnControllerChange(freq, c.FrequencyLUT[size_t(column)]);
}

void tEQInteractive::MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) {
  tEQGraph::MouseDown(Button, Shift, x, y);
  if (Button != ui::TMouseButton::mbLeft) return;
  // Remembered so that moving the mouse with no button down does not drag, and so that MouseUp
  // only ends a press that began here.
  LeftDown = true;
  Touch(x, y);
}

void tEQInteractive::MouseMove(ui::TShiftState Shift, int x, int y) {
  tEQGraph::MouseMove(Shift, x, y);
  if (LeftDown && BandTouched >= 0) DragBand(x, y);
}

void tEQInteractive::MouseUp(ui::TMouseButton Button, ui::TShiftState Shift, int x, int y) {
  tEQGraph::MouseUp(Button, Shift, x, y);
  if (Button != ui::TMouseButton::mbLeft || !LeftDown) return;
  LeftDown = false;
  Release();
}

// ---- The window ----

TEQGraphForm::TEQGraphForm(TEQExpandedForm& aPanel) : TChannelForm(aPanel.Owner()) {
  MainChannelForm = &aPanel;
  // Beside a Pellark EQ panel the window works on the Pellark blocks.
  const bool vorne = aPanel.EQModuleID != 4;
  Name = (vorne ? "VorneEQGraphForm" : "EQGraphForm") + std::to_string(aPanel.Screen);
  SetColor(0x202020);
  SetBounds(0, kTop, kWidth, kHeight);
  EQGraphIndicator2 = new tIndicator32(this);
  EQGraphIndicator2->Name = "EQGraphIndicator2";
  EQGraphIndicator2->SetBounds(10, 32, kWidth - 24, kHeight - 47);
  EQGraphIndicator2->SetParent(this);
  CloseButton = new tKXButton32(this);
  CloseButton->Name = "CloseButton";
  CloseButton->SetBounds(kWidth - 60, 4, 56, 22);
  CloseButton->SetParent(this);
  CloseButton->SetCaption("CLOSE");
  CloseButton->OnChange = [this](ui::TObject*) { FormClose(); };
  AssignMouseHandlerAndVisualProperties(this);
  Screen = aPanel.Screen;
  aPanel.EQGraphForm = this;
}

TEQGraphForm::~TEQGraphForm() {
  // The panel's pointer is cleared only if it still names this window; it may already point at
  // another one.
  if (TEQExpandedForm* p = Panel(); p && p->EQGraphForm == this) p->EQGraphForm = nullptr;
}

TEQExpandedForm* TEQGraphForm::Panel() const { return dynamic_cast<TEQExpandedForm*>(MainChannelForm); }

void TEQGraphForm::SetEQForm(TEQExpandedForm& aPanel) {
  MainChannelForm = &aPanel;
  // The module numbers have to be copied before BuildEQGraph, which searches the channel with
  // them.
  FiltersModuleID = aPanel.FiltersModuleID;
  EQModuleID = aPanel.EQModuleID;
  if (aPanel.Parent() && Parent() != aPanel.Parent()) SetParent(aPanel.Parent());
  BuildEQGraph();
  // BuildEQGraph may have closed the window; if no panel is left after that, it is neither placed
  // nor shown.
  if (!Panel()) return;
  // On the side of the panel with room.
  if (aPanel.Left() <= 425)
    SetLeft(aPanel.Left() + aPanel.Width() + 4);
  else
    SetLeft(aPanel.Left() - kWidth - 5);
  SetTop(kTop);
  Show();
}

void TEQGraphForm::BuildEQGraph() {
  if (Curve) {
    // The curve may be the control last pressed, so that pointer is dropped before the delete.
    // EQGraph names the same object and is cleared with it.
    if (LastControlPressed == Curve) LastControlPressed = nullptr;
    delete Curve;
    Curve = nullptr;
    EQGraph = nullptr;
  }
  const gfx::TRect area = EQGraphIndicator2->BoundsRect();
  // The margins leave room for the gain figures on the left and the frequencies below: an area of
  // 436 by 229 gives a graph from 16 to 430 across and from 6 to 216 down.
  GraphRect = {16, 6, area.Width() - 6, area.Height() - 13};
  TEQExpandedForm* panel = Panel();
  tConsoleList* top = panel && panel->Channel ? panel->GetOnTopChannel() : nullptr;
  tModule* eq = GraphModuleOf(top, EQModuleID);
  // A panel with no channel leaves the window open without a curve; only a channel that lacks the
  // EQ module closes it.
  if (panel && panel->Channel && !eq) {
    // Only a channel with the panel's kind of EQ has a curve to show.
    FormClose();
    return;
  }
  if (eq) {
    BuildBackground();
    EQGraphIndicator2->SetBackground(&Grid);
    // The filters module may be null here, while the EQ module has been found.
    Curve = new tEQInteractive(GraphModuleOf(top, FiltersModuleID), eq, EQGraphIndicator2, GraphRect);
    Curve->SetParent(this);
    Curve->OnControllerChange = [this](tController* c, float v) { EQGraphControllerChange(c, v); };
    EQGraph = Curve;
  }
}

void TEQGraphForm::BuildBackground() {
  const gfx::TRect area = EQGraphIndicator2->BoundsRect();
  // The bitmap covers the whole window, so the indicator's own position is added to every graph
  // coordinate.
  Grid.SetSize(Width(), Height());
  Grid.Clear(gfx::Color32(0, 0, 0));
  // The grid in window pixels: the graph rectangle one pixel larger.
  const gfx::TRect R{area.Left + GraphRect.Left - 1, area.Top + GraphRect.Top - 1, area.Left + GraphRect.Right + 1,
                     area.Top + GraphRect.Bottom + 1};
  // A throwaway curve of the graph's own size gives the x of a frequency
  // and the y of a gain exactly as the graph draws them.
  tEQCurve axis(0, -kGainLimit, 0, kGainLimit, GraphRect.Width(), 4, false);
  axis.SetView(GraphRect.Width(), GraphRect.Height());
  // After this shift XtoView and YtoView answer in window pixels, ready for drawing into Grid.
  axis.rView = axis.rView.Offset(area.Left + GraphRect.Left, area.Top + GraphRect.Top);
  auto xOf = [&](float Hz) {
    // The same search as in DrawFreqPoints, so a grid line and a point of equal frequency fall on
    // the same column.
    int i = 0;
    while (i < axis.nSamples - 1 && axis.FrequencyLUT[size_t(i)] < Hz) ++i;
    return axis.XtoView(i);
  };
  gfx::TCanvas canvas;
  canvas.SetTarget(&Grid);
  canvas.Font.Name = "Arial";
  canvas.Font.Size = 7;
  canvas.Font.Color = 0xA8A8A8;
  canvas.Brush.Style = gfx::TBrushStyle::bsClear;
  const gfx::TColor32 frameDark = GridColour(0x585858), frameLight = GridColour(0xA8A8A8),
                      line = GridColour(0x303030), zero = GridColour(0x808080);
  Grid.HorzLine(R.Left, R.Top, R.Right - 1, frameDark);
  Grid.VertLine(R.Left, R.Top, R.Bottom - 1, frameDark);
  Grid.HorzLine(R.Left, R.Bottom - 1, R.Right - 1, frameLight);
  Grid.VertLine(R.Right - 1, R.Top, R.Bottom - 1, frameLight);
  for (size_t k = 0; k < std::size(kGridFrequencies); ++k) {
    const int x = xOf(kGridFrequencies[k].Hz);
    if (k >= 1 && k <= 12) Grid.VertLine(x, R.Top + 1, R.Bottom - 2, line);
    if (const char* label = kGridFrequencies[k].Label) {
      Grid.SetPixelS(x, R.Bottom, frameLight);
      const int w = canvas.TextWidth(label);
      // Labels are centred on their line, but one near the right edge is pushed left to end within
      // the area.
      canvas.TextOut(std::min(x - w / 2, area.Right - w), R.Bottom + 2, label);
    }
  }
  // The axis counts tenths, hence the factor of 10. The outer values, 18 and -18, get a figure and
  // a tick but no line, since they lie at the limits of the scale. The figures are printed without
  // their sign.
  for (int dB : {18, 12, 6, 0, -6, -12, -18}) {
    const int y = axis.YtoView(dB * 10);
    const std::string label = std::to_string(std::abs(dB));
    canvas.TextOut(R.Left - 4 - canvas.TextWidth(label), y - 6, label);
    Grid.SetPixelS(R.Left - 1, y, frameLight);
    if (dB != 18 && dB != -18) Grid.HorzLine(R.Left + 1, y, R.Right - 2, dB == 0 ? zero : line);
  }
}

void TEQGraphForm::EQGraphControllerChange(tController* Controller, float Value) {
  TEQExpandedForm* panel = Panel();
  if (!panel || !Controller) return;
  panel->UpdateController(Controller, Value);
  // A popped-up panel stays while the operator drags.
  if (panel->MainChannelForm) panel->MainChannelForm->EQPopupTimerCount = 0;
}

// With a panel, closing goes through it, because it holds a pointer to this window. Without one
// the window closes itself, but not on the spot, as the call may come from its own CLOSE key.
void TEQGraphForm::FormClose() {
  if (TEQExpandedForm* p = Panel()) {
    p->CloseEQGraph();
    return;
  }
  ClosePanelLater(this);
}

void InstallEQGraphForm() {
  StripPanelFactories.PointEQGraphForm = [](TChannelForm& Form) {
    auto* panel = dynamic_cast<TEQExpandedForm*>(&Form);
    if (!panel) return;
    auto* window = dynamic_cast<TEQGraphForm*>(panel->EQGraphForm);
    // The constructor enters the new window in the panel's EQGraphForm, so the next call finds and
    // reuses it.
    if (!window) window = new TEQGraphForm(*panel);
    window->SetEQForm(*panel);
  };
}
