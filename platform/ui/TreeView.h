// The class library's tree view, as the file screens use it for their
// folder tree: nodes with a text and children, expanded or collapsed, one
// selected node, a top row that scrolls, and rows painted with the canvas.
// A touch or a mouse press on a row selects its node; on the expand mark
// of a node with children it expands or collapses the node instead; a
// double click toggles the node under the pointer.
//
// A node is shown when every ancestor is expanded. Rows are the shown
// nodes in tree order, ItemHeight pixels each; a node's display rectangle
// is its row relative to the top row, so the nodes above the top have
// negative tops. The tree never scrolls past the point where its last row
// is the bottom row of the view (unless everything fits).
//
// Events fire synchronously from the call that causes them: OnExpanding
// and OnCollapsing before the change (they may refuse it), OnExpanded and
// OnCollapsed after it, OnAddition after a node was added, OnChange after
// the selection moved. Nothing is deferred. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Controls.h"

namespace ui {

class TTreeView;

class TTreeNode {
public:
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  const std::string& Text() const { return text_; }
  void SetText(std::string_view text);
  TTreeNode* Parent() const { return parent_; }
  TTreeView* TreeView() const { return tree_; }
  int Count() const { return int(children_.size()); }
  TTreeNode* Item(int i) const { return children_[size_t(i)].get(); }
  bool HasChildren() const { return !children_.empty(); }
  int Level() const;
  int Index() const;  // among its siblings
  // Position in the whole tree, every node counted, parents before their
  // children.
  int AbsoluteIndex() const;
  // Every ancestor expanded.
  bool IsVisible() const;
  bool Expanded() const { return expanded_; }
  // A node without children neither expands nor collapses.
  void Expand(bool Recurse = false);
  void Collapse(bool Recurse = false);
  bool Selected() const;
  // The node's row in client coordinates (the whole width of the view);
  // with TextOnly from where its text starts. Empty for a node not shown.
  TRect DisplayRect(bool TextOnly) const;
  // Removes the node and its children from the tree and frees them.
  void Delete();
  // Sorts the children by text, without regard to case.
  void AlphaSort(bool Recurse);
  void* Data = nullptr;  // the user's, never owned

private:
  friend class TTreeView;
  friend class TTreeNodes;
  TTreeNode(TTreeView* tree, TTreeNode* parent, std::string_view text)
      : tree_(tree), parent_(parent), text_(text) {}
  TTreeView* tree_;
  TTreeNode* parent_;
  std::string text_;
  bool expanded_ = false;
  std::vector<std::unique_ptr<TTreeNode>> children_;
};

// The nodes of one tree view (its Items).
class TTreeNodes {
public:
  explicit TTreeNodes(TTreeView* tree) : tree_(tree) {}
  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;

  // A new last child of Parent (none: a new top node); fires OnAddition.
  TTreeNode* AddChild(TTreeNode* Parent, std::string_view Text);
  // A new last sibling of Sibling (none: a new top node).
  TTreeNode* Add(TTreeNode* Sibling, std::string_view Text);
  // Frees every node; the selection and the top row go without events.
  void Clear();
  // Every node of the tree.
  int Count() const;
  // The node at an absolute index; none outside 0..Count - 1.
  TTreeNode* Item(int AbsoluteIndex) const;
  TTreeNode* GetFirstNode() const { return top_.empty() ? nullptr : top_.front().get(); }
  int TopCount() const { return int(top_.size()); }
  TTreeNode* TopItem(int i) const { return top_[size_t(i)].get(); }
  // Sorts the top nodes (and with Recurse every level) by text, without
  // regard to case.
  void AlphaSort(bool Recurse);
  // Painting waits until the matching EndUpdate.
  void BeginUpdate();
  void EndUpdate();

private:
  friend class TTreeView;
  friend class TTreeNode;
  TTreeView* tree_;
  std::vector<std::unique_ptr<TTreeNode>> top_;
};

using TTVChangedEvent = std::function<void(TObject* sender, TTreeNode* node)>;
using TTVExpandingEvent = std::function<void(TObject* sender, TTreeNode* node, bool& allow)>;
using TTVExpandedEvent = std::function<void(TObject* sender, TTreeNode* node)>;

class TTreeView : public TWinControl {
public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;

  TTreeNodes Items{this};

  // ---- Look ----
  int Indent = 19;       // pixels per level
  int ItemHeight = 16;   // pixels per row
  bool ShowRoot = true;  // expand marks (and room for them) on the top level
  bool ReadOnly = false;
  bool HideSelection = true;  // unfocused trees do not show their selection

  // ---- Selection and scrolling ----
  TTreeNode* Selected() const { return selected_; }
  // Shows the node (its ancestors expand) and scrolls it into view; fires
  // OnChange when the selection moves. None clears the selection.
  void SetSelected(TTreeNode* node);
  // The shown node in the top row; none for an empty tree.
  TTreeNode* TopItem() const;
  // Scrolls so that Node (or, when it is not shown, its nearest shown
  // ancestor) is the top row, as far as the view allows.
  void SetTopItem(TTreeNode* node);
  // The node whose row holds the client point; none below the last row.
  TTreeNode* GetNodeAt(int x, int y) const;
  // Shown rows in all (not only those in view).
  int ShownCount() const;
  // Whole rows the client height holds.
  int RowsInView() const;

  // ---- Events ----
  TTVChangedEvent OnChange;
  TTVExpandingEvent OnExpanding, OnCollapsing;
  TTVExpandedEvent OnExpanded, OnCollapsed, OnAddition;

  // ---- Input ----
  void TouchPress(int x, int y) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DblClick() override;

protected:
  // Asked before a node expands or collapses (after the event); false
  // refuses.
  virtual bool CanExpand(TTreeNode* node);
  // The selection moved (node may be none): fires OnChange.
  virtual void Change(TTreeNode* node);
  virtual bool CanCollapse(TTreeNode* node);
  void PaintBackground() override;

private:
  friend class TTreeNode;
  friend class TTreeNodes;
  // Rows in tree order, and the row of a shown node (-1 otherwise).
  void ShownNodes(std::vector<TTreeNode*>& out) const;
  int RowOf(const TTreeNode* node) const;
  void ClampTop();
  // The nearest shown node at or above node.
  static TTreeNode* ShownAncestor(TTreeNode* node);
  void Press(int x, int y);
  // A node and its subtree are leaving the tree: the selection and the
  // top row move off it.
  void NodeRemoving(TTreeNode* node);
  int TextLeft(const TTreeNode* node) const;
  bool OnMark(const TTreeNode* node, int x) const;
  void Changed();

  TTreeNode* selected_ = nullptr;
  TTreeNode* top_ = nullptr;  // none: the first row
  int updating_ = 0;
};

}  // namespace ui
