// The OSC peer: what it receives is decoded by liblo, what it is told to
// send leaves from its own port, and its program prints both.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/OwnDisplay.h"
#include "tools/sim/osc/OSCPeer.h"

using oscsim::tOSCPeer;

namespace {

TEST(OSCPeer, PeersExchangeDecodedMessages) {
  tOSCPeer a, b;
  ASSERT_TRUE(a.Started());
  ASSERT_TRUE(b.Started());
  // An argument lists its type tag, then an integer, a float and a text, of which the one that
  // fits the tag counts. T and F carry no value, so they show up as bare tags in the text form.
  ASSERT_TRUE(a.Send("127.0.0.1", b.Port(), "/Inputs/3/fader",
                     {{'f', 0, -12.5f, ""}, {'i', 7, 0, ""}, {'s', 0, 0, "Kick"}, {'T', 0, 0, ""}, {'F', 0, 0, ""}}));
  ASSERT_TRUE(a.Send("127.0.0.1", b.Port(), "/empty", {}));
  // Delivery takes time, so the test waits up to five seconds for both messages before it looks at
  // them.
  ASSERT_TRUE(b.WaitFor(2, 5000));
  const auto got = b.Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Path, "/Inputs/3/fader");
  EXPECT_EQ(got[0].Types, "fisTF");
  EXPECT_EQ(got[0].ArgsText(), "f:-12.5 i:7 s:Kick T F");
  EXPECT_EQ(got[1].Path, "/empty");
  EXPECT_EQ(got[1].ArgsText(), "");
  // The sender's port is the one it listens on, so an answer to that port would reach it.
  EXPECT_EQ(got[0].FromPort, a.Port());
  EXPECT_TRUE(a.Received().empty());
}

TEST(OSCPeer, HandBuiltBundlesAreDecodedIndependently) {
  tOSCPeer a, b;
  ASSERT_TRUE(a.Started() && b.Started());
  // OSC pads the path and the type tags with zeros to a multiple of four bytes. The integer is
  // big-endian: 00 00 01 00 is 256, where the other byte order would give 65536.
  const std::vector<uint8_t> one = {'/', 'a', 0, 0, ',', 'i', 0, 0, 0x00, 0x00, 0x01, 0x00};
  const std::vector<uint8_t> two = {'/', 'b', 0, 0, ',', 's', 0, 0, 'x', 'y', 0, 0};
  // The bundle header is the padded word #bundle and an eight-byte time tag. The tag value 1 means
  // at once in OSC.
  std::vector<uint8_t> bundle = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (const auto* m : {&one, &two}) {
    // Each element is preceded by its size as a big-endian 32-bit number. Filling just the last
    // byte is enough for messages under 256 bytes, and these have 12.
    bundle.insert(bundle.end(), {0, 0, 0, uint8_t(m->size())});
    bundle.insert(bundle.end(), m->begin(), m->end());
  }
  ASSERT_TRUE(a.SendRaw("127.0.0.1", b.Port(), bundle));
  ASSERT_TRUE(b.WaitFor(2, 5000));
  const auto got = b.Received();
  EXPECT_EQ(got[0].Path, "/a");
  EXPECT_EQ(got[0].ArgsText(), "i:256") << "big-endian";
  EXPECT_EQ(got[1].Path, "/b");
  EXPECT_EQ(got[1].ArgsText(), "s:xy");
}

// Lines the program printed until it closed its output, at most 5 s.
std::vector<std::string> ReadLines(int fd, size_t stopAfter = 0) {
  std::vector<std::string> lines;
  std::string part;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A pipe reports its end once every write end is closed, which is why the callers close their
    // own copy of out[1] after starting the program.
    if (n <= 0) break;
    part.append(buf, size_t(n));
    // One read may bring several lines or a piece of one. Complete lines are moved out, and the
    // rest waits in part for the next read.
    for (size_t nl; (nl = part.find('\n')) != std::string::npos;) {
      lines.push_back(part.substr(0, nl));
      part.erase(0, nl + 1);
    }
    // Checked after a whole chunk is split up, so the result can hold more lines than asked for.
    if (stopAfter && lines.size() >= stopAfter) break;
  }
  return lines;
}

TEST(OSCPeer, TheProgramPrintsItsPortAndWhatItReceives) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  testsupport::ChildProcess peer(OSCPEER_PROGRAM, {"--count", "2", "--timeout", "5000"}, out[1]);
  ::close(out[1]);
  ASSERT_TRUE(peer.Started());
  // The port has to be read first, since the messages below are sent to it. Nothing else is
  // printed until they arrive.
  const auto first = ReadLines(out[0], 1);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(first[0].rfind("port ", 0), 0u) << first[0];
  // Skips the five characters of "port " to get at the number.
  const int port = std::stoi(first[0].substr(5));
  tOSCPeer me;
  ASSERT_TRUE(me.Send("127.0.0.1", port, "/Inputs/1/mute", {{'i', 1, 0, ""}}));
  ASSERT_TRUE(me.Send("127.0.0.1", port, "/Inputs/1/name", {{'s', 0, 0, "Vox"}}));
  EXPECT_EQ(ReadLines(out[0]), (std::vector<std::string>{"/Inputs/1/mute i i:1", "/Inputs/1/name s s:Vox"}));
  ::close(out[0]);
}

TEST(OSCPeer, TheProgramSendsItsScriptFromItsOwnPort) {
  tOSCPeer me;
  ASSERT_TRUE(me.Started());
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  // Each --send takes a path and the arguments up to the next --send, written as tag, colon and
  // value, or as a bare tag for T.
  testsupport::ChildProcess peer(OSCPEER_PROGRAM,
                                 {"--to", "127.0.0.1:" + std::to_string(me.Port()), "--send", "/Inputs/2/fader",
                                  "f:-10", "--send", "/panel/open", "i:1", "s:External", "T"},
                                 out[1]);
  ::close(out[1]);
  ASSERT_TRUE(peer.Started());
  // Without a line limit this reads until the program closes its output or the five seconds are
  // over.
  const auto lines = ReadLines(out[0]);
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(me.WaitFor(2, 5000));
  const auto got = me.Received();
  EXPECT_EQ(got[0].Path, "/Inputs/2/fader");
  EXPECT_EQ(got[0].ArgsText(), "f:-10");
  EXPECT_EQ(got[1].Path, "/panel/open");
  EXPECT_EQ(got[1].ArgsText(), "i:1 s:External T");
  ASSERT_EQ(lines[0].rfind("port ", 0), 0u) << lines[0];
  const int port = std::stoi(lines[0].substr(5));
  for (const auto& m : got) EXPECT_EQ(m.FromPort, port) << m.Path << " came from the port the program listens on";
  ::close(out[0]);
}

}  // namespace
