// The load screen as the program opens it (command 410 on the main form):
// the folders of the drives in the drive table, the files of the chosen
// folder with their summaries, sorting, the rows that cannot be used, the
// backup marks and copies, renaming and deleting files and folders, a
// removable drive coming and going, and OK handing the file to the load
// command through the main window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/ConsoleBuilder.h"
#include "console/DirTreeView.h"
#include "console/PartialLoadPanel.h"
#include "console/SessionCommands.h"
#include "console/SessionLoad.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Messages.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

class LoadScreen : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    std::filesystem::create_directories(dir.file("drive"));
    std::filesystem::create_directories(dir.file("stick"));
    sys::SetDrives({{dir.file("drive") + "/", false}, {dir.file("stick") + "/", true}});
  }
  void TearDown() override {
    if (FileScreen) FileScreen->CloseScreen();
    sys::ProcessMessages();
    sys::SetDrives({});
    MasterFormWorld::TearDown();
  }
  void Reset() override {
    ResetRunState();
    FileCommandPath.clear();
    PartialLoadPending = false;
    SaveLoadFilter = tSaveLoadFilter();
  }
  static void WriteSession(const std::string& path, float value) {
    WriteSessionHolding(FirstController(), path, value);
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // Opens the screen through its command on the session's folder.
  TLoadSessionForm& Open(const std::string& session) {
    ::SessionFileName = session;
    CommandList->Execute(410, 0, 0, 1, true);
    EXPECT_NE(LoadSessionForm, nullptr);
    return *LoadSessionForm;
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (int i = 0; i < LoadSessionForm->DisplayList->Count(); ++i)
      names.push_back(LoadSessionForm->DisplayList->Rec(i)->FileName);
    return names;
  }
  int RowOf(const std::string& name) const {
    for (int i = 0; i < LoadSessionForm->DisplayList->Count(); ++i)
      if (LoadSessionForm->DisplayList->Rec(i)->FileName == name) return i + 1;
    return -1;
  }
  std::vector<std::string> TopNodes() const {
    std::vector<std::string> t;
    for (int i = 0; i < LoadSessionForm->TreeView->Items.Count(); ++i)
      if (!LoadSessionForm->TreeView->Items.Item(i)->Parent()) t.push_back(LoadSessionForm->TreeView->Items.Item(i)->Text());
    return t;
  }
  ui::TTreeNode* Node(const std::string& text) const {
    for (int i = 0; i < LoadSessionForm->TreeView->Items.Count(); ++i)
      if (LoadSessionForm->TreeView->Items.Item(i)->Text() == text) return LoadSessionForm->TreeView->Items.Item(i);
    return nullptr;
  }
  static void Answer(bool yes) {
    ASSERT_NE(ActiveConfirmForm, nullptr);
    tConfirmForm* box = ActiveConfirmForm;
    box->ButtonChange(yes ? box->YesButton : box->NoButton);
    sys::ProcessMessages();
  }
  static void Touch(const std::string& path, int secondsAgo) {
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
  }
  void Junk(const std::string& path) {
    std::filesystem::create_directories(sys::ExtractFilePath(path));
    std::ofstream(path) << std::string(600, 'z');
  }
};

}  // namespace

TEST_F(LoadScreen, TheTreeShowsTheProjectFoldersAndSticksDownToTheSessionsFolder) {
  WriteSession(ProjectsFolder() + "tour/day1/a.ses", 1.0f);
  std::filesystem::create_directories(ProjectsFolder() + "tour/day2/x");
  std::filesystem::create_directories(ProjectsFolder() + "band");
  std::filesystem::create_directories(dir.file("drive/Projects/old"));
  std::filesystem::create_directories(dir.file("stick/gigs"));
  // A drive carrying the system the console boots from is never offered.
  std::filesystem::create_directories(dir.file("boot/Projects/secret"));
  std::ofstream(dir.file("boot/Boot.eng")) << "x";
  sys::SetDrives({{dir.file("drive") + "/", false}, {dir.file("stick") + "/", true}, {dir.file("boot") + "/", false}});

  TLoadSessionForm& s = Open(ProjectsFolder() + "tour/day1/a.ses");
  EXPECT_EQ(s.Title(), "Load Session");
  EXPECT_EQ(s.Width(), 1016);
  EXPECT_EQ(s.Height(), 563);
  EXPECT_EQ(s.ReturnedPath, ProjectsFolder() + "tour/day1/");
  // Top nodes sorted by their text, each naming its drive whole within the
  // tree's column, however deep the drive's folder lies.
  EXPECT_EQ(TopNodes(), (std::vector<std::string>{"drive:/Projects", "internal:/Projects"}));
  const auto showsWhole = [&](const std::string& top) {
    const ui::TTreeNode* node = Node(top);
    const gfx::TRect text = node ? node->DisplayRect(true) : gfx::TRect{};
    return !text.IsEmpty() && text.Left >= 0 && text.Right <= s.TreeView->ClientRect().Right;
  };
  EXPECT_LE(s.TreeView->BoundsRect().Right, s.FolderBevel->BoundsRect().Right);
  for (const std::string& top : TopNodes()) EXPECT_TRUE(showsWhole(top)) << top << " is cut at the column's edge";
  ASSERT_NE(s.TreeView->Selected(), nullptr);
  EXPECT_EQ(s.TreeView->Selected()->Text(), "day1");
  EXPECT_TRUE(Node("tour")->Expanded());
  EXPECT_EQ(Node("day2")->Count(), 1) << "other folders show their own sub-folders, collapsed";
  EXPECT_FALSE(Node("day2")->Expanded());
  EXPECT_EQ(Node("secret"), nullptr);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a.ses"}));
  EXPECT_TRUE(s.RemovableDriveButton->Enabled());

  // The removable drive: its root and folders, and the files there.
  WriteSession(dir.file("stick/gigs/b.ses"), 2.0f);
  Press(s.RemovableDriveButton);
  EXPECT_EQ(s.InternalDriveButton->Value(), 0);
  EXPECT_EQ(TopNodes(), (std::vector<std::string>{"stick [removable]"}));
  EXPECT_TRUE(showsWhole("stick [removable]"));
  ASSERT_NE(Node("gigs"), nullptr);
  s.TreeView->SetSelected(Node("gigs"));
  EXPECT_EQ(s.ReturnedPath, dir.file("stick/gigs/"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"b.ses"}));
  // Back to the internal drive, where the screen was.
  Press(s.InternalDriveButton);
  EXPECT_EQ(s.ReturnedPath, ProjectsFolder() + "tour/day1/");
}

TEST_F(LoadScreen, TheMenuKeyOpensTheScreenAndLightsWhileItIsOpen) {
  WriteSession(ProjectsFolder() + "s/a.ses", 1.0f);
  ::SessionFileName = ProjectsFolder() + "s/a.ses";
  // The Files menu's "Load Session" key.
  tKXButton32* key = form->MenuButton("FilesMenuPanelItem2");
  ASSERT_NE(key, nullptr);
  Initialising = false;  // the menu answers once the console has started
  Press(key);
  ASSERT_NE(LoadSessionForm, nullptr);
  form->RefreshMenuButtons();
  EXPECT_EQ(key->Value(), 1);
  Press(LoadSessionForm->CancelButton);
  sys::ProcessMessages();
  EXPECT_EQ(LoadSessionForm, nullptr);
  form->RefreshMenuButtons();
  EXPECT_EQ(key->Value(), 0);
}

TEST_F(LoadScreen, WithoutProjectsFolderTheTreeIsEmptyAndTheOperatorIsTold) {
  sys::SetDrives({{dir.file("drive") + "/", false}});
  TLoadSessionForm& s = Open(dir.file("elsewhere/a.ses"));
  EXPECT_EQ(s.TreeView->Items.Count(), 0);
  EXPECT_TRUE(Shown("No Projects folder found"));
  EXPECT_FALSE(s.OKButton->Enabled());
}

TEST_F(LoadScreen, TheHeadersSortByDateAndByNameEachWayInTurn) {
  const std::string folder = ProjectsFolder() + "s/";
  for (const char* n : {"b.ses", "a.ses", "c.ses"}) WriteSession(folder + n, 1.0f);
  Touch(folder + "b.ses", 300);
  Touch(folder + "a.ses", 200);
  Touch(folder + "c.ses", 100);
  TLoadSessionForm& s = Open(folder + "a.ses");
  const struct {
    int header;
    std::vector<std::string> order;
  } steps[] = {
      {-1, {"c.ses", "a.ses", "b.ses"}},  // as opened: newest first
      {1, {"b.ses", "a.ses", "c.ses"}},   // oldest first
      {1, {"c.ses", "a.ses", "b.ses"}},   // newest first again
      {0, {"a.ses", "b.ses", "c.ses"}},   // A to Z
      {0, {"c.ses", "b.ses", "a.ses"}},   // Z to A
  };
  for (const auto& step : steps) {
    if (step.header >= 0) s.SelectHeader(step.header);
    EXPECT_EQ(Listed(), step.order) << "after a touch on header " << step.header;
    for (size_t r = 0; r < step.order.size(); ++r) EXPECT_EQ(s.Grid->Cells(0, int(r) + 1), step.order[r]);
  }
}

TEST_F(LoadScreen, AGreyRowCannotBeChosenLoadedOrPartlyLoaded) {
  const std::string folder = ProjectsFolder() + "s/";
  WriteSession(folder + "good.ses", 1.0f);
  Junk(folder + "old.ses");
  TLoadSessionForm& s = Open(folder + "good.ses");
  const int old = RowOf("old.ses");
  ASSERT_GT(old, 0);
  EXPECT_TRUE(s.DisplayList->Rec(old - 1)->OldFormat);
  EXPECT_EQ(s.Grid->Cells(4, old), "") << "a grey row shows no summary";
  s.SelectRow(0, old);
  EXPECT_EQ(s.ActiveRow, 0);
  EXPECT_FALSE(s.OKButton->Enabled());
  EXPECT_FALSE(s.PartialLoadButton->Enabled());
  s.SelectRow(0, RowOf("good.ses"));
  EXPECT_TRUE(s.OKButton->Enabled());
  EXPECT_TRUE(s.PartialLoadButton->Enabled());
  EXPECT_EQ(s.Grid->Cells(4, RowOf("good.ses")), std::to_string(s.DisplayList->Rec(RowOf("good.ses") - 1)->nInputs));
}

TEST_F(LoadScreen, TheRateColumnMarksTheatreAndBroadcastSessionsOnly) {
  const std::string folder = ProjectsFolder() + "s/";
  // The console record's ExtensionsUsed byte in the file's header.
  constexpr std::streamoff kExtensionsAt = 37;
  const struct {
    const char* name;
    int extensions;  // -1: as this console writes it
    const char* rate;
  } cases[] = {{"own.ses", -1, "48"}, {"theatre.ses", 4 + 8 + 16, "48 T"}, {"broadcast.ses", 8, "48 B"}};
  for (const auto& c : cases) {
    WriteSession(folder + c.name, 1.0f);
    if (c.extensions >= 0) {
      std::fstream f(folder + c.name, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(kExtensionsAt);
      f.put(char(c.extensions));
    }
  }
  TLoadSessionForm& s = Open(folder + "own.ses");
  for (const auto& c : cases) EXPECT_EQ(s.Grid->Cells(8, RowOf(c.name)), c.rate) << c.name;
}

TEST_F(LoadScreen, OKHandsTheFileToTheLoadCommandWhichLoadsIt) {
  const std::string folder = ProjectsFolder() + "Tour/";
  WriteSession(folder + "Gig.ses", 7.5f);
  WriteSession(folder + "other.ses", 1.0f);
  ::SessionFileName = folder + "other.ses";
  TLoadSessionForm& s = Open(folder + "other.ses");
  SetSessionChanged(false);
  s.SelectRow(0, RowOf("Gig.ses"));
  Press(s.OKButton);
  EXPECT_EQ(LoadSessionForm, nullptr) << "the screen closes on OK";
  // The load runs from the main message loop: the folder and the name as
  // they are on disk.
  sys::ProcessMessages();
  EXPECT_EQ(::SessionFileName, folder + "Gig.ses");
  EXPECT_EQ(FirstController()->OutputValue, 7.5f);
}

TEST_F(LoadScreen, OKWithUnsavedChangesAsksFirstAndNoKeepsTheScreen) {
  const std::string folder = ProjectsFolder() + "s/";
  WriteSession(folder + "a.ses", 3.0f);
  TLoadSessionForm& s = Open(folder + "a.ses");
  SetSessionChanged(true);
  s.SelectRow(0, 1);
  Press(s.OKButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  Answer(false);
  EXPECT_NE(LoadSessionForm, nullptr);
  EXPECT_EQ(s.OKButton->Value(), 0);
  EXPECT_EQ(s.ReturnedPath, folder);
  Press(s.OKButton);
  Answer(true);
  EXPECT_EQ(LoadSessionForm, nullptr);
  sys::ProcessMessages();
  EXPECT_EQ(FirstController()->OutputValue, 3.0f);
}

TEST_F(LoadScreen, BackupMarksAreSetInTheFilesAndCopiedToTheStick) {
  const std::string folder = ProjectsFolder() + "s/";
  WriteSession(folder + "a.ses", 1.0f);
  WriteSession(folder + "b.ses", 2.0f);
  std::filesystem::create_directories(dir.file("stick/backup"));
  TLoadSessionForm& s = Open(folder + "a.ses");
  EXPECT_FALSE(s.CopyBackupButton->Enabled()) << "nothing marked yet";
  Press(s.SetBackupButton);
  EXPECT_EQ(s.Action, faSetBackup);
  s.SelectRow(0, RowOf("a.ses"));
  EXPECT_EQ(s.Grid->Cells(3, RowOf("a.ses")), "*");
  EXPECT_EQ(s.DisplayList->BackupCount, 1);
  EXPECT_TRUE(s.CopyBackupButton->Enabled());
  // The mark is in the file: a fresh listing reads it.
  s.Refresh();
  EXPECT_EQ(s.DisplayList->Rec(RowOf("a.ses") - 1)->Archive, 1);

  s.LastRemovablePath = dir.file("stick/backup/");
  Press(s.CopyBackupButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  EXPECT_NE(ActiveConfirmForm->MessageLines()[0].find("Copy * marked files from " + folder + " to " +
                                                       dir.file("stick/backup/") + "?"),
            std::string::npos);
  Answer(true);
  EXPECT_TRUE(sys::FileExists(dir.file("stick/backup/a.ses")));
  EXPECT_FALSE(sys::FileExists(dir.file("stick/backup/b.ses")));
  EXPECT_EQ(s.DisplayList->Rec(RowOf("a.ses") - 1)->Archive, 2) << "copied: the mark says so";
  EXPECT_EQ(s.Grid->Cells(3, RowOf("a.ses")), "./");
  EXPECT_EQ(s.Action, 0);
  for (const auto& e : std::filesystem::directory_iterator(dir.file("stick/backup")))
    EXPECT_EQ(e.path().filename().string()[0] != '.', true) << "no temporary file is left: " << e.path();
}

TEST_F(LoadScreen, RenamingRefusesBadNamesAndTheLoadedSession) {
  const std::string folder = ProjectsFolder() + "s/";
  WriteSession(folder + "a.ses", 1.0f);
  WriteSession(folder + "b.ses", 1.0f);
  ::SessionFileName = folder + "a.ses";
  TLoadSessionForm& s = Open(folder + "a.ses");
  const struct {
    std::string from, to, shown;
    bool renamed;
  } cases[] = {
      {"b.ses", "b?.ses", "Invalid file name", false},
      {"a.ses", "z.ses", "File In Use|Cannot rename current session", false},
      {"b.ses", "show", "", true},
  };
  for (const auto& c : cases) {
    s.Rename_File(RowOf(c.from) - 1, c.to);
    if (!c.shown.empty()) {
      EXPECT_TRUE(Shown(c.shown)) << c.to;
    }
    EXPECT_EQ(sys::FileExists(folder + c.from), !c.renamed) << c.to;
  }
  EXPECT_TRUE(sys::FileExists(folder + "show.ses")) << "a session keeps its suffix";
  EXPECT_GT(RowOf("show.ses"), 0);
}

TEST_F(LoadScreen, DeletingSelectedFilesAsksWithTheirCount) {
  const std::string folder = ProjectsFolder() + "s/";
  for (const char* n : {"a.ses", "b.ses", "c.ses", "d.ses"}) WriteSession(folder + n, 1.0f);
  ::SessionFileName = folder + "d.ses";
  TLoadSessionForm& s = Open(folder + "d.ses");
  Press(s.DeleteButton);
  ASSERT_EQ(s.Action, faDeleteFiles);
  for (const char* n : {"a.ses", "b.ses", "c.ses"}) s.SelectRow(0, RowOf(n));
  Press(s.SelectConfirmButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  EXPECT_EQ(ActiveConfirmForm->MessageLines()[0], "Delete 3 files?");
  Answer(true);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"d.ses"}));
  EXPECT_EQ(s.Action, 0);
}

TEST_F(LoadScreen, FoldersAreMadeRenamedAndOnlyEmptyOnesDeleted) {
  const std::string folder = ProjectsFolder() + "show/";
  WriteSession(folder + "a.ses", 1.0f);
  std::filesystem::create_directories(ProjectsFolder() + "full/inner");
  std::filesystem::create_directories(ProjectsFolder() + "empty");
  TLoadSessionForm& s = Open(folder + "a.ses");

  // New folder under the selected one, named on the tree.
  s.TreeView->SetSelected(Node("internal:/Projects"));
  Press(s.NewFolderButton);
  ASSERT_EQ(s.Action, faNewFolder);
  ASSERT_TRUE(s.FolderNameLabel->Visible());
  std::string name = "Day3";
  s.TreeViewEdited(s.FolderNameLabel->Node, name);
  EXPECT_TRUE(sys::DirectoryExists(ProjectsFolder() + "Day3"));
  EXPECT_EQ(s.ReturnedPath, ProjectsFolder() + "Day3/");

  // Renaming it; a bad name is refused.
  Press(s.RenameFolderButton);
  ASSERT_EQ(s.Action, faRenameFolder);
  std::string bad = "a:b";
  s.TreeViewEdited(Node("Day3"), bad);
  EXPECT_TRUE(Shown("Invalid folder name"));
  Press(s.RenameFolderButton);
  s.TreeView->SetSelected(Node("Day3"));
  Press(s.RenameFolderButton);
  std::string good = "Day4";
  s.TreeViewEdited(Node("Day3"), good);
  EXPECT_TRUE(sys::DirectoryExists(ProjectsFolder() + "Day4"));
  EXPECT_FALSE(sys::DirectoryExists(ProjectsFolder() + "Day3"));

  // Deleting: the folder in use, one that holds anything, an empty one.
  const struct {
    std::string node, shown;
    bool asked;
  } cases[] = {
      {"show", "Cannot delete folder currently in use", false},
      {"full", "Cannot delete folder " + ProjectsFolder() + "full", false},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    Press(s.DeleteFolderButton);
    ASSERT_EQ(s.Action, faDeleteFolder) << c.node;
    ActiveConfirmForm = nullptr;
    s.TreeView->SetSelected(Node(c.node));
    if (!c.shown.empty()) {
      EXPECT_TRUE(Shown(c.shown)) << c.node;
    }
    EXPECT_EQ(ActiveConfirmForm != nullptr, c.asked) << c.node;
    if (c.asked) {
      EXPECT_EQ(ActiveConfirmForm->MessageLines()[0], "Delete the folder");
      Answer(true);
    } else {
      Press(s.DeleteFolderButton);
    }
  }
  EXPECT_TRUE(sys::DirectoryExists(folder));
  EXPECT_TRUE(sys::DirectoryExists(ProjectsFolder() + "full/inner"));
  EXPECT_FALSE(sys::DirectoryExists(ProjectsFolder() + "empty"));
  EXPECT_EQ(Node("empty"), nullptr);
}

TEST_F(LoadScreen, AStickThatGoesWhileShownFallsBackToTheLastInternalFolder) {
  const std::string folder = ProjectsFolder() + "s/";
  WriteSession(folder + "a.ses", 1.0f);
  TLoadSessionForm& s = Open(folder + "a.ses");
  Press(s.RemovableDriveButton);
  ASSERT_EQ(s.ReturnedPath, dir.file("stick/"));
  // The stick is pulled: the drive table no longer lists it and the
  // device-change message reaches the main form.
  sys::SetDrives({{dir.file("drive") + "/", false}});
  sys::SendMessage(form->Handle(), UM_DEVICE_CHANGE, 0, 0);
  ASSERT_TRUE(sys::RunUntil([] { return DeviceArrivalIdle(); }, 5000));
  EXPECT_EQ(s.InternalDriveButton->Value(), 1);
  EXPECT_EQ(s.RemovableDriveButton->Value(), 0);
  EXPECT_FALSE(s.RemovableDriveButton->Enabled());
  EXPECT_EQ(s.ReturnedPath, folder);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a.ses"}));
  // It comes back: offered again once the arrival has been looked at.
  sys::SetDrives({{dir.file("drive") + "/", false}, {dir.file("stick") + "/", true}});
  sys::SendMessage(form->Handle(), UM_DEVICE_CHANGE, 0, 0);
  ASSERT_TRUE(sys::RunUntil([] { return DeviceArrivalIdle(); }, 5000));
  EXPECT_TRUE(s.RemovableDriveButton->Enabled());
  EXPECT_EQ(s.LastRemovablePath, dir.file("stick/"));
}

TEST_F(LoadScreen, ThePresetsScreenHasNoPartialLoadAndShowsPresetCounts) {
  PresetFile = ProjectsFolder() + "p/x.pre";
  std::filesystem::create_directories(ProjectsFolder() + "p");
  CommandList->Execute(430, 0, 0, 1, true);
  ASSERT_NE(LoadSessionForm, nullptr);
  EXPECT_EQ(LoadSessionForm->Title(), "Load Presets");
  EXPECT_FALSE(LoadSessionForm->PartialLoadButton->Visible());
  EXPECT_EQ(LoadSessionForm->Grid->Cells(5, 0), "Out");
  EXPECT_EQ(LoadSessionForm->Grid->Cells(8, 0), "fx");
  EXPECT_EQ(LoadSessionForm->ReturnedCommand, 431);
  // The command again closes it.
  CommandList->Execute(430, 0, 0, 1, true);
  EXPECT_EQ(LoadSessionForm, nullptr);
}

TEST_F(LoadScreen, LooksAsDesigned) {
  const std::string folder = ProjectsFolder() + "tour/day1/";
  WriteSession(folder + "soundcheck.ses", 1.0f);
  WriteSession(folder + "show.ses", 1.0f);
  Junk(folder + "old.ses");
  Touch(folder + "soundcheck.ses", 3600);
  Touch(folder + "show.ses", 1800);
  Touch(folder + "old.ses", 7200);
  std::filesystem::create_directories(ProjectsFolder() + "tour/day2");
  std::filesystem::create_directories(ProjectsFolder() + "band");
  TLoadSessionForm& s = Open(folder + "show.ses");
  // Dates differ from run to run: the picture shows them blank.
  for (int r = 1; r <= s.DisplayList->Count(); ++r) s.Grid->Cells(1, r).clear();
  s.SelectRow(0, RowOf("show.ses"));
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(s.Width(), s.Height());
  shot.CopyPixels(0, 0, s.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/console/reference", "session_load_screen"));
}
