// The tree view: its nodes in tree order, expanding and collapsing with
// their events, the selection and the top row, the rows it paints, and
// touch and mouse selection through its form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/Bitmap32.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TreeView.h"

using namespace ui;

namespace {

// Drives a TTreeView inside a shown form and checks its state, its events and its pixels. SetUp
// rebuilds the same nine-node tree for each test, with nothing expanded, and its handlers append
// texts to log, so a test can compare which events came and in what order. Tests act through the
// tree's own methods or through touch and mouse input given to the form in form coordinates. The
// tree lies at (10, 20) and shows five rows of 16, and the expected rows, offsets and pixels rest
// on those numbers.
class TreeViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    tree = new TTreeView(form);
    tree->SetParent(form);
    // Nine rows against five in view make 4 the highest top row once the tree is fully expanded;
    // the scrolling test depends on that.
    tree->SetBounds(10, 20, 200, 5 * 16);  // five rows in view
    tree->Indent = 8;
    // The painting test looks for the selected row in navy without giving the tree the focus
    // itself.
    tree->HideSelection = false;
    // The node can be null here, when the selection becomes empty; it is logged as "-".
    tree->OnChange = [this](TObject*, TTreeNode* n) { log.push_back("change " + (n ? n->Text() : "-")); };
    tree->OnExpanded = [this](TObject*, TTreeNode* n) { log.push_back("expanded " + n->Text()); };
    tree->OnCollapsed = [this](TObject*, TTreeNode* n) { log.push_back("collapsed " + n->Text()); };
    // a (b (c, d), e), f, g, h, i
    a = tree->Items.AddChild(nullptr, "a");
    b = tree->Items.AddChild(a, "b");
    c = tree->Items.AddChild(b, "c");
    d = tree->Items.AddChild(b, "d");
    e = tree->Items.AddChild(a, "e");
    // No pointers are kept to these four: tests reach them as absolute indexes 5 to 8.
    for (const char* t : {"f", "g", "h", "i"}) tree->Items.AddChild(nullptr, t);
    form->Show();
  }
  void TearDown() override { delete form; }
  void Touch(int x, int y) {
    // Press and release go to the form's handle, so the form's way of finding the touched control
    // is tested along with the tree.
    sys::SendMessage(form->Handle(), UM_TOUCHSCREEN, tsTouch, TouchPoint(x, y));
    sys::SendMessage(form->Handle(), UM_TOUCHSCREEN, tsRelease, TouchPoint(x, y));
  }
  std::vector<std::string> Texts(const std::vector<TTreeNode*>& nodes) {
    std::vector<std::string> t;
    for (auto* n : nodes) t.push_back(n ? n->Text() : "-");
    return t;
  }

  TForm* form;
  TTreeView* tree;
  // The tree owns the nodes: after b->Delete() the pointers b, c and d are stale, and after
  // Items.Clear() all five are.
  TTreeNode *a, *b, *c, *d, *e;
  std::vector<std::string> log;
};

}  // namespace

// The absolute index walks parent before children: a 0, b 1, c 2, d 3, e 4, f 5. Index counts
// among siblings, so d and e are both 1.
TEST_F(TreeViewTest, NodesCountInTreeOrderWhetherShownOrNot) {
  EXPECT_EQ(tree->Items.Count(), 9);
  const struct {
    TTreeNode* node;
    int absolute, level, index;
  } table[] = {{a, 0, 0, 0}, {b, 1, 1, 0}, {c, 2, 2, 0}, {d, 3, 2, 1}, {e, 4, 1, 1}};
  for (const auto& r : table) {
    EXPECT_EQ(r.node->AbsoluteIndex(), r.absolute) << r.node->Text();
    EXPECT_EQ(tree->Items.Item(r.absolute), r.node);
    EXPECT_EQ(r.node->Level(), r.level) << r.node->Text();
    EXPECT_EQ(r.node->Index(), r.index) << r.node->Text();
  }
  EXPECT_EQ(tree->Items.Item(5)->Text(), "f");
  EXPECT_EQ(tree->Items.Item(9), nullptr);
  EXPECT_EQ(tree->Items.Item(-1), nullptr);
  EXPECT_EQ(tree->ShownCount(), 5) << "only the top nodes while nothing is expanded";
  EXPECT_FALSE(c->IsVisible());
  EXPECT_TRUE(c->DisplayRect(false).IsEmpty());
}

TEST_F(TreeViewTest, SortingIgnoresCaseAndReachesEveryLevelWhenAsked) {
  TTreeView t(nullptr);
  TTreeNode* z = t.Items.AddChild(nullptr, "Zulu");
  t.Items.AddChild(nullptr, "alpha");
  t.Items.AddChild(z, "b");
  t.Items.AddChild(z, "A");
  t.Items.AlphaSort(false);
  // Compared as bytes, "Zulu" would come first, since Z is 0x5A and a is 0x61.
  EXPECT_EQ(t.Items.Item(0)->Text(), "alpha");
  EXPECT_EQ(z->Item(0)->Text(), "b") << "children stay without Recurse";
  t.Items.AlphaSort(true);
  EXPECT_EQ(z->Item(0)->Text(), "A");
  // The order is now alpha 0, Zulu 1, A 2, b 3.
  EXPECT_EQ(z->Item(1)->AbsoluteIndex(), 3);
}

TEST_F(TreeViewTest, ExpandingAsksFirstAndMayFillTheChildrenOnTheWay) {
  bool allow = false;
  tree->OnExpanding = [&](TObject*, TTreeNode* n, bool& ok) {
    log.push_back("expanding " + n->Text());
    ok = allow;
    // A handler lists the children's children so that they show marks.
    if (allow && n == a) tree->Items.AddChild(e, "e1");
  };
  a->Expand();
  EXPECT_FALSE(a->Expanded()) << "refused";
  allow = true;
  a->Expand();
  EXPECT_TRUE(a->Expanded());
  EXPECT_TRUE(e->HasChildren());
  EXPECT_EQ(log, (std::vector<std::string>{"expanding a", "expanding a", "expanded a"}));
  // Five top nodes plus b and e; e1 is still hidden under e.
  EXPECT_EQ(tree->ShownCount(), 7);
  c->Expand();
  EXPECT_FALSE(c->Expanded()) << "a node without children does not expand";
  // a is already open, so the call works on its descendants: b shows c and d, e shows e1, and 7
  // rows become 10.
  a->Expand(true);
  EXPECT_TRUE(b->Expanded());
  EXPECT_TRUE(c->IsVisible());
  EXPECT_EQ(tree->ShownCount(), 10);
}

TEST_F(TreeViewTest, CollapsingMovesAHiddenSelectionOntoTheCollapsedNode) {
  tree->SetSelected(c);
  EXPECT_TRUE(a->Expanded() && b->Expanded()) << "selecting a hidden node opens the way to it";
  EXPECT_TRUE(c->Selected());
  // Selecting c logged the expansions and a change; they are dropped so that the comparison below
  // sees the collapse alone.
  log.clear();
  a->Collapse();
  EXPECT_EQ(tree->Selected(), a);
  EXPECT_EQ(log, (std::vector<std::string>{"change a", "collapsed a"}));
  EXPECT_TRUE(b->Expanded()) << "the children keep their state under a collapsed node";
  a->Expand();
  EXPECT_TRUE(c->IsVisible());
}

TEST_F(TreeViewTest, TheTopRowScrollsAndDisplayRectsFollowIt) {
  a->Expand(true);  // 9 shown rows, 5 in view
  tree->SetTopItem(c);
  EXPECT_EQ(tree->TopItem(), c);
  EXPECT_EQ(a->DisplayRect(false).Top, -2 * 16) << "rows above the top have negative tops";
  EXPECT_EQ(d->DisplayRect(false).Top, 16);
  EXPECT_EQ(d->DisplayRect(true).Left, 3 * 8 + 2) << "text after the marks of its level";
  // i is row 8, but the top stops at 9 - 5 = 4, which is e.
  tree->SetTopItem(tree->Items.Item(8));
  EXPECT_EQ(tree->TopItem(), e) << "the last row stays at the bottom of the view";
  // Collapsing the node that holds the top row makes it the top.
  tree->SetTopItem(d);
  // With c and d hidden, seven rows remain and the top may be at most row 2; b is row 1, so it can
  // be the top.
  b->Collapse();
  EXPECT_EQ(tree->TopItem(), b);
  // Selecting a row out of view scrolls it in at the nearest edge.
  tree->SetTopItem(a);
  // Row 8 comes in at the bottom edge, which puts row 8 - 4 = 4 at the top: e.
  tree->SetSelected(tree->Items.Item(8));
  EXPECT_EQ(tree->TopItem()->Text(), "e");
  tree->SetSelected(a);
  EXPECT_EQ(tree->TopItem(), a);
}

TEST_F(TreeViewTest, DeletingTakesTheSubtreeAndLeavesNoSelectionBehind) {
  tree->SetSelected(d);
  log.clear();
  b->Delete();
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_TRUE(log.empty()) << "no event for a selection that went with its node";
  // b takes c and d with it, 9 - 3 = 6, and e moves up to directly after a.
  EXPECT_EQ(tree->Items.Count(), 6);
  EXPECT_EQ(e->AbsoluteIndex(), 1);
  tree->Items.Clear();
  EXPECT_EQ(tree->Items.Count(), 0);
  EXPECT_EQ(tree->TopItem(), nullptr);
  EXPECT_EQ(tree->GetNodeAt(5, 5), nullptr);
}

TEST_F(TreeViewTest, RowsArePaintedWithTheSelectionAndTheExpandMarks) {
  tree->SetSelected(tree->Items.Item(5));  // f, the second row
  form->PaintAll();
  const gfx::TBitmap32& s = form->Surface();
  const uint32_t navy = gfx::Color32(gfx::clNavy), window = gfx::Color32(gfx::clWindow);
  // The tree lies at (10, 20): row 1 spans y 36..51.
  EXPECT_EQ(s.Pixel(10 + 190, 20 + 16 + 8), navy) << "the selected row is highlighted";
  EXPECT_EQ(s.Pixel(10 + 190, 20 + 8), window);
  int ink = 0;
  for (int y = 36; y < 52; ++y)
    for (int x = 10 + 8; x < 60; ++x)
      if (s.Pixel(x, y) != navy) ++ink;
  EXPECT_GT(ink, 5) << "the selected row's text";
  // a has children: its mark sits in the first column (the top level has
  // one with ShowRoot).
  int mark = 0;
  for (int y = 20; y < 36; ++y)
    for (int x = 10; x < 18; ++x)
      if (s.Pixel(x, y) != window) ++mark;
  EXPECT_GT(mark, 10);
  // After a scroll the rows move up.
  a->Expand(true);
  // The rows are now a, b, c, d, e, f and so on; with c on top, f is the fourth and the unselected
  // d the second.
  tree->SetTopItem(c);
  form->PaintAll();
  EXPECT_EQ(form->Surface().Pixel(10 + 190, 20 + 3 * 16 + 8), navy) << "f is now the fourth row";
  EXPECT_EQ(form->Surface().Pixel(10 + 190, 20 + 16 + 8), window);
}

TEST_F(TreeViewTest, ATouchOrAClickSelectsTheRowAndOnTheMarkOpensOrClosesIt) {
  // The tree at (10, 20); rows of 16; the mark column 0..7 on the top level.
  Touch(10 + 50, 20 + 16 + 4);
  EXPECT_EQ(tree->Selected()->Text(), "f");
  Touch(10 + 3, 20 + 4);
  EXPECT_TRUE(a->Expanded()) << "a touch on the mark opens the node";
  EXPECT_EQ(tree->Selected()->Text(), "f") << "and selects nothing";
  // With a open the rows are a, b, e, f, so the third row is e.
  Touch(10 + 50, 20 + 2 * 16 + 4);
  EXPECT_EQ(tree->Selected(), e);
  form->MouseInput(TCustomForm::TMouseAction::Down, TMouseButton::mbLeft, ssLeft, 10 + 50, 20 + 16 + 4);
  form->MouseInput(TCustomForm::TMouseAction::Up, TMouseButton::mbLeft, 0, 10 + 50, 20 + 16 + 4);
  EXPECT_EQ(tree->Selected(), b);
  form->MouseInput(TCustomForm::TMouseAction::DblClick, TMouseButton::mbLeft, ssLeft, 10 + 50, 20 + 16 + 4);
  EXPECT_TRUE(b->Expanded()) << "a double click opens the selected node";
  Touch(10 + 50, 20 + 20 * 16);
  EXPECT_EQ(tree->Selected(), b) << "below the last row nothing changes";
  tree->ShowRoot = false;
  Touch(10 + 3, 20 + 4);
  EXPECT_EQ(tree->Selected(), a) << "without root marks the top level has no mark to touch";
  EXPECT_TRUE(a->Expanded());
}
