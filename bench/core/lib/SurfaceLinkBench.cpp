// Short device messages per second through a pseudo-terminal pair: the
// surface link's port thread on the slave side, a plain reader or writer on
// the master side.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/lib/ISAserial.h"
#include "platform/serial/Serial.h"

namespace {

// Drives the surface link in both directions, 1000 frames per iteration, with a Link object
// setting up port 0 on a pseudo-terminal for each benchmark run. Outgoing frames are counted as
// bytes on the master side, incoming ones as messages the link hands over. The link's settings are
// globals, so only one Link may exist at a time.
constexpr int kFramesPerRound = 1000;
constexpr int kCom = 90;
const std::string kPayload = std::string("5") + std::string(7, '\x11');  // 8 bytes, 10 on the wire

// The device path and port settings must be in place before OpenSurfacePorts uses them. As a
// member, pty is built before the constructor body and destroyed after the destructor body, so it
// outlasts StopSurfaceLink.
struct Link {
  serial::TPseudoTerminal pty;
  Link() {
    InitialiseSurfaceLinkUnit();
    serial::SetComDevice(kCom, pty.SlavePath());
    SurfaceEnabledMask = 1;
    SurfaceComPort[0] = kCom;
    SurfacePortsOpen = OpenSurfacePorts(false);
  }
  ~Link() {
    StopSurfaceLink();
    serial::ClearComDevices();
  }
};

void BM_SurfaceFramesOut(benchmark::State& state) {
  Link link;
  const size_t frameBytes = SurfaceFrame(kPayload).size();
  std::vector<uint8_t> buf(65536);
  for (auto _ : state) {
    // A read may return part of a frame or several, so progress is counted in bytes: 1000 frames
    // of 10 make 10000.
    size_t want = frameBytes * kFramesPerRound, got = 0;
    int sent = 0;
    while (got < want) {
      // Keep the port's queue fed without waiting on it.
      while (sent < kFramesPerRound && SendSurfaceMessage(0, kPayload)) {
        ++sent;
        // Stops filling above 192 so that the same thread gets to read the master side.
        if (SurfaceTxQueueUsed(0) > 192) break;
      }
      if (link.pty.WaitReadable(100)) {
        const int n = link.pty.Read(buf.data(), static_cast<int>(buf.size()));
        if (n > 0) got += static_cast<size_t>(n);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerRound);
  state.SetLabel("frames");
}
BENCHMARK(BM_SurfaceFramesOut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SurfaceFramesIn(benchmark::State& state) {
  Link link;
  std::string wire;
  for (int i = 0; i < kFramesPerRound; ++i) wire += SurfaceFrame(kPayload);
  for (auto _ : state) {
    // A thread of its own, because a pseudo-terminal buffers a limited amount and the write may
    // have to wait for the loop below to take messages.
    std::thread writer([&] { link.pty.WriteAll(wire.data(), static_cast<int>(wire.size()), 5000); });
    int received = 0;
    int port;
    std::string m;
    while (received < kFramesPerRound) {
      if (ReceiveSurfaceMessage(port, m, 255))
        ++received;
      else
        std::this_thread::yield();
    }
    writer.join();
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerRound);
  state.SetLabel("frames");
}
BENCHMARK(BM_SurfaceFramesIn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
