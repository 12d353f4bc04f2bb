// The button list frame: rows shown for the entries, single and multiple
// selection, scrolling the selection into view, growing the column.
#include "ui/kit/ButtonList.h"

#include <gtest/gtest.h>

#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

namespace {

// Each test gets its own 400 by 600 form with an empty frame on it. Fill gives entry i the ID 100
// + i, so ID 120 is entry 20. The changes counter is raised only by tests that hand SetList a
// callback.
class ButtonListTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitIndicators32();
    form = new ui::TForm(nullptr);
    form->SetBounds(0, 0, 400, 600);
    frame = new TButtonListFrame(form);
    frame->SetParent(form);
  }
  void TearDown() override {
    // The frame was created with the form as its owner, so it is not deleted separately here.
    // Messages still queued are then handled before the next test begins.
    delete form;
    sys::ProcessMessages();
  }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) frame->AddToList("entry " + std::to_string(i), 100 + i);
  }
  // A finger on the row's button, as the touch dispatch delivers it.
  void TouchRow(int row) {
    // The row is a place in the visible column, not an index into the list: once scrolled, row 0
    // shows the entry at ScrollPosition().
    tKXButton32* b = frame->SelectButtons[size_t(row)];
    b->Touch(1, 1);
    b->Release();
  }
  ui::TForm* form = nullptr;
  TButtonListFrame* frame = nullptr;
  int changes = 0;
};

}  // namespace

TEST_F(ButtonListTest, ShortListHidesTheRowsBeyondIt) {
  Fill(3);
  frame->SetList(101, [this](ui::TObject*) { ++changes; });
  for (int r = 0; r < 6; ++r) EXPECT_EQ(frame->SelectButtons[size_t(r)]->IsVisible(), r < 3) << r;
  EXPECT_EQ(frame->SelectButtons[1]->Value(), 1);
  EXPECT_EQ(frame->SelectButtons[0]->Value(), 0);
  EXPECT_EQ(frame->SelectButtons[2]->Caption(), "entry 2");
  EXPECT_EQ(frame->SelectedID(), 101);
  EXPECT_EQ(changes, 0);  // setting the list is no change by the operator
}

TEST_F(ButtonListTest, UnknownIDSelectsNothing) {
  Fill(4);
  // ID 7 is not among 100 to 103. SelectedID() then gives 0, so an entry whose own ID is 0 could
  // not be told from no selection.
  frame->SetList(7, nullptr);
  EXPECT_EQ(frame->SelectIndex, -1);
  EXPECT_EQ(frame->SelectedID(), 0);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(frame->SelectButtons[size_t(r)]->Value(), 0);
}

TEST_F(ButtonListTest, SelectionOutOfViewBecomesTheLastVisibleRow) {
  Fill(30);
  // With six rows, entry 20 lands in the last one when the list starts at 20 - 5 = 15.
  frame->SetList(120, nullptr);
  EXPECT_EQ(frame->ScrollPosition(), 15);
  EXPECT_EQ(frame->SelectButtons[5]->Caption(), "entry 20");
  EXPECT_EQ(frame->SelectButtons[5]->Value(), 1);
  // Scrolling past the last full page is pulled back.
  frame->SelectScroller->SetValue(28);
  // The handler is called directly, so the check does not rely on SetValue raising it. 30 entries
  // less 6 rows leave 24 as the highest start, and 28 is cut to that.
  frame->SelectScrollerChange(frame->SelectScroller);
  EXPECT_EQ(frame->ScrollPosition(), 24);
  EXPECT_EQ(frame->SelectButtons[0]->Caption(), "entry 24");
}

TEST_F(ButtonListTest, SingleSelectionMovesAndReportsEveryTouch) {
  Fill(5);
  frame->SetList(100, [this](ui::TObject*) { ++changes; });
  TouchRow(3);
  EXPECT_EQ(frame->SelectedID(), 103);
  EXPECT_EQ(frame->SelectButtons[0]->Value(), 0);
  EXPECT_EQ(frame->SelectButtons[3]->Value(), 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(ButtonListTest, MultiSelectTouchTwiceRemovesTheEntry) {
  Fill(5);
  frame->MultiSelect = true;
  // ID 0 matches none of the entries 100 to 104, so the touches below start from an empty
  // selection.
  frame->SetList(0, [this](ui::TObject*) { ++changes; });
  TouchRow(2);
  EXPECT_TRUE(frame->MultiSelectSet.test(2));
  TouchRow(4);
  TouchRow(2);
  EXPECT_FALSE(frame->MultiSelectSet.test(2));
  EXPECT_TRUE(frame->MultiSelectSet.test(4));
  // Taking an entry out of the selection is reported just like adding one, hence three calls for
  // three touches.
  EXPECT_EQ(changes, 3);
}

TEST_F(ButtonListTest, DisabledEntriesAndRenaming) {
  frame->AddToList("a", 1);
  frame->AddToList("b", 2, false);
  frame->SetList(1, nullptr);
  EXPECT_TRUE(frame->SelectButtons[0]->Enabled());
  EXPECT_FALSE(frame->SelectButtons[1]->Enabled());
  frame->RenameButton("B", 2);
  EXPECT_EQ(frame->SelectList[1].Caption, "B");
  EXPECT_EQ(frame->SelectButtons[1]->Caption(), "B");
  frame->ClearList();
  EXPECT_TRUE(frame->SelectList.empty());
  EXPECT_FALSE(frame->DisabledSet.any());
}

TEST_F(ButtonListTest, RenamingWhileScrolledChangesTheButtonThatShowsTheEntry) {
  Fill(12);
  frame->SetList(111, nullptr);  // scrolled to 6
  ASSERT_EQ(frame->ScrollPosition(), 6);
  // From position 6, row r shows entry 6 + r, so ID 108 is found in row 2.
  frame->RenameButton("renamed", 108);
  EXPECT_EQ(frame->SelectButtons[2]->Caption(), "renamed");
  // An entry out of view changes no button: row 2 shows entry 8, not 2.
  frame->RenameButton("two", 102);
  EXPECT_EQ(frame->SelectList[2].Caption, "two");
  EXPECT_EQ(frame->SelectButtons[2]->Caption(), "renamed");
}

TEST_F(ButtonListTest, ATallFrameGrowsItsColumnUpToSixtyFourButtons) {
  frame->SetBounds(0, 0, 140, 2000);
  Fill(100);
  // At 24 pixels a row, 2000 pixels have space for 83 buttons; the limit of 64 decides, not the
  // height or the 100 entries.
  EXPECT_EQ(frame->ButtonCount, 64);
  EXPECT_EQ(frame->SelectButtons[63]->Top(), 4 + 63 * 24);
  EXPECT_EQ(frame->SelectButtons[63]->MessageHeader(), 63u);
}

TEST_F(ButtonListTest, OptimisedHeightFitsTheEntries) {
  Fill(9);
  frame->SetTop(500);
  // Nine entries exceed the upper limit of 8 rows, so 8 are used. The frame's 198 pixels of room
  // would overrun the 600-pixel form from top 500, and it moves up to 402.
  frame->OptimiseHeight(3, 8);
  EXPECT_EQ(frame->Height(), 8 * 24 + 4);
  EXPECT_EQ(frame->Top(), 600 - (8 * 24 + 6));  // moved up inside its owner
  EXPECT_EQ(frame->SelectScroller->PageSize(), (8 * 24 + 6) / 24);
  EXPECT_EQ(frame->ButtonCount, 8);
  frame->SetList(108, nullptr);
  // Entry 8 in the last of eight rows means a start of 8 - 7 = 1.
  EXPECT_EQ(frame->ScrollPosition(), 1);
  EXPECT_EQ(frame->SelectButtons[7]->Caption(), "entry 8");
}
