// The overload notice: one window message (0x511) to the main window per
// overload code, posted once until the code is re-armed, so that a burst
// of overflows (a full queue, a refused board) raises one alert. The main
// window handles it and re-arms the code. Safe from any thread; never
// blocks.
#pragma once

#include <cstdint>

constexpr unsigned umOverload = 0x511;
// Posts the code and its parameter unless the code is posted and not yet
// re-armed; a post that fails (no main window yet) leaves the code armed.
void PostOverload(uint8_t Code, int Param);
void ClearOverload(uint8_t Code);
