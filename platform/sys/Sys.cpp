/*
 * Wraps the operating system for the rest of the program: clocks, a waitable event, paths and
 * files, version numbers, disk and memory figures, and child processes. The tick functions share
 * one start time taken when the program loads. The program folder comes from an override kept
 * under a mutex, then the environment, then the executable's own path. File helpers use the
 * error_code forms of the filesystem library and report failure by their result. A process id from
 * either start function goes to ProcessEnded, which polls it and collects its exit status.
 */
#include "platform/sys/Sys.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TARSINE_BUILD_NUMBER
// These three defaults apply only when the build does not define the values itself.
#define TARSINE_BUILD_NUMBER 1510
#endif
#ifndef TARSINE_VERSION_MAJOR
#define TARSINE_VERSION_MAJOR 5
#endif
#ifndef TARSINE_VERSION_MINOR
#define TARSINE_VERSION_MINOR 12
#endif

// Handed to spawned processes, which so inherit this program's environment.
extern char** environ;

namespace sys {
namespace fs = std::filesystem;

namespace {
// Steady clock, so changes to the system's date and time never make the ticks jump.
const auto kStart = std::chrono::steady_clock::now();
std::mutex gFolderLock;
std::string gFolderOverride;
}  // namespace

// Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned 32-bit subtraction still gives the right
// span across one wrap: 5 - 4294967290 = 11.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

uint64_t GetTickCount64() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kStart)
          .count());
}

uint64_t MicroTicks() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - kStart)
          .count());
}

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void SetThreadName(const std::string& name) {
  // The kernel keeps at most 15 characters.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void TEvent::SetEvent() {
  {
    // The flag changes under the lock so that a waiter cannot test it, find it false and then miss
    // the notification before it sleeps. Setting an event that is already set adds nothing: an
    // automatic one still releases a single wait.
    std::lock_guard<std::mutex> g(m_);
    set_ = true;
  }
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> g(m_);
  set_ = false;
}

// UINT32_MAX waits without limit and 0 only tests. The predicate absorbs spurious wake-ups and
// lets a wait on an event already set return at once.
bool TEvent::WaitFor(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> g(m_);
  auto ready = [this] { return set_; };
  bool ok;
  if (timeoutMs == UINT32_MAX) {
    cv_.wait(g, ready);
    ok = true;
  } else {
    ok = cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), ready);
  }
  // An automatic event is consumed under the same lock that saw it set, so one SetEvent lets
  // exactly one waiter through. A manual one stays set until ResetEvent.
  if (ok && !manual_) set_ = false;
  return ok;
}

// Follows the kernel's link to the running binary; empty when the link cannot be read.
std::string ExecutablePath() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> g(gFolderLock);
    if (!gFolderOverride.empty()) return gFolderOverride;
  }
  // A variable that is set but empty counts as not set.
  if (const char* home = std::getenv("TARSINE_HOME"); home && *home)
    return ExcludeTrailingPathDelimiter(home);
  return ExcludeTrailingPathDelimiter(ExtractFilePath(ExecutablePath()));
}

// An empty result means no problem, which includes the variable being unset.
std::string ProgramHomeProblem() {
  const char* home = std::getenv("TARSINE_HOME");
  if (!home || !*home) return "";
  std::error_code ec;
  const auto st = fs::status(home, ec);
  if (!fs::exists(st)) return std::string("the console folder TARSINE_HOME=") + home + " does not exist";
  if (!fs::is_directory(st)) return std::string("the console folder TARSINE_HOME=") + home + " is not a folder";
  return "";
}

// An empty folder removes the override, and ProgramFolder falls back to the environment or the
// executable.
void SetProgramFolder(const std::string& folder) {
  std::lock_guard<std::mutex> g(gFolderLock);
  gFolderOverride = ExcludeTrailingPathDelimiter(folder);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// The result is whether the folder exists afterwards, not whether it was created, so a folder
// already there is a success.
bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  return DirectoryExists(path);
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  std::error_code ec;
  auto opts = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
  if (failIfExists && fs::exists(to, ec)) return false;
  return fs::copy_file(from, to, opts, ec) && !ec;
}

// Gives false when there was nothing to delete, too.
bool DeleteFile(const std::string& path) {
  std::error_code ec;
  return fs::remove(path, ec) && !ec;
}

// An existing file at the new name is replaced; a move to another file system fails.
bool RenameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

int64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto s = fs::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(s);
}

std::string ExtractFilePath(const std::string& path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

// The extension includes its dot, and only the last one counts: "a/b.tar.gz" gives ".gz".
std::string ExtractFileExt(const std::string& path) {
  auto name = ExtractFileName(path);
  auto p = name.find_last_of('.');
  return p == std::string::npos ? std::string() : name.substr(p);
}

// The folder is split off first so that its dots are left alone: "/v1.2/show" with ".bak" gives
// "/v1.2/show.bak". The new extension must bring its own dot.
std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  auto dir = ExtractFilePath(path);
  auto name = ExtractFileName(path);
  auto p = name.find_last_of('.');
  if (p != std::string::npos) name.resize(p);
  return dir + name + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  return (!path.empty() && path.back() == '/') ? path : path + "/";
}

// Strips repeated slashes but stops at one character, so the root "/" survives.
std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  std::string r = path;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

TVersionInfo GetVersionInfo() {
  return TVersionInfo{TARSINE_VERSION_MAJOR, TARSINE_VERSION_MINOR, 0, TARSINE_BUILD_NUMBER};
}

// With the defaults above this gives "5.12.0.1510".
std::string VersionText() {
  auto v = GetVersionInfo();
  std::ostringstream s;
  s << v.Major << '.' << v.Minor << '.' << v.Release << '.' << v.Build;
  return s.str();
}

uint16_t BuildNumber() { return TARSINE_BUILD_NUMBER; }

bool SetPrivilege(const std::string&, bool) { return true; }

int64_t DiskFreeBytes(const std::string& path) {
  struct statvfs st{};
  if (statvfs(path.c_str(), &st) != 0) return -1;
  // f_bavail counts the blocks open to ordinary users, without those reserved for root, in units
  // of f_frsize.
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

int64_t DiskTotalBytes(const std::string& path) {
  struct statvfs st{};
  if (statvfs(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_blocks) * static_cast<int64_t>(st.f_frsize);
}

int MemoryLoad() {
  std::ifstream f("/proc/meminfo");
  std::string key;
  long long value = 0, total = 0, avail = -1;
  std::string unit;
  // Each line is a key, a number and an optional unit; getline discards the rest so that the next
  // key starts cleanly.
  while (f >> key >> value) {
    std::getline(f, unit);
    if (key == "MemTotal:") total = value;
    if (key == "MemAvailable:") avail = value;
  }
  // 0 also stands for figures that could not be read. Otherwise the units cancel out: total 16000
  // and available 4000 give 75.
  if (total <= 0 || avail < 0) return 0;
  return static_cast<int>((total - avail) * 100 / total);
}

void AdviseHugePages(void* memory, size_t bytes) {
#ifdef MADV_HUGEPAGE
  ::madvise(memory, bytes, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}

int StartProcess(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all;
  all.push_back(program);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, so that vector must be complete before they are
  // gathered and must outlive the spawn call.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return static_cast<int>(pid);
}

int StartProcessIn(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                   int& Error) {
  std::vector<std::string> all;
  all.push_back(program);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child alone; this process keeps its own working folder.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  // posix_spawnp returns the error number instead of setting errno, so 0 here means the process
  // was started.
  Error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return Error == 0 ? static_cast<int>(pid) : -1;
}

// Never blocks. Seeing the end also reaps the child, so its exit code can be had only once: a
// later call for the same pid finds no child and gives true with -1.
bool ProcessEnded(int pid, int& ExitCode) {
  int status = 0;
  const pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  if (r == 0) return false;
  if (r < 0) {
    ExitCode = -1;
    return true;
  }
  // A normal exit gives its own code; death by a signal gives 128 plus the signal number, as
  // shells do, so SIGKILL (9) gives 137.
  ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  return true;
}

// True means only that the command was started, not that it succeeded. Without a configured
// command nothing happens and the result is false.
bool RequestShutdown(bool reboot) {
  const char* cmd = std::getenv(reboot ? "TARSINE_REBOOT_CMD" : "TARSINE_SHUTDOWN_CMD");
  if (!cmd || !*cmd) return false;
  std::istringstream s(cmd);
  std::vector<std::string> parts;
  // Split at white space with no quoting, so no argument can contain a space. The first word is
  // the program, the others its arguments.
  for (std::string w; s >> w;) parts.push_back(w);
  if (parts.empty()) return false;
  std::string prog = parts.front();
  parts.erase(parts.begin());
  return StartProcess(prog, parts) > 0;
}

}  // namespace sys
