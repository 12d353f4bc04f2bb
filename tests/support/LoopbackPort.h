// A port free at the time of asking, for a peer under test to listen on:
// every test takes fresh ports, so that tests run side by side never meet.
#pragma once

#include <cstdint>

#include "platform/net/Net.h"

namespace testsupport {

inline uint16_t FreeLoopbackPort(bool udp, uint32_t address = net::LoopbackAddress) {
  const int h = udp ? net::CreateUdp() : net::CreateTcp();
  net::Bind(h, address, 0);
  uint32_t a = 0;
  uint16_t p = 0;
  net::LocalAddress(h, a, p);
  net::Close(h);
  return p;
}

}  // namespace testsupport
