// The normal run of the operator lock's whole-system tests: the console
// mirrored by a second console on a loopback network of its own (the
// stand-in peer "Tarsine5 B", which hears every mode change and gives the
// console its own), joined by the stand-in plug-in server over the bridge
// library, and the work surface taking commands. The status bar's lock
// text is read off the master screen.
#pragma once

#include <gtest/gtest.h>

#include <crypt.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NormalRun.h"
#include "SecondConsole.h"
#include "SystemMenu.h"
#include "platform/net/Net.h"
#include "support/LoopbackPort.h"
#include "tools/sim/netpeer/NetPeerSim.h"
#include "tools/sim/pluginserver/PluginServerSim.h"

namespace programtest {

// The lock's commands: the Console Security panel, the mode and the
// passwords; the Live restrictions.
inline constexpr uint16_t kSecurityGroup = 650, kSecurityPanel = 0, kSecurityMode = 1, kSecurityPassword = 2;
inline constexpr uint16_t kLiveRestrictionsGroup = 655, kChangeRestriction = 3, kChannelsRestriction = 4;
inline constexpr int32_t kSetupMode = 0, kLiveMode = 1, kUnattendedMode = 2;
inline constexpr int32_t kUnattendedPasswordType = 2;
inline constexpr int32_t kFreeModule = 1, kSecureModule = 2;

// The session status bar on the master screen, and its lock text
// (right-justified in yellow) in its second row.
inline constexpr int kStatusBarLeft = 0, kStatusBarTop = 32;
inline constexpr int kLockTextLeft = kStatusBarLeft + 500, kLockTextTop = kStatusBarTop + 22, kLockTextWidth = 112,
                     kLockTextHeight = 16;

// The Console Security panel (466 by 233, centred across the screen at a
// third of the height left free) and its keys: the three modes down its
// left side, OK at its foot on the right.
inline constexpr int kSecurityLeft = (1024 - 466) / 2, kSecurityTop = (768 - 233) / 3;
inline constexpr int kModeKeyX = 12 + 50, kLiveKeyY = 74 + 15, kUnattendedKeyY = 112 + 15;
inline constexpr int kOKKeyX = 466 - 88 + 38, kOKKeyY = 198 + 15;
// The lock screen (240 by 72, centred across the screen, its top twice its
// height above the screen's foot) and its password field.
inline constexpr int kLockScreenLeft = (1024 - 240) / 2, kLockScreenTop = 768 - 2 * 72, kLockScreenWidth = 240,
                     kLockScreenHeight = 72;
inline constexpr int kLockFieldX = 20 + 100, kLockFieldY = 36 + 11;

// The System menu's "Security" row.
inline constexpr int kSecurityRowX = 43, kSecurityRowY = 33 + 99 + 16;

// How wide the status bar's lock text stands, in the form's pixels: 0 when
// it is empty ("SECURE LIVE" is wider than "LOCKED").
inline int LockTextWidth(const ShownForm& Master) {
  const int l = Master.X(kLockTextLeft), t = Master.Y(kLockTextTop);
  const int w = Master.X(kLockTextLeft + kLockTextWidth) - l, h = Master.Y(kLockTextTop + kLockTextHeight) - t;
  const std::vector<uint32_t> px = ui::WindowSystemScreenPixels(gfx::Bounds(l, t, w, h));
  int first = w, last = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = px.size() == size_t(w * h) ? px[size_t(y * w + x)] : 0;
      // Yellow text, blended at its edges where the display is scaled.
      const bool yellow = (p >> 16 & 0xFF) > 0xB0 && (p >> 8 & 0xFF) > 0xB0 && (p & 0xFF) < 0x60;
      if (yellow) first = std::min(first, x), last = std::max(last, x);
    }
  return last < first ? 0 : int((last - first + 1) / Master.Scale);
}

// The status bar's text for a mode, told apart by its width.
inline bool ShowsLockText(const ShownForm& Master, int32_t Mode) {
  const int w = LockTextWidth(Master);
  if (Mode == kSetupMode) return w == 0;
  // "SECURE LIVE" stands about 69 pixels wide, "LOCKED" about 37.
  constexpr int kBetween = 53;
  return Mode == kLiveMode ? w > kBetween : w > 20 && w <= kBetween;
}

// A password as the console keeps it and passes it to its peers: a SHA-512
// crypt(3) hash of a fresh salt.
inline std::string PasswordHash(const std::string& Text) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, int(sizeof salt))) return "";
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(Text.c_str(), salt, data.get(), int(sizeof *data));
  return hash && hash[0] == '$' ? hash : "";
}

// The modes the peer heard the console apply (650/1 as a console command),
// oldest first.
inline std::vector<int32_t> ModesHeard(const netsim::tNetPeerSim& Peer) {
  std::vector<int32_t> modes;
  for (const netsim::tWireMessage& m : Peer.Received())
    if (m.Size() >= 22 && (m.Category() == 1 || m.Category() == 10) && m.IDhi() == kSecurityGroup &&
        m.IDlo() == kSecurityMode)
      modes.push_back(m.IntValue());
  return modes;
}

struct tLockRun {
  NormalRun run;
  std::optional<netsim::tNetPeerSim> peer;
  pluginsim::tPluginServerSim server;

  // Everything started: the console mirrored by the peer (its tallies
  // enabled), the plug-in server admitted, the surface taking commands.
  ::testing::AssertionResult Start() {
    run.SurfaceCommands = true;
    const uint16_t multicastPort = testsupport::FreeLoopbackPort(true, net::AnyAddress),
                   listenPort = testsupport::FreeLoopbackPort(false, net::AnyAddress);
    std::ofstream(run.Home() + "/Tarsine5.ini", std::ios::app)
        << "MirroringMode=2\nWavesEnabled=1\nWavesProtocol=1\nWavesIPType=1\nWavesNetworkName=lo\n"
        << "WavesKeepAliveInterval=-1\nWavesMulticastGroup=" << kPluginGroup << "\nWavesMulticastPort=" << multicastPort
        << "\nWavesTcpListenPort=" << listenPort << "\n";
    std::filesystem::create_symlink(std::string(KELVRAWAVES_LIBRARY_DIR) + "/libKelvraWavesDLL.so",
                                    run.Home() + "/libKelvraWavesDLL.so");
    if (::testing::AssertionResult joined = StartJoinedBySecondConsole(run, peer); !joined) return joined;
    const uint8_t enableTallies[5] = {4, 0, 0, 0, 0};
    if (!peer->Send(netsim::Frame(0, enableTallies, 0, {1, 0, 0, 0})))
      return ::testing::AssertionFailure() << "the peer could not enable its tallies";
    if (!WaitUntil([&] { return run.Log().find("Waves_Initialise() = 0") != std::string::npos; }, 20s * kSlow))
      return ::testing::AssertionFailure() << "the plug-in link never opened\n" << run.Log();
    std::vector<uint8_t> reply;
    if (!WaitUntil(
            [&] {
              return pluginsim::Discover(kPluginGroup, multicastPort, pluginsim::DiscoveryRequest(),
                                         net::LoopbackAddress, 1000, reply);
            },
            20s * kSlow))
      return ::testing::AssertionFailure() << "the console never answered the plug-in server's discovery";
    server.AnswerCommands(true);
    pluginsim::tRequest request;
    request.Id.fill(0x6A);
    pluginsim::tFrame frame;
    if (!server.Connect("127.0.0.1", listenPort) || !server.SendRequest(request) ||
        !server.NextFrame(frame, uint32_t(10000 * kSlow)) || frame.Command != 1 || !server.SendAck())
      return ::testing::AssertionFailure() << "the plug-in server was not admitted\n" << run.Log();
    if (!WaitUntil([&] { return run.Log().find("Engine Client connected to engine") != std::string::npos; },
                   20s * kSlow))
      return ::testing::AssertionFailure() << "the console never met the engine\n" << run.Log();
    return ::testing::AssertionSuccess();
  }

  // A command from the peer, as a mirrored console gives it.
  bool PeerCommand(uint16_t Group, uint16_t Sub, int32_t Index, int32_t Value) {
    return peer->Send(netsim::CommandMessage(1, Group, Sub, Index, Value));
  }

  // The console stands in the mode: its status bar's text, the mode the
  // peer heard last and the mode the plug-in server was told last.
  ::testing::AssertionResult InMode(int32_t Mode) {
    if (!WaitUntil([&] { return ShowsLockText(run.master, Mode); }, 10s * kSlow))
      return ::testing::AssertionFailure() << "the status bar's lock text stands " << LockTextWidth(run.master)
                                           << " wide, not that of mode " << Mode;
    if (!peer->WaitFor([&](const auto&) { return !ModesHeard(*peer).empty() && ModesHeard(*peer).back() == Mode; },
                       int(10000 * kSlow)))
      return ::testing::AssertionFailure() << "the mirrored console never heard mode " << Mode << " ("
                                           << ::testing::PrintToString(ModesHeard(*peer)) << ")";
    if (!server.WaitForOperationMode(Mode, uint32_t(10000 * kSlow)))
      return ::testing::AssertionFailure() << "the plug-in server was never told mode " << Mode << " ("
                                           << ::testing::PrintToString(server.OperationModes()) << ")\n"
                                           << run.Log();
    return ::testing::AssertionSuccess();
  }

  // Opens the Console Security panel from the System menu, as the operator
  // does, and waits until it is drawn.
  ::testing::AssertionResult OpenSecurityPanel() {
    const auto look = [&] { return PanelPixels(); };
    const std::vector<uint32_t> shut = look();
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!ClickAt(run.master, kSystemKeyX, kSystemKeyY)) return ::testing::AssertionFailure() << "no System key";
      if (!WaitUntil([&] { return Pixels(run.master) != shut; }, 5s * kSlow)) continue;
      if (!ClickAt(run.master, kSecurityRowX, kSecurityRowY)) return ::testing::AssertionFailure() << "no menu row";
      if (WaitUntil(ShowsSettled(look, shut), 10s * kSlow)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the Security row opens no Console Security panel\n" << run.Log();
  }
  std::vector<uint32_t> PanelPixels() const {
    const int l = run.master.X(kSecurityLeft), t = run.master.Y(kSecurityTop);
    return ui::WindowSystemScreenPixels(
        gfx::Bounds(l, t, run.master.X(kSecurityLeft + 466) - l, run.master.Y(kSecurityTop + 233) - t));
  }
  std::vector<uint32_t> LockScreenPixels() const {
    const int l = run.master.X(kLockScreenLeft), t = run.master.Y(kLockScreenTop);
    return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, run.master.X(kLockScreenLeft + kLockScreenWidth) - l,
                                                    run.master.Y(kLockScreenTop + kLockScreenHeight) - t));
  }
  // A mode key and OK on the open panel, until the console is in the mode.
  ::testing::AssertionResult ChooseOnPanel(int KeyY, int32_t Mode) {
    const ShownForm panel = run.master.Panel(kSecurityLeft, kSecurityTop);
    const std::vector<uint32_t> before = PanelPixels();
    if (!ClickUntil(panel, kModeKeyX, KeyY, [&] { return PanelPixels() != before; }))
      return ::testing::AssertionFailure() << "the mode key takes no press";
    if (!ClickUntil(panel, kOKKeyX, kOKKeyY, [&] { return ShowsLockText(run.master, Mode); }))
      return ::testing::AssertionFailure() << "OK did not apply mode " << Mode << "\n" << run.Log();
    return InMode(Mode);
  }

  static constexpr const char* kPluginGroup = "239.255.77.77";
};

}  // namespace programtest
