// Controllers: restore default, range checks, meter identities, the entry
// points of a change and the small helpers around them.
#include "core/model/Controller.h"

#include <gtest/gtest.h>

#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/MeterLists.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ControlRoomModule.h"
#include "support/ModelTestTree.h"

using modeltest::tHooksScope;
using modeltest::tTestChannel;

namespace {

// GoogleTest builds a new fixture for each test, so hooks lives for exactly one test body.
class ControllerTest : public ::testing::Test {
protected:
  // Input only sets NextValue and queues the controller. OutputValue follows when this call works
  // through the queue, so tests tick before they read it.
  void Tick() { ServiceRTControls(); }
  tHooksScope hooks;
};

// The first restore goes to the library default -150 and keeps the -5 it left in RestoreValue. The
// second finds the level at its default and goes back to -5. With true as first argument the way
// back is closed, so repeating it stays at -150.
TEST_F(ControllerTest, RestoreDefaultTogglesBackUnlessToldNotTo) {
  tTestChannel input(1, 0, 10);
  tController* level = input.AddModule(12)->FindController(0, 33);
  ASSERT_EQ(level->Lib->DefaultValue, -150);
  // The level has to leave its default first, otherwise there would be no other value to toggle
  // back to.
  level->SetFromSurface(false, -5);
  Tick();
  ASSERT_EQ(level->OutputValue, -5);

  level->RestoreDefault(false, false);
  Tick();
  EXPECT_EQ(level->OutputValue, -150);
  EXPECT_EQ(level->RestoreValue, -5);

  level->RestoreDefault(false, false);
  Tick();
  EXPECT_EQ(level->OutputValue, -5);

  level->RestoreDefault(true, false);
  Tick();
  EXPECT_EQ(level->OutputValue, -150);
  // Already at the default, the same call without the flag would toggle back to the saved value.
  level->RestoreDefault(true, false);
  Tick();
  EXPECT_EQ(level->OutputValue, -150);
}

// The not-ganged mark belongs to an actual change. A restore that has nothing to do must leave
// Changes without it.
TEST_F(ControllerTest, RestoreDefaultWithNoGangingMarksTheChangeNotGanged) {
  tTestChannel input(1, 0, 10);
  tController* level = input.AddModule(12)->FindController(0, 33);
  level->RestoreDefault(false, true);  // already at the default: nothing to do
  EXPECT_FALSE(level->Changes & chNotGanged);
  level->SetFromSurface(false, 0);
  Tick();
  // Cleared by hand, so that the mark found below can only come from RestoreDefault.
  level->Changes = 0;
  level->RestoreDefault(false, true);
  EXPECT_TRUE(level->Changes & chNotGanged);
  // No tick has run since the restore, so the target shows in NextValue and not yet in
  // OutputValue.
  EXPECT_EQ(level->NextValue, -150);
}

// Both limits are inclusive: 12 in the range 0 to 10 becomes 10 and is queued, while 10 and 0
// themselves are left alone and queue nothing.
TEST_F(ControllerTest, RangeCheck) {
  struct tCase {
    float Output, Expected;
    bool Queued;
  } cases[] = {{12, 10, true}, {-1, 0, true}, {5, 5, false}, {10, 10, false}, {0, 0, false}};
  tTestChannel input(1, 0, 10);
  tController* level = input.AddModule(12)->FindController(0, 33);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    // Without this an entry from the case before would still be counted in the check of
    // ChangedQueue.
    ClearRTControlQueues();
    // All three values agree before the check, so no pending input can be mistaken for a
    // correction.
    level->OutputValue = level->Value = level->NextValue = c.Output;
    level->RangeCheck(0, 10);
    EXPECT_EQ(level->OutputValue, c.Expected);
    EXPECT_EQ(level->NextValue, c.Expected);
    EXPECT_EQ(ChangedQueue().Count() == 1, c.Queued);
    // A range correction shows the value but is not local only.
    if (c.Queued) {
      EXPECT_FALSE(level->Changes & chLocalOnly);
    }
  }
}

// A result of 0 means that the column shows no leg, otherwise legs count from 1. Columns are not
// simply legs minus one: mode 2 uses columns 0 and 4 and leaves column 2 dark, and mode 3 has leg
// 2 in column 2 and leg 3 in column 4. Modes 0 and 12 and column 11 lie outside the table and give
// 0.
TEST_F(ControllerTest, MeterLegTable) {
  struct tCase {
    int Mode, Column, Leg;
  } cases[] = {
      {1, 0, 1}, {1, 4, 0}, {2, 0, 1}, {2, 4, 2}, {2, 2, 0}, {3, 2, 2}, {3, 4, 3}, {4, 5, 4},
      {5, 6, 5}, {6, 7, 6}, {6, 8, 0}, {7, 1, 2}, {7, 6, 7}, {7, 7, 0}, {8, 7, 8}, {11, 10, 11},
      {10, 10, 0}, {0, 0, 0}, {12, 0, 0}, {1, 11, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MeterLegOf(c.Mode, c.Column), c.Leg) << c.Mode << "/" << c.Column;
}

TEST_F(ControllerTest, PreFadeMetersOfAMonoChannelOnlyLeftHasAnIdentity) {
  // Taken before any channel exists. The inner block ends the life of both channels, so the count
  // must be back at this number afterwards.
  const int before = DMAList.Count();
  {
    // The third argument is the first engine channel, which the left meter takes over as 40. The
    // fourth is the stereo mode, 1 here and 2 for the stereo channel below.
    tTestChannel mono(1, 0, 40, 1);
    tModule* in = mono.AddModule(1);
    tController* left = in->FindController(0, 32);
    tController* right = in->FindController(0, 36);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->AudioID.Parameter, 201);
    EXPECT_EQ(left->AudioID.Module, 0);
    EXPECT_EQ(left->AudioID.Channel, 40);
    // The right meter exists as a controller, but with an all-zero identity it is not entered in
    // DMAList, and FindMeter answers with a negative index.
    EXPECT_TRUE(right->AudioID.IsZero());
    EXPECT_GE(DMAList.FindMeter(left), 0);
    EXPECT_LT(DMAList.FindMeter(right), 0);

    tTestChannel stereo(1, 1, 50, 2);
    tModule* in2 = stereo.AddModule(1);
    EXPECT_EQ(in2->FindController(0, 32)->AudioID.Channel, 50);
    // With two legs the right meter uses the same message 201 on the next engine channel, 50 + 1 =
    // 51.
    EXPECT_EQ(in2->FindController(0, 36)->AudioID.Channel, 51);
    EXPECT_EQ(in2->FindController(0, 36)->AudioID.Parameter, 201);
  }
  // Meters leave the meter list with their module.
  EXPECT_EQ(DMAList.Count(), before);
}

// A meter gets its AudioID while it is constructed, from the module type, the controller number,
// the stereo mode and the group of the channel. The first part uses real library entries, the
// table builds its own.
TEST_F(ControllerTest, MeterMessageIDsByControllerAndModule) {
  tTestChannel aux(5, 0, 100, 2);
  tModule* fader = aux.AddModule(12);
  // Fader meters of a buss: message 200 with the section of the buss.
  tController* left = fader->FindController(0, 48);
  tController* right = fader->FindController(0, 52);
  EXPECT_EQ(left->AudioID.Parameter, 200);
  // Group 5 belongs to section 1, and the section sits above the low twelve bits of Band, hence
  // the factor 4096.
  EXPECT_EQ(left->AudioID.Band, 1 * 4096);
  EXPECT_EQ(left->AudioID.Channel, 100);
  EXPECT_EQ(right->AudioID.Channel, 101);

  // Hand-made entries for the rows the libraries at hand do not list.
  struct tCase {
    // Stereo mode matters for the right-hand meters: 92 in mode 2 gives message 213 on channel 10
    // + 1 = 11, while 68 in mode 1 has no right leg to show and gets no identity.
    uint8_t ModuleType, ControllerID, StereoMode;
    int Message;  // -1: no identity
    int Channel;
  } cases[] = {
      {12, 80, 1, 211, 10}, {12, 84, 1, 212, 10}, {12, 88, 2, 213, 10}, {12, 92, 2, 213, 11},
      {12, 40, 2, -1, 0},   {12, 44, 2, -1, 0},   {12, 112, 2, 206, 10}, {12, 116, 2, 206, 11},
      {12, 99, 2, 206, 10}, {18, 64, 1, 200, 10}, {12, 64, 1, 206, 10},  {12, 68, 1, -1, 0},
      {11, 32, 1, 201, 10}, {4, 32, 1, 206, 10},  {12, 13, 1, 209, 10},  {8, 32, 1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.ControllerID));
    // Locals are destroyed in reverse order, so the meter goes before the library entry, module
    // and channel it was built from. Keep this order of declarations.
    tTestChannel ch(1, 0, 10, c.StereoMode);
    // The arguments are parameter, module, band, channel and channel type, in the order of the
    // bytes in the ID.
    tControlID id(0, c.ModuleType, 0, 0, 1);
    tModule m(&ch, id);
    tControllerLibrary lib;
    lib.DataType = dtMeter;
    lib.ControllerID = c.ControllerID;
    tController meter(&m, &lib);
    if (c.Message < 0) {
      EXPECT_TRUE(meter.AudioID.IsZero());
    } else {
      EXPECT_EQ(meter.AudioID.Parameter, c.Message);
      EXPECT_EQ(meter.AudioID.Channel, c.Channel);
    }
  }
  // In the matrix inputs (group 15) the meters 88 to 95 have no identity.
  tTestChannel matrixIn(15, 0, 10, 2);
  // Same module type, controller number and stereo mode as the table row that yields message 213
  // on channel 10. Only the group differs, so the group alone takes the identity away.
  tModule m(&matrixIn, tControlID(0, 12, 0, 0, 15));
  tControllerLibrary lib;
  lib.DataType = dtMeter;
  lib.ControllerID = 88;
  tController meter(&m, &lib);
  EXPECT_TRUE(meter.AudioID.IsZero());
}

// A dynamics module that wants its gain-reduction meters only when told.
class tWantingModule : public tModule {
public:
  using tModule::tModule;
  // The answer decides whether a gain-reduction meter receives an identity when it is constructed.
  bool MeterWanted(const tController*) const override { return wanted; }
  bool wanted = true;
};

// The band comes from the library entry here, but the starting value does not: the meter begins at
// 255 although the entry says 4. The start is marked local only.
TEST_F(ControllerTest, GainReductionMeterTakesItsBandAndStartsAt255) {
  tTestChannel ch(1, 0, 10);
  tWantingModule dyn(&ch, tControlID(0, 5, 0, 0, 1));
  bool& wanted = dyn.wanted;
  tControllerLibrary lib;
  lib.DataType = dtMeter;
  lib.ControllerID = 12;
  lib.BandID = 2;
  lib.DefaultValue = 4;
  {
    // The block ends this meter before a second one is built from the same module and library
    // entry.
    tController gr(&dyn, &lib);
    EXPECT_EQ(gr.AudioID.Parameter, 208);
    EXPECT_EQ(gr.AudioID.Band, 2);
    EXPECT_EQ(gr.OutputValue, 255);
    EXPECT_TRUE(gr.Changes & chLocalOnly);
  }
  // Has to change before the next controller is constructed, since the identity is settled by the
  // constructor.
  wanted = false;
  tController gr(&dyn, &lib);
  EXPECT_TRUE(gr.AudioID.IsZero());
  // The gate meter of a dynamics module is band 3.
  wanted = true;
  lib.ControllerID = 13;
  // Band 0 in the entry shows that the 3 expected below is set for controller 13 itself and not
  // copied from the library.
  lib.BandID = 0;
  tController gate(&dyn, &lib);
  EXPECT_EQ(gate.AudioID.Parameter, 209);
  EXPECT_EQ(gate.AudioID.Band, 3);
}

TEST_F(ControllerTest, SetFromSurfaceWithTheSameValueQueuesNothing) {
  tTestChannel input(1, 0, 10);
  tController* level = input.AddModule(12)->FindController(0, 33);
  // A new fader level already holds its default -150, so this is the same value again: no queue
  // entry and no change flags.
  level->SetFromSurface(false, -150);
  EXPECT_EQ(InputQueue().Count(), 0);
  EXPECT_EQ(level->Changes, 0);
  level->SetFromSurface(false, -20);
  EXPECT_EQ(InputQueue().Count(), 1);
  EXPECT_TRUE(level->Changes & chValue);
}

// Only the first input of a series adds a queue entry. The later ones overwrite NextValue, so of
// the hundred values 0 to -99 just the last reaches OutputValue.
TEST_F(ControllerTest, InputsBetweenTicksQueueTheControllerOnce) {
  tTestChannel input(1, 0, 10);
  tController* level = input.AddModule(12)->FindController(0, 33);
  for (int i = 0; i < 100; ++i) level->SetFromSurface(false, float(-i));
  EXPECT_EQ(InputQueue().Count(), 1);
  EXPECT_EQ(level->NextValue, -99);
  Tick();
  EXPECT_EQ(level->OutputValue, -99);
  // Queued afresh after processing, and after its entry was cleared away.
  level->SetFromSurface(false, 1);
  EXPECT_EQ(InputQueue().Count(), 1);
  // Emptying the queue must also make the controller queueable again. If it still counted as
  // queued, the next input would add no entry and the 2 would never be output.
  ClearRTControlQueues();
  level->SetFromSurface(false, 2);
  EXPECT_EQ(InputQueue().Count(), 1);
  Tick();
  EXPECT_EQ(level->OutputValue, 2);
}

// A controller may have no module at all. Input must then work without a parent to consult, and
// still pass through the queue and the tick.
TEST_F(ControllerTest, ControllerWithoutModuleTakesSurfaceInputDirectly) {
  tControllerLibrary lib;
  lib.DataType = dtContinuous;
  lib.ControllerID = 1;
  tController loose(nullptr, &lib);
  loose.SetFromSurface(false, 3);
  EXPECT_EQ(loose.NextValue, 3);
  Tick();
  EXPECT_EQ(loose.OutputValue, 3);
}

// Three cases: a plain input is reported and marks the session, an input during a recall does
// neither, and one during a bulk route assignment marks the session without a report.
TEST_F(ControllerTest, SnapshotBookkeepingReportsAndMarksTheSession) {
  std::vector<tController*> reported;
  ModelSnapshotHooks.SnapshotControllerChange = [&](tController* c) { reported.push_back(c); };
  // SessionChanged is global, so it is cleared before each step to show the effect of that step
  // alone, and once more at the end for the tests that follow.
  SetSessionChanged(false);
  tTestChannel input(1, 0, 10);
  tController* level = input.AddModule(12)->FindController(0, 33);
  level->SetFromSurface(false, -20);
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_TRUE(SessionChanged);
  // A recall step is not reported again.
  SetSessionChanged(false);
  // Stands for a recall in progress. The flag is read by the next input, which is why it is set
  // beforehand.
  level->Changes |= chRecall;
  level->SetFromSurface(false, -21);
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_FALSE(SessionChanged);
  // Nor is anything during a bulk route assignment, though the session changes.
  level->Changes = 0;
  ModelSnapshotHooks.BulkRouteAssignment = [] { return true; };
  level->SetFromSurface(false, -22);
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_TRUE(SessionChanged);
  SetSessionChanged(false);
}

// Adding a module picks the seed for its delay entry from the channel group and the LCD options.
// The library entries are shared and outlive the channels, so a choice made here would carry over
// into later tests.
TEST_F(ControllerTest, DelayTimeTakesTheSeedOfItsKind) {
  uint8_t& lcd = ConsoleRec.LCDoptions;
  lcd = 0;
  tTestChannel matrix(1, 0, 10);
  tModule* sendMod = matrix.AddModule(6);
  tController* delay = sendMod->FindController(0, 8);
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->Lib->ResponseSeed, &DelaySeedStandard);
  tTestChannel solo(11, 0, 10);
  EXPECT_EQ(solo.AddModule(23)->FindController(0, 8)->Lib->ResponseSeed, &DelaySeedSolo);
  // Bit 5 selects the whole-millisecond seed. It must be set before the module is added, because
  // that is when the seed is picked.
  lcd = 1u << 5;
  tTestChannel other(1, 1, 10);
  tController* ms = other.AddModule(9)->FindController(0, 8);
  EXPECT_EQ(ms->Lib->ResponseSeed, &DelaySeedWholeMs);
  ASSERT_NE(ms->Lib->ResponseLUT, nullptr);
  // The table is rebuilt along with the seed: entry 255 is 0.255, one thousandth per step.
  EXPECT_NEAR((*ms->Lib->ResponseLUT)[255], 0.255f, 1e-6);
  // Leave the shared entries as the program starts them.
  lcd = 0;
  ConsoleRec = tConsoleRec();
  // Resetting ConsoleRec alone is not enough. Each of the three module kinds used above is added
  // once more so that its shared entry is picked again with the options at zero.
  tTestChannel reset(1, 2, 10);
  reset.AddModule(9);
  tTestChannel reset2(11, 1, 10);
  reset2.AddModule(23);
  tTestChannel reset3(1, 3, 10);
  reset3.AddModule(6);
}

// Registration happens while the module is added. No further call is needed before the channel
// lists the parameters.
TEST_F(ControllerTest, ChannelControlsRegisterThemselves) {
  tTestChannel input(1, 0, 10);
  input.AddModule(12);
  const std::vector<uint8_t>& registered = input.Registered;
  EXPECT_NE(std::find(registered.begin(), registered.end(), 253), registered.end());
  EXPECT_NE(std::find(registered.begin(), registered.end(), 237), registered.end());
}

// Limits are inclusive and each field is compared by itself. Parameter 33 against an upper limit
// of 32 fails even though channel 5 is far below 255. Compared as one number, with the channel in
// the top byte, that ID would pass.
TEST_F(ControllerTest, ControlIDInRange) {
  const tControlID self(33, 12, 0, 5, 1);
  EXPECT_TRUE(tController::ControlIDInRange(self, self, self));
  EXPECT_TRUE(tController::ControlIDInRange(self, tControlID(0, 0, 0, 0, 1), tControlID(255, 255, 0, 255, 1)));
  EXPECT_FALSE(tController::ControlIDInRange(self, tControlID(0, 0, 0, 6, 1), tControlID(255, 255, 0, 255, 1)));
  EXPECT_FALSE(tController::ControlIDInRange(self, tControlID(0, 0, 0, 0, 1), tControlID(32, 12, 0, 255, 1)));
  // The band plays no part.
  EXPECT_TRUE(tController::ControlIDInRange(tControlID(33, 12, 9, 5, 1), self, self));
}

TEST_F(ControllerTest, SetFromSnapshotOfADelaySetsTheDelayScreenToZero) {
  // Starts at a value other than zero so that the reset can be seen. It needs no tick, although
  // the recall is not an immediate one.
  CurrentDelayScreen = 2;
  tTestChannel ch(1, 0, 10);
  tController* delay = ch.AddModule(9)->FindController(0, 7);
  if (!delay) GTEST_SKIP() << "delay module has no parameter 7";
  delay->SetFromSnapshot(false, 0.1f);
  EXPECT_EQ(CurrentDelayScreen, 0);
}

// Buss holds the group in its high byte and the channel in its low byte. The two channels point at
// each other, 0x0700 and 0x0500, so a change can start from either one and reach both.
TEST_F(ControllerTest, NonSurfaceInputToAllReachesEveryLegOfABuss) {
  // A stereo aux output (group 5) whose second leg is buss-leg channel 7/0.
  tTestChannel main(5, 0, 100, 2);
  tTestChannel leg1(7, 0, 101, 1);
  main.Buss = 0x0700;
  leg1.Buss = 0x0500;
  // Both channels have to be known to the hooks, since Buss names the other leg by number and not
  // by pointer.
  hooks.Register(&main);
  hooks.Register(&leg1);
  tModule* mf = main.AddModule(12);
  tModule* lf = leg1.AddModule(12);
  tController* solo = mf->FindController(0, 3);
  solo->NonSurfaceInputToAll(0, 1);
  EXPECT_EQ(solo->NextValue, 1);
  tController* legSolo = lf->FindController(0, 3);
  EXPECT_EQ(legSolo->NextValue, 1);
  // The copy carries the chMultiCopy mark and the control that was addressed does not, which keeps
  // the two apart.
  EXPECT_TRUE(legSolo->Changes & chMultiCopy);
  EXPECT_FALSE(solo->Changes & chMultiCopy);
  // From the leg, the main channel is reached too.
  legSolo->NonSurfaceInputToAll(0, 0);
  EXPECT_EQ(solo->NextValue, 0);
  EXPECT_EQ(legSolo->NextValue, 0);
}

TEST_F(ControllerTest, OperatorChangeSetsAnArmedReturnToAudio) {
  tTestChannel monitoring(cgMonitoring, 0, 200);
  auto* cr = NewModule<tCRModule>(&monitoring, tControlID(0, mtControlRoom, 0, 0, cgMonitoring));
  monitoring.Add(cr);
  // Level inputs reach the control room module through this global, so it must be set before the
  // first input.
  ControlRoomModule = cr;
  tController* rta = cr->ReturnToAudioControl;
  ASSERT_NE(rta, nullptr);
  tTestChannel input(1, 0, 10);
  tController* level = input.AddModule(12)->FindController(0, 33);
  // Not armed while the surface is not held offline.
  level->SetFromSurface(false, -3);
  EXPECT_EQ(rta->OutputValue, 0);
  cr->OfflineHeld = true;
  // The value has to differ from the -3 before, because an unchanged value would count as no
  // change. The return control is set at once, without a tick.
  level->SetFromSurface(false, -4);
  EXPECT_EQ(rta->OutputValue, 1);
  EXPECT_TRUE(rta->Changes & chLocalOnly);
}

// The first argument asks for an immediate recall. The gang switch ignores it as far as timing
// goes, but with true it keeps its value when the channel is in a multi or is a buss leg of group
// 7.
TEST_F(ControllerTest, SnapshotRecallOfTheGangSwitch) {
  tTestChannel stereoAux(5, 0, 100, 2);
  bool& inMulti = stereoAux.Multi;
  const std::vector<float>& copied = stereoAux.Copied;
  tController* gang = stereoAux.AddModule(12)->FindController(0, 5);
  gang->SetFromSnapshot(false, 1);  // always immediate
  EXPECT_EQ(gang->OutputValue, 1);
  EXPECT_EQ(InputQueue().Count(), 0);
  // The recalled state is also handed on to the channel, which the test channel records in Copied.
  EXPECT_EQ(copied, std::vector<float>{1});
  inMulti = true;
  gang->SetFromSnapshot(true, 0);
  EXPECT_EQ(gang->OutputValue, 1);
  tTestChannel leg(7, 0, 101);
  tController* legGang = leg.AddModule(12)->FindController(0, 5);
  inMulti = false;
  legGang->SetFromSnapshot(true, 1);
  EXPECT_EQ(legGang->OutputValue, 0);
  // Other controls wait for the tick unless recalled immediately.
  tController* level = static_cast<tModule*>(stereoAux.Items(0))->FindController(0, 33);
  level->SetFromSnapshot(false, -7);
  EXPECT_EQ(InputQueue().Count(), 1);
  // The -7 waits in NextValue and in the queue, while the output still shows the default.
  EXPECT_EQ(level->OutputValue, -150);
  level->SetFromSnapshot(true, -8);
  EXPECT_EQ(level->OutputValue, -8);
  // During a bulk route assignment a recall is marked as one and may gang.
  ModelSnapshotHooks.BulkRouteAssignment = [] { return true; };
  // Set by hand to show that a recall during the bulk assignment removes it.
  level->Changes |= chNotGanged;
  level->SetFromSnapshot(false, -9);
  EXPECT_TRUE(level->Changes & chRecall);
  EXPECT_FALSE(level->Changes & chNotGanged);
}

TEST_F(ControllerTest, TouchModeChangeTouchesTrimmedControls) {
  tTestChannel input(1, 0, 10);
  tController* level = input.AddModule(12)->FindController(0, 33);
  level->TouchModeChange();
  EXPECT_FALSE(level->Touched());  // off mode: nothing
  // A mode input waits for the tick like a value does, so the control is in trim mode only after
  // the next line.
  level->ModeInput(amTrim);
  Tick();
  // Clears what the mode input left behind, so that chValue below comes from TouchModeChange.
  level->Changes = 0;
  level->TouchModeChange();
  EXPECT_TRUE(level->Touched());
  EXPECT_TRUE(level->Changes & chValue);
}

// Storing needs the memory to be ready and an entry with a snapshot type other than 0. The hook
// asks ready anew on each call, so the same control is dropped first and recorded after the
// switch.
TEST_F(ControllerTest, NVRstoreRecordsOnlyStoredKinds) {
  std::vector<uint8_t> stored;
  bool ready = false;
  ModelConsoleHooks.NVRReady = [&] { return ready; };
  ModelConsoleHooks.NVRUpdateController = [&](tController* c) { stored.push_back(c->ID.Parameter); };
  modeltest::tConsoleStandIn console;
  tTestChannel input(1, 0, 10);
  tModule* fader = input.AddModule(12);
  fader->FindController(0, 33)->NVRstore();
  EXPECT_TRUE(stored.empty());
  ready = true;
  fader->FindController(0, 33)->NVRstore();  // snapshot type 1
  fader->FindController(0, 2)->NVRstore();   // type 2
  fader->FindController(0, 3)->NVRstore();   // type 0: not stored
  EXPECT_EQ(stored, (std::vector<uint8_t>{33, 2}));
}

}  // namespace

namespace {
// Only one control is changed, yet the nominal mode of the module and of the channel follow it up
// and back down again. This happens within ChangeMode, without a tick.
TEST_F(ControllerTest, AModeChangeOfAControllerClimbsToItsModuleAndChannel) {
  tTestChannel input(1, 0, 10);
  tModule* fader = input.AddModule(12);
  tController* level = fader->FindController(0, 33);
  ASSERT_EQ(level->AutoMode, amOff);
  level->ChangeMode(amPlay);
  EXPECT_EQ(fader->NominalAutoMode, amPlay);
  EXPECT_EQ(input.NominalAutoMode, amPlay);
  level->ChangeMode(amOff);
  EXPECT_EQ(fader->NominalAutoMode, amOff);
  EXPECT_EQ(input.NominalAutoMode, amOff);
}
}  // namespace
