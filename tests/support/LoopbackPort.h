// A fresh port for a peer under test to listen on: every test takes its own,
// so that tests run side by side never meet.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "platform/net/Net.h"
#include "support/HeldForProcess.h"

namespace testsupport {

// Below the system's ephemeral ports (from 32768), which an outgoing
// connection of any process could take between the pick and the bind, and
// below the console-network tests' offsets (from 22028); held for this
// process, then checked free.
inline uint16_t FreeLoopbackPort(bool udp, uint32_t address = net::LoopbackAddress) {
  static std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> pick(10000, 21999);
  for (;;) {
    const auto port = uint16_t(pick(rng));
    if (!HoldForThisProcess("port-" + std::to_string(port))) continue;
    const int h = udp ? net::CreateUdp() : net::CreateTcp();
    const bool bound = net::Bind(h, address, port) == 0;
    net::Close(h);
    if (bound) return port;
  }
}

}  // namespace testsupport
