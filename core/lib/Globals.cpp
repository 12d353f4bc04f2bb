/*
 * Defines the shared tick counter, which starts at zero.
 */
#include "core/lib/Globals.h"

std::atomic<uint32_t> TickCount{0};
