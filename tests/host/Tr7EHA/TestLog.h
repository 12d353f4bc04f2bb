// The in-process tests write the host log to a file of their own, at the
// most verbose level, and read back what a test wrote.
#pragma once

#include "host/Tr7EHA/Log.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace tr7test {

inline const std::string& TestLogPath() {
  static const std::string path = [] {
    std::string p = "/tmp/tr7eha-test-log-" + std::to_string(::getpid()) + ".log";
    tr7::ConfigureLog(p);
    el::Loggers::setVerboseLevel(3);
    static struct Remover {
      std::string path;
      ~Remover() { std::remove(path.c_str()); }
    } remover{p};
    return p;
  }();
  return path;
}

// Marks the log's current end; text() is what was written after it.
class LogMark {
public:
  LogMark() {
    tr7::FlushLog();
    std::ifstream f(TestLogPath(), std::ios::ate);
    start_ = f ? static_cast<long>(f.tellg()) : 0;
  }
  std::string text() const {
    tr7::FlushLog();
    std::ifstream f(TestLogPath());
    std::stringstream s;
    s << f.rdbuf();
    std::string all = s.str();
    return static_cast<std::size_t>(start_) < all.size() ? all.substr(static_cast<std::size_t>(start_)) : "";
  }
  bool has(const std::string& line) const { return text().find(line) != std::string::npos; }
  std::size_t count(const std::string& line) const {
    std::string t = text();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = t.find(line, at)) != std::string::npos; at += line.size()) ++n;
    return n;
  }

private:
  long start_ = 0;
};

}  // namespace tr7test
