/*
 * Folders on disk become tree nodes here, and nodes are turned back into full paths. FillFolders
 * makes the top nodes and records each one's real folder in roots_, because their texts are only
 * labels; AddFolders reads the sub-folders below, and NodePath joins the root folder and the node
 * texts again. Opening or closing a node reads one more level through ListChildren, and a selected
 * node's path goes out through OnFolderChange. The scroll methods work in rows as high as the
 * first node.
 */
#include "console/DirTreeView.h"

#include <cctype>

#include "console/ConsoleBuilder.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Sys.h"

namespace {

// A selected folder deep in the tree is shown this many rows below the top.
constexpr int kRowsAboveSelection = 20;
constexpr const char* kRemovableMark = " [removable]";
// A project folder's node names its drive and the folder, not the whole
// mount path, which would not fit the screens' tree column. The console's
// own drive is the internal one, as the screens' drive key calls it.
constexpr const char* kProjectsMark = ":/Projects";
constexpr const char* kInternalDrive = "internal";

bool StartsWithText(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  // The casts matter for names with bytes above 127: tolower is undefined for a negative char.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool SameFolder(const std::string& a, const std::string& b) {
  return a.size() == b.size() && StartsWithText(a, b);
}

}  // namespace

tDirTreeView::tDirTreeView(ui::TComponent* Owner) : ui::TTreeView(Owner) {}

// ---------------------------------------------------------------------------
// Scrolling

int tDirTreeView::GetScrollPosition() const {
  const ui::TTreeNode* first = Items.GetFirstNode();
  if (!first) return 0;
  const ui::TRect r = first->DisplayRect(false);
  if (r.Height() <= 0) return 0;
  // The first node's top goes negative as the tree scrolls: a top of -60 with rows 20 high gives
  // position 3.
  return -r.Top / r.Height();
}

void tDirTreeView::SetScrollPosition(int Index) {
  int a = GetScrollPosition();
  if (a == Index || !TopItem()) return;
  const int step = a < Index ? 1 : -1;
  const int count = Items.Count();
  int i = TopItem()->AbsoluteIndex();
  // Absolute indexes also count nodes inside closed folders, so i steps over every node while a
  // moves only on a shown one. Going from position 2 to 4 with one hidden node on the way takes
  // three steps. The loop also ends at either end of the tree, which limits an Index out of reach.
  while (a != Index) {
    const int next = i + step;
    if (next < 0 || next >= count) break;
    i = next;
    if (Items.Item(i)->IsVisible()) a += step;
  }
  SetTopItem(Items.Item(i));
}

int tDirTreeView::VisibleCount() const {
  const ui::TTreeNode* first = Items.GetFirstNode();
  if (!first) return 0;
  const ui::TRect top = first->DisplayRect(false);
  if (top.Height() <= 0) return 0;
  int i = Items.Count() - 1;
  while (i > 0 && !Items.Item(i)->IsVisible()) --i;
  // Both edges shift equally with scrolling, so the difference does not depend on the position: a
  // top of -40 and a last bottom of 160 with rows 20 high give 10 rows.
  return (Items.Item(i)->DisplayRect(false).Bottom - top.Top) / top.Height();
}

// ---------------------------------------------------------------------------
// Folders

void tDirTreeView::AddFolders(ui::TTreeNode* Node, const std::string& NodeFolder, const std::string& ExpandToFolder) {
  tFileList list(ddlDirectory);
  list.Fill(sys::IncludeTrailingPathDelimiter(NodeFolder) + "*");
  for (const std::string& entry : list.Items) {
    // Folders come as "[name]"; files and hidden folders are not shown.
    if (entry.size() < 3 || entry.front() != '[' || entry.back() != ']' || entry[1] == '.') continue;
    // "[Live]" has 6 characters, so 4 are taken from position 1: "Live". An entry under 3
    // characters has no name between its brackets and was skipped above.
    const std::string name = entry.substr(1, entry.size() - 2);
    ui::TTreeNode* child = Items.AddChild(Node, name);
    const std::string childFolder = sys::IncludeTrailingPathDelimiter(NodeFolder) + name + "/";
    // Both paths end in a delimiter, so a search for "Show10" does not descend into "Show1".
    if (!ExpandToFolder.empty() && StartsWithText(sys::IncludeTrailingPathDelimiter(ExpandToFolder), childFolder)) {
      AddFolders(child, childFolder, ExpandToFolder);
      // Set after the recursion, so the deepest match gets here first and its parents find
      // SelectedNode already taken.
      if (!SelectedNode) SelectedNode = child;
    }
  }
}

std::string tDirTreeView::NodePath(const ui::TTreeNode* Node) const {
  std::string path;
  for (const ui::TTreeNode* n = Node; n; n = n->Parent()) {
    if (!n->Parent()) {
      // A top node's text is a label such as "internal:/Projects", not a usable path, so its
      // folder comes from roots_.
      auto it = roots_.find(n);
      path = (it != roots_.end() ? it->second : sys::IncludeTrailingPathDelimiter(n->Text())) + path;
    } else {
      path = n->Text() + "/" + path;
    }
  }
  return path;
}

bool tDirTreeView::FillFolders(bool Internal, bool Removable, const std::string& ExpandToFolder) {
  Items.BeginUpdate();
  Items.Clear();
  // The map is keyed by node pointers, which mean nothing once the nodes are cleared; SelectedNode
  // is reset for the same reason.
  roots_.clear();
  SelectedNode = nullptr;
  bool removablePresent = false;
  auto addTop = [&](const std::string& folder, const std::string& text) {
    ui::TTreeNode* node = Items.AddChild(nullptr, text);
    // Must be recorded before Expand below, since opening the node lists its children through
    // NodePath.
    roots_[node] = folder;
    AddFolders(node, folder, ExpandToFolder);
    node->Expand();
  };
  if (Internal) {
    const std::string own = ProjectsFolder();
    if (sys::DirectoryExists(own)) addTop(own, std::string(kInternalDrive) + kProjectsMark);
  }
  for (const sys::TDriveInfo& d : sys::Drives()) {
    if (IsBootDrive(d.Root)) continue;
    if (d.Removable) {
      if (!Removable || !sys::DirectoryExists(d.Root)) continue;
      const std::string mount = sys::ExcludeTrailingPathDelimiter(d.Root);
      // The trailing delimiter had to go first, or no name would be left: "/media/STICK/" gives
      // "STICK". An empty name falls back to the root itself.
      const std::string name = sys::ExtractFileName(mount);
      addTop(d.Root, (name.empty() ? d.Root : name) + kRemovableMark);
      // A drive that has just arrived counts once the arrival thread has
      // looked at it.
      removablePresent = DeviceArrivalIdle();
    } else if (Internal) {
      const std::string projects = d.Root + "Projects/";
      // The console's own Projects folder already has its node from above; the comparison keeps
      // its drive from adding it a second time.
      if (!SameFolder(projects, ProjectsFolder()) && sys::DirectoryExists(projects)) {
        const std::string name = sys::ExtractFileName(sys::ExcludeTrailingPathDelimiter(d.Root));
        addTop(projects, (name.empty() ? std::string(kInternalDrive) : name) + kProjectsMark);
      }
    }
  }
  Items.AlphaSort(true);
  Items.EndUpdate();
  if (SelectedNode) {
    SetSelected(SelectedNode);
    // Read after the sort, which moves nodes. With index 50, node 30 becomes the top row.
    const int index = SelectedNode->AbsoluteIndex();
    if (index > kRowsAboveSelection) SetTopItem(Items.Item(index - kRowsAboveSelection));
  } else if (Items.GetFirstNode()) {
    SetSelected(Items.GetFirstNode());
  }
  return removablePresent;
}

void tDirTreeView::ListChildren(ui::TTreeNode* Node) {
  const std::string folder = NodePath(Node);
  for (int i = 0; i < Node->Count(); ++i) {
    ui::TTreeNode* child = Node->Item(i);
    // A child that already has nodes was listed before, and adding its folders again would
    // duplicate them. One without any is read again each time, so folders created since then
    // appear.
    if (child->HasChildren()) continue;
    // The empty target stops the listing after one level and leaves SelectedNode alone.
    AddFolders(child, folder + child->Text() + "/", "");
    child->AlphaSort(false);
  }
}

bool tDirTreeView::CanExpand(ui::TTreeNode* Node) {
  ListChildren(Node);
  return true;
}

bool tDirTreeView::CanCollapse(ui::TTreeNode* Node) {
  ListChildren(Node);
  return true;
}

void tDirTreeView::Change(ui::TTreeNode* Node) {
  ui::TTreeView::Change(Node);
  // No report goes out when the selection moves to no node.
  if (Node && OnFolderChange) OnFolderChange(NodePath(Node));
}
