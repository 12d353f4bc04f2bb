// A stand-in for the outside legacy plug-in agent (it must stay unloadable,
// so that tests can place another variant under the same name): the entries the console
// binds, interface version 23 (AGENT_INTERFACE), the file version record
// (AGENT_FILE_VERSION), RMRInitEx unless AGENT_NO_INIT, and for the tests
// the calls it was given and a way to fire its callbacks as the agent's
// own thread would.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "network/PluginAgentApi.h"

#ifndef AGENT_INTERFACE
#define AGENT_INTERFACE 23
#endif

namespace {
std::mutex gAgentLock;
std::string gCalls;
AgentCallbackTable gTable{};
int gContext = 0;
bool gInitialised = false;
std::string gCallsCopy;

// Numbers as text without the standard library's conversion tables, whose
// shared data would keep the library from being unloaded.
std::string Num(long v) {
  char b[24];
  std::snprintf(b, sizeof b, "%ld", v);
  return b;
}

void Note(const std::string& line) {
  std::lock_guard<std::mutex> g(gAgentLock);
  gCalls += line + "\n";
}
}  // namespace

extern "C" {

#define AGENT_EXPORT __attribute__((visibility("default")))

#ifdef AGENT_FILE_VERSION
AGENT_EXPORT extern const char FileVersion[];
const char FileVersion[] = AGENT_FILE_VERSION;
#endif

AGENT_EXPORT int32_t RMRQueryInterfaceVersion(void) { return AGENT_INTERFACE; }

#ifndef AGENT_NO_INIT
AGENT_EXPORT int32_t RMRInitEx(int32_t* handle, const AgentCallbackTable* callbacks, uintptr_t, int32_t ten,
                               const char* sessionName, int32_t size, const char* wavesFolder, const char* maker,
                               const char* model, const char* identity, const char* empty, const char* adapter,
                               int32_t networkKind) {
  {
    std::lock_guard<std::mutex> g(gAgentLock);
    if (callbacks) gTable = *callbacks;
    gInitialised = true;
  }
  if (handle) *handle = 7;
  Note("InitEx " + Num(ten) + " [" + sessionName + "] " + Num(size) + " [" + wavesFolder +
       "] [" + maker + "] [" + model + "] [" + identity + "] [" + empty + "] [" + adapter + "] " +
       Num(networkKind));
  return 0;
}
#endif

AGENT_EXPORT int32_t RMRRelease(int32_t handle) {
  Note("Release " + Num(handle));
  std::lock_guard<std::mutex> g(gAgentLock);
  gTable = AgentCallbackTable{};
  gInitialised = false;
  return 0;
}
AGENT_EXPORT int32_t RMRSaveSession(int32_t handle, const char* name) {
  Note("SaveSession " + Num(handle) + " " + name);
  return 0;
}
AGENT_EXPORT int32_t RMRLoadSessionEX(int32_t handle, const char* name, int32_t force) {
  Note("LoadSessionEX " + Num(handle) + " " + name + " " + Num(force));
  return 0;
}

// For the tests: every call so far, one a line.
AGENT_EXPORT const char* TestAgentCalls(void) {
  std::lock_guard<std::mutex> g(gAgentLock);
  gCallsCopy = gCalls;
  return gCallsCopy.c_str();
}

// For the tests: fires a callback from a thread of the agent's, as the
// outside agent does: 1 completion (a), 5 audio status (a), 16 connection
// status (status a, port b, machine "Rack Host", address "10.0.0.9").
AGENT_EXPORT int32_t TestAgentFire(int32_t slot, int32_t a, int32_t b) {
  AgentCallbackTable t;
  {
    std::lock_guard<std::mutex> g(gAgentLock);
    if (!gInitialised) return -1;
    t = gTable;
  }
  std::thread([t, slot, a, b] {
    switch (slot) {
      case 1:
        if (t.Completion) t.Completion(&gContext, a);
        break;
      case 5:
        if (t.AudioStatus) t.AudioStatus(&gContext, a);
        break;
      case 16:
        if (t.ConnectionStatus) {
          WavesConnectionStatusRec r{};
          std::strcpy(r.MachineName, "Rack Host");
          std::strcpy(r.MirrorUUID, "10.0.0.9");
          r.Status = a;
          r.Port = b;
          t.ConnectionStatus(&gContext, &r);
        }
        break;
      default: break;
    }
  }).join();
  return 0;
}
}
