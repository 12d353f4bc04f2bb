// A stand-in for an OSC device on loopback (a tablet app, another OSC
// sender): it listens on a UDP port, records every message it receives and
// sends scripted messages from that same port, so that the console sees
// one device at one address and port. Messages are decoded by liblo, a
// check of the console's bytes by a codec that is not the relay's own.
// liblo's server thread receives; everything else runs on the caller's
// thread. Stop (or the destructor) ends the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace oscsim {

// One argument, sent or received: 'i' Int, 'f' Real, 's' Text, 'T', 'F'.
struct tPeerArg {
  char Tag = 'f';
  int32_t Int = 0;
  float Real = 0;
  std::string Text;
};

struct tPeerMessage {
  std::string Path;
  std::string Types;
  std::vector<tPeerArg> Args;
  int FromPort = 0;  // the sender's UDP port
  // The arguments as one text ("f:0.5 i:3 s:name"), for tests and the log.
  std::string ArgsText() const;
};

class tOSCPeer {
public:
  // Listens on the port (a free one for 0) of every address (the console
  // sends to 127.0.0.1); false from Started() when the port could not be
  // had.
  explicit tOSCPeer(int port = 0);
  ~tOSCPeer();
  tOSCPeer(const tOSCPeer&) = delete;
  tOSCPeer& operator=(const tOSCPeer&) = delete;

  bool Started() const { return server_ != nullptr; }
  int Port() const { return port_; }
  void Stop();

  // Sends one message to Host:Port from the peer's own port.
  bool Send(const std::string& host, int port, const std::string& path, const std::vector<tPeerArg>& args);
  // Sends bytes as they are, from the peer's own port (malformed packets).
  bool SendRaw(const std::string& host, int port, const std::vector<uint8_t>& bytes);

  // Waits until at least Count messages came, at most TimeoutMs; false on
  // time-out.
  bool WaitFor(size_t count, int timeoutMs);
  std::vector<tPeerMessage> Received() const;

private:
  static int OnMessage(const char* path, const char* types, void** argv, int argc, void* msg, void* self);

  void* server_ = nullptr;  // lo_server_thread
  int port_ = 0;
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<tPeerMessage> received_;
};

}  // namespace oscsim
