// The automation options: the option bits of group 1200 and what the
// real-time layer makes of them, the auto-null time's limit at each frame
// rate, the global Rec/Play and Safe scopes through the registry, the
// Automation Options panel's grid (rows by the console's channel types,
// cells, column titles, the operator lock), its buttons and time, the
// session's options carried through a save and a load, the main menu's
// row, and the picture an operator sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "automation/AutomationOptions.h"
#include "automation/AutomationTracks.h"
#include "automation/editor/TimecodeFrame.h"
#include "automation/panels/AutoOptionsPanel.h"
#include "automation/panels/PanelScreen.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/commands/CommandManager.h"
#include "core/lib/KXList.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ModuleTypes.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "support/ReferenceImage.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"

namespace {

constexpr const char* kOptionsReferences = "tests/automation/panels/reference";
constexpr uint8_t kFaderParameter = ci::fader::Fader, kMuteParameter = ci::fader::Mute;

// Scopes, switches and tables that the commands change, kept and put back.
struct tKeptAutomationGlobals {
  std::array<uint32_t, 24> RecPlay = AutoRecPlayScope, Safe = AutoSafeScope;
  ~tKeptAutomationGlobals() {
    AutoRecPlayScope = RecPlay;
    AutoSafeScope = Safe;
    ApplyAutomationOptions({});
    AutomationSwitches = tAutomationSwitches();
    FrameRate = 25;
  }
};

class AutoOptions : public consoletest::ConsoleWorld, protected paneltest::PanelScreen {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    StartCommands();
    InstallAutoOptionsPanel();
    ShowScreen();
    SessionChanged = false;
  }
  void TearDown() override {
    if (CommandList) CommandList->Execute(kAutoOptionsCommand, aosPanel, 0, tCommandValue(0), false);
    sys::ProcessMessages();
    HideScreen();
    OperatorLockHooks = {};
    SessionChanged = false;
    EndCommands();
    ConsoleWorld::TearDown();
  }
  // Inputs, auxes, groups and matrix outputs; a console read from a
  // session that holds no group of a type lacks it, as Without says.
  static void BuildConsole(std::initializer_list<uint8_t> Without = {}) {
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    rec.nAuxes[0] = 2;
    rec.nGroups[0] = 2;
    rec.nMatrixOutputs = 2;
    Build(rec);
    TheConsole->CreateModules();
    for (uint8_t type : Without) TheConsole->FreeItem(tConsole::FindGroup(type));
  }
  static void Run(uint16_t Sub, int32_t Index, int32_t Value, bool ToNetwork = true) {
    CommandList->Execute(kAutoOptionsCommand, Sub, Index, tCommandValue(Value), ToNetwork);
  }
  TAutoOptionsForm& Panel() {
    if (!AutoOptionsForm) Run(aosPanel, 0, 1, false);
    return *AutoOptionsForm;
  }
  // A touch on the grid's cell, in the form's coordinates.
  void TouchCell(int Col, int Row) {
    TAutoOptionsForm& f = Panel();
    int x = f.Grid->Left();
    for (int c = 0; c < Col; ++c) x += f.Grid->ColWidths(c);
    x += f.Grid->ColWidths(Col) / 2;
    const int header = f.Grid->RowHeights(0);
    const int y = f.Grid->Top() + (Row == 0 ? header / 2 : header + (Row - 1) * f.Grid->DefaultRowHeight() + 10);
    f.TouchForm(ui::tsTouch, x, y);
    f.TouchForm(ui::tsRelease, x, y);
  }
  static bool InRP(uint8_t Type, uint8_t Module, uint8_t Parameter) {
    return InRecPlayScope(tControlID(Parameter, Module, 0, 0, Type));
  }
  static bool InSafe(uint8_t Type, uint8_t Module, uint8_t Parameter) {
    return InSafeScope(tControlID(Parameter, Module, 0, 0, Type));
  }
  tKeptAutomationGlobals kept;
};

// ---- option bits -------------------------------------------------------------------------

// Each option command sets its bit from 1, 0 and toggles (negative), marks
// the session changed, passes the value it came to, and where the
// real-time layer reads it, sets its switch.
TEST_F(AutoOptions, EachOptionCommandSetsItsBitAndTheSwitchItDrives) {
  using tSwitch = bool tAutomationSwitches::*;
  const struct {
    uint16_t Sub;
    tSwitch Switch;  // none: read by the pass handling only
  } options[] = {{12, nullptr},
                 {13, nullptr},
                 {14, nullptr},
                 {15, &tAutomationSwitches::ReverseRecording},
                 {16, &tAutomationSwitches::TouchRecord},
                 {17, &tAutomationSwitches::RelativeTrim},
                 {18, &tAutomationSwitches::AutoNullOnRelease},
                 {19, &tAutomationSwitches::AutoNullEnabled}};
  const struct {
    int32_t Value;
    bool On;
  } steps[] = {{1, true}, {1, true}, {-1, false}, {-5, true}, {0, false}, {0, false}, {-1, true}};
  for (const auto& o : options) {
    ConsoleRec.AutomationOptions = 0;
    ApplyConsoleAutomationOptions();
    for (const auto& s : steps) {
      sent.clear();
      SessionChanged = false;
      Run(o.Sub, 0, s.Value);
      const std::string what = "1200/" + std::to_string(o.Sub) + " value " + std::to_string(s.Value);
      EXPECT_EQ(ConsoleRec.AutomationOptions, s.On ? 1u << (o.Sub - 10) : 0u) << what;
      EXPECT_EQ(AutomationOption(uint8_t(o.Sub - 10)), s.On) << what;
      if (o.Switch) {
        EXPECT_EQ(AutomationSwitches.*o.Switch, s.On) << what;
      }
      EXPECT_TRUE(SessionChanged) << what;
      EXPECT_EQ(sent, (std::vector<std::string>{"1200/" + std::to_string(o.Sub) + ":0," + (s.On ? "1" : "0")}))
          << what;
    }
  }
  // A peer's command is taken without passing it on.
  sent.clear();
  Run(16, 0, 1, false);
  EXPECT_TRUE(AutomationSwitches.TouchRecord);
  EXPECT_TRUE(sent.empty());
}

// Relative trim decides where the Rec key leads from play and the mode
// nulling ends in; touch record changes the latter under relative trim.
TEST_F(AutoOptions, RelativeTrimChangesTheModeTables) {
  const struct {
    bool RelativeTrim, TouchRecord;
    uint8_t AfterRecFromPlay, EndNulling;
  } cases[] = {{false, false, amUpdate, amPlay},
               {true, false, amTrim, amTrim},
               {true, true, amTrim, amPlay},
               {false, true, amUpdate, amPlay}};
  for (const auto& c : cases) {
    Run(17, 0, c.RelativeTrim ? 1 : 0);
    Run(16, 0, c.TouchRecord ? 1 : 0);
    const std::string what = std::string("relative trim ") + (c.RelativeTrim ? "on" : "off") + ", touch record " +
                             (c.TouchRecord ? "on" : "off");
    EXPECT_EQ(AutoModeTables.AfterRec[amPlay], c.AfterRecFromPlay) << what;
    EXPECT_EQ(AutoModeTables.AfterPlay[amNulling], c.EndNulling) << what;
    EXPECT_EQ(DefaultEndNullingMode, c.EndNulling) << what;
  }
}

// ---- auto-null time ------------------------------------------------------------------------

// One minute in quarter frames is the longest time; more, or a negative
// value, leaves the time as it was.
TEST_F(AutoOptions, TheAutoNullTimeTakesUpToOneMinute) {
  const struct {
    int Rate;
    int32_t Value;
    bool Taken;
  } cases[] = {{25, 6000, true}, {25, 6001, false}, {25, -1, false}, {25, 0, true},   {25, 300, true},
               {30, 7200, true}, {30, 7201, false}, {24, 5760, true}, {24, 5761, false}};
  for (const auto& c : cases) {
    FrameRate = c.Rate;
    ConsoleRec.AutoNullPeriod = 100;
    ApplyConsoleAutomationOptions();
    sent.clear();
    SessionChanged = false;
    Run(aosAutoNullTime, 0, c.Value);
    const std::string what = std::to_string(c.Value) + " at " + std::to_string(c.Rate) + " fps";
    EXPECT_EQ(MaxAutoNullPeriod(), 240 * c.Rate);
    EXPECT_EQ(ConsoleRec.AutoNullPeriod, c.Taken ? c.Value : 100) << what;
    EXPECT_EQ(AutomationSwitches.AutoNullTime, c.Taken ? c.Value : 100) << what;
    EXPECT_EQ(SessionChanged, c.Taken) << what;
    EXPECT_EQ(sent.size(), c.Taken ? 1u : 0u) << what;
  }
}

// ---- scopes ---------------------------------------------------------------------------------

// The scope commands put a family of a channel type in or out of the
// scope, toggling from its present state; peers get the state it came to.
TEST_F(AutoOptions, TheScopeCommandsSetAndToggleAFamily) {
  const struct {
    uint16_t Sub;
    uint8_t Type, Module, Parameter;
    int32_t Value;
    bool In;
  } steps[] = {
      {aosRecPlayScope, 1, mtFader, kFaderParameter, -1, false},  // in from the start
      {aosRecPlayScope, 1, mtFader, kFaderParameter, -1, true},
      {aosRecPlayScope, 1, mtFader, kMuteParameter, 0, false},
      {aosRecPlayScope, 1, mtFader, kMuteParameter, 1, true},
      {aosRecPlayScope, 1, mtPanner, 0, -1, true},
      {aosRecPlayScope, 16, mtFader, kFaderParameter, 1, true},
      {aosSafeScope, 5, mtFader, kMuteParameter, -1, true},
      {aosSafeScope, 5, mtFader, kMuteParameter, -1, false},
      {aosSafeScope, 1, mtPanner, 0, 1, true},
  };
  for (const auto& s : steps) {
    sent.clear();
    SessionChanged = false;
    const int32_t entry = ScopeEntry(s.Type, s.Module, s.Parameter);
    Run(s.Sub, entry, s.Value);
    const bool recPlay = s.Sub == aosRecPlayScope;
    const std::string what = std::string(recPlay ? "R/P" : "Safe") + " type " + std::to_string(s.Type) + " module " +
                             std::to_string(s.Module) + "/" + std::to_string(s.Parameter);
    EXPECT_EQ(recPlay ? InRP(s.Type, s.Module, s.Parameter) : InSafe(s.Type, s.Module, s.Parameter), s.In) << what;
    EXPECT_TRUE(SessionChanged) << what;
    EXPECT_EQ(sent, (std::vector<std::string>{"1200/" + std::to_string(s.Sub) + ":" + std::to_string(entry) + "," +
                                              (s.In ? "1" : "0")}))
        << what;
  }
  // The bits as the session stores them: mute as bit 0, modules by type.
  EXPECT_EQ(AutoRecPlayScope[0], 1u | 1u << mtFader | 1u << mtPanner);
  EXPECT_EQ(AutoRecPlayScope[15], 1u << mtFader);
  EXPECT_EQ(AutoSafeScope[0], 0x1001u | 1u << mtPanner);
  EXPECT_EQ(AutoSafeScope[4], 0u);
  // An entry of no channel type changes nothing.
  const auto before = AutoRecPlayScope;
  SessionChanged = false;
  Run(aosRecPlayScope, ScopeEntry(0, mtFader, kFaderParameter), 1);
  Run(aosRecPlayScope, ScopeEntry(25, mtFader, kFaderParameter), 1);
  EXPECT_EQ(AutoRecPlayScope, before);
  EXPECT_FALSE(SessionChanged);
}

// ---- the panel -------------------------------------------------------------------------------

TEST_F(AutoOptions, ThePanelShowsARowPerChannelTypeThatExists) {
  for (const bool matrix : {true, false}) {
    if (matrix)
      BuildConsole();
    else
      BuildConsole({cgMatrixOutputs});
    TAutoOptionsForm& f = Panel();
    EXPECT_EQ(f.TitleLabel1->Caption(), "Automation Options");
    std::vector<int> types;
    for (int r = 1; r <= f.GlobalScopeList().Count(); ++r) types.push_back(f.RowType(r));
    EXPECT_EQ(types, matrix ? (std::vector<int>{1, 5, 6, 16}) : (std::vector<int>{1, 5, 6}));
    EXPECT_EQ(f.Grid->Cells(0, 1), "Input Channels");
    EXPECT_EQ(f.Grid->Cells(0, 3), "Group Outputs");
    // Panner cells only for inputs.
    EXPECT_GE(f.CellEntry(5, 1), 0);
    EXPECT_LT(f.CellEntry(5, 2), 0);
    EXPECT_LT(f.CellEntry(6, 3), 0);
    Run(aosPanel, 0, 0, false);
    sys::ProcessMessages();
    ASSERT_EQ(AutoOptionsForm, nullptr);
    delete TheConsole;
    TheConsole = nullptr;
  }
}

// A touched cell toggles its family through the commands, which the peers
// receive; the panel shows the result at once.
TEST_F(AutoOptions, TouchingACellTogglesItsScope) {
  BuildConsole();
  TAutoOptionsForm& f = Panel();
  ASSERT_TRUE(f.CellOn(1, 1));
  TouchCell(1, 1);  // input faders out of R/P
  EXPECT_FALSE(InRP(1, mtFader, kFaderParameter));
  EXPECT_FALSE(f.CellOn(1, 1));
  TouchCell(6, 1);  // input panners into Safe
  EXPECT_TRUE(InSafe(1, mtPanner, 0));
  TouchCell(6, 2);  // no panner cell for auxes
  EXPECT_FALSE(InSafe(5, mtPanner, 0));
  EXPECT_EQ(sent, (std::vector<std::string>{"1200/1:" + std::to_string(ScopeEntry(1, mtFader, kFaderParameter)) + ",0",
                                            "1200/2:" + std::to_string(ScopeEntry(1, mtPanner, 0)) + ",1"}));
}

// A column title sets the column to the opposite of its second row's cell;
// the "channel types" title does so for every column after the second
// row's R/P fader; where the reference cell is missing (the panners of an
// aux) each cell toggles by itself.
TEST_F(AutoOptions, ColumnTitlesSetTheirColumnsFromTheSecondRow) {
  BuildConsole();
  TAutoOptionsForm& f = Panel();
  auto column = [&f](int Col) {
    std::vector<bool> v;
    for (int r = 1; r <= 4; ++r) v.push_back(f.CellOn(Col, r));
    return v;
  };
  const std::vector<bool> all(4, true), none(4, false);
  // The mute R/P title with the second row's mute in: every row's mute out.
  Run(aosRecPlayScope, ScopeEntry(5, mtFader, kMuteParameter), 1);
  Run(aosRecPlayScope, ScopeEntry(16, mtFader, kMuteParameter), 1);
  ASSERT_EQ(column(3), (std::vector<bool>{true, true, false, true}));
  TouchCell(3, 0);
  EXPECT_EQ(column(3), none);
  for (uint8_t t : {1, 5, 6, 16}) EXPECT_FALSE(InRP(t, mtFader, kMuteParameter)) << int(t);
  // Again: the second row's mute is out now, so all come in.
  TouchCell(3, 0);
  EXPECT_EQ(column(3), all);
  // The Safe fader title.
  TouchCell(2, 0);
  EXPECT_EQ(column(2), all);
  // The panner R/P title: the aux row has none, so the input's toggles.
  TouchCell(5, 0);
  EXPECT_TRUE(InRP(1, mtPanner, 0));
  TouchCell(5, 0);
  EXPECT_FALSE(InRP(1, mtPanner, 0));
  // "channel types": the aux's R/P fader is out, so everything comes in.
  Run(aosRecPlayScope, ScopeEntry(5, mtFader, kFaderParameter), 0);
  TouchCell(0, 0);
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(column(c), all) << "column " << c;
  EXPECT_TRUE(InRP(1, mtPanner, 0));
  EXPECT_TRUE(InSafe(1, mtPanner, 0));
  TouchCell(0, 0);
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(column(c), none) << "column " << c;
}

// With one row there is no second row: a title toggles each cell.
TEST_F(AutoOptions, WithoutASecondRowATitleTogglesEachCell) {
  BuildConsole({cgAuxOutputs, cgGroupOutputs, cgMatrixOutputs});
  TAutoOptionsForm& f = Panel();
  ASSERT_EQ(f.GlobalScopeList().Count(), 1);
  TouchCell(1, 0);
  EXPECT_FALSE(InRP(1, mtFader, kFaderParameter));
  TouchCell(0, 0);
  EXPECT_TRUE(InRP(1, mtFader, kFaderParameter));
  EXPECT_FALSE(InRP(1, mtFader, kMuteParameter));
  EXPECT_TRUE(InRP(1, mtPanner, 0));
}

// In the Live state with the automation scopes locked, touches change
// nothing; the option buttons are not locked.
TEST_F(AutoOptions, TheOperatorLockRefusesGridTouches) {
  BuildConsole();
  TAutoOptionsForm& f = Panel();
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 11); };
  const auto before = AutoRecPlayScope;
  TouchCell(1, 1);
  TouchCell(3, 0);
  TouchCell(0, 0);
  EXPECT_EQ(AutoRecPlayScope, before);
  EXPECT_TRUE(sent.empty());
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 5); };
  TouchCell(1, 1);
  EXPECT_FALSE(InRP(1, mtFader, kFaderParameter));
  OperatorLockHooks = {};
  (void)f;
}

// The buttons show the bits and run their commands; the time shows the
// auto-null time and runs 1200/9 when edited; a command from elsewhere
// (a peer, a macro) shows on the open panel.
TEST_F(AutoOptions, TheButtonsAndTheTimeRunTheCommands) {
  BuildConsole();
  TAutoOptionsForm& f = Panel();
  const struct {
    tKXButton32* Button;
    const char* Caption;
    uint8_t Bit;
  } buttons[] = {{f.TouchRecordButton, "touch_record", aoTouchRecord},
                 {f.AutoNullingButton, "auto_nulling", aoAutoNullEnabled},
                 {f.RelativeTrimButton, "relative_trim", aoRelativeTrim},
                 {f.AutoNullOnReleaseButton, "auto-null_on release", aoAutoNullOnRelease},
                 {f.ReverseRecordingButton, "reverse_recording", aoReverseRecording},
                 {f.SwitchRecToPlayButton, "switch Rec to Play_on STOP", aoSwitchRecToPlay},
                 {f.WriteOnStopButton, "write to Start/End_on STOP", aoWriteOnStop},
                 {f.CaptureStartButton, "capture Start time_on PLAY", aoCaptureStart}};
  for (const auto& b : buttons) {
    EXPECT_EQ(b.Button->Caption(), b.Caption);
    b.Button->Touch(2, 2);
    b.Button->Release();
    EXPECT_TRUE(AutomationOption(b.Bit)) << b.Caption;
    EXPECT_EQ(b.Button->Value(), 1) << b.Caption;
    Run(uint16_t(b.Bit + 10), 0, 0, false);
    EXPECT_EQ(b.Button->Value(), 0) << b.Caption << " follows a peer's command";
  }
  EXPECT_EQ(ConsoleRec.AutomationOptions, 0);
  EXPECT_EQ(f.AutoNullTimeLabel->Caption(), "auto-null time:");
  EXPECT_EQ(f.SecsLabel->Caption(), "secs");
  EXPECT_EQ(f.FramesLabel->Caption(), "frames");
  Run(aosAutoNullTime, 0, 4 * 25 * 2 + 4 * 3, false);  // 2 s 3 frames
  EXPECT_EQ(f.AutoNullFrame->Value(), 212);
  EXPECT_EQ(f.AutoNullFrame->SecondsLabel->Caption(), "02");
  EXPECT_EQ(f.AutoNullFrame->FramesLabel->Caption(), "03");
  f.AutoNullFrame->SecondsLabel->SetCaption("10");
  f.AutoNullFrame->SecondsLabel->Change();
  EXPECT_EQ(ConsoleRec.AutoNullPeriod, 4 * 25 * 10 + 4 * 3);
  EXPECT_EQ(AutomationSwitches.AutoNullTime, 1012);
  EXPECT_EQ(sent.back(), "1200/9:0,1012");
}

TEST_F(AutoOptions, ThePanelAsTheOperatorSeesIt) {
  BuildConsole();
  Run(aosRecPlayScope, ScopeEntry(1, mtPanner, 0), 1);
  Run(aosSafeScope, ScopeEntry(5, mtFader, kMuteParameter), 1);
  Run(16, 0, 1);
  Run(17, 0, 1);
  Run(13, 0, 1);
  Run(aosAutoNullTime, 0, 4 * 25 * 2 + 4 * 12);
  TAutoOptionsForm& f = Panel();
  EXPECT_TRUE(testsupport::MatchesReference(Shot(&f), kOptionsReferences, "auto-options"));
}

// ---- the program's world ------------------------------------------------------------------

class AutoOptionsProgram : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    StartWindowed();
    InstallAutoOptionsPanel();
    ScreenForms[0] = form.get();
  }
  void TearDown() override {
    if (AutoOptionsForm) CommandList->Execute(kAutoOptionsCommand, aosPanel, 0, tCommandValue(0), false);
    sys::ProcessMessages();
    ScreenForms[0] = nullptr;
    MasterFormWorld::TearDown();
  }
  static void Run(uint16_t Sub, int32_t Value) {
    CommandList->Execute(kAutoOptionsCommand, Sub, 0, tCommandValue(Value), false);
  }
  static void RunPanel(int32_t Value) {
    CommandList->Execute(kAutoOptionsCommand, aosPanel, 0, tCommandValue(Value), true);
  }
  tKeptAutomationGlobals kept;
};

// The options ride in the session's console record: a load brings them
// back and the real-time layer follows them.
TEST_F(AutoOptionsProgram, TheOptionsComeBackWithTheSession) {
  Run(16, 1);
  Run(17, 1);
  Run(12, 1);
  Run(aosAutoNullTime, 2000);
  const uint16_t saved = ConsoleRec.AutomationOptions;
  ASSERT_EQ(saved, 1u << aoTouchRecord | 1u << aoRelativeTrim | 1u << aoSwitchRecToPlay);
  const std::string path = dir.file("Sessions/Options.ses");
  std::filesystem::create_directories(sys::ExtractFilePath(path));
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  Run(16, 0);
  Run(17, 0);
  Run(12, 0);
  Run(19, 1);
  Run(aosAutoNullTime, 100);
  ASSERT_FALSE(AutomationSwitches.TouchRecord);
  // An open panel stays through the load and shows what was loaded.
  RunPanel(1);
  ASSERT_NE(AutoOptionsForm, nullptr);
  ASSERT_EQ(LoadSession(path), 0);
  sys::ProcessMessages();
  ASSERT_NE(AutoOptionsForm, nullptr);
  EXPECT_EQ(AutoOptionsForm->TouchRecordButton->Value(), 1);
  EXPECT_EQ(AutoOptionsForm->AutoNullingButton->Value(), 0);
  EXPECT_EQ(AutoOptionsForm->AutoNullFrame->Value(), 2000);
  EXPECT_EQ(AutoOptionsForm->GlobalScopeList().Count(), 4);
  EXPECT_EQ(AutoOptionsForm->GlobalScopeList().Items(0), tConsole::FindGroup(cgInputs1));
  form->PaintAll();
  EXPECT_EQ(ConsoleRec.AutomationOptions, saved);
  EXPECT_EQ(ConsoleRec.AutoNullPeriod, 2000);
  EXPECT_TRUE(AutomationSwitches.TouchRecord);
  EXPECT_TRUE(AutomationSwitches.RelativeTrim);
  EXPECT_FALSE(AutomationSwitches.AutoNullEnabled);
  EXPECT_EQ(AutomationSwitches.AutoNullTime, 2000);
  EXPECT_EQ(AutoModeTables.AfterRec[amPlay], amTrim);
}

TEST_F(AutoOptionsProgram, TheAutomationMenusRowOpensAndClosesThePanel) {
  Initialising = false;
  tKXButton32* row = nullptr;
  for (int i = 0; i < form->ComponentCount() && !row; ++i)
    if (auto* b = dynamic_cast<tKXButton32*>(form->Components(i));
        b && b->MessageHeader() == uint32_t(kAutoOptionsCommand) << 16)
      row = b;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Caption(), "Automation_Options");
  row->Touch(2, 2);
  row->Release();
  ASSERT_NE(AutoOptionsForm, nullptr);
  EXPECT_EQ(AutoOptionsForm->TitleLabel1->Caption(), "Automation Options");
  EXPECT_EQ(AutoOptionsForm->GlobalScopeList().Count(), 4);
  form->RefreshMenuButtons();
  EXPECT_EQ(row->Value(), 1);
  row->Touch(2, 2);
  row->Release();
  sys::ProcessMessages();
  EXPECT_EQ(AutoOptionsForm, nullptr);
}

// The panel command opens, closes, brings to front and toggles, and goes
// to the peers as a panel command.
TEST_F(AutoOptionsProgram, ThePanelCommandOpensAndCloses) {
  std::vector<int32_t> panelValues;
  NetworkLayerHooks.SendPanelCommand = [&](uint16_t id, uint16_t sub, int32_t, int32_t value, bool) {
    if (id == kAutoOptionsCommand && sub == aosPanel) panelValues.push_back(value);
  };
  RunPanel(-1);
  ASSERT_NE(AutoOptionsForm, nullptr);
  EXPECT_NE(OpenPanels().Find<IAutoOptionsPanel>(), nullptr);
  RunPanel(2);
  sys::ProcessMessages();
  EXPECT_EQ(AutoOptionsForm, nullptr) << "on top: 2 closes";
  EXPECT_EQ(OpenPanels().Find<IAutoOptionsPanel>(), nullptr);
  RunPanel(1);
  ASSERT_NE(AutoOptionsForm, nullptr);
  RunPanel(-1);
  sys::ProcessMessages();
  EXPECT_EQ(AutoOptionsForm, nullptr);
  EXPECT_EQ(panelValues, (std::vector<int32_t>{-1, 2, 1, -1}));
}

}  // namespace
