// Decoding, headers, names and the link's small rules, without a peer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/lib/Log.h"
#include "links/devices/KCICore.h"
#include "core/engine/AudioEngine.h"
#include "support/MeterProbe.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineWords.h"
#include "links/metering/Metering.h"
#include "support/TempDir.h"
#include "platform/serial/Serial.h"
#include <unistd.h>

namespace {

uint32_t Bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Builds a whole message as the engine would send it. The low byte of word 0 holds n, the index of
// the checksum word, so a message is n + 1 words long. One data word gives n = 4 and five words,
// which is why the scanner tests copy Words to Words + 5. With status 5 its word 0 is 0xFFA50504.
tEngineMessage Make(uint8_t status, uint16_t seq, uint16_t id, uint16_t band, uint16_t channel,
                    std::vector<uint32_t> data) {
  tEngineMessage m;
  uint32_t n = static_cast<uint32_t>(data.size()) + 3;
  m.Words[0] = 0xFFA50000u | static_cast<uint32_t>(status) << 8 | n;
  m.Words[1] = static_cast<uint32_t>(seq) | static_cast<uint32_t>(id) << 16;
  m.Words[2] = static_cast<uint32_t>(band) | static_cast<uint32_t>(channel) << 16;
  for (size_t i = 0; i < data.size(); ++i) m.Words[3 + i] = data[i];
  // The checksum is taken over the n words before it, so it has to be filled in last.
  m.Words[n] = enginewords::Checksum(m.Words, n);
  return m;
}

// Starts each test from freshly initialised engine state, with the log in a temporary folder and
// shown messages collected in a vector, so tests can check the texts that decoding produces.
class AudioEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    MessageProc = [this](const std::string& t) { shown.push_back(t); };
    Engine_InitialiseState();
    // Statistics messages are not logged while this is set, so it must be off for the tests that
    // read them from the log.
    Initialising = false;
    LogEngine = LogAllEngine = LogEngineMeters = EngineErrorLogging = false;
    // What the link accepts goes on to the dispatcher, as the main form
    // connects it at start.
    InstallReceiveDispatcher();
  }
  void TearDown() override {
    // The callback captures this fixture, so it is removed before the fixture is destroyed.
    MessageProc = nullptr;
    metertest::ResetMeterLists();
  }
  // Reads the whole log as it stands now. Lines pile up during a test, so a check that some text
  // is absent must come before the step that writes it. A log file that does not exist yet gives
  // an empty string.
  std::string LogText() {
    std::ifstream f(LogFileName());
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  testsupport::TempDir dir;
  std::vector<std::string> shown;
};

}  // namespace

TEST_F(AudioEngineTest, HeaderOverlaysAndSections) {
  tEngineHeader h;
  // The ID 0x1021 splits into module 0x10 and parameter 0x21. The section goes into the top four
  // bits of the band word: band 0x1234 is cut to 0x234, and section 3 makes it 0x3234.
  Engine_SetHeader(0x1021, 0x1234, 7, 3, h);
  EXPECT_EQ(h.Module, 0x10);
  EXPECT_EQ(h.Parameter, 0x21);
  EXPECT_EQ(h.Band, 0x3234);  // the band is cut to 12 bits
  EXPECT_EQ(Engine_HeaderSection(h), 3);
  EXPECT_EQ(Engine_HeaderBand(h), 0x234);
  EXPECT_EQ(h.IDlo(), 0x1021);
  EXPECT_EQ(h.IDhi(), 0x00073234u);
  // The two setters share one word and must leave each other's bits alone: section 5 turns 0x3234
  // into 0x5234, then band 0x11 turns that into 0x5011.
  Engine_SetHeaderSection(h, 5);
  EXPECT_EQ(h.Band, 0x5234);
  Engine_SetHeaderBand(h, 0x11);
  EXPECT_EQ(h.Band, 0x5011);
  tEngineHeader z;
  Engine_SetID(0, z);
  EXPECT_TRUE(z.IsZero());
  tEngineHeader b;
  // The bytes go in with the parameter before the module. The full ID reads from the top as
  // channel, band, module with parameter, and 16 zero bits.
  Engine_SetHeaderBytes(0x21, 0x10, 5, 7, 0, b);
  EXPECT_EQ(b.IDfull(), 0x0007000510210000ull);
}

TEST_F(AudioEngineTest, ScannerFindsOnlyWholeValidMessages) {
  tEngineMessage m = Make(0, 1, 0x0012, 0, 0, {5});
  std::vector<uint32_t> buf = {1, 2, 3};
  buf.insert(buf.end(), m.Words, m.Words + 5);
  // The result is the word index of the message's first word, here behind three words of junk, or
  // -1 when there is no valid message.
  EXPECT_EQ(enginewords::FindMessage(buf.data(), buf.size()), 3);
  EXPECT_EQ(enginewords::FindMessage(buf.data(), buf.size() - 1), -1);  // last word missing
  // buf[4] is the message's second word. Flipping its low bit changes the sequence number from 1
  // to 0, while the checksum word still belongs to the old value.
  buf[4] ^= 1;  // a checksum error
  EXPECT_EQ(enginewords::FindMessage(buf.data(), buf.size()), -1);
  // N = 3 is too short to be received.
  std::vector<uint32_t> shortMsg = {0xFFA50003u, 0, 0, 0xFFA50003u, 0, 0};
  EXPECT_EQ(enginewords::FindMessage(shortMsg.data(), shortMsg.size()), -1);
}

TEST_F(AudioEngineTest, ShiftedScannerFindsTheMessageOffTheWordStep) {
  tEngineMessage m = Make(0, 1, 0x0012, 0, 0, {5});
  std::vector<uint8_t> stream = {0xAA, 0xBB, 0xCC, 0xDD};
  // The words go out low byte first, to match LoadLE, which puts them together again in wordsFrom.
  for (int k = 0; k < 5; ++k)
    for (int b = 0; b < 4; ++b) stream.push_back(static_cast<uint8_t>(m.Words[k] >> (8 * b)));
  // Drops the first bytes and packs the rest into words again, as a reader would see a stream that
  // lost bytes. Bytes left over at the end that do not fill a word are discarded.
  auto wordsFrom = [&](size_t skip) {
    std::vector<uint8_t> bytes(stream.begin() + static_cast<long>(skip), stream.end());
    std::vector<uint32_t> w(bytes.size() / 4);
    for (size_t i = 0; i < w.size(); ++i) w[i] = enginewords::LoadLE(bytes.data() + 4 * i);
    return w;
  };
  // Step in: only the plain scan finds it.
  auto inStep = wordsFrom(0);
  EXPECT_EQ(enginewords::FindShiftedMessage(inStep.data(), inStep.size()), -1);
  // 1 to 3 bytes gone from the front: the message starts 4 - s bytes in,
  // and needs one word beyond its own to be read whole.
  for (size_t s = 1; s < 4; ++s) {
    SCOPED_TRACE(s);
    // The padding supplies the extra word. With s = 1 there are 27 bytes, or 6 whole words; the
    // message fills bytes 3 to 22, so 5 words (20 bytes) would cut it off. Without the padding
    // only 5 words would remain.
    stream.insert(stream.end(), {0, 0, 0, 0});
    auto w = wordsFrom(s);
    EXPECT_EQ(enginewords::FindMessage(w.data(), w.size()), -1);
    // Unlike FindMessage, this scan returns a byte offset: 3, 2 and 1 for the three shifts.
    EXPECT_EQ(enginewords::FindShiftedMessage(w.data(), w.size()), static_cast<long>(4 - s));
    EXPECT_EQ(enginewords::FindShiftedMessage(w.data(), w.size() - 1), -1);
    stream.resize(stream.size() - 4);
  }
}

TEST_F(AudioEngineTest, TrimmingDropsWholeMessagesOnly) {
  std::vector<uint32_t> buf;
  for (uint16_t s = 1; s <= 4; ++s) {
    tEngineMessage m = Make(0, s, 0x0012, 0, 0, {s});
    buf.insert(buf.end(), m.Words, m.Words + 5);
  }
  // The last argument is the least number of words to drop, rounded up to a message boundary. With
  // five-word messages, 1 becomes 5 and 6 becomes 10.
  EXPECT_EQ(enginewords::TrimFront(buf.data(), buf.size(), 1), 5u);
  EXPECT_EQ(enginewords::TrimFront(buf.data(), buf.size(), 6), 10u);
  std::vector<uint32_t> garbage(100, 7);
  // With no message to stop at, the whole buffer goes, though only 10 words were asked for.
  EXPECT_EQ(enginewords::TrimFront(garbage.data(), garbage.size(), 10), 100u);
}

TEST_F(AudioEngineTest, SampleRatesWithinTheWindowOfPort0) {
  // The band carries the port number, and the data words are the rate and its valid flag. With
  // port 0 at 48000, the limits 43000 and 50000 are themselves accepted, while half a hertz beyond
  // either leaves the stored rate at 0.
  Engine_ProcessMessage(Make(0, 1, 0x0009, 0, 0, {Bits(48000.0f), 1}));
  Engine_ProcessMessage(Make(0, 2, 0x0009, 5, 0, {Bits(43000.0f), 1}));
  Engine_ProcessMessage(Make(0, 3, 0x0009, 6, 0, {Bits(42999.5f), 1}));
  Engine_ProcessMessage(Make(0, 4, 0x0009, 7, 0, {Bits(50000.0f), 0}));
  Engine_ProcessMessage(Make(0, 5, 0x0009, 8, 0, {Bits(50000.5f), 1}));
  // Port 13 reports a code instead of a float: the 4 is what makes the video rate name read NTSC.
  Engine_ProcessMessage(Make(0, 6, 0x0009, 13, 0, {4, 1}));
  Engine_ProcessMessage(Make(0, 7, 0x0009, 34, 0, {Bits(1.0f), 1}));
  EXPECT_EQ(EngineSampleRates[5], 43000.0f);
  EXPECT_EQ(EngineSampleRates[6], 0.0f);
  // The rate is stored even with a valid flag of 0; the flag is kept separately in
  // EngineRateValid.
  EXPECT_EQ(EngineSampleRates[7], 50000.0f);
  EXPECT_EQ(EngineRateValid[7], 0);
  EXPECT_EQ(EngineSampleRates[8], 0.0f);
  EXPECT_EQ(Engine_VideoRateName(), "NTSC");
  EXPECT_EQ(EngineRateValid[13], 1);
}

TEST_F(AudioEngineTest, CardSlotRatesWaitForTheirCardType) {
  // Slots without a link: only their reported card types matter here.
  NoEngine = true;
  CreateKCISlots();
  NoEngine = false;
  // Ports 32 and 33 belong to slots 0 and 1. A card of type 20 has its rate ignored until
  // ToggleKCISyncSource is on, while type 3 is accepted without it.
  KCISlots[0]->CardType = 20;
  KCISlots[1]->CardType = 3;
  ToggleKCISyncSource = false;
  Engine_ProcessMessage(Make(0, 1, 0x0009, 32, 0, {Bits(96000.0f), 1}));
  Engine_ProcessMessage(Make(0, 2, 0x0009, 33, 0, {Bits(96000.0f), 1}));
  EXPECT_EQ(EngineSampleRates[32], 0.0f);
  EXPECT_EQ(EngineSampleRates[33], 96000.0f);
  ToggleKCISyncSource = true;
  Engine_ProcessMessage(Make(0, 3, 0x0009, 32, 0, {Bits(96000.0f), 1}));
  EXPECT_EQ(EngineSampleRates[32], 96000.0f);
  // The toggle and the slots are global, so they are put back for the tests that follow.
  ToggleKCISyncSource = false;
  FreeKCISlots();
}

TEST_F(AudioEngineTest, SystemReportsFillTheState) {
  // Only the low bits of these reports are kept: 0x1A5 is stored as 0xA5, and in the next message
  // 0x10001 as 1.
  Engine_ProcessMessage(Make(0, 1, 0x000E, 0, 0, {0x1A5}));
  Engine_ProcessMessage(Make(0, 2, 0x0026, 0, 0, {0x10001}));
  Engine_ProcessMessage(Make(0, 3, 0x002E, 0, 0, {0x4C4C4C4Cu}));
  // Code dates in BCD, year high: SHARC dates at even places, FPGA at odd.
  Engine_ProcessMessage(Make(0, 4, 0x002D, 0, 0, {9, 0x20261214u, 2, 0x20250301u, 4, 0x20240229u, 6}));
  // Temperatures are rounded to the nearest degree, so 41.4 gives 41 and 42.6 gives 43. They fill
  // places 1 to 3; place 0 comes from the status message further down.
  Engine_ProcessMessage(Make(0, 5, 0x002F, 0, 0, {Bits(41.4f), Bits(42.6f), Bits(43.0f)}));
  Engine_ProcessMessage(Make(0, 6, 0x0043, 0, 0, {Bits(1.5f), Bits(2.5f), Bits(3.5f)}));
  Engine_ProcessMessage(Make(0, 7, 0x0044, 0, 0, {Bits(10.0f), Bits(20.0f)}));
  EXPECT_EQ(EngineMADIDetected, 0xA5);
  EXPECT_EQ(EngineCodeType, 1);
  EXPECT_TRUE(Engine_DatesValid());
  // The first data word of the dates message is not a date, so data word k + 1 lands in
  // EngineCodeDates[k]: the 9 is passed over and the closing 6 is at place 5.
  EXPECT_EQ(EngineCodeDates[0], 0x20261214u);
  EXPECT_EQ(EngineCodeDates[5], 6u);
  EXPECT_EQ(EngineTemperatures[1], 41);
  EXPECT_EQ(EngineTemperatures[2], 43);
  EXPECT_EQ(EngineTemperatures[3], 43);
  EXPECT_EQ(EngineDelayUsage[2], 3.5f);
  EXPECT_EQ(EngineBussingUsage, 20.0f);
  EXPECT_NE(LogText().find("Engine SHARC dates:  14/12/2026 01/03/2025 29/02/2024"), std::string::npos) << LogText();
  // The status temperatures count only when seen twice in a row.
  Engine_ProcessMessage(Make(0, 8, 0x0014, 0, 0, {0, 0x37000000u, 0x00003938u, 0}));
  EXPECT_EQ(EngineTemperatures[0], 0);
  Engine_ProcessMessage(Make(0, 9, 0x0014, 0, 0, {0, 0x37000000u, 0x00003938u, 0}));
  // The value is the top byte of the second data word, stored as it comes. The two messages differ
  // only in their sequence number, which does not keep them from counting as a repeat.
  EXPECT_EQ(EngineTemperatures[0], 0x37);
}

// For this message the status says what happens to the resource named in the data word: 25 sets
// its bit and 23 clears it. The channel selects the row of masks.
TEST_F(AudioEngineTest, FXResourceBitsOnlyForResources1To69) {
  Engine_ProcessMessage(Make(23, 1, 0x1201, 0, 0, {3}));
  EXPECT_EQ(FXResourceMasks[0][0] & (1u << 3), 0u);
  Engine_ProcessMessage(Make(25, 2, 0x1201, 0, 0, {3}));
  EXPECT_NE(FXResourceMasks[0][0] & (1u << 3), 0u);
  uint32_t before[2][4];
  // The copy is compared as raw bytes, so its shape has to stay that of FXResourceMasks. It shows
  // that resources 0 and 70 touch no bit in either row.
  std::memcpy(before, FXResourceMasks, sizeof before);
  Engine_ProcessMessage(Make(23, 3, 0x1201, 0, 1, {0}));
  Engine_ProcessMessage(Make(23, 4, 0x1201, 0, 1, {70}));
  EXPECT_EQ(std::memcmp(before, FXResourceMasks, sizeof before), 0);
  Engine_ProcessMessage(Make(23, 5, 0x1201, 0, 1, {69}));
  // Resource 69 is 2 * 32 + 5, so its bit is bit 5 of word 2.
  EXPECT_EQ(FXResourceMasks[1][2] & (1u << 5), 0u);
}

TEST_F(AudioEngineTest, ErrorStatusesAreLoggedNotDecodedButStillDispatched) {
  Engine_ProcessMessage(Make(5, 1, 0x0012, 0, 0, {99}));
  // The counter still at 0 shows that the message was not decoded. The log line gives the length,
  // the status and the next two words in hex, where 00120001 is ID 0x0012 with sequence 1.
  EXPECT_EQ(EngineStatusCounter, 0);
  EXPECT_NE(LogText().find("status 5: Checksum Error:  04  05  00120001 00000000"), std::string::npos);
  // The dispatcher still hears of it: a stop acknowledge with an error
  // status is an acknowledge all the same.
  DMAList.StopAcknowledged = false;
  Engine_ProcessMessage(Make(5, 2, 0x0C09, 0, 0, {0}));
  EXPECT_TRUE(DMAList.StopAcknowledged);
}

// Many counters pack two numbers into one word, and the band decides what each half means. For
// band 40, 0x00020003 is 3 errors in the low half and 2 checksum errors in the high half; for band
// 60 the low half is the checksum errors. Band 57 is one signed number. Bands 61 and 93 have no
// text and fall back to the raw words.
TEST_F(AudioEngineTest, StatisticsTexts) {
  struct Case {
    uint16_t band;
    uint32_t word;
    const char* text;
  } cases[] = {
      {40, 0x00020003, "Rx ARM: 3 errors, 2 checksum errors"},
      {51, 0x00000001, "Rx Waves: 1 errors, 0 checksum errors"},
      {57, 0xFFFFFFFF, "ARM inc err: -1"},
      {60, 0x00040005, "ARM: 5 checksum errors, 4 pair sequence errors"},
      {64, 0x00010002, "Optocore checksum error counters: 2, 1"},
      {68, 12, "ARM_rx_message_counter: 12"},
      {90, 7, "fpga_txlp_arm_errors: 7"},
      {106, 0x00010001, "fpga_txlp_test_mes_errors: 1 errors, 1 checksum errors"},
      {121, 3, "eq interpolation error: 3"},
      {61, 0xAB, "001C0001 0000003D Data = 000000AB"},
      {93, 0xAB, "001C0001 0000005D Data = 000000AB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Engine_RxStatisticsText(Make(0, 1, 0x001C, c.band, 0, {c.word})), c.text) << c.band;
  // The silent case is tested first, since the log would keep the line from the second message.
  // The 0x28 in that line is band 40 in hex.
  Initialising = true;
  Engine_ProcessMessage(Make(0, 1, 0x001C, 40, 0, {0}));
  EXPECT_EQ(LogText().find("Status message"), std::string::npos);
  Initialising = false;
  Engine_ProcessMessage(Make(0, 2, 0x001C, 40, 0, {0}));
  EXPECT_NE(LogText().find("Status message 0x28 from Eng: Rx ARM: 0 errors, 0 checksum errors"), std::string::npos);
}

TEST_F(AudioEngineTest, NamesAndTexts) {
  EXPECT_EQ(Engine_StatusName(2), "status 2: Message Acknowledged OK");
  EXPECT_EQ(Engine_StatusName(26), "status 26: Unknown");
  // A name is looked up by module and parameter, here 16 and 33, the two halves of ID 0x1021. A
  // pair without a name gives an empty string.
  EXPECT_EQ(Engine_ParameterName(16, 33), "fader");
  EXPECT_EQ(Engine_ParameterName(10, 10), "route mux");
  EXPECT_EQ(Engine_ParameterName(12, 33), "");
  EXPECT_EQ(Engine_ParameterName(16, 62), "");
  EXPECT_EQ(Engine_ModuleName(29), "listen matrix");
  // Port names depend on the console type, the sample rate and, for Optocore ports,
  // OptocoreVersion, so these globals are set before the calls that need them.
  EngineConsoleType = 24;
  ConsoleSampleFrequency = 96000.0f;
  EXPECT_EQ(Engine_PortName(3, true, true), "MADI 3/4R");
  EXPECT_EQ(Engine_PortName(4, true, true), "MADI 4");
  EngineConsoleType = 18;
  EXPECT_EQ(Engine_PortName(1, true, false), "CAT5/2");
  EngineConsoleType = 16;
  EXPECT_EQ(Engine_PortName(2, false, false), "CAT5 2");
  EngineConsoleType = 24;
  ConsoleSampleFrequency = 48000.0f;
  EXPECT_EQ(Engine_PortName(11, false, false), "Local I/O");
  EXPECT_EQ(Engine_PortName(15, false, false), "Waves");
  // Card slots start at port 32, so port 33 is the second one.
  EXPECT_EQ(Engine_PortName(33, false, false), "KCI 2");
  EXPECT_EQ(Engine_PortName(130, false, false), "Opto 1.03");
  OptocoreVersion = 220;
  EXPECT_EQ(Engine_PortName(200, false, false), "Opto 2.48");
  OptocoreVersion = 221;
  EXPECT_EQ(Engine_PortName(9, false, false), "");
  EXPECT_EQ(Engine_ChannelCount96k(16, 0), 192);
  EXPECT_EQ(Engine_ChannelCount96k(1, 7), 84);
  EXPECT_EQ(Engine_BussCount96k(24, 3), 256);
  EXPECT_EQ(Engine_BussCount96k(1, 8), 96);
}

TEST_F(AudioEngineTest, RackPortBitsFollowTheSwitchedPorts) {
  Engine_SetRackPort(8, true);
  EXPECT_EQ(RackPortSet, 0x80);
  // Port 8 sets only bit 7, but port 3 sets two bits, 0x04 and 0x08: 0x80 | 0x0C is 0x8C.
  // Switching port 3 off must clear both again and leave port 8 alone.
  Engine_SetRackPort(3, true);
  EXPECT_EQ(RackPortSet, 0x8C);
  Engine_SetRackPort(3, false);
  EXPECT_EQ(RackPortSet, 0x80);
}

// An x in either case stands for the value passed in, here 77. A number with a decimal point is
// stored as float bits, so 1.5 gives 0x3FC00000, and -1 wraps to 0xFFFFFFFF. A letter after plain
// decimal digits refuses the token, while the Z in 0xZ1 adds nothing to the value.
TEST_F(AudioEngineTest, ParseValueTokens) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"123", true, 123},      {"  0x1F", true, 0x1F},   {"$ff", true, 0xFF},  {"0xZ1", true, 1},
      {"x", true, 77},         {"X", true, 77},          {"1.5", true, 0x3FC00000}, {"12a", false, 0},
      {"", false, 0},          {"   ", false, 0},         {"-1", true, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    uint32_t v = 0;
    EXPECT_EQ(Engine_ParseValue(c.text, pos, 77, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // Only two values, or a comment before the third: refused.
  EXPECT_EQ(Engine_SendTextCommand("1 2", 0), 6);
  EXPECT_EQ(Engine_SendTextCommand("1 2 ; 3", 0), 6);
  EXPECT_EQ(Engine_SendTextCommand("1\t2\t3", 0), 0);
}

// The engine's address is the local one with its last number raised by one. Where that gives no
// usable host, or the local text is no address, the engine address stays empty and the refusal is
// logged.
TEST_F(AudioEngineTest, EngineAddressIsDerivedOrRefused) {
  struct Case {
    const char* local;
    const char* engine;
  } cases[] = {
      {"192.168.1.10", "192.168.1.11"},
      {"10.0.0.253", "10.0.0.254"},
      {"10.0.0.254", ""},  // would be the broadcast address
      {"10.0.0.255", ""},  // would wrap to the network address
      {"not an address", ""},
      {"0.0.0.0", ""},
      {"255.255.255.255", ""},
  };
  for (const Case& c : cases) {
    LocalIPAddress = c.local;
    // Cleared for each case, so that a refusal cannot pass or fail on the address derived in the
    // case before.
    EngineIPAddress.clear();
    SetEngineIPAddress();
    EXPECT_EQ(EngineIPAddress, c.engine) << c.local;
  }
  EXPECT_NE(LogText().find("Engine address not derived from 10.0.0.255"), std::string::npos);
  EngineIPAddress.clear();
  LocalIPAddress.clear();
}

// Entries are a number and a name, and the name must begin with USBSER, so USBSE does not match.
// The first match decides: "x USBSERIAL" wins over the numbered entries behind it and gives port
// 0, with the result still true.
TEST_F(AudioEngineTest, HostPortFromTheSerialPortList) {
  int port = 3;
  EXPECT_FALSE(EngineHostComPortIn({"1 Serial0", "2 USBSE"}, port));
  EXPECT_EQ(port, 3);  // no USB serial entry: the port stays
  EXPECT_TRUE(EngineHostComPortIn({"1 Serial0", "x USBSERIAL", "5 USBSER000", "6 USBSER001"}, port));
  EXPECT_EQ(port, 0);  // the first USBSER entry is not numbered
  EXPECT_TRUE(EngineHostComPortIn({"1 Serial0", "5 USBSER000"}, port));
  EXPECT_EQ(port, 5);
}

TEST_F(AudioEngineTest, HostPortFromTheSystemsSerialPorts) {
  // A USB serial device as the system names it: a link to a pseudo-terminal.
  serial::TPseudoTerminal pty;
  // This folder hides the fixture's one of the same name; the log still goes to the fixture's.
  testsupport::TempDir dir;
  const std::string usb = dir.file("USBSER000");
  ASSERT_EQ(::symlink(pty.SlavePath().c_str(), usb.c_str()), 0);
  // Ports 1 and 7 lead to the same terminal, and only port 7 does so under a USBSER name, so
  // finding 7 shows that the choice rests on the device name.
  serial::SetComDevice(1, pty.SlavePath());
  serial::SetComDevice(7, usb);
  EngineComPort = 0;
  FindEngineHostComPort();
  serial::ClearComDevices();
  EXPECT_EQ(EngineComPort, 7);
  EngineComPort = 0;
}

TEST_F(AudioEngineTest, EngineResetCompleteReportsAndEndsTheWait) {
  // With this ID awaited, the reset report ends the wait. ReplyStatus becomes 2 whether the
  // restart worked or not; success or failure is told only by the shown message.
  Engine_SetID(0x0007, AwaitedReply);
  // One bit per FPGA, lowest first: 5 is binary 101, so number 2 is missing.
  tHestorMessageHandler::EngineResetComplete(5);
  EXPECT_EQ(shown.back(), "Engine did not restart all FPGAs: 2 not started");
  EXPECT_EQ(ReplyStatus, 2);
  ReplyStatus = 0;
  // Bits above the low byte are ignored: 0x107 has a low byte of 7 and counts as success.
  tHestorMessageHandler::EngineResetComplete(0x107);
  EXPECT_EQ(shown.back(), "Engine restarted successfully");
  EXPECT_EQ(ReplyStatus, 2);
  // Success is the low byte equal to 7: a further bit set there is no
  // restart of all three.
  ReplyStatus = 0;
  tHestorMessageHandler::EngineResetComplete(0x0F);
  // In 0x0F the three FPGA bits are all set, so the message has no number to list before "not
  // started".
  EXPECT_EQ(shown.back(), "Engine did not restart all FPGAs: not started");
  EXPECT_EQ(ReplyStatus, 2);
  AwaitedReply = tEngineHeader();
}

// Sending and receiving must return quietly when no link is open. The sequence number of 1 left by
// the first part is what the second reset, held back by NoEngine, has to leave unchanged.
TEST_F(AudioEngineTest, WithoutALinkNothingIsSentOrReceived) {
  Engine_Reset();
  tEngineHeader h;
  Engine_SetID(0x1021, h);
  Engine_SendIDValue(h, 1);
  EXPECT_EQ(EngineSequence, 1);
  tEngineMessage m;
  EXPECT_EQ(Engine_ReceiveMessage(m), 0);
  NoEngine = true;
  Engine_Reset();
  EXPECT_EQ(EngineSequence, 1);  // a console without engine does not reset
  NoEngine = false;
}

TEST_F(AudioEngineTest, LogLineFormats) {
  LogEngine = true;
  tEngineMessage m = Make(0, 1, 0x1021, 5, 7, {Bits(0.5f)});
  Engine_LogMessage("Test: ", m);
  // The fields are the length, the status, words 1 and 2, the data in hex and as a float, the
  // checksum and the names. The checksum is the sum of the words before it, cut to 32 bits:
  // FFA50004 + 10210001 + 00070005 + 3F000000 = 4ECD000A.
  EXPECT_NE(LogText().find("Test: 04  00  10210001 00070005   3f000000  0.500000  (4ecd000a)   fader module, fader"),
            std::string::npos);
  tEngineMessage d = Make(0, 2, 0x0B30, 3, 0, {1, 2});
  Engine_LogMessage("Test: ", d);
  // With two data words the line shows them in hex only, without a float reading.
  EXPECT_NE(LogText().find("Test: 05  00  0b300002 00000003   00000001  00000002  ("), std::string::npos);
  LogEngine = false;
}
