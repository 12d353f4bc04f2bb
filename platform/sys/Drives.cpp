#include "platform/sys/Drives.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/sys/Sys.h"

namespace sys {
namespace {

std::mutex gLock;
std::vector<TDriveInfo> gOverride;

// The mount table escapes blanks and a few other characters as octal.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string oct = s.substr(i + 1, 3);
      if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
        out += char(std::stoi(oct, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Removable as the block layer reports it: the device's own flag, or for
// a partition its disk's.
bool IsRemovableDevice(const std::string& device) {
  const std::string name = ExtractFileName(device);
  for (const std::string& f : {"/sys/class/block/" + name + "/removable", "/sys/class/block/" + name + "/../removable"}) {
    std::ifstream in(f);
    int v = 0;
    if (in >> v) return v == 1;
  }
  return false;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A demo run or a program test names its drives in a file: one root a
// line, "removable " before a stick's. Read at every look, and a root
// whose folder is not there is not mounted: removing the folder pulls the
// stick out.
bool DrivesOfList(std::vector<TDriveInfo>& list) {
  const char* file = std::getenv("TARSINE_DRIVES");
  if (!file || !*file) return false;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool removable = false;
    static const std::string kRemovable = "removable ";
    if (line.rfind(kRemovable, 0) == 0) {
      removable = true;
      line.erase(0, kRemovable.size());
    }
    if (line.empty() || !IsFolder(line)) continue;
    list.push_back({IncludeTrailingPathDelimiter(line), removable});
  }
  return true;
}

}  // namespace

std::vector<TDriveInfo> Drives() {
  {
    std::lock_guard<std::mutex> l(gLock);
    if (!gOverride.empty()) return gOverride;
  }
  std::vector<TDriveInfo> list;
  if (DrivesOfList(list)) return list;
  std::ifstream mounts("/proc/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, root;
    if (!(fields >> device >> root) || device.rfind("/dev/", 0) != 0) continue;
    list.push_back({IncludeTrailingPathDelimiter(Unescape(root)), IsRemovableDevice(device)});
  }
  return list;
}

void SetDrives(std::vector<TDriveInfo> drives) {
  std::lock_guard<std::mutex> l(gLock);
  gOverride = std::move(drives);
}

TDriveInfo DriveOf(const std::string& path) {
  TDriveInfo best;
  for (const TDriveInfo& d : Drives())
    if (path.rfind(d.Root, 0) == 0 && d.Root.size() > best.Root.size()) best = d;
  return best;
}

TDriveWatcher::TDriveWatcher(HWND Target, UINT Msg, uint32_t IntervalMs)
    : target_(Target), msg_(Msg), intervalMs_(IntervalMs) {
  // The list as it stands now is the one changes are measured against.
  std::vector<std::string> first = Roots();
  thread_ = std::thread([this, first = std::move(first)]() mutable { Run(std::move(first)); });
}

std::vector<std::string> TDriveWatcher::Roots() {
  std::vector<std::string> r;
  for (const TDriveInfo& d : Drives()) r.push_back(d.Root + (d.Removable ? "+" : "-"));
  return r;
}

TDriveWatcher::~TDriveWatcher() {
  {
    std::lock_guard<std::mutex> l(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TDriveWatcher::Run(std::vector<std::string> last) {
  SetThreadName("Drive watcher");
  std::unique_lock<std::mutex> l(lock_);
  while (!wake_.wait_for(l, std::chrono::milliseconds(intervalMs_), [this] { return stop_; })) {
    l.unlock();
    std::vector<std::string> now = Roots();
    if (now != last) {
      last = std::move(now);
      PostMessage(target_, msg_, 0, 0);
    }
    l.lock();
  }
}

}  // namespace sys
