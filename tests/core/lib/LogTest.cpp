#include "core/lib/Log.h"

#include <cctype>
#include <fstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "core/lib/Globals.h"
#include "support/TempDir.h"

namespace {
// Whether Text has Shape's form, where '9' stands for any digit.
bool HasShape(const std::string& Text, const std::string& Shape) {
  if (Text.size() != Shape.size()) return false;
  for (size_t i = 0; i < Text.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(Text[i])) != 0;
    if (Shape[i] == '9' ? !digit : Text[i] != Shape[i]) return false;
  }
  return true;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

class LogFixture : public ::testing::Test {
protected:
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
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Tarsine 64 Log");
  EXPECT_TRUE(HasShape(lines[1], "9999-99-99 99:99:99 0000001234 Engine link up")) << lines[1];
}

TEST_F(LogFixture, ExistingFileIsAppendedWithoutANewHeader) {
  { std::ofstream(dir.file("Log.txt")) << "old line\n"; }
  AppendToLogFile("");
  AppendToLogFile("new");
  EXPECT_EQ(ReadLines(dir.file("Log.txt")), (std::vector<std::string>{"old line", "", "new"}));
}

TEST_F(LogFixture, TickCountTakesAtLeastTenPlaces) {
  EXPECT_NE(FormatLogLine("x", 0).find(" 0000000000 x"), std::string::npos);
  EXPECT_NE(FormatLogLine("x", 4294967295u).find(" 4294967295 x"), std::string::npos);
}

TEST_F(LogFixture, UnwritableFolderLosesTheLineQuietly) {
  SetLogConsoleFolder([this] { return dir.path() + "/missing/folder"; });
  EXPECT_NO_THROW(LogLine("lost"));
}

TEST_F(LogFixture, CategoriesComeFromTheFirstLetter) {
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
    for (auto* cat : all) EXPECT_EQ(cat->load(), cat == c.category) << c.value;
    EXPECT_EQ(Logging.SurfaceErrors.load(), c.errors) << c.value;
    EXPECT_EQ(Logging.EngineErrors.load(), c.errors) << c.value;
  }
}

TEST_F(LogFixture, LogTextShownOnlyForTheDisplayedCategories) {
  SetLoggingCategories("");
  EXPECT_FALSE(LogTextShown());
  Logging.CardSlots = true;
  Logging.Recovery = true;
  Logging.PluginServer = true;
  EXPECT_FALSE(LogTextShown());
  Logging.EngineMeters = true;
  EXPECT_TRUE(LogTextShown());
  Logging.EngineMeters = false;
  SetLoggingCategories("x");
  EXPECT_TRUE(LogTextShown());
}

TEST_F(LogFixture, TimingLines) {
  TickCount = 100;
  StartTiming();
  TickCount = 125;
  LogTiming("LoadSession");
  EXPECT_TRUE(shown.empty());
  SetTimingEnabled(1);
  LogTiming("LoadSession");
  LogTiming(std::string(40, 'N'));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Timed LoadSession = 250ms");
  EXPECT_EQ(shown[1], "Timed " + std::string(31, 'N') + " = 250ms");
  SetTimingEnabled(2);
  EXPECT_FALSE(Logging.Timing.load());
  // Timing never writes the log file.
  EXPECT_FALSE(std::ifstream(dir.file("Log.txt")).good());
}
