/*
 * Wraps the GPIO calls of tBoardIo so that a failure leaves a labelled line on the error stream.
 * Each wrapper passes the call's result through Checked, which reports a nonzero error and hands
 * it back, leaving the caller free to ignore it. hexDump stands apart and only formats memory.
 */
#include "host/booter/Gpio.h"

#include "host/booter/BoardIo.h"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace booter {

void ReportError(std::ostream& err, const char* label, int error) {
  err << label << ": " << std::strerror(error) << '\n';
}

namespace {
int Checked(std::ostream& err, const char* label, int error) {
  if (error != 0)
    ReportError(err, label, error);
  return error;
}
}  // namespace

int gpio_export(tBoardIo& io, std::ostream& err, unsigned gpio) {
  return Checked(err, "gpio/export", io.GpioExport(gpio));
}

int gpio_unexport(tBoardIo& io, std::ostream& err, unsigned gpio) {
  return Checked(err, "gpio/unexport", io.GpioUnexport(gpio));
}

int gpio_set_dir(tBoardIo& io, std::ostream& err, unsigned gpio, bool out) {
  return Checked(err, "gpio/direction", io.GpioSetDir(gpio, out));
}

int gpio_set_value(tBoardIo& io, std::ostream& err, unsigned gpio, bool value) {
  return Checked(err, "gpio/set-value", io.GpioSetValue(gpio, value));
}

// The result has three states, so test for -1 before using it as a truth value.
int gpio_get_value(tBoardIo& io, std::ostream& err, unsigned gpio) {
  bool value = false;
  if (Checked(err, "gpio/get-value", io.GpioGetValue(gpio, value)) != 0)
    return -1;
  return value ? 1 : 0;
}

int gpio_set_edge(tBoardIo& io, std::ostream& err, unsigned gpio, const std::string& edge) {
  return Checked(err, "gpio/set-edge", io.GpioSetEdge(gpio, edge));
}

int gpio_fd_open(tBoardIo& io, std::ostream& err, unsigned gpio) {
  return Checked(err, "gpio/fd_open", io.GpioFdOpen(gpio));
}

int gpio_fd_close(tBoardIo& io, std::ostream& err, unsigned gpio) {
  return Checked(err, "gpio/fd_close", io.GpioFdClose(gpio));
}

// Each row covers 64 bytes, so the second starts with "00000040: ". A count of 0 prints nothing at
// all.
void hexDump(std::ostream& out, const uint32_t* words, size_t count) {
  char text[32];
  for (size_t i = 0; i < count; ++i) {
    if (i % 16 == 0) {
      std::snprintf(text, sizeof text, "%08x: ", static_cast<unsigned>(i * 4));
      out << (i == 0 ? "" : "\n") << text;
    }
    unsigned char bytes[4];
    // Copying the bytes out keeps memory order: on a little-endian machine 0x11223344 prints as
    // 44332211.
    std::memcpy(bytes, &words[i], 4);
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x ", bytes[0], bytes[1], bytes[2], bytes[3]);
    out << text;
  }
  if (count != 0)
    out << '\n';
}

}  // namespace booter
