// The program's text log (Log.txt in the console folder), the logging
// categories that the console ini file switches on, the message procedure
// that shows diagnostic texts, the log-text window message and the timing
// lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The logging switches. Link threads read them while the diagnostics panel
// may change them on the GUI thread, hence atomic.
struct tLoggingSwitches {
  std::atomic<bool> Engine{false};        // "a": engine messages and the engine link
  std::atomic<bool> CardSlots{false};     // "d": card-slot messages
  std::atomic<bool> Network{false};       // "n": console-network messages
  std::atomic<bool> Optocore{false};      // "o": Optocore ring messages
  std::atomic<bool> Recovery{false};      // "r": host board recovery, crash-recovery store
  std::atomic<bool> Serial{false};        // "s": work-surface serial traffic, overloads
  std::atomic<bool> RTTrace{false};       // "t": every real-time control input
  std::atomic<bool> PluginServer{false};  // "w": the plug-in server link
  // Any non-empty "Logging" value switches both error switches on.
  std::atomic<bool> SurfaceErrors{false};  // work-surface link errors
  std::atomic<bool> EngineErrors{false};   // engine-link errors
  // Set only from the diagnostics panel; with Engine, meter messages log too.
  std::atomic<bool> EngineMeters{false};
  // Set only by the logging commands: every engine message (not only the
  // selected ones), Optocore message contents, the command relay's traffic.
  std::atomic<bool> AllEngine{false};
  std::atomic<bool> OptocoreMessages{false};
  std::atomic<bool> RelayTraffic{false};
  // "TimingEnabled" = 1.
  std::atomic<bool> Timing{false};
};
extern tLoggingSwitches Logging;

// Sets the categories and error switches from the ini value "Logging": the
// first letter (case ignored) picks the category; any non-empty value turns
// the error switches on; an empty value turns everything off. The
// engine-meters and timing switches are left alone.
void SetLoggingCategories(const std::string& value);
// Sets the timing switch from the ini value "TimingEnabled".
void SetTimingEnabled(int value);
// True when the main window shows log texts (SendLogText) at all: the
// engine, Optocore, serial, network or real-time trace category, either
// error switch, or the engine-meters switch.
bool LogTextShown();

// Shows one diagnostic text. Until the main form sets it, AttentionBox.
// Set it before other threads start; it is called on the GUI thread.
using TMessageProc = std::function<void(const std::string&)>;
extern TMessageProc MessageProc;
// Shows one short status text (the overload reports); a program that has a
// status line points it there. Until then, AttentionBox.
extern TMessageProc StatusProc;

// Where the log lives and whose log it is. The console folder defaults to
// the program folder; the console name is empty until the console type is
// known. Both are settable (the program paths set them).
void SetLogConsoleFolder(std::function<std::string()> folderProc);
std::string LogConsoleFolder();
void SetLogConsoleName(const std::string& name);
std::string LogConsoleName();
std::string LogFileName();  // folder + "/Log.txt"

// Appends "<date> <time> <tick count, 10 places> <text>" to the log.
// Writes whatever it is given; callers test their category first. The same
// text again within a second of its last written line is only counted; the
// count goes into the log before the next line written.
void LogLine(const std::string& text);
// A log that would grow past the size limit is renamed to the previous log
// (an older previous log goes) and a new one begun.
constexpr uint64_t kLogSizeLimit = 4u << 20;
std::string PreviousLogFileName(const std::string& logFile);  // "Log.old.txt" beside it
void SetLogSizeLimit(uint64_t bytes);
// Appends text as one line; a new file starts with "<console name> Log".
// Never raises: a line that cannot be written is lost. Safe from any thread;
// concurrent lines are written whole and none is lost.
void AppendToLogFile(const std::string& text);
// The log line for the text: the current local date and time
// ("YYYY-MM-DD hh:mm:ss"), the tick count in at least ten places, the text.
std::string FormatLogLine(const std::string& text, uint32_t tick);

// Sends the log-text message (2279) synchronously to the main window, the
// address of a copy of the text (cut to 255 characters) as its second
// parameter and firstParam as its first (0; the surface link sends 255).
// Dropped when there is no main window. Safe from any thread.
void SendLogText(const std::string& text, uintptr_t firstParam = 0);

// The timing lines: StartTiming remembers the tick count; LogTiming shows
// "Timed <name> = <ticks since then * 10>ms" through MessageProc when the
// timing switch is on (the name cut to 31 characters).
void StartTiming();
void LogTiming(const std::string& name);
