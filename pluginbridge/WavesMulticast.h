// Discovery: the plug-in server asks the multicast group who is there, and
// the console answers with where its plug-in link listens and which server,
// if any, it serves now.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace wavesbridge {

class tUDPMulticastSocket;

// The reply to a discovery request, as the state stands now.
std::vector<uint8_t> DiscoveryReply();

class tWavesMulticastThread {
public:
  explicit tWavesMulticastThread(tUDPMulticastSocket& socket);
  ~tWavesMulticastThread();
  tWavesMulticastThread(const tWavesMulticastThread&) = delete;
  tWavesMulticastThread& operator=(const tWavesMulticastThread&) = delete;

  void Terminate() { terminated_ = true; }
  void WaitFor();

private:
  void Execute();
  void AnswerDiscovery();
  tUDPMulticastSocket& socket_;
  std::mutex MulticastLock;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

}  // namespace wavesbridge
