#include "console/MasterFormEngine.h"

#include <algorithm>

#include "core/lib/Log.h"
#include "links/devices/KCICore.h"
#include "links/engine/AudioEngine.h"
#include "links/engine/EngineEthernet.h"
#include "links/engine/EngineHooks.h"
#include "links/engine/EngineMessenger.h"
#include "links/metering/MeterLists.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "platform/ini/IniFile.h"

namespace {
sys::HWND ContinueWindow = 0;
bool WaitingForEngine = false;

size_t Megabytes(int mb) { return static_cast<size_t>(std::clamp(mb, 1, 1024)) << 20; }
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
}

void InitialiseEngineLink(sys::HWND mainWindow, bool waitForEngine) {
  if (LocalIPAddress.empty()) return;
  if (EngineIPAddress.empty()) SetEngineIPAddress();
  if (EngineComPort == 0) FindEngineHostComPort();
  if (NoEngine) return;
  ContinueWindow = mainWindow;
  WaitingForEngine = waitForEngine;
  StartEngineLink();
  // The card slots reach their cards through the engine host's bridges.
  CreateKCISlots();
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
  ServiceKCISlots();
  ServiceRackRestarts(sys::GetTickCount());
  if (!fourthTick) return;
  DMAList.Processed();
  BridgeList.CheckNeedSending();
  Engine_PollStatus();
}

void StopEngineOnShutdown() {
  StopEngineLink();
  FreeKCISlots();
}
