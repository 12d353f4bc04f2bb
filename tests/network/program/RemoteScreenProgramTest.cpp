// Tarsine5 as a process with its remote screen hub switched on in its ini,
// a remote screen client on the hub's port and a scripted console asking
// for the session: the client gets the state of what it subscribed to,
// its value is applied (and comes back as a change), a disconnect frees
// its place; the scripted console receives the session block by block and
// is asked to load it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "support/SanitizedBuild.h"
#include "console/program/ConsoleProcess.h"
#include "network/NetTestPlace.h"
#include "support/TempDir.h"
#include "tools/sim/remotescreen/RemoteScreenClient.h"

namespace {

// A sanitized system answers several times slower.
constexpr int kSlow = testsupport::kSlowFactor;
using namespace std::chrono_literals;
using programtest::ConsoleProcess;

struct ConsoleWithHub {
  int offset = nettest::FreshPortOffset();
  testsupport::TempDir dir;
  std::unique_ptr<ConsoleProcess> console;

  bool Start() {
    std::ofstream(dir.file("offline.ini")).put('\n');
    std::ofstream(dir.file("Tarsine5.ini")) << "[Tarsine5]\nEnableRemoteGUI=1\n";
    console = std::make_unique<ConsoleProcess>(dir.path(), true, std::vector<std::string>{},
                                               ConsoleProcess::tEnvironment{
                                                   {"TARSINE_LOCAL_ADDRESS", "127.0.0.1"},
                                                   {"TARSINE_NET_BROADCAST", "127.255.255.255"},
                                                   {"TARSINE_NET_PORT_OFFSET", std::to_string(offset)}});
    return console->Started() && console->WaitForLine("Tarsine5: Remote GUI hub opened", 20s);
  }
  void Stop() {
    console->Signal(SIGTERM);
    EXPECT_EQ(console->WaitExit(20s), 0) << testing::PrintToString(console->lines);
  }
};

TEST(RemoteScreenProgram, AClientSubscribesGetsStateSendsAValueAndLeaves) {
  ConsoleWithHub run;
  ASSERT_TRUE(run.Start()) << testing::PrintToString(run.console->lines);
  remotesim::tRemoteScreenClient client;
  ASSERT_TRUE(client.Connect(nettest::kConsoleAddress, uint16_t(2030 + run.offset)));
  // The first input channels: two whole, the third by one module.
  for (uint8_t ch = 0; ch < 2; ++ch) {
    const uint8_t id[5] = {0, 0, 0, ch, 1};
    client.SendRaw(remotesim::SubscribeMessage(id, true));
  }
  ASSERT_TRUE(client.WaitFor(
      [](const auto& got) {
        for (const auto& m : got)
          if (m.Entries() > 0) return true;
        return false;
      },
      10000 * kSlow));
  // A value entry of the state: the client moves it.
  uint8_t target[5] = {};
  float was = 0;
  bool found = false;
  for (const auto& m : client.Received())
    for (int k = 0; k < m.Entries() && !found; ++k)
      if (m.Entry(k)[5] == 1 && m.Entry(k)[0] != 255) {
        std::memcpy(target, m.Entry(k), 5);
        std::memcpy(&was, m.Entry(k) + 8, 4);
        found = true;
      }
  ASSERT_TRUE(found);
  const uint8_t module = target[1];
  const uint8_t third[5] = {0, module, 0, 2, 1};
  client.ClearReceived();
  client.SendRaw(remotesim::SubscribeMessage(third, true));
  const auto thirdEntries = [](const std::vector<remotesim::tHubMessage>& got) {
    int n = 0;
    for (const auto& m : got)
      for (int k = 0; k < m.Entries(); ++k) n += m.Entry(k)[3] == 2 && m.Entry(k)[4] == 1;
    return n;
  };
  ASSERT_TRUE(client.WaitFor([&](const auto& got) { return thirdEntries(got) > 0; }, 10000 * kSlow));
  // The first two channels' changes and meters go on meanwhile.
  for (const auto& m : client.Received())
    for (int k = 0; k < m.Entries(); ++k)
      if (m.Entry(k)[3] == 2 && m.Entry(k)[4] == 1) {
        EXPECT_EQ(m.Entry(k)[1], module) << "a module key takes that module only";
      }

  client.ClearReceived();
  const float wanted = was == 1.0f ? 0.0f : 1.0f;
  client.SendRaw(remotesim::ValueMessage(target, 0, wanted));
  // Applied as a surface change: the change comes back to the subscriber.
  EXPECT_TRUE(client.WaitFor(
      [&](const auto& got) {
        for (const auto& m : got)
          if (m.Category() == 8 && std::memcmp(m.Identity(), target, 5) == 0) return true;
        return false;
      },
      10000 * kSlow));
  // Garbage and an over-long message do not end the connection.
  client.SendRaw({1, 2, 3});
  std::vector<uint8_t> payload(2000 - 18, 0);
  const uint8_t none[5] = {0, 0, 0, 0, 0};
  client.SendRaw(remotesim::HubFrame(9, none, 0, payload));
  client.SendRaw(remotesim::MeterRequestMessage());
  // A value after them is still taken, on the same connection.
  client.ClearReceived();
  client.SendRaw(remotesim::ValueMessage(target, 0, was));
  EXPECT_TRUE(client.WaitFor(
      [&](const auto& got) {
        for (const auto& m : got)
          if (m.Category() == 8 && std::memcmp(m.Identity(), target, 5) == 0 && m.FloatValue() == was) return true;
        return false;
      },
      10000 * kSlow));
  EXPECT_TRUE(client.Connected());
  client.Close();
  // The hub sees the close on a later tick: the console ends after that.
  const auto logText = [&] {
    std::ifstream log(run.dir.file("Log.txt"));
    return std::string((std::istreambuf_iterator<char>(log)), {});
  };
  for (const auto end = std::chrono::steady_clock::now() + 10s;
       logText().find("disconnected") == std::string::npos && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(20ms);
  run.Stop();
  const std::string text = logText();
  EXPECT_NE(text.find("Rx data error: discarded first 3 bytes"), std::string::npos);
  EXPECT_NE(text.find("exceeds maximum of 1408"), std::string::npos);
  EXPECT_NE(text.find("disconnected"), std::string::npos) << "the hub let the client go";
}

TEST(RemoteScreenProgram, AScriptedConsoleReceivesTheSessionAndIsAskedToLoadIt) {
  ConsoleWithHub run;
  ASSERT_TRUE(run.Start()) << testing::PrintToString(run.console->lines);
  netsim::tPeerOptions o;
  o.Local = nettest::kPeerAddress;
  o.Console = nettest::kConsoleAddress;
  o.Broadcast = nettest::kLoopBroadcast;
  o.PortOffset = run.offset;
  o.Name = "Tarsine5 B";
  o.Version = sys::BuildNumber();
  netsim::tNetPeerSim peer(o);
  ASSERT_TRUE(peer.WaitFor(
      [](const auto& got) {
        for (const auto& m : got)
          if (m.Category() == 0 && m.Parameter() == 2) return true;  // the file status: joined
        return false;
      },
      10000 * kSlow));
  // Receive Session on the peer's panel: a request for the session.
  const uint8_t rid[5] = {1, 0, 0, 0, 0};
  peer.Send(netsim::Frame(4, rid, 0, {0}));
  std::string data;
  for (size_t taken = 0;;) {
    ASSERT_TRUE(peer.WaitFor(
        [&](const auto& got) {
          size_t n = 0;
          for (const auto& m : got) n += m.Category() == 4 && m.Parameter() == 2;
          return n > taken;
        },
        10000 * kSlow));
    std::vector<netsim::tWireMessage> blocks;
    for (const auto& m : peer.Received())
      if (m.Category() == 4 && m.Parameter() == 2) blocks.push_back(m);
    const netsim::tWireMessage& b = blocks[taken++];
    const int32_t nBlock = b.I32(16), nBlocks = b.I32(20);
    const uint16_t size = b.U16(24);
    data.append(b.Bytes.begin() + 166, b.Bytes.begin() + 166 + size);
    std::vector<uint8_t> head(b.Bytes.begin() + 16, b.Bytes.begin() + 166);
    const uint8_t aid[5] = {3, b.Bytes[8], b.Bytes[9], b.Bytes[10], b.Bytes[11]};
    peer.Send(netsim::Frame(4, aid, 0, head));
    if (nBlock + 1 >= nBlocks) break;
  }
  EXPECT_GT(data.size(), 456u) << "a whole session file";
  ASSERT_TRUE(peer.WaitFor(
      [](const auto& got) {
        for (const auto& m : got)
          if (m.Category() == 4 && m.Parameter() == 4 && m.IDhi() == 411) return true;
        return false;
      },
      10000 * kSlow));
  run.Stop();
}

}  // namespace
