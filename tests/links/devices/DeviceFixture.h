// Test equipment of the device links: a fresh folder for the log and the
// update files, the message procedure captured, and a quarter-frame tick
// that the test pumps itself (10 ms apart, as the console's timer runs it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"

class DeviceFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    sys::SetProgramFolder(dir.path());
    MessageProc = [this](const std::string& t) { shown.push_back(t); };
  }

  void TearDown() override {
    MessageProc = nullptr;
    serial::ClearComDevices();
    Logging.CardSlots = false;
    Logging.Recovery = false;
    // The folder goes with the fixture: a later test must not log into it.
    SetLogConsoleFolder(nullptr);
    sys::SetProgramFolder("");
  }

  // Runs tick() every tickMs until done() holds; false after timeoutMs.
  static bool Pump(const std::function<void()>& tick, const std::function<bool()>& done, uint32_t timeoutMs,
                   uint32_t tickMs = 10) {
    uint64_t start = sys::MicroTicks();
    uint64_t next = start;
    while (!done()) {
      if (sys::MicroTicks() - start > uint64_t{timeoutMs} * 1000) return false;
      tick();
      next += uint64_t{tickMs} * 1000;
      uint64_t now = sys::MicroTicks();
      // Ticks missed while this thread stood still are not made up in a
      // burst: time-outs counted in ticks would then run out with no time
      // for the peer to answer.
      if (next > now)
        sys::Sleep(static_cast<uint32_t>((next - now) / 1000));
      else
        next = now;
    }
    return true;
  }

  size_t Shown(const std::string& text) const {
    return static_cast<size_t>(std::count(shown.begin(), shown.end(), text));
  }
  size_t ShownStartingWith(const std::string& text) const {
    return static_cast<size_t>(std::count_if(shown.begin(), shown.end(), [&text](const std::string& s) {
      return s.compare(0, text.size(), text) == 0;
    }));
  }
  std::string LogText() const {
    std::ifstream f(LogFileName());
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  size_t LogCount(const std::string& text) const {
    std::string log = LogText();
    size_t n = 0;
    for (size_t at = 0; (at = log.find(text, at)) != std::string::npos; at += text.size()) ++n;
    return n;
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream f(dir.file(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  testsupport::TempDir dir;
  std::vector<std::string> shown;
};

// A code image as the cards' loader takes it: a vector table (stack in RAM,
// Thumb reset address inside the image), then varied bytes.
inline std::vector<uint8_t> CodeImage(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 8) * 7);
  const uint32_t sp = 0x20008000u, reset = 0x00000101u;
  for (int i = 0; i < 4; ++i) {
    image[static_cast<size_t>(i)] = static_cast<uint8_t>(sp >> (8 * i));
    image[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(reset >> (8 * i));
  }
  return image;
}
