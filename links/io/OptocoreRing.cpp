/*
 * Keeps the consoles on one or two Optocore loops informed of each other and passes a polling
 * timeslice round them, so that the holder does most of the device polling.
 * ServicePollingTimeslice is the clock: it announces this console, times out silent ones, and
 * hands the slice on once OptocoreMapsChecked says that the round is finished. Status replies set
 * the device flags that the hand-over, the map requests and the pair logic read, and they also set
 * OptocoreMapsChecked. Map and info replies fill the device records and rack table, while the pair
 * functions decide which of two mirrored engines is the active half. State is kept in file-level
 * variables without locks, so calls must not overlap.
 */
#include "links/io/OptocoreRing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/model/ModelHooks.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"  // chat kinds
#include "platform/sys/Sys.h"

// Idle: another console has the slice or none is known. Polling: this console holds it. HandedOn:
// it was offered to OptocorePollID and the acknowledgement has not come yet.
int OptocorePollState = pollstate::Idle;
// Loop and ID at which the round stands; SendPollingTimeslice starts its search at the ID after
// this one.
int OptocorePollLoop = 0;
int OptocorePollID = 0;
// Set once a slice is known to exist somewhere on the ring. It adds one to the announced state,
// which keeps other consoles from starting a second slice.
bool OptocoreTimesliceStarted = false;
// Gate for the hand-over: the service passes the slice on only when this is true. It is cleared on
// each hand-over and on each receipt, so a new holder first completes a round of its own.
bool OptocoreMapsChecked = false;
// While true, the service stops after its announcements and status replies are handled as if this
// console did not hold the slice.
bool OptocoreRemapConfirmationPending = false;
// One bit per device ID for maps still to be asked for. Bits left in either loop's mask keep
// OptocoreMapsChecked from being set.
uint32_t OptocoreMapRequestMask[2] = {};
uint32_t OptocoreMapsRequested[2] = {};
uint16_t OptocoreLockMask[2] = {};
// A partner switch that was wanted while this console did not hold the slice;
// Optocore_ReceiveStatus takes it up once it polls.
bool OptocoreSwitchPending[2] = {};
// One bit per device that was told to switch and has not answered; Optocore_SwitchedByOther clears
// it.
uint32_t OptocoreSwitchDevices[2] = {};

namespace {

constexpr uint32_t kAllDevices = (1u << kOptocoreDevices) - 1;
// Services between two bodies of the service, and the counts that end
// waiting: silence of a running console (21 services, 10.5 s), an
// unacknowledged hand-over, status rounds with requests outstanding.
constexpr int kServiceEvery = 5;
constexpr int kSilenceLimit = 20;
constexpr int kAcknowledgeLimit = 10;
constexpr int kRestartLimit = 20;
// Alone on the ring, the restart comes at the sixth counted body instead of the twenty-first.
constexpr int kAloneRestart = 5;
constexpr int kRequestRounds = 50;
// Analog settings of rack inputs: eight sockets per input slot 1 to 8, the
// data byte that opens the settings, and the gain's offset in the settings
// byte.
constexpr int kSocketsPerSlot = 8;
constexpr int kInputSlots = 8;
constexpr uint8_t kAnalogSettingsData = 0x80;
constexpr int kGainByteOffset = 6;
constexpr int kNoGainByte = 2;

int serviceCountdown = kServiceEvery;
int restartCounter = 0;
int existsCounter = 0;
int requestRounds = 0;
// Service bodies since a console was last heard, per loop and engine ID. ReceiveApplicationRunning
// sets it back to zero.
int silence[2][kOptocoreEngines] = {};
int acknowledge[2][kOptocoreEngines] = {};
// Whether a status has arrived for the loop since the reset. The first one sets up the loop and
// asks for all its maps.
bool loopSeen[2] = {};

void Log(const std::string& s) {
  if (Logging.Optocore) LogLine(s);
}

int EngineCount() { return OptocoreVersion > kOptocoreOldVersion ? kOptocoreEngines : 4; }

bool OwnID(int Loop, int Device) { return Device == OwnOptocoreID[Loop & 1]; }

void SendChat(int Loop, int Device, int Kind, const std::string& Text) {
  Engine_SendChat(OptocoreDeviceIndex(Loop, Device), Kind, Text);
}

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v & 0xFF));
  return s;
}

std::string Binary16(uint16_t w) {
  std::string s;
  for (int i = 15; i >= 0; --i) s.push_back((w >> i) & 1 ? '1' : '0');
  return s;
}

bool NothingOutstanding() {
  return (OptocoreMapRequestMask[0] | OptocoreMapRequestMask[1] | OptocoreSwitchDevices[0] | OptocoreSwitchDevices[1]) ==
         0;
}

uint16_t ModesRequested() { return static_cast<uint16_t>(OptocoreMapsRequested[0] & 0xFFFF); }

// Goes into the loop setup as a code: 48000 gives 0, 96000 gives 1 and 192000 gives 2.
int SampleRateCode() {
  if (ConsoleSampleFrequency >= 192000) return 2;
  if (ConsoleSampleFrequency >= 96000) return 1;
  return 0;
}

int ABSide() { return LinkNetworkHooks.ABSide ? LinkNetworkHooks.ABSide() : 0; }

// This console holds the timeslice now, so the round goes on from its ID.
void StartTimesliceHere() {
  OptocorePollState = pollstate::Polling;
  OptocorePollLoop = PhotonsEnabled == 2 ? 1 : 0;
  OptocorePollID = OwnOptocoreID[OptocorePollLoop] % kOptocoreEngines;
}

// Racks whose analog input settings the consoles on the ring share.
bool SharedSettingsRack(int RackType) { return RackType == 24 || RackType == 35; }

// A value the rack or another console reports: the socket shows it and it
// is not sent back.
void TakeSetting(tController* c, float Value) {
  // An equal value returns early, so a repeated report marks no change.
  if (!c || c->OutputValue == Value) return;
  c->Changes |= chFromEngine;
  c->SetFromSurfaceNow(false, Value);
}

// One socket's settings byte: the gain in dB + 6 (2 without a gain
// controller), bit 7 phantom power.
uint8_t AnalogSettingByte(int Rack, int Socket) {
  const tChannel* ch =
      TheConsole ? TheConsole->FindChannelID(static_cast<uint16_t>(RackInputSocketGroup(Rack) << 8 | Socket)) : nullptr;
  tModule* module = ch && ch->Count() > 0 ? ch->Module(0) : nullptr;
  const tController* gain = module ? module->FindController(0, ci::socket::AnalogGain) : nullptr;
  const tController* phantom = module ? module->FindController(0, ci::socket::Phantom) : nullptr;
  // A gain of 12 dB becomes 18, or 0x92 with phantom on. The clamp keeps the gain out of bit 7,
  // and gains below -6 dB are sent as 0.
  int d = gain ? static_cast<int>(std::lround(gain->OutputValue)) + kGainByteOffset : kNoGainByte;
  d = std::clamp(d, 0, 0x7F);
  if (phantom && phantom->OutputValue != 0) d |= 0x80;
  return static_cast<uint8_t>(d);
}

// The mask has 16 bits, so IDs outside 0 to 15 count as unlocked instead of shifting out of range.
bool EngineLocked(int Loop, int ID) { return ID >= 0 && ID < 16 && (OptocoreLockMask[Loop & 1] >> ID & 1); }

// The Audio I-O "Lock Optocore engine" command, run here as a local change
// so that the lock state travels on.
void LockCommand(int Loop, int ID, int Value) {
  if (LinkConsoleHooks.ExecuteCommand)
    LinkConsoleHooks.ExecuteCommand(kAudioIOCommand, kLockOptocoreEngineCommand, (Loop & 1) << 8 | ID, Value, 1);
}

// A console that (re)appears hears that this console's engine is locked.
void ReannounceOwnLock(int Loop) {
  const int own = OwnOptocoreID[Loop & 1];
  if (EngineLocked(Loop, own)) LockCommand(Loop, own, 1);
}

bool ConsolesConnected() { return LinkNetworkHooks.ConsoleConnected && LinkNetworkHooks.ConsoleConnected(); }

void RefreshNetCommander() {
  if (LinkNetworkHooks.RefreshOptocoreNetCommander) LinkNetworkHooks.RefreshOptocoreNetCommander();
}

void BuildConsoleButtons() {
  if (LinkScreenHooks.BuildConsoleButtons) LinkScreenHooks.BuildConsoleButtons();
}

std::string Binary8(uint8_t b) {
  std::string s;
  for (int i = 7; i >= 0; --i) s.push_back((b >> i) & 1 ? '1' : '0');
  return s;
}

}  // namespace

// Without the hook this console counts as audio master.
bool OptocoreAudioMaster() { return LinkNetworkHooks.AudioMaster ? LinkNetworkHooks.AudioMaster() : true; }

// Leaves the device records and the loop setup alone. Clearing loopSeen makes the next status of
// each loop rebuild the channel map and request all maps again.
void ResetOptocoreRing() {
  OptocorePollState = pollstate::Idle;
  OptocorePollLoop = OptocorePollID = 0;
  OptocoreTimesliceStarted = OptocoreMapsChecked = OptocoreRemapConfirmationPending = false;
  for (int l = 0; l < 2; ++l) {
    OptocoreMapRequestMask[l] = OptocoreMapsRequested[l] = 0;
    OptocoreLockMask[l] = 0;
    OptocoreSwitchPending[l] = false;
    OptocoreSwitchDevices[l] = 0;
    loopSeen[l] = false;
  }
  serviceCountdown = kServiceEvery;
  restartCounter = existsCounter = requestRounds = 0;
  std::memset(silence, 0, sizeof silence);
  std::memset(acknowledge, 0, sizeof acknowledge);
}

// ---- Service ----

void ServicePollingTimeslice() {
  // The countdown stops at zero, so when polling is switched on after a pause the body runs at the
  // next call.
  if (serviceCountdown > 0) --serviceCountdown;
  if (!OptocorePolling || serviceCountdown != 0) return;
  serviceCountdown = kServiceEvery;
  if (Logging.Optocore && OptocoreMessageLogging) LogLine("ServicePollingTimeslice " + std::to_string(OptocorePollState));
  Optocore_SendShort(optotype::RequestSignature, 255, 255);
  // 2 means running, 3 means that this console polls or knows of a slice, 4 means both. The
  // receiver marks the sender as slice holder only on 4.
  const int state = 2 + (OptocorePollState == pollstate::Polling ? 1 : 0) + (OptocoreTimesliceStarted ? 1 : 0);
  for (int id = 0; id < EngineCount(); ++id) {
    if (id == OwnOptocoreID[0]) continue;
    for (int l = 0; l < kOptocoreLoops; ++l)
      if (OptocoreDevices[l][id].Flags & ofPresent)
        SendChat(l, id, chatkind::ApplicationRunning, Bytes({l, OwnOptocoreID[l], state}));
  }
  if (OptocoreVersion <= kOptocoreOldVersion || OptocoreRemapConfirmationPending) return;

  // Bound to the poll position as it is now; SendPollingTimeslice below may move that position,
  // but this reference still counts for the old one.
  int& ack = acknowledge[OptocorePollLoop & 1][OptocorePollID % kOptocoreEngines];
  if (OptocorePollState == pollstate::HandedOn) {
    if (++ack > kAcknowledgeLimit && !OwnID(OptocorePollLoop, OptocorePollID)) {
      Optocore_ApplicationRunningTimeout(OptocorePollLoop, OptocorePollID);
      ack = 0;
    }
    Log("resending...");
    SendPollingTimeslice();
  } else {
    ack = 0;
  }

  for (int l = 0; l < kOptocoreLoops; ++l)
    for (int id = 0; id < kOptocoreEngines; ++id) {
      if (OwnID(l, id) || !(OptocoreDevices[l][id].Flags & ofRunning)) continue;
      if (++silence[l][id] > kSilenceLimit) {
        Optocore_ApplicationRunningTimeout(l, id);
        silence[l][id] = 0;
      }
    }

  // Holding the slice ends the body here, so the restart logic below runs only for a console that
  // does not hold it.
  if (OptocorePollState == pollstate::Polling && OptocoreMapsChecked) SendPollingTimeslice();
  if (OptocorePollState == pollstate::Polling) return;
  // Counts bodies without the slice. Receiving the slice or restarting it sets the count back to
  // zero.
  ++restartCounter;
  if (!OptocoreNoTimeslice()) return;
  if (restartCounter > kAloneRestart) {
    bool other = false;
    for (int l = 0; l < kOptocoreLoops; ++l)
      for (int id = 0; id < kOptocoreEngines; ++id)
        if (!OwnID(l, id) && (OptocoreDevices[l][id].Flags & ofRunning)) other = true;
    // With no other console running there is nobody to wait for: at a count of 6 the jump gives
    // 21, which passes the limit of 20 in this same body.
    if (!other) restartCounter += 15;
  }
  if (restartCounter > kRestartLimit) {
    Log("Timeslice restarted (timeout)");
    StartTimesliceHere();
    OptocoreTimesliceStarted = true;
    restartCounter = 0;
  }
}

// Slots 2, 3 and 5 flagged give two messages: one from socket 8 with 16 settings bytes, one from
// socket 32 with 8. The flag is cleared as the bytes are gathered, so each change is sent once.
void Optocore_ServiceGroupLinks() {
  for (int rack = 1; rack < kRackCount; ++rack) {
    tRackRec& r = RackTable[rack];
    if (!SharedSettingsRack(r.RackType) || !IsOptocorePort(r.EnginePort)) continue;
    const int loop = IsOptocoreLoop2(r.EnginePort) ? 1 : 0;
    const int device = OptocoreDeviceID(r.EnginePort);
    // Each run of flagged slots travels as one message.
    for (int slot = 1; slot <= kInputSlots; ++slot) {
      if (!(r.Slots[slot][4] & SlotOption::SettingsChanged)) continue;
      std::vector<uint8_t> payload = {kAnalogSettingsData, static_cast<uint8_t>((slot - 1) * kSocketsPerSlot)};
      // Advances the outer loop's own counter. It stops on an unflagged slot, which the outer
      // increment may then pass over without losing a change.
      for (; slot <= kInputSlots && (r.Slots[slot][4] & SlotOption::SettingsChanged); ++slot) {
        r.Slots[slot][4] &= static_cast<uint8_t>(~SlotOption::SettingsChanged);
        for (int k = 0; k < kSocketsPerSlot; ++k)
          payload.push_back(AnalogSettingByte(rack, (slot - 1) * kSocketsPerSlot + k));
      }
      Optocore_SendType16(loop, device, payload);
    }
  }
}

// The length byte counts the four header bytes and the payload but not the checksum, which follows
// at m[l]; hence the array is one byte longer than the limit. A payload that is too long is
// dropped without notice.
void Optocore_SendType16(int Loop, int Device, const std::vector<uint8_t>& Payload) {
  const int l = 4 + static_cast<int>(Payload.size());
  if (l > kOptocoreMaxLength) return;
  uint8_t m[kOptocoreMaxLength + 1] = {static_cast<uint8_t>(l), optotype::AnalogSettings, static_cast<uint8_t>(Loop & 1),
                                       static_cast<uint8_t>(Device)};
  std::copy(Payload.begin(), Payload.end(), m + 4);
  OptocoreSetChecksum(m);
  Optocore_SendToConsoles(m);
  // The other consoles get the settings in either case, but the device itself is written to only
  // by a console that holds the slice.
  if (OptocorePollState == pollstate::Polling && Device >= 0 && Device < kOptocoreDevices &&
      (OptocoreDevices[Loop & 1][Device].Flags & ofPresent))
    Optocore_SendMessage(m);
}

// ---- Application running ----

void SendApplicationRunning(int Loop, int Device, int State) {
  Loop &= 1;
  Log("SendApplicationRunning(" + std::to_string(Loop) + ", " + std::to_string(Device) + ", " + std::to_string(State) +
      ")");
  const std::string text = Bytes({Loop, OwnOptocoreID[Loop], State});
  if (Device == 255) {
    for (int id = 0; id < EngineCount(); ++id)
      if (!OwnID(Loop, id) && (OptocoreDevices[Loop][id].Flags & ofPresent))
        SendChat(Loop, id, chatkind::ApplicationRunning, text);
  } else {
    SendChat(Loop, Device, chatkind::ApplicationRunning, text);
  }
  if (tOptocoreDeviceRec* own = OptocoreDevice(Loop, OwnOptocoreID[Loop])) {
    if (State != 0)
      own->Flags |= ofRunning;
    else
      own->Flags &= static_cast<uint8_t>(~(ofRunning | ofTimeslice));
  }
}

void ReceiveApplicationRunning(int Loop, int Device, int State) {
  // With only the second loop in use, a message naming loop 0 is booked on loop 1.
  if (PhotonsEnabled == 2 && Loop == 0) Loop = 1;
  Log("ReceiveApplicationRunning(" + std::to_string(Loop) + ", " + std::to_string(Device) + ", " +
      std::to_string(State) + ")");
  if (Loop < 0 || Loop >= kOptocoreLoops || Device < 0 || Device >= kOptocoreDevices) return;
  tOptocoreDeviceRec& r = OptocoreDevices[Loop][Device];
  const bool own = OwnID(Loop, Device);
  // A stop report about this console's own ID must not clear its own running flag.
  if (State != 0 || own) {
    if (Device < kOptocoreEngines) silence[Loop][Device] = 0;
    if (!(r.Flags & ofRunning)) {
      if (r.Flags & ofPresent) {
        r.Flags |= ofRunning;
        // The answer goes out only when the flag changes from clear to set, so two consoles
        // greeting each other stop after one exchange.
        if (!own) SendApplicationRunning(Loop, Device, 1);
      }
      if (!own) ReannounceOwnLock(Loop);
    } else if (State > 1 && OptocoreLoopSetup[Loop][5]) {
      if (State == 4)
        r.Flags |= ofTimeslice;
      else
        r.Flags &= static_cast<uint8_t>(~ofTimeslice);
      // A state below 3 says that the sender knows of no slice either. If this console finds none
      // as well, it creates one and becomes the first holder.
      if (State < 3 && !OptocoreTimesliceStarted && OptocoreNoTimeslice() && !Optocore_TimesliceExists()) {
        Log("Timeslice started");
        StartTimesliceHere();
        OptocoreTimesliceStarted = true;
        OptocoreMapsChecked = false;
      }
    }
  } else {
    r.Flags &= static_cast<uint8_t>(~(ofRunning | ofTimeslice));
  }
  if (State > 2) OptocoreTimesliceStarted = true;
}

// The other running consoles are told with two bytes, loop and ID, without a state. A lock held by
// the vanished console is released, since it can no longer do so itself.
void Optocore_ApplicationRunningTimeout(int Loop, int Device) {
  Loop &= 1;
  Log("Optocore Application Running Timeout " + std::to_string(Loop) + "." + std::to_string(Device));
  for (int id = 0; id < kOptocoreEngines; ++id)
    if (id != Device && !OwnID(Loop, id) && (OptocoreDevices[Loop][id].Flags & ofRunning))
      SendChat(Loop, id, chatkind::ApplicationRunning, Bytes({Loop, Device}));
  if (EngineLocked(Loop, Device)) LockCommand(Loop, Device, 0);
  if (Device >= 0 && Device < kOptocoreDevices)
    OptocoreDevices[Loop][Device].Flags &= static_cast<uint8_t>(~ofRunning);
}

bool Optocore_TimesliceExists() {
  bool exists = false;
  for (int l = 0; l < kOptocoreLoops; ++l)
    for (int id = 0; id < kOptocoreEngines; ++id) {
      if (id == OwnOptocoreID[0]) continue;
      // Both flags are needed: a timeout clears only ofRunning, so a slice flag left on a silent
      // console does not count.
      if ((OptocoreDevices[l][id].Flags & (ofRunning | ofTimeslice)) == (ofRunning | ofTimeslice)) {
        Log("TimesliceExists " + std::to_string(l) + "." + std::to_string(id));
        exists = true;
      }
    }
  return exists;
}

// ---- Polling timeslice ----

void SendPollingTimeslice() {
  if (Optocore_TimesliceExists()) {
    // Another console claims the slice too. On the sixth such call in a row this one gives up its
    // claim, so a short overlap during a hand-over does no harm.
    if (++existsCounter > 5) OptocorePollState = pollstate::Idle;
    return;
  }
  existsCounter = 0;
  const bool dual = OptocoreDualLoop();
  if (!dual) OptocorePollLoop = PhotonsEnabled == 2 ? 1 : 0;
  int loop = OptocorePollLoop & 1;
  int id = OptocorePollID % kOptocoreEngines;
  const int startLoop = loop;
  const int startID = id;
  // Two full sets of IDs are enough to visit both loops once, because the loop flips each time the
  // ID wraps to 0.
  for (int step = 0; step < 2 * kOptocoreEngines; ++step) {
    if (++id >= kOptocoreEngines) {
      id = 0;
      if (dual) loop ^= 1;
    }
    // On a dual loop this console counts on loop 0 only; otherwise it would get two turns per
    // round.
    if (OwnID(loop, id) && (!dual || loop == 0)) {
      OptocorePollLoop = loop;
      OptocorePollID = id;
      OptocorePollState = pollstate::Polling;
      RefreshNetCommander();
      return;
    }
    if (!OwnID(loop, id) && (OptocoreDevices[loop][id].Flags & ofRunning)) {
      OptocorePollLoop = loop;
      OptocorePollID = id;
      SendChat(loop, id, chatkind::PollingTimeslice, Bytes({loop, OwnOptocoreID[loop]}));
      OptocorePollState = pollstate::HandedOn;
      OptocoreMapsChecked = false;
      Log("SendPollingTimeslice " + std::to_string(loop) + "." + std::to_string(id) + " at " +
          std::to_string(sys::GetTickCount()) + " modesreq = " + Binary16(ModesRequested()));
      RefreshNetCommander();
      return;
    }
    if (loop == startLoop && id == startID) break;
  }
  // Nobody else is running, so the slice stays here.
  OptocorePollState = pollstate::Polling;
  RefreshNetCommander();
}

void ReceivePollingTimeslice(int Loop, int Device, bool Acknowledged) {
  Loop &= 1;
  if (Device < 0 || Device >= kOptocoreDevices) return;
  // An offer from another console: its slice flag goes, also on the mirrored loop where the same
  // device shows up twice, and this console becomes the holder and acknowledges with a third byte
  // of 1.
  if (!Acknowledged) {
    OptocoreDevices[Loop][Device].Flags &= static_cast<uint8_t>(~ofTimeslice);
    if (OptocoreDualLoop() && OptocoreMirrorMatches(Device))
      OptocoreDevices[Loop ^ 1][Device].Flags &= static_cast<uint8_t>(~ofTimeslice);
    OptocorePollState = pollstate::Polling;
    OptocoreMapsChecked = false;
    OptocoreTimesliceStarted = true;
    restartCounter = 0;
    const int next = (OptocorePollID + 1) % kOptocoreEngines;
    // The round follows the sender only if it is the direct successor. A wrap to ID 0 on a dual
    // loop is left out, because there the next ID lies on the other loop.
    if (Loop == OptocorePollLoop && Device == next && (next != 0 || !OptocoreDualLoop())) OptocorePollID = Device;
    SendChat(Loop, Device, chatkind::PollingTimeslice, Bytes({Loop, OwnOptocoreID[Loop], 1}));
  } else if (OptocorePollState == pollstate::HandedOn) {
    OptocorePollState = pollstate::Idle;
  }
  Log("ReceivePollingTimeslice: ID = " + std::to_string(Loop) + "." + std::to_string(Device) +
      ", Ack = " + std::to_string(Acknowledged ? 1 : 0) + ", poll = " + std::to_string(OptocorePollState) + " at " +
      std::to_string(sys::GetTickCount()) + " modesreq = " + Binary16(ModesRequested()));
  RefreshNetCommander();
}

// ---- Device replies ----

void Optocore_ReceiveStatus(const uint8_t* m) {
  const int loop = m[2] & 1;
  if (!OptocoreLoopUsed(loop)) return;
  // Three bytes with one bit per device, lowest ID first: device 10 is bit 2 of m[5]. The error
  // mask is laid out the same way.
  const uint32_t present = static_cast<uint32_t>(m[4]) | static_cast<uint32_t>(m[5]) << 8 | static_cast<uint32_t>(m[6]) << 16;
  const uint32_t errors = static_cast<uint32_t>(m[7]) | static_cast<uint32_t>(m[8]) << 8 | static_cast<uint32_t>(m[9]) << 16;
  const bool polling = OptocorePollState == pollstate::Polling && !OptocoreRemapConfirmationPending;
  // Read before the loop, so a device that appears in this very status does not change it; its
  // request waits for a later status.
  const bool outstanding = (OptocoreMapRequestMask[0] | OptocoreMapRequestMask[1]) != 0;
  for (int id = 0; id < kOptocoreDevices; ++id) {
    tOptocoreDeviceRec& r = OptocoreDevices[loop][id];
    const bool isPresent = present >> id & 1;
    const bool own = OwnID(loop, id);
    const uint8_t old = r.Flags;
    // The own device is handled even when the status does not list it, so its mode is still asked
    // for.
    if (isPresent || own) {
      if (isPresent) r.Flags |= ofPresent;
      if (own || (id < kOptocoreEngines && polling)) {
        if (OptocoreIsPartner(loop, id) && OptocoreSwitchPending[loop]) {
          OptocoreSwitchPending[loop] = false;
          if (((r.Flags & ofActiveHalf) ? 1 : 0) == ABSide())
            Optocore_SendToLoops(loop, id, OptocoreAudioMaster() ? 1 : 5);
        } else {
          Optocore_SendShort(optotype::RequestDeviceMode, loop, id);
        }
      }
      if (outstanding && own && loopSeen[loop]) {
        // Without the slice only this loop's maps are requested, and only if the own device is
        // marked; the holder works through the requests of both loops.
        if (!polling) {
          if (OptocoreMapRequestMask[loop] >> id & 1) {
            Optocore_BuildChannelMap(loop);
            Optocore_RequestMaps(loop, 255);
          }
        } else {
          Optocore_RequestAllMaps();
        }
      }
      // A device that has just appeared needs its maps read, and an engine among them is greeted
      // and told of this console's lock.
      if (isPresent && !(old & ofPresent) && !own) {
        Optocore_SetRequestMask(loop, id);
        if (id < EngineCount()) {
          SendApplicationRunning(loop, id, 1);
          ReannounceOwnLock(loop);
        }
      }
    } else {
      if (id < kOptocoreEngines && (old & ofPresent) && EngineLocked(loop, id)) LockCommand(loop, id, 0);
      r.Flags &= static_cast<uint8_t>(~(ofPresent | ofRunning | ofTimeslice));
    }
    if (isPresent && !(errors >> id & 1))
      r.Flags |= ofStatusOK;
    else
      r.Flags &= static_cast<uint8_t>(~ofStatusOK);
    // IDs pair up as 0 and 1, 2 and 3 and so on, so flipping the lowest bit gives the partner: own
    // ID 3 has partner 2.
    if (r.Flags != old && id == (OwnOptocoreID[loop] ^ 1)) Optocore_DetectSelfAndMirror(r, old);
    if (id < kOptocoreEngines && ((r.Flags ^ old) & ofPresent) && LinkScreenHooks.CheckRemapOptocoreEnabled)
      LinkScreenHooks.CheckRemapOptocoreEnabled();
  }
  if ((OptocoreMapRequestMask[0] | OptocoreMapRequestMask[1] | OptocoreSwitchDevices[0] | OptocoreSwitchDevices[1]) !=
      0) {
    // Drops requests that devices never answer. Without this limit the masks would stay set and
    // the slice would never leave this console.
    if (++requestRounds > kRequestRounds) {
      OptocoreMapRequestMask[0] = OptocoreMapRequestMask[1] = 0;
      OptocoreSwitchDevices[0] = OptocoreSwitchDevices[1] = 0;
      requestRounds = 0;
    }
  } else if (polling) {
    OptocoreMapsChecked = true;
  }
  if (!loopSeen[loop]) {
    loopSeen[loop] = true;
    // This entry also marks the loop as set up: ReceiveApplicationRunning ignores states above 1
    // until it is set, and Optocore_ReceiveDeviceInfo then stops announcing on the loop.
    OptocoreLoopSetup[loop][5] = 1;
    OptocoreLoopSetup[loop][1] = static_cast<uint8_t>(SampleRateCode());
    OptocoreLoopSetup[loop][8] = static_cast<uint8_t>(63 * (OptocoreLoopSetup[loop][0] + 1));
    Optocore_BuildChannelMap(loop);
    Optocore_RequestMaps(loop, 255);
  }
}

// The status of old devices: eight entries, engines at 0 to 3 and racks at 4 to 7. Running and
// slice flags are kept, since only chat messages tell of them.
void Optocore_StatusChanged(const uint8_t* m) {
  const int loop = m[2] & 1;
  uint8_t oldFlags[8];
  bool changed = false;
  for (int d = 0; d < 8; ++d) oldFlags[d] = OptocoreDevices[loop][d].Flags;
  for (int d = 0; d < 8; ++d) {
    tOptocoreDeviceRec& r = OptocoreDevices[loop][d];
    const uint8_t old = r.Flags;
    const bool present = m[4] >> d & 1;
    uint8_t f = static_cast<uint8_t>(old & ~(ofPresent | ofStatusOK | ofStandby | ofActiveHalf));
    if (present) {
      f |= ofPresent;
      if (!(m[5] >> d & 1)) f |= ofStatusOK;
      if (m[6] >> d & 1) f |= ofStandby;
      // The active-half bit is inverted in this message: 0 means active.
      if (d < 4 && !(m[7] >> d & 1)) f |= ofActiveHalf;
    }
    r.Flags = f;
    if (f == old) continue;
    changed = true;
    if (present) {
      r.Loop = static_cast<uint8_t>(loop);
      // Rack entries 4 to 7 get IDs 48 to 51. These lie beyond the 32-bit masks, which is why
      // Optocore_SwitchedByOther tests for IDs below 32 before shifting.
      r.DeviceID = static_cast<uint8_t>(d < 4 ? d : d + 44);
      if (d >= 4)
        r.DeviceType = kOptocoreOldRack;
      else if (!OwnID(loop, d))
        r.DeviceType = kOptocoreConsoleEngine;
    } else {
      r.DeviceType = 0;
    }
  }
  if (changed) BuildConsoleButtons();
  const int own = OwnOptocoreID[loop];
  if (own >= 8) return;
  const tOptocoreDeviceRec& ownRec = OptocoreDevices[loop][own];
  const tOptocoreDeviceRec& mirror = OptocoreDevices[loop][own ^ 1];
  // Only a change in the own pair matters from here on; the old flags were saved first because the
  // loop above overwrites them.
  if (ownRec.Flags == oldFlags[own] && mirror.Flags == oldFlags[own ^ 1]) return;
  if (Logging.Engine) {
    LogLine("Our Optocore Status: old=" + Binary8(oldFlags[own]) + " new=" + Binary8(ownRec.Flags));
    LogLine("Mirror Optocore Status: old=" + Binary8(oldFlags[own ^ 1]) + " new=" + Binary8(mirror.Flags));
  }
  Optocore_DetectSelfAndMirror(ownRec, oldFlags[own]);
}

void Optocore_SwitchedByOther(int Loop, int Device, int Mode) {
  tOptocoreDeviceRec* r = OptocoreDevice(Loop, Device);
  if (!r) return;
  const uint8_t old = r->Flags;
  // The device answered: its switch is no longer outstanding.
  if (r->DeviceID < 32) OptocoreSwitchDevices[r->Loop & 1] &= ~(1u << r->DeviceID);
  // Bit 0 of the mode means out of standby and bit 2 means active half, so 5 is running and
  // active, 1 is running and inactive.
  if (Mode & 1)
    r->Flags &= static_cast<uint8_t>(~ofStandby);
  else
    r->Flags |= ofStandby;
  if (Mode & 4)
    r->Flags |= ofActiveHalf;
  else
    r->Flags &= static_cast<uint8_t>(~ofActiveHalf);
  // This answer may have been the last one awaited, in which case the slice can be handed on
  // without waiting for another status.
  if (OptocorePollState == pollstate::Polling && !OptocoreRemapConfirmationPending && NothingOutstanding())
    OptocoreMapsChecked = true;
  if (r->Flags == old) return;
  const bool ownOnLoop1 = r->Loop == 0 && r->DeviceID == OwnOptocoreID[0];
  const bool active = r->Flags & ofActiveHalf;
  if (ownOnLoop1 && !(r->Flags & ofStandby) && ((r->Flags ^ old) & ofActiveHalf) && int(active) != ABSide() &&
      LinkNetworkHooks.SwitchAudioMaster)
    LinkNetworkHooks.SwitchAudioMaster(active, "optocore: switched by other engine");
  if (LinkScreenHooks.RefreshAudioIOPorts) LinkScreenHooks.RefreshAudioIOPorts();
  BuildConsoleButtons();
}

void Optocore_ReceiveDeviceInfo(const uint8_t* m) {
  const int l = m[0];
  // Loop and ID both 255 stand for this console's own engine. Its type and signature go into the
  // own record of each loop.
  if (m[2] == 255 && m[3] == 255) {
    for (int loop = 0; loop < kOptocoreLoops; ++loop) {
      tOptocoreDeviceRec* own = OptocoreDevice(loop, OwnOptocoreID[loop]);
      if (!own) continue;
      own->DeviceType = m[4];
      std::memcpy(own->Signature, m + 5, 8);
    }
    if (tOptocoreDeviceRec* own = OptocoreDevice(0, OwnOptocoreID[0])) {
      const int version = OptocoreDeviceVersion(*own);
      // Set before the status request below, which picks its message type by version. A version of
      // 0 keeps the earlier one.
      if (version != 0) OptocoreVersion = version;
    }
    for (int loop = 0; loop < kOptocoreLoops; ++loop)
      if (OptocoreLoopUsed(loop))
        Optocore_SendShort(
            OptocoreVersion > kOptocoreOldVersion ? optotype::RequestStatus : optotype::RequestOldStatus, loop, 255);
    for (int loop = 0; loop < kOptocoreLoops; ++loop)
      if (OptocoreLoopUsed(loop) && !OptocoreLoopSetup[loop][5]) SendApplicationRunning(loop, 255, 1);
    return;
  }
  tOptocoreDeviceRec* r = OptocoreDevice(m[2], m[3]);
  if (!r) return;
  if (l == 15) {
    int type = m[4];
    // In the 15-byte form, m[5] refines these types: 144 with 5 becomes 32, and 146 with 6 becomes
    // 37. Other values of m[5] leave the type as it came.
    if ((type >= 144 && type <= 146) || type == 148 || type == 149) {
      const int plus = type == 146 || type == 149 ? 1 : 0;
      if (m[5] == 5) type = 32 + plus;
      if (m[5] == 6) type = 36 + plus;
      if (m[5] == 7) type = 34 + plus;
    }
    r->DeviceType = static_cast<uint8_t>(type);
    std::memcpy(r->Signature, m + 7, 8);
  } else {
    r->DeviceType = m[4];
    std::memcpy(r->Signature, m + 5, 8);
  }
  const int id = m[3];
  const int t = r->DeviceType;
  if (id >= 10 && id <= 23 && t != 0 && !(t >= 48 && t <= 67) && t != 255)
    Optocore_SendShort(optotype::RequestPortSettings, m[2], id);
  BuildConsoleButtons();
}

void Optocore_ReceiveMap(const uint8_t* m) {
  tOptocoreDeviceRec* r = OptocoreDevice(m[2], m[3]);
  if (!r) return;
  // At most eight words, low byte first. A shorter message leaves the remaining descriptors as
  // they were.
  const int n = std::min(m[0] - 4, 16);
  for (int i = 0; i + 1 < n; i += 2)
    r->SlotDescriptors[i / 2] = static_cast<uint16_t>(m[4 + i] | m[5 + i] << 8);
  Optocore_ApplyRemoteMap(m[2], m[3]);
}

namespace {

bool AnalogInputCode(int Code) {
  return Code == 2 || Code == 4 || Code == 10 || Code == 21 || Code == 22 || Code == 24 || Code == 35;
}

// Channels of a dual device's descriptor.
int DescriptorChannels(uint16_t w) { return (w & 0xFF) == 0xFF ? 0 : std::min(8, (w >> 8) + 1); }

// Cards of h in slots 1 to count (at most 7; the eighth in Slot8) from
// element First on.
void FillSlots(tIODeviceData& d, int First, int Count, uint8_t h, uint8_t& Slot8) {
  for (int i = 0; i < std::min(Count, 7); ++i) d.SlotData[size_t(First + i)] = static_cast<uint16_t>(h << 8);
  if (Count > 7) Slot8 = h;
}

}  // namespace

// Rebuilds the rack's type and card list from what the device reported. Inputs fill elements 0 to
// 6 and outputs 7 to 13 of SlotData; the eighth of each has its own field.
void Optocore_ApplyRemoteMap(int Loop, int ID) {
  const tOptocoreDeviceRec* dev = OptocoreDevice(Loop, ID);
  int lead = RackOnOptocoreDevice(Loop, ID);
  if (!dev || lead < 1 || lead >= kRackCount) return;
  const int t = dev->DeviceType;
  const bool dual = t >= 34 && t <= 37;
  int partner = -1;
  if (dual) {
    const int type = RackTable[lead].RackType;
    partner = FindRackByTypeAndPort(type, RackTable[lead].EnginePort);
    // The lead must be the first half of the pair. If the lookup found the second half, types 32
    // or 38, the two change places.
    if (partner >= 0 && (type == 32 || type == 38)) std::swap(lead, partner);
    const bool first = t == 34 || t == 36;
    RackTable[lead].RackType = first ? 31 : 37;
    if (partner >= 0) {
      RackTable[partner].RackType = first ? 32 : 38;
      RackTable[partner].Flags = RackTable[lead].Flags | RackFlag::Present | RackFlag::Answers;
    }
  } else {
    RackTable[lead].RackType = t == 146 || t == 149 ? 35 : t > 143 ? 24 : t == 33 ? 36 : 23;
  }
  tRackRec& r = RackTable[lead];
  r.Flags |= RackFlag::Present | RackFlag::Answers;
  tIODeviceData& d = r.DeviceData;
  d.SlotData.fill(0);
  d.OptoSlot8in = d.OptoSlot8out = 0;
  if (!dual) {
    int in = 0, out = 0;
    for (int s = 0; s < 8; ++s) {
      const uint16_t kind = OptocoreSlotCardKind(lead, s);
      // One slot can hold two card codes, low byte first, with 0 for none. Inputs and outputs are
      // packed in the order found, so an element's index is not the slot number.
      for (int code : {kind & 0xFF, kind >> 8}) {
        if (code == 0) continue;
        if (AnalogInputCode(code)) {
          if (in < 7)
            d.SlotData[size_t(in++)] = static_cast<uint16_t>(code << 8);
          else
            d.OptoSlot8in = static_cast<uint8_t>(code);
        } else if (out < 7) {
          d.SlotData[size_t(7 + out++)] = static_cast<uint16_t>(code << 8);
        } else {
          d.OptoSlot8out = static_cast<uint8_t>(code);
        }
      }
    }
    return;
  }
  const auto& w = dev->SlotDescriptors;
  int inputs = DescriptorChannels(w[0]) + DescriptorChannels(w[2]);
  int outputs = DescriptorChannels(w[1]) + DescriptorChannels(w[3]);
  // Above 80 kHz a card takes two channels, so 16 channels make 8 cards.
  if (ConsoleSampleFrequency > 80000) {
    inputs /= 2;
    outputs /= 2;
  }
  const uint8_t h = inputs > 7 || outputs > 7 ? 0x21 : 0x19;
  FillSlots(d, 0, inputs, h, d.OptoSlot8in);
  FillSlots(d, 7, outputs, h, d.OptoSlot8out);
  if (partner < 0) return;
  tIODeviceData& p = RackTable[partner].DeviceData;
  // The second half takes what the first cannot hold: 12 inputs put 8 on the lead and 4 on the
  // partner.
  if (inputs > 8) FillSlots(p, 0, inputs - 8, h, p.OptoSlot8in);
  if (outputs > 8) FillSlots(p, 7, outputs - 8, h, p.OptoSlot8out);
}

void Optocore_ReceiveControl(const uint8_t* m) {
  const int rack = RackOnOptocoreDevice(m[2] & 1, m[3]);
  if (rack < 1 || rack >= kRackCount || !TheConsole) return;
  const int first = m[5];
  // Reads the bytes that Optocore_ServiceGroupLinks writes, starting at socket m[5]. Sockets
  // without an analog settings card are skipped but still use up their byte.
  for (int k = 0; 6 + k < m[0]; ++k) {
    const int socket = first + k;
    const int slot = socket / kSocketsPerSlot + 1;
    if (slot > kInputSlots) break;
    if (!AnalogSettingsCard(RackTable[rack].Slots[slot][0])) continue;
    const uint8_t d = m[6 + k];
    const auto id = static_cast<uint16_t>(RackInputSocketGroup(rack) << 8 | socket);
    const tChannel* ch = TheConsole->FindChannelID(id);
    tModule* module = ch && ch->Count() > 0 ? ch->Module(0) : nullptr;
    if (!module) continue;
    // Undoes AnalogSettingByte: 0x92 gives 18 - 6 = 12 dB with phantom on.
    TakeSetting(module->FindController(0, ci::socket::AnalogGain), static_cast<float>((d & 0x7F) - kGainByteOffset));
    TakeSetting(module->FindController(0, ci::socket::Phantom), d & 0x80 ? 1.0f : 0.0f);
  }
}

// ---- Engine pairs ----

void Optocore_CheckPair(const tOptocoreDeviceRec& Rec, uint8_t OldFlags) {
  if (OptocoreVersion <= kOptocoreOldVersion && Rec.DeviceID >= 2) return;
  Optocore_SendTopologyRequest();
  if (Rec.DeviceID >= kOptocoreDevices) return;
  const tOptocoreDeviceRec& partner = OptocoreDevices[Rec.Loop & 1][Rec.DeviceID ^ 1];
  if (!OptocoreDeviceOnline(Rec.Flags) || !OptocoreDeviceOnline(partner.Flags)) return;
  // Callers that pass the record's current flags as OldFlags always stop here, so for them the
  // call does no more than request the topology.
  if (!((Rec.Flags ^ OldFlags) & (ofStandby | ofActiveHalf))) return;
  // The pair now says otherwise than this console's audio-master state:
  // the operator sees it on the Console Network panel.
  if (OptocorePairDecision(Rec) != OptocoreAudioMaster() && ConsolesConnected() && LinkNetworkHooks.RefreshNetworkPanel)
    LinkNetworkHooks.RefreshNetworkPanel();
}

// Rec must be the entry in OptocoreDevices itself and not a copy, because its address is compared
// with the own record. Without a mirroring peer nothing is switched.
void Optocore_DetectSelfAndMirror(const tOptocoreDeviceRec& Rec, uint8_t OldFlags) {
  if (!ModelNetworkHooks.MirroringPeer || !ModelNetworkHooks.MirroringPeer()) return;
  if (LinkNetworkHooks.PartnerRefusesSwitching && LinkNetworkHooks.PartnerRefusesSwitching()) return;
  Optocore_CheckPair(Rec, OldFlags);
  const int loop = Rec.Loop & 1;
  const int own = OwnOptocoreID[loop];
  if (own >= kOptocoreDevices) return;
  const tOptocoreDeviceRec& ownRec = OptocoreDevices[loop][own];
  const tOptocoreDeviceRec& partner = OptocoreDevices[loop][own ^ 1];
  const bool master = OptocoreAudioMaster();
  auto switchTo = [](bool Master, const char* Note) {
    if (LinkNetworkHooks.SwitchAudioMaster) LinkNetworkHooks.SwitchAudioMaster(Master, Note);
  };
  bool c = master;
  if (master && OptocoreDeviceOnline(OldFlags) && OptocoreDeviceOnline(partner.Flags) && !(Rec.Flags & ofPresent)) {
    // A half of the pair went: the engine that stays carries the audio.
    c = &Rec != &ownRec;
  } else if (!master && !OptocoreMirrorPresent(loop) && ownRec.DeviceType != 0) {
    switchTo(true, "optocore: mirror device not detected");
    c = true;
  } else if (master && !(ownRec.Flags & ofPresent) && !(partner.Flags & ofPresent)) {
    switchTo(false, "optocore: self not detected");
    c = false;
  }
  if (c != master) {
    if (ConsolesConnected() && LinkNetworkHooks.RefreshNetworkPanel) LinkNetworkHooks.RefreshNetworkPanel();
  } else if (!(c && (ownRec.Flags & ofStandby) && (partner.Flags & ofStandby))) {
    // The role is unchanged, so there is nothing to send, except when this console is master and
    // both halves are in standby: then the pair has to be woken.
    return;
  }
  Optocore_SwitchPair(loop, c ? 1 : 0);
}

void Optocore_SetDeviceMode(int Loop, int Standby) {
  Loop &= 1;
  const tOptocoreDeviceRec* own = OptocoreDevice(Loop, OwnOptocoreID[Loop]);
  if (!own) return;
  const int device = OptocoreVersion <= kOptocoreOldVersion ? 255 : OwnOptocoreID[Loop];
  // Standby 1 sends mode 0 and Standby 0 sends mode 1. Old devices are addressed as 255, newer
  // ones by ID.
  Optocore_SendToLoops(Loop, device, (Standby ^ 1) & 1);
  Optocore_CheckPair(*own, own->Flags);
}

void Optocore_SwitchPair(int Loop, int Master) {
  Loop &= 1;
  Master &= 1;
  const int own = OwnOptocoreID[Loop];
  const tOptocoreDeviceRec* rec = OptocoreDevice(Loop, own);
  if (OptocoreVersion <= kOptocoreOldVersion) {
    if (own > 1) return;
    // An old engine is taken out of standby before the message that selects the active half.
    if (rec && (rec->Flags & ofStandby)) Optocore_SetDeviceMode(Loop, 0);
    uint8_t m[6] = {5, optotype::ActiveStandby, static_cast<uint8_t>(Loop), 255, static_cast<uint8_t>((Master ^ 1) + 1), 0};
    Optocore_SendMessage(m);
  } else {
    // Sent to device 255 as 5 for master or 1 otherwise; the partner is then given the opposite,
    // so only one half ends up active.
    Optocore_SendToLoops(Loop, 255, Master * 4 + 1);
    const int partner = own ^ 1;
    if (partner < kOptocoreDevices && (OptocoreDevices[Loop][partner].Flags & ofPresent)) {
      if (OptocorePollState == pollstate::Polling) {
        Optocore_SendToLoops(Loop, partner, (Master ^ 1) * 4 + 1);
        // Holds the slice here until the partner answers or the request rounds run out.
        OptocoreSwitchDevices[Loop] |= 1u << partner;
      } else {
        OptocoreSwitchPending[Loop] = true;
      }
    }
  }
  if (rec) Optocore_CheckPair(*rec, rec->Flags);
}

void Optocore_SendToConsoles(const uint8_t* m) {
  // Built with an explicit length, since the message may contain zero bytes; the extra byte is the
  // checksum.
  const std::string text(reinterpret_cast<const char*>(m), static_cast<size_t>(m[0]) + 1);
  for (int l = 0; l < kOptocoreLoops; ++l)
    for (int id = 0; id < EngineCount(); ++id)
      if (!OwnID(l, id) && (OptocoreDevices[l][id].Flags & ofPresent))
        SendChat(l, id, chatkind::OptocoreMessage, text);
}

// Optocore_CheckPair calls this before it compares flags, so a request goes out even when the pair
// has not changed.
void Optocore_SendTopologyRequest() {
  tEngineHeader h;
  Engine_SetHeader(engineid::OptocoreTopology, engineid::OptocoreBand, 0, 0, h);
  Engine_SendIDValue(h, 3);
}
