/*
 * Runs forms headless: tests feed touch, mouse and key input straight into a form, then compare
 * the pixels of its surface, the paint counts of its controls or a log of the calls that arrived.
 * FormsTest builds one form with overlapping probes and a panel, and its probes and form write to
 * a shared log, so the order between objects can be checked too. The later tests build their own
 * forms to cover ownership, focus, the clipboard, moving between parents, in-place editing and
 * accelerator keys. The clipboard and the accelerator table outlive a single form, so tests that
 * set them also reset them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

using namespace ui;

namespace {

// Shared by the probes and TLogForm, so that one list shows the order of calls across objects.
// SetUp empties it, as it outlives each test.
std::vector<std::string> gLog;

// A window-less control that fills its bounds and logs what reaches it.
class TProbe : public TControl {
public:
  TProbe(TComponent* owner, TWinControl* parent, TRect r, TColor c, std::string name) : TControl(owner) {
    Name = std::move(name);
    SetBoundsRect(r);
    SetColor(c);
    SetParent(parent);
  }
  void PaintMessage(gfx::TCanvas& canvas) override {
    ++paints;
    canvas.Brush.Color = Color();
    // BoundsRect is in the parent's coordinates, so this relies on the canvas having the parent's
    // origin, not the control's own.
    canvas.FillRect(BoundsRect());
  }
  void TouchPress(int x, int y) override { gLog.push_back(Name + " press " + std::to_string(x) + "," + std::to_string(y)); }
  bool TouchMove(int x, int y) override {
    gLog.push_back(Name + " move " + std::to_string(x) + "," + std::to_string(y));
    // With false the form is told of the move as well: a move held by b logs "b move" and then
    // "form 3".
    return takesMoves;
  }
  void TouchRelease() override { gLog.push_back(Name + " release"); }
  void MouseDown(TMouseButton, TShiftState, int x, int y) override {
    gLog.push_back(Name + " down " + std::to_string(x) + "," + std::to_string(y));
  }
  void MouseUp(TMouseButton, TShiftState, int x, int y) override {
    gLog.push_back(Name + " up " + std::to_string(x) + "," + std::to_string(y));
  }
  int paints = 0;
  bool takesMoves = false;
};

class TLogForm : public TForm {
public:
  using TForm::TForm;
  // Logs the raw state number and does not call the base class. An entry from here means that the
  // form itself was given the touch.
  void TouchForm(int state, int x, int y) override {
    gLog.push_back("form " + std::to_string(state) + " " + std::to_string(x) + "," + std::to_string(y));
  }
};

// The layout the expected numbers rest on: a covers 10 to 30 and b 20 to 40 both ways, so they
// share 20 to 30 with b on top. The panel starts at 100,50, which puts p at 105,55 to 115,65 on
// the form.
class FormsTest : public ::testing::Test {
protected:
  void SetUp() override {
    gLog.clear();
    form = new TLogForm(nullptr);
    form->SetBounds(0, 0, 200, 100);
    form->SetColor(gfx::clBlack);
    panel = new TPanel(form);
    panel->SetBounds(100, 50, 80, 40);
    panel->SetColor(gfx::clBlue);
    panel->SetParent(form);
    a = new TProbe(form, form, {10, 10, 30, 30}, gfx::clRed, "a");
    b = new TProbe(form, form, {20, 20, 40, 40}, gfx::clLime, "b");
    p = new TProbe(form, panel, {5, 5, 15, 15}, gfx::clWhite, "p");
    // Tests read the surface and the paint counts without painting first, so Show has to leave the
    // form fully painted.
    form->Show();
  }
  // The form owns the panel and the probes and frees them. A test that deletes one itself relies
  // on the owner having dropped it by now.
  void TearDown() override { delete form; }
  // SendMessage returns after the form has handled the message, so the log can be checked right
  // after. The point is in form coordinates.
  void Send(int state, int x, int y) {
    sys::SendMessage(form->Handle(), UM_TOUCHSCREEN, sys::WPARAM(state), TouchPoint(x, y));
  }
  TLogForm* form;
  TPanel* panel;
  TProbe *a, *b, *p;
};

}  // namespace

TEST_F(FormsTest, ControlsPaintInTheirParentsCoordinatesInZOrder) {
  gfx::TBitmap32& s = form->Surface();
  // Pixels read as alpha, red, green, blue from the high byte down, with alpha at FF.
  EXPECT_EQ(s.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(s.Pixel(12, 12), 0xFFFF0000u);
  EXPECT_EQ(s.Pixel(25, 25), 0xFF00FF00u) << "the later control lies on top";
  // On the panel this is 4,4, just outside p, which begins at 5,5; the next point is 6,6 and falls
  // inside it.
  EXPECT_EQ(s.Pixel(104, 54), 0xFF0000FFu);
  EXPECT_EQ(s.Pixel(106, 56), 0xFFFFFFFFu) << "a control on a panel paints in panel coordinates";
}

TEST_F(FormsTest, RepaintPaintsOnlyWhatOverlapsTheChangedControl) {
  // Show has painted already, so the counts are compared with these starting values and not with
  // zero.
  int pa = a->paints, pb = b->paints, pp = p->paints;
  a->SetColor(gfx::clYellow);
  a->Repaint();
  EXPECT_EQ(a->paints, pa + 1);
  EXPECT_EQ(b->paints, pb + 1) << "overlapping control above is painted again";
  EXPECT_EQ(p->paints, pp);
  EXPECT_EQ(form->Surface().Pixel(12, 12), 0xFFFFFF00u);
  // b must be painted after a again, or yellow would show in the part they share.
  EXPECT_EQ(form->Surface().Pixel(25, 25), 0xFF00FF00u);
  EXPECT_TRUE(form->DirtyRect().IsEmpty());
}

TEST_F(FormsTest, ChangesFarApartArePaintedWithoutTheRoomBetween) {
  auto* right = new TProbe(form, form, {170, 10, 190, 30}, gfx::clRed, "right");
  // Clears the area that adding the new control made invalid, so that only the two colour changes
  // below are counted.
  form->PaintAll();
  const int pa = a->paints, pb = b->paints, pp = p->paints;
  a->SetColor(gfx::clYellow);
  right->SetColor(gfx::clYellow);
  // DirtyRect is the box around both changes, from a's left edge at 10 to the new control's right
  // edge at 190, while DirtyParts keeps the two areas separate.
  EXPECT_EQ(form->DirtyRect(), (TRect{10, 10, 190, 30}));
  EXPECT_EQ(form->DirtyParts().size(), 2u);
  form->Update();
  EXPECT_EQ(form->Surface().Pixel(12, 12), 0xFFFFFF00u);
  EXPECT_EQ(form->Surface().Pixel(180, 20), 0xFFFFFF00u);
  EXPECT_EQ(a->paints, pa + 1);
  EXPECT_EQ(b->paints, pb + 1) << "b overlaps a's area";
  EXPECT_EQ(p->paints, pp) << "p lies in neither area";
  EXPECT_TRUE(form->DirtyParts().empty());
}

namespace {
// A small generator of its own: the same changes on every run and library.
struct FormsDirtyRandom {
  // Unsigned arithmetic wraps at 32 bits, which is well defined and the same everywhere. The low 8
  // bits are dropped because they repeat after short periods in such a generator. Below gives 0 to
  // n - 1 and needs n above zero.
  uint32_t state = 12345;
  int Below(int n) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % uint32_t(n));
  }
};
}  // namespace

// However the invalidated areas are kept and joined, what an Update leaves
// on the surface is what painting the whole form shows: many changes
// scattered over the form between two updates (more areas than are kept
// apart, some overlapping, some in a panel, controls moved and hidden)
// and after each update the surface is compared with a full paint.
TEST_F(FormsTest, AnUpdateAfterScatteredChangesShowsWhatAFullPaintShows) {
  form->SetBounds(0, 0, 400, 200);
  panel->SetBounds(250, 100, 140, 90);
  std::vector<TProbe*> probes{a, b, p};
  const TColor colours[] = {gfx::clRed, gfx::clLime, gfx::clBlue, gfx::clYellow, gfx::clWhite, gfx::clNavy};
  for (int i = 0; i < 24; ++i) {
    // Every fourth probe goes into the panel: i = 3, 7, 11 and so on, six of the 24.
    TWinControl* parent = i % 4 == 3 ? static_cast<TWinControl*>(panel) : form;
    const int x = (i * 37) % 360, y = (i * 23) % 160;
    // The remainders keep a panel probe inside the 140 by 90 panel: i = 3 gives x = 111 and y =
    // 69, so it spans 111,69 to 126,81. Probes on the form start with the same small range and are
    // then spread out by the SetBounds below.
    probes.push_back(new TProbe(form, parent, {x % 120, y % 70, x % 120 + 12 + i % 17, y % 70 + 9 + i % 13}, colours[i % 6],
                                "probe" + std::to_string(i)));
    if (parent == form) probes.back()->SetBounds(x, y, 12 + i % 17, 9 + i % 13);
  }
  form->PaintAll();
  FormsDirtyRandom random;
  gfx::TBitmap32& s = form->Surface();
  for (int round = 0; round < 300; ++round) {
    // From 1 to 20 changes, and the same probe may be picked more than once, so areas overlap and
    // pile up before the update.
    const int changes = 1 + random.Below(20);
    for (int c = 0; c < changes; ++c) {
      TProbe* probe = probes[size_t(random.Below(int(probes.size())))];
      switch (random.Below(4)) {
        case 0:
          probe->SetColor(colours[random.Below(6)]);
          break;
        case 1:
          // The ranges stop 20 or 10 short of the parent's width and 10 or 5 short of its height,
          // so a probe can hang over the edge and its invalid area must cope with being cut off
          // there.
          probe->SetBounds(random.Below(probe->Parent() == form ? 380 : 130), random.Below(probe->Parent() == form ? 190 : 85),
                           probe->Width(), probe->Height());
          break;
        case 2:
          probe->SetVisible(!probe->Visible());
          break;
        default:
          // A new panel colour affects the room under its probes as well, so they have to be
          // painted again on top.
          panel->SetColor(colours[random.Below(6)]);
          break;
      }
    }
    form->Update();
    ASSERT_TRUE(form->DirtyRect().IsEmpty());
    // The result of Update is copied out before PaintAll draws over the same surface. Rows are
    // copied one at a time through ScanLine, which assumes nothing about how they follow each
    // other in memory.
    const size_t row = size_t(s.Width());
    std::vector<uint32_t> updated(row * size_t(s.Height()));
    for (int y = 0; y < s.Height(); ++y) std::memcpy(&updated[size_t(y) * row], s.ScanLine(y), row * sizeof(uint32_t));
    form->PaintAll();
    for (int y = 0; y < s.Height(); ++y) {
      if (std::memcmp(&updated[size_t(y) * row], s.ScanLine(y), row * sizeof(uint32_t)) == 0) continue;
      // The rows are known to differ, so this search stops within the row. FAIL then ends the test
      // at the first stale pixel.
      int x = 0;
      while (updated[size_t(y) * row + size_t(x)] == s.Pixel(x, y)) ++x;
      FAIL() << "round " << round << " (" << changes << " changes) left pixel " << x << "," << y << " stale";
    }
  }
}

// Only windowed controls lie over a window-less one (a meter drawn
// straight onto the surface); they are known however they come and go.
TEST_F(FormsTest, WindowedControlsAboveCoverAsTheyComeMoveAndGo) {
  const TRect aRect = a->BoundsRect();
  // CoverAbove is given form coordinates, so p's bounds are shifted by the panel's position to
  // 105,55 to 115,65.
  const TRect pRect = p->BoundsRect().Offset(panel->Left(), panel->Top());
  // b overlaps a from above, but it has no window and so does not count as cover.
  EXPECT_EQ(a->CoverAbove(aRect), TControl::TCover::None);
  EXPECT_EQ(p->CoverAbove(pRect), TControl::TCover::None);
  auto* over = new TPanel(form);
  // Spans 20 to 70 across, which hides only the right half of a (10 to 30). Moved to 0 below, it
  // hides all of a.
  over->SetBounds(20, 0, 50, 50);
  over->SetParent(form);
  EXPECT_EQ(a->CoverAbove(aRect), TControl::TCover::Part);
  over->SetBounds(0, 0, 50, 50);
  EXPECT_EQ(a->CoverAbove(aRect), TControl::TCover::Whole);
  // The bounds 0,0 to 50,50 now count from the panel's corner, which is 100,50 to 150,100 on the
  // form: clear of a and over p.
  over->SetParent(panel);
  EXPECT_EQ(a->CoverAbove(aRect), TControl::TCover::None) << "moved into the panel, it lies over the panel's own controls";
  EXPECT_EQ(p->CoverAbove(pRect), TControl::TCover::Whole);
  delete over;
  EXPECT_EQ(p->CoverAbove(pRect), TControl::TCover::None);
  auto* beside = new TPanel(form);
  // Exactly the panel's own place, so that only the order of the two siblings decides whether p is
  // covered.
  beside->SetBounds(100, 50, 80, 40);
  beside->SetParent(form);
  EXPECT_EQ(p->CoverAbove(pRect), TControl::TCover::Whole) << "a windowed control after the panel lies over its controls";
  form->SendChildToBack(beside);
  EXPECT_EQ(p->CoverAbove(pRect), TControl::TCover::None) << "one before the panel lies under it";
  delete beside;
  EXPECT_EQ(a->CoverAbove(aRect), TControl::TCover::None);
}

TEST_F(FormsTest, HiddenFormsCollectInvalidAreasUntilShown) {
  form->Hide();
  int pa = a->paints;
  // On a hidden form Repaint only records the area; the Show below then paints it once.
  a->Repaint();
  EXPECT_EQ(a->paints, pa);
  EXPECT_FALSE(form->DirtyRect().IsEmpty());
  form->Show();
  EXPECT_EQ(a->paints, pa + 1);
}

TEST_F(FormsTest, TouchGoesToTheTopmostControlAndReleaseToTheOnePressed) {
  // 25,25 lies in both a and b, and b is on top. The press stays with b although the move is far
  // outside it: 150 - 20 = 130 and 90 - 20 = 70. The release reaches b alone, without a form
  // entry.
  Send(tsTouch, 25, 25);
  Send(tsMove, 150, 90);
  Send(tsRelease, 150, 90);
  std::vector<std::string> want = {"b press 5,5", "b move 130,70", "form 3 150,90", "b release"};
  EXPECT_EQ(gLog, want);
}

TEST_F(FormsTest, TouchSearchDescendsIntoPanelsAndMissesGoToTheForm) {
  // Both offsets are taken off: 107 - 100 - 5 = 2 and 58 - 50 - 5 = 3. The release at 0,0 still
  // goes to p, which holds the press.
  Send(tsTouch, 107, 58);
  Send(tsRelease, 0, 0);
  Send(tsTouch, 190, 5);
  std::vector<std::string> want = {"p press 2,3", "p release", "form 1 190,5"};
  EXPECT_EQ(gLog, want);
}

TEST_F(FormsTest, HiddenOrDisabledControlsAreNotTouched) {
  b->SetVisible(false);
  a->SetEnabled(false);
  // Both probes lie under this point, but neither may take the touch or block it, so the form gets
  // the press and, with no control pressed, the release too.
  Send(tsTouch, 25, 25);
  Send(tsRelease, 25, 25);
  std::vector<std::string> want = {"form 1 25,25", "form 0 25,25"};
  EXPECT_EQ(gLog, want);
}

TEST_F(FormsTest, PostedTouchesArriveThroughTheMessageLoop) {
  sys::PostMessage(form->Handle(), UM_TOUCHSCREEN, tsTouch, TouchPoint(12, 12));
  sys::PostMessage(form->Handle(), UM_TOUCHSCREEN, tsRelease, TouchPoint(12, 12));
  // Posted messages wait until the loop runs, so the log is still empty here. The limit makes a
  // lost message fail the test instead of hanging it.
  EXPECT_TRUE(sys::RunUntil([] { return gLog.size() == 2; }, 2000));
  EXPECT_EQ(gLog[0], "a press 2,2");
}

TEST_F(FormsTest, MouseIsCapturedByTheControlPressed) {
  form->MouseInput(TCustomForm::TMouseAction::Down, TMouseButton::mbLeft, ssLeft, 12, 12);
  // The release point lies on the panel, yet a gets it in its own coordinates: 150 - 10 and 70 -
  // 10.
  form->MouseInput(TCustomForm::TMouseAction::Up, TMouseButton::mbLeft, 0, 150, 70);
  std::vector<std::string> want = {"a down 2,2", "a up 140,60"};
  EXPECT_EQ(gLog, want);
}

// A press handed to a control on another form (one a drag has carried
// onto another screen) ends there, in that control's coordinates, whether
// the window system reports the release through the window pressed (which
// holds the press) or through the one under the pointer. Headless, the
// forms lie as they do on the desktop: the other one above this one.
TEST_F(FormsTest, APressHandedToAControlOnAnotherFormEndsThere) {
  struct tCase {
    bool throughOther;
    int x, y;
  };
  // Both points are the same place on the desktop. The other form's top is at -100, so y = -50 on
  // the pressed form is y = 50 on the other one, which is 10,10 within the probe at 50,40.
  for (const tCase c : {tCase{false, 60, -50}, tCase{true, 60, 50}}) {
    gLog.clear();
    TLogForm other(nullptr);
    other.SetBounds(0, -100, 200, 100);
    new TProbe(&other, &other, {50, 40, 70, 60}, gfx::clYellow, "q");
    other.Show();
    form->MouseInput(TCustomForm::TMouseAction::Down, TMouseButton::mbLeft, ssLeft, 12, 12);
    // Hands the running press to q. From here a must hear nothing more, so the expected log has
    // its press without a release.
    SetCaptureControl(other.Controls(0));
    (c.throughOther ? static_cast<TCustomForm&>(other) : *form)
        .MouseInput(TCustomForm::TMouseAction::Up, TMouseButton::mbLeft, 0, c.x, c.y);
    // The press is over: the next one is the other form's own.
    other.MouseInput(TCustomForm::TMouseAction::Down, TMouseButton::mbLeft, ssLeft, 55, 45);
    other.MouseInput(TCustomForm::TMouseAction::Up, TMouseButton::mbLeft, 0, 55, 45);
    const std::vector<std::string> want = {"a down 2,2", "q up 10,10", "q down 5,5", "q up 5,5"};
    EXPECT_EQ(gLog, want) << (c.throughOther ? "through the other form" : "through the form pressed");
  }
}

TEST_F(FormsTest, DestroyingTheTouchedControlEndsItsTouch) {
  Send(tsTouch, 12, 12);
  // The form must forget the pressed control when it is destroyed, or the release would call into
  // freed memory. With no control left to take it, the release goes to the form.
  delete a;
  Send(tsRelease, 12, 12);
  std::vector<std::string> want = {"a press 2,2", "form 0 12,12"};
  EXPECT_EQ(gLog, want);
}

TEST(Components, OwnerFreesItsComponentsAndFindsThemByName) {
  auto* owner = new TForm(nullptr);
  auto* e = new TEdit(owner);
  e->Name = "Edit1";
  auto* pn = new TPanel(owner);
  EXPECT_EQ(owner->ComponentCount(), 2);
  // Indexes follow the order of creation: the edit has 0 and the panel 1.
  EXPECT_EQ(pn->ComponentIndex(), 1);
  EXPECT_EQ(owner->FindComponent("edit1"), e);
  // Deleting a component takes it off its owner's list, so the owner does not free it again.
  delete e;
  EXPECT_EQ(owner->ComponentCount(), 1);
  delete owner;  // frees the panel; a leak checker would see the rest
}

TEST(Components, RegisteredClassesAreCreatedByNameIgnoringCase) {
  RegisterClass("TPanelForTest", [](TComponent* o) { return new TPanel(o); });
  TForm owner(nullptr);
  EXPECT_TRUE(IsClassRegistered("tpanelfortest"));
  // The name is matched without regard to case and the owner is passed on to the registered
  // function, so the new panel is freed with the form. An unknown name gives a null pointer, not
  // an exception.
  TComponent* c = CreateComponent("TPANELFORTEST", &owner);
  EXPECT_NE(dynamic_cast<TPanel*>(c), nullptr);
  EXPECT_EQ(c->Owner(), &owner);
  EXPECT_EQ(CreateComponent("NoSuchClass", &owner), nullptr);
}

TEST(Focus, MovingTheFocusFiresExitThenEnter) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 100, 100);
  form.Show();
  auto* e1 = new TEdit(&form);
  auto* e2 = new TEdit(&form);
  e1->SetParent(&form);
  e2->SetParent(&form);
  std::vector<std::string> log;
  e1->OnExit = [&](TObject*) { log.push_back("exit1"); };
  e2->OnEnter = [&](TObject*) { log.push_back("enter2"); };
  // Only e1's exit and e2's enter have handlers, so this call logs nothing; the next one must log
  // the exit first.
  e1->SetFocus();
  e2->SetFocus();
  EXPECT_EQ(log, (std::vector<std::string>{"exit1", "enter2"}));
  EXPECT_TRUE(e2->Focused());
  char k = 'x';
  // KeyInput takes the character by reference, hence the variable. The key goes to e2, which holds
  // the focus.
  form.KeyInput(k);
  EXPECT_EQ(e2->Text(), "x");
  EXPECT_TRUE(e2->Modified);
}

TEST(Focus, APasswordEditShowsItsMarkAndKeepsItsTextOffTheClipboard) {
  TForm plain(nullptr), masked(nullptr);
  TEdit* edits[2] = {new TEdit(&plain), new TEdit(&masked)};
  for (TForm* f : {&plain, &masked}) f->SetBounds(0, 0, 120, 24);
  // The two forms differ in nothing but this, so any difference in their pixels comes from the
  // mask.
  edits[1]->PasswordChar = '*';
  for (TEdit* e : edits) {
    e->SetParent(e->Owner() == &plain ? &plain : &masked);
    e->SetBounds(0, 0, 120, 24);
    e->SetText("Wq");
  }
  plain.PaintAll();
  masked.PaintAll();
  // The two paint alike only where nothing of the text is drawn.
  int differing = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 120; ++x) differing += plain.Surface().Pixel(x, y) != masked.Surface().Pixel(x, y);
  EXPECT_GT(differing, 0) << "the text is not drawn as it stands";
  // Two marks typed as text are what two masked characters should look like. The picture is kept
  // in a bitmap of its own, as the next PaintAll draws over the surface.
  edits[1]->SetText("**");
  masked.PaintAll();
  gfx::TBitmap32 stars;
  stars.Assign(masked.Surface());
  edits[1]->SetText("Wq");
  masked.PaintAll();
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(masked.Surface().Pixel(x, y), stars.Pixel(x, y)) << x << "," << y;
  SetClipboardText("before");
  edits[1]->SelectAll();
  // Neither call may touch the clipboard, and the cut must also leave the text in place, or the
  // user would lose what cannot be pasted back.
  edits[1]->CopyToClipboard();
  edits[1]->CutToClipboard();
  EXPECT_EQ(ClipboardText(), "before");
  EXPECT_EQ(edits[1]->Text(), "Wq");
  SetClipboardText("");
}

TEST(FormMoves, AFormMovesIntoAnotherScreenAndOutOntoTheDesktopStayingShown) {
  TForm screenA(nullptr), screenB(nullptr);
  screenA.SetBounds(0, 0, 300, 200);
  // Placed away from the desktop's origin, so that screen coordinates and desktop coordinates
  // cannot be mistaken for each other.
  screenB.SetBounds(1024, 0, 300, 200);
  screenB.SetColor(gfx::clBlack);
  screenA.Show();
  screenB.Show();
  auto* moving = new TForm(&screenA);
  moving->SetBounds(40, 30, 50, 20);
  moving->SetColor(gfx::clRed);
  moving->SetParent(&screenA);
  moving->Show();

  // Into the other screen: drawn there at its place, gone from the first.
  moving->MoveToParent(&screenB);
  EXPECT_EQ(moving->Parent(), &screenB);
  EXPECT_TRUE(moving->Visible());
  EXPECT_EQ(screenA.ControlCount(), 0);
  screenB.PaintAll();
  EXPECT_EQ(screenB.Surface().Pixel(45, 35), gfx::Color32(gfx::clRed));
  // Taken while the form still has its parent; once it has none, its bounds are desktop
  // coordinates, and this point keeps it where it was.
  const TPoint onDesktop = moving->DesktopOrigin();
  EXPECT_EQ(onDesktop.X, 1024 + 40);
  EXPECT_EQ(onDesktop.Y, 30);

  // Out onto the desktop: no parent, still shown, its bounds the caller's.
  moving->MoveToParent(nullptr);
  moving->SetBounds(onDesktop.X, onDesktop.Y, 50, 20);
  EXPECT_EQ(moving->Parent(), nullptr);
  EXPECT_TRUE(moving->Visible());
  EXPECT_EQ(screenB.ControlCount(), 0);
  screenB.PaintAll();
  EXPECT_EQ(screenB.Surface().Pixel(45, 35), gfx::Color32(gfx::clBlack)) << "the screen no longer draws it";
  EXPECT_EQ(moving->DesktopOrigin().X, 1024 + 40);

  // Back into a screen, where it is drawn again.
  moving->MoveToParent(&screenA);
  moving->SetBounds(10, 10, 50, 20);
  screenA.PaintAll();
  EXPECT_EQ(screenA.Surface().Pixel(15, 15), gfx::Color32(gfx::clRed));
  EXPECT_FALSE(moving->Topmost());
  moving->SetTopmost(true);
  EXPECT_TRUE(moving->Topmost());
  // screenA has stayed the owner through all changes of parent; deleting the form here takes it
  // off that list.
  delete moving;
}

// What is typed into a grid's in-place editor stands in its cell for the
// handler that ends the edit, when Enter or a move to another cell ends
// it; Escape leaves the cell as it was.
TEST(InplaceEditor, TheTypedTextIsInTheCellWhenEnterOrAMoveEndsTheEditButNotEscape) {
  struct tCase {
    const char* Name;
    char Key;  // 0: a click on another cell
    const char* Seen;
  };
  const tCase cases[] = {{"enter", char(VK_RETURN), "new"}, {"escape", char(VK_ESCAPE), "old"}, {"move", 0, "new"}};
  for (const tCase& c : cases) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* grid = new TStringGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 300, 200);
    grid->SetColCount(3);
    grid->SetRowCount(3);
    grid->Cells(1, 1) = "old";
    grid->Options |= goEditing;
    grid->SetCol(1);
    grid->SetRow(1);
    grid->SetEditorMode(true);
    // The editor is used through a reference from here on, so the test must stop if there is none.
    ASSERT_NE(grid->InplaceEditor(), nullptr) << c.Name;
    TEdit& editor = *grid->InplaceEditor();
    // With the old text selected, the first typed character replaces it; otherwise the new letters
    // would be added to "old".
    editor.SelectAll();
    for (char k : std::string("new")) editor.KeyPress(k);
    // Differs from both expected texts, so a handler that did not run shows up as a failure. The
    // handlers are set after the typing, and each copies the cell as it stands at the moment of
    // the call.
    std::string seen = "nothing";
    grid->OnKeyPressCell = [&](TObject*, char&) { seen = grid->Cells(1, 1); };
    grid->OnSelectCell = [&](TObject*, int, int, bool&) { seen = grid->Cells(1, 1); };
    if (c.Key) {
      char k = c.Key;
      editor.KeyPress(k);
    } else {
      EXPECT_TRUE(grid->SelectCell(2, 2)) << c.Name;
    }
    EXPECT_EQ(seen, c.Seen) << c.Name;
  }
}

namespace {
// A form standing in for the program's main form: it keeps the commands
// it is sent.
class TCommandForm : public TForm {
public:
  using TForm::TForm;
  // Commands are kept and go no further; other messages still need the base class for the form to
  // work.
  void WndProc(sys::TMessage& msg) override {
    if (msg.Msg == WM_COMMAND) {
      commands.push_back(msg.WParam);
      return;
    }
    TForm::WndProc(msg);
  }
  std::vector<sys::WPARAM> commands;
};

// A screen whose focused control keeps the keys it is given.
struct KeyScreen {
  // The handler captures this, so a KeyScreen must stay where it was built and not be copied. The
  // grid belongs to the screen, which frees it.
  KeyScreen() {
    screen.SetBounds(0, 0, 200, 100);
    screen.Show();
    grid = new TStringGrid(&screen);
    grid->SetBounds(0, 0, 200, 100);
    grid->SetParent(&screen);
    grid->SetFocus();
    grid->OnKeyDown = [this](TObject*, int& key, TShiftState) { keys.push_back(key); };
  }
  TForm screen{nullptr};
  TStringGrid* grid = nullptr;
  std::vector<int> keys;
};
}  // namespace

TEST(Accelerators, AKeyOfTheTableGoesToItsFormAsACommandOthersToTheFocusedControl) {
  TCommandForm target(nullptr);
  KeyScreen s;
  ASSERT_EQ(s.screen.ActiveControl(), s.grid);
  SetAccelerators(&target, {{VK_F12, 0, 101}, {'M', ssCtrl, 113}});
  // A command carries 1 in its high word, as Windows marks those from accelerators, and the
  // table's number in the low word: 65536 + 101 for F12. A held mouse button (ssLeft) does not
  // matter, but Shift, Ctrl and Alt must match exactly, so Ctrl+Alt+M goes to the grid.
  const struct {
    int Key;
    TShiftState Shift;
    sys::WPARAM Command;  // 0: no command, the control has the key
  } cases[] = {
      {VK_F12, 0, 1u << 16 | 101},     {VK_F12, ssLeft, 1u << 16 | 101}, {'M', ssCtrl, 1u << 16 | 113},
      {VK_F12, ssShift, 0},            {'M', 0, 0},                      {'M', ssCtrl | ssAlt, 0},
      {VK_F1, 0, 0},
  };
  for (const auto& c : cases) {
    target.commands.clear();
    s.keys.clear();
    s.screen.KeyDownInput(c.Key, c.Shift);
    if (c.Command) {
      EXPECT_EQ(target.commands, std::vector<sys::WPARAM>{c.Command}) << c.Key << " shift " << int(c.Shift);
      EXPECT_TRUE(s.keys.empty()) << c.Key;
    } else {
      EXPECT_TRUE(target.commands.empty()) << c.Key << " shift " << int(c.Shift);
      EXPECT_EQ(s.keys, std::vector<int>{c.Key});
    }
  }
  // A new table replaces the old one.
  target.commands.clear();
  SetAccelerators(&target, {{VK_F1, 0, 1000}});
  // F12 is no longer in the table, so only F1 adds a command.
  s.screen.KeyDownInput(VK_F12, 0);
  s.screen.KeyDownInput(VK_F1, 0);
  EXPECT_EQ(target.commands, std::vector<sys::WPARAM>{1u << 16 | 1000});
  // The table is not tied to this test's scope, so it is emptied before the next test runs.
  SetAccelerators(nullptr, {});
}

TEST(Accelerators, TheTableGoesWithItsForm) {
  KeyScreen s;
  auto* target = new TCommandForm(nullptr);
  SetAccelerators(target, {{VK_F12, 0, 101}});
  // The table must drop its pointer to the form here; F12 then reaches the focused grid like an
  // ordinary key.
  delete target;
  s.screen.KeyDownInput(VK_F12, 0);
  EXPECT_EQ(s.keys, std::vector<int>{VK_F12});
}
