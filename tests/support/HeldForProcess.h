// A name held by this test process until it ends: an exclusive lock on a
// file named after it, which the system lets go of however the process
// ends. Test processes run side by side pick their ports at random; a port
// checked free is not enough, since the peer under test binds it a while
// later and a parallel process that picked the same one meanwhile would
// meet it.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "platform/sys/Instance.h"

namespace testsupport {

inline bool HoldForThisProcess(const std::string& name) {
  static std::mutex lock;
  static std::set<std::string> held;
  std::lock_guard<std::mutex> g(lock);
  if (held.count(name)) return false;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarsine-test-ports";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int handle = -1, holder = 0;
  if (!sys::AcquireInstanceLock((dir / (name + ".lock")).string(), handle, holder)) return false;
  held.insert(name);  // the handle stays open: the lock lasts as long as the process
  return true;
}

}  // namespace testsupport
