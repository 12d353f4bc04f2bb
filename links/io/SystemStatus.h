// The console's health, checked once a second: disk, memory, power
// supplies, local IO, work-surface sections, timecode, the engine, racks,
// Optocore loops. One level per item; an item that goes from good to bad
// raises a "System Alert". GUI thread only (repeat timer).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Status levels.
namespace statuslevel {
constexpr uint8_t Unknown = 0;
constexpr uint8_t OK = 1;
constexpr uint8_t Fault = 2;
constexpr uint8_t Serious = 3;
}  // namespace statuslevel

// Status items (1 to 25) and the grouped items shown on some panels.
namespace statusitem {
constexpr int DiskSpace = 1;
constexpr int SystemMemory = 2;
constexpr int PowerSupply = 3;
constexpr int EngineRun = 5;
constexpr int LocalIOSupply = 7;
constexpr int LocalIORun = 8;
constexpr int MADIDevices = 9;
constexpr int OptoDevices = 10;
constexpr int OptoLoop1 = 11;
constexpr int OptoLoop2 = 12;
constexpr int SurfacesRun = 13;
constexpr int SurfacesTemp = 14;
constexpr int Timecode = 15;
constexpr int Ethernet = 16;
constexpr int Software = 19;
constexpr int EngineStart = 24;
constexpr int Count = 25;
}  // namespace statusitem

// The levels of both sets (the second holds only the second power supply),
// index 1 to 25; what the console network sends to its peers.
extern uint8_t StatusLevels[2][statusitem::Count + 1];
// Checks left without pop-ups.
extern int StatusAlertSuppression;
// Set by the surface reset: the power supply levels are kept.
constexpr int kPSUHoldChecks = 10;
extern int PSUHoldCounter;
// Set by the engine reset, counted down by the repeat timer once a
// second: engine and rack items are not checked.
constexpr int kEngineHoldSeconds = 3;
extern int EngineHoldCounter;
// "StatusAlerts": pop-ups allowed. "NoSurface": 0 a surface, 2 surface
// sections only, others none.
extern bool StatusAlertsShown;
extern int StatusNoSurface;
// The start-up software check failed.
extern bool SoftwareCheckFailed;
// The folder whose drive is checked (the program's).
extern std::string StatusDiskPath;

// What the check reads of the rest of the system; platform readings when
// unset (tests replace them).
struct tSystemStatusSources {
  std::function<int64_t()> DiskFree;
  std::function<int64_t()> DiskTotal;
  std::function<int()> MemoryLoad;
};
extern tSystemStatusSources SystemStatusSources;

void CheckSystemStatus();
// Every level back to unknown (start-up, tests).
void ResetSystemStatus();
void SuppressStatusAlerts(int Checks);
uint8_t WorstStatusLevel();
// The level shown for an item: the larger of both sets; grouped items 26
// to 31 combine theirs.
uint8_t StatusLevel(int Item);
std::string StatusItemLabel(int Item);
// The alert text of an item as the last check would raise it.
std::string StatusAlertText(int Item);
// The problem texts of the supplies and of the local IO.
extern std::string PSUProblemText;
extern std::string LocalIOProblemText;
