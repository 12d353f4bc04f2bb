// What the console model asks of the monitoring, through the console's own
// callers: removing every route of a channel reaches the monitoring
// sources' and speaker sets' routes through the route commands of the
// Sources and Speakers panels (not passed on to peers), and only once
// those are registered; the monitor matrix's free inputs are the control
// room's.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorMatrix.h"
#include "core/modules/MonitorSources.h"
#include "screens/monitoring/MonitorSourcesRoutes.h"
#include "screens/monitoring/Sources.h"
#include "screens/monitoring/Speakers.h"
#include "support/ConsoleFixture.h"

namespace {

using consoletest::ConsoleWorld;

// One command run: group, sub-ID, index, value, passed on.
using tRun = std::tuple<uint16_t, uint16_t, int32_t, int32_t, bool>;

class MonitorSourcesRoutes : public ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    SourcesList().Clear();
    SpeakersList().Clear();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[1] = 1;
    Build(rec);
    TheConsole->CreateModules();
    EnsureCommandList();
    InstallMonitorSourcesRoutes();
    InstallSourcesPanel();
    InstallSpeakersPanel();
    // The route commands are the test's own, recording; the hooks the
    // panels set stay.
    FreeCommandList();
    EnsureCommandList();
  }
  void TearDown() override {
    FreeCommandList();
    SourcesList().Clear();
    SpeakersList().Clear();
    SpeakersList().LastAssignedID = 0;
    ConsoleWorld::TearDown();
  }
  // The panels' route commands, each recording what it was run with.
  void RegisterPanelRouteCommands() {
    for (auto [id, sub] : {std::pair<uint16_t, uint16_t>{1601, 4}, {1602, 4}, {1602, 5}, {1602, 6}, {1602, 15}})
      CommandList->CreateItem(
          id, sub, "route", 0,
          [this, id = id](tCommandList*, uint16_t aSub, int32_t anIndex, const tCommandValue& v, bool ToNetwork) {
            ran.emplace_back(id, aSub, anIndex, v.Int, ToNetwork);
          },
          0, 0);
  }
  std::vector<tRun> ran;
};

TEST_F(MonitorSourcesRoutes, RemovingAChannelsRoutesRunsThePanelsRouteCommands) {
  const uint16_t aux = ChannelIDOf(cgAuxOutputs, 0);
  ASSERT_NE(TheConsole->FindChannelID(aux), nullptr);
  const int32_t route = int32_t(uint32_t(aux) << 16);
  auto* source = new tAudioSource(2);
  source->GetFeedMatrix(1)->SignalID = route | 0x100;
  SourcesList().Add(new tAudioSource(1));
  SourcesList().Add(source);
  auto* set = new tSpeakers(2);
  set->SpeakerData[1].ReturnRoute = route;
  SpeakersList().Add(set);

  // Before the panels come the uses are found and left as they are.
  EXPECT_TRUE(TheConsole->UnrouteAllUsing(aux, true, true, true, false));
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(source->GetFeedMatrix(1)->SignalID, route | 0x100);

  RegisterPanelRouteCommands();
  EXPECT_TRUE(TheConsole->UnrouteAllUsing(aux, true, true, true, false));
  // The sources answer first; the speakers only when no source held it.
  EXPECT_EQ(ran, (std::vector<tRun>{{1601, 4, 0x00010001, 0, false}}));
  ran.clear();
  source->GetFeedMatrix(1)->SignalID = 0;
  EXPECT_TRUE(TheConsole->UnrouteAllUsing(aux, true, true, true, false));
  EXPECT_EQ(ran, (std::vector<tRun>{{1602, 5, 0x00000001, 0, false}}));
  ran.clear();
  // Only the sources take solo signals.
  source->GetFeedMatrix(0)->SignalID = route;
  EXPECT_TRUE(TheConsole->UnrouteInputsUsingSolo(aux));
  EXPECT_EQ(ran, (std::vector<tRun>{{1601, 4, 0x00010000, 0, false}}));
  ran.clear();
  source->GetFeedMatrix(0)->SignalID = 0;
  EXPECT_FALSE(TheConsole->UnrouteInputsUsingSolo(aux));
  EXPECT_TRUE(ran.empty());
}

TEST_F(MonitorSourcesRoutes, TheFreeMatrixInputsAreTheControlRooms) {
  ASSERT_TRUE(ModelScreenHooks.MonitorMatrixUnusedInputs);
  ASSERT_NE(ControlRoomModule, nullptr);
  tMonitorMatrix& matrix = *ControlRoomModule->MonitorMatrix;
  matrix.ClearMatrix();
  EXPECT_EQ(ModelScreenHooks.MonitorMatrixUnusedInputs(), 64);
  tAudioSource wide(6);
  matrix.ConnectSource(&wide, true);
  EXPECT_EQ(ModelScreenHooks.MonitorMatrixUnusedInputs(), 58);
  matrix.ConnectSource(&wide, false);
  delete TheConsole;
  TheConsole = nullptr;
  EXPECT_EQ(ControlRoomModule, nullptr);
  EXPECT_EQ(ModelScreenHooks.MonitorMatrixUnusedInputs(), 0);
}

}  // namespace
