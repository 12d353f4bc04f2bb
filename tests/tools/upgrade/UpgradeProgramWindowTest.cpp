// The upgrade program as the service engineer runs it: the program in a
// window on a display of the test's own, its peers on this machine (the
// surface simulator on a pseudo-terminal, the engine simulator with a rack
// and the card simulator on loopback ports, the host board simulator on a
// pseudo-terminal, the copy program's stand-in), and each kind of update
// started with the display's pointer on the row's update cell, followed to
// its end through the peers and the program's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/program/ProgramWindows.h"
#include "platform/sys/MD5.h"
#include "support/TempDir.h"
#include "tools/sim/card/CardSimTransport.h"
#include "tools/sim/engine/EngineSimServer.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace {

using namespace std::chrono_literals;
using programtest::ChildProcess;
using programtest::ShownForm;
using programtest::WaitUntil;

// Every record whole, with its checksum: the program refuses a damaged file.
std::string WindowHexFile() {
  return ":020000040000FA\n:10080000000102030505060708091011121314154B\n"
         ":1008100000000000000000000000000000000000D8\n:00000001FF\n";
}

std::string Bytes(size_t count, size_t offset, const std::string& bytes) {
  std::string s(count, '\0');
  s.replace(offset, bytes.size(), bytes);
  return s;
}

// A microcontroller image as the TI boot loader takes it: a stack pointer
// in RAM and a Thumb reset address inside the image, then a version tag.
std::string WindowLoaderImage(uint8_t version) {
  std::string s(600, '\0');
  const uint8_t head[8] = {0x00, 0x10, 0x00, 0x20, 0x01, 0x01, 0x00, 0x00};
  for (int i = 0; i < 8; ++i) s[size_t(i)] = static_cast<char>(head[i]);
  s.replace(64, 9, std::string("version:") + char(version));
  for (size_t i = 100; i < s.size(); ++i) s[i] = static_cast<char>(i * 5);
  return s;
}

surfacesim::TBoardConfig WindowBoard(uint8_t type, uint8_t version) {
  surfacesim::TBoardConfig c;
  c.Type = type;
  c.Version1 = version;
  return c;
}

// One display for the test program: the window system's connection is
// the process's, kept from the first use.
programtest::OwnDisplay& UpgradeDisplay() {
  static programtest::OwnDisplay display;
  return display;
}

class tUpgradeRun {
 public:
  testsupport::TempDir Dir;
  programtest::OwnDisplay& Display = UpgradeDisplay();
  surfacesim::TSurfaceSim Surface;
  enginesim::TEngineSim Engine;
  std::unique_ptr<enginesim::TEngineSimServer> EngineServer;
  cardsim::TCardSim Card;
  std::unique_ptr<cardsim::TCardSimServer> CardServer;
  hostboardsim::THostBoardSim Host{HostConfig()};
  hostboardsim::THostBoardSimPty HostPty{Host};
  std::unique_ptr<ChildProcess> Program;
  ShownForm Window;
  int Offset = 0;
  // The console beside the program, and the boards by surface port.
  std::string Console = "Tarsine5";
  std::vector<std::pair<int, surfacesim::TBoardConfig>> Boards;
  std::vector<surfacesim::TSurfaceBoard*> BoardOf = std::vector<surfacesim::TSurfaceBoard*>(8, nullptr);

  static hostboardsim::THostBoardConfig HostConfig() {
    hostboardsim::THostBoardConfig c;
    c.FirmwareVersion = 14;
    return c;
  }
  std::string Home() const { return Dir.path() + "/console"; }
  std::string Write(const std::string& rest, const std::string& bytes) const {
    const std::string path = Home() + "/" + rest;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Log() const {
    std::ifstream f(Home() + "/Log.txt");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  size_t LogCount(const std::string& text) const {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  std::string CopyRecord() const { return Dir.path() + "/copy-record.txt"; }

  // The engine and the card slots sit 52000, 52001 and 52002 plus one
  // offset: a free pair is looked for.
  bool StartEngineAndCard() {
    for (int tries = 0; tries < 50; ++tries) {
      const int offset = 1000 + (::getpid() * 7 + tries * 131) % 12000;
      auto engine = std::make_unique<enginesim::TEngineSimServer>(Engine);
      if (!engine->Start(static_cast<uint16_t>(52000 + offset))) continue;
      auto card = std::make_unique<cardsim::TCardSimServer>(Card);
      if (!card->Start(static_cast<uint16_t>(52001 + offset))) {
        engine->Stop();
        continue;
      }
      EngineServer = std::move(engine);
      CardServer = std::move(card);
      Offset = offset;
      return true;
    }
    return false;
  }

  bool Start(std::string& why) {
    if (!Display.Ready()) return why = "no Xvfb display", false;
    std::string ports = "[SerialPorts]\nEnabledMask=255\n", devices = "[ComDevices]\n";
    for (const auto& [port, config] : Boards) {
      BoardOf[size_t(port)] = &Surface.AddBoard(config);
      ports += "ComPort" + std::to_string(port) + "=" + std::to_string(60 + port) + "\n";
      devices += "COM" + std::to_string(60 + port) + "=" + BoardOf[size_t(port)]->DevicePath() + "\n";
    }
    if (!HostPty.Start()) return why = "no host board pseudo-terminal", false;
    if (!StartEngineAndCard()) return why = "no free engine ports", false;
    Engine.SetRack(1, {});
    Write("Serial.ini", ports + devices + "COM70=" + HostPty.SlavePath() + "\n");
    Write(Console + ".ini", "[" + Console + "]\nEngineIPAddress=127.0.0.1\nEngineComPort=70\n");
    Write(Console, "");
    Surface.Start();
    ::setenv("TARSINE_HOME", Home().c_str(), 1);
    ::setenv("TARSINE_ENGINE_PORT_OFFSET", std::to_string(Offset).c_str(), 1);
    ::setenv("TARSINE_COPY_PROGRAM", FAKECOPY_PROGRAM, 1);
    ::setenv("FAKECOPY_RECORD", CopyRecord().c_str(), 1);
    ::setenv("TARSINE_SHUTDOWN_CMD", (std::string(FAKECOPY_PROGRAM) + " shut-down-asked").c_str(), 1);
    ::unsetenv("TARSINE_HEADLESS");
    Program = std::make_unique<ChildProcess>(UPGRADE_PROGRAM, std::vector<std::string>{});
    for (const char* name : {"TARSINE_HOME", "TARSINE_ENGINE_PORT_OFFSET", "TARSINE_COPY_PROGRAM", "FAKECOPY_RECORD",
                             "TARSINE_SHUTDOWN_CMD"})
      ::unsetenv(name);
    if (!Program->Started()) return why = "the program did not start", false;
    const bool shown = programtest::WaitForWindowTitled("Tarsine Hardware Upgrade Utility", 940, Window);
    if (!shown) return why = "no window of the program" + programtest::ShownWindowsText(), false;
    return true;
  }

  // Presses the row's update cell until the program logs that an update
  // started (a row offers its update only once its peer has answered).
  bool StartRow(int row) {
    const size_t before = LogCount(" updating ");
    return WaitUntil(
        [&] {
          // The update column: after six columns 64+106+194+68+68+51 wide.
          programtest::ClickAt(Window, 8 + 551 + 32, 8 + row * 20 + 10);
          return WaitUntil([&] { return LogCount(" updating ") > before; }, 1500ms);
        },
        60s);
  }

  ~tUpgradeRun() {
    if (Program) Program->Stop();
    Program.reset();
    Surface.Stop();
    if (EngineServer) EngineServer->Stop();
    if (CardServer) CardServer->Stop();
    HostPty.Stop();
  }
};

std::vector<std::vector<std::string>> CopyRuns(const std::string& record) {
  std::vector<std::vector<std::string>> runs(1);
  std::ifstream in(record, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (line.empty())
      runs.emplace_back();
    else
      runs.back().push_back(line);
  }
  runs.pop_back();
  return runs;
}

TEST(UpgradeProgramWindow, EachKindOfUpdateStartedFromItsRowRunsToItsEnd) {
  tUpgradeRun run;
  surfacesim::TBoardConfig localIO = WindowBoard(149, 120);
  localIO.TiLoader = true;
  run.Boards = {{1, WindowBoard(41, 1)}, {3, localIO}};
  // The firmware beside the program.
  const std::string hex = WindowHexFile();
  run.Write("MV5worksurface.hex", hex);
  run.Write("MV10worksurface.hex", ":00000001FF\n");
  const std::string loader = WindowLoaderImage(130);
  run.Write("LocalIO/kelvra_local_io_mk2.bin", loader);
  for (int n = 1; n <= 3; ++n)
    run.Write("Engine/FPGA" + std::to_string(n) + ".bit", Bytes(300, 10, "2020/01/0" + std::to_string(n)));
  const std::string waiting = Bytes(300, 10, "2024/06/15");
  run.Write("Engine/FPGA2_UPDATE.bit", waiting);
  std::string rack = Bytes(1601, 1542, "\x15\x06\x24\x20");
  for (size_t i = 0; i < 1542; ++i) rack[i] = static_cast<char>(i * 5 + 1);
  run.Write("Racks/Rack.bin", rack);
  std::string card(900, '\0');
  const char head[8] = {0x00, 0x10, 0x00, 0x20, 0x01, 0x01, 0x00, 0x00};
  card.replace(0, 8, std::string(head, 8));
  card.replace(64, 9, std::string("version:") + char(170));
  for (size_t i = 100; i < card.size(); ++i) card[i] = static_cast<char>(i * 3);
  run.Write("KCI/kelvra_kci_madi.bin", card);
  const std::string image(4000, 'h');
  run.Write("Host/rootfs.img", image);
  run.Write("Host/rootfs.md5", "V15," + std::string(32, '0') + "\r\n");
  run.Write("Host/write_rootfs.txt", "open sftp://root@10.0.0.9/\r\nput rootfs.img\r\nexit\r\n");
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why;

  // Beside the running program a second start ends at once, silently.
  {
    const std::string command = "TARSINE_HOME='" + run.Home() + "' TARSINE_HEADLESS=1 timeout -s KILL 20 " +
                                std::string(UPGRADE_PROGRAM) + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(out, "");
  }

  // A surface board's hex file, line by line.
  ASSERT_TRUE(run.StartRow(13)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.LogCount(" update successful") == 1; }, 30s)) << run.Log();
  std::vector<std::string> lines;
  std::istringstream in(hex);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(run.BoardOf[1]->HexLines(), lines);

  // The local IO microcontroller through the TI boot loader, from its row
  // and then by itself when the board restarts in its boot loader (0xCC).
  ASSERT_TRUE(run.StartRow(15)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.LogCount(" update successful") == 2; }, 60s)) << run.Log();
  const std::vector<uint8_t> loaded = run.BoardOf[3]->LoadedImage();
  EXPECT_EQ(std::string(loaded.begin(), loaded.end()), loader);
  // Told its type once loaded (on a Tarsine5), it restarts in its boot
  // loader just after a poll, as a board does between two: the loader would
  // take the next poll's bytes for a packet of its own.
  ASSERT_TRUE(run.BoardOf[3]->WaitForFrame({0x0D, 0x95}, 10000));
  run.BoardOf[3]->ClearReceived();
  ASSERT_TRUE(run.BoardOf[3]->WaitForFrame({0x04}, 5000));
  ASSERT_TRUE(run.BoardOf[3]->RestartInBootLoader({0xCC}));
  ASSERT_TRUE(WaitUntil([&] { return run.LogCount(" update successful") == 3; }, 60s)) << run.Log();
  EXPECT_EQ(run.LogCount(" updating "), 3u);

  // The three engine FPGAs, the waiting file first swapped in.
  ASSERT_TRUE(run.StartRow(1)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.LogCount(" update successful") == 4; }, 60s)) << run.Log();
  EXPECT_FALSE(std::filesystem::exists(run.Home() + "/Engine/FPGA2_UPDATE.bit"));
  const auto runs = CopyRuns(run.CopyRecord());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"cwd=" + std::filesystem::canonical(run.Home()).string(), "/command",
                                               "open sftp://root@127.0.0.1/", "lcd " + run.Home() + "/Engine",
                                               "cd /media/sda3/home/root/.firmware", "put *", "call sync", "exit",
                                               "/log=CopyToHost.log"}));
  std::vector<uint8_t> fpgas;
  for (const auto& m : run.Host.Received())
    if (m.Header == 63) fpgas.push_back(m.Data.at(0));
  EXPECT_EQ(fpgas, (std::vector<uint8_t>{1, 2, 3}));

  // The rack's download, checked by the rack and flashed.
  ASSERT_TRUE(run.StartRow(27)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.LogCount(" update successful") == 5; }, 60s)) << run.Log();
  std::vector<uint16_t> words;
  for (size_t i = 0; i < rack.size(); i += 2)
    words.push_back(static_cast<uint16_t>(uint8_t(rack[i]) | (i + 1 < rack.size() ? uint8_t(rack[i + 1]) << 8 : 0)));
  if (words.size() % 2) words.push_back(0);
  EXPECT_EQ(run.Engine.RackDownload(1), words);
  EXPECT_TRUE(run.Engine.RackFlashed(1));

  // The card's microcontroller through its boot loader over the card slot.
  ASSERT_TRUE(run.StartRow(22)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.LogCount(" update successful") == 6; }, 60s)) << run.Log();
  const std::vector<uint8_t> flash = run.Card.Flash();
  EXPECT_EQ(std::string(flash.begin(), flash.end()), card);

  // The host image whose digest does not match: cancelled before anything
  // is closed or copied.
  ASSERT_TRUE(run.StartRow(9)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.LogCount("Host code file does not match the MD5 file") >= 1; }, 30s))
      << run.Log();
  EXPECT_EQ(CopyRuns(run.CopyRecord()).size(), 1u);
  EXPECT_EQ(run.LogCount(" update successful"), 6u);
  EXPECT_EQ(run.LogCount(" closing"), 0u);

  // With the digest that matches, the image goes as the script says; then
  // the question, answered "Yes", shuts the computer down.
  run.Write("Host/rootfs.md5", "V15," + sys::MD5Hex(sys::MD5OfBytes(image)) + "\r\n");
  ASSERT_TRUE(run.StartRow(9)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.LogCount(" update successful") == 7; }, 60s)) << run.Log();
  // The question box lies at (200, 200) of the window, "Yes" at (100, 100) in it.
  ASSERT_TRUE(WaitUntil(
      [&] {
        programtest::ClickAt(run.Window, 200 + 140, 200 + 112);
        return WaitUntil([&] { return run.LogCount(" closing") == 1; }, 1500ms);
      },
      30s))
      << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return CopyRuns(run.CopyRecord()).size() == 3; }, 10s));
  const auto all = CopyRuns(run.CopyRecord());
  EXPECT_EQ(all[1], (std::vector<std::string>{"cwd=" + std::filesystem::canonical(run.Home() + "/Host").string(),
                                              "/command", "open sftp://root@127.0.0.1/", "put rootfs.img", "exit"}));
  EXPECT_EQ(all[2].at(1), "shut-down-asked");
}

TEST(UpgradeProgramWindow, AWholeImageByFileTransferOnATarsine3) {
  tUpgradeRun run;
  run.Console = "Tarsine3";
  surfacesim::TBoardConfig board = WindowBoard(80, 1);
  run.Boards = {{1, board}};
  std::string image = "head version:\x01\x02";
  for (int i = 0; i < 3000; ++i) image += static_cast<char>(i * 13);
  run.Write("Tr3Worksurface.bin", image);
  std::string why;
  ASSERT_TRUE(run.Start(why)) << why;
  ASSERT_TRUE(run.StartRow(13)) << run.Log();
  ASSERT_TRUE(WaitUntil([&] { return run.LogCount(" update successful") == 1; }, 60s)) << run.Log();
  EXPECT_EQ(run.BoardOf[1]->TransferredFile(), image);
}

}  // namespace
