// Aux, group and matrix sends against the engine simulator: each kind of
// controller change gives the exact feed messages of the mixing block.
#include "ModuleEngineFixture.h"

#include "core/model/ConsoleResources.h"
#include "core/model/ConsoleRoutines.h"

using namespace moduletest;

namespace {

// Engine channels of the test console (see BuildConsole): inputs mono 0
// and 1, stereo 2-3, 5.1 4-9; busses: stereo group 0-1, 5.1 group 2-7,
// mono aux 8, stereo aux 9-10.
constexpr uint16_t kMonoIn = 0, kStereoIn = 2, kSurroundIn = 4;
// Each number is the first leg of its buss. The tests add the leg to it, as in kStereoAux + 1 =
// 10, so a buss width changed in BuildConsole moves the numbers after it too.
constexpr uint16_t kStereoGroup = 0, kSurroundGroup = 2, kMonoAux = 8, kStereoAux = 9;

// The base SetUp runs before BuildConsole, and each test then starts from the built console rather
// than from channels it makes itself.
class SendModules : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
  }
  // Band counts aux busses, not engine legs: 0 is the mono aux on leg 8, 1 the stereo aux on legs
  // 9 and 10.
  tAuxSendModule* Aux(tChannel* ch, uint8_t Band) { return ModuleOf<tAuxSendModule>(ch, mtAuxSend, Band); }
};

// A message reads module, parameter, target leg, source leg, data. Parameter 37 is a block flag,
// so switching the send on gives 0 and switching it off gives 1.
TEST_F(SendModules, SendOnBlocksAndOpensTheFeedOnEachAuxLegAndKeepsMuteInverse) {
  tAuxSendModule* mono = Aux(Input(smMono), 1);
  ASSERT_TRUE(mono);
  EXPECT_EQ(Change(mono->OnControl, 1),
            (std::vector<tMsg>{{kMix, 37, kStereoAux, kMonoIn, 0}, {kMix, 37, kStereoAux + 1, kMonoIn, 0}}));
  // The mute follows as a controller value alone; the exact list above leaves no room for a
  // message of its own.
  EXPECT_EQ(mono->MuteControl->OutputValue, 0);
  EXPECT_EQ(Change(mono->OnControl, 0),
            (std::vector<tMsg>{{kMix, 37, kStereoAux, kMonoIn, 1}, {kMix, 37, kStereoAux + 1, kMonoIn, 1}}));
  EXPECT_EQ(mono->MuteControl->OutputValue, 1);
  // A stereo source sends the switch per source leg.
  tAuxSendModule* stereo = Aux(Input(smStereo), 0);
  EXPECT_EQ(Change(stereo->OnControl, 1),
            (std::vector<tMsg>{{kMix, 37, kMonoAux, kStereoIn, 0}, {kMix, 37, kMonoAux, kStereoIn + 1, 0}}));
}

TEST_F(SendModules, WithKlangEnabledASendInKlangModeIsBlockedUnlessKlangIsBypassed) {
  ConsoleRec.ExternalOptions |= 1u << 3;  // KLANG link on
  tAuxSendModule* send = Aux(Input(smMono), 0);
  // The mode is set directly on the controller, so the one change measured below is the on switch.
  // It gives 1, blocked, where the same switch outside this mode gives 0.
  send->KlangModeControl->SetOutputValue(true, true, 1);
  EXPECT_EQ(Change(send->OnControl, 1), (std::vector<tMsg>{{kMix, 37, kMonoAux, kMonoIn, 1}}));
}

// The mode decides which angles may move. Mode 1 holds the azimuth at 0, mode 2 lets it move up to
// 90 but holds the elevation at 0, and mode 3 accepts an elevation of 30.
TEST_F(SendModules, KlangModeTakesTheSendLevelAndKeepsItsAnglesToTheMode) {
  tAuxSendModule* send = Aux(Input(smMono), 0);
  // The level is set before the mode is entered, so that the -10 found in KlangGainControl
  // afterwards can be told from a default.
  Change(send->GainControl, -10);
  // Only the on state goes to the engine; the KLANG values are the link's.
  EXPECT_EQ(Change(send->KlangModeControl, 1), (std::vector<tMsg>{{kMix, 37, kMonoAux, kMonoIn, 1}}));
  EXPECT_EQ(send->KlangGainControl->OutputValue, -10);
  EXPECT_EQ(send->KlangUnmuteControl->OutputValue, 1);
  EXPECT_EQ(send->KlangMuteControl->OutputValue, 0);
  EXPECT_TRUE(Change(send->KlangAzimuthControl, 45).empty());
  EXPECT_EQ(send->KlangAzimuthControl->OutputValue, 0);
  Change(send->KlangModeControl, 2);
  Change(send->KlangAzimuthControl, 120);
  // Out of range is limited, not refused: 120 is stored as 90.
  EXPECT_EQ(send->KlangAzimuthControl->OutputValue, 90);
  Change(send->KlangElevationControl, 30);
  EXPECT_EQ(send->KlangElevationControl->OutputValue, 0);
  Change(send->KlangModeControl, 3);
  Change(send->KlangElevationControl, 30);
  EXPECT_EQ(send->KlangElevationControl->OutputValue, 30);
}

// Input channels stop at +10 dB and the talkback at +30 dB, so the same request of 15 is sent as
// 10 from one and as 15 from the other.
TEST_F(SendModules, LevelsAreLimitedByChannelKindAndSentAsGains) {
  // Level is the dB value asked for, Sent the dB value left after the limit; the engine gets the
  // latter as a linear gain.
  struct tCase {
    tChannel* Channel;
    float Level;
    float Sent;
  } cases[] = {
      {Input(smMono), 15, 10},
      {Input(smMono), -20, -20},
      {TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0)), 15, 15},
      {TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0)), 40, 30},
  };
  // Rows for the same channel share one send and run in order. Their limited levels, 10 then -20
  // and 15 then 30, differ, so each row is a real change of level.
  for (const tCase& c : cases) {
    tAuxSendModule* send = Aux(c.Channel, 0);
    ASSERT_TRUE(send);
    const auto got = Change(send->GainControl, c.Level);
    // This has to stop the test on failure, because got[0] is read next.
    ASSERT_EQ(got.size(), 1u) << c.Level;
    EXPECT_EQ(got[0].Parameter, 36);
    // The mask drops the top four bits, where a section such as the talkback's 0x1000 in the group
    // send test would sit. What is compared is the buss leg: 0x1008 and 0x0008 both give 8.
    EXPECT_EQ(got[0].Band & 0xFFF, kMonoAux);
    EXPECT_FLOAT_EQ(AsFloat(got[0].Data), DBToGain(c.Sent)) << c.Level;
  }
}

TEST_F(SendModules, AMonoSourceIntoAStereoAuxPansThroughThePanLaw) {
  tAuxSendModule* send = Aux(Input(smMono), 1);
  const float g = DBToGain(0);
  // Centred: both sides at the law's middle (0.7 in the linear law).
  EXPECT_EQ(Change(send->GainControl, 0),
            (std::vector<tMsg>{{kMix, 36, kStereoAux, kMonoIn, W(g * 0.7f)},
                               {kMix, 36, kStereoAux + 1, kMonoIn, W(g * 0.7f)}}));
  // Hard left: the left leg takes PanLaw[255], the right PanLaw[0].
  EXPECT_EQ(Change(send->PanControl, -1),
            (std::vector<tMsg>{{kMix, 36, kStereoAux, kMonoIn, W(g * PanLawTable[255])},
                               {kMix, 36, kStereoAux + 1, kMonoIn, W(g * PanLawTable[0])}}));
  // Fixing the ends of the table gives the hard left case its meaning: full gain on the left leg
  // and silence on the right, not just whatever the table holds.
  EXPECT_EQ(PanLawTable[255], 1.0f);
  EXPECT_EQ(PanLawTable[0], 0.0f);
  // A mono aux hears no pan.
  EXPECT_TRUE(Change(Aux(Input(smMono), 0)->PanControl, 0.5f).empty());
}

// Each source leg sends its own side first and then a zero to the opposite side, so the crossed
// feeds are closed explicitly. The order of the four messages is part of the check.
TEST_F(SendModules, AStereoInputFeedsAStereoAuxLegToLeg) {
  tAuxSendModule* send = Aux(Input(smStereo), 1);
  const float g = DBToGain(-10);
  EXPECT_EQ(Change(send->GainControl, -10),
            (std::vector<tMsg>{{kMix, 36, kStereoAux, kStereoIn, W(g * 0.7f)},
                               {kMix, 36, kStereoAux + 1, kStereoIn, 0},
                               {kMix, 36, kStereoAux + 1, kStereoIn + 1, W(g * 0.7f)},
                               {kMix, 36, kStereoAux, kStereoIn + 1, 0}}));
}

TEST_F(SendModules, PrePostGivesItsTapCodeOnEveryLeg) {
  const std::pair<float, int> table[] = {{0, 0}, {1, 0x1200}, {2, 0x1600}, {3, 0x6600}, {4, 0x5600}, {5, 0x3600}};
  tAuxSendModule* mono = Aux(Input(smMono), 0);
  for (auto [value, tap] : table) {
    // The control is moved to 1 beforehand so that the first row, value 0, is a change and not a
    // repeat of the value it may already have.
    if (value == 0) mono->PrePostControl->SetOutputValue(true, true, 1);
    EXPECT_EQ(Change(mono->PrePostControl, value), (std::vector<tMsg>{{kMix, 38, kMonoAux, kMonoIn, I(tap)}})) << value;
  }
  // The values end at 5; one past the end sends no tap at all.
  EXPECT_TRUE(Change(mono->PrePostControl, 6).empty());
  tAuxSendModule* stereo = Aux(Input(smStereo), 1);
  // A tap takes no account of sides: all four source and target pairs get the same code. The
  // target leg runs fastest here, unlike the own-side-first order of the gains.
  EXPECT_EQ(Change(stereo->PrePostControl, 3),
            (std::vector<tMsg>{{kMix, 38, kStereoAux, kStereoIn, 0x6600},
                               {kMix, 38, kStereoAux + 1, kStereoIn, 0x6600},
                               {kMix, 38, kStereoAux, kStereoIn + 1, 0x6600},
                               {kMix, 38, kStereoAux + 1, kStereoIn + 1, 0x6600}}));
}

TEST_F(SendModules, LinkedPansFollowTheChannelPanAndMoveIt) {
  tChannel* ch = Input(smMono);
  tAuxSendModule* send = Aux(ch, 1);
  auto* panner = ModuleOf<tPannerModule>(ch, mtPanner);
  // Link 2 follows the channel pan mirrored, so 0.5 becomes -0.5; link 1 follows it as it is.
  Change(send->PanLinkControl, 2);
  Change(panner->PanLRControl, 0.5f);
  EXPECT_FLOAT_EQ(send->PanControl->OutputValue, -0.5f);
  // Changing the link is enough to take the pan over again: the send goes from -0.5 to 0.5 without
  // the channel pan being touched.
  Change(send->PanLinkControl, 1);
  EXPECT_FLOAT_EQ(send->PanControl->OutputValue, 0.5f);
  // Moving the linked send pan moves the channel pan.
  Change(send->PanControl, -0.25f);
  EXPECT_FLOAT_EQ(panner->PanLRControl->OutputValue, -0.25f);
  // A recalled channel pan leaves linked send pans alone.
  Recall(panner->PanLRControl, 0.75f);
  EXPECT_FLOAT_EQ(send->PanControl->OutputValue, -0.25f);
}

TEST_F(SendModules, GangedSendLevelsMoveTogetherByTheSameAmount) {
  tAuxSendModule* a = Aux(Input(smMono, 0), 0);
  tAuxSendModule* b = Aux(Input(smMono, 1), 0);
  // This is set before the gang exists, so it moves b alone and gives it a level different from
  // a's.
  Change(b->GainControl, -20);
  std::vector<tMsg> got;
  {
    // The gang lives just for this block, while the messages are kept outside it for the checks.
    tGang gang({a, b});
    got = Queue(a->GainControl, -10);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (tMsg{kMix, 36, kMonoAux, kMonoIn, W(DBToGain(-10))}));
  // The other member moves by the same 140 dB (from -150 to -10) from its
  // own -20, and its send is held at the +10 dB limit.
  EXPECT_EQ(got[1].Channel, 1);
  // The sum is -20 + 140 = 120 dB, which the limit brings down to 10.
  EXPECT_FLOAT_EQ(AsFloat(got[1].Data), DBToGain(std::min(-20.0f + 140.0f, 10.0f)));
}

TEST_F(SendModules, NodeSoloSwitchesTheChannelSoloAndFeedsTheSoloBuss) {
  tChannel* ch = Input(smMono);
  tAuxSendModule* send = Aux(ch, 0);
  // The send is opened and set to 0 dB before the solo, so these messages stay out of the list
  // taken from the solo change.
  Change(send->OnControl, 1);
  Change(send->GainControl, 0);
  tController* solo = ch->FaderModule->FindController(0, 3);
  tChannel* soloBuss = AsChannel(SoloModules[0]->Parent);
  ASSERT_TRUE(solo && soloBuss);
  const uint16_t first = uint16_t(soloBuss->nAudioChannel);
  const auto got = Change(send->NodeSoloControl, 1);
  EXPECT_EQ(solo->OutputValue, 1);
  EXPECT_TRUE(send->PivexSoloActivatedChannelSolo);
  EXPECT_TRUE(ch->PivexSoloActive);
  // A mono send into the solo buss's legs: the tap, then the feed gain.
  std::vector<tMsg> feeds;
  // The solo change may give other messages as well; just the gains and taps of the mixing block
  // are compared, in the order they came.
  for (const tMsg& m : got)
    if (m.Module == kMix && (m.Parameter == 36 || m.Parameter == 38)) feeds.push_back(m);
  std::vector<tMsg> expected;
  for (int s = 0; s < soloBuss->StereoMode(); ++s) {
    expected.push_back({kMix, 38, uint16_t(first + s), kMonoIn, 0});
    expected.push_back({kMix, 36, uint16_t(first + s), kMonoIn, W(FeedGain(1, 0, soloBuss->StereoMode(), s))});
  }
  EXPECT_EQ(feeds, expected);
  // Off again: the solo it switched on goes off with it.
  Change(send->NodeSoloControl, 0);
  // PivexSoloActivatedChannelSolo, checked above, records that the node solo switched this solo
  // on, and here the channel solo is released with it.
  EXPECT_EQ(solo->OutputValue, 0);
  EXPECT_FALSE(ch->PivexSoloActive);
}

TEST_F(SendModules, AGroupRouteSwitchesEachTargetLegAndAGroupOutputAddsItsLegGains) {
  auto* mono = ModuleOf<tGroupSendModule>(Input(smMono), mtGroupSend);
  // The first index is the group, 0 for the stereo and 1 for the 5.1 one, not an engine leg; the
  // second picks the route switch.
  tController* route = mono->FindController(0, 9);  // the stereo group
  ASSERT_TRUE(route);
  // The readout is read beforehand, so the check below is on the step of one and not on the count
  // the console starts with.
  const float readout = mono->BussRouteReadoutControl->OutputValue;
  EXPECT_EQ(Change(route, 1),
            (std::vector<tMsg>{{kMix, 37, kStereoGroup, kMonoIn, 0}, {kMix, 37, kStereoGroup + 1, kMonoIn, 0}}));
  EXPECT_TRUE(Input(smMono)->DataRec.BussRoutes.test(0));
  EXPECT_EQ(mono->BussRouteReadoutControl->OutputValue, readout + 1);
  EXPECT_EQ(Change(route, 0),
            (std::vector<tMsg>{{kMix, 37, kStereoGroup, kMonoIn, 1}, {kMix, 37, kStereoGroup + 1, kMonoIn, 1}}));

  // The stereo group routed to the 5.1 group: per own leg, the switch and
  // the default feed gain to each of the six target legs.
  tChannel* group = Output(cgGroupOutputs, smStereo);
  auto* gs = ModuleOf<tGroupSendModule>(group, mtGroupSend);
  tController* toSurround = gs->FindController(1, 9);
  ASSERT_TRUE(toSurround);
  std::vector<tMsg> expected;
  const uint16_t section = 0x1000;
  // Two own legs times six target legs give 12 pairs and 24 messages, switch before gain in each
  // pair. The last target leg is 0x1000 | (2 + 5) = 0x1007.
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 6; ++k) {
      const uint16_t band = uint16_t(section | (kSurroundGroup + k));
      expected.push_back({kMix, 37, band, uint16_t(kStereoGroup + s), 0});
      expected.push_back({kMix, 36, band, uint16_t(kStereoGroup + s), W(DefaultFeedGain(smStereo, s, sm51, k))});
    }
  EXPECT_EQ(Change(toSurround, 1), expected);
  // A group output is never routed to itself.
  tController* self = gs->FindController(0, 9);
  Change(self, 1);
  // The change is accepted as input, but the controller comes back to 0.
  EXPECT_EQ(self->OutputValue, 0);
}

TEST_F(SendModules, ResendingGroupRoutesSendsTheSurroundTapTable) {
  tChannel* in = Input(smMono);
  auto* gs = ModuleOf<tGroupSendModule>(in, mtGroupSend);
  // The test switches on the 5.1 route alone, yet the resend also gives the taps of the stereo
  // group's legs.
  Change(gs->FindController(1, 9), 1);
  gs->ResendControllers();
  const auto taps = Only(Arrived(), 38);
  std::vector<tMsg> expected;
  const int codes[6] = {6, 7, 8, 10, 11, 12};
  for (int k = 0; k < 6; ++k) expected.push_back({kMix, 38, uint16_t(kSurroundGroup + k), kMonoIn, I(codes[k])});
  // Inserting at begin() + k puts codes 1 and 2, in that order, ahead of the six surround codes,
  // since the stereo group is sent first.
  for (int k = 0; k < 2; ++k) expected.insert(expected.begin() + k, tMsg{kMix, 38, uint16_t(kStereoGroup + k), kMonoIn, I(k + 1)});
  EXPECT_EQ(taps, expected);
}

TEST_F(SendModules, TalkbackGroupSendLevelsFeedEachTargetLeg) {
  tChannel* tb = TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0));
  auto* gs = ModuleOf<tGroupSendModule>(tb, mtGroupSend);
  // The level is a controller per target group. Both legs of the stereo group get the same gain,
  // with no pan factor as in the aux sends.
  tController* level = gs->FindController(0, 36);
  ASSERT_TRUE(level);
  const uint16_t tbChannel = uint16_t(tb->nAudioChannel), section = 0x1000;
  // The group's talk-to has set the level to its talk level (0 dB) already.
  EXPECT_EQ(Change(level, -10), (std::vector<tMsg>{{kMix, 36, uint16_t(section | kStereoGroup), tbChannel, W(DBToGain(-10))},
                                                   {kMix, 36, uint16_t(section | (kStereoGroup + 1)), tbChannel,
                                                    W(DBToGain(-10))}}));
}

TEST_F(SendModules, SwitchingARouteOffDefersTheNextFaderMessage) {
  tChannel* in = Input(smMono);
  auto* gs = ModuleOf<tGroupSendModule>(in, mtGroupSend);
  auto* fader = ModuleOf<tFaderModule>(in, mtFader);
  ASSERT_TRUE(fader);
  Change(gs->FindController(1, 9), 1);
  // The flag is cleared after the route goes on, so finding it set at the end can come just from
  // switching the route off.
  fader->DeferFader = false;
  Change(gs->FindController(1, 9), 0);
  EXPECT_TRUE(fader->DeferFader);
}

TEST_F(SendModules, JoinLeaveShowsAndSwitchesTheRoutesOfTheJoinLeaveGroups) {
  tChannel* in = Input(smMono);
  auto* gs = ModuleOf<tGroupSendModule>(in, mtGroupSend);
  tChannel* group = Output(cgGroupOutputs, smStereo);
  auto* trim = ModuleOf<tInputModule>(group, mtBussTrim);
  ASSERT_TRUE(trim);
  trim->ActivateJoinGroup();
  // With a join-leave group present but not routed, the control reads 0; it rises to 1 once that
  // group's route is on.
  EXPECT_EQ(gs->JoinLeaveControl->OutputValue, 0);
  Change(gs->FindController(0, 9), 1);
  EXPECT_EQ(gs->JoinLeaveControl->OutputValue, 1);
  // Leaving: every join-leave group's route goes off, as surface input.
  const auto got = Queue(gs->JoinLeaveControl, 0);
  EXPECT_EQ(gs->FindController(0, 9)->OutputValue, 0);
  EXPECT_EQ(Only(got, 37), (std::vector<tMsg>{{kMix, 37, kStereoGroup, kMonoIn, 1}, {kMix, 37, kStereoGroup + 1, kMonoIn, 1}}));
  trim->DeactivateJoinGroup();
  // The set is global, so the test takes its group out again and checks that nothing is left for
  // later tests.
  EXPECT_TRUE(InputModuleGlobals.JoinLeaveSet.none());
}

TEST_F(SendModules, AMatrixSendDelayThatFindsNoDelayLeftStaysOffAndSendsNothing) {
  tChannel* tb = TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0));
  auto* send = ModuleOf<tMatrixSendModule>(tb, mtMatrixSend, 0);
  tDelayClass& cls = DelayClasses[size_t(DelayClassOfGroup(cgTalkbackInput))];
  // The delay classes are shared by the whole program. The copy is put back right after the
  // change, before the checks.
  const tDelayClass saved = cls;
  // One delay in total and one in use leaves nothing to allocate, so the switch must fall back to
  // 0.
  cls.Maximum = 1;
  cls.InUse = 1;
  const auto got = Change(send->DelaySwitchControl, 1);
  cls = saved;
  EXPECT_EQ(send->DelaySwitchControl->OutputValue, 0);
  EXPECT_TRUE(Only(got, 8).empty());
}

TEST_F(SendModules, RemovingTheOnlyRouteAMixMinusUsesSwitchesItOff) {
  tChannel* in = Input(smMono);
  auto* gs = ModuleOf<tGroupSendModule>(in, mtGroupSend);
  tController* mixMinus = in->OutputModule->FindController(0, 63);
  ASSERT_TRUE(mixMinus);
  Change(gs->FindController(1, 9), 1);
  // The route mask travels as the bit pattern of a float, so it is built with BitsFloat;
  // converting 65536 to a float would give other bits.
  mixMinus->SetOutputValue(true, true, BitsFloat(int32_t(1u << 16)));  // names buss 1
  Change(gs->FindController(1, 9), 0);
  EXPECT_EQ(mixMinus->OutputValue, 0);
}

TEST_F(SendModules, TalkbackMatrixSendsFeedMatrixInput31OnlyWhileOneIsFree) {
  tChannel* tb = TheConsole->FindChannelID(ChannelIDOf(cgTalkbackInput, 0));
  auto* send = ModuleOf<tMatrixSendModule>(tb, mtMatrixSend, 1);
  ASSERT_TRUE(send);
  const uint8_t matrix = 7;
  const uint16_t band = 0x1000 | 1;
  // The source is the fixed matrix input 31, not the talkback's own engine channel as in its group
  // sends.
  EXPECT_EQ(Change(send->GainControl, 0), (std::vector<tMsg>{{matrix, 36, band, 31, W(DBToGain(0))}}));
  EXPECT_EQ(Change(send->OnControl, 1), (std::vector<tMsg>{{matrix, 37, band, 31, 0}}));
  // The delay time is only shown; its switch keeps the engine's at zero.
  EXPECT_TRUE(Change(send->DelayControl, 0.5f).empty());
  // Switching the delay on sends 0.0, although 0.5 was set just before.
  EXPECT_EQ(Change(send->DelaySwitchControl, 1), (std::vector<tMsg>{{matrix, 8, band, 31, W(0.0f)}}));
  // With 32 matrix inputs the numbers 0 to 31 are all taken, so input 31 is no longer free for the
  // talkback and its level change sends nothing.
  ConsoleRec.nMatrixInputs = 32;
  EXPECT_TRUE(Change(send->GainControl, -10).empty());
}

}  // namespace
