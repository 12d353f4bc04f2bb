// A stand-in for the board makers' management libraries, built by the tests
// in several variants: FAKE_EAPI, FAKE_CONGATEC or FAKE_SUSI picks the
// functions it exports; FAKE_OMIT leaves out the last function of the set.
// The test reaches the library's state through the FakeBoard_ functions:
// results and values to give, and a log of every call.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace {
std::map<std::string, long> gSettings;
std::string gLog;

long Setting(const std::string& key, long def) {
  auto it = gSettings.find(key);
  return it == gSettings.end() ? def : it->second;
}

void Log(const std::string& call) {
  gLog += call;
  gLog += ';';
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

// A value read: the result for the ID ("result:<hex>", default 0) and the
// value ("value:<hex>", default 0).
[[maybe_unused]] uint32_t GetValue(const char* fn, uint32_t id, uint32_t* value) {
  Log(std::string(fn) + "(" + Hex(id) + ")");
  const long result = Setting("result:" + Hex(id), 0);
  if (result == 0 && value) *value = static_cast<uint32_t>(Setting("value:" + Hex(id), 0));
  return static_cast<uint32_t>(result);
}
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void FakeBoard_Set(const char* key, long value) { gSettings[key] = value; }
__attribute__((visibility("default"))) const char* FakeBoard_Log() { return gLog.c_str(); }
__attribute__((visibility("default"))) void FakeBoard_Reset() {
  gSettings.clear();
  gLog.clear();
}

#define EXPORT __attribute__((visibility("default")))

#ifdef FAKE_EAPI
EXPORT uint32_t EApiLibInitialize() {
  Log("EApiLibInitialize");
  return static_cast<uint32_t>(Setting("init", 0));
}
EXPORT uint32_t EApiLibUnInitialize() {
  Log("EApiLibUnInitialize");
  return 0;
}
EXPORT uint32_t EApiGPIOSetLevel(uint32_t id, uint32_t bitmask, uint32_t level) {
  Log("EApiGPIOSetLevel(" + std::to_string(id) + "," + std::to_string(bitmask) + "," + std::to_string(level) + ")");
  return 0;
}
#ifndef FAKE_OMIT
EXPORT uint32_t EApiBoardGetValue(uint32_t id, uint32_t* value) { return GetValue("EApiBoardGetValue", id, value); }
#endif
#endif

#ifdef FAKE_CONGATEC
EXPORT int openBoard() {
  Log("openBoard");
  return static_cast<int>(Setting("open", 1));
}
EXPORT void closeBoard() { Log("closeBoard"); }
EXPORT float getCpuTemperature() { return 45.0f; }
EXPORT float getBoardTemperature() { return 40.0f; }
EXPORT uint32_t getCpuFanSpeed() { return 3000; }
EXPORT float getS5voltage5V() { return static_cast<float>(Setting("5V", 5020)) / 1000.0f; }
EXPORT float getS0voltage12V() { return static_cast<float>(Setting("12V", 12100)) / 1000.0f; }
EXPORT float getDcCurrent() { return static_cast<float>(Setting("current", 1500)) / 1000.0f; }
EXPORT int setGpoState(uint32_t gpo, uint32_t state) {
  Log("setGpoState(" + std::to_string(gpo) + "," + Hex(state) + ")");
  return 1;
}
#ifndef FAKE_OMIT
EXPORT void resetGpoStates() { Log("resetGpoStates"); }
#endif
#endif

#ifdef FAKE_SUSI
EXPORT uint32_t SusiLibInitialize() {
  Log("SusiLibInitialize");
  return static_cast<uint32_t>(Setting("init", 0));
}
EXPORT uint32_t SusiLibUninitialize() {
  Log("SusiLibUninitialize");
  return 0;
}
EXPORT uint32_t SusiBoardGetValue(uint32_t id, uint32_t* value) { return GetValue("SusiBoardGetValue", id, value); }
EXPORT uint32_t SusiGPIOSetLevel(uint32_t id, uint32_t bitmask, uint32_t level) {
  Log("SusiGPIOSetLevel(" + std::to_string(id) + "," + std::to_string(bitmask) + "," + std::to_string(level) + ")");
  return 0;
}
#ifndef FAKE_OMIT
EXPORT uint32_t SusiGPIOSetDirection(uint32_t id, uint32_t bitmask, uint32_t direction) {
  Log("SusiGPIOSetDirection(" + std::to_string(id) + "," + std::to_string(bitmask) + "," +
      std::to_string(direction) + ")");
  return 0;
}
#endif
#endif

}  // extern "C"
