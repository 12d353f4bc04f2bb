// The FennikRack module against the engine simulator: the bypass memory of
// "all bypass", one band solo at a time, the stereo link's partner check
// and the side-chain addresses.
#include "ModuleEngineFixture.h"

#include "core/modules/ModuleSupport.h"

using namespace moduletest;

namespace {

class FennikRack : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
    tGroup* g = tConsole::FindGroup(cgFennikRack);
    ASSERT_NE(g, nullptr);
    left = g->Channel(0);
    right = g->Channel(1);
    left->nAudioChannel = 200;
    right->nAudioChannel = 201;
    rack = ModuleOf<tFennikRackModule>(left, mtFennikRack);
    ASSERT_NE(rack, nullptr);
    Arrived();
  }
  tController* BandIn(int b) { return rack->BypassBandControl[size_t(b)]; }
  // The bypassed bands as bits.
  int Bypassed() {
    int bits = 0;
    for (int b = 0; b < 6; ++b)
      if (BandIn(b)->OutputValue != 0) bits |= 1 << b;
    return bits;
  }
  tChannel* left = nullptr;
  tChannel* right = nullptr;
  tFennikRackModule* rack = nullptr;
};

TEST_F(FennikRack, AllBypassRemembersTheBandsAlreadyBypassed) {
  Change(BandIn(2), 1);
  Change(BandIn(4), 1);
  Change(rack->BypassAllControl, 1);
  EXPECT_EQ(Bypassed(), 0x3F);
  EXPECT_EQ(rack->BypassedBands, 0b10100);
  Change(rack->BypassAllControl, 0);
  EXPECT_EQ(Bypassed(), 0b10100);
  EXPECT_EQ(rack->BypassedBands, 0);
}

TEST_F(FennikRack, ABandChangedByHandShowsOnAllBypassAndForgetsTheMemory) {
  Change(BandIn(2), 1);
  Change(BandIn(4), 1);
  Change(rack->BypassAllControl, 1);
  // Band 3 back in: "all bypass" shows off without switching any band.
  const auto sent = Change(BandIn(3), 0);
  EXPECT_EQ(rack->BypassAllControl->OutputValue, 0);
  EXPECT_EQ(Bypassed(), 0x3F & ~(1 << 3));
  EXPECT_EQ(Only(sent, 3).size(), 1u);
  Change(rack->BypassAllControl, 1);
  Change(rack->BypassAllControl, 0);
  EXPECT_EQ(Bypassed(), 0x3F & ~(1 << 3));
  // Every band bypassed by hand shows "all bypass" on.
  Change(BandIn(3), 1);
  EXPECT_EQ(rack->BypassAllControl->OutputValue, 1);
}

TEST_F(FennikRack, OneBandSolosAtATime) {
  tController* s1 = rack->SoloBandControl[1];
  tController* s3 = rack->SoloBandControl[3];
  tEngineHeader h1, h3;
  rack->GetEngineHeader(s1->ID, 0, h1);
  rack->GetEngineHeader(s3->ID, 0, h3);
  EXPECT_EQ(Change(s1, 1), (std::vector<tMsg>{{h1.Module, 24, h1.Band, h1.Channel, 1}}));
  EXPECT_EQ(rack->SoloedBand, 1);
  EXPECT_EQ(Change(s3, 1), (std::vector<tMsg>{{h1.Module, 24, h1.Band, h1.Channel, 0},
                                              {h3.Module, 24, h3.Band, h3.Channel, 1}}));
  EXPECT_EQ(s1->OutputValue, 0);
  EXPECT_EQ(rack->SoloedBand, 3);
  // A listen source other than 0 solos as 2.
  EXPECT_EQ(Change(rack->ListenSourceControl, 1), (std::vector<tMsg>{{h3.Module, 24, h3.Band, h3.Channel, 2}}));
}

TEST_F(FennikRack, LinkingWithARackOfAnotherTypeSwitchesBackOff) {
  left->DataRec.ModuleSubType = 0;
  right->DataRec.ModuleSubType = 1;
  Change(rack->StereoLinkControl, 1);
  EXPECT_EQ(rack->StereoLinkControl->OutputValue, 0);
  EXPECT_EQ(left->DataRec.ModuleSubType & 0x80, 0);
  right->DataRec.ModuleSubType = 0;
  Change(rack->StereoLinkControl, 1);
  EXPECT_EQ(rack->StereoLinkControl->OutputValue, 1);
  EXPECT_EQ(left->DataRec.ModuleSubType & 0x80, 0x80);
  Change(rack->StereoLinkControl, 0);
  EXPECT_EQ(left->DataRec.ModuleSubType & 0x80, 0);
}

TEST_F(FennikRack, SideChainSwitchesAndTheRouteHaveTheirOwnAddresses) {
  tEngineHeader own;
  rack->tModule::GetEngineHeader(rack->ID, 0, own);
  const uint16_t section = own.Band & 0xF000;
  // An external side-chain switch goes as parameter 22 of its band.
  EXPECT_EQ(Change(rack->ExternalSideChainControl[2], 1),
            (std::vector<tMsg>{{own.Module, 22, uint16_t(section | 2), own.Channel, 1}}));
  // The route goes to parameter 0 on band 1; removing it switches every
  // external side chain off.
  tController* route = rack->SideChainRouteControl;
  const auto sent = Change(route, modsupport::RouteValue(-1));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().Parameter, 0);
  EXPECT_EQ(sent.front().Band, uint16_t(section | 1));
  EXPECT_EQ(rack->ExternalSideChainControl[2]->OutputValue, 0);
}

}  // namespace
