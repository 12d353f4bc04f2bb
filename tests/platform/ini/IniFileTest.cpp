/*
 * Checks reading, writing, batching and file permissions of ini files, using real files in a
 * temporary folder. A TIniFile works on its own copy of the content, so the write tests use a
 * second object on the same path to see what has reached the disk, and that one must call Reload
 * to notice later changes. Writes go to the file at once unless an update is open; then they wait
 * for the outermost EndUpdate.
 */
#include "platform/ini/IniFile.h"

#include <sys/stat.h>

#include <fstream>
#include <gtest/gtest.h>

#include "support/TempDir.h"

using ini::TIniFile;

TEST(IniFile, SectionsAndKeysIgnoreCase) {
  testsupport::TempDir dir;
  {
    // The inner scope closes the stream, so the text is on disk before the ini object reads it.
    std::ofstream f(dir.file("a.ini"));
    f << "[Tarsine]\r\nLogging=Serial\r\nEngineComPort=3\r\n[Windows]\r\nMain=1,2\r\n";
  }
  TIniFile ini(dir.file("a.ini"));
  EXPECT_EQ(ini.ReadString("tarsine", "LOGGING", ""), "Serial");
  EXPECT_EQ(ini.ReadInteger("TARSINE", "enginecomport", 0), 3);
  EXPECT_EQ(ini.ReadInteger("Tarsine", "Missing", 42), 42);
  EXPECT_EQ(ini.ReadString("Nope", "Logging", "def"), "def");
  EXPECT_TRUE(ini.SectionExists("WINDOWS"));
  // Lookups ignore case, but the lists give names as the file spells them and in file order.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Tarsine", "Windows"}));
  EXPECT_EQ(ini.ReadSection("tarsine"), (std::vector<std::string>{"Logging", "EngineComPort"}));
}

TEST(IniFile, IntegersTakeHexAndFallBackOnGarbage) {
  testsupport::TempDir dir;
  TIniFile ini(dir.file("b.ini"));
  struct Case {
    const char* text;
    // A text must be a number from end to end: 12x gives the default, not 12. The dollar sign
    // marks hex as in Pascal, so $1F is 31. 4294967297 is 2^32 + 1 and would wrap to 1 if it were
    // cut to 32 bits.
    int expected;
  } cases[] = {{"12", 12}, {"-7", -7}, {"$1F", 31}, {"0x10", 16}, {"abc", 99}, {"", 99}, {"12x", 99},
               // Beyond an int: held to the nearest one, never wrapped round.
               {"4294967297", 2147483647}, {"-99999999999", -2147483647 - 1}, {"99999999999999999999", 2147483647}};
  for (auto& c : cases) {
    ASSERT_TRUE(ini.WriteString("S", "K", c.text));
    // The default 99 is none of the valid results, so getting it back shows that the text was
    // refused.
    EXPECT_EQ(ini.ReadInteger("S", "K", 99), c.expected) << c.text;
  }
}

TEST(IniFile, WritesGoThroughToTheFileAtOnce) {
  testsupport::TempDir dir;
  TIniFile a(dir.file("c.ini"));
  ASSERT_TRUE(a.WriteInteger("Tarsine", "NoEngine", 1));
  ASSERT_TRUE(a.WriteString("tarsine", "EngineIPAddress", "10.0.0.5"));
  TIniFile b(dir.file("c.ini"));
  EXPECT_EQ(b.ReadInteger("Tarsine", "NoEngine", 0), 1);
  EXPECT_EQ(b.ReadString("Tarsine", "EngineIPAddress", ""), "10.0.0.5");
  // The two writes spelled the section differently; they must land in one section, not two.
  EXPECT_EQ(b.ReadSections().size(), 1u);
  ASSERT_TRUE(a.DeleteKey("TARSINE", "noengine"));
  b.Reload();
  EXPECT_FALSE(b.ValueExists("Tarsine", "NoEngine"));
  ASSERT_TRUE(a.EraseSection("Tarsine"));
  b.Reload();
  EXPECT_FALSE(b.SectionExists("Tarsine"));
}

TEST(IniFile, WriteIntoMissingFolderFails) {
  testsupport::TempDir dir;
  // The write does not create missing folders; it reports the failure through its result.
  TIniFile ini(dir.file("no/such/folder.ini"));
  EXPECT_FALSE(ini.WriteString("S", "K", "V"));
}

// Writes inside an update reach the file once, at its end (the outermost
// one when they nest), and leave it as the same writes one by one would.
TEST(IniFile, AnUpdateWritesTheFileOnceAtItsEnd) {
  testsupport::TempDir dir;
  {
    std::ofstream f(dir.file("d.ini"));
    f << "[Tarsine]\r\nKept=1\r\nGone=2\r\n";
  }
  TIniFile a(dir.file("d.ini"));
  a.BeginUpdate();
  a.BeginUpdate();
  ASSERT_TRUE(a.WriteInteger("Tarsine", "AutoSaveTime", 12));
  ASSERT_TRUE(a.DeleteKey("Tarsine", "Gone"));
  ASSERT_TRUE(a.WriteString("Windows", "Main", "1,2,3,4,0"));
  EXPECT_EQ(a.ReadInteger("Tarsine", "AutoSaveTime", 0), 12) << "reads see the writes at once";
  // Closing the inner update succeeds although nothing is written yet; it just lowers the nesting.
  ASSERT_TRUE(a.EndUpdate());
  TIniFile b(dir.file("d.ini"));
  EXPECT_FALSE(b.ValueExists("Tarsine", "AutoSaveTime")) << "not yet: the outer update goes on";
  ASSERT_TRUE(a.EndUpdate());
  b.Reload();
  EXPECT_EQ(b.ReadInteger("Tarsine", "AutoSaveTime", 0), 12);
  EXPECT_EQ(b.ReadInteger("Tarsine", "Kept", 0), 1);
  EXPECT_FALSE(b.ValueExists("Tarsine", "Gone"));
  EXPECT_EQ(b.ReadString("Windows", "Main", ""), "1,2,3,4,0");
  // After the update, writes go through at once again.
  ASSERT_TRUE(a.WriteInteger("Tarsine", "Kept", 5));
  b.Reload();
  EXPECT_EQ(b.ReadInteger("Tarsine", "Kept", 0), 5);
}

TEST(IniFile, AnOwnerOnlyFileIsNeverReadableByOthersAndReplacesAWiderOne) {
  testsupport::TempDir dir;
  const std::string path = dir.file("private.ini");
  std::ofstream(path) << "[Old]\r\nKey=1\r\n";
  // Sets the wider mode explicitly, since the mode of a new file depends on the umask of whoever
  // runs the test.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  auto mode = [&path] {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
  };
  TIniFile a(path);
  // Set before the first write, because it is the write that gives the file its mode, 0600 in
  // place of 0644.
  a.OwnerOnly = true;
  ASSERT_TRUE(a.WriteString("Security", "Hash", "$6$x"));
  EXPECT_EQ(mode(), 0600u);
  // The batched path writes the file in EndUpdate, and it has to keep the narrow mode as well.
  a.BeginUpdate();
  a.WriteString("Security", "Other", "y");
  ASSERT_TRUE(a.EndUpdate());
  EXPECT_EQ(mode(), 0600u);
  TIniFile b(path);
  EXPECT_EQ(b.ReadString("Security", "Hash", ""), "$6$x");
  // Narrowing the mode must not cost content: the section written before the object existed is
  // still there.
  EXPECT_EQ(b.ReadInteger("Old", "Key", 0), 1) << "what stood there is kept";
}
