// The EQ and the filters against the engine simulator: band gains, curves,
// Q, frequencies and dynamic EQ as the engine's EQ and input blocks get
// them, on mono, stereo and output channels.
#include "ModuleEngineFixture.h"

#include <tuple>

using namespace moduletest;

namespace {

constexpr uint8_t kEQBlock = 2;
// Marks an output channel in the band field of a message; the band number is ORed into it.
constexpr uint16_t kOutputSection = 0x1000;

class EQ : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
  }
  tEQModule* EQOf(tChannel* ch) { return ModuleOf<tEQModule>(ch, mtEQ); }
  // Bands count from 0 here, so b = 0 is what the comments and test names call band 1.
  tController* Band(tEQModule* eq, int b, int slot) { return eq->BandControls[size_t(b)][size_t(slot)]; }
};

TEST_F(EQ, GainIsHeldWithin18dBAndSentInDecibels) {
  tEQModule* eq = EQOf(Input(smMono));
  // Pairs of the value set and the value sent: two beyond the limits and one inside, which passes
  // unchanged.
  const std::pair<float, float> cases[] = {{24, 18}, {-30, -18}, {6.5f, 6.5f}};
  for (auto [set, sent] : cases)
    EXPECT_EQ(Change(Band(eq, 1, tEQModule::bcGain), set), (std::vector<tMsg>{{kEQBlock, 7, 1, 0, W(sent)}})) << set;
  // A stereo channel sends it for each leg.
  tEQModule* st = EQOf(Input(smStereo));
  EXPECT_EQ(Change(Band(st, 0, tEQModule::bcGain), 3),
            (std::vector<tMsg>{{kEQBlock, 7, 0, 2, W(3.0f)}, {kEQBlock, 7, 0, 3, W(3.0f)}}));
}

TEST_F(EQ, ABandTurnedOffByHandStaysOnUnlessRecalledOrDynamic) {
  tEQModule* eq = EQOf(Input(smMono));
  tController* on = Band(eq, 0, tEQModule::bcOn);
  // The engine's switch is inverted: 0 means the band is in, 1 that it is out. The refused
  // switch-off thus sends 0 again, and the control returns to 1.
  EXPECT_EQ(Change(on, 0), (std::vector<tMsg>{{kEQBlock, 3, 0, 0, 0}}));
  EXPECT_EQ(on->OutputValue, 1);
  EXPECT_EQ(Recall(on, 0), (std::vector<tMsg>{{kEQBlock, 3, 0, 0, 1}}));
  EXPECT_EQ(on->OutputValue, 0);
  // The full resend after a build or a stereo switch keeps the recalled
  // state and tells the engine so.
  eq->ResendControllers();
  // Just the recalled band 0 reports 1; the other three are in.
  EXPECT_EQ(Only(Arrived(), 3), (std::vector<tMsg>{{kEQBlock, 3, 0, 0, 1}, {kEQBlock, 3, 1, 0, 0},
                                                   {kEQBlock, 3, 2, 0, 0}, {kEQBlock, 3, 3, 0, 0}}));
  EXPECT_EQ(on->OutputValue, 0);
  Change(on, 1);
  Change(eq->FindController(0, 125), 1);  // dynamic EQ on band 1
  // With dynamic EQ on the band, the same switch-off by hand is accepted.
  Change(on, 0);
  EXPECT_EQ(on->OutputValue, 0);
  // Dynamic EQ off brings the band it kept off back on.
  Change(eq->FindController(0, 125), 0);
  EXPECT_EQ(on->OutputValue, 1);
}

TEST_F(EQ, StepsOfTheCurveToggleBetweenNormalAndTheBandsAlternative) {
  tEQModule* eq = EQOf(Input(smMono));
  tController* curve = Band(eq, 0, tEQModule::bcCurve);
  // The value set merely asks for a step and is not kept: 2 lands on band 1's alternative, 4, and
  // the following 5 goes back to normal, 1. Other messages of the change are filtered out.
  EXPECT_EQ(Only(Change(curve, 2), 4), (std::vector<tMsg>{{kEQBlock, 4, 0, 0, 4}}));
  EXPECT_EQ(curve->OutputValue, 4);
  EXPECT_EQ(Only(Change(curve, 5), 4), (std::vector<tMsg>{{kEQBlock, 4, 0, 0, 1}}));
  EXPECT_EQ(curve->OutputValue, 1);
  // Band 3 has the other shelf; a shelf holds its Q at 0.85.
  tController* q = Band(eq, 2, tEQModule::bcQ);
  // Moves the Q away from 0.85 first, so that the shelf has something to correct.
  Change(q, 4);
  Change(Band(eq, 2, tEQModule::bcCurve), 2);
  EXPECT_EQ(Band(eq, 2, tEQModule::bcCurve)->OutputValue, 3);
  EXPECT_FLOAT_EQ(q->OutputValue, 0.85f);
  Change(q, 2);
  EXPECT_FLOAT_EQ(q->OutputValue, 0.85f);
}

TEST_F(EQ, SymmetricalQAndDynamicEQMakeUpTheCurveWord) {
  tEQModule* eq = EQOf(Input(smMono));
  // The curve word is a sum: 1 for the normal curve plus 8 for symmetrical Q makes 9. Dynamic EQ
  // adds 256 below, giving 265, with the 8 still in place.
  EXPECT_EQ(Change(Band(eq, 1, tEQModule::bcSymmQ), 1), (std::vector<tMsg>{{kEQBlock, 4, 1, 0, 1 + 8}}));
  tController* dyn = eq->FindController(1, 125);
  EXPECT_EQ(Only(Change(dyn, 1), 4), (std::vector<tMsg>{{kEQBlock, 4, 1, 0, 1 + 8 + 256}}));
}

TEST_F(EQ, DynamicEQAsksForItsGainReductionMeterAndStopsWhenOffOrGone) {
  tChannel* ch = Input(smMono);
  tEQModule* eq = EQOf(ch);
  tController* meter = eq->DynamicMeters[2];
  Change(eq->FindController(2, 125), 1);
  ASSERT_TRUE(Listed(meter));
  EXPECT_EQ(meter->AudioID.Parameter, 208);
  // The mask drops the section bits in the top four bits and leaves the band number.
  EXPECT_EQ(meter->AudioID.Band & 0xFFF, 2);
  Change(eq->FindController(2, 125), 0);
  EXPECT_FALSE(Listed(meter));
  Change(eq->FindController(3, 125), 1);
  // Saved before the delete, since the EQ's meter array goes with it. Band 4 is still dynamic
  // then, so its request has to be withdrawn by the EQ's destruction.
  tController* still = eq->DynamicMeters[3];
  ASSERT_TRUE(Listed(still));
  ch->Remove(eq);
  delete eq;
  EXPECT_FALSE(InList(still));
}

TEST_F(EQ, OverUnderSwapsAttackAndRelease) {
  tEQModule* eq = EQOf(Input(smMono));
  // Read before the mode change to have the values expected in the swapped messages.
  const float attack = eq->AttackControls[0]->OutputValue, release = eq->ReleaseControls[0]->OutputValue;
  // After the mode word the attack goes out as parameter 18 and the release as 17. Later edits
  // keep to the swap, as the next check shows.
  EXPECT_EQ(Change(eq->DynModeControls[0], 1),
            (std::vector<tMsg>{{kEQBlock, 11, 0, 0, 16}, {kEQBlock, 18, 0, 0, W(attack)}, {kEQBlock, 17, 0, 0, W(release)}}));
  EXPECT_EQ(Change(eq->AttackControls[0], 0.02f), (std::vector<tMsg>{{kEQBlock, 18, 0, 0, W(0.02f)}}));
}

TEST_F(EQ, OutputBandsFiveToEightLiveInTheInputBlock) {
  tEQModule* eq = EQOf(Output(cgGroupOutputs, smStereo));
  ASSERT_TRUE(eq);
  // Band index 5 becomes section 2 of the input block, and index 4 section 1. A stereo output gets
  // one message, unlike a stereo input with one for each leg.
  EXPECT_EQ(Change(Band(eq, 5, tEQModule::bcGain), 2),
            (std::vector<tMsg>{{kInputBlock, 7, kOutputSection | 2, 0, W(2.0f)}}));
  EXPECT_EQ(Change(Band(eq, 1, tEQModule::bcGain), 2),
            (std::vector<tMsg>{{kEQBlock, 7, kOutputSection | 1, 0, W(2.0f)}}));
  // "eq in" switches both blocks.
  EXPECT_EQ(Change(eq->OnControl, 1),
            (std::vector<tMsg>{{kEQBlock, 2, kOutputSection, 0, 0}, {kInputBlock, 2, kOutputSection, 0, 0}}));
}

TEST_F(EQ, ACutBandTakesItsPartnerAlong) {
  tEQModule* eq = EQOf(Output(cgGroupOutputs, smStereo));
  tController* freq5 = Band(eq, 4, tEQModule::bcFreq);
  tController* freq6 = Band(eq, 5, tEQModule::bcFreq);
  // A gain other than 0, so that the reset by the cut curve can be seen.
  Change(Band(eq, 4, tEQModule::bcGain), 5);
  // Curve 0 is the cut. It fixes the band's Q, clears its gain and gives the partner, index 5, the
  // same curve and frequency.
  Change(Band(eq, 4, tEQModule::bcCurve), 0);
  EXPECT_EQ(Band(eq, 4, tEQModule::bcCurve)->OutputValue, 0);
  EXPECT_FLOAT_EQ(Band(eq, 4, tEQModule::bcQ)->OutputValue, 0.7071f);
  EXPECT_EQ(Band(eq, 4, tEQModule::bcGain)->OutputValue, 0);
  EXPECT_EQ(Band(eq, 5, tEQModule::bcCurve)->OutputValue, 0);
  EXPECT_EQ(freq6->OutputValue, freq5->OutputValue);
  // Moving one frequency sends both sections, which keeps the two halves of the cut tuned alike.
  const auto got = Change(freq5, 120);
  EXPECT_EQ(freq6->OutputValue, 120);
  EXPECT_EQ(got, (std::vector<tMsg>{{kInputBlock, 5, kOutputSection | 1, 0, W(120.0f)},
                                    {kInputBlock, 5, kOutputSection | 2, 0, W(120.0f)}}));
}

TEST_F(EQ, TheEQDynamicsOrderResendsTheChannelPath) {
  tChannel* ch = Input(smMono);
  tEQModule* eq = EQOf(ch);
  const uint64_t before = ch->ChannelPath();
  const auto got = Change(eq->FindController(0, 129), 1);
  EXPECT_TRUE(eq->DynEQOrder);
  const uint64_t after = ch->ChannelPath();
  // The order has to alter the path, or the comparison with the sent words could pass on a stale
  // one.
  ASSERT_NE(before, after);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].Module, 10);
  EXPECT_EQ(got[0].Parameter, 10);
  // The 64-bit path is split over two words, the lower half first.
  EXPECT_EQ(got[0].Data, uint32_t(after));
  EXPECT_EQ(got[0].Data1, uint32_t(after >> 32));
}

TEST_F(EQ, FiltersSwitchAndTuneBothSectionsOfTheirFilter) {
  auto* filters = ModuleOf<tFiltersModule>(Input(smMono), mtInputFilters);
  ASSERT_TRUE(filters);
  // Filter n owns sections 2n and 2n + 1: filter 1 uses 2 and 3, filter 0 uses 0 and 1. The switch
  // is inverted here too, so 0 means in.
  EXPECT_EQ(Change(filters->FindController(1, 3), 1),
            (std::vector<tMsg>{{kInputBlock, 3, 2, 0, 0}, {kInputBlock, 3, 3, 0, 0}}));
  EXPECT_TRUE(filters->ProcessingActive());
  EXPECT_EQ(Change(filters->FindController(0, 5), 8000),
            (std::vector<tMsg>{{kInputBlock, 5, 0, 0, W(8000.0f)}, {kInputBlock, 5, 1, 0, W(8000.0f)}}));
}

TEST_F(EQ, SwitchingProcessingInTellsTheChannelsStripScreens) {
  tChannel* ch = Input(smMono);
  int form = 0;
  std::vector<std::tuple<void*, bool, bool>> shown;
  ModelScreenHooks.ShowProcessingActive = [&](void* f, bool sd, bool vorne) { shown.emplace_back(f, sd, vorne); };
  // The local int stands in for a screen; its address is all that the hook compares. It is taken
  // off the list before the test ends, so no pointer to it stays behind.
  ch->ChannelForms->Add(&form);
  Change(EQOf(ch)->OnControl, 1);
  Change(EQOf(ch)->OnControl, 0);
  ch->ChannelForms->Remove(&form);
  // One call for each switch, in order. Comparing the whole list also catches a repeated call.
  EXPECT_EQ(shown, (std::vector<std::tuple<void*, bool, bool>>{{&form, true, false}, {&form, false, false}}));
}

}  // namespace

namespace {

// A gang of a mono and a stereo input moves each member's EQ gain by the
// same amount, each sending for its own legs.
TEST_F(EQ, GangedGainsMoveByTheSameAmountOnEveryLeg) {
  tEQModule* mono = EQOf(Input(smMono));
  tEQModule* stereo = EQOf(Input(smStereo));
  // Set before the gang exists, so the mono gain stays behind. The gang then moves both by 3: mono
  // from 0 to 3, stereo from 4 to 7.
  Change(Band(stereo, 0, tEQModule::bcGain), 4);
  std::vector<tMsg> got;
  {
    tGang gang({mono, stereo});
    got = Queue(Band(mono, 0, tEQModule::bcGain), 3);
  }
  EXPECT_EQ(got, (std::vector<tMsg>{{kEQBlock, 7, 0, 0, W(3.0f)}, {kEQBlock, 7, 0, 2, W(7.0f)}, {kEQBlock, 7, 0, 3, W(7.0f)}}));
}

}  // namespace
