// surfacesim: plays work-surface boards on pseudo-terminals until it is
// told to stop (SIGINT, SIGTERM, or with --stdin "quit" or the end of
// standard input).
//
//   surfacesim [--board TYPE[:STATUS[:V1[:V2]]]]... [--no-ack] [--stdin]
//              [--serial-ini FILE]
//
// Each --board adds one board on surface port 0, 1, ...; without any, one
// board of type 41 is played. --serial-ini writes the port settings that
// make the console open these boards: section "SerialPorts" (EnabledMask,
// ComPort<n>) and section "ComDevices" (COM<n> = pseudo-terminal path).
// With --stdin, each line of standard input is a command (SurfaceCommands.h)
// that makes a board send events or faults; each gets one answer line.
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/ini/IniFile.h"
#include "tools/sim/common/StopSignals.h"
#include "tools/sim/surface/BoardCommands.h"
#include "tools/sim/surface/SurfaceCommands.h"
#include "tools/sim/surface/SurfaceSim.h"

namespace {

bool ParseBoard(const std::string& text, surfacesim::TBoardConfig& c) {
  std::vector<int> v;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t colon = text.find(':', start);
    const std::string field = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    char* end = nullptr;
    const long n = std::strtol(field.c_str(), &end, 0);
    if (field.empty() || *end != '\0' || n < 0 || n > 255) return false;
    v.push_back(static_cast<int>(n));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (v.empty() || v.size() > 4) return false;
  c.Type = static_cast<uint8_t>(v[0]);
  if (v.size() > 1) c.Status = static_cast<uint8_t>(v[1]);
  if (v.size() > 2) c.Version1 = static_cast<uint8_t>(v[2]);
  if (v.size() > 3) c.Version2 = static_cast<uint8_t>(v[3]);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: surfacesim [--board TYPE[:STATUS[:V1[:V2]]]]... [--no-ack] [--stdin] "
               "[--serial-ini FILE]\n%s%s",
               surfacesim::kCommandHelp, surfacesim::kBoardCommandHelp);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<surfacesim::TBoardConfig> boards;
  bool ack = true;
  bool untilEof = false;
  std::string iniFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--board" && i + 1 < argc) {
      surfacesim::TBoardConfig c;
      if (!ParseBoard(argv[++i], c)) return Usage();
      boards.push_back(c);
    } else if (a == "--no-ack") {
      ack = false;
    } else if (a == "--stdin") {
      untilEof = true;
    } else if (a == "--serial-ini" && i + 1 < argc) {
      iniFile = argv[++i];
    } else {
      return Usage();
    }
  }
  if (boards.empty()) boards.emplace_back();
  if (boards.size() > 8) {
    std::fprintf(stderr, "surfacesim: at most 8 boards\n");
    return 2;
  }

  surfacesim::TSurfaceSim sim;
  try {
    for (auto c : boards) {
      c.Acknowledge = ack;
      sim.AddBoard(c);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "surfacesim: %s\n", e.what());
    return 1;
  }
  if (!iniFile.empty()) {
    // Written aside and renamed, so that a reader never sees half a file.
    const std::string temp = iniFile + ".tmp";
    std::remove(temp.c_str());
    ini::TIniFile f(temp);
    f.WriteInteger("SerialPorts", "EnabledMask", (1 << boards.size()) - 1);
    for (size_t n = 0; n < 8; ++n) {
      const int com = n < boards.size() ? static_cast<int>(n) + 1 : -1;
      f.WriteInteger("SerialPorts", "ComPort" + std::to_string(n), com);
      if (n < boards.size()) f.WriteString("ComDevices", "COM" + std::to_string(com), sim.Board(n).DevicePath());
    }
    if (std::rename(temp.c_str(), iniFile.c_str()) != 0) {
      std::fprintf(stderr, "surfacesim: cannot write %s\n", iniFile.c_str());
      return 1;
    }
  }
  for (size_t n = 0; n < sim.BoardCount(); ++n)
    std::printf("port %zu type %d on %s\n", n, sim.Board(n).Config().Type, sim.Board(n).DevicePath().c_str());
  std::fflush(stdout);

  simcommon::TStopSignals stop;
  sim.Start();
  if (untilEof) {
    // Standard input is polled, so that a stop signal ends a wait for the
    // next line.
    std::string pending;
    char buf[256];
    bool quit = false;
    while (!quit && !stop.Wait(0)) {
      pollfd in{STDIN_FILENO, POLLIN, 0};
      if (::poll(&in, 1, 100) <= 0) continue;
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      size_t end;
      while (!quit && (end = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        quit = line == "quit";
        if (quit) break;
        const std::string answer = surfacesim::RunCommand(sim, line);
        if (answer.empty()) continue;
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
      }
    }
  } else {
    stop.Await();
  }
  sim.Stop();
  return 0;
}
