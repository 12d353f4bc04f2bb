#include "links/io/IODeviceManager.h"

#include "links/io/IODevices.h"
#include "links/io/RackTable.h"

tIODeviceManager IODeviceManager;

namespace {

// The plug-in server carries this many channels each way.
constexpr int kPlugInServerChannels = 64;
// A Vessik device on a MADI or CAT5 port has the port's 56 channels.
constexpr int kVessikPortChannels = 56, kVessikChannels = 64;
// The reported rack type of an on-line Vessik device's rack.
constexpr uint16_t kVessikReportedRack = 8;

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
