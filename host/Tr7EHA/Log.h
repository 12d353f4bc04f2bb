// The host application's log: the logging library's default logger writing
// to one file. Included by the units that write log lines.
#pragma once

#include <easylogging++.h>

#include <string>

namespace tr7 {

// Sets up the default logger: one file, no standard output, the line format
// of the board's log, roll-over at LogMaxBytes().
void ConfigureLog(const std::string& logFile);

// Writes out what the log holds, safe while other threads write lines.
void FlushLog();

// "0x" style hexadecimal text of a value, as the log lines write numbers.
std::string Hex(unsigned long long value);

}  // namespace tr7
