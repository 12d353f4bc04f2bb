// A remote screen client as a remote GUI program would be: it connects to
// the console's remote screen hub, subscribes to channels or modules, sends
// controller values and keeps every whole message the hub sends. Written
// from the wire format alone; it shares no code with the console.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace remotesim {

struct tHubMessage {
  std::vector<uint8_t> Bytes;
  int32_t Size() const { return int32_t(Bytes.size()); }
  uint8_t Category() const { return Bytes[6]; }
  // Parameter, Module, Band, Channel, ChannelType.
  const uint8_t* Identity() const { return &Bytes[7]; }
  int32_t ListIndex() const { return I32(12); }
  int32_t IntValue() const { return I32(16); }
  float FloatValue() const;
  int32_t I32(size_t at) const {
    return int32_t(uint32_t(Bytes[at]) | uint32_t(Bytes[at + 1]) << 8 | uint32_t(Bytes[at + 2]) << 16 |
                   uint32_t(Bytes[at + 3]) << 24);
  }
  // Bulk entries (category 9): 12 bytes each from byte 16.
  int Entries() const { return Category() == 9 ? (Size() - 18) / 12 : 0; }
  const uint8_t* Entry(int k) const { return &Bytes[size_t(16 + 12 * k)]; }
};

// A message: the 20-byte head, the payload from byte 16 on, the byte sum.
std::vector<uint8_t> HubFrame(uint8_t category, const uint8_t (&id)[5], int32_t listIndex,
                              const std::vector<uint8_t>& payload);
std::vector<uint8_t> SubscribeMessage(const uint8_t (&id)[5], bool subscribe);
std::vector<uint8_t> ValueMessage(const uint8_t (&id)[5], uint16_t flags, float value);
std::vector<uint8_t> MeterRequestMessage();

class tRemoteScreenClient {
public:
  tRemoteScreenClient() = default;
  ~tRemoteScreenClient();
  tRemoteScreenClient(const tRemoteScreenClient&) = delete;
  tRemoteScreenClient& operator=(const tRemoteScreenClient&) = delete;

  bool Connect(uint32_t hostAddress, uint16_t port, uint32_t localAddress = 0);
  void Close();
  bool Connected() const { return socket_.load() >= 0 && !closed_.load(); }
  // The hub has closed the connection.
  bool ClosedByHub() const { return closed_.load(); }
  bool SendRaw(const std::vector<uint8_t>& bytes);
  std::vector<tHubMessage> Received() const;
  void ClearReceived();
  bool WaitFor(const std::function<bool(const std::vector<tHubMessage>&)>& test, int timeoutMs) const;

private:
  void Run();
  std::atomic<int> socket_{-1};
  std::atomic<bool> stop_{false}, closed_{false};
  mutable std::mutex lock_;
  std::vector<tHubMessage> received_;
  std::vector<uint8_t> pending_;
  std::thread thread_;
};

}  // namespace remotesim
