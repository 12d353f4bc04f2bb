// Preset libraries and session templates through the registry as the
// program registers them, partial loads through the session load command,
// and the progress box the session files show while a session is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/LibraryCommands.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/SessionCommands.h"
#include "console/commands/CommandManager.h"
#include "automation/EventsList.h"
#include "automation/MixPasses.h"
#include "console/sessions/MixFiles.h"
#include "console/sessions/PartialLoad.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFolders.h"
#include "console/sessions/SessionHooks.h"
#include "core/lib/Globals.h"
#include "core/engine/EngineHooks.h"
#include "core/lib/Log.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "platform/sys/Sys.h"
#include "screens/processing/model/Presets.h"
#include "snapshots/SnapshotList.h"
#include "support/MasterFormWorld.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/ProgressForms.h"
#include "ui/kit/WarningForms.h"

namespace {

// Drives the session, template and preset commands by number through the command list, the way the
// program does, and reads the outcome from globals such as LastLoadResult, from the warnings shown
// and from the files written. The fixture starts a windowed main form, swaps its console for one
// with input channels and records in peers what would go out to other consoles. A test typically
// writes a file from the running model, changes the model, loads the file and compares one input
// controller's value. Much of the state is global and outlives a test, so Reset has to put back
// whatever a test here sets.
class LibraryCommands : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    // A console with input channels in place of the default one.
    delete TheConsole;
    // The changed record is stored back in the global too, so that ConsoleRec and the console
    // built from it agree on 8 inputs and 2 auxes.
    tConsoleRec rec = ConsoleRec;
    rec.nInputs[0] = 8;
    rec.nAuxes[0] = 2;
    ConsoleRec = rec;
    // The pointer from new is dropped on purpose: the constructor installs the object as
    // TheConsole, which the next line already walks through InputFader().
    new tConsole(rec, "", "", "", "", "", "", "", "");
    ASSERT_NE(InputFader(), nullptr);
    // A send becomes one string, "id/sub index text", so a preset save is recorded as "436/0 0 "
    // followed by the path.
    NetworkLayerHooks.SendCommandString = [this](uint16_t id, uint16_t sub, int32_t index, const std::string& text) {
      peers.push_back(std::to_string(id) + "/" + std::to_string(sub) + " " + std::to_string(index) + " " + text);
    };
    NetworkLayerHooks.PeerConnected = [] { return true; };
  }
  void Reset() override {
    ResetRunState();
    ExternalLayerHooks = {};
    MirrorConnected = false;
    MixSessionFileName.clear();
    LastLoadResult = 0;
    PresetsList.reset();
    SaveLoadFilter = tSaveLoadFilter();
    PartialLoadPending = false;
  }

  // The sub ID is fixed at 0, and the flag before the source is true for the console itself and
  // false for a command from Network or another remote source.
  void Run(uint16_t id, const std::string& text, int32_t index = 0, tCommandSource source = tCommandSource::Console) {
    CommandList->Execute(id, 0, index, tCommandValue::OfText(text), source == tCommandSource::Console, source);
  }

  // Returns the first controller with channel type 1 and module 12, or null if there is none. The
  // walk over the modules cannot be stopped, so found also keeps the later modules' loops from
  // running. Tests call this again after a load instead of keeping the pointer, since a load may
  // have replaced the console.
  static tController* InputFader() {
    tController* found = nullptr;
    TheConsole->ForEachModule([&found](tModule* m) {
      for (int32_t i = 0; !found && i < m->Count(); ++i)
        if (tController* c = m->Controller(i); c && c->ID.ChannelType == 1 && c->ID.Module == 12)
          found = c;
    });
    return found;
  }
  static void WriteSession(const std::string& path, float value) { WriteSessionHolding(InputFader(), path, value); }
  // The caller gets a raw pointer. The tests pass it to PresetsList->Add and do not delete it
  // themselves.
  static tPreset* Preset(const std::string& name) {
    auto* p = new tPreset;
    p->Name = name;
    p->TimeStored = 1;
    return p;
  }

  std::vector<std::string> peers;
};

}  // namespace

// Command 436 saves the library and 431 loads it; a successful one also records the name of the
// file as the library's current one or sends it on to the peers. The library is swapped for a new
// list between the steps, so that what is counted afterwards has to come from the file.
TEST_F(LibraryCommands, PresetFilesAreSavedAndLoadedThroughTheRegistry) {
  EnsurePresetsList();
  PresetsList->Add(Preset("kick"));
  PresetsList->Add(Preset("snare"));
  const std::string file = ProjectsFolder() + "kit/drums.pre";
  Run(436, file);
  ASSERT_EQ(LastLoadResult, 0);
  EXPECT_TRUE(sys::FileExists(file));
  EXPECT_EQ(PresetFile, file);
  EXPECT_EQ(peers, (std::vector<std::string>{"436/0 0 " + file}));

  // Into a library holding one of them, only the other joins.
  PresetsList = std::make_unique<tPresetsList>();
  // The file holds kick and snare. With kick already here the load has to end at 2 entries, with
  // snare added behind it; 3 would mean that kick was taken twice.
  PresetsList->Add(Preset("kick"));
  Run(431, file);
  ASSERT_EQ(LastLoadResult, 0);
  ASSERT_EQ(PresetsList->Count(), 2);
  EXPECT_EQ(PresetsList->Item(1)->Name, "snare");
  EXPECT_EQ(peers.back(), "431/0 0 " + file);

  // A peer asking to replace: the file's list replaces the library, for
  // that load only.
  PresetsList->Add(Preset("tom"));
  // Index 1 asks for replacement, and the path is written with a drive letter and backslashes, yet
  // must lead to the same file. The library holds kick, snare and tom by now: a merge would leave
  // 3 entries, a replacement leaves the file's 2.
  Run(431, "d:\\Projects\\kit\\drums.pre", 1, tCommandSource::Network);
  ASSERT_EQ(LastLoadResult, 0);
  EXPECT_EQ(PresetsList->Count(), 2);
  EXPECT_FALSE(SessionState.LoadClearsPresets);

  // From outside the project folders, and a file that is not a library.
  Run(431, "/etc/drums.pre", 0, tCommandSource::Network);
  // A path outside the project folders is refused with the same wording as a file that does not
  // exist.
  EXPECT_TRUE(Shown("Presets not loaded|Cannot read from /etc/drums.pre"));
  Run(431, dir.file("missing.pre"));
  EXPECT_TRUE(Shown("Presets not loaded|Cannot read from " + dir.file("missing.pre")));
}

// The session name starts as "show/gig.ses" and must end as "show/": the folder stays, the file
// name goes, so that the template's contents are not taken for the contents of gig.ses.
TEST_F(LibraryCommands, ATemplateBecomesTheRunningSessionWithoutAFileName) {
  ::SessionFileName = ProjectsFolder() + "show/gig.ses";
  const std::string tmpl = TemplatesFolder() + "band.ses";
  WriteSession(tmpl, 7.25f);
  Run(418, tmpl);
  ASSERT_EQ(LastLoadResult, 0);
  EXPECT_EQ(InputFader()->OutputValue, 7.25f);
  EXPECT_EQ(::SessionFileName, ProjectsFolder() + "show/");
  EXPECT_EQ(MixSessionFileName, ::SessionFileName);
  EXPECT_EQ(TemplateFolder, tmpl);
  EXPECT_TRUE(Shown("Session Template Loaded|Please save your new session"));
  EXPECT_EQ(peers, (std::vector<std::string>{"418/0 0 " + tmpl}));

  // A template that cannot be read must leave the running session alone, so the value is still the
  // 7.25 of the load before.
  Run(418, TemplatesFolder() + "none.ses");
  EXPECT_TRUE(Shown("Session Template not loaded|Cannot read from " + TemplatesFolder() + "none.ses. File not found"));
  EXPECT_EQ(InputFader()->OutputValue, 7.25f);
}

// The file is written with a preset and the value 3.5, then the library is emptied and the fader
// moved to -20, so each part that the filter lets through can be told from what was there before.
TEST_F(LibraryCommands, APartialLoadTakesTheChosenChannelsIntoTheRunningConsole) {
  const std::string file = ProjectsFolder() + "show/gig.ses";
  EnsurePresetsList();
  PresetsList->Add(Preset("from the file"));
  WriteSession(file, 3.5f);
  PresetsList = std::make_unique<tPresetsList>();
  tConsole* running = TheConsole;
  InputFader()->SetOutputValue(true, true, -20.0f);

  SaveLoadFilter.Add(loadel::Inputs);
  // Channels 1 to 64 include the one InputFader() finds; the range {2, 64} used further down
  // leaves it out.
  SaveLoadFilter.Ranges[0] = {1, 64};
  PartialLoadPending = true;
  Run(411, file);
  // No tick runs here to apply queued inputs, so the queue is emptied by hand before the value is
  // read.
  ProcessQueuedInputs();
  ASSERT_EQ(LastLoadResult, 0);
  // The same object must still be running: a partial load writes into the console and does not
  // build another.
  EXPECT_EQ(TheConsole, running);
  EXPECT_EQ(InputFader()->OutputValue, 3.5f);
  EXPECT_EQ(PresetsList->Count(), 0) << "presets were not chosen";
  EXPECT_TRUE(SessionChanged);
  EXPECT_TRUE(peers.empty()) << "a partial load is not passed on";

  // Outside the chosen range the channel keeps its value.
  InputFader()->SetOutputValue(true, true, -20.0f);
  SaveLoadFilter.Ranges[0] = {2, 64};
  // Adding 219 to the filter is what lets the presets in: the list goes from 0 entries after the
  // first load to 1 after this one, while the fader stays at -20.
  SaveLoadFilter.Add(219);
  Run(411, file);
  ProcessQueuedInputs();
  EXPECT_EQ(InputFader()->OutputValue, -20.0f);
  EXPECT_EQ(PresetsList->Count(), 1);
}

TEST_F(LibraryCommands, ALoadShowsItsProgressAndClosesIt) {
  const std::string file = ProjectsFolder() + "show/gig.ses";
  WriteSession(file, 1.0f);
  std::vector<std::string> shown;
  int moves = 0, closes = 0;
  // The real hooks are copied first, so that the counting wrappers can pass every call on and the
  // box still behaves as usual.
  auto show = SessionKitHooks.ShowProgress;
  auto move = SessionKitHooks.MoveProgress;
  auto close = SessionKitHooks.CloseProgress;
  ASSERT_TRUE(show && move && close);
  SessionKitHooks.ShowProgress = [&](const std::string& text, int range) {
    shown.push_back(text);
    show(text, range);
  };
  SessionKitHooks.MoveProgress = [&](int position) {
    ++moves;
    move(position);
  };
  SessionKitHooks.CloseProgress = [&] {
    ++closes;
    close();
  };
  Run(411, file);
  ASSERT_EQ(LastLoadResult, 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"Reading Session from file " + file}));
  EXPECT_GT(moves, 10);
  EXPECT_EQ(closes, 1);
}

// A mix event is saved as pass 0 beside the session and then cleared from memory, so it can come
// back from the file alone. Which of the two files is newer decides whether RecoverSession reads
// it.
TEST_F(LibraryCommands, ARecoveryBringsBackTheWorkingMixWhenItIsNewerThanTheSession) {
  const std::string file = ProjectsFolder() + "show/gig.ses";
  WriteSession(file, 2.0f);
  ::SessionFileName = file;
  EventsList.LoadEvent({InputFader(), 0, 0x82, -12.0f}, 300);
  const std::string mix = MixPassFileName(file, 0);
  ASSERT_EQ(SaveMixFile(mix), 0);
  // The two files are written moments apart, so the order of their times is set explicitly: the
  // session becomes ten seconds older than the mix.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(mix) - std::chrono::seconds(10));
  EventsList.ClearEvents();
  MixChanged = false;
  ASSERT_EQ(RecoverSession(), 0);
  ASSERT_EQ(EventsList.EventsCount, 1);
  // With one event counted, that event is one link past FirstEvent(). Its controller must be the
  // fader of the console as it stands after the recovery.
  EXPECT_EQ(EventsList.FirstEvent()->next->EventData.Controller, InputFader());
  EXPECT_TRUE(MixChanged);

  // An older working mix stays out.
  std::filesystem::last_write_time(mix, std::filesystem::last_write_time(file) - std::chrono::seconds(20));
  // The mix is now twenty seconds older than the session, and the list is cleared again so that a
  // count of 0 shows that it was not read.
  EventsList.ClearEvents();
  ASSERT_EQ(RecoverSession(), 0);
  EXPECT_EQ(EventsList.EventsCount, 0);
  MixChanged = false;
}

TEST_F(LibraryCommands, ASaveShowsItsProgressUntilTheFileIsWritten) {
  // Captions of the progress boxes still visible; a box that has closed but is not yet destroyed
  // does not count.
  auto progressBoxes = [this] {
    std::vector<std::string> texts;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* p = dynamic_cast<TProgressForm*>(form->Components(i)); p && p->Visible())
        texts.push_back(p->MessageLabel->Caption());
    return texts;
  };
  const std::string file = ProjectsFolder() + "show/gig.ses";
  Run(421, file);
  EXPECT_EQ(progressBoxes(), (std::vector<std::string>{"Saving Session to file gig.ses"}));
  // The save goes on after the command returns. Its box goes once the save has been finished here
  // and the pending messages have been handled.
  ASSERT_TRUE(FinishFileSave(true));
  sys::ProcessMessages();
  EXPECT_TRUE(progressBoxes().empty());
  EXPECT_TRUE(sys::FileExists(file));
}

namespace {

// A cue list of Count cues, each of the whole console, each cue's first
// channel holding the preset given.
void CuesOfTheConsole(int Count, tPreset* Preset = nullptr) {
  tSnapshotList& list = SnapshotList();
  list.Clear();
  for (int k = 0; k < Count; ++k) {
    // Cues are numbered 100, 200, 300 and so on.
    list.Add(tConsoleSnapshot::Create(nullptr, (k + 1) * 100, false, false, false, false));
    // The at() call throws if a cue came out without channels, where an index would read past the
    // end.
    list.Cue(k).Channels.at(0).ChannelPreset = Preset;
  }
}

// The cues go first: while they hold module snapshots, the pool cannot count those as unused.
void ClearCues() {
  SnapshotList().Clear();
  ModuleSnapshotPool().RemoveUnused();
}

}  // namespace

// After each cue the save's bar moves on by the cue list's share divided
// by the number of cues: a cue's preset is looked up as the cue is written,
// when the bar stands at the share of the cues before it (the console's
// channels, written before the cue list, look up theirs too). The box
// closes once the file is written.
TEST_F(LibraryCommands, ASavesBarMovesOnAfterEachCue) {
  auto box = [this]() -> TProgressForm* {
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* p = dynamic_cast<TProgressForm*>(form->Components(i));
          p && p->Visible() && p->MessageLabel->Caption() == "Saving Session to file gig.ses")
        return p;
    return nullptr;
  };
  EnsurePresetsList();
  tPreset* preset = Preset("lead");
  PresetsList->Add(preset);
  constexpr int kCues = 8;
  CuesOfTheConsole(kCues, preset);
  std::vector<int> shown;
  auto lookup = ModelSnapshotHooks.PresetIndex;
  ASSERT_TRUE(lookup);
  // Each lookup of the test's preset notes where the bar stands, or -1 without a box. Other
  // presets are passed on unrecorded, and the real answer is returned so that the file comes out
  // right.
  ModelSnapshotHooks.PresetIndex = [&](const tPreset* p) {
    if (p == preset) shown.push_back(box() ? box()->GetPosition() : -1);
    return lookup(p);
  };
  Run(421, ProjectsFolder() + "show/gig.ses");
  // The replacement refers to locals of this test, so it is taken out as soon as the save has
  // built its image.
  ModelSnapshotHooks.PresetIndex = lookup;
  // 50 / 8 a cue, halves to the even neighbour.
  EXPECT_EQ(shown, (std::vector<int>{0, 6, 12, 19, 25, 31, 38, 44}));
  ASSERT_NE(box(), nullptr);
  EXPECT_EQ(box()->GetPosition(), 60) << "the image is built";
  ASSERT_TRUE(FinishFileSave(true));
  sys::ProcessMessages();
  EXPECT_EQ(box(), nullptr);
  ClearCues();
}

// After each cue the load's bar moves to the stream's position: the end of
// that cue, where the next cue's ID or the list's closing blocks begin.
TEST_F(LibraryCommands, ALoadsBarMovesToTheStreamAfterEachCue) {
  constexpr int kCues = 5;
  CuesOfTheConsole(kCues);
  const std::string file = ProjectsFolder() + "show/gig.ses";
  ASSERT_EQ(SaveSessionFile(file, fkind::Session), 0);
  // Emptied after the save, so that the cues counted after the load are the file's.
  ClearCues();
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
  std::copy_n(bytes.begin(), head.size(), head.begin());
  const tFileHeaderRec h = tFileHeaderRec::FromBytes(head);
  // Index 0 means that the header has no cue list section.
  const int i = SectionIndex(stag::CueList, h);
  ASSERT_NE(i, 0);
  const int start = h.Offsets[size_t(i)], end = start + SectionSize(stag::CueList, h);
  std::vector<int> moves;
  auto move = SessionKitHooks.MoveProgress;
  ASSERT_TRUE(move);
  SessionKitHooks.MoveProgress = [&](int position) {
    // Both ends are left out: a move to the section's start or end belongs to the steps around the
    // cue list. The last cue's move still counts, because closing blocks follow it inside the
    // section.
    if (position > start && position < end) moves.push_back(position);
    move(position);
  };
  Run(411, file);
  SessionKitHooks.MoveProgress = move;
  ASSERT_EQ(LastLoadResult, 0);
  ASSERT_EQ(SnapshotList().Count(), kCues);
  ASSERT_EQ(moves.size(), size_t(kCues));
  // Reads a 16-bit number, low byte first: the bytes D3 00 give 211. The cast to uint8_t keeps a
  // byte above 127 from turning negative. With five cues, the first four positions must read 211
  // and the fifth 236.
  auto u16At = [&bytes](int at) { return int(uint8_t(bytes[size_t(at)])) | int(uint8_t(bytes[size_t(at) + 1])) << 8; };
  for (int k = 0; k < kCues; ++k) {
    if (k > 0) {
      EXPECT_GT(moves[size_t(k)], moves[size_t(k) - 1]);
    }
    // A cue's ID; after the last, the list state's block of 236 bytes.
    EXPECT_EQ(u16At(moves[size_t(k)]), k + 1 < kCues ? 211 : 236) << "after cue " << k;
  }
  ClearCues();
}
