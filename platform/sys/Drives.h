// The drives the console can keep sessions on: every mounted file system
// of a block device, in the order of the system's mount table, and whether
// its device is removable (a USB stick, a card). A removable drive that is
// listed holds a medium: an empty card reader mounts nothing.
//
// Tests and demo runs replace the list with SetDrives, so that "a stick
// was plugged in" is a folder of their own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/Messages.h"

namespace sys {

struct TDriveInfo {
  std::string Root;  // mount point, with a trailing "/"
  bool Removable = false;
};

// The mounted drives; never raises (an unreadable mount table is empty).
std::vector<TDriveInfo> Drives();
// Replaces the system's list until called with an empty one (tests).
void SetDrives(std::vector<TDriveInfo> drives);
// The drive whose root is the longest prefix of path; empty root when none.
TDriveInfo DriveOf(const std::string& path);

// The system's device-change notice: posts Msg (no parameters) to Target
// whenever the drive list has changed since the last look, which happens
// every IntervalMs on a thread of its own. The destructor stops and joins
// the thread; nothing is posted after it returns.
class TDriveWatcher {
public:
  TDriveWatcher(HWND Target, UINT Msg, uint32_t IntervalMs = 1000);
  ~TDriveWatcher();
  TDriveWatcher(const TDriveWatcher&) = delete;
  TDriveWatcher& operator=(const TDriveWatcher&) = delete;

private:
  void Run(std::vector<std::string> last);
  static std::vector<std::string> Roots();
  HWND target_;
  UINT msg_;
  uint32_t intervalMs_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace sys
