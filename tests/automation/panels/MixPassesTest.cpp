// The mix passes through their commands and their panel, on a running
// console with real pass files in a fresh folder: numbering and parents,
// numbers never reused, the 999-pass limit, the pass file names, missing
// files shown grey, a failed read keeping the automation and the loaded
// pass, a failed write keeping the list, comments, the operator lock, the
// peers, the older stored form of the list, and the panel's picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/AutomationRecorder.h"
#include "automation/AutomationState.h"
#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "automation/panels/MixPassesPanel.h"
#include "automation/panels/PanelScreen.h"
#include "console/AutomationCommands.h"
#include "console/ConfirmForms.h"
#include "console/ConsoleBuilder.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/MixFiles.h"
#include "console/sessions/SessionFile.h"
#include "core/engine/EngineHooks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Sys.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

using consoletest::ReadFileBytes;
using consoletest::WriteFileBytes;

namespace {

// Runs the pass commands both directly through the command list and through the panel's handlers,
// then compares the pass list, the event list, the files on disk and the captured messages. The
// fixture points MixSessionFileName into its own folder, so a saved pass becomes show.001,
// show.002 and so on there. Warnings and outgoing commands are collected as text, which lets a
// test check their content and order. Commands address a pass by its index in the list, while
// files and parents go by its number, and the two drift apart once a pass is deleted. Closing the
// panel and answering its question take effect when messages are processed, so tests call
// ProcessMessages before looking at the result.
constexpr const char* kMixPassReferences = "tests/automation/panels/reference";

// The state under test is mostly global: the pass list, the events, MixChanged, AutomationRunning
// and the session name. SetUp and TearDown both reset these, so a test may change them without
// putting them back.
class MixPasses : public consoletest::ConsoleWorld, protected paneltest::PanelScreen {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    SessionState = tSessionState();
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    rec.BussingMode = 1;
    ConsoleRec = rec;
    Build(rec);
    TheConsole->ForEachModule([&](tModule* m) {
      for (int32_t i = 0; i < m->Count(); ++i)
        if (tController* c = m->Controller(i); c && c->ID.ChannelType == 1 && c->ID.Module == 12) faders.push_back(c);
    });
    // Record needs faders[0]. A failure here ends SetUp before the commands are started, and the
    // test body is then skipped.
    ASSERT_GE(faders.size(), 2u);
    EventsList.ClearEvents();
    MixPassList = std::make_unique<tMixPassList>();
    MixChanged = false;
    AutomationRunning = false;
    MixSessionFileName = dir.file("show.ses");
    StartCommands();
    RegisterAutomationCommands();
    InstallMixPassesPanel();
    ShowScreen();
    // The warning's completion callback is dropped and never called, so nothing that waits for the
    // operator's answer runs.
    ModelConsoleHooks.ShowWarning = [this](const std::string& text, int, std::function<void()>) {
      warnings.push_back(text);
    };
    // One sent command reads id/sub:index,text, so saving a pass gives "3100/201:0,0".
    NetworkLayerHooks.SendCommandString = [this](uint16_t id, uint16_t sub, int32_t index, const std::string& text) {
      sent.push_back(std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + "," + text);
    };
    // Cleared last, so that a changed session or a running countdown seen by a test comes from its
    // own commands and not from the setup.
    SetSessionChanged(false);
    AutoSaveCountdown = 0;
  }
  // TearDown runs even if SetUp stopped early, hence the check on CommandList. The panel is closed
  // while its command is still registered, and the events, which are loaded with controller
  // pointers, are cleared before the console goes.
  void TearDown() override {
    if (CommandList) CommandList->Execute(kMixPassesCommand, kMixPassesPanelSubID, 0, tCommandValue(0), false);
    sys::ProcessMessages();
    HideScreen();
    OperatorLockHooks = {};
    ModelConsoleHooks.ShowWarning = nullptr;
    EndCommands();
    EventsList.ClearEvents();
    MixPassList.reset();
    MixChanged = false;
    AutomationRunning = false;
    MixSessionFileName.clear();
    AutoSaveCountdown = 0;
    ConsoleWorld::TearDown();
  }

  // The final true marks a command given here, which is also sent to the peers. Passing false
  // plays a command that came from a peer.
  static void Execute(uint16_t SubID, int32_t Index = 0) {
    CommandList->Execute(kMixPassesCommand, SubID, Index, tCommandValue(0), true);
  }
  // Opens the panel on first use, with false so that the opening adds nothing to sent. The
  // reference is good only until the panel closes.
  TMixPassForm& Panel() {
    if (!MixPassForm) CommandList->Execute(kMixPassesCommand, kMixPassesPanelSubID, 0, tCommandValue(1), false);
    return *MixPassForm;
  }
  // The automation as level per fader event, in time order.
  static std::vector<std::pair<int32_t, float>> Automation() {
    std::vector<std::pair<int32_t, float>> v;
    // The walk starts after FirstEvent and stops before LastEvent, so both ends are markers and a
    // list without events gives an empty result.
    for (tEvent* e = EventsList.FirstEvent()->next; e != EventsList.LastEvent(); e = e->next)
      v.emplace_back(e->Timecode, e->EventData.Value);
    return v;
  }
  // Puts an event straight into the list at the given time, so a test needs no running recorder.
  void Record(int32_t Time, float Value) { EventsList.LoadEvent({faders[0], 0, 0x82, Value}, Time); }
  // Follows MixSessionFileName at the time of the call, so a test that changes the name gets other
  // paths.
  std::string PassFile(int n) const { return MixPassFileName(MixSessionFileName, n); }
  std::vector<tController*> faders;
  std::vector<std::string> warnings;
};

// A new pass takes the loaded pass as its parent and then becomes the loaded one itself. Pass 2
// therefore gets parent 1; after pass 1 is recalled, pass 3 gets parent 1 as well and not 2.
TEST_F(MixPasses, TheFirstPassIsOneAndAPassSavedAfterARecallIsItsChild) {
  Record(100, -10);
  Execute(kSaveMixPassSubID);
  ASSERT_EQ(MixPassList->Count(), 1);
  const tMixPassRec* first = MixPassList->MixPass(0);
  EXPECT_EQ(first->Number, 1);
  EXPECT_EQ(first->Parent, 0);
  EXPECT_EQ(first->Name, "mix 1");
  // Time counts days, with the time of day as the fraction. The stored list further down has 37817
  // for 15 July 2003, so a value above 40000 shows that a later clock time was filled in.
  EXPECT_GT(first->Time, 40000.0);
  EXPECT_TRUE(sys::FileExists(dir.file("show.001")));
  EXPECT_EQ(MixPassList->LastMixLoaded, 1);
  EXPECT_TRUE(SessionChanged);
  EXPECT_EQ(sent, (std::vector<std::string>{"3100/201:0,0"}));

  // More automation goes into pass 2; recalling pass 1 brings its own back.
  Record(200, 4);
  Execute(kSaveMixPassSubID);
  ASSERT_EQ(MixPassList->Count(), 2);
  EXPECT_EQ(MixPassList->MixPass(1)->Parent, 1);
  // The 0 is the index in the list, which here is pass number 1.
  Execute(kRecallMixPassSubID, 0);
  EXPECT_EQ(Automation(), (std::vector<std::pair<int32_t, float>>{{100, -10}}));
  EXPECT_EQ(MixPassList->LastMixLoaded, 1);
  Execute(kSaveMixPassSubID);
  ASSERT_EQ(MixPassList->Count(), 3);
  EXPECT_EQ(MixPassList->MixPass(2)->Number, 3);
  EXPECT_EQ(MixPassList->MixPass(2)->Parent, 1);
  EXPECT_EQ(MixPassList->GetMixPassLoadedName(), "003 mix 3");
  EXPECT_TRUE(warnings.empty());
}

TEST_F(MixPasses, ADeletedPassTakesItsFileAndItsNumberIsNotGivenAgain) {
  for (int i = 0; i < 3; ++i) Execute(kSaveMixPassSubID);
  ASSERT_TRUE(sys::FileExists(PassFile(3)));
  // Index 2 is pass 3, the highest number given. LastMixNumber does not go back with it, so the
  // next save is number 4 and lands at index 2 again.
  Execute(kDeleteMixPassSubID, 2);
  EXPECT_EQ(MixPassList->Count(), 2);
  EXPECT_FALSE(sys::FileExists(PassFile(3)));
  EXPECT_TRUE(sys::FileExists(PassFile(2)));
  Execute(kSaveMixPassSubID);
  EXPECT_EQ(MixPassList->MixPass(2)->Number, 4);

  // All of them go, and numbering starts again.
  DeleteMixPasses();
  EXPECT_EQ(MixPassList->Count(), 0);
  EXPECT_EQ(MixPassList->LastMixNumber, 0);
  EXPECT_EQ(MixPassList->LastMixLoaded, 0);
  for (int n = 1; n <= 4; ++n) EXPECT_FALSE(sys::FileExists(PassFile(n))) << n;
}

// The limit is on the numbers given and not on the passes held: with LastMixNumber at 998 an empty
// list has room for just one more.
TEST_F(MixPasses, At999PassesSavingIsRefusedAndItsKeyDisabled) {
  MixPassList->LastMixNumber = 998;
  TMixPassForm& f = Panel();
  EXPECT_TRUE(f.SaveButton->Enabled());
  Execute(kSaveMixPassSubID);
  ASSERT_EQ(MixPassList->Count(), 1);
  EXPECT_EQ(MixPassList->MixPass(0)->Number, 999);
  EXPECT_TRUE(sys::FileExists(dir.file("show.999")));
  EXPECT_FALSE(f.SaveButton->Enabled());
  Execute(kSaveMixPassSubID);
  EXPECT_EQ(MixPassList->Count(), 1);
  EXPECT_EQ(MixPassList->LastMixNumber, 999);
  // This is the name that number 1000 would get, so its absence shows that the refused save wrote
  // nothing.
  EXPECT_FALSE(sys::FileExists(dir.file("show.~00")));
}

TEST_F(MixPasses, PassFilesAreNamedAfterTheSessionsFileName) {
  // Stands in when the session name has no file part, as the folder-only and empty cases below
  // show. Past 999 the extension becomes ~ and the last two digits, so 1007 gives ~07.
  LastSessionFile = "/c/Sessions/_session.ses";
  const struct {
    const char* Session;
    int Pass;
    const char* File;
  } cases[] = {
      {"/c/Sessions/Show.ses", 5, "/c/Sessions/Show.005"},
      {"/c/Sessions/Show.ses", 0, "/c/Sessions/Show.000"},
      {"/c/my.shows/show.ses", 12, "/c/my.shows/show.012"},
      // Only the extension goes: show.v3.ses keeps passes of its own.
      {"/c/Sessions/show.v2.ses", 1, "/c/Sessions/show.v2.001"},
      {"/c/Sessions/show", 2, "/c/Sessions/show.002"},
      {"/c/my.shows/", 3, "/c/Sessions/_session.003"},
      {"", 0, "/c/Sessions/_session.000"},
      {"/c/Sessions/Show.ses", 1007, "/c/Sessions/Show.~07"},
  };
  for (const auto& c : cases) EXPECT_EQ(MixPassFileName(c.Session, c.Pass), c.File) << c.Session << " " << c.Pass;
}

TEST_F(MixPasses, PassesWithoutTheirFileAreGreyAndOnlyDeletable) {
  for (int i = 0; i < 3; ++i) Execute(kSaveMixPassSubID);
  sys::DeleteFile(PassFile(2));
  MixPassList->LastMixLoaded = 0;
  // The panel is opened after the file has been removed, so that it meets the missing file when it
  // first shows the list.
  TMixPassForm& f = Panel();
  EXPECT_TRUE(MixPassList->MixPass(0)->FilePresent);
  EXPECT_FALSE(MixPassList->MixPass(1)->FilePresent);
  gfx::TFont font;
  // Arguments are column, then row. Row 0 is the heading, so row 2 is the pass at index 1.
  f.SetCellFont(font, 3, 2);
  EXPECT_EQ(font.Color, gfx::clGray);
  f.SetCellFont(font, 3, 1);
  EXPECT_NE(font.Color, gfx::clGray);

  // Outside delete mode a grey row is not accepted, and ActiveRow stays 0, meaning no pass is
  // chosen.
  f.SelectRow(0, 2);
  EXPECT_EQ(f.ActiveRow, 0);
  EXPECT_FALSE(f.RecallButton->Enabled());
  f.SelectRow(0, 3);
  EXPECT_EQ(f.ActiveRow, 3);
  EXPECT_TRUE(f.RecallButton->Enabled());
  // Setting the flag alone does not reach the open panel; EnableButtons has to read it again.
  AutomationRunning = true;
  f.EnableButtons();
  EXPECT_FALSE(f.RecallButton->Enabled());
  EXPECT_FALSE(f.SaveButton->Enabled());
  AutomationRunning = false;

  // Deleting takes the grey pass too, through the selection's confirm key.
  f.DeleteButton->SetValue(1);
  // A test sets the key's value and then calls its change handler, as two separate steps. Once the
  // action is mpDelete, the row that was refused above can be selected.
  f.DeleteButtonChange();
  ASSERT_EQ(f.Action, mpDelete);
  f.SelectRow(0, 2);
  // What the main form gives the kit's command keys.
  KitConsoleHooks.ExecuteCommand = [](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
    CommandList->Execute(id, sub, index, tCommandValue(value), true);
  };
  f.DeleteSelection();
  KitConsoleHooks = {};
  ASSERT_EQ(MixPassList->Count(), 2);
  EXPECT_EQ(MixPassList->MixPass(0)->Number, 1);
  EXPECT_EQ(MixPassList->MixPass(1)->Number, 3);
}

// Two saves leave pass 2 loaded, and each case then tries to recall pass 1. LastMixLoaded must
// still be 2 afterwards: it may move only after a successful read, or the next save would get the
// wrong parent.
TEST_F(MixPasses, ARecallThatCannotReadItsFileKeepsTheAutomationAndTheLoadedPass) {
  Execute(kSaveMixPassSubID);
  Execute(kSaveMixPassSubID);
  Record(300, 2);
  const auto before = Automation();
  const struct {
    const char* What;
    std::vector<uint8_t> Bytes;  // none: no file
    bool Present;
  } cases[] = {{"missing", {}, false}, {"not a mix file", {1, 2, 3, 4, 5, 6, 7, 8}, true}};
  for (const auto& c : cases) {
    warnings.clear();
    sys::DeleteFile(PassFile(1));
    if (c.Present) WriteFileBytes(PassFile(1), c.Bytes);
    Execute(kRecallMixPassSubID, 0);
    EXPECT_EQ(Automation(), before) << c.What;
    EXPECT_EQ(MixPassList->LastMixLoaded, 2) << c.What;
    ASSERT_FALSE(warnings.empty()) << c.What;
    EXPECT_NE(warnings.back().find("The automation has been kept"), std::string::npos) << c.What;
  }
  // Discarding without a readable working mix keeps it all as well.
  MixChanged = true;
  // Discarding reads the working mix, pass 0, and this test has not written that file.
  Execute(kDiscardMixPassSubID);
  EXPECT_EQ(Automation(), before);
  EXPECT_NE(warnings.back().find("The automation has been kept"), std::string::npos);
}

// The first save succeeds, so the list has a state to keep: one pass, number 1, loaded. The failed
// save must not use up number 2.
TEST_F(MixPasses, APassThatCannotBeWrittenLeavesTheListAndBringsTheAutomaticSaveForward) {
  Execute(kSaveMixPassSubID);
  // A folder that cannot be made: a file stands in its place.
  WriteFileBytes(dir.file("plain"), {1});
  MixSessionFileName = dir.file("plain/show.ses");
  Execute(kSaveMixPassSubID);
  EXPECT_EQ(MixPassList->Count(), 1);
  EXPECT_EQ(MixPassList->LastMixNumber, 1);
  EXPECT_EQ(MixPassList->LastMixLoaded, 1);
  EXPECT_NE(LastMixFileResult, 0);
  EXPECT_EQ(warnings.size(), 1u);
  // The countdown runs in tenths of a second, so 30 is the three seconds named here.
  EXPECT_EQ(AutoSaveCountdown, 30) << "three seconds";
  // Called directly, the function reports the failure as -1. It comes after the check on the
  // warnings, so its own attempt cannot disturb that count.
  EXPECT_EQ(CreateMixPass(), -1);
}

TEST_F(MixPasses, TheLoadedPassIsNamedByNumberAndComment) {
  // The list takes over the new record; the test does not delete it. The fields are number, time,
  // parent, name and whether the file is present.
  MixPassList->Add(new tMixPassRec{7, 0, 0, "vocals", true});
  const struct {
    // With 0 no pass is loaded and the name is empty. Number 12 is not in the list, so it shows
    // without a comment.
    uint16_t Loaded;
    const char* Name;
  } cases[] = {{0, ""}, {7, "007 vocals"}, {12, "012"}};
  for (const auto& c : cases) {
    MixPassList->LastMixLoaded = c.Loaded;
    EXPECT_EQ(MixPassList->GetMixPassLoadedName(), c.Name) << c.Loaded;
  }
  MixPassList->LastMixLoaded = 7;
  EXPECT_EQ(Panel().LoadedName->Caption(), "007 vocals");
  EXPECT_EQ(Panel().LoadedLabel->Caption(), "Mix Pass  loaded: ");
}

TEST_F(MixPasses, ACommentIsCutToThirtyCharactersAndGoesToThePeersAsText) {
  Execute(kSaveMixPassSubID);
  sent.clear();
  const std::string text = "a comment that runs far beyond the thirty characters";
  CommandList->Execute(kMixPassesCommand, kMixPassCommentSubID, 0, tCommandValue::OfText(text), true);
  // The text has 52 characters and the cut falls right after "beyond". The message to the peers
  // carries the cut text too, so both sides hold the same comment.
  EXPECT_EQ(MixPassList->MixPass(0)->Name, text.substr(0, 30));
  EXPECT_EQ(sent, (std::vector<std::string>{"3100/203:0," + text.substr(0, 30)}));
  // A peer's command is not sent back.
  CommandList->Execute(kMixPassesCommand, kMixPassCommentSubID, 0, tCommandValue::OfText("from a peer"), false);
  EXPECT_EQ(MixPassList->MixPass(0)->Name, "from a peer");
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(MixPasses, TheOperatorLockRefusesThePassCommandsButNotThePanel) {
  Execute(kSaveMixPassSubID);
  sent.clear();
  // The lock is set after the first save, so recall, delete and comment have a pass at index 0
  // that they could act on.
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 5); };
  for (uint16_t sub : {kSaveMixPassSubID, kRecallMixPassSubID, kDeleteMixPassSubID, kDiscardMixPassSubID}) Execute(sub);
  CommandList->Execute(kMixPassesCommand, kMixPassCommentSubID, 0, tCommandValue::OfText("locked"), true);
  EXPECT_EQ(MixPassList->Count(), 1);
  EXPECT_EQ(MixPassList->MixPass(0)->Name, "mix 1");
  EXPECT_TRUE(sent.empty());
  EXPECT_NE(&Panel(), nullptr);
  OperatorLockHooks = {};
}

TEST_F(MixPasses, DiscardingAsksAboveItsKeyAndReadsTheWorkingMixBack) {
  Record(100, -10);
  // Pass 0 is the working mix that discarding reads back. The event at 200 is recorded after this
  // save, so it is the one that must disappear.
  ASSERT_EQ(SaveMixFile(PassFile(0)), 0);
  Record(200, 6);
  TMixPassForm& f = Panel();
  EXPECT_FALSE(f.DiscardButton->Enabled());
  // The recorder tells the open panel that a pass can be discarded.
  SetMixChanged(true);
  EXPECT_TRUE(f.DiscardButton->Enabled());
  AutomationRunning = true;
  f.EnableButtons();
  EXPECT_FALSE(f.DiscardButton->Enabled());
  AutomationRunning = false;
  f.EnableButtons();

  // The key only opens the question; the command is sent once Yes is pressed, which is why sent
  // holds a single entry at the end.
  f.DiscardButtonChange();
  ASSERT_NE(f.DiscardConfirmForm, nullptr);
  tConfirmForm* box = f.DiscardConfirmForm;
  EXPECT_EQ(box->MessageLines(), (std::vector<std::string>{"Discard last mix pass?"}));
  // The box is placed in screen coordinates but the key's Top is relative to the panel, so the
  // panel's origin is added before comparing.
  EXPECT_LE(box->Top() + box->Height(), ScreenOrigin(&f).Y + f.DiscardButton->Top());
  box->ButtonChange(box->YesButton);
  sys::ProcessMessages();
  EXPECT_EQ(Automation(), (std::vector<std::pair<int32_t, float>>{{100, -10}}));
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(sent, (std::vector<std::string>{"3100/207:0,0"}));
}

TEST_F(MixPasses, ThePanelsKeysSaveRecallAndEditThroughTheCommands) {
  Record(100, -10);
  TMixPassForm& f = Panel();
  f.SaveButtonChange();
  ASSERT_EQ(MixPassList->Count(), 1);
  EXPECT_EQ(f.Grid->Cells(0, 1), "001");
  EXPECT_EQ(f.Grid->Cells(2, 1), "");
  EXPECT_EQ(f.Grid->Cells(3, 1), "mix 1");
  EXPECT_EQ(f.LoadedName->Caption(), "001 mix 1");

  // A comment typed into its cell.
  f.EditButton->SetValue(1);
  f.EditButtonChange();
  ASSERT_EQ(f.Action, mpEditText);
  EXPECT_FALSE(f.RecallButton->Enabled());
  // Stands for typing: the cell gets the text first, then EditorExit takes it from there and
  // issues the comment command.
  f.Grid->Cells(3, 1) = "lead vocal";
  f.EditorExit(3, 1);
  EXPECT_EQ(MixPassList->MixPass(0)->Name, "lead vocal");
  f.EditButton->SetValue(0);
  f.EditButtonChange();
  ASSERT_EQ(f.Action, mpNone);

  // Recall takes the chosen pass and closes the panel.
  Record(200, 3);
  f.SelectRow(0, 1);
  ASSERT_TRUE(f.RecallButton->Enabled());
  // Saving already made pass 1 the loaded one. Setting 0 here makes the later check for 1 prove
  // that the recall did it.
  MixPassList->LastMixLoaded = 0;
  f.RecallButtonChange();
  sys::ProcessMessages();
  EXPECT_EQ(MixPassForm, nullptr);
  EXPECT_EQ(MixPassList->LastMixLoaded, 1);
  EXPECT_EQ(Automation(), (std::vector<std::pair<int32_t, float>>{{100, -10}}));
  // One entry per key used, in order: save, comment, recall. Switching edit mode on and off and
  // selecting a row send nothing.
  EXPECT_EQ(sent, (std::vector<std::string>{"3100/201:0,0", "3100/203:0,lead vocal", "3100/202:0,0"}));
}

// The steps run on one panel, so each depends on the one before. 1 and 0 are safe to repeat, -1
// flips the state, and 2 opens a closed panel.
TEST_F(MixPasses, ThePanelCommandOpensClosesAndTogglesThePanel) {
  const struct {
    int32_t Value;
    bool OpenAfter;
  } steps[] = {{1, true}, {1, true}, {0, false}, {0, false}, {-1, true}, {-1, false}, {2, true}};
  for (const auto& s : steps) {
    CommandList->Execute(kMixPassesCommand, kMixPassesPanelSubID, 0, tCommandValue(s.Value), false);
    sys::ProcessMessages();
    EXPECT_EQ(MixPassForm != nullptr, s.OpenAfter) << s.Value;
  }
}

// The stored list in the older format: 6-byte blocks with a file date and
// a one-byte tail; and a block shorter than the fields reads zero-filled.
TEST_F(MixPasses, TheOlderStoredFormAndShortBlocksRead) {
  const std::vector<uint8_t> old = {
      2, 0, 0, 0,                                   // two passes
      6, 0, 3, 0, 0xAF, 0x6D, 0xEF, 0x2E,           // pass 3 saved 15/07/03 13:45:30
      5, 0, 'm', 'i', 'x', ' ', '3',                // its name
      6, 0, 9, 0, 0, 0, 0, 0,                       // pass 9 without a date
      2, 0, 'x', 'y',                               // its name
      9,                                            // the highest number given
  };
  std::unique_ptr<tMixPassList> list;
  // The true selects the older form. The list remembers it, since Store, given no such flag,
  // writes the same bytes back below.
  LoadBytes(old, [&](tKXStream& s) { list = std::make_unique<tMixPassList>(s, true); });
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->MixPass(0)->Number, 3);
  // The time of day is 49530 seconds of 86400, about 0.573 of a day, added to the whole days.
  EXPECT_DOUBLE_EQ(list->MixPass(0)->Time, 37817 + (13 * 3600 + 45 * 60 + 30) / 86400.0);
  EXPECT_EQ(list->MixPass(0)->Parent, 0);
  EXPECT_EQ(list->MixPass(0)->Name, "mix 3");
  EXPECT_EQ(list->MixPass(1)->Time, 0);
  EXPECT_EQ(list->LastMixNumber, 9);
  // The older tail has only the highest number, so no pass counts as loaded after reading it.
  EXPECT_EQ(list->LastMixLoaded, 0);
  EXPECT_EQ(StoreBytes([&](tKXStream& s) { list->Store(s); }), old);

  // The block is 4 bytes long, so the parent lies beyond its end and reads as 0. The tail here has
  // two 16-bit values: highest number 7 and loaded pass 5.
  const std::vector<uint8_t> shortBlock = {1, 0, 0, 0, 4, 0, 5, 0, 1, 2, 1, 0, 'a', 7, 0, 5, 0};
  LoadBytes(shortBlock, [&](tKXStream& s) { list = std::make_unique<tMixPassList>(s); });
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->MixPass(0)->Number, 5);
  EXPECT_EQ(list->MixPass(0)->Parent, 0);
  EXPECT_EQ(list->MixPass(0)->Name, "a");
  EXPECT_EQ(list->LastMixNumber, 7);
  EXPECT_EQ(list->LastMixLoaded, 5);

  // The current form stays byte for byte.
  tMixPassList current;
  current.Add(new tMixPassRec{4, 46000.25, 2, "a name of exactly thirty chars", true});
  current.LastMixNumber = 4;
  current.LastMixLoaded = 4;
  const auto bytes = StoreBytes([&](tKXStream& s) { current.Store(s); });
  // Pass count, block length, block, name length, name and tail: 82 bytes for a single pass.
  ASSERT_EQ(bytes.size(), 4u + 2 + 40 + 2 + 30 + 4);
  // The name's length is also kept inside the block, at its offset 12, besides the one written
  // before the text itself.
  EXPECT_EQ(bytes[4 + 2 + 12], 30) << "the name's length byte in the block";
  LoadBytes(bytes, [&](tKXStream& s) { list = std::make_unique<tMixPassList>(s); });
  EXPECT_EQ(StoreBytes([&](tKXStream& s) { list->Store(s); }), bytes);
}

TEST_F(MixPasses, ThePanelWithAFewPasses) {
  // Fixed times keep the picture independent of the clock: 46000.5 is noon and 46001.4375 is 10:30
  // on the next day.
  const struct {
    uint16_t Number, Parent;
    double Time;
    const char* Name;
  } passes[] = {{1, 0, 46000.5, "mix 1"},
                {2, 1, 46000.75, "vocals up in the chorus"},
                {3, 1, 46001.4375, "mix 3"},
                {4, 3, 46002.125, "final balance"}};
  for (const auto& p : passes) {
    MixPassList->Add(new tMixPassRec{p.Number, p.Time, p.Parent, p.Name, true});
    // Pass 2 gets no file, so the picture includes a grey row. One byte is enough for the others,
    // since the panel needs the file to exist and no pass is recalled here.
    if (p.Number != 2) WriteFileBytes(PassFile(p.Number), {1});
  }
  MixPassList->LastMixNumber = 4;
  MixPassList->LastMixLoaded = 4;
  // Set before the panel opens, so that its keys are drawn for a mix that can be discarded.
  MixChanged = true;
  TMixPassForm& f = Panel();
  f.SelectRow(3, 3);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(&f), kMixPassReferences, "mix-passes"));
}

}  // namespace
