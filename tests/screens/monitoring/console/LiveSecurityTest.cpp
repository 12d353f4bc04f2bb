// What Live refuses and where it is chosen: commands 655 through the
// registry (what they change, pass on, and refuse from the command bridge),
// the restriction grid under touches as the screen delivers them (folds,
// rows, columns, group summaries, Vorne twins, the lock in Live), the
// modules' security check on a built console, the area set kept by the
// session file, and the panel as the operator sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "extcontrol/macros/model/MacroData.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "screens/monitoring/console/LiveSecurity.h"
#include "screens/monitoring/console/LiveSecurityForm.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "support/ConsoleFixture.h"
#include "support/ReferenceImage.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

// Tests the locks an operator meets in Live: a set of areas in OperatorLock.LiveRestrictions and a
// bit per module in a channel's SecureModules. Changes enter as command 655 or as touches, which
// the panel turns into the same commands. Results are read back from those two stores, from the
// grid's cell states and from a text list of what went out to the network. The command list,
// hooks, lock and unfolded types are globals, so the fixture sets them afresh and puts them back.
// Tests build the console before opening the panel, because its rows come from the console's types
// and channels.
constexpr const char* kLiveSecurityReferences = "tests/screens/monitoring/console/reference";

// The fixture owns the form the panel opens on and records outgoing commands in sent, so a test
// can compare an exact list, or an empty one where nothing may be passed on. Run and the touch
// helpers cause changes; Secured, RowOf, Warnings and Sent read what came of them.
class LiveSecurity : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    // The registry is thrown away and made again before InstallLiveSecurity, so the 655 commands
    // go into a fresh list with nothing left from an earlier test.
    FreeCommandList();
    EnsureCommandList();
    InitIndicators32();
    // The lock and the unfolded types outlive a test, so they go back to their defaults before the
    // panel is installed; a leftover Live mode would make later touches refuse.
    OperatorLock = tOperatorLock();
    LiveSecurityUnfolded.reset();
    InstallLiveSecurity();
    // The lock's mode as the Console Security unit answers it, and the main
    // form's area check.
    OperatorLockHooks.SecurityState = [] { return int(OperatorLock.SecurityMode); };
    // The hooks read OperatorLock each time they are called, so a test enters Live or Unattended
    // just by assigning SecurityMode, with nothing to install again.
    ModelConsoleHooks.SecurityMode = [] { return int(OperatorLock.SecurityMode); };
    ModelConsoleHooks.CheckLiveSecurity = [](int Area, int Screen) { return CheckLiveSecurity(nullptr, Area, Screen); };
    ScreenForms[0] = &main;
    main.SetBounds(0, 0, 1024, 768);
    // The screen's own controls lie beneath the panels, as on the console.
    backdrop.SetBounds(0, 0, 1024, 768);
    backdrop.SetParent(&main);
    main.Show();
    // The setting flag picks the prefix: area 5 set through 655/3 is recorded as "cmd 655/3:5,1",
    // while the panel's own command is recorded as "panel 655/0:3,-1".
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool setting) {
      sent.push_back((setting ? "cmd " : "panel ") + std::to_string(id) + "/" + std::to_string(sub) + ":" +
                     std::to_string(index) + "," + std::to_string(value));
    };
  }
  void TearDown() override {
    // The close goes through the registry, so it has to come before FreeCommandList; false keeps
    // it away from the network hook. Pending messages are then handled, and a form that still
    // exists after that is deleted.
    if (CommandList) Run(655, 0, 0, 0, false);
    sys::ProcessMessages();
    delete LiveSecurityForm;
    LiveSecurityPanelChanged = nullptr;
    // main and backdrop are members of the fixture and die with it, so the global screen slot must
    // let go of main here, and backdrop is taken out of its parent first.
    ScreenForms[0] = nullptr;
    backdrop.SetParent(nullptr);
    // The network hook captured this fixture's address; leaving it installed would let a later
    // command write into a sent list that no longer exists.
    NetworkLayerHooks = {};
    OperatorLockHooks = {};
    OperatorLock = tOperatorLock();
    LiveSecurityUnfolded.reset();
    LiveSecurityExtendedDelays = false;
    FreeCommandList();
    ConsoleWorld::TearDown();
  }
  // By default a command comes from the console and is passed on, so it leaves an entry in sent.
  // Tests pass false to act as a peer or to prepare a state without recording it.
  static void Run(uint16_t id, uint16_t sub, int32_t index, int32_t value, bool toNetwork = true,
                  tCommandSource source = tCommandSource::Console) {
    CommandList->Execute(id, sub, index, tCommandValue(value), toNetwork, source);
  }
  // 48 mono inputs, 4 auxes, 8 groups and 2 matrix outputs.
  static void BuildShowConsole() {
    tConsoleRec rec;
    rec.nInputs[0] = 48;
    rec.nAuxes[0] = 4;
    rec.nGroups[0] = 8;
    rec.nMatrixOutputs = 2;
    Build(rec);
  }
  // Numbers count from 1 as on the console, IDs from the type's base: Input(3) is 0x0102, Aux(3)
  // is 0x0502 and Grp(8) is 0x0607.
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 + n - 1)); }
  static tChannel* Aux(int n) { return TheConsole->FindChannelID(uint16_t(0x500 + n - 1)); }
  static tChannel* Grp(int n) { return TheConsole->FindChannelID(uint16_t(0x600 + n - 1)); }
  static bool Secured(const tChannel* c, int m) { return c->ModuleLocked(uint8_t(m)); }
  // The target, a channel ID or a channel type, fills the upper 16 bits and the module the lower.
  // Channel 0x0102 with module 4 gives 0x01020004, which appears in sent as 16908292. The shift is
  // done unsigned so that a high target bit cannot overflow a signed value.
  static int32_t Packed(int target, int module) { return int32_t(uint32_t(target) << 16 | uint32_t(module)); }

  TLiveSecurityForm* Open() {
    Run(655, 0, 0, 1, false);
    return LiveSecurityForm;
  }
  // A finger down and up on the panel, as the screen reports it.
  static void TouchAt(TLiveSecurityForm* f, int x, int y) {
    for (int state : {ui::tsTouch, ui::tsRelease})
      sys::SendMessage(f->Handle(), ui::UM_TOUCHSCREEN, sys::WPARAM(state), ui::TouchPoint(x, y));
  }
  // A touch on a cell, its row scrolled into view first.
  static void TouchCell(TLiveSecurityForm* f, int col, int row) {
    if (row > 0 && (row < f->Grid->TopRow() || row >= f->Grid->TopRow() + f->PageSize())) f->ScrollGrid(row - 1);
    // The rectangle is fetched after the scroll, since scrolling moves the cell. Six pixels in
    // from its corner lands inside the cell rather than on its edge.
    const gfx::TRect r = f->Grid->CellRect(col, row);
    TouchAt(f, f->Grid->Left() + r.Left + 6, f->Grid->Top() + r.Top + 6);
  }
  static void TouchControl(TLiveSecurityForm* f, ui::TControl* c) {
    TouchAt(f, c->Left() + c->Width() / 2, c->Top() + c->Height() / 2);
  }
  // The grid row showing the group or channel, 0 when none does.
  static int RowOf(TLiveSecurityForm* f, const tConsoleList* item) {
    // The search starts below the header, which leaves 0 free to mean "not listed". A row number
    // goes stale once a type above it is folded or unfolded, so it has to be looked up again.
    for (int r = 1; r <= f->List->Count(); ++r)
      if (f->RowItem(r) == item) return r;
    return 0;
  }
  // Warning boxes are found as components of main. Other components fail the cast, and a box that
  // is hidden but not yet destroyed is left out by the Visible test.
  int Warnings() {
    int n = 0;
    for (int i = 0; i < main.ComponentCount(); ++i)
      if (auto* w = dynamic_cast<TWarningForm*>(main.Components(i)); w && w->Visible() && w->Title() == "Live Security")
        ++n;
    return n;
  }
  // Matches at the start of an entry only: "cmd 655/4:" counts "cmd 655/4:16842756,2" but no 655/5
  // entry, and the colon keeps longer sub numbers from matching.
  int Sent(const std::string& prefix) const {
    return int(std::count_if(sent.begin(), sent.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }

  ui::TForm main{nullptr};
  ui::TPanel backdrop{nullptr};
  std::vector<std::string> sent;
};

TEST_F(LiveSecurity, TheGroupIsRegisteredWithItsDescriptionsAndKeptOutOfMacros) {
  const struct {
    uint16_t Sub;
    const char* Description;
  } cases[] = {{0, "Live Security Restrictions"},
               {3, "Change Live Restriction"},
               {4, "Channels Live Restriction"},
               {5, "Channels Live Restriction no-re"}};
  for (const auto& c : cases) {
    const tCommandRec* rec = CommandList->Find(655, c.Sub);
    ASSERT_NE(rec, nullptr) << c.Sub;
    EXPECT_EQ(rec->Description, c.Description);
    EXPECT_EQ(rec->MacroGroup, 0) << c.Sub;
    // The registered range is no limit on what Execute accepts: the tests below send -1, 2 and 7
    // and expect them to act and to be passed on unclamped.
    EXPECT_EQ(rec->MinValue, 0);
    EXPECT_EQ(rec->MaxValue, 1);
    EXPECT_TRUE(rec->ValueNames.empty());
  }
  // The kit reads the set the commands change.
  OperatorLock.LiveRestrictions = 1u << 6;
  ASSERT_TRUE(OperatorLockHooks.LiveRestrictions);
  EXPECT_EQ(OperatorLockHooks.LiveRestrictions(), 1u << 6);
}

TEST_F(LiveSecurity, AnAreaIsToggledSetAndClearedAndAreasOf32AndMoreAreLeftAlone) {
  // Value 0 clears the area's bit, -1 flips it, and 1 or 7 sets it. Clearing area 2 in 0x24 leaves
  // 0x20. Areas 32, 40 and -1 have no bit in the 32-bit set and must change nothing, which guards
  // against a shift that wraps onto another area.
  const struct {
    int32_t Area, Value;
    uint32_t Before, After;
  } cases[] = {
      {2, 1, 0, 1u << 2},          {2, 1, 1u << 2, 1u << 2}, {2, 0, 1u << 2 | 1u << 5, 1u << 5},
      {5, -1, 0, 1u << 5},         {5, -1, 1u << 5, 0},      {11, 7, 0, 1u << 11},
      {31, 1, 0, 1u << 31},        {32, 1, 0, 0},            {40, -1, 1u << 8, 1u << 8},
      {-1, 1, 0, 0},               {0, 1, 0, 1u},
  };
  for (const auto& c : cases) {
    OperatorLock.LiveRestrictions = c.Before;
    sent.clear();
    Run(655, 3, c.Area, c.Value);
    EXPECT_EQ(OperatorLock.LiveRestrictions, c.After) << c.Area << " " << c.Value;
    const bool valid = c.Area >= 0 && c.Area < 32;
    // The value goes out as it came in, so -1 is sent as -1 and not as the resulting bit. An area
    // outside 0 to 31 is not passed on at all.
    EXPECT_EQ(sent, valid ? std::vector<std::string>{"cmd 655/3:" + std::to_string(c.Area) + "," + std::to_string(c.Value)}
                          : std::vector<std::string>{})
        << c.Area;
  }
  // From a peer: applied, not passed back.
  OperatorLock.LiveRestrictions = 0;
  sent.clear();
  Run(655, 3, 9, 1, false);
  EXPECT_EQ(OperatorLock.LiveRestrictions, 1u << 9);
  EXPECT_TRUE(sent.empty());
}

TEST_F(LiveSecurity, ChannelCommandsNameAChannelOrAWholeTypeAndIgnoreModulesOf40AndMore) {
  BuildShowConsole();
  // Value 1 frees and the others used here, 2 and 7, secure. Module 39 is the last one accepted;
  // 40 and 63 are ignored for a single channel and for a whole type alike.
  const struct {
    int Target, Module;
    int32_t Value;
    std::vector<tChannel*> Changed;
  } cases[] = {
      {0x0102, mtEQ, 2, {Input(3)}},
      {0x0102, mtEQ, 1, {}},
      {cgGroupOutputs, mtDynamics, 2, {Grp(1), Grp(2), Grp(3), Grp(4), Grp(5), Grp(6), Grp(7), Grp(8)}},
      {0x0500, 39, 7, {Aux(1)}},
      {0x0500, 40, 2, {}},
      {cgAuxOutputs, 63, 2, {}},
      {0x01F0, mtEQ, 2, {}},  // no such input
  };
  for (const auto& c : cases) {
    // Four channels serve as probes, with groups 1 and 8 standing for the ends of their type. They
    // are cleared before each case, so a set bit can only come from the command under test.
    for (tChannel* ch : {Input(3), Aux(1), Grp(1), Grp(8)}) ch->DataRec.SecureModules = 0;
    sent.clear();
    Run(655, 4, Packed(c.Target, c.Module), c.Value);
    for (tChannel* ch : {Input(3), Aux(1), Grp(1), Grp(8)}) {
      const bool expected = std::find(c.Changed.begin(), c.Changed.end(), ch) != c.Changed.end();
      // Comparing the whole word with 0 also catches a command that sets the wrong bit on a
      // channel that should stay free.
      EXPECT_EQ(ch->DataRec.SecureModules != 0, expected) << std::hex << c.Target << " " << std::dec << c.Module;
      if (expected && c.Module < 40) {
        EXPECT_TRUE(Secured(ch, c.Module));
      }
    }
    // Unlike an area outside the set, a channel command that changes nothing here, such as module
    // 40 or the absent input 0x01F0, is still passed on.
    EXPECT_EQ(sent, (std::vector<std::string>{"cmd 655/4:" + std::to_string(Packed(c.Target, c.Module)) + "," +
                                              std::to_string(c.Value)}));
  }
  // Value 1 frees what was secured, on every channel of the type.
  Run(655, 4, Packed(cgInputs1, mtFader), 2);
  for (int n : {1, 24, 48}) EXPECT_TRUE(Secured(Input(n), mtFader)) << n;
  Run(655, 5, Packed(cgInputs1, mtFader), 1);
  for (int n : {1, 24, 48}) EXPECT_FALSE(Secured(Input(n), mtFader)) << n;
}

TEST_F(LiveSecurity, OnlyTheRefreshingCommandRedrawsTheOpenPanel) {
  BuildShowConsole();
  TLiveSecurityForm* f = Open();
  ASSERT_NE(f, nullptr);
  const int inputs = RowOf(f, tConsole::FindGroup(cgInputs1));
  ASSERT_GT(inputs, 0);
  EXPECT_EQ(f->GetColState(5, inputs), TLiveSecurityForm::csFree);
  Run(655, 5, Packed(0x0100, mtEQ), 2);
  EXPECT_TRUE(Secured(Input(1), mtEQ));
  // GetColState answers from what the panel last read, so the cell stays free although the channel
  // underneath is already secured. Whoever sends 655/5 must follow with a 655/4 when the panel
  // should show the result.
  EXPECT_EQ(f->GetColState(5, inputs), TLiveSecurityForm::csFree) << "655/5 leaves the panel as it was";
  Run(655, 4, Packed(0x0101, mtEQ), 2);
  // The refresh rereads the whole type, so inputs 1 and 2 of 48 now count as secured and the
  // summary is mixed.
  EXPECT_EQ(f->GetColState(5, inputs), TLiveSecurityForm::csMixed);
}

TEST_F(LiveSecurity, TheCommandBridgeCannotChangeWhatLiveRefusesAndEachRefusalIsLogged) {
  BuildShowConsole();
  testsupport::TempDir logs;
  SetLogConsoleFolder([&logs] { return logs.path(); });
  OperatorLock.LiveRestrictions = 1u << 5;
  Input(1)->DataRec.SecureModules = uint64_t(1) << mtFader;
  // The four commands try both directions, clearing area 5 and setting area 7, freeing a secured
  // fader and securing free equalisers: the bridge may neither loosen nor tighten.
  Run(655, 3, 5, 0, true, tCommandSource::Relay);
  Run(655, 3, 7, 1, true, tCommandSource::Relay);
  Run(655, 4, Packed(0x0100, mtFader), 1, true, tCommandSource::Relay);
  Run(655, 5, Packed(cgInputs1, mtEQ), 2, true, tCommandSource::Relay);
  // A macro the bridge fired: its steps run with the bridge's rights.
  CommandList->CreateItem(
      900, 1, "stand-in macro", 0,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue&, bool) {
        tMacroCommandRec step = tMacroCommandRec::Registry(0, 655, 3, 5, 0);
        // The step names ccsMacro as its own source. It is refused below all the same when the
        // outer command came from the bridge, so the origin has to survive the nested call.
        ExecuteConsoleCommand(step, ccsMacro);
      },
      0, 1);
  tMacroCommandRec fire = tMacroCommandRec::Registry(0, 900, 1, 0, 1);
  ExecuteConsoleCommand(fire, ccsBridge);
  EXPECT_EQ(OperatorLock.LiveRestrictions, 1u << 5);
  EXPECT_TRUE(Secured(Input(1), mtFader));
  EXPECT_FALSE(Secured(Input(2), mtEQ));
  EXPECT_TRUE(sent.empty());
  // The same macro fired on the console acts.
  ExecuteConsoleCommand(fire, ccsMacro);
  EXPECT_EQ(OperatorLock.LiveRestrictions, 0u);
  // The panel command is the bridge's to use.
  Run(655, 0, 0, 1, true, tCommandSource::Relay);
  EXPECT_NE(LiveSecurityForm, nullptr);
  // The folder hook refers to the local logs, so it is removed before that goes out of scope; the
  // file is then read through the path directly.
  SetLogConsoleFolder(nullptr);
  std::ifstream log(logs.path() + "/Log.txt");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  for (const std::string& line : std::vector<std::string>{
           "655/3 refused from the command bridge (index 5, value 0)", "655/3 refused from the command bridge (index 7, value 1)",
        "655/4 refused from the command bridge (index " + std::to_string(Packed(0x0100, mtFader)) + ", value 1)",
        "655/5 refused from the command bridge (index " + std::to_string(Packed(cgInputs1, mtEQ)) + ", value 2)"})
    EXPECT_NE(text.find("Live Security " + line), std::string::npos) << line << "\n" << text;
  // The macro's step asks for index 5 and value 0, the same text as the first direct command, so
  // searching for lines cannot show that it was logged too. Counting can: four direct refusals and
  // one nested make 5, and the macro fired on the console adds none.
  size_t refusals = 0;
  for (size_t at = text.find("refused from the command bridge"); at != std::string::npos;
       at = text.find("refused from the command bridge", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 5u) << "four commands and the macro's step";
}

TEST_F(LiveSecurity, ColumnsStandForTheModulesOfEachChannelType) {
  // Entry n of a row belongs to column n + 2. For type 1, column 5 reads entry 3, module 4, which
  // is the equaliser; the same column on type 17 gives module 15. The panel relies on this mapping
  // to turn a touched cell into a command, so a new column shifts what is locked.
  const struct {
    int Type;
    std::vector<int> Modules;  // columns 2 to 14, -1 for no cell
  } cases[] = {
      {1, {1, 9, 7, 4, 5, 8, 2, 12, 0, 13, 3, 14, 19}},
      {4, {1, 9, 7, 4, 5, 8, 2, 12, 0, 13, 3, 14, 19}},
      {5, {11, 9, 7, 4, 5, 8, 2, 12, 0, -1, -1, 14, -1}},
      {6, {11, 9, 7, 4, 5, 8, 2, 12, 0, -1, 3, 14, -1}},
      {9, {-1, -1, -1, -1, -1, -1, 33, -1, -1, -1, -1, 14, -1}},
      {10, {-1, -1, -1, -1, -1, -1, -1, 16, -1, -1, -1, -1, -1}},
      {18, {-1, -1, -1, -1, -1, -1, -1, 16, -1, -1, -1, -1, -1}},
      {13, {-1, -1, -1, -1, -1, -1, -1, 20, -1, -1, -1, -1, -1}},
      {11, {23, -1, -1, -1, -1, 8, -1, 12, -1, -1, -1, 14, -1}},
      {14, {21, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {15, {1, -1, -1, -1, -1, -1, 6, -1, -1, -1, -1, -1, -1}},
      {17, {-1, -1, -1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {19, {25, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {21, {-1, -1, -1, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1}},
      {24, {-1, -1, -1, -1, 31, -1, -1, -1, -1, -1, -1, -1, -1}},
      {30, {17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {100, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 18, -1}},
      {7, std::vector<int>(13, -1)},
      {25, std::vector<int>(13, -1)},
  };
  for (const auto& c : cases)
    for (int col = 2; col <= 14; ++col) {
      int expected = c.Modules[size_t(col - 2)];
      // Filters only where the type carries them.
      if (expected == mtInputFilters && ChannelModuleTypes(uint8_t(c.Type)).find(char(mtInputFilters)) == std::string::npos)
        expected = -1;
      EXPECT_EQ(TLiveSecurityForm::ColumnModuleID(c.Type, col), expected) << "type " << c.Type << " column " << col;
    }
  // Column 1 holds the name and 14 is the last module column, so the neighbours on either side
  // must answer -1 rather than read past the mapping.
  EXPECT_EQ(TLiveSecurityForm::ColumnModuleID(1, 1), -1);
  EXPECT_EQ(TLiveSecurityForm::ColumnModuleID(1, 15), -1);
  // The matrix inputs' delay only with the extended delay settings.
  LiveSecurityExtendedDelays = true;
  EXPECT_EQ(TLiveSecurityForm::ColumnModuleID(cgMatrixInputs, 3), mtMatrixSend);
}

TEST_F(LiveSecurity, RowsListTheTypesInDisplayOrderWithTheirChannelsWhenUnfolded) {
  BuildShowConsole();
  TLiveSecurityForm* f = Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Left(), 0);
  EXPECT_EQ(f->Top() + f->Height(), 768);
  EXPECT_EQ(f->PageSize(), TLiveSecurityForm::kRowsFolded);
  // Folded: one row a type; the racks' input sockets first, then the
  // types in the console's display order.
  std::vector<int> types;
  for (int r = 1; r <= f->List->Count(); ++r) {
    auto* g = dynamic_cast<tGroup*>(f->RowItem(r));
    ASSERT_NE(g, nullptr) << r;
    types.push_back(g->ID);
    EXPECT_NE(g->ID, cgBussLegs);
    EXPECT_NE(g->ID, cgMonitoring);
    EXPECT_NE(g->ID, cgInternalSources);
    EXPECT_NE(g->ID, cgInternalOutputs);
  }
  // Gives a type's place in the list, or the list's size when it is absent; hence the check
  // against types.size() before the index is used.
  const auto at = [&](int t) { return int(std::find(types.begin(), types.end(), t) - types.begin()); };
  const int inputs = at(cgInputs1);
  ASSERT_LT(inputs, int(types.size()));
  ASSERT_GT(inputs, 0) << "the local rack's inputs come first";
  for (int i = 0; i < inputs; ++i) EXPECT_TRUE(types[size_t(i)] > 27 && types[size_t(i)] <= 76) << types[size_t(i)];
  EXPECT_EQ(at(cgRackInputs), 0);
  EXPECT_LT(at(cgAuxOutputs), at(cgGroupOutputs)) << "auxes come before groups";
  EXPECT_LT(at(cgGroupOutputs), at(cgMatrixOutputs));
  EXPECT_LT(at(cgMatrixOutputs), at(cgRackOutputs)) << "output sockets keep their own type as key";
  // List places count from 0 and grid rows from 1 below the header, so the type at place inputs
  // stands in row inputs + 1.
  const int row = inputs + 1;
  EXPECT_EQ(f->InputGroupRow, row);
  EXPECT_EQ(f->Grid->Cells(0, row), "");
  EXPECT_EQ(f->Grid->Cells(1, row), tConsole::FindGroup(cgInputs1)->Name);

  // The fold mark unfolds the inputs: the panel grows upward to 19 rows.
  const int top = f->Top(), height = f->Height();
  TouchCell(f, 0, row);
  EXPECT_TRUE(LiveSecurityUnfolded.test(cgInputs1));
  // Top moves up by the same ten row heights that Height gains, so the bottom edge stays at 768.
  EXPECT_EQ(f->Top(), top - 10 * TLiveSecurityForm::kRowHeight);
  EXPECT_EQ(f->Height(), height + 10 * TLiveSecurityForm::kRowHeight);
  EXPECT_EQ(f->PageSize(), TLiveSecurityForm::kRowsGrown);
  EXPECT_EQ(f->RowItem(row + 1), Input(1));
  EXPECT_EQ(f->RowItem(row + 48), Input(48));
  EXPECT_EQ(f->Grid->Cells(0, row + 1), "Ch1");
  EXPECT_EQ(f->Grid->Cells(1, row + 1), Input(1)->Title());
  EXPECT_EQ(f->Grid->Cells(0, row + 48), "Ch48");
  ASSERT_NE(dynamic_cast<tGroup*>(f->RowItem(row + 49)), nullptr);
  // The 48 inputs fill row + 1 to row + 48, so the next type in the folded order has to follow at
  // row + 49.
  EXPECT_EQ(dynamic_cast<tGroup*>(f->RowItem(row + 49))->ID, types[size_t(inputs + 1)]);
  // A rack's sockets are labelled rack-socket.
  TouchCell(f, 0, 1);
  EXPECT_EQ(f->Grid->Cells(0, 2), "0-1");
  // Sockets whose type has nothing the console sets remotely are never
  // listed, not even under an unfolded rack.
  const auto controlled = [](const tChannel* ch) {
    for (int p = 0; p < 256; ++p)
      if (SocketTypeHasParameter(SocketType(ch->ID()), p)) return true;
    return false;
  };
  // Setting the bits does not touch the open panel; GetValues rebuilds its list from them. That
  // unfolds the input socket types at once without a touch on each.
  for (int t = cgRackInputs; t <= cgLastInputSockets; ++t) LiveSecurityUnfolded.set(size_t(t));
  f->GetValues();
  // Both counters must end above 0, otherwise the comparison in the loop could pass without having
  // met a listed socket or a passed-over one.
  int listed = 0, passedOver = 0;
  for (int t = cgRackInputs; t <= cgLastInputSockets; ++t)
    if (const tGroup* g = tConsole::FindGroup(uint8_t(t)))
      for (int32_t k = 0; k < g->Count(); ++k) {
        const bool shown = RowOf(f, g->Channel(k)) > 0;
        EXPECT_EQ(shown, controlled(g->Channel(k))) << std::hex << g->Channel(k)->ID();
        (shown ? listed : passedOver) += 1;
      }
  EXPECT_GT(listed, 0);
  EXPECT_GT(passedOver, 0) << "the console has sockets without remote control";
  for (int t = cgRackInputs; t <= cgLastInputSockets; ++t) LiveSecurityUnfolded.reset(size_t(t));
  LiveSecurityUnfolded.set(cgRackInputs);
  f->GetValues();
  // Folding again takes the channels away; the panel keeps its size.
  TouchCell(f, 0, 1);
  f->ScrollGrid(0);
  // row was worked out with the racks folded. It points at the inputs again only because the touch
  // on row 1 has just folded the rack inputs, the one socket type left open.
  TouchCell(f, 0, row);
  EXPECT_FALSE(LiveSecurityUnfolded.test(cgInputs1));
  EXPECT_EQ(f->List->Count(), int(types.size()));
  EXPECT_EQ(f->PageSize(), TLiveSecurityForm::kRowsGrown);
  EXPECT_TRUE(sent.empty()) << "folding is the panel's own";
}

TEST_F(LiveSecurity, ACellSwitchesItsModuleAndARowLeavesExternalAlone) {
  BuildShowConsole();
  // The type is marked unfolded before the panel opens, so its channels are listed from the start
  // and the touches below can reach a single channel.
  LiveSecurityUnfolded.set(cgInputs1);
  TLiveSecurityForm* f = Open();
  const int row = RowOf(f, Input(2));
  ASSERT_GT(row, 0);
  TouchCell(f, 5, row);  // eq
  EXPECT_EQ(Input(2)->DataRec.SecureModules, uint64_t(1) << mtEQ);
  // A free cell sends value 2 through the refreshing sub 4. The second touch finds it secured and
  // frees it.
  EXPECT_EQ(sent, (std::vector<std::string>{"cmd 655/4:" + std::to_string(Packed(0x0101, mtEQ)) + ",2"}));
  EXPECT_EQ(f->GetColState(5, row), TLiveSecurityForm::csSecured);
  TouchCell(f, 5, row);
  EXPECT_EQ(Input(2)->DataRec.SecureModules, 0u);
  // The row follows its "input/trim" cell: free, so everything is secured
  // but the external module.
  sent.clear();
  TouchCell(f, 1, row);
  for (int col = 2; col <= 13; ++col) EXPECT_EQ(f->GetColState(col, row), TLiveSecurityForm::csSecured) << col;
  EXPECT_EQ(f->GetColState(14, row), TLiveSecurityForm::csFree);
  EXPECT_FALSE(Secured(Input(2), mtExternal));
  EXPECT_EQ(Sent("cmd 655/4:"), 1) << "one refresh for the row";
  // Columns 2 to 13 stand for twelve modules: eleven go out as 655/5, which does not redraw, and
  // the closing 655/4 refreshes the panel once for the whole row.
  EXPECT_EQ(Sent("cmd 655/5:"), 11);
  TouchCell(f, 14, row);
  EXPECT_TRUE(Secured(Input(2), mtExternal));
  // Column 0 acts by the kind of row: on a channel it switches the row's modules, while on a type
  // it folds or unfolds.
  TouchCell(f, 0, row);  // the label frees the row again
  for (int col = 2; col <= 13; ++col) EXPECT_EQ(f->GetColState(col, row), TLiveSecurityForm::csFree) << col;
  EXPECT_TRUE(Secured(Input(2), mtExternal)) << "external changes only through its own cell or column";
}

TEST_F(LiveSecurity, AColumnSwitchSecuresEveryTypeWithThatColumnAndRedrawsOnce) {
  BuildShowConsole();
  TLiveSecurityForm* f = Open();
  // The types expected to change are worked out from the console itself: those with channels and a
  // cell in column 6, without the two types the panel does not list. At least three are demanded,
  // so the counts below say something about order and redraws.
  std::vector<uint8_t> withDynamics;
  for (int32_t i = 0; i < TheConsole->Count(); ++i) {
    const tGroup* g = TheConsole->Group(i);
    if (g->Count() > 0 && g->ID != cgBussLegs && g->ID != cgMonitoring &&
        TLiveSecurityForm::ColumnModuleID(g->ID, 6) >= 0)
      withDynamics.push_back(g->ID);
  }
  ASSERT_GE(withDynamics.size(), 3u);
  TouchCell(f, 6, 0);
  for (uint8_t type : withDynamics) {
    const tGroup* g = tConsole::FindGroup(type);
    const int m = TLiveSecurityForm::ColumnModuleID(type, 6);
    for (int32_t i = 0; i < g->Count(); ++i) EXPECT_TRUE(Secured(g->Channel(i), m)) << int(type) << " " << i;
  }
  EXPECT_FALSE(Secured(Input(1), mtEQ));
  EXPECT_EQ(Sent("cmd 655/4:"), 1) << "the panel redraws once";
  // One command covers a whole type, however many channels it has. With three types that would be
  // two 655/5 and a final 655/4; a 655/4 sent earlier would redraw the panel before the rest had
  // changed.
  EXPECT_EQ(Sent("cmd 655/5:"), int(withDynamics.size()) - 1);
  EXPECT_EQ(sent.back().rfind("cmd 655/4:", 0), 0u) << "the last group refreshes";
  const int inputs = RowOf(f, tConsole::FindGroup(cgInputs1));
  EXPECT_EQ(f->GetColState(6, inputs), TLiveSecurityForm::csSecured);
  // Secured on the inputs: the header frees the column again.
  TouchCell(f, 6, 0);
  for (int n : {1, 48}) EXPECT_FALSE(Secured(Input(n), mtDynamics));
  EXPECT_FALSE(Secured(Grp(8), mtDynamics));
}

TEST_F(LiveSecurity, AGroupRowSummarisesItsChannelsAndAMixedCellFreesThemAll) {
  BuildShowConsole();
  TLiveSecurityForm* f = Open();
  const int groups = RowOf(f, tConsole::FindGroup(cgGroupOutputs));
  ASSERT_GT(groups, 0);
  EXPECT_EQ(f->GetColState(9, groups), TLiveSecurityForm::csFree);
  EXPECT_EQ(f->GetColState(11, groups), TLiveSecurityForm::csNone) << "groups have no panner cell";
  // IDs 0x0602 and 0x0605 are groups 3 and 6, two of eight, which makes the fader cell mixed. From
  // there a touch frees the type, and a further touch secures it.
  Run(655, 4, Packed(0x0602, mtFader), 2);
  Run(655, 4, Packed(0x0605, mtFader), 2);
  EXPECT_EQ(f->GetColState(9, groups), TLiveSecurityForm::csMixed);
  TouchCell(f, 9, groups);
  for (int n = 1; n <= 8; ++n) EXPECT_FALSE(Secured(Grp(n), mtFader)) << n;
  EXPECT_EQ(f->GetColState(9, groups), TLiveSecurityForm::csFree);
  TouchCell(f, 9, groups);
  for (int n = 1; n <= 8; ++n) EXPECT_TRUE(Secured(Grp(n), mtFader)) << n;
  EXPECT_EQ(f->GetColState(9, groups), TLiveSecurityForm::csSecured);
  // A touch on a cell the type lacks changes nothing.
  sent.clear();
  TouchCell(f, 11, groups);
  EXPECT_TRUE(sent.empty());
}

TEST_F(LiveSecurity, WithVorneProcessingTheTwinModulesFollow) {
  ChannelGlobals.VorneEnabled = true;
  BuildShowConsole();
  LiveSecurityUnfolded.set(cgInputs1);
  TLiveSecurityForm* f = Open();
  const int row = RowOf(f, Input(1));
  // Each case lists the column's own module first and then the twins that must be locked with it.
  // Leaving a twin out would leave that processing open while the cell shows it as secured.
  const struct {
    int Col;
    std::vector<int> Modules;
  } cases[] = {{2, {mtInput, mtVornePreAmp}},
               {4, {mtInputFilters, mtVorneFilters}},
               {5, {mtEQ, mtVorneEQ}},
               {6, {mtDynamics, mtVorneCompressor, mtVorneGate}},
               {9, {mtFader}}};
  for (const auto& c : cases) {
    if (TLiveSecurityForm::ColumnModuleID(1, c.Col) < 0) continue;
    Input(1)->DataRec.SecureModules = 0;
    sent.clear();
    TouchCell(f, c.Col, row);
    uint64_t expected = 0;
    // The mask must match the whole word, so a missing twin and a stray extra module both fail.
    // Column 6, for instance, expects three bits.
    for (int m : c.Modules) expected |= uint64_t(1) << m;
    EXPECT_EQ(Input(1)->DataRec.SecureModules, expected) << c.Col;
    EXPECT_EQ(Sent("cmd 655/4:"), 1) << c.Col;
    // A module costs one command, but just one of them is the refreshing 655/4: the three modules
    // of column 6 give two 655/5 and one 655/4.
    EXPECT_EQ(int(sent.size()), int(c.Modules.size())) << c.Col;
  }
  // Auxes: their trim is module 11, whose twin is the pre-amp too.
  Run(655, 0, 0, 0, false);
  sys::ProcessMessages();
  f = Open();
  // A touch on the type's row reaches its channels together, so the last aux, number 4, is the one
  // checked.
  TouchCell(f, 2, RowOf(f, tConsole::FindGroup(cgAuxOutputs)));
  EXPECT_TRUE(Secured(Aux(4), mtBussTrim));
  EXPECT_TRUE(Secured(Aux(4), mtVornePreAmp));
}

TEST_F(LiveSecurity, InLiveTheGridAndTheKeysRefuseWithOneWarningButFoldingWorks) {
  BuildShowConsole();
  TLiveSecurityForm* f = Open();
  OperatorLock.SecurityMode = smLive;
  OperatorLock.LiveRestrictions = 1u << 3;
  const int inputs = RowOf(f, tConsole::FindGroup(cgInputs1));
  TouchCell(f, 5, inputs);
  TouchCell(f, 5, 0);
  TouchCell(f, 1, inputs);
  EXPECT_EQ(Warnings(), 1) << "a second refusal while the box is up adds none";
  TouchControl(f, f->BanksLiveButton);
  TouchControl(f, f->GangsLiveButton);
  EXPECT_EQ(OperatorLock.LiveRestrictions, 1u << 3);
  // Area 2 was free and area 3 restricted, so the two keys test both resting states: the touch
  // must be undone to 0 on one and to 1 on the other.
  EXPECT_EQ(f->BanksLiveButton->Value(), 0) << "the key goes back to the set in force";
  EXPECT_EQ(f->GangsLiveButton->Value(), 1);
  EXPECT_EQ(Input(1)->DataRec.SecureModules, 0u);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(Warnings(), 1);
  // Folding changes just the view and no lock, so it stays available in Live.
  TouchCell(f, 0, inputs);
  EXPECT_TRUE(LiveSecurityUnfolded.test(cgInputs1));
  EXPECT_EQ(f->RowItem(inputs + 1), Input(1));
  // Back in Setup the keys act: each one its area, passed on.
  OperatorLock.SecurityMode = smSetup;
  const struct {
    tKXButton32* Key;
    int Area;
  } keys[] = {{f->FilesLiveButton, 1},    {f->BanksLiveButton, 2},    {f->GangsLiveButton, 3}, {f->CGsLiveButton, 4},
              {f->SnapshotsLiveButton, 5}, {f->PresetsLiveButton, 6}, {f->FXLiveButton, 7},    {f->AudioSyncLiveButton, 8},
              {f->AudioIOLiveButton, 9},   {f->QuitLiveButton, 10}};
  for (const auto& k : keys) {
    // Tag carries the area number a key sends, so it must agree with the bit tested in
    // LiveRestrictions.
    EXPECT_EQ(k.Key->Tag, k.Area);
    const uint32_t before = OperatorLock.LiveRestrictions;
    sent.clear();
    TouchControl(f, k.Key);
    // The set carries over from key to key. It starts at 8; files makes it 0xA, banks 0xE, and
    // gangs, already restricted, is freed to 0x6 and sends "655/3:3,0". The exclusive or also
    // proves that no other area moved.
    EXPECT_EQ(OperatorLock.LiveRestrictions, before ^ (1u << k.Area)) << k.Area;
    EXPECT_EQ(k.Key->Value(), (OperatorLock.LiveRestrictions >> k.Area) & 1u);
    EXPECT_EQ(sent, (std::vector<std::string>{"cmd 655/3:" + std::to_string(k.Area) + "," + std::to_string(k.Key->Value())}));
  }
}

TEST_F(LiveSecurity, ThePanelCommandOpensClosesTogglesAndTellsTheSecurityPanel) {
  BuildShowConsole();
  int told = 0;
  LiveSecurityPanelChanged = [&told] { ++told; };
  // Value -1 on a closed panel opens it, and index and value are passed on unchanged. The hook
  // gets setting as false here, which gives the "panel" prefix.
  Run(655, 0, 3, -1);
  EXPECT_TRUE(LiveSecurityPanelOpen());
  EXPECT_EQ(sent, (std::vector<std::string>{"panel 655/0:3,-1"}));
  Run(655, 0, 0, 1, false);
  EXPECT_TRUE(LiveSecurityPanelOpen());
  Run(655, 0, 0, 2, false);  // on top: closes
  EXPECT_FALSE(LiveSecurityPanelOpen());
  sys::ProcessMessages();
  Run(655, 0, 0, -1, false);
  ASSERT_TRUE(LiveSecurityPanelOpen());
  // The close key closes through the command, passed on.
  sent.clear();
  TouchControl(LiveSecurityForm, LiveSecurityForm->CloseButton);
  sys::ProcessMessages();
  EXPECT_FALSE(LiveSecurityPanelOpen());
  EXPECT_EQ(sent, (std::vector<std::string>{"panel 655/0:0,0"}));
  // Five panel commands have run by now: toggle, open, close, toggle and the close key. The count
  // is a lower bound, so further notifications do not fail the test.
  EXPECT_GE(told, 5);
  // The hook refers to the local told, and TearDown still sends a close through 655/0 after that
  // variable is gone.
  LiveSecurityPanelChanged = nullptr;
}

TEST_F(LiveSecurity, SecuredModulesRefuseTheirControlsInLiveOnABuiltConsole) {
  BuildShowConsole();
  // The controllers looked up below belong to modules, so the modules are created before the first
  // FindModule.
  TheConsole->CreateModules();
  tModule* fader = Input(1)->FindModule(mtFader, 0);
  ASSERT_NE(fader, nullptr);
  tController* level = fader->FindController(0, 33);
  tController* mute = fader->FindController(0, 34);
  tController* solo = fader->FindController(0, 3);
  ASSERT_TRUE(level && mute && solo);
  Run(655, 4, Packed(0x0100, mtFader), 2);
  // Setup allows everything.
  EXPECT_TRUE(level->SecurityCheck(0));
  OperatorLock.SecurityMode = smLive;
  EXPECT_FALSE(level->SecurityCheck(0));
  EXPECT_TRUE(mute->SecurityCheck(0)) << "the mute is guarded as module 0";
  EXPECT_TRUE(solo->SecurityCheck(0)) << "the fader module's other controls stay free";
  // Of the three checks one was refused, and the two that passed must not raise a box of their
  // own.
  EXPECT_EQ(Warnings(), 1);
  // The mute lives in the fader module but follows the lock bit of mtNone, so securing the fader
  // leaves it usable and it needs this lock of its own.
  Run(655, 4, Packed(0x0100, mtNone), 2);
  EXPECT_FALSE(mute->SecurityCheck(0));
  // A send to aux 3 (band 2): refused when the sender or the aux has sends secured.
  const tControlID send(1, mtAuxSend, 2, 0, 1);
  // A 0 means that side is left unsecured. Band 2 counts from 0 and so points at aux 3, ID 0x0502;
  // securing 0x0503, the next aux, must not stop the send.
  const struct {
    uint16_t Sender, Destination;
    bool Allowed;
  } cases[] = {{0, 0, true}, {0x0101, 0, false}, {0, 0x0502, false}, {0, 0x0503, true}, {0x0101, 0x0502, false}};
  for (const auto& c : cases) {
    Input(2)->DataRec.SecureModules = 0;
    Aux(3)->DataRec.SecureModules = 0;
    Aux(4)->DataRec.SecureModules = 0;
    if (c.Sender) Run(655, 5, Packed(c.Sender, mtAuxSend), 2);
    if (c.Destination) Run(655, 5, Packed(c.Destination, mtAuxSend), 2);
    EXPECT_EQ(ChannelSecurityCheck(Input(2), send, 0), c.Allowed) << std::hex << c.Sender << " " << c.Destination;
  }
  // Unattended refuses everything and shows nothing more.
  sys::ProcessMessages();
  // The count is taken before the mode changes, so the last line compares against boxes already up
  // and proves that the Unattended refusals add none.
  const int shown = Warnings();
  OperatorLock.SecurityMode = smUnattended;
  EXPECT_FALSE(solo->SecurityCheck(0));
  EXPECT_FALSE(level->SecurityCheck(0));
  EXPECT_EQ(Warnings(), shown);
}

TEST_F(LiveSecurity, TheSessionFileKeepsTheAreaSetAndAFileWithoutItLeavesItAlone) {
  SetConsoleType(kTarsine5ConsoleType, dir.path());
  SessionState = tSessionState();
  BuildShowConsole();
  const std::string path = dir.file("show.ses");
  OperatorLock.LiveRestrictions = 1u << 2 | 1u << 5;
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  // A different set is put in force before loading, so the old value can only come back from the
  // file.
  OperatorLock.LiveRestrictions = 1u << 9;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect), 0);
  EXPECT_EQ(OperatorLock.LiveRestrictions, 1u << 2 | 1u << 5);

  // The same file with its area set under a tag the loader does not read.
  std::vector<uint8_t> bytes = consoletest::ReadFileBytes(path);
  ASSERT_GE(bytes.size(), size_t(tFileHeaderRec::kStoredSize));
  std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
  std::copy_n(bytes.begin(), head.size(), head.begin());
  tFileHeaderRec h = tFileHeaderRec::FromBytes(head);
  // SectionIndex finds the place of tag 226 in the header; the same index then serves Tags and
  // Offsets.
  const int i = SectionIndex(226, h);
  ASSERT_GT(i, 0);
  // Four bytes of the set behind the block's length, bit 0 lowest in the first.
  ASSERT_EQ(SectionSize(226, h), 6);
  // The block is six bytes long, two of length and four of data, so the set begins two bytes past
  // the offset. Areas 2 and 5 make 4 + 32 = 0x24 in its first byte.
  const size_t at = size_t(h.Offsets[size_t(i)]) + 2;
  ASSERT_LE(at + 4, bytes.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + 4)),
            (std::vector<uint8_t>{0x24, 0, 0, 0}));
  // Changing just the tag leaves offsets and data where they are, so the rest of the file still
  // loads and the area set is the one thing not found.
  h.Tags[size_t(i)] = 230;
  head = h.ToBytes();
  std::copy(head.begin(), head.end(), bytes.begin());
  const std::string without = dir.file("without.ses");
  consoletest::WriteFileBytes(without, bytes);
  // This set shares no bit with the saved 0x24, so a loader that restored or cleared it would be
  // noticed.
  OperatorLock.LiveRestrictions = 1u << 11 | 1u << 1;
  ASSERT_EQ(LoadSessionFile(without, fkind::Detect), 0);
  EXPECT_EQ(OperatorLock.LiveRestrictions, 1u << 11 | 1u << 1);
}

TEST_F(LiveSecurity, TheGridAsTheOperatorSeesIt) {
  BuildShowConsole();
  Input(1)->DataRec.Title = "Kick";
  Input(2)->DataRec.Title = "Snare";
  LiveSecurityUnfolded.set(cgInputs1);
  // The locks are set before the panel opens, so it reads them on opening. They give single
  // secured channels, which also makes mixed cells in their types' rows.
  Run(655, 4, Packed(0x0100, mtEQ), 2);
  Run(655, 4, Packed(0x0101, mtDynamics), 2);
  Run(655, 4, Packed(0x0101, mtFader), 2);
  Run(655, 4, Packed(0x0603, mtAuxSend), 2);
  OperatorLock.LiveRestrictions = 1u << 2 | 1u << 5 | 1u << 10;
  TLiveSecurityForm* f = Open();
  TouchCell(f, 0, RowOf(f, tConsole::FindGroup(cgGroupOutputs)));
  // The groups lie below the 48 unfolded inputs, so the touch that unfolds them scrolls the grid
  // down; going back to the top gives the picture a fixed starting point.
  f->ScrollGrid(0);
  main.PaintAll();
  gfx::TBitmap32 shot;
  shot.SetSize(f->Width(), f->Height());
  // The panel is cut out of main's painted surface, so the picture shows it as composed on the
  // form, at the panel's own size.
  shot.CopyPixels(0, 0, f->BoundsRect(), main.Surface());
  EXPECT_TRUE(testsupport::MatchesReference(shot, kLiveSecurityReferences, "live_security_restrictions"));
}

}  // namespace
