/*
 * Judges the console's condition and turns changes into alerts. CheckSystemStatus copies
 * StatusLevels into a working array, lets the helpers overwrite the items they can judge, then
 * compares the two: an item that leaves OK for something worse can raise an alert, and the new
 * level is stored. Items a helper skips keep their old level and count as unchanged. The helpers
 * also leave problem texts and names of failed racks in shared variables that StatusAlertText
 * reads, so they must run before the comparison. The result is read through StatusIndicatorBlock,
 * which merges both level sets, and GroupedStatusLevel.
 */
#include "links/io/SystemStatus.h"

#include <algorithm>
#include <cstring>

#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "core/lib/BoardLibraries.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "links/devices/HestorHost.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "core/model/IODevices.h"
#include "links/io/Optocore.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "platform/sys/Sys.h"

uint8_t StatusLevels[2][statusitem::Count + 1] = {};
int StatusAlertSuppression = 0;
int PSUHoldCounter = 0;
int EngineHoldCounter = 0;
bool StatusAlertsShown = true;
int StatusNoSurface = 0;
bool SoftwareCheckFailed = false;
std::string StatusDiskPath;
std::string PSUProblemText;
std::string LocalIOProblemText;
tPluginLinkStatus PluginLinkStatus;
bool NetworkErrorReported = false;
uint8_t KlangStatusLevel = 0;

namespace {

using namespace statuslevel;

// Indexed by item number, so the order must follow the statusitem constants; entry 0 is a blank.
constexpr const char* kLabels[] = {
    "",           "disk space",   "system memory", "power supply",   "engine supply",    "engine run",
    "engine temp", "local i/o supply", "local i/o run", "madi devices", "opto devices",  "opto loop 1",
    "opto loop 2", "surfaces run", "surfaces temp", "timecode",      "ethernet",         "Waves i/o",
    "Waves audio", "software",     "kci cards",     "Waves network", "cpu supply",       "cpu temp",
    "engine start", "Klang",       "power supplies", "computer",     "audio engine",     "local i/o",
    "surfaces",    "cpu"};

// Readings of the supply monitors: name and limits of the raw bytes.
struct tSupply {
  const char* Name;
  uint8_t Min;
  uint8_t Max;
};
// Readings 0 to 2 belong to supply A and 3 to 5 to supply B, in this order. The limits themselves
// still pass: a 5 V reading of 52 is good, 51 is too low.
constexpr tSupply kSupplies[6] = {{"5V A", 52, 60},    {"+12V A", 110, 130}, {"-12V A", 110, 130},
                                  {"5V B", 52, 60},    {"+12V B", 110, 130}, {"-12V B", 110, 130}};
constexpr tSupply kLocalIOSupplies[4] = {{"5V A", 49, 55}, {"+12V A", 110, 130}, {"-12V A", 110, 130}, {"48V A", 40, 55}};
// Local IO hardware from version 100 on runs on 15 V rails.
constexpr tSupply kLocalIO15VSupplies[4] = {{"5V A", 48, 55}, {"+15V A", 130, 160}, {"-15V A", 130, 160}, {"48V A", 40, 55}};
constexpr uint16_t kLocalIO15VVersion = 100;
constexpr int kLocalIOReadings = 6;
constexpr double kDiskFreeLimit = 0.1;
constexpr int kMemoryLoadLimit = 99;
constexpr int kSurfaceTemperatureLimit = 50;

// Set once a loop has been seen healthy and cleared by ResetSystemStatus. Until then the loop
// shows Unknown, so one that was not working from the start raises no alert.
bool loopEverHealthy[2] = {};
// Each rack's level at the previous check, and the port name of the first
// rack of a kind (MADI, Optocore, card slot) that failed at the last check.
uint8_t rackLevels[kRackCount] = {};
std::string failedRack[3];
// Computer board supply limits (volts).
constexpr float k5VMin = 4.5f, k5VMax = 5.5f, k12VMin = 11.5f, k12VMax = 12.5f;

void Join(std::string& text, const std::string& part) {
  if (!text.empty()) text += "; ";
  text += part;
}

// The level of a group of supply readings; all too low counts as "not
// working".
uint8_t CheckSupplies(const tSupply* supplies, const uint8_t* readings, int n, std::string& text, bool& allLow) {
  // Stays true only if each reading is too low. For supply A, readings 50, 120 and 135 give Fault,
  // the text "5V A is too low; -12V A is too high" and allLow false. The text is appended to, so
  // one string can gather several supplies.
  allLow = true;
  uint8_t level = OK;
  for (int i = 0; i < n; ++i) {
    const uint8_t v = readings[i];
    if (v < supplies[i].Min) {
      Join(text, std::string(supplies[i].Name) + " is too low");
      level = Fault;
    } else {
      allLow = false;
      if (v > supplies[i].Max) {
        Join(text, std::string(supplies[i].Name) + " is too high");
        level = Fault;
      }
    }
  }
  return level;
}

uint8_t SurfacePortLevel(int port) { return SurfacePortOnline(port) ? OK : Fault; }

bool EngineLinkConnected() { return EngineMessengerForm && EngineMessengerForm->IsConnected(); }

}  // namespace

std::string StatusItemLabel(int Item) {
  return Item >= 0 && Item < static_cast<int>(std::size(kLabels)) ? kLabels[Item] : "";
}

uint8_t GroupedStatusLevel(int Item, const uint8_t (&Block)[statusitem::Count]) {
  auto at = [&](int i) { return Block[i - 1]; };
  switch (Item) {
    case 26: return at(3);
    // A software level above OK is shown as it stands; otherwise the worse of memory and disk
    // decides, so memory OK and disk Serious give Serious.
    case 27: return at(19) <= OK ? std::max(at(2), at(1)) : at(19);
    case 28: return std::max(at(24), at(5));
    case 29: return std::max(at(8), at(7));
    case 30: return std::max(at(14), at(13));
    case 31: return std::max(at(23), at(22));
    default: return Item >= 1 && Item <= statusitem::Count ? at(Item) : Unknown;
  }
}

void StatusIndicatorBlock(uint8_t (&Block)[statusitem::Count]) {
  for (int i = 1; i <= statusitem::Count; ++i) Block[i - 1] = std::max(StatusLevels[0][i], StatusLevels[1][i]);
}

uint8_t StatusLevel(int Item) {
  uint8_t block[statusitem::Count];
  StatusIndicatorBlock(block);
  return GroupedStatusLevel(Item, block);
}

int StatusItemPage(int Item) {
  switch (Item) {
    case 3: case 7: case 8: case 22: case 25: case 26: case 29: case 30: case 31: return 0;
    case 5: case 13: case 14: case 24: case 28: return 1;
    case 9: case 10: case 17: case 18: case 20: case 21: return 2;
    case 11: case 12: return 3;
    default: return -1;
  }
}

uint8_t WorstStatusLevel() {
  uint8_t worst = 0;
  for (int i = 1; i <= statusitem::Count; ++i) worst = std::max(worst, StatusLevel(i));
  return worst;
}

// The count runs down at the start of a check, before alerts are decided: 3 mutes the next two
// checks, and the third can raise alerts again.
void SuppressStatusAlerts(int Checks) { StatusAlertSuppression = Checks; }

// Builds the text from the state at the time of the call. RaiseAlert logs the part before the
// first line break, so that part has to make sense alone. An item with an empty text raises no
// alert.
std::string StatusAlertText(int Item) {
  switch (Item) {
    case 1: return "Disk space is getting low. Please delete\r\nold sessions and other files you no longer need.";
    case 2:
      return "Memory is getting low. Please delete any snapshots\r\nor automation you don't need. If this persists,\r\n"
             "contact Kelvra about expanding the console memory.";
    case 3: return "There is a problem with the power supply.\r\n" + PSUProblemText;
    case 5: {
      std::string t = "Audio Engine response timeout.\r\n";
      t += EngineLinkConnected() ? "Ethernet connection is OK so engine may have stopped.\r\n"
                                 : "This is due to no Ethernet connection.\r\n";
      if (!EngineHost || !EngineHost->HasPort())
        t += "There is also no Engine Host USB connection.";
      else if (EngineHost->FirmwareVersion != 0)
        t += "Engine Host USB connection is OK.";
      else
        t += "Engine Host USB is connected but not responding.";
      return t;
    }
    case 7: return "Local I/O supply voltages are incorrect.\r\n" + LocalIOProblemText;
    case 8:
      return "Local I/O has stopped responding.\r\nIf this persists, press F12 or Reset Surfaces in the System menu,\r\n"
             "or contact technical support.";
    case 11:
    case 12: {
      const int loop = Item - 11;
      std::string t = "Optocore loop " + std::to_string(loop + 1) + " has been interrupted";
      const uint32_t mask = OptocoreLoopMask(loop);
      if (mask) {
        t += " between IDs";
        // Bit d stands for device ID d + 1: a mask of 5 gives "between IDs 1, 3," and the last
        // comma then becomes the full stop.
        for (int d = 0; d < kOptocoreDevices; ++d)
          if (mask >> d & 1) t += " " + std::to_string(d + 1) + ",";
        t.back() = '.';
        t += "\r\n";
      } else {
        t += ".\r\n";
      }
      return t + "A device may have been switched off\r\notherwise please check optical fibres and connections.";
    }
    case 13: {
      std::string ports;
      const uint16_t enabled = SurfaceEnabledMask.load();
      for (int p = 0; p < kMaxSurfacePorts; ++p)
        if ((enabled >> p & 1) && !SurfacePortOnline(p)) {
          if (!ports.empty()) ports += ", ";
          ports += std::to_string(p) + " (on COM" + std::to_string(SurfaceComPort[p]) + ")";
        }
      return "Work surface section " + ports + " has stopped responding.\r\n" +
             "If this persists, press F12 or Reset Surfaces in the System menu,\r\nor contact technical support.";
    }
    case 14:
      return "The work surface temperature is getting too high.\r\nPlease ensure all fans are operating correctly\r\n"
             "and that air flow is not restricted.";
    case 15:
      return "Timecode has stopped responding.\r\nIf this persists, press F12 or Reset Surfaces in the System menu,\r\n"
             "or contact technical support.";
    case 16:
      return "The network subsystem has reported an error.\r\nEthernet communication with mirror engines,\r\n"
             "other consoles or remote PCs may have been lost.";
    case 9:
    case 10: {
      // CheckRacks leaves the name here, and it stays until another rack of the kind fails or the
      // status is reset.
      const std::string& rack = Item == 9 ? failedRack[0] : failedRack[1];
      std::string t = !rack.empty() ? rack + " has stopped responding.\r\n"
                      : Item == 9   ? "Not all racks or MADI devices are responding correctly.\r\n"
                                    : "Not all Optocore devices are responding correctly.\r\n";
      return t + "Check racks are switched on and connected,\r\nand the Audio I/O panel shows the correct configuration.";
    }
    case 17: return "The Waves I/O board has reported an error";
    case 18: return "The Waves SoundGrid has reported an error";
    case 20: {
      std::string t = failedRack[2].empty() ? "" : failedRack[2] + " has reported an error.\r\n";
      return t + "A KCI card has been removed or a connection is missing";
    }
    case 21: return "Waves is not connected";
    case 22: return "CPU supply voltages are incorrect.\r\n";
    case 25: return "KLANG has stopped responding.\r\nPlease check the ethernet connection with KLANG.";
    default: return "";
  }
}

namespace {

bool PluginItem(int Item) {
  return Item == statusitem::WavesIO || Item == statusitem::WavesAudio || Item == statusitem::WavesNetwork;
}

// With pop-ups switched off an alert is still logged, while switched-off plug-in alerts are
// dropped before either happens.
void RaiseAlert(int Item) {
  const std::string text = StatusAlertText(Item);
  if (text.empty()) return;
  if (PluginItem(Item) && PluginLinkStatus.AlertsOff) return;
  if (StatusAlertsShown && ModelConsoleHooks.ShowWarning) {
    if (LinkNetworkHooks.ReturnFromPluginWindow) LinkNetworkHooks.ReturnFromPluginWindow();
    ModelConsoleHooks.ShowWarning("System Alert\r\n" + text, 0, nullptr);
  }
  std::string line = text.substr(0, text.find("\r\n"));
  if (Item == statusitem::PowerSupply) line += " " + PSUProblemText;
  if (Item == statusitem::LocalIOSupply) line += " " + LocalIOProblemText;
  LogLine("** System Alert: " + line);
  if (Item == statusitem::EngineRun && LinkConsoleHooks.EngineStopped) LinkConsoleHooks.EngineStopped();
}

// Items 9, 10 and 20: the worst rack of each kind; the first rack of a
// kind that newly failed names the alert.
void CheckRacks(uint8_t (&now)[2][statusitem::Count + 1]) {
  uint8_t worst[3] = {};
  bool named[3] = {};
  for (int rack = 1; rack < kRackCount; ++rack) {
    const tRackRec& r = RackTable[rack];
    if (r.ChannelMode == 0) continue;
    const auto level = static_cast<uint8_t>(RackStatus(rack));
    const int p = r.EnginePort;
    // Ports 1 to 8 are MADI, those above 127 Optocore, 32 and 33 card slots. A rack on another
    // port has its level remembered but counts towards no item.
    const int kind = p >= 1 && p <= 8 ? 0 : p > 127 ? 1 : p == 32 || p == 33 ? 2 : -1;
    if (kind >= 0) {
      worst[kind] = std::max(worst[kind], level);
      // Newly failed means that the rack was Unknown or OK at the previous check. A rack that has
      // been down for a while therefore does not take the name from one that fails now, and
      // rackLevels may only be updated after this test.
      if (level == Fault && rackLevels[rack] < Fault && !named[kind]) {
        failedRack[kind] = Engine_PortName(p, false, false);
        named[kind] = true;
      }
    }
    rackLevels[rack] = level;
  }
  now[0][statusitem::MADIDevices] = worst[0];
  now[0][statusitem::OptoDevices] = worst[1];
  now[0][statusitem::KCICards] = worst[2];
}

// Items 16 to 18, 21, 22 and 25: the network, the plug-in server link, the
// computer board, KLANG.
void CheckLinks(uint8_t (&now)[2][statusitem::Count + 1]) {
  using namespace statusitem;
  // A live connection outranks the error flag; with neither, the level stays as it was.
  if (LinkNetworkHooks.ConsoleConnected && LinkNetworkHooks.ConsoleConnected())
    now[0][Ethernet] = OK;
  else if (NetworkErrorReported)
    now[0][Ethernet] = Fault;
  const tPluginLinkStatus& w = PluginLinkStatus;
  const bool busy = w.Initialising || w.Importing || w.Loading;
  auto level = [](int v) { return v == 0 ? OK : v == 1 ? Fault : Unknown; };
  // While the link is busy these two items show Unknown, which raises no alert. The network item
  // below is hidden only while initialising, so a lost link shows during a load too.
  now[0][WavesIO] = w.InUse && !busy ? level(w.IOBoxStatus) : Unknown;
  now[0][WavesAudio] = w.InUse && !busy ? level(w.AudioStatus) : Unknown;
  now[0][WavesNetwork] = !w.InUse || w.Initialising ? Unknown : w.Connected ? OK : Fault;
  if (BoardLibraryInUse()) {
    const float v5 = BoardVoltage5V(), v12 = BoardVoltage12V();
    now[0][CPUSupply] = v5 >= k5VMin && v5 <= k5VMax && v12 >= k12VMin && v12 <= k12VMax ? OK : Fault;
  }
  now[0][Klang] = KlangStatusLevel;
}

void CheckPowerSupplies(uint8_t (&now)[2][statusitem::Count + 1]) {
  // The hold falls by one per call, and while it runs neither the levels nor the problem texts are
  // touched.
  if (PSUHoldCounter > 0) {
    --PSUHoldCounter;
    return;
  }
  std::string text;
  bool allLow = false;
  now[0][statusitem::PowerSupply] = CheckSupplies(kSupplies, PSUReadings, 3, text, allLow);
  if (allLow) text = "PSU A is not working";
  if (!NoEngine) {
    now[1][statusitem::PowerSupply] = CheckSupplies(kSupplies + 3, PSUReadings + 3, 3, text, allLow);
    if (allLow) text = "PSU B is not working";
  }
  PSUProblemText = text;

  std::string local;
  // The remainder keeps a large port number inside the version array. The choice of table matters:
  // a reading of 120 is good for a 12 V rail but too low for a 15 V one, whose range starts at
  // 130.
  const bool rails15V = SurfaceCodeVersion[LocalIOPort.load() % kMaxSurfacePorts] >= kLocalIO15VVersion;
  const uint8_t level = CheckSupplies(rails15V ? kLocalIO15VSupplies : kLocalIOSupplies, PSUReadings + kLocalIOReadings,
                                      4, local, allLow);
  // With all four readings too low the level is Unknown and not Fault. Alerts need a level above
  // OK, so none is raised, though the text is set.
  if (allLow) {
    LocalIOProblemText = "Cannot detect Local I/O PSU A voltages";
    now[0][statusitem::LocalIOSupply] = Unknown;
  } else {
    LocalIOProblemText = local;
    now[0][statusitem::LocalIOSupply] = level;
  }
}

}  // namespace

#ifdef TARSINE_TEST_SEAMS
// Tests give the check disk and memory readings of their own through this
// (tests/support/SystemStatusSeams.h); the program never sets it, and
// builds without the tests have none.
struct tSystemStatusSources {
  std::function<int64_t()> DiskFree;
  std::function<int64_t()> DiskTotal;
  std::function<int()> MemoryLoad;
};
extern tSystemStatusSources SystemStatusSources;
tSystemStatusSources SystemStatusSources;
#endif

namespace {
int64_t StatusDiskTotal(const std::string& Path) {
#ifdef TARSINE_TEST_SEAMS
  // A source that was not set is an empty std::function, which tests false, so the real reading is
  // used.
  if (SystemStatusSources.DiskTotal) return SystemStatusSources.DiskTotal();
#endif
  return sys::DiskTotalBytes(Path);
}
int64_t StatusDiskFree(const std::string& Path) {
#ifdef TARSINE_TEST_SEAMS
  if (SystemStatusSources.DiskFree) return SystemStatusSources.DiskFree();
#endif
  return sys::DiskFreeBytes(Path);
}
int StatusMemoryLoad() {
#ifdef TARSINE_TEST_SEAMS
  if (SystemStatusSources.MemoryLoad) return SystemStatusSources.MemoryLoad();
#endif
  return sys::MemoryLoad();
}
}  // namespace

void CheckSystemStatus() {
  using namespace statusitem;
  if (StatusAlertSuppression > 0) --StatusAlertSuppression;
  uint8_t now[2][Count + 1];
  std::memcpy(now, StatusLevels, sizeof now);

  const std::string path = StatusDiskPath.empty() ? sys::ProgramFolder() : StatusDiskPath;
  const int64_t total = StatusDiskTotal(path);
  const int64_t free = StatusDiskFree(path);
  // A total of 0 or a negative free size keeps the old level, which also avoids dividing by zero.
  // 60 GB free of 500 is 0.12 and OK, 45 GB is 0.09 and Serious.
  if (total > 0 && free >= 0)
    now[0][DiskSpace] = static_cast<double>(free) / static_cast<double>(total) >= kDiskFreeLimit ? OK : Serious;
  const int load = StatusMemoryLoad();
  now[0][SystemMemory] = load < kMemoryLoadLimit ? OK : Serious;
  now[0][Software] = SoftwareCheckFailed ? Fault : OK;

  if (StatusNoSurface == 0) {
    CheckPowerSupplies(now);
    now[0][LocalIORun] = SurfacePortLevel(LocalIOPort.load());
  }
  if (StatusNoSurface == 0 || StatusNoSurface == 2) {
    const uint16_t enabled = SurfaceEnabledMask.load();
    // Starts at Unknown, which remains if no section is enabled; taking the maximum makes one
    // offline section enough for Fault. In the same way -1 marks that no temperature was read.
    uint8_t run = Unknown;
    int hottest = -1;
    for (int p = 0; p < kMaxSurfacePorts; ++p) {
      if (!(enabled >> p & 1)) continue;
      run = std::max(run, SurfacePortLevel(p));
      hottest = std::max(hottest, static_cast<int>(SurfaceTemperature[p]));
    }
    now[0][SurfacesRun] = run;
    if (StatusNoSurface == 0)
      now[0][SurfacesTemp] = hottest < 0 ? Unknown : hottest <= kSurfaceTemperatureLimit ? OK : Fault;
  }
  if (StatusNoSurface == 0) now[0][Timecode] = SurfacePortLevel(TimecodePort.load());

  // During the hold the engine, rack and loop items keep their levels, so an engine reset does not
  // raise their alerts meanwhile.
  if (!NoEngine && EngineHoldCounter == 0) {
    now[0][EngineRun] = EngineResponding ? OK : Fault;
    now[0][EngineStart] = Engine_DatesValid() ? OK : Fault;
    // Has to come before the loops, which read the Optocore device level it puts into now.
    CheckRacks(now);
    if (PhotonsEnabled != 0)
      for (int loop = 0; loop < kOptocoreLoops; ++loop) {
        const bool healthy = OptocoreLoopAllOK(loop);
        loopEverHealthy[loop] = loopEverHealthy[loop] || healthy;
        uint8_t level = healthy ? OK : Fault;
        // With a failed Optocore device the loop shows Unknown, so a lost device raises its own
        // alert and not that of the loop as well.
        if (!loopEverHealthy[loop] || now[0][OptoDevices] >= Fault) level = Unknown;
        now[0][OptoLoop1 + loop] = level;
      }
  }

  CheckLinks(now);

  // Both supplies failing at once are one power supply alert.
  bool raised[Count + 1] = {};
  bool changed = false;
  for (int set = 0; set < 2; ++set)
    for (int i = 1; i <= Count; ++i) {
      if (now[set][i] == StatusLevels[set][i]) continue;
      changed = true;
      // Only a step up from OK counts: Unknown to Fault raises nothing, nor does Fault to Serious.
      // While alerts are suppressed the new level is stored all the same, so the alert is not made
      // up for later, and the log line and the EngineStopped call are left out too.
      if (now[set][i] > OK && StatusLevels[set][i] == OK && StatusAlertSuppression == 0 && !raised[i]) {
        RaiseAlert(i);
        raised[i] = true;
      }
      StatusLevels[set][i] = now[set][i];
    }
  // Comes after the levels are stored, because StatusIndicatorBlock reads StatusLevels and not the
  // working copy.
  if (changed && LinkNetworkHooks.ConsoleConnected && LinkNetworkHooks.ConsoleConnected() &&
      LinkNetworkHooks.NetXmtStatusIndicators)
    LinkNetworkHooks.NetXmtStatusIndicators();
  if (LinkConsoleHooks.SystemStatusChecked) LinkConsoleHooks.SystemStatusChecked(changed);
}

// With the levels back at Unknown the next check can raise no alert, since that needs a stored OK.
// The settings StatusAlertsShown, StatusNoSurface, StatusDiskPath and SoftwareCheckFailed are
// kept.
void ResetSystemStatus() {
  std::memset(StatusLevels, 0, sizeof StatusLevels);
  loopEverHealthy[0] = loopEverHealthy[1] = false;
  StatusAlertSuppression = PSUHoldCounter = EngineHoldCounter = 0;
  PSUProblemText.clear();
  LocalIOProblemText.clear();
  std::memset(rackLevels, 0, sizeof rackLevels);
  for (auto& name : failedRack) name.clear();
  NetworkErrorReported = false;
  PluginLinkStatus = tPluginLinkStatus();
  KlangStatusLevel = 0;
}

// ---- Rack health ----

namespace {
bool DevicePresent(int Port) {
  if (!IsOptocorePort(Port)) return false;
  return OptocoreDevices[IsOptocoreLoop2(Port) ? 1 : 0][OptocoreDeviceID(Port) % kOptocoreDevices].Flags & ofPresent;
}

// The rates are indexed by port and read for ports 0 to 33 only; a rate of 0 means the port has
// none.
bool PortRate(int Port) { return Port >= 0 && Port < 34 && EngineSampleRates[Port] != 0.0f; }

// Card racks whose health is the card's own report and a sample rate.
bool RateCardRack(int Type) {
  return Type == 25 || Type == 26 || Type == 33 || Type == 47 || Type == 49 || (Type >= 51 && Type <= 54);
}

}  // namespace

// Returns the numbers of statuslevel, which CheckRacks stores as they are. The first matching case
// decides, so the order of the tests matters. This is more than a query, as it can set the Present
// flag in the table.
int RackStatus(int Rack) {
  if (Rack < 0 || Rack >= kRackCount) return 0;
  tRackRec& r = RackTable[Rack];
  const int p = r.EnginePort;
  const int t = r.RackType;
  const bool optoEngine = (p >= 128 && p <= 137) || (p >= 192 && p <= 201);
  if (optoEngine) {
    const int loop = IsOptocoreLoop2(p) ? 1 : 0;
    const int id = OptocoreDeviceID(p);
    if (id == OwnOptocoreDevice(loop)) return 1;
    bool present = false;
    // IDs pair up as an even number and the next odd one: 5 & ~1 is 4, so IDs 4 and 5 both look at
    // devices 4 and 5. One of them running and not on standby is enough; a pair that is present
    // without that is a fault, an absent pair is not shown.
    for (int d : {id & ~1, (id & ~1) + 1}) {
      const uint8_t f = OptocoreDevices[loop][d].Flags;
      if ((f & (ofPresent | ofRunning)) == (ofPresent | ofRunning) && !(f & ofStandby)) return 1;
      present = present || (f & ofPresent);
    }
    return present ? 2 : 0;
  }
  const bool box64 = (IsInterfaceBoxType(t) || t == 20) && r.ChannelMode == 64;
  if (p > 128 && box64) {
    if (DevicePresent(p)) {
      // Remembers that the box was seen, so that its later loss gives 2 and not 0.
      r.Flags |= RackFlag::Present;
      return 1;
    }
    return r.Flags & RackFlag::Present ? 2 : 0;
  }
  // Optocore engines and 64-channel boxes on the loop have returned above, so they are judged even
  // without an engine.
  if (!(r.Flags & RackFlag::Present) || NoEngine) return 0;
  bool ok;
  // The port and type decide what counts as proof of life. A type 51 rack on port 32 that answers
  // but has a rate of 0 gives 2, while a type 10 rack there needs only the answer.
  if (p >= 1 && p <= 8 && (t == 25 || t == 26 || t == 33 || box64))
    ok = PortRate(p);
  else if (p == 20 || p == 15)
    ok = PortRate(p);
  else if (p == 32 || p == 33)
    ok = (r.Flags & RackFlag::Answers) && (!RateCardRack(t) || PortRate(p));
  else if (p > 128 && (IsInterfaceBoxType(t) || ListedRackType(t)))
    ok = DevicePresent(p);
  else
    ok = r.Flags & RackFlag::Answers;
  return ok ? 1 : 2;
}
