// The cue recall through the real console model: what goes out and in
// which order, the scopes and safes, crossfades and waits, relays, the
// MIDI control number, the timers and the undo.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PoolChecks.h"
#include "core/lib/Globals.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Group.h"
#include "automation/Transport.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/model/RackTable.h"
#include "core/modules/InputModules.h"
#include "snapshots/SnapshotGroups.h"
#include "snapshots/SnapshotHooks.h"
#include "snapshots/SnapshotRecall.h"
#include "SnapshotTestIDs.h"

// Named, not anonymous: the unity build puts this file beside others of the
// folder, whose own helpers must not meet these.
namespace cuerecalltest {


// Fixture that builds a small real console for each test: two inputs, two auxes, one control group
// and one multi group. Tests store cues from it, change controls and recall. Log collects what the
// MIDI and surface hooks report, so one vector shows the order across different outputs. Input is
// the first channel of type cgInputs1 and Level is its fader level; most cases are judged by where
// Level ends up.
class CueRecall : public pooltest::CueListWorld {
protected:
  void SetUp() override {
    CueListWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 2;
    rec.nControlGroups = 1;
    rec.nMultiGroups = 1;
    Build(rec);
    TheConsole->CreateModules();
    // The model asks this hook whether a recall is running, so it has to read the live recall
    // state each time, not a copy taken during set-up.
    ModelSnapshotHooks.Recalling = [] { return RecallState().Recalling; };
    // Logs the port and the bytes as hex, so that a message of bytes 90 3C 7F on port 1 becomes
    // "midi 1 903C7F".
    ModelExtControlHooks.SendMIDIMessage = [this](int32_t Port, const std::string& Bytes) {
      Log.push_back("midi " + std::to_string(Port) + " " + Hex(Bytes));
    };
    // Relays, recall state, theatre mode and tick count are globals that outlive a fixture, so
    // each test starts by putting them to known values.
    LiveRelays = 0;
    RecallState() = tRecallState();
    TheatreMode = false;
    // The timer test expects absolute times counted from this value, such as 1000 + 100.
    TickCount = 1000;
    Input = nullptr;
    // The null check keeps the first match; without it the last input visited would win. It relies
    // on Input being cleared on the line before.
    TheConsole->ForEachChannel([this](tChannel* c) {
      if (!Input && ChannelTypeOf(c->ID()) == cgInputs1) Input = c;
    });
    ASSERT_NE(Input, nullptr);
    Level = Input->FindController(tControlID(kLevel, mtFader, 0, uint8_t(Input->ID()), cgInputs1));
    ASSERT_NE(Level, nullptr);
    // Tests take their levels from this table through Lut(), which dereferences it unchecked, so a
    // missing table has to stop the test here.
    ASSERT_NE(Level->Lib->ResponseLUT, nullptr);
  }
  // Undoes what tests change in globals: ramps, undo cue, list switches, network hooks and relays.
  // The base TearDown comes last, so that ramps and the undo cue are dropped while the console
  // they were made from is still there.
  void TearDown() override {
    AutoNulls.Clear();
    SnapshotList().DiscardUndoSnapshot();
    SnapshotList().MIDIoutput = false;
    SnapshotList().RelayScope = 0;
    SnapshotList().MIDIsafe = SnapshotList().RelaySafe = false;
    RecallState() = tRecallState();
    ModelNetworkHooks.WavesRecallSnapshot = nullptr;
    ModelNetworkHooks.WavesSnapshotLink = nullptr;
    LiveRelays = 0;
    CueListWorld::TearDown();
  }

public:

  // Two upper case digits a byte. The loop variable is unsigned char on purpose: a signed 0x90
  // would widen to a negative int and print as FFFFFF90, cut short by the four-byte buffer.
  static std::string Hex(const std::string& Bytes) {
    std::string s;
    char b[4];
    for (unsigned char c : Bytes) {
      std::snprintf(b, sizeof b, "%02X", c);
      s += b;
    }
    return s;
  }
  // An entry of the level's response table. Using table entries for both setting and checking lets
  // the tests compare floats for exact equality. The index is not checked.
  float Lut(int i) const { return (*Level->Lib->ResponseLUT)[size_t(i)]; }
  // Puts a value in by the snapshot path and then runs the input queue. Both steps are needed:
  // NextValue changes with the call, while OutputValue follows only when the queue is processed.
  void Set(tController* c, float v) {
    c->SetFromSnapshot(true, v);
    ProcessQueuedInputs();
  }
  // A new cue of the list from the console as it is now.
  tConsoleSnapshot& StoreCue(int32_t Number) {
    return SnapshotList().Add(tConsoleSnapshot::Create(nullptr, Number, false, true, false, false));
  }
  // Finds the stored module of the control's channel. The result is a reference into the cue, so
  // changes made through it alter what the next recall sees. The indexes are not checked: the cue
  // must hold that channel and module.
  tModuleSnapshot& ModuleOf(tConsoleSnapshot& Cue, const tController* c) {
    tChannelSnapshot& ch = Cue.Channels[size_t(Cue.FindChannelIndex(c->ID.IDhi()))];
    return ch.ModuleSnapshots[size_t(ch.FindModuleIndex(c->ID.Module))];
  }
  // The same for a single stored controller, found by band, module and parameter within the module
  // that ModuleOf returns. The record must exist in the cue.
  tControllerSnapshot& RecordOf(tConsoleSnapshot& Cue, const tController* c) {
    tModuleSnapshot& m = ModuleOf(Cue, c);
    return m.Data[size_t(m.FindControllerIndex(c->ID.Band, c->ID.Module, c->ID.Parameter))];
  }
  tGroup* InputGroup() const { return tConsole::FindGroup(cgInputs1); }

  std::vector<std::string> Log;
  tChannel* Input = nullptr;
  tController* Level = nullptr;
};

// Each case stores the level at entry 200, moves it to entry 100 and recalls. Ending at 200 means
// the level was recalled, ending at 100 means some scope or safe held it back.
TEST_F(CueRecall, ScopesAndSafesDecideWhetherTheFaderLevelIsRecalled) {
  struct tCase {
    const char* Name;
    // Runs after the cue is stored and before the recall, so it can change either the stored cue
    // or the live console.
    std::function<void(CueRecall&, tConsoleSnapshot&)> Prepare;
    bool Recalled;
  };
  // A cue's controller scope is a bit array for each module, with the row at module number minus
  // one. Parameter p sits in byte p >> 3 at bit p & 7, so parameter 10 would be bit 2 of byte 1.
  // The global scopes use a module mask of 1u << module and a separate set of parameter bits.
  const std::vector<tCase> cases = {
      {"everything in scope", [](CueRecall&, tConsoleSnapshot&) {}, true},
      {"the cue's controller scope leaves it out",
       [](CueRecall&, tConsoleSnapshot& q) { q.ControllerScope[mtFader - 1][kLevel >> 3] &= uint8_t(~(1u << (kLevel & 7))); },
       false},
      {"the module snapshot is out of the recall scope",
       [](CueRecall& t, tConsoleSnapshot& q) { t.ModuleOf(q, t.Level).ScopeFlags |= kSnapOutOfRecallScope; }, false},
      {"the record is out of the recall scope",
       [](CueRecall& t, tConsoleSnapshot& q) { t.RecordOf(q, t.Level).Flags |= kSnapOutOfRecallScope; }, false},
      {"the global module scope leaves the fader out",
       [](CueRecall& t, tConsoleSnapshot&) { t.InputGroup()->GlobalModuleRecallScope &= ~(1u << mtFader); }, false},
      {"the global controller scope leaves the level out",
       [](CueRecall& t, tConsoleSnapshot&) { t.InputGroup()->GlobalControllerRecallScope.reset(kLevel); }, false},
      {"the channel is safe", [](CueRecall& t, tConsoleSnapshot&) { t.Input->DataRec.SnapshotSafe = 1; }, false},
      {"taken with system controllers the safe is ignored",
       [](CueRecall& t, tConsoleSnapshot& q) {
         // The channel is as safe as in the case before; only IgnoreScope on the module snapshot
         // differs, and that alone turns the result round.
         t.Input->DataRec.SnapshotSafe = 1;
         t.ModuleOf(q, t.Level).IgnoreScope = true;
       },
       true},
      {"theatre mode keeps the fader level to the theatre fader",
       [](CueRecall&, tConsoleSnapshot&) { TheatreMode = true; }, false},
      {"the section's scope leaves the fader out",
       [](CueRecall& t, tConsoleSnapshot&) {
         TheatreMode = true;
         t.Input->DataRec.Section = 2;
         // Sections count from 1 and the scope array from 0, so section 2 reads entry 1.
         SnapshotList().SectionScope[1].ModuleRecallScope = ~(1u << mtFader);
         // All parameters are let through, so within this section's scope only the module mask
         // excludes the fader.
         SnapshotList().SectionScope[1].ControllerRecallScope.set();
       },
       false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases change the list, the channel record and the group scopes in place, so all of them
    // are put back before each case; otherwise an exclusion would leak into the next one.
    SnapshotList().Clear();
    TheatreMode = false;
    Input->DataRec.SnapshotSafe = 0;
    Input->DataRec.Section = 0;
    InputGroup()->GlobalModuleRecallScope = GroupTypeModuleScope(cgInputs1);
    InputGroup()->GlobalControllerRecallScope.set();
    Set(Level, Lut(200));
    tConsoleSnapshot& cue = StoreCue(100);
    c.Prepare(*this, cue);
    // Moves the level away from the stored value, so that a recall that does nothing cannot pass
    // for one that worked.
    Set(Level, Lut(100));
    SnapshotList().RecallSnapshot(0);
    ProcessQueuedInputs();
    EXPECT_EQ(Level->OutputValue, c.Recalled ? Lut(200) : Lut(100));
    // The recall state is back at rest once the call returns, and the cue becomes the current one
    // even when its level was held back.
    EXPECT_FALSE(RecallState().Recalling);
    EXPECT_EQ(RecallState().Cue, nullptr);
    EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 0);
  }
}

TEST_F(CueRecall, ARecalledValueCarriesTheRecallMarkAndMarksItsModuleUnchanged) {
  Set(Level, Lut(200));
  StoreCue(100);
  Set(Level, Lut(100));
  // Set by hand so that the check below shows the recall clearing it.
  Level->Parent->ChangedSinceSnapshot = true;
  SnapshotList().RecallSnapshot(0);
  // Looked at before the queue runs: the mark belongs to the change the recall has just put in,
  // whose value reaches OutputValue only with ProcessQueuedInputs.
  EXPECT_TRUE(Level->Changes & chRecall);
  EXPECT_FALSE(Level->Parent->ChangedSinceSnapshot);
  ProcessQueuedInputs();
  EXPECT_EQ(Level->OutputValue, Lut(200));
}

// Every case begins with an old ramp running on the level, so each outcome also tells what the
// recall does with it: a new fade needs a ramp afterwards, while a direct or equal value must
// leave none.
TEST_F(CueRecall, CrossfadesStartAtOnceOrAfterTheWaitAndTouchedOrEqualControlsStay) {
  struct tCase {
    const char* Name;
    int32_t ModuleTime, Wait;
    bool Touch, Equal;
    bool Ramp;         // a ramp runs after the recall
  };
  const std::vector<tCase> cases = {
      {"direct", 0, 0, false, false, false},
      {"crossfaded at once", 100, 0, false, false, true},
      {"crossfaded after the wait", 100, 50, false, false, true},
      {"touched keeps its position", 100, 0, true, false, false},
      {"equal value sets nothing but ends the ramp", 100, 0, false, true, false},
  };
  // First step times of the two cases that ramp, in table order: index 0 without a wait, index 1
  // with a wait of 50 quarter frames.
  std::vector<int32_t> starts;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    AutoNulls.Clear();
    Level->States = 0;
    Set(Level, Lut(200));
    tConsoleSnapshot& cue = StoreCue(100);
    ModuleOf(cue, Level).CrossfadeTime = c.ModuleTime;
    cue.CrossfadeWaitTime = uint16_t(c.Wait);
    cue.CheckCrossfades();
    // In the equal case the level stays at entry 200, the very value the cue has stored.
    if (!c.Equal) Set(Level, Lut(100));
    // A ramp of the level left running from before.
    AutoNulls.Generate_CrossFade(Level, 0, Lut(150), 200);
    // Makes sure the old ramp really exists; without it, finding no ramp after the recall would
    // prove nothing.
    ASSERT_NE(Level->AutoNullRec, nullptr);
    if (c.Touch) Level->States |= stTouched;
    // A crossfade must not jump, so NextValue right after the recall has to be what it was before.
    const float before = Level->NextValue;
    SnapshotList().RecallSnapshot(0);
    if (c.Ramp) {
      ASSERT_NE(Level->AutoNullRec, nullptr);
      starts.push_back(Level->AutoNullRec->NextStepTime);
      EXPECT_EQ(Level->NextValue, before) << "a ramp moves the level on the ticks";
    } else if (c.Touch) {
      EXPECT_EQ(Level->NextValue, Lut(100));
    } else if (c.Equal) {
      // Nothing needs setting here, yet the old ramp was heading for entry 150 and would pull the
      // level off the cue's value if it were left running.
      EXPECT_EQ(Level->AutoNullRec, nullptr);
      EXPECT_EQ(Level->NextValue, Lut(200));
    } else {
      EXPECT_EQ(Level->AutoNullRec, nullptr);
      EXPECT_EQ(Level->NextValue, Lut(200));
    }
    // Takes the touch away again, so that it does not hold the control in the next case.
    Level->States = 0;
  }
  // TickCount does not move between the cases, so the difference of the two start times is the
  // wait alone.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1] - starts[0], QuarterFramesToTicks(50)) << "the fader waits for the cue's wait time";
}

TEST_F(CueRecall, AWaitDelaysTheFaderButNotAnotherControlOfTheSameCue) {
  tController* other = nullptr;
  // Takes the first continuous EQ control with a response table, to have a second control that can
  // crossfade but is not in the fader module.
  for (int32_t i = 0; i < Input->Count() && !other; ++i)
    if (tModule* m = Input->Module(i); m && m->ID.Module == mtEQ)
      for (int32_t k = 0; k < m->Count() && !other; ++k)
        if (tController* c = m->Controller(k); c->Lib && c->Lib->DataType == dtContinuous && c->Lib->ResponseLUT)
          other = c;
  ASSERT_NE(other, nullptr);
  const auto& lut = *other->Lib->ResponseLUT;
  Set(Level, Lut(200));
  Set(other, lut[200]);
  tConsoleSnapshot& cue = StoreCue(100);
  ModuleOf(cue, Level).CrossfadeTime = 100;
  ModuleOf(cue, other).CrossfadeTime = 100;
  // The wait is set on the cue as a whole and both modules have the same fade time, so a later
  // start of the level can only come from the fader being treated differently.
  cue.CrossfadeWaitTime = 50;
  Set(Level, Lut(100));
  Set(other, lut[100]);
  SnapshotList().RecallSnapshot(0);
  ASSERT_NE(Level->AutoNullRec, nullptr);
  ASSERT_NE(other->AutoNullRec, nullptr);
  EXPECT_GT(Level->AutoNullRec->NextStepTime, other->AutoNullRec->NextStepTime);
}

// Relay 1 is on before each recall. A case then shows whether the cue's stored relays replace the
// live ones, and whether relay 1, which most of these cues store as off, keeps its state.
TEST_F(CueRecall, RelaysFollowTheCueExceptThoseInTheListsRelayScope) {
  struct tCase {
    const char* Name;
    // The 64 stored bits hold two halves: bit n - 1 is "on" for relay n and bit n + 31 is its
    // momentary bit.
    uint64_t Stored;
    uint32_t Scope;
    uint16_t Misc;
    bool Safe;
    std::vector<std::pair<int, int>> States;  // relay, state after the recall
  };
  // For relay 2 the on bit is bit 1 and the momentary bit is bit 33. With both set the relay reads
  // back as state 2; with only the on bit it reads 1. Relay 32 uses bit 31, the last one of the
  // lower half.
  const uint64_t on1 = 1, on2 = 2, mom2 = uint64_t(1) << 33, on32 = uint64_t(1) << 31;
  const std::vector<tCase> cases = {
      {"on, momentary and off", on1 | on2 | mom2, 0, 2, false, {{1, 1}, {2, 2}, {3, 0}}},
      {"relay 32 on", on32, 0, 2, false, {{32, 1}, {1, 0}}},
      {"relay 1 in the relay scope keeps its state", on2, 1, 2, false, {{1, 1}, {2, 1}}},
      {"the cue does not recall relays", on2, 0, 0, false, {{1, 1}, {2, 0}}},
      {"the list's relay safe", on2, 0, 2, true, {{1, 1}, {2, 0}}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    LiveRelays = 0;
    // With relay 1 on, "left alone" and "recalled as off" give different results.
    SetRelay(LiveRelays, 1, 1);
    tConsoleSnapshot& cue = StoreCue(100);
    // Spreads the value over eight bytes, lowest first. Bit 33, for example, lands in byte 4 as
    // 0x02.
    for (int i = 0; i < 8; ++i) cue.RelaySnapshot[size_t(i)] = uint8_t(c.Stored >> (8 * i));
    cue.MiscScope = c.Misc;
    SnapshotList().RelayScope = c.Scope;
    SnapshotList().RelaySafe = c.Safe;
    SnapshotList().RecallSnapshot(0);
    for (auto [relay, state] : c.States) EXPECT_EQ(RelayState(LiveRelays, relay), state) << "relay " << relay;
  }
}

// All hooks write into the same Log, so comparing it with one expected list checks the contents
// and the order at once. The channels send nothing themselves; their place in the order is read
// from the level when the layout is recalled.
TEST_F(CueRecall, TheMIDIMessagesThenTheChannelsThenTheLayoutThenTheControlNumber) {
  Set(Level, Lut(200));
  tConsoleSnapshot& cue = StoreCue(100);
  cue.MiscScope = 0x0001 | 0x0004;
  cue.MIDIlist = tMIDIlist();
  // The first character of an entry is the port letter, not part of the message: "A" sends on port
  // 1 and "B" on port 2, and only the bytes after it go out.
  cue.MIDIlist->Insert(0, std::string("A\x90\x3C\x7F", 4));
  cue.MIDIlist->Insert(1, std::string("B\xC0\x05", 3));
  // Controller in the low byte, value in the high byte. 17 is 0x11 and 42 is 0x2A, so the message
  // is BF 11 2A, a control change on MIDI channel 16.
  cue.MIDIcontrolNumber = uint16_t(17 | (42 << 8));
  SnapshotList().MIDIoutput = true;
  Set(Level, Lut(100));
  ModelSurfaceHooks.ClearActiveSpill = [this] { Log.push_back("spill ends"); };
  // Looks at NextValue because the input queue has not run yet at this point and OutputValue would
  // still be the old level.
  ModelSurfaceHooks.RecallLayout = [this](const tConsoleLayoutRec&) {
    Log.push_back(std::string("layout, level ") + (Level->NextValue == Lut(200) ? "recalled" : "not yet"));
  };
  SnapshotList().RecallSnapshot(0);
  const std::vector<std::string> expected = {"midi 1 903C7F", "midi 2 C005", "spill ends", "layout, level recalled",
                                             "midi 1 BF112A"};
  EXPECT_EQ(Log, expected);
}

// Calls SendMIDIcontrol directly, without a recall, to try both ends of the accepted ranges and
// the first values outside them. A null Sent means that nothing may go out.
TEST_F(CueRecall, OnlyControllers16To19WithValuesUpTo127SendTheControlNumber) {
  struct tCase {
    int Controller, Value;
    // The list's MIDI output switch. With it off even a valid pair such as 17 and 5 stays silent.
    bool Output;
    const char* Sent;
  };
  const std::vector<tCase> cases = {{16, 0, true, "BF1000"}, {19, 127, true, "BF137F"}, {20, 1, true, nullptr},
                                    {15, 1, true, nullptr},  {16, 128, true, nullptr},  {17, 5, false, nullptr}};
  StoreCue(100);
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Controller) + "/" + std::to_string(c.Value));
    Log.clear();
    // A value of 128 still fits the high byte, giving 0x8010 for controller 16, so it is the
    // sender that has to refuse it and not the packing.
    SnapshotList().Cue(0).MIDIcontrolNumber = uint16_t(c.Controller | (c.Value << 8));
    SnapshotList().MIDIoutput = c.Output;
    SnapshotList().SendMIDIcontrol(0);
    if (c.Sent)
      EXPECT_EQ(Log, std::vector<std::string>{std::string("midi 1 ") + c.Sent});
    else
      EXPECT_TRUE(Log.empty());
  }
  Log.clear();
  SnapshotList().MIDIoutput = true;
  // The list holds one cue, so index 1 is the first one past its end.
  SnapshotList().SendMIDIcontrol(1);
  EXPECT_TRUE(Log.empty()) << "outside the list";
}

// Times are stored in quarter frames and counted in ticks, as quarter frames * 25 / rate. At 25
// frames a second the two are equal.
TEST_F(CueRecall, TheDurationTimerAndTheCrossfadeWindowCountTicksAtTheFrameRate) {
  struct tCase {
    int Rate;
    int32_t Duration, Wait, Fade;
    // The window spans the wait and the fade together: at 30 fps, 6 + 6 quarter frames give 12 *
    // 25 / 30 = 10 ticks. The duration is counted on its own.
    int32_t DurationTicks, WindowTicks;
  };
  // 2 quarter frames at 24 fps are 2.083 ticks; 6 at 30 fps exactly 5;
  // 1 at 25 fps 1; and 0.5 ticks round to the even neighbour.
  const std::vector<tCase> cases = {
      {25, 100, 20, 80, 100, 100}, {24, 2, 0, 24, 2, 25}, {30, 6, 6, 6, 5, 10}, {30, 0, 0, 0, 0, 0},
  };
  StoreCue(100);
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Rate);
    // The hook refers to an entry of the local table, so it has to be replaced once the loop is
    // done.
    ModelAutomationHooks.FrameRate = [&c] { return c.Rate; };
    tConsoleSnapshot& cue = SnapshotList().Cue(0);
    // The duration counts only with this bit set. The zero case clears the bit as well and must
    // also wipe the timer left by the case before it.
    cue.MiscScope = c.Duration ? 0x0008 : 0;
    cue.Duration = c.Duration;
    cue.CrossfadeWaitTime = uint16_t(c.Wait);
    cue.CrossFadeTime = uint16_t(c.Fade);
    SnapshotList().RecallSnapshot(0);
    tSnapshotList& list = SnapshotList();
    if (c.Duration) {
      EXPECT_EQ(list.CurrentDuration, c.DurationTicks);
      EXPECT_EQ(list.DurationSnapshotIndex, 0);
      EXPECT_EQ(list.SnapshotNextTime, 1000 + c.DurationTicks);
    } else {
      EXPECT_EQ(list.CurrentDuration, 0);
      // -1 stands for no timer pending; 0 would be a valid tick.
      EXPECT_EQ(list.SnapshotNextTime, -1);
    }
    // Without a fade both ends of the window are 0, not the current tick, which also clears the
    // window of the previous case.
    EXPECT_EQ(RecallState().CrossfadeStart, c.Fade ? 1000 : 0);
    EXPECT_EQ(RecallState().CrossfadeEnd, c.Fade ? 1000 + c.WindowTicks : 0);
  }
  ModelAutomationHooks.FrameRate = [] { return 25; };
  EXPECT_EQ(QuarterFramesToTicks(0), 0);
  ModelAutomationHooks.FrameRate = [] { return 50; };  // not a rate: 25
  EXPECT_EQ(QuarterFramesToTicks(7), 7);
}

TEST_F(CueRecall, TheCuesTransportActionsLocateStopAndPressTheTransportKeys) {
  // Read from the table: 0x0010 locates to PlayFrom and plays, 0x0020 plays and stops at PlayTo,
  // 0x0040 locates to LocateTo, 0x0800 only plays and 0x0400 only stops. Together with 0x0020 the
  // 0x0040 locate is put off: the slot stays untouched and 200 becomes the place to go after the
  // automatic stop.
  struct tCase {
    uint16_t Misc;
    int32_t Located;        // the locate-to slot after the recall, -1 untouched
    int32_t AutoStop;       // AutomaticStopTime
    int32_t AutoStopLocate; // AutoStopLocateTime
    bool Play, Stop;        // keys pressed
  };
  // Play from 300, play to 1000, locate to 200.
  const std::vector<tCase> cases = {
      {0x0000, -1, -1, -1, false, false},  {0x0010, 300, -1, -1, true, false},
      {0x0020, -1, 1000, -1, true, false}, {0x0060, -1, 1000, 200, true, false},
      {0x0040, 200, -1, -1, false, false}, {0x0800, -1, -1, -1, true, false},
      {0x0400, -1, -1, -1, false, true},   {0x0030, 300, 1000, -1, true, false},
  };
  InstallTransport();
  CreateTransport();
  ASSERT_NE(TransportModule, nullptr);
  InternalTimecode = true;
  tTransportModule& t = *TransportModule;
  StoreCue(100);
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Misc);
    // -1 marks a time as not set, so a value found after the recall must come from this case's
    // cue.
    t.Slot(tkLocateToTime) = -1;
    t.AutomaticStopTime = t.PendingAutoStopTime = t.AutoStopLocateTime = -1;
    // Keys unlit: a lit key takes no press of the state it shows.
    t.PlayControl->SetOutputValue(true, true, kKeyOff);
    t.StopControl->SetOutputValue(true, true, kKeyOff);
    tConsoleSnapshot& cue = SnapshotList().Cue(0);
    // The three times below are the same in every case; only these bits decide which of them are
    // used.
    cue.MiscScope = c.Misc;
    cue.PlayFrom = 300;
    cue.PlayTo = 1000;
    cue.LocateTo = 200;
    SnapshotList().RecallSnapshot(0);
    EXPECT_EQ(t.Slot(tkLocateToTime), c.Located);
    EXPECT_EQ(t.AutomaticStopTime, c.AutoStop);
    EXPECT_EQ(t.AutoStopLocateTime, c.AutoStopLocate);
    // A pressed key takes the surface's value and waits in the input
    // queue; the next case starts without it.
    EXPECT_EQ(t.PlayControl->NextValue == 1.0f, c.Play);
    EXPECT_EQ(t.StopControl->NextValue == 1.0f, c.Stop);
    ClearRTControlQueues();
  }
  // The transport and the timecode switch are globals created for this test alone, so they are
  // taken down here and not in the fixture.
  delete TransportModule;
  InternalTimecode = false;
}

// Two positions are kept: the current cue follows every recall, while the surface cue stays on the
// last one that previous and next may reach. Recalling cue 1, which is skipped, moves the first to
// 1 and leaves the second at 0.
TEST_F(CueRecall, ACueSkippedByPreviousAndNextLeavesTheSurfaceCue) {
  StoreCue(100);
  StoreCue(200).SkipPrevNext = true;
  std::vector<int32_t> recovered;
  // Records the index reported for recovery, which has to follow the skipped cue too.
  RecoveryCueIndex = [&recovered](int32_t i) { recovered.push_back(i); };
  SnapshotList().RecallSnapshot(0);
  SnapshotList().RecallSnapshot(1);
  EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 1);
  EXPECT_EQ(SnapshotList().SurfaceSnapshotIndex, 0);
  EXPECT_EQ(recovered, (std::vector<int32_t>{0, 1}));
  // Tries the first index past the end and the one before the start; neither may move the current
  // cue.
  SnapshotList().RecallSnapshot(2);
  SnapshotList().RecallSnapshot(-1);
  EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 1) << "an index outside the list does nothing";
}

TEST_F(CueRecall, AConflictLeftFromAnEarlierRecallIsNotShownAgain) {
  StoreCue(100);
  std::vector<std::pair<std::string, int>> shown;
  ModelConsoleHooks.ShowWarning = [&shown](const std::string& t, int s, std::function<void()>) { shown.push_back({t, s}); };
  // A plain recall first, to show that this cue raises no warning of its own.
  SnapshotList().RecallSnapshot(0);
  EXPECT_TRUE(shown.empty());
  // The route checks fill the text; a conflict left from an earlier
  // recall is cleared first.
  RecallState().RouteConflict = "old";
  SnapshotList().RecallSnapshot(0);
  EXPECT_TRUE(shown.empty());
}

// The undo cue takes the console's values before a cue is fired, but only within that cue's scope.
// The level is covered and must return; the EQ control is not covered and must stay where the
// operator put it later.
TEST_F(CueRecall, TheUndoPutsBackWhatTheFiredCueCoveredAtOnceAndThePreviousCue) {
  tController* other = nullptr;
  for (int32_t i = 0; i < Input->Count() && !other; ++i)
    if (tModule* m = Input->Module(i); m && m->ID.Module == mtEQ)
      for (int32_t k = 0; k < m->Count() && !other; ++k)
        if (tController* c = m->Controller(k); c->Lib && c->Lib->DataType == dtContinuous && c->Lib->ResponseLUT)
          other = c;
  ASSERT_NE(other, nullptr);
  const auto& lut = *other->Lib->ResponseLUT;
  Set(Level, Lut(200));
  Set(other, lut[200]);
  StoreCue(100);
  tConsoleSnapshot& fired = StoreCue(200);
  // The fired cue recalls the level only, crossfaded, with MIDI.
  fired.ControllerScope[mtEQ - 1].fill(0);
  ModuleOf(fired, Level).CrossfadeTime = 100;
  fired.CrossFadeTime = 100;
  fired.MiscScope = 0x0001 | 0x0004 | 0x1000;
  fired.MIDIlist = tMIDIlist();
  fired.MIDIlist->Insert(0, std::string("A\x90\x3C\x7F", 4));
  // Makes cue 0 the current and surface cue, the position the undo has to go back to.
  SnapshotList().RecallSnapshot(0);
  // An arbitrary mark, different from what a recall would be expected to leave, so that its return
  // shows it was saved with the undo.
  SnapshotList().ChangedSinceSnapshot = 5;
  Set(Level, Lut(100));
  Set(other, lut[100]);
  // Must come before the recall of cue 1: afterwards the values to be saved would already be on
  // their way out.
  SnapshotList().StoreUndoSnapshot(1);
  ASSERT_NE(SnapshotList().UndoSnapshot, nullptr);
  // The fired cue's bits without 0x0001, so the undo does not send the MIDI list a second time.
  EXPECT_EQ(SnapshotList().UndoSnapshot->MiscScope, 0x0004 | 0x1000);
  SnapshotList().RecallSnapshot(1);
  // Stands in for the finished crossfade: the ramp is dropped and the level put at its target. The
  // EQ control moves to a third value, so a wrong recall to entry 100 or 200 would show.
  AutoNulls.Clear();
  Set(Level, Lut(200));
  Set(other, lut[50]);
  Log.clear();
  std::vector<int32_t> waves;
  // Reports the link as fully up, so that an empty list of recalls at the end cannot be put down
  // to a missing connection.
  ModelNetworkHooks.WavesSnapshotLink = [] { return uint8_t(wslConfigured | wslConnected | wslRunning); };
  ModelNetworkHooks.WavesRecallSnapshot = [&waves](int32_t i) { waves.push_back(i); };
  SnapshotList().RecallUndoSnapshot();
  EXPECT_EQ(Level->AutoNullRec, nullptr) << "the undo sets at once";
  ProcessQueuedInputs();
  EXPECT_EQ(Level->OutputValue, Lut(100));
  EXPECT_EQ(other->OutputValue, lut[50]) << "out of the fired cue's scope";
  EXPECT_TRUE(Log.empty()) << "no MIDI again";
  EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 0);
  EXPECT_EQ(SnapshotList().SurfaceSnapshotIndex, 0);
  EXPECT_EQ(SnapshotList().ChangedSinceSnapshot, 5u);
  // The undo is used up by one recall, so the second call below finds nothing and changes nothing.
  EXPECT_EQ(SnapshotList().UndoSnapshot, nullptr);
  EXPECT_EQ(RecallState().CrossfadeEnd, 0);
  EXPECT_TRUE(waves.empty()) << "cue 0 has no plug-in server snapshot";
  SnapshotList().RecallUndoSnapshot();  // none left: nothing
  EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 0);
}

// Arguments that fit no channel, module or parameter must give false and not reach the scope data:
// no channel, module 32, for which a mask built as 1u << module has no bit, and parameter 256.
TEST_F(CueRecall, GlobalScopeTestsTakeTheModuleAndParameterOfTheChannelsGroup) {
  EXPECT_FALSE(SnapshotList().InGlobalRecallScope(nullptr, mtFader, 0, nullptr));
  EXPECT_TRUE(SnapshotList().InGlobalRecallScope(Input, mtFader, kLevel, nullptr));
  EXPECT_FALSE(SnapshotList().InGlobalRecallScope(Input, 32, 0, nullptr));
  EXPECT_FALSE(SnapshotList().InGlobalRecallScope(Input, mtFader, 256, nullptr));
  // Update and recall have separate masks: taking the fader out of the one leaves the other as it
  // was.
  InputGroup()->GlobalModuleUpdateScope &= ~(1u << mtFader);
  EXPECT_FALSE(SnapshotList().InGlobalUpdateScope(Input, mtFader, 0, nullptr));
  EXPECT_TRUE(SnapshotList().InGlobalRecallScope(Input, mtFader, 0, nullptr));
}

// ---------------------------------------------------------------------------
// Gain tracking: the input's trim makes up what its socket's analogue gain
// will not be recalled to.

class GainTracking : public CueRecall {
protected:
  // Finds the controls on both sides of the tracking: the input's two trims and two routes, and
  // the analogue gain of the two sockets they will be routed to. The base set-up has to run first,
  // as it builds the console and finds Input.
  void SetUp() override {
    CueRecall::SetUp();
    In = dynamic_cast<tInputModule*>(Input->FindFirstModule(mtInput));
    ASSERT_NE(In, nullptr);
    ASSERT_TRUE(In->GainTrackControl && In->TrimControl && In->AltTrimControl && In->SourceRouteControl &&
                In->AltSourceRouteControl);
    for (uint16_t id : {kMain, kAlt}) {
      tChannel* socket = TheConsole->FindChannelID(id);
      ASSERT_NE(socket, nullptr) << id;
      tModule* m = socket->FindFirstModule(mtInputSocket);
      ASSERT_NE(m, nullptr);
      (id == kMain ? MainGain : AltGain) = m->FindController(0, ci::input::AnalogGain);
    }
    ASSERT_TRUE(MainGain && AltGain);
    ConsoleRec.MiscOptions = 0;  // no trim correction on a gain step
  }
  void TearDown() override {
    SnapshotList().AutoUpdateOptions = 0;
    CueRecall::TearDown();
  }

public:
  // A route is kept in a float controller as raw bits, with the socket's channel ID in the upper
  // half: 0x1D00 becomes the bit pattern 0x1D000000. A numeric conversion would give different
  // bits, hence bit_cast.
  static float Route(uint16_t Socket) { return std::bit_cast<float>(int32_t(uint32_t(Socket) << 16)); }

  // The high byte is the socket group, the same 0x1D that the tests pass to FindGroup; the low
  // byte tells the two sockets apart.
  static constexpr uint16_t kMain = 0x1D00, kAlt = 0x1D01;  // sockets of rack 1
  tInputModule* In = nullptr;
  tController* MainGain = nullptr;
  tController* AltGain = nullptr;
};

// Every case stores gain 14 and trim 1, then moves the live gain to 10. If the socket returns to
// 14 the trim is simply recalled as 1. If the socket stays at 10 the trim has to carry the missing
// 4 dB: 1 + 14 - 10 = 5. Cases without tracking also give 1, since the stored trim then goes in
// unchanged.
TEST_F(GainTracking, TheTrimMakesUpTheSocketGainThatIsNotRecalled) {
  struct tCase {
    const char* Name;
    bool Alt;
    uint8_t Rack;  // connect state of rack 1
    std::function<void(GainTracking&, tConsoleSnapshot&)> Prepare;
    float Trim;  // after the recall
    bool SocketRecalled;
  };
  auto none = [](GainTracking&, tConsoleSnapshot&) {};
  const std::vector<tCase> cases = {
      {"main input, the socket gain recalled with the cue", false, RackConnect::FullControl, none, 1, true},
      {"alternative input, the socket gain recalled with the cue", true, RackConnect::FullControl, none, 1, true},
      {"main input, a receive-only rack keeps its gain", false, RackConnect::ReceiveOnly, none, 5, false},
      {"alternative input, a receive-only rack keeps its gain", true, RackConnect::ReceiveOnly, none, 5, false},
      {"the socket group's scope leaves the socket module out", false, RackConnect::FullControl,
       [](GainTracking&, tConsoleSnapshot&) { tConsole::FindGroup(0x1D)->GlobalModuleRecallScope &= ~(1u << mtInputSocket); },
       5, false},
      {"the socket group's scope leaves the gain out", true, RackConnect::FullControl,
       [](GainTracking&, tConsoleSnapshot&) { tConsole::FindGroup(0x1D)->GlobalControllerRecallScope.reset(134); }, 5,
       false},
      {"the socket's module snapshot is out of the recall scope", false, RackConnect::FullControl,
       [](GainTracking& t, tConsoleSnapshot& q) { t.ModuleOf(q, t.MainGain).ScopeFlags |= kSnapOutOfRecallScope; }, 5,
       false},
      {"the socket's gain record is out of the recall scope", false, RackConnect::FullControl,
       [](GainTracking& t, tConsoleSnapshot& q) { t.RecordOf(q, t.MainGain).Flags |= kSnapOutOfRecallScope; }, 5,
       false},
      {"no socket gain in the cue", false, RackConnect::ReceiveOnly,
       [](GainTracking&, tConsoleSnapshot& q) { q.Channels.erase(q.Channels.begin() + q.FindChannelIndex(kMain)); },
       1, false},
      {"taken with system controllers on a rack under control", false, RackConnect::FullControl,
       [](GainTracking& t, tConsoleSnapshot& q) {
         t.ModuleOf(q, t.In->TrimControl).IgnoreScope = true;
         // Out of the group's scope, the socket would normally count as not recalled and give 5.
         // IgnoreScope on the input overrides that, so with the rack under control the trim stays
         // at the stored 1.
         tConsole::FindGroup(0x1D)->GlobalModuleRecallScope &= ~(1u << mtInputSocket);
       },
       1, false},
      {"taken with system controllers on a receive-only rack", false, RackConnect::ReceiveOnly,
       [](GainTracking& t, tConsoleSnapshot& q) { t.ModuleOf(q, t.In->TrimControl).IgnoreScope = true; }, 5, false},
      {"the input does not track its gain", false, RackConnect::ReceiveOnly,
       [](GainTracking& t, tConsoleSnapshot&) { t.Set(t.In->GainTrackControl, 0); }, 1, false},
      {"the list option is off", false, RackConnect::ReceiveOnly,
       [](GainTracking&, tConsoleSnapshot&) { SnapshotList().AutoUpdateOptions = 0; }, 1, false},
      // The stored route is out of scope: the route the input has now
      // names the socket, the alternative one.
      {"the stored route is out of the recall scope", false, RackConnect::ReceiveOnly,
       [](GainTracking& t, tConsoleSnapshot& q) {
         // Only the route record is taken out, not the module, so the trim itself is still
         // recalled.
         tModuleSnapshot& m = t.ModuleOf(q, t.In->TrimControl);
         m.Data[size_t(m.FindControllerIndex(0, mtInput, 0))].Flags |= kSnapOutOfRecallScope;
         // The live route now names the other socket, stored at 20 and standing at 10, so the trim
         // becomes 1 + 20 - 10 = 11. Following the stored route would give 5.
         t.Set(t.In->SourceRouteControl, Route(kAlt));
       },
       1 + 20 - 10, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    // Socket groups recall nothing unless the operator says so.
    tConsole::FindGroup(0x1D)->GlobalModuleRecallScope = 1u << mtInputSocket;
    InputGroup()->GlobalModuleRecallScope = GroupTypeModuleScope(cgInputs1);
    for (uint8_t g : {uint8_t(0x1D), uint8_t(cgInputs1)}) tConsole::FindGroup(g)->GlobalControllerRecallScope.set();
    // The rack is under full control while the values are set up and stored; the state of the case
    // comes in just before the recall.
    RackTable[1].ConnectState = RackConnect::FullControl;
    // The list option that turns gain tracking on; one of the cases clears it again in Prepare.
    SnapshotList().AutoUpdateOptions = 0x04;
    Set(In->GainTrackControl, 1);
    Set(In->TrimControl, 0);
    Set(In->AltTrimControl, 0);
    Set(In->SourceRouteControl, Route(kMain));
    Set(In->AltSourceRouteControl, Route(kAlt));
    // Picks the trim and the socket that belong together for this case. The main route always
    // points at kMain and the alternative one at kAlt.
    tController* trim = c.Alt ? In->AltTrimControl : In->TrimControl;
    tController* socketGain = c.Alt ? AltGain : MainGain;
    tController* otherGain = c.Alt ? MainGain : AltGain;
    // Stored: socket gain 14 dB and trim 1 dB; the other socket 20 dB, so
    // that taking the wrong socket shows.
    Set(socketGain, 14);
    Set(otherGain, 20);
    Set(trim, 1);
    tConsoleSnapshot& cue = StoreCue(100);
    // Checks that the gain really reached the socket before it is relied on as the stored value.
    ASSERT_EQ(socketGain->OutputValue, 14);
    Set(socketGain, 10);
    Set(otherGain, 10);
    // A live trim of 3 matches none of the expected results, so a trim that was not touched at all
    // would fail.
    Set(trim, 3);
    c.Prepare(*this, cue);
    RackTable[1].ConnectState = c.Rack;
    SnapshotList().RecallSnapshot(0);
    ProcessQueuedInputs();
    EXPECT_EQ(trim->OutputValue, c.Trim);
    if (c.SocketRecalled) {
      EXPECT_EQ(socketGain->OutputValue, 14);
    }
  }
  // The rack table is global and the last case leaves the rack receive-only.
  RackTable[1].ConnectState = RackConnect::FullControl;
}

// ---------------------------------------------------------------------------
// The channel's name and preset

// Presets are only told apart by their identity here.
static tPreset* FakePreset(int i) {
  // Two neighbouring bytes give two distinct addresses that stay the same for the whole run. The
  // pointers may be compared but never dereferenced, as no tPreset lies behind them; the index
  // must be 0 or 1.
  static char presets[2];
  return reinterpret_cast<tPreset*>(&presets[i]);
}

// Each channel is stored as "Lead", renamed "Other" and recalled. The name goes by the scope of
// the label control, at parameter bit 255 in the global set. Control groups and multis also need
// bit 0x0100 in the cue's misc scope, which inputs do without.
TEST_F(CueRecall, TheNameFollowsTheLabelControlsScopeAndSafe) {
  auto first = [](uint8_t Type) {
    tChannel* found = nullptr;
    TheConsole->ForEachChannel([&](tChannel* c) {
      if (!found && ChannelTypeOf(c->ID()) == Type) found = c;
    });
    return found;
  };
  struct tCase {
    const char* Name;
    uint8_t Type;
    uint16_t Misc;
    std::function<void(tChannel&, tConsoleSnapshot&, CueRecall&)> Prepare;
    bool Renamed;
  };
  auto none = [](tChannel&, tConsoleSnapshot&, CueRecall&) {};
  // Gives the stored module that holds the label control. It starts from the control's own ID
  // because the label need not be in the same module for every channel type.
  auto label = [](tChannel& ch, tConsoleSnapshot& q) -> tModuleSnapshot& {
    tChannelSnapshot& s = q.Channels[size_t(q.FindChannelIndex(ch.ID()))];
    return s.ModuleSnapshots[size_t(s.FindModuleIndex(ch.LabelControl->ID.Module))];
  };
  const std::vector<tCase> cases = {
      {"an input in scope", cgInputs1, 0, none, true},
      {"the label module is out of the recall scope", cgInputs1, 0,
       [label](tChannel& ch, tConsoleSnapshot& q, CueRecall&) { label(ch, q).ScopeFlags |= kSnapOutOfRecallScope; }, false},
      {"the global scope leaves the name out", cgInputs1, 0,
       [](tChannel&, tConsoleSnapshot&, CueRecall& t) { t.InputGroup()->GlobalControllerRecallScope.reset(255); }, false},
      {"taken with system controllers the global scope does not count", cgInputs1, 0,
       [label](tChannel& ch, tConsoleSnapshot& q, CueRecall& t) {
         label(ch, q).IgnoreScope = true;
         t.InputGroup()->GlobalControllerRecallScope.reset(255);
       },
       true},
      {"a safe label keeps its name even taken with system controllers", cgInputs1, 0,
       [label](tChannel& ch, tConsoleSnapshot& q, CueRecall&) {
         label(ch, q).IgnoreScope = true;
         // Here the safe wins over IgnoreScope, unlike for the fader level, where IgnoreScope wins
         // over the safe.
         ch.DataRec.SnapshotSafe = 1;
       },
       false},
      {"a control group with the cue's members", cgControlGroups, 0x0100, none, true},
      {"a control group without them", cgControlGroups, 0, none, false},
      {"a multi with the cue's members", cgMultis, 0x0100, none, true},
      {"a multi without them", cgMultis, 0, none, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    InputGroup()->GlobalControllerRecallScope.set();
    tChannel* ch = first(c.Type);
    ASSERT_NE(ch, nullptr);
    ASSERT_NE(ch->LabelControl, nullptr);
    ch->DataRec.SnapshotSafe = 0;
    // The name has to go through the queue before the cue is stored, and again after the second
    // change, or the cue would not hold "Lead".
    ch->SetChannelName("Lead", false, false, false);
    ProcessQueuedInputs();
    tConsoleSnapshot& cue = StoreCue(100);
    cue.MiscScope = c.Misc;
    ch->SetChannelName("Other", false, false, false);
    ProcessQueuedInputs();
    c.Prepare(*ch, cue, *this);
    SnapshotList().RecallSnapshot(0);
    ProcessQueuedInputs();
    EXPECT_EQ(ch->Title(), c.Renamed ? "Lead" : "Other");
    // The next case may pick a channel of another type and would then reset that one, not this.
    ch->DataRec.SnapshotSafe = 0;
  }
}

// The cue's preset is put on the channel only if the whole channel could follow it. If a module is
// held back by the global scope, or the preset is no longer listed, the channel ends up with no
// preset.
TEST_F(CueRecall, ThePresetStaysOnlyWhenEveryModuleIsInTheGlobalScope) {
  struct tCase {
    const char* Name;
    std::function<void(CueRecall&, tConsoleSnapshot&)> Prepare;
    bool Kept;
  };
  const std::vector<tCase> cases = {
      {"every module in scope", [](CueRecall&, tConsoleSnapshot&) {}, true},
      {"the EQ out of the global scope",
       [](CueRecall& t, tConsoleSnapshot&) { t.InputGroup()->GlobalModuleRecallScope &= ~(1u << mtEQ); }, false},
      {"automation does not count",
       [](CueRecall& t, tConsoleSnapshot&) { t.InputGroup()->GlobalModuleRecallScope &= ~(1u << mtAutomation); }, true},
      // Only the global scopes decide: a module the cue leaves out still
      // counts as in scope.
      {"the cue leaves the EQ out",
       [](CueRecall& t, tConsoleSnapshot& q) {
         tChannelSnapshot& s = q.Channels[size_t(q.FindChannelIndex(t.Input->ID()))];
         s.ModuleSnapshots[size_t(s.FindModuleIndex(mtEQ))].ScopeFlags |= kSnapOutOfRecallScope;
       },
       true},
      {"the preset has gone from the list",
       [](CueRecall& t, tConsoleSnapshot& q) {
         // The hook below knows only preset 0, so this one is looked up as -1, as a deleted preset
         // would be.
         q.Channels[size_t(q.FindChannelIndex(t.Input->ID()))].ChannelPreset = FakePreset(1);
       },
       false},
  };
  ModelSnapshotHooks.PresetIndex = [](const tPreset* p) { return p == FakePreset(0) ? 0 : -1; };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    InputGroup()->GlobalModuleRecallScope = GroupTypeModuleScope(cgInputs1);
    tConsoleSnapshot& cue = StoreCue(100);
    cue.Channels[size_t(cue.FindChannelIndex(Input->ID()))].ChannelPreset = FakePreset(0);
    c.Prepare(*this, cue);
    // Starts from a third state: the expected results are preset 0 or null, so a recall that
    // leaves this pointer alone fails either way.
    Input->DataRec.Preset = FakePreset(1);
    SnapshotList().RecallSnapshot(0);
    EXPECT_EQ(Input->DataRec.Preset, c.Kept ? FakePreset(0) : nullptr);
  }
  ModelSnapshotHooks.PresetIndex = nullptr;
  // The pointer leads to no real preset, so it must not stay on the channel when the console is
  // taken down.
  Input->DataRec.Preset = nullptr;
}

// ---------------------------------------------------------------------------
// Outside a cue recall (channel presets): the values go in as the
// operator's, marked as a preset's.

TEST_F(CueRecall, AModuleRecalledOutsideACueGoesInAsSurfaceInput) {
  // Parameter 5 of the fader module holds the gangs.
  tController* gangs = Input->FindController(tControlID(5, mtFader, 0, uint8_t(Input->ID()), cgInputs1));
  ASSERT_NE(gangs, nullptr);
  struct tCase {
    const char* Name;
    uint8_t Mode;
    bool Touched;
    bool Taken;
  };
  // Automation mode and touch decide here as they would for a move on the surface: off and trim
  // take the value, play without touch record and a touched control refuse it.
  const std::vector<tCase> cases = {
      {"off", amOff, false, true},
      {"trim", amTrim, false, true},
      {"play without touch record keeps its value", amPlay, false, false},
      {"touched keeps its value", amOff, true, false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    Level->AutoMode = amOff;
    Level->States = 0;
    Set(Level, Lut(200));
    const float storedGangs = gangs->NextValue;
    tConsoleSnapshot& cue = StoreCue(100);
    tModuleSnapshot& fader = ModuleOf(cue, Level);
    // The stored gangs differ from the live ones, so setting them by mistake would be noticed even
    // though the level in the same module is taken.
    fader.Data[size_t(fader.FindControllerIndex(0, mtFader, 5))].Value = storedGangs + 1;
    Set(Level, Lut(100));
    Level->AutoMode = c.Mode;
    if (c.Touched) Level->States |= stTouched;
    // Cleared last, so that the flags found afterwards come from the module recall alone.
    Level->Changes = 0;
    ASSERT_FALSE(RecallState().Recalling);
    // Called on the module snapshot directly, with no cue recall around it, which is what the
    // assertion above makes sure of. The last argument is the caller's own change flag.
    fader.Recall(*Input, cue.ControllerScope, false, 0x0100);
    if (c.Taken) {
      // 0x0140 is the caller's 0x0100 together with 0x0040, the mark of a preset's change. The
      // recall mark must be missing, as this is not a cue.
      EXPECT_EQ(Level->Changes & 0x0140, 0x0140) << "a preset's change with the caller's flags";
      EXPECT_FALSE(Level->Changes & chRecall);
      EXPECT_EQ(Level->NextValue, Lut(200));
    } else {
      EXPECT_EQ(Level->Changes & 0x0140, 0);
      EXPECT_EQ(Level->NextValue, Lut(100));
    }
    EXPECT_EQ(gangs->NextValue, storedGangs) << "gangs are never set this way";
    EXPECT_EQ(Level->AutoNullRec, nullptr);
    ProcessQueuedInputs();
    EXPECT_EQ(Level->OutputValue, c.Taken ? Lut(200) : Lut(100));
    Level->AutoMode = amOff;
    Level->States = 0;
  }
}

// ---------------------------------------------------------------------------
// Relative changes in cue groups: a cue of another group starts from its
// stored values.

class GroupOffsets : public CueRecall {
protected:
  // Makes two cue groups and gives relative changes to the first one only. The snapshot hooks are
  // installed after the base set-up, and the list option is switched on last.
  void SetUp() override {
    CueRecall::SetUp();
    InstallSnapshotHooks();
    SnapshotGroups().Clear();
    SnapshotGroups().AddGroup("G1", 0);
    SnapshotGroups().AddGroup("G2", 0);
    SnapshotGroups().SetGroupRelativeChanges(1, 1, 0x00411000);  // the faders column
    SnapshotList().GroupOptions = 2;
    Input->DataRec.Section = 1;
  }
  void TearDown() override {
    SnapshotList().GroupOptions = 0;
    SnapshotGroups().Clear();
    // Puts all snapshot hooks back to empty, since InstallSnapshotHooks is called for this fixture
    // only.
    ModelSnapshotHooks = tModelSnapshotHooks();
    CueRecall::TearDown();
  }
};

// The three cues store the same level, entry 100, so the results differ by the offset alone: 2
// above the stored value within group 1, exactly the stored value on going to group 2.
TEST_F(GroupOffsets, ACueOfAnotherGroupDropsTheOffsetsFirstAndOneOfTheSameGroupKeepsThem) {
  // The rest means nothing unless the level keeps an offset for group 1, so this is checked first.
  ASSERT_TRUE(Level->MaintainsRelativeOffset(1));
  Set(Level, Lut(100));
  StoreCue(100).GroupNumber = 1;
  StoreCue(200).GroupNumber = 1;
  StoreCue(300).GroupNumber = 2;
  SnapshotList().RecallSnapshot(0);
  struct tCase {
    int32_t Target;
    bool Dropped;
  };
  // Another cue of the same group, then the current cue again, then a cue of the other group.
  for (const tCase& c : {tCase{1, false}, tCase{0, false}, tCase{2, true}}) {
    SCOPED_TRACE(c.Target);
    // The offset is stored directly, and the level then moved to entry 150, so the recall has to
    // set the level itself and cannot pass by leaving it alone.
    Level->StoreRelativeOffset(2.0f);
    Set(Level, Lut(150));
    SnapshotList().RecallSnapshot(c.Target);
    ProcessQueuedInputs();
    EXPECT_EQ(Level->OutputValue, c.Dropped ? Lut(100) : Lut(100) + 2.0f);
    EXPECT_EQ(Level->GetRelativeOffset(), c.Dropped ? 0.0f : 2.0f);
    // Returns to group 1, so that the next case starts from the group that keeps its offsets.
    SnapshotList().RecallSnapshot(0);
  }
}

}  // namespace cuerecalltest
