/*
 * Changes one custom channel name in the IO store, refills the grids that show the names and
 * passes a local change on to the mirrored consoles.
 */
#include "screens/io/CustomChannelNames.h"

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "screens/io/ChannelNamesForm.h"
#include "screens/io/model/IOStore.h"

void CustomChannelNameCommand(int32_t Index, const std::string& Text, bool Local) {
  if (!SetCustomChannelName(Index, Text)) return;
  RefillCustomNameGrids(nullptr);
  // The name goes out as the store holds it, not as it came in, so the peers get the same text; a
  // refused change has already returned above.
  if (Local && NetworkLayerHooks.SendCommandString)
    NetworkLayerHooks.SendCommandString(kChannelNamesCommand, kCustomChannelNameSub, Index,
                                        IOStore.CustomChannelNames[size_t(Index)]);
}

void RegisterChannelNamesCommands() {
  EnsureCommandList();
  CommandList->CreateStringItem(kChannelNamesCommand, kCustomChannelNameSub, "Custom Channel Name", 0,
                                [](tCommandList*, uint16_t, int32_t Index, const tCommandValue& Value, bool Local) {
                                  CustomChannelNameCommand(Index, Value.Text, Local);
                                });
}
