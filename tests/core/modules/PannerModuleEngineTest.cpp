// The panner against the engine simulator: every change sends the 17
// destination coefficients of each source leg, computed through the pan
// law of the console.
#include "ModuleEngineFixture.h"

#include <array>

using namespace moduletest;

namespace {

constexpr uint8_t kPan = 35;
using tCoeffs = std::array<float, 18>;  // destinations 1..17

class Panner : public ModuleEngine {
protected:
  tPannerModule* PannerOf(tChannel* ch) { return ModuleOf<tPannerModule>(ch, mtPanner); }

  static float Law(int i) { return PanLawTable[size_t(i)]; }

  static std::vector<tMsg> Expect(uint16_t Channel, const tCoeffs& c) {
    std::vector<tMsg> v;
    for (int d = 1; d <= 17; ++d) v.push_back({kMix, kPan, uint16_t(d), Channel, W(c[size_t(d)])});
    return v;
  }
  static std::vector<tMsg> Leg(const std::vector<tMsg>& all, uint16_t Channel) {
    std::vector<tMsg> v;
    for (const tMsg& m : all)
      if (m.Parameter == kPan && m.Channel == Channel) v.push_back(m);
    return v;
  }
};

TEST_F(Panner, AMonoPanHardRightOnA51Console) {
  BuildConsole();
  tPannerModule* p = PannerOf(Input(smMono));
  EXPECT_EQ(p->MaxPanCoeff, 12);
  Change(p->LCRControl, 1);
  tCoeffs c{};
  c[1] = Law(0);
  c[2] = Law(255);
  // LCR at p = 255: k = 254, right PanLaw[254], centre PanLaw[1].
  c[3] = 0;
  c[4] = Law(1);
  c[5] = Law(254);
  c[6] = c[3], c[7] = c[4], c[8] = c[5];  // front gain 1
  EXPECT_EQ(Change(p->PanLRControl, 1), Expect(0, c));
}

TEST_F(Panner, ACentredPanTakesTheEvenHalfStep) {
  BuildConsole();
  tPannerModule* p = PannerOf(Input(smMono));
  Change(p->LCRControl, 1);
  Change(p->PanLRControl, 0.5f);
  tCoeffs c{};
  c[1] = Law(127);
  c[2] = Law(128);
  c[3] = 0;
  c[4] = Law(255);
  c[5] = Law(0);
  c[6] = c[3], c[7] = c[4], c[8] = c[5];
  EXPECT_EQ(Change(p->PanLRControl, 0), Expect(0, c));
  EXPECT_EQ(p->PanPosControl->OutputValue, 1);
}

TEST_F(Panner, SevenFrontGainsOnA71Console) {
  BuildConsole(0, sm71);
  tPannerModule* p = PannerOf(Input(smMono));
  ASSERT_EQ(p->MaxPanCoeff, 17);
  Change(p->LCRControl, 1);
  const auto got = Change(p->PanLRControl, 1);
  ASSERT_EQ(got.size(), 17u);
  EXPECT_EQ(got[13 - 1].Data, W(0.0f));          // L7
  EXPECT_EQ(got[14 - 1].Data, W(0.0f));          // LC7
  EXPECT_EQ(got[15 - 1].Data, W(0.0f));          // C7
  EXPECT_EQ(got[16 - 1].Data, W(Law(3)));        // RC7
  EXPECT_EQ(got[17 - 1].Data, W(Law(252)));      // R7
  EXPECT_EQ(got[10 - 1].Data, W(0.0f));          // rear right: no back gain
}

TEST_F(Panner, LFERouteOnlyFeedsTheLFEAloneAndOffFeedsNothingThere) {
  BuildConsole();
  tPannerModule* p = PannerOf(Input(smMono));
  Change(p->SubLevelControl, 6);
  const float sub = DBToGain(6);
  auto only = Change(p->SubRouteControl, 1);
  ASSERT_EQ(only.size(), 17u);
  for (int d = 6; d <= 17; ++d) EXPECT_EQ(only[size_t(d - 1)].Data, W(d == 12 ? sub : 0.0f)) << d;
  EXPECT_NE(only[0].Data, W(0.0f));  // the stereo pair still carries the pan
  auto all = Change(p->SubRouteControl, 2);
  EXPECT_EQ(all[12 - 1].Data, W(sub));
  auto off = Change(p->SubRouteControl, 0);
  EXPECT_EQ(off[12 - 1].Data, W(0.0f));
}

TEST_F(Panner, FrontBackMovesTheSignalToTheRear) {
  BuildConsole();
  tPannerModule* p = PannerOf(Input(smMono));
  Change(p->LCRControl, 1);
  const auto got = Change(p->PanFBControl, 1);
  ASSERT_EQ(got.size(), 17u);
  EXPECT_EQ(got[9 - 1].Data, W(Law(255)));                 // surround: the back gain
  EXPECT_EQ(got[10 - 1].Data, W(Law(255) * Law(127)));     // rear left
  EXPECT_EQ(got[7 - 1].Data, W(Law(255) * Law(0)));        // front centre: front gain 0
  EXPECT_EQ(p->PanPosControl->OutputValue, 0);
}

TEST_F(Panner, AStereoChannelSendsBothLegs) {
  BuildConsole();
  tPannerModule* p = PannerOf(Input(smStereo));
  Change(p->LCRControl, 1);
  const auto got = Change(p->PanLRControl, -1);
  ASSERT_EQ(got.size(), 34u);
  // Hard left: both legs to the left at 0.7071, LCR all left.
  for (uint16_t ch : {uint16_t(2), uint16_t(3)}) {
    const auto leg = Leg(got, ch);
    ASSERT_EQ(leg.size(), 17u) << ch;
    EXPECT_EQ(leg[0].Data, W(0.7071f)) << ch;
    EXPECT_EQ(leg[1].Data, W(0.0f)) << ch;
    EXPECT_EQ(leg[2].Data, W(Law(255))) << ch;
    EXPECT_EQ(leg[3].Data, W(0.0f)) << ch;
  }
  // Centred, each leg keeps its side.
  const auto centred = Change(p->PanLRControl, 0);
  EXPECT_EQ(Leg(centred, 2)[0].Data, W(1.0f));
  EXPECT_EQ(Leg(centred, 2)[1].Data, W(0.0f));
  EXPECT_EQ(Leg(centred, 3)[0].Data, W(0.0f));
  EXPECT_EQ(Leg(centred, 3)[1].Data, W(1.0f));
}

TEST_F(Panner, PanPositionStepsRoundAndTogglesFrontBackOnASurroundConsole) {
  BuildConsole();
  ASSERT_GT(TheConsole->MaxSurroundMode(), 3);
  tPannerModule* p = PannerOf(Input(smMono));
  Change(p->PanLRControl, 0);
  Queue(p->PanPosControl, 0);  // pressed: the next position of the centre
  EXPECT_EQ(p->PanLRControl->OutputValue, 1);
  Change(p->PanPosControl, 1);
  ServiceRTControls();
  Arrived();
  EXPECT_EQ(p->PanLRControl->OutputValue, -1);
  EXPECT_EQ(p->PanFBControl->OutputValue, 1);
}

TEST_F(Panner, AConsoleWithoutWideBussesStillSendsAll17) {
  BuildConsole(0, 0);
  tPannerModule* p = PannerOf(Input(smMono));
  ASSERT_EQ(p->MaxPanCoeff, 5);
  Change(p->LCRControl, 1);
  const auto got = Change(p->PanFBControl, 0.5f);
  ASSERT_EQ(got.size(), 17u);
  const int i = 128;  // 0.5 x 255 to the even integer
  EXPECT_EQ(got[9 - 1].Data, W(Law(i)));
  for (int d : {6, 7, 8, 10, 11, 13, 17}) EXPECT_EQ(got[size_t(d - 1)].Data, W(0.0f)) << d;
}

// The pan law of each mode at the centre and both ends, as the panner sends
// it for a mono channel.
TEST_F(Panner, PanLawModesGiveTheirGainsAtTheCentreAndBothEnds) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    consoletest::ResetConsoleWorld();
    ResetModuleServices();
    BuildConsole(mode == 2 ? uint16_t(1u << 10) : 0);
    tPannerModule* p = PannerOf(Input(smMono));
    auto left = Change(p->PanLRControl, -1);
    ASSERT_EQ(left.size(), 17u);
    EXPECT_EQ(left[0].Data, W(1.0f));
    EXPECT_EQ(left[1].Data, W(0.0f));
    auto right = Change(p->PanLRControl, 1);
    EXPECT_EQ(right[0].Data, W(0.0f));
    EXPECT_EQ(right[1].Data, W(1.0f));
    auto centre = Change(p->PanLRControl, 0);
    if (mode == 1) {
      EXPECT_EQ(centre[0].Data, W(0.7f));
      EXPECT_EQ(centre[1].Data, W(0.7f));
    } else {
      // The sine law, its two middle entries made equal: -3 dB each side.
      EXPECT_EQ(centre[0].Data, centre[1].Data);
      EXPECT_NEAR(AsFloat(centre[0].Data), 0.7071f, 0.003f);
    }
  }
}

TEST_F(Panner, ALoadedConsoleBuildsThePanLawOfItsRecord) {
  BuildConsole();
  const auto stored = StoreConsole();
  PanLawTable.fill(0);
  ConsoleRec.MiscOptions = 1u << 10;  // the session's record: the sine law
  LoadConsole(stored);
  EXPECT_EQ(PanLawTable[255], 1.0f);
  EXPECT_EQ(PanLawTable[127], PanLawTable[128]);
  EXPECT_NE(PanLawTable[127], 0.7f);
}

}  // namespace

namespace {

// Pans gang absolutely: the other member takes the same pan.
TEST_F(Panner, GangedPansTakeTheSamePosition) {
  BuildConsole();
  tPannerModule* a = PannerOf(Input(smMono, 0));
  tPannerModule* b = PannerOf(Input(smMono, 1));
  Change(b->PanLRControl, -0.5f);
  std::vector<tMsg> got;
  {
    tGang gang({a, b});
    got = Queue(a->PanLRControl, 1);
  }
  EXPECT_EQ(b->PanLRControl->OutputValue, 1);
  ASSERT_EQ(got.size(), 34u);
  const auto first = Leg(got, 0), second = Leg(got, 1);
  ASSERT_EQ(second.size(), 17u);
  for (size_t d = 0; d < 17; ++d) EXPECT_EQ(first[d].Data, second[d].Data) << d + 1;
  EXPECT_EQ(second[1].Data, W(Law(255)));
}

}  // namespace
