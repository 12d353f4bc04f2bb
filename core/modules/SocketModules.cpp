#include "core/modules/SocketModules.h"

#include "core/modules/ModuleSupport.h"
#include "links/engine/AudioEngine.h"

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
constexpr uint8_t kRouteModule = 9;
// Channels below this ID are channels, not sockets.
constexpr uint16_t kFirstSocketID = 0x1B00;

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
      h = tEngineHeader();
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
  const bool active = aRoute < 1 || source;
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
