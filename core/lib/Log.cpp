#include "core/lib/Log.h"

#include <cctype>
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

void LogLine(const std::string& text) { AppendToLogFile(FormatLogLine(text, TickCount.load())); }

void AppendToLogFile(const std::string& text) {
  try {
    const std::string path = LogFileName();
    const std::string header = LogConsoleName() + " Log\n";
    // Serialised, so that a new file gets exactly one header line; each
    // line goes in one write, so it is never split by another writer.
    std::lock_guard<std::mutex> g(gLogLock);
    sys::AppendToFile(path, text + "\n", header);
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
