// A strip-like screen of faders, a rotary and meters in a real window of
// the window system: drags made through the window system's own pointer
// (XTest) move the controls, and the window's pixels, read back from the
// window system, show the knobs where the form painted them.
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "support/WindowDisplay.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Rotary32.h"

namespace {

using testsupport::NoDisplay;

// Drags with the button held, one step at a time, each step awaited until
// the control has seen it.
bool Drag(ui::TForm* form, int x0, int y0, int dx, int dy, int steps, const std::function<int()>& value) {
  if (!ui::WindowSystemMouse(form, x0, y0, true)) return false;
  int x = x0, y = y0;
  for (int i = 1; i <= steps; ++i) {
    const int before = value();
    x = x0 + dx * i / steps;
    y = y0 + dy * i / steps;
    ui::WindowSystemMouseMove(form, x, y);
    if (!sys::RunUntil([&] { return value() != before; }, 5000)) return false;
  }
  return ui::WindowSystemMouse(form, x, y, false);
}

}  // namespace

TEST(StripWindow, SyntheticMouseDragsFaderAndRotaryOnAStripScreen) {
  std::string why;
  if (NoDisplay(why)) GTEST_SKIP() << why;

  auto* form = new ui::TForm(nullptr);
  form->SetBounds(0, 0, 1024, 768);
  form->SetColor(0x303030);
  auto* fader = new tVSlider32(form);
  fader->Name = "StripFader";
  fader->SetBounds(100, 100, 31, 400);
  fader->SetColor(0xA0A0A0);
  fader->SetParent(form);
  auto* pan = new tHSlider32(form);
  pan->Name = "StripPan";
  pan->SetBounds(160, 100, 300, 31);
  pan->SetColor(0xA0A0A0);
  pan->SetParent(form);
  auto* gain = new tRotary32(form);
  gain->Name = "StripGain";
  gain->SetBounds(160, 160, 41, 41);
  gain->SetParent(form);
  auto* meter = new tVMeter32(form);
  meter->Name = "StripMeter";
  meter->SetBounds(60, 100, 10, 400);
  meter->SetParent(form);
  int changes = 0;
  for (tVSlider32* c : {static_cast<tVSlider32*>(fader), static_cast<tVSlider32*>(pan), static_cast<tVSlider32*>(gain)})
    c->OnChange = [&](ui::TObject*) { ++changes; };
  ui::NotifyLoaded(form);
  form->Show();

  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, testsupport::kWindowViewableMs)) << "window never became viewable";
  gfx::TBitmap32 shown;
  ASSERT_TRUE(sys::RunUntil([&] { return ui::ReadWindowPixels(form, shown) && shown.Pixel(5, 5) == 0xFF303030u; }, 5000))
      << "the window never showed the form";

  // The fader's knob sits at the bottom: drag it up 120 pixels.
  const int knobX = 100 + fader->rKnob.Left + fader->rKnob.Width() / 2 + 3;
  const int knobY = 100 + fader->rKnob.Top + 4;
  ASSERT_TRUE(Drag(form, knobX, knobY, 0, -120, 12, [&] { return fader->Value(); })) << "the drag never reached the fader";
  ASSERT_TRUE(sys::RunUntil([&] { return fader->TouchCount == 0; }, 5000));
  EXPECT_EQ(fader->Value(), 120) << "one raw step per pixel";

  // The rotary: right and up raise it.
  ASSERT_TRUE(Drag(form, 180, 180, 30, -20, 10, [&] { return gain->Value(); }));
  ASSERT_TRUE(sys::RunUntil([&] { return gain->TouchCount == 0; }, 5000));
  EXPECT_EQ(gain->Value(), 50);
  // The pan slider follows only the horizontal movement.
  pan->SetValue(100);
  const int panX = 160 + pan->rKnob.Left + pan->rKnob.Width() / 2;
  ASSERT_TRUE(Drag(form, panX, 115, 60, 40, 6, [&] { return pan->Value(); }));
  ASSERT_TRUE(sys::RunUntil([&] { return pan->TouchCount == 0; }, 5000));
  EXPECT_EQ(pan->Value(), 160);
  EXPECT_GE(changes, 12 + 10 + 6);

  // Meter levels drawn in place reach the window too.
  meter->SetValue(250);
  // The window shows what the form painted, knobs and bar included.
  ASSERT_TRUE(sys::RunUntil(
      [&] {
        form->Update();
        if (!ui::ReadWindowPixels(form, shown)) return false;
        const gfx::TBitmap32& s = form->Surface();
        for (TPoint p : {TPoint{knobX - 3, 100 + fader->rKnob.Top + 2}, TPoint{65, 130}, TPoint{65, 490},
                         TPoint{160 + pan->rKnob.Left + 2, 100 + pan->rKnob.Top + 2}})
          if (shown.Pixel(p.X, p.Y) != s.Pixel(p.X, p.Y)) return false;
        return true;
      },
      5000))
      << "the window never showed the moved knobs";
  EXPECT_EQ(shown.Pixel(100 + fader->rKnob.Left + 2, 100 + fader->rKnob.Top + 2), 0xFFA0A0A0u) << "the knob moved up";
  EXPECT_EQ(shown.Pixel(65, 130), gfx::Color32(gfx::clRed)) << "the meter's red segment, lit";
  delete form;
  ui::CloseDisplay();
}
