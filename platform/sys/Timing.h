// The program's own timing record, for the benchmarks that measure it from
// outside: when the environment variable TARSINE_TIMING_FILE names a file
// at start, every mark is kept in memory with the time it was made and the
// whole record is written to that file when the program ends, one mark a
// line: "NAME KEY MICROSECONDS" (KEY in hexadecimal, the microseconds of
// sys::MicroTicks). Without the variable a mark costs one test of a flag.
// Any thread may mark; the record is guarded by its own lock, held only to
// append.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

// True when marks are kept (the variable was set when first asked).
bool TimingRecorded();

// Keeps a mark: name is a literal (kept by address), key what the marking
// unit makes of it.
void MarkTiming(const char* name, uint64_t key);

// Writes the record kept so far to the file and empties it; also done once
// when the program ends. False when nothing is kept or the file cannot be
// written.
bool WriteTimingRecord();

}  // namespace sys
