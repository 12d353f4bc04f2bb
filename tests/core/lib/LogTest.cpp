/*
 * Checks what the log writes and shows: the lines of Log.txt in a temporary folder, the choice of
 * categories, the timing messages, the counting of repeated lines and the change to a new file at
 * the size limit. The settings, the flags in Logging, TickCount and MessageProc are global, so the
 * fixture points them at its own folder and list before each test and resets them afterwards.
 * Tests set TickCount by hand where the number matters.
 */
#include "core/lib/Log.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "core/lib/Globals.h"
#include "support/TempDir.h"

namespace {
// Whether Text has Shape's form, where '9' stands for any digit.
bool HasShape(const std::string& Text, const std::string& Shape) {
  // Different lengths never match, so text before or behind the expected form fails too.
  if (Text.size() != Shape.size()) return false;
  for (size_t i = 0; i < Text.size(); ++i) {
    // The cast matters: isdigit is undefined for the negative values a plain char may have.
    const bool digit = std::isdigit(static_cast<unsigned char>(Text[i])) != 0;
    // A '9' in Shape takes any digit, while other characters, including other digits, must match
    // exactly: "99:0" takes "12:0" but not "12:5".
    if (Shape[i] == '9' ? !digit : Text[i] != Shape[i]) return false;
  }
  return true;
}

// Drops the line ends and keeps blank lines as empty strings, so the number of lines can be
// checked.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

class LogFixture : public ::testing::Test {
protected:
  // The folder is given as a function and the messages go to a lambda. Both hold this fixture's
  // address, so TearDown has to take them out before the fixture is gone.
  void SetUp() override {
    SetLogConsoleFolder([this] { return dir.path(); });
    SetLogConsoleName("Tarsine 64");
    saved = MessageProc;
    MessageProc = [this](const std::string& s) { shown.push_back(s); };
  }
  void TearDown() override {
    SetLogConsoleFolder(nullptr);
    SetLogConsoleName("");
    MessageProc = saved;
    SetLoggingCategories("");
    Logging.Timing = false;
    TickCount = 0;
    SetLogSizeLimit(kLogSizeLimit);
  }
  testsupport::TempDir dir;
  TMessageProc saved;
  std::vector<std::string> shown;
};
}  // namespace

TEST_F(LogFixture, FirstLineCreatesTheFileWithItsHeader) {
  TickCount = 1234;
  LogLine("Engine link up");
  LogLine("second");
  auto lines = ReadLines(dir.file("Log.txt"));
  // One header and two lines: the second call finds the file there and adds no header.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Tarsine 64 Log");
  EXPECT_TRUE(HasShape(lines[1], "9999-99-99 99:99:99 0000001234 Engine link up")) << lines[1];
}

TEST_F(LogFixture, ExistingFileIsAppendedWithoutANewHeader) {
  { std::ofstream(dir.file("Log.txt")) << "old line\n"; }
  // AppendToLogFile writes its text as it stands, without the time and tick count LogLine puts in
  // front, so an empty text becomes a blank line.
  AppendToLogFile("");
  AppendToLogFile("new");
  EXPECT_EQ(ReadLines(dir.file("Log.txt")), (std::vector<std::string>{"old line", "", "new"}));
}

TEST_F(LogFixture, TickCountTakesAtLeastTenPlaces) {
  // The space in front of the ten zeros shows that the padding is exactly ten wide; the largest
  // 32-bit count below has ten digits and needs none.
  EXPECT_NE(FormatLogLine("x", 0).find(" 0000000000 x"), std::string::npos);
  EXPECT_NE(FormatLogLine("x", 4294967295u).find(" 4294967295 x"), std::string::npos);
}

TEST_F(LogFixture, UnwritableFolderLosesTheLineQuietly) {
  SetLogConsoleFolder([this] { return dir.path() + "/missing/folder"; });
  EXPECT_NO_THROW(LogLine("lost"));
}

TEST_F(LogFixture, CategoriesComeFromTheFirstLetter) {
  // Each value is judged by its first letter in either case. A null category means that none may
  // be on, and errors tells whether both error flags are on, which holds for any value but the
  // empty one, even an unknown letter such as x.
  struct Case {
    const char* value;
    std::atomic<bool>* category;
    bool errors;
  } cases[] = {
      {"Serial", &Logging.Serial, true},   {"a", &Logging.Engine, true},
      {"d", &Logging.CardSlots, true},     {"NET", &Logging.Network, true},
      {"optocore", &Logging.Optocore, true}, {"r", &Logging.Recovery, true},
      {"T", &Logging.RTTrace, true},       {"w", &Logging.PluginServer, true},
      {"x", nullptr, true},                {"", nullptr, false},
  };
  std::atomic<bool>* all[] = {&Logging.Engine,   &Logging.CardSlots, &Logging.Network,
                              &Logging.Optocore, &Logging.Recovery,  &Logging.Serial,
                              &Logging.RTTrace,  &Logging.PluginServer};
  for (auto& c : cases) {
    SetLoggingCategories("a");  // a previous value must not linger
    SetLoggingCategories(c.value);
    // Checks the other categories too: each must be on exactly when it is the expected one.
    for (auto* cat : all) EXPECT_EQ(cat->load(), cat == c.category) << c.value;
    EXPECT_EQ(Logging.SurfaceErrors.load(), c.errors) << c.value;
    EXPECT_EQ(Logging.EngineErrors.load(), c.errors) << c.value;
  }
}

TEST_F(LogFixture, LogTextShownOnlyForTheDisplayedCategories) {
  SetLoggingCategories("");
  EXPECT_FALSE(LogTextShown());
  // These three are on, yet their text is not among what is displayed, so they don't count.
  Logging.CardSlots = true;
  Logging.Recovery = true;
  Logging.PluginServer = true;
  EXPECT_FALSE(LogTextShown());
  Logging.EngineMeters = true;
  EXPECT_TRUE(LogTextShown());
  Logging.EngineMeters = false;
  // Selects no category but turns the error flags on, and that is enough for text to be shown.
  SetLoggingCategories("x");
  EXPECT_TRUE(LogTextShown());
}

TEST_F(LogFixture, TimingLines) {
  TickCount = 100;
  StartTiming();
  // 25 ticks after the start; a tick counts as 10 ms, hence the 250ms below.
  TickCount = 125;
  // Timing is still off, so this must show nothing.
  LogTiming("LoadSession");
  EXPECT_TRUE(shown.empty());
  SetTimingEnabled(1);
  LogTiming("LoadSession");
  // A name longer than 31 characters is cut to 31.
  LogTiming(std::string(40, 'N'));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Timed LoadSession = 250ms");
  EXPECT_EQ(shown[1], "Timed " + std::string(31, 'N') + " = 250ms");
  // 1 switches timing on and 2 switches it off.
  SetTimingEnabled(2);
  EXPECT_FALSE(Logging.Timing.load());
  // Timing never writes the log file.
  EXPECT_FALSE(std::ifstream(dir.file("Log.txt")).good());
}

// A fault that repeats fast writes its line once a second, with the count of
// the lines not written before the next line that is.
TEST_F(LogFixture, ALineRepeatedWithinASecondIsCountedNotRepeated) {
  for (int i = 0; i < 100; ++i) LogLine("Streamer sequence error: 0007 received instead of 0005");
  LogLine("Engine link up");
  LogLine("Engine link up again");
  auto lines = ReadLines(dir.file("Log.txt"));
  // The header, the first of the 100 equal lines, the note about the other 99, and the two lines
  // after them. The note is written only when a different line arrives, and in front of it.
  ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
  EXPECT_TRUE(HasShape(lines[1], "9999-99-99 99:99:99 9999999999 Streamer sequence error: 0007 received instead of 0005"))
      << lines[1];
  EXPECT_TRUE(HasShape(lines[2], "9999-99-99 99:99:99 9999999999 (last line repeated 99 more times)")) << lines[2];
  EXPECT_TRUE(HasShape(lines[3], "9999-99-99 99:99:99 9999999999 Engine link up")) << lines[3];
  EXPECT_TRUE(HasShape(lines[4], "9999-99-99 99:99:99 9999999999 Engine link up again")) << lines[4];
}

// The log rolls over at its size: the full file is kept as the previous
// log, a new one begins with its header, and no line is lost between them.
TEST_F(LogFixture, TheLogRollsOverAtItsSizeKeepingThePreviousFile) {
  SetLogSizeLimit(4096);
  constexpr int kLines = 300;
  // With its time stamp each line takes about 80 bytes, so 300 lines fill the 4096-byte limit
  // several times, and only the last two files remain to be checked.
  for (int i = 0; i < kLines; ++i) LogLine("line " + std::to_string(i) + std::string(40, '.'));
  const auto current = ReadLines(dir.file("Log.txt"));
  const auto previous = ReadLines(PreviousLogFileName(dir.file("Log.txt")));
  EXPECT_EQ(PreviousLogFileName(dir.file("Log.txt")), dir.file("Log.old.txt"));
  EXPECT_LE(std::filesystem::file_size(dir.file("Log.txt")), 4096u);
  EXPECT_LE(std::filesystem::file_size(dir.file("Log.old.txt")), 4096u);
  ASSERT_GE(current.size(), 2u);
  ASSERT_GE(previous.size(), 2u);
  EXPECT_EQ(current[0], "Tarsine 64 Log");
  EXPECT_EQ(previous[0], "Tarsine 64 Log");
  auto number = [](const std::string& line) {
    const auto p = line.find("line ");
    // Skips the five characters of "line "; stoi then stops at the first dot.
    return std::stoi(line.substr(p + 5));
  };
  EXPECT_EQ(number(current.back()), kLines - 1);
  // Index 0 is the header, so the first numbered line of the new file must directly follow the
  // last one of the previous file.
  EXPECT_EQ(number(current[1]), number(previous.back()) + 1);
}
