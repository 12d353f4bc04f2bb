#include "tools/sim/engine/EngineSimServer.h"

#include <vector>

#include "platform/net/Net.h"
#include "platform/sys/Sys.h"

namespace enginesim {

TEngineSimServer::TEngineSimServer(TEngineSim& sim) : sim_(sim), waker_(std::make_unique<net::TWaker>()) {}

TEngineSimServer::~TEngineSimServer() { Stop(); }

bool TEngineSimServer::Start(uint16_t port, const std::string& address) {
  Stop();
  uint32_t a = 0;
  if (!net::ParseIPv4(address, a)) return false;
  int l = net::CreateTcp();
  if (l < 0) return false;
  net::SetReuseAddress(l, true);
  if (net::Bind(l, a, port) != 0 || net::Listen(l, 4) != 0) {
    net::Close(l);
    return false;
  }
  uint32_t la = 0;
  net::LocalAddress(l, la, port_);
  listener_.store(l);
  stop_.store(false);
  sim_.OnOutput = [this] { waker_->Signal(); };
  sim_.OnDisconnectRequest = [this] { Disconnect(); };
  thread_ = std::thread([this] { Run(); });
  return true;
}

void TEngineSimServer::Stop() {
  if (!thread_.joinable()) return;
  stop_.store(true);
  waker_->Signal();
  thread_.join();
  sim_.OnOutput = nullptr;
  sim_.OnDisconnectRequest = nullptr;
}

void TEngineSimServer::Disconnect() {
  dropClient_.store(true);
  waker_->Signal();
}

void TEngineSimServer::Run() {
  sys::SetThreadName("EngineSim");
  std::vector<uint8_t> out;
  size_t outPos = 0;
  std::vector<uint8_t> in(65536);
  int client = -1;
  auto closeClient = [&] {
    if (client >= 0) {
      client_.store(-1);
      net::Shutdown(client);
      net::Close(client);
      client = -1;
    }
    out.clear();
    outPos = 0;
  };
  while (!stop_.load()) {
    if (dropClient_.exchange(false)) closeClient();
    if (client < 0) {
      // Waiting for the console; meters and answers wait too.
      if (net::WaitReadableOrWoken(listener_.load(), *waker_, 5) & net::WaitReadableBit) {
        client = net::Accept(listener_.load());
        if (client >= 0) {
          net::SetNoDelay(client, true);
          net::SetNonBlocking(client, true);
          client_.store(client);
          ++connections_;
          sim_.Connected();
        }
      } else {
        waker_->Clear();
      }
      continue;
    }
    waker_->Clear();
    sim_.Tick(sys::GetTickCount64());
    if (outPos >= out.size()) {
      out.clear();
      outPos = 0;
    }
    sim_.TakeOutput(out);
    while (outPos < out.size()) {
      long n = net::Send(client, out.data() + outPos, out.size() - outPos);
      if (n > 0) {
        outPos += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && net::LastError() == net::WSAEWOULDBLOCK) break;
      closeClient();
      break;
    }
    if (client < 0) continue;
    // Wake for the console's bytes, for output, or for the next tick.
    unsigned bits;
    if (outPos < out.size()) {
      // The console is slow to read: wait for room, but keep reading.
      net::WaitWritable(client, 1);
      bits = net::WaitReadable(client, 0) ? static_cast<unsigned>(net::WaitReadableBit) : 0u;
    } else {
      bits = net::WaitReadableOrWoken(client, *waker_, 1);
    }
    if (bits & net::WaitReadableBit) {
      for (;;) {
        long n = net::Recv(client, in.data(), in.size());
        if (n > 0) {
          sim_.Feed(in.data(), static_cast<size_t>(n));
          if (static_cast<size_t>(n) < in.size()) break;
          continue;
        }
        if (n < 0 && net::LastError() == net::WSAEWOULDBLOCK) break;
        closeClient();  // closed by the console or failed
        break;
      }
    }
  }
  // The listener goes first: a console that reconnects the moment its link
  // drops must find the engine gone, not a backlog slot that dies later.
  int l = listener_.exchange(-1);
  net::Close(l);
  closeClient();
}

}  // namespace enginesim
