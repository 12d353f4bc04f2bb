// A recording stand-in for the board: every GPIO, SPI, mapping and sleep
// call lands in one journal in call order, register pages are plain
// memory whose writes are journalled too, and time is a virtual clock that
// only sleeps advance. Failures are injected by call name.
#pragma once

#include "host/booter/BoardIo.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace booter_test {

// Kept small: bit-banged and FPGA runs journal hundreds of thousands of
// register writes.
struct tIoEvent {
  enum tKind : uint8_t { Call, RegisterWrite, Transfer };
  tKind kind = Call;
  uint32_t address = 0;  // RegisterWrite
  uint32_t offset = 0;
  uint32_t value = 0;
  uint32_t index = 0;    // Call and Transfer: into the call texts
};

class tFakeBoardIo final : public booter::tBoardIo {
public:
  tFakeBoardIo();
  ~tFakeBoardIo() override;

  // The journal.
  const std::vector<tIoEvent>& Events() const { return events_; }
  // Calls and transfers as text, register writes left out.
  std::vector<std::string> Calls() const;
  std::vector<std::vector<uint8_t>> Transfers() const;
  std::vector<tIoEvent> WritesTo(uint32_t address) const;
  const std::string& CallText(const tIoEvent& event) const { return calls_[event.index]; }

  // Call names that fail with the given errno: "export 106", "dir 0",
  // "value 1", "fdopen 2", "spi open", "spi set mode", "spi get mode",
  // "spi set bits", "spi get bits", "spi set speed", "spi get speed",
  // "spi transfer", "devmem" (opening /dev/mem), "map 0x0209c000".
  std::map<std::string, int> failOn;
  // When set, a transfer reports this many bytes instead of its length.
  long transferReports = -1;
  // Register reads go through this when set (address, offset, stored value).
  std::function<uint32_t(uint32_t, uint32_t, uint32_t)> onRead;

  // Register memory as the board would hold it before the run.
  void Poke(uint32_t address, uint32_t offset, uint32_t value);
  uint32_t Peek(uint32_t address, uint32_t offset) const;
  uint64_t NowUs() const { return nowUs_; }

  int GpioExport(unsigned gpio) override;
  int GpioUnexport(unsigned gpio) override;
  int GpioSetDir(unsigned gpio, bool out) override;
  int GpioSetValue(unsigned gpio, bool value) override;
  int GpioGetValue(unsigned gpio, bool& value) override;
  int GpioSetEdge(unsigned gpio, const std::string& edge) override;
  int GpioFdOpen(unsigned gpio) override;
  int GpioFdClose(unsigned gpio) override;

  int SpiOpen(const std::string& device) override;
  int SpiSetMode(uint8_t mode) override;
  int SpiGetMode(uint8_t& mode) override;
  int SpiSetBitsPerWord(uint8_t bits) override;
  int SpiGetBitsPerWord(uint8_t& bits) override;
  int SpiSetMaxSpeed(uint32_t hz) override;
  int SpiGetMaxSpeed(uint32_t& hz) override;
  int SpiTransferMessage(const booter::tSpiTransfer& transfer, long& transferred) override;
  void SpiClose() override;

  booter::tMapResult MapPhysical(uint32_t address) override;

  void SleepUs(unsigned us) override;
  uint64_t MonotonicUs() override { return nowUs_; }

  // Line levels as last set through sysfs.
  std::map<unsigned, bool> lineValues;

private:
  class tPage;
  friend class tPage;

  int Record(const std::string& call, const std::string& failKey);
  std::array<uint32_t, 1024>& Memory(uint32_t address);

  std::vector<tIoEvent> events_;
  std::vector<std::string> calls_;
  std::vector<std::vector<uint8_t>> transfers_;
  std::map<uint32_t, std::array<uint32_t, 1024>> memory_;
  std::vector<std::unique_ptr<tPage>> pages_;
  uint64_t nowUs_ = 0;
  uint8_t mode_ = 0xFF;
  uint8_t bits_ = 0;
  uint32_t speed_ = 0;
};

std::string Hex32(uint32_t value);

}  // namespace booter_test
