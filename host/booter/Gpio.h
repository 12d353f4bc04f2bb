// The sysfs GPIO routines of the boot tool. Failures are reported on the
// error stream with the routine's label and the system's error text and
// are otherwise ignored: a line that is already exported, say, must not
// stop a boot.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace booter {

class tBoardIo;

int gpio_export(tBoardIo& io, std::ostream& err, unsigned gpio);
int gpio_unexport(tBoardIo& io, std::ostream& err, unsigned gpio);
int gpio_set_dir(tBoardIo& io, std::ostream& err, unsigned gpio, bool out);
int gpio_set_value(tBoardIo& io, std::ostream& err, unsigned gpio, bool value);
// Anything read but "0" is 1; a failed read gives -1.
int gpio_get_value(tBoardIo& io, std::ostream& err, unsigned gpio);
int gpio_set_edge(tBoardIo& io, std::ostream& err, unsigned gpio, const std::string& edge);
int gpio_fd_open(tBoardIo& io, std::ostream& err, unsigned gpio);
int gpio_fd_close(tBoardIo& io, std::ostream& err, unsigned gpio);

// "label: error text" as perror would write it.
void ReportError(std::ostream& err, const char* label, int error);

// Words as "%08x: " (byte offset) every 16 words and "%02x%02x%02x%02x " per word, bytes
// in memory order.
void hexDump(std::ostream& out, const uint32_t* words, size_t count);

}  // namespace booter
