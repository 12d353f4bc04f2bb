// The upgrade program's main window against its peers on this machine: the
// work-surface boards (surface simulator on pseudo-terminals), the engine
// (engine simulator on a loopback port), the engine host board (host board
// simulator on a pseudo-terminal) and the copy program (fakecopy), in a
// program folder of its own. Every peer and global is put back when the
// world ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "UpgradeTestFiles.h"
#include "core/lib/BoardLibraries.h"
#include "core/lib/ISAserial.h"
#include "core/lib/Log.h"
#include "links/devices/HestorHost.h"
#include "links/devices/KCICore.h"
#include "links/devices/KCIMessenger.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "core/model/RackTable.h"
#include "platform/board/BoardLibrary.h"
#include "platform/net/Net.h"
#include "platform/serial/Serial.h"
#include "platform/sys/Messages.h"
#include "platform/sys/Sys.h"
#include "tools/sim/card/CardSimTransport.h"
#include "tools/sim/engine/EngineSimServer.h"
#include "tools/sim/hostboard/HostBoardSimPty.h"
#include "tools/sim/surface/SurfaceSim.h"
#include "tools/upgrade/MainUnit.h"

namespace upgradetest {

// A loopback port that nothing listens on (bound, then released).
inline uint16_t ClosedPort() {
  net::SocketHandle h = net::CreateTcp();
  uint32_t loopback = 0;
  net::ParseIPv4("127.0.0.1", loopback);
  uint32_t address = 0;
  uint16_t port = 0;
  if (net::Bind(h, loopback, 0) == 0) net::LocalAddress(h, address, port);
  net::Close(h);
  return port;
}

struct tBoard {
  int Port;
  surfacesim::TBoardConfig Config;
};

class tUpgradeWorld {
 public:
  tUpgradeWorld() = default;
  ~tUpgradeWorld() { Stop(); }

  // Files of the program folder before the start.
  tProgramFolder Folder;
  std::string ConsoleProgram = "Tarsine5";
  std::string IniName = "Tarsine5.ini";
  std::string IniSection = "Tarsine5";
  std::vector<std::string> IniLines;
  std::vector<tBoard> Boards;
  int EnabledMask = 255;
  bool WithEngine = true;
  bool WithHost = false;
  // A card in slot 0 (the card simulator on the slot's port).
  bool WithCard = false;
  cardsim::TCardConfig CardConfig;
  std::unique_ptr<cardsim::TCardSim> Card;
  std::unique_ptr<cardsim::TCardSimServer> CardServer;
  hostboardsim::THostBoardConfig HostConfig;

  surfacesim::TSurfaceSim Surface;
  std::vector<surfacesim::TSurfaceBoard*> BoardOf = std::vector<surfacesim::TSurfaceBoard*>(8, nullptr);
  enginesim::TEngineSim Engine;
  enginesim::TEngineSimServer EngineServer{Engine};
  std::unique_ptr<hostboardsim::THostBoardSim> Host;
  std::unique_ptr<hostboardsim::THostBoardSimPty> HostPty;
  std::unique_ptr<TMainForm> Form;
  std::string CopyRecord;
  std::vector<std::pair<std::string, std::string>> Questions;
  bool AnswerYes = false;

  void Start() {
    savedMessageProc_ = MessageProc;
    savedStatusProc_ = StatusProc;
    std::ostringstream serial;
    serial << "[SerialPorts]\nEnabledMask=" << EnabledMask << "\n";
    std::string devices = "[ComDevices]\n";
    for (const tBoard& b : Boards) {
      auto& board = Surface.AddBoard(b.Config);
      BoardOf[static_cast<size_t>(b.Port)] = &board;
      serial << "ComPort" << b.Port << "=" << 60 + b.Port << "\n";
      devices += "COM" + std::to_string(60 + b.Port) + "=" + board.DevicePath() + "\n";
    }
    std::string ini = "[" + IniSection + "]\n";
    if (WithEngine) {
      EXPECT_TRUE(EngineServer.Start(0));
      EnginePort = EngineServer.Port();
      ini += "EngineIPAddress=127.0.0.1\n";
    } else {
      EnginePort = ClosedPort();
      ini += "EngineIPAddress=127.0.0.1\n";
    }
    KCIBasePort = ClosedPort();
    if (WithCard) {
      Card = std::make_unique<cardsim::TCardSim>(CardConfig);
      CardServer = std::make_unique<cardsim::TCardSimServer>(*Card);
      EXPECT_TRUE(CardServer->Start(0));
      KCIBasePort = CardServer->Port();
    }
    if (WithHost) {
      Host = std::make_unique<hostboardsim::THostBoardSim>(HostConfig);
      HostPty = std::make_unique<hostboardsim::THostBoardSimPty>(*Host);
      EXPECT_TRUE(HostPty->Start());
      devices += "COM70=" + HostPty->SlavePath() + "\n";
      ini += "EngineComPort=70\n";
    } else {
      ini += "EngineComPort=99\n";
      devices += "COM99=" + Folder.Path() + "/no-such-port\n";
    }
    for (const std::string& l : IniLines) ini += l + "\n";
    Folder.Write("Serial.ini", serial.str() + devices);
    Folder.Write(IniName, ini);
    Folder.Write(ConsoleProgram, "");
    CopyRecord = Folder.Path() + "/copy-record.txt";
    setenv("TARSINE_COPY_PROGRAM", FAKECOPY_PROGRAM, 1);
    setenv("FAKECOPY_RECORD", CopyRecord.c_str(), 1);
    unsetenv("FAKECOPY_EXIT");
    Surface.Start();
    Form = std::make_unique<TMainForm>(nullptr);
    // The sequences' waits let a board act on what it was sent (its boot
    // loader starts); beyond that they only cost the tests time.
    Form->Wait = [](uint32_t ms) { sys::Sleep(std::min<uint32_t>(ms, 100)); };
    Form->AskYesNo = [this](const std::string& title, const std::string& text) {
      Questions.emplace_back(title, text);
      return AnswerYes;
    };
    Form->FormCreate();
  }

  void Stop() {
    if (Form) {
      Form->UpdatingRow = 0;
      Form->FormClose();
      Form.reset();
    }
    StopSurfaceLink();
    StopEngineLink();
    FreeKCISlots();
    FinaliseSurfaceLinkUnit();
    Surface.Stop();
    EngineServer.Stop();
    if (HostPty) HostPty->Stop();
    if (CardServer) CardServer->Stop();
    serial::ClearComDevices();
    EngineIPAddress.clear();
    EngineComPort = 0;
    EnginePort = 52000;
    KCIBasePort = 52001;
    for (tRackRec& r : RackTable) r = tRackRec();
    MessageProc = savedMessageProc_;
    StatusProc = savedStatusProc_;
    FreeBoardLibraries();
    board::SetLibraryFolder("");
    unsetenv("TARSINE_COPY_PROGRAM");
    unsetenv("FAKECOPY_RECORD");
    unsetenv("FAKECOPY_EXIT");
  }

  bool RunUntil(const std::function<bool()>& cond, uint32_t ms = 10000) { return sys::RunUntil(cond, ms); }
  // Runs the window's timers for a while.
  void Run(uint32_t ms) { sys::RunUntil([] { return false; }, ms); }

  // The copy program's runs: each the working folder and its arguments.
  std::vector<std::vector<std::string>> CopyRuns() const {
    std::vector<std::vector<std::string>> runs(1);
    std::ifstream in(CopyRecord, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) {
        runs.emplace_back();
      } else {
        runs.back().push_back(line);
      }
    }
    runs.pop_back();
    return runs;
  }

  bool Said(const std::string& text) const {
    for (const std::string& m : Form->Messages)
      if (m == text) return true;
    return false;
  }

 private:
  TMessageProc savedMessageProc_;
  TMessageProc savedStatusProc_;
};

}  // namespace upgradetest
