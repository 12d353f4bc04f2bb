// The FennikRack module against the engine simulator: the bypass memory of
// "all bypass", one band solo at a time, the stereo link's partner check
// and the side-chain addresses, and the gang a pair's racks share.
#include "ModuleEngineFixture.h"

#include "core/modules/GangBuilding.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SocketModules.h"
#include "core/modules/SoloModule.h"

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
  // The band's solo, then the mono rack into both legs of the stereo solo
  // buss (listen destination 1) at the solo mix's -3 dB; the rack's solo
  // feeds sit 256 above its engine channel.
  const uint16_t feed = uint16_t(left->nAudioChannel + 256);
  auto feeds = [&](float g) {
    return std::vector<tMsg>{{29, 36, 0, feed, W(g)}, {29, 36, 1, feed, W(g)}};
  };
  // The rack's own messages (the solo buss then takes the monitor matrix).
  auto rackOnly = [&](const std::vector<tMsg>& v) {
    std::vector<tMsg> r;
    for (const tMsg& m : v)
      if (m.Module == h1.Module || m.Module == 29) r.push_back(m);
    return r;
  };
  const float mix = FeedGain(1, 0, 2, 0);
  EXPECT_NEAR(mix, 0.708f, 0.001f);
  std::vector<tMsg> want{{h1.Module, 24, h1.Band, h1.Channel, 1}};
  for (const tMsg& m : feeds(mix)) want.push_back(m);
  EXPECT_EQ(rackOnly(Change(s1, 1)), want);
  EXPECT_EQ(rack->SoloedBand, 1);
  ASSERT_NE(SoloModules[0], nullptr);
  EXPECT_EQ(SoloModules[0]->ActiveSolos, std::vector<tController*>{s1});
  // Band 3 cancels band 1 first: its solo and feeds go to 0.
  want = {{h1.Module, 24, h1.Band, h1.Channel, 0}};
  for (const tMsg& m : feeds(0)) want.push_back(m);
  want.push_back({h3.Module, 24, h3.Band, h3.Channel, 1});
  for (const tMsg& m : feeds(mix)) want.push_back(m);
  EXPECT_EQ(rackOnly(Change(s3, 1)), want);
  EXPECT_EQ(s1->OutputValue, 0);
  EXPECT_EQ(rack->SoloedBand, 3);
  EXPECT_EQ(SoloModules[0]->ActiveSolos, std::vector<tController*>{s3});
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

// A side-chain source on an input socket makes the rack one of the
// socket's users; another source gives it back, and a source that is not
// there is refused.
TEST_F(FennikRack, TheSideChainClaimsItsInputSocket) {
  constexpr int32_t kSocketA = 0x1C000000, kSocketB = 0x1C010000;  // local rack inputs 0 and 1
  auto* a = InputSocketOf(TheConsole->FindChannelID(0x1C00));
  auto* b = InputSocketOf(TheConsole->FindChannelID(0x1C01));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  tController* route = rack->SideChainRouteControl;
  Change(route, modsupport::RouteValue(kSocketA));
  EXPECT_EQ(a->TallyModules, std::vector<tModule*>{rack});
  EXPECT_EQ(left->DataRec.KeyRoute, kSocketA);
  Change(route, modsupport::RouteValue(kSocketB));
  EXPECT_TRUE(a->TallyModules.empty());
  EXPECT_EQ(b->TallyModules, std::vector<tModule*>{rack});
  EXPECT_EQ(left->DataRec.KeyRoute, kSocketB);
  // A channel that does not exist: no key, the route back to none.
  Change(route, modsupport::RouteValue(int32_t(0x7F000000)));
  EXPECT_EQ(modsupport::RouteOf(route->OutputValue), 0);
  EXPECT_EQ(left->DataRec.KeyRoute, 0);
  EXPECT_TRUE(b->TallyModules.empty());
}

// Attack and release run over three decades from their first point.
TEST_F(FennikRack, AttackAndReleaseTablesSpanThreeDecades) {
  for (auto [p, first] : {std::pair<uint8_t, float>{17, 0.0005f}, {18, 0.005f}}) {
    const tController* c = rack->FindController(0, p);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Lib->ResponseLUT, nullptr);
    const tResponseLUT& t = *c->Lib->ResponseLUT;
    EXPECT_FLOAT_EQ(t[0], first);
    EXPECT_NEAR(t[85], first * 10, first * 1e-4);
    EXPECT_NEAR(t[255], first * 1000, first * 1e-2);
    // Every band shares the band-0 table.
    EXPECT_EQ(rack->FindController(5, p)->Lib->ResponseLUT, c->Lib->ResponseLUT);
  }
}

// Linking the left rack gives the right one its settings; a stereo source
// links an unlinked rack by itself.
TEST_F(FennikRack, ALinkedPairSharesTheLeftRacksSettings) {
  auto* partner = ModuleOf<tFennikRackModule>(right, mtFennikRack);
  ASSERT_NE(partner, nullptr);
  Change(rack->FindController(2, 14), -33);
  Change(rack->FindController(0, 60), 4);
  Change(rack->StereoLinkControl, 1);
  ServiceRTControls();
  EXPECT_EQ(partner->FindController(2, 14)->OutputValue, -33);
  EXPECT_EQ(partner->FindController(0, 60)->OutputValue, 4);
  EXPECT_EQ(partner->StereoLinkControl->OutputValue, 0);  // each rack's own
  Change(rack->StereoLinkControl, 0);
  // A two-leg source links it.
  tChannel* stereo = Input(smStereo);
  ASSERT_NE(stereo, nullptr);
  rack->SourceRouteControl->SetFromSurface(false, modsupport::RouteValue(int32_t(uint32_t(stereo->ID()) << 16)));
  ServiceRTControls();
  ServiceRTControls();
  EXPECT_EQ(rack->StereoLinkControl->OutputValue, 1);
}

// ---- Gangs ----

class FennikRackGang : public FennikRack {
protected:
  void SetUp() override {
    GangBeingBuilt = 0;
    FennikRack::SetUp();
    partner = ModuleOf<tFennikRackModule>(right, mtFennikRack);
    ASSERT_NE(partner, nullptr);
  }
  void TearDown() override {
    GangBeingBuilt = 0;
    FennikRack::TearDown();
  }
  // The pair linked as the rack panel links it: left first, then right.
  void LinkPair() {
    Change(rack->StereoLinkControl, 1);
    Change(partner->StereoLinkControl, 1);
  }
  static bool SharesGang(tModule* a, tModule* b) {
    if (!a->GangedModules || a->GangedModules != b->GangedModules) return false;
    const auto& m = a->GangedModules->Modules;
    return std::count(m.begin(), m.end(), a) == 1 && std::count(m.begin(), m.end(), b) == 1;
  }
  tFennikRackModule* partner = nullptr;
};

TEST_F(FennikRackGang, ALinkedPairIsOneGangAndUnlinkingEndsIt) {
  // Another rack started a gang first: the pair must still get one of its
  // own, not that one.
  tFennikRackModule* third = ModuleOf<tFennikRackModule>(tConsole::FindGroup(cgFennikRack)->Channel(2), mtFennikRack);
  Change(third->GangControl, 1);
  const uint8_t first = modules::ChannelOf(third)->DataRec.GangMember;
  ASSERT_NE(first, 0);
  GangBeingBuilt = 0;

  LinkPair();
  const uint8_t gang = left->DataRec.GangMember;
  EXPECT_NE(gang, 0);
  EXPECT_NE(gang, first);
  EXPECT_EQ(right->DataRec.GangMember, gang);
  EXPECT_TRUE(SharesGang(rack, partner));
  EXPECT_EQ(rack->GangControl->OutputValue, float(gang));
  EXPECT_EQ(partner->GangControl->OutputValue, float(gang));
  EXPECT_EQ(GangBeingBuilt, 0) << "the gang being built before the pair comes back";

  Change(rack->StereoLinkControl, 0);
  Change(partner->StereoLinkControl, 0);
  EXPECT_EQ(left->DataRec.GangMember, 0);
  EXPECT_EQ(right->DataRec.GangMember, 0);
  EXPECT_EQ(rack->GangedModules, nullptr);
  EXPECT_EQ(rack->GangControl->OutputValue, 0);
}

TEST_F(FennikRackGang, ResendingALinkedPairKeepsItsGang) {
  tFennikRackModule* third = ModuleOf<tFennikRackModule>(tConsole::FindGroup(cgFennikRack)->Channel(2), mtFennikRack);
  Change(third->GangControl, 1);
  GangBeingBuilt = 0;
  LinkPair();
  const uint8_t gang = left->DataRec.GangMember;
  ASSERT_GT(gang, 1);
  // The operator is building another gang meanwhile.
  GangBeingBuilt = 9;
  rack->ResendControllers();
  partner->ResendControllers();
  ServiceRTControls();
  EXPECT_EQ(GangBeingBuilt, 9);
  EXPECT_EQ(left->DataRec.GangMember, gang);
  EXPECT_EQ(right->DataRec.GangMember, gang);
  EXPECT_TRUE(SharesGang(rack, partner));
}

TEST_F(FennikRackGang, APressJoinsTheGangBeingBuiltOrLeavesIt) {
  Change(rack->GangControl, 1);
  const uint8_t gang = left->DataRec.GangMember;
  ASSERT_NE(gang, 0);
  EXPECT_EQ(GangBeingBuilt, gang) << "a new gang is the one being built";
  Change(partner->GangControl, 1);
  EXPECT_EQ(right->DataRec.GangMember, gang);
  EXPECT_TRUE(SharesGang(rack, partner));
  // Racks ganged without being linked stay so through a resend.
  rack->ResendControllers();
  ServiceRTControls();
  EXPECT_EQ(left->DataRec.GangMember, gang);
  // A member's press takes it out.
  Change(partner->GangControl, 0);
  EXPECT_EQ(right->DataRec.GangMember, 0);
  EXPECT_EQ(left->DataRec.GangMember, gang);
}

TEST_F(FennikRackGang, ARecalledGangNumberIsTheGangToBeIn) {
  Recall(rack->GangControl, 5);
  EXPECT_EQ(left->DataRec.GangMember, 5);
  EXPECT_EQ(rack->GangControl->OutputValue, 5);
  Recall(partner->GangControl, 5);
  EXPECT_TRUE(SharesGang(rack, partner));
  // Another number moves the rack there; 0 takes it out.
  Recall(rack->GangControl, 7);
  EXPECT_EQ(left->DataRec.GangMember, 7);
  EXPECT_EQ(right->DataRec.GangMember, 5);
  Recall(rack->GangControl, 0);
  EXPECT_EQ(left->DataRec.GangMember, 0);
  EXPECT_EQ(GangBeingBuilt, 0) << "a recall builds no gang";
}

}  // namespace
