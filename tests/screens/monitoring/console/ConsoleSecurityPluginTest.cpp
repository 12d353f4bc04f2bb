// The plug-in server hears the console's security mode: every change of
// the lock goes to it as the bridge library's operation mode, and a server
// that has just loaded the session is told again. The stand-in plug-in
// server joins the real bridge library over loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "network/PluginLink.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "screens/monitoring/console/ConsoleSecurity.h"
#include "screens/monitoring/console/SecurityForm.h"
#include "screens/monitoring/console/SecurityPasswordForm.h"
#include "screens/monitoring/model/OperatorLock.h"
#include "support/LoopbackPort.h"
#include "support/SanitizedBuild.h"
#include "support/TempDir.h"
#include "tools/sim/pluginserver/PluginServerSim.h"
#include "ui/kit/TouchForms.h"

namespace consolesecurityplugintest {

using pluginsim::tArg;
using pluginsim::tFrame;
using pluginsim::tPluginServerSim;

// The bridge's OSC paths all begin with this root here, in both directions: NextMode compares a
// received path with it, and the load handshake is sent under it.
const std::string kServerRoot = "/waves.com/remote/";

// Runs the real link on loopback inside the test's own thread: the console end is driven by pumped
// window messages, the server end by a tPluginServerSim. Settings, hooks, the command list and the
// operator lock are globals, so whatever SetUp changes TearDown has to put back for the tests that
// follow.
class SecurityModeAtThePluginServer : public ::testing::Test {
protected:
  void SetUp() override {
    sys::SetProgramFolder(dir.path());
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    SetLogConsoleFolder([this] { return dir.path(); });
    savedIni = IniSettings;
    ConsoleName = "Tarsine5";
    NoEngine = true;
    SessionFileName.clear();
    ResetWavesLink();
    // The link reports by messages to the main window. This window takes that place and hands each
    // message number to HandleWavesMessage, which therefore runs only while the test pumps
    // messages.
    window = sys::AllocateHWnd([](sys::TMessage& m) { HandleWavesMessage(m.Msg); });
    MainWindowHandle.store(window);
    // Warnings and information are swallowed, and the callback passed with them is not called, so
    // no box can hold up the test.
    ModelConsoleHooks.ShowWarning = [](const std::string&, int, std::function<void()>) {};
    ModelConsoleHooks.ShowInformation = [](const std::string&, int, std::function<void()>) {};
    IniSettings.WavesEnabled = true;
    IniSettings.WavesProtocol = 1;
    IniSettings.SavedWavesProtocol = 1;
    IniSettings.WavesIPType = 1;
    IniSettings.WavesNetworkName = "lo";
    IniSettings.WavesKeepAliveInterval = -1;
    IniSettings.WavesMulticastGroup = "239.255.77.76";
    // Ports are picked at run time from the free ones. The TCP port is kept in the fixture as
    // well, because Join has to connect to the same one.
    IniSettings.WavesMulticastPort = testsupport::FreeLoopbackPort(true);
    port = testsupport::FreeLoopbackPort(false);
    IniSettings.WavesTcpListenPort = port;
    FreeCommandList();
    InstallPluginLink();
    InstallConsoleSecurity();
    // The library is linked into the program folder before CheckWavesDLLPresent runs, as
    // SetProgramFolder has pointed the program at this temporary folder.
    std::filesystem::create_symlink(std::string(KELVRAWAVES_LIBRARY_DIR) + "/" + kWavesBridgeFile,
                                    dir.path() + "/" + kWavesBridgeFile);
    CheckWavesDLLPresent();
  }
  void TearDown() override {
    // The server is still null when a test stopped before Join.
    if (server) server->Close();
    // Leaving Unattended opened the panel.
    if (SecurityForm) SecurityForm->ClosePanel(false);
    if (SecurityPasswordForm) {
      // The lock screen refuses RequestClose until CloseAllowed is set, so the flag has to come
      // first.
      SecurityPasswordForm->CloseAllowed = true;
      SecurityPasswordForm->RequestClose();
    }
    ResetWavesLink();
    // What the reset and the closings posted is handled while the window still exists; only then
    // is the handle cleared and the window freed.
    sys::ProcessMessages();
    MainWindowHandle.store(0);
    sys::DeallocateHWnd(window);
    NetworkLayerHooks = {};
    ModelConsoleHooks = {};
    OperatorLock = tOperatorLock();
    OperatorLockHooks = {};
    ScreenLayerHooks.RestoreLiveSecurity = nullptr;
    ResetModelHooks();
    FreeCommandList();
    IniSettings = savedIni;
    SessionFileName.clear();
    SetLogConsoleFolder(nullptr);
    sys::SetProgramFolder("");
  }
  // The stand-in server admitted by the link, answering every command.
  tPluginServerSim& Join() {
    // The handshake in order: connect, send a request under an id of 0x42 bytes, take the link's
    // answer, acknowledge it. The console end counts as joined only when WavesConnected turns
    // true, which needs the message loop of RunUntil.
    server = std::make_unique<tPluginServerSim>();
    server->AnswerCommands(true);
    pluginsim::tRequest r;
    r.Id.fill(0x42);
    tFrame answer;
    const uint32_t wait = 5000 * testsupport::kSlowFactor;
    EXPECT_TRUE(server->Connect("127.0.0.1", port));
    EXPECT_TRUE(server->SendRequest(r));
    EXPECT_TRUE(server->NextFrame(answer, wait));
    EXPECT_TRUE(server->SendAck());
    EXPECT_TRUE(sys::RunUntil([] { return WavesLink.WavesConnected; }, wait));
    return *server;
  }
  // The mode (after the command number) of the next SetOperationMode the
  // server receives, or "".
  std::string NextMode(uint32_t ms = 5000 * testsupport::kSlowFactor) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    tFrame f;
    while (std::chrono::steady_clock::now() < until) {
      // Each turn pumps the console's messages, then gives the server a short wait for a frame, so
      // both ends advance on one thread. Frames with another path are dropped, and a matching
      // frame without arguments gives "?" so that it differs from a timeout.
      sys::ProcessMessages();
      if (server->NextFrameOf(5, f, 20) && f.Path == kServerRoot + "SetOperationMode")
        return f.Args.empty() ? "?" : f.Args.back();
    }
    return "";
  }
  testsupport::TempDir dir;
  tConsoleIniSettings savedIni;
  sys::HWND window = 0;
  uint16_t port = 0;
  std::unique_ptr<tPluginServerSim> server;
};

// Follows the mode through three changes, then repeats the load handshake in Live and expects the
// mode once more without any new command.
TEST_F(SecurityModeAtThePluginServer, EveryChangeGoesAndALoadedServerIsToldAgain) {
  SessionFileName = dir.path() + "/Matinee.ses";
  NetworkLayerHooks.StartPluginLink(SessionFileName);
  tPluginServerSim& s = Join();
  // Password type 2 is the Unattended one. Without it the console would refuse mode 2 and the loop
  // below would wait for a message that never comes.
  CommandList->Execute(650, 2, 2, tCommandValue::OfText("night"), false);
  // The order makes each step a real change: Setup to 1, 1 to 2, 2 to 0.
  for (const int mode : {1, 2, 0}) {
    CommandList->Execute(650, 1, 0, mode, false);
    EXPECT_EQ(NextMode(), std::to_string(mode));
  }
  CommandList->Execute(650, 1, 0, 1, false);
  ASSERT_EQ(NextMode(), "1");
  // The load handshake: the server loads, then says it has.
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyRemoteOperation", {tArg{'i', 6, ""}, tArg{'i', 602, ""}}));
  // Both notifications carry the same arguments, 6 and 602, so the second is sent only after the
  // link has reached load state 2.
  ASSERT_TRUE(sys::RunUntil([] { return WavesLink.TesselLoadState == 2; }, 5000 * testsupport::kSlowFactor));
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyRemoteOperation", {tArg{'i', 6, ""}, tArg{'i', 602, ""}}));
  // The "1" of the change itself was already taken by the NextMode above, so this one can only
  // come from the finished load.
  EXPECT_EQ(NextMode(), "1") << "told again once loaded";
}

}  // namespace consolesecurityplugintest
