// The file screens' folder tree over a folder of this test: the project
// folders and removable drives it shows, opening nodes, the file list
// following the selection, folders that went from the disk, and the
// scroll operations a drawn scroller uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/DirTreeView.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "core/model/ConsoleTypes.h"
#include "platform/sys/Drives.h"
#include "platform/ui/Forms.h"
#include "support/TempDir.h"

namespace {

class DirTreeView : public ::testing::Test {
protected:
  void SetUp() override {
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    // A fixed drive of its own and a stick, both folders of this test.
    Folder("drive");
    Folder("stick");
    sys::SetDrives({{dir.path() + "/drive/", false}, {dir.path() + "/stick/", true}});
    form = new ui::TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    tree = new tDirTreeView(form);
    tree->SetParent(form);
    tree->SetBounds(0, 0, 136, 5 * 16);  // five rows in view
    tree->Indent = 8;
    tree->ShowRoot = false;
    tree->OnFolderChange = [this](const std::string& folder) {
      folders.push_back(folder);
      files.Fill(folder + "*.ses");
    };
    form->Show();
  }
  void TearDown() override {
    delete form;
    sys::SetDrives({});
  }
  void Folder(const std::string& name) { std::filesystem::create_directories(dir.file(name)); }
  void File(const std::string& name) { std::ofstream(dir.file(name)) << "x"; }
  std::vector<std::string> Children(const ui::TTreeNode* n) const {
    std::vector<std::string> t;
    for (int i = 0; i < n->Count(); ++i) t.push_back(n->Item(i)->Text());
    return t;
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> t;
    for (int i = 0; i < files.Count(); ++i) t.push_back(files.Rec(i)->FileName);
    return t;
  }
  ui::TTreeNode* Find(const std::string& text) const {
    for (int i = 0; i < tree->Items.Count(); ++i)
      if (tree->Items.Item(i)->Text() == text) return tree->Items.Item(i);
    return nullptr;
  }

  testsupport::TempDir dir;
  ui::TForm* form;
  tDirTreeView* tree;
  tFileDisplayList files;
  std::vector<std::string> folders;
};

}  // namespace

TEST_F(DirTreeView, TheProjectFoldersAndSticksAreListedDownToTheCurrentFolderWhichIsSelected) {
  for (const char* f : {"Projects/tour/day1", "Projects/tour/day2/x", "Projects/band", "Projects/.trash",
                        "drive/Projects/old", "stick/gigs"})
    Folder(f);
  File("Projects/tour/day2/a.ses");
  File("Projects/tour/day2/notes.txt");
  File("Projects/top.ses");

  EXPECT_TRUE(tree->FillFolders(true, true, ProjectsFolder() + "tour/day2/"));
  ASSERT_EQ(tree->Items.TopCount(), 3);
  const std::vector<std::string> tops = {tree->Items.TopItem(0)->Text(), tree->Items.TopItem(1)->Text(),
                                         tree->Items.TopItem(2)->Text()};
  EXPECT_EQ(tops, (std::vector<std::string>{"drive:/Projects", "internal:/Projects", "stick [removable]"}));
  const ui::TTreeNode* projects = tree->Items.TopItem(1);
  EXPECT_EQ(Children(projects), (std::vector<std::string>{"band", "tour"})) << "no hidden folders, no files";
  ASSERT_NE(tree->Selected(), nullptr);
  EXPECT_EQ(tree->Selected()->Text(), "day2");
  EXPECT_EQ(tree->NodePath(tree->Selected()), ProjectsFolder() + "tour/day2/");
  EXPECT_EQ(tree->NodePath(tree->Items.TopItem(2)), dir.path() + "/stick/");
  EXPECT_EQ(tree->NodePath(Find("gigs")), dir.path() + "/stick/gigs/");
  // The file list follows the selection.
  EXPECT_EQ(folders.back(), ProjectsFolder() + "tour/day2/");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a.ses"}));

  // Without the removable drive button only the internal folders; a stick
  // that has gone gives no node either.
  EXPECT_FALSE(tree->FillFolders(true, false, ""));
  EXPECT_EQ(tree->Items.TopCount(), 2);
  sys::SetDrives({{dir.path() + "/drive/", false}});
  EXPECT_FALSE(tree->FillFolders(false, true, ""));
  EXPECT_EQ(tree->Items.TopCount(), 0);
  EXPECT_EQ(tree->GetScrollPosition(), 0);
  EXPECT_EQ(tree->VisibleCount(), 0);
}

TEST_F(DirTreeView, OpeningANodeListsItsChildrensFoldersSoThatTheyShowTheirMarks) {
  for (const char* f : {"Projects/tour/day1", "Projects/tour/day2/x/y", "Projects/band"}) Folder(f);
  tree->FillFolders(true, false, "");
  ASSERT_EQ(tree->Items.TopCount(), 1);
  EXPECT_EQ(tree->Selected(), tree->Items.GetFirstNode()) << "nothing asked for: the first node";
  ui::TTreeNode* tour = Find("tour");
  ASSERT_NE(tour, nullptr);
  EXPECT_TRUE(tour->HasChildren()) << "listed when its parent opened";
  EXPECT_FALSE(tour->Expanded());
  ui::TTreeNode* day2 = Find("day2");
  EXPECT_FALSE(day2->HasChildren()) << "two levels down: not listed yet";
  // A touch on tour's mark (the second level's first column) opens it.
  const ui::TRect r = tour->DisplayRect(false);
  sys::SendMessage(form->Handle(), ui::UM_TOUCHSCREEN, ui::tsTouch, ui::TouchPoint(3, r.Top + 4));
  sys::SendMessage(form->Handle(), ui::UM_TOUCHSCREEN, ui::tsRelease, ui::TouchPoint(3, r.Top + 4));
  EXPECT_TRUE(tour->Expanded());
  EXPECT_EQ(Children(day2), (std::vector<std::string>{"x"}));
  EXPECT_FALSE(Find("y")) << "only one level further";
  // A touch on a row selects it and the list shows that folder.
  File("Projects/tour/day1/b.ses");
  const ui::TRect d1 = Find("day1")->DisplayRect(false);
  sys::SendMessage(form->Handle(), ui::UM_TOUCHSCREEN, ui::tsTouch, ui::TouchPoint(60, d1.Top + 4));
  sys::SendMessage(form->Handle(), ui::UM_TOUCHSCREEN, ui::tsRelease, ui::TouchPoint(60, d1.Top + 4));
  EXPECT_EQ(tree->Selected()->Text(), "day1");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"b.ses"}));
}

TEST_F(DirTreeView, AFolderRemovedFromTheDiskListsNothingAndGoesAtTheNextFill) {
  for (const char* f : {"Projects/tour/day1", "Projects/tour/day2", "Projects/band/live"}) Folder(f);
  File("Projects/tour/day2/a.ses");
  tree->FillFolders(true, false, ProjectsFolder() + "tour/day2/");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a.ses"}));
  ui::TTreeNode* band = Find("band");
  ASSERT_NE(band, nullptr);
  std::filesystem::remove_all(dir.file("Projects/tour/day2"));
  std::filesystem::remove_all(dir.file("Projects/band/live"));
  // Its node stays until the tree is filled again; choosing it lists nothing.
  tree->SetSelected(Find("day1"));
  tree->SetSelected(Find("day2"));
  EXPECT_EQ(folders.back(), ProjectsFolder() + "tour/day2/");
  EXPECT_TRUE(Listed().empty());
  band->Expand();
  EXPECT_TRUE(band->Expanded()) << "its child was listed before the folder went";
  EXPECT_FALSE(Find("live")->HasChildren());
  // Filled again on the old folder: the path stops where the disk does.
  tree->FillFolders(true, false, ProjectsFolder() + "tour/day2/");
  EXPECT_EQ(Find("day2"), nullptr);
  EXPECT_EQ(Find("live"), nullptr);
  EXPECT_EQ(tree->Selected()->Text(), "tour") << "the deepest folder left on the way";
  EXPECT_EQ(folders.back(), ProjectsFolder() + "tour/");
}

TEST_F(DirTreeView, TheScrollerScrollsByShownRowsOnly) {
  // 30 folders, each with a closed sub-folder: 31 rows shown, 61 nodes.
  for (int i = 0; i < 30; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Projects/f%02d/sub", i);
    Folder(name);
  }
  tree->FillFolders(true, false, "");
  ASSERT_EQ(tree->Items.Count(), 61);
  EXPECT_EQ(tree->VisibleCount(), 31);
  EXPECT_EQ(tree->GetScrollPosition(), 0);
  tree->SetScrollPosition(7);
  EXPECT_EQ(tree->GetScrollPosition(), 7);
  EXPECT_EQ(tree->TopItem()->Text(), "f06") << "hidden sub-folders are not counted";
  tree->SetScrollPosition(3);
  EXPECT_EQ(tree->GetScrollPosition(), 3);
  // Past the end: as far as the view allows (the last row at the bottom).
  tree->SetScrollPosition(100);
  EXPECT_EQ(tree->GetScrollPosition(), 31 - 5);
  tree->SetScrollPosition(0);
  EXPECT_EQ(tree->GetScrollPosition(), 0);
  // An open folder adds its row.
  Find("f00")->Expand();
  EXPECT_EQ(tree->VisibleCount(), 32);

}

TEST_F(DirTreeView, ACurrentFolderDeepInTheListIsShownTwentyRowsBelowTheTop) {
  for (int i = 0; i < 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Projects/f%02d", i);
    Folder(name);
  }
  tree->SetBounds(0, 0, 136, 25 * 16);
  tree->FillFolders(true, false, ProjectsFolder() + "f50/");
  EXPECT_EQ(tree->Selected()->Text(), "f50");
  EXPECT_EQ(tree->TopItem()->Text(), "f30");
  EXPECT_EQ(tree->GetScrollPosition(), 31);
  // Near the top nothing scrolls.
  tree->FillFolders(true, false, ProjectsFolder() + "f10/");
  EXPECT_EQ(tree->Selected()->Text(), "f10");
  EXPECT_EQ(tree->GetScrollPosition(), 0);
}
