// The FennikRack factory preset table: its stored form, the presets it
// holds, and a damaged table read only as far as it is whole.
#include "core/modules/FennikRackPresets.h"

#include <gtest/gtest.h>

#include "core/model/ModuleTypes.h"

namespace {

const tControllerSnapshot* Find(const tFennikRackPresetRec& p, uint8_t Parameter, uint8_t Band) {
  for (const auto& c : p.ControllerData)
    if (c.ParameterID == Parameter && c.BandID == Band) return &c;
  return nullptr;
}

TEST(FennikRackPresets, TheFactoryTableHoldsEightPresetsOfSixtyFourControls) {
  EXPECT_EQ(FennikRackFactoryTable().size(), 4492u);
  std::vector<tFennikRackPresetRec> p;
  LoadFennikRackFactoryPresets(p);
  const char* names[] = {"Torvel Bass A",   "Torvel Bass B", "Torvel Bass Slap",   "Torvel Guit/Keys",
                         "Torvel Vox Warm", "Torvel Buss",   "Torvel Mastering C", "Torvel Vox Clean"};
  ASSERT_EQ(p.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(p[i].Name, names[i]);
    EXPECT_EQ(p[i].ControllerCount, 64);
    ASSERT_EQ(p[i].ControllerData.size(), 64u);
    // Every preset lists the same controls in the same order.
    for (size_t c = 0; c < 64; ++c) {
      EXPECT_EQ(p[i].ControllerData[c].ParameterID, p[0].ControllerData[c].ParameterID);
      EXPECT_EQ(p[i].ControllerData[c].BandID, p[0].ControllerData[c].BandID);
      EXPECT_EQ(p[i].ControllerData[c].ModuleID, mtFennikRack);
    }
    EXPECT_EQ(p[i].ControllerData[0].ParameterID, 128);
    EXPECT_EQ(p[i].ControllerData[0].Value, 0);
  }
  EXPECT_FLOAT_EQ(Find(p[0], 5, 4)->Value, 2417.592f);
  EXPECT_FLOAT_EQ(Find(p[0], 6, 4)->Value, 1.089f);
  EXPECT_FLOAT_EQ(Find(p[0], 14, 0)->Value, -25.412f);
  // The order of the controls as stored.
  const std::pair<uint8_t, uint8_t> head[] = {{128, 0}, {0, 0}, {255, 0}, {77, 0}, {15, 0}, {3, 0}, {14, 0}};
  for (size_t c = 0; c < std::size(head); ++c) {
    EXPECT_EQ(p[0].ControllerData[c].ParameterID, head[c].first) << c;
    EXPECT_EQ(p[0].ControllerData[c].BandID, head[c].second) << c;
  }
  EXPECT_EQ(p[0].ControllerData[13].ParameterID, 3);
  EXPECT_EQ(p[0].ControllerData[13].BandID, 1);
  EXPECT_EQ(p[0].ControllerData[61].ParameterID, 63);
  EXPECT_EQ(p[0].ControllerData[63].ParameterID, 60);
}

TEST(FennikRackPresets, TheHeadIsLaidOutAsStored) {
  const auto& t = FennikRackFactoryTable();
  EXPECT_EQ(t[0], 13);  // "Torvel Bass A"
  EXPECT_EQ(std::string(t.begin() + 1, t.begin() + 14), "Torvel Bass A");
  EXPECT_EQ(t[31], 0);
  EXPECT_EQ(t[40] | t[41] << 8 | t[42] << 16 | t[43] << 24, 64);
  // The first record: parameter 128 of module 31, band 0.
  EXPECT_EQ(t[44], 128);
  EXPECT_EQ(t[45], 31);
  EXPECT_EQ(t[46], 0);
  // The end record: a head with no controllers.
  EXPECT_EQ(t[4492 - 4], 0);
}

TEST(FennikRackPresets, ADamagedTableIsReadOnlyAsFarAsItIsWhole) {
  std::vector<uint8_t> t = FennikRackFactoryTable();
  std::vector<tFennikRackPresetRec> p;
  // Cut inside the third preset's records.
  t.resize(2 * (44 + 64 * 8) + 44 + 10);
  ReadFennikRackPresets(t, p);
  EXPECT_EQ(p.size(), 2u);
  // A count that promises more records than the table holds.
  t = FennikRackFactoryTable();
  t[40] = 0xFF;
  t[41] = 0xFF;
  ReadFennikRackPresets(t, p);
  EXPECT_TRUE(p.empty());
  ReadFennikRackPresets({}, p);
  EXPECT_TRUE(p.empty());
}

}  // namespace
