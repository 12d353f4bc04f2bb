// The plug-in server link as the console runs it: the mode and identity it
// starts with, the bridge library loaded from the program folder and
// opened with the ini's settings, the stand-in plug-in server joining it
// over loopback, the console's requests reaching the server, and the
// server's notifications handled on the main window's thread.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/LoopbackPort.h"
#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/engine/EngineHooks.h"
#include "links/io/SystemStatus.h"
#include "links/metering/LinkHooks.h"
#include "network/ConsoleNetwork.h"
#include "network/PluginLink.h"
#include "network/model/WavesRacks.h"
#include "platform/net/Net.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "snapshots/SnapshotList.h"
#include "support/SanitizedBuild.h"
#include "support/SimulatedEngine.h"
#include "support/StoredCues.h"
#include "support/TempDir.h"
#include "tools/sim/pluginserver/PluginServerSim.h"

namespace {

using pluginsim::tAnswer;
using pluginsim::tArg;
using pluginsim::tFrame;
using pluginsim::tPluginServerSim;

// NextCommand compares whole paths, so a command matches only with this root before its name; the
// notifications the tests send carry the same root.
const std::string kServerRoot = "/waves.com/remote/";

// Mode 1 needs all three: enabled, protocol 1 and the bridge file. When enabled, everything else
// falls to mode 2, so protocol 2 gives 2 even with the bridge present; disabled gives 0 whatever
// the rest says.
TEST(PluginLinkSettings, TheModeFollowsTheSettingsAndTheBridgeFile) {
  struct {
    bool Enabled;
    int Protocol;
    bool Bridge;
    int Mode;
  } cases[] = {
      {false, 1, true, 0}, {true, 1, true, 1}, {true, 1, false, 2}, {true, 0, true, 2}, {true, 2, true, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WavesModeOf(c.Enabled, c.Protocol, c.Bridge), c.Mode) << c.Enabled << " " << c.Protocol << " " << c.Bridge;
}

// The number counts from 0 and is shown from 1, so 0 gives "-1". With 255 there is no number: the
// description takes its place, or "offline" when it is empty. With a real number the description
// is ignored, as the "x" shows.
TEST(PluginLinkSettings, IdentityStringsAndSessionNames) {
  EXPECT_EQ(WavesIdentityName("Tarsine5", 0, ""), "Tarsine5-1");
  EXPECT_EQ(WavesIdentityName("Tarsine5", 1, "x"), "Tarsine5-2");
  EXPECT_EQ(WavesIdentityName("Tarsine5", 255, ""), "Tarsine5-offline");
  EXPECT_EQ(WavesIdentityName("Tarsine5", 255, "FOH"), "Tarsine5-FOH");
  const std::string longName(40, 'N');
  // The length limit falls on the name with its dash, at 32 characters, before the number is
  // added. 40 letters keep 32 and lose the dash, giving 32 letters and "4"; 31 letters just leave
  // room for it, giving "-4".
  EXPECT_EQ(WavesIdentityName(longName, 3, ""), std::string(32, 'N') + "4");
  EXPECT_EQ(WavesIdentityName(std::string(31, 'N'), 3, ""), std::string(31, 'N') + "-4");
  EXPECT_EQ(WavesModelText("Tarsine 5"), "Tarsine 5|Rev2");
  // The model text is cut as a whole at 37 characters, so a name of 40 letters pushes the revision
  // suffix out altogether.
  EXPECT_EQ(WavesModelText(std::string(40, 'M')), std::string(37, 'M'));

  // An empty name stays empty instead of becoming a bare extension. Otherwise the old extension is
  // replaced and the folder kept, while the two calls on "My Show" drop the folder as well.
  EXPECT_EQ(WavesSessionWithExtension("", ".mrdb"), "");
  EXPECT_EQ(WavesSessionWithExtension("/p/Show.ses", ".mrdb"), "/p/Show.mrdb");
  EXPECT_EQ(TesselSessionName("/p/Projects/My Show.ses"), "My Show");
  // The extension comes from the link's state, not from a constant. Resetting the state brings
  // back ".mrdb", which also keeps this change from leaking into later tests.
  WavesLink.WavesSessionExtension = ".mrxs";
  EXPECT_EQ(WavesSessionFileName("/p/Projects/My Show.ses"), "My Show.mrxs");
  WavesLink = tWavesLinkState();
  EXPECT_EQ(WavesSessionFileName("/p/Projects/My Show.ses"), "My Show.mrdb");
}

TEST(PluginLinkSettings, TheSettingsRecordTakesTheIniValues) {
  tConsoleIniSettings ini;
  ini.WavesKeepAliveInterval = -1;
  ini.WavesConnectionTimeout = 1500;
  ini.WavesMulticastGroup = "ff12::7776";
  ini.WavesMulticastPort = 40123;
  ini.WavesTcpListenPort = 1667;
  ini.WavesLogLevel = 3;
  ini.WavesIPType = 1;
  ini.WavesConsoleDescription = "FOH";
  // Aligned as the console keeps it, so that its fields can be compared.
  alignas(8) WavesConnectionSettings s;
  // Each field gets a value of its own above, so that two swapped fields would show up as a
  // failure.
  FillWavesSettings(ini, s);
  EXPECT_EQ(s.WavesKeepAliveInterval, -1);
  EXPECT_EQ(s.WavesConnectionTimeout, 1500);
  // The record's strings carry their length in byte 0 and the text from byte 1 on, with no
  // reliance on a terminator: here byte 0 must be 10 for the ten characters of the group.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.WavesMulticastGroup + 1), s.WavesMulticastGroup[0]),
            "ff12::7776");
  EXPECT_EQ(s.WavesMulticastPort, 40123);
  EXPECT_EQ(s.WavesTcpListenPort, 1667);
  EXPECT_EQ(s.WavesLogLevel, 3);
  EXPECT_EQ(s.WavesIPType, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.ConsoleDescription + 1), s.ConsoleDescription[0]), "FOH");
  // Nothing above sets these two, and they have to come out as zero.
  EXPECT_EQ(s.WavesCommandSendTestInterval, 0);
  EXPECT_EQ(s.SimulateAudioNotification, 0);
}

// The console's side: a program folder of the test's own, the link's hooks
// filled as at program start, a main window on the test thread handling the
// link's messages, the operator's boxes caught.
class PluginLinkTest : public ::testing::Test {
protected:
  // Process-wide state is saved or reset before the link is installed, because the settings, the
  // hooks and the link's state are globals that outlive one test. A derived fixture that wants
  // other settings has to change them after this has run.
  void SetUp() override {
    sys::SetProgramFolder(dir_.path());
    SetLogConsoleFolder([this] { return dir_.path(); });
    // Copied before the first setting is changed, so that TearDown can put back exactly what was
    // there.
    savedIni_ = IniSettings;
    ConsoleName = "Tarsine5";
    NoEngine = true;
    SessionFileName.clear();
    ResetWavesLink();
    WavesRacks = tWavesRacksStore();
    // The link's messages are handled here on the test thread, and only while the test runs its
    // messages, as NextCommand does on each turn. A test that just sleeps would never see the
    // link's state change.
    window_ = sys::AllocateHWnd([](sys::TMessage& m) { HandleWavesMessage(m.Msg); });
    MainWindowHandle.store(window_);
    // The boxes are recorded instead of shown, so no test waits for an operator. These lambdas
    // hold this fixture's address and must be taken out again before it is destroyed.
    ModelConsoleHooks.ShowWarning = [this](const std::string& t, int, std::function<void()>) { Warnings.push_back(t); };
    ModelConsoleHooks.ShowInformation = [this](const std::string& t, int, std::function<void()>) {
      Infos.push_back(t);
    };
    MessageProc = [this](const std::string& t) { Lines.push_back(t); };
    IniSettings.WavesEnabled = true;
    IniSettings.WavesProtocol = 1;
    IniSettings.SavedWavesProtocol = 1;
    IniSettings.WavesIPType = 1;
    IniSettings.WavesNetworkName = "lo";
    IniSettings.WavesKeepAliveInterval = -1;
    IniSettings.WavesMulticastGroup = "239.255.77.76";
    // Fresh ports for each test, one for the multicast group and one for the listener, keep a test
    // from meeting the sockets of another.
    IniSettings.WavesMulticastPort = testsupport::FreeLoopbackPort(true);
    port_ = testsupport::FreeLoopbackPort(false);
    IniSettings.WavesTcpListenPort = port_;
    InstallPluginLink();
  }

  // Taken down in the order of use: the servers first, then the link, then the messages still
  // waiting, and the window last. The globals follow, so that the next test starts from nothing
  // left here.
  void TearDown() override {
    for (auto& s : servers_) s->Close();
    ResetWavesLink();
    // The boxes the link closed go with their release messages.
    sys::ProcessMessages();
    // Cleared before the window is freed, so that whoever reads the handle afterwards finds 0 and
    // not a window that is gone.
    MainWindowHandle.store(0);
    sys::DeallocateHWnd(window_);
    // Each hook is emptied by name. A hook newly filled by InstallPluginLink needs its line here
    // too, or it stays set for the tests that run after this one.
    NetworkLayerHooks.StartPluginLink = nullptr;
    NetworkLayerHooks.ClosePluginLink = nullptr;
    NetworkLayerHooks.PluginLinkMessage = nullptr;
    NetworkLayerHooks.PluginSaveSession = nullptr;
    NetworkLayerHooks.PluginLoadSession = nullptr;
    NetworkLayerHooks.PluginRenameSession = nullptr;
    NetworkLayerHooks.PluginDeleteSession = nullptr;
    NetworkLayerHooks.ReleasePluginLink = nullptr;
    NetworkLayerHooks.StopPluginAudio = nullptr;
    NetworkLayerHooks.RestorePluginAudio = nullptr;
    NetworkLayerHooks.ServicePluginLink = nullptr;
    NetworkLayerHooks.PluginTouchTurn = nullptr;
    NetworkLayerHooks.PluginTouchTurnTaken = nullptr;
    NetworkLayerHooks.PluginSetTempo = nullptr;
    NetworkPluginHooks.RemoveWavesMirror = nullptr;
    LinkNetworkHooks.ReturnFromPluginWindow = nullptr;
    ModelConsoleHooks.ShowWarning = nullptr;
    ModelConsoleHooks.ShowInformation = nullptr;
    MessageProc = nullptr;
    Logging.PluginServer = false;
    PluginLinkStatus = tPluginLinkStatus();
    WavesRacks = tWavesRacksStore();
    IniSettings = savedIni_;
    SessionFileName.clear();
    SnapshotList().Clear();
    // The folder function set in SetUp captures this fixture, so it must not outlive it.
    SetLogConsoleFolder(nullptr);
    sys::SetProgramFolder("");
  }

  // Has to come before Start, since the mode chosen there depends on the bridge being present.
  // Without this call a test gets the fallback to legacy mode.
  void PlaceBridge() {
    // A link is enough, as the library is looked up by its name in the program folder. Creating it
    // fails if the name is already taken, so call this once per test.
    std::filesystem::create_symlink(std::string(KELVRAWAVES_LIBRARY_DIR) + "/" + kWavesBridgeFile,
                                    dir_.path() + "/" + kWavesBridgeFile);
    // The presence of the bridge is a recorded fact, so it has to be looked up again once the file
    // is there.
    CheckWavesDLLPresent();
  }

  // Reads the whole file anew at each call; before the first line is written there is no file and
  // the result is empty.
  std::string LogText() {
    std::ifstream f(dir_.path() + "/Log.txt");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Searches everything logged since the test began. A line that was already there satisfies it at
  // once, so it can't tell a second occurrence of the same text from the first.
  bool LogShows(const std::string& text, uint32_t ms = 5000) {
    return sys::RunUntil([&] { return LogText().find(text) != std::string::npos; }, ms);
  }
  // Compares the whole text, line breaks included, and does not wait. Where the warning comes from
  // a message still to be handled, wrap it in sys::RunUntil.
  bool WarningShown(const std::string& text) {
    for (const auto& w : Warnings)
      if (w == text) return true;
    return false;
  }

  // A plug-in server admitted by the link, answering every command.
  tPluginServerSim& Join() {
    // Held by pointer, so that the reference returned for an earlier server stays valid when a
    // second Join makes the vector grow.
    servers_.push_back(std::make_unique<tPluginServerSim>());
    tPluginServerSim& s = *servers_.back();
    // Switched on before the connection exists, so that the first command after the admission is
    // already answered.
    s.AnswerCommands(true);
    pluginsim::tRequest r;
    r.Id.fill(0x42);
    tFrame answer;
    // The admission crosses threads on both sides: a busy sanitized run
    // takes longer than the console promises.
    const uint32_t wait = 5000 * testsupport::kSlowFactor;
    // These are EXPECTs because an ASSERT returns without a value and can't be used in a function
    // that returns a reference. After a failure here the test goes on and fails further down as
    // well.
    EXPECT_TRUE(s.Connect("127.0.0.1", port_));
    EXPECT_TRUE(s.SendRequest(r));
    // The order is fixed: the request, the frame with command 1 that admits the server, then the
    // acknowledgement.
    EXPECT_TRUE(s.NextFrame(answer, wait));
    EXPECT_EQ(answer.Command, 1u);
    EXPECT_TRUE(s.SendAck());
    // The server's side is done before the console's. The connected flag is what the tests rely
    // on, so Join returns only once it is set.
    EXPECT_TRUE(sys::RunUntil([] { return WavesLink.WavesConnected; }, wait));
    return s;
  }

  // The next command of that name the server receives; the console's
  // messages run meanwhile.
  bool NextCommand(tPluginServerSim& s, const std::string& name, tFrame& f, uint32_t ms = 5000) {
    // Frames are taken in the order they arrive, and one that is not the wanted command is
    // dropped. Tests must therefore ask for commands in the order the console sends them; one
    // skipped over can't be fetched later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      sys::ProcessMessages();
      // The short wait of 20 ms gives the messages a turn between looks, since a command may be
      // sent only when a message is handled. Frame kind 5 carries the commands, and the path then
      // tells which one it is.
      if (s.NextFrameOf(5, f, 20) && f.Path == kServerRoot + name) return true;
    }
    // With a short time limit this is how tests show that nothing was sent. It proves that only
    // for the span waited, and it uses up whatever other commands came in meanwhile.
    return false;
  }

  void Start(const std::string& sessionFile = "") { NetworkLayerHooks.StartPluginLink(sessionFile); }

  std::vector<std::string> Warnings, Infos, Lines;
  testsupport::TempDir dir_;
  tConsoleIniSettings savedIni_;
  sys::HWND window_ = 0;
  // The TCP port the link listens on, the same one as in the settings.
  uint16_t port_ = 0;
  // The servers live as long as the test, as Join hands out references to them; TearDown closes
  // them.
  std::vector<std::unique_ptr<tPluginServerSim>> servers_;
};

// Neither library is placed, so the start falls twice: from the bridge to legacy mode, then from
// legacy mode to off.
TEST_F(PluginLinkTest, TesselModeWithoutTheBridgeFileFallsBackToLegacyAndWithoutTheAgentStaysOff) {
  Start();
  // The count pins that both steps are reported, and the indexes below pin their order.
  ASSERT_EQ(Warnings.size(), 2u);
  EXPECT_EQ(Warnings[0], "Waves Tessel mode is not available\r\nThe libKelvraWavesDLL.so is not in the " + dir_.path() +
                             " folder. Reverting to Waves Legacy mode");
  EXPECT_EQ(Warnings[1], "Waves is not enabled\r\nThe DivaduVazozEradED DLL is not in the " + dir_.path() + " folder");
  EXPECT_FALSE(WavesLink.WavesTesselMode);
  EXPECT_FALSE(WavesLink.WavesEnabled);
  EXPECT_FALSE(WavesLink.WavesLinkStarted);
  // The next ini save stores legacy mode.
  EXPECT_EQ(IniSettings.SavedWavesProtocol, 0);
}

TEST_F(PluginLinkTest, TheServerJoinsAndASavedSessionReachesItUnderItsConvertedName) {
  PlaceBridge();
  // The result is checked without running messages first: the mode and the initialising flag are
  // already set when the start returns.
  Start("/show/Projects/Opening Night.ses");
  EXPECT_TRUE(Warnings.empty());
  EXPECT_TRUE(WavesLink.WavesTesselMode);
  // Stays set until a server has joined, which is why it is checked both before and after Join.
  EXPECT_TRUE(WavesLink.WavesInitialising);
  EXPECT_TRUE(PluginLinkStatus.InUse);
  // The initialise call gets the full path with the extension swapped from ".ses" to ".mrdb"; the
  // save further down carries the bare name instead.
  EXPECT_TRUE(LogShows("Waves_Initialise(/show/Projects/Opening Night.mrdb) = 0"));
  EXPECT_TRUE(LogShows("Waves network adapter = lo"));

  tPluginServerSim& s = Join();
  EXPECT_FALSE(WavesLink.WavesInitialising);
  EXPECT_FALSE(WavesLink.WavesLoading);
  // State 1 is the handshake's resting point after a join: nothing is loaded until the server asks
  // for it.
  EXPECT_EQ(WavesLink.TesselLoadState, 1);
  EXPECT_TRUE(PluginLinkStatus.Connected);
  // A second after the join the racks are asked for.
  tFrame f;
  EXPECT_TRUE(NextCommand(s, "GetRacksInfo", f));
  EXPECT_TRUE(LogShows("Waves_GetRacksInfo = 0"));

  // The session save of the session commands.
  NetworkLayerHooks.PluginSaveSession("/show/Projects/Opening Night.ses");
  ASSERT_TRUE(NextCommand(s, "SaveSession", f));
  ASSERT_TRUE(f.Decoded);
  // The command's own arguments start at index 1; index 0 is passed over throughout these tests.
  // Here that leaves the bare session name and a flag, "T" being OSC's true.
  ASSERT_EQ(f.Args.size(), 3u);
  EXPECT_EQ(f.Args[1], "Opening Night");
  EXPECT_EQ(f.Args[2], "T");
  EXPECT_TRUE(LogShows("Waves_SaveSession (Opening Night) = 0"));
  // The startup session is not the plug-in server's.
  NetworkLayerHooks.PluginSaveSession(StartupSessionFile);
  // Both spellings have to be left out, the constant and the file's full path in the program
  // folder.
  NetworkLayerHooks.PluginSaveSession(dir_.path() + "/_session.ses");
  EXPECT_FALSE(NextCommand(s, "SaveSession", f, 300));
}

TEST_F(PluginLinkTest, AFailedCompletionWarnsTheOperator) {
  PlaceBridge();
  Start();
  tPluginServerSim& s = Join();
  tAnswer fail;
  fail.Code = 21;
  fail.Text = "Disk full";
  // Set after the join and before the save, so only this one command is answered with a failure.
  s.SetAnswer("SaveSession", fail);
  NetworkLayerHooks.PluginSaveSession("/show/Projects/Late.ses");
  // One failed completion gives two boxes, the one for the command and the general one. They are
  // waited for separately, so their order does not matter.
  ASSERT_TRUE(sys::RunUntil([&] { return WarningShown("Waves could not save the session"); }, 5000));
  EXPECT_TRUE(sys::RunUntil(
      [&] { return WarningShown("Waves Needs Attention\r\nPlease check the Waves screen"); }, 5000));
  EXPECT_TRUE(WavesLink.WavesNeedsAttention);
  // The server's code is kept as it came, 21, and appears in the log after the server's own text.
  EXPECT_EQ(WavesLink.WavesLastResult, 21);
  // The match stops at the bracket, leaving what follows it open.
  EXPECT_TRUE(LogShows("Waves_SaveSession. Disk full = 21 ("));
}

// The same notification, reason 6 with 602, moves the handshake twice: from 1 to 2, where the
// console asks for its session, and from 2 to 3, where the load is over. What it means depends on
// the state it meets.
TEST_F(PluginLinkTest, TheLoadHandshakeLoadsTheConsoleSessionAndEndsTheLoad) {
  PlaceBridge();
  // The handshake loads the console's current session, so the global is set as well as the name
  // given to the start.
  SessionFileName = "/show/Projects/Matinee.ses";
  Start(SessionFileName);
  tPluginServerSim& s = Join();
  ASSERT_EQ(WavesLink.TesselLoadState, 1);
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyRemoteOperation", {tArg{'i', 6, ""}, tArg{'i', 602, ""}}));
  tFrame f;
  ASSERT_TRUE(NextCommand(s, "LoadSession", f));
  ASSERT_TRUE(f.Decoded);
  ASSERT_GE(f.Args.size(), 2u);
  EXPECT_EQ(f.Args[1], "Matinee");
  EXPECT_EQ(WavesLink.TesselLoadState, 2);
  EXPECT_TRUE(WavesLink.WavesLoading);
  EXPECT_TRUE(LogShows("Waves_LoadSession(Matinee, 1) = 0"));
  // Another reason leaves the handshake where it is.
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyRemoteOperation", {tArg{'i', 6, ""}, tArg{'i', 601, ""}}));
  // Waits for the log line first. Without it the state would be read before the notification was
  // handled, and the check below would hold for the wrong reason.
  ASSERT_TRUE(LogShows("Waves_RemoteOperation notification. Reason = 6, Param = 601"));
  EXPECT_EQ(WavesLink.TesselLoadState, 2);
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyRemoteOperation", {tArg{'i', 6, ""}, tArg{'i', 602, ""}}));
  // Both conditions are waited for together, so the test ends only when the state and the loading
  // flag agree.
  ASSERT_TRUE(sys::RunUntil([] { return WavesLink.TesselLoadState == 3 && !WavesLink.WavesLoading; }, 5000));
}

TEST_F(PluginLinkTest, AudioStatusSwitchesTheEngineLoopback) {
  PlaceBridge();
  // Started before the link, so that it is there to receive the first loopback command.
  enginetest::tSimulatedEngine engine;
  ASSERT_TRUE(engine.Start());
  Start();
  tPluginServerSim& s = Join();
  // Returns the first data word of each loopback message since the engine started, oldest first,
  // not only the new ones. Settling first lets messages still under way arrive.
  auto loopbackWords = [&] {
    std::vector<uint32_t> words;
    EXPECT_TRUE(engine.Settle());
    for (const auto& m : engine.arrived)
      if (m.ID() == 0x0B00 && (m.Band() & 0xFFF) == 15) words.push_back(m.Data(0));
    return words;
  };
  engine.Settle();
  Logging.PluginServer = true;
  auto shown = [&](const std::string& line) {
    return sys::RunUntil([&] { return std::find(Lines.begin(), Lines.end(), line) != Lines.end(); }, 5000);
  };
  // Audio off has to reach the engine as a single 0. The exact list is compared, so a repeated
  // command would fail here.
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyAudioStatus", {tArg{'F', 0, ""}}));
  ASSERT_TRUE(shown("Waves Audio Status: 0"));
  EXPECT_EQ(loopbackWords(), std::vector<uint32_t>{0});
  // Audio on with everything good: the server's processing is taken.
  for (const char* n : {"NotifyIOBoxStatus", "NotifySGSStatus"}) ASSERT_TRUE(s.SendOsc(kServerRoot + n, {tArg{'T', 0, ""}}));
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifySyncStatus", {tArg{'i', 1, ""}}));
  // Audio may only count as ready when these three are good, so they must have been handled before
  // the audio status is sent; otherwise the not-ready flag could be set.
  ASSERT_TRUE(sys::RunUntil([] { return WavesLink.WavesIOBoxOK && WavesLink.WavesSGSOK && WavesLink.WavesSyncOK; }, 5000));
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyAudioStatus", {tArg{'T', 0, ""}}));
  ASSERT_TRUE(sys::RunUntil([] { return WavesLink.WavesAudioOn; }, 5000));
  EXPECT_FALSE(WavesLink.WavesAudioNotReady);
  const std::vector<uint32_t> words = loopbackWords();
  ASSERT_FALSE(words.empty());
  // Only the last word matters here, as the status changes in between may have sent words of their
  // own.
  EXPECT_EQ(words.back(), 1u);
  // The link is reset while the engine still runs, so that its closing has an engine to talk to;
  // TearDown resets it once more.
  ResetWavesLink();
  engine.Stop();
}

TEST_F(PluginLinkTest, TheCloseEndsTheServersConnection) {
  PlaceBridge();
  Start();
  tPluginServerSim& s = Join();
  // The server's side, the log and the console's flag are checked in turn, since each could lag
  // behind or be missed on its own.
  NetworkLayerHooks.ClosePluginLink();
  EXPECT_TRUE(s.WaitClosed(5000));
  EXPECT_TRUE(LogShows("Waves_Release = 0"));
  EXPECT_FALSE(WavesLink.WavesConnected);
  // Nothing is asked of a closed link.
  NetworkLayerHooks.PluginSaveSession("/show/Projects/After.ses");
  // Checked at once, without waiting: a refused request leaves no line in the log.
  EXPECT_EQ(LogText().find("Waves_SaveSession (After)"), std::string::npos);
}

// Losing the server does not end the link. It goes back to loading and keeps listening on the same
// port, so that a later server can join.
TEST_F(PluginLinkTest, ADroppedServerIsReportedAndTheNextJoinFinishesTheStartAgain) {
  PlaceBridge();
  Start();
  tPluginServerSim& s = Join();
  s.Close();
  ASSERT_TRUE(sys::RunUntil([] { return !WavesLink.WavesConnected; }, 8000));
  EXPECT_TRUE(WarningShown("Waves Connection Status\r\nWaves is not connected"));
  // Loading again means waiting for a server; the second Join is what clears it.
  EXPECT_TRUE(WavesLink.WavesLoading);
  Join();
  EXPECT_FALSE(WavesLink.WavesLoading);
}

}  // namespace

namespace {

TEST_F(PluginLinkTest, TheServersRacksFillTheTableAndSwitchToWavesShowsASocketsRack) {
  PlaceBridge();
  Start();
  // One rack on channels 4 and 5 of both sides. It starts away from 0, so that a mix-up of rack
  // index, channel and socket shows in the request below.
  pluginsim::tRack verb;
  verb.Index = 0;
  verb.Name = "Verb";
  verb.InputChannelIndex = 4;
  verb.InputChannelCount = 2;
  verb.OutputChannelIndex = 4;
  verb.OutputChannelCount = 2;
  tAnswer racks;
  racks.Path = "GiveRacksInfo";
  racks.Args = pluginsim::RackArgs(1, {verb});
  tPluginServerSim& s = Join();
  // The racks are asked for a second after the join.
  s.SetAnswer("GetRacksInfo", racks);
  // The table is filled when the racks message is handled, some time after the answer arrives, so
  // wait for the contents and not for the request.
  ASSERT_TRUE(sys::RunUntil([] { return WavesRacks.Table().Racks[0].InputChannelCount == 2; }, 5000));
  const WavesRacksInfo table = WavesRacks.Table();
  const int32_t count = table.Count;
  // The count is the size of the table and not the number of racks reported: the server gave one
  // and it still reads 64.
  EXPECT_EQ(count, 64);
  EXPECT_EQ(std::string(table.Racks[0].Name), "Verb");
  EXPECT_TRUE(LogShows("Waves_GetRacksInfo = 0"));

  // An output socket of the Waves rack that lies in the rack's inputs.
  SwitchToWaves(nullptr, 0, (80 << 8) + 5, tCommandValue(1), false);
  tFrame f;
  ASSERT_TRUE(NextCommand(s, "ShowRack", f));
  ASSERT_GE(f.Args.size(), 2u);
  EXPECT_EQ(f.Args[1], "4");
  EXPECT_EQ(WavesLink.WavesShownRack, (80 << 8) + 5);
  // A socket in no rack shows nothing but is still recorded.
  SwitchToWaves(nullptr, 0, (80 << 8) + 9, tCommandValue(1), false);
  EXPECT_FALSE(NextCommand(s, "ShowRack", f, 300));
  EXPECT_EQ(WavesLink.WavesShownRack, (80 << 8) + 9);
  // Back to the console.
  SwitchToWaves(nullptr, 0, -1, tCommandValue(0), false);
  // Going back records -2, a value that differs from the -1 passed in.
  EXPECT_EQ(WavesLink.WavesShownRack, -2);
}

}  // namespace

namespace {

TEST_F(PluginLinkTest, TheGlobalTapsTempoReachesTheServerWhenItChangesWithinItsRange) {
  PlaceBridge();
  Start();
  tPluginServerSim& s = Join();
  ASSERT_TRUE(NetworkLayerHooks.PluginSetTempo);
  tFrame f;
  // The tempo goes out as text and is remembered, which is what the repeat below runs into.
  NetworkLayerHooks.PluginSetTempo(120);
  ASSERT_TRUE(NextCommand(s, "SetTempo", f));
  ASSERT_GE(f.Args.size(), 2u);
  EXPECT_EQ(f.Args[1], "120");
  // The same tempo again is not sent; one beyond the range is held to it.
  NetworkLayerHooks.PluginSetTempo(120);
  EXPECT_FALSE(NextCommand(s, "SetTempo", f, 300));
  // 857 is above the upper limit and is sent as 500 rather than refused.
  NetworkLayerHooks.PluginSetTempo(857);
  ASSERT_TRUE(NextCommand(s, "SetTempo", f));
  ASSERT_GE(f.Args.size(), 2u);
  EXPECT_EQ(f.Args[1], "500");
}

TEST_F(PluginLinkTest, TheTouchTurnRotaryWorksThePluginServerWhileItOwnsIt) {
  PlaceBridge();
  Start();
  tPluginServerSim& s = Join();
  // Not owned: the console's own control takes the rotary.
  EXPECT_FALSE(NetworkLayerHooks.PluginTouchTurn(false, 2));
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyTouchAndTurnControlOwnership", {tArg{'i', 1, ""}}));
  ASSERT_TRUE(sys::RunUntil([] { return WavesLink.WavesOwnsTouchTurn; }, 5000));
  // The steps go over with their sign, so turning back by three is "-3".
  EXPECT_TRUE(NetworkLayerHooks.PluginTouchTurn(false, -3));
  tFrame f;
  ASSERT_TRUE(NextCommand(s, "ChangeControllerValue", f));
  ASSERT_GE(f.Args.size(), 2u);
  EXPECT_EQ(f.Args[1], "-3");
  EXPECT_TRUE(LogShows("Waves_ChangeControllerValue(-3) = 0"));
  // The first argument picks the command: true switches the controller value, false changes it.
  EXPECT_TRUE(NetworkLayerHooks.PluginTouchTurn(true, 1));
  ASSERT_TRUE(NextCommand(s, "SwitchControllerValue", f));
  EXPECT_TRUE(LogShows("Waves_SwitchControllerValue(1) = 0"));
  // A console control takes the rotary back.
  NetworkLayerHooks.PluginTouchTurnTaken();
  ASSERT_TRUE(NextCommand(s, "OwnTouchAndTurnControl", f));
  EXPECT_FALSE(WavesLink.WavesOwnsTouchTurn);
  EXPECT_FALSE(NetworkLayerHooks.PluginTouchTurn(false, 1));
}

}  // namespace

namespace {

// The console has 1.00, 3.00 and 4.00, the server 1.00, 2.00 and 4.00. "2.00 B" at index 1 has no
// cue and goes, leaving A and D; "3.00 C" is then put in at index 1, between them.
TEST_F(PluginLinkTest, AFinishedLoadMatchesTheServersSnapshotsToTheCues) {
  PlaceBridge();
  // Loaded before the start, as the finished load compares the server's list with the cues in the
  // session.
  storedcues::LoadIntoSession(storedcues::List({}, 0, {{100, "A", 0, {}}, {300, "C", 0, {}}, {400, "D", 0, {}}}, 0),
                              dir_.file("cues"));
  SessionFileName = "/show/Projects/Matinee.ses";
  Start(SessionFileName);
  tPluginServerSim& s = Join();
  tAnswer snaps;
  snaps.Path = "GiveListOfSnapshot";
  snaps.Args = pluginsim::SnapshotListArgs(3, {{0, "1.00 A"}, {1, "2.00 B"}, {2, "4.00 D"}});
  s.SetAnswer("GetListOfSnapshots", snaps);
  // The load handshake: the server is asked to load, then reports it loaded.
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyRemoteOperation", {tArg{'i', 6, ""}, tArg{'i', 602, ""}}));
  tFrame f;
  ASSERT_TRUE(NextCommand(s, "LoadSession", f));
  // The second notification ends the load, and only then is the server's list asked for.
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyRemoteOperation", {tArg{'i', 6, ""}, tArg{'i', 602, ""}}));
  ASSERT_TRUE(NextCommand(s, "GetListOfSnapshots", f));
  ASSERT_TRUE(NextCommand(s, "DeleteSnapshot", f));
  ASSERT_GE(f.Args.size(), 3u);
  // First the number of snapshots to delete, then their indexes; both happen to be 1 here.
  EXPECT_EQ(f.Args[1], "1");
  EXPECT_EQ(f.Args[2], "1");
  ASSERT_TRUE(NextCommand(s, "InsertSnapshot", f));
  ASSERT_GE(f.Args.size(), 3u);
  EXPECT_EQ(f.Args[1], "1");
  EXPECT_EQ(f.Args[2], "3.00 C");
  // Waited for longer, because the box comes only after the list, the deletion and the insertion
  // have been through.
  ASSERT_TRUE(sys::RunUntil(
      [&] { return WarningShown("Waves Snapshots did not match\r\nSome have been deleted, added or renamed"); },
      10000));
  EXPECT_TRUE(LogShows("Waves_DeleteSnapshot(1) = 0"));
  EXPECT_TRUE(LogShows("Waves_InsertSnapshot(1, 3.00 C) = 0"));
}

// An empty list on the server is not a mismatch: all the cues go over in one command instead of
// one insertion each, and the operator is not told.
TEST_F(PluginLinkTest, AnEmptyPluginListIsFilledInOneStoreWithoutAWarning) {
  PlaceBridge();
  storedcues::LoadIntoSession(storedcues::List({}, 0, {{100, "A", 0, {}}, {150, "", 0, {}}, {200, "B", 0, {}}}, 0),
                              dir_.file("cues"));
  SessionFileName = "/show/Projects/Matinee.ses";
  Start(SessionFileName);
  tPluginServerSim& s = Join();
  tAnswer snaps;
  snaps.Path = "GiveListOfSnapshot";
  snaps.Args = pluginsim::SnapshotListArgs(0, {});
  s.SetAnswer("GetListOfSnapshots", snaps);
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyRemoteOperation", {tArg{'i', 6, ""}, tArg{'i', 602, ""}}));
  tFrame f;
  ASSERT_TRUE(NextCommand(s, "LoadSession", f));
  ASSERT_TRUE(s.SendOsc(kServerRoot + "NotifyRemoteOperation", {tArg{'i', 6, ""}, tArg{'i', 602, ""}}));
  ASSERT_TRUE(NextCommand(s, "StoreSnapshotAs", f));
  ASSERT_TRUE(f.Decoded);
  // The count, then key and name of each cue.
  ASSERT_EQ(f.Args.size(), 8u);
  EXPECT_EQ(f.Args[1], "3");
  EXPECT_EQ(f.Args[3], "1.00 A");
  // A cue without a name goes by its number alone, 150 becoming "1.50" with no trailing space.
  EXPECT_EQ(f.Args[5], "1.50");
  EXPECT_EQ(f.Args[7], "2.00 B");
  EXPECT_FALSE(NextCommand(s, "StoreSnapshotAs", f, 500));
  EXPECT_FALSE(WarningShown("Waves Snapshots did not match\r\nSome have been deleted, added or renamed"));
}

}  // namespace

namespace {

// The legacy mode with the stand-in agent of a variant in the program
// folder; the test reaches the agent's test entries through the same file.
class PluginAgentTest : public PluginLinkTest {
protected:
  void SetUp() override {
    // Has to run first, as it sets protocol 1 and would undo the two lines below.
    PluginLinkTest::SetUp();
    IniSettings.WavesProtocol = 0;
    IniSettings.SavedWavesProtocol = 0;
  }
  void TearDown() override {
    PluginLinkTest::TearDown();
    // Closed after the link has let go, so that the agent stays loaded for as long as the link may
    // still call it.
    if (agent_) ::dlclose(agent_);
  }
  void PlaceAgent(const std::string& variant) {
    std::filesystem::create_symlink(std::string(PLUGIN_AGENTS_DIR) + "/" + variant + "/" + kWavesAgentFile,
                                    dir_.path() + "/" + kWavesAgentFile);
  }
  // Opens the same file as the link does. The loader hands out the copy already loaded and counts
  // the use, so the test entries see the very state the console's calls have changed.
  void* Agent() {
    if (!agent_) agent_ = ::dlopen((dir_.path() + "/" + kWavesAgentFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    return agent_;
  }
  std::string AgentCalls() {
    auto calls = reinterpret_cast<const char* (*)()>(::dlsym(Agent(), "TestAgentCalls"));
    // An agent without the test entry gives an empty text, which makes the searches in it fail.
    return calls ? calls() : "";
  }
  bool Fire(int slot, int a, int b = 0) {
    auto fire = reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t)>(::dlsym(Agent(), "TestAgentFire"));
    // False both when the entry is missing and when the agent reports an error, so a callback that
    // never ran can't pass unnoticed.
    return fire && fire(slot, a, b) == 0;
  }
  void* agent_ = nullptr;
};

TEST_F(PluginAgentTest, TheAgentStartsWithTheConsolesIdentityAndItsCallbacksBecomeMessages) {
  PlaceAgent("pluginagent");
  SessionFileName = "/show/Projects/Gig.ses";
  Start(SessionFileName);
  // The text after << is evaluated only on failure, when there is a warning to show; front() is
  // never called on an empty list.
  EXPECT_TRUE(Warnings.empty()) << Warnings.front();
  ASSERT_TRUE(WavesLink.WavesEnabled);
  EXPECT_FALSE(WavesLink.WavesTesselMode);
  EXPECT_EQ(WavesLink.WavesAgentVersion, 23);
  EXPECT_EQ(WavesLink.WavesAgentHandle, 7);
  EXPECT_TRUE(WavesLink.WavesInitialising);
  const std::string model = WavesModelText(ConsoleTypeNames(ConsoleType).ModelName);
  // The whole line is matched, so the order of the arguments counts too. The identity ends in
  // "offline", the form used when there is no console number and no description.
  EXPECT_NE(AgentCalls().find("InitEx 10 [/show/Projects/Gig.mrdb] 128 [" + dir_.path() + "/Waves] [Kelvra] [" + model +
                              "] [Tarsine5-offline] [] [lo] 6\n"),
            std::string::npos)
      << AgentCalls();
  EXPECT_TRUE(LogShows("Waves_Initialise(/show/Projects/Gig.mrdb) = 0"));

  // The agent's connection: the console asks it to load the session.
  ASSERT_TRUE(Fire(16, 1, 2030));
  ASSERT_TRUE(sys::RunUntil([] { return WavesLink.WavesConnected; }, 5000));
  EXPECT_EQ(std::string(WavesLink.WavesConnectionStatus.MirrorUUID), "10.0.0.9");
  // The agent is given the file name with its extension, whereas the bridge gets the bare session
  // name.
  EXPECT_NE(AgentCalls().find("LoadSessionEX 7 Gig.mrdb -1\n"), std::string::npos) << AgentCalls();
  EXPECT_TRUE(WavesLink.WavesLoading);
  // A completion ends the start-up wait; the save goes to the agent.
  ASSERT_TRUE(Fire(1, 0));
  ASSERT_TRUE(sys::RunUntil([] { return !WavesLink.WavesInitialising; }, 5000));
  NetworkLayerHooks.PluginSaveSession("/show/Projects/Encore.ses");
  // No wait is needed: the save calls the agent directly, before the hook returns.
  EXPECT_NE(AgentCalls().find("SaveSession 7 Encore.mrdb\n"), std::string::npos) << AgentCalls();
  EXPECT_TRUE(LogShows("Waves_SaveSession (Encore.mrdb) = 0"));
  // A legacy completion code 37 ends a load without a word.
  ASSERT_TRUE(Fire(1, 37));
  // Code 37 is not zero, yet it must end the load without a box, unlike the failure code in the
  // bridge's test.
  ASSERT_TRUE(sys::RunUntil([] { return !WavesLink.WavesLoading; }, 5000));
  EXPECT_TRUE(Warnings.empty());

  // The close releases the agent.
  NetworkLayerHooks.ReleasePluginLink();
  EXPECT_TRUE(LogShows("Waves_Release = 0"));
  EXPECT_EQ(WavesLink.WavesAgentHandle, 0);
}

TEST_F(PluginAgentTest, TheAgentsVersionsDecideWhetherAndHowItRuns) {
  const std::string incompatible =
      "Waves is not enabled\r\nThe DivaduVazozEradED DLL is not compatible\r\nWaves must be running on another "
      "computer and its DLL installed on this console";
  struct {
    const char* Variant;
    bool Runs;
    const char* Extension;
  } cases[] = {
      {"pluginagent", true, ".mrdb"},
      {"pluginagent_old", true, ".mrxs"},
      {"pluginagent_noinit", false, ""},
      {"pluginagent_v22", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Variant);
    // Each round starts from a fresh link, so that the extension or the enabled flag of the last
    // variant can't stand in for this one's.
    ResetWavesLink();
    Warnings.clear();
    // The link name must be free, or placing the next variant would fail. In the first round there
    // is nothing to remove, which is no error.
    std::filesystem::remove(dir_.path() + "/" + kWavesAgentFile);
    PlaceAgent(c.Variant);
    Start("/show/Projects/Gig.ses");
    EXPECT_EQ(WavesLink.WavesEnabled, c.Runs);
    if (c.Runs) {
      EXPECT_TRUE(Warnings.empty());
      EXPECT_EQ(WavesLink.WavesSessionExtension, c.Extension);
      // The log is not cleared between rounds, but the extensions of the two running variants
      // differ, so each line can only come from its own round.
      EXPECT_TRUE(LogShows(std::string("Waves_Initialise(/show/Projects/Gig") + c.Extension + ") = 0"));
    } else {
      ASSERT_EQ(Warnings.size(), 1u);
      EXPECT_EQ(Warnings[0], incompatible);
      EXPECT_FALSE(WavesLink.WavesLinkStarted);
    }
    // Lets go of this variant before the file under the same name is replaced by the next.
    NetworkLayerHooks.ReleasePluginLink();
  }
}

}  // namespace

namespace {

TEST_F(PluginLinkTest, AMovedCueMovesTheServersSnapshotAndNamesIt) {
  PlaceBridge();
  Start();
  tPluginServerSim& s = Join();
  SnapshotList().Clear();
  // Cue numbers are in hundredths, so these are cues 1.00, 2.00 and 3.00.
  for (const auto& [number, name] : {std::pair{100, "A"}, std::pair{200, "B"}, std::pair{300, "C"}}) {
    tConsoleSnapshot cue;
    cue.Number = number;
    cue.Name = name;
    SnapshotList().Add(std::move(cue));
  }
  // Moving a cue reaches the server only if the model is told that the link is enabled.
  WavesLinkEnabled = [] { return true; };
  // The cue at index 0 goes behind the last one and gets a new number after it: 300 becomes the
  // one before, A becomes 400. That is why a new name, "4.00 A", follows the move, addressed to
  // the new index 2.
  SnapshotList().MoveSnapshot(0, 2);
  tFrame f;
  ASSERT_TRUE(NextCommand(s, "MoveSnapshot", f));
  ASSERT_GE(f.Args.size(), 3u);
  EXPECT_EQ(f.Args[1], "0");
  EXPECT_EQ(f.Args[2], "2");
  EXPECT_TRUE(LogShows("Waves_MoveSnapshot(0, 2) = 0"));
  ASSERT_TRUE(NextCommand(s, "SetSnapshotName", f));
  EXPECT_TRUE(LogShows("Waves_SetSnapshotName(2, 4.00 A) = 0"));
  WavesLinkEnabled = nullptr;
  SnapshotList().Clear();
}

TEST_F(PluginLinkTest, TheCueCommandsSnapshotRequestsReachTheServer) {
  PlaceBridge();
  Start();
  tPluginServerSim& s = Join();
  ASSERT_TRUE(ModelNetworkHooks.WavesSnapshotLink);
  // Only these two flags are compared, so others may be set as well.
  EXPECT_EQ(ModelNetworkHooks.WavesSnapshotLink() & (wslConfigured | wslConnected), wslConfigured | wslConnected);
  // A finished deletion highlights the console's current cue on the server
  // again, whenever its completion comes in: that frame ends the deletion's
  // traffic, and only once it has arrived is the next highlight of that name
  // the next request's own.
  const std::string current = std::to_string(SnapshotList().CurrentSnapshotIndex);
  struct tCase {
    std::function<void()> Request;
    const char* Command;
    // The arguments from index 1 on. The list forms begin with a count: storing one cue gives "1"
    // and then its key and name, deleting 2 and 3 gives "2", "2", "3".
    std::vector<std::string> Args;
    const char* Log;
    bool HighlightsTheCurrentCue = false;
  } cases[] = {
      {[] { ModelNetworkHooks.WavesRecallSnapshot(4); }, "RecallSnapshot", {"4"}, "Waves_RecallSnapshot(4) = 0"},
      {[] { ModelNetworkHooks.WavesStoreSnapshotAs(1, "2.00 B"); }, "StoreSnapshotAs", {"1", "1", "2.00 B"},
       "Waves_StoreSnapshotAs(1, 2.00 B) = 0"},
      {[] { ModelNetworkHooks.WavesDuplicateSnapshot(5); }, "DuplicateSnapshot", {"5"},
       "Waves_DuplicateSnapshot(5) = 0"},
      {[] { ModelNetworkHooks.WavesDeleteSnapshots({2, 3}); }, "DeleteSnapshot", {"2", "2", "3"},
       "Waves_DeleteSnapshots(2) = 0", true},
      {[] { ModelNetworkHooks.WavesHighlightSnapshot(1); }, "HighlightSnapshot", {"1"},
       "Waves_HighlightSnapshot(1) = 0"},
  };
  for (const tCase& c : cases) {
    c.Request();
    tFrame f;
    ASSERT_TRUE(NextCommand(s, c.Command, f)) << c.Command;
    ASSERT_GE(f.Args.size(), c.Args.size() + 1) << c.Command;
    // Compares only as many arguments as the case lists; the size check above keeps the range
    // within the frame.
    EXPECT_EQ(std::vector<std::string>(f.Args.begin() + 1, f.Args.begin() + 1 + std::ptrdiff_t(c.Args.size())), c.Args)
        << c.Command;
    EXPECT_TRUE(LogShows(c.Log)) << c.Log;
    if (!c.HighlightsTheCurrentCue) continue;
    ASSERT_TRUE(NextCommand(s, "HighlightSnapshot", f)) << c.Command;
    ASSERT_GE(f.Args.size(), 2u) << c.Command;
    EXPECT_EQ(f.Args[1], current) << c.Command;
    EXPECT_TRUE(LogShows("Waves_HighlightSnapshot(" + current + ") = 0")) << c.Command;
  }
}

TEST_F(PluginLinkTest, RenamedAndDeletedSessionFilesReachTheServer) {
  PlaceBridge();
  Start();
  tPluginServerSim& s = Join();
  // Both names lose folder and extension, and the old one comes first.
  NetworkLayerHooks.PluginRenameSession("/show/Projects/Old Show.ses", "/show/Projects/New Show.ses");
  tFrame f;
  ASSERT_TRUE(NextCommand(s, "RenameSession", f));
  ASSERT_GE(f.Args.size(), 3u);
  EXPECT_EQ(f.Args[1], "Old Show");
  EXPECT_EQ(f.Args[2], "New Show");
  EXPECT_TRUE(LogShows("Waves_RenameSession(Old Show, New Show) = 0"));
  NetworkLayerHooks.PluginDeleteSession("/show/Projects/Gone.ses");
  ASSERT_TRUE(NextCommand(s, "DeleteSession", f));
  ASSERT_GE(f.Args.size(), 2u);
  EXPECT_EQ(f.Args[1], "Gone");
  EXPECT_TRUE(LogShows("Waves_DeleteSession(Gone) = 0"));
}

}  // namespace
