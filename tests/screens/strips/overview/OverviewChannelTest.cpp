// The overview tiles: leg meters per channel type and width (place, width,
// binding), the overs by socket route, the dynamics section and gate
// lamps, large meters taking the dynamics' room, the double tile's layouts,
// per-leg dynamics of a wide group buss and its threshold marks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/model/ChannelTypes.h"
#include "screens/strips/overview/OverviewChannel.h"
#include "screens/strips/overview/OverviewWorld.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/MeterScales.h"
#include "ui/kit/Meters32.h"
#include "ui/kit/Sliders32.h"

namespace {

struct tLeg {
  int Left, Width;
};

std::vector<tLeg> Legs(const TOverviewChannelForm& t) {
  std::vector<tLeg> out;
  for (tVMeter32* m : t.ChannelMeters)
    if (m) out.push_back({m->Left(), m->Width()});
  return out;
}

bool SameLegs(const std::vector<tLeg>& a, const std::vector<tLeg>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Left != b[i].Left || a[i].Width != b[i].Width) return false;
  return true;
}

std::string Describe(const std::vector<tLeg>& legs) {
  std::string s;
  for (const tLeg& l : legs) s += std::to_string(l.Left) + "/" + std::to_string(l.Width) + " ";
  return s;
}

class OverviewTiles : public tOverviewWorld {
protected:
  void TearDown() override {
    tile.reset();
    big.reset();
    tOverviewWorld::TearDown();
  }
  TOverviewChannelForm& Tile(tChannel* c) {
    tile = std::make_unique<TOverviewChannelForm>(nullptr);
    tile->SetChannel(c);
    return *tile;
  }
  TOverviewX2ChannelForm& Big(tChannel* c) {
    big = std::make_unique<TOverviewX2ChannelForm>(nullptr);
    big->SetChannel(c);
    return *big;
  }
  std::unique_ptr<TOverviewChannelForm> tile;
  std::unique_ptr<TOverviewX2ChannelForm> big;
};

// Every kind of channel gets its legs where the layout table puts them.
TEST_F(OverviewTiles, LegMetersPerChannel) {
  struct {
    const char* What;
    int Type, Width, MultiMembers;
    std::vector<tLeg> Legs;
  } cases[] = {
      {"mono input", 1, 1, 0, {{5, 5}}},
      {"stereo input", 1, 2, 0, {{2, 5}, {7, 5}}},
      // Legs 0..5 at 1, 5, 3, 9, 11, 7: L, R, C, LFE, Ls, Rs side by side
      // as L C R LFE Ls Rs... in left and right pieces of 2.
      {"six-leg input", 1, 6, 0, {{1, 2}, {5, 2}, {3, 2}, {9, 2}, {11, 2}, {7, 2}}},
      {"stereo aux", cgAuxOutputs, 2, 0, {{2, 5}, {7, 5}}},
      {"control group", cgControlGroups, 0, 0, {}},
      // A multi of two members takes the stereo layout whatever its own width.
      {"multi of two", cgMultis, 0, 2, {{2, 5}, {7, 5}}},
      // Seven members in 1-pixel pieces, the outer ones a pixel wider.
      {"multi of seven", cgMultis, 0, 7, {{2, 2}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 2}}},
  };
  for (const auto& c : cases) {
    if (c.MultiMembers) JoinMulti(c.MultiMembers);
    tChannel* ch = c.Type == cgMultis ? Multi() : OfType(c.Type, c.Width);
    ASSERT_NE(ch, nullptr) << c.What;
    TOverviewChannelForm& t = Tile(ch);
    EXPECT_TRUE(SameLegs(Legs(t), c.Legs)) << c.What << ": " << Describe(Legs(t));
    for (tVMeter32* m : t.ChannelMeters) {
      if (m) {
        EXPECT_TRUE(m->Visible()) << c.What;
      }
    }
    EXPECT_FALSE(t.OvSmallMeter->Visible()) << "the template stays hidden";
    if (c.MultiMembers)
      for (int i = 0; i < c.MultiMembers; ++i) {
        tChannel* m = OfType(1, 1, i);
        m->DataRec.MultiChannelID = 0;
      }
  }
}

// Each leg meter is bound to its leg's meter: an input's post meters, an
// aux's own and its buss leg's, a multi's members'.
TEST_F(OverviewTiles, LegMeterBinding) {
  tChannel* stereo = OfType(1, 2);
  TOverviewChannelForm& a = Tile(stereo);
  EXPECT_EQ(a.ChannelMeters[0]->MessageHeader(), StripHeader(48, 1));
  EXPECT_EQ(a.ChannelMeters[1]->MessageHeader(), StripHeader(52, 1));
  EXPECT_EQ(TChannelForm::BoundController(a.ChannelMeters[1]), stereo->FindModule(1, 0)->FindController(0, 52));
  tChannel* aux = OfType(cgAuxOutputs, 2);
  TOverviewChannelForm& b = Tile(aux);
  EXPECT_EQ(b.ChannelMeters[0]->MessageHeader(), StripHeader(64, 14));
  EXPECT_EQ(b.ChannelMeters[1]->MessageHeader(), uint32_t(aux->DataRec.BussID) << 16 | StripHeader(64, 14));
  EXPECT_NE(TChannelForm::BoundController(b.ChannelMeters[1]), nullptr);
  JoinMulti(3);
  TOverviewChannelForm& m = Tile(Multi());
  ASSERT_EQ(Legs(m).size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(m.ChannelMeters[size_t(i)]->MessageHeader(), uint32_t(OfType(1, 1, i)->ID()) << 16 | StripHeader(48, 1));
  // A multi's tile follows its members' routes.
  EXPECT_EQ(m.RouteTallies.size(), 3u);
  Tile(stereo);
  EXPECT_TRUE(tile->RouteTallies.empty());
}

// The overs follow the input socket and the next one; an internal source
// shows none.
TEST_F(OverviewTiles, OversFollowTheInputSockets) {
  tChannel* in = OfType(1, 2);
  struct {
    int32_t Route;
    bool Shown;
  } cases[] = {{int32_t(29u << 24 | 3u << 16), true}, {int32_t(27u << 24 | 1u << 16), false}, {0, false}};
  for (const auto& c : cases) {
    in->DataRec.InputRoute = c.Route;
    TOverviewChannelForm& t = Tile(in);
    EXPECT_EQ(t.ChannelOvers[0]->Visible(), c.Shown) << std::hex << c.Route;
    EXPECT_EQ(t.ChannelOvers[1]->Visible(), c.Shown) << std::hex << c.Route;
    if (c.Shown) {
      EXPECT_EQ(t.ChannelOvers[0]->MessageHeader(), uint32_t(c.Route) + 4424u);
      EXPECT_EQ(t.ChannelOvers[1]->MessageHeader(), uint32_t(TheConsole->FindNextSocketRoute(c.Route)) + 4424u);
    } else {
      EXPECT_EQ(t.ChannelOvers[0]->MessageHeader(), 0u);
    }
  }
}

// Mute, solo, fader and inserts per type; a control group mutes with
// parameter 34 and has no meters or dynamics; unbinding hides all but the
// background.
TEST_F(OverviewTiles, KeysPerTypeAndUnbinding) {
  struct {
    int Type;
    bool InsertA, InsertB, Mute;
    uint8_t MuteParameter;
  } cases[] = {
      {1, true, true, true, 29},
      {cgAuxOutputs, true, true, true, 29},
      {cgControlGroups, false, false, true, 34},
      {cgSoftChannels, false, false, true, 34},
  };
  for (const auto& c : cases) {
    tChannel* ch = OfType(c.Type);
    ASSERT_NE(ch, nullptr) << c.Type;
    TOverviewChannelForm& t = Tile(ch);
    EXPECT_EQ(t.OvInsertAButton->Visible(), c.InsertA) << c.Type;
    EXPECT_EQ(t.OvInsertBButton->Visible(), c.InsertB) << c.Type;
    EXPECT_EQ(t.OvMuteButton->Visible(), c.Mute) << c.Type;
    EXPECT_EQ(t.OvMuteButton->MessageHeader() & 0xFF, c.MuteParameter) << c.Type;
    EXPECT_TRUE(t.OvFader->Visible()) << c.Type;
    EXPECT_EQ(t.NumberLabel->Caption(), std::to_string(ch->DataRec.nLogicalChannel));
    if (c.Type != cgControlGroups && c.Type != cgSoftChannels) {
      EXPECT_NE(TChannelForm::BoundController(t.OvFader), nullptr) << c.Type;
    }
    if (c.Type == cgControlGroups) {
      EXPECT_TRUE(Legs(t).empty());
      EXPECT_FALSE(t.OvDynamicsGRMeter->Visible());
      EXPECT_FALSE(t.OvGateRedInd->Visible());
    }
  }
  tile->SetChannel(nullptr);
  for (int i = 0; i < tile->ComponentCount(); ++i) {
    if (auto* c = dynamic_cast<ui::TControl*>(tile->Components(i)); c && c != tile->BackgroundBevel) {
      EXPECT_FALSE(c->Visible()) << c->Name;
    }
  }
  EXPECT_TRUE(tile->BackgroundBevel->Visible());
}

// The compressor switched in shows the input and gain-reduction meters
// (split for a stereo channel); the gate switched in shows its lamps,
// which a gate level drives; the large-meter option takes the dynamics'
// room and lifts insert A beside insert B.
TEST_F(OverviewTiles, DynamicsGateLampsAndLargeMeters) {
  tChannel* stereo = OfType(1, 2);
  TOverviewChannelForm& t = Tile(stereo);
  EXPECT_FALSE(t.OvDynamicsGRMeter->Visible());
  SetOutput(TChannelForm::BoundController(t.OvCompInButton), 1);
  EXPECT_TRUE(t.OvDynamicsGRMeter->Visible());
  EXPECT_TRUE(t.OvLeftDynamicsInMeter->Visible());
  EXPECT_TRUE(t.OvRightDynamicsInMeter->Visible());
  EXPECT_FALSE(t.OvDynamicsInMeter->Visible());
  EXPECT_EQ(t.OvInsertAButton->Top(), t.OvLeftDynamicsInMeter->Top() - 12);
  EXPECT_FALSE(t.OvGateRedInd->Visible());
  SetOutput(TChannelForm::BoundController(t.OvGateInButton), 1);
  EXPECT_TRUE(t.OvGateYellowInd->Visible());
  // The gate level: the yellow lamp's glyph by how far below full it is.
  struct {
    int Level, Yellow, Green;
  } levels[] = {{255, 7, 1}, {254, 7, 0}, {253, 6, 0}, {250, 5, 0}, {128, 1, 0}, {127, 0, 0}, {0, 0, 0}};
  for (const auto& l : levels) {
    EXPECT_EQ(TOverviewChannelForm::GateYellowGlyph(l.Level), l.Yellow) << l.Level;
    t.OvGateRedInd->SetValue(l.Level);
    EXPECT_EQ(t.OvGateYellowInd->Value(), l.Yellow) << l.Level;
    EXPECT_EQ(t.OvGateGreenInd->Value(), l.Green) << l.Level;
  }
  // A gate in compressor mode lights no gate lamps.
  SetOutput(TChannelForm::BoundController(t.GateModeTallyButton), 2);
  EXPECT_FALSE(t.OvGateYellowInd->Visible());
  SetOutput(TChannelForm::BoundController(t.GateModeTallyButton), 0);
  // Large meters for the inputs.
  tConsole::FindGroup(1)->OverviewOptions = 1;
  TOverviewChannelForm& l = Tile(OfType(1, 1));
  SetOutput(TChannelForm::BoundController(l.OvCompInButton), 1);
  EXPECT_TRUE(SameLegs(Legs(l), {{3, 8}})) << Describe(Legs(l));
  EXPECT_EQ(l.ChannelMeters[0]->Height(), l.OvLargeMeter->Height());
  EXPECT_FALSE(l.OvDynamicsGRMeter->Visible());
  EXPECT_FALSE(l.OvGateRedInd->Visible());
  EXPECT_EQ(l.OvInsertAButton->Top(), l.OvInsertBButton->Top() - 9);
  EXPECT_EQ(l.InsertALabel->Top(), l.InsertBLabel->Top() - 9);
}

// The double tile: its own leg layouts, a multi laid out by its own
// width, and no threshold marks for a control group.
TEST_F(OverviewTiles, DoubleTileLayouts) {
  struct {
    const char* What;
    int Type, Width, MultiMembers;
    std::vector<tLeg> Legs;
  } cases[] = {
      {"mono input", 1, 1, 0, {{9, 9}}},
      {"stereo input", 1, 2, 0, {{4, 9}, {15, 9}}},
      {"six-leg input", 1, 6, 0, {{1, 4}, {10, 4}, {5, 4}, {19, 4}, {23, 4}, {14, 4}}},
      {"multi of four", cgMultis, 0, 4, {{6, 4}, {10, 4}, {14, 4}, {18, 4}}},
      {"multi of eight", cgMultis, 0, 8, {{5, 3}, {8, 2}, {10, 2}, {12, 2}, {14, 2}, {16, 2}, {18, 2}, {20, 3}}},
  };
  for (const auto& c : cases) {
    if (c.MultiMembers) JoinMulti(c.MultiMembers);
    tChannel* ch = c.Type == cgMultis ? Multi() : OfType(c.Type, c.Width);
    ASSERT_NE(ch, nullptr) << c.What;
    TOverviewX2ChannelForm& t = Big(ch);
    EXPECT_EQ(t.Width(), 28);
    EXPECT_TRUE(SameLegs(Legs(t), c.Legs)) << c.What << ": " << Describe(Legs(t));
    if (c.MultiMembers) {
      EXPECT_FALSE(t.CompOvIndicator->Visible());
      for (int i = 0; i < c.MultiMembers; ++i) OfType(1, 1, i)->DataRec.MultiChannelID = 0;
    }
  }
  TOverviewX2ChannelForm& cg = Big(OfType(cgControlGroups));
  EXPECT_FALSE(cg.CompOvIndicator->Visible());
  EXPECT_FALSE(cg.GateOvIndicator->Visible());
  EXPECT_EQ(cg.OvFader, cg.Ov2Fader);
}

// A 5.1 group buss on a double tile: a dynamics input and gain-reduction
// meter per leg at offsets 0, 3, 2, 5, 6, 4 from the template, bound to
// each leg; rebound to a mono input the tile drops them.
TEST_F(OverviewTiles, WideGroupBussDynamicsPerLeg) {
  tChannel* group = OfType(cgGroupOutputs, 6);
  ASSERT_NE(group, nullptr);
  TOverviewX2ChannelForm& t = Big(group);
  ASSERT_EQ(t.DynamicsInMeters.size(), 6u);
  ASSERT_EQ(t.DynamicsGRMeters.size(), 6u);
  const int base = t.OvDynamicsInMeter->Left() - 2, grBase = t.OvDynamicsGRMeter->Left();
  const int offsets[] = {0, 3, 2, 5, 6, 4};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t.DynamicsInMeters[i]->Left(), base + offsets[i]) << i;
    EXPECT_EQ(t.DynamicsGRMeters[i]->Left(), grBase + offsets[i]) << i;
    EXPECT_EQ(t.DynamicsInMeters[i]->Width(), i == 0 || i == 4 ? 2 : 1) << i;
    const uint32_t leg = i == 0 ? group->ID() : uint32_t(group->DataRec.BussID + i - 1);
    EXPECT_EQ(t.DynamicsInMeters[i]->MessageHeader(), leg << 16 | StripHeader(48, 5)) << i;
    EXPECT_EQ(t.DynamicsGRMeters[i]->MessageHeader(), leg << 16 | StripHeader(12, 5)) << i;
    EXPECT_FALSE(t.DynamicsInMeters[i]->Visible());
  }
  SetOutput(TChannelForm::BoundController(t.OvCompInButton), 1);
  for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(t.DynamicsGRMeters[i]->Visible()) << i;
  EXPECT_FALSE(t.OvDynamicsGRMeter->Visible());
  t.SetChannel(OfType(1, 1));
  EXPECT_TRUE(t.DynamicsInMeters.empty());
  EXPECT_TRUE(t.DynamicsGRMeters.empty());
}

// The threshold marks: compressor or de-esser by the multiband mode, gate
// or side-chain compressor by the gate mode; none from meter standard 2.
TEST_F(OverviewTiles, ThresholdMarks) {
  TOverviewX2ChannelForm& t = Big(OfType(1, 1));
  SetOutput(TChannelForm::BoundController(t.OvCompInButton), 1);
  SetOutput(TChannelForm::BoundController(t.OvGateInButton), 1);
  struct {
    int Standard, MultiMode, GateMode;
    bool Comp, Desser, Gate, SideChain;
  } cases[] = {
      {0, 0, 0, true, false, true, false},
      {1, 2, 2, false, true, false, true},
      {0, 1, 1, true, false, true, false},
      {2, 0, 0, false, false, false, false},
  };
  for (const auto& c : cases) {
    SetOutput(TChannelForm::BoundController(t.MultiModeTallyButton), float(c.MultiMode));
    SetOutput(TChannelForm::BoundController(t.GateModeTallyButton), float(c.GateMode));
    t.SetMeterStandard(c.Standard);
    EXPECT_EQ(t.CompOvIndicator->Visible(), c.Comp) << c.Standard << c.MultiMode << c.GateMode;
    EXPECT_EQ(t.DesserOvIndicator->Visible(), c.Desser) << c.Standard << c.MultiMode << c.GateMode;
    EXPECT_EQ(t.GateOvIndicator->Visible(), c.Gate) << c.Standard << c.MultiMode << c.GateMode;
    EXPECT_EQ(t.CompSCOvIndicator->Visible(), c.SideChain) << c.Standard << c.MultiMode << c.GateMode;
  }
  t.SetMeterStandard(CurrentMeterStandard);
}

// A standard given to a channel's screens, whatever kind each is, rescales
// the tile's meters: the tile answers as a channel screen.
TEST_F(OverviewTiles, ATileTakesTheStandardAsAChannelScreen) {
  TOverviewChannelForm& t = Tile(OfType(1, 2));
  ASSERT_FALSE(Legs(t).empty());
  TChannelForm& screen = t;
  for (int standard : {0, 1, 6, 4}) {
    tVMeter32 reference(nullptr);
    SetMeterStandardColours(&reference, standard);
    screen.SetMeterStandard(standard);
    for (tVMeter32* m : t.ChannelMeters) {
      if (m) {
        EXPECT_EQ(m->MaxValue, reference.MaxValue) << standard;
      }
    }
  }
  screen.SetMeterStandard(CurrentMeterStandard);
}

}  // namespace
