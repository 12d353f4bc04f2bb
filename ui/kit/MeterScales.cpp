/*
 * Draws the level scales that stand beside the meters, and sets a meter's maximum and colour
 * change point for a chosen standard. A shared table holds a tall and a low layout for each
 * standard, with tick levels, figure levels and the seed of a response curve. CreateMeterScale
 * sizes a scale from its meter before choosing the standard, because the layout depends on the
 * height. The first scale to use a layout builds its curve, and later ones reuse it. Painting
 * walks that curve upwards and puts a tick where a level is first reached.
 */
#include "ui/kit/MeterScales.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "platform/gfx/Canvas.h"
#include "ui/kit/Meters32.h"

const char* const MeterStandardNames[kMeterStandardCount] = {"MV default", "Digital", "DIN", "Nordic", "EBU",
                                                             "UK",         "VU",      "ABC", "CBC"};

// Read when a scale is created; changing it does not touch existing scales, which need their own
// SwitchMeterStandard call.
int CurrentMeterStandard = 0;
int MeterOperatingLevel = 22;

namespace {

// Per standard: how far below 255 the meter's maximum lies, and where its
// colour changes (raw meter values).
constexpr int kMaximumOffset[kMeterStandardCount] = {0, -4, 4, 8, 4, 4, 14, -4, -4};
constexpr int kColourPosition[kMeterStandardCount] = {136, 140, 142, 140, 196, 196, 164, 211, 211};
// The operating level at which the table holds as it is.
constexpr int kReferenceOperatingLevel = 16;

// Each point pairs a raw meter position with the level shown there, both rising. In kVu the lowest
// 10 units take 14 positions, while the 12 units from -7 to 5 take 171.
const tResponsePoint kMinus60To0[] = {{0, -60}, {255, 0}};
const tResponsePoint kDin[] = {{0, -50}, {255, 5}};
const tResponsePoint kNordic[] = {{0, -42}, {255, 12}};
const tResponsePoint kEbu[] = {{0, -14}, {255, 14}};
const tResponsePoint kUk[] = {{0, 0.5f}, {255, 7.5f}};
const tResponsePoint kVu[] = {{0, -30}, {14, -20}, {56, -10}, {84, -7}, {255, 5}};
const tResponsePoint kAbc[] = {{0, -22}, {255, 2}};
const tResponsePoint kCbc[] = {{0, -6}, {255, 18}};

// The seed holds a pointer to the points, so they must outlive it, as the constants above do.
template <size_t N>
tResponseSeed Seed(const tResponsePoint (&points)[N]) {
  return {cv_Lin, "dB", uint16_t(N), points};
}

// Unused places keep kNoLevel, which ends the list for its readers. The list may hold at most N
// values.
template <size_t N>
std::array<float, N> Levels(std::initializer_list<float> list) {
  std::array<float, N> a;
  a.fill(kNoLevel);
  size_t i = 0;
  for (float v : list) a[i++] = v;
  return a;
}

// The 0.01 margin keeps the last level if repeated float addition overshoots a little.
// Every<10>(-42, 12, 6) fills all ten places and leaves no kNoLevel, so readers must also stop at
// the array's size.
template <size_t N>
std::array<float, N> Every(float from, float to, float step) {
  std::array<float, N> a;
  a.fill(kNoLevel);
  size_t i = 0;
  for (float v = from; v <= to + 0.01f && i < N; v += step) a[i++] = v;
  return a;
}

// The curve starts empty and marked as not built; SwitchMeterStandard fills it on first use.
tMeterSpec StandardOf(std::array<float, 20> ticks, std::array<float, 10> numbers, float red, bool test0, tResponseSeed seed) {
  return {ticks, numbers, red, test0, seed, {}, false};
}

// The short scales tick only at their numbers.
tMeterSpec Short(std::initializer_list<float> numbers, tResponseSeed seed) {
  return StandardOf(Levels<20>(numbers), Levels<10>(numbers), kNoLevel, false, seed);
}

// The standard is the index, so both arrays must keep the order of MeterStandardNames.
struct TSpecTables {
  tMeterSpec Tall[kMeterStandardCount] = {
      StandardOf(Every<20>(-60, 0, 5), Every<10>(-60, 0, 10), kNoLevel, false, Seed(kMinus60To0)),
      StandardOf(Every<20>(-60, 0, 5), Every<10>(-60, 0, 10), kNoLevel, false, Seed(kMinus60To0)),
      StandardOf(Every<20>(-50, 5, 5), Levels<10>({-50, -40, -30, -20, -10, -5, 0, 5}), 0, false, Seed(kDin)),
      StandardOf(Every<20>(-42, 12, 3), Every<10>(-42, 12, 6), 6, true, Seed(kNordic)),
      StandardOf(Every<20>(-14, 14, 2), Every<10>(-12, 12, 4), kNoLevel, true, Seed(kEbu)),
      StandardOf(Every<20>(1, 7, 1), Every<10>(1, 7, 1), kNoLevel, false, Seed(kUk)),
      StandardOf(Levels<20>({-20, -10, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 5}), Levels<10>({-20, -10, -7, -5, -3, 0, 3}),
           0, false, Seed(kVu)),
      StandardOf(Every<20>(-22, 2, 2), Every<10>(-20, 0, 4), kNoLevel, false, Seed(kAbc)),
      StandardOf(Every<20>(-6, 18, 2), Every<10>(-4, 16, 4), kNoLevel, false, Seed(kCbc)),
  };
  tMeterSpec Low[kMeterStandardCount] = {
      Short({-60, -45, -30, -15, 0}, Seed(kMinus60To0)),  Short({-60, -45, -30, -15, 0}, Seed(kMinus60To0)),
      Short({-50, -40, -30, -20, -10, 5}, Seed(kDin)),    Short({-36, -24, -12, 0, 12}, Seed(kNordic)),
      Short({-12, -4, 4, 12}, Seed(kEbu)),                Short({1, 3, 5, 7}, Seed(kUk)),
      Short({-20, -7, -3, 0, 3}, Seed(kVu)),              Short({-20, -12, -4, 4}, Seed(kAbc)),
      Short({-4, 4, 12, 20}, Seed(kCbc)),
  };
};

TSpecTables& Tables() {
  static auto* t = new TSpecTables;  // lives for the whole run
  return *t;
}

// In the default rounding mode ties go to the even number: 2.5 gives 2, 3.5 gives 4.
int32_t RoundEven(double x) { return int32_t(std::nearbyint(x)); }

// Red of the line down from the top of a scale to its red level.
constexpr TColor kScaleRed = 0x0000A0;

}  // namespace

// The standard must already be in range. The reference is mutable so that a curve built through it
// stays in the shared table.
tMeterSpec& MeterSpecOf(int standard, bool tall) {
  TSpecTables& t = Tables();
  return tall ? t.Tall[standard] : t.Low[standard];
}

// --- tMeterScale --------------------------------------------------------------------

tMeterScale::tMeterScale(ui::TComponent* owner) : tIndicator32(owner) {
  fAlignment = ui::TAlignment::taRightJustify;
  SetColor(gfx::clBlack);
  SetBounds(Left(), Top(), 25, 66);
}

// Must follow any change of height, since the height picks the layout. CreateMeterScale makes a
// scale h + 2 * Origin - 2 high, so the sum below gives back h. An out-of-range standard leaves
// the scale as it was.
void tMeterScale::SwitchMeterStandard(int standard) {
  if (standard < 0 || standard >= kMeterStandardCount) return;
  MeterStandard = uint8_t(standard);
  // The scale spans the meter's bar plus its origins: measure the meter.
  const bool tall = Height() - 2 * Origin + 2 >= kTallScaleMeterHeight;
  MeterSpec = &MeterSpecOf(standard, tall);
  if (!MeterSpec->ResponseCurveBuilt) {
    MeterSpec->ResponseCurve.fill(0);
    BuildResponseLUT(MeterSpec->ResponseSeed, MeterSpec->ResponseCurve);
    MeterSpec->ResponseCurveBuilt = true;
  }
  Invalidate();
}

// Maps a raw value to a row counted from the scale's top, higher values further up. With 100 rows
// between the origins, 128 gives (12800 + 127) / 256 = 50, so the row is 50 above that of value 0.
int tMeterScale::ValueToPixels(int value) {
  return Height() - Origin - ((value * (Height() - 2 * Origin) + 127) / 256) - 1;
}

namespace {
// The T of the 0 dB test mark goes on the side away from the ticks. It is chosen before NoSigns is
// looked at, so unsigned scales show it too.
std::string ScaleFigure(const tMeterSpec& meter, float level, bool right, bool noSigns) {
  char buffer[16];
  const int whole = RoundEven(level);
  if (whole == 0 && meter.Test0dB)
    std::snprintf(buffer, sizeof buffer, "%s", right ? "T 0" : "0 T");
  else if (noSigns)
    std::snprintf(buffer, sizeof buffer, "%d", std::abs(whole));
  else
    std::snprintf(buffer, sizeof buffer, whole > 0 ? "+%d" : "%d", whole);
  return buffer;
}
}  // namespace

void tMeterScale::Paint() {
  if (!IsVisible() || !MeterSpec || !Canvas) return;
  gfx::TCanvas& c = *Canvas;
  const tMeterSpec& meter = *MeterSpec;
  const bool right = fAlignment == ui::TAlignment::taRightJustify;  // scale left of its meter
  const int edge = right ? Width() - 1 : 0;
  c.Font = Font;
  c.Font.Color = Color();
  c.Brush.Style = gfx::TBrushStyle::bsClear;
  c.Pen.Width = 1;
  const tResponsePoint* pts = meter.ResponseSeed.ResponsePoints;
  const int first = pts[0].Posn, last = pts[meter.ResponseSeed.nPoints - 1].Posn;
  size_t g = 0, n = 0;
  // One position draws at most one tick, and g moves on only after drawing, so the levels must be
  // in ascending order.
  for (int j = first; j <= last && g < meter.GradationLevels.size(); ++j) {
    const float level = meter.GradationLevels[g];
    if (level == kNoLevel) break;
    // Comparing in tenths lets a curve value of -20.04, rounded to -200, count as reaching -20.
    if (level * 10 > float(RoundEven(meter.ResponseCurve[size_t(j)] * 10.0))) continue;
    const int y = ValueToPixels(j);
    int tick = GradSize;
    // A layout without a red level holds kNoLevel here, which never matches because the loop has
    // already ended on it.
    if (level == meter.RedLevel) {
      c.Pen.Color = kScaleRed;
      c.MoveTo(Left() + edge, Top() + Origin);
      c.LineTo(Left() + edge, Top() + y);
    }
    // Figures are matched by exact equality and in order, so every figure level must also be a
    // tick level; one that is not would hold back all figures after it. Ticks without a figure are
    // 2 pixels shorter if GradSize allows.
    if (n >= meter.NumberLevels.size() || level != meter.NumberLevels[n]) {
      if (GradSize > 3) tick = GradSize - 2;
    } else {
      const std::string figure = ScaleFigure(meter, level, right, NoSigns);
      const std::string_view text(figure);
      const int tw = c.TextWidth(text), th = c.TextHeight(text);
      const int x = right ? Width() - GradSize - tw - (GradSize > 0 ? 1 : 0) : GradSize;
      c.TextOut(Left() + x, Top() + y - th / 2 + 1, text);
      ++n;
    }
    if (tick > 0) {
      c.Pen.Color = Color();
      if (right) {
        c.MoveTo(Left() + Width() - tick, Top() + y);
        c.LineTo(Left() + Width(), Top() + y);
      } else {
        c.MoveTo(Left(), Top() + y);
        c.LineTo(Left() + tick, Top() + y);
      }
    }
    ++g;
  }
}


// Measures the same strings that Paint draws, so signs and the test mark are included.
int tMeterScale::FiguresWidth() const {
  if (!MeterSpec) return 0;
  const bool right = fAlignment == ui::TAlignment::taRightJustify;
  int widest = 0;
  for (float level : MeterSpec->NumberLevels) {
    if (level == kNoLevel) break;
    widest = std::max(widest, gfx::TextWidth(Font, ScaleFigure(*MeterSpec, level, right, NoSigns)));
  }
  return widest;
}

int tMeterScale::NeededWidth() const { return FiguresWidth() + GradSize + (GradSize > 0 ? 1 : 0); }

// Only ever widens, and keeps the edge next to the meter in place. A right-justified scale at 100,
// 17 wide and needing 21, moves to 96 and still ends at 117.
void tMeterScale::FitFigures() {
  const int need = NeededWidth();
  if (need <= Width()) return;
  if (fAlignment == ui::TAlignment::taRightJustify)
    SetBounds(Left() + Width() - need, Top(), need, Height());
  else
    SetBounds(Left(), Top(), need, Height());
}

// Low meters get figures without ticks. The bounds must be set before the standard, which reads
// the height. With these bounds value 0 falls on meter->Top() + h - 2, whatever Origin is.
tMeterScale* CreateMeterScale(tVMeter32* meter, bool rightSide) {
  auto* scale = new tMeterScale(meter->Owner());
  const int h = meter->Height();
  int width;
  if (h > 119) {
    scale->Font.Size = 7;
    width = 19;
  } else if (h >= 60) {
    scale->Font.Size = 6;
    width = 17;
  } else {
    scale->Font.Size = 5;
    scale->GradSize = 0;
    width = 8;
  }
  int left;
  if (rightSide) {
    left = meter->Left() + meter->Width();
    scale->SetAlignment(ui::TAlignment::taLeftJustify);
    scale->NoSigns = true;
  } else {
    left = meter->Left() - width;
    scale->SetAlignment(ui::TAlignment::taRightJustify);
  }
  scale->SetBounds(left, meter->Top() - scale->Origin + 1, width, h + 2 * scale->Origin - 2);
  scale->SwitchMeterStandard(CurrentMeterStandard);
  scale->SetParent(meter->Parent());
  return scale;
}

namespace {
// Standard 0 ignores the operating level. For DIN at level 22, d is 12, so the offset becomes 16
// (maximum 239) and the colour position 130.
void StandardColours(int standard, int& offset, int& position) {
  offset = kMaximumOffset[standard];
  position = kColourPosition[standard];
  if (standard != 0) {
    const int d = 2 * (MeterOperatingLevel - kReferenceOperatingLevel);
    offset += d;
    position -= d;
  }
}
}  // namespace

void SetMeterStandardColours(tVMeter32* meter, int standard) {
  if (!meter || standard < 0 || standard >= kMeterStandardCount) return;
  int offset, position;
  StandardColours(standard, offset, position);
  meter->MaxValue = 255 - offset;
  // The position travels as a single character, so it is first limited to what a byte can hold.
  meter->SetColourPositions(tNumberString(1, char(std::clamp(position, 0, 255))));
}

// The standard is clamped here because StandardColours uses it directly as an index.
int MeterStandardColourPosition() {
  int offset, position;
  StandardColours(std::clamp(CurrentMeterStandard, 0, kMeterStandardCount - 1), offset, position);
  return position;
}
