// What the console tree's modules and controllers read of, and call in, the
// units that stand above them or beside them but are built on top: the
// channel and the console, the solo and control room
// modules, snapshots, automation, the console network, the operator lock
// and the options panel. Each of those sets its entries when it starts.
// An unset entry answers as a console with nothing of that kind would: no
// engine channels, no locks, no scope, nothing to tell.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/ControlID.h"

class tConsoleList;
class tModule;
class tController;

struct tModelHooks {
  // ---- The channel (the parent of a module) ----
  // Copies a change to the other members of a multi or a wide buss.
  std::function<void(tController* Control, float Value)> CopyControllerUpdate;
  // The rack socket channels an IO setting acts on (input, insert and output
  // routing modules).
  std::function<std::vector<tConsoleList*>(const tController* Control)> IOSocketChannels;

  // ---- The console ----
  // The stored analog gain of an input socket module's socket, when it has one.
  std::function<bool(const tConsoleList* Channel, float& Gain)> SocketAnalogGain;
  // The control room module is going: its reference and the global
  // record/play controls and track arm are cleared.
  std::function<void(tModule* Module)> ControlRoomDestroyed;
  // The control room's automation-on control is not 0.
  std::function<bool()> AutomationOn;
  // The control room's return-to-audio control while its indication is armed.
  std::function<tController*()> ArmedReturnToAudio;
  // The same control on solo module 0 or 1's channel when that solo module's
  // OmniSolo buss is this control's channel and its OmniSolo is on.
  std::function<tController*(int SoloModule, const tController* Control)> OmniSoloControl;
  // The active "sends to faders" channel (its aux sends are on the master faders).
  std::function<tConsoleList*()> SendsToFadersChannel;

  // ---- Automation ----
  // The record/play scope: per channel group 1 to 24 the module types in
  // it; null when there is none.
  std::function<const std::array<uint32_t, 24>*()> AutomationScope;

  // ---- Console network ----
  // Tells peers of a mode input or a new null point made by a touch.
  std::function<void(tController* Control, uint8_t Mode)> MirrorModeInput;
  std::function<void(tController* Control)> MirrorNullPoint;

  // ---- Snapshots and relative changes ----
  std::function<void(tController* Control)> SnapshotControllerChange;
  std::function<bool()> BulkRouteAssignment;
  std::function<bool()> RelativeChangesEnabled;
  std::function<bool(const tController* Control, int SnapshotGroup)> KeepsRelativeChanges;
  std::function<float(const tController* Control)> RelativeOffset;
  std::function<void(tController* Control, float Offset)> StoreRelativeOffset;

  // ---- Options, operator lock, crash recovery ----
  // "Option/All controls Auto-Update".
  std::function<bool()> OptionAllAutoUpdate;
  // 0 setup, 1 live, 2 unattended.
  std::function<int()> SecurityMode;
  std::function<void(int OperationClass, int nWS)> CheckLiveSecurity;
  // The crash-recovery store is there and start-up has ended.
  std::function<bool()> NVRReady;
  std::function<void(tController* Control)> NVRUpdateController;
};

extern tModelHooks ModelHooks;

// The screen on which the delay and Pellark warnings open.
extern int CurrentDelayScreen;
