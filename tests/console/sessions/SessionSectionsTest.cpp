// Every section of a session: a console with all its lists and records
// filled is saved, loaded into a console that held other things, and
// compared equal; partial loads, console files, files of the other console
// family and of older builds, and a file that fails part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "console/sessions/SessionFile.h"
#include "core/lib/KXStream.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "platform/sys/Sys.h"
#include "screens/io/model/HDSDIRecord.h"
#include "snapshots/ConsoleSnapshot.h"
#include "support/ModelTestSeams.h"
#include "support/ConsoleFixture.h"
#include "SessionStores.h"
#include "support/StoredCues.h"

using consoletest::ConsoleWorld;
using consoletest::ReadFileBytes;
using consoletest::ResetConsoleWorld;
using consoletest::WriteFileBytes;

namespace {

tStoredImage Image(const std::string& text) {
  tStoredImage i;
  // A list head (count 1) and the bytes of one item.
  i.Bytes = std::string("\x01\x00\x00\x00", 4) + text;
  return i;
}

// The stored macros section of one smart-key macro (M2-3 on) whose one
// step toggles the spill of set 3, with a transport bank reserved. The
// name field's bytes past the name are not blank: they come back as read.
std::string MacrosImage(const std::string& name) {
  auto le = [](uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += char((v >> (8 * i)) & 0xFF);
    return b;
  };
  std::string field(32, '\x5A');
  field[0] = char(name.size());
  field.replace(1, name.size(), name);
  const std::string step = le(20, 2) + le(202, 2) + le(220, 2) + '\0' + le(1910, 2) + le(4, 4) + '\0' +
                           le(0xFFFFFFFFu, 4) + le(0, 2);
  return le(1, 4) + le(9, 2) + field + '\x03' + '\x0C' + le(0x00305090, 4) + le(1, 4) + step + le(2, 2) +
         le(0x0004, 2);
}

// The session's cue list holds one cue, named, as a session load gives it.
void OneCue(const std::string& name, const std::string& path) {
  storedcues::LoadIntoSession(storedcues::List({}, 0, {{100, name, 0, {}}}, 0), path);
}
bool HoldsOneCue(const std::string& name) { return SnapshotList().Count() == 1 && SnapshotList().Cue(0).Name == name; }

template <size_t N>
tStoredBlock<N> Block(uint8_t seed) {
  tStoredBlock<N> b;
  for (size_t i = 0; i < N; ++i) b.Bytes[i] = uint8_t(seed + i * 7);
  return b;
}

std::unique_ptr<tPreset> MakePreset(const std::string& name, uint16_t channelID, double time, uint8_t lock = 0,
                                    uint16_t fx = 0) {
  auto p = std::make_unique<tPreset>();
  p->Name = name;
  p->GroupName = "vocals";
  p->Notes = "notes of " + name;
  p->TimeStored = time;
  p->LockFlag = lock;
  p->FXResource = fx;
  p->ChannelCount = 1;
  p->Add(sessiontest::PresetSnapshot(channelID, 1, {3, 12, 0, 0, -6.5f}));
  return p;
}

class SessionSections : public sessiontest::SessionStoresWorld {
protected:
  void SetUp() override {
    SessionStoresWorld::SetUp();
    // Plain modules: the records below are filled field by field, and what
    // the processing modules make of such values is not what a session
    // file keeps.
    ModuleFactoryOverride = [](tChannel* c, const tControlID& id) -> tModule* { return NewModule(c, id); };
  }

  // The macros list read from its stored form, and stored again.
  tMacrosList MacrosOf(const std::string& name) {
    const std::string image = MacrosImage(name);
    tMacrosList list;
    LoadBytes(std::vector<uint8_t>(image.begin(), image.end()),
              [&](tKXStream& S) { list.Load(S, 1300, int64_t(image.size())); });
    return list;
  }
  std::string StoredMacros() {
    const std::vector<uint8_t> b = StoreBytes([](tKXStream& S) { ExtControlStore.Macros.Store(S); });
    return std::string(b.begin(), b.end());
  }

  void BuildConsole(bool dynamicAutomation) {
    ChannelGlobals.DynAutoActive = dynamicAutomation;
    tConsoleRec rec;
    rec.nInputs[0] = 8;
    rec.nAuxes[0] = 4;
    rec.nGroups[1] = 2;
    rec.SampleFrequency = 48000;
    rec.BussingMode = 1;  // a load makes 0 into 1
    ConsoleRec = rec;
    Build(rec);
    TheConsole->BuildBanks();
  }

  tController* FirstController(uint8_t type, uint8_t module) {
    tController* found = nullptr;
    TheConsole->ForEachModule([&](tModule* m) {
      for (int32_t i = 0; !found && i < m->Count(); ++i)
        if (tController* c = m->Controller(i); c && c->ID.ChannelType == type && c->ID.Module == module) found = c;
    });
    return found;
  }

  // Fills every list and record of the session with values of its own.
  void FillEverything() {
    EnsurePresetsList();
    PresetsList->Add(MakePreset("lead", 0x0100, 45000.5).release());
    PresetsList->Add(MakePreset("reverb", 0x0E00, 0, presetlock::Factory, 20130).release());
    OneCue("cue one", dir.file("one.cues"));
    LocatesList().Clear();
    LocatesList().CreateLocatePoint(400, 11);
    LocatesList().LocatePoint(LocatesList().CreateLocatePoint(100, 0))->Name = "intro";
    AutomationStore.MixEditor = Block<36>(1);
    for (size_t i = 0; i < 24; ++i) {
      AutoRecPlayScope[i] = 0x01020304u * uint32_t(i + 2);
      AutoSafeScope[i] = 0x80402010u ^ uint32_t(i * 7 + 3);
    }
    SurfaceStore.LayerNames = Block<384>(4);
    ChannelSetNames[0] = {"Drums", 0x00123456};
    ChannelSetNames[31] = {"Fifteen letters", 0x80FF8040};
    MonitoringToggles[0][3] = taTogOn;
    MonitoringToggles[4][13] = taOff;
    auto* source = new tAudioSource(2);
    source->Name = "Playback";
    source->AssignedButton = 4;
    SourcesList().Add(source);
    auto* speakers = new tSpeakers(2);
    speakers->Name = "Near field";
    speakers->AssignedButton = 2;
    SpeakersList().Add(speakers);
    auto* upmix = new tAudioSource(6);
    upmix->Name = "Film fold";
    upmix->GetFeedMatrix(5)->SetNodeGain(2, 1, 0.75f);
    UpMixPresetsList().Add(upmix);
    CurrentSoloMixMatrix().GetMatrix(3)->GetFeedMatrix(2)->SetNodeGain(6, 4, 0.125f);
    OperatorLock.LiveRestrictions = 0x80000005u;
    SessionNotes = "Doors at seven";
    IOStore.HDSDIList = NewHDSDIList();
    static_cast<uint8_t*>(IOStore.HDSDIList->CreateItem(6, 0x0102))[4] = 9;
    // A card's whole record beside it, every field away from its default.
    CreateHDSDIRecord(*IOStore.HDSDIList, 3, 4);
    tHDSDIrec hd;
    ReadHDSDIRecord(*IOStore.HDSDIList, 3, 4, hd);
    hd.EmbedderEnabled = 5;
    hd.VideoDelay = 7;
    hd.VideoDelayOn = 1;
    hd.AudioDelayMS[15] = 339;
    hd.AudioDelaySamples[1] = 45;
    hd.DeEmbedRoutes[7] = 16;
    hd.EmbedRoutes[9] = 3;
    hd.VideoStatus = 3;
    hd.VideoFormat = 0x8D;
    WriteHDSDIRecord(*IOStore.HDSDIList, hd);
    IOStore.CustomChannelNames[0] = "Kick";
    IOStore.CustomChannelNames[119] = "Last";
    IOStore.CopyAudioPresets.Clear();
    auto preset = std::make_unique<tCopyAudioPreset>();
    preset->Name = "copy audio";
    preset->SocketData.push_back({0x4E00, 0x1C03, 1, {}});
    IOStore.CopyAudioPresets.Items.push_back(std::move(preset));
    IOStore.CopyAudioPresets.LastRecalledIndex = 0;
    ExtControlStore.Macros = MacrosOf("macros");
    ExtControlStore.SoftCommands = Image("soft");
    ExtControlStore.MidiDevices = Block<912>(7);
    WavesRacks.LinkEnabled = true;
    WavesRacks.RacksInfo = Block<5892>(8);
    WavesRacks.SetFullCount();
    ConsoleOptions.PrimarySyncSource = 10;
    ConsoleOptions.ExternalControlMasterChannelID = 0x0103;
    ConsoleOptions.AFMXYDAValue = 1;
    ModuleGangScope(1) = 0x1234;
    ModuleGangScope(24) = 0x0008;
    MixPassList = std::make_unique<tMixPassList>();
    auto* pass = new tMixPassRec{3, 46000.25, 2, "mix 3", true};
    MixPassList->Add(pass);
    MixPassList->LastMixNumber = 3;
    MixPassList->LastMixLoaded = 3;
    tController* fader = FirstController(1, 12);
    ASSERT_NE(fader, nullptr);
    fader->AutoMode = 3;
    EventsList.LoadEvent({fader, 0, 0x82, -10.0f}, 100);
    EventsList.LoadEvent({fader, 0, 0x82, -5.0f}, 100);
    EventsList.LoadEvent({EventsList.SnapshotAutomationControl(), 0, 0x92, 4.0f}, 250);
  }

  static std::vector<uint8_t> Tags(const tFileHeaderRec& h) {
    std::vector<uint8_t> v;
    for (int i = 1; i < 40 && h.Tags[size_t(i)] != 0; ++i) v.push_back(h.Tags[size_t(i)]);
    return v;
  }

  tFileHeaderRec Header(const std::string& path) {
    tKXStream s(path, kxRead);
    tFileHeaderRec h;
    uint8_t kind = fkind::Detect, type = 0;
    EXPECT_EQ(ReadFileHeader(s, kind, type, h), 0);
    return h;
  }

  // The file's bytes with the session snapshot's time stamps cleared: two
  // saves of one session differ only in when their snapshot was taken.
  std::vector<uint8_t> BytesWithoutStamps(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    const tFileHeaderRec h = Header(path);
    const int i = SectionIndex(211, h);
    if (i == 0) return bytes;
    const size_t at = size_t(h.Offsets[size_t(i)]) + 2;
    tConsoleSnapshot snap;
    LoadBytes(std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + h.Offsets[size_t(i) + 1]),
              [&snap](tKXStream& s) { snap = tConsoleSnapshot(s); });
    snap.TimeStored = 0;
    for (tChannelSnapshot& c : snap.Channels)
      for (tModuleSnapshot& m : c.ModuleSnapshots) m.TimeStored = 0;
    const std::vector<uint8_t> cleared = StoreBytes([&snap](tKXStream& s) { snap.Store(s); });
    EXPECT_EQ(at + cleared.size(), size_t(h.Offsets[size_t(i) + 1]));
    std::copy(cleared.begin(), cleared.end(), bytes.begin() + std::ptrdiff_t(at));
    return bytes;
  }

  // A different console with other things in every list.
  void ReplaceWithOtherSession() {
    ResetConsoleWorld();
    sessiontest::ResetSessionStores();
    SetConsoleType(kTarsine5ConsoleType, dir.path());
    tConsoleRec other;
    other.nInputs[0] = 2;
    ConsoleRec = other;
    Build(other);
    EnsurePresetsList();
    SessionNotes = "other notes";
    ExtControlStore.Macros = MacrosOf("other macros");
  }
};

TEST_F(SessionSections, EverySectionOfTheFormatRoundTrips) {
  BuildConsole(true);
  FillEverything();
  SessionState.ConsoleTitle = "Arena";
  SessionState.SessionName = "Night one";
  const std::string path = dir.file("full.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  const tFileHeaderRec h = Header(path);
  EXPECT_EQ(Tags(h), (std::vector<uint8_t>{219, 246, 252, 201, 210, 211, 240, 204, 205, 243, 212, 228, 217, 232, 234, 236, 237,
                                           221, 207, 214, 242, 241, 247, 248, 249, 250, 235, 226, 208, 227, 229, 225, 238}));
  EXPECT_EQ(h.Offsets[34], int32_t(ReadFileBytes(path).size()));
  EXPECT_EQ(SectionSize(238, h), 2 + 5892);
  EXPECT_EQ(SectionSize(227, h), 2 + 15);
  EXPECT_EQ(SectionSize(208, h), 2 + 48);
  // The automation scopes, Rec/Play then Safe: a block of 24 little-endian
  // words, one per channel type.
  {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    for (const auto& [tag, scope] : {std::pair{204, &AutoRecPlayScope}, std::pair{205, &AutoSafeScope}}) {
      ASSERT_EQ(SectionSize(uint8_t(tag), h), 2 + 96) << tag;
      const size_t at = size_t(h.Offsets[size_t(SectionIndex(uint8_t(tag), h))]);
      EXPECT_EQ(bytes[at] | bytes[at + 1] << 8, 96) << tag;
      for (size_t w = 0; w < 24; ++w) {
        const size_t b = at + 2 + 4 * w;
        EXPECT_EQ(uint32_t(bytes[b]) | uint32_t(bytes[b + 1]) << 8 | uint32_t(bytes[b + 2]) << 16 |
                      uint32_t(bytes[b + 3]) << 24,
                  (*scope)[w])
            << tag << " word " << w;
      }
    }
  }
  EXPECT_EQ(SectionSize(250, h), 2 + 912);
  EXPECT_EQ(SectionSize(217, h), 2 + 70);
  // The copy-audio presets: the count, one preset of one socket record,
  // the last recalled index.
  EXPECT_EQ(SectionSize(229, h), 2 + 4 + (2 + 2 + 10 + 2 + 12 + 8) + (2 + 4));
  // The HD-SDI list: the count, then each record whole.
  EXPECT_EQ(SectionSize(207, h), 2 + 4 + 6 + 82);
  // Three events, two of them at one time: two time records, three events
  // and the end record.
  EXPECT_EQ(SectionSize(241, h), 6 * 12);

  ReplaceWithOtherSession();
  ChannelGlobals.DynAutoActive = true;
  WavesRacks.LinkEnabled = true;
  std::string error;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  ProcessQueuedInputs();
  for (size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(AutoRecPlayScope[i], 0x01020304u * uint32_t(i + 2)) << i;
    EXPECT_EQ(AutoSafeScope[i], 0x80402010u ^ uint32_t(i * 7 + 3)) << i;
  }

  ASSERT_EQ(PresetsList->Count(), 2);
  EXPECT_EQ(PresetsList->Item(0)->Name, "lead");
  EXPECT_EQ(PresetsList->Item(1)->FXResource, 20130);
  EXPECT_EQ(SessionNotes, "Doors at seven");
  ASSERT_EQ(CurrentSoloMixMatrix().Count(), 5);
  EXPECT_FLOAT_EQ(CurrentSoloMixMatrix().GetMatrix(3)->GetFeedMatrix(2)->GetNodeGain(6, 4), 0.125f);
  ASSERT_EQ(SpeakersList().Count(), 1);
  EXPECT_EQ(SpeakersList().Item(0)->Name, "Near field");
  ASSERT_EQ(SourcesList().Count(), 1);
  EXPECT_EQ(SourcesList().Item(0)->AssignedButton, 4);
  EXPECT_EQ(MonitoringToggles[4][13], taOff);
  ASSERT_EQ(UpMixPresetsList().Count(), 1);
  EXPECT_EQ(UpMixPresetsList().Item(0)->Name, "Film fold");
  EXPECT_FLOAT_EQ(UpMixPresetsList().Item(0)->GetFeedMatrix(5)->GetNodeGain(2, 1), 0.75f);
  EXPECT_EQ(StoredMacros(), MacrosImage("macros"));
  EXPECT_TRUE(HoldsOneCue("cue one"));
  EXPECT_EQ(IOStore.CustomChannelNames[119], "Last");
  ASSERT_EQ(LocatesList().Count(), 2);
  EXPECT_EQ(LocatesList().LocatePoint(0)->Name, "intro");
  EXPECT_EQ(LocatesList().LocatePoint(1)->ncButton, 11);
  tHDSDIrec hd;
  ASSERT_NE(IOStore.HDSDIList, nullptr);
  ASSERT_TRUE(ReadHDSDIRecord(*IOStore.HDSDIList, 3, 4, hd));
  EXPECT_EQ(hd.VideoDelay, 7);
  EXPECT_EQ(hd.AudioDelayMS[15], 339);
  EXPECT_EQ(hd.EmbedRoutes[9], 3);
  EXPECT_EQ(hd.VideoFormat, 0x8D);
  ASSERT_EQ(IOStore.CopyAudioPresets.Count(), 1);
  EXPECT_EQ(IOStore.CopyAudioPresets.Preset(0)->Name, "copy audio");
  ASSERT_EQ(IOStore.CopyAudioPresets.Preset(0)->SocketData.size(), 1u);
  EXPECT_EQ(IOStore.CopyAudioPresets.Preset(0)->SocketData[0].InputSocketID, 0x1C03);
  EXPECT_EQ(IOStore.CopyAudioPresets.LastRecalledIndex, 0);
  EXPECT_EQ(ModuleGangScope(1), 0x1234);
  EXPECT_EQ(ConsoleOptions.ExternalControlMasterChannelID, 0x0103);
  ASSERT_NE(MixPassList, nullptr);
  EXPECT_EQ(MixPassList->Item(0)->Name, "mix 3");
  EXPECT_EQ(EventsList.EventsCount, 3);
  tController* fader = FirstController(1, 12);
  EXPECT_EQ(fader->AutoMode, 3);
  EXPECT_EQ(EventsList.FirstEvent()->next->EventData.Controller, fader);
  EXPECT_EQ(EventsList.LastEvent()->prev->EventData.Controller, EventsList.SnapshotAutomationControl());
  EXPECT_EQ(SessionState.SessionName, "Night one");
  EXPECT_EQ(ChannelSetNames[0].Name, "Drums");
  EXPECT_EQ(ChannelSetNames[0].Colour, 0x00123456u);
  EXPECT_EQ(ChannelSetNames[31].Name, "Fifteen letters");
  EXPECT_EQ(ChannelSetNames[31].Colour, 0x80FF8040u);
  EXPECT_EQ(ChannelSetNames[1].Name, "Set 2");

  // Saved again, the loaded session gives the same file byte for byte.
  const std::string again = dir.file("again.ses");
  ASSERT_EQ(SaveSessionFile(again, fkind::Session), 0);
  const std::vector<uint8_t> a = BytesWithoutStamps(again), b = BytesWithoutStamps(path);
  EXPECT_EQ(a.size(), b.size());
  const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  EXPECT_TRUE(diff.first == a.end()) << "first difference at " << (diff.first - a.begin());
}

TEST_F(SessionSections, OptionalSectionsStayOutAndAbsentListsKeepOrClearAsTheFormatSays) {
  BuildConsole(false);
  const std::string path = dir.file("plain.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  const std::vector<uint8_t> tags = Tags(Header(path));
  for (uint8_t absent : {240, 204, 205, 214, 242, 241, 247, 235, 238})
    EXPECT_EQ(std::count(tags.begin(), tags.end(), absent), 0) << int(absent);

  ReplaceWithOtherSession();
  MixPassList = std::make_unique<tMixPassList>();
  ConsoleLayout.MasterFlipped = 1;
  AutomationStore.MixEditor = Block<36>(9);
  LocatesList().CreateLocatePoint(5, 0);
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect), 0);
  // The mix pass list goes, the bank layout comes from the file, a record
  // the file lacks keeps its content, and the notes the file lacks stay.
  EXPECT_EQ(MixPassList, nullptr);
  EXPECT_EQ(ConsoleLayout.MasterFlipped, 0);
  EXPECT_EQ(AutomationStore.MixEditor.Bytes, Block<36>(9).Bytes);
  EXPECT_EQ(SessionNotes, "other notes");
  EXPECT_NE(IOStore.HDSDIList, nullptr);
  // The file's empty locate list takes the place of the console's.
  EXPECT_EQ(LocatesList().Count(), 0);
}

TEST_F(SessionSections, APartialLoadTakesOnlyTheChosenSectionsAndKeepsTheConsole) {
  BuildConsole(true);
  FillEverything();
  ConsoleLayout.MasterFlipped = 1;
  const std::string path = dir.file("part.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);

  ReplaceWithOtherSession();
  ConsoleLayout.MasterFlipped = 0;
  tConsole* running = TheConsole;
  const std::vector<uint8_t> consoleBefore = StoreConsole();
  SaveLoadFilter.Add(219);
  SaveLoadFilter.Add(248);
  PartialLoadPending = true;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect), 0);
  EXPECT_EQ(TheConsole, running);
  EXPECT_EQ(StoreConsole(), consoleBefore);
  EXPECT_EQ(PresetsList->Count(), 2);
  EXPECT_EQ(StoredMacros(), MacrosImage("macros"));
  // Not chosen: notes, cues, and (without 212) the bank layout stay.
  EXPECT_EQ(SessionNotes, "other notes");
  EXPECT_EQ(SnapshotList().Count(), 0);
  EXPECT_EQ(ConsoleLayout.MasterFlipped, 0);

  // With 212 the layout is taken from the file.
  SaveLoadFilter = tSaveLoadFilter();
  SaveLoadFilter.Add(212);
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect), 0);
  EXPECT_EQ(ConsoleLayout.MasterFlipped, 1);
}

TEST_F(SessionSections, AConsoleFileNeverLoadsLocatesMixPassesOrEvents) {
  BuildConsole(true);
  FillEverything();
  const std::string path = dir.file("desk.con");
  ASSERT_EQ(SaveSessionFile(path, fkind::Console), 0);
  const std::vector<uint8_t> tags = Tags(Header(path));
  EXPECT_EQ(std::count(tags.begin(), tags.end(), 241), 1);

  ReplaceWithOtherSession();
  ChannelGlobals.DynAutoActive = true;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect), 0);
  EXPECT_EQ(EventsList.EventsCount, 0);
  EXPECT_EQ(MixPassList, nullptr);
  EXPECT_EQ(LocatesList().Count(), 0);
  EXPECT_EQ(StoredMacros(), MacrosImage("macros"));
}

TEST_F(SessionSections, CustomNamesOtherThan120LinesGiveTheDefaultList) {
  SetCustomNamesText("one line");
  EXPECT_EQ(IOStore.CustomChannelNames, std::vector<std::string>(120));
  std::string text;
  for (int i = 0; i < 119; ++i) text += "n" + std::to_string(i) + "\r\n";
  SetCustomNamesText(text);
  EXPECT_EQ(IOStore.CustomChannelNames, std::vector<std::string>(120));
  text += "last\r\n";
  SetCustomNamesText(text);
  EXPECT_EQ(IOStore.CustomChannelNames[119], "last");
  EXPECT_EQ(CustomNamesText(), text);
}

TEST_F(SessionSections, CustomNamesTravelAsOneCountedTextCutTo31AndADamagedCountIsRefused) {
  BuildConsole(false);
  SetCustomChannelName(3, "Kick in");
  SetCustomChannelName(119, std::string(40, 'x'));
  EXPECT_EQ(IOStore.CustomChannelNames[119], std::string(31, 'x'));
  const std::string path = dir.file("names.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  std::vector<uint8_t> file = ReadFileBytes(path);
  const tFileHeaderRec h = Header(path);
  const size_t at = size_t(h.Offsets[size_t(SectionIndex(235, h))]);
  const std::string text = CustomNamesText();
  ASSERT_EQ(text.size(), 120 * 2 + 7 + 31u);
  // The section: the count, then the lines each ended by CR LF.
  EXPECT_EQ(size_t(file[at] | file[at + 1] << 8), text.size());
  EXPECT_EQ(std::string(file.begin() + std::ptrdiff_t(at + 2), file.begin() + std::ptrdiff_t(at + 2 + text.size())), text);
  EXPECT_EQ(at + 2 + text.size(), size_t(h.Offsets[size_t(SectionIndex(235, h) + 1)]));

  SetCustomNamesText("");
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect), 0);
  EXPECT_EQ(IOStore.CustomChannelNames[3], "Kick in");
  EXPECT_EQ(IOStore.CustomChannelNames[119], std::string(31, 'x'));
  // Names longer than 31 in a stored text are cut as they are taken.
  std::string stored;
  for (int i = 0; i < 120; ++i) stored += (i == 5 ? std::string(45, 'y') : "") + "\r\n";
  SetCustomNamesText(stored);
  EXPECT_EQ(IOStore.CustomChannelNames[5], std::string(31, 'y'));

  // A count that runs past the section's block: the load is refused and
  // the names stay.
  SetCustomChannelName(3, "kept");
  file[at] = 0xFF;
  file[at + 1] = 0x7F;
  WriteFileBytes(path, file);
  std::string error;
  EXPECT_EQ(LoadSessionFile(path, fkind::Detect, &error), 235 + 1000);
  EXPECT_NE(error.find("CustomChannelNames"), std::string::npos) << error;
  EXPECT_EQ(IOStore.CustomChannelNames[3], "kept");
}

TEST_F(SessionSections, OptionsFromTheOtherFamilyAndOlderBuildsAreConverted) {
  BuildConsole(false);
  ConsoleOptions.PrimarySyncSource = 2;   // the other family's code for source 10
  ConsoleOptions.BackupSyncSource = 5;    // no counterpart: becomes 0
  ConsoleOptions.LEDBarBrightness = 7;
  ConsoleOptions.KeyboardBrightness = 8;
  const std::string path = dir.file("mv5.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  std::vector<uint8_t> file = ReadFileBytes(path);
  // Written by a console of type 19, which this console takes.
  std::memcpy(&file[11], "MV5", 3);
  WriteFileBytes(path, file);

  ReplaceWithOtherSession();
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect), 0);
  EXPECT_EQ(SessionFileConsoleType, 19);
  EXPECT_EQ(ConsoleOptions.PrimarySyncSource, 10);
  EXPECT_EQ(ConsoleOptions.BackupSyncSource, 0);
  EXPECT_EQ(ConsoleOptions.LEDBarBrightness, 255);
  EXPECT_EQ(ConsoleOptions.KeyboardBrightness, 255);

  // A file of this family keeps them, unless its build predates them.
  EXPECT_EQ(TranslateSyncSource(10, false), 2);
  EXPECT_EQ(TranslateSyncSource(300, true), 300);
  EXPECT_FALSE(ValidSyncSource(14, 19));
  EXPECT_TRUE(ValidSyncSource(14, 24));
  EXPECT_FALSE(ValidSyncSource(2304, 24));
}

TEST_F(SessionSections, OldMonitoringTogglesMoveToTheirFourteenBytePlaces) {
  std::array<uint8_t, 70> b{};
  for (int n = 0; n < 5; ++n)
    for (int k = 0; k < 13; ++k) b[size_t(13 * n + k)] = uint8_t(10 * n + k + 1);
  b[69] = 0xEE;
  ConvertOldMonitorToggles(b.data());
  for (int n = 0; n < 5; ++n) {
    for (int k = 0; k < 13; ++k) EXPECT_EQ(b[size_t(14 * n + k)], 10 * n + k + 1) << n << "," << k;
    // No old toggle had a delay entry: none, not a byte of the next toggle.
    EXPECT_EQ(b[size_t(14 * n + 13)], taNone) << n;
  }
}

TEST_F(SessionSections, AFileThatFailsPartWayChangesNoListAndLeavesTheConsoleWhole) {
  BuildConsole(true);
  FillEverything();
  const std::string path = dir.file("damaged.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  std::vector<uint8_t> file = ReadFileBytes(path);
  const tFileHeaderRec h = Header(path);
  // The macros section carries a wrong object ID.
  file[size_t(h.Offsets[size_t(SectionIndex(248, h))])] = 0x77;
  WriteFileBytes(path, file);

  ReplaceWithOtherSession();
  ChannelGlobals.DynAutoActive = true;
  const std::vector<uint8_t> consoleBefore = StoreConsole();
  std::string error;
  EXPECT_EQ(LoadSessionFile(path, fkind::Detect, &error), 248 + 1000);
  EXPECT_NE(error.find("MacrosList"), std::string::npos);
  EXPECT_EQ(StoreConsole(), consoleBefore);
  EXPECT_EQ(SessionNotes, "other notes");
  EXPECT_EQ(StoredMacros(), MacrosImage("other macros"));
  EXPECT_EQ(PresetsList->Count(), 0);
  EXPECT_EQ(EventsList.EventsCount, 0);
  EXPECT_EQ(SnapshotList().Count(), 0);
}

}  // namespace

namespace {

TEST_F(SessionSections, ASavedSessionTakesItsMixPassesAlongOnlyOnceItIsWritten) {
  BuildConsole(true);
  MixPassList = std::make_unique<tMixPassList>();
  MixPassList->Add(new tMixPassRec{4, 0, 0, "mix 4", true});
  const std::string pass = MixPassFileName(LastSessionFile, 4);
  WriteFileBytes(pass, {4, 4});

  // Saving to the last-session copy itself moves nothing.
  ASSERT_EQ(SaveSessionFile(LastSessionFile, fkind::Session, nullptr, ""), 0);
  EXPECT_TRUE(sys::FileExists(pass));

  // A save that cannot be written leaves the passes where they are.
  WriteFileBytes(dir.file("plain"), {1});
  EXPECT_NE(SaveSessionFile(dir.file("plain/gig.ses"), fkind::Session, nullptr, ""), 0);
  EXPECT_TRUE(sys::FileExists(pass));

  // A session saved under a name takes the passes of the last-session copy.
  const std::string show = dir.file("gig.ses");
  ASSERT_EQ(SaveSessionFile(show, fkind::Session, nullptr, ""), 0);
  EXPECT_FALSE(sys::FileExists(pass));
  EXPECT_EQ(ReadFileBytes(MixPassFileName(show, 4)), (std::vector<uint8_t>{4, 4}));

  // Without dynamic automation no pass is touched.
  ChannelGlobals.DynAutoActive = false;
  ASSERT_EQ(SaveSessionFile(dir.file("other.ses"), fkind::Session, nullptr, show), 0);
  EXPECT_FALSE(sys::FileExists(MixPassFileName(dir.file("other.ses"), 4)));
}

}  // namespace

namespace {

TEST_F(SessionSections, ASessionOfAnEarlyBuildIsConvertedAsItIsRead) {
  BuildConsole(false);
  ConsoleRec.ExtraOptions = 9;
  ConsoleRec.ExternalOptions = 1u << 9;
  ConsoleRec.OffLineFilters = 3;
  ConsoleRec.SocketListenSoloChoice = 2;
  const std::string path = dir.file("old.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  std::vector<uint8_t> file = ReadFileBytes(path);
  file[34] = uint8_t(452 & 0xFF);  // build 452
  file[35] = uint8_t(452 >> 8);
  // This build's session snapshot is not laid out as an early build's; its
  // own conversions are tested with the snapshots. Here its entry carries
  // a tag no reader takes, so the section is passed over.
  std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
  std::copy(file.begin(), file.begin() + tFileHeaderRec::kStoredSize, head.begin());
  tFileHeaderRec h = tFileHeaderRec::FromBytes(head);
  const int snapshot = SectionIndex(stag::SessionSnapshot, h);
  ASSERT_NE(snapshot, 0);
  h.Tags[size_t(snapshot)] = 199;
  head = h.ToBytes();
  std::copy(head.begin(), head.end(), file.begin());
  WriteFileBytes(path, file);

  ReplaceWithOtherSession();
  std::string error;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  EXPECT_EQ(ConsoleRec.ExtraOptions, 0);
  uint32_t detents = 0;
  for (int i = 0; i < 4; ++i) detents |= uint32_t(ConsoleRec.FaderDetents[size_t(i)]) << (8 * i);
  EXPECT_EQ(detents, 231025u);
  EXPECT_EQ(ConsoleRec.OffLineFilters, 28);
  // The record's old sync-source bytes are cleared; the options section
  // the file holds gives the sync source.
  EXPECT_EQ(ConsoleRec.SocketListenSoloChoice, 0);
  EXPECT_EQ(ConsoleOptions.PrimarySyncSource, 0);
}

}  // namespace

namespace {

int RackChannels(const tConsoleSnapshot& Cue) {
  return int(std::count_if(Cue.Channels.begin(), Cue.Channels.end(),
                           [](const tChannelSnapshot& c) { return c.ChannelID >> 8 == 24; }));
}

// The cue list of a session from another console type is brought up to
// this console's channels as it is read: a FennikRack channel the file's
// cues lack is added to them. A session of this type keeps its cues as
// they were stored.
TEST_F(SessionSections, CuesOfAnotherConsoleTypeGainThisConsolesRackChannels) {
  struct tCase {
    const char* Signature;  // the console code written into the file
    bool Converted;
  };
  for (const tCase& c : {tCase{nullptr, false}, tCase{"MV5", true}}) {
    SCOPED_TRACE(c.Signature ? c.Signature : "this console's");
    BuildConsole(false);
    ASSERT_TRUE(ConsoleType == 21 || ConsoleType == 23 || ConsoleType == 24 || ConsoleType == 25) << ConsoleType;
    SnapshotList().Clear();
    int racks = 0;
    for (int k = 0; k < 2; ++k) {
      tConsoleSnapshot& cue = SnapshotList().Insert(k, tConsoleSnapshot::Create(*TheConsole, 100 * (k + 1), false));
      racks = RackChannels(cue);
      std::erase_if(cue.Channels, [](const tChannelSnapshot& ch) { return ch.ChannelID >> 8 == 24; });
    }
    ASSERT_GT(racks, 0) << "the console has no FennikRack channel";
    const std::string path = dir.file("racks.ses");
    ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
    if (c.Signature) {
      std::vector<uint8_t> file = ReadFileBytes(path);
      std::memcpy(&file[11], c.Signature, 3);
      WriteFileBytes(path, file);
    }

    ReplaceWithOtherSession();
    std::string error;
    ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
    ASSERT_EQ(SnapshotList().Count(), 2);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(RackChannels(SnapshotList().Cue(k)), c.Converted ? racks : 0) << k;
    SnapshotList().Clear();
  }
}

}  // namespace

namespace {

// The monitoring sources (232), speaker sets (234) and up-mix presets (236)
// behind a wrong object ID, of the section or of its first item, fail the
// load with that ID + 1000 and the description, and leave the lists as
// they were.
TEST_F(SessionSections, AMonitoringListBehindAnotherObjectIDFailsTheLoadAndKeepsTheLists) {
  struct Case {
    uint8_t Section;
    size_t Offset;  // 0 the section's own ID, 6 its first item's
    int Result;
    const char* Description;
  };
  BuildConsole(true);
  FillEverything();
  const std::string path = dir.file("monitoring.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  const std::vector<uint8_t> good = ReadFileBytes(path);
  const tFileHeaderRec h = Header(path);
  for (const Case& c : {Case{232, 0, 1232, "SourcesList"}, {232, 6, 1231, "AudioSource"}, {234, 0, 1234, "SpeakersList"},
                        {234, 6, 1233, "Speakers"}, {236, 0, 1236, "UpMixPresets"},
                        {236, 6, 1231, "UpMixPresets"}}) {
    std::vector<uint8_t> file = good;
    file[size_t(h.Offsets[size_t(SectionIndex(c.Section, h))]) + c.Offset] = 0x77;
    const std::string damaged = dir.file("damaged" + std::to_string(c.Result) + ".ses");
    WriteFileBytes(damaged, file);
    ReplaceWithOtherSession();
    auto* kept = new tSpeakers(1);
    kept->Name = "kept";
    SpeakersList().Add(kept);
    SourcesList().Add(new tAudioSource(4));
    auto* preset = new tAudioSource(2);
    preset->Name = "kept preset";
    UpMixPresetsList().Add(preset);
    std::string error;
    EXPECT_EQ(LoadSessionFile(damaged, fkind::Detect, &error), c.Result);
    EXPECT_NE(error.find(c.Description), std::string::npos) << error;
    ASSERT_EQ(SpeakersList().Count(), 1);
    EXPECT_EQ(SpeakersList().Item(0)->Name, "kept");
    ASSERT_EQ(SourcesList().Count(), 1);
    EXPECT_EQ(SourcesList().Item(0)->StereoMode, 4);
    ASSERT_EQ(UpMixPresetsList().Count(), 1);
    EXPECT_EQ(UpMixPresetsList().Item(0)->Name, "kept preset");
  }
}

// A loaded session goes on numbering its speaker sets after the last one
// it gave, even when that set is gone.
TEST_F(SessionSections, ALoadedSessionNumbersNewSpeakerSetsAfterItsLastOne) {
  BuildConsole(true);
  SpeakersList().LastAssignedID = 0;
  auto* gone = new tSpeakers(2);
  SpeakersList().Add(gone);
  SpeakersList().Add(new tSpeakers(1));
  SpeakersList().Add(new tSpeakers(6));
  SpeakersList().FreeItem(SpeakersList().Item(2));
  ASSERT_EQ(SpeakersList().LastAssignedID, 3);
  const std::string path = dir.file("numbering.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  const tFileHeaderRec h = Header(path);
  // The ID, the count, two sets (61-byte heads, 18 + 4 + 4 bytes a
  // speaker), the last ID as a block of 2.
  EXPECT_EQ(SectionSize(234, h), 2 + 4 + (2 + 61 + 2 * 26) + (2 + 61 + 26) + 4);

  ReplaceWithOtherSession();
  SpeakersList().LastAssignedID = 0;
  std::string error;
  ASSERT_EQ(LoadSessionFile(path, fkind::Detect, &error), 0) << error;
  ASSERT_EQ(SpeakersList().Count(), 2);
  EXPECT_EQ(SpeakersList().LastAssignedID, 3);
  EXPECT_EQ(tSpeakers(2).ID, 4);
}

}  // namespace
