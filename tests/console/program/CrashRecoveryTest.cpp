// A crash end to end, as separate processes: Tarsine5 runs against the
// engine host program Tr7EHA (its stream device played by the engine
// simulator on a pseudo-terminal) and the host board's controller; the
// engine changes controls, the console records them and labels each
// recovery file with the host's store; then the console and the host die
// with SIGKILL, as on a power cut. At the next start the host replays its
// store to the engine and reports its label, and the console recovers the
// file of that label: its controls are those from before the kill.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleProcess.h"
#include "console/sessions/EngineNVRAM.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/engine/EngineIDs.h"
#include "support/ConsoleFixture.h"
#include "tests/host/Tr7EHA/HostProcess.h"
#include "tools/sim/engine/EngineSim.h"
#include "tools/sim/engine/EngineSimPty.h"
#include "tools/sim/hostboard/HostBoardSim.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using programtest::ConsoleProcess;
// The engine port of the local IO, whose talk-mic gain (socket channel 24)
// the engine reports back like a turned knob on a rack.
constexpr int kLocalIOPort = 11;
constexpr uint16_t kTalkMicChannel = 24;
constexpr int kHostBoardCom = 9;

// Waits for a condition with a bounded time, looking every 20 ms.
bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!cond()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A recovery file as the console wrote it: its label and its records.
struct tRecoveryFile {
  uint16_t SequenceID = 0;
  std::map<std::string, float> Values;  // 5-byte control ID -> value
};
tRecoveryFile ReadRecovery(const std::string& path) {
  tRecoveryFile f;
  const std::string bytes = ReadText(path);
  if (bytes.size() < size_t(tNVRCheckRec::kStoredSize)) return f;
  f.SequenceID = uint16_t(uint8_t(bytes[20]) | uint8_t(bytes[21]) << 8);
  for (size_t at = tNVRCheckRec::kStoredSize; at + tNVRControllerRec::kStoredSize <= bytes.size();
       at += tNVRControllerRec::kStoredSize) {
    float v;
    std::memcpy(&v, bytes.data() + at + 8, 4);
    f.Values[bytes.substr(at, 5)] = v;
  }
  return f;
}

std::string IDKey(const tControlID& id) {
  return std::string{char(id.Parameter), char(id.Module), char(id.Band), char(id.Channel), char(id.ChannelType)};
}

// The supervisor's question for the host's store label.
uint32_t HostLabel(tr7test::HostProcess& host) {
  if (!host.send_command(3)) return 0;
  const auto r = host.read_reply();
  return r.size() == 4 ? uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3] : 0;
}

// The labels of the host's store files present.
std::vector<uint32_t> StoreLabels(tr7test::HostProcess& host) {
  std::vector<uint32_t> labels;
  for (int i = 0; i < 3; ++i) {
    const std::string bytes = ReadText(host.path("/home/root/host_save_" + std::to_string(i) + ".bin"));
    if (bytes.size() >= 4)
      labels.push_back(uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8 | uint32_t(uint8_t(bytes[2])) << 16 |
                       uint32_t(uint8_t(bytes[3])) << 24);
  }
  return labels;
}

// Every controller's value of a session file, read as the console reads it.
std::map<std::string, float> SessionValues(const std::string& file, const std::string& folder) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, folder);
  std::map<std::string, float> values;
  std::string error;
  EXPECT_EQ(LoadSessionFile(file, fkind::Detect, &error), 0) << error;
  if (!TheConsole) return values;
  TheConsole->ForEachModule([&values](tModule* m) {
    for (int32_t i = 0; i < m->Count(); ++i)
      if (tController* c = m->Controller(i))
        // Meters are what the engine measured, not settings.
        if (c->Lib && c->Lib->DataType != dtMeter) values[IDKey(c->ID)] = c->OutputValue;
  });
  consoletest::ResetConsoleWorld();
  return values;
}

// The host board's controller on its link, telling the console the label
// of the last save it saw.
struct tHostBoard {
  explicit tHostBoard(uint16_t label) : sim(WithLabel(label)), pty(sim) {}
  static hostboardsim::THostBoardConfig WithLabel(uint16_t label) {
    hostboardsim::THostBoardConfig config;
    config.RecoveryState = label;
    return config;
  }
  hostboardsim::THostBoardSim sim;
  hostboardsim::THostBoardSimPty pty;
};

class CrashRecovery : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(home());
    std::ofstream(home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nEngineComPort=" << kHostBoardCom
                                            << "\nRecoveryStorageInterval=1\nLoadStartup=1\n";
    // The console starts from its startup session, as a show does: every
    // state compared below is then one that a load has made.
    consoletest::ResetConsoleWorld();
    SetConsoleType(kTarsine5ConsoleType, home());
    new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
    TheConsole->CreateModules();
    ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
    consoletest::ResetConsoleWorld();
    std::ofstream(home() + "/Serial.ini") << "[ComDevices]\nCOM" << kHostBoardCom << "=" << BoardLink() << "\n";
    ASSERT_TRUE(enginePty.Start(host.path("/dev/xengstream")));
  }
  void TearDown() override {
    host.stop();
    enginePty.Stop();
  }
  std::string home() const { return dir.path() + "/console"; }
  std::string BoardLink() const { return dir.path() + "/hostboard"; }
  static void AwaitStartUp(ConsoleProcess& console) {
    ASSERT_TRUE(console.Started());
    ASSERT_TRUE(console.WaitForLine("Tarsine5: End Initialising", 60s)) << testing::PrintToString(console.lines);
  }
  std::vector<std::pair<std::string, std::string>> ConsoleEnv() {
    return {{"TARSINE_ENGINE_PORT_OFFSET", std::to_string(host.port(0))}};
  }

  testsupport::TempDir dir;
  enginesim::TEngineSim engine;
  enginesim::TEngineSimPty enginePty{engine};
  tr7test::HostProcess host{{.args = {"--v=2"}, .stream_device = false}};
};

}  // namespace

TEST_F(CrashRecovery, AKilledConsoleComesBackWithItsControlsAndTheEngineWithTheHostsReplay) {
  tControlID talkGain;
  talkGain.Parameter = ci::socket::AnalogGain;
  talkGain.Module = mtInputSocket;
  talkGain.ChannelType = 27;
  talkGain.Channel = 5;
  const std::string lastSession = home() + "/_session.ses";
  const std::string before = dir.path() + "/before.ses", after = dir.path() + "/after.ses";
  uint16_t label = 0;
  {
    ASSERT_TRUE(host.start());
    tHostBoard board(0);  // a board that has seen no save yet
    ASSERT_TRUE(board.pty.Start(BoardLink()));

    ConsoleProcess console(home(), true, {"x"}, ConsoleEnv());
    ASSERT_NO_FATAL_FAILURE(AwaitStartUp(console));
    // The build's automatic save, 3 seconds after start-up: the session
    // the recovery starts from.
    ASSERT_TRUE(WaitUntil([&] { return Inode(lastSession) != 0; }, 30s));
    std::filesystem::copy_file(lastSession, before);

    // The engine reports the talk mic's gain turned on the local IO.
    engine.SendRackControl(kLocalIOPort, ci::socket::AnalogGain, kTalkMicChannel, enginesim::FloatBits(12.0f));
    // Recorded, written with a label, and that label saved by the host
    // (read from its store files: the supervisor's question would reset
    // the host's connections).
    std::string seen;
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::vector<uint32_t> labels = StoreLabels(host);
          seen = "host labels";
          for (uint32_t l : labels) seen += " " + std::to_string(l);
          for (const char* f : {"/_recoveryA.dat", "/_recoveryB.dat"}) {
            const tRecoveryFile r = ReadRecovery(home() + f);
            seen += std::string("; ") + f + " sequence " + std::to_string(r.SequenceID) + ", " +
                    std::to_string(r.Values.size()) + " records";
            auto it = r.Values.find(IDKey(talkGain));
            if (it == r.Values.end() || it->second != 12.0f) continue;
            for (uint32_t l : labels)
              if (l == r.SequenceID) {
                label = r.SequenceID;
                return true;
              }
          }
          return false;
        },
        30s))
        << seen << "\n" << ReadText(home() + "/Log.txt") << "\nHOST\n" << host.log_text() << host.stdout_text();
    // The power goes: both programs die where they stand.
    console.Kill();
    host.stop();
    board.pty.Stop();
  }
  ASSERT_TRUE(std::filesystem::exists(lastSession)) << "a crash leaves the last-session copy";
  const ino_t crashedCopy = Inode(lastSession);

  // The host starts again and replays its store to the engine.
  engine.ClearReceived();
  ASSERT_TRUE(host.start());
  ASSERT_TRUE(engine.WaitFor(
      [](const std::vector<enginesim::SimMessage>& r) {
        for (const auto& m : r)
          if (m.ID() == engineid::ConsoleState && m.Data(0) == 1) return true;
        return false;
      },
      10000))
      << "the replay ends with its done message; " << engine.ReceivedCount() << " received\n"
      << host.log_text();
  const auto replay = engine.Received();
  ASSERT_GT(replay.size(), 3u);
  EXPECT_EQ(replay.front().ID(), engineid::SyncSource) << "sync source and sample rate first";
  EXPECT_EQ(HostLabel(host), label) << "the host reports the label of the save it replayed";

  // The board reports that label to the console, which starts again.
  tHostBoard board(label);
  ASSERT_TRUE(board.pty.Start(BoardLink()));
  ConsoleProcess console(home(), true, {"x"}, ConsoleEnv());
  ASSERT_NO_FATAL_FAILURE(AwaitStartUp(console));
  const std::string log = ReadText(home() + "/Log.txt");
  EXPECT_NE(log.find("recovering sequence " + std::to_string(label) + " from _recovery"), std::string::npos) << log;
  EXPECT_NE(log.find("(the host's label)"), std::string::npos) << log;
  // The session as it now stands, from the automatic save after the build.
  ASSERT_TRUE(WaitUntil([&] { return Inode(lastSession) != 0 && Inode(lastSession) != crashedCopy; }, 30s));
  std::filesystem::copy_file(lastSession, after);
  EXPECT_EQ(console.Close(30s), 0);
  board.pty.Stop();

  // Every control as before the kill: the saved session's values with the
  // recorded change on top.
  std::map<std::string, float> expected = SessionValues(before, dir.path() + "/model");
  const std::map<std::string, float> recovered = SessionValues(after, dir.path() + "/model");
  ASSERT_FALSE(expected.empty());
  ASSERT_TRUE(expected.count(IDKey(talkGain)));
  EXPECT_NE(expected[IDKey(talkGain)], 12.0f);
  expected[IDKey(talkGain)] = 12.0f;
  size_t differ = 0;
  std::string which;
  for (const auto& [id, value] : expected) {
    auto it = recovered.find(id);
    if (it != recovered.end() && it->second == value) continue;
    ++differ;
    char line[160];
    std::snprintf(line, sizeof line, "\n  parameter %u module %u band %u channel %u type %u: %g, recovered %g", uint8_t(id[0]),
                  uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3]), uint8_t(id[4]), double(value),
                  it == recovered.end() ? -1.0 : double(it->second));
    which += line;
  }
  EXPECT_EQ(differ, 0u) << "of " << expected.size() << " controls:" << which;
  EXPECT_EQ(recovered.size(), expected.size());
}
