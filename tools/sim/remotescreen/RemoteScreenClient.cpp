/*
 * Builds the hub's binary frames and runs a TCP client that exchanges them. Connect opens the
 * socket and starts a thread whose Run cuts the incoming stream into messages and stores them
 * under lock_, while SendRaw writes from the caller's thread. Callers look at copies of the stored
 * messages through Received or WaitFor. Close has to stop and join the thread before it closes the
 * socket.
 */
#include "tools/sim/remotescreen/RemoteScreenClient.h"

#include <chrono>
#include <cstring>

#include "platform/net/Net.h"

namespace remotesim {

float tHubMessage::FloatValue() const {
  // Copies the bits, since a numeric cast would turn 0x3F800000 into 1065353216.0 instead of 1.0.
  const uint32_t u = uint32_t(IntValue());
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

std::vector<uint8_t> HubFrame(uint8_t category, const uint8_t (&id)[5], int32_t listIndex,
                              const std::vector<uint8_t>& payload) {
  // The head takes 16 bytes and the sum 2, with room for at least two payload bytes: a 4-byte
  // payload gives 22 bytes, an empty one 20.
  const size_t size = payload.size() <= 2 ? 20 : payload.size() + 18;
  std::vector<uint8_t> m(size, 0);
  for (int i = 0; i < 4; ++i) m[size_t(i)] = uint8_t(size >> (8 * i));
  m[6] = category;
  std::memcpy(&m[7], id, 5);
  for (int i = 0; i < 4; ++i) m[size_t(12 + i)] = uint8_t(uint32_t(listIndex) >> (8 * i));
  if (!payload.empty()) std::memcpy(&m[16], payload.data(), std::min(payload.size(), size - 18));
  uint16_t sum = 0;
  // The sum leaves out its own two bytes, wraps at 65536 and is stored low byte first.
  for (size_t i = 0; i + 2 < m.size(); ++i) sum = uint16_t(sum + m[i]);
  m[size - 2] = uint8_t(sum);
  m[size - 1] = uint8_t(sum >> 8);
  return m;
}

std::vector<uint8_t> SubscribeMessage(const uint8_t (&id)[5], bool subscribe) {
  return HubFrame(14, id, 0, {uint8_t(subscribe ? 1 : 0), 0, 0, 0});
}

std::vector<uint8_t> ValueMessage(const uint8_t (&id)[5], uint16_t flags, float value) {
  uint8_t b[4];
  std::memcpy(b, &value, 4);
  return HubFrame(8, id, flags, {b[0], b[1], b[2], b[3]});
}

std::vector<uint8_t> MeterRequestMessage() {
  const uint8_t id[5] = {9, 0, 0, 0, 0};
  return HubFrame(0, id, 0, {});
}

tRemoteScreenClient::~tRemoteScreenClient() { Close(); }

bool tRemoteScreenClient::Connect(uint32_t hostAddress, uint16_t port, uint32_t localAddress) {
  const int s = net::CreateTcp();
  if (s < 0) return false;
  if (localAddress != 0 && net::Bind(s, localAddress, 0) != 0) {
    net::Close(s);
    return false;
  }
  if (net::Connect(s, hostAddress, port, 3000) != 0) {
    net::Close(s);
    return false;
  }
  // Stored before the thread starts, because Run reads the socket once at its beginning.
  socket_ = s;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void tRemoteScreenClient::Close() {
  stop_ = true;
  // Run looks at stop_ again after each short wait, so the join ends soon. The exchange below
  // makes a second Close find -1 and do nothing.
  if (thread_.joinable()) thread_.join();
  const int s = socket_.exchange(-1);
  if (s >= 0) net::Close(s);
}

bool tRemoteScreenClient::SendRaw(const std::vector<uint8_t>& bytes) {
  const int s = socket_.load();
  size_t sent = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (s >= 0 && sent < bytes.size() && std::chrono::steady_clock::now() < until) {
    const long n = net::Send(s, bytes.data() + sent, bytes.size() - sent);
    if (n > 0)
      sent += size_t(n);
    else
      net::WaitWritable(s, 10);
  }
  return sent == bytes.size();
}

std::vector<tHubMessage> tRemoteScreenClient::Received() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}

void tRemoteScreenClient::ClearReceived() {
  std::lock_guard<std::mutex> g(lock_);
  received_.clear();
}

bool tRemoteScreenClient::WaitFor(const std::function<bool(const std::vector<tHubMessage>&)>& test,
                                  int timeoutMs) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The test gets a fresh copy with lock_ free, so it may call other methods. It runs at least
    // once, even with a timeout of 0.
    if (test(Received())) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void tRemoteScreenClient::Run() {
  const int s = socket_.load();
  uint8_t chunk[65536];
  while (!stop_) {
    if (!net::WaitReadable(s, 20)) continue;
    const long n = net::Recv(s, chunk, sizeof chunk);
    if (n <= 0) {
      closed_ = true;
      return;
    }
    pending_.insert(pending_.end(), chunk, chunk + n);
    while (pending_.size() >= 20) {
      const uint32_t size = uint32_t(pending_[0]) | uint32_t(pending_[1]) << 8 | uint32_t(pending_[2]) << 16 |
                            uint32_t(pending_[3]) << 24;
      // The accessors read up to byte 19 unchecked, so a shorter message must not get through.
      if (size < 20 || size > 1u << 20) {
        pending_.clear();  // out of step: the hub never sends such a thing
        break;
      }
      // The start of an incomplete message stays in pending_ for the next read; only this thread
      // touches pending_, so it needs no lock.
      if (pending_.size() < size) break;
      tHubMessage m;
      m.Bytes.assign(pending_.begin(), pending_.begin() + long(size));
      pending_.erase(pending_.begin(), pending_.begin() + long(size));
      std::lock_guard<std::mutex> g(lock_);
      received_.push_back(std::move(m));
    }
  }
}

}  // namespace remotesim
