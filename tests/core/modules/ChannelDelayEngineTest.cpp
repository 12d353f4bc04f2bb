// The channel delay against the engine simulator: the effective delay of
// every leg, the delay legs counted per class, and a switch-on beyond the
// class maximum refused with its warning while the old value stays.
#include "ModuleEngineFixture.h"

#include "core/model/ConsoleResources.h"
#include "core/model/ModelHooks.h"

using namespace moduletest;

namespace {

constexpr uint8_t kDelayBlock = 19;

class ChannelDelay : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    savedClasses = DelayClasses;
    ModelConsoleHooks.ShowWarning = [this](const std::string& text, int screen, std::function<void()> onClose) {
      warnings.push_back(text + " @" + std::to_string(screen));
      closeWarning = std::move(onClose);
    };
    BuildConsole();
  }
  void TearDown() override {
    ModelConsoleHooks.ShowWarning = nullptr;
    DelayClasses = savedClasses;
    ModuleEngine::TearDown();
  }
  static tChannelDelayModule* DelayOf(tChannel* ch) {
    return dynamic_cast<tChannelDelayModule*>(ch->FindModule(mtDelay, 0));
  }
  static std::vector<tMsg> Delays(const tChannel* ch, int Legs, float Seconds, uint16_t Section = 0) {
    std::vector<tMsg> v;
    for (int k = 0; k < Legs; ++k) v.push_back({kDelayBlock, 8, Section, uint16_t(ch->nAudioChannel + k), W(Seconds)});
    return v;
  }
  std::array<tDelayClass, kDelayClasses> savedClasses{};
  std::vector<std::string> warnings;
  std::function<void()> closeWarning;
};

TEST_F(ChannelDelay, TheEngineGetsTheEffectiveDelayOfEveryLegAndZeroWhileOff) {
  tChannel* st = Input(smStereo);
  tChannelDelayModule* d = DelayOf(st);
  EXPECT_EQ(Change(d->DelayControl, 0.01f), Delays(st, 2, 0)) << "off: the engine keeps no delay";
  EXPECT_FLOAT_EQ(d->DelayTotalControl->OutputValue, 0.01f);
  EXPECT_EQ(Change(d->DelaySwitchControl, 1), Delays(st, 2, 0.01f));
  // The fine delay counts samples at the console's rate.
  const auto fine = Change(d->DelayFineControl, -127);
  ASSERT_EQ(fine.size(), 2u);
  EXPECT_NEAR(AsFloat(fine[0].Data), 0.01f - 127.0f / 48000.0f, 1e-7);
  // A total below 0 sends 0.
  Change(d->DelayControl, 0);
  EXPECT_EQ(Change(d->DelayFineControl, -1), Delays(st, 2, 0));
  EXPECT_EQ(d->DelayTotalControl->OutputValue, 0);
  // Beyond 1.3 s the delay is pulled back before it is sent.
  Change(d->DelayFineControl, 0);
  EXPECT_EQ(Change(d->DelayControl, 2.0f), Delays(st, 2, 1.3f));
  EXPECT_EQ(d->DelayControl->OutputValue, 1.3f);
  // The engine holds the delay of both legs of the input section.
  EXPECT_EQ(engine.sim.DelayedChannels(0), 2);
}

TEST_F(ChannelDelay, DelayLegsAreCountedPerClassOnlyOnRealSwitches) {
  tChannel* mono = Input(smMono);
  tChannel* st = Input(smStereo);
  tChannel* aux = Output(cgAuxOutputs, smMono);
  Change(DelayOf(st)->DelaySwitchControl, 1);
  Change(DelayOf(mono)->DelaySwitchControl, 1);
  EXPECT_EQ(DelayClasses[kDelayClassInput].InUse, 3);
  Change(DelayOf(aux)->DelaySwitchControl, 1);
  EXPECT_EQ(DelayClasses[kDelayClassOutput].InUse, 1);
  // A repeated value counts nothing; off counts down once.
  DelayOf(mono)->DelaySwitchControl->DirectInput(0, 1);
  EXPECT_EQ(DelayClasses[kDelayClassInput].InUse, 3);
  Change(DelayOf(st)->DelaySwitchControl, 0);
  Change(DelayOf(st)->DelaySwitchControl, 0);
  EXPECT_EQ(DelayClasses[kDelayClassInput].InUse, 1);
  // A resend sends the delays again but counts nothing.
  DelayOf(mono)->ResendControllers();
  EXPECT_EQ(DelayClasses[kDelayClassInput].InUse, 1);
  EXPECT_EQ(Only(Arrived(), 8), Delays(mono, 1, 0));
  // The aux sits in the output section.
  Change(DelayOf(aux)->DelayControl, 0.5f);
  EXPECT_EQ(engine.sim.DelayedChannels(1), 1);
}

TEST_F(ChannelDelay, ASwitchOnBeyondTheMaximumIsRefusedAndTheOperatorTold) {
  DelayClasses[kDelayClassInput].Maximum = 2;
  tChannel* mono = Input(smMono);
  tChannel* st = Input(smStereo);
  Change(DelayOf(mono)->DelayControl, 0.02f);
  Change(DelayOf(mono)->DelaySwitchControl, 1);
  // 1 + 2 legs would pass 2: no engine message, the switch back off.
  tController* sw = DelayOf(st)->DelaySwitchControl;
  EXPECT_TRUE(Change(sw, 1).empty());
  EXPECT_EQ(sw->OutputValue, 0);
  EXPECT_EQ(DelayClasses[kDelayClassInput].InUse, 1);
  const std::string expected = "Delay not available\r\nCh " + std::to_string(st->DataRec.nLogicalChannel) +
                               " cannot use delay because\r\nthe maximum of 2 input channel delays are already in use @0";
  EXPECT_EQ(warnings, (std::vector<std::string>{expected}));
  // While the box is open a second refusal opens none; once closed it does.
  Change(sw, 1);
  EXPECT_EQ(warnings.size(), 1u);
  ASSERT_TRUE(closeWarning);
  closeWarning();
  Change(sw, 1);
  EXPECT_EQ(warnings.size(), 2u);
  // The mono input kept its delay; a second mono would fit.
  EXPECT_EQ(DelayOf(mono)->DelaySwitchControl->OutputValue, 1);
  tChannel* mono2 = Input(smMono, 1);
  EXPECT_EQ(Change(DelayOf(mono2)->DelaySwitchControl, 1), Delays(mono2, 1, 0));
  EXPECT_EQ(DelayClasses[kDelayClassInput].InUse, 2);
}

}  // namespace
