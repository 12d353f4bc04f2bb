// The direct output against the engine simulator: routed to the local
// rack's output sockets and unrouted, its level and on state, the tap
// point, and mix-minus nodes taken and freed.
#include "ModuleEngineFixture.h"

#include "core/model/ConsoleResources.h"
#include "core/engine/EngineIDs.h"

using namespace moduletest;

namespace {

constexpr uint8_t kFaderSignalModule = 10;
constexpr uint8_t kMixMinusModule = 20;
const tMsg kBracketOpen{0, 0x19, 0, 0, 0};
const tMsg kBracketClose{0, 0x19, 0, 0, 1};

class DirectOutput : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
  }
  static tOutputModule* OutputOf(tChannel* ch) { return dynamic_cast<tOutputModule*>(ch->OutputModule); }
  static int32_t Socket(int n) { return kRack0Output + (n << 16); }
  // The socket's source: the channel's signal (parameter, module) of a leg.
  static tMsg SocketSource(int SocketIndex, const tChannel* ch, int Leg, uint8_t Parameter = 206,
                           uint8_t Module = kFaderSignalModule, int SignalChannel = -1) {
    const uint32_t channel = uint32_t(SignalChannel >= 0 ? SignalChannel : ch->nAudioChannel + Leg);
    // The signal's band carries the engine section of the channel's type.
    const uint32_t section = uint32_t(EngineSectionOfGroup(uint8_t(ch->ID() >> 8))) << 12;
    return {kRouteModule, 0, kLocalIOBand, uint16_t(SocketIndex), uint32_t(Module) << 24 | uint32_t(Parameter) << 16,
            channel << 16 | section};
  }
  static tMsg SocketLevel(int SocketIndex, float Gain) {
    return {kRouteModule, 1, kLocalIOBand, uint16_t(SocketIndex), W(Gain)};
  }
  static tMsg Node(int n, uint32_t Pair) { return {kMixMinusModule, 43, 0, uint16_t(n), Pair}; }
  static uint32_t Pair(const tChannel* own, const tChannel* buss, int Leg) {
    return uint32_t(own->nAudioChannel + Leg) << 16 | uint32_t(buss->nAudioChannel + Leg);
  }
};

TEST_F(DirectOutput, RoutingSwitchesTheDirectOutOnAndUnroutingOff) {
  tChannel* ch = Input(smMono);
  tOutputModule* out = OutputOf(ch);
  ASSERT_EQ(out->OnControl->OutputValue, 0);
  EXPECT_EQ(Queue(out->RouteControl, BitsFloat(Socket(4))), (std::vector<tMsg>{SocketSource(4, ch, 0), SocketLevel(4, 1.0f)}));
  EXPECT_EQ(out->OnControl->OutputValue, 1);
  ASSERT_EQ(ch->DataRec.OutputSockets->Count(), 1);
  EXPECT_EQ(ch->DataRec.OutputSockets->Integers(0), Socket(4));
  // The direct meter reads the socket's signal 200.
  ASSERT_NE(out->LeftDirectMeter, nullptr);
  EXPECT_EQ(out->LeftDirectMeter->AudioID.Word1(), uint32_t(kRouteModule) << 24 | 200u << 16);
  EXPECT_EQ(out->LeftDirectMeter->AudioID.Word2(), 4u << 16 | kLocalIOBand);
  EXPECT_TRUE(Listed(out->LeftDirectMeter));
  // The level follows the direct gain.
  EXPECT_EQ(Change(out->GainControl, -6), (std::vector<tMsg>{SocketLevel(4, DBToGain(-6))}));
  // A negated route removes it: the socket loses its source (its level goes
  // to 0 inside the brackets) and the direct output switches off.
  EXPECT_EQ(Queue(out->RouteControl, BitsFloat(-Socket(4))),
            (std::vector<tMsg>{kBracketOpen, {kSocketModule, 1, kLocalIOBand, 4, 0}, kBracketClose,
                               {kRouteModule, 0, kLocalIOBand, 4, 0, 0}}));
  EXPECT_EQ(ch->DataRec.OutputSockets->Count(), 0);
  EXPECT_EQ(out->OnControl->OutputValue, 0);
  EXPECT_FALSE(Listed(out->LeftDirectMeter));
}

TEST_F(DirectOutput, ReroutingEndsAndDropsAnEntryItsDestinationLeftBehind) {
  tChannel* ch = Input(smMono);
  tOutputModule* out = OutputOf(ch);
  Queue(out->RouteControl, BitsFloat(Socket(3)));
  // An entry whose destination does not exist: its disconnection cannot
  // take it away.
  const int32_t stale = kRack0Output + (0x7F << 16);
  ch->DataRec.OutputSockets->AddInteger(stale);
  const auto got = Change(out->PrePostControl, 2);
  EXPECT_EQ(ch->DataRec.OutputSockets->Count(), 1);
  EXPECT_EQ(ch->DataRec.OutputSockets->Integers(0), Socket(3));
  EXPECT_EQ(Only(got, 0).back(), SocketSource(3, ch, 0, 203));
}

TEST_F(DirectOutput, TalkToThroughTheDirectOutputCarriesTheTalkbackAtTheDimmedLevel) {
  tChannel* ch = Input(smMono);
  tOutputModule* out = OutputOf(ch);
  auto* fader = dynamic_cast<tFaderModule*>(ch->FaderModule);
  Queue(out->RouteControl, BitsFloat(Socket(5)));
  Change(fader->TalkDimControl, -10);
  EXPECT_EQ(out->TalkTrimdB, -10);
  const auto got = Change(fader->TalkOnControl, 1);
  EXPECT_TRUE(out->TalkActive);
  // The socket is routed again from the talkback input's fader signal, and
  // its level takes the dim.
  const tChannel* tb = TalkbackInputChannel;
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(Only(got, 0).back(), SocketSource(5, tb, 0));
  EXPECT_EQ(Only(got, 1).back(), SocketLevel(5, DBToGain(-10)));
  const auto off = Change(fader->TalkOnControl, 0);
  EXPECT_EQ(Only(off, 0).back(), SocketSource(5, ch, 0));
  EXPECT_EQ(Only(off, 1).back(), SocketLevel(5, 1.0f));
}

TEST_F(DirectOutput, AStereoInputFeedsTwoSocketsWithItsPannersGains) {
  tChannel* ch = Input(smStereo);
  tOutputModule* out = OutputOf(ch);
  ASSERT_NE(out->PannerModule, nullptr);
  const float left = out->PannerModule->Coeff(0, kPanStereoL), right = out->PannerModule->Coeff(1, kPanStereoR);
  const auto got = Queue(out->RouteControl, BitsFloat(Socket(6)));
  EXPECT_EQ(got, (std::vector<tMsg>{SocketSource(6, ch, 0), SocketSource(7, ch, 1), SocketLevel(6, left),
                                    SocketLevel(7, right)}));
  // Each direct meter reads its own socket.
  EXPECT_EQ(out->LeftDirectMeter->AudioID.Channel, 6);
  EXPECT_EQ(out->RightDirectMeter->AudioID.Channel, 7);
}

TEST_F(DirectOutput, AWideGroupRoutesItsLegsInStemOrderThroughItsBussLegs) {
  tChannel* grp = Output(cgGroupOutputs, sm51);
  tOutputModule* out = OutputOf(grp);
  ASSERT_EQ(out->StemOrderControl->OutputValue, 1);
  // Position k of the run takes leg StemOrder[1][6][k]: 0 2 1 5 3 4. Leg 0
  // is the group itself; leg n > 0 is buss leg channel BussID + n - 1,
  // which routes itself.
  const auto got = Queue(out->RouteControl, BitsFloat(Socket(0)));
  const int legs[6] = {0, 2, 1, 5, 3, 4};
  std::vector<tMsg> sources;
  for (int k = 0; k < 6; ++k) {
    const tChannel* legCh = legs[k] == 0 ? grp : TheConsole->FindChannelID(uint16_t(grp->DataRec.BussID + legs[k] - 1));
    sources.push_back(SocketSource(k, legCh, 0));
  }
  EXPECT_EQ(Only(got, 0), sources);
  // Each leg feeds its own socket at the direct level.
  EXPECT_EQ(Only(got, 1).size(), 6u);
}

TEST_F(DirectOutput, ThePrePostTapIsSentAgainBetweenTheBrackets) {
  tChannel* ch = Input(smMono);
  tOutputModule* out = OutputOf(ch);
  Queue(out->RouteControl, BitsFloat(Socket(1)));
  const auto got = Change(out->PrePostControl, 1);
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got.front(), kBracketOpen);
  EXPECT_EQ(got.back(), kBracketClose);
  // The socket hears the pre-fade signal 204 now, and the level goes to 0
  // first and back after.
  EXPECT_EQ(Only(got, 0).back(), SocketSource(1, ch, 0, 204));
  const auto levels = Only(got, 1);
  ASSERT_GE(levels.size(), 2u);
  EXPECT_EQ(levels.front(), SocketLevel(1, 0));
  EXPECT_EQ(levels.back(), SocketLevel(1, 1.0f));
}

TEST_F(DirectOutput, AMixMinusTakesNodesAndTheDirectOutputCarriesThem) {
  tChannel* mono = Input(smMono);
  tChannel* st = Input(smStereo);
  tChannel* aux = Output(cgAuxOutputs, smMono);
  tChannel* auxSt = Output(cgAuxOutputs, smStereo);
  tOutputModule* out = OutputOf(mono);
  Queue(out->RouteControl, BitsFloat(Socket(2)));
  const auto taken = Change(out->MixMinusControl, BitsFloat(int32_t(uint32_t(aux->ID()) << 16)));
  EXPECT_EQ(out->MixMinusNode, 0);
  EXPECT_EQ(MixMinusNodes.InUse, 1);
  ASSERT_GE(taken.size(), 3u);
  EXPECT_EQ(taken.front(), kBracketOpen);
  EXPECT_EQ(taken.back(), kBracketClose);
  EXPECT_EQ(Only(taken, 43), (std::vector<tMsg>{Node(0, Pair(mono, aux, 0))}));
  // The socket is routed again from the node's signal.
  EXPECT_EQ(Only(taken, 0).back(), SocketSource(2, mono, 0, 206, kMixMinusModule, 0));
  // A stereo channel takes the next two nodes, each pairing one leg.
  tOutputModule* outSt = OutputOf(st);
  const auto pair = Change(outSt->MixMinusControl, BitsFloat(int32_t(uint32_t(auxSt->ID()) << 16)));
  EXPECT_EQ(outSt->MixMinusNode, 1);
  EXPECT_EQ(Only(pair, 43), (std::vector<tMsg>{Node(1, Pair(st, auxSt, 0)), Node(2, Pair(st, auxSt, 1))}));
  // Freeing sends the nodes' end and gives them back.
  const auto freed = Change(out->MixMinusControl, 0);
  EXPECT_EQ(Only(freed, 43), (std::vector<tMsg>{Node(0, 0xFFFFFFFFu)}));
  EXPECT_EQ(out->MixMinusNode, -1);
  EXPECT_EQ(MixMinusNodes.InUse, 2);
  EXPECT_EQ(Only(freed, 0).back(), SocketSource(2, mono, 0));
}

TEST_F(DirectOutput, WithoutAFreeRunTheMixMinusGoesBackToNone) {
  for (int n = 0; n < 127; ++n) MixMinusNodes.Used.set(size_t(n));
  MixMinusNodes.InUse = 127;
  tChannel* st = Input(smStereo);
  tOutputModule* out = OutputOf(st);
  const auto got = Change(out->MixMinusControl, BitsFloat(int32_t(uint32_t(Output(cgAuxOutputs, smStereo)->ID()) << 16)));
  EXPECT_EQ(got, (std::vector<tMsg>{kBracketOpen, kBracketClose}));
  EXPECT_EQ(out->MixMinusControl->OutputValue, 0);
  EXPECT_EQ(out->MixMinusNode, -1);
  // A mono channel still finds the last node.
  tOutputModule* monoOut = OutputOf(Input(smMono));
  Change(monoOut->MixMinusControl, BitsFloat(int32_t(uint32_t(Output(cgAuxOutputs, smMono)->ID()) << 16)));
  EXPECT_EQ(monoOut->MixMinusNode, 127);
}

TEST(MixMinusRuns, TheLowestRunOfFreeNodes) {
  ResetConsoleResources();
  MixMinusNodes.Used.set(0);
  MixMinusNodes.Used.set(2);
  MixMinusNodes.InUse = 2;
  EXPECT_EQ(FindFreeMixMinusRun(2), 3);
  EXPECT_EQ(FindFreeMixMinusRun(1), 1);
  EXPECT_EQ(FindFreeMixMinusRun(8), 3);
  // Nodes 128 and up never belong to a run.
  for (int n = 0; n < 126; ++n) MixMinusNodes.Used.set(size_t(n));
  MixMinusNodes.InUse = 126;
  EXPECT_EQ(FindFreeMixMinusRun(2), 126);
  EXPECT_EQ(FindFreeMixMinusRun(3), -1);
  ResetConsoleResources();
}

}  // namespace
