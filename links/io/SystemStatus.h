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
constexpr int WavesIO = 17;
constexpr int WavesAudio = 18;
constexpr int Software = 19;
constexpr int KCICards = 20;
constexpr int WavesNetwork = 21;
constexpr int CPUSupply = 22;
constexpr int EngineStart = 24;
constexpr int Klang = 25;
constexpr int Count = 25;
// Grouped items shown on the panel.
constexpr int PowerSupplies = 26;
constexpr int Computer = 27;
constexpr int AudioEngine = 28;
constexpr int LocalIO = 29;
constexpr int Surfaces = 30;
constexpr int CPU = 31;
constexpr int LastGrouped = 31;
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

// What the plug-in server link reports of itself (the plug-in link sets it
// as its state changes; all clear while it does not run).
struct tPluginLinkStatus {
  bool InUse = false;
  // Busy: initialising, importing or loading a plug-in session.
  bool Initialising = false;
  bool Importing = false;
  bool Loading = false;
  bool Connected = false;
  // The IO box's and the audio's status values: 0 good, 1 in error,
  // anything else not known.
  int IOBoxStatus = -1;
  int AudioStatus = -1;
  // The plug-in server's alerts are switched off: its items raise nothing.
  bool AlertsOff = false;
};
extern tPluginLinkStatus PluginLinkStatus;
// Set by the console network when it reports an error.
extern bool NetworkErrorReported;
// The KLANG card's level as its panel keeps it: 0 without a KLANG card in
// use, 2 when it stopped answering, else the level it reports.
extern uint8_t KlangStatusLevel;

// The once-a-second check. Afterwards the console's status panel hears
// whether anything changed, and connected consoles get the status block.
void CheckSystemStatus();
// The 25-byte status block the console network sends: byte i the level
// shown for item i + 1.
void StatusIndicatorBlock(uint8_t (&Block)[statusitem::Count]);
// The level of a grouped item (26 to 31) from a peer's status block, or of
// an item 1 to 25.
uint8_t GroupedStatusLevel(int Item, const uint8_t (&Block)[statusitem::Count]);
// The Diagnostics panel page a touch on the item opens: 0 "Console",
// 1 "Engine", 2 "Audio I/O", 3 "Optocore"; -1 none.
int StatusItemPage(int Item);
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

// The rack's health as the status checks show it: 0 not
// shown, 1 OK, 2 fault. An engine on the Optocore loop is OK while the
// console application runs on it (or on its pair); racks whose answers the
// engine carries are OK while the engine reports a sample rate on their
// port, Optocore racks while their device is on the loop, others while
// they answer. A rack that never reported is not shown.
int RackStatus(int Rack);
