#include "extcontrol/bridge/BridgeSend.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>

#include "console/ConsoleSettings.h"
#include "console/sessions/ConsoleOptions.h"
#include "core/engine/AudioEngine.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleRoutines.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "platform/relay/RelayBinding.h"

namespace {

// Channel-external options (ConsoleRec.ExternalOptions).
constexpr uint16_t kKlang = 1u << 3, kKlangRecallWithSession = 1u << 13, kSuppressRetransmit = 1u << 14,
                   kChannelOSCRecallWithSession = 1u << 15;
constexpr uint8_t kTalkbackChannelType = 13;

bool Option(uint16_t Bit) { return (ConsoleRec.ExternalOptions & Bit) != 0; }

bool KlangSendValue(const tControlID& ID) { return ID.Module == mtAuxSend && ID.Parameter >= 11 && ID.Parameter <= 17; }

// The spatial partners chosen on the External Control panel.
constexpr uint16_t kDnB = 1u << 4, kAFM = 1u << 5, kMeyer = 1u << 6;
// The external-control module's own numbers: the object number, the d&b
// mapping area and the AFM mapping.
constexpr uint8_t kObjectNumber = 5, kDnBMapping = 11, kAFMMapping = 17;
constexpr uint8_t kDefaultAFMLayer = 4;

int RoundedValue(const tChannel& Channel, uint8_t Parameter) {
  const tModule* m = Channel.FindFirstModule(mtExternal);
  const tController* c = m ? m->FindController(0, Parameter) : nullptr;
  return c ? int(std::lround(c->Value)) : 0;
}

uint8_t AFMLayer() { return ConsoleOptions.AFMLayerID ? ConsoleOptions.AFMLayerID : kDefaultAFMLayer; }

bool In(uint8_t Parameter, std::initializer_list<uint8_t> Set) {
  for (uint8_t p : Set)
    if (p == Parameter) return true;
  return false;
}

// The external module's address names the object (and the d&b area or the
// AFM mapping or layer) rather than the console channel; a stereo AFM
// object's right leg is the next object.
void ExternalModuleAddress(const tChannel& Channel, uint8_t Parameter, int N, tControlID& ID) {
  if (Option(kDnB) && In(Parameter, {10, 12})) {
    ID.Band = uint8_t(N);
    ID.Channel = uint8_t(RoundedValue(Channel, kDnBMapping));
  } else if (Option(kAFM) && In(Parameter, {10, 12, 24})) {
    ID.Band = uint8_t(RoundedValue(Channel, kAFMMapping));
    ID.Channel = uint8_t(N);
  } else if (Option(kAFM) && In(Parameter, {20, 21, 22, 25, 27, 28, 29})) {
    ID.Band = uint8_t(RoundedValue(Channel, kAFMMapping));
    ID.Channel = uint8_t(N + 1);
  } else if (Option(kAFM) && In(Parameter, {13, 16})) {
    ID.Band = uint8_t(N);
    ID.Channel = AFMLayer();
  } else if (Option(kAFM) && In(Parameter, {23, 26})) {
    ID.Band = uint8_t(N + 1);
    ID.Channel = AFMLayer();
  }
}


}  // namespace

bool ControllerGoesToBridge(const tController& c, bool SessionStarting, uint8_t& Flag) {
  Flag = 0;
  if (!IniSettings.ExternalControlEnabled || !ControlRelayPresent || !c.Lib) return false;
  const tControlID& id = c.ID;
  if (id.ChannelType > bridge::kLastBridgedGroup || c.Lib->DataType == dtMeter) return false;
  const bool fromBridge = (c.Changes & chExternal) != 0;
  if (id.ChannelType == kTalkbackChannelType && fromBridge) return false;
  if (SessionStarting) {
    if (id.Module == mtExternal && !Option(kChannelOSCRecallWithSession)) return false;
    if (KlangSendValue(id) && !Option(kKlangRecallWithSession)) return false;
  }
  if (KlangSendValue(id) && !Option(kKlang)) return false;
  if ((Option(kSuppressRetransmit) && fromBridge) ||
      (Option(kKlang) && id.Module == mtAuxSend && (!KlangSendValue(id) || EngineOffline)))
    Flag = 1;
  return true;
}

bool SendControllerToBridge(const tController& c, uint8_t Flag) {
  if (!ControlRelayPresent || !c.Lib || c.ID.ChannelType > bridge::kLastBridgedGroup) return false;
  const auto* channel = dynamic_cast<const tChannel*>(c.Channel());
  if (!channel) return false;
  tControlID id = c.ID;
  float value = c.Value;
  uint8_t dataType = c.Lib->DataType;
  const tController* textOf = &c;
  // A trajectory the processor plays moves the object itself. Only the
  // object's position: the channel's other parameters 10 and 12 (the
  // input's balance among them) are no concern of the processor's.
  if (Option(kMeyer) && id.Module == mtExternal && (id.Parameter == 10 || id.Parameter == 12) &&
      channel->DataRec.MeyerExternalControlRec.TrajectoryStatus == "Play")
    return false;
  int n = channel->DataRec.nLogicalChannel;
  if (id.Module == mtExternal) {
    // The object a partner knows the channel by; AFM has none for 0.
    const int object = RoundedValue(*channel, kObjectNumber);
    if (object == 0 && Option(kAFM)) return false;
    if (object != 0) n = object;
  }
  const uint8_t group = ChannelTypeClass(uint16_t(id.ChannelType << 8 | id.Channel));
  id.Channel = uint8_t(n % 256);
  if (id.ChannelType >= 1 && id.ChannelType <= 4) id.ChannelType = uint8_t(n / 256 + 1);
  if (id.ChannelType >= 20 && id.ChannelType <= 23) id.ChannelType = uint8_t(n / 256 + 20);
  switch (id.Module) {
    case mtAuxSend:
    case mtGroupSend:
    case mtMatrixSend: {
      // The send names its buss by the buss's own number.
      const uint16_t base = id.Module == mtAuxSend ? 0x0500 : id.Module == mtGroupSend ? 0x0600 : 0x1000;
      const tChannel* buss = TheConsole ? TheConsole->FindChannelID(uint16_t(base + c.ID.Band)) : nullptr;
      if (buss) id.Band = uint8_t(buss->DataRec.nLogicalChannel);
      break;
    }
    case mtInputFilters:
    case mtVorneFilters:
      if (id.Parameter == 5) value *= bridge::FilterScale(id.Band);
      break;
    case 15:
      // The module's name is its controller 0, sent as 255 with the type
      // and text of controller 0.
      if (id.Parameter == 0) {
        id.Parameter = 255;
      } else if (id.Parameter == 255 && c.Parent) {
        if (const tController* first = c.Parent->FindController(0, 0); first && first->Lib) {
          dataType = first->Lib->DataType;
          textOf = first;
        }
      }
      break;
    case mtExternal:
      ExternalModuleAddress(*channel, id.Parameter, n, id);
      break;
    default:
      break;
  }
  // The table holds one command for all channels of a class, in band 0
  // for the sends.
  const bool send = c.ID.Module == mtAuxSend || c.ID.Module == mtGroupSend || c.ID.Module == mtMatrixSend;
  const std::array<uint8_t, 5> table = {c.ID.Module == 15 && c.ID.Parameter == 0 ? uint8_t(255) : c.ID.Parameter,
                                        c.ID.Module, send ? uint8_t(0) : c.ID.Band, 0, group};
  if (!relay::Relay.BridgeCommandEnabled(table.data(), group)) return false;
  std::string text;
  if (dataType == dtText || dataType == dtRoute) textOf->GetStringValue(false, text, value);
  const std::array<uint8_t, 5> out = {id.Parameter, id.Module, id.Band, id.Channel, id.ChannelType};
  relay::Relay.WriteCommandFromConsole(out.data(), group, 0, Flag, text.c_str(), value);
  return true;
}

namespace {
std::vector<tControlID>& Meters() {
  static std::vector<tControlID> meters = [] {
    std::vector<tControlID> m;
    m.reserve(kOSCMetersCapacity);
    return m;
  }();
  return meters;
}
}  // namespace

const std::vector<tControlID>& OSCMetersList() { return Meters(); }

bool AddOSCMeter(const tControlID& ID) {
  auto& m = Meters();
  if (m.size() >= kOSCMetersCapacity) return false;
  for (const tControlID& id : m)
    if (id == ID) return false;
  m.push_back(ID);
  return true;
}

void ClearOSCMeters() { Meters().clear(); }

bool HasOSCMeters() { return !Meters().empty(); }

int SendOSCMeters() {
  if (!TheConsole) return 0;
  int sent = 0;
  // Held by ID: a meter whose channel went with a rebuild is skipped.
  for (const tControlID& id : Meters())
    if (const tController* c = TheConsole->FindControllerID(id); c && SendControllerToBridge(*c, 0)) ++sent;
  return sent;
}
