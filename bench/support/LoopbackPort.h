// A loopback port free at the time of asking, for a library under
// measurement to listen on.
#pragma once

#include <cstdint>

#include "platform/net/Net.h"

namespace benchsupport {

inline uint16_t FreeLoopbackPort(bool udp) {
  int h = udp ? net::CreateUdp() : net::CreateTcp();
  net::Bind(h, net::LoopbackAddress, 0);
  uint32_t a = 0;
  uint16_t p = 0;
  net::LocalAddress(h, a, p);
  net::Close(h);
  return p;
}

}  // namespace benchsupport
