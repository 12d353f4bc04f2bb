#include "network/model/WavesRacks.h"

tWavesRacksStore WavesRacksInfo;

void tWavesRacksStore::SetFullCount() {
  RacksInfo.Bytes[0] = uint8_t(kWavesRacks);
  RacksInfo.Bytes[1] = RacksInfo.Bytes[2] = RacksInfo.Bytes[3] = 0;
}
