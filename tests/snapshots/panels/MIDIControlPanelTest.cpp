// The "Snapshot Control by MIDI" panel and commands 1780: the commands
// through the registry (what they change, pass on and refuse), the panel's
// rows and button list, touches on the panel as the screen delivers them,
// the operator lock, and the picture an operator sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/StdCtrls.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/panels/MIDIControlPanel.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/ButtonList.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/Scrollers32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

constexpr const char* kMIDIReferences = "tests/snapshots/panels/reference";

// Packs the value into the high byte and the controller into the low one: Num(17, 5) is 5 * 256 +
// 17 = 1297. The controllers used here start at 16, so a packed number is not 0, and 0 is free to
// mean that a cue has no number.
constexpr uint16_t Num(uint16_t Controller, uint16_t Value) { return uint16_t(Value << 8 | Controller); }

class MIDIControlPanel : public consoletest::ConsoleWorld {
protected:
  // The registry is emptied before it is made again, so a command left by another test cannot
  // answer. Reset comes before the registrations and the main form, so the panel starts on an
  // empty list. Both hooks hold a copy of log, which points to this fixture, so TearDown has to
  // take them away again.
  void SetUp() override {
    ConsoleWorld::SetUp();
    FreeCommandList();
    EnsureCommandList();
    InitIndicators32();
    Reset();
    RegisterMIDIControlCommands();
    StandInSnapshotCommands();
    ScreenForms[0] = &main;
    main.SetBounds(0, 0, 1024, 768);
    // The screen's own controls lie beneath the panels, as on the console.
    backdrop.SetBounds(0, 0, 1024, 768);
    backdrop.SetParent(&main);
    main.Show();
    auto log = [this](const std::string& kind, uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      sent.push_back(kind + " " + std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + "," +
                     std::to_string(value));
    };
    NetworkLayerHooks.SendCommand = [log](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      log("cmd", id, sub, index, value);
    };
    NetworkLayerHooks.SendPanelCommand = [log](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      log("panel", id, sub, index, value);
    };
  }
  // Closes a panel the test left open while the registry and the main form still exist, and
  // handles the waiting messages before ScreenForms[0] is cleared. The check on CommandList covers
  // a set-up that ended before the registry was made.
  void TearDown() override {
    if (CommandList) Run(1780, 0, 0, 0, false);
    sys::ProcessMessages();
    ScreenForms[0] = nullptr;
    backdrop.SetParent(nullptr);
    NetworkLayerHooks = {};
    Reset();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // Sets the options, the changed marks and the two indexes one by one, where -1 means no cue,
  // rather than leaning on Clear for them. SnapshotTerm goes back together with TheatreMode, as a
  // test that changes one changes both.
  static void Reset() {
    tSnapshotList& list = SnapshotList();
    list.Clear();
    list.GroupOptions = 0;
    list.CurrentSnapshotIndex = -1;
    list.SurfaceSnapshotIndex = -1;
    list.ChangedSinceSnapshot = 0;
    list.MIDIoutput = list.MIDIcontrol = false;
    TheatreMode = false;
    SnapshotTerm = "Snapshot";
    SetSessionChanged(false);
  }
  // The snapshot commands the panel runs, registered by the snapshot
  // commands' unit on the console: here each records its run and does the
  // least the panel relies on.
  void StandInSnapshotCommands() {
    auto record = [this](tCommandList*, uint16_t sub, int32_t index, const tCommandValue& v, bool toNetwork) {
      snapshotRuns.push_back("1800/" + std::to_string(sub) + ":" + std::to_string(index) + "," + std::to_string(v.Int) +
                             (toNetwork ? " passed on" : ""));
      tSnapshotList& list = SnapshotList();
      if (sub == 187) list.SurfaceSnapshotIndex = index;
      if (sub == 234) list.MIDIcontrol = v.Int != 0;
      if (sub == 235) list.MIDIoutput = v.Int != 0;
      if (IMIDIControlPanel* view = OpenPanels().Find<IMIDIControlPanel>()) view->RefreshValues();
    };
    for (uint16_t sub : {187, 234, 235}) CommandList->CreateItem(1800, sub, "stand-in", 0, record, 0, 1);
  }
  static void Run(uint16_t id, uint16_t sub, int32_t index, int32_t value, bool toNetwork = true) {
    CommandList->Execute(id, sub, index, tCommandValue(value), toNetwork);
  }
  // A cue in short form for Cues. Number counts hundredths, so 150 is shown as 1.50; MIDI is
  // packed as by Num, with 0 for none; Group 0 leaves the cue without the group mark.
  struct tCue {
    int Number;
    std::string Name;
    uint16_t MIDI;
    int Group = 0;
  };
  // Adds straight to the list, past the commands, so the logs stay empty. Nothing here tells an
  // open panel either, which is why the tests fill the list before they call Open.
  static void Cues(const std::vector<tCue>& cues) {
    for (const tCue& c : cues) {
      tConsoleSnapshot cue;
      cue.Number = c.Number;
      cue.Name = c.Name;
      cue.MIDIcontrolNumber = c.MIDI;
      cue.GroupNumber = uint8_t(c.Group);
      SnapshotList().Add(std::move(cue));
    }
  }
  // Gives the packed numbers in list order, so one comparison also shows that the other cues were
  // left alone.
  static std::vector<uint16_t> Numbers() {
    std::vector<uint16_t> v;
    for (int i = 0; i < SnapshotList().Count(); ++i) v.push_back(SnapshotList().Cue(i).MIDIcontrolNumber);
    return v;
  }
  // Value 1 opens a closed panel and leaves an open one open. It runs with toNetwork false, as
  // preparation and not as a command to be passed on. The form is taken from the global pointer,
  // which stays null if the command did not open it.
  TMIDIcontrolForm* Open() {
    Run(1780, 0, 0, 1, false);
    return MIDIcontrolForm;
  }
  // A finger down and up on a control of the panel, as the screen reports
  // it (the panel's own coordinates).
  static void TouchAt(TMIDIcontrolForm* f, int x, int y) {
    for (int state : {ui::tsTouch, ui::tsRelease})
      sys::SendMessage(f->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y));
  }
  // Starts from the control's centre and adds the offsets of its parents up to, but not including,
  // the form. A 40 by 20 control at (10, 30) inside a box at (100, 200) is touched at x = 20 + 10
  // + 100 = 130 and y = 10 + 30 + 200 = 240.
  static void Touch(TMIDIcontrolForm* f, ui::TControl* c) {
    int x = c->Width() / 2, y = c->Height() / 2;
    for (ui::TControl* p = c; p && p != f; p = p->Parent()) {
      x += p->Left();
      y += p->Top();
    }
    TouchAt(f, x, y);
  }
  // A touch on grid row r (1 = the first cue).
  static void TouchRow(TMIDIcontrolForm* f, int r) {
    // The cell is measured from the grid's own corner, so the grid's place on the form is added,
    // and 4 pixels more to land inside the cell. Row 0 holds the headings, so the cue at index i
    // is on row i + 1.
    const gfx::TRect cell = f->Grid->CellRect(1, r);
    TouchAt(f, f->Grid->Left() + cell.Left + 4, f->Grid->Top() + cell.Top + 4);
  }
  // The button of the list showing the number, scrolled into view.
  static tKXButton32* ListButton(TMIDIcontrolForm* f, uint16_t number) {
    // The list has far more entries than buttons, so the buttons are reused as it scrolls. A
    // pointer from here stands for the number only until the list scrolls again, and tests fetch
    // it anew after a change. A number that is not on offer gives null.
    TButtonListFrame& list = *f->ButtonListFrame;
    for (size_t i = 0; i < list.SelectList.size(); ++i) {
      if (list.SelectList[i].ID != number) continue;
      list.SelectScroller->SetValue(int(i));
      list.RefreshList();
      // The row is worked out from the position the scroller really took, since near the end of
      // the list it may stop before the entry reaches the top row.
      const int row = int(i) - list.ScrollPosition();
      return row >= 0 && row < list.ButtonCount ? list.SelectButtons[size_t(row)] : nullptr;
    }
    return nullptr;
  }
  // Goes through the components owned by the main form and keeps the last information box found,
  // passing over warnings. It gives null when there is none, so boxes from an earlier case have to
  // be deleted before the next one looks.
  const TWarningForm* InformationBox() {
    const TWarningForm* shown = nullptr;
    for (int i = 0; i < main.ComponentCount(); ++i)
      if (auto* box = dynamic_cast<TWarningForm*>(main.Components(i)); box && !box->IsWarning()) shown = box;
    return shown;
  }
  // Paints the whole main form and cuts out the rectangle of the given one, so the picture
  // includes whatever lies over it. The bounds are used as main form coordinates, so Form has to
  // sit directly on main.
  gfx::TBitmap32 Shot(ui::TControl* Form) {
    main.PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(Form->Width(), Form->Height());
    shot.CopyPixels(0, 0, Form->BoundsRect(), main.Surface());
    return shot;
  }
  ui::TForm main{nullptr};
  ui::TPanel backdrop{nullptr};
  // Commands handed to the network, oldest first, as kind, id/sub:index,value. "cmd 1780/2:1,0" is
  // a clear of the cue at index 1; the command that shows or hides the panel starts with "panel".
  std::vector<std::string> sent;
  std::vector<std::string> snapshotRuns;
};

TEST_F(MIDIControlPanel, TheGroupIsRegisteredWithItsDescriptionsRangesAndMacroGroups) {
  struct tCase {
    uint16_t Sub;
    const char* Description;
    uint16_t MacroGroup;
    int32_t Min, Max;
  } cases[] = {{0, "Snapshot Control by MIDI", 204, 0, 1},
               {1, "Change Snapshot Control by MIDI", 0, 0, 0},
               {2, "Clear Snapshot Control by MIDI", 0, 0, 0}};
  for (const tCase& c : cases) {
    const tCommandRec* rec = CommandList->Find(1780, c.Sub);
    ASSERT_NE(rec, nullptr) << c.Sub;
    EXPECT_EQ(rec->Description, c.Description);
    EXPECT_EQ(rec->MacroGroup, c.MacroGroup) << c.Sub;
    EXPECT_EQ(rec->MinValue, c.Min) << c.Sub;
    EXPECT_EQ(rec->MaxValue, c.Max) << c.Sub;
  }
}

// Value 1 opens or keeps open, 0 closes or keeps closed, and -1 toggles. Value 2 also opens a
// closed panel and closes an open one, unless another window covers it.
TEST_F(MIDIControlPanel, ThePanelCommandOpensClosesTogglesAndBringsToFront) {
  struct tCase {
    bool OpenBefore;
    int32_t Value;
    bool OpenAfter;
  } cases[] = {{false, 1, true},  {true, 1, true},   {true, 0, false}, {false, 0, false},
               {false, -1, true}, {true, -1, false}, {false, 2, true}, {true, 2, false}};
  for (const tCase& c : cases) {
    Run(1780, 0, 0, c.OpenBefore ? 1 : 0, false);
    ASSERT_EQ(MIDIcontrolForm != nullptr, c.OpenBefore);
    sent.clear();
    Run(1780, 0, 0, c.Value);
    EXPECT_EQ(MIDIcontrolForm != nullptr, c.OpenAfter) << c.OpenBefore << " " << c.Value;
    EXPECT_EQ(OpenPanels().Find<IMIDIControlPanel>() != nullptr, c.OpenAfter) << c.OpenBefore << " " << c.Value;
    // The value is passed on as given, -1 and 2 included, and also when the panel was already in
    // the wanted state.
    EXPECT_EQ(sent, (std::vector<std::string>{"panel 1780/0:0," + std::to_string(c.Value)}));
    sys::ProcessMessages();
  }
  // Covered by another window, 2 brings it up rather than closing it.
  TMIDIcontrolForm* f = Open();
  TTouchForm other(&main, "OtherForm", 0, 0, 200, 200);
  other.SetParent(&main);
  other.Show();
  other.BringToFront();
  Run(1780, 0, 0, 2);
  ASSERT_EQ(MIDIcontrolForm, f);
  // The last control of a parent is the topmost one, so the panel now lies over the other form.
  EXPECT_EQ(main.Controls(main.ControlCount() - 1), f);
  other.SetParent(nullptr);
}

// The rows build on one another: After is the state left by the rows before it too. In the first
// row Num(17, 5) is 1297, so the peers get "cmd 1780/1:0,1297". A clear goes out as sub 2 with
// value 0.
TEST_F(MIDIControlPanel, ChangeAndClearSetTheCuesNumberAndPassItOn) {
  Cues({{100, "one", 0}, {200, "two", Num(16, 1)}});
  struct tCase {
    uint16_t Sub;
    int32_t Index, Value;
    bool ToNetwork;
    std::vector<uint16_t> After;
    std::vector<std::string> Sent;
  } cases[] = {
      {1, 0, Num(17, 5), true, {Num(17, 5), Num(16, 1)}, {"cmd 1780/1:0," + std::to_string(Num(17, 5))}},
      {2, 1, 0, true, {Num(17, 5), 0}, {"cmd 1780/2:1,0"}},
      {1, 1, Num(19, 3), false, {Num(17, 5), Num(19, 3)}, {}},  // a peer's: applied, not passed on
      {1, 2, Num(18, 1), true, {Num(17, 5), Num(19, 3)}, {}},   // outside the list: nothing
      {1, -1, Num(18, 1), true, {Num(17, 5), Num(19, 3)}, {}},
      {2, 2, 0, true, {Num(17, 5), Num(19, 3)}, {}},
      {2, 99, 0, true, {Num(17, 5), Num(19, 3)}, {}},
  };
  for (const tCase& c : cases) {
    sent.clear();
    SetSessionChanged(false);
    Run(1780, c.Sub, c.Index, c.Value, c.ToNetwork);
    EXPECT_EQ(Numbers(), c.After) << c.Sub << " " << c.Index;
    EXPECT_EQ(sent, c.Sent) << c.Sub << " " << c.Index;
    // The session counts as changed whenever a cue was really touched, also by a peer's command;
    // an index of -1, 2 or 99 in a list of two leaves it as it was. The flag is cleared before a
    // row so that it speaks for that row alone.
    EXPECT_EQ(SessionChanged, c.Index >= 0 && c.Index < 2) << c.Sub << " " << c.Index;
  }
}

// A cue in a group gets a plus before its number, so 150 in group 2 reads "+1.50". A number of 0
// leaves the MIDI column empty. The third cue is the current one but has no star yet, as nothing
// has changed since.
TEST_F(MIDIControlPanel, RowsShowNumberNameAndMIDIWithTheGroupAndChangedMarks) {
  Cues({{100, "Opening", Num(16, 0)}, {150, "Storm", Num(17, 5), 2}, {200, "Close", 0}});
  SnapshotList().CurrentSnapshotIndex = 2;
  TMIDIcontrolForm* f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Title(), "Snapshot Control by MIDI");
  for (int c = 0; c < 3; ++c) EXPECT_EQ(f->Grid->Cells(c, 0), (std::vector<std::string>{"num", "name", "midi"})[c]);
  struct tRow {
    int Row;
    const char *Num, *Name, *MIDI;
  } rows[] = {{1, "1.00", "Opening", "16,0"}, {2, "+1.50", "Storm", "17,5"}, {3, "2.00", "Close", ""}};
  for (const tRow& r : rows) {
    EXPECT_EQ(f->Grid->Cells(0, r.Row), r.Num);
    EXPECT_EQ(f->Grid->Cells(1, r.Row), r.Name);
    EXPECT_EQ(f->Grid->Cells(2, r.Row), r.MIDI);
  }
  // The current cue is marked once the console has changed since.
  SnapshotList().ChangedSinceSnapshot = 1;
  // The changed flag is set directly and does not reach the grid by itself; this command gives the
  // panel its reason to fill the rows again.
  Run(1780, 1, 2, Num(18, 9));
  EXPECT_EQ(f->Grid->Cells(0, 3), "2.00*");
  EXPECT_EQ(f->Grid->Cells(2, 3), "18,9");
  EXPECT_EQ(f->MIDIoutputButton->Caption(), "fire snapshot_sends MIDI");
  EXPECT_EQ(f->MIDIcontrolButton->Caption(), "MIDI received_fires snapshot");
  EXPECT_EQ(f->Memo1->Lines(),
            (std::vector<std::string>{"MIDI channel 16", "Controller Change ", "Controllers 16 to 19", "",
                                      "19,126 = fire prev", "19,127 = fire next"}));
  EXPECT_EQ(f->Left(), 0);
  // The panel opens in the lower left corner of the 768 pixel high main form.
  EXPECT_EQ(f->Top() + f->Height(), 768);
}

TEST_F(MIDIControlPanel, InTheatreModeTheTitleAndOptionsSayCue) {
  TheatreMode = true;
  SnapshotTerm = "Cue";
  TMIDIcontrolForm* f = Open();
  EXPECT_EQ(f->Title(), "Cue Control by MIDI");
  EXPECT_EQ(f->MIDIoutputButton->Caption(), "fire Cue_sends MIDI");
  EXPECT_EQ(f->MIDIcontrolButton->Caption(), "MIDI received_fires Cue");
  EXPECT_EQ(f->ChangeButton->Caption(), "change");
}

// The selected cue's own number stays on offer and is shown pressed; the numbers of the other cues
// are left out. NotOffered lists those numbers in full, because its size goes into the expected
// count: with the third cue selected that is 512 - 2 - 2 = 508.
TEST_F(MIDIControlPanel, TheButtonListOffersEveryNumberNoOtherCueHolds) {
  Cues({{100, "a", Num(16, 0)}, {200, "b", Num(18, 7)}, {300, "c", Num(17, 3)}, {400, "d", 0}});
  struct tCase {
    int32_t Selected;
    std::vector<uint16_t> Offered, NotOffered;
    int Pressed;  // the pressed button's number, -1 none
  } cases[] = {
      {-1, {Num(16, 1), Num(17, 0), Num(19, 125)}, {Num(16, 0), Num(18, 7), Num(17, 3)}, -1},
      {2, {Num(17, 3), Num(16, 1)}, {Num(16, 0), Num(18, 7)}, Num(17, 3)},
      {0, {Num(16, 0)}, {Num(18, 7), Num(17, 3)}, Num(16, 0)},
      {3, {Num(16, 1)}, {Num(16, 0), Num(18, 7), Num(17, 3)}, -1},
  };
  TMIDIcontrolForm* f = Open();
  Touch(f, f->ChangeButton);
  ASSERT_EQ(f->Action, maChange);
  ASSERT_TRUE(f->ButtonListFrame->Visible());
  for (const tCase& c : cases) {
    Run(1800, 187, c.Selected, 0, false);
    const auto& entries = f->ButtonListFrame->SelectList;
    std::vector<uint16_t> ids;
    for (const auto& e : entries) {
      ids.push_back(uint16_t(e.ID));
      EXPECT_EQ(e.Caption, std::to_string(e.ID & 0xFF) + "," + std::to_string(e.ID >> 8));
    }
    // 4 controllers of 128 values, less the two reserved and the others' numbers.
    const size_t others = c.NotOffered.size();
    EXPECT_EQ(ids.size(), 4u * 128 - 2 - others) << c.Selected;
    // The order is by controller, then by value, so the bytes are swapped for the comparison. As
    // packed, Num(17, 0) = 17 would come before Num(16, 1) = 272; swapped they are 4352 and 4097.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), [](uint16_t a, uint16_t b) {
      return ((a & 0xFF) << 8 | a >> 8) < ((b & 0xFF) << 8 | b >> 8);
    }));
    for (uint16_t n : c.Offered) EXPECT_NE(std::find(ids.begin(), ids.end(), n), ids.end()) << c.Selected << " " << n;
    for (uint16_t n : c.NotOffered)
      EXPECT_EQ(std::find(ids.begin(), ids.end(), n), ids.end()) << c.Selected << " " << n;
    for (uint16_t n : {Num(19, 126), Num(19, 127)}) EXPECT_EQ(std::find(ids.begin(), ids.end(), n), ids.end());
    EXPECT_EQ(c.Pressed < 0 ? 0 : c.Pressed, f->ButtonListFrame->SelectedID()) << c.Selected;
  }
  Touch(f, f->ChangeButton);
  EXPECT_EQ(f->Action, maNone);
  EXPECT_FALSE(f->ButtonListFrame->Visible());
}

// Releasing the pressed button runs the change command with value 0, not the clear command.
// Num(18, 4) is 4 * 256 + 18 = 1042, so the two entries sent are "cmd 1780/1:1,1042" and "cmd
// 1780/1:1,0".
TEST_F(MIDIControlPanel, PressingAListButtonGivesTheSelectedCueItsNumberAndReleasingItClearsIt) {
  Cues({{100, "a", Num(16, 0)}, {200, "b", Num(16, 1)}});
  Run(1800, 187, 1, 0, false);
  TMIDIcontrolForm* f = Open();
  Touch(f, f->ChangeButton);
  tKXButton32* b = ListButton(f, Num(18, 4));
  ASSERT_NE(b, nullptr);
  sent.clear();
  Touch(f, b);
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{Num(16, 0), Num(18, 4)}));
  EXPECT_EQ(sent, (std::vector<std::string>{"cmd 1780/1:1," + std::to_string(Num(18, 4))}));
  EXPECT_EQ(f->ButtonListFrame->SelectedID(), Num(18, 4));
  EXPECT_EQ(f->Grid->Cells(2, 2), "18,4");
  // The pressed button released: the cue has no number.
  b = ListButton(f, Num(18, 4));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Value(), 1);
  Touch(f, b);
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{Num(16, 0), 0}));
  EXPECT_EQ(sent.back(), "cmd 1780/1:1,0");
  EXPECT_EQ(f->ButtonListFrame->SelectedID(), 0);
  EXPECT_EQ(f->Grid->Cells(2, 2), "");
}

// No cue is selected because Reset left the surface index at -1. The touched button has to spring
// back to 0, or the list would show a number that no cue received.
TEST_F(MIDIControlPanel, AChangeWithoutASelectedCueShowsTheBoxAndChangesNothing) {
  struct tCase {
    bool Theatre;
    const char *Title, *Line;
  } cases[] = {{false, "Snapshot Control by MIDI", "Select a Snapshot to change"},
               {true, "Cue Control by MIDI", "Select a Cue to change"}};
  for (const tCase& c : cases) {
    TheatreMode = c.Theatre;
    SnapshotTerm = c.Theatre ? "Cue" : "Snapshot";
    SnapshotList().Clear();
    Cues({{100, "a", Num(16, 0)}});
    TMIDIcontrolForm* f = Open();
    Touch(f, f->ChangeButton);
    tKXButton32* b = ListButton(f, Num(17, 0));
    ASSERT_NE(b, nullptr);
    sent.clear();
    Touch(f, b);
    EXPECT_EQ(Numbers(), (std::vector<uint16_t>{Num(16, 0)}));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(b->Value(), 0);
    EXPECT_EQ(f->ButtonListFrame->SelectedID(), 0);
    const TWarningForm* box = InformationBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Title(), c.Title);
    EXPECT_EQ(box->Lines(), (std::vector<std::string>{c.Line}));
    Run(1780, 0, 0, 0, false);
    sys::ProcessMessages();
    // The boxes belong to the main form and outlive the panel, so they are deleted here for
    // InformationBox to find the next case's own. The loop runs backwards because a deletion can
    // shorten the list it walks.
    for (int i = main.ComponentCount() - 1; i >= 0; --i)
      if (auto* w = dynamic_cast<TWarningForm*>(main.Components(i))) delete w;
  }
}

// Touches on rows gather picks, and nothing is cleared until the confirm button. It then sends one
// clear command per picked cue, in list order, and ends the action: button up and select panel
// hidden.
TEST_F(MIDIControlPanel, ClearingTakesEveryPickedCuesNumber) {
  Cues({{100, "a", Num(16, 0)}, {200, "b", Num(16, 1)}, {300, "c", Num(16, 2)}});
  TMIDIcontrolForm* f = Open();
  Touch(f, f->ClearButton);
  ASSERT_EQ(f->Action, maClear);
  ASSERT_TRUE(f->SelectPanel->Visible());
  TouchRow(f, 1);
  TouchRow(f, 3);
  EXPECT_TRUE(snapshotRuns.empty());  // picking is no selection of the surface cue
  sent.clear();
  Touch(f, f->SelectConfirmButton);
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{0, Num(16, 1), 0}));
  EXPECT_EQ(sent, (std::vector<std::string>{"cmd 1780/2:0,0", "cmd 1780/2:2,0"}));
  EXPECT_EQ(f->Action, maNone);
  EXPECT_EQ(f->ClearButton->Value(), 0);
  EXPECT_FALSE(f->SelectPanel->Visible());
}

TEST_F(MIDIControlPanel, ATouchOnARowSelectsThatCueThroughTheSnapshotCommand) {
  Cues({{100, "a", 0}, {200, "b", 0}, {300, "c", 0}});
  TMIDIcontrolForm* f = Open();
  TouchRow(f, 2);
  EXPECT_EQ(snapshotRuns, (std::vector<std::string>{"1800/187:1,0 passed on"}));
  EXPECT_EQ(SnapshotList().SurfaceSnapshotIndex, 1);
  // ActiveRow counts grid rows with the heading as 0, so index 1 is row 2.
  EXPECT_EQ(f->ActiveRow, 2);
  EXPECT_TRUE(f->CellHighlighted(1, 2));
  EXPECT_FALSE(f->CellHighlighted(1, 1));
  // A row below the cues selects nothing.
  snapshotRuns.clear();
  TouchRow(f, 6);
  EXPECT_TRUE(snapshotRuns.empty());
  EXPECT_EQ(f->ActiveRow, 2);
}

// A touch sends the wanted state, 1 or 0, and not a toggle, so consoles that receive it end up
// alike. The buttons then follow the list, whoever changed it.
TEST_F(MIDIControlPanel, TheOptionButtonsRunTheListOptionsAndShowThem) {
  TMIDIcontrolForm* f = Open();
  Touch(f, f->MIDIoutputButton);
  Touch(f, f->MIDIcontrolButton);
  EXPECT_EQ(snapshotRuns, (std::vector<std::string>{"1800/235:0,1 passed on", "1800/234:0,1 passed on"}));
  EXPECT_TRUE(SnapshotList().MIDIoutput);
  EXPECT_TRUE(SnapshotList().MIDIcontrol);
  Touch(f, f->MIDIcontrolButton);
  EXPECT_EQ(snapshotRuns.back(), "1800/234:0,0 passed on");
  // A peer's change of the option shows on the panel.
  Run(1800, 235, 0, 0, false);
  EXPECT_EQ(f->MIDIoutputButton->Value(), 0);
  Run(1800, 234, 0, 1, false);
  EXPECT_EQ(f->MIDIcontrolButton->Value(), 1);
}

// The outcome is read from the global pointer and the log, as the form may be gone once its own
// button has closed it.
TEST_F(MIDIControlPanel, TheCloseButtonRunsThePanelCommandPassedOn) {
  TMIDIcontrolForm* f = Open();
  sent.clear();
  Touch(f, f->CloseButton);
  EXPECT_EQ(MIDIcontrolForm, nullptr);
  EXPECT_EQ(sent, (std::vector<std::string>{"panel 1780/0:0,0"}));
}

// The operator lock in Live with cue edits (class 5) restricted.
struct MIDILockedConsole {
  // Holds the lock for the life of the object, so a pair of braces marks the locked steps. Bit 5
  // of the restrictions stands for class 5, and the model's own check is led to the same rule. The
  // destructor clears the hooks instead of restoring earlier ones, so two of these must not be
  // nested.
  MIDILockedConsole() {
    OperatorLockHooks.SecurityState = [] { return int(lsLive); };
    OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 5); };
    ModelConsoleHooks.CheckLiveSecurity = [](int operationClass, int) { return SecurityAllows(operationClass); };
  }
  ~MIDILockedConsole() {
    OperatorLockHooks = {};
    ModelConsoleHooks.CheckLiveSecurity = nullptr;
  }
};

// Checks the lock at both ends of an action: when it starts, and again when it would change a cue.
// The second check is needed because the lock can be set while the list or the picks are already
// up.
TEST_F(MIDIControlPanel, TheLockRefusesTouchesThatWouldChangeACue) {
  Cues({{100, "a", Num(16, 0)}, {200, "b", Num(16, 1)}});
  Run(1800, 187, 1, 0, false);
  TMIDIcontrolForm* f = Open();
  sent.clear();
  {
    MIDILockedConsole lock;
    Touch(f, f->ChangeButton);
    Touch(f, f->ClearButton);
  }
  EXPECT_EQ(f->Action, maNone);
  EXPECT_EQ(f->ChangeButton->Value(), 0);
  EXPECT_EQ(f->ClearButton->Value(), 0);
  // Actions started before the lock went on: the list and the confirm key refuse.
  Touch(f, f->ChangeButton);
  tKXButton32* b = ListButton(f, Num(17, 9));
  ASSERT_NE(b, nullptr);
  {
    MIDILockedConsole lock;
    Touch(f, b);
  }
  // The refused touch leaves the selected cue's own number pressed, and the touched button goes
  // back to 0.
  EXPECT_EQ(f->ButtonListFrame->SelectedID(), Num(16, 1));
  b = ListButton(f, Num(17, 9));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Value(), 0);
  Touch(f, f->ClearButton);
  ASSERT_EQ(f->Action, maClear);
  TouchRow(f, 1);
  {
    MIDILockedConsole lock;
    Touch(f, f->SelectConfirmButton);
  }
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{Num(16, 0), Num(16, 1)}));
  EXPECT_TRUE(sent.empty());
  // Unlocked, the same confirm goes through.
  Touch(f, f->SelectConfirmButton);
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{0, Num(16, 1)}));
}

// Macro steps reach the registry through ExecuteConsoleCommand, where the lock is applied; Run
// would go past that entry. Sub 0 passes under the lock since it changes no cue.
TEST_F(MIDIControlPanel, TheLockRefusesNumberChangesFromMacroStepsButShowsThePanel) {
  Cues({{100, "a", Num(16, 0)}});
  auto step = [](uint16_t sub, int32_t value) {
    tMacroCommandRec rec = tMacroCommandRec::Registry(200, 1780, sub, 0, value);
    ExecuteConsoleCommand(rec, ccsMacro);
  };
  {
    MIDILockedConsole lock;
    step(1, Num(17, 1));
    step(2, 0);
    EXPECT_EQ(Numbers(), (std::vector<uint16_t>{Num(16, 0)}));
    step(0, 1);
    EXPECT_NE(MIDIcontrolForm, nullptr);
  }
  // Unlocked, the same steps go through.
  step(1, Num(17, 1));
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{Num(17, 1)}));
  step(2, 0);
  EXPECT_EQ(Numbers(), (std::vector<uint16_t>{0}));
}

TEST_F(MIDIControlPanel, RowColoursShowTheCurrentSelectedAndGroupedCues) {
  Cues({{100, "a", 0}, {200, "b", 0}, {300, "c", 0}, {400, "d", 0}});
  SnapshotList().CurrentSnapshotIndex = 0;
  Run(1800, 187, 1, 0, false);
  TMIDIcontrolForm* f = Open();
  // In the clear action no row is lit until picked: the fills show.
  Touch(f, f->ClearButton);
  gfx::TBitmap32 shot = Shot(f);
  // Reads a pixel near the upper right corner of the MIDI column, away from the text. It holds
  // shot by reference, so after the second Shot it reads the new picture.
  auto fill = [&](int row) {
    const gfx::TRect cell = f->Grid->CellRect(2, row);
    return shot.Pixel(f->Grid->Left() + cell.Right - 4, f->Grid->Top() + cell.Top + 3);
  };
  EXPECT_EQ(fill(1), gfx::Color32(f->ActiveColour));
  EXPECT_EQ(fill(2), gfx::Color32(gfx::TColor(0xB68169)));
  EXPECT_EQ(fill(3), gfx::Color32(f->CellColour));
  TouchRow(f, 3);
  shot = Shot(f);
  EXPECT_EQ(fill(3), gfx::Color32(f->ActiveColour));
}

// Brings the marks together in one picture: the second cue is current and changed, the fourth is
// selected, two are in a group and the fifth has no number. The change list is open, so the
// selected cue's 17,0 is on offer there as well.
TEST_F(MIDIControlPanel, ThePanelAsTheOperatorSeesIt) {
  Cues({{100, "Preshow", Num(16, 0)},
        {200, "House to half", Num(16, 1)},
        {250, "Overture", Num(16, 2), 1},
        {300, "Act one", Num(17, 0), 1},
        {400, "Storm", 0},
        {500, "Blackout", Num(19, 125)}});
  SnapshotList().CurrentSnapshotIndex = 1;
  SnapshotList().ChangedSinceSnapshot = 1;
  SnapshotList().MIDIoutput = true;
  Run(1800, 187, 3, 0, false);
  TMIDIcontrolForm* f = Open();
  Touch(f, f->ChangeButton);
  ASSERT_TRUE(f->ButtonListFrame->Visible());
  EXPECT_TRUE(testsupport::MatchesReference(Shot(f), kMIDIReferences, "midi_control_panel"));
}

}  // namespace
