// Console tree nodes and modules: engine headers, the data word sent for a
// controller, ganging and touch, the automation-mode summary of a node,
// defaults and the operator lock.
#include "core/model/Module.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "core/model/ConsoleRoutines.h"
#include "core/model/ChannelTypes.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ControlRoomModule.h"
#include "support/ModelTestTree.h"

using modeltest::tEngineCapture;
using modeltest::tHooksScope;
using modeltest::tSentMessage;
using modeltest::tTestChannel;

namespace {

// Checks modules and controllers on small trees of test channels, without a whole console. A
// change made with SetFromSurface or ModeInput is queued and takes effect when Tick services the
// queue, while SetFromSurfaceNow and FireDefaults act at once. What would go to the engine is read
// back from a capture object, whose Take returns the messages sent. Automation switches, gang
// scopes, hooks and the control room module are global state, so fixtures and tests set them up
// before the calls that depend on them.
uint32_t Bits(float f) {
  uint32_t b;
  // Copying the bytes gives the pattern the engine would get, without the undefined behaviour of a
  // pointer cast. 1.0f gives 0x3F800000.
  std::memcpy(&b, &f, 4);
  return b;
}

class ModuleTest : public ::testing::Test {
protected:
  // The switches are global. Resetting them before and after each test keeps a setting such as
  // AutoNullOnRelease from changing the outcome of the next one.
  void SetUp() override { AutomationSwitches = tAutomationSwitches(); }
  void TearDown() override { AutomationSwitches = tAutomationSwitches(); }
  // Stands for one turn of the real-time service. Until it runs, a queued input shows in NextValue
  // or NextAutoMode but not yet in AutoMode or in what the engine received.
  void Tick() { ServiceRTControls(); }
  tHooksScope hooks;
};

TEST_F(ModuleTest, EngineHeaderAddressesTheChannelsEngineChannelPerSignal) {
  // The arguments are channel type, channel number and first engine channel. The last differs from
  // the number on purpose, so a mix-up of the two would show.
  tTestChannel input(1, 3, 40);
  tModule* fader = input.AddModule(12);
  tController* level = fader->FindController(0, 33);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->ID.ChannelType, 1);
  EXPECT_EQ(level->ID.Channel, 3);
  tEngineHeader h;
  fader->GetEngineHeader(level->ID, 0, h);
  EXPECT_EQ(h.Parameter, 33);
  EXPECT_EQ(h.Module, EngineModuleOfType(12));
  EXPECT_EQ(h.Band, 0);
  EXPECT_EQ(h.Channel, 40);
  EXPECT_EQ(h.Sequence, 0);
  // Signal 3 of a channel that starts at engine channel 40 is 43. The signal moves the engine
  // channel and nothing else of the address.
  fader->GetEngineHeader(level->ID, 3, h);
  EXPECT_EQ(h.Channel, 43);

  // A buss carries its section in bits 12 to 15, added to the band.
  tTestChannel aux(5, 0, 200);
  tModule* eq = aux.AddModule(4);
  tControlID id(9, 4, 2, 0, 5);
  eq->GetEngineHeader(id, 0, h);
  // The section is multiplied by 4096, which shifts it to bit 12 and leaves the low bits to the
  // band: a section of 3 with band 2 would give 12290.
  EXPECT_EQ(h.Band, 2 + EngineSectionOfGroup(5) * 4096);
  EXPECT_EQ(h.Module, EngineModuleOfType(4));

  // The meter identity: message 206, the section bits only, signal 0.
  tEngineHeader r;
  eq->ResultSignalID(r);
  EXPECT_EQ(r.Parameter, 206);
  EXPECT_EQ(r.Module, 0);
  EXPECT_EQ(r.Band, EngineSectionOfGroup(5) * 4096);
  EXPECT_EQ(r.Channel, 200);
}

TEST_F(ModuleTest, NoEngineChannelsMeansAZeroHeaderAndNothingSent) {
  tEngineCapture engine;
  // An engine channel of -1 means the channel has none. The controller still accepts input, but
  // nothing may be sent, as there is no address to send it to.
  tTestChannel input(1, 0, -1);
  tModule* fader = input.AddModule(12);
  tEngineHeader h;
  fader->GetEngineHeader(tControlID(33, 12, 0, 0, 1), 0, h);
  EXPECT_TRUE(h.IsZero());
  fader->ResultSignalID(h);
  EXPECT_TRUE(h.IsZero());
  fader->FindController(0, 33)->SetFromSurface(false, -10);
  Tick();
  EXPECT_TRUE(engine.Take().empty());
}

// One controller of a hand-made library entry in a module of its own type.
struct tWordCase {
  const char* Name;
  uint8_t DataType;
  const char* Units;
  // Chooses the response curve apart from the units, so that a value labelled dB can be tested
  // with a curve that is not in dB.
  bool DBSeed;
  // Put straight into OutputValue, so it may lie outside what an input could produce, such as 1e12
  // or not a number.
  float Output;
  uint32_t Word;
};

const tResponsePoint kDBPoints[] = {{0, -150}, {255, 10}};
const tResponseSeed kDBSeed{cv_Lin, "dB", 2, kDBPoints};
const tResponsePoint kPlainPoints[] = {{0, 0}, {255, 100}};
const tResponseSeed kPercentSeed{cv_Lin, "%", 2, kPlainPoints};

// The rule follows from data type, units and curve. With units and curve in dB, -6 becomes a gain
// of about 0.501, and -150 becomes exactly 0 rather than the 0.00000003 the formula would give.
// Other continuous values go out as float bits, while steps and routes are rounded to an integer
// and held within 32 bits.
TEST_F(ModuleTest, DefaultDataWordRules) {
  const tWordCase cases[] = {
      {"dB level as linear gain", 1, "dB", true, -6.0f, Bits(float(std::pow(10.0, -6.0 / 20.0)))},
      {"dB level at -150 is silence", 1, "dB", true, -150.0f, Bits(0.0f)},
      {"dB units without a dB seed stay as they are", 1, "dB", false, -6.0f, Bits(-6.0f)},
      {"continuous non-dB value as float", 1, "%", false, 42.5f, Bits(42.5f)},
      {"\"-\" switch on sends 0", 0, "-", false, 1.0f, 0},
      {"\"-\" switch off sends 1", 0, "-", false, 0.0f, 1},
      {"step rounds half to even (2.5)", 0, "", false, 2.5f, 2},
      {"step rounds half to even (3.5)", 0, "", false, 3.5f, 4},
      {"negative step as two's complement", 0, "", false, -1.0f, 0xFFFFFFFFu},
      {"route data type rounds too", 2, "", false, 7.0f, 7},
      {"beyond the integer range holds at its end", 0, "", false, 1e12f, 0x7FFFFFFFu},
      {"below the integer range holds at its end", 0, "", false, -1e12f, 0x80000000u},
      {"not a number sends 0", 0, "", false, std::nanf(""), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    tEngineCapture engine;
    tTestChannel input(1, 0, 10);
    tModule* m = input.AddModule(12);
    tControllerLibrary lib;
    lib.DataType = c.DataType;
    lib.Units = c.Units;
    lib.ControllerID = 77;
    lib.DefaultValue = 0;
    // Continuous entries without the dB curve get the percent curve, and steps get none. The "dB"
    // case without a dB seed therefore still has a curve, just not one in dB.
    lib.ResponseSeed = c.DBSeed ? &kDBSeed : (c.DataType == 1 ? &kPercentSeed : nullptr);
    auto* ctl = new tController(m, &lib);
    m->Add(ctl);
    // Writing the output and calling ProcessOutput directly leaves out the queue and the input
    // path, so the word depends on the conversion alone.
    ctl->OutputValue = c.Output;
    m->ProcessOutput(ctl);
    auto sent = engine.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Parameter(), 77);
    EXPECT_EQ(sent[0].Words.size(), 5u);
    EXPECT_EQ(sent[0].Data(), c.Word);
    // The library entry is declared after the channel and so is destroyed before it. The
    // controller has to leave the module first, or the module would keep a pointer to a deleted
    // object.
    m->Remove(ctl);
    delete ctl;
  }
}

TEST_F(ModuleTest, WideChannelSendsOneMessagePerLegWithConsecutiveChannels) {
  tEngineCapture engine;
  tTestChannel mono(1, 0, 10, 1);
  tTestChannel surround(1, 1, 20, 6);  // 5.1
  tModule* m1 = mono.AddModule(12);
  tModule* m6 = surround.AddModule(12);
  EXPECT_EQ(m1->nSignals, 1);
  EXPECT_EQ(m6->nSignals, 6);
  // 0 dB is a gain of exactly 1, which each of the six messages must carry, on engine channels 20
  // to 25.
  m6->FindController(0, 33)->SetFromSurface(false, 0);
  Tick();
  auto sent = engine.Take();
  ASSERT_EQ(sent.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sent[size_t(i)].Channel(), 20 + i);
    EXPECT_EQ(sent[size_t(i)].DataFloat(), 1.0f);
  }
  // Aux and group outputs drive one signal whatever their width.
  tTestChannel auxOut(5, 0, 30, 2);
  EXPECT_EQ(auxOut.AddModule(12)->nSignals, 1);
}

// Three input channels whose fader modules form one gang.
class GangTest : public ModuleTest {
protected:
  // Sets up three faders at -10, -20 and -30. The unequal levels tell the two ways of ganging
  // apart: a common delta keeps the distances, a copied value removes them.
  void SetUp() override {
    ModuleTest::SetUp();
    savedScope = ModuleGangScope(1);
    // Bit 12 lets fader modules of channel type 1 gang, and bit 0 lets their mutes gang. The table
    // is global, so the old value is kept for TearDown.
    ModuleGangScope(1) = uint16_t(1u << 12 | 1u << 0);
    for (int i = 0; i < 3; ++i) {
      ch[i] = std::make_unique<tTestChannel>(1, uint8_t(i), 10 + i);
      fader[i] = ch[i]->AddModule(12);
      gang.Modules.push_back(fader[i]);
      // The link goes both ways: the list names the modules and each module points to the list. A
      // module missing from either side would not be a full member.
      fader[i]->GangedModules = &gang;
    }
    for (int i = 0; i < 3; ++i) level[i] = fader[i]->FindController(0, 33);
    // Assigned directly rather than through SetFromSurface, which would move the other members
    // along.
    level[0]->NextValue = -10;
    level[1]->NextValue = -20;
    level[2]->NextValue = -30;
  }
  void TearDown() override {
    ModuleGangScope(1) = savedScope;
    ModuleTest::TearDown();
  }
  uint16_t savedScope = 0;
  // Declared before the channels and therefore destroyed after them, so the modules' pointers to
  // the list stay valid while the modules are torn down.
  tModuleGangMembers gang;
  std::unique_ptr<tTestChannel> ch[3];
  tModule* fader[3];
  tController* level[3];
};

// The delta is taken from the moved controller: -10 to -4 is +6, so -20 becomes -14 and -30
// becomes -24. The followers are marked chGangCopy, the controller that was moved is not.
TEST_F(GangTest, FlagThreeMovesEveryMemberByTheSameDelta) {
  EXPECT_EQ(fader[0]->GetGangFlag(level[0]), 3);
  level[0]->SetFromSurface(false, -4);
  EXPECT_FLOAT_EQ(level[0]->NextValue, -4);
  EXPECT_FLOAT_EQ(level[1]->NextValue, -14);
  EXPECT_FLOAT_EQ(level[2]->NextValue, -24);
  EXPECT_FALSE(level[0]->Changes & chGangCopy);
  EXPECT_TRUE(level[1]->Changes & chGangCopy);
  EXPECT_TRUE(level[2]->Changes & chGangCopy);
}

TEST_F(GangTest, FlagTwoGivesEveryMemberTheSameValue) {
  // Flag 2 copies the value instead of the delta, so the distances between the levels are lost:
  // all three end at -7, whichever member was moved.
  for (auto* f : fader) f->GangFlag = 2;
  level[1]->SetFromSurface(false, -7);
  for (auto* l : level) EXPECT_FLOAT_EQ(l->NextValue, -7);
}

TEST_F(GangTest, UngangedModuleNotGangedChangeAndPeerChangeMoveOnlyTheController) {
  // Flag 1 takes the module out of ganging although it is still in the list.
  fader[0]->GangFlag = 1;
  level[0]->SetFromSurface(false, -1);
  EXPECT_FLOAT_EQ(level[0]->NextValue, -1);
  EXPECT_FLOAT_EQ(level[1]->NextValue, -20);

  fader[0]->GangFlag = 3;
  level[0]->Changes |= chPeer;  // from a network peer: never ganged
  level[0]->SetFromSurface(false, -2);
  EXPECT_FLOAT_EQ(level[0]->NextValue, -2);
  EXPECT_FLOAT_EQ(level[1]->NextValue, -20);
  // The peer mark must go, or it would keep the next move from ganging by itself and hide the
  // effect of the option key.
  level[0]->Changes = 0;

  // The option key makes the change not ganged.
  level[0]->SetFromSurface(true, -3);
  EXPECT_FLOAT_EQ(level[0]->NextValue, -3);
  EXPECT_FLOAT_EQ(level[1]->NextValue, -20);
  EXPECT_TRUE(level[0]->Changes & chNotGanged);

  // Out of the gang scope the gang does not apply.
  level[0]->Changes = 0;
  ModuleGangScope(1) = 0;
  level[0]->SetFromSurface(false, -5);
  EXPECT_FLOAT_EQ(level[1]->NextValue, -20);
}

TEST_F(GangTest, MuteGangsThroughScopeBitZeroAndCopiesTheValue) {
  tController* mute[3];
  for (int i = 0; i < 3; ++i) mute[i] = fader[i]->FindController(0, 34);
  // A mute answers 2 where the level of the same module answers 3: a switch can follow a value but
  // not a delta. Without scope bit 0 the answer falls to 1, even though bit 12 still gangs the
  // levels.
  EXPECT_EQ(fader[0]->GetGangFlag(mute[0]), 2);
  mute[2]->SetFromSurface(false, 1);
  for (auto* m : mute) EXPECT_EQ(m->NextValue, 1);
  ModuleGangScope(1) = uint16_t(1u << 12);
  EXPECT_EQ(fader[0]->GetGangFlag(mute[0]), 1);
}

TEST_F(GangTest, TouchHoldsTheGangAndDropsOtherMembersInputUntilReleased) {
  // A touch writes the holder into every member. Each module can then tell by itself whether an
  // input comes from the holder or has to be dropped.
  fader[0]->GangedTouch(level[0], true);
  for (auto* f : fader) EXPECT_EQ(f->GangController, level[0]);
  // Another member's own move is dropped while the gang is held.
  level[1]->SetFromSurface(false, 0);
  EXPECT_FLOAT_EQ(level[1]->NextValue, -20);
  // The holder still moves everyone.
  level[0]->SetFromSurface(false, -9);
  // The holder goes from -10 to -9, a delta of +1 that takes the second level from -20 to -19. The
  // dropped move to 0 must have left no trace in that sum.
  EXPECT_FLOAT_EQ(level[1]->NextValue, -19);

  fader[0]->GangedTouch(level[0], false);
  for (auto* f : fader) EXPECT_EQ(f->GangController, nullptr);
  level[1]->SetFromSurface(false, -18);
  EXPECT_FLOAT_EQ(level[1]->NextValue, -18);
}

TEST_F(GangTest, ReleaseHandsTheGangToAMemberStillHardTouched) {
  fader[2]->HardTouch = true;
  fader[0]->GangedTouch(level[0], true);
  // A hard-touched member keeps the gang from the new toucher.
  for (auto* f : fader) EXPECT_EQ(f->GangController, nullptr);
  // The refused touch left no holder, so the state of a held gang is written by hand to test the
  // release on its own.
  fader[1]->GangController = level[0];
  fader[0]->GangController = level[0];
  fader[0]->GangedTouch(level[0], false);
  // The new holder is the level of the hard-touched module, the counterpart of the controller
  // released, so the gang does not fall free while a hand is still on it.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(fader[i]->GangController, level[2]);
}

TEST_F(GangTest, FireDefaultsChangesNoOtherMember) {
  tEngineCapture engine;
  // Output, value and next value are set alike, so the controller is at rest at -5. A default
  // passed on as a delta would be -145 and would show in the other members.
  level[0]->OutputValue = level[0]->Value = -5;
  level[0]->NextValue = -5;
  std::bitset<256> all;
  all.set();
  fader[0]->FireDefaults(all);
  // The flag must be 3 after the call, so that the next move from the surface gangs again.
  EXPECT_EQ(fader[0]->GangFlag, 3);
  EXPECT_FLOAT_EQ(level[0]->OutputValue, -150);
  EXPECT_FLOAT_EQ(level[1]->NextValue, -20);
  EXPECT_FLOAT_EQ(level[2]->NextValue, -30);
  EXPECT_EQ(InputQueue().Count(), 0);  // set at once, not queued for the tick
  bool faderSent = false;
  // Other parameters of the module may be sent too, so the loop picks the level by its parameter
  // and engine channel. Its default of -150 goes out as gain 0.
  for (auto& m : engine.Take())
    if (m.Parameter() == 33 && m.Channel() == 10) {
      faderSent = true;
      EXPECT_EQ(m.DataFloat(), 0.0f);
    }
  EXPECT_TRUE(faderSent);
}

TEST_F(ModuleTest, FireDefaultsHonoursTheSetAndSkipsTheGangSwitch) {
  tTestChannel input(1, 0, 10);
  tModule* fader = input.AddModule(12);
  tController* level = fader->FindController(0, 33);
  tController* mute = fader->FindController(0, 34);
  tController* gangSwitch = fader->FindController(0, 5);
  ASSERT_NE(gangSwitch, nullptr);
  // Sets the output without a tick. The level is put at 0, away from its default of -150, so a
  // reset would show.
  level->SetFromSurfaceNow(false, 0);
  mute->SetFromSurfaceNow(false, 1);
  gangSwitch->SetFromSurfaceNow(false, 1);
  std::bitset<256> set;
  set.set(34).set(5);
  fader->FireDefaults(set);
  EXPECT_EQ(mute->OutputValue, 0);
  EXPECT_EQ(gangSwitch->OutputValue, 1);  // parameter 5 of a fader module is left
  EXPECT_EQ(level->OutputValue, 0);       // not in the set
}

TEST_F(ModuleTest, FireDefaultsDisconnectsOnlyAConnectedRoute) {
  tTestChannel input(1, 0, 10);
  tModule* m = input.AddModule(12);
  tControllerLibrary lib;
  lib.DataType = dtRoute;
  lib.ControllerID = 254;
  lib.SnapshotType = 1;
  auto* route = new tController(m, &lib);
  m->Add(route);
  // A route is an integer kept in the bits of a float. Disconnecting stores its negative, so
  // 0x05000100 becomes the bits 0xFAFFFF00. Negating once more would connect the route again,
  // which is why the second call must leave it alone.
  route->OutputValue = route->NextValue = BitsFloat(0x05000100);
  std::bitset<256> set;
  set.set(254);
  m->FireDefaults(set);
  EXPECT_EQ(FloatBits(route->OutputValue), -0x05000100);
  // No route: nothing is sent, rather than a negated "no route".
  m->FireDefaults(set);
  EXPECT_EQ(FloatBits(route->OutputValue), -0x05000100);
  // Removed before the local library entry it points to goes out of scope.
  m->Remove(route);
  delete route;
}

// A node counts its children by mode and derives its own mode from the counts. Mode 1 is not
// counted, so mode m uses entry m - 2. A lone mode passes through, 2 with 4 makes 5, and 3
// prevails over 2 and 4.
TEST_F(ModuleTest, ChildModeSummary) {
  tTestChannel console(0, 0, -1);
  tTestChannel group(0, 1, -1);
  group.Parent = &console;
  // mode sets → the node's mode
  struct tCase {
    std::vector<uint8_t> Children;
    uint8_t Expected;
  };
  const tCase cases[] = {
      {{}, 1},        {{2}, 2},       {{4}, 4},       {{2, 4}, 5},    {{5}, 5},
      {{3}, 3},       {{3, 2}, 3},    {{3, 4}, 3},    {{2, 6}, 6},    {{1, 1}, 1},
  };
  for (const auto& c : cases) {
    tTestChannel node(0, 2, -1);
    // Each call reports a child that goes from mode 1 to m. The node sees the old and the new
    // mode, not the child, so the reports must match the children's real changes.
    for (uint8_t m : c.Children) node.ChildModeChanged(1, m);
    EXPECT_EQ(node.NominalAutoMode, c.Expected) << "children " << c.Children.size();
  }
  // Play and record children make 5; the record child back to off gives 2;
  // each change reaches the parent.
  group.ChildModeChanged(1, 2);
  group.ChildModeChanged(1, 4);
  EXPECT_EQ(group.NominalAutoMode, 5);
  EXPECT_EQ(console.NominalAutoMode, 5);
  // The parent counts the group once under its summary, 5, and not the two children below it.
  EXPECT_EQ(console.ChildModes[5 - 2], 1);
  // Going from 4 to 1 takes one off entry 2 and adds nothing. The group falls back to 2, and the
  // console moves its count from 5 to 2.
  group.ChildModeChanged(4, 1);
  EXPECT_EQ(group.NominalAutoMode, 2);
  EXPECT_EQ(console.NominalAutoMode, 2);
  EXPECT_EQ(console.ChildModes[5 - 2], 0);
  EXPECT_EQ(console.ChildModes[2 - 2], 1);
  // A counter never goes below zero on a stray "old" mode.
  group.ChildModeChanged(3, 1);
  EXPECT_EQ(group.ChildModes[3 - 2], 0);
  EXPECT_EQ(group.NominalAutoMode, 2);
}

TEST_F(ModuleTest, DestroyedNodeTellsItsParentItsModeIsGone) {
  tTestChannel parent(0, 0, -1);
  // Made on the heap so that it can end before its parent. It is tied to the parent by the pointer
  // alone, so the test deletes it.
  auto* child = new tTestChannel(0, 1, -1);
  child->Parent = &parent;
  child->ChildModeChanged(1, 4);
  EXPECT_EQ(parent.NominalAutoMode, 4);
  delete child;
  EXPECT_EQ(parent.NominalAutoMode, 1);
  EXPECT_EQ(parent.ChildModes[4 - 2], 0);
}

TEST_F(ModuleTest, ControllerTouchInPlayModeGoesOffAndReturnsOnRelease) {
  tTestChannel input(1, 0, 10);
  tController* level = input.AddModule(12)->FindController(0, 33);
  level->ModeInput(amPlay);
  Tick();
  ASSERT_EQ(level->AutoMode, amPlay);
  // The touch stores the mode to return to and queues the change to off. The stored mode can
  // therefore be read at once, while AutoMode changes with the next tick.
  level->Parent->GangedTouch(level, true);
  EXPECT_TRUE(level->Touched());
  EXPECT_EQ(level->TouchedAutoMode, amPlay);
  Tick();
  EXPECT_EQ(level->AutoMode, amOff);
  level->SetFromSurface(false, -3);
  level->Parent->GangedTouch(level, false);
  EXPECT_FALSE(level->Touched());
  Tick();
  EXPECT_EQ(level->AutoMode, amPlay);
}

TEST_F(ModuleTest, TrimTouchUpdatesAndNullsOnReleaseWhenAsked) {
  // With this switch on, a touch in trim stores nulling, not trim, as the mode to go to on
  // release.
  AutomationSwitches.AutoNullOnRelease = true;
  tTestChannel input(1, 0, 10);
  tController* level = input.AddModule(12)->FindController(0, 33);  // nulls leaving update
  // A precondition from the library entry: without this flag the control would not be one that
  // nulls on leaving update, and the checks below would mean nothing.
  ASSERT_TRUE(level->States & stNullLeavingUpdate);
  level->ModeInput(amTrim);
  Tick();
  ASSERT_EQ(level->AutoMode, amTrim);
  level->Parent->ControllerTouch(level, true);
  EXPECT_EQ(level->TouchedAutoMode, amNulling);
  Tick();
  EXPECT_EQ(level->AutoMode, amUpdate);
  // Set while the control is in update. The release then aims the value at -12 and marks it as
  // coming from automation; nulling itself is still pending, as no tick has run.
  level->NullPoint = -12;
  level->Parent->ControllerTouch(level, false);
  EXPECT_FLOAT_EQ(level->NextValue, -12);
  EXPECT_TRUE(level->Changes & chAutoValue);
  EXPECT_EQ(level->NextAutoMode, amNulling);

  // A control that is not automated ignores touches.
  tController* gangSwitch = level->Parent->FindController(0, 5);
  ASSERT_EQ(gangSwitch->AutoMode, amNotAutomated);
  level->Parent->ControllerTouch(gangSwitch, true);
  EXPECT_FALSE(gangSwitch->Touched());
}

TEST_F(ModuleTest, SecurityCheckInLiveMode) {
  int mode = 1;
  std::vector<std::pair<int, int>> shown;
  // The hook reads the local variable at each call, so assigning mode below switches the whole
  // model to another security mode.
  ModelConsoleHooks.SecurityMode = [&] { return mode; };
  ModelConsoleHooks.CheckLiveSecurity = [&](int cls, int ws) {
    shown.push_back({cls, ws});
    return false;
  };
  tTestChannel input(1, 0, 10);
  tTestChannel auxBuss(5, 3, 100);  // the aux output that sends of band 3 feed
  tTestChannel otherAux(5, 4, 101);
  // The check on a send has to find the aux output it feeds from channel type 5 and the band,
  // which needs the channels to be known to the hooks.
  hooks.Register(&input);
  hooks.Register(&auxBuss);
  hooks.Register(&otherAux);
  // The neighbouring buss refuses sends from the start. A send of band 3 must still pass, which
  // shows that the band selects the buss.
  otherAux.Locked.set(2);
  tModule* fader = input.AddModule(12);
  const tControlID level(33, 12, 0, 0, 1), mute(34, 12, 0, 0, 1), solo(3, 12, 0, 0, 1), eq(9, 4, 1, 0, 1),
      send(1, 2, 3, 0, 1);

  EXPECT_TRUE(fader->SecurityCheck(level, 2));
  // The lock bit is the module type: 12 for the fader, 4 for the equaliser ID below, 2 for sends.
  // The mute has bit 0 of its own, so it stays free when bit 12 is set.
  input.Locked.set(12);
  EXPECT_FALSE(fader->SecurityCheck(level, 2));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(0, 2));
  EXPECT_TRUE(fader->SecurityCheck(mute, 1));  // the mute counts as type 0
  EXPECT_TRUE(fader->SecurityCheck(solo, 1));  // other fader controls are always allowed
  input.Locked.set(0);
  EXPECT_FALSE(fader->SecurityCheck(mute, 1));
  input.Locked.set(4);
  // Asked of the fader module with an ID of type 4: the type in the ID decides, not the module
  // that answers.
  EXPECT_FALSE(fader->SecurityCheck(eq, 1));
  // An aux send needs its own channel and its aux buss to allow sends.
  EXPECT_TRUE(fader->SecurityCheck(send, 1));
  auxBuss.Locked.set(2);
  EXPECT_FALSE(fader->SecurityCheck(send, 1));
  // Set-up mode allows everything; unattended mode nothing.
  mode = 0;
  EXPECT_TRUE(fader->SecurityCheck(send, 1));
  mode = 2;
  // With the channel's locks cleared, the refusals that follow can come only from the mode. Even
  // the solo, free in live mode, is refused.
  input.Locked.reset();
  const size_t shownBefore = shown.size();
  EXPECT_FALSE(fader->SecurityCheck(solo, 1));
  EXPECT_FALSE(fader->SecurityCheck(level, 1));
  EXPECT_EQ(shown.size(), shownBefore) << "the lock screen is the only message while unattended";
  // The controller's check is the module's.
  mode = 1;
  input.Locked.set(12);
  EXPECT_FALSE(fader->FindController(0, 33)->SecurityCheck(3));
  EXPECT_EQ(shown.back(), std::make_pair(0, 3));
}

TEST_F(ModuleTest, ModuleWithoutLibraryVariantHasNoControllers) {
  tTestChannel input(1, 0, 10);
  // No library entry exists for type 250. The module is still created, with a null Lib and no
  // controllers, so code that reads Lib has to allow for null.
  tModule* m = input.AddModule(250);
  EXPECT_EQ(m->Lib, nullptr);
  EXPECT_EQ(m->Count(), 0);
}

TEST_F(ModuleTest, ControllersTakeTheirIdentityFromModuleAndLibrary) {
  tTestChannel input(1, 7, 10);
  tModule* fader = input.AddModule(12);
  ASSERT_NE(fader->Lib, nullptr);
  // Each library entry yields one controller, whatever its band.
  EXPECT_EQ(fader->Count(), fader->Lib->nControllers);
  tController* sets = fader->FindController(1, 239);  // the library's band 1 entry
  ASSERT_NE(sets, nullptr);
  EXPECT_EQ(sets->ID.Module, 12);
  EXPECT_EQ(sets->ID.Channel, 7);
  EXPECT_EQ(sets->Parent, fader);
  // Effects modules keep band 0 in their identity whatever they were given.
  tTestChannel fx(14, 0, 10);
  EXPECT_EQ(fx.AddModule(21, 254)->ID.Band, 0);
}

TEST_F(ModuleTest, ChangeModeReachesTheControllersInScope) {
  std::array<uint32_t, 24> scope = {};
  bool haveScope = false;
  // A null pointer means that no automation scope is available, which is different from a scope
  // with no bits set.
  ModelAutomationHooks.AutomationScope = [&]() -> const std::array<uint32_t, 24>* { return haveScope ? &scope : nullptr; };
  // The control room's automation-on key.
  tTestChannel monitoring(cgMonitoring, 0, 200);
  auto* cr = NewModule<tCRModule>(&monitoring, tControlID(0, mtControlRoom, 0, 0, cgMonitoring));
  monitoring.Add(cr);
  // ChangeMode reaches the automation-on key through this global, so it has to point at the module
  // before the first call.
  ControlRoomModule = cr;
  ASSERT_NE(cr->AutoOnControl, nullptr);
  cr->AutoOnControl->OutputValue = 1;
  tTestChannel input(1, 0, 10);
  tModule* fader = input.AddModule(12);
  tController* level = fader->FindController(0, 33);
  tController* mute = fader->FindController(0, 34);
  tController* solo = fader->FindController(0, 3);  // not automated
  // The key is on but there is no scope, so nothing is queued. The second call has a scope but the
  // key off. Both conditions must hold before any controller changes.
  fader->ChangeMode(amRecord);
  EXPECT_EQ(InputQueue().Count(), 0);
  haveScope = true;
  scope[0] = 1u << 12;  // the fader module of the inputs, not the mute
  cr->AutoOnControl->OutputValue = 0;
  fader->ChangeMode(amRecord);
  EXPECT_EQ(InputQueue().Count(), 0);
  cr->AutoOnControl->OutputValue = 1;
  // With auto-safe off, the missing scope bit 0 is the one reason left for the mute to stay off.
  mute->SwitchAutoSafe(false);
  fader->ChangeMode(amRecord);
  Tick();
  EXPECT_EQ(level->AutoMode, amRecord);
  EXPECT_EQ(level->TouchedAutoMode, amRecord);
  EXPECT_EQ(mute->AutoMode, amOff);
  EXPECT_EQ(solo->AutoMode, amNotAutomated);
  // Now the mute is in scope and the level is auto-safe, so the roles swap: the mute goes to play
  // while the level keeps record, although its scope bit is still set.
  scope[0] |= 1u;
  level->SwitchAutoSafe(true);
  fader->ChangeMode(amPlay);
  Tick();
  EXPECT_EQ(level->AutoMode, amRecord);  // auto-safe
  EXPECT_EQ(mute->AutoMode, amPlay);
}

}  // namespace
