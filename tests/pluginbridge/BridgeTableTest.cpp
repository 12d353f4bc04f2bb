// The pending-command table, the command ids and the texts the replies
// are logged and named with, inside the bridge's own code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pluginbridge/WavesBridge.h"
#include "pluginbridge/WavesCommands.h"
#include "pluginbridge/WavesLog.h"
#include "pluginbridge/WavesReplies.h"
#include "tools/sim/pluginserver/PluginServerSim.h"

using namespace wavesbridge;

namespace {

// Reads the log as raw bytes. A file that could not be opened gives an empty string, so a search
// for an expected line then fails.
std::string TableLog(const std::filesystem::path& folder) {
  std::ifstream f(folder.string() + "/KelvraWaves.log", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Encodes with the simulator's own message builder and decodes with the bridge's parser, so the
// reply tests below start from wire bytes and not from a hand-filled tParsedOSC.
tParsedOSC TableParsed(const std::string& path, const std::vector<pluginsim::tArg>& args) {
  const std::vector<uint8_t> m = pluginsim::tPluginServerSim::OscMessage(path, args);
  tParsedOSC p;
  const int32_t n = static_cast<int32_t>(m.size());
  ParseOSCMessage(m.data(), n, p, n, n, 255);
  return p;
}

}  // namespace

TEST(BridgeTableTest, CommandIdsRunFromOneTo65535AndWrap) {
  ResetCommandIds();
  EXPECT_EQ(NextCommandId(), 1);
  EXPECT_EQ(NextCommandId(), 2);
  // The counter holds the id handed out last: 65534 makes the next one 65535, and the one after
  // that wraps to 1. This reaches the wrap without counting up to it.
  SetCommandIdCounter(65534);
  EXPECT_EQ(NextCommandId(), 65535);
  EXPECT_EQ(NextCommandId(), 1);
  ResetCommandIds();
}

TEST(BridgeTableTest, FiftySlotsThenUnmatchableAndControllerChangesNeverWait) {
  // The process id keeps parallel test runs out of one another's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("wavestable-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Mask 255 lets the message about the full table through; its text is checked in the file at the
  // end.
  WavesLogOpen(255, folder.string(), "Tarsine");
  ClearPendingCommands();
  // Refused and not stored, so it takes none of the slots: the fifty commands added next still
  // fit.
  EXPECT_FALSE(AddPendingCommand(1, 21, nullptr));
  EXPECT_FALSE(FindPendingCommand(1));
  // Ids 100 to 149 fill the table exactly.
  for (int32_t id = 100; id < 150; ++id) EXPECT_TRUE(AddPendingCommand(id, 9, &ResultCompletion));
  EXPECT_EQ(PendingCommandCount(), 50);
  // The fifty-first command is refused without pushing out an older entry. Its reply can no longer
  // be matched, which is what the log line checked below reports.
  EXPECT_FALSE(AddPendingCommand(150, 9, &ResultCompletion));
  EXPECT_FALSE(FindPendingCommand(150));
  // A freed slot is taken again.
  RemovePendingCommand(120);
  EXPECT_TRUE(AddPendingCommand(151, 9, &ResultCompletion));
  PendingCommand entry;
  ASSERT_TRUE(FindPendingCommand(151, &entry));
  // The entry in the reused slot must carry the new command's type and a retry count starting at
  // 0, with nothing left from command 120.
  EXPECT_EQ(entry.RequestType, 9);
  EXPECT_EQ(entry.RetryCount, 0);
  ClearPendingCommands();
  EXPECT_EQ(PendingCommandCount(), 0);
  // The log is state shared by the whole process, so it is closed before its folder is removed.
  WavesLogClose();
  EXPECT_NE(TableLog(folder).find("Unable to match any incoming responses for command number 150 as we have 50 "
                                  "responses waiting. Check Waves for any issues in processing these outstanding "
                                  "commands."),
            std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(BridgeTableTest, BusyAnswersAreRetriedOnlyForSessionsAndTheMode) {
  ClearPendingCommands();
  // Id and type are the same number here, so the checks below can name a command by its type.
  for (int32_t type : {1, 2, 3, 6, 7, 24}) AddPendingCommand(type, type, &ResultCompletion);
  for (int32_t type : {1, 2, 3, 6}) {
    // Four busy answers are each granted a retry and the fifth is refused. The count is kept per
    // command, as each of the four types gets its own full allowance.
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(RetryOnBusy(type)) << type << " " << k;
    EXPECT_FALSE(RetryOnBusy(type)) << type;
  }
  // Types 7 and 24 are in the table but get no retry at all, and 99 was never added, so an unknown
  // id is refused as well.
  EXPECT_FALSE(RetryOnBusy(7));
  EXPECT_FALSE(RetryOnBusy(24));
  EXPECT_FALSE(RetryOnBusy(99));
  ClearPendingCommands();
}

TEST(BridgeTableTest, UnhandledMessagesAreLoggedArgumentByArgument) {
  using pluginsim::tArg;
  // T and F carry no argument bytes. The arguments after them come out right only if the parser
  // does not step forward for these tags.
  const tParsedOSC m = TableParsed("/x/Odd", {tArg{'i', -7, ""}, tArg{'T', 0, ""}, tArg{'s', 0, "hello"},
                                              tArg{'F', 0, ""}, tArg{'i', 42, ""}});
  EXPECT_EQ(LogOSCInText(m), "[OSC in from /x/Odd, (Int32)-7, (Bool)TRUE, (String)hello, (Bool)FALSE, (Int32)42]");
  // Without arguments the closing bracket follows the address directly, with no comma left over.
  EXPECT_EQ(LogOSCInText(TableParsed("/x/None", {})), "[OSC in from /x/None]");
}

TEST(BridgeTableTest, MirrorStatusNames) {
  // The cases sit on the edges of the named ranges: 7 to 9 form a gap between the states and the
  // failures, and 37 and -1 lie just outside.
  const std::pair<int32_t, const char*> cases[] = {{0, "MirrorStatus_SyncSessionSendStarted"},
                                                   {4, "MirrorStatus_MirrorBroken"},
                                                   {5, "Mirror Established"},
                                                   {6, "Mirror Removed"},
                                                   {7, "Unknown"},
                                                   {8, "Unknown"},
                                                   {9, "Unknown"},
                                                   {10, "MirrorFailure_WrongUUID"},
                                                   {23, "MirrorFailure_AlreadyUnMirrored"},
                                                   {36, "MirrorFailure_SendSessionGenericRtpFailure"},
                                                   {37, "Unknown"},
                                                   {-1, "Unknown"}};
  for (const auto& c : cases) EXPECT_EQ(MirrorStatusName(c.first), c.second) << c.first;
}

TEST(BridgeTableTest, ResultsWithoutTheirTextBecomeInvalidControl) {
  using pluginsim::tArg;
  const tWavesResult full = ReadResult(TableParsed("/r", {tArg{'i', 4, ""}, tArg{'i', 0, ""}, tArg{'s', 0, "fine"}}));
  EXPECT_EQ(full.CommandId, 4);
  EXPECT_EQ(full.Code, 0);
  EXPECT_EQ(full.Message, "fine");
  // The code on the wire is 0, yet the result reads 3: a reply that lacks its text must not pass
  // as a success.
  const tWavesResult bare = ReadResult(TableParsed("/r", {tArg{'i', 4, ""}, tArg{'i', 0, ""}}));
  EXPECT_EQ(bare.Code, 3);
  EXPECT_EQ(bare.Message, "");
  // A text of 300 characters is cut to 255, while a shorter one such as "fine" arrives whole.
  const tWavesResult longText =
      ReadResult(TableParsed("/r", {tArg{'i', 4, ""}, tArg{'i', 2, ""}, tArg{'s', 0, std::string(300, 'm')}}));
  EXPECT_EQ(longText.Message, std::string(255, 'm'));
}
