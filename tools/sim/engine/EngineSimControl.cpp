/*
 * Splits a control line into words, checks its form and passes the change to the simulator, which
 * knows whether the code exists. Nothing is changed until the whole line has been checked.
 */
#include "tools/sim/engine/EngineSimControl.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace enginesim {

namespace {

// Takes decimal numbers from 0 to 65535 with nothing after them: "256" passes, "256x" and "65536"
// do not. On failure code is left unchanged.
bool ControlCode(const std::string& text, int& code) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || !end || *end || v < 0 || v > 0xFFFF) return false;
  code = static_cast<int>(v);
  return true;
}

}  // namespace

bool ApplyControlLine(TEngineSim& sim, const std::string& line, std::string& reason) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  reason.clear();
  if (words.empty()) return true;
  // Here -1 stands for every failed source; ControlCode refuses negatives, so a line cannot name
  // it.
  if (words.size() == 1 && words[0] == "restore") return sim.RestoreSyncSource(-1);
  const bool fail = words[0] == "fail", restore = words[0] == "restore";
  if ((!fail && !restore) || words.size() < 4 || words[1] != "sync" || words[2] != "source") {
    reason = "unknown control line";
    return false;
  }
  int code = 0;
  const bool nan = fail && words.size() == 5 && words[4] == "nan";
  if (!ControlCode(words[3], code) || (words.size() > 4 && !nan)) {
    reason = "bad sync source line";
    return false;
  }
  if (fail ? sim.FailSyncSource(code, nan) : sim.RestoreSyncSource(code)) return true;
  reason = "no engine port has sync source code " + words[3];
  return false;
}

}  // namespace enginesim
