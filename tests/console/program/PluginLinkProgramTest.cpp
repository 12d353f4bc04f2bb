// The console's normal run with the plug-in server link enabled in its ini
// (the bridge library in its program folder): the stand-in plug-in server
// finds the console by its IPv4 discovery, joins it, and a session the
// operator saves from the save screen reaches it under its plug-in name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackPort.h"
#include "NormalRun.h"
#include "platform/net/Net.h"
#include "tools/sim/pluginserver/PluginServerSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

const std::string kPluginRoot = "/waves.com/remote/";
const std::string kPluginGroup = "239.255.77.76";

std::vector<uint32_t> PluginPixelsOf(const ShownForm& screen, int left, int top, int width, int height) {
  const int l = screen.X(left), t = screen.Y(top);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, screen.X(left + width) - l, screen.Y(top + height) - t));
}

// No window but the screens and helpers shown at the start (the word
// boxes of a step before fade by themselves; a press would only put them
// away).
bool NoNewWindow(const NormalRun& run) {
  for (const ui::TShownWindow& w : ui::WindowSystemShownWindows()) {
    bool known = false;
    for (const ui::TShownWindow& b : run.screens) known = known || (b.Place == w.Place && b.Title == w.Title);
    if (!known) return false;
  }
  return true;
}

// The main menu's Files key and its panel; the panel's Save As key; the
// save screen with its file-name field and Save key.
constexpr int kMenuFilesX = 128, kMenuFilesY = 16;
constexpr int kFilesLeft = 85, kFilesTop = 33, kFilesWidth = 87, kFilesHeight = 368;
constexpr int kSaveAsX = kFilesLeft + 43, kSaveAsY = kFilesTop + 100 + 16;
constexpr int kSaveScreenLeft = 4, kSaveScreenTop = 89;
constexpr int kNameFieldX = 234 + 130, kNameFieldY = 26 + 11;
constexpr int kSaveX = 960, kSaveY = 498 + 17;

// Opens the save screen from the menu; the menu takes no command while the
// console is busy (the key only closes the panel), so the test presses
// again, a few times at most, as an operator does.
bool OpenSaveScreen(const NormalRun& run) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::vector<uint32_t> panel = PluginPixelsOf(run.master, kFilesLeft, kFilesTop, kFilesWidth, kFilesHeight);
    if (!ClickAt(run.master, kMenuFilesX, kMenuFilesY)) return false;
    if (!WaitUntil(
            [&] { return PluginPixelsOf(run.master, kFilesLeft, kFilesTop, kFilesWidth, kFilesHeight) != panel; },
            10s * kSlow))
      continue;
    const std::vector<uint32_t> before =
        PluginPixelsOf(run.master, kSaveScreenLeft + 900, kSaveScreenTop + 100, 110, 400);
    if (!ClickAt(run.master, kSaveAsX, kSaveAsY)) return false;
    if (WaitUntil(
            [&] {
              return PluginPixelsOf(run.master, kSaveScreenLeft + 900, kSaveScreenTop + 100, 110, 400) != before;
            },
            5s * kSlow))
      return true;
  }
  return false;
}

}  // namespace

TEST(PluginLinkProgram, TheServerFindsAndJoinsTheConsoleAndASavedSessionReachesIt) {
  NormalRun run;
  const std::string projects = run.Folder() + "/fixed/Projects";
  std::filesystem::create_directories(projects);
  run.SetDrives({run.Folder() + "/fixed"});
  const uint16_t multicastPort = testsupport::FreeLoopbackPort(true, net::AnyAddress),
                 listenPort = testsupport::FreeLoopbackPort(false, net::AnyAddress);
  std::ofstream(run.Home() + "/Tarsine5.ini", std::ios::app)
      << "WavesEnabled=1\nWavesProtocol=1\nWavesIPType=1\nWavesNetworkName=lo\nWavesKeepAliveInterval=-1\n"
      << "WavesMulticastGroup=" << kPluginGroup << "\nWavesMulticastPort=" << multicastPort
      << "\nWavesTcpListenPort=" << listenPort << "\n";
  std::filesystem::create_symlink(std::string(KELVRAWAVES_LIBRARY_DIR) + "/libKelvraWavesDLL.so",
                                  run.Home() + "/libKelvraWavesDLL.so");
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Waves_Initialise() = 0") != std::string::npos; }, 20s * kSlow))
      << run.Log();

  // The server looks for the console on the multicast group, then joins.
  std::vector<uint8_t> reply;
  ASSERT_TRUE(WaitUntil(
      [&] {
        return pluginsim::Discover(kPluginGroup, multicastPort, pluginsim::DiscoveryRequest(), net::LoopbackAddress,
                                   1000, reply);
      },
      20s * kSlow))
      << "no discovery reply";
  pluginsim::tPluginServerSim server;
  server.AnswerCommands(true);
  pluginsim::tRequest request;
  request.Id.fill(0x5C);
  pluginsim::tFrame frame;
  ASSERT_TRUE(server.Connect("127.0.0.1", listenPort));
  ASSERT_TRUE(server.SendRequest(request));
  ASSERT_TRUE(server.NextFrame(frame, 10000 * kSlow));
  ASSERT_EQ(frame.Command, 1u);
  ASSERT_TRUE(server.SendAck());
  // A second after the join the console asks for the server's racks.
  ASSERT_TRUE(WaitUntil([&] { return server.NextFrameOf(5, frame, 200) && frame.Path == kPluginRoot + "GetRacksInfo"; },
                        20s * kSlow))
      << run.Log();

  // The operator saves the session under a new name. A press the busy
  // console did not take saves nothing (no log line): the steps are
  // pressed again then, as an operator would, a few times at most.
  const ShownForm save = run.master.Panel(kSaveScreenLeft, kSaveScreenTop);
  const std::string saving = "saving session " + projects + "/gig.ses";
  bool saved = false;
  for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
    ASSERT_TRUE(WaitUntil([&] { return NoNewWindow(run); }, 20s * kSlow)) << programtest::ShownWindowsText();
    ASSERT_TRUE(OpenSaveScreen(run)) << "Save As opens no save screen";
    ASSERT_TRUE(ClickAt(save, kNameFieldX, kNameFieldY));
    std::this_thread::sleep_for(300ms);  // the editor opens on the release
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(ui::WindowSystemKey("BackSpace"));
    ASSERT_TRUE(ui::WindowSystemType("Gig") && ui::WindowSystemKey("Return"));
    ASSERT_TRUE(ClickAt(save, kSaveX, kSaveY));
    saved = WaitUntil([&] { return run.Log().find(saving) != std::string::npos; }, 10s * kSlow);
  }
  ASSERT_TRUE(saved) << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil([&] { return server.NextFrameOf(5, frame, 200) && frame.Path == kPluginRoot + "SaveSession"; },
                        30s * kSlow))
      << run.Log();
  ASSERT_TRUE(frame.Decoded);
  ASSERT_EQ(frame.Args.size(), 3u);
  EXPECT_EQ(frame.Args[1], "gig");
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(projects + "/gig.ses"); }, 20s * kSlow));
  EXPECT_TRUE(WaitUntil([&] { return run.Log().find("Waves_SaveSession (gig) = 0") != std::string::npos; }, 10s * kSlow))
      << run.Log();

  // The console's close closes the link: the server's connection ends.
  run.console->Close(30s);
  EXPECT_TRUE(server.WaitClosed(10000));
  EXPECT_NE(run.Log().find("Waves_Release = 0"), std::string::npos) << run.Log();
  server.Close();
}
