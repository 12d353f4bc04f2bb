#include "screens/monitoring/Sources.h"

#include "console/commands/CommandManager.h"
#include "core/model/ModelHooks.h"
#include "core/modules/MonitorSources.h"

namespace {

constexpr uint16_t kSourcesCommands = 1601;
enum : uint16_t { subSourceInputRoute = 4 };

}  // namespace

void InstallSourcesPanel() {
  // A leg fed from a channel that goes away is routed to nothing through
  // the panel's own route command, so the control room reconnects what it
  // hears; until the command is registered the routes stay.
  ModelScreenHooks.ClearSourceRoutes = [](uint16_t ChannelID) {
    return SourcesList().ClearRoutes(ChannelID, [](int32_t anIndex, int32_t aRoute) {
      if (CommandList && CommandList->Find(kSourcesCommands, subSourceInputRoute))
        CommandList->Execute(kSourcesCommands, subSourceInputRoute, anIndex, aRoute, false);
    });
  };
}

void SourcesSetSourceButton(int) {}
void SourcesRedisplayNodes(const tAudioSource*) {}
void CloseSourcesRouting() {}
void CloseSourcesPanel() {}
