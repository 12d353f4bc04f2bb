/*
 * Carries bytes between a TCardSim and the console, over TCP or a pseudo-terminal. For TCP, one
 * thread accepts a client, feeds its bytes to the simulator and sends back what the simulator has
 * queued, while Start and Stop run on the owner's side and share the stop flag with it. The
 * pseudo-terminal variant only supplies callbacks to TSimPty.
 */
#include "tools/sim/card/CardSimTransport.h"

#include <vector>

#include "platform/net/Net.h"
#include "platform/sys/Sys.h"

namespace cardsim {

namespace {
// How long a turn of the transport waits for the console's bytes; the
// simulator's own messages go out at the next turn.
constexpr uint32_t kTurnMs = 2;
}  // namespace

bool TCardSimServer::Start(uint16_t port, const std::string& address) {
  Stop();
  uint32_t addr = 0;
  if (!net::ParseIPv4(address, addr)) return false;
  int h = net::CreateTcp();
  if (h < 0) return false;
  net::SetReuseAddress(h, true);
  if (net::Bind(h, addr, port) != 0 || net::Listen(h, 2) != 0) {
    net::Close(h);
    return false;
  }
  // With port 0 the system picks a free port, so the bound one is read back for Port().
  uint32_t a = 0;
  net::LocalAddress(h, a, port_);
  net::SetNonBlocking(h, true);
  listener_ = h;
  stop_.store(false);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TCardSimServer::Stop() {
  if (thread_.joinable()) {
    stop_.store(true);
    thread_.join();
  }
  // The thread is joined by now, so nothing else uses the handles; leaving -1 behind makes a
  // second Stop harmless.
  int c = client_.exchange(-1);
  if (c >= 0) net::Close(c);
  if (listener_ >= 0) net::Close(listener_);
  listener_ = -1;
}

void TCardSimServer::Run() {
  sys::SetThreadName("CardSimServer");
  std::vector<uint8_t> in(4096), out;
  while (!stop_.load()) {
    int c = client_.load();
    // The listener is polled only while no client is held, which keeps service to one connection
    // at a time.
    if (c < 0) {
      if (net::WaitReadable(listener_, kTurnMs)) {
        int n = net::Accept(listener_);
        if (n >= 0) {
          client_.store(n);
          sim_.Connected();
        }
      }
      continue;
    }
    if (net::WaitReadable(c, kTurnMs)) {
      long n = net::Recv(c, in.data(), in.size());
      if (n <= 0) {
        net::Close(client_.exchange(-1));
        continue;
      }
      sim_.Feed(in.data(), static_cast<size_t>(n));
    }
    out.clear();
    sim_.TakeOutput(out);
    size_t done = 0;
    // A send may take only part: if 60 of 100 bytes go, the next starts at offset 60.
    while (done < out.size() && !stop_.load()) {
      long n = net::Send(c, out.data() + done, out.size() - done);
      if (n < 0) break;
      done += static_cast<size_t>(n);
    }
  }
}

// The callbacks hold sim by reference, so it must outlive this object.
TCardSimPty::TCardSimPty(TCardSim& sim)
    : pty_({.Connected = [&sim] { sim.Connected(); },
            .Feed = [&sim](const uint8_t* data, size_t n) { sim.Feed(data, n); },
            .Tick = nullptr,
            .TakeOutput = [&sim](std::vector<uint8_t>& out) { sim.TakeOutput(out); }},
           {.ThreadName = "CardSimPty", .ReadBuffer = 4096, .TurnMs = static_cast<int>(kTurnMs)}) {}

}  // namespace cardsim
