// The library as the console meets it: loaded by path, opened with the
// settings and callback records, with the stand-in plug-in server on the
// far side of its TCP port.
#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackPort.h"
#include "support/SanitizedBuild.h"
#include "core/lib/NetAdapters.h"
#include "platform/board/BoardLibrary.h"
#include "platform/net/Net.h"
#include "pluginbridge/KelvraWavesApi.h"
#include "pluginbridge/WavesBridge.h"
#include "tools/sim/pluginserver/PluginServerSim.h"
#include "BridgeLogSupport.h"

namespace {

using pluginsim::tArg;
using pluginsim::tFrame;
using pluginsim::tPluginServerSim;
using pluginsim::tRequest;

// Ends in a slash, so a command name is appended to it directly to give the full OSC path.
const std::string kRoot = "/waves.com/remote/";
using bridgetest::kWaitMs;

// What the console's procedures were called with.
struct tConsoleSide {
  // Guards the three lists below. The library's callbacks fill them while the test body is blocked
  // in WaitFor, so both sides take this lock.
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<WavesConnectionStatusRec> Statuses;
  std::vector<int32_t> Progress;
  std::vector<std::string> Flags;  // "audio 1", "sgs 0", ...

  // Console is one global shared by the tests of a process, so SetUp empties it. Some tests also
  // call this midway, so that a later wait cannot be met by records from an earlier step.
  void Clear() {
    std::lock_guard<std::mutex> g(Lock);
    Statuses.clear();
    Progress.clear();
    Flags.clear();
  }
  // The condition runs with Lock held, so it reads the lists directly. It must not call
  // StatusCount or LastStatus: they take the same non-recursive mutex and would deadlock. On
  // time-out the result is what the condition gives at that moment. The time is stretched by
  // kSlowFactor.
  template <class F>
  bool WaitFor(F condition, uint32_t ms = 3000) {
    std::unique_lock<std::mutex> g(Lock);
    return Changed.wait_for(g, std::chrono::milliseconds(ms * testsupport::kSlowFactor), condition);
  }
};
tConsoleSide Console;

// Stores a copy of the record, so a test can look at it after the callback has returned.
void OnStatus(const WavesConnectionStatusRec* r) {
  std::lock_guard<std::mutex> g(Console.Lock);
  Console.Statuses.push_back(*r);
  Console.Changed.notify_all();
}
void OnProgress(int32_t v) {
  std::lock_guard<std::mutex> g(Console.Lock);
  Console.Progress.push_back(v);
  Console.Changed.notify_all();
}
void Flag(const char* name, int v) {
  std::lock_guard<std::mutex> g(Console.Lock);
  Console.Flags.push_back(std::string(name) + " " + std::to_string(v));
  Console.Changed.notify_all();
}
void OnAudio(uint8_t v) { Flag("audio", v); }
// The text is a length-prefixed string: text[0] holds the length and the characters start at text
// + 1, with no reliance on a closing zero. Type 7, "Not now" and code 12 become the flag
// "completion 7 Not now 12". The joined string is a temporary that lives until Flag returns, and
// Flag copies it.
void OnCompletion(int32_t type, const uint8_t* text, int32_t code) {
  Flag(("completion " + std::to_string(type) + " " + std::string(reinterpret_cast<const char*>(text + 1), text[0]))
           .c_str(),
       code);
}
void OnSGS(uint8_t v) { Flag("sgs", v); }
void OnIOBox(uint8_t v) { Flag("iobox", v); }

// Big-endian, as numbers stand in the frames: 3000 is 0x0BB8 and gives 00 00 0B B8.
std::vector<uint8_t> Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

// Fills the whole id with one byte, so two servers differ as soon as their bytes differ, and the
// same byte stands for the same server coming back. The other fields keep the defaults of
// tRequest.
tRequest RequestWithId(uint8_t id) {
  tRequest r;
  r.Id.fill(id);
  return r;
}

class BridgeLink : public ::testing::Test {
protected:
  using OpenFn = int32_t (*)(const char*, int32_t, const uint8_t*, uint8_t, const WavesConnectionSettings*,
                             const WavesCallbackRecord*);
  using CloseFn = int32_t (*)();
  using ModeFn = int32_t (*)(int32_t);
  using ResultFn = void (*)(int32_t, uint8_t*);

  void SetUp() override {
    Console.Clear();
    // Process id and test name together keep test processes that run side by side out of each
    // other's folders and logs.
    folder_ = std::filesystem::temp_directory_path() /
              ("waveslink-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    board::SetLibraryFolder(KELVRAWAVES_LIBRARY_DIR);
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs. It copes
    // because opened_ is still false, so the null close_ is not called.
    ASSERT_TRUE(library_.Load("libKelvraWavesDLL"));
    board::SetLibraryFolder("");
    open_ = reinterpret_cast<OpenFn>(library_.Symbol("KelvraWavesOpen"));
    close_ = reinterpret_cast<CloseFn>(library_.Symbol("KelvraWavesClose"));
    mode_ = reinterpret_cast<ModeFn>(library_.Symbol("KelvraWavesSetOperationMode"));
    result_ = reinterpret_cast<ResultFn>(library_.Symbol("KelvraWavesResultAsString"));
    ASSERT_TRUE(open_ && close_ && mode_ && result_);

    // Zeroed first, so that the fields not set below have a known value. The same goes for the
    // callback record further down.
    std::memset(&settings_, 0, sizeof settings_);
    // The handshake reply carries this interval back to the server. The first test looks for it
    // there.
    settings_.WavesKeepAliveInterval = 3000;
    settings_.WavesConnectionTimeout = 1000;
    wavesbridge::SetShortString(settings_.WavesMulticastGroup, "ff12::7776");
    settings_.WavesIPType = 2;
    settings_.WavesMulticastPort = testsupport::FreeLoopbackPort(true);
    // Kept in a member as well, since the servers connect to it and the status records are
    // compared with it.
    port_ = testsupport::FreeLoopbackPort(false);
    settings_.WavesTcpListenPort = port_;
    settings_.WavesLogLevel = 255;
    // The library writes its log under this directory, which is where Log and LogShows read it.
    wavesbridge::SetShortString(settings_.ConsoleProgramDirectory, folder_.string());
    wavesbridge::SetShortString(settings_.ConsoleAppName, "Tarsine");
    std::memset(&callbacks_, 0, sizeof callbacks_);
    // CompletionProc stays null here. The one test that needs it sets it before Open.
    callbacks_.NotifyConnectionStatusProc = OnStatus;
    callbacks_.NotifyProgressProc = OnProgress;
    callbacks_.NotifyAudioStatusProc = OnAudio;
    callbacks_.NotifySGSStatusProc = OnSGS;
    callbacks_.NotifyIOBoxStatusProc = OnIOBox;
  }

  void TearDown() override {
    // The order matters. Servers go first, then the library is closed if a test left it open, and
    // it is unloaded after that, because its code must not be running when it is unmapped. The
    // folder goes last, once the library has finished with the log.
    for (auto& s : servers_) s->Close();
    if (opened_) close_();
    library_.Unload();
    std::filesystem::remove_all(folder_);
  }

  // The adapter name is passed as a pointer and a length. Changes to settings_ or callbacks_ must
  // be made before this call. opened_ is set whatever the result, so TearDown calls close_ even
  // after an Open that returned an error.
  int32_t Open(const std::string& adapter = "lo") {
    const int32_t r = open_(adapter.data(), static_cast<int32_t>(adapter.size()), nullptr, 0, &settings_, &callbacks_);
    opened_ = true;
    return r;
  }
  // Clears opened_ first, so that TearDown does not close a second time. A test may call Open
  // again afterwards.
  int32_t Close() {
    opened_ = false;
    return close_();
  }

  // The reference stays valid when more servers are added: the vector moves its pointers as it
  // grows, not the servers they own.
  tPluginServerSim& NewServer() {
    servers_.push_back(std::make_unique<tPluginServerSim>());
    return *servers_.back();
  }

  // Connects, asks to be admitted and reads the answer frame.
  bool Handshake(tPluginServerSim& s, const tRequest& r, tFrame& answer) {
    // True means that an answer came, not that the server was admitted. Callers look at
    // answer.Command: 1 is an admission, 3 a refusal.
    return s.Connect("127.0.0.1", port_) && s.SendRequest(r) && s.NextFrame(answer, kWaitMs);
  }
  // Runs the whole admission: request, reply with command 1, acknowledgement, then the console's
  // status callback. It needs NotifyConnectionStatusProc to be set, or the last wait times out.
  bool Admit(tPluginServerSim& s, uint8_t id) {
    tFrame answer;
    if (!Handshake(s, RequestWithId(id), answer) || answer.Command != 1) return false;
    // Counted before the acknowledgement goes out. Counted after it, a quick status callback could
    // already be included and the wait would miss it.
    const size_t before = StatusCount();
    return s.SendAck() && Console.WaitFor([&] { return Console.Statuses.size() > before; });
  }

  size_t StatusCount() {
    std::lock_guard<std::mutex> g(Console.Lock);
    return Console.Statuses.size();
  }
  // Needs at least one status, since back() on an empty vector is undefined. Call it after Admit
  // or a WaitFor that has seen one.
  WavesConnectionStatusRec LastStatus() {
    std::lock_guard<std::mutex> g(Console.Lock);
    return Console.Statuses.back();
  }

  std::string Log() { return bridgetest::BridgeLogText(folder_); }
  bool LogShows(const std::string& text, uint32_t ms = 3000) { return bridgetest::BridgeLogShows(folder_, text, ms); }

  std::filesystem::path folder_;
  board::TBoardLibrary library_;
  // These four point into the loaded library and are valid until library_ is unloaded in TearDown.
  OpenFn open_ = nullptr;
  CloseFn close_ = nullptr;
  ModeFn mode_ = nullptr;
  ResultFn result_ = nullptr;
  WavesConnectionSettings settings_;
  WavesCallbackRecord callbacks_;
  uint16_t port_ = 0;
  bool opened_ = false;
  // Held by pointer so that the references handed out by NewServer survive growth of the vector.
  std::vector<std::unique_ptr<tPluginServerSim>> servers_;
};

}  // namespace

TEST_F(BridgeLink, HandshakeReplyIsByteExactAndOscFlowsBothWays) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  tRequest r = RequestWithId(0x5A);
  // Values unlike those the console uses itself show which fields the reply echoes. The server
  // asks for a keep-alive of 5000 while the console is set to 3000, so the reply tells whose value
  // it carries.
  r.Version = 7;
  r.Magic = "Wafe";
  r.KeepAlive = 5000;
  r.DataFormat = 9;
  r.Major = 2;
  r.Minor = 3;
  r.Description = "Rack host";
  tFrame answer;
  ASSERT_TRUE(Handshake(s, r, answer));

  // The reply is the first 40 bytes of the request with two fields replaced: the keep-alive at
  // offset 12 and the id from offset 24. A four-byte length of 6 and the name "Kelvra" follow,
  // which makes 40 + 4 + 6 = 50 bytes.
  const std::vector<uint8_t> request = tPluginServerSim::RequestFrame(r);
  std::vector<uint8_t> expected(request.begin(), request.begin() + 40);
  const std::vector<uint8_t> keepAlive = Be32(3000);
  std::copy(keepAlive.begin(), keepAlive.end(), expected.begin() + 12);
  // The console's id is made from the address of the machine's first network adapter, so it is
  // worked out here with the same helper instead of being a constant.
  const tNetAdaptersList adapters;
  const tIpAdapterInfo first = adapters.FirstNetworkAdapter();
  const std::string id = wavesbridge::MakeConsoleId(
      std::vector<uint8_t>(first.Address.begin(), first.Address.begin() + first.AddressLength));
  std::copy(id.begin(), id.end(), expected.begin() + 24);
  const std::vector<uint8_t> size = Be32(6);
  expected.insert(expected.end(), size.begin(), size.end());
  for (char c : std::string("Kelvra")) expected.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(answer.Bytes, expected);

  ASSERT_TRUE(s.SendAck());
  ASSERT_TRUE(Console.WaitFor([] { return !Console.Statuses.empty(); }));
  const WavesConnectionStatusRec st = LastStatus();
  EXPECT_EQ(st.Status, 1);
  EXPECT_EQ(st.Port, port_);
  // Built with an explicit length of 64, so the comparison does not depend on a closing zero in
  // the field.
  EXPECT_EQ(std::string(st.MirrorUUID, 64), std::string(64, '0'));
  EXPECT_TRUE(Console.WaitFor([] { return !Console.Flags.empty() && Console.Flags.back() == "audio 1"; }));

  // The library asks the new server for its mirror id (decoded by liblo).
  tFrame osc;
  ASSERT_TRUE(s.NextFrameOf(5, osc, kWaitMs));
  ASSERT_TRUE(osc.Decoded);
  EXPECT_EQ(osc.Path, kRoot + "GetMirrorUUID");
  EXPECT_EQ(osc.Types, "i");
  EXPECT_EQ(osc.Args, std::vector<std::string>{"1"});
  // The console's own frames carry version 1 and "Wave", not the 7 and "Wafe" that this server
  // sent and got echoed in the handshake.
  EXPECT_EQ(osc.Version, 1u);
  EXPECT_EQ(osc.Magic, "Wave");

  // In OSC the type T is a value in itself and has no argument bytes, so the 0 and the empty text
  // are mere fillers.
  ASSERT_TRUE(s.SendOsc(kRoot + "NotifySessionDirty", {tArg{'T', 0, ""}}));
  EXPECT_TRUE(LogShows("\t\tParsed OSC message. Name = " + kRoot + "NotifySessionDirty"));

  EXPECT_EQ(Close(), 0);
  tFrame bye;
  ASSERT_TRUE(s.NextFrameOf(3, bye, kWaitMs));
  // A 12-byte header (version, magic, command 3) and a four-byte status: 0x03E8 is 1000.
  EXPECT_EQ(bye.Bytes, (std::vector<uint8_t>{0, 0, 0, 1, 'W', 'a', 'v', 'e', 0, 0, 0, 3, 0, 0, 0x03, 0xE8}));
  EXPECT_TRUE(s.WaitClosed(kWaitMs));
  // Read without a wait: the status 0 record is expected to be there once Close has returned and
  // the link is down.
  EXPECT_EQ(LastStatus().Status, 0);
  EXPECT_TRUE(LogShows("End of KelvraWavesClose"));
}

TEST_F(BridgeLink, ALockedConsoleRefusesOtherServersAndTakesBackOneThatMayReturn) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& a = NewServer();
  ASSERT_TRUE(Admit(a, 0xA1));
  // Mode 1 locks the console and mode 0, further down, unlocks it. The server already admitted
  // stays connected.
  mode_(1);

  // Another server while locked: the refusal echoes its version and magic.
  tPluginServerSim& b = NewServer();
  tRequest rb = RequestWithId(0xB2);
  rb.Version = 9;
  rb.Magic = "Wxyz";
  tFrame answer;
  ASSERT_TRUE(Handshake(b, rb, answer));
  // Command 3 with status 0x03ED, which is 1005.
  EXPECT_EQ(answer.Bytes, (std::vector<uint8_t>{0, 0, 0, 9, 'W', 'x', 'y', 'z', 0, 0, 0, 3, 0, 0, 0x03, 0xED}));
  EXPECT_TRUE(LogShows("Not allowing connection because Console is in locked mode"));
  b.Close();

  // The admitted server leaves saying it may come back (1006): taken back.
  ASSERT_TRUE(a.SendDisconnect(1006));
  // Waiting for the log line makes sure the 1006 has been read before the socket goes. Otherwise
  // the close could be seen first, as a lost link.
  ASSERT_TRUE(LogShows("Disconnection Status : 1006"));
  a.Close();
  ASSERT_TRUE(Console.WaitFor([] { return !Console.Statuses.empty() && Console.Statuses.back().Status == 0; })) << Log();
  ASSERT_TRUE(Handshake(a, RequestWithId(0xA1), answer));
  EXPECT_EQ(answer.Command, 1u);
  ASSERT_TRUE(a.SendDisconnect(1000));
  ASSERT_TRUE(LogShows("Disconnection Status : 1000"));
  a.Close();
  ASSERT_TRUE(LogShows("Waves client 0000::0000:FFFF:7F00:0001 disconnected"));

  // After a plain leave the same server is refused too.
  ASSERT_TRUE(Handshake(a, RequestWithId(0xA1), answer));
  EXPECT_EQ(answer.Command, 3u);
  // The status starts at byte 12, right after the version, magic and command.
  EXPECT_EQ(std::vector<uint8_t>(answer.Bytes.begin() + 12, answer.Bytes.end()), Be32(1005));

  // Unlocked, anyone is admitted.
  mode_(0);
  tPluginServerSim& c = NewServer();
  ASSERT_TRUE(Handshake(c, RequestWithId(0xC3), answer));
  EXPECT_EQ(answer.Command, 1u);
}

TEST_F(BridgeLink, ASecondServerReplacesTheFirstAndAThirdIsRefusedAtAccept) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& a = NewServer();
  ASSERT_TRUE(Admit(a, 0xA1));
  tPluginServerSim& b = NewServer();
  ASSERT_TRUE(b.Connect("127.0.0.1", port_));
  // The second connection must have its slot before the third one is made, or the wrong server
  // could be turned away.
  ASSERT_TRUE(LogShows("Adding connection to slot 2"));
  tPluginServerSim& c = NewServer();
  // The TCP connection itself succeeds. The refusal shows as the library closing it at once,
  // before a request is sent.
  ASSERT_TRUE(c.Connect("127.0.0.1", port_));
  EXPECT_TRUE(c.WaitClosed(kWaitMs));
  EXPECT_TRUE(LogShows("attempted connection, but a Waves connection already exists. Denying new connection."));

  // Drops the status of the first server's admission, so the records that follow belong to the
  // change-over.
  Console.Clear();
  tFrame answer;
  ASSERT_TRUE(b.SendRequest(RequestWithId(0xB2)));
  ASSERT_TRUE(b.NextFrame(answer, kWaitMs));
  ASSERT_EQ(answer.Command, 1u);
  ASSERT_TRUE(b.SendAck());
  EXPECT_TRUE(a.WaitClosed(kWaitMs));
  ASSERT_TRUE(Console.WaitFor([] { return Console.Statuses.size() >= 3; }));
  std::vector<WavesConnectionStatusRec> seen;
  {
    // Copied under the lock, so the checks below work on a list that cannot change under them.
    std::lock_guard<std::mutex> g(Console.Lock);
    seen = Console.Statuses;
  }
  // The change-over is reported as the old server's 0 first and the new server's 1 last. What
  // comes between is not checked.
  EXPECT_EQ(seen.front().Status, 0);
  EXPECT_EQ(seen.back().Status, 1);
  EXPECT_EQ(seen.back().Port, port_);
  // The new server carries the commands now.
  tFrame osc;
  ASSERT_TRUE(b.NextFrameOf(5, osc, kWaitMs));
  EXPECT_EQ(osc.Path, kRoot + "GetMirrorUUID");
}

TEST_F(BridgeLink, ProgressReachesTheConsoleOnlyWhenItChanges) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x11));
  // Each value is compared with the one before it, not with those seen earlier: 5, 5, 7, 7, 5 must
  // arrive as 5, 7, 5, where the last 5 counts as a change.
  for (int32_t v : {5, 5, 7, 7, 5})
    ASSERT_TRUE(s.SendOsc(kRoot + "NotifyProgress", {tArg{'i', v, ""}}));
  ASSERT_TRUE(Console.WaitFor([] { return Console.Progress.size() >= 3; }));
  // A marker sent after the progress messages on the same connection. Once it is logged, the
  // messages before it have been read, so a surplus progress call would show in the exact
  // comparison below.
  ASSERT_TRUE(s.SendOsc(kRoot + "NotifySessionDirty", {tArg{'F', 0, ""}}));
  ASSERT_TRUE(LogShows("Name = " + kRoot + "NotifySessionDirty"));
  // Held to the end of the test, so no wait on Console may be added after it.
  std::lock_guard<std::mutex> g(Console.Lock);
  EXPECT_EQ(Console.Progress, (std::vector<int32_t>{5, 7, 5}));
}

TEST_F(BridgeLink, SplitHeadersAndLateBodiesAreCompletedAndAnOverlongFrameDropsTheServer) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x22));
  const auto frame = [](const std::string& name) {
    return tPluginServerSim::OscFrame(tPluginServerSim::OscMessage(kRoot + name, {tArg{'i', 1, ""}}));
  };
  // Cuts the frame after bytes 5 and 14, with 30 ms pauses. The first cut falls inside the 12-byte
  // header, the second inside the four-byte length behind it.
  ASSERT_TRUE(s.SendSplit(frame("SplitOne"), {5, 14}, 30));
  EXPECT_TRUE(LogShows("Name = " + kRoot + "SplitOne"));
  // The body comes well after the reader's 150 ms: kept, never a header.
  ASSERT_TRUE(s.SendSplit(frame("LateOne"), {16}, 400));
  EXPECT_TRUE(LogShows("Name = " + kRoot + "LateOne"));
  ASSERT_TRUE(s.SendOsc(kRoot + "AfterLate", {}));
  EXPECT_TRUE(LogShows("Name = " + kRoot + "AfterLate"));
  // A late body taken for a new header would have been logged as an unknown command.
  EXPECT_EQ(Log().find("Unrecognised Waves command"), std::string::npos);

  std::vector<uint8_t> overlong = tPluginServerSim::Header(5);
  // One above the limit of 8032. The body is sent in full (12 + 4 + 8033 bytes), so it is the
  // length that gets the server dropped, not a missing end.
  const std::vector<uint8_t> length = Be32(8033);
  overlong.insert(overlong.end(), length.begin(), length.end());
  overlong.resize(overlong.size() + 8033, 0);
  Console.Clear();
  ASSERT_TRUE(s.Send(overlong));
  EXPECT_TRUE(s.WaitClosed(kWaitMs));
  EXPECT_TRUE(LogShows("Waves OSC message length 8033 is above 8032. Dropping connection"));
  EXPECT_TRUE(Console.WaitFor([] { return !Console.Statuses.empty() && Console.Statuses.back().Status == 0; }));
}

TEST_F(BridgeLink, CloseWithoutAServerAndNilSlotsAreQuiet) {
  // With null slots nothing reaches Console, so this test follows progress through the log. It
  // cannot use Admit either, which waits for a status callback.
  std::memset(&callbacks_, 0, sizeof callbacks_);
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  tFrame answer;
  ASSERT_TRUE(Handshake(s, RequestWithId(0x33), answer));
  ASSERT_TRUE(s.SendAck());
  ASSERT_TRUE(s.SendOsc(kRoot + "NotifyProgress", {tArg{'i', 3, ""}}));
  ASSERT_TRUE(s.SendDisconnect(1000));
  ASSERT_TRUE(LogShows("Received Waves Disconnection request"));
  s.Close();
  ASSERT_TRUE(LogShows("Waves client 0000::0000:FFFF:7F00:0001 disconnected"));
  EXPECT_EQ(Close(), 0);
  // The server left before Close, so there was nobody to send a disconnection to.
  EXPECT_EQ(Log().find("Sending Disconnect to Waves client"), std::string::npos);
  EXPECT_NE(Log().find("End of KelvraWavesClose"), std::string::npos);
  // Room for the length byte and the 255 characters it can count at most.
  uint8_t text[256] = {};
  result_(6, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Waves Failure. Not Implemented");
  // A code without a text of its own comes back as its number in digits.
  result_(38, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "38");
}

TEST_F(BridgeLink, AFailedJoinStillListens) {
  settings_.WavesIPType = 1;
  wavesbridge::SetShortString(settings_.WavesMulticastGroup, "10.1.2.3");
  ASSERT_EQ(Open(), 0);
  EXPECT_TRUE(LogShows("Error joining multicast group 10.1.2.3, Port : "));
  tPluginServerSim& s = NewServer();
  tFrame answer;
  ASSERT_TRUE(Handshake(s, RequestWithId(0x44), answer));
  EXPECT_EQ(answer.Command, 1u);
  EXPECT_EQ(answer.Bytes.size(), 50u);
}

TEST_F(BridgeLink, ServersOutsideTheAllowedListAreRefusedAtAccept) {
  ::setenv("KELVRAWAVES_ALLOW", "10.9.9.9, ::5", 1);
  // The first list names neither form of the loopback address. The second one, set before the
  // library is opened again, includes it. The two lists also cover both separators, a comma with a
  // space and a space alone.
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(s.Connect("127.0.0.1", port_));
  EXPECT_TRUE(s.WaitClosed(kWaitMs));
  EXPECT_TRUE(LogShows("is not in KELVRAWAVES_ALLOW"));
  Close();
  ::setenv("KELVRAWAVES_ALLOW", "10.9.9.9 127.0.0.1", 1);
  ASSERT_EQ(Open(), 0);
  tFrame answer;
  tPluginServerSim& t = NewServer();
  ASSERT_TRUE(Handshake(t, RequestWithId(0x55), answer));
  EXPECT_EQ(answer.Command, 1u);
  Close();
  ::unsetenv("KELVRAWAVES_ALLOW");
}

namespace {

// The stand-in as a program: commands on its standard input, answers and
// received frames on its standard output.
struct tPluginServerProgram {
  // -1 in these three means not started or already stopped.
  pid_t Pid = -1;
  // In is the write end of the pipe to the program's standard input, Out the read end of the one
  // from its standard output.
  int In = -1;
  int Out = -1;
  // Output read but not yet used up as whole lines. It carries over from one Expect to the next,
  // so a chunk that holds several lines loses none.
  std::string Buffered;

  bool Start() {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return false;
    // The child goes straight to exec with plain system calls. The test process may have library
    // threads running, and a lock one of them held at the fork would stay locked in the child.
    Pid = ::fork();
    if (Pid == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      ::close(toChild[1]);
      ::close(fromChild[0]);
      ::execl(PLUGINSERVER_PROGRAM, PLUGINSERVER_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    In = toChild[1];
    Out = fromChild[0];
    // Tells whether the fork worked, not whether the program could be run. If exec fails the child
    // exits with 127, and the next Expect that has to read fails on the end of its output.
    return Pid > 0;
  }
  // Returns void because ASSERT_EQ needs it. A failed write ends this function but not the calling
  // test.
  void Say(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(In, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Reads output lines until each text has shown in a line, in any order:
  // frames are printed as they come, so a frame may come before the answer
  // of the command that brought it.
  bool ExpectAll(std::vector<std::string> texts, uint32_t ms = 3000) {
    // One deadline for the whole list of texts, not one per text.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms * testsupport::kSlowFactor);
    while (!texts.empty()) {
      size_t nl;
      while ((nl = Buffered.find('\n')) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !net::WaitReadable(Out, static_cast<uint32_t>(left.count()))) return false;
        char chunk[512];
        const ssize_t n = ::read(Out, chunk, sizeof chunk);
        // Zero is the end of the output, meaning that the program has exited, so further waiting
        // is pointless.
        if (n <= 0) return false;
        Buffered.append(chunk, static_cast<size_t>(n));
      }
      const std::string line = Buffered.substr(0, nl);
      // Lines are used up whether they match or not. A later Expect cannot find a text in a line
      // passed over here, so expectations must follow the order of the output.
      Buffered.erase(0, nl + 1);
      // One line can settle several texts at once.
      texts.erase(std::remove_if(texts.begin(), texts.end(),
                                 [&](const std::string& t) { return line.find(t) != std::string::npos; }),
                  texts.end());
    }
    return true;
  }
  // Reads output lines until one contains the text, within the time-out.
  bool Expect(const std::string& text, uint32_t ms = 3000) { return ExpectAll({text}, ms); }
  // Asks the program to quit, closes its input and then waits for it without a time limit, so that
  // no zombie is left. The members are reset at the end, so a second Stop does nothing.
  void Stop() {
    if (In >= 0) {
      Say("quit");
      ::close(In);
    }
    int status = 0;
    if (Pid > 0) ::waitpid(Pid, &status, 0);
    if (Out >= 0) ::close(Out);
    Pid = In = Out = -1;
  }
};

}  // namespace

TEST_F(BridgeLink, ThePluginServerProgramTakesCommandsOnItsStandardInput) {
  ASSERT_EQ(Open(), 0);
  tPluginServerProgram p;
  ASSERT_TRUE(p.Start());
  p.Say("connect 127.0.0.1 " + std::to_string(port_));
  EXPECT_TRUE(p.Expect("ok"));
  p.Say("request keepalive=-1 id=000102030405060708090A0B0C0D0E0F description=stand-in");
  // 50 bytes again: the reply carries the console's own name, so its size does not follow the
  // length of the server's description.
  EXPECT_TRUE(p.Expect("recv frame 1 version 1 magic Wave bytes 50"));
  p.Say("ack");
  EXPECT_TRUE(p.Expect("osc " + kRoot + "GetMirrorUUID ,i 1"));
  p.Say("osc " + kRoot + "NotifyDAWStatus T");
  EXPECT_TRUE(LogShows("Name = " + kRoot + "NotifyDAWStatus"));
  EXPECT_EQ(Close(), 0);
  EXPECT_TRUE(p.Expect("recv frame 3 version 1 magic Wave bytes 16 status 1000"));
  p.Stop();
}

// In IPv4 mode the status names the server by its IPv4 address, as the
// host's files name it, not by the IPv6 form of that address, which they
// do not.
TEST_F(BridgeLink, TheStatusNamesAnIPv4ServerAsTheHostsFilesDo) {
  settings_.WavesIPType = 1;
  wavesbridge::SetShortString(settings_.WavesMulticastGroup, "239.255.77.9");
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(Admit(s, 0x45));
  sockaddr_in own{};
  own.sin_family = AF_INET;
  own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char name[NI_MAXHOST] = {};
  // The expected name is looked up at run time, as it depends on the machine.
  ASSERT_EQ(::getnameinfo(reinterpret_cast<sockaddr*>(&own), sizeof own, name, sizeof name, nullptr, 0, 0), 0);
  const WavesConnectionStatusRec st = LastStatus();
  EXPECT_EQ(st.Status, 1);
  EXPECT_EQ(std::string(st.MachineName), std::string(name));
}

TEST_F(BridgeLink, ThePluginServerProgramFindsAndJoinsTheConsoleByItself) {
  settings_.WavesIPType = 1;
  wavesbridge::SetShortString(settings_.WavesMulticastGroup, "239.255.77.9");
  const std::string mport = std::to_string(settings_.WavesMulticastPort);
  tPluginServerProgram p;
  ASSERT_TRUE(p.Start());
  // Nobody on the group yet: the search gives up after its wait.
  p.Say("join 239.255.77.9 " + mport + " 127.0.0.1 wait=300");
  EXPECT_TRUE(p.Expect("none"));
  ASSERT_EQ(Open(), 0);
  // The group must have its listener before the second join, or the search could go out with
  // nobody there to hear it.
  ASSERT_TRUE(LogShows("Start Multicast thread..."));
  p.Say("join 239.255.77.9 " + mport + " 127.0.0.1 wait=5000");
  // Admitted, it answers the console's first command and keeps the link
  // alive within the console's three seconds. The command may be printed
  // before the join's own answer.
  EXPECT_TRUE(p.ExpectAll({"joined " + std::to_string(port_), "osc " + kRoot + "GetMirrorUUID ,i 1"}, 8000));
  EXPECT_TRUE(LogShows("Name = " + kRoot + "ResultCommand"));
  EXPECT_TRUE(LogShows("Received I AM ALIVE message from Waves", 3000));
  EXPECT_EQ(Close(), 0);
  EXPECT_TRUE(p.Expect("recv frame 3 version 1 magic Wave bytes 16 status 1000"));
  p.Stop();
}

TEST_F(BridgeLink, UnknownCommandsAreLoggedAndAnOverlongDescriptionDropsTheServer) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& s = NewServer();
  ASSERT_TRUE(s.Connect("127.0.0.1", port_));
  // A bare 12-byte header. The link survives it, and the bytes that follow are read as a new
  // frame.
  ASSERT_TRUE(s.Send(tPluginServerSim::Header(9)));
  EXPECT_TRUE(LogShows("Unrecognised Waves command: 9"));
  // An empty OSC frame goes without a trace; the next frame is read whole.
  std::vector<uint8_t> empty = tPluginServerSim::Header(5);
  // 12 bytes of header and four zero bytes, which is an OSC length of 0 with no body.
  empty.resize(16, 0);
  ASSERT_TRUE(s.Send(empty));
  tRequest r = RequestWithId(0x66);
  // The first size past the limit of 255. The server must be dropped before a handshake is sent
  // back, which the last check confirms.
  r.Description = std::string(256, 'd');
  ASSERT_TRUE(s.SendRequest(r));
  EXPECT_TRUE(s.WaitClosed(kWaitMs));
  EXPECT_TRUE(LogShows("Waves connection request description size 256 is above 255. Dropping connection"));
  EXPECT_EQ(Log().find("Sending handshake back"), std::string::npos);
}

TEST_F(BridgeLink, AServerThatLostItsLinkComesBackAsAReconnection) {
  ASSERT_EQ(Open(), 0);
  tPluginServerSim& a = NewServer();
  ASSERT_TRUE(Admit(a, 0xA7));
  EXPECT_EQ(LastStatus().Status, 1);
  // Gone without a disconnection request: a lost link.
  a.Close();
  // back() is fine here without a check for an empty list, because Admit has already seen a
  // status.
  ASSERT_TRUE(Console.WaitFor([] { return Console.Statuses.back().Status == 0; }));
  // Waited for so that the library has noted the lost link before the same id returns. The return
  // is then reported as 3 instead of 1.
  ASSERT_TRUE(LogShows("Socket disconnect for current active wave connection"));
  ASSERT_TRUE(Admit(a, 0xA7));
  EXPECT_EQ(LastStatus().Status, 3);
  EXPECT_TRUE(LogShows("Set Connectionstatus to 3. NetworkFailure = 1 and Reconnection = 1"));
  // Another server after that is a plain connection again.
  a.Close();
  ASSERT_TRUE(Console.WaitFor([] { return Console.Statuses.back().Status == 0; }));
  tPluginServerSim& b = NewServer();
  ASSERT_TRUE(Admit(b, 0xB7));
  EXPECT_EQ(LastStatus().Status, 1);
}

TEST_F(BridgeLink, ThePluginServerProgramAnswersCommandsKeepsAliveAndDiscovers) {
  settings_.WavesIPType = 1;
  wavesbridge::SetShortString(settings_.WavesMulticastGroup, "239.255.77.5");
  // Set before Open, which is where the library is given the callback record.
  callbacks_.CompletionProc = OnCompletion;
  ASSERT_EQ(Open(), 0);
  tPluginServerProgram p;
  ASSERT_TRUE(p.Start());
  p.Say("discover 239.255.77.5 " + std::to_string(settings_.WavesMulticastPort) + " 127.0.0.1");
  EXPECT_TRUE(p.Expect("reply 71"));
  p.Say("discover 239.255.77.5 " + std::to_string(settings_.WavesMulticastPort) + " 127.0.0.1 magic=Nope");
  // A query with another magic gets no reply.
  EXPECT_TRUE(p.Expect("none"));
  p.Say("connect 127.0.0.1 " + std::to_string(port_));
  EXPECT_TRUE(p.Expect("ok"));
  p.Say("answer on");
  // Sets what the program answers to StoreSnapshot: code 12 with the text "Not now".
  p.Say("result StoreSnapshot 12 Not now");
  p.Say("request keepalive=-1");
  EXPECT_TRUE(p.Expect("recv frame 1"));
  p.Say("ack");
  EXPECT_TRUE(p.Expect("osc " + kRoot + "GetMirrorUUID ,i 1"));
  p.Say("keepalive 100");
  auto store = reinterpret_cast<int32_t (*)()>(library_.Symbol("KelvraWavesStoreSnapshot"));
  ASSERT_NE(store, nullptr);
  // The 0 does not tell how the command fared at the server. That comes later through the
  // completion callback, here with code 12.
  EXPECT_EQ(store(), 0);
  EXPECT_TRUE(Console.WaitFor([] {
    // Searches the whole list instead of its last entry, as audio and other flags can arrive
    // around the completion.
    return std::find(Console.Flags.begin(), Console.Flags.end(), "completion 7 Not now 12") != Console.Flags.end();
  }));
  EXPECT_TRUE(LogShows("Received I AM ALIVE message from Waves"));
  p.Say("keepalive -1");
  EXPECT_EQ(Close(), 0);
  p.Stop();
}
