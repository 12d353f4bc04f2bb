/*
 * Runs the FPGA boot command against the recording board and checks what reaches its registers.
 * FpgaAnswers installs a read hook that plays the part of the FPGA's ready and done lines, with
 * readiness tied to the virtual clock. The journal then shows bus set-up, program pulse, polling
 * and data words in the order in which they happened. Further cases cover progress output,
 * time-out, a low done line, a missing file and failed mappings. The hook belongs to one board, so
 * it has to be installed again after each FreshBoard.
 */
#include "BooterFixture.h"

#include <cerrno>
#include <cstring>

using booter::kExitBootFailed;
using booter::kExitNoMem;
using booter::kExitOk;

namespace booter_test {
namespace {

// The two bits the simulated FPGA drives. They are masked out of the checked program line writes,
// because the tool reads the register before changing it and may write them back.
constexpr uint32_t kReadyAndDone = booter::kFpgaReadyBit | booter::kFpgaDoneBit;

// Collects the words in the order written and checks on the way that each one went to offset 0,
// the single data port.
std::vector<uint32_t> DataPortWords(const tFakeBoardIo& io) {
  std::vector<uint32_t> words;
  for (const tIoEvent& e : io.WritesTo(booter::kFpgaBusBase)) {
    EXPECT_EQ(e.offset, 0u);
    words.push_back(e.value);
  }
  return words;
}

class BooterFpgaTest : public BooterTest {
protected:
  // The ready line rises `readyAfterUs` after the program line is released
  // (the clock only moves by sleeps, and the 1 ms program pulse is the
  // first); the done line reads `done`.
  void FpgaAnswers(uint64_t readyAfterUs, bool done) {
    // With 3000 this gives 4000 us: the pulse ends at 1000, the polls at 1000, 2000 and 3000 find
    // the line low, and the one at 4000 finds it high.
    const uint64_t readyAt = 1000 + readyAfterUs;
    // The two values are captured by copy because this method has returned by the time the tool
    // reads. The clock is asked anew at each read, which is what lets the line rise during the
    // polling.
    io().onRead = [this, readyAt, done](uint32_t address, uint32_t, uint32_t stored) {
      if (address != booter::kGpio1Base)
        return stored;
      // Both bits are cleared first, so a high level that the tool wrote back to the register
      // cannot pass for an answer of the FPGA.
      uint32_t value = stored & ~kReadyAndDone;
      if (io().NowUs() >= readyAt)
        value |= booter::kFpgaReadyBit;
      if (done)
        value |= booter::kFpgaDoneBit;
      return value;
    };
  }
};

TEST_F(BooterFpgaTest, SetsUpTheBusPulsesProgramAndPacksTwoBytesPerWrite) {
  // Mirroring turns 0x01 into 0x80 and 0x80 into 0x01, so the first pair becomes 0x00010080. The
  // last byte, 0xAA, has no partner and becomes 0x00000055.
  const std::vector<uint8_t> bitstream = {0x01, 0x80, 0xF0, 0x0F, 0x12, 0x34, 0xAA};  // odd length
  const std::string file = WriteFile("design.bit", bitstream);
  io().Poke(booter::kGpio1Base, 0, 0x00000001);  // a line of another user
  FpgaAnswers(3000, true);
  const tRun run = Run({"-F", file});

  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(run.out, "bootOrder: 'F'\ndoFpga(): filename: " + file +
                         " isForce: 0\n\rsent: 7\nDesign loaded.\r\nCheck done led\r\n");
  EXPECT_EQ(run.err, "");

  const auto eim = io().WritesTo(booter::kEimBase);
  ASSERT_EQ(eim.size(), 4u);
  const std::pair<uint32_t, uint32_t> expected[] = {
      {0x00, 0x400104B1}, {0x20, 0x0A010000}, {0x30, 0x00000008}, {0x40, 0x0B040040}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(eim[i].offset, expected[i].first);
    EXPECT_EQ(eim[i].value, expected[i].second);
  }

  const auto gpio1 = io().WritesTo(booter::kGpio1Base);
  ASSERT_EQ(gpio1.size(), 2u);
  // Program low, then high again; the other lines keep their levels.
  EXPECT_EQ(gpio1[0].value & ~kReadyAndDone, 0x00000001u);
  EXPECT_EQ(gpio1[1].value & ~kReadyAndDone, 0x00000001u | booter::kFpgaProgramBit);

  // First byte mirrored in bits 0-7, second in 16-23; the odd last byte
  // alone with the upper half clear.
  EXPECT_EQ(DataPortWords(io()), (std::vector<uint32_t>{0x00010080, 0x00F0000F, 0x002C0048, 0x00000055}));

  // Program low for 1 ms, then the ready line is polled every millisecond.
  const auto calls = io().Calls();
  // All three pages are mapped before the first sleep. The first sleep is the program pulse; the
  // other three follow polls that found the ready line low.
  const std::vector<std::string> expectedCalls = {"map 0x08000000", "map 0x0209c000", "map 0x021b8000",
                                                  "sleep 1000",     "sleep 1000",     "sleep 1000",
                                                  "sleep 1000"};
  EXPECT_EQ(calls, expectedCalls);
}

TEST_F(BooterFpgaTest, OrderOfBusSetUpProgramPulseAndData) {
  const std::string file = WriteFile("design.bit", Pattern(4));
  // Ready as soon as the pulse ends, so the only sleep in the expected order is the pulse itself.
  FpgaAnswers(0, true);
  ASSERT_EQ(Run({"-F", file}).status, kExitOk);
  std::vector<std::string> order;
  for (const tIoEvent& e : io().Events()) {
    // Calls and register writes share one journal, so they can be merged into a single list that
    // shows, for example, the sleep between program low and high.
    if (e.kind != tIoEvent::RegisterWrite)
      order.push_back(io().CallText(e));
    else if (e.address == booter::kEimBase)
      order.push_back("eim");
    else if (e.address == booter::kGpio1Base)
      order.push_back(e.value & booter::kFpgaProgramBit ? "program high" : "program low");
    else
      order.push_back("data");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"map 0x08000000", "map 0x0209c000", "map 0x021b8000", "eim", "eim", "eim",
                                             "eim", "program low", "sleep 1000", "program high", "data", "data"}));
}

TEST_F(BooterFpgaTest, BitwiseSendsFourWritesPerByteFromTheTopPair) {
  // 0x1B is 00 01 10 11 in binary. The pair 01 has its higher bit clear and its lower bit set, and
  // the lower one goes to bit 16, which gives 0x00010000; the pair 10 gives 0x00000001.
  const std::string file = WriteFile("design.bit", {0x1B, 0xE4, 0x00});
  FpgaAnswers(0, true);
  // The -f comes after the file and still shows as isForce 1, since all options are parsed before
  // the first command runs.
  const tRun run = Run({"-n", "-F", file, "-f"});
  EXPECT_EQ(run.status, kExitOk);
  EXPECT_EQ(run.out, "bootOrder: 'F'\ndoFpga(): filename: " + file +
                         " isForce: 1\n\rsent: 3\nDesign loaded.\r\nCheck done led\r\n");
  // 0x1B = pairs 0,1,2,3; 0xE4 = 3,2,1,0; the higher bit of a pair in bit 0.
  EXPECT_EQ(DataPortWords(io()), (std::vector<uint32_t>{0x00000000, 0x00010000, 0x00000001, 0x00010001,  //
                                                        0x00010001, 0x00000001, 0x00010000, 0x00000000,  //
                                                        0, 0, 0, 0}));
}

TEST_F(BooterFpgaTest, ProgressEvery65536WritesOrBytesAcrossChunks) {
  struct tCase {
    const char* mode;
    size_t bytes;
    std::string tail;
  };
  // Packed mode reports after every 65536 writes, which is 131072 bytes; 131070 bytes make only
  // 65535 writes, so just the final line appears. Bitwise mode counts bytes instead and reports at
  // 65536 of them. The final count is printed in each case, even for an empty file.
  const tCase cases[] = {
      {"", 2 * 65536 * 2 + 3, "\rsent: 131072\rsent: 262144\rsent: 262147\n"},
      {"", 131070, "\rsent: 131070\n"},
      {"", 131071, "\rsent: 131071\rsent: 131071\n"},  // the 65536th write carries the odd byte
      {"-n", 65536 + 1, "\rsent: 65536\rsent: 65537\n"},
      {"-n", 0, "\rsent: 0\n"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.bytes));
    // Needed so that the journal and the clock start empty for each case. It must come before
    // FpgaAnswers, as the old board takes its read hook with it.
    FreshBoard();
    const auto bitstream = Pattern(c.bytes);
    const std::string file = WriteFile("design.bit", bitstream);
    FpgaAnswers(0, true);
    std::vector<std::string> args = {"-F", file};
    if (*c.mode)
      args.push_back(c.mode);
    const tRun run = Run(args);
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.out, "bootOrder: 'F'\ndoFpga(): filename: " + file + " isForce: 0\n" + c.tail +
                           "Design loaded.\r\nCheck done led\r\n");
    const auto words = DataPortWords(io());
    if (*c.mode == '\0') {
      // Rounded up, because an odd last byte takes a write of its own.
      ASSERT_EQ(words.size(), (c.bytes + 1) / 2);
      // Spot-check the packing across the 16384-byte chunk boundaries.
      for (size_t i : {size_t{0}, size_t{8191}, size_t{8192}, words.size() - 1}) {
        if (i >= words.size())
          continue;
        // Word i holds bytes 2i and 2i + 1. Word 8191 ends with byte 16383, the last of the first
        // chunk, and word 8192 starts the next one.
        uint32_t expected = booter::ReverseBits(bitstream[2 * i]);
        if (2 * i + 1 < bitstream.size())
          expected |= static_cast<uint32_t>(booter::ReverseBits(bitstream[2 * i + 1])) << 16;
        EXPECT_EQ(words[i], expected) << i;
      }
    } else {
      EXPECT_EQ(words.size(), c.bytes * 4);
    }
  }
}

TEST_F(BooterFpgaTest, ReadyTimeOutStopsBeforeAnyDataAndFailsTheRun) {
  const std::string file = WriteFile("design.bit", Pattern(64));
  const std::string dsp = WriteFile("u.ldr", Pattern(8));
  // Half the maximum, because FpgaAnswers adds 1000: the full UINT64_MAX would wrap round to 999
  // and make the line ready at once.
  FpgaAnswers(UINT64_MAX / 2, true);  // never ready
  // The U command shows that a failed FPGA load does not end the run: the processor is still
  // programmed, but the exit status keeps the failure.
  const tRun run = Run({"-F", file, "-U", dsp});
  EXPECT_EQ(run.status, kExitBootFailed);
  EXPECT_EQ(run.out, "bootOrder: 'FU'\ndoFpga(): filename: " + file + " isForce: 0\nProgramming Shac 3 with " + dsp +
                         "\nDesign loaded.\n");
  EXPECT_EQ(run.err,
            "FPGA not ready: the ready line stayed low for 2000 ms; bitstream not sent\n"
            "boot command 1 of 2 ('F') failed: FPGA not ready\n");
  EXPECT_TRUE(DataPortWords(io()).empty());
  // About two seconds of 1 ms polls after the 1 ms program pulse.
  EXPECT_GE(io().NowUs(), 2000u * 1000 + 1000);
  // The clock covers the whole run, so this bound also takes in whatever the U command sleeps.
  EXPECT_LE(io().NowUs(), 2003u * 1000);
}

TEST_F(BooterFpgaTest, ReadyJustInsideTheLimitAndAShorterLimit) {
  const std::string file = WriteFile("design.bit", Pattern(2));
  // The line rises exactly 2000 ms after the pulse, so a poll right at the limit still has to
  // count.
  FpgaAnswers(2000 * 1000, true);
  EXPECT_EQ(Run({"-F", file}).status, kExitOk);

  FreshBoard();
  // Ready 60 ms after the pulse, well inside the default limit but too late for the 50 ms set
  // below.
  FpgaAnswers(60 * 1000, true);
  booter::tBooterSettings settings;
  settings.bootOrder = "F";
  settings.fpgaFile = file;
  settings.fpgaReadyTimeoutMs = 50;
  std::ostringstream out, err;
  booter::tBooter booter(io(), settings, out, err);
  EXPECT_EQ(booter.RunBootOrder(), kExitBootFailed);
  // rfind with position 0 only matches at the start of the text, so this is a prefix check.
  EXPECT_EQ(err.str().rfind("FPGA not ready: the ready line stayed low for 50 ms", 0), 0u) << err.str();
}

TEST_F(BooterFpgaTest, DoneLineLowIsAnErrorNotALoadedDesign) {
  const std::string file = WriteFile("design.bit", Pattern(10));
  // Ready but not done: every byte is sent, and only the check afterwards fails.
  FpgaAnswers(0, false);
  const tRun run = Run({"-F", file});
  EXPECT_EQ(run.status, kExitBootFailed);
  EXPECT_EQ(run.out, "bootOrder: 'F'\ndoFpga(): filename: " + file + " isForce: 0\n\rsent: 10\nERROR done=0\r\n");
  EXPECT_EQ(run.err, "boot command 1 of 1 ('F') failed: FPGA done line low\n");
}

TEST_F(BooterFpgaTest, MissingBitstreamAfterBusSetUpWithoutProgramPulse) {
  const std::string missing = Missing("none.bit");
  const tRun run = Run({"-F", missing});
  EXPECT_EQ(run.status, kExitBootFailed);
  EXPECT_EQ(run.out, "bootOrder: 'F'\ndoFpga(): filename: " + missing + " isForce: 0\nOops! can't open filename=" +
                         missing + "\r\n");
  EXPECT_EQ(run.err, "boot command 1 of 1 ('F') failed: can't open " + missing + "\n");
  // The bus is set up before the file is opened, but the program line is pulsed only after that,
  // so a wrong file name causes no write to the GPIO page.
  EXPECT_EQ(io().WritesTo(booter::kEimBase).size(), 4u);
  EXPECT_TRUE(io().WritesTo(booter::kGpio1Base).empty());
}

TEST_F(BooterFpgaTest, DevMemErrorsEndTheRunWith255) {
  const std::string file = WriteFile("design.bit", Pattern(2));
  // Without access to the registers the run ends at once. Unlike a failed boot command, this keeps
  // the S command after it from starting.
  io().failOn["devmem"] = ENOENT;
  tRun run = Run({"-F", file, "-S", file});
  EXPECT_EQ(run.status, kExitNoMem);
  EXPECT_EQ(run.err, std::string("can't open /dev/mem : ") + std::strerror(ENOENT) + "\n");
  EXPECT_EQ(run.out.find("Shac"), std::string::npos);

  FreshBoard();
  // This is the last of the three pages to be mapped, so the failure comes after two mappings that
  // worked. The message goes to standard output, not to the error stream.
  io().failOn["map 0x021b8000"] = EINVAL;
  run = Run({"-F", file});
  EXPECT_EQ(run.status, kExitNoMem);
  EXPECT_EQ(run.out, "bootOrder: 'F'\ndoFpga(): filename: " + file + " isForce: 0\nmmap error 0x021b8000 -1\n");
}

}  // namespace
}  // namespace booter_test
