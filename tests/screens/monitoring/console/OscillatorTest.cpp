// The oscillator and the identification tones on a console started as the
// program starts, against the engine simulator: group 1550 through the
// registry (clamps, the 1000 Hz rule, the exclusive kinds), the four tone
// sequences stepped by the main form's repeat timer over whole cycles, read
// back as the leg switches and ident oscillator settings the engine got,
// the leg each surround leg lands on per buss width, and which busses take
// part while a stereo kind runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/engine/EngineIDs.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Group.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/InputModules.h"
#include "screens/monitoring/console/Oscillator.h"
#include "support/MasterFormWorld.h"
#include "support/SimulatedEngine.h"

// A named namespace: the test files of this program share unity units.
namespace osctest {

constexpr uint8_t kIdentParameter = 61;
constexpr int32_t kOscillatorRoute = 0x1B020000;

tChannel* OfType(uint8_t Type, int Mode, int Nth = 0) {
  tGroup* g = tConsole::FindGroup(Type);
  for (int32_t i = 0; g && i < g->Count(); ++i)
    if (g->Channel(i)->StereoMode() == Mode && Nth-- == 0) return g->Channel(i);
  return nullptr;
}

tChannel* ByID(uint16_t ID) { return TheConsole->FindChannelID(ID); }

// The channel a leg offset names on a buss: 0 the buss, n its leg channel
// BussID + n - 1, -1 none.
tChannel* LegOffset(tChannel* Buss, int n) {
  if (n < 0) return nullptr;
  return n == 0 ? Buss : ByID(uint16_t(Buss->DataRec.BussID + n - 1));
}

tGenericInputModule* InputOf(tChannel* c) {
  return dynamic_cast<tGenericInputModule*>(
      c->FindFirstModule(IsInputGroup(ChannelTypeOf(c->ID())) ? mtInput : mtBussTrim));
}

// The engine header of a leg's ident switch, as the model addresses it.
tEngineHeader IdentHeader(tChannel* c, int Signal) {
  tGenericInputModule* m = InputOf(c);
  tEngineHeader h;
  m->GetEngineHeader(tControlID(kIdentParameter, m->ID.Module, 0, m->ID.Channel, m->ID.ChannelType), Signal, h);
  return h;
}

bool Matches(const enginesim::SimMessage& m, const tEngineHeader& h) {
  return m.ID() == h.IDlo() && m.Band() == h.Band && m.Channel() == h.Channel;
}

void SetIdentSwitch(tChannel* Buss, float Value) {
  tController* c = Buss->FindFirstModule(mtBussTrim)->FindController(0, ci::input::SurroundIdent);
  ASSERT_NE(c, nullptr);
  c->SetOutputValue(true, true, Value);
}

class Oscillator : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    InstallOscillator();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 1;
    ConsoleRec.nInputs[1] = 2;
    ConsoleRec.nAuxes[1] = 1;
    ConsoleRec.nAuxes[5] = 1;
    ConsoleRec.nGroups[1] = 1;
    ConsoleRec.nGroups[2] = 1;
    ConsoleRec.nGroups[3] = 1;
    ConsoleRec.nGroups[5] = 1;
    ConsoleRec.nMatrixOutputs = 2;
    ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine));
    ConsoleRec.OscStereoID = 0;
    ConsoleRec.OscFrequency = 1000;
    ConsoleRec.OscSurroundIDLevel = -20;
    StereoIdentCount = SurroundIdentCount = 0;
    stereoIn = OfType(cgInputs1, smStereo);
    otherStereoIn = OfType(cgInputs1, smStereo, 1);
    wideGroup = OfType(cgGroupOutputs, sm51);
    wideAux = OfType(cgAuxOutputs, sm51);
    ASSERT_TRUE(stereoIn && otherStereoIn && wideGroup && wideAux);
    stereoIn->DataRec.InputRoute = kOscillatorRoute;
    // The ticks are the test's: the form's own timer, which beats while a
    // test waits for the engine, is kept from stepping the sequences.
    step = ScreenLayerHooks.ServiceIdentTones;
    ASSERT_TRUE(step) << "the repeat timer steps the sequences";
    ScreenLayerHooks.ServiceIdentTones = nullptr;
    ASSERT_TRUE(engine->Settle());
  }
  void TearDown() override {
    ConsoleRec.OscStereoID = 0;
    EndFormAndEngine(engine);
    EndWorld();
    ResetModelHooks();
  }
  void Reset() override {
    ResetRunState();
    NoEngine = true;
  }

  void Exec(uint16_t Sub, int32_t Index, int32_t Value) {
    CommandList->Execute(kOscillatorCommand, Sub, Index, Value, true);
  }
  std::vector<enginesim::SimMessage> Arrived() {
    EXPECT_TRUE(engine->Settle());
    return engine->arrived;
  }
  // One beat of the main form's 100 ms repeat timer, as it steps the
  // sequences.
  void Tick() { step(); }

  // The last value each watched leg's ident switch got in these messages
  // (0 tone on, 1 off); a leg not in them keeps its entry.
  using tLegs = std::map<std::string, tEngineHeader>;
  static void Follow(const std::vector<enginesim::SimMessage>& Messages, const tLegs& Legs,
                     std::map<std::string, uint32_t>& State) {
    for (const auto& m : Messages)
      for (const auto& [name, h] : Legs)
        if (Matches(m, h)) State[name] = m.Data(0);
  }
  // The ident oscillator's settings among the messages, in order: "f<Hz>"
  // and "g<gain bits>".
  static std::vector<std::string> IdentOscillator(const std::vector<enginesim::SimMessage>& Messages) {
    std::vector<std::string> out;
    for (const auto& m : Messages) {
      if (m.Channel() != 4 || (m.Band() & 0xFFF) != engineid::OscillatorBand) continue;
      if (m.ID() == engineid::OscillatorFrequency)
        out.push_back("f" + std::to_string(enginesim::BitsFloat(m.Data(0))));
      else if (m.ID() == engineid::OscillatorLevel)
        out.push_back("g" + std::to_string(m.Data(0)));
    }
    return out;
  }

  std::unique_ptr<enginetest::tSimulatedEngine> engine;
  std::function<void()> step;
  tChannel* stereoIn = nullptr;       // fed by the oscillator socket
  tChannel* otherStereoIn = nullptr;  // fed by anything else
  tChannel* wideGroup = nullptr;
  tChannel* wideAux = nullptr;
};

TEST_F(Oscillator, GroupIsRegisteredAsMacrosAndTheMenuExpectIt) {
  struct Case {
    uint16_t Sub;
    const char* Text;
    uint16_t MacroGroup;
    int32_t Min, Max;
  };
  const Case cases[] = {{0, "Oscillator panel", 1550, 0, 1},
                        {1, "Oscillator frequency", 1550, 10, 20000},
                        {2, "Oscillator level", 1550, -60, 0},
                        {3, "Oscillator Stereo Ident", 0, 0, 1}};
  for (const Case& c : cases) {
    const tCommandRec* r = CommandList->Find(1550, c.Sub);
    ASSERT_NE(r, nullptr) << c.Sub;
    EXPECT_EQ(r->Description, c.Text);
    EXPECT_EQ(r->MacroGroup, c.MacroGroup) << c.Sub;
    EXPECT_EQ(r->MinValue, c.Min) << c.Sub;
    EXPECT_EQ(r->MaxValue, c.Max) << c.Sub;
    EXPECT_TRUE(r->ValueNames.empty()) << c.Sub;
  }
}

TEST_F(Oscillator, ValuesAreHeldToTheirRangesAndReachTheEngineAsSingles) {
  struct Case {
    uint16_t Sub;
    int32_t Index, Value;
    float Stored;
    uint16_t ID;
    uint16_t Channel;
    float Sent;
  };
  const Case cases[] = {
      {1, 0, 25000, 20000, engineid::OscillatorFrequency, 2, 20000},
      {1, 0, 3, 10, engineid::OscillatorFrequency, 2, 10},
      {1, 0, 440, 440, engineid::OscillatorFrequency, 2, 440},
      {2, 0, -70, -60, engineid::OscillatorLevel, 2, DBToGain(-60)},
      {2, 0, 6, 0, engineid::OscillatorLevel, 2, 1},
      {2, 0, -18, -18, engineid::OscillatorLevel, 2, DBToGain(-18)},
      {2, 1, -70, -60, engineid::OscillatorLevel, 3, DBToGain(-60)},
      {2, 1, -12, -12, engineid::OscillatorLevel, 3, DBToGain(-12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Sub) + "/" + std::to_string(c.Index) + " " + std::to_string(c.Value));
    Exec(c.Sub, c.Index, c.Value);
    const float stored = c.Sub == 1 ? ConsoleRec.OscFrequency
                                    : c.Index == 0 ? ConsoleRec.OscLevel : ConsoleRec.OscSurroundIDLevel;
    EXPECT_EQ(stored, c.Stored);
    const auto m = Arrived();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].ID(), c.ID);
    EXPECT_EQ(m[0].Band(), engineid::OscillatorBand);
    EXPECT_EQ(m[0].Channel(), c.Channel);
    EXPECT_FLOAT_EQ(enginesim::BitsFloat(m[0].Data(0)), c.Sent);
  }
  Exec(2, 2, -10);
  EXPECT_TRUE(Arrived().empty()) << "level index 2 names nothing";
}

TEST_F(Oscillator, StereoIDAndEBURunOnlyAtExactly1000Hz) {
  struct Case {
    const char* What;
    uint8_t Before;
    std::vector<std::pair<uint16_t, std::pair<int32_t, int32_t>>> Steps;  // sub, (index, value)
    uint8_t After;
  };
  const Case cases[] = {
      {"Stereo ID at 999", 0, {{1, {0, 999}}, {3, {0, 1}}}, 0},
      {"EBU at 999", 0, {{1, {0, 999}}, {3, {3, 1}}}, 0},
      {"GLITS and BLITS at 999", 0, {{1, {0, 999}}, {3, {1, 1}}, {3, {2, 1}}}, 0x06},
      {"440 stops Stereo ID and EBU", 0x09, {{1, {0, 440}}}, 0},
      {"440 leaves GLITS and BLITS", 0x06, {{1, {0, 440}}}, 0x06},
      {"1000 keeps them", 0x09, {{1, {0, 1000}}}, 0x09},
      {"a toggle switches on", 0, {{3, {0, -1}}}, 0x01},
      {"a second toggle off", 0x01, {{3, {0, -1}}}, 0},
      {"a toggle at 999 stays off", 0, {{1, {0, 999}}, {3, {0, -1}}}, 0},
      {"Stereo ID then GLITS: only GLITS", 0, {{3, {0, 1}}, {3, {1, 1}}}, 0x02},
      {"GLITS then Stereo ID: only Stereo ID", 0, {{3, {1, 1}}, {3, {0, 1}}}, 0x01},
      {"BLITS then EBU: only EBU", 0, {{3, {2, 1}}, {3, {3, 1}}}, 0x08},
      {"GLITS and BLITS together", 0, {{3, {1, 1}}, {3, {2, 1}}}, 0x06},
      {"Stereo ID and EBU together", 0, {{3, {0, 1}}, {3, {3, 1}}}, 0x09},
      {"off leaves the other pair", 0x06, {{3, {1, 0}}}, 0x04},
      {"an unknown kind changes nothing", 0x02, {{3, {4, 1}}}, 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ConsoleRec.OscFrequency = 1000;
    ConsoleRec.OscStereoID = c.Before;
    for (const auto& [sub, iv] : c.Steps) Exec(sub, iv.first, iv.second);
    EXPECT_EQ(int(ConsoleRec.OscStereoID), int(c.After));
  }
}

// A kind switched on starts on the next tick: its counter is 0, so the
// first step is the reset.
TEST_F(Oscillator, AKindSwitchedOnResetsItsCounterAndPutsTheStereoLegsOnAtOnce) {
  const tLegs legs = {{"L", IdentHeader(stereoIn, 0)}, {"R", IdentHeader(stereoIn, 1)}};
  StereoIdentCount = 17;
  SurroundIdentCount = 40;
  Exec(3, 1, 1);
  EXPECT_EQ(StereoIdentCount, 0);
  EXPECT_EQ(SurroundIdentCount, 40);
  std::map<std::string, uint32_t> state;
  Follow(Arrived(), legs, state);
  EXPECT_EQ(state, (std::map<std::string, uint32_t>{{"L", 0}, {"R", 0}}));
  Exec(3, 2, 1);
  EXPECT_EQ(SurroundIdentCount, 0);
  Tick();
  EXPECT_EQ(StereoIdentCount, 41);
  EXPECT_EQ(SurroundIdentCount, 135);
}

// Left off for 3 ticks of every 31 on the oscillator-fed stereo input only;
// the right leg stays on.
TEST_F(Oscillator, StereoIDSilencesTheLeftLegFor3Of31Ticks) {
  const tLegs legs = {{"L", IdentHeader(stereoIn, 0)},
                      {"R", IdentHeader(stereoIn, 1)},
                      {"otherL", IdentHeader(otherStereoIn, 0)}};
  Exec(3, 0, 1);
  std::map<std::string, uint32_t> state;
  Follow(Arrived(), legs, state);
  std::vector<int> leftOff;
  for (int t = 1; t <= 62; ++t) {
    Tick();
    Follow(Arrived(), legs, state);
    if (state["L"] == 1) leftOff.push_back(t);
    EXPECT_EQ(state["R"], 0u) << t;
  }
  EXPECT_EQ(leftOff, (std::vector<int>{29, 30, 31, 60, 61, 62}));
  EXPECT_EQ(state.count("otherL"), 0u) << "an input fed from elsewhere is left alone";
  // Stopping it by a frequency away from 1000 Hz puts the left leg back.
  Tick();
  Follow(Arrived(), legs, state);
  for (int t = 0; t < 40 && state["L"] == 0; ++t) {
    Tick();
    Follow(Arrived(), legs, state);
  }
  ASSERT_EQ(state["L"], 1u) << "the left leg is off again";
  Exec(1, 0, 440);
  Follow(Arrived(), legs, state);
  EXPECT_EQ(state["L"], 0u) << "a stopped Stereo ID leaves no leg silent";
  EXPECT_EQ(ConsoleRec.OscStereoID, 0);
}

TEST_F(Oscillator, GLITSBreaksTheLeftOnceAndTheRightTwicePerCycle) {
  const tLegs legs = {{"L", IdentHeader(stereoIn, 0)}, {"R", IdentHeader(stereoIn, 1)}};
  Exec(3, 1, 1);
  std::map<std::string, uint32_t> state;
  Follow(Arrived(), legs, state);
  std::string pattern;  // per tick: "-" both on, "l" left off, "r" right off
  for (int t = 1; t <= 41; ++t) {
    Tick();
    Follow(Arrived(), legs, state);
    pattern += state["L"] ? (state["R"] ? "b" : "l") : (state["R"] ? "r" : "-");
  }
  // Counts 41 down to 1: left off at 13-11, right off at 8-6 and 3-1.
  EXPECT_EQ(pattern, std::string(28, '-') + "lll" + "--" + "rrr" + "--" + "rrr");
  Tick();
  Follow(Arrived(), legs, state);
  EXPECT_EQ(state["R"], 0u) << "the next cycle starts with both on";
}

// The surround sequences on a 5.1 group whose ident switch is on: the legs
// switched, in order, and the ident oscillator's frequencies and levels.
struct tLegEvent {
  int Leg;
  bool On;
  bool operator==(const tLegEvent&) const = default;
};

class SurroundIdents : public Oscillator {
protected:
  // Runs a whole cycle and gives, per tick in order, the leg switches of
  // the group (by leg channel) and the ident oscillator's settings.
  void RunCycle(int Kind, int Ticks, std::vector<std::pair<int, tLegEvent>>& Legs, std::vector<std::string>& Osc) {
    SetIdentSwitch(wideGroup, 1);
    std::vector<tEngineHeader> legHeaders;
    for (int leg = 0; leg < 6; ++leg) {
      tChannel* c = BussIdentLegChannel(*wideGroup, leg, Kind == kIdentBLITS);
      ASSERT_NE(c, nullptr) << leg;
      legHeaders.push_back(IdentHeader(c, 0));
    }
    Exec(3, Kind, 1);
    Arrived();
    for (int t = 1; t <= Ticks; ++t) {
      Tick();
      const auto m = Arrived();
      for (const auto& s : IdentOscillator(m)) Osc.push_back(std::to_string(t) + ":" + s);
      for (const auto& msg : m)
        for (int leg = 0; leg < 6; ++leg)
          if (Matches(msg, legHeaders[size_t(leg)])) Legs.push_back({t, {leg, msg.Data(0) == 0}});
    }
  }
  static std::string Gain(float dB) { return "g" + std::to_string(uint32_t(enginesim::FloatBits(DBToGain(dB)))); }
  static std::string Hz(float f) { return "f" + std::to_string(f); }
};

TEST_F(SurroundIdents, BLITSWalksTheLegsOnTheirTonesThenSoundsThemAllDown6dB) {
  std::vector<std::pair<int, tLegEvent>> legs;
  std::vector<std::string> osc;
  // Tick t holds count 136 - t; the cycle is 134 ticks (135 down to 2).
  ASSERT_NO_FATAL_FAILURE(RunCycle(kIdentBLITS, 135, legs, osc));
  auto at = [](int count) { return std::to_string(136 - count) + ":"; };
  EXPECT_EQ(osc, (std::vector<std::string>{at(134) + Gain(-20), at(134) + Hz(880), at(118) + Hz(1320),
                                           at(110) + Hz(82.5f), at(102) + Hz(660), at(86) + Hz(1000),
                                           at(32) + Gain(-26), at(32) + Hz(2000)}));
  std::vector<std::pair<int, tLegEvent>> want;
  auto add = [&](int count, std::vector<tLegEvent> e) {
    for (const auto& x : e) want.push_back({136 - count, x});
  };
  add(134, {{0, true}, {1, false}, {2, false}, {3, false}, {4, false}, {5, false}});
  add(128, {{0, false}});
  add(126, {{1, true}});
  add(120, {{1, false}});
  add(118, {{2, true}});
  add(112, {{2, false}});
  add(110, {{3, true}});
  add(104, {{3, false}});
  add(102, {{4, true}});
  add(96, {{4, false}});
  add(94, {{5, true}});
  add(88, {{5, false}});
  add(86, {{0, true}, {1, true}});
  for (int c : {76, 73, 70, 67, 64, 61, 58, 55}) add(c, {{0, c % 2 == 1}});
  add(35, {{0, false}, {1, false}});
  add(32, {{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}});
  add(2, {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, false}});
  // Tick 135 is count 135 again: nothing happens on it.
  EXPECT_EQ(legs, want);
}

TEST_F(SurroundIdents, EBUSoundsEveryLegThenTheFullRangeLegsOneByOne) {
  std::vector<std::pair<int, tLegEvent>> legs;
  std::vector<std::string> osc;
  // Tick t holds count 92 - t; the cycle is 90 ticks (91 down to 2).
  ASSERT_NO_FATAL_FAILURE(RunCycle(kIdentEBU, 92, legs, osc));
  EXPECT_EQ(osc, (std::vector<std::string>{"2:" + Gain(-20), "2:" + Hz(80), "92:" + Gain(-20), "92:" + Hz(80)}));
  std::vector<std::pair<int, tLegEvent>> want;
  auto add = [&](int tick, std::vector<tLegEvent> e) {
    for (const auto& x : e) want.push_back({tick, x});
  };
  for (int cycle = 0; cycle < 2; ++cycle) {
    const int base = cycle * 90;
    add(base + 92 - 90, {{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}});
    if (cycle == 1) break;
    add(92 - 60, {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}});
    for (int leg = 0; leg < 5; ++leg) {
      add(92 - (55 - 10 * leg), {{leg, true}});
      add(92 - (50 - 10 * leg), {{leg, false}});
    }
  }
  EXPECT_EQ(legs, want);
}

// Where each surround leg lands, per buss width: BLITS on the buss's multi
// member of that index, EBU on 0 the buss itself or n its leg channel
// BussID + n - 1; -1 none.
TEST_F(Oscillator, EachSurroundLegLandsOnTheBussLegOfItsWidth) {
  struct Case {
    int Mode;
    bool BLITS;
    std::array<int, 6> Legs;
  };
  const Case cases[] = {
      {smStereo, true, {0, 1, -1, -1, -1, -1}}, {smStereo, false, {0, -1, 1, -1, -1, -1}},
      {smLCR, true, {0, 2, 1, -1, -1, -1}},     {smLCR, false, {0, 1, 2, -1, -1, -1}},
      {smLCRS, true, {0, 1, 2, -1, 3, -1}},     {smLCRS, false, {0, 1, 2, -1, 3, -1}},
      {sm51, true, {0, 1, 2, 3, 4, 5}},         {sm51, false, {0, 1, 2, 4, 3, 5}},
  };
  for (const Case& c : cases) {
    tChannel* buss = OfType(cgGroupOutputs, c.Mode);
    ASSERT_NE(buss, nullptr) << c.Mode;
    for (int leg = 0; leg < 6; ++leg) {
      const int n = c.Legs[size_t(leg)];
      tChannel* want = c.BLITS ? (n < 0 ? nullptr : buss->GetMultiMember(n)) : LegOffset(buss, n);
      if (n >= 0) {
        ASSERT_NE(want, nullptr) << "mode " << c.Mode << " leg " << leg;
      }
      EXPECT_EQ(BussIdentLegChannel(*buss, leg, c.BLITS), want)
          << "mode " << c.Mode << (c.BLITS ? " BLITS" : " EBU") << " leg " << leg;
    }
  }
}

// While a stereo kind runs, the aux busses and stereo busses keep the
// stereo ident and the surround sequence leaves them out.
TEST_F(Oscillator, ASurroundLegSkipsAuxAndStereoBussesWhileAStereoKindRuns) {
  tChannel* stereoGroup = OfType(cgGroupOutputs, smStereo);
  tChannel* stereoAux = OfType(cgAuxOutputs, smStereo);
  ASSERT_TRUE(stereoGroup && stereoAux);
  for (tChannel* b : {wideGroup, wideAux, stereoGroup, stereoAux}) SetIdentSwitch(b, 1);
  const tLegs legs = {{"group", IdentHeader(wideGroup, 0)},
                      {"aux", IdentHeader(wideAux, 0)},
                      {"stereoGroup", IdentHeader(stereoGroup, 0)},
                      {"stereoAux", IdentHeader(stereoAux, 0)}};
  struct Case {
    uint8_t Bits;
    std::vector<std::string> Switched;
  };
  const Case cases[] = {
      {0x04, {"aux", "group", "stereoAux", "stereoGroup"}},
      {0x06, {"group"}},
      {0x05, {"group"}},
  };
  for (const Case& c : cases) {
    ConsoleRec.OscStereoID = c.Bits;
    Arrived();
    SetBussIdentLeg(0, true);
    std::map<std::string, uint32_t> state;
    Follow(Arrived(), legs, state);
    std::vector<std::string> switched;
    for (const auto& [name, v] : state) switched.push_back(name);
    EXPECT_EQ(switched, c.Switched) << int(c.Bits);
  }
  // A buss whose switch is on noise (2) is not an ident tone buss.
  ConsoleRec.OscStereoID = 0x04;
  SetIdentSwitch(wideGroup, 2);
  Arrived();
  SetBussIdentLeg(0, true);
  std::map<std::string, uint32_t> state;
  Follow(Arrived(), legs, state);
  EXPECT_EQ(state.count("group"), 0u);
}

TEST_F(Oscillator, TheSequenceStepReturnsAtOnceWithNoKindOn) {
  StereoIdentCount = 5;
  Arrived();
  for (int t = 0; t < 20; ++t) ServiceIdentTones();
  EXPECT_EQ(StereoIdentCount, 5) << "no kind on: the counters stand";
  EXPECT_TRUE(Arrived().empty());
}

}  // namespace osctest
