#include "links/io/Optocore.h"

#include <string>

#include "core/lib/Log.h"

tOptocoreDeviceRec OptocoreDevices[kOptocoreLoops][kOptocoreDevices];
uint8_t OwnOptocoreID[kOptocoreLoops] = {0, 0};
bool OptocoreRemapConfirmationPending = false;
uint32_t OptocoreMapRequestMask[kOptocoreLoops] = {};
int OptocoreMessagesReceived = 0;

namespace {
struct InitTables {
  InitTables() { ClearOptocoreTables(); }
} initTables;

// Every device of a loop.
constexpr uint32_t kAllDevices = (1u << kOptocoreDevices) - 1;
}  // namespace

void ClearOptocoreTables() {
  for (int l = 0; l < kOptocoreLoops; ++l)
    for (int d = 0; d < kOptocoreDevices; ++d) {
      tOptocoreDeviceRec& r = OptocoreDevices[l][d];
      r = tOptocoreDeviceRec();
      r.Loop = static_cast<uint8_t>(l);
      r.DeviceID = static_cast<uint8_t>(d);
      for (auto& s : r.SlotDescriptors) s = 0xFFFF;
    }
}

tOptocoreDeviceRec* OptocoreDevice(int Loop, int ID) {
  if (Loop == 255) {
    Loop = 0;
    ID = OwnOptocoreID[0];
  } else if (Loop > 1 || Loop < 0) {
    Loop = 0;
  }
  if (ID >= 48 && ID <= 51) {
    ID -= 44;
  } else if (ID > 23 || ID < 0) {
    ID = OwnOptocoreID[Loop];
  }
  if (ID == 255 || ID < 0 || ID >= kOptocoreDevices) return nullptr;
  return &OptocoreDevices[Loop][ID];
}

bool OptocoreKnownConsole(int PortID) {
  if (PortID < 128 || PortID > 255) return false;
  const int id = OptocoreDeviceID(PortID);
  if (id < 0 || id >= kOptocoreDevices) return false;
  const tOptocoreDeviceRec& r = OptocoreDevices[IsOptocoreLoop2(PortID) ? 1 : 0][id];
  return r.DeviceType == kOptocoreConsoleEngine && (r.Flags & ofPresent);
}

void Optocore_ReceiveMessage(int PortID, const uint8_t* Message, int Length, bool ViaChat) {
  // L bytes and their 8-bit sum; L = 0 is a NAK.
  if (!Message || Length < 1) return;
  const int l = Message[0];
  bool good = l >= 4 && l + 1 <= Length;
  if (good) {
    uint8_t sum = 0;
    for (int i = 0; i < l; ++i) sum = static_cast<uint8_t>(sum + Message[i]);
    good = sum == Message[l];
  }
  if (!good) {
    if (Logging.Optocore) LogLine("Optocore message rejected from port " + std::to_string(PortID) + (ViaChat ? " (chat)" : ""));
    return;
  }
  ++OptocoreMessagesReceived;
}

void ReceiveApplicationRunning(int Loop, int Device, int State) {
  if (Logging.Optocore)
    LogLine("ReceiveApplicationRunning(" + std::to_string(Loop) + ", " + std::to_string(Device) + ", " +
            std::to_string(State) + ")");
  tOptocoreDeviceRec* r = Loop >= 0 && Loop < kOptocoreLoops && Device >= 0 && Device < kOptocoreDevices
                              ? &OptocoreDevices[Loop][Device]
                              : nullptr;
  if (!r) return;
  if (State != 0)
    r->Flags |= ofRunning;
  else
    r->Flags &= static_cast<uint8_t>(~ofRunning);
}

void ReceivePollingTimeslice(int Loop, int Device, bool Acknowledged) {
  if (Logging.Optocore)
    LogLine("ReceivePollingTimeslice: ID = " + std::to_string(Loop) + "." + std::to_string(Device) +
            ", Ack = " + std::to_string(Acknowledged ? 1 : 0));
  if (Acknowledged || Loop < 0 || Loop >= kOptocoreLoops || Device < 0 || Device >= kOptocoreDevices) return;
  // A hand-over: the sender no longer holds the timeslice.
  OptocoreDevices[Loop][Device].Flags &= static_cast<uint8_t>(~ofTimeslice);
}

void Optocore_SetRequestMask(int Loop, int Device) {
  if (Loop == 255 && Device == 255) {
    for (auto& m : OptocoreMapRequestMask) m = kAllDevices;
    return;
  }
  if (Loop < 0 || Loop >= kOptocoreLoops || Device < 0 || Device >= kOptocoreDevices) return;
  OptocoreMapRequestMask[Loop] |= 1u << Device;
}
