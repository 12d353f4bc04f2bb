// The console options as group 600 commands: where each is kept, the limits
// its handler holds for every sender, the refresh of the open options panel
// (not when the panel itself ran the handler, except where the option
// refreshes in every case), the peers it is passed to, the engine messages
// of the meter ballistics and the screens and surface they reach.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/FaderOptions.h"
#include "console/MainFormHooks.h"
#include "console/OpenPanels.h"
#include "console/OptionCommands.h"
#include "console/SurfaceOptions.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "support/ConsoleFixture.h"
#include "support/ModelTestTree.h"
#include "support/TempDir.h"
#include "platform/ini/IniFile.h"
#include "core/lib/ISAserial.h"
#include "ui/kit/KeyPad.h"
#include "ui/kit/MeterScales.h"

namespace {

// One send to the peers as the hooks caught it. Both routes write to the same list, so the order
// between them is kept; value commands carry no pass-on flag and store false there.
struct tPeerSend {
  bool Panel;  // a panel command (else a value command)
  uint16_t Sub;
  int32_t Index, Value;
  bool PassOn;
};

// Counts calls instead of drawing. The two counters stay apart so that a test can tell a full
// refresh from a relight of the gang scope buttons alone.
class tPanelStandIn : public IOptionsPanel {
public:
  void GetValues() override { ++Refreshes; }
  void SetGangScopeButtons() override { ++GangRelights; }
  int Refreshes = 0, GangRelights = 0;
};

// Runs the registered handlers against a test console. Hooks that lead to peers, screens and
// surface are replaced by recorders, and a counting panel stands open. The handlers write to
// global records, so SetUp saves these and TearDown puts them back.
class OptionCommands : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    savedIni = IniSettings;
    savedOptions = ConsoleOptions;
    // Emptied first, so that registrations left by earlier code do not stand beside the new ones;
    // one test below counts exactly one for each option.
    FreeCommandList();
    RegisterOptionsCommands();
    RegisterSoloOptionsCommands();
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      // Sends of other groups are ignored, which lets the tests check exact counts of option
      // sends.
      if (id == kOptionsGroup) sent.push_back({false, sub, index, value, false});
    };
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value, bool fwd) {
      if (id == kOptionsGroup) sent.push_back({true, sub, index, value, fwd});
    };
    ScreenLayerHooks.SetMeterStandards = [this](int s) { stripStandards.push_back(s); };
    ScreenLayerHooks.SetBridgeMeterStandards = [this](int s) { bridgeStandards.push_back(s); };
    ScreenLayerHooks.ReprogramMeters = [this](bool outputs) { reprogrammed.push_back(outputs); };
    ScreenLayerHooks.SwitchDelayWholeMilliseconds = [this] { ++wholeMsSwitches; };
    SurfaceLayerHooks.ReassignChannelFaders = [this] { ++faderReassigns; };
    SurfaceLayerHooks.SetLEDBrightness = [this](int level) { ledLevels.push_back(level); };
    // Registered by hand, without a TOpenPanelEntry, so nothing withdraws the panel by itself:
    // TearDown has to close it before the fixture and its panel go.
    OpenPanels().Opened<IOptionsPanel>(&panel);
  }
  void TearDown() override {
    // The refresh test has already closed the panel when it gets here, so closing a panel that is
    // not open must do no harm.
    OpenPanels().Closed<IOptionsPanel>(&panel);
    // The recorders capture this fixture. Left in place, they would write into a destroyed object
    // at the next call from another test.
    NetworkLayerHooks.SendCommand = nullptr;
    NetworkLayerHooks.SendPanelCommand = nullptr;
    ScreenLayerHooks.SetMeterStandards = nullptr;
    ScreenLayerHooks.SetBridgeMeterStandards = nullptr;
    ScreenLayerHooks.ReprogramMeters = nullptr;
    ScreenLayerHooks.SwitchDelayWholeMilliseconds = nullptr;
    SurfaceLayerHooks.ReassignChannelFaders = nullptr;
    SurfaceLayerHooks.SetLEDBrightness = nullptr;
    FreeCommandList();
    IniSettings = savedIni;
    ConsoleOptions = savedOptions;
    // These globals belong to neither saved record, so they are set to fixed values instead.
    CurrentMeterStandard = 0;
    MeterOperatingLevel = 22;
    KeyPadMode = 1;
    for (int t = 1; t <= 24; ++t) ModuleGangScope(t) = 0;
    ConsoleWorld::TearDown();
  }

  // Goes through the command list, so it tests the registration along with the handler. The index
  // comes last here because few options use it, whereas Execute takes it before the value.
  static void Run(uint16_t sub, int32_t value, bool forward = true, int32_t index = 0) {
    CommandList->Execute(kOptionsGroup, sub, index, value, forward);
  }

  tConsoleIniSettings savedIni;
  tConsoleOptionsRec savedOptions;
  tPanelStandIn panel;
  std::vector<tPeerSend> sent;
  std::vector<int> stripStandards, bridgeStandards, ledLevels;
  std::vector<bool> reprogrammed;
  int wholeMsSwitches = 0, faderReassigns = 0;
};

// Joins the four detent bytes into one word, byte 0 lowest, to compare with FaderDetentMask. Bit 1
// of byte 2, for example, becomes bit 17.
uint32_t Detents() {
  uint32_t d = 0;
  for (int b = 0; b < 4; ++b) d |= uint32_t(ConsoleRec.FaderDetents[size_t(b)]) << (8 * b);
  return d;
}

float Seconds(const modeltest::tSentMessage& m) { return m.DataFloat(); }

// Each row takes its option through four steps: 7 sets the bit, -1 clears it, -5 sets it again and
// 0 clears it. The table names the record field and the bit that must follow.
TEST_F(OptionCommands, EachSwitchKeepsItsBitAndFollowsTheOnOffRule) {
  const struct {
    uint16_t Sub;
    int Set, Bit;
  } cases[] = {// set: 0 LCDoptions, 1 MiscOptions, 2 MoreMiscOptions, 3 InputAssignment, 4 ExtraOptions
               {5, 0, 1},   {15, 0, 0},  {19, 0, 4},  {27, 0, 2},  {150, 0, 6}, {18, 1, 13}, {28, 1, 14},
               {42, 1, 10}, {20, 1, 3},  {105, 1, 2}, {26, 1, 4},  {25, 1, 6},  {46, 1, 5},  {130, 1, 8},
               {64, 2, 0},  {11, 3, 4},  {12, 3, 5},  {14, 3, 0},  {24, 3, 1},  {21, 3, 2},  {22, 3, 3},
               {65, 4, 0},  {101, 4, 4}, {23, 4, 5},  {100, 4, 3}, {58, 0, 5}};
  auto bit = [](int set, int b) -> bool {
    switch (set) {
      case 0: return (ConsoleRec.LCDoptions >> b) & 1;
      case 1: return (ConsoleRec.MiscOptions >> b) & 1;
      case 2: return (ConsoleRec.MoreMiscOptions >> b) & 1;
      case 3: return (ConsoleRec.InputAssignment >> b) & 1;
      default: return (ConsoleRec.ExtraOptions >> b) & 1;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("600/" + std::to_string(c.Sub));
    // A fresh record for each row, because some options clear the bits of others, as 15 and 19 do,
    // and would disturb later rows.
    ConsoleRec = tConsoleRec();
    sent.clear();
    Run(c.Sub, 7);
    EXPECT_TRUE(bit(c.Set, c.Bit)) << "any value but 0 sets it";
    Run(c.Sub, -1);
    EXPECT_FALSE(bit(c.Set, c.Bit)) << "a negative value turns it over";
    Run(c.Sub, -5);
    EXPECT_TRUE(bit(c.Set, c.Bit));
    Run(c.Sub, 0, false);
    EXPECT_FALSE(bit(c.Set, c.Bit));
    ASSERT_EQ(sent.size(), 3u) << "a change that came without the forward flag stays here";
    EXPECT_TRUE(sent[0].Panel && sent[0].PassOn);
    // Peers get the resulting state and not the request: 7 goes out as 1, and the first -1 as 0.
    // Passing on a toggle would leave a peer that started from another state different from this
    // console.
    EXPECT_EQ(sent[0].Value, 1);
    EXPECT_EQ(sent[1].Value, 0);
  }
}

TEST_F(OptionCommands, EveryOptionHasOneRegistrationWithItsMacroGroup) {
  std::map<uint16_t, int> count;
  std::map<uint16_t, uint16_t> group;
  // The list is walked until Command returns null. Each entry of the group is tallied by its sub
  // number, and its macro group is noted.
  for (int32_t i = 0; CommandList->Command(i); ++i)
    if (const tCommandRec* r = CommandList->Command(i); r->ID == kOptionsGroup) {
      ++count[r->SubID];
      group[r->SubID] = r->MacroGroup;
    }
  const std::vector<uint16_t> subs = {1,  2,  3,  4,  5,  7,  10, 11, 12, 14, 15,  16,  18,  19,  20,  21,  22,
                                      23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,  34,  35,  36,  37,  38,  39,
                                      40, 41, 42, 43, 45, 46, 47, 48, 49, 52, 60,  61,  64,  65,  66,  68,  70,
                                      71, 72, 73, 89, 90, 91, 92, 100, 101, 102, 103, 104, 105, 106, 107, 110, 111,
                                      130, 131, 135, 150, 151};
  for (uint16_t sub : subs) {
    // Looking up a sub number that was not registered creates a zero entry in the map, so an
    // absent option fails here as 0 against 1.
    EXPECT_EQ(count[sub], 1) << "600/" << sub;
    // These four are registered with macro group 0, all others in the list with 600.
    const bool unrecorded = sub == 39 || sub == 60 || sub == 61 || sub == 104;
    EXPECT_EQ(group[sub], unrecorded ? 0 : 600) << "600/" << sub;
  }
  // Covers numbers the list above does not name, such as 58: whatever is registered may be there
  // only once.
  for (const auto& [sub, n] : count) EXPECT_EQ(n, 1) << "600/" << sub;
}

TEST_F(OptionCommands, LargeNamesWithAndWithoutDecibelsExcludeEachOther) {
  Run(15, 1);
  Run(19, 1);
  // The mask 0x11 covers both options: 15 keeps bit 0 and 19 keeps bit 4. Setting one leaves only
  // its own bit, and clearing 15 at the end does not bring 19 back.
  EXPECT_EQ(ConsoleRec.LCDoptions & 0x11, 0x10);
  Run(15, 1);
  EXPECT_EQ(ConsoleRec.LCDoptions & 0x11, 0x01);
  Run(15, 0);
  EXPECT_EQ(ConsoleRec.LCDoptions & 0x11, 0x00);
}

// Option 24 is set first and 26 after it, so that bit 4 of MiscOptions is on when 24 is cleared.
// The dependent option has to go off with it.
TEST_F(OptionCommands, ClearingSoloAssignsChannelClearsSoloAssignsScreen) {
  Run(24, 1);
  Run(26, 1);
  Run(24, 0);
  EXPECT_EQ(ConsoleRec.MiscOptions & (1u << 4), 0u);
}

TEST_F(OptionCommands, DualSoloTurnsAuxToMastersOff) {
  // Written straight into the record, so the test does not depend on the command that owns this
  // bit.
  ConsoleRec.InputAssignment = 1u << 6;
  Run(100, 1);
  EXPECT_EQ(ConsoleRec.InputAssignment & (1u << 6), 0u);
  EXPECT_NE(ConsoleRec.ExtraOptions & (1u << 3), 0u);
}

// The expected counts are running totals, so each step is read against the one before. The
// handlers are called directly where the sender matters, since Run has no way to name the panel as
// sender.
TEST_F(OptionCommands, ThePanelRefreshesFromEveryRouteButItsOwnHandlers) {
  Run(5, 1);
  EXPECT_EQ(panel.Refreshes, 1) << "through the registry";
  ProcessOptionCommand(tOptionSender::Panel, 5, 0, 0, true);
  EXPECT_EQ(panel.Refreshes, 1) << "the panel's own change is shown already";
  ProcessOptionCommand(tOptionSender::Other, 5, 0, 1, true);
  EXPECT_EQ(panel.Refreshes, 2);
  MeterBallisticsCommand(tOptionSender::Panel, 30, 20, true);
  EXPECT_EQ(panel.Refreshes, 3) << "the meter handlers refresh in every case";
  BrightnessCommand(tOptionSender::Panel, 1, 0, 40, true);
  EXPECT_EQ(panel.Refreshes, 3);
  Run(110, 8);
  EXPECT_EQ(panel.Refreshes, 4);
  // The index packs two numbers, the channel group times 256 plus the module bit: 258 here means
  // group 1, bit 2.
  GangScopeCommand(1 * 256 + 2, 1, true);
  EXPECT_EQ(panel.Refreshes, 4) << "the gang scope relights only its buttons";
  EXPECT_EQ(panel.GangRelights, 1);
  OpenPanels().Closed<IOptionsPanel>(&panel);
  Run(5, 0);
  EXPECT_EQ(panel.Refreshes, 4) << "no panel open: nothing to refresh";
}

TEST_F(OptionCommands, ValueOptionsGoToPeersAsCommandsTheRestAsPanelCommands) {
  Run(38, 2);
  Run(39, 18);
  Run(104, 1, true, 1 * 256 + 4);
  Run(47, 1);
  Run(45, 1);
  Run(4, 9);
  // Comparing the whole list of sub number and route checks the order, the route and the absence
  // of extra sends all at once.
  std::vector<std::pair<uint16_t, bool>> got;
  for (const tPeerSend& s : sent) got.push_back({s.Sub, s.Panel});
  const std::vector<std::pair<uint16_t, bool>> want = {{38, false}, {39, false}, {104, false}, {47, true},  {45, true},  {4, true}};
  EXPECT_EQ(got, want) << "the meter standard passes only itself on, not the ballistics it runs";
  EXPECT_EQ(sent[2].Index, 1 * 256 + 4);
}

// The record keeps milliseconds while the engine message carries seconds: 3400 is stored as it is
// and sent as 3.4. Each row names its message ID and, by member pointer, the field that must hold
// the value.
TEST_F(OptionCommands, TheBallisticsReachTheEngineInSeconds) {
  modeltest::tEngineCapture engine;
  struct {
    uint16_t Sub;
    int32_t Value;
    uint16_t ID;
    float Seconds;
    uint16_t tConsoleRec::*Stored;
  } cases[] = {{30, 20, 0x0C03, 0.020f, &tConsoleRec::MeterAttack},
               {31, 3400, 0x0C04, 3.4f, &tConsoleRec::MeterRelease},
               {32, 9999, 0x0C05, 9.999f, &tConsoleRec::MeterPeakHold},
               {31, 9000, 0x0C04, 9.0f, &tConsoleRec::MeterRelease}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sub);
    // Empties the capture, so that the count of one below covers this command alone.
    engine.Take();
    Run(c.Sub, c.Value);
    const auto msgs = engine.Take();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].ID(), c.ID);
    EXPECT_FLOAT_EQ(Seconds(msgs[0]), c.Seconds);
    EXPECT_FLOAT_EQ(float(ConsoleRec.*c.Stored) / 1000.0f, c.Seconds);
  }
  // For the overs hold the value is a choice and not a time: 1 sends half a second, 5 sends four
  // seconds and 0 sends ten million seconds, about 115 days. The record keeps the choice itself.
  const struct {
    int32_t Value;
    float Seconds;
  } overs[] = {{1, 0.5f}, {0, 10000000.0f}, {5, 4.0f}};
  for (const auto& o : overs) {
    engine.Take();
    Run(33, o.Value);
    const auto msgs = engine.Take();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].ID(), 0x0C12);
    EXPECT_FLOAT_EQ(Seconds(msgs[0]), o.Seconds) << o.Value;
    EXPECT_EQ(ConsoleRec.MeterOversHold, o.Value) << "the stored number, as the readout shows it";
  }
}

// One command has to reach four places: the record, the current standard, the engine and both
// meter displays. Standard 6 brings an attack and a release of 165 ms each, sent as two messages
// in that order.
TEST_F(OptionCommands, AMeterStandardSetsItsBallisticsAndRescalesEveryMeter) {
  modeltest::tEngineCapture engine;
  engine.Take();
  Run(38, 6);  // "VU": no panel button, the command takes it
  EXPECT_EQ(ConsoleRec.MeterStandard, 6);
  EXPECT_EQ(CurrentMeterStandard, 6);
  EXPECT_EQ(ConsoleRec.MeterAttack, 165);
  EXPECT_EQ(ConsoleRec.MeterRelease, 165);
  const auto msgs = engine.Take();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].ID(), 0x0C03);
  EXPECT_FLOAT_EQ(Seconds(msgs[0]), 0.165f);
  EXPECT_EQ(msgs[1].ID(), 0x0C04);
  EXPECT_EQ(stripStandards, std::vector<int>{6});
  EXPECT_EQ(bridgeStandards, std::vector<int>{6});

  // Beyond the tables, from a peer as from anyone: nothing changes.
  for (int32_t bad : {9, -1, 200}) {
    // Calls Execute itself because Run cannot give the network as source. The capture was emptied
    // above, so a message from a refused value would show up below.
    CommandList->Execute(kOptionsGroup, 38, 0, bad, false, tCommandSource::Network);
    EXPECT_EQ(ConsoleRec.MeterStandard, 6) << bad;
  }
  EXPECT_TRUE(engine.Take().empty());
  EXPECT_EQ(stripStandards.size(), 1u);
}

TEST_F(OptionCommands, OnlyTheFiveOperatingLevelsAreTaken) {
  Run(39, 16);
  // The saved copy dates from SetUp, so equality means that the refused 16 left the setting as it
  // was.
  EXPECT_EQ(IniSettings.OperatingLevel, savedIni.OperatingLevel);
  EXPECT_TRUE(stripStandards.empty());
  Run(39, 18);
  EXPECT_EQ(IniSettings.OperatingLevel, 18);
  EXPECT_EQ(MeterOperatingLevel, 18);
  EXPECT_TRUE(stripStandards.empty()) << "the default standard has no level-dependent scale";
  Run(38, 4);
  // Choosing standard 4 has itself rescaled the meters. Clearing both lists leaves only what the
  // new level causes, and what arrives then is the standard, 4, and not the level, 24.
  stripStandards.clear();
  bridgeStandards.clear();
  Run(39, 24);
  EXPECT_EQ(stripStandards, std::vector<int>{4});
  EXPECT_EQ(bridgeStandards, std::vector<int>{4});
}

// Option 34 covers the inputs in group 1 and option 35 the outputs in groups 5 and 6. Choice 1
// becomes code 0x130 on the input channels, while 2848 is already the code 0xB20. The meters are
// reprogrammed once for each command, with the flag telling outputs from inputs.
TEST_F(OptionCommands, PickOffChoicesBecomeCodesOnEveryChannelAndReprogramTheMeters) {
  tConsoleRec rec;
  rec.nInputs[0] = 4;
  rec.nAuxes[0] = 2;
  rec.nGroups[0] = 2;
  Build(rec);
  Run(34, 1);
  for (int i = 0; i < TheConsole->FindGroup(1)->Count(); ++i)
    EXPECT_EQ(TheConsole->FindGroup(1)->Channel(i)->DataRec.BridgeMeterID, 0x130);
  Run(35, 2848);  // a code is taken as itself: the same as choice 0
  for (uint8_t t : {5, 6})
    for (int i = 0; i < TheConsole->FindGroup(t)->Count(); ++i)
      EXPECT_EQ(TheConsole->FindGroup(t)->Channel(i)->DataRec.BridgeMeterID, 0xB20);
  EXPECT_EQ(TheConsole->FindGroup(1)->Channel(0)->DataRec.BridgeMeterID, 0x130) << "inputs untouched";
  EXPECT_EQ(reprogrammed, (std::vector<bool>{false, true}));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].Value, 0xB20) << "peers get the code";
}

TEST_F(OptionCommands, OverviewMeterSizesGoToEveryGroupOfTheirSide) {
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  rec.nAuxes[0] = 2;
  rec.nGroups[0] = 2;
  Build(rec);
  Run(37, -1);  // the group outputs show small: large now
  for (uint8_t t : {5, 6, 16}) {
    // Not every console has each of these groups, so a group that is not there is passed over.
    if (tGroup* g = TheConsole->FindGroup(t)) {
      EXPECT_EQ(g->OverviewOptions & 1, 1) << int(t);
    }
  }
  EXPECT_EQ(TheConsole->FindGroup(1)->OverviewOptions & 1, 0) << "inputs untouched";
  // Only group 6 is made small while 5 stays large. The toggle reads the side's state from group 6
  // and writes one result to all of them; turning each group over by itself would make group 5
  // small.
  TheConsole->FindGroup(6)->OverviewOptions = 0;  // the shown family reads small
  Run(37, -1);
  EXPECT_EQ(TheConsole->FindGroup(5)->OverviewOptions & 1, 1);
  Run(36, 1);
  EXPECT_EQ(TheConsole->FindGroup(1)->OverviewOptions & 1, 1);
  EXPECT_EQ(panel.Refreshes, 3);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(sent[0].Panel);
}

// Shows what a toggle does from different starting states. With bit 4 alone set, option 71 fills
// its whole mask; with the full mask, or with bit 5 alone, it clears everything.
TEST_F(OptionCommands, ADetentToggleTurnsTheWholeFamilyOnOnlyWhenNoneOfItHasOne) {
  ConsoleRec.FaderDetents[0] = 1u << 4;  // aux outputs only
  Run(71, -1);
  EXPECT_EQ(Detents(), FaderDetentMask(71));
  Run(71, -1);
  EXPECT_EQ(Detents(), 0u);
  ConsoleRec.FaderDetents[0] = 1u << 5;  // group outputs only: the button shows on
  Run(71, -1);
  EXPECT_EQ(Detents(), 0u);
  Run(70, 1);
  Run(72, 1);
  Run(73, 1);
  // Options 70, 72 and 73 together give four bits, 0x30201 as one word, so at least one of them
  // owns more than one bit.
  EXPECT_EQ(Detents(), (1u << 0) | (1u << 17) | (1u << 16) | (1u << 9));
  // Three runs of option 71 and one each of 70, 72 and 73 make six.
  EXPECT_EQ(faderReassigns, 6) << "every change sends the faders' detents again";
}

TEST_F(OptionCommands, GangScopeTakesOnlyKnownGroupsAndModuleBits) {
  // Index 6403 names group 25, past the 24 gang scopes, and the next one names bit 16. Both are
  // dropped before anything is stored or sent; 16 * 256 + 12 is taken and sets bit 12 of group 16.
  Run(104, 1, true, 25 * 256 + 3);
  Run(104, 1, true, 1 * 256 + 16);
  EXPECT_TRUE(sent.empty());
  Run(104, 1, true, 16 * 256 + 12);
  EXPECT_EQ(ModuleGangScope(16), 1u << 12);
  Run(104, -1, true, 16 * 256 + 12);
  EXPECT_EQ(ModuleGangScope(16), 0u);
}

// A single command serves all the disable bits, with the index as bit number. The toggle on bit 9
// starts from clear and so sets it; index 16 is refused and sends nothing, which leaves two sends.
TEST_F(OptionCommands, DisableTakesItsBitFromTheIndex) {
  Run(60, 1, true, 6);
  Run(60, -1, true, 9);
  EXPECT_EQ(ConsoleRec.DisableOptions, (1u << 6) | (1u << 9));
  Run(60, 1, true, 16);
  EXPECT_EQ(ConsoleRec.DisableOptions, (1u << 6) | (1u << 9));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].Index, 9);
}

// The rows share IniSettings and run in order, so a row can start from the result of the one
// before. Times and backstop are pulled to the nearest limit, such as 40 to 15 and 120 to 99, but
// a spill direction of 5 ends as 0.
TEST_F(OptionCommands, HandlersHoldTheirOwnLimitsForEverySender) {
  const struct {
    uint16_t Sub;
    int32_t Value;
    int tConsoleIniSettings::*Setting;
    int Want;
  } cases[] = {{16, 40, &tConsoleIniSettings::ModulePopupTime, 15},
               {29, 0, &tConsoleIniSettings::AutoCancelTime, 1},
               {151, 7, &tConsoleIniSettings::AutoRevertLCDTime, 7},
               {48, 120, &tConsoleIniSettings::AutoSaveTime, 99},
               {52, 0, &tConsoleIniSettings::MessagePopupTime, 0},
               {66, 5, &tConsoleIniSettings::SpillDirection, 0},
               {66, 2, &tConsoleIniSettings::SpillDirection, 2},
               {110, 20, &tConsoleIniSettings::Backstop, 15},
               {68, 2, &tConsoleIniSettings::PhotonsEnabled, 2},
               {68, 7, &tConsoleIniSettings::PhotonsEnabled, 2}};
  for (const auto& c : cases) {
    CommandList->Execute(kOptionsGroup, c.Sub, 0, c.Value, false, tCommandSource::Network);
    EXPECT_EQ(IniSettings.*c.Setting, c.Want) << "600/" << c.Sub << " with " << c.Value;
  }
  // The trigger's upper limit follows the backstop and stays one below it: with the backstop at 6,
  // a request for 14 becomes 5. The backstop therefore has to be set first.
  Run(110, 6);
  Run(111, 14);
  EXPECT_EQ(IniSettings.BackstopTrigger, 5);
}

TEST_F(OptionCommands, BrightnessLevelsAreHeldToTheirRanges) {
  Run(1, 300);
  EXPECT_EQ(ConsoleRec.BridgeLightBrightness, 255);
  Run(2, 0);
  EXPECT_EQ(ConsoleRec.BridgeScreenBrightness, 1);
  // One byte holds two levels. A request for 20 is held to 15, which replaces only the low half,
  // so 0xA3 becomes 0xAF. The surface and the peers receive the plain 15 and not the combined
  // byte.
  ConsoleRec.SurfaceLEDBrightness = 0xA3;  // the LCD level in the high half stays
  Run(4, 20);
  EXPECT_EQ(ConsoleRec.SurfaceLEDBrightness, 0xAF);
  EXPECT_EQ(ledLevels, std::vector<int>{15});
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(sent.back().Panel);
  EXPECT_EQ(sent.back().Value, 15);
}

// The choice lives in three places, the keypad mode, the console record and TouchKeyboardOption,
// and the handler has to keep them in step.
TEST_F(OptionCommands, TheTouchKeyboardOptionDecidesTheKeypads) {
  Run(10, 0);
  EXPECT_EQ(KeyPadMode, 0);
  EXPECT_EQ(ConsoleRec.TouchKeyboard, 0);
  Run(10, -1);
  EXPECT_EQ(KeyPadMode, 1);
  EXPECT_EQ(ConsoleRec.TouchKeyboard, 1);
  EXPECT_TRUE(TouchKeyboardOption);
}

TEST_F(OptionCommands, SessionOptionsRecordAndRunTimeOptions) {
  Run(135, 1);
  EXPECT_TRUE(ConsoleOptions.AutoExpandExcludesOff);
  Run(131, 2);
  EXPECT_EQ(ConsoleOptions.SoloDisplaysAuxNode, 2);
  // A value of 3 leaves the 2 from the step before in place.
  Run(131, 3);
  EXPECT_EQ(ConsoleOptions.SoloDisplaysAuxNode, 2);
  Run(106, -1);
  EXPECT_EQ(ConsoleRec.SocketListenSoloChoice, 1);
  Run(103, 1);
  // For the switches in the table above any negative value is a toggle, as -5 shows. Here -2 must
  // leave the option on.
  Run(103, -2);
  EXPECT_TRUE(IniSettings.WavesLoopbackDisabled) << "only -1 turns this one over";
  Run(103, -1);
  EXPECT_FALSE(IniSettings.WavesLoopbackDisabled);
}

// Besides setting its bit, this option has to tell the strips, exactly once for the change.
TEST_F(OptionCommands, WholeMillisecondDelaysSwitchTheStripsDelayKnobs) {
  Run(58, -1);
  EXPECT_NE(ConsoleRec.LCDoptions & kLCDWholeMsDelays, 0);
  EXPECT_EQ(wholeMsSwitches, 1);
}

TEST_F(OptionCommands, FXDelayUnitsTakeOnlyKnownUnits) {
  tConsoleRec rec;
  rec.nInputs[0] = 2;
  Build(rec);
  tGroup* fx = TheConsole->FindGroup(14);
  ASSERT_NE(fx, nullptr);
  // Starts from a known unit, so that a refused value can be seen to change nothing. Here -1 is
  // simply out of range and not a toggle.
  fx->DelayUnits = 2;
  Run(92, 6);
  Run(92, -1);
  EXPECT_EQ(fx->DelayUnits, 2);
  EXPECT_TRUE(sent.empty());
  Run(92, 4);
  EXPECT_EQ(fx->DelayUnits, 4);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].Panel) << "delay units go to peers as value commands";
}

// Turning the backstop option on also sets the fader touch gate, yet only 45 goes to the peers.
// The link works in one direction and at one moment: option 7 can free the faders afterwards, and
// turning 45 off leaves the gate as it is.
TEST_F(OptionCommands, BackstopPFLMakesFreeFadersProtectedWithoutTellingThePeersOfIt) {
  IniSettings.FaderTouchGate = false;
  Run(45, 1);
  EXPECT_TRUE(IniSettings.FaderTouchGate);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Sub, 45);
  Run(7, 0);  // free again by choice, the backstop stays on
  Run(45, -1);
  EXPECT_EQ(ConsoleRec.MiscOptions & (1u << 15), 0u);
  EXPECT_FALSE(IniSettings.FaderTouchGate);
}

TEST_F(OptionCommands, RoundingRedrawsEveryDecibelReadoutOnceAndNothingElse) {
  tChannel *mono = nullptr, *stereo = nullptr;
  BuildMonoAndStereo(mono, stereo);
  void* p = nullptr;
  // Building the console may have queued controls already. They are drained first, or they would
  // be counted as redraws.
  while (ChangedQueue().Retrieve(p)) {
  }
  int decibels = 0;
  // The expected number comes from the model: every controller whose response has the unit text
  // dB. A controller may lack a library, a response or a unit, so each pointer is tested before
  // the text is read.
  TheConsole->ForEachModule([&](tModule* m) {
    for (int32_t i = 0; i < m->Count(); ++i)
      if (tController* c = m->Controller(i); c && c->Lib && c->Lib->ResponseSeed && c->Lib->ResponseSeed->UnitDesc &&
                                             std::string(c->Lib->ResponseSeed->UnitDesc) == "dB")
        ++decibels;
  });
  ASSERT_GT(decibels, 0);
  Run(27, -1);
  int queued = 0;
  while (ChangedQueue().Retrieve(p)) {
    auto* c = static_cast<tRTControl*>(p);
    ++queued;
    ASSERT_TRUE(c->Lib && c->Lib->ResponseSeed && std::string(c->Lib->ResponseSeed->UnitDesc) == "dB");
  }
  // Every queued control was found to be a decibel one, so equal totals rule out a readout left
  // over as well as an extra one.
  EXPECT_EQ(queued, decibels);
  EXPECT_NE(ConsoleRec.LCDoptions & (1u << 2), 0);
}

TEST_F(OptionCommands, TheMasterFaderOptionReleasesOrReassignsTheMasterFadersStrip) {
  std::vector<std::pair<uint16_t, int32_t>> banks;
  for (uint16_t sub : {10, 11})
    CommandList->CreateItem(1700, sub, "probe", 0,
                            [&banks](tCommandList*, uint16_t s, int32_t index, const tCommandValue& v, bool fwd) {
                              EXPECT_EQ(index, 0);
                              EXPECT_FALSE(fwd);
                              banks.push_back({s, v.Int});
                            },
                            0, 0);
  Run(61, 1);
  EXPECT_TRUE(IniSettings.DontAssignMasterFader);
  Run(61, -1);
  EXPECT_FALSE(IniSettings.DontAssignMasterFader);
  // The value carries the channel ID in the upper 16 bits and 8192 in the lower; an ID of 1 would
  // give 73728. The shift is done unsigned, since a large ID would not fit a signed number.
  const int32_t master = int32_t(uint32_t(ConsoleLayout.MasterFaderChannelIDs[2]) << 16 | 8192u);
  // Turning the option on calls 1700/11 to release the strip, and turning it off calls 1700/10 to
  // assign the master again, in that order.
  EXPECT_EQ(banks, (std::vector<std::pair<uint16_t, int32_t>>{{11, 13}, {10, master}}));
  EXPECT_TRUE(sent.empty()) << "each console keeps its own";
  EXPECT_EQ(panel.Refreshes, 0);
}

// A redundant engine's fader pod takes surface port 0, kept in Serial.ini
// for the next start; on any other console the command changes nothing.
TEST_F(OptionCommands, TheFaderPodOptionGivesPortZeroOnlyOnARedundantEngine) {
  testsupport::TempDir dir;
  const std::string savedFile = SerialIniFile;
  SerialIniFile = dir.file("Serial.ini");
  SetSurfacePortEnabled(0, true);
  // Opens the file anew at each call, so it sees what the handler has really written. The default
  // of -1 stands for a key that is not there.
  const auto storedMask = [&] { return ini::TIniFile(SerialIniFile).ReadInteger("SerialPorts", "EnabledMask", -1); };
  const int refreshes = panel.Refreshes;
  Run(107, 0);
  EXPECT_TRUE(SurfacePortEnabled(0));
  EXPECT_EQ(storedMask(), -1) << "nothing written";
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(panel.Refreshes, refreshes);

  // From here the same command takes effect. Port 0 starts enabled, so the first toggle disables
  // it and clears bit 0 of the stored mask, the second brings both back, and a plain 0 disables it
  // again.
  RedundantEngine = true;
  Run(107, -1);
  EXPECT_FALSE(SurfacePortEnabled(0)) << "a toggle takes the port's opposite";
  EXPECT_EQ(storedMask() & 1, 0);
  EXPECT_GT(panel.Refreshes, refreshes);
  Run(107, -1);
  EXPECT_TRUE(SurfacePortEnabled(0));
  EXPECT_EQ(storedMask() & 1, 1);
  Run(107, 0, false);
  EXPECT_FALSE(SurfacePortEnabled(0));
  // The fixture does not save these three globals, so the test puts them back itself.
  RedundantEngine = false;
  SetSurfacePortEnabled(0, true);
  SerialIniFile = savedFile;
}

}  // namespace
