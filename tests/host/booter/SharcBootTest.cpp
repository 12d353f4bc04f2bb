/*
 * Runs the booter's DSP boot against a recorded board and compares the exit status, both output
 * texts and the exact order of the I/O calls. Small helpers build the expected call list from
 * blocks: lines prepared, SPI device set up, then reset, select and transfers. For bit banging
 * there are no transfers to compare, so the bytes are rebuilt from the recorded register writes.
 * Tests that run the booter more than once call FreshBoard before a run whose whole record is
 * compared, since earlier calls would otherwise be in the list.
 */
#include "BooterFixture.h"

#include <cerrno>
#include <cstring>

using booter::kExitAbort;
using booter::kExitBootFailed;
using booter::kExitNoMem;
using booter::kExitOk;

namespace booter_test {
namespace {

// The text of one recorded SPI transfer. The default of 30000000 is the speed the booter uses when
// the command line gives none; delay and word size are the same in all the expected transfers.
std::string Transfer(size_t bytes, uint32_t speed = 30000000) {
  return "spi transfer " + std::to_string(bytes) + " speed " + std::to_string(speed) + " delay 200 bits 8";
}

// The calls that prepare one DSP, reset line first and then select. Each line is exported, made an
// output and only then opened for its value, for example "export 0", "dir 0 out", "fdopen 0".
std::vector<std::string> LinesUp(unsigned reset, unsigned select) {
  const std::string r = std::to_string(reset), s = std::to_string(select);
  return {"export " + r, "dir " + r + " out", "fdopen " + r, "export " + s, "dir " + s + " out", "fdopen " + s};
}

// Each of mode, word size and speed is set and then read back, which makes seven calls in all with
// the open. Any one of them can fail on its own.
std::vector<std::string> SpiSetUp(uint32_t speed = 30000000) {
  return {"spi open /dev/spidev0.0", "spi set mode 0", "spi get mode", "spi set bits 8", "spi get bits",
          "spi set speed " + std::to_string(speed), "spi get speed"};
}

// Joins the blocks in the order given. The order counts, because the tests compare the result with
// the whole call list.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& group : parts)
    all.insert(all.end(), group.begin(), group.end());
  return all;
}

// The bytes as they are expected in an SPI transfer: the order of the bytes stays, the bits within
// each are mirrored.
std::vector<uint8_t> Reversed(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> reversed;
  for (uint8_t b : bytes)
    reversed.push_back(booter::ReverseBits(b));
  return reversed;
}

using BooterSharcTest = BooterTest;

TEST(BooterReverseBitsTest, MirrorsEveryByte) {
  // 0x12 is 00010010 and mirrors to 01001000, which is 0x48. 0xA5 reads the same from both ends
  // and so maps to itself.
  const std::vector<std::pair<uint8_t, uint8_t>> cases = {
      {0x00, 0x00}, {0x01, 0x80}, {0x80, 0x01}, {0x0F, 0xF0}, {0xA5, 0xA5}, {0x12, 0x48}, {0xFE, 0x7F}, {0xFF, 0xFF}};
  for (const auto& [in, out] : cases)
    EXPECT_EQ(booter::ReverseBits(in), out) << int(in);
  // Mirroring twice must give the byte back, for all 256 values. The counter is an int because a
  // uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(booter::ReverseBits(booter::ReverseBits(static_cast<uint8_t>(b))), b);
}

TEST_F(BooterSharcTest, OneDspFromResetToSelectReleased) {
  // Kernel, one full chunk, a short chunk, and two stray bytes.
  const auto firmware = Pattern((384 + 1024 + 10) * 4 + 2);
  const std::string file = WriteFile("sharc1.ldr", firmware);
  const tRun run = Run({"-S", file});

  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(run.out, "bootOrder: 'S'\nProgramming Shac 1 with " + file + "\nDesign loaded.\n");
  EXPECT_EQ(run.err, "");
  // The reset line goes low and high with a sleep after each step, before the DSP is selected.
  // Select then stays low across all three transfers and goes high before the device is closed.
  EXPECT_EQ(io().Calls(),
            Concat({LinesUp(0, 106), SpiSetUp(),
                    {"value 0 0", "sleep 1000", "value 0 1", "sleep 1000", "value 106 0", Transfer(1536),
                     Transfer(4096), Transfer(40), "value 106 1", "spi close"}}));

  // The DSP gets every whole word, each byte with its bits mirrored.
  std::vector<uint8_t> sent;
  for (const auto& transfer : io().Transfers())
    sent.insert(sent.end(), transfer.begin(), transfer.end());
  const std::vector<uint8_t> whole(firmware.begin(), firmware.end() - 2);
  EXPECT_EQ(sent, Reversed(whole));
  // Both lines must end high: the DSP is out of reset and no longer selected.
  EXPECT_TRUE(io().lineValues[0]);
  EXPECT_TRUE(io().lineValues[106]);
}

TEST_F(BooterSharcTest, EachDspUsesItsOwnLines) {
  struct tCase {
    const char* option;
    int number;
    unsigned reset, select;
  };
  const tCase cases[] = {{"-S", 1, 0, 106}, {"-T", 2, 1, 107}, {"-U", 3, 2, 108}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.option);
    FreshBoard();
    const std::string file = WriteFile("fw", Pattern(8));
    const tRun run = Run({c.option, file});
    EXPECT_EQ(run.status, kExitOk);
    // option[1] is the letter after the dash, the same letter that stands for the DSP in the boot
    // order.
    EXPECT_EQ(run.out, std::string("bootOrder: '") + c.option[1] + "'\nProgramming Shac " + std::to_string(c.number) +
                           " with " + file + "\nDesign loaded.\n");
    const std::string r = std::to_string(c.reset), s = std::to_string(c.select);
    EXPECT_EQ(io().Calls(), Concat({LinesUp(c.reset, c.select), SpiSetUp(),
                                   {"value " + r + " 0", "sleep 1000", "value " + r + " 1", "sleep 1000",
                                    "value " + s + " 0", Transfer(8), "value " + s + " 1", "spi close"}}));
  }
}

TEST_F(BooterSharcTest, KernelGoesAloneThenTheRestInChunksOfWholeWords) {
  struct tCase {
    size_t bytes;
    std::vector<size_t> transfers;
  };
  // The first transfer holds up to 384 words, the later ones up to 1024 words each. For 385 * 4 +
  // 1 = 1541 bytes this gives 1536, then 4, and one byte is dropped. A file with less than one
  // whole word causes no transfer, yet the run still ends with kExitOk.
  const tCase cases[] = {
      {0, {}},
      {3, {}},
      {4, {4}},
      {383 * 4, {1532}},  // the second stream sends nothing
      {383 * 4 + 3, {1532}},
      {384 * 4, {1536}},
      {385 * 4 + 1, {1536, 4}},
      {(384 + 1024) * 4, {1536, 4096}},
      {(384 + 2048 + 1) * 4 + 2, {1536, 4096, 4096, 4}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    FreshBoard();
    const std::string file = WriteFile("fw", Pattern(c.bytes));
    EXPECT_EQ(Run({"-T", file}).status, kExitOk);
    std::vector<size_t> sizes;
    for (const auto& t : io().Transfers())
      sizes.push_back(t.size());
    EXPECT_EQ(sizes, c.transfers);
  }
}

TEST_F(BooterSharcTest, SpeedIsHandedToTheDeviceAndEveryTransfer) {
  // 400 words are 1600 bytes, so there is a first transfer of 1536 bytes and a second of 64. The
  // speed can thus be checked on both streams.
  const std::string file = WriteFile("fw", Pattern(400 * 4));
  EXPECT_EQ(Run({"--speed", "1000000", "-U", file}).status, kExitOk);
  const auto calls = io().Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "spi set speed 1000000"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), Transfer(1536, 1000000)), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), Transfer(64, 1000000)), calls.end());
}

TEST_F(BooterSharcTest, ForceChangesNothingForTheDsps) {
  const std::string file = WriteFile("fw", Pattern(2000 * 4));
  const tRun plain = Run({"-S", file});
  // Copied before FreshBoard, since the record of the second run is compared with it.
  const auto plainCalls = io().Calls();
  FreshBoard();
  const tRun forced = Run({"-f", "-S", file});
  EXPECT_EQ(forced.status, plain.status);
  EXPECT_EQ(forced.out, plain.out);
  EXPECT_EQ(io().Calls(), plainCalls);
}

TEST_F(BooterSharcTest, SameDspGivenTwiceBootsTwiceWithTheLaterFile) {
  // The different second arguments give the two files different contents, so the transfers show
  // which one was sent.
  const std::string first = WriteFile("first", Pattern(16, 1));
  const std::string later = WriteFile("later", Pattern(16, 2));
  const tRun run = Run({"-S", first, "-S", later});
  EXPECT_EQ(run.status, kExitOk);
  // The boot order gets one letter for each option, but a DSP has one file name, which the later
  // option replaces. Hence two boots, both with the later file.
  EXPECT_EQ(run.out, "bootOrder: 'SS'\nProgramming Shac 1 with " + later + "\nDesign loaded.\nProgramming Shac 1 with " +
                         later + "\nDesign loaded.\n");
  ASSERT_EQ(io().Transfers().size(), 2u);
  EXPECT_EQ(io().Transfers()[0], Reversed(Pattern(16, 2)));
  EXPECT_EQ(io().Transfers()[1], Reversed(Pattern(16, 2)));
}

TEST_F(BooterSharcTest, MissingFileSkipsThatDspRunsTheRestAndFailsTheRun) {
  const std::string missing = Missing("nope.ldr");
  const std::string present = WriteFile("u.ldr", Pattern(8));
  const tRun run = Run({"-S", missing, "-U", present});
  // A missing file is not fatal: the remaining commands still run, and the failure shows in the
  // exit status and in the message that gives its place in the boot order.
  EXPECT_EQ(run.status, kExitBootFailed);
  EXPECT_EQ(run.out, "bootOrder: 'SU'\nProgramming Shac 1 with " + missing + "\nOops! can't open filename=" + missing +
                         "\nProgramming Shac 3 with " + present + "\nDesign loaded.\n");
  EXPECT_EQ(run.err, "boot command 1 of 2 ('S') failed: can't open " + missing + "\n");
  // The lines of the skipped DSP were prepared, but nothing else was done.
  EXPECT_EQ(io().Calls(), Concat({LinesUp(0, 106), LinesUp(2, 108), SpiSetUp(),
                                 {"value 2 0", "sleep 1000", "value 2 1", "sleep 1000", "value 108 0", Transfer(8),
                                  "value 108 1", "spi close"}}));
}

TEST_F(BooterSharcTest, UnreadableFirmwareIsNotReportedAsLoaded) {
  // A folder opens for reading but every read fails.
  const tRun run = Run({"-S", dir_.path()});
  EXPECT_EQ(run.status, kExitBootFailed);
  EXPECT_EQ(run.out.find("Design loaded."), std::string::npos);
  // The error comes from reading, not from opening, so the wording differs from that for a missing
  // file.
  EXPECT_EQ(run.err, "boot command 1 of 1 ('S') failed: can't read " + dir_.path() + "\n");
  EXPECT_TRUE(io().Transfers().empty());
  EXPECT_TRUE(io().lineValues[106]);  // the DSP is deselected again
}

TEST_F(BooterSharcTest, EverySpiDeviceErrorEndsTheRunWithItsMessage) {
  // Each entry pairs the start of a recorded call with the text expected before the system's error
  // message. A failed open is reported with the device path itself.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"spi open", "/dev/spidev0.0"},
      {"spi set mode", "can't set spi mode"},
      {"spi get mode", "can't get spi mode"},
      {"spi set bits", "can't set bits per word"},
      {"spi get bits", "can't get bits per word"},
      {"spi set speed", "can't set max speed hz"},
      {"spi get speed", "can't get max speed hz"},
      {"spi transfer", "can't send spi message"},
  };
  for (const auto& [call, message] : cases) {
    SCOPED_TRACE(call);
    FreshBoard();
    io().failOn[call] = EIO;
    const std::string file = WriteFile("fw", Pattern(8));
    // The second DSP is there to show that the run stops: after a device error its command must
    // not even be announced.
    const tRun run = Run({"-S", file, "-T", file});
    EXPECT_EQ(run.status, kExitAbort);
    EXPECT_EQ(run.err, message + ": " + std::strerror(EIO) + "\n");
    EXPECT_EQ(run.out.find("Design loaded."), std::string::npos);
    EXPECT_EQ(run.out.find("Shac 2"), std::string::npos);  // nothing after a fatal error
  }
}

TEST_F(BooterSharcTest, TransferThatMovesNothingIsFatal) {
  // Here the transfer call itself does not fail but reports zero bytes moved, which has to be
  // treated like an error.
  io().transferReports = 0;
  const std::string file = WriteFile("fw", Pattern(8));
  const tRun run = Run({"-S", file});
  EXPECT_EQ(run.status, kExitAbort);
  // rfind with position 0 tests whether the text starts with the message. The rest is left open
  // because no error number was set up for this case.
  EXPECT_EQ(run.err.rfind("can't send spi message: ", 0), 0u) << run.err;
}

TEST_F(BooterSharcTest, GpioErrorsAreReportedAndTheBootGoesAhead) {
  // Unlike SPI errors, errors on the lines do not stop the boot. The failures are spread over both
  // lines and all four kinds of call.
  io().failOn["export 106"] = EBUSY;
  io().failOn["dir 0"] = EACCES;
  io().failOn["fdopen 106"] = ENOENT;
  io().failOn["value 0"] = EIO;
  const std::string file = WriteFile("fw", Pattern(8));
  const tRun run = Run({"-S", file});
  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(run.err, std::string("gpio/direction: ") + std::strerror(EACCES) + "\ngpio/export: " + std::strerror(EBUSY) +
                         "\ngpio/fd_open: " + std::strerror(ENOENT) + "\ngpio/set-value: " + std::strerror(EIO) +
                         "\ngpio/set-value: " + std::strerror(EIO) + "\n");
  EXPECT_EQ(io().Transfers().size(), 1u);
  EXPECT_NE(run.out.find("Design loaded."), std::string::npos);
}

// Rebuilds the bit stream seen on the wire: data sampled at each rising
// clock edge. Also checks that data only changes while the clock is high.
std::vector<uint8_t> DecodeBitBang(const std::vector<tIoEvent>& events) {
  std::vector<uint8_t> bytes;
  // The clock is taken to be high before the first write, so the first falling edge starts a bit
  // and is not itself counted as one.
  bool clock = true;
  bool data = false;
  int bit = 0;
  uint8_t byte = 0;
  for (const tIoEvent& e : events) {
    // Value, sleep and SPI events lie between the register writes and say nothing about the bit
    // stream.
    if (e.kind != tIoEvent::RegisterWrite)
      continue;
    if (e.address == booter::kGpio3Base) {
      // A receiver samples at the rising edge, so the data bit must be settled before the clock
      // falls.
      EXPECT_TRUE(clock) << "data changed while the clock was low";
      data = (e.value & booter::kBitBangDataBit) != 0;
    } else if (e.address == booter::kGpio4Base) {
      const bool next = (e.value & booter::kBitBangClockBit) != 0;
      if (!clock && next) {
        // The byte 0x12 arrives as 0, 1, 0, 0, 1, 0, 0, 0: bits 1 and 4 are set, which gives 0x12
        // again. So the decoded bytes equal the file and need no mirroring, unlike the bytes of an
        // SPI transfer.
        byte = static_cast<uint8_t>(byte | (data ? 1u << bit : 0u));  // least significant bit first
        if (++bit == 8) {
          bytes.push_back(byte);
          bit = 0;
          byte = 0;
        }
      }
      clock = next;
    }
  }
  // A remainder would mean that the stream stopped in the middle of a byte.
  EXPECT_EQ(bit, 0);
  return bytes;
}

TEST_F(BooterSharcTest, BitBangSendsEachByteLeastSignificantBitFirst) {
  // 387 words and one stray byte: 1549 bytes in the file, of which 1548 are sent.
  const auto firmware = Pattern((384 + 3) * 4 + 1);
  const std::string file = WriteFile("fw", firmware);
  // Other bits of the banks belong to other lines and must survive.
  io().Poke(booter::kGpio3Base, 0, 0x00000101);
  io().Poke(booter::kGpio4Base, 0, 0x80000041);
  const tRun run = Run({"-b", "-S", file});
  EXPECT_EQ(run.status, kExitOk);
  // The register pages are mapped before any line is prepared. The SPI device is still opened and
  // set up, but no transfer is made: the data goes out through the registers between select low
  // and select high.
  EXPECT_EQ(io().Calls(), Concat({{"map 0x020a4000", "map 0x020a8000", "map 0x0209c000"}, LinesUp(0, 106), SpiSetUp(),
                                 {"value 0 0", "sleep 1000", "value 0 1", "sleep 1000", "value 106 0", "value 106 1",
                                  "spi close"}}));
  EXPECT_EQ(DecodeBitBang(io().Events()), std::vector<uint8_t>(firmware.begin(), firmware.end() - 1));
  // The data bit is masked out because it keeps the level of the last bit sent. The clock bank is
  // compared whole, as the clock must return to its starting level.
  EXPECT_EQ(io().Peek(booter::kGpio3Base, 0) & ~booter::kBitBangDataBit, 0x00000101u);
  EXPECT_EQ(io().Peek(booter::kGpio4Base, 0), 0x80000041u);
  // A DSP boot must leave this bank alone, although its page may be mapped too.
  EXPECT_TRUE(io().WritesTo(booter::kGpio1Base).empty());
}

TEST_F(BooterSharcTest, BitBangWithoutDevMemEndsWith255) {
  const std::string file = WriteFile("fw", Pattern(8));
  io().failOn["devmem"] = EACCES;
  tRun run = Run({"-b", "-S", file});
  EXPECT_EQ(run.status, kExitNoMem);
  // The boot order is printed before the memory is opened, and no "Programming" line follows:
  // nothing is started without the register pages.
  EXPECT_EQ(run.out, "bootOrder: 'S'\n");
  EXPECT_EQ(run.err, std::string("can't open /dev/mem : ") + std::strerror(EACCES) + "\n");

  FreshBoard();
  // The second of the three pages fails here. Unlike the failed open, a failed mapping is reported
  // on the standard output and names the address.
  io().failOn["map 0x020a8000"] = EINVAL;
  run = Run({"-b", "-S", file});
  EXPECT_EQ(run.status, kExitNoMem);
  EXPECT_EQ(run.out, "bootOrder: 'S'\nmmap error 0x020a8000 -1\n");
}

TEST_F(BooterSharcTest, UndefinedBootCommandIsNamedAndFailsTheRun) {
  // The settings are filled in directly and the booter is run without the command line, so that a
  // letter no option stands for reaches the boot order.
  booter::tBooterSettings settings;
  settings.bootOrder = "X";
  std::ostringstream out, err;
  booter::tBooter booter(io(), settings, out, err);
  EXPECT_EQ(booter.RunBootOrder(), kExitBootFailed);
  EXPECT_EQ(out.str(), "bootOrder: 'X'\nundefined boot command: 'X'\n");
  EXPECT_EQ(err.str(), "boot command 1 of 1 ('X') failed: undefined boot command\n");
  // An unknown command prepares no lines and opens no device.
  EXPECT_TRUE(io().Events().empty());
}

}  // namespace
}  // namespace booter_test
