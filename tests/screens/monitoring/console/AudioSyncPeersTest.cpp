// Which audio sync commands a console passes to a mirroring peer, and how:
// the panel as a view, the sample rate as a panel setting, the video frame
// rate as a console command; the sync sources and the active role are this
// console's own and stay here. A scripted peer on a loopback place.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "console/commands/CommandManager.h"
#include "console/sessions/ConsoleOptions.h"
#include "network/NetConsoleWorld.h"
#include "platform/sys/Messages.h"
#include "screens/monitoring/console/AudioSync.h"
#include "screens/monitoring/console/AudioSyncForm.h"

namespace audiosyncpeerstest {

class AudioSyncPeers : public nettest::NetConsoleWorld {
protected:
  void SetUp() override {
    NetConsoleWorld::SetUp();
    InstallAudioSyncCommands();
  }
  void TearDown() override {
    if (AudioSyncForm) AudioSyncForm->FormClose();
    sys::ProcessMessages();
    ConsoleOptions = tConsoleOptionsRec();
    NetConsoleWorld::TearDown();
  }
  // (category, sub-ID, index, value) of every 1500 message the peer got.
  std::vector<std::tuple<int, int, int, int>> Sent() const {
    std::vector<std::tuple<int, int, int, int>> out;
    for (auto& m : PeerSim->Received())
      if (m.IDhi() == audiosync::kGroup) out.emplace_back(m.Category(), m.IDlo(), m.ListIndex(), m.IntValue());
    return out;
  }
};

TEST_F(AudioSyncPeers, TheRatesAndThePanelGoToTheMirroringPeerTheSourcesStayHere) {
  ASSERT_NO_FATAL_FAILURE(StartWindowed());
  // This console mirrored to the peer.
  MirroringMode = 2;
  MirroringPeer().ClearReceived();
  const struct {
    uint16_t sub;
    int32_t index, value;
  } runs[] = {{audiosync::subSyncSource, 0, 12}, {audiosync::subBackupSyncSource, 0, 1},
              {audiosync::subSampleRate, 0, 48000}, {audiosync::subVideoFrameRate, 0, 29},
              {audiosync::subPanel, 0, 1}, {audiosync::subSyncSource, 1, 10}};
  for (const auto& r : runs) CommandList->Execute(audiosync::kGroup, r.sub, r.index, r.value, true);
  // A change from a peer runs with the flag clear and goes nowhere.
  CommandList->Execute(audiosync::kGroup, audiosync::subSampleRate, 0, 44100, false);
  // The last one passed on: whatever the others sent has come before it.
  CommandList->Execute(audiosync::kGroup, audiosync::subVideoFrameRate, 0, 30, true);
  const std::vector<std::tuple<int, int, int, int>> want = {{10, audiosync::subSampleRate, 0, 48000},
                                                            {1, audiosync::subVideoFrameRate, 0, 29},
                                                            {11, audiosync::subPanel, 0, 1},
                                                            {1, audiosync::subVideoFrameRate, 0, 30}};
  EXPECT_TRUE(TickUntil([&] {
    const auto s = Sent();
    return !s.empty() && s.back() == want.back();
  }));
  EXPECT_EQ(Sent(), want);
}

}  // namespace audiosyncpeerstest
