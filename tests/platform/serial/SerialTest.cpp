/*
 * Runs the COM number map, the port list and the serial device against a pseudo terminal, so the
 * data tests need no real port. The tests open the terminal's slave path as the device and use its
 * master side as the far end of the line. The COM map outlives a single test, so the tests that
 * change it hold a ComMapGuard. Loops that wait for bytes stop at a steady-clock deadline, so a
 * lost byte shows up as a failed comparison and not as a hang.
 */
#include "platform/serial/Serial.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

// Clears the map when the test's scope ends, also when a failed ASSERT returns early, so that a
// mapping made for COM3 cannot reach the next test.
struct ComMapGuard {
  ~ComMapGuard() { serial::ClearComDevices(); }
};

// Reads from the master until count bytes arrived or the time-out passed.
std::vector<uint8_t> ReadMaster(serial::TPseudoTerminal& pty, size_t count, int timeoutMs) {
  std::vector<uint8_t> got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < count && std::chrono::steady_clock::now() < end) {
    // The short wait brings the loop back to the deadline check even if nothing arrives.
    if (!pty.WaitReadable(20)) continue;
    uint8_t buf[512];
    int n = pty.Read(buf, sizeof buf);
    // A read that gives nothing is tried again until the deadline. The result can be shorter than
    // count after a time-out, or longer, since one read takes up to 512 bytes.
    if (n > 0) got.insert(got.end(), buf, buf + n);
  }
  return got;
}

}  // namespace

TEST(SerialComMap, UnmappedNumbersGoToTheOnBoardPorts) {
  ComMapGuard g;
  EXPECT_EQ(serial::ComDevicePath(1), "/dev/ttyS0");
  // COM numbers count from 1 and the ttyS devices from 0, so COM12 is 12 - 1 = 11.
  EXPECT_EQ(serial::ComDevicePath(12), "/dev/ttyS11");
  EXPECT_EQ(serial::ComDevicePath(0), "");
  serial::SetComDevice(3, "/dev/pts/99");
  EXPECT_EQ(serial::ComDevicePath(3), "/dev/pts/99");
  serial::SetComDevice(3, "");
  EXPECT_EQ(serial::ComDevicePath(3), "/dev/ttyS2");
}

TEST(SerialComMap, LoadsTheDeviceSectionOfAnIniFile) {
  ComMapGuard g;
  testsupport::TempDir dir;
  {
    std::ofstream f(dir.file("Serial.ini"));
    // The lower-case com7 must count as COM7, and the COMx and LPT1 lines must not make the load
    // fail.
    f << "[SerialPorts]\nComPort0=4\n[ComDevices]\nCOM4=/dev/pts/41\ncom7=/dev/ttyUSB0\nCOMx=/dev/null\nLPT1=/dev/lp0\n";
  }
  ASSERT_TRUE(serial::LoadComDevices(dir.file("Serial.ini")));
  EXPECT_EQ(serial::ComDevicePath(4), "/dev/pts/41");
  EXPECT_EQ(serial::ComDevicePath(7), "/dev/ttyUSB0");
  testsupport::TempDir empty;
  EXPECT_FALSE(serial::LoadComDevices(empty.file("Serial.ini")));
}

TEST(SerialPortList, ListsMappedDevicesThatExist) {
  ComMapGuard g;
  serial::TPseudoTerminal pty;
  serial::SetComDevice(5, pty.SlavePath());
  // COM6 is mapped to a path that does not exist, so the list below must hold COM5 alone.
  serial::SetComDevice(6, "/dev/does-not-exist");
  auto list = serial::ListPorts();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Data, "COM5");
  // The value name takes only the last path part: a slave at /dev/pts/7 would be listed as
  // \Device\7.
  const std::string base = pty.SlavePath().substr(pty.SlavePath().find_last_of('/') + 1);
  EXPECT_EQ(list[0].ValueName, "\\Device\\" + base);
}

TEST(SerialDevice, OpenFailsForAMissingDevice) {
  int err = 0;
  EXPECT_EQ(serial::TSerialDevice::Open("/dev/does-not-exist", 9600, false, &err), nullptr);
  EXPECT_NE(err, 0);
  EXPECT_EQ(serial::TSerialDevice::Open("", 9600, false, &err), nullptr);
}

TEST(SerialDevice, OpenFailsForAFileThatIsNoTerminal) {
  testsupport::TempDir dir;
  std::ofstream(dir.file("plain")) << "x";
  int err = 0;
  // The file exists and can be read, so the refusal has to come from its not being a terminal.
  EXPECT_EQ(serial::TSerialDevice::Open(dir.file("plain"), 9600, false, &err), nullptr);
  EXPECT_NE(err, 0);
}

TEST(SerialDevice, ASecondOpenOfTheSameDeviceIsRefused) {
  serial::TPseudoTerminal pty;
  int err = 0;
  auto first = serial::TSerialDevice::Open(pty.SlavePath(), 115200, false, &err);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(serial::TSerialDevice::Open(pty.SlavePath(), 115200, false, &err), nullptr);
  // Destroying the first device must give up its claim, or the open below would be refused as
  // well.
  first.reset();
  EXPECT_NE(serial::TSerialDevice::Open(pty.SlavePath(), 115200, false, &err), nullptr);
}

TEST(SerialDevice, MovesEveryByteValueBothWaysUnchanged) {
  serial::TPseudoTerminal pty;
  int err = 0;
  // 102400 is not in the classic speed table: the custom-rate path.
  auto dev = serial::TSerialDevice::Open(pty.SlavePath(), 102400, true, &err);
  ASSERT_NE(dev, nullptr) << err;
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  // Raw mode: no translation of CR, LF, XON/XOFF, or the interrupt keys.
  ASSERT_EQ(dev->Write(all.data(), 256), 256);
  EXPECT_EQ(ReadMaster(pty, 256, 2000), all);

  ASSERT_TRUE(pty.WriteAll(all.data(), 256, 1000));
  std::vector<uint8_t> got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The bytes may come in several pieces, so they are gathered until all 256 are in or two seconds
  // have passed.
  while (got.size() < 256 && std::chrono::steady_clock::now() < end) {
    if (!(dev->Wait(false, 50) & serial::TSerialDevice::kReadable)) continue;
    uint8_t buf[300];
    int n = dev->Read(buf, sizeof buf);
    ASSERT_GE(n, 0);
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, all);
}

TEST(SerialDevice, ReadReturnsAtOnceWhenNothingWaits) {
  serial::TPseudoTerminal pty;
  int err = 0;
  auto dev = serial::TSerialDevice::Open(pty.SlavePath(), 9600, false, &err);
  ASSERT_NE(dev, nullptr);
  uint8_t b;
  // Zero means that no data is there; the loop in the test above treats only a negative count as a
  // failure.
  EXPECT_EQ(dev->Read(&b, 1), 0);
  EXPECT_EQ(dev->BytesWaiting(), 0);
  EXPECT_EQ(dev->Wait(false, 0), serial::TSerialDevice::kTimeout);
}

TEST(SerialDevice, WakeFromAnotherThreadEndsAWait) {
  serial::TPseudoTerminal pty;
  int err = 0;
  auto dev = serial::TSerialDevice::Open(pty.SlavePath(), 9600, false, &err);
  ASSERT_NE(dev, nullptr);
  // The wake may come before or during the wait below. Both must end it, so an early wake has to
  // be kept until the next Wait.
  std::thread t([&] { dev->Wake(); });
  const unsigned r = dev->Wait(false, 5000);
  t.join();
  EXPECT_TRUE(r & serial::TSerialDevice::kWoken);
  // The wake is consumed: the next wait times out.
  EXPECT_EQ(dev->Wait(false, 0), serial::TSerialDevice::kTimeout);
}

TEST(SerialDevice, PurgeDropsReceivedBytes) {
  serial::TPseudoTerminal pty;
  int err = 0;
  auto dev = serial::TSerialDevice::Open(pty.SlavePath(), 9600, false, &err);
  ASSERT_NE(dev, nullptr);
  const uint8_t bytes[3] = {1, 2, 3};
  ASSERT_TRUE(pty.WriteAll(bytes, 3, 1000));
  // Purge must not run before the three bytes have arrived, or they could turn up after it and be
  // read.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (dev->BytesWaiting() < 3 && std::chrono::steady_clock::now() < end) dev->Wait(false, 20);
  ASSERT_EQ(dev->BytesWaiting(), 3);
  dev->Purge();
  uint8_t b;
  EXPECT_EQ(dev->Read(&b, 1), 0);
}
