// The fader module against the engine simulator: levels with the control
// group sum and its limit, mutes, the recall deferral on the tick, the hard
// mute's trim level, talk-to and the backstop solo on its trigger.
#include "ModuleEngineFixture.h"

#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/engine/EngineIDs.h"

using namespace moduletest;

namespace {

constexpr uint8_t kFeedBlock = 4;

class Fader : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    DeferredFaderMessages().clear();
    TimedBackStopFaders().clear();
    FaderStartSettings = tFaderStartSettings();
  }
  void TearDown() override {
    DeferredFaderMessages().clear();
    TimedBackStopFaders().clear();
    FaderStartSettings = tFaderStartSettings();
    ModuleEngine::TearDown();
  }
  static tFaderModule* FaderOf(tChannel* ch) { return dynamic_cast<tFaderModule*>(ch->FaderModule); }
  static tMsg Level(const tChannel* ch, int Leg, float dB, uint16_t Section = 0) {
    return {kFaderBlock, 33, Section, uint16_t(ch->nAudioChannel + Leg), W(DBToGain(dB))};
  }
  static tMsg Mute(const tChannel* ch, int Leg, uint32_t On, uint16_t Section = 0) {
    return {kFaderBlock, 34, Section, uint16_t(ch->nAudioChannel + Leg), On};
  }
  // A recall that sets two controls in one tick, as a cue does.
  std::vector<tMsg> RecallTogether(tController* a, float va, tController* b, float vb) {
    for (auto [c, v] : {std::pair{a, va}, std::pair{b, vb}}) {
      c->Changes |= chRecall;
      c->SetFromSnapshot(false, v);
    }
    ServiceRTControls();
    return Arrived();
  }
  // Ticks of the deferred-message service until something arrives (at
  // most a handful); the number of ticks it took.
  int TicksUntilDeferredSent(std::vector<tMsg>& got) {
    for (int tick = 1; tick <= 5; ++tick) {
      SendDeferredEngineMessages(false);
      got = Arrived();
      if (!got.empty()) return tick;
    }
    return 0;
  }
};

TEST_F(Fader, TheLevelIsTheFaderPlusTheControlGroupsHeldAt30dB) {
  BuildConsole();
  tChannel* mono = Input(smMono);
  tFaderModule* f = FaderOf(mono);
  EXPECT_EQ(Change(f->FaderControl, -10), (std::vector<tMsg>{Level(mono, 0, -10)}));
  EXPECT_EQ(f->VCAFaderTotalControl->OutputValue, -10);
  f->VCAControl->SetOutputValue(true, true, 25);
  EXPECT_EQ(Change(f->FaderControl, 10), (std::vector<tMsg>{Level(mono, 0, 30)}));
  EXPECT_EQ(f->VCAFaderTotalControl->OutputValue, 35);
  f->VCAControl->SetOutputValue(true, true, 0);
  const auto off = Change(f->FaderControl, -150);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(AsFloat(off[0].Data), 0.0f);
  // A stereo input sends one message per leg; a stereo aux output only for
  // its own channel (its right leg is a buss leg).
  tChannel* stereo = Input(smStereo);
  EXPECT_EQ(Change(FaderOf(stereo)->FaderControl, -6), (std::vector<tMsg>{Level(stereo, 0, -6), Level(stereo, 1, -6)}));
  tChannel* aux = Output(cgAuxOutputs, smStereo);
  EXPECT_EQ(Change(FaderOf(aux)->FaderControl, -6), (std::vector<tMsg>{Level(aux, 0, -6, kBussSection)}));
}

TEST_F(Fader, MutesShowTheOverallMuteAndSendIt) {
  BuildConsole();
  tChannel* mono = Input(smMono);
  tFaderModule* f = FaderOf(mono);
  EXPECT_EQ(Change(f->ChannelMuteControl, 1), (std::vector<tMsg>{Mute(mono, 0, 1)}));
  EXPECT_EQ(f->DisplayMuteControl->OutputValue, 1);
  EXPECT_EQ(Change(f->ChannelMuteControl, 0), (std::vector<tMsg>{Mute(mono, 0, 0)}));
  EXPECT_EQ(f->DisplayMuteControl->OutputValue, 0);
}

TEST_F(Fader, AHardMuteMutesAndSendsATrimLevelOfNothing) {
  BuildConsole();
  tChannel* mono = Input(smMono);
  tFaderModule* f = FaderOf(mono);
  const auto got = Change(f->HardMuteControl, 1);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front(), Mute(mono, 0, 1));
  // The channel path goes again (the insert block's parameter 10), then the
  // trim level of engine module 4.
  EXPECT_EQ(got[1].Module, 10);
  EXPECT_EQ(got[1].Parameter, 10);
  EXPECT_EQ(got.back(), (tMsg{kFeedBlock, 1, 0, uint16_t(mono->nAudioChannel), W(0.0f)}));
  EXPECT_EQ(f->DisplayMuteControl->FlashLevel, 4) << "a hard-muted channel flashes";
  // The channel's aux sends are hard-muted with it.
  int sends = 0;
  for (int32_t i = 0; i < mono->Count(); ++i)
    if (auto* send = dynamic_cast<tAuxSendModule*>(mono->Module(i))) {
      EXPECT_TRUE(send->HardMuted);
      ++sends;
    }
  EXPECT_EQ(sends, 2);
  const auto open = Change(f->HardMuteControl, 0);
  EXPECT_EQ(open.front(), Mute(mono, 0, 0));
  EXPECT_EQ(open.back(), (tMsg{kFeedBlock, 1, 0, uint16_t(mono->nAudioChannel), W(1.0f)}));
}

TEST_F(Fader, ARecallThatEndsMutedSendsTheMuteFirstAndTheFaderOnALaterTick) {
  BuildConsole();
  tChannel* mono = Input(smMono);
  tFaderModule* f = FaderOf(mono);
  EXPECT_EQ(RecallTogether(f->FaderControl, -20, f->ChannelMuteControl, 1), (std::vector<tMsg>{Mute(mono, 0, 1)}));
  std::vector<tMsg> later;
  const int ticks = TicksUntilDeferredSent(later);
  EXPECT_EQ(ticks, 3) << "held for two ticks";
  EXPECT_EQ(later, (std::vector<tMsg>{Level(mono, 0, -20)}));
}

TEST_F(Fader, ARecallThatEndsOpenSendsTheFaderFirstAndTheUnmuteLater) {
  BuildConsole();
  tChannel* stereo = Input(smStereo);
  tFaderModule* f = FaderOf(stereo);
  Change(f->ChannelMuteControl, 1);
  EXPECT_EQ(RecallTogether(f->FaderControl, -5, f->ChannelMuteControl, 0),
            (std::vector<tMsg>{Level(stereo, 0, -5), Level(stereo, 1, -5)}));
  std::vector<tMsg> later;
  EXPECT_EQ(TicksUntilDeferredSent(later), 3);
  EXPECT_EQ(later, (std::vector<tMsg>{Mute(stereo, 0, 0), Mute(stereo, 1, 0)}));
  // A recall of the level alone is not held back.
  EXPECT_EQ(Recall(f->FaderControl, -7), (std::vector<tMsg>{Level(stereo, 0, -7), Level(stereo, 1, -7)}));
  EXPECT_TRUE(DeferredFaderMessages().empty());
}

TEST_F(Fader, TalkToOnAnAuxLowersItsLevelByTheDim) {
  BuildConsole();
  tChannel* aux = Output(cgAuxOutputs, smMono);
  tFaderModule* f = FaderOf(aux);
  Change(f->FaderControl, 0);
  Change(f->TalkDimControl, -10);
  const auto got = Change(f->TalkOnControl, 1);
  EXPECT_EQ(Only(got, 33), (std::vector<tMsg>{Level(aux, 0, -10, kBussSection)}));
  const auto trim = Only(got, 1);
  ASSERT_FALSE(trim.empty());
  EXPECT_EQ(trim.back(), (tMsg{kFeedBlock, 1, kBussSection, uint16_t(aux->nAudioChannel), W(DBToGain(-10))}));
  // The talkback input's send to this aux is switched on with it.
  tModule* send = TalkbackInputChannel->FindModule(mtAuxSend, uint8_t(aux->ID()));
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->FindController(uint8_t(aux->ID()), ci::auxsend::SendOn)->OutputValue, 1);
}

TEST_F(Fader, TheSoloChannelsFaderStartsAtUnity) {
  BuildConsole();
  tChannel* solo = TheConsole->FindChannelID(ChannelIDOf(cgSolo, 0));
  ASSERT_NE(solo, nullptr);
  EXPECT_EQ(FaderOf(solo)->FaderControl->OutputValue, 0);
  tEngineHeader h;
  FaderOf(Input(smMono))->ResultSignalID(h);
  EXPECT_EQ(h.Module, 10);
  EXPECT_EQ(h.Parameter, 206);
}

TEST_F(Fader, ASoloFeedsSoloBussOneAndIsRefusedWithoutBussingOrMatrixInputs) {
  BuildConsole();
  tChannel* mono = Input(smMono);
  tFaderModule* f = FaderOf(mono);
  std::vector<tMsg> on;
  for (int j = 0; j < 2; ++j) on.push_back({kFeedBlock, 37, uint16_t(SoloEngineBuss + j), uint16_t(mono->nAudioChannel), 0});
  EXPECT_EQ(Only(Change(f->SoloControl, 1), 4, 37), on);
  Change(f->SoloControl, 0);
  // A channel beyond the engine channels that the bussing mode mixes: no
  // solo bussing, and no free monitor matrix input either.
  std::vector<std::string> boxes;
  std::function<void()> closeBox;
  ModelConsoleHooks.ShowInformation = [&](const std::string& text, int, std::function<void()> onClose) {
    boxes.push_back(text);
    closeBox = onClose;
  };
  const int saved = ConsoleRec.BussingMode;
  tChannel* far = Input(smMono, 1);
  const int savedChannel = far->nAudioChannel;
  ConsoleRec.BussingMode = 7;
  far->nAudioChannel = Engine_ChannelCount96k(ConsoleType, ConsoleRec.BussingMode);
  tFaderModule* g = FaderOf(far);
  EXPECT_TRUE(Change(g->SoloControl, 1).empty());
  EXPECT_EQ(g->SoloControl->OutputValue, 0);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Maximum Solos in use\r\nUnsolo some other Aux or Matrix outputs to solo this channel"}));
  // A free monitor matrix input lets it solo.
  ModelScreenHooks.MonitorMatrixUnusedInputs = [] { return 3; };
  Change(g->SoloControl, 1);
  EXPECT_EQ(g->SoloControl->OutputValue, 1);
  ConsoleRec.BussingMode = uint8_t(saved);
  far->nAudioChannel = savedChannel;
  // The operator closes the box: a later refusal in this run shows it again.
  if (closeBox) closeBox();
  ModelConsoleHooks.ShowInformation = nullptr;
}

TEST_F(Fader, AutoPFLFollowsTheFaderStartThresholds) {
  BuildConsole(uint16_t(1u << 5));  // auto PFL also on fade-down and mute
  tChannel* mono = Input(smMono);
  tFaderModule* f = FaderOf(mono);
  ASSERT_TRUE(f->IsSoloPFL());
  Change(f->AutoPFLControl, 1);
  EXPECT_TRUE(f->AutoPFLActive);
  const uint8_t lo = uint8_t(FaderStartSettings.FaderStartDown), hi = uint8_t(FaderStartSettings.FaderStartUp);
  auto feed = [&](uint32_t off) {
    std::vector<tMsg> v;
    for (int j = 0; j < 2; ++j) v.push_back({kFeedBlock, 37, uint16_t(SoloEngineBuss + j), uint16_t(mono->nAudioChannel), off});
    return v;
  };
  // Faded down across the low threshold: the solo comes on.
  f->CheckFaderStarts(33, 100, lo, lo, hi);
  ServiceRTControls();
  EXPECT_EQ(Only(Arrived(), 4, 37), feed(0));
  // Pushed up across the high threshold: it goes off.
  f->CheckFaderStarts(33, lo, 100, lo, hi);
  ServiceRTControls();
  EXPECT_EQ(Only(Arrived(), 4, 37), feed(1));
  // Arming auto PFL on a muted channel solos it at once.
  Change(f->AutoPFLControl, 0);
  Change(f->ChannelMuteControl, 1);
  Change(f->AutoPFLControl, 1);
  ServiceRTControls();
  EXPECT_EQ(Only(Arrived(), 4, 37), feed(0));
}

TEST_F(Fader, FullSafeSetsEverySafeTheChannelAllowsAndOthersStayOff) {
  BuildConsole();
  for (tChannel* ch : {Input(smMono), Output(cgAuxOutputs, smMono)}) {
    SCOPED_TRACE(ch->ID());
    tFaderModule* f = FaderOf(ch);
    Change(f->FindController(0, ci::FullSafe), 1);
    for (uint8_t p = ci::FullSafe + 1; p <= ci::LastSafe; ++p) {
      const bool allowed = TheConsole->ChannelSafeValid(ch->ID(), p);
      tController* c = f->FindController(0, p);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->OutputValue, allowed ? 1 : 0) << int(p);
      EXPECT_EQ(bool(ch->DataRec.SnapshotSafe & (1u << (p - ci::FullSafe))), allowed) << int(p);
      if (!allowed) {
        // A safe the channel kind does not allow goes back to 0.
        Change(c, 1);
        EXPECT_EQ(c->OutputValue, 0) << int(p);
      }
    }
    EXPECT_TRUE(ch->DataRec.SnapshotSafe & 1u);
    // One safe off takes the full safe off.
    for (uint8_t p = ci::FullSafe + 1; p <= ci::LastSafe; ++p)
      if (TheConsole->ChannelSafeValid(ch->ID(), p)) {
        Change(f->FindController(0, p), 0);
        break;
      }
    EXPECT_EQ(f->FindController(0, ci::FullSafe)->OutputValue, 0);
    EXPECT_FALSE(ch->DataRec.SnapshotSafe & 1u);
  }
}

// ---- The backstop ----

class Backstop : public Fader {
protected:
  static constexpr uint16_t kBackstopOn = 1u << 15;
  void SetUp() override {
    Fader::SetUp();
    BuildConsole(kBackstopOn);
    ch = Input(smMono);
    f = FaderOf(ch);
    trigger = uint8_t(FaderStartSettings.BackstopTrigger);
    lo = uint8_t(ActiveBackstopOffset() + FaderStartSettings.FaderStartDown);
    hi = uint8_t(ActiveBackstopOffset() + FaderStartSettings.FaderStartUp);
  }
  // The dB of a raw fader position.
  float At(int Position) const { return (*f->FaderControl->Lib->ResponseLUT)[size_t(Position)]; }
  // The fader moves on the surface from one raw position to another, and
  // the strip screen checks the fader starts.
  void Move(int From, int To) {
    Change(f->FaderControl, At(To));
    f->CheckFaderStarts(33, uint8_t(From), uint8_t(To), lo, hi);
  }
  // The solo feed of the channel into solo buss 1 (both of its legs).
  std::vector<tMsg> SoloFeed(uint32_t Off) const {
    std::vector<tMsg> v;
    for (int j = 0; j < 2; ++j)
      v.push_back({kFeedBlock, 37, uint16_t(SoloEngineBuss + j), uint16_t(ch->nAudioChannel), Off});
    return v;
  }
  // Backstop timer ticks (100 ms each), then the input tick.
  std::vector<tMsg> TimerTicks(int n) {
    for (int i = 0; i < n; ++i) ServiceBackstopFaderTimers();
    ServiceRTControls();
    return Arrived();
  }
  tChannel* ch = nullptr;
  tFaderModule* f = nullptr;
  uint8_t trigger = 0, lo = 0, hi = 0;
};

TEST_F(Backstop, AHeldFaderBelowTheTriggerSolosAfterThreeTicksAndRisingTakesItOff) {
  ASSERT_EQ(trigger, 3);
  f->ControllerTouch(f->FaderControl, true);
  Move(40, 2);
  Arrived();
  EXPECT_EQ(TimedBackStopFaders().size(), 1u);
  EXPECT_TRUE(TimerTicks(2).empty()) << "not before the third tick";
  EXPECT_EQ(Only(TimerTicks(1), 4, 37), SoloFeed(0));
  EXPECT_TRUE(f->BackstopSoloed);
  EXPECT_EQ(f->SoloControl->OutputValue, 1);
  EXPECT_TRUE(TimedBackStopFaders().empty());
  // Pushing the fader above trigger + 1 takes the solo off again.
  Move(2, trigger + 2);
  ServiceRTControls();
  EXPECT_EQ(Only(Arrived(), 4, 37), SoloFeed(1));
  EXPECT_FALSE(f->BackstopSoloed);
}

TEST_F(Backstop, TheTimerComparesTheFadersRawPositionWithTheTrigger) {
  f->ControllerTouch(f->FaderControl, true);
  Move(40, 2);
  // Before the count runs out the fader is moved up to position 10 (about
  // -55 dB, a level far below 3 but a position above it) without a check.
  Change(f->FaderControl, At(10));
  EXPECT_TRUE(Only(TimerTicks(3), 4, 37).empty());
  EXPECT_FALSE(f->BackstopSoloed);
  EXPECT_EQ(f->SoloControl->OutputValue, 0);
}

TEST_F(Backstop, AReleasedFaderOrOneThatStaysAboveTheTriggerDoesNotSolo) {
  // Released before the count runs out.
  f->ControllerTouch(f->FaderControl, true);
  Move(40, 1);
  f->ControllerTouch(f->FaderControl, false);
  EXPECT_TRUE(Only(TimerTicks(3), 4, 37).empty());
  // Not touched at all: the timer does not even start.
  Move(40, 0);
  EXPECT_TRUE(TimedBackStopFaders().empty());
  // Touched but never below trigger - 1.
  f->ControllerTouch(f->FaderControl, true);
  Move(40, trigger);
  EXPECT_TRUE(TimedBackStopFaders().empty());
}

TEST_F(Backstop, WithoutTheBackstopOptionNothingStarts) {
  ConsoleRec.MiscOptions = 0;
  f->ControllerTouch(f->FaderControl, true);
  Move(40, 1);
  EXPECT_TRUE(TimedBackStopFaders().empty());
}

}  // namespace

namespace {

// The two channel-set values are bit patterns: band 0 sets 1 to 24, band 1
// sets 25 to 32, whatever float the pattern reads as (denormals, NaN).
TEST_F(Fader, TheTwoSetsPatternsMakeTheChannelsSets) {
  BuildConsole();
  tChannel* ch = Input(smMono);
  tFaderModule* f = FaderOf(ch);
  ASSERT_TRUE(f->ChannelSetsControl[0] && f->ChannelSetsControl[1]);
  struct tCase {
    uint32_t Low, High, Sets;
  };
  const tCase cases[] = {
      {0x000001, 0x00, 0x00000001u},  // set 1
      {0x800000, 0x00, 0x00800000u},  // set 24
      {0x010000, 0x01, 0x01010000u},  // sets 17 and 25
      {0xFFFFFF, 0xFF, 0xFFFFFFFFu},  // all
      {0x000000, 0x80, 0x80000000u},  // set 32 alone
  };
  for (const tCase& c : cases) {
    Change(f->ChannelSetsControl[0], BitsFloat(int32_t(c.Low)));
    Change(f->ChannelSetsControl[1], BitsFloat(int32_t(c.High)));
    EXPECT_EQ(ch->DataRec.ChannelSets, c.Sets) << std::hex << c.Low << " " << c.High;
    EXPECT_EQ(uint32_t(FloatBits(f->ChannelSetsControl[0]->OutputValue)), c.Low);
  }
}

}  // namespace
