// The plug-in library's connection settings for a run on loopback.
#pragma once

#include <cstring>

#include "bench/support/LoopbackPort.h"
#include "pluginbridge/KelvraWavesApi.h"
#include "pluginbridge/WavesBridge.h"

namespace benchsupport {

// No keep-alive, IPv4, MulticastGroup, and the multicast and listening
// ports free on loopback; everything else zero.
inline WavesConnectionSettings LoopbackBridgeSettings(const char* MulticastGroup) {
  WavesConnectionSettings s;
  std::memset(&s, 0, sizeof s);
  s.WavesKeepAliveInterval = -1;
  s.WavesIPType = 1;
  wavesbridge::SetShortString(s.WavesMulticastGroup, MulticastGroup);
  s.WavesMulticastPort = FreeLoopbackPort(true);
  s.WavesTcpListenPort = FreeLoopbackPort(false);
  return s;
}

}  // namespace benchsupport
