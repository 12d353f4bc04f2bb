// The cue group commands and panels: 1860 and 1884 through the command
// registry (what they change, what they pass on, what they refuse), the
// groups kept through a real session save and load, the relative-changes
// grid's touches, the cue modes indicator's states, colours and windows,
// and the pictures an operator sees.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/OptionCommands.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "screens/strips/meters/BridgeUnit.h"
#include "screens/strips/meters/FloatingMeter.h"
#include "support/StoredCues.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotList.h"
#include "snapshots/panels/SnapshotGroupPanels.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

constexpr const char* kReferences = "tests/snapshots/panels/reference";

// A session file's header and its cue list section (after the section's
// object ID).
tFileHeaderRec HeaderOf(const std::string& path) {
  // A file that cannot be opened, or is shorter than the header, leaves the rest of the
  // zero-filled array as it was, so the header is then built from zeros and not from stray memory.
  std::ifstream in(path, std::ios::binary);
  std::array<uint8_t, tFileHeaderRec::kStoredSize> h{};
  in.read(reinterpret_cast<char*>(h.data()), std::streamsize(h.size()));
  return tFileHeaderRec::FromBytes(h);
}
std::string CueListSection(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const tFileHeaderRec h = HeaderOf(path);
  const int i = SectionIndex(stag::CueList, h);
  // Index 0 is taken as "no such section" and gives an empty string, so a caller comparing two
  // sections should know that two missing ones would compare equal.
  if (i == 0) return {};
  // The section's size counts its two-byte object ID. The start moves two bytes on and the length
  // drops by two, so the substring still ends where the section ends.
  return bytes.substr(size_t(h.Offsets[size_t(i)]) + 2, size_t(SectionSize(stag::CueList, h)) - 2);
}

// Fixture for the tests below. It gives each test an empty cue list, no groups, a fresh command
// registry and a 1024 by 768 main window, and it records in `sent` whatever would go out to the
// network. Tests act through Run, Rename and Press, and read results back with CueGroups, Names
// and `sent`.
class CueGroupPanels : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    // The registry is thrown away and rebuilt before the panels and option commands are installed,
    // so that no command left by an earlier test is still in it.
    FreeCommandList();
    EnsureCommandList();
    InitIndicators32();
    Reset();
    InstallSnapshotGroupPanels();
    RegisterOptionsCommands();
    // The panels and the indicator open on the window registered here. The pointer is to a member
    // of the fixture, so TearDown has to clear it again.
    ScreenForms[0] = &main;
    main.SetBounds(0, 0, 1024, 768);
    // These two globals outlive the test, so their values are kept for TearDown. The ini file is
    // pointed at the test's own directory, which keeps positions saved by one test from reaching
    // another.
    savedPositions = UseSavedFormPositions;
    UseSavedFormPositions = true;
    savedIni = ConsoleIniFile;
    ConsoleIniFile = dir.file("console.ini");
    // Each entry reads "kind id/sub:index,value". Deleting the second group, for example, is
    // logged as "cmd 1860/9:1,0". The kind tells which of the three hooks below carried the
    // command.
    auto log = [this](const std::string& kind, uint16_t id, uint16_t sub, int32_t index, const std::string& value) {
      sent.push_back(kind + " " + std::to_string(id) + "/" + std::to_string(sub) + ":" + std::to_string(index) + "," +
                     value);
    };
    NetworkLayerHooks.SendCommand = [log](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      log("cmd", id, sub, index, std::to_string(value));
    };
    NetworkLayerHooks.SendCommandString = [log](uint16_t id, uint16_t sub, int32_t index, const std::string& t) {
      log("text", id, sub, index, t);
    };
    // The last argument is dropped from the log, so no test here can tell one value of it from the
    // other.
    NetworkLayerHooks.SendPanelCommand = [log](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool) {
      log("panel", id, sub, index, std::to_string(value));
    };
  }
  // The windows are closed while the registry, the main window and the hooks are still in place.
  // The close commands run with toNetwork false, and pending messages are handled before the
  // window pointers are cleared.
  void TearDown() override {
    SetDisplayCueModes(false);
    if (CommandList) {
      Run(1884, 0, 0, 0, false);
      Run(1860, 0, 0, 0, false);
    }
    sys::ProcessMessages();
    UseSavedFormPositions = savedPositions;
    ConsoleIniFile = savedIni;
    BridgeForms[1] = nullptr;
    ScreenForms[0] = nullptr;
    // The hooks hold a lambda that captured this fixture, so they must be emptied before the
    // fixture is destroyed.
    NetworkLayerHooks = {};
    SnapshotLayerHooks = {};
    IniSettings = tConsoleIniSettings();
    Reset();
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // Puts the shared cue and group state back to empty. Besides SetUp and TearDown, the save and
  // load test calls it midway, so that whatever it finds afterwards can only have come from the
  // file.
  static void Reset() {
    SnapshotList().Clear();
    SnapshotList().GroupOptions = 0;
    SnapshotList().CurrentSnapshotIndex = -1;
    SnapshotGroups().Clear();
    TheatreMode = false;
    SnapshotTerm = "Snapshot";
  }
  // A touch on a drawn button: its value, then its change event.
  static void Press(tKXButton32* b, int32_t v) {
    b->SetValue(v);
    if (b->OnChange) b->OnChange(b);
  }
  // With toNetwork false the command applies as if it came from a peer and leaves nothing in
  // `sent`; tests use that for quiet preparation.
  static void Run(uint16_t id, uint16_t sub, int32_t index, int32_t value, bool toNetwork = true) {
    CommandList->Execute(id, sub, index, tCommandValue(value), toNetwork);
  }
  // The index counts from 0 while group numbers count from 1, so Rename(3, ...) names group 4.
  static void Rename(int32_t index, const std::string& text, bool toNetwork = true) {
    CommandList->Execute(1860, 2, index, tCommandValue::OfText(text), toNetwork);
  }
  // Takes pairs of cue number and group. Numbers are in hundredths, so 150 is cue 1.50. The name
  // uses whole-number division, which means 100 and 150 are both called "cue 1". Group 0 means the
  // cue belongs to no group.
  static void Cues(const std::vector<std::pair<int, int>>& NumberAndGroup) {
    for (auto [number, group] : NumberAndGroup) {
      tConsoleSnapshot cue;
      cue.Number = number;
      cue.Name = "cue " + std::to_string(number / 100);
      cue.GroupNumber = uint8_t(group);
      SnapshotList().Add(std::move(cue));
    }
  }
  static std::vector<int> CueGroups() {
    std::vector<int> v;
    for (int i = 0; i < SnapshotList().Count(); ++i) v.push_back(SnapshotList().Cue(i).GroupNumber);
    return v;
  }
  // Adds n groups and names them "Scene 1" to "Scene n", all without network traffic. The names go
  // to indexes 0 to n - 1, so the list has to be empty beforehand, or older groups would be
  // renamed instead.
  static void Groups(int n) {
    for (int i = 1; i <= n; ++i) Run(1860, 1, 0, 0, false);
    for (int i = 1; i <= n; ++i) Rename(i - 1, "Scene " + std::to_string(i), false);
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (int i = 1; i <= SnapshotGroups().Count(); ++i) v.push_back(SnapshotGroups().GroupName(i));
    return v;
  }
  // Paints the whole host and cuts the form's rectangle out of the host's surface. The rectangle
  // is used as it stands, so the form must sit directly on that host.
  gfx::TBitmap32 Shot(ui::TForm& Host, ui::TControl* Form) {
    Host.PaintAll();
    gfx::TBitmap32 shot;
    shot.SetSize(Form->Width(), Form->Height());
    shot.CopyPixels(0, 0, Form->BoundsRect(), Host.Surface());
    return shot;
  }
  ui::TForm main{nullptr};
  std::vector<std::string> sent;
  bool savedPositions = false;
  std::string savedIni;
};

TEST_F(CueGroupPanels, DeletingGroupTwoOfFourUngroupsItsCuesAndMovesTheOthersDown) {
  Groups(4);
  Cues({{100, 1}, {200, 2}, {300, 3}, {400, 4}, {500, 2}});
  sent.clear();
  // Sub-command 9 takes an index from 0, so index 1 is group 2. Its two cues drop to 0, and groups
  // 3 and 4 become 2 and 3, which turns the cues' 1, 2, 3, 4, 2 into 1, 0, 2, 3, 0.
  Run(1860, 9, 1, 0);
  EXPECT_EQ(CueGroups(), (std::vector<int>{1, 0, 2, 3, 0}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Scene 1", "Scene 3", "Scene 4"}));
  EXPECT_TRUE(SessionChanged);
  EXPECT_EQ(sent, (std::vector<std::string>{"cmd 1860/9:1,0"}));
}

TEST_F(CueGroupPanels, MergingGroupTwoIntoFourLeavesTheCuesInTheFormerGroupFour) {
  Groups(4);
  Cues({{100, 2}, {200, 4}, {300, 3}});
  // Unlike delete, merge takes group numbers from 1: the index is the source and the value the
  // target. The cue of group 2 joins group 4, then group 2 goes and the later ones move down, so
  // 2, 4, 3 ends as 3, 3, 2.
  Run(1860, 3, 2, 4);
  EXPECT_EQ(CueGroups(), (std::vector<int>{3, 3, 2}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Scene 1", "Scene 3", "Scene 4"}));
  EXPECT_EQ(sent.back(), "cmd 1860/3:2,4");
}

TEST_F(CueGroupPanels, CommandsNamingNoGroupDoNothingAndPassNothingOn) {
  Groups(2);
  Cues({{100, 1}, {200, 2}});
  sent.clear();
  // With two groups, delete accepts index 0 or 1, so 2 and -1 name nothing. The merges name a
  // missing target, source 0, a group merged into itself, and a missing source.
  struct tCase {
    uint16_t Sub;
    int32_t Index, Value;
  } cases[] = {{9, 2, 0}, {9, -1, 0}, {3, 1, 3}, {3, 0, 1}, {3, 2, 2}, {3, 3, 1}};
  for (const tCase& c : cases) Run(1860, c.Sub, c.Index, c.Value);
  Rename(5, "nobody");
  // The index of 1884/1 packs the group into the high 16 bits and the section into the low ones.
  // This names group 3, which does not exist; the next line names group 1 but a section 5, beyond
  // the four there are.
  Run(1884, 1, 3 << 16 | 1, 5);
  Run(1884, 1, 1 << 16 | 5, 5);
  // Copying takes the target as index and the source as value, so this asks group 1 to copy from a
  // missing group 7. Group 1 is therefore the one checked for relative changes below.
  Run(1884, 2, 1, 7);
  EXPECT_EQ(CueGroups(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Scene 1", "Scene 2"}));
  EXPECT_FALSE(SnapshotGroups().RelativeChangesInGroup(1));
  EXPECT_TRUE(sent.empty());
}

TEST_F(CueGroupPanels, ANewGroupCopiesTheActiveGroupsScopesAndA40CharacterNameIsCut) {
  Groups(3);
  // Two different kinds of setting are put on group 3, a module scope and a relative-changes set,
  // because a new group has to inherit both.
  SnapshotGroups().Group(3)->SectionScope[0].ModuleUpdateScope = 0x10;
  Run(1884, 1, 3 << 16 | 2, 0x411000);
  Run(1860, 0, 0, 1);
  ASSERT_NE(SnapshotGroupsForm, nullptr);
  SnapshotGroupsForm->MakeGroupCurrent(3);
  sent.clear();
  Press(SnapshotGroupsForm->NewGroupButton, 1);
  ASSERT_EQ(SnapshotGroups().Count(), 4);
  EXPECT_EQ(SnapshotGroups().Group(4)->SectionScope[0].ModuleUpdateScope, 0x10u);
  EXPECT_EQ(SnapshotGroups().GetGroupRelativeChanges(4, 2), 0x411000u);
  EXPECT_EQ(SnapshotGroupsForm->ActiveGroup(), 4);
  EXPECT_EQ(SnapshotGroupsForm->Action, gaNewGroup);
  // The add command carries the number of the group to copy from as its index, here the active
  // group 3. The preparation above passes 0 there instead.
  EXPECT_EQ(sent, (std::vector<std::string>{"cmd 1860/1:3,0"}));
  sent.clear();
  Rename(3, std::string("0123456789012345678901234567890123456789"));
  // The 40 characters are cut to 31 when stored, yet the text sent on is the full one, so a peer
  // receives the uncut name and has to shorten it itself.
  EXPECT_EQ(SnapshotGroups().GroupName(4), "0123456789012345678901234567890");
  EXPECT_EQ(sent, (std::vector<std::string>{"text 1860/2:3,0123456789012345678901234567890123456789"}));
}

TEST_F(CueGroupPanels, ThePanelRefusesThe256thGroupWithTheInformationBox) {
  while (SnapshotGroups().Count() < 255) SnapshotGroups().AddGroup("", 0);
  Run(1860, 0, 0, 1);
  // The list is already at its limit, so the press must leave the count at 255 and the button must
  // come back up, or it would look as if an add were still going on.
  Press(SnapshotGroupsForm->NewGroupButton, 1);
  EXPECT_EQ(SnapshotGroups().Count(), 255);
  EXPECT_EQ(SnapshotGroupsForm->NewGroupButton->Value(), 0);
  // The box's first line is its title.
  const TWarningForm* shown = nullptr;
  // The box is looked for among the main window's components, since no pointer to it is returned.
  // IsWarning tells an information box from a warning, and the last match is kept.
  for (int i = 0; i < main.ComponentCount(); ++i)
    if (auto* box = dynamic_cast<TWarningForm*>(main.Components(i)); box && !box->IsWarning()) shown = box;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Title(), "Cannot add more Snapshot Groups");
  EXPECT_EQ(shown->Lines(), (std::vector<std::string>{"There is a maximum limit of 255 Snapshot Groups"}));
  Run(1860, 1, 0, 0);  // the command refuses silently
  EXPECT_EQ(SnapshotGroups().Count(), 255);
}

TEST_F(CueGroupPanels, APeersCommandAppliesWithTheSendFlagClearAndIsNotPassedOn) {
  Groups(2);
  sent.clear();
  Run(1860, 1, 0, 0, false);
  Rename(2, "From the peer", false);
  Run(1884, 1, 2 << 16 | 1, 0x10, false);
  // Group 3 copies from group 2, which has just been given 0x10 in section 1. Finding that value
  // in group 3 afterwards proves both commands were applied.
  Run(1884, 2, 3, 2, false);
  Run(1860, 0, 0, 1, false);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Scene 1", "Scene 2", "From the peer"}));
  EXPECT_EQ(SnapshotGroups().GetGroupRelativeChanges(3, 1), 0x10u);
  EXPECT_NE(SnapshotGroupsForm, nullptr);
  EXPECT_TRUE(sent.empty());
  // The same kind of command with toNetwork left at true does go out. It is logged as "panel",
  // because opening and closing a panel uses a hook of its own.
  Run(1860, 0, 0, 0);
  EXPECT_EQ(sent, (std::vector<std::string>{"panel 1860/0:0,0"}));
}

TEST_F(CueGroupPanels, ThePanelCommandOpensClosesTogglesAndBringsToFront) {
  // Value 1 opens and 0 closes whatever the state before, while -1 flips it. In both rows with
  // value 2 the panel also ends in the other state: a closed one opens and an open one closes.
  struct tCase {
    bool OpenBefore;
    int32_t Value;
    bool OpenAfter;
  } cases[] = {{false, 1, true}, {true, 1, true}, {true, 0, false}, {false, 0, false},
               {false, -1, true}, {true, -1, false}, {false, 2, true}, {true, 2, false}};
  for (const tCase& c : cases) {
    // The starting state is forced by a command and then asserted, since the state left by one row
    // carries over into the next.
    Run(1860, 0, 0, c.OpenBefore ? 1 : 0);
    ASSERT_EQ(SnapshotGroupsForm != nullptr, c.OpenBefore);
    Run(1860, 0, 0, c.Value);
    EXPECT_EQ(SnapshotGroupsForm != nullptr, c.OpenAfter) << c.OpenBefore << " " << c.Value;
  }
}

TEST_F(CueGroupPanels, OptionFiftySevenSetsTheCueListsRelativeChangesBit) {
  // GroupOptions starts with its lowest bit set to show that option 57 touches only the bit worth
  // 2: 1 becomes 3, and -1 flips it back to 1. The panel's button has to give the same result.
  SnapshotList().GroupOptions = 1;
  Run(600, 57, 0, 1);
  EXPECT_EQ(SnapshotList().GroupOptions, 3);
  Run(600, 57, 0, -1);
  EXPECT_EQ(SnapshotList().GroupOptions, 1);
  Run(1860, 0, 0, 1);
  Press(SnapshotGroupsForm->MaintainButton, 1);
  EXPECT_EQ(SnapshotList().GroupOptions, 3);
}

TEST_F(CueGroupPanels, TheGroupsAndTheOptionGoThroughARealSessionSaveAndLoad) {
  SetConsoleType(kTarsine5ConsoleType, dir.path());
  ConsoleIniFile = dir.file("console.ini");
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  ConsoleRec = rec;
  Build(rec);
  Groups(3);
  Rename(1, "Second act");
  // Group 2, section 4. A value with high and low bits set shows that the whole 32-bit set is
  // stored.
  Run(1884, 1, 2 << 16 | 4, 0x60000020);
  Run(600, 57, 0, 1);
  const std::string path = dir.file("groups.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  // The section is read now, before the state is cleared, so that it can be compared with a second
  // save made from what was loaded.
  const std::string stored = CueListSection(path);
  Reset();
  ASSERT_EQ(SnapshotGroups().Count(), 0);
  // The option survives a load in theatre mode only.
  TheatreMode = true;
  std::string error;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Scene 1", "Second act", "Scene 3"}));
  EXPECT_EQ(SnapshotGroups().GetGroupRelativeChanges(2, 4), 0x60000020u);
  // Only the value 2 is expected, as option 57 was the only option switched on before saving.
  EXPECT_EQ(SnapshotList().GroupOptions, 2);
  // Saved again unchanged, the section is the same bytes.
  ASSERT_EQ(SaveSessionFile(dir.file("again.ses"), fkind::Session), 0);
  EXPECT_EQ(CueListSection(dir.file("again.ses")), stored);
  // The section's bytes are handed over without their file header, so the build number is taken
  // from the header of the saved file first.
  SessionFileVersion = HeaderOf(dir.file("again.ses")).BuildNumber;
  EXPECT_EQ(storedcues::Read(stored, dir.file("groups.cues"))->Groups().Count(), 3);
}

// ---------------------------------------------------------------------------
// The relative-changes grid

class RelativeChangesGrid : public CueGroupPanels {
protected:
  // Opens the grid for group 1 of two. A failed assertion here keeps the test body from running,
  // so the tests may use RelativeChangesForm without checking it. The log is cleared last because
  // opening the form was itself sent on.
  void SetUp() override {
    CueGroupPanels::SetUp();
    Groups(2);
    Run(1884, 0, 1, 1);
    ASSERT_NE(RelativeChangesForm, nullptr);
    sent.clear();
  }
  static uint32_t Set(int Section) { return SnapshotGroups().GetGroupRelativeChanges(1, Section); }
  // Writes group 1's four sections straight into the model, so nothing is logged. The open form is
  // not asked to reload either; a test that looks at the picture must call GetValues itself.
  static void SetAll(std::array<uint32_t, 4> Sets) {
    for (int s = 1; s <= 4; ++s) SnapshotGroups().SetGroupRelativeChanges(1, s, Sets[size_t(s - 1)]);
  }
};

TEST_F(RelativeChangesGrid, EachTouchSwitchesItsCellsFromTheCellItFollows) {
  // kAll joins the masks of all five columns. Column 1 is 0x04000802, column 2 is kEq and column 5
  // is kFader, so a cell stands for several bits at once.
  constexpr uint32_t kEq = 0x10000010, kFader = 0x00411000, kAll = 0x04000802 | kEq | 0x60000020 | 4 | kFader;
  // Before and After hold one set for each section, 1 to 4, which are also the rows. Row 0 holds
  // the column headers and column 0 the row captions. A single bit of a mask makes a cell count as
  // on: 0x2 alone lights column 1, and touching it clears the whole mask.
  struct tCase {
    const char* What;
    std::array<uint32_t, 4> Before;
    int Col, Row;
    std::array<uint32_t, 4> After;
  } cases[] = {
      {"an off cell goes on", {0, 0, 0, 0}, 5, 1, {kFader, 0, 0, 0}},
      {"an on cell clears its whole mask", {kFader | 0x2, 0, 0, 0}, 1, 1, {kFader, 0, 0, 0}},
      {"a fader cell clears the column's types", {kFader, 0, 0, 0}, 5, 1, {0, 0, 0, 0}},
      {"a row caption follows the row's first column", {0, 0, 0x04000802, 0}, 0, 3, {0, 0, 0, 0}},
      {"a row caption switches a row on", {0, 0, kEq, 0}, 0, 3, {0, 0, kAll, 0}},
      {"the eq header follows Section B", {0, kEq, 0, 0}, 2, 0, {0, 0, 0, 0}},
      {"whatever Section A shows", {kEq, 0, kEq, 0}, 2, 0, {kEq, kEq, kEq, kEq}},
      {"the corner follows column 1 of Section B", {0x04000802, 0, 0, 0}, 0, 0, {kAll, kAll, kAll, kAll}},
      {"the corner switches everything off", {0, 0x04000802, kAll, 0}, 0, 0, {0, 0, 0, 0}},
      {"a touch outside the grid does nothing", {kEq, 0, 0, 0}, 3, 5, {kEq, 0, 0, 0}},
  };
  for (const tCase& c : cases) {
    // Each row sets all four sections anew, so its result does not depend on the row before it.
    SetAll(c.Before);
    RelativeChangesForm->CellTouched(c.Col, c.Row);
    EXPECT_EQ((std::array<uint32_t, 4>{Set(1), Set(2), Set(3), Set(4)}), c.After) << c.What;
  }
}

TEST_F(RelativeChangesGrid, ATouchGoesOutAsTheSectionsNewSetAndAnotherGroupShowsItsOwn) {
  RelativeChangesForm->CellTouched(5, 2);
  // The decimal 4263936 is 0x00411000, the mask of column 5. The command carries the section's
  // complete new set and not just the change, so a peer ends with the same set whatever it had
  // before.
  EXPECT_EQ(sent, (std::vector<std::string>{"cmd 1884/1:" + std::to_string(1 << 16 | 2) + ",4263936"}));
  SnapshotGroups().SetGroupRelativeChanges(2, 3, 0x10);
  // The form is already open for group 1, so this has to switch it to group 2 and not close it or
  // open another.
  Run(1884, 0, 2, 1);
  EXPECT_EQ(RelativeChangesForm->SnapshotGroupNumber, 2);
  EXPECT_EQ(RelativeChangesForm->Title(), "Maintain Relative Changes in Cue Group 2");
  EXPECT_EQ(RelativeChangesForm->Grid->RowCount(), 5);
  // Group 2 holds 0x10 in section 3, one bit of column 2's mask. The cell in column 5, row 2 was
  // switched on for group 1 a moment ago and must read off here.
  EXPECT_TRUE(RelativeChangesForm->CellOn(2, 3));
  EXPECT_FALSE(RelativeChangesForm->CellOn(5, 2));
}

TEST_F(RelativeChangesGrid, CopyingTakesTheGroupTouchedOnTheGroupsPanel) {
  SnapshotGroups().SetGroupRelativeChanges(2, 4, 0x4);
  // The copy button opens the groups panel in a mode where the next row touched is the source. The
  // button stays down until then, and the choice both releases it and ends the mode.
  Press(RelativeChangesForm->CopyButton, 1);
  ASSERT_NE(SnapshotGroupsForm, nullptr);
  EXPECT_EQ(SnapshotGroupsForm->Action, gaCopyRelativeChanges);
  EXPECT_EQ(SnapshotGroupsForm->Memo->Caption(), "Select group to copy relative changes scope from");
  SnapshotGroupsForm->SelectRow(1, 2);
  EXPECT_EQ(Set(4), 0x4u);
  EXPECT_EQ(RelativeChangesForm->CopyButton->Value(), 0);
  EXPECT_EQ(SnapshotGroupsForm->Action, gaNone);
  // The target is the index and the source the value, so group 1 copies from group 2.
  EXPECT_EQ(sent.back(), "cmd 1884/2:1,2");
}

TEST_F(RelativeChangesGrid, TheGridAsTheOperatorSeesIt) {
  SetAll({0x00411000, 0x10000010 | 0x00411000, 0, 0x04000802});
  // SetAll changed the model behind the form's back, so the cells are reloaded before the picture
  // is taken.
  RelativeChangesForm->GetValues();
  EXPECT_TRUE(testsupport::MatchesReference(Shot(main, RelativeChangesForm), kReferences, "relative_changes_grid"));
}

// ---------------------------------------------------------------------------
// The cue modes indicator

TEST_F(CueGroupPanels, TheCueModesShowTheOptionAndTheCurrentCuesGroupInTheirColours) {
  Groups(2);
  // Only group 2 gets a relative change, so the current cue's group decides between modes 1 and 2.
  SnapshotGroups().SetGroupRelativeChanges(2, 3, 0x10);
  Cues({{100, 1}, {200, 2}, {300, 0}});
  // Mode 0 means the option's bit, worth 2, is clear. Mode 1 means it is set, but the current cue
  // has no group with relative changes: cue 0 is in group 1, cue 2 is in none, and -1 is no cue.
  // Mode 2 needs both, as with cue 1 in group 2. Options 1 and 3 show that the lowest bit has no
  // say.
  struct tCase {
    uint8_t Options;
    int Current;
    int Mode;
    gfx::TColor Colour;
  } cases[] = {{0, 1, 0, 0x808080}, {2, 0, 1, 0x0AA1D2}, {2, 1, 2, 0x00B000}, {2, 2, 1, 0x0AA1D2},
               {2, -1, 1, 0x0AA1D2}, {1, 1, 0, 0x808080}, {3, 1, 2, 0x00B000}};
  SetDisplayCueModes(true);
  ASSERT_NE(CueModesForm, nullptr);
  for (const tCase& c : cases) {
    SnapshotList().GroupOptions = c.Options;
    SnapshotList().CurrentSnapshotIndex = c.Current;
    // The two fields are written directly, so the form has to be told to read them again before
    // its colour is checked.
    RefreshCueModes();
    EXPECT_EQ(RelativeChangesMode(), c.Mode) << int(c.Options) << " " << c.Current;
    EXPECT_EQ(CueModesForm->RelativeBevel->Color(), c.Colour) << int(c.Options) << " " << c.Current;
  }
  EXPECT_EQ(AutoUpdateMode(), 0);
  EXPECT_EQ(CueModesForm->AutoUpdateBevel->Color(), gfx::TColor(0x4F4FFF));
  EXPECT_EQ(AutoUpdateColour(1), gfx::TColor(0x00B000));
  ModelSnapshotHooks.AutoUpdateCues = [] { return true; };
  RefreshCueModes();
  EXPECT_EQ(CueModesForm->AutoUpdateState->Caption(), "ON");
  // This fixture's TearDown does not reset ModelSnapshotHooks, so the test takes its own hook out
  // again.
  ModelSnapshotHooks.AutoUpdateCues = nullptr;
}

TEST_F(CueGroupPanels, TheIndicatorStartsWithTheOptionAndStandsOnItsWindow) {
  TBridgeForm bridge(nullptr, 1);
  BridgeForms[1] = &bridge;
  IniSettings.DisplayCueModes = true;
  ASSERT_TRUE(SnapshotLayerHooks.StartCueModes);
  SnapshotLayerHooks.StartCueModes();
  ASSERT_NE(CueModesForm, nullptr);
  EXPECT_EQ(CueModesForm->Parent(), &main);
  EXPECT_EQ(CueModesForm->Left(), 0);
  // The main window is 768 high, so the indicator starts two pixels above its foot.
  EXPECT_EQ(CueModesForm->Top() + CueModesForm->Height(), 766);
  // Dropped on the bridge it stays there, and the next start puts it there.
  CueModesForm->DropOn(1, 40, 900);
  EXPECT_EQ(CueModesForm->Parent(), &bridge);
  EXPECT_EQ(CueModesForm->IniParameter, 1);
  // The requested top of 900 would put it past the bridge's lower edge, so it is pulled back until
  // it just fits.
  EXPECT_EQ(CueModesForm->Top(), bridge.Height() - CueModesForm->Height());
  SetDisplayCueModes(false);
  // Pending messages are handled between closing and reopening, so that the old form is done with
  // before a new one is created.
  sys::ProcessMessages();
  SetDisplayCueModes(true);
  ASSERT_NE(CueModesForm, nullptr);
  EXPECT_EQ(CueModesForm->IniParameter, 1);
  EXPECT_EQ(CueModesForm->Parent(), &bridge);
  // Dropped on the main window it keeps below the title strip.
  CueModesForm->DropOn(0, -20, 0);
  EXPECT_EQ(CueModesForm->Parent(), &main);
  // The drop at -20, 0 is moved to the nearest allowed place: the left edge comes in to 0 and the
  // top goes down to 33.
  EXPECT_EQ(CueModesForm->Left(), 0);
  EXPECT_EQ(CueModesForm->Top(), 33);
  // Unlike SetDisplayCueModes, this call is expected to change the stored setting along with the
  // form, and the form's pointer is null at once, without messages being handled in between.
  SetDisplayCueModesOption(false);
  EXPECT_EQ(CueModesForm, nullptr);
  EXPECT_FALSE(IniSettings.DisplayCueModes);
  SetDisplayCueModesOption(true);
  EXPECT_NE(CueModesForm, nullptr);
  SetDisplayCueModes(false);
  // The bridge window is local to this test and is destroyed before TearDown runs, so its pointer
  // is cleared here.
  BridgeForms[1] = nullptr;
}

}  // namespace

namespace {

TEST_F(CueGroupPanels, TheGroupsPanelAsTheOperatorSeesIt) {
  // The panel's wording follows these: with the term "Cue" the title reads "Cue Groups" and the
  // column header "cue name". Both are set before the panel is opened.
  TheatreMode = true;
  SnapshotTerm = "Cue";
  Groups(3);
  Rename(0, "Overture");
  Rename(1, "Act one, scene two");
  Cues({{100, 1}, {150, 2}, {200, 2}, {250, 2}, {300, 3}});
  SnapshotList().Cue(2).Name = "Storm";
  Run(1860, 0, 0, 1);
  ASSERT_NE(SnapshotGroupsForm, nullptr);
  SnapshotGroupsForm->MakeGroupCurrent(2);
  // Cues 150, 200 and 250 are in group 2, hence three members. Row 0 of the grid is the header, so
  // row 2 is the second member, cue 200, shown as "2.00".
  EXPECT_EQ(SnapshotGroupsForm->MembersList->Count(), 3);
  EXPECT_EQ(SnapshotGroupsForm->MembersGrid->Cells(0, 2), "2.00");
  EXPECT_EQ(SnapshotGroupsForm->MembersGrid->Cells(1, 0), "cue name");
  EXPECT_EQ(SnapshotGroupsForm->Title(), "Cue Groups");
  EXPECT_TRUE(SnapshotGroupsForm->MergeButton->Enabled());
  EXPECT_TRUE(testsupport::MatchesReference(Shot(main, SnapshotGroupsForm), kReferences, "snapshot_groups_panel"));
}

TEST_F(CueGroupPanels, TheCueModesIndicatorOnTheMainAndOnABridgeWindow) {
  Groups(1);
  SnapshotGroups().SetGroupRelativeChanges(1, 1, 0x00411000);
  Cues({{100, 1}});
  SnapshotList().CurrentSnapshotIndex = 0;
  SnapshotList().GroupOptions = 2;
  SetDisplayCueModes(true);
  ASSERT_NE(CueModesForm, nullptr);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(main, CueModesForm), kReferences, "cue_modes_main"));
  TBridgeForm bridge(nullptr, 1);
  bridge.SetBounds(0, 0, 1024, 768);
  BridgeForms[1] = &bridge;
  // The second picture shows the option switched off, where the first shows it on with a group
  // that has relative changes. The field is written directly, so RefreshCueModes has to follow.
  SnapshotList().GroupOptions = 0;
  CueModesForm->DropOn(1, 300, 400);
  RefreshCueModes();
  EXPECT_EQ(CueModesForm->Parent(), &bridge);
  EXPECT_TRUE(testsupport::MatchesReference(Shot(bridge, CueModesForm), kReferences, "cue_modes_bridge"));
  // The indicator sits on the local bridge window, so it is closed and the messages handled while
  // that window still exists.
  SetDisplayCueModes(false);
  sys::ProcessMessages();
  BridgeForms[1] = nullptr;
}

}  // namespace

namespace {

// The operator lock in Live with cue edits (class 5) restricted.
struct LockedConsole {
  // The restrictions are a bit mask with one bit for each operation class, so 1 << 5 restricts
  // class 5 alone. The model's check is routed to SecurityAllows, so the real decision is made
  // from the two hooks above it.
  LockedConsole() {
    OperatorLockHooks.SecurityState = [] { return int(lsLive); };
    OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 5); };
    ModelConsoleHooks.CheckLiveSecurity = [](int operationClass, int) { return SecurityAllows(operationClass); };
  }
  // The lock lasts as long as the object does. The hooks are emptied and not put back to earlier
  // values, so two of these must not be nested.
  ~LockedConsole() {
    OperatorLockHooks = {};
    ModelConsoleHooks.CheckLiveSecurity = nullptr;
  }
};

TEST_F(CueGroupPanels, TheLockRefusesGroupEditsFromMacroStepsButShowsThePanel) {
  Groups(2);
  // The lock is taken after the groups are made, since adding them is one of the edits it refuses.
  LockedConsole lock;
  struct tCase {
    uint16_t ID, Sub;
    int32_t Index, Value;
  } edits[] = {{1860, 9, 0, 0}, {1860, 1, 0, 0}, {1860, 3, 1, 2}, {1884, 1, 1 << 16 | 1, 4}, {1884, 2, 1, 2}};
  for (const tCase& c : edits) {
    tMacroCommandRec step = tMacroCommandRec::Registry(200, c.ID, c.Sub, c.Index, c.Value);
    // The steps run as a macro's would, with ccsMacro as their source, and not through the
    // registry directly as Run does.
    ExecuteConsoleCommand(step, ccsMacro);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Scene 1", "Scene 2"}));
  EXPECT_EQ(SnapshotGroups().GetGroupRelativeChanges(1, 1), 0u);
  // Sub-command 0 only shows the panel and edits no cue, so the same lock has to let it through.
  tMacroCommandRec show = tMacroCommandRec::Registry(200, 1860, 0, 0, 1);
  ExecuteConsoleCommand(show, ccsMacro);
  EXPECT_NE(SnapshotGroupsForm, nullptr);
}

TEST_F(CueGroupPanels, TheLockRefusesPanelTouchesThatWouldChangeTheGroups) {
  Groups(2);
  Run(1860, 0, 0, 1);
  Run(1884, 0, 1, 1);
  ASSERT_TRUE(SnapshotGroupsForm && RelativeChangesForm);
  sent.clear();
  {
    // Both panels were opened before the lock, and the inner block ends it before the checks, so
    // the last touch in the test runs unlocked.
    LockedConsole lock;
    RelativeChangesForm->CellTouched(1, 1);
    RelativeChangesForm->CellTouched(0, 0);
    Press(SnapshotGroupsForm->NewGroupButton, 1);
    Press(SnapshotGroupsForm->DeleteButton, 1);
    // A group is made active first, so that a missing choice cannot be what stops the merge.
    SnapshotGroupsForm->MakeGroupCurrent(1);
    Press(SnapshotGroupsForm->MergeButton, 1);
  }
  EXPECT_EQ(SnapshotGroups().Count(), 2);
  EXPECT_FALSE(SnapshotGroups().RelativeChangesInGroup(1));
  // A refused press must leave the buttons up and no action pending, or the next row touched would
  // be taken as part of an edit that was never allowed.
  EXPECT_EQ(SnapshotGroupsForm->NewGroupButton->Value(), 0);
  EXPECT_EQ(SnapshotGroupsForm->DeleteButton->Value(), 0);
  EXPECT_EQ(SnapshotGroupsForm->MergeButton->Value(), 0);
  EXPECT_EQ(SnapshotGroupsForm->Action, gaNone);
  EXPECT_TRUE(sent.empty());
  // Unlocked, the same touches go through.
  RelativeChangesForm->CellTouched(1, 1);
  EXPECT_EQ(SnapshotGroups().GetGroupRelativeChanges(1, 1), 0x04000802u);
}

TEST_F(CueGroupPanels, DeletingTheSelectedGroupsRunsTheDeleteCommandForEach) {
  Groups(4);
  Cues({{100, 1}, {200, 2}, {300, 3}, {400, 4}});
  // The panel's deletions are expected through this hook, which is joined to the registry here so
  // that they really run.
  KitConsoleHooks.ExecuteCommand = [](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
    CommandList->Execute(id, sub, index, tCommandValue(value), true);
  };
  Run(1860, 0, 0, 1);
  Press(SnapshotGroupsForm->DeleteButton, 1);
  ASSERT_EQ(SnapshotGroupsForm->Action, gaDelete);
  SnapshotGroupsForm->SelectRow(1, 2);
  SnapshotGroupsForm->SelectRow(1, 4);
  // Every deletion renumbers the groups after it: once group 2 is gone, Scene 4 is number 3 and
  // the number 4 names nothing. Both chosen groups must go regardless, which leaves Scene 1 and
  // Scene 3.
  SnapshotGroupsForm->DeleteSelection();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Scene 1", "Scene 3"}));
  EXPECT_EQ(CueGroups(), (std::vector<int>{1, 0, 2, 0}));
  KitConsoleHooks.ExecuteCommand = nullptr;
}

TEST_F(CueGroupPanels, MergingFromThePanelTakesTheTouchedGroupAndFollowsTheMergedOne) {
  Groups(4);
  Cues({{100, 2}, {200, 4}});
  Run(1860, 0, 0, 1);
  SnapshotGroupsForm->MakeGroupCurrent(2);
  Press(SnapshotGroupsForm->MergeButton, 1);
  EXPECT_EQ(SnapshotGroupsForm->Memo->Caption(), "Select group to merge Scene 2 into");
  SnapshotGroupsForm->SelectRow(1, 2);  // the active group itself: nothing
  EXPECT_EQ(SnapshotGroups().Count(), 4);
  // Group 2 merges into 4, and with 2 gone the merged group is number 3, so both cues end there.
  SnapshotGroupsForm->SelectRow(1, 4);
  EXPECT_EQ(CueGroups(), (std::vector<int>{3, 3}));
  EXPECT_EQ(SnapshotGroupsForm->Action, gaNone);
  EXPECT_EQ(SnapshotGroupsForm->ActiveRow, 1);
}

}  // namespace

namespace {

TEST_F(CueGroupPanels, ANameEditedInTheGridGoesOutAsTheRenameCommandOnlyWhenItChanged) {
  Groups(2);
  Run(1860, 0, 0, 1);
  Press(SnapshotGroupsForm->RenameButton, 1);
  ASSERT_EQ(SnapshotGroupsForm->Action, gaRename);
  sent.clear();
  // Writing the cell and then calling EditorExit stands in for typing. The name is the one the
  // group already has, so nothing may be sent.
  SnapshotGroupsForm->Grid->Cells(1, 2) = "Scene 2";
  SnapshotGroupsForm->EditorExit(1, 2);
  EXPECT_TRUE(sent.empty());
  SnapshotGroupsForm->Grid->Cells(1, 2) = "Encore";
  SnapshotGroupsForm->EditorExit(1, 2);
  EXPECT_EQ(SnapshotGroups().GroupName(2), "Encore");
  EXPECT_EQ(sent, (std::vector<std::string>{"text 1860/2:1,Encore"}));
  // Without groups the key springs back.
  Run(1860, 9, 0, 0);
  // After the first deletion the remaining group has moved down to index 0, so the same command
  // removes it too.
  Run(1860, 9, 0, 0);
  // The key is still down from the start of the test. It is released first, so that the next press
  // is a real change.
  Press(SnapshotGroupsForm->RenameButton, 0);
  Press(SnapshotGroupsForm->RenameButton, 1);
  EXPECT_EQ(SnapshotGroupsForm->RenameButton->Value(), 0);
  EXPECT_EQ(SnapshotGroupsForm->Action, gaNone);
}

}  // namespace

namespace {

TEST_F(CueGroupPanels, TheIndicatorIsDraggedByAnyPartAndDroppedInsideItsWindow) {
  SetDisplayCueModes(true);
  ASSERT_NE(CueModesForm, nullptr);
  // The starting top is kept so that the move below can be worked out: 100 to the right, and up by
  // startTop + 200, which would put the form's top at -200. The release must bring it back to 33.
  const int startTop = CueModesForm->Top();
  CueModesForm->TouchForm(ui::tsTouch, 60, 100);
  EXPECT_TRUE(CueModesForm->Dragging);
  CueModesForm->TouchForm(ui::tsMove, 160, 100 - startTop - 200);
  EXPECT_EQ(CueModesForm->Left(), 100);
  CueModesForm->TouchForm(ui::tsRelease, 160, 0);
  EXPECT_FALSE(CueModesForm->Dragging);
  EXPECT_EQ(CueModesForm->Top(), 33);  // the main window's title strip stays clear
  EXPECT_EQ(CueModesForm->Left(), 100);
  EXPECT_EQ(CueModesForm->IniParameter, 0);
}

}  // namespace

namespace {

// The mouse presses the indicator's state caption on the main window and
// moves it off the window: the window under the pointer (the overview
// above, the first bridge beside it) takes the indicator while the press
// goes on, placed inside it; the release keeps that window. Off every
// window the main window keeps it. The windows stand on the desktop as a
// console's screens do: the overview above the main window, the bridge
// above and to the right.
TEST_F(CueGroupPanels, TheMouseCarriesTheIndicatorOntoTheWindowUnderThePointer) {
  ui::TForm overview(nullptr);
  TBridgeForm bridge(nullptr, 1);
  overview.SetBounds(0, -768, 1024, 768);
  bridge.SetBounds(1024, -768, 1024, 768);
  OverviewScreenForm = &overview;
  BridgeForms[1] = &bridge;
  // The indicator starts at left 0, top 634. Moving 800 up gives -166 on the main window, and
  // adding 768 turns that into 602 on the overview, whose top lies at -768. For the bridge 1034
  // becomes 10 in the same way. In the last row 934 is too low, so it is held at 768 less the
  // form's height of 132.
  struct tCase {
    const char* What;
    int Dx, Dy;  // the pointer's way from the press
    ui::TCustomForm* Host;
    int Parameter;
    int Left, Top;  // where it stands once let go
  } cases[] = {
      // Up past the main window's top: on the overview, the grip point
      // under the pointer.
      {"overview", 40, -800, &overview, 2, 40, 634 - 800 + 768},
      // Up and right onto the bridge.
      {"bridge", 1024 + 10, -800, &bridge, 1, 10, 634 - 800 + 768},
      // Down off every window: the main window keeps it at its foot.
      {"nowhere", 30, 300, &main, 0, 30, 768 - 132},
  };
  using A = ui::TCustomForm::TMouseAction;
  for (const tCase& c : cases) {
    SetDisplayCueModes(true);
    ASSERT_NE(CueModesForm, nullptr) << c.What;
    TCueModesForm& f = *CueModesForm;
    ASSERT_EQ(f.Parent(), &main) << c.What;
    // The caption lies in the bevel and the bevel in the form, so their offsets are added up to
    // get a point on the main window, a little inside the caption.
    const int x = f.Left() + f.RelativeBevel->Left() + f.RelativeState->Left() + 20;
    const int y = f.Top() + f.RelativeBevel->Top() + f.RelativeState->Top() + 5;
    const int gripX = x - f.Left(), gripY = y - f.Top();
    // The input goes to the main window and not to the indicator, so finding the caption under the
    // pointer is tested as well.
    main.MouseInput(A::Down, ui::TMouseButton::mbLeft, ui::ssLeft, x, y);
    EXPECT_TRUE(f.Dragging) << c.What << ": the press did not reach the caption";
    for (int step = 1; step <= 4; ++step)
      main.MouseInput(A::Move, ui::TMouseButton::mbLeft, ui::ssLeft, x + c.Dx * step / 4, y + c.Dy * step / 4);
    // This is checked before the button is released: the change of window has to happen during the
    // move. The moves still go to the main window, where the press began, even after the form has
    // left it.
    EXPECT_EQ(f.Parent(), c.Host) << c.What << ": not carried while the press goes on";
    EXPECT_TRUE(f.Dragging) << c.What;
    main.MouseInput(A::Up, ui::TMouseButton::mbLeft, 0, x + c.Dx, y + c.Dy);
    EXPECT_FALSE(f.Dragging) << c.What;
    EXPECT_EQ(f.Parent(), c.Host) << c.What;
    EXPECT_EQ(f.IniParameter, c.Parameter) << c.What;
    EXPECT_EQ(f.Left(), c.Left) << c.What;
    EXPECT_EQ(f.Top(), c.Top) << c.What;
    if (c.Host != &main) {
      // The last control in the host's list is the one in front.
      EXPECT_EQ(c.Host->Controls(c.Host->ControlCount() - 1), &f) << c.What << ": off the main window it stays in front";
      // The indicator, now on the other window, moves under a press there.
      const int hx = f.Left() + gripX, hy = f.Top() + gripY;
      c.Host->MouseInput(A::Down, ui::TMouseButton::mbLeft, ui::ssLeft, hx, hy);
      c.Host->MouseInput(A::Move, ui::TMouseButton::mbLeft, ui::ssLeft, hx + 5, hy - 5);
      c.Host->MouseInput(A::Up, ui::TMouseButton::mbLeft, 0, hx + 5, hy - 5);
      EXPECT_EQ(f.Parent(), c.Host) << c.What;
      EXPECT_EQ(f.Left(), c.Left + 5) << c.What;
      EXPECT_EQ(f.Top(), c.Top - 5) << c.What;
      // Back to the main window for the next case.
      f.DropOn(0, 0, 634);
    }
    // The form is closed and made again for each row. Its place is remembered between rows, which
    // is why the rows that left the main window put it back at 0, 634 first.
    SetDisplayCueModes(false);
    sys::ProcessMessages();
  }
  // Both windows are local, so the global pointers are cleared before they are destroyed.
  OverviewScreenForm = nullptr;
  BridgeForms[1] = nullptr;
}

}  // namespace

namespace {

// Whether what a form's updates left on its surface is what painting it
// whole shows; where not, the first pixel that differs.
bool CueModesUpdatedAsPainted(ui::TCustomForm& Form, std::string& Where) {
  gfx::TBitmap32& s = Form.Surface();
  // The pixels have to be copied first, because `s` refers to the very surface that PaintAll is
  // about to draw over. They are stored row by row, so pixel x, y is found at y * width + x.
  std::vector<uint32_t> updated;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) updated.push_back(s.Pixel(x, y));
  Form.PaintAll();
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (updated[size_t(y) * size_t(s.Width()) + size_t(x)] != s.Pixel(x, y))
        return Where = std::to_string(x) + "," + std::to_string(y), false;
  return true;
}

// Carried off the main window onto the overview, the indicator is on the
// overview's surface where it was let go, and the main window's place is
// cleared, by the windows' own updates: in one move or in many, with the
// windows updated after every input (as the display's pump does) or only
// at the end (a busy program reading the whole drag at once).
TEST_F(CueGroupPanels, TheIndicatorCarriedOntoTheOverviewIsPaintedThereByTheUpdates) {
  using A = ui::TCustomForm::TMouseAction;
  struct tCase {
    int Moves;
    bool UpdateEachInput;
  } cases[] = {{1, false}, {1, true}, {4, false}, {4, true}, {10, true}};
  for (const tCase& c : cases) {
    const std::string what = std::to_string(c.Moves) + (c.UpdateEachInput ? " moves, updated after each" : " moves");
    // A new overview for each row starts with a fresh surface, so nothing painted in one row can
    // hide a missing update in the next.
    ui::TForm overview(nullptr);
    overview.SetBounds(0, -768, 1024, 768);
    overview.SetColor(gfx::clBlack);
    OverviewScreenForm = &overview;
    main.Show();
    overview.Show();
    SetDisplayCueModes(true);
    ASSERT_NE(CueModesForm, nullptr) << what;
    TCueModesForm& f = *CueModesForm;
    ASSERT_EQ(f.Parent(), &main) << what;
    const auto update = [&] {
      main.Update();
      overview.Update();
    };
    // The first painting is finished before the drag starts, so that later differences come from
    // the drag alone.
    update();
    // Grabbed in the auto-update bevel, let go in the overview's middle.
    const int gripX = 75, gripY = 40, x = f.Left() + gripX, y = f.Top() + gripY;
    const int dropX = 400, dropY = 350, dx = dropX - x, dy = dropY - 768 - y;
    main.MouseInput(A::Down, ui::TMouseButton::mbLeft, ui::ssLeft, x, y);
    if (c.UpdateEachInput) update();
    for (int step = 1; step <= c.Moves; ++step) {
      // Multiplying before dividing makes the last step land exactly on dx, dy however many moves
      // there are.
      main.MouseInput(A::Move, ui::TMouseButton::mbLeft, ui::ssLeft, x + dx * step / c.Moves, y + dy * step / c.Moves);
      if (c.UpdateEachInput) update();
    }
    main.MouseInput(A::Up, ui::TMouseButton::mbLeft, 0, x + dx, y + dy);
    update();
    ASSERT_EQ(f.Parent(), &overview) << what;
    EXPECT_EQ(f.Left(), dropX - gripX) << what;
    EXPECT_EQ(f.Top(), dropY - gripY) << what;
    // The bevel's edge, above its captions.
    EXPECT_EQ(overview.Surface().Pixel(f.Left() + 10, f.Top() + 31), gfx::Color32(AutoUpdateColour(0))) << what;
    std::string where;
    EXPECT_TRUE(CueModesUpdatedAsPainted(overview, where)) << what << ": the overview differs at " << where;
    // The main window is compared too, since a leftover picture at the indicator's old place would
    // show up only there.
    EXPECT_TRUE(CueModesUpdatedAsPainted(main, where)) << what << ": the main window differs at " << where;
    // Back on the main window for the next case, which reads its place.
    f.DropOn(0, 0, 634);
    SetDisplayCueModes(false);
    sys::ProcessMessages();
    // Cleared inside the loop, because this row's overview is destroyed at the end of the pass.
    OverviewScreenForm = nullptr;
  }
}

}  // namespace
