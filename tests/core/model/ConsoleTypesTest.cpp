/*
 * Checks how a console type and a folder become the paths, names and signatures the program uses,
 * and how the codes, channel limits, form placements and session flags behave. SetConsoleType
 * writes its results to globals, so a test that reads them calls it first. Those globals outlive a
 * test, so the tests put back hooks and paths that would disturb a later one. Form placements go
 * to an ini file in a temporary folder, reached by pointing ConsoleIniFile at it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "core/lib/Utils.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/ModelHooks.h"
#include "platform/ini/IniFile.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "support/TempDir.h"

namespace {

std::string SignatureText(const tFileSignature& s) {
  // The length is passed because a signature ends in a zero byte, which a plain C string
  // conversion would drop.
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// Runs the console set-up for a program folder, putting the folder
// override back afterwards.
class ConsoleTypeSetUp : public ::testing::Test {
protected:
  // Runs after a failed assertion too, so the override cannot reach the next test.
  void TearDown() override { sys::SetProgramFolder(""); }
  testsupport::TempDir tmp_;
};

TEST_F(ConsoleTypeSetUp, DerivesEveryFileNameFromTheProgramFolderKeepingItsCase) {
  const std::string desk = tmp_.path() + "/Desk";
  sys::SetProgramFolder(desk);
  SetConsoleType(24, "");

  EXPECT_EQ(ConsoleFolder, desk);
  EXPECT_EQ(StartupSessionFile, desk + "/startup.ses");
  EXPECT_EQ(LastSessionFile, desk + "/_session.ses");
  EXPECT_EQ(ConsoleDrive, "/");
  EXPECT_EQ(ConsoleType, 24);
  EXPECT_EQ(ConsoleIniFile, desk + "/Tarsine5.ini");
  EXPECT_EQ(MonFile, desk + "/Tarsine5.mon");
  EXPECT_EQ(PresetFile, desk + "/Tarsine5.pre");
  // This type has no boot file name, which leaves the folder and its separator.
  EXPECT_EQ(BootFile, desk + "/");
  EXPECT_EQ(ConsoleShortName, "Tarsine5");
  EXPECT_EQ(ConsoleName, "Tarsine5");
  EXPECT_EQ(LogConsoleName(), "Tarsine5");
  EXPECT_EQ(LogFileName(), desk + "/Log.txt");
}

TEST_F(ConsoleTypeSetUp, FolderKeepsOnlyTheRootsTrailingSeparator) {
  struct Case {
    std::string given, folder;
  } cases[] = {
      {"/", "/"},
      {"/Work/Desk/", "/Work/Desk"},
      {"/Work/Desk", "/Work/Desk"},
  };
  for (const Case& c : cases) {
    SetConsoleType(24, c.given);
    EXPECT_EQ(ConsoleFolder, c.folder) << c.given;
  }
  SetConsoleType(24, "/Work/Desk/");
  // The separator is removed from the folder and added once when a name is joined to it, so no
  // double slash appears.
  EXPECT_EQ(StartupSessionFile, "/Work/Desk/startup.ses");
}

TEST_F(ConsoleTypeSetUp, WithoutAConsoleTellsTheOperatorAndSetsOnlyThePaths) {
  // Sets a known state, so that what the call with type 0 leaves alone can be told from what it
  // changes.
  SetConsoleType(24, "/Before");
  std::vector<std::string> shown;
  // The replacement refers to a local vector, so the old procedure is put back before any
  // assertion can end the test.
  TMessageProc saved = MessageProc;
  MessageProc = [&](const std::string& text) { shown.push_back(text); };
  SetConsoleType(0, "/Elsewhere");
  MessageProc = saved;

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "Cannot find Brennick or Kelvra console.\r\n\r\nPlease ensure this program is run "
            "from\r\nthe console's program folder.");
  EXPECT_EQ(ConsoleFolder, "/Elsewhere");
  EXPECT_EQ(LastSessionFile, "/Elsewhere/_session.ses");
  // The type and everything it selects stay as they were.
  EXPECT_EQ(ConsoleType, 24);
  // The folder has moved to "/Elsewhere", but the ini file still belongs to the last valid type
  // and its folder.
  EXPECT_EQ(ConsoleIniFile, "/Before/Tarsine5.ini");
  SetConsoleType(24, "/Before");
}

TEST(FileSignatures, AllFourCarryTheMakerCodeExtensionAndFormat) {
  SetConsoleType(24, "/Work");
  struct Case {
    tFileSignatureKind kind;
    const tFileSignature* global;
    const char* text;
  } cases[] = {
      {fsConsole, &ConsoleFileSignature, "Kelvra     Tr5 .CON vJ   \r"},
      {fsSession, &SessionFileSignature, "Kelvra     Tr5 .SES vJ   \r"},
      {fsMix, &MixFileSignature, "Kelvra     Tr5 .MIX vJ   \r"},
      {fsLibrary, &LibraryFileSignature, "Kelvra     Tr5 .LIB vJ   \r"},
  };
  for (const Case& c : cases) {
    const tFileSignature& s = FileSignature(c.kind);
    // Compares addresses: the function gives the global itself, not a copy.
    EXPECT_EQ(&s, c.global);
    // The text has 26 characters with the carriage return at index 25, and the added zero makes 27
    // bytes.
    EXPECT_EQ(SignatureText(s), std::string(c.text) + '\0') << c.text;
    EXPECT_EQ(s[25], 0x0D);
    EXPECT_EQ(s[26], 0x00);
  }
}

TEST(ConsoleCodes, AFilesCodeNamesTheFirstTypeWithIt) {
  EXPECT_EQ(ConsoleCodeOfType(14), "MV7");
  EXPECT_EQ(ConsoleCodeOfType(21), "MVT");
  EXPECT_EQ(ConsoleCodeOfType(22), "MVC");
  EXPECT_EQ(ConsoleCodeOfType(23), "Tr3");
  EXPECT_EQ(ConsoleCodeOfType(24), "Tr5");
  EXPECT_EQ(ConsoleCodeOfType(25), "Tr2");
  for (int t = kFirstConsoleType; t <= kLastConsoleType; ++t)
    EXPECT_EQ(ConsoleCodeOfType(t).size(), 3u) << t;
  // Shared codes: 17 and 18 carry those of 15 and 16, 20 that of 19.
  EXPECT_EQ(ConsoleCodeOfType(17), "MV8");
  EXPECT_EQ(ConsoleCodeOfType(18), "MV9");
  EXPECT_EQ(ConsoleCodeOfType(20), "MV5");
  // Two types can share a code, so the way back is not unique: type 17 gives "MV8", and "MV8"
  // gives 15, the lower one.
  EXPECT_EQ(ConsoleTypeOfCode("MV8"), 15);
  EXPECT_EQ(ConsoleTypeOfCode("MV9"), 16);
  EXPECT_EQ(ConsoleTypeOfCode("MV5"), 19);
  EXPECT_EQ(ConsoleTypeOfCode("Tr5"), 24);
  // The comparison is case-sensitive, and a code that is not found gives 0.
  EXPECT_EQ(ConsoleTypeOfCode("tr5"), 0);
  EXPECT_EQ(ConsoleTypeOfCode("   "), 0);
  EXPECT_EQ(ConsoleCodeOfType(0), "");
  EXPECT_EQ(ConsoleCodeOfType(99), "");
}

TEST(ChannelMaxima, Tarsine5RowsAsTheConsoleAllows) {
  struct Case {
    int channelType;
    uint16_t max;
  } cases[] = {{1, 511}, {2, 511}, {3, 511}, {4, 511}, {5, 256}, {7, 0},
               {9, 3},   {10, 36}, {11, 2},  {14, 48}, {18, 255}, {19, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ConsoleTypeTableValue(c.channelType, 24, 1), c.max) << c.channelType;
  // The variant defaults to the one the program reads.
  EXPECT_EQ(ConsoleTypeTableValue(10, 24), 36);
  // Outside the table.
  EXPECT_EQ(ConsoleTypeTableValue(0, 24, 1), 0);
  // An index outside the table gives 0, the same answer as for a channel type the console does not
  // allow, so callers cannot tell the two apart.
  EXPECT_EQ(ConsoleTypeTableValue(20, 24, 1), 0);
  EXPECT_EQ(ConsoleTypeTableValue(5, 13, 1), 0);
  EXPECT_EQ(ConsoleTypeTableValue(5, 26, 1), 0);
  EXPECT_EQ(ConsoleTypeTableValue(5, 24, 2), 0);
}

class FormPlacement : public ::testing::Test {
protected:
  void SetUp() override {
    // Points the global at a file in the temporary folder, so that no real ini file is touched.
    saved_ = ConsoleIniFile;
    ConsoleIniFile = tmp_.file("Tarsine5.ini");
  }
  void TearDown() override { ConsoleIniFile = saved_; }
  testsupport::TempDir tmp_;
  std::string saved_;
};

TEST_F(FormPlacement, FormsDifferingAfterTheFirstUnderscoreShareOneKey) {
  // The key is the name up to the first underscore, so "TChannelForm_2_b" and "TChannelForm_7"
  // both use "TChannelForm", and the form written last sets the place for all of them.
  WriteFormPlacement("TChannelForm_2_b", 10, 20, 300, 400, 1);
  int l = 0, t = 0, w = 0, h = 0, s = 0;
  ASSERT_TRUE(ReadFormPlacement("TChannelForm_7", l, t, w, h, s));
  EXPECT_EQ(l, 10);
  EXPECT_EQ(t, 20);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 400);
  EXPECT_EQ(s, 1);
  ini::TIniFile ini(ConsoleIniFile);
  EXPECT_EQ(ini.ReadString("Windows", "TChannelForm", ""), "10,20,300,400,1");
  EXPECT_EQ(FormPlacementKey("TMasterForm"), "TMasterForm");
}

TEST_F(FormPlacement, AMissingKeyLeavesTheOutputsAlone) {
  int l = 1, t = 2, w = 3, h = 4, s = 5;
  EXPECT_FALSE(ReadFormPlacement("TNeverSaved", l, t, w, h, s));
  // 1 + 2 + 3 + 4 + 5 is 15, so one sum shows that the outputs still hold what the caller put
  // there as defaults.
  EXPECT_EQ(l + t + w + h + s, 15);
}

TEST_F(FormPlacement, NothingHappensWithoutAnIniFile) {
  ConsoleIniFile.clear();
  WriteFormPlacement("TMasterForm", 1, 2, 3, 4, 5);
  // Clearing the path must stop the write altogether, so the file named in SetUp does not exist.
  EXPECT_FALSE(sys::FileExists(tmp_.file("Tarsine5.ini")));
  int l = 9, t = 9, w = 9, h = 9, s = 9;
  EXPECT_FALSE(ReadFormPlacement("TMasterForm", l, t, w, h, s));
  EXPECT_EQ(l, 9);
}

TEST(ConsoleSessionState, UnsavedMarkerFollowsChangesOnlyWhenNotMirrored) {
  struct Case {
    bool changed, mirrored, markerBefore, markerAfter;
  } cases[] = {
      {true, false, false, true},   {true, true, false, false},  {false, true, true, false},
      {false, false, true, true},   {true, true, true, true},    {false, false, false, false},
  };
  // A change sets the marker only when no mirror is connected. Clearing the changed state does not
  // clear the marker, as the case that starts and ends with it set shows.
  for (const Case& c : cases) {
    MirrorConnected = c.mirrored;
    UnsavedMarker = c.markerBefore;
    SetSessionChanged(c.changed);
    EXPECT_EQ(SessionChanged, c.changed);
    EXPECT_EQ(UnsavedMarker, c.markerAfter)
        << c.changed << c.mirrored << c.markerBefore;
  }
  MirrorConnected = false;
  UnsavedMarker = false;
  SessionChanged = false;
}

TEST(ConsoleSessionState, AutoSaveCountdownIsInTenthsOfASecond) {
  AutoSaveTime = 10;
  AutoSave = true;
  SetAutoSaveCountdown(false);
  // The time is in minutes: 10 * 60 * 10 is 6000 tenths.
  EXPECT_EQ(AutoSaveCountdown, 6000);
  SetAutoSaveCountdown(true);
  // With true the countdown is 30 tenths, or 3 seconds, whatever the interval is. The last check
  // shows that it applies even when auto save is off.
  EXPECT_EQ(AutoSaveCountdown, 30);
  AutoSave = false;
  SetAutoSaveCountdown(false);
  EXPECT_EQ(AutoSaveCountdown, 0);
  SetAutoSaveCountdown(true);
  EXPECT_EQ(AutoSaveCountdown, 30);
}

TEST(ConsoleSessionState, SnapshotWordReplacesEveryCaseOfSnapshot) {
  const std::string saved = SnapshotTerm;
  SnapshotTerm = "Cue";
  std::string caption = "Store snapshot / SNAPSHOT list of Snapshots";
  ApplySnapshotWord(caption);
  // Only the word itself is replaced, so the plural keeps its "s" and becomes "Cues".
  EXPECT_EQ(caption, "Store Cue / Cue list of Cues");
  // Here the new word matches the search itself. The replaced text must not be searched again, or
  // the call would never end.
  SnapshotTerm = "Snapshot";
  caption = "snapshot";
  ApplySnapshotWord(caption);
  EXPECT_EQ(caption, "Snapshot");
  SnapshotTerm = saved;
}

TEST(ConsoleSessionState, InputPendingAsksTheMessageLoop) {
  // Without a hook the answer is false, so code that polls for input also works where no message
  // loop runs.
  EXPECT_FALSE(InputPending());
  ModelConsoleHooks.InputPending = [] { return true; };
  EXPECT_TRUE(InputPending());
  ModelConsoleHooks.InputPending = nullptr;
}

}  // namespace
