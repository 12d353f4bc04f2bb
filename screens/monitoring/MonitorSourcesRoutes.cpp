#include "screens/monitoring/MonitorSourcesRoutes.h"

#include "console/commands/CommandManager.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/MonitorMatrix.h"
#include "core/modules/MonitorSources.h"

namespace {

// The route commands of the Sources and Speakers panels.
constexpr uint16_t kSourcesCommands = 1601, kSpeakersCommands = 1602;
enum : uint16_t { subSourceInputRoute = 4 };
enum : uint16_t { subInsertSendRoute = 4, subInsertReturnRoute = 5, subOutputRoute = 6, subPreOutputRoute = 15 };

// The panel's handler for the route, as its commands reach it from this
// console; nothing while the panel has not registered it.
tRouteCommand PanelRouteCommand(uint16_t anID, uint16_t aSubID) {
  return [anID, aSubID](int32_t anIndex, int32_t aRoute) {
    if (CommandList && CommandList->Find(anID, aSubID)) CommandList->Execute(anID, aSubID, anIndex, aRoute, false);
  };
}

}  // namespace

void InstallMonitorSourcesRoutes() {
  ModelScreenHooks.ClearSourceRoutes = [](uint16_t ChannelID) {
    return SourcesList().ClearRoutes(ChannelID, PanelRouteCommand(kSourcesCommands, subSourceInputRoute));
  };
  ModelScreenHooks.ClearSpeakerRoutes = [](uint16_t ChannelID) {
    return SpeakersList().ClearRoutes(ChannelID, {PanelRouteCommand(kSpeakersCommands, subInsertSendRoute),
                                                   PanelRouteCommand(kSpeakersCommands, subInsertReturnRoute),
                                                   PanelRouteCommand(kSpeakersCommands, subOutputRoute),
                                                   PanelRouteCommand(kSpeakersCommands, subPreOutputRoute)});
  };
  // Without a control room nothing of the matrix is free to solo into.
  ModelScreenHooks.MonitorMatrixUnusedInputs = [] {
    return ControlRoomModule && ControlRoomModule->MonitorMatrix ? ControlRoomModule->MonitorMatrix->UnusedInputs() : 0;
  };
}
