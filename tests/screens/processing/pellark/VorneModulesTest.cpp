/*
 * Checks what the Pellark pre-amp, EQ, compressor and gate modules do when a controller changes:
 * the value they settle on, the other controllers they move and the messages that reach the engine
 * simulator. A test changes a controller through the fixture's helpers, reads OutputValue or
 * NextValue for the result, and picks the arrived messages by block and parameter. Steps within a
 * test build on each other, since controllers keep their values from one change to the next.
 */
#include <gtest/gtest.h>

#include "VorneEngineSupport.h"

#include "core/modules/SocketModules.h"

namespace {

using namespace vornetest;

class VorneKinds : public VorneEngine {
protected:
  void SetUp() override {
    VorneEngine::SetUp();
    BuildConsole();
    ch = Input(smMono);
    ASSERT_NE(ch, nullptr);
    // The run is taken by the EQ, so every block sends.
    SwitchOn(EQ(ch)->OnControl);
    // The first run from a full pool is number 0, which is why the tests below expect their
    // messages on engine channel 256.
    ASSERT_EQ(ch->DataRec.VorneChannel, 0);
  }
  void TearDown() override {
    // Switches off the blocks still on in the channels these tests use, before the base counts the
    // pool. The casts give the list one element type, and a block that a channel lacks comes back
    // null and is skipped.
    for (tChannel* c : {Input(smMono), Input(smStereo), Output(cgAuxOutputs, smMono)})
      for (tVorneModule* m : {static_cast<tVorneModule*>(EQ(c)), static_cast<tVorneModule*>(Comp(c)),
                              static_cast<tVorneModule*>(Gate(c)), static_cast<tVorneModule*>(PreAmp(c))})
        if (m && m->OnControl && m->OnControl->OutputValue != 0) Change(m->OnControl, 0);
    VorneEngine::TearDown();
  }
  // Takes the parameter first and the band second, the reverse of FindController, so that band 0
  // can be left out.
  tController* C(tVorneModule* m, uint8_t Parameter, uint8_t Band = 0) { return m->FindController(Band, Parameter); }
  tChannel* ch = nullptr;
};

TEST_F(VorneKinds, EQCurvesToggleBetweenBellAndTheBandsOtherCurve) {
  tVorneEQModule* eq = EQ(ch);
  struct Case {
    uint8_t Band;
    float Set;
    float Expected;
  };
  // Each band takes "bell" and one more curve; another value toggles.
  const Case cases[] = {{0, 2, 4}, {0, 2, 1}, {3, 0, 3}, {3, 4, 1}, {1, 9, 9}, {2, 4, 9}, {2, 3, 1}};
  // The cases run in order on one EQ. Band 0 is given 2 twice: the first time it leaves bell (1)
  // for its other curve, 4, and the second time it returns to 1. Band 1 is given 9, a curve it
  // has, and keeps it.
  for (const Case& c : cases) {
    auto v = Change(C(eq, 4, c.Band), c.Set);
    EXPECT_EQ(C(eq, 4, c.Band)->OutputValue, c.Expected) << int(c.Band) << " " << c.Set;
    // The engine hears the curve the band settled on, not the value asked for.
    EXPECT_EQ(Only(v, kEQBlock, 4).back(), (tMsg{kEQBlock, 4, c.Band, 256, I(int(c.Expected))}));
  }
}

TEST_F(VorneKinds, AllpassZeroesTheGainAndShelvesLimitTheQ) {
  tVorneEQModule* eq = EQ(ch);
  Change(C(eq, 7, 1), 6);
  Change(C(eq, 6, 1), 3);
  Change(C(eq, 4, 1), 9);
  EXPECT_EQ(C(eq, 7, 1)->OutputValue, 0);
  // The Q of 3 survives the all-pass, as the limit checked next belongs to shelves.
  EXPECT_EQ(C(eq, 6, 1)->OutputValue, 3);
  // A shelf's Q stays at or below 0.85.
  Change(C(eq, 6, 3), 2);
  Change(C(eq, 4, 3), 3);
  EXPECT_FLOAT_EQ(C(eq, 6, 3)->OutputValue, 0.85f);
  auto v = Change(C(eq, 6, 3), 5);
  EXPECT_FLOAT_EQ(C(eq, 6, 3)->OutputValue, 0.85f);
  EXPECT_EQ(Only(v, kEQBlock, 6).back(), (tMsg{kEQBlock, 6, 3, 256, W(0.85f)}));
  // The gain goes out in dB, never beyond 18.
  v = Change(C(eq, 7, 0), 12);
  EXPECT_EQ(Only(v, kEQBlock, 7), (std::vector<tMsg>{{kEQBlock, 7, 0, 256, W(12)}}));
  // Set and sent by hand in place of Change: 20 is asked for, and 18 must reach the engine.
  C(eq, 7, 0)->SetOutputValue(true, false, 20);
  eq->ProcessOutput(C(eq, 7, 0));
  v = Arrived();
  EXPECT_EQ(Only(v, kEQBlock, 7), (std::vector<tMsg>{{kEQBlock, 7, 0, 256, W(18)}}));
}

TEST_F(VorneKinds, CompressorTypesMapToTheEnginesNumbers) {
  // Modes 1, 2 and 5 share engine type 5, and 7, which is no known mode, falls back to 0.
  const std::pair<float, int> cases[] = {{0, 0}, {1, 5}, {2, 5}, {3, 3}, {4, 4}, {5, 5}, {7, 0}};
  for (const auto& [mode, engine] : cases) EXPECT_EQ(tVorneCompressorModule::EngineType(mode), engine) << mode;
  struct Valid {
    uint8_t Parameter;
    std::vector<int> Types;
  };
  // Each parameter is tried against all four engine types, so refusals are checked as well as
  // permissions: 65 must be valid for type 4 and invalid for 0, 3 and 5.
  const Valid valid[] = {{9, {0, 3, 5}}, {55, {0, 3, 5}}, {65, {4}}, {74, {4}}, {77, {4}},
                         {70, {0}},      {72, {5}},       {73, {5}}, {14, {0, 3, 4, 5}}};
  for (const Valid& v : valid)
    for (int t : {0, 3, 4, 5})
      EXPECT_EQ(tVorneCompressorModule::ParameterValid(v.Parameter, t),
                std::find(v.Types.begin(), v.Types.end(), t) != v.Types.end())
          << int(v.Parameter) << " type " << t;
}

TEST_F(VorneKinds, ATouchedTypeChangeResetsTheOtherControlsLocally) {
  tVorneCompressorModule* comp = Comp(ch);
  Change(C(comp, 14), -40);
  Change(C(comp, 71), 0.5f);
  // A change from the surface, unlike the recall at the end of the test, puts the other controls
  // back: the threshold set to -40 above returns to -20.
  comp->ModeControl->SetFromSurfaceNow(false, 4);
  // The resets are not passed on: the peers make the type change themselves.
  EXPECT_TRUE(C(comp, 17)->Changes & chLocalOnly);
  auto v = Arrived();
  // The type must be the first message on its parameter, with mode 4 going out as engine type 4.
  EXPECT_EQ(Only(v, kCompBlock, 11).front(), (tMsg{kCompBlock, 11, 0, 256, I(4)}));
  EXPECT_EQ(C(comp, 14)->NextValue, -20);
  EXPECT_FLOAT_EQ(C(comp, 17)->NextValue, 0.0008f);
  // "comp mix" keeps its value.
  EXPECT_EQ(C(comp, 71)->NextValue, 0.5f);
  EXPECT_FALSE(Only(v, kCompBlock, 17).empty());
  // The gain does not apply to the limiter: not sent.
  v = Change(C(comp, 9), 6);
  EXPECT_TRUE(Only(v, kCompBlock, 9).empty());
  // A recalled type change resets nothing.
  Change(C(comp, 14), -40);
  Recall(comp->ModeControl, 3);
  EXPECT_EQ(C(comp, 14)->NextValue, -40);
}

TEST_F(VorneKinds, OptoRatioSetsTheRatioOnlyForTheOpticalType) {
  tVorneCompressorModule* comp = Comp(ch);
  auto v = Change(C(comp, 76), 6);
  // Type 5 is not chosen yet, so setting 6 leaves the ratio at 3 and sends nothing.
  EXPECT_EQ(comp->RatioControl->NextValue, 3);
  EXPECT_TRUE(Only(v, kCompBlock, 76).empty());
  Change(comp->ModeControl, 5);
  // The same setting is given again under type 5 and now moves the ratio to 10; setting 0 then
  // gives 1.2.
  Change(C(comp, 76), 6);
  EXPECT_EQ(comp->RatioControl->NextValue, 10);
  Change(C(comp, 76), 0);
  EXPECT_FLOAT_EQ(comp->RatioControl->NextValue, 1.2f);
}

TEST_F(VorneKinds, StereoLinkFollowsTheChannelKind) {
  tChannel* st = Input(smStereo);
  auto v = SwitchOn(Comp(st)->OnControl);
  EXPECT_EQ(Comp(st)->StereoLinkControl->OutputValue, 1);
  const uint16_t n = uint16_t(256 + st->DataRec.VorneChannel);
  // A stereo channel uses two neighbouring Vorne channels, and the last link message belongs to
  // the second, hence n + 1. The compressor's link reaches the gate block too.
  EXPECT_EQ(Only(v, kGateBlock, 63).back(), (tMsg{kGateBlock, 63, 0, uint16_t(n + 1), I(1)}));
  EXPECT_FALSE(Only(v, kCompBlock, 63).empty());
  tChannel* aux = Output(cgAuxOutputs, smMono);
  // The link is forced on for a mono channel to show that switching the compressor on puts it back
  // to 0.
  Comp(aux)->StereoLinkControl->SetOutputValue(true, true, 1);
  SwitchOn(Comp(aux)->OnControl);
  EXPECT_EQ(Comp(aux)->StereoLinkControl->OutputValue, 0);
  Change(Comp(st)->OnControl, 0);
}

TEST_F(VorneKinds, GateModesSetTheirTimesAndTheEngineMode) {
  tVorneGateModule* gate = Gate(ch);
  // Moved away from -20 so that the reset by the mode change shows.
  Change(gate->ThresholdControl, -50);
  auto v = Change(gate->GateModeControl, 1);
  // Gate mode 1 goes out as engine mode 2.
  EXPECT_EQ(Only(v, kGateBlock, 11).front(), (tMsg{kGateBlock, 11, 0, 256, I(2)}));
  EXPECT_FLOAT_EQ(gate->AttackControl->NextValue, 0.005f);
  EXPECT_FLOAT_EQ(gate->ReleaseControl->NextValue, 0.4f);
  EXPECT_FLOAT_EQ(gate->HoldControl->NextValue, 0.08f);
  EXPECT_FLOAT_EQ(gate->RangeControl->NextValue, 15);
  EXPECT_FLOAT_EQ(gate->ThresholdControl->NextValue, -20);
  Change(gate->GateModeControl, 0);
  EXPECT_FLOAT_EQ(gate->AttackControl->NextValue, 0.002f);
  EXPECT_FLOAT_EQ(gate->RangeControl->NextValue, 40);
}

TEST_F(VorneKinds, KeyRoutesFeedTheGateOrFallBackToNone) {
  tVorneGateModule* gate = Gate(ch);
  tVorneCompressorModule* comp = Comp(ch);
  tChannel* source = Input(smStereo);
  Change(C(comp, 55), 1);
  // A key route holds the source's channel ID in the high 16 bits of an integer whose bits are
  // stored in the float. It must be compared and built bit by bit, never converted as a number: ID
  // 0x0163 becomes 0x01630000.
  auto v = Change(gate->KeyRouteControl, BitsFloat(int32_t(uint32_t(source->ID()) << 16)));
  tEngineHeader from;
  source->ResultSignalID(from);
  // The source's band gives just its top four bits, the section; the low part is replaced by 3, as
  // in RouteMessages.
  EXPECT_EQ(Only(v, kGateBlock, 0),
            (std::vector<tMsg>{{kGateBlock, 0, 0, 256, HeaderWord1(203, kPath),
                                HeaderWord2(uint16_t((from.Band & 0xF000) | 3), from.Channel)}}));
  // A source that is gone: no key, the side chain off, an empty source.
  v = Change(gate->KeyRouteControl, BitsFloat(int32_t(0x01630000)));
  EXPECT_EQ(gate->KeyRouteControl->OutputValue, 0);
  EXPECT_EQ(C(comp, 55)->OutputValue, 0);
  EXPECT_EQ(Only(v, kGateBlock, 0), (std::vector<tMsg>{{kGateBlock, 0, 0, 256, 0, 0}}));
}

TEST_F(VorneKinds, ASocketKeyCountsTheGateAndIsSentAgainWhenTheSocketIsRemade) {
  tVorneGateModule* gate = Gate(ch);
  // The channel ID sits in the high half of the route, so adding 3 << 16 moves three channels on
  // from the rack's first route.
  const int32_t route = moduletest::kRack0Input + (3 << 16);
  tChannel* socket = TheConsole->FindChannelID(uint16_t(uint32_t(route) >> 16));
  ASSERT_NE(socket, nullptr);
  auto* socketModule = dynamic_cast<tInputSocketModule*>(socket->Module(0));
  ASSERT_NE(socketModule, nullptr);
  auto v = Change(gate->KeyRouteControl, BitsFloat(route));
  EXPECT_EQ(gate->KeyRouteControl->OutputValue, BitsFloat(route));
  ASSERT_EQ(Only(v, kGateBlock, 0).size(), 1u);
  const tMsg sent = Only(v, kGateBlock, 0).front();
  // Zero data would mean no key, as in the test before.
  EXPECT_NE(sent.Data, 0u);
  EXPECT_NE(std::find(socketModule->TallyModules.begin(), socketModule->TallyModules.end(), gate),
            socketModule->TallyModules.end());
  socketModule->RemakeInputRoutes();
  // Exactly one message, equal to the first: the gate is sent its key again through the socket's
  // tally list, without a change to its own controller.
  EXPECT_EQ(Only(Arrived(), kGateBlock, 0), (std::vector<tMsg>{sent}));
  // Unkeyed, the socket no longer counts the gate.
  Change(gate->KeyRouteControl, 0);
  EXPECT_EQ(std::find(socketModule->TallyModules.begin(), socketModule->TallyModules.end(), gate),
            socketModule->TallyModules.end());
}

TEST_F(VorneKinds, PreAmpTypeResetsItsDriveAndSendsItsOwnNumbers) {
  tVornePreAmpModule* pre = PreAmp(ch);
  // Both drives are moved off the values that the type change must restore, 0.5 and -6.
  Change(C(pre, 27), 0.9f);
  Change(C(pre, 60), 3);
  auto v = Change(C(pre, 59), 0);
  EXPECT_FLOAT_EQ(C(pre, 27)->NextValue, 0.5f);
  EXPECT_FLOAT_EQ(C(pre, 60)->NextValue, -6);
  EXPECT_EQ(Only(v, kPreAmpBlock, 59), (std::vector<tMsg>{{kPreAmpBlock, 59, 0, 256, I(0)}}));
  // Saturate goes out as engine parameter 68, the on switch as 28.
  v = Change(C(pre, 58), 1);
  EXPECT_EQ(Only(v, kPreAmpBlock, 68), (std::vector<tMsg>{{kPreAmpBlock, 68, 0, 256, I(1)}}));
  v = Change(pre->OnControl, 1);
  // The switch is sent inverted: a control value of 1 goes out as 0.
  EXPECT_EQ(Only(v, kPreAmpBlock, 28).back(), (tMsg{kPreAmpBlock, 28, 0, 256, I(0)}));
}

}  // namespace
