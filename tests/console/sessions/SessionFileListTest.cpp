// The file screens' model: a folder's sessions with their header
// summaries, sorting, free numbered names, name checks, removable drives,
// renaming and deleting a session with its mix passes, and how a peer's
// path is mapped onto this console's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/sessions/SessionFile.h"
#include "console/sessions/SessionFileList.h"
#include "console/sessions/SessionFolders.h"
#include "core/model/ConsoleTypes.h"
#include "platform/sys/Drives.h"
#include "platform/sys/Sys.h"
#include "support/ConsoleFixture.h"
#include "SessionStores.h"

using consoletest::ReadFileBytes;
using consoletest::WriteFileBytes;

namespace {

// Creates the file or replaces its content. The default single byte is enough for tests that look
// at names and dates and is far too short for a session header.
void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

// Sets a file's modification time some seconds into the past.
void Age(const std::string& path, int seconds) {
  // Explicit times give the files a firm order without waiting between writes, whatever the
  // resolution of the file system's clock.
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// Fixture that makes real session files and then alters their headers on disk, so the list is
// tested against what the writer produces and against variations the writer would not make itself.
class SessionFileList : public sessiontest::SessionWorld {
protected:
  void TearDown() override {
    // The drive list is shared by the whole process and names folders of this test's directory, so
    // it is emptied before the next test.
    sys::SetDrives({});
    SessionWorld::TearDown();
  }

  // A real session of a small console, written by the session writer.
  void WriteSession(const std::string& path, uint16_t inputs = 8) {
    tConsoleRec rec;
    rec.nInputs[0] = inputs;
    rec.nAuxes[0] = 4;
    rec.nGroups[1] = 2;
    rec.SampleFrequency = 96000;
    rec.StereoMode = 2;
    rec.Archive = 1;
    ConsoleRec = rec;
    // A test may write several sessions, each from a console of its own size, so the previous
    // console goes before Build makes the next.
    delete TheConsole;
    Build(rec);
    // A failed ASSERT leaves this helper only and not the test that called it; the patch below is
    // then skipped.
    ASSERT_EQ(SaveSessionFile(path, fkind::Session), 0);
    // The writer clears a copied mark; put a backup mark in the header as
    // the load screen would.
    Patch(path, [](tFileHeaderRec& h) {
      // The record is unpacked, changed in one field and packed again, so the other console data
      // in the header stay as the writer left them.
      tConsoleRec c = ConsoleRecFromBytes(h.ConsoleRecBytes);
      c.Archive = 1;
      h.ConsoleRecBytes = ConsoleRecToBytes(c);
    });
  }

  // Rewrites the header of a file through a change to its fields.
  static void Patch(const std::string& path, const std::function<void(tFileHeaderRec&)>& change,
                    size_t appended = 0) {
    // The file must hold at least kStoredSize bytes, since that many are copied out unchecked.
    // Everything behind the header is written back as it was.
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::array<uint8_t, tFileHeaderRec::kStoredSize> head{};
    std::copy(bytes.begin(), bytes.begin() + tFileHeaderRec::kStoredSize, head.begin());
    tFileHeaderRec h = tFileHeaderRec::FromBytes(head);
    change(h);
    head = h.ToBytes();
    std::copy(head.begin(), head.end(), bytes.begin());
    // The added bytes are zeros, so a section made this way has a size but no meaningful records.
    bytes.resize(bytes.size() + appended, 0);
    WriteFileBytes(path, bytes);
  }

  // Appends an automation stream section of the given size at the end.
  static void AddEventSection(const std::string& path, int32_t size) {
    // The old file size is where the new section will start, so it is taken before Patch makes the
    // file longer.
    const int64_t end = sys::FileSize(path);
    Patch(
        path,
        [end, size](tFileHeaderRec& h) {
          // Slot 0 is passed over; the first None from slot 1 on closes the table.
          int k = 1;
          while (h.Tags[size_t(k)] != stag::None) ++k;
          // The closing slot becomes the new section and the slot behind it closes the table, with
          // the section's end as its offset. For 30 bytes added to a file of size end, that is end
          // + 30. The table therefore needs one more free slot.
          h.Tags[size_t(k)] = stag::AutoEvents;
          h.Offsets[size_t(k)] = int32_t(end);
          h.Tags[size_t(k + 1)] = stag::None;
          h.Offsets[size_t(k + 1)] = int32_t(end + size);
        },
        size_t(size));
  }

  // With the slash at the end, a mask or a drive's path can be appended directly.
  std::string Folder() const { return dir.path() + "/"; }
};

TEST_F(SessionFileList, AFolderListsItsSessionsWithTheirSummariesAndGreysWhatCannotBeUsed) {
  WriteSession(dir.file("show.ses"), 12);
  WriteSession(dir.file("events10.ses"));
  // Sizes 10 and 30 lie on either side of the 12 bytes of one stream record: the first holds no
  // whole record, the second holds two and 6 bytes over.
  AddEventSection(dir.file("events10.ses"), 10);
  WriteSession(dir.file("events30.ses"));
  AddEventSection(dir.file("events30.ses"), 30);
  WriteSession(dir.file("_session.ses"));
  // Another console's session, a damaged one and one that cannot be read.
  WriteSession(dir.file("other.ses"));
  Patch(dir.file("other.ses"), [](tFileHeaderRec& h) {
    // The console code stands 11 characters into the signature, behind the padded name. With the
    // code of type 20 the file is intact but belongs to another console.
    const std::string code = ConsoleCodeOfType(20);
    std::copy(code.begin(), code.end(), h.Signature.begin() + 11);
  });
  // 600 bytes are more than a header needs, so this file fails by its content and not by its
  // length.
  Touch(dir.file("damaged.ses"), std::string(600, 'z'));
  Touch(dir.file("locked.ses"), "x");
  // Where the test runs as root the permissions do not stop the read, but a single byte cannot
  // hold a header, so the entry is greyed either way.
  std::filesystem::permissions(dir.file("locked.ses"), std::filesystem::perms::none);
  Touch(dir.file("notes.txt"));

  tFileDisplayList list;
  list.Fill(Folder() + "*.ses");
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.Rec(i)->FileName);
  // The list comes sorted by date, and files written moments apart have no firm order there, so
  // the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"damaged.ses", "events10.ses", "events30.ses", "locked.ses", "other.ses",
                                             "show.ses"}))
      << "the console's own _session.ses is never listed";

  auto rec = [&list](const std::string& name) -> const tFileDisplayRec& {
    for (int32_t i = 0; i < list.Count(); ++i)
      if (list.Rec(i)->FileName == name) return *list.Rec(i);
    // The static record gives the reference something to point at when a name is missing: the test
    // is marked failed and can go on without a dangling reference.
    static tFileDisplayRec none;
    ADD_FAILURE() << name << " not listed";
    return none;
  };
  const tFileDisplayRec& show = rec("show.ses");
  EXPECT_FALSE(show.OldFormat);
  EXPECT_EQ(show.nInputs, 12);
  EXPECT_EQ(show.nAuxes[0], 4);
  EXPECT_EQ(show.nGroups[1], 2);
  // The summary holds kilohertz: 96000 becomes 96.
  EXPECT_EQ(show.SampleRate, 96);
  EXPECT_EQ(show.StereoMode, 2);
  EXPECT_EQ(show.FileProduct, kTarsine5ConsoleType);
  EXPECT_EQ(show.Archive, 1);
  EXPECT_TRUE(show.HasSection(stag::Console));
  EXPECT_FALSE(show.HasSection(stag::AutoEvents));
  EXPECT_GT(show.DateTime, 0);
  // show, events10 and events30. other.ses carries the mark as well, but a greyed file does not
  // count, and _session.ses is not in the list.
  EXPECT_EQ(list.BackupCount, 3) << "the three usable sessions carry the backup mark";
  EXPECT_EQ(rec("events10.ses").EventCount, 0);
  // The section's bytes are zeros, so the count comes from its size: 30 / 12 gives 2, and 10 / 12
  // above gives 0.
  EXPECT_EQ(rec("events30.ses").EventCount, 2);
  EXPECT_TRUE(rec("events30.ses").HasSection(stag::AutoEvents));
  for (const char* grey : {"other.ses", "damaged.ses", "locked.ses"}) {
    const tFileDisplayRec& r = rec(grey);
    EXPECT_TRUE(r.OldFormat) << grey;
    // 255 marks the stereo mode as unknown, since 0 could be taken for a real mode. The other
    // summary fields stay empty, so nothing of an unusable file is shown.
    EXPECT_EQ(r.StereoMode, 255) << grey;
    EXPECT_EQ(r.nInputs, 0) << grey;
    EXPECT_TRUE(r.Title.empty()) << grey;
  }
  std::filesystem::permissions(dir.file("locked.ses"), std::filesystem::perms::owner_all);
}

TEST_F(SessionFileList, TheListSortsByNameOrDateEitherWayAndKeepsItsOrderForOtherCodes) {
  Touch(dir.file("b.ses"));
  Touch(dir.file("A.ses"));
  Touch(dir.file("c.ses"));
  // b is the oldest and c the newest, so the order by date differs from the order by name and the
  // two cannot be confused.
  Age(dir.file("b.ses"), 300);
  Age(dir.file("A.ses"), 200);
  Age(dir.file("c.ses"), 100);
  tFileDisplayList list;
  list.Fill(Folder() + "*.ses");
  auto order = [&list] {
    std::string s;
    for (int32_t i = 0; i < list.Count(); ++i) s += list.Rec(i)->FileName.substr(0, 1);
    return s;
  };
  EXPECT_EQ(order(), "cAb") << "newest first when made";
  // The rows depend on their order, as each one sorts the list the row before left. Code 5 is no
  // known order and keeps the bAc of soDateUp; code 0 likewise keeps the cAb of soDateDown.
  const struct {
    int32_t code;
    const char* expected;
  } cases[] = {{soNameUp, "Abc"}, {soNameDown, "cbA"}, {soDateUp, "bAc"}, {5, "bAc"}, {soDateDown, "cAb"}, {0, "cAb"}};
  for (const auto& c : cases) {
    list.ChangeSortOrder(c.code);
    EXPECT_EQ(order(), c.expected) << "order " << c.code;
    // The code is stored even when it is unknown and has moved nothing.
    EXPECT_EQ(list.SortOrder, c.code);
  }
  // A refill keeps the order in force.
  list.ChangeSortOrder(soNameUp);
  // Fill reads the folder anew and would give cAb by default; the name order chosen before must be
  // applied to the new entries.
  list.Fill(Folder() + "*.ses");
  EXPECT_EQ(order(), "Abc");
}

TEST_F(SessionFileList, AFreeNumberedNameSkipsFilesAndFoldersAndNeverProposesAnExistingFile) {
  Touch(dir.file("session001.ses"));
  std::filesystem::create_directory(dir.file("session002.ses"));
  // The mask is both input and result: the star gives way to the first free three-digit number.
  std::string mask = "session*.ses";
  ASSERT_TRUE(MakeUniqueFileName(mask, 255, ddlDirectory, dir.path()));
  // 001 is taken by a file and 002 by a folder, which counts because ddlDirectory is passed, so
  // 003 is the first free one.
  EXPECT_EQ(mask, "session003.ses");
  mask = "session*.ses";
  ASSERT_TRUE(MakeUniqueFileName(mask, 8, ddlDirectory, dir.path()));
  // The limit applies to the finished name: the first 8 characters of session003.ses, with number
  // and suffix cut off.
  EXPECT_EQ(mask, "session0") << "cut to the length asked";
  mask = "SESSION*.ses";
  ASSERT_TRUE(MakeUniqueFileName(mask, 255, ddlFiles, dir.path()));
  // 001 is taken although its file is written in small letters. The folder with 002 is not looked
  // at without ddlDirectory, so that number counts as free.
  EXPECT_EQ(mask, "SESSION002.ses") << "names compare without case; folders only with their flag";

  // Takes all the numbers from 001 to 999. The search then has nothing left, returns false and
  // leaves the mask with its star.
  for (int i = 1; i <= 999; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "presets%03d.pre", i);
    Touch(dir.file(name));
  }
  mask = "presets*.pre";
  EXPECT_FALSE(MakeUniqueFileName(mask, 255, ddlDirectory, dir.path()));
  EXPECT_EQ(mask, "presets*.pre");
}

TEST_F(SessionFileList, FileNamesAreRefusedOnlyForTheReservedCharacters) {
  // Quotes, spaces, dots and even an empty name pass this check. A caller that needs a real name
  // has to refuse the empty one itself, as IsPlainFileName does.
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"show 2", true}, {"a.b", true}, {"", true},     {"\"quoted\"", true}, {"a/b", false},
               {"c:x", false},   {"what?", false}, {"a*", false}, {"a<b", false},     {"a>b", false},
               {"a|b", false},   {"a\\b", false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidFileName(c.name), c.valid) << c.name;
}

TEST_F(SessionFileList, TheLastRemovableDriveHoldingAMediumIsFound) {
  std::filesystem::create_directory(dir.file("stick1"));
  std::filesystem::create_directory(dir.file("stick2"));
  // Both sticks exist and are removable, so the later entry wins. The fixed drive comes last and
  // must not be chosen for its place in the list.
  sys::SetDrives({{"/", false}, {Folder() + "stick1/", true}, {Folder() + "stick2/", true}, {Folder() + "fixed/", false}});
  EXPECT_EQ(FindRemovableDrive(), Folder() + "stick2/");
  tFileList only(ddlDrives);
  // A drive entry in a file list is the root between [- and -]. With stick1 alone in the list,
  // stick2 is passed over although it comes later.
  only.Items = {"[-" + Folder() + "stick1/-]"};
  EXPECT_EQ(FindRemovableDrive(&only), Folder() + "stick1/") << "only the listed drives count";
  // A reader without its card: its root is not there.
  sys::SetDrives({{"/", false}, {Folder() + "empty-reader/", true}});
  EXPECT_EQ(FindRemovableDrive(), "");
  sys::SetDrives({{"/", false}, {Folder(), false}});
  EXPECT_EQ(FindRemovableDrive(), "");
  // Both / and the folder are roots this path starts with; the longer, closer one must be picked.
  EXPECT_TRUE(sys::DriveOf(Folder() + "x.ses").Root == Folder());
}

TEST_F(SessionFileList, DeletingASessionTakesItsMixPassesAndNothingElse) {
  // Near misses stand beside the two real passes: a suffix that is no number, one with a letter
  // among its digits, a longer name that begins alike, and a different name.
  for (const char* f : {"show.001", "show.002", "show.txt", "show.0a1", "showy.001", "other.001"}) Touch(dir.file(f));
  DeleteNumberedFiles(dir.path(), "show.ses");
  for (const char* gone : {"show.001", "show.002"}) EXPECT_FALSE(sys::FileExists(dir.file(gone))) << gone;
  for (const char* kept : {"show.txt", "show.0a1", "showy.001", "other.001"})
    EXPECT_TRUE(sys::FileExists(dir.file(kept))) << kept;
}

TEST_F(SessionFileList, RenamingASessionKeepsItsSuffixAndTakesItsMixPassesAlong) {
  // Each file contains its own old name, so the content shows after the rename which file it was.
  for (const char* f : {"show.ses", "show.001", "show.012", "show.~03", "show.m01", "show.txt", "other.001"})
    Touch(dir.file(f), f);
  // The new name comes without a suffix and is given the old one. The result is the name now in
  // use, or an empty string when the rename is refused.
  EXPECT_EQ(RenameSessionFile(dir.path(), "show.ses", "gig"), "gig.ses");
  // Besides the plain numbers, the forms .~03 and .m01 count as mix passes and move along, while
  // show.txt does not.
  for (const char* moved : {"gig.ses", "gig.001", "gig.012", "gig.~03", "gig.m01"})
    EXPECT_TRUE(sys::FileExists(dir.file(moved))) << moved;
  for (const char* gone : {"show.ses", "show.001", "show.012", "show.~03", "show.m01"})
    EXPECT_FALSE(sys::FileExists(dir.file(gone))) << gone;
  EXPECT_TRUE(sys::FileExists(dir.file("show.txt")));
  EXPECT_TRUE(sys::FileExists(dir.file("other.001")));
  std::ifstream moved(dir.file("gig.012"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "show.012");

  EXPECT_EQ(RenameSessionFile(dir.path(), "gig.ses", "Late Show.SES"), "Late Show.SES") << "a suffix in any case is kept";
  Touch(dir.file("taken.ses"));
  EXPECT_EQ(RenameSessionFile(dir.path(), "Late Show.SES", "taken"), "") << "an existing file is never replaced";
  EXPECT_EQ(RenameSessionFile(dir.path(), "Late Show.SES", "a/b"), "");
  EXPECT_TRUE(sys::FileExists(dir.file("Late Show.SES")));
  // The passes followed the rename to Late Show.SES above. After the two refusals they must still
  // be there, so a refusal comes before any file is moved.
  EXPECT_TRUE(sys::FileExists(dir.file("Late Show.001")));
}

TEST_F(SessionFileList, APeersPathIsTakenOnlyByNameUnderOurProjectAndTemplateFolders) {
  const std::string projects = ProjectsFolder(), templates = TemplatesFolder();
  EXPECT_EQ(projects, dir.path() + "/Projects/");
  EXPECT_EQ(templates, dir.path() + "/templates/");
  // What stands before the Projects or templates folder is dropped, whatever the drive, slashes or
  // case, and the rest is put under our own folder: d:\Projects\show\a.ses becomes show/a.ses
  // below Projects. Single dots vanish. A path is refused for a double dot anywhere, a colon in a
  // name, no file name at the end, or neither folder in it.
  const struct {
    const char* peer;
    std::string local;  // empty: refused
  } cases[] = {
      {"d:\\Projects\\show\\a.ses", projects + "show/a.ses"},
      {"D:\\projects\\a.ses", projects + "a.ses"},
      {"/home/other/console/Projects/tour/b.ses", projects + "tour/b.ses"},
      {"c:\\templates\\t.ses", templates + "t.ses"},
      {"Projects/./x/./y.ses", projects + "x/y.ses"},
      {"/etc/passwd", ""},
      {"a.ses", ""},
      {"d:\\Projects\\", ""},
      {"d:\\Projects\\..\\..\\etc\\passwd", ""},
      {"/x/Projects/show/../../../etc/passwd", ""},
      {"..\\Projects\\a.ses", ""},
      {"Projects/a:b.ses", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The marker shows that a refused path leaves the caller's string as it was, so the result may
    // be used only when the call returns true.
    std::string local = "untouched";
    const bool taken = MapPeerPath(c.peer, local);
    EXPECT_EQ(taken, !c.local.empty()) << c.peer;
    EXPECT_EQ(local, c.local.empty() ? "untouched" : c.local) << c.peer;
  }
  // A plain name is a single path part: an empty name, the two dot names, and names with a slash
  // or colon are refused.
  for (const char* bad : {"", ".", "..", "a/b", "c:x"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  EXPECT_TRUE(IsPlainFileName("show.ses"));
}

}  // namespace
