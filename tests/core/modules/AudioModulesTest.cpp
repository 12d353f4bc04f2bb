// The module factory, the shared module services and the automation module.
#include "core/modules/AudioModules.h"

#include <gtest/gtest.h>

#include "core/model/RackTable.h"

#include <cmath>

#include "core/model/Channel.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/modules/ModuleSupport.h"
#include "support/ModelTestSeams.h"
#include "support/ChannelWorld.h"
#include "support/ModelTestTree.h"

using channeltest::tChannelWorld;

namespace {

// Adds to the channel world a clean start for the deferred fader messages, the backstop timer list
// and the pending gate modes, which live outside the fixture and would otherwise carry over from
// test to test.
class AudioModulesTest : public tChannelWorld {
protected:
  void SetUp() override {
    tChannelWorld::SetUp();
    DeferredFaderMessages().clear();
    // With the list just emptied this sends nothing, but a forced call restarts the count of
    // unforced calls, which DeferredMessagesGoOnTheThirdUnforcedCall relies on.
    SendDeferredEngineMessages(true);
  }
  // The lists are emptied before the base fixture is torn down, as tests put pointers to modules
  // and controllers of its channels in them.
  void TearDown() override {
    DeferredFaderMessages().clear();
    TimedBackStopFaders().clear();
    PendingGateModes().clear();
    tChannelWorld::TearDown();
  }
  template <class T>
  static bool Is(tModule* m) {
    // Also true for classes derived from T, and false for a null pointer, so a module that is
    // absent fails the check as well.
    return dynamic_cast<T*>(m) != nullptr;
  }
};

TEST_F(AudioModulesTest, EachTypeGetsItsClass) {
  // The aux and matrix counts are set, and the aux output added, before the channels whose sends
  // are looked up below.
  ConsoleRec.nAuxes[0] = 1;
  ConsoleRec.nMatrixOutputs = 1;
  Add(5, 0);
  tChannel* in = Add(1, 0);
  EXPECT_TRUE(Is<tInputModule>(in->FindModule(1, 0)));
  EXPECT_TRUE(Is<tChannelDelayModule>(in->FindModule(9, 0)));
  EXPECT_TRUE(Is<tFiltersModule>(in->FindModule(7, 0)));
  EXPECT_TRUE(Is<tInsertModule>(in->FindModule(8, 1)));
  EXPECT_TRUE(Is<tEQModule>(in->FindModule(4, 0)));
  EXPECT_TRUE(Is<tCompressorModule>(in->FindModule(5, 0)));
  // The class can depend on the module number too: type 5 is a compressor at number 0 and a gate
  // at number 1.
  EXPECT_TRUE(Is<tGateModule>(in->FindModule(5, 1)));
  EXPECT_TRUE(Is<tFaderModule>(in->FaderModule));
  EXPECT_TRUE(Is<tAuxSendModule>(in->FindModule(2, 0)));
  EXPECT_TRUE(Is<tPannerModule>(in->FindModule(13, 0)));
  EXPECT_TRUE(Is<tGroupSendModule>(in->FindModule(3, 0)));
  EXPECT_TRUE(Is<tOutputModule>(in->OutputModule));
  EXPECT_TRUE(Is<tAutomationModule>(in->FindModule(10, 0)));
  EXPECT_TRUE(Is<tInputModule>(Add(5, 1)->FindModule(11, 0)));
  EXPECT_TRUE(Is<tMatrixSendModule>(Add(12, 0)->FindModule(6, 0)));
  EXPECT_TRUE(Is<tGraphicEQModule>(Add(17, 0)->FindModule(15, 0)));
  EXPECT_TRUE(Is<tControlGroup>(Add(10, 0)->FaderModule));
  EXPECT_TRUE(Is<tTalkbackTrimModule>(Add(9, 0)->FindModule(33, 0)));
  EXPECT_TRUE(Is<tFennikRackModule>(Add(24, 0)->FindModule(31, 0)));
  EXPECT_TRUE(Is<tInputSocketModule>(Add(28, 0)->FindModule(17, 0)));
  EXPECT_TRUE(Is<tOutputSocketModule>(Add(78, 0)->FindModule(18, 0)));
  // Types whose classes live above the model fall back to the plain module.
  tChannel* soft = Add(13, 0);
  // typeid asks for the exact class; Is<tModule> would accept any module class derived from it.
  EXPECT_EQ(typeid(*soft->FindModule(20, 0)), typeid(tModule));
}

TEST_F(AudioModulesTest, AnAMMRackGetsTheAMMSocketModules) {
  // The module class and the library follow the rack table.
  ClearRackTable();
  // Entry 2 of the rack table decides the classes in groups 30 and 80, while groups 29 and 79 keep
  // the plain socket modules.
  RackTable[2].RackType = 53;
  // Clears the table when the test leaves its scope, also when the ASSERT below returns early, so
  // the rack type does not reach later tests.
  struct Restore {
    ~Restore() { ClearRackTable(); }
  } restore;
  EXPECT_TRUE(Is<tAMMMasterSocketModule>(Add(80, 0)->FindModule(18, 0)));
  EXPECT_TRUE(Is<tAMMMasterSocketModule>(Add(80, 1)->FindModule(18, 0)));
  // Within group 80 the channel number decides: 0 and 1 get the master class, 2 the output class.
  EXPECT_TRUE(Is<tAMMOutputSocketModule>(Add(80, 2)->FindModule(18, 0)));
  EXPECT_TRUE(Is<tAMMInputSocketModule>(Add(30, 0)->FindModule(17, 0)));
  EXPECT_TRUE(Is<tOutputSocketModule>(Add(79, 0)->FindModule(18, 0)));
  // The AMM modules take their libraries' AMM variant.
  ASSERT_NE(ModuleControllerLibrary(17, 1), ModuleControllerLibrary(17, 0));
  // Fresh channel numbers are used here, so the libraries are read from newly made modules. Group
  // 30 takes variant 1 of type 17, and group 29 stays on variant 0.
  EXPECT_EQ(Add(30, 1)->FindModule(17, 0)->Lib, ModuleControllerLibrary(17, 1));
  EXPECT_EQ(Add(80, 4)->FindModule(18, 0)->Lib, ModuleControllerLibrary(18, 0));
  EXPECT_EQ(Add(29, 1)->FindModule(17, 0)->Lib, ModuleControllerLibrary(17, 0));
}

// Solo, control room and video link modules enter a global slot when they are made, by channel
// number where there are several, and must empty it when they are freed. A slot left filled would
// point at a dead module.
TEST_F(AudioModulesTest, RegisteredModulesLeaveTheirSlotsWhenFreed) {
  tChannel* s0 = Add(11, 0, 2);
  tChannel* s1 = Add(11, 1);
  tChannel* cr = Add(8, 0, 2);
  Add(19, 0);
  tChannel* v2 = Add(19, 2);
  EXPECT_EQ(SoloModules[0], s0->FindModule(23, 0));
  EXPECT_EQ(SoloModules[1], s1->FindModule(23, 0));
  EXPECT_EQ(ControlRoomModule, cr->FindModule(24, 0));
  EXPECT_EQ(VideoLinkModules[2], v2->FindModule(25, 0));
  // Channel 1 of group 19 was not added, so its slot stays empty between two filled ones.
  EXPECT_EQ(VideoLinkModules[1], nullptr);
  Group(11)->FreeItem(s1);
  Group(8)->FreeItem(cr);
  Group(19)->FreeItem(v2);
  // Freeing buss 1 must empty its own slot only.
  EXPECT_NE(SoloModules[0], nullptr);
  EXPECT_EQ(SoloModules[1], nullptr);
  EXPECT_EQ(ControlRoomModule, nullptr);
  EXPECT_EQ(VideoLinkModules[2], nullptr);
  // Clearing Order frees the channels that are left, among them solo buss 0.
  Order.clear();
  EXPECT_EQ(SoloModules[0], nullptr);
}

// A control of the aux is changed twice, first with OmniSolo off and then with it on. Only the
// second change may reach the matching control on the solo buss.
TEST_F(AudioModulesTest, OmniSoloBussFollowsTheProcessingOfTheBussItSolos) {
  ConsoleRec.nAuxes[0] = 1;
  tChannel* aux = Add(5, 0);
  Add(11, 0);
  tChannel* soloBuss = Add(11, 1);
  tSoloModule* solo = SoloModules[1];
  ASSERT_NE(solo, nullptr);
  ASSERT_NE(solo->OmniSoloRouteControl, nullptr);
  ASSERT_NE(solo->OmniSoloOnControl, nullptr);
  tModule* eq = aux->FindModule(4, 0);
  ASSERT_NE(eq, nullptr);
  tController* gain = nullptr;
  // Takes the first continuous control of the EQ, so that adding 1 to its value is a real change
  // and not a switch position.
  for (int32_t i = 0; i < eq->Count() && !gain; ++i)
    if (eq->Controller(i)->Lib->DataType == dtContinuous) gain = eq->Controller(i);
  ASSERT_NE(gain, nullptr);
  tControlID id = gain->ID;
  // The follower has the same ID as the gain with the channel part replaced, so it is the same
  // control on the solo buss.
  id.SetIDhi(soloBuss->ID());
  tController* follower = soloBuss->FindController(id);
  ASSERT_NE(follower, nullptr);
  const float before = follower->OutputValue;
  // Solo module 1 names the aux as its OmniSolo buss, OmniSolo still off.
  solo->OmniSoloRouteControl->OutputValue = modsupport::RouteValue(int32_t(uint32_t(aux->ID()) << 16));
  // SetFromSurface requests the value; it becomes the output value in ServiceRTControls. With
  // OmniSolo off the follower must not move.
  gain->SetFromSurface(false, gain->NextValue + 1);
  ServiceRTControls();
  EXPECT_EQ(follower->OutputValue, before);
  solo->OmniSoloOnControl->OutputValue = 1;
  // Worked out anew from NextValue, which already holds the first change, so this is a second
  // change and not a repeat.
  const float v = gain->NextValue + 1;
  gain->SetFromSurface(false, v);
  ServiceRTControls();
  EXPECT_EQ(gain->OutputValue, v);
  EXPECT_EQ(follower->OutputValue, v);  // processed in the same tick
}

TEST_F(AudioModulesTest, ClearSoloBussesSwitchesOffAClearThatIsOn) {
  tChannel* s0 = Add(11, 0, 2);
  tController* clear = s0->FindModule(23, 0)->FindController(0, 3);
  ASSERT_NE(clear, nullptr);
  // The output value is set directly to stand for a clear that is already on.
  clear->OutputValue = 1;
  ClearSoloBusses();
  EXPECT_EQ(clear->NextValue, 0);
  // The switch-off is only requested here: NextValue holds 0 and the flag marks it as waiting to
  // be processed. Without the flag the 0 in NextValue would prove little, as this test never
  // raised it.
  EXPECT_TRUE(clear->Changes & chValue);
}

TEST(FeedGainTest, TheDocumentedEntries) {
  // The arguments are a width and a leg, then the width and leg it feeds. One leg into two goes at
  // 0.708 (about -3 dB) to both, two into one at 0.501 (about -6 dB) from each, and equal widths
  // pass leg to leg at 1 with nothing across.
  EXPECT_FLOAT_EQ(DefaultFeedGain(1, 0, 2, 1), 0.708f);
  EXPECT_FLOAT_EQ(DefaultFeedGain(1, 0, 2, 0), 0.708f);
  EXPECT_FLOAT_EQ(DefaultFeedGain(2, 0, 1, 0), 0.501f);
  EXPECT_FLOAT_EQ(DefaultFeedGain(2, 1, 1, 0), 0.501f);
  EXPECT_FLOAT_EQ(DefaultFeedGain(1, 0, 1, 0), 1.0f);
  EXPECT_FLOAT_EQ(DefaultFeedGain(2, 0, 2, 0), 1.0f);
  EXPECT_FLOAT_EQ(DefaultFeedGain(2, 0, 2, 1), 0.0f);
  // Walks all pairs of widths from 1 to 8 with their legs: a leg feeding its own counterpart keeps
  // unity, and no pair may boost or invert the signal.
  for (int m = 1; m <= 8; ++m)
    for (int leg = 0; leg < m; ++leg) {
      EXPECT_FLOAT_EQ(DefaultFeedGain(m, leg, m, leg), 1.0f) << m << " " << leg;
      for (int d = 1; d <= 8; ++d)
        for (int dl = 0; dl < d; ++dl) {
          const float g = DefaultFeedGain(m, leg, d, dl);
          EXPECT_GE(g, 0.0f);
          EXPECT_LE(g, 1.0f);
        }
    }
  // Narrower modes share the wider mode's block.
  EXPECT_EQ(FeedGainBlockStart(5), FeedGainBlockStart(6));
  EXPECT_EQ(FeedGainBlockStart(7), FeedGainBlockStart(8));
  // A width of 9 lies outside the range walked above and yields silence.
  EXPECT_EQ(DefaultFeedGain(9, 0, 1, 0), 0.0f);
}

TEST(FeedGainTest, TheSoloMixMatrixTakesPrecedence) {
  // The hook answers true when it has set the gain and false to leave the choice to the default
  // table. Here it claims width 2 only, so 0.25 replaces 0.501, while the 1 to 2 feed keeps 0.708.
  ModelScreenHooks.SoloMixNodeGain = [](int sm, int, int, int, float& g) {
    if (sm != 2) return false;
    g = 0.25f;
    return true;
  };
  EXPECT_FLOAT_EQ(FeedGain(2, 0, 1, 0), 0.25f);
  EXPECT_FLOAT_EQ(FeedGain(1, 0, 2, 0), 0.708f);
  // The hook is global and has to go before other tests ask for a gain.
  ResetModelHooks();
}

// Both calls rebuild the same PanLawTable, so the checks of one seed must come before the next
// call. A table of 256 entries has no single middle, hence the equal pair at 127 and 128.
TEST(PanLawTest, BothSeeds) {
  UpdateResponseSeed(2);
  EXPECT_FLOAT_EQ(PanLawTable[127], PanLawTable[128]);
  EXPECT_FLOAT_EQ(PanLawTable[0], 0.0f);
  EXPECT_NEAR(PanLawTable[255], 1.0f, 1e-6);
  UpdateResponseSeed(1);
  // This seed reaches its ends one entry early, 0 at 1 and 1 at 254, with 0.7 at the centre pair.
  EXPECT_FLOAT_EQ(PanLawTable[1], 0.0f);
  EXPECT_FLOAT_EQ(PanLawTable[127], 0.7f);
  EXPECT_FLOAT_EQ(PanLawTable[128], 0.7f);
  EXPECT_FLOAT_EQ(PanLawTable[254], 1.0f);
  EXPECT_GT(PanLawTable[64], 0.0f);
  EXPECT_LT(PanLawTable[64], 0.7f);
}

// Counts the calls that would otherwise send engine messages or run the timer, so the tests can
// see which ones the services make. The inherited constructors let NewModule build it like a plain
// fader.
class tCountingFader : public tFaderModule {
public:
  using tFaderModule::tFaderModule;
  void SendFaderEngineMessage() override { ++Faders; }
  void SendMuteEngineMessage() override { ++Mutes; }
  void BackstopFaderTimer() override { ++Timers; }
  int Faders = 0, Mutes = 0, Timers = 0;
};

TEST_F(AudioModulesTest, DeferredMessagesGoOnTheThirdUnforcedCall) {
  tChannel* in = Add(1, 0);
  auto* fader = NewModule<tCountingFader>(in, tControlID(0, 12, 0, 0, 1));
  in->Add(fader);
  auto& list = DeferredFaderMessages();
  // The controller decides the message: 33 leads to the fader message and 34 to the mute message.
  list.push_back(fader->FindController(0, 33));
  list.push_back(fader->FindController(0, 34));
  SendDeferredEngineMessages(false);
  SendDeferredEngineMessages(false);
  EXPECT_EQ(fader->Faders + fader->Mutes, 0);
  // Two unforced calls only count; the third sends both entries and empties the list.
  SendDeferredEngineMessages(false);
  EXPECT_EQ(fader->Faders, 1);
  EXPECT_EQ(fader->Mutes, 1);
  EXPECT_TRUE(list.empty());
  // Forced, at once; and the count starts again afterwards.
  list.push_back(fader->FindController(0, 33));
  SendDeferredEngineMessages(true);
  EXPECT_EQ(fader->Faders, 2);
  list.push_back(fader->FindController(0, 34));
  // This is the first unforced call since the forced one, so the mute entry waits and Mutes stays
  // at 1. TearDown drops the entry.
  SendDeferredEngineMessages(false);
  EXPECT_EQ(fader->Mutes, 1);
}

TEST_F(AudioModulesTest, BackstopTimersRunFromTheLastEntry) {
  tChannel* in = Add(1, 0);
  auto* fader = NewModule<tCountingFader>(in, tControlID(0, 12, 0, 0, 1));
  in->Add(fader);
  TimedBackStopFaders().push_back(fader);
  // Being last, this entry is met first, so the fader is reached only if the service goes on past
  // a module that is no fader.
  TimedBackStopFaders().push_back(in->FindModule(4, 0));  // not a fader: skipped
  ServiceBackstopFaderTimers();
  EXPECT_EQ(fader->Timers, 1);
}

TEST_F(AudioModulesTest, ResetModuleAutoModesTakesEveryControlBackToOff) {
  tChannel* in = Add(1, 0);
  tModule* eq = in->FindModule(4, 0);
  tController* c = eq->Controller(0);
  c->AutoMode = amRecord;
  c->TouchedAutoMode = amRecord;
  ResetModuleAutoModes(eq);
  // The touched mode falls back at once, but the mode itself is only requested, through
  // NextAutoMode and the chMode flag.
  EXPECT_EQ(c->NextAutoMode, amOff);
  EXPECT_EQ(c->TouchedAutoMode, amOff);
  EXPECT_TRUE(c->Changes & chMode);
}

struct tPostFadeCounts {
  int PrePost = 0, Outputs = 0;
  std::vector<int> Solo;
};
// Global, because the factory makes the counting modules and they have no link to the running
// test.
tPostFadeCounts PostFade;

class tCountingSend : public tAuxSendModule {
public:
  using tAuxSendModule::tAuxSendModule;
  void ProcessPrePost() override { ++PostFade.PrePost; }
};
class tCountingOutput : public tOutputModule {
public:
  using tOutputModule::tOutputModule;
  void ResendPostFadeOutputs() override { ++PostFade.Outputs; }
};
class tSoloCountingFader : public tFaderModule {
public:
  using tFaderModule::tFaderModule;
  // Records which buss is asked for, so the test can check the selection as well as the number of
  // calls.
  void SetSoloCoefficients(int Buss, bool) override { PostFade.Solo.push_back(Buss); }
};

TEST_F(AudioModulesTest, PostFadeModesAreSentAgainBetweenTheBrackets) {
  PostFade = tPostFadeCounts();
  // Swaps in the counting classes while the channels are built; a null result lets the factory
  // make its usual module. It has to be set before the first Add below.
  ModuleFactoryOverride = [](tChannel* c, const tControlID& id) -> tModule* {
    switch (id.Module) {
      case 2: return NewModule<tCountingSend>(c, id);
      case 12: return NewModule<tSoloCountingFader>(c, id);
      case 14: return NewModule<tCountingOutput>(c, id);
      default: return nullptr;  // the console's own class
    }
  };
  ConsoleRec.nAuxes[0] = 3;
  for (uint8_t n = 0; n < 3; ++n) Add(5, n);
  Add(11, 0, 2);
  Add(11, 1);
  // Solo buss index 1 has AFL on and index 0 does not, so exactly one entry, 1, is expected in
  // Solo.
  SoloModules[1]->FindController(0, 4)->OutputValue = 1;  // AFL on buss 2 only
  tChannel* in = Add(1, 0);
  // Of the three sends the middle one is taken off pre-post 0, which leaves two to be processed
  // again.
  in->FindModule(2, 1)->FindController(1, 4)->OutputValue = 2;  // not pre-post 0
  modeltest::tEngineCapture engine;
  // Discards the messages caused by building the channels, so the next Take holds those of the
  // resend alone.
  engine.Take();
  in->ResendPostFadeModes();
  EXPECT_EQ(PostFade.PrePost, 2);
  EXPECT_EQ(PostFade.Outputs, 1);
  EXPECT_EQ(PostFade.Solo, std::vector<int>{1});
  const auto sent = engine.Take();
  // With at least two messages, front and back are separate ones. The opening bracket carries 0
  // and the closing one 1, and whatever else is sent has to lie between them.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front().ID(), 0x0019);
  EXPECT_EQ(sent.front().Data(), 0u);
  EXPECT_EQ(sent.back().ID(), 0x0019);
  EXPECT_EQ(sent.back().Data(), 1u);
}

// ---- The automation module ----

class AutomationModuleTest : public AudioModulesTest {
protected:
  // Makes automation active and supplies a scope with all bits set, so that neither holds back the
  // mode changes under test.
  void SetUp() override {
    AudioModulesTest::SetUp();
    ModelAutomationHooks.AutomationScope = [this] { return &Scope; };
    Scope.fill(0xFFFFFFFF);
    ChannelGlobals.DynAutoActive = true;
  }
  std::array<uint32_t, 24> Scope{};
};

TEST_F(AutomationModuleTest, RecAndPlayKeysStepThroughTheModes) {
  tChannel* in = Add(1, 0);
  auto* am = dynamic_cast<tAutomationModule*>(in->AutoModule);
  ASSERT_NE(am, nullptr);
  ASSERT_NE(am->RecController, nullptr);
  tController* fader = in->FaderModule->FindController(0, 33);
  EXPECT_EQ(am->AutoMode, 1);

  // Setting the output value and then calling ProcessOutput stands for a key press.
  am->RecController->OutputValue = 1;
  am->ProcessOutput(am->RecController);
  EXPECT_EQ(fader->NextAutoMode, amRecord);  // mode 1 + rec = 4
  // The press only requests the mode on the channel's controls. The key drops to 0 and shows 1
  // again once the channel reports record through ChildModeChanged.
  EXPECT_EQ(am->RecController->OutputValue, 0);  // a momentary key
  // The channel reports the new nominal mode back.
  in->ChildModeChanged(amOff, amRecord);
  EXPECT_EQ(am->AutoMode, 4);
  EXPECT_EQ(am->RecController->OutputValue, 1);

  am->ProcessOutput(am->PlayController);
  EXPECT_EQ(fader->NextAutoMode, amPlay);  // mode 4 + play = 2
  // The play press was not reported back, so the module is put in mode 4 explicitly before the rec
  // key is tried from there.
  am->UpdateMode(4);
  am->ProcessOutput(am->RecController);
  EXPECT_EQ(fader->NextAutoMode, amOff);  // mode 4 + rec = 1
}

// From play the rec key leads to update, or to trim when relative trim is on.
TEST_F(AutomationModuleTest, TheAutomationOptionsSetWhereTheRecKeyLeadsFromPlay) {
  struct tCase {
    bool RelativeTrim;
    uint8_t AfterRec;
  };
  const tCase cases[] = {{false, amUpdate}, {true, amTrim}};
  // ApplyAutomationOptions changes global state, so the tables, the switches and the end nulling
  // mode are saved here and put back after the loop.
  const tAutoModeTables tables = AutoModeTables;
  const tAutomationSwitches switches = AutomationSwitches;
  const uint8_t endNulling = DefaultEndNullingMode;
  for (const auto& k : cases) {
    tAutomationSwitches options;
    options.RelativeTrim = k.RelativeTrim;
    ApplyAutomationOptions(options);
    // The flag doubles as the channel number, 0 then 1, which gives each case a new channel with
    // untouched modes.
    tChannel* in = Add(1, uint8_t(k.RelativeTrim));
    auto* am = dynamic_cast<tAutomationModule*>(in->AutoModule);
    ASSERT_NE(am, nullptr);
    tController* fader = in->FaderModule->FindController(0, 33);
    am->UpdateMode(amPlay);
    am->ProcessOutput(am->RecController);
    EXPECT_EQ(fader->NextAutoMode, k.AfterRec) << "relative trim " << k.RelativeTrim;
  }
  AutoModeTables = tables;
  AutomationSwitches = switches;
  DefaultEndNullingMode = endNulling;
}

TEST_F(AutomationModuleTest, TrimModeFlashesTheRecKey) {
  tChannel* in = Add(1, 0);
  auto* am = dynamic_cast<tAutomationModule*>(in->AutoModule);
  am->UpdateMode(3);
  // Trim shows as value 3 with flashing on the rec key, while the play key is lit steadily. Going
  // back to mode 1 must stop the flashing.
  EXPECT_EQ(am->RecController->OutputValue, 3);
  EXPECT_GT(am->RecController->FlashLevel, 0);
  EXPECT_EQ(am->PlayController->OutputValue, 1);
  EXPECT_EQ(am->PlayController->FlashLevel, 0);
  EXPECT_EQ(am->ModeController->OutputValue, 3);
  am->UpdateMode(1);
  EXPECT_EQ(am->RecController->FlashLevel, 0);
}

TEST_F(AutomationModuleTest, TheModeKeySetsTheModeDirectly) {
  tChannel* in = Add(1, 0);
  auto* am = dynamic_cast<tAutomationModule*>(in->AutoModule);
  tController* eqGain = in->FindModule(4, 0)->Controller(1);
  // The value of the mode key is the mode itself, so 5 goes straight to the controls without a
  // step through the rec and play tables.
  am->ModeController->OutputValue = 5;
  am->ProcessOutput(am->ModeController);
  EXPECT_EQ(in->FaderModule->FindController(0, 33)->NextAutoMode, 5);
  // A control that is not automated has no mode to follow, so the EQ is checked only if it takes
  // part.
  if (eqGain->AutoMode != amNotAutomated) {
    EXPECT_EQ(eqGain->NextAutoMode, 5);
  }
}

TEST_F(AutomationModuleTest, AWideAuxPassesTheModeToItsLegs) {
  // The buss numbers and group 7, which holds the legs, are set up before the wide aux is added.
  InitialiseBussNumbers();
  Group(7);
  tChannel* aux = Add(5, 0, 3);
  auto* am = dynamic_cast<tAutomationModule*>(aux->AutoModule);
  ASSERT_NE(am, nullptr);
  am->ChangeMode(amPlay);
  for (int i = 0; i < 2; ++i) {
    tChannel* leg = Group(7)->Channel(i);
    // The mode was changed on the aux alone; each leg's own fader must have received the request.
    EXPECT_EQ(leg->FaderModule->FindController(0, 33)->NextAutoMode, amPlay) << i;
  }
}

}  // namespace
