// Compressor and gate against the engine simulator: thresholds, ratios,
// attack and release with their limits, mode changes with the gate's
// timed resend, side-chain key routes, detector links, and the meters each
// mode asks for.
#include "ModuleEngineFixture.h"

using namespace moduletest;

namespace {

constexpr uint8_t kDyn = 3;
// The band field of a gate's messages, one past bands 0 to 2 of the compressor, with which the
// gate shares the engine module.
constexpr uint16_t kGate = 3;

class Dynamics : public ModuleEngine {
protected:
  // Each test starts from a freshly built console, so values set in one test cannot leak into the
  // next.
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
  }
  // A channel carries two mtDynamics modules, told apart by the last argument: 0 gives the
  // compressor, 1 the gate.
  tCompressorModule* Comp(tChannel* ch) { return ModuleOf<tCompressorModule>(ch, mtDynamics, 0); }
  tGateModule* Gate(tChannel* ch) { return ModuleOf<tGateModule>(ch, mtDynamics, 1); }
};

TEST_F(Dynamics, ThresholdAndMakeUpAreHeldAtTheirTopsAndSentAsGains) {
  tCompressorModule* c = Comp(Input(smMono));
  EXPECT_EQ(Change(c->ThresholdControl[0], 5), (std::vector<tMsg>{{kDyn, 14, 0, 0, W(DBToGain(0))}}));
  // The top applies to what the engine gets: 5 went out as the gain of 0 dB, while the control for
  // all thresholds shows the 5 that was set.
  EXPECT_EQ(c->AllThresholdsControl->OutputValue, 5);
  EXPECT_EQ(Change(c->GainMakeupControl[0], 45), (std::vector<tMsg>{{kDyn, 9, 0, 0, W(DBToGain(40))}}));
  EXPECT_EQ(Change(c->RatioControl[0], 4), (std::vector<tMsg>{{kDyn, 16, 0, 0, W(4.0f)}}));
  // Every leg of a 5.1 channel.
  const auto wide = Change(Comp(Input(sm51))->ThresholdControl[0], -10);
  // Stops the test before wide[i] could read past a shorter list. The 5.1 input's legs sit on
  // engine channels 4 to 9, hence 4 + i below.
  ASSERT_EQ(wide.size(), 6u);
  for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(wide[i], (tMsg{kDyn, 14, 0, uint16_t(4 + i), W(DBToGain(-10))}));
}

TEST_F(Dynamics, AutoGainRaisesTheMakeUpByWhatTheThresholdTakesAtTheRatio) {
  tCompressorModule* c = Comp(Input(smMono));
  Change(c->RatioControl[0], 2);
  Change(c->ThresholdControl[0], -20);
  // Switched on after the ratio and the threshold are set, so the way down to -20 adds nothing to
  // the make-up.
  Change(c->AutoGainControl[0], 1);
  const auto got = Change(c->ThresholdControl[0], -30);
  // The step from -20 to -30 is 10 dB; at ratio 2 half of it is lost, 10 * (1 - 1/2) = 5. Counting
  // the whole 30 dB would give 15.
  EXPECT_FLOAT_EQ(c->GainMakeupControl[0]->OutputValue, 5);
  EXPECT_EQ(got, (std::vector<tMsg>{{kDyn, 14, 0, 0, W(DBToGain(-30))}, {kDyn, 9, 0, 0, W(DBToGain(5))}}));
  // A recalled threshold leaves the make-up alone.
  Recall(c->ThresholdControl[0], -40);
  EXPECT_FLOAT_EQ(c->GainMakeupControl[0]->OutputValue, 5);
}

TEST_F(Dynamics, AttackAndReleaseKeepToTheModesRange) {
  tCompressorModule* c = Comp(Input(smMono));
  // Times are limited at both ends: an attack of 0.2 s comes down to 0.1, and a release of 0.001 s
  // goes up to 0.01.
  EXPECT_EQ(Change(c->AttackControl[0], 0.2f), (std::vector<tMsg>{{kDyn, 17, 0, 0, W(0.1f)}}));
  EXPECT_EQ(Change(c->ReleaseControl[0], 0.001f), (std::vector<tMsg>{{kDyn, 18, 0, 0, W(0.01f)}}));
}

TEST_F(Dynamics, MultibandListenMutesTheOtherBandsAndAsksForTheBandMeters) {
  tChannel* ch = Input(smMono);
  tCompressorModule* c = Comp(ch);
  Change(c->MultibandControl, dmMultiband);
  EXPECT_TRUE(Listed(c->GRMeter[1]));
  EXPECT_TRUE(Listed(c->GRMeter[2]));
  // Entering multiband also loads values for that mode, seen here on the release and the ratio of
  // band 0.
  EXPECT_FLOAT_EQ(c->ReleaseControl[0]->OutputValue, 0.7f);
  EXPECT_FLOAT_EQ(c->RatioControl[0]->OutputValue, 2);
  Change(c->OnControl, 1);
  // Parameter 24 is a band's state: 0 lets it work, 1 takes it out, 2 mutes it. Listening to band
  // 1 therefore sends 2 to bands 0 and 2.
  EXPECT_EQ(Only(Change(c->ListenControl[1], 1), 24),
            (std::vector<tMsg>{{kDyn, 24, 0, 0, 2}, {kDyn, 24, 1, 0, 0}, {kDyn, 24, 2, 0, 2}}));
  // The knee of a multiband compressor goes to all three bands.
  EXPECT_EQ(Change(c->FindController(0, 15), 1),
            (std::vector<tMsg>{{kDyn, 15, 0, 0, 1}, {kDyn, 15, 1, 0, 1}, {kDyn, 15, 2, 0, 1}}));
  // Raising the low crossover above the high one drags it up.
  Change(c->LoCrossoverControl, 2000);
  // The crossovers keep low <= high, so the high one follows to exactly 2000 instead of refusing
  // the new low value.
  EXPECT_EQ(c->HiCrossoverControl->OutputValue, 2000);
  Change(c->MultibandControl, dmSingle);
  EXPECT_FALSE(Listed(c->GRMeter[1]));
  EXPECT_FALSE(Listed(c->GRMeter[2]));
}

TEST_F(Dynamics, TheDeEsserTakesItsDefaultsAndListensOnItsSplitBands) {
  tCompressorModule* c = Comp(Input(smMono));
  // Switched on before the mode change, as with the compressor off band 2 could not show up as
  // working in the states below.
  Change(c->OnControl, 1);
  const auto got = Change(c->MultibandControl, dmDeEsser);
  EXPECT_EQ(c->LoCrossoverControl->OutputValue, 5000);
  EXPECT_EQ(c->HiCrossoverControl->OutputValue, 10000);
  EXPECT_EQ(c->ThresholdControl[2]->OutputValue, -25);
  // The resend after the mode change: band 2 in, bands 0 and 1 out.
  const auto states = Only(got, 24);
  // The mode change may send states more than once, so just the last three count; the size check
  // keeps end() - 3 inside the list.
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(std::vector<tMsg>(states.end() - 3, states.end()),
            (std::vector<tMsg>{{kDyn, 24, 0, 0, 1}, {kDyn, 24, 1, 0, 1}, {kDyn, 24, 2, 0, 0}}));
  // De-esser attack limits.
  EXPECT_EQ(Change(c->AttackControl[2], 0.05f), (std::vector<tMsg>{{kDyn, 17, 2, 0, W(0.02f)}}));
}

TEST_F(Dynamics, SwitchingTheGateToCompressorSendsTheModeAtOnceAndTheRestTwoTicksLater) {
  tGateModule* g = Gate(Input(smMono));
  // Changing to compressor mode starts a timer in PendingGateModes. Until it runs out, just these
  // two mode words go to the engine.
  EXPECT_EQ(Change(g->GateModeControl, gmCompressor),
            (std::vector<tMsg>{{kDyn, 22, kGate, 0, 0}, {kDyn, 11, kGate, 0, 0}}));
  EXPECT_TRUE(Listed(g->GRMeter));
  EXPECT_FALSE(Listed(g->GateMeter));
  // Held while the timer runs.
  EXPECT_TRUE(Change(g->AttackControl, 0.02f).empty());
  // The first tick merely counts down; the second one sends the held values.
  ServiceGateModeTimers();
  EXPECT_TRUE(Arrived().empty());
  ServiceGateModeTimers();
  // The attack is the 0.02 set while the timer ran, so a change made during the wait is delayed
  // and not lost. The final 1 says the gate is out, as nothing switched it on.
  EXPECT_EQ(Arrived(), (std::vector<tMsg>{{kDyn, 18, kGate, 0, W(0.5f)},
                                          {kDyn, 17, kGate, 0, W(0.02f)},
                                          {kDyn, 16, kGate, 0, W(3.0f)},
                                          {kDyn, 9, kGate, 0, W(DBToGain(0))},
                                          {kDyn, 24, kGate, 0, 1}}));
  EXPECT_TRUE(PendingGateModes().empty());
  ServiceGateModeTimers();
  EXPECT_TRUE(Arrived().empty());
}

TEST_F(Dynamics, AGateThatGoesStopsItsTimerAndItsMeter) {
  tChannel* ch = Input(smMono);
  tGateModule* g = Gate(ch);
  Change(g->GateModeControl, gmCompressor);
  // Makes sure a timer is really running, or the empty list after the delete would prove nothing.
  ASSERT_EQ(PendingGateModes().size(), 1u);
  // Kept in a local, because g->GRMeter cannot be read once the gate is deleted.
  tController* meter = g->GRMeter;
  ASSERT_TRUE(Listed(meter));
  // Removing a module hands it back to the caller, who has to delete it; the channel must let go
  // of it first.
  ch->Remove(g);
  delete g;
  EXPECT_TRUE(PendingGateModes().empty());
  EXPECT_FALSE(InList(meter));
  // A tick with no gate left. A timer that had outlived its gate would reach into freed memory
  // here.
  ServiceGateModeTimers();
}

TEST_F(Dynamics, EveryGateAsksForItsGateMeterWhenItIsMade) {
  // No mode is changed first: the meter has to be requested by building the console alone, on
  // inputs and outputs and at each of these widths.
  for (tChannel* ch : {Input(smMono), Input(smStereo), Output(cgGroupOutputs, sm51)}) {
    tGateModule* g = Gate(ch);
    ASSERT_TRUE(g);
    EXPECT_TRUE(Listed(g->GateMeter)) << ch->ID();
    EXPECT_EQ(g->GateMeter->AudioID.Parameter, 209);
  }
}

TEST_F(Dynamics, ADuckerSendsItsTimesHalved) {
  tGateModule* g = Gate(Input(smMono));
  const auto got = Change(g->GateModeControl, gmDucker);
  // The mode words come first; whatever the mode change sends after them is left out of the
  // comparison.
  EXPECT_EQ(std::vector<tMsg>(got.begin(), got.begin() + 2),
            (std::vector<tMsg>{{kDyn, 22, kGate, 0, 2}, {kDyn, 11, kGate, 0, 2}}));
  EXPECT_FLOAT_EQ(g->RangeControl->OutputValue, 15);
  // Half of 0.01 goes out, and at once: a ducker's changes do not wait for timer ticks as those
  // after a switch to compressor do.
  EXPECT_EQ(Change(g->AttackControl, 0.01f), (std::vector<tMsg>{{kDyn, 17, kGate, 0, W(0.005f)}}));
  // The range is set as a positive depth and sent as an attenuation, so 30 becomes the gain of -30
  // dB.
  EXPECT_EQ(Change(g->RangeControl, 30), (std::vector<tMsg>{{kDyn, 10, kGate, 0, W(DBToGain(-30))}}));
}

TEST_F(Dynamics, AKeyRouteSendsTheKeyChannelsEQSignalAsTheSideChain) {
  tGateModule* g = Gate(Input(smMono, 0));
  tChannel* key = Input(smMono, 1);
  // A route holds the channel ID in its upper 16 bits. Controls store floats, so BitsFloat carries
  // the integer's bits through unchanged.
  const int32_t route = int32_t(uint32_t(key->ID()) << 16);
  const uint32_t eqSignal = uint32_t(10 << 8 | 203) << 16;
  // The upper half of the last word is the engine channel, here 1 for the second mono input.
  EXPECT_EQ(Change(g->KeyRouteControl, BitsFloat(route)),
            (std::vector<tMsg>{{kDyn, 22, kGate, 0, 1}, {kDyn, 0, 1, 0, eqSignal, uint32_t(3 | 1 << 16)}}));
  // Choosing a key channel switches the key on without a separate press.
  EXPECT_EQ(g->KeyOnControl->OutputValue, 1);
  EXPECT_EQ(Input(smMono, 0)->DataRec.KeyRoute, route);
  // Key off: the gate hears itself again.
  EXPECT_EQ(Change(g->KeyOnControl, 0),
            (std::vector<tMsg>{{kDyn, 22, kGate, 0, 2}, {kDyn, 0, 1, 0, eqSignal, uint32_t(3 | 1 << 16)}}));
  // A key channel without an EQ gives an all-zero source.
  tModule* eq = key->FindModule(mtEQ, 0);
  key->Remove(eq);
  delete eq;
  Change(g->KeyOnControl, 1);
  // route + 1 is a new value whose upper half still names the same channel, so the source is
  // looked up again, now without the EQ.
  EXPECT_EQ(Change(g->KeyRouteControl, BitsFloat(route + 1)),
            (std::vector<tMsg>{{kDyn, 22, kGate, 0, 1}, {kDyn, 0, 1, 0, 0, 0}}));
  // A route to a channel that does not exist comes back as 0.
  EXPECT_EQ(Change(g->KeyRouteControl, BitsFloat(int32_t(0x01550000))),
            (std::vector<tMsg>{{kDyn, 22, kGate, 0, 2}, {kDyn, 0, 1, 0, 0, 0}}));
  // The refused route also takes the key off, as the mode word 2 above shows.
  EXPECT_EQ(g->KeyRouteControl->OutputValue, 0);
}

TEST_F(Dynamics, DetectorLinksJoinTwoChannelsWhoseGatesShareAMode) {
  tChannel* a = Input(smMono, 0);
  tChannel* b = Input(smMono, 1);
  tController* linkA = Comp(a)->FindController(0, 20);
  tController* linkB = Comp(b)->FindController(0, 20);
  const auto got = Change(linkA, BitsFloat(int32_t(uint32_t(b->ID()) << 16)));
  // Setting one side writes the other: B's link now holds A's ID.
  EXPECT_EQ(FloatBits(linkB->OutputValue), int32_t(uint32_t(a->ID()) << 16));
  // The partner's message goes first, and each names the other's engine channel: channel 1 gets 0,
  // channel 0 gets 1.
  EXPECT_EQ(Only(got, 20), (std::vector<tMsg>{{kDyn, 20, 0, 1, 0, 0}, {kDyn, 20, 0, 0, 1, 0}}));
  // The partner's gate changes mode: the link goes.
  Change(Gate(b)->GateModeControl, gmDucker);
  EXPECT_EQ(linkB->OutputValue, 0);
  // Refused while the modes differ.
  Change(linkA, 0);
  Change(linkA, BitsFloat(int32_t(uint32_t(b->ID()) << 16)));
  EXPECT_EQ(linkA->OutputValue, 0);
}

TEST_F(Dynamics, AStereoInputLinksTheDetectorsOfItsTwoLegs) {
  tCompressorModule* c = Comp(Input(smStereo));
  c->ResendControllers();
  // The legs are engine channels 2 and 3 and point at each other. This link needs no setting by
  // the user; the full resend sends it.
  EXPECT_EQ(Only(Arrived(), 20), (std::vector<tMsg>{{kDyn, 20, 0, 2, 3, 0}, {kDyn, 20, 0, 3, 2, 0}}));
}

}  // namespace

namespace {

TEST_F(Dynamics, GangedThresholdsMoveTogetherOnA51AndAMonoChannel) {
  tCompressorModule* mono = Comp(Input(smMono));
  tCompressorModule* wide = Comp(Input(sm51));
  std::vector<tMsg> got;
  {
    // The gang lasts as long as this block. Both thresholds start from the same value, so an equal
    // move brings both to -30.
    tGang gang({mono, wide});
    got = Queue(mono->ThresholdControl[0], -30);
  }
  std::vector<tMsg> expected{{kDyn, 14, 0, 0, W(DBToGain(-30))}};
  for (uint16_t i = 0; i < 6; ++i) expected.push_back({kDyn, 14, 0, uint16_t(4 + i), W(DBToGain(-30))});
  EXPECT_EQ(got, expected);
}

}  // namespace

namespace {

// The ends of each time, ratio and level curve, as a control at its lowest
// and highest raw position sends them.
TEST_F(Dynamics, TheEndsOfTheResponseCurvesReachTheEngine) {
  tCompressorModule* c = Comp(Input(smMono));
  // The gate stays in its starting mode, where its times go out as set and not halved as for a
  // ducker.
  tGateModule* g = Gate(Input(smMono));
  // What is sent can differ from the curve's value: thresholds go out as gains, and the range, 0
  // to 90, as the gains of 0 to -90 dB.
  struct tCase {
    tController* Control;
    float Low, High;      // the curve's ends
    float SentLow, SentHigh;
    // Single-precision curves: relative 10^-4, and an absolute allowance
    // where a curve ends at 0.
    float Absolute = 1e-7f;
  } cases[] = {
      {c->AttackControl[0], 0.001f, 0.1f, 0.001f, 0.1f},
      {c->ReleaseControl[0], 0.01f, 10, 0.01f, 10},
      {c->RatioControl[0], 1, 50, 1, 50},
      // A dB curve ends within a thousandth of a dB of 0.
      {c->ThresholdControl[0], -60, 0, DBToGain(-60), DBToGain(0), 1e-3f},
      {g->HoldControl, 0.002f, 2, 0.002f, 2},
      {g->RangeControl, 0, 90, DBToGain(0), DBToGain(-90)},
      {g->ReleaseControl, 0.005f, 5, 0.005f, 5},
  };
  for (const tCase& k : cases) {
    SCOPED_TRACE(k.Control->Lib->Name);
    // The table maps a raw position from 0 to 255 to a value, so entries 0 and 255 are the ends.
    const auto& lut = *k.Control->Lib->ResponseLUT;
    // For a threshold of -60 this allows 0.006 + 0.001 = 0.007; at an end of 0 the relative part
    // vanishes and the absolute one is all that remains.
    auto near = [&](float v) { return 1e-4f * std::fabs(v) + k.Absolute; };
    EXPECT_NEAR(lut[0], k.Low, near(k.Low));
    EXPECT_NEAR(lut[255], k.High, near(k.High));
    const auto low = Change(k.Control, lut[0]);
    // Exactly one message for the mono channel, checked before low[0] is read.
    ASSERT_EQ(low.size(), 1u);
    EXPECT_NEAR(AsFloat(low[0].Data), k.SentLow, near(k.SentLow));
    const auto high = Change(k.Control, lut[255]);
    ASSERT_EQ(high.size(), 1u);
    EXPECT_NEAR(AsFloat(high[0].Data), k.SentHigh, near(k.SentHigh));
  }
}

}  // namespace
