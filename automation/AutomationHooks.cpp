/*
 * Holds the one table of console callbacks and lists its entries with the unit that is to set each
 * and whether it is set.
 */
#include "automation/AutomationHooks.h"

#include "core/lib/HookOwners.h"

tAutomationConsoleHooks AutomationConsoleHooks;

std::vector<tHookOwner> AutomationHookOwners() {
// The names are turned into text, so an entry reads "AutomationConsoleHooks.CuePosition". The bool
// is taken when the list is built, so a hook set later needs a new call to show. A hook added to
// the struct must be added below by hand to be listed.
#define H(Table, Name, Owner) tHookOwner{#Table "." #Name, Owner, bool(Table.Name)}
  return {
      H(AutomationConsoleHooks, ExecuteCommand, "console/AutomationCommands"),
      H(AutomationConsoleHooks, EditorUpdateTrack, "console/AutomationCommands"),
      H(AutomationConsoleHooks, EditorRepaintTrack, "console/AutomationCommands"),
      H(AutomationConsoleHooks, EditorRepaintEvents, "console/AutomationCommands"),
      H(AutomationConsoleHooks, EditorWriteButtonsChanged, "console/AutomationCommands"),
      H(AutomationConsoleHooks, CuePosition, "console/AutomationCommands"),
      H(AutomationConsoleHooks, CueAutoMode, "console/AutomationCommands"),
      H(AutomationConsoleHooks, EditorDropTracks, "console/AutomationCommands"),
      H(AutomationConsoleHooks, EditorTracksMade, "console/AutomationCommands"),
      H(AutomationConsoleHooks, EditorShowGlobalSafe, "console/AutomationCommands"),
      H(AutomationConsoleHooks, CueListAutoSafe, "console/AutomationCommands"),
      H(AutomationConsoleHooks, PassStateChanged, "console/AutomationCommands"),
  };
#undef H
}
