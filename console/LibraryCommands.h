// The registry commands that read and write preset libraries and load a
// session template: 431 "Load Presets file", 436 "Save Presets file" and
// 418 "Load Template". Screens, macros, the command relay and mirrored
// consoles reach the library and template files through them; a path from
// outside this console is taken only by name under its project and
// template folders.
//
// GUI thread only.
#pragma once

#include <string>

// The template being loaded (its full path while command 418 runs).
extern std::string TemplateFolder;

// Registers 431, 436 and 418 (once per registry).
void RegisterLibraryCommands();
