// The simulator's command language: one command a line, so that a test or
// an operator at the demo run can make any board send surface events and
// faults on demand. Words are separated by blanks; numbers are decimal or
// 0x hexadecimal; PORT is the board's index (its surface port).
#pragma once

#include <string>

namespace surfacesim {

class TSurfaceSim;

// The commands, as the usage shows them.
extern const char* const kCommandHelp;

// Carries out one line. Gives "" for a blank line or a comment ("#..."),
// "ok" once done, "error: <why>" when the line is not a command or its
// board would not take the bytes. Runs on the caller's thread; the boards'
// answers go on from the simulator's own thread meanwhile.
std::string RunCommand(TSurfaceSim& sim, const std::string& line);

}  // namespace surfacesim
