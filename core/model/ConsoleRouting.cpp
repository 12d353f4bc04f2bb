// The walk from one socket or channel signal to the next, by which the legs
// of a multi-leg route take consecutive signals.
#include <algorithm>
#include <cstdlib>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/OutputGains.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/EngineAddressing.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModelHooks.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/AudioModules.h"
#include "core/modules/DynamicsModules.h"
#include "core/modules/InsertModule.h"
#include "core/modules/OutputModule.h"
#include "core/modules/SocketModules.h"
#include "core/model/IODevices.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineHooks.h"
#include "core/model/RackTable.h"

// Steps a packed route from one signal to the next, reports what uses a socket, and keeps racks,
// socket lists and engine in agreement. A route holds the group in its top byte, then the channel
// number, the leg and a low byte that the walk carries along. Controllers hold such routes as the
// bits of a float, so they are read with FloatBits, not as numbers. The rack methods share
// RackTable: the connect state stored there decides which tally mode is sent, so it has to be
// stored before tallying is switched. The input and output socket lists are kept by position,
// which is why removing a port blanks names instead of deleting lines.
bool SignalOverAlerts = false;

namespace {

// Internal sources whose numbers the walk knows: the first steps on to the
// next, numbers 2 to 5 stand for themselves.
constexpr uint8_t kFirstInternalSource = 0;
constexpr uint8_t kFirstFixedInternal = 2, kLastFixedInternal = 5;
// The walk through socket groups gives up here.
constexpr int kLastInputWalkGroup = 49;
// Limits the step to further socket groups, not the search within the starting group. A walk that
// starts in a group above its limit still looks through the rest of that group and then ends with
// 0.
constexpr int kLastOutputWalkGroup = 99;
// Sockets of these types are not assigned to anything.
constexpr int kUnassignedSocket = 0, kUnassignedSocket2 = 27;

// A channel outside the socket groups counts as assigned at once; a socket does unless its type is
// 0 or 27. The walk uses this to pass over unusable sockets, so a multi-leg route can skip
// numbers.
bool Assigned(uint16_t ChannelID) {
  if (!IsSocketGroup(ChannelTypeOf(ChannelID))) return true;
  const int t = SocketType(ChannelID);
  return t != kUnassignedSocket && t != kUnassignedSocket2;
}

// The last input socket group of the racks.
constexpr int kLastRackInputGroup = 76;
// The engine side of the optical loops, by route bits 16-31.
constexpr uint32_t kFirstOptoEngineRoute = 0x1, kLastOptoEngineRoute = 0x4;
// The low hex digit less one is the engine number shown: route bits 0x11 to 0x14 give engines 0 to
// 3 of the second loop, as 0x1 to 0x4 do for the first.
constexpr uint32_t kFirstOpto2EngineRoute = 0x11, kLastOpto2EngineRoute = 0x14;
// Sockets of the local rack and the racks, and the socket type that has no input.
constexpr uint32_t kFirstRackSocketID = ChannelIDOf(cgRackInputs, 0);
constexpr int kNoInputSocketType = 27;

// Module types and parameters of the socket controllers that the racks show.
constexpr uint8_t kInputSocketModule = 17, kOutputSocketModule = 18;
constexpr uint8_t kTallyListenSafe = 128, kTallyLineMic = 129, kTallyPhantom = 131, kTallySRC = 132,
                  kTallyGain = 134, kTallyPad = 137, kTallyOutputLink = 138, kTallyOutputPad = 144,
                  kTallyOutputSR = 147, kTallySocketDisable = 156;
// A bit of a controller's States byte. SwitchRackTallying sets or clears it alone and keeps the
// other bits of the byte.
constexpr uint8_t kTallyStateOn = 0x80;
constexpr uint8_t kAMMRack = 53;
constexpr int kAES42CardType = 10, kHDSDICardType = 11;
constexpr uint8_t kLocalRackType = 11;
// The engine's tally mode of a rack, and the racks that do not take it.
constexpr uint8_t kRackTallyModeParameter = 30, kRackEngineModule = 11;
// With PhotonsEnabled at 2, ports above 192 are addressed 64 lower, so port 200 goes to the engine
// as 136. Port 192 itself is not moved, as the tests are for greater than.
constexpr int kLoop2Port = 192, kLoop2AsLoop1 = 64;

// The network card that names an interface box's channels (held in slot 9
// when tallying starts, slot 1 on a connect change).
constexpr uint8_t kBoxNetworkCard = 34;
constexpr int kBoxCardSlotOnTally = 9;
void RequestBoxState(int nRack) {
  if (ModelScreenHooks.RequestBoxChannelNames) ModelScreenHooks.RequestBoxChannelNames(nRack);
  if (ModelScreenHooks.RequestBoxStatus) ModelScreenHooks.RequestBoxStatus(nRack);
}

// The socket's controllers are looked up in its first module. The result is null for an unknown
// socket or one without modules, so callers test it before use.
tModule* SocketModule(const tConsole* Console, uint16_t Socket) {
  const tChannel* ch = Console->FindChannelID(Socket);
  return ch && ch->Count() > 0 ? ch->Module(0) : nullptr;
}

// The socket's controller goes through its module again.
void SendTally(tModule* m, uint16_t Socket, uint8_t ModuleType, uint8_t Parameter) {
  // A parameter that the socket lacks is dropped here without a word, so callers can ask for a
  // whole row of tallies and leave the choice to this test.
  if (!m || !SocketHasParameter(Socket, Parameter)) return;
  if (tController* c = m->FindController(0, Parameter)) {
    // The same parameter number may belong to a controller of another module type; such a
    // controller is left alone.
    if (c->ID.Module != ModuleType) return;
    // The previous gain is set level with the current one before the controller is processed, so
    // ProcessOutput meets two equal values and not a leftover step between them.
    if (Parameter == kTallyGain) c->PrevOutputValue = c->OutputValue;
    m->ProcessOutput(c);
  }
}

// Builds the route of a channel's first leg: the leg byte becomes 0 and the low byte of the old
// route is kept. With a low byte of 3, channel ID 0x1D06 gives 0x1D060003.
int32_t RouteOf(const tChannel* Channel, uint32_t a) { return int32_t(uint32_t(Channel->ID()) << 16 | (a & 0xFF)); }

}  // namespace

// Takes the next leg of the same channel first, then the next assigned channel, then the next
// socket group; 0 means that the walk has ended. On a channel whose mode has two signals,
// 0x1D050000 steps to 0x1D050100 and from there to leg 0 of a following channel. A negative route
// is walked by its magnitude, and a step to a leg or channel comes back positive.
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
  // A stereo mode of 0 is read as mono, so that a channel without a mode still goes through the
  // same table of signal counts.
  const int legs = StereoModeSignals(ch->StereoMode() ? ch->StereoMode() : uint8_t(smMono));
  if (leg + 1 < legs) return int32_t((a & ~0xFF00u) | uint32_t(leg + 1) << 8);
  // The following channels of the group, then the next socket groups.
  const int last = IsInputSocketGroup(type) ? kLastInputWalkGroup : IsOutputSocketGroup(type) ? kLastOutputWalkGroup : -1;
  // The group is looked up by the class of the channel type, as several types can share a class,
  // while the step to later groups below counts on from the type itself. If the channel has no
  // group the loop is not entered and the result is 0.
  const tGroup* group = FindGroup(uint8_t(ChannelTypeClass(uint16_t(a >> 16))));
  int32_t from = group ? group->IndexOf(ch) + 1 : 0;
  int t = type;
  while (group) {
    for (int32_t i = from; i < group->Count(); ++i)
      if (Assigned(group->Channel(i)->ID())) return RouteOf(group->Channel(i), a);
    // Groups below the rack inputs do not run on into one another: a route from an ordinary
    // channel ends with the last channel of its own group.
    if (t < cgRackInputs) return 0;
    group = nullptr;
    while (!group && ++t <= last) group = FindGroup(uint8_t(t));
    // The search starts after the current channel in the first group alone; in a later group it
    // has to begin at index 0 or that group's first sockets would be missed.
    from = 0;
  }
  return 0;
}

// Follows up to nSignals signals from aRoute and returns the first route found on them, or 0 if
// they are free. For a stereo route this also finds a user that holds just the second socket. A
// route of 0 or below is not followed.
int32_t tConsole::OutputSocketUser(int32_t aRoute, int nSignals) const {
  int32_t r = aRoute;
  for (int i = 0; i < nSignals && r > 0; ++i) {
    const uint16_t socket = uint16_t(uint32_t(r) >> 16);
    if (IsOutputSocketGroup(socket >> 8))
      if (const tModule* m = SocketModule(this, socket)) {
        // The second leg's route controller is band 1's.
        const tController* c = m->FindController(((uint32_t(r) >> 8) & 0xFF) ? 1 : 0, 0);
        // A socket without a controller for band 1 answers with the route of band 0, so a second
        // leg is still reported as used.
        if (!c) c = m->FindController(0, 0);
        const int32_t v = c ? FloatBits(c->OutputValue) : 0;
        // The value is tested as an integer, not as a float: bits above 0 are a route in use,
        // while 0 and negative patterns count as free and the walk goes on.
        if (v > 0) return v;
      }
    r = FindNextSocketRoute(r);
  }
  return 0;
}

// The counterpart for inputs. An input socket stores no single route back, so its user is taken
// from the modules registered for tallies, and the first of them stands for all. Routes outside
// the internal sources and rack input groups give 0.
int32_t tConsole::InputSocketUser(int32_t aRoute, int nSignals) const {
  const int group = int(uint32_t(aRoute) >> 24);
  if (group < cgInternalSources || group > kLastRackInputGroup) return 0;
  int32_t r = aRoute;
  for (int i = 0; i < nSignals && r > 0; ++i) {
    const tChannel* socket = FindChannelID(uint16_t(uint32_t(r) >> 16));
    const tInputSocketModule* m =
        socket && socket->Count() > 0 ? dynamic_cast<const tInputSocketModule*>(socket->Module(0)) : nullptr;
    if (m && m->UserCount != 0 && !m->TallyModules.empty()) {
      // The user is packed in the order of a route from the top byte down: channel type, channel,
      // band, module. Type 2, channel 5, band 0, module 1 gives 0x02050001.
      const tControlID& id = m->TallyModules.front()->ID;
      return int32_t(uint32_t(id.Module) | uint32_t(id.Band) << 8 | uint32_t(id.Channel) << 16 |
                     uint32_t(id.ChannelType) << 24);
    }
    r = FindNextSocketRoute(r);
  }
  return 0;
}

std::string tConsole::FindSocketName(int32_t aRoute) const { return RouteSocketName(this, aRoute); }

// The optical engine codes are tested before the channel lookup, as they sit in the same 16 bits
// as a channel ID. An unknown channel gives an empty name. A socket without an input takes its
// rack's name instead of its title, and a stereo leg is added last, before the cut to 31
// characters.
std::string RouteSocketName(const tConsoleList* Node, int32_t Route) {
  const uint32_t a = uint32_t(Route);
  const uint32_t id = a >> 16;
  if (id >= kFirstOptoEngineRoute && id <= kLastOptoEngineRoute)
    return "Opto1 eng " + std::to_string(int(id & 0xF) - 1);
  if (id >= kFirstOpto2EngineRoute && id <= kLastOpto2EngineRoute)
    return "Opto2 eng " + std::to_string(int(id & 0xF) - 1);
  const tChannel* ch = Node ? AsChannel(Node->ChannelOfID(uint16_t(id))) : nullptr;
  if (!ch) return "";
  std::string name = ch->Title();
  if (id >= kFirstRackSocketID && SocketType(int(id)) == kNoInputSocketType)
    name = tConsole::GetRackNumberName(int(id >> 8) - cgRackInputs);
  if (ch->StereoMode() >= smStereo) name += " " + BussLegName(ch->StereoMode(), int(a >> 8 & 0x0F));
  if (name.size() > 31) name.resize(31);
  return name;
}

// Sends the socket's settings out again according to its type. Types outside the input tally set
// send the SRC tally alone, with all controllers added for the mic mixer rack. For four types of
// the set all controllers are resent ahead of the single tallies.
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

// The tallies depend on both the socket's type and the rack type that the caller passes in. In the
// local rack the disable tally goes through sockets 5, 11, 17 and 23, the last of each six, and no
// pad tally is sent.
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
  // The first socket of an AES42 or HD-SDI card exchanges the card's tallies.
  if ((t == kAES42CardType || t == kHDSDICardType) && index % 8 == 0)
    ExchangeCardTallys(SocketGroupRack(aSocket >> 8), index / 8 + 1);
}

void tConsole::SendRackTallys(int nRack) {
  if (nRack < 0 || nRack >= kRackCount) return;
  const tRackRec& r = RackTable[nRack];
  // A console that is not the main one sends nothing for racks it may share, apart from those on
  // its own card slots and its local rack 0.
  if (!(IsMainConsole || r.PortType == PortType::CardSlot || nRack == 0)) return;
  if (const tGroup* in = FindGroup(uint8_t(RackInputSocketGroup(nRack))))
    for (int32_t i = 0; i < in->Count(); ++i) SendInputSocketTallys(in->Channel(i)->ID());
  const tGroup* out = FindGroup(uint8_t(RackOutputSocketGroup(nRack)));
  if (!out) return;
  // Racks in a card slot that are not stage racks send no output tallies, except the mic mixer,
  // where the first two outputs resend all their controllers.
  const bool onSlot = r.EnginePort == PortID::FirstCardSlot || r.EnginePort == PortID::LastCardSlot;
  if (!onSlot || IsStageRackType(r.RackType)) {
    for (int32_t i = 0; i < out->Count(); ++i) SendOutputSocketTallys(out->Channel(i)->ID(), r.RackType);
  } else if (r.RackType == kAMMRack) {
    for (int32_t i = 0; i < out->Count() && i < 2; ++i)
      if (tModule* m = SocketModule(this, out->Channel(i)->ID())) m->ResendControllers();
  }
}

// Tells the engine how to treat the rack's tallies and marks the tallying controllers. Mode 1 is
// full control from the main console, mode 3 is any other state but isolated, and mode 0 is off or
// isolated. It reads ConnectState from the table, so a new state must be stored before the call.
void tConsole::SwitchRackTallying(int nRack, bool IsOn) {
  if (nRack < 0 || nRack >= kRackCount) return;
  tRackRec& r = RackTable[nRack];
  // The local rack is marked present and answering whichever rack is being switched, and also when
  // tallying is switched off.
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
  // Mode 0 is not sent, so switching off acts on the controller marks alone. Mode 1 goes out for
  // rack type 1 alone, while mode 3 goes to any rack in stage rack mode whose type is not in the
  // list above.
  if (r.ChannelMode == kStageRackChannelMode && !own && mode != 0 && (mode != 1 || r.RackType == 1)) {
    tEngineHeader h;
    h.Module = kRackEngineModule;
    h.Parameter = kRackTallyModeParameter;
    int port = r.EnginePort;
    if (port > kLoop2Port && PhotonsEnabled == 2) port -= kLoop2AsLoop1;
    h.Band = uint16_t(port);
    Engine_SendIDValue(h, mode);
    if (mode == 3)
      for (int slot = 1; slot <= 7; ++slot)
        if (r.Slots[slot][0] == kHDSDICardType) ExchangeCardTallys(nRack, slot);
  }
  static constexpr uint8_t kInputTallies[] = {kTallyLineMic, 130, kTallyPhantom, kTallySRC, kTallyGain, kTallyPad};
  static constexpr uint8_t kOutputTallies[] = {kTallyOutputLink, kTallyOutputPad, kTallyOutputSR};
  // The parameter lists are tried on each socket of the group; a socket lacks many of these
  // controllers, and the missing ones are passed over.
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
  // An interface box with its network card learns the channel names and
  // tells its own.
  if (IsOn && IsInterfaceBoxType(r.RackType) && r.Slots[kBoxCardSlotOnTally][0] == kBoxNetworkCard) {
    if (ModelScreenHooks.SendChannelNamesToCards) ModelScreenHooks.SendChannelNamesToCards(nRack);
    RequestBoxState(nRack);
  }
}

// Stores the state and does nothing else: no tallies are sent and the state is not adapted to a
// shared rack. SwitchRackConnectState is the call that also acts on the change.
void tConsole::SetRackConnectState(int nRack, uint8_t NewState) {
  if (nRack >= 0 && nRack < kRackCount) RackTable[nRack].ConnectState = NewState;
}

// Looks for the rack's input group and falls back on its output group for a rack without inputs. A
// name that already starts with the number is not numbered twice: rack 3 gives "3:Stage" for both
// "Stage" and "3:Stage". The colon keeps rack 1 from matching "12:". Rack 0 shows its plain name,
// and a rack without groups shows its number.
std::string tConsole::GetRackNumberName(int nRack) {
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
constexpr int kNeridaRack = 51, kNeridaSecondHalf = 79;

// The same port translation as in SwitchRackTallying; the messages for a rack go through it so
// that they reach one address.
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

// Brings the engine or the card slot in line with the rack's table entry. A rack with channel mode
// 0 is not defined and is skipped. The order matters: the HighRate flag may be set on the way, and
// the card slot's mode is chosen from it afterwards.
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
      // A rack kept at the low rate on a high-rate console sends half its channels, with 256 added
      // as the mark: 64 becomes 288 and 57 becomes 284. Counts of 32 or less are not halved, so 16
      // becomes 272.
      if (high && (r.Flags & kRackFlagKeepLowRate)) v = (v > 32 ? v / 2 : v) + 256;
      SendRackValue(port, kRackChannelModeParameter, 0, v);
      // At the low rate a rack with the default MADI flag also uses the port after its own, so the
      // second port gets the same channel mode.
      if (!high && (r.Flags & RackFlag::DefaultMADI)) SendRackValue(port + 1, kRackChannelModeParameter, 0, v);
    } else if (slot) {
      // A card slot's MADI card takes its transmit mode through the slot.
      const int card = port - PortID::FirstCardSlot;
      // CardSlotOpen is the one hook tested here. The three other card slot hooks below are called
      // on the strength of it, so whoever installs it has to install them as well.
      if (ModelLinkHooks.CardSlotOpen && ModelLinkHooks.CardSlotOpen(card)) {
        if (!ModelLinkHooks.CardSlotSRCValid(card) && !(r.Flags & (kRackFlagKeepLowRate | RackFlag::HighRate)) && high)
          r.Flags |= RackFlag::HighRate;
        // The order of the tests is the priority: stage rack control comes before the rate flags,
        // and a rack kept at the low rate comes before one marked for the high rate. With none of
        // them the card stays at 48k.
        tMADITransmitMode mode = madi48k;
        if (r.ChannelMode == kStageRackChannelMode)
          mode = KelvControl;
        else if (r.Flags & kRackFlagKeepLowRate)
          mode = madi96kHispeed;
        else if (r.Flags & RackFlag::HighRate)
          mode = madi96kSmux;
        ModelLinkHooks.SetCardSlotMADIMode(card, mode);
        if (IsStageRackType(r.RackType)) ModelLinkHooks.RequestCardSlotStatus(card);
      }
    } else {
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
  // The Nerida card's sockets: the card is asked for them whatever the
  // connect state.
  if ((r.RackType == kNeridaRack || r.RackType == kNeridaSecondHalf) && slot)
    if (ModelLinkHooks.RequestNeridaData) ModelLinkHooks.RequestNeridaData(port - PortID::FirstCardSlot);
  // The card's setting is 16 bits, low byte first, and is sent in two parts, the low four bits
  // apart. Bytes 0x34 and 0x12 make 0x1234 and go out as 0x123 and 0x4. The channel is the slot's
  // first socket, so slot 3 sends channel 16.
  for (int s = 1; s <= 7; ++s)
    if (r.Slots[s][0] == kSRCardType) {
      const uint16_t setting = uint16_t(r.Slots[s][2] | r.Slots[s][3] << 8);
      const uint16_t channel = uint16_t((s - 1) * 8);
      SendRackValue(port, kSRCardSettingHigh, channel, setting >> 4);
      SendRackValue(port, kSRCardSettingLow, channel, setting & 0x0F);
    }
  if (!EngineOffline && (r.RackType == 24 || r.RackType == 35)) SwitchRackTallying(nRack, true);
}

// Changes the state and does what the change calls for. On line, a shared stage rack cannot take
// just any state: the main console gets full control when receive-only is asked for, and the other
// console gets receive-only when full control is asked for. Isolate passes unchanged.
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
  // The old state is kept for the test for leaving isolation, and the new one is stored before the
  // tally calls, as SwitchRackTallying works out its mode from the table.
  r.ConnectState = NewState;
  if (NewState == RackConnect::FullControl) SendRackTallys(nRack);
  // Tallying is switched on when a rack leaves isolation, not on a change between two connected
  // states. Types 24 and 35 take this branch on each call, whatever the new state.
  if ((old == RackConnect::Isolate && NewState != RackConnect::Isolate) || r.RackType == 24 || r.RackType == 35)
    SwitchRackTallying(nRack, true);
  else if (NewState == RackConnect::Isolate)
    SwitchRackTallying(nRack, false);
  else if (IsInterfaceBoxType(r.RackType) && r.Slots[1][0] == kBoxNetworkCard)
    RequestBoxState(nRack);
  // A receive-only Nerida card asks for the sockets the other console set.
  const bool slot = r.EnginePort == PortID::FirstCardSlot || r.EnginePort == PortID::LastCardSlot;
  if ((r.RackType == kNeridaRack || r.RackType == kNeridaSecondHalf) && slot && NewState == RackConnect::ReceiveOnly)
    if (ModelLinkHooks.RequestNeridaData) ModelLinkHooks.RequestNeridaData(r.EnginePort - PortID::FirstCardSlot);
  // A gain sent before is no longer waited for.
  auto release = [&](int Group) {
    const tGroup* g = FindGroup(uint8_t(Group));
    for (int32_t i = 0; g && i < g->Count(); ++i)
      if (tInputSocketModule* in = InputSocketOf(g->Channel(i))) in->GainTallyPending = false;
  };
  release(RackInputSocketGroup(nRack));
  // The internal sources have no rack of their own, so their pending gains are released together
  // with the local rack's.
  if (nRack == 0) release(cgInternalSources);
}

// ---- Socket groups ----

namespace {

// The interface box racks' fixed size.
constexpr int kBoxRackSize = 64;
// Racks without inputs or without outputs of their own on the loop.
constexpr int kOpticalSendRack = 29, kOpticalReceiveRack = 30;
constexpr int kUSBRack = 39;
// The racks that keep their tallies themselves start tallying on line.
bool SelfTallyingRack(int t) { return t == 24 || t == 35; }
// Default racks.
constexpr float kDefaultHighRate = 96000.0f;
constexpr int kDefaultRacks = 8;
// Eight blocks of eight sockets cover 64 sockets a rack, so BuildSocketGroups lists the full range
// whatever the rack's real size.
constexpr int kDefaultRackBlocks = 8;
constexpr uint16_t kOldStageFamily = 220;
// MarkShared sets this bit on all slots of a rack, though SwitchRackConnectState reads it from
// slot 1 alone.
constexpr uint8_t kSharedMark = 0x01;
constexpr uint8_t kLocalRackMode = 16, kStageRackMode = 57, kMADI64Mode = 64;
constexpr uint8_t kMADI64Rack = 33, kSplitterRack = 26, kDefaultHighStageRack = 2;

struct tBlockName {
  const char* Name;
  uint32_t Key;
};
// These fixed entries come first in the lists and are not in key order. PlaceBlock therefore
// compares keys among the rack blocks alone.
const tBlockName kInputBlocks[] = {
    {"Misc", ChannelIDOf(cgInternalSources, 0)}, {"Graphic EQs", ChannelIDOf(cgGraphicEQs, 0)},
    {"Effects", ChannelIDOf(cgFX, 0)},           {"Fennik Rack", ChannelIDOf(cgFennikRack, 0)},
    {"Channels", ChannelIDOf(cgInputs1, 0)},     {"Groups", ChannelIDOf(cgGroupOutputs, 0)},
    {"Auxes", ChannelIDOf(cgAuxOutputs, 0)},     {"Matrix", ChannelIDOf(cgMatrixOutputs, 0)},
    {"Solos", ChannelIDOf(cgSolo, 0)},           {"Local 1-8", ChannelIDOf(cgRackInputs, 0)},
    {"Local aes", ChannelIDOf(cgRackInputs, 8)}};
const tBlockName kOutputBlocks[] = {
    {"Misc", ChannelIDOf(cgInternalOutputs, 0)}, {"Graphic EQs", ChannelIDOf(cgGraphicEQs, 0)},
    {"Effects", ChannelIDOf(cgFX, 0)},           {"Fennik Rack", ChannelIDOf(cgFennikRack, 0)},
    {"Local line", ChannelIDOf(cgRackOutputs, 0)}, {"Local aes", ChannelIDOf(cgRackOutputs, 8)}};

void SetSlots(tRackRec& r, int From, int To, uint8_t Card) {
  for (int s = From; s <= To; ++s) r.Slots[s][0] = Card;
}
void MarkShared(tRackRec& r) {
  for (int s = 1; s <= kRackSlots; ++s) r.Slots[s][4] |= kSharedMark;
}
void SetPort(tRackRec& r, uint8_t Port, uint8_t aPortType, uint8_t Number) {
  r.EnginePort = Port;
  r.PortType = aPortType;
  r.PortNumber = Number;
}

// The racks of a new console for the sample rate: the local IO, three stage
// racks and a splitter on the MADI ports, or at high rates two stage racks
// and two 64-channel MADI racks.
void DefineDefaultRacks() {
  const bool high = ConsoleRec.SampleFrequency >= kDefaultHighRate;
  const uint8_t stage = DefaultStageRackFamily <= kOldStageFamily ? 1 : 2;
  // Racks 3 to 8 lose their ports and cards first, as the table may still hold the larger low-rate
  // set. Racks 3 and 4 are filled again below; 5 to 8 also lose type and channel mode, which marks
  // them as undefined for InitialiseRack.
  if (high) {
    for (int r = 3; r <= kDefaultRacks; ++r) {
      SetPort(RackTable[r], 0, 0, 0);
      for (int s = 1; s <= kRackSlots; ++s)
        for (uint8_t& b : RackTable[r].Slots[s]) b = 0;
    }
    for (int r = 5; r <= kDefaultRacks; ++r) RackTable[r].RackType = RackTable[r].ChannelMode = 0;
  }
  tRackRec& local = RackTable[0];
  local.RackType = 0;
  local.EnginePort = PortID::LocalIO;
  local.ChannelMode = kLocalRackMode;
  local.PortType = PortType::LocalIO;
  local.ConnectState = RackConnect::FullControl;
  local.Slots[1][0] = 22;
  local.Slots[2][0] = 4;
  local.Slots[9][0] = 1;
  local.Slots[10][0] = 3;
  // Racks 1 to 4 take every second MADI port: rack 1 has engine port 1 and number 0, rack 4 has
  // port 7 and number 6. The port between is left for the rack's second link, and the two flags
  // that tell how it is used exclude each other.
  auto madi = [&](int r, uint8_t Type, uint8_t Mode, bool Split) {
    tRackRec& rec = RackTable[r];
    rec.RackType = Type;
    SetPort(rec, uint8_t(2 * r - 1), PortType::MADI, uint8_t(2 * r - 2));
    rec.ChannelMode = Mode;
    if (Split)
      rec.Flags = uint8_t((rec.Flags | RackFlag::NextMADIPort) & ~RackFlag::DefaultMADI);
    else
      rec.Flags = uint8_t((rec.Flags | RackFlag::DefaultMADI) & ~RackFlag::NextMADIPort);
  };
  madi(1, high ? kDefaultHighStageRack : stage, kStageRackMode, high);
  // The cards of a stage rack go into slots 1 to 7 and 9 to 15. Slot 8 is left out and keeps what
  // it had.
  SetSlots(RackTable[1], 1, 7, 22);
  SetSlots(RackTable[1], 9, 11, 1);
  SetSlots(RackTable[1], 12, 13, 3);
  SetSlots(RackTable[1], 14, 15, 8);
  madi(2, high ? kDefaultHighStageRack : stage, kStageRackMode, high);
  SetSlots(RackTable[2], 1, 5, 21);
  SetSlots(RackTable[2], 6, 7, 7);
  SetSlots(RackTable[2], 9, 13, 1);
  SetSlots(RackTable[2], 14, 15, 7);
  if (!high) {
    madi(3, stage, kStageRackMode, false);
    SetSlots(RackTable[3], 1, 7, 22);
    SetSlots(RackTable[3], 9, 13, 1);
    SetSlots(RackTable[3], 14, 15, 3);
    madi(4, kSplitterRack, kStageRackMode, false);
    SetSlots(RackTable[4], 1, 6, 26);
    SetSlots(RackTable[4], 9, 14, 26);
    RackTable[4].Slots[7][0] = RackTable[4].Slots[15][0] = 27;
  } else {
    for (int r : {3, 4}) {
      madi(r, kMADI64Rack, kMADI64Mode, true);
      RackTable[r].Flags |= RackFlag::HighRate;
      SetSlots(RackTable[r], 1, kRackSlots, kMADI64Rack);
    }
  }
  for (int r = 1; r <= (high ? 2 : 4); ++r) RackTable[r].ConnectState = RackConnect::FullControl;
  MarkShared(RackTable[1]);
  MarkShared(RackTable[2]);
  if (!high) MarkShared(RackTable[3]);
  SessionDeviceList().Clear();
}

// A missing block goes after the last block of a lower key among the
// rack blocks, or at the end.
void PlaceBlock(tSocketGroupList& List, uint32_t Key) {
  // The end of the list is the default, used when no rack block has a higher key. With blocks at
  // sockets 0 and 16 of a group, the block at 8 goes in before 16.
  int at = List.Count();
  for (int i = 0; i < List.Count(); ++i) {
    const uint32_t k = List.Lines[size_t(i)].second & 0xFFFF;
    if (k >> 8 >= cgRackInputs && k > Key) {
      at = i;
      break;
    }
  }
  List.Insert(at, SocketShortName(int(Key)), Key);
}

// Makes sure that there is a named entry for each block that the signals reach: 56 signals in
// blocks of 8 give entries at 0 to 48. An entry blanked by RemoveSocketPort gets its name back in
// its old place, and a name already there is kept. Block must be above 0 or the loop would not
// end.
void PutBlocks(tSocketGroupList& List, int Group, int Signals, int Block) {
  for (int b = 0; b * Block < Signals; ++b) {
    const uint32_t key = uint32_t(Group) << 8 | uint32_t(b * Block);
    auto at = std::find_if(List.Lines.begin(), List.Lines.end(),
                           [&](const auto& l) { return (l.second & 0xFFFF) == key; });
    if (at == List.Lines.end())
      PlaceBlock(List, key);
    else if (at->first.empty())
      at->first = SocketShortName(int(key));
  }
}

}  // namespace

// Rebuilds both lists from nothing: the fixed entries, then the blocks of racks 1 to 8 in order.
// Default racks are also defined when the local rack has no channel mode, the sign of an unfilled
// table. As they set that mode, a later call without DefineRacks keeps the racks.
void tConsole::BuildSocketGroups(bool DefineRacks) {
  InputSocketGroups.Clear();
  OutputSocketGroups.Clear();
  for (const tBlockName& b : kInputBlocks) InputSocketGroups.Add(b.Name, b.Key);
  for (const tBlockName& b : kOutputBlocks) OutputSocketGroups.Add(b.Name, b.Key);
  if (DefineRacks || RackTable[0].ChannelMode == 0) DefineDefaultRacks();
  for (int r = 1; r <= kDefaultRacks; ++r)
    for (int b = 0; b < kDefaultRackBlocks; ++b) {
      const uint32_t in = uint32_t(RackInputSocketGroup(r)) << 8 | uint32_t(b * 8);
      InputSocketGroups.Add(SocketShortName(int(in)), in);
    }
  for (int r = 1; r <= kDefaultRacks; ++r)
    for (int b = 0; b < kDefaultRackBlocks; ++b) {
      const uint32_t out = uint32_t(RackOutputSocketGroup(r)) << 8 | uint32_t(b * 8);
      OutputSocketGroups.Add(SocketShortName(int(out)), out);
    }
}

void tConsole::SetAllSocketGroups() {
  ForEachChannel([](tChannel* ch) { ch->SetSocketGroup(); });
}

// Adds the rack's blocks to the lists and starts tallying for the racks that need it. The count
// comes from the channel mode with its lowest bit dropped, so stage rack mode 57 gives 56 signals;
// two families of racks have a fixed size instead.
void tConsole::AddSocketPort(int nRack) {
  if (nRack < 0 || nRack >= kRackCount) return;
  tRackRec& r = RackTable[nRack];
  const int t = r.RackType;
  const int block = RackSocketsPerBlock(nRack);
  const int signals = t == kWavesRackType ? kWavesRackSize : IsInterfaceBoxType(t) ? kBoxRackSize : r.ChannelMode & 0xFE;
  // The flags are replaced here, not added to, so a USB rack loses its other flags.
  if (t == kUSBRack) r.Flags = RackFlag::Present;
  if (t != kOpticalSendRack) PutBlocks(InputSocketGroups, RackInputSocketGroup(nRack), signals, block);
  if (t != kOpticalReceiveRack) PutBlocks(OutputSocketGroups, RackOutputSocketGroup(nRack), signals, block);
  if (ModelScreenHooks.AddCopyAudioSockets) ModelScreenHooks.AddCopyAudioSockets(RackOutputSocketGroup(nRack));
  if (!EngineOffline && SelfTallyingRack(t)) SwitchRackTallying(nRack, true);
}

// Blanks the rack's entries and leaves its record in RackTable alone. PutBlocks fills the names in
// again when the port comes back.
void tConsole::RemoveSocketPort(int nRack) {
  if (nRack < 0 || nRack >= kRackCount) return;
  if (ModelScreenHooks.RemoveCopyAudioSockets)
    for (int g : {RackInputSocketGroup(nRack), RackOutputSocketGroup(nRack)}) ModelScreenHooks.RemoveCopyAudioSockets(g);
  // The entries stay so that the positions keep their meaning.
  for (auto* list : {&InputSocketGroups, &OutputSocketGroups})
    for (auto& line : list->Lines) {
      const int g = int(line.second >> 8 & 0xFF);
      if (g == RackInputSocketGroup(nRack) || g == RackOutputSocketGroup(nRack)) line.first.clear();
    }
}

// Adds or deletes the blocks at 24, 32 and 40, the part that 48 signals have beyond 24. Signal
// counts other than these two are ignored. Blocks already in the wanted state are left, so a
// repeated call changes nothing.
void tConsole::SetUSBSocketGroups(int nRack, int nSignals) {
  if (nRack < 0 || nRack >= kRackCount || (nSignals != 24 && nSignals != 48)) return;
  bool changed = false;
  for (int side = 0; side < 2; ++side) {
    tSocketGroupList& list = side == 0 ? InputSocketGroups : OutputSocketGroups;
    const int group = side == 0 ? RackInputSocketGroup(nRack) : RackOutputSocketGroup(nRack);
    for (int low : {24, 32, 40}) {
      const uint32_t key = uint32_t(group) << 8 | uint32_t(low);
      auto at = std::find_if(list.Lines.begin(), list.Lines.end(),
                             [&](const auto& l) { return (l.second & 0xFFFF) == key; });
      if (nSignals == 48 && at == list.Lines.end()) {
        list.Add(SocketShortName(int(key)), key);
        changed = true;
      } else if (nSignals == 24 && at != list.Lines.end()) {
        list.Lines.erase(at);
        changed = true;
      }
    }
  }
  // Lines really are deleted here, which moves the positions of those after them, so the channels
  // have to set their socket group again.
  if (changed) SetAllSocketGroups();
}

// A new over may open the panel, unless alerts are off, the hold-off is running, the session is
// starting or it is open already. The open state is asked for again afterwards, so that a panel
// just opened gets this socket too. The end of an over updates an open panel but does not open
// one.
void tConsole::SignalOver(uint16_t aSocket, bool IsOver) {
  const int g = aSocket >> 8;
  if (g == cgInternalSources || g == cgInternalOutputs) return;
  const bool open = ModelScreenHooks.SignalsOverPanelOpen && ModelScreenHooks.SignalsOverPanelOpen();
  const bool starting = ModelConsoleHooks.SessionStarting && ModelConsoleHooks.SessionStarting();
  if (IsOver && SignalOverAlerts && OverHoldOff == 0 && !open && !starting && ModelScreenHooks.ShowSignalsOverPanel)
    ModelScreenHooks.ShowSignalsOverPanel();
  if (ModelScreenHooks.SignalsOverPanelOpen && ModelScreenHooks.SignalsOverPanelOpen() &&
      ModelScreenHooks.UpdateSignalsOverPanel)
    ModelScreenHooks.UpdateSignalsOverPanel(aSocket);
}

// ---- Removing and re-sending routes ----

namespace {

constexpr uint16_t kFirstInputSocketID = ChannelIDOf(cgInternalSources, 0);
constexpr uint16_t kLastInputSocketID = ChannelIDOf(cgLastInputSockets, 0xFF);
constexpr uint16_t kFirstOutputSocketID = ChannelIDOf(cgInternalOutputs, 0);
constexpr uint16_t kLastOutputSocketID = ChannelIDOf(cgLastOutputSockets, 0xFF);
constexpr uint8_t kGateBand = 1, kKeyRouteParameter = ci::dynamics::KeyRoute;
// The same parameter number serves the insert sends and the output routing; the module it is
// looked up in tells them apart.
constexpr uint8_t kSendRouteParameter = 254;

uint16_t RouteID(float Value) { return uint16_t(uint32_t(FloatBits(Value)) >> 16); }

}  // namespace

// Clears the routes to aChannelID in all channels, as far as the three switches ask for it, and
// returns whether anything was cleared. Inputs cover both legs of the channel input, the gate's
// key and the insert returns; outputs cover the insert sends and the output sockets.
bool tConsole::UnrouteAllUsing(uint16_t aChannelID, bool IncludeInputs, bool IncludeOutputs, bool IncludeCopies,
                               bool FromSnapshot) {
  bool removed = false;
  auto clear = [&](tController* c, float Value) {
    if (!c) return;
    if (FromSnapshot)
      c->SetFromSnapshot(true, Value);
    else
      c->SetFromSurfaceNow(false, Value);
    removed = true;
  };
  auto clearIfUsing = [&](tModule* m, uint8_t Band, uint8_t Parameter) {
    if (!m) return;
    tController* c = m->FindController(Band, Parameter);
    // The leg byte is not compared, so a route to any leg of the channel is cleared. Values of 0
    // or below hold no route and are passed over, so they do not count as removed.
    if (c && FloatBits(c->OutputValue) > 0 && RouteID(c->OutputValue) == aChannelID) clear(c, 0);
  };
  ForEachChannel([&](tChannel* ch) {
    if (ch->Count() == 0) return;
    if (IncludeInputs) {
      clearIfUsing(ch->Module(0), 0, 0);
      clearIfUsing(ch->Module(0), 1, 0);
      clearIfUsing(ch->FindModule(mtDynamics, kGateBand), kGateBand, kKeyRouteParameter);
      clearIfUsing(ch->FindModule(mtInsert, 0), 0, 0);
      clearIfUsing(ch->FindModule(mtInsert, 1), 1, 0);
    }
    if (IncludeOutputs) {
      clearIfUsing(ch->FindModule(mtInsert, 0), 0, kSendRouteParameter);
      clearIfUsing(ch->FindModule(mtInsert, 1), 1, kSendRouteParameter);
      // A channel can feed a socket with several legs, but one change is sent, with the last
      // matching entry. The route goes in negated, since a 0 would not say which of the channel's
      // sockets is meant.
      int32_t last = 0;
      const auto& sockets = ch->DataRec.OutputSockets;
      for (int32_t i = 0; sockets && i < sockets->Count(); ++i)
        if (uint16_t(uint32_t(sockets->Integers(i)) >> 16) == aChannelID) last = sockets->Integers(i);
      if (last != 0)
        if (tModule* out = ch->FindModule(mtOutputRouting, 0))
          if (tController* c = out->FindController(0, kSendRouteParameter)) clear(c, BitsFloat(-last));
    }
    if (IncludeCopies) {
      const uint16_t id = ch->ID();
      if (id >= kFirstInputSocketID && id <= kLastInputSocketID) {
        tInputSocketModule* in = InputSocketOf(ch);
        tController* copy = in ? in->CopyToRouteControl : nullptr;
        if (copy && FloatBits(copy->OutputValue) > 0 && RouteID(copy->OutputValue) == aChannelID) {
          // Copy routes are set to 0 with DirectInput at the current automation time, also when
          // the call comes from a snapshot.
          copy->DirectInput(CurrentAutomationTime(), 0);
          removed = true;
        }
      } else if (id >= kFirstOutputSocketID && id <= kLastOutputSocketID) {
        tOutputSocketModule* out = OutputSocketOf(ch);
        // CopiedToBy holds the ID of the input socket that copies this output. The branch is taken
        // when either end of the copy is the channel being cleared; the copying socket's own
        // control is preferred if it points at that channel, and the output's control is used
        // otherwise.
        if (out && out->CopiedToBy != 0 && (id == aChannelID || out->CopiedToBy == aChannelID)) {
          tInputSocketModule* copying = InputSocketOf(FindChannelID(out->CopiedToBy));
          tController* copy = copying ? copying->CopyToRouteControl : nullptr;
          if (copy && RouteID(copy->OutputValue) == aChannelID)
            copy->DirectInput(CurrentAutomationTime(), 0);
          else if (out->CopiedToByControl)
            out->CopiedToByControl->DirectInput(CurrentAutomationTime(), 0);
          removed = true;
        }
      }
    }
  });
  // The monitoring is asked just when no channel held a route, and the speakers just when no
  // source route was cleared. One call can thus leave monitoring routes in place after it has
  // cleared others.
  if (removed) return true;
  // Nothing routed from it: the monitoring may still hold it.
  if (ModelScreenHooks.ClearSourceRoutes && ModelScreenHooks.ClearSourceRoutes(aChannelID)) return true;
  return ModelScreenHooks.ClearSpeakerRoutes && ModelScreenHooks.ClearSpeakerRoutes(aChannelID);
}

// Sends the gains again for outputs that lead to the socket groups in GroupSet. The control room
// is resent whatever the set holds.
void tConsole::ResendOutputGains(const tSet256& GroupSet) {
  ForEachChannel([&](tChannel* ch) { ::ResendChannelOutputGains(ch, GroupSet); });
  if (ControlRoomModule) ControlRoomModule->ResendControllers();
}

void ResendChannelOutputGains(tChannel* ch, const tSet256& GroupSet) {
  const uint8_t t = ChannelTypeOf(ch->ID());
  if (!((t >= cgInputs1 && t <= cgBussLegs) || t == cgTalkbackOutputs || t == cgSolo || t == cgTalkbackInput ||
        t == cgMatrixOutputs))
    return;
  for (uint8_t band = 0; band <= 1; ++band) {
    auto* insert = dynamic_cast<tInsertModule*>(ch->FindModule(mtInsert, band));
    // Both the route and the gain control must exist: the route decides whether the gain is sent
    // again, and the route itself is not resent.
    if (!insert || !insert->SendRouteControl || !insert->SendGainControl) continue;
    const uint32_t route = uint32_t(FloatBits(insert->SendRouteControl->OutputValue));
    if (FloatBits(insert->SendRouteControl->OutputValue) > 0 && GroupSet.test(route >> 24))
      insert->ProcessOutput(insert->SendGainControl);
  }
  const auto& sockets = ch->DataRec.OutputSockets;
  // One socket in the set is enough. The output module sends its gains in one go, so it is called
  // once and not for each socket.
  bool feeds = false;
  for (int32_t i = 0; sockets && i < sockets->Count(); ++i)
    feeds = feeds || GroupSet.test(uint32_t(sockets->Integers(i)) >> 24);
  if (feeds)
    if (auto* out = dynamic_cast<tOutputModule*>(ch->FindModule(mtOutputRouting, 0))) out->SendOutputGains(true);
}

// Slots count from 1 here, while the HD-SDI hooks take them from 0. The card must be named both by
// the stored slot and by RackSlotCardType. A console in control sends the settings; one that is
// merely connected resets its HD-SDI settings and does nothing for AES42, and an isolated rack is
// left alone.
void tConsole::ExchangeCardTallys(int nRack, int nSlot) {
  if (nRack < 0 || nRack >= kRackCount || nSlot < 1 || nSlot > kRackSlots) return;
  const tRackRec& r = RackTable[nRack];
  const bool controlled = r.ConnectState == RackConnect::FullControl && IsMainConsole;
  const int card = r.Slots[nSlot][0];
  if (card == kAES42CardType && RackSlotCardType(nRack, nSlot) == kAES42CardType) {
    if (!controlled) return;
    for (int i = 0; i < 8; ++i) {
      // The eight sockets follow from the slot: slot 3 has sockets 16 to 23 of the rack's input
      // group.
      const uint16_t socket = uint16_t(RackInputSocketGroup(nRack) << 8 | ((nSlot - 1) * 8 + i));
      if (tInputSocketModule* in = InputSocketOf(FindChannelID(socket)))
        if (in->InputTallyControl) in->ProcessOutput(in->InputTallyControl);
    }
  } else if (card == kHDSDICardType && RackSlotCardType(nRack, nSlot) == kHDSDICardType) {
    if (controlled) {
      if (ModelScreenHooks.SendHDSDISettings) ModelScreenHooks.SendHDSDISettings(nRack, nSlot - 1);
    } else if (r.ConnectState != RackConnect::Isolate) {
      if (ModelScreenHooks.ResetHDSDISettings) ModelScreenHooks.ResetHDSDISettings(nRack, nSlot - 1);
    }
  }
}

// Marks the rack's mic mixer inputs as discovered and sends their group setting again, now that
// there is a card to take it. Racks of another type are ignored, and the screen is told last, when
// the inputs are already marked.
void tConsole::NotifyKCIAMMOnline(int nRack) {
  if (nRack < 0 || nRack >= kRackCount || RackTable[nRack].RackType != kAMMRack) return;
  const tGroup* g = FindGroup(uint8_t(RackInputSocketGroup(nRack)));
  for (int32_t i = 0; g && i < g->Count(); ++i)
    if (auto* amm = dynamic_cast<tAMMInputSocketModule*>(InputSocketOf(g->Channel(i)))) {
      amm->Discovered = true;
      if (amm->ABGroupControl) amm->ProcessOutput(amm->ABGroupControl);
    }
  if (ModelScreenHooks.AMMCardOnline) ModelScreenHooks.AMMCardOnline(nRack);
}
