// The session file commands as the program registers them: loading and
// saving through the registry from this console, from a console-network
// peer and from the command relay; what the operator is told, what the
// peers are told and when, and which paths from outside are taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "automation/MixPasses.h"
#include "console/ConfirmForms.h"
#include "console/ConsoleBuilder.h"
#include "console/ConsoleSettings.h"
#include "console/MainFormHooks.h"
#include "console/MasterForm.h"
#include "console/SessionCommands.h"
#include "console/SessionLoad.h"
#include "console/SessionSave.h"
#include "console/commands/CommandManager.h"
#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "core/lib/Globals.h"
#include "core/lib/Log.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/RTControl.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Sys.h"
#include "screens/processing/model/Presets.h"
#include "support/MasterFormWorld.h"
#include "support/TempDir.h"
#include "ui/kit/Indicators32.h"
#include "ui/kit/TouchForms.h"
#include "ui/kit/WarningForms.h"

namespace {

// An absent or unreadable file gives an empty vector, not an error. The tests below copy a whole
// header out of the result without checking its length, so the file has to be written before it is
// read here.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Fixture that runs commands through the registry and watches what leaves the console. SetUp
// replaces the outgoing hooks with lambdas that append to peers and relay or count in fileStatus,
// so a test runs a command and then compares those records with the texts it expects.
class SessionCommands : public consoletest::MasterFormWorld {
protected:
  void SetUp() override {
    MasterFormWorld::SetUp();
    // A fatal assertion inside a helper ends just that helper. The macro checks for one afterwards
    // and leaves SetUp, so no hooks are installed on a console that did not start.
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    // Each message to the peers becomes one string, "id/sub index text". A load of /a/gig.ses with
    // index 0 is recorded as "411/0 0 /a/gig.ses", so one comparison covers the address, the index
    // and the path.
    NetworkLayerHooks.SendCommandString = [this](uint16_t id, uint16_t sub, int32_t index, const std::string& text) {
      peers.push_back(std::to_string(id) + "/" + std::to_string(sub) + " " + std::to_string(index) + " " + text);
    };
    // A peer is reported as present throughout, so an empty peers list in a test means the command
    // held the message back, not that there was nobody to send it to.
    NetworkLayerHooks.PeerConnected = [] { return true; };
    NetworkLayerHooks.TransmitFileStatus = [this] { ++fileStatus; };
    // The relay's record has the macro group where the peers' record has the sub number: the file
    // name goes out as "144 206 show.ses".
    ExternalLayerHooks.WriteCommandFromConsole = [this](uint16_t id, uint16_t group, const std::string& text) {
      relay.push_back(std::to_string(id) + " " + std::to_string(group) + " " + text);
    };
  }
  // The base TearDown is not called, so both closing steps stand here, the form before the world
  // it runs in. The drive table goes back to empty because some tests install a removable drive
  // that would otherwise reach the next test.
  void TearDown() override {
    EndForm();
    sys::SetDrives({});
    EndWorld();
  }
  // These are globals that outlive a test object. The hooks must go because their lambdas hold a
  // pointer to the fixture. Zero in LastLoadResult is also the result of a successful load, so the
  // tests usually check it together with a value that the file brought in.
  void Reset() override {
    ResetRunState();
    ExternalLayerHooks = {};
    MessageProc = nullptr;
    MirrorConnected = false;
    MixSessionFileName.clear();
    FileCommandPath.clear();
    LastLoadResult = 0;
  }

  // Runs a text command. The index travels beside the text, and for a load (411) from a peer an
  // index of 1 asks for the presets to be replaced. The flag before the source is worked out from
  // the source, so the two cannot disagree.
  void Run(uint16_t id, uint16_t sub, const std::string& text, int32_t index = 0,
           tCommandSource source = tCommandSource::Console) {
    CommandList->Execute(id, sub, index, tCommandValue::OfText(text), source == tCommandSource::Console, source);
  }
  // The same path for commands that carry a number, such as the screen openers and the queries;
  // the index is fixed at 0.
  void RunValue(uint16_t id, uint16_t sub, int32_t value, tCommandSource source = tCommandSource::Console) {
    CommandList->Execute(id, sub, 0, value, source == tCommandSource::Console, source);
  }

  // A session on disk whose first control holds the value.
  static void WriteSession(const std::string& path, float value) {
    WriteSessionHolding(FirstController(), path, value);
  }
  // The file is read afresh on each call, so lines logged since the last call are seen. With no
  // log file the result is an empty string, and a search in it simply finds nothing.
  std::string Log() const {
    std::ifstream f(dir.file("Log.txt"));
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // The path the open file screen proposes: its folder and the name it
  // offers; FileCommandPath when no screen is open.
  static std::string Proposed() {
    return FileScreen ? FileScreen->ReturnedPath + FileScreen->OriginalFileName : FileCommandPath;
  }

  // Messages stand in the order they were sent, so back() is the latest. Tests that check a later
  // step clear the list first or compare its size.
  std::vector<std::string> peers;
  std::vector<std::string> relay;
  // Counts up through the whole test and is not cleared between steps, which is why a second save
  // is checked against 2.
  int fileStatus = 0;
};

}  // namespace

TEST_F(SessionCommands, TheCommandsAreRegisteredAsListed) {
  // Text commands are listed with -1 for both limits, while the others have a real range: 0 to 1
  // for the screens, 0 to 0 for the plain actions and queries. The hidden rows are the two
  // queries, sub number 2 of 144 and 145.
  const struct {
    uint16_t id, sub;
    const char* description;
    uint16_t group;
    bool text, hidden;
    int32_t min, max;
  } table[] = {
      {410, 0, "Load Session/view", 201, false, false, 0, 1},
      {411, 0, "Load Session file", 201, true, false, -1, -1},
      {430, 0, "Load Presets/view", 201, false, false, 0, 1},
      {435, 0, "Save Presets/view", 201, false, false, 0, 1},
      {144, 0, "Session/Filename", 206, true, false, -1, -1},
      {144, 2, "Session/Filename/?", 206, false, true, 0, 0},
      {420, 0, "Save Session/view", 201, false, false, 0, 1},
      {421, 0, "Save Session as", 201, true, false, -1, -1},
      {422, 0, "Save current Session", 201, false, false, 0, 0},
      {419, 0, "Save Template file", 0, true, false, -1, -1},
      {145, 0, "Session/Name", 206, true, false, -1, -1},
      {145, 2, "Session/Name/?", 206, false, true, 0, 0},
  };
  for (const auto& r : table) {
    const tCommandRec* c = CommandList->Find(r.id, r.sub);
    // A missing command has to stop the test here, since the checks below read through the
    // pointer.
    ASSERT_NE(c, nullptr) << r.id << "/" << r.sub;
    EXPECT_EQ(c->Description, r.description);
    EXPECT_EQ(c->MacroGroup, r.group) << r.description;
    EXPECT_EQ(c->DataType == cdtString, r.text) << r.description;
    EXPECT_EQ(c->MacroHidden, r.hidden) << r.description;
    EXPECT_EQ(c->MinValue, r.min) << r.description;
    EXPECT_EQ(c->MaxValue, r.max) << r.description;
  }
}

TEST_F(SessionCommands, ALoadFromThisConsoleTakesTheFileAndThenTellsThePeers) {
  const std::string file = dir.file("Projects/show/gig.ses");
  WriteSession(file, 6.5f);
  Run(411, 0, file);
  EXPECT_EQ(LastLoadResult, 0);
  EXPECT_EQ(FirstController()->OutputValue, 6.5f);
  EXPECT_EQ(::SessionFileName, file);
  EXPECT_EQ(MixSessionFileName, file);
  EXPECT_EQ(IniSettings.SessionFileName, file);
  EXPECT_GT(IniSettings.SessionFileDate, 0);
  EXPECT_EQ(FileCommandPath, file);
  // The whole list is compared, so a second message or one sent in another form would fail too.
  // The 0 after the address says that the peers' presets are not to be replaced.
  EXPECT_EQ(peers, (std::vector<std::string>{"411/0 0 " + file}));
  EXPECT_EQ(fileStatus, 1);

  // With the ini's presets rule the peers are asked to replace theirs.
  SessionState.LoadClearsPresets = true;
  // The command's own index is still 0 here, yet the message to the peers carries 1: the index
  // that is sent follows LoadClearsPresets, not the index the command came with.
  Run(411, 0, file);
  EXPECT_EQ(peers.back(), "411/0 1 " + file);
}

TEST_F(SessionCommands, APeersLoadIsTakenByNameUnderOurProjectsAndNeverPassedBack) {
  WriteSession(ProjectsFolder() + "tour/gig.ses", 4.25f);
  // The sender's drive letter and the spelling of its projects folder are not used as they stand.
  // What follows that folder, tour\gig.ses, is looked up under this console's ProjectsFolder()
  // with the separators turned.
  Run(411, 0, "d:\\projects\\tour\\gig.ses", 1, tCommandSource::Network);
  EXPECT_EQ(LastLoadResult, 0);
  EXPECT_EQ(FirstController()->OutputValue, 4.25f);
  EXPECT_EQ(::SessionFileName, ProjectsFolder() + "tour/gig.ses");
  EXPECT_TRUE(peers.empty()) << "a change from a peer is not sent back";
  EXPECT_FALSE(SessionState.LoadClearsPresets) << "the peer's presets request holds for its load only";

  // Outside the project and template folders nothing is read.
  WriteSession(dir.file("secret.ses"), 9.0f);
  // Three ways out of the folders: a plain path elsewhere, a climb with ".." straight after
  // Projects, and a path that contains Projects but climbs above it before naming the file. A
  // check that merely looked for the folder's name would let the last two through.
  for (const std::string& path : {dir.file("secret.ses"), std::string("d:\\Projects\\..\\secret.ses"),
                                  std::string("/x/Projects/../../") + dir.file("secret.ses")}) {
    Run(411, 0, path, 0, tCommandSource::Network);
    // The file outside holds 9.0, so the 4.25 of the earlier load shows that its contents never
    // reached the console.
    EXPECT_EQ(FirstController()->OutputValue, 4.25f) << path;
    EXPECT_EQ(::SessionFileName, ProjectsFolder() + "tour/gig.ses") << path;
  }
  Run(411, 0, dir.file("secret.ses"), 0, tCommandSource::Relay);
  EXPECT_EQ(FirstController()->OutputValue, 4.25f) << "the relay is outside too";
  EXPECT_NE(Log().find("refused a session path from outside the project and template folders: " + dir.file("secret.ses")),
            std::string::npos);
  EXPECT_TRUE(Shown("Cannot read from " + dir.file("secret.ses")));
}

TEST_F(SessionCommands, AFileThatCannotBeUsedLeavesTheRunningSessionAndSaysWhy) {
  WriteSession(dir.file("good.ses"), 2.0f);
  Run(411, 0, dir.file("good.ses"));
  ASSERT_EQ(LastLoadResult, 0);
  // The good load has just been reported to the peers; without clearing, the check that failed
  // loads send nothing could not hold.
  peers.clear();
  const std::vector<uint8_t> good = Bytes(dir.file("good.ses"));

  // Damaged past its header: the reader fails after the title was read.
  tFileHeaderRec h;
  {
    // FromBytes takes an array of exactly the stored header size, so the start of the file is
    // copied into one first.
    std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
    std::copy(good.begin(), good.begin() + tFileHeaderRec::kStoredSize, head.begin());
    h = tFileHeaderRec::FromBytes(head);
  }
  std::vector<uint8_t> bad = good;
  // The header stays intact and gives the position of the damage: SectionIndex finds the slot of
  // section 201 and Offsets gives that section's place in the file. Overwriting its first byte
  // lets the header pass and makes the reader fail later, when the load is already under way.
  bad[size_t(h.Offsets[size_t(SectionIndex(201, h))])] = 0x99;
  std::ofstream(dir.file("bad.ses"), std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
  std::ofstream(dir.file("junk.ses")) << std::string(600, 'z');

  const struct {
    std::string path;
    const char* text;
  } cases[] = {
      {dir.file("missing.ses"), "Session not loaded|Cannot read from "},
      {dir.file("junk.ses"), " (error 13)"},
      {dir.file("bad.ses"), "Session not loaded|Error 1201 was encountered|The running session has been kept"},
  };
  for (const auto& c : cases) {
    Run(411, 0, c.path);
    EXPECT_TRUE(Shown(c.text)) << c.path << ": " << testing::PrintToString(Boxes());
    // Checked before FirstController() is used, because a failed load that left no console would
    // otherwise crash the test instead of failing it.
    ASSERT_NE(TheConsole, nullptr);
    EXPECT_EQ(FirstController()->OutputValue, 2.0f) << c.path;
    EXPECT_EQ(::SessionFileName, dir.file("good.ses")) << c.path;
  }
  EXPECT_TRUE(Shown(dir.file("missing.ses") + ". File not found"));
  EXPECT_TRUE(peers.empty()) << "peers hear only of a load that succeeded";

  // A session larger than this console allows.
  std::vector<uint8_t> big = good;
  // Only the console record inside the header is enlarged; the sections behind it remain those of
  // the good session. The refusal must therefore come from the header's figures, before the
  // contents are built.
  tConsoleRec rec = ConsoleRecFromBytes(h.ConsoleRecBytes);
  rec.nControlGroups = 37;
  h.ConsoleRecBytes = ConsoleRecToBytes(rec);
  const auto head = h.ToBytes();
  std::copy(head.begin(), head.end(), big.begin());
  std::ofstream(dir.file("big.ses"), std::ios::binary).write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));
  Run(411, 0, dir.file("big.ses"));
  EXPECT_TRUE(Shown("Session not loaded|big.ses cannot be used on this console"));
  EXPECT_EQ(FirstController()->OutputValue, 2.0f);
}

TEST_F(SessionCommands, ASessionFromARemovableDriveIsPlacedOnTheConsoleDriveAndTheSaveScreenProposed) {
  // The stick is a folder inside the test directory, so a path on it lies under both entries. The
  // expected results depend on the longer, removable entry being the one that counts.
  sys::SetDrives({{"/", false}, {dir.path() + "/stick/", true}});
  WriteSession(dir.file("Projects/current.ses"), 1.0f);
  // A session in Projects is loaded first, so that the console has a current session on its own
  // drive before the one from the stick arrives.
  Run(411, 0, dir.file("Projects/current.ses"));
  WriteSession(dir.file("stick/away.ses"), 3.0f);
  Run(411, 0, dir.file("stick/away.ses"));
  EXPECT_EQ(LastLoadResult, 0);
  EXPECT_EQ(FirstController()->OutputValue, 3.0f);
  // The contents come from the stick, but the session's name already points to Projects. A later
  // save under the session's own name would therefore not go to the medium about to be removed.
  EXPECT_EQ(::SessionFileName, dir.file("Projects/away.ses"));
  EXPECT_EQ(MixSessionFileName, dir.file("Projects/away.ses"));
  ASSERT_NE(SaveSessionForm, nullptr);
  EXPECT_EQ(Proposed(), dir.file("Projects/away.ses")) << "the save screen proposes the session's new place";
  EXPECT_TRUE(Shown("Save to Internal|Please save the session on drive /|before removing media"));
}

TEST_F(SessionCommands, ASaveTellsThePeersOnlyOnceTheFileIsOnDisk) {
  const std::string file = dir.file("Projects/new/show.ses");
  FirstController()->SetOutputValue(true, true, 5.5f);
  // Set beforehand so that the cleared flag further down is proof of the finished save and not
  // just its starting value.
  SetSessionChanged(true);
  Run(421, 0, file);
  // The new name is taken as soon as the command runs, while the message to the peers waits for
  // the write to end.
  EXPECT_EQ(::SessionFileName, file);
  EXPECT_TRUE(peers.empty()) << "nothing is passed on before the write ended";
  // FinishFileSave(false) is asked again and again until it reports the end of the save, and the
  // limit keeps a stuck write from hanging the test. The checks on peers, date and changed flag
  // make sense only after this point.
  ASSERT_TRUE(sys::RunUntil([] { return FinishFileSave(false); }, 10000));
  EXPECT_EQ(peers, (std::vector<std::string>{"421/0 0 " + file}));
  EXPECT_EQ(fileStatus, 1);
  EXPECT_FALSE(SessionChanged);
  EXPECT_TRUE(sys::FileExists(file)) << "the folders were made";
  EXPECT_GT(IniSettings.SessionFileDate, 0) << "the date of the file written";
  EXPECT_EQ(relay, (std::vector<std::string>{"144 206 show.ses"}));

  // A failing write: the operator is told, the peers are not.
  peers.clear();
  SetSessionChanged(true);
  // An ordinary file named plain stands where the save needs a folder, so the folder cannot be
  // made and the write fails whatever rights the test runs with.
  std::ofstream(dir.file("plain")) << "x";
  Run(421, 0, dir.file("plain/show.ses"));
  // True here means that the save is over, not that it worked; failure shows in the box and in the
  // flag that stays set.
  ASSERT_TRUE(FinishFileSave(true));
  EXPECT_TRUE(peers.empty());
  // The file status goes out after a failed save too: one from the save above and one from this.
  EXPECT_EQ(fileStatus, 2);
  EXPECT_TRUE(Shown("Session Not Saved"));
  EXPECT_TRUE(SessionChanged);
}

TEST_F(SessionCommands, SavesToRemovableMediaStayOffThePeersAndKeepTheSessionsName) {
  sys::SetDrives({{"/", false}, {dir.path() + "/stick/", true}});
  ::SessionFileName = dir.file("Projects/show.ses");
  Run(421, 0, dir.file("stick/copy.ses"));
  ASSERT_TRUE(FinishFileSave(true));
  EXPECT_TRUE(sys::FileExists(dir.file("stick/copy.ses")));
  EXPECT_EQ(::SessionFileName, dir.file("Projects/show.ses"));
  EXPECT_TRUE(peers.empty());
}

TEST_F(SessionCommands, APeersSaveLandsOnlyUnderOurProjects) {
  // The drive letter is again the sender's. The part below Projects is kept, and its folder mirror
  // is made under this console's own projects folder.
  Run(421, 0, "c:\\Projects\\mirror\\show.ses", 0, tCommandSource::Network);
  ASSERT_TRUE(FinishFileSave(true));
  EXPECT_TRUE(sys::FileExists(ProjectsFolder() + "mirror/show.ses"));
  EXPECT_TRUE(peers.empty()) << "not sent back to the peer it came from";
  const std::string outside = dir.file("overwritten.ses");
  // The file exists beforehand with known contents. Reading it back afterwards shows that it was
  // not overwritten, which a check for its existence could not.
  std::ofstream(outside) << "keep";
  Run(421, 0, outside, 0, tCommandSource::Network);
  ASSERT_TRUE(FinishFileSave(true));
  std::ifstream f(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "keep");
}

TEST_F(SessionCommands, SavingTheCurrentSessionWithoutAFileProposesAFreeNumberedName) {
  ::SessionFileName = dir.path() + "/Projects/";
  std::filesystem::create_directories(dir.file("Projects"));
  // A session path that ends in a slash stands for a session without a file. Number 001 is taken
  // here, so the first free name is session002.ses.
  std::ofstream(dir.file("Projects/session001.ses")) << "x";
  RunValue(422, 0, 0);
  ASSERT_NE(SaveSessionForm, nullptr);
  EXPECT_EQ(Proposed(), dir.file("Projects/session002.ses"));
  EXPECT_FALSE(sys::FileExists(dir.file("Projects/session002.ses"))) << "only the save screen saves";

  // With session001 from above, this fills all the three-digit numbers up to 999, so the search
  // has nothing left to offer.
  for (int i = 2; i <= 999; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Projects/session%03d.ses", i);
    std::ofstream(dir.file(name)) << "x";
  }
  // The screen opened by 422 is closed first, so that the one examined next is the one 420 opens.
  CloseFileScreens();
  RunValue(420, 0, 1);
  ASSERT_NE(SaveSessionForm, nullptr);
  // The proposal is the folder with an empty file name, so the operator has to type one and cannot
  // confirm an overwrite by accident.
  EXPECT_EQ(Proposed(), dir.file("Projects/")) << "no existing file is proposed";
  EXPECT_TRUE(Shown("No free file name"));

  // With a file the session is saved under its own name.
  ::SessionFileName = dir.file("Projects/session500.ses");
  RunValue(422, 0, 0);
  ASSERT_TRUE(FinishFileSave(true));
  // The loop left a single "x" in this file, so a size above 100 shows that a real session was
  // written over it.
  EXPECT_GT(sys::FileSize(dir.file("Projects/session500.ses")), 100);
}

TEST_F(SessionCommands, ThePresetsScreensOpenOnThePresetsFileAsTheOperatorLockAllows) {
  // PresetFile is a global that the test points elsewhere, so its value is kept here and put back
  // at the end.
  const std::string kept = PresetFile;
  std::filesystem::create_directories(dir.file("Projects"));
  PresetFile = dir.file("Projects/band.pre");
  RunValue(430, 0, 1);
  ASSERT_NE(LoadSessionForm, nullptr);
  EXPECT_EQ(Proposed(), PresetFile);
  FileCommandPath.clear();
  RunValue(435, 0, 0);
  ASSERT_NE(SaveSessionForm, nullptr);
  EXPECT_EQ(Proposed(), PresetFile) << "any value opens; a named file is proposed as it is";

  // Without a file of its own the save screen proposes a free numbered name.
  PresetFile = dir.file("Projects/");
  std::ofstream(dir.file("Projects/presets001.pre")) << "x";
  // A folder of that name makes the number unusable just as a file does: 001 is a file and 002 a
  // folder, so 003 is proposed.
  std::filesystem::create_directories(dir.file("Projects/presets002.pre"));
  CloseFileScreens();
  RunValue(435, 0, 1);
  ASSERT_NE(SaveSessionForm, nullptr);
  EXPECT_EQ(Proposed(), dir.file("Projects/presets003.pre"));
  EXPECT_FALSE(sys::FileExists(dir.file("Projects/presets003.pre"))) << "only the save screen saves";

  // Live, with the preset files locked: the lock's message and nothing else.
  OperatorLockHooks.SecurityState = [] { return int(lsLive); };
  // The restrictions are a bit mask, and bit 6 is the one that closes the presets screens. Bit 1,
  // tried further down, does not touch them.
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 6); };
  // A marker no command would write. If it is still there after both commands, neither got as far
  // as proposing a path.
  FileCommandPath = "untouched";
  RunValue(430, 0, 1);
  RunValue(435, 0, 1);
  EXPECT_EQ(FileCommandPath, "untouched");
  EXPECT_TRUE(Shown("Live Security"));
  // Another restriction leaves them open.
  OperatorLockHooks.LiveRestrictions = [] { return uint32_t(1u << 1); };
  RunValue(430, 0, 1);
  // FileCommandPath is read directly, since Proposed() would answer from whatever file screen is
  // still open.
  EXPECT_EQ(FileCommandPath, dir.file("Projects/"));
  OperatorLockHooks = {};
  PresetFile = kept;
}

TEST_F(SessionCommands, ATemplateIsSavedByNameInTheTemplatesFolderAndLeavesTheSessionsState) {
  SetSessionChanged(true);
  // Only the last part of the path is used: the drive, the folder and the ".." are dropped, and
  // Basic.ses lands in the templates folder.
  Run(419, 0, "d:\\wherever\\..\\Basic.ses");
  ASSERT_TRUE(FinishFileSave(true));
  EXPECT_TRUE(sys::FileExists(TemplatesFolder() + "Basic.ses"));
  EXPECT_TRUE(SessionChanged) << "a template is not the session";
  EXPECT_EQ(peers, (std::vector<std::string>{"419/0 0 " + TemplatesFolder() + "Basic.ses"}));
  // Here the last part is itself "..", which names no file. The command must end without a save,
  // and the peers list stays at the one entry from the first template.
  Run(419, 0, "..", 0, tCommandSource::Network);
  EXPECT_TRUE(FinishFileSave(true));
  EXPECT_FALSE(sys::FileExists(dir.path() + "/.."));
  EXPECT_EQ(peers.size(), 1u);
}

TEST_F(SessionCommands, TheSessionsNameGoesToMirrorsAndTheRelayAndQueriesOnlyAnswer) {
  // 300 characters go in and 255 are kept. The relay is sent the shortened name, so both sides
  // hold the same text.
  Run(145, 0, std::string(300, 'n'));
  EXPECT_EQ(SessionState.SessionName, std::string(255, 'n'));
  EXPECT_TRUE(peers.empty()) << "not mirrored";
  EXPECT_EQ(relay.back(), "145 206 " + std::string(255, 'n'));
  MirrorConnected = true;
  Run(145, 0, "Matinee");
  EXPECT_EQ(peers, (std::vector<std::string>{"145/0 0 Matinee"}));
  Run(145, 0, "From a peer", 0, tCommandSource::Network);
  EXPECT_EQ(peers.size(), 1u) << "a peer's title is not sent back";
  EXPECT_EQ(SessionState.SessionName, "From a peer");
  // The query carries the number 0 as its value. The name must not be replaced by it; the answer
  // goes to the relay in the same form as a change of name.
  RunValue(145, 2, 0, tCommandSource::Relay);
  EXPECT_EQ(SessionState.SessionName, "From a peer");
  EXPECT_EQ(relay.back(), "145 206 From a peer");

  ::SessionFileName = dir.file("Projects/gig.ses");
  // Cleared so that the next two checks see only what 144 sends: sub 0 with a plain number sends
  // nothing, while sub 2 answers with the file name without its folder.
  relay.clear();
  RunValue(144, 0, 0);
  EXPECT_TRUE(relay.empty());
  RunValue(144, 2, 0, tCommandSource::Relay);
  EXPECT_EQ(relay, (std::vector<std::string>{"144 206 gig.ses"}));
}

TEST_F(SessionCommands, TheFilesMenuSavesTheSessionUnderItsOwnName) {
  Initialising = false;
  ::SessionFileName = dir.file("Projects/menu.ses");
  std::filesystem::create_directories(dir.file("Projects"));
  FirstController()->SetOutputValue(true, true, 7.5f);
  tKXButton32* save = nullptr;
  // The button is found by the command it carries, since its place in the menu may change. The
  // command id sits in the upper 16 bits of the message header, so shifting by 16 leaves 422 for
  // saving the current session.
  for (int i = 0; i < 12 && !save; ++i)
    if (tKXButton32* b = form->MenuButton("FilesMenuPanelItem" + std::to_string(i)); b && b->MessageHeader() >> 16 == 422)
      save = b;
  ASSERT_NE(save, nullptr);
  form->MenuCommandButtonChange(save);
  ASSERT_TRUE(FinishFileSave(true));
  ASSERT_TRUE(sys::FileExists(dir.file("Projects/menu.ses")));
  // The value is changed after the save, so the 7.5 at the end can have come only from the file.
  FirstController()->SetOutputValue(true, true, 1.0f);
  Run(411, 0, dir.file("Projects/menu.ses"));
  EXPECT_EQ(FirstController()->OutputValue, 7.5f);
}

TEST_F(SessionCommands, DroppingAnUnnamedSessionWithMixPassesWarnsOfThePasses) {
  // Asks the question, joins the lines of the visible confirm form with a bar, and closes it.
  // MenuConfirmForm is cleared so that the next call does not meet the form just closed. The
  // action handed over is empty, as only the wording matters here.
  auto question = [this] {
    std::string text;
    form->AfterUnsavedSessionQuestion([] {});
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* c = dynamic_cast<tConfirmForm*>(form->Components(i)); c && c->Visible()) {
        for (const auto& l : c->MessageLines()) text += (text.empty() ? "" : "|") + l;
        c->FormClose();
      }
    form->MenuConfirmForm = nullptr;
    return text;
  };
  SetSessionChanged(true);
  ::SessionFileName = dir.path() + "/Projects/";
  // The list exists but is empty, which must read the same as having no passes. The extra line
  // appears once a pass has been added.
  MixPassList = std::make_unique<tMixPassList>();
  EXPECT_EQ(question(), "Session not saved. Continue without saving?");
  MixPassList->Add(new tMixPassRec{1, 0, 0, "first pass", true});
  EXPECT_EQ(question(), "Session not saved. Continue without saving?|(any saved Mix Passes will be lost)");
  ::SessionFileName = dir.file("Projects/show.ses");
  EXPECT_EQ(question(), "Session not saved. Continue without saving?") << "the passes stay with the session's file";
  MixPassList.reset();
}

TEST_F(SessionCommands, APeersLoadAskingToReplaceThePresetsReplacesThemForThatLoadOnly) {
  auto preset = [](const std::string& name) {
    auto* p = new tPreset;
    p->Name = name;
    p->TimeStored = 1;
    return p;
  };
  // The names are sorted because the order in which a load leaves the presets is not what the test
  // is about.
  auto names = [] {
    std::vector<std::string> n;
    for (int32_t i = 0; i < PresetsList->Count(); ++i) n.push_back(PresetsList->Item(i)->Name);
    std::sort(n.begin(), n.end());
    return n;
  };
  EnsurePresetsList();
  PresetsList->Add(preset("kick"));
  PresetsList->Add(preset("snare"));
  // Written while the list holds kick and snare, so those two go into the file.
  WriteSession(ProjectsFolder() + "kit.ses", 1.0f);
  // The running list shares kick with the file and has tom to itself. Joining gives kick, snare
  // and tom, with kick once; replacing gives kick and snare. Each of the three loads starts from
  // this same list.
  auto running = [&] {
    PresetsList = std::make_unique<tPresetsList>();
    PresetsList->Add(preset("kick"));
    PresetsList->Add(preset("tom"));
  };

  running();
  // The index is 1 here as well, but from this console it does not ask for a replacement, so tom
  // survives.
  Run(411, 0, ProjectsFolder() + "kit.ses", 1);
  ASSERT_EQ(LastLoadResult, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"kick", "snare", "tom"})) << "this console's own load joins them";

  running();
  Run(411, 0, "d:\\Projects\\kit.ses", 1, tCommandSource::Network);
  ASSERT_EQ(LastLoadResult, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"kick", "snare"})) << "the peer asked to replace them";
  EXPECT_FALSE(SessionState.LoadClearsPresets);

  running();
  // Index 0 right after a load that replaced the presets: tom stays, which shows that the peer's
  // earlier request left nothing behind.
  Run(411, 0, "d:\\Projects\\kit.ses", 0, tCommandSource::Network);
  ASSERT_EQ(LastLoadResult, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"kick", "snare", "tom"})) << "the next load joins them again";
  PresetsList.reset();
}

namespace {

// When the running console cannot be rebuilt from its own image after a
// failed load either, the operator must not be told it was kept: a default
// console takes its place, and the box and the changed flag say so.
TEST_F(SessionCommands, AConsoleThatCannotBeRebuiltAfterAFailedLoadGivesWayToADefaultOneAndTheOperatorIsToldSo) {
  // Group outputs whose feed matrices this run cannot read back: the
  // console's own image is then unreadable too.
  ModelScreenHooks.CreateAudioSource = nullptr;
  // The audio source hooks are cleared before the console is built, so that its group outputs are
  // created, saved and read back under the same conditions.
  ModelScreenHooks.LoadAudioSource = nullptr;
  ModelScreenHooks.StoreAudioSource = nullptr;
  ModelScreenHooks.FreeAudioSource = nullptr;
  delete TheConsole;
  ConsoleRec = tConsoleRec();
  ConsoleRec.nInputs[0] = 2;
  ConsoleRec.nGroups[0] = 2;
  // The new console is not stored here; the following line reaches it through TheConsole. The
  // record must be filled before this call, as it is what the console is built from.
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  // Guards the setup: the channel group is in the upper byte of the id and the number in the
  // lower, so this looks up group output 0. Without group outputs the running console's image
  // would be readable and the case would not arise.
  ASSERT_NE(TheConsole->FindChannelID(uint16_t(cgGroupOutputs << 8)), nullptr);

  // Saved directly and not through the command, so that no session name or message to the peers
  // changes before the load under test.
  ASSERT_EQ(SaveSessionFile(dir.file("grouped.ses"), fkind::Session), 0);
  std::vector<uint8_t> bad = Bytes(dir.file("grouped.ses"));
  tFileHeaderRec h;
  {
    std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
    std::copy(bad.begin(), bad.begin() + tFileHeaderRec::kStoredSize, head.begin());
    h = tFileHeaderRec::FromBytes(head);
  }
  // The same damage as in the earlier test, at the first byte of section 201, so the load fails
  // after the header has been accepted.
  bad[size_t(h.Offsets[size_t(SectionIndex(201, h))])] = 0x99;
  std::ofstream(dir.file("bad.ses"), std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
  // Cleared so that the flag found set at the end comes from the failed load.
  SessionChanged = false;

  Run(411, 0, dir.file("bad.ses"));
  ASSERT_NE(TheConsole, nullptr) << "the program is never left without a console";
  EXPECT_FALSE(LoadKeptRunningConsole);
  EXPECT_TRUE(Shown("Session not loaded|Error 1201 was encountered|The running session could not be kept; a default console has been built"))
      << testing::PrintToString(Boxes());
  // The two endings exclude each other, so the absence of the other message is checked too.
  EXPECT_FALSE(Shown("The running session has been kept"));
  EXPECT_TRUE(SessionChanged);
  EXPECT_NE(Log().find("The running console could not be kept"), std::string::npos);
}

}  // namespace
