// Channel widths, gangs, multis, control groups and solo against the engine
// simulator: a width change keeps routes and settings and sends the new
// legs, a change without free engine channels changes nothing and tells the
// operator, gang members follow each other until they leave, groups and
// multis move their members, and the solo busses keep their solos.
#include "ModuleEngineFixture.h"

#include "core/modules/ControlGroup.h"
#include "core/modules/SoloModule.h"

using namespace moduletest;

namespace {

constexpr uint8_t kInputBlock = 1;
constexpr uint8_t kFaderBlock = 16;
constexpr int32_t kRack0Input = 0x1C000000;   // socket group 28, socket 0
constexpr int32_t kRack0Output = 0x4E000000;  // socket group 78, socket 0
constexpr uint8_t kMute = 34;

class Widths : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    ShowInformationProc = [this](const std::string& t, int, std::function<void()>) { shown.push_back(t); };
  }
  void TearDown() override {
    ShowInformationProc = nullptr;
    ModuleEngine::TearDown();
  }
  // The fixture's console with control groups and multis.
  void BuildWithGroups() {
    InitialiseModuleGangs();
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
    DrainChanged();
    ASSERT_TRUE(Settle());
  }
  static int32_t InSocket(int n) { return kRack0Input + (n << 16); }
  static int32_t OutSocket(int n) { return kRack0Output + (n << 16); }
  static tFaderModule* FaderOf(tChannel* ch) { return dynamic_cast<tFaderModule*>(ch->FaderModule); }
  static tController* Ctl(tChannel* ch, uint8_t Module, uint8_t Band, uint8_t Parameter) {
    tModule* m = ch->FindModule(Module, Band);
    return m ? m->FindController(Band, Parameter) : nullptr;
  }
  static tControlGroup* GroupOf(uint8_t Type, int Index) {
    tGroup* g = tConsole::FindGroup(Type);
    return g && Index < g->Count() ? dynamic_cast<tControlGroup*>(g->Channel(Index)->FaderModule) : nullptr;
  }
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

  for (uint8_t mode : {uint8_t(smStereo), uint8_t(sm51), uint8_t(smMono)}) {
    SCOPED_TRACE(int(mode));
    ch->SwitchStereoMode(mode);
    const auto got = Arrived();
    EXPECT_EQ(ch->StereoMode(), mode);
    EXPECT_GE(ch->nAudioChannel, 0);
    EXPECT_EQ(ch->DataRec.InputRoute, InSocket(3));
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
    EXPECT_EQ(levels, want);
    // And the source route arrives on the new first leg.
    bool routed = false;
    for (const tMsg& m : got) routed |= m.Module == kInputBlock && m.Parameter == 0 && m.Channel == ch->nAudioChannel && m.Data != 0;
    EXPECT_TRUE(routed);
  }
  EXPECT_TRUE(shown.empty());
}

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

TEST_F(Widths, WithoutAFreeRunNothingChangesAndTheOperatorIsTold) {
  BuildConsole();
  tChannel* ch = Input(smMono);
  Change(Ctl(ch, mtInput, 0, ci::input::SourceRoute), BitsFloat(InSocket(2)));
  Change(Ctl(ch, mtOutputRouting, 0, ci::Route), BitsFloat(OutSocket(1)));
  const int before = ch->nAudioChannel;
  // Every other engine channel of the inputs' pool is taken.
  std::vector<int> taken;
  for (int e; (e = FindFreeEngineChannels(0, 1, 0)) >= 0;) {
    AllocateEngineChannels(0, e, 1);
    taken.push_back(e);
  }
  ch->SwitchStereoMode(sm51);
  EXPECT_TRUE(Arrived().empty()) << "nothing is sent";
  EXPECT_EQ(ch->StereoMode(), smMono);
  EXPECT_EQ(ch->nAudioChannel, before);
  EXPECT_EQ(ch->DataRec.InputRoute, InSocket(2));
  EXPECT_EQ(Outputs(ch), (std::vector<int32_t>{OutSocket(1)}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(consoletest::ReadFileBytes(LogFileName()).size(), 0u);
  // The channel still holds its own engine channel: it is not free.
  for (int e : taken) ReleaseEngineChannels(0, e, 1);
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
  EXPECT_EQ(FaderOf(b)->GangedModules, nullptr);
  Queue(FaderOf(a)->FaderControl, -5);
  EXPECT_EQ(FaderOf(b)->FaderControl->OutputValue, -20);
}

TEST_F(Widths, GangMarksReadOneTwoThreeInGroupOrderAndTwoAlone) {
  BuildWithGroups();
  tChannel* ch[3] = {Input(smMono, 0), Input(smMono, 1), Input(smMono, 2)};
  for (tChannel* c : ch) c->SetGangMember(2, false);
  EXPECT_EQ(ch[0]->GangEndFlag, 1);
  EXPECT_EQ(ch[1]->GangEndFlag, 2);
  EXPECT_EQ(ch[2]->GangEndFlag, 3);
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
      Change(FaderOf(member[i])->FaderControl, 0);
    }
  }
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
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, 5);
  EXPECT_EQ(FaderOf(member[1])->FaderControl->NextValue, 3);
  FaderOf(member[1])->FaderControl->States &= uint8_t(~stTouched);
  FaderOf(member[1])->FaderControl->AutoMode = 2;
  Queue(cg->FaderControl, 6);
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, 6);
  EXPECT_EQ(FaderOf(member[1])->FaderControl->NextValue, 3);
  FaderOf(member[1])->FaderControl->AutoMode = 0;
}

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

TEST_F(Groups, UnmutingLeavesAMemberMutedThatAnotherMutedGroupHolds) {
  tControlGroup* cg2 = GroupOf(cgControlGroups, 1);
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
  Queue(cg->SoloControl, 1);
  EXPECT_EQ(cg->SoloControl->OutputValue, 0);
  for (tChannel* m : member) Assign(m, 1u);
  Queue(FaderOf(member[0])->SoloControl, 1);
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
  ASSERT_EQ(mg->GroupMembers.Count(), 3);
  EXPECT_EQ(mg->GroupMembers.Member(1), nullptr) << "members keep their positions";
  EXPECT_EQ(member[1]->DataRec.MultiChannelID, multi->ID());
  Queue(mg->FaderControl, -6);
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, -6);
  EXPECT_EQ(FaderOf(member[1])->FaderControl->NextValue, -6);
  // A member muted on its own stays muted when the multi unmutes.
  Queue(FaderOf(member[0])->ChannelMuteControl, 1);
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
  EXPECT_EQ(FaderOf(member[1])->FaderControl->NextValue, -6);
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, -10);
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
  EXPECT_TRUE(trim1->Changes & chNotGanged) << "a bank copy";
  ServiceRTControls();
  EXPECT_EQ(trim1->OutputValue, 4);
  // An unlinked member keeps its own value.
  member[1]->DataRec.MultiLinked = 0;
  member[0]->CopyControllerUpdate(trim0->ID, 8, false, false, false, false, false, false);
  ServiceRTControls();
  EXPECT_EQ(trim1->OutputValue, 4);
}

TEST_F(Groups, AMultiFaderMovesTheGangOfItsFirstMemberUnlessMarkedNotGanged) {
  tControlGroup* mg = GroupOf(cgMultis, 0);
  tChannel* multi = AsChannel(mg->Parent);
  tChannel* ganged = Input(smMono, 2);
  Change(FaderOf(ganged)->FaderControl, 0);
  member[0]->JoinMultiChannel(multi->ID(), 0);
  member[0]->SetGangMember(4, false);
  ganged->SetGangMember(4, false);
  Queue(mg->FaderControl, -3);
  EXPECT_EQ(FaderOf(member[0])->FaderControl->NextValue, -3);
  EXPECT_EQ(FaderOf(ganged)->FaderControl->NextValue, -3);
  // The same move marked not ganged (a bank's copy) stays in the multi.
  mg->FaderControl->Changes |= chNotGanged;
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
  EXPECT_EQ(solo->ActiveSolos.size(), 2u);
}

TEST_F(Groups, TheMultiBackstopSolosOnlyWhileTheFaderRestsAtTheTriggerPosition) {
  tControlGroup* mg = GroupOf(cgMultis, 0);
  member[0]->JoinMultiChannel(AsChannel(mg->Parent)->ID(), 0);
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
    mg->CheckFaderStarts(33, 12, 1, 10, 20);
    ASSERT_EQ(TimedBackStopFaders().size(), 1u);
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
    mg->FaderControl->States &= uint8_t(~stTouched);
  }
  FaderStartSettings = saved;
  ConsoleRec.MiscOptions = misc;
}

// ---- Solo ----

class Solo : public Widths {
protected:
  void SetUp() override {
    Widths::SetUp();
    BuildWithGroups();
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
  EXPECT_EQ(solo->SoloClearControl->OutputValue, 1);
  Queue(SoloOf(Input(smMono, 1)), 0);
  EXPECT_TRUE(solo->ActiveSolos.empty());
  EXPECT_EQ(solo->SoloClearControl->OutputValue, 0);
}

TEST_F(Solo, WithoutSingleModeSolosAddUpAndClearingEndsThemAll) {
  Queue(SoloOf(Input(smMono, 0)), 1);
  Queue(SoloOf(Input(smMono, 1)), 1);
  EXPECT_EQ(solo->ActiveSolos.size(), 2u);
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
  auto muteOf = [&](tChannel* ch) -> int {
    for (const tMsg& m : got)
      if (m.Module == kFaderBlock && m.Channel == ch->nAudioChannel) return int(m.Data);
    return -1;
  };
  EXPECT_EQ(muteOf(cut), 1);
  EXPECT_EQ(muteOf(safe), 0);
  EXPECT_EQ(muteOf(soloed), 0);
  EXPECT_EQ(solo->InputsSoloed, 1);
  // The last solo off opens them all again.
  const auto off = Only(Queue(SoloOf(soloed), 0), kMute);
  for (const tMsg& m : off) EXPECT_EQ(m.Data, 0u) << m;
  EXPECT_FALSE(off.empty());
}

TEST_F(Solo, AFLAndPFLGiveEveryStripItsSoloTapAndASoloSwitchesItsFeed) {
  constexpr uint8_t kFeedModule = 4, kFeedSwitch = 37, kFeedTap = 38;
  constexpr uint32_t kPFLTap = 0x1600;
  tChannel* in = Input(smMono, 0);
  tChannel* buss = AsChannel(solo->Parent);
  // The input's own section: other types' channels share engine numbers.
  const uint16_t section = uint16_t(EngineSectionOfGroup(cgInputs1) << 12);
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
  ASSERT_EQ(afl.size(), size_t(StereoModeSignals(buss->StereoMode())));
  for (uint32_t t : afl) EXPECT_NE(t, kPFLTap);
  EXPECT_EQ(tapsOf(Change(solo->SoloAFLControl, 0)), std::vector<uint32_t>(afl.size(), kPFLTap));
  // A solo closes the channel's feed switches into the solo buss (0 is on).
  const auto on = Only(Queue(FaderOf(in)->SoloControl, 1), kFeedSwitch);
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
  auto delays = [&](float Seconds) {
    std::vector<tMsg> want;
    for (int leg = 0; leg < solo->MaxSignals; ++leg)
      want.push_back({19, 8, 0x1000, uint16_t(buss->nAudioChannel + leg), W(Seconds)});
    return want;
  };
  EXPECT_EQ(Only(Change(solo->DelayControl, 0.5f), 8), delays(0)) << "off: no delay";
  EXPECT_EQ(Only(Change(solo->DelaySwitchControl, 1), 8), delays(solo->DelayControl->OutputValue));
  EXPECT_EQ(Only(Change(solo->DelaySwitchControl, 0), 8), delays(0));
}

}  // namespace
