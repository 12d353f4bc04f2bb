/*
 * Exercises the real Linux board access on ordinary files. The fixture supplies a directory tree
 * that stands in for the device and sysfs files, and K73910_ROOT redirects absolute paths into
 * such a tree. Tests create the files they need, call the board or run a boot order, then read the
 * files back. Files left out on purpose, and plain files in place of devices, produce the system
 * errors whose codes and messages are checked. A separate test covers the hex dump.
 */
#include "RootedBoard.h"

#include "host/booter/Gpio.h"
#include "host/booter/LinuxBoardIo.h"
#include "host/booter/RootPath.h"

#include <cerrno>
#include <cstring>
#include <sstream>

namespace booter_test {
namespace {

using booter::RootedPath;
using booter::tLinuxBoardIo;

// An empty root counts as none, trailing slashes are dropped so that the joined path has a single
// one, and relative paths stay as they are. The variable belongs to the whole process, so it is
// unset at the end to keep it from later tests.
TEST(BooterRootedPathTest, OnlyAbsolutePathsMoveUnderTheRoot) {
  ::unsetenv("K73910_ROOT");
  EXPECT_EQ(RootedPath("/dev/mem"), "/dev/mem");
  ::setenv("K73910_ROOT", "", 1);
  EXPECT_EQ(RootedPath("/dev/mem"), "/dev/mem");
  ::setenv("K73910_ROOT", "/tmp/board", 1);
  EXPECT_EQ(RootedPath("/dev/spidev0.0"), "/tmp/board/dev/spidev0.0");
  EXPECT_EQ(RootedPath("fw/sharc1.ldr"), "fw/sharc1.ldr");
  ::setenv("K73910_ROOT", "/tmp/board//", 1);
  EXPECT_EQ(RootedPath("/sys/class/gpio/export"), "/tmp/board/sys/class/gpio/export");
  ::unsetenv("K73910_ROOT");
}

using BooterLinuxIoTest = RootedBoard;

TEST_F(BooterLinuxIoTest, GpioWritesWhatSysfsExpects) {
  MakeSysfs({106});
  tLinuxBoardIo io;
  // The line number is written as plain decimal text. Unlike direction, value and edge below, it
  // has no terminating zero, hence the plain string comparison.
  EXPECT_EQ(io.GpioExport(106), 0);
  EXPECT_EQ(Content("/sys/class/gpio/export"), "106");
  EXPECT_EQ(io.GpioUnexport(106), 0);
  EXPECT_EQ(Content("/sys/class/gpio/unexport"), "106");
  EXPECT_EQ(io.GpioSetDir(106, true), 0);
  EXPECT_EQ(Content("/sys/class/gpio/gpio106/direction"), std::string("out", 4));  // with its terminating zero
  EXPECT_EQ(io.GpioSetValue(106, true), 0);
  EXPECT_EQ(Content("/sys/class/gpio/gpio106/value"), std::string("1", 2));
  EXPECT_EQ(io.GpioSetEdge(106, "both"), 0);
  EXPECT_EQ(Content("/sys/class/gpio/gpio106/edge"), std::string("both", 5));

  bool value = false;
  // Reads back the "1" written above; the zero byte after it does not disturb the result.
  EXPECT_EQ(io.GpioGetValue(106, value), 0);
  EXPECT_TRUE(value);
  MakeFile("/sys/class/gpio/gpio106/value", "0\n");
  EXPECT_EQ(io.GpioGetValue(106, value), 0);
  EXPECT_FALSE(value);
  MakeFile("/sys/class/gpio/gpio106/value", "x");  // anything but "0" is 1
  EXPECT_EQ(io.GpioGetValue(106, value), 0);
  EXPECT_TRUE(value);

  EXPECT_EQ(io.GpioFdOpen(106), 0);
  EXPECT_EQ(io.GpioFdClose(106), 0);
  // The first close gave up the descriptor, so a second one is an error and not silently accepted.
  EXPECT_EQ(io.GpioFdClose(106), EBADF);
}

TEST_F(BooterLinuxIoTest, GpioErrorsCarryTheirLabelAndTheSystemText) {
  // No sysfs tree is made here, so each call fails with ENOENT when it opens its file.
  tLinuxBoardIo io;
  std::ostringstream err;
  EXPECT_EQ(booter::gpio_export(io, err, 3), ENOENT);
  EXPECT_EQ(booter::gpio_set_dir(io, err, 3, false), ENOENT);
  EXPECT_EQ(booter::gpio_set_value(io, err, 3, true), ENOENT);
  EXPECT_EQ(booter::gpio_fd_open(io, err, 3), ENOENT);
  // This function returns the level itself, so a failure is -1, which cannot be mistaken for 0 or
  // 1, and not the errno value.
  EXPECT_EQ(booter::gpio_get_value(io, err, 3), -1);
  EXPECT_EQ(booter::gpio_set_edge(io, err, 3, "rising"), ENOENT);
  EXPECT_EQ(booter::gpio_unexport(io, err, 3), ENOENT);
  // Taken from strerror rather than spelled out, as the wording depends on the C library.
  const std::string text = std::strerror(ENOENT);
  EXPECT_EQ(err.str(), "gpio/export: " + text + "\ngpio/direction: " + text + "\ngpio/set-value: " + text +
                           "\ngpio/fd_open: " + text + "\ngpio/get-value: " + text + "\ngpio/set-edge: " + text +
                           "\ngpio/unexport: " + text + "\n");
}

TEST_F(BooterLinuxIoTest, SpiDeviceThatIsNotAnSpiDeviceRefusesTheIoctls) {
  tLinuxBoardIo io;
  EXPECT_EQ(io.SpiOpen(booter::kSpiDevice), ENOENT);
  // A plain file can be opened like a device but answers SPI ioctls with ENOTTY, which separates
  // open errors from ioctl errors.
  MakeFile("/dev/spidev0.0");
  EXPECT_EQ(io.SpiOpen(booter::kSpiDevice), 0);
  EXPECT_EQ(io.SpiSetMode(0), ENOTTY);
  uint32_t speed = 0;
  EXPECT_EQ(io.SpiGetMaxSpeed(speed), ENOTTY);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  booter::tSpiTransfer transfer;
  transfer.tx = bytes;
  transfer.length = sizeof bytes;
  // Starts at a value the call would not produce, so the check for 0 proves that the failed
  // transfer did set it.
  long transferred = 99;
  EXPECT_EQ(io.SpiTransferMessage(transfer, transferred), ENOTTY);
  EXPECT_EQ(transferred, 0);
  io.SpiClose();
  EXPECT_EQ(io.SpiSetMode(0), EBADF);
}

TEST_F(BooterLinuxIoTest, PhysicalPagesMapAtTheirAddress) {
  tLinuxBoardIo io;
  booter::tMapResult missing = io.MapPhysical(booter::kGpio1Base);
  EXPECT_EQ(missing.openError, ENOENT);
  EXPECT_EQ(missing.window, nullptr);

  MakeDevMem();
  // Written through the file and read through the window, which shows that the page's address is
  // used as the offset into the file.
  PokeDevMem(booter::kGpio1Base + 4, 0x12345678);
  booter::tMapResult page = io.MapPhysical(booter::kGpio1Base);
  ASSERT_NE(page.window, nullptr);
  EXPECT_EQ(page.window->Read(4), 0x12345678u);
  page.window->Write(0x40, 0xCAFEF00D);
  // The write has to show up in the file itself, so the mapping must be shared; a private one
  // would keep the change to the process.
  EXPECT_EQ(PeekDevMem(booter::kGpio1Base + 0x40), 0xCAFEF00Du);

  // An address that is not page-aligned cannot be mapped.
  booter::tMapResult bad = io.MapPhysical(booter::kGpio1Base + 2);
  // A failed mapping is reported apart from a failed open: here the file opens, but mmap only
  // takes offsets that are multiples of the page size.
  EXPECT_TRUE(bad.mapFailed);
  EXPECT_EQ(bad.mapResult, -1);
  EXPECT_EQ(bad.mapError, EINVAL);
}

TEST_F(BooterLinuxIoTest, FirmwareFilesGivenAsAbsolutePathsAreRootedToo) {
  MakeSysfs({0, 106});
  MakeFile("/fw/sharc1.ldr", "0123");
  tLinuxBoardIo io;
  booter::tBooterSettings settings;
  settings.bootOrder = "S";
  // Given without the root, which is added when the file is opened; the message checked below
  // still prints the path as the user gave it.
  settings.sharcFile[0] = "/fw/sharc1.ldr";
  std::ostringstream out, err;
  // The booter is used directly, not through the program's main function, so the early end of the
  // run shows up as a tBootExit exception and not as a status.
  booter::tBooter booter(io, settings, out, err);
  // The file is found under the root; the missing SPI device then ends the run.
  EXPECT_THROW(booter.RunBootOrder(), booter::tBootExit);
  EXPECT_EQ(out.str(), "bootOrder: 'S'\nProgramming Shac 1 with /fw/sharc1.ldr\n");
  EXPECT_EQ(err.str(), std::string("/dev/spidev0.0: ") + std::strerror(ENOENT) + "\n");
  // Both lines were exported and set to outputs on the way.
  EXPECT_EQ(Content("/sys/class/gpio/gpio0/direction"), std::string("out", 4));
  EXPECT_EQ(Content("/sys/class/gpio/gpio106/direction"), std::string("out", 4));
}

TEST_F(BooterLinuxIoTest, FpgaLoadThroughMappedPages) {
  MakeDevMem();
  // A plain file does not change by itself, so both lines have to be high from the start;
  // otherwise the load would wait for ready until its time-out.
  PokeDevMem(booter::kGpio1Base, booter::kFpgaReadyBit | booter::kFpgaDoneBit);
  MakeFile("/fw/design.bit", std::string("\x01\x80\x02\x40", 4));
  tLinuxBoardIo io;
  booter::tBooterSettings settings;
  settings.bootOrder = "F";
  settings.fpgaFile = "/fw/design.bit";
  std::ostringstream out, err;
  booter::tBooter booter(io, settings, out, err);
  EXPECT_EQ(booter.RunBootOrder(), booter::kExitOk);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(PeekDevMem(booter::kEimBase + 0x00), 0x400104B1u);
  EXPECT_EQ(PeekDevMem(booter::kEimBase + 0x20), 0x0A010000u);
  EXPECT_EQ(PeekDevMem(booter::kEimBase + 0x30), 0x00000008u);
  EXPECT_EQ(PeekDevMem(booter::kEimBase + 0x40), 0x0B040040u);
  // The file only keeps the latest value at an address: the second pair, 0x02 and 0x40, mirrors to
  // 0x40 and 0x02 and has replaced 0x00010080.
  EXPECT_EQ(PeekDevMem(booter::kFpgaBusBase), 0x00020040u);  // the last of the two writes
  EXPECT_EQ(PeekDevMem(booter::kGpio1Base),
            booter::kFpgaReadyBit | booter::kFpgaDoneBit | booter::kFpgaProgramBit);  // released
}

}  // namespace
}  // namespace booter_test

namespace booter_test {
namespace {

// Seventeen words make one full line and one with a single word, which covers both the line break
// and the short last line.
TEST(BooterHexDumpTest, SixteenWordsALineBytesInMemoryOrder) {
  std::vector<uint32_t> words(17);
  for (size_t i = 0; i < words.size(); ++i) {
    // The words are built from bytes in memory order, so the expected text is the same whatever
    // the byte order of the machine.
    const uint8_t bytes[4] = {static_cast<uint8_t>(i), 0xA0, 0xB1, 0xFF};
    std::memcpy(&words[i], bytes, 4);
  }
  std::ostringstream out;
  booter::hexDump(out, words.data(), words.size());
  std::string expected = "00000000: ";
  for (int i = 0; i < 16; ++i) {
    char word[16];
    std::snprintf(word, sizeof word, "%02xa0b1ff ", i);
    expected += word;
  }
  // The line prefix is a byte offset: sixteen words of four bytes are 64, or 0x40. The first byte
  // of word 16 is 0x10, and the space after the last word stays.
  expected += "\n00000040: 10a0b1ff \n";
  EXPECT_EQ(out.str(), expected);

  // With no words nothing is printed, not even an offset, and the null pointer is accepted.
  std::ostringstream empty;
  booter::hexDump(empty, nullptr, 0);
  EXPECT_EQ(empty.str(), "");
}

}  // namespace
}  // namespace booter_test
