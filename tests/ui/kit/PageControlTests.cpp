// The touch forms' page control on a headless main screen: which page shows,
// touches reaching only the controls of the shown page, tabs chosen by the
// mouse that a touch on the tab row becomes, and pages taken away.
#include <gtest/gtest.h>

#include <memory>

#include "core/model/ConsoleTypes.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/PageControl32.h"
#include "ui/kit/TouchForms.h"

namespace {
class PageControlWorld : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    ConsoleIniFile = dir.file("Tarsine5.ini");
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    screen->Show();
    ScreenForms = {};
    ScreenForms[0] = screen.get();
    SimulateMouseProc = nullptr;
    form = new TTouchForm(screen.get(), "PagesForm", 100, 100, 500, 300);
    form->FormCreate();
    form->Show();
    pages = new tPageControl32(form);
    pages->SetBounds(10, 30, 480, 260);
    pages->SetParent(form);
    for (const char* caption : {"One", "Two", "Three"}) {
      ui::TFrame* page = pages->AddPage(caption);
      auto* b = new tKXButton32(form);
      b->SetBounds(20, 20, 80, 30);
      b->SetLatching(true);
      b->SetCaption(caption);
      b->SetParent(page);
      buttons.push_back(b);
    }
  }
  void TearDown() override {
    delete form;
    sys::ProcessMessages();
    screen.reset();
    ScreenForms = {};
    ConsoleIniFile.clear();
  }
  sys::LRESULT Touch(int state, int x, int y) {
    return sys::SendMessage(form->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y));
  }
  // A mouse click at a point of the page control's tab row.
  void ClickTabRow(int x, int y) {
    const int sx = form->Left() + pages->Left() + x, sy = form->Top() + pages->Top() + y;
    SimulateMouse(1, sx, sy);
    SimulateMouse(0, sx, sy);
    sys::ProcessMessages();
  }
  testsupport::TempDir dir;
  std::unique_ptr<ui::TForm> screen;
  TTouchForm* form = nullptr;
  tPageControl32* pages = nullptr;
  std::vector<tKXButton32*> buttons;
};
}  // namespace

TEST_F(PageControlWorld, OnlyTheShownPagesControlsTakeTouches) {
  ASSERT_EQ(pages->PageCount(), 3);
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pages->Page(i)->Visible(), i == 0);
  // The three buttons stand at one place; the touch reaches the shown one.
  for (int shown : {1, 2, 0}) {
    pages->SetActivePageIndex(shown);
    const int x = pages->Left() + 30, y = pages->Top() + tPageControl32::kTabHeight + 30;
    EXPECT_EQ(form->FindTouched(x, y), buttons[size_t(shown)]);
    Touch(ui::tsTouch, x, y);
    Touch(ui::tsRelease, x, y);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buttons[size_t(i)]->Value() != 0, i == shown) << shown << " " << i;
    buttons[size_t(shown)]->SetValue(0);
  }
  // Out of range it shows the nearest page.
  pages->SetActivePageIndex(7);
  EXPECT_EQ(pages->ActivePageIndex(), 2);
  pages->SetActivePageIndex(-3);
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  // The tab row is the page control's own.
  EXPECT_EQ(form->FindTouched(pages->Left() + 5, pages->Top() + 5), pages);
}

TEST_F(PageControlWorld, AClickOnATabShowsItsPageAndTellsOnlyOfAChange) {
  int changes = 0;
  pages->OnChange = [&](ui::TObject*) { ++changes; };
  const int w = pages->TabWidth;
  ClickTabRow(2 * w + 5, 10);
  EXPECT_EQ(pages->ActivePageIndex(), 2);
  EXPECT_EQ(changes, 1);
  ClickTabRow(2 * w + 5, 10);  // the shown tab again
  ClickTabRow(3 * w + 5, 10);  // beside the last tab
  ClickTabRow(5, tPageControl32::kTabHeight + 10);  // on the page, below the first tab
  EXPECT_EQ(pages->ActivePageIndex(), 2);
  EXPECT_EQ(changes, 1);
  ClickTabRow(w + w / 2, 2);
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(pages->Page(1)->Visible());
  EXPECT_FALSE(pages->Page(2)->Visible());
}

TEST_F(PageControlWorld, RemovingAPageKeepsTheShownOneOrShowsItsNeighbour) {
  ui::TFrame* two = pages->Page(1);
  ui::TFrame* three = pages->Page(2);
  pages->SetActivePageIndex(2);
  pages->RemovePage(pages->Page(0));
  ASSERT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), three);
  EXPECT_EQ(pages->PageCaption(0), "Two");
  pages->RemovePage(three);
  ASSERT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(pages->ActivePage(), two);
  EXPECT_TRUE(two->Visible());
  pages->RemovePage(two);
  EXPECT_EQ(pages->PageCount(), 0);
  EXPECT_EQ(pages->ActivePage(), nullptr);
  EXPECT_EQ(pages->TabAt(5, 5), -1);
}

TEST_F(PageControlWorld, TheShownTabRunsIntoItsPageInThePagesColour) {
  pages->SetActivePageIndex(1);
  screen->PaintAll();
  const int x0 = form->Left() + pages->Left(), y0 = form->Top() + pages->Top();
  const int w = pages->TabWidth, below = tPageControl32::kTabHeight;
  auto pixel = [&](int x, int y) { return screen->Surface().Pixel(x0 + x, y0 + y); };
  // Just above the page's top edge: the shown tab is open to the page, the
  // others are closed by their edge.
  EXPECT_EQ(pixel(w + w / 2, below - 1), pixel(w + w / 2, below + 20));
  EXPECT_NE(pixel(w / 2, below - 1), pixel(w / 2, below + 20));
  EXPECT_NE(pixel(4, 4), pixel(w + 4, 4));
}
