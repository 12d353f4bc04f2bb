// The engine simulator's control lines, as the program reads them on its
// standard input (one a line; the normal run and whole-system tests write
// them to a pipe):
//   fail sync source CODE       the source's measured rate reads 0
//   fail sync source CODE nan   ... reads not a number
//   restore sync source CODE    the rate it had comes back
//   restore                     every failed source comes back
// CODE is the engine's sync source code (MADI port n: n x 256). Each change
// reaches the console at once. Plain functions over the simulator: no
// input of their own.
#pragma once

#include <string>

#include "tools/sim/engine/EngineSim.h"

namespace enginesim {

// Carries out one line; false, with the reason, for one it does not take.
// Blank lines are taken and do nothing.
bool ApplyControlLine(TEngineSim& sim, const std::string& line, std::string& reason);

}  // namespace enginesim
