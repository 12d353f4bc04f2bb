/*
 * Checks the bridge's IPv6 text conversions, its adapter lookup and its multicast socket. The
 * table tests hand in made-up adapter lists, so their outcome does not hang on the machine's own
 * interfaces, while the live tests send "who" to a group from a plain socket and expect "me" back
 * through ReturnBuf. SocketIPType is shared by the whole process and selects the family, 1 for
 * IPv4 and 2 for IPv6, so a test that sets it first takes a tFamilyGuard. A live socket goes
 * through SetInterface, Open, ReceiveBuf and ReturnBuf in that order.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackPort.h"
#include "core/lib/ScktComp.h"
#include "platform/net/Adapters.h"
#include "platform/net/Net.h"
#include "pluginbridge/sockets/ScktComp2.h"

using namespace wavesbridge;

namespace {

// Needs a whole 16-byte address behind the pointer. As a vector it is compared by content, where
// two raw arrays would be compared as pointers.
std::vector<uint8_t> V(const uint8_t* b) { return std::vector<uint8_t>(b, b + 16); }

std::vector<uint8_t> Parsed(const std::string& text) {
  uint8_t b[16];
  TextToIPv6Address(text, b);
  return V(b);
}

// An empty ipv4 gives an adapter without IPv4 addresses. Each IPv6 address takes the adapter's own
// index as its scope, and the texts must be valid because the parse result is not looked at.
net::TAdapterFacts Facts(const std::string& name, uint32_t index, const std::string& ipv4,
                         std::vector<std::string> ipv6) {
  net::TAdapterFacts f;
  f.Name = name;
  f.Description = name;
  f.Index = index;
  if (!ipv4.empty()) f.Addresses.push_back({ipv4, "255.0.0.0"});
  for (const std::string& t : ipv6) {
    net::TAdapterFacts::TIPv6 a;
    net::ParseIPv6(t, a.Bytes);
    a.ScopeId = index;
    f.Addresses6.push_back(a);
  }
  return f;
}

// Restores the process-wide family after a test changes it.
struct tFamilyGuard {
  // Read when the guard is built, so the guard must stand before the test's first assignment. The
  // destructor also runs when an ASSERT leaves the test early.
  int32_t saved = SocketIPType.load();
  ~tFamilyGuard() { SocketIPType = saved; }
};

}  // namespace

TEST(BridgeIPv6TextTest, TextsAndParsing) {
  uint8_t ll[16];
  ASSERT_TRUE(net::ParseIPv6("fe80::211:22ff:fe33:4405", ll));
  // The written form is upper case with four digits a group: the first group, "::", then the last
  // four groups, so 211 becomes 0211. The zero address keeps this shape too.
  EXPECT_EQ(IPv6AddressToText(ll), "FE80::0211:22FF:FE33:4405");
  EXPECT_EQ(Parsed(IPv6AddressToText(ll)), V(ll));
  EXPECT_EQ(IPv6AddressToText(UnspecifiedIPv6Address), "0000::0000:0000:0000:0000");
  EXPECT_EQ(Parsed("0000::0000:0000:0000:0000"), V(UnspecifiedIPv6Address));

  // A "::" fills up to eight groups: "1:2::3" writes three, so five zero groups, bytes 4 to 13,
  // lie between 2 and 3.
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"ff12::7776", {0xff, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x77, 0x76}},
      {"fe80::1:2:3:4", {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4}},
      {"1:2:3:4:5:6:7:8", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      {"FE80::0211:22FF:FE33:4405", {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x11, 0x22, 0xff, 0xfe, 0x33, 0x44, 0x05}},
      {"1:2::3", {0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.bytes) << c.text;
  // In turn: no hex digits, nine groups, three colons in a row, and a group of five digits.
  for (const char* bad : {"xyz", "1:2:3:4:5:6:7:8:9", "fe80:::1", "12345::1"}) {
    uint8_t b[16];
    EXPECT_THROW(TextToIPv6Address(bad, b), EConvertError) << bad;
  }
}

TEST(BridgeIPv6TextTest, SocketAddressesOfTexts) {
  // With true as the last argument a written-out zero address is refused, with false it is
  // accepted. Two empty texts give the zero address even with true.
  EXPECT_THROW(MakeSocketAddressIPv6("", "0000::0000:0000:0000:0000", 1, true), ESocketError);
  EXPECT_EQ(V(MakeSocketAddressIPv6("", "0000::0000:0000:0000:0000", 1, false).Bytes), V(UnspecifiedIPv6Address));
  EXPECT_EQ(V(MakeSocketAddressIPv6("", "", 1, true).Bytes), V(UnspecifiedIPv6Address));
  const net::TAddress6 group = MakeSocketAddressIPv6("", "ff12::7776", 40123, false);
  EXPECT_EQ(V(group.Bytes), Parsed("ff12::7776"));
  EXPECT_EQ(group.Port, 40123);
  EXPECT_EQ(V(MakeSocketAddressIPv6("::1", "", 1, true).Bytes), Parsed("::1"));
  // What localhost resolves to depends on the machine, so only a non-zero address is asked for.
  EXPECT_NE(V(MakeSocketAddressIPv6("localhost", "", 1, true).Bytes), V(UnspecifiedIPv6Address));
}

// Only 10053 together with a hint gets the cable text. Without a hint, or with 10054, the original
// message is kept behind a general prefix.
TEST(BridgeIPv6TextTest, HintedErrorTexts) {
  struct Case {
    const char* hint;
    const char* text;
    const char* shown;
  } cases[] = {
      {"Waves ", "Windows socket error: x (10053), on API 'recv'",
       "Waves  connection issue: Network cable may be unplugged (error = 10053)"},
      {"", "Windows socket error: x (10053), on API 'recv'",
       "Network connection issue: Windows socket error: x (10053), on API 'recv'"},
      {"Waves ", "Windows socket error: x (10054), on API 'recv'",
       "Network connection issue: Windows socket error: x (10054), on API 'recv'"},
  };
  for (const Case& c : cases) EXPECT_EQ(HintedSocketErrorText(c.hint, c.text), c.shown) << c.hint << c.text;
}

TEST(BridgeAdapterLookupTest, ByIndexAndByNameOnAGivenList) {
  const std::vector<net::TAdapterFacts> list = {Facts("lo", 1, "127.0.0.1", {"::1"}),
                                                Facts("eth0", 2, "10.0.0.2", {}),
                                                Facts("eth1", 3, "10.0.1.2", {"fe80::1:2:3:4", "fd00::9"})};
  // The index goes in and comes out: a match by name replaces 0xFFFF with the adapter's index, a
  // failed lookup leaves it as it was. Of eth1's two addresses the first is taken.
  struct Case {
    const char* name;
    uint32_t index;
    uint32_t indexAfter;
    const char* address;  // empty: nothing found
    const char* error;
  } cases[] = {
      {"", 3, 3, "fe80::1:2:3:4", ""},
      {"eth1", 0xFFFF, 3, "fe80::1:2:3:4", ""},
      {"lo", 0xFFFF, 1, "::1", ""},
      {"", 9, 9, "", "FirstUnicastAddress is nil"},
      {"nothing", 0xFFFF, 0xFFFF, "", "FirstUnicastAddress is nil"},
  };
  for (const Case& c : cases) {
    uint32_t index = c.index;
    net::TAddress6 found;
    // Starts non-empty so that a successful lookup is seen to clear it.
    std::string error = "old";
    FindAdapterIPv6Address(c.name, index, found, error, 255, list);
    EXPECT_EQ(index, c.indexAfter) << c.name << c.index;
    EXPECT_EQ(V(found.Bytes), *c.address ? Parsed(c.address) : V(UnspecifiedIPv6Address)) << c.name << c.index;
    EXPECT_EQ(error, c.error) << c.name << c.index;
  }
  uint32_t index = 0xFFFF;
  net::TAddress6 found;
  std::string error;
  FindAdapterIPv6Address("eth1", index, found, error, 255, {});
  EXPECT_EQ(error, "GetAdaptersAddresses returned size of 0");
  // The limit of 10 cuts "FirstUnicastAddress is nil" after its tenth character.
  FindAdapterIPv6Address("", index, found, error, 10, {Facts("eth0", 2, "10.0.0.2", {})});
  EXPECT_EQ(error, "FirstUnica");
}

TEST(BridgeAdapterLookupTest, TheMulticastSocketChoosesItsAdapter) {
  tFamilyGuard guard;
  const std::vector<net::TAdapterFacts> list = {Facts("lo", 1, "127.0.0.1", {"::1"}),
                                                Facts("eth0", 2, "10.0.0.2", {"fe80::2"}),
                                                Facts("eth1", 3, "10.0.1.2", {"fe80::3"})};
  std::string error;
  SocketIPType = 1;
  {
    tUDPMulticastSocket s;
    EXPECT_TRUE(s.SetInterface("eth0", error, 255, list));
    EXPECT_EQ(s.NetworkInterface, "10.0.0.2");
    EXPECT_EQ(s.networkIndex, 2u);
  }
  {
    tUDPMulticastSocket s;
    // An unknown name is no failure: the last adapter of the list is used, here eth1 with
    // 10.0.1.2. Only an empty list makes the call return false.
    EXPECT_TRUE(s.SetInterface("no such adapter", error, 255, list));
    EXPECT_EQ(s.NetworkInterface, "10.0.1.2");
  }
  {
    tUDPMulticastSocket s;
    EXPECT_FALSE(s.SetInterface("eth0", error, 255, {}));
  }
  SocketIPType = 2;
  {
    tUDPMulticastSocket s;
    EXPECT_TRUE(s.SetInterface("eth0", error, 255, list));
    EXPECT_EQ(s.networkIndex, 2u);
    EXPECT_EQ(V(s.Ipv6Address.Bytes), Parsed("fe80::2"));
    EXPECT_EQ(error, "");
  }
  {
    tUDPMulticastSocket s;
    // The unknown name falls back to eth5 and its index 7, yet the address stays unspecified
    // although eth5 has fe80::5.
    EXPECT_TRUE(s.SetInterface("anything", error, 255, {Facts("eth5", 7, "10.0.0.5", {"fe80::5"})}));
    EXPECT_EQ(s.networkIndex, 7u);
    EXPECT_EQ(V(s.Ipv6Address.Bytes), V(UnspecifiedIPv6Address));
  }
  {
    // The chosen adapter has no IPv6 address: the last adapter is tried.
    tUDPMulticastSocket s;
    EXPECT_TRUE(s.SetInterface("eth0", error, 255,
                               {Facts("eth0", 2, "10.0.0.2", {}), Facts("eth1", 3, "10.0.1.2", {"fe80::3"})}));
    EXPECT_EQ(s.networkIndex, 3u);
  }
}

TEST(BridgeMulticastTest, IPv4GroupOnLoopbackAnswersTheSender) {
  tFamilyGuard guard;
  SocketIPType = 1;
  const uint16_t port = testsupport::FreeLoopbackPort(true);
  tUDPMulticastSocket s;
  std::string error;
  ASSERT_TRUE(s.SetInterface("lo", error, 255)) << error;
  s.Open("", "239.255.77.1", port);
  ASSERT_TRUE(s.Connected()) << s.LastError();

  int sender = net::CreateUdp();
  // Sends the group datagram out through loopback, where the socket has joined. Otherwise the
  // system's routing would pick the interface.
  ASSERT_EQ(net::SetMulticastInterface4(sender, net::LoopbackAddress), 0);
  uint32_t group = 0;
  net::ParseIPv4("239.255.77.1", group);
  ASSERT_EQ(net::SendTo(sender, "who", 3, group, port), 3);
  ASSERT_TRUE(s.WaitForData(2000));
  char buf[16] = {};
  EXPECT_EQ(s.ReceiveBuf(buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "who");
  // Takes no address: the answer goes to the sender of the datagram just received, so ReceiveBuf
  // has to come first.
  EXPECT_EQ(s.ReturnBuf("me", 2), 2);
  ASSERT_TRUE(net::WaitReadable(sender, 2000));
  uint32_t from = 0;
  uint16_t fromPort = 0;
  EXPECT_EQ(net::RecvFrom(sender, buf, sizeof buf, from, fromPort), 2);
  EXPECT_EQ(std::string(buf, 2), "me");
  EXPECT_EQ(fromPort, port);
  net::Close(sender);
}

TEST(BridgeMulticastTest, AFailedJoinLeavesTheSocketClosed) {
  tFamilyGuard guard;
  SocketIPType = 1;
  tUDPMulticastSocket s;
  s.NetworkInterface = "127.0.0.1";
  s.Open("", "10.1.2.3", testsupport::FreeLoopbackPort(true));
  EXPECT_FALSE(s.Connected());
  EXPECT_NE(s.LastError(), 0);
  EXPECT_THROW(s.Open("", "not an address", 1), ESocketError);
}

namespace {

// Runs a program with an argument vector and gives its exit status.
int RunProgram(const std::vector<std::string>& argv) {
  // The pointers lead into argv's strings, which must stay unchanged until the exec; execvp also
  // needs the closing null.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child inherits the calling thread's network namespace, so the ip commands act on the
  // private one. It leaves by _exit if the exec fails, so the parent's exit handlers and buffered
  // output are not run a second time.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  // -1 stands for a failed fork or wait and for a child ended by a signal; 127 means the program
  // could not be started.
  if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// IPv6 multicast does not loop back on lo, so the test builds its own
// network: a private namespace (on this thread only) with a veth pair, never
// the machine's own interfaces.
TEST(BridgeMulticastTest, IPv6GroupOnAVethPairAnswersTheSender) {
  tFamilyGuard guard;
  std::string skip;
  std::string failure;
  // A return in here leaves only the thread, so the outcome is carried out in skip and failure and
  // judged after the join.
  std::thread t([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      skip = std::string("no private network namespace: ") + std::strerror(errno);
      return;
    }
    // A new namespace holds just a loopback that is down. With nodad the addresses are usable at
    // once, without waiting for duplicate address detection.
    const std::vector<std::vector<std::string>> setup = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "link", "add", "wv0", "type", "veth", "peer", "name", "wv1"},
        {"ip", "-6", "addr", "add", "fd57::1/64", "dev", "wv0", "nodad"},
        {"ip", "-6", "addr", "add", "fd57::2/64", "dev", "wv1", "nodad"},
        {"ip", "link", "set", "wv0", "up"},
        {"ip", "link", "set", "wv1", "up"}};
    for (const auto& cmd : setup)
      if (RunProgram(cmd) != 0) {
        skip = "cannot make a veth pair (" + cmd[1] + " " + cmd[2] + " failed)";
        return;
      }
    SocketIPType = 2;
    // Read after the setup and on this thread, as wv0 and wv1 exist only in its namespace.
    const std::vector<net::TAdapterFacts> adapters = net::ReadAdapters();
    uint32_t index1 = 0;
    for (const auto& a : adapters)
      if (a.Name == "wv1") index1 = a.Index;
    tUDPMulticastSocket s;
    std::string error;
    if (!s.SetInterface("wv0", error, 255, adapters)) {
      failure = "SetInterface: " + error;
      return;
    }
    const uint16_t port = 40123;
    s.Open("", "ff12::7776", port, adapters);
    if (!s.Connected()) {
      failure = "join failed: " + std::to_string(s.LastError());
      return;
    }
    int sender = net::CreateUdp6();
    // The sender goes out on wv1 while the socket listens on wv0, so the datagram has to cross the
    // pair.
    net::SetMulticastInterface6(sender, index1);
    net::TAddress6 group;
    net::ParseIPv6("ff12::7776", group.Bytes);
    group.Port = port;
    bool answered = false;
    char buf[16] = {};
    // Until the pair's links are up a datagram may be lost: asked again a
    // few times within a bounded wait.
    for (int attempt = 0; attempt < 20 && !answered; ++attempt) {
      net::SendTo6(sender, "who", 3, group);
      // Twenty waits of 250 ms bound the wait for a request to about five seconds.
      if (!s.WaitForData(250)) continue;
      if (s.ReceiveBuf(buf, sizeof buf) != 3) continue;
      if (s.ReturnBuf("me", 2) != 2) break;
      net::TAddress6 from;
      // Waiting first keeps the receive from blocking for good when the answer is lost; the loop
      // then asks again.
      answered = net::WaitReadable(sender, 2000) && net::RecvFrom6(sender, buf, sizeof buf, from) == 2 &&
                 std::string(buf, 2) == "me";
    }
    net::Close(sender);
    if (!answered) failure = "no answer over the veth pair";
  });
  t.join();
  // Missing rights or a missing ip tool skip the test, while a failed join or answer fails it.
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(failure, "");
}
