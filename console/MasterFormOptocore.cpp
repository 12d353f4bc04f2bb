/*
 * Ties the main form's start-up, timers and shut-down to the Optocore state held in the ring, map
 * and status code. Start-up clears that state, fills it from IniSettings and turns polling on
 * last, so no poll meets half-set tables. The repeat timer then drives polling and the status
 * check, and shut-down gives up an engine lock through the command list.
 */
#include "console/MasterFormOptocore.h"

#include "console/ConsoleSettings.h"
#include "console/commands/CommandManager.h"
#include "core/engine/EngineHooks.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "links/io/SystemStatus.h"
#include "links/metering/Metering.h"

void StartOptocoreRing() {
  ClearOptocoreTables();
  ResetOptocoreRing();
  const auto own = static_cast<uint8_t>(IniSettings.OptocoreID);
  OwnOptocoreID[0] = OwnOptocoreID[1] = own;
  OptocoreLoopSetup[0][0] = static_cast<uint8_t>(IniSettings.OptocoreFibre1Speed);
  OptocoreLoopSetup[1][0] = static_cast<uint8_t>(IniSettings.OptocoreFibre2Speed);
  OptocoreSkipUnmapped = IniSettings.OptocoreInputsExcluded;
  StatusAlertsShown = IniSettings.StatusAlerts;
  StatusNoSurface = NoSurface;
  OptocorePolling = true;
}

void ServiceOptocoreOnTick() { Optocore_ServiceGroupLinks(); }

void ServiceOptocoreOnRepeat(bool ConsoleExists, bool Second) {
  if (ConsoleExists && PhotonsEnabled != 0) ServicePollingTimeslice();
  if (!Second) return;
  // Reset Engine loads this with kEngineHoldSeconds; it falls by one a second and stops at 0.
  if (EngineHoldCounter > 0) --EngineHoldCounter;
  CheckSystemStatus();
}

void ReleaseOptocoreLocks() {
  if (PhotonsEnabled == 0 || OptocoreVersion <= kOptocoreOldVersion || !CommandList) return;
  const int own = OwnOptocoreID[0];
  // The lock masks have 16 bits, one for each identity from 0 to 15.
  if (own >= 16) return;
  uint16_t locks = 0;
  for (int loop = 0; loop < kOptocoreLoops; ++loop)
    if (OptocoreLoopUsed(loop)) locks = static_cast<uint16_t>(locks | OptocoreLockMask[loop]);
  if (!(locks >> own & 1)) return;
  // The index packs the loop above the identity: loop 1 with own 3 gives 259.
  for (int loop = 0; loop < kOptocoreLoops; ++loop)
    if (OptocoreLoopUsed(loop)) CommandList->Execute(kAudioIOCommand, kLockOptocoreEngineCommand, loop << 8 | own, 0, true);
}
