// Who fills each hook. Every hook table keeps, beside its declaration, the
// list of its entries with the unit that fills each one (a source path
// without its extension, as the unit is named in the tree). The hook check
// starts the console side as the program does and then asks every list:
// each hook whose owning unit is built must be set, so a routine that is
// built but never connected shows up at once. A new unit that fills hooks
// names itself as their owner here and the check grows with it.
#pragma once

#include <string>
#include <vector>

struct tHookOwner {
  std::string Hook;   // "Table.Entry"
  std::string Owner;  // the filling unit, e.g. "console/MasterForm"
  bool Set = false;   // the entry holds a target now
};

// One function per hook table, each defined beside its table.
std::vector<tHookOwner> ModelHookOwners();
std::vector<tHookOwner> LinkHookOwners();
// The main form's tables of the layers above the console program.
std::vector<tHookOwner> MainFormHookOwners();
// What the session files call in the form kit.
std::vector<tHookOwner> SessionHookOwners();
// What the drawn controls ask of the console program.
std::vector<tHookOwner> KitHookOwners();
// What the automation layer asks of the console program.
std::vector<tHookOwner> AutomationHookOwners();
// What the strip screens call in the surface, the panels and the rows.
std::vector<tHookOwner> StripHookOwners();
