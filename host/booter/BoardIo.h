// The booter's whole reach into the board: sysfs GPIO lines, the SPI
// user-space device, physical register pages and the clock. Everything
// above this interface is plain logic, so it runs unchanged against the
// recording stand-in the tests use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace booter {

// One mapped page of physical registers. Accesses are plain loads and
// stores on the board (no system call per bit or word).
class tRegisterWindow {
public:
  virtual ~tRegisterWindow() = default;
  virtual uint32_t Read(uint32_t offset) = 0;
  virtual void Write(uint32_t offset, uint32_t value) = 0;
};

// Outcome of mapping one physical page; `window` is set on success and
// stays valid until the board interface is destroyed.
struct tMapResult {
  tRegisterWindow* window = nullptr;
  int openError = 0;     // errno of opening /dev/mem, 0 when it opened
  bool mapFailed = false;
  long mapResult = 0;    // what the mapping call returned when it failed
  int mapError = 0;      // errno of the failed mapping
};

struct tSpiTransfer {
  const uint8_t* tx = nullptr;
  size_t length = 0;
  uint32_t speedHz = 0;
  uint16_t delayUsecs = 0;
  uint8_t bitsPerWord = 8;
};

// Every int-returning call gives 0 on success or an errno value.
class tBoardIo {
public:
  virtual ~tBoardIo() = default;

  // sysfs GPIO
  virtual int GpioExport(unsigned gpio) = 0;
  virtual int GpioUnexport(unsigned gpio) = 0;
  virtual int GpioSetDir(unsigned gpio, bool out) = 0;
  virtual int GpioSetValue(unsigned gpio, bool value) = 0;
  virtual int GpioGetValue(unsigned gpio, bool& value) = 0;
  virtual int GpioSetEdge(unsigned gpio, const std::string& edge) = 0;
  // Opens the value file and keeps it open until GpioFdClose or the end.
  virtual int GpioFdOpen(unsigned gpio) = 0;
  virtual int GpioFdClose(unsigned gpio) = 0;

  // SPI user-space device; one open at a time.
  virtual int SpiOpen(const std::string& device) = 0;
  virtual int SpiSetMode(uint8_t mode) = 0;
  virtual int SpiGetMode(uint8_t& mode) = 0;
  virtual int SpiSetBitsPerWord(uint8_t bits) = 0;
  virtual int SpiGetBitsPerWord(uint8_t& bits) = 0;
  virtual int SpiSetMaxSpeed(uint32_t hz) = 0;
  virtual int SpiGetMaxSpeed(uint32_t& hz) = 0;
  // `transferred` is what the device reports; what is clocked back in is
  // discarded.
  virtual int SpiTransferMessage(const tSpiTransfer& transfer, long& transferred) = 0;
  virtual void SpiClose() = 0;

  // Physical register page of 4096 bytes at `address`.
  virtual tMapResult MapPhysical(uint32_t address) = 0;

  virtual void SleepUs(unsigned us) = 0;
  virtual uint64_t MonotonicUs() = 0;
};

}  // namespace booter
