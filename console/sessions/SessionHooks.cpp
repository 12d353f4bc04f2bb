/*
 * Holds the single set of progress-box hooks and reports, per entry, its owner and whether it is
 * filled at the moment of asking.
 */
#include "console/sessions/SessionHooks.h"

#include "core/lib/HookOwners.h"

tSessionKitHooks SessionKitHooks;

std::vector<tHookOwner> SessionHookOwners() {
#define H(Table, Name, Owner) tHookOwner{#Table "." #Name, Owner, bool(Table.Name)}
  return {
      H(SessionKitHooks, ShowProgress, "console/MasterForm"),
      H(SessionKitHooks, MoveProgress, "console/MasterForm"),
      H(SessionKitHooks, CloseProgress, "console/MasterForm"),
  };
#undef H
}
