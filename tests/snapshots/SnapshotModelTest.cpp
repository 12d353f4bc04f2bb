// The cue list's model: module snapshots shared through the pool with
// their user counts, private copies on change, ripple, module snapshots
// kept per player, the theatre fader, lookups with the cue index
// convention (aliases as negative indexes), scope and crossfade edits,
// copying one channel over another, MIDI lists and hash totals.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "snapshots/SnapshotList.h"
#include "support/ConsoleFixture.h"
#include "PoolChecks.h"
#include "SnapshotTestIDs.h"

namespace {


using pooltest::Ctl;

// Players are opaque here: only their identity counts.
const tPlayerRec* PlayerA() { static const int a = 0; return reinterpret_cast<const tPlayerRec*>(&a); }
// Each function-local static has one fixed address for the whole run, so the two players differ
// from each other and from null. An int lies behind each pointer, so nothing may dereference them
// as a player.
const tPlayerRec* PlayerB() { static const int b = 0; return reinterpret_cast<const tPlayerRec*>(&b); }

// The tests hand the raw pointer straight to PooledCue and keep it only to compare identity and
// read fields. It stays readable only as long as the pool holds the snapshot.
tModuleSnapshot* Module(int32_t Type, std::vector<tControllerSnapshot> Data, const tPlayerRec* Player = nullptr) {
  auto* m = new tModuleSnapshot;
  m->TypeID = Type;
  m->Data = std::move(Data);
  m->Player = Player;
  return m;
}

// A cue of one channel whose module snapshots are pooled.
tModuleSnapshot ModuleValue(int32_t Type, std::vector<tControllerSnapshot> Data) {
  // Gives a plain value instead of a heap object, for tests that call a module snapshot's methods
  // directly or push it into a channel without going through PooledCue.
  tModuleSnapshot m;
  m.TypeID = Type;
  m.Data = std::move(Data);
  return m;
}

// Number counts hundredths, so 150 is shown as 1.50 and 1000 as 10.00. Passing one pointer to
// several cues is how the tests set up sharing: the same fader given to three cues ends with a
// UserCount of 3.
tConsoleSnapshot PooledCue(int32_t Number, uint16_t Channel, const std::vector<tModuleSnapshot*>& Modules,
                           const std::string& Title = "Vox") {
  tConsoleSnapshot cue;
  cue.Number = Number;
  tChannelSnapshot& c = cue.Channels.emplace_back();
  c.ChannelID = Channel;
  c.ChannelTitle = Title;
  // Marks the channel as referring to pooled module snapshots instead of holding private ones,
  // which matches the AddShared calls that follow.
  c.OwnModuleSnapshots = false;
  for (tModuleSnapshot* m : Modules) c.ModuleSnapshots.AddShared(m);
  return cue;
}

// mono stays null until BuildConsole has run, so Live may be called only after it. Tests that work
// on hand-made cues alone leave the console out.
class SnapshotModel : public pooltest::CueListWorld {
protected:
  // Has to return void, because ASSERT_NE leaves the function with a plain return.
  void BuildConsole() {
    tChannel* stereo = nullptr;
    BuildMonoAndStereo(mono, stereo);
    ASSERT_NE(mono, nullptr);
  }
  // Finds the controller on the live console, not in a cue, so that a test can move it and see
  // what the next Create picks up.
  tController* Live(uint8_t Module, uint8_t Parameter) { return mono->FindController(Ctl(kMono, Module, Parameter)); }
  tChannel* mono = nullptr;
};

// ---- Cue creation and sharing ----

TEST_F(SnapshotModel, CuesOfAnUnchangedConsoleShareEveryModuleSnapshotAndAChangeMakesOnlyItsOwn) {
  BuildConsole();
  tSnapshotList& list = SnapshotList();
  // With no template cue there is nothing to share with, so this first cue fills the pool. Its
  // count is the baseline for the rest of the test.
  tConsoleSnapshot& first = list.Add(tConsoleSnapshot::Create(nullptr, 100, false, false, false, false));
  ASSERT_FALSE(first.Channels.empty());
  EXPECT_FALSE(first.Channels[0].OwnModuleSnapshots);
  // Create returned a temporary and Add put it in the list, so the back pointer has to name the
  // cue at its place in the list and not the temporary.
  EXPECT_EQ(first.Channels[0].OwnerSnapshot, &first);
  const int32_t pooled = ModuleSnapshotPool().Held();
  ExpectPoolInvariant("first cue");

  // The console unchanged: a cue made from the first re-uses all of it.
  list.Add(tConsoleSnapshot::Create(&list.Cue(0), 200, false, false, false, false));
  EXPECT_EQ(ModuleSnapshotPool().Held(), pooled);
  for (size_t c = 0; c < list.Cue(0).Channels.size(); ++c)
    for (size_t m = 0; m < list.Cue(0).Channels[c].ModuleSnapshots.size(); ++m) {
      // Compares pointers and not values: an equal copy would pass a value check and still cost a
      // second entry in the pool.
      EXPECT_EQ(list.Cue(0).Channels[c].ModuleSnapshots.Ptr(m), list.Cue(1).Channels[c].ModuleSnapshots.Ptr(m));
      EXPECT_EQ(list.Cue(1).Channels[c].ModuleSnapshots[m].UserCount, 2);
    }
  ExpectPoolInvariant("a cue copied");

  // The mono input's fader moves: the third cue takes that one module
  // snapshot anew, naming itself as its origin.
  tController* level = Live(mtFader, kLevel);
  ASSERT_NE(level, nullptr);
  // Both values move together, and the snapshot is later compared with OutputValue. The step of
  // 0.25 is exact in binary, which lets a check below take it off again and compare for equality.
  level->Value = level->OutputValue = level->OutputValue + 0.25f;
  tConsoleSnapshot& third = list.Add(tConsoleSnapshot::Create(&list.Cue(1), 300, false, false, false, false));
  EXPECT_EQ(ModuleSnapshotPool().Held(), pooled + 1);
  const int32_t ci = third.FindChannelIndex(kMono);
  const int32_t fi = third.Channels[size_t(ci)].FindModuleIndex(mtFader);
  // The reference is to the pooled object itself, not to a copy inside the channel. That is why
  // the same name reads a UserCount of 1 here and 2 after the duplicate below.
  const tModuleSnapshot& fresh = third.Channels[size_t(ci)].ModuleSnapshots[size_t(fi)];
  EXPECT_EQ(fresh.UserCount, 1);
  EXPECT_EQ(fresh.OriginalConsoleSnapshot, &third);
  EXPECT_EQ(fresh.GetControllerValue(Ctl(kMono, mtFader, kLevel)), level->OutputValue);
  // The second cue must still read the level from before the move. A write through the snapshot it
  // shared with the first cue would have changed both.
  EXPECT_EQ(list.Cue(1).GetControllerValue(Ctl(kMono, mtFader, kLevel)), level->OutputValue - 0.25f);
  ExpectPoolInvariant("a changed fader");

  // A full duplicate shares everything, changed or not.
  level->OutputValue += 0.25f;
  // The live level has moved by another 0.25, but with the third argument true Create takes the
  // template cue as it stands. The pool therefore stays at one above the baseline, and the changed
  // fader gains its second user.
  list.Add(tConsoleSnapshot::Create(&third, 400, true, false, false, false));
  EXPECT_EQ(ModuleSnapshotPool().Held(), pooled + 1);
  EXPECT_EQ(fresh.UserCount, 2);
  ExpectPoolInvariant("a full duplicate");

  // Freeing the cues empties the pool.
  list.Clear();
  // Clearing the list leaves nothing behind, whereas clearing only one cue's Channels lets
  // processing modules wait in the pool with no users, as the theatre mode test shows.
  EXPECT_EQ(ModuleSnapshotPool().Held(), 0);
}

TEST_F(SnapshotModel, ANewCuesScopeAndExtrasFollowTheTemplateTheatreModeAndTheWavesLink) {
  BuildConsole();
  // Without a template MiscScope is put together from two bits: theatre mode gives 0x0100 and the
  // link 0x1000, so both give 0x1100. With own set the link's bit is left out, so theatre and link
  // together give just 0x0100.
  struct Case {
    bool theatre, waves, own;
    uint16_t misc;
  } cases[] = {
      {false, false, false, 0x0000}, {true, false, false, 0x0100}, {false, true, false, 0x1000},
      {true, true, false, 0x1100},   {true, true, true, 0x0100},   {false, true, true, 0x0000},
  };
  for (const Case& k : cases) {
    TheatreMode = k.theatre;
    // The lambda reads the current case in place, so the hook must not be called once this test's
    // table is gone. It is set back to null after the loop.
    WavesLinkEnabled = [&k] { return k.waves; };
    const tConsoleSnapshot s = tConsoleSnapshot::Create(nullptr, 100, false, k.own, k.own, false);
    EXPECT_EQ(s.MiscScope, k.misc) << k.theatre << k.waves << k.own;
    // Module types count from 1 and the scope table from 0, so type t is found in row t - 1. Each
    // row starts full except the one for mtAutomation, which starts empty.
    for (int t = 1; t <= kScopeModuleTypes; ++t)
      for (int p = 0; p < 32; ++p)
        ASSERT_EQ(s.ControllerScope[size_t(t - 1)][size_t(p)], t == mtAutomation ? 0 : 0xFF) << t;
    EXPECT_TRUE(s.Name.empty());
    EXPECT_EQ(s.RowHeight, 18);
  }
  // A scope template lends its scope and, of its extras, layout,
  // control-group members, gangs and Waves; a cue of its own module
  // snapshots (the undo cue) keeps no Waves.
  TheatreMode = false;
  // With theatre mode off and no link hook, the bits seen in the next cues' MiscScope can come
  // only from the template.
  WavesLinkEnabled = nullptr;
  tConsoleSnapshot templ;
  templ.ControllerScope[size_t(mtEQ - 1)][0] = 0x0F;
  templ.MiscScope = 0xFFFF;
  ScopeTemplate = &templ;
  const tConsoleSnapshot listCue = tConsoleSnapshot::Create(nullptr, 100, false, false, false, false);
  // Of the template's 0xFFFF, the bits 0x1000, 0x0200, 0x0100 and 0x0004 get through, together
  // 0x1304. The undo cue below loses 0x1000 as well and ends with 0x0304.
  EXPECT_EQ(listCue.MiscScope, 0x1304);
  EXPECT_EQ(listCue.ControllerScope[size_t(mtEQ - 1)][0], 0x0F);
  const tConsoleSnapshot undo = tConsoleSnapshot::Create(nullptr, 0, false, true, true, false);
  EXPECT_EQ(undo.MiscScope, 0x0304);
  EXPECT_TRUE(undo.Channels[0].OwnModuleSnapshots);
  EXPECT_EQ(undo.ControllerScope[size_t(mtEQ - 1)][0], 0x0F);
  {
    // ScopeTemplate is a bare pointer to a cue on the stack. The move has to point it at the new
    // object, and the end of this block has to null it, or a later Create would read a dead cue.
    tConsoleSnapshot moved = std::move(templ);
    EXPECT_EQ(ScopeTemplate, &moved) << "the template follows its cue";
  }
  EXPECT_EQ(ScopeTemplate, nullptr) << "and goes with it";
}

// ---- Value writes ----

TEST_F(SnapshotModel, AWriteCopiesASharedModuleSnapshotUnlessItRipples) {
  // The write puts -3 into the second of three cues that share one fader. Without ripple only that
  // cue reads -3 and the old snapshot drops from three users to two. With ripple the shared
  // snapshot itself is changed, so all three cues read -3 and it keeps its three users.
  struct Case {
    bool ripple;
    float want[3];
    int32_t oldUsers;
  } cases[] = {{false, {-10, -3, -10}, 2}, {true, {-3, -3, -3}, 3}};
  for (const Case& k : cases) {
    SnapshotList().Clear();
    tModuleSnapshot* fader = Module(mtFader, {{kLevel, mtFader, 0, 0, -10}, {kMute, mtFader, 0, 0, 0}});
    for (int n = 1; n <= 3; ++n) SnapshotList().Add(PooledCue(n * 100, kMono, {fader}));
    ASSERT_EQ(fader->UserCount, 3);
    SnapshotList().Cue(1).SetControllerValue(Ctl(kMono, mtFader, kLevel), -3, false, k.ripple, false);
    for (int n = 0; n < 3; ++n)
      EXPECT_EQ(SnapshotList().Cue(n).GetControllerValue(Ctl(kMono, mtFader, kLevel)), k.want[n]) << k.ripple << n;
    EXPECT_EQ(fader->UserCount, k.oldUsers) << k.ripple;
    // Reports whether the write swapped the cue's module snapshot for another one. A ripple write
    // changes the shared one in place, so pointers to it still belong to the cue.
    EXPECT_EQ(ModuleSnapshotReplaced, !k.ripple);
    if (!k.ripple) {
      const tModuleSnapshot* mine = SnapshotList().Cue(1).FindModuleSnapshot(Ctl(kMono, mtFader, kLevel));
      EXPECT_EQ(mine->Name, "Vox") << "a private fader takes the channel's title";
      EXPECT_EQ(mine->OriginalConsoleSnapshot, &SnapshotList().Cue(1));
      // The other two cues still hold the shared fader, so the parent link points at a live
      // snapshot.
      EXPECT_EQ(mine->ParentModuleSnapshot, fader) << "the copy is a child of the shared one";
    }
    ExpectPoolInvariant(k.ripple ? "ripple" : "copy");
  }
  // The same value changes nothing in the cue, but the list is changed.
  SnapshotsChanged = false;
  // The last pass of the loop rippled, so the first cue already holds -3 and is about to be given
  // its own value again. That must not make a private copy, hence the pool count taken here.
  const int32_t held = ModuleSnapshotPool().Held();
  SnapshotList().Cue(0).SetControllerValue(Ctl(kMono, mtFader, kLevel), -3, false, false, false);
  EXPECT_EQ(ModuleSnapshotPool().Held(), held);
  EXPECT_TRUE(SnapshotsChanged);
  // A missing channel, module or record: nothing, and a read gives 0.
  SnapshotList().Cue(0).SetControllerValue(Ctl(0x0105, mtFader, kLevel), 1, false, false, false);
  // These cues hold only a fader, so the EQ address finds no module. A write does not create what
  // is missing, and the pool count checked below stays the same.
  SnapshotList().Cue(0).SetControllerValue(Ctl(kMono, mtEQ, 3), 1, false, false, false);
  EXPECT_EQ(SnapshotList().Cue(0).GetControllerValue(Ctl(kMono, mtEQ, 3)), 0.0f);
  EXPECT_EQ(ModuleSnapshotPool().Held(), held);
}

TEST_F(SnapshotModel, AWriteForTheCurrentPlayerAddsItsOwnModuleSnapshotBesideAnotherPlayers) {
  for (bool ripple : {false, true}) {
    SnapshotList().Clear();
    tModuleSnapshot* eq = Module(mtEQ, {{3, mtEQ, 0, 0, 1.0f}}, PlayerB());
    tModuleSnapshot* fader = Module(mtFader, {{kLevel, mtFader, 0, 0, -10}});
    for (int n = 1; n <= 3; ++n) {
      tConsoleSnapshot& cue = SnapshotList().Add(PooledCue(n * 100, kMono, {eq, fader}));
      // CurrentPlayer decides which player's module snapshot a lookup or a write takes. The EQ
      // here belongs to PlayerB, so a write made for PlayerA has no EQ of its own to change yet.
      cue.Channels[0].CurrentPlayer = PlayerA();
    }
    SnapshotList().Cue(0).SetControllerValue(Ctl(kMono, mtEQ, 3), 2.0f, false, ripple, false);
    const tChannelSnapshot& c = SnapshotList().Cue(0).Channels[0];
    // The new EQ goes in at index 1, right after PlayerB's and before the fader. Snapshots of one
    // type thus stay neighbours, the same layout that the recall walk test uses.
    ASSERT_EQ(c.ModuleSnapshots.size(), 3u) << ripple;
    EXPECT_EQ(c.ModuleSnapshots.Ptr(0), eq) << "the other player's stays first";
    EXPECT_EQ(c.ModuleSnapshots[1].Player, PlayerA());
    EXPECT_EQ(c.ModuleSnapshots[1].GetControllerValue(Ctl(kMono, mtEQ, 3)), 2.0f);
    EXPECT_EQ(eq->GetControllerValue(Ctl(kMono, mtEQ, 3)), 1.0f);
    // The plain lookup follows CurrentPlayer and now finds PlayerA's EQ at 1, while the lookup
    // that names its player still finds PlayerB's at 0.
    EXPECT_EQ(c.FindModuleIndex(mtEQ), 1);
    EXPECT_EQ(c.FindPlayerModuleIndex(mtEQ, PlayerB()), 0);
    // With ripple every other cue holding the other player's takes the new
    // one beside it.
    for (int n = 1; n < 3; ++n)
      EXPECT_EQ(SnapshotList().Cue(n).Channels[0].ModuleSnapshots.size(), ripple ? 3u : 2u) << ripple << n;
    // With ripple the three cues share one new snapshot instead of getting a copy each, so its
    // count is 3. Without it the first cue is the only user.
    EXPECT_EQ(c.ModuleSnapshots[1].UserCount, ripple ? 3 : 1);
    ExpectPoolInvariant(ripple ? "player ripple" : "player copy");
  }
}

TEST_F(SnapshotModel, InTheatreModeTheFaderLevelLivesInTheTheatreFaderAndProcessingWaitsAtNoUsers) {
  TheatreMode = true;
  // An input, an aux, a matrix output take the theatre fader; a talkback
  // output does not.
  struct Case {
    uint16_t channel;
    bool redirected;
  } cases[] = {{0x0100, true}, {0x0503, true}, {0x1001, true}, {0x0901, false}};
  for (const Case& k : cases) {
    SnapshotList().Clear();
    tModuleSnapshot* fader = Module(mtFader, {{kLevel, mtFader, 0, 0, -10}, {kMute, mtFader, 0, 0, 0}});
    // Type 22 keeps its level under the same parameter number as the fader, so a redirected write
    // differs from a plain one only in the module it lands in.
    tModuleSnapshot* theatre = Module(22, {{kLevel, 22, 0, 0, -20}});
    tConsoleSnapshot& cue = SnapshotList().Add(PooledCue(100, k.channel, {fader, theatre}));
    cue.SetControllerValue(Ctl(k.channel, mtFader, kLevel), -5, false, true, false);
    // Exactly one of the two modules may take the -5. For a redirected channel the fader stays at
    // -10; for 0x0901 the fader takes the value and the theatre fader stays at -20.
    EXPECT_EQ(theatre->GetControllerValue(Ctl(k.channel, 22, kLevel)), k.redirected ? -5 : -20) << k.channel;
    EXPECT_EQ(fader->GetControllerValue(Ctl(k.channel, mtFader, kLevel)), k.redirected ? -10 : -5) << k.channel;
  }
  // The last user gone, a processing module's snapshot waits in the pool
  // for a cue of the same values; automation and talkback trims do not.
  SnapshotList().Clear();
  tModuleSnapshot* eq = Module(mtEQ, {{3, mtEQ, 0, 0, 1.0f}});
  tModuleSnapshot* fader = Module(mtFader, {{kLevel, mtFader, 0, 0, -10}});
  tModuleSnapshot* automation = Module(mtAutomation, {});
  tModuleSnapshot* talk = Module(mtTalkbackTrim, {});
  SnapshotList().Add(PooledCue(100, kMono, {eq, fader, automation, talk}));
  // Drops the cue's channels, and with them the users of the four module snapshots, while the cue
  // itself stays in the list. The next cue added therefore sits at index 1.
  SnapshotList().Cue(0).Channels.clear();
  EXPECT_TRUE(ModuleSnapshotPool().Holds(eq));
  // Reading eq is allowed only because the pool still holds it. The automation and talkback trim
  // snapshots are gone by now, so their pointers must not be used again.
  EXPECT_EQ(eq->UserCount, 0);
  EXPECT_TRUE(ModuleSnapshotPool().Holds(fader));
  EXPECT_EQ(ModuleSnapshotPool().Held(), 2) << "automation and talkback trim went";
  // Frees the snapshots that wait with no users, here the EQ and the fader, which takes the pool
  // from two to none.
  ModuleSnapshotPool().RemoveUnused();
  EXPECT_EQ(ModuleSnapshotPool().Held(), 0);
  // ForceFree frees at once.
  ModuleSnapshotPool().ForceFree = true;
  SnapshotList().Add(PooledCue(200, kMono, {Module(mtEQ, {})}));
  SnapshotList().Cue(1).Channels.clear();
  EXPECT_EQ(ModuleSnapshotPool().Held(), 0);
  // The pool is reached through a global accessor, so the switch is put back for whatever uses the
  // pool next.
  ModuleSnapshotPool().ForceFree = false;
}

TEST_F(SnapshotModel, StoredValuesAnswerTheirReadersAndAnEQBandIsMarkedWhole) {
  tModuleSnapshot eq = ModuleValue(mtEQ, {{3, mtEQ, 1, 0, 0}, {4, mtEQ, 1, 0, 0}, {8, mtEQ, 1, 0, 0},
                                          {125, mtEQ, 1, 0, 0}, {3, mtEQ, 2, 0, 0}});
  eq.SetControllerValue(Ctl(kMono, mtEQ, 3, 1), 6.0f, true);
  // One write to parameter 3 of band 1 also marks parameters 4 and 125 of that band. Parameter 8
  // of the same band stays clear, and so does parameter 3 of band 2.
  const uint8_t want[] = {kSnapNotInherited, kSnapNotInherited, 0, kSnapNotInherited, 0};
  for (size_t i = 0; i < eq.Data.size(); ++i) EXPECT_EQ(eq.Data[i].Flags, want[i]) << i;
  EXPECT_EQ(eq.GetControllerScope(Ctl(kMono, mtEQ, 4, 1)), kSnapNotInherited);
  EXPECT_EQ(eq.GetControllerScope(Ctl(kMono, mtEQ, 9, 1)), 0);
  EXPECT_FALSE(eq.ControllersInherited(0));
  EXPECT_TRUE(eq.ControllersInherited(7));
  eq.SetControllerValue(Ctl(kMono, mtEQ, 99, 1), 1.0f, true);  // no record: nothing
  EXPECT_EQ(eq.Data.size(), 5u);

  // Sub-types come from another record of the module, rounded half to even.
  tModuleSnapshot dyn = ModuleValue(mtDynamics, {{58, mtDynamics, 0, 0, 2.5f}, {11, mtDynamics, 3, 0, 3.5f}});
  // The two values make the rounding visible: 2.5 goes down to 2 and 3.5 goes up to 4. Band and
  // parameter together choose the record: in band 0, parameter 1 is answered by record 58 and
  // gives 2, while parameter 22 is answered by record 11 and gives 4.
  struct Sub {
    uint8_t band, parameter;
    int32_t want;
  } subs[] = {{0, 1, 2}, {3, 1, 4}, {0, 22, 4}, {2, 5, 4}, {1, 5, 2}};
  for (const Sub& k : subs) EXPECT_EQ(dyn.ModuleSubType(Ctl(kMono, mtDynamics, k.parameter, k.band)), k.want) << int(k.parameter);
  EXPECT_EQ(eq.ModuleSubType(Ctl(kMono, mtEQ, 3)), -1);

  // Control-group members are bit masks kept in float fields. As numbers, 0x5 would be a tiny
  // denormal and 0x80000000 would be minus zero, equal to plain zero, so they must be moved bit
  // for bit and not converted. Band 0 gives the first mask of the pair and band 1 the second.
  tModuleSnapshot fader = ModuleValue(mtFader, {{kMute, mtFader, 0, 0, 1}, {4, mtFader, 0, 0, std::bit_cast<float>(0x5u)},
                                                {4, mtFader, 1, 0, std::bit_cast<float>(0x80000000u)}});
  EXPECT_EQ(fader.GetControllerValueString(nullptr, Ctl(kMono, mtFader, kMute)), "MUTED");
  fader.Data[0].Value = 0;
  EXPECT_EQ(fader.GetControllerValueString(nullptr, Ctl(kMono, mtFader, kMute)), "open");
  tChannelSnapshot c;
  c.ChannelID = kMono;
  c.ChannelTitle = "Vox";
  c.ModuleSnapshots.push_back(fader);
  EXPECT_EQ(c.GetControlGroups(), (std::pair<uint32_t, uint32_t>{5u, 0x80000000u}));
  tChannelSnapshot other = c;
  EXPECT_TRUE(c.SameChannelSnapshot(&other));
  // Titles are compared exactly, so one trailing space is enough to make two otherwise equal
  // channel snapshots differ.
  other.ChannelTitle = "Vox ";
  EXPECT_FALSE(c.SameChannelSnapshot(&other));
  EXPECT_FALSE(c.SameChannelSnapshot(nullptr));

  // A module snapshot's name shows its origin cue while the list has cues.
  tConsoleSnapshot& cue = SnapshotList().Add(PooledCue(150, kMono, {Module(mtEQ, {})}));
  cue.Name = "Intro";
  tModuleSnapshot named = ModuleValue(mtEQ, {});
  named.Name = "Vox";
  EXPECT_EQ(named.GetName(), "Vox");
  // From here on GetName reads the number and name through this pointer, so 150 and Intro become
  // [1.50 Intro]. The cue belongs to the list and has to be alive when the name is asked for.
  named.OriginalConsoleSnapshot = &cue;
  EXPECT_EQ(named.GetName(), "Vox [1.50 Intro]");
}

TEST_F(SnapshotModel, APartialChannelSnapshotHoldsOneModuleOfTheChannel) {
  BuildConsole();
  const tModule* fader = mono->FindModule(mtFader, 0);
  ASSERT_NE(fader, nullptr);
  const tChannelSnapshot part = tChannelSnapshot::CreatePartial(*mono, mtFader, 0);
  EXPECT_EQ(part.ChannelID, kMono);
  EXPECT_EQ(part.ChannelPreset, nullptr);
  // A partial snapshot holds its module snapshot privately. The pool takes no part in it, which is
  // why Held is still 0 at the end of the test.
  EXPECT_TRUE(part.OwnModuleSnapshots);
  ASSERT_EQ(part.ModuleSnapshots.size(), 1u);
  EXPECT_TRUE(part.ModuleSnapshots.Owned(0));
  EXPECT_EQ(part.ModuleSnapshots[0].TypeID, mtFader);
  EXPECT_FALSE(part.ModuleSnapshots[0].Data.empty());
  for (const tControllerSnapshot& r : part.ModuleSnapshots[0].Data) EXPECT_EQ(r.ModuleID, mtFader);
  EXPECT_TRUE(tChannelSnapshot::CreatePartial(*mono, 200, 0).ModuleSnapshots.empty()) << "no such module";
  EXPECT_EQ(ModuleSnapshotPool().Held(), 0);
}

// ---- Lookups ----

TEST_F(SnapshotModel, LookupsTakeCueIndexesAndAliasesAsNegativeIndexes) {
  tModuleSnapshot* fader = Module(mtFader, {{kLevel, mtFader, 0, 0, -10}});
  tModuleSnapshot* cg = Module(mtControlGroup, {{1, mtControlGroup, 0, 0, 1}});
  SnapshotList().Add(PooledCue(150, kMono, {fader}));
  tConsoleSnapshot& second = SnapshotList().Add(PooledCue(1000, 0x0A03, {cg}));
  second.Name = "Finale";
  SnapshotList().Unused.Add(tChannelSnapshot::CreateCopy(nullptr, SnapshotList().Cue(0).Channels[0], true));
  SnapshotList().Unused.Add(tChannelSnapshot::CreateCopy(nullptr, second.Channels[0], true));
  tSnapshotList& l = SnapshotList();
  // For a cue index the channel number picks the channel. A negative index i stands for alias -i -
  // 1, so -1 is item 0 and -2 is item 1, and the channel number is ignored: 0x7777 is in no cue,
  // yet -1 finds its alias. An index past either end gives null.
  struct Case {
    int32_t index;
    uint16_t channel;
    const tChannelSnapshot* want;
  } cases[] = {
      {0, kMono, &l.Cue(0).Channels[0]}, {0, 0x0A03, nullptr},           {1, 0x0A03, &l.Cue(1).Channels[0]},
      {2, kMono, nullptr},               {-1, 0x7777, l.Unused.Item(0)}, {-2, kMono, l.Unused.Item(1)},
      {-3, kMono, nullptr},
  };
  for (const Case& k : cases) EXPECT_EQ(l.GetChannelSnapshot(k.index, k.channel), k.want) << k.index;
  // Neither index names an alias: -3 lies past the two there are, and 2 is not negative. Both
  // calls must leave the list of aliases alone.
  l.DeleteUnusedChannelSnapshot(-3);
  l.DeleteUnusedChannelSnapshot(2);
  EXPECT_EQ(l.Unused.Count(), 2);
  l.DeleteUnusedChannelSnapshot(-1);
  ASSERT_EQ(l.Unused.Count(), 1);
  // Deleting -1 moved the later alias forward, so what was -2 now answers to -1. An alias index
  // kept from before a delete may name a different alias.
  EXPECT_EQ(l.GetChannelSnapshot(-1, 0)->ChannelID, 0x0A03);
  ExpectPoolInvariant("aliases");

  // A control group's group sends are its control-group module.
  EXPECT_EQ(l.Cue(1).Channels[0].FindModuleIndex(mtGroupSend), 0);
  EXPECT_EQ(l.Cue(0).Channels[0].FindModuleIndex(mtGroupSend), -1);
  // The argument is compared with the high byte of the channel number: 0x0A03 has 0x0A there,
  // which is 10. When nothing matches, as for 11, the answer is the number of channels and not -1.
  EXPECT_EQ(l.Cue(1).FindFirstChannelIndex(10), 0);
  EXPECT_EQ(l.Cue(1).FindFirstChannelIndex(11), 1);
  // The second argument scales the first: 10 times 100 finds number 1000 and 150 times 1 finds
  // number 150. No cue has number 300, so the third lookup gives -1.
  EXPECT_EQ(l.FindSnapshotIndex(10, 100), 1);
  EXPECT_EQ(l.FindSnapshotIndex(150, 1), 0);
  EXPECT_EQ(l.FindSnapshotIndex(3, 100), -1);
  EXPECT_EQ(l.Snapshot(2), nullptr);
  EXPECT_EQ(l.Snapshot(-1), nullptr);
  EXPECT_EQ(l.SnapshotName(0), "1.50");
  EXPECT_EQ(l.SnapshotName(1), "10.00 Finale");
  EXPECT_EQ(l.SnapshotName(5), "");
  int32_t cue = 0, channel = 0;
  l.FindFirstChannelSnapshot(&l.Cue(1).Channels[0], cue, channel);
  EXPECT_EQ(cue, 1);
  EXPECT_EQ(channel, 0);
  // This alias was copied from the second cue's channel, yet the answer is -1 and not cue 1, so
  // the alias is told apart from the channel it came from.
  l.FindFirstChannelSnapshot(l.Unused.Item(0), cue, channel);
  EXPECT_EQ(cue, -1);
  // Per player: EQ and dynamics by default, faders never.
  EXPECT_TRUE(l.PlayerUpdateExcluded(mtEQ));
  EXPECT_TRUE(l.PlayerUpdateExcluded(mtVorneGate));
  EXPECT_FALSE(l.PlayerUpdateExcluded(mtFader));
  EXPECT_FALSE(l.PlayerUpdateExcluded(mtFennikRack));
}

TEST_F(SnapshotModel, TheRecallWalkTakesOneModuleSnapshotPerTypeForThePlayer) {
  tChannelSnapshot c;
  c.ChannelID = kMono;
  c.ModuleSnapshots.push_back(ModuleValue(mtInput, {}));
  // The cast gives the null entry the same type as the two players. A braced list of mixed types
  // could not be deduced in this loop.
  for (const tPlayerRec* p : {static_cast<const tPlayerRec*>(nullptr), PlayerA(), PlayerB()}) {
    tModuleSnapshot m;
    m.TypeID = mtEQ;
    m.Player = p;
    c.ModuleSnapshots.push_back(m);
  }
  c.ModuleSnapshots.push_back(ModuleValue(mtFader, {}));
  // The channel holds the input at 0, EQs for no player, PlayerA and PlayerB at 1 to 3, and the
  // fader at 4. From 0 the walk for PlayerB jumps to 3. From 1 it goes on to 4 even for PlayerB,
  // because an EQ has already been taken. A start of -1 begins the walk, and 5, the size of the
  // list, ends it.
  struct Case {
    int32_t from;
    const tPlayerRec* player;
    int32_t want;
  } cases[] = {{-1, nullptr, 0}, {0, PlayerB(), 3}, {0, PlayerA(), 2}, {0, nullptr, 1}, {1, PlayerB(), 4}, {4, nullptr, 5}};
  for (const Case& k : cases) EXPECT_EQ(c.FindNextModuleSnapshotIndex(k.from, k.player), k.want) << k.from;
  c.CurrentPlayer = PlayerB();
  EXPECT_EQ(c.FindModuleIndex(mtEQ), 3);
  c.CurrentPlayer = nullptr;
  EXPECT_EQ(c.FindModuleIndex(mtEQ), 1);
  EXPECT_EQ(c.FindPlayerModuleIndex(mtFader, PlayerA()), 4) << "a fader is never kept per player";
}

// ---- Scope and crossfade edits ----

TEST_F(SnapshotModel, AScopeEditOnASharedModuleSnapshotSharesAnIdenticalOneOrMakesItsOwn) {
  tModuleSnapshot* eq = Module(mtEQ, {{3, mtEQ, 0, 0, 1.0f}});
  for (int n = 1; n <= 3; ++n) SnapshotList().Add(PooledCue(n * 100, kMono, {eq}));
  // Out of the recall scope in the first cue: no such module snapshot yet.
  SnapshotList().Cue(0).Channels[0].ChangeModuleScope(mtEQ, 2, false, true);
  tModuleSnapshot* out = SnapshotList().Cue(0).Channels[0].ModuleSnapshots.Ptr(0);
  EXPECT_NE(out, eq);
  EXPECT_EQ(out->ScopeFlags, kSnapOutOfRecallScope);
  EXPECT_EQ(eq->ScopeFlags, 0);
  // The same in the third: it shares the first cue's.
  SnapshotList().Cue(2).Channels[0].ChangeModuleScope(mtEQ, 2, false, true);
  EXPECT_EQ(SnapshotList().Cue(2).Channels[0].ModuleSnapshots.Ptr(0), out);
  // Each edit moves one user across: eq goes from three to two to one, while the new snapshot goes
  // from one to two.
  EXPECT_EQ(out->UserCount, 2);
  EXPECT_EQ(eq->UserCount, 1);
  // Back in scope where it is the only user: changed in place.
  SnapshotList().Cue(1).Channels[0].ChangeModuleScope(mtEQ, 2, false, true);
  // Being its only user, the second cue may change eq itself. It is not merged with the snapshot
  // of the other two cues, although both now carry the same scope flag.
  EXPECT_EQ(SnapshotList().Cue(1).Channels[0].ModuleSnapshots.Ptr(0), eq);
  EXPECT_EQ(eq->ScopeFlags, kSnapOutOfRecallScope);
  ExpectPoolInvariant("module scope");

  // A Pellark EQ answers the EQ's scope edit.
  tChannelSnapshot c;
  c.ChannelID = kMono;
  c.ModuleSnapshots.push_back(ModuleValue(mtVorneEQ, {{3, mtVorneEQ, 0, 0, 0}}));
  // The second argument picks the scope: 1 sets the update flag here, where 2 set the recall flag
  // above.
  c.ChangeModuleScope(mtEQ, 1, false, true);
  EXPECT_EQ(c.ModuleSnapshots[0].ScopeFlags, kSnapOutOfUpdateScope);
  // When the first type is mtVornePreAmp, the second comes back unchanged. When it is another
  // type, the result depends on the channel: mtInput on kMono, mtBussTrim on 0x0501.
  EXPECT_EQ(c.ConvertedVorneID(mtEQ, mtVornePreAmp), mtInput);
  EXPECT_EQ(c.ConvertedVorneID(mtVornePreAmp, mtVornePreAmp), mtVornePreAmp);
  c.ChannelID = 0x0501;
  EXPECT_EQ(c.ConvertedVorneID(mtInput, mtVornePreAmp), mtBussTrim);
}

TEST_F(SnapshotModel, AControllerScopeEditMarksItsRecordsInAPrivateCopy) {
  tModuleSnapshot* sends = Module(mtAuxSend, {{0, mtAuxSend, 1, 0, 0}, {3, mtAuxSend, 1, 0, 0}, {3, mtAuxSend, 2, 0, 0}});
  SnapshotList().Add(PooledCue(100, kMono, {sends}));
  SnapshotList().Add(PooledCue(200, kMono, {sends}));
  // The cases run one after the other on the same channel, so their marks add up. Parameter 3 of
  // band 2 marks its own record only, while parameter 0 of band 1 marks both records of that band.
  // The last 4 in the second row is left from the first case.
  struct Case {
    uint8_t parameter, band;
    std::vector<uint8_t> flags;
  } cases[] = {{3, 2, {0, 0, 4}}, {0, 1, {4, 4, 4}}};
  tChannelSnapshot& c = SnapshotList().Cue(0).Channels[0];
  for (const Case& k : cases) {
    c.ChangeControllerScope(Ctl(kMono, mtAuxSend, k.parameter, k.band), 2, false, true);
    // The reference is taken again on each pass because an edit may put another module snapshot in
    // this place, as the first one does when it makes the private copy.
    const tModuleSnapshot& m = c.ModuleSnapshots[0];
    for (size_t i = 0; i < m.Data.size(); ++i) EXPECT_EQ(m.Data[i].Flags, k.flags[i]) << int(k.parameter) << i;
  }
  EXPECT_NE(c.ModuleSnapshots.Ptr(0), sends);
  for (const tControllerSnapshot& r : sends->Data) EXPECT_EQ(r.Flags, 0) << "the other cue keeps its scope";
  ExpectPoolInvariant("controller scope");
}

TEST_F(SnapshotModel, ACrossfadeEditRaisesTheCuesTimeAndNoneRecomputesIt) {
  tModuleSnapshot* eq = Module(mtEQ, {{3, mtEQ, 0, 0, 1.0f}});
  tModuleSnapshot* fader = Module(mtFader, {{kLevel, mtFader, 0, 0, -10}});
  for (int n = 1; n <= 3; ++n) SnapshotList().Add(PooledCue(n * 100, kMono, {eq, fader}));
  tConsoleSnapshot& cue = SnapshotList().Cue(0);
  cue.Channels[0].ChangeModuleCrossFade(mtFader, 50);
  EXPECT_EQ(cue.CrossFadeTime, 50);
  cue.Channels[0].ChangeModuleCrossFade(mtEQ, 20);
  // The cue's time is the longest of its module times, so 20 on the EQ does not lower the 50 that
  // the fader has set.
  EXPECT_EQ(cue.CrossFadeTime, 50);
  EXPECT_EQ(fader->CrossfadeTime, 0) << "the other cue keeps none";
  // The second cue, still sharing, takes the same time: it shares the
  // first's copy; the third, alone with the old one now, changes it.
  SnapshotList().Cue(1).Channels[0].ChangeModuleCrossFade(mtFader, 50);
  EXPECT_EQ(SnapshotList().Cue(1).Channels[0].ModuleSnapshots.Ptr(1), cue.Channels[0].ModuleSnapshots.Ptr(1));
  EXPECT_EQ(cue.Channels[0].ModuleSnapshots[1].UserCount, 2);
  SnapshotList().Cue(2).Channels[0].ChangeModuleCrossFade(mtFader, 50);
  EXPECT_EQ(SnapshotList().Cue(2).Channels[0].ModuleSnapshots.Ptr(1), fader);
  EXPECT_EQ(fader->CrossfadeTime, 50);
  // Zero takes away the time that had set the cue's 50. The maximum then has to be found again
  // among the modules, and the EQ's 20 is what remains.
  cue.Channels[0].ChangeModuleCrossFade(mtFader, 0);
  EXPECT_EQ(cue.CrossFadeTime, 20);
  ExpectPoolInvariant("crossfades");
}

// ---- Copying a channel over another ----

TEST_F(SnapshotModel, CopyFromLeavesTheOverwrittenSettingsAsAnAliasAndKeepsTheFaderModule) {
  tModuleSnapshot* eqA = Module(mtEQ, {{3, mtEQ, 0, 0, 1.0f}});
  tModuleSnapshot* faderA = Module(mtFader, {{kLevel, mtFader, 0, 0, -10}, {kMute, mtFader, 0, 0, 1}});
  tModuleSnapshot* eqB = Module(mtEQ, {{3, mtEQ, 0, 0, 5.0f}});
  tModuleSnapshot* faderB = Module(mtFader, {{kLevel, mtFader, 0, 0, -2}, {kMute, mtFader, 0, 0, 0}});
  faderB->Name = "Bass";
  faderB->CrossfadeTime = 12;
  SnapshotList().Add(PooledCue(100, kMono, {eqA, faderA}, "Vox"));
  SnapshotList().Add(PooledCue(200, 0x0101, {eqB, faderB}, "Bass"));
  tChannelSnapshot& target = SnapshotList().Cue(0).Channels[0];
  target.CopyFrom(target);
  EXPECT_EQ(SnapshotList().Unused.Count(), 0) << "onto itself: nothing";

  target.CopyFrom(SnapshotList().Cue(1).Channels[0]);
  ASSERT_EQ(SnapshotList().Unused.Count(), 1);
  const tChannelSnapshot& alias = *SnapshotList().Unused.Item(0);
  EXPECT_EQ(alias.ChannelTitle, "Vox");
  EXPECT_EQ(alias.OwnerSnapshot, nullptr);
  // Without the alias, the cue's old EQ would lose its only user when the target takes over eqB.
  EXPECT_EQ(alias.ModuleSnapshots.Ptr(0), eqA) << "the alias shares the old settings";
  EXPECT_EQ(target.ChannelTitle, "Bass");
  EXPECT_EQ(target.ModuleSnapshots.Ptr(0), eqB);
  // This fader can share neither pooled one. Level -2, name and crossfade time 12 come from
  // faderB, while the mute of 1 stays from faderA, so the target needs a snapshot of its own.
  const tModuleSnapshot& fader = target.ModuleSnapshots[1];
  EXPECT_EQ(fader.GetControllerValue(Ctl(kMono, mtFader, kLevel)), -2);
  EXPECT_EQ(fader.GetControllerValue(Ctl(kMono, mtFader, kMute)), 1) << "the target keeps its own mute";
  EXPECT_EQ(fader.Name, "Bass");
  EXPECT_EQ(fader.CrossfadeTime, 12);
  EXPECT_EQ(faderA->GetControllerValue(Ctl(kMono, mtFader, kLevel)), -10) << "the alias's fader is untouched";
  ExpectPoolInvariant("copy");

  // A title another cue shares leaves no alias.
  SnapshotList().Add(PooledCue(300, kMono, {eqA}, "Bass"));
  // The target has carried the title Bass since the first copy, and the third cue now has a
  // channel of that title too. The overwritten settings therefore leave no second alias.
  target.CopyFrom(SnapshotList().Cue(1).Channels[0]);
  EXPECT_EQ(SnapshotList().Unused.Count(), 1);
  ExpectPoolInvariant("copy again");
}

// ---- The pool ----

TEST_F(SnapshotModel, ThePoolKeepsItsUserCountsThroughASequenceOfOperations) {
  BuildConsole();
  tSnapshotList& l = SnapshotList();
  l.Add(tConsoleSnapshot::Create(nullptr, 100, false, false, false, false));
  l.Add(tConsoleSnapshot::Create(&l.Cue(0), 200, true, false, false, false));
  ExpectPoolInvariant("two cues");
  l.Cue(1).SetControllerValue(Ctl(kMono, mtFader, kLevel), -7, false, false, false);
  ExpectPoolInvariant("a private copy");
  // Type 0 addresses every module of the channel at once, and 1 is the update scope.
  l.Cue(0).Channels[0].ChangeModuleScope(0, 1, false, true);
  ExpectPoolInvariant("every module out of update");
  l.Cue(0).Channels[0].CopyFrom(l.Cue(1).Channels[1]);
  ExpectPoolInvariant("a copy");
  // The copied cue becomes one more user of each pooled snapshot that the first cue refers to.
  // Inserting it at 1 pushes the former second cue to index 2, which is the one edited next.
  l.Insert(1, tConsoleSnapshot(l.Cue(0)));
  ExpectPoolInvariant("a cue copied by value");
  l.Cue(2).Channels[0].ChangeModuleCrossFade(mtFader, 30);
  ExpectPoolInvariant("a crossfade");
  l.Unused.Add(tChannelSnapshot::CreateCopy(nullptr, l.Cue(2).Channels[0], true));
  l.DeleteUnusedChannelSnapshot(-1);
  ExpectPoolInvariant("an alias gone");
  // A cue made from the undo cue, whose module snapshots are its own, pools
  // copies of them; the undo cue keeps its own.
  tConsoleSnapshot undo = tConsoleSnapshot::Create(nullptr, 0, false, true, true, false);
  // A count of 5 in a private snapshot stands for no real users. The pooled copies made from it
  // have to start their own count, which the invariant check below would otherwise catch.
  for (tChannelSnapshot& c : undo.Channels)
    for (tModuleSnapshot& m : c.ModuleSnapshots) m.UserCount = 5;  // as a file may hold it
  tConsoleSnapshot& fromUndo = l.Add(tConsoleSnapshot::Create(&undo, 600, false, false, false, false));
  EXPECT_FALSE(fromUndo.Channels[0].OwnModuleSnapshots);
  EXPECT_NE(fromUndo.Channels[0].ModuleSnapshots.Ptr(0), undo.Channels[0].ModuleSnapshots.Ptr(0));
  EXPECT_TRUE(undo.Channels[0].ModuleSnapshots.Owned(0));
  ExpectPoolInvariant("a cue from the undo cue");
  // The undo cue is still alive here with its private module snapshots, and the pool must still
  // come out empty, since those are not held by it.
  l.Clear();
  EXPECT_EQ(ModuleSnapshotPool().Held(), 0);
}

TEST_F(SnapshotModel, StatisticsCountThePoolsModuleSnapshotsPerType) {
  std::vector<std::string> lines;
  MessageProc = [&lines](const std::string& s) { lines.push_back(s); };
  ModuleSnapshotPool().ShowStatistics();
  EXPECT_EQ(lines, std::vector<std::string>{"no module snapshots stored"});
  SnapshotList().Add(PooledCue(100, kMono, {Module(mtFader, {}), Module(mtEQ, {}), Module(mtEQ, {}), Module(40, {})}));
  SnapshotList().Add(PooledCue(200, kMono, {Module(mtVorneGate, {}), Module(mtFennikRack, {})}));
  lines.clear();
  ModuleSnapshotPool().ShowStatistics();
  // The pool is counted across both cues and per type, so the two EQs make one line. The lines do
  // not follow the order in which the cues were filled, and type 40 is shown by its number.
  EXPECT_EQ(lines, (std::vector<std::string>{"module snapshot totals", "2 EQ", "1 Fader-Mute", "1 Pellark Gate", "1 ",
                                             "1 type 40"}));
}

// ---- MIDI lists ----

TEST_F(SnapshotModel, MIDIListOperationsWalkTheirEntriesWithinTheirBytes) {
  // A message is a port letter followed by raw MIDI bytes; the sends below show A as port 1 and B
  // as port 2. The explicit lengths matter as soon as a message contains a zero byte, which would
  // otherwise end the string early.
  const std::string noteA = std::string("A\x90\x3C\x40", 4);
  const std::string progB = std::string("B\xC0\x05", 3);
  const std::string clock = std::string("A\xF8", 2);
  tMIDIlist m;
  m.Insert(0, noteA);
  // An index past the end appends, so this message lands at 1. The next insert, at 1, pushes it on
  // to 2.
  m.Insert(5, progB);
  m.Insert(1, clock);
  EXPECT_EQ(m.Count(), 3);
  EXPECT_EQ(m.GetMessage(0), noteA);
  EXPECT_EQ(m.GetMessage(1), clock);
  EXPECT_EQ(m.GetMessage(2), progB);
  // Each entry has one length byte in front, so the first message starts at 1. It takes four
  // bytes, 1 to 4, the next length sits at 5, and the second message starts at 6.
  EXPECT_EQ(m.GetMessagePos(0), 1);
  EXPECT_EQ(m.GetMessagePos(1), 6);
  EXPECT_EQ(m.GetMessagePos(3), -1);
  struct Find {
    // A search ignores the part of a message that may vary: a note matches on port, status and key
    // whatever its velocity, and a program change on port and status whatever its program. The
    // wrong key or the wrong port finds nothing.
    std::string msg;
    int32_t want;
  } finds[] = {{std::string("A\x90\x3C\x7F", 4), 0}, {std::string("A\x90\x3D\x40", 4), -1}, {std::string("B\xC0\x09", 3), 2},
               {std::string("A\xC0\x05", 3), -1},    {clock, 1},                              {std::string("B\xF8", 2), -1}};
  for (const Find& f : finds) EXPECT_EQ(m.FindMessageIndex(f.msg), f.want) << f.want;

  m.Disable(0, true);
  EXPECT_TRUE(m.Disabled(0));
  EXPECT_EQ(m.GetMessage(0), noteA) << "the flag is not part of the message";
  m.Replace(0, std::string("A\x80\x3C\x00", 4));
  EXPECT_TRUE(m.Disabled(0)) << "a replaced message keeps its flag";
  // Three bytes replace four, so the entries behind have to move up and the length byte has to
  // change, while the disabled flag must survive.
  m.Replace(0, std::string("A\xC0\x07", 3));
  EXPECT_TRUE(m.Disabled(0));
  EXPECT_EQ(m.GetMessage(0), std::string("A\xC0\x07", 3));
  // The target index counts the places after the message has been taken out, so moving from 0 to 2
  // in a list of three makes it the last entry.
  m.MoveMessage(0, 2);
  EXPECT_EQ(m.GetMessage(2), std::string("A\xC0\x07", 3));
  EXPECT_TRUE(m.Disabled(2));
  EXPECT_EQ(m.GetMessage(0), clock);

  std::vector<std::pair<int32_t, std::string>> sent;
  ModelExtControlHooks.SendMIDIMessage = [&sent](int32_t Port, const std::string& Bytes) { sent.emplace_back(Port, Bytes); };
  // The loop runs one step past each end on purpose of range: -1 and 3 name no entry, and 2 is the
  // disabled one. Only the clock and the program change go out, with the port letter turned into a
  // number and left out of the bytes.
  for (int32_t i = -1; i <= 3; ++i) m.SendMessage(i);
  ASSERT_EQ(sent.size(), 2u) << "the disabled and the missing ones are not sent";
  EXPECT_EQ(sent[0], (std::pair<int32_t, std::string>{1, "\xF8"}));
  EXPECT_EQ(sent[1], (std::pair<int32_t, std::string>{2, std::string("\xC0\x05", 2)}));
  m.Delete(1);
  m.Delete(7);
  EXPECT_EQ(m.Count(), 2);

  // A length byte running past the end ends every walk there.
  tMIDIlist damaged(std::string("\x02" "A\xF8" "\x09" "B\x90", 6));
  // The second length byte says 9 with only two bytes behind it, so that entry is not counted and
  // every call on index 1 treats it as missing.
  EXPECT_EQ(damaged.Count(), 1);
  EXPECT_EQ(damaged.GetMessage(1), "");
  EXPECT_FALSE(damaged.Disabled(1));
  damaged.Disable(1, true);
  damaged.Delete(1);
  sent.clear();
  damaged.SendMessage(1);
  EXPECT_TRUE(sent.empty());
  // The index is past the end, so the message goes after the last whole entry. The broken bytes
  // have to go, or the walk would stop at them and not reach the new message.
  damaged.Insert(4, clock);
  EXPECT_EQ(damaged.Count(), 2);
  EXPECT_EQ(damaged.GetMessage(1), clock) << "a new message takes the damaged tail's place";
  EXPECT_EQ(tMIDIlist(std::string("\xFF", 1)).Count(), 0);
  // The total adds up the raw bytes, 65 and 66, without walking the entries. Read as a list, the
  // first byte would be a length of 65 that runs past the end.
  EXPECT_EQ(tMIDIlist("AB").GetHashTotal(), 131u);
}

// ---- Hash totals ----

TEST_F(SnapshotModel, HashTotalsAreTheWrappingSumsPeersCompare) {
  tModuleSnapshot* m = Module(mtFader, {{kLevel, mtFader, 0, 1, 0.5f}, {kMute, mtFader, 0, 0, -1.0f}});
  m->ScopeFlags = 2;
  m->CrossfadeTime = 3;
  // Each record adds the bit pattern of its value and its flags: 0.5 is 0x3F000000 with flag 1,
  // and -1.0 is 0xBF800000 with flag 0. The scope flags add 2 and the crossfade time 3.
  const uint32_t module = 12u + 2u + 2u + 3u + (0x3F000000u + 1u) + (0xBF800000u + 0u);
  EXPECT_EQ(m->GetHashTotal(), module);
  tConsoleSnapshot& cue = SnapshotList().Add(PooledCue(150, 0x0101, {m}, "Vo"));
  // A channel adds its number and the characters of its title to the totals of its modules.
  const uint32_t channel = 0x0101u + 'V' + 'o' + module;
  EXPECT_EQ(cue.Channels[0].GetHashTotal(), channel);
  cue.Name = "Go";
  cue.MiscScope = 0x0304;
  cue.MIDIlist.emplace("AB");
  cue.RelaySnapshot = {1, 0, 0, 0, 2, 0, 0, 0};
  cue.CrossFadeTime = 7;
  cue.GroupNumber = 2;
  cue.SkipPrevNext = true;
  cue.RecallAt = 10;
  cue.Duration = 20;
  cue.PlayFrom = 30;
  cue.PlayTo = 40;
  cue.LocateTo = -50;
  cue.Notes = "x";
  // The cue's number enters as 150, its MIDI list as 131 and its relays as 1 and 2. The negative
  // LocateTo is cast to unsigned, which takes 50 off the sum modulo 2 to the power 32.
  const uint32_t wantCue = 0x0304u + (2u + 'G' + 'o') + 131u + 1u + 2u + 150u + 7u + 2u + 1u + 10u + 20u + 30u + 40u +
                           uint32_t(-50) + 0u + 0xFFFFFFu + 9u + 0u + 'x' + channel;
  EXPECT_EQ(cue.GetHashTotal(), wantCue);
  tSnapshotList& l = SnapshotList();
  l.MIDIsafe = true;
  l.MIDIoutput = true;
  l.GroupOptions = 4;
  const uint32_t wantList = 1u + 1u + 4u + 0x2200u + wantCue;
  EXPECT_EQ(l.GetHashTotal(), wantList);
  // A total that runs past 32 bits wraps.
  m->CrossfadeTime = int32_t(0x7FFFFFFF);
  // Takes out the old time of 3 and puts in the new one. The sum is unsigned, so running past 32
  // bits is well defined, where signed overflow would not be.
  EXPECT_EQ(m->GetHashTotal(), module - 3u + 0x7FFFFFFFu);
  // The list is global, so the settings changed for the total are put back.
  l.MIDIsafe = l.MIDIoutput = false;
  l.GroupOptions = 0;
}

}  // namespace
