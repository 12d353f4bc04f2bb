/*
 * Holds the console state shared with the engine layer, at its defaults until set, and logs each
 * missing hook once.
 */
#include "core/engine/EngineHooks.h"

#include <mutex>
#include <set>

#include "core/lib/Log.h"

bool NoEngine = false;
bool Initialising = true;
std::string LocalIPAddress;
bool IsMainConsole = true;
int PhotonsEnabled = 3;
int OptocoreVersion = 221;
int FourierInterface = 0;
bool ToggleKCISyncSource = false;
int EngineConsoleType = 24;
float ConsoleSampleFrequency = 48000.0f;

void EngineHookMissing(const char* key, const std::string& text) {
  static std::mutex m;
  static std::set<std::string> logged;
  {
    std::lock_guard<std::mutex> g(m);
    // The lock covers only the set, so LogLine runs outside it.
    if (!logged.insert(key).second) return;
  }
  LogLine(text);
}
