// The cue list follows the console's structure: channels removed and
// added (from the nearest earlier cue), buss legs taking their buss's
// values without touching other cues, send modules gaining new sends,
// identical module snapshots shared again, theatre faders, module types
// added to channels, cues moved and deleted with their indexes, presets
// and players. After each operation every pooled module snapshot's user
// count equals the references to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/SnapshotList.h"
#include "support/ConsoleFixture.h"
#include "PoolChecks.h"
#include "SnapshotTestIDs.h"

namespace cuelistmaintenance {


using pooltest::Ctl;

// Builds a small console, lays a few cues over it, damages or alters one of them by hand, runs one
// list operation and then looks at the result. Cues that are copies point at the same pooled
// module snapshots, so most checks compare the pointers ModuleOf returns: equal means shared,
// different means a cue has its own. Values are set through a cue, which gives it a private module
// snapshot first. The pool check is repeated after hand edits too, so that a wrong user count
// found later belongs to the operation under test.
class CueListMaintenance : public pooltest::CueListWorld {
protected:
  // The mono inputs get channel IDs from 0x0100 up: a Count of 4 gives 0x0100 to 0x0103. The
  // modules have to be created before AddCues, since the tests look for their module snapshots in
  // the cues.
  static void BuildInputs(int Count) {
    tConsoleRec rec;
    rec.nInputs[0] = uint16_t(Count);
    Build(rec);
    TheConsole->CreateModules();
  }
  // Cues of the list: each a copy of the one before (sharing what the
  // console did not change), or each taken anew from the console.
  static void AddCues(int Count, bool Copies) {
    // Cues are numbered in steps of 100, the first 100, the second 200. With Copies set, an empty
    // list still has nothing to copy from, so its first cue is taken from the console.
    tSnapshotList& list = SnapshotList();
    for (int k = 0; k < Count; ++k) {
      const tConsoleSnapshot* from = Copies && list.Count() > 0 ? &list.Cue(list.Count() - 1) : nullptr;
      // Create has finished with the pointer to the last cue before Add changes the list, so the
      // pointer can't outlive a move of the cues.
      list.Add(tConsoleSnapshot::Create(from, (list.Count() + 1) * 100, false, false, false, false));
    }
  }
  static tChannelSnapshot* Channel(int Cue, uint16_t ID) { return SnapshotList().GetChannelSnapshot(Cue, ID); }
  // Returns the pooled object itself, not a copy, so the tests can compare the result between cues
  // to tell sharing from equal contents. A missing channel and a missing module type both give
  // null.
  static tModuleSnapshot* ModuleOf(int Cue, uint16_t ID, int32_t Type) {
    tChannelSnapshot* c = Channel(Cue, ID);
    if (!c) return nullptr;
    for (size_t i = 0; i < c->ModuleSnapshots.size(); ++i)
      if (c->ModuleSnapshots[i].TypeID == Type) return c->ModuleSnapshots.Ptr(i);
    return nullptr;
  }
  // Gives -999 when the channel or module is missing, a level no test sets, so a lost module shows
  // up as a failed comparison. The type is a parameter because the theatre fader has its level
  // under the same kLevel.
  static float Level(int Cue, uint16_t ID, int32_t Type = mtFader) {
    const tModuleSnapshot* m = ModuleOf(Cue, ID, Type);
    return m ? m->GetControllerValue(Ctl(ID, uint8_t(Type), kLevel)) : -999.0f;
  }
  // The channel must be in the cue: the index found goes into the iterator unchecked.
  static void EraseChannel(int Cue, uint16_t ID) {
    tConsoleSnapshot& cue = SnapshotList().Cue(Cue);
    cue.Channels.erase(cue.Channels.begin() + cue.FindChannelIndex(ID));
  }
  // Returns straight after the erase, because the entries behind it have moved and the loop's
  // index no longer fits them. The channel must exist, the module type need not.
  static void EraseModule(int Cue, uint16_t ID, int32_t Type) {
    tChannelSnapshot* c = Channel(Cue, ID);
    for (size_t i = 0; i < c->ModuleSnapshots.size(); ++i)
      if (c->ModuleSnapshots[i].TypeID == Type) {
        c->ModuleSnapshots.Erase(i);
        return;
      }
  }
  // Takes the channel by value and makes the target cue its owner before moving it in. The search
  // finds the place after an equal ID, so a second 0x0101 among 0x0100, 0x0101, 0x0102 lands at
  // position 2, behind the original. That order is what lets a test tell which of two duplicates
  // was dropped.
  static void InsertChannel(int Cue, tChannelSnapshot c) {
    tConsoleSnapshot& cue = SnapshotList().Cue(Cue);
    c.OwnerSnapshot = &cue;
    const auto at = std::upper_bound(cue.Channels.begin(), cue.Channels.end(), c.ChannelID,
                                     [](uint16_t id, const tChannelSnapshot& x) { return id < x.ChannelID; });
    cue.Channels.insert(at, std::move(c));
  }
  // Channel groups to leave out when synchronising, indexed by group code as in exclude[cgFX].
  // With all flags false no group is left out.
  std::array<bool, 256> none{};
};

// ---- Synchronising a cue with the console's channels ----

TEST_F(CueListMaintenance, TheRemovalPassDropsGoneAndDuplicateChannelsAndForgetsOnlyTheGoneOnesRoutes) {
  // Three inputs have the IDs 0x0100 to 0x0102, so 0x0101 exists already while 0x0140 and 0x0E02
  // have no channel in the console.
  struct Case {
    const char* what;
    uint16_t id;        // the channel snapshot put into the cue
    bool excludeFX;
    bool kept;          // the inserted snapshot survives
    bool routeCleared;  // the input's route to it is forgotten
  } cases[] = {
      {"a second snapshot of a channel", 0x0101, false, false, false},
      {"a channel that went", 0x0140, false, false, true},
      {"an FX channel that went, FX excluded", 0x0E02, true, true, false},
      {"an FX channel that went", 0x0E02, false, false, true},
  };
  for (const Case& k : cases) {
    // Each case starts from an empty list and a new console, so a channel or route left by the
    // case before can't affect the counts.
    SnapshotList().Clear();
    delete TheConsole;
    // Cleared at once, so that nothing run while the next console is built can reach the deleted
    // one through the global.
    TheConsole = nullptr;
    BuildInputs(3);
    AddCues(2, true);
    // Counted before the extra channel goes in, so a dropped extra must bring the cue back to
    // exactly this size and a kept one to one more.
    const size_t whole = SnapshotList().Cue(1).Channels.size();
    // Copying a real channel gives the extra module snapshots from the pool, so dropping it has
    // references to give back. The title is what tells it from the original when both have the ID
    // 0x0101.
    tChannelSnapshot extra = tChannelSnapshot::CreateCopy(&SnapshotList().Cue(1), *Channel(1, 0x0101), true);
    extra.ChannelID = k.id;
    extra.ChannelTitle = "extra";
    InsertChannel(1, std::move(extra));
    // The input's own route to that channel, private to this cue.
    tChannelSnapshot& input = *Channel(1, 0x0100);
    int32_t mi = input.FindModuleIndex(mtInput);
    ASSERT_GE(mi, 0) << k.what;
    // Cue 1 is a copy of cue 0 and shares its input module with it. Without a replacement of its
    // own, the controller added next would appear in cue 0 as well.
    tModuleSnapshot* in = input.ReplaceModuleSnapshot(mi, true);
    // The route holds the channel ID in its upper 16 bits, so 0x0140 is stored as 0x01400000. It
    // is appended, which is why the check below reads it from the last entry.
    in->AddController(1, mtInput, 0, uint32_t(k.id) << 16, 0);
    ExpectPoolInvariant(std::string(k.what) + ": before");

    std::array<bool, 256> exclude{};
    exclude[cgFX] = k.excludeFX;
    SnapshotList().Cue(1).SynchroniseChannels(false, exclude);

    const tConsoleSnapshot& cue = SnapshotList().Cue(1);
    EXPECT_EQ(cue.Channels.size(), whole + (k.kept ? 1 : 0)) << k.what;
    // No case keeps an extra with the ID 0x0101, so the expected side is false each time: the
    // title found there must be the original's.
    EXPECT_EQ(Channel(1, 0x0101)->ChannelTitle == "extra", k.kept && k.id == 0x0101) << k.what << ": the first stays";
    EXPECT_TRUE(std::is_sorted(cue.Channels.begin(), cue.Channels.end(),
                               [](const tChannelSnapshot& a, const tChannelSnapshot& b) { return a.ChannelID < b.ChannelID; }));
    const tModuleSnapshot* after = ModuleOf(1, 0x0100, mtInput);
    ASSERT_NE(after, nullptr);
    // The value is a float that carries the route's bits, so it is compared as bits and not as a
    // number. Dropping a duplicate leaves the route as it was, because the channel itself is still
    // in the console.
    EXPECT_EQ(std::bit_cast<uint32_t>(after->Data.back().Value), k.routeCleared ? 0u : uint32_t(k.id) << 16) << k.what;
    ExpectPoolInvariant(k.what);
  }
}

// Gives the three possible sources different EQ values so the one used can be recognised: 4.5 in
// cue 4, -2.0 in the console, and the value first stored in cues 1 to 3. Cue 5 has cue 4 just
// before it, while cue 0 has no earlier cue and must fall back to the console.
TEST_F(CueListMaintenance, AChannelMissingFromACueTakesThatOfTheNearestEarlierCueOrTheConsoles) {
  BuildInputs(4);
  AddCues(6, true);
  constexpr uint16_t kNew = 0x0103;
  // Cue 4 holds its own EQ for the channel; cues 0 and 5 were stored
  // before the channel was there.
  SnapshotList().Cue(4).SetControllerValue(Ctl(kNew, mtEQ, 3, 1), 4.5f, false, false, false);
  // Proves that setting the value split cue 4's EQ from cue 3's. If they still shared it, taking
  // the channel from the wrong cue would go unnoticed.
  ASSERT_NE(ModuleOf(4, kNew, mtEQ), ModuleOf(3, kNew, mtEQ));
  EraseChannel(5, kNew);
  EraseChannel(0, kNew);
  // Changed after the cues were stored, so -2.0 can reach a cue only if its channel is taken from
  // the console now.
  TheConsole->FindChannelID(kNew)->FindController(Ctl(kNew, mtEQ, 3, 1))->SetOutputValue(true, true, -2.0f);
  ExpectPoolInvariant("channels erased");

  SnapshotList().Cue(5).SynchroniseChannels(false, none);
  const tChannelSnapshot* c5 = Channel(5, kNew);
  const tChannelSnapshot* c4 = Channel(4, kNew);
  ASSERT_NE(c5, nullptr);
  ASSERT_EQ(c5->ModuleSnapshots.size(), c4->ModuleSnapshots.size());
  for (size_t i = 0; i < c4->ModuleSnapshots.size(); ++i)
    EXPECT_EQ(c5->ModuleSnapshots.Ptr(i), c4->ModuleSnapshots.Ptr(i)) << "shared with cue 4, entry " << i;
  // The module snapshots are shared with cue 4 but the channel snapshot is a copy, and it must
  // point back to the cue it now lives in.
  EXPECT_EQ(c5->OwnerSnapshot, &SnapshotList().Cue(5));
  ExpectPoolInvariant("cue 5 synchronised");

  SnapshotList().Cue(0).SynchroniseChannels(false, none);
  const tChannelSnapshot* c0 = Channel(0, kNew);
  ASSERT_NE(c0, nullptr);
  // A later cue must not serve as the source, so cue 0 may share nothing with cues 1 to 5, even
  // though all of them hold the channel.
  for (int k = 1; k < SnapshotList().Count(); ++k)
    for (size_t i = 0; i < c0->ModuleSnapshots.size(); ++i)
      EXPECT_NE(c0->ModuleSnapshots.Ptr(i), Channel(k, kNew)->ModuleSnapshots.Ptr(i)) << "cue " << k;
  EXPECT_EQ(ModuleOf(0, kNew, mtEQ)->GetControllerValue(Ctl(kNew, mtEQ, 3, 1)), -2.0f) << "taken from the console";
  ExpectPoolInvariant("cue 0 synchronised");
}

// Adds a console with two auxes and one stereo group, and finds the group's second leg and the
// output it belongs to. The tests rely on the two cues sharing the leg's module snapshots at the
// start.
class CueListOfBusses : public CueListMaintenance {
protected:
  void SetUp() override {
    CueListMaintenance::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 2;
    rec.nAuxes[0] = 2;   // two mono auxes
    rec.nGroups[1] = 1;  // one stereo group: its output and a buss leg
    Build(rec);
    TheConsole->CreateModules();
    const tGroup* legs = tConsole::FindGroup(cgBussLegs);
    ASSERT_NE(legs, nullptr);
    // The high byte of a channel ID is its group code, so the shift picks the leg whose buss is a
    // group output. The ID stays 0 if there is none, which the next check catches.
    for (int32_t i = 0; i < legs->Count(); ++i)
      if (legs->Channel(i)->BussID() >> 8 == cgGroupOutputs) leg = legs->Channel(i)->ID();
    ASSERT_NE(leg, 0);
    buss = TheConsole->FindChannelID(leg)->BussID();
    AddCues(2, true);
    ASSERT_EQ(ModuleOf(0, leg, mtFader), ModuleOf(1, leg, mtFader)) << "the cues share the leg's fader";
  }
  uint16_t leg = 0, buss = 0;
};

// The cases run one after another on the same two cues, so each reads the levels it starts from.
// The buss is set to a new level in cue 1 and the leg should follow only when forced or when it
// has just been added. In the first case the buss goes to 0.5 and the leg stays; in the second it
// takes 0.25.
TEST_F(CueListOfBusses, ABussLegTakesItsBussValuesWithoutChangingAnotherCuesSharedModuleSnapshot) {
  struct Case {
    const char* what;
    bool legGone;  // the stereo group gained the leg since the cue
    bool force;
    float level;
    bool taken;
  } cases[] = {
      {"a leg already there, not forced", false, false, 0.5f, false},
      {"a leg already there, forced", false, true, 0.25f, true},
      {"a new leg", true, false, 0.125f, true},
  };
  for (const Case& k : cases) {
    // Both levels are read before the leg is erased, since Level would give -999 for a leg that is
    // gone.
    const float cue0 = Level(0, leg);
    const float before = Level(1, leg);
    if (k.legGone) EraseChannel(1, leg);
    // Levels such as 0.5, 0.25 and 0.125 are exact in a float, so the checks can compare for
    // equality.
    SnapshotList().Cue(1).SetControllerValue(Ctl(buss, mtFader, kLevel), k.level, false, false, false);
    ASSERT_EQ(Level(1, buss), k.level);
    SnapshotList().Cue(1).SynchroniseChannels(k.force, none);
    EXPECT_EQ(Level(1, leg), k.taken ? k.level : before) << k.what;
    EXPECT_EQ(Level(0, leg), cue0) << k.what << ": the other cue keeps its leg";
    ExpectPoolInvariant(k.what);
  }
}

TEST_F(CueListOfBusses, ANewAuxOutputGivesEveryPooledAuxSendTheNewSendsControllersWithLibraryDefaults) {
  const tChannel* reference = TheConsole->FindChannelID(0x0100);
  const tModuleSnapshot* sends = ModuleOf(1, 0x0100, mtAuxSend);
  ASSERT_NE(sends, nullptr);
  ASSERT_FALSE(sends->Data.empty());
  // The controllers of one send share a band, and the last entry belongs to the last send, so this
  // band stands for the aux that is about to be new.
  const uint8_t band = sends->Data.back().BandID;
  // Every pooled aux send module snapshot as before the aux was added.
  std::vector<tControllerSnapshot> removed;
  for (const tControllerSnapshot& r : sends->Data)
    if (r.BandID == band) removed.push_back(r);
  tModuleSnapshotList& pool = ModuleSnapshotPool();
  int32_t pooledSends = 0;
  for (int32_t i = 0; i < pool.Count(); ++i)
    if (tModuleSnapshot* m = pool.Item(i); m && m->TypeID == mtAuxSend) {
      // Edits the pooled objects in place, which strips the send from every cue sharing them and
      // leaves the user counts as they are.
      std::erase_if(m->Data, [band](const tControllerSnapshot& r) { return r.BandID == band; });
      ++pooledSends;
    }
  // With a single pooled aux send the test couldn't show that the whole pool is reached and not
  // just the module snapshot of one channel.
  ASSERT_GE(pooledSends, 2);
  // Without its second aux output, cue 1 sees 0x0501 as a channel that was added. That is what
  // sets off the repair of the sends.
  EraseChannel(1, 0x0501);

  SnapshotList().Cue(1).SynchroniseChannels(false, none);
  ASSERT_NE(Channel(1, 0x0501), nullptr);
  // Looks through the whole pool although one cue was synchronised, because cue 0 and the other
  // channels must gain the controllers too.
  for (int32_t i = 0; i < pool.Count(); ++i) {
    const tModuleSnapshot* m = pool.Item(i);
    if (!m || m->TypeID != mtAuxSend) continue;
    for (const tControllerSnapshot& r : removed) {
      const int32_t at = m->FindControllerIndex(r.BandID, r.ModuleID, r.ParameterID);
      ASSERT_GE(at, 0) << "parameter " << int(r.ParameterID);
      // The default is looked up on input 0x0100 for every pooled entry, whichever channel uses
      // it.
      const tController* c = reference->FindController(Ctl(0x0100, r.ModuleID, r.ParameterID, r.BandID));
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(m->Data[size_t(at)].Value, c->Lib->DefaultValue) << "parameter " << int(r.ParameterID);
    }
  }
  ExpectPoolInvariant("aux added");
}

TEST_F(CueListOfBusses, GroupOutputsAndTheirLegsGainAuxSendsInEveryCue) {
  for (uint16_t id : {buss, leg}) {
    ASSERT_NE(TheConsole->FindChannelID(id)->FindFirstModule(mtAuxSend), nullptr) << id;
    // Removes the aux sends from both cues so they look as if stored before groups had them. The
    // console keeps its own, as checked just above, and can supply the new ones.
    for (int cue : {0, 1})
      if (ModuleOf(cue, id, mtAuxSend)) EraseModule(cue, id, mtAuxSend);
  }
  const tModuleSnapshot* inputSends = ModuleOf(1, 0x0100, mtAuxSend);

  SnapshotList().ConvertAuxSendsOnGroups();

  for (uint16_t id : {buss, leg}) {
    ASSERT_NE(ModuleOf(0, id, mtAuxSend), nullptr) << id;
    EXPECT_EQ(ModuleOf(1, id, mtAuxSend), ModuleOf(0, id, mtAuxSend)) << id;
    EXPECT_FALSE(ModuleOf(0, id, mtAuxSend)->Data.empty()) << id;
  }
  // The same pointer as before shows that a channel which already had aux sends was passed over
  // and not given a new copy.
  EXPECT_EQ(ModuleOf(1, 0x0100, mtAuxSend), inputSends) << "inputs had theirs";
  ExpectPoolInvariant("aux sends on groups");
}

// ---- Compressing ----

TEST_F(CueListMaintenance, CompressSharesIdenticalModuleSnapshotsButNotFadersOwnValuesOrTheFirstCue) {
  BuildInputs(3);
  // Taken anew from an unchanged console, the four cues have equal contents in separate pool
  // entries, which leaves compressing something to merge.
  AddCues(4, false);
  tModuleSnapshotList& pool = ModuleSnapshotPool();
  const int32_t held = pool.Held();
  std::vector<const tModuleSnapshot*> first;
  for (const tChannelSnapshot& c : SnapshotList().Cue(0).Channels)
    for (size_t i = 0; i < c.ModuleSnapshots.size(); ++i) first.push_back(c.ModuleSnapshots.Ptr(i));
  ASSERT_NE(ModuleOf(1, 0x0100, mtEQ), ModuleOf(0, 0x0100, mtEQ)) << "each cue taken anew";
  // The flag alone must keep cue 2's EQ apart, since its data still equals that of the first cue.
  ModuleOf(2, 0x0100, mtEQ)->ScopeFlags |= kSnapNotInherited;
  std::vector<int32_t> positions;

  SnapshotList().CompressSnapshots([&positions](int32_t p) { positions.push_back(p); });

  // The callback reports progress counted from 1, once for each of the four cues.
  EXPECT_EQ(positions, (std::vector<int32_t>{1, 2, 3, 4}));
  std::vector<const tModuleSnapshot*> again;
  for (const tChannelSnapshot& c : SnapshotList().Cue(0).Channels)
    for (size_t i = 0; i < c.ModuleSnapshots.size(); ++i) again.push_back(c.ModuleSnapshots.Ptr(i));
  EXPECT_EQ(again, first) << "the first cue is never re-pointed";
  // Cue 0 is the reference for the comparison. The faders are expected to stay separate even
  // though their contents are equal.
  struct Case {
    int cue;
    int32_t type;
    bool shared;
  } cases[] = {{1, mtEQ, true},    {3, mtEQ, true},    {2, mtEQ, false}, {1, mtFader, false},
               {3, mtFader, false}, {1, mtInput, true}, {3, mtDynamics, true}};
  for (const Case& k : cases) {
    ASSERT_NE(ModuleOf(k.cue, 0x0100, k.type), nullptr) << k.cue << " " << k.type;
    EXPECT_EQ(ModuleOf(k.cue, 0x0100, k.type) == ModuleOf(0, 0x0100, k.type), k.shared)
        << "cue " << k.cue << " type " << k.type;
  }
  EXPECT_LT(pool.Held(), held);
  for (int32_t i = 0; i < pool.Count(); ++i) EXPECT_NE(pool.Item(i), nullptr) << "no empty entries left";
  ExpectPoolInvariant("compressed");
}

// ---- Theatre faders ----

TEST_F(CueListMaintenance, TheatreFadersTakeTheFaderLevelsSharedWhereTheCuesFadersAgree) {
  BuildInputs(2);
  AddCues(3, true);
  // Gives cue 2 its own fader while cues 0 and 1 go on sharing one, so two theatre faders must
  // come out: one for cues 0 and 1, one at -5 for cue 2.
  SnapshotList().Cue(2).SetControllerValue(Ctl(0x0100, mtFader, kLevel), -5.0f, false, false, false);
  const float level = Level(0, 0x0100);
  tGroup* inputs = tConsole::FindGroup(cgInputs1);
  // The bit is cleared first, so finding it set afterwards shows that the conversion put the new
  // module type into the group's recall scope.
  inputs->GlobalModuleRecallScope &= ~(1u << kTheatre);
  inputs->GlobalControllerRecallScope.set(kLevel);

  SnapshotList().ConvertToTheatreFaderModules();

  EXPECT_TRUE(inputs->GlobalModuleRecallScope & (1u << kTheatre));
  ASSERT_NE(ModuleOf(0, 0x0100, kTheatre), nullptr);
  EXPECT_EQ(Level(0, 0x0100, kTheatre), level);
  EXPECT_EQ(ModuleOf(1, 0x0100, kTheatre), ModuleOf(0, 0x0100, kTheatre)) << "the same fader: shared";
  ASSERT_NE(ModuleOf(2, 0x0100, kTheatre), nullptr);
  EXPECT_NE(ModuleOf(2, 0x0100, kTheatre), ModuleOf(0, 0x0100, kTheatre));
  EXPECT_EQ(Level(2, 0x0100, kTheatre), -5.0f);
  EXPECT_EQ(Level(0, 0x0100), level) << "the faders stay";
  ExpectPoolInvariant("theatre faders");

  // Per cue: the session's own cue gives its level to its theatre fader.
  tConsoleSnapshot own = tConsoleSnapshot::Create(*TheConsole);
  // This cue was made straight from the console and isn't in the list, so the conversion has to
  // work without neighbours to share with.
  own.ConvertToTheatreFaderModules();
  const tChannelSnapshot& c = own.Channels[size_t(own.FindChannelIndex(0x0101))];
  const int32_t t = c.FindModuleIndex(kTheatre);
  ASSERT_GE(t, 0);
  EXPECT_EQ(c.ModuleSnapshots[size_t(t)].GetControllerValue(Ctl(0x0101, kTheatre, kLevel)),
            c.GetControllerValue(Ctl(0x0101, mtFader, kLevel)));
}

// ---- Module types added to channels ----

TEST_F(CueListMaintenance, CuesLackingAModuleTypeTakeTheNearestEarlierOneOrOneNewSharedUntilACueHasItsOwn) {
  BuildInputs(2);
  AddCues(4, true);
  SnapshotList().Cue(2).SetControllerValue(Ctl(0x0100, mtEQ, 3, 1), 3.0f, false, false, false);
  const tModuleSnapshot* own2 = ModuleOf(2, 0x0100, mtEQ);
  // Cue 2 is the only one left with an EQ. Cues 0 and 1 have no earlier one to take and share one
  // new module snapshot, cue 3 takes cue 2's.
  for (int cue : {0, 1, 3}) EraseModule(cue, 0x0100, mtEQ);
  ExpectPoolInvariant("modules erased");

  SnapshotList().AddChannelModules(cgInputs1, mtEQ);

  ASSERT_NE(ModuleOf(0, 0x0100, mtEQ), nullptr);
  EXPECT_EQ(ModuleOf(1, 0x0100, mtEQ), ModuleOf(0, 0x0100, mtEQ)) << "one new module snapshot for both";
  EXPECT_NE(ModuleOf(0, 0x0100, mtEQ), own2);
  EXPECT_EQ(ModuleOf(2, 0x0100, mtEQ), own2);
  EXPECT_EQ(ModuleOf(3, 0x0100, mtEQ), own2) << "after cue 2, its own";
  // A new module snapshot starts with no flags, so it is not excluded from recall or update.
  EXPECT_EQ(ModuleOf(0, 0x0100, mtEQ)->ScopeFlags, 0);
  ExpectPoolInvariant("modules added");
}

// ---- Moving and deleting cues ----

TEST_F(CueListMaintenance, MovingACueCarriesTheCurrentSurfaceAndDurationCuesAndRenumbersIt) {
  // An index of -1 means no cue and must stay -1. In the first row cue 2 goes to 5: the current
  // cue 4 slides down to 3, the surface cue is the moved one and goes along to 5, and cue 6 lies
  // outside the range and stays.
  struct Case {
    int32_t from, to, current, surface, duration;
    int32_t wantTo, wantCurrent, wantSurface, wantDuration;
    // The new number is halfway between the neighbours: between 600 and 700 gives 650, between 200
    // and 300 gives 250. At the end it is the last number plus 100, so 800, and before the first
    // cue 100 it is 50.
    int32_t number;  // the moved cue's new number
  } cases[] = {
      {2, 5, 4, 2, 6, 5, 3, 5, 6, 650},
      {5, 2, 3, 5, 1, 2, 4, 2, 1, 250},
      {0, 20, 0, -1, 3, 6, 6, -1, 2, 800},
      {6, 0, 6, 0, -1, 0, 0, 1, -1, 50},
  };
  BuildInputs(1);
  for (const Case& k : cases) {
    SnapshotList().Clear();
    AddCues(7, true);
    for (int i = 0; i < 7; ++i) SnapshotList().Cue(i).Name = "cue " + std::to_string(i);
    tSnapshotList& list = SnapshotList();
    list.CurrentSnapshotIndex = k.current;
    list.SurfaceSnapshotIndex = k.surface;
    list.DurationSnapshotIndex = k.duration;
    // Set beforehand so the test can see that a move cancels a pending undo of renumbering.
    list.UndoRenumberValid = true;
    std::vector<int32_t> recovered;
    std::vector<std::string> moved;
    RecoveryCueIndex = [&recovered](int32_t i) { recovered.push_back(i); };
    WavesMoveSnapshot = [&moved](int32_t f, int32_t t, const std::string& n) {
      moved.push_back(std::to_string(f) + ">" + std::to_string(t) + " " + n);
    };
    WavesLinkEnabled = [] { return true; };
    // The cue object must keep its address through the move, because its channel snapshots point
    // back to it as their owner.
    const tConsoleSnapshot* cue = &list.Cue(k.from);

    list.MoveSnapshot(k.from, k.to);

    ASSERT_EQ(&list.Cue(k.wantTo), cue) << k.from << ">" << k.to;
    EXPECT_EQ(list.CurrentSnapshotIndex, k.wantCurrent) << k.from << ">" << k.to;
    EXPECT_EQ(list.SurfaceSnapshotIndex, k.wantSurface) << k.from << ">" << k.to;
    EXPECT_EQ(list.DurationSnapshotIndex, k.wantDuration) << k.from << ">" << k.to;
    EXPECT_EQ(cue->Number, k.number) << k.from << ">" << k.to;
    EXPECT_FALSE(list.UndoRenumberValid);
    EXPECT_EQ(recovered, std::vector<int32_t>{k.wantCurrent});
    // The message carries the position actually reached: a move from 0 to 20 in a list of seven is
    // reported as going to 6.
    EXPECT_EQ(moved, std::vector<std::string>{std::to_string(k.from) + ">" + std::to_string(k.wantTo) + " " +
                                              list.SnapshotName(k.wantTo)});
    EXPECT_EQ(Channel(k.wantTo, 0x0100)->OwnerSnapshot, cue);
  }
  // Without the plug-in server link, its snapshots stay.
  RecoveryCueIndex = nullptr;
  std::vector<std::string> moved;
  WavesMoveSnapshot = [&moved](int32_t, int32_t, const std::string& n) { moved.push_back(n); };
  WavesLinkEnabled = [] { return false; };
  SnapshotList().MoveSnapshot(1, 3);
  EXPECT_TRUE(moved.empty());
}

// The indexes don't treat the deleted cue alike: the current cue becomes none, while the surface
// and duration cues go to the one before. Indexes behind the deleted cue drop by one, so with cue
// 1 deleted 4 becomes 3, and those ahead of it stay.
TEST_F(CueListMaintenance, DeletingACueMovesTheIndexesAfterItDownAndFreesItsModuleSnapshots) {
  struct Case {
    int32_t index, current, surface, duration;
    int32_t wantCurrent, wantSurface, wantDuration;
  } cases[] = {
      {3, 3, 3, 3, -1, 2, 2},   // the selected cue: the one before is selected
      {0, 0, 0, -1, -1, -1, -1},  // the first one selected: no selection
      {1, 4, 2, 1, 3, 1, 0},
      {4, 2, 1, 0, 2, 1, 0},
  };
  BuildInputs(2);
  for (const Case& k : cases) {
    SnapshotList().Clear();
    AddCues(5, true);
    tSnapshotList& list = SnapshotList();
    // The cue's own EQ goes with it; what it shared stays for the others.
    list.Cue(k.index).SetControllerValue(Ctl(0x0100, mtEQ, 3, 1), 7.0f, false, false, false);
    // Counted after the cue got its own EQ, the one module snapshot no other cue uses, so deleting
    // the cue must lower the count by exactly one.
    const int32_t held = ModuleSnapshotPool().Held();
    const tModuleSnapshot* sharedFader = ModuleOf(k.index == 0 ? 1 : 0, 0x0100, mtFader);
    // Kept as an address to compare with after the deletion; it must not be dereferenced then.
    const tConsoleSnapshot* gone = &list.Cue(k.index);
    list.CurrentSnapshotIndex = k.current;
    list.SurfaceSnapshotIndex = k.surface;
    list.DurationSnapshotIndex = k.duration;
    std::vector<int32_t> recovered;
    RecoveryCueIndex = [&recovered](int32_t i) { recovered.push_back(i); };

    list.DeleteSnapshot(k.index);

    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.CurrentSnapshotIndex, k.wantCurrent) << k.index;
    EXPECT_EQ(list.SurfaceSnapshotIndex, k.wantSurface) << k.index;
    EXPECT_EQ(list.DurationSnapshotIndex, k.wantDuration) << k.index;
    EXPECT_EQ(recovered, std::vector<int32_t>{k.wantCurrent});
    EXPECT_EQ(ModuleSnapshotPool().Held(), held - 1) << "its own EQ went";
    EXPECT_TRUE(ModuleSnapshotPool().Holds(sharedFader));
    // The hook refers to a vector local to this round of the loop, so it is dropped before that
    // vector goes.
    RecoveryCueIndex = nullptr;
    for (int32_t i = 0; i < ModuleSnapshotPool().Count(); ++i)
      if (const tModuleSnapshot* m = ModuleSnapshotPool().Item(i)) {
        EXPECT_NE(m->OriginalConsoleSnapshot, gone) << "the pool forgot the cue as origin";
      }
    ExpectPoolInvariant("deleted");
  }
}

// ---- Channels between cues, presets and players ----

TEST_F(CueListMaintenance, CopyingAStereoAuxCopiesEveryLegFromTheSameCueOrAlias) {
  tConsoleRec rec;
  rec.nInputs[0] = 1;
  rec.nAuxes[1] = 1;  // one stereo aux: its output and one leg
  Build(rec);
  TheConsole->CreateModules();
  const tChannel* aux = TheConsole->FindChannelID(0x0500);
  ASSERT_NE(aux, nullptr);
  ASSERT_GT(aux->StereoMode(), 1);
  // Member 0 is the output itself, so 1 is its other leg.
  const tChannel* leg = aux->GetMultiMember(1);
  ASSERT_NE(leg, nullptr);
  AddCues(2, true);
  for (uint16_t id : {aux->ID(), leg->ID()})
    SnapshotList().Cue(1).SetControllerValue(Ctl(id, mtFader, kLevel), -7.5f, false, false, false);

  // Only the output's ID is passed. That the leg's level arrives too shows that CopyChannel goes
  // through the members itself.
  SnapshotList().Cue(0).CopyChannel(1, aux->ID());
  EXPECT_EQ(Level(0, aux->ID()), -7.5f);
  EXPECT_EQ(Level(0, leg->ID()), -7.5f);
  ExpectPoolInvariant("copied from a cue");

  // From an alias (a negative index): the alias of that channel.
  SnapshotList().Unused.Add(tChannelSnapshot::CreateCopy(nullptr, *Channel(1, 0x0100), true));
  SnapshotList().Unused.Item(0)->ChannelTitle = "alias";
  // Index -1 stands for the first entry of the unused list.
  SnapshotList().Cue(0).CopyChannel(-1, 0x0100);
  EXPECT_EQ(Channel(0, 0x0100)->ChannelTitle, "alias");
  // Nothing from a cue that has no such channel.
  SnapshotList().Cue(0).CopyChannel(7, 0x0100);
  EXPECT_EQ(Channel(0, 0x0100)->ChannelTitle, "alias");
  ExpectPoolInvariant("copied from an alias");
}

TEST_F(CueListMaintenance, ADeletedPresetIsForgottenAndAPlayerChangeReachesEveryCue) {
  BuildInputs(2);
  AddCues(3, true);
  // Presets and players are opaque here: only their identity counts.
  static int presetA = 0, presetB = 0, player = 0;
  // The addresses of plain integers serve as presets. They must not be dereferenced, and two
  // separate variables make sure that they differ.
  tPreset* preset = reinterpret_cast<tPreset*>(&presetA);
  tPreset* other = reinterpret_cast<tPreset*>(&presetB);
  struct Case {
    int cue;
    uint16_t id;
    tPreset* preset;
    tPreset* after;
  } cases[] = {{0, 0x0100, preset, nullptr}, {2, 0x0100, preset, nullptr}, {1, 0x0101, other, other}};
  for (const Case& k : cases) Channel(k.cue, k.id)->ChannelPreset = k.preset;
  SnapshotList().RemovePreset(preset);
  for (const Case& k : cases) EXPECT_EQ(Channel(k.cue, k.id)->ChannelPreset, k.after) << k.cue;

  tChannel* input = TheConsole->FindChannelID(0x0100);
  input->DataRec.CurrentPlayer = reinterpret_cast<tPlayerRec*>(&player);
  SnapshotList().SetCurrentPlayer(*input);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Channel(c, 0x0100)->CurrentPlayer, input->DataRec.CurrentPlayer) << c;
    EXPECT_EQ(Channel(c, 0x0101)->CurrentPlayer, nullptr) << c;
  }
  // The address is no real player, so it is taken off the channel before the console is torn down.
  input->DataRec.CurrentPlayer = nullptr;
}

TEST_F(CueListMaintenance, PellarkModulesTakeTheRecallAndUpdateExclusionsOfTheirStandardModules) {
  BuildInputs(1);
  AddCues(2, true);
  tChannelSnapshot& c = *Channel(1, 0x0100);
  // Pellark modules as a newer console gives them; the cue predates them.
  const int32_t eq = c.FindModuleIndex(mtEQ);
  ASSERT_GE(eq, 0);
  // Takes the EQ out of recall but leaves it in update, so the check can tell whether the two
  // flags are carried over separately.
  c.ChangeModuleScope(mtEQ, 2, false, true);
  // Only the type is filled in, so a flag found on it later must have come from the EQ.
  tModuleSnapshot pellark;
  pellark.TypeID = mtVorneEQ;
  c.ModuleSnapshots.AddShared(new tModuleSnapshot(pellark));
  // Module types count from 1, hence the minus one. The scope is emptied so that the 0xFF bytes
  // expected later can't have been there before.
  SnapshotList().Cue(1).ControllerScope[size_t(mtVorneEQ - 1)].fill(0);

  SnapshotList().AddPellarkModules(cgInputs1);

  const tModuleSnapshot* p = ModuleOf(1, 0x0100, mtVorneEQ);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->ScopeFlags & kSnapOutOfRecallScope);
  EXPECT_FALSE(p->ScopeFlags & kSnapOutOfUpdateScope);
  for (int t = mtVornePreAmp; t <= mtFennikRack; ++t)
    for (uint8_t b : SnapshotList().Cue(1).ControllerScope[size_t(t - 1)]) EXPECT_EQ(b, 0xFF) << t;
  ExpectPoolInvariant("pellark");
}

}  // namespace cuelistmaintenance
