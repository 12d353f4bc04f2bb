// The plug-in server's rack information that a session keeps (section 238):
// an i32 count and 64 entries of 92 bytes, held in its stored form until
// the plug-in link is built. It is stored only while the plug-in server
// link is enabled (an option the console program sets at start-up).
// GUI thread only.
#pragma once

#include <cstdint>

#include "core/lib/StoredImage.h"

constexpr int kWavesRacks = 64;
constexpr int kWavesRackInfoSize = 92;

struct tWavesRacksStore {
  tStoredBlock<4 + kWavesRacks * kWavesRackInfoSize> RacksInfo;
  bool LinkEnabled = false;
  // A record read from a session always counts all its entries.
  void SetFullCount();
};
extern tWavesRacksStore WavesRacksInfo;
