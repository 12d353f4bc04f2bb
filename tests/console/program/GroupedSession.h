// The session both group-to-group program tests start from: a stereo group
// (the console's first) routed into a 5.1 group (its second), beside a few
// inputs. The console is left built so that a test can add to it before it
// saves the session.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "screens/monitoring/GroupToGroup.h"
#include "support/ConsoleFixture.h"

namespace programtest {

constexpr uint16_t kStereoGroup = 0x0600, kSurroundGroup = 0x0601;
constexpr uint8_t kRouteToGroup = 9;

// Builds the console of the session in Home; the two groups come back.
inline void BuildStereoInto51Console(const std::string& Home, tChannel*& Stereo, tChannel*& Wide) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  InstallGroupToGroupSources();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.nInputs[0] = 4;
  for (auto& n : ConsoleRec.nGroups) n = 0;
  ConsoleRec.nGroups[1] = 1;
  ConsoleRec.nGroups[5] = 1;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  Stereo = TheConsole->FindChannelID(kStereoGroup);
  Wide = TheConsole->FindChannelID(kSurroundGroup);
  ASSERT_TRUE(Stereo && Wide);
  ASSERT_EQ(Stereo->StereoMode(), smStereo);
  ASSERT_EQ(Wide->StereoMode(), sm51);
  tController* route = Stereo->FindModule(mtGroupSend, 0)->FindController(uint8_t(kSurroundGroup & 0xFF), kRouteToGroup);
  ASSERT_NE(route, nullptr);
  route->SetOutputValue(true, true, 1.0f);
}

}  // namespace programtest
