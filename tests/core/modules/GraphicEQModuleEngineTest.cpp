// The graphic EQ against the engine simulator: band gains and the trim go
// out held to the graphic EQ's range, the gains in decibels and the trim as
// a linear gain.
#include "ModuleEngineFixture.h"

#include "core/modules/GangBuilding.h"

#include "core/model/Group.h"
#include "core/modules/ModuleSupport.h"

using namespace moduletest;

namespace {

// Puts one graphic EQ channel with its real module on the built console and keeps the module in
// geq. SetUp also reads the engine header of band 0's gain into home, so a test can check that the
// module has an engine address before it trusts any message.
class GraphicEQ : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
    tGroup* g = tGroup::Create(TheConsole, cgGraphicEQs, 1, "", "");
    TheConsole->Add(g);
    g->Channel(0)->CreateModules();
    geq = ModuleOf<tGraphicEQModule>(g->Channel(0), mtGraphicEQ);
    ASSERT_NE(geq, nullptr);
    // Takes what creating the modules sent, so that the first Change of a test returns its own
    // messages only.
    Arrived();
    GetHeader(geq->FindController(0, 7), home);
  }
  void GetHeader(tController* c, tEngineHeader& h) { geq->GetEngineHeader(c->ID, 0, h); }

  tGraphicEQModule* geq = nullptr;
  tEngineHeader home;
};

// A gain set to 14 arrives as 12 and one set to -30 as -12, while 3.5 passes unchanged. The data
// word is the float's bits in decibels, with no conversion to a linear gain.
TEST_F(GraphicEQ, BandGainsAreHeldWithin12dBAndSentInDecibels) {
  ASSERT_FALSE(home.IsZero());
  const std::pair<float, float> cases[] = {{14, 12}, {-30, -12}, {3.5f, 3.5f}, {0, 0}};
  // The first, a middle and the last of the 32 bands, so an addressing slip at either end shows.
  for (int band : {0, 17, 31}) {
    tController* gain = geq->FindController(uint8_t(band), 7);
    tEngineHeader h;
    GetHeader(gain, h);
    for (auto [set, sent] : cases)
      EXPECT_EQ(Change(gain, set), (std::vector<tMsg>{{h.Module, 7, h.Band, h.Channel, W(sent)}}))
          << "band " << band << " " << set;
    // The low 12 bits of the header's band carry the EQ band; the bits above them hold the section
    // and are masked off.
    EXPECT_EQ(h.Band & 0x0FFF, band);
  }
}

// The limit applies in decibels before the conversion: -25 is held to -18, and DBToGain(-18) is
// what arrives.
TEST_F(GraphicEQ, TrimIsHeldWithin18dBAndSentAsAGain) {
  tController* trim = geq->FindController(0, 60);
  tEngineHeader h;
  GetHeader(trim, h);
  const std::pair<float, float> cases[] = {{-25, -18}, {24, 18}, {-6, -6}};
  for (auto [set, dB] : cases)
    EXPECT_EQ(Change(trim, set), (std::vector<tMsg>{{h.Module, 60, h.Band, h.Channel, W(DBToGain(dB))}})) << set;
}

TEST_F(GraphicEQ, SafeAndGangStayOffTheEngine) {
  tChannel* ch = modules::ChannelOf(geq);
  EXPECT_TRUE(Change(geq->FindController(0, 240), 1).empty());
  EXPECT_EQ(ch->DataRec.SnapshotSafe, 1);
  EXPECT_TRUE(Change(geq->FindController(0, 240), 0).empty());
  EXPECT_EQ(ch->DataRec.SnapshotSafe, 0);
  tController* gang = geq->FindController(0, 5);
  // The gang number comes by recall, not by a press: a press would build a gang instead of storing
  // 3 as given.
  EXPECT_TRUE(Recall(gang, 3).empty());
  EXPECT_EQ(ch->DataRec.GangMember, 3);
}

TEST_F(GraphicEQ, GraphicEQsJoinTheGangBeingBuiltAndItsModuleGang) {
  // The gang being built is global state, so it is cleared to make the first press start a new
  // one.
  GangBeingBuilt = 0;
  tGroup* g = tGroup::Create(TheConsole, cgGraphicEQs, 3, "", "");
  TheConsole->Add(g);
  // Only channels still without modules get them, so none is filled twice.
  for (int i = 0; i < 3; ++i)
    if (g->Channel(i)->Count() == 0) g->Channel(i)->CreateModules();
  auto gangOf = [&](int i) { return g->Channel(i)->FindModule(mtGraphicEQ, 0)->FindController(0, 5); };
  auto moduleOf = [&](int i) { return g->Channel(i)->FindModule(mtGraphicEQ, 0); };

  // The first press starts a gang, which the next press joins.
  Change(gangOf(0), 1);
  const uint8_t gang = g->Channel(0)->DataRec.GangMember;
  ASSERT_NE(gang, 0);
  EXPECT_EQ(GangBeingBuilt, gang);
  Change(gangOf(1), 1);
  EXPECT_EQ(g->Channel(1)->DataRec.GangMember, gang);
  // Must be checked first, since two null pointers would pass the comparison that follows.
  ASSERT_NE(moduleOf(0)->GangedModules, nullptr);
  EXPECT_EQ(moduleOf(0)->GangedModules, moduleOf(1)->GangedModules);
  EXPECT_EQ(gangOf(1)->OutputValue, float(gang));
  // A member's press leaves.
  Change(gangOf(1), 0);
  EXPECT_EQ(g->Channel(1)->DataRec.GangMember, 0);
  EXPECT_EQ(moduleOf(1)->GangedModules, nullptr);

  // A recall puts a graphic EQ in the recalled gang, modules and all.
  GangBeingBuilt = 0;
  // With no gang being built, membership can come only from the recalled number, and the recall
  // must not open a gang for building either.
  Recall(gangOf(2), float(gang));
  EXPECT_EQ(moduleOf(2)->GangedModules, moduleOf(0)->GangedModules);
  EXPECT_EQ(GangBeingBuilt, 0);
}

// The resend carries the held value: the 14 set here goes out again as 12.
TEST_F(GraphicEQ, AResendSendsEveryBandAndTheTrim) {
  Change(geq->FindController(0, 7), 14);
  geq->ResendControllers();
  const auto sent = Arrived();
  EXPECT_EQ(Only(sent, 7).size(), 32u);
  // Stops the test before the index below would read an empty vector.
  ASSERT_FALSE(Only(sent, 7).empty());
  EXPECT_EQ(Only(sent, 7)[0].Data, W(12.0f));
  EXPECT_EQ(Only(sent, 60).size(), 1u);
}

}  // namespace

namespace {

// A console built with graphic EQs has their channels, each with its
// graphic EQ module on an engine address of its own.
class BuiltGraphicEQs : public ModuleEngine {};

TEST_F(BuiltGraphicEQs, AConsoleBuiltWithGraphicEQsHasThemAtTheEngine) {
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  rec.nGraphicEQs = 2;
  Build(rec);
  TheConsole->CreateModules();
  Arrived();
  tGroup* g = tConsole::FindGroup(cgGraphicEQs);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->Count(), 2);
  std::vector<tEngineHeader> homes;
  for (int32_t i = 0; i < g->Count(); ++i) {
    auto* geq = ModuleOf<tGraphicEQModule>(g->Channel(i), mtGraphicEQ);
    ASSERT_NE(geq, nullptr) << i;
    tController* gain = geq->FindController(5, 7);
    ASSERT_NE(gain, nullptr);
    tEngineHeader h;
    geq->GetEngineHeader(gain->ID, 0, h);
    ASSERT_FALSE(h.IsZero()) << i;
    EXPECT_EQ(Change(gain, 4), (std::vector<tMsg>{{h.Module, 7, h.Band, h.Channel, W(4)}}));
    homes.push_back(h);
  }
  // A shared address would let one EQ's gain change the other's.
  EXPECT_FALSE(homes[0] == homes[1]);
}

}  // namespace
