// The simulator's commands about what a board shows and the section
// messages of touch screens, power sections and failing boards:
//   show PORT                  what the board shows (faders, LEDs, LCD keys)
//   touchpoint PORT X Y STATE  a touch-screen point (STATE 1 touch, 3 move, 0 release)
//   brightness PORT A B C      a brightness report (a power or display section)
//   error PORT TEXT...         the section's error text
#pragma once

#include <string>

namespace surfacesim {

class TSurfaceSim;

extern const char* const kBoardCommandHelp;

// Carries out the line when it is one of these commands: true, with the
// answer ("ok", the state text, or "error: ..."). False for any other line.
bool RunBoardCommand(TSurfaceSim& sim, const std::string& line, std::string& answer);

}  // namespace surfacesim
