/*
 * Receives the engine's messages and turns them into changes of the console's controls, the rack
 * table and the screens. InstallReceiveDispatcher hooks EngineReceiveDispatcher into the engine
 * link; from there a message goes by module and ID to the handlers for overs, rack controls,
 * device data, card slots, chat and meters. Most of them work out the rack from the engine port in
 * the header and then update RackTable or a controller. Chat is checked for length and, for some
 * kinds, for its sender before it acts. Racks that come on line on a console that is not the main
 * one wait in a list, which ServiceRackRestarts must be called repeatedly to work off.
 */
#include "links/metering/Metering.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/lib/ByteOrder.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/EngineAddressing.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/SocketModules.h"
#include "core/modules/VideoLinkModule.h"
#include "links/devices/RackVoltages.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Sys.h"
#include "core/engine/EngineIDs.h"
#include "core/engine/EngineWords.h"
#include "links/io/CardBoxMessages.h"
#include "links/io/IODeviceManager.h"
#include "links/io/Optocore.h"
#include "links/io/OptocoreMaps.h"
#include "links/io/OptocoreRing.h"
#include "core/model/RackTable.h"
#include "links/metering/LinkHooks.h"
#include "core/model/MeterLists.h"

namespace {

// The mask limits the number to four digits (0x1F gives "001F"), so the buffer holds it with its
// terminator.
std::string Hex4(uint32_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%.4X", v & 0xFFFF);
  return buf;
}

// The data words of a message as bytes, little-endian, never beyond what
// the message carries.
struct tMessageBytes {
  // Zero-filled, so bytes beyond Length read as 0 and not as leftovers.
  uint8_t Bytes[EngineReceiveBufferWords * 4] = {};
  int Length = 0;
  tMessageBytes(const uint32_t* Words, int Count) {
    // A negative count becomes 0 and a too large one is cut to the buffer without notice; Length
    // tells what was really taken.
    Count = std::clamp(Count, 0, EngineReceiveBufferWords);
    for (int i = 0; i < Count; ++i) enginewords::StoreLE(Bytes + 4 * i, Words[i]);
    Length = 4 * Count;
  }
};

// The word is read as signed: FF FF FF FF gives -1, a value the engine lock command accepts.
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(enginewords::LoadLE(p)); }

// The fewest text bytes each chat kind reads; 0 for kinds that do nothing.
int ChatMinimumLength(int Kind) {
  // These minimums are what make the fixed offsets in ReceiveEngineChat and ReceiveRemoteCommand
  // valid, so a kind that starts reading a further byte needs its number raised here.
  switch (Kind) {
    case chatkind::Text:
    case chatkind::RemapNotice:
    case chatkind::MapRequest:
    case chatkind::OptocoreMessage:
    case chatkind::DeviceMessage:
    case chatkind::DeviceRackControl: return 1;
    // A missing third byte means "stopped" or "hand-over".
    case chatkind::ApplicationRunning:
    case chatkind::PollingTimeslice:
    case chatkind::CardListRequest: return 2;
    case chatkind::OutputEngineIDRequest:
    case chatkind::OutputEngineIDs: return 3;
    // Loop, sender and the seven cards of output slots 9 to 15.
    case chatkind::CardList: return 9;
    // A console command: the 20-byte network header.
    case chatkind::RemoteCommand: return 20;
    default: return 0;
  }
}

// Kinds that change this console's maps, devices or state on another
// console's word: only a console known in the device table is heard.
bool ChatFromConsolesOnly(int Kind) {
  // Text, ApplicationRunning, PollingTimeslice and the two device kinds are not in this list and
  // are heard from ports without a known console too.
  return Kind == chatkind::RemapNotice || Kind == chatkind::MapRequest || Kind == chatkind::OptocoreMessage ||
         Kind == chatkind::RemoteCommand || Kind == chatkind::CardListRequest || Kind == chatkind::CardList ||
         Kind == chatkind::OutputEngineIDRequest || Kind == chatkind::OutputEngineIDs;
}

void LogChatRefused(int Band, int Kind, const std::string& why) {
  LogLine("Engine chat kind " + std::to_string(Kind) + " from engine port " + std::to_string(Band) + " refused: " +
          why);
}


// Rack 0 passes, as it stands for the local IO; the searches through RackTable in this code start
// at 1.
bool ValidRack(int Rack) { return Rack >= 0 && Rack < kRackCount; }

// A rack command from another console names a card slot by the sender's
// rack (port type, port number, rack type, slot position); on this console
// it becomes the socket number of that slot on the matching rack, -1 when
// no rack matches or the position is no slot.
int32_t RemoteRackSocket(int32_t Index) {
  // Unsigned, so that a port type of 128 or more is not sign-extended by the shift. 0x02010309
  // reads as port type 2, port number 1, rack type 3, position 9.
  const uint32_t u = static_cast<uint32_t>(Index);
  const int portType = static_cast<int>(u >> 24), portNumber = static_cast<int>((u >> 16) & 0xFF);
  const int rackType = static_cast<int>((u >> 8) & 0xFF), position = static_cast<int>(u & 0xFF);
  if (position >= kRackSlots) return -1;
  int32_t socket = -1;
  // Rows without an engine port are skipped. The search does not stop at a match, so of several
  // matching racks the last one gives the socket.
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    if (rec.EnginePort == 0 || rec.PortType != portType || rec.PortNumber != portNumber || rec.RackType != rackType)
      continue;
    // Each card slot covers eight sockets, and positions from 8 on lie in a second group 50
    // higher. On rack 4, position 3 gives 32 * 256 + 24 = 8216 and position 9 gives 82 * 256 + 8 =
    // 21000.
    socket = position < 8 ? (28 + r) * 256 + position * 8 : (78 + r) * 256 + (position - 8) * 8;
  }
  return socket;
}

// Engine IDs a slot can be given: a device of the loops, or none.
bool ValidEngineIDValue(int32_t Value) {
  // Only the low 16 bits are judged, so 0x10005 passes as 5; ReceiveRemoteCommand drops the upper
  // bits itself afterwards. 255 means no engine.
  const int32_t v = Value & 0xFFFF;
  return (v >= 0 && v < kOptocoreDevices) || v == 255;
}

// Senders whose remote commands were refused: each is logged once.
std::set<int> RemoteCommandRefusals;

void RefuseRemoteCommand(int Band, const std::string& why) {
  // insert reports true only for a band not yet in the set, so a sender's later refusals stay
  // silent even when their reason differs.
  if (RemoteCommandRefusals.insert(Band).second) LogChatRefused(Band, chatkind::RemoteCommand, why);
}

// A reported sample rate shows that the rack on that port is there.
void ReceiveSampleRatePresence(int Band) {
  // The test comes before the port is used as an index into EngineSampleRates.
  if (!((Band >= 1 && Band <= 8) || Band == engineid::PluginServerPort)) return;
  if (EngineSampleRates[Band] == 0.0f) return;
  const int rack = RackOnEnginePort(Band);
  // The flag is only set here; a rate of 0 leaves it as it was.
  if (ValidRack(rack)) RackTable[rack].Flags |= RackFlag::Present;
}

// Racks on line on a console that is not the main one, waiting to start
// tallying: the main console's tallies go to the rack first.
struct tRackRestart {
  int Rack;
  // A tick count in milliseconds that may wrap round, so it must be compared by difference, as
  // ServiceRackRestarts does.
  uint32_t Due;
};
// The list is created at its first use. ReceiveRackDeviceData adds and removes entries,
// ServiceRackRestarts takes out those that are due.
std::vector<tRackRestart>& PendingRackRestarts() {
  static std::vector<tRackRestart> pending;
  return pending;
}
// Counted from the report that brought the rack on line: at tick 10000 the entry is due at 10500,
// and tallying starts with the first service call at or after that.
constexpr uint32_t kRackRestartPauseMs = 500;

void ReceiveOvers(const tEngineHeader& h, uint32_t Value, bool Outputs) {
  const int socket = OverSocket(h, Outputs);
  if (socket < 0) return;
  tChannel* channel = TheConsole ? TheConsole->FindChannelID(static_cast<uint16_t>(socket)) : nullptr;
  // An empty channel has no module 0 to fetch, so it must be turned away before Items(0).
  if (!channel || channel->Count() == 0) return;
  // The socket module's over control.
  tModule* module = static_cast<tModule*>(channel->Items(0));
  if (tController* over = module->FindController(0, ci::socket::Over))
    over->SetOutputValue(true, false, static_cast<float>(Value));
  // Signalled even when the module has no over control; a value other than 0 counts as an over.
  TheConsole->SignalOver(static_cast<uint16_t>(socket), Value != 0);
}

void ReceiveRackDeviceDataMessage(int Band, const uint32_t* Data, int Words) {
  // A message too short for the whole device data block is dropped before decoding, which would
  // otherwise take the zero filling for reported data.
  if (Words * 4 < kIODeviceDataBytes) return;
  tMessageBytes bytes(Data, Words);
  const tIODeviceData report = DecodeIODeviceData(bytes.Bytes);
  // The supply voltages follow the device data when the message has them.
  const uint8_t* voltages = bytes.Length >= kIODeviceDataBytes + 8 ? bytes.Bytes + kIODeviceDataBytes : nullptr;
  // There is no break: each rack entered on this port gets the report.
  for (int r = 1; r < kRackCount; ++r) {
    const tRackRec& rec = RackTable[r];
    if (rec.EnginePort != Band) continue;
    // Ports 128 to 241 count as Optocore devices here, but only with an interface box or rack type
    // 13 or 20. Other racks take the report only in the AVB channel mode.
    const bool optocoreDevice = rec.EnginePort >= 128 && rec.EnginePort <= 241 &&
                                (IsInterfaceBoxType(rec.RackType) || rec.RackType == 13 || rec.RackType == 20);
    constexpr uint8_t kAVBChannelMode = 57;
    if (rec.ChannelMode == kAVBChannelMode || optocoreDevice) ReceiveRackDeviceData(r, report, voltages);
  }
}

void ReceiveCardSlotStateMessage(int Band, int Channel, uint32_t State) {
  constexpr uint8_t kCardRackType = 2;
  for (int r = 1; r < kRackCount; ++r)
    if (RackTable[r].RackType == kCardRackType && RackTable[r].EnginePort == Band) ReceiveRackSlotState(r, Channel, State);
}

// The rack of a rack control's band: 0 for the local IO.
int RackOfBand(int Band) { return Band == engineid::LocalIOPort ? 0 : RackOnEnginePort(Band); }

// Text must hold at least 20 bytes, which ChatMinimumLength sees to. Sub-command, command, index
// and value lie at bytes 7, 10, 12 and 16. The checks run from the command itself through its
// sender and operands to the operator lock; a failed one logs the refusal and leaves with nothing
// changed.
void ReceiveRemoteCommand(int Band, const uint8_t* Text) {
  const int command = GetU16(Text + 10);
  const int sub = GetU16(Text + 7);
  int32_t index = I32(Text + 12);
  int32_t value = I32(Text + 16);
  const std::string what = "command " + std::to_string(command) + "/" + std::to_string(sub);
  // Only the Audio I-O commands consoles pass to the engines they share
  // racks with: the output engine IDs (21 to 23) and the engine locks.
  const bool engineIDs = command == kAudioIOCommand && sub >= kRackCommandSubFirst && sub <= kSetAllOutputEngineIDs;
  const bool lock = command == kAudioIOCommand && sub == kLockOptocoreEngineCommand;
  if (!engineIDs && !lock) {
    RefuseRemoteCommand(Band, what + " does not travel between consoles");
    return;
  }
  // The sender's port gives both the loop and the device on it; its running flag decides whether
  // the command is heard.
  const tOptocoreDeviceRec& sender = OptocoreDevices[IsOptocoreLoop2(Band) ? 1 : 0][OptocoreDeviceID(Band)];
  if (!(sender.Flags & ofRunning)) {
    RefuseRemoteCommand(Band, what + " from an engine without a console running");
    return;
  }
  if (engineIDs) {
    // The set-all command keeps its index as sent, since only the other two name a single slot.
    if (sub != kSetAllOutputEngineIDs) {
      index = RemoteRackSocket(index);
      if (index < 0) {
        RefuseRemoteCommand(Band, what + " names no rack slot of this console");
        return;
      }
    }
    // Judged before the marker bit is added below: engine ID 5 goes on as 0x10005, and 255 as
    // 0x100FF.
    if (!ValidEngineIDValue(value)) {
      RefuseRemoteCommand(Band, what + " with engine ID " + std::to_string(value & 0xFFFF));
      return;
    }
    // Bit 16: not to be passed to the shared engines again.
    value = (value & 0xFFFF) + 0x10000;
  } else {
    // The loop is in bits 8 to 15 and the engine in bits 0 to 7: 0x0103 is engine 3 on loop 1 and
    // goes on as 0x20103. The value may be -1, 0 or 1.
    const int loop = (index >> 8) & 0xFF, engine = index & 0xFF;
    if (loop >= kOptocoreLoops || engine >= 16 || value < -1 || value > 1) {
      RefuseRemoteCommand(Band, what + " for no engine of the loops");
      return;
    }
    // Bit 17: it came from a shared engine; it goes no further that way.
    index = (index & 0xFFFF) | 0x20000;
  }
  // The operator lock guards IO changes from the loops as it guards local ones.
  if (LinkConsoleHooks.CheckLiveSecurity && !LinkConsoleHooks.CheckLiveSecurity(kIOChangesClass)) {
    // The lock is asked last because its refusal opens a box for the operator; a command that
    // fails an earlier check opens none.
    RefuseRemoteCommand(Band, what + " locked by the operator lock");
    return;
  }
  if (LinkConsoleHooks.ExecuteCommand) LinkConsoleHooks.ExecuteCommand(command, sub, index, value, 1);
}

}  // namespace

// Afterwards each sender's next refusal is logged once more.
void ForgetRemoteCommandRefusals() { RemoteCommandRefusals.clear(); }

// ---- Overs, rack controls and rack reports ---------------------------------

int OverSocket(const tEngineHeader& h, bool Outputs) {
  // Both stay -1 until a branch below fills them in, and the common test further down turns a
  // failed lookup into -1 for the caller.
  int rack = -1, index = -1;
  if (h.Band == engineid::LocalIOPort) {
    rack = 0;
    index = h.Channel;
  } else if (h.Band == engineid::OptocoreLoop1OversBand || h.Band == engineid::OptocoreLoop2OversBand) {
    // Gives loop 0 or 1, which relies on the two overs bands having consecutive numbers.
    const int loop = h.Band - engineid::OptocoreLoop1OversBand;
    if (Outputs)
      FindOptocoreOutputRack(loop, h.Channel, rack, index);
    else
      FindOptocoreInputRack(loop, h.Channel, rack, index);
  } else {
    rack = RackOnEnginePort(h.Band);
    index = h.Channel & 0xFF;
  }
  if (!ValidRack(rack) || index < 0) return -1;
  const tRackRec& r = RackTable[rack];
  // A device on two MADI ports numbers the second port's channels on.
  constexpr uint8_t kMADIPortType = 2;
  // With a channel mode of 56, channel 3 on the second port becomes 28 + 3 = 31. The flag must
  // show that the device really uses the next port.
  if (r.PortType == kMADIPortType && h.Band == r.EnginePort + 1 && (r.Flags & RackFlag::NextMADIPort))
    index += RackChannelMode(rack) / 2;
  const int group = Outputs ? RackOutputSocketGroup(rack) : RackInputSocketGroup(rack);
  // Group and index share one number: group 30, index 5 is 7685. An index above 255 would run into
  // the next group, so it is refused below, as are video sockets.
  const int socket = group * 256 + index;
  if (index > 0xFF || SocketType(socket) == kVideoSocketType) return -1;
  return socket;
}

// The ID is partly filled in even when the result is false, so callers must test the result before
// they use it.
bool RackControlID(const tEngineHeader& Header, tControlID& id) {
  id = tControlID();
  id.Parameter = Header.Parameter;
  const bool output = ci::socket::IsOutputControl(Header.Parameter);
  id.Module = output ? mtOutputSocket : mtInputSocket;
  const int base = output ? cgInternalOutputs : cgInternalSources;
  const int rack = RackOfBand(Header.Band);
  if (!ValidRack(rack)) return false;
  if (rack != 0) {
    const uint8_t type = RackTable[rack].RackType;
    // These racks have a pad where others switch line and mic.
    if ((type == 4 || type == 7) && id.Parameter == ci::socket::LineMic) id.Parameter = ci::socket::InputPad;
    // The local IO has the group base + 1 and rack r the group base + r + 1, so rack 1 starts at
    // base + 2.
    id.ChannelType = static_cast<uint8_t>(base + rack + 1);
    id.Channel = static_cast<uint8_t>(Header.Channel);
  } else if (Header.Channel < 24) {
    id.ChannelType = static_cast<uint8_t>(base + 1);
    id.Channel = static_cast<uint8_t>(Header.Channel);
  } else if (Header.Channel <= 25) {
    // The talk mic, and headphones left and right.
    id.ChannelType = static_cast<uint8_t>(base);
    // On outputs, channels 24 and 25 become 2 and 3; on inputs both become channel 5.
    id.Channel = static_cast<uint8_t>(output ? Header.Channel - 22 : 5);
  } else if (Header.Channel <= 27) {
    id.ChannelType = static_cast<uint8_t>(base);
    // Channels 26 and 27 become 0 and 1.
    id.Channel = static_cast<uint8_t>(Header.Channel - 26);
  } else {
    id.ChannelType = static_cast<uint8_t>(base);
    id.Channel = 0;
  }
  return true;
}

void ReceiveOutputOvers(const tEngineHeader& Header, uint32_t Value) { ReceiveOvers(Header, Value, true); }
void ReceiveInputOvers(const tEngineHeader& Header, uint32_t Value) { ReceiveOvers(Header, Value, false); }

void ReceiveRackControl(const tEngineHeader& Header, uint32_t Value) {
  tControlID id;
  // Controls on a port without a valid rack end here.
  if (RackControlID(Header, id)) ApplyEngineControlValue(id, Value);
}

void ApplyEngineControlValue(const tControlID& Control, uint32_t Value) {
  // The same numbering as in OverSocket: channel type in the high byte, channel in the low byte.
  const int socket = Control.ChannelType * 256 + Control.Channel;
  // Without a console, an enabled rack or a matching controller the value is dropped.
  tController* c = TheConsole && SocketRackEnabled(socket) ? TheConsole->FindControllerID(Control) : nullptr;
  if (!c) return;
  float v;
  if (Control.Module == mtInputSocket && Control.Parameter == ci::socket::AnalogGain) {
    // The analog gain travels as the bit pattern of a float, so it is copied and not converted:
    // 0x41200000 is 10.0. The other controls carry whole numbers.
    std::memcpy(&v, &Value, 4);
    // While the rack has not yet confirmed the gain last sent, what it
    // reports is an older value on its way: only the confirmation counts.
    if (auto* socket = dynamic_cast<tInputSocketModule*>(c->Parent); socket && socket->GainTallyPending) {
      // The comparison is exact. A different value is dropped and the wait goes on; the equal one
      // ends it and is then applied like a normal report.
      if (v != socket->GainSent) return;
      socket->GainTallyPending = false;
    }
  } else if (c->Lib && c->Lib->Units == "-") {
    // Controls with the unit "-" have the opposite sense to the engine's value: 0 becomes 1.0,
    // anything else 0.0.
    v = Value == 0 ? 1.0f : 0.0f;
  } else {
    v = static_cast<float>(static_cast<int32_t>(Value));
  }
  // A value the control already has is not set again, so repeated reports cause no further change.
  if (v != c->OutputValue) {
    // Marked before the value is set, so the origin is already noted while SetFromSurfaceNow runs.
    c->Changes |= chFromEngine;
    c->SetFromSurfaceNow(false, v);
  }
}

void ReceiveChatRackControl(int Band, int Length, const uint8_t* Data) {
  // Exactly eight bytes are taken: parameter at byte 1, channel at 2 and 3, value at 4 to 7, low
  // bytes first. Channel bytes 02 01 give 0x0102, which is 258.
  if (Length != 8 || !Data) return;
  tEngineHeader h;
  h.Module = emIODevice;
  h.Parameter = Data[1];
  h.Band = static_cast<uint16_t>(Band);
  h.Channel = static_cast<uint16_t>(Data[2] | Data[3] << 8);
  uint32_t value = enginewords::LoadLE(Data + 4);
  // The output pad has the opposite sense in chat: 1 arrives as 0 and 0 as 1.
  if (h.Parameter == ci::socket::OutputPad) value = 1 - value;
  ReceiveRackControl(h, value);
}

// Brings the rack's entry in line with a device report. The assembly date tells whether a rack
// answers at all, and the Answers flag remembers the last result, so that the work of coming on
// line and going off line is done once per change and not with each report.
void ReceiveRackDeviceData(int Rack, const tIODeviceData& DeviceData, const uint8_t* Voltages) {
  if (!ValidRack(Rack)) return;
  tRackRec& r = RackTable[Rack];
  const tBCDdate& date = DeviceData.AssemblyDate;
  // A date of all zeros means that no rack answered; one part other than 0 is enough for an
  // answer.
  const bool dated = date.Day != 0 || date.Month != 0 || date.Year != 0;
  if (!dated) {
    // A rack that answered has gone.
    if (r.Flags & RackFlag::Answers) {
      r.DeviceData = tIODeviceData();
      RackVoltages.ClearVoltages(r.PortType, r.PortNumber);
      r.Flags &= static_cast<uint8_t>(~RackFlag::Answers);
      // A rack that goes again within the restart pause must leave the list, or it would be
      // switched to tallying while off line.
      auto& pending = PendingRackRestarts();
      pending.erase(std::remove_if(pending.begin(), pending.end(), [&](const tRackRestart& p) { return p.Rack == Rack; }),
                    pending.end());
      if (TheConsole) TheConsole->SwitchRackTallying(Rack, false);
    }
    return;
  }
  // Must be read before the next line sets the flag, or no rack would ever count as newly on line.
  const bool cameOnline = !(r.Flags & RackFlag::Answers);
  r.Flags |= RackFlag::Present | RackFlag::Answers;
  // Taken before ApplyRackDeviceData brings in the new report, so that the loop below can tell
  // slots that had no card until now.
  const auto previousSlots = r.DeviceData.SlotData;
  ApplyRackDeviceData(Rack, DeviceData);
  // A newly reported AES42 or HD-SDI card exchanges its tallies.
  constexpr int kAES42Card = 10, kHDSDICard = 11;
  for (int slot = 1; slot <= 7 && TheConsole; ++slot) {
    const int card = RackSlotCardType(Rack, slot);
    // Slots count from 1, the stored data from 0. Only a slot that was empty before starts an
    // exchange, so repeated reports of the same card do not.
    if (previousSlots[static_cast<size_t>(slot - 1)] == 0 && (card == kAES42Card || card == kHDSDICard))
      TheConsole->ExchangeCardTallys(Rack, slot);
  }
  // Racks on the network ports report no supply voltages.
  constexpr uint8_t kNetworkPortType = 5;
  if (Voltages && DeviceData.RackType != 0 && r.PortType != kNetworkPortType)
    RackVoltages.UpdateVoltages(r.PortType, r.PortNumber, Voltages);
  if (cameOnline && IsInterfaceBoxType(r.RackType)) ClearBoxSendQueue(Rack);
  // A rack that has just come on line learns its tallies afresh.
  if (cameOnline && TheConsole) {
    // Tallying stays off while the rack is initialised and sent its tallies. The main console
    // switches it on straight after, other consoles only after the pause.
    TheConsole->SwitchRackTallying(Rack, false);
    if (r.ConnectState == RackConnect::FullControl) {
      TheConsole->InitialiseRack(Rack);
      TheConsole->SendRackTallys(Rack);
    }
    if (IsMainConsole)
      TheConsole->SwitchRackTallying(Rack, true);
    else
      PendingRackRestarts().push_back({Rack, sys::GetTickCount() + kRackRestartPauseMs});
  }
}

void ServiceRackRestarts(uint32_t NowMs) {
  auto& pending = PendingRackRestarts();
  for (size_t i = 0; i < pending.size();) {
    // The signed difference stays right when the tick count wraps: with Due 0x100 and NowMs
    // 0xFFFFFF00 it is -512, so the rack still waits, where a plain comparison would start it
    // early.
    if (static_cast<int32_t>(NowMs - pending[i].Due) < 0) {
      ++i;
      continue;
    }
    // Copied out because erase does away with the entry. The index then stays where it is, as the
    // next entry has moved into its place.
    const int rack = pending[i].Rack;
    pending.erase(pending.begin() + static_cast<long>(i));
    if (TheConsole) TheConsole->SwitchRackTallying(rack, true);
  }
}

void ReceiveRackSlotState(int Rack, int Position, uint32_t State) {
  if (!ValidRack(Rack)) return;
  tRackRec& r = RackTable[Rack];
  if (Position < 56) {
    // Eight positions make up one card slot, and the state goes to two entries eight apart:
    // position 20 gives k = 2 and entries 3 and 11.
    const int k = Position / 8;
    for (int entry : {k + 1, k + 9}) {
      uint8_t& options = r.Slots[entry][4];
      // State 0 clears both bits, 1 leaves only 0x02 set and 2 sets both. Other states change
      // nothing, though the panel is still refreshed.
      if (State == 0)
        options &= static_cast<uint8_t>(~0x06);
      else if (State == 1)
        options = static_cast<uint8_t>((options & ~0x04) | 0x02);
      else if (State == 2)
        options |= 0x06;
    }
    if (LinkScreenHooks.RefreshAudioIOCards) LinkScreenHooks.RefreshAudioIOCards();
    return;
  }
  if (Position <= 61) {
    // Positions 56 to 61 stand for bits 2 to 7 of the rack's flags: 56 gives 0x04 and 61 gives
    // 0x80. Higher positions only cause the refresh below.
    const uint8_t bit = static_cast<uint8_t>(1u << (Position - 54));
    if (State == 2)
      r.Flags |= bit;
    else if (State <= 1)
      r.Flags &= static_cast<uint8_t>(~bit);
  }
  if (LinkScreenHooks.RefreshAudioIOPorts) LinkScreenHooks.RefreshAudioIOPorts();
}

void ReceiveHDSDIData(const tEngineMessage& m) {
  // One word of the buffer is left out for the checksum that follows the message.
  const int n = std::min(static_cast<int>(m.Count()), EngineReceiveBufferWords - 1);
  const int dataWords = n - 3;
  if (dataWords < 1) return;
  tEngineHeader h = m.Header();
  const int rack = RackOnEnginePort(h.Band);
  if (!ValidRack(rack)) return;
  tMessageBytes bytes(m.Words + 3, dataWords);
  const tRackRec& r = RackTable[rack];
  if (IsInterfaceBoxType(r.RackType)) {
    // A box message: its length byte, code, data and checksum; only what
    // the engine message carries is taken (the box side refuses a message
    // cut short).
    const int promised = bytes.Bytes[0];
    // The length byte does not count itself, hence the 1. A promise of 5 in two data words takes 6
    // bytes; a promise of 20 takes only the 8 that are there.
    const int copied = std::min(promised + 1, 4 * dataWords);
    ReceiveBoxMessage(rack, std::string(reinterpret_cast<const char*>(bytes.Bytes), static_cast<size_t>(copied)));
    return;
  }
  const uint8_t b0 = bytes.Bytes[0], b1 = bytes.Bytes[1], b2 = bytes.Bytes[2], b3 = bytes.Bytes[3];
  // Eight channels belong to each card slot, so channel 17 is in slot 2.
  const int slot = h.Channel / 8;
  if (b0 == 5 && b1 == 'E' && r.ConnectState != RackConnect::Isolate) {
    // The value is taken from the third data word, so a shorter message is dropped.
    if (dataWords < 3) return;
    // Keeps the top two bits of the low byte: 0x40 gives 1 and 0xC0 gives 3.
    const uint32_t v = (m.Words[5] & 0xFF) >> 6;
    // b2 counts channel pairs from the header's channel: channel 8 with b2 = 1 sets channels 10
    // and 11 to the same value.
    h.Channel = static_cast<uint16_t>(h.Channel + 2 * b2);
    ReceiveRackControl(h, v);
    h.Channel = static_cast<uint16_t>(h.Channel + 1);
    ReceiveRackControl(h, v);
  } else if (b0 == 4 && (b1 == '@' || b1 == 'A')) {
    bool taken;
    // Codes 'C' and 'k' pass whatever the connect state. Otherwise the main console in full
    // control takes only 'A' messages, and the remaining cases take both kinds unless the rack is
    // isolated.
    if (b2 == 'C' || b2 == 'k')
      taken = true;
    else if (r.ConnectState == RackConnect::FullControl && IsMainConsole)
      taken = b1 == 'A';
    else
      taken = r.ConnectState != RackConnect::Isolate;
    if (taken && LinkScreenHooks.ReceiveHDSDIMessage) LinkScreenHooks.ReceiveHDSDIMessage(rack, slot, b2, b3);
  }
}

void SendHDSDISetting(int Rack, int Slot, uint8_t Code, uint8_t Value, uint8_t Parameter) {
  if (!ValidRack(Rack) || Slot < 0 || Slot > 7) return;
  const tRackRec& r = RackTable[Rack];
  // Setting needs full control of the rack; other codes are sent in any connect state.
  if (Code == hdsdicode::Set && r.ConnectState != RackConnect::FullControl) return;
  // The checksum adds the first four bytes as two little-endian words, modulo 65536. Code 0x41,
  // parameter 2 and value 1 give 0x4104 + 0x0102 = 0x4206, sent as 04 41 02 01 06 42.
  const uint16_t sum = static_cast<uint16_t>((Code << 8 | 4) + (Value << 8 | Parameter));
  const uint8_t bytes[6] = {4, Code, Parameter, Value, static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)};
  tEngineHeader h;
  Engine_SetHeader(engineid::HDSDIData, r.EnginePort, Slot * 8, 0, h);
  Engine_SendData(h, bytes, static_cast<int>(sizeof bytes), true);
}

// ---- Engine chat -----------------------------------------------------------

void ReceiveEngineChat(int Band, const uint32_t* Data, int Words) {
  if (!Data || Words < 1) {
    LogLine("*** Length Error: engine chat message received without its kind");
    return;
  }
  // The first word holds the kind in its low half and the text length in bytes in its high half:
  // 0x00050001 is kind 1 with 5 bytes, which start in the next word.
  const int kind = static_cast<int>(Data[0] & 0xFFFF);
  const int length = static_cast<int>(Data[0] >> 16);
  if (length < 1 || length > 255) {
    LogLine("*** Length Error: engine chat message received " + Hex4(static_cast<uint32_t>(kind)) + " " +
            Hex4(static_cast<uint32_t>(length)));
    return;
  }
  // The text must lie within the message and hold what its kind reads.
  if (length > 4 * (Words - 1)) {
    LogChatRefused(Band, kind, "text of " + std::to_string(length) + " bytes in a message of " +
                                   std::to_string(4 * (Words - 1)));
    return;
  }
  const int minimum = ChatMinimumLength(kind);
  // Kinds that do nothing here are dropped without a log line.
  if (minimum == 0) return;
  if (length < minimum) {
    LogChatRefused(Band, kind, "text of " + std::to_string(length) + " bytes, " + std::to_string(minimum) + " needed");
    return;
  }
  if (ChatFromConsolesOnly(kind) && !OptocoreKnownConsole(Band)) {
    LogChatRefused(Band, kind, "no console known on that port");
    return;
  }
  tMessageBytes text(Data + 1, Words - 1);
  const uint8_t* t = text.Bytes;
  switch (kind) {
    case chatkind::Text:
      if (LinkScreenHooks.ReceiveChat) LinkScreenHooks.ReceiveChat(Band, std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(length)));
      break;
    case chatkind::RemapNotice:
      // While a remap is pending, further notices neither open another box nor start another
      // remap.
      if (OptocoreRemapConfirmationPending) break;
      OptocoreRemapConfirmationPending = true;
      if (ModelConsoleHooks.ShowInformation)
        ModelConsoleHooks.ShowInformation("Remapping Optocore\r\nOptocore is being remapped by engine ID " + std::to_string(t[0] + 1),
                            0, nullptr);
      if (LinkScreenHooks.RemapOptocore) LinkScreenHooks.RemapOptocore(0);
      break;
    case chatkind::MapRequest: Optocore_SetRequestMask(255, 255); break;
    case chatkind::ApplicationRunning:
      // Ports from 192 on belong to the second loop. Without a third byte, 0 is passed.
      ReceiveApplicationRunning(Band >= 192 ? 1 : 0, t[1], length > 2 ? t[2] : 0);
      break;
    case chatkind::PollingTimeslice: ReceivePollingTimeslice(t[0], t[1], length > 2 && t[2] != 0); break;
    case chatkind::OptocoreMessage: Optocore_ReceiveMessage(Band, t, length, true); break;
    case chatkind::RemoteCommand: ReceiveRemoteCommand(Band, t); break;
    case chatkind::CardListRequest:
      if (LinkScreenHooks.ReplyOptocoreCardList) LinkScreenHooks.ReplyOptocoreCardList(t[0], t[1]);
      break;
    case chatkind::CardList:
      // The text is cut at nine bytes, so at most seven cards go on even when the sender adds
      // more.
      if (LinkScreenHooks.ReceiveOptocoreCardList)
        LinkScreenHooks.ReceiveOptocoreCardList(
            t[0], t[1], std::string(reinterpret_cast<const char*>(t + 2), static_cast<size_t>(std::min(length, 9) - 2)));
      break;
    case chatkind::OutputEngineIDRequest:
      if (LinkScreenHooks.SendRackOutputEngineIDs) LinkScreenHooks.SendRackOutputEngineIDs(t[0], t[1], t[2]);
      break;
    case chatkind::OutputEngineIDs:
      if (LinkScreenHooks.ReceiveRackOutputEngineIDs)
        LinkScreenHooks.ReceiveRackOutputEngineIDs(
            t[0], t[1], t[2], std::string(reinterpret_cast<const char*>(t + 3), static_cast<size_t>(length - 3)));
      break;
    case chatkind::DeviceMessage:
    case chatkind::DeviceRackControl:
      // The device manager sees both kinds; a rack control also goes to the console's own
      // controls, where a length other than 8 is ignored.
      IODeviceManager.ReceiveDeviceMessage(Band, kind, t, length);
      if (kind == chatkind::DeviceRackControl) ReceiveChatRackControl(Band, length, t);
      break;
    default: break;
  }
}

// ---- The dispatcher --------------------------------------------------------

void InstallReceiveDispatcher() {
  // Messages reach the handlers only once this has run, and it replaces a function set there
  // before.
  EngineLinkHooks.Dispatch = [](const tEngineMessage& message) { EngineReceiveDispatcher(message); };
}

void EngineReceiveDispatcher(const tEngineMessage& m) {
  // Words 0 to N - 1 are the message (N its count), word N its checksum.
  const int n = std::min(static_cast<int>(m.Count()), EngineReceiveBufferWords - 1);
  // The header takes three words; with fewer there is nothing to read it from.
  if (n < 3) return;
  const int dataWords = n - 3;
  const uint32_t* data = m.Words + 3;
  // The 0 only keeps the read within the message; cases that need a real value test dataWords as
  // well.
  const uint32_t word3 = dataWords > 0 ? data[0] : 0;
  // A copy: the band and channel corrections below do not touch the message itself.
  tEngineHeader h = m.Header();
  switch (h.Module) {
    case emSystem:
      if (h.IDlo() == engineid::SampleRate) ReceiveSampleRatePresence(h.Band);
      break;
    case emIORoute:
    case emPath:
      if (dataWords < 1) break;
      if (h.Parameter == engineid::OutputOversParameter)
        ReceiveOutputOvers(h, word3);
      else if (h.Parameter == engineid::InputOversParameter)
        ReceiveInputOvers(h, word3);
      break;
    // With PhotonsEnabled at 2, band 130 becomes 194 before it is used, which is what the test for
    // 192 in ReceiveEngineChat and the rack lookups by port go by.
    case emIODevice: {
      // The senders lower the second loop's bands; undo it.
      if (PhotonsEnabled == 2 && h.Band >= 128 && h.Band <= 191) h.Band = static_cast<uint16_t>(h.Band + 64);
      const uint16_t id = h.IDlo();
      // The Optocore and video link bands are tested ahead of the remaining IDs, so a video link
      // message is never taken for a rack control.
      if (id == engineid::OptocoreMessage && h.Band == engineid::OptocoreBand) {
        tMessageBytes bytes(data, dataWords);
        Optocore_ReceiveMessage(engineid::OptocoreBand, bytes.Bytes, bytes.Length, false);
      } else if (h.Band == engineid::VideoLinkBand) {
        tVideoLinkModule::ReceiveAcknowledge(h, dataWords >= 1 ? word3 : 0);
      } else if (id == engineid::RackDeviceData) {
        ReceiveRackDeviceDataMessage(h.Band, data, dataWords);
      } else if (id == engineid::CardSlotState) {
        if (dataWords >= 1) ReceiveCardSlotStateMessage(h.Band, h.Channel, word3);
      } else if (id == engineid::Chat) {
        ReceiveEngineChat(h.Band, data, dataWords);
      } else if (id >= engineid::RackControlFirst && id <= engineid::RackControlLast) {
        // Only the low six bits are the channel: 0x42 becomes 2.
        h.Channel &= 0x3F;
        if (id == engineid::HDSDIData) {
          // ReceiveHDSDIData reads the header from the message again, so the corrected band and
          // channel have to be written into a copy.
          tEngineMessage adjusted = m;
          adjusted.SetHeader(h);
          ReceiveHDSDIData(adjusted);
        } else if (dataWords >= 1) {
          ReceiveRackControl(h, word3);
        }
      }
      break;
    }
    case emMeters:
      if (h.IDlo() == engineid::MeterCount) {
        if (dataWords >= 1) DMAList.ReceiveMeterCountAck(word3);
      } else if (h.IDlo() == engineid::MeterBlock) {
        DMAList.StreamerBlock(data, m.Words[2], dataWords);
      }
      break;
    case emFXControl:
      // Channel 0 is FX engine 0; other channels count as engine 1.
      if (h.IDlo() == engineid::FXResources && LinkScreenHooks.ReceiveResources)
        LinkScreenHooks.ReceiveResources(h.Channel == 0 ? 0 : 1, data, dataWords);
      break;
    default: break;
  }
}
