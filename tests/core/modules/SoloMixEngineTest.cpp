// A change to the solo mix reaches the engine through each solo buss: the
// channels of the changed width get their solo feed gains again, from the
// current matrix; channels of other widths are left alone.
#include "ModuleEngineFixture.h"

#include "core/modules/FeedMatrix.h"
#include "core/modules/SoloMixMatrix.h"
#include "core/modules/SoloModule.h"

namespace {

using namespace moduletest;

constexpr uint8_t kBussFeedModule = 4, kFeedGain = 36;
constexpr uint16_t kInputSection = 0;

class SoloMixEngine : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    ReplaceSoloMixMatrix(nullptr);
    BuildConsole();
    ModelScreenHooks.SoloMixNodeGain = SoloMixNodeGain;
    Arrived();
  }
  void TearDown() override {
    ReplaceSoloMixMatrix(nullptr);
    ModuleEngine::TearDown();
  }
  // The solo feed gains that arrived from an input channel's legs to a solo
  // buss's legs, keyed by (channel leg, buss leg). Outputs number their
  // channels in a section of their own.
  static std::map<std::pair<int, int>, float> FeedGains(const std::vector<tMsg>& got, const tChannel* ch,
                                                       const tChannel* buss) {
    std::map<std::pair<int, int>, float> gains;
    for (const tMsg& m : got) {
      if (m.Module != kBussFeedModule || m.Parameter != kFeedGain || (m.Band & 0xF000) != kInputSection) continue;
      const int leg = int(m.Channel) - ch->nAudioChannel, bussLeg = int(m.Band & 0x0FFF) - buss->nAudioChannel;
      if (leg < 0 || leg >= std::max<int>(1, ch->StereoMode()) || bussLeg < 0 || bussLeg >= std::max<int>(1, buss->StereoMode()))
        continue;
      gains[{leg, bussLeg}] = AsFloat(m.Data);
    }
    return gains;
  }
};

TEST_F(SoloMixEngine, AChangedWidthResendsItsChannelsSoloGainsOnEveryBuss) {
  const struct {
    uint8_t Width;
    int Leg;
  } cases[] = {{smStereo, 1}, {smMono, 0}, {sm51, 3}};
  for (const auto& c : cases) {
    tChannel* changed = Input(c.Width);
    tChannel* other = Input(c.Width == smMono ? smStereo : smMono);
    ASSERT_TRUE(changed && other);
    int busses = 0;
    for (tSoloModule* solo : SoloModules) {
      if (!solo) continue;
      ++busses;
      const tChannel* buss = AsChannel(solo->Parent);
      const int bussWidth = std::max<int>(1, buss->StereoMode());
      // A mark on the changed leg's first node toward this buss's width.
      CurrentSoloMixMatrix().GetMatrix(c.Width)->GetFeedMatrix(c.Leg)->SetNodeGain(bussWidth, 0, 0.125f + 0.25f * float(busses));
    }
    ASSERT_EQ(busses, 2) << "the console has both solo busses";
    SoloMixNodesChanged(c.Width);
    const std::vector<tMsg> got = Arrived();
    busses = 0;
    for (tSoloModule* solo : SoloModules) {
      if (!solo) continue;
      ++busses;
      const tChannel* buss = AsChannel(solo->Parent);
      const auto gains = FeedGains(got, changed, buss);
      const int bussWidth = std::max<int>(1, buss->StereoMode());
      EXPECT_EQ(gains.size(), size_t(std::max<int>(1, changed->StereoMode()) * bussWidth)) << int(c.Width) << " buss " << busses;
      const auto mark = gains.find({c.Leg, 0});
      ASSERT_NE(mark, gains.end()) << int(c.Width) << " buss " << busses;
      EXPECT_FLOAT_EQ(mark->second, 0.125f + 0.25f * float(busses)) << int(c.Width);
      EXPECT_TRUE(FeedGains(got, other, buss).empty()) << "another width stays: " << int(c.Width);
    }
  }
}

}  // namespace
