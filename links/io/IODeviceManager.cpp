/*
 * Matches the devices heard on engine ports with the session's configured ones and keeps the rack
 * table's on-line flags in step. Incoming chat messages enter through ReceiveDeviceMessage, which
 * settles the port and passes them to the discovery or control handler; discovery creates or
 * refreshes a discovered device and marks its rack. Outgoing socket values become records that
 * wait in the device's queue or go at once, and ServiceDeviceQueues sends the waiting ones in
 * timed bursts. Nerida cards differ: the value is stored in the card slot first, and the record
 * only tells which socket to send.
 */
#include "links/io/IODeviceManager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "links/devices/KCICore.h"
#include "core/engine/AudioEngine.h"
#include "core/model/IODevices.h"
#include "core/model/RackTable.h"
#include "core/engine/EngineHeader.h"
#include "links/metering/Metering.h"

tIODeviceManager IODeviceManager;

namespace {

// The plug-in server carries this many channels each way.
constexpr int kPlugInServerChannels = 64;
// A Vessik device on a MADI or CAT5 port has the port's 56 channels.
constexpr int kVessikPortChannels = 56, kVessikChannels = 64;
// The reported rack type of an on-line Vessik device's rack.
constexpr uint16_t kVessikReportedRack = 8;

// Engine chat kinds of the device messages.
constexpr int kDiscoveryKind = 13;
constexpr int kControlKind = 14;
// Discovery: the sender kinds and the device types they stand for, and
// the sub-types.
constexpr uint8_t kConsoleSender = 1, kVessikSender = 2;
// Discovery messages carry no device type; a console sender is filed under this type.
constexpr uint8_t kConsoleDevice = 26;
// Values of byte 1 of a received discovery message.
constexpr uint8_t kAnnounce = 0, kSocketReport = 0x11, kReplyIgnored = 2;
// Values of byte 1 of a reply. An incoming 2 is dropped, so a receive-only reply is never answered
// with another message.
constexpr uint8_t kReplyNew = 1, kReplyReceiveOnly = 2, kReplyOnLine = 16;
// The most sockets a device reports each way.
constexpr int kMaxDeviceSockets = 64, kMaxWideDeviceSockets = 128;
constexpr uint8_t kWideDevice = 8;
// Socket parameters whose values a device takes in its own form: the gain
// as the value itself, the input converter switch inverted.
constexpr uint8_t kGainParameter = 134;
// The switch goes out as 1 minus the rounded value: 1 becomes 0 and 0 becomes 1.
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

// Low byte first: the bytes 0x34 0x12 give 0x1234.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// An engine port a device can sit on: one the port types name.
bool ValidEnginePort(int Port) {
  // Splitting the port into type and number and joining them again must give the same port;
  // numbers that belong to no port type do not survive the round trip.
  return Port > 0 && Port < 256 && MakeEnginePortID(EnginePortType(Port), EnginePortNumber(Port)) == Port;
}

int RackOfDevice(const tIODevice& d) { return RackOnEnginePort(d.EnginePortID()); }

bool NeridaDevice(uint8_t DeviceType) { return DeviceType == kNeridaDevice || DeviceType == kNeridaSecondHalfDevice; }

// The mic-pre settings of a socket of a Nerida card in a card slot.
void SendKCIDanteMessage(int Slot, const tIODeviceControlRec& Rec) {
  // Only the record's socket number reaches the card. The slot sends the settings it holds at that
  // moment, so they must be stored there before the record is queued or passed here.
  if (Slot < 0 || Slot > 1 || !KCISlots[Slot] || KCISlots[Slot]->CardType != kNeridaCard) return;
  if (Rec.ParameterID != kMicPreParameter || !KCISlots[Slot]->GetNeridaSocketData(Rec.SocketNumber)) return;
  KCISlots[Slot]->SendDanteMicPreMessage(Rec.SocketNumber);
}

// Inputs and outputs of one socket type each.
void Both(tIODevice& d, int Count, uint8_t Type) { d.CreateAllSockets(Count, Type); }
// The count is set first, so that the sockets exist when their types are filled in.
void Inputs(tIODevice& d, int Count, uint8_t Type) {
  d.SetInputCount(Count);
  d.SetInputSocketTypes(0, Count, Type);
}
void Outputs(tIODevice& d, int Count, uint8_t Type) {
  d.SetOutputCount(Count);
  d.SetOutputSocketTypes(0, Count, Type);
}

}  // namespace

// Reads the port type as well as the device type, so both must be set before the call. Where a
// case sets output types twice, the second call overrides the first sockets only. A type without a
// case keeps the sockets it was constructed with.
void tIODeviceManager::SetDefaultSockets(tIODevice& d) {
  const uint8_t t = d.fData.DeviceType;
  switch (t) {
    case 1: case 2: Both(d, 56, 0); break;
    case 3: case 5: Both(d, 32, 0); break;
    case 4:
      // 48 inputs of type 22 and 16 outputs: 0 to 7 end as type 1, 8 to 15 stay type 0.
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
    // 56 sockets each way on a MADI port, 64 on any other port type.
    case kVessikDevice: Both(d, d.fData.PortType == PortType::MADI ? kVessikPortChannels : kVessikChannels, 0); break;
    case 14: Both(d, kPlugInServerChannels, 14); break;
    case 23: case 24: case 35: case 36: Both(d, 64, 0); break;
    case 25: Both(d, 56, 25); break;
    case 26: Both(d, 56, 26); break;
    case 28: Both(d, kPlugInServerChannels, 28); break;
    // No inputs are set here; of the 56 outputs the first 8 become type 26 and the other 48 stay
    // type 0.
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
    // For these three the socket type has the same number as the device type.
    case 51: case 53: case 79: Both(d, 64, t); break;
    case 52: Both(d, 48, 52); break;
    case 54: Outputs(d, 48, 54); break;
    default: break;
  }
}

tIODevice* tIODeviceManager::CreateDevice(tIODeviceList& List, uint8_t DeviceType, uint8_t PortNumber,
                                          uint8_t aPortType) {
  // Frees the old device even when it has the same type, so a pointer to it taken before this call
  // must not be used afterwards.
  if (tIODevice* old = List.IODeviceOnPort(aPortType, PortNumber)) List.FreeItem(old);
  auto* d = new tIODevice(DeviceType);
  d->fData.PortNumber = PortNumber;
  d->fData.PortType = aPortType;
  // Must follow the port type assignment above, because types 30 and kVessikDevice choose their
  // sockets by it.
  SetDefaultSockets(*d);
  List.Add(d);
  return d;
}

tIODevice* tIODeviceManager::CreateDevice(int nRack) {
  if (nRack < 1 || nRack >= kRackCount) return nullptr;
  // The rack's type and port must already be in the table; the device is built from them.
  const tRackRec& r = RackTable[nRack];
  tIODevice* d = CreateDevice(SessionDeviceList(), r.RackType, r.PortNumber, r.PortType);
  CheckRackOnline(r.PortType, r.PortNumber);
  return d;
}

void tIODeviceManager::CheckRackOnline(int aPortType, int PortNumber) {
  if (!DiscoveredIODevices) return;
  // Without a discovered device on the port the rack's flags stay as they are.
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
    // Only Answers is cleared. Present stays set, so a rack that was heard once still counts as
    // present after it falls silent.
    r.Flags &= uint8_t(~RackFlag::Answers);
    // Cleared only while it still holds the value set on coming on line; another reported type is
    // left alone.
    if (vessik && r.DeviceData.RackType == kVessikReportedRack) r.DeviceData.RackType = 0;
  }
}

// ---- Control values to the devices ----

void tIODeviceManager::SendControllerValue(uint8_t aPortType, uint8_t PortNumber, float Value, uint16_t Socket,
                                           uint8_t Parameter) {
  // For a card slot the port number is the slot index, 0 or 1.
  if (aPortType == PortType::CardSlot)
    SendKCIControllerValue(PortNumber, Parameter, Value, Socket);
  else
    SendRemoteControllerValue(aPortType, PortNumber, Value, Socket, Parameter);
}

void tIODeviceManager::SendRemoteControllerValue(uint8_t aPortType, uint8_t PortNumber, float Value, uint16_t Socket,
                                                 uint8_t Parameter) {
  tIODevice* d = DiscoveredIODevices ? DiscoveredIODevices->IODeviceOnPort(aPortType, PortNumber) : nullptr;
  if (!d) return;
  if (!d->fOnLine) {
    // Kept for its return, unless nothing will send it: no queue, or a
    // rack that only listens.
    const int rack = RackOfDevice(*d);
    // Without a queue an off-line device has nowhere to keep the value. Past this point an
    // off-line device therefore has a queue, and the direct send below is reached only by one on
    // line.
    if (!d->OutputQueue || (rack > 0 && RackTable[rack].ConnectState == RackConnect::ReceiveOnly)) return;
  }
  tIODeviceControlRec rec;
  rec.ParameterID = Parameter;
  rec.SocketNumber = Socket;
  // The gain keeps its fraction by travelling as the bits of the float. The rest are rounded to
  // whole numbers, halves to even: 2.5 gives 2 and 3.5 gives 4.
  if (Parameter == kGainParameter)
    rec.IntValue = FloatBits(Value);
  else if (Parameter == kInvertedParameter)
    rec.IntValue = 1 - RoundEven(Value);
  else
    rec.IntValue = RoundEven(Value);
  if (d->OutputQueue) {
    d->OutputQueue->QueueControlMessage(rec);
  } else {
    uint8_t b[8];
    rec.Bytes(b);
    SendDeviceMessage(d->EnginePortID(), kControlKind, b, 8);
  }
}

void tIODeviceManager::SendKCIControllerValue(int Slot, uint8_t Parameter, float Value, uint16_t Socket) {
  // A value is taken only when the slot exists, the session has a device configured on it and a
  // Nerida card has been heard there; otherwise it is dropped without being stored.
  if (Slot < 0 || Slot > 1 || !DiscoveredIODevices || !KCISlots[Slot]) return;
  if (!SessionDeviceList().IODeviceOnPort(PortType::CardSlot, Slot)) return;
  tIODevice* d = DiscoveredIODevices->IODeviceOnPort(PortType::CardSlot, Slot);
  if (!d || !NeridaDevice(d->fData.DeviceType)) return;
  tKCISlot& slot = *KCISlots[Slot];
  // The slot's copy is updated before anything is queued, since sending reads that copy and not
  // the record. Switch values are truncated, so 0.9 still means off.
  switch (Parameter) {
    case kPhantomParameter: slot.SetDanteIoPhantom(Socket, std::trunc(Value) != 0); break;
    case kGainParameter: slot.SetDanteIoGain(Socket, Value); break;
    case kPadParameter: slot.SetDanteIoPad(Socket, std::trunc(Value) != 0); break;
    default: return;
  }
  if (!slot.GetNeridaSocketData(Socket)) return;
  tIODeviceControlRec rec;
  // Gain, pad and phantom all go under this one parameter. As the queue keeps one record per
  // socket and parameter, changing all three on socket 5 between two bursts leaves one record, and
  // one message carries the latest three settings.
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
      // Records of an off-line device stay queued until it is back.
      if (!d || !d->fOnLine || !d->OutputQueue) continue;
      const uint8_t type = d->fData.DeviceType;
      // The most records this device may send on this tick. The throttle counters are shared, so
      // all Vessik devices burst on the same tick, each with its own allowance.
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
        if (type == kVessikDevice) {
          uint8_t b[8];
          rec->Bytes(b);
          SendDeviceMessage(d->EnginePortID(), kControlKind, b, 8);
        }
        else if (NeridaDevice(type))
          SendKCIDanteMessage(d->fData.PortNumber, *rec);
      }
    }
  // Counted once per tick after the loop, whether or not a device was served. A burst goes at 0
  // and reloads the counter: with 10, the next ten ticks send nothing and the eleventh sends
  // again.
  VessikThrottleIntervalCount = VessikThrottleIntervalCount == 0 ? kVessikInterval : VessikThrottleIntervalCount - 1;
  // The interval is read only on reload, so a changed setting takes effect after the running
  // countdown.
  DanteThrottleIntervalCount = DanteThrottleIntervalCount == 0 ? DanteMessageInterval : DanteThrottleIntervalCount - 1;
}

// ---- Devices ----

void tIODeviceManager::DeleteDevice(tIODeviceList& List, int aPortType, int PortNumber) {
  if (tIODevice* d = List.IODeviceOnPort(aPortType, PortNumber)) List.FreeItem(d);
}

// Always gives a device. If the port holds another type, CreateDevice frees that one and starts
// again with default sockets, so earlier pointers to it become invalid.
tIODevice* tIODeviceManager::FindDeviceReceivedFrom(int EnginePortID, uint8_t DeviceType) {
  tIODeviceList& list = DiscoveredDeviceList();
  tIODevice* d = list.IODeviceOnPort(EnginePortID);
  if (d && d->fData.DeviceType == DeviceType) return d;
  return CreateDevice(list, DeviceType, EnginePortNumber(EnginePortID), EnginePortType(EnginePortID));
}

bool tIODeviceManager::PortConformed(int aPortType, int PortNumber) const {
  const tIODevice* configured = SessionIODevices ? SessionIODevices->IODeviceOnPort(aPortType, PortNumber) : nullptr;
  const tIODevice* discovered = DiscoveredIODevices ? DiscoveredIODevices->IODeviceOnPort(aPortType, PortNumber) : nullptr;
  // False when either list is missing or has nothing on the port.
  return configured && discovered && configured->SameAs(*discovered);
}

void tIODeviceManager::ServiceAYTs() {
  if (!DiscoveredIODevices) return;
  for (int32_t i = 0; i < DiscoveredIODevices->Count(); ++i) {
    tIODevice* d = DiscoveredIODevices->IODevice(i);
    if (!d || !d->fOnLine || d->fData.DeviceType != kVessikDevice) continue;
    // Passing false counts one more silent check; a discovery message passes true. The device may
    // go off line inside this call, and since off-line devices are skipped above, the rack is
    // updated just once, at that change.
    d->ServiceAYT(false);
    if (!d->fOnLine) SetRackOnline(*d, false);
  }
}

// ---- Device messages ----

void tIODeviceManager::ReceiveDeviceMessage(int Port, int MessageType, const uint8_t* Message, int Length) {
  // At least one byte is guaranteed from here on; ReceiveControlMessage reads byte 0 without
  // checking the length again.
  if (!Message || Length < 1) return;
  if (!ValidEnginePort(Port)) {
    LogLine("IODeviceManager message kind " + std::to_string(MessageType) + " from " + std::to_string(Port) +
            " refused: no engine port");
    return;
  }
  // Logged before the port is replaced below, so the log shows the port the message really came
  // from.
  if (Logging) LogDeviceMessage("from port " + std::to_string(Port), MessageType, Message, Length);
  // The rack's own port stands for the second port of a double MADI rack.
  if (const int rack = RackOnEnginePort(Port); rack > 0) Port = RackTable[rack].EnginePort;
  // Other kinds are ignored.
  if (MessageType == kDiscoveryKind)
    ReceiveDiscoveryMessage(Port, Length, Message);
  else if (MessageType == kControlKind)
    ReceiveControlMessage(Port, Length, Message);
}

void tIODeviceManager::ReceiveDiscoveryMessage(int Port, int n, const uint8_t* m) {
  // Both header bytes are needed. Leaving here, before the lookup, means that an ignored message
  // neither creates a device nor restarts its silence count.
  if (n < 2 || m[1] == kReplyIgnored) return;
  uint8_t type;
  if (m[0] == kConsoleSender)
    type = kConsoleDevice;
  else if (m[0] == kVessikSender)
    type = kVessikDevice;
  else
    return;
  tIODevice* d = FindDeviceReceivedFrom(Port, type);
  d->ServiceAYT(true);
  SetRackOnline(*d, true);
  // The reply depends on the device's own fOnLine, not on the rack flags just set: 16 when it is
  // on line, otherwise 1. A socket report sets fOnLine and gets no such reply.
  if (m[1] == kAnnounce)
    SendDiscoveryReply(Port, d->fOnLine ? kReplyOnLine : kReplyNew);
  else if (m[1] == kSocketReport)
    ReceiveSocketReport(*d, n, m);
}

// Layout: sender, sub-type, version in bytes 2 and 3, then for inputs and after them for outputs a
// two-byte count followed by one type byte per socket. With 2 inputs, their types are bytes 6 and
// 7 and the output count starts at byte 8.
void tIODeviceManager::ReceiveSocketReport(tIODevice& d, int n, const uint8_t* m) {
  // Taken before fOnLine is set, because the steps at the end run only when the device has just
  // come on line.
  const bool wasOff = !d.fOnLine;
  if (n >= 4) d.fDeviceVersion = U16(m + 2);
  d.fOnLine = true;
  const int most = d.fData.DeviceType == kWideDevice ? kMaxWideDeviceSockets : kMaxDeviceSockets;
  // One side's count and types from offset at; gives the offset after them
  // (past the message when it was cut short).
  auto side = [&](int at, bool Inputs) {
    // A message that ends before the count leaves this side unchanged; returning n makes the
    // output side stop here too.
    if (at + 2 > n) return n;
    const int reported = U16(m + at);
    const int count = std::min(reported, most);
    std::vector<uint8_t>& types = Inputs ? d.fInputSocketTypes : d.fOutputSocketTypes;
    // Counts only grow, so that types has room for the loop below; a device reporting fewer
    // sockets keeps its larger count, and the surplus sockets get type 0. Types missing from a
    // message cut short keep their old value.
    if ((Inputs ? d.InputCount() : d.OutputCount()) < count) Inputs ? d.SetInputCount(count) : d.SetOutputCount(count);
    for (int i = 0; i < count && at + 2 + i < n; ++i) types[size_t(i)] = m[at + 2 + i];
    for (size_t i = size_t(count); i < types.size(); ++i) types[i] = 0;
    // Steps by the reported count, not the limited one, to land on the next side: with 70 inputs
    // reported and 64 kept, the outputs still start at 4 + 2 + 70 = 76.
    return at + 2 + reported;
  };
  // The inner call handles the inputs and its result is where the outputs begin.
  side(side(4, true), false);
  SetRackOnline(d, true);
  const int rack = RackOfDevice(d);
  if (!wasOff || rack <= 0) return;
  if (RackTable[rack].ConnectState == RackConnect::ReceiveOnly) {
    SendDiscoveryReply(d.EnginePortID(), kReplyReceiveOnly);
    // A rack that only listens sends nothing kept for its device.
    if (d.OutputQueue) d.OutputQueue = std::make_unique<tIODeviceControlQueue>();
  } else if (RackTable[rack].ConnectState == RackConnect::FullControl && TheConsole) {
    // Under full control the console's values win, so they are sent to the device that has just
    // returned.
    TheConsole->SendRackTallys(rack);
  }
}

void tIODeviceManager::ReceiveControlMessage(int Port, int n, const uint8_t* m) {
  // Byte 0 is 0 in a device's own value and 1 in an echo. Answering only 0 keeps two ends from
  // echoing each other forever.
  if (m[0] != 0) return;
  // A device's own value: acknowledged by its echo (the devices wait for
  // it) and logged; no controller takes it.
  std::string line = "IODeviceManager value from port " + std::to_string(Port) + ":";
  // Bytes 1 to 7 are parameter, socket and a signed 32-bit value, low byte first; shorter messages
  // are logged byte by byte.
  if (n >= 8) {
    line += " parameter " + std::to_string(m[1]) + " socket " + std::to_string(U16(m + 2)) + " value " +
            std::to_string(int32_t(uint32_t(m[4]) | uint32_t(m[5]) << 8 | uint32_t(m[6]) << 16 | uint32_t(m[7]) << 24));
  } else {
    for (int i = 0; i < n; ++i) line += " " + std::to_string(m[i]);
  }
  LogLine(line);
  // Every byte goes back unchanged except the first, whatever the length.
  std::vector<uint8_t> echo(m, m + n);
  echo[0] = 1;
  SendDeviceMessage(Port, kControlKind, echo.data(), n);
}

void tIODeviceManager::SendDiscoveryReply(int Port, uint8_t SubType) {
  const uint8_t reply[4] = {0x01, SubType, 0x01, 0x00};
  SendDeviceMessage(Port, kDiscoveryKind, reply, 4);
}

void tIODeviceManager::SendDeviceMessage(int Port, int MessageType, const uint8_t* Data, int Length) {
  // The length is given explicitly so that zero bytes inside the data are kept.
  Engine_SendChat(Port, MessageType, std::string(reinterpret_cast<const char*>(Data), size_t(Length)));
  if (Logging) LogDeviceMessage("to port " + std::to_string(Port), MessageType, Data, Length);
}

void tIODeviceManager::LogDeviceMessage(const std::string& Prefix, int MessageType, const uint8_t* Data,
                                        int Length) const {
  std::string line = "IODeviceManager ";
  // Both labels are padded to the same width; any kind other than discovery is logged as control.
  line += MessageType == kDiscoveryKind ? "discovery " : "control   ";
  line += Prefix + ": ";
  for (int i = 0; i < Length; ++i) line += std::to_string(Data[i]) + " ";
  LogLine(line);
}

// ---- Nerida cards ----

void tIODeviceManager::ReceiveKciNeridaSocketData(int Slot, int Socket, const tNeridaSocketDataRec& Data,
                                                  bool FirstMessage, bool FullControl) {
  // Four cases follow. Under full control, a first report makes the console send its own settings
  // when the socket types match, and later reports are taken over as changes made at the card.
  // Without full control the card leads, and its values are taken over from the first report on.
  // The console's values change only when the configured type matches the reported one.
  if (Slot < 0 || Slot > 1 || !KCISlots[Slot]) return;
  tNeridaSocketDataRec* rec = KCISlots[Slot]->GetNeridaSocketData(Socket);
  const tIODevice* configured = SessionDeviceList().IODeviceOnPort(PortType::CardSlot, Slot);
  // Done before the check on rec, so a report for a socket the slot does not know still registers
  // the card.
  tIODevice* discovered = FindDeviceReceivedFrom(PortID::FirstCardSlot + Slot, kNeridaDevice);
  // True only with a configured device, so the cases below may rely on one when it holds.
  const bool match = configured && discovered && int(configured->GetInputSocketType(Socket)) == Data.SocketType;
  if (!rec) return;
  auto copyMicPre = [&] {
    rec->Gain = Data.Gain;
    rec->Pad = Data.Pad;
    rec->Phantom = Data.Phantom;
  };
  auto setDiscoveredType = [&] {
    rec->SocketType = Data.SocketType;
    discovered->SetInputSocketType(Socket, uint8_t(Data.SocketType));
  };
  // The card's values become the console's as if the rack had reported
  // them.
  auto apply = [&] {
    if (!configured) return;
    // The three values are passed on one by one under the parameter numbers for gain, pad and
    // phantom, with the configured device's engine port as the band. The gain goes as float bits,
    // as in SendRemoteControllerValue.
    tEngineHeader h;
    h.Module = 11;
    h.Band = configured->EnginePortID();
    h.Channel = uint16_t(Socket);
    h.Parameter = 134;
    ReceiveRackControl(h, FloatBits(Data.Gain));
    h.Parameter = 137;
    ReceiveRackControl(h, Data.Pad ? 1 : 0);
    h.Parameter = 131;
    ReceiveRackControl(h, Data.Phantom ? 1 : 0);
  };
  if (FullControl && FirstMessage) {
    setDiscoveredType();
    if (match) {
      // The card's values are deliberately not copied here: the slot's copy remains the one to
      // send, and the console's settings follow through the tallys.
      rec->DataDirty = true;
      const int rack = configured ? RackOnEnginePort(configured->EnginePortID()) : -1;
      // The channel ID holds the rack's input group in the high byte and the socket in the low
      // byte: group 3, socket 5 gives 0x0305.
      if (rack > 0 && TheConsole)
        if (tChannel* ch = TheConsole->FindChannelID(uint16_t(RackInputSocketGroup(rack) << 8 | Socket)))
          TheConsole->SendInputSocketTallys(ch->ID());
    } else {
      // With differing types the console's settings do not fit the socket, so the card's own are
      // only stored and the console is left alone.
      copyMicPre();
    }
  } else if (FullControl) {
    if (match) {
      copyMicPre();
      apply();
    }
  } else if (FirstMessage) {
    setDiscoveredType();
    // Stored even without a match, so that the slot's copy reflects the card.
    copyMicPre();
    if (match) {
      apply();
      // Slot and console now both hold the card's values, so nothing is left to send.
      rec->DataDirty = false;
    }
  } else if (match && rec->SocketType == Data.SocketType) {
    // Here the type from an earlier report must also agree, since later reports do not update it.
    copyMicPre();
    apply();
  }
}

void InstallIODeviceManager() {
  // The lambda captures nothing and uses the global manager, so it stays valid for the whole run.
  ModelScreenHooks.SendIODeviceControllerValue = [](uint8_t aPortType, uint8_t PortNumber, float Value,
                                                    uint16_t Socket, uint8_t Parameter) {
    IODeviceManager.SendControllerValue(aPortType, PortNumber, Value, Socket, Parameter);
  };
}
