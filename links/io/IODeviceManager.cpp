#include "links/io/IODeviceManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "links/devices/KCICore.h"
#include "links/engine/AudioEngine.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"

tIODeviceManager IODeviceManager;

namespace {

// The plug-in server carries this many channels each way.
constexpr int kPlugInServerChannels = 64;
// A Vessik device on a MADI or CAT5 port has the port's 56 channels.
constexpr int kVessikPortChannels = 56, kVessikChannels = 64;
// The reported rack type of an on-line Vessik device's rack.
constexpr uint16_t kVessikReportedRack = 8;

// Engine chat kind of a control record to or from a device.
constexpr int kControlKind = 14;
// Socket parameters whose values a device takes in its own form: the gain
// as the value itself, the input converter switch inverted.
constexpr uint8_t kGainParameter = 134;
constexpr uint8_t kInvertedParameter = 144;
// A Nerida card's mic-pre parameters, and the one record that carries all
// three to the card.
constexpr uint8_t kPhantomParameter = 131, kPadParameter = 137, kMicPreParameter = 140;
constexpr uint8_t kNeridaCard = 31;
constexpr uint8_t kNeridaSecondHalfDevice = 79;
// Ticks between two Vessik bursts.
constexpr int kVessikInterval = 10;

// Nearest, halves to even.
int32_t RoundEven(float v) { return int32_t(std::nearbyint(v)); }

void SendDeviceMessage(int EnginePort, int Kind, const tIODeviceControlRec& Rec) {
  uint8_t b[8];
  Rec.Bytes(b);
  Engine_SendChat(EnginePort, Kind, std::string(reinterpret_cast<const char*>(b), sizeof b));
}

bool NeridaDevice(uint8_t DeviceType) { return DeviceType == kNeridaDevice || DeviceType == kNeridaSecondHalfDevice; }

// The mic-pre settings of a socket of a Nerida card in a card slot.
void SendKCIDanteMessage(int Slot, const tIODeviceControlRec& Rec) {
  if (Slot < 0 || Slot > 1 || !KCISlots[Slot] || KCISlots[Slot]->CardType != kNeridaCard) return;
  if (Rec.ParameterID != kMicPreParameter || !KCISlots[Slot]->GetNeridaSocketData(Rec.SocketNumber)) return;
  KCISlots[Slot]->SendDanteMicPreMessage(Rec.SocketNumber);
}

// Inputs and outputs of one socket type each.
void Both(tIODevice& d, int Count, uint8_t Type) { d.CreateAllSockets(Count, Type); }
void Inputs(tIODevice& d, int Count, uint8_t Type) {
  d.SetInputCount(Count);
  d.SetInputSocketTypes(0, Count, Type);
}
void Outputs(tIODevice& d, int Count, uint8_t Type) {
  d.SetOutputCount(Count);
  d.SetOutputSocketTypes(0, Count, Type);
}

}  // namespace

void tIODeviceManager::SetDefaultSockets(tIODevice& d) {
  const uint8_t t = d.fData.DeviceType;
  switch (t) {
    case 1: case 2: Both(d, 56, 0); break;
    case 3: case 5: Both(d, 32, 0); break;
    case 4:
      Inputs(d, 48, 22);
      Outputs(d, 16, 0);
      d.SetOutputSocketTypes(0, 8, 1);
      break;
    case 6: Both(d, 16, 0); break;
    case 7:
      Inputs(d, 48, 22);
      Outputs(d, 32, 0);
      d.SetOutputSocketTypes(0, 16, 1);
      break;
    case 8: Both(d, 128, 0); break;
    case kVessikDevice: Both(d, d.fData.PortType == PortType::MADI ? kVessikPortChannels : kVessikChannels, 0); break;
    case 14: Both(d, kPlugInServerChannels, 14); break;
    case 23: case 24: case 35: case 36: Both(d, 64, 0); break;
    case 25: Both(d, 56, 25); break;
    case 26: Both(d, 56, 26); break;
    case 28: Both(d, kPlugInServerChannels, 28); break;
    case 29:
      Outputs(d, 56, 0);
      d.SetOutputSocketTypes(0, 8, 26);
      break;
    case 30: Both(d, 56, d.fData.PortType == PortType::MADI ? 26 : 0); break;
    case 31: case 32: case 33: case 37: case 38: case 40: case 44: case 48: Both(d, 64, 33); break;
    case 39: Both(d, 48, 39); break;
    case 41: Inputs(d, 16, 21); break;
    case 42: Outputs(d, 16, 1); break;
    case 43: Both(d, 16, 7); break;
    case 45: Both(d, 64, 28); break;
    case 46: Outputs(d, 16, 8); break;
    case 47: Both(d, 64, 12); break;
    case 49: Both(d, 56, 34); break;
    case 50: Inputs(d, 8, 22); break;
    case 51: case 53: case 79: Both(d, 64, t); break;
    case 52: Both(d, 48, 52); break;
    case 54: Outputs(d, 48, 54); break;
    default: break;
  }
}

tIODevice* tIODeviceManager::CreateDevice(tIODeviceList& List, uint8_t DeviceType, uint8_t PortNumber,
                                          uint8_t aPortType) {
  if (tIODevice* old = List.IODeviceOnPort(aPortType, PortNumber)) List.FreeItem(old);
  auto* d = new tIODevice(DeviceType);
  d->fData.PortNumber = PortNumber;
  d->fData.PortType = aPortType;
  SetDefaultSockets(*d);
  List.Add(d);
  return d;
}

tIODevice* tIODeviceManager::CreateDevice(int nRack) {
  if (nRack < 1 || nRack >= kRackCount) return nullptr;
  const tRackRec& r = RackTable[nRack];
  tIODevice* d = CreateDevice(SessionDeviceList(), r.RackType, r.PortNumber, r.PortType);
  CheckRackOnline(r.PortType, r.PortNumber);
  return d;
}

void tIODeviceManager::CheckRackOnline(int aPortType, int PortNumber) {
  if (!DiscoveredIODevices) return;
  if (const tIODevice* d = DiscoveredIODevices->IODeviceOnPort(aPortType, PortNumber)) SetRackOnline(*d, d->fOnLine);
}

void tIODeviceManager::SetRackOnline(const tIODevice& Device, bool IsOnLine) {
  const int nRack = RackOnEnginePort(Device.EnginePortID());
  if (nRack < 0) return;
  tRackRec& r = RackTable[nRack];
  const bool vessik = Device.fData.DeviceType == kVessikDevice;
  if (IsOnLine) {
    r.Flags |= RackFlag::Present | RackFlag::Answers;
    if (vessik) r.DeviceData.RackType = kVessikReportedRack;
  } else {
    r.Flags &= uint8_t(~RackFlag::Answers);
    if (vessik && r.DeviceData.RackType == kVessikReportedRack) r.DeviceData.RackType = 0;
  }
}

// ---- Control values to the devices ----

void tIODeviceManager::SendControllerValue(uint8_t aPortType, uint8_t PortNumber, float Value, uint16_t Socket,
                                           uint8_t Parameter) {
  if (aPortType == PortType::CardSlot)
    SendKCIControllerValue(PortNumber, Parameter, Value, Socket);
  else
    SendRemoteControllerValue(aPortType, PortNumber, Value, Socket, Parameter);
}

void tIODeviceManager::SendRemoteControllerValue(uint8_t aPortType, uint8_t PortNumber, float Value, uint16_t Socket,
                                                 uint8_t Parameter) {
  tIODevice* d = DiscoveredIODevices ? DiscoveredIODevices->IODeviceOnPort(aPortType, PortNumber) : nullptr;
  if (!d || !d->fOnLine) return;
  tIODeviceControlRec rec;
  rec.ParameterID = Parameter;
  rec.SocketNumber = Socket;
  if (Parameter == kGainParameter)
    rec.IntValue = FloatBits(Value);
  else if (Parameter == kInvertedParameter)
    rec.IntValue = 1 - RoundEven(Value);
  else
    rec.IntValue = RoundEven(Value);
  if (d->OutputQueue)
    d->OutputQueue->QueueControlMessage(rec);
  else
    SendDeviceMessage(d->EnginePortID(), kControlKind, rec);
}

void tIODeviceManager::SendKCIControllerValue(int Slot, uint8_t Parameter, float Value, uint16_t Socket) {
  if (Slot < 0 || Slot > 1 || !DiscoveredIODevices || !KCISlots[Slot]) return;
  if (!SessionDeviceList().IODeviceOnPort(PortType::CardSlot, Slot)) return;
  tIODevice* d = DiscoveredIODevices->IODeviceOnPort(PortType::CardSlot, Slot);
  if (!d || !NeridaDevice(d->fData.DeviceType)) return;
  tKCISlot& slot = *KCISlots[Slot];
  switch (Parameter) {
    case kPhantomParameter: slot.SetDanteIoPhantom(Socket, std::trunc(Value) != 0); break;
    case kGainParameter: slot.SetDanteIoGain(Socket, Value); break;
    case kPadParameter: slot.SetDanteIoPad(Socket, std::trunc(Value) != 0); break;
    default: return;
  }
  if (!slot.GetNeridaSocketData(Socket)) return;
  tIODeviceControlRec rec;
  rec.ParameterID = kMicPreParameter;
  rec.SocketNumber = Socket;
  rec.IntValue = RoundEven(Value);
  if (d->OutputQueue)
    d->OutputQueue->QueueControlMessage(rec);
  else
    SendKCIDanteMessage(d->fData.PortNumber, rec);
}

void tIODeviceManager::ServiceDeviceQueues() {
  if (DiscoveredIODevices)
    for (int32_t i = 0; i < DiscoveredIODevices->Count(); ++i) {
      tIODevice* d = DiscoveredIODevices->IODevice(i);
      if (!d || !d->fOnLine || !d->OutputQueue) continue;
      const uint8_t type = d->fData.DeviceType;
      int n;
      if (type == kVessikDevice)
        n = VessikThrottleIntervalCount == 0 ? VessikMessageRate : 0;
      else if (NeridaDevice(type))
        n = DanteThrottleIntervalCount == 0 ? DanteMessageRate : 0;
      else
        n = std::max(d->InputCount(), d->OutputCount());
      for (int k = 0; k < n; ++k) {
        const tIODeviceControlRec* rec = d->OutputQueue->GetNextQueuedMessage();
        if (!rec) break;
        if (type == kVessikDevice)
          SendDeviceMessage(d->EnginePortID(), kControlKind, *rec);
        else if (NeridaDevice(type))
          SendKCIDanteMessage(d->fData.PortNumber, *rec);
      }
    }
  VessikThrottleIntervalCount = VessikThrottleIntervalCount == 0 ? kVessikInterval : VessikThrottleIntervalCount - 1;
  DanteThrottleIntervalCount = DanteThrottleIntervalCount == 0 ? DanteMessageInterval : DanteThrottleIntervalCount - 1;
}

void InstallIODeviceManager() {
  ModelScreenHooks.SendIODeviceControllerValue = [](uint8_t aPortType, uint8_t PortNumber, float Value,
                                                    uint16_t Socket, uint8_t Parameter) {
    IODeviceManager.SendControllerValue(aPortType, PortNumber, Value, Socket, Parameter);
  };
}
