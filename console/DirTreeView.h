// The folder tree of the file screens (load and save session or presets,
// templates): a tree view whose top nodes are the console's project
// folders and the removable drives holding a medium, each listing its
// sub-folders, with the scroll operations through which a drawn scroller
// beside it drives it (the tree's own scroll bars are never shown).
//
// Folders are listed when the tree is filled, down to the folder the
// screen shows, and one level further whenever a node opens, so that
// every shown folder with sub-folders carries its expand mark. A node's
// folder is its top node's folder followed by the texts of the nodes on
// the way down. A folder that has gone from the disk simply lists nothing.
//
// The selection moving to a node reports that node's folder through
// OnFolderChange, which the screens hand to their file list.
//
// GUI thread only; listing reads the disk synchronously.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/ui/TreeView.h"

class tDirTreeView : public ui::TTreeView {
public:
  explicit tDirTreeView(ui::TComponent* Owner);

  // ---- Scrolling by a drawn scroller ----
  // Rows scrolled off the top; 0 for an empty tree.
  int GetScrollPosition() const;
  // Scrolls so that Index rows are off the top, counting shown nodes only,
  // as far as the tree reaches.
  void SetScrollPosition(int Index);
  // Shown rows in all; 0 for an empty tree.
  int VisibleCount() const;

  // ---- Folders ----
  // Rebuilds the tree: with Internal a top node for the console's
  // "Projects" folder (text: "internal:/Projects") and for the "Projects"
  // folder of every other fixed drive that has one (text: the drive's name
  // and ":/Projects"); with Removable one for the root of every removable
  // drive (text: its name and "[removable]").
  // A drive whose root holds "Boot.eng" gives no node.
  // Each top node lists its folders down to ExpandToFolder and opens; the
  // nodes are sorted by text at every level; the deepest folder on the way
  // to ExpandToFolder is selected (and scrolled near the top), otherwise
  // the first node. True when a removable drive gave a node and no drive
  // arrival is still being looked at.
  bool FillFolders(bool Internal, bool Removable, const std::string& ExpandToFolder);
  // Lists the sub-folders of NodeFolder (those not beginning with ".") as
  // children of Node; the child on the way to ExpandToFolder (which begins
  // with NodeFolder + the child's name + "/", regardless of case) is listed
  // at once the same way. The deepest such child, when none was found
  // before, becomes SelectedNode.
  void AddFolders(ui::TTreeNode* Node, const std::string& NodeFolder, const std::string& ExpandToFolder);
  // The folder of a node, with a trailing "/"; empty for none.
  std::string NodePath(const ui::TTreeNode* Node) const;
  // The node found on the way to the folder asked for, or none.
  ui::TTreeNode* SelectedNode = nullptr;

  // The folder of the node the selection moved to.
  std::function<void(const std::string& Folder)> OnFolderChange;

protected:
  // Opening or closing a node lists its children's sub-folders, so that
  // they show whether they can open in turn.
  bool CanExpand(ui::TTreeNode* Node) override;
  bool CanCollapse(ui::TTreeNode* Node) override;
  void Change(ui::TTreeNode* Node) override;

private:
  void ListChildren(ui::TTreeNode* Node);
  // The folders of the top nodes.
  std::map<const ui::TTreeNode*, std::string> roots_;
};
