// Presets taken from live channels and recalled onto others: the kinds of
// preset, which presets a channel is offered, the module and controller
// scope of a recall, the legs of wide channels, multi-channel and mix
// presets, gang presets, and the library's own new presets.
#include <gtest/gtest.h>

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "core/modules/ControlRoomModule.h"
#include "core/modules/GangBuilding.h"
#include "screens/processing/model/Presets.h"
#include "support/ConsoleFixture.h"

namespace {

// Takes presets from the channels of a small console, recalls them onto other channels and checks
// which values arrive. Most tests follow one path: put telling values on a source channel, create
// the preset, set the global PresetRecallScope, recall onto a target, drain the queued inputs and
// read the target's controllers. The helpers find channels by ID or leg count and controllers by
// module, band and parameter, and write values through the snapshot route. The console,
// PresetsList and PresetRecallScope are shared globals, so SetUp builds or clears them for each
// test and TearDown clears them again.
class PresetRecall : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 6;
    // The index is the leg count less one: nAuxes[4] gives the aux that Aux(5) finds. There is no
    // aux with four legs, so Aux(4) returns null.
    rec.nAuxes[0] = 2;  // auxes 0 and 1 mono
    rec.nAuxes[1] = 1;  // a stereo aux
    rec.nAuxes[2] = 1;  // a left-centre-right aux
    rec.nAuxes[4] = 1;  // five legs
    rec.nAuxes[5] = 1;  // six legs
    rec.nGroups[1] = 1;  // a stereo group
    rec.nMatrixInputs = 3;
    rec.nMatrixOutputs = 2;
    rec.nGraphicEQs = 3;
    Build(rec);
    ConsoleRec = rec;
    TheConsole->CreateModules();
    PresetsList = std::make_unique<tPresetsList>();
    // The scope starts empty, so a test that recalls has to set the bits it wants first.
    PresetRecallScope.reset();
  }
  void TearDown() override {
    PresetsList.reset();
    PresetRecallScope.reset();
    ConsoleWorld::TearDown();
  }

  // A channel ID holds the type in its high byte and the zero-based number in its low byte:
  // Input(3) looks up 0x0103. The console has inputs 0 to 5.
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 | n)); }
  // The aux output with that many legs.
  static tChannel* Aux(int Legs) {
    // The first match wins, so Aux(1) is the first of the two mono auxes; the second has to be
    // fetched from the group by index.
    tGroup* g = TheConsole->FindGroup(cgAuxOutputs);
    for (int i = 0; i < g->Count(); ++i)
      if (g->Channel(i)->ChannelStereoMode() == Legs) return g->Channel(i);
    return nullptr;
  }
  // A continuous controller of that module type that presets carry.
  static tController* Probe(tChannel* Ch, uint8_t Module, uint8_t Band = 0) {
    // The first match in module and controller order is returned, so two channels built alike give
    // the same parameter. Only continuous controllers qualify, because the tests move values by
    // whole steps around the default. The result is null when the module or band is absent.
    for (int32_t k = 0; k < Ch->Count(); ++k) {
      tModule* m = Ch->Module(k);
      if (!m || m->ID.Module != Module || m->ID.Band != Band) continue;
      for (int i = 0; i < m->Count(); ++i)
        if (tController* c = m->Controller(i); c && c->Lib && c->Lib->DataType == dtContinuous &&
                                               (c->Lib->SnapshotType == 1 || c->Lib->SnapshotType == 3))
          return c;
    }
    return nullptr;
  }
  static tController* Same(tChannel* Ch, const tController* Like) {
    // Only the channel half of the ID is replaced; module, band and parameter stay, so the result
    // is the same control on the other channel.
    tControlID id = Like->ID;
    id.SetIDhi(Ch->ChannelID());
    return Ch->FindController(id);
  }
  static tController* Param(tChannel* Ch, uint8_t Module, uint8_t Parameter, uint8_t Band = 0) {
    // tControlID takes the channel ID as low byte, then high byte: 0x0103 is passed as 0x03, 0x01.
    return Ch->FindController(tControlID(Parameter, Module, Band, uint8_t(Ch->ChannelID()), uint8_t(Ch->ChannelID() >> 8)));
  }
  static void Set(tController* c, float v) {
    // A failed ASSERT leaves this helper only; the calling test carries on. Tests that depend on a
    // controller therefore check it themselves beforehand.
    ASSERT_NE(c, nullptr);
    c->SetFromSnapshot(true, v);
    // The value is set through the input queue, so it is drained here and callers can read
    // OutputValue at once.
    ProcessQueuedInputs();
  }
  // A missing controller reads as -999, so a failed lookup shows up as a wrong value in the
  // comparison and not as a crash.
  static float Value(tController* c) { return c ? c->OutputValue : -999.0f; }
  // A value the controller does not hold now, near its default.
  static float Other(const tController* c) {
    // With a default of 0 this gives -1, or -2 when the controller already stands at -1. The
    // result differs from the present value either way.
    return c->OutputValue == c->Lib->DefaultValue - 1.0f ? c->Lib->DefaultValue - 2.0f : c->Lib->DefaultValue - 1.0f;
  }
  // Values that tell channels or legs apart: below the default, one apart.
  static float Base(const tController* c) { return c->Lib->DefaultValue - 10.0f; }
  static std::bitset<256> Scope(std::initializer_list<int> Members) {
    std::bitset<256> s;
    for (int m : Members) s.set(size_t(m));
    return s;
  }
};

// Count() is the number of snapshots held, ChannelCount the number of channels asked for, and the
// two may differ. A stereo aux is one channel with two snapshots, one for each leg. Three channels
// from Input(4) find only inputs 4 and 5, so there are two snapshots while ChannelCount stays 3.
TEST_F(PresetRecall, KindsOfPresetHoldTheirChannelsAndCounts) {
  tChannel* stereo = Aux(2);
  ASSERT_NE(stereo, nullptr);
  ASSERT_EQ(stereo->GetMultiCount(), 2);
  tChannel* leg = stereo->GetMultiMember(1);
  ASSERT_NE(leg, nullptr);
  // The title goes on the aux alone, so a preset taken from the leg can get this name only by
  // going back to the aux.
  stereo->DataRec.Title = "Wedges";

  struct tCase {
    const char* What;
    tChannel* From;
    int32_t Channels;
    bool Mono;
    int32_t Snapshots;
    uint16_t Count;
    uint16_t FirstID;
  } cases[] = {
      {"a buss leg takes its stereo aux", leg, 1, false, 2, 1, stereo->ChannelID()},
      {"the stereo aux with its leg", stereo, 1, false, 2, 1, stereo->ChannelID()},
      {"taken mono", stereo, 1, true, 1, 1, stereo->ChannelID()},
      {"three inputs", Input(1), 3, false, 3, 3, Input(1)->ChannelID()},
      {"three from the last input but one", Input(4), 3, false, 2, 3, Input(4)->ChannelID()},
  };
  for (const tCase& c : cases) {
    // Create hands over a new preset that the caller has to free.
    std::unique_ptr<tPreset> p(tPreset::Create(*c.From, c.Channels, c.Mono));
    EXPECT_EQ(p->Count(), c.Snapshots) << c.What;
    EXPECT_EQ(p->ChannelCount, c.Count) << c.What;
    // Item(0) is read next, so an empty preset must end the test here.
    ASSERT_GT(p->Count(), 0) << c.What;
    EXPECT_EQ(p->Item(0)->ChannelID, c.FirstID) << c.What;
    EXPECT_EQ(p->Item(0)->ChannelPreset, nullptr) << c.What;
    EXPECT_GT(p->TimeStored, 40000.0) << c.What;
  }
  std::unique_ptr<tPreset> fromLeg(tPreset::Create(*leg, 1, false));
  EXPECT_EQ(fromLeg->Name, "Wedges") << "named after the aux, not its leg";
}

// The Mix argument has to agree with the kind of preset: a mix preset is offered only when a mix
// is asked for, an ordinary one only when it is not. Among ordinary presets, inputs share with
// talkback inputs, and an aux preset also suits matrix outputs, group outputs and buss legs, but
// neither side takes the other's.
TEST_F(PresetRecall, ChannelTypesSharePresetsAsTheyMay) {
  std::unique_ptr<tPreset> input(tPreset::Create(*Input(0)));
  std::unique_ptr<tPreset> aux(tPreset::Create(*Aux(1)));
  std::unique_ptr<tPreset> mix(tPreset::CreateMix(mtAuxSend, 0));
  struct tCase {
    const tPreset* P;
    uint8_t Type;
    bool Mix;
    bool Want;
  } cases[] = {
      {input.get(), cgInputs1, false, true},        {input.get(), cgTalkbackInput, false, true},
      {input.get(), cgAuxOutputs, false, false},    {aux.get(), cgMatrixOutputs, false, true},
      {aux.get(), cgGroupOutputs, false, true},     {aux.get(), cgBussLegs, false, true},
      {aux.get(), cgInputs1, false, false},         {mix.get(), cgAuxOutputs, true, true},
      {mix.get(), cgAuxOutputs, false, false},      {mix.get(), cgInputs1, false, false},
      {input.get(), cgAuxOutputs, true, false},     {aux.get(), cgAuxOutputs, true, false},
  };
  for (const tCase& c : cases)
    EXPECT_EQ(c.P->ApplicableChannelType(c.Type, c.Mix), c.Want)
        << int(c.P->GetChannelType()) << " onto " << int(c.Type) << (c.Mix ? " (mix)" : "");
}

TEST_F(PresetRecall, MixPresetsHoldTheSendsOfInputsAndGroupsAndUpdateTakesTheInputsOnly) {
  tChannel* aux = Aux(1);
  aux->DataRec.Title = "Mon 1";
  // The preset goes into PresetsList, and p is only a pointer to it, so the test must not delete
  // it.
  tPreset* p = PresetsList->CreatePreset(*aux, "Mixes", false, true);
  EXPECT_EQ(p->Name, "Mon 1 mix");
  EXPECT_EQ(p->GroupName, "Mixes");
  EXPECT_TRUE(p->MixPreset);
  EXPECT_EQ(aux->DataRec.Preset, nullptr) << "a mix is no preset of the aux";
  // Six inputs, the stereo group output and its leg.
  EXPECT_EQ(p->Count(), 8);
  EXPECT_EQ(p->ChannelCount, 8);
  for (int32_t i = 0; i < p->Count(); ++i) {
    // Each channel's snapshot is cut down to its aux sends, hence exactly one module snapshot; the
    // check also guards the [0] below.
    ASSERT_EQ(p->Item(i)->ModuleSnapshots.size(), 1u);
    for (const tControllerSnapshot& r : p->Item(i)->ModuleSnapshots[0].Data) {
      EXPECT_EQ(r.ModuleID, mtAuxSend);
      // An aux send carries the low byte of its aux's channel ID as its band, which is how the
      // records are tied to this aux.
      EXPECT_EQ(r.BandID, uint8_t(aux->ChannelID()));
    }
  }
  // Updating replaces the snapshots and does not add to them: the two of the stereo group go, and
  // 8 becomes 6.
  p->UpdateFrom(*aux, 1, false);
  EXPECT_EQ(p->Count(), 6) << "the inputs only";
  EXPECT_EQ(p->ChannelCount, 6);
  EXPECT_TRUE(p->MixPreset);
}

TEST_F(PresetRecall, NewPresetsOfTheLibraryAndTheMatrixInputs) {
  tChannel* in = Input(2);
  in->DataRec.Title = "Kick";
  tPreset* p = PresetsList->CreatePreset(*in, "Drums", false, false);
  EXPECT_EQ(p->Name, "Kick");
  // Unlike a mix, an ordinary new preset is linked to the channel it was taken from.
  EXPECT_EQ(in->DataRec.Preset, p);
  EXPECT_EQ(PresetsList->Count(), 1);
  tChannel* mi = TheConsole->FindChannelID(ChannelIDOf(cgMatrixInputs, 0));
  ASSERT_NE(mi, nullptr);
  // Taken from the first matrix input, the preset still gathers all three that SetUp asked for.
  // The group name of 40 characters has to come back cut to 31.
  tPreset* m = PresetsList->CreatePreset(*mi, std::string(40, 'g'), true, false);
  EXPECT_EQ(m->ChannelCount, 3) << "every matrix input";
  EXPECT_EQ(m->Count(), 3);
  EXPECT_EQ(m->GroupName.size(), 31u);
}

TEST_F(PresetRecall, TheScopeLimitsTheModulesAndTheInputModuleParts) {
  tChannel* from = Input(0);
  tChannel* to = Input(1);
  from->DataRec.Title = "Source";
  to->DataRec.Title = "Target";
  tController* eq = Probe(from, mtEQ);
  tController* dyn = Probe(from, mtDynamics);
  tController* trim = Param(from, mtInput, ci::input::Trim);
  ASSERT_NE(eq, nullptr);
  ASSERT_NE(dyn, nullptr);
  ASSERT_NE(trim, nullptr);
  // The source must differ from the target in all three controls, or a recall that did nothing
  // would look the same as one that worked.
  Set(eq, Other(eq));
  Set(dyn, Other(dyn));
  Set(trim, Other(trim));
  std::unique_ptr<tPreset> p(tPreset::Create(*from, 1, false));

  // Trim follows bit 17 and the name follows bit 128, even with bit 1 for the input module set:
  // {1, 128} brings the name but leaves trim alone, and {1, 17} does the reverse. A case that
  // expects false checks that the target keeps its own value.
  struct tCase {
    const char* What;
    std::bitset<256> Scope;
    bool Eq, Dyn, Trim, Name;
  } cases[] = {
      {"EQ and filters", Scope({4, 7}), true, false, false, false},
      {"route and name only", Scope({128}), false, false, false, true},
      {"gain and trim only", Scope({17}), false, false, true, false},
      {"input module without gain and trim", Scope({1, 128}), false, false, false, true},
      {"input module with gain and trim", Scope({1, 17}), false, false, true, false},
      {"dynamics", Scope({5}), false, true, false, false},
  };
  for (const tCase& c : cases) {
    // The target's own values are kept before each recall; they are what an excluded control must
    // still show, and what it is put back to afterwards.
    const float eq0 = Value(Same(to, eq)), dyn0 = Value(Same(to, dyn)), trim0 = Value(Same(to, trim));
    PresetRecallScope = c.Scope;
    p->Recall(*to, true, true, true, 0);
    ProcessQueuedInputs();
    EXPECT_EQ(Value(Same(to, eq)), c.Eq ? eq->OutputValue : eq0) << c.What;
    EXPECT_EQ(Value(Same(to, dyn)), c.Dyn ? dyn->OutputValue : dyn0) << c.What;
    EXPECT_EQ(Value(Same(to, trim)), c.Trim ? trim->OutputValue : trim0) << c.What;
    EXPECT_EQ(to->Title(), c.Name ? "Source" : "Target") << c.What;
    // Back as they were for the next case.
    Set(Same(to, eq), eq0);
    Set(Same(to, dyn), dyn0);
    Set(Same(to, trim), trim0);
    // The title is plain channel data and not a controller, so it is put back by hand.
    to->DataRec.Title = "Target";
  }
  // Input false keeps the source's name and gains out whatever the scope.
  PresetRecallScope = Scope({1, 17, 128});
  p->Recall(*to, false, true, true, 0);
  ProcessQueuedInputs();
  EXPECT_EQ(to->Title(), "Target");
  // The last case restored the target's trim, so a difference from the source proves that this
  // recall left it alone.
  EXPECT_NE(Value(Same(to, trim)), trim->OutputValue);
}

TEST_F(PresetRecall, FixedExclusionsNeverMoveAndControlGroupsOnlyWhenAllowed) {
  tChannel* from = Input(0);
  tChannel* to = Input(1);
  tController* link = Param(from, mtDynamics, 20);
  tController* groups = Param(from, mtFader, ci::fader::ControlGroupSets);
  tController* pivex = Param(from, mtAuxSend, 8, uint8_t(Aux(1)->ChannelID()));
  std::vector<tController*> fixed;
  // Either control may be missing from the channel's modules; those found are tested, and at least
  // one is required.
  for (tController* c : {link, pivex})
    if (c) fixed.push_back(c);
  ASSERT_FALSE(fixed.empty());
  ASSERT_NE(groups, nullptr);
  for (tController* c : fixed) Set(c, Other(c));
  Set(groups, Other(groups));
  std::unique_ptr<tPreset> p(tPreset::Create(*from));
  // With the whole scope open, a control that stays put can only have been held back by a fixed
  // exclusion.
  PresetRecallScope.set();
  for (tController* c : fixed) {
    const float before = Value(Same(to, c));
    p->Recall(*to, true, true, true, 0);
    ProcessQueuedInputs();
    EXPECT_EQ(Value(Same(to, c)), before) << int(c->ID.Module) << "/" << int(c->ID.Parameter);
  }
  const float before = Value(Same(to, groups));
  // The same preset is recalled twice under the same scope; only the fourth argument changes, so
  // it alone decides whether the control groups move.
  p->Recall(*to, true, true, false, 0);
  ProcessQueuedInputs();
  EXPECT_EQ(Value(Same(to, groups)), before) << "control groups kept out";
  p->Recall(*to, true, true, true, 0);
  ProcessQueuedInputs();
  EXPECT_EQ(Value(Same(to, groups)), groups->OutputValue) << "control groups allowed";
}

TEST_F(PresetRecall, WideChannelsTakeTheirLegsRemapped) {
  // Each leg of a source aux gets its own fader level; the target's
  // members show which leg landed where.
  auto levels = [](tChannel* Ch) {
    std::vector<float> v;
    for (int k = 0; k < Ch->GetMultiCount(); ++k) {
      tController* c = Probe(Ch->GetMultiMember(k), mtFader);
      v.push_back(Value(c));
    }
    // One level for each member, in member order, so the index can be compared directly with
    // LegOfMember.
    return v;
  };
  auto mark = [&](tChannel* Ch) {
    for (int k = 0; k < Ch->GetMultiCount(); ++k) {
      tController* c = Probe(Ch->GetMultiMember(k), mtFader);
      ASSERT_NE(c, nullptr);
      // Leg 0 gets the default less 9, leg 1 the default less 8, and so on, so a level names the
      // leg it came from.
      Set(c, Base(c) + float(k + 1));
    }
  };
  // LegOfMember is indexed by target member and gives the source leg expected there. For five onto
  // six, member 3 takes leg 4, while members 4 and 5 both take leg 3.
  struct tCase {
    int From, To;
    uint16_t Flags;
    std::vector<int> LegOfMember;  // -1: the member keeps its level
  } cases[] = {
      {3, 2, 0, {0, 2}},              // left-centre-right onto stereo: centre dropped
      {2, 3, 0, {0, -1, 1}},          // stereo onto left-centre-right: the right leg onto member 2
      {5, 6, 0, {0, 1, 2, 4, 3, 3}},  // five onto six
      {1, 2, 0, {0, 0}},              // mono onto stereo: both members
      {3, 2, kRecallMonoBussTarget, {0, -1}},  // a wide aux taken as mono
  };
  PresetRecallScope = Scope({12});
  for (const tCase& c : cases) {
    tChannel* from = Aux(c.From);
    tChannel* to = Aux(c.To);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    // The auxes are used again as source and target by several cases, so both sides get fresh
    // levels each time.
    mark(from);
    const float minimum = Base(Probe(from, mtFader));
    // Every target member starts at the default less 15, below any leg's mark, so a member that
    // received nothing is easy to tell.
    for (int k = 0; k < to->GetMultiCount(); ++k) Set(Probe(to->GetMultiMember(k), mtFader), minimum - 5.0f);
    std::unique_ptr<tPreset> p(tPreset::Create(*from, 1, false));
    // The preset holds all legs even in the mono case; the flag takes effect only at the recall.
    ASSERT_EQ(p->Count(), c.From);
    p->Recall(*to, true, false, true, c.Flags);
    ProcessQueuedInputs();
    const std::vector<float> got = levels(to);
    ASSERT_EQ(got.size(), c.LegOfMember.size());
    // Left-centre-right onto stereo as an example: member 0 expects leg 0, minimum + 1, and member
    // 1 expects leg 2, minimum + 3. The centre's minimum + 2 must not appear.
    for (size_t m = 0; m < got.size(); ++m)
      EXPECT_EQ(got[m], c.LegOfMember[m] < 0 ? minimum - 5.0f : minimum + float(c.LegOfMember[m] + 1))
          << c.From << " onto " << c.To << ", member " << m;
  }
}

TEST_F(PresetRecall, MultiChannelPresetsStopAtTheGroupsEnd) {
  // Input n is marked with the minimum + n + 1, so a value shows which input it came from.
  for (int n = 0; n < 6; ++n) Set(Probe(Input(n), mtEQ), Base(Probe(Input(n), mtEQ)) + float(n + 1));
  std::unique_ptr<tPreset> p(tPreset::Create(*Input(0), 3, false));
  PresetRecallScope = Scope({4});
  // The preset holds inputs 0, 1 and 2. Inputs 4 and 5 take the first two, and the third snapshot
  // has no channel left to go to.
  p->Recall(*Input(4), true, false, true, 0);
  ProcessQueuedInputs();
  // Base uses only the default value, so it gives the same reference after the recall as before
  // it.
  const float minimum = Base(Probe(Input(0), mtEQ));
  EXPECT_EQ(Value(Probe(Input(4), mtEQ)), minimum + 1);
  EXPECT_EQ(Value(Probe(Input(5), mtEQ)), minimum + 2);
  EXPECT_EQ(Value(Probe(Input(3), mtEQ)), minimum + 4) << "the channel before is not touched";
}

TEST_F(PresetRecall, AGangPresetHoldsEveryMemberAndPutsEachBackOnItsOwnChannel) {
  tGroup* geqs = TheConsole->FindGroup(cgGraphicEQs);
  ASSERT_NE(geqs, nullptr);
  ASSERT_EQ(geqs->Count(), 3);
  auto band = [&](int n) { return Param(geqs->Channel(n), mtGraphicEQ, 7, 4); };
  auto gang = [&](int n) { return Param(geqs->Channel(n), mtGraphicEQ, 5); };
  ASSERT_NE(band(0), nullptr);
  ASSERT_NE(gang(0), nullptr);
  // The first and the third graphic EQ gang up.
  GangBeingBuilt = 0;
  gang(0)->SetFromSurfaceNow(false, 1);
  gang(2)->SetFromSurfaceNow(false, 1);
  GangBeingBuilt = 0;
  // The rest relies on the first and third graphic EQ sharing a gang number that is not zero, so
  // this is checked before a preset is taken.
  ASSERT_NE(geqs->Channel(0)->DataRec.GangMember, 0);
  ASSERT_EQ(geqs->Channel(2)->DataRec.GangMember, geqs->Channel(0)->DataRec.GangMember);
  Set(band(0), -3.0f);
  Set(band(2), -6.0f);
  Set(band(1), -1.0f);
  // A channel count of 0 asks for the whole gang. Taken from the third EQ, the preset still holds
  // the first one too.
  std::unique_ptr<tPreset> p(tPreset::Create(*geqs->Channel(2), 0, false));
  EXPECT_EQ(p->ChannelCount, 0);
  ASSERT_EQ(p->Count(), 2);
  // All bands are flattened, so the values found after the recall can only come from the preset.
  for (int n = 0; n < 3; ++n) Set(band(n), 0.0f);
  // Recalled from any channel, each member takes its own snapshot.
  PresetRecallScope = Scope({15});
  // The target is not a member of the gang; each snapshot finds its channel by its own stored ID,
  // and the target's band stays flat.
  p->Recall(*geqs->Channel(1), true, false, false, 0);
  ProcessQueuedInputs();
  EXPECT_EQ(Value(band(0)), -3.0f);
  EXPECT_EQ(Value(band(2)), -6.0f);
  EXPECT_EQ(Value(band(1)), 0.0f) << "not a member";
}

TEST_F(PresetRecall, AMixTakenFromOneAuxLandsOnAnother) {
  tChannel* a = Aux(1);
  tGroup* auxes = TheConsole->FindGroup(cgAuxOutputs);
  tChannel* b = auxes->Channel(1);
  ASSERT_NE(b, a);
  const uint8_t aBand = uint8_t(a->ChannelID()), bBand = uint8_t(b->ChannelID());
  tController* send = Probe(Input(3), mtAuxSend, aBand);
  ASSERT_NE(send, nullptr);
  Set(send, Other(send));
  std::unique_ptr<tPreset> mix(tPreset::CreateMix(mtAuxSend, aBand));
  tControlID other = send->ID;
  // The same send control on the same input, now pointing at the second aux.
  other.Band = bBand;
  tController* onB = Input(3)->FindController(other);
  ASSERT_NE(onB, nullptr);
  // The two sends must differ beforehand, or the match after the recall would prove nothing.
  ASSERT_NE(onB->OutputValue, send->OutputValue);
  PresetRecallScope = Scope({2});
  mix->Recall(*b, true, true, true, 0);
  ProcessQueuedInputs();
  EXPECT_EQ(onB->OutputValue, send->OutputValue);
  // The inputs come first in a mix, so Item(3) belongs to Input(3). The recall must change the
  // band on its way to the other aux and not in the stored records, or the next recall would start
  // from the wrong aux.
  for (const tControllerSnapshot& r : mix->Item(3)->ModuleSnapshots[0].Data)
    EXPECT_EQ(r.BandID, aBand) << "the stored mix keeps its own aux";
}

TEST_F(PresetRecall, ARecallWhileOfflineLightsReturnToAudio) {
  ASSERT_NE(ControlRoomModule, nullptr);
  tController* offline = ControlRoomModule->EngineOfflineControl;
  tController* back = ControlRoomModule->ReturnToAudioControl;
  ASSERT_NE(offline, nullptr);
  ASSERT_NE(back, nullptr);
  std::unique_ptr<tPreset> p(tPreset::Create(*Input(0)));
  PresetRecallScope = Scope({4});
  // Both controls are written directly, which gives a known state without going through the queue.
  back->OutputValue = 0;
  offline->OutputValue = 0;
  p->Recall(*Input(1), true, true, true, 0);
  EXPECT_EQ(back->OutputValue, 0) << "online, nothing to return from";
  offline->OutputValue = 1;
  p->Recall(*Input(1), true, true, true, 0);
  // Read straight after Recall with no queue drained, so Recall itself has to set the light.
  EXPECT_EQ(back->OutputValue, 1);
}

}  // namespace
