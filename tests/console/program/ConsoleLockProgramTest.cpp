// The operator lock in the normal run, mirrored by a second console and
// joined by the plug-in server. Live chosen on the Console Security panel
// (opened from the System menu, its keys touched on the display) shows
// "SECURE LIVE" on the status bar, reaches the mirrored console and the
// plug-in server, refuses the restricted preset libraries with the Live
// Security box (one at a time) and lets go the mute key of a channel whose
// mute is secured while its fader still reaches the engine. Unattended
// chosen there locks the console behind the lock screen, which its CLOSE
// key and a wrong password leave standing; the Unattended password the
// mirrored console gave (as its hash) typed at the keyboard unlocks it to
// Live again, and the Console Security panel opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BayScreens.h"
#include "DrivenAddress.h"
#include "LockRun.h"
#include "core/model/ChannelTypes.h"

namespace {

using namespace std::chrono_literals;
using programtest::ClickAt;
using programtest::kSlow;
using programtest::ShownForm;
using programtest::WaitUntil;

// The input bay's first strip: input 1, its mute key and fader on the
// bay's board.
constexpr int kLockBay = 1, kLockMuteKey = 23;
constexpr uint16_t kLockInput1 = uint16_t(cgInputs1 << 8);
// The fader module's mute, as the lock knows it.
constexpr uint16_t kMuteModule = 0;
// The preset libraries' area.
constexpr int32_t kPresetsArea = 6;
// The Files menu's "Load Presets" row.
constexpr int kFilesKeyX = 128, kFilesKeyY = 16, kLoadPresetsX = 85 + 43, kLoadPresetsY = 33 + 167 + 16;

// The last value the engine heard at an address since a mark, if any.
bool LockHeardSince(programtest::NormalRun& Run, size_t Mark, const programtest::tEngineAddress& A,
                    uint32_t* Word = nullptr) {
  const auto got = Run.engine.Received();
  bool heard = false;
  for (size_t i = std::min(Mark, got.size()); i < got.size(); ++i)
    if (got[i].Words.size() > 4 && programtest::tEngineAddress{got[i].ID(), got[i].Band(), got[i].Channel()} == A) {
      heard = true;
      if (Word) *Word = got[i].Data(0);
    }
  return heard;
}

// The windows shown now that were not before.
size_t LockNewWindows(const std::vector<ui::TShownWindow>& Before) {
  size_t n = 0;
  for (const ui::TShownWindow& w : ui::WindowSystemShownWindows()) {
    bool known = false;
    for (const ui::TShownWindow& b : Before) known = known || (b.Place == w.Place && b.Title == w.Title);
    n += known ? 0 : 1;
  }
  return n;
}

// The modes the plug-in server was told after the first Count of them.
std::vector<int32_t> ModesToldSince(const pluginsim::tPluginServerSim& Server, size_t Count) {
  const std::vector<int32_t> all = Server.OperationModes();
  return std::vector<int32_t>(all.begin() + long(std::min(Count, all.size())), all.end());
}

}  // namespace

TEST(ConsoleLockProgram, LiveOnThePanelRefusesARestrictedAreaAndASecuredMuteAndReachesThePeerAndThePluginServer) {
  programtest::tLockRun x;
  ASSERT_TRUE(x.Start());
  programtest::NormalRun& run = x.run;
  run.engine.SetKeepReceived(true);
  std::string why;

  // In Setup the first strip's mute key and fader both reach the engine.
  const std::string muteKey = "key " + std::to_string(kLockBay) + " " + std::to_string(kLockMuteKey);
  const std::string fader = std::to_string(kLockBay) + " 0";
  programtest::tEngineAddress mute, level;
  ASSERT_TRUE(programtest::DrivenAddress(
      run, [&](int) { return std::vector<std::string>{muteKey}; }, -1, mute, why))
      << "the mute key drives nothing\n" << why;
  ASSERT_TRUE(programtest::DrivenAddress(
      run,
      [&](int turn) {
        return std::vector<std::string>{"touch " + fader + " 1", "fader " + fader + (turn % 2 ? " 60" : " 200"),
                                        "touch " + fader + " 0"};
      },
      -1, level, why))
      << "the fader drives nothing\n" << why;

  // The mirrored console restricts the preset libraries and secures input
  // 1's mute, as its grid would.
  ASSERT_TRUE(x.PeerCommand(programtest::kLiveRestrictionsGroup, programtest::kChangeRestriction, kPresetsArea, 1));
  ASSERT_TRUE(x.PeerCommand(programtest::kLiveRestrictionsGroup, programtest::kChannelsRestriction,
                            int32_t(uint32_t(kLockInput1) << 16 | kMuteModule), programtest::kSecureModule));

  // Live on the panel. The modes the plug-in server was told before (its
  // join's) are not this test's.
  ASSERT_TRUE(programtest::ShowsLockText(run.master, programtest::kSetupMode));
  const size_t toldBefore = x.server.OperationModes().size();
  ASSERT_TRUE(x.OpenSecurityPanel());
  ASSERT_TRUE(x.ChooseOnPanel(programtest::kLiveKeyY, programtest::kLiveMode));

  // Loading a preset library is refused with the Live Security box; a
  // second try while it stands adds none.
  const std::vector<ui::TShownWindow> before = ui::WindowSystemShownWindows();
  const auto loadPresets = [&] {
    return ClickAt(run.master, kFilesKeyX, kFilesKeyY) && programtest::WaitSettled(run.master) &&
           ClickAt(run.master, kLoadPresetsX, kLoadPresetsY);
  };
  ASSERT_TRUE(loadPresets());
  ASSERT_TRUE(WaitUntil([&] { return LockNewWindows(before) == 1; }, 10s * kSlow))
      << "no Live Security box\n" << programtest::ShownWindowsText() << run.Log();
  ASSERT_TRUE(loadPresets());
  ASSERT_TRUE(programtest::InputTaken(run.master, kLoadPresetsX, kLoadPresetsY));
  EXPECT_EQ(LockNewWindows(before), 1u) << "a second Live Security box\n" << programtest::ShownWindowsText();

  // The secured mute: a press of its key is not taken, the fader moved
  // behind it is.
  uint32_t muteWas = 0;
  LockHeardSince(run, 0, mute, &muteWas);
  bool letGo = false;
  int round = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const size_t mark = run.engine.ReceivedCount();
        uint32_t levelWas = 0, levelNow = 0;
        LockHeardSince(run, 0, level, &levelWas);
        for (const std::string& c : {muteKey, "touch " + fader + " 1",
                                     "fader " + fader + (++round % 2 ? " 30" : " 230"), "touch " + fader + " 0"})
          if (run.SurfaceCommand(c) != "ok") return false;
        if (!WaitUntil([&] { return LockHeardSince(run, mark, level, &levelNow) && levelNow != levelWas; },
                       3s * kSlow))
          return false;
        uint32_t muteNow = muteWas;
        LockHeardSince(run, mark, mute, &muteNow);
        letGo = muteNow == muteWas;
        return true;
      },
      20s * kSlow))
      << "the fader moved behind the secured mute never reached the engine";
  EXPECT_TRUE(letGo) << "the secured mute reached the engine in Live";

  // The mirrored console takes the console back to Setup: the plug-in
  // server hears it, the status bar clears.
  ASSERT_TRUE(x.PeerCommand(programtest::kSecurityGroup, programtest::kSecurityMode, 0, programtest::kSetupMode));
  EXPECT_TRUE(WaitUntil([&] { return programtest::ShowsLockText(run.master, programtest::kSetupMode); }, 10s * kSlow));
  EXPECT_TRUE(x.server.WaitForOperationMode(programtest::kSetupMode, uint32_t(10000 * kSlow)))
      << ::testing::PrintToString(x.server.OperationModes());
  EXPECT_EQ(ModesToldSince(x.server, toldBefore),
            (std::vector<int32_t>{programtest::kLiveMode, programtest::kSetupMode}));
  ASSERT_EQ(run.console->Close(30s * kSlow), 0) << run.Log();
  x.server.Close();
}

TEST(ConsoleLockProgram, UnattendedLocksBehindTheLockScreenWhichTheUnattendedPasswordUnlocksToLive) {
  programtest::tLockRun x;
  ASSERT_TRUE(x.Start());
  programtest::NormalRun& run = x.run;

  // The mirrored console sets the Unattended password (its hash) and puts
  // the console in Live.
  const std::string password = "night-shift";
  const std::string hash = programtest::PasswordHash(password);
  ASSERT_FALSE(hash.empty());
  ASSERT_TRUE(x.peer->Send(netsim::BlockCommandMessage(3, programtest::kSecurityGroup, programtest::kSecurityPassword,
                                                       programtest::kUnattendedPasswordType, hash)));
  const size_t toldBefore = x.server.OperationModes().size();
  ASSERT_TRUE(x.PeerCommand(programtest::kSecurityGroup, programtest::kSecurityMode, 0, programtest::kLiveMode));
  ASSERT_TRUE(WaitUntil([&] { return programtest::ShowsLockText(run.master, programtest::kLiveMode); }, 10s * kSlow))
      << "the console did not follow the mirrored console into Live\n" << run.Log();
  ASSERT_TRUE(x.server.WaitForOperationMode(programtest::kLiveMode, uint32_t(10000 * kSlow)));

  // Unattended on the panel: the lock screen stands.
  const std::vector<uint32_t> unlocked = x.LockScreenPixels();
  ASSERT_TRUE(x.OpenSecurityPanel());
  ASSERT_TRUE(x.ChooseOnPanel(programtest::kUnattendedKeyY, programtest::kUnattendedMode));
  std::vector<uint32_t> locked;
  ASSERT_TRUE(programtest::AreaSettles([&] { return x.LockScreenPixels(); }, locked));
  ASSERT_NE(locked, unlocked) << "no lock screen";
  const size_t modesHeard = programtest::ModesHeard(*x.peer).size();

  // A close request (its CLOSE key) and a wrong password leave it.
  const ShownForm lock = run.master.Panel(programtest::kLockScreenLeft, programtest::kLockScreenTop);
  ASSERT_TRUE(ClickAt(lock, programtest::kLockScreenWidth - 26, 12));
  ASSERT_TRUE(programtest::TypeInto(lock, programtest::kLockFieldX, programtest::kLockFieldY, "day-shift", 0));
  ASSERT_TRUE(programtest::InputTaken(lock, programtest::kLockFieldX, programtest::kLockFieldY));
  EXPECT_TRUE(programtest::ShowsLockText(run.master, programtest::kUnattendedMode));
  EXPECT_EQ(programtest::ModesHeard(*x.peer).size(), modesHeard);
  EXPECT_EQ(x.server.OperationModes().back(), programtest::kUnattendedMode);

  // The password the mirrored console gave unlocks to Live, and the
  // Console Security panel opens.
  const std::vector<uint32_t> panelShut = x.PanelPixels();
  ASSERT_TRUE(programtest::TypeInto(lock, programtest::kLockFieldX, programtest::kLockFieldY, password, 0));
  EXPECT_TRUE(x.InMode(programtest::kLiveMode)) << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return x.PanelPixels() != panelShut; }, 10s * kSlow))
      << "the Console Security panel did not open on the unlock";
  EXPECT_EQ(ModesToldSince(x.server, toldBefore),
            (std::vector<int32_t>{programtest::kLiveMode, programtest::kUnattendedMode, programtest::kLiveMode}));
  ASSERT_EQ(run.console->Close(30s * kSlow), 0) << run.Log();
  x.server.Close();
}
