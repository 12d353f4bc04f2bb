// The Transport and Locate Points panels: the panel's keys light and
// flash as the transport's state words and locates say, a key touched on
// the panel acts as the surface key does (the internal clock runs on Play),
// the locate labels and the macro keys, the splitter's limits, the locate
// points edited through the panel's keys, the pre-roll readout, and the
// pictures an operator sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/LocatesList.h"
#include "automation/TransportWorld.h"
#include "automation/editor/TimecodeFrame.h"
#include "automation/panels/LocatePointsPanel.h"
#include "automation/panels/PanelScreen.h"
#include "automation/panels/TransportPanel.h"
#include "console/AutomationCommands.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/engine/EngineHooks.h"
#include "core/lib/FiFo.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "extcontrol/macros/model/MacroData.h"
#include "platform/gfx/Bitmap32.h"
#include "support/ReferenceImage.h"
#include "support/TempDir.h"
#include "surface/assign/SurfaceAssign.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr const char* kReferences = "tests/automation/panels/reference";

// Fixture for both panels. The forms are made on demand by Panel and Locates, through the same
// commands the console uses, so a test that needs one form never makes the other.
class TransportPanels : public transporttest::TransportWorld, protected paneltest::PanelScreen {
protected:
  void SetUp() override {
    TransportWorld::SetUp();
    StartCommands();
    RegisterAutomationCommands();
    InstallTransportPanel();
    InstallLocatePointsPanel();
    LocatesList().Clear();
    ShowScreen();
    // Saved window positions are switched off so that a form's place and size come from its own
    // defaults and not from an earlier run. TearDown gives the old setting back.
    savedPositions = UseSavedFormPositions;
    UseSavedFormPositions = false;
    IniSettings = tConsoleIniSettings();
  }
  void TearDown() override {
    // The two forms are put away differently: the command with value 0 closes the Locate Points
    // panel but merely hides the Transport panel, so that one is deleted on the next line. The
    // test on CommandList covers a SetUp that stopped before the commands were made.
    if (CommandList) CommandList->Execute(kLocatePointsCommand, kLocatePointsPanelSubID, 0, tCommandValue(0), false);
    delete TransportForm;
    // Messages the closing forms left in the queue are handled here, while the screen and the
    // commands still exist.
    sys::ProcessMessages();
    LocatesList().Clear();
    HideScreen();
    UseSavedFormPositions = savedPositions;
    IniSettings = tConsoleIniSettings();
    EndCommands();
    TransportWorld::TearDown();
  }
  // Makes the panel at the first call and afterwards returns the same form. It doesn't show a
  // panel that has been hidden since, because the command runs only when there is no form.
  TTransportForm& Panel() {
    if (!TransportForm) CommandList->Execute(kTransportCommand, kTransportPanelSubID, 0, tCommandValue(1), false);
    return *TransportForm;
  }
  TLocatesForm& Locates() {
    if (!LocatesForm) CommandList->Execute(kLocatePointsCommand, kLocatePointsPanelSubID, 0, tCommandValue(1), false);
    return *LocatesForm;
  }
  // What the main form's changed-controller service does for the screens.
  static void ShowChanges() {
    // Changed faders are taken off their queue and dropped, as the tests look at keys. For the
    // other changed controls, each tally of kind 0 is told to read its control again; without this
    // a panel key would keep its old indication. The count runs backwards so that a tally leaving
    // the list while it is told doesn't make the loop skip another.
    tRTControl* c = nullptr;
    while (FaderQueue().Retrieve(c)) {
    }
    while (ChangedQueue().Retrieve(c))
      for (int i = c->Tallys.Count() - 1; i >= 0; --i)
        if (c->Tallys[i].Kind == 0 && c->Tallys[i].Object) c->Tallys[i].Object->TallyChanged();
  }
  // A touch on a panel key and its release.
  static void Tap(tKXButton32* b) {
    // The touch and the release are each serviced before the next step, so the control sees a
    // press and then a release. ShowChanges comes last, so a test can read Indication straight
    // after a Tap.
    b->Touch(0, 0);
    ServiceRTControls();
    b->Release();
    ServiceRTControls();
    ShowChanges();
  }
  static std::vector<int> Motion(TTransportForm& p) {
    // The order Stop, Play, Record, FForward, Rewind is the order of the Shown lists in the state
    // word test; the two must change together.
    return {p.StopButton->Indication(), p.PlayButton->Indication(), p.RecordButton->Indication(),
            p.FForwardButton->Indication(), p.RewindButton->Indication()};
  }
  bool savedPositions = false;
};

// Each state word the timecode section may send: what the panel's Stop,
// Play, Record, FForward and Rewind keys show (1 lit, 128 flashing).
TEST_F(TransportPanels, ThePanelsKeysShowEachStateWord) {
  // The steady bit decides between lit and flashing: tsPlay alone gives Play 128, and tsPlay with
  // tsPlaySteady gives 1. The winding words carry no steady bit and still show 1, as long as no
  // locate is pending.
  const struct {
    const char* What;
    uint16_t Word;
    std::vector<int> Shown;
  } rows[] = {
      {"stopped, steady", tsStop | tsStopSteady, {1, 0, 0, 0, 0}},
      {"stopping", tsStop, {128, 0, 0, 0, 0}},
      {"playing", tsPlay | tsPlaySteady, {0, 1, 0, 0, 0}},
      {"play starting", tsPlay, {0, 128, 0, 0, 0}},
      {"recording", tsPlay | tsRecord | tsPlaySteady, {0, 1, 1, 0, 0}},
      {"fast forward", tsFForward, {0, 0, 0, 1, 0}},
      {"rewind", tsRewind, {0, 0, 0, 0, 1}},
  };
  TTransportForm& p = Panel();
  // One panel goes through the rows in turn, so each row also proves that the keys lit by the row
  // before have gone out.
  for (const auto& r : rows) {
    T().SetTransportState(r.Word);
    ShowChanges();
    EXPECT_EQ(Motion(p), r.Shown) << r.What;
    // A lit key is drawn on, a flashing one on and off with the phase.
    for (tTransportButton* b : {p.StopButton, p.PlayButton, p.RecordButton, p.FForwardButton, p.RewindButton}) {
      // In the on phase a key with indication 1 or 128 is drawn as 1; in the off phase only
      // indication 1 stays drawn. The Stop key of the "stopping" row, at 128, therefore goes from
      // 1 to 0, while the one of "stopped, steady" stays at 1.
      b->Flash(true);
      EXPECT_EQ(b->Value(), b->Indication() ? 1 : 0) << r.What << " " << b->Name;
      b->Flash(false);
      EXPECT_EQ(b->Value(), b->Indication() == 1 ? 1 : 0) << r.What << " " << b->Name;
    }
  }
  // Winding towards a pending locate flashes the winding key.
  T().Slot(tkLocate1) = 5000;
  // The locate is fired before the state word is sent. The same tsFForward that gave 1 in the
  // table gives 128 now, and the difference is the pending locate.
  T().FireLocate(Key(tkLocate1));
  T().SetTransportState(tsFForward);
  ShowChanges();
  EXPECT_EQ(p.FForwardButton->Indication(), 128);
  EXPECT_EQ(p.Locate1Button->Indication(), 128);
}

TEST_F(TransportPanels, PlayOnThePanelRunsTheInternalClockAndStopStopsIt) {
  // With internal timecode the Play key starts the console's own clock, which is seen in
  // InternalSpeed going to 1 and, after Stop, back to 0.
  InternalTimecode = true;
  TTransportForm& p = Panel();
  Tap(p.PlayButton);
  EXPECT_EQ(TransportState & tsPlay, tsPlay);
  EXPECT_EQ(InternalSpeed.load(), 1);
  EXPECT_EQ(p.PlayButton->Indication(), 128);  // the clock gives no steady bit
  EXPECT_EQ(p.StopButton->Indication(), 0);
  Tap(p.StopButton);
  EXPECT_EQ(TransportState & tsStop, tsStop);
  EXPECT_EQ(InternalSpeed.load(), 0);
  EXPECT_EQ(p.PlayButton->Indication(), 0);
  // Lit and flashing are both accepted here; what matters is that the indication has passed from
  // Play to Stop.
  EXPECT_NE(p.StopButton->Indication(), 0);
}

TEST_F(TransportPanels, ALocateKeyFlashesUntilItsSlotIsReached) {
  TTransportForm& p = Panel();
  T().Slot(tkLocate2) = 8000;
  // The time starts well away from the slot at 8000, so the tap begins a real locate and
  // LocatePending keeps the key's number until the section reports its arrival.
  CurrentTimecode = 100;
  Tap(p.Locate2Button);
  EXPECT_EQ(T().LocatePending, tkLocate2);
  EXPECT_EQ(p.Locate2Button->Indication(), 128);
  // The section is on its way, then there.
  CurrentTimecode = 4000;
  // The word has no tsLocateReached bit, so the locate stays pending and its key keeps flashing
  // while the transport winds.
  T().SetTransportState(tsRewind);
  ShowChanges();
  EXPECT_EQ(p.Locate2Button->Indication(), 128);
  // The time is one count past the slot. The arrival is taken from the tsLocateReached bit, so the
  // time needn't match the slot exactly for the key to go from 128 to 1.
  CurrentTimecode = 8001;
  T().SetTransportState(tsStop | tsStopSteady | tsLocateReached);
  ShowChanges();
  EXPECT_EQ(T().LocatePending, 0);
  EXPECT_EQ(p.Locate2Button->Indication(), 1);
}

TEST_F(TransportPanels, TheLocateLabelsAndTheMacroKeys) {
  TTransportForm& p = Panel();
  T().Slot(tkRTZ) = 400;
  // The L3 point is made first but is the later one. The list is kept in order of time, so the L1
  // point at 1000 takes index 0, and the rename of index 0 below gives "verse" to L1.
  CommandList->Execute(kLocatePointsCommand, kNewLocatePointSubID, lbL3, tCommandValue(2000), true);
  CommandList->Execute(kLocatePointsCommand, kNewLocatePointSubID, lbL1, tCommandValue(1000), true);
  CommandList->Execute(kLocatePointsCommand, kRenameLocatePointSubID, 0, tCommandValue::OfText("verse"), true);
  // A count is a hundredth of a second, so 400 reads as four seconds. RTZ and the unused L2 show a
  // bare time, while a key with a locate point adds " - " and the point's name, even when that
  // name is still empty, as for L3.
  EXPECT_EQ(p.RTZNameLabel->Caption(), "00:00:04:00");
  EXPECT_EQ(p.L1NameLabel->Caption(), "00:00:10:00 - verse");
  EXPECT_EQ(p.L3NameLabel->Caption(), "00:00:20:00 - ");
  EXPECT_EQ(p.L2NameLabel->Caption(), "00:00:00:00");
  p.AssignMacroButtons(true);
  tSurfaceAssignRec* r = SurfaceRecord(MacroSurface);
  ASSERT_NE(r, nullptr);
  // The keys stand in the order of the surface switches: entry 0 belongs to switch 14 and entry 9
  // to switch 23, hence the key - 14 below. Taking the assignment back must leave null in the same
  // ten switches.
  const std::vector<tIndicator32*> expected = {p.RewindButton,  p.FForwardButton, p.PlayButton,    p.StopButton,
                                               p.RecordButton,  p.Locate1Button,  p.Locate2Button, p.Locate3Button,
                                               p.Locate4Button, p.RTZButton};
  for (int key = 14; key <= 23; ++key) EXPECT_EQ(r->Switches[size_t(key)], expected[size_t(key - 14)]) << key;
  EXPECT_TRUE(p.MacrosAssigned);
  p.AssignMacroButtons(false);
  for (int key = 14; key <= 23; ++key) EXPECT_EQ(r->Switches[size_t(key)], nullptr) << key;
  EXPECT_FALSE(p.MacrosAssigned);
}

TEST_F(TransportPanels, TheCloseKeyHidesThePanelAndTheSplitterKeepsTheTimeArea) {
  TTransportForm& p = Panel();
  EXPECT_TRUE(p.Visible());
  // The handler is called directly, without a touch. Closing hides the form and keeps it, so the
  // pointer p stays good for the rest of the test.
  p.CloseButton->OnChange(p.CloseButton);
  EXPECT_EQ(TransportForm, &p);
  EXPECT_FALSE(p.Visible());
  const int before = p.Divider();
  // A divider below the minimum is refused and not moved up to the limit: the old value stays. The
  // 200 that follows is accepted and goes at once into the settings and the width of the time
  // area.
  p.SetDivider(TTransportForm::kMinTimeWidth - 1);
  EXPECT_EQ(p.Divider(), before);
  p.SetDivider(200);
  EXPECT_EQ(p.Divider(), 200);
  EXPECT_EQ(IniSettings.TransportFormDivider, 200);
  EXPECT_EQ(p.TimeBevel->Width(), 200);
}

// The start makes the panel as it was when the program last ended: shown
// or hidden, whatever the saved window positions say.
TEST_F(TransportPanels, TheStartShowsThePanelWhenItWasShownAtTheEnd) {
  testsupport::TempDir dir;
  const std::string savedIni = ConsoleIniFile;
  // The shown state is kept in the console's ini file, so the test points that name at an empty
  // folder; the first start then finds nothing saved and leaves the panel hidden.
  ConsoleIniFile = dir.file("Tarsine5.ini");
  ITransportPanel* entry = OpenPanels().Find<ITransportPanel>();
  ASSERT_NE(entry, nullptr);
  entry->CreateAtStart();
  ASSERT_NE(TransportForm, nullptr);
  EXPECT_FALSE(TransportForm->Visible()) << "never shown before";
  for (const int32_t value : {1, 0, -1, -1}) {
    SCOPED_TRACE(value);
    CommandList->Execute(kTransportCommand, kTransportPanelSubID, 0, tCommandValue(value), false);
    // What the panel shows is read back after the command and not listed beside the value, so the
    // loop asks just one thing: the next start must show the same as the last end.
    const bool shown = TransportForm->Visible();
    // The program's end, and the next start.
    delete TransportForm;
    // Deleting the form must clear the global pointer, and nothing else runs before the next
    // CreateAtStart, so the shown state has to be stored by the time the form is gone.
    ASSERT_EQ(TransportForm, nullptr);
    entry->CreateAtStart();
    ASSERT_NE(TransportForm, nullptr);
    EXPECT_EQ(TransportForm->Visible(), shown);
  }
  ConsoleIniFile = savedIni;
}

TEST_F(TransportPanels, DuringABuildTheLocateKeysStandAsideAndComeBackAfter) {
  TTransportForm& p = Panel();
  // While Initialising is set, a resize gives the time area more width than the divider allows and
  // hides the locate keys with the splitter. When it ends, GetValues alone has to bring the
  // divided layout back, since no further resize is made here.
  Initialising = true;
  p.FormResize();
  EXPECT_FALSE(p.LocatesPanel->Visible());
  EXPECT_FALSE(p.Splitter->Visible());
  EXPECT_GT(p.TimeBevel->Width(), p.Divider());
  Initialising = false;
  p.GetValues();
  EXPECT_TRUE(p.LocatesPanel->Visible());
  EXPECT_EQ(p.TimeBevel->Width(), p.Divider());
}

TEST_F(TransportPanels, TheTitleShowsTheRateTheSourceGives) {
  // The first two rows differ only in Source: source 1 goes by the chosen rate, 2, and shows 25
  // fps, while source 2 goes by the received rate, 5, and shows 30 fps.
  const struct {
    uint8_t Source, Chosen, Received;
    const char* Title;
  } rows[] = {
      {1, 2, 5, "Timecode 25 fps master  Audio "},
      {2, 2, 5, "Timecode 30 fps SMPTE  Audio "},
      {3, 1, 0, "Timecode 24 fps MIDI  Audio "},
      {4, 4, 4, "Timecode 29.97 drop fps 9pin D  Audio "},
  };
  for (const auto& r : rows) {
    ConsoleRec.TimecodeSource = r.Source;
    ConsoleRec.FrameRateIndex = r.Chosen;
    ReceivedFrameRate = r.Received;
    // rfind from position 0 compares the beginning of the title only; what comes after "Audio " is
    // left open.
    EXPECT_EQ(TTransportForm::SyncTitle().rfind(r.Title, 0), 0u) << TTransportForm::SyncTitle();
  }
  ReceivedFrameRate = 0;
}

TEST_F(TransportPanels, TheLocatePointsKeysEditThePoints) {
  TLocatesForm& f = Locates();
  CurrentTimecode = 1200;
  // The form's keys are worked by setting their value and calling their handler. Capture takes the
  // current time, 1200, and stays in force afterwards, so Action is still laCapture below. Row 1
  // of the grid shows point 0.
  f.CaptureButton->SetValue(1);
  f.CaptureButton->OnChange(f.CaptureButton);
  ASSERT_EQ(LocatesList().Count(), 1);
  EXPECT_EQ(f.Grid->Cells(0, 1), "00:00:12:00");
  EXPECT_EQ(f.Action, laCapture);
  // A row touched during the capture ends it, and does not locate.
  f.SelectRow(0, 1);
  EXPECT_EQ(f.Action, laNone);
  EXPECT_EQ(T().LocatePending, 0);
  // "new": the window, its time, OK.
  f.NewButton->SetValue(1);
  f.NewButton->OnChange(f.NewButton);
  ASSERT_NE(f.TimecodeEditForm, nullptr);
  // 400 lies before the captured 1200, so the new point becomes point 0 and the captured one moves
  // to point 1, in row 2. The steps below rely on that.
  f.TimecodeEditForm->TimecodeFrame->SetValue(400);
  f.TimecodeEditForm->CloseButton->OnChange(f.TimecodeEditForm->CloseButton);
  ASSERT_EQ(LocatesList().Count(), 2);
  EXPECT_EQ(LocatesList().LocatePoint(0)->Timecode, 400);
  EXPECT_EQ(f.Action, laRename);
  f.SetAction(laNone);
  // "assign" L2 to the second point.
  f.SetActiveRow(2);
  f.AssignButton->SetValue(1);
  f.AssignButton->OnChange(f.AssignButton);
  ASSERT_TRUE(f.ButtonList->Visible());
  // This stands for choosing L2 in the list: the value is set together with the handler the form
  // has already given the list, then that handler is called.
  f.ButtonList->SetList(lbL2, f.ButtonList->SelectChangeEvent);
  f.ButtonList->SelectChangeEvent(nullptr);
  // An assignment changes two places, the point's own button and the transport's slot for that
  // key, and both must agree.
  EXPECT_EQ(LocatesList().LocatePoint(1)->ncButton, lbL2);
  EXPECT_EQ(T().Slot(lbL2), 1200);
  EXPECT_EQ(f.Grid->Cells(1, 2), "L2");
  // A time typed into its cell; a text that is no time is refused.
  f.Grid->Cells(0, 2) = "00:01:00:00";
  f.EditorExit(0, 2);
  EXPECT_EQ(LocatesList().LocatePoint(1)->Timecode, 6000);
  EXPECT_EQ(T().Slot(lbL2), 6000);
  // The refused texts are a word, five parts, a part of three digits, an empty text and an empty
  // part. Each leaves the point at 6000 and the cell goes back to the time held.
  for (const char* bad : {"soon", "1:2:3:4:5", "123:00", "", "10::00"}) {
    f.Grid->Cells(0, 2) = bad;
    f.EditorExit(0, 2);
  }
  EXPECT_EQ(LocatesList().LocatePoint(1)->Timecode, 6000);
  EXPECT_EQ(f.Grid->Cells(0, 2), "00:01:00:00");
  // One message for each edit that was accepted, written as command/sub:index,value. The five
  // refused texts have sent nothing.
  EXPECT_EQ(sent, (std::vector<std::string>{"3300/201:0,1200", "3300/202:0,400", "3300/207:1,12", "3300/206:1,6000"}));
  // A touch on a point with a key presses the key: the locate is under way.
  sent.clear();
  f.SelectRow(0, 2);
  ServiceRTControls();
  EXPECT_EQ(T().LocatePending, tkLocate2);
  EXPECT_EQ(sent, (std::vector<std::string>{"3300/200:1,0"}));
  // "delete" through the selection's confirm key.
  f.DeleteButton->SetValue(1);
  f.DeleteButton->OnChange(f.DeleteButton);
  EXPECT_EQ(f.Action, laDelete);
  // The selection's delete goes out through this kit hook, so it must be joined to the command
  // list first. It is cleared again after the delete.
  KitConsoleHooks.ExecuteCommand = [](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
    CommandList->Execute(id, sub, index, tCommandValue(value), true);
  };
  f.SetSelectList(1, 1, false, true);
  f.DeleteSelection();
  KitConsoleHooks = {};
  ASSERT_EQ(LocatesList().Count(), 1);
  EXPECT_EQ(LocatesList().LocatePoint(0)->Timecode, 400);
  // Deleting a point doesn't empty the slot of its key: L2 still locates to 6000.
  EXPECT_EQ(T().Slot(lbL2), 6000);
  EXPECT_EQ(f.Grid->Cells(0, 1), "00:00:04:00");
}

TEST_F(TransportPanels, ThePrerollReadoutTakesZeroToNinetyNine) {
  TLocatesForm& f = Locates();
  // The rows depend on their order. "100", "x" and "-1" are refused, and Held is then the 99 of
  // the row before; -1 giving 99 shows that a value out of range isn't moved to the nearest limit.
  const struct {
    const char* Typed;
    int Held;
  } rows[] = {{"12", 12}, {"0", 0}, {"99", 99}, {"100", 99}, {"x", 99}, {"-1", 99}, {"7", 7}};
  for (const auto& r : rows) {
    f.PrerollTyped(r.Typed);
    EXPECT_EQ(ConsoleRec.PrerollFrames, r.Held) << r.Typed;
    EXPECT_EQ(std::stoi(f.PrerollReadout->Caption()), r.Held) << r.Typed;
  }
  f.PrerollReadout->SetCurveValue(42.4f);
  EXPECT_EQ(ConsoleRec.PrerollFrames, 42);
}

// Macro steps: the lock refuses point edits in the Live state, never the
// transport keys, the panels or going to a point.
TEST_F(TransportPanels, TheLockRefusesPointEditsFromMacroStepsButNotTheTransport) {
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 5); };
  ModelConsoleHooks.CheckLiveSecurity = [](int operationClass, int) { return SecurityAllows(operationClass); };
  InternalTimecode = true;
  // This point is made in the list itself and not by a command, so the lock set above doesn't stop
  // it.
  LocatesList().CreateLocatePoint(800, lbNone);
  // The first five steps edit points and must change nothing. The last three open the Locate
  // Points panel, go to point 0 and press Play, and must work.
  const struct {
    uint16_t ID, Sub;
    int32_t Index, Value;
  } steps[] = {{3300, 201, 0, 100}, {3300, 202, lbL1, 200}, {3300, 206, 0, 300}, {3300, 204, 0, 0},
               {3300, 207, 0, lbL2}, {3300, 0, 0, 1},       {3300, 200, 0, 0},   {255, tkPlay, 0, 0}};
  for (const auto& c : steps) {
    tMacroCommandRec step = tMacroCommandRec::Registry(200, c.ID, c.Sub, c.Index, c.Value);
    ExecuteConsoleCommand(step, ccsMacro);
    ServiceRTControls();
  }
  // The hooks are cleared before the first ASSERT, so a failure there can't leave the lock on for
  // later tests.
  OperatorLockHooks = {};
  ModelConsoleHooks.CheckLiveSecurity = nullptr;
  ASSERT_EQ(LocatesList().Count(), 1);
  EXPECT_EQ(LocatesList().LocatePoint(0)->Timecode, 800);
  EXPECT_EQ(LocatesList().LocatePoint(0)->ncButton, lbNone);
  EXPECT_NE(LocatesForm, nullptr);
  // With the internal clock, going to the point sets the time itself, so the count is the point's
  // 800.
  EXPECT_EQ(CurrentTimecode.load(), 800);
  EXPECT_EQ(TransportState & tsPlay, tsPlay);
}

TEST_F(TransportPanels, ThePicturesOfThePanels) {
  T().Slot(tkRTZ) = 0;
  CommandList->Execute(kLocatePointsCommand, kNewLocatePointSubID, lbL1, tCommandValue(TimecodeToCount(0, 1, 5, false, 12)),
                       false);
  CommandList->Execute(kLocatePointsCommand, kRenameLocatePointSubID, 0, tCommandValue::OfText("second verse"), false);
  CommandList->Execute(kLocatePointsCommand, kNewLocatePointSubID, lbL3, tCommandValue(TimecodeToCount(0, 3, 0, false, 0)),
                       false);
  CommandList->Execute(kLocatePointsCommand, kCaptureLocatePointSubID, 0, tCommandValue(TimecodeToCount(1, 0, 0, false, 0)),
                       false);
  TTransportForm& p = Panel();
  // The steady word is used because a lit key looks the same in both flash phases, which keeps the
  // picture repeatable.
  T().SetTransportState(tsPlay | tsPlaySteady);
  ShowChanges();
  p.Update_Timecode(TimecodeToCount(10, 23, 45, false, 17));
  EXPECT_TRUE(testsupport::MatchesReference(Shot(&p), kReferences, "transport-wide"));
  // The same panel at its least width, at the foot of a screen 768 high; FormResize then lays it
  // out for the new size.
  p.SetBounds(0, 768 - 200, p.MinWidth, 200);
  p.FormResize();
  EXPECT_TRUE(testsupport::MatchesReference(Shot(&p), kReferences, "transport-narrow"));
  CommandList->Execute(kTransportCommand, kTransportPanelSubID, 0, tCommandValue(0), false);
  TLocatesForm& f = Locates();
  f.SetActiveRow(2);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(&f), kReferences, "locate-points"));
}

}  // namespace
