// The list form on a headless main screen: rows from the items, range
// selection, editing with Escape, column widths kept in the console ini.
#include "ui/kit/ListForms.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/ConsoleTypes.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "support/ReferenceImage.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"

namespace {

// Items are made with new by the fixture's Items(), and the list holds them as plain pointers.
struct tItem {
  std::string Name, Value;
};

// Streaming is stubbed out: loading gives null and storing writes nothing, so the list holds only
// what a test adds to it.
class tItemList : public tKXObjectList<tItem> {
public:
  tItemList() : tKXObjectList<tItem>(16, "Items") {}
  void* LoadItem(tKXStream&) override { return nullptr; }
  void StoreItem(tKXStream&, void*) override {}
};

// A three-column form: name, row number and value. Only the value column can be edited.
class TItemListForm : public TListForm {
public:
  TItemListForm(ui::TComponent* owner, tKXList* list, const std::string& name = "ItemListForm")
      : TListForm(owner, list, name) {
    // The tests pass these numbers to SetAction: 1 opens the cell editor, 2 starts a selection.
    EditActions.set(1);
    SelectActions.set(2);
    EditColumns.set(2);
    DefaultEditColumn = 2;
    Grid->Cells(0, 0) = "Name";
    Grid->Cells(2, 0) = "Value";
    FormCreate();
    Show();
  }
  // Row 0 holds the titles, so grid row 1 reads item 0. Row must lie between 1 and the item count,
  // as nothing here checks it.
  void FillRow(int Row) override {
    auto* item = static_cast<tItem*>(List->Items(Row - 1));
    Grid->Cells(0, Row) = item->Name;
    Grid->Cells(1, Row) = std::to_string(Row);
    Grid->Cells(2, Row) = item->Value;
  }
  int exits = 0;
  // Counts before handing on to the base class, so a test can see that closing the editor came
  // through here.
  void EditorExit(int Col, int Row) override {
    ++exits;
    TListForm::EditorExit(Col, Row);
  }
};

class ListFormTest : public ::testing::Test {
protected:
  // The kit keeps its state in globals, so each test sets them afresh. The widths test, for one,
  // switches RestoreStoredLayouts off.
  void SetUp() override {
    InitIndicators32();
    ConsoleIniFile = dir.file("Tarsine5.ini");
    ListColWidths.clear();
    RestoreStoredLayouts = true;
    UseSavedFormPositions = false;
    screen = std::make_unique<ui::TForm>(nullptr);
    screen->SetBounds(0, 0, 1024, 768);
    screen->SetColor(0x303030);
    screen->Show();
    ScreenForms = {};
    ScreenForms[0] = screen.get();
  }
  void TearDown() override {
    // Queued messages are handled while the screen still exists to receive them.
    sys::ProcessMessages();
    screen.reset();
    ScreenForms = {};
    ConsoleIniFile.clear();
    // Cleared only after the screen is gone, because a list form puts its widths back in this list
    // as it is destroyed.
    ListColWidths.clear();
    // The shift state is global too, and the column resize test leaves Shift held.
    ui::SetKeyboardShiftState(0);
  }
  // Items(3) gives "item 1" with "0", "item 2" with "10" and "item 3" with "20".
  void Items(int n) {
    for (int i = 0; i < n; ++i) items.Add(new tItem{"item " + std::to_string(i + 1), std::to_string(i * 10)});
  }
  // The screen owns the form, so a test deletes it only when it wants to see what the form leaves
  // behind.
  TItemListForm* Form() { return new TItemListForm(screen.get(), &items); }
  // A finger on a data row of the grid (1 = first item), in column c.
  void TouchRow(TListForm* f, int row, int col = 0) {
    // Two pixels inside the cell's corner keeps the touch off the cell's edge.
    const TRect r = f->Grid->CellRect(col, row);
    f->GridTouched(r.Left + 2, r.Top + 2);
  }

  testsupport::TempDir dir;
  std::unique_ptr<ui::TForm> screen;
  // Forms keep a pointer to this list. TearDown drops the screen before the fixture's members are
  // destroyed, so the list is still there when the forms go.
  tItemList items;
};

}  // namespace

TEST_F(ListFormTest, RowsShowTheItemsAndTheScrollerThePage) {
  Items(3);
  TItemListForm* f = Form();
  EXPECT_EQ(f->Grid->Cells(0, 1), "item 1");
  EXPECT_EQ(f->Grid->Cells(2, 3), "20");
  EXPECT_EQ(f->Grid->RowHeights(0), 16);
  const int P = f->PageSize();
  // The title row's 16 pixels and 2 more come off the height, and only whole rows of 22 count: a
  // height of 260 would give 242 / 22 = 11.
  EXPECT_EQ(P, (f->Grid->Height() - 16 - 2) / 22);
  EXPECT_EQ(f->Scroller->PageSize(), P);
  EXPECT_EQ(f->Scroller->CurveMax(), f->Scroller->CurveMin() + P - 1);
  // A shorter list clears the rows it no longer fills.
  delete static_cast<tItem*>(items.Items(2));  // Delete only unlinks
  items.Delete(2);
  f->FillGrid();
  EXPECT_EQ(f->Grid->Cells(0, 3), "");
}

TEST_F(ListFormTest, AnEmptyListOpensNoEditor) {
  TItemListForm* f = Form();
  f->SetAction(1);
  EXPECT_EQ(f->Action, 1);
  EXPECT_FALSE(f->Grid->EditorMode());
  // Starting the running action again ends it and starts nothing.
  f->SetAction(1);
  EXPECT_EQ(f->Action, 0);
}

// With the range switch on, a touch carries the previously touched row's state to every row up to
// the touched one. Row 3 goes on, so touching 7 turns on 3 to 7, and touching 1 then turns on the
// rest from 7 upwards.
TEST_F(ListFormTest, RangeSelectionTakesThePreviousRowsState) {
  Items(10);
  TItemListForm* f = Form();
  f->SetAction(2);
  ASSERT_TRUE(f->SelectPanel->Visible());
  f->SelectRangeButton->SetValue(1);
  TouchRow(f, 3);
  EXPECT_TRUE(f->IsSelected(3));
  TouchRow(f, 7);
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(f->IsSelected(r), r >= 3 && r <= 7) << r;
  EXPECT_TRUE(f->SelectConfirmButton->Enabled());
  // Upwards, the same way: row 7 is selected, row 1 is not.
  TouchRow(f, 1);
  for (int r = 1; r <= 7; ++r) EXPECT_TRUE(f->IsSelected(r)) << r;
  // Both unselected: only the touched row toggles.
  f->SetAction(2);  // ends the selection
  f->SetAction(2);
  f->SelectRangeButton->SetValue(1);
  TouchRow(f, 3);
  TouchRow(f, 3);  // row 3 active and unselected again
  TouchRow(f, 7);
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(f->IsSelected(r), r == 7) << r;
}

TEST_F(ListFormTest, SelectAllAndTheConfirmCommandPerItem) {
  Items(4);
  EnsureCommandList();
  // Connected to the registry as the main form connects the kit.
  KitConsoleHooks.ExecuteCommand = [](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
    CommandList->Execute(id, sub, index, tCommandValue(value), true);
  };
  std::vector<int> indexes;
  CommandList->CreateHiddenItem(900, 7, "delete item", 0,
                                [&](tCommandList*, uint16_t, int32_t index, const tCommandValue&, bool) {
                                  indexes.push_back(index);
                                  // The item is freed here, so the list must not free it as well:
                                  // AutoFree is off just for the unlinking.
                                  delete static_cast<tItem*>(items.Items(index));
                                  items.AutoFree = false;
                                  items.Delete(index);
                                  items.AutoFree = true;
                                },
                                0, 0);
  TItemListForm* f = Form();
  // The command id sits in the upper 16 bits and the sub-id in the lower: 900 * 65536 + 7 =
  // 58982407, the hidden item created above.
  f->SelectConfirmButton->SetMessageHeader(900u << 16 | 7);
  f->SetAction(2);
  f->SelectAllButton->SetValue(1);
  f->SelectAllButtonChange(f->SelectAllButton);
  EXPECT_EQ(f->SelectList->Count(), 4);
  // This changes the list behind the form's back, so UpdateSelection has to run before the all
  // button can drop to 0 for three of four items.
  f->SelectList->Remove(items.Items(1));
  f->UpdateSelection();
  EXPECT_EQ(f->SelectAllButton->Value(), 0);
  // Items 1, 3 and 4 are selected, at positions 0, 2 and 3. Removing the first moves item 3 to
  // position 1, and removing that one moves item 4 there too.
  f->DeleteSelection();
  // Positions are taken as each item's turn comes.
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(items.Count(), 1);
  EXPECT_EQ(f->Grid->Cells(0, 1), "item 2");
  // The hook goes before the command list it calls into. The hidden command also holds references
  // to this test's locals, so the list must not outlive the test.
  KitConsoleHooks = {};
  FreeCommandList();
}

TEST_F(ListFormTest, EscapeWhileEditingRestoresTheRow) {
  Items(3);
  TItemListForm* f = Form();
  f->SetAction(1);
  ASSERT_TRUE(f->Grid->EditorMode());
  EXPECT_EQ(f->Grid->Row(), 1);
  EXPECT_EQ(f->Grid->Col(), 2);
  f->Grid->InplaceEditor()->SetText("changed");
  f->Grid->InplaceEditor()->Modified = true;
  char esc = 27;
  f->Grid->InplaceEditor()->KeyPress(esc);
  // The typed text was only in the cell; the item still has "0", and the row shows that again.
  EXPECT_EQ(f->Grid->Cells(2, 1), "0");
  EXPECT_EQ(f->Action, 0);
  EXPECT_FALSE(f->Grid->EditorMode());
  EXPECT_GE(f->exits, 1);
  // Enter keeps what was typed in the cell.
  f->SetAction(1);
  f->Grid->InplaceEditor()->SetText("kept");
  char enter = 13;
  f->Grid->InplaceEditor()->KeyPress(enter);
  // Only the cell is checked: nothing in the test form copies the text back to the item.
  EXPECT_EQ(f->Grid->Cells(2, 1), "kept");
}

// The handler rewrites the key it is given, so the key is set to Tab again before each call.
TEST_F(ListFormTest, TabMovesDownWhileTabVertical) {
  Items(3);
  TItemListForm* f = Form();
  int key = ui::VK_TAB;
  f->GridKeyDown(f->Grid, key, 0);
  EXPECT_EQ(key, ui::VK_DOWN);
  key = ui::VK_TAB;
  f->GridKeyDown(f->Grid, key, ui::ssShift);
  EXPECT_EQ(key, ui::VK_UP);
  f->TabVertical = false;
  key = ui::VK_TAB;
  f->GridKeyDown(f->Grid, key, 0);
  EXPECT_EQ(key, ui::VK_TAB);
}

TEST_F(ListFormTest, ColumnResizeKeepsTheTotalWidth) {
  TItemListForm* f = Form();
  auto* g = f->Grid;
  // Without Shift the right neighbour gives the width, down to 2 pixels.
  g->EndColumnDrag(0, 200);
  // The designed widths are 75, 24 and 274. The drag to 200 asks for 125 more, but the neighbour
  // can give only 22, which makes 97 and 2.
  EXPECT_EQ(g->ColWidths(0), 75 + 24 - 2);
  EXPECT_EQ(g->ColWidths(1), 2);
  EXPECT_EQ(g->ColWidths(2), 274);
  // The last column changes nothing else.
  g->EndColumnDrag(2, 100);
  EXPECT_EQ(g->ColWidths(2), 100);
  EXPECT_EQ(g->ColWidths(1), 2);
  // With Shift the last column gives the width.
  f->ResetWidths();
  ui::SetKeyboardShiftState(ui::ssShift);
  // 95 is 20 more than 75, so the last column drops from 274 to 254 and the middle one keeps its
  // 24.
  g->EndColumnDrag(0, 95);
  EXPECT_EQ(g->ColWidths(0), 95);
  EXPECT_EQ(g->ColWidths(1), 24);
  EXPECT_EQ(g->ColWidths(2), 254);
  // Shift on an auto-sized column sizes all of them alike.
  f->AutoSizeCols.set(0);
  f->AutoSizeCols.set(1);
  g->EndColumnDrag(1, 50);
  EXPECT_EQ(g->ColWidths(0), 50);
  EXPECT_EQ(g->ColWidths(1), 50);
  EXPECT_EQ(g->ColWidths(2), 254);
}

TEST_F(ListFormTest, WidthsIniFormatKeepsThirtySixColumnsAndDropsTrailingZeros) {
  tListColWidthsRec rec;
  rec.FormName = "SnapshotsForm";
  rec.SoftwareVersion = 4321;
  rec.SortColumn = 2;
  rec.ColWidths[0] = 80;
  rec.ColWidths[2] = 120;
  // The order is version, sort column, then widths. The zero in the middle stays, since it holds
  // column 2 in its place.
  EXPECT_EQ(ListColWidthsValue(rec), "4321,2,80,0,120");
  tListColWidthsRec none;
  // One width is written even when all are zero.
  EXPECT_EQ(ListColWidthsValue(none), "0,0,0");
  // An unreadable width counts as 0 and still takes up its place, so 120 lands in column 2.
  const tListColWidthsRec back = ParseListColWidths("SnapshotsForm", "4321,2,80,x,120");
  EXPECT_EQ(back.SoftwareVersion, 4321);
  EXPECT_EQ(back.ColWidths[1], 0);
  EXPECT_EQ(back.ColWidths[2], 120);
  std::string many = "1,1";
  for (int i = 0; i < 40; ++i) many += "," + std::to_string(i + 10);
  const tListColWidthsRec cut = ParseListColWidths("A", many);
  // The widths run from 10 to 49; index 35 holds 45, and the last four have no place in the
  // record.
  EXPECT_EQ(cut.ColWidths[35], 45);

  // A 40-column grid writes only its first 36 widths.
  TItemListForm* f = Form();
  f->Grid->SetColCount(40);
  for (int c = 0; c < 40; ++c) f->Grid->SetColWidths(c, c + 5);
  f->WriteColWidths();
  ASSERT_EQ(ListColWidths.size(), 1u);
  // Column 35 was set to 35 + 5 = 40.
  EXPECT_EQ(ListColWidths[0].ColWidths[35], 40);
  EXPECT_EQ(ListColWidths[0].FormName, "ItemListForm");
}

TEST_F(ListFormTest, StoredWidthsSurviveARestartOnlyFromThisBuildOrNewer) {
  const int build = sys::BuildNumber();
  {
    ini::TIniFile iniFile(ConsoleIniFile);
    iniFile.WriteString("ListColumnWidths", "ItemListForm", std::to_string(build + 1) + ",1,90,30,200");
    iniFile.WriteString("ListColumnWidths", "OldForm", std::to_string(build - 1) + ",0,10");
  }
  LoadListColumnWidths();
  // Loading takes both entries, the older build's too; that one is dropped on saving.
  ASSERT_EQ(ListColWidths.size(), 2u);
  TItemListForm* f = Form();
  EXPECT_EQ(f->Grid->ColWidths(0), 90);
  EXPECT_EQ(f->Grid->ColWidths(2), 200);
  EXPECT_EQ(f->SortColumn, 1);
  f->Grid->SetColWidths(2, 180);
  delete f;  // widths go back to the list as the form goes
  SaveListColumnWidths();
  EXPECT_TRUE(ListColWidths.empty());
  ini::TIniFile iniFile(ConsoleIniFile);
  // The form wrote its record under the running build, replacing build + 1. Column 1 and the sort
  // column came through unchanged.
  EXPECT_EQ(iniFile.ReadString("ListColumnWidths", "ItemListForm", ""), std::to_string(build) + ",1,90,30,180");
  EXPECT_EQ(iniFile.ReadString("ListColumnWidths", "OldForm", "gone"), "gone");
  // With the switch off the designed widths stay.
  LoadListColumnWidths();
  RestoreStoredLayouts = false;
  TItemListForm* g = Form();
  EXPECT_EQ(g->Grid->ColWidths(2), 274);
}

TEST_F(ListFormTest, ListFormAsTheScreenShowsIt) {
  Items(6);
  TItemListForm* f = Form();
  f->SetTitle("Items");
  f->SetAction(2);
  // The range switch is off, so the two touches select rows 2 and 5 and leave those between alone.
  TouchRow(f, 2);
  TouchRow(f, 5);
  screen->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(f->Width(), f->Height());
  // The form is painted on the screen's surface, so its part is cut out from there. The shot then
  // starts at the form's corner, and the button's bounds below index it directly.
  shot.CopyPixels(0, 0, f->BoundsRect(), screen->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/ui/kit/reference", "kit_list_form"));
  // "RESET" over "WIDTHS", both whole inside the key's border: no ink on
  // the rows just inside the border, and a clear row between the lines.
  const TRect key = f->ResetWidthsButton->BoundsRect();
  // A row has ink when one pixel's red, green and blue add up to less than 200 of 765. Two pixels
  // are left out at each side to keep the border from counting.
  auto inkRow = [&](int y) {
    for (int x = key.Left + 2; x < key.Right - 2; ++x)
      if (gfx::RedOf(shot.Pixel(x, y)) + gfx::GreenOf(shot.Pixel(x, y)) + gfx::BlueOf(shot.Pixel(x, y)) < 200)
        return true;
    return false;
  };
  std::vector<int> rows;
  for (int y = key.Top + 1; y < key.Bottom - 1; ++y) rows.push_back(inkRow(y));
  EXPECT_FALSE(rows.front()) << "the first line touches the top border";
  EXPECT_FALSE(rows.back()) << "the last line touches the bottom border";
  int runs = 0;
  // Counts the rows where ink begins after a clear row: clear, ink, ink, clear, ink gives 2, while
  // lines that touch would give 1.
  for (size_t i = 0; i < rows.size(); ++i) runs += rows[i] && (i == 0 || !rows[i - 1]);
  EXPECT_EQ(runs, 2) << "two lines apart";
}
