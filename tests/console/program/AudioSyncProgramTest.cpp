// Audio sync and the identification tones in the normal run, commanded by
// a second console on the console network. With word clock the primary
// source and the master clock the backup, word clock failing at the
// engine simulator switches the engine to the backup on the watchdog's
// fourth failing poll (the polls counted as the engine receives them),
// with the System Alert on screen and in the log. With the oscillator at 1 kHz and the stereo ident
// on, a stereo group whose ident switch the session holds on hears its
// legs switched at the engine: both on at each 3.1 s cycle's start, the
// left off for the cycle's last 300 ms.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DrivenAddress.h"
#include "GroupedSession.h"
#include "NormalRun.h"
#include "SecondConsole.h"
#include "console/sessions/SessionFile.h"
#include "core/model/ControllerIDs.h"
#include "core/model/ConsoleTypes.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::WaitUntil;

// Group 1500: the sync sources by role; group 1550: the oscillator.
constexpr uint16_t kAudioSync = 1500, kSyncSource = 1, kOscillator = 1550, kFrequency = 1, kIdentKind = 3;
constexpr int32_t kPrimaryRole = 0, kBackupRole = 1, kStereoIDKind = 0;
// The engine's codes of the two sources, and the message that sets the
// active one.
constexpr int32_t kMasterSource = 0, kWordClockSource = 12;
constexpr uint16_t kSyncSourceID = 0x0008, kRateID = 0x0009;
const std::string kSyncAlert = "Primary sync source (WORD CLOCK) missing.  Switched to Backup (MASTER)";

// The engine heard the active source's code since a mark (At: where).
bool SyncSourceHeard(NormalRun& Run, size_t Mark, int32_t Code, size_t* At = nullptr) {
  const auto got = Run.engine.Received();
  for (size_t i = Mark; i < got.size(); ++i)
    if (got[i].ID() == kSyncSourceID && got[i].Words.size() > 4 && got[i].Data(0) == uint32_t(Code)) {
      if (At) *At = i;
      return true;
    }
  return false;
}

// The console's polls of word clock's rate the engine received between two
// marks: one a second, each just before the watchdog looks.
size_t WordClockPolls(NormalRun& Run, size_t From, size_t To) {
  const auto got = Run.engine.Received();
  size_t n = 0;
  for (size_t i = From; i < got.size() && i < To; ++i)
    n += got[i].ID() == kRateID && got[i].Status() == 3 && got[i].Band() == kWordClockSource;
  return n;
}

// The console started from the session in its folder, joined by the
// second console, its engine's messages kept.
::testing::AssertionResult StartWithPeer(NormalRun& Run, std::optional<netsim::tNetPeerSim>& Peer) {
  std::ofstream(Run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nLoadStartup=1\n";
  if (::testing::AssertionResult joined = programtest::StartJoinedBySecondConsole(Run, Peer); !joined) return joined;
  if (!WaitUntil([&] { return Run.Log().find("Engine Client connected to engine") != std::string::npos; },
                 20s * kSlow))
    return ::testing::AssertionFailure() << "the console never met the engine\n" << Run.Log();
  Run.engine.SetKeepReceived(true);
  return ::testing::AssertionSuccess();
}

// A session whose stereo group has its ident switch on.
void WriteIdentSession(const std::string& Home) {
  tChannel* stereo = nullptr;
  tChannel* wide = nullptr;
  ASSERT_NO_FATAL_FAILURE(programtest::BuildStereoInto51Console(Home, stereo, wide));
  tModule* trim = stereo->FindFirstModule(mtBussTrim);
  ASSERT_NE(trim, nullptr);
  tController* ident = trim->FindController(0, ci::input::SurroundIdent);
  ASSERT_NE(ident, nullptr);
  ident->SetOutputValue(true, true, 1.0f);
  ASSERT_EQ(SaveSessionFile(StartupSessionFile, fkind::Session), 0);
  consoletest::ResetConsoleWorld();
}

}  // namespace

TEST(AudioSyncProgram, WordClockFailingSwitchesToTheBackupOnTheFourthPollWithTheSystemAlert) {
  NormalRun run;
  // Word clock is there from the start, as the house clock is.
  run.engine.SetSampleRate(kWordClockSource, 48000.0f, true);
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_NO_FATAL_FAILURE(WriteIdentSession(run.Home()));
  ASSERT_TRUE(StartWithPeer(run, peer));

  // Word clock primary and active, the master clock the backup; two of the
  // engine polls behind it, so that the watchdog has found word clock
  // there (it counts from its first healthy poll).
  const size_t mark = run.engine.ReceivedCount();
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kAudioSync, kSyncSource, kPrimaryRole, kWordClockSource)));
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kAudioSync, kSyncSource, kBackupRole, kMasterSource)));
  ASSERT_TRUE(WaitUntil([&] { return SyncSourceHeard(run, mark, kWordClockSource); }, 10s * kSlow))
      << "the engine never took word clock\n" << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("Primary audio sync ") != std::string::npos; }, 10s * kSlow))
      << run.Log();
  const size_t taken = run.engine.ReceivedCount();
  ASSERT_TRUE(WaitUntil([&] { return WordClockPolls(run, taken, SIZE_MAX) >= 2; }, 10s * kSlow))
      << "the console does not poll the engine's rates";

  // Word clock fails: three polls count down, the fourth switches the
  // engine to the master clock.
  const std::vector<ui::TShownWindow> before = ui::WindowSystemShownWindows();
  const size_t failed = run.engine.ReceivedCount();
  run.engine.SetSampleRate(kWordClockSource, 0.0f, false);
  run.engine.SendSampleRates();
  ASSERT_TRUE(WaitUntil([&] { return run.Log().find("** System Alert: " + kSyncAlert) != std::string::npos; },
                        20s * kSlow))
      << "no System Alert in the log\n" << run.Log();
  size_t switchedAt = 0;
  ASSERT_TRUE(WaitUntil([&] { return SyncSourceHeard(run, failed, kMasterSource, &switchedAt); }, 10s * kSlow))
      << "the engine was not given the backup";
  // The polls the engine answered before the switch: four, or five when
  // the first went out before the console had the failure's report (it
  // found word clock still there).
  const size_t polls = WordClockPolls(run, failed, switchedAt);
  EXPECT_GE(polls, 4u) << "the watchdog switched before its fourth failing poll";
  EXPECT_LE(polls, 5u) << "the watchdog waited past its fourth failing poll";
  ui::TShownWindow alert;
  EXPECT_TRUE(WaitUntil([&] { return programtest::NewWindow(before, alert); }, 10s * kSlow))
      << "no System Alert box\n" << programtest::ShownWindowsText();
  EXPECT_NE(run.Log().find("Backup audio sync "), std::string::npos) << run.Log();
  ASSERT_EQ(run.console->Close(30s * kSlow), 0) << run.Log();
}

TEST(AudioSyncProgram, TheStereoIdentSwitchesTheIdentedGroupsLegsAtTheEngineOverItsCycle) {
  NormalRun run;
  std::optional<netsim::tNetPeerSim> peer;
  ASSERT_NO_FATAL_FAILURE(WriteIdentSession(run.Home()));
  ASSERT_TRUE(StartWithPeer(run, peer));

  // Each leg switch the engine hears after the ident goes on, with the time
  // the test saw it: an address that hears only 0 (on) and 1 (off).
  struct tSwitch {
    programtest::tEngineAddress At;
    uint32_t Value;
    std::chrono::steady_clock::time_point When;
  };
  std::vector<tSwitch> switches;
  size_t seen = run.engine.ReceivedCount();
  std::map<programtest::tEngineAddress, bool> otherValues;
  const auto look = [&](const std::vector<enginesim::SimMessage>& Got) {
    const auto now = std::chrono::steady_clock::now();
    for (; seen < Got.size(); ++seen) {
      const enginesim::SimMessage& m = Got[seen];
      if (m.Words.size() <= 4) continue;
      const programtest::tEngineAddress a{m.ID(), m.Band(), m.Channel()};
      if (programtest::SentOfItsOwnAccord(a)) continue;
      if (m.Data(0) > 1) otherValues[a] = true;
      switches.push_back({a, m.Data(0), now});
    }
  };
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOscillator, kFrequency, 0, 1000)));
  ASSERT_TRUE(peer->Send(netsim::CommandMessage(1, kOscillator, kIdentKind, kStereoIDKind, 1)));

  // The left leg: the address that goes off (1) between ons (0); two whole
  // breaks, about seven seconds of the cycle, are awaited.
  const auto leftLeg = [&]() -> std::optional<programtest::tEngineAddress> {
    std::map<programtest::tEngineAddress, int> offs;
    for (const tSwitch& s : switches)
      if (!otherValues.count(s.At) && s.Value == 1) ++offs[s.At];
    for (const auto& [a, n] : offs)
      if (n >= 2) return a;
    return std::nullopt;
  };
  const auto twoBreaksOver = [&] {
    const auto left = leftLeg();
    if (!left) return false;
    int ons = 0;
    bool off = false;
    for (const tSwitch& s : switches)
      if (s.At == *left) {
        if (s.Value == 1) off = true;
        else if (off) ++ons, off = false;
      }
    return ons >= 2;
  };
  ASSERT_TRUE(run.engine.WaitFor(
      [&](const std::vector<enginesim::SimMessage>& Got) {
        look(Got);
        return twoBreaksOver();
      },
      uint32_t(20000 * kSlow)))
      << "the engine heard no left leg switched off twice\n" << run.Log();
  const programtest::tEngineAddress left = *leftLeg();

  // The left leg's breaks are short against its on spells (0.3 s in 3.1 s).
  std::vector<std::chrono::steady_clock::duration> onSpells, offSpells;
  std::optional<tSwitch> last;
  for (const tSwitch& s : switches) {
    if (s.At != left) continue;
    if (last && last->Value != s.Value) (last->Value == 0 ? onSpells : offSpells).push_back(s.When - last->When);
    if (!last || last->Value != s.Value) last = s;
  }
  ASSERT_GE(offSpells.size(), 2u);
  ASSERT_GE(onSpells.size(), 1u);
  for (const auto& off : offSpells) EXPECT_LT(off, 1500ms) << "a break of the left leg lasted too long";
  for (const auto& on : onSpells) EXPECT_GT(on, 2000ms) << "an on spell of the left leg was too short";

  // The right leg: another address of the same message that only goes on,
  // each time the left comes on again.
  std::map<programtest::tEngineAddress, int> rightOns;
  for (const tSwitch& s : switches)
    if (s.At != left && std::get<0>(s.At) == std::get<0>(left) && !otherValues.count(s.At)) {
      if (s.Value == 0) ++rightOns[s.At];
      else rightOns[s.At] = -1000;
    }
  bool right = false;
  for (const auto& [a, n] : rightOns) right = right || n >= 2;
  EXPECT_TRUE(right) << "no right leg held on at the engine beside the left";
  ASSERT_EQ(run.console->Close(30s * kSlow), 0) << run.Log();
}
