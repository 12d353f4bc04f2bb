// IO device records: what a rack or a card reports about itself. So far
// the device data that the card slots and the rack table keep.
#pragma once

#include <array>
#include <cstdint>

struct tBCDdate {
  uint8_t Day = 0;
  uint8_t Month = 0;
  uint16_t Year = 0;
};

// The 40-byte report of a device about itself.
struct tIODeviceData {
  tBCDdate AssemblyDate;
  uint16_t RackType = 0;
  // One word per card slot: elements 0 to 6 slots 1 to 7, 7 to 13 slots 9 to 15.
  std::array<uint16_t, 14> SlotData{};
  uint8_t OptoSlot8in = 0;
  uint8_t OptoSlot8out = 0;
  std::array<uint8_t, 4> ValidSync{};
};
