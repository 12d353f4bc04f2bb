/*
 * Carries out the tBoardIo calls with Linux system calls and reports failures as errno values,
 * with 0 for success. GPIO calls work on a file per line, SPI calls share the one descriptor that
 * SpiOpen sets, and MapPhysical hands out windows that this object owns. Value descriptors, the
 * SPI descriptor and mapped pages last until they are closed or the object is destroyed, so a
 * window must not be used after that.
 */
#include "host/booter/LinuxBoardIo.h"

#include "host/booter/RootPath.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace booter {

namespace {

constexpr size_t kPageSize = 4096;

std::string GpioPath(unsigned gpio, const char* leaf) {
  return RootedPath("/sys/class/gpio/gpio" + std::to_string(gpio) + "/" + leaf);
}

// One write of `length` bytes to a sysfs file; 0 or errno.
int WriteFile(const std::string& path, const char* data, size_t length) {
  // There is no O_CREAT, so a line that isn't exported fails with ENOENT instead of leaving a
  // stray file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  // The error is stored before close, which could overwrite errno. A short write counts as EIO
  // because sysfs takes each write as a complete value.
  int result = 0;
  const ssize_t written = ::write(fd, data, length);
  if (written < 0)
    result = errno;
  else if (static_cast<size_t>(written) != length)
    result = EIO;
  ::close(fd);
  return result;
}

int WriteNumber(const char* path, unsigned number) {
  const std::string text = std::to_string(number);
  return WriteFile(RootedPath(path), text.data(), text.size());
}

// sysfs takes the text with its terminating zero.
int WriteText(const std::string& path, const std::string& text) {
  return WriteFile(path, text.c_str(), text.size() + 1);
}

// Without an open device this answers EBADF itself, so the SPI setters and getters need no check
// of their own.
int Ioctl(int fd, unsigned long request, void* argument) {
  if (fd < 0)
    return EBADF;
  return ::ioctl(fd, request, argument) < 0 ? errno : 0;
}

}  // namespace

// Owns one mapped page and unmaps it on destruction. Offsets are in bytes and must be multiples of
// 4 below 4096: offset 0x20 is word 8. The volatile pointer makes each Read and Write a real
// access to the register.
class tLinuxBoardIo::tMappedPage final : public tRegisterWindow {
public:
  explicit tMappedPage(void* base) : base_(static_cast<volatile uint32_t*>(base)) {}
  ~tMappedPage() override { ::munmap(const_cast<uint32_t*>(base_), kPageSize); }
  uint32_t Read(uint32_t offset) override { return base_[offset / 4]; }
  void Write(uint32_t offset, uint32_t value) override { base_[offset / 4] = value; }

private:
  volatile uint32_t* base_;
};

// Defined here, like the destructor, because the vector of unique_ptr needs the complete
// tMappedPage, which the header only declares.
tLinuxBoardIo::tLinuxBoardIo() = default;

tLinuxBoardIo::~tLinuxBoardIo() {
  SpiClose();
  for (const auto& [gpio, fd] : valueFds_)
    ::close(fd);
}

int tLinuxBoardIo::GpioExport(unsigned gpio) {
  return WriteNumber("/sys/class/gpio/export", gpio);
}

int tLinuxBoardIo::GpioUnexport(unsigned gpio) {
  return WriteNumber("/sys/class/gpio/unexport", gpio);
}

int tLinuxBoardIo::GpioSetDir(unsigned gpio, bool out) {
  return WriteText(GpioPath(gpio, "direction"), out ? "out" : "in");
}

int tLinuxBoardIo::GpioSetValue(unsigned gpio, bool value) {
  return WriteText(GpioPath(gpio, "value"), value ? "1" : "0");
}

// Reads through a fresh descriptor, not one held by GpioFdOpen. On failure value is left as it
// was; an empty file counts as EIO.
int tLinuxBoardIo::GpioGetValue(unsigned gpio, bool& value) {
  const int fd = ::open(GpioPath(gpio, "value").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  char ch = 0;
  const ssize_t got = ::read(fd, &ch, 1);
  const int error = got < 0 ? errno : got == 0 ? EIO : 0;
  ::close(fd);
  if (error == 0)
    value = ch != '0';
  return error;
}

int tLinuxBoardIo::GpioSetEdge(unsigned gpio, const std::string& edge) {
  return WriteText(GpioPath(gpio, "edge"), edge);
}

// Opening a line twice keeps both descriptors. GpioFdClose releases one per call and the
// destructor closes the rest.
int tLinuxBoardIo::GpioFdOpen(unsigned gpio) {
  const int fd = ::open(GpioPath(gpio, "value").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno;
  valueFds_.emplace(gpio, fd);
  return 0;
}

int tLinuxBoardIo::GpioFdClose(unsigned gpio) {
  auto it = valueFds_.find(gpio);
  if (it == valueFds_.end())
    return EBADF;
  const int result = ::close(it->second) < 0 ? errno : 0;
  valueFds_.erase(it);
  return result;
}

int tLinuxBoardIo::SpiOpen(const std::string& device) {
  // Closing first lets each DSP boot reopen the device without leaking the previous descriptor.
  SpiClose();
  spiFd_ = ::open(RootedPath(device).c_str(), O_RDWR | O_CLOEXEC);
  return spiFd_ < 0 ? errno : 0;
}

int tLinuxBoardIo::SpiSetMode(uint8_t mode) {
  return Ioctl(spiFd_, SPI_IOC_WR_MODE, &mode);
}

int tLinuxBoardIo::SpiGetMode(uint8_t& mode) {
  return Ioctl(spiFd_, SPI_IOC_RD_MODE, &mode);
}

int tLinuxBoardIo::SpiSetBitsPerWord(uint8_t bits) {
  return Ioctl(spiFd_, SPI_IOC_WR_BITS_PER_WORD, &bits);
}

int tLinuxBoardIo::SpiGetBitsPerWord(uint8_t& bits) {
  return Ioctl(spiFd_, SPI_IOC_RD_BITS_PER_WORD, &bits);
}

int tLinuxBoardIo::SpiSetMaxSpeed(uint32_t hz) {
  return Ioctl(spiFd_, SPI_IOC_WR_MAX_SPEED_HZ, &hz);
}

int tLinuxBoardIo::SpiGetMaxSpeed(uint32_t& hz) {
  return Ioctl(spiFd_, SPI_IOC_RD_MAX_SPEED_HZ, &hz);
}

int tLinuxBoardIo::SpiTransferMessage(const tSpiTransfer& transfer, long& transferred) {
  transferred = 0;
  if (spiFd_ < 0)
    return EBADF;
  std::string discard(transfer.length, '\0');  // what the DSP clocks back
  spi_ioc_transfer message;
  // Fields not set below must be zero, since the kernel reads the whole structure.
  std::memset(&message, 0, sizeof message);
  message.tx_buf = reinterpret_cast<uintptr_t>(transfer.tx);
  message.rx_buf = reinterpret_cast<uintptr_t>(discard.data());
  message.len = static_cast<uint32_t>(transfer.length);
  message.speed_hz = transfer.speedHz;
  message.delay_usecs = transfer.delayUsecs;
  message.bits_per_word = transfer.bitsPerWord;
  // On success the ioctl returns the number of bytes moved, 4096 for a full chunk of 1024 words.
  const int result = ::ioctl(spiFd_, SPI_IOC_MESSAGE(1), &message);
  if (result < 0)
    return errno;
  transferred = result;
  return 0;
}

void tLinuxBoardIo::SpiClose() {
  if (spiFd_ >= 0)
    ::close(spiFd_);
  spiFd_ = -1;
}

// The address must be page-aligned, as mmap requires. Each call makes a new mapping, even for an
// address mapped before.
tMapResult tLinuxBoardIo::MapPhysical(uint32_t address) {
  tMapResult result;
  const int fd = ::open(RootedPath("/dev/mem").c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
  if (fd < 0) {
    result.openError = errno;
    return result;
  }
  // A memory file (a board root off the board) that ends inside the page
  // would map, and then fault at the first access past its end.
  struct stat st {};
  // Only regular files are measured; the real /dev/mem is a character device and passes by. For
  // address 0x0209C000 the file must hold at least 0x0209D000 bytes. The 64-bit sum can't wrap.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(address) + kPageSize) {
    ::close(fd);
    result.mapFailed = true;
    result.mapResult = -1;
    result.mapError = EINVAL;
    return result;
  }
  void* base = ::mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(address));
  // Saved before close can change errno. The mapping itself stays valid without the descriptor.
  const int mapError = errno;
  ::close(fd);
  if (base == MAP_FAILED) {
    result.mapFailed = true;
    result.mapResult = -1;
    result.mapError = mapError;
    return result;
  }
  // The pages are held by pointer, so windows handed out earlier stay valid when the vector grows.
  pages_.push_back(std::make_unique<tMappedPage>(base));
  result.window = pages_.back().get();
  return result;
}

void tLinuxBoardIo::SleepUs(unsigned us) {
  timespec delay{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
  // nanosleep writes the time left back into delay, so a sleep broken by a signal resumes for the
  // remainder instead of starting over.
  while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

// The monotonic clock ignores changes to the system time. Its starting point is arbitrary, so only
// differences between two calls mean anything.
uint64_t tLinuxBoardIo::MonotonicUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

}  // namespace booter
