// A bank of output strips in the normal run: the console starts from a
// session whose master-bay bank holds a stereo aux, a 5.1 group, a matrix,
// the talkback input and a solo buss, the aux routed to the local IO's
// first two output sockets. The bay shows a strip of each kind beside the
// blank strips of the empty places; the engine simulator's meter blocks
// keep every strip's meters moving, and the 5.1 group's dynamics screen
// a moving input meter for each of its six legs; the output sockets' overs
// light the aux strip's leg overs; the surface's fader under the aux
// reaches the engine as the aux's level. The master section's
// control-room keys act from the board: return to audio lights its LED and puts it out again,
// and the headphone mute and fader set the headphone sockets' gain. The
// bay's group bank and back: the board's strips under the empty places are
// released again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "BayScreens.h"
#include "NormalRun.h"
#include "console/sessions/SessionFile.h"
#include "core/model/Channel.h"
#include "core/model/ChannelBanks.h"
#include "core/model/ChannelTypes.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "core/model/Controller.h"
#include "core/model/ControllerIDs.h"
#include "core/model/Group.h"
#include "core/model/Module.h"
#include "core/model/ModuleTypes.h"
#include "core/modules/ModuleSupport.h"
#include "screens/monitoring/GroupToGroup.h"
#include "screens/processing/dynamics/DynamicsExpanded.h"
#include "support/ConsoleFixture.h"
#include "surface/banks/SurfaceUnit.h"

namespace {

using namespace std::chrono_literals;

// Every meter the engine may number: held ones stand still whatever the
// console lists later.
constexpr uint32_t kBankHeldMeters = 4096;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

// The bank's strips: the stereo aux, the 5.1 group, the matrix, the
// talkback input and the solo buss; the sixth place is empty.
constexpr int kBankStripsShown = 5, kBlankStrip = 6;
// The bay's bank keys beside its strips (rows of 34 from y 40, each 30
// high): the bank above on row 1, the groups' bank on row 2.
constexpr int kOutputBankRow = 1, kGroupBankRow = 2, kBankKeyHeight = 30;
constexpr int kBayBankKeyX = tSurfaceForm::kScreenWidth + tSurfaceForm::kSideBarWidth / 2;
constexpr int BankKeyTop(int Row) { return 40 + 34 * (Row - 1); }
const char* const kStripKinds[kBankStripsShown] = {"stereo aux", "5.1 group", "matrix", "talkback input", "solo buss"};
// The master section's board on the simulator and its elements.
constexpr int kMasterSectionBoard = 0, kAuxFader = 0;
constexpr int kReturnToAudioSwitch = 73, kHeadphoneMuteSwitch = 50, kHeadphoneFader = 14;
// LED 521: row 2, place 9.
const std::string kReturnToAudioLED = "2.9";
// The local IO on the engine, and the output sockets the aux's legs feed.
constexpr int kLocalIOEnginePort = 11;
constexpr int kAuxLeftSocket = 0, kAuxRightSocket = 1;
constexpr uint16_t kBussFaderLevelID = 0x1021;
// A socket's gain: parameter 1 of its signal.
constexpr uint8_t kSocketGain = 1;

int BankStripLeft(int Strip) { return programtest::BayStripLeft(Strip); }

// The 5.1 group's compressor section (its threshold knob), the dynamics
// screen at the bay's bottom right with its CLOSE, and the screen's six
// input meters, one a leg, four pixels apart.
constexpr int kSurroundStrip = 2, kCompTop = 240;
constexpr int kCompX = programtest::BayStripLeft(kSurroundStrip) + 45 + 10, kCompY = kCompTop + 17 + 10;
constexpr int kScreenLeft = tSurfaceForm::kScreenWidth - TDynamicsForm::kWidth,
              kScreenTop = tSurfaceForm::kScreenHeight - TDynamicsForm::kHeight;
constexpr int kCloseX = tSurfaceForm::kScreenWidth - 36, kCloseY = kScreenTop + 15;
constexpr int kLegs = 6, kLegMeterLeft = kScreenLeft + 107, kLegMeterTop = kScreenTop + 47, kLegMeterPitch = 4;
constexpr int kLegMeterWidth = 3, kLegMeterHeight = 53;

// The drawn strip, its whole height.
std::vector<uint32_t> StripPixels(const ShownForm& Bay, int Strip) {
  const int left = BankStripLeft(Strip);
  const int l = Bay.X(left), t = Bay.Y(0);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, Bay.X(left + tSurfaceForm::kStripWidth - 1) - l,
                                                  Bay.Y(tSurfaceForm::kScreenHeight - 1) - t));
}

size_t DifferentPixels(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  size_t n = A.size() > B.size() ? A.size() - B.size() : B.size() - A.size();
  for (size_t i = 0; i < A.size() && i < B.size(); ++i) n += A[i] != B[i];
  return n;
}

// The session the console starts from, written by a console built here.
void WriteStartupSession(const std::string& Home) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  // Groups carry their feed matrices, as in the program.
  InstallGroupToGroupSources();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.nInputs[0] = 16;
  ConsoleRec.nGroups[5] = 1;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  auto first = [](uint8_t Type, int Mode) -> tChannel* {
    const tGroup* g = tConsole::FindGroup(Type);
    for (int i = 0; g && i < int(g->Count()); ++i)
      if (Mode == 0 || g->Channel(i)->StereoMode() == Mode) return g->Channel(i);
    return nullptr;
  };
  tChannel* const strips[kBankStripsShown] = {first(cgAuxOutputs, 2), first(cgGroupOutputs, 6),
                                              first(cgMatrixOutputs, 0), first(cgTalkbackInput, 0),
                                              first(cgSolo, 2)};
  for (int s = 0; s < kBankStripsShown; ++s) ASSERT_NE(strips[s], nullptr) << kStripKinds[s];
  // The aux's legs feed the local IO's first two output sockets.
  tModule* output = strips[0]->FindFirstModule(mtOutputRouting);
  ASSERT_NE(output, nullptr);
  tController* route = output->FindController(0, ci::Route);
  ASSERT_NE(route, nullptr);
  route->SetFromSurfaceNow(false, modsupport::RouteValue(int32_t(uint32_t(cgRackOutputs) << 24)));
  ASSERT_EQ(uint32_t(strips[0]->FindFirstOutputRoute()), uint32_t(cgRackOutputs) << 24);
  // The master bay's first bank of its first layer.
  tChannelBankRec* bank = ChannelBanks->Bank(ConsoleLayout.Section(3).BankSlots[0][0]);
  ASSERT_NE(bank, nullptr);
  bank->ChannelIDs.fill(0);
  for (int s = 0; s < kBankStripsShown; ++s) bank->ChannelIDs[size_t(s)] = strips[s]->ID();
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

// From surfacesim's show of a board: the LED's entry on the line of lit
// LEDs, and how often the LED was turned on.
std::string ShownLine(const std::string& Shown, const std::string& Title) {
  const size_t at = Shown.find(Title);
  return at == std::string::npos ? "" : Shown.substr(at, Shown.find('\n', at) - at) + " ";
}
bool LEDLit(const std::string& Shown, const std::string& LED) {
  return ShownLine(Shown, "leds lit:").find(" " + LED + "=") != std::string::npos;
}
// Each LCD key the console has set, and whether it shows a picture.
std::map<int, bool> LCDKeyPictures(const std::string& Shown) {
  std::map<int, bool> keys;
  const std::string title = "lcd keys:", shown = ShownLine(Shown, title);
  if (shown.size() < title.size()) return keys;
  std::istringstream line(shown.substr(title.size()));
  for (std::string entry; line >> entry;)
    keys[std::atoi(entry.c_str())] = entry.back() == '*';
  return keys;
}
int LEDTurnedOn(const std::string& Shown, const std::string& LED) {
  const std::string line = ShownLine(Shown, "leds turned on:");
  const size_t at = line.find(" " + LED + "=");
  return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + LED.size() + 2);
}

// An engine address: message ID, band and channel.
using tEngineAddress = std::tuple<uint16_t, uint16_t, uint16_t>;
tEngineAddress AddressOf(const enginesim::SimMessage& M) { return {M.ID(), M.Band(), M.Channel()}; }

// The addresses with parameter byte Parameter whose last value (a float)
// is nothing (Zero) or something.
std::set<tEngineAddress> GainsAt(const std::vector<enginesim::SimMessage>& Received, uint8_t Parameter, bool Zero) {
  std::map<tEngineAddress, float> last;
  for (const auto& m : Received)
    if ((m.ID() & 0xFF) == Parameter && m.Words.size() >= 5) last[AddressOf(m)] = enginesim::BitsFloat(m.Data(0));
  std::set<tEngineAddress> out;
  for (const auto& [a, v] : last)
    if ((v == 0.0f) == Zero) out.insert(a);
  return out;
}

}  // namespace

TEST(OutputBankProgram, AnOutputBankShowsItsStripsLiveFromTheEngineAndTheControlRoomKeysActFromTheBoard) {
  // The dynamics screen's leg meters are a pixel wide: the screens stand at
  // their own size.
  NormalRun run(programtest::OwnDisplay::kFullSize);
  run.engine.SetMetersMoving(true);
  run.SurfaceCommands = true;
  // The display's pointer touches the bay's screen as a finger.
  std::ofstream(run.Home() + "/Tarsine5.ini")
      << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\nSurfacesUsingLeftButtonTouch=" << (1 << 3) << "\n";
  ASSERT_NO_FATAL_FAILURE(WriteStartupSession(run.Home()));
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, 3, bay));
  std::string why;

  // A strip of each kind, none of them the blank strip of the empty place
  // (which stands still: the bay has shown the session's bank).
  std::vector<uint32_t> blank;
  int blankStill = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::vector<uint32_t> now = StripPixels(bay, kBlankStrip);
        blankStill = !now.empty() && now == blank ? blankStill + 1 : 0;
        blank = std::move(now);
        for (int s = 1; s <= kBankStripsShown; ++s)
          if (DifferentPixels(StripPixels(bay, s), blank) < blank.size() / 10) return false;
        return blankStill >= 10;
      },
      20s * kSlow))
      << "the bank shows a blank strip where a channel is";

  // The meters move on every strip; the blank strip stays as it is.
  std::vector<std::vector<uint32_t>> last(kBankStripsShown + 2);
  std::vector<int> changes(kBankStripsShown + 2, 0);
  for (int s = 1; s <= kBlankStrip; ++s) last[size_t(s)] = StripPixels(bay, s);
  const bool moving = WaitUntil(
      [&] {
        bool all = true;
        for (int s = 1; s <= kBlankStrip; ++s) {
          std::vector<uint32_t> now = StripPixels(bay, s);
          if (now != last[size_t(s)]) ++changes[size_t(s)];
          last[size_t(s)] = std::move(now);
          if (s <= kBankStripsShown && changes[size_t(s)] < 3) all = false;
        }
        return all;
      },
      20s * kSlow);
  for (int s = 1; s <= kBankStripsShown; ++s)
    EXPECT_GE(changes[size_t(s)], 3) << "the " << kStripKinds[s - 1] << "'s meters stand still";
  ASSERT_TRUE(moving);
  EXPECT_EQ(changes[kBlankStrip], 0) << "the blank strip changes";

  // The 5.1 group's compressor touched until the dynamics screen stands at
  // the bottom right (the first touch makes the strip the assigned one):
  // each leg has its own input meter there, and each moves with the
  // engine's meter blocks. CLOSE puts the screen away again.
  {
    const auto screen = [&] {
      return programtest::FormArea(bay, kScreenLeft, kScreenTop, TDynamicsForm::kWidth, 31);
    };
    std::vector<uint32_t> before;
    ASSERT_TRUE(programtest::AreaSettles(screen, before)) << "the bay's screen never settled";
    ASSERT_TRUE(programtest::TouchUntilChanged(bay, kCompX, kCompY, screen, before, 4))
        << "touching the 5.1 group's compressor opened no dynamics screen";
    const auto leg = [&](int Leg) {
      return programtest::FormArea(bay, kLegMeterLeft + Leg * kLegMeterPitch, kLegMeterTop, kLegMeterWidth,
                                   kLegMeterHeight);
    };
    std::vector<std::vector<uint32_t>> shown(kLegs);
    std::vector<int> legChanges(kLegs, 0);
    for (int l = 0; l < kLegs; ++l) shown[size_t(l)] = leg(l);
    const bool legsMoving = WaitUntil(
        [&] {
          bool all = true;
          for (int l = 0; l < kLegs; ++l) {
            std::vector<uint32_t> now = leg(l);
            if (now != shown[size_t(l)]) ++legChanges[size_t(l)];
            shown[size_t(l)] = std::move(now);
            all = all && legChanges[size_t(l)] >= 3;
          }
          return all;
        },
        20s * kSlow);
    for (int l = 0; l < kLegs; ++l)
      EXPECT_GE(legChanges[size_t(l)], 3) << "the dynamics screen's leg meter " << l + 1 << " from the left stands still";
    ASSERT_TRUE(legsMoving);
    // Moving meters are looked for no more.
    run.engine.SetMetersMoving(false);
    std::vector<uint32_t> open;
    ASSERT_TRUE(programtest::AreaSettles(screen, open));
    ASSERT_TRUE(programtest::TouchUntilChanged(bay, kCloseX, kCloseY, screen, open, 4))
        << "CLOSE left the 5.1 group's dynamics screen standing";
  }

  // With every meter held the strips stand still, and each output socket's
  // over lights the aux strip alone, each leg its own.
  for (uint32_t m = 0; m < kBankHeldMeters; ++m) run.engine.SetMeterValue(m, 0);
  std::vector<std::vector<uint32_t>> still(kBankStripsShown + 1);
  int stillPolls = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        bool same = true;
        for (int s = 1; s <= kBankStripsShown; ++s) {
          std::vector<uint32_t> now = StripPixels(bay, s);
          same = same && now == still[size_t(s)];
          still[size_t(s)] = std::move(now);
        }
        stillPolls = same ? stillPolls + 1 : 0;
        return stillPolls >= 25;
      },
      20s * kSlow))
      << "the strips do not stand still with the meters held";
  std::vector<uint32_t> overShown[2];
  for (int leg = 0; leg < 2; ++leg) {
    const int socket = leg == 0 ? kAuxLeftSocket : kAuxRightSocket;
    run.engine.SendOver(true, kLocalIOEnginePort, socket, 1);
    EXPECT_TRUE(WaitUntil([&] { return StripPixels(bay, 1) != still[1]; }, 10s * kSlow))
        << "the over of output socket " << socket << " lights nothing on the aux strip";
    overShown[leg] = StripPixels(bay, 1);
    for (int s = 2; s <= kBankStripsShown; ++s)
      EXPECT_EQ(StripPixels(bay, s), still[size_t(s)]) << "the aux's over shows on the " << kStripKinds[s - 1];
    run.engine.SendOver(true, kLocalIOEnginePort, socket, 0);
    EXPECT_TRUE(WaitUntil([&] { return StripPixels(bay, 1) == still[1]; }, 10s * kSlow))
        << "the over of output socket " << socket << " stays lit";
  }
  EXPECT_NE(overShown[0], overShown[1]) << "both legs' overs light in one place";
  for (uint32_t m = 0; m < kBankHeldMeters; ++m) run.engine.SetMeterValue(m, -1);

  // The aux's fader moved on the surface (touch, move, release) reaches the
  // engine as a raised level; the faders take no input while their motors
  // travel after the start, so the move is made again until taken.
  std::set<std::pair<uint16_t, uint16_t>> raised;
  const std::string fader = std::to_string(kMasterSectionBoard) + " " + std::to_string(kAuxFader);
  ASSERT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        for (const std::string& c : {"touch " + fader + " 1", "fader " + fader + " 200", "touch " + fader + " 0"})
          if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const auto& m : Received)
                if (m.ID() == kBussFaderLevelID && enginesim::BitsFloat(m.Data(0)) > 1.0f)
                  raised.insert({m.Band(), m.Channel()});
              // Both legs of the stereo aux.
              return raised.size() >= 2;
            },
            1000);
      },
      20s * kSlow))
      << "the aux's fader reached no level\n"
      << why;

  // Return to audio from its switch lights LED 521 and, as the key springs
  // back, puts it out again: each press turns it on once.
  for (int press = 1; press <= 2; ++press) {
    ASSERT_EQ(run.SurfaceCommand("key " + std::to_string(kMasterSectionBoard) + " " +
                                 std::to_string(kReturnToAudioSwitch)),
              "ok");
    std::string shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
          shown = run.SurfaceShow(kMasterSectionBoard);
          return LEDTurnedOn(shown, kReturnToAudioLED) == press && !LEDLit(shown, kReturnToAudioLED);
        },
        10s * kSlow))
        << "return to audio, press " << press << ":\n"
        << shown;
  }

  // The headphone fader moves the headphone sockets' gain; the headphone
  // mute from its switch silences them and gives the gain back.
  const std::string hp = std::to_string(kMasterSectionBoard) + " " + std::to_string(kHeadphoneFader);
  std::map<tEngineAddress, float> gains;
  ASSERT_TRUE(WaitUntil(
      [&] {
        run.engine.ClearReceived();
        for (const std::string& c : {"touch " + hp + " 1", "fader " + hp + " 200", "touch " + hp + " 0"})
          if (const std::string a = run.SurfaceCommand(c); a != "ok") why += c + ": " + a + "\n";
        return run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const tEngineAddress& a : GainsAt(Received, kSocketGain, false)) gains[a] = 0;
              return !gains.empty();
            },
            1000);
      },
      20s * kSlow))
      << "the headphone fader moved no socket gain\n"
      << why;
  std::vector<uint32_t> words;
  for (auto& [a, g] : gains)
    if (run.engine.LastValue(std::get<0>(a), std::get<1>(a), std::get<2>(a), words) && !words.empty())
      g = enginesim::BitsFloat(words[0]);
  for (const bool muted : {true, false}) {
    run.engine.ClearReceived();
    ASSERT_EQ(run.SurfaceCommand("key " + std::to_string(kMasterSectionBoard) + " " +
                                 std::to_string(kHeadphoneMuteSwitch)),
              "ok");
    EXPECT_TRUE(run.engine.WaitFor(
        [&](const std::vector<enginesim::SimMessage>& Received) {
          std::map<tEngineAddress, float> last;
          for (const auto& m : Received)
            if (gains.count(AddressOf(m)) && m.Words.size() >= 5) last[AddressOf(m)] = enginesim::BitsFloat(m.Data(0));
          for (const auto& [a, g] : gains)
            if (!last.count(a) || last[a] != (muted ? 0.0f : g)) return false;
          return true;
        },
        10000 * kSlow))
        << "the headphone mute " << (muted ? "on" : "off") << " left a headphone socket's gain";
  }

  // The bay's group bank, every strip with a channel, and back: the empty
  // places' strips of the board are released again (their LCD keys blank),
  // the channels' keep their pictures.
  const auto keysShown = [&](int Row) {
    const std::map<int, bool> pictures = LCDKeyPictures(run.SurfaceShow(kMasterSectionBoard));
    for (int strip = 1; strip <= 12; ++strip) {
      const auto key = pictures.find(strip - 1);
      if ((key != pictures.end() && key->second) != (Row == kGroupBankRow || strip <= kBankStripsShown)) return false;
    }
    return true;
  };
  for (const int row : {kGroupBankRow, kOutputBankRow}) {
    EXPECT_TRUE(WaitUntil(
        [&] {
          programtest::ClickAt(bay, kBayBankKeyX, BankKeyTop(row) + kBankKeyHeight / 2);
          return WaitUntil([&] { return keysShown(row); }, 3s * kSlow);
        },
        20s * kSlow))
        << "bank row " << row << ": " << ShownLine(run.SurfaceShow(kMasterSectionBoard), "lcd keys:");
  }
  // The board hears of the switch before the screen has painted it.
  size_t blankChanged = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        blankChanged = DifferentPixels(StripPixels(bay, kBlankStrip), blank);
        return blankChanged == 0;
      },
      10s * kSlow))
      << "the blank strip is not shown again (" << blankChanged << " pixels differ)";
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
