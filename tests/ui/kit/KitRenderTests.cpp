// The drawn controls in each state, painted headless and compared with the
// reference pictures in tests/ui/kit/reference (TARSINE_UPDATE_REFERENCES=1
// writes them anew).
#include <gtest/gtest.h>

#include "KitGlyphs.h"
#include "platform/ui/Forms.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

const char* kRefFolder = "tests/ui/kit/reference";

// The form is made the owner whatever the parent is, and the tests delete nothing but the form.
template <class T>
T* Make(ui::TForm* form, ui::TWinControl* parent, const char* name, TRect r, const char* caption = "") {
  T* c = new T(form);
  c->Name = name;
  c->SetBoundsRect(r);
  c->SetText(caption);
  c->Font.Color = gfx::clWhite;
  c->SetParent(parent);
  return c;
}

// Takes over the strip: it is deleted here once Assign has run, so callers pass a fresh one
// straight from the New functions. The frames count is the number of equal parts side by side, 1
// for a plain picture.
void UseStrip(tIndicator32* c, gfx::TBitmap32* strip, int frames) {
  c->Glyphs()->Assign(*strip);
  delete strip;
  c->SetNumGlyphs(uint16_t(frames));
}

ui::TForm* NewForm(int w, int h) {
  auto* f = new ui::TForm(nullptr);
  f->SetBounds(0, 0, w, h);
  f->SetColor(0x404040);
  return f;
}

}  // namespace

TEST(KitRender, BevelsAndLabels) {
  ui::TForm* form = NewForm(420, 150);
  // A picture bevel hands its picture to the glyph controls lying on it.
  auto* bevel = Make<tKXBevel32>(form, form, "RenderPictureBevel", gfx::Bounds(0, 0, 420, 70));
  UseStrip(bevel, kittest::NewPicture(420, 70), 1);
  // Both knobs use discs on a transparent ground with a border of 0, so the bevel's picture has to
  // show round them. The first knob shows frame 0 and the second, with value 1, shows frame 1.
  auto* knobA = Make<tKXButton32>(form, form, "RenderKnobA", gfx::Bounds(10, 15, 40, 40));
  UseStrip(knobA, kittest::NewDiscStrip(40, 2), 2);
  knobA->SetBorderSize(0);
  auto* knobB = Make<tKXButton32>(form, form, "RenderKnobB", gfx::Bounds(60, 15, 40, 40));
  UseStrip(knobB, kittest::NewDiscStrip(40, 2), 2);
  knobB->SetBorderSize(0);
  knobB->SetValue(1);
  auto* onPicture = Make<tKXLabel32>(form, form, "RenderOnPicture", gfx::Bounds(120, 25, 120, 20), "On the picture");
  onPicture->SetBorderSize(0);
  auto* sunken = Make<tKXBevel32>(form, form, "RenderSunken", gfx::Bounds(260, 10, 60, 50));
  sunken->SetBorderSize(2);
  auto* raised = Make<tKXBevel32>(form, form, "RenderRaised", gfx::Bounds(330, 10, 60, 50));
  raised->SetBorderSize(3);
  raised->SetBorderColour1(gfx::clWhite);
  raised->SetBorderColour2(gfx::clBlack);
  raised->InvertOuterBorder = true;
  raised->SetColor(0x606060);

  // Labels: alignment, border, disabled and active colours, line breaks.
  auto label = [&](const char* name, int x, int y, const char* text) {
    auto* l = Make<tKXLabel32>(form, form, name, gfx::Bounds(x, y, 96, 22), text);
    l->SetColor(0x202020);
    return l;
  };
  label("RenderLeft", 4, 80, "Left");
  label("RenderCentre", 104, 80, "Centre")->SetAlignment(ui::TAlignment::taCenter);
  auto* right = label("RenderRight", 204, 80, "Right");
  right->SetAlignment(ui::TAlignment::taRightJustify);
  right->SetBorderSize(2);
  auto* offset = label("RenderOffset", 304, 80, "Offset");
  offset->SetTextLeft(10);
  offset->SetTextTop(-3);
  label("RenderDisabled", 4, 110, "Disabled")->SetEnabled(false);
  auto* active = label("RenderActive", 104, 110, "Active");
  active->SetActiveColour(0x0000A0);
  active->SetValue(1);
  // Value 1 picks the second part, so the label reads "One".
  auto* list = label("RenderList", 204, 110, "Zero|One|Two");
  list->SetValue(1);
  auto* wide = Make<tKXLabel32>(form, form, "RenderTwoLines", gfx::Bounds(304, 104, 96, 40), "Upper|Lower");
  wide->SetColor(0x202020);
  // With ValueAltersText off the bar no longer separates values; as CRchar it breaks the text into
  // two lines.
  wide->CRchar = '|';
  wide->ValueAltersText = false;

  // Called once every control has its place and glyphs, and before Show puts the form on the
  // screen.
  ui::NotifyLoaded(form);
  form->Show();
  // The two pointers must be equal: the knob refers to the bevel's own bitmap, not to a copy of
  // it.
  EXPECT_EQ(knobA->Background(), bevel->Glyphs());
  EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), kRefFolder, "kit_bevels_labels"));
  delete form;
}

TEST(KitRender, Buttons) {
  ui::TForm* form = NewForm(420, 150);
  // The size of 64 by 36 and the border of 2 are only a start: several buttons below change them
  // before the form is shown.
  auto button = [&](const char* name, int x, int y, const char* text) {
    auto* b = Make<tKXButton32>(form, form, name, gfx::Bounds(x, y, 64, 36), text);
    b->SetColor(0x505050);
    b->SetBorderSize(2);
    return b;
  };
  button("RenderPlain", 4, 4, "Plain");
  // An underscore in a caption breaks the line.
  button("RenderBreak", 72, 4, "Two_Lines");
  auto* latch = button("RenderLatch", 140, 4, "Latch");
  latch->SetLatching(true);
  latch->SetActiveColour(0x00A000);
  latch->SetValue(1);
  auto* cycle = button("RenderCycle", 208, 4, "Off|On|Auto");
  // Values count from 0, so 2 shows "Auto".
  cycle->SetValue(2);
  auto* touched = button("RenderTouched", 276, 4, "Touched");
  auto* disabled = button("RenderDisabledButton", 344, 4, "Disabled");
  disabled->SetEnabled(false);
  auto* invert = button("RenderInvert", 4, 46, "Invert");
  invert->SetBorderSize(3);
  invert->InvertOuterBorder = true;
  // Two underscores make three lines, hence the extra height and the smaller font.
  auto* three = button("RenderThree", 72, 46, "Top_Middle_Bottom");
  three->SetHeight(44);
  three->Font.Size = 7;

  // Glyph strips: the value picks the frame, the last frame is the
  // disabled look, a strip of two rows shows its lower row while touched.
  for (int i = 0; i < 4; ++i) {
    // Values 0 to 2 show the first three frames; the fourth button is disabled instead and so
    // shows frame 3.
    std::string name = "RenderStrip" + std::to_string(i);
    auto* g = button(name.c_str(), 4 + i * 50, 100, "");
    g->SetBounds(4 + i * 50, 100, 40, 30);
    g->SetBorderSize(1);
    UseStrip(g, kittest::NewStrip(40, 30, 4), 4);
    if (i < 3) g->SetValue(i);
    else g->SetEnabled(false);
  }
  auto* rows = button("RenderTwoRows", 210, 100, "");
  rows->SetBounds(210, 100, 40, 30);
  rows->SetBorderSize(1);
  // Two frames by two rows: this button's value is never set here, so only the touch made later
  // changes which row it shows.
  UseStrip(rows, kittest::NewStrip(40, 30, 2, 2), 2);
  auto* captioned = button("RenderGlyphCaption", 260, 100, "Glyph");
  captioned->SetBounds(260, 100, 60, 30);
  captioned->SetAlignment(ui::TAlignment::taCenter);
  captioned->SetGlyphLeft(0);
  UseStrip(captioned, kittest::NewStrip(60, 30, 2), 2);

  ui::NotifyLoaded(form);
  form->Show();
  // Both buttons stay touched through the painting and the comparison; releasing them earlier
  // would lose the pressed look from the picture.
  touched->Touch(1, 1);
  rows->Touch(1, 1);
  form->PaintAll();
  EXPECT_TRUE(testsupport::MatchesReference(form->Surface(), kRefFolder, "kit_buttons"));
  touched->Release();
  rows->Release();
  delete form;
}
