// The logging commands of group 700 and the command relay's traffic log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "network/diagnostics/MessageLogging.h"
#include "platform/relay/RelayBinding.h"
#include "support/TempDir.h"

namespace {

// Runs the group 700 logging commands through the command list and feeds raw packets to
// LogRelayMessage, checking the lines that come out. MessageProc appends each line to Shown; a
// test calls Run or LogRelayMessage, then compares Shown and the Logging switches. The switches,
// the command list and MessageProc outlive a test, so SetUp and TearDown both reset them.
struct MessageLoggingTest : testing::Test {
  std::vector<std::string> Shown;
  void SetUp() override {
    FreeCommandList();
    InstallMessageLogging();
    SetLoggingCategories("");
    Logging.AllEngine = Logging.OptocoreMessages = Logging.RelayTraffic = Logging.EngineMeters = false;
    MessageProc = [this](const std::string& t) { Shown.push_back(t); };
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to go before the fixture is destroyed; a line
    // logged later would otherwise be written into a dead Shown.
    MessageProc = nullptr;
    SetLoggingCategories("");
    Logging.AllEngine = Logging.OptocoreMessages = Logging.RelayTraffic = Logging.EngineMeters = false;
    FreeCommandList();
  }
  void Run(uint16_t sub, int32_t value) { CommandList->Execute(700, sub, 0, value, true); }
};

TEST_F(MessageLoggingTest, EverySwitchShowsItsTextsAndFollowsItsValue) {
  const struct {
    uint16_t sub;
    std::atomic<bool>* sw;
    const char* on;
    const char* off;
  } table[] = {
      {2, &Logging.Serial, "Serial Port logging switched on", "Serial Port logging switched off"},
      {3, &Logging.SurfaceErrors, "Error logging switched on", "Error logging switched off"},
      {4, &Logging.RTTrace, "Tallies logging switched on", "Tallies logging switched off"},
      {5, &Logging.Network, "Network logging switched on", "Network logging switched off"},
      {6, &Logging.PluginServer, "Waves logging switched on", "Waves logging switched off"},
      {7, &Logging.Optocore, "Optocore logging switched on (use ctrl-P for all messages)",
       "Optocore logging switched off"},
      {8, &Logging.OptocoreMessages, "Optocore messages logged (when Optocore logging switched on)",
       "Optocore message not logged"},
      {11, &Logging.CardSlots, "KCI logging switched on", "KCI logging switched off"},
  };
  for (const auto& t : table) {
    // 1 switches on, 0 switches off and -1 flips. Whatever the start, the row gives on, on, off,
    // on, off: an on command that changes nothing, a flip each way, and the switch left off.
    for (int32_t value : {1, 1, -1, -1, 0}) {
      Shown.clear();
      // Read before the command runs, because a flip depends on the state it finds.
      const bool want = value == -1 ? !t.sw->load() : value != 0;
      Run(t.sub, value);
      EXPECT_EQ(t.sw->load(), want) << t.sub << " " << value;
      ASSERT_EQ(Shown.size(), 1u) << t.sub;
      EXPECT_EQ(Shown[0], want ? t.on : t.off);
    }
  }
  // Error logging carries the engine's error logging with it.
  Run(3, 1);
  EXPECT_TRUE(Logging.EngineErrors);
  Run(3, 0);
  EXPECT_FALSE(Logging.EngineErrors);
}

TEST_F(MessageLoggingTest, EngineLoggingShowsTheHeaderAndOffTakesAllAndMetersWithIt) {
  Run(1, 1);
  // Switching on while already on shows the text and the header again.
  Run(1, 1);
  EXPECT_EQ(Shown, (std::vector<std::string>{"Audio Engine logging switched on", kEngineLogHeader,
                                             "Audio Engine logging switched on", kEngineLogHeader}));
  Run(12, 1);
  Run(13, 1);
  EXPECT_TRUE(Logging.AllEngine);
  EXPECT_TRUE(Logging.EngineMeters);
  Shown.clear();
  Run(1, 0);
  EXPECT_EQ(Shown, (std::vector<std::string>{"Audio Engine logging switched off"}));
  EXPECT_FALSE(Logging.AllEngine);
  EXPECT_FALSE(Logging.EngineMeters);
  Shown.clear();
  // Asking for all messages brings the header too, although engine logging was switched off just
  // before.
  Run(12, 1);
  EXPECT_EQ(Shown, (std::vector<std::string>{"Audio Engine logging all messages", kEngineLogHeader}));
}

TEST_F(MessageLoggingTest, OSCLoggingWithoutTheRelayDoesNothing) {
  // The relay is loaded for the whole process, so one left over from another test would make the
  // command work here.
  relay::UnloadControlRelay();
  Run(10, 1);
  EXPECT_TRUE(Shown.empty());
  EXPECT_FALSE(Logging.RelayTraffic);
}

TEST_F(MessageLoggingTest, OSCLoggingSwitchesWithTheRelayBesideTheProgram) {
  testsupport::TempDir dir;
  std::filesystem::copy_file(CONTROL_RELAY_FILE, dir.file(relay::kControlRelayFile));
  ASSERT_TRUE(relay::LoadControlRelay(dir.path()));
  Run(10, 1);
  EXPECT_TRUE(Logging.RelayTraffic);
  Run(10, 0);
  EXPECT_FALSE(Logging.RelayTraffic);
  EXPECT_EQ(Shown, (std::vector<std::string>{"OSC logging switched on", "OSC logging switched off"}));
  relay::UnloadControlRelay();
}

TEST_F(MessageLoggingTest, TheCommandsAreRegisteredWithTheirDescriptions) {
  ASSERT_NE(CommandList->Find(700, 0), nullptr);
  EXPECT_EQ(CommandList->Find(700, 0)->Description, "Diagnostics panel");
  EXPECT_EQ(CommandList->Find(700, 0)->MacroGroup, 203);
  EXPECT_EQ(CommandList->Find(700, 9)->Description, "Internal Light");
  EXPECT_EQ(CommandList->Find(700, 13)->Description, "Log Audio Meter messages");
  EXPECT_EQ(CommandList->Find(700, 13)->MaxValue, 1);
}

// Builds an OSC message: address, comma and type tags, then the arguments as given, so callers pad
// strings and write numbers high byte first. The do-while adds a zero before it tests the length,
// because OSC strings must be terminated: "/ch/1" (5) grows to 8, and a 4-character address would
// also take 8.
std::vector<uint8_t> OSCPacket(const std::string& address, const std::string& tags, const std::vector<uint8_t>& args) {
  std::vector<uint8_t> p(address.begin(), address.end());
  do p.push_back(0); while (p.size() % 4);
  p.push_back(',');
  p.insert(p.end(), tags.begin(), tags.end());
  do p.push_back(0); while (p.size() % 4);
  p.insert(p.end(), args.begin(), args.end());
  return p;
}

TEST_F(MessageLoggingTest, OSCMessagesAndBundlesAreLoggedArgumentByArgument) {
  // s with 5 characters takes 8 bytes; the integer follows.
  const auto one = OSCPacket("/ch/1", "si", {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 42});
  LogRelayMessage(0, "desk", one.data(), int(one.size()), false);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "OSC in from desk: /ch/1, si,hello,42");

  Shown.clear();
  // 3F C0 00 00 is 1.5 as a big-endian float.
  const auto f = OSCPacket("/f", "f", {0x3F, 0xC0, 0, 0});
  // The bundle's head is 16 bytes: "#bundle" with its zero, then an 8-byte time tag.
  std::vector<uint8_t> bundle = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (const auto* part : {&one, &f}) {
    const uint32_t n = uint32_t(part->size());
    // Each message is preceded by its size, high byte first: 24 for the first, 12 for the second.
    bundle.insert(bundle.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    bundle.insert(bundle.end(), part->begin(), part->end());
  }
  LogRelayMessage(0, "desk", bundle.data(), int(bundle.size()), true);
  EXPECT_EQ(Shown, (std::vector<std::string>{"#bundle", "   OSC out to desk: /ch/1, si,hello,42",
                                             "   OSC out to desk: /f, f,1.5"}));
}

TEST_F(MessageLoggingTest, RAPBytesAreShownAsTwoFigureHex) {
  const uint8_t rap[] = {1, 171, 16};
  LogRelayMessage(2, "rap", rap, 3, false);
  // Kind 5 shows nothing, so two calls give one line. In it 171 becomes AB, and 1 is padded with a
  // space, not a zero.
  LogRelayMessage(5, "other", rap, 3, false);
  EXPECT_EQ(Shown, (std::vector<std::string>{"RAP in:  1 AB 10 "}));
}

TEST_F(MessageLoggingTest, ALongLineIsShownIn255CharacterPieces) {
  // "OSC in from p: " (15) + a 200-character address + ", s" + "," + 81
  // characters: 300 in all.
  const std::string address = "/" + std::string(199, 'a');
  std::vector<uint8_t> text(81, 'b');
  do text.push_back(0); while (text.size() % 4);
  const auto packet = OSCPacket(address, "s", text);
  LogRelayMessage(0, "p", packet.data(), int(packet.size()), false);
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[0].size(), 255u);
  // 300 - 255 leaves 45; joined, the pieces must give the line back with nothing lost or added at
  // the cut.
  EXPECT_EQ(Shown[1].size(), 45u);
  EXPECT_EQ(Shown[0] + Shown[1], "OSC in from p: " + address + ", s," + std::string(81, 'b'));
}

}  // namespace
