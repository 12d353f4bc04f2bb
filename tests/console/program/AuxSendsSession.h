// The session the aux sends whole-system tests start the console from:
// sixteen inputs to eighteen auxes (twelve mono, six stereo), so that a
// grid of nodes has two rows; and how the engine hears a send.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/sessions/SessionFile.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "screens/monitoring/GroupToGroup.h"
#include "snapshots/PivexProcessors.h"
#include "support/ConsoleFixture.h"

// A named namespace: the program tests share unity units.
namespace auxsendsprogram {

// The session's auxes: twelve mono and six stereo, two rows of the grid.
inline constexpr int kMonoAuxes = 12, kStereoAuxes = 6, kAuxes = kMonoAuxes + kStereoAuxes;
inline constexpr int kInputs = 16;
// A send is a feed of the engine's mixing block: its gain and its switch
// (1 holds the feed back, 0 lets it through) are parameters of the send's
// engine ID, on the aux's buss as band.
inline constexpr uint16_t kFeedGain = 36, kFeedSwitch = 37;
inline constexpr uint32_t kFeedThrough = 0;

// The session the console starts from, written by a console built here;
// each (input, aux) of PivexSends (both counted from 0) carries a Pivex
// processor, saved with the session.
inline void WriteStartupSession(const std::string& Home, const std::vector<std::pair<int, int>>& PivexSends = {}) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  // Groups carry their feed matrices, and the console its processor
  // group, as in the program.
  InstallGroupToGroupSources();
  InstallPivexProcessors();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.nInputs[0] = kInputs;
  ConsoleRec.nAuxes[0] = kMonoAuxes;
  ConsoleRec.nAuxes[1] = kStereoAuxes;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  for (const auto& [input, aux] : PivexSends) {
    ASSERT_NE(tPivexProcessors::Find(), nullptr);
    tAuxSendModule* send = PivexSendOf(uint16_t(cgInputs1 << 8 | input), aux);
    ASSERT_NE(send, nullptr) << "input " << input << ", aux " << aux;
    ASSERT_TRUE(tPivexProcessors::Find()->AddProcessor(send)) << "input " << input << ", aux " << aux;
  }
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

}  // namespace auxsendsprogram
