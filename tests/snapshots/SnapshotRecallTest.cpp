// The cue recall through the real console model: what goes out and in
// which order, the scopes and safes, crossfades and waits, relays, the
// MIDI control number, the timers and the undo.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PoolChecks.h"
#include "core/lib/Globals.h"
#include "core/lib/Utils.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "snapshots/SnapshotRecall.h"

namespace {

constexpr uint8_t kLevel = 33;

class CueRecall : public pooltest::CueListWorld {
protected:
  void SetUp() override {
    CueListWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 2;
    Build(rec);
    TheConsole->CreateModules();
    ModelSnapshotHooks.Recalling = [] { return RecallState().Recalling; };
    ModelExtControlHooks.SendMIDIMessage = [this](int32_t Port, const std::string& Bytes) {
      Log.push_back("midi " + std::to_string(Port) + " " + Hex(Bytes));
    };
    LiveRelays = 0;
    RecallState() = tRecallState();
    TheatreMode = false;
    TickCount = 1000;
    Input = nullptr;
    TheConsole->ForEachChannel([this](tChannel* c) {
      if (!Input && ChannelTypeOf(c->ID()) == cgInputs1) Input = c;
    });
    ASSERT_NE(Input, nullptr);
    Level = Input->FindController(tControlID(kLevel, mtFader, 0, uint8_t(Input->ID()), cgInputs1));
    ASSERT_NE(Level, nullptr);
    ASSERT_NE(Level->Lib->ResponseLUT, nullptr);
  }
  void TearDown() override {
    AutoNulls.Clear();
    SnapshotList().DiscardUndoSnapshot();
    SnapshotList().MIDIoutput = false;
    SnapshotList().RelayScope = 0;
    SnapshotList().MIDIsafe = SnapshotList().RelaySafe = false;
    RecallState() = tRecallState();
    WavesRecallSnapshot = nullptr;
    LiveRelays = 0;
    CueListWorld::TearDown();
  }

public:

  static std::string Hex(const std::string& Bytes) {
    std::string s;
    char b[4];
    for (unsigned char c : Bytes) {
      std::snprintf(b, sizeof b, "%02X", c);
      s += b;
    }
    return s;
  }
  float Lut(int i) const { return (*Level->Lib->ResponseLUT)[size_t(i)]; }
  void Set(tController* c, float v) {
    c->SetFromSnapshot(true, v);
    ProcessQueuedInputs();
  }
  // A new cue of the list from the console as it is now.
  tConsoleSnapshot& StoreCue(int32_t Number) {
    return SnapshotList().Add(tConsoleSnapshot::Create(nullptr, Number, false, true, false, false));
  }
  tModuleSnapshot& ModuleOf(tConsoleSnapshot& Cue, const tController* c) {
    tChannelSnapshot& ch = Cue.Channels[size_t(Cue.FindChannelIndex(c->ID.IDhi()))];
    return ch.ModuleSnapshots[size_t(ch.FindModuleIndex(c->ID.Module))];
  }
  tControllerSnapshot& RecordOf(tConsoleSnapshot& Cue, const tController* c) {
    tModuleSnapshot& m = ModuleOf(Cue, c);
    return m.Data[size_t(m.FindControllerIndex(c->ID.Band, c->ID.Module, c->ID.Parameter))];
  }
  tGroup* InputGroup() const { return tConsole::FindGroup(cgInputs1); }

  std::vector<std::string> Log;
  tChannel* Input = nullptr;
  tController* Level = nullptr;
};

TEST_F(CueRecall, ScopesAndSafesDecideWhetherTheFaderLevelIsRecalled) {
  struct tCase {
    const char* Name;
    std::function<void(CueRecall&, tConsoleSnapshot&)> Prepare;
    bool Recalled;
  };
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
         SnapshotList().SectionScope[1].ModuleRecallScope = ~(1u << mtFader);
         SnapshotList().SectionScope[1].ControllerRecallScope.set();
       },
       false},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SnapshotList().Clear();
    TheatreMode = false;
    Input->DataRec.SnapshotSafe = 0;
    Input->DataRec.Section = 0;
    InputGroup()->GlobalModuleRecallScope = GroupTypeModuleScope(cgInputs1);
    InputGroup()->GlobalControllerRecallScope.set();
    Set(Level, Lut(200));
    tConsoleSnapshot& cue = StoreCue(100);
    c.Prepare(*this, cue);
    Set(Level, Lut(100));
    SnapshotList().RecallSnapshot(0);
    ProcessQueuedInputs();
    EXPECT_EQ(Level->OutputValue, c.Recalled ? Lut(200) : Lut(100));
    EXPECT_FALSE(RecallState().Recalling);
    EXPECT_EQ(RecallState().Cue, nullptr);
    EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 0);
  }
}

TEST_F(CueRecall, ARecalledValueCarriesTheRecallMarkAndMarksItsModuleUnchanged) {
  Set(Level, Lut(200));
  StoreCue(100);
  Set(Level, Lut(100));
  Level->Parent->ChangedSinceSnapshot = true;
  SnapshotList().RecallSnapshot(0);
  EXPECT_TRUE(Level->Changes & chRecall);
  EXPECT_FALSE(Level->Parent->ChangedSinceSnapshot);
  ProcessQueuedInputs();
  EXPECT_EQ(Level->OutputValue, Lut(200));
}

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
    if (!c.Equal) Set(Level, Lut(100));
    // A ramp of the level left running from before.
    AutoNulls.Generate_CrossFade(Level, 0, Lut(150), 200);
    ASSERT_NE(Level->AutoNullRec, nullptr);
    if (c.Touch) Level->States |= stTouched;
    const float before = Level->NextValue;
    SnapshotList().RecallSnapshot(0);
    if (c.Ramp) {
      ASSERT_NE(Level->AutoNullRec, nullptr);
      starts.push_back(Level->AutoNullRec->NextStepTime);
      EXPECT_EQ(Level->NextValue, before) << "a ramp moves the level on the ticks";
    } else if (c.Touch) {
      EXPECT_EQ(Level->NextValue, Lut(100));
    } else if (c.Equal) {
      EXPECT_EQ(Level->AutoNullRec, nullptr);
      EXPECT_EQ(Level->NextValue, Lut(200));
    } else {
      EXPECT_EQ(Level->AutoNullRec, nullptr);
      EXPECT_EQ(Level->NextValue, Lut(200));
    }
    Level->States = 0;
  }
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1] - starts[0], QuarterFramesToTicks(50)) << "the fader waits for the cue's wait time";
}

TEST_F(CueRecall, AWaitDelaysTheFaderButNotAnotherControlOfTheSameCue) {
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
  tConsoleSnapshot& cue = StoreCue(100);
  ModuleOf(cue, Level).CrossfadeTime = 100;
  ModuleOf(cue, other).CrossfadeTime = 100;
  cue.CrossfadeWaitTime = 50;
  Set(Level, Lut(100));
  Set(other, lut[100]);
  SnapshotList().RecallSnapshot(0);
  ASSERT_NE(Level->AutoNullRec, nullptr);
  ASSERT_NE(other->AutoNullRec, nullptr);
  EXPECT_GT(Level->AutoNullRec->NextStepTime, other->AutoNullRec->NextStepTime);
}

TEST_F(CueRecall, RelaysFollowTheCueExceptThoseInTheListsRelayScope) {
  struct tCase {
    const char* Name;
    uint64_t Stored;
    uint32_t Scope;
    uint16_t Misc;
    bool Safe;
    std::vector<std::pair<int, int>> States;  // relay, state after the recall
  };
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
    SetRelay(LiveRelays, 1, 1);
    tConsoleSnapshot& cue = StoreCue(100);
    for (int i = 0; i < 8; ++i) cue.RelaySnapshot[size_t(i)] = uint8_t(c.Stored >> (8 * i));
    cue.MiscScope = c.Misc;
    SnapshotList().RelayScope = c.Scope;
    SnapshotList().RelaySafe = c.Safe;
    SnapshotList().RecallSnapshot(0);
    for (auto [relay, state] : c.States) EXPECT_EQ(RelayState(LiveRelays, relay), state) << "relay " << relay;
  }
}

TEST_F(CueRecall, TheMIDIMessagesThenTheChannelsThenTheLayoutThenTheControlNumber) {
  Set(Level, Lut(200));
  tConsoleSnapshot& cue = StoreCue(100);
  cue.MiscScope = 0x0001 | 0x0004;
  cue.MIDIlist = tMIDIlist();
  cue.MIDIlist->Insert(0, std::string("A\x90\x3C\x7F", 4));
  cue.MIDIlist->Insert(1, std::string("B\xC0\x05", 3));
  cue.MIDIcontrolNumber = uint16_t(17 | (42 << 8));
  SnapshotList().MIDIoutput = true;
  Set(Level, Lut(100));
  ModelSurfaceHooks.ClearActiveSpill = [this] { Log.push_back("spill ends"); };
  ModelSurfaceHooks.RecallLayout = [this](const tConsoleLayoutRec&) {
    Log.push_back(std::string("layout, level ") + (Level->NextValue == Lut(200) ? "recalled" : "not yet"));
  };
  SnapshotList().RecallSnapshot(0);
  const std::vector<std::string> expected = {"midi 1 903C7F", "midi 2 C005", "spill ends", "layout, level recalled",
                                             "midi 1 BF112A"};
  EXPECT_EQ(Log, expected);
}

TEST_F(CueRecall, OnlyControllers16To19WithValuesUpTo127SendTheControlNumber) {
  struct tCase {
    int Controller, Value;
    bool Output;
    const char* Sent;
  };
  const std::vector<tCase> cases = {{16, 0, true, "BF1000"}, {19, 127, true, "BF137F"}, {20, 1, true, nullptr},
                                    {15, 1, true, nullptr},  {16, 128, true, nullptr},  {17, 5, false, nullptr}};
  StoreCue(100);
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Controller) + "/" + std::to_string(c.Value));
    Log.clear();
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
  SnapshotList().SendMIDIcontrol(1);
  EXPECT_TRUE(Log.empty()) << "outside the list";
}

TEST_F(CueRecall, TheDurationTimerAndTheCrossfadeWindowCountTicksAtTheFrameRate) {
  struct tCase {
    int Rate;
    int32_t Duration, Wait, Fade;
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
    ModelAutomationHooks.FrameRate = [&c] { return c.Rate; };
    tConsoleSnapshot& cue = SnapshotList().Cue(0);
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
      EXPECT_EQ(list.SnapshotNextTime, -1);
    }
    EXPECT_EQ(RecallState().CrossfadeStart, c.Fade ? 1000 : 0);
    EXPECT_EQ(RecallState().CrossfadeEnd, c.Fade ? 1000 + c.WindowTicks : 0);
  }
  ModelAutomationHooks.FrameRate = [] { return 25; };
  EXPECT_EQ(QuarterFramesToTicks(0), 0);
  ModelAutomationHooks.FrameRate = [] { return 50; };  // not a rate: 25
  EXPECT_EQ(QuarterFramesToTicks(7), 7);
}

TEST_F(CueRecall, ACueSkippedByPreviousAndNextLeavesTheSurfaceCue) {
  StoreCue(100);
  StoreCue(200).SkipPrevNext = true;
  std::vector<int32_t> recovered;
  RecoveryCueIndex = [&recovered](int32_t i) { recovered.push_back(i); };
  SnapshotList().RecallSnapshot(0);
  SnapshotList().RecallSnapshot(1);
  EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 1);
  EXPECT_EQ(SnapshotList().SurfaceSnapshotIndex, 0);
  EXPECT_EQ(recovered, (std::vector<int32_t>{0, 1}));
  SnapshotList().RecallSnapshot(2);
  SnapshotList().RecallSnapshot(-1);
  EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 1) << "an index outside the list does nothing";
}

TEST_F(CueRecall, AConflictLeftFromAnEarlierRecallIsNotShownAgain) {
  StoreCue(100);
  std::vector<std::pair<std::string, int>> shown;
  ModelConsoleHooks.ShowWarning = [&shown](const std::string& t, int s, std::function<void()>) { shown.push_back({t, s}); };
  SnapshotList().RecallSnapshot(0);
  EXPECT_TRUE(shown.empty());
  // The route checks fill the text; a conflict left from an earlier
  // recall is cleared first.
  RecallState().RouteConflict = "old";
  SnapshotList().RecallSnapshot(0);
  EXPECT_TRUE(shown.empty());
}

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
  SnapshotList().RecallSnapshot(0);
  SnapshotList().ChangedSinceSnapshot = 5;
  Set(Level, Lut(100));
  Set(other, lut[100]);
  SnapshotList().StoreUndoSnapshot(1);
  ASSERT_NE(SnapshotList().UndoSnapshot, nullptr);
  EXPECT_EQ(SnapshotList().UndoSnapshot->MiscScope, 0x0004 | 0x1000);
  SnapshotList().RecallSnapshot(1);
  AutoNulls.Clear();
  Set(Level, Lut(200));
  Set(other, lut[50]);
  Log.clear();
  std::vector<int32_t> waves;
  WavesRecallSnapshot = [&waves](int32_t i) { waves.push_back(i); };
  SnapshotList().RecallUndoSnapshot();
  EXPECT_EQ(Level->AutoNullRec, nullptr) << "the undo sets at once";
  ProcessQueuedInputs();
  EXPECT_EQ(Level->OutputValue, Lut(100));
  EXPECT_EQ(other->OutputValue, lut[50]) << "out of the fired cue's scope";
  EXPECT_TRUE(Log.empty()) << "no MIDI again";
  EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 0);
  EXPECT_EQ(SnapshotList().SurfaceSnapshotIndex, 0);
  EXPECT_EQ(SnapshotList().ChangedSinceSnapshot, 5u);
  EXPECT_EQ(SnapshotList().UndoSnapshot, nullptr);
  EXPECT_EQ(RecallState().CrossfadeEnd, 0);
  EXPECT_TRUE(waves.empty()) << "cue 0 has no plug-in server snapshot";
  SnapshotList().RecallUndoSnapshot();  // none left: nothing
  EXPECT_EQ(SnapshotList().CurrentSnapshotIndex, 0);
}

TEST_F(CueRecall, GlobalScopeTestsTakeTheModuleAndParameterOfTheChannelsGroup) {
  EXPECT_FALSE(SnapshotList().InGlobalRecallScope(nullptr, mtFader, 0, nullptr));
  EXPECT_TRUE(SnapshotList().InGlobalRecallScope(Input, mtFader, kLevel, nullptr));
  EXPECT_FALSE(SnapshotList().InGlobalRecallScope(Input, 32, 0, nullptr));
  EXPECT_FALSE(SnapshotList().InGlobalRecallScope(Input, mtFader, 256, nullptr));
  InputGroup()->GlobalModuleUpdateScope &= ~(1u << mtFader);
  EXPECT_FALSE(SnapshotList().InGlobalUpdateScope(Input, mtFader, 0, nullptr));
  EXPECT_TRUE(SnapshotList().InGlobalRecallScope(Input, mtFader, 0, nullptr));
}

}  // namespace
