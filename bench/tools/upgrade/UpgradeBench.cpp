// The upgrade program's two paced transfers against the simulators over
// their real channels: a 1 MB rack file to the engine simulator over
// loopback TCP (time per packet: the rack's acknowledge turnaround, against
// a 2.5 s time-out; target under 20 ms), and a surface file transfer over a
// pseudo-terminal (packets per second: the window pauses 20 ms after each
// surface message, which allows about 50; target at least 40).
#include <benchmark/benchmark.h>

#include <chrono>

#include "UpgradeWorld.h"

namespace {

using upgradetest::BytesAt;
using upgradetest::tUpgradeWorld;

void BM_RackFileOneMegabyte(benchmark::State& state) {
  for (auto _ : state) {
    tUpgradeWorld w;
    std::string file = BytesAt(1 << 20, 1542, "\x15\x06\x24\x20");
    w.Folder.Write("Racks/Rack.bin", file);
    w.Engine.SetRack(1, {});
    w.Start();
    if (!w.RunUntil([&] { return w.Form->Cell(6, 27) == "  update"; })) state.SkipWithError("rack row not offered");
    const auto t0 = std::chrono::steady_clock::now();
    w.Form->ClickUpdate(27);
    w.RunUntil([&] { return w.Form->UpdatingRow == 0; }, 600000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (w.Form->ProgressLabel->Caption() != "update successful") state.SkipWithError("download failed");
    const double packets = w.Engine.RackPackets(1);
    state.SetIterationTime(seconds);
    state.counters["packets"] = packets;
    state.counters["ms_per_packet"] = seconds * 1000.0 / packets;
  }
}
BENCHMARK(BM_RackFileOneMegabyte)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_SurfaceFileTransfer(benchmark::State& state) {
  for (auto _ : state) {
    tUpgradeWorld w;
    w.WithEngine = false;
    w.ConsoleProgram = "Tarsine3";
    w.IniName = "Tarsine3.ini";
    w.IniSection = "Tarsine3";
    surfacesim::TBoardConfig b;
    b.Type = 80;
    b.Version1 = 1;
    w.Boards = {{1, b}};
    std::string image = "head version:\x01\x02";
    image.resize(248 * 200, 'z');
    w.Folder.Write("Tr3Worksurface.bin", image);
    w.Start();
    if (!w.RunUntil([&] { return w.Form->Cell(6, 13) == "  update"; })) state.SkipWithError("surface row not offered");
    // The program's own 20 ms pause after each message, not the tests'
    // shortened one; the 2 s pause after the transfer is no part of the
    // link's speed and is left out.
    w.Form->Wait = [](uint32_t ms) {
      if (ms < 1000) sys::Sleep(ms);
    };
    const auto t0 = std::chrono::steady_clock::now();
    w.Form->ClickUpdate(13);
    w.RunUntil([&] { return w.Form->UpdatingRow == 0; }, 600000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (w.Form->ProgressLabel->Caption() != "update successful") state.SkipWithError("transfer failed");
    state.SetIterationTime(seconds);
    state.counters["packets_per_second"] = 202.0 / seconds;  // start, 200 data, end
  }
}
BENCHMARK(BM_SurfaceFileTransfer)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
