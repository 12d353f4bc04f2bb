/*
 * Draws and runs a tree control whose nodes own their children through unique_ptr lists, while the
 * view keeps only plain pointers to the selected node and the top node. Rows are not stored: the
 * open part of the tree is flattened again whenever a row number, a hit test or a repaint needs
 * it. Changes that can remove or hide rows end in Changed, which brings the top node back into
 * range and asks for a repaint. Deleting must first pull both plain pointers off the doomed nodes,
 * and BeginUpdate/EndUpdate hold back the range check during bulk work.
 */
#include "platform/ui/TreeView.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// The expand mark: a box of this size centred in its indent column.
constexpr int kMarkSize = 9;
// Space between the indent columns and the text.
constexpr int kTextGap = 2;
// Selected rows: the class library's highlight colours.
constexpr TColor kHighlight = gfx::clNavy;
constexpr TColor kHighlightText = gfx::clWhite;

// Compares byte by byte without regard to case; a text that is a prefix of another sorts first.
// The casts are needed because tolower is undefined for negative char values, which UTF-8 bytes
// can be.
bool TextBefore(const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) {
  const std::string& x = a->Text();
  const std::string& y = b->Text();
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return std::tolower(static_cast<unsigned char>(p)) < std::tolower(static_cast<unsigned char>(q));
  });
}

void SortNodes(std::vector<std::unique_ptr<TTreeNode>>& nodes, bool recurse) {
  // Stable, so texts differing only in case keep the order they had.
  std::stable_sort(nodes.begin(), nodes.end(), TextBefore);
  if (recurse)
    for (auto& n : nodes) n->AlphaSort(true);
}

// Counts the nodes in tree order before target (all of them when target is
// none or absent); true when target was found.
bool Walk(const std::vector<std::unique_ptr<TTreeNode>>& nodes, const TTreeNode* target, int& count) {
  std::vector<const TTreeNode*> stack;
  // Pushed in reverse so that the first node is popped first. With roots A (child a1) and B, the
  // pops run A, a1, B, so B is found with count 2.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const TTreeNode* n = stack.back();
    stack.pop_back();
    if (n == target) return true;
    ++count;
    for (int i = n->Count() - 1; i >= 0; --i) stack.push_back(n->Item(i));
  }
  return false;
}

// A node counts as within itself; a null node is within nothing.
bool IsWithin(const TTreeNode* node, const TTreeNode* subtree) {
  for (const TTreeNode* n = node; n; n = n->Parent())
    if (n == subtree) return true;
  return false;
}

}  // namespace

// --- TTreeNode -----------------------------------------------------------------

void TTreeNode::SetText(std::string_view text) {
  text_.assign(text);
  tree_->Invalidate();
}

int TTreeNode::Level() const {
  int level = 0;
  for (const TTreeNode* n = parent_; n; n = n->parent_) ++level;
  return level;
}

int TTreeNode::Index() const {
  const auto& list = parent_ ? parent_->children_ : tree_->Items.top_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return int(i);
  return -1;
}

// Counts closed branches too, so this is the tree position that Items.Item takes, not the row on
// screen.
int TTreeNode::AbsoluteIndex() const {
  int count = 0;
  return Walk(tree_->Items.top_, this, count) ? count : -1;
}

// Only the ancestors matter: the node's own open state is ignored, and a root is always visible.
bool TTreeNode::IsVisible() const {
  for (const TTreeNode* n = parent_; n; n = n->parent_)
    if (!n->expanded_) return false;
  return true;
}

void TTreeNode::Expand(bool Recurse) {
  // A node without children leaves here, before OnExpanding could run.
  if (children_.empty()) return;
  if (!expanded_) {
    bool allow = true;
    if (tree_->OnExpanding) tree_->OnExpanding(tree_, this, allow);
    // A refusal also ends a recursive call, so the nodes below stay as they were.
    if (!allow || !tree_->CanExpand(this)) return;
    expanded_ = true;
    tree_->Changed();
    if (tree_->OnExpanded) tree_->OnExpanded(tree_, this);
  }
  if (Recurse)
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->Expand(true);
}

// Children close before the node asks for its own permission, so a refusal here still leaves them
// closed. With c selected in A > B > c, a recursive collapse of A moves the selection to B and
// then to A, running OnChange each time.
void TTreeNode::Collapse(bool Recurse) {
  if (Recurse)
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->Collapse(true);
  if (!expanded_ || children_.empty()) return;
  bool allow = true;
  if (tree_->OnCollapsing) tree_->OnCollapsing(tree_, this, allow);
  if (!allow || !tree_->CanCollapse(this)) return;
  expanded_ = false;
  // A selection that disappears into the collapsed node moves onto it.
  const bool moveSelection = tree_->selected_ && tree_->selected_ != this && IsWithin(tree_->selected_, this);
  tree_->Changed();
  if (moveSelection) tree_->SetSelected(this);
  if (tree_->OnCollapsed) tree_->OnCollapsed(tree_, this);
}

bool TTreeNode::Selected() const { return tree_->selected_ == this; }

TRect TTreeNode::DisplayRect(bool TextOnly) const {
  const int row = tree_->RowOf(this);
  if (row < 0) return {};
  // Relative to the top row, so it is negative for rows scrolled off above: row 5 with top row 2
  // and ItemHeight 16 gives 48.
  const int top = (row - tree_->RowOf(tree_->TopItem())) * tree_->ItemHeight;
  TRect r{0, top, tree_->Width(), top + tree_->ItemHeight};
  if (TextOnly) {
    r.Left = tree_->TextLeft(this);
    r.Right = r.Left + gfx::TextWidth(tree_->Font, text_) + 2 * kTextGap;
  }
  return r;
}

void TTreeNode::Delete() {
  // Copied out because tree_ is gone with the node once it is erased, and Changed must still be
  // called.
  TTreeView* tree = tree_;
  tree->NodeRemoving(this);
  auto& list = parent_ ? parent_->children_ : tree->Items.top_;
  auto it = std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
  // Freeing the node ends this call: nothing of the node is touched after it.
  if (it != list.end()) list.erase(it);
  tree->Changed();
}

void TTreeNode::AlphaSort(bool Recurse) {
  SortNodes(children_, Recurse);
  tree_->Invalidate();
}

// --- TTreeNodes ----------------------------------------------------------------

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, std::string_view Text) {
  auto& list = Parent ? Parent->children_ : top_;
  // The list holds pointers, so the returned node keeps its address when the list grows or is
  // sorted.
  list.push_back(std::unique_ptr<TTreeNode>(new TTreeNode(tree_, Parent, Text)));
  TTreeNode* node = list.back().get();
  tree_->Invalidate();
  if (tree_->OnAddition) tree_->OnAddition(tree_, node);
  return node;
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, std::string_view Text) {
  // Appends at the end of the sibling's list, not beside the sibling; a null sibling adds a root.
  return AddChild(Sibling ? Sibling->Parent() : nullptr, Text);
}

void TTreeNodes::Clear() {
  // Both pointers are dropped before the nodes are freed; OnChange does not run.
  tree_->selected_ = nullptr;
  tree_->top_ = nullptr;
  top_.clear();
  tree_->Invalidate();
}

int TTreeNodes::Count() const {
  int count = 0;
  Walk(top_, nullptr, count);
  return count;
}

TTreeNode* TTreeNodes::Item(int AbsoluteIndex) const {
  if (AbsoluteIndex < 0) return nullptr;
  int left = AbsoluteIndex;
  std::vector<TTreeNode*> stack;
  for (auto it = top_.rbegin(); it != top_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    // Undoes AbsoluteIndex by counting down: for roots A (child a1) and B, Item(2) passes A and a1
    // and returns B. Each call walks from the start.
    if (left-- == 0) return n;
    for (int i = n->Count() - 1; i >= 0; --i) stack.push_back(n->Item(i));
  }
  return nullptr;
}

void TTreeNodes::AlphaSort(bool Recurse) {
  SortNodes(top_, Recurse);
  tree_->Invalidate();
}

void TTreeNodes::BeginUpdate() { ++tree_->updating_; }

void TTreeNodes::EndUpdate() {
  // Calls nest, and only the outermost end runs the range check; an end without a begin is
  // ignored.
  if (tree_->updating_ > 0 && --tree_->updating_ == 0) tree_->Changed();
}

// --- TTreeView -----------------------------------------------------------------

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner) {
  SetColor(gfx::clWindow);
  SetBounds(0, 0, 121, 97);
}

// The nodes go before the control, without events.
TTreeView::~TTreeView() { Items.Clear(); }

// Same walk as the full count, but it goes below open nodes only, so a node's place in the result
// is its row number.
void TTreeView::ShownNodes(std::vector<TTreeNode*>& out) const {
  out.clear();
  std::vector<TTreeNode*> stack;
  for (auto it = Items.top_.rbegin(); it != Items.top_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TTreeNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    if (n->Expanded())
      for (int i = n->Count() - 1; i >= 0; --i) stack.push_back(n->Item(i));
  }
}

int TTreeView::RowOf(const TTreeNode* node) const {
  if (!node || !node->IsVisible()) return -1;
  std::vector<TTreeNode*> rows;
  ShownNodes(rows);
  auto it = std::find(rows.begin(), rows.end(), node);
  return it == rows.end() ? -1 : int(it - rows.begin());
}

int TTreeView::ShownCount() const {
  std::vector<TTreeNode*> rows;
  ShownNodes(rows);
  return int(rows.size());
}

// Whole rows only: a height of 97 with ItemHeight 16 gives 6, though a cut-off seventh is painted.
int TTreeView::RowsInView() const { return ItemHeight > 0 ? Height() / ItemHeight : 0; }

TTreeNode* TTreeView::ShownAncestor(TTreeNode* node) {
  while (node && !node->IsVisible()) node = node->Parent();
  return node;
}

TTreeNode* TTreeView::TopItem() const {
  // The stored node may have been hidden by a collapse since; its nearest shown ancestor then
  // stands in.
  if (top_) return ShownAncestor(top_);
  return Items.GetFirstNode();
}

void TTreeView::SetTopItem(TTreeNode* node) {
  top_ = ShownAncestor(node);
  Changed();
}

void TTreeView::ClampTop() {
  std::vector<TTreeNode*> rows;
  ShownNodes(rows);
  if (rows.empty()) {
    top_ = nullptr;
    return;
  }
  top_ = TopItem();
  const int row = int(std::find(rows.begin(), rows.end(), top_) - rows.begin());
  // The largest top row that still fills the view. With 20 rows and 6 in view it is 14, so a top
  // row of 17 is pulled back to 14; when all rows fit it is 0.
  const int last = std::max(0, int(rows.size()) - RowsInView());
  if (row > last) top_ = rows[size_t(last)];
}

void TTreeView::Changed() {
  if (updating_ == 0) ClampTop();
  Invalidate();
}

void TTreeView::SetSelected(TTreeNode* node) {
  if (node) {
    // Selecting a hidden node opens the way to it, from the top down.
    std::vector<TTreeNode*> ancestors;
    for (TTreeNode* p = node->Parent(); p; p = p->Parent()) ancestors.push_back(p);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) (*it)->Expand();
    // Stays -1 if a handler refused to open an ancestor; the node is then selected without
    // scrolling.
    const int row = RowOf(node);
    const int top = RowOf(TopItem());
    if (row >= 0 && top >= 0) {
      // At least 1, since with 0 the index below would be row + 1 and could run past the list.
      const int rows = std::max(1, RowsInView());
      if (row < top) {
        top_ = node;
      } else if (row >= top + rows) {
        std::vector<TTreeNode*> shown;
        ShownNodes(shown);
        // Scrolls just far enough to make the node the last whole row: row 10 with 6 in view puts
        // row 5 on top.
        top_ = shown[size_t(row - rows + 1)];
      }
      Changed();
    }
  }
  // Comes after the scrolling, so selecting the current node again brings it back into view
  // without running OnChange.
  if (node == selected_) return;
  selected_ = node;
  Invalidate();
  Change(node);
}

void TTreeView::Change(TTreeNode* node) {
  if (OnChange) OnChange(this, node);
}

TTreeNode* TTreeView::GetNodeAt(int, int y) const {
  // Negative y must be caught here, as the division below rounds toward zero and would turn -5
  // into the top row.
  if (y < 0 || ItemHeight <= 0) return nullptr;
  std::vector<TTreeNode*> rows;
  ShownNodes(rows);
  const int top = RowOf(TopItem());
  if (top < 0) return nullptr;
  const size_t row = size_t(top + y / ItemHeight);
  return row < rows.size() ? rows[row] : nullptr;
}

// Asked by Expand and Collapse only after the event handler has allowed the change.
bool TTreeView::CanExpand(TTreeNode*) { return true; }
bool TTreeView::CanCollapse(TTreeNode*) { return true; }

int TTreeView::TextLeft(const TTreeNode* node) const {
  // With ShowRoot the roots get a mark column of their own. At level 1 and Indent 19 the text
  // starts at 40, or at 21 without it.
  const int columns = node->Level() + (ShowRoot ? 1 : 0);
  return columns * Indent + kTextGap;
}

bool TTreeView::OnMark(const TTreeNode* node, int x) const {
  if (!node->HasChildren()) return false;
  // Must match the column used in PaintBackground. Roots get -1 without ShowRoot and so have no
  // mark; elsewhere the whole column width responds, not just the drawn box.
  const int column = node->Level() - (ShowRoot ? 0 : 1);
  if (column < 0) return false;
  return x >= column * Indent && x < (column + 1) * Indent;
}

void TTreeView::Press(int x, int y) {
  TTreeNode* node = GetNodeAt(x, y);
  if (!node) return;
  // A press on the mark opens or closes the node without selecting it, though closing can still
  // move a selection from inside onto it.
  if (OnMark(node, x)) {
    if (node->Expanded())
      node->Collapse();
    else
      node->Expand();
    return;
  }
  SetSelected(node);
}

void TTreeView::TouchPress(int x, int y) { Press(x, y); }

void TTreeView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TWinControl::MouseDown(button, shift, x, y);
  if (button == TMouseButton::mbLeft) Press(x, y);
}

void TTreeView::DblClick() {
  // The node the first click selected opens or closes; the handler comes
  // after, so that it may fill and open a node that had no children.
  if (selected_ && selected_->HasChildren()) {
    if (selected_->Expanded())
      selected_->Collapse();
    else
      selected_->Expand();
  }
  TWinControl::DblClick();
}

void TTreeView::NodeRemoving(TTreeNode* node) {
  // The selection goes without an event, as when the tree is cleared.
  if (selected_ && IsWithin(selected_, node)) selected_ = nullptr;
  // Deleting a root leaves null here, which TopItem reads as the first node.
  if (top_ && IsWithin(top_, node)) top_ = node->Parent();
}

void TTreeView::PaintBackground() {
  TWinControl::PaintBackground();
  std::vector<TTreeNode*> rows;
  ShownNodes(rows);
  const int top = RowOf(TopItem());
  if (top < 0 || ItemHeight <= 0) return;
  Canvas.Font = Font;
  const int textHeight = Canvas.TextHeight("Ag");
  // With HideSelection set, the highlight shows only while the control has the focus.
  const bool showSelection = !HideSelection || Focused();
  for (size_t i = size_t(top); i < rows.size(); ++i) {
    const int y = int(i - size_t(top)) * ItemHeight;
    if (y >= Height()) break;
    const TTreeNode* node = rows[i];
    const int textLeft = TextLeft(node);
    const bool selected = node == selected_ && showSelection;
    if (selected) {
      Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
      Canvas.Brush.Color = kHighlight;
      // Starts at the text and runs to the right edge, leaving the mark columns unhighlighted.
      Canvas.FillRect({textLeft - kTextGap, y, Width(), y + ItemHeight});
    }
    const int column = node->Level() - (ShowRoot ? 0 : 1);
    if (node->HasChildren() && column >= 0) {
      // A box with a minus, or a plus while the node is closed.
      const int left = column * Indent + (Indent - kMarkSize) / 2;
      const int markTop = y + (ItemHeight - kMarkSize) / 2;
      Canvas.Brush.Style = gfx::TBrushStyle::bsSolid;
      Canvas.Brush.Color = gfx::clGray;
      Canvas.FrameRect({left, markTop, left + kMarkSize, markTop + kMarkSize});
      Canvas.Pen.Color = Font.Color;
      // The odd box size gives a true middle pixel, 4 of 0 to 8, on which both strokes cross.
      const int mid = kMarkSize / 2;
      Canvas.MoveTo(left + 2, markTop + mid);
      Canvas.PixelLineTo(left + kMarkSize - 2, markTop + mid);
      if (!node->Expanded()) {
        Canvas.MoveTo(left + mid, markTop + 2);
        Canvas.PixelLineTo(left + mid, markTop + kMarkSize - 2);
      }
    }
    // A clear brush keeps the text from painting over the highlight.
    Canvas.Brush.Style = gfx::TBrushStyle::bsClear;
    Canvas.Font.Color = selected ? kHighlightText : Font.Color;
    Canvas.TextOut(textLeft, y + (ItemHeight - textHeight) / 2, node->Text());
    Canvas.Font.Color = Font.Color;
  }
}

}  // namespace ui
