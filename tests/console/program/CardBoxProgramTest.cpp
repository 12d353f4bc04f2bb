// An interface box in the normal run: the console starts from a session
// whose rack 3 is the first half of a box with its network card; when the
// box reports itself on its port, the console names every output socket to
// the box, one message in flight, each acknowledged before the next, then
// asks for the box's names and status, and takes the status the box gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "NormalRun.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/Console.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "core/model/RackTable.h"
#include "support/ConsoleFixture.h"

namespace {

using namespace std::chrono_literals;
using programtest::NormalRun;
using programtest::WaitUntil;

constexpr int kBoxRack = 3, kBoxPort = 5;
constexpr uint8_t kNetworkCard = 34, kBoxStatus = 0x2C;

// The startup session of the run: the new console's racks, rack 3 an
// interface box; gives the box messages its output names must make.
std::vector<std::string> WriteBoxSession(const std::string& Home) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  tRackRec& r = RackTable[kBoxRack];
  r.RackType = 8;
  r.ConnectState = RackConnect::FullControl;
  r.Flags &= uint8_t(~(RackFlag::Present | RackFlag::Answers));
  SetRackShared(kBoxRack, false);
  for (int s = 9; s <= 15; ++s) r.Slots[s][0] = kNetworkCard;
  std::vector<std::string> names;
  const tGroup* outputs = tConsole::FindGroup(uint8_t(RackOutputSocketGroup(kBoxRack)));
  // Each output keeps the default name its card gives it.
  for (int32_t i = 0; outputs && i < outputs->Count(); ++i)
    names.push_back(std::string(1, char(0x80)) + char(uint8_t(i)) + SocketName(outputs->Channel(i)->ID()));
  EXPECT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
  return names;
}

}  // namespace

TEST(CardBoxProgram, TheBoxGetsEveryOutputNameAcknowledgedAndGivesItsStatus) {
  NormalRun run;
  const std::vector<std::string> names = WriteBoxSession(run.Home());
  ASSERT_EQ(names.size(), 56u);
  run.engine.SetBox(kBoxPort, {true, kBoxStatus});
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why << "\n" << run.Log() << programtest::ShownWindowsText();
  ASSERT_TRUE(WaitUntil(
      [&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; },
      20s * programtest::kSlow))
      << run.Log();
  // The box reports itself on its port: its rack comes on line.
  std::vector<uint8_t> report(48, 0);
  report[0] = 14;
  report[1] = 12;
  report[4] = 8;
  // A message the box has not acknowledged in time goes again (a loaded
  // machine can delay the answer past the wait): the box sees it twice in a
  // row, never out of order.
  const auto box = [&] {
    std::vector<std::string> all = run.engine.BoxMessages(kBoxPort);
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (box().empty()) run.engine.SendRackDeviceData(kBoxPort, report);
        return box().size() >= names.size() + 2;
      },
      30s * programtest::kSlow))
      << box().size() << " box messages\n" << run.Log();
  const std::vector<std::string> got = box();
  // The names, byte for byte, in socket order, then the requests for the
  // box's names and status.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(got[i], names[i]) << "socket " << i;
  EXPECT_EQ(got[names.size()], std::string(1, char(0x81)));
  EXPECT_EQ(got[names.size() + 1], std::string(1, char(0x83)));
  // The status the box answered with is acknowledged.
  EXPECT_TRUE(WaitUntil([&] { return box().size() >= names.size() + 3; }, 10s * programtest::kSlow));
  EXPECT_EQ(box().back(), std::string(1, char(0x82)));
  EXPECT_EQ(run.engine.BoxRefused(kBoxPort), 0);
  EXPECT_EQ(run.Log().find("KCI retries"), std::string::npos) << run.Log();
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
