// Internal to the library units: how the static libraries are put together.
#pragma once

#include "core/model/ControllerLibrary.h"

namespace libbuild {

// Allocates an entry that lives for the whole run.
tControllerLibrary* NewEntry();
tControllerLibrary* NewEntry(const tControllerLibrary& copy);
tModuleLibrary* NewLibrary(uint8_t type, const char* name);
// Files a library as the variant of a type; Kind -1 serves every kind.
void Register(int type, int kind, tModuleLibrary* lib);

// Appends rows to one library.
class tLib {
public:
  tLib(uint8_t type, const char* name) : Lib(NewLibrary(type, name)) {}
  tControllerLibrary* Row(uint8_t id, uint8_t band, const char* name, const char* units, uint8_t type,
                          float def, uint8_t autoFlags, uint8_t snap, uint8_t gang, uint8_t macro,
                          const tResponseSeed* seed = nullptr);
  // Shares an entry that another library also lists.
  tControllerLibrary* Share(tControllerLibrary* e);
  tModuleLibrary* Done();
  tModuleLibrary* Lib;
};

void BuildModuleLibraries();  // the module types of the module units
// The four "Input Filters" rows, which the Pellark filters share.
tControllerLibrary* InputFiltersRow(int i);
void BuildExtraLibraries();   // effects, Pellark, external, soft, transport

// Template rows that the run-time libraries copy.
extern tControllerLibrary* GroupSendTemplate[4];  // join-leave, groups, group, send level
extern tControllerLibrary* TalkbackTemplate[6];

// The effect type table, filled by the extra libraries.
extern int FXKinds[kFXTypeCount];
extern tModuleLibrary* FXLibs[kFXTypeCount];

}  // namespace libbuild
