// The console the program builds when it starts without a session (its
// default racks, real modules, built and started by the main form) is
// saved and loaded again as the operator loads a session: every route,
// the rack table, the socket group lists and the device list come back as
// they were.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/SendModules.h"
#include "core/engine/EngineHooks.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "platform/sys/Sys.h"
#include "screens/monitoring/GroupToGroup.h"
#include "support/MasterFormWorld.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"

namespace {

// What a session must carry of a console's routing and IO, keyed so that a
// difference names its controller.
struct tRoutingState {
  std::vector<uint8_t> Racks;
  std::vector<std::pair<std::string, uint32_t>> InputGroups, OutputGroups;
  std::map<std::string, float> Values;
  std::map<uint16_t, std::vector<int32_t>> OutputSockets;
  std::vector<std::pair<int, int>> Groups;
  int Devices = 0;

  static tRoutingState Take() {
    tRoutingState s;
    s.Racks.resize(kRackTableBytes);
    for (int r = 0; r < kRackCount; ++r) PackRackRec(RackTable[r], s.Racks.data() + r * kRackRecBytes);
    s.InputGroups = InputSocketGroups.Lines;
    s.OutputGroups = OutputSocketGroups.Lines;
    TheConsole->ForEachModule([&s](tModule* m) {
      for (int32_t i = 0; i < m->Count(); ++i) {
        tController* c = m->Controller(i);
        // Meters are what the engine measured; the group sends' readout
        // counts the route changes the build made, not a setting.
        if (!c || !c->Lib || c->Lib->DataType == dtMeter) continue;
        if (c->ID.Module == mtGroupSend && c->ID.Parameter == ci::groupsend::Readout) continue;
        std::ostringstream k;
        k << int(c->ID.ChannelType) << "/" << int(c->ID.Channel) << " module " << int(c->ID.Module) << " band "
          << int(c->ID.Band) << " parameter " << int(c->ID.Parameter);
        s.Values[k.str()] = c->OutputValue;
      }
    });
    for (int32_t g = 0; g < TheConsole->Count(); ++g) {
      tGroup* group = TheConsole->Group(g);
      s.Groups.emplace_back(group->ID, group->Count());
      for (int32_t i = 0; i < group->Count(); ++i) {
        tChannel* ch = group->Channel(i);
        std::vector<int32_t> sockets;
        for (int32_t k = 0; ch->DataRec.OutputSockets && k < ch->DataRec.OutputSockets->Count(); ++k)
          sockets.push_back(ch->DataRec.OutputSockets->Integers(k));
        if (!sockets.empty()) s.OutputSockets[ch->ID()] = sockets;
      }
    }
    s.Devices = SessionIODevices ? SessionIODevices->Count() : 0;
    return s;
  }
};

class DefaultSession : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    // As the program starts: the monitoring screens give every group
    // output its feed matrix, and the type's default structure.
    InstallGroupToGroupSources();
    DefaultConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
    ConsoleRec = DefaultConsoleRec;
  }
  void TearDown() override {
    EndForm();
    SessionIODevices.reset();
    for (tRackRec& r : RackTable) r = tRackRec();
    InputSocketGroups.Clear();
    OutputSocketGroups.Clear();
    EndWorld();
    ResetModelHooks();
  }
  void Reset() override {
    ResetRunState();
    NoEngine = true;
  }
};

}  // namespace

TEST_F(DefaultSession, TheDefaultConsoleComesBackWholeFromItsOwnSession) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  ProcessQueuedInputs();
  const tRoutingState built = tRoutingState::Take();
  // The control room feeds the headphone outputs (internal outputs 2 and
  // 3) as the console is built.
  ASSERT_NE(built.Values.at("77/2 module 18 band 0 parameter 0"), 0.0f);
  ASSERT_NE(built.Values.at("77/3 module 18 band 0 parameter 0"), 0.0f);

  const std::string file = dir.file("default.ses");
  ASSERT_EQ(SaveSessionFile(file, fkind::Session), 0);
  ASSERT_EQ(LoadSession(file), 0);
  ProcessQueuedInputs();
  const tRoutingState loaded = tRoutingState::Take();

  EXPECT_EQ(loaded.Racks, built.Racks);
  EXPECT_EQ(loaded.InputGroups, built.InputGroups);
  EXPECT_EQ(loaded.OutputGroups, built.OutputGroups);
  EXPECT_EQ(loaded.Groups, built.Groups);
  EXPECT_EQ(loaded.OutputSockets, built.OutputSockets);
  EXPECT_EQ(loaded.Devices, built.Devices);
  for (const auto& [key, value] : built.Values) {
    const auto it = loaded.Values.find(key);
    if (it == loaded.Values.end())
      ADD_FAILURE() << key << " is missing after the load";
    else if (std::memcmp(&it->second, &value, sizeof value) != 0)
      ADD_FAILURE() << key << ": built " << value << ", loaded " << it->second;
  }
  for (const auto& [key, value] : loaded.Values)
    if (!built.Values.count(key)) ADD_FAILURE() << key << " is there only after the load";
}
