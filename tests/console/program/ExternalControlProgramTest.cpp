// An OSC device driving the console in the normal run: the command relay
// beside the program, external control on and a device on 127.0.0.1 (the
// OSC peer, liblo) as an earlier run left it set up, its command set in a
// table saved by another build. The peer's native fader moves input 1's
// strip on the bay's screen and reaches the engine simulator, its mute
// toggle mutes the channel at the engine, its panel command opens the
// options panel; input 1's fader moved on the board reaches the peer with
// the channel number in the address. The next start of the same build
// reuses the saved table and devices; a table saved by another build is
// built again, the device kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BayScreens.h"
#include "BoardShown.h"
#include "NormalRun.h"
#include "platform/net/Net.h"
#include "platform/sys/Sys.h"
#include "support/LoopbackPort.h"
#include "tools/sim/osc/OSCPeer.h"

namespace {

using namespace std::chrono_literals;
using programtest::kSlow;
using programtest::NormalRun;
using programtest::ShownForm;
using programtest::WaitUntil;

constexpr int kBay = 1;
constexpr uint16_t kFaderLevelID = 0x1021;
// The options panel, centred on the master screen.
constexpr int kOptionsPanelWidth = 780, kOptionsPanelHeight = 440;
constexpr int kOptionsPanelLeft = (1024 - kOptionsPanelWidth) / 2, kOptionsPanelTop = (768 - kOptionsPanelHeight) / 2;

// The device's command set as a table saved by another build: input
// faders and mutes (group 1, "*" the channel) and the options panel
// (600/0), each form without a range of its own.
const char* kSavedTable =
    "H\tTarsine bridge commands of another build\n"
    "F\t1\t210C000001\t0\t1\t0\t1\t0\t0\t0\t/Inputs/*/fader\t\n"
    "F\t1\t220C000001\t0\t1\t0\t0\t0\t0\t0\t/Inputs/*/mute\t\n"
    "F\t600\t0000005802\t0\t0\t0\t0\t0\t0\t0\t/Options\t\n";

std::string ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
ino_t Inode(const std::string& Path) {
  struct stat st{};
  return ::stat(Path.c_str(), &st) == 0 ? st.st_ino : 0;
}
std::string HeadLine(const std::string& Table) { return Table.substr(0, Table.find('\n')); }

class ExternalControlRun {
public:
  ExternalControlRun() {
    run.SurfaceCommands = true;
    std::filesystem::copy_file(CONTROL_RELAY_FILE, run.Home() + "/libControlRelay.so");
    relayPort = testsupport::FreeLoopbackPort(true);
    std::ofstream(run.Home() + "/Tarsine5.ini") << "[Tarsine5]\nEngineIPAddress=127.0.0.1\nExternalControlEnabled=1\n";
    std::ofstream(run.Home() + "/ControlRelay.devices")
        << "D\tOSC peer\t127.0.0.1\t" << peer.Port() << "\t" << relayPort << "\t3\t0\n";
    std::ofstream(Table()) << kSavedTable;
  }
  std::string Table() const { return run.Home() + "/ControlRelay.cmds"; }
  // Sends the message until the engine hears what Heard looks for (a
  // datagram before the console opened its port is lost); false when it
  // never does.
  bool SendUntilEngineHears(const std::string& Path, const oscsim::tPeerArg& Arg,
                            const std::function<bool(const enginesim::SimMessage&)>& Heard) {
    return WaitUntil(
        [&] {
          run.engine.ClearReceived();
          if (!peer.Send("127.0.0.1", relayPort, Path, {Arg})) return false;
          return run.engine.WaitFor(
              [&](const std::vector<enginesim::SimMessage>& Received) {
                for (const auto& m : Received)
                  if (m.Words.size() > 4 && Heard(m)) return true;
                return false;
              },
              uint32_t(1000 * kSlow));
        },
        20s * kSlow);
  }
  // A fader level for input 1 at the gain of Db, its engine band and
  // channel noted.
  bool FaderHeard(float Db) {
    return SendUntilEngineHears("/Inputs/1/fader", Real(Db), [&](const enginesim::SimMessage& m) {
      if (m.ID() != kFaderLevelID || std::fabs(enginesim::BitsFloat(m.Data(0)) - std::pow(10.0f, Db / 20)) > 1e-3f)
        return false;
      band = m.Band();
      channel = m.Channel();
      return true;
    });
  }
  static oscsim::tPeerArg Real(float V) {
    oscsim::tPeerArg a;
    a.Tag = 'f';
    a.Real = V;
    return a;
  }
  static oscsim::tPeerArg Int(int32_t V) {
    oscsim::tPeerArg a;
    a.Tag = 'i';
    a.Int = V;
    return a;
  }

  NormalRun run;
  oscsim::tOSCPeer peer;
  uint16_t relayPort = 0;
  uint16_t band = 0, channel = 0;
};

std::vector<uint32_t> OptionsPanelPixels(const ShownForm& Master) {
  const int l = Master.X(kOptionsPanelLeft), t = Master.Y(kOptionsPanelTop);
  return ui::WindowSystemScreenPixels(gfx::Bounds(l, t, Master.X(kOptionsPanelLeft + kOptionsPanelWidth) - l,
                                                  Master.Y(kOptionsPanelTop + kOptionsPanelHeight) - t));
}
// Input 1's strip on the bay's screen.
std::vector<uint32_t> StripPixels(const ShownForm& Bay) {
  return programtest::FormArea(Bay, programtest::BayStripLeft(1), 0, tSurfaceForm::kStripWidth, 768);
}

}  // namespace

TEST(ExternalControlProgram, AnOSCDeviceDrivesTheConsoleAndHearsItsFaderAndTheTableIsKeptPerBuild) {
  ExternalControlRun x;
  NormalRun& run = x.run;
  ASSERT_TRUE(x.peer.Started());
  ShownForm bay;
  ASSERT_TRUE(programtest::StartAndFindBay(run, kBay, bay));
  const std::string build = std::to_string(sys::BuildNumber());

  // The first start of this build made the table from the console, the
  // device's forms kept, and saved it with the build.
  const std::string built = ReadFile(x.Table());
  ASSERT_TRUE(HeadLine(built).ends_with(" " + build)) << HeadLine(built);
  ASSERT_NE(built.find("/Inputs/*/fader"), std::string::npos);

  // The native fader: the engine hears input 1's level, the strip moves
  // on the bay's screen and the board's motor fader follows.
  std::vector<uint32_t> strip;
  ASSERT_TRUE(WaitUntil(programtest::ShowsSettled([&] { return StripPixels(bay); }), 20s * kSlow));
  strip = StripPixels(bay);
  const int boardBefore = programtest::FaderShown(run.SurfaceShow(kBay), 0);
  ASSERT_TRUE(x.FaderHeard(-10)) << "the engine never heard the peer's fader\n" << run.Log();
  EXPECT_TRUE(WaitUntil([&] { return programtest::Differing(StripPixels(bay), strip) > 0; }, 10s * kSlow))
      << "input 1's strip did not move on the screen";
  EXPECT_TRUE(WaitUntil([&] { return programtest::FaderShown(run.SurfaceShow(kBay), 0) != boardBefore; }, 10s * kSlow))
      << run.SurfaceShow(kBay);

  // The mute toggle: the channel's mute at the engine.
  EXPECT_TRUE(x.SendUntilEngineHears("/Inputs/1/mute", ExternalControlRun::Int(-1), [&](const enginesim::SimMessage& m) {
    return m.ID() != kFaderLevelID && m.Band() == x.band && m.Channel() == x.channel && m.Data(0) == 1;
  })) << "the engine never heard input 1 muted\n" << run.Log();

  // The panel command opens the options panel.
  const std::vector<uint32_t> closed = OptionsPanelPixels(run.master);
  EXPECT_TRUE(WaitUntil(
      [&] {
        x.peer.Send("127.0.0.1", x.relayPort, "/Options", {ExternalControlRun::Int(1)});
        return WaitUntil([&] { return OptionsPanelPixels(run.master) != closed; }, 1s * kSlow);
      },
      20s * kSlow))
      << "the options panel did not open";

  // Input 1's fader moved on the board reaches the peer, "*" its channel.
  const size_t before = x.peer.Received().size();
  auto raisedAtPeer = [&] {
    const auto got = x.peer.Received();
    for (size_t i = before; i < got.size(); ++i)
      if (got[i].Path == "/Inputs/1/fader" && got[i].Types == "f" && got[i].Args[0].Real > 0) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const std::string c : {"touch 1 0 1", "fader 1 0 200", "touch 1 0 0"}) run.SurfaceCommand(c);
        return WaitUntil(raisedAtPeer, 1s * kSlow);
      },
      20s * kSlow))
      << "the peer never heard input 1's fader\n" << run.Log();

  // The same build again: the table and the devices as saved, the device
  // still driving the console.
  const ino_t inode = Inode(x.Table());
  const std::string devices = ReadFile(run.Home() + "/ControlRelay.devices");
  EXPECT_NE(devices.find("\t127.0.0.1\t" + std::to_string(x.peer.Port()) + "\t" + std::to_string(x.relayPort) + "\t"),
            std::string::npos)
      << devices;
  std::string why;
  ASSERT_TRUE(run.Restart(why)) << why << "\n" << run.Log();
  EXPECT_EQ(Inode(x.Table()), inode) << "the table was written again";
  EXPECT_EQ(ReadFile(x.Table()), built);
  EXPECT_TRUE(x.FaderHeard(-20)) << "the kept device no longer reaches the engine\n" << run.Log();

  // A table saved by another build is built again at the next start, the
  // device's forms and the device kept.
  std::string older = built;
  older.replace(0, older.find('\n'), "H\tTarsine bridge commands " + std::to_string(sys::BuildNumber() - 1));
  std::ofstream(x.Table(), std::ios::trunc) << older;
  const ino_t olderInode = Inode(x.Table());
  ASSERT_TRUE(run.Restart(why)) << why << "\n" << run.Log();
  EXPECT_NE(Inode(x.Table()), olderInode) << "the older build's table was not built again";
  EXPECT_TRUE(HeadLine(ReadFile(x.Table())).ends_with(" " + build)) << HeadLine(ReadFile(x.Table()));
  EXPECT_TRUE(x.FaderHeard(-30)) << "after the rebuild the device no longer reaches the engine\n" << run.Log();
  EXPECT_EQ(run.Log().find("Control relay: Device"), std::string::npos) << run.Log();
}
