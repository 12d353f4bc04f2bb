// The save screen as the program opens it (commands 420, 422 and 435 on the
// main form): the name rules, the question before a file is written over,
// templates, the title kept and passed on, and the presets variant. OK's
// path reaches the save command through the main window and the file is
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/DirTreeView.h"
#include "console/SessionCommands.h"
#include "console/SessionSave.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Messages.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

class SaveScreen : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    sys::SetDrives({});
    NetworkLayerHooks.SendCommandString = [this](uint16_t id, uint16_t, int32_t, const std::string& text) {
      peers.push_back(std::to_string(id) + " " + text);
    };
    NetworkLayerHooks.PeerConnected = [] { return true; };
  }
  void TearDown() override {
    if (FileScreen) FileScreen->CloseScreen();
    sys::ProcessMessages();
    FinishFileSave(true);
    MasterFormWorld::TearDown();
  }
  void Reset() override {
    ResetRunState();
    FileCommandPath.clear();
    MirrorConnected = false;
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  static void Type(tKXLabel32* l, const std::string& text) {
    l->SetCaption(text);
    if (l->OnChange) l->OnChange(l);
  }
  static void Answer(bool yes) {
    ASSERT_NE(ActiveConfirmForm, nullptr);
    tConfirmForm* box = ActiveConfirmForm;
    box->ButtonChange(yes ? box->YesButton : box->NoButton);
    sys::ProcessMessages();
  }
  // The screen opened on a session of its own folder.
  TSaveSessionForm& Open(const std::string& session, int command = 420) {
    ::SessionFileName = session;
    CommandList->Execute(uint16_t(command), 0, 0, 1, true);
    EXPECT_NE(SaveSessionForm, nullptr);
    return *SaveSessionForm;
  }
  // The save the screen asked for has run and its file is on disk.
  static void Saved() {
    sys::ProcessMessages();
    FinishFileSave(true);
    sys::ProcessMessages();
  }
  std::vector<std::string> peers;
};

}  // namespace

TEST_F(SaveScreen, ATypedNameIsSavedInLowerCaseInTheBrowsedFolder) {
  const std::string folder = ProjectsFolder() + "Tour/";
  std::filesystem::create_directories(folder);
  TSaveSessionForm& s = Open(folder + "current.ses");
  EXPECT_EQ(s.Title(), "Save Session");
  EXPECT_EQ(s.FilenameLabel->Caption(), "current.ses");
  EXPECT_EQ(s.OKButton->Caption(), "Save    ");
  EXPECT_FALSE(s.PartialLoadButton->Visible());
  Type(s.FilenameLabel, "My.Show");
  Press(s.OKButton);
  EXPECT_EQ(SaveSessionForm, nullptr);
  Saved();
  EXPECT_TRUE(sys::FileExists(folder + "my.ses")) << "the folder keeps its case, the name is put in lower case";
  EXPECT_EQ(::SessionFileName, folder + "my.ses");
}

TEST_F(SaveScreen, TheNameFieldRulesOK) {
  const std::string folder = ProjectsFolder() + "s/";
  std::filesystem::create_directories(folder);
  TSaveSessionForm& s = Open(folder + "a.ses");
  const struct {
    std::string name;
    bool enabled;
    bool warned;
  } cases[] = {{"", false, false}, {"good", true, false}, {"bad?", true, true}, {".hidden", true, false}};
  for (const auto& c : cases) {
    const size_t boxes = Boxes().size();
    Type(s.FilenameLabel, c.name);
    EXPECT_EQ(s.OKButton->Enabled(), c.enabled) << "'" << c.name << "'";
    EXPECT_EQ(Boxes().size() > boxes, c.warned) << "'" << c.name << "'";
  }
  // An invalid name is refused again on OK; a name with nothing before its
  // dot is no name.
  for (const char* n : {"bad?", ".hidden"}) {
    Type(s.FilenameLabel, n);
    Press(s.OKButton);
    EXPECT_NE(SaveSessionForm, nullptr) << n;
    EXPECT_EQ(s.OKButton->Value(), 0) << n;
  }
}

TEST_F(SaveScreen, OverwritingAsksAndASecondOKOnlyClosesTheQuestion) {
  const std::string folder = ProjectsFolder() + "s/";
  WriteSessionHolding(FirstController(), folder + "show.ses", 2.0f);
  const auto before = std::filesystem::last_write_time(folder + "show.ses");
  TSaveSessionForm& s = Open(folder + "new.ses");
  // Touching a listed file proposes it.
  s.SelectRow(0, 1);
  EXPECT_EQ(s.FilenameLabel->Caption(), "show.ses");
  Press(s.OKButton);
  ASSERT_NE(s.OverwriteConfirmForm, nullptr);
  EXPECT_EQ(s.OverwriteConfirmForm->MessageLines()[0], folder + "show.ses already exists. Overwrite?");
  // A second OK closes the question and nothing else.
  Press(s.OKButton);
  EXPECT_EQ(s.OverwriteConfirmForm, nullptr);
  EXPECT_NE(SaveSessionForm, nullptr);
  // No keeps the screen with OK off.
  Press(s.OKButton);
  Answer(false);
  EXPECT_NE(SaveSessionForm, nullptr);
  EXPECT_EQ(s.OKButton->Value(), 0);
  EXPECT_EQ(std::filesystem::last_write_time(folder + "show.ses"), before);
  // Yes writes.
  Press(s.OKButton);
  Answer(true);
  EXPECT_EQ(SaveSessionForm, nullptr);
  Saved();
  EXPECT_EQ(::SessionFileName, folder + "show.ses");
}

TEST_F(SaveScreen, AsTemplateWritesUnderTheTemplatesFolder) {
  const std::string folder = ProjectsFolder() + "s/";
  std::filesystem::create_directories(folder);
  TSaveSessionForm& s = Open(folder + "a.ses");
  Type(s.FilenameLabel, "Band");
  Press(s.AsTemplateButton);
  Press(s.OKButton);
  Saved();
  EXPECT_TRUE(sys::FileExists(TemplatesFolder() + "band.ses"));
  EXPECT_FALSE(sys::FileExists(folder + "band.ses"));
  EXPECT_EQ(::SessionFileName, folder + "a.ses") << "a template leaves the session's own file name";
}

TEST_F(SaveScreen, ATitleTypedIsKeptOnCancelAndPassedToMirroredConsoles) {
  const std::string folder = ProjectsFolder() + "s/";
  std::filesystem::create_directories(folder);
  MirrorConnected = true;
  SessionState.SessionName = "Old";
  TSaveSessionForm& s = Open(folder + "a.ses");
  EXPECT_EQ(s.SessionTitleLabel->Caption(), "Old");
  s.SessionTitleLabel->SetCaption("Matinee");
  Press(s.CancelButton);
  EXPECT_EQ(SaveSessionForm, nullptr);
  EXPECT_EQ(SessionState.SessionName, "Matinee");
  EXPECT_EQ(peers, (std::vector<std::string>{"145 Matinee"}));
}

TEST_F(SaveScreen, SaveCurrentWithoutAFileNameOpensTheScreenOnAFreeName) {
  const std::string folder = ProjectsFolder() + "s/";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "session001.ses") << "x";
  ::SessionFileName = folder;
  CommandList->Execute(422, 0, 0, 0, true);
  ASSERT_NE(SaveSessionForm, nullptr);
  EXPECT_EQ(SaveSessionForm->FilenameLabel->Caption(), "session002.ses");
  EXPECT_EQ(SaveSessionForm->ReturnedPath, folder);
}

TEST_F(SaveScreen, ThePresetsScreenHasNoTitleAndWritesAPresetsFile) {
  const std::string folder = ProjectsFolder() + "p/";
  std::filesystem::create_directories(folder);
  PresetFile = folder + "lib.pre";
  CommandList->Execute(435, 0, 0, 1, true);
  ASSERT_NE(SaveSessionForm, nullptr);
  TSaveSessionForm& s = *SaveSessionForm;
  EXPECT_EQ(s.Title(), "Save Presets");
  EXPECT_FALSE(s.SessionTitleLabel->Visible());
  EXPECT_FALSE(s.AsTemplateButton->Visible());
  EXPECT_EQ(s.ReturnedCommand, 436);
  Type(s.FilenameLabel, "Vocals.x");
  Press(s.OKButton);
  Saved();
  EXPECT_TRUE(sys::FileExists(folder + "vocals.pre"));
}

TEST_F(SaveScreen, LooksAsDesigned) {
  const std::string folder = ProjectsFolder() + "tour/";
  WriteSessionHolding(FirstController(), folder + "show.ses", 1.0f);
  SessionState.SessionName = "Friday matinee";
  TSaveSessionForm& s = Open(folder + "show.ses");
  for (int r = 1; r <= s.DisplayList->Count(); ++r) s.Grid->Cells(1, r).clear();
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(s.Width(), s.Height());
  shot.CopyPixels(0, 0, s.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/console/reference", "session_save_screen"));
}
