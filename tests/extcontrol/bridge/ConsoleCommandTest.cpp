// The console command record and carrying it out on a real console.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/engine/AudioEngine.h"
#include "core/model/Controller.h"
#include "extcontrol/bridge/ConsoleCommand.h"
#include "platform/sys/Sys.h"
#include "support/ConsoleFixture.h"
#include "support/TempDir.h"

namespace {

TEST(MacroCommandRecord, BytesBothWays) {
  struct tCase {
    tMacroCommandRec Rec;
    std::vector<uint8_t> Bytes;
  };
  const std::vector<tCase> cases = {
      {tMacroCommandRec::Registry(203, 1800, 232, -1, 7),
       {20, 0, 203, 0, 232, 0, 0, 0x08, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0, 7, 0, 0, 0, 0, 0}},
      {tMacroCommandRec::Controller(1, tControlID(3, 12, 0, 5, 2), 264, 1, 1.0f),
       {20, 0, 1, 0, 3, 12, 0, 5, 2, 0x08, 0x01, 0, 0, 1, 0, 0, 0x80, 0x3F, 0, 0}},
      {tMacroCommandRec::Text(510, tControlID(0, 0, 0, 0x9B, 0x01), 0, "ab"),
       {17, 0, 0xFE, 0x01, 0, 0, 0, 0x9B, 0x01, 0, 0, 0, 0, 4, 2, 'a', 'b'}},
  };
  for (const tCase& c : cases) {
    EXPECT_EQ(std::vector<uint8_t>(c.Rec.Bytes.begin(), c.Rec.Bytes.end()), c.Bytes);
    tMacroCommandRec back;
    back.Bytes.assign(c.Bytes.begin(), c.Bytes.end());
    EXPECT_EQ(back.Size(), c.Rec.Size());
    EXPECT_EQ(back.CommandGroup(), c.Rec.CommandGroup());
    EXPECT_EQ(back.ControlID().ID32(), c.Rec.ControlID().ID32());
    EXPECT_EQ(back.ControlID().ChannelType, c.Rec.ControlID().ChannelType);
    EXPECT_EQ(back.Index(), c.Rec.Index());
    EXPECT_EQ(back.DataType(), c.Rec.DataType());
    EXPECT_EQ(back.IntValue(), c.Rec.IntValue());
  }
  EXPECT_EQ(cases[2].Rec.StringValue(), "ab");
  EXPECT_EQ(cases[1].Rec.FloatValue(), 1.0f);
}

class FileCommandPaths : public ::testing::Test {
protected:
  void SetUp() override { sys::SetProgramFolder(dir.path()); }
  void TearDown() override { sys::SetProgramFolder(""); }
  testsupport::TempDir dir;
};

TEST_F(FileCommandPaths, NamesResolveInsideProjectsOnly) {
  const std::string projects = dir.path() + "/projects/";
  std::filesystem::create_directories(projects);
  { std::ofstream(projects + "Show.SES") << "x"; }
  struct tCase {
    uint16_t ID;
    std::string Text;
    std::string Path;  // empty: refused
  };
  const std::vector<tCase> cases = {
      {411, "show", projects + "Show.SES"},
      {411, "Other", projects + "Other.ses"},
      {431, "kit", projects + "kit.pre"},
      {411, "x.SES.bak", projects + "x.SES.bak"},
      {411, projects + "show.ses", projects + "Show.SES"},
      {411, "../etc/passwd", ""},
      {411, "a/b", ""},
      {411, "a\\b", ""},
      {411, "C:evil", ""},
      {411, "..", ""},
      {411, "", ""},
  };
  for (const tCase& c : cases) EXPECT_EQ(ResolveFileCommandPath(c.ID, c.Text), c.Path) << c.Text;
}

class ControllerCommands : public consoletest::ConsoleWorld {};

TEST_F(ControllerCommands, RangesAndToggles) {
  tConsoleRec rec;
  rec.nInputs[0] = 8;
  Build(rec);
  TheConsole->CreateModules();
  auto fader = [](int n) {
    tChannel* c = TheConsole->FindChannel(1, uint16_t(n));
    tControlID id(3, 12, 0, 0, 0);
    id.SetIDhi(c->ChannelID());
    return c->FindController(id);
  };
  ASSERT_NE(fader(1), nullptr);
  struct tCase {
    uint8_t First;
    int32_t Index;
    std::vector<int> Moved;
  };
  const std::vector<tCase> cases = {{2, 4, {2, 3, 4}}, {5, 0, {5}}, {6, 6, {6}}, {7, 20, {7, 8}}};
  float v = 0.25f;
  for (const tCase& c : cases) {
    v += 0.05f;
    tMacroCommandRec r = tMacroCommandRec::Controller(1, tControlID(3, 12, 0, c.First, 1), c.Index, 1, v);
    ExecuteConsoleCommand(r, ccsMacro);
    for (int n = 1; n <= 8; ++n) {
      const bool moved = std::find(c.Moved.begin(), c.Moved.end(), n) != c.Moved.end();
      EXPECT_EQ(fader(n)->NextValue == v, moved) << int(c.First) << " channel " << n;
    }
  }
  WaitingForReply = true;
  tMacroCommandRec r = tMacroCommandRec::Controller(1, tControlID(3, 12, 0, 1, 1), 1, 1, 0.9f);
  ExecuteConsoleCommand(r, ccsMacro);
  WaitingForReply = false;
  EXPECT_NE(fader(1)->NextValue, 0.9f);
}

}  // namespace
