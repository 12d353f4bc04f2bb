/*
 * Exercises the path a control's value takes: an input is queued, a processing pass weighs it
 * against the automation data for the current mode, and the result goes to the output, the display
 * queues and the automation record queue. The queues, hooks, switches, tick count and ramp list
 * are global, so the fixture resets them around its tests. A test usually stores inputs, runs
 * ProcessQueuedInputs or ServiceRTControls, and only then looks at the results. Change bits
 * outlive an output pass, so tests clear Changes by hand where the next pass must start fresh.
 */
#include "core/model/RTControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/lib/Exceptions.h"
#include "core/lib/FiFo.h"
#include "core/lib/Globals.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/TallyObject.h"
#include "platform/sys/Messages.h"

namespace {

// Raw position i means the value i: ramps and lookups read plainly.
const tResponsePoint kIdentityPoints[] = {{0, 0}, {255, 255}};
const tResponseSeed kIdentity{cv_Lin, "", 2, kIdentityPoints};

// Controls are built from a pointer to the returned entry, so tests keep it in a variable declared
// before the control. The flag bits used here are 0x01 for not automated, 0x20 for relative trim
// and 0x40 for nulling when leaving update.
tControllerLibrary MakeLib(uint8_t autoFlags = 0x00, float def = 0, const tResponseSeed* seed = &kIdentity) {
  tControllerLibrary l;
  l.DataType = 1;
  l.DefaultValue = def;
  l.ControllerID = 7;
  l.Name = "test level";
  l.AutoFlags = autoFlags;
  l.SnapshotType = 1;
  l.GangFlag = 3;
  l.MacroFlag = 1;
  l.ResponseSeed = seed;
  return l;
}

class tProbe : public tRTControl {
public:
  using tRTControl::tRTControl;
  // Appends OutputValue at the moment of the output, so the vector's size counts output passes and
  // its last element is the latest value sent.
  void ProcessOutput() override { Outputs.push_back(OutputValue); }
  std::vector<float> Outputs;
};

// Empties the queue as it reads, so a second call returns only records stored in between. Entries
// come out as raw bytes and are copied into a real record, which needs the record to be trivially
// copyable and no larger than the 64-byte buffer.
std::vector<tAutomationRecord> DrainRecords() {
  std::vector<tAutomationRecord> out;
  unsigned char e[64];
  while (AutomationRecordQueue().Retrieve(e)) {
    tAutomationRecord r;
    std::memcpy(&r, e, sizeof r);
    out.push_back(r);
  }
  return out;
}

// Counts by removing: the queue is empty afterwards. The pointers are never followed, so they may
// repeat or refer to any control.
int Drain(tPointerFiFo& q) {
  int n = 0;
  void* p;
  while (q.Retrieve(p)) ++n;
  return n;
}

class RTControls : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  // The window goes after the reset, and the global handle is zeroed so that no later test posts
  // to a destroyed window. Window is still 0 when the test never opened one.
  void TearDown() override {
    Reset();
    if (Window) sys::DeallocateHWnd(Window);
    MainWindowHandle.store(0);
  }
  // Runs before and after a test because a leftover queue entry, ramp or hook would reach the next
  // one. The tick count starts at 1000, the base of the step times expected below.
  void Reset() {
    ClearRTControlQueues();
    AutoNulls.Clear();
    ResetModelHooks();
    AutomationSwitches = {};
    ApplyAutomationOptions({});
    TickCount.store(1000);
    // Codes 129 and 131 are reported once until cleared, so without this a second overflow test
    // would see no message.
    for (int c : {129, 130, 131}) ClearOverload(uint8_t(c));
  }
  // A main window on this thread that notes overload messages.
  void OpenMainWindow() {
    // The handler captures the fixture, so the window must be gone before the fixture is. Running
    // the service callback inside the handler lets it make room in a queue while the sender of
    // code 130 is still waiting.
    Window = sys::AllocateHWnd([this](sys::TMessage& m) {
      if (m.Msg == sys::UM_OVERLOAD) {
        Overloads.push_back({int(m.WParam), int(m.LParam)});
        if (m.WParam == 130) ServiceOnOverflow();
      }
    });
    MainWindowHandle.store(Window);
  }
  // Starts as a callable that does nothing, because calling an empty std::function would throw.
  std::function<void()> ServiceOnOverflow = [] {};
  // Puts a control into a mode directly through its mode input.
  void SetMode(tRTControl& c, uint8_t mode) {
    // Takes the normal route through the queue, so mode records, ramps and other waiting inputs
    // are handled too; assigning AutoMode directly skips that. A failed ASSERT returns from this
    // helper only, and the test goes on.
    c.ModeInput(mode);
    ProcessQueuedInputs();
    ASSERT_EQ(c.AutoMode, mode);
  }
  sys::HWND Window = 0;
  std::vector<std::pair<int, int>> Overloads;
  tControllerLibrary Lib = MakeLib();
};

// The values are distinct single bits, so one flag can be set or cleared in Changes without
// disturbing another.
TEST(ChangeFlags, BitsAsDefined) {
  EXPECT_EQ(chValue, 0x0001);
  EXPECT_EQ(chAutoValue, 0x0002);
  EXPECT_EQ(chMode, 0x0004);
  EXPECT_EQ(chExternal, 0x0008);
  EXPECT_EQ(chDriven, 0x0010);
  EXPECT_EQ(chPeer, 0x0100);
  EXPECT_EQ(chRecall, 0x0200);
  EXPECT_EQ(chGangCopy, 0x0400);
  EXPECT_EQ(chLocalOnly, 0x0800);
  EXPECT_EQ(chMultiCopy, 0x2000);
  EXPECT_EQ(chUpdateCues, 0x4000);
  EXPECT_EQ(chNotGanged, 0x8000);
}

TEST_F(RTControls, CreationTakesTheLibraryDefaults) {
  // A default of -150 tells values taken from the library apart from members that are merely
  // zeroed. The two bits of 0x60 must show up as two separate state bits.
  tControllerLibrary lib = MakeLib(0x60, -150);
  tRTControl c(&lib);
  // Constructing the control writes the table pointer into the library entry itself, which is why
  // the entry is read back here.
  EXPECT_EQ(lib.ResponseLUT, ResponseLUTManager.GetResponseLUT(kIdentity));
  for (float v : {c.Value, c.NextValue, c.DBValue, c.NextDBValue, c.PrevOutputValue, c.OutputValue})
    EXPECT_EQ(v, -150.0f);
  EXPECT_EQ(c.NullPoint, -10.0f);  // relative trim
  EXPECT_EQ(c.States, stRelTrim | stNullLeavingUpdate);
  EXPECT_EQ(c.AutoMode, amOff);
  EXPECT_EQ(c.TouchedAutoMode, amOff);
  EXPECT_EQ(c.EndNullingMode, DefaultEndNullingMode);
  EXPECT_EQ(c.AutoChannel, -1);
  EXPECT_EQ(c.EventIndex, -1);
  EXPECT_EQ(c.Changes, 0);
  EXPECT_EQ(c.AutoNullRec, nullptr);

  // The opposite case: bit 0x01 forces the not-automated mode, and without a seed the table
  // pointer stays null.
  tControllerLibrary sw = MakeLib(0x01, 1, nullptr);
  tRTControl s(&sw);
  EXPECT_EQ(s.AutoMode, amNotAutomated);
  EXPECT_EQ(s.NextAutoMode, amNotAutomated);
  EXPECT_EQ(s.NullPoint, 1.0f);
  EXPECT_EQ(sw.ResponseLUT, nullptr);
}

TEST_F(RTControls, EqualSurfaceInputsQueueOnce) {
  tProbe c(&Lib);
  // The repeat equals the value already waiting, so it adds no second queue entry.
  c.SurfaceInput(0, 10);
  c.SurfaceInput(0, 10);
  EXPECT_EQ(InputQueue().Count(), 1);
  c.NonSurfaceInput(0, NAN);  // not a number always counts as a change
  EXPECT_EQ(InputQueue().Count(), 2);
  ProcessQueuedInputs();
  // Both queued runs output: Changes is only cleared by the display service.
  ASSERT_EQ(c.Outputs.size(), 2u);
  EXPECT_TRUE(std::isnan(c.Outputs.back()));
}

TEST_F(RTControls, InputsAreBatchedUntilTheTick) {
  tProbe c(&Lib);
  // Supplies the stamp for InputTime: the inputs below pass 0, yet the control ends up with 4242.
  ModelAutomationHooks.CurrentTime = [] { return 4242; };
  c.SurfaceInput(0, 10);
  c.SurfaceInput(0, 20);
  c.SurfaceInput(0, 30);
  EXPECT_TRUE(c.Outputs.empty());
  EXPECT_EQ(c.InputTime, 4242);
  ServiceRTControls();
  // Three queued copies: the first run sends the latest value, the display
  // queue empties Changes only later, so the later runs send it again.
  ASSERT_FALSE(c.Outputs.empty());
  EXPECT_EQ(c.Outputs.front(), 30.0f);
  EXPECT_EQ(c.Value, 30.0f);
  EXPECT_GE(ChangedQueue().Count(), 1);
}

TEST_F(RTControls, DirectInputProcessesAtOnce) {
  tProbe c(&Lib);
  // Bypasses the input queue, so the output has already happened when the call returns.
  c.DirectInput(77, 5);
  ASSERT_EQ(c.Outputs.size(), 1u);
  EXPECT_EQ(c.InputTime, 77);
  EXPECT_EQ(InputQueue().Count(), 0);
  // Stands in for the display service. With the old change bits gone, only a real difference from
  // the output could cause a second pass.
  c.Changes = 0;
  c.DirectInput(78, 5);  // equals the output: nothing
  EXPECT_EQ(c.Outputs.size(), 1u);
}

// The input-to-output rule of every mode: the operator moves the control
// to 10 while the automation data says 200.
TEST_F(RTControls, EveryModeDecidesTheOutput) {
  struct Case {
    uint8_t mode;
    bool relTrimSwitch;
    float output, value, dbValue;
    bool output_sent;
  } cases[] = {
      {amOff, false, 10, 10, 200, true},
      {amPlay, false, 200, 200, 200, true},  // follows the data, snaps back
      {amTrim, false, 200, 200, 200, true},
      {amTrim, true, 200, 10, 200, true},    // a relative trim keeps its own value
      {amRecord, false, 10, 10, 10, true},
      {amUpdate, false, 10, 10, 200, true},
  };
  for (const Case& k : cases) {
    // Queues and switches left by the previous case would otherwise leak into this one; its
    // control is already destroyed.
    Reset();
    tControllerLibrary lib = MakeLib(k.relTrimSwitch ? 0x20 : 0x00);
    tProbe c(&lib);
    AutomationSwitches.RelativeTrim = k.relTrimSwitch;
    // Set directly, so no mode change is processed and the case starts with nothing queued. The
    // data value 200 is likewise placed without an input of its own.
    c.AutoMode = k.mode;
    c.NextDBValue = 200;
    c.SurfaceInput(0, 10);
    ProcessQueuedInputs();
    ASSERT_FALSE(c.Outputs.empty()) << int(k.mode);
    EXPECT_EQ(c.OutputValue, k.output) << int(k.mode);
    EXPECT_EQ(c.Value, k.value) << int(k.mode);
    EXPECT_EQ(c.DBValue, k.dbValue) << int(k.mode);
    // The pending value is pulled back to the data as well. If it stayed at 10, moving the control
    // to 10 again would look like no change.
    if (k.mode == amPlay) {
      EXPECT_EQ(c.NextValue, 200.0f);
    }
  }
}

TEST_F(RTControls, RecordModeOutputsOnlyRealChanges) {
  tProbe c(&Lib);
  c.AutoMode = amRecord;
  ModelAutomationHooks.WriteEnabled = [] { return true; };
  c.NextDBValue = 50;
  // Takes the float as its bit pattern: exponent 132 gives 2^5 and the mantissa 1.5625, so 1.5625
  // * 32 = 50.
  c.DBInput(0, 0x42480000);  // 50.0f, automation data only
  ProcessQueuedInputs();
  EXPECT_EQ(c.OutputValue, 0.0f);
  EXPECT_TRUE(DrainRecords().empty());
  // Drops what the data-only pass left, so the record counted below can only come from the input
  // of 9.
  c.Changes = 0;
  c.NonSurfaceInput(12, 9);
  ProcessQueuedInputs();
  EXPECT_EQ(c.OutputValue, 9.0f);
  auto recs = DrainRecords();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].EventData.Controller, &c);
  // Flags holds one bit at the position of the record kind, with the reversing bit added on top
  // when it applies.
  EXPECT_EQ(recs[0].EventData.Flags, 1 << rkValue);
  EXPECT_EQ(recs[0].EventData.Value, 9.0f);
}

TEST_F(RTControls, OffModeWithOnlyAutomationDataOutputsNothing) {
  tProbe c(&Lib);
  c.DBInput(0, 0x42480000);
  ProcessQueuedInputs();
  EXPECT_TRUE(c.Outputs.empty());
  // The data reached DBValue, but as nothing was output no change bit remains and the control is
  // not queued for display.
  EXPECT_EQ(c.Changes, 0);
  EXPECT_EQ(c.DBValue, 50.0f);
  EXPECT_EQ(ChangedQueue().Count(), 0);
}

TEST_F(RTControls, NotAutomatedIgnoresModeChanges) {
  tControllerLibrary lib = MakeLib(0x01);
  tProbe c(&lib);
  c.ModeInput(amRecord);
  ProcessQueuedInputs();
  EXPECT_EQ(c.AutoMode, amNotAutomated);
}

TEST_F(RTControls, NullingEndsWhenTheOutputCrossesTheData) {
  tProbe c(&Lib);
  SetMode(c, amRecord);
  // Set after entering record. The output starts at 100, above the data at 50: an input of 60 is
  // still above and keeps nulling, while 40 lies on the other side and ends it.
  c.Value = c.NextValue = c.OutputValue = 100;
  c.NextDBValue = 50;
  c.DBValue = 50;
  c.EndNullingMode = amPlay;
  // Keeps a ramp from being generated, so only the inputs below can bring the output to the data.
  AutomationSwitches.AutoNullEnabled = false;
  SetMode(c, amNulling);
  c.Changes = 0;
  c.NonSurfaceInput(0, 60);
  ProcessQueuedInputs();
  EXPECT_EQ(c.AutoMode, amNulling);
  c.NonSurfaceInput(0, 40);  // crosses 50
  ProcessQueuedInputs();     // the mode input it queues runs in the same pass
  EXPECT_EQ(c.AutoMode, amPlay);
}

TEST_F(RTControls, NullingIsOnlyTakenFromRecordingModes) {
  tProbe c(&Lib);
  // Play is not a recording mode, so the nulling request must be ignored without an error.
  SetMode(c, amPlay);
  c.ModeInput(amNulling);
  ProcessQueuedInputs();
  EXPECT_EQ(c.AutoMode, amPlay);

  tProbe u(&Lib);  // no bit 3: update goes straight to the end mode
  u.EndNullingMode = amTrim;
  SetMode(u, amUpdate);
  // Output and data differ on purpose: the jump to trim then cannot be explained by the two having
  // already met.
  u.OutputValue = 5;
  u.DBValue = 9;
  u.ModeInput(amNulling);
  ProcessQueuedInputs();
  EXPECT_EQ(u.EndNullingMode, amTrim);
  EXPECT_EQ(u.AutoMode, amTrim);

  // With bit 0x40 the same situation enters nulling and stays there, since 5 and 9 have not met.
  tControllerLibrary lib = MakeLib(0x40);
  tProbe n(&lib);
  SetMode(n, amUpdate);
  n.OutputValue = 5;
  n.DBValue = 9;
  n.ModeInput(amNulling);
  ProcessQueuedInputs();
  EXPECT_EQ(n.AutoMode, amNulling);
}

TEST_F(RTControls, ModeChangesAreRecorded) {
  ModelAutomationHooks.WriteEnabled = [] { return false; };
  tProbe c(&Lib);
  c.ModeInput(amRecord);
  ProcessQueuedInputs();
  auto recs = DrainRecords();  // writing off: only the mode record
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].EventData.Flags, 1 << rkMode);
  // One record carries both modes: the new one in the low byte and the previous one multiplied by
  // 256.
  EXPECT_EQ(recs[0].EventData.Value, float(amRecord + amOff * 256));

  ModelAutomationHooks.WriteEnabled = [] { return true; };
  // Sets the reversing bit in the records and, while reverse recording is off, holds back the
  // value record written on leaving record mode.
  ModelAutomationHooks.Reversing = [] { return true; };
  c.Value = 33;
  c.ModeInput(amPlay);  // leaving record for play records the value in force
  ProcessQueuedInputs();
  recs = DrainRecords();
  ASSERT_EQ(recs.size(), 1u);  // reversing without reverse recording: kind 3 dropped
  EXPECT_EQ(recs[0].EventData.Flags, (1 << rkMode) | kRecordReversing);

  AutomationSwitches.ReverseRecording = true;
  c.ModeInput(amRecord);
  ProcessQueuedInputs();
  // Throws away the record of re-entering record mode, so the next drain holds only what leaving
  // it produces.
  DrainRecords();
  c.Value = 44;
  c.ModeInput(amPlay);
  ProcessQueuedInputs();
  recs = DrainRecords();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].EventData.Flags, (1 << rkLeaveRecord) | kRecordReversing);
  EXPECT_EQ(recs[0].EventData.Value, 44.0f);
  // The data value follows the recorded 44, so play goes on from there and does not jump back to
  // older data.
  EXPECT_EQ(c.NextDBValue, 44.0f);
}

TEST_F(RTControls, OptionsSetTheModeTables) {
  EXPECT_EQ(AutoModeTables.AfterRec[amOff], amRecord);
  EXPECT_EQ(AutoModeTables.AfterPlay[amOff], amPlay);
  EXPECT_EQ(AutoModeTables.AfterRec[amUpdate], amRecord);
  EXPECT_EQ(AutoModeTables.AfterPlay[amUpdate], amNulling);
  const uint8_t rec[] = {0, 0, 3, 1, 1, 1};
  const uint8_t play[] = {0, 1, 1, 0, 1, 3};
  // Modes run from 1 to 6, so the arrays are read at m - 1.
  for (int m = 1; m <= 6; ++m) {
    EXPECT_EQ(AutoModeTables.RecDisplay[m], rec[m - 1]) << m;
    EXPECT_EQ(AutoModeTables.PlayDisplay[m], play[m - 1]) << m;
  }
  ApplyAutomationOptions({});
  EXPECT_EQ(AutoModeTables.AfterRec[amPlay], amUpdate);
  EXPECT_EQ(DefaultEndNullingMode, amPlay);
  EXPECT_EQ(AutoModeTables.AfterPlay[amNulling], amPlay);
  tAutomationSwitches o;
  o.RelativeTrim = true;
  ApplyAutomationOptions(o);
  EXPECT_EQ(AutoModeTables.AfterRec[amPlay], amTrim);
  EXPECT_EQ(DefaultEndNullingMode, amTrim);
  EXPECT_EQ(AutoModeTables.AfterPlay[amNulling], amTrim);
  // Touch record outweighs relative trim for the end of nulling: the default returns from trim to
  // play although RelativeTrim stays set.
  o.TouchRecord = true;
  ApplyAutomationOptions(o);
  EXPECT_EQ(DefaultEndNullingMode, amPlay);
  // Applying options also copies them into the global switches; the local o is not consulted
  // later.
  EXPECT_TRUE(AutomationSwitches.RelativeTrim);
}

TEST_F(RTControls, ResponseIndexClampsAtTheEnds) {
  tRTControl c(&Lib);
  EXPECT_EQ(c.ResponseLUTIndex(-5), 0);
  EXPECT_EQ(c.ResponseLUTIndex(1000), 255);
  // Rounds to the nearest index; cutting off the fraction would give 99.
  EXPECT_EQ(c.ResponseLUTIndex(99.6f), 100);
}

TEST_F(RTControls, GeneratedStepsAreRunLengths) {
  tRTControl up(&Lib), down(&Lib), flat(&Lib);
  struct Want {
    uint16_t count;
    uint8_t level;
  };
  auto check = [](tAutoNullRec* r, std::initializer_list<Want> want) {
    ASSERT_NE(r, nullptr);
    // nSteps is the index of the last entry, one less than the number of entries, so loops over
    // the steps run up to and including it.
    ASSERT_EQ(r->nSteps, want.size() - 1);
    int i = 0;
    for (const Want& w : want) {
      EXPECT_EQ(r->Steps[i].Count, w.count) << i;
      EXPECT_EQ(r->Steps[i].Level, w.level) << i;
      ++i;
    }
    // Here i is nSteps + 1. That entry repeats the target level, so reading one step ahead from
    // the last one still finds the target.
    EXPECT_EQ(r->Steps[i].Level, want.end()[-1].level);  // the entry behind the last
    EXPECT_EQ(r->iStep, 0);
  };
  // Going from 10 to 12 in 4 slices holds level 10 for 3 slices and level 11 for 1, then ends on
  // 12 with count 0. The counts add up to the length.
  check(AutoNulls.Generated(&up, 10, 4, 12), {{3, 10}, {1, 11}, {0, 12}});
  check(AutoNulls.Generated(&down, 12, 4, 10), {{3, 12}, {1, 11}, {0, 10}});
  // Equal start and end give a single entry with count 0, whatever length was asked for.
  check(AutoNulls.Generated(&flat, 7, 10, 7), {{0, 7}});
  EXPECT_EQ(up.AutoNullRec, AutoNulls[0]);
  EXPECT_EQ(AutoNulls.Count(), 3);
  // A long fade over few levels keeps its whole length.
  tRTControl slow(&Lib);
  // A count of 1500 does not fit in 8 bits, so this fails if the run length is ever narrowed to a
  // byte.
  tAutoNullRec* r = AutoNulls.Generated(&slow, 100, 1500, 101);
  check(r, {{1500, 100}, {0, 101}});
}

TEST_F(RTControls, CrossfadeOfZeroLengthIsOneStep) {
  tProbe c(&Lib);
  c.Value = 10;
  AutoNulls.Generate_CrossFade(&c, 0, 200, 0);
  ASSERT_NE(c.AutoNullRec, nullptr);
  EXPECT_EQ(c.AutoNullRec->nSteps, 1);
  // The base tick of 1000 plus one slice of 4. One tick earlier nothing may be output.
  EXPECT_EQ(c.AutoNullRec->NextStepTime, 1004);
  TickCount.store(1003);
  ServiceRTControls();
  EXPECT_TRUE(c.Outputs.empty());
  TickCount.store(1004);
  ServiceRTControls();
  ASSERT_EQ(c.Outputs.size(), 1u);
  EXPECT_EQ(c.Outputs[0], 200.0f);
  EXPECT_EQ(c.AutoNullRec, nullptr);
  EXPECT_EQ(AutoNulls.Count(), 0);
}

TEST_F(RTControls, CrossfadeStepsAlongTheTable) {
  tProbe c(&Lib);
  c.Value = 0;
  // 100 quarter frames at 25 fps: 100 ticks, 25 slices of 4 ticks, from
  // level 0 to level 5, waiting 8 quarter frames first.
  AutoNulls.Generate_CrossFade(&c, 8, 5, 100);
  tAutoNullRec* r = c.AutoNullRec;
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->CrossFading);
  EXPECT_EQ(r->nSteps, 5);
  int total = 0;
  for (int i = 0; i <= r->nSteps; ++i) {
    EXPECT_EQ(r->Steps[i].Level, i);
    total += r->Steps[i].Count;
  }
  EXPECT_EQ(total, 25);
  EXPECT_EQ(r->Steps[5].Count, 0);
  EXPECT_EQ(r->Steps[6].Level, 5);
  // The first move is due after the base tick, the wait of 8 and the slices spent on level 0, at 4
  // ticks a slice.
  EXPECT_EQ(r->NextStepTime, 1000 + 8 + r->Steps[0].Count * 4);

  std::vector<float> seen;
  // The ramp should be over by about 1000 + 8 + 100 = 1108. The limit of 1200 makes a ramp that
  // never ends fail below instead of looping forever.
  for (int t = 1000; t <= 1200 && c.AutoNullRec; ++t) {
    TickCount.store(uint32_t(t));
    ServiceRTControls();
  }
  EXPECT_EQ(c.AutoNullRec, nullptr);
  ASSERT_FALSE(c.Outputs.empty());
  EXPECT_EQ(c.Outputs.back(), 5.0f);
  for (size_t i = 1; i < c.Outputs.size(); ++i) EXPECT_GE(c.Outputs[i], c.Outputs[i - 1]);
  EXPECT_TRUE(c.Changes & chRecall);
}

TEST_F(RTControls, CancelCrossfadeLeavesTheCurrentStep) {
  tProbe c(&Lib);
  AutoNulls.Generate_CrossFade(&c, 0, 100, 400);
  const int32_t first = c.AutoNullRec->NextStepTime;
  // The fade is 100 slices over 100 levels, so ten slices past the first step puts it well under
  // way but far from its end.
  TickCount.store(uint32_t(first + 4 * 10));
  ServiceRTControls();
  ASSERT_NE(c.AutoNullRec, nullptr);
  const float now = c.Outputs.back();
  EXPECT_GT(now, 0.0f);
  EXPECT_LT(now, 100.0f);
  // An auto-null ramp of another control stays.
  tProbe other(&Lib);
  AutoNulls.Generate_AutoNull(&other, 0, 0);
  AutoNulls.CancelCrossfade();
  EXPECT_EQ(c.AutoNullRec, nullptr);
  EXPECT_NE(other.AutoNullRec, nullptr);
  // Any input still waiting after the cancel must leave the output at the level reached, neither
  // returning to 0 nor jumping to 100.
  ProcessQueuedInputs();
  EXPECT_EQ(c.OutputValue, now);
  EXPECT_TRUE(c.Changes & chRecall);
}

TEST_F(RTControls, AutoNullWithTheClockStoppedRampsToTheData) {
  tAutomationSwitches o;
  o.AutoNullEnabled = true;
  o.AutoNullTime = 40;  // 10 slices
  ApplyAutomationOptions(o);
  tProbe c(&Lib);
  c.EndNullingMode = amPlay;
  // Nulling is accepted only from a recording mode, so record has to come first.
  SetMode(c, amRecord);
  c.Value = c.OutputValue = c.NextValue = 100;
  c.DBValue = c.NextDBValue = 90;
  // The helper checks that the control is still nulling, so the ramp must not have finished on
  // entry.
  SetMode(c, amNulling);
  tAutoNullRec* r = c.AutoNullRec;
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->CrossFading);
  EXPECT_EQ(r->Steps[0].Level, 100);
  EXPECT_EQ(r->Steps[r->nSteps].Level, 90);
  int total = 0;
  for (int i = 0; i <= r->nSteps; ++i) total += r->Steps[i].Count;
  EXPECT_EQ(total, 10);
  // No running clock is hooked in, so the tick count drives the steps. Reaching the data at 90
  // both ends nulling and removes the ramp.
  for (int t = 1000; t <= 1100 && c.AutoMode == amNulling; ++t) {
    TickCount.store(uint32_t(t));
    ServiceRTControls();
  }
  EXPECT_EQ(c.AutoMode, amPlay);
  EXPECT_EQ(c.AutoNullRec, nullptr);
}

TEST_F(RTControls, AutoNullFollowsTheRunningClockToTheRecordedValue) {
  tAutomationSwitches o;
  o.AutoNullEnabled = true;
  o.AutoNullTime = 80;
  ApplyAutomationOptions(o);
  int32_t now = 5000;
  ModelAutomationHooks.CurrentTime = [&now] { return now; };
  ModelAutomationHooks.Running = [] { return true; };
  // Asked for the data between now and the end of the ramp, 5000 + 80 = 5080. Its answer of 120
  // replaces the present data value of 90 as the target.
  ModelAutomationHooks.RecordedValue = [](tRTControl*, int32_t t1, int32_t t2, float& v) {
    EXPECT_EQ(t1, 5000);
    EXPECT_EQ(t2, 5080);
    v = 120;
    return true;
  };
  tProbe c(&Lib);
  SetMode(c, amRecord);
  c.Value = c.OutputValue = c.NextValue = 100;
  c.DBValue = c.NextDBValue = 90;
  c.EndNullingMode = amPlay;
  SetMode(c, amNulling);
  ASSERT_NE(c.AutoNullRec, nullptr);
  // Step times are on the hooked clock here, not on the tick count, which still stands at 1000.
  EXPECT_EQ(c.AutoNullRec->NextStepTime, 5000);
  EXPECT_EQ(c.AutoNullRec->Steps[c.AutoNullRec->nSteps].Level, 120);
  // Advances one slice of 4 at a time and stops at 5100 even if the ramp fails to finish at its
  // planned end.
  for (; now <= 5100 && c.AutoNullRec; now += 4) ServiceRTControls();
  EXPECT_EQ(c.AutoNullRec, nullptr);
  EXPECT_EQ(c.AutoMode, amPlay);
  // Every step was fed in order on the way.
  ASSERT_FALSE(c.Outputs.empty());
  EXPECT_EQ(c.Value, 120.0f);
}

TEST_F(RTControls, ControlWithoutResponseTableGetsNoRamp) {
  tControllerLibrary lib = MakeLib(0, 0, nullptr);
  tProbe c(&lib);
  // Ramp levels are positions in the response table, so without one there is nothing to step
  // through and no ramp is added.
  AutoNulls.Generate_CrossFade(&c, 0, 10, 40);
  AutoNulls.Generate_AutoNull(&c, 0, 40);
  EXPECT_EQ(AutoNulls.Count(), 0);
}

TEST_F(RTControls, DestroyedControlLeavesNoneEntries) {
  // Allocated on the heap so that it can be destroyed while its entries are still queued.
  auto* c = new tProbe(&Lib);
  tProbe keep(&Lib);
  c->SurfaceInput(0, 1);
  c->Changes = 0;
  c->SurfaceInput(0, 2);
  c->Changes = 0;
  c->SurfaceInput(0, 3);
  keep.SurfaceInput(0, 4);
  c->SetFlashing(true);
  ASSERT_EQ(FlashControlsList().size(), 1u);
  ASSERT_EQ(InputQueue().Count(), 4);
  delete c;
  // The destructor blanks its entries in place, which keeps the queue's order and count.
  // Processing then skips three blanks and still reaches the entry of the other control.
  EXPECT_EQ(InputQueue().Count(), 4);  // three none entries stay in place
  EXPECT_TRUE(FlashControlsList().empty());
  ProcessQueuedInputs();
  EXPECT_EQ(keep.Outputs.size(), 1u);
  EXPECT_EQ(InputQueue().Count(), 0);
}

class tDrawn : public tTallyObject {
public:
  // Called by a control being destroyed on the objects in its tally list, so none keeps a pointer
  // to freed memory. The list holds plain pointers, so a listed object must outlive its entry.
  void ClearTag() override { Tag = nullptr; }
  void* Tag = nullptr;
};

TEST_F(RTControls, TalliesAndDestroyClearingTheDrawnTags) {
  tDrawn a, b;
  auto* c = new tRTControl(&Lib);
  a.Tag = b.Tag = c;
  c->Tallys.AddHardware(2, 50, 7);
  c->Tallys.AddObject(&a);
  c->Tallys.AddObject(&b);
  c->Tallys.AddObject(&a);
  EXPECT_EQ(c->Tallys.Count(), 4);
  // From hardware, a, b, a this leaves hardware, b, a. The second entry for a survives, so its tag
  // is still cleared on destruction.
  c->Tallys.RemoveObject(&a);  // the first match only
  EXPECT_EQ(c->Tallys.Count(), 3);
  EXPECT_EQ(c->Tallys[1].Object, &b);
  EXPECT_EQ(c->Tallys[2].Object, &a);
  // The last number differs from the stored 7, and a partial match must remove nothing.
  c->Tallys.RemoveHardware(2, 50, 8);
  EXPECT_EQ(c->Tallys.Count(), 3);
  EXPECT_TRUE(c->Tallys.HasHardwareType(50));
  delete c;
  EXPECT_EQ(a.Tag, nullptr);
  EXPECT_EQ(b.Tag, nullptr);
}

// A control that never had a tally holds no list at all: asking it must
// answer as an empty list, and an index past the end raises, also once the
// last entry has gone again.
TEST_F(RTControls, AnUntalliedControlAnswersAsAnEmptyList) {
  tRTControl c(&Lib);
  EXPECT_EQ(c.Tallys.Count(), 0);
  EXPECT_FALSE(c.Tallys.HasHardwareType(kTallyMotorFader));
  c.Tallys.RemoveObject(nullptr);
  c.Tallys.RemoveHardware(1, kTallyMotorFader, 1);
  EXPECT_THROW(c.Tallys[0], EListError);
  c.Tallys.AddHardware(1, kTallyMotorFader, 1);
  EXPECT_EQ(c.Tallys[0].Port, 1);
  EXPECT_THROW(c.Tallys[1], EListError);
  EXPECT_THROW(c.Tallys[-1], EListError);
  c.Tallys.RemoveHardware(1, kTallyMotorFader, 1);
  EXPECT_EQ(c.Tallys.Count(), 0);
  EXPECT_THROW(c.Tallys[0], EListError);
}

TEST_F(RTControls, ProcessedControlsGoToTheDisplayQueues) {
  tProbe fader(&Lib), knob(&Lib);
  fader.Tallys.AddHardware(1, kTallyMotorFader, 3);
  knob.Tallys.AddHardware(1, 53, 3);
  fader.SurfaceInput(0, 1);
  knob.SurfaceInput(0, 1);
  ProcessQueuedInputs();
  // Only the motor fader goes to the fader queue, but both controls go to the changed queue, hence
  // 1 and 2.
  EXPECT_EQ(FaderQueue().Count(), 1);
  EXPECT_EQ(ChangedQueue().Count(), 2);
  // With the first argument false the pending value stays at 1 and the change is marked local
  // only. With it true, as below, the pending value follows and the external bit is cleared.
  knob.SetOutputValue(false, true, 9);
  EXPECT_TRUE(knob.Changes & chLocalOnly);
  EXPECT_EQ(knob.NextValue, 1.0f);
  knob.Changes |= chExternal;
  knob.SetOutputValue(true, false, 8);
  EXPECT_EQ(knob.NextValue, 8.0f);
  EXPECT_FALSE(knob.Changes & chExternal);
}

TEST_F(RTControls, FullInputQueueAlertsOnceAndKeepsTheInput) {
  OpenMainWindow();
  std::vector<tRTControl*> filler;
  tControllerLibrary lib = MakeLib();
  tProbe dummy(&lib);
  // Fills the queue until it refuses, so the test does not depend on its capacity.
  while (InputQueue().Store(&dummy)) {
  }
  tProbe a(&lib), b(&lib);
  a.ID = tControlID(7, 12, 0, 3, 1);
  a.SurfaceInput(0, 11);
  a.Changes = chValue;
  a.SurfaceInput(0, 12);
  b.SurfaceInput(0, 13);
  // Control a was refused twice but is listed once, so the list holds a and b.
  EXPECT_EQ(PendingInputs().size(), 2u);
  // Code 129 is posted, not sent, so it arrives only once messages are pumped. It carries the ID
  // of a, the first control refused.
  sys::ProcessMessages();
  ASSERT_EQ(Overloads.size(), 1u);  // once per code until cleared
  EXPECT_EQ(Overloads[0].first, 129);
  EXPECT_EQ(uint32_t(Overloads[0].second), a.ID.ID32());
  ProcessQueuedInputs();
  EXPECT_TRUE(PendingInputs().empty());
  EXPECT_FALSE(a.InputPending);
  ASSERT_FALSE(a.Outputs.empty());
  // Queue and pending list hold only the control; the value stays in the control itself, so the
  // newer 12 wins over 11.
  EXPECT_EQ(a.Outputs.back(), 12.0f);  // the last value reaches the output
  ASSERT_FALSE(b.Outputs.empty());
  EXPECT_EQ(b.Outputs.back(), 13.0f);
}

TEST_F(RTControls, PendingControlThatIsDestroyedLeavesTheList) {
  tProbe dummy(&Lib);
  while (InputQueue().Store(&dummy)) {
  }
  auto* c = new tProbe(&Lib);
  c->SurfaceInput(0, 1);
  ASSERT_EQ(PendingInputs().size(), 1u);
  delete c;
  EXPECT_TRUE(PendingInputs().empty());
}

TEST_F(RTControls, FullAutomationQueueAlertsOnce) {
  OpenMainWindow();
  ModelAutomationHooks.WriteEnabled = [] { return true; };
  tProbe c(&Lib);
  c.ID = tControlID(1, 2, 3, 4, 5);
  // Zero bytes will do as filler, because this test never reads the entries back as records.
  unsigned char e[32] = {};
  while (AutomationRecordQueue().Store(e)) {
  }
  c.StoreDBOutput(0, rkValue, 1);
  c.StoreDBOutput(0, rkMode, 1);
  sys::ProcessMessages();
  ASSERT_EQ(Overloads.size(), 1u);
  EXPECT_EQ(Overloads[0].first, 131);
  EXPECT_EQ(uint32_t(Overloads[0].second), c.ID.ID32());
}

TEST_F(RTControls, FullFaderQueueSendsCode130AndDropsTheEntry) {
  OpenMainWindow();
  tProbe dummy(&Lib);
  while (FaderQueue().Store(&dummy)) {
  }
  tProbe c(&Lib);
  c.Tallys.AddHardware(0, kTallyMotorFader, 1);
  c.StoreTallyOutput(false);
  ASSERT_EQ(Overloads.size(), 1u);  // sent: handled at once on this thread
  EXPECT_EQ(Overloads[0].first, 130);
  // Losing the fader entry must not cost the control its place in the changed queue.
  EXPECT_EQ(ChangedQueue().Count(), 1);
  c.StoreTallyOutput(false);
  EXPECT_EQ(Overloads.size(), 2u);  // code 130 is not a once-only alert
}

TEST_F(RTControls, FullChangedQueueIsServicedUntilStored) {
  OpenMainWindow();
  ServiceOnOverflow = [] {
    void* p;
    for (int i = 0; i < 8; ++i) ChangedQueue().Retrieve(p);
  };
  tProbe dummy(&Lib);
  while (ChangedQueue().Store(&dummy)) {
  }
  const int full = ChangedQueue().Count();
  tProbe c(&Lib);
  c.StoreTallyOutput(false);
  EXPECT_EQ(Overloads.size(), 1u);
  // One message frees 8 places and the retried store takes one of them, hence full - 8 + 1.
  EXPECT_EQ(ChangedQueue().Count(), full - 8 + 1);
  // Without servicing the entry is dropped instead of hanging.
  ServiceOnOverflow = [] {};
  while (ChangedQueue().Store(&dummy)) {
  }
  c.StoreTallyOutput(false);
  // Still exactly the filler entries: the new one was given up, although the store had asked for
  // service.
  EXPECT_EQ(Drain(ChangedQueue()), full);
}

TEST_F(RTControls, FlashListHoldsEachControlOnce) {
  tRTControl c(&Lib);
  // Two levels in a row must leave a single list entry, or the control would be handled twice per
  // flash.
  c.SetFlashLevel(16);
  c.SetFlashLevel(8);
  EXPECT_EQ(FlashControlsList().size(), 1u);
  c.SetFlashing(false);
  EXPECT_EQ(c.FlashLevel, 0);
  EXPECT_EQ(FlashControlsList().size(), 1u);  // the repeat timer removes it
  RemoveFromFlashList(&c);
  EXPECT_TRUE(FlashControlsList().empty());
  c.SwitchAutoSafe(true);
  EXPECT_TRUE(c.AutoSafe());
  c.SwitchAutoSafe(false);
  EXPECT_FALSE(c.AutoSafe());
}

}  // namespace
