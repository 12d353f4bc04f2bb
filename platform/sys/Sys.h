// System services that the console program took from its operating system:
// tick counts, sleeps, locks, events, thread names, the program folder, file
// helpers, the version block, privileges, disk space and memory load.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sys {

// Milliseconds since an arbitrary start, monotonic, wrapping like the
// 32-bit tick count the code was written against.
uint32_t GetTickCount();
uint64_t GetTickCount64();
// Microseconds since the same start; for measurements.
uint64_t MicroTicks();
void Sleep(uint32_t ms);

// Names the calling thread (shown by debuggers and in Tr7EHA's log).
void SetThreadName(const std::string& name);

// A recursive lock with try-enter, as the platform's critical section.
class TCriticalSection {
public:
  void Enter() { m_.lock(); }
  void Leave() { m_.unlock(); }
  bool TryEnter() { return m_.try_lock(); }
  // Lets std::lock_guard / std::unique_lock take it.
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool try_lock() { return m_.try_lock(); }

private:
  std::recursive_mutex m_;
};

// A settable event. Manual-reset events stay set until reset; auto-reset
// events release one waiter and reset themselves.
class TEvent {
public:
  explicit TEvent(bool manualReset = true, bool initialState = false)
      : manual_(manualReset), set_(initialState) {}
  void SetEvent();
  void ResetEvent();
  // Waits up to timeoutMs (UINT32_MAX = forever); true when signalled.
  bool WaitFor(uint32_t timeoutMs);

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool manual_;
  bool set_;
};

// The folder of the running program, without a trailing separator.
// TARSINE_HOME overrides it so that tests and demo runs keep their files
// apart; SetProgramFolder overrides both (tests).
std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);
// Why the folder that TARSINE_HOME names cannot be the program folder (it
// is missing, or not a folder); empty when it can, or when it is not set.
std::string ProgramHomeProblem();
std::string ExecutablePath();

// File helpers. Paths use "/". They report failure by result, never raise.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates every missing folder of the path; the names keep their case.
bool ForceDirectories(const std::string& path);
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
int64_t FileSize(const std::string& path);  // -1 when absent
std::string ExtractFilePath(const std::string& path);  // with trailing "/"
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);   // with the dot
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);

// The version block of the program.
struct TVersionInfo {
  uint16_t Major;
  uint16_t Minor;
  uint16_t Release;
  uint16_t Build;
};
TVersionInfo GetVersionInfo();
std::string VersionText();  // e.g. "5.12.0.1510"
uint16_t BuildNumber();

// Linux needs no token privilege for what the console asks; always granted.
bool SetPrivilege(const std::string& privilege, bool enable);

// Free bytes on the volume holding path; -1 when unknown.
int64_t DiskFreeBytes(const std::string& path);
int64_t DiskTotalBytes(const std::string& path);
// Percentage of physical memory in use (0 to 100).
int MemoryLoad();
// Tells the kernel that a large, huge-page aligned block will be used
// whole, so it may back it with huge pages. A hint only; never fails.
void AdviseHugePages(void* memory, size_t bytes);

// Shut-down and reboot requests go to a configurable command (the argument
// vector in TARSINE_SHUTDOWN_CMD / TARSINE_REBOOT_CMD, split at blanks, run
// without a shell). Without one the request is only logged by the caller.
// Returns true when a command was started.
bool RequestShutdown(bool reboot);

// Starts a program with an argument vector (no shell). Returns the process
// id, or -1 when it could not be started.
int StartProcess(const std::string& program, const std::vector<std::string>& args);
// The same in a working folder (empty: the current one). Gives the process
// id, or -1 with the system's error number in Error (ENOENT: no such
// program on the path).
int StartProcessIn(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                   int& Error);
// Whether a process started above has ended, without waiting: true once
// with its exit code (128 + the signal when a signal ended it), after which
// the process is gone; false while it runs.
bool ProcessEnded(int pid, int& ExitCode);

}  // namespace sys
