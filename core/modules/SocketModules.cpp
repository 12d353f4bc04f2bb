/*
 * Gives each input and output socket its engine address and carries its settings to whatever takes
 * them: the engine, an IO device, a card or the slot marks of a rack. A control change enters
 * through ProcessOutput, which limits or refuses the value, sends it, and then tallies it to the
 * modules that use the socket. When an output socket is copied to an input socket, the copy route
 * on the input and CopiedToBy on the output refer to each other, and each side updates the other.
 * The mic mixer classes add a bypass on top of this. CreateControllers binds the controller
 * pointers the other methods work with, so it has to run first.
 */
#include "core/modules/SocketModules.h"

#include "core/model/ConsoleRec.h"
#include "core/model/Group.h"
#include "core/modules/DynamicsModules.h"
#include "core/modules/InsertModule.h"
#include "core/modules/ModuleSupport.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "core/model/RackTable.h"

using namespace modsupport;
namespace sp = ci::socket;

// Read when a copy route is made, when the source leaves a copied output and when listen safe is
// released. If set, listening to the copy is switched on at those moments.
bool ListenToCopiedAudio = false;

namespace {

// A socket's meter joins the meter list once the engine has addressed it,
// and leaves it when metering stops.
void SwitchSocketMeter(tController* Meter, bool On) {
  if (!Meter) return;
  if (!On) {
    modules::StopMeter(Meter);
    return;
  }
  // The ID is looked up anew at each start, because the address depends on the rack's port. A
  // socket without an address gets no place in the meter list, although its module still remembers
  // that metering was asked for.
  Meter->SetMeterID();
  if (!Meter->AudioID.IsZero()) DMAList.AddMeter(Meter);
}

constexpr uint8_t kInternalSources = cgInternalSources;
constexpr uint8_t kLocalInputs = cgRackInputs;
constexpr uint8_t kInternalOutputs = cgInternalOutputs;
constexpr uint8_t kLocalOutputs = cgRackOutputs;
// The engine's IO band of the local rack and the internal signals.
constexpr uint16_t kLocalIOBand = 11;
constexpr uint16_t kInternalBand = 9;
constexpr uint8_t kSocketModule = emIODevice;
constexpr uint8_t kRouteModule = emIORoute;
// Channels below this ID are channels, not sockets.
constexpr uint16_t kFirstSocketID = ChannelIDOf(cgInternalSources, 0);

// The engine ports of the Optocore loops, and of the USB and card-slot ports
// whose sockets are addressed by index.
constexpr int kFirstOptoPort = 128, kLastOptoPort = 241, kFirstLoop2Port = 192;
// Moves a loop 2 port down into the loop 1 range, for example 192 to 128.
constexpr int kLoop2AsLoop1Offset = 64;
constexpr int kPhotonsLoop2Only = 2;
constexpr int kOldOptocoreVersion = 220;
constexpr uint16_t kOptoBandLoop1 = 16, kOptoBandLoop2 = 18;
constexpr uint8_t kSecondNeridaHalf = 79;
constexpr float kHighRate = 80000.0f, kOutputSplitRate = 96000.0f;

// A socket of racks 1 to 48 by its rack's engine port; all zero when the
// rack has no port or the socket has no place on it.
void RackSocketAddress(uint8_t Group, uint8_t Index, uint8_t Parameter, bool Outputs, tEngineHeader& h) {
  // The header arrives filled in by SocketAddress with the plain index as channel. This function
  // sets the band and changes the channel only where a port numbers its signals differently. Rack
  // 0 is refused here because the local sockets are addressed by their own cases in SocketAddress.
  const int rack = SocketGroupRack(Group);
  if (rack < 1 || rack >= kRackCount) {
    h = tEngineHeader();
    return;
  }
  const tRackRec& r = RackTable[rack];
  int port = r.EnginePort;
  // Done before the port is tested or used as a band, so that the rest of the function sees only
  // the moved port number.
  if (port > 191 && PhotonsEnabled == kPhotonsLoop2Only) port -= kLoop2AsLoop1Offset;
  if (port == 0) {
    h = tEngineHeader();
    return;
  }
  h.Band = uint16_t(port);
  // Only the route needs the signal's place on the wire. Other parameters keep the rack's port as
  // band and the socket index as channel.
  if (Parameter == sp::SourceRoute) {
    if (port >= kFirstOptoPort && port <= kLastOptoPort) {
      if (OptocoreVersion == kOldOptocoreVersion) {
        h.Band = port < kFirstLoop2Port ? kOptoBandLoop1 : kOptoBandLoop2;
        // Each port takes 64 channels, placed by the low three bits of its number. Port 130 with
        // index 5 gives 5 + 2 * 64 = 133, on the loop 1 band because 130 is below 192.
        h.Channel = uint16_t(Index + (port & 7) * 64);
      } else {
        // The starts are kept per block of eight sockets, eight entries for inputs and then those
        // for outputs. Index 19 lies in block 2, so an input reads entry 2 and an output entry 10.
        // A start of 0xFFFF means the block has no place on the fibre, and the socket gets no
        // address.
        int start = r.FibreChannelStarts[(Index >> 3) + (Outputs ? 8 : 0)];
        if (start == 0xFFFF) {
          h = tEngineHeader();
          return;
        }
        // At high sample rates the start is halved but the place within the block is not. With a
        // start of 128, index 19 becomes 64 + 3 = 67.
        if (ConsoleSampleFrequency >= kHighRate) start /= 2;
        h.Band = kOptoBandLoop1;
        h.Channel = uint16_t(start + (Index & 7));
      }
    } else if (port == PortID::USB || port == PortID::FirstCardSlot || port == PortID::LastCardSlot) {
      // Both halves share one port, so the second half's sockets follow the first 64: its index 3
      // is channel 67.
      h.Channel = uint16_t(Index + (r.RackType == kSecondNeridaHalf ? 64 : 0));
    } else if (port >= PortID::FirstMADI && port <= PortID::LastMADI) {
      // With a channel mode of 56 the half is 28. The lowest bit of the mode is masked off for the
      // limit, so 57 also allows 56 sockets.
      const int mode = r.ChannelMode, half = mode >> 1;
      if (Outputs && Index >= (mode & 0xFE)) {
        h = tEngineHeader();
        return;
      }
      // A rack with a second MADI port spreads its channels over both at high rates. Inputs and
      // outputs change over at different rates: at 88200 inputs are split while outputs still use
      // one port.
      const bool split = (r.Flags & RackFlag::NextMADIPort) &&
                         ConsoleSampleFrequency >= (Outputs ? kOutputSplitRate : kHighRate);
      if (split && !Outputs && Index >= (mode & 0xFE)) {
        h = tEngineHeader();
        return;
      }
      // The upper half goes to the next port and counts from 0 again. In mode 56, index 30 becomes
      // channel 2 of port + 1.
      if (split && Index >= half) {
        h.Band = uint16_t(port + 1);
        h.Channel = uint16_t(Index - half);
      }
    }
  }
  // Input racks of these two types take the pad under the line/mic parameter, so only the address
  // is changed. The controller keeps its own parameter.
  if (!Outputs && Parameter == sp::InputPad && (r.RackType == 4 || r.RackType == 7)) h.Parameter = sp::LineMic;
}

// Builds the address from scratch. A header that comes back all zero means the socket has no
// address, and callers must test for that before they send.
void SocketAddress(uint8_t Group, uint8_t Index, uint8_t Parameter, tEngineHeader& h) {
  h = tEngineHeader();
  h.Parameter = Parameter;
  h.Module = kSocketModule;
  h.Channel = Index;
  switch (Group) {
    case kInternalSources:
      // The internal sources are scattered over two bands. Index 0 and 1 become channels 26 and 27
      // of the local IO band, 2 to 4 become 2, 0 and 1 of the internal band, 5 becomes 24 of the
      // local IO band, and from 6 on the index less 3 is used, so 6 gives 3.
      if (Index <= 1) {
        h.Band = kLocalIOBand;
        h.Channel = uint16_t(Index + 26);
      } else if (Index <= 4) {
        static const uint16_t channels[] = {2, 0, 1};
        h.Band = kInternalBand;
        h.Channel = channels[Index - 2];
      } else if (Index == 5) {
        h.Band = kLocalIOBand;
        h.Channel = 24;
      } else {
        h.Band = kInternalBand;
        h.Channel = uint16_t(Index - 3);
      }
      break;
    case kInternalOutputs:
      h.Band = kLocalIOBand;
      // Index 0 and 1 give channels 26 and 27, index 2 and 3 give 24 and 25.
      h.Channel = uint16_t(Index + (Index <= 1 ? 26 : 22));
      break;
    case kLocalInputs:
    case kLocalOutputs:
      h.Band = kLocalIOBand;
      break;
    default:
      // Output groups are numbered above the internal outputs, so comparing the group number tells
      // the direction.
      RackSocketAddress(Group, Index, Parameter, Group > kInternalOutputs, h);
      break;
  }
}
}  // namespace


namespace {

// Rack device types that decide where a socket value goes.
constexpr int kVessikRack = 10;
constexpr int kHDSDIRack = 11;
constexpr int kAESCardRack = 43;
constexpr int kMicCardRack = 50;
constexpr int kNeridaRack = 51, kNeridaSecondHalf = 79;
constexpr int kAMMRack = 53;
// Output racks whose "output SR" of exactly 1 goes to the engine as 11.
bool TakesRateCode(int t) { return t == 2 || t == 5 || t == 6; }
constexpr int kRateCodeValue = 11;
// Socket types.
constexpr int kLineInSocket = 21, kMicSocket = 22, kAES42Socket = 10, kAESOutSocket = 3, kNameTallySocket = 34;
constexpr int kWholeDBSocket = 85;
// The lowest gain a listed rack takes, and the top of the gain table.
constexpr float kListedRackMinimumGain = -4.0f;
constexpr float kGainTableTop = 60.0f;
// Slot option flags: a changed setting marked for the rack's own console,
// and phantom power shared by a slot pair.
constexpr uint8_t kSlotChangedMark = 0x40, kSlotPairedPhantom = 0x20;
constexpr uint8_t kSlotOptionByte = 4;
// Peer values do not set these while the stage rack answers.
constexpr uint8_t kStateKeepFromPeers = 0x80;
// The AES42 pre-pad message to the card.
constexpr uint8_t kAES42Lead = 0x05, kAES42Command = 0x45, kAES42Count = 0x01;
constexpr int kAES42Step = 64;
// Output taps a socket may take directly; other taps go through the insert
// send (module 8) of the channel.
constexpr uint8_t kTapInsertSend = 8, kTapVorne = 24;
// Insert sends A and B: taps of the dynamics and EQ take insert B.
bool TapsInsertB(int tap) { return tap == 4 || tap == 5; }
// The source level of an output socket (parameter 1 of the socket module).
constexpr uint8_t kSocketLevel = 1;
// Sources whose signal an internal output takes as the monitor signal.
constexpr uint8_t kMonitorSourceParameter = 203;
// Channel IDs below this are channels, not sockets.
constexpr uint16_t kFirstSocketChannel = ChannelIDOf(cgInternalSources, 0);
// Racks that mark the racks copying to them.
constexpr int kCopyRackFirst = 1, kCopyRackLast = 49;
// An input socket's group and the output group of the same rack.
constexpr int kOutputGroupOffset = cgInternalOutputs - cgInternalSources;
// The Kz rack's partner sockets of its disable switches.
constexpr int kKzFirstPartnered = 24, kKzLastPartnered = 31;

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(float v) { return int(std::lround(v)); }

// The upper byte of a socket number is its group and the lower byte its index. Returns null when
// the group belongs to no rack in the table, so callers test the result before they use it.
tRackRec* RackOf(uint16_t Socket) {
  const int rack = SocketGroupRack(Socket >> 8);
  return rack >= 0 && rack < kRackCount ? &RackTable[rack] : nullptr;
}
// Unlike RackOf this does not check the range, and the result can be below 0. Callers that index
// or compare with it must allow for that.
int RackIndexOf(uint16_t Socket) { return SocketGroupRack(Socket >> 8); }
int RackTypeOf(uint16_t Socket) {
  const tRackRec* r = RackOf(Socket);
  return r ? r->RackType : 0;
}
bool OnCardSlot(const tRackRec* r) {
  return r && (r->EnginePort == PortID::FirstCardSlot || r->EnginePort == PortID::LastCardSlot);
}

// A socket's own module is the first one of its channel. Null for a channel that does not exist or
// has no modules; the dynamic_cast at most callers passes that null on, so one test covers both a
// missing and a wrong module.
tModule* FirstModuleOf(uint16_t ChannelID) {
  tChannel* ch = modules::FindChannel(ChannelID);
  return ch && ch->Count() > 0 ? ch->Module(0) : nullptr;
}

// The IO device manager takes a socket value for the device on the rack's
// port; its queue decides when it goes.
void SendToDevice(const tRackRec& r, const tController* c, float Value, uint16_t Index) {
  if (ModelScreenHooks.SendIODeviceControllerValue)
    ModelScreenHooks.SendIODeviceControllerValue(r.PortType, r.PortNumber, Value, Index, c->ID.Parameter);
}
// An output switch with units "-" travels inverted, as it does to the engine.
float DeviceSwitchValue(const tController* c) {
  // Units "-" turn 0 into 1 and any other value into 0. Other units pass the value unchanged.
  if (c->Lib && c->Lib->Units == "-") return c->OutputValue == 0 ? 1.0f : 0.0f;
  return c->OutputValue;
}

// Marks a changed setting in the socket's slot entry for the rack's own console.
void MarkSlot(tRackRec& r, int Slot) {
  // Slots count from 1. A slot outside the table is ignored, so callers need not check it for the
  // mark alone.
  if (Slot >= 1 && Slot <= kRackSlots) r.Slots[Slot][kSlotOptionByte] |= kSlotChangedMark;
}

}  // namespace

// ---- Input sockets ----

tInputSocketModule::~tInputSocketModule() {
  // A bridge slot still held is given back here. A negative slot number means none is held.
  if (IOBridgeSlot >= 0) DeallocateIOBridge();
}

// The base class makes the controllers, so the lookups have to follow it. A parameter the module
// does not have leaves its pointer null, which is why the other methods test the pointers.
void tInputSocketModule::CreateControllers() {
  tModule::CreateControllers();
  IOBridgeControl = FindController(0, sp::IOBridgeSlot);
  LineMicControl = FindController(0, sp::LineMic);
  PadControl = FindController(0, sp::InputPad);
  PhantomControl = FindController(0, sp::Phantom);
  AES42PrePadControl = FindController(0, sp::AES42PrePad);
  MeterControl = FindController(0, sp::InputMeter);
  OverControl = FindController(0, sp::Over);
  InputTallyControl = FindController(0, sp::InputTally);
  CopyToRouteControl = FindController(0, sp::CopyToRoute);
  ListenToCopyControl = FindController(0, sp::ListenToCopy);
  ListenSafeControl = FindController(0, sp::ListenSafe);
  GainControl = FindController(0, sp::AnalogGain);
  SRCControl = FindController(0, sp::InputSRC);
  // The analog gain moves in half-dB steps.
  if (GainControl && GainControl->Lib && GainControl->Lib->ResponseLUT) {
    // The table hangs on the controller's library entry rather than on the controller. If entry 1
    // is already a multiple of a half, the table is taken as rounded and left alone. Otherwise
    // every entry is rounded, for example 10.3 to 10.5.
    auto& table = *GainControl->Lib->ResponseLUT;
    if (table[1] != std::round(table[1] * 2) / 2)
      for (auto& v : table) v = std::round(v * 2) / 2;
  }
  const tRackRec* r = RackOf(SocketNumber());
  // A stage rack that answers reports these settings itself, so its word goes before that of a
  // peer console.
  if (r && SocketOnStageRack(SocketNumber()) && (r->Flags & RackFlag::Answers))
    for (tController* c : {LineMicControl, PhantomControl, AES42PrePadControl, SRCControl})
      if (c) c->States |= kStateKeepFromPeers;
}

void tInputSocketModule::GetEngineHeader(const tControlID& anID, int, tEngineHeader& Header) const {
  // The local rack takes its pad under the line/mic parameter, like the two rack types handled in
  // RackSocketAddress.
  const bool localPad = anID.Parameter == sp::InputPad && ID.ChannelType == kLocalInputs;
  SocketAddress(ID.ChannelType, ID.Channel, localPad ? sp::LineMic : anID.Parameter, Header);
  // As a route the header names the socket's signal and not a setting, so parameter and module are
  // cleared. The zero test comes first, so that a socket without an address stays recognisable as
  // such.
  if (!Header.IsZero() && anID.Parameter == sp::SourceRoute) Header.Parameter = Header.Module = 0;
}

// Gives the signal that users of this socket are fed with. It starts from the socket's own address
// and is replaced only if listening is on and the destination of the copy can be found. If the
// destination is gone, the socket's own signal remains.
void tInputSocketModule::ResultSignalID(tEngineHeader& Header) const {
  GetEngineHeader(tControlID(0, ID.Module, 0, ID.Channel, ID.ChannelType), 0, Header);
  // Listening to the copy: the destination socket's signal.
  if (ListenToCopyControl && ListenToCopyControl->NextValue != 0 && CopyToRouteControl) {
    // The upper half of a route is the channel ID of an output socket. Taking the group offset off
    // its upper byte gives the input socket with the same index on the same rack, whose address is
    // used.
    const uint32_t dest = uint32_t(RouteOf(CopyToRouteControl->OutputValue)) >> 16;
    if (dest != 0)
      if (const tModule* m = FirstModuleOf(uint16_t(dest - kOutputGroupOffset * 256)))
        m->GetEngineHeader(tControlID(0, m->ID.Module, 0, m->ID.Channel, m->ID.ChannelType), 0, Header);
  }
  if (Header.IsZero()) return;
  Header.Parameter = engineid::ResultSignal;
  Header.Module = kRouteModule;
}

// Called when the users must take another signal from this socket. The old meter ID is kept before
// anything is changed, because the meter list can only be moved from old to new while both are
// known.
void tInputSocketModule::SignalMoved() {
  const tEngineHeader old = MeterControl ? MeterControl->AudioID : tEngineHeader();
  RemakeInputRoutes();
  if (MeterActive) ActivateMeter(true);
  if (!MeterControl) return;
  MeterControl->SetMeterID();
  // A zero old ID was never in the list, and an equal one needs no move.
  if (!old.IsZero() && !(old == MeterControl->AudioID)) DMAList.ChangeAudioID(old, MeterControl->AudioID);
}

void tInputSocketModule::ProcessOutput(tController* Control) {
  const uint8_t p = Control->ID.Parameter;
  const uint16_t socket = SocketNumber();
  // 1. Copy audio and listening, whatever the socket type.
  switch (p) {
    case sp::ListenSafe:
      // Listen safe and listening exclude each other: switching safe on ends the listening.
      // Switching it off brings listening back only if it is generally wanted and a copy route
      // exists.
      if (IsOn(Control) && IsOn(ListenToCopyControl))
        ListenToCopyControl->NonSurfaceInput(CurrentAutomationTime(), 0);
      else if (!IsOn(Control) && ListenToCopiedAudio && CopyToRouteControl && RouteOf(CopyToRouteControl->OutputValue) > 0 &&
               ListenToCopyControl)
        ListenToCopyControl->NonSurfaceInput(CurrentAutomationTime(), 1.0f);
      break;
    case sp::ListenToCopy:
      if (IsOn(Control) && IsOn(ListenSafeControl)) {
        // Listening is refused while listen safe is on. The return skips the sending and the
        // tally, so users never see the refused value.
        Control->SetOutputValue(true, false, 0);
        return;
      }
      SignalMoved();
      break;
    case sp::IOBridgeSlot: ChangeIOBridgeSlot(Round(Control->OutputValue)); break;
    case sp::CopyToRoute: ProcessCopyToRoute(Control); break;
    default: break;
  }
  // 2. The rest only for a control the socket has.
  if (!SocketHasParameter(socket, p)) return;
  const int t = SocketType(socket);
  tRackRec* rack = RackOf(socket);
  const int rackType = rack ? rack->RackType : 0;
  const bool listed = IsSocketOnListedRackType(socket);
  const bool connected = SocketRackConnected(socket);
  const bool fromEngine = Control->Changes & chFromEngine;
  // 3. The gain stays within the socket's range.
  if (p == sp::AnalogGain && IsRangedGainSocketType(t)) {
    float minimum = 0;
    float v = Control->OutputValue;
    // Both limits apply, and the higher minimum wins. They only raise the gain; the top is handled
    // where the gain is sent.
    if (SocketGainRange(socket, minimum)) v = std::max(v, minimum);
    if (listed) v = std::max(v, kListedRackMinimumGain);
    if (v != Control->OutputValue) Control->SetOutputValue(true, false, v);
  }
  // 4. Values the rack reported, listen safe and fixed line or mic sockets
  // are not sent back; a receive-only rack refuses a change.
  const bool skip = fromEngine || p == sp::ListenSafe || (p == sp::LineMic && (t == kLineInSocket || t == kMicSocket));
  if (!skip) {
    // A rack that is not enabled still lets the value be set, so it can be prepared in advance. An
    // enabled rack must be connected, except that without an engine a change from a peer console
    // is taken.
    const bool accepted = !SocketRackEnabled(socket) || connected || (NoEngine && (Control->Changes & chPeer));
    if (!accepted) {
      Control->SetOutputValue(true, false, Control->PrevOutputValue);
    } else {
      // 5. The value goes to where the rack takes it.
      const int slot = (socket & 0xFF) / 8 + 1;
      const uint16_t index = uint16_t(socket & 0xFF);
      const int rackIndex = RackIndexOf(socket);
      const bool device = rackType == kVessikRack || rackType == kNeridaRack || rackType == kNeridaSecondHalf;
      if (connected && rack) {
        switch (p) {
          case sp::Phantom:
            if (listed) {
              MarkSlot(*rack, slot);
              if (slot >= 1 && slot <= kRackSlots && (rack->Slots[slot][kSlotOptionByte] & kSlotPairedPhantom)) {
                CopyDual(Control, 8);
                MarkSlot(*rack, slot ^ 1);
              }
            } else if (OnCardSlot(rack) && rackType == kMicCardRack) {
              if (ModelScreenHooks.SendMicCardSwitch)
                ModelScreenHooks.SendMicCardSwitch(rackIndex, index, Round(Control->OutputValue));
            } else if (device) {
              SendToDevice(*rack, Control, Control->OutputValue, index);
            } else {
              tModule::ProcessOutput(Control);
            }
            break;
          case sp::InputSRC:
            if (OnCardSlot(rack) && rackType == kAESCardRack) {
              if (ModelScreenHooks.SendAESCardControl)
                ModelScreenHooks.SendAESCardControl(rackIndex, index, Round(Control->OutputValue));
            } else if (rackType == kVessikRack) {
              // This rack takes the converter switch inverted: 0 travels as 1 and any other value
              // as 0.
              SendToDevice(*rack, Control, Control->OutputValue == 0 ? 1.0f : 0.0f, index);
            } else if (!listed) {
              tModule::ProcessOutput(Control);
            }
            break;
          case sp::AnalogGain: {
            float gain = Control->OutputValue;
            // Whole dB only: a half moves on in the direction of the change.
            if (t == kWholeDBSocket && gain != std::floor(gain)) {
              // A gain of 10.5 reached from 10 becomes 11, and reached from 11 it becomes 10.
              // Without the direction, a half-dB step one way would always be rounded back to
              // where it began.
              gain += gain > Control->PrevOutputValue ? 0.5f : -0.5f;
              Control->SetOutputValue(true, false, gain);
            }
            // Only the value sent is capped; the controller keeps its own. That is why the gain is
            // sent by hand below with the capped number and not through the base class.
            gain = std::min(gain, kGainTableTop);
            if (listed) {
              // Nothing is sent to a listed rack. The mark in its slot entry tells that the
              // setting has changed.
              MarkSlot(*rack, slot);
            } else if (OnCardSlot(rack) && rackType == kMicCardRack) {
              if (ModelScreenHooks.SendMicCardGain) ModelScreenHooks.SendMicCardGain(rackIndex, index, gain);
            } else if (device) {
              SendToDevice(*rack, Control, gain, index);
            } else {
              tEngineHeader h;
              GetEngineHeader(Control->ID, 0, h);
              if (!h.IsZero()) modules::SendFloat(h, gain);
            }
            break;
          }
          case sp::InputPad:
            if (device)
              SendToDevice(*rack, Control, Control->OutputValue, index);
            else if (!listed)
              tModule::ProcessOutput(Control);
            break;
          case sp::AES42PrePad:
            if (t == kAES42Socket) ProcessAES42PrePad();
            break;
          default:
            if (listed)
              MarkSlot(*rack, slot);
            else
              tModule::ProcessOutput(Control);
            break;
        }
      } else if (connected) {
        // The internal sources have no rack record.
        if (p == sp::AES42PrePad) {
          if (t == kAES42Socket) ProcessAES42PrePad();
        } else {
          tModule::ProcessOutput(Control);
        }
      }
      // Whatever the connection: line switches phantom off, paired
      // converters follow, and a rack that reports its gain is waited for.
      if (p == sp::LineMic && Control->OutputValue == 0 && PhantomControl && PhantomControl->NextValue != 0)
        PhantomControl->SetFromSurface(false, 0);
      // Offset 1 pairs an even socket with the next odd one, such as 4 with 5. This runs after the
      // value was accepted, so a refused change never reaches the partner.
      if ((p == sp::InputSRC || p == sp::AES42PrePad) && rackType != kVessikRack) CopyDual(Control, 1);
      // The gain is remembered so that it can be compared with what the rack reports. Sockets
      // without a rack have an index below 0 and are asked about as rack 0. With the engine
      // offline no report can come, so nothing is marked as pending.
      if (p == sp::AnalogGain && connected && RackRemoteOrOptocore(std::max(RackIndexOf(socket), 0))) {
        GainSent = Control->OutputValue;
        if (!EngineOffline) GainTallyPending = true;
        if (t == kAES42Socket) CopyDual(Control, 1);
      }
    }
  }
  // 6. A converter the rack switched takes its pair along.
  if (fromEngine && p == sp::InputSRC) CopyDual(Control, 1);
  // 7. The users show the value.
  if (Control->Changes != 0) TallyToModules(Control, Control->Changes & chRecall);
}

// Sends the pre-pad as a small message to the card instead of as a plain parameter value. The
// header gives only the destination.
void tInputSocketModule::ProcessAES42PrePad() {
  if (!AES42PrePadControl) return;
  tEngineHeader h;
  GetEngineHeader(AES42PrePadControl->ID, 0, h);
  if (h.IsZero()) return;
  // The third byte is the socket pair within the slot: channel 13 gives (13 & 7) >> 1 = 2. The
  // value is multiplied by 64, so 0 to 3 fit in the byte and 4 would wrap to 0.
  uint8_t data[6] = {kAES42Lead, kAES42Command, uint8_t((ID.Channel & 7) >> 1), kAES42Count,
                     uint8_t(Round(AES42PrePadControl->OutputValue) * kAES42Step), 0};
  // The last byte is the sum of the others, modulo 256. For pair 2 and value 3 that is 5 + 69 + 2
  // + 1 + 192 = 269, sent as 13.
  data[5] = uint8_t(data[0] + data[1] + data[2] + data[3] + data[4]);
  Engine_SendData(h, data, sizeof data, false);
}

// Copies a value to the partner socket and lets the partner's users show it. The partner is found
// by exclusive or, so it works from either side: offset 1 pairs 4 with 5, offset 8 pairs 3 with
// 11. A partner that is no input socket, or lacks the control, is skipped.
void tInputSocketModule::CopyDual(const tController* aController, int SocketOffset) {
  tControlID id = aController->ID;
  id.Channel = uint8_t(id.Channel ^ SocketOffset);
  tModule* m = FirstModuleOf(uint16_t(id.ChannelType << 8 | id.Channel));
  auto* pair = dynamic_cast<tInputSocketModule*>(m);
  if (!pair || pair == this) return;
  tController* c = pair->FindController(id.Band, id.Parameter);
  if (!c) return;
  c->SetOutputValue(true, false, aController->NextValue);
  pair->TallyToModules(c, aController->Changes & chRecall);
}

void tInputSocketModule::ProcessCopyToRoute(tController* Control) {
  const int32_t previous = RouteOf(Control->PrevOutputValue);
  const int32_t route = RouteOf(Control->OutputValue);
  // The old output is released before anything else. The search at the end looks at CopiedToBy,
  // and would otherwise find the output that was just left and copy to it again.
  if (previous > 0) {
    if (IsOn(ListenToCopyControl)) ListenToCopyControl->DirectInput(CurrentAutomationTime(), 0);
    if (auto* out = dynamic_cast<tOutputSocketModule*>(FirstModuleOf(RouteChannelID(previous))))
      if (out->CopiedToByControl) out->CopiedToByControl->DirectInput(CurrentAutomationTime(), 0);
  }
  if (route > 0) {
    if (ListenToCopiedAudio && !IsOn(ListenSafeControl) && ListenToCopyControl)
      ListenToCopyControl->DirectInput(CurrentAutomationTime(), 1.0f);
    // The resend is what reaches the new output: it enters this socket as the output's copy
    // source. Listening is set before it.
    ResendControllers();
    return;
  }
  // Another output socket that still copies this one becomes the copy.
  for (int g = cgRackOutputs; g <= cgLastOutputSockets && TheConsole; ++g) {
    const tGroup* group = tConsole::FindGroup(uint8_t(g));
    for (int32_t i = 0; group && i < group->Count(); ++i)
      if (auto* out = OutputSocketOf(group->Channel(i)); out && out->CopiedToBy == SocketNumber()) {
        // The route holds the output's socket number in its upper half and nothing in the lower.
        // With this value the copy route changes again, this time to a real destination, and the
        // first output found is taken.
        Control->DirectInput(CurrentAutomationTime(), RouteValue(int32_t(uint32_t(out->SocketNumber()) << 16)));
        return;
      }
  }
}

void tInputSocketModule::ResendControllers() {
  const uint16_t socket = SocketNumber();
  const int t = SocketType(socket);
  float minimum = 0;
  // These socket types are fixed to line or mic. ProcessOutput does not send the switch for them,
  // so it is set here to 0 for line or 1 for mic and sent through the base class.
  if (SocketOnStageRack(socket) && !SocketGainRange(socket, minimum) && LineMicControl &&
      (t == kLineInSocket || t == kMicSocket)) {
    LocalUpdate(LineMicControl, t == kLineInSocket ? 0.0f : 1.0f);
    tModule::ProcessOutput(LineMicControl);
  }
  if (t == kAES42Socket) ProcessAES42PrePad();
  if (CopyToRouteControl) {
    const int32_t route = RouteOf(CopyToRouteControl->OutputValue);
    // The copy route is made good on the output's side as well, since the output may have been
    // created or cleared since. If no output socket exists at the destination, the route is
    // dropped on this side.
    if (route > 0) {
      auto* out = dynamic_cast<tOutputSocketModule*>(FirstModuleOf(RouteChannelID(route)));
      if (out && out->CopiedToByControl)
        out->CopiedToByControl->DirectInput(CurrentAutomationTime(), RouteValue(int32_t(uint32_t(socket) << 16)));
      else if (!out)
        LocalUpdate(CopyToRouteControl, 0);
    }
  }
}

// Applies the limits of ProcessOutput again to the gain as it stands, for when the range has
// changed and the gain has not. A gain within the range causes no tally.
void tInputSocketModule::CheckGainRange() {
  const uint16_t socket = SocketNumber();
  if (!GainControl || !IsRangedGainSocketType(SocketType(socket))) return;
  float minimum = 0;
  float v = GainControl->OutputValue;
  if (SocketGainRange(socket, minimum)) v = std::max(v, minimum);
  if (IsSocketOnListedRackType(socket)) v = std::max(v, kListedRackMinimumGain);
  if (v == GainControl->OutputValue) return;
  GainControl->SetOutputValue(true, false, v);
  TallyToModules(GainControl, false);
}

// Enters or removes a module as user of this socket. The first user gets the socket an IO bridge
// slot and the last one to leave gives it back. A module may be listed more than once, and leaving
// removes one entry only, so each use needs its own release.
bool tInputSocketModule::SetSocketUse(tModule* ByModule, bool InUse, bool FromSnapshot) {
  if (InUse) {
    if (UserCount == 0) AllocateIOBridge();
    ++UserCount;
    TallyModules.push_back(ByModule);
    // A new user first takes over the current state of the socket, limited to the parameters this
    // socket really has.
    for (int32_t i = 0; i < Count(); ++i)
      if (SocketHasParameter(SocketNumber(), Controller(i)->ID.Parameter))
        TallyToModule(ByModule, Controller(i), FromSnapshot);
  } else {
    if (UserCount > 0) --UserCount;
    if (UserCount == 0 && IOBridgeSlot >= 0) DeallocateIOBridge();
    auto at = std::find(TallyModules.begin(), TallyModules.end(), ByModule);
    if (at != TallyModules.end()) TallyModules.erase(at);
  }
  // The value flips between 0 and 1 on each call, so it is the change that tells of new use, not
  // the value itself.
  if (InputTallyControl) LocalUpdate(InputTallyControl, InputTallyControl->OutputValue == 0 ? 1.0f : 0.0f);
  return true;
}

void tInputSocketModule::TallyToModules(const tController* aController, bool FromSnapshot) {
  if (!aController || !SocketHasParameter(SocketNumber(), aController->ID.Parameter)) return;
  // A user may leave while it follows the value.
  const std::vector<tModule*> users = TallyModules;
  for (tModule* m : users) TallyToModule(m, aController, FromSnapshot);
}

// A user may have a main route in band 0 and an alternative in band 1. Only the band whose route
// names this socket follows, so a module whose other input comes from elsewhere keeps that input's
// values.
void tInputSocketModule::TallyToModule(tModule* aModule, const tController* aController, bool FromSnapshot) {
  if (!aModule || !aController) return;
  const uint8_t p = aController->ID.Parameter;
  for (uint8_t band = 0; band <= 1; ++band) {
    const tController* route = aModule->FindController(band, 0);
    if (!route || RouteChannelID(RouteOf(route->NextValue)) != SocketNumber()) continue;
    tController* c = aModule->FindController(band, p);
    // Gain tracking: the user's trim takes back what the gain step added.
    auto* input = dynamic_cast<tInputModule*>(aModule);
    // Recalled values are left out because a snapshot brings its own trim, and the trim would
    // otherwise be moved twice. Tracking also needs the channel's switch and the console option in
    // bit 0.
    if (p == sp::AnalogGain && !FromSnapshot && input && (aController->Changes & ~chRecall) != 0 &&
        IsOn(input->GainTrackControl) && (ConsoleRec.MiscOptions & 1)) {
      tController* trim = band == 1 && input->AltTrimControl ? input->AltTrimControl : input->TrimControl;
      if (trim) {
        // A gain going from 20 to 23 gives a step of 3 and lowers the trim by 3, so the level
        // after the trim stays the same. In band 1 the alternative trim is used if the channel has
        // one.
        const float step = aController->OutputValue - aController->PrevOutputValue;
        trim->Changes |= chDriven;
        trim->SetFromSurfaceNow(aController->Changes & chUpdateCues, trim->OutputValue - step);
      }
    }
    if (!c) continue;
    if (p == sp::AnalogGain) {
      LocalUpdate(c, aController->OutputValue);
    } else {
      // All stages of the user's value are set at once, so no older value is left waiting behind
      // the one from the socket.
      c->Value = c->NextValue = c->OutputValue = aController->OutputValue;
      c->StoreTallyOutput(true);
    }
    if (p == sp::ListenSafe)
      if (tChannel* user = AsChannel(aModule->Parent)) user->SetNameColour(0);
  }
}

// Sends the routes of all users again after the socket's signal has changed. It works on a copy of
// the user list, since resending a route can change the list itself.
void tInputSocketModule::RemakeInputRoutes() {
  const uint16_t socket = SocketNumber();
  const std::vector<tModule*> users = TallyModules;
  for (tModule* m : users) {
    const int legs = modules::LegsOf(AsChannel(m->Parent));
    auto names = [&](const tController* c) {
      if (!c) return false;
      const uint16_t id = RouteChannelID(RouteOf(c->NextValue));
      // A user with more than one leg names only its first socket. If it is routed from socket 6,
      // socket 7 feeds its second leg and must be recognised too.
      return id == socket || (legs > 1 && id == uint16_t(socket - 1));
    };
    // The two gate types take the socket as key signal and not as input, so they have their own
    // way to send the route.
    if (m->ID.Module == mtVorneGate) {
      m->RemakeKeyRoute();
      continue;
    }
    if (m->ID.Module == mtDynamics && m->ID.Band == 1) {
      if (auto* gate = dynamic_cast<tGateModule*>(m))
        if (tController* key = gate->FindController(1, ci::dynamics::KeyRoute))
          gate->SendKeyRoute(RouteOf(key->NextValue));
      continue;
    }
    tController* main = m->FindController(0, 0);
    tController* alt = m->FindController(1, 0);
    // The main route is looked at first, and the alternative only if the main one does not name
    // this socket. A user with neither is passed over.
    tController* chosen = names(main) ? main : names(alt) ? alt : nullptr;
    if (!chosen) continue;
    const bool isAlt = chosen == alt;
    if (auto* insert = dynamic_cast<tInsertModule*>(m))
      insert->SendReturnRoute();
    else if (auto* in = dynamic_cast<tGenericInputModule*>(m))
      in->SendInputRoute(RouteOf(chosen->NextValue), isAlt);
  }
}

tChannel* tInputSocketModule::GetFirstUser(int& Count) const {
  Count = UserCount;
  return TallyModules.empty() ? nullptr : AsChannel(TallyModules.front()->Parent);
}

// The wish is stored even if the meter cannot start yet, because the socket has no address.
// ReconnectPort starts it later from this flag.
void tInputSocketModule::ActivateMeter(bool IsActive) {
  MeterActive = IsActive;
  SwitchSocketMeter(MeterControl, IsActive);
}

void tInputSocketModule::DisconnectPort() {
  // The users are resent from a copy of the list, as they may leave it meanwhile. MeterActive
  // stays set when the meter is stopped, so that ReconnectPort can start it again.
  for (tModule* m : std::vector<tModule*>(TallyModules)) m->ResendControllers();
  if (MeterActive) modules::StopMeter(MeterControl);
}

void tInputSocketModule::ReconnectPort() {
  for (tModule* m : std::vector<tModule*>(TallyModules)) m->ResendControllers();
  ResendControllers();
  if (MeterActive) ActivateMeter(true);
}

void tInputSocketModule::ChangeIOBridgeSlot(int NewSlot) {
  // The old slot is given back before the new one is taken, so a socket never holds two.
  if (IOBridgeSlot >= 0) DeallocateIOBridge();
  SetIOBridgeSlot(NewSlot);
}

// ---- Output sockets ----

tOutputSocketModule::~tOutputSocketModule() {
  if (IOBridgeSlot >= 0) DeallocateIOBridge();
}

void tOutputSocketModule::CreateControllers() {
  tGenericInputModule::CreateControllers();
  SocketNameControl = FindController(0, sp::Name);
  IOBridgeControl = FindController(0, sp::IOBridgeSlot);
  MeterControl = FindController(0, sp::OutputMeter);
  OverControl = FindController(0, sp::Over);
  PadControl = FindController(0, sp::OutputPad);
  SRControl = FindController(0, sp::OutputSR);
  CopiedToByControl = FindController(0, sp::CopySourceRoute);
  LinkControl = FindController(0, sp::OutputLink);
  SocketDisableControl = FindController(0, sp::SocketDisable);
  const tRackRec* r = RackOf(SocketNumber());
  if (r && SocketOnStageRack(SocketNumber()) && (r->Flags & RackFlag::Answers))
    for (tController* c : {PadControl, SRControl})
      if (c) c->States |= kStateKeepFromPeers;
}

void tOutputSocketModule::GetEngineHeader(const tControlID& anID, int, tEngineHeader& Header) const {
  SocketAddress(ID.ChannelType, ID.Channel, anID.Parameter, Header);
  // Unlike an input socket, an output keeps the parameter of its route: it is the place the route
  // is written to, not the signal read from.
  if (!Header.IsZero() && anID.Parameter == sp::SourceRoute) Header.Module = kRouteModule;
}

void tOutputSocketModule::ResultSignalID(tEngineHeader& Header) const {
  GetEngineHeader(tControlID(0, ID.Module, 0, ID.Channel, ID.ChannelType), 0, Header);
  if (Header.IsZero()) return;
  Header.Parameter = engineid::ResultSignal;
  Header.Module = kRouteModule;
}

// Finds the input socket this output is copied to. A rack copied as a whole comes first: if input
// rack 5 names rack 12, output 3 of rack 12 belongs to input 3 of rack 5. If several racks name
// this one, the last in the table counts. Only without such a rack does the single-socket copy
// apply.
tInputSocketModule* tOutputSocketModule::CopyingSocket() const {
  const int rack = RackIndexOf(SocketNumber());
  tInputSocketModule* found = nullptr;
  for (int r = kCopyRackFirst; r <= kCopyRackLast && rack >= 0; ++r)
    // CopyToRack 0 is no copy, never the local IO.
    if (RackTable[r].CopyToRack != 0 && RackTable[r].CopyToRack == rack && RackTable[r].RackType != 0)
      if (auto* in = dynamic_cast<tInputSocketModule*>(FirstModuleOf(uint16_t(RackInputSocketGroup(r) << 8 | ID.Channel))))
        found = in;
  if (!found && CopiedToBy != 0) found = dynamic_cast<tInputSocketModule*>(FirstModuleOf(CopiedToBy));
  return found;
}

void tOutputSocketModule::ProcessOutput(tController* Control) {
  const uint8_t p = Control->ID.Parameter;
  const uint16_t socket = SocketNumber();
  // 1. How far the console has the rack: 2 connected, 1 enabled, 0 neither.
  const int state = SocketRackConnected(socket) ? 2 : SocketRackEnabled(socket) ? 1 : 0;
  const bool fromEngine = Control->Changes & chFromEngine;
  const int rackType = RackTypeOf(socket);
  // 2. A socket takes a channel's output, an insert send or a Vorne tap.
  if (p == sp::SourceRoute) {
    const int32_t route = RouteOf(Control->OutputValue);
    const uint8_t tap = RouteTapModule(route);
    // Other taps are rewritten as insert sends while the source channel in the upper half is kept.
    // Tap 4 gives a lower half of 0x1008, which is insert B, and tap 2 gives 0x0008, which is
    // insert A. From here on the rest of the method sees only the new route.
    if (route > 0 && tap != 0 && tap != kTapInsertSend && tap != kTapVorne) {
      const uint32_t band = TapsInsertB(tap) ? 1u : 0u;
      LocalUpdate(Control, RouteValue(int32_t((uint32_t(route) & 0xFFFF0000u) | band << 12 | kTapInsertSend)));
    }
  }
  // 3. Rules by parameter.
  tInputSocketModule* copying = nullptr;
  switch (p) {
    case sp::SocketDisable:
      if (rackType == kHDSDIRack) CheckKzSocketDisables(Control);
      break;
    case sp::SourceRoute:
      // Looked up before the routing runs and kept for step 5, which hands the socket back to the
      // copy when the route has gone.
      copying = CopyingSocket();
      if (copying && RouteOf(Control->OutputValue) > 0) {
        // A routed source ends the copy.
        if (copying->CopyToRouteControl && RouteChannelID(RouteOf(copying->CopyToRouteControl->OutputValue)) == socket)
          copying->CopyToRouteControl->DirectInput(CurrentAutomationTime(), 0);
        else if (CopiedToByControl)
          CopiedToByControl->NonSurfaceInput(CurrentAutomationTime(), 0);
      }
      break;
    case sp::OutputSR:
      // The rack reports its rate with the engine's own code, 11 for a setting of 1. Anything
      // above 8 is therefore read back as 1, the reverse of what is done when sending.
      if ((Control->Changes & chFromEngine) && TakesRateCode(rackType) && Control->OutputValue > 8)
        Control->SetOutputValue(true, false, 1);
      if (SocketType(socket) == kAESOutSocket && Control->OutputValue >= 4) Control->SetOutputValue(true, false, 0);
      break;
    case sp::CopySourceRoute: {
      CopiedToBy = RouteChannelID(RouteOf(Control->OutputValue));
      // With the copy ended, the resend puts the socket's routed source back. It does not come
      // back here, because ResendControllers repeats the copy only while CopiedToBy is set.
      if (CopiedToBy == 0) {
        ResendControllers();
        break;
      }
      if (tModule* in = FirstModuleOf(CopiedToBy)) {
        tEngineHeader own;
        GetEngineHeader(tControlID(kSocketLevel, ID.Module, 0, ID.Channel, ID.ChannelType), 0, own);
        if (own.IsZero()) break;
        own.Parameter = kSocketLevel;
        own.Module = kSocketModule;
        // An output without a route has had its level set to 0, so the level is raised before the
        // copied signal is connected.
        modules::SendFloat(own, 1.0f);
        tEngineHeader target, source;
        GetEngineHeader(tControlID(0, ID.Module, 0, ID.Channel, ID.ChannelType), 0, target);
        in->GetEngineHeader(tControlID(0, in->ID.Module, 0, in->ID.Channel, in->ID.ChannelType), 0, source);
        if (source.IsZero()) break;
        source.Parameter = engineid::ResultSignal;
        source.Module = kRouteModule;
        uint8_t bytes[8];
        // The source's header is itself the data: its bytes are sent to the address of this
        // socket's route. If the input has no address, nothing is connected.
        HeaderBytes(source, bytes);
        Engine_SendHeaderData(target, bytes);
      }
      break;
    }
    case sp::IOBridgeSlot: ChangeIOBridgeSlot(Round(Control->OutputValue)); break;
    default: break;
  }
  // 4. Routing, and the rack's own settings to a rack under full control.
  if (p == sp::SourceRoute) {
    tGenericInputModule::ProcessOutput(Control);
  } else if (sp::IsOutputControl(p) && state == 2 && !fromEngine) {
    const tRackRec* rack = RackOf(socket);
    // The rate setting 1 is sent as 11 on these racks; other values go the usual way.
    if (p == sp::OutputSR && Control->OutputValue == 1 && TakesRateCode(rackType)) {
      tEngineHeader h;
      GetEngineHeader(Control->ID, 0, h);
      if (!h.IsZero()) modules::SendInt(h, kRateCodeValue);
    } else if (rackType == kVessikRack && rack) {
      SendToDevice(*rack, Control, DeviceSwitchValue(Control), uint16_t(ID.Channel));
    } else {
      tModule::ProcessOutput(Control);
    }
  }
  // 5. With the source gone the copy takes the socket again.
  if (copying && p == sp::SourceRoute && RouteOf(Control->OutputValue) <= 0) {
    if (copying->CopyToRouteControl)
      copying->CopyToRouteControl->DirectInput(CurrentAutomationTime(), RouteValue(int32_t(uint32_t(socket) << 16)));
    if (ListenToCopiedAudio && copying->ListenToCopyControl)
      copying->ListenToCopyControl->DirectInput(CurrentAutomationTime(), 1.0f);
  }
  // 6. A receive-only rack refuses; the feeding channel shows the value.
  if (SocketHasParameter(socket, p)) {
    // The refusal comes before the pairing and the tally, so the partner and the feeding channel
    // get the restored value and not the refused one.
    if (state == 1 && !fromEngine) Control->SetOutputValue(true, false, Control->PrevOutputValue);
    if (p == sp::OutputSR) CopyStereo(Control);
    TallyToSender(Control);
  }
}

void tOutputSocketModule::ResendControllers() {
  tGenericInputModule::ResendControllers();
  // The copy is sent after the routing because SendInputRoute does not connect the routed source
  // while the socket is copied.
  if (CopiedToBy != 0 && CopiedToByControl) ProcessOutput(CopiedToByControl);
}

void tOutputSocketModule::SendInputRoute(int32_t aRoute, bool) {
  tEngineHeader own;
  GetEngineHeader(tControlID(0, ID.Module, 0, ID.Channel, ID.ChannelType), 0, own);
  if (own.IsZero()) return;
  if (aRoute < 1) {
    tEngineHeader level = own;
    level.Parameter = kSocketLevel;
    level.Module = kSocketModule;
    // The level of 0 is sent between the two calls with 0 and 1, so the second must follow in
    // every case. Do not return between them.
    Engine_Send0019(0);
    Engine_SendIDValue(level, 0);
    Engine_Send0019(1);
  }
  tEngineHeader source;
  RouteSourceHeader(this, aRoute, source);
  const tChannel* src = aRoute > 0 ? ChannelAt(this, RouteChannelID(aRoute)) : nullptr;
  if (src && ID.ChannelType == kInternalOutputs && !source.IsZero() &&
      (TypeOf(src) == cgMonitoring || TypeOf(src) == cgSolo))
    source.Parameter = kMonitorSourceParameter;
  // A copied socket keeps the copy as its source. The route is still held by its controller and is
  // sent once the copy ends.
  if (CopiedToBy != 0) return;
  uint8_t bytes[8];
  HeaderBytes(source, bytes);
  Engine_SendHeaderData(own, bytes);
}

bool tOutputSocketModule::ConnectInput(int32_t aRoute, bool) {
  tChannel* source = aRoute > 0 ? ChannelAt(this, RouteChannelID(aRoute)) : nullptr;
  // An empty route is acceptable, but a route to a channel that does not exist is not. In that
  // case, or when the socket is switched off, the stored route is cleared, an empty source is sent
  // and the result is false.
  const bool active = Active && (aRoute < 1 || source);
  int32_t route = aRoute;
  if (active) {
    if (MeterActive && aRoute > 0) ActivateMeter(true);
    SendInputRoute(aRoute, false);
  } else {
    if (SourceRouteControl) SourceRouteControl->SetOutputValue(true, false, 0);
    SendInputRoute(0, false);
    route = 0;
    source = nullptr;
  }
  if (SocketNameControl) SocketNameControl->StoreTallyOutput(SocketType(SocketNumber()) != kNameTallySocket);
  tChannel* self = OwnChannel();
  // Only a channel's plain output is listed, with tap and leg both 0; the low half of the route
  // must be empty. Sources that are sockets themselves keep no such list.
  if (source && self && (uint32_t(route) & 0xFFFF) == 0 && source->ID() < kFirstSocketChannel) {
    const int32_t entry = int32_t(uint32_t(SocketNumber()) << 16);
    auto& list = source->DataRec.OutputSockets;
    bool present = false;
    for (int32_t i = 0; i < list->Count(); ++i) present = present || list->Integers(i) == entry;
    const bool joins = ID.ChannelType != kInternalOutputs;
    if (joins && !present) list->AddInteger(entry);
    if (!joins && present)
      for (int32_t i = list->Count() - 1; i >= 0; --i)
        if (list->Integers(i) == entry) list->Delete(i);
  }
  if (source) {
    // The channel's output settings of the tap and the socket's are matched.
    const uint8_t tap = RouteTapModule(route);
    const bool channelOutput = tap == 0;
    // Counted after this socket has been entered. A result of 1 means one socket is fed, whose
    // settings then go to the channel. With more sockets the channel's settings go to this one, so
    // that all agree, except in a recall, which brings its own values.
    const int feeds = channelOutput ? source->DataRec.OutputSockets->Count() : 0;
    const bool recall = SourceRouteControl && (SourceRouteControl->Changes & chRecall);
    uint8_t module = mtOutputRouting, band = RouteLegByte(route);
    if (!channelOutput) {
      module = mtInsert;
      // An insert send has its band in the route; the dynamics and EQ taps belong to insert B,
      // which is band 1; others use band 0.
      band = tap == kTapInsertSend ? uint8_t(RouteTapBand(route)) : TapsInsertB(tap) ? 1 : 0;
    }
    tModule* m = source->FindModule(module, band);
    for (tController* own : {PadControl, LinkControl, SRControl}) {
      tController* theirs = m && own ? m->FindController(band, own->ID.Parameter) : nullptr;
      if (!theirs) continue;
      if (!channelOutput || feeds == 1)
        LocalUpdate(theirs, own->OutputValue);
      else if (!recall)
        LocalUpdate(own, theirs->OutputValue);
    }
  }
  return active;
}

void tOutputSocketModule::DisconnectInput(int32_t aRoute, bool Alt) {
  if (MeterActive) modules::StopMeter(MeterControl);
  // Unrouted altogether, the routing sends the empty source itself; once
  // on the wire is enough.
  if (!SourceRouteControl || RouteOf(SourceRouteControl->OutputValue) != 0) SendInputRoute(0, Alt);
  if (SocketNameControl) SocketNameControl->StoreTallyOutput(SocketType(SocketNumber()) != kNameTallySocket);
  tChannel* source = aRoute > 0 ? ChannelAt(this, RouteChannelID(aRoute)) : nullptr;
  if (!source || (uint32_t(aRoute) & 0xFFFF) != 0 || source->ID() >= kFirstSocketChannel) return;
  // The entry has the socket number in its upper half, in the form ConnectInput stores it. One
  // match is deleted and the search ends, since an entry is not added twice.
  const int32_t entry = int32_t(uint32_t(SocketNumber()) << 16 | uint32_t(Alt) << 8);
  auto& list = source->DataRec.OutputSockets;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (list->Integers(i) == entry) {
      list->Delete(i);
      return;
    }
}

// Shows a setting of this socket on the module that feeds it. The tap in the route decides which:
// tap 0 is the output routing of the leg, others are an insert, chosen as in ConnectInput.
void tOutputSocketModule::TallyToSender(const tController* aController) {
  if (!SourceRouteControl || !aController) return;
  const int32_t route = RouteOf(SourceRouteControl->OutputValue);
  if (route <= 0) return;
  tChannel* source = ChannelAt(this, RouteChannelID(route));
  if (!source) return;
  const uint8_t tap = RouteTapModule(route);
  uint8_t module = mtInsert, band = 0;
  if (tap == 0) {
    module = mtOutputRouting;
    band = RouteLegByte(route);
  } else if (tap == kTapInsertSend) {
    band = uint8_t(RouteTapBand(route));
  } else if (TapsInsertB(tap)) {
    band = 1;
  }
  if (tModule* m = source->FindModule(module, band))
    if (tController* c = m->FindController(band, aController->ID.Parameter)) LocalUpdate(c, aController->OutputValue);
}

// Returns 0 for no copy, 1 when the input socket's copy route names this output as well, and 2
// when only this side has the copy or the input socket is gone.
int tOutputSocketModule::CopiedToStatus() const {
  if (CopiedToBy == 0) return 0;
  const auto* in = dynamic_cast<tInputSocketModule*>(FirstModuleOf(CopiedToBy));
  if (in && in->CopyToRouteControl && RouteChannelID(RouteOf(in->CopyToRouteControl->OutputValue)) == SocketNumber())
    return 1;
  return 2;
}

void tOutputSocketModule::CopyStereo(const tController* aController) {
  // Exclusive or with 1 pairs an even socket with the odd one after it, so 4 and 5 find each
  // other.
  auto* pair = dynamic_cast<tOutputSocketModule*>(FirstModuleOf(uint16_t(SocketNumber() ^ 1)));
  if (!pair || pair == this) return;
  tController* c = pair->FindController(aController->ID.Band, aController->ID.Parameter);
  if (!c) return;
  c->SetOutputValue(true, false, aController->OutputValue);
  pair->TallyToSender(c);
}

void tOutputSocketModule::SwitchActive(bool IsActive) {
  // The stored route is not changed by switching off. Only an empty source is sent, so switching
  // on again can send the old route from the controller.
  Active = IsActive;
  if (!IsActive) {
    if (IOBridgeSlot >= 0) DeallocateIOBridge();
    SendInputRoute(0, false);
  } else if (SourceRouteControl) {
    SendInputRoute(RouteOf(SourceRouteControl->OutputValue), false);
  }
}

void tOutputSocketModule::SetDefaultKzSocketDisabled() {
  if (ID.Channel < kKzFirstPartnered || !SocketDisableControl) return;
  tController* c = SocketDisableControl;
  // Every stage is set directly, the previous value included, so the default does not look like a
  // change. Only sockets from index 24 on are concerned.
  c->Value = c->NextValue = c->DBValue = c->NextDBValue = c->PrevOutputValue = c->OutputValue = 1.0f;
}

void tOutputSocketModule::CheckKzSocketDisables(const tController* aController) {
  // The partners get the opposite value: enabling this socket (0) disables them (1), and the other
  // way round.
  const float v = float(1 - Round(aController->OutputValue));
  const int index = ID.Channel;
  int partner = index;
  // Sockets 5, 11, 17 and 23 each exclude a pair: 5 gives 24 and 25, 11 gives 26 and 27, 17 gives
  // 28 and 29, 23 gives 30 and 31. The second of the pair is handled by the call with partner + 1
  // below.
  if (index == 5 || index == 11 || index == 17 || index == 23)
    partner = (index / 6) * 2 + kKzFirstPartnered;
  else if (index >= kKzFirstPartnered && index <= kKzLastPartnered)
    partner = index * 3 - 67;
  auto disable = [&](int i) {
    auto* m = dynamic_cast<tOutputSocketModule*>(FirstModuleOf(uint16_t(ID.ChannelType << 8 | i)));
    if (!m) return;
    if (m->SocketDisableControl && m->SocketDisableControl->OutputValue != v) LocalUpdate(m->SocketDisableControl, v);
    if (m->SocketNameControl) m->SocketNameControl->StoreTallyOutput(true);
  };
  if (partner != index) {
    disable(partner);
    if (partner >= kKzFirstPartnered && partner <= kKzLastPartnered) disable(partner + 1);
  }
  if (SocketNameControl) SocketNameControl->StoreTallyOutput(true);
}

// A meter that was asked for counts as active only while a source is routed to the socket.
bool tOutputSocketModule::IsMeterActive() const {
  return MeterActive && SourceRouteControl && RouteOf(SourceRouteControl->OutputValue) > 0;
}

void tOutputSocketModule::ActivateMeter(bool IsActive) {
  MeterActive = IsActive;
  SwitchSocketMeter(MeterControl, IsActive);
}

void tOutputSocketModule::DisconnectPort() {
  tEngineHeader own, none;
  GetEngineHeader(tControlID(0, ID.Module, 0, ID.Channel, ID.ChannelType), 0, own);
  if (!own.IsZero()) {
    uint8_t bytes[8];
    // An all-zero header as data means no source. The route controller is not touched, so the
    // resend in ReconnectPort can restore the connection.
    HeaderBytes(none, bytes);
    Engine_SendHeaderData(own, bytes);
  }
  if (MeterActive) modules::StopMeter(MeterControl);
}

void tOutputSocketModule::ReconnectPort() {
  ResendControllers();
  if (MeterActive) ActivateMeter(true);
}

void tOutputSocketModule::ChangeIOBridgeSlot(int NewSlot) {
  if (IOBridgeSlot >= 0) DeallocateIOBridge();
  SetIOBridgeSlot(NewSlot);
}

// ---- The automatic mic mixer ----

namespace {
int SentRound(float v) { return Round(v); }
}  // namespace

void tAMMInputSocketModule::CreateControllers() {
  tInputSocketModule::CreateControllers();
  WeightControl = FindController(0, sp::AMMWeight);
  ABGroupControl = FindController(0, sp::AMMGroup);
  SafeControl = FindController(0, sp::FullSafe);
  ShareMeterControl = FindController(0, sp::AMMShareMeter);
}

// Tells whether the signal goes round the mixer: when the input has no group, when the rack does
// not answer while an engine is in use, or when the group's master is missing or off. Before the
// mixer is discovered the answer is no.
bool tAMMInputSocketModule::GetBypassed() const {
  if (!Discovered) return false;
  const int group = ABGroupControl ? Round(ABGroupControl->OutputValue) : 0;
  if (group == 0) return true;
  const tRackRec* r = RackOf(SocketNumber());
  if (r && !(r->Flags & RackFlag::Answers) && !NoEngine) return true;
  // The masters are the output sockets of the same rack, and groups count from 1, so group 3 is
  // mastered by index 2.
  const uint16_t master = uint16_t((ID.ChannelType + kOutputGroupOffset) << 8 | (group - 1));
  auto* m = dynamic_cast<tAMMMasterSocketModule*>(FirstModuleOf(master));
  return !(m && IsOn(m->GroupActiveControl));
}

void tAMMInputSocketModule::SwitchBypassed(bool IsBypassed) {
  // The state is stored before the users are rerouted. ResultSignalID works out the bypass afresh,
  // so the users get the signal that fits the new state.
  Bypassed = IsBypassed;
  SignalMoved();
}

void tAMMInputSocketModule::ResultSignalID(tEngineHeader& Header) const {
  // The mixer's own signal is set first and remains the answer if there is no bypass or the output
  // socket cannot be found.
  tInputSocketModule::ResultSignalID(Header);
  if (!GetBypassed()) return;
  // The users take what feeds the mixer: the source of the output socket
  // with the same index.
  const uint16_t out = uint16_t((ID.ChannelType + kOutputGroupOffset) << 8 | ID.Channel);
  const tModule* m = FirstModuleOf(out);
  const tController* route = m ? m->FindController(0, sp::SourceRoute) : nullptr;
  if (!route) return;
  tGenericInputModule::RouteSourceHeader(this, RouteOf(route->OutputValue), Header);
}

void tAMMInputSocketModule::ProcessOutput(tController* Control) {
  const int rack = RackIndexOf(SocketNumber());
  switch (Control->ID.Parameter) {
    case sp::AMMWeight:
      // The rounded values are compared, so a move from 3.2 to 3.4 sends nothing while 3.4 to 3.6
      // does. What is sent is the value itself, not the rounded one.
      if (SentRound(Control->OutputValue) != SentRound(Control->PrevOutputValue) && ModelScreenHooks.SendAMMWeight)
        ModelScreenHooks.SendAMMWeight(rack, ID.Channel, Control->OutputValue);
      break;
    case sp::AMMGroup: {
      // The state is worked out anew and users are rerouted only if it differs from the last one.
      // A bypassed input is reported to the mixer as group 0, and its share meter goes to 0, as it
      // no longer takes part.
      const bool bypassed = GetBypassed();
      if (bypassed != Bypassed) SwitchBypassed(bypassed);
      if (bypassed && ShareMeterControl) LocalUpdate(ShareMeterControl, 0);
      if (ModelScreenHooks.SendAMMGroup)
        ModelScreenHooks.SendAMMGroup(rack, ID.Channel, bypassed ? 0 : Round(Control->OutputValue));
      break;
    }
    case sp::FullSafe:
      if (tChannel* ch = AsChannel(Parent)) {
        if (IsOn(Control))
          ch->DataRec.SnapshotSafe |= 1;
        else
          ch->DataRec.SnapshotSafe &= uint16_t(~1u);
      }
      break;
    default: tInputSocketModule::ProcessOutput(Control); break;
  }
}

void tAMMInputSocketModule::ResendControllers() {
  Bypassed = GetBypassed();
  tInputSocketModule::ResendControllers();
  // Sent without comparing to the previous value, since the mixer may have lost its state.
  if (WeightControl && ModelScreenHooks.SendAMMWeight)
    ModelScreenHooks.SendAMMWeight(RackIndexOf(SocketNumber()), ID.Channel, WeightControl->OutputValue);
}

bool tAMMInputSocketModule::SetSocketUse(tModule* ByModule, bool InUse, bool FromSnapshot) {
  const bool taken = tInputSocketModule::SetSocketUse(ByModule, InUse, FromSnapshot);
  ActivateMeter(true);
  // The use is taken as on any socket: answering "refused" would leave
  // every channel routed from the mixer without its source.
  return taken;
}

void tAMMOutputSocketModule::ProcessOutput(tController* Control) {
  tOutputSocketModule::ProcessOutput(Control);
  if (Control->ID.Parameter != sp::SourceRoute) return;
  if (RouteOf(Control->OutputValue) > 0) ActivateMeter(true);
  auto* in = dynamic_cast<tInputSocketModule*>(
      FirstModuleOf(uint16_t((ID.ChannelType - kOutputGroupOffset) << 8 | ID.Channel)));
  // While bypassed, the input with the same index passes on the source of this socket. A new route
  // can therefore change its signal, and a running meter is started again.
  if (in && in->MeterActive) in->ActivateMeter(true);
}

void tAMMMasterSocketModule::CreateControllers() {
  tAMMOutputSocketModule::CreateControllers();
  FloorControl = FindController(0, sp::AMMFloor);
  GroupActiveControl = FindController(0, sp::AMMGroupActive);
}

void tAMMMasterSocketModule::ResendControllers() {
  tAMMOutputSocketModule::ResendControllers();
  if (FloorControl && ModelScreenHooks.SendAMMFloor)
    ModelScreenHooks.SendAMMFloor(RackIndexOf(SocketNumber()), ID.Channel, FloorControl->OutputValue);
}

void tAMMMasterSocketModule::ProcessOutput(tController* Control) {
  switch (Control->ID.Parameter) {
    case sp::AMMFloor:
      if (SentRound(Control->OutputValue) != SentRound(Control->PrevOutputValue) && ModelScreenHooks.SendAMMFloor)
        ModelScreenHooks.SendAMMFloor(RackIndexOf(SocketNumber()), ID.Channel, Control->OutputValue);
      break;
    case sp::AMMGroupActive: {
      // The inputs of this group decide again whether the mixer takes them.
      const tGroup* inputs = tConsole::FindGroup(uint8_t(ID.ChannelType - kOutputGroupOffset));
      for (int32_t i = 0; inputs && i < inputs->Count(); ++i)
        if (auto* in = dynamic_cast<tAMMInputSocketModule*>(InputSocketOf(inputs->Channel(i))))
          if (in->ABGroupControl && Round(in->ABGroupControl->OutputValue) == ID.Channel + 1)
            in->ProcessOutput(in->ABGroupControl);
      break;
    }
    case sp::FullSafe:
      if (tChannel* ch = AsChannel(Parent)) {
        if (IsOn(Control))
          ch->DataRec.SnapshotSafe |= 1;
        else
          ch->DataRec.SnapshotSafe &= uint16_t(~1u);
      }
      break;
    default: tAMMOutputSocketModule::ProcessOutput(Control); break;
  }
}

// Null for a missing channel, an empty one, or one whose first module is not an input socket, so
// callers can test the result alone.
tInputSocketModule* InputSocketOf(tChannel* Socket) {
  if (!Socket || Socket->Count() == 0) return nullptr;
  return dynamic_cast<tInputSocketModule*>(Socket->Module(0));
}

tOutputSocketModule* OutputSocketOf(tChannel* Socket) {
  if (!Socket || Socket->Count() == 0) return nullptr;
  return dynamic_cast<tOutputSocketModule*>(Socket->Module(0));
}
