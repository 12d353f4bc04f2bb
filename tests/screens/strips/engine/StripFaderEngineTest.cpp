// The fader section of a real input strip on a built console linked to the
// engine simulator: the backstop option's fader law, the mute key (its own
// mute, a control group's mute released for the channel, the hard mute on
// 2nd function) and the held fader resting on the backstop that solos the
// channel. Every change goes in through the strip as the operator makes it
// and is read back as the engine messages that arrived.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "console/ConsoleSettings.h"
#include "console/FaderOptions.h"
#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/model/ModelHooks.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/FaderModule.h"
#include "core/modules/ModuleEngineFixture.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/OutputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "ui/kit/FaderFrame.h"
#include "ui/kit/Sliders32.h"
#include "ui/kit/StripFrames.h"

using namespace moduletest;

namespace {

constexpr uint8_t kFaderBlock = 16, kFeedBlock = 4;
constexpr uint8_t kLevel = 33, kMute = 34, kTrimLevel = 1, kSoloFeed = 37;
constexpr uint16_t kOptions = 600, kBackstopPFL = 45, kBackstopPosition = 110, kBackstopTrigger = 111;

class StripFader : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    Reset();
    InstallStripScreens();
    RegisterSoloOptionsCommands();
  }
  void TearDown() override {
    strip.reset();
    Reset();
    FreeCommandList();
    ModuleEngine::TearDown();
  }
  static void Reset() {
    ChannelFormHooks = tChannelFormHooks();
    ScreenLayerHooks = tScreenLayerHooks();
    SurfaceLayerHooks = tSurfaceLayerHooks();
    IniSettings = tConsoleIniSettings();
    FaderStartSettings = tFaderStartSettings();
    TimedBackStopFaders().clear();
    SetBackstopFaderPosition(0);
  }
  // The fixture's console with two control groups, and a strip on the
  // first mono input shown at strip 3 of the first bay.
  void BuildWithGroups() {
    InitialiseModuleGangs();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 1;
    rec.nControlGroups = 2;
    Build(rec);
    TheConsole->CreateModules();
    ServiceRTControls();
    DrainChanged();
    ASSERT_TRUE(Settle());
  }
  TInputChannelForm* Strip(tChannel* ch) {
    strip = std::make_unique<TInputChannelForm>(nullptr, 1);
    strip->nStrip = 3;
    strip->SetChannel(ch);
    return strip.get();
  }
  static tFaderModule* FaderOf(tChannel* ch) { return dynamic_cast<tFaderModule*>(ch->FaderModule); }
  void Option(uint16_t Sub, int32_t Value) { CommandList->Execute(kOptions, Sub, 0, Value, false); }
  // A finger on a control of the strip, as the surface form passes it on.
  void Touch(tIndicator32* c, int State) {
    const ui::TPoint o = c->Parent()->FormOrigin();
    sys::TMessage m{ui::UM_TOUCHSCREEN, sys::WPARAM(State),
                    ui::TouchPoint(o.X + c->Left() + c->Width() / 2, o.Y + c->Top() + c->Height() / 2), 0};
    strip->WndProc(m);
  }
  void Press(tIndicator32* c) {
    Touch(c, ui::tsTouch);
    Touch(c, ui::tsRelease);
  }
  // The operator's changes reach the engine on the next tick.
  std::vector<tMsg> Tick() {
    ServiceRTControls();
    return Arrived();
  }
  std::vector<tMsg> MuteMessages(tChannel* ch, uint32_t On) const {
    return {tMsg{kFaderBlock, kMute, 0, uint16_t(ch->nAudioChannel), On}};
  }
  std::unique_ptr<TInputChannelForm> strip;
};

TEST_F(StripFader, TheBackstopOptionGivesTheStripsFaderItsLaw) {
  BuildConsole();
  tChannel* ch = Input(smMono);
  TInputChannelForm* f = Strip(ch);
  tVSlider32* fader = f->FaderMuteFrame->Fader;
  tController* level = FaderOf(ch)->FaderControl;
  ASSERT_EQ(TChannelForm::BoundController(fader), level);
  // Raw fader positions and the levels they give: the normal law's lowest
  // points (off, -90, -60 at positions 1, 2 and 7) stand above the backstop
  // while it is on; a position outside 5..15 is held within it.
  const struct {
    bool On;
    int Position, Raw;
    float dB;
  } cases[] = {
      {false, 6, 0, -150}, {false, 6, 2, -90},  {false, 6, 7, -60},  {false, 6, 19, -50}, {true, 6, 0, -150},
      {true, 6, 7, -150},  {true, 6, 8, -90},   {true, 6, 9, -60},   {true, 6, 19, -50},  {true, 10, 11, -150},
      {true, 10, 12, -90}, {true, 10, 13, -60}, {true, 3, 6, -150},  {true, 3, 7, -90},   {true, 20, 17, -90},
      {false, 20, 2, -90},
  };
  for (const auto& c : cases) {
    Option(kBackstopPosition, c.Position);
    Option(kBackstopPFL, c.On ? 1 : 0);
    fader->SetValue(c.Raw);
    fader->OnChange(fader);
    EXPECT_FLOAT_EQ(level->NextValue, c.dB) << (c.On ? "on" : "off") << " at " << c.Position << ", raw " << c.Raw;
  }
  // The level reaches the engine: -90 dB at raw 8 with the backstop at 6.
  Option(kBackstopPosition, 6);
  Option(kBackstopPFL, 1);
  fader->SetValue(0);
  fader->OnChange(fader);
  Tick();
  fader->SetValue(8);
  fader->OnChange(fader);
  EXPECT_EQ(Only(Tick(), kFaderBlock, kLevel),
            (std::vector<tMsg>{{kFaderBlock, kLevel, 0, uint16_t(ch->nAudioChannel), W(DBToGain(-90))}}));
  // A strip made while the backstop is on starts with its law.
  strip.reset();
  f = Strip(ch);
  f->FaderMuteFrame->Fader->SetValue(7);
  f->FaderMuteFrame->Fader->OnChange(f->FaderMuteFrame->Fader);
  EXPECT_FLOAT_EQ(level->NextValue, -150);
}

TEST_F(StripFader, TheBackstopPositionHoldsItsRangeAndPullsTheTriggerBelowIt) {
  Option(kBackstopPosition, 20);
  EXPECT_EQ(IniSettings.Backstop, 15);
  Option(kBackstopTrigger, 9);
  EXPECT_EQ(IniSettings.BackstopTrigger, 9);
  Option(kBackstopPosition, 8);
  EXPECT_EQ(IniSettings.BackstopTrigger, 7);
  EXPECT_EQ(FaderStartSettings.BackstopTrigger, 7);
  Option(kBackstopTrigger, 12);
  EXPECT_EQ(IniSettings.BackstopTrigger, 7) << "the trigger stays below the position";
  Option(kBackstopTrigger, 0);
  EXPECT_EQ(IniSettings.BackstopTrigger, 1);
}

TEST_F(StripFader, TheMuteKeyMutesTheChannelAndWith2ndFunctionHardMutesIt) {
  BuildConsole();
  tChannel* ch = Input(smMono);
  TInputChannelForm* f = Strip(ch);
  tKXButton32* key = f->FaderMuteFrame->MuteButton1;
  Press(key);
  EXPECT_EQ(Only(Tick(), kFaderBlock, kMute), MuteMessages(ch, 1));
  EXPECT_EQ(FaderOf(ch)->ChannelMuteControl->OutputValue, 1);
  Press(key);
  EXPECT_EQ(Only(Tick(), kFaderBlock, kMute), MuteMessages(ch, 0));
  // 2nd function held on the bay: the key switches the hard mute, which
  // takes the channel's trim level away.
  bool function2 = true;
  ChannelFormHooks.Function2Active = [&](int Screen) { return Screen == 1 && function2; };
  Press(key);
  const auto hard = Tick();
  EXPECT_EQ(FaderOf(ch)->HardMuteControl->OutputValue, 1);
  EXPECT_EQ(FaderOf(ch)->ChannelMuteControl->OutputValue, 0);
  EXPECT_EQ(Only(hard, kFeedBlock, kTrimLevel),
            (std::vector<tMsg>{{kFeedBlock, kTrimLevel, 0, uint16_t(ch->nAudioChannel), W(0.0f)}}));
  // With the hard mute disabled by the options the key is the plain mute
  // again.
  ConsoleRec.DisableOptions |= 1u << 3;
  Press(key);
  Tick();
  EXPECT_EQ(FaderOf(ch)->HardMuteControl->OutputValue, 1);
  EXPECT_EQ(FaderOf(ch)->ChannelMuteControl->OutputValue, 1);
}

TEST_F(StripFader, TheMuteKeyReleasesAControlGroupsMuteForItsChannelOnly) {
  BuildWithGroups();
  tChannel* ch = Input(smMono, 0);
  tChannel* other = Input(smMono, 1);
  tGroup* groups = tConsole::FindGroup(cgControlGroups);
  ASSERT_NE(groups, nullptr);
  auto* cg = dynamic_cast<tControlGroup*>(groups->Channel(0)->FaderModule);
  ASSERT_NE(cg, nullptr);
  for (tChannel* m : {ch, other}) Change(FaderOf(m)->ControlGroupsControl[0], BitsFloat(1));
  ASSERT_EQ(cg->GroupMembers.Count(), 2);
  Queue(cg->MuteControl, 1);
  DrainChanged();
  ASSERT_EQ(FaderOf(ch)->VCAMuteControl->OutputValue, 1);
  TInputChannelForm* f = Strip(ch);
  tKXButton32* key = f->FaderMuteFrame->MuteButton1;
  ASSERT_EQ(key->Value(), 1) << "the strip shows the group's mute";
  Press(key);
  const auto got = Only(Tick(), kFaderBlock, kMute);
  EXPECT_EQ(got, MuteMessages(ch, 0));
  EXPECT_EQ(FaderOf(ch)->VCAMuteControl->OutputValue, 0);
  EXPECT_EQ(FaderOf(ch)->ChannelMuteControl->OutputValue, 0);
  EXPECT_FALSE(FaderOf(ch)->WasMuted);
  // The other member stays muted by the group.
  EXPECT_EQ(FaderOf(other)->VCAMuteControl->OutputValue, 1);
  // Pressed again: a group member's key is its own mute.
  Press(key);
  EXPECT_EQ(Only(Tick(), kFaderBlock, kMute), MuteMessages(ch, 1));
  EXPECT_EQ(FaderOf(ch)->ChannelMuteControl->OutputValue, 1);
  EXPECT_EQ(FaderOf(ch)->VCAMuteControl->OutputValue, 0);
}

TEST_F(StripFader, AHeldFaderRestingOnTheBackstopSolosAndLettingGoTakesItOff) {
  BuildConsole(1u << 15);
  tChannel* ch = Input(smMono);
  tFaderModule* fm = FaderOf(ch);
  TInputChannelForm* f = Strip(ch);
  ApplyBackstop();
  const int backstop = ActiveBackstopOffset();
  ASSERT_EQ(backstop, 6);
  // The bay's fader of this strip (strip 3 is fader 2) last went to
  // position 2.
  int sentTo = 2, setSurface = -1, setFader = -1;
  SurfaceLayerHooks.LastFaderPosition = [&](int Surface, int Fader) {
    return Surface == 1 && Fader == 2 ? sentTo : -1;
  };
  SurfaceLayerHooks.SetLastFaderPosition = [&](int Surface, int Fader, int Position) {
    setSurface = Surface;
    setFader = Fader;
    sentTo = Position;
  };
  tVSlider32* fader = f->FaderMuteFrame->Fader;
  fader->Touch(fader->Width() / 2, fader->Height() - 2);
  EXPECT_TRUE(fm->FaderControl->Touched());
  EXPECT_TRUE(fm->HardTouch);
  EXPECT_EQ(TimedBackStopFaders().size(), 1u);
  for (int t = 0; t < 2; ++t) ServiceBackstopFaderTimers();
  EXPECT_TRUE(Only(Tick(), kFeedBlock, kSoloFeed).empty()) << "not before the third tick";
  ServiceBackstopFaderTimers();
  const auto solo = Only(Tick(), kFeedBlock, kSoloFeed);
  ASSERT_FALSE(solo.empty());
  EXPECT_EQ(solo.front().Data, 0u) << "the channel's solo feed opens";
  EXPECT_TRUE(fm->BackstopSoloed);
  // Letting go lifts the solo and the surface takes the fader as standing
  // on the backstop.
  fader->Release();
  EXPECT_FALSE(fm->FaderControl->Touched());
  EXPECT_FALSE(fm->HardTouch);
  const auto off = Only(Tick(), kFeedBlock, kSoloFeed);
  ASSERT_FALSE(off.empty());
  EXPECT_EQ(off.front().Data, 1u);
  EXPECT_FALSE(fm->BackstopSoloed);
  EXPECT_EQ(setSurface, 1);
  EXPECT_EQ(setFader, 2);
  EXPECT_EQ(sentTo, backstop);
}

TEST_F(StripFader, AFaderAboveTheBackstopOrWithoutItStartsNoSolo) {
  const struct {
    uint16_t Misc;
    int Last;
  } cases[] = {{1u << 15, 4}, {0, 0}};
  for (const auto& c : cases) {
    BuildConsole(c.Misc);
    tChannel* ch = Input(smMono);
    TInputChannelForm* f = Strip(ch);
    ApplyBackstop();
    SurfaceLayerHooks.LastFaderPosition = [&](int, int) { return c.Last; };
    tVSlider32* fader = f->FaderMuteFrame->Fader;
    fader->Touch(fader->Width() / 2, fader->Height() - 2);
    EXPECT_TRUE(TimedBackStopFaders().empty()) << "backstop option " << c.Misc << ", fader at " << c.Last;
    fader->Release();
    strip.reset();
  }
}

}  // namespace

namespace {

// An aux strip on the same console: its fader moved on the screen reaches
// the engine as the buss's level.
class OutputStripFader : public StripFader {};

TEST_F(OutputStripFader, AnAuxFaderMovedOnTheScreenReachesTheEngine) {
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  rec.nAuxes[1] = 1;
  Build(rec);
  TheConsole->CreateModules();
  ServiceRTControls();
  DrainChanged();
  ASSERT_TRUE(Settle());
  tChannel* aux = TheConsole->FindGroup(cgAuxOutputs)->Channel(0);
  std::unique_ptr<TChannelForm> form(CreateOutputStripForm(nullptr, 1, aux));
  auto* f = dynamic_cast<TAuxChannelVorneForm*>(form.get());
  ASSERT_NE(f, nullptr);
  f->SetChannel(aux);
  tVSlider32* fader = f->FaderMuteFrame->Fader;
  tController* level = TChannelForm::BoundController(fader);
  ASSERT_NE(level, nullptr);
  fader->SetValue(0);
  fader->OnChange(fader);
  Tick();
  fader->SetValue(194);  // the law's 0 dB
  fader->OnChange(fader);
  std::vector<tMsg> levels;
  for (const tMsg& m : Tick())
    if (m.Parameter == kLevel && m.Channel == uint16_t(aux->nAudioChannel)) levels.push_back(m);
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0].Data, W(DBToGain(level->NextValue)));
  EXPECT_NEAR(level->NextValue, 0.0f, 0.5f);
}

}  // namespace
