/*
 * Holds the engine layer's shared settings with their starting values, and the hooks through which
 * it calls code above it. An overload goes to its hook when that is set, otherwise to the main
 * window as a message.
 */
#include "links/engine/EngineHooks.h"
#include "core/lib/HookOwners.h"

#include <mutex>
#include <set>

#include <array>
#include <atomic>

#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "platform/sys/Messages.h"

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

namespace EngineHooks {
std::function<std::string(uint32_t)> BCDDateToStr;
std::function<void(uint8_t, int)> PostOverload;
}  // namespace EngineHooks

void EngineHookMissing(const char* key, const std::string& text) {
  static std::mutex m;
  static std::set<std::string> logged;
  {
    std::lock_guard<std::mutex> g(m);
    // The set remembers each key for the life of the program, so a hook called repeatedly logs
    // once.
    if (!logged.insert(key).second) return;
  }
  LogLine(text);
}

void EnginePostOverload(uint8_t code, int param) {
  if (EngineHooks::PostOverload) {
    EngineHooks::PostOverload(code, param);
    return;
  }
  // Once per code, as the console's own notice does.
  static std::array<std::atomic<bool>, 256> posted{};
  if (posted[code].exchange(true)) return;
  // When the post fails the mark is taken back, so the next overload with this code tries again.
  if (!sys::PostMessage(MainWindowHandle.load(), sys::UM_OVERLOAD, code, param)) posted[code].store(false);
}

// ---- Who fills the engine layer's hooks ----

std::vector<tHookOwner> EngineHookOwners() {
// Whether a hook is set is read at the time of the call.
#define H(Name, Owner) tHookOwner{"EngineHooks::" #Name, Owner, bool(EngineHooks::Name)}
  return {
      H(PostOverload, "console/MasterForm"),
      H(BCDDateToStr, "console/MasterForm"),
  };
#undef H
}
