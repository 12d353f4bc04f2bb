/*
 * Keeps one snapshot of the whole console behind a single command whose value frees, takes or
 * recalls it, and then hands the value to the network when asked.
 */
#include "screens/strips/DefaultsUndo.h"

#include <memory>

#include "console/commands/CommandManager.h"
#include "console/MainFormHooks.h"
#include "core/model/Console.h"
#include "snapshots/ConsoleSnapshot.h"

namespace {

std::unique_ptr<tConsoleSnapshot> UndoSnapshot;

}  // namespace

void RegisterDefaultsUndoCommand() {
  EnsureCommandList();
  CommandList->CreateItem(
      kDefaultsCommand, kDefaultsUndoSubID, "Undo Global Set Defaults", 0,
      [](tCommandList*, uint16_t, int32_t, const tCommandValue& v, bool ToNetwork) {
        switch (v.Int) {
          case 0: UndoSnapshot.reset(); break;
          case 1:
            // A repeated 1 leaves the held snapshot alone; a fresh one needs a 0 first.
            if (!UndoSnapshot && TheConsole)
              UndoSnapshot = std::make_unique<tConsoleSnapshot>(tConsoleSnapshot::Create(*TheConsole));
            break;
          case 2:
            if (UndoSnapshot && TheConsole) UndoSnapshot->Recall(*TheConsole);
            break;
          // An unknown value leaves here, before the network send.
          default: return;
        }
        if (ToNetwork && NetworkLayerHooks.SendCommand)
          NetworkLayerHooks.SendCommand(kDefaultsCommand, kDefaultsUndoSubID, 0, v.Int);
      },
      // 2 is what the panel's UNDO sends.
      0, 2);
}

bool DefaultsUndoTaken() { return UndoSnapshot != nullptr; }
