// The partial-load panel as the load screen opens it: the channel ranges a
// file and the console allow, the sample-rate rule of the audio i/o row,
// the range labels keeping from below to, REVERT, a Load with nothing
// chosen, and a Load that hands the file to the load command as a partial
// load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/ImportSnapshots.h"
#include "console/PartialLoadPanel.h"
#include "console/SessionCommands.h"
#include "console/SessionLoad.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFolders.h"
#include "core/model/ConsoleRec.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Messages.h"
#include "support/MasterFormWorld.h"
#include "snapshots/SnapshotList.h"
#include "support/ReferenceImage.h"
#include "support/StoredCues.h"
#include "ui/kit/Indicators32.h"

namespace {

// Each test starts with one session file, show.ses, in the projects folder and a windowed main
// form. The load screen therefore has that file in its first row, and a test that wants another
// file there must remove show.ses before opening the screen.
class PartialLoadPanel : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    sys::SetDrives({});
    folder = ProjectsFolder() + "s/";
    WriteSessionHolding(FirstController(), folder + "show.ses", 1.0f);
    ::SessionFileName = folder + "show.ses";
  }
  void TearDown() override {
    // The screens close first and their messages are then handled while the form is still up; the
    // base class takes the rest down last.
    CloseFileScreens();
    sys::ProcessMessages();
    MasterFormWorld::TearDown();
  }
  // The filter, the pending flag and the command path are globals that outlive the panel, so a
  // choice left by one test would otherwise count as chosen in the next.
  void Reset() override {
    ResetRunState();
    FileCommandPath.clear();
    PartialLoadPending = false;
    SaveLoadFilter = tSaveLoadFilter();
  }
  static void Press(tKXButton32* b) {
    b->Touch(1, 1);
    b->Release();
  }
  // The caption is set from code, so the change handler is called by hand. The handler may rewrite
  // the caption, which is why the tests read it back after typing.
  static void Type(tKXLabel32* l, int v) {
    l->SetCaption(std::to_string(v));
    l->OnChange(l);
  }
  // The load screen's partial-load button for its first file.
  TPartialLoadForm& Open() {
    CommandList->Execute(410, 0, 0, 1, true);
    // These checks are EXPECT and not ASSERT because ASSERT returns without a value, which does
    // not compile in a function that returns a reference.
    EXPECT_NE(LoadSessionForm, nullptr);
    LoadSessionForm->SelectRow(0, 1);
    Press(LoadSessionForm->PartialLoadButton);
    EXPECT_NE(PartialLoadForm, nullptr);
    // The reference holds only while the panel is open. After a Load or a closing command, tests
    // must ask the global PartialLoadForm instead.
    return *PartialLoadForm;
  }
  std::string folder;
};

}  // namespace

TEST_F(PartialLoadPanel, TheInputRangeIsTheSmallerOfFileAndConsole) {
  TPartialLoadForm& p = Open();
  EXPECT_EQ(p.Title(), "Partial Load Filters: show.ses");
  // A console of 48 with a file of 64 stops at 48, the same console with a file of 16 stops at 16,
  // and a console without inputs leaves a range of 0.
  const struct {
    int console, file, maximum;
  } cases[] = {{48, 64, 48}, {48, 16, 16}, {0, 16, 0}};
  for (const auto& c : cases) {
    // The console's count has to be in place before SetFile, since the range is checked straight
    // after that call.
    p.CurrentInputs = c.console;
    tFileDisplayRec rec = p.FileRec;
    rec.nInputs = uint16_t(c.file);
    p.SetFile(rec, folder);
    EXPECT_EQ(p.Rows[0].To->Caption(), std::to_string(c.maximum)) << c.console << "/" << c.file;
    EXPECT_EQ(p.Rows[0].To->CurveMax(), float(c.maximum));
  }
}

TEST_F(PartialLoadPanel, AudioIOFollowsTheSampleRateClass) {
  TPartialLoadForm& p = Open();
  // The sample rate is part of the global console record, so it is kept here and put back after
  // the loop.
  const float kept = ConsoleRec.SampleFrequency;
  const struct {
    // The console's rate is in Hz and the file's in kHz: 96000 matches 96, while 48000 matches
    // neither 96 nor 80.
    float console;
    uint16_t file;
    bool enabled;
  } cases[] = {{48000, 48, true}, {96000, 96, true}, {96000, 48, false}, {48000, 96, false}, {48000, 80, false}};
  for (const auto& c : cases) {
    // The element is chosen again for each case, so the check below shows that SetFile drops it
    // when the row is disabled and leaves it alone when the row is enabled.
    SaveLoadFilter.Add(loadel::AudioIO);
    ConsoleRec.SampleFrequency = c.console;
    tFileDisplayRec rec = p.FileRec;
    rec.SampleRate = c.file;
    p.SetFile(rec, folder);
    EXPECT_EQ(p.Rows[4].Button->Enabled(), c.enabled) << c.console << "/" << c.file;
    EXPECT_EQ(SaveLoadFilter.Has(loadel::AudioIO), c.enabled) << c.console << "/" << c.file;
  }
  ConsoleRec.SampleFrequency = kept;
}

TEST_F(PartialLoadPanel, RangesKeepFromBelowToAndRevertRestoresTheFilter) {
  TPartialLoadForm& p = Open();
  // Console and file are both set to 32, which fixes the upper limit that the typed 99 is later
  // held to.
  p.CurrentInputs = 32;
  tFileDisplayRec rec = p.FileRec;
  rec.nInputs = 32;
  p.SetFile(rec, folder);
  // This is a copy by value, taken before the first press, for the comparison after REVERT.
  const tSaveLoadFilter before = SaveLoadFilter;
  // One press of the first row chooses two elements, the inputs and the multis.
  Press(p.Rows[0].Button);
  EXPECT_TRUE(SaveLoadFilter.Has(loadel::Inputs));
  EXPECT_TRUE(SaveLoadFilter.Has(loadel::Multis));
  // The range goes to 8, then a from of 12 pushes to up to 12, then a to of 4 pulls from down to
  // 4. The end typed last wins and the other one follows.
  Type(p.Rows[0].To, 8);
  Type(p.Rows[0].From, 12);
  EXPECT_EQ(p.Rows[0].To->Caption(), "12") << "to follows from up";
  Type(p.Rows[0].To, 4);
  EXPECT_EQ(p.Rows[0].From->Caption(), "4") << "from follows to down";
  Type(p.Rows[0].To, 99);
  EXPECT_EQ(p.Rows[0].To->Caption(), "32") << "held to the range";
  EXPECT_EQ(SaveLoadFilter.Ranges[0][1], 32);
  Press(p.LoadBanksButton);
  for (int e : {212, 228, 243}) EXPECT_TRUE(SaveLoadFilter.Has(e)) << e;

  Press(p.RevertButton);
  EXPECT_EQ(SaveLoadFilter.Elements, before.Elements);
  EXPECT_EQ(SaveLoadFilter.Ranges, before.Ranges);
  EXPECT_EQ(p.Rows[0].Button->Value(), 0);
  EXPECT_EQ(p.RevertButton->Value(), 0);
}

TEST_F(PartialLoadPanel, TheCommandIsRegisteredAndClosesAnOpenPanel) {
  const tCommandRec* c = CommandList->Find(415, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Description, "Partial Load panel");
  EXPECT_EQ(c->MacroGroup, 0);
  EXPECT_EQ(c->MinValue, -1);
  EXPECT_EQ(c->MaxValue, -1);
  Open();
  // The same command with the same arguments closes an open panel and opens a closed one. The
  // second call finds its file because the row chosen on the load screen outlives the panel.
  CommandList->Execute(415, 0, 0, 0, true);
  EXPECT_EQ(PartialLoadForm, nullptr);
  // With a file chosen on the load screen it opens the panel for it.
  CommandList->Execute(415, 0, 0, 0, true);
  ASSERT_NE(PartialLoadForm, nullptr);
  EXPECT_EQ(PartialLoadForm->FileRec.FileName, "show.ses");
}

TEST_F(PartialLoadPanel, LoadWithNothingChosenSaysSoAndCloses) {
  TPartialLoadForm& p = Open();
  Press(p.LoadButton);
  EXPECT_TRUE(Shown("Partial Load|Nothing selected for loading"));
  EXPECT_EQ(PartialLoadForm, nullptr);
  EXPECT_FALSE(PartialLoadPending);
  EXPECT_NE(LoadSessionForm, nullptr) << "the load screen stays";
}

TEST_F(PartialLoadPanel, LoadHandsTheFileToTheLoadCommandAsAPartialLoad) {
  SetSessionChanged(false);
  TPartialLoadForm& p = Open();
  // Something must be chosen, or Load would end with the "Nothing selected" message and never
  // reach the load command.
  Press(p.LoadBanksButton);
  bool partialSeen = false;
  // The load command sees the pending partial load when the main window
  // runs it.
  const std::string file = folder + "show.ses";
  Press(p.LoadButton);
  // The flag is read before the messages are processed, because the load itself runs from the
  // message queue; its result can only be checked after that.
  partialSeen = PartialLoadPending;
  EXPECT_EQ(LoadSessionForm, nullptr) << "the load screen closes";
  EXPECT_EQ(PartialLoadForm, nullptr);
  EXPECT_TRUE(partialSeen);
  sys::ProcessMessages();
  EXPECT_EQ(LastLoadResult, 0);
  EXPECT_EQ(::SessionFileName, file) << "a partial load keeps the session's own file";
}

namespace {

// Numbers are in hundredths, so 250 is cue 2.50. They come in list order, which lets a comparison
// check the order as well as the contents.
std::vector<int32_t> RunningCueNumbers() {
  std::vector<int32_t> n;
  for (int i = 0; i < SnapshotList().Count(); ++i) n.push_back(SnapshotList().Cue(i).Number);
  return n;
}

}  // namespace

TEST_F(PartialLoadPanel, CuesPickedFromAnotherFileJoinTheRunningListInNumberOrder) {
  using storedcues::List;
  // The other file carries cues 2, 2.5 and 4; the running list 1 and 3.
  storedcues::LoadIntoSession(List({0}, 0, {{200, "Two", 0, {0}}, {250, "Two and a half", 0, {0}}, {400, "Four", 0, {}}}, 0),
                              folder + "other.cues");
  // The session file is written while the running list still holds cues 2, 2.5 and 4, so it
  // carries them. Only afterwards is the running list replaced by cues 1 and 3.
  WriteSessionHolding(FirstController(), folder + "other.ses", 1.0f);
  std::filesystem::remove(folder + "show.ses");
  storedcues::LoadIntoSession(List({}, 0, {{100, "One", 0, {}}, {300, "Three", 0, {}}}, 1), folder + "own.cues");
  const std::string own = storedcues::Stored(SnapshotList(), folder + "own.stored");
  SetSessionChanged(false);
  SetSnapshotsChanged(false);
  TPartialLoadForm& p = Open();
  EXPECT_EQ(p.FileRec.FileName, "other.ses");
  Press(p.AddSnapshotsButton);
  ASSERT_NE(p.ImportList, nullptr);
  EXPECT_EQ(storedcues::Stored(SnapshotList(), folder + "own.again"), own) << "reading the file's cues leaves the running list";
  EXPECT_FALSE(PartialLoadPending);
  EXPECT_TRUE(SaveLoadFilter.Has(211));
  // Cells takes the column first and then the row. Cue 2.5 is the file's second cue and stands in
  // row 2, so the cues start at row 1.
  EXPECT_EQ(p.ImportList->Grid->Cells(0, 2), "2.50");
  EXPECT_EQ(p.ImportList->Grid->Cells(1, 2), "Two and a half");
  // The rows are picked in reverse order, so the sorted result further down cannot come from the
  // order of picking.
  p.ImportList->SelectRow(0, 2);
  p.ImportList->SelectRow(0, 1);
  EXPECT_EQ(p.AddSnapshotsButton->Caption(), "add 2 snapshots");
  // Replacing and adding exclude each other.
  Press(p.LoadSnapshotsButton);
  // Choosing to replace closes the import list and its picks go with it, so the rows have to be
  // picked again after the next press.
  EXPECT_EQ(p.ImportList, nullptr);
  EXPECT_FALSE(SaveLoadFilter.Has(211));
  EXPECT_EQ(p.AddSnapshotsButton->Value(), 0);
  Press(p.AddSnapshotsButton);
  EXPECT_FALSE(SaveLoadFilter.Has(210));
  EXPECT_EQ(p.LoadSnapshotsButton->Value(), 0);
  ASSERT_NE(p.ImportList, nullptr);
  p.ImportList->SelectRow(0, 2);
  p.ImportList->SelectRow(0, 1);
  EXPECT_EQ(p.AddSnapshotsButton->Caption(), "add 2 snapshots");
  Press(p.LoadButton);
  // Cues 2 and 2.5 land between the running 1 and 3. Cue 4 was not picked and stays out.
  EXPECT_EQ(RunningCueNumbers(), (std::vector<int32_t>{100, 200, 250, 300}));
  EXPECT_FALSE(PartialLoadPending) << "nothing else was loaded";
  EXPECT_EQ(LoadSessionForm, nullptr);
  EXPECT_EQ(PartialLoadForm, nullptr);
  EXPECT_TRUE(SessionChanged);
  EXPECT_TRUE(SnapshotsChanged);
  SetSnapshotsChanged(false);
}

TEST_F(PartialLoadPanel, AFileWhoseCuesCannotBeReadAddsNothingAndSaysSo) {
  storedcues::LoadIntoSession(storedcues::List({}, 0, {{100, "One", 0, {}}}, 0), folder + "own.cues");
  const std::string own = storedcues::Stored(SnapshotList(), folder + "own.stored");
  TPartialLoadForm& p = Open();
  // Element 210 is chosen beforehand because a successful press of the add button would drop it.
  // That it survives shows the failed read left the filter alone.
  SaveLoadFilter.Add(210);
  // The file goes only after the panel has opened, so the panel still names it and the reading of
  // its cues fails.
  std::filesystem::remove(folder + "show.ses");
  Press(p.AddSnapshotsButton);
  EXPECT_EQ(p.ImportList, nullptr);
  EXPECT_TRUE(Shown("Cannot read the snapshots of " + folder + "show.ses"));
  EXPECT_EQ(storedcues::Stored(SnapshotList(), folder + "own.again"), own);
  EXPECT_FALSE(PartialLoadPending);
  EXPECT_FALSE(SaveLoadFilter.Has(211));
  EXPECT_TRUE(SaveLoadFilter.Has(210)) << "the filter is as it was";
  EXPECT_EQ(p.AddSnapshotsButton->Value(), 0);
}

TEST_F(PartialLoadPanel, LooksAsDesigned) {
  TPartialLoadForm& p = Open();
  p.CurrentInputs = 48;
  tFileDisplayRec rec = p.FileRec;
  rec.nInputs = 48;
  p.SetFile(rec, folder);
  Press(p.Rows[0].Button);
  Press(p.LoadPresetsButton);
  // The panel is painted as part of the main form, so its picture is cut out of the form's surface
  // at the panel's bounds.
  form->PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(p.Width(), p.Height());
  shot.CopyPixels(0, 0, p.BoundsRect(), form->Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, "tests/console/reference", "partial_load_panel"));
}
