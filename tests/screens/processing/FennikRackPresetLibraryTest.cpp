// The FennikRack factory presets in the channel preset library: installed
// when the rack group is made, updated in place on a second install, remade
// in place when they no longer fit, appended beside a user preset of the
// same name; and "Recall FennikRack Preset" through the command registry,
// at the engine simulator.
#include "FennikRackEngineSupport.h"

#include "screens/processing/PresetRelay.h"

#include "core/lib/KXStream.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "core/modules/FennikRackModule.h"
#include "core/modules/FennikRackPresets.h"
#include "screens/processing/FennikRackPresetLibrary.h"
#include "screens/processing/model/Presets.h"
#include "support/TempDir.h"

using namespace moduletest;

namespace {

// In the order of the factory table; the tests compare by position, so a reordered table must be
// reordered here too.
const std::vector<std::string> kFactoryNames = {"Torvel Bass A",    "Torvel Bass B",   "Torvel Bass Slap",
                                                "Torvel Guit/Keys", "Torvel Vox Warm", "Torvel Buss",
                                                "Torvel Mastering C", "Torvel Vox Clean"};

// Fixture on the engine simulator whose rack group, once made, has already put the factory presets
// in PresetsList. The helpers read and build presets at the level of their stored records.
class FennikPresetLibrary : public FennikRackEngine {
protected:
  void SetUp() override {
    FennikRackEngine::SetUp();
    rack = group->Channel(0);
  }
  // The controller records of a snapshot, in their stored order.
  static std::vector<tControllerSnapshot*> Records(tChannelSnapshot& c) {
    std::vector<tControllerSnapshot*> out;
    for (tModuleSnapshot& m : c.ModuleSnapshots)
      for (tControllerSnapshot& r : m.Data) out.push_back(&r);
    return out;
  }
  // Reads the first channel's snapshot of the preset. The preset is const here, yet the records
  // returned can be written to.
  static std::vector<tControllerSnapshot*> Records(const tPreset* p) { return Records(*p->Item(0)); }
  // The stored value of a FennikRack control in a preset's first snapshot.
  static float Stored(const tPreset* p, uint8_t Band, uint8_t Parameter) {
    for (const tControllerSnapshot* r : Records(p))
      if (r->ModuleID == mtFennikRack && r->BandID == Band && r->ParameterID == Parameter) return r->Value;
    // NAN equals nothing, itself included, so a record that is not there fails any comparison
    // instead of passing as some value.
    return NAN;
  }
  static int RackValues(const tPreset* p) {
    int n = 0;
    for (const tControllerSnapshot* r : Records(p)) n += r->ModuleID == mtFennikRack;
    return n;
  }
  static tControllerSnapshot Record(const tControlID& ID, float Value) {
    return {ID.Parameter, ID.Module, ID.Band, 0, Value};
  }
  // A snapshot of the first rack channel holding only these records.
  static tChannelSnapshot RackSnapshot(std::vector<tControllerSnapshot> Data) {
    tChannelSnapshot c;
    // A channel ID holds the group in the high byte and the channel in the low byte, so this is
    // channel 0 of the rack group.
    c.ChannelID = uint16_t(cgFennikRack << 8);
    tModuleSnapshot& m = c.ModuleSnapshots.emplace_back();
    m.TypeID = mtFennikRack;
    m.Data = std::move(Data);
    return c;
  }
  // Makes a preset on the heap from one snapshot, which is moved into it. The tests hand the
  // result to PresetsList straight away.
  static tPreset* UserPreset(const std::string& Name, uint8_t Lock, tChannelSnapshot Snapshot) {
    auto* p = new tPreset(1);
    p->Add(new tChannelSnapshot(std::move(Snapshot)));
    // A preset of one channel, as taking one from a rack makes it.
    p->ChannelCount = 1;
    p->Name = Name;
    p->LockFlag = Lock;
    return p;
  }
  tChannel* rack = nullptr;
};

TEST_F(FennikPresetLibrary, MakingTheRackGroupAppendsTheEightFactoryPresets) {
  ASSERT_NE(PresetsList, nullptr);
  ASSERT_EQ(PresetsList->Count(), 8);
  // The factory table is loaded again on its own, so each preset's stored time is compared with
  // its source and not with a copied number.
  std::vector<tFennikRackPresetRec> table;
  LoadFennikRackFactoryPresets(table);
  for (int32_t i = 0; i < 8; ++i) {
    const tPreset* p = PresetsList->Item(i);
    EXPECT_EQ(p->Name, kFactoryNames[size_t(i)]);
    EXPECT_EQ(p->LockFlag, presetlock::Factory);
    EXPECT_EQ(p->GetChannelType(), cgFennikRack);
    EXPECT_EQ(p->GroupName, "Torvel 6");
    EXPECT_EQ(p->TimeStored, table[size_t(i)].TimeStored);
    // Counts the rack's own records; records of other modules in the snapshot do not matter here.
    EXPECT_EQ(RackValues(p), 64) << p->Name;
  }
  EXPECT_FLOAT_EQ(Stored(PresetsList->Item(0), 4, 5), 2417.592f);
  EXPECT_FLOAT_EQ(Stored(PresetsList->Item(0), 4, 6), 1.089f);
  EXPECT_FLOAT_EQ(Stored(PresetsList->Item(0), 0, 14), -25.412f);
}

TEST_F(FennikPresetLibrary, InstallingAgainUpdatesInPlaceAndAddsNothing) {
  // The addresses are kept because equal names would not show whether a preset was updated or
  // replaced by a new one.
  std::vector<tPreset*> before;
  for (int32_t i = 0; i < PresetsList->Count(); ++i) before.push_back(PresetsList->Item(i));
  // A value changed by hand in a factory preset goes back to the table's.
  for (tControllerSnapshot* r : Records(PresetsList->Item(0)))
    if (r->ModuleID == mtFennikRack && r->BandID == 0 && r->ParameterID == 14) r->Value = 3;
  InstallFennikRackFactoryPresets(group);
  ASSERT_EQ(PresetsList->Count(), 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(PresetsList->Item(i), before[size_t(i)]);
  // The 3 written by hand is gone: the install restores the values of a factory preset it finds,
  // and does not stop at finding the name.
  EXPECT_FLOAT_EQ(Stored(PresetsList->Item(0), 0, 14), -25.412f);
}

TEST_F(FennikPresetLibrary, AMisfitFactoryPresetIsRemadeInPlaceAndAUserNamesakeStays) {
  // Removes what the fixture's setup installed, so that the install below meets just these three
  // presets.
  PresetsList->Clear();
  const tControlID type(128, mtFennikRack, 0, 0, cgFennikRack);
  const tControlID band2(14, mtFennikRack, 2, 0, cgFennikRack);
  PresetsList->Add(UserPreset("Torvel Bass A", presetlock::Locked, RackSnapshot({Record(type, 0), Record(band2, -3)})));
  // Has a factory name and the factory lock but two records where the table's preset has 64, so it
  // cannot be updated value by value.
  PresetsList->Add(UserPreset("Torvel Bass B", presetlock::Factory, RackSnapshot({Record(type, 0), Record(band2, -3)})));
  PresetsList->Add(UserPreset("Mine", presetlock::Free, RackSnapshot({Record(band2, -1)})));
  InstallFennikRackFactoryPresets(group);

  // Eight factory presets: one is remade in its place and seven are appended after the three
  // already here. The user's "Torvel Bass A" does not count as the factory one, so that name is
  // appended as well.
  ASSERT_EQ(PresetsList->Count(), 3 + 7);
  const tPreset* user = PresetsList->Item(0);
  EXPECT_EQ(user->Name, "Torvel Bass A");
  EXPECT_EQ(user->LockFlag, presetlock::Locked);
  EXPECT_EQ(Records(user).size(), 2u) << "a user preset is not the table's";
  EXPECT_FLOAT_EQ(Stored(user, 2, 14), -3);

  const tPreset* remade = PresetsList->Item(1);
  EXPECT_EQ(remade->Name, "Torvel Bass B");
  EXPECT_EQ(remade->LockFlag, presetlock::Factory);
  EXPECT_EQ(RackValues(remade), 64);
  EXPECT_FLOAT_EQ(Stored(remade, 0, 14), -28);
  EXPECT_EQ(PresetsList->Item(2)->Name, "Mine");

  // The rest follow in the table's order, the factory "Torvel Bass A" among them.
  std::vector<std::string> appended;
  for (int32_t i = 3; i < PresetsList->Count(); ++i) {
    appended.push_back(PresetsList->Item(i)->Name);
    EXPECT_EQ(PresetsList->Item(i)->LockFlag, presetlock::Factory);
  }
  std::vector<std::string> expect = kFactoryNames;
  // Takes out "Torvel Bass B", the second name, because it kept its old place at index 1.
  expect.erase(expect.begin() + 1);
  EXPECT_EQ(appended, expect);
}

TEST_F(FennikPresetLibrary, TheRecallCommandSendsThePresetsValuesToTheEngine) {
  std::vector<std::tuple<uint16_t, uint16_t, int32_t, int32_t>> peers;
  NetworkLayerHooks.SendCommand = [&](uint16_t id, uint16_t sub, int32_t index, int32_t value) {
    peers.emplace_back(id, sub, index, value);
  };
  // A panel command would reach the peers only in some mirroring modes.
  bool asPanel = false;
  NetworkLayerHooks.SendPanelCommand = [&](uint16_t, uint16_t, int32_t, int32_t, bool) { asPanel = true; };
  // Cleared first, so that the flag checked below can only have been set by the recall.
  SetSessionChanged(false);
  // The index picks the preset in the library and the value is the full channel ID, not a rack
  // number.
  CommandList->Execute(438, 212, 0, rack->ID(), true);
  // Recalled values wait in the controllers until they are serviced; the simulator has nothing to
  // show before that.
  ServiceRTControls();
  const auto sent = Arrived();

  EXPECT_EQ(rack->DataRec.Preset, PresetsList->Item(0));
  EXPECT_TRUE(SessionChanged);
  tModule* m = rack->FindModule(mtFennikRack, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->FindController(0, 14)->OutputValue, -25.412f);
  EXPECT_FLOAT_EQ(m->FindController(4, 5)->OutputValue, 2417.592f);
  tEngineHeader h;
  // Gives the address the engine knows this control by, so that its messages can be picked out by
  // channel.
  m->GetEngineHeader(m->FindController(0, 14)->ID, 0, h);
  bool thresh = false, freq = false;
  for (const tMsg& x : sent) {
    // The band is compared by its low 12 bits alone; the bits above them are left out of the
    // match. The data is the float as the wire carries it, made by W.
    if (x.Parameter == 14 && x.Channel == h.Channel && (x.Band & 0x0FFF) == 0 && x.Data == W(-25.412f)) thresh = true;
    if (x.Parameter == 5 && (x.Band & 0x0FFF) == 4 && x.Data == W(2417.592f)) freq = true;
    EXPECT_NE(x.Parameter, 0) << "routes are the channel's own: " << x;
  }
  EXPECT_TRUE(thresh);
  EXPECT_TRUE(freq);
  ASSERT_EQ(peers.size(), 1u);
  // Exactly one command reaches the peers, with the same preset index and channel ID, so each
  // console recalls for itself.
  EXPECT_EQ(peers[0], std::make_tuple(uint16_t(438), uint16_t(212), 0, int32_t(rack->ID())));
  EXPECT_FALSE(asPanel);
}

TEST_F(FennikPresetLibrary, APresetTakenFromARackStoredAndLoadedSetsAnotherRack) {
  tChannel* other = Rack(1);
  const std::string otherTitle = other->Title();
  tModule* source = rack->FindModule(mtFennikRack, 0);
  // Values that no check above finds in a factory preset, so finding them on the other rack proves
  // where they came from.
  source->FindController(0, 14)->SetFromSnapshot(true, -17.25f);
  source->FindController(4, 5)->SetFromSnapshot(true, 812.5f);
  ServiceRTControls();
  // Empties the simulator's record, so that the messages read later belong to the recall.
  Arrived();

  // Taken and kept as a library keeps it, then read back.
  testsupport::TempDir dir;
  const std::string path = dir.file("rack.pre");
  {
    // The list lives in its own block and the stream is closed inside it, so the file is complete
    // before it is opened for reading and nothing is shared with the loaded copy.
    tPresetsList kept;
    kept.Add(tPreset::Create(*rack));
    ASSERT_FLOAT_EQ(Stored(kept.Item(0), 0, 14), -17.25f);
    tKXStream s(path, kxCreate);
    kept.Store(s);
    s.Close();
  }
  tKXStream s(path, kxRead);
  tPresetsList loaded(s);
  ASSERT_EQ(loaded.Count(), 1);
  // The snapshot still names the rack it was taken from. The recall below goes to another rack, so
  // the target is set by the command and not by the stored ID.
  EXPECT_EQ(loaded.Item(0)->Item(0)->ChannelID, rack->ID());
  PresetsList->MergeFrom(loaded);
  // Merging appends, so the loaded preset is the last one, behind the eight factory presets.
  const int32_t index = PresetsList->Count() - 1;
  ASSERT_EQ(PresetsList->Item(index)->Name, rack->Title());

  CommandList->Execute(438, 212, index, other->ID(), false);
  ServiceRTControls();
  const auto sent = Arrived();
  EXPECT_EQ(other->DataRec.Preset, PresetsList->Item(index));
  tModule* m = other->FindModule(mtFennikRack, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->FindController(0, 14)->OutputValue, -17.25f);
  EXPECT_FLOAT_EQ(m->FindController(4, 5)->OutputValue, 812.5f);
  EXPECT_EQ(other->Title(), otherTitle) << "the name is the channel's own";
  tEngineHeader h;
  m->GetEngineHeader(m->FindController(0, 14)->ID, 0, h);
  bool thresh = false, freq = false;
  // Looks at messages on the second rack's engine channel alone, so values sent to the first rack
  // would not pass.
  for (const tMsg& x : OnChannel(sent, h.Channel)) {
    if (x.Parameter == 14 && (x.Band & 0x0FFF) == 0 && x.Data == W(-17.25f)) thresh = true;
    if (x.Parameter == 5 && (x.Band & 0x0FFF) == 4 && x.Data == W(812.5f)) freq = true;
    EXPECT_NE(x.Parameter, 0) << "routes are the channel's own: " << x;
  }
  EXPECT_TRUE(thresh);
  EXPECT_TRUE(freq);
}

TEST_F(FennikPresetLibrary, ABadIndexOrChannelDoesNothing) {
  bool told = false;
  NetworkLayerHooks.SendPanelCommand = [&](uint16_t, uint16_t, int32_t, int32_t, bool) { told = true; };
  NetworkLayerHooks.SendCommand = [&](uint16_t, uint16_t, int32_t, int32_t) { told = true; };
  tController* thresh = rack->FindModule(mtFennikRack, 0)->FindController(0, 14);
  const float before = thresh->OutputValue;
  SetSessionChanged(false);
  // One case for each bad bound: a preset index below 0, one just past the eight presets, a
  // channel past the racks in the group and a negative channel ID.
  for (auto [index, channel] : {std::pair{-1, int32_t(rack->ID())}, {8, int32_t(rack->ID())},
                                {0, int32_t(rack->ID() + 0x40)}, {0, -5}}) {
    CommandList->Execute(438, 212, index, channel, true);
    ServiceRTControls();
    EXPECT_TRUE(Arrived().empty()) << index << " " << channel;
  }
  EXPECT_EQ(thresh->OutputValue, before);
  EXPECT_EQ(rack->DataRec.Preset, nullptr);
  EXPECT_FALSE(SessionChanged);
  // The command ran with its last argument true, with which a good recall is passed on to the
  // peers, so silence here means that the refusal came first.
  EXPECT_FALSE(told);
}

TEST_F(FennikPresetLibrary, ARackTypeWithoutEngineChannelsIsRefusedAndThePresetKept) {
  std::vector<std::string> shown;
  ModelConsoleHooks.ShowInformation = [&](const std::string& text, int, std::function<void()>) { shown.push_back(text); };
  // The seventeenth rack is past every type's block of engine channels.
  tChannel* beyond = AddRack(16);
  // Adding a rack may send messages of its own; they are dropped so that the check after the
  // recall sees the recall alone.
  Arrived();
  // A copy of the first factory preset that asks for rack type 1.
  tPreset* other = UserPreset("Other type", presetlock::Free, *PresetsList->Item(0)->Item(0));
  // The stored type 1.7 counts as type 1, as the Quilla message below shows. The value is cut down
  // to a whole number, not rounded to 2.
  for (tControllerSnapshot* r : Records(other))
    if (r->ModuleID == mtFennikRack && r->ParameterID == 128) r->Value = 1.7f;
  const int32_t index = PresetsList->Add(other);
  // Gives the rack an earlier preset, so that a refused recall which cleared or replaced it would
  // be seen.
  beyond->DataRec.Preset = PresetsList->Item(3);
  tFennikRackModule* module = RackModule(beyond);
  tController* thresh = module->FindController(0, 14);
  const float before = thresh->OutputValue;

  CommandList->Execute(438, 212, index, beyond->ID(), false);
  ServiceRTControls();
  EXPECT_TRUE(Arrived().empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Quilla 6 not available\r\nUnable to recall FennikRack processing\r\nMaximum Quilla 6s in use");
  EXPECT_EQ(beyond->DataRec.Preset, PresetsList->Item(3));
  // The same address as before shows that the module was not rebuilt and then put back.
  EXPECT_EQ(RackModule(beyond), module);
  EXPECT_EQ(beyond->FennikRackType(), 0);
  EXPECT_EQ(thresh->OutputValue, before);
}

TEST_F(FennikPresetLibrary, APairTakesThePresetFromItsEvenRackOnly) {
  tChannel* odd = group->Channel(1);
  // The two racks form a pair because their IDs follow each other and the first is even.
  ASSERT_EQ(odd->ID(), rack->ID() + 1);
  // The stereo bit is set straight in both records, which is enough for the recall to see a pair.
  rack->DataRec.ModuleSubType |= kStereoBit;
  odd->DataRec.ModuleSubType |= kStereoBit;
  auto thresh = [](tChannel* c) { return c->FindModule(mtFennikRack, 0)->FindController(0, 14)->OutputValue; };

  // A recall on the odd rack stays there: it takes -28 from preset 1 while the even rack keeps
  // -20.
  CommandList->Execute(438, 212, 1, odd->ID(), false);
  EXPECT_EQ(odd->DataRec.Preset, PresetsList->Item(1));
  EXPECT_FLOAT_EQ(thresh(odd), -28);
  EXPECT_EQ(rack->DataRec.Preset, nullptr);
  EXPECT_FLOAT_EQ(thresh(rack), -20) << "the even rack keeps its own";

  // From the even rack the recall covers both halves and replaces the preset the odd one had just
  // taken.
  CommandList->Execute(438, 212, 0, rack->ID(), false);
  EXPECT_EQ(rack->DataRec.Preset, PresetsList->Item(0));
  EXPECT_EQ(odd->DataRec.Preset, PresetsList->Item(0));
  EXPECT_FLOAT_EQ(thresh(rack), -25.412f);
  EXPECT_FLOAT_EQ(thresh(odd), -25.412f);
}

TEST_F(FennikPresetLibrary, AnotherRackTypeIsSwitchedBeforeTheValues) {
  tChannel* odd = group->Channel(1);
  tPreset* other = UserPreset("Other type", presetlock::Free, *PresetsList->Item(0)->Item(0));
  for (tControllerSnapshot* r : Records(other))
    if (r->ModuleID == mtFennikRack && r->ParameterID == fr::Type) r->Value = 1;
  const int32_t index = PresetsList->Add(other);
  rack->DataRec.ModuleSubType |= kStereoBit;
  odd->DataRec.ModuleSubType |= kStereoBit;

  // The type has to change before the values are set, because the change builds new modules;
  // values set earlier would go with the old ones.
  CommandList->Execute(438, 212, index, rack->ID(), false);
  ServiceRTControls();
  const auto sent = Arrived();
  // Both racks of the pair run the new type on its engine channels, and the
  // preset's values are on the new modules.
  for (tChannel* c : {rack, odd}) {
    // The stereo bit 0x80 and type 1 together: the switch must change the type and leave the link
    // standing.
    EXPECT_EQ(c->DataRec.ModuleSubType, 0x81) << c->ID();
    // The low bit of the ID tells the halves apart, so the pair lands on engine channels 16 and
    // 17.
    EXPECT_EQ(c->nAudioChannel, 16 + (c->ID() & 1));
    EXPECT_EQ(c->DataRec.Preset, other);
    tFennikRackModule* m = RackModule(c);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Count(), 95);
    EXPECT_FLOAT_EQ(m->FindController(0, 14)->OutputValue, -25.412f);
  }
  tEngineHeader h;
  tFennikRackModule* m = RackModule(rack);
  m->GetEngineHeader(m->FindController(0, 14)->ID, 0, h);
  EXPECT_EQ(h.Channel, 16);
  // A whole message as expected on the wire, band bits included, because the address is taken from
  // the new module's own header.
  const tMsg thresh{h.Module, 14, h.Band, 16, W(-25.412f)};
  EXPECT_NE(std::find(sent.begin(), sent.end(), thresh), sent.end());
}

TEST_F(FennikPresetLibrary, ARecallIsReportedToTheCommandRelayWithTheRacksPath) {
  struct tReport {
    uint32_t ID;
    uint8_t Group;
    uint16_t CommandGroup;
    int32_t First, Second;
    std::string Text;
  };
  std::vector<tReport> reports;
  // Copies each report into plain fields, because the control ID and text are lent for the length
  // of the call.
  ExternalLayerHooks.WriteRelayCommand = [&](const tControlID& id, uint16_t group, int32_t first, int32_t second,
                                             const std::string& text) {
    reports.push_back({id.ID32(), id.Group, group, first, second, text});
  };
  tChannel* third = group->Channel(2);
  CommandList->Execute(438, 212, 1, third->ID(), false);
  ASSERT_EQ(reports.size(), 1u);
  // The NUL is added as a character, so it counts in the string's size and is part of what is
  // compared.
  const std::string path = std::string("/Fennik Rack/") + std::to_string(third->DataRec.nLogicalChannel) + '\0';
  // The control ID packs the parameter in the lowest byte and the channel in the highest: 212 is
  // 0xD4 and 208 is 0xD0, which gives 0xD00000D4.
  EXPECT_EQ(reports[0].ID, 212u | 208u << 24) << "parameter 212, channel 208";
  EXPECT_EQ(reports[0].Group, 0);
  EXPECT_EQ(reports[0].CommandGroup, 208);
  // The first value is the preset's index in the library, the same 1 that the command carried.
  EXPECT_EQ(reports[0].First, 1);
  EXPECT_EQ(reports[0].Second, 0);
  EXPECT_EQ(reports[0].Text, path);
  EXPECT_EQ(reports[0].Text.size(), path.size()) << "ends in one NUL";

  // A refused recall reports nothing.
  reports.clear();
  tChannel* beyond = AddRack(16);
  tPreset* other = UserPreset("Other type", presetlock::Free, *PresetsList->Item(0)->Item(0));
  for (tControllerSnapshot* r : Records(other))
    if (r->ModuleID == mtFennikRack && r->ParameterID == fr::Type) r->Value = 1;
  // The rack past the engine's channels cannot take type 1, so this recall is refused before it
  // reaches the report.
  CommandList->Execute(438, 212, PresetsList->Add(other), beyond->ID(), false);
  EXPECT_TRUE(reports.empty());
}

// Runs without the fixture, so it clears the global console model itself before building a small
// one and again when done.
TEST(PresetRelayPath, AChannelIsNamedByItsTypeOrItsAuxMix) {
  consoletest::ResetConsoleWorld();
  tConsoleRec rec;
  rec.nInputs[0] = 3;
  rec.nAuxes[0] = 2;
  // The console is not kept in a variable: PresetChannelPath gets a bare ID and finds the channel
  // through the global model.
  new tConsole(rec, "", "", "", "", "", "", "", "");
  // High byte 1 is the inputs and low byte 2 the third channel, since IDs count from 0 and the
  // path from 1.
  EXPECT_EQ(PresetChannelPath(0x0102), std::string("/Input Channels/3") + '\0');
  EXPECT_EQ(PresetChannelPath(0x0501), std::string("/Aux Outputs/2") + '\0');
  // Bit 17 turns the same channel ID into its aux mix; the number stays 3 and the name in front
  // changes.
  EXPECT_EQ(PresetChannelPath(0x0102 | (1 << 17)), std::string("/Aux_Mix/3") + '\0');
  // Low byte 0x40 would be the 65th aux output and there are two, so the path is empty, without
  // even the closing NUL.
  EXPECT_EQ(PresetChannelPath(0x0540), "");
  consoletest::ResetConsoleWorld();
}

}  // namespace
