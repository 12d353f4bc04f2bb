// The plug-in server's racks, as the plug-in link keeps them and a session
// stores them (section 238): the bridge library's racks record, an i32
// count and 64 entries of 92 bytes, kept in its stored form. It is stored
// only while the plug-in server link is enabled (an option the console
// program sets at start-up). GUI thread only.
#pragma once

#include <cstdint>

#include "core/lib/StoredImage.h"
#include "pluginbridge/KelvraWavesApi.h"

constexpr int kWavesRacks = 64;
constexpr int kWavesRackInfoSize = 92;

struct tWavesRacksStore {
  tStoredBlock<4 + kWavesRacks * kWavesRackInfoSize> RacksInfo;
  bool LinkEnabled = false;
  // A record read from a session always counts all its entries.
  void SetFullCount();
  // The record as the bridge library gives it, and back.
  WavesRacksInfo Table() const;
  void SetTable(const WavesRacksInfo& Table);
};
static_assert(sizeof(WavesRacksInfo) == 4 + kWavesRacks * kWavesRackInfoSize, "racks record as stored");
extern tWavesRacksStore WavesRacks;
