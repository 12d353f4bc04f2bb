// Faders, rotaries, meters with their scales, joysticks, scrollers and
// ring shapes in their main states, painted headless and compared with
// the reference pictures in tests/ui/kit/reference
// (TARSINE_UPDATE_REFERENCES=1 writes them anew).
#include <gtest/gtest.h>

#include <memory>

#include "KitGlyphs.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "support/ReferenceImage.h"
#include "ui/kit/BitmapsUnit.h"
#include "ui/kit/Joystick32.h"
#include "ui/kit/KnobCaps.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"
#include "ui/kit/Scrollers32.h"

namespace {

const char* kControlsRefFolder = "tests/ui/kit/reference";

// The caller owns the form, and the controls that Make puts on it are owned by the form in turn.
// Raw pointers to them are valid only while the returned pointer is alive.
std::unique_ptr<ui::TForm> NewControlsForm(int w, int h) {
  auto f = std::make_unique<ui::TForm>(nullptr);
  f->SetBounds(0, 0, w, h);
  f->SetColor(0x383838);
  f->Show();
  return f;
}

// The result belongs to the form and must not be deleted by the test. Bounds and font colour are
// set before the parent; a test that later changes properties bearing on the layout calls Resize()
// itself.
template <class T>
T* Make(ui::TForm* form, const char* name, TRect r) {
  T* c = new T(form);
  c->Name = name;
  c->SetBoundsRect(r);
  c->Font.Color = gfx::clWhite;
  c->SetParent(form);
  return c;
}

}  // namespace

TEST(ControlsRender, Faders) {
  auto form = NewControlsForm(360, 220);
  ui::TForm* f = form.get();
  auto* low = Make<tVSlider32>(f, "FaderLow", gfx::Bounds(10, 10, 21, 200));
  low->SetColor(0x909090);
  auto* mid = Make<tVSlider32>(f, "FaderTouched", gfx::Bounds(45, 10, 21, 200));
  mid->SetColor(0x909090);
  mid->FlashColour = gfx::clRed;
  mid->SetValue(128);
  auto* labels = Make<tVSlider32>(f, "FaderLabels", gfx::Bounds(80, 10, 31, 200));
  labels->SetColor(0x50A0D0);
  labels->Font.Size = 7;
  // The length is given because the text holds a null between its two labels: 3 + 1 + 3 = 7
  // characters. Built from the bare literal, the string would end after "+10".
  labels->TrackEndText = std::string("+10\0-oo", 7);
  labels->Resize();
  labels->SetValue(200);
  auto* bar = Make<tVSlider32>(f, "FaderBar", gfx::Bounds(125, 10, 15, 200));
  bar->SetAutoSize(false);
  bar->SetColor(0x00A0C0);
  bar->SetKnobWidth(15);
  bar->SetKnobHeight(0);
  bar->Resize();
  bar->SetValue(90);
  auto* glyph = Make<tVSlider32>(f, "FaderGlyph", gfx::Bounds(150, 10, 25, 200));
  // The strip is destroyed at the end of this statement, so the slider's glyphs must not go on
  // pointing to it. The same holds for the other strips and pictures passed this way below.
  glyph->Glyphs()->Assign(*std::unique_ptr<gfx::TBitmap32>(kittest::NewStrip(23, 31, 1)));
  glyph->Loaded();
  glyph->SetValue(255);
  auto* pan = Make<tHSlider32>(f, "PanSlider", gfx::Bounds(190, 20, 160, 25));
  pan->SetColor(0xC0C0C0);
  pan->SetValue(64);
  pan->MoveStickX(180);
  auto* off = Make<tHSlider32>(f, "PanDisabled", gfx::Bounds(190, 70, 160, 25));
  off->SetColor(0xC0C0C0);
  off->SetValue(200);
  off->SetControlEnabled(false);
  // The touch and the flash must both be in force when the form is painted, or the picture would
  // show the slider at rest. Both are undone after the comparison, because the touched knobs are
  // reached through a global function and the state could carry over into another test.
  mid->Touch(3, 3);
  TouchedKnobs32().Flash(true);
  f->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), kControlsRefFolder, "kit_faders"));
  TouchedKnobs32().Flash(false);
  mid->Release();
}

TEST(ControlsRender, Rotaries) {
  CreateBitmapsForm();
  CreateKnobCapsForm();
  auto form = NewControlsForm(300, 120);
  ui::TForm* f = form.get();
  int x = 10;
  // Both ends and the middle of the range. Knobs 31 pixels wide at steps of 40 leave gaps of 9, so
  // no knob paints over its neighbour.
  for (int v : {0, 128, 255}) {
    auto* r = Make<tRotary32>(f, "PlainRotary", gfx::Bounds(x, 10, 31, 31));
    r->SetValue(v);
    x += 40;
  }
  auto* rel = Make<tRotary32>(f, "RelativeRotary", gfx::Bounds(x, 10, 31, 31));
  rel->SetRelative(true);
  rel->MarkColour = gfx::clYellow;
  rel->TrackEndMark = 5;
  x += 40;
  auto* capped = Make<tRotary32>(f, "CappedRotary", gfx::Bounds(x, 10, 27, 27));
  capped->SetGradColour(0x3070E0);
  capped->SetNumGlyphs(2);
  AssignRotaryKnobCap(capped);
  capped->Resize();
  capped->SetValue(180);
  x = 10;
  for (int v : {0, 128, 255}) {
    auto* c = Make<tRotary32>(f, "CurvedRotary", gfx::Bounds(x, 60, 27, 27));
    c->SetColor(0x303030);
    c->SetGradColour(0x00C0FF);
    c->SetCurvedTrack(true);
    c->Resize();
    // Only the knob at 255 uses the second glyph index, so one row of the picture covers both
    // indexes.
    c->SetGlyphIndex(v == 255 ? 1 : 0);
    c->SetValue(v);
    x += 40;
  }
  // Top 62 instead of 60 keeps this smaller knob level with the row: 62 + 23 / 2 and 60 + 27 / 2
  // are both 73.5.
  auto* small = Make<tRotary32>(f, "CurvedRotary23", gfx::Bounds(x, 62, 23, 23));
  small->SetColor(0x303030);
  small->SetGradColour(0x40FF40);
  small->SetCurvedTrack(true);
  small->Resize();
  small->SetValue(100);
  f->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), kControlsRefFolder, "kit_rotaries"));
}

TEST(ControlsRender, MetersAndScales) {
  auto form = NewControlsForm(300, 230);
  ui::TForm* f = form.get();
  int x = 30;
  const int values[] = {135, 200, 230, 255};
  for (int v : values) {
    auto* m = Make<tVMeter32>(f, "BarMeter", gfx::Bounds(x, 10, 10, 200));
    m->SetValue(v);
    // The first three meters have their peak above the bar, at 245 against 230 at most. The full
    // meter gets peak 0, which lies below its value.
    m->SetPeakValue(v == 255 ? 0 : 245);
    x += 24;
  }
  auto* scaled = Make<tVMeter32>(f, "ScaledMeter", gfx::Bounds(150, 10, 8, 200));
  scaled->SetGradSize(0);
  scaled->SetValue(210);
  // The standard is a global that applies to the scales created after it, so it is set before each
  // group of CreateMeterScale calls.
  CurrentMeterStandard = 3;  // Nordic: red line and "T 0"
  CreateMeterScale(scaled, false);
  CreateMeterScale(scaled, true);
  auto* vu = Make<tVMeter32>(f, "VuMeter", gfx::Bounds(240, 10, 8, 80));
  vu->SetGradSize(0);
  CurrentMeterStandard = 6;
  CreateMeterScale(vu, false);
  // Back to 0, so that tests running later do not inherit this standard.
  CurrentMeterStandard = 0;
  auto* h = Make<tHMeter32>(f, "HMeter", gfx::Bounds(10, 215, 130, 10));
  h->SetValue(240);
  h->SetPeakValue(250);
  auto* g = Make<tVMeter32>(f, "GlyphMeter", gfx::Bounds(270, 110, 8, 100));
  g->Glyphs()->Assign(*std::unique_ptr<gfx::TBitmap32>(kittest::NewStrip(8, 100, 2)));
  g->SetNumGlyphs(2);
  g->SetGradSize(0);
  g->SetValue(190);
  f->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), kControlsRefFolder, "kit_meters"));
}

// Every standard's tall scale (left of a 200-pixel meter, and right of it)
// and short scale (left of an 80-pixel meter).
TEST(ControlsRender, MeterScalesOfEveryStandard) {
  // Each standard has a column of 60 pixels: 22 to the left of the meter, 8 for the meter and 30
  // to its right. The width holds nine columns; a tenth would start its meter at 562, beyond the
  // 540-pixel form, so the form has to grow with kMeterStandardCount.
  auto form = NewControlsForm(9 * 60, 330);
  ui::TForm* f = form.get();
  for (int standard = 0; standard < kMeterStandardCount; ++standard) {
    CurrentMeterStandard = standard;
    const int x = 22 + standard * 60;
    auto* tall = Make<tVMeter32>(f, "TallMeter", gfx::Bounds(x, 10, 8, 200));
    tall->SetGradSize(0);
    tall->SetValue(200);
    CreateMeterScale(tall, false)->SetColor(gfx::clWhite);
    CreateMeterScale(tall, true)->SetColor(gfx::clWhite);
    auto* low = Make<tVMeter32>(f, "ShortMeter", gfx::Bounds(x, 230, 8, 80));
    low->SetGradSize(0);
    low->SetValue(200);
    CreateMeterScale(low, false)->SetColor(gfx::clWhite);
  }
  CurrentMeterStandard = 0;
  f->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(f->Surface(), kControlsRefFolder, "kit_meter_scales"));
}

TEST(ControlsRender, JoysticksScrollersAndRings) {
  auto form = NewControlsForm(300, 130);
  ui::TForm* f = form.get();
  auto* j = Make<tJoystick32>(f, "Joystick", gfx::Bounds(10, 10, 100, 100));
  j->SetBackGlyph(*std::unique_ptr<gfx::TBitmap32>(kittest::NewPicture(100, 100)));
  j->SetValue(180);
  j->SetValueFB(60);
  // The stick is put somewhere other than the values set above, 40 and 200 against 180 and 60, so
  // that mixing up the two pairs would change the picture.
  j->MoveStickX(40);
  j->MoveStickY(200);
  auto* plain = Make<tJoystick32>(f, "PlainJoystick", gfx::Bounds(120, 10, 48, 48));
  plain->SetValue(128);
  plain->SetValueFB(128);
  auto* v = Make<tVScroller32>(f, "VScroller", gfx::Bounds(180, 10, 22, 110));
  v->Glyphs()->Assign(*std::unique_ptr<gfx::TBitmap32>(kittest::NewStrip(18, 12, 2)));
  v->SetNumGlyphs(2);
  v->SetColor(0x202020);
  v->Resize();
  v->SetValue(40);
  auto* h = Make<tHScroller32>(f, "HScroller", gfx::Bounds(120, 100, 100, 22));
  h->Glyphs()->Assign(*std::unique_ptr<gfx::TBitmap32>(kittest::NewStrip(18, 14, 2)));
  h->SetNumGlyphs(2);
  h->SetColor(0x202020);
  h->Resize();
  h->SetValue(70);
  // The knob's rectangle is read only after Resize and SetValue, which can move it. Two pixels
  // inside its left edge the touch lands on the knob and not on the track.
  h->Touch(h->rKnob.Left + 2, 5);  // pressed frame
  f->PaintAll();
  // Ring shapes of a 270-degree arc, one growing from an end and one from
  // the centre, filled up to a point on a bitmap of their own.
  tTrackArc32List& arcs = TrackArc32List();
  // The flag is part of the size argument, so the plain arc and the one from the centre are kept
  // apart although both have size 20 and 270 degrees. GetTrackArc below has to be given the same
  // combination that was built here.
  arcs.BuildRingPolygons(20, 270, 2, 3.0f);
  arcs.BuildRingPolygons(20 | kArcFromCentre, 270, 2, 3.0f);
  // The rings go straight onto the painted surface, so they come after PaintAll and nothing may
  // repaint the form before the comparison.
  gfx::TBitmap32& s = f->Surface();
  gfx::TBitmap32 ring(48, 48);
  ring.Clear(0xFF202020u);
  pTrackArc32Rec a = arcs.GetTrackArc(20, 270);
  // The last polygon is the whole ring and serves as the background. The coloured one is drawn
  // over it up to two thirds of the steps: of 90 polygons it would be index 60.
  a->RingPolygons.back().DrawFill(ring, 0xFF404040u);
  a->RingPolygons[a->RingPolygons.size() * 2 / 3].DrawFill(ring, 0xFF20C0FFu);
  s.Draw(230, 10, ring);
  // The bitmap is used again for the second ring, which works because the first has already been
  // drawn onto the surface.
  ring.Clear(0xFF202020u);
  pTrackArc32Rec c = arcs.GetTrackArc(20 | kArcFromCentre, 270);
  c->RingPolygons.back().DrawFill(ring, 0xFF404040u);
  // A quarter of the way along is before the middle, so this fill shows the side of the centre
  // that the two-thirds point of the first ring does not.
  c->RingPolygons[c->RingPolygons.size() / 4].DrawFill(ring, 0xFFFFB020u);
  s.Draw(230, 65, ring);
  EXPECT_TRUE(testsupport::MatchesReference(s, kControlsRefFolder, "kit_joysticks_scrollers_rings"));
  // Released only now, since the picture has to hold the pressed frame.
  h->Release();
}
