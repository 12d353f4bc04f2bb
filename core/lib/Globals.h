// Program-wide state that the library units share.
#pragma once

#include <atomic>
#include <cstdint>

// The work-surface link's 10 ms tick counter: counted by the 10 ms timer
// thread, read everywhere (log lines carry it).
extern std::atomic<uint32_t> TickCount;
