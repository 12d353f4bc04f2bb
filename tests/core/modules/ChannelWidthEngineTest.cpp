// Channel widths, gangs, multis, control groups and solo against the engine
// simulator: a width change keeps routes and settings and sends the new
// legs, a change without free engine channels changes nothing and tells the
// operator, gang members follow each other until they leave, groups and
// multis move their members, and the solo busses keep their solos.
#include "ModuleEngineFixture.h"

#include <algorithm>

#include "core/model/ModelHooks.h"
#include "core/modules/ControlGroup.h"
#include "core/modules/SoloModule.h"
#include "core/modules/ChannelDelay.h"
#include "core/modules/ControlRoomModule.h"
#include "core/model/ConsoleResources.h"
#include "core/model/RackTable.h"
#include "core/modules/FeedMatrix.h"
#include "core/modules/MonitorMatrix.h"

using namespace moduletest;

namespace {

// Parameter of the mute in the fader block. Parameter 33 of the same block carries the level.
constexpr uint8_t kMute = 34;

// SetUp builds no console. A test calls BuildConsole or BuildWithGroups itself, depending on
// whether it needs control groups and multis, and does so before it asks for a channel.
class Widths : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    ModelConsoleHooks.ShowInformation = [this](const std::string& t, int, std::function<void()>) { shown.push_back(t); };
  }
  void TearDown() override {
    ModelConsoleHooks.ShowInformation = nullptr;
    ModuleEngine::TearDown();
  }
  // The fixture's console with control groups and multis.
  void BuildWithGroups() {
    InitialiseModuleGangs();
    // Index 0 of the counts is mono and index 1 stereo. The tests rely on these numbers: four mono
    // inputs, so Input(smMono, 3) is the last one, one mono aux and one stereo group.
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    rec.nInputs[1] = 1;
    rec.nAuxes[0] = 1;
    rec.nGroups[1] = 1;
    rec.nMatrixOutputs = 1;
    rec.nControlGroups = 3;
    rec.nMultiGroups = 1;
    Build(rec);
    TheConsole->CreateModules();
    ServiceRTControls();
    // Building the modules leaves changes waiting. They are drained and the simulator settles
    // here, so that the messages a test collects come from its own changes.
    DrainChanged();
    ASSERT_TRUE(Settle());
  }
  // Neighbouring sockets are 0x10000 apart, because the socket number sits in the upper half of a
  // route: InSocket(3) is kRack0Input + 0x30000.
  static int32_t InSocket(int n) { return kRack0Input + (n << 16); }
  static int32_t OutSocket(int n) { return kRack0Output + (n << 16); }
  static tFaderModule* FaderOf(tChannel* ch) { return dynamic_cast<tFaderModule*>(ch->FaderModule); }
  // The band is used twice, to find the module and then the controller in it. The result is null
  // when either is missing.
  static tController* Ctl(tChannel* ch, uint8_t Module, uint8_t Band, uint8_t Parameter) {
    tModule* m = ch->FindModule(Module, Band);
    return m ? m->FindController(Band, Parameter) : nullptr;
  }
  // A control group or multi is the fader module of a channel of its own, which is why the tests
  // get back to that channel through Parent. Null when the type has no group, the index is too
  // high or the fader module is of another class.
  static tControlGroup* GroupOf(uint8_t Type, int Index) {
    tGroup* g = tConsole::FindGroup(Type);
    return g && Index < g->Count() ? dynamic_cast<tControlGroup*>(g->Channel(Index)->FaderModule) : nullptr;
  }
  // A missing socket list reads as an empty one, so the tests need not know whether the last
  // output leaves an empty list or none at all.
  static std::vector<int32_t> Outputs(const tChannel* ch) {
    std::vector<int32_t> v;
    for (int32_t i = 0; ch->DataRec.OutputSockets && i < ch->DataRec.OutputSockets->Count(); ++i)
      v.push_back(ch->DataRec.OutputSockets->Integers(i));
    return v;
  }
  std::vector<std::string> shown;
};

// ---- Widths ----

TEST_F(Widths, MonoToStereoToSurroundAndBackKeepsRoutesAndSettings) {
  BuildConsole();
  tChannel* ch = Input(smMono);
  tController* source = Ctl(ch, mtInput, 0, ci::input::SourceRoute);
  Change(source, BitsFloat(InSocket(3)));
  Change(Ctl(ch, mtOutputRouting, 0, ci::Route), BitsFloat(OutSocket(0)));
  Change(FaderOf(ch)->FaderControl, -12);
  ASSERT_EQ(Outputs(ch), (std::vector<int32_t>{OutSocket(0)}));

  // Each step starts from the width that the one before left, so the loop covers widening by one
  // leg, widening to six legs and the way back to a single one.
  for (uint8_t mode : {uint8_t(smStereo), uint8_t(sm51), uint8_t(smMono)}) {
    SCOPED_TRACE(int(mode));
    ch->SwitchStereoMode(mode);
    const auto got = Arrived();
    EXPECT_EQ(ch->StereoMode(), mode);
    EXPECT_GE(ch->nAudioChannel, 0);
    EXPECT_EQ(ch->DataRec.InputRoute, InSocket(3));
    // The list holds the first socket alone at each width; the further legs take the sockets after
    // it without entries of their own.
    EXPECT_EQ(Outputs(ch), (std::vector<int32_t>{OutSocket(0)}));
    EXPECT_EQ(FaderOf(ch)->FaderControl->OutputValue, -12);
    EXPECT_EQ(Ctl(ch, mtInput, 0, ci::input::StereoMode)->OutputValue, mode);
    EXPECT_EQ(FaderOf(ch)->nSignals, StereoModeSignals(mode));
    // Every leg of the new run takes its fader level from the engine again.
    std::vector<uint16_t> levels;
    for (const tMsg& m : got)
      if (m.Module == kFaderBlock && m.Parameter == 33) levels.push_back(m.Channel);
    std::vector<uint16_t> want;
    for (int leg = 0; leg < StereoModeSignals(mode); ++leg) want.push_back(uint16_t(ch->nAudioChannel + leg));
    // Compared as a whole, so the order counts and a level sent twice fails too. A stereo run that
    // starts at engine channel n must give exactly n and n + 1.
    EXPECT_EQ(levels, want);
    // And the source route arrives on the new first leg.
    bool routed = false;
    // Data of 0 does not count: that would be a cleared route, and clearing may well come before
    // the new one.
    for (const tMsg& m : got) routed |= m.Module == kInputBlock && m.Parameter == 0 && m.Channel == ch->nAudioChannel && m.Data != 0;
    EXPECT_TRUE(routed);
  }
  EXPECT_TRUE(shown.empty());
}

// In stereo the output at socket 5 also needs socket 6, which the other input holds. The output is
// dropped as a whole, while the other channel's output and this channel's source stay, and the
// operator gets one message.
TEST_F(Widths, AnOutputWhoseNextSocketIsTakenIsDroppedAndTheOperatorTold) {
  BuildConsole();
  tChannel* ch = Input(smMono, 0);
  tChannel* other = Input(smMono, 1);
  Change(Ctl(ch, mtOutputRouting, 0, ci::Route), BitsFloat(OutSocket(5)));
  Change(Ctl(other, mtOutputRouting, 0, ci::Route), BitsFloat(OutSocket(6)));
  Change(Ctl(ch, mtInput, 0, ci::input::SourceRoute), BitsFloat(InSocket(1)));
  ch->SwitchStereoMode(smStereo);
  Arrived();
  EXPECT_EQ(ch->StereoMode(), smStereo);
  EXPECT_TRUE(Outputs(ch).empty());
  EXPECT_EQ(Outputs(other), (std::vector<int32_t>{OutSocket(6)}));
  EXPECT_EQ(ch->DataRec.InputRoute, InSocket(1));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Some outputs were in use by other channels."), std::string::npos);
}

// The plug-in server rack's sockets come in pairs: a width change routes
// a channel again to the even socket of a pair only.
TEST_F(Widths, TheOddSocketsOfThePluginServerRackAreNotRoutedAgain) {
  BuildConsole();
  const int rack = 4;
  RackTable[rack].RackType = kWavesRackType;
  // The socket group goes in the top byte and the socket number in the byte below, so group 0x1C
  // with socket 3 would be 0x1C030000.
  auto socket = [&](int n) { return int32_t(uint32_t(RackOutputSocketGroup(rack)) << 24 | uint32_t(n) << 16); };
  // Makes sure that the socket exists. Otherwise its absence after the switch would prove nothing
  // about the rule for odd sockets.
  ASSERT_NE(TheConsole->FindChannelID(uint16_t(uint32_t(socket(3)) >> 16)), nullptr);
  tChannel* ch = Input(smMono);
  tController* output = Ctl(ch, mtOutputRouting, 0, ci::Route);
  Change(output, BitsFloat(socket(0)));
  Change(output, BitsFloat(socket(1)));
  Change(output, BitsFloat(socket(3)));
  Change(output, BitsFloat(OutSocket(5)));
  ASSERT_EQ(Outputs(ch).size(), 4u);
  ch->SwitchStereoMode(smStereo);
  Arrived();
  // Socket 1 goes because socket 0 already carries the pair. Socket 3 goes as well, although its
  // even partner 2 was not routed. OutSocket(5) is odd too but lies in an ordinary rack, so it
  // stays.
  EXPECT_EQ(Outputs(ch), (std::vector<int32_t>{socket(0), OutSocket(5)}));
  EXPECT_TRUE(shown.empty());
  // Another rack type keeps its odd sockets.
  RackTable[rack].RackType = 26;
  Change(output, BitsFloat(socket(3)));
  ch->SwitchStereoMode(smMono);
  Arrived();
  EXPECT_EQ(Outputs(ch), (std::vector<int32_t>{socket(0), OutSocket(5), socket(3)}));
}

TEST_F(Widths, WithoutAFreeRunNothingChangesAndTheOperatorIsTold) {
  BuildConsole();
  tChannel* ch = Input(smMono);
  Change(Ctl(ch, mtInput, 0, ci::input::SourceRoute), BitsFloat(InSocket(2)));
  Change(Ctl(ch, mtOutputRouting, 0, ci::Route), BitsFloat(OutSocket(1)));
  const int before = ch->nAudioChannel;
  // Every other engine channel of the inputs' pool is taken.
  std::vector<int> taken;
  // Takes single engine channels until the search answers with a negative number, and notes each
  // one so that it can be given back below.
  for (int e; (e = FindFreeEngineChannels(0, 1, 0)) >= 0;) {
    AllocateEngineChannels(0, e, 1);
    taken.push_back(e);
  }
  ch->SwitchStereoMode(sm51);
  // The search for a run has to come before any routes are taken down. If it came after, a failed
  // switch would already have sent changes and lost the routes checked below.
  EXPECT_TRUE(Arrived().empty()) << "nothing is sent";
  EXPECT_EQ(ch->StereoMode(), smMono);
  EXPECT_EQ(ch->nAudioChannel, before);
  EXPECT_EQ(ch->DataRec.InputRoute, InSocket(2));
  EXPECT_EQ(Outputs(ch), (std::vector<int32_t>{OutSocket(1)}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(consoletest::ReadFileBytes(LogFileName()).size(), 0u);
  // The channel still holds its own engine channel: it is not free.
  for (int e : taken) ReleaseEngineChannels(0, e, 1);
  // The others are free again by now, so the search has channels to offer. That it does not offer
  // this one shows that the failed switch kept the channel's own allocation.
  EXPECT_NE(FindFreeEngineChannels(0, 1, before), before);
}

// ---- Gangs ----

TEST_F(Widths, GangedChannelsFollowEachOtherUntilOneLeaves) {
  BuildWithGroups();
  tChannel* a = Input(smMono, 0);
  tChannel* b = Input(smMono, 1);
  a->SetGangMember(1, false);
  b->SetGangMember(1, false);
  EXPECT_EQ(a->DataRec.GangMember, 1);
  Queue(FaderOf(a)->FaderControl, -20);
  EXPECT_EQ(FaderOf(b)->FaderControl->OutputValue, -20);
  b->SetGangMember(0, false);
  EXPECT_EQ(b->DataRec.GangMember, 0);
  // Gang 0 means no gang. The member that leaves must also drop its list of ganged modules, or its
  // fader would go on moving with the others.
  EXPECT_EQ(FaderOf(b)->GangedModules, nullptr);
  Queue(FaderOf(a)->FaderControl, -5);
  EXPECT_EQ(FaderOf(b)->FaderControl->OutputValue, -20);
}

TEST_F(Widths, TheGangSwitchGangsTheChannelsWhoseFadersThenMoveTogetherAtTheEngine) {
  BuildWithGroups();
  tChannel* ch[3] = {Input(smMono, 0), Input(smMono, 1), Input(smMono, 2)};
  // All faders start level, so the expected -12 is the same whether a ganged fader moves to the
  // value or by the difference.
  for (tChannel* c : ch) Change(FaderOf(c)->FaderControl, 0);
  // The value of the switch is the number of the gang, here 3, and 0 takes the channel out.
  for (tChannel* c : ch) Change(FaderOf(c)->FindController(0, ci::fader::Gang), 3);
  for (tChannel* c : ch) {
    EXPECT_EQ(c->DataRec.GangMember, 3);
    EXPECT_EQ(FaderOf(c)->FindController(0, ci::fader::Gang)->OutputValue, 3);
  }
  // The gang marks of the group: first, between, last.
  EXPECT_EQ(ch[0]->GangEndFlag, 1);
  EXPECT_EQ(ch[1]->GangEndFlag, 2);
  EXPECT_EQ(ch[2]->GangEndFlag, 3);
  // The engine is sent a gain and not decibels, so the expected message converts the level first.
  auto level = [](const tChannel* c, float dB) { return tMsg{kFaderBlock, 33, 0, uint16_t(c->nAudioChannel), W(DBToGain(dB))}; };
  // One member's fader moves all three at the engine.
  auto got = Only(Queue(FaderOf(ch[1])->FaderControl, -12), kFaderBlock, 33);
  // The order in which the members are sent is not part of the rule, so the messages are sorted by
  // engine channel. Comparing the whole list still catches a member that is missing or sent twice.
  std::sort(got.begin(), got.end(), [](const tMsg& a, const tMsg& b) { return a.Channel < b.Channel; });
  EXPECT_EQ(got, (std::vector<tMsg>{level(ch[0], -12), level(ch[1], -12), level(ch[2], -12)}));
  // The switch off takes the channel out: it no longer follows.
  Change(FaderOf(ch[2])->FindController(0, ci::fader::Gang), 0);
  EXPECT_EQ(ch[2]->DataRec.GangMember, 0);
  EXPECT_EQ(ch[2]->GangEndFlag, 0);
  EXPECT_EQ(ch[1]->GangEndFlag, 3) << "the gang's marks are set again";
  got = Only(Queue(FaderOf(ch[0])->FaderControl, -6), kFaderBlock, 33);
  std::sort(got.begin(), got.end(), [](const tMsg& a, const tMsg& b) { return a.Channel < b.Channel; });
  EXPECT_EQ(got, (std::vector<tMsg>{level(ch[0], -6), level(ch[1], -6)}));
}

TEST_F(Widths, GangMarksReadOneTwoThreeInGroupOrderAndTwoAlone) {
  BuildWithGroups();
  tChannel* ch[3] = {Input(smMono, 0), Input(smMono, 1), Input(smMono, 2)};
  for (tChannel* c : ch) c->SetGangMember(2, false);
  EXPECT_EQ(ch[0]->GangEndFlag, 1);
  EXPECT_EQ(ch[1]->GangEndFlag, 2);
  EXPECT_EQ(ch[2]->GangEndFlag, 3);
  // A gang of one has no first or last member and reads 2, the same mark as a channel between two
  // others. The mark alone therefore does not tell how large the gang is.
  tChannel* alone = Input(smMono, 3);
  alone->SetGangMember(5, false);
  EXPECT_EQ(alone->GangEndFlag, 2);
  alone->SetGangMember(0, false);
  EXPECT_EQ(alone->GangEndFlag, 0);
}

// ---- Control groups and multis ----

class Groups : public Widths {
protected:
  void SetUp() override {
    Widths::SetUp();
    BuildWithGroups();
    cg = GroupOf(cgControlGroups, 0);
    ASSERT_NE(cg, nullptr);
    for (int i = 0; i < 2; ++i) {
      member[i] = Input(smMono, i);
      // The members start at 0 dB, so a level found later is directly what the group added.
      Change(FaderOf(member[i])->FaderControl, 0);
    }
  }
  // The switch takes a set of bits, bit 0 for the first control group: 1u | 2u puts the channel in
  // the first two. It is the whole membership and not an addition, so a bit left out takes the
  // channel out of that group.
  void Assign(tChannel* ch, uint32_t Groups) {
    tFaderModule* f = FaderOf(ch);
    Change(f->ControlGroupsControl[0], BitsFloat(int32_t(Groups)));
  }
  tControlGroup* cg = nullptr;
  tChannel* member[2] = {};
};

TEST_F(Groups, InTrimModeTheGroupFaderMovesTheTrimsAndInFaderModeTheFaders) {
  for (tChannel* m : member) Assign(m, 1u);
  ASSERT_EQ(cg->GroupMembers.Count(), 2);
  // PostFaderControl at 1 is trim mode: the group's level goes to the members' VCAs and their
  // faders stay where they are. At 0 the faders themselves are moved.
  Change(cg->PostFaderControl, 1);
  Queue(cg->FaderControl, 3);
  for (tChannel* m : member) {
    EXPECT_EQ(FaderOf(m)->VCAControl->OutputValue, 3);
    EXPECT_EQ(FaderOf(m)->FaderControl->OutputValue, 0);
  }
  // Back to fader mode: the level leaves the trims and goes into the faders.
  Change(cg->PostFaderControl, 0);
  for (tChannel* m : member) {
    EXPECT_EQ(FaderOf(m)->VCAControl->NextValue, 0);
    EXPECT_EQ(FaderOf(m)->FaderControl->NextValue, 3);
  }
  // A touched member and one in automation play are left alone.
  FaderOf(member[1])->FaderControl->States |= stTouched;
  Queue(cg->FaderControl, 5);
  // The group goes from 3 to 5 and the free member follows, while the touched one stays at 3.
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, 5);
  EXPECT_EQ(FaderOf(member[1])->FaderControl->NextValue, 3);
  // The touch is cleared before automation play is set, so that the next check has one reason
  // alone for the member to stay.
  FaderOf(member[1])->FaderControl->States &= uint8_t(~stTouched);
  FaderOf(member[1])->FaderControl->AutoMode = 2;
  Queue(cg->FaderControl, 6);
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, 6);
  EXPECT_EQ(FaderOf(member[1])->FaderControl->NextValue, 3);
  FaderOf(member[1])->FaderControl->AutoMode = 0;
}

// Changing the mode must not change what is heard. Before, the fader is at -10 and the trim at 0;
// afterwards the fader is at 0 and the trim at -10, so the sum is -10 both times.
TEST_F(Groups, SwitchingFromFaderToTrimModeAtMinusTenMovesFadersUpAndTrimsDown) {
  for (tChannel* m : member) Assign(m, 1u);
  EXPECT_EQ(cg->PostFaderControl->OutputValue, 1) << "a new control group trims";
  Change(cg->PostFaderControl, 0);
  Queue(cg->FaderControl, -10);
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, -10);
  Change(cg->PostFaderControl, 1);
  for (tChannel* m : member) {
    EXPECT_EQ(FaderOf(m)->FaderControl->NextValue, 0);
    EXPECT_EQ(FaderOf(m)->VCAControl->NextValue, -10);
  }
}

TEST_F(Groups, JoiningAGroupTakesItsLevelAndMuteAndLeavingGivesThemBack) {
  tFaderModule* f = FaderOf(member[0]);
  ASSERT_EQ(cg->PostFaderControl->OutputValue, 1) << "a new control group trims";
  Queue(cg->FaderControl, -10);
  Arrived();
  auto level = [&](float dB) { return tMsg{kFaderBlock, 33, 0, uint16_t(member[0]->nAudioChannel), W(DBToGain(dB))}; };
  // Joining through the channel's "CGs" switch: the VCA takes the group's
  // -10 dB and the engine hears the new level.
  EXPECT_EQ(Only(Change(f->ControlGroupsControl[0], BitsFloat(1)), kFaderBlock, 33), (std::vector<tMsg>{level(-10)}));
  EXPECT_EQ(f->VCAControl->OutputValue, -10);
  // The total is what the engine gets: the member's own fader at 0 dB plus the VCA at -10 dB.
  EXPECT_EQ(f->VCAFaderTotalControl->OutputValue, -10);
  EXPECT_EQ(member[0]->DataRec.ControlGroups, 1u);
  // Leaving puts it back at 0 dB.
  EXPECT_EQ(Only(Change(f->ControlGroupsControl[0], BitsFloat(0)), kFaderBlock, 33), (std::vector<tMsg>{level(0)}));
  EXPECT_EQ(f->VCAControl->OutputValue, 0);
  EXPECT_EQ(cg->GroupMembers.Count(), 0);
  // A group in fader mode leaves the VCA alone.
  Change(cg->PostFaderControl, 0);
  Change(f->ControlGroupsControl[0], BitsFloat(1));
  EXPECT_EQ(f->VCAControl->OutputValue, 0);
  Change(f->ControlGroupsControl[0], BitsFloat(0));
}

TEST_F(Groups, JoiningAMutedGroupMutesTheMemberAndLeavingOpensIt) {
  tControlGroup* cg2 = GroupOf(cgControlGroups, 1);
  ASSERT_NE(cg2, nullptr);
  tFaderModule* f = FaderOf(member[0]);
  // Both groups are muted before the channel joins either, so the mute has to come from joining
  // and not from a group's mute being pressed.
  Queue(cg->MuteControl, 1);
  Queue(cg2->MuteControl, 1);
  Arrived();
  const tMsg muted{kFaderBlock, kMute, 0, uint16_t(member[0]->nAudioChannel), 1};
  const tMsg open{kFaderBlock, kMute, 0, uint16_t(member[0]->nAudioChannel), 0};
  EXPECT_EQ(Only(Change(f->ControlGroupsControl[0], BitsFloat(1)), kFaderBlock, kMute), (std::vector<tMsg>{muted}));
  EXPECT_EQ(f->VCAMuteControl->OutputValue, 1);
  EXPECT_EQ(f->DisplayMuteControl->OutputValue, 1);
  // In both muted groups, leaving one keeps the channel muted by the other.
  Change(f->ControlGroupsControl[0], BitsFloat(1 | 2));
  // The set goes from both groups to the second alone. The mute stays on, so no message may go
  // out; an unmute followed by a new mute would open the channel for a moment.
  EXPECT_TRUE(Only(Change(f->ControlGroupsControl[0], BitsFloat(2)), kFaderBlock, kMute).empty());
  EXPECT_EQ(f->VCAMuteControl->OutputValue, 1);
  EXPECT_EQ(Only(Change(f->ControlGroupsControl[0], BitsFloat(0)), kFaderBlock, kMute), (std::vector<tMsg>{open}));
  EXPECT_EQ(f->VCAMuteControl->OutputValue, 0);
  // A muted group at -10 dB changes level and mute at once: the engine is
  // told so before either.
  Queue(cg->FaderControl, -10);
  Arrived();
  const auto got = Change(f->ControlGroupsControl[0], BitsFloat(1));
  ASSERT_FALSE(got.empty());
  // The position matters and not just the presence: parameter 35 has to be the first message,
  // ahead of both the level and the mute.
  EXPECT_EQ(got.front(), (tMsg{kFaderBlock, 35, 0, uint16_t(member[0]->nAudioChannel), 1}));
  EXPECT_EQ(Only(got, kFaderBlock, kMute), (std::vector<tMsg>{muted}));
  EXPECT_EQ(f->VCAControl->OutputValue, -10);
}

TEST_F(Groups, AnAutoMuteGroupMutesAChannelThatJoinsAndOpensItWhenItLeaves) {
  tFaderModule* f = FaderOf(member[0]);
  Change(cg->AutoMuteControl, 1);
  // The channel mute follows on the next tick, through the input queue.
  auto assign = [&](uint32_t Groups) {
    f->ControlGroupsControl[0]->SetFromSurfaceNow(false, BitsFloat(int32_t(Groups)));
    // The assignment above is made at once, but the mute it causes waits for the tick. Without
    // this call the engine would have nothing to report yet.
    ServiceRTControls();
    return Only(Arrived(), kFaderBlock, kMute);
  };
  const tMsg muted{kFaderBlock, kMute, 0, uint16_t(member[0]->nAudioChannel), 1};
  const tMsg open{kFaderBlock, kMute, 0, uint16_t(member[0]->nAudioChannel), 0};
  EXPECT_EQ(assign(1), (std::vector<tMsg>{muted}));
  // An auto-mute group works on the channel's own mute, unlike a muted group, which holds the
  // member through VCAMuteControl.
  EXPECT_EQ(f->ChannelMuteControl->OutputValue, 1);
  EXPECT_EQ(assign(0), (std::vector<tMsg>{open}));
  EXPECT_EQ(f->ChannelMuteControl->OutputValue, 0);
  // A recalled membership leaves the channel mute alone.
  f->ControlGroupsControl[0]->Changes |= chRecall;
  EXPECT_TRUE(assign(1).empty());
  EXPECT_EQ(f->ChannelMuteControl->OutputValue, 0);
}

TEST_F(Groups, UnmutingLeavesAMemberMutedThatAnotherMutedGroupHolds) {
  tControlGroup* cg2 = GroupOf(cgControlGroups, 1);
  // The first member is in both groups and the second in the first group alone. When the first
  // group opens, the two must part ways.
  Assign(member[0], 1u | 2u);
  Assign(member[1], 1u);
  ASSERT_EQ(cg2->GroupMembers.Count(), 1);
  Queue(cg->MuteControl, 1);
  Queue(cg2->MuteControl, 1);
  const auto muted = Only(Arrived(), kMute);
  EXPECT_EQ(FaderOf(member[0])->VCAMuteControl->OutputValue, 1);
  EXPECT_EQ(FaderOf(member[1])->VCAMuteControl->OutputValue, 1);
  const auto got = Queue(cg->MuteControl, 0);
  EXPECT_EQ(FaderOf(member[0])->VCAMuteControl->OutputValue, 1);
  EXPECT_EQ(FaderOf(member[1])->VCAMuteControl->OutputValue, 0);
  // The engine hears the unmute of the second member only.
  EXPECT_EQ(Only(got, kMute), (std::vector<tMsg>{{kFaderBlock, kMute, 0, uint16_t(member[1]->nAudioChannel), 0}}));
}

TEST_F(Groups, AGroupSoloWithoutMembersSnapsBackAndShowsTheCommonSolo) {
  // The group has no members yet, so there is nothing to solo and the switch goes back to 0.
  Queue(cg->SoloControl, 1);
  EXPECT_EQ(cg->SoloControl->OutputValue, 0);
  for (tChannel* m : member) Assign(m, 1u);
  Queue(FaderOf(member[0])->SoloControl, 1);
  // The group's solo is worked out from its members when this is called: it is on if each of them
  // is soloed. The test calls it after each change to see the new state.
  cg->CheckSolos();
  EXPECT_EQ(cg->SoloControl->OutputValue, 0) << "one on and one off shows off";
  Queue(FaderOf(member[1])->SoloControl, 1);
  cg->CheckSolos();
  EXPECT_EQ(cg->SoloControl->OutputValue, 1);
}

TEST_F(Groups, AMultiMovesItsMembersAndKeepsTheirOwnMutes) {
  tControlGroup* mg = GroupOf(cgMultis, 0);
  ASSERT_NE(mg, nullptr);
  tChannel* multi = AsChannel(mg->Parent);
  member[0]->JoinMultiChannel(multi->ID(), 0);
  member[1]->JoinMultiChannel(multi->ID(), 2);
  // The members sit at positions 0 and 2, so the count is the highest position plus one and not
  // the number of members. Code that walks the members has to expect null in between.
  ASSERT_EQ(mg->GroupMembers.Count(), 3);
  EXPECT_EQ(mg->GroupMembers.Member(1), nullptr) << "members keep their positions";
  EXPECT_EQ(member[1]->DataRec.MultiChannelID, multi->ID());
  Queue(mg->FaderControl, -6);
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, -6);
  EXPECT_EQ(FaderOf(member[1])->FaderControl->NextValue, -6);
  // A member muted on its own stays muted when the multi unmutes.
  Queue(FaderOf(member[0])->ChannelMuteControl, 1);
  // Tells the multi that this member was muted on its own. The multi's unmute further down then
  // passes it by and opens the other member alone.
  mg->CheckMGMutes(FaderOf(member[0]));
  Queue(mg->MuteControl, 1);
  EXPECT_EQ(FaderOf(member[1])->ChannelMuteControl->OutputValue, 1);
  Queue(mg->MuteControl, 0);
  EXPECT_EQ(FaderOf(member[0])->ChannelMuteControl->OutputValue, 1);
  EXPECT_EQ(FaderOf(member[1])->ChannelMuteControl->OutputValue, 0);
  // Leaving the multi: its changes no longer reach the member.
  member[1]->JoinMultiChannel(0, -1);
  EXPECT_EQ(member[1]->DataRec.MultiChannelID, 0);
  Queue(mg->FaderControl, -10);
  // The member keeps the level that it had when it left, -6, and does not go back to an earlier
  // one.
  EXPECT_EQ(FaderOf(member[1])->FaderControl->NextValue, -6);
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, -10);
}

TEST_F(Groups, TheMultiSwitchJoinsTheMultiAtItsIndexAndItsFaderThenMovesTheMember) {
  tControlGroup* mg = GroupOf(cgMultis, 0);
  ASSERT_NE(mg, nullptr);
  tChannel* multi = AsChannel(mg->Parent);
  // The position goes in the upper 16 bits and the multi's channel ID in the lower. Position 0 is
  // then the bare ID, which still differs from the 0 that means no multi.
  auto ref = [&](int Index) { return BitsFloat(int32_t(uint32_t(Index) << 16 | multi->ID())); };
  tController* sw0 = FaderOf(member[0])->MultiChannelControl;
  tController* sw1 = FaderOf(member[1])->MultiChannelControl;
  ASSERT_TRUE(sw0 && sw1);
  Change(sw0, ref(0));
  Change(sw1, ref(1));
  EXPECT_EQ(member[0]->DataRec.MultiChannelID, multi->ID());
  EXPECT_EQ(member[1]->DataRec.MultiChannelIndex, 1);
  ASSERT_EQ(mg->GroupMembers.Count(), 2);
  EXPECT_EQ(mg->GroupMembers.Member(1), FaderOf(member[1]));
  // The multi's fader reaches both members at the engine.
  auto got = Only(Queue(mg->FaderControl, -8), kFaderBlock, 33);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(FaderOf(member[1])->FaderControl->OutputValue, -8);
  // A member moved to another position is at the new one only.
  Change(sw1, ref(3));
  // The old position has to be cleared. If it were not, the member would be in the list twice and
  // get each change of the multi twice.
  EXPECT_EQ(mg->GroupMembers.Member(1), nullptr);
  EXPECT_EQ(mg->GroupMembers.Member(3), FaderOf(member[1]));
  // A member taking a position held by another puts that one out.
  Change(sw0, ref(3));
  EXPECT_EQ(mg->GroupMembers.Member(3), FaderOf(member[0]));
  EXPECT_EQ(member[1]->DataRec.MultiChannelID, 0);
  // The member that was put out has its own switch reset as well, so that the switch and the
  // channel's data agree.
  EXPECT_EQ(sw1->OutputValue, 0);
  // Switched to 0 the member leaves; a reference to a channel that is no
  // multi goes back to 0.
  Change(sw0, 0);
  EXPECT_EQ(member[0]->DataRec.MultiChannelID, 0);
  EXPECT_EQ(mg->GroupMembers.Member(3), nullptr);
  Queue(mg->FaderControl, -2);
  // The fader stays at -8 from the earlier move, since the member had already left when the multi
  // went to -2.
  EXPECT_EQ(FaderOf(member[0])->FaderControl->OutputValue, -8);
  // The lower half names an ordinary input here, so no multi is found and the switch does not keep
  // the value.
  Change(sw0, BitsFloat(int32_t(member[1]->ID())));
  EXPECT_EQ(sw0->OutputValue, 0);
  EXPECT_EQ(member[0]->DataRec.MultiChannelID, 0);
}

TEST_F(Groups, MultiMembersShareLinkedChangesAndABankCopyIsMarkedNotGanged) {
  tControlGroup* mg = GroupOf(cgMultis, 0);
  tChannel* multi = AsChannel(mg->Parent);
  member[0]->JoinMultiChannel(multi->ID(), 0);
  member[1]->JoinMultiChannel(multi->ID(), 1);
  EXPECT_EQ(multi->GetMultiCount(), 2);
  EXPECT_EQ(multi->GetMultiMember(1), member[1]);
  EXPECT_EQ(member[1]->GetMainChannel(), multi);
  tController* trim0 = Ctl(member[0], mtInput, 0, ci::input::Trim);
  tController* trim1 = Ctl(member[1], mtInput, 0, ci::input::Trim);
  member[0]->CopyControllerUpdate(trim0->ID, 4, false, false, false, false, /*CopyingToBank=*/true, false);
  // The mark is checked before the tick, while the change is still waiting.
  EXPECT_TRUE(trim1->Changes & chNotGanged) << "a bank copy";
  ServiceRTControls();
  EXPECT_EQ(trim1->OutputValue, 4);
  // An unlinked member keeps its own value.
  member[1]->DataRec.MultiLinked = 0;
  member[0]->CopyControllerUpdate(trim0->ID, 8, false, false, false, false, false, false);
  ServiceRTControls();
  // The value 8 was sent to the linked members. This one is no longer linked, so it still has the
  // 4 from the bank copy although it remains in the multi.
  EXPECT_EQ(trim1->OutputValue, 4);
}

TEST_F(Groups, AMultiFaderMovesTheGangOfItsFirstMemberUnlessMarkedNotGanged) {
  tControlGroup* mg = GroupOf(cgMultis, 0);
  tChannel* multi = AsChannel(mg->Parent);
  tChannel* ganged = Input(smMono, 2);
  Change(FaderOf(ganged)->FaderControl, 0);
  // The third input is not in the multi at all. It shares gang 4 with the first member, so the
  // multi can reach it through that member alone.
  member[0]->JoinMultiChannel(multi->ID(), 0);
  member[0]->SetGangMember(4, false);
  ganged->SetGangMember(4, false);
  Queue(mg->FaderControl, -3);
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, -3);
  EXPECT_EQ(FaderOf(ganged)->FaderControl->NextValue, -3);
  // The same move marked not ganged (a bank's copy) stays in the multi.
  mg->FaderControl->Changes |= chNotGanged;
  // The mark is set on the control before the value goes in, so that it travels with this one
  // move. The ganged channel stays at -3 while the member goes to -9.
  mg->FaderControl->SurfaceInput(CurrentAutomationTime(), -9);
  ServiceRTControls();
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, -9);
  EXPECT_EQ(FaderOf(ganged)->FaderControl->NextValue, -3);
}

TEST_F(Groups, AGroupSoloInSingleModeSolosEveryMemberAndEndsOtherSolos) {
  tSoloModule* solo = SoloModules[0];
  ASSERT_NE(solo, nullptr);
  Change(solo->SoloSingleControl, 1);
  tChannel* outsider = Input(smMono, 3);
  Queue(FaderOf(outsider)->SoloControl, 1);
  for (tChannel* m : member) Assign(m, 1u);
  Queue(cg->SoloControl, 1);
  ServiceRTControls();
  // The members' solos are driven, so one does not end the other.
  EXPECT_EQ(FaderOf(member[0])->SoloControl->OutputValue, 1);
  EXPECT_EQ(FaderOf(member[1])->SoloControl->OutputValue, 1);
  EXPECT_EQ(FaderOf(outsider)->SoloControl->OutputValue, 0);
  // Two solos in single mode: the members that a group brings on count as one action, while the
  // solo that was on before is ended.
  EXPECT_EQ(solo->ActiveSolos.size(), 2u);
}

TEST_F(Groups, TheMultiBackstopSolosOnlyWhileTheFaderRestsAtTheTriggerPosition) {
  tControlGroup* mg = GroupOf(cgMultis, 0);
  member[0]->JoinMultiChannel(AsChannel(mg->Parent)->ID(), 0);
  // The start settings and the options belong to the whole program and not to this console, so
  // they are put back at the end.
  const tFaderStartSettings saved = FaderStartSettings;
  const uint16_t misc = ConsoleRec.MiscOptions;
  ConsoleRec.MiscOptions |= uint16_t(1u << 15);
  SetFaderStartSettings(10, 3, 20, 10);
  TimedBackStopFaders().clear();
  struct Case {
    float dB;
    bool soloed;
  } cases[] = {{-150, true}, {-60, false}};  // raw positions 0 and 7 against trigger 3
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dB);
    Change(mg->FaderControl, c.dB);
    mg->FaderControl->States |= stTouched;
    // The arguments after the parameter are the old position, the new one, then the lower and the
    // upper threshold. Falling from 12 to 1 passes the lower threshold of 10 and starts the
    // fader's timer.
    mg->CheckFaderStarts(33, 12, 1, 10, 20);
    ASSERT_EQ(TimedBackStopFaders().size(), 1u);
    // After three ticks the timer has run out in both cases. What decides then is the position the
    // fader really has: 0 is within the trigger of 3 and solos, 7 is above it and does not.
    for (int tick = 0; tick < 3; ++tick) ServiceBackstopFaderTimers();
    ServiceRTControls();
    EXPECT_TRUE(TimedBackStopFaders().empty());
    EXPECT_EQ(mg->BackstopSoloed, c.soloed);
    EXPECT_EQ(FaderOf(member[0])->SoloControl->OutputValue, c.soloed ? 1 : 0);
    // Rising past the trigger ends the backstop's solo.
    mg->CheckFaderStarts(33, 1, 12, 10, 20);
    ServiceRTControls();
    EXPECT_FALSE(mg->BackstopSoloed);
    EXPECT_EQ(FaderOf(member[0])->SoloControl->OutputValue, 0);
    // The touch set for this case is taken off again, so the next case sets its level on an
    // untouched fader.
    mg->FaderControl->States &= uint8_t(~stTouched);
  }
  FaderStartSettings = saved;
  ConsoleRec.MiscOptions = misc;
}

TEST_F(Groups, AGroupDrivenTrimAndAGainTrackingCorrectionKeepTheirOwnMeanings) {
  // Change flag 0x0010 marks both a change driven by a group and the
  // socket's gain-tracking correction of an input trim; each must still
  // reach the engine as itself.
  constexpr uint8_t kTrimCorrection = 29;
  for (tChannel* m : member) Assign(m, 1u);
  Change(cg->PostFaderControl, 1);
  tController* inputTrim = Ctl(member[0], mtInput, 0, ci::input::Trim);
  ASSERT_NE(inputTrim, nullptr);

  // The group's trim is driven, so it carries the shared flag. It has to come out as a level of
  // the fader block and not as a correction in the input block.
  const auto driven = Queue(cg->FaderControl, 4);
  EXPECT_EQ(FaderOf(member[0])->VCAControl->OutputValue, 4);
  EXPECT_TRUE(Only(driven, kInputBlock, kTrimCorrection).empty()) << "a group trim is no input trim correction";
  EXPECT_FALSE(Only(driven, kFaderBlock, 33).empty()) << "the group trim moves the member's level";

  // Set by hand to make the next change a correction. The engine then gets parameter 29 in place
  // of the plain trim, not in addition to it.
  inputTrim->Changes |= chDriven;
  const auto corrected = Change(inputTrim, -3);
  EXPECT_FALSE(Only(corrected, kInputBlock, kTrimCorrection).empty());
  EXPECT_TRUE(Only(corrected, kInputBlock, ci::input::Trim).empty());

  // The operator's own trim move afterwards is a plain trim again, and the
  // group still drives the member's level.
  const auto own = Change(inputTrim, -1);
  // The test does not clear the flag itself. That a plain trim goes out shows that the flag was
  // used up by the change it belonged to; if it stayed, the operator's moves would be sent as
  // corrections.
  EXPECT_FALSE(Only(own, kInputBlock, ci::input::Trim).empty());
  EXPECT_TRUE(Only(own, kInputBlock, kTrimCorrection).empty());
  Queue(cg->FaderControl, 6);
  EXPECT_EQ(FaderOf(member[0])->VCAControl->OutputValue, 6);
}

TEST_F(Groups, JoinModeLetsTheChannelJoinSwitchesAddAndTakeOutMembers) {
  std::vector<bool> lcds;
  ModelSurfaceHooks.SwitchJoinMode = [&](bool on) { lcds.push_back(on); };
  bool allowed = true;
  // Join mode asks for live security class 4. The hook reads the local when asked, so the end of
  // the test can lock it without setting the hook again.
  ModelConsoleHooks.CheckLiveSecurity = [&](int cls, int) { return cls == 4 && allowed; };
  tController* join = FaderOf(member[0])->FindController(0, ci::fader::JoinLeave);
  ASSERT_TRUE(join && cg->JoinControl);

  // Without a group in join mode a channel's join switch does not stay on.
  Queue(join, 1);
  EXPECT_EQ(join->OutputValue, 0);
  EXPECT_EQ(cg->GroupMembers.Count(), 0);

  Queue(cg->JoinControl, 1);
  // A join switch that is on reads 128 and not 1, so code that tests for it has to compare with 0
  // or with 128.
  EXPECT_EQ(cg->JoinControl->OutputValue, 128);
  // JoiningControlGroup holds the index of the group, and 0 is the first group. No group therefore
  // has a value of its own, kNoJoiningGroup.
  EXPECT_EQ(JoiningControlGroup, 0);
  EXPECT_EQ(lcds, (std::vector<bool>{true}));
  Queue(join, 1);
  EXPECT_EQ(cg->GroupMembers.Count(), 1);
  EXPECT_EQ(member[0]->DataRec.ControlGroups & 1u, 1u);
  Queue(join, 0);
  EXPECT_EQ(cg->GroupMembers.Count(), 0);

  // Another group takes join mode over; a second press ends it.
  tControlGroup* cg2 = GroupOf(cgControlGroups, 1);
  Queue(cg2->JoinControl, 1);
  EXPECT_EQ(cg->JoinControl->OutputValue, 0);
  EXPECT_EQ(JoiningControlGroup, 1);
  Queue(join, 1);
  EXPECT_EQ(cg2->GroupMembers.Count(), 1);
  EXPECT_EQ(cg->GroupMembers.Count(), 0);
  Queue(cg2->JoinControl, 1);
  EXPECT_EQ(cg2->JoinControl->OutputValue, 0);
  EXPECT_EQ(JoiningControlGroup, kNoJoiningGroup);
  // Taking over from one group to the next sends true again without a false in between; false
  // comes when join mode really ends.
  EXPECT_EQ(lcds, (std::vector<bool>{true, true, false}));

  // The operator lock keeps join mode off.
  allowed = false;
  Queue(cg->JoinControl, 1);
  EXPECT_EQ(cg->JoinControl->OutputValue, 0);
  EXPECT_EQ(JoiningControlGroup, kNoJoiningGroup);
}

TEST_F(Groups, WithAnAuxOnTheFadersTheGroupsAuxSendMovesTheMembersSendsOfThatAux) {
  for (tChannel* m : member) Assign(m, 1u);
  tChannel* aux = Output(cgAuxOutputs, smMono);
  ASSERT_NE(aux, nullptr);
  const uint8_t auxNumber = uint8_t(aux->ID() & 0xFF);
  // The aux number is the band of the send that feeds that aux, so this is the member's send to
  // the aux chosen above.
  auto gain = [&](tChannel* m) { return ModuleOf<tAuxSendModule>(m, mtAuxSend, auxNumber)->GainControl; };
  for (tChannel* m : member) Change(gain(m), -10);

  // Without an aux on the faders the group's send readout starts again.
  Queue(cg->AuxSendControl, 5);
  EXPECT_EQ(cg->AuxSendControl->OutputValue, 0) << "input members start at 0 dB";
  // The group's send control has nothing to move while no aux is on the faders, so the member's
  // send stays where it was.
  EXPECT_EQ(gain(member[0])->OutputValue, -10);

  Change(FaderOf(aux)->FindController(0, ci::fader::SendsToFaders), 1);
  ASSERT_NE(SendsToFaders.AuxOutput, nullptr);
  bool updateCues = true;
  ModelSnapshotHooks.AutoUpdateCues = [&] { return updateCues; };
  FaderOf(member[1])->FaderControl->States |= stTouched;  // touched faders do not hold sends back
  // The move is relative: the readout goes from 0 to 3, and each send goes from -10 to -7.
  cg->AuxSendControl->SetFromSurface(false, 3);
  ServiceRTControls();
  EXPECT_TRUE(gain(member[0])->Changes & chUpdateCues);
  const auto got = Arrived();
  for (tChannel* m : member) EXPECT_EQ(gain(m)->OutputValue, -7);
  EXPECT_FALSE(Only(got, 36).empty()) << "the new send gains reach the engine";
  FaderOf(member[1])->FaderControl->States &= uint8_t(~stTouched);

  // A touched send is left alone.
  gain(member[1])->States |= stTouched;
  Queue(cg->AuxSendControl, 1);
  // The readout goes from 3 down to 1, so the free send goes from -7 to -9 and the touched one
  // stays.
  EXPECT_EQ(gain(member[0])->OutputValue, -9);
  EXPECT_EQ(gain(member[1])->OutputValue, -7);
  gain(member[1])->States &= uint8_t(~stTouched);
  // SendsToFaders is shared state outside the channel. It is switched off here so that the aux
  // does not stay on the faders.
  Change(FaderOf(aux)->FindController(0, ci::fader::SendsToFaders), 0);
}

TEST_F(Groups, TheTwoSetsValuesMakeTheGroupChannelsSets) {
  tChannel* group = AsChannel(cg->Parent);
  ASSERT_TRUE(cg->ChannelSetsControl[0] && cg->ChannelSetsControl[1]);
  // The first control gives the lower 24 sets and the second the upper 8: 3 shifted up by 24 bits,
  // together with 5, makes 0x03000005.
  Change(cg->ChannelSetsControl[0], BitsFloat(0x000005));
  Change(cg->ChannelSetsControl[1], BitsFloat(0x000003));
  EXPECT_EQ(group->DataRec.ChannelSets, 0x03000005u);
}

TEST_F(Groups, AGroupsFaderAndMuteFireTheGroupChannelsMacros) {
  tChannel* group = AsChannel(cg->Parent);
  // The addresses of these cells stand for macros. They are handed to the hooks and turned back
  // into an index there, so the order in which they fired can be compared as 0 to 3.
  int cell[4] = {};
  group->DataRec.FaderUpMacro = reinterpret_cast<tMacro*>(&cell[0]);
  group->DataRec.FaderDownMacro = reinterpret_cast<tMacro*>(&cell[1]);
  group->DataRec.MuteOnMacro = reinterpret_cast<tMacro*>(&cell[2]);
  group->DataRec.MuteOffMacro = reinterpret_cast<tMacro*>(&cell[3]);
  std::vector<int> fired;
  ModelExtControlHooks.FaderMacroTriggered = [&](tMacro* m, uint8_t, uint8_t) { fired.push_back(int(reinterpret_cast<int*>(m) - cell)); };
  ModelExtControlHooks.MuteMacroTriggered = [&](tMacro* m) { fired.push_back(int(reinterpret_cast<int*>(m) - cell)); };
  // From 10 to 30 the fader passes the upper threshold of 20, which fires the up macro. On the way
  // down it is the lower threshold of 12 that counts; a move from 14 to 16 passes neither.
  cg->CheckFaderStarts(33, 10, 30, 12, 20);  // up through the upper threshold
  cg->CheckFaderStarts(33, 30, 5, 12, 20);   // down through the lower one
  cg->CheckFaderStarts(33, 14, 16, 12, 20);  // between: nothing
  Queue(cg->MuteControl, 1);
  cg->CheckFaderStarts(34, 0, 1, 12, 20);
  Queue(cg->MuteControl, 0);
  cg->CheckFaderStarts(34, 1, 0, 12, 20);
  EXPECT_EQ(fired, (std::vector<int>{0, 1, 2, 3}));
  // The cells are local to this test. The channel must not keep pointers to them once the test has
  // ended.
  group->DataRec.FaderUpMacro = group->DataRec.FaderDownMacro = nullptr;
  group->DataRec.MuteOnMacro = group->DataRec.MuteOffMacro = nullptr;
}

// ---- Solo ----

class Solo : public Widths {
protected:
  void SetUp() override {
    Widths::SetUp();
    BuildWithGroups();
    // The solo modules exist once BuildWithGroups has created the modules, so this has to come
    // after it.
    solo = SoloModules[0];
    ASSERT_NE(solo, nullptr);
  }
  tController* SoloOf(tChannel* ch) { return FaderOf(ch)->SoloControl; }
  tSoloModule* solo = nullptr;
};

TEST_F(Solo, InSingleModeTheLastSoloIsTheOnlyOne) {
  Change(solo->SoloSingleControl, 1);
  Queue(SoloOf(Input(smMono, 0)), 1);
  Queue(SoloOf(Input(smMono, 1)), 1);
  EXPECT_EQ(SoloOf(Input(smMono, 0))->OutputValue, 0);
  EXPECT_EQ(SoloOf(Input(smMono, 1))->OutputValue, 1);
  EXPECT_EQ(solo->ActiveSolos, (std::vector<tController*>{SoloOf(Input(smMono, 1))}));
  // The clear switch is also a lamp: it reads 1 while a solo is active and goes to 0 with the last
  // one.
  EXPECT_EQ(solo->SoloClearControl->OutputValue, 1);
  Queue(SoloOf(Input(smMono, 1)), 0);
  EXPECT_TRUE(solo->ActiveSolos.empty());
  EXPECT_EQ(solo->SoloClearControl->OutputValue, 0);
}

TEST_F(Solo, WithoutSingleModeSolosAddUpAndClearingEndsThemAll) {
  Queue(SoloOf(Input(smMono, 0)), 1);
  Queue(SoloOf(Input(smMono, 1)), 1);
  EXPECT_EQ(solo->ActiveSolos.size(), 2u);
  // The clear switch is at 1 while solos are on, so pressing it means setting it to 0.
  Queue(solo->SoloClearControl, 0);
  EXPECT_TRUE(solo->ActiveSolos.empty());
  EXPECT_EQ(SoloOf(Input(smMono, 0))->OutputValue, 0);
  EXPECT_EQ(SoloOf(Input(smMono, 1))->OutputValue, 0);
}

TEST_F(Solo, SingleModeBringsTheOutputSoloBackAfterAnInputSolo) {
  ConsoleRec.MiscOptions |= 1u << 6;
  Change(solo->SoloSingleControl, 1);
  tChannel* aux = tConsole::FindGroup(cgAuxOutputs)->Channel(0);
  Queue(SoloOf(aux), 1);
  // The module remembers the last output solo apart from the active ones. The input solo below
  // takes the aux out of the active solos, and this is what brings it back once that solo ends.
  EXPECT_EQ(solo->LastOutputSoloControl, SoloOf(aux));
  Queue(SoloOf(Input(smMono, 0)), 1);
  EXPECT_EQ(SoloOf(aux)->OutputValue, 0);
  Queue(SoloOf(Input(smMono, 0)), 0);
  ServiceRTControls();
  EXPECT_EQ(SoloOf(aux)->OutputValue, 1);
}

TEST_F(Solo, SoloInPlaceCutsTheInputsNotSoloedButNeverASoloSafeOne) {
  tChannel* soloed = Input(smMono, 0);
  tChannel* cut = Input(smMono, 1);
  tChannel* safe = Input(smMono, 2);
  Change(FaderOf(safe)->SoloSafeControl, 1);
  Change(solo->SoloInPlaceControl, 1);
  EXPECT_TRUE(SoloInPlaceActive());
  const auto got = Only(Queue(SoloOf(soloed), 1), kMute);
  // Answers -1 when the channel got no mute message, so that an explicit 0 for open can be told
  // from silence.
  auto muteOf = [&](tChannel* ch) -> int {
    for (const tMsg& m : got)
      if (m.Module == kFaderBlock && m.Channel == ch->nAudioChannel) return int(m.Data);
    return -1;
  };
  EXPECT_EQ(muteOf(cut), 1);
  // The solo-safe channel is told 0 like the soloed one, though it is not soloed itself.
  EXPECT_EQ(muteOf(safe), 0);
  EXPECT_EQ(muteOf(soloed), 0);
  EXPECT_EQ(solo->InputsSoloed, 1);
  // The last solo off opens them all again.
  const auto off = Only(Queue(SoloOf(soloed), 0), kMute);
  for (const tMsg& m : off) EXPECT_EQ(m.Data, 0u) << m;
  // The loop above would also pass with no messages at all, so this check is what shows that the
  // channels were opened.
  EXPECT_FALSE(off.empty());
}

TEST_F(Solo, AFLAndPFLGiveEveryStripItsSoloTapAndASoloSwitchesItsFeed) {
  constexpr uint8_t kFeedModule = 4, kFeedSwitch = 37, kFeedTap = 38;
  constexpr uint32_t kPFLTap = 0x1600;
  tChannel* in = Input(smMono, 0);
  tChannel* buss = AsChannel(solo->Parent);
  // The input's own section: other types' channels share engine numbers.
  const uint16_t section = uint16_t(EngineSectionOfGroup(cgInputs1) << 12);
  // Collects the tap points sent for this input. The engine channel number alone is not enough to
  // find it: the top four bits of the band name the section and keep out other types with the same
  // number.
  auto tapsOf = [&](const std::vector<tMsg>& got) {
    std::vector<uint32_t> taps;
    for (const tMsg& m : got)
      if (m.Module == kFeedModule && m.Parameter == kFeedTap && m.Channel == in->nAudioChannel &&
          (m.Band & 0xF000) == section)
        taps.push_back(m.Data);
    return taps;
  };
  const auto aflMsgs = Change(solo->SoloAFLControl, 1);
  const auto afl = tapsOf(aflMsgs);
  // One tap for each leg of the solo buss, although the input itself is mono.
  ASSERT_EQ(afl.size(), size_t(StereoModeSignals(buss->StereoMode())));
  for (uint32_t t : afl) EXPECT_NE(t, kPFLTap);
  EXPECT_EQ(tapsOf(Change(solo->SoloAFLControl, 0)), std::vector<uint32_t>(afl.size(), kPFLTap));
  // A solo closes the channel's feed switches into the solo buss (0 is on).
  const auto on = Only(Queue(FaderOf(in)->SoloControl, 1), kFeedModule, kFeedSwitch);
  ASSERT_FALSE(on.empty());
  for (const tMsg& m : on) {
    EXPECT_EQ(m.Module, kFeedModule);
    EXPECT_EQ(m.Band & 0xF000, section);
    EXPECT_EQ(m.Channel, in->nAudioChannel);
    EXPECT_EQ(m.Data, 0u);
  }
  EXPECT_EQ(solo->ActiveSolos, (std::vector<tController*>{FaderOf(in)->SoloControl}));
}

TEST_F(Solo, TheDelayGoesToEveryLegOfTheSoloBussOnlyWhileSwitchedOn) {
  tChannel* buss = AsChannel(solo->Parent);
  // The expected messages cover MaxSignals legs and not just the present width, so legs that a
  // wider solo mode would use are set as well.
  auto delays = [&](float Seconds) {
    std::vector<tMsg> want;
    for (int leg = 0; leg < solo->MaxSignals; ++leg)
      want.push_back({19, 8, 0x1000, uint16_t(buss->nAudioChannel + leg), W(Seconds)});
    return want;
  };
  EXPECT_EQ(Only(Change(solo->DelayControl, 0.5f), 8), delays(0)) << "off: no delay";
  // The expected delay is read back from the control instead of being taken as 0.5, so the check
  // holds whatever value the control settled on.
  EXPECT_EQ(Only(Change(solo->DelaySwitchControl, 1), 8), delays(solo->DelayControl->OutputValue));
  EXPECT_EQ(Only(Change(solo->DelaySwitchControl, 0), 8), delays(0));
}

// ---- What the monitor matrix hears ----

class SoloSources : public Solo {
protected:
  void SetUp() override {
    Solo::SetUp();
    ASSERT_NE(ControlRoomModule, nullptr);
    // Borrowed: the control room module owns the matrix, so the pointer is good for as long as
    // this console stands.
    matrix = ControlRoomModule->MonitorMatrix.get();
    ASSERT_NE(matrix, nullptr);
  }
  // The route of each leg of the source on the matrix, input by input.
  std::vector<int32_t> HeardRoutes() const {
    // The matrix inputs are counted from 1. An input without a feed gives null and is left out, so
    // the list is as long as the source has legs.
    std::vector<int32_t> v;
    for (int n = 1; n <= tMonitorMatrix::kInputs; ++n)
      if (const tFeedMatrix* f = matrix->InputFeed(n)) v.push_back(f->SignalID);
    return v;
  }
  // The channel goes in the upper half of the route and the leg in steps of 256: the third leg, k
  // = 2, adds 0x200.
  static int32_t Leg(const tChannel* ch, int k) { return int32_t(uint32_t(ch->ID()) << 16) + k * 256; }
  tMonitorMatrix* matrix = nullptr;
};

TEST_F(SoloSources, ASoloGivesTheMatrixToTheSoloBussAndTheLastSoloOffGivesItBack) {
  tChannel* buss = AsChannel(solo->Parent);
  tChannel* in = Input(smMono, 0);
  EXPECT_FALSE(SoloUsesMonitorMatrix());
  const auto got = Queue(SoloOf(in), 1);
  EXPECT_TRUE(SoloUsesMonitorMatrix());
  ASSERT_NE(solo->CurrentSource, nullptr);
  // The second source is the solo buss itself and the first the no-solo source. CurrentSource
  // points at whichever of them the matrix hears.
  EXPECT_EQ(solo->CurrentSource, solo->AudioSources[1].get());
  std::vector<int32_t> legs;
  for (int k = 0; k < buss->StereoMode(); ++k) legs.push_back(Leg(buss, k));
  EXPECT_EQ(HeardRoutes(), legs);
  // The engine hears each matrix input's new source.
  size_t routed = 0;
  // Messages with data 0 clear an input and are not counted, so what is left is one route for each
  // leg of the buss.
  for (const tMsg& m : Only(got, 8, 0)) routed += m.Data != 0;
  EXPECT_EQ(routed, size_t(buss->StereoMode()));
  Queue(SoloOf(in), 0);
  EXPECT_FALSE(SoloUsesMonitorMatrix());
  // Back to monitoring: with no source button on, the matrix hears the
  // solo busses' no-solo sources, not the solo buss.
  for (int32_t r : HeardRoutes())
    for (int32_t leg : legs) EXPECT_NE(r, leg);
  EXPECT_EQ(solo->CurrentSource, solo->AudioSources[0].get());
}

TEST_F(SoloSources, SoloToSpeakersOffOrInPlaceKeepsTheMatrixForMonitoring) {
  Change(solo->ToSpeakersOffControl, 1);
  Queue(SoloOf(Input(smMono, 0)), 1);
  EXPECT_FALSE(SoloUsesMonitorMatrix());
  Queue(SoloOf(Input(smMono, 0)), 0);
  // Each setting is taken back before the next one is tried, so solo in place has to keep the
  // matrix by itself.
  Change(solo->ToSpeakersOffControl, 0);
  Change(solo->SoloInPlaceControl, 1);
  Queue(SoloOf(Input(smMono, 0)), 1);
  EXPECT_FALSE(SoloUsesMonitorMatrix());
  Queue(SoloOf(Input(smMono, 0)), 0);
  Change(solo->SoloInPlaceControl, 0);
}

TEST_F(SoloSources, WithNothingSoloedTheMatrixHearsTheNoSoloSource) {
  tChannel* aux = Output(cgAuxOutputs, smMono);
  ASSERT_NE(aux, nullptr);
  Change(solo->NoSoloSourceControl, BitsFloat(Leg(aux, 0)));
  // The choice is also kept as the input route of the solo buss's own channel.
  EXPECT_EQ(AsChannel(solo->Parent)->DataRec.InputRoute, Leg(aux, 0));
  ASSERT_NE(solo->AudioSources[0], nullptr);
  EXPECT_EQ(solo->CurrentSource, solo->AudioSources[0].get());
  EXPECT_EQ(HeardRoutes(), (std::vector<int32_t>{Leg(aux, 0)}));
  // No channel named: no no-solo source.
  Change(solo->NoSoloSourceControl, 0);
  // Without a channel there is no source object at all, so code that reads AudioSources[0] has to
  // allow for null.
  EXPECT_EQ(solo->AudioSources[0], nullptr);
  EXPECT_TRUE(HeardRoutes().empty());
}

TEST_F(SoloSources, ListeningToASocketEndsTheSolosAndTheMatrixHearsTheSocket) {
  constexpr int32_t kSocket = 0x1C030000;  // rack 0, input socket 3
  // The upper 16 bits of the route are the ID of the socket's channel: 0x1C030000 gives 0x1C03.
  tChannel* socket = TheConsole->FindChannelID(uint16_t(uint32_t(kSocket) >> 16));
  ASSERT_NE(socket, nullptr);
  Queue(SoloOf(Input(smMono, 0)), 1);
  Change(solo->ListenSocketControl, BitsFloat(kSocket));
  ServiceRTControls();
  Arrived();
  // Listening and soloing exclude each other: choosing a socket switched off the solo that was on.
  EXPECT_EQ(SoloOf(Input(smMono, 0))->OutputValue, 0);
  EXPECT_EQ(solo->ListenSocket, socket);
  ASSERT_NE(solo->ListenSource, nullptr);
  EXPECT_EQ(solo->CurrentSource, solo->ListenSource.get());
  EXPECT_EQ(HeardRoutes(), (std::vector<int32_t>{kSocket}));
  Change(solo->ListenSocketControl, 0);
  EXPECT_EQ(solo->ListenSocket, nullptr);
  // Nothing soloed or listened to: the no-solo source again.
  EXPECT_EQ(solo->CurrentSource, solo->AudioSources[0].get());
  std::vector<int32_t> noSolo;
  // The no-solo source may be null. The list then stays empty, which is what the matrix should
  // hear as well.
  for (int k = 0; solo->AudioSources[0] && k < solo->AudioSources[0]->Count(); ++k)
    noSolo.push_back(solo->AudioSources[0]->GetFeedMatrix(k)->SignalID);
  EXPECT_EQ(HeardRoutes(), noSolo);
}

// ---- The solo buss's width ----

TEST_F(Solo, TheSoloBussWidthFollowsSoloModeWithinWhatTheBussCarries) {
  tChannel* buss = AsChannel(solo->Parent);
  struct Case {
    int Asked;
    int Width;
  };
  // The widest mode is bounded by three things: the legs the buss can carry, the console's largest
  // surround mode and six.
  const int widest = std::min<int>({solo->MaxSignals, TheConsole->MaxSurroundMode(), 6});
  // Asking for 0 gives stereo, and asking for 7 gives the widest mode and not seven legs.
  const Case cases[] = {{1, 1}, {0, 2}, {2, 2}, {7, widest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Asked);
    // Soloed again in each round, so that each width change has a solo to end.
    Queue(SoloOf(Input(smMono, 0)), 1);
    const auto got = Change(solo->SoloModeControl, float(c.Asked));
    EXPECT_EQ(buss->StereoMode(), c.Width);
    EXPECT_TRUE(solo->ActiveSolos.empty()) << "a width change ends the solos";
    EXPECT_EQ(solo->AudioSources[1]->StereoMode, c.Width);
    EXPECT_EQ(buss->FaderModule->nSignals, StereoModeSignals(uint8_t(c.Width)));
  }
  // Solo buss 2 never takes more than two legs.
  tSoloModule* second = SoloModules[1];
  ASSERT_NE(second, nullptr);
  Change(second->SoloModeControl, 6);
  // The control itself goes back to 2, so it does not show a width that the buss does not have.
  EXPECT_EQ(second->SoloModeControl->OutputValue, 2);
  EXPECT_LE(AsChannel(second->Parent)->StereoMode(), 2);
}

TEST_F(Solo, ARecalledSoloWidthFirstTakesTheSoloBussAwayFromTheInputsThatTakeIt) {
  tChannel* buss = AsChannel(solo->Parent);
  tChannel* in = Input(smMono, 0);
  tController* source = Ctl(in, mtInput, 0, ci::input::SourceRoute);
  const int32_t route = int32_t(uint32_t(buss->ID()) << 16);
  // The input takes the first leg of the solo buss as its source. That is a loop if the input is
  // then soloed, which is why a recall is treated differently from the operator's own change
  // below.
  Change(source, BitsFloat(route));
  ASSERT_EQ(FloatBits(source->OutputValue), route);
  Change(solo->SoloModeControl, 1);
  EXPECT_EQ(FloatBits(source->OutputValue), route) << "the operator's own width change keeps it";
  Recall(solo->SoloModeControl, 2);
  EXPECT_EQ(FloatBits(source->OutputValue), 0);
  EXPECT_EQ(buss->StereoMode(), 2);
}

// ---- Auto solo ----

TEST_F(Solo, TheFirstSoloBringsTheListedSoloSafeChannelsAndTheyDoNotKeepTheBussGoing) {
  tChannel* a = Input(smMono, 0);
  tChannel* listed = Input(smMono, 1);
  tChannel* unsafe = Input(smMono, 2);
  // The list has no effect while auto solo is off; it must be on without the test switching it on.
  ASSERT_NE(solo->AutoSoloEnabledControl->OutputValue, 0);
  Change(FaderOf(listed)->SoloSafeControl, 1);  // safe on solo buss 1
  // Both channels are listed, but just the first is solo-safe. Being on the list is not enough to
  // be brought in.
  solo->AddAutoSoloChannel(listed->ID());
  solo->AddAutoSoloChannel(unsafe->ID());
  EXPECT_TRUE(solo->AutoSoloListed(listed->ID()));
  Queue(SoloOf(a), 1);
  ServiceRTControls();
  Arrived();
  EXPECT_EQ(SoloOf(listed)->OutputValue, 1);
  EXPECT_EQ(SoloOf(unsafe)->OutputValue, 0) << "not solo-safe on this buss";
  // Releasing the one solo that was not brought in empties the buss.
  Queue(SoloOf(a), 0);
  ServiceRTControls();
  Arrived();
  // The listed solo was brought in by the first one and does not count as a solo of its own. If it
  // did, the buss would stay active with nobody having asked for it.
  EXPECT_EQ(SoloOf(listed)->OutputValue, 0);
  EXPECT_TRUE(solo->ActiveSolos.empty());
  EXPECT_EQ(solo->SoloClearControl->OutputValue, 0);
  solo->RemoveAutoSoloChannel(listed->ID());
  EXPECT_FALSE(solo->AutoSoloListed(listed->ID()));
}

// ---- The delay ----

TEST_F(Solo, ADelayTheDelayResourcesCannotCarryStaysOffAndSendsNothing) {
  auto& cls = DelayClasses[kDelayClassOutput];
  const auto saved = cls;
  cls.InUse = 0;
  // One delay fewer than the buss has legs. The delay is taken for all legs or not at all, so the
  // switch goes back to 0 and nothing is sent.
  cls.Maximum = solo->MaxSignals - 1;
  const auto got = Change(solo->DelaySwitchControl, 1);
  EXPECT_EQ(solo->DelaySwitchControl->OutputValue, 0);
  EXPECT_TRUE(Only(got, 19, 8).empty());
  cls.Maximum = solo->MaxSignals;
  // With exactly as many as needed it comes on, so the limit itself is still allowed.
  EXPECT_EQ(Only(Change(solo->DelaySwitchControl, 1), 19, 8).size(), size_t(solo->MaxSignals));
  EXPECT_EQ(cls.InUse, solo->MaxSignals);
  Change(solo->DelaySwitchControl, 0);
  // Switching off gives the delays back. If it did not, switching on and off a few times would use
  // up the class.
  EXPECT_EQ(cls.InUse, 0);
  cls = saved;
}

// ---- OmniSolo ----

TEST_F(Solo, OmniSoloTakesTheChosenBussesProcessingAndGoesBackToDefaults) {
  tChannel* buss = AsChannel(solo->Parent);
  tChannel* group = Output(cgGroupOutputs, smStereo);
  ASSERT_NE(group, nullptr);
  // Without a chosen buss OmniSolo does not come on.
  Change(solo->OmniSoloOnControl, 1);
  EXPECT_EQ(solo->OmniSoloOnControl->OutputValue, 0);

  int token = 0;
  std::vector<std::pair<tChannel*, uint32_t>> recalled;
  // The address of token stands for the preset. It is handed out for the chosen group alone, so a
  // preset taken from another channel would not be recorded as recalled.
  ModelSnapshotHooks.TakePreset = [&](tChannel* c) { return c == group ? reinterpret_cast<tPreset*>(&token) : nullptr; };
  ModelSnapshotHooks.RecallPreset = [&](tPreset* p, tChannel* c, const std::bitset<256>& scope, uint16_t flags) {
    EXPECT_EQ(flags, 0x2000) << "the solo channel takes a wide buss as one signal";
    // The scope has a bit for each module type. to_ulong throws if a bit is set beyond the range
    // of unsigned long, so the modules in the scope have to stay within it.
    if (p == reinterpret_cast<tPreset*>(&token)) recalled.push_back({c, uint32_t(scope.to_ulong())});
  };
  int freed = 0;
  ModelSnapshotHooks.FreePreset = [&](tPreset*) { ++freed; };
  tController* order = group->FindModule(mtEQ, 0) ? group->FindModule(mtEQ, 0)->FindController(0, 129) : nullptr;
  tController* ownOrder = buss->FindModule(mtEQ, 0) ? buss->FindModule(mtEQ, 0)->FindController(0, 129) : nullptr;
  if (order) Change(order, 1);

  Change(solo->OmniSoloRouteControl, BitsFloat(int32_t(uint32_t(group->ID()) << 16)));
  // The buss ID is the upper half of the route that was set above.
  EXPECT_EQ(solo->OmniSoloBussID(), group->ID());
  Change(solo->OmniSoloOnControl, 1);
  ServiceRTControls();
  Arrived();
  ASSERT_EQ(recalled.size(), 1u);
  EXPECT_EQ(recalled[0].first, buss);
  EXPECT_TRUE(recalled[0].second & (1u << mtEQ));
  EXPECT_TRUE(recalled[0].second & (1u << mtDynamics));
  EXPECT_FALSE(recalled[0].second & (1u << mtFader)) << "the solo buss keeps its own level";
  // The preset that was taken is released once after its recall. OmniSolo needs it for the copy
  // and not for as long as it stays on.
  EXPECT_EQ(freed, 1);
  if (order && ownOrder) {
    // The recall hook of this test records the call and changes nothing. The value 1 therefore
    // reached the solo buss by another way than the preset.
    EXPECT_EQ(ownOrder->OutputValue, 1);
  }

  // Off: the solo buss's EQ goes back to its defaults.
  // A level of the solo buss's EQ that a recall carries.
  tController* eqGain = nullptr;
  if (tModule* eq = buss->FindModule(mtEQ, 0))
    for (int32_t i = 0; i < eq->Count() && !eqGain; ++i)
      if (tController* c = eq->Controller(i); c->Lib && c->Lib->DataType == dtContinuous && c->Lib->SnapshotType == 1)
        eqGain = c;
  ASSERT_NE(eqGain, nullptr);
  const float standard = eqGain->Lib->DefaultValue;
  // Moved off its default by 3, so that going back to the default can be seen.
  Change(eqGain, standard + 3);
  Change(solo->OmniSoloOnControl, 0);
  ServiceRTControls();
  Arrived();
  EXPECT_EQ(eqGain->OutputValue, standard);
}

}  // namespace
