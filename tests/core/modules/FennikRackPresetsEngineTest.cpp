// A FennikRack factory preset recalled onto a rack channel sends the
// preset's values to the engine.
#include "ModuleEngineFixture.h"

#include "core/modules/FennikRackPresets.h"

using namespace moduletest;

namespace {

class FennikRecall : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
    tGroup* g = tConsole::FindGroup(cgFennikRack);
    ASSERT_NE(g, nullptr);
    rack = g->Channel(0);
    rack->nAudioChannel = 200;
    Arrived();
  }
  tChannel* rack = nullptr;
};

TEST_F(FennikRecall, ThePresetsValuesGoToTheEngine) {
  std::vector<tFennikRackPresetRec> presets;
  LoadFennikRackFactoryPresets(presets);
  ASSERT_FALSE(presets.empty());
  EXPECT_GT(RecallFennikRackPresetValues(rack, presets[0]), 0);
  const auto sent = Arrived();
  tModule* m = rack->FindModule(mtFennikRack, 0);
  ASSERT_NE(m, nullptr);
  // Band 0's threshold goes as its value, band 4's frequency likewise.
  tEngineHeader h;
  m->GetEngineHeader(m->FindController(0, 14)->ID, 0, h);
  bool thresh = false, freq = false;
  for (const tMsg& x : sent) {
    if (x.Parameter == 14 && x.Channel == h.Channel && (x.Band & 0x0FFF) == 0 && x.Data == W(-25.412f)) thresh = true;
    if (x.Parameter == 5 && (x.Band & 0x0FFF) == 4 && x.Data == W(2417.592f)) freq = true;
  }
  EXPECT_TRUE(thresh);
  EXPECT_TRUE(freq);
  EXPECT_FLOAT_EQ(m->FindController(0, 14)->OutputValue, -25.412f);
  // Routes are not a preset's: the source route stays.
  for (const tMsg& x : sent) EXPECT_NE(x.Parameter, 0) << x;
}

}  // namespace
