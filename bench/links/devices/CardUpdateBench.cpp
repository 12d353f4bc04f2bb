// A card's code update of a 64 KiB image through the boot loader, over a
// loopback TCP link to the card simulator, with the slot serviced on a
// 10 ms tick as the console's timer does. Reported beside the floor that
// the loader's pacing sets: every packet at least 10 ms after the one
// before.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/lib/Log.h"
#include "links/devices/KCICore.h"
#include "links/devices/KCIMessenger.h"
#include "links/devices/TivaUpdateUnit.h"
#include "core/engine/AudioEngine.h"
#include "core/engine/EngineEthernet.h"
#include "core/engine/EngineHooks.h"
#include "platform/sys/Sys.h"
#include "tools/sim/card/CardSim.h"
#include "tools/sim/card/CardSimTransport.h"

namespace {

constexpr size_t kImageBytes = 64 * 1024;
constexpr uint64_t kTickUs = 10000;

std::vector<uint8_t> CodeImage(size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 8) * 7);
  const uint32_t sp = 0x20008000u, reset = 0x00000101u;
  for (int i = 0; i < 4; ++i) {
    image[static_cast<size_t>(i)] = static_cast<uint8_t>(sp >> (8 * i));
    image[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(reset >> (8 * i));
  }
  return image;
}

// Runs the slot's service on a 10 ms tick until done() or the time-out.
bool Tick(const std::function<bool()>& done, uint64_t timeoutUs) {
  uint64_t start = sys::MicroTicks(), next = start;
  while (!done()) {
    if (sys::MicroTicks() - start > timeoutUs) return false;
    ServiceKCISlots();
    next += kTickUs;
    uint64_t now = sys::MicroTicks();
    if (next > now) sys::Sleep(static_cast<uint32_t>((next - now) / 1000));
  }
  return true;
}

void BM_CardCodeUpdate64KiB(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "tarsine-bench-card").string();
  std::filesystem::create_directories(folder);
  sys::SetProgramFolder(folder);
  SetLogConsoleFolder([folder] { return folder; });
  MessageProc = [](const std::string&) {};
  std::vector<uint8_t> image = CodeImage(kImageBytes);
  {
    std::ofstream f(folder + "/card.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  cardsim::TCardSim card;
  cardsim::TCardSimServer server(card);
  if (!server.Start(0)) {
    state.SkipWithError("no loopback port");
    return;
  }
  KCIBasePort = server.Port();
  EngineIPAddress = "127.0.0.1";
  NoEngine = false;
  CreateKCISlots();
  tKCISlot* slot = KCISlots[0];
  // Data packets, each followed by Get Status, plus auto-baud, ping,
  // download with its status, and reset.
  const double packets = 2.0 * ((kImageBytes + kTivaMaxData - 1) / kTivaMaxData) + 5;
  const double floorSeconds = packets * kTivaPacketSpacingUs / 1e6;
  for (auto _ : state) {
    if (!Tick([slot] { return slot->CardType != 0; }, 10000000)) {
      state.SkipWithError("card not online");
      break;
    }
    bool finished = false;
    tTivaUpdateError result = tu_LengthError;
    uint64_t t0 = sys::MicroTicks();
    slot->UpdateCode("card.bin",
                     [&](float, tTivaUpdateError e) {
                       finished = true;
                       result = e;
                     },
                     nullptr);
    if (!Tick([&finished] { return finished; }, 120000000) || result != tu_Ack || !card.ImageVerified()) {
      state.SkipWithError("update failed");
      break;
    }
    double seconds = static_cast<double>(sys::MicroTicks() - t0) / 1e6;
    state.SetIterationTime(seconds);
    state.counters["seconds"] = seconds;
    state.counters["floor_seconds"] = floorSeconds;
    state.counters["over_floor"] = seconds / floorSeconds;
    state.counters["KiB_per_s"] = static_cast<double>(kImageBytes) / 1024.0 / seconds;
  }
  FreeKCISlots();
  server.Stop();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CardCodeUpdate64KiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
