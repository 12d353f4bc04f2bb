/*
 * Answers where a meter stands and which leg it belongs to, by looking up constant tables.
 * GetMeterPosition permutes the slot through SurroundOrderIndex, reads its x through
 * MeterPositionOf and then applies the nudge. MeterMemberIndex takes the used slots from the
 * full-height rows alone, so the three size blocks must leave the same slots at zero for a given
 * mode. A mode, slot or size class outside its range makes a table lookup return 0.
 */
#include "screens/strips/MeterLayout.h"

namespace {

constexpr int16_t kMeterPositions[3][kMeterModes + 1][kMeterSlots + 1] = {
    // Small forms (bridge rows of 51 pixels).
    {
        {},
        {0, 70},
        {0, 67, 0, 0, 0, 74},
        {0, 59, 0, 66, 0, 73},
        {0, 56, 0, 63, 0, 70, 77},
        {0, 60, 0, 64, 0, 68, 72, 76},
        {0, 58, 0, 62, 0, 66, 70, 74, 78},
        {0, 56, 60, 64, 68, 72, 76, 80},
        {0, 57, 60, 63, 66, 69, 72, 75, 78},
        {0, 56, 59, 62, 65, 68, 71, 74, 77, 80},
        {0, 59, 61, 63, 65, 67, 69, 71, 73, 75, 77},
        {0, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78},
    },
    // Full-height forms and the strip meter section.
    {
        {},
        {0, 40},
        {0, 34, 0, 0, 0, 46},
        {0, 26, 0, 38, 0, 50},
        {0, 26, 0, 38, 0, 50, 62},
        {0, 22, 0, 34, 0, 46, 58, 70},
        {0, 19, 0, 29, 0, 39, 49, 59, 69},
        {0, 19, 28, 37, 46, 55, 64, 73},
        {0, 19, 27, 35, 43, 51, 59, 67, 75},
        {0, 7, 15, 23, 31, 39, 47, 55, 63, 71},
        {0, 3, 11, 19, 27, 35, 43, 51, 59, 67, 75},
        {0, 4, 11, 18, 25, 32, 39, 46, 53, 60, 67, 74},
    },
    // Mid-height forms.
    {
        {},
        {0, 34},
        {0, 26, 0, 0, 0, 36},
        {0, 22, 0, 32, 0, 42},
        {0, 22, 0, 32, 0, 42, 52},
        {0, 20, 0, 29, 0, 38, 47, 56},
        {0, 18, 0, 26, 0, 34, 42, 50, 58},
        {0, 18, 25, 32, 39, 46, 53, 60},
        {0, 18, 24, 30, 36, 42, 48, 54, 60},
        {0, 8, 14, 20, 26, 32, 38, 44, 50, 56},
        {0, 5, 11, 17, 23, 29, 35, 41, 47, 53, 59},
        {0, 7, 12, 17, 22, 27, 32, 37, 42, 47, 52, 57},
    },
};

// Unused entries are 0 as well, so a 0 read from here can mean the first member or simply an index
// the mode does not use.
constexpr uint8_t kOnTopMemberIndex[9][8] = {
    {},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 0, 0, 0, 0, 0},
    {0, 2, 1, 3, 0, 0, 0, 0},
    {0, 2, 1, 0, 3, 4, 0, 0},
    {0, 2, 1, 5, 3, 4, 0, 0},
    {0, 4, 2, 0, 5, 6, 1, 3},
    {0, 4, 2, 7, 5, 6, 1, 3},
};

}  // namespace

const uint32_t MeterLabelColours[2] = {0xDF9484, 0xFFA52D};

int MeterPositionOf(int SizeClass, int Mode, int Slot) {
  if (SizeClass < 0 || SizeClass > 2 || Mode < 1 || Mode > kMeterModes || Slot < 1 || Slot > kMeterSlots) return 0;
  return kMeterPositions[SizeClass][Mode][Slot];
}

int MeterMemberIndex(int Mode, int Slot) {
  if (Mode < 1 || Mode > kMeterModes || Slot < 1 || Slot > kMeterSlots) return 0;
  if (Mode >= 7) return Slot <= Mode ? Slot : 0;
  // The narrow modes give their used slots (of 1, 3, 5, 6, 7, 8) the
  // members in order.
  int member = 0;
  // Counts the used slots up to this one. Mode 4 uses slots 1, 3, 5 and 6, so slot 5 is member 3,
  // while slot 4 is unused and gives 0.
  for (int s = 1; s <= Slot; ++s)
    if (kMeterPositions[kFullMeters][Mode][s] != 0) ++member;
  return kMeterPositions[kFullMeters][Mode][Slot] != 0 ? member : 0;
}

int OnTopMemberIndex(int Mode, int OnTopIndex) {
  if (Mode < 1 || Mode > 8 || OnTopIndex < 0 || OnTopIndex > 7) return 0;
  return kOnTopMemberIndex[Mode][OnTopIndex];
}

int MeterSizeClass(int FormHeight) {
  // Heights up to 52 are small, 53 to 199 mid and 200 upward full.
  if (FormHeight <= 52) return kSmallMeters;
  return FormHeight < 200 ? kMidMeters : kFullMeters;
}

int SurroundOrderIndex(int Mode, int Slot, bool SurroundOrder) {
  if (!SurroundOrder) return Slot;
  if (Mode == 4) return Slot == 3 ? 5 : Slot == 5 ? 3 : Slot;
  if (Mode == 6) {
    switch (Slot) {
      case 3: return 5;
      case 5: return 3;
      case 6: return 7;
      case 7: return 8;
      case 8: return 6;
      default: return Slot;
    }
  }
  return Slot;
}

int GetMeterPosition(int SizeClass, int Mode, int Slot, bool SurroundOrder, bool Adjust) {
  const int s = SurroundOrderIndex(Mode, Slot, SurroundOrder);
  int x = MeterPositionOf(SizeClass, Mode, s);
  if (Adjust) {
    // The nudge tests the permuted slot s, not Slot. In full size, mode 4 and surround order, Slot
    // 3 becomes 5, whose x of 50 moves to 51.
    if (Mode == 4) x += s == 3 ? -1 : s == 5 ? 1 : 0;
    if (Mode == 6 && (s == 3 || s == 6 || s == 8)) x -= 1;
  }
  return x;
}
