// The channel services that screens, surface, snapshots and external
// control ask of a channel, against the engine simulator: node solos of the
// sends give way to each other and end with the channel solo, bypassed
// Pivex processors go back in, the recall safes answer by module and
// parameter, and a width switch that feeds a FennikRack pair keeps the pair
// together.
#include "ModuleEngineFixture.h"

#include "core/model/ModelHooks.h"
#include "core/modules/FennikRackModule.h"
#include "core/modules/ModuleSupport.h"
#include "core/modules/SoloModule.h"

using namespace moduletest;

namespace {

// Fixture over the standard test console. The messages meant for the operator are collected in
// shown, so a test can check that one came as well as that none did.
class ChannelServices : public ModuleEngine {
protected:
  void SetUp() override {
    ModuleEngine::SetUp();
    // Set before BuildConsole, so a message raised while the console is built is kept too. The
    // callback argument is dropped: nothing that waits for the operator's answer runs in these
    // tests.
    ModelConsoleHooks.ShowInformation = [this](const std::string& t, int, std::function<void()>) { shown.push_back(t); };
    BuildConsole();
  }
  void TearDown() override {
    // The lambda holds this. It has to go before the fixture object does, or a later message would
    // write into a destroyed vector.
    ModelConsoleHooks.ShowInformation = nullptr;
    ModuleEngine::TearDown();
  }
  // The band of a send is its aux number, so Send(ch, 0) and Send(ch, 1) are two different nodes
  // on one channel.
  static tAuxSendModule* Send(tChannel* ch, uint8_t Aux) { return ModuleOf<tAuxSendModule>(ch, mtAuxSend, Aux); }
  static tController* Solo(tChannel* ch) { return ch->FaderModule->FindController(0, ci::fader::Solo); }
  // Mind the order: this helper takes module, band, parameter, while the tControlID constructor
  // takes the parameter first. The channel is not part of the constructor call and goes in through
  // SetIDhi.
  static tControlID IDOn(const tChannel* ch, uint8_t Module, uint8_t Band, uint8_t Parameter) {
    tControlID id(Parameter, Module, Band, 0, 0);
    id.SetIDhi(ch->ID());
    return id;
  }
  std::vector<std::string> shown;
};

// ---- Node solos and bypasses ----

TEST_F(ChannelServices, ANodeSoloGivesWayToTheNextAndEndsWithTheChannelSolo) {
  tChannel* ch = Input(smMono);
  tAuxSendModule* a = Send(ch, 0);
  tAuxSendModule* b = Send(ch, 1);
  ASSERT_TRUE(a && b && a->NodeSoloControl && b->NodeSoloControl);
  Change(a->OnControl, 1);
  Change(b->OnControl, 1);

  // The strips redraw the channel's name when a node solo starts.
  const float name = ch->LabelControl->NextValue;
  Change(a->NodeSoloControl, 1);
  ASSERT_EQ(Solo(ch)->OutputValue, 1);
  // This flag records that the channel solo was switched on by the node solo and not by hand. It
  // decides whether the channel solo goes off again with the node solo.
  ASSERT_TRUE(a->PivexSoloActivatedChannelSolo);
  EXPECT_NE(ch->LabelControl->NextValue, name);

  // The second node solo ends the first and takes over that the channel
  // solo is the node solos' own: the first one's feeds into the solo buss
  // are cleared between the engine's hold brackets.
  const auto got = Change(b->NodeSoloControl, 1);
  EXPECT_EQ(a->NodeSoloControl->OutputValue, 0);
  EXPECT_FALSE(a->PivexSoloActivatedChannelSolo);
  EXPECT_TRUE(b->PivexSoloActivatedChannelSolo);
  EXPECT_EQ(Solo(ch)->OutputValue, 1);
  EXPECT_TRUE(ch->PivexSoloActive);
  // With a single number Only picks messages by parameter, in whatever module they are; with two
  // numbers it takes the module first and the parameter second.
  EXPECT_FALSE(Only(got, 36).empty());

  // The operator switches the channel solo off: the node solo goes with it.
  Queue(Solo(ch), 0);
  EXPECT_EQ(b->NodeSoloControl->OutputValue, 0);
  EXPECT_FALSE(b->PivexSoloActivatedChannelSolo);
  EXPECT_FALSE(ch->PivexSoloActive);
  EXPECT_EQ(Solo(ch)->OutputValue, 0);
}

// The reverse order of the test above: the channel solo is on before the node solo starts. The
// node solo therefore does not mark it as its own, and switching the node solo off ends just the
// node solo.
TEST_F(ChannelServices, ANodeSoloOnAChannelSoloedByHandLeavesTheChannelSoloOn) {
  tChannel* ch = Input(smMono);
  tAuxSendModule* a = Send(ch, 0);
  Change(a->OnControl, 1);
  Change(Solo(ch), 1);
  Change(a->NodeSoloControl, 1);
  EXPECT_FALSE(a->PivexSoloActivatedChannelSolo);
  Change(a->NodeSoloControl, 0);
  EXPECT_EQ(Solo(ch)->OutputValue, 1);
  EXPECT_FALSE(ch->PivexSoloActive);
}

// The insert control has three states here: 0 for no processor, 1 for bypassed and 2 for in.
// Cancelling turns 1 into 2 and must leave 0 as it is, or an empty node would claim to have a
// processor.
TEST_F(ChannelServices, CancellingBypassPutsOnlyBypassedProcessorsBackIn) {
  tChannel* ch = Input(smMono);
  tAuxSendModule* a = Send(ch, 0);
  tAuxSendModule* b = Send(ch, 1);
  ASSERT_TRUE(a->PivexInsertControl && b->PivexInsertControl);
  a->PivexInsertControl->SetOutputValue(true, true, 1);  // bypassed
  b->PivexInsertControl->SetOutputValue(true, true, 0);  // none
  ch->CancelPivexBypass();
  ServiceRTControls();
  Arrived();
  EXPECT_EQ(a->PivexInsertControl->OutputValue, 2);
  EXPECT_EQ(b->PivexInsertControl->OutputValue, 0);
}

// ---- Recall safes ----

TEST_F(ChannelServices, RecallSafesAnswerByModuleElementAndTheAuxTheSendFeeds) {
  tChannel* in = Input(smMono);
  tChannel* aux = Output(cgAuxOutputs, smMono);
  ASSERT_TRUE(in && aux);
  // The low byte of an aux output's ID is its number within the group, which is also the band of
  // the sends that feed it. That is how a send's controller ID leads to the aux whose safe counts.
  const uint8_t auxBand = uint8_t(aux->ID() & 0xFF);
  // SnapshotSafe is a set of bits. In these cases bit 0 on the input covers the whole channel, bit
  // 1 the input with its delay and bit 4 the EQ with its filters; bit 2 on the aux output covers
  // the sends that feed it.
  struct Case {
    const char* What;
    uint16_t InputSafe;
    uint16_t AuxSafe;
    tControlID ID;
    bool Safe;
  };
  const Case cases[] = {
      {"no safes", 0, 0, IDOn(in, mtEQ, 0, 1), false},
      {"EQ element", 1u << 4, 0, IDOn(in, mtEQ, 0, 1), true},
      {"filters share the EQ's element", 1u << 4, 0, IDOn(in, mtInputFilters, 0, 1), true},
      {"EQ element leaves the fader", 1u << 4, 0, IDOn(in, mtFader, 0, 33), false},
      {"delay goes with the input", 1u << 1, 0, IDOn(in, mtDelay, 0, 8), true},
      {"whole channel", 1u << 0, 0, IDOn(in, mtFader, 0, 33), true},
      {"aux sends safe on the aux output", 0, 1u << 2, IDOn(in, mtAuxSend, auxBand, 1), true},
      {"the aux's own fader is not a send", 0, 1u << 2, IDOn(in, mtFader, 0, 33), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Both words are written for each case, zeros included. Otherwise the whole-channel safe of
    // one case would still be on in the next and hide what the aux's bit does.
    in->DataRec.SnapshotSafe = c.InputSafe;
    aux->DataRec.SnapshotSafe = c.AuxSafe;
    EXPECT_EQ(in->ControllerSnapshotSafe(c.ID), c.Safe);
  }
}

TEST_F(ChannelServices, TheInputSelectAndAuxSendSafesOfTheCueListCount) {
  tChannel* in = Input(smMono);
  bool inputSelect = false, auxSends = false;
  // The hooks read the two locals each time they are asked, so changing a local later changes the
  // answer without setting the hook again.
  ModelSnapshotHooks.InputSelectSafe = [&] { return inputSelect; };
  ModelSnapshotHooks.AuxSendSafe = [&] { return auxSends; };
  const tControlID select = IDOn(in, mtInput, 0, ci::input::AltInput);
  const tControlID sendPan = IDOn(in, mtAuxSend, 0, 14);
  const tControlID sendLevel = IDOn(in, mtAuxSend, 0, ci::auxsend::SendLevel);
  EXPECT_FALSE(in->ControllerSnapshotSafe(select));
  EXPECT_FALSE(in->ControllerSnapshotSafe(sendPan));
  inputSelect = auxSends = true;
  EXPECT_TRUE(in->ControllerSnapshotSafe(select));
  EXPECT_TRUE(in->ControllerSnapshotSafe(sendPan));
  // The cue list's aux send safe covers the pan of this send but not its level. The level is held
  // by the send's own safe control, switched on next.
  EXPECT_FALSE(in->ControllerSnapshotSafe(sendLevel));
  // A send whose own safe is on.
  tAuxSendModule* s = Send(in, 0);
  ASSERT_TRUE(s->SafeControl);
  s->SafeControl->SetOutputValue(true, true, 1);
  EXPECT_TRUE(in->ControllerSnapshotSafe(sendLevel));
}

// ---- Small queries ----

TEST_F(ChannelServices, IdentDetentAndOptionAllExclusion) {
  tChannel* mono = Input(smMono);
  tChannel* stereo = Input(smStereo);
  tChannel* wideGroup = Output(cgGroupOutputs, sm51);
  ASSERT_TRUE(mono && stereo && wideGroup);

  // The ident oscillator on a stereo input that takes it as its source.
  ConsoleRec.OscStereoID = 0;
  // The route alone does not make the ident active: OscStereoID has to be non-zero as well. The
  // checks change one condition at a time, first the oscillator, then the channel's width, then
  // the route.
  stereo->DataRec.InputRoute = 0x1B020000;
  EXPECT_FALSE(stereo->IdentActive());
  ConsoleRec.OscStereoID = 1;
  EXPECT_TRUE(stereo->IdentActive());
  mono->DataRec.InputRoute = 0x1B020000;
  EXPECT_FALSE(mono->IdentActive()) << "a mono channel has no ident";
  stereo->DataRec.InputRoute = kRack0Input;
  EXPECT_FALSE(stereo->IdentActive());
  // For the wide group the ident is read from a switch on its buss trim module, not from an input
  // route as on the stereo input.
  tController* ident = wideGroup->FindFirstModule(mtBussTrim)->FindController(0, ci::input::SurroundIdent);
  ASSERT_NE(ident, nullptr);
  ident->SetOutputValue(true, true, 1);
  EXPECT_TRUE(wideGroup->IdentActive());
  ConsoleRec.OscStereoID = 0;

  // The detent set holds channel type - 1.
  ConsoleRec.FaderDetents = {};
  EXPECT_FALSE(mono->UseFaderDetent());
  ConsoleRec.FaderDetents[0] = 1u << (cgInputs1 - 1);
  EXPECT_TRUE(mono->UseFaderDetent());
  EXPECT_FALSE(wideGroup->UseFaderDetent());
  ConsoleRec.FaderDetents = {};

  EXPECT_FALSE(mono->ExcludeOptionAll());
  mono->DataRec.MultiChannelID = ChannelIDOf(cgMultis, 0);
  EXPECT_TRUE(mono->ExcludeOptionAll());
  // Membership of a multi is one reason to be excluded and the switch below is another. The first
  // is taken away here so that the second has to give the answer alone.
  mono->DataRec.MultiChannelID = 0;
  if (tController* exclude = mono->FaderModule->FindController(0, 223)) {
    exclude->SetOutputValue(true, true, 1);
    EXPECT_TRUE(mono->ExcludeOptionAll());
  }
}

TEST_F(ChannelServices, AWideBussPassesItsSectionToItsLegsAndTheStripsRedraw) {
  tChannel* group = Output(cgGroupOutputs, sm51);
  std::vector<uint16_t> redrawn;
  // Hooked up after the console is built, so the count below holds just the redraws that
  // SetSection causes.
  ModelScreenHooks.RefreshChannelForms = [&](tChannel* c) { redrawn.push_back(c->ID()); };
  group->SetSection(3);
  EXPECT_EQ(group->DataRec.Section, 3);
  ASSERT_EQ(group->GetMultiCount(), 6);
  for (int k = 1; k < 6; ++k) EXPECT_EQ(group->GetMultiMember(k)->DataRec.Section, 3) << k;
  // Six redraws for a 5.1 group: the group itself first, then its five other legs.
  EXPECT_EQ(redrawn.size(), 6u);
  EXPECT_EQ(redrawn.front(), group->ID());
}

// ---- A width switch feeding a FennikRack pair ----

class FennikPair : public ChannelServices {
protected:
  void SetUp() override {
    ChannelServices::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so the tests below can use even
    // and odd without checking them.
    tGroup* g = tConsole::FindGroup(cgFennikRack);
    ASSERT_TRUE(g && g->Count() >= 2);
    even = g->Channel(0);
    odd = g->Channel(1);
    // The two racks of a pair differ in the lowest bit of their IDs alone, so either one's partner
    // is found with ID ^ 1.
    ASSERT_EQ(odd->ID(), even->ID() ^ 1);
  }
  // A route holds the channel ID in its upper 16 bits, so an ID of 0x1C03 gives 0x1C030000. The
  // shift is done unsigned because a large ID would reach the sign bit.
  static int32_t RackRoute(const tChannel* rack) { return int32_t(uint32_t(rack->ID()) << 16); }
  tChannel* even = nullptr;
  tChannel* odd = nullptr;
};

TEST_F(FennikPair, AnInsertToTheOddRackMovesToTheEvenOneWhichTakesTheOddOnesSettings) {
  tChannel* ch = Input(smMono);
  auto* oddRack = ModuleOf<tFennikRackModule>(odd, mtFennikRack);
  auto* evenRack = ModuleOf<tFennikRackModule>(even, mtFennikRack);
  ASSERT_TRUE(oddRack && evenRack);
  // A setting of the odd rack that the even one does not have yet.
  tController* band = oddRack->BypassBandControl[2];
  ASSERT_NE(band, nullptr);
  band->SetOutputValue(true, true, 1);
  odd->DataRec.Title = "Vox rack";
  tController* sendA = ch->FindModule(mtInsert, 0)->FindController(0, ci::Route);
  // The route passes through the float control as a bit pattern, not as a number. BitsFloat packs
  // it and RouteOf takes it out again.
  Change(sendA, BitsFloat(RackRoute(odd)));
  ASSERT_EQ(modsupport::RouteOf(sendA->OutputValue), RackRoute(odd));

  ch->SwitchStereoMode(smStereo);
  ServiceRTControls();
  Arrived();
  EXPECT_EQ(ch->StereoMode(), smStereo);
  EXPECT_EQ(modsupport::RouteOf(sendA->OutputValue), RackRoute(even));
  EXPECT_EQ(evenRack->BypassBandControl[2]->OutputValue, 1);
  EXPECT_EQ(even->Title(), "Vox rack");
  EXPECT_TRUE(shown.empty());
}

TEST_F(FennikPair, RacksOfDifferentTypesAreNamedToTheOperator) {
  tChannel* ch = Input(smMono);
  // Two different non-zero subtypes, so the racks cannot form a pair although they are neighbours.
  even->DataRec.ModuleSubType = 1;
  odd->DataRec.ModuleSubType = 2;
  tController* sendA = ch->FindModule(mtInsert, 0)->FindController(0, ci::Route);
  Change(sendA, BitsFloat(RackRoute(odd)));
  ch->SwitchStereoMode(smStereo);
  Arrived();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Stereo pairs can only be between identical FennikRack types."), std::string::npos);
}

TEST_F(FennikPair, ARackWhosePartnerIsFedByAnotherChannelCannotTakeTheStereoInsert) {
  tChannel* ch = Input(smMono);
  tChannel* other = Input(smMono, 1);
  // The other channel's insert feeds the even rack.
  Change(other->FindModule(mtInsert, 0)->FindController(0, ci::Route), BitsFloat(RackRoute(even)));
  tController* sendA = ch->FindModule(mtInsert, 0)->FindController(0, ci::Route);
  Change(sendA, BitsFloat(RackRoute(odd)));
  // Preconditions of the case: the even rack is fed, and by another source than the odd one.
  // Without them the insert could simply move to the even rack, as in the first test of this
  // fixture.
  ASSERT_GT(even->DataRec.InputRoute, 0);
  ASSERT_NE(even->DataRec.InputRoute, odd->DataRec.InputRoute);
  ch->SwitchStereoMode(smStereo);
  Arrived();
  // The insert is dropped altogether, not left on the odd rack alone.
  EXPECT_EQ(modsupport::RouteOf(sendA->OutputValue), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Some outputs were in use by other channels."), std::string::npos);
}

TEST_F(FennikPair, OutputsToBothRacksOfAPairBecomeTheOneOutputToThePair) {
  tChannel* ch = Input(smMono);
  tController* output = ch->OutputModule->FindController(0, ci::Route);
  Change(output, BitsFloat(RackRoute(even)));
  Change(output, BitsFloat(RackRoute(odd)));
  // Changing the output route a second time adds an output and does not replace the first, so both
  // racks are in the list before the switch.
  ASSERT_EQ(ch->DataRec.OutputSockets->Count(), 2);
  ch->SwitchStereoMode(smStereo);
  Arrived();
  ASSERT_NE(ch->DataRec.OutputSockets, nullptr);
  std::vector<int32_t> outputs;
  for (int32_t i = 0; i < ch->DataRec.OutputSockets->Count(); ++i) outputs.push_back(ch->DataRec.OutputSockets->Integers(i));
  // The even rack's route stands for the pair. Had the odd one stayed in the list as well, the
  // second leg would have had two entries for one rack.
  EXPECT_EQ(outputs, (std::vector<int32_t>{RackRoute(even)}));
  EXPECT_TRUE(shown.empty());
}

}  // namespace
