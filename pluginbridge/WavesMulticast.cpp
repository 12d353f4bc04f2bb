/*
 * Answers discovery requests that arrive on a multicast socket. A thread polls the socket, checks
 * the 12-byte request and its sender, and returns the reply that DiscoveryReply builds from the
 * settings and the present connection. Numbers travel with the high byte first, through the small
 * Put and Get helpers. The socket is only referenced, so it must outlive the thread object, whose
 * destructor ends and joins the thread.
 */
#include "pluginbridge/WavesMulticast.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

#include "platform/sys/Sys.h"
#include "pluginbridge/WavesBridge.h"
#include "pluginbridge/WavesLog.h"
#include "pluginbridge/WavesServer.h"
#include "pluginbridge/sockets/ScktComp2.h"

namespace wavesbridge {

namespace {

void PutDiscovery32(uint8_t* p, uint32_t v) {
  // The shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04 whatever the host's byte
  // order.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void PutDiscovery16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
uint32_t GetDiscovery32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::vector<uint8_t> DiscoveryReply() {
  std::string description = ShortStringText(BridgeSettings.ConsoleDescription);
  if (description.empty()) description = "Kelvra";
  // 64 bytes of fixed fields, the description and one closing zero: "Kelvra" gives 71 bytes.
  // Fields that are not written below go out as 0.
  std::vector<uint8_t> r(65 + description.size(), 0);
  PutDiscovery32(&r[0], 1);
  std::memcpy(&r[4], "Wave", 4);
  PutDiscovery32(&r[8], 2);
  PutDiscovery16(&r[16], 1);
  // Read once, so that the port and the address follow the same decision. Without a connection
  // both stay 0.
  const bool connected = ConnectionCount > 0;
  PutDiscovery16(&r[20], static_cast<uint16_t>(connected ? ActivePort.load() : 0));
  net::TAddress6 peer;
  if (connected && ServerThread() && ServerThread()->ActivePeerAddress(peer)) {
    // An IPv6 peer fills all 16 bytes from 22 to 37; for IPv4 only the last four bytes of the
    // stored address are used.
    if (SocketIsIPv6()) std::memcpy(&r[22], peer.Bytes, 16);
    else std::memcpy(&r[33], peer.Bytes + 12, 4);  // bytes 11 to 14 of the field
  }
  PutDiscovery16(&r[38], static_cast<uint16_t>(BridgeSettings.WavesTcpListenPort));
  PutDiscovery32(&r[40], 1);
  std::memcpy(&r[44], ConsoleIdBytes, 16);
  // The length leaves out the closing zero.
  PutDiscovery32(&r[60], static_cast<uint32_t>(description.size()));
  std::memcpy(&r[64], description.data(), description.size());
  return r;
}

tWavesMulticastThread::tWavesMulticastThread(tUDPMulticastSocket& socket) : socket_(socket) {
  thread_ = std::thread([this] { Execute(); });
}

tWavesMulticastThread::~tWavesMulticastThread() {
  Terminate();
  WaitFor();
}

void tWavesMulticastThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void tWavesMulticastThread::Execute() {
  sys::SetThreadName("WavesMulticast");
  WavesLogging(255, "Start Multicast thread...");
  // Terminate only sets a flag and wakes nothing, so WaitFor can last until the current
  // AnswerDiscovery returns and the pause is over.
  while (!terminated_) {
    AnswerDiscovery();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void tWavesMulticastThread::AnswerDiscovery() {
  if (terminated_) return;
  // Deferred so that the mutex is not held while waiting for data; once taken, it is released on
  // every return and on an exception.
  std::unique_lock<std::mutex> held(MulticastLock, std::defer_lock);
  try {
    if (!socket_.WaitForData(1000)) return;
    held.lock();
    // A datagram longer than a request gives its first 12 bytes; the rest
    // is dropped with it.
    uint8_t request[12] = {};
    // A shorter datagram leaves the rest of the array at zero: after 8 bytes the command reads as
    // 0 and is refused below.
    if (socket_.ReceiveBuf(request, sizeof request) <= 0) return;
    // Used for the log line only; no version is refused.
    const uint32_t version = GetDiscovery32(request);
    const std::string magic(reinterpret_cast<const char*>(request + 4), 4);
    const uint32_t command = GetDiscovery32(request + 8);
    if (command != 1 || magic != "Wave") {
      WavesLogging(255, "Multicast thread: Receive UDP Multicast, but not a Discovery request, data = " + magic +
                            ", protocol version = " + std::to_string(version) + ", commandid = " +
                            std::to_string(command));
      return;
    }
    // Servers outside KELVRAWAVES_ALLOW are not told where the console is.
    if (!AllowedPeer(socket_.SenderAddress())) return;
    const std::vector<uint8_t> reply = DiscoveryReply();
    socket_.ReturnBuf(reply.data(), static_cast<long>(reply.size()));
  } catch (const std::exception& e) {
    // The exception costs this one answer; Execute calls again after its pause.
    WavesLogging(255, std::string("!!!WavesMulticast error. Exception Class : ") + typeid(e).name() +
                          ". Exception : " + e.what());
  }
}

}  // namespace wavesbridge
