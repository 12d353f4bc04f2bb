/*
 * Checks the Waves log: which levels a mask lets through, the format of time and header, and the
 * files written to disk. The logger is one shared object behind free functions, opened with a
 * mask, a folder and a program name and then fed through WavesLogging. The file tests therefore
 * give each test a folder of its own and close the log when the test ends. A second, legacy log
 * can be switched on beside the main one and takes lines under its own rules.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pluginbridge/WavesLog.h"

using namespace wavesbridge;

namespace {

// A missing file reads as an empty string, so a check that a text is absent also holds when no
// file was made.
std::string ReadLogFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class WavesLogFolder : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("waveslog-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left, since old lines would confuse the
    // searches.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // Closing comes first, so no log file is still in use when its folder is deleted. Tests that
    // have already closed the log pass through here too, so closing twice must work.
    WavesLogClose();
    std::filesystem::remove_all(folder_);
  }
  std::string Folder() const { return folder_.string(); }
  // The file name constant is appended with no separator, so it has to bring its own.
  std::string Main() const { return ReadLogFile(Folder() + kWavesLogFile); }
  std::string Legacy() const { return ReadLogFile(Folder() + kWavesLegacyLogFile); }
  std::filesystem::path folder_;
};

}  // namespace

TEST(WavesLogFilterTest, MaskLetsTheLevelsThrough) {
  // A level passes when the mask holds all of its bits. Mask 254 lacks bit 1, so level 2 passes
  // while 1 and 255 do not; bits above the low eight, as in 0x100, let none of these levels
  // through.
  struct Case {
    int32_t mask;
    bool l1, l2, l255;
  } cases[] = {{0, false, false, false}, {1, true, false, false},  {2, false, true, false},
               {3, true, true, false},   {255, true, true, true},   {254, false, true, false},
               {0x1FF, true, true, true}, {0x100, false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(WavesLogPasses(c.mask, 1), c.l1) << c.mask;
    EXPECT_EQ(WavesLogPasses(c.mask, 2), c.l2) << c.mask;
    EXPECT_EQ(WavesLogPasses(c.mask, 255), c.l255) << c.mask;
  }
}

TEST(WavesLogFilterTest, TimeAndHeaderFormats) {
  std::tm t{};
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  // Hours, minutes and seconds are padded to two digits and the milliseconds to three.
  EXPECT_EQ(WavesLogTime(t, 42), "09:05:07:042");
  const std::string header = WavesLogHeader("Tarsine");
  EXPECT_EQ(header.rfind("Tarsine Kelvra Waves Log. Software version : ", 0), 0u) << header;
  EXPECT_NE(header.find(". DLL version : "), std::string::npos);
}

TEST_F(WavesLogFolder, OpenStartsTheMainLogWithItsHeaderAndFiltersLines) {
  // Mask 2 passes level 2 alone: level 1 has a different bit, and 255 needs bits the mask lacks.
  WavesLogOpen(2, Folder(), "Tarsine");
  wavesbridge::WavesLogging(1, "level one");
  wavesbridge::WavesLogging(2, "level two");
  wavesbridge::WavesLogging(255, "level all");
  const std::string text = Main();
  EXPECT_EQ(text.rfind(WavesLogHeader("Tarsine") + "\r\n", 0), 0u);
  EXPECT_EQ(text.find("level one"), std::string::npos);
  EXPECT_EQ(text.find("level all"), std::string::npos);
  const size_t at = text.find(", level two\r\n");
  // Must stop the test here: with npos the substr below would start far past the end and throw.
  ASSERT_NE(at, std::string::npos);
  // "hh:mm:ss:zzz" leads the line.
  const std::string line = text.substr(at - 12, 12);
  EXPECT_EQ(line[2], ':');
  EXPECT_EQ(line[5], ':');
  EXPECT_EQ(line[8], ':');
}

TEST_F(WavesLogFolder, MaskZeroMakesNoFile) {
  WavesLogOpen(0, Folder(), "Tarsine");
  wavesbridge::WavesLogging(1, "nothing");
  EXPECT_FALSE(std::filesystem::exists(Folder() + kWavesLogFile));
}

TEST_F(WavesLogFolder, ADeletedLogComesBackWithItsHeader) {
  WavesLogOpen(255, Folder(), "Tarsine");
  // The next line has to create the file again and write the header before itself, so a log never
  // starts in the middle.
  std::filesystem::remove(Folder() + kWavesLogFile);
  wavesbridge::WavesLogging(1, "again");
  const std::string text = Main();
  EXPECT_EQ(text.rfind(WavesLogHeader("Tarsine"), 0), 0u);
  EXPECT_NE(text.find(", again\r\n"), std::string::npos);
}

TEST_F(WavesLogFolder, LegacyLogTakesEveryLineUntilDisabled) {
  WavesLogOpen(1, Folder(), "Tarsine");
  // The temporary stream is closed at the end of this statement, so the old file is complete on
  // disk before legacy logging starts and has to replace it.
  std::ofstream(Folder() + kWavesLegacyLogFile) << "old contents";
  wavesbridge::EnableWavesOSCLogging(Folder(), "Other");
  // Level 255 does not pass the main log's mask of 1, yet the legacy log takes it. This one line
  // shows both that the legacy log ignores the mask and that the main log still applies it.
  wavesbridge::WavesLogging(255, "into legacy");
  wavesbridge::DisableWavesOSCLogging();
  wavesbridge::WavesLogging(1, "after disable");
  const std::string legacy = Legacy();
  EXPECT_EQ(legacy.find("old contents"), std::string::npos);
  EXPECT_EQ(legacy.rfind(WavesLogHeader("Other"), 0), 0u);
  EXPECT_NE(legacy.find("================Start Legacy Logging=================="), std::string::npos);
  EXPECT_NE(legacy.find(", into legacy\r\n"), std::string::npos);
  EXPECT_NE(legacy.find("================End Legacy Logging=================="), std::string::npos);
  EXPECT_EQ(legacy.find("after disable"), std::string::npos);
  EXPECT_EQ(Main().find("into legacy"), std::string::npos);
}

TEST_F(WavesLogFolder, NothingIsLoggedAfterClose) {
  WavesLogOpen(255, Folder(), "Tarsine");
  WavesLogClose();
  wavesbridge::WavesLogging(1, "closed");
  EXPECT_EQ(Main().find("closed"), std::string::npos);
}

TEST_F(WavesLogFolder, AnUnwritableFolderMeansNoLog) {
  WavesLogOpen(255, Folder() + "/missing/deeper", "Tarsine");
  wavesbridge::WavesLogging(1, "nowhere");
  // The logger does not create missing folders; it goes without a log, and the WavesLogging call
  // above must still return normally.
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/missing"));
}
