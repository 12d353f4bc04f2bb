// The stem order: which leg of a multi-leg channel goes to each socket of a
// run of sockets (the j-th socket walked from a route with
// tConsole::FindNextSocketRoute). A pure table, shared by the modules that
// route a channel's legs to or from consecutive sockets.
#pragma once

#include <cstdint>

// The leg, counted from 0, that stem order Order (0 to 2) of a channel of
// stereo mode Mode (1 to 8) puts at Position (0 to 7); Position itself
// outside the table.
int StemOrderLeg(int Order, int Mode, int Position);
