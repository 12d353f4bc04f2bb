// k73910-booter: loads the engine's three DSPs over SPI (or bit-banged SPI
// lines) and the engine FPGA over the processor's external bus, in the
// order the command line gives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>

namespace booter {

class tBoardIo;
class tRegisterWindow;

// Exit statuses of the program.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitBootFailed = 2;  // a boot command failed; the others still ran
constexpr int kExitNoMem = 255;     // /dev/mem could not be opened or mapped
constexpr int kExitAbort = -1;      // an SPI device error: the program aborts

constexpr size_t kMaxBootOrder = 15;
constexpr uint32_t kDefaultSpiSpeed = 30000000;
constexpr unsigned kDefaultFpgaReadyTimeoutMs = 2000;
extern const char* const kSpiDevice;

// Lines and registers of the board.
struct tSharcLines {
  char letter;
  unsigned reset;
  unsigned select;
};
extern const tSharcLines kSharcLines[3];

constexpr uint32_t kGpio1Base = 0x0209C000;
constexpr uint32_t kGpio3Base = 0x020A4000;
constexpr uint32_t kGpio4Base = 0x020A8000;
constexpr uint32_t kEimBase = 0x021B8000;
constexpr uint32_t kFpgaBusBase = 0x08000000;
constexpr uint32_t kBitBangDataBit = 1u << 18;   // GPIO bank 3
constexpr uint32_t kBitBangClockBit = 1u << 6;   // GPIO bank 4
constexpr uint32_t kFpgaProgramBit = 1u << 2;    // GPIO bank 1, output
constexpr uint32_t kFpgaReadyBit = 1u << 4;      // GPIO bank 1, input
constexpr uint32_t kFpgaDoneBit = 1u << 5;       // GPIO bank 1, input

constexpr size_t kSharcKernelWords = 384;
constexpr uint64_t kSharcWordLimit = 1000000000;
constexpr size_t kSpiChunkWords = 1024;
constexpr uint16_t kSpiDelayUs = 200;
constexpr size_t kFpgaChunkBytes = 16384;

struct tBooterSettings {
  std::string bootOrder;        // at most kMaxBootOrder letters
  std::string sharcFile[3];
  std::string fpgaFile;
  uint32_t spiSpeed = kDefaultSpiSpeed;
  bool bitBang = false;
  bool force = false;
  bool bitWide = false;         // -n: FPGA bitstream bit by bit
  unsigned fpgaReadyTimeoutMs = kDefaultFpgaReadyTimeoutMs;
};

// Thrown when the run must end at once with `code`.
struct tBootExit {
  int code;
};

// Parses the command line into `settings`. False means the usage is due;
// `error` then says why when the options themselves were accepted by the
// option parser (bad speed, too many boot commands), else it is empty.
bool ParseCommandLine(int argc, char** argv, tBooterSettings& settings, std::string& error);
void PrintUsage(std::ostream& out, const char* program);

uint8_t ReverseBits(uint8_t byte);

class tBooter {
public:
  tBooter(tBoardIo& io, const tBooterSettings& settings, std::ostream& out, std::ostream& err);

  // Runs the boot order and returns the exit status: kExitOk, or
  // kExitBootFailed after naming every failed boot command. Throws
  // tBootExit for /dev/mem and SPI device errors.
  int RunBootOrder();

  // Each returns an empty text on success, else why the command failed.
  std::string doSharc(int index, const std::string& file, bool force);
  std::string doFpga(const std::string& file, bool force);

  // Streams up to `limit` whole words of `file` to the DSP being booted.
  void spiSendWords(std::FILE* file, uint64_t limit);

private:
  struct tFpgaProgress;

  tRegisterWindow* mapPhysical(uint32_t address);
  [[noreturn]] void fatal(const char* message, int error);
  void spiOpenAndSetUp();
  void spiSendChunk(const uint8_t* bytes, size_t length);
  void bitBangChunk(const uint8_t* bytes, size_t length);
  void fpgaSendWide(const uint8_t* bytes, size_t length, tFpgaProgress& progress);
  void fpgaSendBitwise(const uint8_t* bytes, size_t length, tFpgaProgress& progress);
  bool waitFpgaReady();
  bool get_done();

  tBoardIo& io_;
  const tBooterSettings& settings_;
  std::ostream& out_;
  std::ostream& err_;
  tRegisterWindow* gpio1_ = nullptr;
  tRegisterWindow* gpio3_ = nullptr;
  tRegisterWindow* gpio4_ = nullptr;
  tRegisterWindow* fpgaBus_ = nullptr;
  tRegisterWindow* eim_ = nullptr;
};

// The whole program: command line, boot order, exit status (kExitAbort
// when the caller must abort).
int BooterMain(int argc, char** argv, tBoardIo& io, std::ostream& out, std::ostream& err);

}  // namespace booter
