#include "screens/monitoring/Speakers.h"

#include "console/commands/CommandManager.h"
#include "core/model/ModelHooks.h"
#include "core/modules/MonitorSources.h"

namespace {

constexpr uint16_t kSpeakersCommands = 1602;
enum : uint16_t { subInsertSendRoute = 4, subInsertReturnRoute = 5, subOutputRoute = 6, subPreOutputRoute = 15 };

// The panel's route command as this console runs it; nothing while the
// panel has not registered it.
tRouteCommand SpeakerRouteCommand(uint16_t aSubID) {
  return [aSubID](int32_t anIndex, int32_t aRoute) {
    if (CommandList && CommandList->Find(kSpeakersCommands, aSubID))
      CommandList->Execute(kSpeakersCommands, aSubID, anIndex, aRoute, false);
  };
}

}  // namespace

void InstallSpeakersPanel() {
  ModelScreenHooks.ClearSpeakerRoutes = [](uint16_t ChannelID) {
    return SpeakersList().ClearRoutes(ChannelID,
                                      {SpeakerRouteCommand(subInsertSendRoute), SpeakerRouteCommand(subInsertReturnRoute),
                                       SpeakerRouteCommand(subOutputRoute), SpeakerRouteCommand(subPreOutputRoute)});
  };
}

void SpeakersSetSpeakerButton(int) {}
void RefreshSpeakerDelays() {}
void CloseSpeakersRouting() {}
void CloseSpeakersPanel() {}
