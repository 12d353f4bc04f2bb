#include "core/lib/Log.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/lib/Globals.h"
#include "core/lib/Utils.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Streams.h"
#include "platform/sys/Sys.h"

tLoggingSwitches Logging;

TMessageProc MessageProc = [](const std::string& text) { AttentionBox(text); };
TMessageProc StatusProc = [](const std::string& text) { AttentionBox(text); };

namespace {
std::mutex gLogLock;  // serialises appends and guards the two settings below
std::function<std::string()> gFolderProc;
std::string gConsoleName;
std::atomic<uint32_t> gTimingStart{0};

}  // namespace

void SetLoggingCategories(const std::string& value) {
  char c = value.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(value[0])));
  Logging.Engine = c == 'a';
  Logging.CardSlots = c == 'd';
  Logging.Network = c == 'n';
  Logging.Optocore = c == 'o';
  Logging.Recovery = c == 'r';
  Logging.Serial = c == 's';
  Logging.RTTrace = c == 't';
  Logging.PluginServer = c == 'w';
  Logging.SurfaceErrors = !value.empty();
  Logging.EngineErrors = !value.empty();
}

void SetTimingEnabled(int value) { Logging.Timing = value == 1; }

bool LogTextShown() {
  return Logging.Engine || Logging.Optocore || Logging.Serial || Logging.Network ||
         Logging.RTTrace || Logging.SurfaceErrors || Logging.EngineErrors || Logging.EngineMeters;
}

void SetLogConsoleFolder(std::function<std::string()> folderProc) {
  std::lock_guard<std::mutex> g(gLogLock);
  gFolderProc = std::move(folderProc);
}

std::string LogConsoleFolder() {
  std::function<std::string()> proc;
  {
    std::lock_guard<std::mutex> g(gLogLock);
    proc = gFolderProc;
  }
  return sys::ExcludeTrailingPathDelimiter(proc ? proc() : sys::ProgramFolder());
}

void SetLogConsoleName(const std::string& name) {
  std::lock_guard<std::mutex> g(gLogLock);
  gConsoleName = name;
}

std::string LogConsoleName() {
  std::lock_guard<std::mutex> g(gLogLock);
  return gConsoleName;
}

std::string LogFileName() { return LogConsoleFolder() + "/Log.txt"; }

std::string FormatLogLine(const std::string& text, uint32_t tick) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char head[64];
  std::strftime(head, sizeof head, "%Y-%m-%d %H:%M:%S", &tm);
  char ticks[16];
  std::snprintf(ticks, sizeof ticks, "%.10u", tick);
  return std::string(head) + " " + ticks + " " + text;
}

namespace {
// The log's last line and how often it came again since it was written.
struct tRepeats {
  std::string Path;
  std::string Text;
  std::chrono::steady_clock::time_point Written;
  uint64_t Count = 0;
};
tRepeats gRepeats;  // guarded by gLogLock
std::atomic<uint64_t> gSizeLimit{kLogSizeLimit};

// Appends the lines, already ended, in one write; a file grown past the
// limit is kept as the previous log first and a new one begun.
void AppendLocked(const std::string& path, const std::string& lines, const std::string& header) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > 0 && size + lines.size() > gSizeLimit.load())
    std::filesystem::rename(path, PreviousLogFileName(path), ec);
  sys::AppendToFile(path, lines, header);
}
}  // namespace

std::string PreviousLogFileName(const std::string& logFile) {
  const std::string folder = sys::ExtractFilePath(logFile);
  return folder + "Log.old.txt";
}

void SetLogSizeLimit(uint64_t bytes) { gSizeLimit = bytes; }

void LogLine(const std::string& text) {
  try {
    const std::string path = LogFileName();
    const std::string header = LogConsoleName() + " Log\n";
    const auto now = std::chrono::steady_clock::now();
    const uint32_t tick = TickCount.load();
    std::lock_guard<std::mutex> g(gLogLock);
    // A line that comes again within a second is counted, not written: a
    // fault that repeats fast would otherwise fill the disk with it.
    tRepeats& r = gRepeats;
    if (r.Path == path && r.Text == text && now - r.Written < std::chrono::seconds(1)) {
      ++r.Count;
      return;
    }
    std::string lines;
    if (r.Path == path && r.Count > 0)
      lines = FormatLogLine("(last line repeated " + std::to_string(r.Count) + " more times)", tick) + "\n";
    lines += FormatLogLine(text, tick) + "\n";
    r = {path, text, now, 0};
    AppendLocked(path, lines, header);
  } catch (...) {
    // Logging never raises: the line is lost.
  }
}

void AppendToLogFile(const std::string& text) {
  try {
    const std::string path = LogFileName();
    const std::string header = LogConsoleName() + " Log\n";
    // Serialised, so that a new file gets exactly one header line; each
    // line goes in one write, so it is never split by another writer.
    std::lock_guard<std::mutex> g(gLogLock);
    AppendLocked(path, text + "\n", header);
  } catch (...) {
    // Logging never raises: the line is lost.
  }
}

void SendLogText(const std::string& text, uintptr_t firstParam) {
  sys::HWND wnd = MainWindowHandle.load();
  if (!wnd) return;
  std::string copy = text.substr(0, 255);
  sys::SendMessage(wnd, sys::UM_LOG, firstParam, reinterpret_cast<sys::LPARAM>(&copy));
}

void StartTiming() { gTimingStart = TickCount.load(); }

void LogTiming(const std::string& name) {
  if (!Logging.Timing) return;
  uint32_t ticks = TickCount.load() - gTimingStart.load();
  if (MessageProc)
    MessageProc("Timed " + name.substr(0, 31) + " = " + std::to_string(uint64_t(ticks) * 10) + "ms");
}
