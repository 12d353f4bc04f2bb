// The bridge's own text log, kept in the console program's folder beside
// (not inside) the console's log. Every thread of the library writes
// through WavesLogging with a level; the mask of the settings decides which
// levels reach the file. Each line opens and closes the file, so a line is
// on disk when the call returns and a deleted log comes back by itself.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace wavesbridge {

constexpr const char* kWavesLogFile = "/KelvraWaves.log";
constexpr const char* kWavesLegacyLogFile = "/KelvraWavesLegacy.log";

// Whether a line of the level passes the mask: bit 0 lets level 1 through,
// bit 1 level 2, and level 255 passes only a mask whose low byte is 255.
bool WavesLogPasses(int32_t mask, int32_t level);
// "hh:mm:ss:zzz" of a local time of day.
std::string WavesLogTime(const std::tm& local, int milliseconds);
std::string WavesLogTime();
// The first line of a new log file.
std::string WavesLogHeader(const std::string& appName);

// Open: takes the mask, folder and program name of the settings, clears the
// closed flag and the legacy switch, makes the lock, and with a mask other
// than 0 starts a new main log.
void WavesLogOpen(int32_t mask, const std::string& folder, const std::string& appName);
// Close: nothing is logged afterwards, until the next open.
void WavesLogClose();

void WavesLogging(int32_t level, const std::string& text);
void EnableWavesOSCLogging(const std::string& folder, const std::string& appName);
void DisableWavesOSCLogging();

// Creates the file anew with its header line; false when it cannot be made
// (the log then stays off for that file, never failing the caller).
bool StartWavesLogFile(const std::string& fileName);
void AppendWavesLogLine(const std::string& line, const std::string& fileName);

int32_t WavesLogMask();

}  // namespace wavesbridge
