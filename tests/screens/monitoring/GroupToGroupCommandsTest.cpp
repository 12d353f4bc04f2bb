// The group-to-group commands (group 1630) through the command registry of
// a console started as the program starts, linked to the engine simulator:
// switching, defaulting and adjusting a node of a group's matrix, copying
// between groups, the undo copy over several groups, solo addresses by
// width, and what the engine gets each time for a group routed into a group
// of another width. Mirrored consoles get the local changes, over the
// network peer simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RackTable.h"
#include "core/model/RTControl.h"
#include "core/modules/FeedMatrix.h"
#include "network/NetTestPlace.h"
#include "core/modules/SoloMixMatrix.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/SoloMatrix.h"
#include "support/ConsoleFixture.h"
#include "support/MasterFormWorld.h"
#include "support/MirroredModelWorld.h"
#include "support/SimulatedEngine.h"
#include "SoloMixTestWorld.h"

// A named namespace: the test files of this program share unity units.
namespace g2gcommandstest {

// The engine parameter of a group output's leg gain into a target leg, and
// the group sends' route to a group.
constexpr uint8_t kLegGain = 36;
constexpr uint8_t kRouteToGroup = 9;

int32_t Bits(float g) {
  int32_t w;
  std::memcpy(&w, &g, 4);
  return w;
}

// The console's group outputs in order: two stereo groups, then two 5.1.
tChannel* Group(int Position) {
  tGroup* g = tConsole::FindGroup(cgGroupOutputs);
  return g && Position < g->Count() ? g->Channel(Position) : nullptr;
}

void Exec(uint16_t Sub, int32_t Index, int32_t Value) { CommandList->Execute(g2gcmd::kGroup, Sub, Index, Value, true); }

class GroupToGroupCommands : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    // As the program starts.
    InstallGroupToGroupSources();
    RegisterGroupToGroupCommands();
    ConsoleRec = tConsoleRec();
    ConsoleRec.nInputs[0] = 2;
    ConsoleRec.nGroups[1] = 2;
    ConsoleRec.nGroups[5] = 2;
    ASSERT_NO_FATAL_FAILURE(StartWithEngine(engine));
    ASSERT_EQ(tConsole::FindGroup(cgGroupOutputs)->Count(), 4);
    ASSERT_EQ(Group(0)->StereoMode(), smStereo);
    ASSERT_EQ(Group(2)->StereoMode(), sm51);
  }
  void TearDown() override {
    // No undo copy is left for the next test.
    if (CommandList) Exec(g2gcmd::kStoreUndo, 0, 0);
    SetSoloMixAddressing(nullptr, nullptr);
    EndFormAndEngine(engine);
    for (tRackRec& r : RackTable) r = tRackRec();
    EndWorld();
    ResetModelHooks();
  }
  void Reset() override {
    ResetRunState();
    NoEngine = true;
  }
  // Routes a group into another group, as a touch on its send would.
  void Route(tChannel* From, tChannel* Into) {
    tController* route = From->FindModule(mtGroupSend, 0)->FindController(uint8_t(Into->ID() & 0xFF), kRouteToGroup);
    ASSERT_NE(route, nullptr);
    route->SetOutputValue(true, true, 1.0f);
    ProcessQueuedInputs();
    ASSERT_TRUE(engine->Settle());
  }
  // The leg gains the engine got since the last settle from From into
  // Into: (leg, target leg) -> the last gain.
  std::map<std::pair<int, int>, float> LegGains(const tChannel* From, const tChannel* Into) {
    std::map<std::pair<int, int>, float> gains;
    EXPECT_TRUE(engine->Settle());
    for (const auto& m : engine->arrived) {
      if ((m.ID() & 0xFF) != kLegGain) continue;
      const int s = int(m.Channel()) - From->nAudioChannel;
      const int k = int(m.Band() & 0x0FFF) - Into->nAudioChannel;
      if (s < 0 || s >= From->StereoMode() || k < 0 || k >= Into->StereoMode()) continue;
      float g;
      const uint32_t w = m.Data(0);
      std::memcpy(&g, &w, 4);
      gains[{s, k}] = g;
    }
    return gains;
  }
  static tFeedMatrix* Leg(tChannel* Ch, int n) { return Ch->BussToBussMatrix->GetFeedMatrix(n); }

  std::unique_ptr<enginetest::tSimulatedEngine> engine;
};

TEST_F(GroupToGroupCommands, AreRegisteredAsTheChannelCopyAndTheMacrosExpectThem) {
  struct Case {
    uint16_t Sub;
    const char* Text;
    int32_t Max;
  };
  const Case cases[] = {
      {8, "Store CopyUndo Group Nodes", 0}, {9, "Recall CopyUndo Group Nodes", 0}, {10, "Copy Group Nodes", 0},
      {11, "Switch Group Node", 1},          {12, "Default Group Nodes", 0},         {13, "Adjust Group Node 0", 0},
      {17, "Adjust Group Node 4", 0},        {20, "Adjust Group Node 7", 0},
  };
  for (const Case& c : cases) {
    const tCommandRec* r = CommandList->Find(1630, c.Sub);
    ASSERT_NE(r, nullptr) << c.Sub;
    EXPECT_EQ(r->Description, c.Text);
    EXPECT_EQ(r->MacroGroup, 0) << "macros do not record node edits";
    EXPECT_EQ(r->MinValue, 0);
    EXPECT_EQ(r->MaxValue, c.Max);
    EXPECT_TRUE(r->ValueNames.empty());
  }
  EXPECT_EQ(CommandList->Find(1630, 21), nullptr);
}

TEST_F(GroupToGroupCommands, SwitchDefaultAndAdjustChangeOnlyTheNamedNodeOfALegThatExists) {
  using namespace g2gcmd;
  tChannel* stereo = Group(0);
  const uint16_t id = stereo->ID();
  struct Case {
    const char* What;
    uint16_t Sub;
    int32_t Index, Value;
    int Leg, DestMode, DestSignal;  // the node looked at
    float Before, After;
  };
  const Case cases[] = {
      {"switch off the left leg's stereo left", kSwitch, LegIndex(id, 0), NodeValue(2, 0, false), 0, 2, 0, 1.0f, 0.0f},
      {"switch on a node whose default is off", kSwitch, LegIndex(id, 0), NodeValue(6, 5, true), 0, 6, 5, 0.5012f, 0.5012f},
      {"switch on the 7.1 side left (table off)", kSwitch, LegIndex(id, 0), NodeValue(8, 1, true), 0, 8, 1, 0.0f, 0.8913f},
      {"a leg equal to the leg count", kSwitch, LegIndex(id, 2), NodeValue(2, 0, false), 0, 2, 0, 1.0f, 1.0f},
      {"a node beyond its width", kSwitch, LegIndex(id, 0), NodeValue(2, 2, false), 0, 2, 0, 1.0f, 1.0f},
      {"default the 5.1 centre of the left leg", kDefault, LegIndex(id, 0), NodeValue(6, 1), 0, 6, 1, 0.25f, 0.3981f},
      {"default of a node whose default is off", kDefault, LegIndex(id, 1), NodeValue(8, 1), 1, 8, 1, 0.25f, 0.0f},
      {"adjust leg 1's mono", uint16_t(kAdjustLeg0 + 1), AdjustIndex(id, 1, 0), Bits(0.125f), 1, 1, 0, 0.5012f, 0.125f},
      {"adjust a leg the group lacks", uint16_t(kAdjustLeg0 + 2), AdjustIndex(id, 1, 0), Bits(0.125f), 1, 1, 0, 0.5012f, 0.5012f},
      {"adjust to a gain that is no level", kAdjustLeg0, AdjustIndex(id, 1, 0), Bits(-1.0f), 0, 1, 0, 0.5012f, 0.5012f},
  };
  for (const Case& c : cases) {
    for (int n = 0; n < 2; ++n) Leg(stereo, n)->SetDefaults(false);
    if (c.Before != Leg(stereo, c.Leg)->GetNodeGain(c.DestMode, c.DestSignal))
      Leg(stereo, c.Leg)->SetNodeGain(c.DestMode, c.DestSignal, c.Before);
    const tMatrixNodes other = Leg(stereo, 1 - c.Leg)->Nodes;
    Exec(c.Sub, c.Index, c.Value);
    EXPECT_FLOAT_EQ(Leg(stereo, c.Leg)->GetNodeGain(c.DestMode, c.DestSignal), c.After) << c.What;
    EXPECT_EQ(Leg(stereo, 1 - c.Leg)->Nodes, other) << c.What << ": the other leg";
  }
  // Value 0 defaults the whole leg.
  for (float& g : Leg(stereo, 1)->Nodes) g = 0.5f;
  Exec(kDefault, LegIndex(id, 1), 0);
  EXPECT_EQ(Leg(stereo, 1)->Nodes, tAudioSource(2).GetFeedMatrix(1)->Nodes);
  // A channel that is no group has no source: nothing, and no fault.
  Exec(kSwitch, LegIndex(0x100, 0), NodeValue(1, 0, true));
}

TEST_F(GroupToGroupCommands, ANodeChangeSendsTheGroupsLegGainsToTheEngine) {
  using namespace g2gcmd;
  tChannel* stereo = Group(0);
  tChannel* surround = Group(2);
  Route(stereo, surround);
  Exec(kSwitch, LegIndex(stereo->ID(), 0), NodeValue(6, 1, false));
  auto gains = LegGains(stereo, surround);
  ASSERT_EQ(gains.size(), 12u) << "each leg into each target leg";
  EXPECT_EQ(gains[std::make_pair(0, 1)], 0.0f);
  EXPECT_EQ(gains[std::make_pair(1, 1)], Leg(stereo, 1)->GetNodeGain(6, 1));
  Exec(uint16_t(kAdjustLeg0 + 1), AdjustIndex(stereo->ID(), 6, 5), Bits(0.25f));
  gains = LegGains(stereo, surround);
  EXPECT_EQ(gains[std::make_pair(1, 5)], 0.25f);
  // Another group's change leaves this pair's gains alone.
  Exec(kSwitch, LegIndex(Group(1)->ID(), 0), NodeValue(6, 1, false));
  EXPECT_TRUE(LegGains(stereo, surround).empty());
}

TEST_F(GroupToGroupCommands, CopyTakesAllGainsBetweenEqualWidthsOnlyAndResendsTheDestination) {
  using namespace g2gcmd;
  tChannel* a = Group(0);
  tChannel* b = Group(1);
  tChannel* wide = Group(2);
  Route(b, wide);
  for (int n = 0; n < 2; ++n)
    for (float& g : Leg(a, n)->Nodes) g = 0.1f * float(n + 1);
  // Stereo into 5.1: nothing.
  const tMatrixNodes wideBefore = Leg(wide, 0)->Nodes;
  Exec(kCopy, wide->ID(), a->ID());
  EXPECT_EQ(Leg(wide, 0)->Nodes, wideBefore);
  ASSERT_TRUE(engine->Settle());
  // Stereo into stereo: both legs, and b's sends go again.
  Exec(kCopy, b->ID(), a->ID());
  EXPECT_EQ(Leg(b, 0)->Nodes, Leg(a, 0)->Nodes);
  EXPECT_EQ(Leg(b, 1)->Nodes, Leg(a, 1)->Nodes);
  const auto gains = LegGains(b, wide);
  ASSERT_EQ(gains.size(), 12u);
  EXPECT_FLOAT_EQ(gains.at({0, 3}), 0.1f);
  EXPECT_FLOAT_EQ(gains.at({1, 3}), 0.2f);
}

TEST_F(GroupToGroupCommands, TheUndoCopyKeepsSeveralGroupsAndItsRecallResendsEachOfThem) {
  using namespace g2gcmd;
  tChannel* wideA = Group(2);
  tChannel* wideB = Group(3);
  Route(Group(0), wideA);
  Route(Group(1), wideB);
  std::vector<std::vector<tMatrixNodes>> kept;
  for (int p = 0; p < 4; ++p) {
    kept.emplace_back();
    for (int n = 0; n < Group(p)->BussToBussMatrix->Count(); ++n) {
      Leg(Group(p), n)->SetNodeGain(1, 0, 0.01f * float(p + 1));
      kept.back().push_back(Leg(Group(p), n)->Nodes);
    }
  }
  // The first three groups, counted from the first.
  Exec(kStoreUndo, Group(0)->ID(), 3);
  EXPECT_EQ(GroupNodesUndoCount(), 3);
  for (int p = 0; p < 4; ++p)
    for (int n = 0; n < Group(p)->BussToBussMatrix->Count(); ++n)
      for (float& g : Leg(Group(p), n)->Nodes) g = 0.5f;
  ASSERT_TRUE(engine->Settle());
  Exec(kRecallUndo, 0, 0);
  EXPECT_EQ(GroupNodesUndoCount(), 0);
  for (int p = 0; p < 3; ++p)
    for (int n = 0; n < Group(p)->BussToBussMatrix->Count(); ++n)
      EXPECT_EQ(Leg(Group(p), n)->Nodes, kept[size_t(p)][size_t(n)]) << "group " << p << " leg " << n;
  EXPECT_EQ(Leg(Group(3), 0)->GetNodeGain(1, 0), 0.5f) << "the fourth group was not kept";
  // Both restored stereo groups' sends went to the engine again.
  {
    ASSERT_TRUE(engine->Settle());
    std::map<int, float> fromFirst, fromSecond;
    for (const auto& m : engine->arrived) {
      if ((m.ID() & 0xFF) != kLegGain) continue;
      float g;
      const uint32_t w = m.Data(0);
      std::memcpy(&g, &w, 4);
      if (m.Channel() == Group(0)->nAudioChannel && (m.Band() & 0xFFF) == wideA->nAudioChannel + 3) fromFirst[0] = g;
      if (m.Channel() == Group(1)->nAudioChannel && (m.Band() & 0xFFF) == wideB->nAudioChannel + 3) fromSecond[0] = g;
    }
    EXPECT_EQ(fromFirst[0], kept[0][0][tFeedMatrix::NodeIndex(6, 3)]);
    EXPECT_EQ(fromSecond[0], kept[1][0][tFeedMatrix::NodeIndex(6, 3)]);
  }
  // A second recall finds nothing.
  Leg(Group(0), 0)->SetNodeGain(1, 0, 0.75f);
  Exec(kRecallUndo, 0, 0);
  EXPECT_EQ(Leg(Group(0), 0)->GetNodeGain(1, 0), 0.75f);
}

TEST_F(GroupToGroupCommands, TheUndoCopyStopsAtTheEndOfTheGroupsAndACountOfNoneKeepsNone) {
  using namespace g2gcmd;
  struct Case {
    int FirstPosition;
    int32_t Count;
    int Kept;
  };
  const Case cases[] = {{3, 4, 1}, {0, 0, 0}, {1, -2, 0}, {0, 1 << 30, 4}};
  for (const Case& c : cases) {
    Exec(kStoreUndo, Group(c.FirstPosition)->ID(), c.Count);
    EXPECT_EQ(GroupNodesUndoCount(), c.Kept) << c.FirstPosition << " " << c.Count;
  }
  // A channel that does not exist keeps none, and frees the one before.
  Exec(kStoreUndo, 0x06F0, 2);
  EXPECT_EQ(GroupNodesUndoCount(), 0);
  // The last group alone, put back by its number.
  tChannel* last = Group(3);
  Leg(last, 4)->SetNodeGain(2, 1, 0.3f);
  Exec(kStoreUndo, last->ID(), 4);
  Leg(last, 4)->SetNodeGain(2, 1, 0.9f);
  Exec(kRecallUndo, 0, 0);
  EXPECT_EQ(Leg(last, 4)->GetNodeGain(2, 1), 0.3f);
}

TEST_F(GroupToGroupCommands, SoloAddressesReachTheSoloSourceOfTheirWidthWithSoloDefaults) {
  using namespace g2gcmd;
  std::map<int, std::unique_ptr<tAudioSource>> solo;
  for (int w : {2, 6}) {
    solo[w] = std::make_unique<tAudioSource>(uint8_t(w));
    for (int n = 0; n < w; ++n) solo[w]->GetFeedMatrix(n)->SetDefaults(true);
  }
  std::vector<std::pair<const tAudioSource*, const tFeedMatrix*>> told;
  SetSoloMixAddressing(
      [&](int w) { return solo.count(w) ? solo[w].get() : nullptr; },
      [&](tAudioSource* s, const tFeedMatrix* l) { told.push_back({s, l}); });
  const uint16_t soloStereo = ChannelIDOf(cgSolo, 2), soloWide = ChannelIDOf(cgSolo, 6);
  tChannel* stands = nullptr;
  EXPECT_EQ(FindGroupSource(soloStereo, &stands), solo[2].get());
  EXPECT_EQ(stands, TheConsole->FindChannelID(0x0B00));
  EXPECT_EQ(FindGroupSource(ChannelIDOf(cgSolo, 4)), nullptr) << "a width the solo mix has no source for";

  tFeedMatrix* left = solo[2]->GetFeedMatrix(0);
  left->SetNodeGain(3, 1, 0.7f);
  Exec(kDefault, LegIndex(soloStereo, 0), NodeValue(3, 1));
  EXPECT_EQ(left->GetNodeGain(3, 1), 0.0f) << "solo keeps a stereo leg off the centre";
  // Switching on reads the normal table, also for solo.
  Exec(kSwitch, LegIndex(soloStereo, 0), NodeValue(3, 1, true));
  EXPECT_EQ(left->GetNodeGain(3, 1), 0.3981f);
  Exec(kDefault, LegIndex(soloStereo, 0), 0);
  EXPECT_EQ(left->Nodes, [] {
    tFeedMatrix m(2, 0);
    m.SetDefaults(true);
    return m.Nodes;
  }());
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0].first, solo[2].get());
  EXPECT_EQ(told[0].second, left);
  // Copies between solo widths only where they are equal; a group's into
  // the solo source of its width.
  Exec(kCopy, soloWide, soloStereo);
  EXPECT_EQ(told.size(), 3u);
  for (float& g : Leg(Group(0), 1)->Nodes) g = 0.2f;
  Exec(kCopy, soloStereo, Group(0)->ID());
  EXPECT_EQ(solo[2]->GetFeedMatrix(1)->Nodes, Leg(Group(0), 1)->Nodes);
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[3].second, nullptr);
}

// ---- Mirrored consoles ----

class GroupToGroupMirroring : public consoletest::MirroredModelWorld {
protected:
  void Install(tConsoleRec& Rec) override {
    InstallGroupToGroupSources();
    RegisterGroupToGroupCommands();
    Rec.nGroups[1] = 1;
    Rec.nGroups[5] = 1;
  }
  void TearDown() override {
    solomixtest::ReleaseSoloMixWorld();
    ReplaceSoloMixMatrix(nullptr);
    MirroredModelWorld::TearDown();
  }
  struct tSent {
    int Sub;
    int32_t Index, Value;
    bool operator==(const tSent&) const = default;
  };
  static std::vector<tSent> Sent1630(const std::vector<netsim::tWireMessage>& got) {
    std::vector<tSent> sent;
    for (const auto& m : got)
      if (m.Category() == 1 && m.IDhi() == 1630) sent.push_back({m.IDlo(), m.ListIndex(), m.IntValue()});
    return sent;
  }
  };

TEST_F(GroupToGroupMirroring, LocalChangesGoToThePeerAndThePeersActHereWithoutComingBack) {
  using namespace g2gcmd;
  netsim::tNetPeerSim& p = MirroredPeer();
  tChannel* stereo = TheConsole->FindChannelID(ChannelIDOf(cgGroupOutputs, 0));
  ASSERT_NE(stereo, nullptr);
  ASSERT_EQ(stereo->StereoMode(), smStereo);
  tFeedMatrix* left = stereo->BussToBussMatrix->GetFeedMatrix(0);
  // The peer's switch acts here and is not sent back.
  p.Send(netsim::CommandMessage(1, 1630, kSwitch, LegIndex(stereo->ID(), 0), NodeValue(2, 0, false)));
  ASSERT_TRUE(PumpUntil([&] { return left->GetNodeGain(2, 0) == 0.0f; }));
  // Local changes go out, in order, with their own values.
  const std::vector<tSent> local = {
      {kSwitch, LegIndex(stereo->ID(), 0), NodeValue(2, 0, true)},
      {kAdjustLeg0 + 1, AdjustIndex(stereo->ID(), 6, 2), Bits(0.5f)},
      {kDefault, LegIndex(stereo->ID(), 1), 0},
      {kStoreUndo, stereo->ID(), 2},
      {kRecallUndo, 0, 0},
  };
  for (const tSent& s : local) CommandList->Execute(kGroup, uint16_t(s.Sub), s.Index, s.Value, true);
  ASSERT_TRUE(PumpUntil([&] { return Sent1630(p.Received()).size() >= local.size(); }));
  EXPECT_EQ(Sent1630(p.Received()), local);
  // A change that names nothing goes nowhere, nor does one from elsewhere;
  // the next real change is the next thing the peer gets.
  CommandList->Execute(kGroup, kSwitch, LegIndex(stereo->ID(), 2), NodeValue(2, 0, true), true);
  CommandList->Execute(kGroup, kCopy, stereo->ID(), ChannelIDOf(cgGroupOutputs, 1), true);
  CommandList->Execute(kGroup, kSwitch, LegIndex(stereo->ID(), 1), NodeValue(2, 1, false), false);
  const tSent last = {kSwitch, LegIndex(stereo->ID(), 0), NodeValue(1, 0, false)};
  CommandList->Execute(kGroup, kSwitch, last.Index, last.Value, true);
  ASSERT_TRUE(PumpUntil([&] { return Sent1630(p.Received()).size() > local.size(); }));
  const std::vector<tSent> all = Sent1630(p.Received());
  ASSERT_EQ(all.size(), local.size() + 1);
  EXPECT_EQ(all.back(), last);
}

TEST_F(GroupToGroupMirroring, SoloAddressesGoToThePeerAndComeFromItAsTheGroupsDo) {
  using namespace g2gcmd;
  // As the program starts.
  ReplaceSoloMixMatrix(nullptr);
  InstallSoloMixMatrix();
  netsim::tNetPeerSim& p = MirroredPeer();
  const uint16_t soloLCR = ChannelIDOf(cgSolo, 3);
  tFeedMatrix* centre = CurrentSoloMixMatrix().GetMatrix(3)->GetFeedMatrix(1);
  ASSERT_NE(centre->GetNodeGain(1, 0), 0.0f);
  p.Send(netsim::CommandMessage(1, 1630, kSwitch, LegIndex(soloLCR, 1), NodeValue(1, 0, false)));
  EXPECT_TRUE(PumpUntil([&] { return centre->GetNodeGain(1, 0) == 0.0f; }));
  const std::vector<tSent> local = {
      {kAdjustLeg0 + 2, AdjustIndex(soloLCR, 6, 0), Bits(0.25f)},
      {kDefault, LegIndex(soloLCR, 1), 0},
  };
  for (const tSent& s : local) CommandList->Execute(kGroup, uint16_t(s.Sub), s.Index, s.Value, true);
  ASSERT_TRUE(PumpUntil([&] { return Sent1630(p.Received()).size() >= local.size(); }));
  EXPECT_EQ(Sent1630(p.Received()), local);
  EXPECT_EQ(CurrentSoloMixMatrix().GetMatrix(3)->GetFeedMatrix(2)->GetNodeGain(6, 0), 0.25f);
  EXPECT_NE(centre->GetNodeGain(1, 0), 0.0f) << "the default put the node back";
}

}  // namespace g2gcommandstest
