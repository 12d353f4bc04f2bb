// Tarsine5 as a process on 127.0.0.1 and a scripted console on 127.0.0.2:
// they join within three seconds with the console opening the link, a
// silent peer is dropped after eight seconds and joins again when its
// announces return, and the console's close sends one leave.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>

#include "console/program/ConsoleProcess.h"
#include "network/NetTestPlace.h"
#include "support/SanitizedBuild.h"
#include "support/TempDir.h"

namespace {
using namespace std::chrono_literals;
using programtest::ConsoleProcess;

int Count(const std::vector<netsim::tWireMessage>& got, uint8_t parameter, int state = -1) {
  int n = 0;
  for (const auto& m : got)
    if (m.Category() == 0 && m.Parameter() == parameter && (state < 0 || (m.Size() > 16 && m.Bytes[16] == state)))
      ++n;
  return n;
}

TEST(ConsolePair, JoinsDropsASilentPeerAfterEightSecondsRejoinsAndLeavesOnce) {
  const int offset = nettest::FreshPortOffset();
  testsupport::TempDir dir;
  std::ofstream(dir.file("offline.ini")).put('\n');
  ConsoleProcess console(dir.path(), true, {},
                         {{"TARSINE_LOCAL_ADDRESS", "127.0.0.1"},
                          {"TARSINE_NET_BROADCAST", "127.255.255.255"},
                          {"TARSINE_NET_PORT_OFFSET", std::to_string(offset)}});
  ASSERT_TRUE(console.Started());
  ASSERT_TRUE(console.WaitForLine("Tarsine5: Network opened", 20s)) << testing::PrintToString(console.lines);

  netsim::tPeerOptions o;
  o.Local = nettest::kPeerAddress;
  o.Console = nettest::kConsoleAddress;
  o.Broadcast = nettest::kLoopBroadcast;
  o.PortOffset = offset;
  o.Name = "Tarsine5 B";
  o.Version = sys::BuildNumber();
  netsim::tNetPeerSim peer(o);
  const auto start = std::chrono::steady_clock::now();
  const auto joinBound = testsupport::kSanitizedBuild ? 10s : 3s;
  // The console's answer and file status show it took the peer.
  ASSERT_TRUE(peer.WaitFor([](const auto& got) { return Count(got, 1, 2) >= 1 && Count(got, 2) >= 1; },
                           uint32_t(std::chrono::milliseconds(joinBound).count())));
  EXPECT_LT(std::chrono::steady_clock::now() - start, joinBound);
  EXPECT_GE(Count(peer.Received(), 7), 1);  // its status indicators

  peer.SetAnnouncing(false);
  const auto silent = std::chrono::steady_clock::now();
  // The console opened the link; dropping the peer closes it.
  // The exact 7-keep, 8-drop rule is the link tests' (on a test clock);
  // here the program's once-a-second watch runs on a real clock, which a
  // sanitizer build on a busy machine makes late by up to twice the
  // silence (seen: 16 s under ThreadSanitizer), so only the plain build
  // holds the program to the figure.
  const auto dropBound = testsupport::kSanitizedBuild ? 30s : 11s;
  ASSERT_TRUE(peer.WaitFor([&](const auto&) { return !peer.LinkUp(); },
                           uint32_t(std::chrono::milliseconds(dropBound).count()) + 3000));
  const auto dropped = std::chrono::steady_clock::now() - silent;
  EXPECT_GE(dropped, 7s);
  EXPECT_LE(dropped, dropBound);

  peer.ClearReceived();
  peer.SetAnnouncing(true);
  ASSERT_TRUE(peer.WaitFor([](const auto& got) { return Count(got, 1, 2) >= 1 && Count(got, 2) >= 1; },
                           testsupport::kSanitizedBuild ? 15000 : 6000));

  peer.ClearReceived();
  console.Signal(SIGTERM);
  EXPECT_EQ(console.WaitExit(20s), 0) << testing::PrintToString(console.lines);
  peer.WaitFor([](const auto& got) { return Count(got, 1, 0) >= 1; }, 3000);
  EXPECT_EQ(Count(peer.Received(), 1, 0), 1);
}

}  // namespace
