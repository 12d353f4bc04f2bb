#include "console/MasterFormEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/lib/Log.h"
#include "core/model/RackTable.h"
#include "links/devices/KCICore.h"
#include "links/devices/KCIMessenger.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineMessenger.h"
#include "links/io/CardBoxMessages.h"
#include "links/io/OptocoreRing.h"
#include "core/model/MeterLists.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "platform/ini/IniFile.h"

namespace {
sys::HWND ContinueWindow = 0;
bool WaitingForEngine = false;

size_t Megabytes(int mb) { return static_cast<size_t>(std::clamp(mb, 1, 1024)) << 20; }

// The engine host's ports as the text fixes them; a run off the hardware
// (tests, the demo run) moves them all by TARSINE_ENGINE_PORT_OFFSET, as
// TR7EHA_PORT_OFFSET moves the host's own.
constexpr uint16_t kEnginePort = 52000;
constexpr uint16_t kFirstCardSlotPort = 52001;
constexpr uint16_t kLastCardSlotPort = 52002;

void ApplyEnginePortOffset() {
  EnginePort = kEnginePort;
  KCIBasePort = kFirstCardSlotPort;
  const char* text = std::getenv("TARSINE_ENGINE_PORT_OFFSET");
  if (!text || !*text) return;
  char* end = nullptr;
  errno = 0;
  const long offset = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || offset < 1 - long(kEnginePort) || offset > 65535 - long(kLastCardSlotPort)) {
    LogLine(std::string("TARSINE_ENGINE_PORT_OFFSET \"") + text + "\" ignored: not a whole number keeping the engine ports in 1 to 65535");
    return;
  }
  EnginePort = uint16_t(kEnginePort + offset);
  KCIBasePort = uint16_t(kFirstCardSlotPort + offset);
}
}  // namespace

void LoadEngineINIKeys(ini::TIniFile& iniFile, const std::string& section) {
  EngineIPAddress = iniFile.ReadString(section, "EngineIPAddress", "").substr(0, 31);
  EngineComPort = iniFile.ReadInteger(section, "EngineComPort", 0);
  if (iniFile.ReadInteger(section, "NoEngine", 0) == 1) NoEngine = true;
  PhotonsEnabled = iniFile.ReadInteger(section, "PhotonsEnabled", 3);
  OptocoreVersion = iniFile.ReadInteger(section, "OptocoreVersion", 221);
  FourierInterface = iniFile.ReadInteger(section, "FourierInterface", 0);
  ToggleKCISyncSource = iniFile.ReadInteger(section, "ToggleKCISyncSource", 0) != 0;
  DanteTalliesExpected = iniFile.ReadInteger(section, "DanteTalliesExpected", 0) != 0;
  EngineInBufferLimit = Megabytes(iniFile.ReadInteger(section, "EngineInputBufferMB", 16));
  EngineOutBufferLimit = Megabytes(iniFile.ReadInteger(section, "EngineOutputBufferMB", 16));
  ApplyEnginePortOffset();
}

void InitialiseEngineLink(sys::HWND mainWindow, bool waitForEngine) {
  if (LocalIPAddress.empty()) return;
  if (EngineIPAddress.empty()) SetEngineIPAddress();
  if (EngineComPort == 0) FindEngineHostComPort();
  if (NoEngine) return;
  ContinueWindow = mainWindow;
  WaitingForEngine = waitForEngine;
  StartEngineLink();
  // The card slots reach their cards through the engine host's bridges;
  // their events go to the one slot message handler.
  CreateKCISlotMessageHandler();
  SuspendEngineSequenceCheck();
  if (EngineMessengerForm) EngineMessengerForm->fOnConnected = EngineConnected;
  Engine_Reset();
}

void EngineConnected() {
  if (!WaitingForEngine) return;
  WaitingForEngine = false;
  sys::PostMessage(ContinueWindow, sys::UM_CONTINUE_STARTUP, 0, 0);
}

void ServiceEngineOnTick(bool fourthTick) {
  Engine_Service();
  if (EngineReturned) {
    EngineReturned = false;
    // The engine lost its meter lists while it was away, and the engine
    // host's replay of the mix leaves them out: a running session sends
    // them again at the next meter service.
    if (DMAList.Resend()) {
      BridgeList.NeedSending = true;
      LogLine("Engine back: meter lists sent again");
    }
  }
  ServiceKCISlots();
  ServiceRackRestarts(sys::GetTickCount());
  if (!fourthTick) return;
  DMAList.Processed();
  BridgeList.CheckNeedSending();
  Engine_PollStatus();
}

void StopEngineOnShutdown() {
  // The engine learns the ring's topology afresh without this console.
  Optocore_SendTopologyRequest();
  StopEngineLink();
  FreeKCISlots();
}
