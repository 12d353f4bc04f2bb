// A multi made on the board in the normal run: CREATE_MULTI from the left
// bay's LCD menu on its empty last strip opens the multi set-up panel on
// the bay's screen; a finger on the bay's touch screen (the board's touch
// points) chooses LCRS there, the strips' LCD keys pick inputs 1 to 4 and
// the display's pointer presses OK. The multi's fader on the board then
// moves all four members at the engine simulator, each its own message;
// its UNFOLD key shows the multi and its members at the slots four
// members take, and FOLD gives the bay its bank back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "BoardShown.h"
#include "DrivenAddress.h"
#include "NormalRun.h"
#include "console/sessions/SessionFile.h"
#include "core/model/ChannelBanks.h"
#include "core/model/Console.h"
#include "core/model/ConsoleLayout.h"
#include "core/model/ConsoleRec.h"
#include "core/model/ConsoleTypes.h"
#include "screens/monitoring/GroupToGroup.h"
#include "support/ConsoleFixture.h"

namespace {

using namespace std::chrono_literals;
using programtest::BayStripLeft;
using programtest::FaderShown;
using programtest::kSlow;
using programtest::KeyColour;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::tEngineAddress;
using programtest::WaitUntil;

// The left bay's board, its LCD function key and the menu's CREATE_MULTI
// key (the twelfth strip key, as the multi's strip is the twelfth).
constexpr int kBoard = 1, kLCDFunctionKey = 38, kCreateMultiKey = 11, kMultiStrip = 12;
// The LCD keys' colours: an input strip's, a key offering its strip to a
// new or building multi, the unfolded multi strip's.
constexpr int kInputKeyColour = 20, kMultiPickColour = 17, kUnfoldKeyColour = 25;
constexpr uint16_t kFaderLevelID = 0x1021;
using tAddress = std::pair<uint16_t, uint16_t>;  // band, engine channel

// The set-up panel on the bay's screen, opened from the twelfth strip: its
// left edge kept on the screen, its mode keys, its slot labels and OK.
constexpr int kPanelLeft = 1024 - 260, kPanelTop = 137;
constexpr int kLCRSKeyX = kPanelLeft + 40 + 90, kLCRSKeyY = kPanelTop + 66 + 28 + 11;
constexpr int kSlotLabelLeft = kPanelLeft + 94, kSlotLabelTop = kPanelTop + 69, kSlotSpacing = 24;
constexpr int kOKX = kPanelLeft + 8 + 50, kOKY = kPanelTop + 66 + 11 * 24 + 6 + 100 + 11;
// The multi strip's UNFOLD key: in its group frame, 553 down the strip,
// the key 92 into the frame. The unfolded strip's FOLD key at its top.
constexpr int kUnfoldKeyX = BayStripLeft(kMultiStrip) + 2 + 40, kUnfoldKeyY = 553 + 92 + 11;
// Four members unfold from the fourth strip: the multi there, its members
// on the four after it.
constexpr int kUnfoldSlot = 4;
constexpr int kFoldKeyX = BayStripLeft(kUnfoldSlot) + 3 + 39, kFoldKeyY = 4 + 15;

std::string Key(int Key) { return "key " + std::to_string(kBoard) + " " + std::to_string(Key); }

// The session the console starts from: sixteen inputs, the left bay's
// first bank holding inputs 1 to 11 and an empty twelfth strip.
void WriteSession(const std::string& Home) {
  consoletest::ResetConsoleWorld();
  SetConsoleType(kTarsine5ConsoleType, Home);
  InstallGroupToGroupSources();
  ConsoleRec = ConsoleTypeDefaultRec(kTarsine5ConsoleType);
  ConsoleRec.nInputs[0] = 16;
  new tConsole(ConsoleRec, "", "", "", "", "", "", "", "");
  TheConsole->CreateModules();
  TheConsole->BuildBanks();
  tChannelBankRec* bank = ChannelBanks->Bank(ConsoleLayout.Section(1).BankSlots[0][0]);
  ASSERT_NE(bank, nullptr);
  bank->ChannelIDs[kMultiStrip - 1] = 0;
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

// Moves a fader of the board as a hand does (touch, move, release) until
// the engine hears fader levels that `Taken` accepts; each address heard
// and its last level. A bay just switched takes no fader input while its
// motors travel: the move is made again.
std::map<tEngineAddress, float> MoveFader(NormalRun& Run, int Fader, int Position,
                                          const std::function<bool(const std::map<tEngineAddress, float>&)>& Taken,
                                          std::string& Why) {
  std::map<tEngineAddress, float> heard;
  const std::string f = std::to_string(kBoard) + " " + std::to_string(Fader);
  WaitUntil(
      [&] {
        // What an earlier move was heard to do stays: a move made again
        // to the same place is not sent again.
        Run.engine.ClearReceived();
        for (const std::string& c : {"touch " + f + " 1", "fader " + f + " " + std::to_string(Position),
                                     "touch " + f + " 0"})
          if (const std::string a = Run.SurfaceCommand(c); a != "ok") Why += c + ": " + a + "\n";
        return Run.engine.WaitFor(
            [&](const std::vector<enginesim::SimMessage>& Received) {
              for (const auto& m : Received)
                if (m.Words.size() > 4) heard[{m.ID(), m.Band(), m.Channel()}] = enginesim::BitsFloat(m.Data(0));
              return Taken(heard);
            },
            uint32_t(1000 * kSlow));
      },
      20s * kSlow);
  return heard;
}

std::string Heard(const std::map<tEngineAddress, float>& H) {
  std::string s = "heard:";
  for (const auto& [a, v] : H) s += " " + programtest::Describe(a) + "=" + std::to_string(v);
  return s + "\n";
}

// The addresses of a fader raised above unity (an input's level may go to
// more than one).
std::vector<tAddress> RaisedAddresses(const std::map<tEngineAddress, float>& Heard) {
  std::vector<tAddress> raised;
  for (const auto& [a, v] : Heard)
    if (std::get<0>(a) == kFaderLevelID && v > 1.0f) raised.emplace_back(std::get<1>(a), std::get<2>(a));
  return raised;
}

float LevelIn(const std::map<tEngineAddress, float>& Heard, const tAddress& A) {
  const auto h = Heard.find({kFaderLevelID, A.first, A.second});
  return h == Heard.end() ? -1.0f : h->second;
}

// A member's level now at the engine.
float LevelOf(NormalRun& Run, const tAddress& A) {
  std::vector<uint32_t> words;
  return Run.engine.LastValue(kFaderLevelID, A.first, A.second, words) && !words.empty() ? enginesim::BitsFloat(words[0])
                                                                                         : -1.0f;
}

// A finger on the bay's touch screen, pressed and lifted, as the board
// reports it.
::testing::AssertionResult Touch(NormalRun& Run, int X, int Y) {
  const std::string at = "touchpoint " + std::to_string(kBoard) + " " + std::to_string(X) + " " + std::to_string(Y);
  for (const std::string& c : {at + " 1", at + " 0"})
    if (const std::string a = Run.SurfaceCommand(c); a != "ok") return ::testing::AssertionFailure() << c << ": " << a;
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(MultiProgram, AMultiMadeWithCreateMultiMovesItsMembersAtTheEngineAndUnfolds) {
  NormalRun run;
  run.SurfaceCommands = true;
  ASSERT_NO_FATAL_FAILURE(WriteSession(run.Home()));
  std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n"
                                              << "SurfacesUsingLeftButtonTouch=" << (1 << kBoard) << "\n";
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBoard, bay));
  std::string why, shown;

  // Inputs 1 to 4 on the board's first faders: each one's addresses as its
  // fader goes above unity, then each put below unity at its own level.
  std::vector<std::vector<tAddress>> inputs;
  for (int f = 0; f < 4; ++f) {
    const std::map<tEngineAddress, float> heard =
        MoveFader(run, f, 200, [](const auto& H) { return !RaisedAddresses(H).empty(); }, why);
    inputs.push_back(RaisedAddresses(heard));
    ASSERT_FALSE(inputs.back().empty()) << "input " << f + 1 << "\n" << why << Heard(heard) << run.SurfaceShow(kBoard);
    for (size_t k = 0; k + 1 < inputs.size(); ++k)
      for (const tAddress& a : inputs.back())
        ASSERT_EQ(std::count(inputs[k].begin(), inputs[k].end(), a), 0) << "inputs " << k + 1 << " and " << f + 1;
  }
  for (int f = 0; f < 4; ++f)
    MoveFader(
        run, f, 170 - 10 * f,
        [&](const auto& H) {
          for (const tAddress& a : inputs[size_t(f)])
            if (const float l = LevelIn(H, a); !(l > 0.0f && l < 1.0f)) return false;
          return true;
        },
        why);
  std::map<tAddress, float> before;
  for (const auto& input : inputs)
    for (const tAddress& a : input) {
      before[a] = LevelOf(run, a);
      ASSERT_TRUE(before[a] > 0.0f && before[a] < 1.0f) << before[a] << "\n" << why;
    }

  // CREATE_MULTI from the LCD menu; the empty twelfth strip offers itself
  // and its key makes the multi there.
  auto pressAndSee = [&](int Pressed, const std::function<bool(const std::string&)>& Shown) {
    if (run.SurfaceCommand(Key(Pressed)) != "ok") return ::testing::AssertionFailure() << Key(Pressed);
    if (WaitUntil([&] { return Shown(shown = run.SurfaceShow(kBoard)); }, 20s * kSlow))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Key(Pressed) << " changed nothing\n" << shown;
  };
  ASSERT_TRUE(pressAndSee(kLCDFunctionKey, [](const std::string& S) { return KeyColour(S, 0) != kInputKeyColour; }));
  ASSERT_TRUE(pressAndSee(kCreateMultiKey, [](const std::string& S) {
    return KeyColour(S, kMultiStrip - 1) == kMultiPickColour && KeyColour(S, 0) != kMultiPickColour;
  }));
  const auto panelArea = [&] { return programtest::FormArea(bay, kPanelLeft, kPanelTop, 260, 200); };
  const std::vector<uint32_t> noPanel = panelArea();
  ASSERT_TRUE(pressAndSee(kMultiStrip - 1, [](const std::string& S) {
    return KeyColour(S, kMultiStrip - 1) != kMultiPickColour && KeyColour(S, 0) == kInputKeyColour;
  }));
  // The panel on the bay's screen.
  std::vector<uint32_t> panel;
  ASSERT_TRUE(WaitUntil([&] { return programtest::Differing(panelArea(), noPanel) > noPanel.size() / 4; }, 20s * kSlow))
      << "no multi set-up panel on the bay\n" << run.Log();
  ASSERT_TRUE(programtest::AreaSettles(panelArea, panel));

  // LCRS touched on the bay's touch screen: the bay's keys offer inputs 1
  // to 4 for the multi. A touch the busy console did not take is made
  // again: the key hides once taken, and nothing that takes a touch lies
  // where it stood.
  ASSERT_TRUE(WaitUntil(
      [&] {
        EXPECT_TRUE(Touch(run, kLCRSKeyX, kLCRSKeyY));
        return WaitUntil([&] { return KeyColour(shown = run.SurfaceShow(kBoard), 0) == kMultiPickColour; }, 5s * kSlow);
      },
      30s * kSlow))
      << "the LCRS key did not start picking\n" << shown;

  // The strips' keys pick the legs in slot order: each name shows in its
  // slot on the panel; the last pick gives the bay its keys back.
  for (int k = 0; k < 4; ++k) {
    const auto slot = [&] {
      return programtest::FormArea(bay, kSlotLabelLeft, kSlotLabelTop + k * kSlotSpacing, 120, 14);
    };
    const std::vector<uint32_t> empty = slot();
    ASSERT_EQ(run.SurfaceCommand(Key(k)), "ok");
    EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(slot(), empty) > 0; }, 20s * kSlow))
        << "slot " << k << " named no channel";
  }
  ASSERT_TRUE(WaitUntil([&] { return KeyColour(shown = run.SurfaceShow(kBoard), 0) == kInputKeyColour; }, 20s * kSlow))
      << shown;

  // OK pressed with the display's pointer: the panel goes.
  std::vector<uint32_t> filled;
  ASSERT_TRUE(programtest::AreaSettles(panelArea, filled));
  ASSERT_TRUE(programtest::ClickAt(bay, kOKX, kOKY));
  ASSERT_TRUE(WaitUntil([&] { return programtest::Differing(panelArea(), filled) > filled.size() / 4; }, 20s * kSlow))
      << "OK left the panel open\n" << run.Log();

  // The multi's fader up from where it stands: all four members rise at
  // the engine by the same decibels, each its own message.
  shown = run.SurfaceShow(kBoard);
  const int multiAt = FaderShown(shown, kMultiStrip - 1);
  ASSERT_GE(multiAt, 0) << shown;
  auto rise = [&](const std::map<tEngineAddress, float>& H, const tAddress& A) {
    const float l = LevelIn(H, A);
    return l <= 0.0f ? 0.0 : 20 * std::log10(double(l) / before[A]);
  };
  auto allRose = [&](const std::map<tEngineAddress, float>& H) {
    for (const auto& [a, l] : before)
      if (rise(H, a) < 0.5) return false;
    return true;
  };
  std::map<tEngineAddress, float> heard = MoveFader(run, kMultiStrip - 1, multiAt + 30, allRose, why);
  ASSERT_TRUE(allRose(heard)) << why << Heard(heard) << run.SurfaceShow(kBoard);
  const double first = rise(heard, before.begin()->first);
  for (const auto& [a, l] : before) EXPECT_NEAR(rise(heard, a), first, 0.05) << Heard(heard);

  // UNFOLD on the multi's strip: the fourth strip the unfolded multi, the
  // four after it the members, the others blank.
  auto unfolded = [](const std::string& S) {
    for (int k = 0; k < 12; ++k) {
      const int c = KeyColour(S, k);
      const bool ok = k == kUnfoldSlot - 1                      ? c == kUnfoldKeyColour
                      : k >= kUnfoldSlot && k < kUnfoldSlot + 4 ? c == kInputKeyColour
                                                                : c <= 0;
      if (!ok) return false;
    }
    return true;
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        EXPECT_TRUE(programtest::ClickAt(bay, kUnfoldKeyX, kUnfoldKeyY));
        return WaitUntil([&] { return unfolded(shown = run.SurfaceShow(kBoard)); }, 10s * kSlow);
      },
      30s * kSlow))
      << "the multi did not unfold at the fourth strip\n" << shown;
  // FOLD: the bank again, inputs on the first eleven strips, the multi on
  // the twelfth.
  auto folded = [](const std::string& S) {
    for (int k = 0; k < kMultiStrip - 1; ++k)
      if (KeyColour(S, k) != kInputKeyColour) return false;
    return KeyColour(S, kMultiStrip - 1) > 0;
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        EXPECT_TRUE(programtest::ClickAt(bay, kFoldKeyX, kFoldKeyY));
        return WaitUntil([&] { return folded(shown = run.SurfaceShow(kBoard)); }, 10s * kSlow);
      },
      30s * kSlow))
      << "FOLD did not give the bay its bank back\n" << shown;
  EXPECT_EQ(run.Log().find("Exception"), std::string::npos) << run.Log();
}
