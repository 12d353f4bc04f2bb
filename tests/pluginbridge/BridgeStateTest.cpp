/*
 * Pins the parts of the Waves bridge whose exact values matter: record sizes and offsets, the
 * console id text, the lines of the settings dump and the command id counter. The first three
 * tests work on local values alone. The last one drives a counter that lives inside the bridge, so
 * it resets it before counting and again afterwards, which lets other tests start from 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pluginbridge/KelvraWavesApi.h"
#include "pluginbridge/WavesBridge.h"

using namespace wavesbridge;

TEST(BridgeStateTest, RecordsKeepTheirPinnedLayout) {
  // An odd size rules out tail padding: the last field sits at 1052 and takes one byte. Adding a
  // field or dropping the packing shifts these numbers.
  EXPECT_EQ(sizeof(WavesConnectionSettings), 1053u);
  EXPECT_EQ(offsetof(WavesConnectionSettings, WavesIPType), 264u);
  EXPECT_EQ(offsetof(WavesConnectionSettings, ConsoleProgramDirectory), 284u);
  EXPECT_EQ(offsetof(WavesConnectionSettings, ConsoleDescription), 796u);
  EXPECT_EQ(offsetof(WavesConnectionSettings, SimulateAudioNotification), 1052u);
  EXPECT_EQ(sizeof(WavesConnectionStatusRec), 204u);
  EXPECT_EQ(offsetof(WavesConnectionStatusRec, Status), 192u);
  EXPECT_EQ(sizeof(WavesCallbackRecord), 21 * sizeof(void*));
  // Counted in pointers, so the check holds for 32-bit and 64-bit builds; this is the sixteenth
  // slot.
  EXPECT_EQ(offsetof(WavesCallbackRecord, NotifyConnectionStatusProc), 15 * sizeof(void*));
}

TEST(BridgeStateTest, ConsoleIdFromTheHardwareAddress) {
  // The id is 16 characters in each case. Six bytes give 12 hex digits and are filled up with
  // 0123, while three bytes or none are filled with zeros.
  struct Case {
    std::vector<uint8_t> address;
    const char* id;
  } cases[] = {
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, "0011223344550123"},
      {{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x02}, "AABBCCDDEEFF0102"},
      {{0x12, 0x34, 0x56, 0x78}, "1234567813571511"},
      {{0x12, 0x34, 0x56}, "1234560000000000"},
      {{}, "0000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeConsoleId(c.address), c.id) << c.id;
}

TEST(BridgeStateTest, SettingsDumpNamesEveryField) {
  WavesConnectionSettings s;
  // Fields left unset below must dump as 0 or as empty text, with their label still present.
  std::memset(&s, 0, sizeof s);
  s.WavesKeepAliveInterval = 3000;
  s.WavesConnectionTimeout = 1000;
  SetShortString(s.WavesMulticastGroup, "ff12::7776");
  s.WavesIPType = 2;
  s.WavesMulticastPort = 40123;
  s.WavesTcpListenPort = 667;
  s.WavesLogLevel = 255;
  SetShortString(s.ConsoleProgramDirectory, "/opt/tarsine");
  SetShortString(s.ConsoleAppName, "Tarsine");
  // A flag of 7 is dumped as 1, so the line shows on or off and not the raw byte.
  s.SimulateAudioNotification = 7;
  const std::vector<std::string> expected = {"Connection settings from console ini file:",
                                             std::string(41, '-'),
                                             "WavesKeepAliveInterval : 3000",
                                             "WavesConnectionTimeout : 1000",
                                             "WavesMulticastGroup : ff12::7776",
                                             "WavesIPType : 2",
                                             "WavesMulticastPort : 40123",
                                             "WavesTcpListenPort : 667",
                                             "WavesCommandSendTestInterval : 0",
                                             "WavesLogLevel : 255",
                                             "ConsoleProgramDirectory : /opt/tarsine",
                                             "ConsoleAppName : Tarsine",
                                             "ConsoleDescription : ",
                                             "SimulateAudioNotification : 1",
                                             std::string(41, '-')};
  EXPECT_EQ(ConnectionSettingsLines(s), expected);
}

TEST(BridgeStateTest, CommandIdsWrapAfter65535) {
  ResetCommandIds();
  EXPECT_EQ(NextCommandId(), 1);
  // Uses up ids 2 to 65534, so the next call has to return 65535 and the one after it 1, skipping
  // 0.
  for (int i = 2; i < 65535; ++i) NextCommandId();
  EXPECT_EQ(NextCommandId(), 65535);
  EXPECT_EQ(NextCommandId(), 1);
  ResetCommandIds();
}
