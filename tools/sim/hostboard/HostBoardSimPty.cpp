/*
 * Joins the pseudo-terminal to the simulator through callbacks that hold it by reference, so the
 * simulator must outlive this object.
 */
#include "tools/sim/hostboard/HostBoardSimPty.h"

namespace hostboardsim {

THostBoardSimPty::THostBoardSimPty(THostBoardSim& sim)
    : pty_({.Connected = nullptr,
            .Feed = [&sim](const uint8_t* data, size_t n) { sim.Feed(data, n); },
            .Tick = nullptr,
            .TakeOutput = [&sim](std::vector<uint8_t>& out) { sim.TakeOutput(out); }},
           {.ThreadName = "HostBoardSimPty"}) {}

}  // namespace hostboardsim
