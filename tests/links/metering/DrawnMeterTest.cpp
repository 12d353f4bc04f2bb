// Meter values reach the drawn meters that show them: a vertical meter
// takes the level and the peak, a horizontal one shows nothing under the
// floor, a vertical one keeps its lowest row lit there.
#include <gtest/gtest.h>

#include "support/MeterProbe.h"
#include "ui/kit/KitFormFixture.h"
#include "ui/kit/Meters32.h"

namespace {

class DrawnMeterTest : public kittest::KitFormTest {
protected:
  void SetUp() override {
    KitFormTest::SetUp();
    metertest::ResetMeterLists();
    DMAList.MinMeterLevel = 98;  // a floor of 100
  }
  void TearDown() override {
    metertest::ResetMeterLists();
    KitFormTest::TearDown();
  }
  void Block(uint32_t word) { DMAList.StreamerBlock(&word, 0, 1); }
};

TEST_F(DrawnMeterTest, LevelsAndPeaksReachTheDrawnMeters) {
  metertest::tTestMeter meter(metertest::Signal(4));
  auto* v = Add<tVMeter32>("V", gfx::Bounds(20, 20, 10, 122));
  auto* h = Add<tHMeter32>("H", gfx::Bounds(40, 20, 200, 10));
  meter.Control->Tallys.AddObject(v);
  meter.Control->Tallys.AddObject(h);
  DMAList.BuildMeterIndex();
  Block(0u << 16 | 210u << 8 | 180u);
  EXPECT_EQ(v->Value(), 180);
  EXPECT_EQ(v->PeakValue(), 210);
  EXPECT_EQ(h->Value(), 180);
  // A horizontal meter has no peak mark of the engine's peak.
  EXPECT_EQ(h->PeakValue(), 0);
  Block(0u << 16 | 0u << 8 | 20u);
  EXPECT_EQ(h->Value(), 0);
  EXPECT_EQ(v->Value(), (122 + 119) / (122 - 2));
  meter.Control->Tallys.RemoveObject(v);
  meter.Control->Tallys.RemoveObject(h);
}

}  // namespace
