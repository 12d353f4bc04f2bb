/*
 * Turns a command line into an ordered list of boot commands and carries them out on the board
 * through tBoardIo. BooterMain parses the options into tBooterSettings, then RunBootOrder walks
 * bootOrder letter by letter and hands each to doSharc or doFpga, which read a firmware file in
 * chunks and push it out. A command that fails returns its reason and the next one still runs,
 * while an SPI or mapping error throws tBootExit and ends the run. The register windows are
 * members set by the boot methods, so the helpers that use them depend on that mapping having been
 * done.
 */
#include "host/booter/Booter.h"

#include "host/booter/BoardIo.h"
#include "host/booter/Gpio.h"
#include "host/booter/RootPath.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace booter {

const char* const kSpiDevice = "/dev/spidev0.0";

const tSharcLines kSharcLines[3] = {
    {'S', 0, 106},
    {'T', 1, 107},
    {'U', 2, 108},
};

namespace {

constexpr uint8_t kSpiMode = 0;
constexpr uint8_t kSpiBitsPerWord = 8;
// The two intervals count different things. A wide write carries two bytes, so progress shows
// every 131072 bytes; bitwise mode counts bytes and shows it every 65536, which is 262144 bus
// writes.
constexpr uint32_t kWideProgressWrites = 65536;
constexpr uint32_t kBitwiseProgressBytes = 65536;

// Formats in two passes, first to measure and then to fill. The first pass uses up its va_list,
// hence the copy. An empty result or a formatting error prints nothing.
__attribute__((format(printf, 2, 3))) void Printf(std::ostream& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    // The extra byte holds the terminating zero that vsnprintf writes; the resize below drops it
    // again so it never reaches the stream.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    out << text;
  }
  va_end(args);
}

// unique_ptr skips the deleter for a null pointer, so a failed fopen never reaches fclose.
struct tFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using tFilePtr = std::unique_ptr<std::FILE, tFileCloser>;

// A speed the SPI device can take: decimal digits only, 1 to 2^32-1 Hz.
bool ParseSpeed(const char* text, uint32_t& speed) {
  if (text == nullptr || *text == '\0')
    return false;
  uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9')
      return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    // Checking after each digit keeps value below 2^32 before the next multiplication, so the
    // 64-bit sum can't wrap however long the text is. "4294967296" is refused at its last digit.
    if (value > UINT32_MAX)
      return false;
  }
  if (value == 0)
    return false;
  speed = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

// Mirrors the byte: bit 0 moves to bit 7, bit 1 to bit 6 and so on, so 0x12 becomes 0x48.
uint8_t ReverseBits(uint8_t byte) {
  uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (byte & (1u << bit))
      reversed |= static_cast<uint8_t>(0x80u >> bit);
  return reversed;
}

void PrintUsage(std::ostream& out, const char* program) {
  Printf(out, "K73910 edition \nUsage: %s [-FSbfhns]\n", program);
  out << "  -S --sharc1    Sharc 1 fimware filename\n"
         "  -T --sharc2    Sharc 2 fimware filename\n"
         "  -U --sharc3    Sharc 3 fimware filename\n"
         "  -s --speed     SPI speed (Hz)\n"
         "  -f --force     force to reset and upload firmware(s)\n"
         "  -b --bitbang   sending Sharc firmware by bit banging SPI GPIOs (correct pinmux settings required)\n"
         "  -n --bitwide   sending FPGA firmware bit by bit\n"
         "  -h --help      this message\n"
         "  -F            FPGA firmware filename\n"
         "\n";
}

bool ParseCommandLine(int argc, char** argv, tBooterSettings& settings, std::string& error) {
  // The usage text names --sharc1..3, the option table --sharc_1..3; both
  // are taken so that the help text is true.
  static const option kLongOptions[] = {
      {"sharc_1", required_argument, nullptr, 'S'},
      {"sharc_2", required_argument, nullptr, 'T'},
      {"sharc_3", required_argument, nullptr, 'U'},
      {"sharc1", required_argument, nullptr, 'S'},
      {"sharc2", required_argument, nullptr, 'T'},
      {"sharc3", required_argument, nullptr, 'U'},
      {"speed", required_argument, nullptr, 's'},
      {"force", no_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},
      {"bitbang", no_argument, nullptr, 'b'},
      {"bitwide", no_argument, nullptr, 'n'},
      {nullptr, 0, nullptr, 0},
  };
  error.clear();
  optind = 0;  // full re-initialisation, so the parser can run more than once
  for (;;) {
    const int option = getopt_long(argc, argv, "F:S:T:U:s:bfhn", kLongOptions, nullptr);
    // getopt_long moves arguments that are not options to the end, so whatever is left over starts
    // at optind.
    if (option == -1) {
      // A file name without its option would silently load nothing.
      if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "'";
        return false;
      }
      return true;
    }
    switch (option) {
      case 'S':
      case 'T':
      case 'U':
      case 'F': {
        if (settings.bootOrder.size() >= kMaxBootOrder) {
          error = "at most " + std::to_string(kMaxBootOrder) + " boot commands can be given";
          return false;
        }
        // The letters are kept in the order given, and that order is the boot order: "-F x -S y"
        // yields "FS", so the FPGA is loaded first.
        settings.bootOrder += static_cast<char>(option);
        if (option == 'F')
          settings.fpgaFile = optarg;
        else
          settings.sharcFile[option == 'S' ? 0 : option == 'T' ? 1 : 2] = optarg;
        break;
      }
      case 's':
        if (!ParseSpeed(optarg, settings.spiSpeed)) {
          error = std::string("invalid SPI speed '") + optarg + "'";
          return false;
        }
        break;
      case 'b':
        settings.bitBang = true;
        break;
      case 'f':
        settings.force = true;
        break;
      case 'n':
        settings.bitWide = true;
        break;
      default:  // -h and everything the parser refused
        return false;
    }
  }
}

// One instance spans all chunks of a bitstream, so the counts and the progress intervals run on
// across chunk borders.
struct tBooter::tFpgaProgress {
  uint64_t bytes = 0;
  uint64_t writes = 0;
};

// The settings and streams are held by reference and must outlive the booter.
tBooter::tBooter(tBoardIo& io, const tBooterSettings& settings, std::ostream& out, std::ostream& err)
    : io_(io), settings_(settings), out_(out), err_(err) {}

// Collects failures with their position instead of stopping, then reports them together at the
// end. The position is printed counting from 1, so a failure at index 1 of "SFT" reads "boot
// command 2 of 3 ('F')".
int tBooter::RunBootOrder() {
  const std::string& order = settings_.bootOrder;
  Printf(out_, "bootOrder: '%s'\n", order.c_str());
  std::vector<std::pair<size_t, std::string>> failures;
  for (size_t i = 0; i < order.size(); ++i) {
    const char command = order[i];
    std::string why;
    switch (command) {
      case 'S':
        why = doSharc(0, settings_.sharcFile[0], settings_.force);
        break;
      case 'T':
        why = doSharc(1, settings_.sharcFile[1], settings_.force);
        break;
      case 'U':
        why = doSharc(2, settings_.sharcFile[2], settings_.force);
        break;
      case 'F':
        why = doFpga(settings_.fpgaFile, settings_.force);
        break;
      // ParseCommandLine adds only S, T, U and F; this catches other letters in settings filled in
      // some other way.
      default:
        Printf(out_, "undefined boot command: '%c'\n", command);
        why = "undefined boot command";
        break;
    }
    if (!why.empty())
      failures.emplace_back(i, std::move(why));
  }
  out_.flush();
  if (failures.empty())
    return kExitOk;
  for (const auto& [index, why] : failures)
    Printf(err_, "boot command %zu of %zu ('%c') failed: %s\n", index + 1, order.size(), order[index],
           why.c_str());
  return kExitBootFailed;
}

// Never returns null: both kinds of failure throw, so callers use the window without a check. A
// failed open is reported on err_, a failed mapping on out_.
tRegisterWindow* tBooter::mapPhysical(uint32_t address) {
  const tMapResult result = io_.MapPhysical(address);
  if (result.openError != 0) {
    out_.flush();
    ReportError(err_, "can't open /dev/mem ", result.openError);
    throw tBootExit{kExitNoMem};
  }
  if (result.mapFailed || result.window == nullptr) {
    Printf(out_, "mmap error 0x%08lx %d\n", static_cast<unsigned long>(address), static_cast<int>(result.mapResult));
    out_.flush();
    throw tBootExit{kExitNoMem};
  }
  return result.window;
}

// Flushes out_ first so that earlier progress text comes out ahead of the error. The throw unwinds
// through the boot method, which closes its firmware file on the way.
void tBooter::fatal(const char* message, int error) {
  out_.flush();
  ReportError(err_, message, error);
  throw tBootExit{kExitAbort};
}

// Runs once per DSP boot, also when bit banging. Each setting is written and then read back, and a
// failure in either direction ends the run.
void tBooter::spiOpenAndSetUp() {
  if (int e = io_.SpiOpen(kSpiDevice))
    fatal(kSpiDevice, e);
  uint8_t mode = kSpiMode;
  uint8_t bits = kSpiBitsPerWord;
  uint32_t speed = settings_.spiSpeed;
  if (int e = io_.SpiSetMode(mode))
    fatal("can't set spi mode", e);
  if (int e = io_.SpiGetMode(mode))
    fatal("can't get spi mode", e);
  if (int e = io_.SpiSetBitsPerWord(bits))
    fatal("can't set bits per word", e);
  if (int e = io_.SpiGetBitsPerWord(bits))
    fatal("can't get bits per word", e);
  if (int e = io_.SpiSetMaxSpeed(speed))
    fatal("can't set max speed hz", e);
  if (int e = io_.SpiGetMaxSpeed(speed))
    fatal("can't get max speed hz", e);
}

std::string tBooter::doSharc(int index, const std::string& file, bool force) {
  (void)force;  // taken by every boot command; the DSPs boot the same either way
  // bitBangChunk goes through these windows, so they must be mapped before the first word is sent.
  if (settings_.bitBang) {
    gpio3_ = mapPhysical(kGpio3Base);
    gpio4_ = mapPhysical(kGpio4Base);
    gpio1_ = mapPhysical(kGpio1Base);
  }
  Printf(out_, "Programming Shac %d with %s\n", index + 1, file.c_str());

  const tSharcLines& lines = kSharcLines[index];
  // The order matters: sysfs offers a line's direction and value files only once the line is
  // exported. Errors here are reported but don't stop the boot.
  for (unsigned line : {lines.reset, lines.select}) {
    gpio_export(io_, err_, line);
    gpio_set_dir(io_, err_, line, true);
    gpio_fd_open(io_, err_, line);
  }

  // Opened ahead of the SPI setup and the reset pulse, so a missing file ends this command before
  // either happens.
  tFilePtr firmware(std::fopen(RootedPath(file).c_str(), "rb"));
  if (!firmware) {
    Printf(out_, "Oops! can't open filename=%s\n", file.c_str());
    return "can't open " + file;
  }

  spiOpenAndSetUp();

  // Reset is held low for 1 ms, then the DSP gets 1 ms after release before it is selected. Select
  // stays low across both sends below.
  gpio_set_value(io_, err_, lines.reset, false);
  io_.SleepUs(1000);
  gpio_set_value(io_, err_, lines.reset, true);
  io_.SleepUs(1000);
  gpio_set_value(io_, err_, lines.select, false);

  // Both calls read on from the same file position, so the first 384 words go out as a transfer of
  // their own. A file of 2000 words is sent as 384, 1024 and 592 words.
  spiSendWords(firmware.get(), kSharcKernelWords);
  spiSendWords(firmware.get(), kSharcWordLimit);

  gpio_set_value(io_, err_, lines.select, true);
  io_.SpiClose();
  // A read error cut the firmware short: the DSP did not get all of it.
  if (std::ferror(firmware.get()))
    return "can't read " + file;
  out_ << "Design loaded.\n";
  return {};
}

// Stops at the limit, at the end of the file or at a read error. It doesn't tell these apart, so
// doSharc asks ferror afterwards.
void tBooter::spiSendWords(std::FILE* file, uint64_t limit) {
  std::vector<uint8_t> chunk(kSpiChunkWords * 4);
  uint64_t sent = 0;
  while (sent < limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(limit - sent, kSpiChunkWords));
    // Whole words only: trailing bytes short of a word are never sent.
    const size_t words = std::fread(chunk.data(), 4, want, file);
    if (words == 0)
      break;
    if (settings_.bitBang)
      bitBangChunk(chunk.data(), words * 4);
    else
      spiSendChunk(chunk.data(), words * 4);
    sent += words;
  }
}

void tBooter::spiSendChunk(const uint8_t* bytes, size_t length) {
  // The DSP takes each byte least significant bit first; the SPI master
  // shifts the most significant bit first.
  std::vector<uint8_t> reversed(length);
  for (size_t i = 0; i < length; ++i)
    reversed[i] = ReverseBits(bytes[i]);
  tSpiTransfer transfer;
  // The transfer only points at the buffer, which therefore has to live until SpiTransferMessage
  // returns.
  transfer.tx = reversed.data();
  transfer.length = length;
  transfer.speedHz = settings_.spiSpeed;
  transfer.delayUsecs = kSpiDelayUs;
  transfer.bitsPerWord = kSpiBitsPerWord;
  long transferred = 0;
  const int e = io_.SpiTransferMessage(transfer, transferred);
  if (e != 0 || transferred < 1)
    fatal("can't send spi message", e);
}

// Shifts out bit 0 first, which gives the same bit order on the wire as spiSendChunk with its
// reversed bytes: 0x05 goes out as 1,0,1,0,0,0,0,0.
void tBooter::bitBangChunk(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      // Reading the register first and changing a single bit leaves the other lines of the bank as
      // they were.
      uint32_t data = gpio3_->Read(0);
      if (bytes[i] & (1u << bit))
        data |= kBitBangDataBit;
      else
        data &= ~kBitBangDataBit;
      gpio3_->Write(0, data);
      // Data changes only while the clock is high, so it is stable across
      // the low phase and the rising edge.
      gpio4_->Write(0, gpio4_->Read(0) & ~kBitBangClockBit);
      gpio4_->Write(0, gpio4_->Read(0) | kBitBangClockBit);
    }
  }
}

std::string tBooter::doFpga(const std::string& file, bool force) {
  Printf(out_, "doFpga(): filename: %s isForce: %d\n", file.c_str(), force ? 1 : 0);
  fpgaBus_ = mapPhysical(kFpgaBusBase);
  gpio1_ = mapPhysical(kGpio1Base);
  eim_ = mapPhysical(kEimBase);
  // The bus registers are set before anything is written through fpgaBus_.
  eim_->Write(0x00, 0x400104B1);
  eim_->Write(0x20, 0x0A010000);
  eim_->Write(0x30, 0x00000008);
  eim_->Write(0x40, 0x0B040040);

  tFilePtr bitstream(std::fopen(RootedPath(file).c_str(), "rb"));
  if (!bitstream) {
    Printf(out_, "Oops! can't open filename=%s\r\n", file.c_str());
    return "can't open " + file;
  }

  // Pulses the program line low for 1 ms. The ready line is polled only after the release, and no
  // data goes out until it is high.
  gpio1_->Write(0, gpio1_->Read(0) & ~kFpgaProgramBit);
  io_.SleepUs(1000);
  gpio1_->Write(0, gpio1_->Read(0) | kFpgaProgramBit);

  if (!waitFpgaReady()) {
    out_.flush();
    Printf(err_, "FPGA not ready: the ready line stayed low for %u ms; bitstream not sent\n",
           settings_.fpgaReadyTimeoutMs);
    return "FPGA not ready";
  }

  tFpgaProgress progress;
  std::vector<uint8_t> chunk(kFpgaChunkBytes);
  for (;;) {
    // fread returns a short count only at the end of the file or on an error, and the chunk size
    // is even, so fpgaSendWide meets an odd length only in the last chunk.
    const size_t length = std::fread(chunk.data(), 1, chunk.size(), bitstream.get());
    if (length == 0)
      break;
    if (settings_.bitWide)
      fpgaSendBitwise(chunk.data(), length, progress);
    else
      fpgaSendWide(chunk.data(), length, progress);
  }
  // The carriage return overwrites the last progress line with the final count.
  Printf(out_, "\rsent: %d\n", static_cast<int>(progress.bytes));
  if (std::ferror(bitstream.get())) {
    out_.flush();
    Printf(err_, "can't read %s\n", file.c_str());
    return "can't read " + file;
  }

  // Only meaningful once the whole bitstream has been written, so a read error returns before this
  // test.
  if (!get_done()) {
    out_ << "ERROR done=0\r\n";
    return "FPGA done line low";
  }
  out_ << "Design loaded.\r\n"
       << "Check done led\r\n";
  return {};
}

// Polls about once a millisecond. The line is read before the time is checked, so even a timeout
// of 0 gets one look at it. Widening before the multiplication keeps large timeouts from wrapping
// in 32 bits.
bool tBooter::waitFpgaReady() {
  const uint64_t start = io_.MonotonicUs();
  const uint64_t limit = static_cast<uint64_t>(settings_.fpgaReadyTimeoutMs) * 1000;
  for (;;) {
    if (gpio1_->Read(0) & kFpgaReadyBit)
      return true;
    if (io_.MonotonicUs() - start >= limit)
      return false;
    io_.SleepUs(1000);
  }
}

bool tBooter::get_done() {
  return (gpio1_->Read(0) & kFpgaDoneBit) != 0;
}

// Packs two bytes into one bus word, each bit-reversed, the first in bits 0-7 and the second in
// bits 16-23. The bytes 0x01 0x02 become 0x00400080.
void tBooter::fpgaSendWide(const uint8_t* bytes, size_t length, tFpgaProgress& progress) {
  for (size_t i = 0; i < length; i += 2) {
    // An odd last byte goes alone in bits 0-7; the upper half stays 0.
    uint32_t word = ReverseBits(bytes[i]);
    if (i + 1 < length)
      word |= static_cast<uint32_t>(ReverseBits(bytes[i + 1])) << 16;
    fpgaBus_->Write(0, word);
    progress.bytes += (i + 1 < length) ? 2 : 1;
    if (++progress.writes % kWideProgressWrites == 0) {
      Printf(out_, "\rsent: %d", static_cast<int>(progress.bytes));
      out_.flush();
    }
  }
}

void tBooter::fpgaSendBitwise(const uint8_t* bytes, size_t length, tFpgaProgress& progress) {
  // A bit pair travels as one word: its higher bit in bit 0, its lower bit
  // in bit 16.
  static const uint32_t kPairWords[4] = {0x00000000, 0x00010000, 0x00000001, 0x00010001};
  for (size_t i = 0; i < length; ++i) {
    // Takes the pairs from the top of the byte down, four writes per byte. 0xB4 is 10 11 01 00 and
    // goes out as 0x00000001, 0x00010001, 0x00010000, 0x00000000.
    for (int shift = 6; shift >= 0; shift -= 2)
      fpgaBus_->Write(0, kPairWords[(bytes[i] >> shift) & 3]);
    if (++progress.bytes % kBitwiseProgressBytes == 0) {
      Printf(out_, "\rsent: %d", static_cast<int>(progress.bytes));
      out_.flush();
    }
  }
}

// A refused command line ends here with the usage text, before any board access. Otherwise the
// status comes from RunBootOrder or from the code carried by a tBootExit.
int BooterMain(int argc, char** argv, tBoardIo& io, std::ostream& out, std::ostream& err) {
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "k73910-booter";
  tBooterSettings settings;
  std::string error;
  if (!ParseCommandLine(argc, argv, settings, error)) {
    if (!error.empty())
      err << program << ": " << error << '\n';
    PrintUsage(out, program);
    out.flush();
    return kExitUsage;
  }
  tBooter booter(io, settings, out, err);
  try {
    return booter.RunBootOrder();
  } catch (const tBootExit& exit) {
    out.flush();
    return exit.code;
  }
}

}  // namespace booter
