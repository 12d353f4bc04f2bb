// The walk from one socket or channel signal to the next, by which the legs
// of a multi-leg route take consecutive signals.
#include <cstdlib>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/SocketModules.h"
#include "links/engine/AudioEngine.h"
#include "links/engine/EngineHooks.h"
#include "links/io/RackTable.h"

namespace {

// Internal sources whose numbers the walk knows: the first steps on to the
// next, numbers 2 to 5 stand for themselves.
constexpr uint8_t kFirstInternalSource = 0;
constexpr uint8_t kFirstFixedInternal = 2, kLastFixedInternal = 5;
// The walk through socket groups gives up here.
constexpr int kLastInputWalkGroup = 49;
constexpr int kLastOutputWalkGroup = 99;
// Sockets of these types are not assigned to anything.
constexpr int kUnassignedSocket = 0, kUnassignedSocket2 = 27;

bool Assigned(uint16_t ChannelID) {
  if (!IsSocketGroup(ChannelTypeOf(ChannelID)) || !ModelDeviceHooks.SocketType) return true;
  const int t = ModelDeviceHooks.SocketType(ChannelID);
  return t != kUnassignedSocket && t != kUnassignedSocket2;
}

// The last input socket group of the racks.
constexpr int kLastRackInputGroup = 76;
// The engine side of the optical loops, by route bits 16-31.
constexpr uint32_t kFirstOptoEngineRoute = 0x1, kLastOptoEngineRoute = 0x4;
constexpr uint32_t kFirstOpto2EngineRoute = 0x11, kLastOpto2EngineRoute = 0x14;
// Sockets of the local rack and the racks, and the socket type that has no input.
constexpr uint32_t kFirstRackSocketID = 0x1C00;
constexpr int kNoInputSocketType = 27;

// Module types and parameters of the socket controllers that the racks show.
constexpr uint8_t kInputSocketModule = 17, kOutputSocketModule = 18;
constexpr uint8_t kTallyListenSafe = 128, kTallyLineMic = 129, kTallyPhantom = 131, kTallySRC = 132,
                  kTallyGain = 134, kTallyPad = 137, kTallyOutputLink = 138, kTallyOutputPad = 144,
                  kTallyOutputSR = 147, kTallySocketDisable = 156;
constexpr uint8_t kTallyStateOn = 0x80;
constexpr uint8_t kAMMRack = 53;
constexpr uint8_t kLocalRackType = 11;
// The engine's tally mode of a rack, and the racks that do not take it.
constexpr uint8_t kRackTallyModeParameter = 30, kRackEngineModule = 11;
constexpr uint8_t kStageRackChannelMode = 57;
constexpr int kLoop2Port = 192, kLoop2AsLoop1 = 64;

bool InInputTallySet(int t) {
  switch (t) {
    case 1: case 2: case 10: case 21: case 22: case 24: case 35: case 50: case 80: case 81: case 84: case 85: return true;
    default: return false;
  }
}
bool InOutputTallySet(int t) { return t != 50 && InInputTallySet(t); }

bool IsStageRackType(int t) { return (t >= 1 && t <= 7) || t == 11; }

tModule* SocketModule(const tConsole* Console, uint16_t Socket) {
  const tChannel* ch = Console->FindChannelID(Socket);
  return ch && ch->Count() > 0 ? ch->Module(0) : nullptr;
}

// The socket's controller goes through its module again.
void SendTally(tModule* m, uint16_t Socket, uint8_t ModuleType, uint8_t Parameter) {
  if (!m || !SocketHasParameter(Socket, Parameter)) return;
  if (tController* c = m->FindController(0, Parameter)) {
    if (c->ID.Module != ModuleType) return;
    if (Parameter == kTallyGain) c->PrevOutputValue = c->OutputValue;
    m->ProcessOutput(c);
  }
}

int32_t RouteOf(const tChannel* Channel, uint32_t a) { return int32_t(uint32_t(Channel->ID()) << 16 | (a & 0xFF)); }

}  // namespace

int32_t tConsole::FindNextSocketRoute(int32_t aRoute) const {
  if (aRoute == 0) return 0;
  const uint32_t a = uint32_t(std::abs(aRoute));
  const uint8_t type = uint8_t(a >> 24), number = uint8_t(a >> 16);
  if (type == cgInternalSources) {
    if (number == kFirstInternalSource) return aRoute + 1;
    if (number >= kFirstFixedInternal && number <= kLastFixedInternal) return aRoute;
    return 0;
  }
  const tChannel* ch = FindChannelID(uint16_t(a >> 16));
  if (!ch) return 0;
  const int leg = int(a >> 8 & 0xFF);
  const int legs = StereoModeSignals(ch->StereoMode() ? ch->StereoMode() : uint8_t(smMono));
  if (leg + 1 < legs) return int32_t((a & ~0xFF00u) | uint32_t(leg + 1) << 8);
  // The following channels of the group, then the next socket groups.
  const int last = IsInputSocketGroup(type) ? kLastInputWalkGroup : IsOutputSocketGroup(type) ? kLastOutputWalkGroup : -1;
  const tGroup* group = FindGroup(uint8_t(ChannelTypeClass(uint16_t(a >> 16))));
  int32_t from = group ? group->IndexOf(ch) + 1 : 0;
  int t = type;
  while (group) {
    for (int32_t i = from; i < group->Count(); ++i)
      if (Assigned(group->Channel(i)->ID())) return RouteOf(group->Channel(i), a);
    if (t < cgRackInputs) return 0;
    group = nullptr;
    while (!group && ++t <= last) group = FindGroup(uint8_t(t));
    from = 0;
  }
  return 0;
}

int32_t tConsole::OutputSocketUser(int32_t aRoute, int nSignals) const {
  int32_t r = aRoute;
  for (int i = 0; i < nSignals && r > 0; ++i) {
    const uint16_t socket = uint16_t(uint32_t(r) >> 16);
    if (IsOutputSocketGroup(socket >> 8))
      if (const tModule* m = SocketModule(this, socket)) {
        // The second leg's route controller is band 1's.
        const tController* c = m->FindController(((uint32_t(r) >> 8) & 0xFF) ? 1 : 0, 0);
        if (!c) c = m->FindController(0, 0);
        const int32_t v = c ? FloatBits(c->OutputValue) : 0;
        if (v > 0) return v;
      }
    r = FindNextSocketRoute(r);
  }
  return 0;
}

int32_t tConsole::InputSocketUser(int32_t aRoute, int nSignals) const {
  const int group = int(uint32_t(aRoute) >> 24);
  if (group < cgInternalSources || group > kLastRackInputGroup) return 0;
  int32_t r = aRoute;
  for (int i = 0; i < nSignals && r > 0; ++i) {
    const tChannel* socket = FindChannelID(uint16_t(uint32_t(r) >> 16));
    const tInputSocketModule* m =
        socket && socket->Count() > 0 ? dynamic_cast<const tInputSocketModule*>(socket->Module(0)) : nullptr;
    if (m && m->UserCount != 0 && !m->TallyModules.empty()) {
      const tControlID& id = m->TallyModules.front()->ID;
      return int32_t(uint32_t(id.Module) | uint32_t(id.Band) << 8 | uint32_t(id.Channel) << 16 |
                     uint32_t(id.ChannelType) << 24);
    }
    r = FindNextSocketRoute(r);
  }
  return 0;
}

std::string tConsole::FindSocketName(int32_t aRoute) const {
  const uint32_t a = uint32_t(aRoute);
  const uint32_t id = a >> 16;
  if (id >= kFirstOptoEngineRoute && id <= kLastOptoEngineRoute)
    return "Opto1 eng " + std::to_string(int(id & 0xF) - 1);
  if (id >= kFirstOpto2EngineRoute && id <= kLastOpto2EngineRoute)
    return "Opto2 eng " + std::to_string(int(id & 0xF) - 1);
  const tChannel* ch = FindChannelID(uint16_t(id));
  if (!ch) return "";
  std::string name = ch->Title();
  if (id >= kFirstRackSocketID && SocketType(int(id)) == kNoInputSocketType)
    name = GetRackNumberName(int(id >> 8) - cgRackInputs);
  if (ch->StereoMode() >= smStereo) name += " " + BussLegName(ch->StereoMode(), int(a >> 8 & 0x0F));
  if (name.size() > 31) name.resize(31);
  return name;
}

void tConsole::SendInputSocketTallys(uint16_t aSocket) {
  tModule* m = SocketModule(this, aSocket);
  if (!m) return;
  const int t = SocketType(aSocket);
  if (!InInputTallySet(t)) {
    SendTally(m, aSocket, kInputSocketModule, kTallySRC);
    if (t == kAMMRack) m->ResendControllers();
    return;
  }
  if (t == 21 || t == 22 || t == 50 || t == 85) m->ResendControllers();
  SendTally(m, aSocket, kInputSocketModule, kTallyGain);
  if (t == 2) SendTally(m, aSocket, kInputSocketModule, kTallyLineMic);
  SendTally(m, aSocket, kInputSocketModule, kTallyPhantom);
  SendTally(m, aSocket, kInputSocketModule, kTallyPad);
  SendTally(m, aSocket, kInputSocketModule, kTallySRC);
}

void tConsole::SendOutputSocketTallys(uint16_t aSocket, int ioRackType) {
  tModule* m = SocketModule(this, aSocket);
  if (!m) return;
  const int t = SocketType(aSocket);
  const int index = aSocket & 0xFF;
  if (InOutputTallySet(t)) {
    if (ioRackType == kLocalRackType) {
      if (index == 5 || index == 11 || index == 17 || index == 23)
        SendTally(m, aSocket, kOutputSocketModule, kTallySocketDisable);
    } else {
      SendTally(m, aSocket, kOutputSocketModule, kTallyOutputPad);
    }
  }
  if (t == 3 || t == 7) SendTally(m, aSocket, kOutputSocketModule, kTallyOutputSR);
  if (t == 8) SendTally(m, aSocket, kOutputSocketModule, kTallyOutputLink);
  // Card tallies of the video and network cards are not exchanged here yet.
}

void tConsole::SendRackTallys(int nRack) {
  if (nRack < 0 || nRack >= kRackCount) return;
  const tRackRec& r = RackTable[nRack];
  if (!(IsMainConsole || r.PortType == PortType::CardSlot || nRack == 0)) return;
  if (const tGroup* in = FindGroup(uint8_t(RackInputSocketGroup(nRack))))
    for (int32_t i = 0; i < in->Count(); ++i) SendInputSocketTallys(in->Channel(i)->ID());
  const tGroup* out = FindGroup(uint8_t(RackOutputSocketGroup(nRack)));
  if (!out) return;
  const bool onSlot = r.EnginePort == PortID::FirstCardSlot || r.EnginePort == PortID::LastCardSlot;
  if (!onSlot || IsStageRackType(r.RackType)) {
    for (int32_t i = 0; i < out->Count(); ++i) SendOutputSocketTallys(out->Channel(i)->ID(), r.RackType);
  } else if (r.RackType == kAMMRack) {
    for (int32_t i = 0; i < out->Count() && i < 2; ++i)
      if (tModule* m = SocketModule(this, out->Channel(i)->ID())) m->ResendControllers();
  }
}

void tConsole::SwitchRackTallying(int nRack, bool IsOn) {
  if (nRack < 0 || nRack >= kRackCount) return;
  tRackRec& r = RackTable[nRack];
  RackTable[0].Flags |= RackFlag::Present | RackFlag::Answers;
  uint8_t mode = 0;
  if (IsOn) {
    if (r.ConnectState == RackConnect::FullControl && IsMainConsole)
      mode = 1;
    else if (r.ConnectState != RackConnect::Isolate)
      mode = 3;
  }
  static constexpr int kOwnTallyTypes[] = {23, 24, 31, 32, 35, 36, 37, 38};
  bool own = false;
  for (int t : kOwnTallyTypes) own = own || r.RackType == t;
  if (r.ChannelMode == kStageRackChannelMode && !own && mode != 0 && (mode != 1 || r.RackType == 1)) {
    tEngineHeader h;
    h.Module = kRackEngineModule;
    h.Parameter = kRackTallyModeParameter;
    int port = r.EnginePort;
    if (port > kLoop2Port && PhotonsEnabled == 2) port -= kLoop2AsLoop1;
    h.Band = uint16_t(port);
    Engine_SendIDValue(h, mode);
  }
  static constexpr uint8_t kInputTallies[] = {kTallyLineMic, 130, kTallyPhantom, kTallySRC, kTallyGain, kTallyPad};
  static constexpr uint8_t kOutputTallies[] = {kTallyOutputLink, kTallyOutputPad, kTallyOutputSR};
  auto mark = [&](int group, const uint8_t* params, size_t n) {
    const tGroup* g = FindGroup(uint8_t(group));
    for (int32_t i = 0; g && i < g->Count(); ++i)
      if (tModule* m = SocketModule(this, g->Channel(i)->ID()))
        for (size_t k = 0; k < n; ++k)
          if (tController* c = m->FindController(0, params[k]))
            c->States = IsOn ? uint8_t(c->States | kTallyStateOn) : uint8_t(c->States & ~kTallyStateOn);
  };
  mark(RackInputSocketGroup(nRack), kInputTallies, std::size(kInputTallies));
  mark(RackOutputSocketGroup(nRack), kOutputTallies, std::size(kOutputTallies));
}

void tConsole::SetRackConnectState(int nRack, uint8_t NewState) {
  if (nRack >= 0 && nRack < kRackCount) RackTable[nRack].ConnectState = NewState;
}

std::string tConsole::GetRackNumberName(int nRack) const {
  const tGroup* g = FindGroup(uint8_t(nRack + 28));
  if (!g) g = FindGroup(uint8_t(nRack + 78));
  const std::string number = std::to_string(nRack) + ":";
  std::string name;
  if (!g)
    name = number;
  else if (nRack == 0 || g->Name.rfind(number, 0) == 0)
    name = g->Name;
  else
    name = number + g->Name;
  return name.substr(0, 31);
}

namespace {
constexpr uint8_t kRackChannelModeParameter = 27;
constexpr uint8_t kSRCardSettingHigh = 0x94, kSRCardSettingLow = 0x95;
constexpr uint8_t kSRCardType = 5;
constexpr uint8_t kRouteEngineModule = 9, kRouteLevelParameter = 52;
constexpr uint8_t kRackFlagKeepLowRate = 0x10;
constexpr float kRackHighRate = 80000.0f;

uint16_t RackBand(int Port) {
  return uint16_t(Port > kLoop2Port && PhotonsEnabled == 2 ? Port - kLoop2AsLoop1 : Port);
}

void SendRackValue(int Port, uint8_t Parameter, uint16_t Channel, uint32_t Value) {
  tEngineHeader h;
  h.Module = kRackEngineModule;
  h.Parameter = Parameter;
  h.Band = RackBand(Port);
  h.Channel = Channel;
  Engine_SendIDValue(h, Value);
}
}  // namespace

void tConsole::InitialiseRack(int nRack) {
  if (nRack < 0 || nRack >= kRackCount) return;
  tRackRec& r = RackTable[nRack];
  if (r.ChannelMode == 0) return;
  const bool high = ConsoleSampleFrequency >= kRackHighRate;
  const int port = r.EnginePort;
  const bool madi = port >= PortID::FirstMADI && port <= PortID::LastMADI;
  const bool slot = port == PortID::FirstCardSlot || port == PortID::LastCardSlot;
  if (RackCopyable(nRack)) {
    uint32_t v = r.ChannelMode;
    if (madi) {
      if ((r.RackType == 25 || r.RackType == 33) && !(r.Flags & (kRackFlagKeepLowRate | RackFlag::HighRate)) && high)
        r.Flags |= RackFlag::HighRate;
      if (high && (r.Flags & kRackFlagKeepLowRate)) v = (v > 32 ? v / 2 : v) + 256;
      SendRackValue(port, kRackChannelModeParameter, 0, v);
      if (!high && (r.Flags & RackFlag::DefaultMADI)) SendRackValue(port + 1, kRackChannelModeParameter, 0, v);
    } else if (!slot) {
      // The card slots take their transmit mode through the card slot link.
      SendRackValue(port, kRackChannelModeParameter, 0, v);
    }
    if (r.RackType == 33 || (r.RackType == 8 && r.ChannelMode == 64)) {
      // The upper output pair: its socket resends, or the engine's level
      // of that pair goes to 0.
      const uint16_t pair = uint16_t(ConsoleSampleFrequency <= kRackHighRate ? 56 : 28);
      const uint16_t socket = uint16_t(RackOutputSocketGroup(nRack) << 8 | pair);
      if (tModule* m = SocketModule(this, socket)) {
        m->ResendControllers();
      } else {
        tEngineHeader h;
        h.Module = kRouteEngineModule;
        h.Parameter = kRouteLevelParameter;
        h.Band = RackBand(port);
        h.Channel = pair;
        Engine_SendIDValue(h, 0);
      }
    }
    if (port <= PortID::LastMADI) {
      bool flag = false;
      if (!high)
        flag = r.Flags & RackFlag::DefaultMADI;
      else
        SendRackValue(port + 1, kRackChannelModeParameter, 0, v);
      Engine_SetRackPort(port, flag);
    }
  }
  for (int s = 1; s <= 7; ++s)
    if (r.Slots[s][0] == kSRCardType) {
      const uint16_t setting = uint16_t(r.Slots[s][2] | r.Slots[s][3] << 8);
      const uint16_t channel = uint16_t((s - 1) * 8);
      SendRackValue(port, kSRCardSettingHigh, channel, setting >> 4);
      SendRackValue(port, kSRCardSettingLow, channel, setting & 0x0F);
    }
  if (!EngineOffline && (r.RackType == 24 || r.RackType == 35)) SwitchRackTallying(nRack, true);
}

void tConsole::SwitchRackConnectState(int nRack, uint8_t NewState) {
  if (nRack < 0 || nRack >= kRackCount) return;
  tRackRec& r = RackTable[nRack];
  const bool stageOnPort = ((r.EnginePort >= PortID::FirstMADI && r.EnginePort <= PortID::LastMADI) ||
                            r.EnginePort == PortID::FirstCardSlot || r.EnginePort == PortID::LastCardSlot) &&
                           IsStageRackType(r.RackType);
  // The shared mark of slot 1 stands for the rack.
  const bool shared = r.Slots[1][4] & 0x01;
  if (!EngineOffline && stageOnPort && shared) {
    if (NewState == RackConnect::ReceiveOnly && IsMainConsole) NewState = RackConnect::FullControl;
    else if (NewState == RackConnect::FullControl && !IsMainConsole) NewState = RackConnect::ReceiveOnly;
  }
  const uint8_t old = r.ConnectState;
  r.ConnectState = NewState;
  if (NewState == RackConnect::FullControl) SendRackTallys(nRack);
  if ((old == RackConnect::Isolate && NewState != RackConnect::Isolate) || r.RackType == 24 || r.RackType == 35)
    SwitchRackTallying(nRack, true);
  else if (NewState == RackConnect::Isolate)
    SwitchRackTallying(nRack, false);
}
