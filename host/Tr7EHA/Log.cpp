#include "host/Tr7EHA/Log.h"

#include "host/Tr7EHA/Settings.h"

#include <cstdio>
#include <sstream>

INITIALIZE_EASYLOGGINGPP

namespace tr7 {

namespace {

// Keeps one earlier generation beside the live file; the library truncates
// the live file after this returns.
void KeepRolledOutLog(const char* fileName, std::size_t) {
  std::string previous = std::string(fileName) + ".1";
  std::rename(fileName, previous.c_str());
}

}  // namespace

void ConfigureLog(const std::string& logFile) {
  std::ostringstream text;
  text << "* GLOBAL:\n"
       << "   TO_STANDARD_OUTPUT = false\n"
       << "   TO_FILE = true\n"
       << "   MAX_LOG_FILE_SIZE = " << LogMaxBytes() << "\n";
  el::Configurations conf;
  conf.setToDefault();
  conf.parseFromText(text.str());
  // The path is set as a value, not written into the text: a quote or a line
  // break in the root folder's name would end the text's value early and put
  // the log somewhere else.
  conf.set(el::Level::Global, el::ConfigurationType::Filename, logFile);
  conf.set(el::Level::Global, el::ConfigurationType::Format, "%datetime [%thread] : %msg");
  el::Loggers::reconfigureLogger("default", conf);
  el::Loggers::addFlag(el::LoggingFlag::HierarchicalLogging);
  // The library leaves the hierarchical threshold unset: whatever memory
  // holds (zero in a plain build, not under the sanitizers) then decides
  // whether Info lines are written. No threshold means every level.
  el::Loggers::setLoggingLevel(el::Level::Global);
  el::Loggers::addFlag(el::LoggingFlag::LogDetailedCrashReason);
  el::Loggers::addFlag(el::LoggingFlag::StrictLogFileSizeCheck);
  el::Helpers::installPreRollOutCallback(KeepRolledOutLog);
}

// The library's own flush-everything takes only its list's lock, not the
// logger's: it flushes the file stream while another thread writes a line
// into it, and the stream then writes that line twice or tears it. The
// logger's flush holds the lock every line is written under.
void FlushLog() {
  if (el::Logger* logger = el::Loggers::getLogger("default", false)) logger->flush();
}

std::string Hex(unsigned long long value) {
  std::ostringstream s;
  s << std::hex << value;
  return s.str();
}

}  // namespace tr7
