// The relay as the console meets it: libControlRelay.so loaded through the
// binding from a fresh folder, talking OSC over loopback to the OSC peer.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/net/Net.h"
#include "platform/relay/ConnectionRec.h"
#include "platform/relay/RelayBinding.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"
#include "tools/sim/osc/OSCPeer.h"

using relay::Relay;

namespace {

// The log hook is a plain function pointer without a context argument, so its lines go to a
// global. SetUp empties it, and tests clear it again where an older line could satisfy LogHas.
std::vector<std::string> gRelayLog;
void CaptureRelayLog(const char* line) { gRelayLog.emplace_back(line); }

bool LogHas(const std::string& part) {
  for (const auto& l : gRelayLog)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Value comes back as raw 32 bits; for a real command they are the bits of a float, for an integer
// command the test casts them to int32_t instead.
float Real(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

using tID = std::array<uint8_t, 5>;
// Keys leave the channel byte at 0. A channel's own ID puts the low part in byte 3 and adds the
// 256s to the last byte: fader 261 is {33, 12, 0, 5, 2}.
const tID kFader = {33, 12, 0, 0, 1};
const tID kName = {255, 1, 0, 0, 1};
// Registry IDs carry their number in bytes 3 and 4, low byte first: 0x0708 is 1800.
const tID kNextSnapshot = {233, 0, 0, 0x08, 0x07};  // 1800/233

// Gives each test a new folder holding a copy of the library, loaded before the test and unloaded
// after it, so tables and device lists saved by one test are not met by the next. Tests that
// reload the library do so from the same folder and find what was saved there.
class RelayLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    gRelayLog.clear();
    Install(CONTROL_RELAY_FILE);
    ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
    Relay.SetRelayLog(&CaptureRelayLog);
  }
  void TearDown() override {
    // The connections are closed while the library is still loaded. After a failed load the entry
    // point would be null, so it must not be called then.
    if (ControlRelayPresent) Relay.CloseConnections(settings);
    relay::UnloadControlRelay();
  }
  void Install(const char* file) {
    std::filesystem::copy_file(file, dir.file(relay::kControlRelayFile),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // AddConnection returns the bytes of a record in the library's own list, and Write fills them in
  // place. The device takes part once OpenConnections is called, so tests that add one later close
  // and open again.
  uint8_t* AddDevice(const std::string& name, const std::string& ip, int sendPort, int receivePort, uint8_t flags,
                     uint8_t protocol = ptOSC) {
    uint8_t* rec = Relay.AddConnection(Relay.OSCConnectionsList());
    tConnectionRec r;
    r.Name = name;
    r.IPAddress = ip;
    r.SendPort = sendPort;
    r.ReceivePort = receivePort;
    r.Flags = flags;
    r.ProtocolType = protocol;
    r.Write(rec);
    return rec;
  }
  // An enabled OSC device for the peer, with a receive port of the relay's
  // that is free; opened. The relay logs a port it could not take: another
  // is tried then.
  void OpenForPeer(uint8_t flags = cfEnabled) {
    ASSERT_TRUE(peer.Started());
    for (int attempt = 0; attempt < 5; ++attempt) {
      // The port is free at the moment of asking, yet another process may take it before the relay
      // binds it, hence the five attempts.
      relayPort = testsupport::FreeLoopbackPort(true);
      // Clearing first keeps a failure of the last attempt from being read as one of this attempt;
      // the old device is deleted so that the list holds one.
      gRelayLog.clear();
      if (Relay.OSCConnectionsList()->Count) Relay.DeleteConnection(Relay.OSCConnectionsList(), 0);
      AddDevice("pad", "127.0.0.1", peer.Port(), relayPort, flags);
      Relay.OpenConnections(settings);
      if (!LogHas("could not be opened")) return;
    }
    FAIL() << "no receive port could be opened";
  }
  // Three kinds of command for the tests: a real and a text with a channel from 1 up, and an
  // integer without a star. The fifth argument of StoreBridgeCommand is the data type (1 real, 4
  // text, 0 integer), the last two are the send and receive templates; an empty receive template
  // lets the send template serve both ways.
  void FaderTable() {
    Relay.CreateBridgeCommand(kFader.data(), 1, 1, -150, 10, "fader", 0, nullptr, 0);
    Relay.StoreBridgeCommand(kFader.data(), 1, 1, 0, 1, -150, 10, 0, ptOSC, "/Inputs/*/fader", "");
    Relay.StoreBridgeCommand(kName.data(), 1, 1, 0, 4, 0, 0, 0, ptOSC, "/Inputs/*/name", "");
    Relay.StoreBridgeCommand(kNextSnapshot.data(), 1800, 0, 0, 0, 0, 10, 0, ptOSC, "/snapshot/next", "");
  }
  struct tRead {
    const uint8_t* Header = nullptr;
    tID ID{};
    uint16_t Group = 0;
    int32_t Index = 0;
    uint32_t Value = 0;
    std::string Text;
  };
  // The next received command, waiting for its datagram at most 5 s.
  tRead ReadNext() {
    tRead r;
    char text[256] = {};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      // Null means no command yet. The datagram crosses loopback in its own time, so the call is
      // repeated until the deadline; after that the returned Header is null, which the caller must
      // check.
      r.Header = Relay.ReadCommandToConsole(r.ID.data(), &r.Group, &r.Index, &r.Value, text);
      if (r.Header) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    } while (std::chrono::steady_clock::now() < until);
    r.Text = text;
    return r;
  }

  // TearDown runs before the members are destroyed, so the library is unloaded while its folder
  // and the peer still exist.
  testsupport::TempDir dir;
  oscsim::tOSCPeer peer;
  uint16_t relayPort = 0;
  // The first byte is the external control switch. The library reads this array after
  // OpenConnections too, so it has to live as long as the connections.
  uint8_t settings[2] = {1, 0};
};

// A refused build still reports its number, 1739, while a missing file reports 0; in both cases
// the entry points looked at stay null. Unloading at the end of each round makes the next load
// decide anew.
TEST(RelayVersionGate, OnlyABuildOf1740OrLaterIsUsed) {
  struct tCase {
    const char* what;
    const char* file;
    bool present;
    uint16_t build;
  } cases[] = {{"no file", nullptr, false, 0},
               {"build 1739", CONTROL_RELAY_1739_FILE, false, 1739},
               {"build 1740", CONTROL_RELAY_FILE, true, 1740}};
  for (const auto& c : cases) {
    testsupport::TempDir dir;
    if (c.file) std::filesystem::copy_file(c.file, dir.file(relay::kControlRelayFile));
    EXPECT_EQ(relay::LoadControlRelay(dir.path()), c.present) << c.what;
    EXPECT_EQ(ControlRelayPresent, c.present) << c.what;
    EXPECT_EQ(CheckControlRelayVersion(), c.present) << c.what << ": the first answer stands";
    EXPECT_EQ(relay::ControlRelayBuild(), c.build) << c.what;
    EXPECT_EQ(Relay.ControlRelayList != nullptr, c.present) << c.what;
    EXPECT_EQ(Relay.OpenConnections != nullptr, c.present) << c.what;
    relay::UnloadControlRelay();
  }
  EXPECT_FALSE(relay::LoadControlRelay("relative/folder")) << "only an absolute folder is looked in";
}

// Follows four commands through the life of the table: created or stored, switched, saved, read at
// a second load and switched off together. Storing an outside form enables a command, creating
// alone does not, and creating an existing one again leaves its state.
TEST_F(RelayLibrary, TableIsStoredEnabledSavedAndListedWithTheBuild) {
  char head[256] = {};
  EXPECT_EQ(Relay.ControlRelayList(head, sizeof head), 0) << "a new folder has an empty list";
  EXPECT_STREQ(head, "");
  FaderTable();
  Relay.CreateBridgeCommand(kName.data(), 1, 4, 0, 0, "name", 0, nullptr, 0);
  const tID panel = {0, 0, 0, 0x93, 0x01};  // 403/0
  Relay.CreateBridgeCommand(panel.data(), 203, 0, -1, 2, "External Control", 1, nullptr, 0);

  EXPECT_EQ(Relay.BridgeCommandEnabled(kFader.data(), 1), 1) << "storing an outside form enables";
  EXPECT_EQ(Relay.BridgeCommandEnabled(kName.data(), 1), 1) << "renewing keeps the state";
  EXPECT_EQ(Relay.BridgeCommandEnabled(panel.data(), 203), 0) << "created only: disabled";
  const tID fader7 = {33, 12, 0, 7, 1};
  EXPECT_EQ(Relay.BridgeCommandEnabled(fader7.data(), 1), 1) << "asked for a channel of the type";
  Relay.EnableBridgeCommand(panel.data(), 203, 1);
  EXPECT_EQ(Relay.BridgeCommandEnabled(panel.data(), 203), 1);
  Relay.EnableBridgeCommand(kName.data(), 1, 0);
  EXPECT_EQ(Relay.BridgeCommandEnabled(kName.data(), 1), 0);

  ASSERT_EQ(Relay.SaveBridgeCommands(1510), 0);
  // Fader, name, snapshot and panel make four; creating the stored name again added none. The
  // header ends in the number given to SaveBridgeCommands.
  EXPECT_EQ(Relay.ControlRelayList(head, sizeof head), 4);
  EXPECT_EQ(std::string(head).substr(std::strlen(head) - 4), "1510");

  // The next start of the library finds the table as it was saved.
  relay::UnloadControlRelay();
  ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
  EXPECT_EQ(Relay.ControlRelayList(head, sizeof head), 4);
  EXPECT_EQ(std::string(head).substr(std::strlen(head) - 4), "1510");
  EXPECT_EQ(Relay.BridgeCommandEnabled(kFader.data(), 1), 1);
  EXPECT_EQ(Relay.BridgeCommandEnabled(kName.data(), 1), 0);
  EXPECT_EQ(Relay.BridgeCommandEnabled(panel.data(), 203), 1);
  char address[256];
  EXPECT_EQ(Relay.ConvertCommandToOSC(fader7.data(), 1, 0, address, sizeof address), 1);
  EXPECT_STREQ(address, "/Inputs/7/fader");

  Relay.DisableAllBridgeCommands();
  for (const tID* id : {&kFader, &kName}) EXPECT_EQ(Relay.BridgeCommandEnabled(id->data(), 1), 0);
  EXPECT_EQ(Relay.BridgeCommandEnabled(panel.data(), 203), 0);
}

TEST_F(RelayLibrary, CommandSetsLoadWholeOrNotAtAll) {
  // A set mixes comment lines, forms (F) and commands (C). An F line alone is enough to make a
  // command, so these four lines give two commands: the fader and the panel.
  const std::string good =
      "# the tablet's inputs\n"
      "F\t1\t210C000001\t0\t1\t0\t1\t-150\t10\t0\t/pad/in/*/fader\t\n"
      "C\t203\t0000009301\t0\t-1\t2\t1\t1\t-\tExternal Control\n"
      "F\t203\t0000009301\t0\t0\t0\t0\t0\t0\t0\t/pad/extcontrol\t/pad/extcontrol/set\n";
  std::ofstream(dir.file("iPad.dosc")) << good;
  // The first line is well formed and uses an ID, FF0C000001, that the good set lacks, so a partly
  // loaded file would show up. The second has the word many in a number's place.
  std::ofstream(dir.file("bad.dosc")) << "F\t1\tFF0C000001\t0\t1\t0\t1\t0\t1\t0\t/bad/*\t\n"
                                      << "F\t1\t210C000001\t0\t1\tmany\t1\t0\t1\t0\t/bad/*/fader\t\n";

  EXPECT_EQ(Relay.ImportBridgeCommands(dir.file("missing.dosc").c_str()), 0);
  EXPECT_EQ(Relay.ImportBridgeCommands(dir.file("bad.dosc").c_str()), 0);
  EXPECT_TRUE(LogHas("line 2")) << "the log names the faulty line";
  const tID first = {0xFF, 12, 0, 0, 1};
  EXPECT_EQ(Relay.BridgeCommandEnabled(first.data(), 1), 0) << "the good first line was not loaded either";
  char head[256];
  EXPECT_EQ(Relay.ControlRelayList(head, sizeof head), 0);

  ASSERT_NE(Relay.ImportBridgeCommands(dir.file("iPad.dosc").c_str()), 0);
  EXPECT_EQ(Relay.ControlRelayList(head, sizeof head), 2);
  char address[256];
  const tID fader3 = {33, 12, 0, 3, 1};
  ASSERT_EQ(Relay.ConvertCommandToOSC(fader3.data(), 1, 0, address, sizeof address), 1);
  EXPECT_STREQ(address, "/pad/in/3/fader");
  uint8_t id[5];
  uint16_t group = 0;
  int32_t n = 0;
  // With a receive template given, incoming addresses are matched against it and the send template
  // no longer answers.
  ASSERT_EQ(Relay.ConvertOSCtoCommand("/pad/extcontrol/set", id, &group, &n), 1);
  EXPECT_EQ(group, 203);
  EXPECT_EQ(id[3], 0x93);
  EXPECT_EQ(Relay.ConvertOSCtoCommand("/pad/extcontrol", id, &group, &n), 0) << "the receive template answers";
  // A second set replaces the forms of its protocol and keeps the rest.
  std::ofstream(dir.file("osc.dosc")) << "F\t1\t210C000001\t0\t1\t0\t1\t-150\t10\t0\t/other/*/fader\t\n";
  ASSERT_NE(Relay.ImportBridgeCommands(dir.file("osc.dosc").c_str()), 0);
  ASSERT_EQ(Relay.ConvertCommandToOSC(fader3.data(), 1, 0, address, sizeof address), 1);
  EXPECT_STREQ(address, "/other/3/fader");
  // Still two: the second set changed the form of a known command and left the panel in place.
  EXPECT_EQ(Relay.ControlRelayList(head, sizeof head), 2);
}

// The last argument is the value as a real; the command's data type decides what is sent. Type 0
// turns 4 into i:4, and the name sends its text and ignores the real. The ID {33, 12, 0, 5, 2} is
// channel 256 + 5 = 261. An ID the table lacks sends nothing.
TEST_F(RelayLibrary, ConsoleCommandsReachTheDeviceWithTheNumberInPlace) {
  FaderTable();
  OpenForPeer();
  const tID fader12 = {33, 12, 0, 12, 1};
  const tID fader261 = {33, 12, 0, 5, 2};
  const tID name3 = {255, 1, 0, 3, 1};
  Relay.WriteCommandFromConsole(fader12.data(), 1, 0, 0, "", -12.5f);
  Relay.WriteCommandFromConsole(fader261.data(), 1, 0, 0, "", 10);
  Relay.WriteCommandFromConsole(name3.data(), 1, 0, 0, "Kick", 0);
  Relay.WriteCommandFromConsole(kNextSnapshot.data(), 1800, 0, 0, "", 4);
  const tID unknown = {99, 12, 0, 1, 1};
  Relay.WriteCommandFromConsole(unknown.data(), 1, 0, 0, "", 1);
  ASSERT_TRUE(peer.WaitFor(4, 5000));
  const auto got = peer.Received();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].Path, "/Inputs/12/fader");
  EXPECT_EQ(got[0].ArgsText(), "f:-12.5");
  EXPECT_EQ(got[1].Path, "/Inputs/261/fader");
  EXPECT_EQ(got[1].ArgsText(), "f:10");
  EXPECT_EQ(got[2].Path, "/Inputs/3/name");
  EXPECT_EQ(got[2].ArgsText(), "s:Kick");
  EXPECT_EQ(got[3].Path, "/snapshot/next");
  EXPECT_EQ(got[3].ArgsText(), "i:4");
}

// Seven messages are sent and six commands expected, since /nobody/here matches nothing. Commands
// come in the order of sending, which the loop relies on.
TEST_F(RelayLibrary, ReceivedMessagesAreReadAsCommands) {
  FaderTable();
  OpenForPeer();
  // The peer's arguments list the integer before the real, the reverse of the relay's tOSCArg.
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/Inputs/7/fader", {{'f', 0, -10.0f, ""}}));
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/Inputs/300/fader", {{'i', -20, 0, ""}}));
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/Inputs/2/name", {{'s', 0, 0, "Snare"}}));
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/Inputs/9/fader", {}));
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/snapshot/next", {{'f', 0, 3.0f, ""}}));
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/nobody/here", {{'i', 1, 0, ""}}));
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/Inputs/1/fader", {{'f', 0, 1.0f, ""}}));

  // Channel 300 is 256 + 44, so the ID ends in 44 and 2 while Index holds the full number. The
  // fader message without an argument still names channel 9 in its ID but gives Index -1.
  struct tWant {
    tID id;
    uint16_t group;
    int32_t index;
    uint8_t dataType;
  } want[] = {{{33, 12, 0, 7, 1}, 1, 7, 1},     {{33, 12, 0, 44, 2}, 1, 300, 1}, {{255, 1, 0, 2, 1}, 1, 2, 4},
              {{33, 12, 0, 9, 1}, 1, -1, 1},    {kNextSnapshot, 1800, 0, 0},     {{33, 12, 0, 1, 1}, 1, 1, 1}};
  std::vector<tRead> got;
  for (size_t i = 0; i < std::size(want); ++i) {
    got.push_back(ReadNext());
    ASSERT_NE(got.back().Header, nullptr) << "command " << i;
    EXPECT_EQ(got.back().ID, want[i].id) << i;
    EXPECT_EQ(got.back().Group, want[i].group) << i;
    EXPECT_EQ(got.back().Index, want[i].index) << i;
    // Byte 7 of the returned header is the command's data type, which tells how Value or Text is
    // to be read.
    EXPECT_EQ(got.back().Header[7], want[i].dataType) << i;
  }
  EXPECT_FLOAT_EQ(Real(got[0].Value), -10.0f);
  EXPECT_FLOAT_EQ(Real(got[1].Value), -20.0f) << "an integer argument for a real command";
  EXPECT_EQ(got[2].Text, "Snare");
  EXPECT_EQ(int32_t(got[4].Value), 3) << "an integer command takes the integer of a real";
  EXPECT_FLOAT_EQ(Real(got[5].Value), 1.0f);

  tRead none;
  char text[256];
  // Filled with ones so that the clearing by an empty read can be seen.
  none.ID = {1, 1, 1, 1, 1};
  EXPECT_EQ(Relay.ReadCommandToConsole(none.ID.data(), &none.Group, &none.Index, &none.Value, text), nullptr);
  EXPECT_EQ(none.ID, (tID{0, 0, 0, 0, 0})) << "zero ID when none";
}

TEST_F(RelayLibrary, DatagramsFromAnyoneButTheDeviceAreDroppedAndLogged) {
  FaderTable();
  OpenForPeer();
  oscsim::tOSCPeer stranger;  // same address, another port
  ASSERT_TRUE(stranger.Started());
  ASSERT_TRUE(stranger.Send("127.0.0.1", relayPort, "/Inputs/4/fader", {{'f', 0, 5.0f, ""}}));
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/Inputs/5/fader", {{'f', 0, -5.0f, ""}}));
  const tRead r = ReadNext();
  ASSERT_NE(r.Header, nullptr);
  EXPECT_EQ(r.ID[3], 5) << "the device's command, not the stranger's";
  EXPECT_TRUE(LogHas("127.0.0.1:" + std::to_string(stranger.Port()) + " dropped"));
  char text[256];
  tRead none;
  EXPECT_EQ(Relay.ReadCommandToConsole(none.ID.data(), &none.Group, &none.Index, &none.Value, text), nullptr);

  // A device at another address: the peer's datagrams are not its own.
  Relay.CloseConnections(settings);
  Relay.DeleteConnection(Relay.OSCConnectionsList(), 0);
  relayPort = testsupport::FreeLoopbackPort(true);
  AddDevice("elsewhere", "127.0.0.3", 0, relayPort, cfEnabled);
  Relay.OpenConnections(settings);
  // The first half logged a dropped datagram too; without clearing, the loop below would end at
  // once.
  gRelayLog.clear();
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/Inputs/6/fader", {{'f', 0, 1.0f, ""}}));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // No command is expected that could end a wait, so the loop watches the log; each read on the
  // way must give nothing.
  while (!LogHas("dropped") && std::chrono::steady_clock::now() < until) {
    EXPECT_EQ(Relay.ReadCommandToConsole(none.ID.data(), &none.Group, &none.Index, &none.Value, text), nullptr);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_TRUE(LogHas("not the device elsewhere"));
}

// An OSC packet as a sender other than liblo lays it out: padded strings
// and big-endian numbers, framed by hand.
struct tPacket {
  std::vector<uint8_t> Bytes;
  // At least one zero is pushed even when the length is already a multiple of four: an
  // eight-character text takes twelve bytes, while #bundle, seven characters, takes eight.
  tPacket& Text(const std::string& s) {
    Bytes.insert(Bytes.end(), s.begin(), s.end());
    do Bytes.push_back(0);
    while (Bytes.size() % 4);
    return *this;
  }
  tPacket& Word(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) Bytes.push_back(uint8_t(v >> shift));
    return *this;
  }
  tPacket& Real(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return Word(u);
  }
  // A bundle element is its length as a big-endian word, then its bytes; nesting works because a
  // bundle can itself be an element.
  tPacket& Element(const tPacket& p) {
    Word(uint32_t(p.Bytes.size()));
    Bytes.insert(Bytes.end(), p.Bytes.begin(), p.Bytes.end());
    return *this;
  }
  // The two words are the 64-bit time tag; the value 1 is OSC's mark for immediately.
  static tPacket Bundle() { return tPacket().Text("#bundle").Word(0).Word(1); }
  static tPacket Fader(int n, float v) {
    return tPacket().Text("/Inputs/" + std::to_string(n) + "/fader").Text(",f").Real(v);
  }
};

TEST_F(RelayLibrary, BundlesAreOpenedAndMalformedDatagramsDroppedAndLogged) {
  FaderTable();
  OpenForPeer();
  // Fader 4 comes first, then an inner bundle with fader 5, so the expected order 4, 5, 6 also
  // checks that a nested bundle is opened in its place.
  const auto bundle =
      tPacket::Bundle().Element(tPacket::Fader(4, -1)).Element(tPacket::Bundle().Element(tPacket::Fader(5, -2)));
  struct tSent {
    const char* what;
    std::vector<uint8_t> bytes;
  } sent[] = {
      {"an argument past the end", tPacket().Text("/Inputs/3/fader").Text(",f").Bytes},
      {"a type no OSC peer knows", tPacket().Text("/Inputs/7/fader").Text(",x").Word(1).Bytes},
      {"a bundle holding one message and a bundle", bundle.Bytes},
      {"a message", tPacket::Fader(6, -3).Bytes},
  };
  for (const auto& s : sent) ASSERT_TRUE(peer.SendRaw("127.0.0.1", relayPort, s.bytes)) << s.what;
  struct tWant {
    uint8_t channel;
    float value;
  } want[] = {{4, -1}, {5, -2}, {6, -3}};
  for (const auto& w : want) {
    const tRead r = ReadNext();
    ASSERT_NE(r.Header, nullptr) << "channel " << int(w.channel);
    EXPECT_EQ(r.ID, (tID{33, 12, 0, w.channel, 1}));
    EXPECT_FLOAT_EQ(Real(r.Value), w.value) << int(w.channel);
  }
  tRead none;
  char text[256];
  EXPECT_EQ(Relay.ReadCommandToConsole(none.ID.data(), &none.Group, &none.Index, &none.Value, text), nullptr)
      << "neither malformed datagram gave a command";
  int dropped = 0;
  for (const auto& l : gRelayLog)
    if (l.find("for the device pad dropped") != std::string::npos) ++dropped;
  EXPECT_EQ(dropped, 2);
}

// The tags ask for an integer and a string, but after the four integer bytes Klan runs to the end
// of the block without a zero. The second call uses the integer alone and goes out, so its arrival
// as the single message shows that the first was held back.
TEST_F(RelayLibrary, AConsoleBlockThatDoesNotHoldItsTagsIsNotSent) {
  const tID klang = {1, 0, 0, 0x26, 0x02};  // 550/1
  Relay.StoreBridgeCommand(klang.data(), 550, 0, 0, 0, 0, 0, 0, ptOSC, "/KD/mix/*/name", "");
  OpenForPeer();
  const uint8_t block[] = {0x00, 0x00, 0x04, 0xD2, 'K', 'l', 'a', 'n'};
  Relay.WriteOSCCommandFromConsole(klang.data(), 550, 1, "is", 2, block, sizeof block);
  Relay.WriteOSCCommandFromConsole(klang.data(), 550, 2, "i", 1, block, 4);
  ASSERT_TRUE(peer.WaitFor(1, 5000));
  const auto got = peer.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Path, "/KD/mix/2/name");
  EXPECT_TRUE(LogHas("/KD/mix/1/name not sent"));
}

// The write calls take no settings, so the relay must look at the array handed to OpenConnections.
// A change made while the switch is off is discarded, not queued: the first message to arrive
// carries 3, not 0.
TEST_F(RelayLibrary, NothingMovesWhileExternalControlIsOff) {
  FaderTable();
  OpenForPeer();
  settings[0] = 0;
  const tID fader1 = {33, 12, 0, 1, 1};
  Relay.WriteCommandFromConsole(fader1.data(), 1, 0, 0, "", 0);
  settings[0] = 1;
  Relay.WriteCommandFromConsole(fader1.data(), 1, 0, 0, "", 3);
  ASSERT_TRUE(peer.WaitFor(1, 5000));
  EXPECT_EQ(peer.Received().front().ArgsText(), "f:3") << "the change made while off never went out";
}

// The fourth argument marks a change that came from a device. The message is read first, as the
// console would; then -3 is written with the mark and suppressed, while -4 without it goes out.
TEST_F(RelayLibrary, AChangeFromTheDeviceIsNotEchoedBackWithFlagOne) {
  FaderTable();
  OpenForPeer();
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/Inputs/8/fader", {{'f', 0, -3.0f, ""}}));
  ASSERT_NE(ReadNext().Header, nullptr);
  const tID fader8 = {33, 12, 0, 8, 1};
  Relay.WriteCommandFromConsole(fader8.data(), 1, 0, 1, "", -3);
  Relay.WriteCommandFromConsole(fader8.data(), 1, 0, 0, "", -4);
  ASSERT_TRUE(peer.WaitFor(1, 5000));
  const auto got = peer.Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ArgsText(), "f:-4");
}

// The block already is OSC data: 0x04D2 is 1234, Klang with its zero and padding fills eight
// bytes, and FF FF FF FE is -2. The third argument, 3, fills the star.
TEST_F(RelayLibrary, ConsoleBuiltBlocksGoOutAsGivenWithBigEndianIntegers) {
  const tID klang = {1, 0, 0, 0x26, 0x02};  // 550/1
  Relay.StoreBridgeCommand(klang.data(), 550, 0, 0, 0, 0, 0, 0, ptOSC, "/KD/mix/*/name", "");
  OpenForPeer();
  const uint8_t block[] = {0x00, 0x00, 0x04, 0xD2, 'K', 'l', 'a', 'n', 'g', 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE};
  Relay.WriteOSCCommandFromConsole(klang.data(), 550, 3, "isi", 3, block, sizeof block);
  ASSERT_TRUE(peer.WaitFor(1, 5000));
  const auto m = peer.Received().front();
  EXPECT_EQ(m.Path, "/KD/mix/3/name");
  EXPECT_EQ(m.Types, "isi");
  EXPECT_EQ(m.ArgsText(), "i:1234 s:Klang i:-2");
}

TEST_F(RelayLibrary, BundlingDevicesGetTheirMessagesInOneBundle) {
  FaderTable();
  OpenForPeer(cfEnabled | cfOtherOSC | cfKlang | cfBundles);
  // Static, because a lambda that converts to a plain function pointer cannot capture; it keeps
  // its content between runs, hence the clear.
  static std::vector<std::vector<uint8_t>> packets;
  packets.clear();
  Relay.SetNotifyOSCCommand([](int32_t kind, const char*, const uint8_t* d, int32_t n, int32_t out) {
    // The filter picks packets as they leave, so two messages inside one bundle count as one here
    // but as two at the peer.
    if (kind == 0 && out) packets.emplace_back(d, d + n);
  });
  const tID a = {33, 12, 0, 1, 1}, b = {33, 12, 0, 2, 1};
  Relay.WriteCommandFromConsole(a.data(), 1, 0, 0, "", 1);
  Relay.WriteCommandFromConsole(b.data(), 1, 0, 0, "", 2);
  EXPECT_TRUE(packets.empty()) << "held until the bundles are serviced";
  Relay.ServiceOSCBundles(settings);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(std::string(packets[0].begin(), packets[0].begin() + 7), "#bundle");
  ASSERT_TRUE(peer.WaitFor(2, 5000));
  const auto got = peer.Received();
  EXPECT_EQ(got[0].Path, "/Inputs/1/fader");
  EXPECT_EQ(got[1].Path, "/Inputs/2/fader");
  Relay.SetNotifyOSCCommand(nullptr);
}

// The packet is 20 bytes: eight of address, four of tags, the real 0.5 and the padded ok, so eight
// bytes of arguments remain, still big-endian.
TEST_F(RelayLibrary, ParseAndConvertThroughTheLibrary) {
  FaderTable();
  const uint8_t packet[] = {'/', 'x', '/', '1', 0, 0, 0, 0, ',', 'f', 's', 0, 0x3F, 0x00, 0x00, 0x00, 'o', 'k', 0, 0};
  char address[256], tags[256];
  uint8_t args[sizeof packet];
  int32_t argsLength = 0;
  ASSERT_EQ(Relay.ParseOSC(packet, sizeof packet, address, tags, args, &argsLength), 1);
  EXPECT_STREQ(address, "/x/1");
  EXPECT_STREQ(tags, "fs");
  ASSERT_EQ(argsLength, 8);
  EXPECT_EQ(args[0], 0x3F);
  // Six bytes end inside the address padding, which breaks the four-byte alignment.
  EXPECT_EQ(Relay.ParseOSC(packet, 6, address, tags, args, &argsLength), 0);

  struct tCase {
    const char* address;
    int32_t found;
    tID id;
    uint16_t group;
    int32_t n;
  } cases[] = {{"/Inputs/4/fader", 1, {33, 12, 0, 4, 1}, 1, 4},
               {"/Inputs/260/name", 1, {255, 1, 0, 4, 2}, 1, 260},
               {"/snapshot/next", 1, kNextSnapshot, 1800, 0},
               {"/Inputs/x/fader", 0, {}, 0, 0}};
  for (const auto& c : cases) {
    tID id{};
    uint16_t group = 0;
    int32_t n = -1;
    EXPECT_EQ(Relay.ConvertOSCtoCommand(c.address, id.data(), &group, &n), c.found) << c.address;
    if (!c.found) continue;
    EXPECT_EQ(id, c.id) << c.address;
    EXPECT_EQ(group, c.group) << c.address;
    EXPECT_EQ(n, c.n) << c.address;
    char back[256];
    // Converting back must give the address it came from: 260 is held as 4 and 2 in the ID and
    // becomes 260 again.
    ASSERT_EQ(Relay.ConvertCommandToOSC(id.data(), group, n, back, sizeof back), 1) << c.address;
    EXPECT_STREQ(back, c.address);
  }
}

// The volume's range of 0 to 1 is spread over 0 to 127, and channel 3 with a first channel of 1
// becomes the digit 2, so 1.0 goes out as B2 07 7F. Coming in, the same template turns B2 back
// into channel 3 and 40 into 64/127.
TEST_F(RelayLibrary, MIDIGoesOutOnItsQueueAndComesInAsCommands) {
  const tID volume = {1, 12, 0, 0, 1};
  Relay.CreateBridgeCommand(volume.data(), 1, 1, 0, 1, "volume", 0, nullptr, 0);
  Relay.StoreBridgeCommand(volume.data(), 1, 1, 16, 0, 0, 0, 0, ptMIDI, "B* 07 v", "");
  AddDevice("midi", "", 0, 0, cfEnabled, ptMIDI);
  Relay.OpenConnections(settings);

  int32_t port = -1;
  uint8_t bytes[255];
  EXPECT_EQ(Relay.ReadControlRelayMIDIout(&port, bytes, sizeof bytes), 0);
  EXPECT_EQ(port, 0) << "port 0 when there is nothing";
  const tID ch3 = {1, 12, 0, 3, 1}, ch20 = {1, 12, 0, 20, 1};
  Relay.WriteCommandFromConsole(ch3.data(), 1, 0, 0, "", 1.0f);
  Relay.WriteCommandFromConsole(ch20.data(), 1, 0, 0, "", 1.0f);  // past the form's 16 channels
  ASSERT_EQ(Relay.ReadControlRelayMIDIout(&port, bytes, sizeof bytes), 3);
  EXPECT_EQ(port, 1);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{0xB2, 0x07, 0x7F}));
  EXPECT_EQ(Relay.ReadControlRelayMIDIout(&port, bytes, sizeof bytes), 0);

  // Three messages in one call, so the relay has to split them: channel 3 at 64, channel 5 at 0,
  // and a note the table does not know.
  const uint8_t in[] = {0xB2, 0x07, 0x40, 0xB4, 0x07, 0x00, 0x90, 0x3C, 0x7F};
  Relay.WriteControlRelayMIDIin(1, in, sizeof in);
  // The two initialisers run in order, so a is the earlier command.
  const tRead a = ReadNext(), b = ReadNext();
  ASSERT_NE(a.Header, nullptr);
  ASSERT_NE(b.Header, nullptr);
  EXPECT_EQ(a.ID, (tID{1, 12, 0, 3, 1}));
  EXPECT_NEAR(Real(a.Value), 64.0f / 127.0f, 1e-6);
  EXPECT_EQ(b.ID, (tID{1, 12, 0, 5, 1}));
  EXPECT_FLOAT_EQ(Real(b.Value), 0.0f);
  char text[256];
  tRead none;
  EXPECT_EQ(Relay.ReadCommandToConsole(none.ID.data(), &none.Group, &none.Index, &none.Value, text), nullptr)
      << "the note matches no command";

  struct tCase {
    const char* text;
    int32_t channel, value;
    std::vector<uint8_t> want;
  } hex[] = {{"B0 4* v", 2, 0, {0xB0, 0x42, 0x00}}, {"B0 0C 0* B0 2C v3", 2, 0, {0xB0, 0x0C, 0x02, 0xB0, 0x2C, 0x03}},
             {"", 0, 0, {}}};
  for (const auto& c : hex) {
    const int32_t n = Relay.HexToMIDI(c.text, c.channel, c.value, bytes, sizeof bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + n), c.want) << c.text;
  }
  EXPECT_EQ(Relay.HexToMIDI("B0 07 7F", 0, 0, bytes, 2), 2) << "cut at the room given";
}

}  // namespace

// The device list is written by the same call that saves the table. The rows cover what a text
// form could lose: an incomplete address, empty strings, a name with spaces and a
// fifteen-character address that fills its field.
TEST_F(RelayLibrary, DeviceConnectionsAreSavedWithTheTableAndReadAtTheNextStart) {
  struct tDevice {
    const char* name;
    const char* ip;
    int send, receive;
    uint8_t flags, protocol;
  } devices[] = {{"pad", "127.0.0.1", 9001, 9000, cfEnabled, ptOSC},
                 {"Klang", "10.0.", 9111, 8200, cfOtherOSC | cfKlang | cfBundles, ptOSC},
                 {"", "", 0, 0, cfEnabled, ptMIDI},
                 {"Ross desk with a name of 31 ch", "192.168.100.200", 7000, 0, 0, ptRoss}};
  for (const auto& d : devices) AddDevice(d.name, d.ip, d.send, d.receive, d.flags, d.protocol);
  ASSERT_EQ(Relay.SaveBridgeCommands(1510), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("ControlRelay.devices.new")));

  relay::UnloadControlRelay();
  ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
  const tRelayConnectionList* list = Relay.OSCConnectionsList();
  ASSERT_EQ(list->Count, int32_t(std::size(devices)));
  for (int i = 0; i < list->Count; ++i) {
    const auto r = tConnectionRec::Read(list->Items[i]);
    const tDevice& d = devices[i];
    EXPECT_EQ(r.Name, d.name) << i;
    EXPECT_EQ(r.IPAddress, d.ip) << i;
    EXPECT_EQ(r.SendPort, d.send) << i;
    EXPECT_EQ(r.ReceivePort, d.receive) << i;
    EXPECT_EQ(r.Flags, d.flags) << i;
    EXPECT_EQ(r.ProtocolType, d.protocol) << i;
    // Bytes from 58 on are the relay's slot, not part of the device as saved, and start as zeros.
    for (int slot = 58; slot < kConnectionRecSize; ++slot) EXPECT_EQ(list->Items[i][slot], 0) << i << " byte " << slot;
  }
}

// A D line holds name, address, send port, receive port, flags and protocol. A fault in one line
// empties the whole list, even when a good line came before it, yet the library still loads. 65536
// is one past the 16-bit ports, and 127.000.000.0001 has sixteen characters where the field takes
// fifteen.
TEST_F(RelayLibrary, AStoredDeviceListIsReadWholeOrNotAtAll) {
  struct tCase {
    const char* what;
    const char* text;
    int count;
  } cases[] = {{"two devices, a comment and an empty line",
                "# devices\nD\tpad\t127.0.0.1\t9001\t9000\t1\t0\n\nD\tmidi\t\t0\t0\t0\t1\n", 2},
               {"a line of another kind", "D\tpad\t127.0.0.1\t9001\t9000\t1\t0\nC\tx\n", 0},
               {"a field short", "D\tpad\t127.0.0.1\t9001\t9000\t1\n", 0},
               {"a port out of range", "D\tpad\t127.0.0.1\t65536\t9000\t1\t0\n", 0},
               {"an unknown protocol", "D\tpad\t127.0.0.1\t9001\t9000\t1\t4\n", 0},
               {"an address longer than its field", "D\tpad\t127.000.000.0001\t9001\t9000\t1\t0\n", 0}};
  for (const auto& c : cases) {
    // The list is read at load, so the file must be written between unloading and loading.
    relay::UnloadControlRelay();
    std::ofstream(dir.file("ControlRelay.devices"), std::ios::trunc) << c.text;
    ASSERT_TRUE(relay::LoadControlRelay(dir.path())) << c.what;
    EXPECT_EQ(Relay.OSCConnectionsList()->Count, c.count) << c.what;
  }
}

// Commands whose band byte carries a number: the d&b position (mapping,
// then source), the AFM layer level (layer, then object) and mapping (one
// "*", the object), an aux send (channel, then aux).
TEST_F(RelayLibrary, BandNumberedCommandsGoOutWithBothNumbersAndComeBackOnTheirBand) {
  // The key has band 0 and channel 0 while id carries both numbers: {10, 19, 7, 2, 1} is number 2
  // in band 7, which fill the two stars as 2 and 7.
  struct tCase {
    const char* what;
    tID key;
    uint16_t group;
    const char* tmpl;
    float min, max;
    tID id;  // as the console sends it
    float value;
    const char* address;
    const char* args;
    uint8_t bandBack;  // the band the message itself gives
  } cases[] = {
      {"d&b position x of source 7 in mapping 2", {10, 19, 0, 0, 1}, 1,
       "/dbaudio1/coordinatemapping/source_position_x/*/*", 0, 1, {10, 19, 7, 2, 1}, 0.25f,
       "/dbaudio1/coordinatemapping/source_position_x/2/7", "f:0.25", 7},
      {"AFM layer 4 level of object 9", {16, 19, 0, 0, 1}, 1, "/fm/kelvra/layer/*/obj/level/*", -84, 12,
       {16, 19, 9, 4, 1}, -6, "/fm/kelvra/layer/4/obj/level/9", "f:-6", 9},
      {"AFM x of object 12 in mapping 3", {10, 19, 0, 0, 6}, 6, "/fm/kelvra/obj/pos/x/*", 0, 1, {10, 19, 3, 12, 6},
       0.5f, "/fm/kelvra/obj/pos/x/12", "f:0.5", 0},
      {"aux send 5 of input 3", {1, 2, 0, 0, 1}, 1, "/Inputs/*/aux/*/level", -150, 10, {1, 2, 5, 3, 1}, -20,
       "/Inputs/3/aux/5/level", "f:-20", 5},
  };
  for (const auto& c : cases) {
    Relay.CreateBridgeCommand(c.key.data(), c.group, 1, c.min, c.max, c.what, 0, nullptr, 0);
    Relay.StoreBridgeCommand(c.key.data(), c.group, 1, 0, 1, c.min, c.max, 0, ptOSC, c.tmpl, "");
  }
  // Band 3 is not stored. Its write goes out before the others, so a message wrongly sent for it
  // would stand at got[0].
  const tID eqBand0 = {17, 5, 0, 0, 1}, eqBand3 = {17, 5, 3, 1, 1};
  Relay.StoreBridgeCommand(eqBand0.data(), 1, 1, 0, 1, -18, 18, 0, ptOSC, "/Inputs/*/eq/gain", "");
  OpenForPeer();

  Relay.WriteCommandFromConsole(eqBand3.data(), 1, 0, 0, "", 3);  // a band of its own: not band 0's address
  for (const auto& c : cases) {
    EXPECT_TRUE(Relay.BridgeCommandEnabled(c.id.data(), c.group)) << c.what;
    Relay.WriteCommandFromConsole(c.id.data(), c.group, 0, 0, "", c.value);
  }
  ASSERT_TRUE(peer.WaitFor(std::size(cases), 5000));
  const auto got = peer.Received();
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got[i].Path, cases[i].address) << cases[i].what;
    EXPECT_EQ(got[i].ArgsText(), cases[i].args) << cases[i].what;
  }

  // 300 does not fit the band's single byte. Were it accepted, the first ReadNext below would
  // return it instead of the d&b position.
  ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, "/Inputs/3/aux/300/level", {{'f', 0, 1.0f, ""}}));
  for (const auto& c : cases) {
    ASSERT_TRUE(peer.Send("127.0.0.1", relayPort, c.address, {{'f', 0, c.value, ""}})) << c.what;
    const tRead r = ReadNext();
    ASSERT_NE(r.Header, nullptr) << c.what;
    tID back = c.id;
    // The AFM mapping template has one star, so its address says nothing of mapping 3 and the
    // command returns with band 0; the others get their band back.
    back[2] = c.bandBack;
    EXPECT_EQ(r.ID, back) << c.what << ": the band back in place";
    EXPECT_EQ(r.Group, c.group) << c.what;
    EXPECT_FLOAT_EQ(Real(r.Value), c.value) << c.what;
  }
  char text[256];
  tRead none;
  EXPECT_EQ(Relay.ReadCommandToConsole(none.ID.data(), &none.Group, &none.Index, &none.Value, text), nullptr)
      << "an aux number past one byte is no command";
}

// KLANG and a partner share registry commands: the KLANG device gets and
// answers the KLANG form, every other device the partner's.
TEST_F(RelayLibrary, TheKlangDeviceHasItsOwnFormOfASharedCommand) {
  const tID session = {3, 0, 0, 0xEB, 0x03};  // 1003/3
  Relay.StoreBridgeCommand(session.data(), 206, 0, 0, 0, 0, 0, 0, ptOSC, "/dbaudio1/Console/Session/!", "");
  // Same ID and group, stored twice: the 16 in the flags argument marks the KLANG form, so it
  // stands beside the first instead of replacing it.
  Relay.StoreBridgeCommand(session.data(), 206, 0, 0, 0, 0, 0, 16, ptOSC, "/KD/session/!", "");
  FaderTable();
  OpenForPeer();
  oscsim::tOSCPeer klang;
  ASSERT_TRUE(klang.Started());
  // The connections are closed to add a second device and then opened together; cfKlang on that
  // device is what selects the KLANG form for it.
  Relay.CloseConnections(settings);
  const uint16_t klangPort = testsupport::FreeLoopbackPort(true);
  AddDevice("Klang", "127.0.0.1", klang.Port(), klangPort, cfEnabled | cfOtherOSC | cfKlang);
  Relay.OpenConnections(settings);
  ASSERT_FALSE(LogHas("could not be opened"));

  Relay.WriteCommandFromConsole(session.data(), 206, 0, 0, "", 1);
  const tID fader2 = {33, 12, 0, 2, 1};
  Relay.WriteCommandFromConsole(fader2.data(), 1, 0, 0, "", -5);
  ASSERT_TRUE(peer.WaitFor(2, 5000));
  ASSERT_TRUE(klang.WaitFor(2, 5000));
  EXPECT_EQ(peer.Received()[0].Path, "/dbaudio1/Console/Session/!");
  EXPECT_EQ(klang.Received()[0].Path, "/KD/session/!");
  EXPECT_EQ(klang.Received()[1].Path, "/Inputs/2/fader") << "a command without a KLANG form goes to both";

  // Each address goes once to the wrong device's port and once to the right one. The two wrong
  // ones are sent first.
  struct tSent {
    oscsim::tOSCPeer* from;
    uint16_t to;
    const char* address;
    bool taken;
  } sent[] = {{&peer, relayPort, "/KD/session/!", false},
              {&klang, klangPort, "/dbaudio1/Console/Session/!", false},
              {&klang, klangPort, "/KD/session/!", true},
              {&peer, relayPort, "/dbaudio1/Console/Session/!", true}};
  for (const auto& s : sent) ASSERT_TRUE(s.from->Send("127.0.0.1", s.to, s.address, {{'i', 1, 0, ""}})) << s.address;
  // Both accepted messages carry the same ID, so the order in which the two ports are read does
  // not matter.
  for (int i = 0; i < 2; ++i) {
    const tRead r = ReadNext();
    ASSERT_NE(r.Header, nullptr) << i;
    EXPECT_EQ(r.ID, session) << i;
  }
  char text[256];
  tRead none;
  EXPECT_EQ(Relay.ReadCommandToConsole(none.ID.data(), &none.Group, &none.Index, &none.Value, text), nullptr)
      << "neither device's address is taken from the other";
}
