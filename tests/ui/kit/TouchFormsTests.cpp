// The touch-form base and the information and warning boxes, on a headless
// main screen.
#include <gtest/gtest.h>

#include <memory>

#include "core/model/ConsoleTypes.h"
#include "platform/ini/IniFile.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {
// Every test starts from the same global state: one 1024 x 768 screen in ScreenForms[0], an ini
// file in a temporary folder and no hooks. The tests change these globals freely, so one added
// here must also be reset here, or its value carries over into the next test.
class TouchFormWorld : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    ConsoleIniFile = dir.file("Tarsine5.ini");
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    screen->Show();
    ScreenForms = {};
    ScreenForms[0] = screen.get();
    OperatorLockHooks = {};
    MessageDisplayTime = 2;
    UseSavedFormPositions = true;
    ApplicationActiveProc = nullptr;
    RefreshMenuRequired = false;
  }
  void TearDown() override {
    sys::ProcessMessages();  // forms closed by a test are freed here
    // The screen goes only after the queue is drained, so a pending free still finds its form.
    // ScreenForms holds a plain pointer to the screen and is cleared straight after.
    screen.reset();
    ScreenForms = {};
    OperatorLockHooks = {};
    // Cleared after the screen: deleting a touch form writes its placement to this file, and some
    // tests leave their forms to the screen.
    ConsoleIniFile.clear();
    ApplicationActiveProc = nullptr;
  }
  // A panel as the screens make them: designed bounds, then FormCreate.
  TTouchForm* Panel(const std::string& name, int l, int t, int w, int h, bool resizable) {
    auto* f = new TTouchForm(screen.get(), name, l, t, w, h);
    // Set before the placement is worked out, because a form that cannot be sized takes only the
    // saved left and top.
    f->SetResizable(resizable);
    f->FormCreate();
    f->Show();
    return f;
  }
  // Sends the touch straight to the form's handle and waits for the answer: 1 when the form took
  // the touch, 0 when it was refused. The point is measured from the form's own top-left corner.
  static sys::LRESULT Touch(ui::TWinControl* f, int state, int x, int y) {
    return sys::SendMessage(f->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y));
  }
  // Declared before the screen, so the folder is removed after the screen is destroyed.
  testsupport::TempDir dir;
  std::unique_ptr<ui::TForm> screen;
};
}  // namespace

TEST_F(TouchFormWorld, PlacementIsReadAndWrittenInOneOrder) {
  {
    ini::TIniFile f(ConsoleIniFile);
    // The order is left, top, width, height and then the form's own IniParameter.
    f.WriteString("Windows", "PanelForm", "10,40,300,200,5");
  }
  // Every instance of a form class shares the key before its "_".
  TTouchForm* sized = Panel("PanelForm_2", 100, 100, 400, 300, true);
  EXPECT_EQ(sized->BoundsRect(), gfx::Bounds(10, 40, 300, 200));
  EXPECT_EQ(sized->IniParameter, 5);
  // The designed bounds are kept even though the saved ones were applied.
  EXPECT_EQ(sized->DefaultPosition, gfx::Bounds(100, 100, 400, 300));
  sized->SetBounds(50, 60, 320, 210);
  sized->IniParameter = 9;
  // Deleting the form is what saves it, so the ini file is read back only after this.
  delete sized;
  ini::TIniFile f(ConsoleIniFile);
  EXPECT_EQ(f.ReadString("Windows", "PanelForm", ""), "50,60,320,210,9");

  // A form that cannot be sized keeps its designed size.
  TTouchForm* fixed = Panel("PanelForm", 100, 100, 400, 300, false);
  // Left and top come from the 50,60 saved above; the saved 320 x 210 is ignored.
  EXPECT_EQ(fixed->BoundsRect(), gfx::Bounds(50, 60, 400, 300));
  delete fixed;

  // Saved placements switched off: the designed place.
  UseSavedFormPositions = false;
  TTouchForm* designed = Panel("PanelForm", 100, 100, 400, 300, true);
  EXPECT_EQ(designed->BoundsRect(), gfx::Bounds(100, 100, 400, 300));
  delete designed;
}

TEST_F(TouchFormWorld, AFormStaysInsideItsScreenBelowTheMenuBar) {
  TTouchForm* f = Panel("EdgeForm", 900, 700, 300, 200, false);
  EXPECT_EQ(f->ParentRect, gfx::Rect(0, 33, 1024, 768));
  // The right and bottom edges are pulled in: 1024 - 300 = 724 and 768 - 200 = 568.
  EXPECT_EQ(f->Left(), 724);
  EXPECT_EQ(f->Top(), 568);
  TTouchForm* top = Panel("TopForm", 10, 0, 300, 200, false);
  EXPECT_EQ(top->Top(), 33);
  // Larger than the area: the top-left corner wins.
  TTouchForm* big = Panel("BigForm", 300, 300, 1200, 900, false);
  // Fitting the right edge alone would give 1024 - 1200 = -176, so the left limit has to be
  // applied after the right one.
  EXPECT_EQ(big->Left(), 0);
  EXPECT_EQ(big->Top(), 33);
  // A sub-panel keeps 3 pixels inside its touch-form parent.
  auto* sub = new TTouchForm(f, "SubForm", 0, 0, 50, 50);
  sub->FormCreate();
  // The rectangle is in the parent's own coordinates: 300 x 200 less 3 on each side, with no menu
  // bar allowance.
  EXPECT_EQ(sub->ParentRect, gfx::Rect(3, 3, 297, 197));
  EXPECT_EQ(sub->Left(), 3);
  // The sub-panel was made with f as its owner and is left for f to free.
  delete big;
  delete top;
  delete f;
}

TEST_F(TouchFormWorld, DraggingTheTitleMovesTheFormWithinItsArea) {
  TTouchForm* f = Panel("DragForm", 100, 100, 300, 200, false);
  EXPECT_EQ(Touch(f, ui::tsTouch, 50, 10), 1) << "the title is under the finger";
  EXPECT_TRUE(f->TouchMoving);
  Touch(f, ui::tsMove, 80, 30);
  // The form moves by the finger's travel since the touch: 80 - 50 = 30 across and 30 - 10 = 20
  // down.
  EXPECT_EQ(f->Left(), 130);
  EXPECT_EQ(f->Top(), 120);
  Touch(f, ui::tsMove, 80 - 500, 30 - 500);
  EXPECT_EQ(f->Left(), 0);
  EXPECT_EQ(f->Top(), 33);
  Touch(f, ui::tsRelease, 0, 0);
  EXPECT_FALSE(f->TouchMoving);
  delete f;
}

TEST_F(TouchFormWorld, TheCornerHandlesSizeAResizableFormWithinItsLimits) {
  TTouchForm* f = Panel("SizeForm", 100, 100, 300, 200, true);
  // This point lies 10 pixels in from the bottom-right corner of the 300 x 200 form. The move that
  // follows adds 20 and 40 to the size.
  Touch(f, ui::tsTouch, 290, 190);
  ASSERT_TRUE(f->TouchSizing);
  Touch(f, ui::tsMove, 310, 230);
  EXPECT_EQ(f->Width(), 320);
  EXPECT_EQ(f->Height(), 240);
  Touch(f, ui::tsMove, -1000, -1000);
  EXPECT_EQ(f->Width(), f->MinWidth);
  EXPECT_EQ(f->Height(), f->MinHeight);
  Touch(f, ui::tsRelease, 0, 0);
  // The left handle keeps the right edge where it is.
  const int right = f->Left() + f->Width();
  Touch(f, ui::tsTouch, 5, f->Height() - 5);
  // The finger goes from 5 to -45, so the form grows by 50 while its left edge moves 50 the other
  // way.
  Touch(f, ui::tsMove, -45, f->Height() - 5);
  EXPECT_EQ(f->Width(), f->MinWidth + 50);
  EXPECT_EQ(f->Left() + f->Width(), right);
  Touch(f, ui::tsRelease, 0, 0);
  delete f;
}

// The mouse on the screen, as the display hands it over: pressed, moved
// with the button held, and released at screen points.
TEST_F(TouchFormWorld, TheMouseDragsByTheTitleAndSizesByTheHandlesAsAFingerDoes) {
  using A = ui::TCustomForm::TMouseAction;
  // Points are on the screen here, not on the form, so the form's position is part of each number
  // passed.
  auto mouse = [&](A action, int x, int y) {
    screen->MouseInput(action, ui::TMouseButton::mbLeft, action == A::Up ? 0 : ui::ssLeft, x, y);
  };
  TTouchForm* f = Panel("MouseForm", 100, 100, 300, 200, true);
  // A press on the title, a move in two steps, a release.
  mouse(A::Down, 150, 110);
  EXPECT_TRUE(f->TouchMoving);
  mouse(A::Move, 160, 120);
  mouse(A::Move, 180, 140);
  // The two steps give the distance from the press, 180 - 150 = 30 and 140 - 110 = 30. Adding up
  // each step's distance from the press would give 40.
  EXPECT_EQ(f->BoundsRect(), gfx::Bounds(130, 130, 300, 200));
  mouse(A::Up, 180, 140);
  EXPECT_FALSE(f->TouchMoving);
  mouse(A::Move, 300, 300);
  EXPECT_EQ(f->BoundsRect(), gfx::Bounds(130, 130, 300, 200)) << "a move without the button held drags nothing";
  // Kept inside its screen below the menu bar.
  mouse(A::Down, 180, 140);
  mouse(A::Move, 180 - 500, 140 - 500);
  EXPECT_EQ(f->Left(), 0);
  EXPECT_EQ(f->Top(), 33);
  mouse(A::Up, 180 - 500, 140 - 500);

  // The bottom-right handle sizes the form; the left one keeps its right
  // edge.
  f->SetBounds(100, 100, 300, 200);
  mouse(A::Down, 100 + 290, 100 + 190);
  ASSERT_TRUE(f->TouchSizing);
  mouse(A::Move, 100 + 310, 100 + 230);
  EXPECT_EQ(f->Width(), 320);
  EXPECT_EQ(f->Height(), 240);
  mouse(A::Up, 100 + 310, 100 + 230);
  EXPECT_FALSE(f->TouchSizing);
  const int right = f->Left() + f->Width();
  mouse(A::Down, 100 + 5, 100 + f->Height() - 5);
  mouse(A::Move, 100 - 45, 100 + f->Height() - 5);
  // 320 from the sizing above plus the 50 pixels from 5 to -45.
  EXPECT_EQ(f->Width(), 370);
  EXPECT_EQ(f->Left() + f->Width(), right);
  mouse(A::Up, 100 - 45, 100 + f->Height() - 5);
  delete f;
}

TEST_F(TouchFormWorld, TouchesReachTheDrawnControlUnderTheFingerUnlessUnattended) {
  TTouchForm* f = Panel("ButtonForm", 100, 100, 300, 200, false);
  auto* b = new tKXButton32(f);
  b->SetBounds(100, 80, 60, 30);
  b->SetLatching(true);
  b->SetNumGlyphs(2);
  b->SetParent(f);
  // With this off the button reports its change on release, which the counts below rely on.
  b->DownNotify = false;
  int changes = 0;
  b->OnChange = [&](ui::TObject*) { ++changes; };
  EXPECT_EQ(Touch(f, ui::tsTouch, 120, 90), 1);
  EXPECT_EQ(f->LastControlPressed, b);
  EXPECT_EQ(changes, 0) << "acts on release";
  // The finger slides off: the release still goes to the pressed button.
  Touch(f, ui::tsMove, 5, 190);
  Touch(f, ui::tsRelease, 5, 190);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(b->Value(), 1);

  OperatorLockHooks.SecurityState = [] { return int(lsUnattended); };
  // While unattended the touch is refused before it reaches the button, so the latched value does
  // not toggle back.
  EXPECT_EQ(Touch(f, ui::tsTouch, 120, 90), 0);
  Touch(f, ui::tsRelease, 120, 90);
  EXPECT_EQ(changes, 1);
  delete f;
}

TEST_F(TouchFormWorld, ClosingClearsTheOwnersReferenceAndAsksForTheMenu) {
  TTouchForm* held = Panel("HeldForm", 10, 40, 200, 100, false);
  // The form keeps the address of the caller's variable and sets it to null on closing.
  held->SetVarPointer(&held);
  // Cleared again after the panel is made, so that the true found below can only come from the
  // closing.
  RefreshMenuRequired = false;
  Touch(held, ui::tsTouch, 190, 10);  // CLOSE
  Touch(held, ui::tsRelease, 190, 10);
  EXPECT_EQ(held, nullptr);
  EXPECT_TRUE(RefreshMenuRequired);
  // Closing only queues the free: the caller's pointer is already null while the form still exists
  // until the queue runs.
  sys::ProcessMessages();
  EXPECT_EQ(screen->ControlCount(), 0) << "freed from the message loop";
}

TEST_F(TouchFormWorld, TheTopmostVisibleTouchFormIsOnTop) {
  TTouchForm* a = Panel("AForm", 10, 40, 200, 100, false);
  TTouchForm* b = Panel("BForm", 30, 60, 200, 100, false);
  EXPECT_TRUE(b->IsOnTop());
  EXPECT_FALSE(a->IsOnTop());
  // The touch goes to a's handle, so it arrives although b covers this point on the screen.
  Touch(a, ui::tsTouch, 100, 80);  // a touch on the form's surface brings it up
  Touch(a, ui::tsRelease, 100, 80);
  EXPECT_TRUE(a->IsOnTop());
  b->Hide();
  EXPECT_FALSE(b->IsOnTop());
  delete a;
  delete b;
}

TEST(SimulatedMouse, PointsAreScaledToTheAbsoluteRangeAndClamped) {
  // The expected values count a pixel by its far edge. For x = 0 that is 1/1024 of the range,
  // about 64; for y = 0 it is 1/768, about 85. x = 511 gives half, 32768, and the last pixel
  // reaches 65535.
  struct Case {
    int x, y;
    tMousePoint expected;
  } cases[] = {{0, 0, {64, 85}}, {511, 383, {32768, 32768}}, {1023, 767, {65535, 65535}},
               {5000, 5000, {65535, 65535}}, {-10, -10, {0, 0}}};
  for (const auto& c : cases) {
    const tMousePoint p = ScaleMousePoint(c.x, c.y, 1024, 768);
    EXPECT_EQ(p.X, c.expected.X) << c.x;
    EXPECT_EQ(p.Y, c.expected.Y) << c.y;
  }
  std::vector<int> states;
  SimulateMouseProc = [&](int state, tMousePoint) { states.push_back(state); };
  for (int s : {1, 3, 0, 2, 7}) SimulateMouse(s, 10, 10);
  // The hook refers to the local vector, and this test has no fixture to clear it.
  SimulateMouseProc = nullptr;
  EXPECT_EQ(states, (std::vector<int>{1, 3, 0})) << "other states do nothing";
}

TEST_F(TouchFormWorld, TheOperatorLockAllowsByStateAndClass) {
  // Bits 3 and 31 restrict classes 3 and 31. Class 0 is refused in the live state although its bit
  // is clear, and classes outside 0..31 have no bit and are allowed. 255 and -1 would hit bit 31
  // if the shift count wrapped.
  uint32_t restricted = 1u << 3 | 1u << 31;
  int state = lsSetup;
  // Captured by reference, so the loop can switch the state without setting the hook again.
  OperatorLockHooks.SecurityState = [&] { return state; };
  OperatorLockHooks.LiveRestrictions = [&] { return restricted; };
  struct Case {
    int state, cls;
    bool allowed;
  } cases[] = {{lsSetup, 0, true},  {lsSetup, 3, true},       {lsLive, 0, false},      {lsLive, 3, false},
               {lsLive, 4, true},   {lsLive, 255, true},      {lsLive, 40, true},      {lsUnattended, 0, true},
               {lsUnattended, 3, true}, {lsLive, 31, false}, {lsLive, 32, true}, {lsLive, -1, true}};
  for (const auto& c : cases) {
    state = c.state;
    EXPECT_EQ(SecurityAllows(c.cls), c.allowed) << "state " << c.state << " class " << c.cls;
  }
  // A refusal springs the button back and opens one box at a time.
  state = lsLive;
  auto* b = new tKXButton32(screen.get());
  b->SetValue(1);
  EXPECT_FALSE(CheckLiveSecurity(b, 3, 0));
  // A null button is accepted. This second refusal must not open a second box.
  EXPECT_FALSE(CheckLiveSecurity(nullptr, 3, 0));
  EXPECT_EQ(b->Value(), 0);
  int boxes = 0;
  for (int i = 0; i < screen->ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWarningForm*>(screen->Components(i))) {
      ++boxes;
      EXPECT_EQ(w->Title(), "Live Security");
      EXPECT_EQ(w->Lines(), (std::vector<std::string>{"Return to Setup state to enable this operation"}));
      EXPECT_TRUE(w->IsWarning());
    }
  EXPECT_EQ(boxes, 1);
}

TEST_F(TouchFormWorld, BoxTitlesComeFromTheFirstLineOrTheKind) {
  TWarningForm* info = ShowInformation("Saved", 0);
  EXPECT_EQ(info->Title(), "Information");
  // A single line is the message itself, so the title comes from the kind of box; with more lines
  // the first one becomes the title.
  EXPECT_EQ(info->Lines(), (std::vector<std::string>{"Saved"}));
  EXPECT_FALSE(info->IsWarning());
  TWarningForm* rec = ShowInformation("Session Recovery\r\nThis session has been restored", 7);
  EXPECT_EQ(rec->Title(), "Session Recovery") << "a screen outside 0..3 is screen 0";
  EXPECT_EQ(rec->Owner(), screen.get());
  EXPECT_EQ(ShowWarning("Careful", 0)->Title(), "Warning");
  EXPECT_EQ(info->Left(), (1024 - info->Width()) / 2) << "centred on its screen";
}

TEST_F(TouchFormWorld, BoxesGrowWithTheirTextUpToTheScreen) {
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\r\nline";
  TWarningForm* tall = ShowWarning("Many" + sixty, 0);
  // Sixty lines do not fit, so the height stops at the screen's and a scroll bar appears.
  EXPECT_EQ(tall->Height(), 768);
  EXPECT_TRUE(tall->ScrollBar());
  TWarningForm* wide = ShowWarning("Wide\r\n" + std::string(400, 'W'), 0);
  EXPECT_EQ(wide->Width(), 1024);
  EXPECT_TRUE(wide->WordWrap());
  TWarningForm* small = ShowWarning("One\r\ntwo words", 0);
  EXPECT_EQ(small->Height(), 76);
  EXPECT_FALSE(small->WordWrap());
}

TEST_F(TouchFormWorld, ABoxWaitsFadesAndClosesOrStaysWhenTouched) {
  MessageDisplayTime = 3;
  TWarningForm* box = ShowInformation("Two\r\nline one\r\nline two", 0);
  box->SetVarPointer(&box);
  EXPECT_EQ(box->WaitCount, 100) << "(2 lines + 3 s) x 20 ticks of 50 ms";
  // The ticks are made by hand, so no real time passes. The first 99 use up the wait and the 100th
  // starts the fade.
  for (int i = 0; i < 99; ++i) box->FadeTimerTimer();
  EXPECT_FALSE(box->Fading);
  box->FadeTimerTimer();
  ASSERT_TRUE(box->Fading);
  int ticks = 0;
  // The closing box sets this variable to null, which ends the loop; the limit stops a box that
  // never closes.
  while (box && ticks < 100) {
    box->FadeTimerTimer();
    ++ticks;
  }
  // Eighteen drops, 5 to 22, add up to 243 and leave 12; the nineteenth, 23, goes past zero and
  // closes the box.
  EXPECT_EQ(ticks, 19) << "drops of 5, 6, 7 ... from 255";
  EXPECT_EQ(box, nullptr);

  // A touch while fading stops the fade; the box then stays.
  TWarningForm* held = ShowInformation("Hold", 0);
  // Starts the fade at once, without the wait.
  held->Fade();
  held->FadeTimerTimer();
  Touch(held, ui::tsTouch, 100, 50);
  Touch(held, ui::tsRelease, 100, 50);
  EXPECT_FALSE(held->Fading);
  EXPECT_EQ(held->Opacity, 255);
  EXPECT_FALSE(held->FadeTimerRunning());

  // Without a display time boxes stay until touched.
  MessageDisplayTime = 0;
  EXPECT_FALSE(ShowInformation("Stay", 0)->FadeTimerRunning());

  // Not the active application: the box closes instead of fading.
  ApplicationActiveProc = [] { return false; };
  TWarningForm* gone = ShowInformation("Gone", 0);
  gone->SetVarPointer(&gone);
  gone->Fade();
  EXPECT_EQ(gone, nullptr);
}
