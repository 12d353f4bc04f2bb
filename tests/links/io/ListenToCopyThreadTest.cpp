// The "Listen to Copied Audio" command of the Audio I-O panel, as the
// program registers it: the input sockets whose audio is copied listen to
// the copy, the others are left alone, and a local change is passed on.
#include "core/modules/ModuleEngineFixture.h"

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/modules/SocketModules.h"
#include "core/model/RackTable.h"
#include "links/metering/Metering.h"
#include "screens/io/AudioIOCommands.h"

using namespace moduletest;

namespace {

class ListenToCopyCommand : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    InstallReceiveDispatcher();
    ClearRackTable();
    BuildConsole();
    ListenToCopiedAudio = false;
    InstallAudioIOCommands();
    NetworkLayerHooks.SendPanelCommand = [this](uint16_t, uint16_t sub, int32_t, int32_t value, bool) {
      passedOn.push_back(sub * 10 + value);
    };
  }
  void TearDown() override {
    NetworkLayerHooks = tNetworkLayerHooks();
    FreeCommandList();
    ListenToCopiedAudio = false;
    ClearRackTable();
    ModuleEngine::TearDown();
  }
  static tInputSocketModule* In(int n) { return InputSocketOf(TheConsole->FindChannelID(uint16_t(0x1C00 | n))); }
  void Execute(int32_t Value) {
    CommandList->Execute(uint16_t(kAudioIOCommand), uint16_t(kListenToCopiedAudioCommand), 0, tCommandValue(Value),
                         true);
    ServiceRTControls();
    Arrived();
  }
  std::vector<int> passedOn;
};

TEST_F(ListenToCopyCommand, CopiedSocketsListenAndTheSwitchToggles) {
  RackTable[1].Slots[9][0] = 1;
  tInputSocketModule* copied = In(0);
  tInputSocketModule* plain = In(1);
  Change(copied->CopyToRouteControl, BitsFloat(int32_t(0x4F000000)));
  Execute(1);
  EXPECT_TRUE(ListenToCopiedAudio);
  EXPECT_EQ(copied->ListenToCopyControl->OutputValue, 1);
  EXPECT_EQ(plain->ListenToCopyControl->OutputValue, 0);
  Execute(-1);
  EXPECT_FALSE(ListenToCopiedAudio);
  EXPECT_EQ(copied->ListenToCopyControl->OutputValue, 0);
  EXPECT_EQ(passedOn, (std::vector<int>{121, 120}));
}

}  // namespace
