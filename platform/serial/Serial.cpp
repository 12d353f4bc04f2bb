/*
 * Opens serial lines raw, non-blocking and for one user at a time, and lets a thread wait for them
 * in a way another thread can cut short through an eventfd. A locked table maps COM numbers to
 * device paths and can be filled from an ini file. Read and Write return the bytes moved, 0 when
 * nothing can move now, or a negative errno, so callers pair them with Wait. The pseudo-terminal
 * class plays the far end of such a line, and TMultiWait waits on several descriptors at once.
 */
#include "platform/serial/Serial.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/ini/IniFile.h"

namespace serial {

bool SetCustomBaudRate(int fd, int baudRate);  // BaudRate.cpp

namespace {

// Guards gComDevices. It is not recursive, so a function holding it must not call ComDevicePath,
// SetComDevice or ClearComDevices.
std::mutex gMapLock;
std::map<int, std::string> gComDevices;

// 0 means there is no constant for the rate: 102400 ends here, and Open then uses
// SetCustomBaudRate.
speed_t StandardSpeed(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

// One read takes the whole count and resets it, so several wakes before a wait count as one. The
// next read fails and ends the loop, which is why the eventfd must be non-blocking.
void ReadWake(int wakeFd) {
  uint64_t v;
  while (::read(wakeFd, &v, sizeof v) > 0) {
  }
}

void SignalWake(int wakeFd) {
  uint64_t one = 1;
  // A full counter still wakes the waiter; nothing to do on failure.
  [[maybe_unused]] ssize_t r = ::write(wakeFd, &one, sizeof one);
}

}  // namespace

// A mapped path wins. Otherwise COM1 is /dev/ttyS0, and a number below 1 gives an empty path,
// which Open refuses with ENOENT.
std::string ComDevicePath(int nCom) {
  {
    std::lock_guard<std::mutex> g(gMapLock);
    auto it = gComDevices.find(nCom);
    if (it != gComDevices.end()) return it->second;
  }
  if (nCom < 1) return std::string();
  return "/dev/ttyS" + std::to_string(nCom - 1);
}

// An empty path removes the entry, and the number falls back to its /dev/ttyS name.
void SetComDevice(int nCom, const std::string& path) {
  std::lock_guard<std::mutex> g(gMapLock);
  if (path.empty())
    gComDevices.erase(nCom);
  else
    gComDevices[nCom] = path;
}

void ClearComDevices() {
  std::lock_guard<std::mutex> g(gMapLock);
  gComDevices.clear();
}

// Adds to the present map and replaces entries of the same number; it does not clear the rest.
// True means the section exists, even when no key in it was usable.
bool LoadComDevices(const std::string& iniFileName) {
  ini::TIniFile f(iniFileName);
  if (!f.SectionExists("ComDevices")) return false;
  for (const std::string& key : f.ReadSection("ComDevices")) {
    // "COM" and at least one digit.
    if (key.size() < 4) continue;
    std::string prefix = key.substr(0, 3);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), ::toupper);
    if (prefix != "COM") continue;
    const std::string digits = key.substr(3);
    // Three digits at most also keep std::stoi within range: COM10 passes, COM1000 is skipped.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ::isdigit) || digits.size() > 3)
      continue;
    SetComDevice(std::stoi(digits), f.ReadString("ComDevices", key, ""));
  }
  return true;
}

// Lists mapped devices only, in order of COM number; the /dev/ttyS fallbacks do not appear. The
// map is copied so that the file system is not asked while the lock is held.
std::vector<TPortListEntry> ListPorts() {
  std::map<int, std::string> devices;
  {
    std::lock_guard<std::mutex> g(gMapLock);
    devices = gComDevices;
  }
  std::vector<TPortListEntry> list;
  for (const auto& [n, path] : devices) {
    struct stat st;
    // stat follows links, so a symbolic link to a character device counts.
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    std::string name = path;
    auto slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // /dev/ttyUSB0 mapped to 3 is listed as \Device\ttyUSB0 and COM3.
    list.push_back({"\\Device\\" + name, "COM" + std::to_string(n)});
  }
  return list;
}

// ---------------------------------------------------------------------------

TSerialDevice::TSerialDevice(int fd, int wakeFd, std::string path)
    : fd_(fd), wakeFd_(wakeFd), path_(std::move(path)) {}

// No thread may still be in Wait or WaitWake, since both descriptors they poll are closed here.
TSerialDevice::~TSerialDevice() {
  if (fd_ >= 0) {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::unique_ptr<TSerialDevice> TSerialDevice::Open(const std::string& path, int baudRate,
                                                   bool flowControl, int* error) {
  // Takes the code by value, so errno is read before close can change it.
  auto fail = [&](int code, int fd) -> std::unique_ptr<TSerialDevice> {
    if (fd >= 0) ::close(fd);
    if (error) *error = code;
    return nullptr;
  };
  if (path.empty()) return fail(ENOENT, -1);
  // O_NOCTTY keeps the line from becoming the controlling terminal. O_NONBLOCK keeps the open from
  // waiting for a carrier, and makes Read and Write return at once.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno, -1);
  // Not shared: a second opener of the same device is refused, as the
  // system refuses a second open of a COM port.
  if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(EBUSY, fd);
  struct termios t;
  if (::tcgetattr(fd, &t) != 0) return fail(errno, fd);
  ::cfmakeraw(&t);
  // CLOCAL ignores the modem status lines; CREAD turns the receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  // CSIZE is a mask and must be cleared before CS8 is set. The result is 8 data bits, no parity,
  // one stop bit.
  t.c_cflag &= ~(CSTOPB | PARENB | CSIZE);
  t.c_cflag |= CS8;
  if (flowControl)
    t.c_cflag |= CRTSCTS;
  else
    t.c_cflag &= ~CRTSCTS;
  // With software flow control off, the bytes 0x11 and 0x13 pass as plain data.
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  const speed_t sp = StandardSpeed(baudRate);
  if (sp != 0) ::cfsetspeed(&t, sp);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return fail(errno, fd);
  // Must follow tcsetattr, which would otherwise write the old rate from t over the custom one. A
  // rate of 0 or less leaves the device's rate alone.
  if (sp == 0 && baudRate > 0) SetCustomBaudRate(fd, baudRate);  // best effort, as the driver decides
  int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) return fail(errno, fd);
  return std::unique_ptr<TSerialDevice>(new TSerialDevice(fd, wakeFd, path));
}

// 0 can also mean the far end is gone; the hangup bit from Wait tells the two apart.
int TSerialDevice::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  ssize_t n = ::read(fd_, buffer, static_cast<size_t>(count));
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -errno;
}

// May take fewer bytes than asked for: the caller goes on from the count returned.
int TSerialDevice::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  ssize_t n = ::write(fd_, buffer, static_cast<size_t>(count));
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -errno;
}

// Returns a set of bits, so one call can report a wake and readable data together. A wait broken
// by a signal gives 0, and the caller just waits again.
unsigned TSerialDevice::Wait(bool wantWrite, int timeoutMs) {
  struct pollfd p[2];
  p[0].fd = fd_;
  // Writability is asked for only on demand: an idle line is nearly always writable, and poll
  // would return at once each time.
  p[0].events = static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0));
  p[0].revents = 0;
  p[1].fd = wakeFd_;
  p[1].events = POLLIN;
  p[1].revents = 0;
  int r = ::poll(p, 2, timeoutMs);
  if (r == 0) return kTimeout;
  if (r < 0) return errno == EINTR ? 0u : static_cast<unsigned>(kHangup);
  unsigned result = 0;
  // The count is emptied here, or the next Wait would return at once.
  if (p[1].revents & POLLIN) {
    ReadWake(wakeFd_);
    result |= kWoken;
  }
  if (p[0].revents & POLLIN) result |= kReadable;
  if (p[0].revents & POLLOUT) result |= kWritable;
  // poll reports these without being asked for them.
  if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) result |= kHangup;
  return result;
}

// Waits for Wake alone; data on the line does not end it. False on a timeout and also when a
// signal breaks the wait.
bool TSerialDevice::WaitWake(int timeoutMs) {
  struct pollfd p = {wakeFd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  ReadWake(wakeFd_);
  return true;
}

// A wake sent before the other thread waits is not lost: the count stays until it is read.
void TSerialDevice::Wake() { SignalWake(wakeFd_); }

// Drops both input not yet read and output not yet sent.
void TSerialDevice::Purge() { ::tcflush(fd_, TCIOFLUSH); }

int TSerialDevice::BytesWaiting() {
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return 0;
  return n;
}

// Sets or clears the named bit only, so RTS stays as it is.
void TSerialDevice::SetDTR(bool on) {
  int bits = TIOCM_DTR;
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

void TSerialDevice::SetRTS(bool on) {
  int bits = TIOCM_RTS;
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

void TSerialDevice::ClearBreak() { ::ioctl(fd_, TIOCCBRK); }

// ---------------------------------------------------------------------------

TPseudoTerminal::TPseudoTerminal() {
  char name[256] = {0};
  struct termios t;
  // cfmakeraw changes only some of the flags, so the rest must start from zero.
  std::memset(&t, 0, sizeof t);
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD | CS8;
  // The slave end is kept open here too, so that the master sees no hangup when another program
  // closes the slave path.
  if (::openpty(&master_, &slave_, name, &t, nullptr) != 0)
    throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
  slavePath_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

TPseudoTerminal::~TPseudoTerminal() { HangUp(); }

// Can be called again, as the destructor does: -1 marks an end already closed.
void TPseudoTerminal::HangUp() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

int TPseudoTerminal::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  ssize_t n = ::read(master_, buffer, static_cast<size_t>(count));
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -errno;
}

int TPseudoTerminal::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  ssize_t n = ::write(master_, buffer, static_cast<size_t>(count));
  if (n >= 0) return static_cast<int>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -errno;
}

// The timeout holds for each wait, not for the whole: with 100 ms, three waits may take almost
// 300. On false, part of the data may already have been written.
bool TPseudoTerminal::WriteAll(const void* buffer, int count, int timeoutMs) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  int left = count;
  while (left > 0) {
    int n = Write(p, left);
    if (n < 0) return false;
    p += n;
    left -= n;
    if (left > 0) {
      struct pollfd pf = {master_, POLLOUT, 0};
      if (::poll(&pf, 1, timeoutMs) <= 0) return false;
    }
  }
  return true;
}

// A hangup without data left to read does not count as readable.
bool TPseudoTerminal::WaitReadable(int timeoutMs) {
  struct pollfd pf = {master_, POLLIN, 0};
  return ::poll(&pf, 1, timeoutMs) > 0 && (pf.revents & POLLIN);
}

void LowerThreadPriority() {
  // Linux takes a thread id here and changes that thread alone; the nice value 1 is one step below
  // the default of 0.
  const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, tid, 1);
}

// ---------------------------------------------------------------------------

TMultiWait::TMultiWait() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wakeFd_ < 0) throw std::runtime_error("eventfd failed");
}

TMultiWait::~TMultiWait() { ::close(wakeFd_); }

// Gives indexes into fds, not descriptors. Empty means a timeout, an error or just a wake.
std::vector<int> TMultiWait::Wait(const std::vector<int>& fds, int timeoutMs) {
  std::vector<struct pollfd> p(fds.size() + 1);
  for (size_t i = 0; i < fds.size(); ++i) p[i] = {fds[i], POLLIN, 0};
  // The wake descriptor goes last, so that the indexes of p and fds agree.
  p[fds.size()] = {wakeFd_, POLLIN, 0};
  std::vector<int> ready;
  if (::poll(p.data(), p.size(), timeoutMs) <= 0) return ready;
  if (p[fds.size()].revents & POLLIN) ReadWake(wakeFd_);
  for (size_t i = 0; i < fds.size(); ++i)
    if (p[i].revents & POLLIN) ready.push_back(static_cast<int>(i));
  return ready;
}

void TMultiWait::Wake() { SignalWake(wakeFd_); }

bool LinkPseudoTerminal(const std::string& slavePath, const std::string& linkPath) {
  std::error_code ec;
  std::filesystem::path link(linkPath);
  // Looks at the link itself, so a dangling one is replaced as well. Anything other than a link is
  // left in place, and creating the link then fails.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec))) std::filesystem::remove(link, ec);
  if (!link.parent_path().empty()) std::filesystem::create_directories(link.parent_path(), ec);
  ec.clear();
  std::filesystem::create_symlink(slavePath, link, ec);
  return !ec;
}

}  // namespace serial
