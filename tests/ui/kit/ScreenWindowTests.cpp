// A screen form in a real window of the window system: a mouse press made
// through the window system (XTest) reaches a drawn button, and the
// window's pixels, read back from the window system, show the change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "KitGlyphs.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"

TEST(ScreenWindow, MousePressThroughTheWindowSystemTogglesAButton) {
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::string(headless) != "0") GTEST_SKIP() << "TARSINE_HEADLESS is set";
  if (!display || !*display || !ui::OpenDisplay(false)) GTEST_SKIP() << "no display can be opened (DISPLAY unset or refused)";

  auto* form = new ui::TForm(nullptr);
  form->SetBounds(0, 0, 1024, 768);
  form->SetColor(0x303030);
  auto* button = new tKXButton32(form);
  button->Name = "WindowTestButton";
  button->SetBounds(200, 150, 120, 60);
  button->SetColor(0x606060);
  button->SetActiveColour(0x00C000);
  button->SetLatching(true);
  button->SetNumGlyphs(2);
  button->SetText("Press");
  button->SetParent(form);
  int changes = 0;
  button->OnChange = [&](ui::TObject*) { ++changes; };
  ui::NotifyLoaded(form);
  form->Show();

  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, 5000)) << "window never became viewable";
  gfx::TBitmap32 before;
  ASSERT_TRUE(sys::RunUntil([&] { return ui::ReadWindowPixels(form, before) && before.Pixel(260, 160) == 0xFF606060u; }, 5000))
      << "the window never showed the form";
  EXPECT_EQ(before.Width(), 1024);
  EXPECT_EQ(before.Pixel(5, 5), 0xFF303030u);

  ASSERT_TRUE(ui::WindowSystemMouse(form, 260, 180, true)) << "no XTest extension";
  ASSERT_TRUE(sys::RunUntil([&] { return button->TouchCount == 1; }, 5000)) << "the press never reached the button";
  ASSERT_TRUE(ui::WindowSystemMouse(form, 260, 180, false));
  ASSERT_TRUE(sys::RunUntil([&] { return button->TouchCount == 0; }, 5000));
  EXPECT_EQ(button->Value(), 1);
  EXPECT_EQ(changes, 1);

  gfx::TBitmap32 after;
  ASSERT_TRUE(sys::RunUntil([&] { return ui::ReadWindowPixels(form, after) && after.Pixel(260, 160) == 0xFF00C000u; }, 5000))
      << "the window never showed the latched button, pixel " << std::hex << after.PixelS(260, 160);
  EXPECT_EQ(after.Pixel(200, 150), 0xFF000000u) << "latched: drawn pressed";
  delete form;
  ui::CloseDisplay();
}

namespace {
bool WindowsUnavailable() {
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::string(headless) != "0") return true;
  return !display || !*display || !ui::OpenDisplay(false);
}

ui::TForm* ColouredWindowForm(gfx::TColor colour) {
  auto* form = new ui::TForm(nullptr);
  form->SetBounds(0, 0, 400, 300);
  form->SetColor(colour);
  ui::NotifyLoaded(form);
  return form;
}
}  // namespace

// A meter lamp that changes hundreds of times a second repaints its form
// each time; the window system takes the form's pixels once per pump, never
// once per repaint, so the message loop is not held up by the display.
TEST(ScreenWindow, ManyRepaintsBetweenTwoPumpsReachTheWindowAsOne) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  ui::TForm* form = ColouredWindowForm(0x303030);
  auto* lamp = new tKXButton32(form);
  lamp->Name = "WindowTestLamp";
  lamp->SetBounds(20, 20, 60, 30);
  lamp->SetColor(0x606060);
  lamp->SetActiveColour(0x00C000);
  lamp->SetNumGlyphs(2);
  lamp->SetParent(form);
  form->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, 5000)) << "window never became viewable";
  gfx::TBitmap32 shown;
  ASSERT_TRUE(sys::RunUntil([&] { return ui::ReadWindowPixels(form, shown) && shown.Pixel(50, 25) == 0xFF606060u; }, 5000));

  const uint64_t before = ui::WindowFlushes(form);
  for (int i = 1; i <= 201; ++i) lamp->SetValue(i % 2);
  EXPECT_LE(ui::WindowFlushes(form) - before, 1u) << "each repaint went to the window system";
  EXPECT_TRUE(sys::RunUntil([&] { return ui::ReadWindowPixels(form, shown) && shown.Pixel(50, 25) == 0xFF00C000u; }, 5000))
      << "the last state never reached the window";
  delete form;
  ui::CloseDisplay();
}

// A screen covered by another and raised again by the window system shows
// its picture at once, without any change of its own.
TEST(ScreenWindow, AWindowRaisedByTheWindowSystemRepaints) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  ui::TForm* lower = ColouredWindowForm(0x303030);
  ui::TForm* upper = ColouredWindowForm(0x00C000);
  lower->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(lower); }, 5000));
  upper->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(upper); }, 5000));
  gfx::TBitmap32 shown;
  ASSERT_TRUE(sys::RunUntil([&] { return ui::ReadWindowPixels(upper, shown) && shown.Pixel(200, 150) == 0xFF00C000u; }, 5000));

  ASSERT_TRUE(ui::WindowSystemRaise(lower));
  EXPECT_TRUE(sys::RunUntil([&] { return ui::ReadWindowPixels(lower, shown) && shown.Pixel(200, 150) == 0xFF303030u; }, 5000))
      << "the raised window shows " << std::hex << shown.PixelS(200, 150);
  delete upper;
  delete lower;
  ui::CloseDisplay();
}

// The console's four screens on a desktop smaller than they are: side by
// side within the display, none over another or off it, each scaled alike,
// and each window showing its whole form scaled.
TEST(ScreenWindow, ScreensLieSideBySideWithinTheDisplayScaledToFit) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  std::vector<ui::TForm*> forms;
  const gfx::TColor colours[] = {0x303030, 0x0000C0, 0x00C000, 0xC00000};
  const uint32_t shownColours[] = {0xFF303030u, 0xFFC00000u, 0xFF00C000u, 0xFF0000C0u};
  for (int i = 0; i < 4; ++i) {
    ui::TForm* f = ColouredWindowForm(colours[i]);
    f->SetBounds(0, 0, i == 1 ? 1024 : 1086, i == 1 ? 768 : 1105);
    // A marker at the form's right edge shows that the whole width arrived.
    auto* edge = new ui::TPanel(f);
    edge->Name = "EdgeMarker";
    edge->SetBounds(f->Width() - 100, 0, 100, 100);
    edge->SetColor(0xFFFFFF);
    edge->SetParent(f);
    forms.push_back(f);
  }
  const gfx::TRect display = gfx::Bounds(0, 0, 1280, 1024);
  ui::LayOutScreenWindows({forms.begin(), forms.end()}, display);
  std::vector<gfx::TRect> places;
  double firstScale = 0;
  for (ui::TForm* f : forms) {
    gfx::TRect place;
    double scale = 0;
    ASSERT_TRUE(ui::ScreenWindowPlace(f, place, scale));
    EXPECT_LT(scale, 1.0);
    if (firstScale == 0) firstScale = scale;
    EXPECT_DOUBLE_EQ(scale, firstScale) << "every screen scaled alike";
    EXPECT_EQ(place.Intersect(display), place) << "off the display";
    for (const gfx::TRect& other : places) EXPECT_FALSE(place.Intersects(other)) << "over another screen";
    places.push_back(place);
  }
  for (size_t i = 0; i < forms.size(); ++i) {
    ui::TForm* f = forms[i];
    f->Show();
    ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(f); }, 5000));
    gfx::TBitmap32 shown;
    const int w = places[i].Width(), h = places[i].Height();
    EXPECT_TRUE(sys::RunUntil(
        [&] {
          return ui::ReadWindowPixels(f, shown) && shown.Width() == w && shown.Height() == h &&
                 shown.Pixel(w - 20, 20) == 0xFFFFFFFFu && shown.Pixel(w / 2, h / 2) == shownColours[i];
        },
        5000))
        << "screen " << i << ": " << shown.Width() << "x" << shown.Height() << " instead of " << w << "x" << h << ", edge "
        << std::hex << shown.PixelS(w - 20, 20) << ", middle " << shown.PixelS(w / 2, h / 2);
  }
  for (ui::TForm* f : forms) delete f;
  ui::CloseDisplay();
}
