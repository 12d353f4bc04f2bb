// cardslotsim: plays empty plug-in card slots behind the engine host's two
// card-slot serial ports. Each --pty PATH gets a pseudo-terminal whose
// slave side is linked at PATH; what the host sends to the slot is read
// and dropped, as a slot without a card would. Runs until SIGINT or
// SIGTERM, then removes its links.
//
//   cardslotsim --pty PATH [--pty PATH]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/Serial.h"
#include "tools/sim/common/StopSignals.h"

int main(int argc, char** argv) {
  std::vector<std::string> links;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pty") == 0 && i + 1 < argc) {
      links.emplace_back(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: cardslotsim --pty PATH [--pty PATH]\n");
      return 2;
    }
  }
  if (links.empty()) {
    std::fprintf(stderr, "usage: cardslotsim --pty PATH [--pty PATH]\n");
    return 2;
  }
  simcommon::TStopSignals stop;
  std::vector<std::unique_ptr<serial::TPseudoTerminal>> ptys;
  for (const auto& path : links) {
    std::error_code ec;
    const std::filesystem::path link(path);
    // Only a stale link may be replaced, never a real device or file.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec))) std::filesystem::remove(link, ec);
    if (!link.parent_path().empty()) std::filesystem::create_directories(link.parent_path(), ec);
    auto pty = std::make_unique<serial::TPseudoTerminal>();
    std::filesystem::create_symlink(pty->SlavePath(), link, ec);
    if (ec) {
      std::fprintf(stderr, "cardslotsim: cannot link %s: %s\n", path.c_str(), ec.message().c_str());
      return 1;
    }
    ptys.push_back(std::move(pty));
  }
  char buffer[256];
  while (!stop.Wait(0)) {
    for (auto& p : ptys)
      if (p->WaitReadable(20)) p->Read(buffer, sizeof buffer);
  }
  std::error_code ec;
  for (const auto& path : links) std::filesystem::remove(path, ec);
  return 0;
}
