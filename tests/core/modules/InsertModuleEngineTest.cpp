// The insert against the engine simulator: in and position changes resend
// the channel path between the deferred-processing brackets, the return
// takes its sockets in stem order, the send feeds the output sockets, and
// the gains go to the sockets' signals.
#include "ModuleEngineFixture.h"

#include "core/engine/EngineIDs.h"

using namespace moduletest;

namespace {

constexpr uint8_t kInsertBlock = 10;
const tMsg kBracketOn{0, 0x48, 0, 0, 1};
const tMsg kBracketOff{0, 0x48, 0, 0, 0};

class Insert : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
  }
  tInsertModule* InsertOf(tChannel* ch, uint8_t Band) { return ModuleOf<tInsertModule>(ch, mtInsert, Band); }
  static tMsg Path(const tChannel* ch, uint16_t Channel) {
    const uint64_t p = ch->ChannelPath();
    return {kInsertBlock, 10, 0, Channel, uint32_t(p), uint32_t(p >> 32)};
  }
  // The local rack's sockets sit on the engine's IO band 11; their signal
  // is parameter 206 of the routing module 9.
  static constexpr uint8_t kSocketRouteModule = 9;
  static constexpr uint16_t kLocalIOBand = 11;
  // The source header of a socket's signal as a route carries it.
  static uint32_t SocketSignal() { return uint32_t(kSocketRouteModule) << 24 | uint32_t(206) << 16; }
  static tMsg ReturnFrom(uint16_t Channel, uint16_t SocketEngineChannel, uint8_t Band = 1) {
    return {kInsertBlock, 0, Band, Channel, SocketSignal(), uint32_t(SocketEngineChannel) << 16 | kLocalIOBand};
  }
  static tMsg SocketGain(uint8_t Parameter, uint16_t SocketEngineChannel, float Gain) {
    return {kSocketRouteModule, Parameter, kLocalIOBand, SocketEngineChannel, W(Gain)};
  }
};

TEST_F(Insert, InResendsThePathBetweenTheBrackets) {
  tChannel* ch = Input(smMono);
  tInsertModule* a = InsertOf(ch, 0);
  ASSERT_EQ(a->PositionControl->OutputValue, 4);  // insert A starts after the dynamics
  const auto got = Change(a->SwitchControl, 1);
  EXPECT_EQ(got, (std::vector<tMsg>{kBracketOn, Path(ch, 0), kBracketOff}));
  // An external "in" without a return route does not take.
  a->SwitchControl->SetOutputValue(true, true, 0);
  a->SwitchControl->Changes |= chExternal;
  EXPECT_TRUE(Change(a->SwitchControl, 1).empty());
  EXPECT_EQ(a->SwitchControl->OutputValue, 0);
}

TEST_F(Insert, APositionTheOtherInsertHoldsIsRefused) {
  tChannel* ch = Input(smMono);
  tInsertModule* a = InsertOf(ch, 0);
  tInsertModule* b = InsertOf(ch, 1);
  ASSERT_EQ(b->PositionControl->OutputValue, 2);
  EXPECT_TRUE(Change(a->PositionControl, 2).empty());
  EXPECT_EQ(a->PositionControl->OutputValue, 4);
  // The post-fade position also resends the post-fade modes, bracketed.
  const auto got = Change(a->PositionControl, 0);
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got.front(), kBracketOn);
  EXPECT_EQ(got[1], Path(ch, 0));
  EXPECT_EQ(got[2], (tMsg{0, 0x19, 0, 0, 0}));
  EXPECT_EQ(got.back(), kBracketOff);
  tEngineHeader h;
  a->ResultSignalID(h);
  EXPECT_EQ(h.Parameter, 206);
}

TEST_F(Insert, TheReturnTakesItsSocketAndTheGainWithPhaseIsHeldAt60dB) {
  tInsertModule* a = InsertOf(Input(smMono), 0);
  EXPECT_EQ(Change(a->ReturnRouteControl, BitsFloat(kRack0Input)),
            (std::vector<tMsg>{ReturnFrom(0, 0), SocketGain(60, 0, DBToGain(0))}));
  Change(a->ReturnPhaseControl, 1);
  EXPECT_EQ(Change(a->ReturnGainControl, 70), (std::vector<tMsg>{SocketGain(60, 0, -DBToGain(60))}));
  // Insert B returns on band 2.
  tInsertModule* b = InsertOf(Input(smMono), 1);
  EXPECT_EQ(Change(b->ReturnRouteControl, BitsFloat(kRack0Input + (5 << 16))),
            (std::vector<tMsg>{ReturnFrom(0, 5, 2), SocketGain(60, 5, DBToGain(0))}));
}

TEST_F(Insert, AWideChannelReturnsItsLegsInStemOrder) {
  tChannel* stereo = Input(smStereo);
  EXPECT_EQ(Only(Change(InsertOf(stereo, 0)->ReturnRouteControl, BitsFloat(kRack0Input + (3 << 16))), 0),
            (std::vector<tMsg>{ReturnFrom(2, 3), ReturnFrom(3, 4)}));
  // 5.1 with stem order 1: legs 0, 2, 1, 5, 3, 4 from six sockets in turn.
  tChannel* wide = Input(sm51);
  tInsertModule* w = InsertOf(wide, 0);
  ASSERT_EQ(w->StemOrderControl->OutputValue, 1);
  const auto got = Only(Change(w->ReturnRouteControl, BitsFloat(kRack0Input + (8 << 16))), 0);
  const int legs[6] = {0, 2, 1, 5, 3, 4};
  std::vector<tMsg> expected;
  for (int j = 0; j < 6; ++j) expected.push_back(ReturnFrom(uint16_t(4 + legs[j]), uint16_t(8 + j)));
  EXPECT_EQ(got, expected);
}

TEST_F(Insert, TheSendFeedsTheOutputSocketAndItsGainIsHeldAt20dB) {
  tChannel* ch = Input(smMono);
  tInsertModule* a = InsertOf(ch, 0);
  Change(a->SendRouteControl, BitsFloat(kRack0Output + (2 << 16)));
  tChannel* socket = TheConsole->FindChannelID(0x4E02);
  ASSERT_TRUE(socket);
  EXPECT_EQ(FloatBits(socket->Module(0)->FindController(0, 0)->OutputValue), int32_t(0x01000008));
  EXPECT_EQ(Change(a->SendGainControl, 25), (std::vector<tMsg>{SocketGain(1, 2, DBToGain(20))}));
  // Taken away again, the socket forgets the insert.
  Change(a->SendRouteControl, 0);
  EXPECT_EQ(socket->Module(0)->FindController(0, 0)->OutputValue, 0);
}

TEST_F(Insert, ASendRouteToAMissingSocketComesBackAsZeroAndSendsNoGain) {
  tInsertModule* a = InsertOf(Input(smMono), 0);
  const auto got = Change(a->SendRouteControl, BitsFloat(kRack0Output + (0x55 << 16)));
  EXPECT_EQ(a->SendRouteControl->OutputValue, 0);
  EXPECT_TRUE(Only(got, 1).empty());
}

TEST_F(Insert, ReturnAndSendMetersMeterTheSocketsWhileRouted) {
  tChannel* ch = Input(smStereo);
  tInsertModule* a = InsertOf(ch, 0);
  tController* left = a->ReturnMeters[0];
  tController* right = a->ReturnMeters[4];
  ASSERT_TRUE(left && right);
  EXPECT_FALSE(Listed(left));
  Change(a->ReturnRouteControl, BitsFloat(kRack0Input + (3 << 16)));
  ASSERT_TRUE(Listed(left));
  ASSERT_TRUE(Listed(right));
  tEngineHeader s3, s4;
  TheConsole->FindChannelID(0x1C03)->ResultSignalID(s3);
  TheConsole->FindChannelID(0x1C04)->ResultSignalID(s4);
  EXPECT_EQ(left->AudioID, s3);
  EXPECT_EQ(right->AudioID, s4);
  Change(a->ReturnRouteControl, 0);
  EXPECT_FALSE(Listed(left));
  EXPECT_FALSE(Listed(right));
  Change(a->SendRouteControl, BitsFloat(kRack0Output));
  EXPECT_TRUE(Listed(a->SendMeters[0]));
  EXPECT_EQ(a->SendMeters[0]->AudioID.Parameter, 200);
  Change(a->SendRouteControl, 0);
  EXPECT_FALSE(Listed(a->SendMeters[0]));
}

TEST_F(Insert, ReturnSocketSettingsFollowTheChannel) {
  tInsertModule* a = InsertOf(Input(smMono), 0);
  Change(a->ReturnRouteControl, BitsFloat(kRack0Input + (1 << 16)));
  Change(a->FindController(0, 131), 1);  // phantom
  tChannel* socket = TheConsole->FindChannelID(0x1C01);
  EXPECT_EQ(socket->Module(0)->FindController(0, 131)->OutputValue, 1);
}

}  // namespace
