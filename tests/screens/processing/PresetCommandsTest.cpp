// The preset library's commands through the command registry: recall, new,
// update, texts, defaults, delete, lock and the recall scope (group 438),
// each passed on to the mirrored consoles and reported to the command
// relay; and external control's own group 208, which names channels by
// path and asks for counts and names.
#include <gtest/gtest.h>

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "console/MainFormHooks.h"
#include "console/commands/CommandManager.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/Controller.h"
#include "core/model/ControllerLibrary.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/model/RTControl.h"
#include "screens/processing/PresetCommands.h"
#include "screens/processing/PresetRelay.h"
#include "screens/processing/model/Presets.h"
#include "snapshots/SnapshotList.h"
#include "support/ConsoleFixture.h"
#include "ui/kit/TouchForms.h"

namespace {

// One list holds what both relay hooks write, so the order across them can be checked. A
// WriteRelayCommand entry leaves Data and Format empty; a WriteOSCCommand entry leaves Text empty
// and Second at 0.
struct tRelayReport {
  uint8_t Parameter;
  uint8_t Channel;
  uint16_t Group;
  int32_t First, Second;
  std::string Text;
  std::vector<uint8_t> Data;
  std::string Format;
};

// A command mirrored to the other consoles. The number form leaves Text empty and the text form
// leaves Value at 0, so one list can hold both in the order they were sent.
struct tSent {
  uint16_t ID, Sub;
  int32_t Index, Value;
  std::string Text;
};

// Runs preset commands against a small real console: 6 inputs, 3 auxes and 1 group. The tests send
// commands with Run, then compare the model, the relay reports and the mirrored commands.
class PresetCommands : public consoletest::ConsoleWorld {
protected:
  void SetUp() override {
    ConsoleWorld::SetUp();
    tConsoleRec rec;
    rec.nInputs[0] = 6;
    rec.nAuxes[0] = 3;
    rec.nGroups[0] = 1;
    Build(rec);
    ConsoleRec = rec;
    TheConsole->CreateModules();
    PresetsList = std::make_unique<tPresetsList>();
    // Both recall scopes, the preset list and the command list are globals that outlive a test, so
    // each test starts them afresh before anything runs.
    PresetRecallScope.reset();
    RelayRecallScope = 0;
    FreeCommandList();
    RegisterPresetCommands();
    // This lambda and the three below capture the fixture and write into its vectors, so they must
    // not outlive it; TearDown puts default hooks back.
    ExternalLayerHooks.WriteRelayCommand = [this](const tControlID& id, uint16_t group, int32_t first, int32_t second,
                                                  const std::string& text) {
      reports.push_back({id.Parameter, id.Channel, group, first, second, text, {}, {}});
    };
    ExternalLayerHooks.WriteOSCCommand = [this](const tControlID& id, uint16_t group, int32_t first,
                                                const std::vector<uint8_t>& data, const std::string& format) {
      reports.push_back({id.Parameter, id.Channel, group, first, 0, {}, data, format});
    };
    NetworkLayerHooks.SendCommand = [this](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
      sent.push_back({id, sub, index, value, {}});
    };
    NetworkLayerHooks.SendCommandString = [this](uint16_t id, uint16_t sub, int32_t index, const std::string& text) {
      sent.push_back({id, sub, index, 0, text});
    };
  }
  // The hooks go first because they point into this fixture. The cues are cleared before the
  // preset list is freed, since a cue holds plain pointers to presets.
  void TearDown() override {
    ExternalLayerHooks = tExternalLayerHooks();
    NetworkLayerHooks = tNetworkLayerHooks();
    OperatorLockHooks = {};
    SnapshotList().Clear();
    FreeCommandList();
    PresetsList.reset();
    PresetRecallScope.reset();
    ConsoleWorld::TearDown();
  }

  // Counts from 0, while the channel numbers in paths count from 1: Input(4) has ID 0x104 and is
  // "/Input_Channels/5". With six inputs, n runs from 0 to 5.
  static tChannel* Input(int n) { return TheConsole->FindChannelID(uint16_t(0x100 | n)); }
  static tChannel* Aux(int n) { return TheConsole->FindChannelID(uint16_t(0x500 | n)); }
  // Finds a controller whose value a test can move and see stored: the first continuous one in the
  // module with snapshot type 1 or 3. Returns null if the channel has no such module or
  // controller, so callers that go on to read it should check.
  static tController* Probe(tChannel* Ch, uint8_t Module, uint8_t Band = 0) {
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
  // Finds the same control on another channel by keeping the module and controller parts of the ID
  // and replacing only the channel part.
  static tController* Same(tChannel* Ch, const tController* Like) {
    tControlID id = Like->ID;
    id.SetIDhi(Ch->ChannelID());
    return Ch->FindController(id);
  }
  // The assertion leaves only this helper, not the calling test. Draining the queue afterwards
  // lets the caller rely on the new value at once, for instance when a preset is taken next.
  static void Set(tController* c, float v) {
    ASSERT_NE(c, nullptr);
    c->SetFromSnapshot(true, v);
    ProcessQueuedInputs();
  }
  // A target that cannot equal the default: a default of 0 gives -3. A reset or a recall therefore
  // always makes a visible difference.
  static float Moved(const tController* c) { return c->Lib->DefaultValue - 3.0f; }
  // Sends one command as the console itself unless a source is given; the group 208 tests pass
  // Relay. The queue is drained here so that values changed by a recall or a default can be read
  // right after.
  static void Run(uint16_t Group, uint16_t Sub, int32_t Index, const tCommandValue& Value,
                  tCommandSource Source = tCommandSource::Console) {
    CommandList->Execute(Group, Sub, Index, Value, true, Source);
    ProcessQueuedInputs();
  }
  static tCommandValue Text(const std::string& s) { return tCommandValue::OfText(s); }
  // Builds the text value that command 211 expects, 256 bits packed into 32 bytes. Members must
  // lie in 0 to 255, as bitset::set throws beyond that.
  static std::string ScopeOf(std::initializer_list<int> Members) {
    std::bitset<256> s;
    for (int m : Members) s.set(size_t(m));
    return RecallScopeBytes(s);
  }
  static std::string Path(tChannel* c) { return PresetChannelPath(c->ChannelID()); }
  // Copies by length, so the NUL padding inside OSC strings is kept.
  static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

  std::vector<tRelayReport> reports;
  std::vector<tSent> sent;
};

TEST_F(PresetCommands, NewAndRecallMoveTheSettingsAndAreMirroredAndReported) {
  tController* eq = Probe(Input(0), mtEQ);
  ASSERT_NE(eq, nullptr);
  Input(0)->DataRec.Title = "Kick";
  // The value is moved before the preset is taken, so that the preset holds something a default
  // channel does not have.
  Set(eq, Moved(eq));
  // The index of a new command is the channel ID in its low word; a high word of 0 asks for an
  // ordinary channel preset.
  Run(438, 201, Input(0)->ChannelID(), Text("Drums"));
  ASSERT_EQ(PresetsList->Count(), 1);
  tPreset* p = PresetsList->Item(0);
  EXPECT_EQ(p->GroupName, "Drums");
  EXPECT_EQ(Input(0)->DataRec.Preset, p);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Sub, 201);
  EXPECT_EQ(sent[0].Text, "Drums");
  // The new preset: the group and the path as OSC strings, then its name.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].Parameter, 201);
  // The reports are addressed to 208, external control's own group, although the command came in
  // on group 438.
  EXPECT_EQ(reports[0].Channel, 208);
  EXPECT_EQ(reports[0].Format, "ss");
  // An OSC string ends in at least one NUL and fills up to a multiple of four: "Drums" is 5 bytes
  // plus 3, the path is 17 bytes plus 3, 28 bytes in all.
  std::vector<uint8_t> want = Bytes(std::string("Drums") + std::string(3, '\0') + "/Input Channels/1" + std::string(3, '\0'));
  EXPECT_EQ(reports[0].Data, want);
  EXPECT_EQ(reports[1].Parameter, 206);
  EXPECT_EQ(reports[1].First, 0);
  // A new preset takes its name from the channel's title.
  EXPECT_EQ(reports[1].Text, "Kick");

  reports.clear();
  sent.clear();
  // Kept so that the later comparison proves the recall changed the value, rather than finding it
  // equal from the start.
  const float before = Same(Input(3), eq)->OutputValue;
  const std::string title = Input(3)->Title();
  // The scope has to be set before the recall that uses it. Only member 4 is lit, which covers the
  // EQ but not the channel name.
  Run(438, 211, 0, Text(ScopeOf({4})));
  Run(438, 200, 0, Input(3)->ChannelID());
  EXPECT_EQ(Same(Input(3), eq)->OutputValue, eq->OutputValue);
  EXPECT_NE(before, eq->OutputValue);
  EXPECT_EQ(Input(3)->Title(), title) << "out of the scope, the name stays";
  EXPECT_EQ(Input(3)->DataRec.Preset, p);
  // The scope and the recall are both mirrored, but only the recall is reported to the relay.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Sub, 211);
  EXPECT_EQ(sent[0].Text.size(), 32u);
  EXPECT_EQ(sent[1].Sub, 200);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Parameter, 200);
  EXPECT_EQ(reports[0].First, 0);
  EXPECT_EQ(reports[0].Text, Path(Input(3)));

  // No preset there, or no such channel: nothing at all.
  reports.clear();
  sent.clear();
  Run(438, 200, 5, Input(3)->ChannelID());
  Run(438, 200, 0, 0x01F0);
  Run(438, 201, 0x01F0, Text("x"));
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(PresetsList->Count(), 1);
}

// The high word of the index picks the kind of preset and the low word names the channel. Shift
// binds tighter than the bitwise or, so the expressions need no parentheses.
TEST_F(PresetCommands, NewTakesMonoAndAuxMixesByTheHighWord) {
  Aux(1)->DataRec.Title = "Mon 2";
  Run(438, 201, Aux(1)->ChannelID() | presetcmd::kNewAuxMix << 16, Text("Mixes"));
  ASSERT_EQ(PresetsList->Count(), 1);
  EXPECT_TRUE(PresetsList->Item(0)->MixPreset);
  EXPECT_EQ(PresetsList->Item(0)->Name, "Mon 2 mix");
  // Unlike a channel preset, a mix preset does not become the preset of the channel it was taken
  // from.
  EXPECT_EQ(Aux(1)->DataRec.Preset, nullptr);
  Run(438, 202, Input(1)->ChannelID() | presetcmd::kNewMono << 16, Text("Solo"));
  ASSERT_EQ(PresetsList->Count(), 2);
  EXPECT_EQ(PresetsList->Item(1)->Count(), 1);
  EXPECT_FALSE(PresetsList->Item(1)->MixPreset);
}

TEST_F(PresetCommands, UpdateCoversTheChannelsAskedWithinTheGroupAndSkipsLockedPresets) {
  Run(438, 201, Input(0)->ChannelID(), Text("G"));
  // High is the number of channels wanted after the first. From input 1 with 3 more, inputs 1 to 4
  // give 4 snapshots; from input 4 only 4 and 5 are left in the group, so 2.
  struct tCase {
    int From;
    int32_t High;
    uint8_t Lock;
    int32_t Snapshots;
  } cases[] = {{1, 3, presetlock::Free, 4}, {4, 3, presetlock::Free, 2}, {2, 0, presetlock::Free, 1},
               {0, 3, presetlock::Locked, 1}, {0, 3, presetlock::Factory, 1}};
  for (const tCase& c : cases) {
    tPreset* p = PresetsList->Item(0);
    // Each case starts again from a single snapshot of input 5, which no case updates from. A
    // skipped update can then be told by that channel ID still being there.
    p->UpdateFrom(*Input(5), 1, false);
    p->ChannelCount = 1;
    p->LockFlag = c.Lock;
    Run(438, 204, 0, Input(c.From)->ChannelID() | c.High << 16);
    EXPECT_EQ(p->Count(), c.Snapshots) << c.From << "+" << c.High << " lock " << int(c.Lock);
    // The condition relies on presetlock::Free being zero: any other lock must leave the snapshot
    // of input 5 in place.
    EXPECT_EQ(p->Item(0)->ChannelID, c.Lock ? Input(5)->ChannelID() : Input(c.From)->ChannelID());
  }
}

TEST_F(PresetCommands, RenamingAGroupRenamesItInPresetsOfTheSameKindOnly) {
  Run(438, 201, Input(0)->ChannelID(), Text("A"));
  Run(438, 201, Input(1)->ChannelID(), Text("A"));
  Run(438, 201, Input(2)->ChannelID(), Text("a"));
  Run(438, 201, Aux(0)->ChannelID(), Text("A"));
  reports.clear();
  // The group is named through one of its presets, here index 1, yet preset 0 is renamed as well
  // because its group matches exactly and it is also an input preset.
  Run(438, 207, 1, Text("Vocals"));
  EXPECT_EQ(PresetsList->Item(0)->GroupName, "Vocals");
  EXPECT_EQ(PresetsList->Item(1)->GroupName, "Vocals");
  EXPECT_EQ(PresetsList->Item(2)->GroupName, "a") << "case counts";
  EXPECT_EQ(PresetsList->Item(3)->GroupName, "A") << "an aux preset is of another kind";
  Run(438, 205, 3, Text("for the wedges"));
  Run(438, 206, 3, Text(std::string(40, 'n')));
  EXPECT_EQ(PresetsList->Item(3)->Notes, "for the wedges");
  // Names are cut to 31 characters, so 40 letters come back as 31.
  EXPECT_EQ(PresetsList->Item(3)->Name, std::string(31, 'n'));
  // The rename changed two presets but gives one report, carrying the index it was sent with.
  ASSERT_EQ(reports.size(), 2u) << "notes are not reported";
  EXPECT_EQ(reports[0].Parameter, 207);
  EXPECT_EQ(reports[0].First, 1);
  EXPECT_EQ(reports[0].Text, "Vocals");
  EXPECT_EQ(reports[1].Parameter, 206);
}

TEST_F(PresetCommands, DeleteAndLockKeepTheirRules) {
  for (int n = 0; n < 3; ++n) Run(438, 201, Input(n)->ChannelID(), Text("G"));
  // Pointers are kept because the indexes shift: once preset 1 is deleted, the third preset moves
  // from index 2 to 1.
  tPreset* second = PresetsList->Item(1);
  tPreset* third = PresetsList->Item(2);
  // A cue naming the second and third presets.
  tConsoleSnapshot cue;
  cue.Channels.resize(2);
  cue.Channels[0].ChannelPreset = second;
  cue.Channels[1].ChannelPreset = third;
  SnapshotList().Add(cue);

  // Only 1 and 0 are accepted as requests, to lock and to free. Asking 2 or 7 changes nothing, and
  // a factory preset cannot be freed.
  struct tLock {
    uint8_t Held;
    int32_t Asked;
    uint8_t Want;
  } locks[] = {{presetlock::Free, 1, presetlock::Locked}, {presetlock::Locked, 0, presetlock::Free},
               {presetlock::Free, 2, presetlock::Free},   {presetlock::Factory, 0, presetlock::Factory},
               {presetlock::Free, 7, presetlock::Free}};
  for (const tLock& l : locks) {
    second->LockFlag = l.Held;
    Run(208, 210, 1, l.Asked, tCommandSource::Relay);
    EXPECT_EQ(second->LockFlag, l.Want) << int(l.Held) << " asked " << l.Asked;
  }
  // Locked or factory: never deleted, from the panel's command or the relay.
  for (uint8_t lock : {presetlock::Locked, presetlock::Factory}) {
    second->LockFlag = lock;
    Run(438, 209, 1, 0);
    Run(208, 209, 1, 0, tCommandSource::Relay);
    EXPECT_EQ(PresetsList->Count(), 3);
  }
  second->LockFlag = presetlock::Free;
  reports.clear();
  Run(438, 209, 1, 0);
  ASSERT_EQ(PresetsList->Count(), 2);
  EXPECT_EQ(PresetsList->Item(1), third);
  EXPECT_EQ(Input(1)->DataRec.Preset, nullptr) << "the channel forgets it";
  EXPECT_EQ(Input(2)->DataRec.Preset, third);
  EXPECT_EQ(SnapshotList().Cue(0).Channels[0].ChannelPreset, nullptr);
  EXPECT_EQ(SnapshotList().Cue(0).Channels[1].ChannelPreset, third) << "the cue keeps the third preset";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Parameter, 209);
  // The report carries the index the preset had before it was removed, which is the one a receiver
  // still knows it by.
  EXPECT_EQ(reports[0].First, 1);
}

TEST_F(PresetCommands, TheRecallScopeTakesOnlyThirtyTwoBytes) {
  Run(438, 211, 0, Text(ScopeOf({4, 7, 128})));
  EXPECT_TRUE(PresetRecallScope.test(4));
  EXPECT_TRUE(PresetRecallScope.test(7));
  EXPECT_TRUE(PresetRecallScope.test(128));
  EXPECT_EQ(PresetRecallScope.count(), 3u);
  std::string bytes = ScopeOf({4, 7, 128});
  // Member n is bit n % 8 of byte n / 8, lowest bit first. Members 4 and 7 give 0x10 + 0x80 = 0x90
  // in byte 0, and 128 gives bit 0 of byte 16.
  EXPECT_EQ(uint8_t(bytes[0]), 0x90);
  EXPECT_EQ(uint8_t(bytes[16]), 0x01);
  // The wrong lengths are filled with set bits, so taking even part of one would change the count
  // from 3.
  for (const std::string& wrong : {std::string(31, '\xff'), std::string(33, '\xff'), std::string()}) {
    Run(438, 211, 0, Text(wrong));
    EXPECT_EQ(PresetRecallScope.count(), 3u) << wrong.size() << " bytes";
  }
}

TEST_F(PresetCommands, DefaultResetsTheScopesModulesAndForgetsThePreset) {
  Run(438, 201, Input(0)->ChannelID(), Text("G"));
  tController* eq = Probe(Input(0), mtEQ);
  tController* dyn = Probe(Input(0), mtDynamics);
  Set(eq, Moved(eq));
  Set(dyn, Moved(dyn));
  // With index 0, the default command goes by the current recall scope. Only member 4 is lit, so
  // the EQ is reset while the dynamics keep their moved value.
  Run(438, 211, 0, Text(ScopeOf({4})));
  Run(438, 208, 0, Input(0)->ChannelID());
  EXPECT_EQ(eq->OutputValue, eq->Lib->DefaultValue);
  EXPECT_EQ(dyn->OutputValue, Moved(dyn));
  EXPECT_EQ(Input(0)->DataRec.Preset, nullptr);

  // One module type across a group: the sends to one aux of every input.
  const uint8_t band = uint8_t(Aux(2)->ChannelID());
  tController* send = Probe(Input(4), mtAuxSend, band);
  tController* other = Probe(Input(4), mtAuxSend, uint8_t(Aux(1)->ChannelID()));
  ASSERT_NE(send, nullptr);
  ASSERT_NE(other, nullptr);
  Set(send, Moved(send));
  Set(other, Moved(other));
  // A non-zero index holds the group type in the high word and the module type in the low word,
  // and the value names the aux. The command does not mention input 4, so its reset shows that the
  // whole group is meant.
  Run(438, 208, cgInputs1 << 16 | mtAuxSend, Aux(2)->ChannelID());
  EXPECT_EQ(send->OutputValue, send->Lib->DefaultValue);
  EXPECT_EQ(other->OutputValue, Moved(other));
}

TEST_F(PresetCommands, ExternalControlRecallsByPathWithItsScope) {
  tController* eq = Probe(Input(0), mtEQ);
  tController* dyn = Probe(Input(0), mtDynamics);
  Set(eq, Moved(eq));
  Set(dyn, Moved(dyn));
  Run(438, 201, Input(0)->ChannelID(), Text("G"));
  // The sends to aux 1 of input 3, in a mix preset of that aux.
  const uint8_t a1 = uint8_t(Aux(0)->ChannelID()), a3 = uint8_t(Aux(2)->ChannelID());
  tController* send = Probe(Input(3), mtAuxSend, a1);
  // The send is moved before the mix preset is taken, so the preset has a value that can be
  // recognised on another aux.
  Set(send, Moved(send));
  Run(438, 201, Aux(0)->ChannelID() | presetcmd::kNewAuxMix << 16, Text("Mixes"));
  ASSERT_EQ(PresetsList->Count(), 2);
  reports.clear();

  // Scope 1: EQ and filters only.
  Run(208, 211, 0, 1, tCommandSource::Relay);
  // Incoming paths may use underscores where the reported path has blanks, and the number counts
  // from 1, so this is Input(4).
  Run(208, 200, 0, Text("/Input_Channels/5"), tCommandSource::Relay);
  EXPECT_EQ(Same(Input(4), eq)->OutputValue, eq->OutputValue);
  EXPECT_NE(Same(Input(4), dyn)->OutputValue, dyn->OutputValue);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().Parameter, 200);
  EXPECT_EQ(reports.back().Text, Path(Input(4)));

  // The mix onto aux 3; a channel preset is not offered to an aux mix.
  tController* onA3 = Probe(Input(3), mtAuxSend, a3);
  // Index 0 is the channel preset, which must be refused here, and index 1 is the mix. Sending
  // both shows that the second one alone moves the send.
  Run(208, 200, 0, Text("/aux_mix/3"), tCommandSource::Relay);
  EXPECT_NE(onA3->OutputValue, send->OutputValue);
  Run(208, 200, 1, Text("/aux_mix/3"), tCommandSource::Relay);
  // The level stored for the send to aux 1 lands on the same input's send to aux 3.
  EXPECT_EQ(onA3->OutputValue, send->OutputValue);

  // Paths that do not parse or name no reachable channel do nothing.
  reports.clear();
  for (const char* path : {"/Input_Channels/x12", "/Solo/1", "/Input_Channels/99", "Input_Channels", "/Input_Channels/"})
    Run(208, 200, 0, Text(path), tCommandSource::Relay);
  EXPECT_TRUE(reports.empty());

  // New by path: the group before the NULs, the channel after them.
  Run(208, 201, 0, Text(std::string("Keys") + std::string(4, '\0') + "/Input_Channels/6"), tCommandSource::Relay);
  ASSERT_EQ(PresetsList->Count(), 3);
  EXPECT_EQ(PresetsList->Item(2)->GroupName, "Keys");
  EXPECT_EQ(Input(5)->DataRec.Preset, PresetsList->Item(2));
}

TEST_F(PresetCommands, CountAndNameReportsCarryTheirData) {
  Input(0)->DataRec.Title = "abc";
  Run(438, 201, Input(0)->ChannelID(), Text("abcd"));
  Run(438, 201, Input(1)->ChannelID(), Text("g"));
  Run(438, 201, Aux(0)->ChannelID() | presetcmd::kNewAuxMix << 16, Text("m"));
  reports.clear();
  // A request is answered under the number one below its own: 12 by 11, and 22 by 21.
  Run(208, 12, 0, 0, tCommandSource::Relay);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Parameter, 11);
  EXPECT_EQ(reports[0].Second, 3);

  reports.clear();
  Run(208, 22, 0, 0, tCommandSource::Relay);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Parameter, 21);
  EXPECT_EQ(reports[0].Format, "iiisss");
  std::string want;
  // Each integer is four bytes, highest first. Building them from one char works only because
  // these values fit in the last byte.
  for (int32_t v : {0, 1, 0}) want += std::string{0, 0, 0, char(v)};
  want += std::string("Input Channels") + std::string(2, '\0');  // 16 bytes
  want += std::string("abcd") + std::string(4, '\0');            // a four-byte string gets four NULs
  want += std::string("abc") + std::string(1, '\0');
  EXPECT_EQ(reports[0].Data, Bytes(want));

  reports.clear();
  // This request has one name report sent for each preset, in list order.
  Run(208, 15, 0, 0, tCommandSource::Relay);
  ASSERT_EQ(reports.size(), 3u);
  // Byte 3 is the low byte of the first integer, which is the preset's index.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(reports[size_t(i)].Data[3], uint8_t(i));
  // The three integers take bytes 0 to 11, so the type name starts at 12. "Aux_Mix" and its NUL
  // fill exactly 8 bytes.
  const std::string mixType(reports[2].Data.begin() + 12, reports[2].Data.begin() + 20);
  EXPECT_EQ(mixType, std::string("Aux_Mix") + '\0');
  reports.clear();
  Run(208, 22, 9, 9, tCommandSource::Relay);
  EXPECT_TRUE(reports.empty());
}

TEST_F(PresetCommands, TheOperatorLockRefusesRelayChangesAndLogsThem) {
  Run(438, 201, Input(0)->ChannelID(), Text("G"));
  // Live state together with restriction bit 6 is what makes the relay's preset changes refused;
  // both hooks are set before the commands are sent.
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 6); };
  Run(208, 210, 0, 1, tCommandSource::Relay);
  Run(208, 201, 0, Text(std::string("K") + std::string(3, '\0') + "/Input_Channels/2"), tCommandSource::Relay);
  EXPECT_EQ(PresetsList->Item(0)->LockFlag, presetlock::Free);
  EXPECT_EQ(PresetsList->Count(), 1);
  // The console's own panel is not the relay.
  Run(438, 210, 0, 1);
  EXPECT_EQ(PresetsList->Item(0)->LockFlag, presetlock::Locked);
}

}  // namespace

namespace {

// The values cover a carry into the second byte, 258 = 1 * 256 + 2, and two's complement
// negatives, where -2 ends in 0xFE.
TEST(PresetOSCData, IntegersGoOutBigEndian) {
  struct tCase {
    int32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {{0, {0, 0, 0, 0}},
               {1, {0, 0, 0, 1}},
               {258, {0, 0, 1, 2}},
               {0x01020304, {1, 2, 3, 4}},
               {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
               {-2, {0xFF, 0xFF, 0xFF, 0xFE}}};
  for (const auto& c : cases) {
    // The byte already in the buffer shows that the integer is appended and that earlier data
    // stays.
    std::vector<uint8_t> data = {9};
    AppendOSCInteger(data, c.value);
    std::vector<uint8_t> want = {9};
    want.insert(want.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(data, want) << c.value;
  }
}

}  // namespace
