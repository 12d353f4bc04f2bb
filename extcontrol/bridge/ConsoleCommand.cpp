#include "extcontrol/bridge/ConsoleCommand.h"

#include <algorithm>
#include <array>

#include "console/commands/CommandManager.h"
#include "core/model/ModelHooks.h"

namespace {

constexpr int kSnapshotOperationClass = 5;

// The file commands, which run as the main window's own file commands
// with a path made in the program folder.
bool IsFileCommand(uint16_t ID) {
  static constexpr std::array<uint16_t, 6> kFileCommands = {411, 419, 421, 431, 432, 436};
  return std::find(kFileCommands.begin(), kFileCommands.end(), ID) != kFileCommands.end();
}

// The commands the operator lock guards, each group with its operation
// class and the sub-IDs that only show, step or operate and so pass: cue
// edits and the session's locate points (class 5, the class of cue edits)
// and the timecode settings (class 8), whose panel and off-line machines
// are operating steps.
constexpr int kTimecodeSettingsClass = 8;
struct tLockedGroup {
  uint16_t ID;
  int OperationClass;
  std::array<uint16_t, 11> Free;
  size_t FreeCount;
};
constexpr std::array<tLockedGroup, 5> kLockedGroups = {{
    {1800, kSnapshotOperationClass, {2, 183, 184, 187, 200, 202, 232, 233, 234, 235, 251}, 11},
    {1860, kSnapshotOperationClass, {0}, 1},  // the snapshot groups; their panel only shows
    {1884, kSnapshotOperationClass, {0}, 1},  // relative changes in cue groups; likewise
    {1300, kTimecodeSettingsClass, {0, 5, 7}, 3},
    // The locate points; the panel and going to a point only show or move the time.
    {3300, kSnapshotOperationClass, {0, 200}, 2},
}};

// The operation class a command is put to the lock with, or -1 for none.
int LockClassOf(uint16_t ID, uint16_t SubID) {
  for (const tLockedGroup& g : kLockedGroups) {
    if (g.ID != ID) continue;
    const auto end = g.Free.begin() + std::ptrdiff_t(g.FreeCount);
    return std::find(g.Free.begin(), end, SubID) == end ? g.OperationClass : -1;
  }
  return -1;
}

}  // namespace

void ExecuteConsoleCommand(tMacroCommandRec& Command, int /*Source*/) {
  const uint16_t group = Command.CommandGroup();
  if (group >= 1 && group <= 24) return;
  const uint16_t id = Command.CommandID(), sub = Command.SubID();
  if (id == 0 || !CommandList) return;
  // A guarded command, text or value, is put to the operator lock first.
  if (const int lockClass = LockClassOf(id, sub); lockClass >= 0) {
    const auto& check = ModelConsoleHooks.CheckLiveSecurity;
    if (check && !check(lockClass, 0)) return;
  }
  if (Command.DataType() == cdtString) {
    // The file commands are left to the main window's file handling, which
    // is not reached from here yet: a path is never handed on unchecked.
    if (IsFileCommand(id)) return;
    CommandList->Execute(id, sub, Command.Index(), tCommandValue::OfText(Command.StringValue()), true);
    return;
  }
  CommandList->Execute(id, sub, Command.Index(), tCommandValue(Command.IntValue()), true);
}
