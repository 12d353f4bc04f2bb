/*
 * Builds the fader section of a channel strip and supplies the fader laws and the caption fitting
 * it uses. The constructor creates the controls, takes the fader law from the controller library
 * and fits the captions; Loaded then adds the scale numbers and calls FrameResize, which sets them
 * at the height of their marks. SetStereoMode clones leg meters from InputMeter on demand. The
 * backstop law is one shared copy of the normal law, edited in place by SetBackstopFaderPosition.
 * StripFrameSettings is read at construction, in Loaded and in FrameResize, so it must be set
 * before a frame is made.
 */
#include "ui/kit/FaderFrame.h"

#include <algorithm>
#include <vector>

#include <cmath>
#include <string_view>

#include "core/model/ControlID.h"
#include "platform/gfx/Canvas.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/ModuleTypes.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"

tStripFrameSettings StripFrameSettings;

namespace {
// The fader's controller, whose library holds the console's fader law.
constexpr uint8_t kFaderParameter = 33;
constexpr uint32_t kRedIndHeader = 3090, kGreenIndHeader = 3091;
constexpr uint32_t kAutoRedHeader = 2561, kAutoGreenHeader = 2562;
constexpr uint32_t kInputMeterHeader = 3120;
// Raw fader positions of the scale marks, and of the numbers 1..9.
const tNumberString kFaderMarks = {0, 7, 19, 37, 69, 98, char(128), char(158), char(194), char(224), char(255)};
// Entry i - 1 belongs to label i, so label 1 stands at 19 and label 9 at 255. These are
// kFaderMarks from its third entry on, held as int because a char above 127 may read as negative.
constexpr int kNumberPositions[9] = {19, 37, 69, 98, 128, 158, 194, 224, 255};
constexpr int kFirstScalePoint = 4;

const tResponseSeed* FaderSeed() {
  tControllerLibrary* lib = ControllerLibraryEntry(tControlID(kFaderParameter, mtFader, 0, 0, 1));
  return lib ? lib->ResponseSeed : nullptr;
}
// The backstop law's own copy of the normal law's points.
struct tBackstopSeed {
  // Seed.ResponsePoints points into this vector, so it must not grow afterwards and the struct
  // must not be copied.
  std::vector<tResponsePoint> Points;
  tResponseSeed Seed{};
};
tBackstopSeed& Backstop() {
  static tBackstopSeed b;
  // Tried again on each call until the library has a fader law; until then Seed keeps its
  // defaults. Once filled, the copy is not renewed.
  if (b.Points.empty())
    if (const tResponseSeed* normal = FaderSeed()) {
      b.Points.assign(normal->ResponsePoints, normal->ResponsePoints + normal->nPoints);
      b.Seed = *normal;
      // The assignment above also copied the pointer to the library's points. Without this line
      // the backstop law would go on reading the normal positions.
      b.Seed.ResponsePoints = b.Points.data();
    }
  return b;
}
}  // namespace

const tResponseSeed* NormalFaderSeed() { return FaderSeed(); }

const tResponseSeed& BackstopFaderSeed() { return Backstop().Seed; }

// Moves points 1 to 3 just above position A and leaves the others alone. A = 50 gives 51, 52 and
// the larger of 53 and point 3's normal position. Does nothing while the library has no law.
void SetBackstopFaderPosition(int A) {
  tBackstopSeed& b = Backstop();
  const tResponseSeed* normal = FaderSeed();
  if (!normal || b.Points.size() < 4) return;
  b.Points[1].Posn = A + 1;
  b.Points[2].Posn = A + 2;
  b.Points[3].Posn = std::max(A + 3, normal->ResponsePoints[3].Posn);
  // Position 0 would otherwise leave points 1 and 2 at 1 and 2, so the normal positions are put
  // back.
  if (A == 0)
    for (int i = 1; i <= 3; ++i) b.Points[size_t(i)].Posn = normal->ResponsePoints[i].Posn;
}

void ShowSafeTally(tKXLabel32* Label, int32_t Value, gfx::TColor LabelColour) {
  if (!Label) return;
  Label->Font.Color = Value != 0 ? kSafeColour : LabelColour;
  Label->Invalidate();
}

// Steps the face down from its present size, 8 at most, until all parts fit, and takes size 4 even
// if that does not fit. It never enlarges a face, and one already below 4 stays as it is.
void FitCaption(tKXLabel32* Control) {
  if (!Control) return;
  // The parts a value picks, each cut into its lines.
  // A control still without a caption (a readout) is fitted for a value
  // of the widest kind it shows.
  const std::string_view text = Control->Caption().empty() ? std::string_view("-00.0") : Control->Caption();
  std::vector<std::vector<std::string>> parts(1, std::vector<std::string>(1));
  for (char ch : text) {
    // A bar divides parts only where the value picks one. All parts are measured, so one face
    // serves whichever part is shown.
    if (ch == '|' && Control->ValueAltersText)
      parts.push_back(std::vector<std::string>(1));
    else if (ch == Control->CRchar)
      parts.back().push_back("");
    else
      parts.back().back() += ch;
  }
  const int bs = Control->BorderSize();
  const int room = Control->Height() - 2 * bs, across = Control->Width() - 2 * bs - Control->TextLeft();
  constexpr int kLargest = 8, kSmallest = 4;
  for (int size = std::min<int>(Control->Font.Size, kLargest); size >= kSmallest; --size) {
    gfx::TFont f = Control->Font;
    f.Size = size;
    const int th = gfx::FontMetrics(f).Height;
    bool fits = true;
    for (const auto& lines : parts) {
      const int n = int(lines.size());
      // The same line height as in tIndicator32::DrawCaption; the two must change together. A
      // control 22 high with a border of 1 has room for 20, so two lines fit with a face up to 12
      // high: 2 * (12 - 2).
      const int h = n == 1 ? th : (size > 5 ? th - 2 : th);
      fits = fits && n * h <= room;
      for (const std::string& l : lines) fits = fits && gfx::TextWidth(f, l) <= across;
    }
    if (fits || size == kSmallest) {
      Control->Font.Size = size;
      return;
    }
  }
}

void FitCaptions(ui::TWinControl* Container) {
  for (int i = 0; i < Container->ControlCount(); ++i) {
    ui::TControl* c = Container->Controls(i);
    if (auto* l = dynamic_cast<tKXLabel32*>(c)) FitCaption(l);
    if (c->IsWinControl()) FitCaptions(static_cast<ui::TWinControl*>(c));
  }
}

std::vector<std::string> FaderScaleCaptions(const tResponseSeed& Seed) {
  std::vector<std::string> out;
  for (int i = kFirstScalePoint; i < Seed.nPoints; ++i) {
    const float v = Seed.ResponsePoints[i].Value;
    // Tested before rounding. Points of -10, 0 and 5 give "-10" and "+5", so the captions after
    // the 0 move up one place.
    if (v == 0) continue;
    const long n = std::lround(v);
    out.push_back((v > 0 ? "+" : "") + std::to_string(n));
  }
  return out;
}

TFaderMuteFrame::TFaderMuteFrame(ui::TComponent* Owner) : ui::TFrame(Owner) {
  Name = "FaderMuteFrame";
  SetBounds(0, 0, 140, 338);
  auto button = [this](const char* name, uint32_t header, int l, int t, int w, int h) {
    auto* b = new tKXButton32(this);
    b->Name = name;
    b->SetMessageHeader(header);
    b->SetBounds(l, t, w, h);
    b->SetParent(this);
    return b;
  };
  BackgroundBevel = new tKXBevel32(this);
  BackgroundBevel->Name = "BackgroundBevel";
  BackgroundBevel->SetBounds(0, 0, 85, 338);
  BackgroundBevel->SetParent(this);
  RedInd = button("RedInd", kRedIndHeader, 4, 4, 12, 8);
  GreenInd = button("GreenInd", kGreenIndHeader, 18, 4, 12, 8);
  MuteButton1 = button("MuteButton1", 3101, 4, 16, 36, 22);
  MuteButton1->SetCaption("mute");
  LCDButton = button("LCDButton", 3075, 44, 16, 36, 22);
  LCDButton->SetCaption("solo");
  Fader = new tVSlider32(this);
  Fader->Name = "Fader";
  Fader->SetBounds(44, 44, 33, 237);
  Fader->SetCurveType(cv_Custom);
  Fader->SetCurveMin(-150);
  Fader->SetCurveMax(10);
  Fader->SetParent(this);
  StatusLabel = new tKXLabel32(this);
  StatusLabel->Name = "StatusLabel";
  StatusLabel->SetMessageHeader(3325);
  StatusLabel->SetBounds(4, 284, 76, 16);
  StatusLabel->SetVisible(false);
  StatusLabel->SetParent(this);
  InputMeter = new tVMeter32(this);
  InputMeter->Name = "InputMeter";
  InputMeter->SetMessageHeader(kInputMeterHeader);
  InputMeter->SetBounds(30, 44, 6, 237);
  InputMeter->SetVisible(false);
  InputMeter->SetParent(this);
  AuxToMastersButton = button("AuxToMastersButton", 3088, 4, 304, 36, 22);
  AuxToMastersButton->SetCaption("to_mast");
  AuxToMastersButton->SetEnabled(false);
  ExpandedBevel = new tKXBevel32(this);
  ExpandedBevel->Name = "ExpandedBevel";
  ExpandedBevel->SetBounds(85, 0, 55, 338);
  ExpandedBevel->SetParent(this);
  AlternateSoloButton = button("AlternateSoloButton", 3300, 44, 304, 36, 22);
  AlternateSoloButton->SetCaption("solo_2");
  AlternateSoloButton->SetEnabled(false);
  GradLabel = new tKXLabel32(this);
  GradLabel->Name = "GradLabel";
  // The fader's figures stand left of the leg meters.
  GradLabel->SetBounds(2, 270, 26, 12);
  // Without a border its figures and the ones stacked above it have room.
  GradLabel->SetBorderSize(0);
  GradLabel->SetCaption("OFF");
  GradLabel->SetParent(this);

  // Create.
  AuxToMastersButton->SetEnabled(true);
  AlternateSoloButton->SetEnabled(true);
  if (const tResponseSeed* seed = FaderSeed()) Fader->SetResponseCurve(*seed);
  Fader->Mark1Pos = 6;
  Fader->Mark2Pos = 17;
  if (StripFrameSettings.DynAutoActive) {
    RedInd->SetMessageHeader(kAutoRedHeader);
    GreenInd->SetMessageHeader(kAutoGreenHeader);
  }
  Meters[0] = InputMeter;
  // Comes last because fitting needs the captions, bounds and borders in place.
  FitCaptions(this);
}

// Each number is cloned from the label before it, so the size 7 given to label 1 passes on to the
// rest. Filled slots are skipped, and numbers beyond the captions stay blank.
void TFaderMuteFrame::Loaded() {
  ui::TFrame::Loaded();
  GradLabels[0] = GradLabel;
  const tResponseSeed* seed = FaderSeed();
  if (StripFrameSettings.NoSurface && GradLabel->Visible() && seed) {
    const std::vector<std::string> captions = FaderScaleCaptions(*seed);
    for (int i = 1; i < kGradLabels; ++i) {
      if (GradLabels[size_t(i)]) continue;
      tKXLabel32* before = GradLabels[size_t(i - 1)];
      auto* l = new tKXLabel32(this);
      CopyBevelProperties(before, l, 0, 0);
      l->Name = "GradLabel" + std::to_string(i);
      l->Font = before->Font;
      if (i == 1) l->Font.Size = 7;
      l->SetCaption(size_t(i - 1) < captions.size() ? captions[size_t(i - 1)] : "");
      l->SetParent(this);
      GradLabels[size_t(i)] = l;
    }
  }
  FrameResize();
}

void TFaderMuteFrame::FrameResize() {
  Fader->SetGradPositions(kFaderMarks);
  Fader->SetValue(Fader->Value());
  Fader->Mark1Pos = 6;
  Fader->Mark2Pos = 17;
  if (!StripFrameSettings.NoSurface) return;
  for (int i = 1; i < kGradLabels; ++i) {
    tKXLabel32* l = GradLabels[size_t(i)];
    if (!l) continue;
    // GradLabel marks the foot of the scale. With its top at 270, a position 100 pixels up the
    // fader puts its number at 170.
    l->SetTop(GradLabel->Top() - Fader->ValueToPixels(kNumberPositions[i - 1]));
  }
}

void TFaderMuteFrame::ClearGradLabels(const std::string& Bottom, const std::string& Top) {
  auto cut = [](const std::string& s) { return s.substr(0, 31); };
  if (GradLabels[0]) GradLabels[0]->SetCaption(cut(Bottom));
  for (int i = 1; i <= 8; ++i)
    if (GradLabels[size_t(i)]) GradLabels[size_t(i)]->SetCaption("");
  if (GradLabels[9]) GradLabels[9]->SetCaption(cut(Top));
}

// Modes below 2 add nothing. With the input meter at 3120, mode 4 binds meters 1 to 3 to 3124,
// 3122 and 3125. Slot 0 is InputMeter itself.
void TFaderMuteFrame::SetStereoMode(int Mode) {
  // Meter n of a mode and its leg offset from the input meter's header.
  std::vector<std::pair<int, int>> legs;
  if (Mode == 2) legs = {{1, 4}};
  if (Mode == 3) legs = {{1, 2}, {2, 4}};
  if (Mode >= 4) legs = {{1, 4}, {2, 2}};
  if (Mode == 4) legs.push_back({3, 5});
  if (Mode >= 5) {
    legs.push_back({3, 7});
    legs.push_back({4, 5});
    legs.push_back({5, 6});
  }
  for (auto [n, offset] : legs) {
    tVMeter32*& m = Meters[size_t(n)];
    if (!m) {
      m = new tVMeter32(this);
      // The clone also takes the input meter's bounds and visibility, so it lies exactly over it
      // until it is placed.
      CopyIndicatorProperties(InputMeter, m);
      m->SetColourPositions(InputMeter->ColourPositions());
      m->Name = "Meter" + std::to_string(n);
      m->SetParent(this);
    }
    // Done for existing meters too, since a header depends on the mode: meter 1 is at 3124 in mode
    // 2 but at 3122 in mode 3.
    m->SetMessageHeader(InputMeter->MessageHeader() + uint32_t(offset));
  }
}
