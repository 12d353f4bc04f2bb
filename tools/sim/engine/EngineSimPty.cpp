#include "tools/sim/engine/EngineSimPty.h"

#include "platform/sys/Sys.h"

namespace enginesim {

// The engine's meters and timed answers run from its tick, so every turn
// ticks it; turns are short because the engine stream carries meter blocks.
TEngineSimPty::TEngineSimPty(TEngineSim& sim)
    : pty_({.Connected = [&sim] { sim.Connected(); },
            .Feed = [&sim](const uint8_t* data, size_t n) { sim.Feed(data, n); },
            .Tick = [&sim] { sim.Tick(sys::GetTickCount64()); },
            .TakeOutput = [&sim](std::vector<uint8_t>& out) { sim.TakeOutput(out); }},
           {.ThreadName = "EngineSimPty", .ReadBuffer = 65536, .TurnMs = 1}) {}

}  // namespace enginesim
