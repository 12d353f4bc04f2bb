/*
 * Copies the racks record between its stored bytes and the bridge library's struct.
 */
#include "network/model/WavesRacks.h"

#include <cstring>

tWavesRacksStore WavesRacks;

void tWavesRacksStore::SetFullCount() {
  // The count is stored low byte first: 64 becomes 64, 0, 0, 0.
  RacksInfo.Bytes[0] = uint8_t(kWavesRacks);
  RacksInfo.Bytes[1] = RacksInfo.Bytes[2] = RacksInfo.Bytes[3] = 0;
}

WavesRacksInfo tWavesRacksStore::Table() const {
  WavesRacksInfo t;
  std::memcpy(&t, RacksInfo.Bytes.data(), sizeof t);
  return t;
}

void tWavesRacksStore::SetTable(const WavesRacksInfo& Table) {
  std::memcpy(RacksInfo.Bytes.data(), &Table, sizeof Table);
}
