// The receive dispatcher: engine chat of every kind from known and unknown
// consoles and with short texts, remote commands, card-box texts, and a
// fuzz run of random and truncated messages.
#include "links/metering/Metering.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/lib/Log.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineWords.h"
#include "core/model/IODevices.h"
#include "links/io/CardBoxMessages.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "links/devices/RackVoltages.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "support/MeterProbe.h"
#include "support/TempDir.h"

namespace {

constexpr int kKnownPort = 131;    // loop 1, device 3: a console's engine
constexpr int kUnknownPort = 132;  // loop 1, device 4: nothing known

// The three header words come first, so n is both the index of the checksum word and the length
// put into word 0: three data words give n = 6 and a checksum in Words[6]. The id sits in the
// upper half of word 1, the channel in the upper half of word 2 with the band below it.
tEngineMessage Make(uint16_t id, uint16_t band, uint16_t channel, const std::vector<uint32_t>& data) {
  tEngineMessage m;
  const uint32_t n = static_cast<uint32_t>(data.size()) + 3;
  m.Words[0] = enginewords::Word0(n, 0);
  m.Words[1] = static_cast<uint32_t>(id) << 16 | 1;
  m.Words[2] = band | static_cast<uint32_t>(channel) << 16;
  for (size_t i = 0; i < data.size(); ++i) m.Words[3 + i] = data[i];
  // Taken last, once the header and data words it is computed from are in place.
  m.Words[n] = enginewords::Checksum(m.Words, n);
  return m;
}

// Four characters to a word, the first in the low byte, the last word padded with zeros: "hello"
// becomes 0x6C6C6568 and 0x0000006F.
std::vector<uint32_t> TextWords(const std::string& text) {
  std::vector<uint32_t> w((text.size() + 3) / 4);
  // The step through uint8_t matters for characters from 0x80 up: where char is signed, a direct
  // widening would fill the upper bytes of the word with ones.
  for (size_t i = 0; i < text.size(); ++i) w[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * (i % 4));
  return w;
}

// The first data word holds the stated length above the kind, and the text follows. A negative
// length states the true size; any other value is sent as it is, so a test can state a length that
// does not fit its text.
tEngineMessage Chat(int port, int kind, const std::string& text, int length = -1) {
  std::vector<uint32_t> data{static_cast<uint32_t>(length < 0 ? text.size() : length) << 16 | static_cast<uint32_t>(kind)};
  for (uint32_t w : TextWords(text)) data.push_back(w);
  return Make(0x0B2F, static_cast<uint16_t>(port), 0, data);
}

// A console command in its network header: sub-ID at 7, command at 10,
// index at 12, value at 16.
std::string Command(uint16_t command, uint16_t sub, int32_t index, int32_t value) {
  // Twenty bytes is the shortest text that holds the value, 16 + 4. The sub-ID starts at the odd
  // offset 7, so the fields are written byte by byte, low byte first; bytes that no field covers
  // stay zero.
  std::string t(20, '\0');
  auto put16 = [&](size_t at, uint16_t v) {
    t[at] = static_cast<char>(v & 0xFF);
    t[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) t[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  put16(7, sub);
  put16(10, command);
  put32(12, static_cast<uint32_t>(index));
  put32(16, static_cast<uint32_t>(value));
  return t;
}

std::string OptocoreMessage() {
  std::string m = {4, 0, 0, 3};  // a device identity: accepted and ignored
  // The closing byte is the sum of the bytes before it, kept to eight bits: 4 + 0 + 0 + 3 = 7.
  uint8_t sum = 0;
  for (char c : m) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  m.push_back(static_cast<char>(sum));
  return m;
}

// The dispatcher works on global tables and reports through global hooks. The fixture resets both
// around each test and turns hook calls into lines in heard, in call order, so a test can compare
// what was called and with which values.
class DispatcherTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    Engine_InitialiseState();
    metertest::ResetMeterLists();
    ClearOptocoreTables();
    ResetOptocoreRing();
    OptocoreRemapConfirmationPending = false;
    OptocoreMapRequestMask[0] = OptocoreMapRequestMask[1] = 0;
    OptocoreMessagesReceived = 0;
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    // Devices are indexed by port less 128 on the first loop, so port 131 is entry 3. Both flags
    // are set because the checks differ: chat needs the console present, a remote command needs it
    // running as well.
    tOptocoreDeviceRec& known = OptocoreDevices[0][kKnownPort - 128];
    known.DeviceType = kOptocoreConsoleEngine;
    known.Flags = ofPresent | ofRunning;
    // A refused remote command is logged once per sender. A refusal remembered from an earlier
    // test would keep the line that this test counts out of the log.
    ForgetRemoteCommandRefusals();
    // Fresh hook sets come before the recording ones, so hooks that a test does not set are at
    // their defaults and do not point into an earlier fixture.
    LinkScreenHooks = tLinkScreenHooks();
    ModelScreenHooks.MeterStandardColourPosition = nullptr;
    LinkConsoleHooks = tLinkConsoleHooks();
    LinkNetworkHooks = tLinkNetworkHooks();
    ModelNetworkHooks = tModelNetworkHooks();
    // Each hook below takes its own copy of note, but the copies all write to this fixture's
    // heard. They are valid as long as the fixture lives, which is why TearDown drops them.
    auto note = [this](const std::string& s) { heard.push_back(s); };
    LinkScreenHooks.ReceiveChat = [note](int band, const std::string& t) { note("chat " + std::to_string(band) + " " + t); };
    LinkScreenHooks.RemapOptocore = [note](int loop) { note("remap " + std::to_string(loop)); };
    // The numbers are joined without a separator, so loop 1 and sender 2 read as "12".
    LinkScreenHooks.ReplyOptocoreCardList = [note](int a, int b) { note("cardlist? " + std::to_string(a) + std::to_string(b)); };
    LinkScreenHooks.ReceiveOptocoreCardList = [note](int a, int b, const std::string& c) {
      note("cardlist " + std::to_string(a) + std::to_string(b) + " " + c);
    };
    LinkScreenHooks.SendRackOutputEngineIDs = [note](int a, int b, int c) {
      note("ids? " + std::to_string(a) + std::to_string(b) + std::to_string(c));
    };
    LinkScreenHooks.ReceiveRackOutputEngineIDs = [note](int a, int b, int c, const std::string& s) {
      note("ids " + std::to_string(a) + std::to_string(b) + std::to_string(c) + " " + s);
    };
    LinkScreenHooks.ReceiveResources = [note](int engine, const uint32_t* d, int words) {
      std::string s = "fx " + std::to_string(engine);
      for (int i = 0; i < words; ++i) s += " " + std::to_string(d[i]);
      note(s);
    };
    // The callback that comes with the message is left uncalled; the text and the screen number
    // are recorded.
    ModelConsoleHooks.ShowInformation = [note](const std::string& t, int screen, std::function<void()>) {
      note("info " + std::to_string(screen) + " " + t);
    };
    // Recorded as "exec command/sub index value flag", with the index and value as they arrive at
    // the hook, after the dispatcher has translated them.
    LinkConsoleHooks.ExecuteCommand = [note](int id, int sub, int32_t index, int32_t value, uint8_t flag) {
      note("exec " + std::to_string(id) + "/" + std::to_string(sub) + " " + std::to_string(index) + " " +
           std::to_string(value) + " " + std::to_string(flag));
    };
  }
  void TearDown() override {
    ModelConsoleHooks.ShowInformation = nullptr;
    LinkScreenHooks = tLinkScreenHooks();
    ModelScreenHooks.MeterStandardColourPosition = nullptr;
    LinkConsoleHooks = tLinkConsoleHooks();
    LinkNetworkHooks = tLinkNetworkHooks();
    ModelNetworkHooks = tModelNetworkHooks();
    ClearOptocoreTables();
    for (auto& r : RackTable) r = tRackRec();
    ClearRackTable();
    metertest::ResetMeterLists();
    // SetUp leaves this setting and the sample rates alone, so they are put back here. The second
    // run of the random test starts from these values.
    PhotonsEnabled = 3;
    for (float& r : EngineSampleRates) r = 0;
  }
  // With no log file yet the stream yields nothing and the result is an empty text, so counts come
  // out as 0.
  std::string LogText() {
    std::ifstream f(LogFileName());
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // Counts occurrences, not lines, and moves on by one character after a hit, so overlapping hits
  // count too.
  int CountInLog(const std::string& text) {
    std::string log = LogText();
    int n = 0;
    for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
    return n;
  }
  testsupport::TempDir dir;
  std::vector<std::string> heard;
};

TEST_F(DispatcherTest, EveryChatKindFromAKnownConsoleReachesItsOwner) {
  struct tCase {
    int Kind;
    std::string Text;
    std::string Heard;  // empty: checked below
  } cases[] = {
      {1, "hello", "chat 131 hello"},
      {2, std::string(1, '\x04'), "info 0 Remapping Optocore\r\nOptocore is being remapped by engine ID 5"},
      {9, "\x01\x02", "cardlist? 12"},
      // Loop, sender and seven cards; a longer text adds nothing to the list.
      {10, std::string("\x01\x02") + "ABCDEFG", "cardlist 12 ABCDEFG"},
      {10, std::string("\x01\x02") + "ABCDEFGH", "cardlist 12 ABCDEFG"},
      {11, "\x01\x02\x03", "ids? 123"},
      {12, "\x01\x02\x03xyz", "ids 123 xyz"},
      {7, Command(2000, 21, 0x06012809, 5), ""},
  };
  // The sender's rack of the remote command is this console's rack 12.
  RackTable[12].EnginePort = 200;
  // These fields must match the index 0x06012809 of the command, read byte by byte: port type 6,
  // port 1, rack type 0x28 = 40, position 9. Without a matching rack the command is refused.
  RackTable[12].PortType = 6;
  RackTable[12].PortNumber = 1;
  RackTable[12].RackType = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    heard.clear();
    EngineReceiveDispatcher(Chat(kKnownPort, c.Kind, c.Text));
    ASSERT_FALSE(heard.empty());
    // The remote command has no expected text here, as its translated numbers are checked in a
    // test of their own; that some hook was reached is enough. For the others the first call heard
    // is compared.
    if (!c.Heard.empty()) {
      EXPECT_EQ(heard[0], c.Heard);
    }
  }
  EXPECT_TRUE(OptocoreRemapConfirmationPending);
  // The kinds from here on change tables and call none of the recorded hooks, which the check for
  // an empty heard at the end relies on.
  heard.clear();
  EngineReceiveDispatcher(Chat(kKnownPort, 3, "x"));
  // One bit for each of 24 maps requests the whole set on the first loop.
  EXPECT_EQ(OptocoreMapRequestMask[0], 0xFFFFFFu);
  OptocoreDevices[0][7].Flags |= ofPresent;  // only a console on the loop can run
  // The bytes are loop index, device and state. The explicit size is needed because a plain
  // literal would end at the leading zero byte.
  EngineReceiveDispatcher(Chat(kKnownPort, 4, std::string("\0\x07\x02", 3)));
  EXPECT_TRUE(OptocoreDevices[0][7].Flags & ofRunning);
  EngineReceiveDispatcher(Chat(kKnownPort, 4, std::string("\0\x07", 2)));  // no third byte: stopped
  EXPECT_FALSE(OptocoreDevices[0][7].Flags & ofRunning);
  OptocoreDevices[1][5].Flags |= ofTimeslice;
  EngineReceiveDispatcher(Chat(kKnownPort, 5, "\x01\x05"));
  EXPECT_FALSE(OptocoreDevices[1][5].Flags & ofTimeslice);
  EngineReceiveDispatcher(Chat(kKnownPort, 6, OptocoreMessage()));
  EXPECT_EQ(OptocoreMessagesReceived, 1);
  // A device's announce reaches the IO device manager: a Vessik device is
  // found on the port.
  DiscoveredIODevices.reset();
  EngineReceiveDispatcher(Chat(kKnownPort, 13, std::string("\x02\x00\x01\x00", 4)));
  ASSERT_NE(DiscoveredIODevices, nullptr);
  const tIODevice* device = DiscoveredIODevices->IODeviceOnPort(kKnownPort);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->fData.DeviceType, kVessikDevice);
  // The device manager is global and TearDown does not clear it, so the device found here would
  // otherwise be left for later tests.
  DiscoveredIODevices.reset();
  EXPECT_TRUE(heard.empty());
}

// The texts are long enough for their kinds, so it is the sender that gets them refused and not
// their length.
TEST_F(DispatcherTest, ConsoleKindsFromAnUnknownPortAreRefusedAndLogged) {
  const std::pair<int, std::string> cases[] = {
      {2, "\x04"}, {3, "x"}, {6, OptocoreMessage()}, {7, Command(2000, 21, 0, 1)},
      {9, std::string("\x00\x02", 2)}, {10, std::string("\x00\x02", 2) + "ABCDEFG"}, {11, "\x02\xFF\xFF"},
      {12, std::string("\x02\x00\x0C", 3) + "12345678"}};
  for (const auto& [kind, text] : cases) {
    SCOPED_TRACE(kind);
    EngineReceiveDispatcher(Chat(kUnknownPort, kind, text));
    // The word "from" after the number keeps the passes apart: a search for kind 2 does not hit
    // the line of kind 12.
    EXPECT_EQ(CountInLog("Engine chat kind " + std::to_string(kind) + " from engine port 132 refused: no console"), 1);
  }
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(OptocoreRemapConfirmationPending);
  EXPECT_EQ(OptocoreMapRequestMask[0], 0u);
  EXPECT_EQ(OptocoreMessagesReceived, 0);
  // A console that has left the loop is no longer heard.
  OptocoreDevices[0][kKnownPort - 128].Flags = 0;
  // The device type is still that of a console engine, so this shows that the flags are consulted
  // and not the type alone.
  EngineReceiveDispatcher(Chat(kKnownPort, 3, "x"));
  EXPECT_EQ(OptocoreMapRequestMask[0], 0u);
}

TEST_F(DispatcherTest, ShortAndOverlongChatTextsAreDroppedAndLogged) {
  // Length -1 states the true size of the text. The log of a length error gives kind and length in
  // hex, so 256 appears as 0100. "\x01\x02" stands apart from "ABC" because A, B and C are hex
  // digits and would be read as part of the escape.
  struct tCase {
    int Kind;
    std::string Text;
    int Length;
    const char* Log;
  } cases[] = {
      {1, "", 0, "*** Length Error: engine chat message received 0001 0000"},
      {1, "abc", 256, "*** Length Error: engine chat message received 0001 0100"},
      {7, Command(2000, 21, 0, 1).substr(0, 19), -1, "kind 7 from engine port 131 refused: text of 19 bytes, 20 needed"},
      {10, "\x01\x02" "ABC", -1, "kind 10 from engine port 131 refused: text of 5 bytes, 9 needed"},
      {4, "\x01", -1, "kind 4 from engine port 131 refused: text of 1 bytes, 2 needed"},
      // A length that promises more than the message carries.
      {1, "abcd", 200, "kind 1 from engine port 131 refused: text of 200 bytes in a message of 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Log);
    // The stated length decides, not the room in the words: the 19 byte command is padded to five
    // words, 20 bytes, and is still refused. Length 200 passes the limit on lengths but not the
    // comparison with the 4 bytes carried.
    EngineReceiveDispatcher(Chat(kKnownPort, c.Kind, c.Text, c.Length));
    EXPECT_EQ(CountInLog(c.Log), 1);
  }
  EXPECT_TRUE(heard.empty());
}

TEST_F(DispatcherTest, RemoteCommandsAreLimitedToTheConsoleCommandsAndTheOperatorLock) {
  // The sender's rack (port type 6, port 1, rack type 40) is this
  // console's rack 12: position 9 is the first socket of output slot 10.
  RackTable[12].EnginePort = 200;
  RackTable[12].PortType = 6;
  RackTable[12].PortNumber = 1;
  RackTable[12].RackType = 40;
  // Starts at a value the check is not expected to pass, so a lock check that is skipped shows up
  // below.
  int lockClass = -1;
  LinkConsoleHooks.CheckLiveSecurity = [&lockClass](int c) {
    lockClass = c;
    return true;
  };
  EngineReceiveDispatcher(Chat(kKnownPort, 7, Command(2000, 21, 0x06012809, 5)));
  ASSERT_EQ(heard.size(), 1u);
  // The rack becomes 78 + 12 = 90 in the upper byte and position 9 becomes 8 in the lower: 90 *
  // 256 + 8 = 23048. The value 5 arrives with 0x10000 added, as 65541.
  EXPECT_EQ(heard[0], "exec 2000/21 " + std::to_string((78 + 12) * 256 + 8) + " " + std::to_string(5 + 0x10000) + " 1");
  EXPECT_EQ(lockClass, 9) << "the IO changes' lock class";
  // Set All Output Engine IDs names no slot; an engine lock comes marked as
  // from a shared engine.
  EngineReceiveDispatcher(Chat(kKnownPort, 7, Command(2000, 23, 0, 255)));
  EXPECT_EQ(heard.back(), "exec 2000/23 0 " + std::to_string(255 + 0x10000) + " 1");
  EngineReceiveDispatcher(Chat(kKnownPort, 7, Command(2000, 25, 0x0103, 1)));
  // Here the mark is added to the index, 0x0103 + 0x20000, and the value 1 passes unchanged, the
  // reverse of the output engine IDs.
  EXPECT_EQ(heard.back(), "exec 2000/25 " + std::to_string(0x20103) + " 1 1");
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(CountInLog("refused"), 0);
}

TEST_F(DispatcherTest, RemoteCommandsThatFailTheirChecksAreRefusedAndLoggedOncePerSender) {
  RackTable[12].EnginePort = 200;
  RackTable[12].PortType = 6;
  RackTable[12].PortNumber = 1;
  RackTable[12].RackType = 40;
  // Calls every command mirrored, so that the first case shows that being mirrored does not let a
  // command travel.
  LinkNetworkHooks.IsMirroredCommand = [](int, int) { return true; };
  struct Case {
    const char* What;
    std::string Text;
  };
  const Case cases[] = {
      {"other commands, mirrored or not", Command(1500, 3, 1, 2)},
      {"other Audio I-O commands", Command(2000, 24, 0, 0)},
      {"no matching rack", Command(2000, 22, 0x07000003, 0)},
      {"no slot position", Command(2000, 21, 0x06012810, 5)},
      {"no engine ID", Command(2000, 21, 0x06012809, 24)},
      {"no engine of the loops", Command(2000, 25, 0x0210, 1)},
      {"no lock value", Command(2000, 25, 0x0003, 2)},
  };
  // All the cases come from one sender, so the log holds a line for the first alone. That the
  // others are refused shows in heard staying empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EngineReceiveDispatcher(Chat(kKnownPort, 7, c.Text));
  }
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(CountInLog("Engine chat kind 7 from engine port 131 refused: command 1500/3 does not travel"), 1);
  EXPECT_EQ(CountInLog("Engine chat kind 7 from engine port 131 refused"), 1) << "once per sender";
  // A console not running its application, and the operator lock.
  ForgetRemoteCommandRefusals();
  OptocoreDevices[0][kKnownPort - 128].Flags = ofPresent;
  EngineReceiveDispatcher(Chat(kKnownPort, 7, Command(2000, 21, 0x06012809, 5)));
  EXPECT_EQ(CountInLog("without a console running"), 1);
  ForgetRemoteCommandRefusals();
  OptocoreDevices[0][kKnownPort - 128].Flags = ofPresent | ofRunning;
  // The command is one that runs when the lock allows it, so the lock is the one thing that stops
  // it here.
  LinkConsoleHooks.CheckLiveSecurity = [](int) { return false; };
  EngineReceiveDispatcher(Chat(kKnownPort, 7, Command(2000, 21, 0x06012809, 5)));
  EXPECT_EQ(CountInLog("command 2000/21 locked by the operator lock"), 1);
  EXPECT_TRUE(heard.empty());
}

TEST_F(DispatcherTest, CardBoxTextsTakeOnlyWhatTheMessageCarries) {
  RackTable[3].RackType = 8;
  RackTable[3].EnginePort = 140;
  // The length byte goes in front of the text and the whole is packed low byte first: 3, 0x83,
  // 0x21, 0xA7 travel as the word 0xA7218303. The length is a separate argument so that it can
  // disagree with the text.
  auto box = [](const std::string& text, int lengthByte) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(lengthByte)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    std::vector<uint32_t> w((bytes.size() + 3) / 4);
    for (size_t i = 0; i < bytes.size(); ++i) w[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
    return Make(0x0B8B, 140, 0, w);
  };
  // A whole status message (code 0x83, status 0x21, checksum 3 + 0x83 +
  // 0x21) reaches the rack; one that promises 200 bytes and carries four
  // words is refused and logged.
  EngineReceiveDispatcher(box("\x83\x21\xA7", 3));
  EXPECT_EQ(RackTable[3].NetworkID, 0x21);
  // The last byte would be right for a length of 3, as 3 + 0x83 + 0x22 = 0xA8, so the false length
  // is what spoils this message. The rack keeps the status from the one before.
  EngineReceiveDispatcher(box("\x83\x22\xA8", 200));
  EXPECT_EQ(RackTable[3].NetworkID, 0x21);
  // The line begins with the rack number and lists the bytes in decimal, length byte first.
  EXPECT_EQ(CountInLog("3:KCI box message refused (length or checksum): 200 131 34 168 "), 1);
  FreeBoxSendQueues();
  EXPECT_TRUE(heard.empty());
}

TEST_F(DispatcherTest, FXResourceRecordsGoToTheirFXEngine) {
  // The channel selects the FX engine: 0 gives engine 0 and 7 gives engine 1. The hook gets the
  // data words without header or checksum.
  EngineReceiveDispatcher(Make(0x12FE, 0, 0, {1, 2, 3}));
  EngineReceiveDispatcher(Make(0x12FE, 0, 7, {9}));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], "fx 0 1 2 3");
  EXPECT_EQ(heard[1], "fx 1 9");
}


TEST_F(DispatcherTest, OversNameTheirSocket) {
  // Rack 6 is a MADI device on ports 3 and 4 with 64 channels.
  RackTable[6] = tRackRec();
  RackTable[6].RackType = 25;
  RackTable[6].EnginePort = 3;
  RackTable[6].PortType = 2;
  RackTable[6].ChannelMode = 64;
  // This flag lets the one rack answer for port 4 as well as its own port 3.
  RackTable[6].Flags = RackFlag::NextMADIPort;
  RackTable[2].RackType = 0;  // the default rack on port 3 holds nothing
  // Rack 9 on Optocore loop 1: input slot 2 starts at fibre channel 40.
  RackTable[9].RackType = 23;
  RackTable[9].EnginePort = 130;
  RackTable[9].PortType = 6;
  RackTable[9].FibreChannelStarts[1] = 40;
  // A socket is a rack number times 256 plus a position, with rack numbers counted from 28 for
  // inputs and from 78 for outputs. On the second MADI port half of the 64 channels are added, so
  // channel 2 becomes 32 + 2 = 34. Fibre channel 43 is 43 - 40 = 3 into slot 2, whose positions
  // start at 8, giving 11. No match gives -1.
  struct tCase {
    uint16_t Band, Channel;
    bool Outputs;
    int Socket;
  } cases[] = {
      {11, 3, false, 28 * 256 + 3},          // local IO
      {11, 3, true, 78 * 256 + 3},
      {3, 2, false, (28 + 6) * 256 + 2},      // first port of the device
      {4, 2, false, (28 + 6) * 256 + 34},     // second port: half the channels on
      {16, 43, false, (28 + 9) * 256 + 11},   // fibre channel 43: slot 2, channel 3
      {16, 200, false, -1},                   // no slot carries it
      {9, 0, false, -1},                      // no rack on the port
  };
  for (const auto& c : cases) {
    tEngineHeader h;
    h.Band = c.Band;
    h.Channel = c.Channel;
    EXPECT_EQ(OverSocket(h, c.Outputs), c.Socket) << c.Band << "/" << c.Channel;
  }
}

TEST_F(DispatcherTest, RackControlsNameTheirSocketControl) {
  RackTable[5].RackType = 4;
  RackTable[5].EnginePort = 40;
  // The parameter decides between input and output as well as the control: local channel 24 is the
  // talk mic for 131 and the left headphone for 144. The pad is the one case here whose control
  // number differs from its parameter, 129 giving 137.
  struct tCase {
    uint16_t Band, Channel;
    uint8_t Parameter;
    tControlID Expected;
  } cases[] = {
      {40, 7, 129, tControlID(137, 17, 0, 7, 27 + 5 + 1)},  // this rack's pad
      {40, 7, 144, tControlID(144, 18, 0, 7, 77 + 5 + 1)},  // an output control
      {11, 3, 131, tControlID(131, 17, 0, 3, 28)},          // local IO input 3
      {11, 24, 131, tControlID(131, 17, 0, 5, 27)},         // the talk mic
      {11, 24, 144, tControlID(144, 18, 0, 2, 77)},         // headphones left
      {11, 27, 131, tControlID(131, 17, 0, 1, 27)},
      {11, 40, 131, tControlID(131, 17, 0, 0, 27)},
  };
  for (const auto& c : cases) {
    tEngineHeader h;
    h.Band = c.Band;
    h.Channel = c.Channel;
    h.Parameter = c.Parameter;
    tControlID id;
    // An assertion that ends the test, as an ID that was not filled in is not worth comparing.
    ASSERT_TRUE(RackControlID(h, id));
    EXPECT_EQ(id.ID32(), c.Expected.ID32()) << c.Band << "/" << c.Channel << "/" << int(c.Parameter);
    EXPECT_EQ(id.ChannelType, c.Expected.ChannelType) << c.Band << "/" << c.Channel;
  }
  tEngineHeader none;
  none.Band = 99;
  tControlID id;
  EXPECT_FALSE(RackControlID(none, id));
}

TEST_F(DispatcherTest, DeviceReportsBringRacksOnLineAndTakeThemAway) {
  RackTable[7].RackType = 8;
  RackTable[7].EnginePort = 140;
  RackTable[7].PortType = 6;
  RackTable[7].PortNumber = 12;
  // A message waits in the box's queue while the rack is off line.
  tKCIBoxSendFiFo* queue = BoxSendQueue(7);
  // Holds the message in the queue, so that the count of one below can be seen to drop when the
  // rack comes on line.
  queue->ClearToSend = false;
  queue->QueueMessage(BoxWireMessage("\x83"));
  ASSERT_EQ(queue->WaitingCount(), 1);
  // A dated report with its voltages.
  std::vector<uint32_t> report(12, 0);
  // Year, month and day from the top down: 0x07E9 = 2025, 0x0C = 12, 0x0E = 14.
  report[0] = 0x07E90C0E;                 // 14.12.2025
  report[1] = 0x0300 << 16 | 0x0008;      // rack type 8; slot 1 holds an output card
  report[10] = 0x44332211;                // the first four supply voltages
  EngineReceiveDispatcher(Make(0x0B15, 140, 0, report));
  EXPECT_EQ(RackTable[7].Flags & (RackFlag::Present | RackFlag::Answers), RackFlag::Present | RackFlag::Answers);
  EXPECT_EQ(RackTable[7].DeviceData.AssemblyDate.Day, 14);
  EXPECT_EQ(RackTable[7].DeviceData.SlotData[0], 0);  // moved to its output slot
  // The card reported in slot 1, index 0, is stored seven places on, at index 7.
  EXPECT_EQ(RackTable[7].DeviceData.SlotData[7], 0x0300);
  EXPECT_TRUE(queue->ClearToSend) << "the rack came on line: its queue starts afresh";
  EXPECT_EQ(queue->WaitingCount(), 0);
  // Port type 6 and port 12 are those of the rack. The low byte of the voltage word, 0x11 = 17, is
  // read in tenths, hence 1.7.
  EXPECT_FLOAT_EQ(RackVoltages.GetVoltage(6, 12, 0, 5), 1.7f);
  // Still there: not brought up again, its queue left as it is.
  queue->ClearToSend = false;
  queue->QueueMessage(BoxWireMessage("\x83"));
  EngineReceiveDispatcher(Make(0x0B15, 140, 0, report));
  EXPECT_FALSE(queue->ClearToSend);
  EXPECT_EQ(queue->WaitingCount(), 1);
  FreeBoxSendQueues();
  // An undated report: the rack has gone.
  EngineReceiveDispatcher(Make(0x0B15, 140, 0, std::vector<uint32_t>(12, 0)));
  EXPECT_FALSE(RackTable[7].Flags & RackFlag::Answers);
  EXPECT_EQ(RackTable[7].DeviceData.RackType, 0);
  EXPECT_FLOAT_EQ(RackVoltages.GetVoltage(6, 12, 0, 5), 0.0f);
  // A report too short for the device data is not one.
  EngineReceiveDispatcher(Make(0x0B15, 140, 0, {0x07E90C0E}));
  EXPECT_FALSE(RackTable[7].Flags & RackFlag::Answers);
}

TEST_F(DispatcherTest, CardSlotStatesSetTheSlotAndPortFlags) {
  RackTable[8].RackType = 2;
  RackTable[8].EnginePort = 32;
  int cards = 0, ports = 0;
  // The counters are locals caught by reference; TearDown replaces the hooks after the test body
  // has ended and before another can call them.
  LinkScreenHooks.RefreshAudioIOCards = [&] { ++cards; };
  LinkScreenHooks.RefreshAudioIOPorts = [&] { ++ports; };
  // Card 17 shows in two slot entries, 3 and 11, and both must change together. State 2 sets bits
  // 0x02 and 0x04, state 1 leaves 0x02 alone.
  EngineReceiveDispatcher(Make(0x0B28, 32, 17, {2}));  // card position 2: both bits
  EXPECT_EQ(RackTable[8].Slots[3][4] & 0x06, 0x06);
  EXPECT_EQ(RackTable[8].Slots[11][4] & 0x06, 0x06);
  EngineReceiveDispatcher(Make(0x0B28, 32, 17, {1}));
  EXPECT_EQ(RackTable[8].Slots[3][4] & 0x06, 0x02);
  EngineReceiveDispatcher(Make(0x0B28, 32, 58, {2}));  // position 58: flag bit 4
  EXPECT_TRUE(RackTable[8].Flags & 0x10);
  EngineReceiveDispatcher(Make(0x0B28, 32, 58, {0}));
  EXPECT_FALSE(RackTable[8].Flags & 0x10);
  EngineReceiveDispatcher(Make(0x0B28, 32, 70, {2}));  // no bit, a refresh all the same
  // The two messages for position 17 refresh the cards; the two for 58 and the one for 70 refresh
  // the ports.
  EXPECT_EQ(cards, 2);
  EXPECT_EQ(ports, 3);
}

TEST_F(DispatcherTest, AReportedSampleRateMarksTheRackOnThatPortPresent) {
  RackTable[6] = tRackRec();
  RackTable[6].RackType = 25;
  RackTable[6].EnginePort = 5;
  RackTable[3].RackType = 0;
  EngineSampleRates[5] = 0;
  EngineReceiveDispatcher(Make(0x0009, 5, 0, {0, 1}));
  EXPECT_FALSE(RackTable[6].Flags & RackFlag::Present);
  EngineSampleRates[5] = 48000.0f;
  // The same message as before: what makes the difference is the rate now stored for port 5.
  EngineReceiveDispatcher(Make(0x0009, 5, 0, {0, 1}));
  EXPECT_TRUE(RackTable[6].Flags & RackFlag::Present);
}

TEST_F(DispatcherTest, SecondLoopBandsComeBackRaisedWhenThePhotonsSettingAsks) {
  OptocoreDevices[1][2].DeviceType = kOptocoreConsoleEngine;
  OptocoreDevices[1][2].Flags = ofPresent;
  const int saved = PhotonsEnabled;
  PhotonsEnabled = 2;
  // Sent as 130 by the other console: its loop-2 device 2 (port 194).
  EngineReceiveDispatcher(Chat(130, 1, "hi"));
  // Put back before the assertions, since a failed ASSERT leaves the test at once. The port heard
  // is the sent one raised by 64: 130 + 64 = 194.
  PhotonsEnabled = saved;
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], "chat 194 hi");
}

// Random and truncated messages: nothing crashes or hangs, and what the
// dispatcher does depends only on the words the message carries, never on
// what lies behind them in the buffer.
TEST_F(DispatcherTest, RandomAndTruncatedMessagesReadOnlyTheirOwnWords) {
  RackTable[3].RackType = 8;
  RackTable[3].EnginePort = 140;
  RackTable[5].RackType = 2;
  RackTable[5].EnginePort = 6;
  auto run = [&](uint32_t junkStart) {
    heard.clear();
    metertest::tTestMeterSet meters(16);
    DMAList.Start();
    DMAList.ReceiveMeterCountAck(16);
    // The fixed seed gives both runs the same messages, while junkStart changes just the words
    // around them. Any difference between the two traces therefore comes from a word outside a
    // message.
    std::mt19937 rng(20);
    std::mt19937 junk(junkStart);
    static const uint16_t ids[] = {0x0009, 0x0938, 0x0A39, 0x0B00, 0x0B15, 0x0B28, 0x0B2F, 0x0B31,
                                   0x0B8B, 0x0BBF, 0x0C09, 0x0C18, 0x12FE, 0x1201, 0x0012, 0xFFFF};
    static const uint16_t bands[] = {0, 1, 6, 11, 13, 14, 15, 16, 17, 131, 140, 200, 0xFFFF};
    std::ostringstream trace;
    for (int i = 0; i < 20000; ++i) {
      tEngineMessage m;
      // The whole buffer is filled with junk first and the message written over it. Word n, the
      // place of the checksum, keeps its junk, so the outcome may not depend on that either.
      for (uint32_t& w : m.Words) w = junk();
      // From 0 to 255, so some messages claim fewer words than their own header takes.
      const uint32_t n = rng() % 256;
      m.Words[0] = enginewords::Word0(n, static_cast<uint8_t>(rng()));
      m.Words[1] = static_cast<uint32_t>(ids[rng() % std::size(ids)]) << 16 | (rng() & 0xFFFF);
      m.Words[2] = bands[rng() % std::size(bands)] | (rng() % 70) << 16;
      for (uint32_t k = 3; k < n && k < EngineReceiveBufferWords; ++k) {
        // Chat kinds and lengths near their limits; meter words near the count.
        switch (rng() % 4) {
          case 0: m.Words[k] = (rng() % 300) << 16 | (rng() % 16); break;
          // Indexes up to 19 against 16 meters, so some of them point past the last one.
          case 1: m.Words[k] = (rng() % 20) << 16 | (rng() & 0xFFFF); break;
          default: m.Words[k] = rng(); break;
        }
      }
      EngineReceiveDispatcher(m);
      // Recorded after each message, so a wrong value shows even if a later message overwrites it.
      for (int k = 0; k < 16; ++k) trace << meters.Control(k)->OutputValue << ',';
    }
    for (const auto& h : heard) trace << h << ';';
    trace << OptocoreMessagesReceived << ';' << OptocoreMapRequestMask[0] << ';';
    for (const auto& r : RackTable) trace << int(r.Flags) << ':' << int(r.Slots[1][4]) << ',';
    return trace.str();
  };
  const std::string first = run(1);
  // Back to the same start, with other words behind every message.
  TearDown();
  // SetUp empties the rack table, so the racks given at the top of the test have to be entered
  // again or the second run would start from other racks.
  SetUp();
  RackTable[3].RackType = 8;
  RackTable[3].EnginePort = 140;
  RackTable[5].RackType = 2;
  RackTable[5].EnginePort = 6;
  const std::string second = run(2);
  EXPECT_EQ(first, second);
}

}  // namespace
