#include <gtest/gtest.h>

#include "VorneEngineSupport.h"

#include "console/MasterFormEngine.h"
#include "core/model/ModelHooks.h"
#include "links/metering/Metering.h"
#include "platform/sys/Messages.h"
#include "screens/strips/InputChannelForm.h"
#include "screens/strips/StripScreens.h"
#include "screens/strips/VorneFrames.h"
#include "ui/kit/Indicators32.h"

namespace {

using namespace vornetest;

// ---- The pool on its own ----

class VornePool : public ::testing::Test {
protected:
  void SetUp() override {
    VorneChannelCount = 64;
    pool.UpdateChannelsAvailable();
  }
  void TearDown() override { VorneChannelCount = 0; }
  // Only the given channels free.
  void OnlyFree(std::initializer_list<int> Free) {
    pool.ChannelUsage.set();
    for (int n : Free) pool.ChannelUsage.reset(size_t(n));
    pool.ChannelsAvailable = int32_t(Free.size());
  }
  tVorneChannelAllocator pool;
};

TEST_F(VornePool, StartsClosedAndOpensTheConfiguredCount) {
  VorneChannelCount = 0;
  tVorneChannelAllocator fresh;
  EXPECT_EQ(fresh.ChannelsAvailable, 0);
  EXPECT_TRUE(fresh.ChannelUsage.all());
  EXPECT_EQ(fresh.ObtainChannels(1), -1);
  VorneChannelCount = 64;
  fresh.UpdateChannelsAvailable();
  EXPECT_EQ(fresh.ChannelsAvailable, 64);
  EXPECT_EQ(fresh.ChannelUsage.count(), 192u);
  EXPECT_FALSE(fresh.ChannelUsage.test(63));
  EXPECT_TRUE(fresh.ChannelUsage.test(64));
}

TEST_F(VornePool, RunsStartAtMultiplesOfTheirLength) {
  struct Case {
    std::initializer_list<int> Free;
    int Count;
    int Expected;
  };
  const Case cases[] = {
      {{1, 2}, 2, -1},        // 1 and 2 are free, but a run of two starts at an even channel
      {{62, 63}, 2, 62},      //
      {{5}, 2, -1},           // fewer free than asked: no scan
      {{3, 4, 5, 6, 7}, 4, 4}, //
      {{7}, 1, 7},            //
      {{0, 1, 2}, 6, -1},     //
  };
  for (const Case& c : cases) {
    OnlyFree(c.Free);
    EXPECT_EQ(pool.ObtainChannels(c.Count), c.Expected) << "count " << c.Count;
  }
  pool.UpdateChannelsAvailable();
  EXPECT_EQ(pool.ObtainChannels(6), 0);
  pool.AssignChannels(0, 6);
  EXPECT_EQ(pool.ObtainChannels(6), 6);
  // A run never crosses the configured end.
  pool.AssignChannels(6, 54);
  EXPECT_EQ(pool.ChannelsAvailable, 4);
  EXPECT_EQ(pool.ObtainChannels(6), -1);
}

TEST_F(VornePool, AssignAndReleaseCountOncePerRun) {
  pool.AssignChannels(10, 2);
  pool.AssignChannels(10, 2);
  EXPECT_EQ(pool.ChannelsAvailable, 62);
  pool.UnAssignChannels(10, 2);
  pool.UnAssignChannels(10, 2);
  EXPECT_EQ(pool.ChannelsAvailable, 64);
  // A stored run out of range from a damaged session marks nothing.
  pool.AssignChannels(300, 2);
  EXPECT_EQ(pool.ChannelUsage.count(), 192u);
}

// ---- The blocks' runs on a console ----

class VorneRuns : public VorneEngine {
protected:
  void SetUp() override {
    VorneEngine::SetUp();
    BuildConsole();
  }
};

TEST_F(VorneRuns, CompressorOnPatchesTheRunAndSendsItsValues) {
  tChannel* ch = Input(smMono);
  ASSERT_NE(Comp(ch), nullptr);
  ASSERT_GE(ch->nAudioChannel, 0);
  auto v = SwitchOn(Comp(ch)->OnControl);
  EXPECT_EQ(ch->DataRec.VorneChannel, 0);
  EXPECT_EQ(Pool().ChannelsAvailable, 63);
  EXPECT_EQ(Routes(v), RouteMessages(ch, 0, 0, true));
  const auto comp = OnModule(v, kCompBlock);
  auto has = [&](const tMsg& m) { return std::find(comp.begin(), comp.end(), m) != comp.end(); };
  EXPECT_TRUE(has({kCompBlock, 14, 0, 256, W(-20)}));       // threshold in dB
  EXPECT_TRUE(has({kCompBlock, 16, 0, 256, W(3)}));         // ratio
  EXPECT_TRUE(has({kCompBlock, 11, 0, 256, I(0)}));         // type
  EXPECT_TRUE(has({kCompBlock, 24, 0, 256, I(0)}));         // "comp in" on: 0
  EXPECT_TRUE(has({kCompBlock, 5, 1, 256, W(20000)}));      // LP frequency: band 0 goes to 1
  // Every other block of the channel is on the same Vorne channel.
  for (uint8_t b : {kPreAmpBlock, kFiltersBlock, kEQBlock, kGateBlock})
    for (const tMsg& m : OnModule(v, b)) EXPECT_EQ(m.Channel, 256) << m;
  // The pre-amp's on switch is its engine parameter 28.
  EXPECT_FALSE(Only(v, kPreAmpBlock, 28).empty());
  // The second block allocates nothing; the last one off gives the run back.
  v = SwitchOn(Gate(ch)->OnControl);
  EXPECT_EQ(Pool().ChannelsAvailable, 63);
  EXPECT_TRUE(Routes(v).empty());
  v = SwitchOn(Comp(ch)->OnControl, 0);
  EXPECT_EQ(Pool().ChannelsAvailable, 63);
  v = SwitchOn(Gate(ch)->OnControl, 0);
  EXPECT_EQ(Pool().ChannelsAvailable, 64);
  EXPECT_EQ(ch->DataRec.VorneChannel, -1);
  EXPECT_EQ(Routes(v), RouteMessages(ch, 0, 0, false));
  // Without a run nothing reaches the engine.
  v = Change(Comp(ch)->FindController(0, 14), -30);
  EXPECT_TRUE(OnModule(v, kCompBlock).empty());
}

TEST_F(VorneRuns, RunLengthsFollowTheChannelWidth) {
  struct Case {
    tChannel* Channel;
    int Count;
  };
  const Case cases[] = {{Input(smMono), 1}, {Input(smStereo), 2}, {Input(sm51), 6},
                        {Output(cgMatrixOutputs, smMono), 1}};
  int used = 0;
  for (const Case& c : cases) {
    ASSERT_NE(c.Channel, nullptr);
    auto v = SwitchOn(EQ(c.Channel)->OnControl);
    used += c.Count;
    EXPECT_EQ(Pool().ChannelsAvailable, 64 - used);
    const int n = c.Channel->DataRec.VorneChannel;
    EXPECT_EQ(n % c.Count, 0);
    std::vector<tMsg> expected;
    for (int s = 0; s < c.Count; ++s)
      for (const tMsg& m : RouteMessages(c.Channel, n, s, true)) expected.push_back(m);
    EXPECT_EQ(Routes(v), expected);
  }
}

TEST_F(VorneRuns, AStereoAuxRunsOnTwoChannelsAcrossItsLeg) {
  tChannel* aux = Output(cgAuxOutputs, smStereo);
  ASSERT_NE(aux, nullptr);
  tChannel* leg = aux->GetMultiMember(1);
  ASSERT_NE(leg, nullptr);
  // Switched on in the leg: the aux holds n, the leg n + 1.
  SwitchOn(Gate(leg)->OnControl);
  EXPECT_EQ(Pool().ChannelsAvailable, 62);
  EXPECT_EQ(aux->DataRec.VorneChannel, 0);
  EXPECT_EQ(leg->DataRec.VorneChannel, 1);
  EXPECT_EQ(Comp(aux)->VorneChannelNumber, 0);
  EXPECT_EQ(Comp(leg)->VorneChannelNumber, 1);
  // A block of the aux keeps the run while the leg's goes off.
  SwitchOn(EQ(aux)->OnControl);
  SwitchOn(Gate(leg)->OnControl, 0);
  EXPECT_EQ(Pool().ChannelsAvailable, 62);
  // The last block of either leg gives both back.
  SwitchOn(EQ(aux)->OnControl, 0);
  EXPECT_EQ(Pool().ChannelsAvailable, 64);
  EXPECT_EQ(aux->DataRec.VorneChannel, -1);
  EXPECT_EQ(leg->DataRec.VorneChannel, -1);
  // A run still held when the console goes is given back exactly once,
  // with nothing of its neighbours': the fixture's end counts the pool.
  SwitchOn(EQ(Input(smMono))->OnControl);
  SwitchOn(Comp(leg)->OnControl);
  SwitchOn(EQ(Input(smStereo))->OnControl);
  EXPECT_EQ(leg->DataRec.VorneChannel, 3);
  EXPECT_EQ(Comp(leg)->nSignals, 1);
  EXPECT_EQ(Pool().ChannelsAvailable, 59);
}

TEST_F(VorneRuns, FiltersTakeTheRunWithEitherSwitch) {
  tChannel* ch = Input(smMono);
  auto v = Change(Filters(ch)->FindController(1, 3), 1);
  EXPECT_EQ(Pool().ChannelsAvailable, 63);
  // The filters' bands are swapped on their way to the engine.
  // The resend sends "hi filter in" (off) and "lo filter in" (on), then the
  // switch that took the run goes out once more.
  EXPECT_EQ(Only(v, kFiltersBlock, 3), (std::vector<tMsg>{{kFiltersBlock, 3, 1, 256, I(1)},
                                                          {kFiltersBlock, 3, 0, 256, I(0)},
                                                          {kFiltersBlock, 3, 0, 256, I(0)}}));
  Change(Filters(ch)->FindController(1, 3), 0);
  EXPECT_EQ(Pool().ChannelsAvailable, 64);
  // No run: a frequency change sends nothing.
  v = Change(Filters(ch)->FindController(0, 5), 1000);
  EXPECT_TRUE(OnModule(v, kFiltersBlock).empty());
}

TEST_F(VorneRuns, AFullPoolWarnsOncePerWorkstationAndSwitchesBack) {
  // Every channel but one in use.
  Pool().AssignChannels(1, 63);
  tChannel* a = Input(smMono, 0);
  tChannel* b = Input(smMono, 1);
  SwitchOn(Comp(a)->OnControl);
  EXPECT_EQ(Pool().ChannelsAvailable, 0);
  CurrentDelayScreen = 2;
  auto v = SwitchOn(Comp(b)->OnControl);
  EXPECT_EQ(Comp(b)->OnControl->OutputValue, 0);
  EXPECT_EQ(Comp(b)->OnControl->NextValue, 0);
  EXPECT_EQ(b->DataRec.VorneChannel, -1);
  EXPECT_EQ(Pool().ChannelsAvailable, 0);
  EXPECT_TRUE(OnModule(v, kCompBlock).empty());
  TWarningForm* box = Pool().VorneWarningForm[2];
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Title(), "Pellark Processing not available");
  std::string text;
  for (const std::string& line : box->Lines()) text += line + "|";
  EXPECT_EQ(text, ChannelShortName(cgInputs1) + " " + std::to_string(b->DataRec.nLogicalChannel) +
                      " cannot use Pellark Processing because|the maximum of 64 processors are already in use|");
  // While it is open the workstation gets no second box; a recall warns on
  // workstation 0.
  SwitchOn(EQ(b)->OnControl);
  EXPECT_EQ(Pool().VorneWarningForm[2], box);
  Recall(Gate(b)->OnControl, 1);
  EXPECT_EQ(Gate(b)->OnControl->OutputValue, 0);
  EXPECT_NE(Pool().VorneWarningForm[0], nullptr);
  // Closing the box empties its slot.
  delete box;
  EXPECT_EQ(Pool().VorneWarningForm[2], nullptr);
  Pool().UnAssignChannels(1, 63);
}

TEST_F(VorneRuns, PositionRulesAndPostFaderTap) {
  tChannel* ch = Input(smMono);
  tController* position = PreAmp(ch)->PositionControl;
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->OutputValue, 3);
  SwitchOn(PreAmp(ch)->OnControl);
  // 1 is never kept.
  Change(position, 1);
  EXPECT_NE(position->OutputValue, 1);
  // Post-fader: the run is fed from the post-fader point.
  auto v = Change(position, 0);
  EXPECT_EQ(Routes(v), RouteMessages(ch, 0, 0, true, 206));
  EXPECT_TRUE(Only(v, kPreAmpBlock, 225).empty());
  // The position of an insert is refused and nothing is routed.
  tModule* insert = ch->FindModule(mtInsert, 0);
  ASSERT_NE(insert, nullptr);
  insert->FindController(0, 225)->SetOutputValue(true, true, 4);
  v = Change(position, 4);
  EXPECT_EQ(position->OutputValue, 0);
  EXPECT_TRUE(Routes(v).empty());
  SwitchOn(PreAmp(ch)->OnControl, 0);
}

TEST_F(VorneRuns, SafesSetTheChannelSafeBits) {
  tChannel* ch = Input(smMono);
  struct Case {
    tVorneModule* Module;
    uint8_t Parameter;
    uint16_t Bit;
  };
  const Case cases[] = {{PreAmp(ch), 241, 1u << 11}, {EQ(ch), 244, 1u << 12}, {Comp(ch), 245, 1u << 13}};
  for (const Case& c : cases) {
    Change(c.Module->FindController(0, c.Parameter), 1);
    EXPECT_TRUE(ch->DataRec.SnapshotSafe & c.Bit);
    EXPECT_EQ(c.Module->SafeControl, c.Module->FindController(0, c.Parameter));
    Change(c.Module->FindController(0, c.Parameter), 0);
    EXPECT_FALSE(ch->DataRec.SnapshotSafe & c.Bit);
  }
}

TEST_F(VorneRuns, ClearedRoutesGiveTheRunBackAndMetersFollowIt) {
  tChannel* ch = Input(smStereo);
  SwitchOn(Comp(ch)->OnControl);
  EXPECT_EQ(Pool().ChannelsAvailable, 62);
  // Meters join the list on the Vorne channel.
  EXPECT_TRUE(Listed(Comp(ch)->InMeter[0]));
  EXPECT_TRUE(Listed(Comp(ch)->InMeter[1]));
  EXPECT_EQ(Comp(ch)->InMeter[0]->AudioID.Channel, 256);
  ch->ClearRoutes();
  auto v = Arrived();
  EXPECT_EQ(Pool().ChannelsAvailable, 64);
  EXPECT_EQ(ch->DataRec.VorneChannel, -1);
  EXPECT_FALSE(Listed(Comp(ch)->InMeter[0]));
  std::vector<tMsg> expected = RouteMessages(ch, 0, 0, false);
  for (const tMsg& m : RouteMessages(ch, 0, 1, false)) expected.push_back(m);
  EXPECT_EQ(Routes(v), expected);
}

TEST_F(VorneRuns, AMonoChannelMetersItsLeftSideOnly) {
  tChannel* ch = Input(smMono);
  SwitchOn(Comp(ch)->OnControl);
  EXPECT_TRUE(Listed(Comp(ch)->InMeter[0]));
  EXPECT_FALSE(Listed(Comp(ch)->InMeter[1]));
  SwitchOn(Comp(ch)->OnControl, 0);
  EXPECT_FALSE(Listed(Comp(ch)->InMeter[0]));
}

}  // namespace

namespace {

using namespace vornetest;

class VorneStoredRuns : public VorneEngine {
protected:
  void SetUp() override {
    VorneEngine::SetUp();
    BuildConsole();
  }
  void TearDown() override {
    ModelConsoleHooks.Recovering = nullptr;
    VorneEngine::TearDown();
  }
};

TEST_F(VorneStoredRuns, ARecoveredSessionTakesItsStoredRunsAndANewLoadStartsWithout) {
  tChannel* st = Input(smStereo);
  SwitchOn(Comp(st)->OnControl);
  ASSERT_EQ(st->DataRec.VorneChannel, 0);
  const auto bytes = StoreConsole();
  // Recovery keeps the engine channels: the stored run is taken again.
  ModelConsoleHooks.Recovering = [] { return true; };
  LoadConsole(bytes);
  TheConsole->CreateModules();
  EXPECT_EQ(Pool().ChannelsAvailable, 62);
  EXPECT_TRUE(Pool().ChannelUsage.test(0) && Pool().ChannelUsage.test(1));
  ASSERT_NE(Comp(Input(smStereo)), nullptr);
  EXPECT_EQ(Comp(Input(smStereo))->VorneChannelNumber, 0);
  // An ordinary load starts without runs.
  ModelConsoleHooks.Recovering = [] { return false; };
  LoadConsole(bytes);
  TheConsole->CreateModules();
  EXPECT_EQ(Pool().ChannelsAvailable, 64);
  EXPECT_EQ(Input(smStereo)->DataRec.VorneChannel, -1);
  ASSERT_NE(Comp(Input(smStereo)), nullptr);
  EXPECT_EQ(Comp(Input(smStereo))->VorneChannelNumber, -1);
}

}  // namespace

namespace {

using namespace vornetest;

class VorneStripActive : public VorneEngine {
protected:
  void SetUp() override {
    VorneEngine::SetUp();
    InstallStripScreens();
    BuildConsole();
    ch = Input(smMono);
    form = new TInputChannelForm(nullptr, 1);
    form->SetChannel(ch);
  }
  void TearDown() override {
    delete form;
    VorneEngine::TearDown();
  }
  tChannel* ch = nullptr;
  TInputChannelForm* form = nullptr;
};

TEST_F(VorneStripActive, TheViewSwitchShowsThatPellarkProcessingIsInUse) {
  tKXLabel32* active = form->VorneViewFrame->VorneProcActiveLabel;
  EXPECT_FALSE(active->Visible());
  // The strip's own compressor key takes the run.
  tKXButton32* on = form->VorneCompressorFrame->CompOnButton;
  on->SetValue(1);
  on->OnChange(on);
  ServiceRTControls();
  Arrived();
  EXPECT_EQ(ch->DataRec.VorneChannel, 0);
  EXPECT_TRUE(active->Visible());
  on->SetValue(0);
  on->OnChange(on);
  ServiceRTControls();
  Arrived();
  EXPECT_FALSE(active->Visible());
  EXPECT_EQ(Pool().ChannelsAvailable, 64);
}

}  // namespace

namespace {

using namespace vornetest;

class VorneMetering : public VorneEngine {
protected:
  void SetUp() override {
    VorneEngine::SetUp();
    ModelScreenHooks.MeterStandardColourPosition = [] { return 98; };
    // The meter blocks reach the meters through the receive dispatcher, as
    // the main form installs it.
    InstallReceiveDispatcher();
    BuildConsole();
  }
  void TearDown() override {
    DMAList.Stop();
    ModelScreenHooks.MeterStandardColourPosition = nullptr;
    VorneEngine::TearDown();
  }
  // The quarter-frame tick (the meter service on every fourth) until cond
  // holds; bounded.
  template <class F>
  bool Tick(F cond) {
    return sys::RunUntil(
        [&] {
          ServiceEngineOnTick(++ticks % 4 == 0);
          return cond();
        },
        10000);
  }
  int ticks = 0;
};

TEST_F(VorneMetering, TheEngineMetersBothLegsOfAStereoRun) {
  tChannel* st = Input(smStereo);
  SwitchOn(Comp(st)->OnControl);
  tController* left = Comp(st)->InMeter[0];
  tController* right = Comp(st)->InMeter[1];
  EXPECT_EQ(left->AudioID.Channel, 256);
  EXPECT_EQ(right->AudioID.Channel, 257);
  DMAList.Start();
  ASSERT_TRUE(Tick([&] { return DMAList.Active && engine.sim.MeterCount() == uint32_t(DMAList.MeterCount()); }));
  int leftMoves = 0, rightMoves = 0;
  float lastLeft = left->OutputValue, lastRight = right->OutputValue;
  EXPECT_TRUE(Tick([&] {
    if (left->OutputValue != lastLeft) ++leftMoves, lastLeft = left->OutputValue;
    if (right->OutputValue != lastRight) ++rightMoves, lastRight = right->OutputValue;
    return leftMoves >= 3 && rightMoves >= 3;
  })) << "a Vorne meter stood still";
}

}  // namespace
