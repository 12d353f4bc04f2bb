#include "extcontrol/bridge/ConsoleCommand.h"

#include <algorithm>
#include <array>

#include "console/commands/CommandManager.h"
#include "core/model/ModelHooks.h"

namespace {

constexpr uint16_t kSnapshotCommands = 1800;
constexpr int kSnapshotOperationClass = 5;

// The file commands, which run as the main window's own file commands
// with a path made in the program folder.
bool IsFileCommand(uint16_t ID) {
  static constexpr std::array<uint16_t, 6> kFileCommands = {411, 419, 421, 431, 432, 436};
  return std::find(kFileCommands.begin(), kFileCommands.end(), ID) != kFileCommands.end();
}

// Snapshot commands that only show or step, and so pass the operator lock.
bool SnapshotCommandFree(uint16_t SubID) {
  static constexpr std::array<uint16_t, 11> kFree = {2, 183, 184, 187, 200, 202, 232, 233, 234, 235, 251};
  return std::find(kFree.begin(), kFree.end(), SubID) != kFree.end();
}

}  // namespace

void ExecuteConsoleCommand(tMacroCommandRec& Command, int /*Source*/) {
  const uint16_t group = Command.CommandGroup();
  if (group >= 1 && group <= 24) return;
  const uint16_t id = Command.CommandID(), sub = Command.SubID();
  if (id == 0 || !CommandList) return;
  if (Command.DataType() == cdtString) {
    // The file commands are left to the main window's file handling, which
    // is not reached from here yet: a path is never handed on unchecked.
    if (IsFileCommand(id)) return;
    CommandList->Execute(id, sub, Command.Index(), tCommandValue::OfText(Command.StringValue()), true);
    return;
  }
  if (id == kSnapshotCommands && !SnapshotCommandFree(sub)) {
    const auto& check = ModelConsoleHooks.CheckLiveSecurity;
    if (check && !check(kSnapshotOperationClass, 0)) return;
  }
  CommandList->Execute(id, sub, Command.Index(), tCommandValue(Command.IntValue()), true);
}
