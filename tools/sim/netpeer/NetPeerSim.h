// A scripted console-network peer for tests and the demo run: it announces
// itself on the announce port, opens or accepts the TCP link as the lower
// address rule says, answers joins, and records every message the console
// sends it. Written from the wire format alone; it shares no code with the
// console's network.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netsim {

// A whole message as it travelled (head, payload, checksum).
struct tWireMessage {
  std::vector<uint8_t> Bytes;
  int32_t Size() const { return int32_t(Bytes.size()); }
  uint8_t Category() const { return Bytes[6]; }
  uint8_t Parameter() const { return Bytes[7]; }
  uint16_t U16(size_t at) const { return uint16_t(Bytes[at] | Bytes[at + 1] << 8); }
  int32_t I32(size_t at) const {
    return int32_t(uint32_t(Bytes[at]) | uint32_t(Bytes[at + 1]) << 8 | uint32_t(Bytes[at + 2]) << 16 |
                   uint32_t(Bytes[at + 3]) << 24);
  }
  uint16_t ConnectionIndex() const { return U16(4); }
  uint16_t IDlo() const { return U16(7); }
  uint16_t IDhi() const { return U16(10); }
  int32_t ListIndex() const { return I32(12); }
  int32_t IntValue() const { return I32(16); }
};

// Builds a message: the head fields given, the payload from byte 16, the
// size by the framing rule and the byte sum at the end.
std::vector<uint8_t> Frame(uint8_t category, const uint8_t (&id)[5], int32_t listIndex,
                           const std::vector<uint8_t>& payload, uint16_t connectionIndex = 255);
void Checksum(std::vector<uint8_t>& m);
// The connect message: state, flag byte, network id, name.
std::vector<uint8_t> ConnectMessage(uint16_t version, uint8_t state, uint8_t flags, uint8_t networkID,
                                    const std::string& name, uint8_t pluginLink = 0);
// A command with a value (category 1, 10 or 11).
std::vector<uint8_t> CommandMessage(uint8_t category, uint16_t id, uint16_t sub, int32_t index, int32_t value);
// A command whose value is a block of bytes (category 2) or a text (3): the
// block's length in four bytes, then the block.
std::vector<uint8_t> BlockCommandMessage(uint8_t category, uint16_t id, uint16_t sub, int32_t index,
                                         const std::string& block);
// A bulk block of controller entries (category 9, ID32 0) or meters (1).
struct tEntry {
  uint8_t ID[5];
  uint16_t Changes;
  uint8_t Tail[4];
};
std::vector<uint8_t> BulkMessage(uint32_t id32, const std::vector<tEntry>& entries);
// The address in the form of the wire (first octet in the lowest byte).
uint32_t WireAddress(uint32_t hostOrder);

struct tPeerOptions {
  uint32_t Local = 0x7F000002;    // host order
  uint32_t Console = 0x7F000001;  // the console under test
  uint32_t Broadcast = 0x7FFFFFFF;
  int PortOffset = 0;
  std::string Name;
  uint16_t Version = 0;
  uint8_t Flags = 0;
  uint8_t NetworkID = 1;
  uint8_t PluginLink = 0;  // runs the plug-in server link
  bool AnswerJoins = true;
  bool JoinOnLink = true;
  // Off: it announces only when told to (AnnounceNow, SetAnnouncing).
  bool Announcing = true;
  int AnnounceIntervalMs = 2000;
};

class tNetPeerSim {
public:
  explicit tNetPeerSim(const tPeerOptions& options);
  ~tNetPeerSim();
  tNetPeerSim(const tNetPeerSim&) = delete;
  tNetPeerSim& operator=(const tNetPeerSim&) = delete;

  // Off: no announce of its own goes out once this returns (one being sent
  // is sent first). What it sent before may still be on its way: the
  // console reads announces in bursts, every two seconds.
  void SetAnnouncing(bool on);
  // Off: a peer that opens its own links opens no new one after its link
  // goes (as a peer whose cable is out), until it is on again.
  void SetConnecting(bool on) { connecting_ = on; }
  // One announce now (payload address as given, from the peer's address).
  void AnnounceNow(uint32_t payloadAddressHost = 0);
  // When its last announce went out: the console's keep-alive counts the
  // silence from there, not from when the announcing stopped.
  std::chrono::steady_clock::time_point LastAnnounce() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastAnnounce_.load()));
  }
  // One datagram of any bytes to the announce port, from the peer's address.
  void SendDatagram(const std::vector<uint8_t>& bytes);
  // Sends over the link (the checksum is written for a whole message).
  bool Send(std::vector<uint8_t> message);
  bool SendRaw(const std::vector<uint8_t>& bytes);
  bool LinkUp() const { return link_.load() >= 0; }
  // Closes the link as the peer's program would (done by the peer's own
  // thread; returns once it is closed).
  void CloseLink();
  // Resets the link, as a peer's machine or a cable that goes does.
  void ResetLink();
  std::vector<tWireMessage> Received() const;
  void ClearReceived();
  // Waits (bounded) until the test holds for what arrived.
  bool WaitFor(const std::function<bool(const std::vector<tWireMessage>&)>& test, int timeoutMs) const;
  // Announces of the console heard so far.
  int ConsoleAnnounces() const { return consoleAnnounces_.load(); }
  bool Joined() const { return joined_.load(); }

private:
  void Run();
  void ReadLink();
  void Handle(tWireMessage m);
  void DoCloseLink();
  tPeerOptions o_;
  std::atomic<bool> stop_{false}, connecting_{true}, joined_{false}, closeRequested_{false}, resetRequested_{false};
  std::atomic<int> link_{-1};
  std::atomic<int> consoleAnnounces_{0};
  std::atomic<std::chrono::steady_clock::rep> lastAnnounce_{0};
  int listen_ = -1, udpTx_ = -1, udpRx_ = -1;
  mutable std::mutex lock_;
  std::mutex writeLock_;
  std::mutex announceLock_;  // over announcing_ and its thread's announce
  bool announcing_ = true;
  std::vector<tWireMessage> received_;
  std::vector<uint8_t> pending_;
  std::thread thread_;
};

}  // namespace netsim
