// The meter link as the console's main form runs it, for the tests that
// drive the meter lists against an engine: the log in a folder of the
// test's own, the dispatcher installed, the meter standard's colour
// position fixed, and the quarter-frame tick (a meter service on every
// fourth) run until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "console/MasterFormEngine.h"
#include "core/lib/Log.h"
#include "core/model/ModelHooks.h"
#include "core/engine/EngineEthernet.h"
#include "links/metering/LinkHooks.h"
#include "links/metering/Metering.h"
#include "platform/sys/Sys.h"
#include "support/MeterProbe.h"
#include "support/TempDir.h"

class MeterLinkWorld : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    metertest::ResetMeterLists();
    ResetMeterUpdateRate();
    // What the link receives reaches the dispatcher as the main form
    // connects it at start.
    InstallReceiveDispatcher();
    LinkScreenHooks = tLinkScreenHooks();
    ModelScreenHooks.MeterStandardColourPosition = [] { return 98; };
  }
  void TearDown() override {
    LinkScreenHooks = tLinkScreenHooks();
    ModelScreenHooks.MeterStandardColourPosition = nullptr;
    metertest::ResetMeterLists();
    ResetMeterUpdateRate();
  }
  // Bounded: tickTimeoutMs when no time-out is given.
  template <class F>
  bool Tick(F cond, uint32_t timeoutMs = 0) {
    return sys::RunUntil(
        [&] {
          ServiceEngineOnTick(++ticks % 4 == 0);
          return cond();
        },
        timeoutMs ? timeoutMs : tickTimeoutMs);
  }
  std::string LogText() {
    std::ifstream f(LogFileName());
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  testsupport::TempDir dir;
  uint32_t tickTimeoutMs = 10000;
  int ticks = 0;
};
