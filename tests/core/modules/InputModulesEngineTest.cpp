// The input modules against the engine simulator: source routes from the
// local rack's sockets for mono, stereo and 5.1 inputs, the trim matrix with
// phase, balance and mid-side decoding, the trim limits of the socket, and
// the merge routes of a 5.1 group output in stem order.
#include "ModuleEngineFixture.h"

using namespace moduletest;

namespace {

// Local IO sockets: the first eight are of a type whose trim goes from -20
// to +60 dB, those after them of one held to +-40 dB.
constexpr int kWideSocket = 1;
constexpr int kNarrowSocket = 9;

class InputModules : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
  }
  static tInputModule* InputOf(tChannel* ch) { return dynamic_cast<tInputModule*>(ch->Module(0)); }
  static int32_t Socket(int n) { return kRack0Input + (n << 16); }
  static tMsg RouteFrom(uint16_t EngineChannel, int SocketIndex, uint16_t Band = 0) {
    return {kInputBlock, 0, Band, EngineChannel, kSocketSignal, uint32_t(SocketIndex) << 16 | kLocalIOBand};
  }
  static tMsg Trim(uint16_t EngineChannel, uint16_t Band, float Gain) {
    return {kInputBlock, 1, Band, EngineChannel, W(Gain)};
  }
};

TEST_F(InputModules, AMonoInputTakesItsSocketAndItsName) {
  tChannel* ch = Input(smMono);
  tInputModule* in = InputOf(ch);
  const uint16_t e = uint16_t(ch->nAudioChannel);
  EXPECT_EQ(Change(in->SourceRouteControl, BitsFloat(Socket(5))), (std::vector<tMsg>{RouteFrom(e, 5)}));
  EXPECT_EQ(ch->DataRec.InputRoute, Socket(5));
  // The name is the socket channel's.
  const tChannel* socket = TheConsole->FindChannelID(uint16_t(uint32_t(Socket(5)) >> 16));
  ASSERT_NE(socket, nullptr);
  ASSERT_FALSE(socket->Title().empty());
  EXPECT_EQ(ch->Title(), socket->Title());
  // The pre meter reads the socket's signal.
  ASSERT_NE(in->RackMeters[0], nullptr);
  EXPECT_EQ(in->RackMeters[0]->AudioID.Word1(), kSocketSignal);
  EXPECT_EQ(in->RackMeters[0]->AudioID.Word2(), 5u << 16 | kLocalIOBand);
  EXPECT_TRUE(Listed(in->RackMeters[0]));
  // Removing the source sends the empty source and gives the default name back.
  EXPECT_EQ(Change(in->SourceRouteControl, 0), (std::vector<tMsg>{{kInputBlock, 0, 0, e, 0, 0}}));
  EXPECT_EQ(ch->DataRec.InputRoute, 0);
  EXPECT_EQ(ch->Title(), "Ch " + std::to_string(ch->DataRec.nLogicalChannel));
  EXPECT_TRUE(in->RackMeters[0]->AudioID.IsZero());
  EXPECT_FALSE(Listed(in->RackMeters[0]));
  // A source that does not exist is refused: the engine keeps the empty
  // source and the route goes back to 0.
  EXPECT_EQ(Change(in->SourceRouteControl, BitsFloat(int32_t(0x1C7F0000))), (std::vector<tMsg>{{kInputBlock, 0, 0, e, 0, 0}}));
  EXPECT_EQ(in->SourceRouteControl->OutputValue, 0);
  EXPECT_EQ(ch->DataRec.InputRoute, 0);
}

TEST_F(InputModules, MonoTrimAndPhaseGoToBothBandsOfTheLeg) {
  tChannel* ch = Input(smMono);
  tInputModule* in = InputOf(ch);
  const uint16_t e = uint16_t(ch->nAudioChannel);
  EXPECT_EQ(Change(in->TrimControl, 12), (std::vector<tMsg>{Trim(e, 0, DBToGain(12)), Trim(e, 1, 0)}));
  EXPECT_EQ(Change(in->PhaseControl, 1), (std::vector<tMsg>{Trim(e, 0, -DBToGain(12)), Trim(e, 1, 0)}));
  // Only 0 and 1 are phases of a mono channel: 2 goes back to 0.
  EXPECT_EQ(Change(in->PhaseControl, 2), (std::vector<tMsg>{Trim(e, 0, DBToGain(12)), Trim(e, 1, 0)}));
  EXPECT_EQ(in->PhaseControl->OutputValue, 0);
}

TEST_F(InputModules, TheSocketTypeHoldsTheTrim) {
  struct tCase {
    int Socket;
    float Asked, Held;
  };
  const tCase cases[] = {
      {kNarrowSocket, 50, 40}, {kNarrowSocket, -45, -40}, {kWideSocket, 50, 50}, {kWideSocket, -45, -20}};
  tChannel* ch = Input(smMono);
  tInputModule* in = InputOf(ch);
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Socket);
    Change(in->SourceRouteControl, BitsFloat(Socket(c.Socket)));
    Change(in->TrimControl, 0);
    const auto got = Change(in->TrimControl, c.Asked);
    EXPECT_EQ(in->TrimControl->OutputValue, c.Held);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), Trim(uint16_t(ch->nAudioChannel), 0, DBToGain(c.Held)));
  }
}

TEST_F(InputModules, WarmthByHandSetsTheTubeAndARecallLeavesItAsItIs) {
  tChannel* ch = Input(smMono);
  tInputModule* in = InputOf(ch);
  const uint16_t e = uint16_t(ch->nAudioChannel);
  // Warmth goes to the engine as the tube switch (28); drive and bias as 27
  // and 26.
  EXPECT_EQ(Queue(in->TubeWarmthControl, 1),
            (std::vector<tMsg>{{kInputBlock, 28, 0, e, 1}, {kInputBlock, 27, 0, e, W(10.5f)}, {kInputBlock, 26, 0, e, 4}}));
  EXPECT_EQ(in->TubeWarmthTallyControl->OutputValue, 2);
  EXPECT_TRUE(in->ProcessingActive());
  // Off by hand: drive and bias back to their defaults.
  const auto off = Queue(in->TubeWarmthControl, 0);
  EXPECT_EQ(off.front(), (tMsg{kInputBlock, 28, 0, e, 0}));
  EXPECT_EQ(in->TubeDriveControl->OutputValue, in->TubeDriveControl->Lib->DefaultValue);
  EXPECT_EQ(in->TubeBiasControl->OutputValue, in->TubeBiasControl->Lib->DefaultValue);
  // From a recall only the warmth changes.
  EXPECT_EQ(Recall(in->TubeWarmthControl, 1), (std::vector<tMsg>{{kInputBlock, 28, 0, e, 1}}));
  ServiceRTControls();
  EXPECT_TRUE(Arrived().empty());
  EXPECT_EQ(in->TubeDriveControl->OutputValue, in->TubeDriveControl->Lib->DefaultValue);
  // The tube switched on takes the warmth off (locally) and counts.
  const int tubes = InputModuleGlobals.TubeCount;
  Change(in->TubeSwitchControl, 1);
  EXPECT_EQ(in->TubeWarmthControl->OutputValue, 0);
  EXPECT_EQ(in->TubeWarmthTallyControl->OutputValue, 1);
  EXPECT_EQ(InputModuleGlobals.TubeCount, tubes + 1);
  Change(in->TubeSwitchControl, 0);
  EXPECT_EQ(InputModuleGlobals.TubeCount, tubes);
}

TEST_F(InputModules, EachLegOfAStereoInputTakesBothSourceLegs) {
  tChannel* ch = Input(smStereo);
  tInputModule* in = InputOf(ch);
  const uint16_t e = uint16_t(ch->nAudioChannel);
  EXPECT_EQ(Change(in->SourceRouteControl, BitsFloat(Socket(2))),
            (std::vector<tMsg>{RouteFrom(e, 2, 0), RouteFrom(e, 3, 1), RouteFrom(uint16_t(e + 1), 2, 0),
                               RouteFrom(uint16_t(e + 1), 3, 1)}));
  // An alternative source is refused on a stereo input.
  EXPECT_TRUE(Change(in->AltSourceRouteControl, BitsFloat(Socket(6))).empty());
  EXPECT_EQ(in->AltSourceRouteControl->OutputValue, 0);
}

TEST_F(InputModules, TheStereoTrimMatrixFoldsBalancePhaseAndMidSide) {
  tChannel* ch = Input(smStereo);
  tInputModule* in = InputOf(ch);
  const uint16_t e = uint16_t(ch->nAudioChannel), r = uint16_t(e + 1);
  const float g = DBToGain(6);
  Change(in->TrimControl, 6);
  // Balance right: the left leg takes half the gain.
  EXPECT_EQ(Change(in->BalanceControl, 0.5f),
            (std::vector<tMsg>{Trim(e, 0, g * 0.5f), Trim(e, 1, 0), Trim(r, 0, 0), Trim(r, 1, g)}));
  EXPECT_EQ(in->BalancePosControl->OutputValue, 0);
  Change(in->BalanceControl, 0);
  EXPECT_EQ(in->BalancePosControl->OutputValue, 1);
  // Phase 2 turns the left leg only.
  EXPECT_EQ(Change(in->PhaseControl, 2), (std::vector<tMsg>{Trim(e, 0, -g), Trim(e, 1, 0), Trim(r, 0, 0), Trim(r, 1, g)}));
  Change(in->PhaseControl, 0);
  // Mid-side: the left leg takes (M, S), the right (M, -S); with the swap
  // the two source columns change places.
  EXPECT_EQ(Change(in->MSDecodeControl, 1), (std::vector<tMsg>{Trim(e, 0, g), Trim(e, 1, g), Trim(r, 0, g), Trim(r, 1, -g)}));
  EXPECT_EQ(Change(in->LRSwopControl, 1), (std::vector<tMsg>{Trim(e, 0, g), Trim(e, 1, g), Trim(r, 0, -g), Trim(r, 1, g)}));
  Change(in->LRSwopControl, 0);
  Change(in->MSDecodeControl, 0);
  // Width -1 is mono: every leg takes half of each source.
  EXPECT_EQ(Change(in->WidthControl, -1),
            (std::vector<tMsg>{Trim(e, 0, g / 2), Trim(e, 1, g / 2), Trim(r, 0, g / 2), Trim(r, 1, g / 2)}));
}

TEST_F(InputModules, A51InputTakesSixConsecutiveSocketsAndTrimsEveryLeg) {
  tChannel* ch = Input(sm51);
  tInputModule* in = InputOf(ch);
  const uint16_t e = uint16_t(ch->nAudioChannel);
  std::vector<tMsg> routes, trims;
  for (int leg = 0; leg < 6; ++leg) {
    routes.push_back(RouteFrom(uint16_t(e + leg), 8 + leg));
    trims.push_back(Trim(uint16_t(e + leg), 0, -DBToGain(3)));
  }
  EXPECT_EQ(Change(in->SourceRouteControl, BitsFloat(Socket(8))), routes);
  Change(in->PhaseControl, 1);
  EXPECT_EQ(Change(in->TrimControl, 3), trims);
}

TEST_F(InputModules, AWideGroupGivesItsMergeRoutesToItsLegsInStemOrder) {
  tChannel* grp = Output(cgGroupOutputs, sm51);
  ASSERT_NE(grp, nullptr);
  tInputModule* in = InputOf(grp);
  ASSERT_EQ(in->ID.Module, mtBussTrim);
  auto legChannel = [&](int leg) { return TheConsole->FindChannelID(uint16_t(grp->DataRec.BussID + leg - 1)); };
  auto merge = [&](uint16_t EngineChannel, int SocketIndex) {
    return tMsg{kInputBlock, 0, 0x1001, EngineChannel, kSocketSignal, uint32_t(SocketIndex) << 16 | kLocalIOBand};
  };
  struct tCase {
    float StemOrder;
    std::vector<int> Legs;  // the leg at positions 1 to 5
  };
  const tCase cases[] = {{1, {2, 1, 5, 3, 4}}, {0, {1, 2, 3, 4, 5}}, {2, {2, 3, 4, 1, 5}}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.StemOrder);
    Change(in->AltSourceRouteControl, 0);
    EXPECT_TRUE(Change(in->StemOrderControl, c.StemOrder).empty()) << "the order takes effect with the next route";
    std::vector<tMsg> expected{merge(uint16_t(grp->nAudioChannel), 0)};
    for (int k = 1; k <= 5; ++k) expected.push_back(merge(uint16_t(legChannel(c.Legs[size_t(k - 1)])->nAudioChannel), k));
    EXPECT_EQ(Change(in->AltSourceRouteControl, BitsFloat(Socket(0))), expected);
  }
}

TEST_F(InputModules, TheSurroundIdentFeedsTheIdentToneIntoTheMergeInput) {
  tChannel* grp = Output(cgGroupOutputs, sm51);
  tInputModule* in = InputOf(grp);
  const uint16_t e = uint16_t(grp->nAudioChannel);
  ASSERT_NE(in->SurroundIdentControl, nullptr);
  const auto got = Change(in->SurroundIdentControl, 1);
  // The internal tone (internal source 2: the engine's band 9, channel 2)
  // feeds the merge input, the trims swap to it, and the oscillator is on.
  const tMsg tone{kInputBlock, 0, 0x1001, e, kSocketSignal, uint32_t(2) << 16 | 9};
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0], tone);
  EXPECT_EQ(Only(got, 1), (std::vector<tMsg>{{kInputBlock, 1, 0x1000, e, W(0.0f)}, {kInputBlock, 1, 0x1001, e, W(1.0f)}}));
  EXPECT_EQ(got.back(), (tMsg{kInputBlock, 61, 0x1000, e, 0}));
  // With noise chosen the source is internal source 4 (band 9, channel 1).
  const auto noise = Change(in->SurroundIdentControl, 2);
  EXPECT_EQ(noise[0], (tMsg{kInputBlock, 0, 0x1001, e, kSocketSignal, uint32_t(1) << 16 | 9}));
}

TEST_F(InputModules, AWideGroupsMergeGainFollowsMergeOnAndItsLevel) {
  tChannel* grp = Output(cgGroupOutputs, smStereo);
  tInputModule* in = InputOf(grp);
  const uint16_t e = uint16_t(grp->nAudioChannel);
  ASSERT_NE(in->AltLevelControl, nullptr);
  Change(in->AltLevelControl, -10);
  const auto on = Change(in->AltInputControl, 1);
  EXPECT_EQ(on, (std::vector<tMsg>{{kInputBlock, 1, 0x1000, e, W(1.0f)}, {kInputBlock, 1, 0x1001, e, W(DBToGain(-10))}}));
  const auto off = Change(in->AltInputControl, 0);
  EXPECT_EQ(off, (std::vector<tMsg>{{kInputBlock, 1, 0x1000, e, W(1.0f)}, {kInputBlock, 1, 0x1001, e, W(0.0f)}}));
}

}  // namespace
