// What an input strip draws, looked at as an operator would: every drawn
// control lies inside its section and on the strip, none covers another,
// every key says what it is, and every caption is drawn whole inside its
// control.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/Channel.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "screens/strips/ChannelMeterFrame.h"
#include "screens/strips/InputChannelForm.h"
#include "support/ChannelWorld.h"
#include "support/ConsoleFixture.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "ui/kit/EQGraphs.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"

namespace {

struct tShown {
  tIndicator32* Control;
  gfx::TRect Rect;       // on the form
  gfx::TRect Section;    // the frame it lies in, on the form (the form itself when none)
};

// The drawn controls an operator sees: shown, on shown frames, larger than
// a tally's single pixel; bevels are backgrounds.
void Collect(ui::TWinControl* w, gfx::TPoint o, gfx::TRect section, std::vector<tShown>& out) {
  for (int i = 0; i < w->ControlCount(); ++i) {
    ui::TControl* c = w->Controls(i);
    if (!c->Visible()) continue;
    const gfx::TRect r = gfx::Bounds(o.X + c->Left(), o.Y + c->Top(), c->Width(), c->Height());
    if (c->IsWinControl()) {
      Collect(static_cast<ui::TWinControl*>(c), {r.Left, r.Top}, dynamic_cast<ui::TFrame*>(c) ? r : section, out);
      continue;
    }
    auto* d = dynamic_cast<tIndicator32*>(c);
    if (!d || !d->IsVisible() || d->Width() <= 1 || d->Height() <= 1) continue;
    if (d->ControlType == ctBevel) continue;
    out.push_back({d, r, section});
  }
}

// The text a control shows: the part its value picks.
std::string Shown(const tIndicator32* c) {
  std::string_view t = c->Caption();
  if (c->ValueAltersText) {
    size_t start = 0;
    for (int i = 0; i < std::max(0, c->Value()); ++i) {
      const size_t bar = t.find('|', start);
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    const size_t end = t.find('|', start);
    t = t.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  }
  return std::string(t);
}

// Marker sliders show a threshold on the meter they stand beside; the EQ
// curve is drawn over the area its indicator keeps.
bool MayShare(const tIndicator32* a, const tIndicator32* b) {
  auto marker = [](const tIndicator32* c) { return dynamic_cast<const tVSlider32*>(c) && c->Name.find("Indicator") != std::string::npos; };
  auto meter = [](const tIndicator32* c) { return dynamic_cast<const tVMeter32*>(c) != nullptr; };
  if ((marker(a) && (meter(b) || marker(b))) || (marker(b) && meter(a))) return true;
  // Narrow surround meters overlap, each drawing only its own bar.
  if (meter(a) && meter(b) && a->Parent() == b->Parent()) {
    const gfx::TRect both = static_cast<const tVMeter32*>(a)->MeterRect.Intersect(static_cast<const tVMeter32*>(b)->MeterRect);
    if (both.Width() <= 0 || both.Height() <= 0) return true;
  }
  auto graph = [](const tIndicator32* c) { return dynamic_cast<const tEQGraph*>(c) || c->Name == "EQGraphIndicator"; };
  return graph(a) && graph(b);
}

void CheckPlaces(TInputChannelForm* f, const std::string& what) {
  std::vector<tShown> shown;
  Collect(f, {0, 0}, f->ClientRect(), shown);
  const gfx::TRect strip = gfx::Bounds(0, 0, 85, f->Height());
  for (const tShown& s : shown) {
    EXPECT_EQ(s.Rect.Intersect(s.Section), s.Rect) << what << ": " << s.Control->Name << " runs out of its section";
    EXPECT_EQ(s.Rect.Intersect(strip), s.Rect) << what << ": " << s.Control->Name << " runs off the strip";
  }
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const gfx::TRect both = shown[i].Rect.Intersect(shown[j].Rect);
      if (both.Width() <= 0 || both.Height() <= 0 || MayShare(shown[i].Control, shown[j].Control)) continue;
      ADD_FAILURE() << what << ": " << shown[i].Control->Name << " and " << shown[j].Control->Name << " overlap";
    }
}

void CheckCaptions(TInputChannelForm* f, const std::string& what) {
  std::vector<tShown> shown;
  Collect(f, {0, 0}, f->ClientRect(), shown);
  for (const tShown& s : shown) {
    auto* label = dynamic_cast<tKXLabel32*>(s.Control);
    if (!label) continue;
    const std::string text = Shown(label);
    const bool key = dynamic_cast<tKXButton32*>(label) && label->Width() >= 14 && label->Height() >= 12;
    if (key) {
      EXPECT_FALSE(text.empty() && !label->Glyphs()) << what << ": the key " << label->Name << " is blank";
    }
    if (text.empty()) continue;
    // The caption's cell, as the control places it, inside its border.
    const int bs = label->BorderSize();
    const gfx::TFontMetrics m = gfx::FontMetrics(label->Font);
    std::vector<std::string> lines{""};
    for (char ch : text)
      if (ch == label->CRchar) lines.push_back(""); else lines.back() += ch;
    const int n = int(lines.size());
    const int h = n == 1 ? m.Height : (label->Font.Size > 5 ? m.Height - 2 : m.Height);
    EXPECT_LE(n * h, label->Height() - 2 * bs) << what << ": " << label->Name << " \"" << text << "\" is cut at the foot";
    for (const std::string& l : lines)
      EXPECT_LE(gfx::TextWidth(label->Font, l), label->Width() - 2 * bs - label->TextLeft())
          << what << ": " << label->Name << " \"" << l << "\" is cut at the side";
    // Painted: the caption's ink stays inside the control's border.
    const gfx::TBitmap32 with = [&] { gfx::TBitmap32 b; b.Assign(f->Surface()); return b; }();
    const std::string caption(label->Caption());
    label->SetCaption("");
    f->PaintAll();
    gfx::TRect ink{s.Rect.Right, s.Rect.Bottom, s.Rect.Left, s.Rect.Top};
    int changed = 0;
    for (int y = 0; y < with.Height(); ++y)
      for (int x = 0; x < with.Width(); ++x)
        if (with.Pixel(x, y) != f->Surface().Pixel(x, y)) {
          ++changed;
          ink = {std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1), std::max(ink.Bottom, y + 1)};
        }
    label->SetCaption(caption);
    f->PaintAll();
    EXPECT_GT(changed, 0) << what << ": " << label->Name << " \"" << text << "\" shows nothing";
    if (changed == 0) continue;
    const gfx::TRect inner{s.Rect.Left + bs, s.Rect.Top + bs, s.Rect.Right - bs, s.Rect.Bottom - bs};
    EXPECT_EQ(ink.Intersect(inner), ink) << what << ": " << label->Name << " \"" << text << "\" drawn from (" << ink.Left
                                         << ", " << ink.Top << ") to (" << ink.Right << ", " << ink.Bottom
                                         << ") in (" << inner.Left << ", " << inner.Top << ") to (" << inner.Right
                                         << ", " << inner.Bottom << ")";
  }
}

class InputStripDrawing : public channeltest::tChannelWorld {
protected:
  void TearDown() override {
    StripFrameSettings = tStripFrameSettings();
    channeltest::tChannelWorld::TearDown();
  }
  TInputChannelForm* Strip(uint8_t Mode, bool Meters, bool NoSurface = false) {
    StripFrameSettings.NoSurface = NoSurface;
    tChannel* in = Add(1, number++, Mode);
    auto* f = new TInputChannelForm(nullptr, 1);
    f->SetChannel(in);
    f->DisplayChannelMeterFrame(Meters);
    f->Show();
    f->PaintAll();
    return f;
  }
  uint8_t number = 0;
  struct Case {
    uint8_t Mode;
    bool Meters;
    bool NoSurface;  // the fader section writes its scale figures
  };
  static std::string What(const Case& k) {
    return "width " + std::to_string(k.Mode) + (k.Meters ? " with meters" : "") + (k.NoSurface ? " without surface" : "");
  }
  static constexpr Case kCases[] = {{1, false, false}, {2, false, false}, {6, false, false}, {1, true, false},
                                     {2, true, false},  {6, true, false},  {2, false, true}};
};

TEST_F(InputStripDrawing, EveryControlLiesInItsSectionAndNoneCoversAnother) {
  for (const Case& k : kCases) {
    TInputChannelForm* f = Strip(k.Mode, k.Meters, k.NoSurface);
    CheckPlaces(f, What(k));
    delete f;
  }
}

// A meter scale writes its figures inside its own place beside the meter:
// none runs off the strip or under a neighbour.
TEST_F(InputStripDrawing, ScaleFiguresStayOnTheirScale) {
  for (const Case& k : kCases) {
    TInputChannelForm* f = Strip(k.Mode, k.Meters, k.NoSurface);
    const std::string what =
        "width " + std::to_string(k.Mode) + (k.Meters ? " with meters" : "") + (k.NoSurface ? " without surface" : "");
    std::vector<tShown> shown;
    Collect(f, {0, 0}, f->ClientRect(), shown);
    int scales = 0;
    for (const tShown& s : shown) {
      auto* scale = dynamic_cast<tMeterScale*>(s.Control);
      if (!scale) continue;
      ++scales;
      EXPECT_LE(scale->NeededWidth(), scale->Width()) << what << ": a scale of " << scale->Owner()->Name;
      gfx::TBitmap32 with;
      with.Assign(f->Surface());
      scale->SetVisible(false);
      f->PaintAll();
      int outside = 0, inside = 0;
      for (int y = 0; y < with.Height(); ++y)
        for (int x = 0; x < with.Width(); ++x)
          if (with.Pixel(x, y) != f->Surface().Pixel(x, y)) ++(s.Rect.Contains(x, y) ? inside : outside);
      scale->SetVisible(true);
      f->PaintAll();
      EXPECT_GT(inside, 0) << what << ": the scale of " << scale->Owner()->Name << " draws nothing";
      EXPECT_EQ(outside, 0) << what << ": the scale of " << scale->Owner()->Name << " draws outside its place";
    }
    // Mono and stereo strips show the compressor's scale, mono ones the
    // input's too while the meter section is away.
    if (k.Mode <= 2) {
      EXPECT_GE(scales, k.Mode == 1 && !k.Meters ? 2 : 1) << what;
    }
    delete f;
  }
}

TEST_F(InputStripDrawing, EveryKeySaysWhatItIsAndEveryCaptionIsWhole) {
  for (const Case& k : kCases) {
    TInputChannelForm* f = Strip(k.Mode, k.Meters, k.NoSurface);
    CheckCaptions(f, What(k));
    delete f;
  }
}

// The same with the aux send rows of a console's auxes.
class InputStripDrawingWithAuxes : public consoletest::ConsoleWorld {};

TEST_F(InputStripDrawingWithAuxes, SendRowsToo) {
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  rec.nAuxes[0] = 3;
  Build(rec);
  TheConsole->CreateModules();
  auto* f = new TInputChannelForm(nullptr, 1);
  f->SetChannel(TheConsole->FindChannelID(uint16_t(cgInputs1 << 8)));
  f->Show();
  f->PaintAll();
  ASSERT_EQ(f->Sends.size(), 3u);
  CheckPlaces(f, "with auxes");
  CheckCaptions(f, "with auxes");
  delete f;
}

}  // namespace
