/*
 * Joins the console to the command relay in both directions. InstallExternalControl fills the
 * ExternalLayerHooks entries at program start. Outward, a changed controller passes the filter in
 * ControllerGoesToBridge before SendControllerToBridge writes it, while commands and OSC messages
 * get a five-byte ID and are dropped unless RelayOpen holds. Inward, ExecuteBridgeCommand sorts a
 * received record by its sixth byte and its command ID before ExecuteConsoleCommand carries it
 * out.
 */
#include "extcontrol/ExternalControl.h"

#include <array>

#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "core/engine/EngineHooks.h"
#include "core/model/ControlID.h"
#include "core/model/Controller.h"
#include "core/model/ModuleTypes.h"
#include "extcontrol/bridge/BridgeSend.h"
#include "extcontrol/bridge/CommandBridge.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "extcontrol/bridge/PartnerTables.h"
#include "platform/relay/RelayBinding.h"

namespace {

constexpr uint16_t kMeyerCommand = 1080;

// Reports go out only while the relay is there and external control is on.
bool RelayOpen() { return ControlRelayPresent && IniSettings.ExternalControlEnabled; }

std::array<uint8_t, 5> Bytes(const tControlID& ID) {
  return {ID.Parameter, ID.Module, ID.Band, ID.Channel, ID.ChannelType};
}

// A registry command's ID: sub-ID, 0, command ID.
std::array<uint8_t, 5> CommandBytes(uint16_t ID, uint16_t SubID) {
  // Low byte first in both halves: command ID 1080 (0x0438) with sub-ID 0 gives 0, 0, 0, 56, 4.
  return {uint8_t(SubID), uint8_t(SubID >> 8), 0, uint8_t(ID), uint8_t(ID >> 8)};
}

// The pointer must come from a tRTControl, since the cast back from void is unchecked; null and
// controls that are no tController end at the dynamic cast.
void SendChangedController(void* Control) {
  const auto* c = dynamic_cast<const tController*>(static_cast<tRTControl*>(Control));
  if (!c) return;
  uint8_t flag = 0;
  // RelayOpen is not asked here because ControllerGoesToBridge tests the same two conditions; it
  // also fills flag, which goes to the relay with the value.
  if (ControllerGoesToBridge(*c, Initialising, flag)) SendControllerToBridge(*c, flag);
}

}  // namespace

void ExecuteBridgeCommand(const std::string& Record) {
  tMacroCommandRec rec;
  rec.Bytes = Record;
  // The size test must come first: a record of five bytes or fewer has no byte 5 to compare.
  if (Record.size() > 5 && uint8_t(Record[5]) == mtExternal) {
    // The external channel map takes its partners' object commands; until
    // it exists they have nowhere to go.
    return;
  }
  if (rec.CommandID() == kMeyerCommand) return;  // the Meyer handler's, not built yet
  ExecuteConsoleCommand(rec, ccsBridge);
}

void InstallExternalControl() {
  ExternalLayerHooks.SendControllerToRelay = SendChangedController;
  ExternalLayerHooks.WriteCommandFromConsole = [](uint16_t ID, uint16_t Group, const std::string& Text) {
    if (!RelayOpen()) return;
    const auto id = CommandBytes(ID, 0);
    relay::Relay.WriteCommandFromConsole(id.data(), Group, 0, 0, Text.c_str(), 0);
  };
  ExternalLayerHooks.WriteRelayCommand = [](const tControlID& ID, uint16_t Group, int32_t First, int32_t Second,
                                            const std::string& Text) {
    if (!RelayOpen()) return;
    const auto id = Bytes(ID);
    // Second travels as the relay's float value, which holds whole numbers exactly up to 16777216.
    relay::Relay.WriteCommandFromConsole(id.data(), Group, First, 0, Text.c_str(), float(Second));
  };
  ExternalLayerHooks.WriteOSCCommand = [](const tControlID& ID, uint16_t Group, int32_t First,
                                          const std::vector<uint8_t>& Data, const std::string& Format) {
    if (!RelayOpen()) return;
    const auto id = Bytes(ID);
    relay::Relay.WriteOSCCommandFromConsole(id.data(), Group, First, Format.c_str(), int32_t(Format.size()), Data.data(),
                                            int32_t(Data.size()));
  };
  ExternalLayerHooks.InitialiseControlRelay = [](bool PreConsole, bool& InitRequired) {
    return InitialiseControlRelay(PreConsole, InitRequired);
  };
  ExternalLayerHooks.ExecuteBridgeCommand = ExecuteBridgeCommand;
  ExternalLayerHooks.SaveChangedBridgeTable = SaveChangedBridgeTable;
  ExternalLayerHooks.SessionStartBridgeTables = [] {
    // The meters asked for belong to the session that goes.
    ClearOSCMeters();
    SessionStartBridgeTables();
  };
  ExternalLayerHooks.HasOSCMeters = HasOSCMeters;
  ExternalLayerHooks.SendOSCMeters = [] { SendOSCMeters(); };
}
