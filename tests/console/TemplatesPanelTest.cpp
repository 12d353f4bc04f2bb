// The templates panel as command 417 opens it: the summaries of the
// templates folder's sessions, grey rows, and OK handing the template to
// command 418 through the main window, which loads it and opens the save
// screen; a template that does not fit or does not load leaves the
// running session and says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/ConfirmForms.h"
#include "console/LibraryCommands.h"
#include "console/SessionCommands.h"
#include "console/SessionLoad.h"
#include "console/SessionSave.h"
#include "console/TemplatesPanel.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Messages.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"

namespace {

// Where the console record's counts lie in a session file's header.
constexpr std::streamoff kInputsAt = 38, kAuxesAt = 54;

// The tests start a windowed console with an empty drive list, write the templates they need into
// TemplatesFolder() and work the panel through its commands and buttons. Rows are found by the
// text they show, not by their place in the list.
class TemplatesPanel : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    sys::SetDrives({});
  }
  // The panel and the file screens are closed before the queue is run, so messages posted by their
  // closing are handled while the console still stands; the base teardown has to come last.
  void TearDown() override {
    CloseTemplatesPanel();
    CloseFileScreens();
    sys::ProcessMessages();
    MasterFormWorld::TearDown();
  }
  // Both paths are globals that outlast a test. A TemplateFolder left from an earlier test would
  // satisfy the checks on it even if opening the panel set nothing.
  void Reset() override {
    ResetRunState();
    FileCommandPath.clear();
    TemplateFolder.clear();
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // A template holding the value on the first control.
  static void Template(const std::string& name, float value) {
    WriteSessionHolding(FirstController(), TemplatesFolder() + name, value);
  }
  // Changes a 16-bit count in place, low byte first: 60000 is 0xEA60 and is written as 60, then
  // EA. Opening for input and output keeps the rest of the file but does not create a missing one,
  // so the template has to be written first.
  static void Poke16(const std::string& file, std::streamoff at, uint16_t v) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.put(char(v & 0xFF));
    f.put(char(v >> 8));
  }
  // The value 1 opens the panel, where -1 would toggle it. The reference points at the global form
  // and must not be used once OK or another screen has closed it.
  TTemplatesForm& Open() {
    CommandList->Execute(417, 0, 0, 1, true);
    EXPECT_NE(TemplatesForm, nullptr);
    return *TemplatesForm;
  }
  // Template rows run from 1 to Count() inclusive. The name shown stops at the first dot, so
  // band.live.ses is found as "band"; -1 means that no row shows the name.
  int RowOf(const std::string& shown) const {
    for (int r = 1; r <= TemplatesForm->DisplayList->Count(); ++r)
      if (TemplatesForm->Grid->Cells(0, r) == shown) return r;
    return -1;
  }
};

}  // namespace

TEST_F(TemplatesPanel, TheRowsSummariseEachTemplate) {
  Template("band.live.ses", 1.0f);
  // Eight 16-bit aux counts lie one after the other from offset 54, word w at 54 + 2 * (w - 1).
  // Setting 8, 4 and six zeros gives "8,4", as zeros at the end are not shown.
  Poke16(TemplatesFolder() + "band.live.ses", kAuxesAt, 8);
  Poke16(TemplatesFolder() + "band.live.ses", kAuxesAt + 2, 4);
  for (int w = 3; w <= 8; ++w) Poke16(TemplatesFolder() + "band.live.ses", kAuxesAt + 2 * (w - 1), 0);
  Template("theatre.ses", 1.0f);
  // Word 6 comes out as the fifth figure of "0,0,0,0,2", not the sixth: the figures do not follow
  // the words one for one, and zeros before the last count stay.
  for (int w = 1; w <= 8; ++w) Poke16(TemplatesFolder() + "theatre.ses", kAuxesAt + 2 * (w - 1), w == 6 ? 2 : 0);
  std::ofstream(TemplatesFolder() + "old.ses") << std::string(600, 'z');
  TTemplatesForm& p = Open();
  EXPECT_EQ(TemplateFolder, TemplatesFolder());
  const struct {
    const char* shown;
    const char* auxes;
  } rows[] = {{"band", "8,4"}, {"theatre", "0,0,0,0,2"}};
  for (const auto& r : rows) {
    const int row = RowOf(r.shown);
    ASSERT_GT(row, 0) << r.shown;
    EXPECT_EQ(p.Grid->Cells(3, row), r.auxes) << r.shown;
    EXPECT_EQ(p.Grid->Cells(6, row), "48") << r.shown;
  }
  // A grey row shows its name only and cannot be chosen.
  const int old = RowOf("old");
  ASSERT_GT(old, 0);
  EXPECT_EQ(p.Grid->Cells(1, old), "");
  p.SelectRow(0, old);
  EXPECT_FALSE(p.OKButton->Enabled());
  p.SelectRow(0, RowOf("band"));
  EXPECT_TRUE(p.OKButton->Enabled());
  // Opening a file screen closes the panel.
  CommandList->Execute(410, 0, 0, 1, true);
  EXPECT_EQ(TemplatesForm, nullptr);
}

TEST_F(TemplatesPanel, OKLoadsTheTemplateAsASessionWithoutAFileAndOpensTheSaveScreen) {
  Template("basic.ses", 6.25f);
  ::SessionFileName = ProjectsFolder() + "show/current.ses";
  // With the changed flag set, OK would stop at the confirm screen instead of going on to the
  // load.
  SetSessionChanged(false);
  TTemplatesForm& p = Open();
  p.SelectRow(0, RowOf("basic"));
  Press(p.OKButton);
  EXPECT_EQ(TemplatesForm, nullptr);
  sys::ProcessMessages();
  // The panel is gone as soon as the button is released, but the results of the load are read
  // after the queue has been run.
  EXPECT_EQ(LastLoadResult, 0);
  EXPECT_EQ(FirstController()->OutputValue, 6.25f);
  EXPECT_TRUE(sys::ExtractFileName(::SessionFileName).empty()) << "the next plain save asks for a name";
  EXPECT_NE(SaveSessionForm, nullptr);
  EXPECT_TRUE(Shown("Session Template Loaded|Please save your new session"));
}

TEST_F(TemplatesPanel, ATemplateThatDoesNotFitOrDoesNotLoadLeavesTheSession) {
  Template("huge.ses", 2.0f);
  Poke16(TemplatesFolder() + "huge.ses", kInputsAt, 60000);
  Template("broken.ses", 3.0f);
  {
    // Damaged past its header: the title reads, the console does not.
    std::fstream f(TemplatesFolder() + "broken.ses", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0, std::ios::end);
    const std::streamoff size = f.tellp();
    // Overwrites 30 bytes starting 40 from the end, which leaves the last 10 bytes and the length
    // of the file as they were.
    f.seekp(size - 40);
    f << std::string(30, '\x7f');
  }
  const float before = FirstController()->OutputValue;
  SetSessionChanged(false);
  TTemplatesForm& p = Open();
  p.SelectRow(0, RowOf("huge"));
  Press(p.OKButton);
  sys::ProcessMessages();
  EXPECT_TRUE(Shown("Session Template not loaded|huge.ses cannot be used on this console"));
  EXPECT_EQ(FirstController()->OutputValue, before);

  TTemplatesForm& q = Open();
  q.SelectRow(0, RowOf("broken"));
  Press(q.OKButton);
  sys::ProcessMessages();
  EXPECT_NE(LastLoadResult, 0);
  EXPECT_TRUE(Shown("Session Template not loaded|Error " + std::to_string(LastLoadResult) + " was encountered"));
  EXPECT_EQ(SaveSessionForm, nullptr);
}

TEST_F(TemplatesPanel, UnsavedChangesAskFirstAndNoKeepsThePanel) {
  Template("basic.ses", 6.25f);
  TTemplatesForm& p = Open();
  SetSessionChanged(true);
  p.SelectRow(0, RowOf("basic"));
  Press(p.OKButton);
  ASSERT_NE(ActiveConfirmForm, nullptr);
  ActiveConfirmForm->ButtonChange(ActiveConfirmForm->NoButton);
  sys::ProcessMessages();
  EXPECT_NE(TemplatesForm, nullptr);
  EXPECT_EQ(TemplateFolder, TemplatesFolder());
  EXPECT_EQ(p.OKButton->Value(), 0);
}

TEST_F(TemplatesPanel, TheCommandTogglesAndIsRegistered) {
  const tCommandRec* c = CommandList->Find(417, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Description, "Session Templates panel");
  EXPECT_EQ(c->MacroGroup, 201);
  CommandList->Execute(417, 0, 0, -1, true);
  EXPECT_NE(TemplatesForm, nullptr);
  CommandList->Execute(417, 0, 0, -1, true);
  EXPECT_EQ(TemplatesForm, nullptr);
}

TEST_F(TemplatesPanel, LooksAsDesigned) {
  Template("band.ses", 1.0f);
  Template("theatre.ses", 1.0f);
  TTemplatesForm& p = Open();
  p.SelectRow(0, RowOf("band"));
  // The panel's picture is cut out of the main form's surface, so everything has to be painted
  // before the pixels are copied.
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/console/reference", "session_templates_panel"));
}
