/*
 * Implements the recording board on which the boot tool's tests run without hardware. Calls go
 * through Record, which adds them to the journal and looks up an injected error, while transfers
 * keep their own event kind and a copy of the bytes sent. Register pages are windows onto word
 * arrays held by the board, and their writes enter the same journal, so a test can check the order
 * of calls and register writes against each other. Sleeping moves a virtual clock instead of
 * waiting.
 */
#include "host/booter/FakeBoardIo.h"

#include <cerrno>
#include <cstdio>

namespace booter_test {

// Two characters of prefix, eight digits and the closing zero fit the 16-byte buffer. The zero
// padding matters, because the result is part of the failOn keys for mappings, such as "map
// 0x0209c000".
std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// A window onto one page of the board's memory. Writes are stored and journalled; reads leave no
// event, so polling a register does not fill the journal.
class tFakeBoardIo::tPage final : public booter::tRegisterWindow {
public:
  tPage(tFakeBoardIo& owner, uint32_t address)
      : owner_(owner), address_(address), memory_(owner.Memory(address)) {}
  uint32_t Read(uint32_t offset) override {
    // Offsets count bytes and the array holds words, so 0x40 is element 16. An offset has to stay
    // below 4096.
    const uint32_t stored = memory_[offset / 4];
    // The hook's answer is returned but not stored, so Peek still shows what was last written or
    // poked.
    return owner_.onRead ? owner_.onRead(address_, offset, stored) : stored;
  }
  void Write(uint32_t offset, uint32_t value) override {
    memory_[offset / 4] = value;
    tIoEvent event;
    event.kind = tIoEvent::RegisterWrite;
    event.address = address_;
    event.offset = offset;
    event.value = value;
    owner_.events_.push_back(event);
  }

private:
  tFakeBoardIo& owner_;
  uint32_t address_;
  std::array<uint32_t, 1024>& memory_;  // map nodes never move
};

tFakeBoardIo::tFakeBoardIo() = default;
tFakeBoardIo::~tFakeBoardIo() = default;

std::vector<std::string> tFakeBoardIo::Calls() const {
  std::vector<std::string> calls;
  for (const tIoEvent& event : events_)
    if (event.kind != tIoEvent::RegisterWrite)
      calls.push_back(calls_[event.index]);
  return calls;
}

std::vector<std::vector<uint8_t>> tFakeBoardIo::Transfers() const {
  return transfers_;
}

std::vector<tIoEvent> tFakeBoardIo::WritesTo(uint32_t address) const {
  std::vector<tIoEvent> writes;
  for (const tIoEvent& event : events_)
    if (event.kind == tIoEvent::RegisterWrite && event.address == address)
      writes.push_back(event);
  return writes;
}

// Goes past the journal, so values set up by a test do not turn up among the tool's own writes.
void tFakeBoardIo::Poke(uint32_t address, uint32_t offset, uint32_t value) {
  Memory(address)[offset / 4] = value;
}

// Looks the page up without creating it; a page that was not used yet reads as 0.
uint32_t tFakeBoardIo::Peek(uint32_t address, uint32_t offset) const {
  auto it = memory_.find(address);
  return it == memory_.end() ? 0 : it->second[offset / 4];
}

// Creates a zero-filled page on first use. Two mappings of one address share the same words.
std::array<uint32_t, 1024>& tFakeBoardIo::Memory(uint32_t address) {
  auto it = memory_.find(address);
  if (it == memory_.end())
    it = memory_.emplace(address, std::array<uint32_t, 1024>{}).first;
  return it->second;
}

int tFakeBoardIo::Record(const std::string& call, const std::string& failKey) {
  tIoEvent event;
  event.index = static_cast<uint32_t>(calls_.size());
  calls_.push_back(call);
  events_.push_back(event);
  auto it = failOn.find(failKey);
  return it == failOn.end() ? 0 : it->second;
}

int tFakeBoardIo::GpioExport(unsigned gpio) {
  const std::string key = "export " + std::to_string(gpio);
  return Record(key, key);
}

int tFakeBoardIo::GpioUnexport(unsigned gpio) {
  const std::string key = "unexport " + std::to_string(gpio);
  return Record(key, key);
}

int tFakeBoardIo::GpioSetDir(unsigned gpio, bool out) {
  return Record("dir " + std::to_string(gpio) + (out ? " out" : " in"), "dir " + std::to_string(gpio));
}

int tFakeBoardIo::GpioSetValue(unsigned gpio, bool value) {
  const int error =
      Record("value " + std::to_string(gpio) + (value ? " 1" : " 0"), "value " + std::to_string(gpio));
  if (error == 0)
    lineValues[gpio] = value;
  return error;
}

int tFakeBoardIo::GpioGetValue(unsigned gpio, bool& value) {
  const int error = Record("get " + std::to_string(gpio), "get " + std::to_string(gpio));
  // A line that was not set before is created here and reads low.
  if (error == 0)
    value = lineValues[gpio];
  return error;
}

int tFakeBoardIo::GpioSetEdge(unsigned gpio, const std::string& edge) {
  return Record("edge " + std::to_string(gpio) + " " + edge, "edge " + std::to_string(gpio));
}

int tFakeBoardIo::GpioFdOpen(unsigned gpio) {
  const std::string key = "fdopen " + std::to_string(gpio);
  return Record(key, key);
}

int tFakeBoardIo::GpioFdClose(unsigned gpio) {
  const std::string key = "fdclose " + std::to_string(gpio);
  return Record(key, key);
}

int tFakeBoardIo::SpiOpen(const std::string& device) {
  return Record("spi open " + device, "spi open");
}

int tFakeBoardIo::SpiSetMode(uint8_t mode) {
  const int error = Record("spi set mode " + std::to_string(mode), "spi set mode");
  if (error == 0)
    mode_ = mode;
  return error;
}

int tFakeBoardIo::SpiGetMode(uint8_t& mode) {
  const int error = Record("spi get mode", "spi get mode");
  if (error == 0)
    mode = mode_;
  return error;
}

int tFakeBoardIo::SpiSetBitsPerWord(uint8_t bits) {
  const int error = Record("spi set bits " + std::to_string(bits), "spi set bits");
  if (error == 0)
    bits_ = bits;
  return error;
}

int tFakeBoardIo::SpiGetBitsPerWord(uint8_t& bits) {
  const int error = Record("spi get bits", "spi get bits");
  if (error == 0)
    bits = bits_;
  return error;
}

int tFakeBoardIo::SpiSetMaxSpeed(uint32_t hz) {
  const int error = Record("spi set speed " + std::to_string(hz), "spi set speed");
  if (error == 0)
    speed_ = hz;
  return error;
}

int tFakeBoardIo::SpiGetMaxSpeed(uint32_t& hz) {
  const int error = Record("spi get speed", "spi get speed");
  if (error == 0)
    hz = speed_;
  return error;
}

// Does not use Record, since the event needs the Transfer kind. The event's index points into the
// call texts, not into the list of transferred bytes.
int tFakeBoardIo::SpiTransferMessage(const booter::tSpiTransfer& transfer, long& transferred) {
  tIoEvent event;
  event.kind = tIoEvent::Transfer;
  event.index = static_cast<uint32_t>(calls_.size());
  calls_.push_back("spi transfer " + std::to_string(transfer.length) + " speed " + std::to_string(transfer.speedHz) +
                   " delay " + std::to_string(transfer.delayUsecs) + " bits " + std::to_string(transfer.bitsPerWord));
  // Copies the bytes, so the caller may reuse its buffer, and does so before the failure check, so
  // a refused transfer is kept as well.
  transfers_.emplace_back(transfer.tx, transfer.tx + transfer.length);
  events_.push_back(event);
  auto it = failOn.find("spi transfer");
  if (it != failOn.end()) {
    transferred = -1;
    return it->second;
  }
  // Zero counts as a set value here, so a test can report a transfer that moved nothing.
  transferred = transferReports >= 0 ? transferReports : static_cast<long>(transfer.length);
  return 0;
}

void tFakeBoardIo::SpiClose() {
  Record("spi close", "spi close");
}

booter::tMapResult tFakeBoardIo::MapPhysical(uint32_t address) {
  booter::tMapResult result;
  const std::string key = "map " + Hex32(address);
  // The result is dropped because the two lookups below must tell a failed open from a failed
  // mapping. The open is checked first and wins if both are injected.
  Record(key, key);
  auto open = failOn.find("devmem");
  if (open != failOn.end()) {
    result.openError = open->second;
    return result;
  }
  auto map = failOn.find(key);
  if (map != failOn.end()) {
    result.mapFailed = true;
    result.mapResult = -1;
    result.mapError = map->second;
    return result;
  }
  // The board owns the window through a unique_ptr, so the raw pointer handed out stays valid when
  // the list grows, until the board is destroyed.
  pages_.push_back(std::make_unique<tPage>(*this, address));
  result.window = pages_.back().get();
  return result;
}

void tFakeBoardIo::SleepUs(unsigned us) {
  // An error injected for "sleep" has no effect, as there is no result to carry it; the clock
  // moves on in either case.
  Record("sleep " + std::to_string(us), "sleep");
  nowUs_ += us;
}

}  // namespace booter_test
