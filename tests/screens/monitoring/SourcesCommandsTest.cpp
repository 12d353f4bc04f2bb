// The commands of the Sources panel (group 1601) through the registry, on a
// built console: what each does to the monitoring sources, what it leaves
// alone for indices that name nothing, the reconnection of a source the
// control room listens to (its routes and nodes reach the engine link
// again), the model's route clearing through the route command, and the
// changes a mirrored peer receives and sends.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorSources.h"
#include "network/NetTestPlace.h"
#include "screens/monitoring/Sources.h"
#include "support/ConsoleFixture.h"
#include "support/MirroredModelWorld.h"
#include "support/ModelTestTree.h"

namespace sourcescommandstest {

using consoletest::ConsoleWorld;

// Runs the Sources commands through the registry and checks the source list, the control room's
// selection and what is sent out. The first fixture builds a console without a window and captures
// the messages for the engine; the second joins a simulated peer and compares the commands it
// receives. Sources are addressed by their place in the list, so a delete shifts the later ones.
// The list and the registry are global, so the fixtures clear the list around each test, and the
// message capture has to be emptied before a step whose messages are counted.
constexpr uint8_t kMatrixModule = 8, kMatrixRoute = 0, kNodeGain = 36, kNodeOff = 37;

int32_t Bits(float f) {
  int32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
// Packs width, signal and switch state: NodeValue(2, 1, true) is 0x02010001. The default command
// reads the same width and signal fields.
int32_t NodeValue(int Width, int Signal, bool On) {
  return int32_t(uint32_t(Width) << 24 | uint32_t(Signal) << 16 | (On ? 1u : 0u));
}

class SourcesCommands : public ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SourcesList().Clear();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 8;
    Build(rec);
    // The control room module comes into being here; the assign and listening tests reach its
    // source controls through the global pointer checked next.
    TheConsole->CreateModules();
    ASSERT_NE(ControlRoomModule, nullptr);
    EnsureCommandList();
    InstallSourcesPanel();
    // Made last, after the console is built, so the messages of building it are not among those
    // counted.
    capture = std::make_unique<modeltest::tEngineCapture>();
  }
  void TearDown() override {
    capture.reset();
    FreeCommandList();
    SourcesList().Clear();
    ResetModelHooks();
    ConsoleWorld::TearDown();
  }
  static void Run(uint16_t Sub, int32_t Index, int32_t Value) {
    CommandList->Execute(srccmd::kGroup, Sub, Index, Value, false);
  }
  // A route holds the channel ID in its upper 16 bits. Its negative asks for the route to be
  // cleared.
  static int32_t Aux(int n) { return int32_t(uint32_t(ChannelIDOf(cgAuxOutputs, uint8_t(n))) << 16); }
  static tAudioSource* Source(int i) { return SourcesList().AudioSource(i); }
  // The monitor-matrix messages sent since the last look.
  struct tMatrixSent {
    int Routes = 0, Nodes = 0;
  };
  // Takes the captured messages out and counts the routes and node gains among them. Because the
  // capture is emptied, a second call straight after gives zeros; tests also call it just to throw
  // away what came before.
  tMatrixSent MatrixSent() {
    tMatrixSent s;
    for (const modeltest::tSentMessage& m : capture->Take()) {
      // Messages of fewer than three words are passed over before their fields are looked at.
      if (m.Words.size() < 3 || m.Module() != kMatrixModule) continue;
      if (m.Parameter() == kMatrixRoute) ++s.Routes;
      if (m.Parameter() == kNodeGain || m.Parameter() == kNodeOff) ++s.Nodes;
    }
    return s;
  }
  std::unique_ptr<modeltest::tEngineCapture> capture;
};

TEST_F(SourcesCommands, AreRegisteredWithTheirDescriptionsAndRanges) {
  struct Case {
    uint16_t Sub;
    const char* Text;
    uint16_t Macro;
    int32_t Min, Max;
  };
  // Sub-commands 13 to 20 are the adjust commands of legs 0 to 7, one per leg, so 21 is the first
  // number past them and must be unknown.
  const Case cases[] = {
      {0, "Sources panel", 203, 0, 1},       {1, "New Source", 0, 1, 6},
      {2, "Rename Source", 0, -1, -1},       {3, "Assign Source", 0, 0, 12},
      {4, "Source Input Route", 0, 0, 0},    {9, "Delete Source", 0, 0, 0},
      {11, "Switch Source Node", 0, 0, 1},   {12, "Default Source Nodes", 0, 0, 0},
      {13, "Adjust Source Node 0", 0, 0, 0}, {20, "Adjust Source Node 7", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const tCommandRec* r = CommandList->Find(srccmd::kGroup, c.Sub);
    ASSERT_NE(r, nullptr) << c.Sub;
    EXPECT_EQ(r->Description, c.Text);
    EXPECT_EQ(r->MacroGroup, c.Macro) << c.Text;
    EXPECT_EQ(r->MinValue, c.Min) << c.Text;
    EXPECT_EQ(r->MaxValue, c.Max) << c.Text;
  }
  EXPECT_EQ(CommandList->Find(srccmd::kGroup, 21), nullptr);
}

TEST_F(SourcesCommands, EachHandlerChangesItsSourceAndNothingForIndicesThatNameNothing) {
  Run(srccmd::kNew, 0, 6);
  Run(srccmd::kNew, 1, 2);
  ASSERT_EQ(SourcesList().Count(), 2);
  EXPECT_EQ(Source(0)->Count(), 6);
  EXPECT_EQ(Source(0)->StereoMode, 6);
  // An untouched source of the same width serves as the reference for the default nodes, so no
  // gains are written out here.
  const tAudioSource fresh(6);
  for (int l = 0; l < 6; ++l) EXPECT_EQ(Source(0)->GetFeedMatrix(l)->Nodes, fresh.GetFeedMatrix(l)->Nodes) << l;

  // Names are cut to 15 characters, and "Surround return" is exactly the first 15 of this text.
  CommandList->Execute(srccmd::kGroup, srccmd::kRename, 0, tCommandValue::OfText("Surround return feed"), false);
  EXPECT_EQ(Source(0)->Name, "Surround return");
  Run(srccmd::kAssign, 1, 4);
  EXPECT_EQ(Source(1)->AssignedButton, 4);

  tFeedMatrix* left = Source(0)->GetFeedMatrix(0);
  struct Case {
    const char* Name;
    uint16_t Sub;
    int32_t Index, Value;
    int32_t Route;     // of leg 0 afterwards
    float StereoLeft;  // leg 0's stereo left node afterwards
  };
  const float stereoLeft = left->GetNodeGain(2, 0);
  // The rows run in order on the same sources, and each states the full outcome for leg 0 of
  // source 0, so a row that should do nothing repeats the values before it. An adjust index holds
  // the source from bit 16, the width in the next byte and the signal in the lowest: 0x00000200 is
  // source 0, width 2, signal 0.
  const Case cases[] = {
      {"a route", srccmd::kInputRoute, srccmd::LegIndex(0, 0), Aux(2), Aux(2), stereoLeft},
      {"a negative route clears it", srccmd::kInputRoute, srccmd::LegIndex(0, 0), -Aux(2), 0, stereoLeft},
      {"a route again", srccmd::kInputRoute, srccmd::LegIndex(0, 0), Aux(3), Aux(3), stereoLeft},
      {"a route of another source", srccmd::kInputRoute, srccmd::LegIndex(1, 0), Aux(4), Aux(3), stereoLeft},
      {"a leg beyond the width", srccmd::kInputRoute, srccmd::LegIndex(0, 6), Aux(5), Aux(3), stereoLeft},
      {"a source beyond the list", srccmd::kInputRoute, srccmd::LegIndex(2, 0), Aux(5), Aux(3), stereoLeft},
      {"a node off", srccmd::kSwitchNode, srccmd::LegIndex(0, 0), NodeValue(2, 0, false), Aux(3), 0},
      {"a node of no width", srccmd::kSwitchNode, srccmd::LegIndex(0, 0), NodeValue(9, 0, true), Aux(3), 0},
      {"a node on", srccmd::kSwitchNode, srccmd::LegIndex(0, 0), NodeValue(2, 0, true), Aux(3), stereoLeft},
      {"an adjusted node", srccmd::kAdjustLeg0, int32_t(0x00000200), Bits(0.25f), Aux(3), 0.25f},
      {"an adjusted node of leg 1", srccmd::kAdjustLeg0 + 1, int32_t(0x00000200), Bits(0.5f), Aux(3), 0.25f},
      {"no number", srccmd::kAdjustLeg0, int32_t(0x00000200), Bits(std::nanf("")), Aux(3), 0.25f},
      {"the leg's defaults", srccmd::kDefaultNodes, srccmd::LegIndex(0, 0), 0, Aux(3), stereoLeft},
  };
  for (const Case& c : cases) {
    Run(c.Sub, c.Index, c.Value);
    EXPECT_EQ(left->SignalID, c.Route) << c.Name;
    EXPECT_EQ(left->GetNodeGain(2, 0), c.StereoLeft) << c.Name;
  }
  // The rows aimed elsewhere did take effect, on source 1 and on leg 1; they were not simply
  // ignored.
  EXPECT_EQ(Source(1)->GetFeedMatrix(0)->SignalID, Aux(4));
  EXPECT_EQ(Source(0)->GetFeedMatrix(1)->GetNodeGain(2, 0), 0.5f);

  Run(srccmd::kAssign, 5, 3);
  Run(srccmd::kDelete, 5, 0);
  CommandList->Execute(srccmd::kGroup, srccmd::kRename, 7, tCommandValue::OfText("x"), false);
  EXPECT_EQ(SourcesList().Count(), 2);
  Run(srccmd::kDelete, 1, 0);
  ASSERT_EQ(SourcesList().Count(), 1);
  EXPECT_EQ(Source(0)->Name, "Surround return");
}

TEST_F(SourcesCommands, DefaultingOneNodeLeavesTheRestOfTheLeg) {
  Run(srccmd::kNew, 0, 6);
  tFeedMatrix* leg = Source(0)->GetFeedMatrix(2);
  // One odd value in all nodes makes a node that is wrongly defaulted stand out.
  for (float& g : leg->Nodes) g = 0.125f;
  // 0x02010000 names width 2, signal 1. A value of 0 would default the whole leg.
  Run(srccmd::kDefaultNodes, srccmd::LegIndex(0, 2), 0x02010000);
  // A width w has signals 0 to w-1, which makes 36 nodes over the eight widths.
  for (int w = 1; w <= 8; ++w)
    for (int s = 0; s < w; ++s) {
      const float expected = w == 2 && s == 1 ? leg->DefaultNodeGain(2, 1, false) : 0.125f;
      EXPECT_EQ(leg->GetNodeGain(w, s), expected) << w << "/" << s;
    }
}

TEST_F(SourcesCommands, AssigningSwitchesTheOldButtonOffAndDeletingUnassignsFirst) {
  Run(srccmd::kNew, 0, 2);
  Run(srccmd::kAssign, 0, 2);
  tController* two = ControlRoomModule->SourceControls[2];
  ASSERT_NE(two, nullptr);
  two->SetFromSurfaceNow(false, 1);
  // Bit n of SourcesSelected stands for source button n, so button 2 is mask 4.
  ASSERT_NE(ControlRoomModule->SourcesSelected & (1u << 2), 0u);
  // Moving a source that is being listened to must first release its old button, or the control
  // room would keep a selection with no source behind it.
  Run(srccmd::kAssign, 0, 5);
  EXPECT_EQ(two->OutputValue, 0.0f);
  EXPECT_EQ(ControlRoomModule->SourcesSelected & (1u << 2), 0u);
  EXPECT_EQ(Source(0)->AssignedButton, 5);

  tController* five = ControlRoomModule->SourceControls[5];
  five->SetFromSurfaceNow(false, 1);
  ASSERT_NE(ControlRoomModule->SourcesSelected & (1u << 5), 0u);
  Run(srccmd::kDelete, 0, 0);
  EXPECT_EQ(SourcesList().Count(), 0);
  EXPECT_EQ(five->OutputValue, 0.0f);
  EXPECT_EQ(ControlRoomModule->SourcesSelected & (1u << 5), 0u);
}

TEST_F(SourcesCommands, ASourceListenedToIsReconnectedAndTheOthersAreNot) {
  Run(srccmd::kNew, 0, 2);
  Run(srccmd::kNew, 1, 2);
  Run(srccmd::kAssign, 0, 1);
  Run(srccmd::kAssign, 1, 2);
  // Routed before the button is pressed, so that listening connects a real input and AssignedInput
  // can be checked.
  Run(srccmd::kInputRoute, srccmd::LegIndex(0, 0), Aux(0));
  ControlRoomModule->SourceControls[1]->SetFromSurfaceNow(false, 1);
  ASSERT_NE(Source(0)->GetFeedMatrix(0)->AssignedInput, 0);
  // Throws away the messages that assigning and selecting caused, so the first row counts its own
  // alone.
  MatrixSent();
  struct Case {
    const char* Name;
    uint16_t Sub;
    int32_t Index, Value;
    bool Resent;
  };
  const Case cases[] = {
      {"a route of the heard source", srccmd::kInputRoute, srccmd::LegIndex(0, 1), Aux(1), true},
      {"a node of the heard source", srccmd::kSwitchNode, srccmd::LegIndex(0, 0), NodeValue(2, 1, true), true},
      {"a trim of the heard source", srccmd::kAdjustLeg0, int32_t(0x00000201), Bits(0.3f), true},
      {"defaults of the heard source", srccmd::kDefaultNodes, srccmd::LegIndex(0, 0), 0, true},
      {"a route of the other", srccmd::kInputRoute, srccmd::LegIndex(1, 0), Aux(4), false},
      {"a node of the other", srccmd::kSwitchNode, srccmd::LegIndex(1, 0), NodeValue(2, 1, true), false},
  };
  for (const Case& c : cases) {
    Run(c.Sub, c.Index, c.Value);
    const tMatrixSent s = MatrixSent();
    if (c.Resent) {
      EXPECT_GT(s.Routes, 0) << c.Name;
      EXPECT_GT(s.Nodes, 0) << c.Name;
      // Leg 0 must be connected even after the row that routed leg 1, because the whole source is
      // reconnected.
      EXPECT_NE(Source(0)->GetFeedMatrix(0)->AssignedInput, 0) << c.Name << ": connected again";
    } else {
      EXPECT_EQ(s.Routes + s.Nodes, 0) << c.Name;
    }
  }
}

TEST_F(SourcesCommands, AChannelGoingAwayClearsTheLegThroughTheRouteCommandAndReconnects) {
  Run(srccmd::kNew, 0, 2);
  Run(srccmd::kAssign, 0, 1);
  Run(srccmd::kInputRoute, srccmd::LegIndex(0, 1), Aux(6));
  ControlRoomModule->SourceControls[1]->SetFromSurfaceNow(false, 1);
  MatrixSent();
  EXPECT_TRUE(TheConsole->UnrouteAllUsing(ChannelIDOf(cgAuxOutputs, 6), true, true, true, false));
  EXPECT_EQ(Source(0)->GetFeedMatrix(1)->SignalID, 0);
  // A route message shows that the heard source was reconnected, beyond the change in the model.
  EXPECT_GT(MatrixSent().Routes, 0);
}

// ---- Mirrored consoles ----

class SourcesMirroring : public consoletest::MirroredModelWorld {
protected:
  void Install(tConsoleRec& Rec) override {
    SourcesList().Clear();
    EnsureCommandList();
    InstallSourcesPanel();
    Rec.nAuxes[0] = 2;
  }
  void TearDown() override {
    MirroredModelWorld::TearDown();
    SourcesList().Clear();
  }
  using tSent = tPeerCommand;
  static std::vector<tSent> Sent1601(const std::vector<netsim::tWireMessage>& got) {
    return PeerCommands(got, srccmd::kGroup, true);
  }
};

TEST_F(SourcesMirroring, LocalChangesGoToThePeerAndThePeersActHereWithoutComingBack) {
  netsim::tNetPeerSim& p = MirroredPeer();
  // This source comes from the peer. It is missing from the expected list below, so an echo of it
  // would make the comparison fail.
  p.Send(netsim::CommandMessage(1, srccmd::kGroup, srccmd::kNew, 0, 2));
  ASSERT_TRUE(PumpUntil([] { return SourcesList().Count() == 1; }));
  const int32_t aux = int32_t(uint32_t(ChannelIDOf(cgAuxOutputs, 1)) << 16);
  // Source 0 is the peer's, so the local one is at 1 until the final delete moves it to 0. In the
  // adjust row, 0x00010600 is source 1, width 6, signal 0.
  const std::vector<tSent> local = {
      {srccmd::kNew, 1, 6, ""},
      {srccmd::kRename, 1, 0, "Surround return"},
      {srccmd::kAssign, 1, 3, ""},
      {srccmd::kInputRoute, srccmd::LegIndex(1, 2), aux, ""},
      {srccmd::kSwitchNode, srccmd::LegIndex(1, 0), NodeValue(2, 0, false), ""},
      {srccmd::kDefaultNodes, srccmd::LegIndex(1, 0), 0x02010000, ""},
      {srccmd::kAdjustLeg0 + 3, int32_t(0x00010600), Bits(0.5f), ""},
      {srccmd::kDelete, 0, 0, ""},
  };
  for (const tSent& s : local) {
    // The long text is executed while the cut one is expected: the peer gets the name as it stands
    // after the change.
    if (s.Sub == srccmd::kRename)
      CommandList->Execute(srccmd::kGroup, srccmd::kRename, s.Index, tCommandValue::OfText("Surround return feed"), true);
    else
      CommandList->Execute(srccmd::kGroup, uint16_t(s.Sub), s.Index, s.Value, true);
  }
  ASSERT_TRUE(PumpUntil([&] { return Sent1601(p.Received()).size() >= local.size(); }));
  EXPECT_EQ(Sent1601(p.Received()), local);
  ASSERT_EQ(SourcesList().Count(), 1);
  EXPECT_EQ(SourcesList().AudioSource(0)->Name, "Surround return");
  // The panel command and changes that name nothing stay here.
  CommandList->Execute(srccmd::kGroup, srccmd::kPanel, 0, 0, true);
  CommandList->Execute(srccmd::kGroup, srccmd::kSwitchNode, srccmd::LegIndex(4, 0), NodeValue(2, 0, true), true);
  CommandList->Execute(srccmd::kGroup, srccmd::kAssign, 0, 0, false);
  const tSent last = {srccmd::kAssign, 0, 7, ""};
  // A marker sent last. Once it has arrived, anything wrongly sent by the commands before it would
  // be there too, and the total would grow by more than one.
  CommandList->Execute(srccmd::kGroup, srccmd::kAssign, 0, 7, true);
  ASSERT_TRUE(PumpUntil([&] { return Sent1601(p.Received()).size() > local.size(); }));
  const std::vector<tSent> all = Sent1601(p.Received());
  ASSERT_EQ(all.size(), local.size() + 1);
  EXPECT_EQ(all.back(), last);
}

}  // namespace sourcescommandstest
