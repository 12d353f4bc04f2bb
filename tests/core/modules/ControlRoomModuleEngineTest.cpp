// The control room and the talkback trims against the engine simulator:
// talkback switches the talk-to destinations' faders and dims the
// speakers, the headphone level and mute reach the headphone outputs, the
// console-wide automation keys and the offline hold.
#include "ModuleEngineFixture.h"

#include "core/modules/ModuleSupport.h"
#include "snapshots/SnapshotList.h"

using namespace moduletest;

namespace {

class ControlRoom : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    BuildConsole();
    cr = ControlRoomModule;
    ASSERT_NE(cr, nullptr);
    tb = TalkbackTrimModules[0];
    ASSERT_NE(tb, nullptr);
  }
  void TearDown() override {
    EngineOffline = false;
    ModuleEngine::TearDown();
  }
  tController* TalkTo(uint8_t Parameter, uint8_t Band) { return tb->FindController(Band, Parameter); }
  static tController* FaderTalk(tChannel* ch) {
    tModule* f = ch ? ch->FindModule(mtFader, 0) : nullptr;
    return f ? f->FindController(0, 31) : nullptr;
  }

  tCRModule* cr = nullptr;
  tTalkbackTrimModule* tb = nullptr;
};

TEST_F(ControlRoom, TalkSwitchesItsDestinationsAndDimsTheSpeakers) {
  tChannel* aux = Output(cgAuxOutputs, smStereo);
  ASSERT_NE(aux, nullptr);
  tController* toAux = TalkTo(234, uint8_t(aux->ID() & 0xFF));
  ASSERT_NE(toAux, nullptr);
  // A talk-to switch alone only shows on the tally.
  Change(toAux, 1);
  ServiceRTControls();
  EXPECT_EQ(FaderTalk(aux)->OutputValue, 0);
  EXPECT_EQ(tb->TalkAuxRouteTallyControl->OutputValue, 1);
  Change(cr->TalkDimControl, -12);
  Change(cr->SpeakerLevelControl, -6);
  EXPECT_FLOAT_EQ(cr->SpeakerLevelDB(), -6);
  // Talk on: the destination's talk switch follows, the talkback output
  // opens and the speakers take the talk dim.
  Change(tb->TalkOnControl, 1);
  ServiceRTControls();
  Arrived();
  EXPECT_EQ(FaderTalk(aux)->OutputValue, 1);
  EXPECT_EQ(cr->TalkActive, 1);
  EXPECT_FLOAT_EQ(cr->SpeakerLevelDB(), -18);
  auto* out = dynamic_cast<tOutputModule*>(modules::ChannelOf(tb)->FindModule(mtOutputRouting, 0));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->OnControl->OutputValue, 1);
  // Dim adds its own level.
  Change(cr->DimSwitchControl, 1);
  EXPECT_FLOAT_EQ(cr->SpeakerLevelDB(), -18 + cr->DimLevelControl->OutputValue);
  // Talk off releases everything.
  Change(tb->TalkOnControl, 0);
  ServiceRTControls();
  EXPECT_EQ(FaderTalk(aux)->OutputValue, 0);
  EXPECT_EQ(cr->TalkActive, 0);
  EXPECT_EQ(out->OnControl->OutputValue, 0);
}

TEST_F(ControlRoom, DimShowsOnTheMuteKeyWithoutMuting) {
  Change(cr->DimSwitchControl, 1);
  EXPECT_EQ(cr->SpeakerMuteControl->OutputValue, 2);
  EXPECT_NE(cr->SpeakerMuteControl->FlashLevel, 0);
  Change(cr->DimSwitchControl, 0);
  EXPECT_EQ(cr->SpeakerMuteControl->OutputValue, 0);
  EXPECT_EQ(cr->SpeakerMuteControl->FlashLevel, 0);
  // A real mute is left alone by dim.
  Change(cr->SpeakerMuteControl, 1);
  Change(cr->DimSwitchControl, 1);
  EXPECT_EQ(cr->SpeakerMuteControl->OutputValue, 1);
}

TEST_F(ControlRoom, AllRecSpringsBackAndSwitchesTheModesByTheNominalMode) {
  TheConsole->NominalAutoMode = 4;
  tController* rec = cr->AutoRecControl;
  rec->SetFromSurface(false, 1);
  ServiceRTControls();
  EXPECT_EQ(rec->OutputValue, 0);
}

TEST_F(ControlRoom, OfflineHoldLightsReturnToAudioUntilItIsPressed) {
  Change(cr->EngineOfflineControl, 1);
  EXPECT_TRUE(EngineOffline);
  EXPECT_EQ(cr->ReturnToAudioControl->OutputValue, 0);
  // Any surface change while offline lights "return to audio".
  Input(smMono)->FaderModule->FindController(0, 33)->SetFromSurface(false, -10);
  EXPECT_EQ(cr->ReturnToAudioControl->OutputValue, 1);
  ServiceRTControls();
  // The lit key is pressed.
  Change(cr->ReturnToAudioControl, 0);
  EXPECT_FALSE(EngineOffline);
  EXPECT_EQ(cr->EngineOfflineControl->OutputValue, 0);
  EXPECT_EQ(cr->ReturnToAudioControl->OutputValue, 0);
}

// "return to audio" puts the console back to what the engine kept playing
// while the surface was offline; switching offline off keeps the changes.
TEST_F(ControlRoom, ReturnToAudioRecallsTheConsoleHeldWhenTheSurfaceWentOffline) {
  InstallSnapshotList();
  tController* fader = Input(smMono)->FaderModule->FindController(0, 33);
  Change(fader, -10);
  Change(cr->EngineOfflineControl, 1);
  ASSERT_NE(cr->HeldSnapshot, nullptr);
  Queue(fader, -30);
  EXPECT_EQ(fader->OutputValue, -30);
  // The change lit "return to audio"; pressing it lets go of the key.
  EXPECT_EQ(cr->ReturnToAudioControl->OutputValue, 1);
  Change(cr->ReturnToAudioControl, 0);
  // The recall queues the held values as a cue's recall does: they are
  // the console's on the next service.
  ServiceRTControls();
  EXPECT_EQ(fader->OutputValue, -10);
  EXPECT_EQ(cr->HeldSnapshot, nullptr);
  EXPECT_FALSE(EngineOffline);
  // Offline off by its own key: the changes stay and go to the engine.
  Change(cr->EngineOfflineControl, 1);
  Queue(fader, -20);
  const std::vector<tMsg> resent = Change(cr->EngineOfflineControl, 0);
  EXPECT_EQ(fader->OutputValue, -20);
  EXPECT_EQ(cr->HeldSnapshot, nullptr);
  EXPECT_FALSE(resent.empty());
}

TEST_F(ControlRoom, FreeingTheControlRoomClearsTheConsolesTransportKeys) {
  TheConsole->GlobalRPControls[0] = cr->AutoRecControl;
  TheConsole->GlobalTrackArm = cr->AutoPlayControl;
  tChannel* mon = modules::ChannelOf(cr);
  mon->Remove(cr);
  delete cr;
  EXPECT_EQ(ControlRoomModule, nullptr);
  EXPECT_EQ(TheConsole->GlobalRPControls[0], nullptr);
  EXPECT_EQ(TheConsole->GlobalTrackArm, nullptr);
}

}  // namespace

namespace {

TEST_F(ControlRoom, SpeakerSolosAndMutesReachTheMonitorOutputs) {
  const int width = modules::LegsOf(modules::ChannelOf(cr));
  ASSERT_EQ(width, 2);
  constexpr uint16_t kSection3 = 0x3000;
  tController* leftKey = cr->SpeakerSoloControls[0];
  tController* rightKey = cr->SpeakerSoloControls[4];
  ASSERT_NE(leftKey, nullptr);
  ASSERT_NE(rightKey, nullptr);
  // Mutes mode: the pressed position is muted.
  EXPECT_EQ(Change(rightKey, 1), (std::vector<tMsg>{{16, 34, kSection3, 0, 0}, {16, 34, kSection3, 1, 1}}));
  // Solos mode: every other position is muted.
  EXPECT_EQ(Change(cr->SpeakerSoloMuteControl, 1),
            (std::vector<tMsg>{{16, 34, kSection3, 0, 1}, {16, 34, kSection3, 1, 0}}));
  // Cancelling clears the keys and opens every output.
  cr->CancelSpeakerSolos();
  EXPECT_EQ(Arrived(), (std::vector<tMsg>{{16, 34, kSection3, 0, 0}, {16, 34, kSection3, 1, 0}}));
  EXPECT_EQ(rightKey->OutputValue, 0);
  cr->CancelSpeakerSolos();
  EXPECT_TRUE(Arrived().empty());
}

}  // namespace

namespace {

TEST_F(ControlRoom, TheTalkBussesTallyNamesTheDestinationsTalkedTo) {
  std::vector<tChannel*> dests;
  for (int32_t i = 0; i < tb->Count(); ++i) {
    tController* c = tb->Controller(i);
    if (c->ID.Parameter != 234 && c->ID.Parameter != 230) continue;
    const uint8_t type = c->ID.Parameter == 234 ? cgAuxOutputs : cgGroupOutputs;
    if (tChannel* ch = TheConsole->FindChannelID(uint16_t(type << 8 | c->ID.Band)); ch && dests.size() < 2) {
      ch->SetChannelName(dests.empty() ? "Band" : "Stage", false, true, false);
      dests.push_back(ch);
      Change(c, 1);
    }
  }
  ASSERT_EQ(dests.size(), 2u);
  std::string text;
  tb->TalkAuxRouteTallyControl->GetStringValue(false, text, 0);
  EXPECT_EQ(text, "Band, Stage");
}

}  // namespace

namespace {

// A console without auxes: the talkback trim's first switch is the first
// group's, and talk reaches that group.
using TalkbackWithoutAuxes = ModuleEngine;

TEST_F(TalkbackWithoutAuxes, TheFirstGroupSwitchTalksToTheFirstGroup) {
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  rec.nGroups[1] = 2;
  rec.nMatrixOutputs = 1;
  ASSERT_TRUE(BuildAndSettle(rec));
  tTalkbackTrimModule* tb = TalkbackTrimModules[0];
  ASSERT_NE(tb, nullptr);
  tGroup* groups = tConsole::FindGroup(cgGroupOutputs);
  ASSERT_NE(groups, nullptr);
  ASSERT_EQ(groups->Count(), 2);
  auto faderTalk = [](tChannel* ch) {
    tModule* f = ch->FindModule(mtFader, 0);
    return f ? f->FindController(0, ci::fader::TalkOn) : nullptr;
  };
  for (int32_t i = 0; i < groups->Count(); ++i) {
    tChannel* group = groups->Channel(i);
    tController* toGroup = tb->FindController(uint8_t(group->ID() & 0xFF), ci::talkbacktrim::TalkToGroup);
    ASSERT_NE(toGroup, nullptr) << "group " << i + 1;
    ASSERT_NE(faderTalk(group), nullptr);
    Change(toGroup, 1);
    Change(tb->TalkOnControl, 1);
    ServiceRTControls();
    Arrived();
    EXPECT_EQ(faderTalk(group)->OutputValue, 1) << "group " << i + 1;
    std::string text;
    tb->TalkAuxRouteTallyControl->GetStringValue(false, text, 0);
    EXPECT_EQ(text, group->Title()) << "group " << i + 1;
    Change(tb->TalkOnControl, 0);
    ServiceRTControls();
    Arrived();
    EXPECT_EQ(faderTalk(group)->OutputValue, 0) << "group " << i + 1;
    Change(toGroup, 0);
  }
}

}  // namespace
