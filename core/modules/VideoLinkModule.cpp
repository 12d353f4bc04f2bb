/*
 * Routes the video links' pictures to the screen, the network output and the external output, by
 * commands to the video device and by source headers sent to the engine. Controller changes enter
 * through ProcessOutput and end in Command, ConnectNetInput or ConnectNetOutput. The modules find
 * each other through VideoLinkModules, because the screen source and the network output are shared
 * between them. Commands for the video link band pass one at a time through the module of channel
 * 0, which holds the queue and the command awaiting its acknowledge. ReceiveAcknowledge lets the
 * next one out, and ServiceCommands has to be called repeatedly for an unanswered one to be
 * repeated.
 */
#include "core/modules/VideoLinkModule.h"

#include "core/modules/ModuleSupport.h"

#include <vector>
#include "core/engine/EngineHooks.h"
#include "core/engine/EngineIDs.h"
#include "core/model/RackTable.h"

std::array<tVideoLinkModule*, 3> VideoLinkModules{};
// Shared by all links, as there is one screen. It starts at 0, so switching the screen off before
// anything was selected sends no command.
int32_t LastScreenSourceSent = 0;

namespace {

constexpr uint8_t kScreenSource = 0, kNetOut = 2, kScreenSelf = 3, kCameraFormat = 4, kCameraMirror = 5,
                  kScreenSwitch = 6, kExtOut = 254;
// The device's own signals: its network input and output.
constexpr uint8_t kDeviceInput = 0, kDeviceOutput = 206;
constexpr int kNetLegs = 8;
// With this Optocore version the video goes on the loop itself: each
// console has 64 loop channels, its video from the 56th on, on fibre
// band 16 or 17.
constexpr int kLoopAddressedVersion = 220;
constexpr uint8_t kLoopSignal = 206, kLoopOutput = 52;
constexpr int kLoopBand1 = 16, kLoopBand2 = 17, kLoopPlace = 64, kLoopVideoChannel = 56;
// The output socket paired with an input socket (socket groups 27-76 and
// 77-126 lie 50 groups apart).
constexpr int kOutputSocketOffset = 12800;
// A routed destination opens at unity.
constexpr uint8_t kOutputLevel = 1;

// Null both for a number outside 0 to 2 and for a link whose module does not exist, so callers
// test the result before use.
tVideoLinkModule* Link(int n) { return n >= 0 && n < int(VideoLinkModules.size()) ? VideoLinkModules[size_t(n)] : nullptr; }
tVideoLinkModule* Master() { return VideoLinkModules[0]; }

// The number of the video link channel a route names, or -1 when the route
// names no video link channel.
int VideoLinkChannelOf(int32_t Route) {
  const uint16_t id = modsupport::RouteChannelID(Route);
  // Zero and negative routes name nothing, whatever channel type their bits would give.
  if (Route <= 0 || modsupport::TypeOfID(id) != cgVideoLinks) return -1;
  return id & 0xFF;
}

}  // namespace

// The module enters itself under its channel number; only channel 0 creates the queue, which the
// other links reach through Master().
tVideoLinkModule::tVideoLinkModule(tConsoleList* aParent, const tControlID& anID) : tModule(aParent, anID) {
  if (ID.Channel < VideoLinkModules.size()) VideoLinkModules[ID.Channel] = this;
  if (ID.Channel == 0) CommandFiFo = std::make_unique<tLongFiFo>(kQueueEntries);
}

tVideoLinkModule::~tVideoLinkModule() {
  // Clearing the entry keeps Link and Master from handing out a dangling pointer. Comparing with
  // this leaves an entry alone that another module has taken over.
  for (auto& m : VideoLinkModules)
    if (m == this) m = nullptr;
}

void tVideoLinkModule::CreateControllers() {
  tModule::CreateControllers();
  ScreenSourceRouteControl = FindController(0, kScreenSource);
  ScreenSourceSwitchControl = FindController(0, kScreenSwitch);
  ScreenSelfControl = FindController(0, kScreenSelf);
  NetOutputControl = FindController(0, kNetOut);
}

// The band set here is what makes SendCommand treat the header as a command to be acknowledged.
tEngineHeader tVideoLinkModule::CommandHeader(uint8_t Command) {
  tEngineHeader h;
  Engine_SetHeaderBytes(Command, emIODevice, engineid::VideoLinkBand, 0, 0, h);
  return h;
}

void tVideoLinkModule::Command(uint8_t Number, uint32_t Data) { SendCommand(CommandHeader(Number), Data); }

// Header and data are kept after sending so that ServiceCommands can repeat the command unchanged.
void tVideoLinkModule::SendWaiting(const tEngineHeader& Header, uint32_t Data) {
  Engine_SendIDValue(Header, Data);
  HeaderWaitingAck = Header;
  DataWaitingAck = Data;
  AckWaitCount = kAckWaitRuns;
}

void tVideoLinkModule::SendCommand(const tEngineHeader& Header, uint32_t Data) {
  tVideoLinkModule* master = Master();
  // Without an engine, for another band, or before channel 0 has its queue, the value goes
  // straight out and no acknowledge is awaited.
  if (NoEngine || Engine_HeaderBand(Header) != engineid::VideoLinkBand || !master || !master->CommandFiFo) {
    Engine_SendIDValue(Header, Data);
    return;
  }
  // While a command waits, later ones line up behind it. ReceiveAcknowledge sends the next entry
  // in the same call that clears the waiting one, so the order is kept.
  if (!master->HeaderWaitingAck.IsZero()) {
    // The three words go in together or not at all, so that the queue
    // never holds part of a command.
    if (master->CommandFiFo->SpaceFree() < 3) return;
    master->CommandFiFo->Store(Header.Word1());
    master->CommandFiFo->Store(Header.Word2());
    master->CommandFiFo->Store(Data);
    return;
  }
  master->SendWaiting(Header, Data);
}

void tVideoLinkModule::ReceiveAcknowledge(const tEngineHeader& Header, uint32_t Data) {
  (void)Data;
  tVideoLinkModule* master = Master();
  if (!master) return;
  const tEngineHeader& w = master->HeaderWaitingAck;
  if (!w.IsZero()) {
    // A late acknowledge of an earlier command must not release the one
    // that waits now: it would be lost without the device ever taking it.
    if (Header.IDlo() != w.IDlo() || Header.IDhi() != w.IDhi()) return;
    master->HeaderWaitingAck = tEngineHeader();
    master->DataWaitingAck = 0;
    master->AckWaitCount = 0;
  }
  // An entry is three words, read back in the order SendCommand stored them: both header words,
  // then the data.
  if (master->CommandFiFo && master->CommandFiFo->Count() >= 3) {
    uint32_t w1 = 0, w2 = 0, d = 0;
    master->CommandFiFo->Retrieve(w1);
    master->CommandFiFo->Retrieve(w2);
    master->CommandFiFo->Retrieve(d);
    master->SendWaiting(tEngineHeader::FromWords(w1, w2), d);
  }
}

void tVideoLinkModule::ServiceCommands() {
  tVideoLinkModule* master = Master();
  if (!master || master->HeaderWaitingAck.IsZero() || master->AckWaitCount <= 0) return;
  // One count per call. At zero the command goes out again and SendWaiting reloads the count, so
  // the repeats continue until the matching acknowledge arrives.
  if (--master->AckWaitCount == 0) master->SendWaiting(master->HeaderWaitingAck, master->DataWaitingAck);
}

// Takes 0 for the screen's own source, 1 to 3 for links 0 to 2, and anything else for none. The
// result is false when nothing could be selected, which ProcessOutput uses to take the switch
// back. Example: nChannel 2 reads the route of link 1; if that names video link 2, data is 3, and
// if it names video link 0, data is 4.
bool tVideoLinkModule::SwitchScreenSource(int nChannel) {
  int32_t data = 0;
  if (nChannel == 0) {
    data = 4;
  } else if (nChannel >= 1 && nChannel <= 3) {
    if (tVideoLinkModule* m = Link(nChannel - 1); m && m->ScreenSourceRouteControl) {
      const int32_t route = modsupport::RouteOf(m->ScreenSourceRouteControl->OutputValue);
      const int vl = VideoLinkChannelOf(route);
      if (vl >= 0)
        data = vl == 0 ? 4 : vl + 1;
      else if (route <= 0)
        data = 0;
      else {
        // The legs are connected on every call, even if data was already 1 and no command follows;
        // a change from one such route to another takes effect this way.
        ConnectNetInput(route);
        data = 1;
      }
    }
  }
  if (data != LastScreenSourceSent) {
    Command(vcScreenSource, uint32_t(data));
    LastScreenSourceSent = data;
  }
  return data != 0;
}

void tVideoLinkModule::ProcessScreenSource() {
  int source = -1;
  if (Master() && modsupport::IsOn(Master()->ScreenSelfControl)) {
    source = 0;
  } else {
    // The loop runs on after a hit, so with several switches on the highest link wins. With none
    // on, -1 switches the screen off.
    for (int k = 0; k < 3; ++k)
      if (Link(k) && modsupport::IsOn(Link(k)->ScreenSourceSwitchControl)) source = k + 1;
  }
  SwitchScreenSource(source);
}

// Uses the same codes as SwitchScreenSource, but makes no connection and sends the command each
// time, even if nothing changed.
void tVideoLinkModule::SwitchExtOutput(int32_t Route) {
  int32_t data = 0;
  const int vl = VideoLinkChannelOf(Route);
  if (vl == 0)
    data = 4;
  else if (vl == 1 || vl == 2)
    data = vl + 1;
  else if (vl < 0 && Route > 0)
    data = 1;
  Command(vcExtOutput, uint32_t(data));
}

void tVideoLinkModule::SwitchNetOutput(int nChannel, bool FromSnapshot) {
  if (nChannel == -1) {
    ConnectNetOutput(false);
  } else {
    // If another link already had the output on, the engine connection stands and only the command
    // is needed. A live change also switches the other links off; a snapshot leaves their recalled
    // values alone.
    bool otherOn = false;
    for (int k = 0; k < 3; ++k) {
      tVideoLinkModule* m = Link(k);
      if (!m || m == this || !modsupport::IsOn(m->NetOutputControl)) continue;
      otherOn = true;
      if (!FromSnapshot) modsupport::LocalUpdate(m->NetOutputControl, 0);
    }
    if (!otherOn) ConnectNetOutput(true);
  }
  // Switching off sends -1 as an unsigned word, with all 32 bits set.
  Command(vcNetOutput, uint32_t(int32_t(nChannel)));
}

void tVideoLinkModule::ConnectNetInput(int32_t aRoute) {
  tEngineHeader source;
  if (OptocoreVersion == kLoopAddressedVersion) {
    // The video travels on the loop: a console's picture (a route of
    // channel type 0) sits at its place on the loop, anything else comes
    // in through the video link socket.
    if (modsupport::TypeOfID(modsupport::RouteChannelID(aRoute)) == 0) {
      const uint32_t r = uint32_t(aRoute);
      // Bits 16 to 19 hold the console, counted from 1, and bits 20 to 23 the fibre. Console 2 on
      // fibre 0 gives channel (2 - 1) * 64 + 56 = 120 on band 16, so the eight legs take channels
      // 120 to 127.
      const int console = int((r >> 16) & 0x0F);
      const int fibre = int((r >> 20) & 0x0F);
      Engine_SetHeaderBytes(kLoopSignal, emIORoute, fibre == 0 ? kLoopBand1 : kLoopBand2,
                            (console - 1) * kLoopPlace + kLoopVideoChannel, 0, source);
    } else if (const int socket = FindVideoLinkSocket()) {
      if (tChannel* ch = modules::FindChannel(uint16_t(socket)); ch && ch->Count() > 0) ch->Module(0)->ResultSignalID(source);
    }
  } else if (tChannel* ch = modules::FindChannel(modsupport::RouteChannelID(aRoute)); ch && ch->Count() > 0) {
    ch->Module(0)->ResultSignalID(source);
  }
  for (int i = 0; i < kNetLegs; ++i) {
    tEngineHeader target;
    Engine_SetHeaderBytes(kDeviceInput, emIORoute, engineid::VideoLinkBand, i, 0, target);
    tEngineHeader s = source;
    // If no source was found the header stays zero for every leg; counting up its channel would
    // turn it into an address.
    if (!s.IsZero()) s.Channel = uint16_t(s.Channel + i);
    modules::SendHeaderAsData(target, s);
  }
}

void tVideoLinkModule::ConnectNetOutput(bool Connect) {
  tEngineHeader source;
  // When disconnecting, source stays zero and the same destinations are sent the empty header.
  if (Connect) Engine_SetHeaderBytes(kDeviceOutput, emIORoute, engineid::VideoLinkBand, 0, 0, source);
  std::vector<tEngineHeader> destinations;
  auto socketAddress = [&](int Socket) {
    tChannel* ch = Socket > 0 ? modules::FindChannel(uint16_t(Socket)) : nullptr;
    if (!ch || ch->Count() == 0) return;
    tEngineHeader h;
    // The socket number is split into its low byte and its high byte, the socket group.
    ch->Module(0)->GetEngineHeader(tControlID(0, ch->Module(0)->ID.Module, 0, uint8_t(Socket & 0xFF), uint8_t(Socket >> 8)), 0, h);
    if (!h.IsZero()) destinations.push_back(h);
  };
  const bool onLoop = OptocoreVersion == kLoopAddressedVersion;
  if (onLoop) {
    const int input = FindVideoLinkSocket();
    // 12800 is 50 * 256, so only the group changes: socket 5 of group 27 (6917) becomes socket 5
    // of group 77 (19717).
    if (input > 0) socketAddress(input + kOutputSocketOffset);
    tEngineHeader loop;
    // An engine ID not known yet counts as the loop's first place.
    const int own = ModelLinkHooks.OwnOptocoreID ? ModelLinkHooks.OwnOptocoreID(0) : 255;
    // This ID counts from 0, unlike the console number in a route: ID 1 gives channel 120, the
    // place where ConnectNetInput looks for console 2.
    const int place = own == 255 ? 0 : own;
    Engine_SetHeaderBytes(kLoopOutput, emIORoute, kLoopBand1, place * kLoopPlace + kLoopVideoChannel, 0, loop);
    destinations.push_back(loop);
  } else {
    for (int socket : VideoLinkOutputSockets()) socketAddress(socket);
  }
  for (const tEngineHeader& first : destinations)
    for (int i = 0; i < kNetLegs; ++i) {
      tEngineHeader d = first, s = source;
      d.Channel = uint16_t(d.Channel + i);
      if (!s.IsZero()) s.Channel = uint16_t(s.Channel + i);
      modules::SendHeaderAsData(d, s);
      // The loop carries the picture on both fibres.
      if (onLoop && Engine_HeaderBand(d) == kLoopBand1) {
        tEngineHeader second = d;
        Engine_SetHeaderBand(second, kLoopBand2);
        modules::SendHeaderAsData(second, s);
      }
      // The level is set only when connecting; a disconnect leaves it untouched.
      if (!s.IsZero()) {
        tEngineHeader level = d;
        level.Parameter = kOutputLevel;
        modules::SendFloat(level, 1.0f);
      }
    }
  NetOutputConnected = Connect;
}

void tVideoLinkModule::ProcessOutput(tController* Control) {
  if (!Control) return;
  // A live change also corrects the switches that exclude each other. A recalled screen switch is
  // instead resolved by ProcessScreenSource from the state of all links, without altering the
  // recalled values.
  const bool recalled = modules::FromRecall(Control);
  const bool on = modsupport::IsOn(Control);
  switch (Control->ID.Parameter) {
    case kScreenSource:
      // A new route matters only while this link feeds the screen. The + 1 is needed because 0
      // stands for the screen's own source.
      if (modsupport::IsOn(ScreenSourceSwitchControl)) SwitchScreenSource(OwnChannel() + 1);
      break;
    case kNetOut: SwitchNetOutput(on ? OwnChannel() : -1, recalled); break;
    case kScreenSelf:
      if (recalled) {
        ProcessScreenSource();
        break;
      }
      SwitchScreenSource(on ? 0 : -1);
      for (int k = 0; k < 3; ++k)
        if (Link(k)) modsupport::LocalUpdate(Link(k)->ScreenSourceSwitchControl, 0);
      break;
    case kScreenSwitch:
      if (recalled) {
        ProcessScreenSource();
        break;
      }
      if (SwitchScreenSource(on ? OwnChannel() + 1 : -1)) {
        for (int k = 0; k < 3; ++k)
          if (Link(k) && Link(k) != this) modsupport::LocalUpdate(Link(k)->ScreenSourceSwitchControl, 0);
        if (Master() && Master()->ScreenSelfControl) Master()->ScreenSelfControl->SetOutputValue(true, false, 0);
      } else {
        // Reached when the switch was turned off, and also when this link has no usable route; the
        // switch then falls back to off.
        modsupport::LocalUpdate(Control, 0);
      }
      break;
    // The sense is inverted: value 0 sends 1, any other value sends 0.
    case kCameraFormat: Command(vcCameraFormat, Control->OutputValue == 0 ? 1u : 0u); break;
    case kCameraMirror: Command(vcCameraMirror, 1u); break;
    case kExtOut: SwitchExtOutput(modsupport::RouteOf(Control->OutputValue)); break;
    default: break;
  }
}

void tVideoLinkModule::ResendControllers() {
  tModule::ResendControllers();
  if (modsupport::IsOn(ScreenSourceSwitchControl))
    ProcessOutput(ScreenSourceSwitchControl);
  else if (OwnChannel() == 0)
    ProcessOutput(ScreenSelfControl);
  // These settings belong to the device rather than to one link, so channel 0 alone resends them.
  // ProcessOutput ignores a controller that was not found.
  if (OwnChannel() == 0) {
    ProcessOutput(FindController(0, kCameraFormat));
    ProcessOutput(FindController(0, kExtOut));
  }
  // Resent only when on: processing an off value would disconnect the output that another link may
  // be using.
  if (modsupport::IsOn(NetOutputControl)) ProcessOutput(NetOutputControl);
}
