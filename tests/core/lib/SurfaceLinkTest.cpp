// The surface link's settings, framing and tables, without ports.
#include "core/lib/ISAserial.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/ini/IniFile.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"

namespace {

class SurfaceSettings : public ::testing::Test {
protected:
  void SetUp() override { sys::SetProgramFolder(dir.path()); }
  void TearDown() override {
    FinaliseSurfaceLinkUnit();
    sys::SetProgramFolder("");
    serial::ClearComDevices();
  }
  void WriteIni(const std::string& text) { std::ofstream(dir.file("Serial.ini")) << text; }
  testsupport::TempDir dir;
};

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace

TEST(SurfaceFrame, LengthPayloadChecksum) {
  EXPECT_EQ(SurfaceFrame(Bytes({0x05, 0x01})), Bytes({0x03, 0x05, 0x01, 0x09}));
  EXPECT_EQ(SurfaceFrame(Bytes({0x04})), Bytes({0x02, 0x04, 0x06}));
  EXPECT_EQ(SurfaceFrame("D="), Bytes({0x03, 'D', '=', (0x03 + 'D' + '=') & 0xFF}));
  // An empty payload is the single byte 0.
  EXPECT_EQ(SurfaceFrame(""), Bytes({0x00}));
  // The checksum wraps modulo 256.
  EXPECT_EQ(SurfaceFrame(Bytes({0xFF, 0xFF})), Bytes({0x03, 0xFF, 0xFF, 0x01}));
}

TEST(SurfaceFrame, LongestPayloadAndBeyond) {
  const std::string p254(254, '\x01');
  const std::string f = SurfaceFrame(p254);
  ASSERT_EQ(f.size(), 256u);
  EXPECT_EQ(static_cast<uint8_t>(f[0]), 255);
  EXPECT_EQ(static_cast<uint8_t>(f[255]), (255 + 254) & 0xFF);
  // 255 bytes would need a length of 256: no frame at all rather than a
  // wrong one.
  EXPECT_EQ(SurfaceFrame(std::string(255, '\x01')), "");
}

TEST(SurfaceSectionName, TableAndOtherValues) {
  const struct {
    int type;
    const char* name;
  } cases[] = {{0, "Upper Master"},   {1, "Lower Master"},  {2, "Channel Surface"}, {8, "MV8 Centre"},
               {27, "Fader Pod"},     {32, "MV11 Surface"}, {40, "MV5 Master"},      {41, "MV5 Surface"},
               {81, "Tr3 Master"},    {86, "Tr2 Right"},    {128, "TC"},             {129, "GPIO/MIDI"},
               {130, "MV10 RE"},      {134, "VO12 GPIO"},   {144, "Local IO"},       {151, "Tr3 Local IO"},
               {152, "Tr2 Local IO"}, {160, "Switcher"},    {161, "MV5 PowerCon"},   {255, ""},
               {3, "3"},              {200, "200"},         {65535, "65535"}};
  for (const auto& c : cases) EXPECT_EQ(SurfaceSectionName(c.type), c.name) << c.type;
}

TEST(SurfaceDisplayBoards, OnlyTheSurfaceSections) {
  for (int t : {0, 1, 2, 8, 9, 10, 16, 17, 24, 25, 26, 27, 32, 40, 41, 64, 65, 80, 81, 85, 86})
    EXPECT_TRUE(IsDisplayBoardType(t)) << t;
  for (int t : {3, 128, 129, 130, 133, 144, 151, 160, 161, 255, 65535}) EXPECT_FALSE(IsDisplayBoardType(t)) << t;
}

TEST_F(SurfaceSettings, DefaultsWithoutAFile) {
  InitialiseSurfaceLinkUnit();
  EXPECT_EQ(SerialIniFile, dir.file("Serial.ini"));
  EXPECT_EQ(SurfaceEnabledMask.load(), 255);
  EXPECT_EQ(NumSurfacePorts, 8);
  const uint16_t types[8] = {40, 41, 41, 149, 161, 133, 65535, 65535};
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(SurfaceBaudRate[n], 102400);
    EXPECT_EQ(SurfaceComPort[n], -1);
    EXPECT_EQ(SurfaceDeviceType[n].load(), types[n]);
  }
  EXPECT_EQ(SwitcherStatus, 9);
  EXPECT_EQ(SmartKeysPort, 5);
  EXPECT_EQ(RelayCount, 16);
  EXPECT_EQ(TimecodePort.load(), 0);
  EXPECT_FALSE(SurfacePortsOpen.load());
}

TEST_F(SurfaceSettings, ReadsPortsRatesAndMask) {
  WriteIni(
      "[SerialPorts]\nEnabledMask=5\nComPort0=3\nComPort2=7\nBaudRate0=115200\nBaudRate2=38400\n"
      "BaudRate3=fast\nBaudRate4=12ab\n");
  InitialiseSurfaceLinkUnit();
  EXPECT_EQ(SurfaceEnabledMask.load(), 5);
  EXPECT_EQ(SurfaceComPort[0], 3);
  EXPECT_EQ(SurfaceComPort[1], -1);
  EXPECT_EQ(SurfaceComPort[2], 7);
  EXPECT_EQ(SurfaceBaudRate[0], 115200);
  EXPECT_EQ(SurfaceBaudRate[2], 38400);
  // A value that is not a number gives the default rate.
  EXPECT_EQ(SurfaceBaudRate[3], 102400);
  EXPECT_EQ(SurfaceBaudRate[4], 102400);
  EXPECT_TRUE(SurfacePortEnabled(0));
  EXPECT_FALSE(SurfacePortEnabled(1));
  EXPECT_TRUE(SurfacePortEnabled(2));
}

TEST_F(SurfaceSettings, TheMaskIsKeptIn16Bits) {
  WriteIni("[SerialPorts]\nEnabledMask=65537\n");
  InitialiseSurfaceLinkUnit();
  EXPECT_EQ(SurfaceEnabledMask.load(), 1);
}

TEST_F(SurfaceSettings, ComDevicesMapTheNumbersToDevicePaths) {
  WriteIni("[SerialPorts]\nComPort0=21\n[ComDevices]\nCOM21=/dev/pts/77\n");
  InitialiseSurfaceLinkUnit();
  EXPECT_EQ(serial::ComDevicePath(21), "/dev/pts/77");
}

TEST_F(SurfaceSettings, WriteSerialIniWritesTheSeventeenKeysOnly) {
  WriteIni("[SerialPorts]\nOther=keep\n");
  InitialiseSurfaceLinkUnit();
  SurfaceEnabledMask = 3;
  SurfaceComPort[1] = 4;
  SurfaceBaudRate[1] = 9600;
  WriteSerialIni();
  ini::TIniFile f(dir.file("Serial.ini"));
  EXPECT_EQ(f.ReadInteger("SerialPorts", "EnabledMask", 0), 3);
  EXPECT_EQ(f.ReadInteger("SerialPorts", "ComPort1", 0), 4);
  EXPECT_EQ(f.ReadString("SerialPorts", "BaudRate1", ""), "9600");
  EXPECT_EQ(f.ReadString("SerialPorts", "BaudRate0", ""), "102400");
  EXPECT_EQ(f.ReadInteger("SerialPorts", "ComPort7", 0), -1);
  EXPECT_EQ(f.ReadSection("SerialPorts").size(), 18u);  // 17 written, "Other" kept
}

TEST_F(SurfaceSettings, EnabledBitsOfSixteenPorts) {
  InitialiseSurfaceLinkUnit();
  SetSurfacePortEnabled(3, false);
  EXPECT_FALSE(SurfacePortEnabled(3));
  EXPECT_EQ(SurfaceEnabledMask.load(), 255 & ~8);
  SetSurfacePortEnabled(12, true);
  EXPECT_TRUE(SurfacePortEnabled(12));
  SetSurfacePortEnabled(16, true);  // outside 0-15: nothing
  EXPECT_FALSE(SurfacePortEnabled(16));
  EXPECT_FALSE(SurfacePortEnabled(-1));
}

TEST_F(SurfaceSettings, OnlineNeedsEnabledADeviceAndAliveTime) {
  InitialiseSurfaceLinkUnit();
  EXPECT_FALSE(SurfacePortOnline(0));  // alive count 0
  ResetSurfaceRetries();
  EXPECT_EQ(SurfaceAliveCount[0].load(), 10);
  EXPECT_TRUE(SurfacePortOnline(0));
  SurfaceDeviceType[0] = 255;
  EXPECT_FALSE(SurfacePortOnline(0));
  SurfaceDeviceType[0] = 40;
  SetSurfacePortEnabled(0, false);
  EXPECT_FALSE(SurfacePortOnline(0));
}

TEST_F(SurfaceSettings, VersionTexts) {
  InitialiseSurfaceLinkUnit();
  SurfaceCodeVersion[0] = 0;
  EXPECT_EQ(SurfacePortVersionStr(0), "");
  SurfaceDeviceType[1] = 81;
  SurfaceCodeVersion[1] = 2 * 256 + 15;
  EXPECT_EQ(SurfacePortVersionStr(1), "2.15");
  SurfaceDeviceType[2] = 41;
  SurfaceCodeVersion[2] = 17;
  EXPECT_EQ(SurfacePortVersionStr(2), "17");
}

TEST_F(SurfaceSettings, PortsThatAreNotOpen) {
  InitialiseSurfaceLinkUnit();
  EXPECT_TRUE(SurfacePortIdle(0));
  EXPECT_EQ(SurfaceRxQueueUsed(0), 0);
  EXPECT_EQ(SurfaceTxQueueUsed(0), 0);
  // The link is not open: nothing is sent.
  EXPECT_FALSE(SendSurfaceMessage(0, "\x04"));
  EXPECT_FALSE(SendSurfaceMessageNoWait(0, "\x04"));
  int port = -1;
  std::string m;
  EXPECT_FALSE(ReceiveSurfaceMessage(port, m, 255));
}
