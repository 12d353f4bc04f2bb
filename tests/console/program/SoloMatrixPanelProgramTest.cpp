// The solo mix panel in the normal run, as an operator reaches it: a
// session of a stereo and a 5.1 group; the channel list (opened on the
// master screen by a peer) unfolds its solo busses, and in edit mode solo
// buss 1's main-input cell opens its no-solo set-up. With the list closed
// again, "View Solos" from the peer shows the solo strips, and solo buss
// 1's "up/down mix" key opens the solo mix panel. Its "5.1" key shows the
// six legs of the 5.1 source; a touch on the first leg's node into each
// solo buss's width (stereo for buss 1, mono for buss 2) switches it off,
// and the engine simulator hears that buss's solo feed gain from the 5.1
// group's first leg go to 0, and no solo feed of the stereo group.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Group.h"
#include "screens/monitoring/ChannelFeeds.h"
#include "screens/monitoring/NoSoloSetup.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/monitoring/GroupToGroupForm.h"
#include "screens/monitoring/SoloChannelForm.h"
#include "ui/kit/Indicators32.h"
#include "support/ConsoleFixture.h"
#include "tools/sim/netpeer/NetPeerSim.h"

// A named namespace: the program tests share unity units.
namespace solomatrixprogram {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr uint16_t kChannelListID = 1710, kViewSolosID = 3200;
constexpr uint16_t kStereoGroup = 0x0600, kSurroundGroup = 0x0601;
// A solo buss's feed gain from a soloed channel's leg: the buss feed
// block's gain, banded by the buss's leg (below the band's section bits).
constexpr uint16_t kSoloFeedGain = 4 << 8 | 36, kBandLeg = 0x0FFF;

// The channel list (1011 by 735) with its foot on the master screen's foot,
// its grid of rows of 26 below a heading row; the edit key at its foot.
constexpr int kListTop = 768 - 735;
constexpr int kGridLeft = 4, kGridTop = 30, kRowHeight = 26;
constexpr int kNumberX = kGridLeft + 44 / 2, kMainInputX = kGridLeft + 44 + 130 + 80 / 2;
constexpr int kEditKeyX = 68 + 30, kEditKeyY = kListTop + 735 - 34 + 14;
// The list's group rows in its order, one per channel type the console has.
constexpr uint8_t kListOrder[] = {1, 20, 5, 6, 16, 10, 18, 13, 12, 11};
constexpr int RowTop(int Row) { return kListTop + kGridTop + Row * kRowHeight; }
// The set-up beside the main-input column, its top at the row's top
// unless it would pass the grid's foot (the grid's top 4 below the
// heading row's); one too tall for the grid stands on the list's foot.
constexpr int kSetupLeft = kGridLeft + 1 + 44 + 130 + 80;
constexpr int kGridHead = kGridTop - kRowHeight, kGridFoot = kGridHead + 668, kListHeight = 735;
int SetupTop(int Row, int Height) {
  int top = std::min(RowTop(Row) - kListTop, kGridFoot - Height);
  if (top < kGridHead) top = kListHeight - Height;
  return top + kListTop;
}
// Solo buss 1's strip at its place, solo 2's right of it; its "up/down
// mix" key at 86, 370 (70 by 26) within it.
constexpr int kSolo1Left = TSoloChannelForm::kLeft, kSoloTop = TSoloChannelForm::kTop;
constexpr int kSoloWidth = TSoloChannelForm::kWidth, kSoloHeight = TSoloChannelForm::kHeight;
constexpr int kSoloMixKeyX = kSolo1Left + 86 + 70 / 2, kSoloMixKeyY = kSoloTop + 370 + 26 / 2;
// The solo mix panel at the strip's left and just below the key, kept on
// the screen: its foot on the screen's foot.
constexpr int kPanelLeft = kSolo1Left;
constexpr int kPanelTop = std::min(kSoloTop + 370 + 26, 768 - TGroupToGroupForm::kHeight);

// What the session gives the test: the list's rows and the engine channels.
struct tSession {
  int SoloHeaderRow = 0;
  uint16_t SurroundChannel = 0, StereoChannel = 0;  // the groups' first engine channels
  std::vector<std::pair<uint16_t, int>> Busses;     // each solo buss's first engine channel and width
  // The no-solo set-up of this console: its height (it grows with the buss
  // types listed).
  int SetupHeight = 0;
};

// The stereo and the 5.1 group, the console type's solo busses.
void WriteSession(const std::string& Home, tSession& Out) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  InstallGroupToGroupSources();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.nInputs.fill(0);
  ConsoleRec.nInputs[0] = 2;
  ConsoleRec.nGroups.fill(0);
  ConsoleRec.nGroups[1] = 1;
  ConsoleRec.nGroups[5] = 1;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  const tChannel* stereo = TheConsole->FindChannelID(kStereoGroup);
  const tChannel* wide = TheConsole->FindChannelID(kSurroundGroup);
  ASSERT_TRUE(stereo && wide);
  ASSERT_EQ(wide->StereoMode(), 6);
  Out.StereoChannel = uint16_t(stereo->nAudioChannel);
  Out.SurroundChannel = uint16_t(wide->nAudioChannel);
  int row = 1;
  for (uint8_t type : kListOrder) {
    tGroup* g = TheConsole->FindGroup(type);
    if (!g || g->Count() == 0) continue;
    if (type == cgSolo) Out.SoloHeaderRow = row;
    ++row;
  }
  tGroup* solos = TheConsole->FindGroup(cgSolo);
  ASSERT_TRUE(solos && solos->Count() == 2) << "the console has both solo busses";
  for (int i = 0; i < solos->Count(); ++i)
    Out.Busses.push_back({uint16_t(solos->Channel(i)->nAudioChannel), std::max<int>(1, solos->Channel(i)->StereoMode())});
  {
    // The set-up as the program makes it for this console.
    ui::TForm host(nullptr);
    auto* setup = new TNoSoloSetupForm(&host);
    setup->SetChannel(solos->Channel(0));
    Out.SetupHeight = setup->Height();
    delete setup;
  }
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

// The last solo feed gain heard from an engine channel into one, if any;
// and whether any came from a group's legs at all.
std::optional<float> FeedGain(const std::vector<enginesim::SimMessage>& Received, uint16_t From, uint16_t To) {
  std::optional<float> out;
  for (const auto& m : Received)
    if (m.Words.size() > 4 && m.ID() == kSoloFeedGain && (m.Band() & kBandLeg) == To && m.Channel() == From)
      out = enginesim::BitsFloat(m.Data(0));
  return out;
}
// The solo feed gains heard, for a failure's message.
std::string SoloFeeds(const std::vector<enginesim::SimMessage>& Received) {
  std::string out;
  for (const auto& [a, w] : programtest::LastWords(Received))
    if (std::get<0>(a) == kSoloFeedGain)
      out += " " + std::to_string(std::get<2>(a)) + ">" + std::to_string(std::get<1>(a) & kBandLeg) + "=" +
             std::to_string(enginesim::BitsFloat(w));
  return out.empty() ? " none" : out;
}
bool HeardFrom(const std::vector<enginesim::SimMessage>& Received, uint16_t First, int Legs) {
  for (const auto& m : Received)
    if (m.Words.size() > 4 && m.ID() == kSoloFeedGain && m.Channel() >= First &&
        m.Channel() < First + Legs)
      return true;
  return false;
}

TEST(SoloMatrixPanelProgram, FromSoloBussOnesStripTheFiveOneNodeReachesBothSoloBusses) {
  NormalRun run;
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n";
  tSession session;
  ASSERT_NO_FATAL_FAILURE(WriteSession(run.Home(), session));
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_TRUE(programtest::StartJoinedBySecondConsole(run, peer)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; }, 20s * kSlow))
      << run.Log();
  const ShownForm& master = run.master;
  auto area = [&](int Left, int Top, int Width, int Height) {
    ui::WindowSystemRaiseTitled("Tarsine5 Master screen");
    return programtest::FormArea(master, Left, Top, Width, Height);
  };
  auto press = [&](int X, int Y) {
    ui::WindowSystemRaiseTitled("Tarsine5 Master screen");
    return programtest::ClickAt(master, X, Y);
  };

  // The list, its groups folded; the solo row unfolds the solo busses.
  const int header = session.SoloHeaderRow, buss1 = header + 1;
  auto rows = [&] { return area(kGridLeft, RowTop(1), 900, (header + 2) * kRowHeight); };
  const std::vector<uint32_t> bare = rows();
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kChannelListID, 0, 0, 1)));
  std::vector<uint32_t> folded;
  ASSERT_TRUE(WaitUntil([&] { return rows() != bare; }, 10s * kSlow)) << "no channel list\n" << run.Log();
  auto buss1Row = [&] { return area(kGridLeft, RowTop(buss1), 900, kRowHeight); };
  ASSERT_TRUE(programtest::AreaSettles(buss1Row, folded));
  ASSERT_TRUE(press(kNumberX, RowTop(header) + kRowHeight / 2));
  ASSERT_TRUE(WaitUntil([&] { return buss1Row() != folded; }, 10s * kSlow)) << "the solo busses stayed folded";

  // Edit mode: solo buss 1's main-input cell opens the no-solo set-up.
  ASSERT_TRUE(press(kEditKeyX, kEditKeyY));
  auto setupArea = [&] {
    return area(kSetupLeft + 2, SetupTop(buss1, session.SetupHeight) + 2, TNoSoloSetupForm::kWidth - 4,
                session.SetupHeight - 4);
  };
  std::vector<uint32_t> noSetup;
  ASSERT_TRUE(programtest::AreaSettles(setupArea, noSetup));
  ASSERT_TRUE(programtest::TouchUntilChanged(master, kMainInputX, RowTop(buss1) + kRowHeight / 2, setupArea, noSetup, 3))
      << "solo buss 1's main-input cell opened no set-up (of height " << session.SetupHeight << " at "
      << SetupTop(buss1, session.SetupHeight) << ")\n" << run.Log();

  // The list closed takes its set-up (its rows give way to what the
  // screen showed before it); "View Solos" shows the solo strips.
  std::vector<uint32_t> listShown;
  ASSERT_TRUE(programtest::AreaSettles(rows, listShown));
  const size_t listed = programtest::Differing(listShown, bare);
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kChannelListID, 0, 0, 0)));
  ASSERT_TRUE(WaitUntil([&] { return programtest::Differing(rows(), listShown) > listed / 2; }, 10s * kSlow))
      << "the channel list stayed\n" << run.Log();
  auto strips = [&] { return area(kSolo1Left, kSoloTop, 2 * kSoloWidth, kSoloHeight); };
  std::vector<uint32_t> noStrips;
  ASSERT_TRUE(programtest::AreaSettles(strips, noStrips));
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kViewSolosID, 0, 0, 1)));
  ASSERT_TRUE(WaitUntil([&] { return programtest::Differing(strips(), noStrips) > noStrips.size() / 4; }, 10s * kSlow))
      << "\"View Solos\" showed no solo strips\n" << run.Log();

  // Solo buss 1's "up/down mix" key: the solo mix panel, on stereo.
  const int panelTop = kPanelTop;
  auto panelArea = [&] { return area(kPanelLeft + 2, panelTop + 2, TGroupToGroupForm::kWidth - 4, TGroupToGroupForm::kHeight - 4); };
  std::vector<uint32_t> noPanel;
  ASSERT_TRUE(programtest::AreaSettles(panelArea, noPanel));
  ASSERT_TRUE(programtest::TouchUntilChanged(master, kSoloMixKeyX, kSoloMixKeyY, panelArea, noPanel, 3))
      << "\"up/down mix\" opened no solo mix panel\n" << run.Log();

  // "5.1": the third to sixth leg keys come where the stereo source, of
  // two legs, leaves the panel bare.
  auto moreLegs = [&] { return area(kPanelLeft + 22, panelTop + 76 + 2 * 42, 56, 4 * 42); };
  std::vector<uint32_t> twoLegs;
  ASSERT_TRUE(programtest::AreaSettles(moreLegs, twoLegs));
  ASSERT_TRUE(programtest::TouchUntilChanged(master, kPanelLeft + 560 + 84 / 2, panelTop + 96 + 4 * 40 + 32 / 2, moreLegs,
                                             twoLegs, 25))
      << "\"5.1\" showed no six legs";


  // The first leg's node into each buss's first signal, on at its solo
  // default (-10 dB into stereo, -15 dB into mono), switched off by a
  // touch: the buss hears the 5.1 group's first leg go to 0; the stereo
  // group's feeds stay as they were.
  run.engine.SetKeepReceived(true);
  run.engine.ClearReceived();
  // The feed rows by buss width, and the column of each row's first signal
  // (the mono key stands under the centre).
  static constexpr int kRowOfWidth[] = {0, 0, 1, 2, 3, 3, 4, 4, 4};
  ASSERT_EQ(session.Busses.size(), 2u) << "the console has both solo busses";
  for (const auto& [buss, width] : session.Busses) {
    const int nodeX = kPanelLeft + 170 + (width == 1 ? 62 : 0) + 56 / 2, nodeY = panelTop + 100 + kRowOfWidth[width] * 40 + 32 / 2;
    std::optional<float> heard;
    ASSERT_TRUE(programtest::ClickUntil(master, nodeX, nodeY, [&] {
      heard = FeedGain(run.engine.Received(), session.SurroundChannel, buss);
      return heard.has_value() && *heard == 0.0f;
    })) << "the solo buss of width " << width << " at engine channel " << buss << " heard "
        << (heard ? std::to_string(*heard) : "nothing") << " from the 5.1 group's first leg (engine channel "
        << session.SurroundChannel << "); solo feeds heard (channel>band):" << SoloFeeds(run.engine.Received());
  }
  EXPECT_FALSE(HeardFrom(run.engine.Received(), session.StereoChannel, 2)) << "the stereo group's solo feeds were resent";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}

}  // namespace solomatrixprogram
