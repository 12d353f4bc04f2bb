// A screen form in a real window of the window system: a mouse press made
// through the window system (XTest) reaches a drawn button, and the
// window's pixels, read back from the window system, show the change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/WindowDisplay.h"
#include "KitGlyphs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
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

  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, testsupport::kWindowViewableMs)) << "window never became viewable";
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
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, testsupport::kWindowViewableMs)) << "window never became viewable";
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

// The program moves the pointer itself, in the display's own coordinates:
// the window system reports it there.
TEST(ScreenWindow, WarpingThePointerMovesTheWindowSystemsPointer) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  ui::TForm* form = ColouredWindowForm(0x303030);
  form->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, testsupport::kWindowViewableMs)) << "window never became viewable";
  int w = 0, h = 0;
  ui::ScreenSize(w, h);
  struct Point {
    int x, y;
  };
  for (const Point p : {Point{120, 80}, Point{0, 0}, Point{w - 1, h - 1}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    ui::WarpPointerGlobal(p.x, p.y);
    int x = -1, y = -1;
    EXPECT_TRUE(sys::RunUntil([&] { return ui::WindowSystemPointer(form, x, y) && x == p.x && y == p.y; }, 5000))
        << "pointer at " << x << "," << y;
  }
  delete form;
  ui::CloseDisplay();
}

// Work that must keep its beat (the console's tick) leaves its repaints to
// the display pump: the form is painted once, at the pump's next pass,
// instead of at every repaint; outside such work a repaint paints at once.
TEST(ScreenWindow, RepaintsDeferredByTheTickArePaintedByThePump) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  ui::TForm* form = ColouredWindowForm(0x303030);
  auto* lamp = new tKXButton32(form);
  lamp->Name = "DeferredTestLamp";
  lamp->SetBounds(20, 20, 60, 30);
  lamp->SetColor(0x606060);
  lamp->SetActiveColour(0x00C000);
  lamp->SetNumGlyphs(2);
  lamp->SetParent(form);
  form->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, testsupport::kWindowViewableMs)) << "window never became viewable";
  {
    const ui::TPaintsDeferred deferred;
    for (int i = 1; i <= 201; ++i) lamp->SetValue(i % 2);
    EXPECT_EQ(form->Surface().Pixel(50, 25), 0xFF606060u) << "painted before the pump";
  }
  gfx::TBitmap32 shown;
  EXPECT_TRUE(sys::RunUntil([&] { return ui::ReadWindowPixels(form, shown) && shown.Pixel(50, 25) == 0xFF00C000u; }, 5000))
      << "the pump never painted the deferred state";
  lamp->SetValue(0);
  EXPECT_EQ(form->Surface().Pixel(50, 25), 0xFF606060u) << "outside the tick a repaint paints at once";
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
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(lower); }, testsupport::kWindowViewableMs));
  upper->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(upper); }, testsupport::kWindowViewableMs));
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
    ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(f); }, testsupport::kWindowViewableMs));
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

// The meter bridges and the overview on a desktop: they share the room the
// four screens leave (right of them on a wide display, below them on a tall
// one), each within the display and over no screen nor each other; a form
// added before the screens are laid out takes its place when they are;
// with no room worth showing it keeps its own place.
TEST(ScreenWindow, SecondaryScreensShareTheRoomTheScreensLeave) {
  const struct {
    const char* name;
    gfx::TRect display;
    bool placed;
  } cases[] = {
      {"wide", gfx::Bounds(0, 0, 1920, 1080), true},
      {"tall", gfx::Bounds(0, 0, 1024, 1900), true},
      {"offset", gfx::Bounds(100, 50, 1920, 1080), true},
      {"no room", gfx::Bounds(0, 0, 2048, 1536), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ui::TForm*> screens, side;
    for (int i = 0; i < 4; ++i) {
      screens.push_back(ColouredWindowForm(0x303030));
      screens.back()->SetBounds(0, 0, 1024, 768);
    }
    for (int i = 0; i < 3; ++i) {
      side.push_back(ColouredWindowForm(0x000000));
      side.back()->SetBounds(i == 2 ? 0 : -1024, -768, 1024, 768);
    }
    // The first bridge is made before the screens are laid out, the others
    // after.
    ui::AddSideScreenWindow(side[0]);
    ui::LayOutScreenWindows({screens.begin(), screens.end()}, c.display);
    ui::AddSideScreenWindow(side[1]);
    ui::AddSideScreenWindow(side[2]);
    ui::AddSideScreenWindow(side[2]);  // once only
    std::vector<gfx::TRect> taken;
    for (ui::TForm* f : screens) {
      gfx::TRect place;
      double scale = 0;
      ASSERT_TRUE(ui::ScreenWindowPlace(f, place, scale));
      taken.push_back(place);
    }
    double firstScale = 0;
    for (ui::TForm* f : side) {
      gfx::TRect place;
      double scale = 0;
      const bool placed = ui::ScreenWindowPlace(f, place, scale);
      EXPECT_EQ(placed, c.placed);
      if (!placed) continue;
      if (firstScale == 0) firstScale = scale;
      EXPECT_DOUBLE_EQ(scale, firstScale) << "every secondary screen scaled alike";
      EXPECT_GE(scale, 0.2);
      EXPECT_EQ(place.Width(), int(1024 * scale));
      EXPECT_EQ(place.Intersect(c.display), place) << "off the display";
      for (const gfx::TRect& other : taken) EXPECT_FALSE(place.Intersects(other)) << "over another window";
      taken.push_back(place);
    }
    // A secondary screen freed leaves its place to the next.
    gfx::TRect secondPlace, place;
    double scale = 0;
    ui::ScreenWindowPlace(side[1], secondPlace, scale);
    delete side[1];
    ui::LayOutScreenWindows({screens.begin(), screens.end()}, c.display);
    EXPECT_EQ(ui::ScreenWindowPlace(side[2], place, scale), c.placed);
    if (c.placed) {
      EXPECT_EQ(place, secondPlace);
    }
    for (ui::TForm* f : screens) delete f;
    delete side[0];
    delete side[2];
    ui::LayOutScreenWindows({});
  }
  // Monitors given by name keep their forms where they put them.
  ui::SetVirtualMonitors({{"Bridge 1", gfx::Bounds(0, 0, 1024, 768)}});
  ui::TForm* screen = ColouredWindowForm(0x303030);
  ui::TForm* bridge = ColouredWindowForm(0x000000);
  ui::LayOutScreenWindows({screen}, gfx::Bounds(0, 0, 1920, 1080));
  ui::AddSideScreenWindow(bridge);
  gfx::TRect place;
  double scale = 0;
  EXPECT_FALSE(ui::ScreenWindowPlace(bridge, place, scale));
  delete bridge;
  delete screen;
  ui::LayOutScreenWindows({});
  ui::SetVirtualMonitors({});
}

// Keys typed on the display's keyboard reach the field the pointer opened
// for editing: characters go in, Backspace takes the last one back, Enter
// ends the edit and the label takes the text.
TEST(ScreenWindow, KeysTypedThroughTheWindowSystemEditAFieldOpenedWithThePointer) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  ui::TForm* form = ColouredWindowForm(0x303030);
  auto* field = new tKXLabel32(form);
  field->Name = "WindowTestField";
  field->SetBounds(40, 40, 200, 22);
  field->SetColor(gfx::clWhite);
  field->SetEditable(true);
  field->SetParent(form);
  int changes = 0;
  field->OnChange = [&](ui::TObject*) { ++changes; };
  form->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, testsupport::kWindowViewableMs));

  ASSERT_TRUE(ui::WindowSystemMouse(form, 100, 50, true));
  ASSERT_TRUE(ui::WindowSystemMouse(form, 100, 50, false));
  ASSERT_TRUE(sys::RunUntil([&] { return field->Editor != nullptr; }, 5000)) << "the press opened no editor";
  ASSERT_TRUE(ui::WindowSystemType("Show_2x"));
  ASSERT_TRUE(ui::WindowSystemKey("BackSpace"));
  ASSERT_TRUE(sys::RunUntil([&] { return field->Editor && field->Editor->Text() == "Show_2"; }, 5000))
      << "the editor holds \"" << (field->Editor ? field->Editor->Text() : std::string("(closed)")) << "\"";
  ASSERT_TRUE(ui::WindowSystemKey("Return"));
  EXPECT_TRUE(sys::RunUntil([&] { return field->Editor == nullptr; }, 5000)) << "Enter did not end the edit";
  EXPECT_EQ(field->Caption(), "Show_2");
  EXPECT_EQ(changes, 1);
  delete form;
  ui::CloseDisplay();
}

// The keyboard's own keys reach the controls under the codes the class
// library gives them: the down arrow in a grid's cell editor moves to the
// next row, and a letter typed there still goes into the cell.
TEST(ScreenWindow, TheKeyboardsArrowsReachAGridsCellEditorAsTheClassLibraryNamesThem) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  ui::TForm* form = ColouredWindowForm(0x303030);
  auto* grid = new ui::TStringGrid(form);
  grid->Name = "WindowTestGrid";
  grid->SetBounds(10, 10, 300, 200);
  grid->Options = grid->Options | ui::goEditing;
  grid->SetParent(form);
  std::vector<int> keys;
  grid->OnKeyDown = [&](ui::TObject*, int& key, ui::TShiftState) { keys.push_back(key); };
  form->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, testsupport::kWindowViewableMs));
  grid->SetRow(1);
  grid->SetEditorMode(true);
  ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Focused());

  ASSERT_TRUE(ui::WindowSystemKey("Down"));
  EXPECT_TRUE(sys::RunUntil([&] { return grid->Row() == 2; }, 5000)) << "the down arrow left the grid on row " << grid->Row();
  ASSERT_TRUE(ui::WindowSystemKey("Up"));
  EXPECT_TRUE(sys::RunUntil([&] { return grid->Row() == 1; }, 5000)) << "the up arrow left the grid on row " << grid->Row();
  EXPECT_EQ(keys, (std::vector<int>{ui::VK_DOWN, ui::VK_UP}));
  ASSERT_TRUE(ui::WindowSystemType("q"));
  EXPECT_TRUE(sys::RunUntil([&] { return grid->InplaceEditor()->Text().find('q') != std::string::npos; }, 5000));
  delete form;
  ui::CloseDisplay();
}

// A key that acts on release, on a panel as the menus hold them: a hand's
// press that slides a little on the key before letting go still acts.
TEST(ScreenWindow, AKeyActingOnReleaseActsWhenThePointerMovedALittleOnIt) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  ui::TForm* form = ColouredWindowForm(0x303030);
  auto* panel = new ui::TPanel(form);
  panel->Name = "WindowTestMenuPanel";
  panel->SetBounds(50, 30, 87, 200);
  panel->SetParent(form);
  auto* key = new tKXButton32(form);
  key->Name = "WindowTestMenuKey";
  key->SetBounds(1, 67, 84, 32);
  key->SetNumGlyphs(2);
  key->DownNotify = false;
  key->SetParent(panel);
  int changes = 0;
  key->OnChange = [&](ui::TObject*) { ++changes; };
  form->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, testsupport::kWindowViewableMs));

  ASSERT_TRUE(ui::WindowSystemMouse(form, 93, 113, true));
  ASSERT_TRUE(sys::RunUntil([&] { return key->TouchCount == 1; }, 5000)) << "the press never reached the key";
  ASSERT_TRUE(ui::WindowSystemMouseMove(form, 96, 115));
  ASSERT_TRUE(ui::WindowSystemMouse(form, 97, 116, false));
  ASSERT_TRUE(sys::RunUntil([&] { return key->TouchCount == 0; }, 5000)) << "the release never reached the key";
  EXPECT_EQ(changes, 1);
  delete form;
  ui::CloseDisplay();
}

// A screen shown scaled on a small desktop: a panel form lying inside it
// has no window of its own (one would lie unpainted over the other screens
// and take their presses) and is pressed through the screen's window; a
// box floating over the screen stands where the screen shows its place, at
// the screen's scale.
TEST(ScreenWindow, FormsInsideAScreenHaveNoWindowAndBoxesOverItStandOnItsPlace) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  ui::TForm* screen = ColouredWindowForm(0x303030);
  screen->SetBounds(0, 0, 1024, 768);
  ui::LayOutScreenWindows({screen}, gfx::Bounds(100, 40, 512, 384));
  screen->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(screen); }, testsupport::kWindowViewableMs));

  auto* panel = new ui::TForm(screen);
  panel->SetBounds(200, 100, 400, 300);
  panel->SetParent(screen);
  auto* key = new tKXButton32(panel);
  key->Name = "WindowTestPanelKey";
  key->SetBounds(100, 100, 80, 40);
  key->SetParent(panel);
  int presses = 0;
  key->OnChange = [&](ui::TObject*) { ++presses; };
  panel->Show();
  EXPECT_EQ(ui::NativeWindowId(panel), 0u) << "a form inside a screen got a window of its own";
  ASSERT_TRUE(ui::WindowSystemMouse(screen, (200 + 140) / 2, (100 + 120) / 2, true));
  ASSERT_TRUE(ui::WindowSystemMouse(screen, (200 + 140) / 2, (100 + 120) / 2, false));
  EXPECT_TRUE(sys::RunUntil([&] { return presses == 1; }, 5000)) << "the press on the panel's key through the screen";

  auto* box = new ui::TForm(screen);
  box->SetBounds(300, 200, 400, 100);
  box->SetColor(0x00C000);
  ui::NotifyLoaded(box);
  box->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(box); }, testsupport::kWindowViewableMs));
  bool found = false;
  for (const ui::TShownWindow& w : ui::WindowSystemShownWindows())
    if (w.Place == gfx::Bounds(100 + 150, 40 + 100, 200, 50)) found = true;
  EXPECT_TRUE(found) << "the box is not at half its place and size on the half-size screen";
  delete box;
  delete screen;
  ui::LayOutScreenWindows({});
  ui::CloseDisplay();
}

// The touch keypad that opens over a screen for a field takes the window
// system's focus when it is raised, yet the keys typed on the keyboard are
// for the field being edited on the screen.
TEST(ScreenWindow, KeysTypedWhileABoxFloatsOverTheScreenReachTheFieldBeingEdited) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  ui::TForm* screen = ColouredWindowForm(0x303030);
  auto* field = new tKXLabel32(screen);
  field->Name = "WindowTestKeypadField";
  field->SetBounds(40, 40, 200, 22);
  field->SetColor(gfx::clWhite);
  field->SetEditable(true);
  field->SetParent(screen);
  screen->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(screen); }, testsupport::kWindowViewableMs));
  ASSERT_TRUE(ui::WindowSystemMouse(screen, 100, 50, true));
  ASSERT_TRUE(ui::WindowSystemMouse(screen, 100, 50, false));
  ASSERT_TRUE(sys::RunUntil([&] { return field->Editor != nullptr; }, 5000)) << "the press opened no editor";

  auto* pad = new ui::TForm(screen);
  pad->SetBounds(20, 100, 300, 150);
  pad->SetColor(0x808080);
  ui::NotifyLoaded(pad);
  pad->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(pad); }, testsupport::kWindowViewableMs));
  field->Editor->SetText("");
  ASSERT_TRUE(ui::WindowSystemType("gig"));
  EXPECT_TRUE(sys::RunUntil([&] { return field->Editor && field->Editor->Text() == "gig"; }, 5000))
      << "the editor holds \"" << (field->Editor ? field->Editor->Text() : std::string("(closed)")) << "\"";
  delete pad;
  delete screen;
  ui::CloseDisplay();
}

namespace {
// The program's main form as far as its commands go.
class TCommandWindowForm : public ui::TForm {
public:
  using ui::TForm::TForm;
  void WndProc(sys::TMessage& msg) override {
    if (msg.Msg == ui::WM_COMMAND) {
      commands.push_back(int(msg.WParam & 0xFFFF));
      return;
    }
    ui::TForm::WndProc(msg);
  }
  std::vector<int> commands;
};
}  // namespace

// The keyboard's function and system keys, pressed through the window
// system, reach the program's accelerators under the codes the class
// library gives them.
TEST(ScreenWindow, TheKeyboardsFunctionKeysReachTheAccelerators) {
  if (WindowsUnavailable()) GTEST_SKIP() << "no display can be opened (TARSINE_HEADLESS set or DISPLAY unset)";
  auto* form = new TCommandWindowForm(nullptr);
  form->SetBounds(0, 0, 400, 300);
  form->SetColor(0x303030);
  ui::NotifyLoaded(form);
  const struct {
    const char* KeyName;
    int Key;
  } keys[] = {{"F1", ui::VK_F1},        {"F10", ui::VK_F1 + 9},     {"F12", ui::VK_F12},       {"Pause", ui::VK_PAUSE},
              {"Prior", ui::VK_PRIOR},  {"Next", ui::VK_NEXT},      {"Scroll_Lock", ui::VK_SCROLL}, {"grave", ui::VK_OEM_8}};
  std::vector<ui::TAccelerator> table;
  for (const auto& k : keys) table.push_back({k.Key, 0, uint16_t(k.Key)});
  ui::SetAccelerators(form, table);
  form->Show();
  ASSERT_TRUE(sys::RunUntil([&] { return ui::WindowViewable(form); }, testsupport::kWindowViewableMs));
  // The keyboard goes where the pointer is, as without a window manager.
  ASSERT_TRUE(ui::WindowSystemMouseMove(form, 200, 150));
  std::vector<int> expected;
  for (const auto& k : keys) {
    ASSERT_TRUE(ui::WindowSystemKey(k.KeyName)) << k.KeyName;
    expected.push_back(k.Key);
    EXPECT_TRUE(sys::RunUntil([&] { return form->commands.size() >= expected.size(); }, 5000)) << k.KeyName;
  }
  EXPECT_EQ(form->commands, expected);
  delete form;
  ui::CloseDisplay();
}
