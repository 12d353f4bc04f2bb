// Serial devices for the console's port units: an open terminal device in
// raw 8N1 mode that one service thread waits on, the map from the COM numbers
// the settings use to device paths, the list of known ports, and
// pseudo-terminal pairs (test equipment and the surface simulator).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace serial {

// COM number -> device path. A number without an entry maps to
// "/dev/ttyS<n-1>" (COM1 is the first on-board port). Entries come from
// SetComDevice or from section "ComDevices" of an ini file (keys "COM<n>"),
// so that tests and demo runs can put pseudo-terminals behind the numbers.
std::string ComDevicePath(int nCom);
void SetComDevice(int nCom, const std::string& path);
void ClearComDevices();
// Adds the entries of section "ComDevices" of the ini file; false when the
// file has no such section.
bool LoadComDevices(const std::string& iniFileName);

// One entry of the port list in the shape the system keeps it: the value
// name is the device ("\Device\ttyUSB0"), the data the port name ("COM5").
struct TPortListEntry {
  std::string ValueName;
  std::string Data;
};
// Every mapped COM number whose device exists, in number order.
std::vector<TPortListEntry> ListPorts();

// An open serial device. Reads and writes never block; one thread waits in
// Wait for the device or a wake-up from any other thread.
class TSerialDevice {
public:
  // Wait results (bit set).
  enum : unsigned { kReadable = 1, kWritable = 2, kWoken = 4, kHangup = 8, kTimeout = 16 };

  ~TSerialDevice();
  TSerialDevice(const TSerialDevice&) = delete;
  TSerialDevice& operator=(const TSerialDevice&) = delete;

  // Opens the device exclusively and sets raw 8 data bits, no parity, one
  // stop bit at the baud rate; flow control: CTS/RTS handshaking, else
  // none. Returns null with errno-style code in *error on failure.
  static std::unique_ptr<TSerialDevice> Open(const std::string& path, int baudRate,
                                             bool flowControl, int* error);

  // Bytes read (0 when none waiting), or -errno.
  int Read(void* buffer, int count);
  // Bytes written (0 when the driver takes none now), or -errno.
  int Write(const void* buffer, int count);
  // Waits for received bytes, room to write (only when wantWrite), a Wake or
  // the time-out (-1 = none).
  unsigned Wait(bool wantWrite, int timeoutMs);
  // Waits for a Wake only (a device that hung up keeps signalling).
  bool WaitWake(int timeoutMs);
  // Ends a Wait at once (or the next one). Safe from any thread.
  void Wake();
  // Drops what the driver holds in both directions.
  void Purge();
  int BytesWaiting();
  void SetDTR(bool on);
  void SetRTS(bool on);
  void ClearBreak();
  const std::string& Path() const { return path_; }

private:
  TSerialDevice(int fd, int wakeFd, std::string path);
  int fd_;
  int wakeFd_;
  std::string path_;
};

// Makes linkPath a symbolic link to a pseudo-terminal's slave, so that a
// program with a fixed device path opens the terminal. Only a stale link
// there may be replaced, never a real device or file; missing folders are
// made. False when the link cannot be made.
bool LinkPseudoTerminal(const std::string& slavePath, const std::string& linkPath);

// A pseudo-terminal pair in raw mode. The master side plays the peer; the
// slave path is what a port opens. The pair keeps its own slave descriptor
// open so that the master sees no hang-up while the port is closed.
class TPseudoTerminal {
public:
  TPseudoTerminal();  // raises std::runtime_error when no pair can be made
  ~TPseudoTerminal();
  TPseudoTerminal(const TPseudoTerminal&) = delete;
  TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }
  // Non-blocking; as TSerialDevice.
  int Read(void* buffer, int count);
  int Write(const void* buffer, int count);
  // Writes everything, waiting for room up to timeoutMs; false on time-out.
  bool WriteAll(const void* buffer, int count, int timeoutMs);
  // Waits until the master is readable or timeoutMs passed.
  bool WaitReadable(int timeoutMs);
  // Closes both own sides, as an unplugged device goes away: a port still
  // open on the slave path is hung up from then on.
  void HangUp();

private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

// Puts the calling thread below normal priority (a port's service thread).
void LowerThreadPriority();

// Waits on several pseudo-terminal masters and a wake handle at once (the
// simulator serves all its boards from one thread).
class TMultiWait {
public:
  TMultiWait();
  ~TMultiWait();
  TMultiWait(const TMultiWait&) = delete;
  TMultiWait& operator=(const TMultiWait&) = delete;
  // Indexes of the readable descriptors; empty on time-out or wake.
  std::vector<int> Wait(const std::vector<int>& fds, int timeoutMs);
  void Wake();

private:
  int wakeFd_;
};

}  // namespace serial
