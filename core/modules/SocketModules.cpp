#include "core/modules/SocketModules.h"

#include "core/modules/ModuleSupport.h"
#include "links/engine/AudioEngine.h"
#include "links/engine/EngineHooks.h"
#include "links/io/RackTable.h"

using namespace modsupport;

namespace {
constexpr uint8_t kInternalSources = 27;
constexpr uint8_t kLocalInputs = 28;
constexpr uint8_t kInternalOutputs = 77;
constexpr uint8_t kLocalOutputs = 78;
// The engine's IO band of the local rack and the internal signals.
constexpr uint16_t kLocalIOBand = 11;
constexpr uint16_t kInternalBand = 9;
constexpr uint8_t kSocketModule = 11;
constexpr uint8_t kInputTallyParameter = 253;
constexpr uint8_t kRouteModule = 9;
// Channels below this ID are channels, not sockets.
constexpr uint16_t kFirstSocketID = 0x1B00;

// The engine ports of the Optocore loops, and of the USB and card-slot ports
// whose sockets are addressed by index.
constexpr int kFirstOptoPort = 128, kLastOptoPort = 241, kFirstLoop2Port = 192;
constexpr int kLoop2AsLoop1Offset = 64;
constexpr int kPhotonsLoop2Only = 2;
constexpr int kOldOptocoreVersion = 220;
constexpr uint16_t kOptoBandLoop1 = 16, kOptoBandLoop2 = 18;
constexpr uint8_t kSecondNeridaHalf = 79;
constexpr float kHighRate = 80000.0f, kOutputSplitRate = 96000.0f;

// A socket of racks 1 to 48 by its rack's engine port; all zero when the
// rack has no port or the socket has no place on it.
void RackSocketAddress(uint8_t Group, uint8_t Index, uint8_t Parameter, bool Outputs, tEngineHeader& h) {
  const int rack = SocketGroupRack(Group);
  if (rack < 1 || rack >= kRackCount) {
    h = tEngineHeader();
    return;
  }
  const tRackRec& r = RackTable[rack];
  int port = r.EnginePort;
  if (port > 191 && PhotonsEnabled == kPhotonsLoop2Only) port -= kLoop2AsLoop1Offset;
  if (port == 0) {
    h = tEngineHeader();
    return;
  }
  h.Band = uint16_t(port);
  if (Parameter == 0) {
    if (port >= kFirstOptoPort && port <= kLastOptoPort) {
      if (OptocoreVersion == kOldOptocoreVersion) {
        h.Band = port < kFirstLoop2Port ? kOptoBandLoop1 : kOptoBandLoop2;
        h.Channel = uint16_t(Index + (port & 7) * 64);
      } else {
        int start = r.FibreChannelStarts[(Index >> 3) + (Outputs ? 8 : 0)];
        if (start == 0xFFFF) {
          h = tEngineHeader();
          return;
        }
        if (ConsoleSampleFrequency >= kHighRate) start /= 2;
        h.Band = kOptoBandLoop1;
        h.Channel = uint16_t(start + (Index & 7));
      }
    } else if (port == PortID::USB || port == PortID::FirstCardSlot || port == PortID::LastCardSlot) {
      h.Channel = uint16_t(Index + (r.RackType == kSecondNeridaHalf ? 64 : 0));
    } else if (port >= PortID::FirstMADI && port <= PortID::LastMADI) {
      const int mode = r.ChannelMode, half = mode >> 1;
      if (Outputs && Index >= (mode & 0xFE)) {
        h = tEngineHeader();
        return;
      }
      const bool split = (r.Flags & RackFlag::NextMADIPort) &&
                         ConsoleSampleFrequency >= (Outputs ? kOutputSplitRate : kHighRate);
      if (split && !Outputs && Index >= (mode & 0xFE)) {
        h = tEngineHeader();
        return;
      }
      if (split && Index >= half) {
        h.Band = uint16_t(port + 1);
        h.Channel = uint16_t(Index - half);
      }
    }
  }
  if (!Outputs && Parameter == 137 && (r.RackType == 4 || r.RackType == 7)) h.Parameter = 129;
}

void SocketAddress(uint8_t Group, uint8_t Index, uint8_t Parameter, tEngineHeader& h) {
  h = tEngineHeader();
  h.Parameter = Parameter;
  h.Module = kSocketModule;
  h.Channel = Index;
  switch (Group) {
    case kInternalSources:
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
      h.Channel = uint16_t(Index + (Index <= 1 ? 26 : 22));
      break;
    case kLocalInputs:
    case kLocalOutputs:
      h.Band = kLocalIOBand;
      break;
    default:
      RackSocketAddress(Group, Index, Parameter, Group > kInternalOutputs, h);
      break;
  }
}
}  // namespace

void tInputSocketModule::GetEngineHeader(const tControlID& anID, int, tEngineHeader& Header) const {
  SocketAddress(ID.ChannelType, ID.Channel, anID.Parameter == 137 && ID.ChannelType == kLocalInputs ? 129 : anID.Parameter, Header);
  if (!Header.IsZero() && anID.Parameter == 0) Header.Parameter = Header.Module = 0;
}

void tInputSocketModule::ResultSignalID(tEngineHeader& Header) const {
  GetEngineHeader(tControlID(0, ID.Module, 0, ID.Channel, ID.ChannelType), 0, Header);
  if (Header.IsZero()) return;
  Header.Parameter = 206;
  Header.Module = kRouteModule;
}

void tOutputSocketModule::GetEngineHeader(const tControlID& anID, int, tEngineHeader& Header) const {
  SocketAddress(ID.ChannelType, ID.Channel, anID.Parameter, Header);
  if (!Header.IsZero() && anID.Parameter == 0) Header.Module = kRouteModule;
}

void tOutputSocketModule::ResultSignalID(tEngineHeader& Header) const {
  GetEngineHeader(tControlID(0, ID.Module, 0, ID.Channel, ID.ChannelType), 0, Header);
  if (Header.IsZero()) return;
  Header.Parameter = 206;
  Header.Module = kRouteModule;
}

void tOutputSocketModule::SendInputRoute(int32_t aRoute, bool) {
  tEngineHeader own;
  GetEngineHeader(tControlID(0, ID.Module, 0, ID.Channel, ID.ChannelType), 0, own);
  if (own.IsZero()) return;
  if (aRoute < 1) {
    tEngineHeader level = own;
    level.Parameter = 1;
    level.Module = kSocketModule;
    Engine_Send0019(0);
    Engine_SendIDValue(level, 0);
    Engine_Send0019(1);
  }
  tEngineHeader source;
  RouteSourceHeader(this, aRoute, source);
  uint8_t bytes[8];
  HeaderBytes(source, bytes);
  Engine_SendHeaderData(own, bytes);
}

bool tOutputSocketModule::ConnectInput(int32_t aRoute, bool) {
  tChannel* source = aRoute > 0 ? ChannelAt(this, RouteChannelID(aRoute)) : nullptr;
  const bool active = Active && (aRoute < 1 || source);
  if (!active) {
    if (SourceRouteControl) SourceRouteControl->SetOutputValue(true, false, 0);
    SendInputRoute(0, false);
    return false;
  }
  SendInputRoute(aRoute, false);
  const tChannel* self = OwnChannel();
  if (source && self && (uint32_t(aRoute) & 0xFFFF) == 0 && source->ID() < kFirstSocketID) {
    const int32_t entry = int32_t(uint32_t(self->ID()) << 16);
    auto& list = source->DataRec.OutputSockets;
    bool present = false;
    for (int32_t i = 0; i < list->Count(); ++i) present = present || list->Integers(i) == entry;
    if (!present) list->AddInteger(entry);
  }
  return true;
}

void tOutputSocketModule::SwitchActive(bool IsActive) {
  Active = IsActive;
  SendInputRoute(IsActive && SourceRouteControl ? RouteOf(SourceRouteControl->OutputValue) : 0, false);
}

void tOutputSocketModule::DisconnectInput(int32_t aRoute, bool) {
  tChannel* source = aRoute > 0 ? ChannelAt(this, RouteChannelID(aRoute)) : nullptr;
  const tChannel* self = OwnChannel();
  if (!source || !self || source->ID() >= kFirstSocketID) return;
  const int32_t entry = int32_t(uint32_t(self->ID()) << 16);
  auto& list = source->DataRec.OutputSockets;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (list->Integers(i) == entry) {
      list->Delete(i);
      return;
    }
}

bool tInputSocketModule::SetSocketUse(tModule* ByModule, bool InUse, bool FromSnapshot) {
  if (InUse) {
    ++UserCount;
    TallyModules.push_back(ByModule);
    for (int32_t i = 0; i < Count(); ++i)
      if (SocketHasParameter(SocketNumber(), Controller(i)->ID.Parameter))
        TallyToModule(ByModule, Controller(i), FromSnapshot);
  } else {
    if (UserCount > 0) --UserCount;
    auto at = std::find(TallyModules.begin(), TallyModules.end(), ByModule);
    if (at != TallyModules.end()) TallyModules.erase(at);
  }
  if (tController* tally = FindController(0, kInputTallyParameter)) LocalUpdate(tally, tally->OutputValue == 0 ? 1.0f : 0.0f);
  return true;
}

void tInputSocketModule::TallyToModule(tModule* aModule, const tController* aController, bool) {
  if (!aModule || !aController) return;
  for (uint8_t band = 0; band <= 1; ++band) {
    const tController* route = aModule->FindController(band, 0);
    if (!route || RouteChannelID(RouteOf(route->NextValue)) != SocketNumber()) continue;
    if (tController* c = aModule->FindController(band, aController->ID.Parameter))
      LocalUpdate(c, aController->OutputValue);
  }
}

tChannel* tInputSocketModule::GetFirstUser(int& Count) const {
  Count = UserCount;
  return TallyModules.empty() ? nullptr : AsChannel(TallyModules.front()->Parent);
}

tInputSocketModule* InputSocketOf(tChannel* Socket) {
  if (!Socket || Socket->Count() == 0) return nullptr;
  return dynamic_cast<tInputSocketModule*>(Socket->Module(0));
}
