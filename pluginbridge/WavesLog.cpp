/*
 * Filters lines by level and appends them to a text file under one mutex. WavesLogging checks the
 * closed flag and the mask, adds the time and hands the line to AppendWavesLogLine, which does the
 * file work. The switches are atomics, so a line that is filtered out takes no lock; the folder
 * and program name are strings and need the mutex. WavesLogOpen or EnableWavesOSCLogging must come
 * first, since nothing is written while LogLockExists is false.
 */
#include "pluginbridge/WavesLog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "core/lib/Utils.h"

namespace wavesbridge {

namespace {

// The lock exists between open (or enabling the legacy log) and close (or
// disabling it); lines are written only while it does. The mutex itself
// lives for the process so that a line racing a close never meets a freed
// lock.
std::mutex LogMutex;
std::atomic<bool> LogLockExists{false};
std::atomic<int32_t> LogMask{0};
std::atomic<bool> LegacySwitch{false};
std::atomic<bool> BridgeClosedFlag{true};
// Guarded by LogMutex.
std::string LogFolder;
std::string LogAppName;

std::string Cut255(const std::string& s) { return s.size() > 255 ? s.substr(0, 255) : s; }

bool FileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// With LogMutex held.
bool WriteNewFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::string header = WavesLogHeader(LogAppName) + "\r\n";
  std::fwrite(header.data(), 1, header.size(), f);
  std::fclose(f);
  return true;
}

}  // namespace

// Each part compares the masked value with the level itself, so a level also passes when it equals
// the whole low byte. Mask 3 passes levels 1, 2 and 3; mask 255 passes 1, 2 and 255 but not 4.
bool WavesLogPasses(int32_t mask, int32_t level) {
  return (mask & 1) == level || (mask & 2) == level || (mask & 255) == level;
}

std::string WavesLogTime(const std::tm& local, int milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%03d", local.tm_hour % 100, local.tm_min % 100,
                local.tm_sec % 100, milliseconds % 1000);
  return text;
}

std::string WavesLogTime() {
  // One reading of the clock supplies both the seconds and the milliseconds; two readings could
  // fall on either side of a second and disagree.
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&t, &local);
  return WavesLogTime(local, ms);
}

std::string WavesLogHeader(const std::string& appName) {
  uint16_t build = 0;
  // The library is built with the console program from one version block,
  // so the program's version is also the library's.
  const std::string version = GetFileVersionStr("", build);
  return appName + " Kelvra Waves Log. Software version : " + version + ". DLL version : " + version;
}

bool StartWavesLogFile(const std::string& fileName) {
  if (!LogLockExists.load()) return false;
  std::lock_guard<std::mutex> g(LogMutex);
  return WriteNewFile(LogFolder + fileName);
}

void AppendWavesLogLine(const std::string& line, const std::string& fileName) {
  if (!LogLockExists.load()) return;
  std::lock_guard<std::mutex> g(LogMutex);
  const std::string path = LogFolder + fileName;
  // WriteNewFile is called directly because StartWavesLogFile would lock LogMutex a second time,
  // and it is not recursive. A missing file gets its header before the line; when it cannot be
  // made, the line is dropped.
  if (!FileExists(path) && !WriteNewFile(path)) return;
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  const std::string text = line + "\r\n";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void WavesLogging(int32_t level, const std::string& text) {
  if (BridgeClosedFlag.load()) return;
  if (!WavesLogPasses(LogMask.load(), level)) return;
  AppendWavesLogLine(WavesLogTime() + ", " + text, LegacySwitch.load() ? kWavesLegacyLogFile : kWavesLogFile);
}

void WavesLogOpen(int32_t mask, const std::string& folder, const std::string& appName) {
  {
    // The block ends before StartWavesLogFile, which takes the mutex itself and would deadlock if
    // it were still held.
    std::lock_guard<std::mutex> g(LogMutex);
    LogFolder = Cut255(folder);
    LogAppName = Cut255(appName);
  }
  LogMask.store(mask);
  LegacySwitch.store(false);
  BridgeClosedFlag.store(false);
  // Has to be set before StartWavesLogFile, which gives up while it is false.
  LogLockExists.store(true);
  if (mask != 0) StartWavesLogFile(kWavesLogFile);
}

void WavesLogClose() {
  // Stops new lines in WavesLogging. A line already past that test either meets the cleared flag
  // below or is still written whole.
  BridgeClosedFlag.store(true);
  LogLockExists.store(false);
}

// Mask 255 replaces the mask in force, and lines go to the legacy file in place of the main one.
// The closed flag is left as it stands, so while the bridge is closed only the header is written.
void EnableWavesOSCLogging(const std::string& folder, const std::string& appName) {
  LogMask.store(255);
  {
    std::lock_guard<std::mutex> g(LogMutex);
    LogFolder = Cut255(folder);
    LogAppName = Cut255(appName);
  }
  LogLockExists.store(true);
  LegacySwitch.store(true);
  StartWavesLogFile(kWavesLegacyLogFile);
  WavesLogging(255, "================Start Legacy Logging==================");
}

void DisableWavesOSCLogging() {
  // The end line must go out before the mask and the lock flag are cleared. The main log shares
  // both, so it is silent too until logging is opened again.
  WavesLogging(255, "================End Legacy Logging==================");
  LogMask.store(0);
  LogLockExists.store(false);
}

int32_t WavesLogMask() { return LogMask.load(); }

}  // namespace wavesbridge
