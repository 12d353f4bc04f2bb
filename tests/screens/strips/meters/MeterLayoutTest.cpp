// The shared meter tables: where each slot stands in the three sizes of
// meter form, how a surround order moves the legs, and which member a slot
// or an on-top index names.
#include <gtest/gtest.h>

#include "screens/strips/MeterLayout.h"

namespace {

TEST(MeterLayoutTables, PositionsPerSizeClass) {
  struct {
    int Size, Mode;
    int X[11];
  } cases[] = {
      {kSmallMeters, 1, {70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {kSmallMeters, 4, {56, 0, 63, 0, 70, 77, 0, 0, 0, 0, 0}},
      {kSmallMeters, 11, {58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78}},
      {kFullMeters, 2, {34, 0, 0, 0, 46, 0, 0, 0, 0, 0, 0}},
      {kFullMeters, 6, {19, 0, 29, 0, 39, 49, 59, 69, 0, 0, 0}},
      {kFullMeters, 10, {3, 11, 19, 27, 35, 43, 51, 59, 67, 75, 0}},
      {kMidMeters, 3, {22, 0, 32, 0, 42, 0, 0, 0, 0, 0, 0}},
      {kMidMeters, 8, {18, 24, 30, 36, 42, 48, 54, 60, 0, 0, 0}},
      {kMidMeters, 11, {7, 12, 17, 22, 27, 32, 37, 42, 47, 52, 57}},
  };
  for (const auto& c : cases)
    for (int s = 1; s <= 11; ++s)
      EXPECT_EQ(MeterPositionOf(c.Size, c.Mode, s), c.X[s - 1]) << c.Size << "/" << c.Mode << "/" << s;
  // Outside the tables nothing is shown.
  EXPECT_EQ(MeterPositionOf(3, 1, 1), 0);
  EXPECT_EQ(MeterPositionOf(kFullMeters, 0, 1), 0);
  EXPECT_EQ(MeterPositionOf(kFullMeters, 12, 1), 0);
  EXPECT_EQ(MeterPositionOf(kFullMeters, 1, 12), 0);
}

// The pattern of used slots is the same in every size class.
TEST(MeterLayoutTables, UsedSlotsAgreeAcrossSizes) {
  for (int mode = 1; mode <= 11; ++mode)
    for (int s = 1; s <= 11; ++s) {
      const bool used = MeterPositionOf(kFullMeters, mode, s) != 0;
      EXPECT_EQ(MeterPositionOf(kSmallMeters, mode, s) != 0, used) << mode << "/" << s;
      EXPECT_EQ(MeterPositionOf(kMidMeters, mode, s) != 0, used) << mode << "/" << s;
    }
}

TEST(MeterLayoutTables, SizeClassByHeight) {
  struct {
    int Height, Size;
  } cases[] = {{51, kSmallMeters}, {52, kSmallMeters}, {53, kMidMeters}, {165, kMidMeters},
               {199, kMidMeters},  {200, kFullMeters}, {332, kFullMeters}};
  for (const auto& c : cases) EXPECT_EQ(MeterSizeClass(c.Height), c.Size) << c.Height;
}

TEST(MeterLayoutTables, SurroundOrderMovesTheLegs) {
  struct {
    int Mode, Slot;
    bool Surround;
    int Out;
  } cases[] = {{4, 3, true, 5}, {4, 5, true, 3}, {4, 6, true, 6}, {4, 3, false, 3}, {6, 3, true, 5},
               {6, 5, true, 3}, {6, 6, true, 7}, {6, 7, true, 8}, {6, 8, true, 6}, {6, 1, true, 1},
               {5, 3, true, 3}, {8, 6, true, 6}};
  for (const auto& c : cases) EXPECT_EQ(SurroundOrderIndex(c.Mode, c.Slot, c.Surround), c.Out) << c.Mode << "/" << c.Slot;
}

// A six-leg channel in surround order on a full form: L 19, R 28, C 39,
// Sub 48, Sl 59, Sr 68; a four-leg one moves its permuted C a pixel right
// and its permuted R a pixel left.
TEST(MeterLayoutTables, AdjustedSurroundPositions) {
  struct {
    int Size, Mode, Slot;
    int X;
  } cases[] = {{kFullMeters, 6, 1, 19}, {kFullMeters, 6, 5, 28}, {kFullMeters, 6, 3, 39}, {kFullMeters, 6, 8, 48},
               {kFullMeters, 6, 6, 59}, {kFullMeters, 6, 7, 68}, {kFullMeters, 4, 3, 51}, {kFullMeters, 4, 5, 37},
               {kMidMeters, 4, 3, 43},  {kSmallMeters, 6, 5, 61}};
  for (const auto& c : cases)
    EXPECT_EQ(GetMeterPosition(c.Size, c.Mode, c.Slot, true, true), c.X) << c.Size << "/" << c.Mode << "/" << c.Slot;
  // Without the adjustment the permuted slot's own place.
  EXPECT_EQ(GetMeterPosition(kFullMeters, 6, 5, true, false), 29);
}

TEST(MeterLayoutTables, MembersOfSlots) {
  struct {
    int Mode;
    int Member[11];
  } cases[] = {{1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  {2, {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}},
               {3, {1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0}},  {5, {1, 0, 2, 0, 3, 4, 5, 0, 0, 0, 0}},
               {6, {1, 0, 2, 0, 3, 4, 5, 6, 0, 0, 0}},  {7, {1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0}},
               {11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
  for (const auto& c : cases)
    for (int s = 1; s <= 11; ++s) EXPECT_EQ(MeterMemberIndex(c.Mode, s), c.Member[s - 1]) << c.Mode << "/" << s;
}

TEST(MeterLayoutTables, OnTopMembers) {
  const int expected[9][8] = {{},
                              {0, 0, 0, 0, 0, 0, 0, 0},
                              {0, 1, 0, 0, 0, 0, 0, 0},
                              {0, 1, 2, 0, 0, 0, 0, 0},
                              {0, 2, 1, 3, 0, 0, 0, 0},
                              {0, 2, 1, 0, 3, 4, 0, 0},
                              {0, 2, 1, 5, 3, 4, 0, 0},
                              {0, 4, 2, 0, 5, 6, 1, 3},
                              {0, 4, 2, 7, 5, 6, 1, 3}};
  for (int mode = 1; mode <= 8; ++mode)
    for (int i = 0; i < 8; ++i) EXPECT_EQ(OnTopMemberIndex(mode, i), expected[mode][i]) << mode << "/" << i;
  EXPECT_EQ(MeterLabelColours[0], 0xDF9484u);
  EXPECT_EQ(MeterLabelColours[1], 0xFFA52Du);
}

}  // namespace
