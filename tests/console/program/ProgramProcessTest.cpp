// Tarsine5 as a process: started in its offline run in a console folder of
// its own, headless and (where a display can be reached) with windows; it
// reaches the end of its start-up, keeps a second copy from running, and
// closes cleanly when asked to end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {
const std::string kProgram = std::string(TARSINE_BINARY_DIR) + "/console/Tarsine5";

// One run of the program with its standard output read line by line.
class ConsoleProcess {
public:
  ConsoleProcess(const std::string& folder, bool headless, std::vector<std::string> args = {}) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::setenv("TARSINE_HOME", folder.c_str(), 1);
      if (headless) ::setenv("TARSINE_HEADLESS", "1", 1);
      else ::unsetenv("TARSINE_HEADLESS");
      ::unsetenv("TARSINE_SHUTDOWN_CMD");
      ::unsetenv("TARSINE_REBOOT_CMD");
      std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(kProgram.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~ConsoleProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  // Reads output until a line equals the text; false after timeoutMs.
  bool WaitForLine(const std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      for (size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
        lines.push_back(buffer_.substr(0, nl));
        buffer_.erase(0, nl + 1);
        if (lines.back() == line) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) continue;
      char chunk[512];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, size_t(n));
    }
  }
  // The exit code, or -1 when the process did not end within timeoutMs.
  int WaitExit(int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(10000);
    }
    return -1;
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  bool Started() const { return pid_ > 0 && out_ >= 0; }
  std::vector<std::string> lines;

private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string buffer_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void RunOfflineStartAndStop(bool headless) {
  testsupport::TempDir dir;
  std::ofstream(dir.file("offline.ini")).put('\n');
  ConsoleProcess console(dir.path(), headless);
  ASSERT_TRUE(console.Started());
  ASSERT_TRUE(console.WaitForLine("Tarsine5: End Initialising", 20000)) << testing::PrintToString(console.lines);
  EXPECT_EQ(console.lines.front(), "Tarsine5: MasterForm creation");

  // A second copy in the same console folder raises the first and ends.
  ConsoleProcess second(dir.path(), true);
  EXPECT_EQ(second.WaitExit(10000), 0);
  EXPECT_TRUE(second.lines.empty());

  console.Signal(SIGTERM);
  ASSERT_TRUE(console.WaitForLine("Tarsine5: KCI closed", 20000)) << testing::PrintToString(console.lines);
  EXPECT_EQ(console.WaitExit(10000), 0);
  const std::string log = ReadFile(dir.file("Log.txt"));
  EXPECT_NE(log.find("starting software version "), std::string::npos);
  EXPECT_NE(log.find("quitting to Windows"), std::string::npos) << log;
  const std::string ini = ReadFile(dir.file("Tarsine5.ini"));
  EXPECT_NE(ini.find("PreviousShutdown=108"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Tarsine5 Master screen="), std::string::npos) << "the offline run is windowed: " << ini;
}
}  // namespace

TEST(ConsoleProgram, StartsAndStopsHeadless) { RunOfflineStartAndStop(true); }

TEST(ConsoleProgram, StartsAndStopsWithWindows) {
  const char* display = std::getenv("DISPLAY");
  const char* headless = std::getenv("TARSINE_HEADLESS");
  if (headless && *headless && std::string(headless) != "0") GTEST_SKIP() << "TARSINE_HEADLESS is set";
  if (!display || !*display) GTEST_SKIP() << "no display (DISPLAY unset)";
  RunOfflineStartAndStop(false);
}
