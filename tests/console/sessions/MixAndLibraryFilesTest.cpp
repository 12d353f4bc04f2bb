// Mix pass and library files: their one-section container, the event
// stream onto the running console, the copying of mix passes with a
// session, preset libraries and their merging, the archive mark, and what
// a failed write leaves behind and tells the operator.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/sessions/AutomationStream.h"
#include "console/sessions/LibraryFiles.h"
#include "console/sessions/MixFiles.h"
#include "console/sessions/SessionFileList.h"
#include "core/lib/KXStream.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ModelHooks.h"
#include "core/model/Module.h"
#include "platform/sys/Sys.h"
#include "support/FileSizeLimit.h"
#include "support/ConsoleFixture.h"
#include "SessionStores.h"

using consoletest::ConsoleWorld;
using consoletest::ReadFileBytes;
using consoletest::WriteFileBytes;

namespace {

// Console fixture with two lists standing in for the message boxes. A failed save or load shows up
// twice in these tests, as the errno the call returns and as a text in one of the lists, so a test
// can check the wording and that nothing else was reported.
class MixAndLibraryFiles : public sessiontest::SessionStoresWorld {
protected:
  void SetUp() override {
    SessionStoresWorld::SetUp();
    // Both hooks keep the text and drop the callback without running it, so the code under test
    // goes on as if the operator had not yet answered.
    ModelConsoleHooks.ShowWarning = [this](const std::string& text, int, std::function<void()>) { warnings.push_back(text); };
    ModelConsoleHooks.ShowInformation = [this](const std::string& text, int, std::function<void()>) { informations.push_back(text); };
    tConsoleRec rec;
    rec.nInputs[0] = 4;
    rec.nAuxes[0] = 2;
    rec.BussingMode = 1;
    // The global record and the built console come from one value and so describe the same
    // channels.
    ConsoleRec = rec;
    Build(rec);
  }

  // Walks the modules in the console's order, skipping null slots, so index 0 and 1 name the same
  // controllers throughout a test. The pointers belong to the console and end with it.
  std::vector<tController*> Controllers(uint8_t type, uint8_t module) {
    std::vector<tController*> v;
    TheConsole->ForEachModule([&](tModule* m) {
      for (int32_t i = 0; i < m->Count(); ++i)
        if (tController* c = m->Controller(i); c && c->ID.ChannelType == type && c->ID.Module == module) v.push_back(c);
    });
    return v;
  }

  // What two event lists are compared by. Control is compared as a pointer, so a loaded event must
  // have found the very same controller object again, and Value must match to the bit pattern's
  // exact number, without tolerance.
  struct tSeen {
    int32_t Time;
    tRTControl* Control;
    uint8_t Flags;
    float Value;
    bool operator==(const tSeen&) const = default;
  };
  // FirstEvent and LastEvent are sentinels: the walk starts behind the one and stops at the other,
  // so an empty list gives an empty vector.
  static std::vector<tSeen> Events() {
    std::vector<tSeen> v;
    for (tEvent* e = EventsList.FirstEvent()->next; e != EventsList.LastEvent(); e = e->next)
      v.push_back({e->Timecode, e->EventData.Controller, e->EventData.Flags, e->EventData.Value});
    return v;
  }

  std::vector<std::string> warnings, informations;
};

TEST_F(MixAndLibraryFiles, AnEmptyMixIsOneEndRecordBehindItsHeader) {
  const std::string path = dir.file("show.000");
  ASSERT_EQ(SaveMixFile(path), 0);
  const std::vector<uint8_t> file = ReadFileBytes(path);
  // 456 bytes of header and one record of 12 make 468.
  ASSERT_EQ(file.size(), 468u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 26), "Kelvra     Tr5 .MIX vJ   \r");
  tKXStream s(path, kxRead);
  tFileHeaderRec h;
  uint8_t kind = fkind::Mix, type = 0;
  ASSERT_EQ(ReadFileHeader(s, kind, type, h), 0);
  EXPECT_EQ(h.Tags[1], 241);
  // A section's end is the offset of the next table entry: slot 1 starts at 456, right behind the
  // header, and slot 2 holds 468, which is also the file's size.
  EXPECT_EQ(h.Offsets[1], 456);
  EXPECT_EQ(h.Offsets[2], 468);
  EXPECT_EQ(h.ConsoleRecBytes, (std::array<uint8_t, 123>{}));
  // Byte 6 of a stream record holds its flags; 0x20 is what the lone end record carries.
  EXPECT_EQ(file[456 + 6], 0x20);
}

TEST_F(MixAndLibraryFiles, AMixPassComesBackOntoTheSameControls) {
  const auto faders = Controllers(1, 12);
  ASSERT_GE(faders.size(), 2u);
  // Two controls at one time, one control twice, and times 400 and 401 side by side: the order
  // within a time and the step to the next one must both survive the file.
  EventsList.LoadEvent({faders[0], 0, 0x82, -10}, 100);
  EventsList.LoadEvent({faders[1], 0, 0x82, -3}, 100);
  EventsList.LoadEvent({faders[0], 0, 0x8A, 2.5f}, 400);
  // This control comes from the event list itself and not from a console module, so the load has
  // to find it by another way than the faders.
  EventsList.LoadEvent({EventsList.SnapshotAutomationControl(), 0, 0x92, 12}, 401);
  const auto before = Events();
  const std::string path = dir.file("show.007");
  ASSERT_EQ(SaveMixFile(path), 0);
  // Two events share a time: three time records, four events, the end.
  EXPECT_EQ(ReadFileBytes(path).size(), 456u + 8 * 12);

  // The list is emptied first, so whatever it holds afterwards came out of the file.
  EventsList.ClearEvents();
  ASSERT_EQ(LoadMixFile(path, "Loading Mix"), 0);
  EXPECT_EQ(Events(), before);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(MixPassFileName(dir.file("show.ses"), 7), path);
  // Pass 7 fits the three digits and gives .007. Pass 1000 does not: a tilde takes the first place
  // and the last two digits follow, giving .~00.
  EXPECT_EQ(MixPassFileName(dir.file("show.ses"), 1000), dir.file("show.~00"));
}

TEST_F(MixAndLibraryFiles, EventsOfControlsTheConsoleLacksAreSkippedAndAFullListWarns) {
  const auto faders = Controllers(1, 12);
  EventsList.LoadEvent({faders[0], 0, 0x82, -10}, 100);
  EventsList.LoadEvent({faders[1], 0, 0x82, -3}, 200);
  const std::string path = dir.file("show.001");
  ASSERT_EQ(SaveMixFile(path), 0);
  // The stream names a channel this console does not have.
  std::vector<uint8_t> file = ReadFileBytes(path);
  // Behind the 456 header bytes stands the time record for 100, 12 bytes long, and then the event.
  // Its byte 3 is therefore file byte 471.
  file[456 + 12 + 3] = 99;  // the first event's channel number
  WriteFileBytes(path, file);
  EventsList.ClearEvents();
  ASSERT_EQ(LoadMixFile(path, "Loading Mix"), 0);
  // The event at 100 is dropped and the one at 200 is still read, so an unknown control costs its
  // own event and not the rest of the stream. The load reports success and gives no warning.
  EXPECT_EQ(EventsList.EventsCount, 1);
  EXPECT_TRUE(warnings.empty());

  // A list with room for nothing refuses: the operator is told, and the
  // list keeps what found room.
  EventsList.MaxEvents = 0;
  ASSERT_EQ(LoadMixFile(path, "Loading Mix"), 0);
  // The list still held one event from the load above and was not cleared here. A count of 0 shows
  // that a load empties the list before it adds to it.
  EXPECT_EQ(EventsList.EventsCount, 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Warning\r\nSome Automation not loaded due to\r\ninsufficient memory or changed Console Structure");
  // Besides the message, the session state remembers that the automation in memory is less than
  // what the file holds.
  EXPECT_FALSE(SessionState.AutomationComplete);
}

TEST_F(MixAndLibraryFiles, AStreamWithoutItsEndRecordEndsAtTheEndOfTheFile) {
  const auto faders = Controllers(1, 12);
  EventsList.LoadEvent({faders[0], 0, 0x82, -10}, 100);
  const std::string path = dir.file("show.002");
  ASSERT_EQ(SaveMixFile(path), 0);
  std::vector<uint8_t> file = ReadFileBytes(path);
  // Time record, event and end record take 36 bytes, so the file shrinks from 492 to 480 by losing
  // the end record.
  file.erase(file.end() - 12, file.end());
  // The table's end entry follows the cut.
  const int32_t end = int32_t(file.size());
  // The offset table starts at byte 256 with four bytes an entry, so 256 + 8 is entry 2, the end
  // of the stream's section. Left at 492 it would point past the end of the file.
  std::memcpy(&file[256 + 8], &end, 4);
  WriteFileBytes(path, file);
  EventsList.ClearEvents();
  ASSERT_EQ(LoadMixFile(path, "Loading Mix"), 0);
  EXPECT_EQ(EventsList.EventsCount, 1);
}

TEST_F(MixAndLibraryFiles, AFailedWriteLeavesTheOldFileAndTellsTheOperator) {
  const auto faders = Controllers(1, 12);
  // The events alone take 400 * 12 = 4800 bytes, far above the limit of 1000 set below.
  for (int i = 0; i < 400; ++i) EventsList.LoadEvent({faders[0], 0, 0x82, float(i)}, i);
  const std::string mix = dir.file("show.003");
  const std::string lib = dir.file("presets.pre");
  WriteFileBytes(mix, {1, 2, 3});
  WriteFileBytes(lib, {4, 5, 6});
  EnsurePresetsList();
  // The names p0 to p199 add up to 690 characters. With the 456 header bytes that already passes
  // 1000, so the library save must fail too.
  for (int i = 0; i < 200; ++i) {
    auto* p = new tPreset;
    p->Name = "p" + std::to_string(i);
    PresetsList->Add(p);
  }
  {
    // The old files were written before the limit applies, and the block ends it before the
    // checks. EFBIG is the errno of a write past the process's file size limit, and both saves
    // hand it on unchanged.
    testsupport::FileSizeLimit full(1000);
    EXPECT_EQ(SaveMixFile(mix), EFBIG);
    EXPECT_EQ(SaveLibraryFile(lib), EFBIG);
  }
  // The old bytes can survive only if the save does not write over the file before the new content
  // is complete.
  EXPECT_EQ(ReadFileBytes(mix), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadFileBytes(lib), (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(warnings.size(), 2u);
  int files = 0;
  // Counts what lies in the folder: the mix and the library make 2. A half-written temporary left
  // behind would make it 3.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
  // A folder that cannot be made.
  WriteFileBytes(dir.file("plain"), {1});
  // The folder part of this path is a regular file, so no directory can be made there and the
  // error is ENOTDIR.
  EXPECT_EQ(SaveLibraryFile(dir.file("plain/presets.pre")), ENOTDIR);
}

TEST_F(MixAndLibraryFiles, MixPassesFollowTheSessionAndMoveOutOfTheLastSessionCopy) {
  MixPassList = std::make_unique<tMixPassList>();
  MixPassList->Add(new tMixPassRec{1, 0, 0, "mix 1", true});
  MixPassList->Add(new tMixPassRec{2, 0, 1, "mix 2", true});
  const std::string last = LastSessionFile;
  // Each file gets a byte of its own, so a copy can be told apart by its content. Pass 0, the
  // working mix, is on disk but not in the pass list.
  WriteFileBytes(MixPassFileName(last, 1), {1});
  WriteFileBytes(MixPassFileName(last, 2), {2});
  WriteFileBytes(MixPassFileName(last, 0), {9});
  std::filesystem::create_directories(dir.file("shows"));
  const std::string show = dir.file("shows/gig.ses");

  // The working mix is copied only with unsaved changes.
  CopyMixPassFiles("", show);
  EXPECT_EQ(ReadFileBytes(MixPassFileName(show, 1)), (std::vector<uint8_t>{1}));
  EXPECT_EQ(ReadFileBytes(MixPassFileName(show, 2)), (std::vector<uint8_t>{2}));
  EXPECT_FALSE(sys::FileExists(MixPassFileName(last, 1)));
  EXPECT_FALSE(sys::FileExists(MixPassFileName(last, 2)));
  EXPECT_FALSE(sys::FileExists(MixPassFileName(show, 0)));
  EXPECT_TRUE(sys::FileExists(MixPassFileName(last, 0)));

  // From a named session the passes are copied and stay; pass 0 goes too
  // when the mix changed.
  MixChanged = true;
  WriteFileBytes(MixPassFileName(show, 0), {7});
  const std::string copy = dir.file("gig2.ses");
  // MixChanged stays true from here to the end of the test, so pass 0 takes part in each later
  // copy that finds one.
  CopyMixPassFiles(show, copy);
  EXPECT_EQ(ReadFileBytes(MixPassFileName(copy, 1)), (std::vector<uint8_t>{1}));
  EXPECT_EQ(ReadFileBytes(MixPassFileName(copy, 0)), (std::vector<uint8_t>{7}));
  EXPECT_TRUE(sys::FileExists(MixPassFileName(show, 1)));

  // The same file saved again copies nothing.
  sys::DeleteFile(MixPassFileName(show, 0));
  CopyMixPassFiles(show, show);
  EXPECT_FALSE(sys::FileExists(MixPassFileName(show, 0)));

  // A copy that cannot be written keeps its source, even when moving.
  WriteFileBytes(MixPassFileName(last, 1), {5});
  WriteFileBytes(dir.file("plain"), {1});
  // The target's folder is a regular file, so the copy fails. The source may be deleted only after
  // its copy has succeeded, or the pass would be lost.
  CopyMixPassFiles("", dir.file("plain/gig.ses"));
  EXPECT_EQ(ReadFileBytes(MixPassFileName(last, 1)), (std::vector<uint8_t>{5}));

  // Without a mix pass list nothing happens.
  MixPassList.reset();
  // Pass 1 of the last session is still on disk from the step before, so it is the lack of a list
  // that stops the copy and not the lack of a file.
  CopyMixPassFiles("", dir.file("gig3.ses"));
  EXPECT_FALSE(sys::FileExists(MixPassFileName(dir.file("gig3.ses"), 1)));
}

// A preset of one snapshot of the channel (none for 0) with one stored
// controller.
tPreset* MadePreset(const std::string& name, uint16_t channel, double time, uint8_t lock, uint16_t fx) {
  // The caller gets a raw pointer and hands it on to a list's Add. The stored time matters as much
  // as the name: a join tells presets of the same name apart by it.
  auto* p = new tPreset;
  p->Name = name;
  p->GroupName = "g";
  p->TimeStored = time;
  p->LockFlag = lock;
  p->FXResource = fx;
  p->ChannelCount = 1;
  // Channel 0 adds no snapshot, which gives a preset that holds an effect and no channel data.
  if (channel) p->Add(sessiontest::PresetSnapshot(channel, 2, {1, 4, 2, 0, 3.5f}));
  return p;
}

TEST_F(MixAndLibraryFiles, APresetLibraryRoundTripsAndJoinsOnlyWhatTheLibraryLacks) {
  EnsurePresetsList();
  const auto make = MadePreset;
  // Different channel types, so that each of the five counters is reached; hall has no channel and
  // counts through its effect.
  PresetsList->Add(make("vox", 0x0102, 1.5, 0, 0));
  PresetsList->Add(make("aux", 0x0500, 2.5, 1, 0));
  PresetsList->Add(make("geq", 0x1100, 3.5, 0, 0));
  PresetsList->Add(make("mtx", 0x0F00, 4.5, 0, 0));
  PresetsList->Add(make("hall", 0, 0, presetlock::Factory, 20200));
  PresetsList->Add(make("grp", 0x0601, 5.5, 0, 0));
  const std::string path = dir.file("show.pre");
  ASSERT_EQ(SaveLibraryFile(path), 0);

  tFileHeaderRec h;
  std::array<uint16_t, 5> counts{};
  ASSERT_EQ(CountLibraryPresets(path, h, counts), 0);
  EXPECT_EQ(h.Tags[1], 219);
  // The five counters add up to 6, the number of presets saved, so none is left out or counted
  // twice.
  EXPECT_EQ(counts, (std::array<uint16_t, 5>{1, 2, 1, 1, 1}));
  // The load screens list a library with the same counts.
  {
    tFileDisplayList list;
    list.Fill(dir.path() + "/*.pre");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Rec(0)->nPresets, counts);
    EXPECT_FALSE(list.Rec(0)->OldFormat);
  }

  // Into an empty library the file's list comes whole.
  const std::vector<uint8_t> stored = ReadFileBytes(path);
  PresetsList = std::make_unique<tPresetsList>();
  ASSERT_EQ(LoadPresetsLibrary(path), 0);
  ASSERT_EQ(PresetsList->Count(), 6);
  // 1, 4 and 2 are the stored controller's numbers, and the last two arguments are channel 0x0102
  // split with its low byte first.
  EXPECT_EQ(PresetsList->Item(0)->Item(0)->GetControllerValue(tControlID(1, 4, 2, 0x02, 0x01)), 3.5f);
  ASSERT_EQ(SaveLibraryFile(path), 0);
  // Saving the loaded list again must give the same bytes, which covers each stored field and the
  // order without naming them.
  EXPECT_EQ(ReadFileBytes(path), stored);

  // Into a held library: the same presets, factory presets and old
  // effects stay out; a changed one joins.
  PresetsList = std::make_unique<tPresetsList>();
  PresetsList->Add(make("vox", 0x0102, 1.5, 0, 0));
  // Same name as in the file but stored at 9.5 instead of 2.5, so the two count as different
  // presets and both stay.
  PresetsList->Add(make("aux", 0x0500, 9.5, 1, 0));
  ASSERT_EQ(LoadPresetsLibrary(path), 0);
  std::vector<std::string> names;
  for (int32_t i = 0; i < PresetsList->Count(); ++i) names.push_back(PresetsList->Item(i)->Name);
  // Held presets come first and joined ones follow in file order. vox matches in name and time and
  // is skipped, hall is a factory preset and is skipped, and the other four join.
  EXPECT_EQ(names, (std::vector<std::string>{"vox", "aux", "aux", "geq", "mtx", "grp"}));

  // A file of another kind is refused and changes nothing.
  EXPECT_EQ(LoadPresetsLibrary(dir.file("missing.pre")), ENOENT);
  // One warning in the whole test: the failed load gave it, and the loads before were silent.
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(PresetsList->Count(), 6);
}

TEST_F(MixAndLibraryFiles, ASessionsPresetsReplaceAnEmptyOldOrClearedLibraryAndElseJoinIt) {
  // One row of the decision between replacing and joining: held fills the library beforehand,
  // build is that of the session file, clears is the load option, and names is the expected
  // library in order.
  struct Case {
    const char* what;
    uint16_t build;
    bool held, clears;
    std::vector<std::string> names;
  };
  // A replacement takes the file's list as it is, hall and plate included. The filter that keeps
  // those two out works only when lists are joined.
  const std::vector<std::string> whole{"vox", "hall", "plate", "grp"};
  for (const Case& c : std::vector<Case>{
           {"a held library, a current file: the new one joins", 116, true, false, {"vox", "aux", "grp"}},
           {"a file of a build before 116", 115, true, false, whole},
           {"an empty library", 116, false, false, whole},
           {"a load that clears the presets", 116, true, true, whole},
       }) {
    // A fresh library for each row, so no row sees what the one before left.
    PresetsList = std::make_unique<tPresetsList>();
    if (c.held) {
      PresetsList->Add(MadePreset("vox", 0x0102, 1.5, 0, 0));
      PresetsList->Add(MadePreset("aux", 0x0500, 9.5, 1, 0));
    }
    SessionState.LoadClearsPresets = c.clears;
    auto loaded = std::make_unique<tPresetsList>();
    loaded->Add(MadePreset("vox", 0x0102, 1.5, 0, 0));
    loaded->Add(MadePreset("hall", 0, 0, presetlock::Factory, 20200));
    // No factory lock here: in a join it is the effect number 20050 that keeps plate out, while
    // hall has the lock.
    loaded->Add(MadePreset("plate", 0, 0, 0, 20050));
    loaded->Add(MadePreset("grp", 0x0601, 5.5, 0, 0));
    // The loaded list is given away here, so the function may either put it in place of the
    // library or pick presets out of it.
    ApplyLoadedPresets(std::move(loaded), c.build);
    std::vector<std::string> names;
    for (int32_t i = 0; i < PresetsList->Count(); ++i) names.push_back(PresetsList->Item(i)->Name);
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST_F(MixAndLibraryFiles, SpeakerSetsTravelAsALibraryOfTheirOwn) {
  auto* set = new tSpeakers(6);
  set->Name = "Surround";
  SpeakersList().Add(set);
  const std::string path = dir.file("monitor.lib");
  ASSERT_EQ(SaveLibraryFileOfList(path), 0);
  tKXStream s(path, kxRead);
  tFileHeaderRec h;
  uint8_t kind = fkind::Library, type = 0;
  ASSERT_EQ(ReadFileHeader(s, kind, type, h), 0);
  // The section's tag tells this library from one of presets: 234 here against 219 there, under
  // the same file kind.
  EXPECT_EQ(h.Tags[1], 234);
  s.Seek(456, sys::TSeekOrigin::soBeginning);
  // The section opens with its object ID, equal to the tag. It has to be read first, because Load
  // continues behind it.
  EXPECT_EQ(s.ReadObjectID(), 234);
  tSpeakersList back;
  back.Load(s);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Item(0)->Name, "Surround");
  // The reader must stop exactly at the section's end; a byte too few or too many means Store and
  // Load disagree.
  EXPECT_EQ(s.Position(), h.Offsets[2]);
}

TEST_F(MixAndLibraryFiles, TheArchiveMarkIsSetInPlaceAndTheFileKeepsItsTime) {
  const std::string path = dir.file("show.ses");
  ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
  // Thirty hours back, so that a write which lets the file's time move on cannot go unnoticed.
  const auto stamp = std::filesystem::last_write_time(path) - std::chrono::hours(30);
  std::filesystem::last_write_time(path, stamp);
  std::vector<uint8_t> before = ReadFileBytes(path);
  EXPECT_EQ(SetArchiveMark(path, 1), 1);
  std::vector<uint8_t> after = ReadFileBytes(path);
  // The console record starts at header byte 36 and its archive mark is byte 101 of it, hence file
  // byte 137.
  EXPECT_EQ(after[36 + 101], 1);
  // With the one marked byte put back, the comparison below proves that no other byte of the file
  // changed.
  after[36 + 101] = before[36 + 101];
  EXPECT_EQ(after, before);
  EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
  EXPECT_TRUE(warnings.empty());

  // An older header cannot be marked: the operator is told, nothing changes.
  before = ReadFileBytes(path);
  // Two bytes, low one first: 0x0148 is 328, smaller than the current 456.
  before[32] = 0x48;  // header size 328
  before[33] = 0x01;
  WriteFileBytes(path, before);
  SetArchiveMark(path, 0);
  EXPECT_EQ(ReadFileBytes(path), before);
  ASSERT_EQ(informations.size(), 1u);
  // rfind from position 0 is a test for a prefix, so the text behind the first line is left open.
  // This case goes out as information, while the missing file below gives a warning.
  EXPECT_EQ(informations[0].rfind("File Format Superceded\r\n", 0), 0u);

  // A file that is not there.
  SetArchiveMark(dir.file("missing.ses"), 1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("Archive Error\r\n", 0), 0u);
}

}  // namespace
